// Feeds arbitrary device answers (status packets, replies, empty and silent reads, failing reads
// and writes) to the model operations of both loader models. A finding is a crash, a sanitizer
// report, a read outside a buffer, a result outside its range, a leaked device handle or an
// operation that runs longer in virtual time than its polls and time-outs allow.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "fixtures/FakeRobotLibrary.h"
#include "fixtures/LinkRig.h"
#include "fixtures/ScriptedUsbPrintBus.h"
#include "fixtures/VirtualPauses.h"
#include "loader/KestovaLoader.h"
#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"
#include "models/LoaderTypes.h"
#include "usb/LoaderPort.h"

namespace kestova {
namespace {

using testing::FakeRobotLibrary;
using testing::ScriptedUsbPrintBus;

const std::wstring k4200DevicePath = testing::LoaderPath(L"0036", L"FUZZ");
const std::wstring kSe3DevicePath = testing::LoaderPath(L"0033", L"FUZZ");
constexpr int kMaxOperations = 8;
constexpr int kMaxReadSteps = 64;
constexpr int kMaxWaitTries = 40;
// Longer than any answer may take: a late answer is a silent read.
constexpr int kMaxAnswerDelayMs = 12000;
// The most device transactions one operation can make: five polls, a clear-error exchange, the
// command, its wait, a second command's worth for the two-step operations, and a code read.
constexpr int kMaxTransactionsPerOperation = 2 * (5 + 1 + 1 + kMaxWaitTries) + 1;
// One transaction: the reads that deliver nothing stop after one read time-out; a delayed or silent
// read adds at most one more time-out; then its poll pause.
constexpr std::chrono::milliseconds kMaxTransactionTime{10000 + 500 + 10000 + 500 + 1000};
// Offsets and parameter pauses on top.
constexpr std::chrono::milliseconds kMaxOperationTime =
    kMaxTransactionsPerOperation * kMaxTransactionTime + std::chrono::milliseconds(1000);

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Most random bytes fail validation at once; give many packets a valid frame so that the fields
// behind it are reached too.
std::vector<std::uint8_t> PacketBytes(FuzzedDataProvider& data, std::size_t packet_size) {
  const bool frame_it = data.ConsumeBool();
  std::vector<std::uint8_t> bytes =
      data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, packet_size + 8));
  if (frame_it && bytes.size() >= packet_size) {
    bytes[0] = kPacketStart;
    bytes[packet_size - 1] = kPacketEnd;
    unsigned sum = 0;
    for (std::size_t i = 1; i + 2 < packet_size; ++i) sum += bytes[i];
    bytes[packet_size - 2] = static_cast<std::uint8_t>(sum);
  }
  return bytes;
}

ScriptedUsbPrintBus::ReadStep NextReadStep(FuzzedDataProvider& data, std::size_t packet_size) {
  switch (data.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:
      return ScriptedUsbPrintBus::Empty();
    case 1:
      return ScriptedUsbPrintBus::Silent();
    case 2:
      return ScriptedUsbPrintBus::Error(data.ConsumeIntegral<std::uint32_t>());
    case 3: {
      const auto delay =
          std::chrono::milliseconds(data.ConsumeIntegralInRange<int>(0, kMaxAnswerDelayMs));
      return ScriptedUsbPrintBus::Data(PacketBytes(data, packet_size), delay);
    }
    default:
      return ScriptedUsbPrintBus::Data(PacketBytes(data, packet_size));
  }
}

ScriptedUsbPrintBus::WriteStep NextWriteStep(FuzzedDataProvider& data) {
  ScriptedUsbPrintBus::WriteStep step;
  switch (data.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      step.error = data.ConsumeIntegralInRange<std::uint32_t>(1, 0xFFFFFFFFu);
      break;
    case 1:
      step.silent = true;
      break;
    case 2:
      step.bytes_moved = data.ConsumeIntegralInRange<std::uint32_t>(0, 8);
      break;
    default:
      break;  // the write goes through
  }
  return step;
}

void CheckFramesWritten(const ScriptedUsbPrintBus& bus) {
  for (const auto& frame : bus.written) {
    Check(frame.size() == kCommandFrameSize, "frame of 8 bytes");
    Check(frame[0] == 27 && frame[1] == 4, "frame header");
    const unsigned sum = std::accumulate(frame.begin(), frame.end() - 1, 0u);
    Check(frame[7] == static_cast<std::uint8_t>(sum), "frame checksum");
  }
}

