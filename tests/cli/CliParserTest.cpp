/*
 * Runs argument lists through a CliRig and compares the exit status, both output streams and the
 * JSON document with what help, version and usage errors should give: status 0 for the first two,
 * 2 for the errors. Each test keeps one rig for many runs, so it relies on the output and error
 * text starting afresh with every run, and on the loader's trace building up, since the trace is
 * checked once at the end for all of them. CommandPaths walks the parser's own command tree, so a
 * newly added command comes under the help test without a list being edited here.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "binding/CommandLineOptions.h"
#include "cli/CliParser.h"
#include "cli/CliTestSupport.h"
#include "cli/KestovaCli.h"
#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/MainDialog.h"
#include "fixtures/CalibrationDialogIds.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/HangClockPump.h"
#include "fixtures/HelpLayout.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/SessionRigs.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/TwoLoaderBus.h"
#include "fixtures/WindowRigs.h"
#include "loader/KestovaLoader.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderPort.h"

namespace kestova::testing {
namespace {

// A broad pass over success and failure. For bad arguments it checks only the shape of the error;
// the exact wording is held by UsageErrorsSayWhatWasNotUnderstood.
TEST(KestovaCliTest, HelpVersionAndUsageErrors) {
  CliRig rig(k4200Model);
  EXPECT_EQ(rig.Run({"--help"}), 0);
  const std::string help = rig.out.str();
  for (const char* text : {"identify", "offsets", "align", "clean", "calibrate-height", "firmware",
                           "drives", "--virtual-loader", "--robot-library", "--trace", "--json",
                           "--yes", "-h,--help", "--version", "Exit status"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  // HelpText() must stay the same text that --help prints, because the test of the help command
  // compares against it.
  EXPECT_EQ(KestovaCli::HelpText(), help);
  EXPECT_TRUE(rig.err.str().empty());
  // The manual page is named where there is one.
  EXPECT_EQ(help.find("kestova(1)") != std::string::npos, kThisHost == ProgramHost::kPosix);
  // Every entry within its columns, in the program's help and in that of each kind of command:
  // options with values and constraints, positionals, a list of them.
  const std::vector<std::string> helps[] = {{"--help"},
                                            {"status", "--help"},
                                            {"offsets", "save", "--help"},
                                            {"drives", "assign", "--help"}};
  for (const auto& arguments : helps) {
    EXPECT_EQ(rig.Run(arguments), 0);
    // Comparing with an empty list, instead of asking whether the result is empty, makes a failure
    // print the offending lines.
    EXPECT_EQ(HelpLinesOutOfColumn(rig.out.str()), std::vector<std::string>{}) << rig.out.str();
  }

  for (const char* version : {"--version", "-V"}) {
    EXPECT_EQ(rig.Run({version}), 0);
    EXPECT_EQ(rig.out.str(), "kestova 1.0.0\n");
  }

  // Between them: no arguments at all, a group without its subcommand, an unknown word, a missing
  // positional, a value outside the permitted set, options that exclude each other, and --port
  // without the --direct-link it needs.
  const std::vector<std::string> bad[] = {
      {},
      {"offsets"},
      {"frobnicate"},
      {"offsets", "save"},
      {"--virtual-loader", "4300", "identify"},
      {"--virtual-loader", "4200", "--robot-library", "x.so", "identify"},
      {"drives", "assign"},
      {"--direct-link", "--robot-library", "x.so", "identify"},
      {"--port", "/dev/usb/lp0", "identify"},
  };
  for (const auto& arguments : bad) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    EXPECT_EQ(rig.Run(arguments), 2);
    EXPECT_TRUE(rig.out.str().empty());
    // rfind with position 0 can match only at the very start, so this is a "begins with" test: the
    // program's name has to come first, not just somewhere in the text.
    EXPECT_EQ(rig.err.str().rfind("kestova: ", 0), 0u);
    // The closing quote is left out because the command's words may follow, as in 'kestova help
    // offsets save'.
    EXPECT_NE(rig.err.str().find("Run 'kestova help"), std::string::npos);
  }
  // The metrics and a JSON document cannot share standard output: the script that asked for
  // JSON gets the usage error as its one document, and no metrics.
  EXPECT_EQ(rig.Run({"--json", "status", "--prometheus"}), 2);
  // The exit status inside the document has to agree with the one Run returned; the format version
  // is left at FailureDocument's default of 1.
  EXPECT_EQ(rig.Document(), FailureDocument("kestova-status",
                                            "--prometheus excludes --json: the metrics are "
                                            "Prometheus' text format, one document of its own",
                                            2));
  EXPECT_TRUE(rig.loader.Trace().empty());  // nothing reached the loader
}

// Every command's words, as the parser's tree has them: {"offsets", "save"}.
void CommandPaths(const CommandEntry& command, std::vector<std::string> path,
                  std::vector<std::vector<std::string>>* paths) {
  // Goes depth first and lists a parent before its children: {"offsets"} comes out ahead of
  // {"offsets", "save"}. The root passed in gets no entry of its own, and a command without
  // subcommands ends the recursion.
  for (const CommandEntry& sub : command.commands) {
    // A fresh copy for each subcommand keeps siblings apart; appending to path itself would turn
    // the second one into {"offsets", "show", "save"}.
    std::vector<std::string> below = path;
    below.push_back(sub.name);
    paths->push_back(below);
    CommandPaths(sub, below, paths);
  }
}
// help COMMAND is COMMAND --help, and the help of every command lists the options of the program,
// which every command takes; nothing reaches the loader.
TEST(KestovaCliTest, TheHelpOfEveryCommandHasTheProgramsOptions) {
  CliRig rig(k4200Model);
  std::vector<std::vector<std::string>> paths;
  CommandPaths(ProgramCommandTree(), {}, &paths);
  // A floor, not the exact count: were the tree empty, the loop below would check nothing and the
  // test would still pass.
  ASSERT_GE(paths.size(), 15u);
  for (const std::vector<std::string>& path : paths) {
    SCOPED_TRACE(::testing::PrintToString(path));
    std::vector<std::string> asked = path;
    asked.push_back("--help");
    ASSERT_EQ(rig.Run(asked), 0);
    // Copied because the run of the help command further down replaces the rig's output, and the
    // two texts are then compared.
    const std::string help = rig.out.str();
    std::string words;
    // Each word brings its own leading space, so {"offsets", "save"} gives "Usage: kestova offsets
    // save " below; the space after it stops a longer word from matching.
    for (const std::string& word : path) words += ' ' + word;
    EXPECT_NE(help.find("Usage: kestova" + words + " "), std::string::npos) << help;
    const std::size_t global = help.find("Options of every command (before or after it):\n");
    ASSERT_NE(global, std::string::npos) << help;
    for (const char* option : {"--virtual-loader MODEL", "--json", "-y,--yes", "--direct-link"}) {
      // The search starts at the heading, so an option mentioned earlier, in the usage line or
      // among the command's own options, does not count.
      EXPECT_NE(help.find(option, global), std::string::npos) << option;
    }
    EXPECT_EQ(HelpLinesOutOfColumn(help), std::vector<std::string>{}) << help;
    std::vector<std::string> help_command{"help"};
    help_command.insert(help_command.end(), path.begin(), path.end());
    ASSERT_EQ(rig.Run(help_command), 0);
    EXPECT_EQ(rig.out.str(), help);
  }
  // Without a command to explain, help falls back to the program's own help.
  EXPECT_EQ(rig.Run({"help"}), 0);
  EXPECT_EQ(rig.out.str(), KestovaCli::HelpText());
  EXPECT_TRUE(rig.loader.Trace().empty());
}

// Every case runs twice, as plain text and with --json, and both runs must carry the same message.
TEST(KestovaCliTest, UsageErrorsSayWhatWasNotUnderstood) {
  CliRig rig(k4200Model);
  const struct {
    std::vector<std::string> arguments;
    // Holds neither the "kestova: " prefix nor the hint line, as the JSON document has the message
    // alone.
    std::string message;
    // Starts with a space unless empty, and names the deepest command that was recognised:
    // "offsets shwo" points to " offsets", "frobnicate" to the program's help.
    std::string help;    // the hint's command: "Run 'kestova help<help>' for the usage."
    // Spelled out per case since it does not follow from the hint: "offsets show" reports as
    // kestova-offsets, "offsets save" as kestova-offsets-save, and "offsets" alone as kestova.
    const char* format;  // of the document with --json: the command's, or the program's
  } cases[] = {
      {{"frobnicate"},
       "'frobnicate' is not a command; the commands are identify, offsets, align, clean, "
       "calibrate-height, firmware, drives, status, report, help",
       "",
       "kestova"},
      {{"offsets", "shwo"},
       "'shwo' is not a command of 'offsets'; its commands are show, save, restore, factory",
       " offsets",
       "kestova"},
      {{"offsets"},
       "'offsets' needs a command: show, save, restore, factory",
       " offsets",
       "kestova"},
      {{"--trace", "", "identify"}, "--trace: needs a file name", " identify", "kestova-identify"},
      {{"--robot-library", "", "identify"},
       "--robot-library: needs a path",
       " identify",
       "kestova-identify"},
      // The parser's own texts, in the program's words.
      {{"--bogus", "status"},
       "'--bogus' is not an option of 'kestova status'",
       " status",
       "kestova-status"},
      {{"offsets", "show", "extra", "more"},
       "'extra' is not an argument of 'kestova offsets show'",
       " offsets show",
       "kestova-offsets"},
      {{"--virtual-loader", "4300", "identify"},
       "--virtual-loader: '4300' is not one of 4200, se3",
       " identify",
       "kestova-identify"},
      {{"status", "--time-limit", "0"},
       "--time-limit: '0' is not a whole number from 1 to 3600",
       " status",
       "kestova-status"},
      {{"status", "--time-limit", "soon"},
       "--time-limit: 'soon' is not a whole number from 1 to 3600",
       " status",
       "kestova-status"},
      {{"identify", "--virtual-loader"},
       "--virtual-loader needs a value (MODEL)",
       " identify",
       "kestova-identify"},
      {{"--trace", "a", "--trace", "b", "identify"},
       "--trace is given more than once",
       " identify",
       "kestova-identify"},
      {{"--virtual-loader", "4200", "--robot-library", "x.so", "identify"},
       "--virtual-loader cannot be given with --robot-library",
       " identify",
       "kestova-identify"},
      {{"--port", "/dev/usb/lp0", "identify"},
       "--port needs --direct-link",
       " identify",
       "kestova-identify"},
      {{"offsets", "save"},
       "'kestova offsets save' needs FILE",
       " offsets save",
       "kestova-offsets-save"},
      {{"help", "offsets", "shwo"},
       "'shwo' is not a command of 'offsets'; its commands are show, save, restore, factory",
       " offsets",
       "kestova"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(rig.Run(c.arguments), 2);
    // The whole error stream is compared, so any extra line fails. For {"offsets"} the second line
    // reads "Run 'kestova help offsets' for the usage."
    EXPECT_EQ(rig.err.str(),
              "kestova: " + c.message + "\nRun 'kestova help" + c.help + "' for the usage.\n");
    std::vector<std::string> with_json = c.arguments;
    // Goes in front because one case ends in a bare --virtual-loader: appended there, --json would
    // stand where that option's value is expected and change the error under test.
    with_json.insert(with_json.begin(), "--json");
    EXPECT_EQ(rig.Run(with_json), 2);
    EXPECT_EQ(rig.Document(), FailureDocument(c.format, c.message, 2));
  }
  // Covers both runs of every case, including those that name a virtual loader or a robot library:
  // the arguments are refused before any of it is put to use.
  EXPECT_TRUE(rig.loader.Trace().empty());
}

}  // namespace
}  // namespace kestova::testing
