/*
 * Stores a virtual loader's parameters, drive places and firmware version under a per-model key of
 * the current user, and loads them back. Both directions build the same key path and value names,
 * so a changed name loses what earlier runs stored. The marker value kKept is written after the
 * others and read before them; unless it reads 1, recall changes nothing.
 */
#include "sim/VirtualLoaderMemory.h"

#include <string>

#include "platform/RegistryKey.h"
#include "sim/VirtualLoader.h"

namespace kestova::sim {
namespace {

std::wstring KeyPath(const LoaderModel& model) {
  return std::wstring(L"Software\\Kestova\\Kestova Utilities\\Virtual Loader\\") +
         std::wstring(model.short_name.begin(), model.short_name.end());
}

constexpr wchar_t kKept[] = L"Kept";
constexpr wchar_t kFirmware[] = L"Firmware";

std::wstring ParameterName(std::uint8_t number) { return L"Parameter " + std::to_wstring(number); }
std::wstring DriveName(wchar_t letter) { return std::wstring(L"Drive ") + letter; }

}  // namespace

void RecallVirtualLoader(VirtualLoader& loader) {
  const RegistryKey key(RegistryRoot::kCurrentUser, KeyPath(loader.model()),
                        RegistryKey::KeyModeRead);
  if (!key.IsOpen() || key.ReadDword(kKept, 0) != 1) return;
  LoaderState& state = loader.state();
  for (auto& [number, value] : state.parameters) {
    // The current value is the fallback, and only the low byte is taken: a stored 0x1FF gives
    // 0xFF.
    value = static_cast<std::uint8_t>(key.ReadDword(ParameterName(number), value) & 0xFF);
  }
  for (DriveState& drive : state.drives) {
    drive.robotic_position = key.ReadDword(DriveName(drive.letter), drive.robotic_position);
  }
  const std::wstring firmware = key.ReadString(kFirmware);
  // An empty version counts as not stored, so the loader stays on the one it has.
  if (!firmware.empty()) state.firmware_version = firmware;
}

bool KeepVirtualLoader(const VirtualLoader& loader, std::wstring* failure) {
  RegistryKey key(
      RegistryRoot::kCurrentUser, KeyPath(loader.model()),
      RegistryKey::KeyModeRead | RegistryKey::KeyModeWrite | RegistryKey::KeyModeCreate);
  std::wstring first_failure;
  auto kept_now = [&](bool written) {
    if (!written && first_failure.empty()) first_failure = key.FailureText();
    return written;
  };
  bool kept = kept_now(key.IsOpen());
  if (kept) {
    const LoaderState& state = loader.state();
    for (const auto& [number, value] : state.parameters) {
      // The write stands left of &&, so one failure does not skip the writes after it;
      // first_failure holds the reason of the earliest.
      kept = kept_now(key.WriteDword(ParameterName(number), value)) && kept;
    }
    for (const DriveState& drive : state.drives) {
      kept = kept_now(key.WriteDword(DriveName(drive.letter), drive.robotic_position)) && kept;
    }
    kept = kept_now(key.WriteString(kFirmware, state.firmware_version)) && kept;
    // Last: a store that took only part of the values is not recalled as a whole.
    kept = kept && kept_now(key.WriteDword(kKept, 1));
  }
  if (!kept && failure != nullptr) *failure = first_failure;
  return kept;
}

}  // namespace kestova::sim
