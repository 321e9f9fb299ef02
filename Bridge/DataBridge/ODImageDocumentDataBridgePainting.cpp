// Painting strokes, brush strokes and the colours under the pointer: the image view's
// calls, each forwarded to the editing engine with the refreshes that follow it.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Backend/Shared/Editing/BrushPainting.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/LayerGeometry.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/EditingOperations/ColorPicking.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {
namespace {

constexpr std::int32_t kWhitePointTool = 27;
constexpr std::int32_t kTransparencyTool = 21;

/// One pixel of the ready-to-draw image as the picking members read it: zero components
/// (black) when there is no ready-to-draw image.
struct PickedPixel {
  SInt32 bits = 8, red = 0, green = 0, blue = 0, index = 0;
};

PickedPixel readPixelForPicking(ODBContextManager* context, ODDocumentData* document, CGPoint point) {
  PickedPixel p;
  getColorAtImagePoint(context, document, &p.bits, &p.red, &p.green, &p.blue, point.x, point.y, &p.index, true);
  return p;
}

ODColorRef calibratedColorOfPixel(const PickedPixel& p) {
  const double scale = p.bits == 16 ? 65535.0 : 255.0;
  return ODColor::colorWithCalibratedRed(p.red / scale, p.green / scale, p.blue / scale, 1.0);
}

}  // namespace

// ---- Strokes -------------------------------------------------------------------------------

void ODImageDocumentDataBridge::extendLayerBeforeStroke() {
  const bool grown = forward({}, [](ODBContextManager* context, ODDocumentData* document) {
    return expandCurrentLayerToImage(context, document);
  });
  if (grown) updateImageContextInternal();
}

void ODImageDocumentDataBridge::settleAfterStroke() {
  if (ODBitmapLayer* layer = getCurrentLayer(_docData.get())) layer->dropPreviewImage();
  if (auto master = masterDocumentData()) master->synchronizeMasterImageWithMaskDocumentData(this);
  if (auto mask = childMaskDocumentData()) mask->synchronizeMaskDocumentDataWithMasterImage(this);
}

void ODImageDocumentDataBridge::preparePaintingForPoint(CGPoint point, bool antialias, double pressure) {
  extendLayerBeforeStroke();
  const CGPoint p = imagePointToLayer(point);
  const std::int32_t kind = currentTool() == kWhitePointTool ? std::int32_t(whitePointKind()) : 0;
  const bool isMask = masterDocumentData() != nullptr;
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    preparePainting(context, document, kind, isMask, antialias, p.x, p.y, pressure);
  });
}

void ODImageDocumentDataBridge::doPaintingForPoint(CGPoint from, CGPoint to, bool antialias, double pressure) {
  const CGPoint a = imagePointToLayer(from), b = imagePointToLayer(to);
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    doPainting(context, document, antialias, a.x, a.y, b.x, b.y, pressure);
  });
}

void ODImageDocumentDataBridge::finishPainting() {
  const bool transparency = currentTool() == kTransparencyTool;
  forward({nullptr, transparency ? ODForwarding::Refresh::deferred : ODForwarding::Refresh::filmFrame},
          [](ODBContextManager*, ODDocumentData* document) { od::finishPainting(document); });
  settleAfterStroke();
}

