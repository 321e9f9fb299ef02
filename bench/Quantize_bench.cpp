// Reduction of a photo-like picture to 256 colours: the median cut with diffusion
// (quantizeARGBToIndexed), NeuQuant at sample factor 10 with every pixel looked up in
// its index, and libimagequant at its default speed and dithering, on the same pixels.
//
// The picture is 2,000 x 2,000 pixels of ImageMagick's fractal plasma (seed 7), made
// once into the temporary folder; without ImageMagick a plasma-like picture is made in
// code. Each benchmark reports, besides its time, the RMS difference of the red, green
// and blue samples of its result from the source ("rms"); the ImageMagick benchmark
// times `convert -colors 256` on the file (process start and file coding included) and
// reports its error the same way.
#include <benchmark/benchmark.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/Palette/NeuQuant.h"
#include "Backend/Utils/SizedBlock.h"

namespace {

constexpr int kSide = 2000;
namespace fs = std::filesystem;

std::string workFolder() { return (fs::temp_directory_path() / "od-quantize-bench").string(); }

std::vector<od::UInt8> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Diamond-square plasma, for a machine without ImageMagick.
std::vector<od::UInt8> plasmaInCode() {
  const int n = 2048;
  std::vector<float> v[3];
  std::uint32_t seed = 7;
  const auto rnd = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24) - 0.5f;
  };
  for (auto& plane : v) {
    plane.assign(std::size_t((n + 1) * (n + 1)), 0.5f);
    const auto at = [&](int x, int y) -> float& { return plane[std::size_t(y * (n + 1) + x)]; };
    for (int step = n, scale = 1; step > 1; step /= 2, scale *= 2) {
      const int h = step / 2;
      for (int y = h; y < n; y += step)
        for (int x = h; x < n; x += step)
          at(x, y) = (at(x - h, y - h) + at(x + h, y - h) + at(x - h, y + h) + at(x + h, y + h)) / 4 + rnd() / float(scale);
      for (int y = 0; y <= n; y += h)
        for (int x = (y / h % 2 ? 0 : h); x <= n; x += step) {
          float s = 0;
          int c = 0;
          if (x >= h) s += at(x - h, y), ++c;
          if (x + h <= n) s += at(x + h, y), ++c;
          if (y >= h) s += at(x, y - h), ++c;
          if (y + h <= n) s += at(x, y + h), ++c;
          at(x, y) = s / float(c) + rnd() / float(scale);
        }
    }
  }
  std::vector<od::UInt8> rgb(std::size_t(3 * kSide * kSide));
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int k = 0; k < 3; ++k)
        rgb[std::size_t(3 * (y * kSide + x) + k)] =
            od::UInt8(std::clamp(v[k][std::size_t(y * (n + 1) + x)] * 255.0f, 0.0f, 255.0f));
  return rgb;
}

/// The source as RGB bytes (and the PNG file ImageMagick made, when it did).
struct Source {
  std::vector<od::UInt8> rgb, xrgb, rgba;
  std::string png;
  Source() {
    fs::create_directories(workFolder());
    png = workFolder() + "/plasma.png";
    const std::string raw = workFolder() + "/plasma.rgb";
    if (!fs::exists(raw)) {
      const std::string make = "convert -size 2000x2000 -seed 7 plasma:fractal " + png + " >/dev/null 2>&1 && convert " +
                               png + " -depth 8 rgb:" + raw + " >/dev/null 2>&1";
      if (std::system(make.c_str()) != 0)
        fs::remove(png);
    }
    rgb = readBytes(raw);
    if (rgb.size() != std::size_t(3 * kSide * kSide)) {
      rgb = plasmaInCode();
      png.clear();
    }
    xrgb.resize(std::size_t(4 * kSide * kSide));
    rgba.resize(xrgb.size());
    for (std::size_t i = 0; i < std::size_t(kSide * kSide); ++i) {
      xrgb[4 * i] = 255;
      rgba[4 * i + 3] = 255;
      for (int k = 0; k < 3; ++k) xrgb[4 * i + 1 + std::size_t(k)] = rgba[4 * i + std::size_t(k)] = rgb[3 * i + std::size_t(k)];
    }
  }
};
const Source& source() {
  static const Source s;
  return s;
}

