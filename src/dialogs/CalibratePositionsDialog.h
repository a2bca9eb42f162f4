#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "loader/KestovaLoader.h"
#include "models/LoaderTypes.h"
#include "steps/PositionSteps.h"
#include "steps/Prompter.h"
#include "ui/View.h"

namespace kestova {

// The position offsets dialog's logic: reads, steps and writes the picker's position offsets,
// carries a disc to a position for checking, and runs single moves and the per-place disc
// calibrations.
class CalibratePositionsDialog final : public WindowLogic {
 public:
  // Template 132.
  static const DialogTemplate& Table();

  CalibratePositionsDialog(KestovaLoader& loader, Prompter& prompter);
  ~CalibratePositionsDialog() override;

  LoaderPosition position() const { return position_; }
  // The offset shown; nothing while the last read of it failed.
  std::optional<int> offset() const { return offset_; }

  const DialogTemplate& Template() const override { return Table(); }
  // Opening: the list for the model, then the first item chosen with the right bin as the
  // previous position.
  void OnOpened(View& view) override;
  void OnClicked(int id) override;
  // Any change of the list's selection, and a click on the chosen item, chooses a position.
  void OnSelectionChanged(int id) override;
  // The close box and Escape: close at once, without touching the loader.
  void OnCloseRequested() override;
  bool IsBusy() const override { return command_depth_ > 0; }

 private:
  void ChoosePosition();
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
  // "Close": returns a held disc to the right bin, then closes.
  void CloseReturningDisc();

  // Takes a read-out of the position's offset: shown and stepped from when there is one; else the
  // field shows that there is none, the writing controls wait for a read that succeeds, and the
  // loader's reason is said (once for the same reason).
  void TakeOffset(std::optional<int> offset);
  void ShowOffset();
  void SetTestButtons(bool pick_and_drop, bool hover_and_move);
  // The prompt before a calibration moves the picker: true on OK. On Cancel (Escape, the close
  // box) the calibration ends where it stands, the tray it opened left open for the operator's
  // hand, as closing the dialog leaves it; nothing else moves.
  bool AskToGoOn(const std::wstring& caption, const std::wstring& text);

  KestovaLoader& loader_;
  Prompter& prompter_;
  View* view_ = nullptr;
  LoaderPosition position_ = RightBin;
  std::optional<int> offset_;
  // The read failure last said, so that a loader that stays unreadable is not reported at every
  // choice; empty once a read succeeds.
  std::wstring told_read_failure_;
  std::wstring description_;
  // The chosen item's text ("Right Bin"), which the offset display's accessible name carries.
  std::wstring position_text_;
  bool single_bin_ = false;
  int command_depth_ = 0;
};

}  // namespace kestova
