/*
 * Turns pictures by an arbitrary angle and lays one picture over another by a pair of matching
 * points. A turn computes the box around the rotated corners, whose offsets tie canvas coordinates
 * to source coordinates, and then either walks the canvas pixels and looks up their source
 * positions or has Quartz draw through an affine transform. For documents the pixel walk is taken
 * when the rotation algorithm is not 0 or the depth is below 8 bits. The document functions build
 * their new contexts first, then register undo, and install the results after that, so early
 * failures leave the old contexts installed.
 */
#include "Backend/Shared/ImageOps/FreeRotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageOps/TurnSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

using turns::PixelView;
using ContextPtr = CGPtr<CGContext>;

// Grows the box to take in one more point. The bounds must already hold a real point, otherwise
// the starting values themselves become part of the box. std::round takes halves away from zero,
// so 2.5 becomes 3 and -2.5 becomes -3.
void extendRoundedBounds(SInt32* minX, SInt32* maxX, SInt32* minY, SInt32* maxY, double x, double y) {
  const double rx = std::round(x), ry = std::round(y);
  if (rx < *minX) *minX = SInt32(rx);
  if (rx > *maxX) *maxX = SInt32(rx);
  if (ry < *minY) *minY = SInt32(ry);
  if (ry > *maxY) *maxY = SInt32(ry);
}

// Gives the size of the box around the turned picture and the offsets that move its smallest
// corner to (0, 0). A 4 x 2 picture turned by 90 degrees needs a 2 x 4 canvas. Rounding the
// corners also removes the tiny residue that the cosine of 90 degrees leaves in floating point.
// The angle must be the one later used in RotationMapping, or the offsets will not fit the
// mapping.
TurnedCanvas computeTurnedCanvas(SInt64 width, SInt64 height, double degrees) {
  const double a = -degrees * turns::kPi / 180.0, s = std::sin(a), c = std::cos(a);
  const double corners[4][2] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
  // The box starts from the first corner rather than from +-32000, which a picture
  // wider or taller than that would not have reached.
  SInt32 minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    double x = 0, y = 0;
    rotateVectorByCosSin(&x, &y, corners[i][0], corners[i][1], s, c);
    if (i == 0) {
      minX = maxX = SInt32(std::round(x));
      minY = maxY = SInt32(std::round(y));
    }
    extendRoundedBounds(&minX, &maxX, &minY, &maxY, x, y);
  }
  // The offsets are the negated minimum: a box from -4 to 0 has size 4 and offset 4, so canvas
  // position 0 corresponds to -4 before the shift.
  return {SInt64(maxX) - minX, SInt64(maxY) - minY, -SInt64(minX), -SInt64(minY)};
}

