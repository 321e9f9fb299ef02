// Hostile files of every reader whose header could buy gigabytes, converted by the real
// program as users run it, with the program's own memory ceiling: each ends quickly,
// within a few hundred megabytes, with its message and its exit status. A picture whose
// data ends early is damage (exit 1); a vector page that claims the largest size opens
// held to what a picture of its data may take.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Controllers/CommandLine/HostileInputSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/SanitizerBuild.h"

namespace od::hostilefiles {
namespace {

using namespace ::od::hostileinput;

// The blank film's frame side: smaller for the instrumented program, which takes several
// times as long over each frame.
#if OD_TESTS_UNDER_SANITIZER
constexpr std::uint32_t kBlankFilmSide = 1024;
#else
constexpr std::uint32_t kBlankFilmSide = 4096;
#endif

/// Bytes no compression shrinks, never 0xFF (so that a JPEG scan holds no marker).
Bytes noise(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (std::uint8_t& v : b) {
    seed = seed * 1103515245u + 12345u;
    v = std::uint8_t(seed >> 16) == 0xFF ? 0xFE : std::uint8_t(seed >> 16);
  }
  return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

/// A 16 x 16 JPEG of the program's own encoder, with a marked corner.
Bytes smallJPEG(const test::ScratchFolder& folder, int side = 16) {
  Bytes xrgb(std::size_t(side) * side * 4), row(std::size_t(side) * 4);
  for (std::size_t i = 0; i < xrgb.size(); ++i) xrgb[i] = i % 4 ? std::uint8_t(i * 7 + i / 193) : 0;
  xrgb[1] = 255, xrgb[2] = xrgb[3] = 0;
  const std::string path = folder.file("small.jpg");
  if (compressPixelsToJPEGFile(path.c_str(), xrgb.data(), 3, 32, std::size_t(side) * 4, side, side, 90, 0, row.data(),
                               nullptr, 72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr,
                               2, 0) != 0)
    return {};
  return test::readFileBytes(path);
}

std::size_t findMarker(const Bytes& j, std::uint8_t code) {
  for (std::size_t i = 0; i + 1 < j.size(); ++i)
    if (j[i] == 0xFF && j[i + 1] == code) return i;
  return 0;
}

/// The JPEG with its frame claiming width x height.
Bytes withFrameSize(Bytes j, unsigned width, unsigned height) {
  const std::size_t sof = findMarker(j, 0xC0);
  j[sof + 5] = std::uint8_t(height >> 8), j[sof + 6] = std::uint8_t(height);
  j[sof + 7] = std::uint8_t(width >> 8), j[sof + 8] = std::uint8_t(width);
  return j;
}

/// 16 comment segments of 64 KB junk before the scan of a 16 x 16 picture claiming 30,000².
Bytes jpegWithComments(const Bytes& small) {
  Bytes j = withFrameSize(small, 30000, 30000);
  Bytes comments;
  for (int k = 0; k < 16; ++k) {
    comments.insert(comments.end(), {0xFF, 0xFE, 0xFF, 0xFF});
    const Bytes junk = noise(65533, std::uint32_t(k + 1));
    comments.insert(comments.end(), junk.begin(), junk.end());
  }
  j.insert(j.begin() + std::ptrdiff_t(findMarker(j, 0xDA)), comments.begin(), comments.end());
  return j;
}

/// 1 MiB of junk inside the scan of a 16 x 16 picture claiming 30,000², before its EOI.
Bytes jpegWithJunkInItsScan(const Bytes& small) {
  Bytes j = withFrameSize(small, 30000, 30000);
  const Bytes junk = noise(std::size_t(kMiB), 7);
  j.insert(j.end() - 2, junk.begin(), junk.end());
  return j;
}

/// A JPEG whose scan is cut in half and which still ends with its EOI marker.
Bytes jpegCutBeforeItsEnd(const Bytes& whole) {
  Bytes j(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2));
  j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

/// A PCX header of 30,000² at 8 bits in one plane, then 1 MiB of junk.
Bytes hugePCX() {
  Bytes b(128, 0);
  b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
  b[8] = b[10] = std::uint8_t(29999 & 0xFF), b[9] = b[11] = std::uint8_t(29999 >> 8);
  b[66] = std::uint8_t(30000 & 0xFF), b[67] = std::uint8_t(30000 >> 8);
  const Bytes junk = noise(std::size_t(kMiB), 11);
  b.insert(b.end(), junk.begin(), junk.end());
  return b;
}

Bytes hugeHDR() {
  Bytes b = text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n");
  const Bytes junk = noise(std::size_t(kMiB), 13);
  b.insert(b.end(), junk.begin(), junk.end());
  return b;
}

Bytes hugeFITS() {
  std::string header;
  for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                           "NAXIS   =                    2", "NAXIS1  =                30000",
                           "NAXIS2  =                30000", "END"})
    header += std::string(card) + std::string(80 - std::string(card).size(), ' ');
  header.resize(2880, ' ');
  Bytes b = text(header);
  const Bytes junk = noise(std::size_t(kMiB), 17);
  b.insert(b.end(), junk.begin(), junk.end());
  return b;
}

/// A run-length Targa of 15,999² in 300 KB of packets of 128 pixels.
Bytes hugeTGA() {
  Bytes b(18, 0);
  b[2] = 10, b[16] = 24, b[17] = 0x20;
  b[12] = b[14] = std::uint8_t(15999 & 0xFF), b[13] = b[15] = std::uint8_t(15999 >> 8);
  while (b.size() < 300000) b.insert(b.end(), {0xFF, 1, 2, 3});
  return b;
}

/// A 2.6 KB codestream whose SIZ claims 4,325,473 x 61 in 61,000 tiles.
Bytes hugeJ2K() {
  Bytes siz;
  put16be(siz, 0);
  for (std::uint32_t v : {4325473u, 61u, 0u, 0u, 4326u, 1u, 0u, 0u}) put32be(siz, v);
  put16be(siz, 1);
  siz.insert(siz.end(), {7, 1, 1});
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
  put16be(b, unsigned(siz.size() + 2));
  b.insert(b.end(), siz.begin(), siz.end());
  b.insert(b.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 0});
  b.insert(b.end(), {0xFF, 0x5C, 0, 19, 0x40});
  b.insert(b.end(), 16, 0x48);
  b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0x93});
  for (std::size_t i = 0; b.size() < 2598; ++i) b.push_back(std::uint8_t((i * 37) & 0x7F));
  b.insert(b.end(), {0xFF, 0xD9});
  return b;
}

