#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "binding/EventPump.h"
#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/CommandLine.h"
#include "dialogs/FirmwareFolder.h"
#include "dialogs/KestovaUtilitiesApp.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/WindowRigs.h"
#include "loader/SharedRobotLibrary.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostPath.h"
#include "platform/LoaderLock.h"
#include "platform/RegistryKey.h"
#include "platform/WideText.h"
#include "sim/FaultSwitches.h"
#include "steps/LoaderDetection.h"
#include "steps/OffsetRange.h"
#include "steps/StepTexts.h"

namespace kestova::testing {
namespace {

TEST(CommandLineTest, ParsesOptions) {
  const struct {
    std::vector<std::string> arguments;
    bool accepted;
    int model;  // -1 none, 0 4200, 1 se3
    std::string library;
    std::string trace;
  } cases[] = {
      {{}, true, -1, "", ""},
      {{"--virtual-loader", "4200"}, true, 0, "", ""},
      {{"--virtual-loader", "se3", "--trace", "t.txt"}, true, 1, "", "t.txt"},
      {{"--robot-library", "/opt/lib.so"}, true, -1, "/opt/lib.so", ""},
      {{"-platform", "offscreen"}, true, -1, "", ""},
      {{"--virtual-loader", "4300"}, false, -1, "", ""},
      {{"--robot-library"}, false, -1, "", ""},
      {{"--fast"}, false, -1, "", ""},
      {{"--virtual-loader", "4200", "--robot-library", "x.so"}, false, -1, "", ""},
      {{"--direct-link", "--robot-library", "x.so"}, false, -1, "", ""},
      {{"--port", "/dev/usb/lp0"}, false, -1, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLineResult result = ParseCommandLine(c.arguments);
    ASSERT_EQ(result.options.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_FALSE(result.error.empty());
      EXPECT_EQ(result.error.find('\n'), std::string::npos);
      continue;
    }
    ASSERT_EQ(result.options->virtual_model != nullptr, c.model >= 0);
    if (c.model >= 0) {
      EXPECT_EQ(result.options->virtual_model == &kSe3Model, c.model == 1);
    }
    EXPECT_EQ(result.options->robot_library, c.library);
    EXPECT_EQ(result.options->trace_file, c.trace);
  }
}

// Faults for training and tests: repeatable, named as the list names them, only on the virtual
// loader; "help" lists them instead of running.
TEST(CommandLineTest, VirtualFaultsAreCollectedOrListed) {
  const CommandLineResult two = ParseCommandLine(
      {"--virtual-loader", "4200", "--virtual-fault", "empty-reads=2", "--virtual-fault=silent"});
  ASSERT_TRUE(two.options.has_value()) << two.error;
  EXPECT_EQ(two.options->virtual_faults.empty_reads, 2);
  EXPECT_TRUE(two.options->virtual_faults.silent);
  EXPECT_FALSE(two.options->virtual_faults.unplugged);

  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } refused[] = {
      {{"--virtual-fault", "silent"}, "--virtual-fault requires --virtual-loader"},
      {{"--virtual-loader", "se3", "--virtual-fault", "bogus"}, "unknown fault 'bogus'"},
      {{"--virtual-loader", "se3", "--virtual-fault", "silent", "unplugged"}, "unplugged"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const CommandLineResult result = ParseCommandLine(c.arguments);
    ASSERT_FALSE(result.options.has_value());
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--virtual-fault", "help"},
        std::vector<std::string>{"--virtual-loader", "4200", "--virtual-fault", "bogus",
                                 "--virtual-fault", "help"}}) {
    const CommandLineResult listed = ParseCommandLine(arguments);
    ASSERT_TRUE(listed.options.has_value()) << listed.error;
    EXPECT_EQ(listed.options->action, CommandLineOptions::Action::kListFaults);
  }
}

TEST(StartUpTest, ListsTheFaultsOrStartsTheVirtualLoaderWithThem) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  VirtualPauses pauses;
  const StartUpResult listed =
      KestovaUtilitiesApp::StartUp({"--virtual-fault", "help"}, "prog", "", pauses);
  EXPECT_EQ(listed.binding, nullptr);
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_TRUE(listed.error.empty());
  EXPECT_EQ(listed.output, sim::FaultList());

