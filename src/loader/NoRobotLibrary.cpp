/*
 * Answers enumerations with one fixed refusal code and a count of zero, while the text lookup
 * succeeds with the same explanation whatever code is asked for.
 */
#include "loader/NoRobotLibrary.h"

#include <algorithm>
#include <string>

#include "loader/LoaderTexts.h"
#include "platform/WideText.h"

namespace kestova {

RobotLibResult NoRobotLibrary::EnumRobots(RobotLibHandle* /*robots*/, std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  return kNoRobotLibraryResult;
}

RobotLibResult NoRobotLibrary::EnumDrives(RobotLibHandle /*robot*/, RobotLibHandle* /*drives*/,
                                          std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  return kNoRobotLibraryResult;
}

RobotLibResult NoRobotLibrary::GetErrorString(RobotLibHandle /*robot*/, std::uint32_t /*code*/,
                                              RobotLibChar* buffer, std::uint32_t length,
                                              std::uint32_t /*flags*/) {
  if (buffer == nullptr || length == 0) return kNoRobotLibraryResult;
  const std::u16string text = ToUtf16(loader_text::kNeedsRobotLibraryText);
  // One unit stays free for the terminator: a length of 10 copies nine units, a length of 1 copies
  // none. The zero check above keeps the subtraction from wrapping.
  const std::size_t copied = std::min<std::size_t>(text.size(), length - 1);
  std::copy_n(text.begin(), copied, buffer);
  buffer[copied] = 0;
  return 0;
}

}  // namespace kestova
