/*
 * Reads the host facts for the report from uname, os-release, the environment and the user
 * database, and packs the finished report entries into a compressed tar through libarchive. The
 * reading functions keep no shared state, and a system or user fact that cannot be read is left
 * empty or out instead of failing the report. When the archive is written, each entry's bytes pass
 * through libarchive's tar and gzip stages into a callback that hands them to a SafeOutputFile.
 * The order there is fixed: create the output, configure and open the archive, write the entries,
 * close the archive, then commit the output.
 */
#include <archive.h>
#include <archive_entry.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <span>

#include "cli/ReportFacts.h"
#include "platform/HostPath.h"
#include "platform/SafeFile.h"
#include "platform/WideText.h"
#include "platform/posix/RegistryStore.h"
#include "usb/linux/VendorUsbDevices.h"

namespace kestova {
namespace {

// The value of one line KEY=VALUE of os-release, its quotes taken off.
std::string OsReleaseValue(const std::string& key) {
  // The second path is tried only when the first could not be opened or read to its end. A file
  // read through without the key ends at eof and gives an empty value at once.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      // The match must start at position 0, so key NAME does not pick up a PRETTY_NAME= line.
      if (line.rfind(key + "=", 0) != 0) continue;
      std::string value = line.substr(key.size() + 1);
      // Only a matching pair is stripped: "A B" in quotes becomes A B, while a lone quote, of size
      // 1, stays as it is.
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

// Takes a C string because getenv and passwd fields may be null; null and empty names are skipped,
// and the text is copied.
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
  // The strings in `entry` point into this buffer, so it has to live until AddOnce has copied
  // them.
  std::vector<char> buffer(16384);
  // A return of 0 with `found` still null means that the user has no record; the names from the
  // environment then stand alone.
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

std::string SettingsStoreName() { return ShownPath(PathFromFs(RegistryStoreDirectory())); }

std::optional<std::string> WriteReportArchive(const std::wstring& file,
                                              const std::vector<ArchiveEntry>& entries,
                                              std::time_t time) {
  const std::string named = "cannot write the report '" + ShownPath(file) + "': ";
  std::wstring refused;
  std::wstring reason;
  const std::unique_ptr<SafeOutputFile> output =
      SafeOutputFile::Create(file, &refused, SafeOutputFile::kUsualMode, &reason);
  // A device, a FIFO, a folder or a link is named as such; a system's failure as the report's.
  if (output == nullptr) return reason.empty() ? ToUtf8(refused) : named + ToUtf8(reason);
  // Declared after `output` so that it is destroyed first: freeing an archive that is still open
  // can call the write callback, which uses `output`.
  const std::unique_ptr<archive, ArchiveCloser> out(archive_write_new());
  auto written_failure = [&]() -> std::string {
    return output->Reason().empty() ? ToUtf8(output->Error()) : named + ToUtf8(output->Reason());
  };
  // Gives up the output, then picks the message. The output's own error goes first, because a
  // failed write reaches libarchive only as the callback's -1 and its error string would not tell
  // the cause.
  auto failure = [&](const std::string& what) -> std::optional<std::string> {
    output->Drop();
    if (!output->Error().empty()) return written_failure();
    const char* why = out != nullptr ? archive_error_string(out.get()) : nullptr;
    std::string text = named + what;
    if (why != nullptr) text += std::string(" (") + why + ")";
    return text;
  };
  if (out == nullptr) return failure("out of memory");
  // Format and filter have to be set before the archive is opened. A last block size of 1 leaves
  // the final block unpadded.
  if (archive_write_set_format_pax_restricted(out.get()) != ARCHIVE_OK ||
      archive_write_add_filter_gzip(out.get()) != ARCHIVE_OK ||
      // Every block as it is made, in one piece: the archive's bytes go through the output file.
      archive_write_set_bytes_in_last_block(out.get(), 1) != ARCHIVE_OK) {
    return failure("no gzip-compressed tar format");
  }
  const auto write = [](archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
    auto* target = static_cast<SafeOutputFile*>(data);
    if (!target->Write(std::span(static_cast<const std::uint8_t*>(buffer), length))) return -1;
    return static_cast<la_ssize_t>(length);
  };
  if (archive_write_open2(out.get(), output.get(), nullptr, write, nullptr, nullptr) !=
      ARCHIVE_OK) {
    return failure("it cannot be created");
  }
  for (const ArchiveEntry& item : entries) {
    const std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                         archive_entry_free);
    archive_entry_set_pathname(entry.get(), item.name.c_str());
    // The tar header carries the size ahead of the data, so it must be set before the header is
    // written and equal the bytes that follow.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.content.size()));
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_mtime(entry.get(), time, 0);
    // archive_write_data returns the count it took, so a short write counts as a failure too; an
    // empty entry passes as 0 equal to 0.
    if (archive_write_header(out.get(), entry.get()) != ARCHIVE_OK ||
        archive_write_data(out.get(), item.content.data(), item.content.size()) !=
            static_cast<la_ssize_t>(item.content.size())) {
      return failure("writing " + item.name + " failed");
    }
  }
  // Closing pushes the tar end marker and the gzip trailer through the callback, so it must
  // succeed before Commit, or a truncated archive would take the file's name.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return failure("it could not be completed");
  if (!output->Commit()) return written_failure();
  return std::nullopt;
}

}  // namespace kestova
