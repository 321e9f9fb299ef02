#include "Backend/Shared/Entries/AutoAdjustments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

#include "Backend/Shared/Editing/BrushOverlays.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

/// The picture as unpremultiplied 8-bit ARGB (alpha first); null for an empty picture.
ContextPtr straightARGB(CGImageRef image) {
  if (!image) return ContextPtr();
  const std::size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  if (!width || !height) return ContextPtr();
  ContextPtr context(ODQCreateARGBBitmapContext(width, height));
  if (!context) return context;
  CGContextDrawImage(context.get(), CGRectMake(0, 0, double(width), double(height)), image);
  ODQUnpremultiplyBitmapContext(context.get(), false);
  return context;
}

/// The picture of an unpremultiplied ARGB context, premultiplied again.
CGImageRef imageOfStraightARGB(CGContextRef context) {
  ODQPremultiplyBitmapContext(context);
  return CGBitmapContextCreateImage(context);
}

inline int lumaOf(int r, int g, int b) { return (30 * r + 59 * g + 11 * b + 50) / 100; }

/// Runs pixel(p) over every pixel that is not wholly transparent, in row bands.
template <class Pixel>
void forEachPixel(CGContextRef context, Pixel&& pixel) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  runRowBands(rowBandPlan(height, width * 4), [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* p = base + y * rowBytes;
      for (std::size_t x = 0; x < width; ++x, p += 4)
        if (p[0]) pixel(p);
    }
  });
}

/// Runs look(p) over every pixel that is not wholly transparent, row by row on this
/// thread: for the measurements that add up in one order.
template <class Look>
void visitPixels(CGContextRef context, Look&& look) {
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* p = base + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x, p += 4)
      if (p[0]) look(p);
  }
}

// ---- Tone -----------------------------------------------------------------------------------

/// A levels table: the black and white points from the luminance histogram (half a
/// percent clipped at each end), then a gamma that moves the mean halfway (in the
/// logarithm) towards mid-grey, within 0.8 … 1.25.
class AutoToneFilter final : public ODNamedFilter {
 public:
  static std::shared_ptr<AutoToneFilter> proposeFor(CGContextRef straight) {
    std::array<std::uint64_t, 256> histogram{};
    std::uint64_t count = 0;
    visitPixels(straight, [&](const std::uint8_t* p) {
      ++histogram[std::size_t(lumaOf(p[1], p[2], p[3]))];
      ++count;
    });
    if (!count) return nullptr;
    const std::uint64_t clip = count / 200;
    int low = 0, high = 255;
    for (std::uint64_t seen = 0; low < 255 && (seen += histogram[std::size_t(low)]) <= clip;) ++low;
    for (std::uint64_t seen = 0; high > 0 && (seen += histogram[std::size_t(high)]) <= clip;) --high;
    if (high - low < 16) return nullptr;  // a flat picture has no range to stretch
    double mean = 0;
    for (int v = 0; v < 256; ++v) {
      const double t = std::clamp((v - low) / double(high - low), 0.0, 1.0);
      mean += t * double(histogram[std::size_t(v)]);
    }
    mean /= double(count);
    double gamma = 1;
    if (mean > 0.02 && mean < 0.98) gamma = std::clamp(std::sqrt(std::log(0.5) / std::log(mean)), 0.8, 1.25);
    if (std::abs(gamma - 1) < 0.03) gamma = 1;
    if (low <= 4 && high >= 251 && gamma == 1) return nullptr;
    auto filter = std::shared_ptr<AutoToneFilter>(new AutoToneFilter);
    for (int v = 0; v < 256; ++v) {
      const double t = std::clamp((v - low) / double(high - low), 0.0, 1.0);
      filter->table_[std::size_t(v)] = std::uint8_t(std::lround(255 * std::pow(t, gamma)));
    }
    return filter;
  }

  std::string name() const override { return "ODAutoTone"; }
  CGImageRef createOutputImage(CGImageRef input) override {
    ContextPtr work = straightARGB(input);
    if (!work) return nullptr;
    forEachPixel(work.get(), [this](std::uint8_t* p) {
      p[1] = table_[p[1]];
      p[2] = table_[p[2]];
      p[3] = table_[p[3]];
    });
    return imageOfStraightARGB(work.get());
  }

