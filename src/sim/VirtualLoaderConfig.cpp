/*
 * Lists one drive at the top place for the SE-3, and a top and a bottom one for the 4200.
 */
#include "sim/VirtualLoaderConfig.h"

namespace kestova::sim {

std::vector<VirtualDrive> DefaultDrives(LoaderModel model) {
  if (model == LoaderModel::kSe3) return {{L'E', L"KESTOVA BD-R 12X", 0}};
  return {{L'E', L"KESTOVA BD-R 12X", 0}, {L'F', L"KESTOVA BD-R 12X", 1}};
}

}  // namespace kestova::sim
