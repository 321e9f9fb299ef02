/*
 * Turns transparent colours, picked pixels and embedded paths into alpha masks, and applies masks
 * to the image by premultiplying, its inverse or flattening. In these masks the maximum means
 * transparent and 0 opaque, so the arithmetic works with maximum minus alpha. The kernels see
 * bitmaps through a small row view and compare pixels by a numeric colour key, whose layout has to
 * agree between the stored colour and the pixel. The document commands fetch the current contexts,
 * record an undo step where asked, run a kernel and mark the document changed.
 */
#include "Backend/Shared/ImageOps/AlphaOperations.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/VectorDrawing.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr SInt16 kUndoRemoveAlpha = 66;
constexpr SInt16 kUndoAddAlpha = 67;
// Shared by premultiplying and its inverse.
constexpr SInt16 kUndoPremultiplied = 86;
constexpr SInt16 kUndoFlattenAlpha = 42;
constexpr SInt16 kUndoInvert = 17;
constexpr SInt16 kUndoSelectionTransparent = 52;
/// Random colours tried before the search looks at every colour in turn.
constexpr int kRandomDraws = 4096;
/// For 48-bit colours every draw is checked against all pixels: a few draws only.
constexpr int kWideRandomDraws = 64;

// A view of a bitmap context's memory that owns nothing, so the context must outlive it. A null
// context leaves the fields at zero and the view tests false, which lets callers build it first
// and check afterwards.
struct Rows {
  std::uint8_t* base = nullptr;
  std::size_t width = 0, height = 0, rowBytes = 0, bitsPerPixel = 0;
  bool little = false;  // 16-bit samples little-endian
  bool alphaFirst = false;
  bool cmyk = false;  // four inks, no alpha in the pixel
  explicit Rows(CGContextRef c) {
    if (!c) return;
    base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    width = CGBitmapContextGetWidth(c);
    height = CGBitmapContextGetHeight(c);
    rowBytes = CGBitmapContextGetBytesPerRow(c);
    bitsPerPixel = CGBitmapContextGetBitsPerPixel(c);
    little = (CGBitmapContextGetBitmapInfo(c) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Little;
    alphaFirst = ODQIsBitmapContextAlphaFirst(c);
    cmyk = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) == kCGColorSpaceModelCMYK;
  }
  // Counts rows from the start of the memory; pixelColorMatch turns its upward y into this order.
  std::uint8_t* row(std::size_t y) const { return base + y * rowBytes; }
  explicit operator bool() const { return base && width && height; }
};

// Works byte by byte, so neither the machine's byte order nor the pointer's alignment matters:
// 0x1234 is stored as 34 12 when little is set and as 12 34 otherwise.
inline unsigned read16(const std::uint8_t* p, bool little) {
  return little ? unsigned(p[0] | p[1] << 8) : unsigned(p[0] << 8 | p[1]);
}
inline void write16(std::uint8_t* p, unsigned v, bool little) {
  p[little ? 0 : 1] = std::uint8_t(v);
  p[little ? 1 : 0] = std::uint8_t(v >> 8);
}

/// The colour of a pixel as one number in the depth's own terms, on the three samples
/// the colour picker reads (those a stored transparent colour holds): the byte at 8 bits,
/// the word at 16, R G B bytes at 32 (on CMYK the three inks after the first), R G B
/// words at 64 (on CMYK the first three inks).
inline std::uint64_t colorKey(const Rows& r, const std::uint8_t* px) {
  // Packs the samples from high to low: R 0x12, G 0x34, B 0x56 gives 0x123456. At 32 bits the key
  // stays below 2^24 and at 16 bits below 2^16, which usedColors relies on when it uses the key as
  // an index.
  switch (r.bitsPerPixel) {
    case 8: return px[0];
    case 16: return read16(px, r.little);
    case 32: {
      const std::uint8_t* c = r.alphaFirst || r.cmyk ? px + 1 : px;
      return std::uint64_t(c[0]) << 16 | std::uint64_t(c[1]) << 8 | c[2];
    }
    case 64:
      return std::uint64_t(read16(px, r.little)) << 32 | std::uint64_t(read16(px + 2, r.little)) << 16 |
             read16(px + 4, r.little);
    // Other depths would all share key 0 and so match one another; the callers test the depth
    // first.
    default: return 0;
  }
}

