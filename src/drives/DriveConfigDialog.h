#pragma once

#include <QDialog>

#include "ui/Prompter.h"
#include "loader/KestovaLoader.h"

namespace kestova {

// The drive configuration dialog: one row per drive (at most five) with its letter and name, a
// location choice and a tray button. OK assigns the robotic drives in row order and copies the
// robot library's drive values to the default user. Opening happens in the constructor.
class DriveConfigDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRowCount = 5;

  DriveConfigDialog(KestovaLoader& loader, Prompter& prompter, QWidget* parent = nullptr);
  ~DriveConfigDialog() override;

  // Control ids of row i.
  static int LabelId(int row) { return 1005 + 3 * row; }
  static int LocationId(int row) { return 1006 + 3 * row; }
  static int TrayButtonId(int row) { return 1007 + 3 * row; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Rows that stand for a drive: the drive count, at most kRowCount. Drives beyond the fifth get
  // no row and are never assigned.
  int ShownRows() const;
  void CycleTray(int row);

  KestovaLoader& loader_;
  Prompter& prompter_;
  int command_depth_ = 0;
};

}  // namespace kestova
