#include "models/LoaderFactory.h"

#include <memory>

#include "loader/ModelName.h"
#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"
#include "usb/LoaderPort.h"

namespace kestova {

DirectLinkMaker DirectLinkForModel(const std::wstring& model_name) {
  if (IsSe3ModelName(model_name)) {
    return [](const DirectLinkSeams& seams) { return std::make_unique<KestovaSE3>(seams); };
  }
  return [](const DirectLinkSeams& seams) { return std::make_unique<Kestova4200>(seams); };
}

std::wstring ModelNameForDevice(const std::wstring& device_path) {
  // The index in kLoaderModels: 0 the SE-3, 1 the 4200 series.
  const int prefix = LoaderPathPrefixIndex(device_path);
  if (prefix < 0) return {};
  return prefix == 0 ? kSe3ModelName : k4200ModelName;
}

}  // namespace kestova
