#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "loader/KestovaLoader.h"
#include "models/LoaderTypes.h"

namespace kestova {

// The SE-3 loader: one input bin (the right bin), one robotic drive place and a printer; no left
// bin and no disc calibration at one place. Holds no state: every operation asks the loader afresh.
class KestovaSE3 final : public KestovaLoader {
 public:
  KestovaSE3(RobotLibHandle robot, const LoaderSeams& seams);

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

  using Packet = std::array<std::uint8_t, kSe3PacketSize>;
};

}  // namespace kestova
