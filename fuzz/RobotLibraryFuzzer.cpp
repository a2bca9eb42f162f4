// Feeds arbitrary robot-library answers to everything that reads them: start-up (detection and the
// identity refresh), the status polls of the system actions and the drive re-initialisation, the
// drive trays, and the drive configuration dialog with its registry copy. The library plays by its
// interface's rules only as far as a real one must: it never writes past the room it is given, but
// its results, counts, records, status words and texts are whatever the input says (counts above
// the room, texts without a terminating NUL, lone surrogates, state words of any value). A finding
// is a crash, a sanitizer report, a handle passed to the library that it never handed out, a count
// or text outside what the tool can hold or show, or a wait that runs longer in virtual time than
// its bound.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/DriveConfigDialog.h"
#include "fixtures/FakePrompter.h"
#include "fixtures/FakeView.h"
#include "fixtures/LinkRig.h"
#include "fixtures/ScriptedUsbPrintBus.h"
#include "fixtures/VirtualPauses.h"
#include "loader/KestovaLoader.h"
#include "loader/RobotLibrary.h"
#include "loader/StandInRobotLibrary.h"
#include "platform/RegistryKey.h"
#include "platform/WideText.h"
#include "steps/LoaderDetection.h"
#include "usb/LoaderPort.h"

namespace kestova {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using testing::FakePrompter;
using testing::FakeView;
using testing::ScriptedUsbPrintBus;

const std::wstring k4200DevicePath = testing::LoaderPath(L"0036", L"FUZZ");
const std::wstring kSe3DevicePath = testing::LoaderPath(L"0033", L"FUZZ");

constexpr int kMaxOperations = 8;
constexpr int kMaxRefreshRetries = 3;
// The busy bound of the status poll, with one poll pause of slack and the longest start pause.
constexpr milliseconds kMaxPollTime = minutes{10} + milliseconds{500};
constexpr milliseconds kMaxActionTime = kMaxPollTime + milliseconds{15000};
// The longest text a library buffer holds, and room for the longest context put in front.
constexpr std::size_t kMaxLibraryTextChars = kLibraryTextChars - 1;
constexpr std::size_t kMaxErrorTextChars = kMaxLibraryTextChars + 64;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// A character of the library's is shown as at most four of the tool's: a control character is
// written out ("\x1b").
constexpr std::size_t kShownCharsPerChar = 4;

// A text the tool shows or hands on: no NUL inside, no control character (the library's are
// written out), and valid Unicode, so that it survives UTF-8 (the console, the trace, JSON)
// unchanged. `max_chars` is in the library's characters.
void CheckText(const std::wstring& text, std::size_t max_chars, const char* what) {
  Check(text.size() <= max_chars * kShownCharsPerChar, what);
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    Check(code >= 0x20 && code != 0x7F && (code < 0x80 || code > 0x9F), what);
  }
  Check(FromUtf8(ToUtf8(text)) == text, what);
}

// The robot library of the input. Handles it hands out are remembered: the tool may pass no other.
// A function without a member here (one of the function list, KESTOVA_ROBOTLIB_FUNCTIONS in
// loader/RobotLibFunctions.h, made by StandInRobotLibrary) checks that each handle it is given was
// handed out and answers what the input says.
class FuzzedRobotLibrary final : public StandInRobotLibrary {
 public:
  explicit FuzzedRobotLibrary(FuzzedDataProvider& data) : data_(data) {}

  std::set<RobotLibHandle> robots_given;
  std::set<RobotLibHandle> drives_given;
  int assignments = 0;

