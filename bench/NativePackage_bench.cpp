// Saving a layered document as the native package beside its peer, in one process.
//
// The document: 6,000 × 4,000 pixels in three layers, each a colour picture with an
// alpha, smooth gradients with some texture so that they compress about as photographs
// do. The save writes writeNativeDocumentPackage's file (each layer as a PNG and its
// inverted alpha as a grey PNG, the keyed archive, a ustar container compressed by
// gzip). The peer writes the same pictures with libpng (its default filters and zlib
// level, as our members are written), then gzip of their concatenation at zlib's default
// level, all in memory and then to a file.
//
// The save's memory is measured in a child process of its own: the peak resident size
// of the save (the document's pictures are in it) beside the layers' bytes. Its goal is
// at most twice the layers' bytes: members streamed into the container, not held as
// PNGs, a tar and its compressed form at once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/Native/NativePackage.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Compression.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kWidth = 6000, kHeight = 4000, kLayers = 3;

std::string scratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "od-bench-native-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return std::string(made ? made : ".");
  }();
  return folder;
}

/// Gradients with a little noise, differing by layer; the alpha a soft ramp.
void paint(CGContextRef image, CGContextRef alpha, unsigned layer) {
  auto* px = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
  auto* ax = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image), alphaRow = CGBitmapContextGetBytesPerRow(alpha);
  std::uint32_t noise = 12345u + layer;
  for (std::size_t y = 0; y < kHeight; ++y) {
    std::uint8_t* p = px + y * rowBytes;
    std::uint8_t* a = ax + y * alphaRow;
    for (std::size_t x = 0; x < kWidth; ++x, p += 4) {
      noise = noise * 1103515245u + 12345u;
      const unsigned n = noise >> 28;
      p[0] = 0;
      p[1] = std::uint8_t((x * 230 / kWidth + n + layer * 20) & 0xFF);
      p[2] = std::uint8_t((y * 230 / kHeight + n) & 0xFF);
      p[3] = std::uint8_t(((x + y) * 120 / (kWidth + kHeight) + 60 + n) & 0xFF);
      a[x] = std::uint8_t((x * 255 / kWidth + y * 64 / kHeight + layer * 40) & 0xFF);
    }
  }
}

/// The document of three painted layers.
std::shared_ptr<od::ODDocumentData> makeDocument() {
  auto doc = od::ODDocumentData::create(nullptr);
  od::T_BildRecS* r = doc->bildPtr();
  r->Breite = r->VolleBreite = od::SInt32(kWidth);
  r->Hoehe = r->VolleHoehe = od::SInt32(kHeight);
  r->BitsProPixel = 32;
  od::ODLayerList& layers = *od::getLayerList(doc.get());
  for (unsigned i = 0; i < kLayers; ++i) {
    std::shared_ptr<od::ODBitmapLayer> layer = i == 0 ? layers[0] : std::make_shared<od::ODBitmapLayer>();
    od::CGPtr<od::CGContext> image(od::ODQCreateXRGBBitmapContext(kWidth, kHeight));
    od::CGPtr<od::CGContext> alpha(od::ODQCreateGrayBitmapContext(kWidth, kHeight, 8));
    paint(image.get(), alpha.get(), i);
    layer->setImageContext(image.get());
    layer->setImageAlphaContext(alpha.get());
    layer->setName("Layer " + std::to_string(i + 1));
    if (i > 0) layers.push_back(layer);
  }
  return doc;
}

std::uint64_t layerBytes() { return std::uint64_t(kLayers) * kWidth * kHeight * (4 + 1); }

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

