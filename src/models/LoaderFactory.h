#pragma once

#include "loader/DirectLink.h"
#include "usb/LoaderModels.h"

namespace kestova {

// The direct link of `model`: its model class (kModelClasses in LoaderFactory.cpp) over the
// loader's link. What a KestovaLoader of that model is made with.
DirectLinkMaker DirectLinkForModel(const LoaderModel& model);

}  // namespace kestova
