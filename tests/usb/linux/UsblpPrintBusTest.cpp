// The usblp backend against a directory tree that stands in for sysfs and /dev.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/TransferTexts.h"
#include "fixtures/VirtualPauses.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "usb/LoaderPort.h"
#include "usb/LoaderTransport.h"
#include "usb/linux/UsblpPrintBus.h"

namespace kestova {
namespace {

namespace fs = std::filesystem;

const std::wstring kClass = L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

class UsblpPrintBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kestova-usblp-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys" / "class" / "usbmisc");
    fs::create_directories(root_ / "dev" / "usb");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text << "\n";
  }

  // A usblp node under a USB device with these attributes; an empty serial writes none. The
  // /dev node is a plain file unless the test makes something else of it.
  void AddNode(const std::string& node, unsigned minor, const std::string& vendor,
               const std::string& product, const std::string& serial) {
    const fs::path usb_device = root_ / "sys" / "devices" / "usb1" / ("1-" + node);
    const fs::path interface_dir = usb_device / ("1-" + node + ":1.0");
    fs::create_directories(interface_dir);
    if (!vendor.empty()) WriteText(usb_device / "idVendor", vendor);
    if (!product.empty()) WriteText(usb_device / "idProduct", product);
    if (!serial.empty()) WriteText(usb_device / "serial", serial);
    const fs::path class_dir = root_ / "sys" / "class" / "usbmisc" / node;
    fs::create_directories(class_dir);
    WriteText(class_dir / "dev", "180:" + std::to_string(minor));
    fs::create_directory_symlink(interface_dir, class_dir / "device");
    std::ofstream(root_ / "dev" / "usb" / node);
  }

  UsblpPrintBus MakeBus() { return UsblpPrintBus({root_ / "sys", root_ / "dev"}); }

  static std::wstring PathOf(const std::wstring& vid_pid, const std::wstring& serial) {
    return L"\\\\?\\usb#" + vid_pid + L"#" + serial + kClass;
  }

  fs::path root_;
};

TEST_F(UsblpPrintBusTest, PresentsNodesInNodeOrderUnderInterfacePaths) {
  AddNode("lp10", 10, "0f25", "0033", "SE3-77");
  AddNode("lp2", 2, "0F25", "0036", "K42A001");  // upper-case hex as some devices give it
  AddNode("lp0", 0, "04b8", "0005", "EPS1");
  AddNode("lp3", 3, "0f25", "0036", "");   // no serial: the node stands in
  AddNode("lp4", 4, "", "", "");           // no USB parent with a vendor: not presented
  AddNode("lpx", 5, "0f25", "0036", "X");  // not a usblp node name
  AddNode("hiddev0", 6, "0f25", "0036", "Y");
  UsblpPrintBus bus = MakeBus();

  const std::vector<std::wstring> paths = bus.DeviceInterfacePaths();

  EXPECT_EQ(paths, (std::vector<std::wstring>{
                       PathOf(L"vid_04b8&pid_0005", L"EPS1"),
                       PathOf(L"vid_0f25&pid_0036", L"K42A001"),
                       PathOf(L"vid_0f25&pid_0036", L"&lp3"),
                       PathOf(L"vid_0f25&pid_0033", L"SE3-77"),
                   }));
  EXPECT_EQ(bus.PortNumber(paths[1]), 2u);
  EXPECT_EQ(bus.PortNumber(paths[3]), 10u);
  EXPECT_EQ(bus.PortNumber(L"\\\\?\\usb#vid_0f25&pid_0036#nothing"), std::nullopt);

  // The core's list sees only the loader devices, named by their nodes as the system shows them.
  LoaderPortList list;
  ASSERT_EQ(list.Populate(bus), 3u);
  EXPECT_EQ(list.At(0)->Name(), (root_ / "dev" / "usb" / "lp2").wstring());
  EXPECT_EQ(list.At(2)->Name(), (root_ / "dev" / "usb" / "lp10").wstring());
  EXPECT_FALSE(list.At(0)->IsOpen());
}

