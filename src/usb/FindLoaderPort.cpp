// Finding the loader's USB device at the end of every identity refresh.
#include <array>

#include "loader/KestovaLoader.h"
#include "usb/LoaderPort.h"

namespace kestova {
namespace {

// One lookup tests at most this many free entries.
constexpr std::size_t kCandidatePlaces = 8;

}  // namespace

bool KestovaLoader::MatchLoaderPort(LoaderPort* port) {
  if (port == nullptr) return false;
  const std::wstring_view model_text = se3_model_ ? kSe3DeviceText : k4200DeviceText;
  if (port->Path().find(model_text) == std::wstring::npos) return false;
  port_ = port;
  return true;
}

namespace {

// Takes the first eight free entries at or after `first`, keeps those that open, and makes the
// first of them that names the loader's model the loader's port. Every other entry it took is free
// again afterwards. True when the port was set.
bool MatchAmongFreeEntries(KestovaLoader& loader, LoaderPortList& list, unsigned first) {
  // Take all places before testing any: an entry that fails to open is released at once, and
  // acquiring after that release would hand the same entry out again and again, starving the
  // entries behind it.
  std::array<LoaderPort*, kCandidatePlaces> places{};
  std::size_t taken = 0;
  for (unsigned i = first; i < list.Count() && taken < places.size(); ++i) {
    if (LoaderPort* entry = list.Acquire(static_cast<int>(i))) places[taken++] = entry;
  }

  int candidates = 0;
  for (LoaderPort*& place : places) {
    if (place == nullptr) continue;
    if (place->Open()) {
      place->Close();
    } else if (!place->AccessRefused()) {
      list.Release(place);
      place = nullptr;
      continue;
    }
    ++candidates;
  }

  bool matched = false;
  if (candidates > 0) {
    for (LoaderPort*& place : places) {
      if (place == nullptr) continue;
      if (loader.MatchLoaderPort(place)) {
        place = nullptr;  // now held by the loader; stays marked in use
        matched = true;
        break;
      }
      list.Release(place);
      place = nullptr;
    }
  }

  for (LoaderPort* place : places) {
    if (place != nullptr) list.Release(place);
  }
  return matched;
}

}  // namespace

void KestovaLoader::FindLoaderPort() {
  LoaderPortList& list = seams_.ports != nullptr ? *seams_.ports : LoaderPortList::Instance();
  bool enumerated = false;
  if (list.Count() == 0 && seams_.bus != nullptr) {
    list.Populate(*seams_.bus);
    enumerated = true;
  }
  if (list.Count() == 0) return;
  if (MatchAmongFreeEntries(*this, list, 0)) return;

  // No listed entry matches: the loader may have been plugged in after another device was listed,
  // or have come back under a new device node. Look once more, at the devices not listed yet; the
  // listed entries keep their places and their in-use flags.
  if (enumerated || seams_.bus == nullptr) return;
  const unsigned listed_before = list.Count();
  if (list.Populate(*seams_.bus) == listed_before) return;
  MatchAmongFreeEntries(*this, list, listed_before);
}

}  // namespace kestova
