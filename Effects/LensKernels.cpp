/*
 * Remaps a bitmap context in place through a lens or fish-eye mapping, and separately brightens
 * one by a grey reference. A remap builds a small mapping struct, copies the pixels, picks a pixel
 * layout from the depth and, for each output pixel, asks the mapping where in the copy to read.
 * The same pass fills a byte mask of the output pixels whose samples were all inside the image.
 * Only after that can the crop rectangle be grown from the middle over the mask, so strokes drawn
 * on the image do not affect it. Vignetting needs no copy, since each pixel depends on itself and
 * the reference alone.
 */
#include "Effects/LensKernels.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Effects/EffectPixels.h"
#include "Effects/HSLConversions.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

// The mapping of one output pixel to its source position.
struct LensMapping {
  // Scales the offset from the centre by a polynomial in the squared distance. That distance is
  // normalised by the image diagonal, so r2 is 1 at a corner when the centre is in the middle.
  // There, amount 100 with edge 0 and k 1 gives t = 1.5, and the corner reads from half as far out
  // again. Edge works on r2 squared, so it is weak near the centre and grows towards the corners.
  // A k below 1 pulls the sources inwards and so enlarges the picture.
  double cx, cy, k, diagonal2, amount, edge;
  void map(double x, double y, double* sx, double* sy) const {
    const double dx = x - cx, dy = y - cy;
    const double r2 = 4.0 * (dx * dx + dy * dy) / diagonal2;
    const double t = (1.0 + (amount / 200.0) * r2 + (edge / 200.0) * r2 * r2) * k;
    *sx = cx + t * dx;
    *sy = cy + t * dy;
  }
};

// Turns the distance from the middle into an angle with atan(r / f), then the angle into a source
// radius by the chosen projection. The direction is kept, because u and v are both scaled by
// radius / r. The offset moves the point of zero distance, while the source position is still
// measured from cx, cy.
struct FishEyeMapping {
  double cx, cy, z, f, offsetX, offsetY;
  int method;
  void map(double x, double y, double* sx, double* sy) const {
    const double u = (x - cx + offsetX) / z, v = (y - cy + offsetY) / z;
    const double r = std::sqrt(u * u + v * v);
    // Zero distance would divide by zero below, so it maps straight to the centre. Written as a
    // negated test, it also catches a NaN distance.
    if (!(r > 0.0)) {
      *sx = cx;
      *sy = cy;
      return;
    }
    // With f = 0 the quotient is infinite and the angle a quarter turn, but each radius below has
    // f as a factor, so every pixel reads the centre.
    const double a = std::atan(r / f);
    double radius;
    switch (method) {
      case 0: radius = 2.0 * f * std::sin(a / 2.0); break;
      case 1: radius = f * a; break;
      case 2: radius = f * std::sin(a); break;
      // Method 3 lands here; the caller has already turned away numbers outside 0 to 3.
      default: radius = 2.0 * f * std::tan(a / 2.0); break;
    }
    *sx = cx + u * radius / r;
    *sy = cy + v * radius / r;
  }
};

// A source position counts as inside only when it is finite and within reach of the
// image; anything else (NaN, infinities, huge values) is outside and never becomes an
// integer.
inline bool sourceCell(double s, std::int64_t size, std::int64_t* cell) {
  // A NaN fails both comparisons, so the negated test rejects it before the cast, which would be
  // undefined for it. The range starts at -1 so that a position just off the edge can still blend
  // with the first column or row: -0.25 gives cell -1 and a fraction of 0.75. For a size of 10 the
  // cells run from -1 to 10, so callers must still test them against the image.
  if (!(s >= -1.0 && s < static_cast<double>(size) + 1.0)) return false;
  *cell = static_cast<std::int64_t>(std::floor(s));
  return true;
}

