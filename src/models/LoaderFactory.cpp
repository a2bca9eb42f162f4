#include "models/LoaderFactory.h"

#include "loader/ModelName.h"
#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"
#include "usb/LoaderPort.h"

namespace kestova {
std::unique_ptr<KestovaLoader> CreateLoaderForModel(const std::wstring& model_name,
                                                    RobotLibHandle robot,
                                                    const LoaderSeams& seams) {
  if (IsSe3ModelName(model_name)) {
    return std::make_unique<KestovaSE3>(robot, seams);
  }
  return std::make_unique<Kestova4200>(robot, seams);
}

std::unique_ptr<KestovaLoader> CreateLoaderForDevice(const std::wstring& device_path,
                                                     const LoaderSeams& seams) {
  // The index in kLoaderModels: 0 the SE-3, 1 the 4200 series.
  const int prefix = LoaderPathPrefixIndex(device_path);
  if (prefix < 0) return nullptr;
  const std::wstring model_name = prefix == 0 ? kSe3ModelName : k4200ModelName;
  // No robot handle exists without the library; nothing on the direct link uses one.
  std::unique_ptr<KestovaLoader> loader = CreateLoaderForModel(model_name, 0, seams);
  loader->TakeDirectLinkIdentity(model_name, device_path);
  return loader;
}

}  // namespace kestova
