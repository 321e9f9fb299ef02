// TIFF decoding side by side with libtiff on the same bytes.
//
// Six files of 5,000 × 5,000 RGB pixels: stripped (libtiff's default strip size) and in
// 256 × 256 tiles, each uncompressed, LZW and Deflate, written once by libtiff. Each is
// read by readTIFFImage (the whole road into the document's layer) and by libtiff's
// TIFFReadRGBAImageOriented from memory into one raster. The picture is a smooth
// gradient with some texture, so that it compresses about as a photograph does.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 5,000 is not a multiple of 256, so the tiled files need 20 x 20 tiles, and the last column and
// row hold only 136 pixels of picture.
constexpr std::uint32_t kSide = 5000;

struct Kind {
  const char* name;
  bool tiled;
  std::uint16_t compression;
};
// The index in this table is the benchmarks' argument, so the DenseRange calls at the end must
// cover exactly these entries.
constexpr Kind kKinds[] = {
    {"strips_none", false, COMPRESSION_NONE}, {"strips_lzw", false, COMPRESSION_LZW},
    {"strips_deflate", false, COMPRESSION_ADOBE_DEFLATE}, {"tiles_none", true, COMPRESSION_NONE},
    {"tiles_lzw", true, COMPRESSION_LZW}, {"tiles_deflate", true, COMPRESSION_ADOBE_DEFLATE},
};

// Writes the file with libtiff and returns its bytes. The result is empty if the file can't be
// created or is read back short.
Bytes makeFile(const Kind& kind) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("od-tiff-bench-" + std::string(kind.name) + ".tif")).string();
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, kind.compression);
  std::vector<std::uint8_t> row(std::size_t(kSide) * 3);
  // Takes positions in the whole picture, not in the tile, so strips and tiles hold identical
  // pixels.
  const auto fillRow = [&](std::uint32_t y, std::uint8_t* out, std::uint32_t x0, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t x = x0 + i;
      // The products wrap in 32 bits, and the shift keeps the top three bits, so the noise is 0 to
      // 7.
      const std::uint32_t noise = (x * 2654435761u ^ y * 40503u) >> 29;
      // Near the bright end the sum can pass 255 and wraps in the cast: x = 4,999 gives 254, and
      // with noise of 7 the byte is 5.
      out[3 * i] = std::uint8_t(x * 255 / kSide + noise);
      out[3 * i + 1] = std::uint8_t(y * 255 / kSide + noise);
      out[3 * i + 2] = std::uint8_t((x + y) * 127 / kSide + noise);
    }
  };
  if (kind.tiled) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 256);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 256);
    std::vector<std::uint8_t> tile(256 * 256 * 3);
    for (std::uint32_t ty = 0; ty < kSide; ty += 256)
      for (std::uint32_t tx = 0; tx < kSide; tx += 256) {
        // Edge tiles are only partly filled, so without clearing they would carry pixels left from
        // the tile before.
        std::fill(tile.begin(), tile.end(), 0);
        // Rows are always 256 * 3 bytes apart in the tile, even where fewer pixels are written to
        // them.
        for (std::uint32_t y = 0; y < 256 && ty + y < kSide; ++y)
          fillRow(ty + y, tile.data() + y * 256 * 3, tx, std::min<std::uint32_t>(256, kSide - tx));
        TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
      }
  } else {
    // The default strip size is worked out from the fields already set, so this comes after the
    // dimensions and sample layout.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    for (std::uint32_t y = 0; y < kSide; ++y) {
      fillRow(y, row.data(), 0, kSide);
      TIFFWriteScanline(t, row.data(), y, 0);
    }
  }
  // Closing writes out the pending data and the directory, so it has to come before the file is
  // read back.
  TIFFClose(t);
  Bytes bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    bytes.resize(std::size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
  }
  std::filesystem::remove(path);
  return bytes;
}

