#include "models/KestovaSE3.h"

namespace kestova {

KestovaSE3::KestovaSE3(const DirectLinkSeams& seams) : ProfiledLink(seams, kProfile) {}

}  // namespace kestova
