#include "usb/UsbPrintBus.h"

namespace kestova {

WindowsErrorCode UsbPrintBus::ReadWaiting(UsbHandle handle, std::uint8_t* buffer,
                                          std::uint32_t length, std::uint32_t* bytes_read) {
  const WindowsErrorCode status = Read(handle, buffer, length, bytes_read, kWaitingReadMs);
  // A read that found nothing in time found nothing waiting.
  if (status == win_error::kTimeout) {
    *bytes_read = 0;
    return 0;
  }
  return status;
}

}  // namespace kestova