/// The whole colour of a pixel: the stored colour's key, with the ink it leaves out on
/// CMYK (the first at 8 bits, the last at 16) so that pixels differing in that ink differ.
inline std::uint64_t pixelKey(const Rows& r, const std::uint8_t* px) {
  // The missing ink goes where the key has room: above the 24 bits used at 32 bits per pixel, or
  // below the 48 bits after a shift at 64, which then fills the number exactly.
  const std::uint64_t key = colorKey(r, px);
  if (!r.cmyk) return key;
  if (r.bitsPerPixel == 32) return std::uint64_t(px[0]) << 24 | key;
  if (r.bitsPerPixel == 64) return key << 16 | read16(px + 6, r.little);
  return key;
}

/// Which pixels a mark takes: those of the stored colour's key (three samples), or of
/// one pixel's whole colour.
struct ColorMatch {
  // The key must be built by the same function that whole selects here, or equal colours would
  // compare as different.
  std::uint64_t key = 0;
  bool whole = false;
  bool operator()(const Rows& r, const std::uint8_t* px) const {
    return (whole ? pixelKey(r, px) : colorKey(r, px)) == key;
  }
};

/// The transparent colour in the same terms.
std::uint64_t transparentKey(std::size_t bitsPerPixel, SInt32 index, const RGBColor& c) {
  // Has to produce the same layout as colorKey. At 8 bits only the index counts, at 16 bits only
  // red, and at 32 bits the high byte of each component: red 0x1234 is compared as 0x12.
  switch (bitsPerPixel) {
    case 8: return std::uint64_t(UInt8(index));
    case 16: return c.red;
    case 32: return std::uint64_t(c.red >> 8) << 16 | std::uint64_t(c.green >> 8) << 8 | (c.blue >> 8);
    default: return std::uint64_t(c.red) << 32 | std::uint64_t(c.green) << 16 | c.blue;
  }
}

bool isKeyedDepth(std::size_t bitsPerPixel) {
  return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 32 || bitsPerPixel == 64;
}

// The stored colour has only three components, so the match leaves the extra CMYK ink out.
ColorMatch storedColorMatch(const Rows& r, SInt32 index, const RGBColor& color) {
  return {transparentKey(r.bitsPerPixel, index, color), false};
}

/// The whole colour of the image's pixel (x, y), y up and clamped into the image.
bool pixelColorMatch(const Rows& r, SInt32 x, SInt32 y, ColorMatch* match) {
  if (!r || !isKeyedDepth(r.bitsPerPixel)) return false;
  // Clamping in signed 64-bit keeps negative coordinates from wrapping when they become unsigned.
  // With a height of 10, y = 0 reads row 9, and y = 12 is clamped to 9 and reads row 0.
  const std::size_t col = std::size_t(std::clamp<std::int64_t>(x, 0, std::int64_t(r.width) - 1));
  const std::size_t row = r.height - 1 - std::size_t(std::clamp<std::int64_t>(y, 0, std::int64_t(r.height) - 1));
  *match = {pixelKey(r, r.row(row) + col * (r.bitsPerPixel / 8)), true};
  return true;
}

/// Writes the maximum into the mask where the image has the colour.
void markMatches(CGContextRef image, CGContextRef mask, const ColorMatch& match) {
  Rows src(image), dst(mask);
  // A mask of another size is left alone, since both are walked with the same x and y.
  if (!src || !dst || !isKeyedDepth(src.bitsPerPixel) || dst.width != src.width || dst.height != src.height) return;
  const std::size_t srcPixel = src.bitsPerPixel / 8, dstPixel = dst.bitsPerPixel / 8;
  if (dstPixel != 1 && dstPixel != 2) return;
  // Each band reads and writes its own rows: the same mask on one thread as on many.
  forRowBands(src.height, src.width * srcPixel, [&](std::size_t from, std::size_t to) {
    for (std::size_t y = from; y < to; ++y) {
      const std::uint8_t* in = src.row(y);
      std::uint8_t* out = dst.row(y);
      for (std::size_t x = 0; x < src.width; ++x, in += srcPixel, out += dstPixel) {
        // Pixels that do not match keep their mask value, so marking adds to transparency that is
        // already there.
        if (!match(src, in)) continue;
        out[0] = 0xFF;
        // Both bytes at 0xFF give 65535 in either byte order, so the mask's order need not be
        // known.
        if (dstPixel == 2) out[1] = 0xFF;
      }
    }
  });
}

