// PNG decoding side by side with its peers on the same bytes, and PNG encoding.
//
// Decoding: files of 5,000 × 5,000 pixels (RGB 8, RGBA 8, RGB 16, RGB 8 with Adam7)
// and 2,000 × 2,000 (8-bit palette), each read by this reader (readPNGImage, the whole
// road into the document's layer), by libpng's simplified API (png_image_finish_read
// into one buffer) and by libvips (pngload from the same bytes, written to memory).
// The files are written once by libpng with its adaptive filters at the default zlib
// level, as most PNG files are; the pictures are smooth gradients with some texture,
// so that they compress about as photographs do.
//
// Encoding: a 24-megapixel RGB image (6,000 × 4,000) through writePNGImage.
#include <benchmark/benchmark.h>
#include <png.h>
#include <vips/vips.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Raster/PNGReader.h"
#include "Backend/Formats/Raster/PNGWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"

namespace {

using Bytes = std::vector<od::UInt8>;

// ---- The decoded files ------------------------------------------------------------------

struct FileKind {
  const char* name;
  int width, height;
  int colourType;  // PNG colour type
  int depth;
  bool interlaced;
};

constexpr FileKind kKinds[] = {
    {"RGB8", 5000, 5000, PNG_COLOR_TYPE_RGB, 8, false},
    {"RGBA8", 5000, 5000, PNG_COLOR_TYPE_RGB_ALPHA, 8, false},
    {"RGB16", 5000, 5000, PNG_COLOR_TYPE_RGB, 16, false},
    {"Adam7", 5000, 5000, PNG_COLOR_TYPE_RGB, 8, true},
    {"Palette", 2000, 2000, PNG_COLOR_TYPE_PALETTE, 8, false},
};

/// Sample c of pixel (x, y) at 16 bits: gradients with a little noise.
unsigned sampleAt(int x, int y, int c, int w, int h, std::uint32_t& noise) {
  noise = noise * 1103515245u + 12345u;
  const unsigned n = noise >> 24 & 0x3FF;
  switch (c) {
    case 0: return unsigned(x) * 60000u / unsigned(w) + n;
    case 1: return unsigned(y) * 60000u / unsigned(h) + n;
    case 2: return unsigned(x + y) * 30000u / unsigned(w + h) + 16000u + n;
    default: return 65535u - unsigned(x) * 20000u / unsigned(w) - (n >> 3);
  }
}

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

/// The file written by libpng (adaptive filters, default compression).
Bytes makeFile(const FileKind& k) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendToBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(k.width), png_uint_32(k.height), k.depth, k.colourType,
               k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(256);
  if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i)
      palette[std::size_t(i)] = png_color{png_byte(i), png_byte(255 - i), png_byte(i * 7)};
    png_set_PLTE(png, info, palette.data(), 256);
  }
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  const int samples = k.colourType == PNG_COLOR_TYPE_PALETTE ? 1 : k.colourType == PNG_COLOR_TYPE_RGB ? 3 : 4;
  const std::size_t rowBytes = std::size_t(k.width) * std::size_t(samples * k.depth / 8);
  std::vector<png_byte> image(rowBytes * std::size_t(k.height));
  std::uint32_t noise = 12345;
  for (int y = 0; y < k.height; ++y) {
    png_byte* row = &image[std::size_t(y) * rowBytes];
    for (int x = 0; x < k.width; ++x)
      for (int c = 0; c < samples; ++c) {
        const unsigned v = std::min(65535u, sampleAt(x, y, c, k.width, k.height, noise));
        if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
          *row++ = png_byte((x / 7 + y / 5) % 256 ^ (v >> 14));
        } else if (k.depth == 16) {
          *row++ = png_byte(v >> 8);
          *row++ = png_byte(v);
        } else {
          *row++ = png_byte(v >> 8);
        }
      }
  }
  std::vector<png_bytep> rows(std::size_t(k.height));
  for (int y = 0; y < k.height; ++y) rows[std::size_t(y)] = &image[std::size_t(y) * rowBytes];
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

