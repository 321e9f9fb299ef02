// Row kernels of the bitmap-context layer: layouts, unpacking into premultiplied float
// working pixels, model conversion, packing, compositing and resampling weights.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Quartz/CGInternal.h"

namespace od {
namespace {

// Pixel rows of many formats pass through one working form: kWork floats a pixel, premultiplied
// colour in slots 0 to 3 and alpha in slot 4. The two describe functions test a format and turn it
// into a PixelLayout, which unpackRow and packRow then follow without testing it again. Between
// those two, masking ranges, model conversion and compositing work in place on the float rows. The
// axis weights are separate: they list which source samples, and how much of each, make up every
// output sample along one axis.
int modelColours(CGColorSpaceModel m) {
  switch (m) {
    case kCGColorSpaceModelMonochrome: return 1;
    case kCGColorSpaceModelRGB: return 3;
    case kCGColorSpaceModelCMYK: return 4;
    default: return 0;
  }
}

// Dividing by 255 rather than 256 makes byte 255 exactly 1.0, so opaque pixels stay opaque. The
// same table turns coverage bytes into fractions.
struct Tables {
  float from8[256];
  Tables() {
    for (int i = 0; i < 256; ++i) from8[i] = float(i) / 255.0f;
  }
};
const Tables kTables;

// Reading byte by byte works at odd addresses and on hosts of either byte order. Bytes 0x12 0x34
// give 0x3412 when little is set, else 0x1234.
inline std::uint16_t read16(const std::uint8_t* p, bool little) {
  return little ? std::uint16_t(p[0] | (p[1] << 8)) : std::uint16_t((p[0] << 8) | p[1]);
}
inline void write16(std::uint8_t* p, std::uint16_t v, bool little) {
  if (little) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
  } else {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
  }
}
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
// The clamp comes first because converting an out-of-range float to an integer is undefined. The
// added half rounds instead of truncating: 0.5 becomes 127.5 + 0.5 = 128.
inline std::uint8_t to8(float v) { return std::uint8_t(clamp01(v) * 255.0f + 0.5f); }
inline std::uint16_t to16(float v) { return std::uint16_t(clamp01(v) * 65535.0f + 0.5f); }

// Straight colour conversions of one pixel (c holds up to four components).
void rgbFromModel(CGColorSpaceModel m, const float* c, float rgb[3]) {
  if (m == kCGColorSpaceModelMonochrome) {
    rgb[0] = rgb[1] = rgb[2] = c[0];
  } else if (m == kCGColorSpaceModelCMYK) {
    // Ink and black multiply each other, so this needs straight components: cyan 0.5 with black
    // 0.5 gives red 0.5 * 0.5 = 0.25. Premultiplied input would bring the alpha in twice.
    float k = 1 - c[3];
    rgb[0] = (1 - c[0]) * k;
    rgb[1] = (1 - c[1]) * k;
    rgb[2] = (1 - c[2]) * k;
  } else {
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
  }
}
void modelFromRGB(CGColorSpaceModel m, const float rgb[3], float* c) {
  if (m == kCGColorSpaceModelMonochrome) {
    // The weights add up to 1, so white stays 1 and a grey keeps its value.
    c[0] = 0.30f * rgb[0] + 0.59f * rgb[1] + 0.11f * rgb[2];
  } else if (m == kCGColorSpaceModelCMYK) {
    float mx = std::max({rgb[0], rgb[1], rgb[2]});
    float k = 1 - mx;
    // Pure black has no hue and would divide by zero, so it becomes black ink alone. Otherwise the
    // brightest channel sets the black: RGB (0.5, 0.25, 0) gives mx 0.5 and CMYK (0, 0.5, 1, 0.5).
    if (mx <= 0) {
      c[0] = c[1] = c[2] = 0;
    } else {
      c[0] = (mx - rgb[0]) / mx;
      c[1] = (mx - rgb[1]) / mx;
      c[2] = (mx - rgb[2]) / mx;
    }
    c[3] = k;
  } else {
    c[0] = rgb[0];
    c[1] = rgb[1];
    c[2] = rgb[2];
  }
}

}  // namespace