/// 32-bit images pair with 8-bit alpha, 64-bit ones with 16-bit alpha.
bool isPremultiplyPair(const Rows& image, const Rows& alpha) {
  return image && alpha && image.width == alpha.width && image.height == alpha.height &&
         ((image.bitsPerPixel == 32 && alpha.bitsPerPixel == 8) ||
          (image.bitsPerPixel == 64 && alpha.bitsPerPixel == 16));
}

/// Applies f(component, opacity, max) to R, G and B of every pixel.
template <class F>
void forEachColorComponent(CGContextRef image, CGContextRef alpha, F f) {
  Rows img(image), a(alpha);
  if (!isPremultiplyPair(img, a)) return;
  if (img.bitsPerPixel == 32) {
    // Skips a leading alpha byte; the byte that is not a colour is never written.
    const std::size_t first = img.alphaFirst ? 1 : 0;
    for (std::size_t y = 0; y < img.height; ++y) {
      std::uint8_t* px = img.row(y);
      const std::uint8_t* al = a.row(y);
      for (std::size_t x = 0; x < img.width; ++x, px += 4)
        for (std::size_t i = 0; i < 3; ++i) px[first + i] = std::uint8_t(f(px[first + i], 255u - al[x], 255u));
    }
  } else {
    for (std::size_t y = 0; y < img.height; ++y) {
      std::uint8_t* px = img.row(y);
      const std::uint8_t* al = a.row(y);
      for (std::size_t x = 0; x < img.width; ++x, px += 8) {
        // The mask stores transparency, so it is inverted before f sees it: 0 in the mask gives an
        // opacity of 65535.
        const unsigned opacity = 65535u - read16(al + 2 * x, a.little);
        for (std::size_t i = 0; i < 3; ++i)
          write16(px + 2 * i, f(read16(px + 2 * i, img.little), opacity, 65535u), img.little);
      }
    }
  }
}

/// The transparent colour becomes alpha before the pixel operations when the layer has
/// no alpha yet; the colour is off afterwards in any case.
void transparentColorStep(ODDocumentData* document) {
  T_BildRecS* r = document->bildPtr();
  // This can give the layer a new alpha context, so callers must fetch their contexts after this
  // step.
  if (r->TransparentAktiv && !getCurrentAlphaContext(document)) convertTransparentColorToAlpha(document);
  r->TransparentAktiv = 0;
}

/// Which colours the layers' images of this depth use, as a bit set over all colours
/// of the depth (16 or 24 bits).
std::vector<bool> usedColors(const ODLayerList& layers, std::size_t bitsPerPixel) {
  // One flag per possible colour: 65,536 at 16 bits, 16,777,216 at 32 bits.
  std::vector<bool> used(bitsPerPixel == 16 ? 1u << 16 : 1u << 24);
  for (const auto& layer : layers) {
    // A missing layer or image gives an empty view and is skipped, as are images of another depth,
    // whose keys would mean something else.
    Rows r(layer ? layer->imageContext() : nullptr);
    if (!r || r.bitsPerPixel != bitsPerPixel) continue;
    for (std::size_t y = 0; y < r.height; ++y) {
      const std::uint8_t* px = r.row(y);
      for (std::size_t x = 0; x < r.width; ++x, px += bitsPerPixel / 8) used[colorKey(r, px)] = true;
    }
  }
  return used;
}

