/*
 * Peels background rows and columns off the edges of a bitmap and reports the rectangle that is
 * left. findTrimBounds takes the document's current image, merges its alpha where needed and hands
 * it to findTrimBoundsOfContext, which gathers colours, tolerance and preferences into one
 * BackgroundTest and applies it to the pixels it scans. Scanning works on memory rows counted from
 * the top, while the caller's top and bottom count from the lower edge, so coordinates are
 * converted on the way in and out.
 */
#include "Backend/Shared/ImageOps/TrimBounds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

/// tolerance × 257, formed as the 8-bit value repeated in both bytes.
inline int wideTolerance(int tolerance) { return (tolerance << 8) | tolerance; }

bool trimAllTransparentParts() {
  ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
  return defaults && defaults->integerForKey("isTrimAllTransparentParts") != 0;
}

/// The background test of one context, with the preferences read once per call.
struct BackgroundTest {
  std::size_t bitsPerPixel = 0;
  int tolerance = 0;
  UInt8 indexTable[256] = {};
  RGBColor colours[3] = {};  // the background, then the enabled trim colours
  int colourCount = 1;
  bool transparent = false;     // transparency counts as background
  bool allTransparent = false;  // partly transparent pixels too

  bool transparentAlpha(unsigned alpha, unsigned maximum) const {
    // With a maximum of 255, alpha 128 passes only if allTransparent is set as well, while alpha 0
    // needs transparent alone.
    return transparent && (alpha == 0 || (allTransparent && alpha < maximum));
  }

  bool operator()(const UInt8* px) const {
    switch (bitsPerPixel) {
      case 8:
        return indexTable[*px] == 1;
      case 16: {
        UInt16 v;
        // Copying the bytes avoids a misaligned or wrongly typed read through px.
        std::memcpy(&v, px, 2);
        // A grey image is judged by the red component of the background; the trim colours and
        // alpha play no part at this depth.
        return isGray16WithinTolerance(&v, 0, colours[0].red, tolerance);
      }
      case 32:
        if (tolerance == 0 && px[1] == colours[0].red >> 8 && px[2] == colours[0].green >> 8 &&
            px[3] == colours[0].blue >> 8)
          return true;
        for (int i = 0; i < colourCount; ++i)
          if (isRGB8WithinTolerance(px, 0, colours[i].red >> 8, colours[i].green >> 8, colours[i].blue >> 8,
                                    tolerance))
            return true;
        // Alpha comes first in a 32-bit pixel but last, at c[3], in a 64-bit one.
        return transparentAlpha(px[0], 255);
      case 64: {
        UInt16 c[4];
        std::memcpy(c, px, 8);
        for (int i = 0; i < colourCount; ++i)
          if (isRGB16WithinTolerance(c, 0, colours[i], tolerance)) return true;
        return transparentAlpha(c[3], 65535);
      }
      default:
        return false;
    }
  }
};

}  // namespace

bool isRGB8WithinTolerance(const UInt8* pixels, std::size_t offset, int red, int green, int blue, int tolerance) {
  const int sum = std::abs(pixels[offset + 1] - red) + std::abs(pixels[offset + 2] - green) +
                  std::abs(pixels[offset + 3] - blue);
  // The limit is on the sum, so at tolerance 5 a single channel may be off by 15 if the other two
  // match.
  return sum <= 3 * tolerance;
}

bool isRGB16WithinTolerance(const UInt16* pixels, std::size_t offset, RGBColor colour, int tolerance) {
  const long sum = std::labs(long(pixels[offset]) - colour.red) + std::labs(long(pixels[offset + 1]) - colour.green) +
                   std::labs(long(pixels[offset + 2]) - colour.blue);
  return sum <= 3L * wideTolerance(tolerance);
}

bool isGray16WithinTolerance(const UInt16* values, std::size_t index, UInt16 grey, int tolerance) {
  return std::abs(int(values[index]) - int(grey)) <= wideTolerance(tolerance);
}

bool isRGB555WithinTolerance(UInt16 colourA, UInt16 colourB, int tolerance) {
  const auto channel = [](UInt16 c, int shift) { return int(c >> shift & 31); };
  const int sum = std::abs(channel(colourA, 10) - channel(colourB, 10)) +
                  std::abs(channel(colourA, 5) - channel(colourB, 5)) + std::abs(channel(colourA, 0) - channel(colourB, 0));
  // Eight 8-bit steps make one 5-bit step, and the division rounds down: tolerance 3 gives 9 / 8 =
  // 1, tolerance 2 gives 0 and so demands equality.
  return sum <= tolerance * 3 / 8;
}

void fillIndexToleranceTable(int tolerance, UInt8 table[256], int index) {
  // Tolerance 0 has its own case because the strict comparison would then match nothing. Tolerance
  // 1 also matches the index alone.
  for (int i = 0; i < 256; ++i)
    table[i] = UInt8(tolerance == 0 ? i == index : std::abs(i - index) < tolerance);
}

// The preference is looked up only for partly transparent values, as 0 and the maximum are settled
// first.
bool isTrimTransparentAlpha(UInt8 alpha) { return alpha == 0 || (alpha < 255 && trimAllTransparentParts()); }
bool isTrimTransparentAlpha(UInt16 alpha) { return alpha == 0 || (alpha < 65535 && trimAllTransparentParts()); }

