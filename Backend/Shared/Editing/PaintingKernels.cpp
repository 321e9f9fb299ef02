/*
 * Implements the pixel work of the painting tools: colour sampling, brush and round masks,
 * smudging, red eye removal, flood fill, contour selection and white correction. Points arrive in
 * y-up coordinates while bitmap memory starts with the top row, so rows are converted with h - 1 -
 * y. The fill and the magic pen share a path: sample a reference colour, let a flood fill set bits
 * in a visited mask, then turn those bits into changed pixels or a region. Functions that change a
 * document open an undo step first, and the tiled ones must keep the affected tiles before
 * drawing. In the grey tool masks 0 means paint and 255 means leave alone.
 */
#include "Backend/Shared/Editing/PaintingKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/FloodFill.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

std::uint8_t* contextBytes(CGContextRef c) { return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)); }

std::uint16_t loadPaintSample16(const std::uint8_t* p) {
  // Copies the two bytes instead of casting the pointer, because a 16-bit read through a byte
  // pointer may be misaligned and breaks the aliasing rules.
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

std::int64_t kernelPreference(ODBContextManager* context, const char* key) {
  // Without a context or a defaults object the preference counts as 0, which for the tolerances
  // means the strictest setting.
  ODUserDefaultsBridge* defaults = context ? context->userDefaults() : nullptr;
  return defaults ? defaults->integerForKey(key) : 0;
}

/// A point coordinate as a whole pixel index, truncated; far-off values stay far off
/// without overflowing the conversion.
std::int64_t truncatedPixel(double v) {
  // Only NaN differs from itself. It becomes -1, which a range check rejects and a clamping reader
  // turns into pixel 0.
  if (!(v == v)) return -1;
  // Converting a double outside the 64-bit range is undefined, so the value is limited first. The
  // cast cuts toward zero, so -0.5 becomes pixel 0 and not -1.
  return std::int64_t(std::clamp(v, -1e15, 1e15));
}

/// Channel sums of one sample at memory row `row`, column `col` (inside the context).
void addSample(const std::uint8_t* base, std::size_t rowBytes, std::size_t bpp, std::int64_t col, std::int64_t row,
               std::uint64_t sums[3]) {
  // Does no range check itself: row and col must already lie inside the bitmap, with row 0 at the
  // top of the picture.
  const std::uint8_t* p = base + std::size_t(row) * rowBytes;
  switch (bpp) {
    case 8:
      // Grey layers have one component, which is added to the three sums so that the average comes
      // out as a neutral colour.
      for (int i = 0; i < 3; ++i) sums[i] += p[col];
      break;
    case 16:
      for (int i = 0; i < 3; ++i) sums[i] += loadPaintSample16(p + 2 * col);
      break;
    case 32:
      // Skips byte 0 of the pixel, so the colour components are bytes 1 to 3.
      for (int i = 0; i < 3; ++i) sums[i] += p[4 * col + 1 + i];
      break;
    case 64:
      // In the 64-bit layout the colour comes first: samples 0 to 2 are read and sample 3 is left
      // out.
      for (int i = 0; i < 3; ++i) sums[i] += loadPaintSample16(p + 8 * col + 2 * i);
      break;
    // Other depths add nothing, but the caller still counts the sample, so the average is 0.
    default:
      break;
  }
}

/// Sampling shared by the context and document forms: `pick` chooses the context and
/// the column and memory row to read for each clamped sample.
template <class Pick>
void averageSamples(std::int64_t radius, SInt32 x, SInt32 y, std::int64_t width, std::int64_t height, bool sixteenBit,
                    bool eightBitPixels, SInt32 n, SInt32* index, RGBColor* color, Pick&& pick) {
  std::uint64_t sums[3] = {0, 0, 0};
  std::uint64_t count = 0;
  // With n below 1 or an empty picture no sample is taken, and the result is black with index 0.
  if (n >= 1 && width > 0 && height > 0) {
    // The callers pass n - 1 as the radius, so n = 1 reads one pixel, n = 2 a 3 x 3 square and n =
    // 3 a 5 x 5 square.
    for (std::int64_t dy = -radius; dy <= radius; ++dy)
      for (std::int64_t dx = -radius; dx <= radius; ++dx) {
        // Samples beyond the picture are moved to its edge instead of being dropped, so edge
        // pixels count more than once: at x = 0 with radius 1, column 0 is read twice and column 1
        // once.
        const std::int64_t sx = std::clamp<std::int64_t>(std::int64_t(x) + dx, 0, width - 1);
        const std::int64_t sy = std::clamp<std::int64_t>(std::int64_t(y) + dy, 0, height - 1);
        if (pick(sx, sy, sums)) ++count;
      }
  }
  std::uint64_t avg[3] = {0, 0, 0};
  // Divides only when something was read, which also avoids a division by zero. The quotient is
  // cut off, so a sum of 31 over 3 samples gives 10.
  if (count)
    for (int i = 0; i < 3; ++i) avg[i] = sums[i] / count;
  // Only 8-bit pixels have an index. For other depths the 0 that the callers stored beforehand
  // remains.
  if (index && eightBitPixels) *index = SInt32(avg[0]);
  if (!color) return;
  if (sixteenBit) {
    color->red = UInt16(avg[0]), color->green = UInt16(avg[1]), color->blue = UInt16(avg[2]);
  } else {
    assignRGBColor8(color, UInt8(avg[0]), UInt8(avg[1]), UInt8(avg[2]));
  }
}

/// Reads the sample (x, y) of a context (clamped into it) into the sums.
bool readClamped(CGContextRef c, std::int64_t x, std::int64_t y, std::uint64_t sums[3]) {
  if (!c || !CGBitmapContextGetData(c)) return false;
  const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(c)), h = std::int64_t(CGBitmapContextGetHeight(c));
  if (w < 1 || h < 1) return false;
  // Clamps again, although the caller has already limited the point to the document: the context
  // read here can be a layer or a floating selection of another size.
  x = std::clamp<std::int64_t>(x, 0, w - 1);
  y = std::clamp<std::int64_t>(y, 0, h - 1);
  addSample(contextBytes(c), CGBitmapContextGetBytesPerRow(c), CGBitmapContextGetBitsPerPixel(c), x, h - 1 - y, sums);
  return true;
}

