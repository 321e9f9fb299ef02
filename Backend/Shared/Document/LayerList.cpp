/*
 * Makes, merges, moves and crops the bitmap layers of a document. The functions that create a
 * layer return it without adding it to the document's list, so inserting it is the caller's task.
 * Alpha is kept apart from colour in an inverted grey context: 0 is opaque and the highest value
 * is transparent. Moving and cropping change layers in place and register their undo step at a
 * fixed point relative to the change. The remaining functions pass straight through to the layer
 * accessors.
 */
#include "Backend/Shared/Document/LayerList.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/Localization.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

/// A grey context of inverted alpha filled white: fully transparent.
ContextPtr newTransparentAlpha(ODDocumentData* document, std::size_t width, std::size_t height) {
  // The depth ends up as 8 or 16: components of 5 bits give 8, those of 32 bits give 16.
  const std::size_t bits = std::max<std::size_t>(8, getImageBitsPerComponent(document));
  ContextPtr alpha(ODQCreateGrayBitmapContext(width, height, bits >= 16 ? 16 : 8));
  // Filling bytes serves both depths, since 0xFF in every byte is the highest value at 8 and at 16
  // bits.
  if (alpha)
    std::memset(CGBitmapContextGetData(alpha.get()), 0xFF, ODQGetBitmapContextDataSize(alpha.get()));
  return alpha;
}

/// The name numbered by pattern (the localized "%@ %d": the name, then the counter).
std::string formatNumberedName(const std::string& pattern, const std::string& name, int counter) {
  std::string out;
  // One pass from left to right: "%@ %d" with "Layer" and 2 gives "Layer 2". Inserted text is not
  // scanned again, so a layer name that itself contains "%d" comes through unchanged. A lone "%"
  // at the end matches neither mark and is copied.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%@") == 0) {
      out += name;
      ++i;
    } else if (pattern.compare(i, 2, "%d") == 0) {
      out += std::to_string(counter);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

/// A new context like source of the kept rectangle's size holding that rectangle.
ContextPtr cropContext(CGContextRef source, CGRect kept) {
  // Null when the context can't be made; the caller has to test for it before touching the layer.
  ContextPtr out(ODQCreateBitmapContextLike(source, std::size_t(kept.size.width), std::size_t(kept.size.height)));
  if (out)
    ODQCopyContextRect(source, out.get(), nullptr, kept, CGRectMake(0, 0, kept.size.width, kept.size.height));
  return out;
}

}  // namespace

bool isDocOneLayerImage(ODDocumentData* document) { return isPlainSingleLayer(document); }
bool getDocUseLayers(ODDocumentData* document) { return getUseLayers(document); }
void setDocUseLayers(ODDocumentData* document, bool flag) { setUseLayers(document, flag); }

void setDocCurrentLayerIndex(ODDocumentData* document, UInt64 index) {
  // An index at or past the end is ignored without notice, and the current layer stays as it was.
  ODLayerList* layers = getLayerList(document);
  if (layers && index < layers->size())
    document->bildPtr()->currentLayer = index;
}

ODLayerList* getDocLayers(ODDocumentData* document) { return getLayerList(document); }

std::shared_ptr<ODBitmapLayer> createDocBackgroundLayer() {
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setName(getLocalizedString("Background Layer"));
  layer->setOpacity(1);
  layer->setBlendMode(0);
  layer->setVisible(true);
  return layer;
}

std::string findUniqueLayerName(ODDocumentData* document, const std::string& name) {
  // Counting on past 999 until a name is free: a fixed last number would give two layers
  // the same name. The list holds finitely many names, so a free one comes.
  // The names in use are gathered once, not searched again for every number tried: a
  // document of a thousand layers named in turn took a thousand searches of the list.
  std::unordered_set<std::string_view> taken;
  // The set holds views, not copies, so the text behind the names must stay in place until the
  // search returns.
  if (ODLayerList* layers = getLayerList(document))
    for (const auto& layer : *layers)
      if (layer) taken.insert(layer->name());
  // A translation without the number would name every try alike and never end.
  std::string pattern = getLocalizedString("%@ %d");
  if (pattern.find("%d") == std::string::npos) pattern = "%@ %d";
  std::string candidate = name;
  // The bare name is tried first and numbers follow: with "Layer" and "Layer 1" taken, the third
  // try "Layer 2" is returned. Every try is built from the original name, not from the last
  // candidate, so numbers don't pile up as in "Layer 1 2".
  for (long counter = 1;; ++counter) {
    if (!taken.contains(candidate)) return candidate;
    candidate = formatNumberedName(pattern, name, int(counter));
  }
}