// Scans the pixels for one candidate, because a table over 48-bit colours would need 2^48 entries.
bool anyLayerHas(const ODLayerList& layers, std::uint64_t key) {
  for (const auto& layer : layers) {
    Rows r(layer ? layer->imageContext() : nullptr);
    if (!r || r.bitsPerPixel != 64) continue;
    for (std::size_t y = 0; y < r.height; ++y) {
      const std::uint8_t* px = r.row(y);
      for (std::size_t x = 0; x < r.width; ++x, px += 8)
        if (colorKey(r, px) == key) return true;
    }
  }
  return false;
}

}  // namespace

// ---- Kernels ------------------------------------------------------------------------------

namespace {

// Builds a new mask of the image's size, with 16-bit samples for 16-bit components and 8-bit ones
// otherwise. Returns null when the depth has no key or the mask cannot be created.
CGContextRef createAlphaMaskForMatch(CGContextRef image, const ColorMatch& match) {
  Rows src(image);
  if (!src || !isKeyedDepth(src.bitsPerPixel)) return nullptr;
  CGContextRef mask = ODQCreateGrayBitmapContext(src.width, src.height,
                                                 CGBitmapContextGetBitsPerComponent(image) == 16 ? 16 : 8);
  if (!mask) return nullptr;
  Rows m(mask);
  // Cleared to opaque first, since markMatches writes only the matching pixels.
  forRowBands(m.height, m.rowBytes,
              [&](std::size_t from, std::size_t to) { std::memset(m.row(from), 0, m.rowBytes * (to - from)); });
  markMatches(image, mask, match);
  return mask;
}

// Tests one source pixel per output cell, which avoids building a mask of the full image. The
// result holds w x h bytes, 0xFF for a match and 0 otherwise, and is empty when the grid is.
std::vector<std::uint8_t> matchesAtNearestSamples(const Rows& src, const ColorMatch& match, CGRect rect,
                                                  std::size_t w, std::size_t h) {
  const ODQNearestSampleGrid grid(rect, w, h, src.width, src.height);
  if (grid.empty()) return {};
  std::vector<std::uint8_t> cells(w * h);
  const std::size_t srcPixel = src.bitsPerPixel / 8;
  forRowBands(h, w * srcPixel, [&](std::size_t from, std::size_t to) {
    for (std::size_t y = from; y < to; ++y) {
      const std::uint8_t* in = src.row(grid.rows[y]);
      std::uint8_t* out = cells.data() + y * w;
      for (std::size_t x = 0; x < w; ++x) out[x] = match(src, in + grid.columns[x] * srcPixel) ? 0xFF : 0;
    }
  });
  return cells;
}

}  // namespace

// The result is a newly created context; the document command below puts it into a ContextPtr.
CGContextRef createAlphaMaskForTransparentColor(CGContextRef image, SInt32 index, RGBColor color) {
  const Rows src(image);
  return src ? createAlphaMaskForMatch(image, storedColorMatch(src, index, color)) : nullptr;
}

void markTransparentColorInAlpha(CGContextRef image, CGContextRef alpha, SInt32 index, RGBColor color) {
  const Rows src(image);
  if (src) markMatches(image, alpha, storedColorMatch(src, index, color));
}

std::vector<std::uint8_t> transparentColorAtNearestSamples(CGContextRef image, SInt32 index, RGBColor color,
                                                           CGRect rect, std::size_t w, std::size_t h) {
  const Rows src(image);
  if (!src || !isKeyedDepth(src.bitsPerPixel)) return {};
  return matchesAtNearestSamples(src, storedColorMatch(src, index, color), rect, w, h);
}

// Compares the whole colour including the extra CMYK ink, unlike the stored colour's variant
// above, because here a real pixel supplies the reference.
std::vector<std::uint8_t> colorOfPixelAtNearestSamples(CGContextRef image, SInt32 x, SInt32 y, CGRect rect,
                                                       std::size_t w, std::size_t h) {
  const Rows src(image);
  ColorMatch match;
  if (!pixelColorMatch(src, x, y, &match)) return {};
  return matchesAtNearestSamples(src, match, rect, w, h);
}

