// The virtual loader as a USB printing-class device: paths, exclusive opens, transport faults,
// firmware download and the trace.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "fixtures/TempDirectory.h"
#include "fixtures/VirtualPauses.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "sim/FirmwareImage.h"
#include "sim/LoaderErrors.h"
#include "sim/SimTestSupport.h"
#include "sim/VirtualLoader.h"

namespace kestova::sim {
namespace {

using std::chrono::milliseconds;
using testing::BusClient;

TEST(UsbBusTest, ListsOneInterfacePathOfTheModelWithItsPortNumber) {
  VirtualPauses pauses;
  VirtualLoaderConfig config;
  config.serial = L"SN42";
  config.port_number = 7;
  VirtualLoader loader_4200(k4200Model, pauses, config);
  VirtualLoader se3(kSe3Model, pauses);

  const std::wstring expected =
      L"\\\\?\\usb#vid_0f25&pid_0036#SN42#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  EXPECT_EQ(loader_4200.Bus().DeviceInterfacePaths(), std::vector<std::wstring>{expected});
  EXPECT_EQ(loader_4200.Bus().PortNumber(expected), 7u);
  EXPECT_EQ(loader_4200.Bus().PortNumber(L"\\\\?\\usb#vid_0f25&pid_0033#SN42"), std::nullopt);
  ASSERT_EQ(se3.Bus().DeviceInterfacePaths().size(), 1u);
  EXPECT_EQ(se3.Bus().DeviceInterfacePaths()[0].substr(0, 25), L"\\\\?\\usb#vid_0f25&pid_0033");
}

TEST(UsbBusTest, OpensAreExclusive) {
  VirtualPauses pauses;
  VirtualLoader loader(k4200Model, pauses);
  UsbPrintBus& bus = loader.Bus();
  const UsbOpenResult first = bus.Open(loader.DevicePath(), true);
  ASSERT_NE(first.handle, kInvalidUsbHandle);
  const UsbOpenResult second = bus.Open(loader.DevicePath(), false);
  EXPECT_EQ(second.handle, kInvalidUsbHandle);
  EXPECT_EQ(second.error, win_error::kSharingViolation);
  EXPECT_TRUE(bus.Close(first.handle));
  EXPECT_FALSE(bus.Close(first.handle));
  const UsbOpenResult again = bus.Open(loader.DevicePath(), false);
  EXPECT_NE(again.handle, kInvalidUsbHandle);
  EXPECT_TRUE(bus.Close(again.handle));
  EXPECT_EQ(bus.Open(L"\\\\?\\usb#vid_0f25&pid_0036#other", true).error, win_error::kFileNotFound);
}

TEST(UsbBusTest, UnpluggedAndHeldDevicesDoNotOpen) {
  VirtualPauses pauses;
  VirtualLoader loader(kSe3Model, pauses);
  loader.faults().held_by_other = true;
  EXPECT_EQ(loader.Bus().Open(loader.DevicePath(), true).error, win_error::kSharingViolation);
  loader.faults().unplugged = true;
  EXPECT_TRUE(loader.Bus().DeviceInterfacePaths().empty());
  EXPECT_EQ(loader.Bus().Open(loader.DevicePath(), true).error, win_error::kFileNotFound);
}

TEST(UsbBusTest, SilentLoaderLetsReadsTimeOutOnTheClockAndIgnoresCommands) {
  VirtualPauses pauses;
  VirtualLoader loader(k4200Model, pauses);
  BusClient client(loader);
  loader.faults().silent = true;
  EXPECT_TRUE(client.Command(opcode::kMoveToPrinter).empty());
  EXPECT_EQ(client.last_error, win_error::kTimeout);
  EXPECT_EQ(pauses.Now(), milliseconds(10000));
  EXPECT_TRUE(pauses.Recorded().empty());  // waiting is not a pause of the tool's
  EXPECT_EQ(loader.state().picker_place, PickerPlace::kRightBin);
}

TEST(UsbBusTest, EmptyAndShortReadsDeliverWhatTheyPromise) {
  VirtualPauses pauses;
  VirtualLoader loader(kSe3Model, pauses);
  BusClient client(loader);
  loader.faults().empty_reads = 2;
  EXPECT_TRUE(client.Status().empty());
  EXPECT_EQ(client.last_error, 0u);
  EXPECT_TRUE(client.Status().empty());
  EXPECT_EQ(client.Status().size(), 100u);
  EXPECT_EQ(loader.faults().empty_reads, 0);

  loader.faults().short_reads = true;
  EXPECT_EQ(client.Status().size(), 50u);
}

struct Corruption {
  const char* name;
  // A pointer to the flag lets one test body set and clear whichever fault it is given.
  bool Faults::*fault;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes of the struct.
void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

class CorruptPacketTest : public ::testing::TestWithParam<Corruption> {};

TEST_P(CorruptPacketTest, PacketFailsValidationWhileTheLoaderStaysSound) {
  VirtualPauses pauses;
  VirtualLoader loader(k4200Model, pauses);
  BusClient client(loader);
  loader.faults().*(GetParam().fault) = true;
  const std::vector<std::uint8_t> packet = client.Status();
  ASSERT_EQ(packet.size(), 144u);
  EXPECT_FALSE(testing::PacketIsValid(packet));
  loader.faults().*(GetParam().fault) = false;
  EXPECT_TRUE(testing::PacketIsValid(client.Status()));
}

INSTANTIATE_TEST_SUITE_P(Faults, CorruptPacketTest,
                         ::testing::Values(Corruption{"Start", &Faults::corrupt_start},
                                           Corruption{"End", &Faults::corrupt_end},
                                           Corruption{"Checksum", &Faults::corrupt_checksum}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsbBusTest, WrongEchoAnswersWithAnotherOpcode) {
  VirtualPauses pauses;
  VirtualLoader loader(kSe3Model, pauses);
  BusClient client(loader);
  loader.faults().wrong_echo = true;
  const std::vector<std::uint8_t> reply = client.Command(opcode::kMoveToRecorder);
  EXPECT_TRUE(testing::PacketIsValid(reply));
  EXPECT_NE(reply.at(48), opcode::kMoveToRecorder);
}

TEST(UsbBusTest, NeverReadyLoaderRefusesCommands) {
  VirtualPauses pauses;
  VirtualLoader loader(k4200Model, pauses);
  BusClient client(loader);
  loader.faults().never_ready = true;
  client.Command(opcode::kMoveToPrinter);
  pauses.Elapse(milliseconds(60000));
  EXPECT_EQ(client.State(), 'B');
  EXPECT_EQ(loader.state().picker_place, PickerPlace::kRightBin);
}

// Puts the text after `padding` filler bytes and adds 1000 more behind it. The filler holds no
// newline, so with padding the text must bring its own leading newline to start a line.
std::vector<std::uint8_t> FirmwareFile(const std::string& text, std::size_t padding) {
  std::vector<std::uint8_t> file(padding, 0xA5);
  file.insert(file.end(), text.begin(), text.end());
  file.resize(file.size() + 1000, 0x5A);
  return file;
}

std::wstring ReportedVersion(VirtualLoader& loader) {
  RobotInfoRecord record{};
  RobotLibHandle robot = 0;
  std::uint32_t count = 1;
  loader.Library().EnumRobots(&robot, &count);
  // The call fails while the loader restarts; the placeholder lets a test compare that phase like
  // any version.
  if (loader.Library().GetRobotInfo(robot, record.data()) != 0) return L"(unavailable)";
  return ReadUtf16LeText(record, kRobotInfoFirmwareVersionOffset);
}

TEST(UsbBusTest, FirmwareFileIsTakenWholeAndTheLibraryReportsItsVersionAfterTheRestart) {
  VirtualPauses pauses;
  VirtualLoader loader(k4200Model, pauses);
  BusClient client(loader);
  const std::vector<std::uint8_t> file = FirmwareFile("\nKESTOVA-FIRMWARE-VERSION: 5.02 \r\n", 200);

  const UsbOpenResult opened = loader.Bus().Open(loader.DevicePath(), true);
  std::uint32_t written = 0;
  ASSERT_EQ(loader.Bus().Write(opened.handle, file.data(), static_cast<std::uint32_t>(file.size()),
                               &written, 10000),
            0u);
  loader.Bus().Close(opened.handle);
  EXPECT_EQ(written, file.size());

  EXPECT_EQ(ReportedVersion(loader), L"(unavailable)");
  EXPECT_EQ(client.State(), 'B');
  pauses.Elapse(milliseconds(30000));
  EXPECT_EQ(ReportedVersion(loader), L"5.02");
  EXPECT_EQ(client.State(), 'I');
  EXPECT_TRUE(loader.ReceivedFrames().empty());
}

TEST(UsbBusTest, FirmwareFileWithoutAVersionLeavesTheVersion) {
  VirtualPauses pauses;
  VirtualLoader loader(kSe3Model, pauses);
  const std::wstring before = ReportedVersion(loader);
  // A frame-like write of the wrong length is firmware too.
  BusClient(loader).Exchange({27, 4, 144, 0, 0, 0, 0, 0xAF, 0});
  pauses.Elapse(milliseconds(30000));
  EXPECT_EQ(ReportedVersion(loader), before);
}

TEST(FirmwareImageTest, VersionLineMustStartALineWithinTheFirst4096Bytes) {
  EXPECT_EQ(FirmwareVersionIn(FirmwareFile("KESTOVA-FIRMWARE-VERSION:2.05\n", 0)), L"2.05");
  // The newline sits at offset 4000, so the line covers 4001 to 4031 and is inside the limit. With
  // 4200 bytes of padding it starts at 4201 and is not found.
  EXPECT_EQ(FirmwareVersionIn(FirmwareFile("\nKESTOVA-FIRMWARE-VERSION: 2.05\n", 4000)), L"2.05");
  EXPECT_EQ(FirmwareVersionIn(FirmwareFile("\nKESTOVA-FIRMWARE-VERSION: 2.05\n", 4200)),
            std::nullopt);
  EXPECT_EQ(FirmwareVersionIn(FirmwareFile("# KESTOVA-FIRMWARE-VERSION: 2.05\n", 0)), std::nullopt);
  EXPECT_EQ(FirmwareVersionIn(FirmwareFile("\nKESTOVA-FIRMWARE-VERSION:   \n", 0)), std::nullopt);
}

TEST(TraceTest, RecordsFramesAndPacketsWithTheirTimeAndWritesThemToAFile) {
  // Made first so that it goes last, after the loader has closed its trace file: Windows deletes
  // no file that is still open.
  testing_support::TempDirectory folder;
  VirtualPauses pauses;
  VirtualLoader loader(k4200Model, pauses);
  BusClient client(loader);
  const auto path = folder.path() / "trace.txt";
  ASSERT_TRUE(loader.StartTraceFile(path));
  pauses.Elapse(milliseconds(1234));
  client.Command(opcode::kPickOrDrop);

  const std::vector<std::uint8_t> expected_frame{0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  ASSERT_EQ(loader.ReceivedFrames(), std::vector<std::vector<std::uint8_t>>{expected_frame});
  bool saw_packet = false;
  for (const TraceEntry& entry : loader.Trace()) {
    EXPECT_EQ(entry.time_ms, 1234);
    saw_packet |= entry.kind == TraceEntry::Kind::kPacket && entry.bytes.size() == 144;
  }
  EXPECT_TRUE(saw_packet);

  std::ifstream file(path);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("1234 ms FRAME    1B 04 92 00 00 00 00 B1"), std::string::npos) << all;
  EXPECT_NE(all.find("PACKET   01 "), std::string::npos);
}

}  // namespace
}  // namespace kestova::sim
