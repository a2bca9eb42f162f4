#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/TempDirectory.h"
#include "usb/LoaderPort.h"
#include "usb/SystemUsbPrintBus.h"
#include "usb/win32/PipeDevice.h"
#include "usb/win32/SetupApiUsbPrintBus.h"

namespace kestova {
namespace {

using testing_support::PipeDevice;
using testing_support::TempDirectory;

constexpr std::uint32_t kShortReadTimeoutMs = 200;

TEST(SetupApiUsbPrintBusTest, IsTheSystemBus) {
  const auto bus = CreateSystemUsbPrintBus();
  EXPECT_NE(dynamic_cast<SetupApiUsbPrintBus*>(bus.get()), nullptr);
}

TEST(SetupApiUsbPrintBusTest, TransfersThroughAnOverlappedOpen) {
  PipeDevice device;
  ASSERT_TRUE(device.IsValid());
  SetupApiUsbPrintBus bus;
  const UsbOpenResult opened = bus.Open(device.Path(), true);
  ASSERT_NE(opened.handle, kInvalidUsbHandle) << opened.error;

  std::uint8_t packet[144] = {};
  std::uint32_t count = 99;
  EXPECT_EQ(bus.Read(opened.handle, packet, sizeof packet, &count, kShortReadTimeoutMs),
            win_error::kTimeout);

  const std::uint8_t frame[8] = {0x1B, 0x04, 0x92, 0, 0, 0, 0, 0xB1};
  EXPECT_EQ(bus.Write(opened.handle, frame, sizeof frame, &count, kShortReadTimeoutMs), 0u);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(device.Receive(64), std::vector<std::uint8_t>(frame, frame + 8));

  ASSERT_TRUE(device.Send({0xAA, 0xBB}));
  EXPECT_EQ(bus.Read(opened.handle, packet, sizeof packet, &count, kShortReadTimeoutMs), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(packet[0], 0xAA);
  EXPECT_EQ(packet[1], 0xBB);

  EXPECT_TRUE(bus.Close(opened.handle));
}

TEST(SetupApiUsbPrintBusTest, OpenIsExclusiveAndReportsTheSystemsCode) {
  TempDirectory directory;
  const std::wstring path = (directory.path() / L"device").wstring();
  std::ofstream(directory.path() / L"device") << "x";
  SetupApiUsbPrintBus bus;

  const UsbOpenResult missing = bus.Open((directory.path() / L"absent").wstring(), false);
  EXPECT_EQ(missing.handle, kInvalidUsbHandle);
  EXPECT_EQ(missing.error, static_cast<WindowsErrorCode>(ERROR_FILE_NOT_FOUND));

  const UsbOpenResult first = bus.Open(path, false);
  ASSERT_NE(first.handle, kInvalidUsbHandle) << first.error;
  for (const bool overlapped : {false, true}) {
    const UsbOpenResult second = bus.Open(path, overlapped);
    EXPECT_EQ(second.handle, kInvalidUsbHandle);
    EXPECT_EQ(second.error, static_cast<WindowsErrorCode>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_TRUE(bus.Close(first.handle));

  const UsbOpenResult again = bus.Open(path, true);
  ASSERT_NE(again.handle, kInvalidUsbHandle) << again.error;
  EXPECT_TRUE(bus.Close(again.handle));
}

// The port number lives under HKEY_LOCAL_MACHINE; writing there needs an administrator on
// Windows, so the test skips without one. The device's serial is unique to the run: runs that
// share one machine (or one Wine prefix) share that key, and each removes only what it added.
TEST(SetupApiUsbPrintBusTest, PortNumberIsTheOneRecordedForTheInterface) {
  const std::wstring serial = L"KESTOVATEST" + std::to_wstring(GetCurrentProcessId()) + L"T" +
                              std::to_wstring(GetTickCount64());
  const std::wstring guid = L"{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  const std::wstring device_path = L"\\\\?\\usb#vid_0f25&pid_0036#" + serial + L"#" + guid;
  const std::wstring class_key = L"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + guid;
  const std::wstring interface_key =
      class_key + L"\\##?#usb#vid_0f25&pid_0036#" + serial + L"#" + guid;

  HKEY existing = nullptr;
  const bool class_key_existed =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, class_key.c_str(), 0, KEY_READ, &existing) == ERROR_SUCCESS;
  if (class_key_existed) RegCloseKey(existing);

  HKEY parameters = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (interface_key + L"\\#\\Device Parameters").c_str(), 0,
                      nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &parameters,
                      nullptr) != ERROR_SUCCESS) {
    GTEST_SKIP() << "no write access to HKEY_LOCAL_MACHINE";
  }
  SetupApiUsbPrintBus bus;
  EXPECT_EQ(bus.PortNumber(device_path), std::nullopt) << "no value yet";
  const DWORD port = 7;
  RegSetValueExW(parameters, L"Port Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port),
                 sizeof port);
  RegCloseKey(parameters);

  EXPECT_EQ(bus.PortNumber(device_path), std::optional<std::uint32_t>(7));
  EXPECT_EQ(bus.PortNumber(L"\\\\?\\usb#vid_0f25&pid_0036#OTHER" + serial + L"#" + guid),
            std::nullopt);

  // Only what this test added goes; the tree call leaves the named key itself. The class key
  // goes only if this test made it and no other run has put an interface under it meanwhile (a
  // key with subkeys is not deleted).
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, interface_key.c_str());
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, interface_key.c_str());
  if (!class_key_existed) RegDeleteKeyW(HKEY_LOCAL_MACHINE, class_key.c_str());
}

}  // namespace
}  // namespace kestova
