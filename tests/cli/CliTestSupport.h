#pragma once

// What the console program's suites share: the models they loop over, the traffic a loader saw,
// a file of a test's own, a bus with a hand in it and the documents they compare.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fixtures/TempDirectory.h"
#include "platform/ConsoleInterrupts.h"
#include "platform/WideText.h"
#include "platform/WindowsError.h"
#include "sim/VirtualLoader.h"
#include "usb/LoaderModels.h"
#include "usb/UsbPrintBus.h"

namespace kestova::testing {

using Json = nlohmann::ordered_json;

inline constexpr const LoaderModel* kModels[] = {&k4200Model, &kSe3Model};

inline const char* NameOf(const LoaderModel* model) { return model == &kSe3Model ? "se3" : "4200"; }

// What reached the loader, without the times: frames, firmware, library calls, and (where the
// console program reads nothing more than the window) the status packets.
inline std::vector<std::string> Traffic(const sim::VirtualLoader& loader, bool with_packets) {
  std::vector<std::string> traffic;
  for (const sim::TraceEntry& entry : loader.Trace()) {
    if (entry.kind == sim::TraceEntry::Kind::kEvent) continue;
    if (entry.kind == sim::TraceEntry::Kind::kPacket && !with_packets) continue;
    std::string line = std::to_string(static_cast<int>(entry.kind)) + ' ' + entry.text;
    for (std::uint8_t byte : entry.bytes) line += ' ' + std::to_string(byte);
    traffic.push_back(line);
  }
  return traffic;
}

// What the system says of a path in a folder that is not there.
inline std::string MissingFolderReason() {
#ifdef _WIN32
  return ToUtf8(WindowsErrorText(win_error::kPathNotFound));
#else
  return std::generic_category().message(ENOENT);
#endif
}

// A file of the test's own in a folder of its own, gone with the object.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& name) : path_(folder_.path() / name) {}
  std::string path() const { return path_.string(); }
  void Write(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() const {
    std::ifstream file(path_, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  testing_support::TempDirectory folder_;
  std::filesystem::path path_;
};

// The loader's bus with a hand in it: one read spoiled (its last byte, the packet's end mark,
// flipped), or a stop requested once a number of offsets have been written.
class MeddlingBus final : public UsbPrintBus {
 public:
  explicit MeddlingBus(UsbPrintBus& inner) : inner_(inner) {}

  std::vector<std::wstring> DeviceInterfacePaths() override {
    return inner_.DeviceInterfacePaths();
  }
  std::optional<std::uint32_t> PortNumber(const std::wstring& path) override {
    return inner_.PortNumber(path);
  }
  UsbOpenResult Open(const std::wstring& path, bool overlapped) override {
    return inner_.Open(path, overlapped);
  }
  WindowsErrorCode Write(UsbHandle handle, const std::uint8_t* data, std::uint32_t length,
                         std::uint32_t* bytes_written, std::uint32_t timeout_ms) override {
    constexpr std::uint8_t kSetParameter = 0;
    if (length == 8 && data[2] == kSetParameter && ++offsets_written == stop_after_offsets) {
      stop.Request();
    }
    if (length == 8 && refused_opcode != 0 && data[2] == refused_opcode) {
      *bytes_written = 0;
      spoiled_left = spoil_after_refusal;
      return kRefusedWrite;
    }
    const WindowsErrorCode result = inner_.Write(handle, data, length, bytes_written, timeout_ms);
    if (length == 8 && data[2] == kSetParameter && offsets_written == unplug_after_offsets &&
        unplugged != nullptr) {
      *unplugged = true;  // the loader leaves right after it took the offset
    }
    return result;
  }
  WindowsErrorCode Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                        std::uint32_t* bytes_read, std::uint32_t timeout_ms) override {
    const WindowsErrorCode result = inner_.Read(handle, buffer, length, bytes_read, timeout_ms);
    const bool spoil = ++reads == spoil_read || (spoiled_left > 0 && timeout_ms >= 100);
    if (spoil && result == 0 && *bytes_read > 0) {
      buffer[*bytes_read - 1] ^= 0xFF;
      if (spoiled_left > 0) --spoiled_left;
    }
    return result;
  }
  bool Close(UsbHandle handle) override { return inner_.Close(handle); }

  int reads = 0;
  int spoil_read = 0;  // counted from 1; 0 spoils none
  int offsets_written = 0;
  int stop_after_offsets = 0;
  int unplug_after_offsets = 0;
  bool* unplugged = nullptr;        // the loader's unplugged fault
  std::uint8_t refused_opcode = 0;  // frames with this opcode fail to go out; 0 refuses none
  int spoil_after_refusal = 0;      // so many packets read after a refused frame are damaged
  int spoiled_left = 0;
  static constexpr WindowsErrorCode kRefusedWrite = 31;  // a device that does not function
  StopFlag stop;

 private:
  UsbPrintBus& inner_;
};

// The document of a failed run: the command's format, the failure's text and the exit status.
inline Json FailureDocument(const char* format, const std::string& error, int exit_status,
                            int version = 1) {
  return Json{{"format", format}, {"version", version}, {"error", error}, {"exit", exit_status}};
}

// The offsets as the console program reports them, by key.
inline std::map<std::string, int> OffsetsOf(const Json& document) {
  std::map<std::string, int> offsets;
  for (const auto& [key, value] : document.at("offsets").items()) offsets[key] = value.get<int>();
  return offsets;
}

// Sets every offset of the loader away from its factory value, as a technician would have.
inline void Recalibrate(sim::VirtualLoader& loader) {
  for (std::uint8_t number : {1, 2, 3, 6, 9, 10, 12, 13, 16}) {
    if (loader.Parameter(number)) {
      loader.state().parameters[number] = static_cast<std::uint8_t>(*loader.Parameter(number) + 2);
    }
  }
}

}  // namespace kestova::testing
