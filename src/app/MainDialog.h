#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "ui/Prompter.h"
#include "loader/KestovaLoader.h"

class QLabel;

namespace kestova {

// The main window: start-up with loader detection, the loader's identity, and the six service
// commands. Owns the one loader object from detection until the window is destroyed.
class MainDialog : public QDialog {
  Q_OBJECT

 public:
  // Runs a service dialog modally. Tests put their own in place to work the dialog and close it.
  using DialogRunner = std::function<void(QDialog&)>;

  MainDialog(const LoaderSeams& seams, Prompter& prompter, QWidget* parent = nullptr);
  ~MainDialog() override;

  // Start-up: starts the robot library, then detects and refreshes the loader, asking Retry or
  // Cancel while that fails. False when the operator cancelled: the window must not be shown.
  bool Initialize();

  KestovaLoader* loader() const { return loader_.get(); }
  void SetDialogRunner(DialogRunner runner) { run_dialog_ = std::move(runner); }

 public slots:
  // Exit, the close box and Escape: end the robot library and the window.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnConfigureDrives();
  void OnAlignPrinthead();
  void OnCleanPrinthead();
  void OnCalibrateDiscHeight();
  void OnCalibratePickerPositions();
  void OnUpdateFirmware();

  // The two printhead commands differ only in the operation.
  void RunPrintheadCommand(bool (KestovaLoader::*operation)());
  void ShowIdText();
  Prompter::Answer AskRetry(const std::wstring& text);
  void Warn(const std::wstring& text);
  void ReportFailure() { Warn(loader_->GetLastErrorText()); }
  void DestroyLibrary();

  LoaderSeams seams_;
  Prompter& prompter_;
  std::unique_ptr<KestovaLoader> loader_;
  QLabel* id_text_ = nullptr;
  DialogRunner run_dialog_;
  int command_depth_ = 0;
  bool library_destroyed_ = false;
};

}  // namespace kestova
