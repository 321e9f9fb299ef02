/*
 * Computes filter outputs on the CPU, each kernel taking its inputs by key from the CIFilter and
 * handing back a new image or null. Most kernels read the input into a float buffer of
 * premultiplied RGBA, work on it in bands of rows, and convert it back with imageFromFilterPixels.
 * Colour filters go through colourKernel, blurs and sharpening through separableBlur, blends
 * through blendKernel, and whatever is computed from a position goes through generate, often with
 * sample to look up source pixels. Positions are in image space with y pointing up, while buffer
 * rows run from the top down. Kernels keep no state between calls.
 */
#include "Effects/CoreImageFilters/FilterKernels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Backend/Utils/RowBands.h"
#include "Effects/CoreImageFilters/FilterPixels.h"

namespace od::cifilters {
namespace {

using Pixel = std::array<float, 4>;

// Luminance weights for red, green and blue. They add up to 1, so a grey keeps its own value as
// its luminance.
constexpr float kLumaR = 0.2125f, kLumaG = 0.7154f, kLumaB = 0.0721f;

// Guards extents built from filter inputs; makeFilterPixels tests the size for finiteness but not
// the origin.
bool finiteRect(CGRect r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// Runs fn(rgb, alpha) on every pixel's unpremultiplied colour, writing it back
// premultiplied: the colour kernels work on colours, not on coverage.
template <typename Fn>
CIImageRef colourKernel(const CIFilter& f, Fn fn) {
  // The buffer is changed in place, so the result has the input's extent and depth, and alpha is
  // never altered.
  FilterPixels p;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  forRowBands(p.height, p.width * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      float* q = p.row(y);
      for (std::size_t x = 0; x < p.width; ++x, q += 4) {
        const float a = q[3];
        // A pixel without coverage has no colour to recover, and dividing by its alpha would give
        // infinities or NaN.
        if (a <= 0) continue;
        float c[3] = {q[0] / a, q[1] / a, q[2] / a};
        fn(c, a);
        // Clamping before multiplying by alpha keeps each component within 0 to alpha, as
        // premultiplied data requires. Callbacks may therefore return values out of range: 1.3 at
        // alpha 0.5 is stored as 0.5.
        for (int i = 0; i < 3; ++i) q[i] = std::clamp(c[i], 0.0f, 1.0f) * a;
      }
    }
  });
  return imageFromFilterPixels(p);
}

// Fills every pixel of an extent from its image-space centre: fn(x, y) → premultiplied.
template <typename Fn>
CIImageRef generate(CGRect extent, bool wide, Fn fn) {
  FilterPixels p;
  // The extent is widened to whole pixels here, so the positions handed to fn come from the buffer
  // and not from the extent passed in.
  if (!finiteRect(extent) || !makeFilterPixels(extent, wide, &p)) return nullptr;
  forRowBands(p.height, p.width * 8, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      float* q = p.row(y);
      const double cy = p.centreY(y);
      for (std::size_t x = 0; x < p.width; ++x, q += 4) {
        // Bands write separate rows, but fn is shared between them, so it should just read what it
        // captures.
        const Pixel v = fn(p.centreX(x), cy);
        std::copy(v.begin(), v.end(), q);
      }
    }
  });
  return imageFromFilterPixels(p);
}

// Clamps before multiplying, so a colour input outside 0 to 1 still gives a valid pixel: red 2 at
// alpha 0.5 becomes 0.5.
Pixel premultiplied(const CIColor& c) {
  const float a = float(std::clamp(c.alpha, 0.0, 1.0));
  return {float(std::clamp(c.red, 0.0, 1.0)) * a, float(std::clamp(c.green, 0.0, 1.0)) * a,
          float(std::clamp(c.blue, 0.0, 1.0)) * a, a};
}

// Linear from a at t = 0 to b at t = 1. t is not clamped here; callers pass it already in range.
// Mixing premultiplied values keeps the colour of transparent pixels from bleeding in.
Pixel mix(const Pixel& a, const Pixel& b, float t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t};
}

