#pragma once

#include "loader/LoaderCommands.h"
#include "usb/LoaderModels.h"

namespace kestova {

// The command interface of `model`: its model class (kModelClasses in LoaderFactory.cpp) over the
// loader's exchange with its port. What a KestovaLoader of that model is made with.
LoaderCommandsMaker CommandsForModel(const LoaderModel& model);

}  // namespace kestova
