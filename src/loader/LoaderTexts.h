#pragma once

// The texts of the loader's operations through the robot library, letter for letter, kept
// together for review.

namespace kestova::loader_text {

inline constexpr wchar_t kRobotInfoFailed[] = L"Failed to get robot information - ";
inline constexpr wchar_t kDriveInfoFailed[] = L"Failed to get drive information - ";
inline constexpr wchar_t kReinitFailed[] = L"Failed to re-init drives - ";
inline constexpr wchar_t kAlignFailed[] = L"Align printhead operation failed - ";
inline constexpr wchar_t kCleanFailed[] = L"Clean printhead operation failed - ";
inline constexpr wchar_t kOpenTrayFailed[] = L"Open drive tray failed - ";
inline constexpr wchar_t kCloseTrayFailed[] = L"Close drive tray failed - ";
inline constexpr wchar_t kSetRoboticFailed[] = L"Set Robotic Drive failed - ";
// Texts of our own for the failures the library never reports.
inline constexpr wchar_t kStillBusyText[] = L"The robot was still busy after 10 minutes.";
inline constexpr wchar_t kBadDriveIndexText[] = L"Drive index outside the drive table: ";
// The reason when the frames went through but the loader reports no error of its own.
inline constexpr wchar_t kCommandNotFinished[] = L"The loader did not finish the command";
// What follows it when a wait for ready saw the loader: " - it still reported state 'B' (not a
// ready state) after 10 s", or " - no valid status packet came in 10 s".
inline constexpr wchar_t kStillReportedState[] = L" - it still reported state '";
inline constexpr wchar_t kStateNotReady[] = L"' (not a ready state) after ";
inline constexpr wchar_t kNoPacketDuringWait[] = L" - no valid status packet came in ";
inline constexpr wchar_t kSecondsUnit[] = L" s";
// A reply that echoes another opcode than the frame's: "The loader's reply was not the answer to
// command 144: it echoes command 143".
inline constexpr wchar_t kForeignReply[] = L"The loader's reply was not the answer to command ";
inline constexpr wchar_t kForeignReplyEchoes[] = L": it echoes command ";

// What follows the text for an unreadable loader when a status packet came but failed a check:
// " - the loader's USB link garbled the status packet: its checksum byte is 3B, but its bytes add
// up to 3A; check the USB cable at both ends, then switch the loader off and on".
inline constexpr wchar_t kPacketGarbled[] = L" - the loader's USB link garbled the status packet: ";
inline constexpr wchar_t kPacketCameEmpty[] = L"it came empty";
inline constexpr wchar_t kPacketStartByte[] = L"its start byte is ";
inline constexpr wchar_t kPacketCameShort[] = L"it came short (no end byte)";
inline constexpr wchar_t kPacketEndByte[] = L"its end byte is ";
inline constexpr wchar_t kPacketNot[] = L", not ";
inline constexpr wchar_t kPacketChecksumByte[] = L"its checksum byte is ";
inline constexpr wchar_t kPacketAddUpTo[] = L", but its bytes add up to ";
inline constexpr wchar_t kPacketNextStep[] =
    L"; check the USB cable at both ends, then switch the loader off and on";

// Without the robot library (the direct link).
inline constexpr wchar_t kNeedsRobotLibraryText[] =
    L"This needs the maker's robot library, which the direct link does not load";
inline constexpr wchar_t kNoAnswerAfterFirmware[] =
    L"Firmware sent, but the loader does not answer after the update - ";
// The direct link's table of loader error codes.
inline constexpr wchar_t kNoValidPacketText[] = L"No valid status packet from the loader";
inline constexpr wchar_t kNoErrorReportedText[] =
    L"The loader did not finish the command and reports no error";
inline constexpr wchar_t kLoaderErrorText[] = L"Loader error ";

// A robot library refused by its header before it is loaded: "RobotLib.dll is a 32-bit library;
// this is the 64-bit Kestova Utilities. Start the 32-bit program in the x86 folder."
inline constexpr wchar_t kImageIsA[] = L" is a ";
inline constexpr wchar_t kImageLibraryThisIs[] = L"-bit library; this is the ";
inline constexpr wchar_t kImageProgramStart[] = L"-bit Kestova Utilities. Start the ";
inline constexpr wchar_t kImageProgramIn[] = L"-bit program in the ";
inline constexpr wchar_t kImageFolder[] = L" folder.";
// The same from an MSI install, which holds one program only: "... this is the 64-bit Kestova
// Utilities. Install the 32-bit Kestova Utilities from its x86 MSI and start that."
inline constexpr wchar_t kImageProgramInstall[] = L"-bit Kestova Utilities. Install the ";
inline constexpr wchar_t kImageProgramFromMsi[] = L"-bit Kestova Utilities from its ";
inline constexpr wchar_t kImageMsi[] = L" MSI and start that.";
// One for a processor that neither program is built for, as "machine 0xAA64".
inline constexpr wchar_t kImageOtherMachine[] = L" is a library for another processor (machine ";
inline constexpr wchar_t kImageOtherMachineThisIs[] = L"); this is the ";
inline constexpr wchar_t kImageOtherMachineTail[] = L"-bit Kestova Utilities.";
inline constexpr wchar_t kImageNone[] = L" is not a library: it is no Windows program image.";

}  // namespace kestova::loader_text
