// The layer side of the model: the to-many "layers" over the document's layer list, the
// current layer, layer mode, new, moved, deleted and cropped layers, the export of every
// layer, images of the current layer, the text objects and point conversions.
//
// Every layer in the list is observed by the model exactly once and points back to it;
// a layer that leaves the list is no longer observed and points nowhere. A new name of a
// layer becomes an undo step ("Layer Name"); a change of its look queues the model's
// "imageContext" pair for the main thread, after the change is complete.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/LayerGeometry.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

// The keys of a layer the model follows; a change of any but "name" changes the image.
constexpr const char* kObservedLayerKeys[] = {"name",      "visible",      "opacity",          "blendMode",
                                              "position",  "transform",    "imageContext",     "imageAlphaContext"};

/// The last path component without its extension, of a path or a file URL.
std::string layerExportBaseName(const std::string& fileURL) {
  std::string path = fileURL;
  if (path.rfind("file://", 0) == 0) path = path.substr(7);
  const std::string stem = std::filesystem::path(path).stem().string();
  return stem.empty() ? getLocalizedString("untitled") : stem;
}

}  // namespace

// ---- Layer list and current layer ------------------------------------------------------

bool ODImageDocumentDataBridge::isOneLayerImage() { return isDocOneLayerImage(_docData.get()); }

bool ODImageDocumentDataBridge::useLayers() { return getDocUseLayers(_docData.get()); }

// The alpha is attached before the "useLayers" pair goes out, so whoever reacts to that notice
// already finds it on the layer. An existing alpha is kept, and a layer without an image gets
// none.
void ODImageDocumentDataBridge::makeImageLayered() {
  ODLayerList* list = getDocLayers(_docData.get());
  if (!list || list->size() != 1) {
    hostServices().log("image should have one layer");
    return;
  }
  ODBitmapLayer* layer = list->front().get();
  CGContextRef image = layer->imageContext();
  if (image && !layer->imageAlphaContext()) {
    CGPtr<CGContext> alpha(ODQCreateGrayBitmapContext(CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image),
                                                      CGBitmapContextGetBitsPerComponent(image)));
    if (alpha) {
      // Black is opaque in inverted alpha.
      auto* rows = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()));
      // Rows may be padded beyond the image width, so the size to clear comes from the bytes per
      // row and not from the width.
      const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(alpha.get());
      if (rows) std::memset(rows, 0, rowBytes * CGBitmapContextGetHeight(alpha.get()));
      layer->setImageAlphaContext(alpha.get());
    }
  }
  willChangeValueForKey("useLayers");
  setDocUseLayers(_docData.get(), true);
  didChangeValueForKey("useLayers");
}

// Goes ahead for a layered image of exactly one layer and otherwise returns silently. With
// removeAlpha false the layer keeps its alpha although the document stops using layers. The image
// context is updated last, when the new mode is already set.
void ODImageDocumentDataBridge::makeImagePlain(bool removeAlpha) {
  ODLayerList* list = getDocLayers(_docData.get());
  if (!list || list->size() != 1 || !useLayers()) return;
  if (removeAlpha) list->front()->setImageAlphaContext(nullptr);
  willChangeValueForKey("useLayers");
  setDocUseLayers(_docData.get(), false);
  didChangeValueForKey("useLayers");
  updateImageContextInternal();
}

std::uint64_t ODImageDocumentDataBridge::currentLayerIndex() { return getCurrentLayerIndex(_docData.get()); }

// The pair is sent under "currentLayer", the key that observers follow, and it goes out even if
// the document keeps its old index, as it does for an index beyond the list.
void ODImageDocumentDataBridge::setCurrentLayerIndex(std::uint64_t index) {
  willChangeValueForKey("currentLayer");
  setDocCurrentLayerIndex(_docData.get(), index);
  didChangeValueForKey("currentLayer");
  updateImageContextInternal();
}

// Null when the index names no layer, since the lookup checks the bounds; callers have to test for
// it.
std::shared_ptr<ODBitmapLayer> ODImageDocumentDataBridge::currentLayer() {
  return objectInLayersAtIndex(currentLayerIndex());
}

std::uint64_t ODImageDocumentDataBridge::countOfLayers() { return getDocLayers(_docData.get())->size(); }