CGRect ODImageDocumentDataBridge::lastPaintingChangedImageRect() {
  ODDocumentData* document = _docData.get();
  const CGRect changed = lastPaintingChangedRect(document);
  if (CGRectIsNull(changed)) return CGRectNull;
  ODBitmapLayer* layer = getDocUseLayers(document) ? getCurrentLayer(document) : nullptr;
  if (!layer) return changed;
  if (layer->angle() != 0 || layer->scale() != CGSize{1, 1}) return CGRectNull;
  const CGPoint a = layer->convertPointFromLayerSpace(changed.origin);
  const CGPoint b = layer->convertPointFromLayerSpace(CGPointMake(CGRectGetMaxX(changed), CGRectGetMaxY(changed)));
  return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

namespace {

/// Whether the layer lies over the whole picture at its origin, unturned and unscaled:
/// then a rectangle of the picture is the same rectangle of the layer.
bool layerCoversPicture(ODDocumentData* document, const ODBitmapLayer* layer) {
  if (!layer || !layer->imageContext() || layer->angle() != 0 || layer->scale() != CGSize{1, 1}) return false;
  const CGRect frame = layer->frame();
  return frame.origin.x == 0 && frame.origin.y == 0 && frame.size.width == double(getImageWidth(document)) &&
         frame.size.height == double(getImageHeight(document));
}

/// The shown part of the picture made again from the layers' own samples: each visible
/// layer but `skipped` reduced (or enlarged) to the shown part's pixels by the nearest
/// sample, in its own layout (16-bit, CMYK, its alpha), at the place of its layer; or,
/// given cells of the shown part, those pixels alone, packed into strips `width` wide.
/// False when a layer lies elsewhere than over the whole picture (layerCoversPicture).
bool nearestLayersOfShownPart(ODDocumentData* document, CGRect rect, std::size_t w, std::size_t h,
                              std::size_t skipped, const std::vector<std::uint32_t>* cells, ODLayerList* out) {
  const ODLayerList* layers = getLayerList(document);
  if (!layers) return false;
  out->clear();
  const auto reduce = [&](CGContextRef c) {
    if (!cells) return CGPtr<CGContext>(ODQCreateNearestSampleCopy(c, rect, w, h));
    const ODQNearestSampleGrid grid(rect, w, h, CGBitmapContextGetWidth(c), CGBitmapContextGetHeight(c));
    return CGPtr<CGContext>(ODQCreateNearestSampleStrip(c, grid, *cells, w));
  };
  for (std::size_t n = 0; n < layers->size(); ++n) {
    const ODBitmapLayer* layer = (*layers)[n].get();
    if (n == skipped || (layer && !layer->visible())) continue;
    if (!layerCoversPicture(document, layer)) return false;
    auto copy = std::make_shared<ODBitmapLayer>();
    copy->setOpacity(layer->opacity());
    copy->setBlendMode(layer->blendMode());
    CGPtr<CGContext> image = reduce(layer->imageContext());
    if (!image) return false;
    copy->setImageContext(image.get());
    if (CGContextRef alpha = layer->imageAlphaContext()) {
      CGPtr<CGContext> reduced = reduce(alpha);
      if (!reduced) return false;
      copy->setImageAlphaContext(reduced.get());
    }
    out->push_back(std::move(copy));
  }
  return true;
}

/// The layers composed over what `target` holds (the chessboard), as the view shows them.
void composeOver(ODBContextManager* context, CGContextRef target, const ODLayerList& layers) {
  compositeLayersIntoContext(context, target, nullptr, layers, true, -1,
                             CGRectMake(0, 0, double(CGBitmapContextGetWidth(target)),
                                        double(CGBitmapContextGetHeight(target))),
                             nullptr);
}

}  // namespace

bool ODImageDocumentDataBridge::previewWholePictureClick(CGPoint point, CGContextRef shown, CGContextRef clear,
                                                         CGRect shownImageRect) {
  ODDocumentData* document = _docData.get();
  if (!document || masterDocumentData()) return false;
  if (shown && (CGBitmapContextGetBitsPerPixel(shown) != 32 || !CGBitmapContextGetData(shown))) return false;
  const std::size_t w = shown ? CGBitmapContextGetWidth(shown) : 0, h = shown ? CGBitmapContextGetHeight(shown) : 0;
  const bool clearFits = clear && CGBitmapContextGetBitsPerPixel(clear) == 32 && CGBitmapContextGetData(clear) &&
                         CGBitmapContextGetWidth(clear) == w && CGBitmapContextGetHeight(clear) == h;
  const CGPoint p = imagePointToLayer(point);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  const std::size_t current = std::size_t(getCurrentLayerIndex(document));
  const std::size_t shownRowBytes = shown ? CGBitmapContextGetBytesPerRow(shown) : 0;
  const std::size_t clearRowBytes = clearFits ? CGBitmapContextGetBytesPerRow(clear) : 0;
  auto* pixels = shown ? static_cast<std::uint8_t*>(CGBitmapContextGetData(shown)) : nullptr;
  auto* under = clearFits ? static_cast<std::uint8_t*>(CGBitmapContextGetData(clear)) : nullptr;
  if (currentTool() == kWhitePointTool) {
    const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image);
    if (document->bildPtr()->BitsProPixel < 32 || (bpp != 32 && bpp != 64)) return false;
    std::int64_t reference[3];
    if (!pickWhiteReference(image, p.x, p.y, reference)) return false;
    if (!shown) return true;
    const bool scale = whitePointKind() != 0;
    if (CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image)) == kCGColorSpaceModelRGB) {
      // The correction's levels are per component: those of the picture's pixels
      // applied to the shown ones, whose components are the picture's own where it is RGB.
      if (bpp == 64)
        for (std::int64_t& c : reference) c = (c + 128) / 257;
      applyWhiteCorrectionToContext(shown, false, SInt32(reference[0]), SInt32(reference[1]), SInt32(reference[2]), 0,
                                    0, scale);
      return true;
    }
    // Other inks (CMYK) show converted: the correction goes on the layer's own samples
    // of the shown part, which are then composed and converted as the redraw does.
    ODLayerList reduced;
    if (!clearFits || !nearestLayersOfShownPart(document, shownImageRect, w, h, SIZE_MAX, nullptr, &reduced))
      return false;
    const ODLayerList* layers = getLayerList(document);
    if (current >= layers->size() || !(*layers)[current]->visible()) return false;
    std::size_t at = 0;  // the current layer's place among the visible ones
    for (std::size_t n = 0; n < current; ++n) at += (*layers)[n] && (*layers)[n]->visible() ? 1 : 0;
    if (at >= reduced.size()) return false;
    applyWhiteCorrectionToContext(reduced[at]->imageContext(), false, SInt32(reference[0]), SInt32(reference[1]),
                                  SInt32(reference[2]), 0, 0, scale);
    composeOver(sharedContext(), clear, reduced);
    for (std::size_t y = 0; y < h; ++y) std::memcpy(pixels + y * shownRowBytes, under + y * clearRowBytes, w * 4);
    return true;
  }
  if (currentTool() != kTransparencyTool) return false;
  RGBColor c{};
  if (ODQIsBitmapContextGray(image) || !colorAClickMakesTransparent(sharedContext(), document, p.x, p.y, &c))
    return false;
  if (!shown) return true;
  if (!clearFits || !layerCoversPicture(document, getCurrentLayer(document))) return false;
  // Which shown pixels the click clears: the colour matched on the layer's own samples
  // (the nearest one under each shown pixel), by the test the click makes on the layer.
  // The click matches the clicked pixel's whole colour, unless the colour comes from a
  // floating selection.
  const std::vector<std::uint8_t> cleared =
      clickReadsFloatingSelection(document, p.x, p.y)
          ? transparentColorAtNearestSamples(image, 0, c, shownImageRect, w, h)
          : colorOfPixelAtNearestSamples(image, SInt32(std::clamp(p.x, -1e9, 1e9)),
                                         SInt32(std::clamp(p.y, -1e9, 1e9)), shownImageRect, w, h);
  // Only those pixels change, each to what lies below the layer there: the chessboard,
  // or the other layers composed over it, which only those pixels need.
  std::vector<std::uint32_t> cells;
  for (std::size_t i = 0; i < cleared.size(); ++i)
    if (cleared[i]) cells.push_back(std::uint32_t(i));
  if (cells.empty()) return false;
  const auto cellPixel = [&](std::uint8_t* base, std::size_t rowBytes, std::uint32_t cell) {
    return base + (cell / w) * rowBytes + (cell % w) * 4;
  };
  std::atomic<bool> changed{false};
  const auto showBelow = [&](const auto& below) {
    forRowBands(cells.size(), 4, [&](std::size_t from, std::size_t to) {
      bool any = false;
      for (std::size_t k = from; k < to; ++k) {
        std::uint8_t* at = cellPixel(pixels, shownRowBytes, cells[k]);
        const std::uint8_t* value = below(k);
        if (std::memcmp(at, value, 4) == 0) continue;
        std::memcpy(at, value, 4);
        any = true;
      }
      if (any) changed.store(true, std::memory_order_relaxed);
    });
  };
  if (getLayerList(document)->size() == 1) {
    showBelow([&](std::size_t k) { return cellPixel(under, clearRowBytes, cells[k]); });
  } else {
    ODLayerList others;
    if (!nearestLayersOfShownPart(document, shownImageRect, w, h, current, &cells, &others)) return false;
    const std::size_t stripHeight = (cells.size() + w - 1) / w;
    CGPtr<CGContext> strip(ODQCreateBitmapContextLike(clear, w, stripHeight));
    if (!strip) return false;
    auto* packed = static_cast<std::uint8_t*>(CGBitmapContextGetData(strip.get()));
    const std::size_t stripRowBytes = CGBitmapContextGetBytesPerRow(strip.get());
    for (std::size_t k = 0; k < w * stripHeight; ++k)
      std::memcpy(packed + (k / w) * stripRowBytes + (k % w) * 4,
                  cellPixel(under, clearRowBytes, cells[std::min(k, cells.size() - 1)]), 4);
    composeOver(sharedContext(), strip.get(), others);
    showBelow([&](std::size_t k) { return packed + (k / w) * stripRowBytes + (k % w) * 4; });
  }
  // Nothing shown changes (no shown pixel of the colour, or they show what lies below
  // already): nothing to show ahead of the redraw.
  return changed.load();
}

