/*
 * Carries out layer commands on a window's image by way of its data bridge. A menu click or
 * palette command enters performLayerAction, which gathers the layer facts, lets
 * validateLayerAction refuse, and passes the work to the insert, delete, move, replace or
 * visibility functions. Those check their arguments first, then register a closure that restores
 * the present state, and only then touch the list. The closures call the same functions again, so
 * running one registers the opposite change in its turn. Document and undo manager are held weakly
 * throughout, so a closure that outlives its document does nothing.
 */
#include "Controllers/ImageWindow/ODImageWindowLayerCommands.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowLayerPalette.h"
#include "Views/Palettes/ODLayerArrayRules.h"

namespace od {

namespace {

// Without an undo manager the inverse is dropped and the caller's change still goes ahead.
void registerLayerInverse(const ODLayerTarget& target, std::function<void()> inverse) {
  if (auto manager = target.undo.lock()) manager->registerUndo(std::move(inverse));
}

// The layers of the image, front first.
std::size_t layerCountOf(ODImageDocumentDataBridge& data) { return static_cast<std::size_t>(data.countOfLayers()); }

// An empty index list passes, so callers go on with it. The whole list is checked before anything
// is changed, which keeps a bad index from leaving a change half done.
bool indexesInRange(ODImageDocumentDataBridge& data, const ODLayerIndexes& indexes) {
  const std::size_t count = layerCountOf(data);
  for (const std::size_t i : indexes)
    if (i >= count) return false;
  return true;
}

}  // namespace

// Inserts layers[k] for indexes[k], so both lists must have the same length; otherwise nothing is
// changed and no undo step is registered.
void insertLayers(const ODLayerTarget& target, const ODLayerList& layers, const ODLayerIndexes& indexes) {
  auto data = target.data.lock();
  if (!data || layers.size() != indexes.size()) return;
  // A plain picture turns layered with its first added layer (its own layer gets an
  // opaque alpha); the undo gives the plain picture back.
  const bool plain = !data->useLayers() && data->countOfLayers() == 1;
  // Read before the insertion, because afterwards the picture's own layer has an alpha either way
  // and the undo could no longer tell which it had.
  const bool hadAlpha = plain && data->objectInLayersAtIndex(0)->imageAlphaContext();
  // The inverse deletes the added layers first and only then turns the picture plain, when a
  // single layer is left. A redo comes back through insertLayers and judges plain and hadAlpha
  // afresh.
  registerLayerInverse(target, [target, indexes, plain, hadAlpha] {
    deleteLayersAtIndexes(target, indexes);
    if (auto left = target.data.lock(); left && plain) left->makeImagePlain(!hadAlpha);
  });
  data->insertLayersAtIndexes(layers, indexes);
  data->updateImageContextInternal();
}

// One index out of range refuses the whole deletion.
void deleteLayersAtIndexes(const ODLayerTarget& target, const ODLayerIndexes& indexes) {
  auto data = target.data.lock();
  if (!data || !indexesInRange(*data, indexes)) return;
  // Fetched before the removal, since the indexes mean other layers afterwards. The closure's list
  // shares ownership, so deleted layers stay alive as long as the undo step does.
  const ODLayerList layers = data->layersAtIndexes(indexes);
  registerLayerInverse(target, [target, layers, indexes] { insertLayers(target, layers, indexes); });
  data->removeLayersAtIndexes(indexes);
  data->updateImageContextInternal();
}

// The indexes in from count in the list as it is, those in to count in the finished list, since
// the insertion follows the removal. Moving {0} to {1} in A B C takes A out, leaving B C, and puts
// it back at 1 for B A C. Swapping the two lists therefore undoes the move: {1} to {0} gives A B C
// again.
void moveLayersAtIndexes(const ODLayerTarget& target, const ODLayerIndexes& from, const ODLayerIndexes& to) {
  auto data = target.data.lock();
  if (!data || from.size() != to.size() || !indexesInRange(*data, from)) return;
  registerLayerInverse(target, [target, from, to] { moveLayersAtIndexes(target, to, from); });
  // The layers must be picked up before the removal shifts the positions.
  const ODLayerList layers = data->layersAtIndexes(from);
  data->removeLayersAtIndexes(from);
  data->insertLayersAtIndexes(layers, to);
  data->updateImageContextInternal();
}

// Takes out the layers at oldIndexes and puts others in at newIndexes, as one change with one
// inverse. The counts may differ: merging {0, 1} into one layer at {0} registers an inverse that
// takes out {0} and puts the two old layers back at {0, 1}.
void replaceLayersAtIndexes(const ODLayerTarget& target, const ODLayerIndexes& oldIndexes, const ODLayerList& layers,
                            const ODLayerIndexes& newIndexes) {
  auto data = target.data.lock();
  if (!data || layers.size() != newIndexes.size() || !indexesInRange(*data, oldIndexes)) return;
  const ODLayerList old = data->layersAtIndexes(oldIndexes);
  registerLayerInverse(target,
                       [target, newIndexes, old, oldIndexes] { replaceLayersAtIndexes(target, newIndexes, old, oldIndexes); });
  data->removeLayersAtIndexes(oldIndexes);
  data->insertLayersAtIndexes(layers, newIndexes);
  data->updateImageContextInternal();
}

void makeLayersVisible(const ODLayerTarget& target, bool visible, const ODLayerIndexes& indexes) {
  auto data = target.data.lock();
  if (!data || !indexesInRange(*data, indexes)) return;
  // Undo gives each layer its own visibility back, also for a mixed selection.
  ODLayerIndexes wereVisible, wereHidden;
  // The split has to happen before the flags are overwritten below. With layers 0 and 2 visible
  // and 1 hidden, hiding all three records wereVisible {0, 2} and wereHidden {1}.
  for (const std::size_t i : indexes) (data->objectInLayersAtIndex(i)->visible() ? wereVisible : wereHidden).push_back(i);
  registerLayerInverse(target, [target, wereVisible, wereHidden] {
    // Each of the two calls registers an inverse of its own; the grouping keeps them together, so
    // the redo is one step as well.
    if (auto manager = target.undo.lock()) manager->beginUndoGrouping();
    makeLayersVisible(target, true, wereVisible);
    makeLayersVisible(target, false, wereHidden);
    if (auto manager = target.undo.lock()) manager->endUndoGrouping();
  });
  for (const std::size_t i : indexes) data->objectInLayersAtIndex(i)->setVisible(visible);
  data->updateImageContextInternal();
}

// Takes a snapshot of what validation and the commands need, so both judge the same state. The
// facts do not follow later changes and must be taken again for each command.
ODLayerFacts layerFactsOf(ODImageDocumentDataBridge& data, const ODLayerIndexes& selected) {
  ODLayerFacts facts;
  const std::size_t count = layerCountOf(data);
  for (std::size_t i = 0; i < count; ++i) facts.visible.push_back(data.objectInLayersAtIndex(i)->visible());
  // Indexes past the end are dropped, as a palette selection may be older than the layer list.
  // With three layers, {1, 5} becomes {1}. The order given is kept.
  for (const std::size_t i : selected)
    if (i < count) facts.selected.push_back(i);
  facts.hasMaster = data.masterDocumentData() != nullptr;
  const CGRect selection = data.selectedBounds();
  // A selection without width or without height counts as none.
  facts.hasSelectionRegion = selection.size.width > 0 && selection.size.height > 0;
  facts.useLayers = data.useLayers();
  return facts;
}

namespace {

// A window without a document gives a target with an empty undo reference; changes through it then
// register nothing.
ODLayerTarget layerTargetOf(ODImageDocumentWindowController& window) {
  ODLayerTarget target;
  target.data = window.state().imageDocumentData();
  if (ODImageDocument* d = window.state().document()) target.undo = d->undoManagerRef();
  return target;
}

// The name is the lookup key, translated here, so callers pass the English text. It is set after
// the change, once the step it names has been registered.
void nameLayerStep(const ODLayerTarget& target, const std::string& name) {
  if (auto manager = target.undo.lock()) manager->setActionName(getLocalizedString(name));
}

// Both 0 and 1 take the singular form.
const char* countedName(std::size_t count, const char* one, const char* more) { return count < 2 ? one : more; }

// The size check repeats the one in moveLayersAtIndexes on purpose: that function returns
// silently, and the name would then land on a step that was never registered.
bool reorderLayers(const ODLayerTarget& target, const ODLayerIndexes& from, const ODLayerIndexes& to, const char* name) {
  // A reorder that changes nothing leaves no undo step.
  if (to == from || to.size() != from.size()) return false;
  moveLayersAtIndexes(target, from, to);
  nameLayerStep(target, name);
  return true;
}

// Bringing all count layers to the front targets every position, so the same helper gives the full
// index list for Merge All.
ODLayerIndexes allIndexes(std::size_t count) { return bringToFrontTargets(count); }

}  // namespace

// The single entry for commands from the menu and from the palette. Validation is repeated here,
// so the branches below may rely on the conditions of their action even if the state has changed
// since the item was shown.
bool performLayerAction(ODImageDocumentWindowController& window, const std::string& action,
                        const ODLayerIndexes& selection) {
  const ODLayerTarget target = layerTargetOf(window);
  auto data = target.data.lock();
  if (!data) return false;
  const ODLayerFacts facts = layerFactsOf(*data, selection);
  if (!validateLayerAction(facts, action).enabled) return false;
  // Whatever the command registers (a selection's end, the layers' change) is one step.
  const ODUndoGroupScope oneStep(target.undo.lock());
  const ODLayerIndexes& selected = facts.selected;
  const std::size_t count = facts.visible.size();
  // New layers go in at this index, in front of the first selected layer, or at the very front
  // when nothing is selected.
  const std::size_t first = selected.empty() ? 0 : selected.front();

  if (action == "insertNewLayer:" || action == "makeNewLayerFromSelection:") {
    const bool fromSelection = action == "makeNewLayerFromSelection:";
    // The pixels are taken while the selection still exists; it is removed only after the layer
    // has been made. A null layer ends the command before anything has changed.
    std::shared_ptr<ODBitmapLayer> layer = fromSelection ? data->newBitmapLayerFromSelection() : data->newBitmapLayer();
    if (!layer) return false;
    layer->setVisible(true);
    if (fromSelection) data->removeSelection();
    insertLayers(target, {layer}, {first});
    nameLayerStep(target, fromSelection ? "New Layer from Selection" : "New Layer");
    return true;
  }
  if (action == "duplicateLayers:") {
    ODLayerList copies;
    ODLayerIndexes at;
    const std::string format = getLocalizedString("%@ copy");
    // The copies form one block in front of the first selected layer, in the order of their
    // originals. For the selection {1, 3} they are given the indexes 1 and 2.
    for (const std::shared_ptr<ODBitmapLayer>& layer : data->layersAtIndexes(selected)) {
      std::shared_ptr<ODBitmapLayer> copy = layer->copy();
      std::string name = format;
      // A translation without the placeholder is used as it stands, without the layer's name.
      if (const std::size_t p = name.find("%@"); p != std::string::npos) name.replace(p, 2, layer->name());
      copy->setName(data->findUniqueLayerNameForName(name));
      at.push_back(first + copies.size());
      copies.push_back(copy);
    }
    insertLayers(target, copies, at);
    nameLayerStep(target, countedName(copies.size(), "Duplicate Layer", "Duplicate Layers"));
    return true;
  }
  if (action == "deleteLayers:") {
    deleteLayersAtIndexes(target, selected);
    nameLayerStep(target, countedName(selected.size(), "Delete Layer", "Delete Layers"));
    return true;
  }
  if (action == "hideShowLayers:") {
    // A mixed selection is shown, not hidden: only when every selected layer is visible does the
    // command hide them. The step is named after what was done.
    const bool hide = allSelectedLayersAreVisible(selected, facts.visible);
    makeLayersVisible(target, !hide, selected);
    nameLayerStep(target, hide ? countedName(selected.size(), "Hide Layer", "Hide Layers")
                               : countedName(selected.size(), "Show Layer", "Show Layers"));
    return true;
  }
  if (action == "bringLayersToFront:")
    return reorderLayers(target, selected, bringToFrontTargets(selected.size()), "Bring to Front");
  if (action == "bringLayersForward:") return reorderLayers(target, selected, bringForwardTargets(selected), "Bring Forward");
  if (action == "sendLayersToBack:")
    return reorderLayers(target, selected, sendToBackTargets(selected.size(), count), "Send to Back");
  if (action == "sendLayersBackward:")
    return reorderLayers(target, selected, sendBackwardTargets(selected, count), "Send Backward");

  // Merges: the merged layer replaces the layers it was made of.
  auto merge = [&](const ODLayerIndexes& from, const std::string& name, std::size_t at, const char* step) {
    // The merged layer is made before the list is touched, so a failure leaves the image as it was
    // and registers nothing. An empty name keeps the one the new layer came with.
    std::shared_ptr<ODBitmapLayer> merged = data->newBitmapLayerFromLayers(data->layersAtIndexes(from));
    if (!merged) return false;
    if (!name.empty()) merged->setName(name);
    replaceLayersAtIndexes(target, from, {merged}, {at});
    nameLayerStep(target, step);
    return true;
  };
  if (action == "mergeLayers:") {
    // Down joins the layer with the one behind it, as the list runs front first, and keeps the
    // name of that lower layer. Otherwise the selected layers merge at the place of the first: {1,
    // 3} out of four leaves layers 0 and 2 with the result between them at 1.
    if (layerMergeForSelection(selected, facts.visible) == ODLayerMerge::down)
      return merge({first, first + 1}, data->objectInLayersAtIndex(first + 1)->name(), first, "Merge Down");
    return merge(selected, {}, first, "Merge");
  }
  // The result goes to the very front, so hidden layers end up behind it. It takes the first
  // selected layer's name, if there is a selection.
  if (action == "mergeVisibleLayers:")
    return merge(visibleLayerIndexes(facts.visible), selected.empty() ? std::string() : data->objectInLayersAtIndex(first)->name(), 0,
                 "Merge Visible");
  if (action == "mergeAllLayers:")
    return merge(allIndexes(count), getLocalizedString("Background Layer"), 0, "Merge All");
  if (action == "cropLayersToCanvas:") {
    data->cropLayersToCanvas();
    return true;
  }
  if (action == "exportAllLayersAsPNGs:") {
    QFileDialog panel(window.window(), QString::fromStdString(getLocalizedString("Choose a Folder")));
    panel.setLabelText(QFileDialog::LookIn, QString::fromStdString(getLocalizedString("Choose a folder where all layers will be stored.")));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    // Cancelling counts as not performed, so the caller gets false.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return false;
    const QString folder = panel.selectedFiles().front();
    // Only a folder we may write into takes the layers.
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isWritable()) {
      runImageWindowNotice(window, getLocalizedString("Choose a folder where all layers will be stored."));
      return false;
    }
    data->exportAllLayersToURL(folder.toStdString());
    return true;
  }
  return false;
}

