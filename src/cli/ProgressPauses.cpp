/*
 * Passes pauses on to another Pauses object and, while an operation is named, draws its progress
 * on one terminal line that is rewritten in place. SetOperation starts the time count, Pause
 * draws, and Clear blanks the line so that other text can start at its beginning. The width drawn
 * so far is the shared state: zero means that nothing is on the line.
 */
#include "cli/ProgressPauses.h"

#include <algorithm>
#include <ostream>

namespace kestova {
namespace {

constexpr Pauses::Duration kReportAfter{1000};
constexpr Pauses::Duration kRedrawEvery{1000};
constexpr int kBarWidth = 20;

long long Seconds(Pauses::Duration duration) { return duration.count() / 1000; }

}  // namespace

ProgressPauses::ProgressPauses(Pauses& inner, std::ostream& out) : inner_(inner), out_(out) {}

ProgressPauses::~ProgressPauses() { Clear(); }

void ProgressPauses::SetOperation(const std::string& operation) {
  Clear();
  operation_ = operation;
  started_ = inner_.Now();
}

void ProgressPauses::Pause(Duration duration) {
  if (operation_.empty()) {
    inner_.Pause(duration);
    return;
  }
  // Short pauses add up from SetOperation on: if only 250 ms pauses take time, the fifth is the
  // first to draw.
  if (duration <= kReportAfter) {
    inner_.Pause(duration);
    const Duration waited = inner_.Now() - started_;
    if (waited > kReportAfter) Draw(operation_ + "  " + std::to_string(Seconds(waited)) + " s");
    return;
  }
  // A long pause: a bar that fills second by second.
  Duration done{0};
  for (;;) {
    // For 2500 ms the steps are 1000, 1000 and 500, and the bar shows 0, 8, 16 and 20 marks.
    const int filled = static_cast<int>(kBarWidth * done.count() / duration.count());
    Draw(operation_ + "  [" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]  " +
         std::to_string(Seconds(done)) + " s of " + std::to_string(Seconds(duration)) + " s");
    if (done >= duration) break;
    const Duration step = std::min(kRedrawEvery, duration - done);
    inner_.Pause(step);
    done += step;
  }
}

void ProgressPauses::Draw(const std::string& line) {
  out_ << '\r' << line;
  // Spaces cover what a longer earlier line left behind.
  if (line.size() < drawn_width_) out_ << std::string(drawn_width_ - line.size(), ' ');
  out_.flush();
  drawn_width_ = std::max(drawn_width_, line.size());
}

void ProgressPauses::Clear() {
  if (drawn_width_ == 0) return;
  out_ << '\r' << std::string(drawn_width_, ' ') << '\r';
  out_.flush();
  drawn_width_ = 0;
}

}  // namespace kestova
