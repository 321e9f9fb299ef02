#include "Backend/Shared/Editing/ToneKernels.h"

#include "Backend/Shared/Editing/ImageQuantApi.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Effects/Velcron/CurveTables.h"
#include "Effects/Velcron/FilterContexts.h"

namespace od {

namespace {

double clamp01(double v) { return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v; }

/// A normalised value written back: value x maximum truncated, kept in range.
template <typename T>
inline T denormalise(double v, double maximum) {
  const double scaled = v * maximum;
  return T(scaled <= 0.0 ? 0.0 : scaled >= maximum ? maximum : scaled);
}

/// The four row layouts: colour pixels of three 8- or 16-bit components (starting at
/// component First) in Step components, or grey samples.
template <typename T, int Step, int First>
struct RowLayout {
  using Component = T;
  static constexpr int kStep = Step;
  static constexpr int kFirst = First;
  static constexpr double kMaximum = sizeof(T) == 1 ? 255.0 : 65535.0;
};
using Colour8 = RowLayout<std::uint8_t, 4, 1>;
using Colour16 = RowLayout<std::uint16_t, 4, 0>;
using Grey8 = RowLayout<std::uint8_t, 1, 0>;
using Grey16 = RowLayout<std::uint16_t, 1, 0>;

/// Runs fn(pointer to the first colour component or the sample) over every pixel the
/// rows' bytes hold, in bands of rows.
template <typename Layout, typename PixelFn>
void forEachRowPixel(void* rows, std::size_t bytesPerRow, std::size_t rowCount, PixelFn fn) {
  using T = typename Layout::Component;
  auto* base = static_cast<std::uint8_t*>(rows);
  const std::size_t pixels = bytesPerRow / (sizeof(T) * Layout::kStep);
  if (!base || pixels == 0) return;
  forRowBands(rowCount, pixels * 8, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      T* p = reinterpret_cast<T*>(base + y * bytesPerRow) + Layout::kFirst;
      for (std::size_t x = 0; x < pixels; ++x, p += Layout::kStep) fn(p);
    }
  });
}

// ---- Colour balance --------------------------------------------------------------------

/// The balanced value of every component value of one channel (normalised), so that the
/// pixel loop only looks up.
std::vector<double> balanceTable(std::size_t levels, const double* channelShifts) {
  std::vector<double> table(levels);
  const double maximum = double(levels - 1);
  for (std::size_t v = 0; v < levels; ++v)
    table[v] = colorBalanceTransfer(double(v) / maximum, channelShifts[0], channelShifts[3], channelShifts[6]);
  return table;
}

template <typename Layout>
void colorBalanceRows(void* rows, std::size_t bytesPerRow, std::size_t rowCount, bool preserveLightness,
                      const double shifts[9]) {
  using T = typename Layout::Component;
  constexpr double kMax = Layout::kMaximum;
  std::vector<double> tables[3];
  try {
    for (int c = 0; c < 3; ++c) tables[c] = balanceTable(std::size_t(kMax) + 1, shifts + c);
  } catch (const std::bad_alloc&) {
    return;  // the rows stay as they were
  }
  const double* red = tables[0].data();
  const double* green = tables[1].data();
  const double* blue = tables[2].data();
  forEachRowPixel<Layout>(rows, bytesPerRow, rowCount, [&](T* p) {
    double r = red[p[0]], g = green[p[1]], b = blue[p[2]];
    if (preserveLightness) {
      double h, s, l, h0, s0, l0;
      rgbToHSL(r, g, b, &h, &s, &l);
      rgbToHSL(p[0] / kMax, p[1] / kMax, p[2] / kMax, &h0, &s0, &l0);
      hslToRGB(h, s, l0, &r, &g, &b);
    }
    p[0] = denormalise<T>(r, kMax);
    p[1] = denormalise<T>(g, kMax);
    p[2] = denormalise<T>(b, kMax);
  });
}

