/*
 * Carries paths from the command line to the safe-file layer: each goes through PathFromHost, and
 * a refusal that comes back as wide text is turned into UTF-8 for the console. `error` is written
 * only on failure, through a pointer that is not checked, so callers must always pass one.
 */
#include "cli/InputFile.h"

#include <memory>

#include "platform/HostPath.h"
#include "platform/SafeFile.h"
#include "platform/WideText.h"

namespace kestova {

std::optional<std::uintmax_t> RegularFileSize(const std::string& path, std::string* error) {
  // Nothing is read: the limit of 0 with the tail kept only looks at the file.
  const InputResult looked =
      ReadInputFile(PathFromHost(path), {.limit = 0, .keep_tail = true, .follow_link = true});
  if (looked.outcome != InputResult::Outcome::kRead) {
    *error = ToUtf8(looked.error);
    return std::nullopt;
  }
  return looked.content.size;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uintmax_t limit,
                                           std::string* error) {
  InputResult read = ReadInputFile(PathFromHost(path), {.limit = limit, .follow_link = true});
  if (read.outcome != InputResult::Outcome::kRead) {
    *error = ToUtf8(read.error);
    return std::nullopt;
  }
  // The bytes are a member of `read`, which a plain return would copy; the move hands over the
  // buffer.
  return std::move(read.content.bytes);
}

std::optional<std::string> OutputRefused(const std::string& path) {
  const std::wstring refusal = OutputRefusal(PathFromHost(path));
  if (refusal.empty()) return std::nullopt;
  return ToUtf8(refusal);
}

bool WriteFileText(const std::string& path, const std::string& text, std::string* error) {
  std::wstring why;
  const std::unique_ptr<SafeOutputFile> file = SafeOutputFile::Create(PathFromHost(path), &why);
  // The chain stops at its first failure, so Commit is reached only once the whole text was
  // written.
  if (file == nullptr || !file->Write(text) || !file->Commit()) {
    *error = ToUtf8(file == nullptr ? why : file->Error());
    return false;
  }
  return true;
}

std::string Shown(const std::string& path) { return ShownPath(PathFromHost(path)); }

std::string Quoted(const std::string& path) {
  std::string quoted(1, '\'');
  quoted += Shown(path);
  quoted += '\'';
  return quoted;
}

}  // namespace kestova