// One of the four pixel layouts the remap reads and writes, fixed at compile time so
// that the inner loop holds no switch: the first sample's byte, the samples remapped,
// their size, and the pixel's size.
template <std::size_t FirstByte, std::size_t Components, bool Wide>
struct RemapLayout {
  // kFirst counts bytes, not samples: a 32-bit pixel starts at byte 1 and leaves byte 0 alone,
  // while a 64-bit pixel starts at 0 and leaves its fourth sample alone.
  static constexpr std::size_t kFirst = FirstByte, kComponents = Components;
  static constexpr std::size_t kSampleBytes = Wide ? 2 : 1;
  // A one-component pixel is just its sample; a three-component one takes four samples of room,
  // giving 4 or 8 bytes.
  static constexpr std::size_t kPixelBytes = Components == 1 ? kSampleBytes : 4 * kSampleBytes;
  static constexpr double kWhite = Wide ? 65535.0 : 255.0;
  static double read(const std::uint8_t* pixel, std::size_t c) {
    const std::uint8_t* p = pixel + kFirst + c * kSampleBytes;
    if constexpr (Wide)
      return loadSample16(p);
    else
      return *p;
  }
  // The cast drops the fraction and needs a value between 0 and kWhite. Samples, and averages of
  // them with weights that add up to 1, keep to that.
  static void write(std::uint8_t* pixel, std::size_t c, double v) {
    std::uint8_t* p = pixel + kFirst + c * kSampleBytes;
    if constexpr (Wide)
      storeSample16(p, static_cast<std::uint16_t>(v));
    else
      *p = static_cast<std::uint8_t>(v);
  }
  static void writeWhite(std::uint8_t* pixel) {
    for (std::size_t c = 0; c < kComponents; ++c) write(pixel, c, kWhite);
  }
};

// Resamples rows [first, end) of the context from the copy of its pixels in source, and
// marks in mask (one byte a pixel) each output pixel whose source lies wholly inside.
template <class Layout, class Mapping>
void remapRows(const EffectPixels& px, const std::uint8_t* source, std::uint8_t* mask, const Mapping& mapping,
               bool interpolate, std::size_t first, std::size_t end) {
  // Signed, because cells can be -1 and are compared with these sizes.
  const auto w = static_cast<std::int64_t>(px.width), h = static_cast<std::int64_t>(px.height);
  const std::size_t rowBytes = px.rowBytes;
  for (std::size_t y = first; y < end; ++y) {
    std::uint8_t* out = px.row(y);
    // The mask has no row padding, so it advances by the width and not by rowBytes.
    std::uint8_t* m = mask + y * px.width;
    for (std::size_t x = 0; x < px.width; ++x, out += Layout::kPixelBytes) {
      double sx, sy;
      mapping.map(static_cast<double>(x), static_cast<double>(y), &sx, &sy);
      std::int64_t x0 = 0, y0 = 0;
      // If the first test fails the second is not run and y0 stays 0; neither cell is used in that
      // case.
      const bool finite = sourceCell(sx, w, &x0) && sourceCell(sy, h, &y0);
      if (!finite) {
        Layout::writeWhite(out);
        m[x] = 0;
        continue;
      }
      // Without interpolation the pixel takes the cell its position falls in, rounding down: 3.9
      // reads column 3.
      if (!interpolate) {
        if (x0 < 0 || y0 < 0 || x0 >= w || y0 >= h) {
          Layout::writeWhite(out);
          m[x] = 0;
        } else {
          const std::uint8_t* s = source + static_cast<std::size_t>(y0) * rowBytes +
                                  static_cast<std::size_t>(x0) * Layout::kPixelBytes;
          for (std::size_t c = 0; c < Layout::kComponents; ++c) Layout::write(out, c, Layout::read(s, c));
          m[x] = 255;
        }
        continue;
      }
      // Both fractions lie in 0 to 1, with 1 left out, because the cells were rounded down, also
      // below zero. They weight the right and lower neighbours, gx and gy the left and upper ones.
      const double fx = sx - static_cast<double>(x0), fy = sy - static_cast<double>(y0);
      const double gx = 1.0 - fx, gy = 1.0 - fy;
      if (x0 >= 0 && y0 >= 0 && x0 + 1 < w && y0 + 1 < h) {
        // All four neighbours inside: the common case, without per-sample tests.
        const std::uint8_t* s00 = source + static_cast<std::size_t>(y0) * rowBytes +
                                  static_cast<std::size_t>(x0) * Layout::kPixelBytes;
        const std::uint8_t* s01 = s00 + rowBytes;
        for (std::size_t c = 0; c < Layout::kComponents; ++c) {
          // Blends along x in both rows first, then between the rows. With 10 on the left, 20 on
          // the right, fx 0.25 and fy 0 the value is 12.5, stored as 12.
          const double v = (Layout::read(s01 + Layout::kPixelBytes, c) * fx + Layout::read(s01, c) * gx) * fy +
                           (Layout::read(s00 + Layout::kPixelBytes, c) * fx + Layout::read(s00, c) * gx) * gy;
          Layout::write(out, c, std::trunc(v));
        }
        m[x] = 255;
        continue;
      }
      // At least one neighbour is outside here, so each is tested alone and must not be read
      // unless its flag is set.
      const bool in00 = x0 >= 0 && y0 >= 0 && x0 < w && y0 < h;
      const bool in10 = x0 + 1 >= 0 && y0 >= 0 && x0 + 1 < w && y0 < h;
      const bool in01 = x0 >= 0 && y0 + 1 >= 0 && x0 < w && y0 + 1 < h;
      const bool in11 = x0 + 1 >= 0 && y0 + 1 >= 0 && x0 + 1 < w && y0 + 1 < h;
      auto at = [&](std::int64_t sxCell, std::int64_t syCell) {
        return source + static_cast<std::size_t>(syCell) * rowBytes +
               static_cast<std::size_t>(sxCell) * Layout::kPixelBytes;
      };
      for (std::size_t c = 0; c < Layout::kComponents; ++c) {
        // An outside neighbour counts as white, which fades the image border into the white
        // surround instead of cutting it off.
        const double s00 = in00 ? Layout::read(at(x0, y0), c) : Layout::kWhite;
        const double s10 = in10 ? Layout::read(at(x0 + 1, y0), c) : Layout::kWhite;
        const double s01 = in01 ? Layout::read(at(x0, y0 + 1), c) : Layout::kWhite;
        const double s11 = in11 ? Layout::read(at(x0 + 1, y0 + 1), c) : Layout::kWhite;
        const double v = (s11 * fx + s01 * gx) * fy + (s10 * fx + s00 * gx) * gy;
        Layout::write(out, c, std::trunc(v));
      }
      // Marked invalid even when the outside neighbours have weight 0. A source exactly on the
      // last column keeps its value but stays out of the crop rectangle.
      m[x] = 0;
    }
  }
}