// ---- Lightness curves ------------------------------------------------------------------

/// Every pixel takes the lightness table[lround(l x indexScale)] with its own hue and
/// saturation; a grey sample is its own lightness.
template <typename Layout>
void lightnessCurveRows(void* rows, std::size_t bytesPerRow, std::size_t rowCount, const double* table,
                        double indexScale) {
  using T = typename Layout::Component;
  constexpr double kMax = Layout::kMaximum;
  forEachRowPixel<Layout>(rows, bytesPerRow, rowCount, [&](T* p) {
    if constexpr (Layout::kStep == 1) {
      p[0] = denormalise<T>(table[std::lround(p[0] / kMax * indexScale)], kMax);
    } else {
      double h, s, l, r, g, b;
      rgbToHSL(p[0] / kMax, p[1] / kMax, p[2] / kMax, &h, &s, &l);
      hslToRGB(h, s, table[std::lround(l * indexScale)], &r, &g, &b);
      p[0] = denormalise<T>(r, kMax);
      p[1] = denormalise<T>(g, kMax);
      p[2] = denormalise<T>(b, kMax);
    }
  });
}

/// The layout of rows by bits per pixel and component: 0 colour 8, 1 colour 16, 2 grey 8,
/// 3 grey 16, -1 none the tone kernels take.
int rowLayoutKind(std::size_t bitsPerComponent, std::size_t bitsPerPixel) {
  if (bitsPerPixel == 32 && bitsPerComponent == 8) return 0;
  if (bitsPerPixel == 64 && bitsPerComponent == 16) return 1;
  if (bitsPerPixel == 8 && bitsPerComponent == 8) return 2;
  if (bitsPerPixel == 16 && bitsPerComponent == 16) return 3;
  return -1;
}

void runLightnessCurve(void* rows, std::size_t bytesPerRow, std::size_t rowCount, int kind, const double* table,
                       double indexScale) {
  switch (kind) {
    case 0: lightnessCurveRows<Colour8>(rows, bytesPerRow, rowCount, table, indexScale); break;
    case 1: lightnessCurveRows<Colour16>(rows, bytesPerRow, rowCount, table, indexScale); break;
    case 2: lightnessCurveRows<Grey8>(rows, bytesPerRow, rowCount, table, indexScale); break;
    case 3: lightnessCurveRows<Grey16>(rows, bytesPerRow, rowCount, table, indexScale); break;
    default: break;
  }
}

/// A control point's y on the 0-255 scale, truncated toward zero and kept on the scale.
std::int16_t curvePointY(double y) {
  return std::int16_t(std::isfinite(y) ? std::clamp(y, 0.0, 255.0) : 0.0);
}

}  // namespace

double colorBalanceTransfer(double value, double shadows, double midtones, double highlights) {
  const double e = 1.075 - 1.0 / (0.0625 * value + 1.0);
  const double u1 = clamp01(value + shadows * (shadows > 0.0 ? 1.0 + e : 1.0 - e));
  const double u2 = clamp01(u1 + midtones * 0.667 * (1.0 - (value - 0.5) * (value - 0.5)));
  return clamp01(u2 + highlights * (highlights > 0.0 ? 1.0 - e : 1.0 + e));
}

void applyColorBalanceToRows8(void* rows, std::size_t bytesPerRow, std::size_t rowCount, bool preserveLightness,
                              const double shifts[9]) {
  if (shifts) colorBalanceRows<Colour8>(rows, bytesPerRow, rowCount, preserveLightness, shifts);
}

void applyColorBalanceToRows16(void* rows, std::size_t bytesPerRow, std::size_t rowCount, bool preserveLightness,
                               const double shifts[9]) {
  if (shifts) colorBalanceRows<Colour16>(rows, bytesPerRow, rowCount, preserveLightness, shifts);
}

