#pragma once

#include <string>

#include "fixtures/FakeRobotLibrary.h"
#include "fixtures/ScriptedUsbPrintBus.h"
#include "loader/KestovaLoader.h"
#include "platform/Pauses.h"
#include "usb/LoaderPort.h"

namespace kestova::testing {

// A loader whose model operations are inert: the tests here reach only the port and firmware
// parts of the loader object.
class StubModelLoader : public KestovaLoader {
 public:
  using KestovaLoader::KestovaLoader;
  bool IsSingleBinModel() override { return false; }
  int GetRightBinOffset() override { return 0; }
  int GetLeftBinOffset() override { return 0; }
  int GetRecorderOffset() override { return 0; }
  int GetPrinterOffset() override { return 0; }
  int GetPickDepth() override { return 0; }
  bool IsDiscInPicker() override { return false; }
  bool WaitUntilReady(int, std::uint8_t&) override { return false; }
  bool MoveTo(int) override { return false; }
  bool SetOffsetAndMoveTo(int, int) override { return false; }
  bool RunCommand(std::uint8_t, int) override { return false; }
  bool CalibrateDiscHeightAt(std::uint8_t, int) override { return false; }
  int GetErrorCode() override { return 0; }
};

// A device-interface path as the platform presents it, for vendor 0F25 and a product ID such as
// L"0036".
inline std::wstring LoaderPath(const std::wstring& product, const std::wstring& serial) {
  return L"\\\\?\\usb#vid_0f25&pid_" + product + L"#" + serial +
         L"#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

// One loader on a scripted bus, virtual clock and a port list of its own.
struct LoaderTestBench {
  static constexpr RobotLibHandle kRobot = 0x1001;

  VirtualPauses pauses;
  ScriptedUsbPrintBus bus{pauses};
  FakeRobotLibrary library;
  LoaderPortList ports;
  StubModelLoader loader{kRobot, LoaderSeams{&library, &pauses, &bus, &ports}};

  // Leaves `text` as the loader's last error text, through the library's text for a code.
  void SetPreviousErrorText(const std::wstring& text) {
    constexpr std::uint32_t kCode = 0x7001;
    library.error_texts[kCode] = text;
    loader.SetErrorFromCode(kCode);
  }
};

}  // namespace kestova::testing