// Chooses the layout once for the whole image and hands bands of rows to remapRows. A band writes
// only its own rows of image and mask and reads the shared copy, so bands do not depend on each
// other's results.
template <class Mapping>
void remapBands(const EffectPixels& px, const std::uint8_t* source, std::uint8_t* mask, const Mapping& mapping,
                bool interpolate) {
  // The argument is an empty tag; it only carries the layout type into the lambda.
  auto run = [&]<class Layout>(Layout) {
    forRowBands(px.height, px.width * 30, [&](std::size_t first, std::size_t end) {
      remapRows<Layout>(px, source, mask, mapping, interpolate, first, end);
    });
  };
  switch (px.bitsPerPixel) {
    case 8: run(RemapLayout<0, 1, false>{}); break;
    case 16: run(RemapLayout<0, 1, true>{}); break;
    case 32: run(RemapLayout<1, 3, false>{}); break;
    // Stands for 64 bits, since remapContext lets no other depth through.
    default: run(RemapLayout<0, 3, true>{}); break;
  }
}

// Strokes the rectangle's outline in red onto the image itself. The saved graphics state keeps the
// caller's colour and line width as they were.
void strokeAutoCropRectangle(CGContextRef context, std::int64_t left, std::int64_t top, std::int64_t right,
                             std::int64_t bottom) {
  CGContextSaveGState(context);
  CGContextSetLineWidth(context, 1.0);
  CGContextSetRGBStrokeColor(context, 1.0, 0.0, 0.0, 1.0);
  CGContextBeginPath(context);
  CGContextMoveToPoint(context, static_cast<double>(left), static_cast<double>(bottom));
  CGContextAddLineToPoint(context, static_cast<double>(right), static_cast<double>(bottom));
  CGContextAddLineToPoint(context, static_cast<double>(right), static_cast<double>(top));
  CGContextAddLineToPoint(context, static_cast<double>(left), static_cast<double>(top));
  CGContextAddLineToPoint(context, static_cast<double>(left), static_cast<double>(bottom));
  CGContextStrokePath(context);
  CGContextSetRGBStrokeColor(context, 0.0, 0.0, 0.0, 1.0);
  CGContextSetLineWidth(context, 2.0);
  CGContextRestoreGState(context);
}

// Draws yellow lines every 50 units from 0 on: a width of 120 gets them at 0, 50 and 100. All
// lines go into one path and are stroked together. It runs after the remap, so the grid stays
// straight over the corrected picture.
void strokeGrid(CGContextRef context, std::size_t width, std::size_t height) {
  CGContextSaveGState(context);
  CGContextSetShouldAntialias(context, true);
  CGContextSetLineWidth(context, 1.0);
  CGContextSetRGBStrokeColor(context, 1.0, 1.0, 0.0, 1.0);
  CGContextBeginPath(context);
  for (std::size_t y = 0; y < height; y += 50) {
    CGContextMoveToPoint(context, 0.0, static_cast<double>(y));
    CGContextAddLineToPoint(context, static_cast<double>(width), static_cast<double>(y));
  }
  for (std::size_t x = 0; x < width; x += 50) {
    CGContextMoveToPoint(context, static_cast<double>(x), 0.0);
    CGContextAddLineToPoint(context, static_cast<double>(x), static_cast<double>(height));
  }
  CGContextStrokePath(context);
  CGContextRestoreGState(context);
}

