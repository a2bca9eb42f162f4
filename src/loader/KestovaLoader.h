#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loader/LoaderCommands.h"
#include "loader/RobotLibrary.h"
#include "usb/LoaderTransport.h"

namespace kestova {

class Pauses;
class UsbPrintBus;
class LoaderPortList;
class ReadableFile;

// What a loader object reaches the world through. Its creator keeps them alive longer than the
// loader.
struct LoaderSeams {
  RobotLibrary* library = nullptr;
  Pauses* pauses = nullptr;
  UsbPrintBus* bus = nullptr;
  // The list of listed loader devices; LoaderPortList::Instance() in the program.
  LoaderPortList* ports = nullptr;
  // Makes the file object the firmware update reads through; a DiskFile when empty.
  std::function<std::unique_ptr<ReadableFile>()> make_file = nullptr;
  // Set: no robot library is loaded (`library` refuses everything and is never called); the loader
  // is found on the USB bus and reached over its direct link only.
  bool direct_link = false;
  // With the direct link: the device the operator chose (a device path or a device node), where
  // several are attached. Empty: the only one present.
  std::wstring chosen_port{};
  // Hears, on the loader's caller's thread, that a wait for the loader met a read the loader did
  // not answer within its bound: how long that read waited, and how much longer the wait may go
  // on. Told once a wait, so that a loader that never answers is not left in silence. May be empty.
  std::function<void(Pauses::Duration waited, Pauses::Duration more)> tell_unanswered = nullptr;
};

// What the robot library tells of the robot's state.
struct RobotState {
  enum class Kind { kReady, kBusy, kFailed };
  Kind kind = Kind::kReady;
  // The robot's error code when it failed.
  std::uint32_t code = 0;
};

// A robot-library call that returned a failure: the function, its result, and the library's text
// for it (empty when it has none).
struct LibraryCallFailure {
  std::wstring function;
  RobotLibResult code = 0;
  std::wstring text;
};

// The direct link's own text for a loader error code, where there is no robot library to ask: a
// small table of what we know, "Loader error <code>" for the rest.
std::wstring DirectLinkErrorText(std::uint32_t code);

// The connected loader: the robot library's handle, the drive table, the identity texts, the last
// failure text and the direct USB link to the loader, whose command interface it holds as a
// LoaderCommands (each model's, made by the models) and forwards to. Nothing here throws:
// operations return false and leave a text in the last error text; a success leaves the previous
// text in place.
class KestovaLoader final {
 public:
  static constexpr std::size_t kMaxDrives = 10;

  // `make_direct_link` makes the model's direct-link operations over this loader's exchange with
  // its port.
  KestovaLoader(RobotLibHandle robot, const LoaderSeams& seams,
                const LoaderCommandsMaker& make_direct_link);
  ~KestovaLoader();
  KestovaLoader(const KestovaLoader&) = delete;
  KestovaLoader& operator=(const KestovaLoader&) = delete;

  // --- Through the robot library ---
  bool RefreshRobotInfo();
  bool ReinitDrives();
  bool AlignPrinthead();
  bool CleanPrinthead();
  bool OpenDriveTray(int drive_index);
  bool CloseDriveTray(int drive_index);
  bool SetRoboticDrive(int drive_index, std::uint32_t position);
  bool UpdateFirmware(const std::wstring& file_path);
  void SetErrorFromCode(std::uint32_t code);
  // Leaves `text` as the last error text (a failure of our own finding, such as a damaged packet).
  void SetErrorText(std::wstring text) { last_error_text_ = std::move(text); }
  bool RunSystemAction(std::uint32_t action);
  bool WaitWhileBusy();
  // The robot library's status of the robot, asked once, without waiting. Nothing when the call
  // failed, the last error text then saying why.
  std::optional<RobotState> ReadRobotStatus();

