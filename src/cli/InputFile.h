#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestova {

// Files named on the console program's command line. Each failure gives one line for standard
// error that names the file and, where the system gave one, its reason ("cannot read 'x.json': No
// such file or directory").

// The size of a regular file. Anything else (a directory, a device, a FIFO) is refused without
// being opened, so that nothing waits on it or reads it without end.
std::optional<std::uintmax_t> RegularFileSize(const std::string& path, std::string* error);

// A regular file's whole content, refused when it holds more than `limit` bytes (also when it grew
// past the limit after it was looked at).
std::optional<std::string> ReadRegularFile(const std::string& path, std::uintmax_t limit,
                                           std::string* error);

// Writes `text` as the whole of the file.
bool WriteFileText(const std::string& path, const std::string& text, std::string* error);

}  // namespace kestova
