#include "steps/LoaderCreation.h"

#include "models/LoaderFactory.h"

namespace kestova {

std::unique_ptr<KestovaLoader> CreateLoaderForModel(const std::wstring& model_name,
                                                    RobotLibHandle robot,
                                                    const LoaderSeams& seams) {
  return std::make_unique<KestovaLoader>(robot, seams, DirectLinkForModel(model_name));
}

std::unique_ptr<KestovaLoader> CreateLoaderForDevice(const std::wstring& device_path,
                                                     const LoaderSeams& seams) {
  std::wstring model_name = ModelNameForDevice(device_path);
  if (model_name.empty()) return nullptr;
  // No robot handle exists without the library; nothing on the direct link uses one.
  std::unique_ptr<KestovaLoader> loader = CreateLoaderForModel(model_name, 0, seams);
  loader->TakeDirectLinkIdentity(std::move(model_name), device_path);
  return loader;
}

}  // namespace kestova
