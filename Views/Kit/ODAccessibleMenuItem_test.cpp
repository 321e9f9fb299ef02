// The menu items' accessibility interface: it answers as Qt's own items do, and gives a
// disabled item's reason (its tooltip) as its description.
#include "Views/Kit/ODAccessibleMenuItem.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

const QString kWhy = QStringLiteral("Google Earth cannot be driven on this system.");

/// A menu of every kind of item, in its menu bar, on the screen.
struct Fixture {
  QMenuBar bar;
  QMenu menu{QStringLiteral("&GPS")};
  QMenu more{QStringLiteral("&More")};

  Fixture() {
    bar.addMenu(&menu);
    menu.addAction(QStringLiteral("&Open…"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    menu.addAction(QStringLiteral("Plain"));
    QAction* grid = menu.addAction(QStringLiteral("Show &Grid"));
    grid->setCheckable(true);
    grid->setChecked(true);
    menu.addAction(QStringLiteral("Fish && Chips"))->setCheckable(true);
    menu.addSeparator();
    QAction* earth = menu.addAction(QStringLiteral("Show in Google Eart&h"));
    earth->setToolTip(kWhy);
    earth->setWhatsThis(kWhy);
    earth->setEnabled(false);
    menu.addAction(QStringLiteral("Hidden"))->setVisible(false);
    more.addAction(QStringLiteral("Inner"));
    menu.addMenu(&more);
    bar.show();
    menu.popup(QPoint(40, 40));
    menu.setActiveAction(menu.actions().at(1));
  }
};

/// What an assistive tool reads of an item.
struct Reading {
  QAccessible::Role role;
  QAccessible::State state;
  QString name, accelerator;
  QStringList actions;
  int children;
  QRect rect;
  QObject* parent;
  QWindow* window;
};

Reading read(QAccessibleInterface* item) {
  auto* actions = item->actionInterface();
  return {item->role(),
          item->state(),
          item->text(QAccessible::Name),
          item->text(QAccessible::Accelerator),
          actions ? actions->actionNames() : QStringList(),
          item->childCount(),
          item->rect(),
          item->parent() ? item->parent()->object() : nullptr,
          item->window()};
}

/// The states an item can have, one letter each (a copied State's unused bits are not
/// defined, so the whole is not compared).
std::string flags(const QAccessible::State& st) {
  const bool set[] = {bool(st.disabled), bool(st.selected),  bool(st.focusable),  bool(st.focused),
                      bool(st.pressed),  bool(st.checkable), bool(st.checked),    bool(st.checkStateMixed),
                      bool(st.readOnly), bool(st.hotTracked), bool(st.invisible), bool(st.hasPopup),
                      bool(st.expandable), bool(st.expanded), bool(st.active),    bool(st.offscreen)};
  std::string out;
  for (std::size_t i = 0; i < std::size(set); ++i) out += set[i] ? char('a' + i) : '-';
  return out;
}

std::vector<QAccessibleInterface*> items(Fixture& f) {
  std::vector<QAccessibleInterface*> list;
  QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(&f.menu);
  for (int i = 0; i < menu->childCount(); ++i) list.push_back(menu->child(i));
  list.push_back(QAccessible::queryAccessibleInterface(&f.bar)->child(0));
  list.push_back(QAccessible::queryAccessibleInterface(&f.more)->child(0));
  return list;
}

TEST(AccessibleMenuItem, ReadsAsQtsOwnItemsWithTheReasonAsDescription) {
  ensureTestApplication();
  // Qt's own items first (the factory is not installed yet), then the same menu's through
  // the factory: everything read is the same but the description.
  std::vector<Reading> qts;
  {
    Fixture f;
    for (QAccessibleInterface* item : items(f)) {
      ASSERT_TRUE(item);
      qts.push_back(read(item));
      // Qt's own: the reason never reaches the tool.
      EXPECT_TRUE(item->text(QAccessible::Description).isEmpty());
    }
  }
  installAccessibleMenuItemFactory();
  Fixture f;
  const std::vector<QAccessibleInterface*> ours = items(f);
  ASSERT_EQ(ours.size(), qts.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const Reading r = read(ours[i]);
    const Reading& q = qts[i];
    const QString at = QStringLiteral("item %1 %2").arg(i).arg(q.name);
    EXPECT_EQ(r.role, q.role) << at.toStdString();
    EXPECT_EQ(flags(r.state), flags(q.state)) << at.toStdString();
    EXPECT_EQ(r.name, q.name) << at.toStdString();
    EXPECT_EQ(r.accelerator, q.accelerator) << at.toStdString();
    EXPECT_EQ(r.actions, q.actions) << at.toStdString();
    EXPECT_EQ(r.children, q.children) << at.toStdString();
    EXPECT_EQ(r.rect, q.rect) << at.toStdString();
    EXPECT_EQ(r.window != nullptr, q.window != nullptr) << at.toStdString();
    EXPECT_EQ(ours[i]->parent() ? ours[i]->parent()->role() : QAccessible::NoRole,
              QAccessible::queryAccessibleInterface(r.parent)->role())
        << at.toStdString();
    EXPECT_EQ(ours[i]->parent()->indexOfChild(ours[i]) >= 0, true) << at.toStdString();
  }
  // The reason is the disabled item's description and help; an item without a tooltip of
  // its own has none (not its title again).
  QAccessibleInterface* earth = ours[5];
  ASSERT_EQ(earth->text(QAccessible::Name), QStringLiteral("Show in Google Earth"));
  EXPECT_TRUE(earth->state().disabled);
  EXPECT_EQ(earth->text(QAccessible::Description), kWhy);
  EXPECT_EQ(earth->text(QAccessible::Help), kWhy);
  for (std::size_t i : {0u, 1u, 2u, 3u, 7u})
    EXPECT_EQ(ours[i]->text(QAccessible::Description), QString()) << i;
  // A submenu's item holds the submenu; pressing a disabled item does nothing.
  EXPECT_EQ(ours[7]->child(0)->object(), &f.more);
  int triggered = 0;
  QObject::connect(f.menu.actions().at(5), &QAction::triggered, [&] { ++triggered; });
  earth->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(triggered, 0);
}

TEST(AccessibleMenuItem, SharedItemsBelongToTheMenuShownAndToolbarButtonsSayTheReason) {
  ensureTestApplication();
  installAccessibleMenuItemFactory();
  // One action in a menu bar's menu and in a context menu: its parent is the one shown.
  QMenu menu, context;
  QAction shared(QStringLiteral("Duplicate"));
  shared.setToolTip(kWhy);
  menu.addAction(&shared);
  context.addAction(&shared);
  context.popup(QPoint(10, 10));
  QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&shared);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->parent()->object(), &context);
  EXPECT_EQ(item->text(QAccessible::Description), kWhy);
  context.hide();
  menu.popup(QPoint(10, 10));
  EXPECT_EQ(item->parent()->object(), &menu);
  // An action in no menu has no interface of ours.
  QAction alone(QStringLiteral("Alone"));
  EXPECT_EQ(accessibleMenuItemFactory(QStringLiteral("QAction"), &alone), nullptr);
  // A toolbar's button reads its action's tooltip as its description.
  QToolBar toolbar;
  QAction* earth = toolbar.addAction(QStringLiteral("Google Earth"));
  earth->setToolTip(kWhy);
  earth->setEnabled(false);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(toolbar.widgetForAction(earth));
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(QAccessible::Description), kWhy);
  EXPECT_TRUE(button->state().disabled);
}

}  // namespace
}  // namespace od
