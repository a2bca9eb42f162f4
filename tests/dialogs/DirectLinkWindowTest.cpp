// The main window and the windowed program's start-up on the direct link: no robot library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/CommandLine.h"
#include "dialogs/KestovaUtilitiesApp.h"
#include "dialogs/MainDialog.h"
#include "fixtures/CalibrationDialogIds.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/FirmwareFile.h"
#include "fixtures/IsolatedRegistry.h"
#include "fixtures/MainWindowIds.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/TwoLoaderBus.h"
#include "fixtures/VirtualPauses.h"
#include "platform/WideText.h"
#include "sim/VirtualLoader.h"
#include "steps/LoaderDetection.h"
#include "usb/LoaderPort.h"

namespace kestova::testing {
namespace {

using Answer = Prompter::Answer;

constexpr wchar_t kNote[] =
    L"Configure Drives, Align Printhead and Clean Printhead need the maker's robot library.";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

int LibraryCalls(const sim::VirtualLoader& loader) {
  int calls = 0;
  for (const sim::TraceEntry& entry : loader.Trace()) {
    if (entry.kind == sim::TraceEntry::Kind::kLibraryCall) ++calls;
  }
  return calls;
}

// The windowed program as started with --virtual-loader 4200 --direct-link: the main window up
// with the library's commands greyed out and the reason beside them, and the offsets dialog
// writing an offset. The trace holds USB traffic only.
TEST(DirectLinkWindowTest, TheMainWindowRunsWithoutTheRobotLibrary) {
  IsolatedRegistry registry;  // a traced run keeps where its trace went
  const testing_support::TempDirectory folder;
  const std::filesystem::path trace = folder.path() / "trace.txt";
  VirtualPauses pauses;
  FakePrompter prompter;
  {
    StartUpResult started = KestovaUtilitiesApp::StartUp(
        {"--virtual-loader", "4200", "--direct-link", "--trace", trace.string()}, "prog", "",
        pauses);
    ASSERT_NE(started.binding, nullptr) << started.error;
    bool shown = false;
    KestovaUtilitiesApp::RunMainWindow(
        started.binding->Seams(), prompter, [&](WindowLogic& window) {
          shown = true;
          FakeView view(window);
          view.Open();
          EXPECT_EQ(view.Text(kIdText), L"Kestova 4200 Series - direct link");
          for (int id : {kConfigureDrives, kAlignPrinthead, kCleanPrinthead}) {
            EXPECT_FALSE(view.control(id).enabled) << id;
            EXPECT_FALSE(view.Click(id)) << id;
          }
          for (int id : {kCalibrateDiscHeight, kCalibratePickerPositions, kUpdateFirmware}) {
            EXPECT_TRUE(view.control(id).enabled) << id;
          }
          EXPECT_EQ(view.Text(kNeedsLibraryNote), kNote);
          EXPECT_TRUE(view.control(kNeedsLibraryNote).visible);
          view.SetChildRunner([](FakeView& dialog, WindowLogic&) {
            dialog.Click(calibration::kSetOffset);
            dialog.Click(kOkCommandId);
          });
          view.Click(kCalibratePickerPositions);
          EXPECT_EQ(view.children().size(), 1u);
          view.Click(kExit);
          EXPECT_TRUE(view.closed());
        });
    EXPECT_TRUE(shown);
  }
  EXPECT_TRUE(prompter.messages.empty());
  const std::string traced = ReadFile(trace);
  EXPECT_EQ(traced.find("RobotLib_"), std::string::npos) << traced;
  // The left bin's offset (parameter 9) went out in a set-parameter frame.
  EXPECT_NE(traced.find("usb write"), std::string::npos);
  EXPECT_NE(traced.find("[8] 1B 04 00 09 01 "), std::string::npos) << traced;
}

// The window is the library's window with the note under Exit; without the direct link nothing of
// it shows.
TEST(DirectLinkWindowTest, OnlyTheDirectLinkTemplateCarriesTheNote) {
  VirtualPauses pauses;
  sim::VirtualLoader loader(kSe3Model, pauses);
  LoaderPortList ports;
  FakePrompter prompter;
  LoaderSeams seams{&loader.Library(), &pauses, &loader.Bus(), &ports};
  MainDialog with_library(seams, prompter);
  EXPECT_EQ(with_library.Template().controls.data(), MainDialog::Table().controls.data());
  seams.direct_link = true;
  MainDialog direct(seams, prompter);
  const DialogTemplate& table = direct.Template();
  EXPECT_EQ(table.controls.data(), MainDialog::DirectLinkTable().controls.data());
  ASSERT_EQ(table.controls.size(), MainDialog::Table().controls.size() + 1);
  for (std::size_t i = 0; i < MainDialog::Table().controls.size(); ++i) {
    EXPECT_EQ(table.controls[i].id, MainDialog::Table().controls[i].id);
    EXPECT_EQ(table.controls[i].y, MainDialog::Table().controls[i].y);
  }
  const ControlTemplate& note = table.controls.back();
  EXPECT_EQ(note.id, kNeedsLibraryNote);
  // Under Exit, inside the window.
  EXPECT_GE(note.y, 191 + 21);
  EXPECT_LE(note.y + note.height, table.height);

  ASSERT_TRUE(direct.Initialize());
  EXPECT_EQ(direct.loader()->IsSingleBinModel(), true);
  FakeView view(direct);
  view.Open();
  EXPECT_EQ(view.Text(kIdText), L"Kestova SE-3 - direct link");
  view.Click(kExit);
  EXPECT_EQ(LibraryCalls(loader), 0);
}

// Two loaders attached: the same Retry/Cancel as the library's "more than one robot".
TEST(DirectLinkWindowTest, TwoLoaderDevicesAskRetryOrCancel) {
  VirtualPauses pauses;
  sim::VirtualLoader first(k4200Model, pauses);
  sim::VirtualLoaderConfig config;
  config.serial = L"KV00B7654321";
  sim::VirtualLoader second(kSe3Model, pauses, config);
  TwoLoaderBus both(first.Bus(), second.Bus());
  LoaderPortList ports;
  FakePrompter prompter;
  prompter.answers = {Answer::kRetry, Answer::kCancel};
  LoaderSeams seams{&first.Library(), &pauses, &both, &ports};
  seams.direct_link = true;
  MainDialog window(seams, prompter);
  EXPECT_FALSE(window.Initialize());
  ASSERT_EQ(prompter.messages.size(), 2u);
  EXPECT_EQ(prompter.messages[1].buttons, Prompter::Buttons::kRetryCancel);
  EXPECT_EQ(prompter.messages[1].text.rfind(
                L"Multiple loaders detected. Only one at a time is allowed - ", 0),
            0u);
  EXPECT_EQ(LibraryCalls(first) + LibraryCalls(second), 0);

  // Chosen by --port: the SE-3.
  seams.chosen_port = second.DevicePath();
  MainDialog chosen(seams, prompter);
  ASSERT_TRUE(chosen.Initialize());
  EXPECT_TRUE(chosen.loader()->IsSingleBinModel());
  EXPECT_EQ(chosen.loader()->GetPort()->Path(), second.DevicePath());
}

// The firmware goes out as with the library; the confirmation is the loader answering again,
// and the identity stays as it was.
TEST(DirectLinkWindowTest, FirmwareSaysTheLoaderAnswersAgain) {
  IsolatedRegistry registry;  // the window remembers the firmware folder
  const testing_support::TempDirectory folder;
  const std::filesystem::path firmware =
      WriteFirmwareFile(folder.path(), "K42.fzp", "KESTOVA-FIRMWARE-VERSION: 9.87\n");
  VirtualPauses pauses;
  sim::VirtualLoader loader(k4200Model, pauses);
  LoaderPortList ports;
  FakePrompter prompter;
  prompter.files.push_back(firmware.wstring());
  LoaderSeams seams{&loader.Library(), &pauses, &loader.Bus(), &ports};
  seams.direct_link = true;
  MainDialog window(seams, prompter);
  ASSERT_TRUE(window.Initialize());
  FakeView view(window);
  view.Open();
  view.Click(kUpdateFirmware);
  ASSERT_EQ(prompter.messages.size(), 1u);
  EXPECT_EQ(prompter.messages[0].text, L"Firmware sent; the loader answers again");
  EXPECT_EQ(view.Text(kIdText), L"Kestova 4200 Series - direct link");
  EXPECT_EQ(loader.state().firmware_version, L"9.87");
  view.Click(kExit);
  EXPECT_EQ(LibraryCalls(loader), 0);
}

// What only the library can do is refused at once, with the reason, and without a call or a wait
// (the offsets dialog's drive trays reach these; the dialog goes on as after any failed step).
TEST(DirectLinkWindowTest, WhatNeedsTheLibraryIsRefusedWithoutCallingIt) {
  VirtualPauses pauses;
  sim::VirtualLoader virtual_loader(k4200Model, pauses);
  LoaderPortList ports;
  LoaderSeams seams{&virtual_loader.Library(), &pauses, &virtual_loader.Bus(), &ports};
  seams.direct_link = true;
  std::wstring error;
  std::unique_ptr<KestovaLoader> loader = DetectDirectLink(seams, &error);
  ASSERT_NE(loader, nullptr) << ToUtf8(error);
  ASSERT_TRUE(loader->RefreshRobotInfo());
  EXPECT_EQ(loader->GetDriveCount(), 0u);
  const auto before = pauses.Now();
  const std::wstring reason =
      L"This needs the maker's robot library, which the direct link does not load";
  EXPECT_FALSE(loader->AlignPrinthead());
  EXPECT_EQ(loader->GetLastErrorText(), L"Align printhead operation failed - " + reason);
  EXPECT_FALSE(loader->CleanPrinthead());
  EXPECT_EQ(loader->GetLastErrorText(), L"Clean printhead operation failed - " + reason);
  EXPECT_FALSE(loader->ReinitDrives());
  EXPECT_EQ(loader->GetLastErrorText(), L"Failed to re-init drives - " + reason);
  EXPECT_FALSE(loader->OpenDriveTray(0));
  EXPECT_EQ(loader->GetLastErrorText(), L"Open drive tray failed - " + reason);
  EXPECT_FALSE(loader->CloseDriveTray(0));
  EXPECT_FALSE(loader->SetRoboticDrive(0, 0));
  EXPECT_EQ(pauses.Now(), before);
  EXPECT_EQ(LibraryCalls(virtual_loader), 0);
}

TEST(DirectLinkWindowTest, TheCommandLineNamesTheDirectLinkAndItsPort) {
  const CommandLineResult parsed =
      ParseCommandLine({"--virtual-loader", "se3", "--direct-link", "--port", "/dev/usb/lp1"});
  ASSERT_TRUE(parsed.options.has_value()) << parsed.error;
  EXPECT_TRUE(parsed.options->direct_link);
  EXPECT_EQ(parsed.options->port, "/dev/usb/lp1");
  const CommandLineResult both = ParseCommandLine({"--robot-library", "x.so", "--direct-link"});
  EXPECT_FALSE(both.options.has_value());
  EXPECT_NE(both.error.find("--direct-link excludes --robot-library"), std::string::npos)
      << both.error;
}

// A robot library that does not load: the failure offers the direct link, and Yes starts on it.
TEST(DirectLinkWindowTest, ALibraryThatDoesNotLoadOffersTheDirectLink) {
  VirtualPauses pauses;
  const StartUpResult missing = KestovaUtilitiesApp::StartUp(
      {"--robot-library", "/nonexistent/libRobotLib.so"}, "prog", "", pauses);
  ASSERT_EQ(missing.binding, nullptr);
  EXPECT_TRUE(missing.offer_direct_link);
  // The window's box asks (Yes goes on over the direct link) rather than naming an option; a
  // terminal's line names the option instead.
  EXPECT_EQ(missing.error.find("--direct-link"), std::string::npos) << missing.error;
  EXPECT_EQ(missing.TerminalError(),
            missing.error +
                " Without it, add --direct-link to service the loader over its own USB link (no "
                "drive configuration, no printhead actions).");

  FakePrompter prompter;
  EXPECT_FALSE(KestovaUtilitiesApp::OfferDirectLink(prompter, missing.error));  // No: end
  prompter.answers = {Answer::kYes};
  EXPECT_TRUE(KestovaUtilitiesApp::OfferDirectLink(prompter, missing.error));
  ASSERT_EQ(prompter.messages.size(), 2u);
  EXPECT_EQ(prompter.messages[1].caption, L"Kestova Utilities");
  EXPECT_EQ(prompter.messages[1].buttons, Prompter::Buttons::kYesNo);
  EXPECT_EQ(prompter.messages[1].text.rfind(FromUtf8(missing.error) + L"\n\nStart with the direct "
                                                                      L"link only?",
                                            0),
            0u);

  const StartUpResult direct =
      KestovaUtilitiesApp::StartUp({"--robot-library", "/nonexistent/libRobotLib.so"}, "prog", "",
                                   pauses, /*direct_link_only=*/true);
  ASSERT_NE(direct.binding, nullptr) << direct.error;
  EXPECT_TRUE(direct.binding->Seams().direct_link);

  // A failure that the direct link would not mend offers nothing.
  const StartUpResult no_trace = KestovaUtilitiesApp::StartUp(
      {"--virtual-loader", "4200", "--trace", "/nonexistent/folder/trace.txt"}, "prog", "", pauses);
  ASSERT_EQ(no_trace.binding, nullptr);
  EXPECT_FALSE(no_trace.offer_direct_link);
}

}  // namespace
}  // namespace kestova::testing