// The pixel at image-space (x, y), bilinear between pixel centres, transparent outside;
// clamp keeps the nearest edge pixel instead.
Pixel sample(const FilterPixels& p, double x, double y, bool clampToEdge = false) {
  // The half pixel moves from positions to pixel indices: with the origin at 0, x = 0.5 gives
  // index 0 exactly, and x = 1.0 gives 0.5, an even mix of pixels 0 and 1.
  const double fx = x - p.extent.origin.x - 0.5;
  // Flips y as well: in a buffer 4 rows high at origin 0, y = 3.5 gives 4 - 3.5 - 0.5 = 0, the top
  // row.
  const double fy = double(p.height) - (y - p.extent.origin.y) - 0.5;  // rows top first
  // A NaN or infinite position, as a distortion or transform may produce, must not reach the
  // conversion to an index below.
  if (!std::isfinite(fx) || !std::isfinite(fy)) return {0, 0, 0, 0};
  const double x0 = std::floor(fx), y0 = std::floor(fy);
  const float tx = float(fx - x0), ty = float(fy - y0);
  const auto at = [&](double cx, double cy) -> Pixel {
    // Compared and clamped as doubles, before the cast, because a negative or huge value has no
    // valid std::size_t equivalent.
    if (clampToEdge) {
      cx = std::clamp(cx, 0.0, double(p.width - 1));
      cy = std::clamp(cy, 0.0, double(p.height - 1));
    } else if (cx < 0 || cy < 0 || cx >= double(p.width) || cy >= double(p.height)) {
      return {0, 0, 0, 0};
    }
    const float* q = p.row(std::size_t(cy)) + std::size_t(cx) * 4;
    return {q[0], q[1], q[2], q[3]};
  };
  // Without clamping, the outer half pixel fades out: at the left edge itself the result is half
  // pixel 0 and half transparent.
  return mix(mix(at(x0, y0), at(x0 + 1, y0), tx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx), ty);
}

// A separable blur of the pixels in place with the weights (centre first, one side),
// edges extended.
void separableBlur(FilterPixels& p, const std::vector<float>& w) {
  // One weight means a radius of 0, so the list must not be empty. Signed sizes let x + k and y +
  // k drop below 0 before they are clamped.
  const long r = long(w.size()) - 1;
  const long W = long(p.width), H = long(p.height);
  // The horizontal pass needs its own target, since neighbours still to be computed read the
  // unblurred pixels of the row.
  std::vector<float> tmp(p.rgba.size());
  forRowBands(p.height, p.width * 4 * w.size(), [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const float* s = p.row(y);
      float* d = tmp.data() + y * p.width * 4;
      for (long x = 0; x < W; ++x) {
        float acc[4] = {0, 0, 0, 0};
        for (long k = -r; k <= r; ++k) {
          // Past the edge the border pixel is repeated, so the weights still add up in full and
          // borders do not darken.
          const float* q = s + std::clamp(x + k, 0L, W - 1) * 4;
          const float wk = w[std::size_t(std::labs(k))];
          for (int c = 0; c < 4; ++c) acc[c] += wk * q[c];
        }
        std::copy(acc, acc + 4, d + x * 4);
      }
    }
  });
  // The vertical pass reads rows belonging to other bands, so the horizontal pass must be complete
  // first. It adds up whole rows at a time, which walks memory in order instead of jumping down
  // each column.
  forRowBands(p.height, p.width * 4 * w.size(), [&](std::size_t first, std::size_t end) {
    std::vector<float> acc(p.width * 4);
    for (std::size_t y = first; y < end; ++y) {
      std::fill(acc.begin(), acc.end(), 0.0f);
      for (long k = -r; k <= r; ++k) {
        const float* s = tmp.data() + std::size_t(std::clamp(long(y) + k, 0L, H - 1)) * p.width * 4;
        const float wk = w[std::size_t(std::labs(k))];
        for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += wk * s[i];
      }
      std::copy(acc.begin(), acc.end(), p.row(y));
    }
  });
}

