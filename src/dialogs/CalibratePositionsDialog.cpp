/*
 * Runs the dialog in which an operator tunes the loader's offset for each position and tests the
 * result with a disc. Choosing a row reads that position's offset from the loader into offset_;
 * the arrows change only this copy, and "Set offset and move to" writes it, moves the picker and
 * reads the value back. The test buttons stay disabled until that move has succeeded for the
 * chosen position. Commands that talk to the loader hold a CommandScope on command_depth_, and the
 * event handlers drop input while IsBusy(). OnOpened must come first, as it stores the view that
 * the other methods use.
 */
#include "dialogs/CalibratePositionsDialog.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/CalibrationTexts.h"
#include "steps/OffsetRange.h"
#include "steps/StepTexts.h"
#include "ui/CommandScope.h"

namespace kestova {
namespace {

namespace text = calibration_text;

// The Close button carries the OK command's number, so that command arrives in OnClicked and ends
// in CloseReturningDisc.
enum ControlId {
  kCloseId = kOkCommandId,
  kPositionListId = 1005,
  kDescriptionId = 1006,
  kSetOffsetAndMoveToId = 1007,
  kPickId = 1008,
  kDropId = 1009,
  kHoverId = 1010,
  kMoveToId = 1011,
  kStepLeftId = 1012,
  kStepRightId = 1013,
  kOffsetDisplayId = 1014,
  kShallowerId = 1015,
  kDeeperId = 1016,
  kRestoreFactoryId = 1017,
  kCalibrateInPrinterId = 1018,
  kCalibrateInTopDriveId = 1019,
  kCalibrateInBottomDriveId = 1020,
};

// Template 132.
constexpr std::array kControls{
    ControlTemplate{kPositionListId, ControlKind::kListBox, L"", 7, 7, 64, 53,
                    text::kPositionListName},
    ControlTemplate{kDescriptionId, ControlKind::kBorderedText, text::kDescription, 77, 7, 187, 53},
    // Named for the places, which the dialog opens on; the pick depth's are swapped.
    ControlTemplate{kStepLeftId, ControlKind::kPushButton, text::kStepLeft, 7, 84, 25, 14,
                    text::kIncreaseOffset},
    ControlTemplate{kOffsetDisplayId, ControlKind::kCentredText, text::kOffsetPlaceholder, 43, 87,
                    13, 8},
    ControlTemplate{kStepRightId, ControlKind::kPushButton, text::kStepRight, 68, 84, 25, 14,
                    text::kDecreaseOffset},
    ControlTemplate{kShallowerId, ControlKind::kText, text::kShallower, 7, 103, 32, 8},
    ControlTemplate{kDeeperId, ControlKind::kText, text::kDeeper, 69, 103, 24, 8},
    ControlTemplate{kSetOffsetAndMoveToId, ControlKind::kPushButton, text::kSetOffsetAndMoveTo, 110,
                    75, 91, 14},
    ControlTemplate{kPickId, ControlKind::kPushButton, text::kPick, 207, 75, 50, 14},
    ControlTemplate{kMoveToId, ControlKind::kPushButton, text::kMoveTo, 110, 97, 49, 14},
    ControlTemplate{kHoverId, ControlKind::kPushButton, text::kHover, 161, 97, 40, 14},
    ControlTemplate{kDropId, ControlKind::kPushButton, text::kDrop, 207, 97, 50, 14},
    ControlTemplate{kCalibrateInPrinterId, ControlKind::kPushButton, text::kCalibrateInPrinter, 7,
                    124, 108, 14},
    ControlTemplate{kRestoreFactoryId, ControlKind::kPushButton, text::kRestoreFactory, 136, 133,
                    128, 14},
    ControlTemplate{kCalibrateInTopDriveId, ControlKind::kPushButton, text::kCalibrateInTopDrive, 7,
                    143, 108, 14},
    ControlTemplate{kCalibrateInBottomDriveId, ControlKind::kPushButton,
                    text::kCalibrateInBottomDrive, 7, 162, 108, 14},
    ControlTemplate{kCloseId, ControlKind::kDefaultPushButton, text::kClose, 214, 162, 50, 14},
};
// The size is in the units of the control rectangles and leaves a margin of 7: the right-hand
// controls end at 214 + 50 = 264 of 271, the lowest at 162 + 14 = 176 of 183.
constexpr DialogTemplate kTemplate{text::kCaption, 271, 183, kControls, WindowFrame::kModal};

// Wait budget of the per-place disc calibration, in status reads.
constexpr int kDiscHeightWaitTries = 20;
// Places as DriveIndexAtLocation takes them; the drive number for the tray calls is what it
// returns, which need not be the same number.
constexpr std::uint32_t kRoboticTop = 0;
constexpr std::uint32_t kRoboticBottom = 1;

// Ties a list row to its loader position and description. The text is also the key by which a
// selected row is found again, so each must be unique.
struct PositionItem {
  const wchar_t* text;
  LoaderPosition position;
  const wchar_t* description;
};

// The order here does not set the order of the list, which OnOpened builds. A position added here
// needs a row there too, and the other way round.
constexpr PositionItem kPositionItems[] = {
    {text::kRightBin, RightBin, text::kBinText},
    {text::kLeftBin, LeftBin, text::kBinText},
    {text::kPrinter, Printer, text::kPrinterText},
    {text::kRecorder, Recorder, text::kRecorderText},
    {text::kPickDepth, PickDepth, text::kPickDepthText},
};

// Looks up by text because row numbers shift between models: row 0 is the left bin normally, but
// the right bin on a single-bin model. An unknown text gives nullptr.
const PositionItem* ItemOfText(const std::wstring& item_text) {
  for (const PositionItem& item : kPositionItems) {
    if (item_text == item.text) return &item;
  }
  return nullptr;
}

}  // namespace

const DialogTemplate& CalibratePositionsDialog::Table() { return kTemplate; }

CalibratePositionsDialog::CalibratePositionsDialog(KestovaLoader& loader, Prompter& prompter)
    : loader_(loader), prompter_(prompter) {}

CalibratePositionsDialog::~CalibratePositionsDialog() = default;

void CalibratePositionsDialog::OnOpened(View& view) {
  view_ = &view;
  single_bin_ = loader_.IsSingleBinModel();
  std::vector<std::wstring> items;
  // A single-bin model gets no left bin row, so the list has four rows instead of five.
  if (!single_bin_) items.emplace_back(text::kLeftBin);
  for (const wchar_t* item : {text::kRightBin, text::kPrinter, text::kRecorder, text::kPickDepth}) {
    items.emplace_back(item);
  }
  view_->SetItems(kPositionListId, items);
  // The disc height calibrations are not offered on a single-bin model.
  if (single_bin_) {
    for (int id : {kCalibrateInPrinterId, kCalibrateInTopDriveId, kCalibrateInBottomDriveId}) {
      view_->Show(id, false);
    }
  }
  // Opens on the first row; ChoosePosition then reads its offset and fills in the description, so
  // the dialog never waits for a first click to show a value.
  view_->Select(kPositionListId, 0);
  ChoosePosition();
}

// A click that arrives while a command is running is dropped, not kept for later.
void CalibratePositionsDialog::OnClicked(int id) {
  if (IsBusy()) return;
  switch (id) {
    case kCloseId:
      CloseReturningDisc();
      break;
    // For a place a larger offset moves the picker the other way than the arrow points; for the
    // pick depth the arrows read as labelled (shallower, deeper).
    case kStepLeftId:
      // From an offset of 10, the left arrow gives 11 for a place and 9 for the pick depth.
      StepBy(position_ == PickDepth ? -1 : 1);
      break;
    case kStepRightId:
      StepBy(position_ == PickDepth ? 1 : -1);
      break;
    case kSetOffsetAndMoveToId:
      SetOffsetAndMoveTo();
      break;
    case kMoveToId:
      MoveTo();
      break;
    case kHoverId:
      Hover();
      break;
    case kPickId:
      Pick();
      break;
    case kDropId:
      Drop();
      break;
    case kRestoreFactoryId:
      RestoreFactoryOffsets();
      break;
    case kCalibrateInPrinterId:
      CalibrateInPrinter();
      break;
    case kCalibrateInTopDriveId:
      CalibrateInDrive(DiscHeightLocation::TopDrive, kRoboticTop, text::kPlaceDiscInTopDrive);
      break;
    case kCalibrateInBottomDriveId:
      CalibrateInDrive(DiscHeightLocation::BottomDrive, kRoboticBottom,
                       text::kPlaceDiscInBottomDrive);
      break;
    default:
      break;
  }
}

void CalibratePositionsDialog::OnSelectionChanged(int id) {
  if (id != kPositionListId || IsBusy()) return;
  ChoosePosition();
}

// Closing the window ends with the cancel code and sends nothing to the loader, unlike the Close
// button, which first puts a held disc back.
void CalibratePositionsDialog::OnCloseRequested() {
  if (IsBusy()) return;
  view_->Close(kCancelCommandId);
}

// Makes the selected row the current position. No selection, a row past the end or an unknown text
// returns before anything changes or moves.
void CalibratePositionsDialog::ChoosePosition() {
  const int row = view_->Selection(kPositionListId);
  if (row < 0) return;
  const std::vector<std::wstring> items = view_->Items(kPositionListId);
  if (row >= static_cast<int>(items.size())) return;
  const PositionItem* chosen = ItemOfText(items[static_cast<std::size_t>(row)]);
  if (chosen == nullptr) return;
  CommandScope scope(command_depth_);
  // The test buttons act on where the picker is, and it has not been moved to the new position
  // yet; SetOffsetAndMoveTo enables them again.
  SetTestButtons(false, false);
  view_->Show(kShallowerId, false);
  view_->Show(kDeeperId, false);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kReadingOffset);
  // The tray that "Set offset and move to" may have opened is closed before anything else moves.
  ClosePositionTray(loader_, position_);
  // Must follow ClosePositionTray, which needs the previous position to know which tray may be
  // open.
  position_ = chosen->position;
  if (position_ == PickDepth) {
    view_->Show(kShallowerId, true);
    view_->Show(kDeeperId, true);
  }
  // For a place a larger offset moves the picker the other way than the arrow points.
  const bool pick_depth = position_ == PickDepth;
  view_->SetAccessibleName(kStepLeftId, pick_depth ? text::kDecreaseOffset : text::kIncreaseOffset);
  view_->SetAccessibleName(kStepRightId,
                           pick_depth ? text::kIncreaseOffset : text::kDecreaseOffset);
  // Set before TakeOffset, because ShowOffset builds the accessible name from it.
  position_text_ = chosen->text;
  description_ = chosen->description;
  view_->SetText(kDescriptionId, description_);
  TakeOffset(loader_.ReadOffset(position_));
}

