#pragma once

// The drive configuration dialog's own texts and the robot library's registry names, letter for
// letter, kept together for review.

namespace kestova::drive_text {

inline constexpr wchar_t kCaption[] = L"Kestova Drive Configurator";
inline constexpr wchar_t kDriveHeading[] = L"Drive";
inline constexpr wchar_t kLocationHeading[] = L"Location";
inline constexpr wchar_t kLabelPlaceholder[] = L"Static";
inline constexpr wchar_t kOpenClose[] = L"Open/Close";
// Stands in a row's label for a drive letter that is no character.
inline constexpr wchar_t kUnknownDriveLetter = L'?';
inline constexpr wchar_t kOk[] = L"OK";
inline constexpr wchar_t kCancel[] = L"Cancel";

inline constexpr wchar_t kNonRobotic[] = L"Non Robotic";
inline constexpr wchar_t kRobotic[] = L"Robotic";
inline constexpr wchar_t kRoboticTop[] = L"Robotic Top";
inline constexpr wchar_t kRoboticBottom[] = L"Robotic Bottom";

// Message boxes of this dialog carry the application's name.
// What the progress strip calls each command while it runs.
inline constexpr wchar_t kCyclingTray[] = L"Opening and closing drive tray";
inline constexpr wchar_t kAssigningDrives[] = L"Assigning drives";

inline constexpr wchar_t kMessageCaption[] = L"Kestova Utilities";

inline constexpr wchar_t kSe3Key[] = L"Software\\Kestova\\RobotLib\\Kestova SE-3";
inline constexpr wchar_t k4200Key[] = L"Software\\Kestova\\RobotLib\\Kestova 4200 Series";
inline constexpr wchar_t kDefaultSe3Key[] = L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova SE-3";
inline constexpr wchar_t kDefault4200Key[] =
    L".DEFAULT\\Software\\Kestova\\RobotLib\\Kestova 4200 Series";
inline constexpr wchar_t kDrive00[] = L"Drive00";
inline constexpr wchar_t kDrive01[] = L"Drive01";

}  // namespace kestova::drive_text
