#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/CommandLineOptions.h"
#include "cli/ZipArchive.h"
#include "usb/UsbDeviceFacts.h"

// What the support report (kestova report) takes from the system besides the loader, and the
// archive it writes: each host's own, in ReportFactsPosix.cpp and ReportFactsWin32.cpp.

namespace kestova {

// The system the program runs on, without the machine's name: the kernel's name, release and
// processor (uname) and the distribution's own name for itself (/etc/os-release); on Windows
// "Windows", its version, the processor's architecture and the edition's name.
struct PlatformFacts {
  std::string system;
  std::string release;
  std::string machine;
  std::string distribution;
};
PlatformFacts ReadPlatformFacts();

// Who runs the program, as the report hides it: the home folders and the user names of this
// process (from the environment and from the system's user records), each once, non-empty.
struct PrivateNames {
  std::vector<std::string> homes;
  std::vector<std::string> users;
};
PrivateNames ReadPrivateNames();

// The USB devices of the loaders' vendor, as the host lists them.
std::vector<UsbDeviceFacts> ReadVendorUsbDevices(std::string_view vendor_id);

// Where the settings the report reads are kept: the store's folder, or the Windows registry.
std::string SettingsStoreName();

// The archive the report is: a gzip-compressed tar archive on POSIX, a ZIP archive on Windows
// (what Explorer opens), with the same files.
inline constexpr const char* kReportArchiveSuffix =
    kThisHost == ProgramHost::kWindows ? ".zip" : ".tar.gz";

// Writes `entries` as the host's archive at `file` (a path as HostPath.h carries it), each entry
// readable by all and stamped `time`, through a SafeOutputFile: written beside `file` first, it
// takes the name only once it is whole, and only where nothing or a regular file was. The text of
// the failure, or none.
std::optional<std::string> WriteReportArchive(const std::wstring& file,
                                              const std::vector<ArchiveEntry>& entries,
                                              std::time_t time);

}  // namespace kestova
