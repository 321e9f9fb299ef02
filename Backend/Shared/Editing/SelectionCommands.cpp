/*
 * Carries out the commands that act on the selection as a whole, and keeps its outline in the user
 * defaults so that it can be selected again later. The commands that change the shape end the
 * floating selection and hand the document a new region that stays within the image. Fill and
 * highlight instead paint a copy of the selected pixels, while framing strokes the current image
 * context. Undo steps are registered before the region or the pixels change, so the order of calls
 * in each command matters.
 */
#include "Backend/Shared/Editing/SelectionCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Shared/Editing/BezierPathArchive.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

using PathPtr = CGPtr<CGPath>;

// A null document counts as having no selection, so callers that return on false may use the
// document afterwards.
bool hasSelection(ODDocumentData* document) { return document && hasSelectionRegion(document); }

CGRect imageRect(ODDocumentData* document) {
  return CGRectMake(0, 0, double(document->bildPtr()->Breite), double(document->bildPtr()->Hoehe));
}

std::shared_ptr<ODSelectionRegion> emptyImageRegion(ODDocumentData* document) {
  const CGRect r = imageRect(document);
  return ODSelectionRegion::initEmptyWithSize(r.size);
}

// Callers run this before they touch the selection, so that the step is registered while the old
// one is still in place.
void recordSelectionStepIfAllowed(ODBContextManager* context, ODDocumentData* document, SInt16 action) {
  if (shouldRecordSelectionUndo(context, document)) registerUndoStep(context, document, action, kUndoPixels, true);
}

// Paints a copy of the selected pixels and gives it back to the document as the selection's
// context. A selection that does not float yet gets its mask set first, before the undo step; a
// floating one keeps the mask it has. The paint covers the copy's whole bounds, and the mask
// itself is not painted.
void fillOrHighlight(ODBContextManager* context, ODDocumentData* document, SInt16 action, bool highlight) {
  if (!hasSelection(document)) return;
  const bool floating = hasSelectionContext(document);
  CGContextRef image = nullptr, mask = nullptr;
  copySelectionContexts(context, document, &image, &mask, nullptr);
  if (!floating && mask) setSelectionMaskContext(document, mask);
  registerUndoStep(context, document, action, kUndoPixels, true);
  if (image) {
    const RGBColor& v = document->bildPtr()->VFarbe;
    if (highlight) {
      darkenContextWithColor(image, kSelectedTextBackgroundColor);
    } else {
      // The 16-bit components are scaled to 0..1, so 65535 gives exactly 1. Saving the state keeps
      // this fill colour from outliving the fill.
      CGContextSaveGState(image);
      CGContextSetRGBFillColor(image, v.red / 65535.0, v.green / 65535.0, v.blue / 65535.0, 1);
      CGContextFillRect(image, ODQGetBitmapContextBounds(image));
      CGContextRestoreGState(image);
    }
    setSelectionContext(document, image);
  }
  // The copies made above are this function's to release, after the document has been given them.
  if (image) CGContextRelease(image);
  if (mask) CGContextRelease(mask);
}

}  // namespace

// ---- Path archives --------------------------------------------------------------------------

std::vector<std::uint8_t> archivePath(CGPathRef path, const CGAffineTransform* t) {
  // Registered here as well as in the reader, so that neither depends on the other having run
  // first.
  ODArchivedBezierPath::registerClass();
  return KeyedArchiver::archivedDataWithRootObject(*ODArchivedBezierPath::fromPath(path, t));
}

// The caller owns the returned path and must release it; recallLastSelection does so through
// PathPtr.
CGMutablePathRef createPathFromArchive(const std::vector<std::uint8_t>& data) {
  ODArchivedBezierPath::registerClass();
  auto archived = KeyedUnarchiver::unarchiveObjectOfClass<ODArchivedBezierPath>(data);
  return archived ? archived->createPath() : nullptr;
}

// ---- The last selection -----------------------------------------------------------------------

