#pragma once

#include "loader/KestovaLoader.h"
#include "steps/Prompter.h"
#include "ui/View.h"

namespace kestova {

// The drive configuration dialog's logic: one row per drive (at most five) with its letter and
// name, a location choice and a tray button. OK assigns the robotic drives in row order and copies
// the robot library's drive values to the default user.
class DriveConfigDialog final : public WindowLogic {
 public:
  static constexpr int kRowCount = 5;

  // Template 130.
  static const DialogTemplate& Table();

  DriveConfigDialog(KestovaLoader& loader, Prompter& prompter);
  ~DriveConfigDialog() override;

  // Control ids of row i.
  static int LabelId(int row) { return 1005 + 3 * row; }
  static int LocationId(int row) { return 1006 + 3 * row; }
  static int TrayButtonId(int row) { return 1007 + 3 * row; }

  const DialogTemplate& Template() const override { return Table(); }
  // Opening: a row for each drive, each on "Non Robotic"; the other rows hidden.
  void OnOpened(View& view) override;
  void OnClicked(int id) override;
  // The close box and Escape: as Cancel.
  void OnCloseRequested() override;
  bool IsBusy() const override { return command_depth_ > 0; }

 private:
  // Rows that stand for a drive: the drive count, at most kRowCount. Drives beyond the fifth get
  // no row and are never assigned.
  int ShownRows() const;
  void CycleTray(int row);
  void Accept();

  KestovaLoader& loader_;
  Prompter& prompter_;
  View* view_ = nullptr;
  int command_depth_ = 0;
};

}  // namespace kestova
