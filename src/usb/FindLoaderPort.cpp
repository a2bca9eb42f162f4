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

void KestovaLoader::FindLoaderPort() {
  LoaderPortList& list = seams_.ports != nullptr ? *seams_.ports : LoaderPortList::Instance();
  if (list.Count() == 0 && seams_.bus != nullptr) list.Populate(*seams_.bus);
  if (list.Count() == 0) return;

  // Take all places before testing any: an entry that fails to open is released at once, and
  // acquiring after that release would hand the same entry out again and again, starving the
  // entries behind it.
  std::array<LoaderPort*, kCandidatePlaces> places{};
  for (LoaderPort*& place : places) place = list.Acquire(-1);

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

  if (candidates > 0) {
    for (LoaderPort*& place : places) {
      if (place == nullptr) continue;
      if (MatchLoaderPort(place)) {
        place = nullptr;  // now held by the loader; stays marked in use
        break;
      }
      list.Release(place);
      place = nullptr;
    }
  }

  for (LoaderPort* place : places) {
    if (place != nullptr) list.Release(place);
  }
}

}  // namespace kestova