// Callers must test the result before using out, as the indexed branch fills it ahead of its last
// check.
bool describeImageLayout(std::size_t bpc, std::size_t bpp, CGColorSpaceRef space, CGBitmapInfo info,
                         bool mask, PixelLayout& out) {
  PixelLayout l;
  const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
  if (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder16Little &&
      order != kCGBitmapByteOrder16Big)
    return false;
  l.little16 = order == kCGBitmapByteOrder16Little;
  l.bpc = int(bpc);
  l.bpp = int(bpp);
  if (mask) {
    // A mask needs no colour space. Its samples must be packed without padding bits, since
    // unpackRow finds pixel x at bit x * bpc.
    if ((bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8) || bpp != bpc) return false;
    l.mask = true;
    l.model = kCGColorSpaceModelMonochrome;
    l.colours = l.components = 1;
    out = l;
    return true;
  }
  if (!space) return false;
  const auto alpha = CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask);
  // This relies on the order of the enum values: whatever lies above kCGImageAlphaNoneSkipFirst,
  // such as alpha-only pixels, is refused.
  if (alpha > kCGImageAlphaNoneSkipFirst) return false;
  if (space->model == kCGColorSpaceModelIndexed) {
    if (alpha != kCGImageAlphaNone || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8) || bpp != bpc ||
        !space->base)
      return false;
    l.indexed = true;
    l.model = space->base->model;
    l.colours = modelColours(l.model);
    l.components = 1;
    // The layout only borrows the palette: the colour space must outlive it, with its table
    // unchanged.
    l.palette = space->table.data();
    // The division drops an incomplete last entry: 770 bytes of RGB make 256 entries. The max
    // avoids a division by zero for a base model without a colour count, which the return below
    // then refuses.
    l.paletteEntries = int(space->table.size() / std::size_t(std::max(1, l.colours)));
    out = l;
    return l.colours > 0 && l.paletteEntries > 0;
  }
  l.model = space->model;
  l.colours = modelColours(l.model);
  if (l.colours == 0) return false;
  const bool extra = alpha != kCGImageAlphaNone;
  l.components = l.colours + (extra ? 1 : 0);
  const bool first = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                     alpha == kCGImageAlphaNoneSkipFirst;
  if (extra) {
    // The fourth slot stands before or after the colours. RGB with alpha last gets firstColour 0
    // and alphaIndex 3; RGB with a skipped first byte gets firstColour 1 and skipIndex 0.
    const int pos = first ? 0 : l.colours;
    l.firstColour = first ? 1 : 0;
    if (alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast)
      l.skipIndex = pos;
    else
      l.alphaIndex = pos;
  }
  l.premultiplied = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
  switch (bpc) {
    case 1: case 2: case 4:
      if (l.model != kCGColorSpaceModelMonochrome || extra || bpp != bpc) return false;
      break;
    case 5:
      // x5-5-5 in one 16-bit word, unused bit first.
      if (l.model != kCGColorSpaceModelRGB || bpp != 16 ||
          (alpha != kCGImageAlphaNoneSkipFirst && alpha != kCGImageAlphaNone))
        return false;
      // kCGImageAlphaNone arrives here with three components and no skip position; setting all
      // three fields makes both accepted forms leave with the same layout.
      l.components = 4;
      l.firstColour = 1;
      l.skipIndex = 0;
      break;
    case 8:
    case 16:
      // Padding between pixels is refused, because the row loops step by the component count: RGB
      // with a fourth byte must be 32 bits, without one 24.
      if (bpp != bpc * std::size_t(l.components)) return false;
      break;
    default:
      return false;
  }
  out = l;
  return true;
}

