// The usbfs backend against a tree that stands in for sysfs and a scripted stand-in for libusb:
// which devices it offers, how it claims them, and how its transfers end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/FakeUsbSysfs.h"
#include "fixtures/FakeUsbfsSessions.h"
#include "fixtures/LinkRig.h"
#include "fixtures/TransferTexts.h"
#include "fixtures/VirtualPauses.h"
#include "usb/LoaderPort.h"
#include "usb/LoaderTransport.h"
#include "usb/linux/LoaderAccess.h"
#include "usb/linux/UsbfsPrintBus.h"

namespace kestova {
namespace {

using testing::FakeUsbfsDevice;
using testing::FakeUsbfsSessions;
using testing::FakeUsbSysfs;
using testing::LoaderPath;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kOut = 0x01;
constexpr std::uint8_t kIn = 0x81;

class UsbfsPrintBusTest : public ::testing::Test {
 protected:
  // One 4200-series loader on bus 1 as device 2, with no driver on its printer interface.
  void SetUp() override {
    sysfs_.Add({"1-1", "0f25", "0036", "KV00A1", 1, 2, {FakeUsbSysfs::Interface{}}});
    node_ = sysfs_.UsbfsNodeOf(1, 2);
    fake_->devices[node_];
  }

  // Every test ends with every session it opened closed.
  void TearDown() override {
    for (const auto& [node, device] : fake_->devices) EXPECT_EQ(device.open_sessions, 0) << node;
  }

  UsbfsPrintBus& Bus() {
    if (bus_ == nullptr) {
      bus_ = std::make_unique<UsbfsPrintBus>(
          std::move(owned_), UsbfsPrintBus::Roots{sysfs_.sysfs(), sysfs_.dev()},
          [](const UsbDeviceFacts& device, const std::filesystem::path& node) {
            return RefusedLoaderStory(device.name, node, AccessStep::kJoinLpGroup);
          });
    }
    return *bus_;
  }
  FakeUsbfsDevice& Device() { return fake_->devices[node_]; }
  UsbHandle OpenLoader(bool overlapped = true) {
    const UsbOpenResult opened = Bus().Open(LoaderPath(L"0036", L"KV00A1"), overlapped);
    EXPECT_NE(opened.handle, kInvalidUsbHandle);
    return opened.handle;
  }

