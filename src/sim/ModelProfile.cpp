#include "sim/ModelProfile.h"

#include <array>

#include "usb/UsbPrintBus.h"

namespace kestova::sim {
namespace {

// Factory offsets are typical mid-range values, not zero, so that a test that reads 0 after a
// failed read cannot pass by accident.
constexpr std::array<ParameterSlot, 5> k4200Parameters{{
    {9, 72, true, static_cast<std::uint8_t>(-2)},   // left bin
    {10, 73, true, static_cast<std::uint8_t>(-4)},  // recorder
    {12, 75, true, 5},                              // printer
    {13, 76, true, 3},                              // right bin
    {16, 79, true, 12},                             // pick depth
}};

constexpr std::array<ParameterSlot, 4> kSe3Parameters{{
    {1, 54, false, 120},                           // recorder
    {2, 55, false, 135},                           // printer
    {3, 56, true, static_cast<std::uint8_t>(-3)},  // right bin
    {6, 59, false, 150},                           // pick depth
}};

const ModelProfile k4200Profile{
    LoaderModel::k4200,
    L"Kestova 4200 Series",
    L"Software\\Kestova\\RobotLib\\Kestova 4200 Series",
    L"vid_0f25&pid_0036",
    L"4.21",
    k4200Layout,
    opcode::kSetParameter4200,
    /*has_left_bin=*/true,
    /*has_disc_height_at=*/true,
    /*robotic_places=*/2,
    k4200Parameters,
};

const ModelProfile kSe3Profile{
    LoaderModel::kSe3,
    L"Kestova SE-3",
    L"Software\\Kestova\\RobotLib\\Kestova SE-3",
    L"vid_0f25&pid_0033",
    L"1.37",
    kSe3Layout,
    opcode::kSetParameterSe3,
    /*has_left_bin=*/false,
    /*has_disc_height_at=*/false,
    /*robotic_places=*/1,
    kSe3Parameters,
};

}  // namespace

const ModelProfile& ProfileOf(LoaderModel model) {
  return model == LoaderModel::kSe3 ? kSe3Profile : k4200Profile;
}

const ParameterSlot* FindParameter(const ModelProfile& profile, std::uint8_t number) {
  for (const ParameterSlot& slot : profile.parameters) {
    if (slot.number == number) return &slot;
  }
  return nullptr;
}

std::wstring DeviceInterfacePath(const ModelProfile& profile, const std::wstring& serial) {
  return std::wstring(L"\\\\?\\usb#") + profile.device_text + L"#" + serial + L"#" +
         kUsbPrintInterfaceClass;
}

}  // namespace kestova::sim