namespace {

/// Both samplers: the four neighbours of (x, y) as alpha, red, green, blue, blended.
template <int Bits>
void sampleBilinear(const std::uint8_t* source, std::size_t width, std::size_t height, std::size_t rowBytes,
                    std::uint8_t* dstRow, std::size_t dstIndex, double x, double y, const unsigned fill[3],
                    bool sourceHasAlpha, bool addAlpha) {
  constexpr unsigned kMax = Bits == 8 ? 255u : 65535u;
  // The whole part selects the upper left neighbour and the fraction gives the weights. At x =
  // 2.25 the columns are 2 and 3 with weights 0.75 and 0.25, so samples of 100 and 200 blend to
  // 125.
  const double u = std::floor(x), v = std::floor(y), w = x - u, t = y - v;
  double n[4][4];  // per neighbour: alpha, red, green, blue
  for (int k = 0; k < 4; ++k) {
    // Bit 0 of k selects the column and bit 1 the row, which gives the order upper left, upper
    // right, lower left, lower right that the blend below relies on.
    const double cx = u + (k & 1), cy = v + (k >> 1);
    if (cx >= 0 && cy >= 0 && cx < double(width) && cy < double(height)) {
      // Bits / 2 is the pixel size in bytes for four components: 4 at 8 bits and 8 at 16 bits.
      const std::uint8_t* px = source + std::size_t(cy) * rowBytes + std::size_t(cx) * (Bits / 2);
      std::uint16_t c[4];
      loadPixelComponents(c, px, Bits, Bits == 8);
      // Without source alpha the fourth component is ignored and the neighbour counts as opaque,
      // whatever that component holds.
      n[k][0] = sourceHasAlpha ? c[0] : kMax;
      for (int i = 1; i < 4; ++i) n[k][i] = c[i];
    } else {
      // A neighbour outside the picture contributes the fill colour with alpha 0. Along the border
      // this fades the colour into the fill and, when alpha is kept, the coverage towards
      // transparent.
      n[k][0] = 0;
      for (int i = 1; i < 4; ++i) n[k][i] = fill[i - 1];
    }
  }
  unsigned out[4];
  for (int i = 0; i < 4; ++i) {
    const double value = (n[0][i] * (1 - w) + n[1][i] * w) * (1 - t) + (n[2][i] * (1 - w) + n[3][i] * w) * t;
    out[i] = unsigned(std::clamp(std::nearbyint(value), 0.0, double(kMax)));
  }
  // When the result carries no alpha, the edge coverage computed above is discarded and the pixel
  // is written as opaque.
  if (!sourceHasAlpha && !addAlpha) out[0] = kMax;
  if constexpr (Bits == 8) {
    std::uint8_t* p = dstRow + dstIndex * 4;
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(out[i]);
  } else {
    std::uint8_t* p = dstRow + dstIndex * 8;
    // The 8-bit layout stores alpha first, the 16-bit one stores it last, with the low byte of
    // each component first.
    const unsigned rgba[4] = {out[1], out[2], out[3], out[0]};
    for (int i = 0; i < 4; ++i) {
      p[2 * i] = std::uint8_t(rgba[i]);
      p[2 * i + 1] = std::uint8_t(rgba[i] >> 8);
    }
  }
}

// Samples of 1, 2 or 4 bits are packed from the high end of each byte. With 2 bits, sample 5
// starts at bit 10, which is byte 1 with a shift of 4. The depth has to divide 8, since a sample
// that crossed into the next byte would not be read whole.
inline unsigned readBits(const std::uint8_t* row, std::size_t x, int bits) {
  const std::size_t bit = x * std::size_t(bits);
  const int shift = 8 - bits - int(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

inline void writeBits(std::uint8_t* row, std::size_t x, int bits, unsigned value) {
  const std::size_t bit = x * std::size_t(bits);
  const int shift = 8 - bits - int(bit % 8);
  const unsigned mask = ((1u << bits) - 1) << shift;
  // Clears just this sample's bits before setting them, so its neighbours in the same byte
  // survive. Because this reads and rewrites a whole byte, two threads must not work on the same
  // row.
  row[bit / 8] = std::uint8_t((row[bit / 8] & ~mask) | ((value << shift) & mask));
}

// Fills the canvas rows from firstRow up to, but not including, endRow by turning each canvas
// position back into the source. Walking the canvas rather than the source leaves no holes. The
// interpolating branch writes all pixels of its rows, while the nearest-pixel branch skips those
// that fall outside the source, so the caller must have filled the canvas beforehand.
void mapRows(const std::uint8_t* src, std::size_t srcRowBytes, std::size_t srcW, std::size_t srcH, std::uint8_t* dst,
             std::size_t dstRowBytes, std::size_t dstW, const RotationMapping& m, std::size_t firstRow,
             std::size_t endRow) {
  const int bpp = m.bitsPerPixel;
  const double a = m.degrees * turns::kPi / 180.0;
  // Other depths drop through to the nearest-pixel branch even when interpolation is requested;
  // blending is written for four-component pixels, and palette indexes could not be averaged
  // anyway.
  if (m.interpolate && (bpp == 32 || bpp == 64)) {
    const double ca = std::cos(a), sa = std::sin(a);
    // The fill colour has 16 bits per channel, so the 8-bit sampler gets the upper byte: 65535
    // becomes 255.
    const unsigned fill8[3] = {unsigned(m.fill.red >> 8), unsigned(m.fill.green >> 8), unsigned(m.fill.blue >> 8)};
    const unsigned fill16[3] = {m.fill.red, m.fill.green, m.fill.blue};
    for (std::size_t y = firstRow; y < endRow; ++y) {
      std::uint8_t* out = dst + y * dstRowBytes;
      const double yy = double(SInt64(y) - m.offsetY);
      for (std::size_t x = 0; x < dstW; ++x) {
        const double xx = double(SInt64(x) - m.offsetX);
        const double fx = ca * xx - sa * yy, fy = sa * xx + ca * yy;
        if (bpp == 32)
          sampleBilinear<8>(src, srcW, srcH, srcRowBytes, out, x, fx, fy, fill8, m.sourceHasAlpha, m.addAlpha);
        else
          sampleBilinear<16>(src, srcW, srcH, srcRowBytes, out, x, fx, fy, fill16, m.sourceHasAlpha, m.addAlpha);
      }
    }
    return;
  }
  // 16.16 fixed point. The products are 64-bit: c x xx passes 2^31 from 32,768 pixels on.
  const auto c = std::int64_t(std::nearbyint(std::cos(a) * 65536.0));
  const auto s = std::int64_t(std::nearbyint(std::sin(a) * 65536.0));
  const std::size_t pixelBytes = std::size_t(bpp) / 8;
  const auto w = std::int64_t(srcW), h = std::int64_t(srcH);
  for (std::size_t y = firstRow; y < endRow; ++y) {
    std::uint8_t* out = dst + y * dstRowBytes;
    const std::int64_t yy = std::int64_t(y) - m.offsetY;
    // The share of the row is constant along it and is computed once. It is truncated separately
    // from the column share, so merging the two into one division would select different source
    // pixels.
    const std::int64_t rowX = (s * yy) / 65536, rowY = (c * yy) / 65536;
    // The sums start at the value for column 0, which lies -offsetX from the turning origin, and
    // then grow by c and s per pixel instead of being multiplied anew. At 30 degrees s is 32768,
    // half of 65536, so the source row advances by one for every two canvas pixels.
    std::int64_t sumX = c * -m.offsetX, sumY = s * -m.offsetX;
    for (std::size_t x = 0; x < dstW; ++x, sumX += c, sumY += s) {
      const std::int64_t sx = sumX / 65536 - rowX, sy = sumY / 65536 + rowY;
      // Leaves the canvas pixel at its existing fill colour.
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const std::uint8_t* in = src + std::size_t(sy) * srcRowBytes;
      if (bpp < 8)
        writeBits(out, x, bpp, readBits(in, std::size_t(sx), bpp));
      else
        std::memcpy(out + x * pixelBytes, in + std::size_t(sx) * pixelBytes, pixelBytes);
    }
  }
}

/// 32 or 64 bits of four RGB components: the layouts that can interpolate and carry alpha.
bool isFourComponentRGB(CGContextRef c) {
  const PixelView p(c);
  // The colour model is checked as well as the depth because CMYK has 32-bit pixels too, and its
  // fourth component is a colour that must not be treated as alpha.
  return p.valid() && CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) == kCGColorSpaceModelRGB &&
         ((p.bitsPerComponent == 8 && p.bitsPerPixel == 32) || (p.bitsPerComponent == 16 && p.bitsPerPixel == 64));
}

void runMapping(CGContextRef source, CGContextRef destination, const RotationMapping& mapping) {
  const PixelView s(source), d(destination);
  mapRotatedPixels(s.base, s.rowBytes, s.width, s.height, d.base, d.rowBytes, d.width, d.height, mapping);
}

/// The part of the context that starts at (left, top) (rows from the top) of width x
/// height; null when it cannot be made.
CGContextRef cutContext(CGContextRef context, SInt64 left, SInt64 top, SInt64 width, SInt64 height) {
  // Margins larger than the canvas lead to sizes below 1 here; the check has to come before the
  // conversion to an unsigned size.
  if (width < 1 || height < 1) return nullptr;
  ContextPtr out(ODQCreateBitmapContextLike(context, std::size_t(width), std::size_t(height)));
  if (!out) return nullptr;
  const double fullHeight = double(CGBitmapContextGetHeight(context));
  // Quartz measures from the bottom edge while top counts from the upper one. In a context 100
  // high, a part 30 high that starts at top 10 has its lower edge at 100 - 10 - 30 = 60.
  ODQCopyContextRect(context, out.get(), nullptr,
                     CGRectMake(double(left), fullHeight - double(top) - double(height), double(width),
                                double(height)),
                     ODQGetBitmapContextBounds(out.get()));
  return out.take();
}

}  // namespace

void sampleBilinearARGB8(const std::uint8_t* source, std::size_t width, std::size_t height, std::size_t rowBytes,
                         std::uint8_t* dstRow, std::size_t dstIndex, double x, double y, std::uint8_t fillRed,
                         std::uint8_t fillGreen, std::uint8_t fillBlue, bool sourceHasAlpha, bool addAlpha) {
  const unsigned fill[3] = {fillRed, fillGreen, fillBlue};
  sampleBilinear<8>(source, width, height, rowBytes, dstRow, dstIndex, x, y, fill, sourceHasAlpha, addAlpha);
}

void sampleBilinearRGBA16(const std::uint8_t* source, std::size_t width, std::size_t height, std::size_t rowBytes,
                          std::uint8_t* dstRow, std::size_t dstIndex, double x, double y, std::uint16_t fillRed,
                          std::uint16_t fillGreen, std::uint16_t fillBlue, bool sourceHasAlpha, bool addAlpha) {
  const unsigned fill[3] = {fillRed, fillGreen, fillBlue};
  sampleBilinear<16>(source, width, height, rowBytes, dstRow, dstIndex, x, y, fill, sourceHasAlpha, addAlpha);
}

// Checks the arguments and spreads the rows over bands. A null buffer, an angle that is not finite
// or an unsupported depth returns before anything is written. The buffers must not overlap, since
// source pixels are read in turned order while the destination is being written.
void mapRotatedPixels(const std::uint8_t* source, std::size_t sourceRowBytes, std::size_t sourceWidth,
                      std::size_t sourceHeight, std::uint8_t* destination, std::size_t destinationRowBytes,
                      std::size_t destinationWidth, std::size_t destinationHeight, const RotationMapping& mapping) {
  const int bpp = mapping.bitsPerPixel;
  if (!source || !destination || !std::isfinite(mapping.degrees) ||
      !(bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 32 || bpp == 64))
    return;
  // Rows never share bytes, so bands of rows may run on several threads, packed
  // depths included.
  const std::size_t work = destinationWidth * (mapping.interpolate ? 8 : 1);
  turns::forRowBands(destinationHeight, work, [&](std::size_t first, std::size_t end) {
    mapRows(source, sourceRowBytes, sourceWidth, sourceHeight, destination, destinationRowBytes, destinationWidth,
            mapping, first, end);
  });
}

// Returns a new context that the caller owns, or null on failure. The source is not left
// untouched: its fourth component is overwritten before the mapping, either from the alpha context
// or with a constant. resultHasAlpha tells whether the returned pixels carry alpha and is false on
// every early return.
CGContextRef createRotatedContextByMapping(CGContextRef source, CGContextRef alpha, SInt32 algorithm, RGBColor fill,
                                           bool interpolate, bool addAlpha, double degrees, bool* resultHasAlpha) {
  if (resultHasAlpha) *resultHasAlpha = false;
  const PixelView s(source);
  if (!s.valid() || !std::isfinite(degrees)) return nullptr;
  RotationMapping m;
  m.bitsPerPixel = int(s.bitsPerPixel);
  // The mapping runs from canvas to source, so it uses the opposite angle. Callers that already
  // think in mapping direction pass -a to cancel this.
  m.degrees = -degrees;
  m.fill = fill;
  // Other layouts keep the defaults of RotationMapping for these three settings. A new alpha is
  // added only with interpolation, a nonzero algorithm and no existing alpha.
  if (isFourComponentRGB(source)) {
    m.sourceHasAlpha = alpha != nullptr;
    m.addAlpha = algorithm != 0 && !alpha && interpolate && addAlpha;
    m.interpolate = interpolate;
  }
  // Takes the already negated angle, the same one the mapping uses, so that size and offsets fit
  // together.
  const TurnedCanvas canvas = computeTurnedCanvas(SInt64(s.width), SInt64(s.height), m.degrees);
  if (canvas.width < 1 || canvas.height < 1) return nullptr;
  m.offsetX = canvas.offsetX;
  m.offsetY = canvas.offsetY;
  ContextPtr out(ODQCreateBitmapContextLike(source, std::size_t(canvas.width), std::size_t(canvas.height)));
  if (!out) return nullptr;
  // Has to precede the mapping, because pixels without a source position are skipped there and
  // show this colour.
  turns::fillContext(out.get(), fill);
  // The alpha component of RGB only: the fourth component of CMYK is a colour.
  if (m.sourceHasAlpha)
    ODQWriteInvertedMaskIntoAlpha(source, alpha);
  else if (s.bitsPerPixel >= 32)
    ODQSetUnusedComponent(source, 1.0);
  runMapping(source, out.get(), m);
  if (resultHasAlpha) *resultHasAlpha = m.sourceHasAlpha || m.addAlpha;
  return out.take();
}

void drawRotatedImage(CGImageRef image, CGContextRef context, double degrees, CGRect rect) {
  if (!image || !context) return;
  const auto w = std::size_t(std::max(0.0, std::round(rect.size.width)));
  const auto h = std::size_t(std::max(0.0, std::round(rect.size.height)));
  // The image is first drawn at the rounded target size into a context of its own, so the
  // transform below only has to move and turn it.
  ContextPtr picture(ODQCreateBitmapContextLike(context, w, h));
  if (!picture) return;
  CGContextDrawImage(picture.get(), ODQGetBitmapContextBounds(picture.get()), image);
  const CGAffineTransform turn = CGAffineTransformMakeRotation(degrees * turns::kPi / 180.0);
  const CGRect turned = CGRectApplyAffineTransform(rect, turn);
  // The steps apply in the order they are concatenated: move to the rectangle's origin, turn, then
  // shift the turned box to (0, 0). A 4 x 2 rectangle at the origin turned by 90 degrees spans -2
  // to 0 horizontally, so the last step moves it right by 2.
  CGAffineTransform place = CGAffineTransformMakeTranslation(rect.origin.x, rect.origin.y);
  place = CGAffineTransformConcat(place, turn);
  place = CGAffineTransformConcat(place, CGAffineTransformMakeTranslation(-turned.origin.x, -turned.origin.y));
  drawContextTransformed(picture.get(), context, place);
}

// Turns all layers about the same document canvas. Returns false, with no layer replaced and no
// undo step registered, when the size is out of range or one context cannot be made.
bool rotateLayersByAngle(ODBContextManager* context, ODDocumentData* document, bool noUndo, Fixed fixedDegrees,
                         bool interpolate, bool addAlpha) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const SInt32 algorithm = p ? getParamRotationAlgorithm(p) : 0;
  // Fixed holds 16 fractional bits: 2949120 stands for 45 degrees.
  const double a = Fix2X(fixedDegrees);
  const SInt64 w = r->Breite, h = r->Hoehe;
  const CGAffineTransform transform = turns::documentTurnTransform(double(w), double(h), a);
  const CGRect turned =
      CGRectApplyAffineTransform(CGRectMake(0, 0, double(w), double(h)), CGAffineTransformMakeRotation(a * turns::kPi / 180));
  const double newWidth = std::round(turned.size.width), newHeight = std::round(turned.size.height);
  // Written as a negated condition so that NaN, which fails every comparison, is rejected too.
  if (!(newWidth >= 1 && newHeight >= 1 && newWidth <= INT32_MAX && newHeight <= INT32_MAX)) return false;