std::shared_ptr<ODBitmapLayer> createNewBitmapLayer(ODDocumentData* document) {
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setOpacity(1);
  // The name is unique at this moment only: a second call before the layer is inserted finds the
  // same name again.
  layer->setName(findUniqueLayerName(document, getLocalizedString("Layer")));
  const auto w = std::size_t(getImageWidth(document)), h = std::size_t(getImageHeight(document));
  ContextPtr image(createContextLikeDocument(document, w, h, false));
  ContextPtr alpha = newTransparentAlpha(document, w, h);
  layer->setImageContext(image.get());
  layer->setImageAlphaContext(alpha.get());
  return layer;
}

std::shared_ptr<ODBitmapLayer> createLayerFromSelection(ODBContextManager* context, ODDocumentData* document) {
  auto layer = std::make_shared<ODBitmapLayer>();
  layer->setOpacity(1);
  layer->setName(findUniqueLayerName(document, getLocalizedString("Layer from Selection")));
  CGContextRef image = nullptr, mask = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  // Must be paired with releaseEditContexts below, which gets the same usedSelection and extracted
  // flags. Both branches therefore run on to the end instead of returning early.
  acquireEditContexts(context, document, &image, &mask, &width, &height, true, &usedSelection, &extracted);
  if (usedSelection && image && width > 0 && height > 0) {
    const CGRect bounds = getSelectionBounds(document);
    ContextPtr copy(createContextLikeDocument(document, std::size_t(width), std::size_t(height), false));
    ContextPtr alpha = newTransparentAlpha(document, std::size_t(width), std::size_t(height));
    const CGRect whole = CGRectMake(0, 0, double(width), double(height));
    if (copy)
      ODQCopyContextRect(image, copy.get(), nullptr, whole, whole);
    if (alpha) {
      // The region lies in document coordinates but the new context starts at the selection's
      // corner. A selection beginning at x = 2 has to begin at x = 0 here, or the path would cover
      // the wrong pixels.
      std::shared_ptr<ODSelectionRegion> region = copySelectionRegion(document);
      if (region)
        region->offset(-bounds.origin.x, -bounds.origin.y);
      CGPtr<CGPath> path(region ? region->newCGPath() : nullptr);
      // A mask brings its own alpha values, copied within the path. What lies outside keeps the
      // transparent fill from newTransparentAlpha.
      if (mask) {
        ODQCopyContextRect(mask, alpha.get(), path.get(), whole, whole);
      } else {
        // Opaque (black in inverted alpha) exactly inside the selection.
        CGContextSaveGState(alpha.get());
        // With no path there is no clip, and the fill below makes the whole rectangle opaque.
        if (path) {
          CGContextAddPath(alpha.get(), path.get());
          CGContextClip(alpha.get());
        }
        CGContextSetGrayFillColor(alpha.get(), 0, 1);
        CGContextFillRect(alpha.get(), whole);
        CGContextRestoreGState(alpha.get());
      }
    }
    layer->setImageContext(copy.get());
    layer->setImageAlphaContext(alpha.get());
    // Puts the cut-out pixels back over the place they were taken from.
    layer->setPosition(bounds.origin);
  } else {
    // No usable selection: a blank layer of the image size, left at its default position.
    const auto w = std::size_t(getImageWidth(document)), h = std::size_t(getImageHeight(document));
    ContextPtr blank(createContextLikeDocument(document, w, h, false));
    ContextPtr alpha = newTransparentAlpha(document, w, h);
    layer->setImageContext(blank.get());
    layer->setImageAlphaContext(alpha.get());
  }
  releaseEditContexts(document, &image, &mask, usedSelection, extracted, false);
  return layer;
}