// A drop does not pass through performLayerAction, so the checks for a busy window and a master
// image are made here. No undo group is needed, because a move registers exactly one inverse.
bool dragLayersToRow(ODImageDocumentWindowController& window, const ODLayerIndexes& dragged, long row) {
  const ODLayerTarget target = layerTargetOf(window);
  auto data = target.data.lock();
  if (!data || !imageCommandsEnabled(window) || data->masterDocumentData()) return false;
  const std::optional<ODLayerRows> to = layerDropTargets(dragged, row, layerCountOf(*data));
  if (!to) return false;
  return reorderLayers(target, dragged, *to, countedName(dragged.size(), "Drag Layer", "Drag Layers"));
}

// The window is asked for anew at each showing and each click, so one menu serves whichever window
// is current then.
void addLayerMenu(QMenuBar* bar, std::function<ODImageDocumentWindowController*()> currentWindow) {
  if (!bar) return;
  QMenu* menu = imageWindowTopMenu(bar, QObject::tr("Layer"), 750);
  const struct {
    const char* title;
    const char* action;
  } items[] = {
      {"New Layer", "insertNewLayer:"},
      {"New Layer from Selection", "makeNewLayerFromSelection:"},
      {"Duplicate Layer", "duplicateLayers:"},
      {"Delete Layer", "deleteLayers:"},
      {"Hide Layer", "hideShowLayers:"},
      {"-", ""},
      {"Bring to Front", "bringLayersToFront:"},
      {"Bring Forward", "bringLayersForward:"},
      {"Send Backward", "sendLayersBackward:"},
      {"Send to Back", "sendLayersToBack:"},
      {"-", ""},
      {"Merge Down", "mergeLayers:"},
      {"Merge Visible", "mergeVisibleLayers:"},
      {"Merge All", "mergeAllLayers:"},
      {"-", ""},
      {"Crop Layers to Canvas", "cropLayersToCanvas:"},
      {"Export All Layers as PNGs\u2026", "exportAllLayersAsPNGs:"},
  };
  for (const auto& item : items) {
    // A dash stands for a separator and has no action.
    if (std::string_view(item.title) == "-") {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(QString::fromStdString(getLocalizedString(item.title)));
    // The closures below outlive this loop, so they capture their own copy of the name.
    const std::string name = item.action;
    action->setData(QString::fromStdString(name));
    // The rows selected in the layers palette, else the window's current layer, are the
    // selection the items judge and act on.
    auto selection = [](ODImageDocumentWindowController& w) -> ODLayerIndexes {
      auto data = w.state().imageDocumentData();
      // An image without layers gives an empty selection instead of an index that points nowhere.
      if (!data || data->countOfLayers() == 0) return {};
      if (ODLayerIndexes rows = layerPaletteSelection(w); !rows.empty()) return rows;
      return {static_cast<std::size_t>(data->currentLayerIndex())};
    };
    validateOnShow(menu, action, [action, name, currentWindow, selection] {
      ODImageDocumentWindowController* w = currentWindow();
      auto data = w ? w->state().imageDocumentData() : nullptr;
      // The two refusals give different reasons: no picture at all, or a picture whose window does
      // not take commands just now.
      if (!w || !data || !imageCommandsEnabled(*w)) {
        validateAwaiting(action, false, data ? ODAwaitedState::pictureIdle : ODAwaitedState::picture);
        return;
      }
      const ODLayerItemState state = validateLayerAction(layerFactsOf(*data, selection(*w)), name);
      validateWithReason(action, state.enabled, QString::fromStdString(state.why));
      // Validation may retitle an item, for example between hiding and showing. An empty title
      // leaves the text from the last showing in place.
      if (!state.title.empty()) action->setText(QString::fromStdString(getLocalizedString(state.title)));
    });
    // The window is checked again here, since its state may have changed after the menu was
    // validated.
    QObject::connect(action, &QAction::triggered, action, [name, currentWindow, selection] {
      if (ODImageDocumentWindowController* w = currentWindow())
        if (imageCommandsEnabled(*w)) performLayerAction(*w, name, selection(*w));
    });
  }
}

}  // namespace od
