#include "models/LoaderFactory.h"

#include "loader/ModelName.h"
#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"

namespace kestova {
std::unique_ptr<KestovaLoader> CreateLoaderForModel(const std::wstring& model_name,
                                                    RobotLibHandle robot,
                                                    const LoaderSeams& seams) {
  if (IsSe3ModelName(model_name)) {
    return std::make_unique<KestovaSE3>(robot, seams);
  }
  return std::make_unique<Kestova4200>(robot, seams);
}

}  // namespace kestova