/// libpng's file of a context's rows: xRGB as RGB (the filler byte first is dropped) or
/// grey, inverted for the alpha as the package keeps it.
Bytes libpngFile(CGContextRef context, bool grey) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::uint8_t> inverted(grey ? kWidth : 0);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendToBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(kWidth), png_uint_32(kHeight), 8, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (!grey) png_set_filler(png, 0, PNG_FILLER_BEFORE);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  for (std::size_t y = 0; y < kHeight; ++y) {
    const std::uint8_t* row = base + y * rowBytes;
    if (grey) {
      for (std::size_t x = 0; x < kWidth; ++x) inverted[x] = std::uint8_t(255 - row[x]);
      row = inverted.data();
    }
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

od::ODDocumentData* sharedDocument() {
  static const std::shared_ptr<od::ODDocumentData> doc = makeDocument();
  return doc.get();
}

void saveHere(benchmark::State& state) {
  od::ODDocumentData* doc = sharedDocument();
  const std::string path = scratchFolder() + "/layers.odimgd";
  for (auto _ : state)
    if (od::writeNativeDocumentPackage(doc, path) != od::noErr) state.SkipWithError("not saved");
  std::error_code error;
  state.counters["file_MB"] = double(std::filesystem::file_size(path, error)) / 1e6;
}

void saveLibpngGzip(benchmark::State& state) {
  od::ODDocumentData* doc = sharedDocument();
  const od::ODLayerList& layers = *od::getLayerList(doc);
  const std::string path = scratchFolder() + "/layers.png.gz";
  std::size_t size = 0;
  for (auto _ : state) {
    Bytes all;
    for (std::size_t i = 0; i < layers.size(); ++i) {
      const Bytes image = libpngFile(layers[i]->imageContext(), false);
      const Bytes alpha = libpngFile(layers[i]->imageAlphaContext(), true);
      all.insert(all.end(), image.begin(), image.end());
      all.insert(all.end(), alpha.begin(), alpha.end());
    }
    const Bytes packed = od::gzipData(all);
    if (packed.empty() || !od::replaceFileContents(path, packed.data(), packed.size()))
      state.SkipWithError("not written");
    size = packed.size();
  }
  state.counters["file_MB"] = double(size) / 1e6;
}

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

/// The save's peak in a child of its own (run before the other benchmarks make their
/// document, so that none of the parent's pictures count): the document is made, the peak reset to what
/// is resident then (clear_refs 5), the package saved, the peak read. Reported in MB,
/// with the resident size before the save and the layers' bytes.
void saveMemory(benchmark::State& state) {
  int pipe_[2];
  for (auto _ : state) {
    if (pipe(pipe_) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_[0]);
      auto doc = makeDocument();
      std::ofstream("/proc/self/clear_refs") << "5";
      const long before = statusKiB("VmRSS:");
      const bool saved = od::writeNativeDocumentPackage(doc.get(), scratchFolder() + "/memory.odimgd") == od::noErr;
      const long peak[3] = {saved ? 1L : 0L, before, statusKiB("VmHWM:")};
      (void)!write(pipe_[1], peak, sizeof peak);
      _exit(0);
    }
    close(pipe_[1]);
    long peak[3] = {};
    const bool got = read(pipe_[0], peak, sizeof peak) == ssize_t(sizeof peak);
    close(pipe_[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got || !peak[0]) {
      state.SkipWithError("the save in the child failed");
      break;
    }
    state.counters["layers_MB"] = double(layerBytes()) / 1e6;
    state.counters["before_save_MB"] = double(peak[1]) * 1024 / 1e6;
    state.counters["peak_MB"] = double(peak[2]) * 1024 / 1e6;
    state.counters["peak_per_layers"] = double(peak[2]) * 1024 / double(layerBytes());
  }
}

}  // namespace
}  // namespace od

// The memory first: its child then shares no pictures of the other runs.
BENCHMARK(od::saveMemory)->Name("NativePackage/6000x4000x3/memory")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(od::saveHere)->Name("NativePackage/6000x4000x3/here")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(od::saveLibpngGzip)->Name("NativePackage/6000x4000x3/libpng+gzip")->Unit(benchmark::kMillisecond)->Iterations(3);
