// The image filters beside libvips 8.14 on a 24-megapixel RGB picture (6,000 x 4,000),
// each run as the image-filter batch function runs it (the stored record applied to the
// picture's context):
//   Gaussian blur, radius 10              vips_gaussblur sigma 10
//   colour controls (saturation 0.5)      vips_recomb with the saturation matrix
//   unsharp mask, radius 2.5, 0.5         vips_sharpen sigma 2.5
// and the filter panel's thumbnails: every listed filter of a category on the 1,000 x
// 1,000 preview source, fitted to 90 x 90 (the time a category takes to fill).
// The picture and timing loops are bench/VipsComparison.h's.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include "Effects/CoreImageFilters/ImageFilters.h"
#include "Effects/Filters/ODFilterApplication.h"
#include "Effects/Filters/ODFilterRecords.h"
#include "Effects/Filters/ODFiltersContainer.h"
#include "bench/VipsComparison.h"

namespace od {
namespace {

using od::bench::ContextPtr;

od::ODOrderedDictionary stored(const char* name, std::vector<std::pair<const char*, double>> numbers) {
  od::CIFilterRef f = od::CIFilter::filterWithName(name);
  if (!f) std::abort();
  for (const auto& [key, value] : numbers) f->setValueForKey(value, key);
  od::ODOrderedDictionary props;
  props.setObject(od::filterRecordValue(*f, true), "filter");
  return props;
}

std::function<void(CGContextRef)> applying(od::ODOrderedDictionary props) {
  return [props](CGContextRef c) {
    std::string error;
    if (!od::applyImageFilterProperties(c, props, &error)) std::abort();
  };
}

const bool registered = [] {
  od::installImageFilters();
  const double s = 0.5, lr = 0.2125, lg = 0.7154, lb = 0.0721;
  static const double saturation[9] = {lr + s * (1 - lr), lg * (1 - s),     lb * (1 - s),
                                       lr * (1 - s),     lg + s * (1 - lg), lb * (1 - s),
                                       lr * (1 - s),     lg * (1 - s),     lb + s * (1 - lb)};
  std::vector<od::bench::VipsCase> cases;
  for (bool wide : {false, true}) {
    const std::string depth = wide ? "16" : "8";
    cases.push_back({"gaussianBlur/" + depth, wide, applying(stored("CIGaussianBlur", {{"inputRadius", 10}})),
                     [](VipsImage* in, VipsImage** out) { return vips_gaussblur(in, out, 10.0, nullptr); }});
    cases.push_back({"colorControls/" + depth, wide,
                     applying(stored("CIColorControls", {{"inputSaturation", s}})), [](VipsImage* in, VipsImage** out) {
                       VipsImage* m = vips_image_new_matrix_from_array(3, 3, saturation, 9);
                       VipsImage* t = nullptr;
                       int r = vips_recomb(in, &t, m, nullptr);
                       g_object_unref(m);
                       if (r == 0) {
                         r = vips_cast(t, out, in->BandFmt, nullptr);
                         g_object_unref(t);
                       }
                       return r;
                     }});
    cases.push_back({"unsharpMask/" + depth, wide,
                     applying(stored("CIUnsharpMask", {{"inputRadius", 2.5}, {"inputIntensity", 0.5}})),
                     [](VipsImage* in, VipsImage** out) { return vips_sharpen(in, out, "sigma", 2.5, nullptr); }});
  }
  return od::bench::registerVipsComparisons("ImageFilters_bench", "ImageFilters", std::move(cases));
}();

// One category's thumbnails, as the panel makes them for a 1,000 x 1,000 preview source.
void categoryThumbnails(benchmark::State& state) {
  const std::string category = od::ODFiltersContainer::categoryNames()[std::size_t(state.range(0))];
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  ContextPtr c(CGBitmapContextCreate(nullptr, 1000, 1000, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, 1000, 1000), CGPtr<CGImage>(CGBitmapContextCreateImage(
                                                                 od::bench::picture(false).get())).get());
  CGPtr<CGImage> source(CGBitmapContextCreateImage(c.get()));
  const od::CIImageRef preview = od::CIImage::imageWithCGImage(source.get());
  const auto* names = od::ODFiltersContainer::sharedFiltersContainer().filterClassNamesForCategoryName(category);
  for (auto _ : state)
    for (const std::string& name : *names) {
      bool over = false;
      const od::CIImageRef out = od::ODFiltersContainer::previewImageForFilterClassName(name, preview, &over);
      ContextPtr thumb(CGBitmapContextCreate(nullptr, 90, 90, 8, 0, rgb.get(), kCGImageAlphaPremultipliedLast));
      od::CIContext::contextWithCGContext(thumb.get())->drawImage(out.get(), CGRectMake(0, 0, 90, 90), preview->extent());
      benchmark::DoNotOptimize(CGBitmapContextGetData(thumb.get()));
    }
  state.SetLabel(category);
}
BENCHMARK(categoryThumbnails)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace od
