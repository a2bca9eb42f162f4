#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "fixtures/LoaderRig.h"
#include "fixtures/StatusPacketBuilder.h"
#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"

namespace kestova::testing {

inline constexpr std::uint32_t kLoaderPortNumber = 3;

// Each model's name as the robot library reports it, and its USB device.
template <typename Model>
struct ModelTraits;
template <>
struct ModelTraits<Kestova4200> {
  static constexpr PacketLayout kLayout = k4200Packet;
  static constexpr wchar_t kModelName[] = L"Kestova 4200 Series";
  static constexpr std::size_t kRightBinByte = 76;
  static constexpr wchar_t kDevicePath[] =
      L"\\\\?\\usb#vid_0f25&pid_0036#K4200X#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
};
template <>
struct ModelTraits<KestovaSE3> {
  static constexpr PacketLayout kLayout = kSe3Packet;
  static constexpr wchar_t kModelName[] = L"Kestova SE-3";
  static constexpr std::size_t kRightBinByte = 56;
  static constexpr wchar_t kDevicePath[] =
      L"\\\\?\\usb#vid_0f25&pid_0033#KSE3X#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
};

// One loader of the model, attached to a scripted device on a virtual clock.
template <typename Model>
struct ModelRig : LoaderRig<Model> {
  static constexpr PacketLayout kLayout = ModelTraits<Model>::kLayout;

  using LoaderRig<Model>::pauses;
  using LoaderRig<Model>::bus;
  using LoaderRig<Model>::library;
  using LoaderRig<Model>::loader;

  // The identity refresh tells the loader its model and, as its last step, finds its device.
  ModelRig() {
    library.model_name = ModelTraits<Model>::kModelName;
    bus.devices.push_back({ModelTraits<Model>::kDevicePath, kLoaderPortNumber});
    EXPECT_TRUE(loader.RefreshRobotInfo());
    EXPECT_NE(loader.GetPort(), nullptr);
    library.calls.clear();
    pauses.ClearRecord();
    bus.read_count = 0;
    bus.open_count = 0;
    bus.close_count = 0;
    bus.opens.clear();
  }

  StatusPacketBuilder Packet() const { return StatusPacketBuilder(kLayout); }
  std::vector<std::uint8_t> Idle() const { return Packet().Build(); }
  // A packet with state and error, echoing `echo`.
  std::vector<std::uint8_t> Reply(std::uint8_t echo, std::uint8_t state = kStateIdle,
                                  std::uint8_t error = 0) const {
    return Packet().Echo(echo).State(state).Error(error).Build();
  }

  void Queue(std::vector<std::uint8_t> bytes) {
    bus.reads.push_back(ScriptedUsbPrintBus::Data(bytes));
  }
  void QueueTimes(int count, const std::vector<std::uint8_t>& bytes) {
    for (int i = 0; i < count; ++i) Queue(bytes);
  }
  // The reads of one command that goes through: ready, reply with the echo, ready again.
  void QueueCommand(std::uint8_t opcode) {
    Queue(Idle());
    Queue(Reply(opcode));
    Queue(Idle());
  }

  std::size_t PollPauses() const { return pauses.CountOf(std::chrono::milliseconds(1000)); }
};

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

}  // namespace kestova::testing