  StartUpResult failing = KestovaUtilitiesApp::StartUp(
      {"--virtual-loader", "4200", "--virtual-fault", "library-failure=503"}, "prog", "", pauses);
  ASSERT_NE(failing.binding, nullptr) << failing.error;
  std::wstring error;
  DetectionFailure failure = DetectionFailure::kNone;
  EXPECT_EQ(DetectLoader(failing.binding->Seams(), &error, &failure), nullptr);
  // The library failed: its reason for the code follows the text of a missing loader.
  EXPECT_EQ(failure, DetectionFailure::kLibraryFailed);
  EXPECT_EQ(error, std::wstring(step_text::kNoRobots) + L" - " +
                       LibraryErrorText(*failing.binding->Seams().library, 0, 503));
}

TEST(StartUpTest, EndsOrBinds) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  VirtualPauses pauses;
  StartUpResult bad = KestovaUtilitiesApp::StartUp({"--fast"}, "prog", "", pauses);
  EXPECT_EQ(bad.binding, nullptr);
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_FALSE(bad.error.empty());
  EXPECT_EQ(ErrorLine("x"), "Kestova Utilities: x");

  StartUpResult missing = KestovaUtilitiesApp::StartUp(
      {"--robot-library", "/nonexistent/libRobotLib.so"}, "prog", "", pauses);
  EXPECT_EQ(missing.binding, nullptr);
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_FALSE(missing.error.empty());

  StartUpResult version = KestovaUtilitiesApp::StartUp({"--version"}, "prog", "", pauses);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_TRUE(version.error.empty());
  EXPECT_TRUE(version.output.starts_with("Kestova Utilities "));

  StartUpResult help = KestovaUtilitiesApp::StartUp({"--help"}, "prog", "", pauses);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("prog"), std::string::npos);

  StartUpResult bound =
      KestovaUtilitiesApp::StartUp({"--virtual-loader", "se3"}, "prog", "", pauses);
  ASSERT_NE(bound.binding, nullptr);
  const LoaderSeams seams = bound.binding->Seams();
  EXPECT_EQ(seams.pauses, &pauses);
  std::wstring error;
  auto loader = DetectLoader(seams, &error);
  ASSERT_NE(loader, nullptr) << std::string(error.begin(), error.end());
  EXPECT_TRUE(loader->IsSingleBinModel());
}

// Changes the current folder for the scope of a test.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

// A library named without a folder is the file in the current folder, which the system's search
// would not look in (or would find another file of that name first).
TEST(StartUpTest, ALibraryNamedWithoutAFolderIsTheOneInTheCurrentFolder) {
  testing_support::TempDirectory folder;
  const std::filesystem::path built(KESTOVA_VIRTUAL_ROBOTLIB_PATH);
  std::filesystem::copy_file(built, folder.path() / built.filename());
  ScopedCurrentFolder here(folder.path());
  VirtualPauses pauses;

  StartUpResult loaded = KestovaUtilitiesApp::StartUp(
      {"--robot-library", built.filename().string()}, "prog", "", pauses);
  EXPECT_NE(loaded.binding, nullptr) << loaded.error;
  loaded.binding.reset();  // the program ends, and lets go of the loader

  const StartUpResult missing =
      KestovaUtilitiesApp::StartUp({"--robot-library", "absent-library"}, "prog", "", pauses);
  EXPECT_EQ(missing.binding, nullptr);
  const std::string in_this_folder = (std::filesystem::current_path() / "absent-library").string();
  EXPECT_NE(missing.error.find("\"" + in_this_folder + "\""), std::string::npos) << missing.error;
}

// A first run without the maker's library: the file, where it was looked for, and the next step.
// Another program holds the loader: the window's start-up waits a while, then a box names the
// holder with Retry and Cancel. Retry once the holder has let go starts the program; Cancel ends
// it with the holder's name as its reason.
TEST(StartUpTest, ALoaderHeldByAnotherProgramIsNamedWithRetryAndCancel) {
  VirtualPauses pauses;
  for (const char* model : {"4200", "se3"}) {
    SCOPED_TRACE(model);
    const std::wstring place = LoaderLock::SettingsStorePlace(
        std::string(model) == "se3" ? L"virtual-se3" : L"virtual-4200");
    LoaderLock::Attempt other = LoaderLock::TryTake(place, L"kestova status");
    ASSERT_NE(other.lock, nullptr) << other.error;
    FakePrompter prompter;
    prompter.answers = {Prompter::Answer::kRetry, Prompter::Answer::kCancel};
    int asked = 0;
    const auto retry = [&](const std::string& error) {
      ++asked;
      return KestovaUtilitiesApp::AskRetryWhenHeld(prompter, error);
    };
    const Pauses::Duration start = pauses.Now();
    StartUpResult cancelled =
        KestovaUtilitiesApp::StartUp({"--virtual-loader", model}, "prog", "", pauses, false, retry);
    EXPECT_EQ(cancelled.binding, nullptr);
    EXPECT_TRUE(cancelled.loader_held);
    EXPECT_EQ(asked, 2);
    EXPECT_GE(pauses.Now() - start, 2 * KestovaUtilitiesApp::kHoldWait);
    const std::string holder =
        "The loader is in use by another program: held by kestova status (pid ";
    EXPECT_EQ(cancelled.error.rfind(holder, 0), 0u) << cancelled.error;
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_EQ(prompter.messages[0].text,
              FromUtf8(cancelled.error) +
                  L"\n\nRetry when it has finished, or Cancel to end Kestova Utilities.");
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::kRetryCancel);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::kWarning);

    // The holder ends while the box is up: Retry starts the program, which holds the loader now.
    prompter.answers = {Prompter::Answer::kRetry};
    const auto retry_after_end = [&](const std::string& error) {
      other.lock.reset();
      return KestovaUtilitiesApp::AskRetryWhenHeld(prompter, error);
    };
    StartUpResult started = KestovaUtilitiesApp::StartUp({"--virtual-loader", model}, "prog", "",
                                                         pauses, false, retry_after_end);
    ASSERT_NE(started.binding, nullptr) << started.error;
    const LoaderLock::Attempt now = LoaderLock::TryTake(place, L"kestova status");
    EXPECT_TRUE(now.held_by_other);
    EXPECT_EQ(now.holder.rfind(L"Kestova Utilities (pid ", 0), 0u) << now.holder;
  }
}

