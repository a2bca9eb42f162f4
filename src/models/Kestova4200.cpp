#include "models/Kestova4200.h"

namespace kestova {

Kestova4200::Kestova4200(const DirectLinkSeams& seams) : ProfiledLink(seams, kProfile) {}

}  // namespace kestova
