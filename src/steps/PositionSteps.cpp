#include "steps/PositionSteps.h"

#include <string>

#include "models/LoaderTypes.h"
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
    loader.TellWhyCommandFailed();
    // A code the library has no text for still says that the command did not finish.
    if (loader.GetLastErrorText().empty()) loader.SetErrorText(loader.NotFinishedText());
  }
  prompter.ShowMessage(step_text::kPickerCaption,
                       step_text::kSetOffsetFailed + loader.GetLastErrorText(),
                       Prompter::Buttons::kOk, Prompter::Icon::kWarning);
  return OffsetWrite::kFailed;
}

OffsetWrite GaveUpAt(PickOutcome pick) {
  return pick == PickOutcome::kFailedGivenUp ? OffsetWrite::kPickFailed : OffsetWrite::kGaveUp;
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
    if (const PickOutcome pick = PickDiscIntoPicker(loader, prompter); pick != PickOutcome::kHeld) {
      return GaveUpAt(pick);
    }
    loader.DropDisc();
    return OffsetWrite::kWritten;
  }
  if (const PickOutcome pick = PickDiscIntoPicker(loader, prompter); pick != PickOutcome::kHeld) {
    return GaveUpAt(pick);
  }
  OpenPositionTray(loader, position);
  if (!loader.SetOffsetAndMoveTo(offset, position)) return ReportWriteFailure(loader, prompter);
  loader.Hover();
  return OffsetWrite::kWritten;
}

bool RestoreFactoryOffsetsSteps(KestovaLoader& loader, Prompter& prompter) {
  const bool restored = loader.RestoreFactoryOffsets();
  // A failure's reason first: the note alone would read as a restore that went through.
  if (!restored) {
    prompter.ShowMessage(step_text::kPickerCaption, loader.GetLastErrorText(),
                         Prompter::Buttons::kOk, Prompter::Icon::kWarning);
  }
  prompter.ShowMessage(step_text::kPickerCaption, step_text::kTurnOffAndOn, Prompter::Buttons::kOk,
                       Prompter::Icon::kNone);
  return restored;
}

PickOutcome PickDiscIntoPicker(KestovaLoader& loader, Prompter& prompter) {
  for (;;) {
    if (loader.IsDiscInPicker()) return PickOutcome::kHeld;
    if (loader.PickFromRightBin()) return PickOutcome::kHeld;
    // Only a pick that found no disc asks for one. A jammed, silent or unreachable loader would
    // take no disc either, and a technician would load discs for nothing: its reason instead,
    // with the same Retry and Cancel. A failed transfer has said why already; otherwise a fresh
    // status packet tells.
    const bool no_disc =
        !loader.LastTransferFailed() && loader.TellWhyCommandFailed() == kInputBinEmptyCode;
    const std::wstring text = no_disc ? std::wstring(step_text::kPlaceDiscInRightBin)
                                      : step_text::kPickFailed + loader.GetLastErrorText();
    if (prompter.ShowMessage(step_text::kPickerCaption, text, Prompter::Buttons::kRetryCancel,
                             no_disc ? Prompter::Icon::kNone : Prompter::Icon::kWarning) ==
        Prompter::Answer::kCancel) {
      return no_disc ? PickOutcome::kNoDiscGivenUp : PickOutcome::kFailedGivenUp;
    }
  }
}

bool EnsureDiscInPicker(KestovaLoader& loader, Prompter& prompter) {
  return PickDiscIntoPicker(loader, prompter) == PickOutcome::kHeld;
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