void applyHighlightsShadowsToRows(void* rows, std::size_t bytesPerRow, std::size_t rowCount,
                                  std::size_t bitsPerComponent, std::size_t bitsPerPixel, double highlights,
                                  double shadows) {
  const int kind = rowLayoutKind(bitsPerComponent, bitsPerPixel);
  if (kind < 0) return;
  const SAkimaPoint points[5] = {{0, 0},
                                 {25, curvePointY(25.0 + 70.0 * shadows)},
                                 {128, 128},
                                 {210, curvePointY(210.0 - 70.0 * (1.0 - highlights))},
                                 {255, 255}};
  std::uint8_t curve[256];
  for (int i = 0; i < 256; ++i) curve[i] = std::uint8_t(i);  // entries the spline misses
  buildBSplineCurveTable(nullptr, nullptr, points, 5, curve);
  double table[256];
  for (int i = 0; i < 256; ++i) table[i] = curve[i] / 255.0;
  runLightnessCurve(rows, bytesPerRow, rowCount, kind, table, 255.0);
}

void applyEqualizerToRows(void* rows, std::size_t bytesPerRow, std::size_t rowCount, std::size_t bitsPerComponent,
                          std::size_t bitsPerPixel, const double bands[9]) {
  const int kind = rowLayoutKind(bitsPerComponent, bitsPerPixel);
  if (kind < 0 || !bands) return;
  const std::int64_t levels = std::int64_t(1) << bitsPerComponent;
  const std::int64_t maximum = levels - 1;
  const double scale = bitsPerComponent == 8 ? 20.0 : 5120.0;
  std::int64_t px[11], py[11];
  px[0] = py[0] = 0;
  for (int k = 1; k <= 9; ++k) {
    px[k] = std::llround(double(k) * double(maximum) / 11.0);
    const double band = std::isfinite(bands[k - 1]) ? std::clamp(bands[k - 1], -1.0, 1.0) : 0.0;
    py[k] = std::llround(double(px[k]) + band * scale);
  }
  px[10] = py[10] = maximum;
  std::vector<std::uint16_t> entries;
  std::vector<double> table;
  try {
    entries.resize(std::size_t(levels));
    table.resize(std::size_t(levels));
  } catch (const std::bad_alloc&) {
    return;  // the rows stay as they were
  }
  auto entry = [maximum](std::int64_t v) { return std::uint16_t(std::clamp<std::int64_t>(v, 0, maximum)); };
  for (int s = 0; s < 10; ++s) {
    const std::int64_t xa = px[s], xb = px[s + 1];
    entries[std::size_t(xa)] = entry(py[s]);
    entries[std::size_t(xb)] = entry(py[s + 1]);
    const double slope = double(py[s + 1] - py[s]) / double(xb - xa);
    for (std::int64_t j = 1; j < xb - xa; ++j)
      entries[std::size_t(xa + j)] = entry(std::llround(double(j) * slope + double(py[s])));
  }
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = entries[i] / double(maximum);
  runLightnessCurve(rows, bytesPerRow, rowCount, kind, table.data(), double(maximum));
}

