/*
 * Drives the main window: start-up finds a loader or gives up, and after that each button click
 * runs one command on that loader. Initialize has to succeed before a command runs, since the
 * commands use loader_ without a check, and OnOpened has to come first too, because it stores the
 * view they act on. While command_depth_ is above zero, clicks and close requests are dropped. A
 * failed command leaves its text in the loader, and that text is shown in a warning box. Every way
 * out goes through DestroyLibrary, which acts once.
 */
#include "dialogs/MainDialog.h"

#include <algorithm>
#include <array>

#include "dialogs/CalibratePositionsDialog.h"
#include "dialogs/DriveConfigDialog.h"
#include "dialogs/FirmwareFolder.h"
#include "dialogs/MainWindowTexts.h"
#include "steps/LoaderDetection.h"
#include "steps/ServiceSteps.h"
#include "steps/StepTexts.h"
#include "ui/CommandScope.h"

namespace kestova {
namespace {

// Exit shares the cancel command's id, so a cancel that arrives as a click takes the same case as
// the button.
enum ControlId {
  kExitId = kCancelCommandId,
  kConfigureDrivesId = 1000,
  kAlignPrintheadId = 1001,
  kCleanPrintheadId = 1002,
  kCalibrateDiscHeightId = 1003,
  kIdTextId = 1004,
  kCalibratePickerPositionsId = 1005,
  kNeedsLibraryNoteId = 1006,
  kUpdateFirmwareId = 1017,
};

// The commands that need the robot library, greyed out on the direct link.
constexpr std::array kLibraryCommandIds{kConfigureDrivesId, kAlignPrintheadId, kCleanPrintheadId};

// Template 102, in tab order.
constexpr std::array kControls{
    ControlTemplate{kExitId, ControlKind::kPushButton, main_window_text::kExit, 7, 191, 150, 21},
    ControlTemplate{kConfigureDrivesId, ControlKind::kPushButton,
                    main_window_text::kConfigureDrives, 7, 30, 150, 21},
    ControlTemplate{kAlignPrintheadId, ControlKind::kPushButton, main_window_text::kAlignPrinthead,
                    7, 57, 150, 21},
    ControlTemplate{kCleanPrintheadId, ControlKind::kPushButton, main_window_text::kCleanPrinthead,
                    7, 84, 150, 21},
    ControlTemplate{kCalibrateDiscHeightId, ControlKind::kPushButton,
                    main_window_text::kCalibrateDiscHeight, 7, 111, 150, 21},
    ControlTemplate{kIdTextId, ControlKind::kCentredText, main_window_text::kIdTextPlaceholder, 17,
                    14, 130, 8},
    ControlTemplate{kCalibratePickerPositionsId, ControlKind::kPushButton,
                    main_window_text::kCalibratePickerPositions, 7, 137, 150, 21},
    ControlTemplate{kUpdateFirmwareId, ControlKind::kPushButton, main_window_text::kUpdateFirmware,
                    7, 164, 150, 21},
};
constexpr DialogTemplate kTemplate{step_text::kAppName, 165, 219, kControls, WindowFrame::kSizing};

// On the direct link: template 102 with a note under Exit that says why three commands are greyed
// out, in a window taller by the note.
constexpr std::array kDirectLinkControls{
    kControls[0],
    kControls[1],
    kControls[2],
    kControls[3],
    kControls[4],
    kControls[5],
    kControls[6],
    kControls[7],
    ControlTemplate{kNeedsLibraryNoteId, ControlKind::kBorderedText,
                    step_text::kNeedsRobotLibraryLine, 7, 218, 150, 30},
};
// Exit ends at 191 + 21 = 212 and the note runs from 218 to 248, so a height of 255 leaves the
// same 7 units below the last control as 219 does in the plain template.
constexpr DialogTemplate kDirectLinkTemplate{step_text::kAppName, 165, 255, kDirectLinkControls,
                                             WindowFrame::kSizing};

bool IsLibraryCommand(int id) {
  return std::find(kLibraryCommandIds.begin(), kLibraryCommandIds.end(), id) !=
         kLibraryCommandIds.end();
}

}  // namespace

const DialogTemplate& MainDialog::Table() { return kTemplate; }

const DialogTemplate& MainDialog::DirectLinkTable() { return kDirectLinkTemplate; }

MainDialog::MainDialog(const LoaderSeams& seams, Prompter& prompter, bool virtual_loader)
    : seams_(seams),
      prompter_(prompter),
      template_(seams.direct_link ? DirectLinkTable() : Table()) {
  // template_ is this window's own copy, so the new caption leaves the shared constant table
  // unchanged.
  if (virtual_loader) template_.caption = main_window_text::kVirtualLoaderTitle;
}

MainDialog::~MainDialog() = default;

bool MainDialog::Initialize() {
  CommandScope scope(command_depth_);
  // Started once, ahead of the loop, so Retry repeats the detection and not the library's start.
  if (!seams_.direct_link) StartRobotLibrary(*seams_.library);
  for (;;) {
    std::wstring error_text;
    loader_ = DetectLoaderOn(seams_, &error_text);
    if (loader_ != nullptr) break;
    if (AskRetry(error_text) == Prompter::Answer::kCancel) {
      // The library was started; end it as Exit would.
      DestroyLibrary();
      return false;
    }
  }
  // Retry here keeps the loader already detected and repeats only the read of its information.
  while (!loader_->RefreshRobotInfo()) {
    if (AskRetry(loader_->GetLastErrorText()) == Prompter::Answer::kCancel) {
      DestroyLibrary();
      return false;
    }
  }
  return true;
}

void MainDialog::OnOpened(View& view) {
  view_ = &view;
  if (loader_ != nullptr) ShowIdText();
  if (seams_.direct_link) {
    for (int id : kLibraryCommandIds) view_->Enable(id, false);
  }
}

void MainDialog::OnClicked(int id) {
  // Commands show boxes and child windows; a click delivered meanwhile would start a second
  // command on the same loader.
  if (IsBusy()) return;
  // Greyed out; a view that lets a click through all the same reaches nothing.
  if (seams_.direct_link && IsLibraryCommand(id)) return;
  switch (id) {
    case kExitId:
      Leave();
      break;
    case kConfigureDrivesId:
      OnConfigureDrives();
      break;
    case kAlignPrintheadId:
      RunLoaderCommand(&AlignPrintheadSteps);
      break;
    case kCleanPrintheadId:
      RunLoaderCommand(&CleanPrintheadSteps);
      break;
    case kCalibrateDiscHeightId:
      RunLoaderCommand(&CalibrateDiscHeightSteps);
      break;
    case kCalibratePickerPositionsId:
      OnCalibratePickerPositions();
      break;
    case kUpdateFirmwareId:
      OnUpdateFirmware();
      break;
    default:
      break;
  }
}

void MainDialog::OnCloseRequested() {
  // Closing during a command would end the library while that command may still be using it.
  if (IsBusy()) return;
  Leave();
}

void MainDialog::Leave() {
  // The library is ended before the window is told to close. This needs view_, so it can run only
  // after OnOpened.
  DestroyLibrary();
  view_->Close(kCancelCommandId);
}

void MainDialog::DestroyLibrary() {
  if (library_destroyed_) return;
  // Set before the call below, so that a second call, even one made while Destroy is still
  // running, returns at once.
  library_destroyed_ = true;
  // The direct link never started a library.
  if (seams_.direct_link) return;
  seams_.library->Destroy();
}

void MainDialog::ShowIdText() { view_->SetText(kIdTextId, LoaderIdText(*loader_)); }

Prompter::Answer MainDialog::AskRetry(const std::wstring& text) {
  return prompter_.ShowMessage(step_text::kAppName, text, Prompter::Buttons::kRetryCancel,
                               Prompter::Icon::kNone);
}

void MainDialog::Warn(const std::wstring& text) {
  prompter_.ShowMessage(step_text::kAppName, text, Prompter::Buttons::kOk,
                        Prompter::Icon::kWarning);
}

void MainDialog::OnConfigureDrives() {
  CommandScope scope(command_depth_);
  {
    // The cursor and the activity last as long as this block, so both are gone before the dialog
    // opens.
    Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
    Prompter::Activity activity = prompter_.ShowActivity(main_window_text::kInitialisingDrives);
    if (!loader_->ReinitDrives()) {
      ReportFailure();
      return;
    }
  }
  {
    DriveConfigDialog dialog(*loader_, prompter_);
    view_->RunChild(dialog);
  }
  // OK in the dialog may have assigned drives anew, so the loader's information is read again. The
  // result is not checked, and the command ends without a box either way.
  Prompter::Activity activity = prompter_.ShowActivity(main_window_text::kReadingDrives);
  loader_->RefreshRobotInfo();
}

void MainDialog::RunLoaderCommand(ServiceResult (*steps)(KestovaLoader&, Prompter&)) {
  CommandScope scope(command_depth_);
  // Only kFailed leads to a box; any other result ends the command silently.
  if (steps(*loader_, prompter_) == ServiceResult::kFailed) ReportFailure();
}

void MainDialog::OnCalibratePickerPositions() {
  CommandScope scope(command_depth_);
  CalibratePositionsDialog dialog(*loader_, prompter_);
  view_->RunChild(dialog);
}

void MainDialog::OnUpdateFirmware() {
  CommandScope scope(command_depth_);
  const std::wstring folder = ReadFirmwareFolder(DefaultFirmwareFolder());
  const std::wstring path = prompter_.AskOpenFile(main_window_text::kFirmwareDialogTitle,
                                                  main_window_text::kFirmwareFilter, folder);
  // An empty path means no file was chosen: nothing is stored or sent.
  if (path.empty()) return;
  // Stored before the update starts, so the folder is remembered even when the update fails.
  WriteFirmwareFolder(FolderOfPath(path, FolderSeparator()));
  // Has to be a copy: a successful UpdateFirmware overwrites the loader's version text, and a
  // reference to it could make the comparison below match every time.
  const std::wstring before = loader_->GetFirmwareVersion();
  bool updated = false;
  {
    Prompter::Activity activity = prompter_.ShowActivity(main_window_text::kUpdatingFirmware);
    updated = loader_->UpdateFirmware(path);
  }
  if (!updated) {
    ReportFailure();
    return;
  }
  // The direct link cannot read the new version; the identity stays as it is.
  if (loader_->IsDirectLink()) {
    Warn(step_text::kFirmwareSentAnswersAgain);
    return;
  }
  // The same version again is no proof of an update: the loader may not have taken the file.
  const std::wstring& after = loader_->GetFirmwareVersion();
  // With 1.10 before, 1.10 after gives the "still reports" text, while 1.11 gives the "updated"
  // text.
  Warn(after == before
           ? step_text::kStillReportsFirmware + after + step_text::kStillReportsFirmwareEnd
           : step_text::kUpdatedToFirmware + after);
  ShowIdText();
}

}  // namespace kestova