void ODImageDocumentDataBridge::prepareBrushPaintingForPoint(CGPoint point, double pressure) {
  extendLayerBeforeStroke();
  const CGPoint p = imagePointToLayer(point);
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    prepareBrushPainting(context, document, p.x, p.y, pressure);
  });
}

double ODImageDocumentDataBridge::doBrushPaintingForPoint(CGPoint from, CGPoint to, double leftOver,
                                                          bool* stampDrawn, double pressure) {
  const CGPoint a = imagePointToLayer(from), b = imagePointToLayer(to);
  bool drawn = false;
  const double left = forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    return doBrushPainting(context, document, &drawn, a.x, a.y, b.x, b.y, leftOver, pressure);
  });
  if (stampDrawn) *stampDrawn = drawn;
  return left;
}

void ODImageDocumentDataBridge::finishBrushPainting() {
  forward({nullptr, ODForwarding::Refresh::filmFrame},
          [](ODBContextManager* context, ODDocumentData* document) { od::finishBrushPainting(context, document); });
  settleAfterStroke();
}

// ---- Colours under the pointer -------------------------------------------------------------

ODColorRef ODImageDocumentDataBridge::getColorAtPoint(CGPoint point) {
  return calibratedColorOfPixel(readPixelForPicking(sharedContext(), _docData.get(), point));
}