  const std::wstring& GetLastErrorText() const { return last_error_text_; }
  // The robot library's call whose failure the last error text tells, when it tells one (not a
  // failure the robot reported in its status, nor one of the direct link).
  std::optional<LibraryCallFailure> LastLibraryCallFailure() const;
  // Why the drive table is empty after a refresh or a re-initialisation: the failed enumeration,
  // which the refresh itself does not report; nothing after one that listed.
  const std::optional<LibraryCallFailure>& DriveListFailure() const { return drive_list_failure_; }
  const std::wstring& GetModelName() const { return model_name_; }
  const std::wstring& GetFirmwareVersion() const { return firmware_version_; }
  std::uint32_t GetDriveCount() const { return drive_count_; }
  // The low 16 bits of the drive's handle: its letter; 0 for an index outside the table.
  wchar_t GetDriveLetter(int drive_index) const;
  // The drive's information record; a zero record for an index outside the table.
  const DriveInfoRecord& GetDriveRecord(int drive_index) const;

  RobotLibHandle GetRobotHandle() const { return robot_; }

  // --- Without the robot library ---
  // Whether this loader is reached over the direct link only: its identity is the model's name
  // (no firmware version, no drives), and what needs the robot library is refused with a text.
  bool IsDirectLink() const { return seams_.direct_link; }
  // The identity the USB device gives the direct link: its model (and the model's name), and the
  // device path that alone may become the loader's port.
  void TakeDirectLinkIdentity(const LoaderModel& model, std::wstring device_path);
  // The model the names reported so far tell: the default model until a name carries a model's
  // mark, and that model from then on. It chooses which USB device is this loader's.
  const LoaderModel& Model() const { return *model_; }

  // --- The direct USB link (LoaderTransport), its failures left as the last error text ---
  // Looks for the device of the loader's model; the port stays as it was when none matches.
  void FindLoaderPort() { transport_.FindLoaderPort(*model_); }
  LoaderPort* GetPort() const { return transport_.Port(); }
  bool LastTransferFailed() const { return transport_.LastTransferFailed(); }
  // The loader's exchange with its port: one read of up to `length` bytes into `buffer`; and one
  // write of `length` bytes, then, with a reply buffer, its reply read as ReadFromPort reads (with
  // `echo`, a packet that does not echo the frame is looked past, LoaderTransport::Write). False,
  // with the last error text, on a failure.
  bool ReadFromPort(std::uint8_t* buffer, int length) { return transport_.Read(buffer, length); }
  bool WriteToPort(const std::uint8_t* data, int length, std::uint8_t* reply, int reply_length,
                   std::optional<LoaderTransport::ReplyEcho> echo = std::nullopt) {
    return transport_.Write(data, length, reply, reply_length, echo);
  }
  // Whether the last write reached the device, even when its reply did not come.
  bool LastWriteWentOut() const { return transport_.LastWriteWentOut(); }

