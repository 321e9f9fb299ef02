// Opening scientific pictures beside their formats' own libraries, in one run:
// - an 8192² FITS file of 32-bit floats: the reader (statistics and stretch into 16-bit
//   grey) beside cfitsio's fits_read_img of the same bytes in memory plus a min/max pass;
// - a 4096² OpenEXR file of half floats: the reader (through the sRGB curve into 16-bit
//   RGB) beside OpenEXR's RgbaInputFile::readPixels of the whole picture;
// - a 4096 × 2048 Radiance file written by ImageMagick: the reader beside
//   `convert x.hdr ppm:-` (the command's time includes its start).
#include <benchmark/benchmark.h>

#include <ImfRgbaFile.h>
#include <ImfArray.h>
#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Formats/Intake/IntakeTestSupport.h"
#include "Backend/Formats/Scientific/EXRReader.h"
#include "Backend/Formats/Scientific/FITSFiles.h"
#include "Backend/Formats/Scientific/RadianceHDR.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/PictureBudget.h"

namespace {

using Bytes = std::vector<od::UInt8>;

// Only the path is made here; exrPath() and hdrPath() create the folder before they write into it.
std::string benchFolder() { return (std::filesystem::temp_directory_path() / "od-scientific-bench").string(); }

// Sizes the buffer from the file and fills it with one binary read; file_size throws if the file
// is missing. Callers do this before the timed loop, so the readers are measured without disk
// access.
Bytes readAllBytes(const std::string& path) {
  Bytes bytes(std::filesystem::file_size(path));
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

// Runs the reader over the file's bytes once an iteration, a fresh document each time.
void runReader(benchmark::State& state, const Bytes& file, const char* name, bool (*reader)(const od::CodecReadArgs&),
               od::SInt64 pixels) {
  // The cast comes before the shift because 8 << 30 (8 GiB) does not fit a 32-bit int.
  od::setReaderMemoryCeiling(od::SInt64(8) << 30);
  auto context = od::test::makeQuietContext();
  for (auto _ : state) {
    auto document = od::ODDocumentData::create(context.get());
    od::CodecReadArgs args;
    args.context = context.get();
    args.document = document.get();
    // The arguments point into the caller's bytes, which must outlive the loop. A temporary passed
    // as the file does: it lives until the call to runReader has returned.
    args.bytes = file.data();
    args.length = od::SInt64(file.size());
    args.fileName = name;
    args.alertKind = 1;
    if (!reader(args)) state.SkipWithError("the reader failed");
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

// A sky-like field of floats: a smooth background, noise and stars.
float skyValue(int x, int y) {
  // A hash of the position instead of a random generator: unsigned multiplication wraps by
  // definition, so a pixel has the same value in every run.
  const unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
  // Pixel (0, 0) hashes to 0 and gives 100. The slope adds 0.01 a step, the noise up to 19.98, and
  // a star 5000 where the hash's low 16 bits equal 7, roughly one pixel in 65,536. The stars
  // stretch the range far beyond the background's.
  return 100.0f + float(x + y) * 0.01f + float(h % 1000) * 0.02f + ((h & 0xFFFF) == 7 ? 5000.0f : 0.0f);
}

// Builds the FITS file in memory once, as header, samples and padding; both FITS benchmarks read
// these same bytes.
const Bytes& fitsFile() {
  static const Bytes file = [] {
    constexpr int n = 8192;
    std::string header;
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"SIMPLE", "T"}, {"BITPIX", "-32"}, {"NAXIS", "2"}, {"NAXIS1", "8192"}, {"NAXIS2", "8192"}})
      od::writeFITSCard(&header, k, v);
    // END closes the keywords, and blank cards fill the header to the 2880-byte block FITS
    // requires. With 80-byte cards, the six written so far take 480 bytes and 30 blanks follow.
    od::writeFITSCard(&header, "END", "");
    while (header.size() % 2880) od::writeFITSCard(&header, "", "");
    Bytes b(header.begin(), header.end());
    b.resize(b.size() + std::size_t(n) * n * 4);
    // Taken after the resize, which may move the buffer.
    od::UInt8* p = b.data() + header.size();
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x, p += 4) {
        const float f = skyValue(x, y);
        od::UInt32 bits;
        std::memcpy(&bits, &f, 4);
        // FITS stores samples big-endian whatever the host's order: 100.0f has the bits 0x42C80000
        // and is written 42 C8 00 00.
        p[0] = od::UInt8(bits >> 24), p[1] = od::UInt8(bits >> 16), p[2] = od::UInt8(bits >> 8), p[3] = od::UInt8(bits);
      }
    // Rounds up to whole 2880-byte blocks: 268,435,456 bytes of samples need 93,207 blocks, so 704
    // zero bytes are added.
    b.resize((b.size() + 2879) / 2880 * 2880, 0);
    return b;
  }();
  return file;
}

// runReader takes a plain function of one argument; this fixes the second argument of
// readFITSImage.
bool readFITSProbing(const od::CodecReadArgs& args) { return od::readFITSImage(args, true); }

void BM_ReadFITSImage(benchmark::State& state) {
  runReader(state, fitsFile(), "sky.fits", readFITSProbing, od::SInt64(8192) * 8192);
}

