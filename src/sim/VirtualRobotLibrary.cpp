/*
 * Answers robot library calls from the loader state and the faults, and traces the results. Most
 * members run the same steps in order: the hang gate, the forced library failure, handle and
 * argument checks, the faults of the whole machine, then the work itself, with Log at each exit
 * after the gate. SystemAction only starts an action: it sets the busy period and the outcome in
 * the shared state, and GetRobotStatus shows them as the clock moves on. Reinitialising the drives
 * also sets a flag that the next EnumDrives to reach the drive list reports and clears.
 */
#include "sim/VirtualRobotLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <span>

#include "platform/RegistryKey.h"
#include "platform/WideText.h"
#include "sim/LoaderErrors.h"
#include "sim/LoaderMechanics.h"
#include "sim/LoaderTimings.h"

namespace kestova::sim {
namespace {

constexpr std::uint32_t kStatusReady = 0;
constexpr std::uint32_t kStatusBusy = 1;
constexpr std::uint32_t kStatusFailed = 2;

// What a hung call answers when the virtual loader lets it go on its way out: the robot it asked
// about is gone.
constexpr RobotLibResult kReleasedCall = library_error::kInvalidHandle;

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

// The letter is upper-cased in this text only; the drive record and the handle made from it stay
// in the case they have.
std::wstring DriveValueText(const DriveState& drive) {
  return std::wstring(1, static_cast<wchar_t>(std::towupper(drive.letter))) + L": " + drive.name;
}

// Returns the result it was given, so that an exit can trace and return in one expression. A call
// let go by the hang gate returns before it gets here and leaves no entry.
RobotLibResult VirtualRobotLibrary::Log(const std::string& call, RobotLibResult result) {
  trace_->AddText(TraceEntry::Kind::kLibraryCall, call + " -> " + std::to_string(result));
  return result;
}

bool VirtualRobotLibrary::HungAndReleased(std::string_view function) {
  // The fault names the function in full, with the RobotLib_ prefix. When Pass gives true, the
  // call goes on as if there were no fault; when it gives false, the caller must return
  // kReleasedCall.
  if (!faults_->library_hang || *faults_->library_hang != function) return false;
  return !hang_gate_.Pass();
}

std::optional<RobotLibResult> VirtualRobotLibrary::MachineFault() {
  // Unplugged is tested first, so a loader that is both unplugged and silent answers without
  // spending the time-out.
  if (faults_->unplugged) return library_error::kRobotNotConnected;
  if (faults_->silent) {
    pauses_->Elapse(timing::kLibraryTimeout);
    return library_error::kRobotTimedOut;
  }
  return std::nullopt;
}

bool VirtualRobotLibrary::IsRobot(RobotLibHandle robot) const {
  // With a count of 2 the valid handles are 0x00520001 and 0x00520002; with 0 there are none.
  return robot >= kRobotHandleBase &&
         robot < kRobotHandleBase + static_cast<RobotLibHandle>(robot_count_);
}

RobotLibHandle VirtualRobotLibrary::DriveHandle(int robot_index, std::size_t drive_index) const {
  // Robot 0 with drive letter E (0x45) gives 0x00440045, robot 1 gives 0x00450045. An index past
  // the drive list throws from at().
  return ((kDriveHandleTag + static_cast<std::uint32_t>(robot_index)) << 16) |
         (static_cast<std::uint32_t>(state_->drives.at(drive_index).letter) & 0xFFFF);
}

DriveState* VirtualRobotLibrary::FindDrive(RobotLibHandle drive) {
  // Unsigned arithmetic: a high half below the tag wraps to a huge index, and the check below
  // turns it away. A robot handle fails there too: 0x0052 - 0x0044 is 14, beyond any robot count
  // of 0 to 2.
  const std::uint32_t robot_index = (drive >> 16) - kDriveHandleTag;
  if ((drive >> 16) < kDriveHandleTag || robot_index >= static_cast<std::uint32_t>(robot_count_)) {
    return nullptr;
  }
  // The robots share one drive list, so 0x00440045 and 0x00450045 find the same drive. The letter
  // must match in case as well.
  for (DriveState& candidate : state_->drives) {
    if ((static_cast<std::uint32_t>(candidate.letter) & 0xFFFF) == (drive & 0xFFFF)) {
      return &candidate;
    }
  }
  return nullptr;
}

RobotLibResult VirtualRobotLibrary::Answer(const RobotLibCall& call) {
  if (HungAndReleased("RobotLib_" + std::string(call.function))) return kReleasedCall;
  return Log(call.Text(), faults_->library_failure.value_or(0));
}

RobotLibResult VirtualRobotLibrary::EnumRobots(RobotLibHandle* robots, std::uint32_t* count) {
  if (HungAndReleased("RobotLib_EnumRobots")) return kReleasedCall;
  const std::string call = "RobotLib_EnumRobots";
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  if (robots == nullptr || count == nullptr) return Log(call, library_error::kInvalidArgument);
  // An unplugged loader is not on the bus the library looks at.
  const std::uint32_t present = faults_->unplugged ? 0 : static_cast<std::uint32_t>(robot_count_);
  // On entry count is the room in robots, on return the number written. Two robots and room for
  // one give one handle and still result 0.
  const std::uint32_t listed = std::min(*count, present);
  for (std::uint32_t i = 0; i < listed; ++i) robots[i] = kRobotHandleBase + i;
  *count = listed;
  return Log(call + " listed " + std::to_string(listed), 0);
}

RobotLibResult VirtualRobotLibrary::GetRobotInfo(RobotLibHandle robot, void* info) {
  if (HungAndReleased("RobotLib_GetRobotInfo")) return kReleasedCall;
  const std::string call = CallOf<&RobotLibrary::GetRobotInfo>(robot, info).Text();
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  if (!IsRobot(robot)) return Log(call, library_error::kInvalidHandle);
  if (info == nullptr) return Log(call, library_error::kInvalidArgument);
  if (const auto fault = MachineFault()) return Log(call, *fault);
  if (pauses_->Now() < state_->restart_until) return Log(call, library_error::kRestarting);
  // Built zeroed in a local record and copied out as bytes, so the caller's buffer needs room for
  // a whole RobotInfoRecord but no particular alignment.
  RobotInfoRecord record{};
  WriteUtf16LeText(record, kRobotInfoModelNameOffset, profile_->model().model_name);
  WriteUtf16LeText(record, kRobotInfoFirmwareVersionOffset, state_->firmware_version);
  std::copy(record.begin(), record.end(), static_cast<std::uint8_t*>(info));
  return Log(call, 0);
}

RobotLibResult VirtualRobotLibrary::EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                                               std::uint32_t* count) {
  if (HungAndReleased("RobotLib_EnumDrives")) return kReleasedCall;
  const std::string call = CallOf<&RobotLibrary::EnumDrives>(robot, drives, count).Text();
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  if (!IsRobot(robot)) return Log(call, library_error::kInvalidHandle);
  if (drives == nullptr || count == nullptr) return Log(call, library_error::kInvalidArgument);
  if (const auto fault = MachineFault()) return Log(call, *fault);
  const auto listed = std::min(*count, static_cast<std::uint32_t>(state_->drives.size()));
  for (std::uint32_t i = 0; i < listed; ++i) {
    drives[i] = DriveHandle(static_cast<int>(robot - kRobotHandleBase), i);
  }
  *count = listed;
  // The list is filled in either case. The first listing after a reinitialisation returns
  // kDrivesChanged, the one after it 0, so a caller must not take the first result as a missing
  // list.
  const RobotLibResult result =
      state_->drives_reinitialised ? library_error::kDrivesChanged : RobotLibResult{0};
  state_->drives_reinitialised = false;
  return Log(call + " listed " + std::to_string(listed), result);
}

RobotLibResult VirtualRobotLibrary::GetDriveInfo(RobotLibHandle drive, void* info) {
  if (HungAndReleased("RobotLib_GetDriveInfo")) return kReleasedCall;
  const std::string call = CallOf<&RobotLibrary::GetDriveInfo>(drive, info).Text();
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  const DriveState* found = FindDrive(drive);
  if (found == nullptr) return Log(call, library_error::kInvalidHandle);
  if (info == nullptr) return Log(call, library_error::kInvalidArgument);
  if (const auto fault = MachineFault()) return Log(call, *fault);
  DriveInfoRecord record{};
  // The handle goes back as the caller passed it, with the robot index in its high half, since the
  // drive record itself knows no robot.
  WriteLe32(record, 0, drive);
  WriteUtf16LeText(record, kDriveInfoNameOffset, found->name);
  WriteLe32(record, kDriveInfoRoboticPositionOffset, found->robotic_position);
  std::copy(record.begin(), record.end(), static_cast<std::uint8_t*>(info));
  return Log(call, 0);
}

RobotLibResult VirtualRobotLibrary::GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) {
  if (HungAndReleased("RobotLib_GetRobotStatus")) return kReleasedCall;
  const std::string call = CallOf<&RobotLibrary::GetRobotStatus>(robot, status).Text();
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  if (!IsRobot(robot)) return Log(call, library_error::kInvalidHandle);
  if (status == nullptr) return Log(call, library_error::kInvalidArgument);
  if (const auto fault = MachineFault()) return Log(call, *fault);
  // The caller must give room for kRobotStatusWords words. All are cleared first, so a word that
  // the chosen state does not set reads 0.
  std::fill_n(status, kRobotStatusWords, 0u);
  // The loader's own error (a jam) stands before anything the library ran; a loader that never
  // gets ready is busy to the library as it is on the direct link.
  const std::uint8_t reported = faults_->sticky_error ? ReportedError(*state_, *faults_) : 0;
  // The order of these cases is the priority: the loader's error, then busy, then the outcome of
  // the last action, then ready. The call itself returns 0 for each of them; the state is in word
  // 0.
  if (reported != 0) {
    status[0] = kStatusFailed;
    status[1] = reported;
  } else if (faults_->never_ready || pauses_->Now() < state_->busy_until) {
    status[0] = kStatusBusy;
    // Not reset when an action ends, which does not show because it is read only while the loader
    // is busy.
    status[2] = running_action_;
  } else if (state_->action_failure != 0) {
    // Reached only after the busy period. A printhead action without a disc is therefore busy for
    // kPrintheadNoDisc first and then failed, and stays so until action_failure is overwritten, as
    // the next accepted action does.
    status[0] = kStatusFailed;
    status[1] = state_->action_failure;
  } else {
    status[0] = kStatusReady;
  }
  return Log(call + " state " + std::to_string(status[0]), 0);
}

