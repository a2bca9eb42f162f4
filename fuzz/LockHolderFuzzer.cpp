// Feeds arbitrary bytes to what reads the loader's lock from outside: the holder's text as a lock
// file holds it (any bytes, any length), cleaned to be shown, the limit of the work it names, and
// the text that names it to the operator. A finding is a crash, a sanitizer report, a shown text
// with a control character, a line break, more than 200 characters or no UTF-8, or a path's bytes
// that do not come back as they were.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "binding/LoaderBinding.h"
#include "fuzz/FuzzCheck.h"
#include "platform/HostPath.h"
#include "platform/LoaderLock.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestova;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // As the POSIX lock reads its file: bytes, carried as a path's are.
  const std::wstring text = PathFromHost(bytes);
  fuzz::Check(PathToHost(text) == bytes, "bytes that do not come back as they were");
  const std::wstring holder = CleanHolderText(text);
  fuzz::Check(holder.size() <= 200, "a holder text longer than 200 characters");
  for (const wchar_t c : holder) {
    const auto code = static_cast<std::uint32_t>(c);
    fuzz::Check(code >= 0x20 && code != 0x7F && (code < 0x80 || code > 0x9F),
                "a holder text with a control character");
    fuzz::Check(code < 0xDC80 || code > 0xDCFF, "a holder text with a byte not written out");
  }
  const std::string shown = ToUtf8(holder);
  try {
    (void)nlohmann::json(shown).dump();
  } catch (...) {
    fuzz::Fail("a holder text that is no UTF-8");
  }
  // What a program that finds it held would say of it.
  const std::optional<std::chrono::seconds> limit = HolderLimit(holder);
  fuzz::Check(!limit || limit->count() > 0, "a limit of nothing");
  (void)DurationText(std::chrono::seconds(size * 1000));
  for (const char c : ShownUtf8(bytes)) {
    fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a shown text with a control");
  }
  return 0;
}
