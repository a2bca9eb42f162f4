#pragma once

#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kestova {

// One file of an archive: its name inside it (UTF-8, "/" between folders) and its bytes.
struct ArchiveEntry {
  std::string name;
  std::string content;
};

// Writes `entries` to `out` as one ZIP archive, the kind Windows Explorer and every unzip open:
// each folder an entry names gets an entry of its own first, each file is deflated (zlib), with
// its CRC-32 and sizes in its local header (no data descriptors), its name marked as UTF-8, and
// `time` (UTC) as its modification time, in the DOS fields and in an extended-timestamp field.
// No entry nor the archive may reach 4 GiB (the report's largest part is 8 MiB). It writes to
// the stream it is given and nothing else, so that the caller decides where the bytes go and
// when they take the file's name. The text of the failure, or none.
std::optional<std::string> WriteZip(std::ostream& out, const std::vector<ArchiveEntry>& entries,
                                    std::time_t time);

}  // namespace kestova
