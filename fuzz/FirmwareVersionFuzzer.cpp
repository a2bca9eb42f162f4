// Feeds arbitrary firmware files to the version scan of the virtual loader (what it reports after
// an update). A finding is a crash, a sanitizer report, a read outside the file, or a version that
// is empty, longer than 40 characters or not printable ASCII.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "sim/FirmwareImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that a read past its end is the sanitizer's finding.
  const std::vector<std::uint8_t> image(data, data + size);
  const std::optional<std::wstring> version = kestova::sim::FirmwareVersionIn(image);
  if (!version) return 0;
  kestova::fuzz::Check(!version->empty() && version->size() <= 40, "a version of another length");
  for (const wchar_t c : *version) {
    kestova::fuzz::Check(c > L' ' - 1 && c < 0x7F, "a version that is not printable ASCII");
  }
  return 0;
}
