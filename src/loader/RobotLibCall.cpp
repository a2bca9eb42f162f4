/*
 * Turns a robot-library call held as data into its numbers, its handles or one line of text,
 * walking the arguments in order and choosing by kind.
 */
#include "loader/RobotLibCall.h"

#include <cstdio>

#include "platform/WideText.h"

namespace kestova {

bool RobotLibArgument::HasNumber() const {
  return kind == RobotLibArgumentKinds::kHandle || kind == RobotLibArgumentKinds::kValue ||
         kind == RobotLibArgumentKinds::kCountInOut;
}

// Arguments without a number leave no gap, so an index here need not be the argument's own.
std::vector<std::uint32_t> RobotLibCall::Numbers() const {
  std::vector<std::uint32_t> numbers;
  for (const RobotLibArgument& argument : arguments) {
    if (argument.HasNumber()) numbers.push_back(argument.number);
  }
  return numbers;
}

std::vector<RobotLibHandle> RobotLibCall::Handles() const {
  std::vector<RobotLibHandle> handles;
  for (const RobotLibArgument& argument : arguments) {
    if (argument.kind == RobotLibArgumentKinds::kHandle) handles.push_back(argument.number);
  }
  return handles;
}

// Handle 26 and value 2 end the text with "(0x1A, 2)"; a kCountInOut argument is in Numbers() but
// left out here.
std::string RobotLibCall::Text() const {
  std::string text = "RobotLib_";
  text += function;
  text += '(';
  bool first = true;
  for (const RobotLibArgument& argument : arguments) {
    std::string shown;
    switch (argument.kind) {
      case RobotLibArgumentKinds::kHandle: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(argument.number));
        shown = hex;
        break;
      }
      case RobotLibArgumentKinds::kValue:
        shown = std::to_string(argument.number);
        break;
      case RobotLibArgumentKinds::kTextIn:
        // Tested first, since a std::u16string must not be built from a null pointer.
        shown = argument.text == nullptr ? std::string("null")
                                         : ToUtf8(FromUtf16(std::u16string(argument.text)));
        break;
      default:  // written by the library
        continue;
    }
    if (!first) text += ", ";
    text += shown;
    // Reached only by shown arguments, so a skipped leading one brings no stray comma.
    first = false;
  }
  return text + ")";
}

}  // namespace kestova
