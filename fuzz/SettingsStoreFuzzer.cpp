// Feeds arbitrary text to the settings store's reader, as it reads its file on POSIX. A finding is
// a crash, a sanitizer report, an exception, a store whose text as written does not read back as
// the same store, or a text written that is no store at all.
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/RegistryKey.h"
#include "platform/posix/RegistryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestova;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<posix::StoreContents> read = posix::ParseStoreText(text);
  if (!read) return 0;
  const std::string written = posix::StoreText(*read);
  const std::optional<posix::StoreContents> again = posix::ParseStoreText(written);
  fuzz::Check(again.has_value(), "a written store that does not read back");
  fuzz::Check(*again == *read, "a written store that reads back otherwise");
  fuzz::Check(posix::StoreText(*again) == written, "a store written twice otherwise");
  // What a key of it reads as: the ReadString rule on every value's bytes.
  for (const auto& [folded, key] : read->keys) {
    fuzz::Check(posix::FoldCase(key.path) == folded, "a key under another key's name");
    for (const auto& [folded_name, value] : key.values) {
      (void)RegistryStringFromBytes(value.data);
      fuzz::Check(posix::FoldCase(value.name) == folded_name, "a value under another's name");
    }
  }
  return 0;
}