bool describeContextLayout(std::size_t bpc, CGColorSpaceRef space, CGBitmapInfo info, PixelLayout& out) {
  if (!space) return false;
  const auto alpha = CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask);
  // packRow stores the working colours without dividing by alpha, so a destination must hold
  // premultiplied colour.
  if (alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaLast) return false;  // straight alpha
  const int colours = modelColours(space->model);
  std::size_t comps = std::size_t(colours) + (alpha != kCGImageAlphaNone ? 1 : 0);
  // Contexts are not told a pixel size, so it is derived: 8-bit RGB with alpha is 8 * 4 = 32 bits,
  // while three 5-bit channels fill a 16-bit word.
  std::size_t bpp = bpc == 5 ? 16 : bpc * comps;
  PixelLayout l;
  if (!describeImageLayout(bpc, bpp, space, info, false, l)) return false;
  // packRow has no branch for samples below 5 bits or for palettes, so such layouts can only be
  // read.
  if (l.indexed || (bpc != 5 && bpc != 8 && bpc != 16)) return false;
  if (l.model == kCGColorSpaceModelMonochrome && alpha != kCGImageAlphaNone) return false;
  if (l.model == kCGColorSpaceModelCMYK && alpha != kCGImageAlphaNone) return false;
  if (l.model == kCGColorSpaceModelRGB && bpc != 5 && alpha == kCGImageAlphaNone) return false;
  out = l;
  return true;
}

// x0 counts pixels within the row, while out starts at the first pixel read. Unused colour slots
// are set to zero, as the conversion and blending loops run over all of them.
void unpackRow(const PixelLayout& l, const std::uint8_t* row, std::size_t x0, std::size_t count, float* out) {
  const int nc = l.colours, comps = l.components, fc = l.firstColour, ai = l.alphaIndex;
  if (l.bpc == 8 && !l.indexed && !l.mask && comps == 4 && nc == 3 && ai < 0) {
    // Colour with an unused byte, the pictures' own layout: the loop of the general
    // 8-bit case below with its counts fixed.
    const float* t = kTables.from8;
    const std::uint8_t* p = row + x0 * 4 + std::size_t(fc);
    for (std::size_t i = 0; i < count; ++i, p += 4, out += kWork) {
      out[0] = t[p[0]];
      out[1] = t[p[1]];
      out[2] = t[p[2]];
      out[3] = 0;
      out[4] = 1.0f;
    }
    return;
  }
  if (l.bpc == 8 && !l.indexed && !l.mask) {
    const float* t = kTables.from8;
    const std::uint8_t* p = row + x0 * std::size_t(comps);
    for (std::size_t i = 0; i < count; ++i, p += comps, out += kWork) {
      const float a = ai >= 0 ? t[p[ai]] : 1.0f;
      // Straight colours are premultiplied here: a full red byte with alpha 128 becomes red 0.502
      // and alpha 0.502. Without an alpha slot, or when already premultiplied, the factor is 1.
      const float m = (ai >= 0 && !l.premultiplied) ? a : 1.0f;
      for (int c = 0; c < nc; ++c) out[c] = t[p[fc + c]] * m;
      for (int c = nc; c < 4; ++c) out[c] = 0;
      out[4] = a;
    }
    return;
  }
  if (l.bpc == 16) {
    const std::uint8_t* p = row + x0 * std::size_t(comps) * 2;
    const float k = 1.0f / 65535.0f;
    for (std::size_t i = 0; i < count; ++i, p += comps * 2, out += kWork) {
      const float a = ai >= 0 ? read16(p + 2 * ai, l.little16) * k : 1.0f;
      const float m = (ai >= 0 && !l.premultiplied) ? a : 1.0f;
      for (int c = 0; c < nc; ++c) out[c] = read16(p + 2 * (fc + c), l.little16) * k * m;
      for (int c = nc; c < 4; ++c) out[c] = 0;
      out[4] = a;
    }
    return;
  }
  if (l.bpc == 5) {
    const std::uint8_t* p = row + x0 * 2;
    const float k = 1.0f / 31.0f;
    for (std::size_t i = 0; i < count; ++i, p += 2, out += kWork) {
      const unsigned w = read16(p, l.little16);
      // Red sits in bits 10 to 14, green in 5 to 9 and blue in 0 to 4, so 0x7C00 is full red.
      out[0] = float((w >> 10) & 31) * k;
      out[1] = float((w >> 5) & 31) * k;
      out[2] = float(w & 31) * k;
      out[3] = 0;
      out[4] = 1;
    }
    return;
  }
  // Sub-byte and 8-bit indexed, grey or mask samples.
  const int bits = l.bpc;
  const unsigned maxv = (1u << bits) - 1;
  const float k = 1.0f / float(maxv);
  for (std::size_t i = 0; i < count; ++i, out += kWork) {
    // Samples are packed from the high bit down. With 2 bits, pixel 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4.
    const std::size_t bit = (x0 + i) * std::size_t(bits);
    const unsigned s = (row[bit / 8] >> (8 - bits - int(bit % 8))) & maxv;
    if (l.mask) {
      out[0] = out[1] = out[2] = out[3] = 0;
      // Mask samples work inversely: 0 paints fully and the highest value not at all. Colour stays
      // zero because a mask has none; the caller supplies it, multiplied by this alpha.
      out[4] = 1.0f - float(s) * k;
    } else if (l.indexed) {
      // An index beyond the palette takes the last entry instead of reading past the table.
      const unsigned e = std::min<unsigned>(s, unsigned(l.paletteEntries - 1));
      const std::uint8_t* pe = l.palette + std::size_t(e) * std::size_t(nc);
      for (int c = 0; c < nc; ++c) out[c] = kTables.from8[pe[c]];
      for (int c = nc; c < 4; ++c) out[c] = 0;
      out[4] = 1;
    } else {
      out[0] = float(s) * k;
      out[1] = out[2] = out[3] = 0;
      out[4] = 1;
    }
  }
}

