#include "models/LoaderFactory.h"

#include "models/Kestova4200.h"
#include "models/KestovaSE3.h"

namespace kestova {
namespace {

constexpr wchar_t kSe3ModelMark[] = L"SE";

}  // namespace

std::unique_ptr<KestovaLoader> CreateLoaderForModel(const std::wstring& model_name,
                                                    RobotLibHandle robot,
                                                    const LoaderSeams& seams) {
  if (model_name.find(kSe3ModelMark) != std::wstring::npos) {
    return std::make_unique<KestovaSE3>(robot, seams);
  }
  return std::make_unique<Kestova4200>(robot, seams);
}

}  // namespace kestova