// Changes the dialog's copy only; the loader learns of the value in SetOffsetAndMoveTo.
void CalibratePositionsDialog::StepBy(int delta) {
  // Without a value read from the loader there is nothing to step from.
  if (!offset_) return;
  const int stepped = *offset_ + delta;
  // The range depends on both the model and the position. A refused step leaves offset_ as it was,
  // so the display stays right without a redraw.
  if (!ReportableOffsetRange(single_bin_, position_).Contains(stepped)) {
    // The arrow stops here; say so rather than stay silent.
    view_->Beep();
    return;
  }
  offset_ = stepped;
  ShowOffset();
}

void CalibratePositionsDialog::SetOffsetAndMoveTo() {
  CommandScope scope(command_depth_);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kMovingToPosition);
  if (!offset_) return;
  // Kept apart from offset_, which TakeOffset replaces below, so that the value sent can be
  // compared with the one read back.
  const int written = *offset_;
  // Any other result leaves the test buttons and the displayed offset as they were.
  if (SetOffsetAndMoveToSteps(loader_, prompter_, written, position_) != OffsetWrite::kWritten)
    return;
  // After the pick depth the disc is back in the bin: nothing hovers to move or lower.
  SetTestButtons(true, position_ != PickDepth);
  // The loader may keep a value of its own; what it reports is what the field shows.
  const std::optional<int> read_back = loader_.ReadOffset(position_);
  // If 12 was written and 10 comes back, the operator is warned and the field then shows 10. A
  // failed read is skipped here, because TakeOffset reports it.
  if (read_back && *read_back != written) {
    prompter_.ShowMessage(step_text::kPickerCaption,
                          text::kOffsetReadsBackAs + std::to_wstring(*read_back) +
                              text::kOffsetNot + std::to_wstring(written),
                          Prompter::Buttons::kOk, Prompter::Icon::kWarning);
  }
  TakeOffset(read_back);
}