 private:
  AutoToneFilter() = default;
  std::array<std::uint8_t, 256> table_{};
};

// ---- Vibrance -------------------------------------------------------------------------------

/// A dull picture's colours pushed away from their grey, the less saturated ones more.
class AutoVibranceFilter final : public ODNamedFilter {
 public:
  static std::shared_ptr<AutoVibranceFilter> proposeFor(CGContextRef straight) {
    double total = 0;
    std::uint64_t count = 0;
    visitPixels(straight, [&](const std::uint8_t* p) {
      const int mx = std::max({p[1], p[2], p[3]}), mn = std::min({p[1], p[2], p[3]});
      if (mx < 24) return;  // near black says nothing of colour
      total += double(mx - mn) / mx;
      ++count;
    });
    if (!count) return nullptr;
    const double saturation = total / double(count);
    // A grey picture stays grey; a colourful one needs nothing.
    if (saturation < 0.03 || saturation >= 0.25) return nullptr;
    const double amount = std::min(0.4, (0.25 - saturation) * 2);
    if (amount < 0.04) return nullptr;
    auto filter = std::shared_ptr<AutoVibranceFilter>(new AutoVibranceFilter);
    filter->amount_ = amount;
    return filter;
  }

  std::string name() const override { return "ODAutoVibrance"; }
  CGImageRef createOutputImage(CGImageRef input) override {
    ContextPtr work = straightARGB(input);
    if (!work) return nullptr;
    const double amount = amount_;
    forEachPixel(work.get(), [amount](std::uint8_t* p) {
      const int mx = std::max({p[1], p[2], p[3]}), mn = std::min({p[1], p[2], p[3]});
      if (mx == mn) return;
      const double s = double(mx - mn) / mx;
      const double factor = 1 + amount * (1 - s);
      const double y = lumaOf(p[1], p[2], p[3]);
      for (int c = 1; c <= 3; ++c) p[c] = std::uint8_t(std::clamp(std::lround(y + (p[c] - y) * factor), 0L, 255L));
    });
    return imageOfStraightARGB(work.get());
  }

 private:
  AutoVibranceFilter() = default;
  double amount_ = 0;
};

// ---- Red eye --------------------------------------------------------------------------------

inline bool isEyeRed(const std::uint8_t* p) {
  const int r = p[1], g = p[2], b = p[3];
  return p[0] >= 128 && r >= 90 && r * 10 >= 17 * std::max(g, b);
}
/// The fringe of a pupil: red, but less so.
inline bool isFringeRed(const std::uint8_t* p) {
  const int r = p[1], g = p[2], b = p[3];
  return p[0] >= 128 && r >= 60 && r * 10 >= 13 * std::max(g, b);
}

/// The spots' red pixels, and their red fringe one pixel around, get the red of their
/// green and blue: the pupil turns a dark grey that keeps its highlight and shading.
class RedEyeFilter final : public ODNamedFilter {
 public:
  explicit RedEyeFilter(std::vector<RedEyeSpot> spots) : spots_(std::move(spots)) {}
  std::string name() const override { return "ODRedEyeCorrection"; }
  CGImageRef createOutputImage(CGImageRef input) override {
    ContextPtr work = straightARGB(input);
    if (!work) return nullptr;
    auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(work.get()));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(work.get());
    const int width = int(CGBitmapContextGetWidth(work.get())), height = int(CGBitmapContextGetHeight(work.get()));
    for (const RedEyeSpot& spot : spots_) {
      const int x0 = std::max(0, spot.x - 1), y0 = std::max(0, spot.y - 1);
      const int x1 = std::min(width, spot.x + spot.width + 1), y1 = std::min(height, spot.y + spot.height + 1);
      for (int y = y0; y < y1; ++y) {
        std::uint8_t* p = base + std::size_t(y) * rowBytes + std::size_t(x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4)
          if (isFringeRed(p)) p[1] = std::uint8_t((p[2] + p[3]) / 2);
      }
    }
    return imageOfStraightARGB(work.get());
  }

 private:
  std::vector<RedEyeSpot> spots_;
};

