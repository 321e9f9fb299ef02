#include "Views/Kit/ODAccessibleMenuItem.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QWindow>

namespace od {
namespace {

/// The title without its mnemonic marks ("&&" stands for one "&").
QString withoutMnemonics(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) != QLatin1Char('&'))
      out += text.at(i);
    else if (i + 1 < text.size())
      out += text.at(++i);
  }
  return out;
}

/// "Alt+" and the title's mnemonic letter; empty without one.
QString mnemonicKey(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text.at(i) != QLatin1Char('&')) continue;
    if (text.at(i + 1) == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text.at(i + 1);
  }
  return QString();
}

bool holdsAction(QObject* object, QAction* action) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || !(qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget))) return false;
  return widget->actions().contains(action);
}

/// The menu or menu bar an action is shown in: the one on the screen when the action is
/// in several (an item shared by a menu and a context menu), else the first.
QWidget* menuOwner(QAction* action) {
  QWidget* first = nullptr;
  for (QObject* object : action->associatedObjects()) {
    if (!holdsAction(object, action)) continue;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->isVisible()) return widget;
    if (!first) first = widget;
  }
  return first;
}

class MenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit MenuItemAccessible(QAction* action) : action_(action) {}

  bool isValid() const override { return action_ && owner(); }
  QObject* object() const override { return action_; }
  QWindow* window() const override {
    QWidget* own = owner();
    if (!own) return nullptr;
    if (QWindow* handle = own->windowHandle()) return handle;
    if (QWidget* native = own->nativeParentWidget()) return native->windowHandle();
    return nullptr;
  }

  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
  QAccessibleInterface* child(int index) const override {
    if (index == 0 && action_->menu()) return QAccessible::queryAccessibleInterface(action_->menu());
    return nullptr;
  }
  int childCount() const override { return action_->menu() ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->role() == QAccessible::PopupMenu && child->object() == action_->menu() ? 0 : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* submenu = child(0);
    return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
  }

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return withoutMnemonics(action_->text());
      case QAccessible::Accelerator:
        if (!action_->shortcut().isEmpty()) return action_->shortcut().toString();
        return mnemonicKey(action_->text());
      case QAccessible::Description:
        return explicitToolTip(action_);
      case QAccessible::Help:
        return action_->whatsThis();
      default:
        return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    QWidget* own = owner();
    if (auto* bar = qobject_cast<QMenuBar*>(own)) return bar->actionGeometry(action_).translated(bar->mapToGlobal(QPoint()));
    if (auto* menu = qobject_cast<QMenu*>(own)) return menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint()));
    return QRect();
  }
  QAccessible::Role role() const override { return action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    QWidget* own = owner();
    if (own && (!own->testAttribute(Qt::WA_WState_Visible) || !action_->isVisible())) s.invisible = true;
    if (auto* menu = qobject_cast<QMenu*>(own)) {
      if (menu->activeAction() == action_) s.focused = true;
    } else if (auto* bar = qobject_cast<QMenuBar*>(own)) {
      if (bar->activeAction() == action_) s.focused = true;
    }
    if (own && own->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, own)) s.hotTracked = true;
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    if (action_->isChecked()) s.checked = true;
    if (action_->isCheckable()) s.checkable = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (!action_ || action_->isSeparator()) return {};
    return {action_->menu() ? showMenuAction() : pressAction()};
  }
  void doAction(const QString& name) override {
    if (!action_ || !action_->isEnabled()) return;
    if (name == pressAction()) {
      action_->trigger();
      return;
    }
    if (name != showMenuAction()) return;
    QMenu* submenu = action_->menu();
    if (submenu && submenu->isVisible()) {
      submenu->hide();
      return;
    }
    QWidget* own = owner();
    if (auto* bar = qobject_cast<QMenuBar*>(own))
      bar->setActiveAction(action_);
    else if (auto* menu = qobject_cast<QMenu*>(own))
      menu->setActiveAction(action_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QWidget* owner() const { return action_ ? menuOwner(action_) : nullptr; }

  QPointer<QAction> action_;
};

}  // namespace

QString explicitToolTip(const QAction* action) {
  if (!action) return QString();
  // What the action answers without a tooltip of its own: the same text and icon text on
  // an action that has none.
  static QAction* const probe = new QAction;
  probe->setText(action->text());
  probe->setIconText(action->iconText());
  const QString tip = action->toolTip();
  return tip == probe->toolTip() ? QString() : tip;
}

QAccessibleInterface* accessibleMenuItemFactory(const QString& className, QObject* object) {
  // Asked for each class of the object from its own upwards: answered once, at QAction.
  if (className != QLatin1String("QAction")) return nullptr;
  auto* action = qobject_cast<QAction*>(object);
  if (!action || !menuOwner(action)) return nullptr;
  return new MenuItemAccessible(action);
}

void installAccessibleMenuItemFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(accessibleMenuItemFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace od