  RobotLibResult SetupDebugging(const RobotLibChar* debug_log_path, std::uint32_t,
                                const RobotLibChar* trace_log_path) override {
    Check(debug_log_path != nullptr && trace_log_path != nullptr, "log paths given");
    return Result();
  }
  RobotLibResult EnumRobots(RobotLibHandle* robots, std::uint32_t* count) override {
    return Enumerate(robots, count, robots_given);
  }
  RobotLibResult GetRobotInfo(RobotLibHandle robot, void* info) override {
    Check(robots_given.count(robot) == 1, "robot handle handed out");
    FillRecord(static_cast<std::uint8_t*>(info), kRobotInfoSize);
    return Result();
  }
  RobotLibResult EnumDrives(RobotLibHandle robot, RobotLibHandle* drives,
                            std::uint32_t* count) override {
    Check(robots_given.count(robot) == 1, "robot handle handed out");
    return Enumerate(drives, count, drives_given);
  }
  RobotLibResult GetDriveInfo(RobotLibHandle drive, void* info) override {
    Check(drives_given.count(drive) == 1, "drive handle handed out");
    FillRecord(static_cast<std::uint8_t*>(info), kDriveInfoSize);
    return Result();
  }
  RobotLibResult GetRobotStatus(RobotLibHandle robot, std::uint32_t* status) override {
    Check(robots_given.count(robot) == 1, "robot handle handed out");
    // Mostly ready or busy, so that polls both end and go on; sometimes any word at all.
    switch (data_.ConsumeIntegralInRange<int>(0, 2)) {
      case 0:
        status[0] = kRobotStateReady;
        break;
      case 1:
        status[0] = kRobotStateBusy;
        break;
      default:
        status[0] = data_.ConsumeIntegral<std::uint32_t>();
        break;
    }
    for (std::size_t i = 1; i < kRobotStatusWords; ++i) {
      status[i] = data_.ConsumeIntegral<std::uint32_t>();
    }
    return Result();
  }
  RobotLibResult SystemAction(RobotLibHandle robot, std::uint32_t action) override {
    Check(robots_given.count(robot) == 1, "robot handle handed out");
    Check(action == kActionAlignPrinthead || action == kActionReinitDrives ||
              action == kActionCleanPrinthead,
          "known system action");
    return Result();
  }
  RobotLibResult GetErrorString(RobotLibHandle, std::uint32_t, RobotLibChar* buffer,
                                std::uint32_t length, std::uint32_t flags) override {
    Check(buffer != nullptr && length == kLibraryTextChars && flags == 0, "text buffer of 256");
    const RobotLibResult result = Result();
    switch (data_.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: {  // a terminated text
        const std::size_t size = data_.ConsumeIntegralInRange<std::size_t>(0, length - 1);
        for (std::size_t i = 0; i < size; ++i) buffer[i] = Unit();
        buffer[size] = 0;
        break;
      }
      case 1:  // the whole buffer, no terminator
        for (std::size_t i = 0; i < length; ++i) buffer[i] = NonZeroUnit();
        break;
      default:  // nothing written
        break;
    }
    return result;
  }
  RobotLibResult OpenCloseDrive(RobotLibHandle drive, std::uint32_t mode) override {
    // A tray of a table slot above the drive count goes out with that slot's cleared handle: the
    // tray operations do not compare the index with the count.
    Check(drive == 0 || drives_given.count(drive) == 1, "drive handle handed out");
    Check(mode == kDriveTrayOpen || mode == kDriveTrayClose, "tray mode");
    return Result();
  }
  RobotLibResult SetRoboticDrive(RobotLibHandle robot, RobotLibHandle drive, std::uint32_t flags,
                                 std::uint32_t position) override {
    Check(robots_given.count(robot) == 1, "robot handle handed out");
    Check(drives_given.count(drive) == 1, "drive handle handed out");
    Check(flags == 0 && position <= 1, "robotic place 0 or 1");
    ++assignments;
    return Result();
  }

 protected:
  RobotLibResult Answer(const RobotLibCall& call) override {
    for (const RobotLibHandle handle : call.Handles()) {
      Check(robots_given.count(handle) == 1 || drives_given.count(handle) == 1,
            "handle handed out");
    }
    return Result();
  }

