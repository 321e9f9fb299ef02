// A picture package page: 14 x 17 inches at 300 dpi (4,200 x 5,100 pixels) with eight
// zones showing two 24-megapixel JPEGs (four zones each, half of them turned), rendered
// by the picture package beside libvips making the same page: vips_thumbnail of each
// file into its zone (rotated where the zone is upright), vips_insert into a white page,
// written into memory. Ours loads each file once and holds one decoded picture at a time.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"
#include "CollageMaker/PicturePackage/ODPicturePackageRenderer.h"
#include "bench/VipsComparison.h"

namespace {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;
// Zones in inches: four landscape on top, four portrait below.
const od::CGRect kZones[8] = {{{0, 0}, {7, 4.25}},     {{7, 0}, {7, 4.25}},    {{0, 4.25}, {7, 4.25}},
                              {{7, 4.25}, {7, 4.25}},  {{0, 8.5}, {3.5, 8.5}}, {{3.5, 8.5}, {3.5, 8.5}},
                              {{7, 8.5}, {3.5, 8.5}},  {{10.5, 8.5}, {3.5, 8.5}}};

struct Photos {
  std::string folder;
  std::string files[2];
  Photos() {
    od::startCore();
    std::string pattern = (std::filesystem::temp_directory_path() / "od-package-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : std::string();
    for (int i = 0; i < 2; ++i) {
      VipsImage *xyz = nullptr, *x = nullptr, *y = nullptr, *sum = nullptr, *bands = nullptr, *scaled = nullptr, *out = nullptr;
      vips_xyz(&xyz, kPhotoWidth, kPhotoHeight, nullptr);
      vips_extract_band(xyz, &x, 0, nullptr);
      vips_extract_band(xyz, &y, 1, nullptr);
      vips_add(x, y, &sum, nullptr);
      VipsImage* three[3] = {x, y, sum};
      vips_bandjoin(three, &bands, 3, nullptr);
      const double scale[3] = {255.0 / kPhotoWidth, 255.0 / kPhotoHeight, 255.0 / (kPhotoWidth + kPhotoHeight)};
      const double offset[3] = {i * 30.0, 0, 0};
      vips_linear(bands, &scaled, scale, offset, 3, nullptr);
      vips_cast(scaled, &out, VIPS_FORMAT_UCHAR, nullptr);
      files[i] = folder + (i ? "/b.jpg" : "/a.jpg");
      if (vips_jpegsave(out, files[i].c_str(), "Q", 90, nullptr) != 0) std::fprintf(stderr, "%s", vips_error_buffer());
      for (VipsImage* image : {xyz, x, y, sum, bands, scaled, out}) g_object_unref(image);
    }
  }
  ~Photos() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Photos& photos() {
  static Photos p;
  return p;
}

void packageOrdalith(benchmark::State& state) {
  Photos& p = photos();
  std::vector<od::ODPicturePackageZonePtr> zones;
  for (int i = 0; i < 8; ++i) {
    auto zone = od::ODPicturePackageZone::picturePackageZoneWithBounds(kZones[i]);
    zone->setImage(std::make_shared<od::ODPicturePackageZoneImage>(od::ODItem::itemWithPath(p.files[i % 2], nullptr)));
    zones.push_back(zone);
  }
  od::ODPicturePackageJob job{od::ODPicturePackageLayout::picturePackageLayoutWithName("Bench", {14, 17}, zones), 300, 6};
  for (auto _ : state) {
    const od::ODPicturePackagePage page = od::renderPicturePackage(job, nullptr, nullptr);
    if (!page.page) {
      state.SkipWithError(page.failure.c_str());
      return;
    }
    benchmark::DoNotOptimize(page.page.get());
  }
}

void packageVips(benchmark::State& state) {
  Photos& p = photos();
  vips_cache_set_max(0);
  for (auto _ : state) {
    VipsImage* page = od::bench::whiteVipsPage(4200, 5100);
    bool failed = false;
    for (int i = 0; i < 8 && !failed; ++i) {
      const od::CGRect z = kZones[i];
      const int x = int(z.origin.x * 300), y = int(z.origin.y * 300), w = int(z.size.width * 300), h = int(z.size.height * 300);
      const bool turned = !od::isPackageLandscape(w, h);
      VipsImage *thumb = nullptr, *placed = nullptr, *next = nullptr;
      failed = vips_thumbnail(p.files[i % 2].c_str(), &thumb, turned ? h : w, "height", turned ? w : h, nullptr) != 0;
      if (!failed && turned) {
        // A turn reads the rows out of order: the thumbnail is made in memory first.
        VipsImage* held = vips_image_copy_memory(thumb);
        failed = !held || vips_rot(held, &placed, VIPS_ANGLE_D90, nullptr) != 0;
        if (held) g_object_unref(held);
      } else if (!failed) {
        placed = thumb;
        g_object_ref(placed);
      }
      if (!failed)
        failed = vips_insert(page, placed, &next, x + (w - placed->Xsize) / 2, y + (h - placed->Ysize) / 2, nullptr) != 0;
      for (VipsImage* image : {thumb, placed})
        if (image) g_object_unref(image);
      if (!failed) {
        g_object_unref(page);
        page = next;
      }
    }
    od::bench::finishVipsPage(state, page, failed);
  }
}

}  // namespace

BENCHMARK(packageOrdalith)->Name("PicturePackage/ordalith")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(packageVips)->Name("PicturePackage/libvips")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) { return od::bench::runBenchmarksWithVips(argc, argv); }