// Brings the observations in line with a list that was changed without the insert, remove and
// replace methods. With A and C observed and A and B listed, C is dropped, B is adopted and A is
// left alone. Comparing addresses is not enough, as a new layer can sit where a dead one was; the
// weak reference tells them apart.
void ODImageDocumentDataBridge::observeListedLayers() {
  const ODLayerList& list = *getDocLayers(_docData.get());
  // Collected first, because unregistering erases from the map being walked. These pointers may be
  // dead and serve as keys; they must not be dereferenced here.
  std::vector<ODBitmapLayer*> gone;
  for (const auto& entry : _layerObservations)
    if (std::ranges::none_of(list, [&](const auto& l) { return l.get() == entry.first && entry.second.layer.lock() == l; }))
      gone.push_back(const_cast<ODBitmapLayer*>(entry.first));
  for (ODBitmapLayer* layer : gone) unregisterObserversForLayer(layer);
  for (const auto& layer : list)
    if (auto found = _layerObservations.find(layer.get());
        found == _layerObservations.end() || found->second.layer.lock() != layer)
      adoptLayer(layer);
}

std::shared_ptr<ODBitmapLayer> ODImageDocumentDataBridge::objectInLayersAtIndex(std::uint64_t index) {
  const ODLayerList& list = *getDocLayers(_docData.get());
  return index < list.size() ? list[index] : nullptr;
}

// Keeps the order of the indexes and skips those out of reach, so the result can be shorter than
// the request: {2, 7, 0} on three layers gives the third and the first.
ODLayerList ODImageDocumentDataBridge::layersAtIndexes(const std::vector<std::size_t>& indexes) {
  ODLayerList result;
  for (std::size_t i : indexes)
    if (auto layer = objectInLayersAtIndex(i)) result.push_back(layer);
  return result;
}

// ---- Changing the list ------------------------------------------------------------------

void ODImageDocumentDataBridge::adoptLayer(const std::shared_ptr<ODBitmapLayer>& layer) {
  // Registration returns early for a layer already observed, so adopting one twice adds no second
  // set of observers. The back pointer comes from shared_from_this, which needs a model owned by a
  // shared pointer.
  registerObserversForLayer(layer);
  layer->setImageData(shared_from_this());
}

// Undoes adoptLayer and also clears the stamp layer if it is this one, so the document does not go
// on using a layer outside its list. Callers pass the list's own entry, so this has to run before
// that entry is erased or overwritten.
void ODImageDocumentDataBridge::releaseLeavingLayer(const std::shared_ptr<ODBitmapLayer>& layer) {
  unregisterObserversForLayer(layer.get());
  layer->setImageData(nullptr);
  if (_docData->stampLayer() == layer) _docData->setStampLayer(nullptr);
}

void ODImageDocumentDataBridge::insertObjectInLayersAtIndex(const std::shared_ptr<ODBitmapLayer>& layer,
                                                            std::size_t index) {
  insertLayersAtIndexes({layer}, {index});
}

// Everything is checked before anything changes, so a refused request leaves list and observers
// untouched. For two layers A and B, inserting C and D at {1, 3} passes, as 1 <= 2 and 3 <= 2 + 1,
// and gives A, C, B, D. The indexes {3, 1} or {1, 1} are refused because they do not ascend.
void ODImageDocumentDataBridge::insertLayersAtIndexes(const ODLayerList& layers,
                                                      const std::vector<std::size_t>& indexes) {
  ODLayerList* list = getDocLayers(_docData.get());
  if (layers.empty() || layers.size() != indexes.size() || std::ranges::any_of(layers, [](auto& l) { return !l; }))
    return;
  // Each index is a place in the list after the insertion: ascending and within reach.
  for (std::size_t i = 0; i < indexes.size(); ++i)
    if ((i > 0 && indexes[i] <= indexes[i - 1]) || indexes[i] > list->size() + i) return;
  // Has to come before the insertion: makeImageLayered refuses a list of more than one layer. It
  // also keeps the "useLayers" pair from falling inside the "layers" pair.
  if (list->size() == 1 && !useLayers()) makeImageLayered();
  for (const auto& layer : layers) adoptLayer(layer);
  willChangeValuesAtIndexes(KeyValueIndexedKind::insertion, indexes, "layers");
  // Going upwards, each insertion has already shifted the later layers, so every index is the
  // final place of its layer.
  for (std::size_t i = 0; i < indexes.size(); ++i)
    list->insert(list->begin() + std::ptrdiff_t(indexes[i]), layers[i]);
  didChangeValuesAtIndexes(KeyValueIndexedKind::insertion, indexes, "layers");
}