/// A placeable WMF whose box claims 32,767² units at one unit an inch and whose one line
/// runs to (5,000, 3,750): 10,417 x 7,813 pixels at 150 ppi.
Bytes hugeWMF() {
  Bytes place;
  put32le(place, 0x9AC6CDD7u);
  put16le(place, 0), put16le(place, 0), put16le(place, 0), put16le(place, 32767), put16le(place, 32767);
  put16le(place, 1), put32le(place, 0);
  unsigned sum = 0;
  for (std::size_t i = 0; i < place.size(); i += 2) sum ^= unsigned(place[i] | place[i + 1] << 8);
  put16le(place, sum);
  Bytes records;
  const auto record = [&](unsigned function, std::initializer_list<int> parameters) {
    put32le(records, std::uint32_t(3 + parameters.size()));
    put16le(records, function);
    for (int p : parameters) put16le(records, unsigned(p));
  };
  record(0x0214, {0, 0});
  record(0x0213, {3750, 5000});
  record(0x0000, {});
  Bytes b = place;
  put16le(b, 1), put16le(b, 9), put16le(b, 0x300), put32le(b, std::uint32_t(18 + records.size()) / 2);
  put16le(b, 0), put32le(b, 5), put16le(b, 0);
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

/// A 56-byte EMF whose header claims a strip 353 million units wide and 21 high, with a
/// line drawn far out and no end record: its page is held to 16 million pixels in one row,
/// and the file is damaged.
Bytes stripEMF() {
  return {0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x2D, 0x15, 0x15, 0x15, 0x15, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00,
          0x00, 0x7F, 0xFF, 0x02, 0x02, 0x02, 0x02, 0x02, 0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F,
          0x00, 0x00, 0x9D, 0x00, 0x00, 0x01, 0xBD, 0x00};
}

Bytes pngChunk(const char* type, const Bytes& data) {
  Bytes b;
  put32be(b, std::uint32_t(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  b.insert(b.end(), typed.begin(), typed.end());
  put32be(b, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  return b;
}

Bytes deflated(const Bytes& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress2(out.data(), &n, raw.data(), uLong(raw.size()), 9);
  out.resize(n);
  return out;
}

/// An RGBA APNG of side² whose image is one colour, then 39 frames of the whole canvas:
/// blank ones drawn over it (carrying their data) or frames without any data.
Bytes apngFilm(std::uint32_t side, bool blankData) {
  Bytes ihdr, actl;
  put32be(ihdr, side), put32be(ihdr, side);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put32be(actl, 40), put32be(actl, 0);
  std::uint32_t sequence = 0;
  const auto fctl = [&](std::uint8_t blend) {
    Bytes d;
    for (std::uint32_t v : {sequence++, side, side, 0u, 0u}) put32be(d, v);
    d.insert(d.end(), {0, 1, 0, 10, 0, blend});
    return pngChunk("fcTL", d);
  };
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto add = [&](const Bytes& c) { png.insert(png.end(), c.begin(), c.end()); };
  add(pngChunk("IHDR", ihdr));
  add(pngChunk("acTL", actl));
  add(fctl(0));
  Bytes rows;
  for (std::uint32_t y = 0; y < side; ++y) {
    rows.push_back(0);
    for (std::uint32_t x = 0; x < side; ++x) rows.insert(rows.end(), {0x10, 0x20, 0x30, 0xFF});
  }
  rows[1] = 0xFF;  // a red corner
  add(pngChunk("IDAT", deflated(rows)));
  const Bytes blank = blankData ? deflated(Bytes(std::size_t(side) * (4 * side + 1), 0)) : Bytes();
  for (int i = 0; i < 39; ++i) {
    add(fctl(1));
    if (!blankData) continue;
    Bytes d;
    put32be(d, sequence++);
    d.insert(d.end(), blank.begin(), blank.end());
    add(pngChunk("fdAT", d));
  }
  add(pngChunk("IEND", {}));
  return png;
}

using Outcome = test::RunWithErrors;

/// The program converting source to a PNG file; its status, peak memory and errors.
Outcome convert(const test::ScratchFolder& folder, const std::string& source, const std::string& destination) {
  return test::runProgramWithErrors({"-convert", source, "-format", "PNG", "-to", destination},
                                    folder.file("stderr.txt"));
}

/// Width and height of a PNG file, from its header.
std::pair<std::int64_t, std::int64_t> pngSize(const std::string& path) {
  const Bytes b = test::readFileBytes(path);
  if (b.size() < 24) return {0, 0};
  const auto u32 = [&](std::size_t at) {
    return std::int64_t(b[at]) << 24 | std::int64_t(b[at + 1]) << 16 | std::int64_t(b[at + 2]) << 8 | b[at + 3];
  };
  return {u32(16), u32(20)};
}

std::string damage(const std::string& file) {
  return "[OD] The data of file \"" + file + "\" ends before the picture does";
}

TEST(HostileFiles, EveryReaderEndsQuicklyWithinItsBudgetAndSaysWhy) {
  test::ScratchFolder folder;
  const Bytes small = smallJPEG(folder), photo = smallJPEG(folder, 256);
  ASSERT_FALSE(small.empty());
  ASSERT_FALSE(photo.empty());
  constexpr std::int64_t kPage = 64 * kMiB;  // what a vector page of a few bytes may take
  struct Case {
    const char* file;
    Bytes data;
    int status;
    std::string said;       // a line of the standard error stream holds it
    double seconds = 2;     // in the optimised build
    std::int64_t pageBytes = 0;  // a page that opens: its picture is at most this large
  } cases[] = {
      {"comments.jpg", jpegWithComments(small), 1,
       "its picture of 30000 x 30000 pixels is larger than its data or the memory allows"},
      {"junk-scan.jpg", jpegWithJunkInItsScan(small), 1, damage("junk-scan.jpg")},
      {"cut-with-end.jpg", jpegCutBeforeItsEnd(photo), 1, damage("cut-with-end.jpg")},
      // Noise as run-length codes: a run soon goes on past its scanline.
      {"huge.pcx", hugePCX(), 1, "[OD] The file \"huge.pcx\" is damaged: a run goes on past its scanline's end"},
      {"huge.hdr", hugeHDR(), 1, damage("huge.hdr")},
      {"huge.fits", hugeFITS(), 1, damage("huge.fits")},
      {"huge.tga", hugeTGA(), 1, damage("huge.tga")},
      {"huge.j2k", hugeJ2K(), 1, "its picture of 4325473 x 61 pixels is larger than its data or the memory allows"},
      {"no-data.png", apngFilm(64, false), 1, damage("no-data.png")},
      {"huge.wmf", hugeWMF(), 0, "", 2, kPage},
      {"strip.emf", stripEMF(), 1, damage("strip.emf")},
      {"wide.plt", text("IN;PD1760000000000,0;"), 0, "", 2, kPage},
      {"far.plt", text("IN;PU0,0;PD2000000000,2000000000;"), 0, "", 2, kPage},
      {"blank-frames.png", apngFilm(kBlankFilmSide, true), 0, "", 3, kPage * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_FALSE(c.data.empty());
    const std::string source = folder.file(c.file), output = folder.file(std::string(c.file) + ".out.png");
    ASSERT_TRUE(test::writeFileBytes(source, c.data));
    const Outcome r = convert(folder, source, output);
    EXPECT_EQ(r.status, c.status) << r.errors;
    EXPECT_LT(r.busy().count(), c.seconds * kSlowdown) << r.took.count() << " s, " << r.processor.count() << " s busy";
    EXPECT_LE(r.peakBytes, kPeakBound) << r.peakBytes / kMiB << " MiB";
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_EQ(std::filesystem::exists(output), c.status == 0);
    if (c.status == 0) {
      const auto [width, height] = pngSize(output);
      EXPECT_GT(width * height, 0);
      EXPECT_LE(width * height * 4, c.pageBytes) << width << " x " << height;
    }
  }
}

/// The values of a TIFF tag of the first directory of a little-endian file (SHORT or
/// LONG); empty when absent.
std::vector<std::uint32_t> tiffTag(const Bytes& t, unsigned tag) {
  const auto u16 = [&](std::size_t at) { return std::uint32_t(t[at] | t[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<std::uint32_t> values;
  if (t.size() < 8 || t[0] != 'I') return values;
  const std::size_t ifd = u32(4), count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != tag) continue;
    const bool shorts = u16(entry + 2) == 3;
    const std::size_t n = u32(entry + 4), bytes = n * (shorts ? 2 : 4);
    const std::size_t at = bytes <= 4 ? entry + 8 : u32(entry + 8);
    for (std::size_t k = 0; k < n && at + (k + 1) * (shorts ? 2 : 4) <= t.size(); ++k)
      values.push_back(shorts ? u16(at + 2 * k) : u32(at + 4 * k));
  }
  return values;
}

/// The tile-parts of a JPEG 2000 codestream: where each SOT segment starts, by its length.
std::vector<std::size_t> tilePartStarts(const Bytes& j) {
  std::vector<std::size_t> starts;
  static constexpr std::uint8_t kSOT[] = {0xFF, 0x90};
  std::size_t at = std::size_t(std::search(j.begin(), j.end(), std::begin(kSOT), std::end(kSOT)) - j.begin());
  while (at + 12 <= j.size() && j[at] == 0xFF && j[at + 1] == 0x90) {
    starts.push_back(at);
    const std::size_t length = std::size_t(j[at + 6]) << 24 | j[at + 7] << 16 | j[at + 8] << 8 | j[at + 9];
    if (length == 0) break;
    at += length;
  }
  return starts;
}

// Files made by ImageMagick, libtiff and OpenJPEG, then damaged as a disk or a transfer
// damages them: a flipped bit in a Deflate tile (in its codes, and in its checksum), a
// run of an LZW strip overwritten, a tile-part of a JPEG 2000 codestream repeated in
// place and at its end, an icon cut in half. The reference decoders refuse the damaged
// ones (libtiff's tiffcp, OpenJPEG's opj_decompress, Pillow); each conversion fails with
// the damage named and writes nothing, while the undamaged originals convert to the
// pixels the reference decoders give.
TEST(HostileFiles, DamagedDataFailsItsConversionWithTheDamageNamed) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("tiffcp") && test::haveTool("opj_compress") &&
                           test::haveTool("opj_decompress") && test::havePillow(),
                       "imagemagick, libtiff-tools, libopenjp2-tools and python3-pil");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:red-blue -swirl 90 " + f("src.png") +
                               " && convert " + f("src.png") + " ppm:" + f("src.ppm") + " && convert " + f("src.png") +
                               " -compress zip -define tiff:tile-geometry=16x16 " + f("tiles.tif") + " && convert " +
                               f("src.png") + " -compress none " + f("plain.tif") + " && tiffcp -c lzw " +
                               f("plain.tif") + " " + f("lzw.tif") + " && convert " + f("src.png") +
                               " -resize 32x32 " + f("icon.ico") + " && opj_compress -i " + f("src.ppm") + " -o " +
                               f("tiles.j2k") + " -t 32,24 -n 3 -TP R",
                               f("make.log")))
      << test::captureCommand("cat " + f("make.log"));

  const Bytes tiles = test::readFileBytes(f("tiles.tif")), lzw = test::readFileBytes(f("lzw.tif")),
              icon = test::readFileBytes(f("icon.ico")), j2k = test::readFileBytes(f("tiles.j2k"));
  const std::vector<std::uint32_t> tileAt = tiffTag(tiles, 324), tileBytes = tiffTag(tiles, 325);
  const std::vector<std::uint32_t> stripAt = tiffTag(lzw, 273), stripBytes = tiffTag(lzw, 279);
  const std::vector<std::size_t> parts = tilePartStarts(j2k);
  ASSERT_GE(tileAt.size(), 2u);
  ASSERT_EQ(tileBytes.size(), tileAt.size());
  ASSERT_FALSE(stripAt.empty());
  ASSERT_FALSE(stripBytes.empty());
  ASSERT_GE(parts.size(), 3u);
  ASSERT_EQ(j2k[j2k.size() - 2], 0xFF);

  const auto flipped = [&](std::size_t at, int bit) {
    Bytes b = tiles;
    b[at] ^= std::uint8_t(1 << bit);
    return b;
  };
  Bytes overwritten = lzw;
  std::fill_n(overwritten.begin() + stripAt[0] + stripBytes[0] / 2, 6, 0xFF);
  const auto repeated = [&](std::size_t part, std::size_t before) {
    Bytes b(j2k.begin(), j2k.begin() + std::ptrdiff_t(before));
    b.insert(b.end(), j2k.begin() + std::ptrdiff_t(parts[part]), j2k.begin() + std::ptrdiff_t(parts[part + 1]));
    b.insert(b.end(), j2k.begin() + std::ptrdiff_t(before), j2k.end());
    return b;
  };
  const std::string deflate = "is damaged: its Deflate data does not decode";
  struct Case {
    const char* file;
    Bytes data;
    std::string said;       // a line of the standard error stream holds it
    const char* reference;  // the reference's command that refuses it ("%s": the file)
  } cases[] = {
      {"codes.tif", flipped(tileAt[1] + 10, 3), deflate, "tiffcp %s %s.out.tif"},
      {"checksum.tif", flipped(tileAt[1] + tileBytes[1] - 1, 0), deflate, "tiffcp %s %s.out.tif"},
      {"run.tif", overwritten, "is damaged: its LZW data does not decode", "tiffcp %s %s.out.tif"},
      {"in-place.j2k", repeated(1, parts[2]), "can\u2019t be opened", "opj_decompress -i %s -o %s.out.ppm"},
      {"at-end.j2k", repeated(0, j2k.size() - 2), "is damaged: its tile-parts contradict the codestream's markers",
       nullptr},
      {"half.ico", Bytes(icon.begin(), icon.begin() + std::ptrdiff_t(icon.size() / 2)),
       "\"half.ico\" ends before the picture does",
       "/usr/bin/python3 -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).load()\" %s %s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = f(c.file), output = source + ".png";
    ASSERT_TRUE(test::writeFileBytes(source, c.data));
    if (c.reference) {
      std::string command = c.reference;
      for (std::size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, source);
      EXPECT_FALSE(test::runCommand(command)) << "the reference decodes it: " << command;
    }
    const Outcome r = convert(folder, source, output);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("opening of file " + source + " failed"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(output));
  }

  // The originals convert to Pillow's pixels, exactly (the JPEG 2000 reader's own tests
  // hold its pictures to OpenJPEG's).
  for (const char* name : {"tiles.tif", "lzw.tif", "icon.ico"}) {
    SCOPED_TRACE(name);
    const std::string source = f(name), output = source + ".png";
    const Outcome r = convert(folder, source, output);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string difference = test::captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops; "
        "a, b = (Image.open(p).convert('RGBA') for p in sys.argv[1:]); "
        "print(a.size == b.size and max(e[1] for e in ImageChops.difference(a, b).getextrema()))\" " +
        output + " " + source);
    EXPECT_EQ(difference, "0\n");
  }
}

#if !OD_TESTS_UNDER_SANITIZER
// Files of ImageMagick cut as a transfer cuts them: a 16-bit PSD and a layered one (the
// merged planes lie one after the other, so a cut one loses its blue first) at 70, 80 and
// 90 % of their length, and a 256-colour PCX without the last bytes of its palette. Each
// conversion fails with what is missing named and writes nothing; the whole files
// convert to ImageMagick's own samples.
TEST(HostileFiles, CutPlanesAndPalettesFailTheirConversion) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::runCommand("convert -size 40x30 gradient:red-blue -swirl 90 " + f("src.png") + " && convert " +
                                   f("src.png") + " -depth 16 " + f("rgb16.psd") + " && convert " + f("src.png") +
                                   " \\( " + f("src.png") + " -set label A \\) \\( -size 20x10 xc:green -set label B \\) " +
                                   "-depth 16 " + f("layers16.psd") + " && convert " + f("src.png") +
                                   " -colors 200 -type Palette " + f("palette.pcx"),
                               f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  const std::string cut = "ends before the picture does";
  struct Case {
    const char* whole;
    int percent;  // of the length kept; 0: the palette's last 200 bytes lost
    std::string said;
  } cases[] = {
      {"rgb16.psd", 70, cut},    {"rgb16.psd", 80, cut},    {"rgb16.psd", 90, cut},
      {"layers16.psd", 70, cut}, {"layers16.psd", 80, cut}, {"layers16.psd", 90, cut},
      {"palette.pcx", 0, "is damaged: its 256-colour palette is cut short"},
  };
  for (const Case& c : cases) {
    const Bytes whole = test::readFileBytes(f(c.whole));
    ASSERT_GT(whole.size(), 900u);
    const std::size_t kept = c.percent ? whole.size() * std::size_t(c.percent) / 100 : whole.size() - 200;
    const std::string source = f(std::to_string(kept) + "-" + c.whole), output = source + ".png";
    SCOPED_TRACE(source);
    ASSERT_TRUE(test::writeFileBytes(source, Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(kept))));
    const Outcome r = convert(folder, source, output);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("opening of file " + source + " failed"), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  for (const char* name : {"rgb16.psd", "layers16.psd", "palette.pcx"}) {
    SCOPED_TRACE(name);
    const std::string source = f(name), output = source + ".png";
    const Outcome r = convert(folder, source, output);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(test::runCommand("convert " + output + " -depth 16 rgba:" + output + ".raw && convert " + source +
                                 "[0] -depth 16 rgba:" + source + ".raw"));
    EXPECT_EQ(test::readFileBytes(output + ".raw"), test::readFileBytes(source + ".raw"));
  }
}

/// A PCX of side² grey pixels coded as runs of 63 bytes: data that fills the picture,
/// 31 times smaller than it, so that only the memory can bound it.
Bytes filledPCX(std::uint32_t side) {
  Bytes b(128, 0);
  b[0] = 0x0A, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
  b[8] = b[10] = std::uint8_t((side - 1) & 0xFF), b[9] = b[11] = std::uint8_t((side - 1) >> 8);
  b[66] = std::uint8_t(side & 0xFF), b[67] = std::uint8_t(side >> 8);
  // Each scanline runs of 63 and one of what is left, none past its end.
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t n = side / 63; n > 0; --n) b.insert(b.end(), {0xFF, 0x40});
    if (side % 63) b.insert(b.end(), {std::uint8_t(0xC0 | side % 63), 0x40});
  }
  return b;
}

