#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Pauses.h"

namespace kestova {

class KestovaLoader;
class Pauses;

// What one status packet tells of the loader.
struct LoaderSnapshot {
  // The state letter ('I' idle and ready, others busy or in error, as the model says).
  char state = 0;
  // Whether the model takes a command in that state.
  bool ready = false;
  std::uint8_t error_code = 0;
  bool disc_in_picker = false;
  // Each position the model has (a LoaderPosition) with its offset, in the dialog's list order.
  std::vector<std::pair<int, int>> offsets;
};

// The code the direct link reports when no valid status packet could be read.
inline constexpr std::uint32_t kNoValidPacketCode = 527;
// What TellWhyCommandFailed reports when the command's reply echoed another opcode: no code of the
// loader's.
inline constexpr int kForeignReplyCode = -1;

// What the direct-link operations reach through, all of it the loader's that holds them: its
// exchange with its port (KestovaLoader::ReadFromPort and WriteToPort), its pauses, its last error
// text, and its text for a loader error code (the robot library's, or DirectLinkErrorText where
// there is none). The loader outlives what it hands them to.
struct LoaderCommandsSeams {
  KestovaLoader* loader = nullptr;
  Pauses* pauses = nullptr;
  std::wstring* last_error_text = nullptr;
  std::function<void(std::uint32_t)> set_error_from_code;
  // LoaderSeams::tell_unanswered; may be empty.
  std::function<void(Pauses::Duration waited, Pauses::Duration more)> tell_unanswered;
};

// The operations of the loader's own command interface over the direct USB link: what a
// KestovaLoader forwards to. Each model's implementation lives with the models. Nothing here
// throws: operations return false and leave a text in the loader's last error text; a success
// leaves the previous text in place.
class LoaderCommands {
 public:
  LoaderCommands() = default;
  virtual ~LoaderCommands() = default;
  LoaderCommands(const LoaderCommands&) = delete;
  LoaderCommands& operator=(const LoaderCommands&) = delete;

  // --- Model operations ---
  virtual bool IsSingleBinModel() = 0;
  // The offset a freshly read status packet reports for `position` (a LoaderPosition). Nothing
  // when no valid packet could be read, the last error text then saying why (the transfer's own
  // text, or the library's text for an unreadable loader when the packet itself was damaged), and
  // nothing for a position the model does not have. A lost read is never an offset of 0.
  virtual std::optional<int> ReadOffset(int position) = 0;
  // The read-outs as the loader's interface has always had them: ReadOffset, with 0 for nothing.
  virtual int GetRightBinOffset() = 0;
  virtual int GetLeftBinOffset() = 0;
  virtual int GetRecorderOffset() = 0;
  virtual int GetPrinterOffset() = 0;
  virtual int GetPickDepth() = 0;
  virtual bool IsDiscInPicker() = 0;
  virtual bool WaitUntilReady(int tries, std::uint8_t& error_code) = 0;
  virtual bool MoveTo(int position) = 0;
  virtual bool SetOffsetAndMoveTo(int offset, int position) = 0;
  // Whether the last SetOffsetAndMoveTo's offset reached the loader (its set-parameter frame went
  // out), whatever became of the move after it.
  virtual bool LastOffsetSent() const = 0;
  // What LastOffsetSent tells until the next SetOffsetAndMoveTo.
  virtual void NoteOffsetSent(bool sent) = 0;
  virtual bool RunCommand(std::uint8_t opcode, int wait_tries) = 0;
  virtual bool CalibrateDiscHeightAt(std::uint8_t location, int wait_tries) = 0;
  virtual int GetErrorCode() = 0;
  // Everything one freshly read status packet tells, for a look at the loader that moves nothing
  // and holds its device for one exchange only. Nothing when no valid packet could be read, the
  // last error text then saying why.
  virtual std::optional<LoaderSnapshot> ReadSnapshot() = 0;

  // --- Fixed operations, the same on every model ---
  virtual bool RestoreFactoryOffsets() = 0;
  virtual bool ClosePrinterTray() = 0;
  virtual bool OpenPrinterTray() = 0;
  virtual bool PickFromRightBin() = 0;
  virtual bool Hover() = 0;
  virtual bool PickDisc() = 0;
  virtual bool DropDisc() = 0;
  virtual bool CalibrateDiscHeight() = 0;
  // After a command that failed: the last error text becomes the reason as the operator is best
  // served by it, read from a fresh status packet: the loader's text for its error code; the
  // transfer's own text when that read failed in the transfer; "The loader did not finish the
  // command" when the loader reports no code of its own, with what the last wait for ready saw.
  // The code read (kNoValidPacketCode, 527, when no valid packet came).
  virtual int TellWhyCommandFailed() = 0;
  // "The loader did not finish the command", with what the last wait for ready saw when it ran
  // out: the state the loader still reported and for how long it was waited for.
  virtual std::wstring NotFinishedText() const = 0;
};

// Makes the direct-link operations of one loader over what that loader hands them.
using LoaderCommandsMaker =
    std::function<std::unique_ptr<LoaderCommands>(const LoaderCommandsSeams&)>;

}  // namespace kestova
