#include "sim/ModelProfile.h"

#include <array>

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

constexpr std::array<FactoryDrive, 2> k4200Drives{{
    {L'E', L"KESTOVA BD-R 12X", 0},
    {L'F', L"KESTOVA BD-R 12X", 1},
}};

constexpr std::array<FactoryDrive, 1> kSe3Drives{{
    {L'E', L"KESTOVA BD-R 12X", 0},
}};

constexpr ModelProfile kSe3Virtual{kSe3Profile, L"1.37", kSe3Parameters, kSe3Drives};
constexpr ModelProfile k4200Virtual{k4200Profile, L"4.21", k4200Parameters, k4200Drives};

// Every model's virtual mechanics, in the order of kLoaderModels.
constexpr std::array<const ModelProfile*, kLoaderModels.size()> kVirtualModels{&kSe3Virtual,
                                                                               &k4200Virtual};

// The parameters of each model are its profile's positions, and its drives sit one at each of its
// robotic places.
constexpr bool FollowsItsModel(const ModelProfile& profile, const LoaderModel& model) {
  if (profile.tool.model != &model || profile.default_drives.size() != model.robotic_places) {
    return false;
  }
  std::size_t positions = 0;
  for (const std::optional<PositionSlot>& slot : profile.tool.positions) positions += slot ? 1 : 0;
  for (std::size_t place = 0; place < profile.default_drives.size(); ++place) {
    if (profile.default_drives[place].robotic_position != place) return false;
  }
  return profile.parameters.size() == positions;
}

constexpr bool MechanicsFollowTheModels() {
  for (std::size_t i = 0; i < kLoaderModels.size(); ++i) {
    if (!FollowsItsModel(*kVirtualModels[i], *kLoaderModels[i])) return false;
  }
  return true;
}
static_assert(MechanicsFollowTheModels());

}  // namespace

const ModelProfile& ModelProfileOf(const LoaderModel& model) {
  for (const ModelProfile* profile : kVirtualModels) {
    if (&profile->model() == &model) return *profile;
  }
  return *kVirtualModels.front();
}

const ParameterSlot* FindParameter(const ModelProfile& profile, std::uint8_t number) {
  for (const ParameterSlot& slot : profile.parameters) {
    if (slot.number == number) return &slot;
  }
  return nullptr;
}

std::wstring DeviceInterfacePath(const ModelProfile& profile, const std::wstring& serial) {
  return std::wstring(profile.model().path_prefix) + L"#" + serial + L"#" + kUsbPrintInterfaceClass;
}

}  // namespace kestova::sim