/// RMS difference over the red, green and blue samples of indices through a palette of
/// byte triples.
double rmsError(const od::UInt8* indices, const od::UInt8* palette) {
  const auto& rgb = source().rgb;
  double sum = 0;
  for (std::size_t i = 0; i < std::size_t(kSide * kSide); ++i)
    for (int k = 0; k < 3; ++k) {
      const double d = double(palette[3 * indices[i] + std::size_t(k)]) - rgb[3 * i + std::size_t(k)];
      sum += d * d;
    }
  return std::sqrt(sum / (3.0 * kSide * kSide));
}

void BM_MedianCutWithDiffusion(benchmark::State& state) {
  const Source& s = source();
  od::UInt8 palette[768] = {};
  od::UInt8* indices = nullptr;
  for (auto _ : state) {
    od::freeSizedBlock(&indices);
    od::SInt32 bits = 0, transparent = 0, depth = 0;
    od::SInt64 rowBytes = 0;
    if (!od::quantizeARGBToIndexed(kSide, kSide, 32, s.xrgb.data(), 4 * kSide, 0, nullptr, 0, &bits, &indices,
                                   &rowBytes, &transparent, palette, 256, 0, nullptr, false, {}, &depth)) {
      state.SkipWithError("quantisation failed");
      return;
    }
  }
  state.counters["rms"] = rmsError(indices, palette);
  od::freeSizedBlock(&indices);
}
BENCHMARK(BM_MedianCutWithDiffusion)->Unit(benchmark::kMillisecond);

void BM_NeuQuant(benchmark::State& state) {
  const Source& s = source();
  std::vector<od::UInt8> indices(std::size_t(kSide * kSide)), palette(768), map(768);
  for (auto _ : state) {
    od::NeuQuantState q;
    q.initNeuQuantNetwork(s.rgb.data(), od::SInt32(s.rgb.size()), 10);
    q.learnNeuQuantNetwork();
    q.unbiasNeuQuantNetwork();
    q.writeNeuQuantColorMap(map.data());
    q.buildNeuQuantIndex();
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const od::UInt8* p = &s.rgb[3 * i];
      indices[i] = od::UInt8(q.searchNeuQuantIndex(p[0], p[1], p[2]));
    }
  }
  // The map is in planes: c2, c1, c0.
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c) palette[std::size_t(3 * k + c)] = map[std::size_t((2 - c) * 256 + k)];
  state.counters["rms"] = rmsError(indices.data(), palette.data());
}
BENCHMARK(BM_NeuQuant)->Unit(benchmark::kMillisecond);

void BM_LibImageQuant(benchmark::State& state) {
  const Source& s = source();
  std::vector<od::UInt8> indices(std::size_t(kSide * kSide)), palette(768);
  for (auto _ : state) {
    liq_attr* attr = liq_attr_create();
    liq_image* image = liq_image_create_rgba(attr, s.rgba.data(), kSide, kSide, 0);
    liq_result* result = nullptr;
    if (liq_image_quantize(image, attr, &result) != LIQ_OK) {
      state.SkipWithError("libimagequant failed");
      return;
    }
    liq_set_dithering_level(result, 1.0f);
    liq_write_remapped_image(result, image, indices.data(), indices.size());
    const liq_palette* p = liq_get_palette(result);
    for (unsigned k = 0; k < p->count; ++k) {
      palette[3 * k] = p->entries[k].r;
      palette[3 * k + 1] = p->entries[k].g;
      palette[3 * k + 2] = p->entries[k].b;
    }
    liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
  }
  state.counters["rms"] = rmsError(indices.data(), palette.data());
}
BENCHMARK(BM_LibImageQuant)->Unit(benchmark::kMillisecond);

void BM_ImageMagickColors256(benchmark::State& state) {
  const Source& s = source();
  if (s.png.empty()) {
    state.SkipWithError("ImageMagick is not installed");
    return;
  }
  const std::string out = workFolder() + "/reduced.rgb";
  for (auto _ : state) {
    const std::string command = "convert " + s.png + " -colors 256 -depth 8 rgb:" + out + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("convert failed");
      return;
    }
  }
  const std::vector<od::UInt8> reduced = readBytes(out);
  if (reduced.size() != s.rgb.size()) {
    state.SkipWithError("unexpected output size");
    return;
  }
  double sum = 0;
  for (std::size_t i = 0; i < reduced.size(); ++i) {
    const double d = double(reduced[i]) - s.rgb[i];
    sum += d * d;
  }
  state.counters["rms"] = std::sqrt(sum / double(reduced.size()));
}
BENCHMARK(BM_ImageMagickColors256)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
