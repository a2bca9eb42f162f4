#pragma once

#include "platform/WindowsError.h"

namespace kestova::posix {

// The Windows error code nearest to an errno value.
WindowsErrorCode WindowsErrorFromErrno(int error_number);

// The errno value whose host text stands for a Windows error code; 0 when the host has no text for
// it.
int ErrnoFromWindowsError(WindowsErrorCode code);

// Records the Windows code for errno as the thread's last Windows error and returns it.
WindowsErrorCode SetLastWindowsErrorFromErrno(int error_number);

}  // namespace kestova::posix
