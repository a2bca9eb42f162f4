// The support report's list of the loaders' vendor's USB devices, from a tree that stands in for
// sysfs: the devices of that vendor, whatever drivers took them, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/TempDirectory.h"
#include "usb/LoaderPort.h"
#include "usb/linux/VendorUsbDevices.h"

namespace kestova {
namespace {

namespace fs = std::filesystem;

struct FakeSysfs {
  // A USB device under /sys/devices, linked from /sys/bus/usb/devices as the kernel links it,
  // with one interface per driver given ("" for one no driver took) and the printer nodes of its
  // usblp interface.
  void AddDevice(const std::string& name, const std::string& vendor, const std::string& product,
                 const std::vector<std::string>& drivers,
                 const std::vector<std::string>& nodes = {}) {
    const fs::path device = root.path() / "devices" / "pci0000:00" / "usb1" / name;
    fs::create_directories(device);
    Write(device / "idVendor", vendor);
    Write(device / "idProduct", product);
    Write(device / "manufacturer", "Kestova");
    Write(device / "product", "Autoloader " + product);
    Write(device / "serial", "S-" + name);
    Write(device / "speed", "480");
    for (std::size_t i = 0; i < drivers.size(); ++i) {
      const fs::path interface = device / (name + ":1." + std::to_string(i));
      fs::create_directories(interface);
      if (!drivers[i].empty()) {
        const fs::path driver = root.path() / "bus" / "usb" / "drivers" / drivers[i];
        fs::create_directories(driver);
        fs::create_directory_symlink(driver, interface / "driver");
      }
      if (drivers[i] != "usblp") continue;
      for (const std::string& node : nodes) fs::create_directories(interface / "usbmisc" / node);
    }
    const fs::path listed = root.path() / "bus" / "usb" / "devices";
    fs::create_directories(listed);
    fs::create_directory_symlink(device, listed / name);
    for (std::size_t i = 0; i < drivers.size(); ++i) {
      fs::create_directory_symlink(device / (name + ":1." + std::to_string(i)),
                                   listed / (name + ":1." + std::to_string(i)));
    }
  }
  static void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text << "\n";
  }

  testing_support::TempDirectory root;
};

TEST(VendorUsbDevicesTest, ListsTheVendorsDevicesWithTheirDriversAndNodes) {
  FakeSysfs sysfs;
  sysfs.AddDevice("1-2", "0f25", "0036", {"usblp"}, {"lp1"});
  sysfs.AddDevice("1-1.4", "0F25", "0033", {""});              // no driver took it: still listed
  sysfs.AddDevice("1-3", "04b8", "0005", {"usblp"}, {"lp0"});  // another vendor's printer
  sysfs.AddDevice("2-1", "0f25", "0099", {"usbhid", "usblp"}, {"lp2"});

  const std::vector<UsbDeviceFacts> devices =
      ListUsbDevicesOfVendor(sysfs.root.path(), kLoaderVendorId);

  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].name, "1-1.4");
  EXPECT_EQ(devices[0].vendor_id, "0F25");
  EXPECT_EQ(devices[0].product_id, "0033");
  EXPECT_TRUE(devices[0].drivers.empty());
  EXPECT_TRUE(devices[0].nodes.empty());
  EXPECT_EQ(devices[1].name, "1-2");
  EXPECT_EQ(devices[1].manufacturer, "Kestova");
  EXPECT_EQ(devices[1].product, "Autoloader 0036");
  EXPECT_EQ(devices[1].serial, "S-1-2");
  EXPECT_EQ(devices[1].speed_mbps, "480");
  EXPECT_EQ(devices[1].drivers, std::vector<std::string>{"usblp"});
  EXPECT_EQ(devices[1].nodes, std::vector<std::string>{"/dev/usb/lp1"});
  EXPECT_EQ(devices[2].drivers, (std::vector<std::string>{"usbhid", "usblp"}));
  EXPECT_EQ(devices[2].nodes, std::vector<std::string>{"/dev/usb/lp2"});
}

TEST(VendorUsbDevicesTest, ASysfsWithoutUsbListsNothing) {
  testing_support::TempDirectory empty;
  EXPECT_TRUE(ListUsbDevicesOfVendor(empty.path(), kLoaderVendorId).empty());
}

}  // namespace
}  // namespace kestova