/// The mask side for a radius, or 0 when the mask would be empty, not a number or
/// beyond the mask limit.
std::size_t maskSide(double side) {
  // Written as a negated comparison so that NaN is rejected too. The area is computed in floating
  // point, where a huge radius cannot wrap around to a small number.
  if (!(side >= 1) || side * side > double(kToolMaskPixelLimit)) return 0;
  // Cuts off the fraction: a radius of 2.4 gives 4.8 and thus a side of 4.
  return std::size_t(side);
}

/// The visited mask of the flood fills: one bit per pixel, rows padded to 32 pixels.
struct FillVisitedMask {
  std::uint8_t* bits = nullptr;
  std::size_t rowBytes = 0;
  FillVisitedMask(std::int64_t width, std::int64_t height) {
    // Rounds the row up to whole groups of 32 bits: a width of 33 takes 64 bits, or 8 bytes.
    SInt64 padded = width;
    roundUpToMultiple(&padded, 32);
    rowBytes = std::size_t(padded / 8);
    const std::uint64_t size = std::uint64_t(height) * rowBytes;
    // Divides the product back to detect an overflow of height x rowBytes. When the size does not
    // fit, or the height is not positive, bits stays null, and users of the mask must test for
    // that before reading it.
    if (height > 0 && (rowBytes == 0 || size / rowBytes == std::uint64_t(height)))
      bits = static_cast<std::uint8_t*>(allocateSizedBlock(size + 4096));
  }
  ~FillVisitedMask() { freeSizedBlock(&bits); }
  // The destructor frees the block, so a copy would free it a second time.
  FillVisitedMask(const FillVisitedMask&) = delete;
  FillVisitedMask& operator=(const FillVisitedMask&) = delete;
  // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask 0x80 >> 2 = 0x20.
  bool isSet(std::size_t row, std::size_t col) const { return bits[row * rowBytes + col / 8] & (0x80u >> (col % 8)); }
};

/// The 8-bit grey mask of a visited mask: 0 (paint) on set bits, 255 elsewhere.
CGContextRef createGreyMaskFromVisited(const FillVisitedMask& visited, std::size_t width, std::size_t height) {
  // The caller owns the returned context; null means that it could not be created.
  CGContextRef grey = ODQCreateGrayBitmapContext(width, height, 8);
  if (!grey) return nullptr;
  std::uint8_t* base = contextBytes(grey);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(grey);
  for (std::size_t row = 0; row < height; ++row) {
    std::uint8_t* out = base + row * rowBytes;
    for (std::size_t col = 0; col < width; ++col) out[col] = visited.isSet(row, col) ? 0 : 255;
  }
  return grey;
}

/// Makes the set pixels of the visited mask opaque (0) in an inverted-alpha context of
/// the same size.
/// The visited pixels of rows [first, end) opaque in the alpha.
void makeVisitedOpaque(CGContextRef alpha, const FillVisitedMask& visited, std::size_t first, std::size_t end) {
  const std::size_t w = CGBitmapContextGetWidth(alpha), h = CGBitmapContextGetHeight(alpha);
  // Clears whole samples, so the same loop serves 8-bit and 16-bit alpha.
  const std::size_t bytesPerSample = CGBitmapContextGetBitsPerPixel(alpha) / 8;
  std::uint8_t* base = contextBytes(alpha);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(alpha);
  // Limits the rows to the alpha's own height. The width is not checked against the mask, so the
  // caller has to make sure that both have the same size.
  for (std::size_t row = first; row < std::min(end, h); ++row) {
    std::uint8_t* out = base + row * rowBytes;
    for (std::size_t col = 0; col < w; ++col)
      if (visited.isSet(row, col)) std::memset(out + col * bytesPerSample, 0, bytesPerSample);
  }
}

/// The region of the visited mask's set bits over a width x height layer. Built from
/// the bit rows themselves rather than a 16-bit QuickDraw bitmap, whose row bytes and
/// bounds cannot hold layers wider than 262,136 (or 32,767) pixels.
std::shared_ptr<ODSelectionRegion> regionFromVisited(const FillVisitedMask& visited, std::int64_t width,
                                                     std::int64_t height) {
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{double(width), double(height)});
  if (!region) return nullptr;
  region->addBitRows(visited.bits, visited.rowBytes, width, height);
  return region;
}

