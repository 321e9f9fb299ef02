#include "Controllers/ImageWindow/ODImageWindowPalettes.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "Browser/Views/ODWindowCyclingCommands.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Views/Kit/ODPanels.h"
#include "Views/Palettes/ODInfoPalette.h"
#include "Views/Palettes/ODToolboxPalette.h"

namespace od {

void showInfoPaletteForWindow(ODImageDocumentWindowController& window) {
  ODInfoPalette* palette = ODInfoPalette::sharedInstance();
  palette->setDocumentData(window.state().imageDocumentData());
  palette->showPalette();
  if (QMainWindow* host = window.window()) {
    // The palette hangs 4 points under the window, or stands beside it when the screen
    // has no room below (never over the window's scroll bar while there is room).
    // The window's inside: the frame the window manager reports may reach past the
    // screen's top, which would leave no room beside the window at all.
    const QRect frame = host->geometry();
    const CGPoint lowerLeft = ODNotBecomeKeyPanel::screenPointFromGlobal(QPointF(frame.left(), frame.bottom() + 1));
    palette->placeBesideWindow(CGRectMake(lowerLeft.x, lowerLeft.y, frame.width(), frame.height()));
  }
}

void aimInfoPaletteAtWindow(ODImageDocumentWindowController& window) {
  ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
  if (palette && palette->isVisible()) palette->setDocumentData(window.state().imageDocumentData());
}

bool infoPaletteShown() {
  ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
  return palette && palette->isVisible();
}

void setInfoPaletteShown(ODImageDocumentWindowController& window, bool shown) {
  if (shown == infoPaletteShown()) return;
  if (shown) {
    showInfoPaletteForWindow(window);
    return;
  }
  ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
  palette->setDocumentData(nullptr);
  palette->hidePalette();
}

bool toolboxShown() {
  ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
  return palette && palette->isVisible();
}

void setToolboxShown(ODImageDocumentWindowController& window, bool shown) {
  if (shown == toolboxShown()) return;
  if (!shown) {
    ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
    palette->setDocumentData(nullptr);
    palette->hidePalette();
    return;
  }
  ODToolboxPalette* palette = ODToolboxPalette::sharedInstance();
  if (!palette) return;
  palette->setDocumentData(window.state().imageDocumentData());
  if (!palette->hasStoredFrame())
    if (QMainWindow* host = window.window()) {
      const QRect frame = host->frameGeometry();
      palette->move(frame.right() + 1 + 4, frame.top());
    }
  palette->show();
}

void aimToolboxAtWindow(ODImageDocumentWindowController& window) {
  ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
  if (palette && palette->isVisible()) palette->setDocumentData(window.state().imageDocumentData());
}

void addWindowMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  QMenu* menu = bar->addMenu(QObject::tr("Window"));
  QAction* info = menu->addAction(QObject::tr("Information"));
  info->setData(QStringLiteral("toggleInfoPalette:"));
  info->setCheckable(true);
  validateOnShow(menu, info, [info, currentWindow] {
    ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
    info->setChecked(palette && palette->isVisible());
    info->setEnabled(currentWindow() != nullptr || (palette && palette->isVisible()));
  });
  QObject::connect(info, &QAction::triggered, info, [currentWindow] {
    ODInfoPalette* palette = ODInfoPalette::sharedInstanceIfExists();
    if (palette && palette->isVisible()) {
      palette->setDocumentData(nullptr);
      palette->hidePalette();
      return;
    }
    if (ODImageDocumentWindowController* w = currentWindow()) showInfoPaletteForWindow(*w);
  });
  QAction* toolbox = menu->addAction(QObject::tr("Toolbox"));
  toolbox->setData(QStringLiteral("showToolboxPalette:"));
  toolbox->setCheckable(true);
  validateOnShow(menu, toolbox, [toolbox, currentWindow] {
    toolbox->setChecked(toolboxShown());
    toolbox->setEnabled(currentWindow() != nullptr || toolboxShown());
  });
  QObject::connect(toolbox, &QAction::triggered, toolbox, [currentWindow] {
    if (toolboxShown()) {
      ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
      palette->setDocumentData(nullptr);
      palette->hidePalette();
      return;
    }
    if (ODImageDocumentWindowController* w = currentWindow()) setToolboxShown(*w, true);
  });
  menu->addSeparator();
  addWindowCyclingCommands(menu);
}

}  // namespace od