// Call this after unpackRow with the same x0 and count, and before any model conversion. The
// ranges are in raw sample units, so the samples are read again from row rather than from the
// scaled floats.
void applyMaskingColors(const PixelLayout& l, const std::uint8_t* row, std::size_t x0, std::size_t count,
                        const CGFloat* ranges, float* px) {
  if (l.mask) return;
  const int nc = l.colours;
  for (std::size_t i = 0; i < count; ++i) {
    bool inside = true;
    for (int c = 0; c < nc && inside; ++c) {
      double v;
      const std::size_t x = x0 + i;
      if (l.indexed || l.bpc < 8) {
        const std::size_t bit = x * std::size_t(l.bpc);
        v = (row[bit / 8] >> (8 - l.bpc - int(bit % 8))) & ((1u << l.bpc) - 1);
      } else if (l.bpc == 8) {
        v = row[x * std::size_t(l.components) + std::size_t(l.firstColour + c)];
      } else if (l.bpc == 16) {
        v = read16(row + 2 * (x * std::size_t(l.components) + std::size_t(l.firstColour + c)), l.little16);
      } else {
        const unsigned w = read16(row + 2 * x, l.little16);
        v = (w >> (10 - 5 * c)) & 31;
      }
      // Both ends of a range count as inside, and one channel outside its range is enough to keep
      // the pixel.
      inside = v >= ranges[2 * c] && v <= ranges[2 * c + 1];
    }
    // Colour has to go to zero together with alpha, or the premultiplied pixel would still add
    // light when composited.
    if (inside) std::fill_n(px + i * kWork, kWork, 0.0f);
  }
}

void convertModelRow(CGColorSpaceModel from, CGColorSpaceModel to, float* px, std::size_t count) {
  if (from == to) return;
  // Grey and RGB convert by weighted sums, which hold for premultiplied values as they are. CMYK
  // multiplies components, so its pixels are divided by alpha first and multiplied again
  // afterwards.
  const bool linear = from != kCGColorSpaceModelCMYK && to != kCGColorSpaceModelCMYK;
  for (std::size_t i = 0; i < count; ++i, px += kWork) {
    const float a = px[4];
    float c[4] = {px[0], px[1], px[2], px[3]};
    if (!linear) {
      // A fully transparent pixel has no straight colour to recover, so its colour is cleared
      // rather than divided by zero.
      if (a <= 0) {
        std::fill_n(px, 4, 0.0f);
        continue;
      }
      for (float& v : c) v /= a;
    }
    float rgb[3];
    rgbFromModel(from, c, rgb);
    float o[4] = {0, 0, 0, 0};
    modelFromRGB(to, rgb, o);
    const float m = linear ? 1.0f : a;
    for (int k = 0; k < 4; ++k) px[k] = o[k] * m;
  }
}

