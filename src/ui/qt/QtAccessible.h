#pragma once

namespace kestova {

// From now on the windows built from templates show a screen reader only the controls that are
// shown: a hidden control (the drive rows beyond the drive count, the progress strip while nothing
// runs) is no child of its window's accessible object until it is shown. Once per process; later
// calls do nothing.
void ExposeOnlyShownControls();

}  // namespace kestova
