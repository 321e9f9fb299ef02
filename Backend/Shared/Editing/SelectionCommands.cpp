#include "Backend/Shared/Editing/SelectionCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

using PathPtr = CGPtr<CGPath>;

/// Element kinds and the number of points each carries.
constexpr int kPointsOfElement[] = {1, 1, 2, 3, 0};
/// Outlines beyond this many points are not taken from stored preferences.
constexpr std::size_t kMaxArchivedPoints = std::size_t(1) << 22;

class ArchivedPath : public ArchivableObject {
 public:
  std::vector<std::uint8_t> elements;  // per element: kind byte, then its points as doubles
  std::vector<std::string> archiveClassNames() const override { return {"NSBezierPath", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeBytes(elements, "ODPathElements"); }
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder) {
    auto p = std::make_shared<ArchivedPath>();
    p->elements = coder.decodeBytes("ODPathElements");
    return p;
  }
};

void registerArchivedPath() {
  static const bool once = [] {
    KeyedUnarchiver::registerClass("NSBezierPath", ArchivedPath::decode);
    return true;
  }();
  (void)once;
}

bool hasSelection(ODDocumentData* document) { return document && hasSelectionRegion(document); }

CGRect imageRect(ODDocumentData* document) {
  return CGRectMake(0, 0, double(document->bildPtr()->Breite), double(document->bildPtr()->Hoehe));
}

std::shared_ptr<ODSelectionRegion> emptyImageRegion(ODDocumentData* document) {
  const CGRect r = imageRect(document);
  return ODSelectionRegion::initEmptyWithSize(r.size);
}

void recordSelectionStepIfAllowed(ODBContextManager* context, ODDocumentData* document, SInt16 action) {
  if (shouldRecordSelectionUndo(context, document)) registerUndoStep(context, document, action, kUndoPixels, true);
}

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
      CGContextSaveGState(image);
      CGContextSetRGBFillColor(image, v.red / 65535.0, v.green / 65535.0, v.blue / 65535.0, 1);
      CGContextFillRect(image, ODQGetBitmapContextBounds(image));
      CGContextRestoreGState(image);
    }
    setSelectionContext(document, image);
  }
  if (image) CGContextRelease(image);
  if (mask) CGContextRelease(mask);
}

}  // namespace

// ---- Path archives --------------------------------------------------------------------------

std::vector<std::uint8_t> archivePath(CGPathRef path) {
  registerArchivedPath();
  ArchivedPath archived;
  if (path) {
    CGPathApply(const_cast<CGPath*>(path), &archived.elements, [](void* info, const CGPathElement* e) {
      auto* out = static_cast<std::vector<std::uint8_t>*>(info);
      const int kind = int(e->type);
      if (kind < 0 || kind > 4) return;
      out->push_back(std::uint8_t(kind));
      for (int i = 0; i < kPointsOfElement[kind]; ++i) {
        const double xy[2] = {e->points[i].x, e->points[i].y};
        const auto* b = reinterpret_cast<const std::uint8_t*>(xy);
        out->insert(out->end(), b, b + sizeof xy);
      }
    });
  }
  return KeyedArchiver::archivedDataWithRootObject(archived);
}

CGMutablePathRef createPathFromArchive(const std::vector<std::uint8_t>& data) {
  registerArchivedPath();
  auto archived = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedPath>(data);
  if (!archived) return nullptr;
  const std::vector<std::uint8_t>& e = archived->elements;
  if (e.size() / 16 > kMaxArchivedPoints) return nullptr;
  PathPtr path(CGPathCreateMutable());
  CGMutablePathRef p = path.get();
  std::size_t at = 0;
  bool open = false;
  while (at < e.size()) {
    const int kind = e[at++];
    if (kind > 4) return nullptr;
    const std::size_t n = std::size_t(kPointsOfElement[kind]);
    if (e.size() - at < n * 16) return nullptr;
    double v[6] = {};
    std::memcpy(v, e.data() + at, n * 16);
    at += n * 16;
    for (std::size_t i = 0; i < 2 * n; ++i)
      if (!std::isfinite(v[i])) return nullptr;
    if (kind != kCGPathElementMoveToPoint && kind != kCGPathElementCloseSubpath && !open) return nullptr;
    switch (kind) {
      case kCGPathElementMoveToPoint: CGPathMoveToPoint(p, nullptr, v[0], v[1]); open = true; break;
      case kCGPathElementAddLineToPoint: CGPathAddLineToPoint(p, nullptr, v[0], v[1]); break;
      case kCGPathElementAddQuadCurveToPoint: CGPathAddQuadCurveToPoint(p, nullptr, v[0], v[1], v[2], v[3]); break;
      case kCGPathElementAddCurveToPoint:
        CGPathAddCurveToPoint(p, nullptr, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      default:
        if (open) CGPathCloseSubpath(p);
        break;
    }
  }
  return path.take();
}

// ---- The last selection -----------------------------------------------------------------------

void saveLastSelectionPath(ODBContextManager* context, ODDocumentData* document) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  auto region = copySelectionRegion(document);
  if (!defaults || !region) return;
  PathPtr outline(region->newCGPath());
  PathPtr moved(createOffsetPath(outline.get(), 0, -double(document->bildPtr()->Hoehe)));
  defaults->setObject(PropertyValue(PropertyValue::Data(archivePath(moved.get()))), kLastSelectionPathKey);
}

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
  region->intersectWithRect(imageRect(document));
  if (!CGRectIsEmpty(region->bounds())) addRegionToSelection(context, document, *region);
}

// ---- Invert and enlarge -------------------------------------------------------------------------

void invertDocSelection(ODBContextManager* context, ODDocumentData* document) {
  if (!hasSelection(document)) return;
  recordSelectionStepIfAllowed(context, document, kUndoActionSelection);
  auto old = copySelectionRegion(document);
  endFloatingSelection(context, document, true);
  if (hasSelectionRegion(document)) document->setSelectionRegion(nullptr);
  auto inverted = emptyImageRegion(document);
  inverted->addRect(imageRect(document));
  inverted->subtractSelection(*old);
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
  if (!context) return;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(context), w = CGBitmapContextGetWidth(context),
                    h = CGBitmapContextGetHeight(context), bpp = CGBitmapContextGetBitsPerPixel(context);
  const bool gray = ODQIsBitmapContextGray(context);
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