TEST_F(UsblpPrintBusTest, OpenIsExclusiveAndMissingDevicesGiveFileNotFound) {
  AddNode("lp1", 1, "0f25", "0036", "K1");
  AddNode("lp2", 2, "0f25", "0036", "K2");
  fs::remove(root_ / "dev" / "usb" / "lp2");  // listed in sysfs, node gone
  UsblpPrintBus bus = MakeBus();
  const std::wstring path = PathOf(L"vid_0f25&pid_0036", L"K1");

  const UsbOpenResult first = bus.Open(path, true);
  ASSERT_NE(first.handle, kInvalidUsbHandle);
  const UsbOpenResult second = bus.Open(path, false);
  EXPECT_EQ(second.handle, kInvalidUsbHandle);
  EXPECT_EQ(second.error, win_error::kSharingViolation);
  EXPECT_TRUE(bus.Close(first.handle));
  const UsbOpenResult again = bus.Open(path, false);
  EXPECT_NE(again.handle, kInvalidUsbHandle);
  EXPECT_TRUE(bus.Close(again.handle));

  EXPECT_EQ(bus.Open(PathOf(L"vid_0f25&pid_0036", L"K2"), true).error, win_error::kFileNotFound);
  EXPECT_EQ(bus.Open(PathOf(L"vid_0f25&pid_0036", L"K9"), true).error, win_error::kFileNotFound);
}

// Plugged in again, a loader may get another node, and its old one another device: the node is
// looked up afresh at every open, by the device's path.
TEST_F(UsblpPrintBusTest, ALoaderPluggedInAgainIsOpenedAtItsNewNode) {
  AddNode("lp0", 0, "0f25", "0036", "K1");
  UsblpPrintBus bus = MakeBus();
  const std::wstring path = PathOf(L"vid_0f25&pid_0036", L"K1");
  ASSERT_EQ(bus.DeviceNode(path), (root_ / "dev" / "usb" / "lp0").wstring());
  fs::remove_all(root_ / "sys" / "class" / "usbmisc" / "lp0");
  fs::remove_all(root_ / "sys" / "devices" / "usb1" / "1-lp0");
  AddNode("lp1", 1, "0f25", "0036", "K1");
  AddNode("lp0", 0, "0f25", "0033", "OTHER");

  const UsbOpenResult opened = bus.Open(path, true);

  ASSERT_NE(opened.handle, kInvalidUsbHandle) << opened.error;
  EXPECT_EQ(bus.DeviceNode(path), (root_ / "dev" / "usb" / "lp1").wstring());
  EXPECT_TRUE(bus.Close(opened.handle));
}

TEST_F(UsblpPrintBusTest, WritesAndReadsThroughTheNodeWithinTheTimeout) {
  AddNode("lp0", 0, "0f25", "0036", "K1");
  const fs::path node = root_ / "dev" / "usb" / "lp0";
  fs::remove(node);
  ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);  // what goes out comes back in
  UsblpPrintBus bus = MakeBus();
  const UsbHandle handle = bus.Open(PathOf(L"vid_0f25&pid_0036", L"K1"), true).handle;
  ASSERT_NE(handle, kInvalidUsbHandle);

  // Nothing to read, and no time to wait for it.
  std::uint8_t buffer[16] = {};
  std::uint32_t count = 99;
  EXPECT_EQ(bus.Read(handle, buffer, sizeof buffer, &count, 0), win_error::kTimeout);
  EXPECT_EQ(count, 0u);

  // A look finds nothing and is no failure.
  count = 99;
  EXPECT_EQ(bus.ReadWaiting(handle, buffer, sizeof buffer, &count), 0u);
  EXPECT_EQ(count, 0u);

  const std::uint8_t frame[8] = {0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  EXPECT_EQ(bus.Write(handle, frame, 8, &count, 10000), 0u);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(bus.Read(handle, buffer, sizeof buffer, &count, 10000), 0u);
  ASSERT_EQ(count, 8u);
  EXPECT_TRUE(std::equal(frame, frame + 8, buffer));

  // What waits, a look takes.
  EXPECT_EQ(bus.Write(handle, frame, 8, &count, 10000), 0u);
  std::fill(std::begin(buffer), std::end(buffer), std::uint8_t{0});
  EXPECT_EQ(bus.ReadWaiting(handle, buffer, sizeof buffer, &count), 0u);
  ASSERT_EQ(count, 8u);
  EXPECT_TRUE(std::equal(frame, frame + 8, buffer));
  EXPECT_TRUE(bus.Close(handle));
}

