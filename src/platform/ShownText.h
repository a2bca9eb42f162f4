#pragma once

#include <string>
#include <string_view>

namespace kestova {

// Texts that come from outside (a file, a device, the robot library, a path) are shown with every
// control character written out, so that no escape sequence reaches a terminal and no line break
// forges a line of ours: "\x1b" for ESC, "\x0a" for a line feed. The C0 controls, DEL and the C1
// controls are written so; so are the bytes of a path that are not UTF-8 (HostPath.h), as the
// bytes they stand for. Everything else is kept.
std::wstring ShownText(std::wstring_view text);

// The same for UTF-8 text (or bytes that may not be): a byte that is no part of a UTF-8 character
// is written as "\xNN" too.
std::string ShownUtf8(std::string_view text);

// ShownUtf8 of each line of a text of ours that holds texts from outside: its line breaks stay,
// every other control character is written out.
std::string ShownLines(std::string_view text);

}  // namespace kestova