// Layouts with samples below 5 bits match no branch and leave the row untouched.
void packRow(const PixelLayout& l, const float* px, std::uint8_t* row, std::size_t x0, std::size_t count) {
  const int nc = l.colours, comps = l.components, fc = l.firstColour, ai = l.alphaIndex, si = l.skipIndex;
  if (l.bpc == 8 && comps == 4 && nc == 3 && ai < 0 && si >= 0) {
    // Colour with an unused byte: the general loop below with its counts fixed.
    std::uint8_t* p = row + x0 * 4;
    for (std::size_t i = 0; i < count; ++i, p += 4, px += kWork) {
      p[fc] = to8(px[0]);
      p[fc + 1] = to8(px[1]);
      p[fc + 2] = to8(px[2]);
      // The unused byte is set to full, so a reader that takes it for alpha sees an opaque pixel.
      p[si] = 255;
    }
    return;
  }
  if (l.bpc == 8) {
    std::uint8_t* p = row + x0 * std::size_t(comps);
    for (std::size_t i = 0; i < count; ++i, p += comps, px += kWork) {
      for (int c = 0; c < nc; ++c) p[fc + c] = to8(px[c]);
      if (ai >= 0) p[ai] = to8(px[4]);
      if (si >= 0) p[si] = 255;
    }
  } else if (l.bpc == 16) {
    std::uint8_t* p = row + x0 * std::size_t(comps) * 2;
    for (std::size_t i = 0; i < count; ++i, p += comps * 2, px += kWork) {
      for (int c = 0; c < nc; ++c) write16(p + 2 * (fc + c), to16(px[c]), l.little16);
      if (ai >= 0) write16(p + 2 * ai, to16(px[4]), l.little16);
      if (si >= 0) write16(p + 2 * si, 0xFFFF, l.little16);
    }
  } else if (l.bpc == 5) {
    std::uint8_t* p = row + x0 * 2;
    for (std::size_t i = 0; i < count; ++i, p += 2, px += kWork) {
      auto q = [](float v) { return unsigned(clamp01(v) * 31.0f + 0.5f); };
      // Each channel rounds to 0..31 and the top bit stays clear: full red gives 31 << 10 =
      // 0x7C00.
      write16(p, std::uint16_t((q(px[0]) << 10) | (q(px[1]) << 5) | q(px[2])), l.little16);
    }
  }
}

