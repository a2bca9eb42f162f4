#pragma once

// The texts of the fault switches as the command line shows them, kept together for review.

namespace kestova::sim::fault_text {

// The final line break is needed: the first entry is appended directly.
inline constexpr char kListHeading[] =
    "Faults of the virtual loader, for --virtual-fault NAME[=VALUE]\n"
    "(repeatable, only with --virtual-loader):\n";

// The four faults of the whole machine say what each channel sees, the USB device first and the
// robot library second, on a line of its own.
inline constexpr char kUnplugged[] =
    "the loader is unplugged: USB device not listed, opens\n"
    "fail; the library lists no robot, its calls fail (509)";
inline constexpr char kHeldByOther[] = "another program holds the USB device: opens fail";
inline constexpr char kSilent[] =
    "the loader has hung: USB writes are lost, reads time\n"
    "out; library calls fail after 5 s (510)";
inline constexpr char kEmptyReads[] = "the next N reads complete with no byte";
inline constexpr char kShortReads[] = "packets come cut to half their length";
inline constexpr char kCorruptStart[] = "packets carry a wrong start byte";
inline constexpr char kCorruptEnd[] = "packets carry a wrong end byte";
inline constexpr char kCorruptChecksum[] = "packets carry a wrong checksum";
inline constexpr char kWrongEcho[] = "replies to commands echo another opcode";
inline constexpr char kChatty[] = "every read request answered at once, ahead of a reply";
inline constexpr char kNeverReady[] =
    "the loader never gets ready: USB commands are refused;\n"
    "the library's status stays busy, actions busy (503)";
inline constexpr char kStickyError[] =
    "an error (or a jam, 40) that clearing does not clear:\n"
    "in every packet; the library's status and actions fail";
inline constexpr char kLibraryFailure[] = "every library call but GetErrorString fails with CODE";
inline constexpr char kLibraryHang[] = "library FUNCTION never returns, e.g. SystemAction";

// Opens the quote that kSeeFaultList closes after the setting.
inline constexpr char kUnknownFault[] = "unknown fault '";
inline constexpr char kSeeFaultList[] = "' (--virtual-fault help lists them)";
// Closes the quote opened by kTheFault; the expected form follows, as in "the fault 'empty-reads'
// needs a value: empty-reads=N".
inline constexpr char kNeedsValue[] = "' needs a value: ";
inline constexpr char kTakesNoValue[] = "' takes no value";
inline constexpr char kTheFault[] = "the fault '";
// This text and the two after it follow a value already quoted on both sides, so they start with a
// space.
inline constexpr char kNotACount[] = " is not a count of reads";
inline constexpr char kNotACode[] = " is not an error code (1 to 4294967295)";
inline constexpr char kNotAFunction[] = " is not a robot library function, one of: ";

}  // namespace kestova::sim::fault_text