// Resamples the context through the mapping, then draws and answers the rectangle.
template <class Mapping>
void remapContext(CGContextRef context, const Mapping& mapping, bool interpolate, bool drawGrid, bool drawAutoCrop,
                  std::int64_t* left, std::int64_t* top, std::int64_t* right, std::int64_t* bottom) {
  // Every check and both allocations come before the first pixel is written, so any early return
  // leaves the image and the caller's rectangle as they were.
  const EffectPixels px(context);
  if (!px.valid()) return;
  if (px.bitsPerPixel != 8 && px.bitsPerPixel != 16 && px.bitsPerPixel != 32 && px.bitsPerPixel != 64) return;
  // Left uninitialised, because remapRows stores a mask byte for every pixel of its rows.
  std::unique_ptr<std::uint8_t[]> mask(new (std::nothrow) std::uint8_t[px.width * px.height]);
  if (!mask) return;
  // Pixels are overwritten in place while other output pixels still need the old values, so
  // reading has to go to a copy. remapRows steps through it with the context's own rowBytes.
  const std::unique_ptr<std::uint8_t[]> source = copyOfPixels(px);
  if (!source) return;
  remapBands(px, source.get(), mask.get(), mapping, interpolate);
  if (drawGrid) strokeGrid(context, px.width, px.height);
  const auto w = static_cast<std::int64_t>(px.width), h = static_cast<std::int64_t>(px.height);
  // The rectangle starts as the single middle pixel; its sides are inclusive.
  std::int64_t l = w / 2, r = w / 2, t = h / 2, b = h / 2;
  // The addresses go in the order left, right, top, bottom here, unlike this function's own
  // parameters.
  growAutoCropRectangle(mask.get(), w, h, &l, &r, &t, &b);
  if (drawAutoCrop) strokeAutoCropRectangle(context, l, t, r, b);
  if (left) *left = l;
  if (top) *top = t;
  if (right) *right = r;
  if (bottom) *bottom = b;
}

}  // namespace

// Turns the dialog's numbers into a mapping and runs the remap. With amount, edge and scale all 0
// the factor is 1 and every pixel reads itself.
void applyLensCorrectionToContext(CGContextRef context, bool interpolate, bool drawGrid, bool drawAutoCrop,
                                  double amount, double edge, double scale, double centerX, double centerY,
                                  std::int64_t* left, std::int64_t* top, std::int64_t* right, std::int64_t* bottom) {
  if (!context) return;
  const auto w = static_cast<double>(CGBitmapContextGetWidth(context));
  const auto h = static_cast<double>(CGBitmapContextGetHeight(context));
  // A centre of -100, 0 or 100 becomes 0, half or the whole of the width. The scale is
  // exponential: 100 gives k = 0.5, twice the size, and -100 gives k = 2, half the size.
  LensMapping mapping{(centerX + 100.0) * w / 200.0, (centerY + 100.0) * h / 200.0, std::pow(2.0, -scale / 100.0),
                      w * w + h * h, amount, edge};
  remapContext(context, mapping, interpolate, drawGrid, drawAutoCrop, left, top, right, bottom);
}

// Runs the same remap with a fish-eye mapping and no grid.
void applyFishEyeToContext(CGContextRef context, int method, bool interpolate, bool drawAutoCrop, double amount,
                           double zoom, double centerX, double centerY, std::int64_t* left, std::int64_t* top,
                           std::int64_t* right, std::int64_t* bottom) {
  // A method without a projection has no source radius: the image stays as it is.
  if (!context || method < 0 || method > 3) return;
  const auto w = static_cast<double>(CGBitmapContextGetWidth(context));
  const auto h = static_cast<double>(CGBitmapContextGetHeight(context));
  // Zoom 10 means a divisor of 1, and a larger zoom enlarges. The focal length follows the longer
  // side, so the effect looks alike at any resolution: a side of 3600 with amount 2 gives 200
  // pixels. The centre is a percentage of each side, so 10 on a width of 200 shifts by 20 pixels.
  FishEyeMapping mapping{w / 2.0, h / 2.0, zoom / 10.0, std::max(w, h) / 36.0 * amount, centerX * w / 100.0,
                         centerY * h / 100.0, method};
  remapContext(context, mapping, interpolate, false, drawAutoCrop, left, top, right, bottom);
}