void ODImageDocumentDataBridge::removeObjectFromLayersAtIndex(std::size_t index) { removeLayersAtIndexes({index}); }

// Indexes may come in any order and repeat: {3, 1, 3} becomes {1, 3}. One index out of reach
// refuses the whole removal.
void ODImageDocumentDataBridge::removeLayersAtIndexes(const std::vector<std::size_t>& indexes) {
  ODLayerList* list = getDocLayers(_docData.get());
  std::vector<std::size_t> sorted = indexes;
  std::ranges::sort(sorted);
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  if (sorted.empty() || sorted.back() >= list->size()) return;
  const std::uint64_t current = currentLayerIndex();
  // Holding the shown layer keeps it alive through the erasing, so the later search for it
  // compares against a valid layer.
  const std::shared_ptr<ODBitmapLayer> shown = objectInLayersAtIndex(current);
  for (std::size_t i : sorted) releaseLeavingLayer((*list)[i]);
  willChangeValuesAtIndexes(KeyValueIndexedKind::removal, sorted, "layers");
  // From the highest index down, so that the remaining indexes still fit: removing {1, 3} from A,
  // B, C, D erases D, then B.
  for (auto i = sorted.rbegin(); i != sorted.rend(); ++i) list->erase(list->begin() + std::ptrdiff_t(*i));
  didChangeValuesAtIndexes(KeyValueIndexedKind::removal, sorted, "layers");
  // The current index follows its layer, or, when that layer left, stays on the list:
  // left pointing past the end it would name no layer, and every edit would go nowhere
  // (a page loaded into the layers of deleteLayers among them).
  if (list->empty()) return;
  // With layer 2 of three current, removing {1} finds it again at 1. Removing {0, 2} takes it
  // away, and the smaller of 0 (first removed) and 0 (last place left) becomes current.
  const auto still = std::ranges::find(*list, shown);
  const std::uint64_t follows = still != list->end() ? std::uint64_t(still - list->begin())
                                                     : std::min<std::uint64_t>(sorted.front(), list->size() - 1);
  if (follows == current) return;
  willChangeValueForKey("currentLayer");
  setDocCurrentLayerIndex(_docData.get(), follows);
  didChangeValueForKey("currentLayer");
}

void ODImageDocumentDataBridge::replaceObjectInLayersAtIndex(std::size_t index,
                                                             const std::shared_ptr<ODBitmapLayer>& layer) {
  replaceLayersAtIndexes({index}, {layer});
}

// Works in place, so the count stays the same and each index must name an existing layer. Strictly
// ascending indexes also rule out giving one place two layers.
void ODImageDocumentDataBridge::replaceLayersAtIndexes(const std::vector<std::size_t>& indexes,
                                                       const ODLayerList& layers) {
  ODLayerList* list = getDocLayers(_docData.get());
  if (indexes.empty() || indexes.size() != layers.size() || std::ranges::any_of(layers, [](auto& l) { return !l; }))
    return;
  for (std::size_t i = 0; i < indexes.size(); ++i)
    if ((i > 0 && indexes[i] <= indexes[i - 1]) || indexes[i] >= list->size()) return;
  // All old layers are released before any new one is adopted. When A and B swap places both are
  // in each group, and the other order would leave them listed but unobserved and without a back
  // pointer.
  for (std::size_t i : indexes) releaseLeavingLayer((*list)[i]);
  for (const auto& layer : layers) adoptLayer(layer);
  willChangeValuesAtIndexes(KeyValueIndexedKind::replacement, indexes, "layers");
  for (std::size_t i = 0; i < indexes.size(); ++i) (*list)[indexes[i]] = layers[i];
  didChangeValuesAtIndexes(KeyValueIndexedKind::replacement, indexes, "layers");
}

// ---- Creating and changing layers ---------------------------------------------------------

std::string ODImageDocumentDataBridge::findUniqueLayerNameForName(const std::string& name) {
  // With "Layer" and "Layer 1" in the list, "Layer" gives "Layer 2"; a name not yet taken comes
  // back unchanged.
  return findUniqueLayerName(_docData.get(), name);
}

std::shared_ptr<ODBitmapLayer> ODImageDocumentDataBridge::newBitmapLayer() {
  // The new layer is not in the list yet; it is observed once it is passed to one of the insert
  // methods.
  return createNewBitmapLayer(_docData.get());
}

std::shared_ptr<ODBitmapLayer> ODImageDocumentDataBridge::newBitmapLayerFromSelection() {
  return createLayerFromSelection(sharedContext(), _docData.get());
}

