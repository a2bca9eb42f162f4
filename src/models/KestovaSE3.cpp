/*
 * Binds the shared command code to kSe3Profile and overrides no operation.
 */
#include "models/KestovaSE3.h"

namespace kestova {

KestovaSE3::KestovaSE3(const LoaderCommandsSeams& seams) : ProfiledCommands(seams, kSe3Profile) {}

}  // namespace kestova