namespace {

bool reducibleColours(const void* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height) {
  return pixels && width != 0 && height != 0 && width <= std::size_t(INT_MAX) && height <= std::size_t(INT_MAX) &&
         bytesPerRow / 4 >= width && width <= SIZE_MAX / 4 / height;
}

// libimagequant runs its loops on an OpenMP team of its own, one thread per core, whose
// threads spin at every barrier: beside the process's pool and other programs that
// turned one reduction into tens of seconds of spinning. A small team keeps most of the
// gain; the calling thread's setting comes back afterwards. The team's setting is the
// OpenMP runtime's that libimagequant brings with it, taken once the quantiser is loaded
// (a program that reduces no colours maps neither).
struct OpenMPTeamSetting {
  OnDemandLibraries libraries{"libgomp.so.1"};
  int (*getMaxThreads)() = libraries.entry<int (*)()>("omp_get_max_threads");
  void (*setNumThreads)(int) = libraries.entry<void (*)(int)>("omp_set_num_threads");
};

const OpenMPTeamSetting* openMPTeamSetting() {
  if (!imagequantapi::available()) return nullptr;
  static const OpenMPTeamSetting* once = new OpenMPTeamSetting;  // kept for the process
  return once->libraries.loaded() ? once : nullptr;
}

struct QuantiserTeam {
  const OpenMPTeamSetting* setting = openMPTeamSetting();
  int saved = setting ? setting->getMaxThreads() : 0;
  explicit QuantiserTeam(std::size_t most) {
    if (setting) setting->setNumThreads(int(std::min(rowBandThreads(), most)));
  }
  ~QuantiserTeam() {
    if (setting) setting->setNumThreads(saved);
  }
  QuantiserTeam(const QuantiserTeam&) = delete;
  QuantiserTeam& operator=(const QuantiserTeam&) = delete;
};

/// One quantisation of RGBA pixels to at most count colours (2 … 256), at a speed of
/// libimagequant's (1 … 10), or at its own default for 0.
class Quantisation {
 public:
  Quantisation(std::uint8_t* rgba, std::size_t width, std::size_t height, int count, int speed) {
    attr_ = liq_attr_create();
    if (!attr_ || liq_set_max_colors(attr_, count) != LIQ_OK || (speed && liq_set_speed(attr_, speed) != LIQ_OK))
      return;
    image_ = liq_image_create_rgba(attr_, rgba, int(width), int(height), 0.0);
    if (image_ && (liq_image_quantize(image_, attr_, &result_) != LIQ_OK)) result_ = nullptr;
  }
  ~Quantisation() {
    if (result_) liq_result_destroy(result_);
    if (image_) liq_image_destroy(image_);
    if (attr_) liq_attr_destroy(attr_);
  }
  Quantisation(const Quantisation&) = delete;
  Quantisation& operator=(const Quantisation&) = delete;

  /// The palette, or null when the quantisation failed.
  const liq_palette* palette() const {
    const liq_palette* p = result_ ? liq_get_palette(result_) : nullptr;
    return p && p->count > 0 ? p : nullptr;
  }
  /// The pixels' palette indices through libimagequant's own (dithered) remapping.
  bool remap(std::vector<std::uint8_t>& indices) const {
    return result_ && liq_write_remapped_image(result_, image_, indices.data(), indices.size()) == LIQ_OK;
  }

 private:
  liq_attr* attr_ = nullptr;
  liq_image* image_ = nullptr;
  liq_result* result_ = nullptr;
};

}  // namespace

bool reduceColorsInContext(void* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height, int count) {
  if (!reducibleColours(pixels, bytesPerRow, width, height)) return false;
  // The library takes 2 to 256 colours and quietly keeps 256 for any other count: a count
  // of 1 would give 256 colours, the opposite of what was asked.
  count = std::clamp(count, 2, 256);
  auto* base = static_cast<std::uint8_t*>(pixels);
  std::vector<std::uint8_t> rgba, indices;
  try {
    rgba.resize(width * height * 4);
    indices.resize(width * height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* p = base + y * bytesPerRow;
    std::uint8_t* q = rgba.data() + y * width * 4;
    for (std::size_t x = 0; x < width; ++x, p += 4, q += 4) {
      q[0] = p[1];
      q[1] = p[2];
      q[2] = p[3];
      q[3] = 255;
    }
  }
  const QuantiserTeam team(4);
  const Quantisation quantised(rgba.data(), width, height, count, 0);
  // The palette after the remapping, which refines it.
  if (!quantised.remap(indices)) return false;
  const liq_palette* palette = quantised.palette();
  if (!palette) return false;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* p = base + y * bytesPerRow;
    const std::uint8_t* index = indices.data() + y * width;
    for (std::size_t x = 0; x < width; ++x, p += 4) {
      const liq_color& c = palette->entries[std::min<unsigned>(index[x], palette->count - 1)];
      p[1] = c.r;
      p[2] = c.g;
      p[3] = c.b;
    }
  }
  return true;
}

