/*
 * Moves the focus from one top-level window to the next or previous one and offers this as two
 * menu commands. Each use takes a fresh snapshot of the windows, so nothing has to be kept up to
 * date as windows open and close. cycledWindowIndex() picks the target from that snapshot, and the
 * menu uses the same snapshot to decide whether its commands are enabled.
 */
#include "Browser/Views/ODWindowCyclingCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODWindowCycling.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {

namespace {

// Gives null for a window that belongs to no top-level widget; such windows are left out of the
// snapshot.
QWidget* widgetOfWindow(QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

// The application's windows in the order they were made, which of them take turns, and
// the key one.
struct CycledWindows {
  std::vector<QWidget*> widgets;
  // Runs parallel to widgets: the same index means the same window, and key is an index into both.
  std::vector<bool> eligible;
  std::optional<std::size_t> key;
};

CycledWindows cycledWindows() {
  CycledWindows found;
  QWidget* active = QApplication::activeWindow();
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    QWidget* widget = widgetOfWindow(window);
    if (!widget) continue;
    // The size before the push is the index this widget is about to get. When no window of the
    // application is active, key stays empty.
    if (widget == active) found.key = found.widgets.size();
    found.widgets.push_back(widget);
    // Hidden or unmarked windows stay in the list as not eligible, so the key window has an index
    // even when it takes no turn itself.
    found.eligible.push_back(widget->isVisible() && widget->property(kCyclesThroughWindowsProperty).toBool());
  }
  return found;
}

}  // namespace

void cycleThroughWindows(bool forward) {
  const auto [widgets, eligible, key] = cycledWindows();
  if (const std::optional<std::size_t> target = cycledWindowIndex(eligible, key, forward)) {
    QWidget* next = widgets[*target];
    // Raising and activating alone would leave a minimized window minimized.
    if (next->isMinimized()) next->showNormal();
    next->raise();
    next->activateWindow();
  }
}

void addWindowCyclingCommands(QMenu* menu) {
  if (!menu) return;
  QAction* next = menu->addAction(QString::fromStdString(getLocalizedString("Next Window")));
  next->setData(QStringLiteral("cycleTroughWindows:"));
  next->setShortcut(QKeySequence(QStringLiteral("Ctrl+`")));
  QObject::connect(next, &QAction::triggered, next, [] { cycleThroughWindows(true); });
  QAction* back = menu->addAction(QString::fromStdString(getLocalizedString("Previous Window")));
  back->setData(QStringLiteral("cycleBackTroughWindows:"));
  back->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+`")));
  QObject::connect(back, &QAction::triggered, back, [] { cycleThroughWindows(false); });
  // Shown disabled while there is no other window to go to; enabled again once the menu
  // closes, so that the keys keep working when a second window opens later.
  QObject::connect(menu, &QMenu::aboutToShow, next, [next, back] {
    const bool elsewhere = windowsToCycleThrough(cycledWindows().eligible);
    for (QAction* item : {next, back}) validateAwaiting(item, elsewhere, ODAwaitedState::secondWindow);
  });
  // A disabled action's shortcut does not fire, so the state set for display must not outlast the
  // open menu.
  QObject::connect(menu, &QMenu::aboutToHide, next, [next, back] {
    for (QAction* item : {next, back}) validateAwaiting(item, true, ODAwaitedState::secondWindow);
  });
}

}  // namespace od