std::uint32_t highBytesRGB(const RGBColor& c) {
  // Keeps the upper 8 bits of each component: red 0x1234, green 0x5678 and blue 0x9ABC give
  // 0x12569A. Colours that differ only in their low bytes become equal.
  return (std::uint32_t(c.red >> 8) << 16) + (std::uint32_t(c.green >> 8) << 8) + std::uint32_t(c.blue >> 8);
}

/// 3 x 3 box average of one row from the three source rows; `Sample` reads and writes
/// the component `k` of pixel `x`.
template <class T, int Components, int First, int Count>
void smudgeRow(const std::uint8_t* above, const std::uint8_t* middle, const std::uint8_t* below, std::uint8_t* out,
               std::size_t width) {
  // The three source rows must not overlap the output row, because a pixel already written would
  // otherwise flow into the average of its right neighbour.
  const std::uint8_t* rows[3] = {above, middle, below};
  auto at = [](const std::uint8_t* row, std::size_t x, int k) {
    T v;
    std::memcpy(&v, row + (x * Components + std::size_t(k)) * sizeof(T), sizeof(T));
    return v;
  };
  for (std::size_t x = 0; x < width; ++x) {
    // At the left and right edges the missing neighbour is replaced by the edge pixel itself, so
    // the divisor is 9 for edge pixels too.
    const std::size_t xl = x ? x - 1 : 0, xr = x + 1 < width ? x + 1 : x;
    for (int k = First; k < First + Count; ++k) {
      // Nine 16-bit samples add up to at most 589,815, so the sum and its double fit in 32 bits.
      // With the rounding below, a sum of 13 gives 35 / 18 = 1 and a sum of 14 gives 37 / 18 = 2.
      std::uint32_t sum = 0;
      for (const std::uint8_t* r : rows) sum += std::uint32_t(at(r, xl, k)) + at(r, x, k) + at(r, xr, k);
      // Half away from zero of sum / 9 for a non-negative sum.
      const T v = T((sum * 2 + 9) / 18);
      std::memcpy(out + (x * Components + std::size_t(k)) * sizeof(T), &v, sizeof(T));
    }
  }
}

void reportKernelInconsistency(const char* what) { std::fprintf(stderr, "[OD] Internal inconsistency: %s\n", what); }

}  // namespace

// ---- Sampling ------------------------------------------------------------------------------

void averageColorInContext(CGContextRef context, SInt32 x, SInt32 y, SInt32* index, RGBColor* color, SInt32 n) {
  if (index) *index = 0;
  if (!context) {
    if (color) *color = RGBColor{0, 0, 0};
    return;
  }
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  // Layers of up to 16 bits per pixel are sampled at a single pixel, whatever n asks for.
  const std::int64_t radius = bpp <= 16 ? 0 : std::int64_t(n) - 1;
  const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(context));
  const std::int64_t h = std::int64_t(CGBitmapContextGetHeight(context));
  averageSamples(radius, x, y, w, h, CGBitmapContextGetBitsPerComponent(context) == 16, bpp == 8, n, index, color,
                 [&](std::int64_t sx, std::int64_t sy, std::uint64_t sums[3]) {
                   return readClamped(context, sx, sy, sums);
                 });
}

void averageDocumentColorAtPoint(ODDocumentData* document, SInt32 x, SInt32 y, SInt32* index, RGBColor* color,
                                 SInt32 n) {
  if (index) *index = 0;
  // Without a document the index is 0, but the caller's colour keeps its old value.
  if (!document) return;
  const T_BildRecS* rec = document->bildPtr();
  CGContextRef layer = getCurrentImageContext(document);
  const std::int64_t radius = rec->BitsProPixel <= 16 ? 0 : std::int64_t(n) - 1;
  const auto region = hasSelectionRegion(document) ? copySelectionRegion(document) : nullptr;
  // A floating selection lies over the layer, so inside its region the visible colour comes from
  // its own context. Both the region and the context are needed for that; otherwise the layer is
  // read.
  CGContextRef floating = hasSelectionContext(document) ? getSelectionContext(document) : nullptr;
  const CGPoint floatOrigin = region ? region->bounds().origin : CGPoint{};
  const std::size_t layerBpp = layer ? CGBitmapContextGetBitsPerPixel(layer) : 0;
  averageSamples(radius, x, y, getImageWidth(document), getImageHeight(document),
                 getImageBitsPerComponent(document) == 16, layerBpp == 8, n, index, color,
                 [&](std::int64_t sx, std::int64_t sy, std::uint64_t sums[3]) {
                   // The origin of the region's bounds is pixel (0, 0) of the floating context:
                   // with an origin of (10, 20), the document point (12, 25) is read at (2, 5).
                   // The choice is made per sample, so an average on the border mixes both
                   // sources.
                   if (floating && region && region->hitTest(CGPointMake(double(sx), double(sy))))
                     return readClamped(floating, sx - std::int64_t(floatOrigin.x), sy - std::int64_t(floatOrigin.y),
                                        sums);
                   return readClamped(layer, sx, sy, sums);
                 });
}

// ---- Masks -----------------------------------------------------------------------------------

