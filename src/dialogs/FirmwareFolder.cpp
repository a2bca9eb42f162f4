/*
 * Keeps the folder of the last chosen firmware file in a per-user registry value and supplies a
 * starting folder when none is stored. A caller passes the default into the read, lets the
 * operator choose, then cuts the chosen path down to its folder and writes that back.
 */
#include "dialogs/FirmwareFolder.h"

#include <cstdlib>

#include "dialogs/MainWindowTexts.h"
#include "platform/RegistryKey.h"
#include "platform/WideText.h"
#include "steps/StepTexts.h"

namespace kestova {

wchar_t FolderSeparator() {
#ifdef _WIN32
  return L'\\';
#else
  return L'/';
#endif
}

std::wstring DefaultFirmwareFolder() {
#ifdef _WIN32
  return L"C:\\";
#else
  const char* home = std::getenv("HOME");
  std::wstring folder = home != nullptr ? FromUtf8(home) : std::wstring();
  // An unset or empty HOME gives "/", and "/home/user" becomes "/home/user/".
  if (folder.empty() || folder.back() != L'/') folder.push_back(L'/');
  return folder;
#endif
}

std::wstring RecentFileListKeyPath() {
  return std::wstring(L"Software\\") + main_window_text::kRegistryKeyName + L"\\" +
         step_text::kAppName + L"\\" + main_window_text::kRecentFileListSection;
}

std::wstring ReadFirmwareFolder(const std::wstring& default_folder) {
  RegistryKey key(RegistryRoot::kCurrentUser, RecentFileListKeyPath(), RegistryKey::KeyModeRead);
  if (!key.IsOpen()) return default_folder;
  std::wstring folder = key.ReadString(main_window_text::kLastFirmwareDirValue);
  return folder.empty() ? default_folder : folder;
}

void WriteFirmwareFolder(const std::wstring& folder) {
  RegistryKey key(RegistryRoot::kCurrentUser, RecentFileListKeyPath(),
                  RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  // When the key can be neither opened nor created, the folder is simply not remembered and the
  // caller hears nothing.
  if (key.IsOpen()) key.WriteString(main_window_text::kLastFirmwareDirValue, folder);
}

std::wstring FolderOfPath(const std::wstring& path, wchar_t separator) {
  const std::size_t last = path.rfind(separator);
  if (last == std::wstring::npos) return path;
  // The separator stays on: "C:\fw\a.fzp" gives "C:\fw\".
  return path.substr(0, last + 1);
}

}  // namespace kestova
