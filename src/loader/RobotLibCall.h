#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "loader/RobotLibFunctions.h"
#include "loader/RobotLibrary.h"

namespace kestova {

// A function of the list as the member of RobotLibrary that stands for it: its name and its
// arguments' kinds. Made from the function list (KESTOVA_ROBOTLIB_FUNCTIONS in
// loader/RobotLibFunctions.h), one a function: grep the list for a function's name.
template <auto member>
struct RobotLibFunction;

// The list line's kinds come in parentheses of their own; the kinds' names are the base's.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KESTOVA_ROBOTLIB_DESCRIPTION(name, argument_bytes, parameters, arguments, kinds) \
  template <>                                                                            \
  struct RobotLibFunction<&RobotLibrary::name> : RobotLibArgumentKinds {                 \
    static constexpr std::string_view kName = #name;                                     \
    static constexpr auto kKinds = KindList kinds;                                       \
  };                                                                                     \
  static_assert(RobotLibArgumentKinds::Agree(&RobotLib_##name,                           \
                                             RobotLibFunction<&RobotLibrary::name>::kKinds));
// NOLINTEND(bugprone-macro-parentheses)
KESTOVA_ROBOTLIB_FUNCTIONS(KESTOVA_ROBOTLIB_DESCRIPTION)
#undef KESTOVA_ROBOTLIB_DESCRIPTION

// One argument of a call, as far as the call is recorded.
struct RobotLibArgument {
  RobotLibArgumentKinds::Kind kind;
  // A handle or a value; for a count, the room it came in with (0 for a null count).
  std::uint32_t number = 0;
  // A text the caller gave (kTextIn), or null.
  const RobotLibChar* text = nullptr;

  // Whether the caller gives the argument's number: a handle, a value or a count's room.
  bool HasNumber() const;
};

// A call of a robot-library function as its kinds describe it, before the library has answered.
struct RobotLibCall {
  std::string_view function;  // without "RobotLib_"
  std::vector<RobotLibArgument> arguments;

  // The numbers the caller gave, in order: each handle, value and count's room.
  std::vector<std::uint32_t> Numbers() const;
  // The handles among the arguments, in order.
  std::vector<RobotLibHandle> Handles() const;
  // "RobotLib_Name(0x520001, 5, text)": the handles in hex, the values in decimal, the texts in
  // UTF-8 ("null" for none); what the library writes is left out.
  std::string Text() const;
};

inline RobotLibArgument ArgumentOf(RobotLibArgumentKinds::Kind kind, std::uint32_t number) {
  return {kind, number, nullptr};
}
inline RobotLibArgument ArgumentOf(RobotLibArgumentKinds::Kind kind, const std::uint32_t* words) {
  const bool count = kind == RobotLibArgumentKinds::kCountInOut && words != nullptr;
  return {kind, count ? *words : 0u, nullptr};
}
inline RobotLibArgument ArgumentOf(RobotLibArgumentKinds::Kind kind, const RobotLibChar* text) {
  return {kind, 0, kind == RobotLibArgumentKinds::kTextIn ? text : nullptr};
}
inline RobotLibArgument ArgumentOf(RobotLibArgumentKinds::Kind kind, const void* /*record*/) {
  return {kind, 0, nullptr};
}

// The call of the function `member` stands for with these arguments, each of its parameter's type.
template <auto member, typename... Parameters>
RobotLibCall CallWith(RobotLibResult (RobotLibrary::* /*member*/)(Parameters...),
                      std::type_identity_t<Parameters>... arguments) {
  using Function = RobotLibFunction<member>;
  static_assert(sizeof...(Parameters) == Function::kKinds.size());
  RobotLibCall call{Function::kName, {}};
  call.arguments.reserve(sizeof...(Parameters));
  std::size_t index = 0;
  (call.arguments.push_back(ArgumentOf(Function::kKinds[index++], arguments)), ...);
  return call;
}

// The call of the function `member` stands for with these arguments.
template <auto member, typename... Arguments>
RobotLibCall CallOf(const Arguments&... arguments) {
  return CallWith<member>(member, arguments...);
}

}  // namespace kestova
