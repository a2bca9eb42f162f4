#pragma once

#include "binding/WorkerDecorator.h"
#include "usb/UsbPrintBus.h"

namespace kestova {

// The USB bus with every call made on the loader's worker: a read that waits for its time-out
// or a firmware image written in one request blocks the worker, not the windows.
class WorkerUsbPrintBus final : public WorkerDecorator<UsbPrintBus> {
 public:
  using WorkerDecorator::WorkerDecorator;

  std::vector<std::wstring> DeviceInterfacePaths() override {
    return OnWorker<&UsbPrintBus::DeviceInterfacePaths>(kTransfer);
  }
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override {
    return OnWorker<&UsbPrintBus::PortNumber>(kTransfer, path);
  }
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override {
    return OnWorker<&UsbPrintBus::Open>(kTransfer, path, overlapped);
  }
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override {
    return OnWorker<&UsbPrintBus::Write>(kTransfer, handle, data, length, bytes_written,
                                         timeout_ms);
  }
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override {
    return OnWorker<&UsbPrintBus::Read>(kTransfer, handle, buffer, length, bytes_read, timeout_ms);
  }
  WindowsErrorCode ReadWaiting(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                               std::uint32_t* bytes_read) override {
    return OnWorker<&UsbPrintBus::ReadWaiting>(kTransfer, handle, buffer, length, bytes_read);
  }
  std::wstring DeviceNode(const std::wstring& path) override {
    return OnWorker<&UsbPrintBus::DeviceNode>(kTransfer, path);
  }
  std::wstring UnlistedLoaderStory() override {
    return OnWorker<&UsbPrintBus::UnlistedLoaderStory>(kTransfer);
  }
  // A transfer that stops because the program ends still closes what it opened.
  bool Close(UsbHandle handle) override {
    return OnWorker<&UsbPrintBus::Close>({nullptr, /*releases=*/true}, handle);
  }

 private:
  // A USB call is not watched for an answer: each transfer has its own time-out.
  static constexpr LoaderWorker::Call kTransfer{};
};

}  // namespace kestova
