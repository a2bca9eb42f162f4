#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "ui/Prompter.h"
#include "loader/KestovaLoader.h"
#include "models/LoaderTypes.h"

class QLabel;
class QListWidget;

namespace kestova {

// The drive-table index of the drive at a robotic position (0 top, 1 bottom): drive 0 when its
// record names that position, else drive 1 when its record does, else drive 0. Only the first two
// records are looked at.
int DriveIndexAtLocation(const KestovaLoader& loader, std::uint32_t location);

// The position offsets dialog: reads, steps and writes the picker's position offsets, carries a
// disc to a position for checking, and runs single moves and the per-place disc calibrations.
// Opening (the list, the first position's read-out) happens in the constructor.
class CalibratePositionsDialog : public QDialog {
  Q_OBJECT

 public:
  CalibratePositionsDialog(KestovaLoader& loader, Prompter& prompter, QWidget* parent = nullptr);
  ~CalibratePositionsDialog() override;

  LoaderPosition position() const { return position_; }
  int offset() const { return offset_; }

 public slots:
  // "Close": returns a held disc to the right bin, then closes.
  void accept() override;
  // The close box and Escape: close at once, without touching the loader.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ChoosePosition();
  void StepLeft();
  void StepRight();
  void StepBy(int delta);
  void SetOffsetAndMoveTo();
  void MoveTo();
  void Hover();
  void Pick();
  void Drop();
  void RestoreFactoryOffsets();
  void CalibrateInPrinter();
  void CalibrateInDrive(DiscHeightLocation location, std::uint32_t robotic_position,
                        const wchar_t* message);

  bool EnsureDiscInPicker();
  void ReturnDiscToRightBin();
  void OpenPositionTray();
  void ClosePositionTray(LoaderPosition position);
  int RecorderDrive() const;
  void ShowOffset();
  void SetTestButtons(bool pick_and_drop, bool hover_and_move);
  void Tell(const std::wstring& caption, const std::wstring& text);

  KestovaLoader& loader_;
  Prompter& prompter_;
  LoaderPosition position_ = RightBin;
  int offset_ = 0;
  std::wstring description_;
  bool single_bin_ = false;
  QListWidget* positions_ = nullptr;
  QLabel* offset_display_ = nullptr;
  QLabel* description_display_ = nullptr;
  // Clicking the item that is already chosen chooses it again; the list signals no change then.
  int row_before_press_ = -1;
  int command_depth_ = 0;
};

}  // namespace kestova
