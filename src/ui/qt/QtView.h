#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/CommandProgress.h"
#include "ui/View.h"

class QLabel;
class QListWidget;
class QProgressBar;

namespace kestova {

// The Qt view of any window: a dialog built from the logic's template, each control found by its
// id. It shows what the logic tells it and reports what the user did; it decides nothing.
class QtView final : public QDialog, public View {
  Q_OBJECT

 public:
  explicit QtView(WindowLogic& logic, QWidget* parent = nullptr);
  ~QtView() override;

  // Opens the window (the logic's OnOpened, once) and runs it modally until the logic closes it;
  // returns the result it closed with.
  int Run();
  // Tells the logic that the window opened, without running it (pictures of the window).
  void Open();

  QWidget* Control(int id) const;

  // True while the logic of the innermost running window runs a command.
  static bool CommandRuns();
  // The innermost window that runs, or null.
  static QtView* Innermost();

  // The progress strip below the template's controls: a command's name with a bar that fills in
  // `length` (a known wait) or a busy bar (zero length); hidden when nothing runs. The window
  // grows by the strip's height while it shows, so that the template's controls keep their places.
  void ShowProgress(const std::wstring& name, Pauses::Duration length);
  void HideProgress();
  bool ProgressShown() const;

  // View
  void SetText(int id, const std::wstring& text) override;
  std::wstring Text(int id) const override;
  void Enable(int id, bool enabled) override;
  bool IsEnabled(int id) const override;
  void Show(int id, bool visible) override;
  bool IsVisible(int id) const override;
  void SetItems(int id, const std::vector<std::wstring>& items) override;
  std::vector<std::wstring> Items(int id) const override;
  void Select(int id, int index) override;
  int Selection(int id) const override;
  void Close(int result) override;
  int RunChild(WindowLogic& child) override;
  void Beep() override;

 public slots:
  // Escape and the dialog's own cancel: a close request for the logic to decide.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectControl(int id, QWidget* widget);
  void ReportClick(int id);
  void ReportSelection(int id);
  void BuildProgressStrip();
  void AdvanceProgress();

  WindowLogic& logic_;
  std::map<int, QWidget*> controls_;
  bool opened_ = false;
  std::optional<int> close_result_;
  // Changes made by the logic report nothing back.
  int quiet_ = 0;
  // Per list: the row a plain press landed on while it was already the chosen one, so that its
  // click chooses it again; -1 otherwise.
  std::map<const QListWidget*, int> reclicked_row_;
  QSize template_size_;
  QWidget* strip_ = nullptr;
  QLabel* strip_name_ = nullptr;
  QProgressBar* strip_bar_ = nullptr;
  QTimer strip_timer_;
  QElapsedTimer wait_clock_;
  Pauses::Duration wait_length_{0};
};

// Shows the progress of the running command in the innermost window that runs.
class QtProgressDisplay final : public ProgressDisplay {
 public:
  void ShowBusy(const std::wstring& name) override;
  void ShowWait(const std::wstring& name, Pauses::Duration length) override;
  void HideProgress() override;
};

// Runs a top-level window (no parent) until its logic closes it; returns the result.
int RunTopLevel(WindowLogic& logic);

}  // namespace kestova
