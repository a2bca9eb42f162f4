#pragma once

// The texts of the steps both programs run, letter for letter, kept together for review.

namespace kestova::step_text {

// The application's name: the caption of its message boxes and the name in its settings.
inline constexpr wchar_t kAppName[] = L"Kestova Utilities";
// The identity: model name, separator, firmware version.
inline constexpr wchar_t kIdSeparator[] = L" - ";

inline constexpr wchar_t kNoRobots[] = L"Failed to find any robots";
// Between a failure and its reason.
inline constexpr wchar_t kReasonSeparator[] = L" - ";
// A library failure whose code the library has no text for.
inline constexpr wchar_t kLibraryCodePrefix[] = L"robot library error ";
inline constexpr wchar_t kMultipleLoaders[] =
    L"Multiple loaders detected. Only one at a time is allowed";

// The direct link (no robot library): the identity shown in place of the firmware version, what
// detection says, and what is not offered.
inline constexpr wchar_t kDirectLinkInsteadOfVersion[] = L"direct link";
// Around the vendor, and the models' products with their prose names in a sentence's list
// (one "PPPP (name)" each), all from the model table.
inline constexpr wchar_t kNoDirectLinkLoader[] =
    L"No loader found on the direct link: no USB device of vendor ";
inline constexpr wchar_t kWithProduct[] = L" with product ";
inline constexpr wchar_t kIsPresent[] = L" is present";
// Followed by the host's account of a loader device it shows but nothing here can reach.
inline constexpr wchar_t kUnreachableDirectLinkLoader[] =
    L"No loader can be reached on the direct link: ";
inline constexpr wchar_t kNoChosenLoaderPrefix[] = L"No loader found on the direct link at '";
inline constexpr wchar_t kNoChosenLoaderSuffix[] = L"'; the loader devices present are: ";
inline constexpr wchar_t kNoLoaderDevicesPresent[] = L"none";
inline constexpr wchar_t kLoadersPresent[] = L" - the loader devices present are: ";
inline constexpr wchar_t kNeedsRobotLibraryLine[] =
    L"Configure Drives, Align Printhead and Clean Printhead need the maker's robot library.";
inline constexpr wchar_t kFirmwareSentAnswersAgain[] = L"Firmware sent; the loader answers again";

// What the progress strip calls each command while it runs.
inline constexpr wchar_t kAligningPrinthead[] = L"Aligning printhead";
inline constexpr wchar_t kCleaningPrinthead[] = L"Cleaning printhead";
inline constexpr wchar_t kCalibratingDiscHeight[] = L"Calibrating disc height";

inline constexpr wchar_t kDiscsAndCover[] =
    L"Ensure that there are discs in the input bin and close the cover";
inline constexpr wchar_t kOneDiscInBin[] = L"Place 1 disc in the input bin";
inline constexpr wchar_t kOneDiscInEachBin[] = L"Place 1 disc in each input bin";

inline constexpr wchar_t kUpdatedToFirmware[] = L"Updated to firmware version ";
// After an update that reads back the version the loader had before: "The loader still reports
// firmware 4.21: if the file holds another version, the loader did not take it".
inline constexpr wchar_t kStillReportsFirmware[] = L"The loader still reports firmware ";
inline constexpr wchar_t kStillReportsFirmwareEnd[] =
    L": if the file holds another version, the loader did not take it";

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
// The same at a terminal, where nothing is clicked (its answers follow on the line).
inline constexpr wchar_t kPlaceDiscInRightBinAtTerminal[] = L"Place a disc in the right bin";
// A pick that failed for another reason than an empty bin; followed by that reason.
inline constexpr wchar_t kPickFailed[] = L"The loader could not pick a disc - ";
inline constexpr wchar_t kTurnOffAndOn[] =
    L"You may have to turn the loader off and on again for the defaults to take effect";
// Followed by the loader's own text.
inline constexpr wchar_t kSetOffsetFailed[] = L"Set offset and move to failed - ";

}  // namespace kestova::step_text
