#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestova {

// Files named on the console program's command line (as its bytes, HostPath.h), through the file
// layer of platform/SafeFile.h. Each failure gives one line for standard error that names the file
// (shown escaped) and, where the system gave one, its reason ("cannot read 'x.json': No such file
// or directory").

// The size of a regular file. Anything else (a folder, a device, a FIFO) is refused without being
// opened, so that nothing waits on it or reads it without end.
std::optional<std::uintmax_t> RegularFileSize(const std::string& path, std::string* error);

// A regular file's whole content, refused when it holds more than `limit` bytes (also when it grew
// past the limit after it was looked at).
std::optional<std::string> ReadRegularFile(const std::string& path, std::uintmax_t limit,
                                           std::string* error);

// Why `path` may not be written (a device, a FIFO, a folder or a link there), or none.
std::optional<std::string> OutputRefused(const std::string& path);

// Writes `text` as the whole of the file: a new file put in the place of what was there, when
// that was nothing or a regular file.
bool WriteFileText(const std::string& path, const std::string& text, std::string* error);

// `path` as messages show it: its bytes that are no UTF-8, and its control characters, escaped;
// and so in single quotes.
std::string Shown(const std::string& path);
std::string Quoted(const std::string& path);

}  // namespace kestova
