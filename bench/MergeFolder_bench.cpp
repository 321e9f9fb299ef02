// File > Merge Folder by mean: 50 PNGs of 12 megapixels (4,000 x 3,000 RGB) merged
// sample by sample through the loader, beside libvips summing the same files
// (vips_sum) and scaling the sum (vips_linear) into memory. Both read every file; ours
// holds one decoded picture at a time beside the running sums.
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "bench/VipsComparison.h"

namespace {

constexpr int kFiles = 50;
constexpr int kWidth = 4000, kHeight = 3000;

// Owns the temporary folder and the 50 input files for both benchmarks. The constructor does all
// the writing, and the destructor removes the whole tree.
struct MergeFolder {
  std::string folder;
  std::vector<std::string> files;
  MergeFolder() {
    od::startCore();
    std::string pattern = (std::filesystem::temp_directory_path() / "od-merge-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern must be a writable buffer and holds the real
    // folder name afterwards.
    folder = mkdtemp(pattern.data()) ? pattern : std::string();
    // Two photo-like gradients, written alternately (the merge reads every file whole).
    for (int variant = 0; variant < 2; ++variant) {
      VipsImage *x = nullptr, *bands = nullptr, *out = nullptr;
      // vips_xyz gives a two-band image whose pixels hold their own x and y. These two and their
      // sum become the three colour bands.
      vips_xyz(&x, kWidth, kHeight, nullptr);
      VipsImage* channels[2] = {nullptr, nullptr};
      vips_extract_band(x, &channels[0], 0, nullptr);
      vips_extract_band(x, &channels[1], 1, nullptr);
      VipsImage* third = nullptr;
      vips_add(channels[0], channels[1], &third, nullptr);
      VipsImage* three[3] = {channels[0], channels[1], third};
      vips_bandjoin(three, &bands, 3, nullptr);
      // Each band is scaled to just below 255: x reaches 3999 * 255 / 4000 = 254.9, and x + y
      // reaches 6998 * 255 / 7000 = 254.9.
      const double scale[3] = {255.0 / kWidth, 255.0 / kHeight, 255.0 / (kWidth + kHeight)};
      // The second variant is brighter in bands 0 and 2, so the mean differs from either input: at
      // x = 0 band 0 holds 0 and 40, mean 20. Values lifted past 255 are clipped by the cast to
      // UCHAR.
      const double offset[3] = {variant * 40.0, 0, variant * 20.0};
      VipsImage* scaled = nullptr;
      vips_linear(bands, &scaled, scale, offset, 3, nullptr);
      vips_cast(scaled, &out, VIPS_FORMAT_UCHAR, nullptr);
      const std::string path = folder + (variant ? "/b.png" : "/a.png");
      if (vips_pngsave(out, path.c_str(), "compression", 1, nullptr) != 0) std::fprintf(stderr, "%s", vips_error_buffer());
      // libvips evaluates lazily, so the pixels are computed during the save. The references are
      // dropped only after it.
      for (VipsImage* image : {x, channels[0], channels[1], third, bands, scaled, out}) g_object_unref(image);
    }
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame%02d.png", i);
      // Even numbers copy a.png and odd ones b.png, 25 of each.
      std::filesystem::copy_file(folder + (i % 2 ? "/b.png" : "/a.png"), folder + name);
      files.push_back(folder + name);
    }
    // The frames get a subfolder of their own because a.png and b.png stay in the parent; a merge
    // of the parent would take in 52 pictures.
    std::filesystem::create_directory(folder + "/frames");
    for (const std::string& f : files) std::filesystem::rename(f, folder + "/frames/" + std::filesystem::path(f).filename().string());
    // The stored paths are changed only after the renames, which still need the old ones.
    for (std::string& f : files) f = folder + "/frames/" + std::filesystem::path(f).filename().string();
  }
  ~MergeFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

MergeFolder& mergeFolder() {
  // Built on the first call, which both benchmarks make ahead of their timed loops.
  static MergeFolder f;
  return f;
}

void mergeOrdalith(benchmark::State& state) {
  MergeFolder& f = mergeFolder();
  for (auto _ : state) {
    auto merged = od::ODLoaderBridge::imageNewDocumentDataForMergedFolder(f.folder + "/frames", nullptr, nullptr, 0);
    if (!merged) {
      state.SkipWithError("the folder was not merged");
      return;
    }
    benchmark::DoNotOptimize(merged.get());
  }
}

void mergeVips(benchmark::State& state) {
  MergeFolder& f = mergeFolder();
  // Turns off libvips' operation cache; otherwise a later pass could reuse results of an earlier
  // one instead of reading the files again.
  vips_cache_set_max(0);
  for (auto _ : state) {
    std::vector<VipsImage*> in;
    // The files are opened anew in each pass, since an image opened for sequential access can be
    // read through only once, from top to bottom.
    for (const std::string& file : f.files)
      in.push_back(vips_image_new_from_file(file.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    VipsImage *sum = nullptr, *mean = nullptr, *out = nullptr;
    const double scale = 1.0 / kFiles, offset = 0;
    // These three calls only build the pipeline. Each runs only if the one before succeeded, so
    // after a failure the later pointers stay null.
    int failed = vips_sum(in.data(), &sum, int(in.size()), nullptr);
    if (!failed) failed = vips_linear(sum, &mean, &scale, &offset, 1, nullptr);
    if (!failed) failed = vips_cast(mean, &out, VIPS_FORMAT_UCHAR, nullptr);
    std::size_t size = 0;
    // The decoding, summing and scaling happen here, when the output is pulled into one buffer of
    // 4000 * 3000 * 3 = 36,000,000 bytes. The caller owns it and releases it with g_free, which
    // accepts null.
    void* pixels = failed ? nullptr : vips_image_write_to_memory(out, &size);
    if (!pixels) state.SkipWithError(vips_error_buffer());
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    for (VipsImage* image : {sum, mean, out})
      if (image) g_object_unref(image);
    for (VipsImage* image : in)
      if (image) g_object_unref(image);
  }
}

}  // namespace

BENCHMARK(mergeOrdalith)->Name("MergeFolder/ordalith")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// libvips computes on worker threads, so the main thread's CPU time would understate the work;
// wall-clock time is compared instead.
BENCHMARK(mergeVips)->Name("MergeFolder/libvips")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) { return od::bench::runBenchmarksWithVips(argc, argv); }
