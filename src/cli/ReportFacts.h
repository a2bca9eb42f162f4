#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

// What the support report (kestova report) takes from the system besides the loader, and the
// archive it writes. POSIX only for now: on Windows the report is refused (ReportCommand).

namespace kestova {

// The system the program runs on, without the machine's name: the kernel's name, release and
// processor (uname), and the distribution's own name for itself (/etc/os-release).
struct PlatformFacts {
  std::string system;
  std::string release;
  std::string machine;
  std::string distribution;
};
PlatformFacts ReadPlatformFacts();

// Who runs the program, as the report hides it: the home folders and the user names of this
// process (from the environment and from the user database), each once, non-empty.
struct PrivateNames {
  std::vector<std::string> homes;
  std::vector<std::string> users;
};
PrivateNames ReadPrivateNames();

// One file of the archive: its name inside it and its bytes.
struct ArchiveEntry {
  std::string name;
  std::string content;
};

// Writes `entries` as one gzip-compressed tar archive at `file` (a path as HostPath.h carries it),
// each entry readable by all and stamped `time`, through a SafeOutputFile: written beside `file`
// first, it takes the name only once it is whole, and only where nothing or a regular file was.
// The text of the failure, or none.
std::optional<std::string> WriteTarGz(const std::wstring& file,
                                      const std::vector<ArchiveEntry>& entries, std::time_t time);

}  // namespace kestova
