#pragma once

#include <string>
#include <vector>

namespace kestova {

// What the console program needs of the host's console.

enum class ConsoleStream { kInput, kOutput, kError };

// Whether the stream is a terminal (an operator can be asked, a progress line can be redrawn)
// rather than a file, a pipe or nothing.
bool IsTerminal(ConsoleStream stream);

// Whether standard error is the stream systemd's journal reads for this service (JOURNAL_STREAM
// names it): its lines may then carry their priority (JournalLines). Never on Windows.
bool ErrorGoesToJournal();

// Makes the console take the UTF-8 the program writes (a no-op where it already does).
void PrepareConsole();

// The program's arguments after its name, as UTF-8, whatever the host's code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace kestova
