#include "steps/PositionSteps.h"

#include <string>

#include "loader/LoaderTexts.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"

namespace kestova {
namespace {

constexpr std::uint32_t kRoboticTop = 0;

// Shows why the loader did not take an offset, with the loader's own reason in its last error
// text.
OffsetWrite ReportWriteFailure(KestovaLoader& loader, Prompter& prompter) {
  // A transfer failure has said why already. Otherwise the frames went through and the loader
  // refused or never got ready again: its own error code is the reason, and an earlier failure's
  // text must not pass for it.
  if (!loader.LastTransferFailed()) {
    const int code = loader.GetErrorCode();
    if (!loader.LastTransferFailed()) {
      if (code != 0) loader.SetErrorFromCode(static_cast<std::uint32_t>(code));
      if (code == 0 || loader.GetLastErrorText().empty()) {
        loader.SetErrorText(loader_text::kCommandNotFinished);
      }
    }
  }
  prompter.ShowMessage(step_text::kPickerCaption,
                       step_text::kSetOffsetFailed + loader.GetLastErrorText(),
                       Prompter::Buttons::kOk, Prompter::Icon::kWarning);
  return OffsetWrite::kFailed;
}

}  // namespace

int DriveIndexAtLocation(const KestovaLoader& loader, std::uint32_t location) {
  for (int index : {0, 1}) {
    if (ReadLe32(loader.GetDriveRecord(index), kDriveInfoRoboticPositionOffset) == location) {
      return index;
    }
  }
  return 0;
}

std::vector<LoaderPosition> OffsetPositionsOf(bool single_bin_model) {
  if (single_bin_model) return {RightBin, Printer, Recorder, PickDepth};
  return {LeftBin, RightBin, Printer, Recorder, PickDepth};
}

OffsetWrite SetOffsetAndMoveToSteps(KestovaLoader& loader, Prompter& prompter, int offset,
                                    LoaderPosition position) {
  if (position == PickDepth) {
    if (!loader.SetOffsetAndMoveTo(offset, PickDepth)) return ReportWriteFailure(loader, prompter);
    if (!EnsureDiscInPicker(loader, prompter)) return OffsetWrite::kGaveUp;
    loader.DropDisc();
    return OffsetWrite::kWritten;
  }
  if (!EnsureDiscInPicker(loader, prompter)) return OffsetWrite::kGaveUp;
  OpenPositionTray(loader, position);
  if (!loader.SetOffsetAndMoveTo(offset, position)) return ReportWriteFailure(loader, prompter);
  loader.Hover();
  return OffsetWrite::kWritten;
}

bool RestoreFactoryOffsetsSteps(KestovaLoader& loader, Prompter& prompter) {
  const bool restored = loader.RestoreFactoryOffsets();
  prompter.ShowMessage(step_text::kPickerCaption, step_text::kTurnOffAndOn, Prompter::Buttons::kOk,
                       Prompter::Icon::kNone);
  return restored;
}

bool EnsureDiscInPicker(KestovaLoader& loader, Prompter& prompter) {
  for (;;) {
    if (loader.IsDiscInPicker()) return true;
    if (loader.PickFromRightBin()) return true;
    if (loader.LastTransferFailed()) {
      // No link to the loader: a disc in the bin would change nothing, and asking for one again
      // and again hides the reason.
      prompter.ShowMessage(step_text::kPickerCaption, loader.GetLastErrorText(),
                           Prompter::Buttons::kOk, Prompter::Icon::kWarning);
      return false;
    }
    if (prompter.ShowMessage(step_text::kPickerCaption, step_text::kPlaceDiscInRightBin,
                             Prompter::Buttons::kRetryCancel,
                             Prompter::Icon::kNone) == Prompter::Answer::kCancel) {
      return false;
    }
  }
}

void ReturnDiscToRightBin(KestovaLoader& loader) {
  if (!loader.IsDiscInPicker()) return;
  if (!loader.MoveTo(RightBin)) return;
  loader.DropDisc();
}

void OpenPositionTray(KestovaLoader& loader, LoaderPosition position) {
  if (position == Printer) {
    loader.OpenPrinterTray();
  } else if (position == Recorder) {
    loader.OpenDriveTray(RecorderDrive(loader));
  }
}

void ClosePositionTray(KestovaLoader& loader, LoaderPosition position) {
  if (position == Printer) {
    loader.ClosePrinterTray();
  } else if (position == Recorder) {
    loader.CloseDriveTray(RecorderDrive(loader));
  }
}

int RecorderDrive(KestovaLoader& loader) {
  return loader.IsSingleBinModel() ? 0 : DriveIndexAtLocation(loader, kRoboticTop);
}

}  // namespace kestova