// Divides the opacity back out: 64 at opacity 128 becomes 64 * 255 / 128 = 127. A fully
// transparent pixel has no colour left to recover and gets the maximum, which also avoids dividing
// by zero. Components larger than their opacity are capped: 200 at opacity 100 would give 510. At
// 16 bits the largest product, 65535 * 65535, still fits 32 unsigned bits.
void unpremultiplyContextByAlpha(CGContextRef image, CGContextRef alpha) {
  forEachColorComponent(image, alpha, [](unsigned c, unsigned opacity, unsigned max) {
    return opacity == 0 ? max : std::min(max, c * max / opacity);
  });
}

// Returns false with nothing changed when the formats do not pair or the image carries its own
// alpha; the caller then flattens by drawing instead.
bool flattenContextOntoColor(CGContextRef image, CGContextRef alpha, const RGBColor& background) {
  const Rows img(image), a(alpha);
  if (!isPremultiplyPair(img, a) || ODQHasBitmapContextAlpha(image)) return false;
  // Each component becomes (c x opacity + background x (max - opacity)) / max, cut to a
  // whole level: one pass over the rows, in bands on the shared pool.
  if (img.bitsPerPixel == 32) {
    const std::size_t first = img.alphaFirst ? 1 : 0;
    const unsigned bg[3] = {unsigned(background.red >> 8), unsigned(background.green >> 8),
                            unsigned(background.blue >> 8)};
    forRowBands(img.height, img.width * 4, [&](std::size_t from, std::size_t to) {
      for (std::size_t y = from; y < to; ++y) {
        std::uint8_t* px = img.row(y) + first;
        const std::uint8_t* al = a.row(y);
        for (std::size_t x = 0; x < img.width; ++x, px += 4) {
          const unsigned clear = al[x], opacity = 255u - clear;
          // The two weights add up to 255, so the quotient cannot exceed a byte. A level of 200
          // over a background of 100 with a mask value of 55 gives (200 * 200 + 100 * 55) / 255 =
          // 178.
          px[0] = std::uint8_t((px[0] * opacity + bg[0] * clear) / 255u);
          px[1] = std::uint8_t((px[1] * opacity + bg[1] * clear) / 255u);
          px[2] = std::uint8_t((px[2] * opacity + bg[2] * clear) / 255u);
        }
      }
    });
  } else {
    const std::uint64_t bg[3] = {background.red, background.green, background.blue};
    forRowBands(img.height, img.width * 8, [&](std::size_t from, std::size_t to) {
      for (std::size_t y = from; y < to; ++y) {
        std::uint8_t* px = img.row(y);
        const std::uint8_t* al = a.row(y);
        for (std::size_t x = 0; x < img.width; ++x, px += 8) {
          const std::uint64_t clear = read16(al + 2 * x, a.little), opacity = 65535u - clear;
          for (std::size_t i = 0; i < 3; ++i)
            write16(px + 2 * i, unsigned((read16(px + 2 * i, img.little) * opacity + bg[i] * clear) / 65535u),
                    img.little);
        }
      }
    });
  }
  return true;
}

// Rounds down, so going there and back can lose a level: 200 at opacity 128 becomes 100, and the
// inverse returns 199.
void premultiplyContextByAlpha(CGContextRef image, CGContextRef alpha) {
  forEachColorComponent(image, alpha,
                        [](unsigned c, unsigned opacity, unsigned max) { return c * opacity / max; });
}

// Seeds a fresh generator; the overload taking one lets a caller get repeatable results.
bool findUnusedColorInLayers(const ODLayerList* layers, RGBColor* color, SInt32* index) {
  std::mt19937 random{std::random_device{}()};
  return findUnusedColorInLayers(layers, color, index, random);
}