const Bytes& fileOf(const FileKind& k) {
  static std::map<std::string, Bytes> files;
  Bytes& f = files[k.name];
  if (f.empty()) f = makeFile(k);
  return f;
}

// ---- The decoders -----------------------------------------------------------------------

void decodeHere(benchmark::State& state, const FileKind& k) {
  const Bytes& file = fileOf(k);
  static auto context = od::test::makeQuietContext();
  for (auto _ : state) {
    auto document = od::ODDocumentData::create(context.get());
    const bool ok = od::readPNGImage(context.get(), document.get(), file.data(), od::SInt32(file.size()), "b", 1,
                                     nullptr, nullptr);
    if (!ok) state.SkipWithError("not read");
    benchmark::DoNotOptimize(od::getCurrentImageContext(document.get()));
  }
  state.counters["file_MB"] = double(file.size()) / 1e6;
}

void decodeLibpng(benchmark::State& state, const FileKind& k) {
  const Bytes& file = fileOf(k);
  std::vector<png_byte> pixels, colourMap;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
      state.SkipWithError(image.message);
      break;
    }
    // The file's own layout (16-bit files as 16-bit linear samples, palettes as indices).
    pixels.resize(PNG_IMAGE_SIZE(image));
    colourMap.resize(PNG_IMAGE_COLORMAP_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colourMap.data())) state.SkipWithError(image.message);
    benchmark::DoNotOptimize(pixels.data());
    png_image_free(&image);
  }
}

void decodeVips(benchmark::State& state, const FileKind& k) {
  const Bytes& file = fileOf(k);
  for (auto _ : state) {
    VipsImage* image = nullptr;
    if (vips_pngload_buffer(const_cast<od::UInt8*>(file.data()), file.size(), &image, nullptr) != 0) {
      state.SkipWithError(vips_error_buffer());
      break;
    }
    std::size_t size = 0;
    void* pixels = vips_image_write_to_memory(image, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(image);
  }
}

// Each file by the three decoders in turn, medians of five runs. The CPU time counts
// every thread of the process (libvips decodes on worker threads).
[[maybe_unused]] const bool kRegistered = [] {
  if (VIPS_INIT("od_bench_PNG") != 0) std::abort();
  vips_cache_set_max(0);
  for (const FileKind& k : kKinds) {
    const std::string name = std::string("BM_DecodePNG/") + k.name;
    for (auto* b : {benchmark::RegisterBenchmark((name + "/here").c_str(), decodeHere, k),
                    benchmark::RegisterBenchmark((name + "/libpng").c_str(), decodeLibpng, k),
                    benchmark::RegisterBenchmark((name + "/libvips").c_str(), decodeVips, k)})
      b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(2)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  return true;
}();

// ---- Encoding ---------------------------------------------------------------------------

constexpr std::size_t kWidth = 6000, kHeight = 4000;

struct EncodeFixture {
  std::shared_ptr<od::ODBPrivateContextManager> context = od::test::makeQuietContext();
  std::shared_ptr<od::ODDocumentData> document = od::ODDocumentData::create(context.get());
  od::CGContextRef image = od::ODQCreateXRGBBitmapContext(kWidth, kHeight);
  std::string folder = std::filesystem::temp_directory_path().string() + "/od-png-bench";
  od::FSRef parent{};

  EncodeFixture() {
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
  }
  ~EncodeFixture() {
    od::CGContextRelease(image);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

EncodeFixture& encodeFixture() {
  static EncodeFixture f;
  return f;
}

void BM_EncodePNG24MP(benchmark::State& state) {
  EncodeFixture& f = encodeFixture();
  for (auto _ : state) {
    bool ok = od::writePNGImage(f.context.get(), f.document.get(), f.image, nullptr, kWidth, kHeight, &f.parent,
                                "encoded.png", 1, nullptr, nullptr, false, false, 100, false);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_EncodePNG24MP)->Unit(benchmark::kMillisecond)->Iterations(3);

// The adaptive filter choice: the smallest sum of the filtered bytes, per row.
void BM_EncodePNG24MPAdaptive(benchmark::State& state) {
  EncodeFixture& f = encodeFixture();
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
