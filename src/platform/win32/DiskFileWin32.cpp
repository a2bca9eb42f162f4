#include <windows.h>

#include <string>

#include "platform/DiskFile.h"
#include "platform/WindowsError.h"
#include "platform/win32/SystemMessage.h"

namespace kestova {
namespace {

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

bool DiskFile::Open(std::wstring_view path, std::uint32_t desired_access, std::uint32_t share_mode,
                    std::uint32_t creation_disposition, std::uint32_t flags_and_attributes) {
  Close();  // a second Open must not leak the first handle
  const std::wstring name = LongPathName(path);
  // The system would read the name only up to an inner zero and open some other file.
  if (name.find(L'\0') != std::wstring::npos) {
    error_ = ERROR_INVALID_NAME;
    SetLastError(error_);
    return false;
  }
  const HANDLE handle = CreateFileW(name.c_str(), desired_access, share_mode, nullptr,
                                    creation_disposition, flags_and_attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = GetLastError();
    return false;
  }
  // A device or a pipe is no disc file (NUL, COM1, \\.\pipe\...): refused as a folder is.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error_ = ERROR_ACCESS_DENIED;
    SetLastError(error_);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool DiskFile::Read(void* buffer, std::uint32_t count, std::uint32_t* bytes_read) {
  if (bytes_read != nullptr) *bytes_read = 0;
  // The closed value is also the current-process pseudo handle; never hand it to ReadFile.
  if (!IsOpen()) {
    error_ = ERROR_INVALID_HANDLE;
    SetLastError(error_);
    return false;
  }
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, count, &got, nullptr)) {
    error_ = GetLastError();
    if (bytes_read != nullptr) *bytes_read = got;
    return false;
  }
  if (bytes_read != nullptr) *bytes_read = got;
  return true;
}

std::int64_t DiskFile::Size() {
  if (!IsOpen()) {
    error_ = ERROR_INVALID_HANDLE;
    SetLastError(error_);
    return -1;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(AsHandle(handle_), &size)) {
    error_ = GetLastError();
    return -1;
  }
  return size.QuadPart;
}

std::wstring DiskFile::ErrorText() const {
  if (error_ == 0) return {};
  // The system sizes the buffer itself, so no message is too long here.
  return CleanSystemMessage(AllocatedSystemMessage(error_));
}

void DiskFile::Close() {
  if (!IsOpen()) return;
  CloseHandle(AsHandle(handle_));  // a failed close leaves nothing the caller could do
  handle_ = kInvalidHandle;
}

}  // namespace kestova
