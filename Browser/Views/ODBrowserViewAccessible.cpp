// The item views as assistive tools read them: a list whose children are the shown
// items in the order the view shows them, each named by the item's display name and
// placed on the item's frame, and after them the scroll area's own children (the
// viewport with the controls drawn over the items, such as a document's page arrows, and
// the scroll bars shown). The items are made as they are asked for; child i below the
// item count is whatever item the view shows at index i when it is read. A list row's
// description is the information beside its name, each line as drawn.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>

#include <unordered_map>

#include "Browser/Views/ODBrowserView.h"
#include "Views/Kit/ODAccessibleScrollArea.h"

namespace od {
namespace {

class ODBrowserItemAccessible : public QAccessibleInterface {
 public:
  ODBrowserItemAccessible(ODBrowserView* view, int index) : view_(view), index_(index) {}

  bool isValid() const override { return view_ && index_ < view_->numberOfItems(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    if (!view_) return {};
    // The information lines a row of the list shows, as it shows them.
    if (t == QAccessible::Description) return view_->shownInfoTextAtIndex(index_);
    if (t != QAccessible::Name) return {};
    const ODItem::Ptr item = view_->itemAtIndex(index_);
    return item ? QString::fromStdString(item->displayName()) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!view_) return {};
    const QRectF frame = view_->rectForItemWithIndex(index_).translated(-view_->horizontalScrollBar()->value(),
                                                                         -view_->verticalScrollBar()->value());
    const QRect local = frame.toAlignedRect();
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.selectable = true;
    if (!view_ || !view_->isVisible()) s.invisible = true;
    return s;
  }

 private:
  QPointer<ODBrowserView> view_;
  int index_;
};

class ODBrowserViewAccessible : public QAccessibleWidget {
 public:
  explicit ODBrowserViewAccessible(ODBrowserView* view) : QAccessibleWidget(view, QAccessible::List) {}
  ~ODBrowserViewAccessible() override {
    for (const auto& [index, id] : children_) QAccessible::deleteAccessibleInterface(id);
  }

  int childCount() const override { return itemCount() + int(accessibleScrollAreaChildren(view()).size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0) return nullptr;
    if (index >= itemCount()) {
      const QWidgetList own = accessibleScrollAreaChildren(view());
      const int at = index - itemCount();
      return at < own.size() ? QAccessible::queryAccessibleInterface(own.at(at)) : nullptr;
    }
    if (const auto it = children_.find(index); it != children_.end()) return QAccessible::accessibleInterface(it->second);
    auto* made = new ODBrowserItemAccessible(view(), index);
    children_[index] = QAccessible::registerAccessibleInterface(made);
    return made;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : children_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    if (!child || !child->object() || !child->object()->isWidgetType()) return -1;
    const int own = int(accessibleScrollAreaChildren(view()).indexOf(static_cast<QWidget*>(child->object())));
    return own >= 0 ? itemCount() + own : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint point(x, y);
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    const std::int64_t index = view()->indexAtViewportPoint(local);
    if (index >= 0 && index < itemCount()) return child(int(index));
    // The scroll bars before the viewport they may overlap; the viewport's free space last.
    const QWidgetList own = accessibleScrollAreaChildren(view());
    for (auto it = own.rbegin(); it != own.rend(); ++it)
      if (QRect((*it)->mapToGlobal(QPoint(0, 0)), (*it)->size()).contains(point))
        return QAccessible::queryAccessibleInterface(*it);
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && view()->accessibleName().isEmpty()) return QStringLiteral("Items");
    return QAccessibleWidget::text(t);
  }

 private:
  ODBrowserView* view() const { return static_cast<ODBrowserView*>(widget()); }
  int itemCount() const { return int(view()->numberOfItems()); }
  mutable std::unordered_map<int, QAccessible::Id> children_;
};

QAccessibleInterface* browserViewAccessibleFactory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<ODBrowserView*>(object)) return new ODBrowserViewAccessible(view);
  return nullptr;
}

}  // namespace

void installBrowserViewAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&browserViewAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace od