#ifndef _WIN32
// A folder planted where the lock's file goes: the window asks whether to go on without the lock,
// Yes starts the program unheld, No ends it with the reason.
TEST(StartUpTest, ALockThatCannotBeMadeSafelyIsAskedAbout) {
  IsolatedRegistry registry;
  VirtualPauses pauses;
  const std::wstring place = LoaderLock::SettingsStorePlace(L"virtual-4200");
  ASSERT_TRUE(std::filesystem::create_directory(FsPath(place)));
  for (const Prompter::Answer answer : {Prompter::Answer::kNo, Prompter::Answer::kYes}) {
    FakePrompter prompter;
    prompter.answers = {answer};
    const auto go_on = [&prompter](const std::string& error) {
      return KestovaUtilitiesApp::AskGoOnUnheld(prompter, error);
    };
    const StartUpResult started = KestovaUtilitiesApp::StartUp({"--virtual-loader", "4200"}, "prog",
                                                               "", pauses, false, nullptr, go_on);
    const std::string why = "the loader cannot be held safely against other programs ('" +
                            ShownPath(place) + "' is a folder, not a regular file)";
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              L"T" + FromUtf8(why).substr(1) +
                  L".\n\nGo on without holding it? Another program could then reach the loader "
                  L"in the middle of this one's work.");
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::kYesNo);
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::kWarning);
    if (answer == Prompter::Answer::kNo) {
      EXPECT_EQ(started.binding, nullptr);
      EXPECT_EQ(started.exit_code, StartUpResult::kExitNoBinding);
      EXPECT_EQ(started.error, why);
    } else {
      EXPECT_NE(started.binding, nullptr) << started.error;
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(FsPath(place)));
}
#endif

TEST(StartUpTest, AMissingDefaultLibraryIsNamedWithWhereItWasLookedForAndWhatToDo) {
  testing_support::TempDirectory folder;
  const std::filesystem::path program = folder.path() / "prog";
  VirtualPauses pauses;
  const StartUpResult missing = KestovaUtilitiesApp::StartUp({}, "prog", program.string(), pauses);
  ASSERT_EQ(missing.binding, nullptr);
  // The program's own folder is where the test runs from when the system tells it; otherwise the
  // path given.
  for (const std::string& part :
       {std::string("Cannot load the robot library \"") +
            ToUtf8(SharedRobotLibrary::DefaultFileName()),
        std::string(". Looked for ") + ToUtf8(SharedRobotLibrary::DefaultFileName()) +
            " in the program's folder ",
        ", then in " + ToUtf8(SystemLibraryFolders()) +
            ". Put the robot library from the loader's maker in "}) {
    EXPECT_NE(missing.error.find(part), std::string::npos) << part << "\n" << missing.error;
  }
  // One next step: the library in its place; no options for a program started from the desktop.
  EXPECT_TRUE(missing.error.ends_with(".")) << missing.error;
  EXPECT_EQ(missing.error.find("--"), std::string::npos) << missing.error;
  EXPECT_EQ(missing.error.find('\n'), std::string::npos);
}

// What the settings store tells of its own accord (a damaged file moved aside) reaches the user on
// standard error and in the trace, once.
TEST(StartUpTest, TheSettingsStoresNoticesGoToStandardErrorAndTheTrace) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  testing_support::TempDirectory folder;
  const std::filesystem::path trace_file = folder.path() / "trace.txt";
  VirtualPauses pauses;
  StartUpResult started = KestovaUtilitiesApp::StartUp(
      {"--virtual-loader", "4200", "--trace", trace_file.string()}, "prog", "", pauses);
  ASSERT_NE(started.binding, nullptr) << started.error;
  ::testing::internal::CaptureStderr();
  TellRegistryNotice(L"The settings file 'x' was damaged and has been moved to 'y'.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Kestova Utilities: The settings file 'x' was damaged and has been moved to 'y'.\n");
  started.binding.reset();
  std::ifstream trace(trace_file);
  std::string line;
  std::getline(trace, line);
  EXPECT_TRUE(line.ends_with(" ms The settings file 'x' was damaged and has been moved to 'y'."))
      << line;
  SetRegistryNoticeHandler(nullptr);
}

