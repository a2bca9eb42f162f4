#pragma once

// The main window's own texts, letter for letter, kept together for review.

namespace kestova::main_window_text {

inline constexpr wchar_t kRegistryKeyName[] = L"Local AppWizard-Generated Applications";

inline constexpr wchar_t kIdTextPlaceholder[] = L"Autoloader ID";

// The main window's title on the virtual loader (a real loader's is the application's name).
inline constexpr wchar_t kVirtualLoaderTitle[] = L"Kestova Utilities \u2014 virtual loader";

inline constexpr wchar_t kExit[] = L"E&xit";
inline constexpr wchar_t kConfigureDrives[] = L"Configure Drives in Autoloader";
inline constexpr wchar_t kAlignPrinthead[] = L"Align Printhead";
inline constexpr wchar_t kCleanPrinthead[] = L"Clean Printhead";
inline constexpr wchar_t kCalibrateDiscHeight[] = L"Calibrate Disc Height";
inline constexpr wchar_t kCalibratePickerPositions[] = L"Calibrate Picker Positions";
inline constexpr wchar_t kUpdateFirmware[] = L"Update Firmware";

// What the progress strip calls each command while it runs.
inline constexpr wchar_t kInitialisingDrives[] = L"Initialising drives";
inline constexpr wchar_t kReadingDrives[] = L"Reading drives";
inline constexpr wchar_t kUpdatingFirmware[] = L"Updating firmware";

inline constexpr wchar_t kFirmwareDialogTitle[] = L"Select firmware file to send to Kestova";
inline constexpr wchar_t kFirmwareFilter[] = L"*.fzp";
inline constexpr wchar_t kRecentFileListSection[] = L"Recent File List";
inline constexpr wchar_t kLastFirmwareDirValue[] = L"Last Firmware Dir";

// Asked after the robot library failed to load at start-up.
// After the text that names the program holding the loader.
inline constexpr wchar_t kRetryWhenHeld[] =
    L"Retry when it has finished, or Cancel to end Kestova Utilities.";
inline constexpr wchar_t kOfferDirectLink[] =
    L"Start with the direct link only? The loader is then reached over its own USB link: "
    L"Calibrate Disc Height, Calibrate Picker Positions and Update Firmware work; Configure "
    L"Drives, Align Printhead and Clean Printhead need the maker's robot library.";

// A failure that nothing handled ended the program (the mains' last guard).
inline constexpr char kEndedByFailure[] = "ended by a failure of its own: ";
inline constexpr char kUnknownFailure[] = "unknown";

}  // namespace kestova::main_window_text
