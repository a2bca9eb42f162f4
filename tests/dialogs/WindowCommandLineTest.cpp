// The windowed tool's command line, parsed by the same library as the console program's.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "binding/BindingOptions.h"
#include "dialogs/CommandLine.h"
#include "fixtures/HelpLayout.h"
#include "loader/SharedRobotLibrary.h"
#include "platform/WideText.h"

namespace kestova::testing {
namespace {

// Values are taken both after '=' and as the next argument, and model names in mixed case. Refused
// are an empty value after '=', an option whose value is absent, and a robot library named
// together with a virtual loader.
TEST(WindowCommandLineTest, TakesValuesAfterEqualsAndModelsInAnyCase) {
  const struct {
    std::vector<std::string> arguments;
    bool accepted;
    int model;  // -1 none, 0 4200, 1 se3
    // Compared for accepted rows alone; the kRun in the refused rows is a filler.
    CommandLineOptions::Action action;
  } cases[] = {
      {{"--virtual-loader=SE3"}, true, 1, CommandLineOptions::Action::kRun},
      {{"--virtual-loader", "Se3", "-style", "fusion", "--trace=t.txt"},
       true,
       1,
       CommandLineOptions::Action::kRun},
      {{"--virtual-loader=4200", "-reverse"}, true, 0, CommandLineOptions::Action::kRun},
      {{"-h"}, true, -1, CommandLineOptions::Action::kHelp},
      {{"--version"}, true, -1, CommandLineOptions::Action::kVersion},
      {{"--trace="}, false, -1, CommandLineOptions::Action::kRun},
      {{"--robot-library="}, false, -1, CommandLineOptions::Action::kRun},
      {{"-style"}, false, -1, CommandLineOptions::Action::kRun},
      {{"--robot-library=x.so", "--virtual-loader=se3"},
       false,
       -1,
       CommandLineOptions::Action::kRun},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLineResult result = ParseCommandLine(c.arguments);
    // Stops the test on a mismatch, because the lines below dereference the options, which a
    // refused command line does not have.
    ASSERT_EQ(result.options.has_value(), c.accepted) << result.error;
    if (!c.accepted) {
      // A refusal has to fit on one line, as it is shown as a single line of text.
      EXPECT_EQ(result.error.find('\n'), std::string::npos);
      continue;
    }
    EXPECT_EQ(result.options->action, c.action);
    // The model pointer is null when no virtual loader was asked for, so the comparison below has
    // to wait for this check.
    ASSERT_EQ(result.options->virtual_model != nullptr, c.model >= 0);
    if (c.model >= 0) {
      // Models are told apart by address, not by content: row value 1 needs the pointer to be
      // kSe3Model itself, and 0 needs it to be some other model.
      EXPECT_EQ(result.options->virtual_model == &kSe3Model, c.model == 1);
    }
  }
  EXPECT_EQ(ParseCommandLine({"--virtual-loader", "se3", "--trace=t.txt"}).options->trace_file,
            "t.txt");
}

TEST(WindowCommandLineTest, HelpNamesTheDefaultsAndFitsATerminal) {
  const std::string help = UsageText("kestova-utilities");
  for (const std::string& text :
       {std::string("Usage: kestova-utilities"), std::string("-h,--help"),
        ToUtf8(SharedRobotLibrary::DefaultFileName()), std::string("exclude each other"),
        std::string("'='"), std::string("--trace FILE")}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  // The helper returns the offending lines, so a failure prints exactly which ones left their
  // column.
  EXPECT_EQ(HelpLinesOutOfColumn(help), std::vector<std::string>{}) << help;
}

// The layout both programs share keeps each entry in its columns whatever it is given: a
// description too long for one line is wrapped at a blank, a value's allowed values stay out of
// the option's column, and what an option needs or excludes is told in the description's.
TEST(WindowCommandLineTest, HelpKeepsEveryEntryInItsColumns) {
  CLI::App app("test", "prog");
  UseCommonGrammar(app);
  std::string value;
  bool flag = false;
  // Long enough to force the wrap: 28 columns of indent plus "one of ", the 40 letters and " or"
  // make 78, and the next word would take the line to 82.
  const std::string word(40, 'x');
  // The pointer is kept because the two flags below name this option in their relations. CLI11
  // makes an exclusion mutual, so --mode gets a "not with --other" note although only --other
  // declares it; a need stays one-sided and shows at the flag alone.
  CLI::Option* mode =
      app.add_option("--mode", value, "one of " + word + " or the quite long word y")
          ->check(CLI::IsMember({word, std::string("y")}))
          ->type_name("WORD");
  app.add_flag("--other", flag, "another")->excludes(mode);
  app.add_flag("--and-a-rather-long-name", flag, "what it needs")->needs(mode);
  const std::string help = app.help();
  EXPECT_EQ(HelpLinesOutOfColumn(help), std::vector<std::string>{}) << help;
  // The description column: two blanks, the 24 characters of --and-a-rather-long-name, and two
  // blanks again. Wrapped text and notes have to start at the same place.
  const std::string column(28, ' ');
  for (const std::string& text :
       {"  --mode WORD               one of " + word + " or\n" + column +
            "the quite long word y\n" + column + "(not with --other)\n",
        "  --other                   another\n" + column + "(not with --mode)\n",
        "  --and-a-rather-long-name  what it needs\n" + column + "(needs --mode)\n"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text << "\nin\n" << help;
  }
  // CLI11's IsMember describes its set in braces, so a brace in the help would mean the allowed
  // values had leaked into the option's column.
  EXPECT_EQ(help.find('{'), std::string::npos) << help;
}

// Each system's program tells where it looks for the library, and only the Qt program speaks of
// the toolkit's options.
TEST(WindowCommandLineTest, HelpSaysWhatTheProgramOfEachSystemDoes) {
  const struct {
    // The host is handed to UsageText as a value, so both systems' texts are checked wherever the
    // test runs.
    ProgramHost host;
    std::vector<std::string> holds;
    std::vector<std::string> lacks;
  } cases[] = {
      {ProgramHost::kWindows,
       {"RobotLib.dll beside the program", "then in the system folder"},
       {"toolkit", "-platform", "-style", "libRobotLib.so", "library path"}},
      {ProgramHost::kPosix,
       {"libRobotLib.so next to the program", "then on the library path", "toolkit's own options",
        "-platform NAME"},
       {"RobotLib.dll", "system folder"}},
  };
  for (const auto& c : cases) {
    const std::string help = UsageText("prog", c.host);
    for (const std::string& text : c.holds) EXPECT_NE(help.find(text), std::string::npos) << text;
    for (const std::string& text : c.lacks) EXPECT_EQ(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace kestova::testing
