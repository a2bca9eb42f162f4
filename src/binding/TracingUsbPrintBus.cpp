/*
 * Traces USB traffic by making each request on the wrapped bus first and writing the outcome
 * afterwards, so a line can show the error, the count and the bytes that came back. Results go
 * back to the caller as the wrapped bus gave them, and tracing adds no retries or checks of its
 * own. Writes and reads share one hex form, cut to a fixed length, while the other requests are
 * written as paths, handles and plain words.
 */
#include "binding/TracingUsbPrintBus.h"

#include <algorithm>
#include <string>

#include "platform/WideText.h"

namespace kestova {
namespace {

// A firmware file goes out in one write; its first bytes are enough to recognise it.
constexpr std::uint32_t kTracedBytes = 160;

std::string Number(std::uint64_t value) { return std::to_string(value); }

std::string Bytes(const std::uint8_t* data, std::uint32_t count) {
  if (data == nullptr) return {};
  // Only the part shown is turned into hex, so a large image does not become a huge line: 200
  // bytes give the first 160 and then " ...", while exactly 160 give no dots.
  std::string text = TraceLog::Hex(data, std::min(count, kTracedBytes));
  if (count > kTracedBytes) text += " ...";
  return text;
}

}  // namespace

std::vector<std::wstring> TracingUsbPrintBus::DeviceInterfacePaths() {
  std::vector<std::wstring> paths = inner_.DeviceInterfacePaths();
  // The number goes first, so an empty list still leaves a line, "usb paths: 0".
  log_.Line("usb paths: " + Number(paths.size()));
  for (const std::wstring& path : paths) log_.Line("usb path " + ToUtf8(path));
  return paths;
}

std::optional<std::uint32_t> TracingUsbPrintBus::PortNumber(const std::wstring& path) {
  const std::optional<std::uint32_t> number = inner_.PortNumber(path);
  // A port number of 0 is written as "0"; "none" stands only for an absent value.
  log_.Line("usb port number of " + ToUtf8(path) + ": " + (number ? Number(*number) : "none"));
  return number;
}

UsbOpenResult TracingUsbPrintBus::Open(const std::wstring& path, bool overlapped) {
  UsbOpenResult result = inner_.Open(path, overlapped);
  log_.Line("usb open " + ToUtf8(path) + (overlapped ? " overlapped" : "") + " -> handle " +
            std::to_string(result.handle) + " error " + Number(result.error));
  return result;
}

WindowsErrorCode TracingUsbPrintBus::Write(UsbHandle handle, const std::uint8_t* data,
                                           std::uint32_t length, std::uint32_t* bytes_written,
                                           std::uint32_t timeout_ms) {
  const WindowsErrorCode error = inner_.Write(handle, data, length, bytes_written, timeout_ms);
  // Shows the bytes handed over, not those moved: a write of 64 that moved 10 has all 64 in its
  // line and "moved 10" at the end.
  log_.Line("usb write " + std::to_string(handle) + " [" + Number(length) + "] " +
            Bytes(data, length) + " -> error " + Number(error) + " moved " +
            (bytes_written != nullptr ? Number(*bytes_written) : "?"));
  return error;
}

WindowsErrorCode TracingUsbPrintBus::Read(UsbHandle handle, std::uint8_t* buffer,
                                          std::uint32_t length, std::uint32_t* bytes_read,
                                          std::uint32_t timeout_ms) {
  const WindowsErrorCode error = inner_.Read(handle, buffer, length, bytes_read, timeout_ms);
  // The reported count is held to the buffer's length, so the hex never reads past it: 80 reported
  // for a buffer of 64 is traced as 64. The caller still sees the count as reported. Bytes that
  // arrived along with an error are traced as well.
  const std::uint32_t count = bytes_read != nullptr ? std::min(*bytes_read, length) : 0;
  log_.Line("usb read " + std::to_string(handle) + " [" + Number(length) + "] -> error " +
            Number(error) + " got " + Number(count) + " " + Bytes(buffer, count));
  return error;
}

// A look that finds nothing is the usual case, not a failure: its line says so.
WindowsErrorCode TracingUsbPrintBus::ReadWaiting(UsbHandle handle, std::uint8_t* buffer,
                                                 std::uint32_t length, std::uint32_t* bytes_read) {
  const WindowsErrorCode error = inner_.ReadWaiting(handle, buffer, length, bytes_read);
  const std::uint32_t count = bytes_read != nullptr ? std::min(*bytes_read, length) : 0;
  std::string outcome;
  // The error is looked at first, so a failed look is not taken for an empty one; unlike in Read,
  // bytes that came with an error are left out.
  if (error != 0) {
    outcome = "error " + Number(error);
  } else if (count == 0) {
    outcome = "nothing waits";
  } else {
    outcome = "got " + Number(count) + " " + Bytes(buffer, count);
  }
  log_.Line("usb look " + std::to_string(handle) + " [" + Number(length) + "] -> " + outcome);
  return error;
}

bool TracingUsbPrintBus::Close(UsbHandle handle) {
  const bool closed = inner_.Close(handle);
  log_.Line("usb close " + std::to_string(handle) + (closed ? "" : " failed"));
  return closed;
}

std::wstring TracingUsbPrintBus::DeviceNode(const std::wstring& path) {
  std::wstring node = inner_.DeviceNode(path);
  log_.Line("usb node of " + ToUtf8(path) + ": " + (node.empty() ? "none" : ToUtf8(node)));
  return node;
}

std::wstring TracingUsbPrintBus::UnlistedLoaderStory() {
  std::wstring story = inner_.UnlistedLoaderStory();
  // An empty story leaves no line, so its absence from the trace means there was nothing to tell.
  if (!story.empty()) log_.Line("usb unlisted loader: " + ToUtf8(story));
  return story;
}

}  // namespace kestova