// The last layer decides the depth, and layers of other depths are ignored. Either output pointer
// may be null, and both stay untouched when the result is false.
bool findUnusedColorInLayers(const ODLayerList* layers, RGBColor* color, SInt32* index, std::mt19937& random) {
  if (!layers || layers->empty() || !layers->back() || !layers->back()->imageContext()) return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(layers->back()->imageContext());
  // Multiplying by 257 repeats the byte, so 0xAB becomes 0xABAB and 255 becomes 65535. The high
  // byte is the original value again, which is what transparentKey compares at 32 bits.
  auto widen = [](unsigned v8) { return UInt16(v8 * 257); };
  if (bits == 8) {
    std::vector<bool> used(256);
    for (const auto& layer : *layers) {
      Rows r(layer ? layer->imageContext() : nullptr);
      if (!r || r.bitsPerPixel != 8) continue;
      for (std::size_t y = 0; y < r.height; ++y)
        for (std::size_t x = 0; x < r.width; ++x) used[r.row(y)[x]] = true;
    }
    // Takes the lowest free index and never offers 255: with 0 to 254 in use the answer is false.
    for (unsigned v = 0; v <= 254; ++v) {
      if (used[v]) continue;
      if (index) *index = SInt32(v);
      if (color) *color = RGBColor{widen(v), widen(v), widen(v)};
      return true;
    }
    return false;
  }
  // The random search is bounded: when every colour occurs it would never end. After the
  // random draws every colour is looked at in turn, so the answer is "none" only when
  // there truly is none.
  if (bits == 16 || bits == 32) {
    const std::vector<bool> used = usedColors(*layers, bits);
    std::uniform_int_distribution<std::size_t> draw(0, used.size() - 1);
    // The table size serves as the mark for nothing found. The search in turn below yields the
    // same number when it reaches the end, so one test covers both.
    std::size_t found = used.size();
    for (int i = 0; i < kRandomDraws && found == used.size(); ++i)
      if (std::size_t v = draw(random); !used[v]) found = v;
    if (found == used.size()) found = std::size_t(std::find(used.begin(), used.end(), false) - used.begin());
    if (found == used.size()) return false;
    // At 16 bits the found word goes into all three components, and transparentKey reads it back
    // from red. At 32 bits the index splits into its bytes: 0x123456 gives 0x1212, 0x3434 and
    // 0x5656.
    if (color)
      *color = bits == 16 ? RGBColor{UInt16(found), UInt16(found), UInt16(found)}
                          : RGBColor{widen(unsigned(found >> 16) & 0xFF), widen(unsigned(found >> 8) & 0xFF),
                                     widen(unsigned(found) & 0xFF)};
    return true;
  }
  if (bits == 64) {
    std::uniform_int_distribution<unsigned> draw(0, 65535);
    for (int i = 0; i < kWideRandomDraws; ++i) {
      const unsigned red = draw(random), green = draw(random), blue = draw(random);
      if (anyLayerHas(*layers, std::uint64_t(red) << 32 | std::uint64_t(green) << 16 | blue)) continue;
      if (color) *color = RGBColor{UInt16(red), UInt16(green), UInt16(blue)};
      return true;
    }
  }
  // Reached for other depths, and at 64 bits once the draws are used up, which does not prove that
  // all colours occur.
  return false;
}

// ---- Commands -------------------------------------------------------------------------------

void replaceImageWithAlphaMask(ODBContextManager* context, ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!image || !alpha) return;
  // Recorded before drawing, while the old pixels and the channel still exist.
  registerUndoStep(context, document, kUndoRemoveAlpha, kUndoPixels, true);
  CGPtr<CGImage> picture(CGBitmapContextCreateImage(alpha));
  if (picture)
    ODQDrawImageInBands(image, picture.get(), ODQGetBitmapContextBounds(image));
  // The channel goes within the step above, which keeps it: one Undo gives both back.
  removeDocAlphaMask(document);
  markDocumentChanged(document);
}

void convertColorOfPixelToAlpha(ODDocumentData* document, SInt32 x, SInt32 y) {
  CGContextRef image = getCurrentImageContext(document);
  // Grey images are left alone, as in the variant for the stored colour. Neither of the two
  // records an undo step itself.
  if (!image || ODQIsBitmapContextGray(image)) return;
  const Rows src(image);
  ColorMatch match;
  if (!pixelColorMatch(src, x, y, &match)) return;
  // An existing mask gains the new pixels; without one, a mask is created and becomes the layer's
  // alpha.
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    markMatches(image, alpha, match);
  } else {
    ContextPtr mask(createAlphaMaskForMatch(image, match));
    if (mask) setCurrentAlphaContext(document, mask.get());
  }
  markDocumentChanged(document);
  document->bildPtr()->TransparentAktiv = 0;
}

