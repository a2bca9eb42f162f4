#include "models/KestovaSE3.h"

#include <chrono>
#include <optional>

#include "models/StatusLink.h"
#include "platform/Pauses.h"

namespace kestova {
namespace {

// This model takes longer than the 4200 series to store a calibration parameter.
constexpr std::chrono::milliseconds kParameterStorePause{500};

struct Position {
  std::uint8_t parameter;
  std::size_t status_byte;
  bool status_signed;
  std::optional<std::uint8_t> move_opcode;
};

// Indexed by LoaderPosition; the left bin does not exist on this model.
constexpr std::array<std::optional<Position>, 5> kPositions{{
    Position{3, 56, true, opcode::kMoveToRightBin},
    std::nullopt,
    Position{2, 55, false, opcode::kMoveToPrinter},
    Position{1, 54, false, opcode::kMoveToRecorder},
    Position{6, 59, false, std::nullopt},
}};

const Position* FindPosition(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= kPositions.size()) return nullptr;
  const std::optional<Position>& entry = kPositions[static_cast<std::size_t>(position)];
  return entry ? &*entry : nullptr;
}

// This model also reports a just-cleared error state as ready.
bool IsReadyState(std::uint8_t state) { return state == kStateIdle || state == kStateCleared; }

}  // namespace

KestovaSE3::KestovaSE3(RobotLibHandle robot, const LoaderSeams& seams)
    : KestovaLoader(robot, seams) {}

bool KestovaSE3::IsSingleBinModel() { return true; }

std::optional<int> KestovaSE3::ReadOffset(int position) { return OffsetAt(position, true); }

std::optional<int> KestovaSE3::OffsetAt(int position, bool say_why) {
  const Position* entry = FindPosition(position);
  if (entry == nullptr) return std::nullopt;
  Packet packet;
  const bool read =
      say_why ? ReadStatusPacketForValue(*this, packet) : ReadStatusPacket(*this, packet);
  if (!read) return std::nullopt;
  const std::uint8_t raw = packet[entry->status_byte];
  return entry->status_signed ? static_cast<std::int8_t>(raw) : raw;
}

int KestovaSE3::GetRightBinOffset() { return OffsetAt(RightBin, false).value_or(0); }
// No left bin: nothing to ask the loader.
int KestovaSE3::GetLeftBinOffset() { return 0; }
int KestovaSE3::GetRecorderOffset() { return OffsetAt(Recorder, false).value_or(0); }
int KestovaSE3::GetPrinterOffset() { return OffsetAt(Printer, false).value_or(0); }
int KestovaSE3::GetPickDepth() { return OffsetAt(PickDepth, false).value_or(0); }

bool KestovaSE3::IsDiscInPicker() {
  Packet packet;
  return ReadStatusPacket(*this, packet) && packet[kSe3Layout.picker] == kPickerHoldsDisc;
}

int KestovaSE3::GetErrorCode() {
  Packet packet;
  if (!ReadStatusPacket(*this, packet)) return kUnreadableErrorCode;
  return packet[kSe3Layout.error];
}

bool KestovaSE3::WaitUntilReady(int tries, std::uint8_t& error_code) {
  return PollUntilReady(*this, pauses(), kSe3Layout, IsReadyState, tries, error_code);
}

bool KestovaSE3::RunCommand(std::uint8_t code, int wait_tries) {
  // This model keeps reporting an error code after commands that succeeded, so only the return to
  // ready counts.
  std::uint8_t ignored_error_code = 0;
  return SendFrameAndWait(*this, kSe3Layout, BuildCommandFrame(code), RequiresEcho(code),
                          wait_tries, ignored_error_code);
}

// This model has no disc calibration at one place.
bool KestovaSE3::CalibrateDiscHeightAt(std::uint8_t /*location*/, int /*wait_tries*/) {
  return false;
}

bool KestovaSE3::MoveTo(int position) {
  const Position* entry = FindPosition(position);
  if (entry == nullptr || !entry->move_opcode) return false;
  return RunCommand(*entry->move_opcode, kMoveWaitTries);
}

bool KestovaSE3::SetOffsetAndMoveTo(int offset, int position) {
  // Nothing is written for a position the loader has no parameter for (the left bin among them).
  const Position* entry = FindPosition(position);
  if (entry == nullptr) return false;
  // Only the low 8 bits travel: -1 goes out as 255; the loader keeps its own limits.
  const auto value = static_cast<std::uint8_t>(offset & 0xFF);
  if (!StoreParameter(*this, pauses(), kSe3Layout,
                      BuildCommandFrame(opcode::kSetParameterSe3, entry->parameter, value),
                      kParameterStorePause)) {
    return false;
  }
  // The pick depth is tried out where discs are picked: over the right bin.
  return MoveTo(position == PickDepth ? RightBin : position);
}

}  // namespace kestova