  // --- The loader's command interface over the direct link (LoaderCommands) ---
  bool IsSingleBinModel() { return direct_->IsSingleBinModel(); }
  std::optional<int> ReadOffset(int position) { return direct_->ReadOffset(position); }
  int GetRightBinOffset() { return direct_->GetRightBinOffset(); }
  int GetLeftBinOffset() { return direct_->GetLeftBinOffset(); }
  int GetRecorderOffset() { return direct_->GetRecorderOffset(); }
  int GetPrinterOffset() { return direct_->GetPrinterOffset(); }
  int GetPickDepth() { return direct_->GetPickDepth(); }
  bool IsDiscInPicker() { return direct_->IsDiscInPicker(); }
  bool WaitUntilReady(int tries, std::uint8_t& error_code) {
    return direct_->WaitUntilReady(tries, error_code);
  }
  bool MoveTo(int position) { return direct_->MoveTo(position); }
  bool SetOffsetAndMoveTo(int offset, int position) {
    return direct_->SetOffsetAndMoveTo(offset, position);
  }
  bool LastOffsetSent() const { return direct_->LastOffsetSent(); }
  void NoteOffsetSent(bool sent) { direct_->NoteOffsetSent(sent); }
  bool RunCommand(std::uint8_t opcode, int wait_tries) {
    return direct_->RunCommand(opcode, wait_tries);
  }
  bool CalibrateDiscHeightAt(std::uint8_t location, int wait_tries) {
    return direct_->CalibrateDiscHeightAt(location, wait_tries);
  }
  int GetErrorCode() { return direct_->GetErrorCode(); }
  std::optional<LoaderSnapshot> ReadSnapshot() { return direct_->ReadSnapshot(); }
  bool RestoreFactoryOffsets() { return direct_->RestoreFactoryOffsets(); }
  bool ClosePrinterTray() { return direct_->ClosePrinterTray(); }
  bool OpenPrinterTray() { return direct_->OpenPrinterTray(); }
  bool PickFromRightBin() { return direct_->PickFromRightBin(); }
  bool Hover() { return direct_->Hover(); }
  bool PickDisc() { return direct_->PickDisc(); }
  bool DropDisc() { return direct_->DropDisc(); }
  bool CalibrateDiscHeight() { return direct_->CalibrateDiscHeight(); }
  int TellWhyCommandFailed() { return direct_->TellWhyCommandFailed(); }
  std::wstring NotFinishedText() const { return direct_->NotFinishedText(); }

 private:
  Pauses& pauses() const { return *seams_.pauses; }
  RobotLibrary& library() const { return *seams_.library; }

  // Puts `context` in front of the last error text.
  void PrefixError(const std::wstring& context);
  // The library's text for the result of a failed call of `function` as the last error text, and
  // the call kept as what that text tells (LastLibraryCallFailure).
  void CallFailed(const wchar_t* function, RobotLibResult result);
  // True when the robot library is at hand; otherwise false, with `context` and the reason as
  // the last error text. No library call is made without it.
  bool NeedsRobotLibrary(const std::wstring& context);

  // Shared by RefreshRobotInfo and ReinitDrives: reads records 0..count-1 with the drive text on
  // failure.
  bool ReadDriveRecords();
  // RobotLib_EnumDrives into the table, offering the whole table as room. A failed enumeration
  // leaves a count of 0, except result 516 when `count_stands_after_516`; the count kept is never
  // more than the table holds, and the table is cleared above it.
  void EnumerateDrives(bool count_stands_after_516);
  // False, with `context` and a text of its own, for an index outside the table: the library is
  // never handed a handle read from outside it.
  bool CheckDriveIndex(int drive_index, const wchar_t* context);
  // After the firmware went out over the direct link: whether the loader answers again.
  bool ConfirmAnswerAfterFirmware();

  LoaderSeams seams_;
  RobotLibHandle robot_;
  std::array<RobotLibHandle, kMaxDrives> drive_handles_{};
  std::uint32_t drive_count_ = kMaxDrives;
  std::array<DriveInfoRecord, kMaxDrives> drive_records_{};
  const LoaderModel* model_ = &DefaultLoaderModel();
  RobotInfoRecord robot_info_{};
  RobotStatusRecord robot_status_{};
  std::array<RobotLibChar, kLibraryTextChars> library_text_{};
  std::wstring last_error_text_;
  // The failed call of CallFailed, and the last error text it left (with its contexts): the call
  // is what the text tells only for as long as the text stands.
  std::optional<LibraryCallFailure> library_failure_;
  std::wstring library_failure_text_;
  std::optional<LibraryCallFailure> drive_list_failure_;
  // After the text it writes failures into.
  LoaderTransport transport_;
  std::wstring model_name_;
  std::wstring firmware_version_;
  // After everything it reaches through.
  std::unique_ptr<LoaderCommands> direct_;
};

// The library's text for a code, or empty when it has none (GetErrorString with 256 and 0).
std::wstring LibraryErrorText(RobotLibrary& library, RobotLibHandle robot, std::uint32_t code);

}  // namespace kestova