std::vector<float> gaussianWeights(double sigma) {
  // Written as a negated test so that NaN lands here too. The single weight 1 leaves the picture
  // unchanged.
  if (!(sigma > 0.01)) return {1.0f};
  // Weights reach out 3.5 sigma, where the curve is almost zero: sigma 2 gives r = 7, a window of
  // 15 pixels. The cap limits r to 3500.
  const long r = long(std::ceil(std::min(sigma, 1000.0) * 3.5));
  std::vector<float> w(std::size_t(r + 1));
  double sum = 0;
  for (long k = 0; k <= r; ++k) {
    w[std::size_t(k)] = float(std::exp(-double(k * k) / (2 * sigma * sigma)));
    // Every weight but the centre is used on both sides, so it counts twice. For sigma 1 the sum
    // is about 2.507 and the centre weight becomes 0.399; after the division the full window adds
    // up to 1 and keeps brightness.
    sum += (k ? 2 : 1) * w[std::size_t(k)];
  }
  for (float& v : w) v = float(v / sum);
  return w;
}

// The result keeps the input's extent: the blur does not spread beyond the picture's borders.
CIImageRef blurred(const CIFilter& f, const std::vector<float>& weights) {
  FilterPixels p;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  separableBlur(p, weights);
  return imageFromFilterPixels(p);
}

// img + amount × (img − blur(img)), on every component or on the luminance only.
CIImageRef sharpened(const CIFilter& f, double sigma, double amount, bool luminanceOnly) {
  FilterPixels p, b;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  // The copy is blurred while p keeps the original, as the loop needs both at each pixel.
  b = p;
  separableBlur(b, gaussianWeights(sigma));
  // A NaN or infinite amount counts as 0, which gives the picture back unsharpened.
  const float k = float(std::isfinite(amount) ? amount : 0.0);
  forRowBands(p.height, p.width * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      float* q = p.row(y);
      const float* s = b.row(y);
      for (std::size_t i = 0; i < p.width * 4; i += 4) {
        if (luminanceOnly) {
          // One luminance difference is added to all three components, so edges gain contrast
          // without shifting colour. With grey 0.6, blurred 0.5 and k = 0.5, each component rises
          // by 0.05 to 0.65. Alpha stays, and is the upper limit.
          const float d = kLumaR * (q[i] - s[i]) + kLumaG * (q[i + 1] - s[i + 1]) + kLumaB * (q[i + 2] - s[i + 2]);
          for (int c = 0; c < 3; ++c) q[i + c] = std::clamp(q[i + c] + k * d, 0.0f, q[i + 3]);
        } else {
          // Alpha is sharpened here too, so colour can be capped only once the new alpha is known;
          // hence the second loop.
          for (int c = 0; c < 4; ++c) q[i + c] = std::clamp(q[i + c] + k * (q[i + c] - s[i + c]), 0.0f, 1.0f);
          for (int c = 0; c < 3; ++c) q[i + c] = std::min(q[i + c], q[i + 3]);
        }
      }
    }
  });
  return imageFromFilterPixels(p);
}

// A blend of inputImage (source) over inputBackgroundImage: the separable blend function
// of unpremultiplied source and backdrop colours, composited source-over.
template <typename Blend>
CIImageRef blendKernel(const CIFilter& f, Blend blend) {
  const CIImageRef src = f.image("inputImage"), dst = f.image("inputBackgroundImage");
  // With one picture missing the other is returned as it is, and with both missing the result is
  // null.
  if (!src || !dst) return src ? src : dst;
  FilterPixels s, d;
  if (!readFilterPixels(src.get(), &s) || !readFilterPixels(dst.get(), &d)) return nullptr;
  // The output covers both pictures. Where just one of them lies, the other samples as transparent
  // and the formula below leaves the first unchanged.
  const CGRect extent = CGRectUnion(s.extent, d.extent);
  return generate(extent, s.wide || d.wide, [&](double x, double y) -> Pixel {
    const Pixel a = sample(s, x, y), b = sample(d, x, y);
    Pixel out;
    for (int c = 0; c < 3; ++c) {
      const float cs = a[3] > 0 ? a[c] / a[3] : 0, cb = b[3] > 0 ? b[c] / b[3] : 0;
      // Three parts: source where there is no backdrop, backdrop where there is no source, and the
      // blended colour where both overlap. Multiplying a source of 1 at alpha 0.5 with an opaque
      // 0.2 gives 0 + 0.1 + 0.5 × 0.2 = 0.2.
      out[std::size_t(c)] = (1 - b[3]) * a[c] + (1 - a[3]) * b[c] + a[3] * b[3] * blend(cs, cb);
    }
    out[3] = a[3] + b[3] * (1 - a[3]);
    return out;
  });
}