void createBrushMaskContext(CGContextRef* out, double radius, double flow, double hardness) {
  *out = nullptr;
  // The mask is as wide as the diameter. If the size is below one pixel or over the limit, out
  // stays null, and the caller has to check it.
  const std::size_t side = maskSide(2 * radius);
  if (!side) return;
  CGContextRef c = ODQCreateARGBBitmapContext(side, side);
  if (!c) return;
  // The alpha at the inner radius: a flow of 1 with a hardness of 0.5 gives 1 - 0.35 = 0.65. The
  // lower limit of 0.001 keeps the inner radius above zero for a soft brush with little flow.
  const double e = std::max(0.001, flow - 0.7 * (1 - hardness));
  // With e = 0.65 the inner radius is about 0.81 of the full one. With e = 1 it equals the full
  // radius, and the outer slope disappears.
  const double ri = radius * std::sqrt(e);
  std::uint8_t* base = contextBytes(c);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c);
  // A radial gradient of black from alpha flow (centre) to e (ri) to 0 (radius), nothing
  // beyond: each pixel takes the alpha at its centre's distance from (radius, radius).
  for (std::size_t row = 0; row < side; ++row) {
    std::uint8_t* p = base + row * rowBytes;
    // Takes the pixel's centre, half a pixel in, and flips the row so that dy points up.
    const double dy = (double(side - 1 - row) + 0.5) - radius;
    for (std::size_t col = 0; col < side; ++col, p += 4) {
      const double dx = double(col) + 0.5 - radius;
      const double d = std::sqrt(dx * dx + dy * dy);
      double a = 0;
      // Two straight slopes meet at the inner radius. For radius 10, flow 1 and hardness 0.5 it is
      // about 8.06; a pixel at half that distance gets 1 - 0.35 x 0.5 = 0.825. When the inner
      // radius equals the outer one, the second branch cannot be reached, so its divisor is not
      // zero there.
      if (d <= ri)
        a = ri > 0 ? flow + (e - flow) * (d / ri) : flow;
      else if (d <= radius)
        a = e * (radius - d) / (radius - ri);
      // Byte 0 holds the alpha, and the colour bytes stay 0, so the brush is black at any
      // strength: an alpha of 0.825 is stored as 210.
      p[0] = std::uint8_t(std::lround(std::clamp(a, 0.0, 1.0) * 255));
      p[1] = p[2] = p[3] = 0;
    }
  }
  *out = c;
}

void createRoundToolMask(CGContextRef* out, UInt32 radius, bool border, SInt32 smoothness) {
  *out = nullptr;
  // Widened to 64 bits because twice a large 32-bit radius would overflow.
  const std::uint64_t a = radius;
  // The border adds one pixel on each side. A radius of 0 without a border gives side 0, and out
  // stays null.
  const std::size_t side = maskSide(double(2 * a + (border ? 2 : 0)));
  if (!side) return;
  CGContextRef c = ODQCreateGrayBitmapContext(side, side, 8);
  if (!c) return;
  // Starts with 255 everywhere, which leaves the picture alone outside the disc.
  std::memset(contextBytes(c), 255, CGBitmapContextGetBytesPerRow(c) * side);
  if (a >= 1) {
    const double shift = border ? 1 : 0;
    const double l = double(smoothness) / 100;
    // Draws from the largest circle inward, and each smaller one covers the middle of the one
    // before, so only a ring of each level stays visible. In the opposite order the largest circle
    // would hide the rest.
    for (std::uint64_t e = 0; e < a; ++e) {
      const std::uint64_t n = a - 1 - e;
      long v = 0;
      // A radius of 1 has a single circle and would divide by zero below; it is drawn fully black
      // instead.
      if (a >= 2) {
        const double m = double(n) / double(a - 1);
        // The factor m runs from 1 at the rim to 0 in the centre, so the rim is 255 and the centre
        // 0. For radius 3 and smoothness 0 the levels are 255, 64 and 0. A larger smoothness
        // lowers the inner levels, and those below zero are clamped, which widens the black core.
        v = std::clamp<long>(std::lround((m * l + m * m - l) * 255), 0, 255);
      }
      RGBColor level;
      assignRGBColor8(&level, UInt8(v), UInt8(v), UInt8(v));
      ODQSetFillRGBColor(c, level);
      const double inset = double(e);
      CGContextFillEllipseInRect(
          c, CGRectMake(inset + shift, inset + shift, double(2 * a) - 2 * inset, double(2 * a) - 2 * inset));
    }
  }
  *out = c;
}

// ---- Smudge ----------------------------------------------------------------------------------

