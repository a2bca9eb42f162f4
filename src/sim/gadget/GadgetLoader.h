#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/VirtualLoaderConfig.h"
#include "sim/gadget/FirmwarePattern.h"
#include "sim/gadget/UsbmonLine.h"
#include "usb/LoaderModels.h"

namespace kestova::sim::gadget {

struct GadgetOptions {
  const LoaderModel* model = &DefaultLoaderModel();
  std::string printer = "/dev/g_printer0";
  // The usbmon text file of the bus the gadget sits on (for example
  // /sys/kernel/debug/usb/usbmon/0u): how the device side learns that the host asks for data.
  std::string usbmon;
  // Check a firmware transfer against the rig's pattern of this many bytes.
  std::optional<std::uint64_t> expect_firmware;
  // Stop taking firmware bytes after this many: the host's write then waits, which is the moment
  // the rig pulls the plug.
  std::optional<std::uint64_t> hold_firmware_after;
  // Stop taking firmware bytes for `pause_firmware_for` after exactly this many, then go on: a
  // loader slow to take the end of a file, so that the host driver still holds its last block
  // when the tool's write call returns.
  std::optional<std::uint64_t> pause_firmware_at;
  std::chrono::milliseconds pause_firmware_for{1500};
  std::string trace;
  bool verbose = false;
  // Answer every host read request at once with a status packet (when nothing else waits), as a
  // loader that fills its IN endpoint whenever the host asks: a packet from before a frame then
  // always waits ahead of the frame's reply.
  bool chatty = false;
};

// The virtual loader behind the USB printer gadget: frames and firmware bytes come in from the
// gadget's device node, the loader's replies and status packets go out through it, and the kernel's
// printer-class driver on the host side carries every byte. The loader itself is the virtual
// loader's USB device (VirtualUsbBus over LoaderMechanics), used as the tool would use it: a frame
// is written and its reply read, a status is a read on its own, a firmware file one write.
//
// A printer gadget cannot see the host's IN requests, and the host's driver asks for data the
// moment the tool opens its device, before the tool writes anything. So the device side answers a
// frame at once with its reply, and answers a host request that no frame follows with a fresh
// status packet a short moment later (kStatusAnswerDelay), as a loader that takes a moment to
// fill its IN endpoint would; it hears of the host's requests through usbmon.
class GadgetLoader {
 public:
  static constexpr std::chrono::milliseconds kStatusAnswerDelay{250};
  // A firmware transfer has ended when no byte came for this long.
  static constexpr std::chrono::milliseconds kFirmwareQuiet{500};

  GadgetLoader(GadgetOptions options, std::ostream& log);
  ~GadgetLoader();
  GadgetLoader(const GadgetLoader&) = delete;
  GadgetLoader& operator=(const GadgetLoader&) = delete;

  // Runs until the gadget goes away (unbound, 0) or a failure (non-zero); says which in the log.
  int Run();

 private:
  int StartRequestReader();
  int PollTimeout();
  using Clock = std::chrono::steady_clock;

  void OnBulkIn(const BulkInEvent& event);
  bool OnDeviceData(const std::uint8_t* data, std::size_t length);
  // How much the next read may take: never past the pause point.
  std::size_t ReadLimit() const;
  void AnswerWithStatus();
  void FinishFirmware();
  bool Send(const std::vector<std::uint8_t>& packet);

  GadgetOptions options_;
  std::ostream& log_;
  int printer_fd_ = -1;
  int requests_waiting_ = 0;  // host IN requests submitted and not ended
  int answers_queued_ = 0;    // packets written and not yet taken by a request
  std::optional<Clock::time_point> status_due_;
  std::vector<std::uint8_t> firmware_;
  std::optional<FirmwarePatternCheck> firmware_check_;
  Clock::time_point last_firmware_byte_{};
  // While set, no firmware byte is taken; time_point::max() holds until the gadget goes away.
  std::optional<Clock::time_point> taking_again_at_;
  bool paused_once_ = false;
  struct Loader;
  std::unique_ptr<Loader> loader_;
};

// "make-firmware FILE SIZE": writes the rig's firmware file of SIZE bytes. False on failure.
bool WritePatternFile(const std::string& path, std::uint64_t size);

}  // namespace kestova::sim::gadget
