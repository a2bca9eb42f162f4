#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "loader/KestovaLoader.h"
#include "models/LoaderTypes.h"

namespace kestova {

// The 4200-series loader: a left and a right input bin, two robotic drive places, a printer and
// disc calibration at one place. Holds no state: every operation asks the loader afresh.
class Kestova4200 final : public KestovaLoader {
 public:
  Kestova4200(RobotLibHandle robot, const LoaderSeams& seams);

  bool IsSingleBinModel() override;
  std::optional<int> ReadOffset(int position) override;
  int GetRightBinOffset() override;
  int GetLeftBinOffset() override;
  int GetRecorderOffset() override;
  int GetPrinterOffset() override;
  int GetPickDepth() override;
  bool IsDiscInPicker() override;
  bool WaitUntilReady(int tries, std::uint8_t& error_code) override;
  bool MoveTo(int position) override;
  bool SetOffsetAndMoveTo(int offset, int position) override;
  bool RunCommand(std::uint8_t opcode, int wait_tries) override;
  bool CalibrateDiscHeightAt(std::uint8_t location, int wait_tries) override;
  int GetErrorCode() override;

 private:
  // ReadOffset; `say_why` leaves a text for a damaged packet, which the plain getters do not.
  std::optional<int> OffsetAt(int position, bool say_why);

  using Packet = std::array<std::uint8_t, k4200PacketSize>;

  // The shared steps around one frame (SendFrameAndWait), demanding error code 0 once ready again.
  bool SendAndWait(const CommandFrame& frame, bool check_echo, int wait_tries);
};

}  // namespace kestova
