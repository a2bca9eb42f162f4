#pragma once

#include <string>

#include "loader/DirectLink.h"

namespace kestova {

// The direct link of the model that the robot library names: an SE-3's when IsSe3ModelName says
// so, a 4200 series' otherwise. What a KestovaLoader of that model is made with.
DirectLinkMaker DirectLinkForModel(const std::wstring& model_name);

// The model's name for a USB device found without the robot library: its model follows from the
// product ID in the device path (0033 the SE-3, 0036 the 4200 series). Empty for a path of no
// loader device.
std::wstring ModelNameForDevice(const std::wstring& device_path);

}  // namespace kestova
