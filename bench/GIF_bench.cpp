// The LZW codec of GIF beside giflib on the same 24-megapixel 8-bit image: encoding
// (ours: encodeGIFLZWBlocks; giflib: EGifPutLine into memory) and decoding (ours: the
// sub-blocks joined and decodeGIFLZWData; giflib: DGifSlurp of the same file).
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Backend/Formats/Raster/GIFLZW.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kW = 6000, kH = 4000;

/// A photograph-like picture in 256 indices: smooth gradients with some grain.
const Bytes& picture() {
  static const Bytes p = [] {
    Bytes b(std::size_t(kW) * kH);
    std::mt19937 rng(7);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        b[std::size_t(y) * kW + std::size_t(x)] =
            std::uint8_t((x / 24 + y / 16 + (x * y) / 90000 + int(rng() % 3)) & 0xFF);
    return b;
  }();
  return p;
}

Bytes encodeOurs() {
  Bytes out;
  out.reserve(picture().size());
  od::encodeGIFLZWBlocks(picture().data(), kW, 8, kW, kH, 8, nullptr, [&](const std::uint8_t* b, std::size_t n) {
    out.insert(out.end(), b, b + n);
    return true;
  });
  return out;
}

int appendToBytes(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

/// A whole GIF file written by giflib.
Bytes encodeGiflib() {
  Bytes out;
  out.reserve(picture().size());
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendToBytes, &error);
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) colours[std::size_t(i)] = GifColorType{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifPutScreenDesc(gif, kW, kH, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, kW, kH, false, nullptr);
  for (int y = 0; y < kH; ++y)
    EGifPutLine(gif, const_cast<GifPixelType*>(picture().data() + std::size_t(y) * kW), kW);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

const Bytes& giflibFile();

void BM_EncodeOurs(benchmark::State& state) {
  picture();  // made before the clock runs
  giflibFile();
  for (auto _ : state) benchmark::DoNotOptimize(encodeOurs().size());
  state.SetItemsProcessed(state.iterations() * std::int64_t(picture().size()));
}

void BM_EncodeGiflib(benchmark::State& state) {
  picture();  // made before the clock runs
  giflibFile();
  for (auto _ : state) benchmark::DoNotOptimize(encodeGiflib().size());
  state.SetItemsProcessed(state.iterations() * std::int64_t(picture().size()));
}

/// The file giflib wrote: both decoders read the same code stream.
const Bytes& giflibFile() {
  static const Bytes f = encodeGiflib();
  return f;
}

/// Where the image data (code size byte) of a one-image GIF without extensions starts.
std::size_t imageDataOffset(const Bytes& f) {
  std::size_t at = 13 + ((f[10] & 0x80) ? 3 * (std::size_t(2) << (f[10] & 7)) : 0);
  at += 10;
  return at;
}

void BM_DecodeOurs(benchmark::State& state) {
  picture();
  const Bytes& f = giflibFile();
  const std::size_t data = imageDataOffset(f);
  od::GIFDecoderTables tables;
  od::allocateGIFDecoderTables(nullptr, 1, &tables);
  Bytes rows(picture().size());
  Bytes run;
  for (auto _ : state) {
    run.clear();
    for (std::size_t at = data + 1; at < f.size() && f[at] != 0; at += std::size_t(f[at]) + 1)
      run.insert(run.end(), f.begin() + std::ptrdiff_t(at + 1), f.begin() + std::ptrdiff_t(at + 1 + f[at]));
    const int c = f[data];
    benchmark::DoNotOptimize(od::decodeGIFLZWData(run.data(), od::SInt64(run.size()), rows.data(), kW, kW, kH,
                                                  tables.widths[c], 1 << c, (1 << c) + 1, &tables));
  }
  if (rows != picture()) state.SkipWithError("decoded pixels differ");
  od::freeGIFDecoderTables(&tables);
  state.SetItemsProcessed(state.iterations() * std::int64_t(picture().size()));
}

struct MemoryReader {
  const Bytes* bytes;
  std::size_t at;
};

int readFromBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* m = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t k = std::min(std::size_t(n), m->bytes->size() - m->at);
  std::memcpy(out, m->bytes->data() + m->at, k);
  m->at += k;
  return int(k);
}

void BM_DecodeGiflib(benchmark::State& state) {
  picture();  // made before the clock runs
  giflibFile();
  for (auto _ : state) {
    MemoryReader reader{&giflibFile(), 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromBytes, &error);
    const bool read = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 &&
                      std::memcmp(gif->SavedImages[0].RasterBits, picture().data(), picture().size()) == 0;
    DGifCloseFile(gif, &error);
    if (!read) state.SkipWithError("giflib did not read the picture");
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(picture().size()));
}

}  // namespace

BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeGiflib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeGiflib)->Unit(benchmark::kMillisecond);
