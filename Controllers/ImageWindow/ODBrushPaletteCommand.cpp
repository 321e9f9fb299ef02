/*
 * Puts a menu item in place that opens the brush palette for whichever window is current. Window
 * and tool are looked up afresh when the item is validated and again when it is triggered, both
 * through one helper, so the two moments apply the same test.
 */
#include "Controllers/ImageWindow/ODBrushPaletteCommand.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QMenu>

#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Views/Palettes/ODBrushPaletteRules.h"

namespace od {

namespace {

// Gives -1 for no window, no document data or a tool without a brush palette, so callers need only
// test for >= 0.
int brushToolOf(ODImageDocumentWindowController* window) {
  auto data = window ? window->state().imageDocumentData() : nullptr;
  const int tool = data ? int(data->currentTool()) : -1;
  return isBrushPaletteTool(tool) ? tool : -1;
}

}  // namespace

void addBrushPaletteCommand(QMenu* menu, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!menu) return;
  QAction* item = menu->addAction(QObject::tr("Brush Palette"));
  item->setData(QStringLiteral("showBrushPalette:"));
  validateOnShow(menu, item, [item, currentWindow] {
    validateWithReason(item, brushToolOf(currentWindow()) >= 0,
                       currentWindow() ? QObject::tr("Choose a brush tool first")
                                       : awaitedStateReason(ODAwaitedState::picture));
  });
  QObject::connect(item, &QAction::triggered, item, [currentWindow] {
    ODImageDocumentWindowController* w = currentWindow();
    if (brushToolOf(w) >= 0) showBrushPalette(*w);
  });
}

}  // namespace od
