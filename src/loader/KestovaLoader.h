#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loader/RobotLibrary.h"
#include "usb/LoaderLink.h"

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
};

// What the robot library tells of the robot's state.
struct RobotState {
  enum class Kind { kReady, kBusy, kFailed };
  Kind kind = Kind::kReady;
  // The robot's error code when it failed.
  std::uint32_t code = 0;
};

// What one status packet tells of the loader.
struct LoaderSnapshot {
  // The state letter ('I' idle and ready, others busy or in error, as the model says).
  char state = 0;
  // Whether the model takes a command in that state.
  bool ready = false;
  std::uint8_t error_code = 0;
  bool disc_in_picker = false;
  // Each position the model has (a LoaderPosition) with its offset, in the dialog's list order.
  std::vector<std::pair<int, int>> offsets;
};

// The code the direct link reports when no valid status packet could be read.
inline constexpr std::uint32_t kNoValidPacketCode = 527;
// What TellWhyCommandFailed reports when the command's reply echoed another opcode: no code of the
// loader's.
inline constexpr int kForeignReplyCode = -1;

// The direct link's own text for a loader error code, where there is no robot library to ask: a
// small table of what we know, "Loader error <code>" for the rest.
std::wstring DirectLinkErrorText(std::uint32_t code);

// The connected loader: the robot library's handle, the drive table, the identity texts, the last
// failure text and the direct USB link to the loader. Abstract; Kestova4200 and KestovaSE3
// implement the model operations. Nothing here throws: operations return false and leave a text in
// the last error text; a success leaves the previous text in place.
class KestovaLoader {
 public:
  static constexpr std::size_t kMaxDrives = 10;

  KestovaLoader(RobotLibHandle robot, const LoaderSeams& seams);
  virtual ~KestovaLoader();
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
  // The identity the USB device gives the direct link: the model's name, and the device path that
  // alone may become the loader's port.
  void TakeDirectLinkIdentity(std::wstring model_name, std::wstring device_path);

  // --- The direct USB link (LoaderLink), its failures left as the last error text ---
  // Looks for the device of the loader's model; the port stays as it was when none matches.
  void FindLoaderPort() { link_.FindLoaderPort(se3_model_); }
  LoaderPort* GetPort() const { return link_.Port(); }
  bool LastTransferFailed() const { return link_.LastTransferFailed(); }
  bool LastWriteWentOut() const { return link_.LastWriteWentOut(); }
  // Whether the last SetOffsetAndMoveTo's offset reached the loader (its set-parameter frame went
  // out), whatever became of the move after it.
  bool LastOffsetSent() const { return offset_sent_; }
  void NoteOffsetSent(bool sent) { offset_sent_ = sent; }
  bool ReadFromPort(std::uint8_t* buffer, int length) { return link_.Read(buffer, length); }
  bool WriteToPort(const std::uint8_t* data, int length, std::uint8_t* reply, int reply_length) {
    return link_.Write(data, length, reply, reply_length);
  }

  // --- Model operations, implemented per model ---
  virtual bool IsSingleBinModel() = 0;
  // The offset a freshly read status packet reports for `position` (a LoaderPosition). Nothing
  // when no valid packet could be read, the last error text then saying why (the transfer's own
  // text, or the library's text for an unreadable loader when the packet itself was damaged), and
  // nothing for a position the model does not have. A lost read is never an offset of 0.
  virtual std::optional<int> ReadOffset(int position) = 0;
  // The read-outs as the loader's interface has always had them: ReadOffset, with 0 for nothing.
  virtual int GetRightBinOffset() = 0;
  virtual int GetLeftBinOffset() = 0;
  virtual int GetRecorderOffset() = 0;
  virtual int GetPrinterOffset() = 0;
  virtual int GetPickDepth() = 0;
  virtual bool IsDiscInPicker() = 0;
  virtual bool WaitUntilReady(int tries, std::uint8_t& error_code) = 0;
  virtual bool MoveTo(int position) = 0;
  virtual bool SetOffsetAndMoveTo(int offset, int position) = 0;
  virtual bool RunCommand(std::uint8_t opcode, int wait_tries) = 0;
  virtual bool CalibrateDiscHeightAt(std::uint8_t location, int wait_tries) = 0;
  virtual int GetErrorCode() = 0;
  // Everything one freshly read status packet tells, for a look at the loader that moves nothing
  // and holds its device for one exchange only. Nothing when no valid packet could be read, the
  // last error text then saying why.
  virtual std::optional<LoaderSnapshot> ReadSnapshot() = 0;

  // --- Fixed operations, built from the model operations ---
  bool RestoreFactoryOffsets();
  bool ClosePrinterTray();
  bool OpenPrinterTray();
  bool PickFromRightBin();
  bool Hover();
  bool PickDisc();
  bool DropDisc();
  bool CalibrateDiscHeight();
  // After a command that failed: the last error text becomes the reason as the operator is best
  // served by it, read from a fresh status packet: the loader's text for its error code; the
  // transfer's own text when that read failed in the transfer; "The loader did not finish the
  // command" when the loader reports no code of its own, with what the last wait for ready saw.
  // The code read (kUnreadableErrorCode, 527, when no valid packet came).
  int TellWhyCommandFailed();
  // "The loader did not finish the command", with what the last wait for ready saw when it ran
  // out: the state the loader still reported and for how long it was waited for.
  std::wstring NotFinishedText() const;
  // A wait for ready that ran out: the state letter of its last valid packet (none when no packet
  // was valid) and how long it waited.
  struct ReadyWaitRunOut {
    std::optional<std::uint8_t> last_state;
    std::chrono::milliseconds waited;
  };
  // Kept by each wait for ready: what a wait that ran out saw; nothing for one that ended ready.
  void NoteReadyWait(std::optional<ReadyWaitRunOut> run_out) { ready_wait_run_out_ = run_out; }
  // The last command failed because its reply echoed another opcode (`echoed`; nothing: the
  // command's reply was its own). The loader's state then tells nothing of the command, so
  // TellWhyCommandFailed leaves the text that says so and reports kForeignReplyCode.
  void NoteForeignReply(std::optional<std::uint8_t> echoed, std::uint8_t sent = 0);

 protected:
  Pauses& pauses() const { return *seams_.pauses; }
  RobotLibrary& library() const { return *seams_.library; }

  // Puts `context` in front of the last error text.
  void PrefixError(const std::wstring& context);
  // True when the robot library is at hand; otherwise false, with `context` and the reason as
  // the last error text. No library call is made without it.
  bool NeedsRobotLibrary(const std::wstring& context);

 private:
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
  bool se3_model_ = false;
  RobotInfoRecord robot_info_{};
  RobotStatusRecord robot_status_{};
  std::array<RobotLibChar, kLibraryTextChars> library_text_{};
  std::wstring last_error_text_;
  // The last wait for ready, where it ran out (NoteReadyWait).
  std::optional<ReadyWaitRunOut> ready_wait_run_out_;
  // The last command's reply belonged to another command (NoteForeignReply).
  bool foreign_reply_ = false;
  bool offset_sent_ = false;
  // After the text it writes failures into.
  LoaderLink link_;
  std::wstring model_name_;
  std::wstring firmware_version_;
};

// The library's text for a code, or empty when it has none (GetErrorString with 256 and 0).
std::wstring LibraryErrorText(RobotLibrary& library, RobotLibHandle robot, std::uint32_t code);

}  // namespace kestova
