/*
 * Declares a tracing layer that stands in for a USB bus wherever a UsbPrintBus is expected, with
 * each request answered by the bus it wraps.
 */
#pragma once

#include "binding/TraceLog.h"
#include "usb/UsbPrintBus.h"

namespace kestova {

// Passes every request on to the real bus and writes it, with the bytes moved, to the trace.
class TracingUsbPrintBus final : public UsbPrintBus {
 public:
  // Both are kept as references and not owned, so the bus and the trace must outlive this object.
  TracingUsbPrintBus(UsbPrintBus& inner, TraceLog& log) : inner_(inner), log_(log) {}

  std::vector<std::wstring> DeviceInterfacePaths() override;
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override;
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override;
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override;
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override;
  // Takes no time-out, unlike Read; its trace lines begin with "usb look" instead of "usb read",
  // which keeps the two apart.
  WindowsErrorCode ReadWaiting(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                               std::uint32_t* bytes_read) override;
  bool Close(UsbHandle handle) override;
  std::wstring DeviceNode(const std::wstring& path) override;
  std::wstring UnlistedLoaderStory() override;

 private:
  UsbPrintBus& inner_;
  TraceLog& log_;
};

}  // namespace kestova