// The library calls of a start-up, as --trace writes them, without their times.
std::vector<std::string> TracedStartUp(std::vector<std::string> arguments,
                                       const std::filesystem::path& file, bool on_worker = false) {
  IsolatedRegistry registry;  // a traced run keeps where its trace went
  VirtualPauses pauses;
  BlockingEventPump pump;
  arguments.insert(arguments.end(), {"--trace", file.string()});
  {
    StartUpResult started = KestovaUtilitiesApp::StartUp(arguments, "prog", "", pauses);
    if (started.binding == nullptr) {
      ADD_FAILURE() << started.error;
      return {};
    }
    if (on_worker) started.binding->RunLoaderCallsOn(pump);
    const LoaderSeams seams = started.binding->Seams();
    StartRobotLibrary(*seams.library);
    std::wstring error;
    EXPECT_NE(DetectLoader(seams, &error), nullptr) << ToUtf8(error);
    seams.library->Destroy();
  }
  std::vector<std::string> calls;
  std::ifstream trace(file);
  for (std::string line; std::getline(trace, line);) {
    const std::size_t call = line.find("RobotLib_");
    if (call != std::string::npos) calls.push_back(line.substr(call));
  }
  return calls;
}

// One trace format whatever is bound: the virtual loader's calls read as those of a robot library
// loaded from a file (here the shared build of the virtual library), handles and all.
TEST(StartUpTest, TraceOfTheVirtualLoaderReadsAsThatOfALoadedLibrary) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  testing_support::TempDirectory folder;
  const std::vector<std::string> bound_virtually =
      TracedStartUp({"--virtual-loader", "4200"}, folder.path() / "virtual.txt");
  const std::vector<std::string> loaded =
      TracedStartUp({"--robot-library", KESTOVA_VIRTUAL_ROBOTLIB_PATH}, folder.path() / "lib.txt");
  ASSERT_GE(bound_virtually.size(), 5u);
  EXPECT_EQ(bound_virtually, loaded);
  // The loader's worker changes nothing of what is called, nor of what the calls answer.
  EXPECT_EQ(TracedStartUp({"--virtual-loader", "4200"}, folder.path() / "worker.txt", true),
            bound_virtually);
  EXPECT_EQ(bound_virtually[0], "RobotLib_Initialize() -> 0");
  EXPECT_TRUE(bound_virtually[2].starts_with("RobotLib_EnumRobots(room 10) count 1 [0x"))
      << bound_virtually[2];
  EXPECT_TRUE(bound_virtually[3].starts_with("RobotLib_GetRobotInfo(0x")) << bound_virtually[3];
  EXPECT_EQ(bound_virtually.back(), "RobotLib_Destroy() -> 0");
}

// The port list is process-wide and outlives the program's USB bus: the main window's run
// releases its entries, closing any still open, while the bus is still there.
TEST(StartUpTest, MainWindowRunLeavesNoPortEntryBehind) {
  IsolatedRegistry registry;  // the virtual loader remembers nothing of another run
  VirtualRig rig(k4200Model);
  FakePrompter prompter;
  bool ran = false;
  KestovaUtilitiesApp::RunMainWindow(rig.Seams(), prompter, [&](WindowLogic&) {
    ran = true;
    ASSERT_EQ(rig.ports.Count(), 1u);
    EXPECT_TRUE(rig.ports.IsInUse(0));
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(rig.ports.Count(), 0u);
}

TEST(FirmwareFolderTest, FolderOfPathKeepsTheLastSeparator) {
  EXPECT_EQ(FolderOfPath(L"/home/op/fw/K42.fzp", L'/'), L"/home/op/fw/");
  EXPECT_EQ(FolderOfPath(L"K42.fzp", L'/'), L"K42.fzp");
  EXPECT_EQ(FolderOfPath(L"/K42.fzp", L'/'), L"/");
  EXPECT_EQ(FolderOfPath(L"C:\\fw\\new\\K42.fzp", L'\\'), L"C:\\fw\\new\\");
}

TEST(FirmwareFolderTest, DefaultFolderEndsWithSeparator) {
  const std::wstring folder = DefaultFirmwareFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), FolderSeparator());
}

}  // namespace
}  // namespace kestova::testing