ODColorRef ODImageDocumentDataBridge::getColorAndIndexAtPoint(CGPoint point, std::int64_t* paletteIndex) {
  const PickedPixel p = readPixelForPicking(sharedContext(), _docData.get(), point);
  if (paletteIndex) *paletteIndex = p.index;
  return calibratedColorOfPixel(p);
}

std::string ODImageDocumentDataBridge::getColorStringAtPoint(CGPoint point) {
  const PickedPixel p = readPixelForPicking(sharedContext(), _docData.get(), point);
  char text[96];
  if (hasAlpha()) {
    SInt32 bits = 0, alpha = 0;
    getAlphaAtPoint(_docData.get(), &bits, &alpha, point.x, point.y);
    std::snprintf(text, sizeof text, getLocalizedString("rgba:%d,%d,%d,%d").c_str(), int(p.red), int(p.green),
                  int(p.blue), int(alpha));
  } else {
    std::snprintf(text, sizeof text, getLocalizedString("rgb:%d,%d,%d").c_str(), int(p.red), int(p.green),
                  int(p.blue));
  }
  return text;
}

void ODImageDocumentDataBridge::countColorUsageForPoint(CGPoint point, std::int64_t* pixels, double* percent) {
  const PickedPixel p = readPixelForPicking(sharedContext(), _docData.get(), point);
  const std::int64_t count = countColorUsageAtPoint(_docData.get(), p.red, p.green, p.blue);
  const double area = double(imageWidth()) * double(imageHeight());
  if (pixels) *pixels = count;
  if (percent) *percent = area > 0 ? double(count) * 100.0 / area : 0.0;
}

void ODImageDocumentDataBridge::getUsedColorArray(std::uint8_t used[256]) {
  if (!used) return;
  for (int i = 0; i < 256; ++i) used[i] = 0;
  getUsedColors(_docData.get(), used);
}

void ODImageDocumentDataBridge::pickColorForPoint(CGPoint point) {
  willChangeValueForKey("toolBackColor");
  willChangeValueForKey("toolForeColor");
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    pickToolColor(context, document, point.x, point.y);
  });
  didChangeValueForKey("toolForeColor");
  didChangeValueForKey("toolBackColor");
}

void ODImageDocumentDataBridge::pickColorForColorMeasurement(CGPoint point, std::int64_t* slot, RGBColor* colour) {
  SInt64 filled = 0;
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    pickMeasurementColor(context, document, &filled, colour, point.x, point.y);
  });
  if (slot) *slot = filled;
}

void ODImageDocumentDataBridge::measureTwoColors(double* brightnessDifference, double* colourDifference) {
  measureColorDifference(_docData.get(), brightnessDifference, colourDifference);
}

}  // namespace od