namespace {
// Luminosity of straight RGB with the weights of the non-separable blend modes.
inline float lumOfRGB(const float* c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// The backdrop's colour with the source's luminosity (straight RGB in and out), its
// channels brought back into 0..1 around the luminosity.
void setLuminosityRGB(const float* backdrop, float lum, float* out) {
  // Adding one amount to each channel moves the luminosity but may leave 0..1. Red (1, 0, 0)
  // brought to 0.59 gets d = 0.29 and becomes (1.29, 0.29, 0.29).
  const float d = lum - lumOfRGB(backdrop);
  for (int k = 0; k < 3; ++k) out[k] = backdrop[k] + d;
  const float l = lumOfRGB(out);
  const float lo = std::min({out[0], out[1], out[2]}), hi = std::max({out[0], out[1], out[2]});
  for (int k = 0; k < 3; ++k) {
    // Channels are pulled towards l, which leaves the luminosity unchanged: (1.29, 0.29, 0.29)
    // with l 0.59 ends near (1, 0.41, 0.41). A backdrop within 0..1 spans at most 1 before and
    // after the shift, so it can overrun at one end only.
    if (lo < 0 && l - lo > 0) out[k] = l + (out[k] - l) * l / (l - lo);
    if (hi > 1 && hi - l > 0) out[k] = l + (out[k] - l) * (1 - l) / (hi - l);
  }
}
}  // namespace

// Both rows must be premultiplied and in the same colour model; dst is updated in place. A null
// coverage means full coverage.
void compositeRow(CGBlendMode mode, const float* src, float* dst, const std::uint8_t* coverage, std::size_t count,
                  int colours) {
  for (std::size_t i = 0; i < count; ++i, src += kWork, dst += kWork) {
    float r[kWork];
    const float sa = src[4], da = dst[4];
    switch (mode) {
      case kCGBlendModeCopy:
        for (int k = 0; k < kWork; ++k) r[k] = src[k];
        break;
      case kCGBlendModeClear:
        for (int k = 0; k < kWork; ++k) r[k] = 0;
        break;
      case kCGBlendModeXOR:
        for (int k = 0; k < kWork; ++k) r[k] = src[k] * (1 - da) + dst[k] * (1 - sa);
        break;
      case kCGBlendModeSourceAtop:
        for (int k = 0; k < kWork; ++k) r[k] = src[k] * da + dst[k] * (1 - sa);
        break;
      // With both opaque, 0.8 over 0.3 gives 1.1 - 2 * 0.3 = 0.5.
      case kCGBlendModeDifference:
        // Premultiplied |s - d| where both cover, each alone elsewhere.
        for (int k = 0; k < 4; ++k) r[k] = src[k] + dst[k] - 2 * std::min(src[k] * da, dst[k] * sa);
        r[4] = sa + da - sa * da;
        break;
      case kCGBlendModeLuminosity: {
        // Where both cover: the backdrop's hue and saturation with the source's luminosity.
        float blended[4] = {0, 0, 0, 0};
        // If either alpha is zero, the blended term below has weight sa * da = 0, so skipping the
        // divisions loses nothing.
        if (sa > 0 && da > 0) {
          float s[4], d[4];
          for (int k = 0; k < 4; ++k) {
            s[k] = src[k] / sa;
            d[k] = dst[k] / da;
          }
          // Outside three-colour models the source's own colour is used; for grey that already is
          // its luminosity.
          if (colours == 3)
            setLuminosityRGB(d, lumOfRGB(s), blended);
          else
            for (int k = 0; k < 4; ++k) blended[k] = s[k];
        }
        // The three terms are source alone, backdrop alone and the overlap, weighted by the area
        // each takes.
        for (int k = 0; k < 4; ++k) r[k] = src[k] * (1 - da) + dst[k] * (1 - sa) + sa * da * blended[k];
        r[4] = sa + da - sa * da;
        break;
      }
      // Modes without a case of their own composite as plain source-over.
      default:
        for (int k = 0; k < kWork; ++k) r[k] = src[k] + dst[k] * (1 - sa);
        break;
    }
    if (coverage) {
      // Coverage mixes the finished result with the old pixel, so even copy and clear act only
      // within the shape. Zero coverage leaves the pixel as it was.
      const float c = kTables.from8[coverage[i]];
      for (int k = 0; k < kWork; ++k) dst[k] += c * (r[k] - dst[k]);
    } else {
      for (int k = 0; k < kWork; ++k) dst[k] = r[k];
    }
  }
}

// straight must hold as many values as the source model has colours. The result is premultiplied
// and fills all five slots.
void convertColor(CGColorSpaceModel from, const CGFloat* straight, CGFloat alpha, CGColorSpaceModel to,
                  CGFloat out[5]) {
  float c[4] = {0, 0, 0, 0};
  for (int k = 0; k < modelColours(from); ++k) c[k] = float(straight[k]);
  float rgb[3];
  rgbFromModel(from, c, rgb);
  float o[4] = {0, 0, 0, 0};
  // Equal models skip the trip through RGB, which would change the inks: CMYK (0.5, 0.5, 0.5, 0)
  // would come back as (0, 0, 0, 0.5).
  if (from == to)
    std::copy_n(c, 4, o);
  else
    modelFromRGB(to, rgb, o);
  const float a = clamp01(float(alpha));
  for (int k = 0; k < 4; ++k) out[k] = o[k] * a;
  out[4] = a;
}

AxisWeights computeAxisWeights(long outFirst, std::size_t outCount, double origin, double scale,
                               std::size_t srcCount, Filter f) {
  AxisWeights w;
  computeAxisWeightsInto(w, outFirst, outCount, origin, scale, srcCount, f);
  return w;
}

// scale is source samples per output sample, and origin is the output position of the source's
// leading edge. Output i sums count[i] samples from first[i], with weights starting at offset[i].
// srcCount must be at least 1, as the clamps need a last sample. Reusing w across calls keeps its
// storage.
void computeAxisWeightsInto(AxisWeights& w, long outFirst, std::size_t outCount, double origin, double scale,
                            std::size_t srcCount, Filter f) {
  w.first.resize(outCount);
  w.count.resize(outCount);
  w.offset.resize(outCount);
  w.weights.clear();
  w.identity = true;
  const long last = long(srcCount) - 1;
  // When shrinking, the kernel widens with the scale so that each source sample contributes; when
  // enlarging, it keeps its natural width.
  const double fs = std::max(1.0, std::fabs(scale));
  const double support = f == Filter::Lanczos3 ? 3.0 : 1.0;
  // One weight for each output of the nearest sample; the filters' taps grow it further.
  w.weights.reserve(outCount);
  // Each thread keeps its own scratch buffer between outputs and calls, which saves an allocation
  // for each output; assign resets it each time.
  thread_local std::vector<double> acc;
  int lo = int(srcCount), hi = 0;
  for (std::size_t i = 0; i < outCount; ++i) {
    // The centre of the output sample is mapped, not its edge: with origin 0 and scale 2, output 0
    // lands at s = 1.
    const double s = (double(outFirst) + double(i) + 0.5 - origin) * scale;
    w.offset[i] = w.weights.size();
    if (f == Filter::Nearest) {
      long j = std::clamp(long(std::floor(s)), 0L, last);
      w.first[i] = int(j);
      w.count[i] = 1;
      w.weights.push_back(1.0f);
    } else {
      // s measures from sample edges, while the kernel measures from sample centres, half a sample
      // further on.
      const double centre = s - 0.5, radius = support * fs;
      const long jlo = long(std::ceil(centre - radius)), jhi = long(std::floor(centre + radius));
      const long a = std::clamp(jlo, 0L, last), b = std::clamp(jhi, 0L, last);
      acc.assign(std::size_t(b - a + 1), 0.0);
      double sum = 0;
      for (long j = jlo; j <= jhi; ++j) {
        const double x = (double(j) - centre) / fs;
        double k;
        if (f == Filter::Triangle) {
          k = std::max(0.0, 1.0 - std::fabs(x));
        } else if (x == 0) {
          k = 1;
        } else if (std::fabs(x) >= 3) {
          k = 0;
        } else {
          const double px = M_PI * x;
          // This is sinc(x) * sinc(x / 3); x = 0 has its own case above because the formula would
          // divide zero by zero there.
          k = 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
        }
        // At whole distances the sines leave rounding residue instead of zero. Dropping it lets an
        // aligned, unscaled axis shrink to single taps, which the identity flag depends on.
        if (std::fabs(k) < 1e-7) k = 0;
        // Taps beyond the source add to the edge sample, which repeats the border. For the
        // triangle filter with s = 1 and scale 2, samples -1 to 2 weigh 0.25, 0.75, 0.75, 0.25;
        // folding gives 1, 0.75, 0.25, and dividing by the sum 2 gives 0.5, 0.375, 0.125.
        acc[std::size_t(std::clamp(j, a, b) - a)] += k;
        sum += k;
      }
      std::size_t s0 = 0, s1 = acc.size();
      while (s0 < s1 && acc[s0] == 0) ++s0;
      while (s1 > s0 && acc[s1 - 1] == 0) --s1;
      if (s0 == s1 || sum == 0) {  // degenerate: fall back to the nearest sample
        w.first[i] = int(std::clamp(long(std::floor(s)), 0L, last));
        w.count[i] = 1;
        w.weights.push_back(1.0f);
      } else {
        w.first[i] = int(a + long(s0));
        w.count[i] = int(s1 - s0);
        // Dividing by the sum makes the weights total 1, so flat areas keep their level.
        for (std::size_t k = s0; k < s1; ++k) w.weights.push_back(float(acc[k] / sum));
      }
    }
    // identity promises one full-weight tap for each output, not that output i reads sample i:
    // nearest sampling keeps it even when samples repeat or are skipped.
    if (w.count[i] != 1 || w.weights.back() != 1.0f) w.identity = false;
    lo = std::min(lo, w.first[i]);
    hi = std::max(hi, w.first[i] + w.count[i]);
  }
  // lo and hi bound the source samples needed, hi excluded, so a caller can prepare just those.
  // Without outputs the range is empty.
  w.lo = outCount ? lo : 0;
  w.hi = outCount ? hi : 0;
}

}  // namespace od
