#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestova {

// Where the last trace that either program wrote lies (--trace FILE), kept in the settings store
// so that the support report can take the trace of the last command that kept one.
// `file` is a path as HostPath.h carries it; false when the store did not take it, with the
// store's place and reason in `failure` when given.
bool RememberLastTrace(std::wstring_view file, std::wstring* failure = nullptr);

// The file RememberLastTrace kept last, made absolute when it was kept; none when no trace was
// kept (or the store cannot be read). The file may have gone since.
std::optional<std::wstring> LastTrace();

}  // namespace kestova