  // Every layer's turned contexts first: a failure part way leaves no layer turned.
  ODLayerList* layers = getLayerList(document);
  // Runs parallel to the layer list. Missing layers and layers without an image keep their slot,
  // so the indexes still match at installation.
  std::vector<turns::TurnedLayer> turnedLayers(layers->size());
  const RGBColor white{65535, 65535, 65535};
  const bool pixelPath = algorithm != 0 || r->BitsProPixel < 8;
  for (std::size_t i = 0; i < layers->size(); ++i) {
    const ODBitmapLayer* layer = (*layers)[i].get();
    if (!layer) continue;
    turns::TurnedLayer& t = turnedLayers[i];
    // The layer's frame is turned with the document, and its new origin is recorded even for a
    // layer without an image.
    t.position = CGRectApplyAffineTransform(layer->frame(), transform).origin;
    CGContextRef image = layer->imageContext(), alpha = layer->imageAlphaContext();
    if (!image) continue;
    if (pixelPath) {
      bool carriesAlpha = false;
      // Passing -a makes the mapping inside run with a, the same angle that
      // rotateCurrentImageByAngle uses.
      t.image = ContextPtr(
          createRotatedContextByMapping(image, alpha, algorithm, r->HFarbe, interpolate, addAlpha, -a, &carriesAlpha));
      if (!t.image) return false;
      if (carriesAlpha) {
        // The mapped pixels hold alpha in their fourth component; layers keep it in a separate,
        // inverted context, so it is extracted here.
        t.alpha = ContextPtr(ODQCreateInvertedAlphaContext(t.image.get()));
        if (!t.alpha) return false;
        t.replaceAlpha = true;
      } else if (alpha) {
        // A layer whose depth carries no alpha component keeps its alpha context in
        // step with the turned image, the corners transparent.
        t.alpha = ContextPtr(createRotatedContextByMapping(alpha, nullptr, algorithm, white, false, false, -a, nullptr));
        if (!t.alpha) return false;
        t.replaceAlpha = true;
      }
    } else {
      if (!(t.image = ContextPtr(createRotatedContext(image, r->HFarbe, a)))) return false;
      if (alpha) {
        if (!(t.alpha = ContextPtr(createRotatedContext(alpha, white, a)))) return false;
        t.replaceAlpha = true;
      }
    }
  }