std::shared_ptr<ODBitmapLayer> mergeLayersIntoNewLayer(ODBContextManager* context, ODDocumentData* document,
                                                       const ODLayerList& layers) {
  // Also guards layers.front() below, which needs at least one element.
  if (layers.empty())
    return nullptr;
  RGBColor transparent{};
  SInt32 index = 0;
  bool active = false;
  // The transparent colour is handed on only while it is active; otherwise the compositing gets
  // null.
  getTransparentColorInfo(document, &index, &transparent, &active);
  ContextPtr composite(
      composeLayersIntoNewContext(context, document, layers, true, active ? &transparent : nullptr, false));
  if (!composite)
    return nullptr;
  std::shared_ptr<ODBitmapLayer> layer = createNewBitmapLayer(document);
  layer->setVisible(true);
  // Replaces the unique name just given by that of the first layer passed in, so the result can
  // share its name with a layer still in the list.
  layer->setName(layers.front()->name());
  CGContextRef color = nullptr, alpha = nullptr;
  if (!ODQSplitAlphaContext(composite.get(), &color, &alpha, true, false))
    return nullptr;
  // The split hands over both contexts; these owners release them on return, after the layer has
  // been given them.
  ContextPtr colorOwned(color), alphaOwned(alpha);
  layer->setImageContext(color);
  if (alpha)
    layer->setImageAlphaContext(alpha);
  return layer;
}

void moveLayersWithUndo(ODBContextManager* context, ODDocumentData* document, const ODLayerList& layers,
                        const std::vector<CGPoint>& from, const std::vector<CGPoint>& to) {
  // The layers may already stand at their end points, as after a drag, so they are put back before
  // the step is registered and moved again after it. For a move from (0, 0) to (2, 3) the step is
  // thus registered with the layer at (0, 0). Layers beyond the length of a point list are not
  // touched by that loop.
  for (std::size_t i = 0; i < layers.size() && i < from.size(); ++i) layers[i]->setPosition(from[i]);
  registerUndoStep(context, document, kUndoActionMoveLayer, 32, false);
  for (std::size_t i = 0; i < layers.size() && i < to.size(); ++i) layers[i]->setPosition(to[i]);
}

void cropDocLayersToCanvas(ODBContextManager* context, ODDocumentData* document) {
  ODLayerList* layers = getLayerList(document);
  if (!layers)
    return;
  // Registered before the first layer changes, and once for all of them; it is registered even
  // when every layer turns out to lie inside the canvas.
  registerUndoStep(context, document, kUndoActionCropLayersToCanvas, 36, false);
  const CGRect canvas = CGRectMake(0, 0, double(getImageWidth(document)), double(getImageHeight(document)));
  for (const auto& layer : *layers) {
    const CGRect frame = layer->frame();
    // Layers wholly inside, and those without an image, stay as they are.
    if (CGRectContainsRect(canvas, frame) || !layer->imageContext())
      continue;
    const CGRect meet = CGRectIntersection(frame, canvas);
    CGRect kept;
    CGPoint position;
    // Has to be tested before meet is used: for rectangles that don't touch, the intersection is
    // the null rectangle, whose origin is infinite. One pixel is kept because a bitmap context
    // can't have a size of zero, and at (-1, -1) it lies just outside the canvas.
    if (CGRectIsEmpty(meet)) {
      kept = CGRectMake(0, 0, 1, 1);
      position = CGPoint{-1, -1};
    } else {
      // From document to layer coordinates. On a 10 x 8 canvas a 4 x 4 layer at (-3, -1) meets it
      // in (0, 0, 1, 3); kept becomes (3, 1, 1, 3) and the layer moves to (0, 0).
      kept = CGRectMake(meet.origin.x - frame.origin.x, meet.origin.y - frame.origin.y, meet.size.width,
                        meet.size.height);
      position = meet.origin;
    }
    ContextPtr image = cropContext(layer->imageContext(), kept);
    if (!image)
      continue;
    // Both parts are cut before either is set. If one fails the layer keeps its old image, alpha
    // and position, so the two never differ in size.
    ContextPtr alpha;
    if (layer->imageAlphaContext()) {
      alpha = cropContext(layer->imageAlphaContext(), kept);
      if (!alpha)
        continue;
    }
    layer->setImageContext(image.get());
    if (alpha)
      layer->setImageAlphaContext(alpha.get());
    layer->setPosition(position);
  }
}

ODTextList* getDocTextObjects(ODDocumentData* document) { return getTextObjectList(document); }
SInt64 getDocEditedTextIndex(ODDocumentData* document) { return getEditedTextIndex(document); }
void setDocEditedTextIndex(ODDocumentData* document, SInt64 index) { setEditedTextIndex(document, index); }

}  // namespace od