// The inverse of a transform that has one (finite, not collapsing the plane).
bool invertedTransform(const CGAffineTransform& t, CGAffineTransform* inverse) {
  const double det = t.a * t.d - t.b * t.c;
  // A determinant near 0 means the plane is squashed to a line or point. On false the caller's
  // inverse is left unset and must not be used.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  *inverse = CGAffineTransformInvert(t);
  return true;
}

// Takes the pixel as stored, so for a premultiplied one the result is already scaled by alpha;
// dotScreen divides that out again.
double luminance(const Pixel& p) { return kLumaR * p[0] + kLumaG * p[1] + kLumaB * p[2]; }

}  // namespace

CIImageRef colorInvert(const CIFilter& f) {
  return colourKernel(f, [](float* c, float) {
    for (int i = 0; i < 3; ++i) c[i] = 1 - c[i];
  });
}

CIImageRef sepiaTone(const CIFilter& f) {
  // Blends between the original at 0 and full sepia at 1.
  const float t = float(std::clamp(f.number("inputIntensity"), 0.0, 1.0));
  return colourKernel(f, [t](float* c, float) {
    // All three sums are taken before c is overwritten, since each uses the original components.
    // White gives 1.351, 1.203 and 0.937; colourKernel clips the first two to 1.
    const float r = 0.393f * c[0] + 0.769f * c[1] + 0.189f * c[2];
    const float g = 0.349f * c[0] + 0.686f * c[1] + 0.168f * c[2];
    const float b = 0.272f * c[0] + 0.534f * c[1] + 0.131f * c[2];
    c[0] += (r - c[0]) * t;
    c[1] += (g - c[1]) * t;
    c[2] += (b - c[2]) * t;
  });
}

CIImageRef colorControls(const CIFilter& f) {
  const float s = float(f.number("inputSaturation")), b = float(f.number("inputBrightness")),
              k = float(f.number("inputContrast"));
  return colourKernel(f, [=](float* c, float) {
    const float l = kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2];
    // Saturation scales the distance from the luminance, contrast then scales around 0.5, and
    // brightness comes last, so contrast does not multiply it. A grey of 0.7 with contrast 2 and
    // brightness 0.1 becomes 0.4 + 0.5 + 0.1 = 1.
    for (int i = 0; i < 3; ++i) c[i] = ((l + (c[i] - l) * s) - 0.5f) * k + 0.5f + b;
  });
}

CIImageRef exposureAdjust(const CIFilter& f) {
  // Each step of 1 doubles or halves the colour: 2 gives a factor of 4. The limits keep the factor
  // finite.
  const float m = float(std::exp2(std::clamp(f.number("inputEV"), -20.0, 20.0)));
  return colourKernel(f, [m](float* c, float) {
    for (int i = 0; i < 3; ++i) c[i] *= m;
  });
}

// Each component raised to the power; a negative power would blow black up to infinity.
CIImageRef gammaAdjust(const CIFilter& f) {
  const double power = f.number("inputPower");
  // A power that is not finite turns into 1, which changes nothing.
  const float e = std::isfinite(power) ? float(std::clamp(power, 0.0, 100.0)) : 1.0f;
  return colourKernel(f, [e](float* c, float) {
    // Black skips the power because pow(0, 0) is 1 and would turn it white when the power is 0.
    for (int i = 0; i < 3; ++i) c[i] = c[i] > 0 ? std::pow(c[i], e) : c[i];
  });
}

