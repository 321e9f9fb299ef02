// The Velcron analysis and correction and the Mordane conversion on a 24-megapixel RGB
// picture (6,000 x 4,000), 8-bit xRGB (layout 0) and 16-bit RGBA (layout 3), beside
// libvips' vips_maplut over the same number of samples: one table lookup per sample is
// the floor any table-driven pass can reach. All sides use every core (wall-clock time;
// libvips' cache is off).
#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Effects/Velcron/Mordane.h"
#include "Effects/Velcron/Velcron.h"

namespace {

// 64-bit, so that the offsets and byte counts derived from them are computed in 64 bits:
// 96,000,000 samples, which is 192,000,000 bytes at 16 bits.
constexpr std::int64_t kWidth = 6000, kHeight = 4000;

/// Gradients with a little texture and a warm cast, as photographs have.
template <class Sample>
std::vector<Sample> makePicture(int scale) {
  std::vector<Sample> px(std::size_t(kWidth * kHeight * 4));
  std::uint32_t noise = 1;
  for (std::int64_t y = 0; y < kHeight; ++y)
    for (std::int64_t x = 0; x < kWidth; ++x) {
      // A linear congruential step from a fixed seed: unsigned overflow wraps by definition, so
      // every run gets the same picture. The code below takes the high bits, which vary better
      // than the low ones in such a generator.
      noise = noise * 1103515245u + 12345u;
      Sample* p = &px[std::size_t((y * kWidth + x) * 4)];
      // The sums stay inside 8 bits without clamping: red is at most 199 + 15 + 30 = 244, green at
      // most 199 + 7 = 206, and blue lies between 28 and 228.
      const int r = int(x * 200 / kWidth + (noise >> 28)) + 30;
      const int g = int(y * 200 / kHeight + (noise >> 26 & 7));
      const int b = int(128 + 100 * std::sin(double(x + y) / 37));
      // 8-bit: padding first; 16-bit: alpha last.
      if (sizeof(Sample) == 1) p[0] = 255, p[1] = Sample(r), p[2] = Sample(g), p[3] = Sample(b);
      else p[0] = Sample(r * scale), p[1] = Sample(g * scale), p[2] = Sample(b * scale), p[3] = Sample(65535);
    }
  return px;
}

// Built once and handed out by mutable reference. The benchmarks that write pixels must copy it
// first, or the later ones would measure a changed picture.
std::vector<std::uint8_t>& picture8() {
  static auto p = makePicture<std::uint8_t>(1);
  return p;
}
std::vector<std::uint16_t>& picture16() {
  // 257 spreads 8 bits over 16 exactly: 255 * 257 = 65535, so red's highest value of 244 becomes
  // 62708.
  static auto p = makePicture<std::uint16_t>(257);
  return p;
}

std::unique_ptr<od::VelcronParms> analysedRecord(const void* pixels, std::int64_t rowBytes, int layout) {
  auto rec = std::make_unique<od::VelcronParms>();
  // The order matters: the record is set up, then filled from the pixels, and the correction is
  // computed from those statistics last.
  od::initVelcronEngine(rec.get(), 1);
  od::accumulateVelcronStatistics(rec.get(), pixels, rowBytes, kWidth, kHeight, layout);
  od::computeVelcronCorrection(rec.get());
  return rec;
}

template <class Sample>
void analysis(benchmark::State& state, std::vector<Sample>& px, int layout) {
  auto rec = std::make_unique<od::VelcronParms>();
  od::initVelcronEngine(rec.get(), 1);
  for (auto _ : state) {
    // The record is reused, so the statistics are cleared before each pass; otherwise a pass would
    // add to the counts of the one before.
    od::clearVelcronStatistics(rec.get());
    od::accumulateVelcronStatistics(rec.get(), px.data(), kWidth * 4 * std::int64_t(sizeof(Sample)), kWidth, kHeight,
                                    layout);
    benchmark::DoNotOptimize(rec->mHistogram[128]);
  }
}

template <class Sample>
void correction(benchmark::State& state, std::vector<Sample>& px, int layout) {
  const std::int64_t rowBytes = kWidth * 4 * std::int64_t(sizeof(Sample));
  // Analysis and copy are made before the loop, so the applying alone is timed. The copy is not
  // renewed: from the second pass on, the input is the previous pass's output.
  auto rec = analysedRecord(px.data(), rowBytes, layout);
  auto work = px;
  for (auto _ : state) {
    od::applyVelcronCorrection(rec.get(), work.data(), rowBytes, kWidth, kHeight, layout);
    benchmark::DoNotOptimize(work.data());
  }
}

void mordane(benchmark::State& state) {
  // auto drops the reference, so this is a copy and the shared picture stays as it was.
  auto work = picture8();
  od::MordaneRec rec;
  for (auto _ : state) {
    od::initMordaneFromImage(&rec, work.data(), kWidth * 4, kWidth, kHeight);
    // The settings go in after the record is initialised from the image and before the curve and
    // the tint tables are computed from it. All these steps are timed together with the pass over
    // the rows.
    rec.factor = 0.6;
    rec.alpha = 40;
    rec.tintFactor = 0.5;
    rec.tintAlpha = 90;
    od::computeMordaneToneCurve(&rec);
    od::computeMordaneTintTables(&rec);
    od::applyMordaneToRows(&rec, work.data(), kWidth * 4, kWidth, kHeight);
    benchmark::DoNotOptimize(work.data());
  }
}

/// vips_maplut over the picture's samples (four bands) into memory.
void maplut(benchmark::State& state, bool wide) {
  const VipsBandFormat format = wide ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
  void* data = wide ? static_cast<void*>(picture16().data()) : static_cast<void*>(picture8().data());
  const std::size_t bytes = std::size_t(kWidth * kHeight * 4) * (wide ? 2 : 1);
  // libvips does not copy this memory or the table's below; the vectors must live until the images
  // are released at the end.
  VipsImage* in = vips_image_new_from_memory(data, bytes, int(kWidth), int(kHeight), 4, format);
  const int entries = wide ? 65536 : 256;
  std::vector<std::uint16_t> lut16(static_cast<std::size_t>(entries));
  std::vector<std::uint8_t> lut8(256);
  for (int i = 0; i < entries; ++i) {
    // An inverting table with one entry for each possible sample value: 10 becomes 245 at 8 bits
    // and 65525 at 16.
    if (wide) lut16[std::size_t(i)] = std::uint16_t(65535 - i);
    else lut8[std::size_t(i)] = std::uint8_t(255 - i);
  }
  VipsImage* lut = wide ? vips_image_new_from_memory(lut16.data(), lut16.size() * 2, entries, 1, 1, VIPS_FORMAT_USHORT)
                        : vips_image_new_from_memory(lut8.data(), lut8.size(), 256, 1, 1, VIPS_FORMAT_UCHAR);
  for (auto _ : state) {
    VipsImage* out = nullptr;
    // This only sets up the operation; the lookups run when the image is written to memory below,
    // so both calls belong in the timed loop. On an error the break still reaches the two releases
    // after it.
    if (vips_maplut(in, &out, lut, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    if (size != bytes) state.SkipWithError("unexpected size");
    // The written pixels belong to the caller and come from GLib's allocator, hence g_free.
    // Without it each 16-bit pass would leave 192,000,000 bytes behind.
    g_free(pixels);
    g_object_unref(out);
  }
  g_object_unref(lut);
  g_object_unref(in);
}

// Runs during static initialisation, so libvips is started and the benchmarks are registered
// before the program runs them.
[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_Velcron") != 0) std::abort();
  // With the operation cache on, a repeated vips_maplut with the same arguments could return the
  // earlier result instead of doing the work.
  vips_cache_set_max(0);
  for (auto* b : {
           // Registered arguments are stored by value, so std::ref is what passes the shared
           // pictures themselves. Calling picture8 and picture16 here also builds both at
           // registration, outside the timings.
           benchmark::RegisterBenchmark("BM_VelcronAnalysis/8bit", analysis<std::uint8_t>, std::ref(picture8()), 0),
           benchmark::RegisterBenchmark("BM_VelcronAnalysis/16bit", analysis<std::uint16_t>, std::ref(picture16()), 3),
           benchmark::RegisterBenchmark("BM_VelcronCorrection/8bit", correction<std::uint8_t>, std::ref(picture8()), 0),
           benchmark::RegisterBenchmark("BM_VelcronCorrection/16bit", correction<std::uint16_t>, std::ref(picture16()),
                                        3),
           benchmark::RegisterBenchmark("BM_Mordane/8bit", mordane),
           benchmark::RegisterBenchmark("BM_VipsMaplut/8bit", maplut, false),
           benchmark::RegisterBenchmark("BM_VipsMaplut/16bit", maplut, true),
       })
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
  return true;
}();

}  // namespace
