// The console program: the command line, the terminal, and real time.
#include <iostream>
#include <string>

#include "cli/KestovaCli.h"
#include "platform/Console.h"
#include "platform/Pauses.h"

int main(int argc, char** argv) {
  kestova::PrepareConsole();
  kestova::SystemPauses pauses;
  kestova::KestovaCli cli(kestova::CliConsole{
      std::cin, std::cout, std::cerr, kestova::IsTerminal(kestova::ConsoleStream::kInput),
      kestova::IsTerminal(kestova::ConsoleStream::kError), pauses});
  return cli.Run(kestova::CommandLineArguments(argc, argv), argc > 0 ? argv[0] : "");
}
