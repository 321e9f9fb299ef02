#include "Browser/Views/ODWindowCyclingCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODWindowCycling.h"

namespace od {

namespace {

QWidget* widgetOfWindow(QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

}  // namespace

void cycleThroughWindows(bool forward) {
  // The application's windows in the order they were made.
  std::vector<QWidget*> widgets;
  std::vector<bool> eligible;
  std::optional<std::size_t> key;
  QWidget* active = QApplication::activeWindow();
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    QWidget* widget = widgetOfWindow(window);
    if (!widget) continue;
    if (widget == active) key = widgets.size();
    widgets.push_back(widget);
    eligible.push_back(widget->isVisible() && widget->property(kCyclesThroughWindowsProperty).toBool());
  }
  if (const std::optional<std::size_t> target = cycledWindowIndex(eligible, key, forward)) {
    QWidget* next = widgets[*target];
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
}

}  // namespace od
