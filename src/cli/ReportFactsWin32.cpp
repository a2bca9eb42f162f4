// The support report's facts and archive on Windows: the system's version and edition, the
// profile and user names, the vendor's USB devices as SetupAPI lists them, and a ZIP archive.
#include <windows.h>

#include <memory>
#include <sstream>
#include <string>

#include "cli/ReportFacts.h"
#include "platform/HostPath.h"
#include "platform/SafeFile.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "usb/win32/VendorUsbDevices.h"

namespace kestova {
namespace {

constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::string MachineValue(const wchar_t* name) {
  wchar_t value[256] = {};
  DWORD size = sizeof value - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kVersionKey, name, RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return ToUtf8(value);
}

std::string Environment(const wchar_t* name) {
  wchar_t value[32768] = {};
  const DWORD length = GetEnvironmentVariableW(name, value, 32767);
  if (length == 0 || length >= 32767) return {};
  return ToUtf8(value);
}

void AddOnce(std::vector<std::string>* names, const std::string& name) {
  if (name.empty()) return;
  for (const std::string& known : *names) {
    if (known == name) return;
  }
  names->push_back(name);
}

// The version the system itself reports (GetVersionEx answers as the program's manifest asks).
std::string SystemRelease() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get_version = reinterpret_cast<RtlGetVersionFunction>(
      ntdll != nullptr ? reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (get_version == nullptr || get_version(&version) != 0) return {};
  return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
         "." + std::to_string(version.dwBuildNumber);
}

// Wine says which of its versions stands in for Windows: worth a line in a report.
std::string WineVersion() {
  using WineVersionFunction = const char*(CDECL*)();
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto wine_version = reinterpret_cast<WineVersionFunction>(
      ntdll != nullptr ? reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))
                       : nullptr);
  return wine_version != nullptr ? wine_version() : "";
}

std::string MachineName(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      return "AMD64";
    case PROCESSOR_ARCHITECTURE_INTEL:
      return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64:
      return "ARM64";
    default:
      return "architecture " + std::to_string(architecture);
  }
}

}  // namespace

PlatformFacts ReadPlatformFacts() {
  PlatformFacts facts;
  facts.system = "Windows";
  facts.release = SystemRelease();
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  facts.machine = MachineName(system.wProcessorArchitecture);
  facts.distribution = MachineValue(L"ProductName");
  const std::string display_version = MachineValue(L"DisplayVersion");
  if (!display_version.empty()) facts.distribution += " " + display_version;
  if (const std::string wine = WineVersion(); !wine.empty()) {
    facts.distribution += " (Wine " + wine + ")";
  }
  return facts;
}

PrivateNames ReadPrivateNames() {
  PrivateNames names;
  AddOnce(&names.homes, Environment(L"USERPROFILE"));
  const std::string drive = Environment(L"HOMEDRIVE");
  const std::string path = Environment(L"HOMEPATH");
  if (!drive.empty() && !path.empty() && path != "\\") AddOnce(&names.homes, drive + path);
  AddOnce(&names.users, Environment(L"USERNAME"));
  wchar_t user[257] = {};
  DWORD size = 257;
  if (GetUserNameW(user, &size)) AddOnce(&names.users, ToUtf8(user));
  return names;
}

std::vector<UsbDeviceFacts> ReadVendorUsbDevices(std::string_view vendor_id) {
  return ListUsbDevicesOfVendor(vendor_id);
}

std::string SettingsStoreName() {
  return "the Windows registry (HKEY_CURRENT_USER, and HKEY_USERS\\.DEFAULT for the default user)";
}

std::optional<std::string> WriteReportArchive(const std::wstring& file,
                                              const std::vector<ArchiveEntry>& entries,
                                              std::time_t time) {
  const std::string named = "cannot write the report '" + ShownPath(file) + "': ";
  // The archive is small (the trace's tail at most beside a few texts): made whole in memory,
  // then written beside its target and put in its place.
  std::ostringstream zip(std::ios::binary);
  if (const std::optional<std::string> why = WriteZip(zip, entries, time)) return named + *why;
  std::wstring refused;
  std::wstring reason;
  const std::unique_ptr<SafeOutputFile> output =
      SafeOutputFile::Create(file, &refused, SafeOutputFile::kUsualMode, &reason);
  // A folder or a link is named as such; a system's failure as the report's.
  if (output == nullptr) return reason.empty() ? ToUtf8(refused) : named + ToUtf8(reason);
  const std::string bytes = zip.str();
  if (!output->Write(std::string_view(bytes)) || !output->Commit()) {
    output->Drop();
    return output->Reason().empty() ? ToUtf8(output->Error()) : named + ToUtf8(output->Reason());
  }
  return std::nullopt;
}

}  // namespace kestova
