/*
 * Sends each USB bus operation through the worker's Run and returns what comes back, adding no
 * checks or retries. The lambdas hold references to the parameters, so paths, buffers and byte
 * counts must outlive the Run call. Only Close passes a second argument, which marks it as
 * releasing.
 */
#include "app/WorkerUsbPrintBus.h"

namespace kestova {

std::vector<std::wstring> WorkerUsbPrintBus::DeviceInterfacePaths() {
  return worker_.Run([&] { return inner_.DeviceInterfacePaths(); });
}

std::optional<std::uint32_t> WorkerUsbPrintBus::PortNumber(const std::wstring& path) {
  return worker_.Run([&] { return inner_.PortNumber(path); });
}

UsbOpenResult WorkerUsbPrintBus::Open(const std::wstring& path, bool overlapped) {
  return worker_.Run([&] { return inner_.Open(path, overlapped); });
}

WindowsErrorCode WorkerUsbPrintBus::Write(UsbHandle handle, const std::uint8_t* data,
                                          std::uint32_t length, std::uint32_t* bytes_written,
                                          std::uint32_t timeout_ms) {
  // The time-out is handed to the inner bus and limits only its own write, not the time Run takes
  // around it.
  return worker_.Run([&] { return inner_.Write(handle, data, length, bytes_written, timeout_ms); });
}

WindowsErrorCode WorkerUsbPrintBus::Read(UsbHandle handle, std::uint8_t* buffer,
                                         std::uint32_t length, std::uint32_t* bytes_read,
                                         std::uint32_t timeout_ms) {
  // The inner bus fills the buffer and the count from the worker, so neither may be used before
  // Run returns.
  return worker_.Run([&] { return inner_.Read(handle, buffer, length, bytes_read, timeout_ms); });
}

bool WorkerUsbPrintBus::Close(UsbHandle handle) {
  // A transfer that stops because the program ends still closes what it opened.
  return worker_.Run([&] { return inner_.Close(handle); }, {nullptr, /*releases=*/true});
}

}  // namespace kestova
