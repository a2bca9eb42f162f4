#pragma once

#include "app/LoaderWorker.h"
#include "usb/UsbPrintBus.h"

namespace kestova {

// The USB bus with every call made on the loader's worker: a read that waits for its time-out
// or a firmware image written in one request blocks the worker, not the windows.
class WorkerUsbPrintBus final : public UsbPrintBus {
 public:
  WorkerUsbPrintBus(UsbPrintBus& inner, LoaderWorker& worker) : inner_(inner), worker_(worker) {}

  std::vector<std::wstring> DeviceInterfacePaths() override;
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override;
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override;
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override;
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override;
  bool Close(UsbHandle handle) override;

  UsbPrintBus& Inner() const { return inner_; }

 private:
  UsbPrintBus& inner_;
  LoaderWorker& worker_;
};

}  // namespace kestova
