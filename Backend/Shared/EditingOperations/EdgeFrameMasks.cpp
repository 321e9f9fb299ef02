/*
 * Turns a mask picture from a file into transparency round the edge of the current layer. The file
 * is opened as a document and copied to 8-bit grey, may be turned and stretched towards the
 * picture's shape if its name asks for it, and is inverted to fit the inverted alpha.
 * applyEdgeFromFile then converts the target rectangle to pixels, registers an undo step, gives
 * the layer a suitable depth and an alpha context, and resamples the mask into it band by band.
 * Functions that return a context hand the caller a reference to release.
 */
#include "Backend/Shared/EditingOperations/EdgeFrameMasks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

// A stretched or turned mask may not outgrow this side (the pictures shipped are a few
// thousand pixels at most; a hostile name must not buy a huge copy).
constexpr std::size_t kMaxMaskSide = 16384;

// A borrowed view of a context's rows: it holds no reference, so it is valid only while that
// context lives and must be taken again when the context is replaced.
struct Gray {
  const std::uint8_t* data;
  std::size_t width, height, rowBytes;
};

Gray grayOf(CGContextRef c) {
  return {static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)), CGBitmapContextGetWidth(c),
          CGBitmapContextGetHeight(c), CGBitmapContextGetBytesPerRow(c)};
}

CGContextRef newGray(std::size_t w, std::size_t h) { return ODQCreateGrayBitmapContext(w, h, 8); }

/// The document's current picture as 8-bit grey rows (the mask's shape, not its colour).
CGContextRef grayCopyOf(CGContextRef image) {
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const SInt64 bpp = SInt64(CGBitmapContextGetBitsPerPixel(image));
  // Lets through just the pixel sizes handed to the row converter; 8-bit pixels must also be a
  // single 8-bit sample.
  if (bpp != 8 && bpp != 16 && bpp != 32 && bpp != 64) return nullptr;
  if (bpp == 8 && CGBitmapContextGetBitsPerComponent(image) != 8) return nullptr;
  CGContextRef out = newGray(w, h);
  if (!out) return nullptr;
  const auto* src = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  auto* dst = static_cast<std::uint8_t*>(CGBitmapContextGetData(out));
  const std::size_t srcRow = CGBitmapContextGetBytesPerRow(image), dstRow = CGBitmapContextGetBytesPerRow(out);
  // Source and copy may pad their rows differently, so each row is addressed with its own stride.
  for (std::size_t y = 0; y < h; ++y) convertRowToGray8(src + y * srcRow, w, bpp, dst + y * dstRow);
  return out;
}

/// The mask file's picture as 8-bit grey, or none when it does not open whole. A picture
/// whose data ended early or is damaged (a header that claims far more than its data
/// holds) is refused: a cut mask would edge only part of the picture. The reader has said
/// why on its report path.
CGContextRef openMaskAsGray(ODBContextManager* context, const FSRef& file) {
  // The document is local and goes away on return; the caller receives a grey copy that does not
  // depend on it.
  std::shared_ptr<ODDocumentData> document;
  if (!openDocumentFromFile(context, 1, &document, true, false, file, 1, nullptr, false, 0, 0, nullptr, nullptr, 0) ||
      !document || incompleteImageDataReported())
    return nullptr;
  CGContextRef image = getCurrentImageContext(document.get());
  return image ? grayCopyOf(image) : nullptr;
}

// Looks at the last two characters of the stem, in either case, so "edge_rs" and "edge_SR" both
// ask for 'r' and 's'. The letter must be passed in lower case, as it is compared with a lowered
// character.
bool nameAsks(const std::string& stem, char letter) {
  const std::size_t n = stem.size();
  const auto is = [&](std::size_t i) { return std::tolower(static_cast<unsigned char>(stem[i])) == letter; };
  return (n >= 1 && is(n - 1)) || (n >= 2 && is(n - 2));
}

