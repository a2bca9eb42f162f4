// The loaders' vendor's USB devices from a tree that stands in for sysfs: the devices of that
// vendor, whatever drivers took them, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/FakeUsbSysfs.h"
#include "usb/LoaderPort.h"
#include "usb/linux/VendorUsbDevices.h"

namespace kestova {
namespace {

using testing::FakeUsbSysfs;
using Interface = FakeUsbSysfs::Interface;

TEST(VendorUsbDevicesTest, ListsTheVendorsDevicesWithTheirDriversAndNodes) {
  FakeUsbSysfs sysfs;
  sysfs.Add({"1-2", "0f25", "0036", "S-1-2", 1, 5, {Interface{"07", "usblp", {"lp1"}}}});
  // No driver took it: still listed.
  sysfs.Add({"1-1.4", "0F25", "0033", "", 1, 3, {Interface{}}});
  sysfs.Add({"1-3", "04b8", "0005", "E", 1, 4, {Interface{"07", "usblp", {"lp0"}}}});
  sysfs.Add({"2-1",
             "0f25",
             "0099",
             "",
             2,
             7,
             {Interface{"03", "usbhid", {}}, Interface{"07", "usblp", {"lp2"}}}});

  const std::vector<UsbDeviceFacts> devices =
      ListUsbDevicesOfVendor(sysfs.sysfs(), kLoaderVendorId);

  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].name, "1-1.4");
  EXPECT_EQ(devices[0].vendor_id, "0F25");
  EXPECT_EQ(devices[0].product_id, "0033");
  EXPECT_TRUE(devices[0].drivers.empty());
  EXPECT_TRUE(devices[0].nodes.empty());
  ASSERT_NE(devices[0].PrinterInterface(), nullptr);
  EXPECT_EQ(devices[0].PrinterInterface()->driver, "");
  EXPECT_EQ(UsbfsNode("/dev", devices[0]), "/dev/bus/usb/001/003");
  EXPECT_EQ(devices[1].name, "1-2");
  EXPECT_EQ(devices[1].manufacturer, "Kestova");
  EXPECT_EQ(devices[1].product, "Autoloader 0036");
  EXPECT_EQ(devices[1].serial, "S-1-2");
  EXPECT_EQ(devices[1].speed_mbps, "480");
  EXPECT_EQ(devices[1].drivers, std::vector<std::string>{"usblp"});
  EXPECT_EQ(devices[1].nodes, std::vector<std::string>{"/dev/usb/lp1"});
  EXPECT_EQ(devices[2].drivers, (std::vector<std::string>{"usbhid", "usblp"}));
  EXPECT_EQ(devices[2].nodes, std::vector<std::string>{"/dev/usb/lp2"});
  // The printer interface is the one of the printing class, not the first.
  ASSERT_NE(devices[2].PrinterInterface(), nullptr);
  EXPECT_EQ(devices[2].PrinterInterface()->name, "2-1:1.1");
  EXPECT_EQ(UsbfsNode("/dev", devices[2]), "/dev/bus/usb/002/007");
}

TEST(VendorUsbDevicesTest, ASysfsWithoutUsbListsNothing) {
  testing_support::TempDirectory empty;
  EXPECT_TRUE(ListUsbDevicesOfVendor(empty.path(), kLoaderVendorId).empty());
}

}  // namespace
}  // namespace kestova
