// Feeds arbitrary text to the offsets file's reader, as `kestova offsets restore FILE` reads it. A
// finding is a crash, a sanitizer report, an exception, a refusal whose text is no UTF-8 or holds
// a control character, a record with a position twice or an offset far outside every range, or a
// record that does not read back the same once written as the file is written.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "cli/Command.h"
#include "cli/OffsetsFile.h"
#include "fuzz/FuzzCheck.h"

namespace kestova {
namespace {

using fuzz::Check;

// A text a terminal shows as text: valid UTF-8 (the strict dump throws otherwise) and no control
// character.
void CheckShowable(const std::string& text, const char* what) {
  for (const char c : text) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, what);
  try {
    (void)Json(text).dump();
  } catch (...) {
    fuzz::Fail(what);
  }
}

}  // namespace
}  // namespace kestova

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestova;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<OffsetsRecord> record = ParseOffsetsFile(text, &error);
  if (!record) {
    Check(!error.empty(), "a refusal without a reason");
    CheckShowable(error, "a refusal's text that a terminal does not show as text");
    return 0;
  }
  std::set<LoaderPosition> positions;
  for (const auto& [position, offset] : record->offsets) {
    Check(positions.insert(position).second, "a position read twice");
    Check(offset >= -65536 && offset <= 65536, "an offset far outside every range");
  }
  Check(!record->offsets.empty(), "a record without offsets");
  // As `offsets save` writes it, then as `offsets restore` reads it again.
  const std::string written = JsonText(OffsetsToJson(*record)) + '\n';
  std::string again_error;
  const std::optional<OffsetsRecord> again = ParseOffsetsFile(written, &again_error);
  Check(again.has_value(), "a record that does not read back");
  Check(again->model == record->model && again->firmware == record->firmware &&
            again->time == record->time && again->offsets == record->offsets,
        "a record that reads back otherwise");
  return 0;
}
