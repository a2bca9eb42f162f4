/*
 * Assembles one virtual loader: a LoaderState filled from the model's factory profile and the
 * caller's config, with the mechanics, the USB bus and the robot library wired around it. Both
 * channels work on that one state and are given the same faults and trace, so what one changes the
 * other can see. VirtualLoader itself holds only a pointer to this assembly and forwards to it.
 * References to its parts must not be used after the VirtualLoader is destroyed.
 */
#include "sim/VirtualLoader.h"

#include "sim/LoaderMechanics.h"
#include "sim/ModelProfile.h"
#include "sim/VirtualRobotLibrary.h"
#include "sim/VirtualUsbBus.h"

namespace kestova::sim {
namespace {

LoaderState InitialState(const ModelProfile& profile, const VirtualLoaderConfig& config) {
  LoaderState state;
  state.right_bin_discs = config.right_bin_discs;
  // A left-bin count configured for a model without that bin is dropped, so TotalDiscs does not
  // count discs the picker could not reach.
  state.left_bin_discs = HasLeftBin(profile.tool) ? config.left_bin_discs : 0;
  // Configured drives replace the factory ones as a whole: one configured drive on a two-drive
  // model leaves a loader with one drive.
  if (config.drives.empty()) {
    for (const FactoryDrive& drive : profile.default_drives) {
      state.drives.push_back(DriveState{drive.letter, drive.name, drive.robotic_position});
    }
  }
  for (const VirtualDrive& drive : config.drives) {
    state.drives.push_back(DriveState{drive.letter, drive.name, drive.robotic_position});
  }
  state.firmware_version =
      config.firmware_version.empty() ? profile.default_firmware : config.firmware_version;
  for (const ParameterSlot& slot : profile.parameters) {
    state.parameters[slot.number] = slot.factory_value;
  }
  return state;
}

}  // namespace

// Member order matters: every channel refers to the state, faults and trace above it.
struct VirtualLoader::State {
  State(const LoaderModel& model, Pauses& pauses, const VirtualLoaderConfig& config)
      : profile(ModelProfileOf(model)),
        loader(InitialState(profile, config)),
        trace(pauses),
        mechanics(profile, pauses, faults, loader),
        bus(DeviceInterfacePath(profile, config.serial), config.port_number, pauses, faults,
            mechanics, trace),
        library(profile, config.robot_count, pauses, faults, loader, trace) {}

  const ModelProfile& profile;
  LoaderState loader;
  Faults faults;
  LoaderTrace trace;
  LoaderMechanics mechanics;
  VirtualUsbBus bus;
  VirtualRobotLibrary library;
};

VirtualLoader::VirtualLoader(const LoaderModel& model, Pauses& pauses)
    : VirtualLoader(model, pauses, VirtualLoaderConfig{}) {}

VirtualLoader::VirtualLoader(const LoaderModel& model, Pauses& pauses,
                             const VirtualLoaderConfig& config)
    : state_(std::make_unique<State>(model, pauses, config)) {}

// A call held by the library-hang fault must leave before the state it would return into goes.
VirtualLoader::~VirtualLoader() { ReleaseHungCalls(); }

void VirtualLoader::ReleaseHungCalls() { state_->library.hang_gate().Open(); }
void VirtualLoader::WaitForHungCall() { state_->library.hang_gate().WaitUntilHeld(1); }
bool VirtualLoader::HasHungCall() const { return state_->library.hang_gate().Held() > 0; }

RobotLibrary& VirtualLoader::Library() { return state_->library; }
UsbPrintBus& VirtualLoader::Bus() { return state_->bus; }
Faults& VirtualLoader::faults() { return state_->faults; }
// Refers to the live list, so a reference to a single entry may dangle once another entry is added
// or the trace is cleared.
const std::vector<TraceEntry>& VirtualLoader::Trace() const { return state_->trace.Entries(); }

// Returns copies in the order they arrived, which stay valid after ClearTrace.
std::vector<std::vector<std::uint8_t>> VirtualLoader::ReceivedFrames() const {
  std::vector<std::vector<std::uint8_t>> frames;
  for (const TraceEntry& entry : state_->trace.Entries()) {
    if (entry.kind == TraceEntry::Kind::kFrame) frames.push_back(entry.bytes);
  }
  return frames;
}

bool VirtualLoader::StartTraceFile(const std::filesystem::path& path) {
  return state_->trace.StartFile(path);
}

void VirtualLoader::ClearTrace() { state_->trace.Clear(); }
const LoaderModel& VirtualLoader::model() const { return state_->profile.model(); }
// Direct access past the command checks: a disc placed through it takes no busy time and raises no
// error.
LoaderState& VirtualLoader::state() { return state_->loader; }
const LoaderState& VirtualLoader::state() const { return state_->loader; }
const std::wstring& VirtualLoader::DevicePath() const { return state_->bus.Path(); }

std::optional<std::uint8_t> VirtualLoader::Parameter(std::uint8_t number) const {
  // The profile is asked first, so a value a caller wrote into the map under a number the model
  // does not have is not reported.
  if (FindParameter(state_->profile, number) == nullptr) return std::nullopt;
  const auto found = state_->loader.parameters.find(number);
  if (found == state_->loader.parameters.end()) return std::nullopt;
  return found->second;
}

std::vector<std::uint8_t> VirtualLoader::StatusPacket() const {
  return state_->mechanics.StatusPacket();
}

RobotLibHandle VirtualLoader::DriveHandle(std::size_t index) const {
  return state_->library.DriveHandle(0, index);
}

}  // namespace kestova::sim
