#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

// How a usbfs request ended, in the terms the usbfs bus needs: libusb's outcomes, without
// libusb's header, so that the tests' stand-in needs none either.
enum class UsbfsStatus {
  kOk,
  kTimeout,      // it did not end within its time
  kStall,        // the device halted the endpoint
  kNoDevice,     // the device has gone
  kNotFound,     // no such node
  kAccess,       // this user may not open the node
  kBusy,         // another program has claimed the interface
  kOverflow,     // the device sent more than the request had room for
  kInterrupted,  // cancelled
  kIo,           // any other failure of the transfer
  kOther,
};

// The USB printing-class interface of a device, as its descriptors give it.
struct UsbfsPrinterInterface {
  std::uint8_t number = 0;
  std::uint8_t alternate_setting = 0;
  std::uint8_t out_endpoint = 0;  // bulk OUT, with its direction bit (0x01)
  std::uint8_t in_endpoint = 0;   // bulk IN, with its direction bit (0x81)
  std::uint16_t in_packet_size = 0;
};

using UsbfsSession = std::int64_t;

// What the usbfs bus needs of the system's user-space USB access (libusb over the device's
// /dev/bus/usb node): open a node, claim its printer interface without taking it from a kernel
// driver, bulk writes bounded by a time-out, and one read request in flight at a time that is
// sent, awaited (or only looked at) and cancelled. Production binds libusb
// (CreateLibusbSessions); the tests bind a stand-in device. Everything runs on one thread.
class UsbfsSessions {
 public:
  virtual ~UsbfsSessions() = default;

  // Opens the device behind its usbfs node.
  virtual UsbfsStatus Open(const std::string& node, UsbfsSession* session) = 0;
  // The printer-class interface of the device's active configuration with a bulk OUT and a bulk
  // IN endpoint; none when it has no such interface.
  virtual std::optional<UsbfsPrinterInterface> PrinterInterface(UsbfsSession session) = 0;
  // Whether a kernel driver (usblp, for one) has the interface bound; such a device is left to it.
  virtual bool KernelDriverActive(UsbfsSession session, std::uint8_t interface_number) = 0;
  // Claims the interface for this program and selects the alternate setting.
  virtual UsbfsStatus Claim(UsbfsSession session, const UsbfsPrinterInterface& printer) = 0;
  // One bulk write bounded by `timeout_ms`; `moved` gets the bytes the device took, also when it
  // failed or timed out.
  virtual UsbfsStatus BulkOut(UsbfsSession session, std::uint8_t endpoint, const std::uint8_t* data,
                              std::uint32_t length, std::uint32_t* moved,
                              std::uint32_t timeout_ms) = 0;
  // Sends one read request for at most `length` bytes; one at a time per session.
  virtual UsbfsStatus SubmitIn(UsbfsSession session, std::uint8_t endpoint,
                               std::uint32_t length) = 0;
  // Waits up to `timeout_ms` (0: only looks) for the request in flight to end: kTimeout while it
  // has not (it stays in flight), else its outcome, with what it brought in `bytes`.
  virtual UsbfsStatus AwaitIn(UsbfsSession session, std::uint32_t timeout_ms,
                              std::vector<std::uint8_t>* bytes) = 0;
  // Cancels the request in flight and waits for its end; what it brought before it ended.
  virtual std::vector<std::uint8_t> CancelIn(UsbfsSession session) = 0;
  // Clears a halt of the endpoint, so that the next request can go through.
  virtual UsbfsStatus ClearHalt(UsbfsSession session, std::uint8_t endpoint) = 0;
  // Whether the device has gone, or goes within `grace_ms`: how a transfer that failed as its
  // device left is told from one that failed on a device that is still there.
  virtual bool GoneWithin(UsbfsSession session, std::uint32_t grace_ms) = 0;
  // Cancels what is in flight, releases the interface if it was claimed, and closes the node.
  virtual void Close(UsbfsSession session) = 0;
};

// libusb over the usbfs nodes, without libusb's own device discovery (sysfs lists the devices);
// null when libusb cannot be started here.
std::unique_ptr<UsbfsSessions> CreateLibusbSessions();

}  // namespace kestova
