#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "models/StatusExchange.h"

namespace kestova::sim {

// The error codes of the virtual loader, and the texts RobotLib_GetErrorString gives for them.
// Loader codes travel in the status packet's error byte (1..255); library codes are results of
// the robot library's calls (500 and up). Both share one code space, as the tool hands either
// kind to GetErrorString.
//
//  Code  Name                     Raised when
//  ----  -----------------------  ---------------------------------------------------------------
//     1  kUnknownCommand          an opcode the model does not have (141 without a left bin, 12
//                                 without disc calibration at one place)
//     2  kBadChecksum             a frame whose byte 7 is not the sum of bytes 0..6
//     3  kCommandWhileBusy        a command arrives before the last one finished (state not I)
//     4  kBadParameter            set-parameter with a number the model lacks, or, where it takes a
//                                 counted value, with byte 4 other than 1
//     5  kBadLocation             disc calibration at a location other than 0, 1, 2, or at a
//                                 drive place no drive sits in
//    10  kInputBinEmpty           pick over an input bin that holds no disc
//    11  kNoDiscToPick            pick over the printer or recorder with no disc in an open tray
//    12  kNoDiscInPicker          hover with an empty picker
//    13  kPrinterTrayClosed       pick or drop over the printer with its tray closed
//    14  kDriveTrayClosed         pick or drop over the recorder with no drive tray open
//    15  kPlaceOccupied           drop onto a tray that already holds a disc
//    16  kPickerNotEmpty          disc calibration while the picker holds a disc
//    20  kCalibrationNeedsBinDisc disc calibration (10) with an input bin empty
//    21  kCalibrationNeedsTrayDisc disc calibration at one place (12) with no disc in that tray
//    40  kPickerJammed            the sticky-error fault with no other error pending
//   501  kInvalidHandle           a robot or drive handle the library did not hand out
//   502  kInvalidArgument         a null pointer, a tray mode other than 0/1, a short buffer
//   503  kRobotBusy               a system action while the robot is busy
//   504  kUnknownAction           a system action other than 1, 8, 512
//   505  kNoDiscForPrinthead      printhead alignment or cleaning with the input bin(s) empty
//   506  kRestarting              robot information asked while the loader restarts after firmware
//   507  kInvalidPosition         a robotic position the model does not have
//   508  kDriveSettingsNotSaved   the drive values could not be written to the registry
//   509  kRobotNotConnected       a call on a robot whose loader is unplugged
//   510  kRobotTimedOut           a call that reached a loader that does not answer
//   516  kDrivesChanged           the first drive enumeration after a re-initialisation: the list
//                                 is complete and valid, but may differ from the earlier one
//   527  kNoStatusPacket          (the tool's own code) no valid status packet could be read
namespace loader_error {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kUnknownCommand = 1;
inline constexpr std::uint8_t kBadChecksum = 2;
inline constexpr std::uint8_t kCommandWhileBusy = 3;
inline constexpr std::uint8_t kBadParameter = 4;
inline constexpr std::uint8_t kBadLocation = 5;
inline constexpr std::uint8_t kInputBinEmpty = 10;
inline constexpr std::uint8_t kNoDiscToPick = 11;
inline constexpr std::uint8_t kNoDiscInPicker = 12;
inline constexpr std::uint8_t kPrinterTrayClosed = 13;
inline constexpr std::uint8_t kDriveTrayClosed = 14;
inline constexpr std::uint8_t kPlaceOccupied = 15;
inline constexpr std::uint8_t kPickerNotEmpty = 16;
inline constexpr std::uint8_t kCalibrationNeedsBinDisc = 20;
inline constexpr std::uint8_t kCalibrationNeedsTrayDisc = 21;
inline constexpr std::uint8_t kPickerJammed = 40;
}  // namespace loader_error

namespace library_error {
inline constexpr std::uint32_t kInvalidHandle = 501;
inline constexpr std::uint32_t kInvalidArgument = 502;
inline constexpr std::uint32_t kRobotBusy = 503;
inline constexpr std::uint32_t kUnknownAction = 504;
inline constexpr std::uint32_t kNoDiscForPrinthead = 505;
inline constexpr std::uint32_t kRestarting = 506;
inline constexpr std::uint32_t kInvalidPosition = 507;
inline constexpr std::uint32_t kDriveSettingsNotSaved = 508;
inline constexpr std::uint32_t kRobotNotConnected = 509;
inline constexpr std::uint32_t kRobotTimedOut = 510;
inline constexpr std::uint32_t kDrivesChanged = 516;
inline constexpr auto kNoStatusPacket = static_cast<std::uint32_t>(kUnreadableErrorCode);
}  // namespace library_error

// The text for a code of the table above; none for any other code.
std::optional<std::wstring_view> ErrorText(std::uint32_t code);

}  // namespace kestova::sim
