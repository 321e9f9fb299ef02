// The scroll areas' accessibility interface: the same children as Qt's (the viewport and
// the scroll bars shown), and no child for an index a scroll bar that went took along.
#include "Views/Kit/ODAccessibleScrollArea.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <typeinfo>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// A shown scroll area whose content is larger than it, with both scroll bars on.
void showWithBothBars(QScrollArea& area) {
  area.resize(120, 120);
  auto* content = new QLabel(QStringLiteral("content"));
  content->resize(400, 400);
  area.setWidget(content);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area.show();
}

// Both bars taken away again.
void hideBars(QScrollArea& area) {
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TEST(AccessibleScrollArea, ChildrenFollowTheScrollBarsAndAnIndexPastThemIsRefused) {
  ensureTestApplication();
  QScrollArea area;
  showWithBothBars(area);
  QAccessibleInterface* iface = accessibleScrollAreaFactory(QStringLiteral("QScrollArea"), &area);
  ASSERT_TRUE(iface);
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(iface);
  ASSERT_EQ(iface->childCount(), 3);
  ASSERT_NE(iface->child(2), nullptr);
  EXPECT_EQ(iface->child(0)->object(), area.viewport());
  EXPECT_EQ(iface->indexOfChild(iface->child(2)), 2);
  // The bars go: the index counted before them answers nothing (Qt's read past its list).
  hideBars(area);
  EXPECT_EQ(iface->childCount(), 1);
  EXPECT_EQ(iface->child(2), nullptr);
  EXPECT_EQ(iface->child(-1), nullptr);
  QAccessible::deleteAccessibleInterface(id);
}

// What an assistive tool reaches goes through QAccessible::queryAccessibleInterface, which
// asks the factories installed last first: the application object installs Qt's own, so
// ours, installed after it, is the one that answers. (Installed before it, a scroll area
// got Qt's interface, and the program crashed as a panel's scroll bar hid.)
TEST(AccessibleScrollArea, AScrollAreaIsGivenThisInterfaceOnceTheApplicationExists) {
  ensureTestApplication();
  installAccessibleScrollAreaFactory();
  QScrollArea area;
  showWithBothBars(area);
  QScrollArea other;
  QAccessibleInterface* ours = accessibleScrollAreaFactory(QStringLiteral("QScrollArea"), &other);
  ASSERT_TRUE(ours);
  const QAccessible::Id oursId = QAccessible::registerAccessibleInterface(ours);
  QAccessibleInterface* given = QAccessible::queryAccessibleInterface(&area);
  ASSERT_TRUE(given);
  ASSERT_EQ(typeid(*given), typeid(*ours)) << typeid(*given).name();
  ASSERT_EQ(given->childCount(), 3);
  hideBars(area);
  EXPECT_EQ(given->child(2), nullptr);
  QAccessible::deleteAccessibleInterface(oursId);
}

TEST(AccessibleScrollArea, ScrollAreasWithAnInterfaceOfTheirOwnKeepIt) {
  ensureTestApplication();
  QTextEdit edit;
  QScrollArea area;
  for (const char* name : {"QTextEdit", "QAbstractScrollArea"})
    EXPECT_EQ(accessibleScrollAreaFactory(QLatin1String(name), &edit), nullptr) << name;
  EXPECT_EQ(accessibleScrollAreaFactory(QStringLiteral("QFrame"), &area), nullptr);
  QLabel label;
  EXPECT_EQ(accessibleScrollAreaFactory(QStringLiteral("QScrollArea"), &label), nullptr);
  // One with an interface of its own says so.
  area.setProperty(kOwnAccessibleInterfaceProperty, true);
  EXPECT_EQ(accessibleScrollAreaFactory(QStringLiteral("QScrollArea"), &area), nullptr);
}

}  // namespace
}  // namespace od