/// Turned clockwise by a quarter.
CGContextRef turnedQuarter(const Gray& g) {
  CGContextRef out = newGray(g.height, g.width);
  if (!out) return nullptr;
  const Gray o = grayOf(out);
  auto* dst = const_cast<std::uint8_t*>(o.data);
  for (std::size_t y = 0; y < g.height; ++y) {
    const std::uint8_t* row = g.data + y * g.rowBytes;
    // Source row y becomes a column counted from the right, and source column x becomes row x. In
    // a picture 3 wide and 2 high, the top left pixel moves to column 1 of row 0, the top right
    // corner of the 2 x 3 result.
    const std::size_t column = g.height - 1 - y;
    for (std::size_t x = 0; x < g.width; ++x) dst[x * o.rowBytes + column] = row[x];
  }
  return out;
}

/// Widened or heightened to the size by repeating the middle column or row.
CGContextRef stretchedByMiddle(const Gray& g, std::size_t w, std::size_t h) {
  // Exactly one side may grow and the other must equal the source's: the width branch reads h
  // source rows, and the height branch copies w bytes from each.
  CGContextRef out = newGray(w, h);
  if (!out) return nullptr;
  const Gray o = grayOf(out);
  auto* dst = const_cast<std::uint8_t*>(o.data);
  if (w > g.width) {
    // Widening 5 to 8 gives left = 2 and extra = 3: columns 0 and 1 are copied, column 2 fills
    // places 2 to 4, and columns 2 to 4 follow at 5 to 7. Both borders keep their original scale.
    const std::size_t left = g.width / 2, extra = w - g.width;
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* s = g.data + y * g.rowBytes;
      std::uint8_t* d = dst + y * o.rowBytes;
      std::memcpy(d, s, left);
      std::memset(d + left, s[left], extra);
      std::memcpy(d + left + extra, s + left, g.width - left);
    }
  } else {
    const std::size_t top = g.height / 2, extra = h - g.height;
    for (std::size_t y = 0; y < h; ++y) {
      // Growing 4 rows to 6 gives top = 2 and extra = 2, so the rows are taken from 0, 1, 2, 2, 2
      // and 3.
      const std::size_t from = y < top ? y : (y < top + extra ? top : y - extra);
      std::memcpy(dst + y * o.rowBytes, g.data + from * g.rowBytes, w);
    }
  }
  return out;
}

}  // namespace

// Turns the mask if its name asks for 'r', then stretches it if it also asks for 's'; 's' without
// 'r' changes nothing. A step that cannot be done leaves the mask as it stood before that step.
CGContextRef adjustEdgeFrameMaskToAspect(CGContextRef mask, const char* name, SInt64 width, SInt64 height) {
  if (!mask) return nullptr;
  const std::string stem = name ? name : "";
  // The extra reference lets each exit return through take(), whether the result is the caller's
  // own mask or a new one. The caller's reference stays untouched.
  ContextPtr current(CGContextRetain(mask));
  if (width <= 0 || height <= 0 || !nameAsks(stem, 'r')) return current.take();
  Gray g = grayOf(current.get());
  // A square counts as wide. For a 600 x 800 picture, a 1000 x 700 mask is turned to 700 x 1000,
  // while a 700 x 1000 one stays.
  const bool targetWide = width >= height, maskWide = g.width >= g.height;
  if (targetWide != maskWide) {
    if (CGContextRef turned = turnedQuarter(g)) current = ContextPtr(turned);
    // The old view points into the context that was just replaced, so it has to be renewed.
    g = grayOf(current.get());
  }
  if (!nameAsks(stem, 's')) return current.take();
  const double target = double(width) / double(height), own = double(g.width) / double(g.height);
  // Ratios that agree when cut to one decimal are close enough: 1.50 and 1.59 both give 15 and the
  // mask stays as it is, while 1.33 gives 13 and is stretched.
  if (std::floor(target * 10) == std::floor(own * 10)) return current.take();
  std::size_t w = g.width, h = g.height;
  // Only the side that is too short grows, so the mask never shrinks. With a target of 1.5, a 1200
  // x 900 mask becomes 900 * 1.5 = 1350 wide and stays 900 high.
  if (target > own)
    w = std::size_t(std::llround(double(g.height) * target));
  else
    h = std::size_t(std::llround(double(g.width) / target));
  if (w == 0 || h == 0 || w > kMaxMaskSide || h > kMaxMaskSide) return current.take();
  if (CGContextRef stretched = stretchedByMiddle(g, w, h)) current = ContextPtr(stretched);
  return current.take();
}