RobotLibResult VirtualRobotLibrary::SystemAction(RobotLibHandle robot, std::uint32_t action) {
  if (HungAndReleased("RobotLib_SystemAction")) return kReleasedCall;
  const std::string call = CallOf<&RobotLibrary::SystemAction>(robot, action).Text();
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  if (!IsRobot(robot)) return Log(call, library_error::kInvalidHandle);
  if (const auto fault = MachineFault()) return Log(call, *fault);
  // A standing error or a busy loader refuses the action before any state changes, so the running
  // action and its end time stay as they were.
  if (faults_->sticky_error) return Log(call, ReportedError(*state_, *faults_));
  if (faults_->never_ready || pauses_->Now() < state_->busy_until) {
    return Log(call, library_error::kRobotBusy);
  }
  // The left bin counts only on a model that has one: right 0 and left 5 means no discs on a model
  // with a right bin alone.
  const bool has_discs =
      state_->right_bin_discs > 0 || (HasLeftBin(profile_->tool) && state_->left_bin_discs > 0);
  Pauses::Duration duration{0};
  std::uint32_t failure = 0;
  switch (action) {
    case kActionAlignPrinthead:
    case kActionCleanPrinthead:
      // The printhead actions print on a disc from the bin and put it back; without one the
      // robot finds the bin empty and gives up early.
      if (has_discs) {
        duration =
            action == kActionAlignPrinthead ? timing::kAlignPrinthead : timing::kCleanPrinthead;
      } else {
        duration = timing::kPrintheadNoDisc;
        failure = library_error::kNoDiscForPrinthead;
      }
      break;
    case kActionReinitDrives:
      duration = timing::kReinitDrives;
      // Trays close and the flag is set as the action starts, not when its busy period ends.
      for (DriveState& drive : state_->drives) drive.tray_open = false;
      state_->drives_reinitialised = true;
      break;
    default:
      // Leaves before the three assignments below, so an unknown action neither starts a busy
      // period nor wipes the failure of an earlier action.
      return Log(call, library_error::kUnknownAction);
  }
  // These three belong together: GetRobotStatus shows running_action_ until busy_until and
  // action_failure from then on. A failure of 0 clears the one before. Result 0 means started, not
  // finished.
  running_action_ = action;
  state_->action_failure = failure;
  state_->busy_until = pauses_->Now() + duration;
  return Log(call, 0);
}

