#pragma once

// The drive configuration dialog's own texts, letter for letter, kept together for review.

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

// What a screen reader calls a row's location box and tray button: "Location of drive E:",
// "Open or close drive E:" (the two rows' boxes and buttons look alike otherwise).
inline constexpr wchar_t kLocationOfDrive[] = L"Location of drive ";
inline constexpr wchar_t kOpenOrCloseDrive[] = L"Open or close drive ";

// What the progress strip calls each command while it runs.
inline constexpr wchar_t kCyclingTray[] = L"Opening and closing drive tray";
inline constexpr wchar_t kAssigningDrives[] = L"Assigning drives";

}  // namespace kestova::drive_text