// Pushes the four sides outwards in turn for as long as the new row or column holds no zero in the
// mask. The longer image side moves one pixel a step and the shorter one by the aspect ratio, so
// the rectangle keeps roughly the image's shape.
void growAutoCropRectangle(const std::uint8_t* mask, std::int64_t width, std::int64_t height, std::int64_t* left,
                           std::int64_t* right, std::int64_t* top, std::int64_t* bottom) {
  if (!mask || width <= 0 || height <= 0) return;
  double horizontalStep = 1.0, verticalStep = 1.0;
  if (height < width)
    verticalStep = static_cast<double>(height) / static_cast<double>(width);
  else
    horizontalStep = static_cast<double>(width) / static_cast<double>(height);
  std::int64_t l = *left, r = *right, t = *top, b = *bottom;
  // A start already within one pixel of a border is returned unchanged; a 3x3 image starts at 1
  // and ends here.
  if (!(b + 1 < height && t > 1 && l > 1 && r + 1 < width)) return;
  const std::int64_t top0 = t, bottom0 = b, left0 = l, right0 = r;
  // Candidate rows and columns outside the image, or a rectangle turned inside out,
  // never pass the test.
  auto rowValid = [&](std::int64_t row) {
    // Tests the row only between the current left and right sides, so the result depends on the
    // order in which the sides move.
    if (row < 0 || row >= height || l < 0 || r >= width || l > r) return false;
    const std::uint8_t* m = mask + row * width;
    for (std::int64_t x = l; x <= r; ++x)
      if (m[x] == 0) return false;
    return true;
  };
  auto columnValid = [&](std::int64_t column) {
    if (column < 0 || column >= width || t < 0 || b >= height || t > b) return false;
    for (std::int64_t y = t; y <= b; ++y)
      if (mask[y * width + column] == 0) return false;
    return true;
  };
  for (std::int64_t n = 1;; ++n) {
    bool moved = false;
    // Counted from the start and not from the last position, so the truncated fractions do not add
    // up. From 5 with a step of 0.5 the top goes 4, 4, 3, 3 while the bottom goes 5, 6, 6, 7.
    const auto nt = static_cast<std::int64_t>(static_cast<double>(top0) - static_cast<double>(n) * verticalStep);
    if (nt != t && rowValid(nt)) t = nt, moved = true;
    const auto nb = static_cast<std::int64_t>(static_cast<double>(bottom0) + static_cast<double>(n) * verticalStep);
    if (nb != b && rowValid(nb)) b = nb, moved = true;
    // The columns are checked over the top and bottom just moved, so the new corners are covered
    // too.
    const auto nl = static_cast<std::int64_t>(static_cast<double>(left0) - static_cast<double>(n) * horizontalStep);
    if (nl != l && columnValid(nl)) l = nl, moved = true;
    const auto nr = static_cast<std::int64_t>(static_cast<double>(right0) + static_cast<double>(n) * horizontalStep);
    if (nr != r && columnValid(nr)) r = nr, moved = true;
    // Growth ends for all sides as soon as one comes near its border, or when a whole step moves
    // nothing. Candidates past the border are refused, so the loop cannot run on for ever.
    if (!moved || b + 1 >= height || r + 1 >= width || l <= 1 || t <= 1) break;
  }
  *left = l;
  *right = r;
  *top = t;
  *bottom = b;
}

// Reads the file, decodes it and draws it at its own size into a grey context, which does the
// colour conversion. The caller owns the returned context and must release it.
CGContextRef loadReferenceImageAsGray(const std::string& path) {
  if (path.empty()) return nullptr;
  UserFileInput in(path, std::ios::binary);
  if (!in) return nullptr;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::uint8_t kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length is tested first, so a file shorter than the signature is not compared. PNG data is
  // decoded from the bytes already read; anything else is opened again by its path.
  CGImageRef image = bytes.size() >= 8 && std::memcmp(bytes.data(), kPNGSignature, 8) == 0
                         ? ODCreateImageFromPNGData(bytes.data(), bytes.size())
                         : ODCreateImageFromFile(path);
  if (!image) return nullptr;
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  CGContextRef gray = w && h ? ODQCreateBitmapContextForColorModel(w, h, 8, kODQModelGray, false) : nullptr;
  if (gray) CGContextDrawImage(gray, CGRectMake(0, 0, static_cast<double>(w), static_cast<double>(h)), image);
  // Released whether or not a context was made, as the drawing has already copied what it needs.
  CGImageRelease(image);
  return gray;
}

