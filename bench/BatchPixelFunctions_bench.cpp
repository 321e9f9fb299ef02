// Three batch functions' pixel work beside libvips 8.14 on a 24-megapixel picture
// (6,000 x 4,000, 8 bits per component) with an alpha channel:
//   flatten alpha onto white      vips_flatten of the same RGBA picture
//   unsharp mask radius 6, 50     vips_sharpen, sigma 3 (about the same reach)
//   3 x 3 filter matrix           vips_conv with the same integer matrix
// The picture and timing loops are bench/VipsComparison.h's; the alpha is a diagonal
// ramp kept beside the picture (the batch engine keeps alpha in its own inverted grey
// context). "/onethread" runs ours with one thread; run libvips on one thread with
// VIPS_CONCURRENCY=1.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstring>
#include <vector>

#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Effects/MatrixFilters.h"
#include "Effects/MedianNoiseKernels.h"
#include "bench/VipsComparison.h"

namespace {

using od::bench::kHeight;
using od::bench::kWidth;

constexpr od::SInt64 kMatrix[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};

/// The inverted alpha: a ramp along the diagonal.
const od::bench::ContextPtr& alphaContext() {
  static od::bench::ContextPtr alpha;
  if (alpha) return alpha;
  alpha = od::bench::ContextPtr(od::ODQCreateBitmapContextForColorModel(kWidth, kHeight, 8, od::kODQModelGray, false));
  auto* base = static_cast<std::uint8_t*>(od::CGBitmapContextGetData(alpha.get()));
  const std::size_t rowBytes = od::CGBitmapContextGetBytesPerRow(alpha.get());
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) base[y * rowBytes + x] = std::uint8_t((x + y) * 255 / (kWidth + kHeight));
  return alpha;
}

/// The picture with the same alpha (255 minus the stored value) as a 4-band image.
VipsImage* vipsWithAlpha() {
  static VipsImage* image = nullptr;
  if (image) return image;
  const auto* rgb = static_cast<const std::uint8_t*>(od::CGBitmapContextGetData(od::bench::picture(false).get()));
  const std::size_t rgbRow = od::CGBitmapContextGetBytesPerRow(od::bench::picture(false).get());
  const auto* a = static_cast<const std::uint8_t*>(od::CGBitmapContextGetData(alphaContext().get()));
  const std::size_t aRow = od::CGBitmapContextGetBytesPerRow(alphaContext().get());
  std::vector<std::uint8_t> packed(kWidth * kHeight * 4);
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x) {
      std::uint8_t* out = &packed[(y * kWidth + x) * 4];
      std::memcpy(out, rgb + y * rgbRow + x * 4 + 1, 3);
      out[3] = std::uint8_t(255 - a[y * aRow + x]);
    }
  image = vips_image_new_from_memory_copy(packed.data(), packed.size(), kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
  image->Type = VIPS_INTERPRETATION_sRGB;
  return image;
}

[[maybe_unused]] const bool kRegistered = [] {
  using Case = od::bench::VipsCase;
  std::vector<Case> cases;
  cases.push_back({"FlattenAlpha/8", false,
                   [](od::CGContextRef c) { od::flattenContextOntoColor(c, alphaContext().get(), {65535, 65535, 65535}); },
                   [](VipsImage*, VipsImage** out) {
                     VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
                     const int r = vips_flatten(vipsWithAlpha(), out, "background", white, nullptr);
                     vips_area_unref(VIPS_AREA(white));
                     return r;
                   }});
  cases.push_back({"UnsharpMask/8", false, [](od::CGContextRef c) { od::applyUnsharpMaskByDepth(c, 600, 50, 0); },
                   [](VipsImage* in, VipsImage** out) { return vips_sharpen(in, out, "sigma", 3.0, nullptr); }});
  cases.push_back({"Filter3x3/8", false,
                   [](od::CGContextRef c) {
                     od::SInt64 values[9];
                     std::memcpy(values, kMatrix, sizeof values);
                     od::convolveRows(od::CGBitmapContextGetData(c), od::CGBitmapContextGetBytesPerRow(c), kWidth,
                                      kHeight, od::FilterPixelLayout::rgb8, 3, values, 1, false, nullptr);
                   },
                   [](VipsImage* in, VipsImage** out) {
                     VipsImage* mask = vips_image_new_matrix(3, 3);
                     for (int i = 0; i < 9; ++i) VIPS_MATRIX(mask, i % 3, i / 3)[0] = double(kMatrix[i]);
                     const int r = vips_conv(in, out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
                     g_object_unref(mask);
                     return r;
                   }});
  return od::bench::registerVipsComparisons("od_bench_BatchPixelFunctions", "BM_BatchPixel", std::move(cases));
}();

}  // namespace
