#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/WindowsError.h"

namespace kestova {

// The name DiskFile::Open hands to the system: the path unchanged when it is shorter than 260
// characters and is empty or does not end with a full stop; otherwise "\\?\UNC\" + the path less
// its two leading backslashes for a network path, or "\\?\" + the path.
std::wstring LongPathName(std::wstring_view path);

// What reading one whole file takes: DiskFile on the system, a double where a test needs a file
// to fail in ways a real one will not on demand.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual bool OpenForReading(std::wstring_view path) = 0;
  // The file's size; -1 on failure.
  virtual std::int64_t Size() = 0;
  // Reads synchronously from the current position; `bytes_read` may be null.
  virtual bool Read(void* buffer, std::uint32_t count, std::uint32_t* bytes_read) = 0;
  // The text of the last failure.
  virtual std::wstring ErrorText() const = 0;
};

// Owns one file handle. Failures record a Windows error code for ErrorText; nothing throws. Only a
// file of the disc opens: a device, a pipe or a FIFO is refused with the access-denied code (as
// the system refuses a folder), without waiting on it; on POSIX a folder gives the code of a
// folder and the path is the bytes it stands for (HostPath.h).
class DiskFile final : public ReadableFile {
 public:
  // CreateFileW's values, used on every host.
  static constexpr std::uint32_t kGenericRead = 0x80000000u;
  static constexpr std::uint32_t kGenericWrite = 0x40000000u;
  static constexpr std::uint32_t kFileShareRead = 0x1;
  static constexpr std::uint32_t kFileShareWrite = 0x2;
  static constexpr std::uint32_t kCreateAlways = 2;
  static constexpr std::uint32_t kOpenExisting = 3;
  static constexpr std::uint32_t kFileAttributeNormal = 0x80;

  DiskFile() = default;
  ~DiskFile() override;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool Open(std::wstring_view path, std::uint32_t desired_access, std::uint32_t share_mode,
            std::uint32_t creation_disposition, std::uint32_t flags_and_attributes);
  bool OpenForReading(std::wstring_view path) override;

  // Reads synchronously from the current position; `bytes_read` may be null.
  bool Read(void* buffer, std::uint32_t count, std::uint32_t* bytes_read) override;

  // The file's size; -1 with the error recorded on failure.
  std::int64_t Size() override;

  std::wstring ErrorText() const override;
  WindowsErrorCode Error() const { return error_; }
  bool IsOpen() const { return handle_ != kInvalidHandle; }

  void Close();

 private:
  static constexpr std::intptr_t kInvalidHandle = -1;

  WindowsErrorCode error_ = 0;
  std::intptr_t handle_ = kInvalidHandle;  // HANDLE on Windows, a file descriptor elsewhere
};

}  // namespace kestova