// Goes to the chosen position without writing the offset: steps made since the last "Set offset
// and move to" have not reached the loader.
void CalibratePositionsDialog::MoveTo() {
  CommandScope scope(command_depth_);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kMovingPicker);
  loader_.MoveTo(position_);
}

void CalibratePositionsDialog::Hover() {
  CommandScope scope(command_depth_);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kMovingPicker);
  loader_.Hover();
}

// Follows the pick with the same hover command as the Hover button, while Drop sends its command
// alone.
void CalibratePositionsDialog::Pick() {
  CommandScope scope(command_depth_);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kPickingDisc);
  loader_.PickDisc();
  loader_.Hover();
}

void CalibratePositionsDialog::Drop() {
  CommandScope scope(command_depth_);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kDroppingDisc);
  loader_.DropDisc();
}

// The scope is taken before the question, so it also covers the time the box is open; the wait
// cursor and the activity start only after a yes.
void CalibratePositionsDialog::RestoreFactoryOffsets() {
  CommandScope scope(command_depth_);
  if (prompter_.ShowMessage(step_text::kPickerCaption, text::kRestoreFactoryQuestion,
                            Prompter::Buttons::kYesNo,
                            Prompter::Icon::kNone) != Prompter::Answer::kYes) {
    return;
  }
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kRestoringOffsets);
  RestoreFactoryOffsetsSteps(loader_, prompter_);
}

