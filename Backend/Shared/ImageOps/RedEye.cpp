#include "Backend/Shared/ImageOps/RedEye.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt32 kNoRedEyeMessage = 147;

/// The red pixels of the floating context inside the region, in memory order: f(pixel,
/// luminance sum, column, memory row) for each.
template <typename Component, typename Visit>
void forEachRedPixel(UInt8* base, std::size_t rowBytes, std::size_t width, std::size_t height,
                     const ODSelectionRegion& region, long level, Visit&& visit) {
  constexpr std::size_t kComponents = 4;
  const long divisor = 100 - level;
  for (std::size_t r = 0; r < height; ++r) {
    UInt8* row = base + r * rowBytes;
    // The region counts rows from the bottom, as image coordinates do.
    const std::int64_t y = std::int64_t(height - 1 - r);
    for (std::size_t c = 0; c < width; ++c) {
      if (!region.containsPixel(std::int64_t(c), y)) continue;
      Component px[kComponents];
      std::memcpy(px, row + c * sizeof px, sizeof px);
      // 8-bit pixels are A, R, G, B; 16-bit ones R, G, B, A.
      const std::size_t red = sizeof(Component) == 1 ? 1 : 0;
      const long lum = 30L * px[red] + 59L * px[red + 1] + 11L * px[red + 2];
      if (long(px[red]) > lum / divisor) visit(row + c * sizeof px, red, lum, c, y);
    }
  }
}

void reportNoRedEye(ODBContextManager* context, ODDocumentData* document) {
  discardUndoHistory(document);
  if (context) reportNumberedMessage(*context, kNoRedEyeMessage, "", "", 0);
}

}  // namespace

bool removeRedEyeInSelection(ODBContextManager* context, ODDocumentData* document, CGRect* foundRect) {
  ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  if (!document || !defaults) return false;
  const long level = long(std::clamp<std::int64_t>(defaults->integerForKey("redEyeRedDetectionLevel"), 1, 90));
  defaults->setValueForKey(PropertyValue(level), "redEyeRedDetectionLevel");
  T_BildRecS* record = document->bildPtr();
  if (record->BitsProPixel < 32 || !hasSelectionRegion(document)) return false;

  if (!hasSelectionContext(document)) {
    floatSelection(context, document);
    eraseSelectionToBackground(document);
  }
  registerUndoStep(context, document, kUndoRedEye, 2, true);

  CGContextRef floating = record->selectionContext;
  std::shared_ptr<ODSelectionRegion> region = copySelectionRegion(document);
  auto* base = floating ? static_cast<UInt8*>(CGBitmapContextGetData(floating)) : nullptr;
  const std::size_t height = base ? CGBitmapContextGetHeight(floating) : 0;
  if (!region || height == 0) {
    reportNoRedEye(context, document);
    return false;
  }
  const CGRect bounds = region->bounds();
  region->offset(-bounds.origin.x, -bounds.origin.y);
  const std::size_t width = CGBitmapContextGetWidth(floating), rowBytes = CGBitmapContextGetBytesPerRow(floating);
  const bool wide = CGBitmapContextGetBitsPerComponent(floating) == 16;
  const std::size_t bitsPerPixel = CGBitmapContextGetBitsPerPixel(floating);
  if (bitsPerPixel != (wide ? 64u : 32u)) {
    reportNoRedEye(context, document);
    return false;
  }

  CGRect found = foundRect ? *foundRect : CGRectZero;
  long count = 0;
  double sum = 0;
  const auto measure = [&](UInt8*, std::size_t, long lum, std::size_t c, std::int64_t y) {
    ++count;
    sum += double(lum / 100);
    found = CGRectUnion(found, CGRectMake(CGFloat(c), CGFloat(y), 1, 1));
  };
  if (wide)
    forEachRedPixel<UInt16>(base, rowBytes, width, height, *region, level, measure);
  else
    forEachRedPixel<UInt8>(base, rowBytes, width, height, *region, level, measure);
  if (foundRect) *foundRect = CGRectOffset(found, bounds.origin.x, bounds.origin.y);

  // No red pixel: nothing to average (the count would divide by zero).
  if (count == 0) {
    reportNoRedEye(context, document);
    return false;
  }
  const long darken = long(defaults->integerForKey("redEyeDarkenLeve"));
  const RGBColor eye = defaults->colorForKey("redEyeColor");
  // An average luminance of 0 (near-black red pixels) is taken as 1.
  const double average = std::max(sum / double(count), 1.0);
  const double factor = double(100 - darken) * 1.4 / average;

  long changed = 0;
  const auto repaint = [&](UInt8* pixel, std::size_t red, long lum, std::size_t, std::int64_t) {
    const double k = double(lum) * factor;
    const UInt16 eyeComponents[3] = {eye.red, eye.green, eye.blue};
    for (std::size_t i = 0; i < 3; ++i) {
      if (wide) {
        // k is free of the component scale (a pixel of average luminance gives
        // (100 - darken) x 140), so both depths divide by 100 x 255: the eye component
        // then keeps its own scale, and a 16-bit eye comes out as bright as an 8-bit one.
        const long v = std::clamp<long>(std::lround(k * eyeComponents[i]) / 25500, 0, 65535);
        const UInt16 stored = UInt16(v);
        std::memcpy(pixel + 2 * (red + i), &stored, 2);
      } else {
        pixel[red + i] = UInt8(std::clamp<long>(std::lround(k * (eyeComponents[i] >> 8)) / 25500, 0, 255));
      }
    }
    ++changed;
  };
  if (wide)
    forEachRedPixel<UInt16>(base, rowBytes, width, height, *region, level, repaint);
  else
    forEachRedPixel<UInt8>(base, rowBytes, width, height, *region, level, repaint);
  if (changed == 0) {
    reportNoRedEye(context, document);
    return false;
  }
  return true;
}

}  // namespace od