std::shared_ptr<ODBitmapLayer> ODImageDocumentDataBridge::newBitmapLayerFromLayers(const ODLayerList& layers) {
  return mergeLayersIntoNewLayer(sharedContext(), _docData.get(), layers);
}

void ODImageDocumentDataBridge::moveLayers(const ODLayerList& layers, const std::vector<CGPoint>& from,
                                           const std::vector<CGPoint>& to) {
  moveLayersWithUndo(sharedContext(), _docData.get(), layers, from, to);
}

// The background goes in first, so the list is never empty in between and the old layers move to 1
// up to count. With three layers and index 2 current, {1, 2, 3} are removed and the current index
// falls to 0, the new background.
void ODImageDocumentDataBridge::deleteLayers() {
  const std::size_t count = countOfLayers();
  insertObjectInLayersAtIndex(createDocBackgroundLayer(), 0);
  std::vector<std::size_t> rest(count);
  for (std::size_t i = 0; i < count; ++i) rest[i] = i + 1;
  if (!rest.empty()) removeLayersAtIndexes(rest);
}

void ODImageDocumentDataBridge::cropLayersToCanvas() { cropDocLayersToCanvas(sharedContext(), _docData.get()); }

void ODImageDocumentDataBridge::applyCurrentLayerGeomertyOriginalPosition(CGPoint original) {
  applyCurrentLayerGeometry(sharedContext(), _docData.get(), original.x, original.y);
}

void ODImageDocumentDataBridge::exportAllLayersToURL(const std::string& folder) {
  const std::string base = layerExportBaseName(fileURL());
  // A copy of the list, which keeps the layers alive and the numbering steady while the files are
  // written.
  const ODLayerList layers = *getDocLayers(_docData.get());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    // A layer without an image is skipped but keeps its number: if the second of three is empty,
    // the files are numbered 1 and 3. A failed export is logged and the next layer is still tried.
    if (!layers[i]->imageContext()) continue;
    if (!exportLayerAsPNG(layers[i]->imageContext(), layers[i]->imageAlphaContext(), SInt64(i), folder, base))
      hostServices().log("could not export layer " + std::to_string(i + 1) + " of \"" + base + "\" into " + folder);
  }
}

// ---- Images of the current layer ----------------------------------------------------------

bool ODImageDocumentDataBridge::canUseCurrentLayerImage() {
  const ODLayerList& list = *getDocLayers(_docData.get());
  const std::uint64_t current = currentLayerIndex();
  if (current >= list.size()) return false;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->visible() != (i == current)) return false;
  const CGPoint p = list[current]->position();
  return p.x == 0 && p.y == 0;
}

CGImageRef ODImageDocumentDataBridge::copyCurrentLayerImageWithAlpha(bool alpha, bool transparency, bool profile) {
  auto layer = currentLayer();
  if (!layer) return nullptr;
  return copyLayersCGImage(sharedContext(), _docData.get(), ODLayerList{layer}, alpha, transparency, profile, false);
}

CGContextRef ODImageDocumentDataBridge::createCurrentLayerImage() {
  auto layer = currentLayer();
  if (!layer) return nullptr;
  // Kept in a local because the composition receives its address; it has to outlive the call
  // below. Without a transparent colour a null pointer is passed.
  const std::optional<RGBColor> transparent = transparentColor();
  return forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return composeLayersIntoNewContext(context, document, ODLayerList{layer}, true,
                                       transparent ? &*transparent : nullptr, false);
  });
}

// ---- Text objects and points --------------------------------------------------------------

bool ODImageDocumentDataBridge::hasTextObjects() {
  const ODTextList* texts = getDocTextObjects(_docData.get());
  return texts && !texts->empty();
}

std::shared_ptr<ODTextList> ODImageDocumentDataBridge::textObjects() {
  // The result is dropped: the call is made for its effect on the document before the shared list
  // is read, so it stays first.
  getDocTextObjects(_docData.get());
  return _docData->textObjects();
}

std::shared_ptr<ODText> ODImageDocumentDataBridge::editedText() { return _docData->editedText(); }

void ODImageDocumentDataBridge::setEditedText(std::shared_ptr<ODText> text) { _docData->setEditedText(std::move(text)); }

std::int64_t ODImageDocumentDataBridge::getEditedTextIndex() { return getDocEditedTextIndex(_docData.get()); }