void DoSmudge(CGContextRef context) {
  if (!context || !CGBitmapContextGetData(context)) return;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(context);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  if (bpc != 8 && bpc != 16) {
    char message[64];
    std::snprintf(message, sizeof message, "%ld bits/component is unsupported", long(bpc));
    reportKernelInconsistency(message);
    return;
  }
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  if (!w || !h) return;
  // Works on copies of three rows, because the picture is overwritten from the top down and the
  // average needs the old values of the rows around it.
  std::uint8_t* buffers = static_cast<std::uint8_t*>(allocateSizedBlock(3 * std::uint64_t(rowBytes)));
  if (!buffers) return;
  std::uint8_t* base = contextBytes(context);
  std::uint8_t *above = buffers, *middle = buffers + rowBytes, *below = buffers + 2 * rowBytes;
  std::memcpy(middle, base, rowBytes);
  std::memcpy(above, base, rowBytes);  // the row before the first is the first
  for (std::size_t row = 0; row < h; ++row) {
    // Must be read before the current row is written. For the last row the index stays at h - 1,
    // so that row stands in for the missing one below.
    std::memcpy(below, base + std::min(row + 1, h - 1) * rowBytes, rowBytes);
    std::uint8_t* out = base + row * rowBytes;
    // The template numbers are components per pixel, first component to average and how many. The
    // 32-bit form starts at component 1 and the 64-bit form stops after three, so the fourth value
    // of a pixel keeps its content. Other combinations leave the picture unchanged.
    if (bpc == 8 && bpp == 8) smudgeRow<std::uint8_t, 1, 0, 1>(above, middle, below, out, w);
    else if (bpc == 8 && bpp == 32) smudgeRow<std::uint8_t, 4, 1, 3>(above, middle, below, out, w);
    else if (bpc == 16 && bpp == 16) smudgeRow<std::uint16_t, 1, 0, 1>(above, middle, below, out, w);
    else if (bpc == 16 && bpp == 64) smudgeRow<std::uint16_t, 4, 0, 3>(above, middle, below, out, w);
    // Rotates the pointers instead of copying rows; the buffer that is no longer needed receives
    // the next row from the picture.
    std::uint8_t* spent = above;
    above = middle, middle = below, below = spent;
  }
  // Frees through the original pointer, since the three row pointers have changed places by now.
  freeSizedBlock(&buffers);
}

// ---- Red eye -------------------------------------------------------------------------------

CGRect removeRedEyeAtPoint(ODBContextManager* context, ODDocumentData* document, double x, double y) {
  if (!document) return CGRectNull;
  // The step holds the tiles under the dot, not a copy of the whole layer.
  registerTiledUndoStep(context, document, kUndoActionRedEye, true);
  ODUserDefaultsBridge* defaults = context ? context->userDefaults() : nullptr;
  const double zoom = document->bildPtr()->displayXFak;
  // A zoom that is no number or not positive would make the disc unbounded.
  const double z = zoom > 0 && std::isfinite(zoom) ? zoom : 1;
  std::int64_t size = defaults ? defaults->integerForKey("redEyeSize") : 0;
  // Keeps the dot from vanishing when zoomed in: a size of 3 at zoom 8 would round to radius 0, so
  // the size is raised to 8, which gives radius 1. The raised size is also written back to the
  // preference.
  if (z > double(size)) {
    size = std::int64_t(std::min(z, 1e9));
    if (defaults) defaults->setValueForKey(PropertyValue(size), "redEyeSize");
  }
  // The size is measured on the screen, so it is divided by the zoom: a size of 20 at zoom 4 is a
  // radius of 5 image pixels.
  const double r = std::round(double(size) / z);
  CGContextRef mask = nullptr;
  // Checks the range before the cast, because converting a negative or too large double to UInt32
  // is undefined.
  if (r >= 0 && r <= double(UINT32_MAX)) createRoundToolMask(&mask, UInt32(r), false, 0);
  CGPtr<CGContext> maskHolder(mask);
  if (!mask) {
    // The step was opened above and has to be closed on this way out as well.
    endTiledUndoStep(document);
    reportFileError(context, -108, "", 0);
    return CGRectNull;
  }
  CGContextRef image = getCurrentImageContext(document);
  const double side = double(CGBitmapContextGetWidth(mask));
  // Black in the layer's own pixel format and the size of the mask; the mask decides how much of
  // it reaches the picture.
  CGPtr<CGContext> black(image ? ODQCreateBitmapContextLike(image, std::size_t(side), std::size_t(side)) : nullptr);
  CGRect changed = CGRectNull;
  if (black) {
    CGContextSetRGBFillColor(black.get(), 0, 0, 0, 1);
    CGContextFillRect(black.get(), ODQGetBitmapContextBounds(black.get()));
    // Centres the dot on the point: a side of 10 at x = 50 covers 45 to 55.
    const CGRect dot = CGRectMake(x - side / 2, y - side / 2, side, side);
    // The dot may start at a fraction of a pixel, so the area is widened by one pixel, rounded
    // outward and cut to the layer. This rectangle is both what undo keeps and what the caller
    // gets back as changed.
    changed = CGRectIntersection(CGRectIntegral(CGRectInset(dot, -1, -1)), ODQGetBitmapContextBounds(image));
    // Has to come before the drawing, or the step would hold the pixels already darkened.
    if (!CGRectIsNull(changed)) keepUndoTilesInRect(document, changed);
    ODQDrawContextThroughMask(black.get(), mask, image, nullptr, dot);
  }
  endTiledUndoStep(document);
  markDocumentChanged(document);
  return changed;
}

// ---- Paint bucket and magic pen --------------------------------------------------------------