// A driver that reports room and then refuses every write must not hold the caller past the
// write's time-out; here none is left, so the write ends at once.
TEST_F(UsblpPrintBusTest, AWriteRefusedForeverEndsAtItsDeadline) {
  AddNode("lp0", 0, "0f25", "0036", "K1");  // a plain file: always ready for writing
  int refused = 0;
  UsblpPrintBus bus({root_ / "sys", root_ / "dev"}, {},
                    [&refused](int, const void*, std::size_t) -> ssize_t {
                      ++refused;
                      errno = EAGAIN;
                      return -1;
                    });
  const UsbHandle handle = bus.Open(PathOf(L"vid_0f25&pid_0036", L"K1"), true).handle;
  ASSERT_NE(handle, kInvalidUsbHandle);
  const std::uint8_t frame[8] = {0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  std::uint32_t count = 99;
  EXPECT_EQ(bus.Write(handle, frame, 8, &count, 0), win_error::kTimeout);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(refused, 1);
  EXPECT_TRUE(bus.Close(handle));
}

// usblp takes a non-blocking write as soon as it has queued the last block, and a close cancels
// that block. The node here is a FIFO; a write that leaves it full stands for a block the driver
// still holds (no room to write: not idle). The write is done only once the driver is idle again,
// and a block still held when the time-out runs out fails the write as a Windows write would.
TEST_F(UsblpPrintBusTest, AWriteIsDoneOnlyOnceTheDriverHasSentItsLastBlock) {
  struct Case {
    const char* name;
    bool block_still_held;
    WindowsErrorCode expected;
  };
  for (const Case& c : {Case{"sent", false, 0u}, Case{"still held", true, win_error::kTimeout}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    AddNode("lp0", 0, "0f25", "0036", "K1");
    const fs::path node = root_ / "dev" / "usb" / "lp0";
    fs::remove(node);
    ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
    UsblpPrintBus bus({root_ / "sys", root_ / "dev"}, {},
                      [&c](int fd, const void* data, std::size_t length) -> ssize_t {
                        const ssize_t taken = ::write(fd, data, length);
                        if (c.block_still_held) {
                          const std::vector<char> fill(4096, 0);
                          while (::write(fd, fill.data(), fill.size()) > 0) {
                          }
                        }
                        return taken;
                      });
    const UsbHandle handle = bus.Open(PathOf(L"vid_0f25&pid_0036", L"K1"), true).handle;
    ASSERT_NE(handle, kInvalidUsbHandle);
    const std::uint8_t frame[8] = {0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
    std::uint32_t count = 99;
    // No time is left after the write: a held block is not waited for, and nothing sleeps.
    EXPECT_EQ(bus.Write(handle, frame, 8, &count, 0), c.expected);
    EXPECT_EQ(count, 8u);
    EXPECT_TRUE(bus.Close(handle));
  }
}

TEST_F(UsblpPrintBusTest, ReadWithNothingDeliveredIsAnEmptyReadNotAnError) {
  AddNode("lp0", 0, "0f25", "0036", "K1");  // a plain file: always readable, at its end
  UsblpPrintBus bus = MakeBus();
  const UsbHandle handle = bus.Open(PathOf(L"vid_0f25&pid_0036", L"K1"), true).handle;
  ASSERT_NE(handle, kInvalidUsbHandle);
  std::uint8_t buffer[4] = {};
  std::uint32_t count = 99;

  EXPECT_EQ(bus.Read(handle, buffer, sizeof buffer, &count, 10000), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(bus.Close(handle));
}

TEST_F(UsblpPrintBusTest, HangUpIsADisconnect) {
  AddNode("lp0", 0, "0f25", "0036", "K1");
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminals on this host";
  }
  // A terminal whose other end closes hangs up, as a usblp node does when the device leaves.
  const fs::path node = root_ / "dev" / "usb" / "lp0";
  fs::remove(node);
  fs::create_symlink(::ptsname(master), node);
  UsblpPrintBus bus = MakeBus();
  const UsbHandle handle = bus.Open(PathOf(L"vid_0f25&pid_0036", L"K1"), true).handle;
  ASSERT_NE(handle, kInvalidUsbHandle);
  ::close(master);
  std::uint8_t buffer[4] = {};
  std::uint32_t count = 99;

  EXPECT_EQ(bus.Read(handle, buffer, sizeof buffer, &count, 10000), win_error::kDeviceNotConnected);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(bus.Close(handle));
}

// Unplugged in the middle of a write, usblp fails the block with EIO before its node reports the
// hang-up. The node here is a terminal whose other end closes during the write, as the device
// leaves; the write then says the device is gone, not that some I/O failed.
TEST_F(UsblpPrintBusTest, AnEioWhileTheDeviceLeavesIsADisconnect) {
  AddNode("lp0", 0, "0f25", "0036", "K1");
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminals on this host";
  }
  const fs::path node = root_ / "dev" / "usb" / "lp0";
  fs::remove(node);
  fs::create_symlink(::ptsname(master), node);
  UsblpPrintBus bus({root_ / "sys", root_ / "dev"}, {},
                    [&master](int, const void*, std::size_t) -> ssize_t {
                      ::close(master);
                      master = -1;
                      errno = EIO;
                      return -1;
                    });
  const UsbHandle handle = bus.Open(PathOf(L"vid_0f25&pid_0036", L"K1"), true).handle;
  ASSERT_NE(handle, kInvalidUsbHandle);
  const std::uint8_t frame[8] = {0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  std::uint32_t count = 99;

  EXPECT_EQ(bus.Write(handle, frame, 8, &count, 10000), win_error::kDeviceNotConnected);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(bus.Close(handle));
  if (master >= 0) ::close(master);
}

// usblp lets one program have a node (a second open gets EBUSY), and another copy of the tool
// holds its lock on it: either way the loader is there, held, and its transfers say so.
TEST_F(UsblpPrintBusTest, NodeHeldByAnotherProgramIsTheLoadersPortAndSaysItIsHeld) {
  AddNode("lp0", 0, "0f25", "0036", "K1");
  const std::string node = (root_ / "dev" / "usb" / "lp0").string();
  for (const bool driver_busy : {true, false}) {
    SCOPED_TRACE(driver_busy ? "the driver's EBUSY" : "another program's lock");
    UsblpPrintBus bus({root_ / "sys", root_ / "dev"}, [driver_busy](const char* path, int flags) {
      if (!driver_busy) return ::open(path, flags);
      errno = EBUSY;
      return -1;
    });
    const int other = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    VirtualPauses pauses;
    LoaderPortList ports;
    std::wstring failure_text;
    LoaderTransport link(&bus, &pauses, &ports, failure_text);

    link.FindLoaderPort(k4200Model);
    std::uint8_t packet[144] = {};
    const bool read = link.Read(packet, sizeof packet);
    ::close(other);

    ASSERT_NE(link.Port(), nullptr);
    EXPECT_TRUE(link.Port()->HeldByOther());
    EXPECT_FALSE(read);
    EXPECT_EQ(failure_text, L"Failed to open USB port '" + FromUtf8(node) + L"' - " +
                                testing::TransferReason(win_error::kSharingViolation));
  }
}

TEST_F(UsblpPrintBusTest, NodeRefusedForPermissionIsNamedInTheTransferTextUntilAccessIsGiven) {
  AddNode("lp0", 0, "0f25", "0036", "K1");
  // What open(2) says to a user outside the node's group; root (as CI runs) would get through.
  bool refuse = true;
  UsblpPrintBus bus({root_ / "sys", root_ / "dev"}, [&refuse](const char* path, int flags) {
    if (!refuse) return ::open(path, flags);
    errno = EACCES;
    return -1;
  });
  VirtualPauses pauses;
  LoaderPortList ports;
  std::wstring failure_text;
  LoaderTransport link(&bus, &pauses, &ports, failure_text);

  // Listed and taken as the loader's port although it does not open: it is the loader's device.
  link.FindLoaderPort(k4200Model);
  ASSERT_NE(link.Port(), nullptr);
  const std::string node = (root_ / "dev" / "usb" / "lp0").string();
  EXPECT_EQ(link.Port()->Name(), FromUtf8(node));

  const std::wstring expected = L"Failed to open USB port '" + FromUtf8(node) +
                                L"' - Permission to open " + FromUtf8(node) +
                                L" was refused: install the loader's udev rule "
                                L"(60-kestova-utilities.rules in /usr/lib/udev/rules.d) or add "
                                L"this user to the lp group (usermod -aG lp USER, then log in "
                                L"again), then unplug the loader and plug it in again";
  const std::uint8_t frame[8] = {0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  EXPECT_FALSE(link.Write(frame, 8, nullptr, 0));
  EXPECT_EQ(failure_text, expected);
  std::uint8_t packet[144] = {};
  EXPECT_FALSE(link.Read(packet, sizeof packet));
  EXPECT_EQ(failure_text, expected);

  // Other failures keep the system's text: the refusal text is for permission only.
  fs::remove(root_ / "dev" / "usb" / "lp0");
  refuse = false;
  EXPECT_FALSE(link.Write(frame, 8, nullptr, 0));
  EXPECT_EQ(failure_text, L"Failed to open USB port '" + FromUtf8(node) + L"' - " +
                              WindowsErrorText(win_error::kFileNotFound));

  // Once the user has access, the same port works without a new lookup.
  std::ofstream(root_ / "dev" / "usb" / "lp0");
  // (A short write would fail: success means all 8 bytes went.)
  EXPECT_TRUE(link.Write(frame, 8, nullptr, 0));
}

}  // namespace
}  // namespace kestova
