// Painting strokes, brush strokes and the colours under the pointer: the image view's
// calls, each forwarded to the editing engine with the refreshes that follow it.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "Backend/Shared/Editing/BrushPainting.h"
#include "Backend/Shared/Editing/LayerGeometry.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/EditingOperations/ColorPicking.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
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

bool ODImageDocumentDataBridge::previewWholePictureClick(CGPoint point, CGContextRef shown, CGContextRef clear) {
  ODDocumentData* document = _docData.get();
  if (!document || masterDocumentData()) return false;
  if (shown && (CGBitmapContextGetBitsPerPixel(shown) != 32 || !CGBitmapContextGetData(shown))) return false;
  const CGPoint p = imagePointToLayer(point);
  if (currentTool() == kWhitePointTool) {
    // The correction's levels are per component: those of the picture's pixels applied
    // to the shown ones, whose components are the picture's own where it is RGB.
    CGContextRef image = getCurrentImageContext(document);
    if (document->bildPtr()->BitsProPixel < 32 || !image ||
        CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image)) != kCGColorSpaceModelRGB)
      return false;
    std::int64_t reference[3];
    if (!pickWhiteReference(image, p.x, p.y, reference)) return false;
    if (!shown) return true;
    if (CGBitmapContextGetBitsPerPixel(image) == 64)
      for (std::int64_t& c : reference) c = (c + 128) / 257;
    applyWhiteCorrectionToContext(shown, false, SInt32(reference[0]), SInt32(reference[1]), SInt32(reference[2]), 0,
                                  0, whitePointKind() != 0);
    return true;
  }
  if (currentTool() != kTransparencyTool) return false;
  RGBColor c{};
  if (!colorAClickMakesTransparent(sharedContext(), document, p.x, p.y, &c)) return false;
  if (!shown) return true;
  const std::size_t w = CGBitmapContextGetWidth(shown), h = CGBitmapContextGetHeight(shown);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(shown);
  auto* pixels = static_cast<std::uint8_t*>(CGBitmapContextGetData(shown));
  if (!clear || CGBitmapContextGetBitsPerPixel(clear) != 32 || CGBitmapContextGetWidth(clear) != w ||
      CGBitmapContextGetHeight(clear) != h)
    return false;
  const std::uint8_t key[3] = {std::uint8_t(c.red >> 8), std::uint8_t(c.green >> 8), std::uint8_t(c.blue >> 8)};
  const auto* under = static_cast<const std::uint8_t*>(CGBitmapContextGetData(clear));
  const std::size_t underRowBytes = CGBitmapContextGetBytesPerRow(clear);
  if (!under) return false;
  std::atomic<bool> cleared{false};
  forRowBands(h, w * 4, [&](std::size_t from, std::size_t to) {
    bool any = false;
    for (std::size_t y = from; y < to; ++y) {
      std::uint8_t* row = pixels + y * rowBytes;
      const std::uint8_t* below = under + y * underRowBytes;
      for (std::size_t x = 0; x < w; ++x)
        if (row[4 * x + 1] == key[0] && row[4 * x + 2] == key[1] && row[4 * x + 3] == key[2]) {
          std::memcpy(row + 4 * x, below + 4 * x, 4);
          any = true;
        }
    }
    if (any) cleared.store(true, std::memory_order_relaxed);
  });
  // No shown pixel of the colour (a composed or reduced picture shows others): nothing to
  // show ahead of the redraw.
  return cleared.load();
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