void BM_CfitsioReadImage(benchmark::State& state) {
  const Bytes& file = fitsFile();
  std::vector<float> pixels(std::size_t(8192) * 8192);
  for (auto _ : state) {
    fitsfile* f = nullptr;
    // cfitsio's calls do nothing once status holds an error, and the close still frees the file,
    // so one check after the three calls is enough.
    int status = 0, anynul = 0;
    // The cast is needed for the signature only: the file is opened READONLY and without a
    // reallocation function, so cfitsio neither writes nor resizes the bytes.
    void* memory = const_cast<od::UInt8*>(file.data());
    std::size_t size = file.size();
    fits_open_memfile(&f, "sky.fits", READONLY, &memory, &size, 0, nullptr, &status);
    // A null value of 0 turns off cfitsio's check for undefined pixels.
    float nul = 0;
    fits_read_img(f, TFLOAT, 1, long(pixels.size()), &nul, pixels.data(), &anynul, &status);
    fits_close_file(f, &status);
    if (status) state.SkipWithError("cfitsio failed");
    // The reader gathers statistics as well, so this pass belongs to the timed work; handing the
    // sum on keeps it from being optimised away.
    const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end());
    benchmark::DoNotOptimize(*lo + *hi);
  }
  state.SetItemsProcessed(state.iterations() * 8192 * 8192);
}

std::string exrPath() {
  static const std::string path = [] {
    std::filesystem::create_directories(benchFolder());
    const std::string p = benchFolder() + "/picture.exr";
    constexpr int n = 4096;
    Imf::Array2D<Imf::Rgba> pixels(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // Brings the background to about 0.5 to 1.0, while stars reach 25 and more, so the file
        // also holds values above 1.
        const float v = skyValue(x, y) / 200.0f;
        pixels[y][x] = Imf::Rgba(v, v * 0.5f, float(x) / n, 1.0f);
      }
    Imf::RgbaOutputFile out(p.c_str(), n, n, Imf::WRITE_RGBA);
    // The strides count pixels, not bytes: 1 to the next column, n to the next row.
    out.setFrameBuffer(&pixels[0][0], 1, n);
    out.writePixels(n);
    // The output file is completed by its destructor as the lambda returns, before any caller gets
    // the path.
    return p;
  }();
  return path;
}

void BM_ReadEXRImage(benchmark::State& state) {
  runReader(state, readAllBytes(exrPath()), "picture.exr", od::readEXRImage, od::SInt64(4096) * 4096);
}

void BM_OpenEXRReadPixels(benchmark::State& state) {
  const std::string path = exrPath();
  Imf::Array2D<Imf::Rgba> pixels(4096, 4096);
  for (auto _ : state) {
    // Opening the file and parsing its header are timed here, whereas BM_ReadEXRImage gets bytes
    // already in memory.
    Imf::RgbaInputFile in(path.c_str());
    in.setFrameBuffer(&pixels[0][0], 1, 4096);
    in.readPixels(0, 4095);
    benchmark::DoNotOptimize(pixels[100][100]);
  }
  state.SetItemsProcessed(state.iterations() * 4096 * 4096);
}

std::string hdrPath() {
  static const std::string path = [] {
    std::filesystem::create_directories(benchFolder());
    const std::string pfm = benchFolder() + "/picture.pfm", hdr = benchFolder() + "/picture.hdr";
    std::ofstream out(pfm, std::ios::binary);
    // PF marks a colour PFM and the negative scale little-endian floats. The rows are written just
    // as they lie in memory, so this needs a little-endian host.
    out << "PF\n4096 2048\n-1.0\n";
    std::vector<float> row(4096 * 3);
    for (int y = 0; y < 2048; ++y) {
      for (int x = 0; x < 4096; ++x) {
        const float v = skyValue(x, y) / 100.0f;
        row[std::size_t(3 * x)] = v, row[std::size_t(3 * x + 1)] = v * 0.3f, row[std::size_t(3 * x + 2)] = float(y) / 512;
      }
      out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * 4));
    }
    // Closed before the command runs, so that convert finds the buffered rows in the file.
    out.close();
    const std::string command = "convert '" + pfm + "' '" + hdr + "'";
    // A failed conversion leaves an empty path, which the static keeps: both HDR benchmarks test
    // for it and skip, and the conversion is not tried again.
    return std::system(command.c_str()) == 0 ? hdr : std::string();
  }();
  return path;
}

void BM_ReadRadianceHDRImage(benchmark::State& state) {
  const std::string path = hdrPath();
  if (path.empty()) return state.SkipWithError("convert failed");
  runReader(state, readAllBytes(path), "picture.hdr", od::readRadianceHDRImage, od::SInt64(4096) * 2048);
}

void BM_ConvertHDRToPPM(benchmark::State& state) {
  const std::string path = hdrPath();
  if (path.empty()) return state.SkipWithError("convert failed");
  const std::string command = "convert '" + path + "' ppm:- >/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  state.SetItemsProcessed(state.iterations() * 4096 * 2048);
}

}  // namespace

// Wall-clock time counts work on other threads or in a child process, which the main thread's CPU
// time would miss.
BENCHMARK(BM_ReadFITSImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_CfitsioReadImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_ReadEXRImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_OpenEXRReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_ReadRadianceHDRImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);
BENCHMARK(BM_ConvertHDRToPPM)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
