/*
 * Puts a priority in front of each line on its way to the journal, and checks whether a stream is
 * the journal's. overflow and xsputn both go through PutLine, which passes on at most one line per
 * call; at_line_start_ lasts between calls, so a line written in pieces gets one prefix.
 * FailureLines sets failure_ and sync clears it, so the mark has to come before the text and the
 * flush after it.
 */
#include "platform/JournalLines.h"

#include <charconv>

namespace kestova {
namespace {

constexpr char kFailurePrefix[] = "<3>";
constexpr char kWarningPrefix[] = "<4>";

// The whole text must be a decimal number that fits 64 bits: "12a" fails because parsing stops
// before the end.
bool ReadNumber(std::string_view text, std::uint64_t* number) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool JournalStreamNames(std::string_view journal_stream, std::uint64_t device,
                        std::uint64_t inode) {
  const std::size_t colon = journal_stream.find(':');
  if (colon == std::string_view::npos) return false;
  std::uint64_t named_device = 0;
  std::uint64_t named_inode = 0;
  return ReadNumber(journal_stream.substr(0, colon), &named_device) &&
         ReadNumber(journal_stream.substr(colon + 1), &named_inode) && named_device == device &&
         named_inode == inode;
}

// Writes `text` up to the end of its first line (or whole, when it holds no line end), with the
// line's priority in front where a line begins; gives the bytes of `text` written.
std::streamsize JournalLines::PutLine(std::string_view text) {
  if (at_line_start_) {
    const char* prefix = failure_ ? kFailurePrefix : kWarningPrefix;
    if (target_.sputn(prefix, 3) != 3) return 0;
    at_line_start_ = false;
  }
  const std::size_t end = text.find('\n');
  const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
  // The count leaves out the prefix, since callers compare it with the length of their own text.
  const std::streamsize written = target_.sputn(text.data(), static_cast<std::streamsize>(length));
  if (written == static_cast<std::streamsize>(length) && end != std::string_view::npos) {
    at_line_start_ = true;
  }
  return written;
}

JournalLines::int_type JournalLines::overflow(int_type c) {
  // An eof argument carries no character to write, so it is answered with success, which is any
  // value but eof.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char one = traits_type::to_char_type(c);
  return PutLine(std::string_view(&one, 1)) == 1 ? c : traits_type::eof();
}

std::streamsize JournalLines::xsputn(const char* text, std::streamsize count) {
  std::streamsize written = 0;
  while (written < count) {
    const std::string_view rest(text + written, static_cast<std::size_t>(count - written));
    const std::streamsize line = PutLine(rest);
    written += line;
    // Stops once the target takes less than it was given. With "a\nb" the first call writes 2
    // bytes and leaves at_line_start_ set, so the loop goes on to "b"; a line cut short leaves it
    // unset.
    if (line == 0 || (line < static_cast<std::streamsize>(rest.size()) && !at_line_start_)) break;
  }
  return written;
}

int JournalLines::sync() {
  failure_ = false;
  return target_.pubsync();
}

std::ostream& FailureLines(std::ostream& out) {
  if (auto* lines = dynamic_cast<JournalLines*>(out.rdbuf())) lines->MarkFailure();
  return out;
}

}  // namespace kestova
