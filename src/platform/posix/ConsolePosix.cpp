/*
 * Answers console questions through POSIX calls and hands on the command-line arguments without
 * the program name.
 */
#include <unistd.h>

#include "platform/Console.h"

namespace kestova {

bool IsTerminal(ConsoleStream stream) {
  const int descriptor = stream == ConsoleStream::kInput    ? STDIN_FILENO
                         : stream == ConsoleStream::kOutput ? STDOUT_FILENO
                                                            : STDERR_FILENO;
  return isatty(descriptor) == 1;
}

void PrepareConsole() {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // argc may be 0, and argv + 1 would then lie beyond argv + argc.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace kestova