const Bytes& file(int index) {
  // Each file is made on first use and then shared, so both decoders read the same bytes.
  // References into a map stay valid when further entries are added.
  static std::map<int, Bytes> files;
  auto it = files.find(index);
  if (it == files.end()) it = files.emplace(index, makeFile(kKinds[index])).first;
  return it->second;
}

// What libtiff's callbacks get as their handle: a read position over bytes it does not own, which
// must outlive the open TIFF.
struct Memory {
  const Bytes* bytes;
  toff_t position;
};
tmsize_t readMemory(thandle_t h, void* buffer, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  // A seek may leave the position beyond the end; the inner minimum then makes this 0 instead of
  // letting the unsigned subtraction wrap.
  const toff_t left = m->bytes->size() - std::min<toff_t>(m->position, m->bytes->size());
  const toff_t count = std::min<toff_t>(toff_t(n), left);
  std::memcpy(buffer, m->bytes->data() + m->position, std::size_t(count));
  m->position += count;
  return tmsize_t(count);
}
tmsize_t writeMemory(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekMemory(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<Memory*>(h);
  // Any other whence counts from the start. toff_t is unsigned, but a negative offset still works
  // through wrap-around: -8 from the end of 100 bytes gives 92.
  m->position = (whence == SEEK_CUR ? m->position : whence == SEEK_END ? m->bytes->size() : 0) + offset;
  return m->position;
}
int closeMemory(thandle_t) { return 0; }
toff_t sizeMemory(thandle_t h) { return static_cast<Memory*>(h)->bytes->size(); }
// Returning 0 says that no mapping is available, so the data goes through readMemory; the "m" in
// the open mode asks for the same.
int mapMemory(thandle_t, void**, toff_t*) { return 0; }
void unmapMemory(thandle_t, void*, toff_t) {}

void BM_ReadTIFFImage(benchmark::State& state) {
  const Bytes& bytes = file(int(state.range(0)));
  auto context = od::test::makeQuietContext();
  // The reader gets a copy of its own, so nothing it does to the buffer can reach the cached bytes
  // that the libtiff benchmark uses.
  Bytes copy = bytes;
  for (auto _ : state) {
    auto document = od::ODDocumentData::create(context.get());
    od::UInt8 shown = 0;
    if (!od::readTIFFImage(context.get(), document.get(), copy.data(), od::SInt64(copy.size()), nullptr, "b.tif", 1,
                           nullptr, false, 0, 0, nullptr, &shown))
      state.SkipWithError("not read");
    benchmark::DoNotOptimize(od::getCurrentImageContext(document.get()));
  }
  state.SetLabel(kKinds[state.range(0)].name);
  // Counts the decoded pixels, 75,000,000 bytes per pass, not the file size, so the rates of the
  // different compressions can be compared.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 3);
}

void BM_LibTIFFReadRGBA(benchmark::State& state) {
  const Bytes& bytes = file(int(state.range(0)));
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  for (auto _ : state) {
    Memory memory{&bytes, 0};
    TIFF* t = TIFFClientOpen("memory", "rm", &memory, readMemory, writeMemory, seekMemory, closeMemory, sizeMemory,
                             mapMemory, unmapMemory);
    // A plain new[] leaves the 100,000,000 bytes uninitialised; std::make_unique would zero them
    // and add that to the measured time.
    std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[std::size_t(kSide) * kSide]);
    // The top-left orientation makes libtiff deliver the first row first, where its plain RGBA
    // call starts from the bottom. The final 0 tells it not to stop at the first error.
    if (!t || !TIFFReadRGBAImageOriented(t, kSide, kSide, raster.get(), ORIENTATION_TOPLEFT, 0))
      state.SkipWithError("not read");
    if (t) TIFFClose(t);
    benchmark::DoNotOptimize(raster.get());
  }
  state.SetLabel(kKinds[state.range(0)].name);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kSide * kSide * 3);
}

BENCHMARK(BM_ReadTIFFImage)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibTIFFReadRGBA)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
