/*
 * Gathers three PNG resources in one icon, from which Qt picks the best fit per size.
 */
#include "ui/qt/AppIcon.h"

namespace kestova {

QIcon AppIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/kestova/kestova-utilities-256.png"));
  icon.addFile(QStringLiteral(":/kestova/kestova-utilities-48.png"));
  icon.addFile(QStringLiteral(":/kestova/kestova-utilities-16.png"));
  return icon;
}

}  // namespace kestova
