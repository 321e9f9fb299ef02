#include "Views/Kit/ODAccessibleScrollArea.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsView>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace od {
namespace {

class ScrollAreaAccessible final : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

  int childCount() const override { return int(children().size()); }
  QAccessibleInterface* child(int index) const override {
    const QWidgetList list = children();
    return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    return int(children().indexOf(static_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint point(x, y);
    for (QWidget* w : children())
      if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(point)) return QAccessible::queryAccessibleInterface(w);
    return nullptr;
  }

 private:
  QWidgetList children() const { return accessibleScrollAreaChildren(static_cast<QAbstractScrollArea*>(widget())); }
};

}  // namespace

QWidgetList accessibleScrollAreaChildren(QAbstractScrollArea* a) {
  QWidgetList list;
  if (!a) return list;
  if (QWidget* viewport = a->viewport()) list.append(viewport);
  for (QScrollBar* bar : {a->horizontalScrollBar(), a->verticalScrollBar()})
    if (bar && bar->isVisible() && bar->parentWidget() && bar->parentWidget() != a) list.append(bar->parentWidget());
  if (QWidget* corner = a->cornerWidget(); corner && corner->isVisible()) list.append(corner);
  return list;
}

QAccessibleInterface* accessibleScrollAreaFactory(const QString& className, QObject* object) {
  auto* area = qobject_cast<QAbstractScrollArea*>(object);
  if (!area || area->property(kOwnAccessibleInterfaceProperty).toBool()) return nullptr;
  // Asked once per class of the object, from its own upwards, of every factory in turn
  // (Qt's own come first): answered at the object's own class when it is one of ours,
  // and at Qt's two plain scroll area classes (reached only when Qt's factories gave no
  // interface, as with our factory before them).
  const QLatin1String own(object->metaObject()->className());
  const bool ours = className == own && own.startsWith(QLatin1String("od::"));
  if (!ours && className != QLatin1String("QAbstractScrollArea") && className != QLatin1String("QScrollArea"))
    return nullptr;
  if (qobject_cast<QAbstractItemView*>(object) || qobject_cast<QTextEdit*>(object) ||
      qobject_cast<QPlainTextEdit*>(object) || qobject_cast<QGraphicsView*>(object) || qobject_cast<QMdiArea*>(object))
    return nullptr;
  return new ScrollAreaAccessible(area);
}

void installAccessibleScrollAreaFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleScrollAreaFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace od
