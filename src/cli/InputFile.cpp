/*
 * Reads and writes whole files for the commands, returning failures as a ready message through the
 * error pointer instead of throwing filesystem errors. ReadRegularFile relies on RegularFileSize
 * to turn away directories and other special files before it opens anything. Paths are taken as
 * UTF-8, and content passes in binary mode, so line ends are not translated.
 */
#include "cli/InputFile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kestova {
namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// "cannot <verb> 'x'", with the system's reason when it gave one.
std::string CannotText(const char* verb, const std::string& path, int error_number) {
  std::string text = std::string("cannot ") + verb + " " + Quoted(path);
  if (error_number != 0) text += ": " + std::generic_category().message(error_number);
  return text;
}

std::string SizeText(std::uintmax_t limit) {
  constexpr std::uintmax_t kMebibyte = std::uintmax_t{1024} * 1024;
  // 1048576 reads "1 MiB", while 1500000 is no whole number of mebibytes and reads "1500000
  // bytes".
  if (limit % kMebibyte == 0) return std::to_string(limit / kMebibyte) + " MiB";
  return std::to_string(limit) + " bytes";
}

}  // namespace

std::optional<std::uintmax_t> RegularFileSize(const std::string& path, std::string* error) {
  const std::filesystem::path name = std::filesystem::u8path(path);
  std::error_code status_error;
  const std::filesystem::file_status status = std::filesystem::status(name, status_error);
  if (status_error) {
    *error = "cannot read " + Quoted(path) + ": " + status_error.message();
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *error = Quoted(path) + " is not a regular file";
    return std::nullopt;
  }
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(name, size_error);
  if (size_error) {
    *error = "cannot read " + Quoted(path) + ": " + size_error.message();
    return std::nullopt;
  }
  return size;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uintmax_t limit,
                                           std::string* error) {
  const std::optional<std::uintmax_t> size = RegularFileSize(path, error);
  if (!size) return std::nullopt;
  const std::string too_large = Quoted(path) + " is larger than " + SizeText(limit);
  // Refuses by the reported size first, so an oversized file is not read at all.
  if (*size > limit) {
    *error = too_large;
    return std::nullopt;
  }
  // Streams do not reset errno, so without this a number left by an earlier call could be given as
  // the reason.
  errno = 0;
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  if (!file) {
    *error = CannotText("read", path, errno);
    return std::nullopt;
  }
  // One byte more than the limit tells a file that grew meanwhile from one that fits.
  std::vector<char> buffer(static_cast<std::size_t>(limit) + 1);
  file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  // A file shorter than the buffer sets the end and fail bits, which is the normal case here; only
  // the bad bit means a read error.
  if (file.bad()) {
    *error = CannotText("read", path, errno);
    return std::nullopt;
  }
  const auto count = static_cast<std::size_t>(file.gcount());
  // With a limit of 4 the buffer holds 5 bytes: a count of 4 fits, and a count of 5 shows the file
  // is over the limit.
  if (count > limit) {
    *error = too_large;
    return std::nullopt;
  }
  return std::string(buffer.data(), count);
}

bool WriteFileText(const std::string& path, const std::string& text, std::string* error) {
  errno = 0;
  std::ofstream file(std::filesystem::u8path(path), std::ios::binary);
  if (file) {
    file << text;
    // Closing flushes the buffered text, so a write that fails only then still shows in the stream
    // state tested below.
    file.close();
  }
  if (!file) {
    *error = CannotText("write", path, errno);
    return false;
  }
  return true;
}

}  // namespace kestova
