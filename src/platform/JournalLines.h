#pragma once

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace kestova {

// Standard error as systemd's journal reads it: where a service's standard error is a stream to
// the journal, a line that begins with "<N>" is logged with priority N (syslog's: 3 error,
// 4 warning), so that `journalctl -p err` finds the failures of a job.

// Whether JOURNAL_STREAM's value ("DEVICE:INODE", as systemd sets it) names the file whose
// device and inode these are: the stream is the journal's only while it is that very file (a
// shell's redirection of standard error makes it another).
bool JournalStreamNames(std::string_view journal_stream, std::uint64_t device, std::uint64_t inode);

// A stream buffer in front of standard error's that begins each line with its priority: <4>
// (warning) unless the line's writer marked it a failure with FailureLines, <3>, until the
// stream is flushed. It writes through at once, buffering nothing, so that a process that ends
// at once loses no line.
class JournalLines final : public std::streambuf {
 public:
  explicit JournalLines(std::streambuf& target) : target_(target) {}

  void MarkFailure() { failure_ = true; }
  std::streambuf& Target() { return target_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  std::streamsize PutLine(std::string_view text);

  std::streambuf& target_;
  bool at_line_start_ = true;
  bool failure_ = false;
};

// Marks the lines written to `out` until its next flush as a failure's (priority error) where
// `out` writes to the journal through JournalLines; does nothing elsewhere. Standard error
// flushes after every insertion: a failure's lines go in one insertion after the mark.
std::ostream& FailureLines(std::ostream& out);

}  // namespace kestova