RobotLibResult VirtualRobotLibrary::GetErrorString(RobotLibHandle robot, std::uint32_t code,
                                                   RobotLibChar* buffer, std::uint32_t length,
                                                   std::uint32_t /*flags*/) {
  if (HungAndReleased("RobotLib_GetErrorString")) return kReleasedCall;
  // Written without the buffer's room and flags.
  const std::string call =
      "RobotLib_GetErrorString(" + Hex(robot) + ", " + std::to_string(code) + ")";
  // Neither the robot handle nor the library failure and machine faults are looked at, so error
  // texts can still be fetched while those faults are set.
  if (buffer == nullptr || length == 0) return Log(call, library_error::kInvalidArgument);
  const std::optional<std::wstring_view> text = ErrorText(code);
  if (!text) return Log(call, library_error::kInvalidArgument);
  const std::u16string wide = ToUtf16(*text);
  // length counts the terminating zero: with length 5 a longer text is cut to 4 characters plus
  // the zero, and the result is still 0. The check above rules out length 0, for which length - 1
  // would wrap.
  const std::size_t copied = std::min<std::size_t>(wide.size(), length - 1);
  std::copy_n(wide.begin(), copied, buffer);
  buffer[copied] = 0;
  return Log(call, 0);
}

RobotLibResult VirtualRobotLibrary::OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) {
  if (HungAndReleased("RobotLib_OpenCloseDrive")) return kReleasedCall;
  const std::string call = CallOf<&RobotLibrary::OpenCloseDrive>(drive, mode).Text();
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  DriveState* found = FindDrive(drive);
  if (found == nullptr) return Log(call, library_error::kInvalidHandle);
  if (mode != kDriveTrayOpen && mode != kDriveTrayClose) {
    return Log(call, library_error::kInvalidArgument);
  }
  if (const auto fault = MachineFault()) return Log(call, *fault);
  // Takes effect at once and does not look at the busy period.
  found->tray_open = mode == kDriveTrayOpen;
  return Log(call, 0);
}

