// Feeds arbitrary command lines (the input's bytes cut at each zero into words) to both programs'
// parsers: the console program's and the windowed program's. A finding is a crash, a sanitizer
// report, an exception out of a parser, a parse that neither ends the program nor gives options,
// or an error line that is no UTF-8 or holds a control character once shown as the programs show
// it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/CliParser.h"
#include "dialogs/CommandLine.h"
#include "fuzz/FuzzCheck.h"
#include "platform/ShownText.h"

namespace {

using kestova::fuzz::Check;

constexpr std::size_t kMostWords = 24;

void CheckShownLine(const std::string& error) {
  const std::string shown = kestova::ShownUtf8(error);
  for (const char c : shown) {
    Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "an error line with a control");
  }
  try {
    (void)nlohmann::json(shown).dump();
  } catch (...) {
    kestova::fuzz::Fail("an error line that is no UTF-8");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      if (arguments.size() == kMostWords) break;
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  const kestova::ParseOutcome console = kestova::Parse(arguments);
  Check(console.options.has_value() !=
            (console.exit_status != 0 || !console.output.empty() || !console.error.empty()),
        "a console parse that neither ends nor runs");
  if (!console.options) CheckShownLine(console.error);
  if (console.options) {
    Check(!console.options->command_name.empty(), "a command without its words");
  }

  const kestova::CommandLineResult window = kestova::ParseCommandLine(arguments);
  Check(window.options.has_value() || !window.error.empty(), "a window parse with no outcome");
  if (!window.options) CheckShownLine(window.error);
  return 0;
}