  // Comes after the last step that can return false and before the layers change, so the step
  // describes the document as it was and a failed turn leaves no entry behind.
  if (!noUndo) registerUndoStep(context, document, kUndoActionRotate, kUndoAllLayers | kUndoPixelsAndSlices, true);
  turns::installTurnedLayers(layers, turnedLayers);
  setImageDimensions(document, SInt64(newWidth), SInt64(newHeight));
  touchImageRecord(r);

  // Trimming the empty corners applies only up to 45 degrees either way; beyond that the full
  // canvas stays. The margins are passed negated because here the canvas shrinks.
  if (p && getParamRotationUseAutoCrop(p) && a >= -45 && a <= 45) {
    SInt64 top = 0, bottom = 0, left = 0, right = 0;
    turns::cornerMargins(double(w), double(h), -a, &top, &bottom, &left, &right);
    changeLayeredCanvasMarginsWithOptions(context, document, SInt32(-top), SInt32(-bottom), SInt32(-left), SInt32(-right),
                                          false, true, false, 0, kUndoActionMargin, false);
  }
  // Uses the size from before the turn as the proportion, and runs last so that it works on the
  // canvas the auto crop left.
  if (p && getParamRotationUseKeepProportions(p)) cropDocToAspectRatio(context, document, SInt32(w), SInt32(h), true);
  return true;
}

