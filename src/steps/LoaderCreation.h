#pragma once

#include <memory>
#include <string>

#include "loader/KestovaLoader.h"

namespace kestova {

// The loader object for the model name that the robot library reports: of the model whose mark
// the name carries (ModelOfName), the default model's when it carries none.
std::unique_ptr<KestovaLoader> CreateLoaderForModel(const std::wstring& model_name,
                                                    RobotLibHandle robot, const LoaderSeams& seams);

// The loader object for a USB device found without the robot library: its model follows from the
// product ID in the device path (ModelOfDevicePath), its identity is the model's name and the
// device becomes its only possible port. Null for a path of no loader device.
std::unique_ptr<KestovaLoader> CreateLoaderForDevice(const std::wstring& device_path,
                                                     const LoaderSeams& seams);

}  // namespace kestova
