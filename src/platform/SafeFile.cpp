/*
 * Words the refusals and failures of file handling, and settles what becomes of an output file at
 * the end of its life. OutputRefusal asks KindOfPath what lies at the target and leaves the
 * wording to NotRegularText. The destructor of SafeOutputFile goes by committed_: a committed file
 * is only closed, any other is dropped.
 */
#include "platform/SafeFile.h"

#include <utility>

#include "platform/HostPath.h"
#include "platform/ShownText.h"

namespace kestova {

const wchar_t* PathKindWords(PathKind kind) {
  switch (kind) {
    case PathKind::kMissing:
      return L"missing";
    case PathKind::kRegular:
      return L"a regular file";
    case PathKind::kFolder:
      return L"a folder";
    case PathKind::kLink:
      return L"a link";
    case PathKind::kDevice:
      return L"a device";
    case PathKind::kFifo:
      return L"a FIFO";
    case PathKind::kSocket:
      return L"a socket";
    // Shares the return below the switch; with no default label, a compiler can warn of a kind
    // added without words.
    case PathKind::kOther:
      break;
  }
  return L"no regular file";
}

std::wstring CannotText(const wchar_t* verb, std::wstring_view path, const std::wstring& reason) {
  std::wstring text = std::wstring(L"cannot ") + verb + L" '" + ShownText(path) + L"'";
  if (!reason.empty()) text += L": " + reason;
  return text;
}

std::wstring NotRegularText(std::wstring_view path, PathKind kind, bool written) {
  std::wstring text = L"'" + ShownText(path) + L"' is " + PathKindWords(kind);
  // The words for kOther already say "no regular file", so the addition would repeat them.
  if (kind != PathKind::kOther) text += L", not a regular file";
  // A refused output names what was spared: nothing was written into it or through it.
  if (written) text += L"; it was left as it is";
  return text;
}

std::wstring OutputRefusal(std::wstring_view target) {
  std::wstring error;
  const PathKind kind = KindOfPath(target, &error);
  // A path the system could not tell about counts as missing, so it is not refused here and its
  // reason is not passed on.
  if (kind == PathKind::kMissing || kind == PathKind::kRegular) return {};
  return NotRegularText(target, kind, /*written=*/true);
}

std::wstring SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMebibyte = std::uint64_t{1024} * 1024;
  // 1048576 gives "1 MiB", but 1572864 stays "1572864 bytes", so no size is ever rounded. Zero is
  // excluded because it divides evenly and would read "0 MiB".
  if (bytes != 0 && bytes % kMebibyte == 0) return std::to_wstring(bytes / kMebibyte) + L" MiB";
  return std::to_wstring(bytes) + L" bytes";
}

SafeOutputFile::SafeOutputFile(std::wstring target, std::wstring temporary, std::intptr_t handle)
    : target_(std::move(target)), temporary_(std::move(temporary)), handle_(handle) {}

SafeOutputFile::~SafeOutputFile() {
  if (committed_) {
    Close();
  } else {
    Drop();
  }
}

bool SafeOutputFile::Write(std::string_view text) {
  return Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size()));
}

// Keeps the first failure, so a later one cannot hide the cause. The result is false each time,
// which lets a caller return it directly.
bool SafeOutputFile::Fail(const std::wstring& text, const std::wstring& reason) {
  if (error_.empty()) {
    error_ = text;
    reason_ = reason;
  }
  return false;
}

}  // namespace kestova
