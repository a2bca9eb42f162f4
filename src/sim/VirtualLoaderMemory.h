#pragma once

#include <string>

namespace kestova::sim {

class VirtualLoader;

// What a real loader keeps when it is switched off, kept for a virtual loader between runs of the
// programs in the settings store (one key per model): its calibration parameters (the offsets), its
// drives' robotic places and its firmware version. A training session then goes on where it
// stopped, and a save, a factory restore and a restore in three runs behave as on a real loader.
// Tests make their virtual loaders directly and never meet a remembered one.

// Gives `loader` what was kept for its model; a model never kept stays as it is.
void RecallVirtualLoader(VirtualLoader& loader);
// Keeps what `loader` holds now for the next run. False when the settings store refused it, with
// its place and reason in `failure` when given.
bool KeepVirtualLoader(const VirtualLoader& loader, std::wstring* failure = nullptr);

}  // namespace kestova::sim