CIImageRef colorMonochrome(const CIFilter& f) {
  const CIColor tint = f.color("inputColor");
  const float t = float(std::clamp(f.number("inputIntensity"), 0.0, 1.0));
  const float tc[3] = {float(tint.red), float(tint.green), float(tint.blue)};
  return colourKernel(f, [&, t](float* c, float) {
    const float l = kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2];
    // The full effect is the tint scaled by luminance, so white becomes the tint and black stays
    // black. The tint's alpha is not used.
    for (int i = 0; i < 3; ++i) c[i] += (l * tc[i] - c[i]) * t;
  });
}

CIImageRef colorMap(const CIFilter& f) {
  FilterPixels ramp;
  // With no readable gradient the input comes back unmapped, not null.
  if (!readFilterPixels(f.image("inputGradientImage").get(), &ramp)) return f.image("inputImage");
  // The gradient is taken to run left to right, and its middle row serves as the lookup table.
  const float* mid = ramp.row(ramp.height / 2);
  return colourKernel(f, [&](float* c, float) {
    const float l = std::clamp(kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2], 0.0f, 1.0f);
    // Luminance 0 picks the first column and 1 the last. With 256 columns, 0.5 gives 127.5,
    // rounded to column 128; there is no mixing between columns.
    const float* q = mid + std::size_t(std::lround(l * float(ramp.width - 1))) * 4;
    for (int i = 0; i < 3; ++i) c[i] = q[3] > 0 ? q[i] / q[3] : 0;
  });
}

// The radius input serves as sigma, so the blur reaches further than its number: 10 takes in
// pixels up to 35 away.
CIImageRef gaussianBlur(const CIFilter& f) { return blurred(f, gaussianWeights(f.number("inputRadius"))); }

CIImageRef boxBlur(const CIFilter& f) {
  const double r = std::clamp(f.number("inputRadius"), 1.0, 1000.0);
  // Rounded to whole pixels: a radius of 2.4 gives n = 2 and five equal weights of 0.2 per axis.
  // Anything below 1 is raised to 1, a window of 3 by 3.
  const std::size_t n = std::size_t(std::lround(r));
  return blurred(f, std::vector<float>(n + 1, 1.0f / float(2 * n + 1)));
}

CIImageRef unsharpMask(const CIFilter& f) {
  return sharpened(f, f.number("inputRadius"), f.number("inputIntensity"), false);
}

CIImageRef sharpenLuminance(const CIFilter& f) {
  return sharpened(f, f.number("inputRadius"), f.number("inputSharpness"), true);
}