void saveLastSelectionPath(ODBContextManager* context, ODDocumentData* document) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults || !document || !document->selectionRegion()) return;
  // The document's own region answers its outline (and keeps it for the next redraw);
  // another kind of selection is outlined through a region of it.
  std::shared_ptr<ODSelectionRegion> converted;
  // The raw pointer may point into converted, which is therefore declared outside the condition
  // and lives until the archive is written.
  const ODSelectionRegion* region = dynamic_cast<const ODSelectionRegion*>(document->selectionRegion().get());
  if (!region) region = (converted = copySelectionRegion(document)).get();
  if (!region) return;
  // Kept with y counted from the image's top edge.
  const PathPtr outline(const_cast<CGPath*>(region->sharedCGPath()));
  // In an image 400 high, a point at y 300 is stored as -100. Recalled in an image 600 high it
  // lands at 500, again 100 below the top edge.
  const CGAffineTransform down = CGAffineTransformMakeTranslation(0, -double(document->bildPtr()->Hoehe));
  defaults->setObject(PropertyValue(PropertyValue::Data(archivePath(outline.get(), &down))), kLastSelectionPathKey);
}

// The undo step and the end of the floating selection come first, so both happen even when no
// outline is stored or the stored data cannot be read.
void recallLastSelection(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  recordSelectionStepIfAllowed(context, document, kUndoActionSelection);
  endFloatingSelection(context, document, true);
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults) return;
  const PropertyValue stored = defaults->objectForKey(kLastSelectionPathKey);
  const PropertyValue::Data* data = stored.asData();
  if (!data) return;
  PathPtr path(createPathFromArchive(*data));
  if (!path) return;
  PathPtr moved(createOffsetPath(path.get(), 0, double(document->bildPtr()->Hoehe)));
  auto region = emptyImageRegion(document);
  region->addPath(moved.get());
  // The outline may come from a larger image: what lies outside this one is cut off, and if
  // nothing remains no region is added.
  region->intersectWithRect(imageRect(document));
  if (!CGRectIsEmpty(region->bounds())) addRegionToSelection(context, document, *region);
}

// ---- Invert and enlarge -------------------------------------------------------------------------

void invertDocSelection(ODBContextManager* context, ODDocumentData* document) {
  if (!hasSelection(document)) return;
  recordSelectionStepIfAllowed(context, document, kUndoActionSelection);
  // Copied before the document's region is dropped below, because the subtraction still needs it.
  auto old = copySelectionRegion(document);
  endFloatingSelection(context, document, true);
  if (hasSelectionRegion(document)) document->setSelectionRegion(nullptr);
  auto inverted = emptyImageRegion(document);
  inverted->addRect(imageRect(document));
  inverted->subtractSelection(*old);
  // When the whole image was selected, its inverse is empty: the document is left without a
  // selection and the stored outline is not replaced.
  if (CGRectIsEmpty(inverted->bounds())) return;
  addRegionToSelection(context, document, *inverted);
  saveLastSelectionPath(context, document);
}

void enlargeDocSelection(ODBContextManager* context, ODDocumentData* document) {
  if (!hasSelection(document)) return;
  recordSelectionStepIfAllowed(context, document, kUndoActionEnlargeSelection);
  auto region = copySelectionRegion(document);
  const T_BildRecS* r = document->bildPtr();
  if (region->isRectangle()) {
    const CGRect b = region->bounds();
    // A rectangle grows edge by edge, each one only while it has room: in an image 100 wide, left
    // 0 and right 99 become 0 and 100.
    LongRectangleS rect{SInt32(b.origin.x), SInt32(b.origin.y), SInt32(CGRectGetMaxX(b)), SInt32(CGRectGetMaxY(b))};
    endFloatingSelection(context, document, true);
    if (rect.left > 0) --rect.left;
    if (rect.top > 0) --rect.top;
    if (rect.right < r->Breite) ++rect.right;
    if (rect.bottom < r->Hoehe) ++rect.bottom;
    selectLongRectangle(context, document, rect, false);
    return;
  }
  endFloatingSelection(context, document, true);
  // A negative inset grows the region by a pixel; the cut then takes back what passed the image's
  // edges. Unlike inverting, this needs no clearing first, since the grown region covers the old
  // one.
  region->inset(-1, -1);
  region->intersectWithRect(imageRect(document));
  if (CGRectIsEmpty(region->bounds())) return;
  addRegionToSelection(context, document, *region);
  saveLastSelectionPath(context, document);
}

