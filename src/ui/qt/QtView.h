#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
  // returns the result it closed with. An exception thrown by the logic ends the window and is
  // thrown again from here; once the program ends (WayOut), the window ends with ProgramEnding as
  // soon as nothing runs in it.
  int Run();
  // Tells the logic that the window opened, without running it (pictures of the window). Not
  // QDialog::open: that would show the window without the logic's OnOpened.
  void Open();  // NOLINT(bugprone-virtual-near-miss)

  QWidget* Control(int id) const;

  // True while the logic of the innermost running window runs a command.
  static bool CommandRuns();
  // The program ends: the message boxes (but the way out's question) and file dialogs that are up
  // give their refusing answer,
  // and the innermost window ends with ProgramEnding unless its logic is at work, in which case it
  // ends when that work returns. The way out's end handler.
  static void EndWindows();
  // The innermost window that runs, or null.
  static QtView* Innermost();

  // The progress strip below the template's controls: a command's name with a bar that fills in
  // `length` (a known wait) or a busy bar (zero length); hidden when nothing runs. The window
  // grows by the strip's height while it shows, so that the template's controls keep their places.
  void ShowProgress(const std::wstring& name, Pauses::Duration length);
  void HideProgress();
  bool ProgressShown() const;
  // The strip says that a loader call has not answered: `text` over the strip's whole width, on
  // two lines where one is too short, without a bar.
  void ShowUnanswered(const std::wstring& text);
  // A close request while the logic runs a command: the strip says (in the unanswered call's
  // form) that the window closes when the command is done, and once the handler that runs it has
  // returned the logic gets the close request. Nothing while no command runs.
  void CloseWhenDone();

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
  void SetAccessibleName(int id, const std::wstring& name) override;

 public slots:
  // Escape and the dialog's own cancel: a close request for the logic to decide.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Keeps the controls, the strip among them, centred in a window the operator made larger.
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ConnectControl(int id, QWidget* widget);
  void ReportClick(int id);
  void ReportSelection(int id);
  void ReportCloseRequest();
  // Runs one of the logic's event handlers: an exception ends the window, and so does the
  // program's end once the handler has returned.
  template <typename Event>
  void Deliver(Event&& event);
  void Fail(std::exception_ptr failure);
  void BuildProgressStrip();
  void ShowStrip(const std::wstring& text, Pauses::Duration length, bool unanswered);
  // Gives the strip `strip_height` dialog units below the template (0: none), growing or shrinking
  // the window by the difference.
  void SetStripHeight(int strip_height);
  void AdvanceProgress();
  std::wstring ClosingNote() const;

  WindowLogic& logic_;
  std::map<int, QWidget*> controls_;
  bool opened_ = false;
  std::optional<int> close_result_;
  int handling_ = 0;
  std::exception_ptr failure_;
  // Changes made by the logic report nothing back.
  int quiet_ = 0;
  // Per list: the row a plain press landed on while it was already the chosen one, so that its
  // click chooses it again; -1 otherwise.
  std::map<const QListWidget*, int> reclicked_row_;
  // The frame that shows around a list while it has the focus, by list.
  std::map<const QObject*, QWidget*> focus_rings_;
  QSize template_size_;
  // The template's controls at the places it gives them, before any centring.
  std::vector<std::pair<QWidget*, QRect>> template_places_;
  // How far the controls are moved to stand centred in the window.
  QPoint centring_;
  int strip_height_ = 0;
  QWidget* strip_ = nullptr;
  QLabel* strip_name_ = nullptr;
  QProgressBar* strip_bar_ = nullptr;
  QTimer strip_timer_;
  QElapsedTimer wait_clock_;
  Pauses::Duration wait_length_{0};
  // The command the strip last named, and whether the window closes once it is done.
  std::wstring command_name_;
  bool close_when_done_ = false;
};

// Shows the progress of the running command in the innermost window that runs. A loader call
// that has not answered shows there too, or before any window runs (start-up) in a small window of
// its own, whose close box is a close request as any window's.
class QtProgressDisplay final : public ProgressDisplay {
 public:
  QtProgressDisplay();
  ~QtProgressDisplay() override;

  void ShowBusy(const std::wstring& name) override;
  void ShowWait(const std::wstring& name, Pauses::Duration length) override;
  void HideProgress() override;
  void ShowUnanswered(const std::wstring& text) override;
  void HideUnanswered() override;

  // The small window while it shows, else null.
  QWidget* UnansweredWindow() const { return unanswered_window_.get(); }

 private:
  std::unique_ptr<QWidget> unanswered_window_;
  QLabel* unanswered_text_ = nullptr;
};

// Runs a top-level window (no parent) until its logic closes it; returns the result.
int RunTopLevel(WindowLogic& logic);

}  // namespace kestova