// The tray has to be open before the operator is asked to place a disc in it, and the disc has to
// be picked out before the tray closes again. The disc ends in the right bin.
void CalibratePositionsDialog::CalibrateInPrinter() {
  CommandScope scope(command_depth_);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kCalibratingDiscHeight);
  loader_.OpenPrinterTray();
  // Any answer but OK ends the command before the height is measured or a disc is picked.
  if (!AskToGoOn(text::kCalibrateInPrinter, text::kPlaceDiscInPrinter)) return;
  loader_.CalibrateDiscHeightAt(static_cast<std::uint8_t>(DiscHeightLocation::Printer),
                                kDiscHeightWaitTries);
  loader_.PickDisc();
  loader_.ClosePrinterTray();
  ReturnDiscToRightBin(loader_);
}

// Does for a drive what CalibrateInPrinter does for the printer. `location` tells the loader where
// to measure, `robotic_position` finds the drive whose tray must open, and `message` asks for the
// disc; the first two must mean the same drive.
void CalibratePositionsDialog::CalibrateInDrive(DiscHeightLocation location,
                                                std::uint32_t robotic_position,
                                                const wchar_t* message) {
  CommandScope scope(command_depth_);
  Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
  Prompter::Activity activity = prompter_.ShowActivity(text::kCalibratingDiscHeight);
  const wchar_t* caption = location == DiscHeightLocation::TopDrive ? text::kCalibrateInTopDrive
                                                                    : text::kCalibrateInBottomDrive;
  // The printer tray is closed before a drive tray opens, so the two are not left out together.
  loader_.ClosePrinterTray();
  // Looked up once and used for both opening and closing, so that the same tray is closed again.
  const int drive = DriveIndexAtLocation(loader_, robotic_position);
  loader_.OpenDriveTray(drive);
  if (!AskToGoOn(caption, message)) return;
  loader_.CalibrateDiscHeightAt(static_cast<std::uint8_t>(location), kDiscHeightWaitTries);
  loader_.PickDisc();
  loader_.CloseDriveTray(drive);
  ReturnDiscToRightBin(loader_);
}

