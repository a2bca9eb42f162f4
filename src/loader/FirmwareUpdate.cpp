// Loading a firmware file into the loader: one write over the direct USB link, a pause while the
// loader restarts, and the new version read back through the robot library.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "loader/KestovaLoader.h"
#include "loader/LoaderTexts.h"
#include "platform/DiskFile.h"
#include "platform/Pauses.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"

namespace kestova {
namespace {

// The loader takes this long to take the new firmware and answer the robot library again.
constexpr Pauses::Duration kFirmwareRestartPause{30000};

constexpr wchar_t kOpenFileFailedText[] = L"Failed to open firmware file for reading - ";
constexpr wchar_t kReadFileFailedText[] = L"Failed to read firmware file - ";
constexpr wchar_t kUpdateFailedText[] = L"Failed to update firmware - ";
constexpr wchar_t kIdentityFailedText[] =
    L"Failed to get robot information after firmware update - ";
constexpr wchar_t kFileTooLargeText[] = L"The firmware file is too large to send in one transfer";
constexpr wchar_t kFileEmptyText[] = L"The firmware file is empty";

// The transfer takes its length as an int, so that is the largest file one write can carry
// (files of 4 GiB or more are far beyond it).
constexpr std::int64_t kLargestFirmwareFile = std::numeric_limits<int>::max();

}  // namespace

bool KestovaLoader::UpdateFirmware(const std::wstring& file_path) {
  std::unique_ptr<ReadableFile> made = seams_.make_file ? seams_.make_file() : nullptr;
  if (made == nullptr) made = std::make_unique<DiskFile>();
  ReadableFile& file = *made;
  if (!file.OpenForReading(file_path)) {
    last_error_text_ = kOpenFileFailedText + file.ErrorText();
    return false;
  }

  // Both checks come before any buffer exists: a failed size must not become a length, and a
  // size cut to its low bits would send part of the file as if it were all of it.
  const std::int64_t size = file.Size();
  if (size < 0) {
    last_error_text_ = kReadFileFailedText + file.ErrorText();
    return false;
  }
  if (size > kLargestFirmwareFile) {
    last_error_text_ = std::wstring(kReadFileFailedText) + kFileTooLargeText;
    return false;
  }
  // Nothing to send: a zero-byte transfer would be taken for an update that worked.
  if (size == 0) {
    last_error_text_ = std::wstring(kReadFileFailedText) + kFileEmptyText;
    return false;
  }
  const auto length = static_cast<std::uint32_t>(size);

  std::vector<std::uint8_t> buffer;
  try {
    buffer.assign(length, 0);
  } catch (const std::bad_alloc&) {
    last_error_text_ = kReadFileFailedText + WindowsErrorText(win_error::kNotEnoughMemory);
    return false;
  }

  std::uint32_t bytes_read = 0;
  if (!file.Read(buffer.data(), length, &bytes_read)) {
    last_error_text_ = kReadFileFailedText + file.ErrorText();
    return false;
  }
  // A file that shrank under us would otherwise go out padded with zeros.
  if (bytes_read != length) {
    last_error_text_ = kReadFileFailedText + WindowsErrorText(win_error::kHandleEof);
    return false;
  }

  // A loader that got part of a firmware image has not been updated: a short write fails here too.
  if (!WriteToPort(buffer.data(), static_cast<int>(length), nullptr, 0)) {
    PrefixError(kUpdateFailedText);
    return false;
  }

  pauses().Pause(kFirmwareRestartPause);

  // Without the library the new version cannot be read: a valid status packet is the sign that
  // the loader restarted and answers again.
  if (IsDirectLink()) return ConfirmAnswerAfterFirmware();

  // The loader restarted; the library has to find it again. Its answer is not needed.
  std::array<RobotLibHandle, kRobotTableSize> robots{};
  std::uint32_t robot_count = kRobotTableSize;
  library().EnumRobots(robots.data(), &robot_count);

  // Read into a record of our own so that a failed call cannot disturb the identity we hold.
  RobotInfoRecord info{};
  const RobotLibResult result = library().GetRobotInfo(robot_, info.data());
  if (result != 0) {
    CallFailed(L"RobotLib_GetRobotInfo", result);
    PrefixError(kIdentityFailedText);
    return false;
  }
  robot_info_ = info;
  firmware_version_ = ShownText(ReadUtf16LeText(info, kRobotInfoFirmwareVersionOffset));
  return true;
}

bool KestovaLoader::ConfirmAnswerAfterFirmware() {
  // The model's read of a fresh status packet: any error code it carries is an answer; only a
  // read without a valid packet is none.
  if (GetErrorCode() != static_cast<int>(kNoValidPacketCode)) return true;
  // A transfer that failed has left its own text; a damaged packet leaves none.
  if (!LastTransferFailed()) SetErrorFromCode(kNoValidPacketCode);
  PrefixError(loader_text::kNoAnswerAfterFirmware);
  return false;
}

}  // namespace kestova
