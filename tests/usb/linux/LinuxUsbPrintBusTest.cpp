// Linux's one USB printing bus: the printer driver's nodes first, then the loader's devices that
// no driver holds through usbfs, one path per device whichever serves it, and what it says when
// neither can reach a loader that sysfs shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/FakeUsbSysfs.h"
#include "fixtures/FakeUsbfsSessions.h"
#include "fixtures/LinkRig.h"
#include "fixtures/VirtualPauses.h"
#include "loader/NoRobotLibrary.h"
#include "steps/LoaderDetection.h"
#include "usb/linux/LinuxUsbPrintBus.h"

namespace kestova {
namespace {

using testing::FakeUsbfsSessions;
using testing::FakeUsbSysfs;
using testing::LoaderPath;
using Interface = FakeUsbSysfs::Interface;

class LinuxUsbPrintBusTest : public ::testing::Test {
 protected:
  LinuxUsbPrintBus& Bus(bool usbfs_usable = true) {
    if (bus_ == nullptr) {
      const UsbfsPrintBus::Roots roots{sysfs_.sysfs(), sysfs_.dev()};
      auto usbfs =
          std::make_unique<UsbfsPrintBus>(usbfs_usable ? std::move(owned_) : nullptr, roots);
      bus_ = std::make_unique<LinuxUsbPrintBus>(
          std::make_unique<UsblpPrintBus>(UsblpPrintBus::Roots{sysfs_.sysfs(), sysfs_.dev()}),
          std::move(usbfs), roots);
    }
    return *bus_;
  }
  std::wstring Node(const std::string& node) const { return (sysfs_.dev() / node).wstring(); }

