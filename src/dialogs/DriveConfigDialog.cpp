/*
 * Lays out the drive dialog as a constant template and runs it against the loader. OnOpened fills
 * one row per drive and keeps the view, which the click and close handlers then use, so it has to
 * run first. Row numbers tie everything together: row i's control ids, the loader's drive i and
 * entry i of the list handed to AssignRoboticDrives all mean the same drive. Loader commands run
 * under a CommandScope on command_depth_, and clicks and close requests are dropped while IsBusy
 * reports one running.
 */
#include "dialogs/DriveConfigDialog.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cwctype>
#include <string>
#include <vector>

#include "dialogs/DriveTexts.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "steps/DriveAssignment.h"
#include "steps/StepTexts.h"
#include "ui/CommandScope.h"

namespace kestova {
namespace {

namespace text = drive_text;

enum ControlId { kOkId = kOkCommandId, kCancelId = kCancelCommandId };

constexpr int kLabelX = 7;
constexpr int kLabelWidth = 143;
constexpr int kLabelHeight = 8;
constexpr int kLocationX = 157;
constexpr int kLocationWidth = 74;
constexpr int kLocationListHeight = 30;
constexpr int kTrayX = 235;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

// Row i's y positions: label, location box, tray button.
constexpr int kRowY[DriveConfigDialog::kRowCount][3] = {
    {31, 28, 27}, {51, 49, 48}, {72, 70, 69}, {93, 91, 90}, {114, 112, 111}};

// A row's label labels its location box.
constexpr ControlTemplate Label(int row) {
  // Ids run in threes per row, so row 2 has label 1011, box 1012 and button 1013. These formulas
  // repeat those of LabelId, LocationId and TrayButtonId in the class and have to change together
  // with them.
  return {1005 + 3 * row,
          ControlKind::kText,
          text::kLabelPlaceholder,
          kLabelX,
          kRowY[row][0],
          kLabelWidth,
          kLabelHeight,
          nullptr,
          1006 + 3 * row};
}
constexpr ControlTemplate Location(int row) {
  return {1006 + 3 * row, ControlKind::kDropDownList, L"", kLocationX, kRowY[row][1],
          kLocationWidth, kLocationListHeight};
}
constexpr ControlTemplate Tray(int row) {
  return {1007 + 3 * row,   ControlKind::kPushButton,
          text::kOpenClose, kTrayX,
          kRowY[row][2],    kButtonWidth,
          kButtonHeight};
}

// Template 130.
constexpr std::array kControls{
    ControlTemplate{kNoControlId, ControlKind::kText, text::kDriveHeading, 51, 12, 18, 8},
    ControlTemplate{kNoControlId, ControlKind::kText, text::kLocationHeading, 173, 12, 28, 8},
    Label(0),
    Location(0),
    Tray(0),
    Label(1),
    Location(1),
    Tray(1),
    Label(2),
    Location(2),
    Tray(2),
    Label(3),
    Location(3),
    Tray(3),
    Label(4),
    Location(4),
    Tray(4),
    ControlTemplate{kOkId, ControlKind::kDefaultPushButton, text::kOk, 172, 141, kButtonWidth,
                    kButtonHeight},
    ControlTemplate{kCancelId, ControlKind::kPushButton, text::kCancel, 236, 141, kButtonWidth,
                    kButtonHeight},
};
constexpr DialogTemplate kTemplate{text::kCaption, 293, 162, kControls, WindowFrame::kModal};

// Choice index 1 is the top (or only) robotic place, 2 the bottom one.
constexpr int kRoboticTopChoice = 1;
// Exists only in the list for models with two robotic places; the single-bin list ends at index 1.
constexpr int kRoboticBottomChoice = 2;

// The letter is only the low 16 bits of the library's handle. A unit that is no character (a NUL,
// a control code, half of a surrogate pair) would cut the label short or spoil its text, so it is
// shown as a letter nobody has.
bool IsShowableLetter(wchar_t letter) {
  // wchar_t is no signed char here: a negative unit becomes a large one, refused below.
  const auto unit = static_cast<std::uint32_t>(letter);  // NOLINT(bugprone-signed-char-misuse)
  // The last bound refuses 0xFFFE and 0xFFFF, and also whatever lies above 16 bits where wchar_t
  // is wider, such as a sign-extended negative unit.
  return unit >= 0x20 && !(unit >= 0x7F && unit <= 0x9F) && !(unit >= 0xD800 && unit <= 0xDFFF) &&
         unit < 0xFFFE;
}

// Gives "E: NAME" for the letter 'e' and the name "NAME". The letter is replaced before it is put
// in upper case, so the label always begins with one character and a colon; OnOpened cuts those
// two off for the accessible names.
std::wstring RowLabel(wchar_t letter, const std::wstring& name) {
  if (!IsShowableLetter(letter)) letter = text::kUnknownDriveLetter;
  std::wstring label(1, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter))));
  label += L": ";
  label += name;
  return label;
}

}  // namespace

