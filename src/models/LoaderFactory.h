#pragma once

#include <memory>
#include <string>

#include "loader/KestovaLoader.h"

namespace kestova {

// The loader object for the model name that the robot library reports: an SE-3 when
// IsSe3ModelName says so, a 4200 series otherwise.
std::unique_ptr<KestovaLoader> CreateLoaderForModel(const std::wstring& model_name,
                                                    RobotLibHandle robot, const LoaderSeams& seams);

}  // namespace kestova