// Returns a new context holding the source turned about its centre, or null for a missing source,
// an angle that is not finite, or a failed allocation.
CGContextRef rotateContextByAngle(CGContextRef source, double degrees) {
  if (!source || !std::isfinite(degrees)) return nullptr;
  const double w = double(CGBitmapContextGetWidth(source)), h = double(CGBitmapContextGetHeight(source));
  const double a = degrees * M_PI / 180.0;
  // Just large enough for the turned picture; a quarter turn swaps the sides exactly.
  const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
  // The small slack absorbs rounding: the computed cosine of 90 degrees is not exactly 0, and the
  // tiny excess could push ceil one pixel too far. A 100 x 50 picture thus turns into exactly 50 x
  // 100. The lower bound keeps each side at 1 or more.
  const auto side = [](double v) { return std::size_t(std::max(1.0, std::ceil(v - 1e-9))); };
  const std::size_t tw = side(w * c + h * s), th = side(w * s + h * c);
  CGPtr<CGImage> picture(CGBitmapContextCreateImage(source));
  CGContextRef turned = ODQCreateBitmapContextLike(source, tw, th);
  if (!picture || !turned) {
    // The image is released by its holder, but this context is a raw reference and needs releasing
    // by hand.
    if (turned) CGContextRelease(turned);
    return nullptr;
  }
  CGContextSetShouldAntialias(turned, true);
  CGContextSetInterpolationQuality(turned, kCGInterpolationLow);
  // The origin goes to the centre of the new context before rotating, and the picture is drawn
  // centred on it. Rotating first would swing the picture about a corner and partly out of the
  // bitmap.
  CGContextTranslateCTM(turned, double(tw) / 2, double(th) / 2);
  CGContextRotateCTM(turned, a);
  CGContextDrawImage(turned, CGRectMake(-w / 2, -h / 2, w, h), picture.get());
  return turned;
}

CGContextRef loadMaskImageFitted(ODBContextManager* context, SInt64 maxWidth, SInt64 maxHeight, bool invert,
                                 const FSRef& file) {
  ContextPtr gray(openMaskAsGray(context, file));
  if (!gray) return nullptr;
  const double w = double(CGBitmapContextGetWidth(gray.get())), h = double(CGBitmapContextGetHeight(gray.get()));
  // A limit of 0 or less switches fitting off, and a mask that already fits is not enlarged.
  if (maxWidth > 0 && maxHeight > 0 && (w > double(maxWidth) || h > double(maxHeight))) {
    // Scaled down into the box, keeping the mask's aspect ratio.
    const double r = w / h;
    double fw = double(maxWidth), fh = double(maxHeight);
    // The box side that limits the mask stays and the other is derived from it. For an 800 x 400
    // mask and a 400 x 100 box, 4 > 2, so the height stays 100 and the width becomes 200.
    // Truncating keeps the result inside the box.
    if (fw / fh > r)
      fw = std::trunc(fh * r);
    else
      fh = std::trunc(fw / r);
    // A very thin mask could truncate to a side of 0, hence the minimum of 1.
    ContextPtr fitted(ODQCreateGrayBitmapContext(std::size_t(std::max(1.0, fw)), std::size_t(std::max(1.0, fh)), 8));
    CGPtr<CGImage> whole(CGBitmapContextCreateImage(gray.get()));
    if (!fitted || !whole) return nullptr;
    CGContextSetInterpolationQuality(fitted.get(), kCGInterpolationHigh);
    CGContextDrawImage(fitted.get(), ODQGetBitmapContextBounds(fitted.get()), whole.get());
    gray = std::move(fitted);
  }
  if (invert) {
    const Gray g = grayOf(gray.get());
    auto* d = const_cast<std::uint8_t*>(g.data);
    // Inverts in place and by width, so padding bytes at the row ends are not touched.
    for (std::size_t y = 0; y < g.height; ++y)
      for (std::size_t x = 0; x < g.width; ++x) d[y * g.rowBytes + x] = std::uint8_t(255 - d[y * g.rowBytes + x]);
  }
  return gray.take();
}

