#include "Backend/Shared/Editing/LayerGeometry.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/ImageIO.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
using ImagePtr = CGPtr<CGImage>;

/// Replaces the first "%@" and then each "%ld" of a localised format in order.
std::string formatName(std::string format, const std::string& base, std::initializer_list<long> numbers) {
  if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, base);
  for (long n : numbers)
    if (auto at = format.find("%ld"); at != std::string::npos) format.replace(at, 3, std::to_string(n));
  return format;
}

/// The first name of the two forms that no item of the folder has.
std::string freeLayerFileName(const std::filesystem::path& folder, const std::string& base, long number) {
  std::error_code ec;
  std::string name = formatName(getLocalizedString("%@ layer %ld.png"), base, {number});
  if (!std::filesystem::exists(folder / name, ec)) return name;
  for (long counter = 1;; ++counter) {
    name = formatName(getLocalizedString("%@ layer %ld - %ld.png"), base, {number, counter});
    if (!std::filesystem::exists(folder / name, ec)) return name;
  }
}

/// The whole pixels covering the frame. Edges within rounding noise of a pixel edge count
/// as on it: a quarter turn puts cos(pi / 2) = 6e-17, not 0, into the placement, which
/// must not widen the result by a column.
CGRect wholePixelFrame(CGRect frame) {
  auto snap = [](double v) { return std::abs(v - std::round(v)) < 1e-6 ? std::round(v) : v; };
  const double x0 = snap(CGRectGetMinX(frame)), y0 = snap(CGRectGetMinY(frame));
  const double x1 = snap(CGRectGetMaxX(frame)), y1 = snap(CGRectGetMaxY(frame));
  return CGRectIntegral(CGRectMake(x0, y0, x1 - x0, y1 - y0));
}

}  // namespace

bool expandCurrentLayerToImage(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return false;
  const T_BildRecS* r = document->bildPtr();
  return expandCurrentLayerToRect(context, document, CGRectMake(0, 0, double(r->Breite), double(r->Hoehe)));
}

bool applyCurrentLayerGeometry(ODBContextManager* context, ODDocumentData* document, double originalX,
                               double originalY) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  if (!layer) return false;
  const CGPoint original{originalX, originalY};
  if (CGAffineTransformIsIdentity(layer->transform())) {
    const CGRect b = layer->bounds();
    const CGPoint anchor = layer->anchorPoint(), position = layer->position();
    const CGPoint origin{position.x - anchor.x * b.size.width, position.y - anchor.y * b.size.height};
    layer->setAnchorPoint(CGPoint{});
    if (original != origin) {
      // The step holds the layer where it was before it was moved.
      layer->setPosition(original);
      registerUndoStep(context, document, kUndoActionTransformLayer, kUndoAllLayers, true);
    }
    layer->setPosition(origin);
    return false;
  }

  const CGRect f = wholePixelFrame(layer->frame());
  const auto w = std::size_t(f.size.width), h = std::size_t(f.size.height);
  CGContextRef image = layer->imageContext();
  ContextPtr color, alpha;
  if (image && w > 0 && h > 0) {
    // The layer's pixels with its alpha as a working context, drawn through the placement.
    ContextPtr working(ODQCreateMaskedAlphaCopyOfContext(image, layer->imageAlphaContext()));
    ContextPtr rendered(
        ODQCreateBitmapContextForColorModel(w, h, CGBitmapContextGetBitsPerPixel(image), kODQModelRGB, true));
    ImagePtr picture(working ? CGBitmapContextCreateImage(working.get()) : nullptr);
    if (rendered && picture) {
      CGContextClearRect(rendered.get(), ODQGetBitmapContextBounds(rendered.get()));
      CGContextSaveGState(rendered.get());
      CGContextTranslateCTM(rendered.get(), -f.origin.x, -f.origin.y);
      CGContextConcatCTM(rendered.get(), layer->layerToImageTransform());
      CGContextDrawImage(rendered.get(), layer->bounds(), picture.get());
      CGContextRestoreGState(rendered.get());
      CGContextRef c = nullptr, a = nullptr;
      if (ODQSplitAlphaContext(rendered.get(), &c, &a, true, false)) {
        color = ContextPtr(c);
        alpha = ContextPtr(a);
      } else {
        if (c) CGContextRelease(c);
        if (a) CGContextRelease(a);
      }
    }
  }
  layer->setAnchorPoint(CGPoint{});
  layer->setAngle(0);
  layer->setScale(CGSize{1, 1});
  layer->setPosition(original);
  if (!color || !alpha) return false;
  registerUndoStep(context, document, kUndoActionTransformLayer, kUndoAllLayers | kUndoPixels, true);
  layer->setPosition(f.origin);
  layer->setImageContext(color.get());
  layer->setImageAlphaContext(alpha.get());
  return true;
}

bool exportLayerAsPNG(CGContextRef image, CGContextRef alpha, SInt64 layerIndex, const std::string& folder,
                      const std::string& baseName) {
  if (!image) return false;
  ContextPtr withAlpha(ODQCreateMaskedAlphaCopyOfContext(image, alpha));
  ImagePtr picture(withAlpha ? CGBitmapContextCreateImage(withAlpha.get()) : nullptr);
  if (!picture) return false;
  // Written under a temporary name beside the target and only then given the layer's
  // name, so that a failed write leaves no partial file under it.
  const std::filesystem::path temporary =
      std::filesystem::path(folder) / ("." + baseName + " layer " + std::to_string(layerIndex + 1) + ".partial");
  CGImageDestinationRef destination = CGImageDestinationCreateWithURL(temporary.string(), kUTTypePNG, 1);
  if (!destination) return false;
  CGImageDestinationAddImage(destination, picture.get(), nullptr);
  const bool written = CGImageDestinationFinalize(destination);
  CGImageDestinationRelease(destination);
  // The free name is taken without replacing: a file that appears under it meanwhile
  // (another program's) stays, and the next free name is tried.
  bool placed = false;
  for (int attempt = 0; written && !placed && attempt < 100; ++attempt) {
    const std::filesystem::path target =
        std::filesystem::path(folder) / freeLayerFileName(folder, baseName, long(layerIndex) + 1);
    const int error = placeWrittenFileAsNew(temporary.string(), target.string(), true);
    placed = error == 0;
    if (!placed && error != EEXIST) break;
  }
  std::error_code ignored;
  if (!placed) std::filesystem::remove(temporary, ignored);
  return placed;
}

}  // namespace od
