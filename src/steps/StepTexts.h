#pragma once

// The texts of the steps both programs run, letter for letter, kept together for review.

namespace kestova::step_text {

// The application's name: the caption of its message boxes and the name in its settings.
inline constexpr wchar_t kAppName[] = L"Kestova Utilities";
// The identity: model name, separator, firmware version.
inline constexpr wchar_t kIdSeparator[] = L" - ";

inline constexpr wchar_t kNoRobots[] = L"Failed to find any robots";
inline constexpr wchar_t kMultipleLoaders[] =
    L"Multiple loaders detected. Only one at a time is allowed";

// What the progress strip calls each command while it runs.
inline constexpr wchar_t kAligningPrinthead[] = L"Aligning printhead";
inline constexpr wchar_t kCleaningPrinthead[] = L"Cleaning printhead";
inline constexpr wchar_t kCalibratingDiscHeight[] = L"Calibrating disc height";

inline constexpr wchar_t kDiscsAndCover[] =
    L"Ensure that there are discs in the input bin and close the cover";
inline constexpr wchar_t kOneDiscInBin[] = L"Place 1 disc in the input bin";
inline constexpr wchar_t kOneDiscInEachBin[] = L"Place 1 disc in each input bin";

inline constexpr wchar_t kUpdatedToFirmware[] = L"Updated to firmware version ";

// Handed to the robot library at start for its own logs.
inline constexpr char16_t kLibraryDebugLog[] =
    u"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.dbg.txt";
inline constexpr char16_t kLibraryTraceLog[] =
    u"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.trace.txt";
inline constexpr unsigned kLibraryDebugLevel = 5;

// The position offsets steps.
inline constexpr wchar_t kPickerCaption[] = L"Calibrate Picker Positions";
inline constexpr wchar_t kPlaceDiscInRightBin[] =
    L"Place a disc in the right bin and click Retry to continue";
inline constexpr wchar_t kTurnOffAndOn[] =
    L"You may have to turn the loader off and on again for the defaults to take effect";
// Followed by the loader's own text.
inline constexpr wchar_t kSetOffsetFailed[] = L"Set offset and move to failed - ";

// The robot library's registry names of the drive values.
inline constexpr wchar_t kSe3Key[] = L"Software\\Kestova\\RobotLib\\Kestova SE-3";
inline constexpr wchar_t k4200Key[] = L"Software\\Kestova\\RobotLib\\Kestova 4200 Series";
inline constexpr wchar_t kDefaultSe3Key[] = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova SE-3";
inline constexpr wchar_t kDefault4200Key[] =
    L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova 4200 Series";
inline constexpr wchar_t kDrive00[] = L"Drive00";
inline constexpr wchar_t kDrive01[] = L"Drive01";

}  // namespace kestova::step_text
