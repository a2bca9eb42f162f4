#pragma once

// The main window's own texts, letter for letter, kept together for review.

namespace kestova::app_text {

inline constexpr wchar_t kAppName[] = L"Kestova Utilities";
inline constexpr wchar_t kRegistryKeyName[] = L"Local AppWizard-Generated Applications";

inline constexpr wchar_t kIdTextPlaceholder[] = L"Autoloader ID";
inline constexpr wchar_t kIdSeparator[] = L" - ";

inline constexpr wchar_t kExit[] = L"E&xit";
inline constexpr wchar_t kConfigureDrives[] = L"Configure Drives in Autoloader";
inline constexpr wchar_t kAlignPrinthead[] = L"Align Printhead";
inline constexpr wchar_t kCleanPrinthead[] = L"Clean Printhead";
inline constexpr wchar_t kCalibrateDiscHeight[] = L"Calibrate Disc Height";
inline constexpr wchar_t kCalibratePickerPositions[] = L"Calibrate Picker Positions";
inline constexpr wchar_t kUpdateFirmware[] = L"Update Firmware";

inline constexpr wchar_t kNoRobots[] = L"Failed to find any robots";
inline constexpr wchar_t kMultipleLoaders[] =
    L"Multiple loaders detected. Only one at a time is allowed";

// What the progress strip calls each command while it runs.
inline constexpr wchar_t kInitialisingDrives[] = L"Initialising drives";
inline constexpr wchar_t kReadingDrives[] = L"Reading drives";
inline constexpr wchar_t kAligningPrinthead[] = L"Aligning printhead";
inline constexpr wchar_t kCleaningPrinthead[] = L"Cleaning printhead";
inline constexpr wchar_t kCalibratingDiscHeight[] = L"Calibrating disc height";
inline constexpr wchar_t kUpdatingFirmware[] = L"Updating firmware";

inline constexpr wchar_t kDiscsAndCover[] =
    L"Ensure that there are discs in the input bin and close the cover";
inline constexpr wchar_t kOneDiscInBin[] = L"Place 1 disc in the input bin";
inline constexpr wchar_t kOneDiscInEachBin[] = L"Place 1 disc in each input bin";

inline constexpr wchar_t kFirmwareDialogTitle[] = L"Select firmware file to send to Kestova";
inline constexpr wchar_t kFirmwareFilter[] = L"*.fzp";
inline constexpr wchar_t kUpdatedToFirmware[] = L"Updated to firmware version ";
inline constexpr wchar_t kRecentFileListSection[] = L"Recent File List";
inline constexpr wchar_t kLastFirmwareDirValue[] = L"Last Firmware Dir";

// Said after the loader's failure to load the robot library when the default file was not found:
// where it was looked for, and what to do.
inline constexpr wchar_t kLibraryLookedFor[] = L" Looked for ";
inline constexpr wchar_t kLibraryLookedIn[] = L" in the program's folder ";
inline constexpr wchar_t kLibraryLookedThen[] = L", then in ";
inline constexpr wchar_t kLibraryPutItIn[] = L". Put the robot library from the loader's maker in ";
inline constexpr wchar_t kLibraryOrName[] =
    L" or name it with --robot-library PATH; to try the tool without hardware, start it with "
    L"--virtual-loader 4200.";

// Handed to the robot library at start for its own logs.
inline constexpr char16_t kLibraryDebugLog[] =
    u"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.dbg.txt";
inline constexpr char16_t kLibraryTraceLog[] =
    u"C:\\ProgramData\\Tolvex\\Pressolin\\Logs\\Kestova.trace.txt";
inline constexpr unsigned kLibraryDebugLevel = 5;

}  // namespace kestova::app_text