namespace {

/// The palette entry nearest (in RGB) to the centre of each cell of 8 x 8 x 8 levels,
/// by the cell's red, green and blue numbers (5 bits each).
std::vector<std::uint8_t> nearestPaletteCells(const liq_palette& palette) {
  std::vector<std::uint8_t> cells(std::size_t(1) << 15);
  forIndexRuns(32, [&](std::size_t red) {
    for (int green = 0; green < 32; ++green)
      for (int blue = 0; blue < 32; ++blue) {
        const int r = int(red) * 8 + 4, g = green * 8 + 4, b = blue * 8 + 4;
        int best = INT_MAX;
        unsigned index = 0;
        for (unsigned i = 0; i < palette.count; ++i) {
          const liq_color& c = palette.entries[i];
          const int d = (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
          if (d < best) best = d, index = i;
        }
        cells[red << 10 | std::size_t(green) << 5 | std::size_t(blue)] = std::uint8_t(index);
      }
  });
  return cells;
}

/// Each 32-bit pixel (bytes 1 to 3) the palette entry of its cell: like the reduction's
/// own remapping, undithered.
void mapOntoPalette(std::uint8_t* base, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                    const liq_palette& palette, const std::vector<std::uint8_t>& cells) {
  forRowBands(height, width * 8, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* p = base + y * bytesPerRow + 1;
      for (std::size_t x = 0; x < width; ++x, p += 4) {
        const std::size_t cell = std::size_t(p[0] >> 3) << 10 | std::size_t(p[1] >> 3) << 5 | std::size_t(p[2] >> 3);
        const liq_color& c = palette.entries[std::min<unsigned>(cells[cell], palette.count - 1)];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    }
  });
}

}  // namespace

bool reduceColorsForPreview(void* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height, int count) {
  if (!reducibleColours(pixels, bytesPerRow, width, height)) return false;
  if (width * height <= kColourReductionSample) return reduceColorsInContext(pixels, bytesPerRow, width, height, count);
  count = std::clamp(count, 2, 256);
  // Every step-th pixel of every step-th row, from the middle of each step x step cell.
  const auto step = std::size_t(std::ceil(std::sqrt(double(width) * double(height) / double(kColourReductionSample))));
  const std::size_t sampleWidth = (width + step - 1) / step, sampleHeight = (height + step - 1) / step;
  auto* base = static_cast<std::uint8_t*>(pixels);
  std::vector<std::uint8_t> sample;
  try {
    sample.resize(sampleWidth * sampleHeight * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::size_t sy = 0; sy < sampleHeight; ++sy) {
    const std::uint8_t* row = base + std::min(height - 1, sy * step + step / 2) * bytesPerRow;
    std::uint8_t* q = sample.data() + sy * sampleWidth * 4;
    for (std::size_t sx = 0; sx < sampleWidth; ++sx, q += 4) {
      const std::uint8_t* p = row + 4 * std::min(width - 1, sx * step + step / 2);
      q[0] = p[1];
      q[1] = p[2];
      q[2] = p[3];
      q[3] = 255;
    }
  }
  // A sample this small is quantised sooner by the calling thread alone than by a team
  // (a third of the time, and steadier beside other work).
  const QuantiserTeam team(1);
  const Quantisation quantised(sample.data(), sampleWidth, sampleHeight, count, kColourReductionPreviewSpeed);
  const liq_palette* palette = quantised.palette();
  if (!palette) return false;
  mapOntoPalette(base, bytesPerRow, width, height, *palette, nearestPaletteCells(*palette));
  return true;
}

void applyVelcronToContext(CGContextRef context) { applyVelcronAutoEnhancement(context); }

}  // namespace od