// Does the same for the current layer alone, but crops the new context before installing it
// instead of changing the document's margins afterwards. An existing alpha travels inside the
// image pixels for four-component RGB and in a separate context for other layouts.
bool rotateCurrentImageByAngle(ODBContextManager* context, ODDocumentData* document, bool noUndo, Fixed fixedDegrees,
                               bool interpolate, bool addAlpha) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  const PixelView s(image);
  if (!s.valid()) return false;
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  const SInt32 algorithm = p ? getParamRotationAlgorithm(p) : 0;
  const double a = Fix2X(fixedDegrees);
  const SInt64 w = r->Breite, h = r->Hoehe;
  const bool rgb = isFourComponentRGB(image);
  const bool hasAlpha = rgb && alpha;
  const bool newAlpha = rgb && !alpha && algorithm != 0 && interpolate && addAlpha;
  const bool withAlpha = hasAlpha || newAlpha;

  const TurnedCanvas canvas = computeTurnedCanvas(SInt64(s.width), SInt64(s.height), a);
  if (canvas.width < 1 || canvas.height < 1) return false;
  const auto cw = std::size_t(canvas.width), ch = std::size_t(canvas.height);
  // With alpha the result needs a layout that can hold it, which the image's own context may lack;
  // otherwise the image's layout is kept.
  ContextPtr out(withAlpha ? createContextLikeDocument(document, cw, ch, true)
                           : ODQCreateBitmapContextLike(image, cw, ch));
  if (!out) return false;
  turns::fillContext(out.get(), r->HFarbe);
  // A layer whose depth carries no alpha component turns its alpha context alongside.
  ContextPtr outAlpha;
  const bool pixelPath = algorithm != 0 || r->BitsProPixel < 8;
  // True only for layouts other than four-component RGB, since an existing alpha there always sets
  // withAlpha.
  if (alpha && !withAlpha) {
    outAlpha = ContextPtr(ODQCreateBitmapContextLike(alpha, cw, ch));
    if (!outAlpha) return false;
    turns::fillContext(outAlpha.get(), RGBColor{65535, 65535, 65535});
  }

  if (pixelPath) {
    // The sampler reads alpha from the image's fourth component, so the separate alpha has to be
    // merged in before the mapping runs.
    if (hasAlpha) mergeAlphaIntoImageContext(document);
    if (!alpha && s.bitsPerPixel >= 32) ODQSetUnusedComponent(image, 1.0);
    RotationMapping m;
    m.bitsPerPixel = int(s.bitsPerPixel);
    m.degrees = a;
    m.offsetX = canvas.offsetX;
    m.offsetY = canvas.offsetY;
    m.fill = r->HFarbe;
    m.interpolate = rgb && interpolate;
    m.sourceHasAlpha = hasAlpha;
    m.addAlpha = newAlpha;
    runMapping(image, out.get(), m);
    if (outAlpha) {
      // Reuses the angle and offsets, which were computed from the image size, so the alpha
      // context must have that same size. With interpolation off the copied fill colour is not
      // used, and the corners keep the white filled in above.
      RotationMapping ma = m;
      ma.bitsPerPixel = int(CGBitmapContextGetBitsPerPixel(alpha));
      ma.interpolate = ma.sourceHasAlpha = ma.addAlpha = false;
      runMapping(alpha, outAlpha.get(), ma);
    }
    // Must follow the mapping: the interpolating sampler gives pixels outside the picture the full
    // fill colour with alpha 0, which is not a valid premultiplied value until the colours are
    // scaled.
    if (withAlpha) ODQPremultiplyBitmapContext(out.get());
  } else {
    const CGAffineTransform place = turns::documentTurnTransform(double(s.width), double(s.height), a);
    drawContextOfAnyLayoutTransformed(image, out.get(), place);
    if (outAlpha) drawContextTransformed(alpha, outAlpha.get(), place);
  }

  if (!noUndo) registerUndoStep(context, document, kUndoActionRotate, kUndoPixelsAndSlices, true);
  SInt64 newWidth = canvas.width, newHeight = canvas.height;
  if (p && getParamRotationUseAutoCrop(p)) {
    SInt64 top = 0, bottom = 0, left = 0, right = 0;
    // Beyond 45 degrees the margins stay 0 and the cut is the whole canvas.
    if (a >= -45 && a <= 45) turns::cornerMargins(double(s.width), double(s.height), -a, &top, &bottom, &left, &right);
    // A canvas of 100 x 80 with margins of 10 left and right and 5 top and bottom is cut to 80 x
    // 70.
    const SInt64 cutWidth = canvas.width - left - right, cutHeight = canvas.height - top - bottom;
    ContextPtr cut(cutContext(out.get(), left, top, cutWidth, cutHeight));
    ContextPtr cutAlpha(outAlpha ? cutContext(outAlpha.get(), left, top, cutWidth, cutHeight) : nullptr);
    // Image and alpha are exchanged together or not at all. If either cut fails, both stay
    // uncropped, so their sizes cannot drift apart.
    if (cut && (!outAlpha || cutAlpha)) {
      out = std::move(cut);
      outAlpha = std::move(cutAlpha);
      newWidth = cutWidth;
      newHeight = cutHeight;
    }
  }
  setImageDimensions(document, newWidth, newHeight);
  setCurrentContextsFromBitmap(document, out.get(), withAlpha, false);
  if (outAlpha) setCurrentAlphaContext(document, outAlpha.get());
  if (p && getParamRotationUseKeepProportions(p)) cropDocToAspectRatio(context, document, SInt32(w), SInt32(h), false);
  touchImageRecord(r);
  return true;
}

