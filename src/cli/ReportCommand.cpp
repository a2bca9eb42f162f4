#include "cli/ReportCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "binding/LastTrace.h"
#include "binding/LoaderBinding.h"
#include "cli/InputFile.h"
#include "cli/StatusCommand.h"
#include "loader/KestovaLoader.h"
#include "platform/DynamicLibrary.h"
#include "platform/HostPath.h"
#include "platform/RegistryKey.h"
#include "platform/SafeFile.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "usb/LoaderModels.h"
#include "usb/LoaderPort.h"

#ifndef KESTOVA_VERSION
#define KESTOVA_VERSION "0.0.0"
#endif

namespace kestova {
namespace {

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Replaces each `name` in `text` where `fits(at, end)` says it stands on its own.
template <typename Fits>
void ReplaceWhere(std::string* text, const std::string& name, const std::string& by, Fits fits) {
  std::size_t at = 0;
  while ((at = text->find(name, at)) != std::string::npos) {
    const std::size_t end = at + name.size();
    if (fits(at, end)) {
      text->replace(at, name.size(), by);
      at += by.size();
    } else {
      at = end;
    }
  }
}

std::vector<std::string> LongestFirst(std::vector<std::string> names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return names;
}

std::string UtcStamp(std::chrono::system_clock::time_point now, const char* date_sep,
                     const char* between, const char* time_sep, const char* after) {
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::seconds>(now - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%04d%s%02u%s%02u%s%02d%s%02d%s%02d%s",
                static_cast<int>(date.year()), date_sep, static_cast<unsigned>(date.month()),
                date_sep, static_cast<unsigned>(date.day()), between,
                static_cast<int>(time.hours().count()), time_sep,
                static_cast<int>(time.minutes().count()), time_sep,
                static_cast<int>(time.seconds().count()), after);
  return text;
}

// The most of the last trace the report keeps: its end, where the failure is.
constexpr std::uintmax_t kTraceTailBytes = 8u << 20;

// Every text of `document` hidden as HidePrivateNames does; names of members stay.
void HideInDocument(Json* document, const PrivateNames& names) {
  if (document->is_string()) {
    *document = HidePrivateNames(document->get<std::string>(), names);
    return;
  }
  if (!document->is_structured()) return;
  for (Json& member : *document) HideInDocument(&member, names);
}

Json ProgramJson() {
  const PlatformFacts platform = ReadPlatformFacts();
  return Json{{"name", cli_text::kProgram},
              {"version", KESTOVA_VERSION},
              {"platform",
               {{"system", platform.system},
                {"release", platform.release},
                {"machine", platform.machine},
                {"distribution", platform.distribution}}}};
}

Json RobotLibraryJson(const CommandLineOptions& binding, const std::string& load_failure) {
  const LibraryFileFacts facts = DescribeLibraryFile(RobotLibraryPath(binding, ""));
  const char* in_use = !load_failure.empty() ? "none: it did not load, so the direct link was used"
                       : binding.direct_link ? "none: the direct link loads no library"
                       : binding.virtual_model ? "none: the virtual loader stands in for it"
                                               : "this file";
  Json library{{"in_use", in_use}, {"file", ShownPath(facts.file)}, {"present", facts.present}};
  if (!load_failure.empty()) library["load_failure"] = ShownUtf8(load_failure);
  if (!facts.present) return library;
  library["size"] = facts.size;
  library["machine"] = ToUtf8(facts.machine);
  library["version"] = facts.version.empty() ? Json(nullptr) : Json(ToUtf8(facts.version));
  return library;
}

// What stands for the look when no loader was found: the detection's own words.
StatusLook NoLoaderLook(const std::string& detection) {
  return StatusLook{Json{{"found", false}}, "No loader was found: " + detection + "\n", detection};
}

Json UsbJson(const KestovaLoader* loader) {
  Json port = nullptr;
  if (const LoaderPort* used = loader != nullptr ? loader->GetPort() : nullptr; used != nullptr) {
    port = Json{{"path", ShownPath(used->Path())}, {"name", ShownPath(used->Name())}};
  }
  Json devices = Json::array();
  for (const UsbDeviceFacts& device : ReadVendorUsbDevices(kLoaderVendorId)) {
    devices.push_back({{"name", device.name},
                       {"vendor_id", device.vendor_id},
                       {"product_id", device.product_id},
                       {"manufacturer", device.manufacturer},
                       {"product", device.product},
                       {"serial", device.serial},
                       {"speed_mbps", device.speed_mbps},
                       {"drivers", device.drivers},
                       {"nodes", device.nodes}});
  }
  return Json{{"vendor_id", kLoaderVendorId}, {"loader_port", port}, {"devices", devices}};
}

// The robot library's drive values of one model, as the drive assignment leaves them: one for each
// robotic place; null when its key is not there.
Json DriveValuesJson(RegistryRoot root, const wchar_t* key_path, const LoaderModel& model) {
  const RegistryKey key(root, key_path, RegistryKey::KeyModeRead);
  if (!key.IsOpen()) return nullptr;
  Json values = Json::object();
  for (std::uint32_t place = 0; place < model.robotic_places; ++place) {
    values[ToUtf8(DriveValueName(place))] = ToUtf8(key.ReadString(DriveValueName(place)));
  }
  return values;
}

Json SettingsJson() {
  Json current_user = Json::object();
  Json default_user = Json::object();
  for (const LoaderModel* model : OfferedModels()) {
    const std::string name = ToUtf8(model->model_name);
    current_user[name] = DriveValuesJson(RegistryRoot::kCurrentUser, model->registry_key, *model);
    default_user[name] = DriveValuesJson(RegistryRoot::kUsers, model->default_user_key, *model);
  }
  return Json{{"store", SettingsStoreName()},
              {"current_user", current_user},
              {"default_user", default_user}};
}

// What the report says of the last trace; `content` gets its end when its file is there. The
// path came from the settings store and may have been replaced since: only a regular file of the
// running user's or root's own is read, never through a link.
Json LastTraceJson(std::string* content) {
  const std::optional<std::wstring> file = LastTrace();
  if (!file) return Json{{"kept", false}, {"why", "no command has been run with --trace FILE"}};
  Json trace{{"file", ShownPath(*file)}};
  InputResult read = ReadInputFile(*file, {.limit = kTraceTailBytes,
                                           .keep_tail = true,
                                           .follow_link = false,
                                           .owned_by_us_or_root = true});
  if (read.outcome != InputResult::Outcome::kRead) {
    trace["kept"] = false;
    trace["why"] = read.outcome == InputResult::Outcome::kMissing
                       ? std::string("the file is not there any more")
                       : ToUtf8(read.error);
    return trace;
  }
  *content = std::move(read.content.bytes);
  trace["kept"] = true;
  trace["bytes"] = read.content.size;
  trace["skipped_bytes"] = read.content.skipped;
  return trace;
}

// The folder the archive's files lie in: its own name less the archive's suffix, so that it
// unpacks into a folder of its own.
std::string ArchiveFolder(const std::string& file) {
  std::string name = ShownPath(PathFromFs(FsPath(PathFromHost(file)).filename()));
  for (const char* suffix : {".tar.gz", ".tgz", ".zip"}) {
    if (name.ends_with(suffix)) name.resize(name.size() - std::char_traits<char>::length(suffix));
  }
  return name.empty() || name == "." || name == ".." ? "kestova-report" : name;
}

}  // namespace

std::string HidePrivateNames(std::string text, const PrivateNames& names) {
  for (const std::string& home : LongestFirst(names.homes)) {
    // "/home/al" is not the start of "/home/alice".
    ReplaceWhere(&text, home, "~", [&text](std::size_t, std::size_t end) {
      return end == text.size() || (!IsWordCharacter(text[end]) && text[end] != '.');
    });
  }
  for (const std::string& user : LongestFirst(names.users)) {
    ReplaceWhere(&text, user, "<user>", [&text](std::size_t at, std::size_t end) {
      return (at == 0 || !IsWordCharacter(text[at - 1])) &&
             (end == text.size() || !IsWordCharacter(text[end]));
    });
  }
  return text;
}

std::string DefaultReportName(std::chrono::system_clock::time_point now) {
  return "kestova-report-" + UtcStamp(now, "", "-", "", "") + kReportArchiveSuffix;
}

std::optional<Failure> ReportCommand::Prepare() {
  // A device, a FIFO, a folder or a link named for the archive is refused before the loader is
  // looked at; the archive itself is refused the same way when it is written.
  if (options().file.empty()) return std::nullopt;
  if (std::optional<std::string> refused = OutputRefused(options().file)) {
    return Failure{cli_exit::kUsage, *refused};
  }
  return std::nullopt;
}

std::optional<Failure> ReportCommand::Run() {
  const auto now = console().clock();
  const std::string file = options().file.empty() ? DefaultReportName(now) : options().file;
  Operation("Looking at the loader");
  const StatusLook look =
      HasLoader() ? LookAtLoader(loader(), VirtualLoader()) : NoLoaderLook(DetectionFailure());
  Json loader_part = look.document;
  if (!look.failure.empty()) loader_part["failure"] = look.failure;

  Json report{{"format", "kestova-support-report"},
              {"version", 1},
              {"made", UtcStamp(now, "-", "T", ":", "Z")},
              {"program", ProgramJson()},
              {"robot_library", RobotLibraryJson(options().binding, LibraryFailure())},
              {"loader", loader_part},
              {"usb", UsbJson(HasLoader() ? &loader() : nullptr)},
              {"settings", SettingsJson()}};
  std::string trace;
  report["last_trace"] = LastTraceJson(&trace);

  const PrivateNames names = ReadPrivateNames();
  HideInDocument(&report, names);
  const std::string folder = HidePrivateNames(ArchiveFolder(file), names) + '/';
  std::vector<ArchiveEntry> entries{{folder + "report.json", report.dump(2) + '\n'},
                                    {folder + "status.txt", HidePrivateNames(look.text, names)}};
  if (report["last_trace"]["kept"] == true) {
    entries.push_back({folder + "last-trace.txt", HidePrivateNames(trace, names)});
  }
  // The report is written whole or not at all: a stop asked for by now ends the run without it.
  if (Stopping()) return Stopped(cli_text::kStoppedNothingDone);
  Operation("Writing the report");
  if (const std::optional<std::string> failure = WriteReportArchive(
          PathFromHost(file), entries, std::chrono::system_clock::to_time_t(now))) {
    return Failure{cli_exit::kFailure, *failure};
  }
  Json parts = Json::array();
  std::string listed;
  for (const ArchiveEntry& entry : entries) {
    const std::string part = entry.name.substr(folder.size());
    parts.push_back(part);
    listed += (listed.empty() ? "" : ", ") + part;
  }
  std::string text = "Support report written to " + Shown(file) + " (" + listed + ")\n";
  if (!HasLoader()) {
    text += "No loader was found: " + look.failure + '\n';
  } else if (!look.failure.empty()) {
    text += "The loader did not answer in full: " + look.failure + '\n';
  }
  Emit(Json{{"file", Shown(file)},
            {"folder", folder.substr(0, folder.size() - 1)},
            {"parts", parts},
            {"loader_found", HasLoader()},
            {"loader_answered", look.failure.empty()}},
       text);
  return std::nullopt;
}

}  // namespace kestova