void RunOperation(int which, FuzzedDataProvider& data, KestovaLoader& loader, bool se3,
                  ScriptedUsbPrintBus& bus) {
  const int offset_range = se3 ? 255 : 127;
  const int offset_floor = se3 ? 0 : -128;
  auto check_offset = [&](int value, bool is_signed) {
    if (is_signed) {
      Check(value >= -128 && value <= 127, "signed offset range");
    } else {
      Check(value >= offset_floor && value <= offset_range, "offset range");
    }
  };
  switch (which) {
    case 0:
      check_offset(loader.GetRightBinOffset(), true);
      break;
    case 1: {
      const int value = loader.GetLeftBinOffset();
      if (se3) Check(value == 0, "no left bin");
      check_offset(value, true);
      break;
    }
    case 2:
      check_offset(loader.GetRecorderOffset(), !se3);
      break;
    case 3:
      check_offset(loader.GetPrinterOffset(), !se3);
      break;
    case 4:
      check_offset(loader.GetPickDepth(), !se3);
      break;
    case 5:
      loader.IsDiscInPicker();
      break;
    case 6: {
      const int code = loader.GetErrorCode();
      Check((code >= 0 && code <= 255) || code == 527, "error code range");
      break;
    }
    case 7: {
      std::uint8_t error_code = 0;
      loader.WaitUntilReady(data.ConsumeIntegralInRange<int>(-1, kMaxWaitTries), error_code);
      break;
    }
    case 8:
      loader.MoveTo(data.ConsumeIntegralInRange<int>(-2, 6));
      break;
    case 9:
      loader.SetOffsetAndMoveTo(data.ConsumeIntegral<int>(),
                                data.ConsumeIntegralInRange<int>(-2, 6));
      break;
    case 10:
      loader.RunCommand(data.ConsumeIntegral<std::uint8_t>(),
                        data.ConsumeIntegralInRange<int>(-1, kMaxWaitTries));
      break;
    case 11: {
      const std::size_t frames_before = bus.written.size();
      const bool done =
          loader.CalibrateDiscHeightAt(data.ConsumeIntegral<std::uint8_t>(),
                                       data.ConsumeIntegralInRange<int>(-1, kMaxWaitTries));
      if (se3)
        Check(!done && bus.written.size() == frames_before, "SE-3 sends no disc calibration");
      break;
    }
    case 12:
      loader.RestoreFactoryOffsets();
      break;
    case 13:
      loader.OpenPrinterTray();
      loader.ClosePrinterTray();
      break;
    case 14:
      loader.PickFromRightBin();
      break;
    case 15:
      loader.Hover();
      break;
    case 16:
      loader.PickDisc();
      loader.DropDisc();
      break;
    default:
      loader.CalibrateDiscHeight();
      break;
  }
}

}  // namespace
}  // namespace kestova

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace kestova;
  FuzzedDataProvider data(bytes, size);

  const bool se3 = data.ConsumeBool();
  const std::size_t packet_size = se3 ? kSe3PacketSize : k4200PacketSize;

  VirtualPauses pauses;
  ScriptedUsbPrintBus bus(pauses);
  FakeRobotLibrary library;
  library.error_texts[527] = L"unreadable";
  LoaderPortList ports;
  const LoaderSeams seams{&library, &pauses, &bus, &ports};
  auto loader = std::make_unique<KestovaLoader>(
      0x1001, seams,
      [se3](const LoaderCommandsSeams& link_seams) -> std::unique_ptr<LoaderCommands> {
        if (se3) return std::make_unique<KestovaSE3>(link_seams);
        return std::make_unique<Kestova4200>(link_seams);
      });
  library.model_name = se3 ? L"Kestova SE-3" : L"Kestova 4200 Series";
  bus.devices.push_back({se3 ? kSe3DevicePath : k4200DevicePath, 1});
  // The identity refresh sets the model flag and, as its last step, finds the device.
  if (!loader->RefreshRobotInfo() || loader->GetPort() == nullptr) Fail("loader device found");
  // Unplugged after discovery now and then: every transaction then fails at the open.
  if (data.ConsumeIntegralInRange<int>(0, 15) == 0) {
    bus.devices.front().open_error = win_error::kFileNotFound;
  }

  std::vector<int> operations;
  const int operation_count = data.ConsumeIntegralInRange<int>(1, kMaxOperations);
  for (int i = 0; i < operation_count; ++i) {
    operations.push_back(data.ConsumeIntegralInRange<int>(0, 17));
  }
  const int write_steps = data.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < write_steps; ++i) bus.writes.push_back(NextWriteStep(data));
  // The operations' own arguments come from the tail, after the device's answers.
  const int read_steps = data.ConsumeIntegralInRange<int>(0, kMaxReadSteps);
  for (int i = 0; i < read_steps && data.remaining_bytes() > 0; ++i) {
    bus.reads.push_back(NextReadStep(data, packet_size));
  }

  for (int operation : operations) {
    const auto start = pauses.Now();
    RunOperation(operation, data, *loader, se3, bus);
    Check(pauses.Now() - start <= kMaxOperationTime, "operation bounded in time");
    Check(bus.OpenHandleCount() == 0, "device closed after every transaction");
  }
  CheckFramesWritten(bus);
  return 0;
}