// The program sets its own ceiling at start, half of the address space it may take:
// under a limit of 1.2 GB a picture of 1 GB that its 8 MB of data do fill is refused by
// its size once its rows pass 600 MB, instead of being opened until the memory runs out
// (and its conversion then failing as a write).
TEST(HostileFiles, TheProgramHoldsPicturesToHalfItsAddressSpace) {
  test::ScratchFolder folder;
  const std::string source = folder.file("full.pcx"), output = folder.file("full.out.png"),
                    errors = folder.file("stderr.txt");
  ASSERT_TRUE(test::writeFileBytes(source, filledPCX(16000)));
  const std::string command = "ulimit -v 1200000; exec timeout -s KILL 60 '" + test::ordalithProgram() +
                              "' -convert '" + source + "' -format PNG -to '" + output + "' > /dev/null 2> '" +
                              errors + "'";
  // Busy time as the table above weighs it: the wall time, unless the processor time
  // of the run is less (a loaded machine makes it wait, not work).
  const auto childProcessorSeconds = [] {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double processorBefore = childProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  const int raw = std::system(command.c_str());
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double took = std::min(wall.count(), childProcessorSeconds() - processorBefore);
  const Bytes said = test::readFileBytes(errors);
  const std::string text(said.begin(), said.end());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << text;
  EXPECT_LT(took, 2.0) << wall.count() << " s";
  EXPECT_NE(text.find("its picture of 16000 x 16000 pixels is larger than its data or the memory allows"),
            std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(output));
}
#endif

}  // namespace
}  // namespace od::hostilefiles
