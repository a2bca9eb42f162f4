#pragma once

#include <filesystem>
#include <optional>

namespace kestova {

// Where the last trace that either program wrote lies (--trace FILE), kept in the settings store
// so that the support report can take the trace of the last command that kept one.
void RememberLastTrace(const std::filesystem::path& file);

// The file RememberLastTrace kept last, made absolute when it was kept; none when no trace was
// kept (or the store cannot be read). The file may have gone since.
std::optional<std::filesystem::path> LastTrace();

}  // namespace kestova