namespace {

/// The layer's rectangle (origin bottom left) of the visited mask's set bits; null for none.
CGRect visitedBounds(const FillVisitedMask& visited, std::size_t w, std::size_t h) {
  // Starts with inverted limits, so that the first marked row sets them. If top is still h at the
  // end, nothing was marked.
  std::size_t top = h, bottom = 0, left = w, right = 0;
  const std::size_t bytes = (w + 7) / 8;
  for (std::size_t row = 0; row < h; ++row) {
    const std::uint8_t* bits = visited.bits + row * visited.rowBytes;
    std::size_t first = 0;
    while (first < bytes && !bits[first]) ++first;
    if (first == bytes) continue;
    // Needs no lower limit, because the row is known to contain a byte that is not zero.
    std::size_t last = bytes - 1;
    while (!bits[last]) --last;
    top = std::min(top, row), bottom = row;
    // Counts the zero bits before the first set one: the byte 0x20, moved to the top of the word,
    // has two, so the left edge is column 2 of that byte.
    left = std::min(left, first * 8 + std::size_t(__builtin_clz(unsigned(bits[first]) << 24)));
    // Gives the edge just after the last set bit: 0x20 has five zero bits below it, so the edge is
    // 8 - 5 = 3 columns into the byte.
    right = std::max(right, last * 8 + 8 - std::size_t(__builtin_ctz(unsigned(bits[last]))));
  }
  if (top == h) return CGRectNull;
  // The last byte may contain bits beyond the width, so the right edge is cut back to the layer.
  right = std::min(right, w);
  // Turns memory rows into y-up coordinates: rows 2 to 4 of 10 become y = 10 - 1 - 4 = 5 with a
  // height of 3.
  return CGRectMake(double(left), double(h - 1 - bottom), double(right - left), double(bottom - top + 1));
}

}  // namespace

CGRect fillAtPoint(ODBContextManager* context, ODDocumentData* document, double x, double y) {
  if (!document) return CGRectNull;
  T_BildRecS* rec = document->bildPtr();
  SInt32 referenceIndex = 0;
  RGBColor referenceColor{};
  // Samples one pixel through the document, so a point on a floating selection gives that
  // selection's colour as reference.
  averageDocumentColorAtPoint(document, SInt32(std::clamp<std::int64_t>(truncatedPixel(x), INT32_MIN, INT32_MAX)),
                              SInt32(std::clamp<std::int64_t>(truncatedPixel(y), INT32_MIN, INT32_MAX)),
                              &referenceIndex, &referenceColor, 1);
  // The step holds the tiles of the area the fill takes, found before it changes it.
  registerTiledUndoStep(context, document, kUndoActionFill, true);
  // Closes the undo step when the function returns, whichever of the exits below it takes.
  struct EndStep {
    ODDocumentData* document;
    ~EndStep() { endTiledUndoStep(document); }
  } endStep{document};
  CGContextRef image = getCurrentImageContext(document);
  if (!image || !CGBitmapContextGetData(image)) return CGRectNull;
  const int bpp = int(CGBitmapContextGetBitsPerPixel(image));
  std::uint64_t fill = 0, reference = 0;
  if (CGBitmapContextGetBitsPerComponent(image) == 16) {
    // Keeps the full 16 bits of each component, so deep layers are compared and filled without
    // losing the low bytes.
    auto pack48 = [](const RGBColor& c) {
      return (std::uint64_t(c.red) << 32) + (std::uint64_t(c.green) << 16) + std::uint64_t(c.blue);
    };
    fill = pack48(rec->VFarbe);
    reference = pack48(referenceColor);
  } else if (bpp == 8) {
    // A grey layer takes the high byte of the red component alone as its fill value.
    fill = rec->VFarbe.red >> 8;
    reference = std::uint64_t(std::uint32_t(referenceIndex));
  } else if (bpp == 32) {
    fill = highBytesRGB(rec->VFarbe);
    reference = highBytesRGB(referenceColor);
  }
  // The fill works in the layer's pixels, so every mask here has the layer's size: an
  // image-sized mask would be misaligned with (and read beyond) a smaller layer.
  const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(image)), h = std::int64_t(CGBitmapContextGetHeight(image));
  FillVisitedMask visited(w, h);
  if (!visited.bits) return CGRectNull;
  // The flood fill counts rows from the top, so y = 0 becomes row h - 1.
  const std::int64_t column = truncatedPixel(x), row = h - 1 - truncatedPixel(y);
  const int tolerance = int(kernelPreference(context, "fillTolerance"));
  const bool force = rec->FuellMuster != 1;
  // First the area alone, then (its tiles kept) the same fill over the marks cleared.
  floodFillWithColor(contextBytes(image), CGBitmapContextGetBytesPerRow(image), w, h, bpp, reference, fill, tolerance,
                     column, row, visited.bits, visited.rowBytes, force, true);
  const CGRect area = visitedBounds(visited, std::size_t(w), std::size_t(h));
  if (CGRectIsNull(area)) return CGRectNull;
  // Must stand between the two passes: the area is known only after the first, and the second
  // overwrites the pixels that undo needs.
  keepUndoTilesInRect(document, area);
  // Turns the area back into memory rows: with h = 10 and an area from y 5 to 8, the first row is
  // 2 and there are 3 rows.
  const std::size_t firstRow = std::size_t(double(h) - CGRectGetMaxY(area)), rows = std::size_t(area.size.height);
  // Clears only the rows of the area, since the rows outside it hold no marks. The second pass
  // then starts from an empty mask, just like the first.
  std::memset(visited.bits + firstRow * visited.rowBytes, 0, rows * visited.rowBytes);
  floodFillWithColor(contextBytes(image), CGBitmapContextGetBytesPerRow(image), w, h, bpp, reference, fill, tolerance,
                     column, row, visited.bits, visited.rowBytes, force);
  CGContextRef alpha = getCurrentAlphaContext(document);
  // The mask is indexed with the alpha's columns and rows, so an alpha of another size is left
  // alone.
  if (alpha && std::int64_t(CGBitmapContextGetWidth(alpha)) == w && std::int64_t(CGBitmapContextGetHeight(alpha)) == h)
    makeVisitedOpaque(alpha, visited, firstRow, firstRow + rows);
  if (rec->FuellMuster > 1) {
    CGPtr<CGContext> grey(createGreyMaskFromVisited(visited, std::size_t(w), std::size_t(h)));
    CGPtr<CGContext> pattern(ODQCreateARGBBitmapContext(std::size_t(w), std::size_t(h)));
    // If one of the two contexts cannot be created, the plain fill already done above stays, and
    // the smaller area is returned.
    if (grey && pattern) {
      CGPtr<CGColor> foreground(ODQCreateCGColorFromRGBColor(rec->VFarbe));
      CGPtr<CGColor> background(ODQCreateCGColorFromRGBColor(rec->HFarbe));
      CGContextSetStrokeColorWithColor(pattern.get(), foreground.get());
      ODQSetContextFillPattern(pattern.get(), rec->FuellMuster, foreground.get(), background.get());
      // Fills a whole layer-sized context with the pattern, so the pattern starts from the layer's
      // corner and not from the filled area; the grey mask then lets it through only on the marked
      // pixels.
      CGContextFillRect(pattern.get(), ODQGetBitmapContextBounds(pattern.get()));
      // Drawn through the mask over the whole layer: its tiles are kept whole as well.
      keepUndoTilesInRect(document, ODQGetBitmapContextBounds(image));
      ODQDrawContextThroughMask(pattern.get(), grey.get(), image, nullptr, ODQGetBitmapContextBounds(image));
      return ODQGetBitmapContextBounds(image);
    }
  }
  return area;
}

