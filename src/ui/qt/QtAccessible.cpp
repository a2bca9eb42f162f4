#include "ui/qt/QtAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QList>
#include <QWidget>

#include "ui/qt/QtView.h"

namespace kestova {
namespace {

// A template window's accessible object, as the toolkit's own for a dialog, with only its shown
// controls as children. A hidden control still answers for itself (its parent is this window), it
// is only not listed.
class TemplateWindowAccessible final : public QAccessibleWidget {
 public:
  explicit TemplateWindowAccessible(QWidget* window)
      : QAccessibleWidget(window, QAccessible::Dialog) {}

  int childCount() const override { return static_cast<int>(ShownControls().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QWidget*> shown = ShownControls();
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    return static_cast<int>(ShownControls().indexOf(qobject_cast<QWidget*>(child->object())));
  }

 private:
  QList<QWidget*> ShownControls() const {
    QList<QWidget*> shown;
    for (QObject* object : widget()->children()) {
      auto* control = qobject_cast<QWidget*>(object);
      // The focus frame around a list is the toolkit's drawing, not a control.
      if (control == nullptr || control->isWindow() || control->isHidden() ||
          qobject_cast<QFocusFrame*>(control) != nullptr) {
        continue;
      }
      shown.append(control);
    }
    return shown;
  }
};

QAccessibleInterface* TemplateWindowFactory(const QString& class_name, QObject* object) {
  (void)class_name;
  auto* view = qobject_cast<QtView*>(object);
  if (view == nullptr) return nullptr;
  return new TemplateWindowAccessible(view);
}

}  // namespace

void ExposeOnlyShownControls() {
  static const bool installed = [] {
    QAccessible::installFactory(&TemplateWindowFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace kestova
