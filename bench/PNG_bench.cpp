// PNG decoding and encoding of a 24-megapixel RGB image (6,000 × 4,000), the size of a
// camera photograph. The picture is smooth gradients with some texture, so that the
// compressed size is near that of a photograph saved as PNG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

constexpr std::size_t kWidth = 6000, kHeight = 4000;

struct Fixture {
  std::shared_ptr<od::ODBPrivateContextManager> context = od::test::makeQuietContext();
  std::shared_ptr<od::ODDocumentData> document = od::ODDocumentData::create(context.get());
  od::CGContextRef image = od::ODQCreateXRGBBitmapContext(kWidth, kHeight);
  std::string folder = std::filesystem::temp_directory_path().string() + "/od-png-bench";
  od::FSRef parent{};
  std::vector<od::UInt8> file;

  Fixture() {
    auto* base = static_cast<od::UInt8*>(od::CGBitmapContextGetData(image));
    const std::size_t rb = od::CGBitmapContextGetBytesPerRow(image);
    std::uint32_t noise = 12345;
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x) {
        noise = noise * 1103515245u + 12345u;
        od::UInt8* p = base + y * rb + 4 * x;
        const int n = int(noise >> 29);
        p[1] = od::UInt8(x * 255 / kWidth + n);
        p[2] = od::UInt8(y * 255 / kHeight + n);
        p[3] = od::UInt8((x + y) * 127 / (kWidth + kHeight) + 64 + n);
      }
    std::filesystem::create_directories(folder);
    od::FSRefFromPOSIXPath(folder, &parent);
    od::writePNGImage(context.get(), document.get(), image, nullptr, kWidth, kHeight, &parent, "bench.png", 1,
                      nullptr, nullptr, false, false, 100, false);
    std::ifstream in(folder + "/bench.png", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  ~Fixture() { od::CGContextRelease(image); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_DecodePNG24MP(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto document = od::ODDocumentData::create(f.context.get());
    bool ok = od::readPNGImage(f.context.get(), document.get(), f.file.data(), od::SInt32(f.file.size()), "b", 1,
                               nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["file_MB"] = double(f.file.size()) / 1e6;
}
BENCHMARK(BM_DecodePNG24MP)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EncodePNG24MP(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    bool ok = od::writePNGImage(f.context.get(), f.document.get(), f.image, nullptr, kWidth, kHeight, &f.parent,
                                "encoded.png", 1, nullptr, nullptr, false, false, 100, false);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_EncodePNG24MP)->Unit(benchmark::kMillisecond)->Iterations(5);

// The adaptive filter choice: five trial compressions per row.
void BM_EncodePNG24MPAdaptive(benchmark::State& state) {
  Fixture& f = fixture();
  f.context->stdUserDefaults()->setInteger(5, "ODSavePNGFilter");
  for (auto _ : state) {
    bool ok = od::writePNGImage(f.context.get(), f.document.get(), f.image, nullptr, kWidth, kHeight, &f.parent,
                                "adaptive.png", 1, nullptr, nullptr, false, false, 100, false);
    benchmark::DoNotOptimize(ok);
  }
  f.context->stdUserDefaults()->setInteger(0, "ODSavePNGFilter");
  std::ifstream in(f.folder + "/adaptive.png", std::ios::binary | std::ios::ate);
  state.counters["file_MB"] = double(in.tellg()) / 1e6;
}
BENCHMARK(BM_EncodePNG24MPAdaptive)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