RobotLibResult VirtualRobotLibrary::SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive,
                                                    std::uint32_t flags, std::uint32_t position) {
  if (HungAndReleased("RobotLib_SetRoboticDrive")) return kReleasedCall;
  const std::string call =
      CallOf<&RobotLibrary::SetRoboticDrive>(robot, drive, flags, position).Text();
  if (faults_->library_failure) return Log(call, *faults_->library_failure);
  DriveState* found = FindDrive(drive);
  if (!IsRobot(robot) || found == nullptr) return Log(call, library_error::kInvalidHandle);
  // Places count from 0, so a model with one robotic place accepts position 0 only.
  if (position >= profile_->model().robotic_places)
    return Log(call, library_error::kInvalidPosition);
  if (const auto fault = MachineFault()) return Log(call, *fault);
  // Must come before WriteDriveValue, which takes the value's name from the drive's place. When
  // the registry write fails, the new place stays in the drive record and the caller gets
  // kDriveSettingsNotSaved.
  found->robotic_position = position;
  if (!WriteDriveValue(*found)) return Log(call, library_error::kDriveSettingsNotSaved);
  return Log(call, 0);
}

bool VirtualRobotLibrary::WriteDriveValue(const DriveState& drive) {
  // Only the value of the drive's present place is written. The key is created when it does not
  // exist yet.
  RegistryKey key(RegistryRoot::kCurrentUser, profile_->model().registry_key,
                  RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  return key.IsOpen() &&
         key.WriteString(DriveValueName(drive.robotic_position), DriveValueText(drive));
}

}  // namespace kestova::sim
