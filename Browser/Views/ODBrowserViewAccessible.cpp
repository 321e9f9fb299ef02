// The item views as assistive tools read them: a list whose children are the shown
// items in the order the view shows them, each named by the item's display name and
// placed on the item's frame. The children are made as they are asked for; child i is
// whatever item the view shows at index i when it is read.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>

#include <unordered_map>

#include "Browser/Views/ODBrowserView.h"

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
    if (t != QAccessible::Name || !view_) return {};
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

  int childCount() const override { return int(view()->numberOfItems()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    if (const auto it = children_.find(index); it != children_.end()) return QAccessible::accessibleInterface(it->second);
    auto* made = new ODBrowserItemAccessible(view(), index);
    children_[index] = QAccessible::registerAccessibleInterface(made);
    return made;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (const auto& [index, id] : children_)
      if (QAccessible::accessibleInterface(id) == child) return index;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const std::int64_t index = view()->indexAtViewportPoint(local);
    return index >= 0 && index < childCount() ? child(int(index)) : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && view()->accessibleName().isEmpty()) return QStringLiteral("Items");
    return QAccessibleWidget::text(t);
  }

 private:
  ODBrowserView* view() const { return static_cast<ODBrowserView*>(widget()); }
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
