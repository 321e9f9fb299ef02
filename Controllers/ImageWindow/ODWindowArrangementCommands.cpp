/*
 * Applies the computed window arrangements to the application's Qt windows and builds the menu
 * that triggers them. A menu item calls arrangeImageWindows, which collects the windows, turns
 * their frames or the screens into plain rectangles and gets the target frames back in the same
 * order. The cascade sets them directly; tiling and strips go through one shared animation group.
 * Target frames include the window decoration, so insideOfFrame converts them before they are set.
 */
#include "Controllers/ImageWindow/ODWindowArrangementCommands.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <vector>

#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODWindowArrangement.h"

namespace od {

namespace {

// The outer loop runs over the window handles because their order is the one wanted; the inner one
// finds the widget that belongs to each handle. Hidden and full-screen windows are left out, and
// so are widgets without the marking property.
std::vector<QWidget*> imageDocumentWindows() {
  std::vector<QWidget*> windows;
  for (QWindow* handle : QGuiApplication::topLevelWindows())
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (widget->windowHandle() == handle && widget->isVisible() && !widget->isFullScreen() &&
          widget->property(kImageDocumentWindowProperty).toBool())
        windows.push_back(widget);
  return windows;
}

CGRect rectOf(const QRect& r) { return CGRectMake(r.x(), r.y(), r.width(), r.height()); }

// The window's inside for a frame that includes the window manager's decoration.
QRect insideOfFrame(QWidget* window, const CGRect& frame) {
  const QRect outer = window->frameGeometry(), inner = window->geometry();
  const int left = inner.left() - outer.left(), top = inner.top() - outer.top();
  const int right = outer.right() - inner.right(), bottom = outer.bottom() - inner.bottom();
  const QRect f(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
  return f.adjusted(left, top, -right, -bottom);
}

// The one arrangement animation: a command given while it still runs adds its windows to
// it and starts it again.
QPointer<QParallelAnimationGroup>& arrangeWindowsAnimation() {
  static QPointer<QParallelAnimationGroup> animation;
  return animation;
}

void animateToFrames(const std::vector<QWidget*>& windows, const std::vector<CGRect>& frames) {
  QPointer<QParallelAnimationGroup>& group = arrangeWindowsAnimation();
  if (!group) {
    group = new QParallelAnimationGroup(qApp);
    QObject::connect(group, &QAbstractAnimation::finished, group, [] {
      // The group is still emitting its signal here, so it is deleted later from the event loop
      // and not at once.
      if (QParallelAnimationGroup* done = arrangeWindowsAnimation()) done->deleteLater();
    });
  }
  // Stopping early does not emit finished, so the group lives on and can take more animations.
  group->stop();
  // Where clients cannot place their windows (Wayland), the windows only take their sizes.
  const bool placesWindows = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  for (std::size_t i = 0; i < windows.size() && i < frames.size(); ++i) {
    QWidget* window = windows[i];
    // Restored first, since insideOfFrame measures the window and a maximized or minimized one is
    // not in its normal state.
    if (window->isMinimized() || window->isMaximized()) window->showNormal();
    const QRect inside = insideOfFrame(window, frames[i]);
    // No start value is set, so the move begins at the geometry or size the window has when the
    // animation starts. The group owns the animation.
    auto* move = new QPropertyAnimation(window, placesWindows ? "geometry" : "size", group);
    move->setEndValue(placesWindows ? QVariant(inside) : QVariant(inside.size()));
    group->addAnimation(move);
  }
  group->start();
}

// The primary screen comes first and so takes the first share of the windows; the test in the loop
// keeps it from being listed twice.
std::vector<CGRect> availableScreens() {
  std::vector<CGRect> screens;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) screens.push_back(rectOf(primary->availableGeometry()));
  for (QScreen* screen : QGuiApplication::screens())
    if (screen != primary) screens.push_back(rectOf(screen->availableGeometry()));
  return screens;
}

}  // namespace

void arrangeImageWindows(ODArrangement arrangement, QWidget* sender) {
  const std::vector<QWidget*> windows = imageDocumentWindows();
  if (windows.empty()) return;
  if (arrangement == ODArrangement::cascade) {
    // Without a sender, or a screen for it, the cascade uses the primary screen.
    QScreen* screen = sender && sender->screen() ? sender->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    std::vector<CGRect> current;
    // Frames with their decoration are passed in, so the 70 % limit applies to the whole window
    // and not just its inside.
    for (QWidget* window : windows) current.push_back(rectOf(window->frameGeometry()));
    const std::vector<CGRect> frames = cascadeWindowFrames(current, rectOf(screen->availableGeometry()));
    // The cascade sets the frames at once and brings each window to the front in turn,
    // the last one ending key.
    for (std::size_t i = 0; i < windows.size(); ++i) {
      windows[i]->setGeometry(insideOfFrame(windows[i], frames[i]));
      windows[i]->raise();
      windows[i]->activateWindow();
    }
    return;
  }
  const std::vector<CGRect> screens = availableScreens();
  const std::vector<CGRect> frames =
      arrangement == ODArrangement::tile ? tileWindowFrames(windows.size(), screens)
      : stripWindowFrames(windows.size(), screens,
                          arrangement == ODArrangement::horizontalStrips ? ODStripLayout::horizontal
                                                                         : ODStripLayout::vertical);
  animateToFrames(windows, frames);
}

void addWindowArrangementCommands(QMenu* menu, std::function<QWidget*()> sender) {
  if (!menu) return;
  QMenu* arrange = menu->addMenu(QString::fromStdString(getLocalizedString("Arrange")));
  // The titles are keys for getLocalizedString; the action names are attached to the items as data
  // and are not translated.
  const struct {
    const char* title;
    const char* action;
    ODArrangement arrangement;
  } items[] = {
      {"Cascade", "arrangeCascade:", ODArrangement::cascade},
      {"Tile", "arrangeTiled:", ODArrangement::tile},
      {"Horizontal Strips", "arrangeHorisontal:", ODArrangement::horizontalStrips},
      {"Vertical Strips", "arrangeVertical:", ODArrangement::verticalStrips},
  };
  for (const auto& item : items) {
    QAction* action = arrange->addAction(QString::fromStdString(getLocalizedString(item.title)));
    action->setData(QString::fromLatin1(item.action));
    const ODArrangement arrangement = item.arrangement;
    // sender is called when the item is triggered, not when the menu is built, so it can name the
    // window current at that moment. Both values are captured by copy because the connection
    // outlives this function.
    QObject::connect(action, &QAction::triggered, action, [arrangement, sender] { arrangeImageWindows(arrangement, sender()); });
  }
  // Arranging does not apply to a window shown in full screen.
  validateOnShow(menu, arrange, [arrange, sender] {
    QWidget* w = sender();
    // Without a sender the condition holds, so only a window in full screen makes it false.
    validateWithReason(arrange->menuAction(), !(w && w->isFullScreen()), QObject::tr("Leave full screen first"));
  });
}

}  // namespace od
