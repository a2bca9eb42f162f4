// The loader operations that are the same on every model: each is one or two plain commands.
#include <chrono>
#include <string>

#include "loader/KestovaLoader.h"
#include "loader/LoaderTexts.h"
#include "models/LoaderTypes.h"
#include "models/ProfiledCommands.h"
#include "models/StatusExchange.h"

namespace kestova {
namespace {

// Polls after a command, by how long the loader needs for it.
constexpr int kTrayWaitTries = 10;
constexpr int kRestoreWaitTries = 10;
constexpr int kPickWaitTries = 10;
constexpr int kHoverWaitTries = 30;
constexpr int kDiscHeightWaitTries = 20;

}  // namespace

bool ProfiledCommands::RestoreFactoryOffsets() {
  if (RunCommand(opcode::kRestoreFactoryOffsets, kRestoreWaitTries)) return true;
  TellWhyCommandFailed();
  return false;
}

bool ProfiledCommands::ClosePrinterTray() {
  return RunCommand(opcode::kClosePrinterTray, kTrayWaitTries);
}

bool ProfiledCommands::OpenPrinterTray() {
  return RunCommand(opcode::kOpenPrinterTray, kTrayWaitTries);
}

bool ProfiledCommands::PickFromRightBin() {
  // Gripping anywhere but over the bin would pick nothing or drop a held disc elsewhere.
  if (!RunCommand(opcode::kMoveToRightBin, kMoveWaitTries)) return false;
  return RunCommand(opcode::kPickOrDrop, kPickWaitTries);
}

bool ProfiledCommands::Hover() { return RunCommand(opcode::kHover, kHoverWaitTries); }

// The loader has one command that toggles the grip, so the picker's load decides whether it is
// needed.
bool ProfiledCommands::PickDisc() {
  if (IsDiscInPicker()) return true;
  return RunCommand(opcode::kPickOrDrop, kPickWaitTries);
}

bool ProfiledCommands::DropDisc() {
  if (!IsDiscInPicker()) return true;
  return RunCommand(opcode::kPickOrDrop, kPickWaitTries);
}

bool ProfiledCommands::CalibrateDiscHeight() {
  if (RunCommand(opcode::kCalibrateDiscHeight, kDiscHeightWaitTries)) return true;
  TellWhyCommandFailed();
  return false;
}

void ProfiledCommands::NoteForeignReply(std::optional<std::uint8_t> echoed, std::uint8_t sent) {
  foreign_reply_ = echoed.has_value();
  if (!echoed) return;
  SetErrorText(loader_text::kForeignReply + std::to_wstring(sent) +
               loader_text::kForeignReplyEchoes + std::to_wstring(*echoed));
}

int ProfiledCommands::TellWhyCommandFailed() {
  // The loader's state now tells nothing of a command whose reply belonged to another: the text
  // that says so stands.
  if (foreign_reply_) {
    foreign_reply_ = false;
    return kForeignReplyCode;
  }
  // The operator is better served by the loader's own reason than by a transfer text. When the
  // status read for that reason fails in the transfer itself, though, the transfer's text is the
  // reason: the library's text for an unreadable loader would hide a pulled cable.
  const int code = GetErrorCode();
  if (code == kUnreadableErrorCode && loader().LastTransferFailed()) return code;
  if (code == kUnreadableErrorCode) {
    SayPacketUnreadable();
    return code;
  }
  // A loader that never got ready again without an error code of its own: the library's text for
  // code 0 ("No error") would report the failure as none.
  if (code == 0) {
    SetErrorText(NotFinishedText());
    return code;
  }
  SetErrorFromCode(static_cast<std::uint32_t>(code));
  return code;
}

std::wstring ProfiledCommands::NotFinishedText() const {
  std::wstring text = loader_text::kCommandNotFinished;
  if (!ready_wait_run_out_) return text;
  const std::wstring seconds = std::to_wstring(
      std::chrono::duration_cast<std::chrono::seconds>(ready_wait_run_out_->waited).count());
  if (ready_wait_run_out_->last_state) {
    text += loader_text::kStillReportedState;
    text += static_cast<wchar_t>(*ready_wait_run_out_->last_state);
    text += loader_text::kStateNotReady;
  } else {
    text += loader_text::kNoPacketDuringWait;
  }
  return text + seconds + loader_text::kSecondsUnit;
}

}  // namespace kestova