void CalibratePositionsDialog::CloseReturningDisc() {
  {
    // These three live in an inner block so that they are released before the dialog closes.
    CommandScope scope(command_depth_);
    Prompter::WaitCursor wait = prompter_.ShowWaitCursor();
    Prompter::Activity activity = prompter_.ShowActivity(text::kReturningDisc);
    // Without a disc in the picker nothing moves and the dialog just closes.
    if (loader_.IsDiscInPicker()) {
      loader_.MoveTo(RightBin);
      loader_.DropDisc();
    }
  }
  view_->Close(kOkCommandId);
}

// Every offset read from the loader passes through here, so the display, the buttons and the
// failure message agree. Without a value the arrows and "Set offset and move to" are disabled, as
// there is nothing to step from or write.
void CalibratePositionsDialog::TakeOffset(std::optional<int> offset) {
  offset_ = offset;
  ShowOffset();
  for (int id : {kStepLeftId, kStepRightId, kSetOffsetAndMoveToId})
    view_->Enable(id, offset_.has_value());
  if (offset_) {
    // After a good read, the same failure counts as news again and is told once more.
    told_read_failure_.clear();
    return;
  }
  // The error text is taken for the read that just failed, so no other loader call may come
  // between ReadOffset and this line.
  const std::wstring failure = text::kReadOffsetFailed + loader_.GetLastErrorText();
  // Going through several rows with the same fault shows one box, not one for each row; a
  // different text is shown at once.
  if (failure == told_read_failure_) return;
  told_read_failure_ = failure;
  prompter_.ShowMessage(step_text::kPickerCaption, failure, Prompter::Buttons::kOk,
                        Prompter::Icon::kWarning);
}

// Has to run after each change of offset_ or position_text_, since the visible number and the
// accessible name are both built from them.
void CalibratePositionsDialog::ShowOffset() {
  view_->SetText(kOffsetDisplayId, offset_ ? std::to_wstring(*offset_) : text::kNoOffset);
  // A bare number tells a screen reader's user nothing: the name says whose offset it is.
  view_->SetAccessibleName(kOffsetDisplayId,
                           text::kOffsetOf + position_text_ + text::kOffsetNameSeparator +
                               (offset_ ? std::to_wstring(*offset_) : text::kOffsetNotRead));
}

// Used in three ways: both false for a newly chosen position, both true after moving to a place,
// and only pick and drop after the pick depth.
void CalibratePositionsDialog::SetTestButtons(bool pick_and_drop, bool hover_and_move) {
  view_->Enable(kPickId, pick_and_drop);
  view_->Enable(kDropId, pick_and_drop);
  view_->Enable(kHoverId, hover_and_move);
  view_->Enable(kMoveToId, hover_and_move);
}

// Only an explicit OK counts as consent; any other answer is a no, and the callers then return.
bool CalibratePositionsDialog::AskToGoOn(const std::wstring& caption, const std::wstring& message) {
  return prompter_.ShowMessage(caption, message, Prompter::Buttons::kOkCancel,
                               Prompter::Icon::kNone) == Prompter::Answer::kOk;
}

}  // namespace kestova
