// Sending a firmware file to the loader and reading its new version back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/FirmwareFile.h"
#include "fixtures/LoaderRig.h"
#include "fixtures/TempDirectory.h"
#include "fixtures/TransferTexts.h"
#include "platform/WindowsError.h"
#include "usb/SystemUsbPrintBus.h"

namespace kestova::testing {
namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

// The wait after a transfer. It runs on the bench's recorded pauses, and tests look for this exact
// length to tell whether an update got past the sending.
constexpr milliseconds kRestartPause{30000};

// A file that fails the way a disk or a network share can, but a test file will not on demand.
struct FileScript {
  // What Size reports, independent of how much content there is; a size of 64 over 40 bytes of
  // content plays a file that ends early.
  std::int64_t size = 0;
  WindowsErrorCode size_error = 0;         // non-zero: Size fails with it
  std::vector<std::uint8_t> content = {};  // what a read delivers, at most the count asked for
  WindowsErrorCode read_error = 0;         // non-zero: Read fails with it
};

class ScriptedFile final : public ReadableFile {
 public:
  explicit ScriptedFile(FileScript script) : script_(std::move(script)) {}
  // Opens whatever the path, so a test can name a file that does not exist on disk.
  bool OpenForReading(std::wstring_view) override { return true; }
  std::int64_t Size() override {
    if (script_.size_error == 0) return script_.size;
    // The code is stored before the -1 goes back, so that ErrorText can explain the failure.
    error_ = script_.size_error;
    return -1;
  }
  // A scripted error wins over the content. Otherwise the smaller of the count asked for and the
  // content's size is delivered, and a short read still counts as success: asked for 64 with 40
  // bytes of content, it reports 40 and returns true. There is no file position, so each call
  // starts again at the first byte.
  bool Read(void* buffer, std::uint32_t count, std::uint32_t* bytes_read) override {
    if (script_.read_error != 0) {
      error_ = script_.read_error;
      return false;
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, script_.content.size()));
    std::copy_n(script_.content.begin(), n, static_cast<std::uint8_t*>(buffer));
    if (bytes_read != nullptr) *bytes_read = n;
    return true;
  }
  std::wstring ErrorText() const override { return WindowsErrorText(error_); }

 private:
  FileScript script_;
  WindowsErrorCode error_ = 0;
};

class FirmwareUpdateTest : public ::testing::Test {
 protected:
  // Attaches the loader to one scripted device before each test. The lookup's own opens are then
  // dropped, so the list holds nothing but what the test itself causes.
  void SetUp() override {
    bench_.bus.devices.push_back(
        ScriptedUsbPrintBus::Device{LoaderPath(L"0036", L"K1"), 1, 0, false});
    bench_.loader.FindLoaderPort();
    ASSERT_NE(bench_.loader.GetPort(), nullptr);
    bench_.bus.opens.clear();
  }

  fs::path WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return WriteFirmwareFile(dir_.path(), name, bytes);
  }

  // Bytes of every value, zeros and line ends included: nothing may be changed on the way.
  static std::vector<std::uint8_t> FirmwareImage(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    // Since 7 is odd, a run of 256 bytes holds each value once, and i / 256 shifts the next run by
    // one: byte 0 is 0 and byte 256 is 1. A block that is lost, repeated or swapped therefore
    // changes the image. Images shorter than 256 bytes hold just some of the values.
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    return bytes;
  }

  bool Update(const fs::path& path) { return bench_.loader.UpdateFirmware(path.wstring()); }

  // A first update that succeeds and leaves `version` as the loader's firmware version.
  void UpdateTo(const std::wstring& version) {
    // Set before the update, because the loader takes its version from the library after the
    // transfer. The records are emptied at the end so that the caller's checks start from nothing,
    // except bus.opens, which tests that look at it clear themselves.
    bench_.library.firmware_version = version;
    ASSERT_TRUE(Update(WriteFile("first.fzp", FirmwareImage(64))));
    ASSERT_EQ(bench_.loader.GetFirmwareVersion(), version);
    bench_.pauses.ClearRecord();
    bench_.bus.written.clear();
    bench_.library.calls.clear();
  }

  // Gone with the test, and every file written into it.
  testing_support::TempDirectory dir_;
  LoaderBench bench_;
};