// Scales and turns the second picture so that its point 2 lands on point 1 of the first, then
// gives both documents canvases of one common size. Nothing changes when the arguments or the
// resulting size are rejected.
bool alignDocumentPair(ODBContextManager* context, ODDocumentData* first, ODDocumentData* second, double degrees,
                       double scale, double point1X, double point1Y, double point2X, double point2Y) {
  if (!first || !second || !std::isfinite(degrees) || !(scale > 0) || !std::isfinite(scale)) return false;
  CGContextRef imageA = getCurrentImageContext(first), imageB = getCurrentImageContext(second);
  if (!imageA || !imageB) return false;
  const double wa = double(first->bildPtr()->Breite), ha = double(first->bildPtr()->Hoehe);
  const double wb = double(second->bildPtr()->Breite), hb = double(second->bildPtr()->Hoehe);
  const double k = scale, ar = degrees * turns::kPi / 180.0;
  // The corners of the second picture are measured from point 2 and already scaled, so the turn
  // below pivots about that point.
  const double corners[4][2] = {{-k * point2X, -k * point2Y},
                                {k * (wb - point2X), -k * point2Y},
                                {k * (wb - point2X), k * (hb - point2Y)},
                                {-k * point2X, k * (hb - point2Y)}};
  SInt32 minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    double x = 0, y = 0;
    rotateVectorByCosSin(&x, &y, corners[i][0], corners[i][1], std::sin(-ar), std::cos(-ar));
    x += point1X;
    y += point1Y;
    // Keeps the later conversion to SInt32 within range, where an overflowing double would be
    // undefined behaviour; the negated form also catches NaN.
    if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) return false;
    if (i == 0) {
      minX = maxX = SInt32(std::round(x));
      minY = maxY = SInt32(std::round(y));
    }
    extendRoundedBounds(&minX, &maxX, &minY, &maxY, x, y);
  }
  // The canvas is extended only where the second picture reaches below 0. With two 100 x 100
  // pictures, no turn, scale 1, point 1 at (10, 10) and point 2 at (30, 10), the second spans -20
  // to 80 across: shiftX is 20 and the common size is 120 x 100.
  const double shiftX = minX < 0 ? -double(minX) : 0, shiftY = minY < 0 ? -double(minY) : 0;
  const double newWidth = std::max(double(maxX) + shiftX, wa + shiftX);
  const double newHeight = std::max(double(maxY) + shiftY, ha + shiftY);
  if (!(newWidth >= 1 && newHeight >= 1 && newWidth <= INT32_MAX && newHeight <= INT32_MAX)) return false;
  const auto nw = std::size_t(newWidth), nh = std::size_t(newHeight);
  const RGBColor black{0, 0, 0};
  ContextPtr canvasA(createContextLikeDocument(first, nw, nh, false));
  ContextPtr canvasB(createContextLikeDocument(second, nw, nh, false));
  if (canvasA) {
    turns::fillContext(canvasA.get(), black);
    ODQCopyContextRect(imageA, canvasA.get(), nullptr, ODQGetBitmapContextBounds(imageA),
                       CGRectMake(shiftX, shiftY, wa, ha));
  }
  if (canvasB) {
    turns::fillContext(canvasB.get(), black);
    // Repeats the corner computation as a transform, in the same order: point 2 to the origin,
    // scale, turn, then out to the shifted point 1. Turning after the last move would swing the
    // picture away from the matching point.
    CGAffineTransform place = CGAffineTransformMakeTranslation(-point2X, -point2Y);
    place = CGAffineTransformConcat(place, CGAffineTransformMakeScale(k, k));
    place = CGAffineTransformConcat(place, CGAffineTransformMakeRotation(-ar));
    place = CGAffineTransformConcat(place, CGAffineTransformMakeTranslation(point1X + shiftX, point1Y + shiftY));
    drawContextOfAnyLayoutTransformed(imageB, canvasB.get(), place);
  }
  // Each document whose canvas exists is updated with an undo step of its own, so a false result
  // can still mean that one of them changed.
  for (auto [document, canvas] : {std::pair{first, canvasA.get()}, std::pair{second, canvasB.get()}}) {
    if (!canvas) continue;
    registerUndoStep(context, document, kUndoActionAlign, kUndoAllLayers | kUndoPixelsAndSlices, true);
    // The alpha context has the size of the old canvas and is dropped along with the old image.
    setCurrentAlphaContext(document, nullptr);
    setCurrentImageContext(document, canvas);
    setImageDimensions(document, SInt64(nw), SInt64(nh));
  }
  return canvasA && canvasB;
}

}  // namespace od