 private:
  // Mostly success (also once the input is used up), sometimes any code, 516 among them.
  RobotLibResult Result() {
    switch (data_.ConsumeIntegralInRange<int>(0, 7)) {
      case 6:
        return 516;
      case 7:
        return data_.ConsumeIntegral<std::uint32_t>();
      default:
        return 0;
    }
  }

  char16_t Unit() { return data_.ConsumeIntegral<char16_t>(); }
  char16_t NonZeroUnit() {
    const char16_t unit = Unit();
    return unit == 0 ? u'S' : unit;
  }

  // A table and its count: the count claimed may be anything, but no more handles are written
  // than the room the caller offered.
  RobotLibResult Enumerate(RobotLibHandle* table, std::uint32_t* count,
                           std::set<RobotLibHandle>& given) {
    Check(table != nullptr && count != nullptr, "table and count given");
    const std::uint32_t room = *count;
    const RobotLibResult result = Result();
    std::uint32_t claimed = 1;
    switch (data_.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        break;  // one, also once the input is used up
      case 1:
        claimed = data_.ConsumeIntegralInRange<std::uint32_t>(0, 12);
        break;
      case 2:
        claimed = data_.ConsumeIntegral<std::uint32_t>();
        break;
      default:
        claimed = 0;
        break;
    }
    const std::uint32_t written = std::min(room, claimed);
    for (std::uint32_t i = 0; i < written; ++i) {
      // Drive handles carry their letter in the low 16 bits; any bits are possible.
      table[i] = data_.ConsumeIntegral<RobotLibHandle>();
      given.insert(table[i]);
    }
    *count = claimed;
    return result;
  }

  // A record as the library fills it: raw bytes over the start, or texts that run to the end of
  // the record without a terminator; what it does not write keeps what the caller had there.
  void FillRecord(std::uint8_t* record, std::size_t size) {
    switch (data_.ConsumeIntegralInRange<int>(0, 2)) {
      case 0: {
        const std::vector<std::uint8_t> bytes =
            data_.ConsumeBytes<std::uint8_t>(data_.ConsumeIntegralInRange<std::size_t>(0, size));
        std::copy(bytes.begin(), bytes.end(), record);
        break;
      }
      case 1:
        for (std::size_t i = 0; i + 1 < size; i += 2) {
          const char16_t unit = NonZeroUnit();
          record[i] = static_cast<std::uint8_t>(unit & 0xFF);
          record[i + 1] = static_cast<std::uint8_t>(unit >> 8);
        }
        break;
      default: {
        // A short model name with the SE-3 mark somewhere in it, then raw bytes.
        const std::size_t at = 4 + 2 * data_.ConsumeIntegralInRange<std::size_t>(0, 4);
        record[at] = 'S';
        record[at + 1] = 0;
        record[at + 2] = 'E';
        record[at + 3] = 0;
        const std::vector<std::uint8_t> bytes =
            data_.ConsumeBytes<std::uint8_t>(data_.ConsumeIntegralInRange<std::size_t>(0, 64));
        std::copy(bytes.begin(), bytes.end(), record + at + 4);
        break;
      }
    }
  }

  FuzzedDataProvider& data_;
};

void CheckLoader(const KestovaLoader& loader) {
  Check(loader.GetDriveCount() <= KestovaLoader::kMaxDrives, "drive count within the table");
  CheckText(loader.GetModelName(), (kRobotInfoSize - kRobotInfoModelNameOffset) / 2, "model name");
  CheckText(loader.GetFirmwareVersion(), (kRobotInfoSize - kRobotInfoFirmwareVersionOffset) / 2,
            "firmware version");
  CheckText(loader.GetLastErrorText(), kMaxErrorTextChars, "last error text");
  CheckText(LoaderIdText(loader), kRobotInfoSize, "ID text");
}