/// Union-find over the labels of one pass.
std::uint32_t rootOf(std::vector<std::uint32_t>& parent, std::uint32_t label) {
  while (parent[label] != label) label = parent[label] = parent[parent[label]];
  return label;
}

}  // namespace

std::vector<RedEyeSpot> findRedEyes(const std::uint8_t* argb, std::size_t bytesPerRow, std::size_t width,
                                    std::size_t height) {
  std::vector<RedEyeSpot> spots;
  if (!argb || !width || !height) return spots;
  // Connected patches of red pixels in one pass over the rows, the labels of the row
  // above kept beside this row's.
  struct Patch {
    int x0, y0, x1, y1;
    int pixels;
  };
  std::vector<std::uint32_t> parent{0};
  std::vector<Patch> patches{Patch{}};
  std::vector<std::uint32_t> above(width, 0), row(width, 0);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* p = argb + y * bytesPerRow;
    for (std::size_t x = 0; x < width; ++x, p += 4) {
      row[x] = 0;
      if (!isEyeRed(p)) continue;
      const std::uint32_t left = x ? row[x - 1] : 0, up = above[x];
      std::uint32_t label = left ? left : up;
      if (!label) {
        label = std::uint32_t(parent.size());
        parent.push_back(label);
        patches.push_back(Patch{int(x), int(y), int(x), int(y), 0});
      } else if (left && up) {
        const std::uint32_t a = rootOf(parent, left), b = rootOf(parent, up);
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
      }
      row[x] = label;
      Patch& patch = patches[label];
      patch.x0 = std::min(patch.x0, int(x));
      patch.x1 = std::max(patch.x1, int(x));
      patch.y0 = std::min(patch.y0, int(y));
      patch.y1 = std::max(patch.y1, int(y));
      ++patch.pixels;
    }
    std::swap(above, row);
  }
  // Each label's box and count into its root.
  for (std::uint32_t label = std::uint32_t(parent.size()); label-- > 1;) {
    const std::uint32_t root = rootOf(parent, label);
    if (root == label) continue;
    Patch& into = patches[root];
    const Patch& from = patches[label];
    into.x0 = std::min(into.x0, from.x0);
    into.x1 = std::max(into.x1, from.x1);
    into.y0 = std::min(into.y0, from.y0);
    into.y1 = std::max(into.y1, from.y1);
    into.pixels += from.pixels;
  }
  const double side = double(std::min(width, height)) / 10;
  const double largest = side * side;
  for (std::uint32_t label = 1; label < parent.size(); ++label) {
    if (rootOf(parent, label) != label) continue;
    const Patch& patch = patches[label];
    const int w = patch.x1 - patch.x0 + 1, h = patch.y1 - patch.y0 + 1;
    if (patch.pixels < 9 || double(patch.pixels) > largest) continue;
    if (w * 2 < h || h * 2 < w) continue;
    if (patch.pixels * 100 < 45 * w * h) continue;
    spots.push_back(RedEyeSpot{patch.x0, patch.y0, w, h, patch.pixels});
  }
  return spots;
}

std::vector<std::shared_ptr<ODNamedFilter>> autoAdjustmentFilters(CGImageRef image,
                                                                  const AutoAdjustmentRequest& request) {
  std::vector<std::shared_ptr<ODNamedFilter>> filters;
  ContextPtr straight = straightARGB(image);
  if (!straight) return filters;
  if (request.enhance) {
    if (auto tone = AutoToneFilter::proposeFor(straight.get())) filters.push_back(std::move(tone));
    if (auto vibrance = AutoVibranceFilter::proposeFor(straight.get())) filters.push_back(std::move(vibrance));
  }
  if (request.redEye) {
    // Rows top-down as the context holds them.
    auto spots = findRedEyes(static_cast<const std::uint8_t*>(CGBitmapContextGetData(straight.get())),
                             CGBitmapContextGetBytesPerRow(straight.get()), CGBitmapContextGetWidth(straight.get()),
                             CGBitmapContextGetHeight(straight.get()));
    if (!spots.empty()) filters.push_back(std::make_shared<RedEyeFilter>(std::move(spots)));
  }
  return filters;
}

}  // namespace od