CGContextRef loadEdgeFrameMask(ODBContextManager* context, SInt64 width, SInt64 height, bool invert,
                               const FSRef& file) {
  ContextPtr gray(openMaskAsGray(context, file));
  if (!gray) return nullptr;
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  // Adjusting is the default when there is no preferences store; otherwise the stored setting
  // decides.
  const bool adjust = !defaults || defaults->boolForKey("ODAdjustEdgesAndFramesDependingAspectRatio");
  if (adjust) {
    // The extension is removed first, as the letters are looked for at the end of the name:
    // "edge_rs.png" is examined as "edge_rs".
    const std::string stem = std::filesystem::path(POSIXPathOfFSRef(&file)).stem().string();
    // The adjusted mask comes with a reference of its own, so dropping the old one in this
    // assignment is correct even when both are the same context.
    gray = ContextPtr(adjustEdgeFrameMaskToAspect(gray.get(), stem.c_str(), width, height));
  }
  if (gray && invert) {
    const Gray g = grayOf(gray.get());
    auto* d = const_cast<std::uint8_t*>(g.data);
    for (std::size_t y = 0; y < g.height; ++y)
      for (std::size_t x = 0; x < g.width; ++x) d[y * g.rowBytes + x] = std::uint8_t(255 - d[y * g.rowBytes + x]);
  }
  return gray.take();
}

// Writes rows row0 up to but excluding row1 of an alpha plane, sampling the mask bilinearly inside
// the placed rectangle and making all else fully transparent. It touches no rows outside that
// range and keeps its tables local, so bands can be processed independently. The mask must already
// be inverted, with 0 as opaque.
void applyEdgeMaskRows(const std::uint8_t* mask, std::size_t maskWidth, std::size_t maskHeight,
                       std::size_t maskRowBytes, void* alpha, std::size_t width, std::size_t height,
                       std::size_t alphaRowBytes, std::size_t alphaBits, double placeX, double placeTop,
                       double placeWidth, double placeHeight, bool keepOwn, std::size_t row0, std::size_t row1) {
  if (!mask || !alpha || maskWidth == 0 || maskHeight == 0 || !(placeWidth > 0) || !(placeHeight > 0)) return;
  const bool wide = alphaBits == 16;
  const unsigned full = wide ? 65535u : 255u;
  // Columns: the mask column pair and weight of each alpha column inside the rectangle.
  const double sx = double(maskWidth) / placeWidth, sy = double(maskHeight) / placeHeight;
  // A column belongs to the rectangle when its centre does, with the left edge included and the
  // right edge excluded. placeX = 2.5 and placeWidth = 3 give x0 = 2 and x1 = 5, so columns 2, 3
  // and 4. The row test below follows the same rule.
  const std::size_t x0 = std::size_t(std::clamp(std::ceil(placeX - 0.5), 0.0, double(width)));
  const std::size_t x1 = std::size_t(std::clamp(std::ceil(placeX + placeWidth - 0.5), 0.0, double(width)));
  std::vector<std::uint32_t> left(x1 > x0 ? x1 - x0 : 0);
  std::vector<std::uint16_t> weight(left.size());
  for (std::size_t x = x0; x < x1; ++x) {
    // Maps pixel centres to pixel centres. With a 4-pixel mask spread over 8 columns from 0,
    // column 3 gives 3.5 * 0.5 - 0.5 = 1.25: mask column 1, with weight 64 of 256 for its right
    // neighbour. Column 0 gives -0.25 and is clamped to the edge.
    const double m = std::clamp((double(x) + 0.5 - placeX) * sx - 0.5, 0.0, double(maskWidth - 1));
    const auto i = std::uint32_t(m);
    left[x - x0] = std::min<std::uint32_t>(i, std::uint32_t(maskWidth - 1));
    // Rounding can produce 256, the full weight of the right neighbour, which is why the table is
    // 16 bits wide and not 8.
    weight[x - x0] = std::uint16_t(std::lround((m - double(i)) * 256));
  }
  for (std::size_t y = row0; y < row1 && y < height; ++y) {
    auto* row8 = static_cast<std::uint8_t*>(alpha) + y * alphaRowBytes;
    auto* row16 = reinterpret_cast<std::uint16_t*>(row8);
    const double yc = double(y) + 0.5;
    const bool insideRow = yc >= placeTop && yc < placeTop + placeHeight && x1 > x0;
    // Rows outside the rectangle become fully transparent even with keepOwn, since the maximum of
    // any alpha and full is full.
    if (!insideRow) {
      if (wide)
        std::fill(row16, row16 + width, std::uint16_t(full));
      else
        std::memset(row8, int(full), width);
      continue;
    }
    const double m = std::clamp((yc - placeTop) * sy - 0.5, 0.0, double(maskHeight - 1));
    const auto top = std::size_t(m);
    // At the last mask row both samples are the same row, so nothing is read past the end; j does
    // the same for columns.
    const std::size_t bottom = std::min(top + 1, maskHeight - 1);
    const auto wy = unsigned(std::lround((m - double(top)) * 256));
    const std::uint8_t* a = mask + top * maskRowBytes;
    const std::uint8_t* b = mask + bottom * maskRowBytes;
    for (std::size_t x = 0; x < x0; ++x) wide ? void(row16[x] = std::uint16_t(full)) : void(row8[x] = std::uint8_t(full));
    for (std::size_t x = x1; x < width; ++x) wide ? void(row16[x] = std::uint16_t(full)) : void(row8[x] = std::uint8_t(full));
    for (std::size_t x = x0; x < x1; ++x) {
      const std::size_t i = left[x - x0], j = std::min<std::size_t>(i + 1, maskWidth - 1);
      const unsigned wx = weight[x - x0];
      const unsigned upper = unsigned(a[i]) * (256 - wx) + unsigned(a[j]) * wx;
      const unsigned lower = unsigned(b[i]) * (256 - wx) + unsigned(b[j]) * wx;
      // Each pair of weights sums to 256, so the total scale is 65536 and adding 32768 rounds to
      // nearest. With 255 at all four samples the result is exactly 255, so the narrowing below
      // loses nothing.
      const unsigned v8 = (upper * (256 - wy) + lower * wy + 32768) >> 16;  // 0..255
      if (wide) {
        // Multiplying by 257 spreads 0..255 over the whole 16-bit range: 255 becomes 65535.
        const auto v = std::uint16_t(v8 * 257);
        // The larger value is the more transparent one, so the mask can add to the layer's
        // existing transparency but not fill it in.
        row16[x] = keepOwn ? std::max(row16[x], v) : v;
      } else {
        const auto v = std::uint8_t(v8);
        row8[x] = keepOwn ? std::max(row8[x], v) : v;
      }
    }
  }
}

