/*
 * Sets up the loader object and turns error codes into the last error text its callers show. A
 * code is worded here on the direct link and by the robot library otherwise. Beside the text
 * stands a record of the library call that failed, which counts only while its saved copy of the
 * text equals the current one.
 */
#include "loader/KestovaLoader.h"

#include <algorithm>

#include "loader/LoaderTexts.h"
#include "platform/ShownText.h"
#include "platform/WideText.h"

namespace kestova {
namespace {

// Handed out by reference for an index out of range, so it has to live as long as the program.
const DriveInfoRecord kNoDriveRecord{};

}  // namespace

// direct_ is given this object's address and that of last_error_text_, so the loader must stay
// where it was built.
KestovaLoader::KestovaLoader(RobotLibHandle robot, const LoaderSeams& seams,
                             const LoaderCommandsMaker& make_direct_link)
    : seams_(seams),
      robot_(robot),
      transport_(seams.bus, seams.pauses, seams.ports, last_error_text_),
      direct_(make_direct_link(LoaderCommandsSeams{
          this, seams.pauses, &last_error_text_,
          [this](std::uint32_t code) { SetErrorFromCode(code); }, seams.tell_unanswered})) {}

// The port belongs to the LoaderPortList; nothing to release here.
KestovaLoader::~KestovaLoader() = default;

wchar_t KestovaLoader::GetDriveLetter(int drive_index) const {
  if (drive_index < 0 || static_cast<std::size_t>(drive_index) >= kMaxDrives) return 0;
  // Only the low 16 bits hold the letter: 0x00030044 gives 0x0044, which is D.
  return static_cast<wchar_t>(drive_handles_[drive_index] & 0xFFFF);
}

const DriveInfoRecord& KestovaLoader::GetDriveRecord(int drive_index) const {
  if (drive_index < 0 || static_cast<std::size_t>(drive_index) >= kMaxDrives) return kNoDriveRecord;
  return drive_records_[drive_index];
}

void KestovaLoader::TakeDirectLinkIdentity(const LoaderModel& model, std::wstring device_path) {
  model_name_ = model.model_name;
  // Only the address is kept, so the model must outlive this loader.
  model_ = &model;
  transport_.RequirePath(std::move(device_path));
}

bool KestovaLoader::NeedsRobotLibrary(const std::wstring& context) {
  if (!IsDirectLink()) return true;
  last_error_text_ = context + loader_text::kNeedsRobotLibraryText;
  return false;
}

std::wstring DirectLinkErrorText(std::uint32_t code) {
  if (code == kNoValidPacketCode) return loader_text::kNoValidPacketText;
  // A command that failed although the loader reports no error: it did not come back in time.
  if (code == 0) return loader_text::kNoErrorReportedText;
  return loader_text::kLoaderErrorText + std::to_wstring(code);
}

void KestovaLoader::SetErrorFromCode(std::uint32_t code) {
  if (IsDirectLink()) {
    last_error_text_ = DirectLinkErrorText(code);
    return;
  }
  // Cleared first, so that a failed lookup leaves no text from an earlier failure.
  last_error_text_.clear();
  library_text_.fill(0);
  const RobotLibResult result = library().GetErrorString(
      robot_, code, library_text_.data(), static_cast<std::uint32_t>(library_text_.size()), 0);
  if (result == 0) {
    // The library promises a terminator; never read past the buffer when it forgets one.
    library_text_.back() = 0;
    // The library's text is shown as text: no control character of it reaches a terminal.
    last_error_text_ = ShownText(FromUtf16(std::u16string(library_text_.data())));
  }
}

void KestovaLoader::PrefixError(const std::wstring& context) {
  // Compared before the insert changes the text. If "T" was recorded, the prefix "P - " makes both
  // texts "P - T" and the record still counts; a text from another failure leaves the record
  // unmatched.
  const bool tells_the_call = library_failure_ && library_failure_text_ == last_error_text_;
  last_error_text_.insert(0, context);
  if (tells_the_call) library_failure_text_ = last_error_text_;
}

void KestovaLoader::CallFailed(const wchar_t* function, RobotLibResult result) {
  // Runs first, because the record below copies the text it sets.
  SetErrorFromCode(result);
  library_failure_ = LibraryCallFailure{function, result, last_error_text_};
  library_failure_text_ = last_error_text_;
}

std::optional<LibraryCallFailure> KestovaLoader::LastLibraryCallFailure() const {
  if (!library_failure_ || library_failure_text_ != last_error_text_) return std::nullopt;
  return library_failure_;
}

// Uses a buffer of its own and touches no loader's state; a failed lookup gives an empty text.
std::wstring LibraryErrorText(RobotLibrary& library, RobotLibHandle robot, std::uint32_t code) {
  std::array<RobotLibChar, kLibraryTextChars> buffer{};
  if (library.GetErrorString(robot, code, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                             0) != 0) {
    return {};
  }
  buffer.back() = 0;
  return ShownText(FromUtf16(std::u16string(buffer.data())));
}

}  // namespace kestova
