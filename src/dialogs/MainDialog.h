#pragma once

#include <memory>
#include <string>

#include "loader/KestovaLoader.h"
#include "steps/Prompter.h"
#include "steps/ServiceSteps.h"
#include "ui/View.h"

namespace kestova {

// The main window's logic: start-up with loader detection, the loader's identity, and the six
// service commands. Owns the one loader object from detection until the logic is destroyed.
class MainDialog final : public WindowLogic {
 public:
  // Template 102.
  static const DialogTemplate& Table();
  // Template 102 with the direct link's note (control 1006) under Exit.
  static const DialogTemplate& DirectLinkTable();

  // `virtual_loader`: the seams are the virtual loader's; the window's title says so, so that
  // nobody takes it for a real loader.
  MainDialog(const LoaderSeams& seams, Prompter& prompter, bool virtual_loader = false);
  ~MainDialog() override;

  // Start-up, before the window exists: starts the robot library (none on the direct link), then
  // detects and refreshes the loader, asking Retry or Cancel while that fails. False when the
  // operator cancelled: the window must not be shown.
  bool Initialize();

  KestovaLoader* loader() const { return loader_.get(); }

  // Ends the robot library, once: Exit, a cancelled start-up, and the program's end while a
  // command ran (the window's own way out is then gone).
  void DestroyLibrary();

  // Table(), or DirectLinkTable() on the direct link; on the virtual loader with its title.
  const DialogTemplate& Template() const override { return template_; }
  void OnOpened(View& view) override;
  void OnClicked(int id) override;
  void OnCloseRequested() override;
  bool IsBusy() const override { return command_depth_ > 0; }

 private:
  // Exit, the close box and Escape: end the robot library and the window.
  void Leave();
  void OnConfigureDrives();
  void OnCalibratePickerPositions();
  void OnUpdateFirmware();
  // The printhead and disc-height commands: their shared steps, then a failure reported.
  void RunLoaderCommand(ServiceResult (*steps)(KestovaLoader&, Prompter&));
  void ShowIdText();
  Prompter::Answer AskRetry(const std::wstring& text);
  void Warn(const std::wstring& text);
  void ReportFailure() { Warn(loader_->GetLastErrorText()); }

  LoaderSeams seams_;
  Prompter& prompter_;
  DialogTemplate template_;
  std::unique_ptr<KestovaLoader> loader_;
  View* view_ = nullptr;
  int command_depth_ = 0;
  bool library_destroyed_ = false;
};

}  // namespace kestova