// ---- Fill, highlight and frame ------------------------------------------------------------------

void fillDocSelectionWithForeColor(ODBContextManager* context, ODDocumentData* document) {
  fillOrHighlight(context, document, kUndoActionFillSelection, false);
}

void highlightDocSelection(ODBContextManager* context, ODDocumentData* document) {
  fillOrHighlight(context, document, kUndoActionHighlightSelection, true);
}

void frameDocSelectionWithForeColor(ODBContextManager* context, ODDocumentData* document) {
  auto region = copySelectionRegion(document);
  if (!region) return;
  // Taken while the selection still exists; without an outline the command ends here, before any
  // undo step.
  PathPtr outline(region->newCGPath());
  if (!outline) return;
  endFloatingSelection(context, document, true);
  registerUndoStep(context, document, kUndoActionFrameSelection, kUndoPixels, true);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  // The outline is in image coordinates; the layer's pixels start at its position.
  const CGPoint pos = getCurrentLayer(document) ? getCurrentLayer(document)->position() : CGPoint{};
  const T_BildRecS* r = document->bildPtr();
  CGContextSaveGState(image);
  // With the layer at (10, 20), the outline point (15, 25) is drawn at (5, 5) of the layer's
  // pixels.
  CGContextTranslateCTM(image, -pos.x, -pos.y);
  CGContextSetRGBStrokeColor(image, r->VFarbe.red / 65535.0, r->VFarbe.green / 65535.0, r->VFarbe.blue / 65535.0, 1);
  CGContextSetLineWidth(image, r->StiftBreite > 0 ? r->StiftBreite : 1);
  CGContextBeginPath(image);
  CGContextAddPath(image, outline.get());
  CGContextStrokePath(image);
  CGContextRestoreGState(image);
}

// ---- Darkening kernel -----------------------------------------------------------------------------

void darkenContextWithColor(CGContextRef context, const RGBColor& color) {
  // Taking the minimum means that darkening twice with the same colour changes nothing more.
  if (!context) return;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(context), w = CGBitmapContextGetWidth(context),
                    h = CGBitmapContextGetHeight(context), bpp = CGBitmapContextGetBitsPerPixel(context);
  const bool gray = ODQIsBitmapContextGray(context);
  // The weights add up to 1000, so the sum fits 32 bits. The highlight colour gives 53660, or 209
  // in 8 bits: a grey of 240 drops to 209, one of 100 stays.
  const UInt16 level = UInt16((color.red * 299u + color.green * 587u + color.blue * 114u) / 1000u);
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = base + y * rb;
    if (gray && bpp == 8) {
      const std::uint8_t g = std::uint8_t(level >> 8);
      for (std::size_t x = 0; x < w; ++x) row[x] = std::min(row[x], g);
    } else if (gray && bpp == 16) {
      auto* p = reinterpret_cast<std::uint16_t*>(row);
      for (std::size_t x = 0; x < w; ++x) p[x] = std::min(p[x], level);  // little-endian hosts
    } else if (bpp == 32) {
      // Here the colour components are bytes 1 to 3 of a pixel, and byte 0 is left alone; in the
      // 64-bit case they are the first three words, and the fourth is left alone.
      const std::uint8_t c[3] = {std::uint8_t(color.red >> 8), std::uint8_t(color.green >> 8),
                                 std::uint8_t(color.blue >> 8)};
      for (std::size_t x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) row[4 * x + 1 + k] = std::min(row[4 * x + 1 + k], c[k]);
    } else if (bpp == 64) {
      const std::uint16_t c[3] = {color.red, color.green, color.blue};
      auto* p = reinterpret_cast<std::uint16_t*>(row);
      for (std::size_t x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) p[4 * x + k] = std::min(p[4 * x + k], c[k]);
    }
  }
}

}  // namespace od