CIImageRef pixellate(const CIFilter& f) {
  FilterPixels p;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  const double scale = std::clamp(f.number("inputScale"), 1.0, 10000.0);
  const CIVector centre = f.vector("inputCenter");
  // Cells of scale × scale pixels on a grid through the centre, each its average.
  const std::size_t cell = std::size_t(std::lround(scale));
  // Finds the first grid line at or after the origin. With cells of 10, a centre at 23 gives 3 and
  // one at -4 gives 6. The last modulo is for rounding: 9.7 rounds to 10, which must become 0.
  const auto offset = [cell](double origin, double c) {
    const double o = std::fmod(c - origin, double(cell));
    return std::size_t(std::lround(o < 0 ? o + double(cell) : o)) % cell;
  };
  const std::size_t ox = offset(p.extent.origin.x, std::isfinite(centre.X()) ? centre.X() : 0.0);
  // Rows run top first: a grid line at image-space y lies at row height − (y − origin).
  const double topY = p.extent.origin.y + double(p.height);
  // With the top at 100, a centre at y = 30 lies at row 70, so cells of 16 start at row 70 mod 16
  // = 6.
  const std::size_t oy = offset(0.0, topY - (std::isfinite(centre.Y()) ? centre.Y() : 0.0));
  // Cuts 0 to n into half-open spans, the outer ones possibly shorter. With cells of 10, o = 3 and
  // n = 25 they are 0-3, 3-13, 13-23 and 23-25.
  const auto cellsFrom = [cell](std::size_t o, std::size_t n) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    std::size_t s = 0, e = o ? o : std::min(cell, n);
    while (s < n) {
      spans.emplace_back(s, std::min(e, n));
      s = e;
      e = s + cell;
    }
    return spans;
  };
  const auto cols = cellsFrom(ox, p.width), rows = cellsFrom(oy, p.height);
  // Each run has a row of cells to itself, so averaging and overwriting in place does not disturb
  // the others.
  forIndexRuns(rows.size(), [&](std::size_t ri) {
    const auto [y0, y1] = rows[ri];
    for (const auto& [x0, x1] : cols) {
      double acc[4] = {0, 0, 0, 0};
      for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x)
          for (int c = 0; c < 4; ++c) acc[c] += p.row(y)[x * 4 + std::size_t(c)];
      // Counts the pixels really in the cell, so cut-off cells at the borders are averaged
      // correctly. The spans are never empty, so n is at least 1.
      const double n = double((y1 - y0) * (x1 - x0));
      for (std::size_t y = y0; y < y1; ++y)
        for (std::size_t x = x0; x < x1; ++x)
          for (int c = 0; c < 4; ++c) p.row(y)[x * 4 + std::size_t(c)] = float(acc[c] / n);
    }
  });
  return imageFromFilterPixels(p);
}

CIImageRef crop(const CIFilter& f) {
  const CIImageRef in = f.image("inputImage");
  const CIVector r = f.vector("inputRectangle");
  if (!in) return nullptr;
  // The vector holds x, y, width and height in that order. Cropping is left to the image itself,
  // without reading pixels here.
  const CGRect rect = CGRectMake(r.X(), r.Y(), r.Z(), r.W());
  return finiteRect(rect) ? in->imageByCroppingToRect(rect) : nullptr;
}

CIImageRef affineTransform(const CIFilter& f) {
  FilterPixels p;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  const CGAffineTransform t = f.transform("inputTransform");
  CGAffineTransform inv;
  if (!invertedTransform(t, &inv)) return nullptr;
  // Works backwards: each output pixel asks the inverse where it came from, which leaves no holes
  // when enlarging. At a scale of 2, output x = 3 reads source x = 1.5. The output extent is the
  // bounding box of the transformed picture, its corners transparent.
  return generate(CGRectApplyAffineTransform(p.extent, t), p.wide, [&](double x, double y) {
    const CGPoint s = CGPointApplyAffineTransform(CGPointMake(x, y), inv);
    return sample(p, s.x, s.y);
  });
}

CIImageRef twirlDistortion(const CIFilter& f) {
  FilterPixels p;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  const CIVector c = f.vector("inputCenter");
  const double radius = std::max(f.number("inputRadius"), 0.0), angle = f.number("inputAngle");
  return generate(p.extent, p.wide, [&](double x, double y) {
    const double dx = x - c.X(), dy = y - c.Y(), d = std::hypot(dx, dy);
    // Also true for a radius of 0 and for NaN distances, so the division below has a positive
    // radius.
    if (!(d < radius)) return sample(p, x, y);
    // The turn is full at the centre and falls to nothing at the rim, so the two regions meet
    // without a seam; halfway out it is half the angle. It is negated because it rotates the
    // lookup position, not the picture.
    const double turn = -angle * (1 - d / radius), cs = std::cos(turn), sn = std::sin(turn);
    // Turning can point outside the picture, so the edge is extended here.
    return sample(p, c.X() + dx * cs - dy * sn, c.Y() + dx * sn + dy * cs, true);
  });
}