bool applyEdgeFromFile(ODBContextManager* context, ODDocumentData* document, const FSRef& file, CGRect imageRect,
                         CGRect maskRect) {
  // Written as !(x > 0) so that NaN sizes are refused along with zero and negative ones.
  if (!document || !(imageRect.size.width > 0) || !(imageRect.size.height > 0) || !(maskRect.size.width > 0) ||
      !(maskRect.size.height > 0))
    return false;
  const SInt64 W = document->bildPtr()->Breite, H = document->bildPtr()->Hoehe;
  if (W <= 0 || H <= 0) return false;
  // Loaded before the undo step, so a file that does not open changes nothing and leaves no step
  // behind. It is inverted because white in the mask means visible, while 0 means opaque in the
  // alpha.
  ContextPtr mask(loadEdgeFrameMask(context, W, H, true, file));
  if (!mask) return false;
  // Factors from the units of the two rectangles to picture pixels. If 800 pixels are shown 400
  // units wide, sx is 2, and a mask starting 50 units to the right of the picture starts at pixel
  // 100.
  const double sx = double(W) / imageRect.size.width, sy = double(H) / imageRect.size.height;
  const double px = (maskRect.origin.x - imageRect.origin.x) * sx, pw = maskRect.size.width * sx;
  // Measured upwards from the picture's bottom edge. With h = 600, pyUp = 100 and ph = 300, the
  // rectangle begins 600 - 400 = 200 rows below the top.
  const double pyUp = (maskRect.origin.y - imageRect.origin.y) * sy, ph = maskRect.size.height * sy;
  if (!std::isfinite(px) || !std::isfinite(pw) || !std::isfinite(pyUp) || !std::isfinite(ph)) return false;

  // Registered before the depth conversion and the new alpha, so that Undo also takes those back.
  registerUndoStep(context, document, kUndoActionAddEdge, kUndoEverything | kUndoPixels, true);
  CGContextRef image = getCurrentImageContext(document);
  const std::size_t bpp = image ? CGBitmapContextGetBitsPerPixel(image) : 0;
  if (bpp != 32 && bpp != 64) convertCurrentImageTo32Bit(context, document, true, false, 0);
  // Fetched again because the conversion can give the layer a different context.
  image = getCurrentImageContext(document);
  if (!image || (CGBitmapContextGetBitsPerPixel(image) != 32 && CGBitmapContextGetBitsPerPixel(image) != 64))
    return false;
  // Must be noted before the layer gets an alpha context. A layer's own alpha is combined with the
  // mask, whereas a newly made one is simply overwritten.
  const bool hadAlpha = getCurrentAlphaContext(document) != nullptr;
  if (!hadAlpha) makeCurrentLayerTransparent(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!alpha) return false;
  const std::size_t w = CGBitmapContextGetWidth(alpha), h = CGBitmapContextGetHeight(alpha);
  const Gray m = grayOf(mask.get());
  // Quartz rectangles run upwards; the alpha's rows run down from the top.
  const double placeTop = double(h) - (pyUp + ph);
  void* alphaRows = CGBitmapContextGetData(alpha);
  const std::size_t alphaRowBytes = CGBitmapContextGetBytesPerRow(alpha);
  const std::size_t alphaBits = CGBitmapContextGetBitsPerComponent(alpha);
  // Each band writes its own alpha rows and only reads the mask, so the order in which bands run
  // does not matter.
  forRowBands(h, w, [&](std::size_t first, std::size_t end) {
    applyEdgeMaskRows(m.data, m.width, m.height, m.rowBytes, alphaRows, w, h, alphaRowBytes, alphaBits, px, placeTop,
                      pw, ph, hadAlpha, first, end);
  });
  // Runs after all bands, when the alpha is complete.
  mergeAlphaIntoImageContext(document);

  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (p && getParamFillInvisibleWithWhite(p)) {
    // Every pixel that is not fully opaque is blended onto white; then nothing is
    // transparent any more and the picture keeps no alpha.
    const std::size_t iw = std::min(w, CGBitmapContextGetWidth(image)), ih = std::min(h, CGBitmapContextGetHeight(image));
    const bool wide = CGBitmapContextGetBitsPerPixel(image) == 64;
    auto* px8 = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
    const auto* al = static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha));
    const std::size_t ir = CGBitmapContextGetBytesPerRow(image), ar = CGBitmapContextGetBytesPerRow(alpha);
    for (std::size_t y = 0; y < ih; ++y) {
      std::uint8_t* row = px8 + y * ir;
      if (wide) {
        auto* r16 = reinterpret_cast<std::uint16_t*>(row);
        const auto* a16 = reinterpret_cast<const std::uint16_t*>(al + y * ar);
        for (std::size_t x = 0; x < iw; ++x) {
          // Inverted alpha: 0 is opaque and needs no blending, and t is the share of white to mix
          // in.
          const std::uint32_t t = a16[x];
          // The fourth sample of a 64-bit pixel is not colour and is set to full.
          if (t == 0) continue;
          for (int c = 0; c < 3; ++c)
            r16[4 * x + c] = std::uint16_t((std::uint64_t(r16[4 * x + c]) * (65535 - t) + 65535ull * t + 32767) / 65535);
          r16[4 * x + 3] = 65535;
        }
      } else {
        const std::uint8_t* a8 = al + y * ar;
        for (std::size_t x = 0; x < iw; ++x) {
          const std::uint32_t t = a8[x];
          if (t == 0) continue;
          row[4 * x] = 255;
          // Rounded blend towards white: a sample of 100 with t = 51 gives (100 * 204 + 255 * 51 +
          // 127) / 255 = 131. Byte 0 is not colour in this layout, so the loop starts at 1.
          for (int c = 1; c < 4; ++c) row[4 * x + c] = std::uint8_t((row[4 * x + c] * (255 - t) + 255 * t + 127) / 255);
        }
      }
    }
    // Comes after the blend, which still reads the alpha rows.
    setCurrentAlphaContext(document, nullptr);
  }
  touchImageRecord(document->bildPtr());
  return true;
}

}  // namespace od