void ODImageDocumentDataBridge::setEditedTextIndex(std::int64_t index) {
  setDocEditedTextIndex(_docData.get(), index);
}

// Returns the point unchanged when layers are not in use or none is current. layerPointToImage
// tests the same conditions, so the two stay inverse to each other in choosing whether to convert.
CGPoint ODImageDocumentDataBridge::imagePointToLayer(CGPoint point) {
  ODDocumentData* document = _docData.get();
  ODBitmapLayer* layer = getDocUseLayers(document) ? getCurrentLayer(document) : nullptr;
  return layer ? layer->convertPointToLayerSpace(point) : point;
}

CGPoint ODImageDocumentDataBridge::layerPointToImage(CGPoint point) {
  ODDocumentData* document = _docData.get();
  ODBitmapLayer* layer = getDocUseLayers(document) ? getCurrentLayer(document) : nullptr;
  return layer ? layer->convertPointFromLayerSpace(point) : point;
}

// ---- Observation --------------------------------------------------------------------------

void ODImageDocumentDataBridge::registerObserversForLayer(const std::shared_ptr<ODBitmapLayer>& layer) {
  if (!layer) return;
  // An entry whose layer has died (it left the list some other way) is stale: its address
  // may now be this new layer's, which must still be observed.
  if (auto found = _layerObservations.find(layer.get()); found != _layerObservations.end()) {
    // The same living layer is already followed; a second set of observers would double every undo
    // step and image notice.
    if (found->second.layer.lock() == layer) return;
    _layerObservations.erase(found);
    // A name saved for the dead layer would otherwise be found under the new layer's address.
    _layerOldNames.erase(layer.get());
  }
  LayerObservation& observation = _layerObservations[layer.get()];
  observation.layer = layer;
  // The observers live in the layer, so they hold the model weakly and the layer by plain pointer;
  // a shared pointer to the layer would let it keep itself alive.
  std::weak_ptr<ODImageDocumentDataBridge> weak = weak_from_this();
  ODBitmapLayer* observed = layer.get();
  for (const char* key : kObservedLayerKeys)
    observation.tokens.push_back(layer->addObserver(key, [weak, observed](const std::string& k, KeyValueChange c) {
      if (auto bridge = weak.lock()) bridge->layerValueChanged(observed, k, c);
    }));
}

// The pointer may belong to a layer that has died, so it is used as a key, and tokens are removed
// through the weak reference if that still locks.
void ODImageDocumentDataBridge::unregisterObserversForLayer(ODBitmapLayer* layer) {
  auto found = _layerObservations.find(layer);
  if (found == _layerObservations.end()) return;
  if (auto alive = found->second.layer.lock())
    for (auto token : found->second.tokens) alive->removeObserver(token);
  _layerObservations.erase(found);
  _layerOldNames.erase(layer);
}

void ODImageDocumentDataBridge::layerValueChanged(ODBitmapLayer* layer, const std::string& key,
                                                  KeyValueChange change) {
  // A rename takes two calls: before the change the old name is saved, afterwards it is taken out
  // and goes into the undo step. Without a saved name, an undo manager or an observation, no step
  // is registered.
  if (key == "name") {
    if (change == KeyValueChange::willChange) {
      _layerOldNames[layer] = layer->name();
      return;
    }
    auto old = _layerOldNames.find(layer);
    if (old == _layerOldNames.end()) return;
    const std::string oldName = std::move(old->second);
    _layerOldNames.erase(old);
    auto manager = undoManagerRef();
    auto observation = _layerObservations.find(layer);
    if (!manager || observation == _layerObservations.end()) return;
    std::weak_ptr<ODBitmapLayer> renamed = observation->second.layer;
    // The step holds the layer weakly, so the undo stack does not keep a removed layer alive.
    // Undoing calls setName, which comes through this observer again and registers the opposite
    // rename; that is what makes redo work.
    manager->registerUndo([renamed, oldName] {
      if (auto l = renamed.lock()) l->setName(oldName);
    });
    manager->setActionName(getLocalizedString("Layer Name"));
    return;
  }
  // Of each pair just the second call counts, so one change of the look queues one notice.
  if (change != KeyValueChange::didChange) return;
  std::weak_ptr<ODImageDocumentDataBridge> weak = weak_from_this();
  // The model may be gone when the main queue gets to this, hence the weak pointer; the notice is
  // then dropped.
  performOnMainThread([weak] {
    if (auto bridge = weak.lock()) bridge->sendChangePair("imageContext");
  });
}

}  // namespace od