CIImageRef dotScreen(const CIFilter& f) {
  FilterPixels p;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  const CIVector c = f.vector("inputCenter");
  const double width = std::max(f.number("inputWidth"), 1.0), angle = f.number("inputAngle");
  // The width of the ramp from black to white. The lower limit avoids a division by 0 at full
  // sharpness.
  const double soft = std::max(1.0 - std::clamp(f.number("inputSharpness"), 0.0, 1.0), 0.01);
  const double cs = std::cos(angle), sn = std::sin(angle), k = 2 * M_PI / width;
  return generate(p.extent, p.wide, [&](double x, double y) -> Pixel {
    const Pixel s = sample(p, x, y, true);
    const double u = (x - c.X()) * cs + (y - c.Y()) * sn, v = -(x - c.X()) * sn + (y - c.Y()) * cs;
    // Two crossed cosines in the rotated grid, scaled from -2..2 to 0..1. This is the threshold
    // the luminance is compared with.
    const double screen = (std::cos(u * k) + std::cos(v * k)) * 0.25 + 0.5;
    const double l = s[3] > 0 ? luminance(s) / s[3] : 0;
    // Where luminance equals the threshold the result is mid grey. With soft = 0.3 and luminance
    // 0.5, a threshold of 0.65 gives black and 0.35 gives white.
    const float o = float(std::clamp(0.5 + (l - screen) / soft, 0.0, 1.0)) * s[3];
    return {o, o, o, s[3]};
  });
}

CIImageRef affineTile(const CIFilter& f) {
  FilterPixels p;
  if (!readFilterPixels(f.image("inputImage").get(), &p)) return nullptr;
  const CGAffineTransform t = f.transform("inputTransform");
  CGAffineTransform inv;
  if (!invertedTransform(t, &inv)) return nullptr;
  const double w = p.extent.size.width, h = p.extent.size.height;
  return generate(f.outputExtentHint(), p.wide, [&](double x, double y) {
    const CGPoint s = CGPointApplyAffineTransform(CGPointMake(x, y), inv);
    // floor, unlike truncation, also wraps positions left of the tile: with w = 10, an offset of
    // -3 gives -3 + 10 = 7.
    const double u = s.x - p.extent.origin.x - std::floor((s.x - p.extent.origin.x) / w) * w;
    const double v = s.y - p.extent.origin.y - std::floor((s.y - p.extent.origin.y) / h) * h;
    // Extending the edge keeps the tile's borders from fading to transparent, which would show as
    // lines between tiles.
    return sample(p, p.extent.origin.x + u, p.extent.origin.y + v, true);
  });
}

CIImageRef constantColor(const CIFilter& f) {
  const Pixel c = premultiplied(f.color("inputColor"));
  return generate(f.outputExtentHint(), false, [&](double, double) { return c; });
}

CIImageRef checkerboard(const CIFilter& f) {
  const Pixel a = premultiplied(f.color("inputColor0")), b = premultiplied(f.color("inputColor1"));
  const CIVector c = f.vector("inputCenter");
  const double w = std::max(f.number("inputWidth"), 1.0);
  return generate(f.outputExtentHint(), false, [&](double x, double y) {
    // floor keeps the cells equal in size on both sides of the centre. The low bit tells odd from
    // even for negative sums too: with w = 10, the point (-5, 5) gives -1 + 0 and takes the second
    // colour.
    const long i = long(std::floor((x - c.X()) / w)) + long(std::floor((y - c.Y()) / w));
    return (i & 1) ? b : a;
  });
}

CIImageRef linearGradient(const CIFilter& f) {
  const Pixel a = premultiplied(f.color("inputColor0")), b = premultiplied(f.color("inputColor1"));
  const CIVector p0 = f.vector("inputPoint0"), p1 = f.vector("inputPoint1");
  const double dx = p1.X() - p0.X(), dy = p1.Y() - p0.Y(), len2 = dx * dx + dy * dy;
  return generate(f.outputExtentHint(), false, [&](double x, double y) {
    // Projects the point on the line between the two points: from (0, 0) to (100, 0), x = 25 gives
    // 0.25 at any y. Beyond the ends the end colours continue. If the points coincide, the first
    // colour fills everything.
    const double t = len2 > 0 ? ((x - p0.X()) * dx + (y - p0.Y()) * dy) / len2 : 0.0;
    return mix(a, b, float(std::clamp(t, 0.0, 1.0)));
  });
}

