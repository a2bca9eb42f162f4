#pragma once

#include <cstdint>
#include <optional>

#include "loader/KestovaLoader.h"
#include "models/LoaderProfile.h"
#include "models/StatusLink.h"

namespace kestova {

// The model operations written once over a model's profile; Kestova4200 and KestovaSE3 each bind
// it to their own. Holds no state of the loader: every operation asks the loader afresh.
class ProfiledLoader : public KestovaLoader {
 public:
  ProfiledLoader(RobotLibHandle robot, const LoaderSeams& seams, const LoaderProfile& profile);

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
  std::optional<LoaderSnapshot> ReadSnapshot() override;

 private:
  // ReadOffset; `say_why` leaves a text for a damaged packet, which the plain getters do not.
  std::optional<int> OffsetAt(int position, bool say_why);
  // Reads one status packet of the model into `storage`; the packet is its first layout.size bytes.
  bool ReadPacket(PacketStorage& storage, bool say_why);
  // The shared steps around one frame (SendFrameAndWait), then the model's verdict on the error
  // code once ready again.
  bool SendAndWait(const CommandFrame& frame, bool check_echo, int wait_tries);
  // The set-parameter frame of the model for this parameter and value.
  CommandFrame SetParameterFrame(std::uint8_t parameter, std::uint8_t value) const;

  const LoaderProfile& profile_;
};

}  // namespace kestova