  FakeUsbSysfs sysfs_;
  std::unique_ptr<FakeUsbfsSessions> owned_ = std::make_unique<FakeUsbfsSessions>();
  FakeUsbfsSessions* fake_ = owned_.get();
  std::unique_ptr<LinuxUsbPrintBus> bus_;
};

// The printer driver's nodes come first: every other program reaches a printer that way, and it
// needs no access to the USB device itself. A device the driver lets go of keeps its path.
TEST_F(LinuxUsbPrintBusTest, PrinterNodesFirstThenUsbfsAndADeviceLetGoKeepsItsPath) {
  sysfs_.Add({"1-2", "0f25", "0036", "B", 1, 3, {Interface{}}});
  sysfs_.Add({"1-1", "0f25", "0033", "A", 1, 2, {Interface{"07", "usblp", {"lp0"}, 0}}});
  fake_->devices[sysfs_.UsbfsNodeOf(1, 2)];
  fake_->devices[sysfs_.UsbfsNodeOf(1, 3)];

  EXPECT_EQ(Bus().DeviceInterfacePaths(),
            (std::vector<std::wstring>{LoaderPath(L"0033", L"A"), LoaderPath(L"0036", L"B")}));
  EXPECT_EQ(Bus().DeviceNode(LoaderPath(L"0033", L"A")), Node("usb/lp0"));
  EXPECT_EQ(Bus().PortNumber(LoaderPath(L"0033", L"A")), 0u);
  EXPECT_EQ(Bus().DeviceNode(LoaderPath(L"0036", L"B")), Node("bus/usb/001/003"));

  // Through the printer node; usbfs is not touched.
  const UsbOpenResult by_node = Bus().Open(LoaderPath(L"0033", L"A"), true);
  ASSERT_NE(by_node.handle, kInvalidUsbHandle);
  const std::uint8_t frame[8] = {0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  std::uint32_t moved = 0;
  EXPECT_EQ(Bus().Write(by_node.handle, frame, 8, &moved, 1000), 0u);
  EXPECT_TRUE(Bus().Close(by_node.handle));
  EXPECT_EQ(fake_->devices[sysfs_.UsbfsNodeOf(1, 2)].opens, 0);

  // A print system takes the device from usblp: the same path, now over usbfs.
  sysfs_.Unbind("1-1");
  EXPECT_EQ(Bus().DeviceInterfacePaths(),
            (std::vector<std::wstring>{LoaderPath(L"0033", L"A"), LoaderPath(L"0036", L"B")}));
  EXPECT_EQ(Bus().DeviceNode(LoaderPath(L"0033", L"A")), Node("bus/usb/001/002"));
  const UsbOpenResult by_usbfs = Bus().Open(LoaderPath(L"0033", L"A"), true);
  ASSERT_NE(by_usbfs.handle, kInvalidUsbHandle);
  EXPECT_EQ(Bus().Write(by_usbfs.handle, frame, 8, &moved, 1000), 0u);
  EXPECT_EQ(fake_->devices[sysfs_.UsbfsNodeOf(1, 2)].written.size(), 1u);
  EXPECT_TRUE(Bus().Close(by_usbfs.handle));
  EXPECT_FALSE(Bus().Close(by_usbfs.handle));
  EXPECT_EQ(fake_->devices[sysfs_.UsbfsNodeOf(1, 2)].open_sessions, 0);

  // The printer driver takes it again: its node serves it, and usbfs claims nothing.
  sysfs_.Add({"1-9", "0f25", "0033", "A", 1, 9, {Interface{"07", "usblp", {"lp3"}, 3}}});
  sysfs_.Remove("1-1");
  fake_->devices[sysfs_.UsbfsNodeOf(1, 9)].kernel_driver = true;
  const int claims = fake_->devices[sysfs_.UsbfsNodeOf(1, 9)].claims;
  const UsbOpenResult back = Bus().Open(LoaderPath(L"0033", L"A"), true);
  ASSERT_NE(back.handle, kInvalidUsbHandle);
  EXPECT_EQ(Bus().DeviceNode(LoaderPath(L"0033", L"A")), Node("usb/lp3"));
  EXPECT_EQ(fake_->devices[sysfs_.UsbfsNodeOf(1, 9)].claims, claims);
  EXPECT_TRUE(Bus().Close(back.handle));
}

// --port takes either name of a device: its printer node or its usbfs node.
TEST_F(LinuxUsbPrintBusTest, TheDirectLinkFindsTheLoaderThroughUsbfsAndPortTakesItsNode) {
  sysfs_.Add({"1-1", "0f25", "0036", "A", 1, 2, {Interface{"07", "usblp", {"lp0"}, 0}}});
  sysfs_.Add({"1-2", "0f25", "0036", "B", 1, 3, {Interface{}}});
  fake_->devices[sysfs_.UsbfsNodeOf(1, 3)];
  VirtualPauses pauses;
  LoaderPortList ports;
  NoRobotLibrary library;
  LoaderSeams seams;
  seams.library = &library;
  seams.bus = &Bus();
  seams.pauses = &pauses;
  seams.ports = &ports;
  seams.direct_link = true;
  std::wstring error;

  for (const std::wstring& chosen : {Node("bus/usb/001/003"), Node("usb/lp0")}) {
    SCOPED_TRACE(chosen);
    seams.chosen_port = chosen;
    const std::unique_ptr<KestovaLoader> loader = DetectDirectLink(seams, &error);
    ASSERT_NE(loader, nullptr) << error;
    ASSERT_TRUE(loader->RefreshRobotInfo());
    ASSERT_NE(loader->GetPort(), nullptr);
    EXPECT_EQ(loader->GetPort()->Name(), chosen);
  }
}

TEST_F(LinuxUsbPrintBusTest, ALoaderNeitherCanReachIsToldWithTheNextStepAndAbsenceOnlyWhenNone) {
  UsbPrintBus& bus = Bus(/*usbfs_usable=*/false);
  EXPECT_EQ(bus.UnlistedLoaderStory(), L"");

  // Another vendor's device and a loader the printer driver serves are no story.
  sysfs_.Add({"1-3", "04b8", "0005", "E", 1, 4, {Interface{}}});
  sysfs_.Add({"1-4", "0f25", "0033", "S", 1, 5, {Interface{"07", "usblp", {"lp1"}, 1}}});
  EXPECT_EQ(bus.UnlistedLoaderStory(), L"");

  sysfs_.Add({"1-1", "0f25", "0036", "A", 1, 2, {Interface{}}});
  EXPECT_EQ(bus.UnlistedLoaderStory(),
            L"the loader is on USB 1-1, but no driver holds it and its usbfs node cannot be used "
            L"here: load the printer driver (sudo modprobe usblp), which then takes the loader");

  // The direct link's detection tells it in place of the absence.
  sysfs_.Remove("1-4");
  VirtualPauses pauses;
  NoRobotLibrary library;
  LoaderSeams seams;
  seams.library = &library;
  seams.bus = &bus;
  seams.pauses = &pauses;
  seams.direct_link = true;
  std::wstring error;
  DetectionFailure failure = DetectionFailure::kNone;
  EXPECT_EQ(DetectDirectLink(seams, &error, &failure), nullptr);
  EXPECT_EQ(failure, DetectionFailure::kUnreachable);
  EXPECT_EQ(error, L"No loader can be reached on the direct link: " + bus.UnlistedLoaderStory());
}

}  // namespace
}  // namespace kestova
