/*
 * Answers what the standard streams are attached to and turns argv into strings, keeping no state
 * of its own.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Console.h"
#include "platform/JournalLines.h"

namespace kestova {

bool IsTerminal(ConsoleStream stream) {
  const int descriptor = stream == ConsoleStream::kInput    ? STDIN_FILENO
                         : stream == ConsoleStream::kOutput ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  return isatty(descriptor) == 1;
}

bool ErrorGoesToJournal() {
  const char* named = std::getenv("JOURNAL_STREAM");
  struct stat error_file {};
  if (named == nullptr || ::fstat(STDERR_FILENO, &error_file) != 0) return false;
  // The variable is inherited and outlives a redirection, so its presence proves nothing until it
  // is compared with the device and inode of the present error stream.
  return JournalStreamNames(named, static_cast<std::uint64_t>(error_file.st_dev),
                            static_cast<std::uint64_t>(error_file.st_ino));
}

void PrepareConsole() {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // With argc 0, argv + 1 would lie past the end of the range.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace kestova
