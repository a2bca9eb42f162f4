#pragma once

#include <string>

namespace kestova {

// The folder of the last firmware file, remembered in the application's registry area
// ("Recent File List", "Last Firmware Dir"), with its trailing separator.

// The folder separator of the host: a backslash on Windows, a slash elsewhere.
wchar_t FolderSeparator();

// Where the file dialog starts when nothing is remembered: "C:\" on Windows, the user's home
// folder with a trailing slash elsewhere.
std::wstring DefaultFirmwareFolder();

// The remembered folder, or `default_folder` when none (or an empty one) is stored.
std::wstring ReadFirmwareFolder(const std::wstring& default_folder);
void WriteFirmwareFolder(const std::wstring& folder);

// The path up to and including its last separator; the path unchanged when it has none.
std::wstring FolderOfPath(const std::wstring& path, wchar_t separator);

// The registry path of the application's "Recent File List" section.
std::wstring RecentFileListKeyPath();

}  // namespace kestova
