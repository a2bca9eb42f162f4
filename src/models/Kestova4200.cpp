/*
 * Binds the shared command code to k4200Profile, which the base keeps by reference.
 */
#include "models/Kestova4200.h"

namespace kestova {

Kestova4200::Kestova4200(const LoaderCommandsSeams& seams)
    : ProfiledCommands(seams, k4200Profile) {}

}  // namespace kestova