// The good path in full: one write that equals the file byte for byte, one pause of 30 seconds,
// then an enumeration and an identity read that bring in version 3.14.
TEST_F(FirmwareUpdateTest, SendsTheFileUnchangedInOneWriteThenPausesAndReadsTheNewVersion) {
  const std::vector<std::uint8_t> image = FirmwareImage(5000);
  bench_.library.firmware_version = L"3.14";

  EXPECT_TRUE(Update(WriteFile("image.bin", image)));  // any extension will do

  EXPECT_EQ(bench_.bus.written, std::vector<std::vector<std::uint8_t>>{image});
  EXPECT_EQ(bench_.bus.read_count, 0);
  EXPECT_EQ(bench_.pauses.Recorded(), std::vector<milliseconds>{kRestartPause});
  // The counts are asserted first because LastCall's result is dereferenced right after.
  ASSERT_EQ(bench_.library.CountCalls("EnumRobots"), 1);
  EXPECT_EQ(bench_.library.LastCall("EnumRobots")->args, std::vector<std::uint32_t>{10});
  ASSERT_EQ(bench_.library.CountCalls("GetRobotInfo"), 1);
  EXPECT_EQ(bench_.library.LastCall("GetRobotInfo")->args,
            std::vector<std::uint32_t>{LoaderBench::kRobot});
  EXPECT_EQ(bench_.loader.GetFirmwareVersion(), L"3.14");
  EXPECT_EQ(bench_.bus.OpenHandleCount(), 0);
}

// The known version 1.00 from the first update makes it visible that a failed one leaves it alone.
TEST_F(FirmwareUpdateTest, MissingFileFailsAtTheOpen) {
  UpdateTo(L"1.00");

  EXPECT_FALSE(Update(dir_.path() / "absent.fzp"));

  EXPECT_EQ(bench_.loader.GetLastErrorText(), L"Failed to open firmware file for reading - " +
                                                  WindowsErrorText(win_error::kFileNotFound));
  EXPECT_TRUE(bench_.bus.written.empty());
  EXPECT_EQ(bench_.loader.GetFirmwareVersion(), L"1.00");
}

TEST_F(FirmwareUpdateTest, LoaderWithoutPortFailsAtTheTransfer) {
  // A bench of its own without a device, since the fixture's loader already has its port. The file
  // is a good one, so the missing port is the sole cause of failure.
  LoaderBench no_port;

  EXPECT_FALSE(no_port.loader.UpdateFirmware(WriteFile("fw.fzp", FirmwareImage(16)).wstring()));

  EXPECT_EQ(
      no_port.loader.GetLastErrorText(),
      L"Failed to update firmware - The USB port is not established - " + NoLoaderDeviceAdvice());
  EXPECT_TRUE(no_port.pauses.Recorded().empty());
  EXPECT_EQ(no_port.library.CountCalls("GetRobotInfo"), 0);
}

