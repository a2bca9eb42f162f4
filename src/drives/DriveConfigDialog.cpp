/*
 * Builds the window from a fixed control table, fills a row for each drive and hides the rest.
 * Tray buttons act on the loader at once, while location choices stay in their boxes until OK
 * reads them back by control id. A tray cycle and OK raise a shared count, and OK, Cancel and the
 * close box do nothing while it is above zero, so the dialog cannot close during a loader call.
 */
#include "drives/DriveConfigDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <cwctype>
#include <string>

#include "app/AppIcon.h"
#include "app/CommandScope.h"
#include "app/DialogTemplate.h"
#include "drives/DriveTexts.h"
#include "drives/DriveValuesCopy.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

namespace text = drive_text;

enum ControlId { kOkId = 1, kCancelId = 2 };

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

// The ids here and in the two functions below repeat LabelId, LocationId and TrayButtonId, which
// are not constexpr and so cannot serve this table. Both sets must stay in step: row 2 has 1011,
// 1012 and 1013.
constexpr ControlTemplate Label(int row) {
  return {1005 + 3 * row, ControlKind::kText, text::kLabelPlaceholder, kLabelX, kRowY[row][0],
          kLabelWidth,    kLabelHeight};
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
constexpr DialogTemplate kTemplate{text::kCaption, 293, 162, kControls};

// Choice index 1 is the top (or only) robotic place, 2 the bottom one.
constexpr int kRoboticTopChoice = 1;
constexpr int kRoboticBottomChoice = 2;
// Positions as passed to SetRoboticDrive, one below the matching choice index: "Robotic Bottom" is
// choice 2 and position 1.
constexpr std::uint32_t kRoboticTop = 0;
constexpr std::uint32_t kRoboticBottom = 1;

// Letter 'd' and name "ABC" give "D: ABC".
std::wstring RowLabel(wchar_t letter, const std::wstring& name) {
  std::wstring label(1, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(letter))));
  label += L": ";
  label += name;
  return label;
}

}  // namespace

DriveConfigDialog::DriveConfigDialog(KestovaLoader& loader, Prompter& prompter, QWidget* parent)
    : QDialog(parent), loader_(loader), prompter_(prompter) {
  // With the customize hint Qt drops its default title bar parts, leaving those listed here.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  BuildDialogFromTemplate(*this, kTemplate);
  // Must follow the template build, which creates the controls the lookups below depend on; the
  // size reached by then becomes the only one.
  setFixedSize(size());
  setWindowIcon(AppIcon());
  connect(FindControl<QPushButton>(*this, kOkId), &QPushButton::clicked, this,
          &DriveConfigDialog::accept);
  connect(FindControl<QPushButton>(*this, kCancelId), &QPushButton::clicked, this,
          &DriveConfigDialog::reject);

  // The order matters, since accept goes by index and not by text. A single-bin model's list ends
  // at index 1, so the bottom position cannot be chosen there.
  QStringList choices{QString::fromWCharArray(text::kNonRobotic)};
  if (loader_.IsSingleBinModel()) {
    choices << QString::fromWCharArray(text::kRobotic);
  } else {
    choices << QString::fromWCharArray(text::kRoboticTop)
            << QString::fromWCharArray(text::kRoboticBottom);
  }
  const int shown = ShownRows();
  for (int row = 0; row < kRowCount; ++row) {
    auto* label = FindControl<QLabel>(*this, LabelId(row));
    auto* location = FindControl<QComboBox>(*this, LocationId(row));
    auto* tray = FindControl<QPushButton>(*this, TrayButtonId(row));
    connect(tray, &QPushButton::clicked, this, [this, row] { CycleTray(row); });
    // With two drives, rows 2 to 4 are hidden and the loader is not asked for their records.
    if (row >= shown) {
      label->hide();
      location->hide();
      tray->hide();
      continue;
    }
    const std::wstring name = ReadUtf16LeText(loader_.GetDriveRecord(row), kDriveInfoNameOffset);
    label->setText(QString::fromStdWString(RowLabel(loader_.GetDriveLetter(row), name)));
    location->addItems(choices);
    location->setCurrentIndex(0);
  }
}

DriveConfigDialog::~DriveConfigDialog() = default;

int DriveConfigDialog::ShownRows() const {
  // The minimum is taken while the count is still unsigned, so a huge count cannot turn negative
  // in the cast: 7 drives give 5 rows, 0 give none.
  return static_cast<int>(std::min<std::uint32_t>(loader_.GetDriveCount(), kRowCount));
}

void DriveConfigDialog::CycleTray(int row) {
  // One raised count spans both calls, so the dialog stays open until the tray has been told to
  // close.
  CommandScope scope(command_depth_);
  loader_.OpenDriveTray(row);
  loader_.CloseDriveTray(row);
}

void DriveConfigDialog::accept() {
  if (command_depth_ > 0) return;
  {
    CommandScope scope(command_depth_);
    for (int row = 0; row < ShownRows(); ++row) {
      const int choice = FindControl<QComboBox>(*this, LocationId(row))->currentIndex();
      std::uint32_t position;
      if (choice == kRoboticTopChoice) {
        position = kRoboticTop;
      } else if (choice == kRoboticBottomChoice) {
        position = kRoboticBottom;
      } else {
        // "Non Robotic" makes no loader call for its row.
        continue;
      }
      if (!loader_.SetRoboticDrive(row, position)) {
        // A refused drive is reported and the loop goes on, so later rows are still assigned and
        // the dialog still closes.
        prompter_.ShowMessage(text::kMessageCaption, loader_.GetLastErrorText(),
                              Prompter::Buttons::kOk, Prompter::Icon::kWarning);
      }
    }
    // Runs once after the last row, even when no drive was assigned.
    CopyDriveValuesToDefaultUser();
  }
  // Outside the block, so this call's own raised count is released before the dialog closes.
  QDialog::accept();
}

void DriveConfigDialog::reject() {
  if (command_depth_ > 0) return;
  QDialog::reject();
}

void DriveConfigDialog::closeEvent(QCloseEvent* event) {
  if (command_depth_ > 0) {
    // Ignoring the event keeps the window open; otherwise Qt's own handler goes on to reject the
    // dialog.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace kestova