void convertTransparentColorToAlpha(ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image || ODQIsBitmapContextGray(image)) return;
  T_BildRecS* r = document->bildPtr();
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    // Uses both index and colour, since the image's depth decides which of them is compared.
    markTransparentColorInAlpha(image, alpha, r->TransparentIndex, r->TransparentRGB);
  } else {
    ContextPtr mask(createAlphaMaskForTransparentColor(image, r->TransparentIndex, r->TransparentRGB));
    if (mask) setCurrentAlphaContext(document, mask.get());
  }
  markDocumentChanged(document);
  // The mask now carries the transparency, so the colour no longer has to.
  r->TransparentAktiv = 0;
}

void createAlphaMaskFromEmbeddedPath(ODBContextManager* context, ODDocumentData* document, SInt32 pathIndex,
                                     bool suppressUndo) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Checked against both the recorded path count and the array's capacity, because the count alone
  // could point past the array.
  if (pathIndex < 0 || pathIndex >= std::min(r->PathAnz, SInt32(kMaxPaths))) return;
  const T_PSResPathRecS& path = r->PathArr[pathIndex];
  // Sizes below 1 are refused before the casts, which would turn a negative value into a huge one.
  if (!path.DataHdl || r->Breite < 1 || r->Hoehe < 1) return;
  ContextPtr mask(ODQCreateGrayBitmapContext(std::size_t(r->Breite), std::size_t(r->Hoehe),
                                             getImageBitsPerComponent(document) == 16 ? 16 : 8));
  if (!mask) return;
  // The recorded length is the file's word; the handle's size bounds what is read.
  const std::size_t length =
      std::min<std::size_t>(std::size_t(std::max(path.DataLen, 0)), std::size_t(GetHandleSize(path.DataHdl)));
  // The renderer reports these values through pointers; only the mask is used here.
  int touch[4] = {}, bounds[4] = {};
  renderPhotoshopPathMask(mask.get(), path.DataHdl, length, &touch[0], &touch[1], &touch[2], &touch[3], &bounds[0],
                          &bounds[1], &bounds[2], &bounds[3]);
  // Recorded after the mask is rendered, so the early returns above leave no undo step behind.
  if (!suppressUndo) registerUndoStep(context, document, kUndoAddAlpha, kUndoPixels, true);
  setCurrentAlphaContext(document, mask.get());
  markDocumentChanged(document);
}

namespace {

// Premultiplying and its inverse share their checks, undo step and change mark.
void applyAlphaKernelToLayer(ODBContextManager* context, ODDocumentData* document, bool recordUndo,
                             void (*kernel)(CGContextRef image, CGContextRef alpha)) {
  if (!document) return;
  // Has to come before the contexts are fetched: a layer with only a transparent colour gets its
  // alpha here.
  transparentColorStep(document);
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  // The kernels would silently do nothing on such a pair; testing here as well avoids an undo step
  // and a change mark without effect.
  if (!isPremultiplyPair(Rows(image), Rows(alpha))) return;
  if (recordUndo) registerUndoStep(context, document, kUndoPremultiplied, kUndoPixels, true);
  kernel(image, alpha);
  markDocumentChanged(document);
}

}  // namespace

void unpremultiplyLayerByAlpha(ODBContextManager* context, ODDocumentData* document, bool recordUndo) {
  applyAlphaKernelToLayer(context, document, recordUndo, unpremultiplyContextByAlpha);
}

void premultiplyLayerByAlpha(ODBContextManager* context, ODDocumentData* document, bool recordUndo) {
  applyAlphaKernelToLayer(context, document, recordUndo, premultiplyContextByAlpha);
}

