#pragma once

#include <windows.h>

#include <string>

namespace kestova {

// How every system message is asked for: from the system's table, in the user's language, with
// inserts such as "%1" left as they stand. No caller has arguments for them, and without the
// flag the system gives no text at all for such a message (error 193, a library built for
// another processor, is one).
inline constexpr DWORD kSystemMessageFlags =
    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The system's whole message for `code` in a buffer the system sizes, line breaks as the system
// wrote them; empty when the system has no message for the code.
std::wstring AllocatedSystemMessage(DWORD code);

}  // namespace kestova