// Finds the brightest and darkest reference values, then gives each pixel a gain from 1 at the
// brightest to 2 at the darkest. The reference may have any size, as it is stretched over the
// image by nearest lookup.
void applyVignettingCorrectionWithReference(CGContextRef context, CGContextRef reference) {
  const EffectPixels px(context), ref(reference);
  if (!px.valid() || !ref.valid() || ref.bitsPerPixel != 8) return;
  if (px.bitsPerPixel != 8 && px.bitsPerPixel != 16 && px.bitsPerPixel != 32 && px.bitsPerPixel != 64) return;
  // Each starts at the opposite end of the range, so the first pixel replaces both or meets them
  // exactly.
  int mx = 0, mn = 255;
  for (std::size_t y = 0; y < ref.height; ++y) {
    const std::uint8_t* p = ref.row(y);
    for (std::size_t x = 0; x < ref.width; ++x) {
      mx = std::max<int>(mx, p[x]);
      mn = std::min<int>(mn, p[x]);
    }
  }
  if (mx == mn) return;  // a uniform reference asks for no gain anywhere
  forRowBands(px.height, px.width * 10, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      // The integer division stays below ref.height because i is below px.height. With 4 reference
      // rows over 8 image rows, rows 0 and 1 both read reference row 0.
      const std::uint8_t* refRow = ref.row(i * ref.height / px.height);
      std::uint8_t* p = px.row(i);
      for (std::size_t j = 0; j < px.width; ++j) {
        const int B = refRow[j * ref.width / px.width];
        // The gain would be 1 here, so the pixel is skipped and escapes the rounding of a trip
        // through HSL.
        if (B >= mx) continue;
        // With a maximum of 90 and a minimum of 40, a value of 65 gives 25 / 50 + 1 = 1.5.
        const double gain = static_cast<double>(mx - B) / static_cast<double>(mx - mn) + 1.0;
        switch (px.bitsPerPixel) {
          case 8: {
            const double v = gain * p[j] / 255.0;
            // Clamped before the cast, since a gain of 2 can take the product past the largest
            // sample.
            p[j] = v > 1.0 ? 255 : static_cast<std::uint8_t>(v * 255.0);
            break;
          }
          case 16: {
            const double v = gain * loadSample16(p + 2 * j) / 65535.0;
            storeSample16(p + 2 * j, v > 1.0 ? 65535 : static_cast<std::uint16_t>(v * 65535.0));
            break;
          }
          default: {
            const bool wide = px.bitsPerPixel == 64;
            const double maximum = wide ? 65535.0 : 255.0;
            std::uint8_t* q = p + j * (wide ? 8 : 4);
            // Uses the same sample places as the remap layouts: bytes 1 to 3 of a 32-bit pixel,
            // the first three samples of a 64-bit one.
            const auto get = [&](int c) -> double { return wide ? loadSample16(q + 2 * c) : q[1 + c]; };
            double h, s, l;
            rgbToHSL(get(0) / maximum, get(1) / maximum, get(2) / maximum, &h, &s, &l);
            // Only lightness takes the gain, so hue and saturation survive the brightening. The
            // limit of 1 keeps the converted colours within what the casts below can hold.
            l = std::min(1.0, l * gain);
            double rgb[3];
            hslToRGB(h, s, l, &rgb[0], &rgb[1], &rgb[2]);
            for (int c = 0; c < 3; ++c) {
              if (wide)
                storeSample16(q + 2 * c, static_cast<std::uint16_t>(rgb[c] * maximum));
              else
                q[1 + c] = static_cast<std::uint8_t>(rgb[c] * maximum);
            }
            break;
          }
        }
      }
    }
  });
}

// Looks up the path and loads the reference afresh on each call. With no path set, or a picture
// that cannot be loaded, the image stays unchanged.
void applyVignettingCorrection(CGContextRef context) {
  const auto path = UserDefaults::standardUserDefaults().stringForKey("ODVignettingCorrectionPath");
  if (!path) return;
  CGContextRef reference = loadReferenceImageAsGray(*path);
  if (!reference) return;
  applyVignettingCorrectionWithReference(context, reference);
  CGContextRelease(reference);
}

}  // namespace od
