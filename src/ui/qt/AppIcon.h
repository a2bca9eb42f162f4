#pragma once

#include <QIcon>

namespace kestova {

// The application icon (icon resource 128): a disc under the picker arm.
QIcon AppIcon();

}  // namespace kestova