bool findTrimBoundsOfContext(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                             SInt64* left, SInt64* top, SInt64* right, SInt64* bottom, bool showMessage,
                             int tolerance, int trimLeft, int trimRight, int trimTop, int trimBottom,
                             bool trimTransparent) {
  // context may be null, since it is needed just for the message.
  if (!document || !imageContext || !left || !top || !right || !bottom) return false;
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(imageContext));
  const SInt64 width = SInt64(CGBitmapContextGetWidth(imageContext));
  const SInt64 height = SInt64(CGBitmapContextGetHeight(imageContext));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(imageContext);
  BackgroundTest background;
  background.bitsPerPixel = CGBitmapContextGetBitsPerPixel(imageContext);
  const std::size_t pixelBytes = background.bitsPerPixel / 8;

  if (*right < *left) std::swap(*left, *right);
  // Row 0 is the top of the picture: with height 100, y values 60 and 70 become rows 40 and 30,
  // which the swap puts in order.
  SInt64 rowTop = height - *top, rowBottom = height - *bottom;
  if (rowBottom < rowTop) std::swap(rowTop, rowBottom);
  SInt64 l = *left, r = *right;
  const bool examined = base && (background.bitsPerPixel == 8 || background.bitsPerPixel == 16 ||
                                 background.bitsPerPixel == 32 || background.bitsPerPixel == 64);
  if (examined) {
    // The area to examine never reaches outside the picture, whatever the caller passed.
    l = std::clamp<SInt64>(l, 0, width);
    r = std::clamp<SInt64>(r, 0, width);
    rowTop = std::clamp<SInt64>(rowTop, 0, height);
    rowBottom = std::clamp<SInt64>(rowBottom, 0, height);
  }
  // Remembered so that the margin cannot push a side beyond the area examined.
  const SInt64 startLeft = l, startRight = r, startTop = rowTop, startBottom = rowBottom;

  if (examined) {
    const T_BildRecS* record = document->bildPtr();
    ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
    background.tolerance = tolerance;
    background.colours[0] = record->HFarbe;
    // Enabled colours are appended, so the second one takes slot 1 when the first is off.
    if (defaults && defaults->integerForKey("useTrimFirstColor"))
      background.colours[background.colourCount++] = defaults->colorForKey("trimFirstColor");
    if (defaults && defaults->integerForKey("useTrimSecondColor"))
      background.colours[background.colourCount++] = defaults->colorForKey("trimSecondColor");
    background.transparent = trimTransparent;
    background.allTransparent = trimTransparent && trimAllTransparentParts();
    // The high byte of red serves as the index or grey level.
    if (background.bitsPerPixel == 8) fillIndexToleranceTable(tolerance, background.indexTable, record->HFarbe.red >> 8);

    const auto pixel = [&](SInt64 x, SInt64 y) { return base + std::size_t(y) * rowBytes + std::size_t(x) * pixelBytes; };
    const auto rowIsBackground = [&](SInt64 y) {
      for (SInt64 x = l; x < r; ++x)
        if (!background(pixel(x, y))) return false;
      return true;
    };
    const auto columnIsBackground = [&](SInt64 x) {
      for (SInt64 y = rowTop; y < rowBottom; ++y)
        if (!background(pixel(x, y))) return false;
      return true;
    };
    // Rows go first. Those removed were background from l to r, so leaving them out of the column
    // checks saves work without changing the result.
    if (trimTop == 1)
      while (rowTop < rowBottom && rowIsBackground(rowTop)) ++rowTop;
    if (trimBottom == 1)
      while (rowTop < rowBottom && rowIsBackground(rowBottom - 1)) --rowBottom;
    // With no rows left every column would pass as background, so the column scan is skipped and l
    // and r keep their values.
    if (rowTop < rowBottom) {
      if (trimLeft == 1)
        while (l < r && columnIsBackground(l)) ++l;
      if (trimRight == 1)
        while (l < r && columnIsBackground(r - 1)) --r;
    }
  }

  if (l < r && rowTop < rowBottom) {
    ODUserDefaultsBridge* defaults = ODUserDefaultsBridge::sharedUserDefaults();
    const SInt64 margin = examined && defaults ? defaults->integerForKey("additionalMarginForTrim") : 0;
    *left = std::max(startLeft, l - margin);
    *right = std::min(startRight, r + margin);
    rowTop = std::max(startTop, rowTop - margin);
    rowBottom = std::min(startBottom, rowBottom + margin);
    *top = height - rowTop;
    *bottom = height - rowBottom;
    // Row numbers turn back into y values in reverse: rows 30 to 40 of 100 give 70 and 60, swapped
    // so that top holds the smaller.
    if (*bottom < *top) std::swap(*top, *bottom);
    return true;
  }
  *left = l;
  *right = r;
  // Left and right have been written back by now; top and bottom still hold what the caller
  // passed.
  if (showMessage && context) reportNumberedMessage(*context, 15, document->displayName(), "", 0);
  return false;
}

bool findTrimBounds(ODBContextManager* context, ODDocumentData* document, SInt64* left, SInt64* top, SInt64* right,
                    SInt64* bottom, bool showMessage, int tolerance, int trimLeft, int trimRight, int trimTop,
                    int trimBottom) {
  if (!document) return false;
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  const bool hasAlpha = getCurrentAlphaContext(document) != nullptr;
  // The pixel test reads alpha from the image itself, so the merge has to come before the scan.
  if ((bits == 32 || bits == 64) && hasAlpha) mergeAlphaIntoImageContext(document);
  return findTrimBoundsOfContext(context, document, image, left, top, right, bottom, showMessage, tolerance,
                                 trimLeft, trimRight, trimTop, trimBottom, hasAlpha);
}

}  // namespace od