const DialogTemplate& DriveConfigDialog::Table() { return kTemplate; }

DriveConfigDialog::DriveConfigDialog(KestovaLoader& loader, Prompter& prompter)
    : loader_(loader), prompter_(prompter) {}

DriveConfigDialog::~DriveConfigDialog() = default;

void DriveConfigDialog::OnOpened(View& view) {
  view_ = &view;
  std::vector<std::wstring> choices{text::kNonRobotic};
  if (loader_.IsSingleBinModel()) {
    choices.emplace_back(text::kRobotic);
  } else {
    choices.emplace_back(text::kRoboticTop);
    choices.emplace_back(text::kRoboticBottom);
  }
  const int shown = ShownRows();
  for (int row = 0; row < kRowCount; ++row) {
    for (int id : {LabelId(row), LocationId(row), TrayButtonId(row)}) view_->Show(id, row < shown);
    // A hidden row stands for no drive, so the loader is not asked for its record or letter.
    if (row >= shown) continue;
    const std::wstring name =
        ShownText(ReadUtf16LeText(loader_.GetDriveRecord(row), kDriveInfoNameOffset));
    const std::wstring label = RowLabel(loader_.GetDriveLetter(row), name);
    view_->SetText(LabelId(row), label);
    // The rows' boxes and buttons look alike: a screen reader names each by its drive.
    const std::wstring drive = label.substr(0, 2);
    view_->SetAccessibleName(LocationId(row), text::kLocationOfDrive + drive);
    view_->SetAccessibleName(TrayButtonId(row), text::kOpenOrCloseDrive + drive);
    view_->SetItems(LocationId(row), choices);
    // The start choice is fixed, not read from the loader: OK without a change passes every shown
    // drive on as non-robotic.
    view_->Select(LocationId(row), 0);
  }
}

void DriveConfigDialog::OnClicked(int id) {
  if (IsBusy()) return;
  if (id == kOkId) {
    Accept();
    return;
  }
  if (id == kCancelId) {
    view_->Close(kCancelCommandId);
    return;
  }
  // Only shown rows are compared, so a hidden row's button id does nothing.
  for (int row = 0; row < ShownRows(); ++row) {
    if (id == TrayButtonId(row)) CycleTray(row);
  }
}

void DriveConfigDialog::OnCloseRequested() {
  if (IsBusy()) return;
  view_->Close(kCancelCommandId);
}

int DriveConfigDialog::ShownRows() const {
  // The minimum is taken while the count is still unsigned, so a huge count becomes 5 and not a
  // negative number: 2 drives give 2 rows, 7 give 5.
  return static_cast<int>(std::min<std::uint32_t>(loader_.GetDriveCount(), kRowCount));
}

void DriveConfigDialog::CycleTray(int row) {
  // Marks the dialog busy until both tray calls have returned, so a second click cannot start
  // another cycle in between.
  CommandScope scope(command_depth_);
  Prompter::Activity activity = prompter_.ShowActivity(text::kCyclingTray);
  loader_.OpenDriveTray(row);
  loader_.CloseDriveTray(row);
}

void DriveConfigDialog::Accept() {
  {
    // The inner block ends the busy state and the progress display before the window closes. An
    // exception from the assignment leaves the block the same way but skips the Close.
    CommandScope scope(command_depth_);
    Prompter::Activity activity = prompter_.ShowActivity(text::kAssigningDrives);
    std::vector<DrivePlace> places;
    for (int row = 0; row < ShownRows(); ++row) {
      const int choice = view_->Selection(LocationId(row));
      // Index 1 means the top place in both lists, so "Robotic" on a single-bin model becomes
      // kTop. Choices 1, 0, 2 give kTop, kNonRobotic, kBottom; an index other than 1 or 2 counts
      // as non-robotic.
      places.push_back(choice == kRoboticTopChoice      ? DrivePlace::kTop
                       : choice == kRoboticBottomChoice ? DrivePlace::kBottom
                                                        : DrivePlace::kNonRobotic);
    }
    // Each text reported through the callback appears in a warning box of its own; the dialog
    // still closes with OK once the call returns.
    AssignRoboticDrives(loader_, places, [this](const std::wstring& text) {
      prompter_.ShowMessage(step_text::kAppName, text, Prompter::Buttons::kOk,
                            Prompter::Icon::kWarning);
    });
  }
  view_->Close(kOkCommandId);
}

}  // namespace kestova
