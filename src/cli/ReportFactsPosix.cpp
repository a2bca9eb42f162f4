#include <archive.h>
#include <archive_entry.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

#include "cli/ReportFacts.h"
#include "platform/posix/RegistryStore.h"
#include "usb/linux/VendorUsbDevices.h"

namespace kestova {
namespace {

// The value of one line KEY=VALUE of os-release, its quotes taken off.
std::string OsReleaseValue(const std::string& key) {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key + "=", 0) != 0) continue;
      std::string value = line.substr(key.size() + 1);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    if (in.eof()) return {};
  }
  return {};
}

void AddOnce(std::vector<std::string>* names, const char* name) {
  if (name == nullptr || *name == '\0') return;
  if (std::find(names->begin(), names->end(), name) == names->end()) names->emplace_back(name);
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

}  // namespace

PlatformFacts ReadPlatformFacts() {
  PlatformFacts facts;
  utsname name{};
  if (::uname(&name) == 0) {
    facts.system = name.sysname;
    facts.release = name.release;
    facts.machine = name.machine;
  }
  facts.distribution = OsReleaseValue("PRETTY_NAME");
  return facts;
}

PrivateNames ReadPrivateNames() {
  PrivateNames names;
  AddOnce(&names.homes, std::getenv("HOME"));
  AddOnce(&names.users, std::getenv("USER"));
  AddOnce(&names.users, std::getenv("LOGNAME"));
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr) {
    AddOnce(&names.homes, found->pw_dir);
    AddOnce(&names.users, found->pw_name);
  }
  // The root folder is no one's home to hide: every path would lose its first slash.
  names.homes.erase(std::remove(names.homes.begin(), names.homes.end(), "/"), names.homes.end());
  return names;
}

std::vector<UsbDeviceFacts> ReadVendorUsbDevices(std::string_view vendor_id) {
  return ListUsbDevicesOfVendor("/sys", vendor_id);
}

std::string SettingsStoreName() { return RegistryStoreDirectory().string(); }

std::optional<std::string> WriteReportArchive(const std::filesystem::path& file,
                                              const std::vector<ArchiveEntry>& entries,
                                              std::time_t time) {
  std::filesystem::path partial = file;
  partial += ".partial";
  const std::unique_ptr<archive, ArchiveCloser> out(archive_write_new());
  auto failure = [&](const std::string& what) -> std::optional<std::string> {
    const char* why = archive_error_string(out.get());
    std::string text = "cannot write the report '" + file.string() + "': " + what;
    if (why != nullptr) text += std::string(" (") + why + ")";
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return text;
  };
  if (out == nullptr) return "cannot write the report '" + file.string() + "': out of memory";
  if (archive_write_set_format_pax_restricted(out.get()) != ARCHIVE_OK ||
      archive_write_add_filter_gzip(out.get()) != ARCHIVE_OK) {
    return failure("no gzip-compressed tar format");
  }
  if (archive_write_open_filename(out.get(), partial.c_str()) != ARCHIVE_OK) {
    return failure("it cannot be created");
  }
  for (const ArchiveEntry& item : entries) {
    const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                         archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_mtime(entry.get(), time, 0);
    if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK ||
        archive_write_data(out.get(), item.content.data(), item.content.size()) !=
            static_cast<la_ssize_t>(item.content.size())) {
      return failure("writing " + item.name + " failed");
    }
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return failure("it could not be completed");
  std::error_code error;
  std::filesystem::rename(partial, file, error);
  if (error) return failure(error.message());
  return std::nullopt;
}

}  // namespace kestova
