#pragma once

// The position offsets dialog's own texts, letter for letter, kept together for review.

namespace kestova::calibration_text {

inline constexpr wchar_t kCaption[] = L"Set Position Offsets";

// Fills the description box until the first position is chosen, when that position's own text
// replaces it.
inline constexpr wchar_t kDescription[] = L"Description";
// Stands in the offset field until the first read finishes; it is not a default offset and is
// never written to the loader.
inline constexpr wchar_t kOffsetPlaceholder[] = L"150";
inline constexpr wchar_t kSetOffsetAndMoveTo[] = L"Set offset and move to";
inline constexpr wchar_t kPick[] = L"Pick";
inline constexpr wchar_t kDrop[] = L"Drop";
inline constexpr wchar_t kHover[] = L"Hover";
inline constexpr wchar_t kMoveTo[] = L"Move to";
// The arrows have no fixed sign: this one adds 1 for a place and subtracts 1 for the pick depth,
// and the right arrow does the reverse.
inline constexpr wchar_t kStepLeft[] = L"<<";
inline constexpr wchar_t kStepRight[] = L">>";
// This label and the next are shown just while the pick depth is chosen, where the arrows mean
// depth and not sideways movement.
inline constexpr wchar_t kShallower[] = L"Shallower";
inline constexpr wchar_t kDeeper[] = L"Deeper";
inline constexpr wchar_t kRestoreFactory[] = L"Restore offsets to factory defaults";
// The three calibration labels are also the captions of the messages that ask for a disc, so a
// change here alters both.
inline constexpr wchar_t kCalibrateInPrinter[] = L"Calibrate Disc in Printer";
inline constexpr wchar_t kCalibrateInTopDrive[] = L"Calibrate Disc in Top Drive";
inline constexpr wchar_t kCalibrateInBottomDrive[] = L"Calibrate Disc in Bottom Drive";
inline constexpr wchar_t kClose[] = L"Close";

// What the progress strip calls each command while it runs.
inline constexpr wchar_t kReadingOffset[] = L"Reading offset";
inline constexpr wchar_t kMovingToPosition[] = L"Setting offset and moving picker";
inline constexpr wchar_t kMovingPicker[] = L"Moving picker";
inline constexpr wchar_t kPickingDisc[] = L"Picking disc";
inline constexpr wchar_t kDroppingDisc[] = L"Dropping disc";
inline constexpr wchar_t kRestoringOffsets[] = L"Restoring factory offsets";
// Asked before the restore: it replaces every calibrated offset at once.
inline constexpr wchar_t kRestoreFactoryQuestion[] =
    L"Restore the factory offsets of every position?\n\nEach position's offset is replaced by "
    L"its factory value. To keep a copy of the present offsets, choose No and run "
    L"\"kestova offsets save FILE\" first.";
inline constexpr wchar_t kCalibratingDiscHeight[] = L"Calibrating disc height";
inline constexpr wchar_t kReturningDisc[] = L"Returning disc to the bin";

// The five item texts are put in the list and later compared with the selected row's text to find
// the position. They must stay distinct, and the comparison is exact, including case and blanks.
inline constexpr wchar_t kRightBin[] = L"Right Bin";
inline constexpr wchar_t kLeftBin[] = L"Left Bin";
inline constexpr wchar_t kPrinter[] = L"Printer";
inline constexpr wchar_t kRecorder[] = L"Recorder";
inline constexpr wchar_t kPickDepth[] = L"Pick Depth";

// The adjacent literals are joined without a separator, so the blank at the end of a line is what
// keeps two words apart. Both bins share this text.
inline constexpr wchar_t kBinText[] =
    L"Calibrate the bin position. A disc will be picked from the input bin, and lowered to a "
    L"hover position over the bin. Check for proper centering. Use the arrows to set a new "
    L"offset, then use the 'Set offset and move to' button to check the position. Use the Pick "
    L"and Drop buttons to test for proper calibration.";
inline constexpr wchar_t kPrinterText[] =
    L"Calibrate the printer tray position. A disc will be picked from the input bin, and lowered "
    L"to a hover position over the printer. Check for proper centering. Use the arrows to set a "
    L"new offset, then use the 'Set offset and move to' button to check the position. Use the "
    L"Pick and Drop buttons to test for proper calibration.";
inline constexpr wchar_t kRecorderText[] =
    L"Calibrate the recorder tray position. A disc will be picked from the input bin, and "
    L"lowered to a hover position over the drive. Check for proper centering. Use the arrows to "
    L"set a new offset, then use the 'Set offset and move to' button to check the position. Use "
    L"the Pick and Drop buttons to test for proper calibration.";
// The arrow directions given here rely on StepBy receiving +1 from the right arrow for the pick
// depth; changing that sign would make this warning misleading.
inline constexpr wchar_t kPickDepthText[] =
    L"This value controls the point at which the fingers retract to actually pick the disc. "
    L"Increase the value (>>) to make the loader pick deeper. Decrease the value (<<) to make it "
    L"pick shallower. NOTE: Setting this value too high may cause damage to the arm, disc, or "
    L"tray";

// What a screen reader calls the controls whose visible text does not say it. The arrows are
// named by what they do to the value: for a place "<<" raises it, for the pick depth it lowers it.
inline constexpr wchar_t kPositionListName[] = L"Position";
inline constexpr wchar_t kIncreaseOffset[] = L"Increase offset";
inline constexpr wchar_t kDecreaseOffset[] = L"Decrease offset";
// The offset display: "Offset of Right Bin: 3", or without a value read "... : not read".
inline constexpr wchar_t kOffsetOf[] = L"Offset of ";
inline constexpr wchar_t kOffsetNameSeparator[] = L": ";
inline constexpr wchar_t kOffsetNotRead[] = L"not read";

inline constexpr wchar_t kPlaceDiscInPrinter[] = L"Place a disc in the printer";
inline constexpr wchar_t kPlaceDiscInTopDrive[] = L"Place a disc in the top drive";
inline constexpr wchar_t kPlaceDiscInBottomDrive[] = L"Place a disc in the bottom drive";

// Failures of the offset read-outs and writes, each followed by the loader's own text.
inline constexpr wchar_t kNoOffset[] = L"--";
// The loader's error text is appended directly, so the closing blank belongs to the message. The
// joined result is also what the dialog compares to avoid repeating a failure.
inline constexpr wchar_t kReadOffsetFailed[] = L"Failed to read offset - ";
// "The loader reports the offset as 4, not 5": it kept a value other than the one written.
inline constexpr wchar_t kOffsetReadsBackAs[] = L"The loader reports the offset as ";
// Begins with a comma and ends with a blank because it sits between two numbers.
inline constexpr wchar_t kOffsetNot[] = L", not ";

}  // namespace kestova::calibration_text
