#pragma once

// What every fuzzer here does with a broken invariant: says which, and aborts, so that the fuzzer
// keeps the input.
#include <cstdio>
#include <cstdlib>

namespace kestova::fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

}  // namespace kestova::fuzz
