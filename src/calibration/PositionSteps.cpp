/*
 * Carries out the steps of setting a picker position's offset and trying it with a real disc.
 * SetOffsetAndMoveTo is the centre: it gets a disc into the picker, opens the tray at the
 * position, writes the offset and reports a failed write through the prompter. Returning the disc
 * and closing the tray are separate steps left to the caller. The loader holds the last error
 * between calls, so the order in which it is asked matters.
 */
#include "calibration/PositionSteps.h"

#include <string>

#include "calibration/CalibrationTexts.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

namespace text = calibration_text;

constexpr std::uint32_t kRoboticTop = 0;

}  // namespace

// With records naming positions 1 and 0, location 0 gives index 1. A result of 0 can also mean
// that neither record matched.
int DriveIndexAtLocation(const KestovaLoader& loader, std::uint32_t location) {
  for (int index : {0, 1}) {
    if (ReadLe32(loader.GetDriveRecord(index), kDriveInfoRoboticPositionOffset) == location) {
      return index;
    }
  }
  return 0;
}

std::vector<LoaderPosition> PositionSteps::PositionsOf(bool single_bin_model) {
  if (single_bin_model) return {RightBin, Printer, Recorder, PickDepth};
  return {LeftBin, RightBin, Printer, Recorder, PickDepth};
}

std::optional<int> PositionSteps::ReadOffset(LoaderPosition position) {
  return loader_.ReadOffset(position);
}

OffsetWrite PositionSteps::SetOffsetAndMoveTo(int offset, LoaderPosition position) {
  // Pick depth goes in the reverse order: the depth is written first, so that a pick that follows
  // already uses it. Giving up here therefore leaves the new offset written, while giving up in
  // the branch below leaves the old one.
  if (position == PickDepth) {
    if (!loader_.SetOffsetAndMoveTo(offset, PickDepth)) return ReportWriteFailure();
    if (!EnsureDiscInPicker()) return OffsetWrite::kGaveUp;
    loader_.DropDisc();
    return OffsetWrite::kWritten;
  }
  if (!EnsureDiscInPicker()) return OffsetWrite::kGaveUp;
  OpenPositionTray(position);
  if (!loader_.SetOffsetAndMoveTo(offset, position)) return ReportWriteFailure();
  loader_.Hover();
  return OffsetWrite::kWritten;
}

OffsetWrite PositionSteps::ReportWriteFailure() {
  // A transfer failure has said why already. Otherwise the frames went through and the loader
  // refused or never got ready again: its own error code is the reason, and an earlier failure's
  // text must not pass for it.
  if (!loader_.LastTransferFailed()) {
    // Asking for the code can itself fail in transfer, and then that failure's text stands, hence
    // the second check. A non-zero code sets its own text; code 0, or a code without a text, falls
    // back to kCommandNotFinished.
    const int code = loader_.GetErrorCode();
    if (!loader_.LastTransferFailed()) {
      if (code != 0) loader_.SetErrorFromCode(static_cast<std::uint32_t>(code));
      if (code == 0 || loader_.GetLastErrorText().empty()) {
        loader_.SetErrorText(text::kCommandNotFinished);
      }
    }
  }
  prompter_.ShowMessage(text::kPickerCaption, text::kSetOffsetFailed + loader_.GetLastErrorText(),
                        Prompter::Buttons::kOk, Prompter::Icon::kWarning);
  return OffsetWrite::kFailed;
}

bool PositionSteps::RestoreFactoryOffsets() {
  const bool restored = loader_.RestoreFactoryOffsets();
  prompter_.ShowMessage(text::kPickerCaption, text::kTurnOffAndOn, Prompter::Buttons::kOk,
                        Prompter::Icon::kNone);
  return restored;
}

bool PositionSteps::EnsureDiscInPicker() {
  // Ends when a disc is held, the link fails or the user cancels. Retry starts over with the check
  // for a held disc, then a new pick.
  for (;;) {
    if (loader_.IsDiscInPicker()) return true;
    if (loader_.PickFromRightBin()) return true;
    if (loader_.LastTransferFailed()) {
      // No link to the loader: a disc in the bin would change nothing, and asking for one again
      // and again hides the reason.
      prompter_.ShowMessage(text::kPickerCaption, loader_.GetLastErrorText(),
                            Prompter::Buttons::kOk, Prompter::Icon::kWarning);
      return false;
    }
    if (prompter_.ShowMessage(text::kPickerCaption, text::kPlaceDiscInRightBin,
                              Prompter::Buttons::kRetryCancel,
                              Prompter::Icon::kNone) == Prompter::Answer::kCancel) {
      return false;
    }
  }
}

void PositionSteps::ReturnDiscToRightBin() {
  if (!loader_.IsDiscInPicker()) return;
  // If the move fails, the disc stays held instead of being dropped wherever the picker stands.
  if (!loader_.MoveTo(RightBin)) return;
  loader_.DropDisc();
}

void PositionSteps::OpenPositionTray(LoaderPosition position) {
  if (position == Printer) {
    loader_.OpenPrinterTray();
  } else if (position == Recorder) {
    loader_.OpenDriveTray(RecorderDrive());
  }
}

void PositionSteps::ClosePositionTray(LoaderPosition position) {
  if (position == Printer) {
    loader_.ClosePrinterTray();
  } else if (position == Recorder) {
    loader_.CloseDriveTray(RecorderDrive());
  }
}

int PositionSteps::RecorderDrive() {
  // A single-bin model uses drive 0 without its record being consulted.
  return loader_.IsSingleBinModel() ? 0 : DriveIndexAtLocation(loader_, kRoboticTop);
}

}  // namespace kestova