TEST_F(FirmwareUpdateTest, TransferThatFailsOrFallsShortIsNoUpdate) {
  const std::wstring write_text =
      L"Failed to update firmware - Failed to write USB port 'USB001' - ";
  struct Case {
    // Each step gives an error code, whether the write times out, and optionally how many bytes go
    // out. 999 of 1000 bytes without an error code is still a failed write, reported with the
    // count; with 0 bytes the text carries no count.
    ScriptedUsbPrintBus::WriteStep step;
    std::wstring text;
  };
  const std::vector<Case> cases = {
      {{win_error::kAccessDenied, false, {}},
       write_text + WindowsErrorText(win_error::kAccessDenied)},
      {{0, true, {}}, write_text + TransferReason(win_error::kTimeout)},
      {{0, false, 999},
       write_text + WindowsErrorText(win_error::kWriteFault) + L" (999 of 1000 bytes went out)"},
      {{0, false, 0}, write_text + WindowsErrorText(win_error::kWriteFault)},
  };
  UpdateTo(L"1.00");
  const fs::path path = WriteFile("fw.fzp", FirmwareImage(1000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The library would now answer 2.00, so a version that stays at 1.00 shows that it was not
    // read again.
    bench_.library.firmware_version = L"2.00";
    // Queued for the one write of the update that follows.
    bench_.bus.writes.push_back(c.step);

    EXPECT_FALSE(Update(path));

    EXPECT_EQ(bench_.loader.GetLastErrorText(), c.text);
    EXPECT_EQ(bench_.loader.GetFirmwareVersion(), L"1.00");
  }
  // Counts the restart pause by its length, so the check does not depend on shorter waits made
  // during a transfer.
  EXPECT_EQ(bench_.pauses.CountOf(kRestartPause), 0u);
  EXPECT_EQ(bench_.library.CountCalls("GetRobotInfo"), 0);
  EXPECT_EQ(bench_.bus.OpenHandleCount(), 0);
}

// The file has gone out and the pause has been made when the identity read fails. The update then
// reports failure and keeps 1.00, although the loader holds the new file: a false result does not
// mean that nothing was sent.
TEST_F(FirmwareUpdateTest, IdentityFailureAfterTheUpdateKeepsTheOldVersion) {
  UpdateTo(L"1.00");
  constexpr RobotLibResult kFailure = 0x20000007;
  bench_.library.robot_info_result = kFailure;
  bench_.library.error_texts[kFailure] = L"Robot not found";
  bench_.library.firmware_version = L"2.00";

  EXPECT_FALSE(Update(WriteFile("fw.fzp", FirmwareImage(32))));

  EXPECT_EQ(bench_.loader.GetLastErrorText(),
            L"Failed to get robot information after firmware update - Robot not found");
  EXPECT_EQ(bench_.loader.GetFirmwareVersion(), L"1.00");
  EXPECT_EQ(bench_.pauses.Recorded(), std::vector<milliseconds>{kRestartPause});
  EXPECT_EQ(bench_.bus.written.size(), 1u);
}

TEST_F(FirmwareUpdateTest, EmptyFileIsRefusedBeforeAnyTransfer) {
  UpdateTo(L"1.00");
  // UpdateTo leaves the opens of its own transfer in the list; without this the check for no open
  // at all would fail.
  bench_.bus.opens.clear();
  bench_.library.firmware_version = L"2.00";

  EXPECT_FALSE(Update(WriteFile("empty.fzp", {})));

  EXPECT_EQ(bench_.loader.GetLastErrorText(),
            L"Failed to read firmware file - The firmware file is empty");
  EXPECT_TRUE(bench_.bus.opens.empty());
  EXPECT_TRUE(bench_.bus.written.empty());
  EXPECT_TRUE(bench_.pauses.Recorded().empty());
  EXPECT_EQ(bench_.library.CountCalls("GetRobotInfo"), 0);
  EXPECT_EQ(bench_.loader.GetFirmwareVersion(), L"1.00");
}

// Size and content are checked before the port is opened. In the second row the size says 64 and
// the read delivers 40, which is reported as an unexpected end of file and not sent as a shorter
// image.
TEST_F(FirmwareUpdateTest, FileThatCannotBeReadWholeIsNeverSent) {
  const std::wstring read_text = L"Failed to read firmware file - ";
  struct Case {
    const char* name;
    FileScript file;
    std::wstring text;
  };
  const std::vector<Case> cases = {
      {"size cannot be read",
       {.size = 64, .size_error = win_error::kAccessDenied},
       read_text + WindowsErrorText(win_error::kAccessDenied)},
      {"shorter on reading than its size",
       {.size = 64, .content = std::vector<std::uint8_t>(40, 0xA5)},
       read_text + WindowsErrorText(win_error::kHandleEof)},
      {"read fails",
       {.size = 64,
        .content = std::vector<std::uint8_t>(64, 0xA5),
        .read_error = win_error::kReadFault},
       read_text + WindowsErrorText(win_error::kReadFault)},
  };
  UpdateTo(L"1.00");
  bench_.bus.opens.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bench_.library.firmware_version = L"2.00";
    // Replaces the file the loader opens, so the path below need not exist. The lambda refers to
    // the loop's row and has to be replaced before it is used after the loop.
    bench_.make_file = [&c] { return std::make_unique<ScriptedFile>(c.file); };

    EXPECT_FALSE(Update(dir_.path() / "any.fzp"));

    EXPECT_EQ(bench_.loader.GetLastErrorText(), c.text);
    EXPECT_EQ(bench_.loader.GetFirmwareVersion(), L"1.00");
  }
  EXPECT_TRUE(bench_.bus.opens.empty());
  EXPECT_TRUE(bench_.bus.written.empty());
  EXPECT_TRUE(bench_.pauses.Recorded().empty());

  // The same double with the whole file goes through: the failures above are the file's own.
  bench_.make_file = [] {
    return std::make_unique<ScriptedFile>(
        FileScript{.size = 64, .content = std::vector<std::uint8_t>(64, 0xA5)});
  };
  // The library still answers 2.00 from the last round of the loop, which is the version expected
  // below.
  EXPECT_TRUE(Update(dir_.path() / "any.fzp"));
  EXPECT_EQ(bench_.bus.written,
            std::vector<std::vector<std::uint8_t>>(1, std::vector<std::uint8_t>(64, 0xA5)));
  EXPECT_EQ(bench_.loader.GetFirmwareVersion(), L"2.00");
}

// The sizes sit where 32 bits give out: 2^31 is the first that a signed number cannot hold, 2^32
// cut to 32 bits would look like an empty file, and 2^32 + 16 like one of 16 bytes. Each has to be
// refused by its true size.
TEST_F(FirmwareUpdateTest, FileTooLargeForOneTransferFailsBeforeAnythingIsSent) {
  // Sparse files: their size is real but they take no room and are never read.
  for (std::uintmax_t size :
       {std::uintmax_t{1} << 31, std::uintmax_t{1} << 32, (std::uintmax_t{1} << 32) + 16}) {
    SCOPED_TRACE(size);
    const fs::path path = dir_.path() / "huge.fzp";
    { std::ofstream create(path, std::ios::binary); }
    // resize_file needs a file that exists, hence the stream above, whose block closes it first.
    fs::resize_file(path, size);

    EXPECT_FALSE(Update(path));

    EXPECT_EQ(bench_.loader.GetLastErrorText(),
              L"Failed to read firmware file - The firmware file is too large to send in one "
              L"transfer");
    EXPECT_TRUE(bench_.bus.opens.empty());
    EXPECT_TRUE(bench_.bus.written.empty());
  }
}

}  // namespace
}  // namespace kestova::testing