// The drive values the robot library keeps for the current user, as it might have left them.
void WriteLibraryDriveValues(FuzzedDataProvider& data) {
  for (const LoaderModel* model : kLoaderModels) {
    RegistryKey key(RegistryRoot::kCurrentUser, model->registry_key,
                    RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
    Check(key.IsOpen(), "current-user key created");
    // Both values a model's key may hold (a model has one or two places): the library may have
    // left either, whatever the model.
    for (std::uint32_t place = 0; place < 2; ++place) {
      const std::wstring name = DriveValueName(place);
      const auto type = data.ConsumeIntegralInRange<std::uint32_t>(0, 8);
      const std::vector<std::uint8_t> bytes =
          data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, 600));
      key.WriteValue(name, type, bytes);
    }
  }
}

// What the dialog's OK must have copied: each model's values that are not all empty.
void CheckDriveValuesCopied() {
  for (const LoaderModel* model : kLoaderModels) {
    RegistryKey from(RegistryRoot::kCurrentUser, model->registry_key, RegistryKey::KeyModeRead);
    RegistryKey to(RegistryRoot::kUsers, model->default_user_key, RegistryKey::KeyModeRead);
    std::vector<std::wstring> names;
    for (std::uint32_t place = 0; place < model->robotic_places; ++place) {
      names.push_back(DriveValueName(place));
    }
    bool any = false;
    for (const std::wstring& name : names) any = any || !from.ReadString(name).empty();
    if (!any) continue;
    Check(to.IsOpen(), "default-user key written");
    for (const std::wstring& name : names) {
      Check(to.ReadString(name) == from.ReadString(name), "drive value copied unchanged");
    }
  }
}

// The main window's "Configure Drives in Autoloader": re-initialise, the dialog, a refresh.
void ConfigureDrives(FuzzedDataProvider& data, KestovaLoader& loader, FuzzedRobotLibrary& library,
                     Pauses& pauses) {
  const auto start = pauses.Now();
  const bool reinitialised = loader.ReinitDrives();
  Check(pauses.Now() - start <= kMaxPollTime + milliseconds{1000}, "re-initialisation bounded");
  CheckLoader(loader);
  if (!reinitialised) return;

  const bool with_values = data.ConsumeBool();
  if (with_values) WriteLibraryDriveValues(data);
  FakePrompter prompter;
  DriveConfigDialog dialog(loader, prompter);
  FakeView view(dialog);
  view.Open();
  const int rows = static_cast<int>(
      std::min<std::uint32_t>(loader.GetDriveCount(), DriveConfigDialog::kRowCount));
  int robotic_rows = 0;
  for (int row = 0; row < DriveConfigDialog::kRowCount; ++row) {
    const bool shown = row < rows;
    Check(view.IsVisible(DriveConfigDialog::LabelId(row)) == shown, "a row for each drive");
    if (!shown) continue;
    const std::wstring label = view.Text(DriveConfigDialog::LabelId(row));
    CheckText(label, 3 + kDriveInfoSize / 2, "drive label");
    Check(label.size() >= 3 && label.compare(1, 2, L": ") == 0, "drive label form");
    Check(!std::iswlower(static_cast<wint_t>(label[0])), "drive letter upper case");
    const int choices = static_cast<int>(view.Items(DriveConfigDialog::LocationId(row)).size());
    Check(choices == (loader.IsSingleBinModel() ? 2 : 3), "location choices of the model");
    const int choice = data.ConsumeIntegralInRange<int>(-1, choices - 1);
    view.Choose(DriveConfigDialog::LocationId(row), choice);
    if (choice > 0) ++robotic_rows;
    if (data.ConsumeBool()) view.Click(DriveConfigDialog::TrayButtonId(row));
  }
  const int assignments_before = library.assignments;
  const bool accept = data.ConsumeBool();
  if (accept) {
    view.Click(kOkCommandId);
    Check(library.assignments - assignments_before == robotic_rows, "one assignment a row");
    Check(prompter.messages.size() <= static_cast<std::size_t>(robotic_rows),
          "one message a failed assignment");
    for (const auto& message : prompter.messages) {
      CheckText(message.text, kMaxErrorTextChars, "assignment failure text");
    }
    CheckDriveValuesCopied();
  } else {
    view.RequestClose();
    Check(library.assignments == assignments_before, "cancel assigns nothing");
  }
  Check(view.closed(), "dialog closed");
  loader.RefreshRobotInfo();
}

