/*
 * Points the one shared layers palette at the layers of an image window and lets it go again. Each
 * window's ODLayerArrayController is made on demand as a named child of the window, and its
 * callbacks lead back to the same validation and commands the Layer menu uses. Aiming hands that
 * controller to the palette, while null releases it. Whatever hides the palette first closes the
 * settings popup and releases the controller, so neither stays bound to a window's layers.
 */
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowLayerCommands.h"
#include "Views/Palettes/ODLayerObjectsPalette.h"
#include "Views/Palettes/ODLayerSettingsPopup.h"

namespace od {

namespace {

constexpr const char* kLayerArrayControllerName = "ODLayerArrayController";

// The image window's image, when it is no channel or mask view of another one.
std::shared_ptr<ODImageDocumentDataBridge> layerPaletteDataOf(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  return data && !data->masterDocumentData() ? data : nullptr;
}

// The palette takes the window's layers, or with null lets go.
void aimLayerPalette(ODImageDocumentWindowController* window) {
  // Aiming never brings the palette into being; without one there is nothing to do.
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstanceIfExists();
  if (!palette) return;
  palette->setLayerArrayController(window ? layerArrayControllerOf(*window) : nullptr);
}

}  // namespace

// The object name is the only record of the controller, so it must be the same here and in
// layerPaletteSelection. As a child of the window the controller is destroyed with it, and callers
// must not delete it.
ODLayerArrayController* layerArrayControllerOf(ODImageDocumentWindowController& window) {
  auto* controller = window.findChild<ODLayerArrayController*>(QLatin1String(kLayerArrayControllerName),
                                                                Qt::FindDirectChildrenOnly);
  if (!controller) {
    controller = new ODLayerArrayController(&window);
    controller->setObjectName(QLatin1String(kLayerArrayControllerName));
    // The callbacks hold a guarded pointer, which turns null when the window is destroyed; each of
    // them tests it before use.
    QPointer<ODImageDocumentWindowController> self = &window;
    ODLayerArrayActions actions;
    // Asks the same rules as the menu, with the palette's rows as the selection, so both offer a
    // command under the same conditions.
    actions.validate = [self](const std::string& action, const ODLayerRows& rows) {
      ODLayerArrayActions::ItemState state;
      auto data = self ? self->state().imageDocumentData() : nullptr;
      if (!data || !imageCommandsEnabled(*self)) {
        state.why = awaitedStateText(data ? ODAwaitedState::pictureIdle : ODAwaitedState::picture);
        return state;
      }
      const ODLayerItemState item = validateLayerAction(layerFactsOf(*data, rows), action);
      state.enabled = item.enabled;
      state.title = item.title;
      state.why = item.why;
      return state;
    };
    actions.perform = [self](const std::string& action, const ODLayerRows& rows) {
      return self && imageCommandsEnabled(*self) && performLayerAction(*self, action, rows);
    };
    actions.moveLayersToRow = [self](const ODLayerRows& rows, long row) {
      if (self) dragLayersToRow(*self, rows, row);
    };
    actions.undo = [self] {
      ODImageDocument* d = self ? self->state().document() : nullptr;
      ODUndoManager* u = d ? d->undoManager() : nullptr;
      // An undo must not run while the window is busy, for it changes the layer list just as a
      // command does.
      if (u && imageCommandsEnabled(*self) && u->canUndo()) u->undo();
    };
    controller->setActions(std::move(actions));
  }
  // The window's image may have been replaced since.
  controller->setDocumentData(window.state().imageDocumentData());
  return controller;
}

// Looks the controller up without making one, so a mere question has no side effect. An empty
// answer also covers a hidden palette; the Layer menu then falls back to the current layer.
ODLayerIndexes layerPaletteSelection(ODImageDocumentWindowController& window) {
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstanceIfExists();
  auto* controller = window.findChild<ODLayerArrayController*>(QLatin1String(kLayerArrayControllerName),
                                                                Qt::FindDirectChildrenOnly);
  if (!palette || !controller || palette->layerArrayController() != controller || !palette->isVisible()) return {};
  return controller->selectionIndexes();
}

bool layerPaletteShown() {
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstanceIfExists();
  return palette && palette->isVisible();
}

void setLayerPaletteShown(ODImageDocumentWindowController& window, bool shown) {
  // Nothing happens when the state already fits, so this does not turn a shown palette to another
  // window; aimLayerPaletteAtWindow does that.
  if (shown == layerPaletteShown()) return;
  if (!shown) {
    ODLayerSettingsPopup::hide();
    aimLayerPalette(nullptr);
    // The instance exists here, because the check above has just found it visible.
    ODLayerObjectsPalette::sharedInstanceIfExists()->hidePalette();
    return;
  }
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstance();
  if (!palette) return;
  aimLayerPalette(&window);
  // Placed only when no frame is stored, so a position the user has chosen is kept.
  if (!palette->hasStoredFrame())
    if (QMainWindow* host = window.window()) {
      // Beside the window's left edge where the screen has room, else beside its right
      // edge under the toolbox.
      const QRect frame = host->frameGeometry();
      // With the window at 300 and a palette 200 wide, x is 96 and it fits on the left. With the
      // window at 100, x is -104 and it goes to the right, where QRect::right() is the last pixel
      // inside, hence the extra 1 before the gap of 4.
      const int x = frame.left() - 4 - palette->frameGeometry().width();
      if (x >= 0) palette->move(x, frame.top());
      else palette->move(frame.right() + 1 + 4, frame.top() + 300);
    }
  palette->showPalette();
}

void aimLayerPaletteAtWindow(ODImageDocumentWindowController& window) {
  // Once per process, at the first image window: the palette comes back when it was
  // shown at the last quit.
  static bool firstWindowSeen = false;
  if (!firstWindowSeen) {
    // Set whether or not the palette is then shown, so a later window never makes up for it.
    firstWindowSeen = true;
    if (ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstance();
        palette && palette->isPaletteVisibleByDefault() && layerPaletteDataOf(window)) {
      setLayerPaletteShown(window, true);
      return;
    }
  }
  // A hidden palette is left alone; it is aimed when it is shown.
  if (!layerPaletteShown()) return;
  if (layerPaletteDataOf(window)) aimLayerPalette(&window);
  else aimLayerPalette(nullptr);
}

void temporaryHideLayerPalette(ODImageDocumentWindowController&) {
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstanceIfExists();
  if (!palette) return;
  // The palette is shared, so the window passed in plays no part.
  ODLayerSettingsPopup::hide();
  aimLayerPalette(nullptr);
  palette->temporaryHide();
}

void showAgainLayerPalette(ODImageDocumentWindowController& window) {
  ODLayerObjectsPalette* palette = ODLayerObjectsPalette::sharedInstanceIfExists();
  if (!palette) return;
  // Aimed before it reappears, so it comes up with its layers. A palette that is neither visible
  // nor temporarily hidden was closed and gets no controller.
  if ((palette->isVisible() || palette->isTemporaryHidden()) && layerPaletteDataOf(window)) aimLayerPalette(&window);
  palette->showAgain();
}

void addLayerPaletteMenuItem(QMenu* menu, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!menu) return;
  QAction* item = menu->addAction(QObject::tr("Layers"));
  item->setData(QStringLiteral("toggleLayerObjectsPalette:"));
  item->setCheckable(true);
  validateOnShow(menu, item, [item, currentWindow] {
    // Read from the palette at each showing, since it can also be opened or closed without this
    // item.
    item->setChecked(layerPaletteShown());
    // The item stays enabled without a window while the palette is shown, so that it can still be
    // closed.
    validateAwaiting(item, currentWindow() != nullptr || layerPaletteShown(), ODAwaitedState::picture);
  });
  QObject::connect(item, &QAction::triggered, item, [currentWindow] {
    // Hiding is spelled out here because setLayerPaletteShown needs a window, and there may be
    // none.
    if (layerPaletteShown()) {
      ODLayerSettingsPopup::hide();
      aimLayerPalette(nullptr);
      ODLayerObjectsPalette::sharedInstanceIfExists()->hidePalette();
      return;
    }
    if (ODImageDocumentWindowController* w = currentWindow()) setLayerPaletteShown(*w, true);
  });
}

}  // namespace od
