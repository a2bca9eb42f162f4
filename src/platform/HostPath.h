#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestova {

// Paths are wide texts, as every text of the tool. On POSIX a path is bytes, which need not be
// UTF-8: each byte that is no part of a UTF-8 character is carried as one of U+DC80..U+DCFF (no
// UTF-8 text holds these), so that a path goes back to the system exactly as it came, and
// ShownText writes it as "\xNN". Nothing here throws.

// A path as the command line, the environment or the system gave it (on Windows, the UTF-8 that
// the program made of the system's wide text).
std::wstring PathFromHost(std::string_view bytes);
// The bytes of `path` for the system's calls (POSIX); UTF-8 elsewhere.
std::string PathToHost(std::wstring_view path);

// The same paths as std::filesystem holds them, for the code that works with it.
std::filesystem::path FsPath(std::wstring_view path);
std::wstring PathFromFs(const std::filesystem::path& path);

// `path` (or any text from outside) as the console's messages show it: ShownText of it, in UTF-8.
std::string ShownPath(std::wstring_view path);

}  // namespace kestova