  FakeUsbSysfs sysfs_;
  std::unique_ptr<FakeUsbfsSessions> owned_ = std::make_unique<FakeUsbfsSessions>();
  FakeUsbfsSessions* fake_ = owned_.get();
  std::unique_ptr<UsbfsPrintBus> bus_;
  std::string node_;
};

TEST_F(UsbfsPrintBusTest, OffersTheLoadersDevicesThatNoKernelDriverHolds) {
  using Interface = FakeUsbSysfs::Interface;
  sysfs_.Add({"1-2", "0f25", "0033", "", 1, 3, {Interface{}}});  // no serial: its name stands in
  sysfs_.Add({"1-3", "0f25", "0036", "HELD", 1, 4, {Interface{"07", "usblp", {"lp0"}}}});
  sysfs_.Add({"1-4", "0f25", "0036", "CLAIMED", 1, 5, {Interface{"07", "usbfs", {}}}});
  sysfs_.Add({"1-5", "04b8", "0005", "OTHER", 1, 6, {Interface{}}});  // another vendor's printer
  sysfs_.Add({"1-6", "0f25", "0099", "NOLOADER", 1, 7, {Interface{}}});
  sysfs_.Add({"1-7", "0f25", "0036", "NOPRINTER", 1, 8, {Interface{"03", "", {}}}});

  const std::vector<std::wstring> paths = Bus().DeviceInterfacePaths();

  // In the kernel's name order; a device another program claimed is there (its open says held).
  EXPECT_EQ(paths,
            (std::vector<std::wstring>{LoaderPath(L"0036", L"KV00A1"), LoaderPath(L"0033", L"&1-2"),
                                       LoaderPath(L"0036", L"CLAIMED")}));
  EXPECT_EQ(Bus().DeviceNode(paths[0]), std::filesystem::path(node_).wstring());
  EXPECT_EQ(Bus().PortNumber(paths[0]), std::nullopt);
  EXPECT_EQ(Bus().DeviceName(paths[1]), "1-2");

  // The core lists them named by their nodes, as the system shows them.
  LoaderPortList list;
  fake_->devices[sysfs_.UsbfsNodeOf(1, 3)];
  fake_->devices[sysfs_.UsbfsNodeOf(1, 5)].claim_status = UsbfsStatus::kBusy;
  ASSERT_EQ(list.Populate(Bus()), 3u);
  EXPECT_EQ(list.At(0)->Name(), std::filesystem::path(node_).wstring());
  EXPECT_TRUE(list.At(2)->HeldByOther());
}

TEST_F(UsbfsPrintBusTest, ExchangesAFrameThroughTheClaimedInterfaceWithARequestSentAtTheOpen) {
  const Bytes reply(144, 0x42);
  Device().answers.push_back({reply});
  const UsbHandle handle = OpenLoader();
  EXPECT_EQ(Device().claims, 1);
  // The read request went out at the open, room for a status packet and whole packets.
  ASSERT_EQ(Device().request_lengths.size(), 1u);
  EXPECT_EQ(Device().request_lengths[0] % 512, 0u);
  EXPECT_GE(Device().request_lengths[0], 144u);

  const Bytes frame{0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  std::uint32_t count = 0;
  EXPECT_EQ(Bus().Write(handle, frame.data(), 8, &count, 10000), 0u);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(Device().written, std::vector<Bytes>{frame});
  EXPECT_EQ(Device().write_endpoints, Bytes{kOut});

  // The caller's buffer is shorter than what came: the rest waits for the next read.
  Bytes buffer(100, 0);
  EXPECT_EQ(Bus().Read(handle, buffer.data(), 100, &count, 10000), 0u);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(buffer, Bytes(100, 0x42));
  EXPECT_EQ(Bus().Read(handle, buffer.data(), 100, &count, 10000), 0u);
  EXPECT_EQ(count, 44u);
  EXPECT_TRUE(Bus().Close(handle));
  EXPECT_EQ(Device().closes, 1);
  EXPECT_FALSE(Bus().Close(handle));
}

// The look before a frame costs nothing: it asks whether the request sent at the open has ended.
TEST_F(UsbfsPrintBusTest, ALookTakesWhatCameAndLeavesTheRequestOutWhenNothingDid) {
  const UsbHandle handle = OpenLoader();
  Bytes buffer(512, 0);
  std::uint32_t count = 99;

  EXPECT_EQ(Bus().ReadWaiting(handle, buffer.data(), 512, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(Device().in_flight);
  EXPECT_EQ(Device().cancels, 0);

  // A packet from before the frame: the look takes it, and the next request goes out.
  Device().answers.push_back({Bytes{1, 0x49, 4}});
  EXPECT_EQ(Bus().ReadWaiting(handle, buffer.data(), 512, &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Device().request_lengths.size(), 2u);
  EXPECT_TRUE(Bus().Close(handle));
}

TEST_F(UsbfsPrintBusTest, TransfersThatFailEndAsThePrinterDriversDo) {
  struct Case {
    const char* name;
    UsbfsStatus status;
    bool device_left;  // the kernel lets go of it as the transfer fails
    WindowsErrorCode code;
  };
  const Case cases[] = {
      {"time-out", UsbfsStatus::kTimeout, false, win_error::kTimeout},
      {"unplugged", UsbfsStatus::kNoDevice, true, win_error::kDeviceNotConnected},
      {"i/o error as it leaves", UsbfsStatus::kIo, true, win_error::kDeviceNotConnected},
      {"i/o error, still there", UsbfsStatus::kIo, false, win_error::kGenFailure},
      {"stalled", UsbfsStatus::kStall, false, win_error::kGenFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UsbHandle handle = OpenLoader();
    // A firmware write cut off after a quarter: how far it got is told.
    Device().writes.push_back({c.status, 1024});
    Device().gone = c.device_left;
    const Bytes firmware(4096, 0x5A);
    std::uint32_t count = 0;

    EXPECT_EQ(Bus().Write(handle, firmware.data(), 4096, &count, 10000), c.code);
    EXPECT_EQ(count, 1024u);

    Device().answers.push_back({{}, c.status});
    Bytes buffer(144, 0);
    EXPECT_EQ(Bus().Read(handle, buffer.data(), 144, &count, 10000),
              c.status == UsbfsStatus::kTimeout ? win_error::kTimeout : c.code);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(Bus().Close(handle));
    Device().gone = false;
  }
  // A halted endpoint is cleared, so that the next transfer goes through.
  EXPECT_EQ(Device().halts_cleared, (Bytes{kOut, kIn}));
}

// A loader that leaves and comes back (it restarts after a firmware update) has a new address on
// its bus, and its old node may be another device's: every open looks at sysfs afresh.
TEST_F(UsbfsPrintBusTest, ALoaderPluggedInAgainIsOpenedAtItsNewNodeUnderItsPath) {
  const std::wstring path = LoaderPath(L"0036", L"KV00A1");
  ASSERT_EQ(Bus().DeviceInterfacePaths(), std::vector<std::wstring>{path});
  sysfs_.Remove("1-1");
  sysfs_.Add({"1-1", "0f25", "0036", "KV00A1", 1, 3, {FakeUsbSysfs::Interface{}}});
  const std::string moved_to = sysfs_.UsbfsNodeOf(1, 3);
  fake_->devices[moved_to];

  const UsbOpenResult opened = Bus().Open(path, true);

  ASSERT_NE(opened.handle, kInvalidUsbHandle);
  EXPECT_EQ(fake_->devices[moved_to].opens, 1);
  EXPECT_EQ(Device().opens, 0);
  EXPECT_EQ(Bus().DeviceNode(path), std::filesystem::path(moved_to).wstring());
  EXPECT_TRUE(Bus().Close(opened.handle));
}

TEST_F(UsbfsPrintBusTest, AReadThatGetsNoAnswerIsCancelledAtItsTimeout) {
  const UsbHandle handle = OpenLoader();
  Bytes buffer(144, 0);
  std::uint32_t count = 99;

  EXPECT_EQ(Bus().Read(handle, buffer.data(), 144, &count, 10000), win_error::kTimeout);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Device().cancels, 1);
  EXPECT_FALSE(Device().in_flight);

  // The next read sends a request of its own.
  Device().answers.push_back({Bytes{1, 2}});
  EXPECT_EQ(Bus().Read(handle, buffer.data(), 144, &count, 10000), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(Bus().Close(handle));
}

// Never taken from a kernel driver, never opened twice: claimed by another program, the device is
// refused as held, so that the link waits a moment and then says another program has the loader.
TEST_F(UsbfsPrintBusTest, ADeviceClaimedOrTakenByADriverIsHeldAndNothingIsDetached) {
  const std::wstring path = LoaderPath(L"0036", L"KV00A1");
  const UsbHandle first = OpenLoader(false);
  Device().claim_status = UsbfsStatus::kBusy;
  EXPECT_TRUE(Bus().Open(path, true).HeldByOther());
  Device().claim_status = UsbfsStatus::kOk;
  EXPECT_TRUE(Bus().Close(first));

  // A driver took it: the driver's device now, not this bus's, and nothing is claimed.
  Device().kernel_driver = true;
  const int claims = Device().claims;
  EXPECT_EQ(Bus().Open(path, true).error, win_error::kFileNotFound);
  EXPECT_EQ(Device().claims, claims);

  // Through the link: the held text, after the link's short wait.
  Device().kernel_driver = false;
  Device().claim_status = UsbfsStatus::kBusy;
  VirtualPauses pauses;
  LoaderPortList ports;
  std::wstring failure;
  LoaderTransport link(&Bus(), &pauses, &ports, failure);
  link.FindLoaderPort(k4200Model);
  ASSERT_NE(link.Port(), nullptr);
  std::uint8_t byte = 0;
  EXPECT_FALSE(link.Read(&byte, 1));
  EXPECT_EQ(failure, L"Failed to open USB port '" + std::filesystem::path(node_).wstring() +
                         L"' - the loader is in use by another program (a print queue, another "
                         L"copy of Kestova Utilities, a monitoring job): end that program or "
                         L"wait until it is done, then try again");
}

TEST_F(UsbfsPrintBusTest, ANodeThisUserMayNotOpenIsTheLoadersPortAndTellsWhyAndWhatToDo) {
  Device().open_status = UsbfsStatus::kAccess;
  VirtualPauses pauses;
  LoaderPortList ports;
  std::wstring failure;
  LoaderTransport link(&Bus(), &pauses, &ports, failure);

  link.FindLoaderPort(k4200Model);
  ASSERT_NE(link.Port(), nullptr);
  std::uint8_t byte = 0;
  EXPECT_FALSE(link.Read(&byte, 1));

  const std::wstring node = std::filesystem::path(node_).wstring();
  EXPECT_EQ(failure, L"Failed to open USB port '" + node +
                         L"' - the loader is on USB 1-1, but no driver holds it and this user "
                         L"may not open it (" +
                         node +
                         L"): add this user to the lp group (sudo usermod -aG lp USER), then log "
                         L"in again");
}

// Where usbfs cannot be used at all, nothing is offered (the Linux bus then tells the story).
TEST(UsbfsPrintBusWithoutLibusbTest, OffersNothing) {
  FakeUsbSysfs sysfs;
  sysfs.Add({"1-1", "0f25", "0036", "KV00A1", 1, 2, {FakeUsbSysfs::Interface{}}});
  UsbfsPrintBus bus(nullptr, {sysfs.sysfs(), sysfs.dev()});
  EXPECT_FALSE(bus.Usable());
  EXPECT_TRUE(bus.DeviceInterfacePaths().empty());
  EXPECT_EQ(bus.Open(LoaderPath(L"0036", L"KV00A1"), true).error, win_error::kFileNotFound);
}

TEST(LoaderAccessTest, TheOneNextStepFollowsWhatTheHostShows) {
  struct Case {
    HostAccessFacts facts;
    AccessStep step;
  };
  const Case cases[] = {
      // The rule gave the node to lp; this user is not in it.
      {{true, false, true}, AccessStep::kJoinLpGroup},
      {{true, false, false}, AccessStep::kJoinLpGroup},
      // No rule on the node and no printer driver: the driver takes the loader once loaded.
      {{false, false, false}, AccessStep::kLoadPrinterDriver},
      {{true, true, false}, AccessStep::kLoadPrinterDriver},
      // The driver is there but was taken off, or the rule came after the plug.
      {{false, false, true}, AccessStep::kReplug},
      {{true, true, true}, AccessStep::kReplug},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextAccessStep(c.facts), c.step)
        << c.facts.node_in_lp_group << c.facts.user_in_lp_group << c.facts.printer_driver_loaded;
  }
  EXPECT_EQ(RefusedLoaderStory("1-1", "/dev/bus/usb/001/002", AccessStep::kLoadPrinterDriver),
            L"the loader is on USB 1-1, but no driver holds it and this user may not open it "
            L"(/dev/bus/usb/001/002): load the printer driver (sudo modprobe usblp), which then "
            L"takes the loader");
  EXPECT_EQ(RefusedLoaderStory("1-1", "/dev/bus/usb/001/002", AccessStep::kReplug),
            L"the loader is on USB 1-1, but no driver holds it and this user may not open it "
            L"(/dev/bus/usb/001/002): unplug the loader and plug it in again, so that the printer "
            L"driver takes it and the loader's udev rule (60-kestova-utilities.rules) gives its "
            L"nodes to the lp group and the user at the seat");
}

}  // namespace
}  // namespace kestova
