#include "sim/ModelProfile.h"

#include <array>

#include "usb/LoaderModels.h"
#include "usb/UsbPrintBus.h"

namespace kestova::sim {
namespace {

// A parameter of the tool's profile of the model, with the value it leaves the factory with.
constexpr ParameterSlot Slot(const LoaderProfile& tool, LoaderPosition position,
                             std::uint8_t factory_value) {
  const PositionSlot& slot = *FindPosition(tool, position);
  return {slot.parameter, slot.status_byte, slot.is_signed, factory_value};
}

// Factory offsets are typical mid-range values, not zero, so that a test that reads 0 after a
// failed read cannot pass by accident.
constexpr std::array<ParameterSlot, 5> k4200Parameters{{
    Slot(k4200Profile, LeftBin, static_cast<std::uint8_t>(-2)),
    Slot(k4200Profile, Recorder, static_cast<std::uint8_t>(-4)),
    Slot(k4200Profile, Printer, 5),
    Slot(k4200Profile, RightBin, 3),
    Slot(k4200Profile, PickDepth, 12),
}};

constexpr std::array<ParameterSlot, 4> kSe3Parameters{{
    Slot(kSe3Profile, Recorder, 120),
    Slot(kSe3Profile, Printer, 135),
    Slot(kSe3Profile, RightBin, static_cast<std::uint8_t>(-3)),
    Slot(kSe3Profile, PickDepth, 150),
}};

const ModelProfile k4200Model{
    LoaderModel::k4200,   L"4.21",         k4200Profile,
    /*robotic_places=*/2, k4200Parameters,
};

const ModelProfile kSe3Model{
    LoaderModel::kSe3,    L"1.37",        kSe3Profile,
    /*robotic_places=*/1, kSe3Parameters,
};

}  // namespace

const ModelProfile& ProfileOf(LoaderModel model) {
  return model == LoaderModel::kSe3 ? kSe3Model : k4200Model;
}

const ParameterSlot* FindParameter(const ModelProfile& profile, std::uint8_t number) {
  for (const ParameterSlot& slot : profile.parameters) {
    if (slot.number == number) return &slot;
  }
  return nullptr;
}

std::wstring DeviceInterfacePath(const ModelProfile& profile, const std::wstring& serial) {
  std::wstring path(kUsbDevicePathStart);
  path += profile.tool.facts->device_text;
  return path + L"#" + serial + L"#" + kUsbPrintInterfaceClass;
}

}  // namespace kestova::sim