CIImageRef radialGradient(const CIFilter& f) {
  const Pixel a = premultiplied(f.color("inputColor0")), b = premultiplied(f.color("inputColor1"));
  const CIVector c = f.vector("inputCenter");
  const double r0 = f.number("inputRadius0"), r1 = f.number("inputRadius1");
  return generate(f.outputExtentHint(), false, [&](double x, double y) {
    const double d = std::hypot(x - c.X(), y - c.Y());
    // The radii may come in either order: from 100 to 0, a distance of 25 gives -75 / -100 = 0.75.
    // Equal radii would divide by 0 and give a hard edge instead.
    const double t = r1 != r0 ? (d - r0) / (r1 - r0) : (d < r0 ? 0.0 : 1.0);
    return mix(a, b, float(std::clamp(t, 0.0, 1.0)));
  });
}

CIImageRef dissolveTransition(const CIFilter& f) {
  FilterPixels s, d;
  if (!readFilterPixels(f.image("inputImage").get(), &s)) return nullptr;
  // Without a target there is nothing to change to, so the source is returned whatever the time.
  if (!readFilterPixels(f.image("inputTargetImage").get(), &d)) return imageFromFilterPixels(s);
  const float t = float(std::clamp(f.number("inputTime"), 0.0, 1.0));
  return generate(CGRectUnion(s.extent, d.extent), s.wide || d.wide,
                  [&](double x, double y) { return mix(sample(s, x, y), sample(d, x, y), t); });
}

CIImageRef disintegrateWithMask(const CIFilter& f) {
  FilterPixels s, d, m;
  if (!readFilterPixels(f.image("inputImage").get(), &s)) return nullptr;
  if (!readFilterPixels(f.image("inputTargetImage").get(), &d)) return imageFromFilterPixels(s);
  const bool haveMask = readFilterPixels(f.image("inputMaskImage").get(), &m);
  const double t = std::clamp(f.number("inputTime"), 0.0, 1.0);
  // The mask is stretched over the picture; its darker parts go over to the target first.
  return generate(CGRectUnion(s.extent, d.extent), s.wide || d.wide, [&](double x, double y) {
    // Without a mask the whole picture switches at once, as soon as the time passes 0.5.
    double level = 0.5;
    if (haveMask) {
      // Measured against the source's extent, not the union, so parts of the target beyond the
      // source take the mask's edge value.
      const double u = (x - s.extent.origin.x) / s.extent.size.width, v = (y - s.extent.origin.y) / s.extent.size.height;
      level = luminance(sample(m, m.extent.origin.x + u * m.extent.size.width,
                               m.extent.origin.y + v * m.extent.size.height, true));
    }
    // A strict comparison, so at time 0 no pixel has changed yet.
    return level < t ? sample(d, x, y) : sample(s, x, y);
  });
}

CIImageRef sourceOver(const CIFilter& f) {
  // With the source colour as the blend result, blendKernel's formula reduces to a + (1 - alpha of
  // a) × b.
  return blendKernel(f, [](float s, float) { return s; });
}
CIImageRef multiplyBlend(const CIFilter& f) {
  return blendKernel(f, [](float s, float b) { return s * b; });
}
CIImageRef screenBlend(const CIFilter& f) {
  // The same as 1 - (1 - s)(1 - b), so it never darkens: 0.5 with 0.5 gives 0.75.
  return blendKernel(f, [](float s, float b) { return s + b - s * b; });
}
CIImageRef darkenBlend(const CIFilter& f) {
  return blendKernel(f, [](float s, float b) { return std::min(s, b); });
}
CIImageRef lightenBlend(const CIFilter& f) {
  return blendKernel(f, [](float s, float b) { return std::max(s, b); });
}
CIImageRef differenceBlend(const CIFilter& f) {
  return blendKernel(f, [](float s, float b) { return std::fabs(s - b); });
}

}  // namespace od::cifilters