void RunOperation(FuzzedDataProvider& data, KestovaLoader& loader, FuzzedRobotLibrary& library,
                  Pauses& pauses) {
  const auto start = pauses.Now();
  switch (data.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
      loader.WaitWhileBusy();
      Check(pauses.Now() - start <= kMaxPollTime, "status poll bounded");
      break;
    case 1:
      loader.AlignPrinthead();
      Check(pauses.Now() - start <= kMaxActionTime, "printhead alignment bounded");
      break;
    case 2:
      loader.CleanPrinthead();
      Check(pauses.Now() - start <= kMaxActionTime, "printhead cleaning bounded");
      break;
    case 3:
      ConfigureDrives(data, loader, library, pauses);
      break;
    case 4:
      loader.RefreshRobotInfo();
      break;
    case 5: {
      const int drive = data.ConsumeIntegralInRange<int>(-2, 11);
      loader.OpenDriveTray(drive);
      loader.CloseDriveTray(drive);
      Check(loader.GetDriveLetter(drive) == 0 || (drive >= 0 && drive < 10), "letters in table");
      break;
    }
    case 6:
      loader.SetErrorFromCode(data.ConsumeIntegral<std::uint32_t>());
      break;
    default:
      CheckText(
          LibraryErrorText(library, loader.GetRobotHandle(), data.ConsumeIntegral<std::uint32_t>()),
          kMaxLibraryTextChars, "library text");
      break;
  }
  CheckLoader(loader);
}

std::filesystem::path registry_dir;

}  // namespace
}  // namespace kestova

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The registry store of the drive values lives in a folder of its own, emptied for each input.
  kestova::registry_dir = std::filesystem::temp_directory_path() /
                          ("kestova_fuzz_registry_" + std::to_string(::getpid()));
  setenv("KESTOVA_REGISTRY_DIR", kestova::registry_dir.c_str(), 1);
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(kestova::registry_dir, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace kestova;
  FuzzedDataProvider data(bytes, size);
  std::error_code ignored;
  std::filesystem::remove_all(registry_dir, ignored);
  std::filesystem::create_directories(registry_dir, ignored);

  VirtualPauses pauses;
  ScriptedUsbPrintBus bus(pauses);
  FuzzedRobotLibrary library(data);
  LoaderPortList ports;
  const LoaderSeams seams{&library, &pauses, &bus, &ports};
  // A loader device of either model, or none: the refresh ends by looking for it.
  switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      bus.devices.push_back({k4200DevicePath, 1});
      break;
    case 1:
      bus.devices.push_back({kSe3DevicePath, 1});
      break;
    default:
      break;
  }

  // Start-up as the main window runs it: the library, detection, then the refresh with a few
  // retries.
  StartRobotLibrary(library);
  std::wstring error_text;
  std::unique_ptr<KestovaLoader> loader = DetectLoader(seams, &error_text);
  if (loader == nullptr) {
    CheckText(error_text, kMaxErrorTextChars, "detection text");
    return 0;
  }
  const int retries = data.ConsumeIntegralInRange<int>(0, kMaxRefreshRetries);
  for (int i = 0; i <= retries && !loader->RefreshRobotInfo(); ++i) {
    CheckLoader(*loader);
  }
  CheckLoader(*loader);

  const int operations = data.ConsumeIntegralInRange<int>(0, kMaxOperations);
  for (int i = 0; i < operations && data.remaining_bytes() > 0; ++i) {
    RunOperation(data, *loader, library, pauses);
  }
  library.Destroy();
  return 0;
}