std::shared_ptr<ODSelectionRegion> FindOutContour(ODBContextManager* context, ODDocumentData* document, double x,
                                                  double y) {
  CGContextRef image = document ? getCurrentImageContext(document) : nullptr;
  if (!image || !CGBitmapContextGetData(image)) return nullptr;
  const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(image)), h = std::int64_t(CGBitmapContextGetHeight(image));
  FillVisitedMask visited(w, h);
  if (!visited.bits) return nullptr;
  SInt32 referenceIndex = 0;
  RGBColor referenceColor{};
  averageDocumentColorAtPoint(document, SInt32(std::clamp<std::int64_t>(truncatedPixel(x), INT32_MIN, INT32_MAX)),
                              SInt32(std::clamp<std::int64_t>(truncatedPixel(y), INT32_MIN, INT32_MAX)),
                              &referenceIndex, &referenceColor, 1);
  const int bpp = int(CGBitmapContextGetBitsPerPixel(image));
  // Uses 8 bits per component for 64-bit layers too, unlike the paint fill above, which keeps all
  // 16 bits there.
  const std::uint32_t reference = bpp < 16 ? (bpp == 8 ? std::uint32_t(referenceIndex) & 0xFF : 0)
                                           : highBytesRGB(referenceColor);
  floodFillSelectionMask(contextBytes(image), CGBitmapContextGetBytesPerRow(image), w, h, bpp, reference,
                         int(kernelPreference(context, "magicPenTolerance")), truncatedPixel(x), h - 1 - truncatedPixel(y),
                         visited.bits, visited.rowBytes);
  // The region is in the layer's own coordinates; a caller that needs image coordinates has to
  // move it.
  auto region = regionFromVisited(visited, w, h);
  if (!region) reportKernelInconsistency("Can't create ODSelectionRegion from bitMap");
  return region;
}

void selectWithMagicPen(ODBContextManager* context, ODDocumentData* document, bool extend, double x, double y) {
  if (!document) return;
  // Runs before the colour is sampled, because the sample would otherwise be taken from a floating
  // selection that is about to end.
  if (!extend) endFloatingSelection(context, document, true);
  auto region = FindOutContour(context, document, x, y);
  if (!region) return;
  // The contour was found in the layer's pixels, while the document's selection is kept in image
  // coordinates, so the region is moved before it is added.
  moveRegionToImageCoordinates(document, region.get());
  if (CGRectIsEmpty(region->bounds())) return;
  // Hands the region over; it must not be used after this line.
  addRegionToSelection(context, document, std::move(region));
  saveLastSelectionPath(context, document);
}

// ---- White correction ------------------------------------------------------------------------

