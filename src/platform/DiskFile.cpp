#include "platform/DiskFile.h"

#include <algorithm>

#include "platform/WideText.h"

namespace kestova {
namespace {

// The system opens names of this many UTF-16 units or more only in the long-path form.
constexpr std::size_t kMaxPath = 260;

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kUncLead = L"\\\\";

}  // namespace

std::wstring LongPathName(std::wstring_view path) {
  // Counted in UTF-16 units, as the system counts, so that every host gives the same answer.
  const bool short_enough = ToUtf16(path).size() < kMaxPath;
  if (short_enough && (path.empty() || path.back() != L'.')) return std::wstring(path);
  // A name that already bypasses the system's name parsing must not get a second prefix.
  if (path.starts_with(kLongPathPrefix) || path.starts_with(kDevicePrefix)) {
    return std::wstring(path);
  }
  // The prefix switches off the system's turning of '/' into '\', and the file dialog of the
  // user interface hands out names with '/'.
  std::wstring name(path);
  std::replace(name.begin(), name.end(), L'/', L'\\');
  if (name.starts_with(kUncLead)) {
    return std::wstring(kLongUncPrefix) + name.substr(kUncLead.size());
  }
  return std::wstring(kLongPathPrefix) + name;
}

DiskFile::~DiskFile() { Close(); }

bool DiskFile::OpenForReading(std::wstring_view path) {
  return Open(path, kGenericRead, kFileShareRead, kOpenExisting, kFileAttributeNormal);
}

}  // namespace kestova
