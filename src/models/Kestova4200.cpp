#include "models/Kestova4200.h"

#include <chrono>
#include <optional>

#include "models/StatusLink.h"
#include "platform/Pauses.h"

namespace kestova {
namespace {

// The loader needs this long to store a calibration parameter before it takes a move.
constexpr std::chrono::milliseconds kParameterStorePause{100};
// Byte 4 of this model's set-parameter frame announces the one value byte that follows.
constexpr std::uint8_t kOneValueByte = 1;

struct Position {
  std::uint8_t parameter;
  std::size_t status_byte;  // signed
  std::optional<std::uint8_t> move_opcode;
};

// Indexed by LoaderPosition.
constexpr std::array<Position, 5> kPositions{{
    {13, 76, opcode::kMoveToRightBin},
    {9, 72, opcode::kMoveToLeftBin},
    {12, 75, opcode::kMoveToPrinter},
    {10, 73, opcode::kMoveToRecorder},
    {16, 79, std::nullopt},
}};

const Position* FindPosition(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= kPositions.size()) return nullptr;
  return &kPositions[static_cast<std::size_t>(position)];
}

bool IsReadyState(std::uint8_t state) { return state == kStateIdle; }

}  // namespace

Kestova4200::Kestova4200(RobotLibHandle robot, const LoaderSeams& seams)
    : KestovaLoader(robot, seams) {}

bool Kestova4200::IsSingleBinModel() { return false; }

std::optional<int> Kestova4200::ReadOffset(int position) { return OffsetAt(position, true); }

std::optional<int> Kestova4200::OffsetAt(int position, bool say_why) {
  const Position* entry = FindPosition(position);
  if (entry == nullptr) return std::nullopt;
  Packet packet;
  const bool read =
      say_why ? ReadStatusPacketForValue(*this, packet) : ReadStatusPacket(*this, packet);
  if (!read) return std::nullopt;
  return static_cast<std::int8_t>(packet[entry->status_byte]);
}

int Kestova4200::GetRightBinOffset() { return OffsetAt(RightBin, false).value_or(0); }
int Kestova4200::GetLeftBinOffset() { return OffsetAt(LeftBin, false).value_or(0); }
int Kestova4200::GetRecorderOffset() { return OffsetAt(Recorder, false).value_or(0); }
int Kestova4200::GetPrinterOffset() { return OffsetAt(Printer, false).value_or(0); }
int Kestova4200::GetPickDepth() { return OffsetAt(PickDepth, false).value_or(0); }

bool Kestova4200::IsDiscInPicker() {
  Packet packet;
  return ReadStatusPacket(*this, packet) && packet[k4200Layout.picker] == kPickerHoldsDisc;
}

int Kestova4200::GetErrorCode() {
  Packet packet;
  if (!ReadStatusPacket(*this, packet)) return kUnreadableErrorCode;
  return packet[k4200Layout.error];
}

bool Kestova4200::WaitUntilReady(int tries, std::uint8_t& error_code) {
  return PollUntilReady(*this, pauses(), k4200Layout, IsReadyState, tries, error_code);
}

bool Kestova4200::SendAndWait(const CommandFrame& frame, bool check_echo, int wait_tries) {
  std::uint8_t error_code = 0;
  if (!SendFrameAndWait(*this, k4200Layout, frame, check_echo, wait_tries, error_code)) {
    return false;
  }
  // Ready again, but with an error: the command did not do its work.
  return error_code == 0;
}

bool Kestova4200::RunCommand(std::uint8_t code, int wait_tries) {
  return SendAndWait(BuildCommandFrame(code), RequiresEcho(code), wait_tries);
}

bool Kestova4200::CalibrateDiscHeightAt(std::uint8_t location, int wait_tries) {
  // The reply to a disc calibration carries no useful echo.
  return SendAndWait(BuildCommandFrame(opcode::kCalibrateDiscHeightAt, location),
                     /*check_echo=*/false, wait_tries);
}

bool Kestova4200::MoveTo(int position) {
  const Position* entry = FindPosition(position);
  if (entry == nullptr || !entry->move_opcode) return false;
  return RunCommand(*entry->move_opcode, kMoveWaitTries);
}

bool Kestova4200::SetOffsetAndMoveTo(int offset, int position) {
  // Nothing is written for a position the loader has no parameter for.
  const Position* entry = FindPosition(position);
  if (entry == nullptr) return false;
  // Only the low 8 bits travel: -1 goes out as 255; the loader keeps its own limits.
  const auto value = static_cast<std::uint8_t>(offset & 0xFF);
  if (!StoreParameter(
          *this, pauses(), k4200Layout,
          BuildCommandFrame(opcode::kSetParameter4200, entry->parameter, kOneValueByte, value),
          kParameterStorePause)) {
    return false;
  }
  // The pick depth is tried out where discs are picked: over the right bin.
  return MoveTo(position == PickDepth ? RightBin : position);
}

}  // namespace kestova