namespace {

/// The corrected value of every level of each of the three components: the same for
/// every pixel, so one table per component serves the whole picture.
std::vector<std::uint16_t> whiteCorrectionTable(const double factor[3], const std::uint32_t divisor[3], bool scale,
                                                std::uint32_t maximum) {
  // Holds one block of maximum + 1 entries per component: 768 entries for 8-bit and 196,608 for
  // 16-bit pictures.
  std::vector<std::uint16_t> table(3 * (std::size_t(maximum) + 1));
  for (int k = 0; k < 3; ++k)
    for (std::uint32_t c = 0; c <= maximum; ++c) {
      // Scaling multiplies by the factor and caps the result. Otherwise the reference level is
      // stretched to the maximum: with a divisor of 200 in an 8-bit picture, level 100 becomes
      // 127, and levels from 200 up become 255.
      const std::uint32_t v = scale ? std::uint32_t(std::min<double>(maximum, std::round(double(c) * factor[k])))
                              : c < divisor[k] ? std::uint32_t(std::uint64_t(c) * maximum / divisor[k])
                                               : maximum;
      table[std::size_t(k) * (std::size_t(maximum) + 1) + c] = std::uint16_t(v);
    }
  return table;
}

// Corrects the picture in place, in bands of rows on the pool: each pixel is read and
// written once, by one thread.
template <class T, int Stride, int First>
void correctWhiteRows(std::uint8_t* base, std::size_t rowBytes, std::size_t w, std::size_t h,
                      const std::vector<std::uint16_t>& table, std::uint32_t maximum) {
  const std::uint16_t* levels[3] = {table.data(), table.data() + (std::size_t(maximum) + 1),
                                    table.data() + 2 * (std::size_t(maximum) + 1)};
  // Each new pixel depends only on its own old value, so the bands need no copy of the picture and
  // no order among themselves.
  forRowBands(h, w * Stride * sizeof(T), [&](std::size_t from, std::size_t to) {
    for (std::size_t row = from; row < to; ++row) {
      std::uint8_t* p = base + row * rowBytes;
      for (std::size_t x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) {
          std::uint8_t* at = p + (x * Stride + std::size_t(First + k)) * sizeof(T);
          // The level is used as an index without a check, so the table must cover the full range
          // of T: 255 for bytes and 65535 for 16-bit samples.
          T c;
          std::memcpy(&c, at, sizeof(T));
          const T out = T(levels[k][c]);
          std::memcpy(at, &out, sizeof(T));
        }
    }
  });
}

}  // namespace

bool pickWhiteReference(CGContextRef context, double x, double y, std::int64_t reference[3]) {
  if (!context || !CGBitmapContextGetData(context)) return false;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  // Only colour layouts are accepted; grey layers have no three components to compare.
  if (bpp != 32 && bpp != 64) return false;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  // The picked point must lie on the picture: reading outside it would read memory that
  // is not the image's.
  const std::int64_t px = truncatedPixel(x), py = truncatedPixel(y);
  if (px < 0 || py < 0 || px >= std::int64_t(w) || py >= std::int64_t(h)) return false;
  const std::uint8_t* p =
      contextBytes(context) + std::size_t(std::int64_t(h) - 1 - py) * CGBitmapContextGetBytesPerRow(context);
  // The values are in the picture's own range, 0 to 255 or 0 to 65535, and reference is left
  // untouched when the function returns false.
  for (int k = 0; k < 3; ++k)
    reference[k] = bpp == 32 ? p[std::size_t(px) * 4 + 1 + std::size_t(k)]
                             : loadPaintSample16(p + std::size_t(px) * 8 + 2 * std::size_t(k));
  return true;
}

void applyWhiteCorrectionToContext(CGContextRef context, bool pick, SInt32 red, SInt32 green, SInt32 blue, double x,
                                   double y, bool scale) {
  if (!context || !CGBitmapContextGetData(context)) return;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  if (bpp != 32 && bpp != 64) return;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  std::uint8_t* base = contextBytes(context);
  std::int64_t reference[3] = {red, green, blue};
  // A picked pixel replaces the three colour arguments. If the point misses the picture, nothing
  // is changed.
  if (pick && !pickWhiteReference(context, x, y, reference)) return;
  std::uint32_t divisor[3];
  double factor[3];
  // Scaling aims at the mean of the reference: for 200, 220 and 240 the factors are 1.1, 1 and
  // about 0.917, so that colour becomes a neutral 220. Without scaling the same colour becomes
  // full white.
  const double mean = double(reference[0] + reference[1] + reference[2]) / 3;
  const std::uint32_t maximum = bpp == 32 ? 255 : 65535;
  for (int k = 0; k < 3; ++k) {
    const std::int64_t m = std::clamp<std::int64_t>(reference[k], 0, maximum);
    // Replaces 0 by 1 because both methods divide by this value.
    divisor[k] = m == 0 ? 1 : std::uint32_t(m);
    // Very dark components keep the factor 1, since dividing by 1 or 2 would blow the channel up.
    factor[k] = divisor[k] < 3 ? 1 : mean / double(divisor[k]);
  }
  const std::vector<std::uint16_t> table = whiteCorrectionTable(factor, divisor, scale, maximum);
  if (bpp == 32) correctWhiteRows<std::uint8_t, 4, 1>(base, rowBytes, w, h, table, maximum);
  else correctWhiteRows<std::uint16_t, 4, 0>(base, rowBytes, w, h, table, maximum);
}

void applyWhiteCorrectionToDocument(ODBContextManager* context, ODDocumentData* document, bool pick, SInt32 red,
                                    SInt32 green, SInt32 blue, double x, double y, bool scale) {
  if (!document) return;
  // Registered before the correction, because the pixels are changed in place and clipped levels
  // cannot be computed back.
  registerUndoStep(context, document, kUndoActionWhiteCorrection, kUndoPixels, true);
  applyWhiteCorrectionToContext(getCurrentImageContext(document), pick, red, green, blue, x, y, scale);
}

void correctWhitePointAtImagePoint(ODBContextManager* context, ODDocumentData* document, SInt32 kind, double x,
                                   double y) {
  if (!document || document->bildPtr()->BitsProPixel < 32) return;
  // Passes zeros as the colour because the picked pixel supplies it; any kind other than 0 selects
  // scaling to the mean instead of stretching to white.
  applyWhiteCorrectionToDocument(context, document, true, 0, 0, 0, x, y, kind != 0);
}

}  // namespace od
