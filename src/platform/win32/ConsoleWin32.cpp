#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include "platform/Console.h"
#include "platform/WideText.h"

namespace kestova {

bool IsTerminal(ConsoleStream stream) {
  const DWORD which = stream == ConsoleStream::kInput    ? STD_INPUT_HANDLE
                      : stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE
                                                         : STD_ERROR_HANDLE;
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  // Only a console handle has a console mode; files and pipes do not.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

bool ErrorGoesToJournal() { return false; }

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  (void)argc;
  (void)argv;
  // The narrow arguments went through the ANSI code page; the wide command line did not.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace kestova
