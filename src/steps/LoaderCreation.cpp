/*
 * Turns a model name or a USB device path into a loader object by looking up the model and
 * constructing the object with that model's commands.
 */
#include "steps/LoaderCreation.h"

#include "models/LoaderFactory.h"
#include "usb/LoaderPort.h"

namespace kestova {

std::unique_ptr<KestovaLoader> CreateLoaderForModel(const std::wstring& model_name,
                                                    RobotLibHandle robot,
                                                    const LoaderSeams& seams) {
  return std::make_unique<KestovaLoader>(robot, seams, CommandsForModel(ModelOfName(model_name)));
}

std::unique_ptr<KestovaLoader> CreateLoaderForDevice(const std::wstring& device_path,
                                                     const LoaderSeams& seams) {
  const LoaderModel* model = ModelOfDevicePath(device_path);
  if (model == nullptr) return nullptr;
  // No robot handle exists without the library; nothing on the direct link uses one.
  auto loader = std::make_unique<KestovaLoader>(0, seams, CommandsForModel(*model));
  // With handle 0 there is no library to ask for a name, so the object gets its identity here,
  // before the caller sees it.
  loader->TakeDirectLinkIdentity(*model, device_path);
  return loader;
}

}  // namespace kestova
