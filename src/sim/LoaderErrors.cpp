/*
 * Maps the codes of the loader and of the robot library to their English texts, through one
 * constant table and a linear search. Both kinds can share the table because their numbers do not
 * overlap: loader codes fit in a byte, and library codes start at 501. The table's size is written
 * out, so a new text needs the count raised with it.
 */
#include "sim/LoaderErrors.h"

#include <array>
#include <utility>

namespace kestova::sim {
namespace {

// Kept together so that a reviewer can check every text at a glance.
constexpr std::array<std::pair<std::uint32_t, std::wstring_view>, 28> kTexts{{
    {loader_error::kUnknownCommand, L"Unknown command"},
    {loader_error::kBadChecksum, L"Command checksum error"},
    {loader_error::kCommandWhileBusy, L"Command received while the robot was busy"},
    {loader_error::kBadParameter, L"Invalid calibration parameter"},
    {loader_error::kBadLocation, L"Invalid calibration location"},
    {loader_error::kInputBinEmpty, L"No disc in the input bin"},
    {loader_error::kNoDiscToPick, L"No disc to pick at this location"},
    {loader_error::kNoDiscInPicker, L"No disc in the picker"},
    {loader_error::kPrinterTrayClosed, L"The printer tray is closed"},
    {loader_error::kDriveTrayClosed, L"No drive tray is open"},
    {loader_error::kPlaceOccupied, L"A disc is already in the tray"},
    {loader_error::kPickerNotEmpty, L"The picker holds a disc"},
    {loader_error::kCalibrationNeedsBinDisc,
     L"Disc height calibration failed - no disc found in an input bin"},
    {loader_error::kCalibrationNeedsTrayDisc,
     L"Disc height calibration failed - no disc found in the tray"},
    {loader_error::kPickerJammed, L"The picker is jammed - service required"},
    {library_error::kInvalidHandle, L"Invalid robot or drive handle"},
    {library_error::kInvalidArgument, L"Invalid argument"},
    {library_error::kRobotBusy, L"The robot is busy"},
    {library_error::kUnknownAction, L"Unknown system action"},
    {library_error::kNoDiscForPrinthead, L"No disc in the input bin for the printhead operation"},
    {library_error::kRestarting, L"The robot is restarting"},
    {library_error::kInvalidPosition, L"Invalid robotic drive position"},
    {library_error::kDriveSettingsNotSaved, L"The drive settings could not be saved"},
    {library_error::kRobotNotConnected, L"The robot is not connected"},
    {library_error::kRobotTimedOut, L"The robot did not answer in time"},
    {library_error::kDrivesChanged, L"The drive list changed during re-initialisation"},
    {library_error::kNoStatusPacket, L"No valid status packet from the robot"},
    {0, L"No error"},
}};

}  // namespace

// Code 0 has an entry too and gives "No error", so an empty result means an unknown code, not
// success. The view points into a string literal, so it stays valid for the whole run and the
// caller has nothing to free. Codes are compared in table order and the first match is returned,
// so a second entry for the same code would never be seen.
std::optional<std::wstring_view> ErrorText(std::uint32_t code) {
  for (const auto& [known, text] : kTexts) {
    if (known == code) return text;
  }
  return std::nullopt;
}

}  // namespace kestova::sim
