#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "loader/RobotLibrary.h"
#include "loader/StandInRobotLibrary.h"
#include "platform/Pauses.h"
#include "sim/Faults.h"
#include "sim/HangGate.h"
#include "sim/LoaderState.h"
#include "sim/LoaderTrace.h"
#include "sim/ModelProfile.h"

namespace kestova::sim {

// The robot-control library over the virtual loader: robots and drives, identity, status, system
// actions that run for a while on the Pauses clock, drive trays and robotic drive assignment (kept
// in the drive records and in the library's own registry values).
//
// Handles: robot i (0 or 1) is kRobotHandleBase + i. A drive handle is its letter in the low 16
// bits and kDriveHandleTag + robot index in the high 16 bits, so every drive handle differs from
// every robot handle.
//
// Every call is written to the loader's trace with its result. A function without a member here
// (Initialize, SetupDebugging, Destroy: members of the function list, KESTOVA_ROBOTLIB_FUNCTIONS in
// loader/RobotLibFunctions.h, made by StandInRobotLibrary) is written as its call's text and
// answers 0, or the library failure of the faults; the library-hang fault holds it too.
class VirtualRobotLibrary final : public StandInRobotLibrary {
 public:
  static constexpr RobotLibHandle kRobotHandleBase = 0x00520001;
  static constexpr std::uint32_t kDriveHandleTag = 0x0044;

  VirtualRobotLibrary(const ModelProfile& profile, int robot_count, Pauses& pauses, Faults& faults,
                      LoaderState& state, LoaderTrace& trace)
      : profile_(&profile),
        robot_count_(robot_count),
        pauses_(&pauses),
        faults_(&faults),
        state_(&state),
        trace_(&trace) {}

  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override;
  RobotLibResult GetRobotInfo(RobotLibHandle robot, void* info) override;
  RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                            std::uint32_t* count) override;
  RobotLibResult GetDriveInfo(RobotLibHandle drive, void* info) override;
  RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override;
  RobotLibResult SystemAction(RobotLibHandle robot, std::uint32_t action) override;
  RobotLibResult GetErrorString(RobotLibHandle robot, std::uint32_t code, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override;
  RobotLibResult OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) override;
  RobotLibResult SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive, std::uint32_t flags,
                                 std::uint32_t position) override;

  RobotLibHandle DriveHandle(int robot_index, std::size_t drive_index) const;

  // Where a call of the function the library-hang fault names waits.
  HangGate& hang_gate() { return hang_gate_; }
  const HangGate& hang_gate() const { return hang_gate_; }

 protected:
  RobotLibResult Answer(const RobotLibCall& call) override;

 private:
  // True when `function` is the one the library-hang fault names: the call was held until the
  // gate opened and must now end at once.
  bool HungAndReleased(std::string_view function);
  // What the faults of the whole machine make of a call that reaches the loader: the result it
  // ends with (an unplugged loader at once, a silent one after the library's time-out), or none
  // when the call goes on.
  std::optional<RobotLibResult> MachineFault();
  bool IsRobot(RobotLibHandle robot) const;
  DriveState* FindDrive(RobotLibHandle drive);
  // Records the call in the trace and gives back its result.
  RobotLibResult Log(const std::string& call, RobotLibResult result);
  bool WriteDriveValue(const DriveState& drive);

  const ModelProfile* profile_;
  int robot_count_;
  Pauses* pauses_;
  Faults* faults_;
  LoaderState* state_;
  LoaderTrace* trace_;
  std::uint32_t running_action_ = 0;
  HangGate hang_gate_;
};

// The text a drive's assignment is kept as, in the registry value of its place (DriveValueName):
// the letter, a colon, a blank and the drive's name ("E: KESTOVA BD-R 12X").
std::wstring DriveValueText(const DriveState& drive);

}  // namespace kestova::sim
