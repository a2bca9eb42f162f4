#pragma once

#include <array>
#include <cstdint>

#include "loader/KestovaLoader.h"
#include "models/LoaderTypes.h"

namespace kestova {

// The SE-3 loader: one input bin (the right bin), one robotic drive place and a printer; no left
// bin and no disc calibration at one place. Holds no state: every operation asks the loader afresh.
class KestovaSE3 final : public KestovaLoader {
 public:
  KestovaSE3(RobotLibHandle robot, const LoaderSeams& seams);

  bool IsSingleBinModel() override;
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
  using Packet = std::array<std::uint8_t, kSe3PacketSize>;

  // The offset that a fresh packet reports at `position`'s status byte, widened by that byte's
  // signedness; 0 when none can be read.
  int ReadOffset(int position);
};

}  // namespace kestova