void flattenAlphaOntoBackground(ODBContextManager* context, ODDocumentData* document, bool recordUndo) {
  if (!document) return;
  transparentColorStep(document);
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!image || !alpha) return;
  if (recordUndo) registerUndoStep(context, document, kUndoFlattenAlpha, kUndoPixels, true);
  // The direct route works in the image's own memory. The mask is removed only after the pixels
  // are blended, because the blend reads it.
  if (flattenContextOntoColor(image, alpha, document->bildPtr()->HFarbe)) {
    markDocumentChanged(document);
    removeDocAlphaMask(document);
    return;
  }
  // The drawing route needs a picture with its own alpha: the image itself if it has one,
  // otherwise a copy combined with the mask.
  ContextPtr masked = ODQHasBitmapContextAlpha(image) ? ContextPtr::retained(image)
                                                      : ContextPtr(ODQCreateMaskedAlphaCopyOfContext(image, alpha));
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  ContextPtr flat(createContextLikeDocument(document, w, h, false));
  // Without either context the layer keeps its image and its mask.
  if (!masked || !flat) return;
  const RGBColor& background = document->bildPtr()->HFarbe;
  // Fills with the opaque background first, so that the picture drawn over it shows the background
  // wherever it is transparent. The 16-bit components are scaled to the range 0 to 1.
  CGContextSetRGBFillColor(flat.get(), background.red / 65535.0, background.green / 65535.0,
                           background.blue / 65535.0, 1.0);
  const CGRect all = ODQGetBitmapContextBounds(flat.get());
  CGContextFillRect(flat.get(), all);
  CGPtr<CGImage> picture(CGBitmapContextCreateImage(masked.get()));
  if (picture) ODQDrawImageInBands(flat.get(), picture.get(), all);
  setCurrentImageContext(document, flat.get());
  markDocumentChanged(document);
  removeDocAlphaMask(document);
}

void invertDocAlphaMask(ODBContextManager* context, ODDocumentData* document, bool suppressUndo) {
  if (!document) return;
  if (!suppressUndo) registerUndoStep(context, document, kUndoInvert, kUndoPixels, true);
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  // Reports through usedSelection and extracted how the contexts were obtained. The release below
  // needs the same two values, so the calls belong together around the inversion.
  acquireEditContexts(context, document, &image, &alpha, &width, &height, true, &usedSelection, &extracted);
  invertGrayContext(alpha);
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, alpha != nullptr);
  markDocumentChanged(document);
}

bool makeDocSelectionTransparent(ODBContextManager* context, ODDocumentData* document) {
  if (!hasSelectionRegion(document)) return false;
  // The region is copied and moved to layer coordinates before the floating selection ends, so the
  // later fills use their own copy.
  std::shared_ptr<ODSelectionRegion> region = copySelectionRegion(document);
  if (!region) return false;
  moveRegionToLayerCoordinates(document, region.get());
  registerUndoStep(context, document, kUndoSelectionTransparent, kUndoPixels, true);
  endFloatingSelection(context, document, true);

  T_BildRecS* r = document->bildPtr();
  // An active transparent colour is reused, so pixels already showing as transparent stay so.
  // Otherwise a colour that no pixel has is chosen, as any other would make existing pixels
  // transparent too.
  if (!r->TransparentAktiv) {
    RGBColor color{};
    SInt32 index = r->TransparentIndex;
    if (!findUnusedColorInLayers(getLayerList(document), &color, &index)) return false;
    r->TransparentRGB = color;
    // The index matters only at 8 bits; at other depths the stored one is kept.
    if (getCurrentImageBitsPerPixel(document) == 8) r->TransparentIndex = index;
  }
  auto fillRegion = [&](CGContextRef c, double red, double green, double blue) {
    // Lets the same fill serve a layer without an alpha context.
    if (!c) return;
    // The clip would otherwise stay on the context and limit later drawing.
    CGContextSaveGState(c);
    region->addClipToContext(c);
    CGContextSetRGBFillColor(c, red, green, blue, 1.0);
    CGContextFillRect(c, ODQGetBitmapContextBounds(c));
    CGContextRestoreGState(c);
  };
  const RGBColor& t = r->TransparentRGB;
  fillRegion(getCurrentImageContext(document), t.red / 65535.0, t.green / 65535.0, t.blue / 65535.0);
  // White is the mask's maximum and therefore transparent, so mask and colour agree on the region.
  fillRegion(getCurrentAlphaContext(document), 1, 1, 1);
  r->TransparentAktiv = 1;
  markDocumentChanged(document);
  return true;
}

}  // namespace od
