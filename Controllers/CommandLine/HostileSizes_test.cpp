// Files whose headers claim pictures their data cannot fill, or that libjpeg cannot
// decode, converted by the real program as users run it: under a 2 GB address-space
// limit each ends within two seconds, exit status 1 and a message saying why. A JPEG
// that lacks only its end marker converts, with the decoder's warning.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGDamageTestSupport.h"
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Controllers/CommandLine/HostileInputSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/ToolSupport.h"
#include "tests/SanitizerBuild.h"

namespace od {
namespace {

using namespace ::od::hostileinput;
using jpegtest::JPEGDamage;

#if OD_TESTS_UNDER_SANITIZER
// The sanitizer reserves terabytes of address space, so the limit cannot be set, and
// the instrumented program starts several times slower.
constexpr bool kLimitAddressSpace = false;
constexpr auto kTimeBound = std::chrono::seconds(6);
#else
constexpr bool kLimitAddressSpace = true;
constexpr auto kTimeBound = std::chrono::seconds(2);
#endif

/// A small RGB JPEG of a pattern, made by the program's own encoder.
Bytes smallJPEG(const test::ScratchFolder& folder) {
  constexpr int w = 48, h = 32;
  Bytes xrgb(std::size_t(w) * h * 4), row(std::size_t(w) * 4);
  for (std::size_t i = 0; i < xrgb.size(); ++i) xrgb[i] = i % 4 ? std::uint8_t(i * 7 + i / 193) : 0;
  const std::string path = folder.file("small.jpg");
  if (compressPixelsToJPEGFile(path.c_str(), xrgb.data(), 3, 32, std::size_t(w) * 4, w, h, 90, 0, row.data(), nullptr,
                               72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 2,
                               0) != 0)
    return {};
  return test::readFileBytes(path);
}

/// GIF89a whose screen and image claim width x height, with a few bytes of LZW data.
Bytes hugeGIF(unsigned width, unsigned height) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  put16le(b, width), put16le(b, height);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});  // two-colour table
  b.push_back(0x2C);
  put16le(b, 0), put16le(b, 0), put16le(b, width), put16le(b, height);
  b.insert(b.end(), {0, 2, 4, 0x84, 0x8F, 0xA9, 0x0B, 0, 0x3B});
  return b;
}

/// A 24-bit BMP of width x height holding 64 bytes of pixels.
Bytes hugeBMP(std::uint32_t width, std::uint32_t height) {
  Bytes b{'B', 'M'};
  put32le(b, 54 + 64), put32le(b, 0), put32le(b, 54);
  put32le(b, 40), put32le(b, width), put32le(b, height);
  put16le(b, 1), put16le(b, 24);
  for (int i = 0; i < 6; ++i) put32le(b, 0);
  b.insert(b.end(), 64, 0x80);
  return b;
}

/// A version-2 PICT whose frame is width x height, with nothing to draw.
Bytes hugePICT(unsigned width, unsigned height) {
  Bytes b;
  const auto rect = [&] {
    put16be(b, 0), put16be(b, 0), put16be(b, height), put16be(b, width);
  };
  put16be(b, 0);
  rect();
  for (unsigned v : {0x0011u, 0x02FFu, 0x0C00u, 0xFFFEu, 0u, 72u, 0u, 72u, 0u}) put16be(b, v);
  rect();
  b.insert(b.end(), 4, 0);
  put16be(b, 0x00FF);
  return b;
}

Bytes hugePPM(unsigned width, unsigned height) {
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), 48, 0x40);
  return b;
}

/// A little-endian LZW TIFF of width x height RGB in one strip of 16 bytes.
Bytes hugeTIFF(std::uint32_t width, std::uint32_t height) {
  Bytes b{'I', 'I', 42, 0};
  put32le(b, 8);
  struct Entry {
    unsigned tag, type;
    std::uint32_t value;
  };
  const std::uint32_t dataAt = 8 + 2 + 10 * 12 + 4 + 6;
  const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},     {259, 3, 5},   {262, 3, 2},
                           {273, 4, dataAt}, {277, 3, 3},      {278, 4, height}, {279, 4, 16}, {284, 3, 1}};
  put16le(b, 10);
  for (const Entry& e : entries) {
    put16le(b, e.tag), put16le(b, e.type), put32le(b, e.tag == 258 ? 3 : 1);
    // Bits per sample, three SHORTs, stand behind the directory.
    put32le(b, e.tag == 258 ? dataAt - 6 : e.value);
  }
  put32le(b, 0);
  put16le(b, 8), put16le(b, 8), put16le(b, 8);
  b.insert(b.end(), {0x80, 0x00, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x81});
  return b;
}

/// An uncompressed little-endian TIFF of width x height in one strip of about 7 KB:
/// samples of bits each (bits 32 are floating point), photometric 2 (RGB) or 5 (CMYK).
Bytes stripTIFF(std::uint32_t width, std::uint32_t height, unsigned samples, unsigned bits, unsigned photometric) {
  Bytes b{'I', 'I', 42, 0};
  constexpr std::uint32_t kEntries = 11, kDataBytes = 7000;
  const std::uint32_t arrays = 8 + 2 + kEntries * 12 + 4;  // bits, then sample formats
  const std::uint32_t dataAt = arrays + 4 * samples;
  put32le(b, 8);
  put16le(b, kEntries);
  const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    put16le(b, tag), put16le(b, type), put32le(b, count), put32le(b, value);
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, samples, arrays);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, photometric);
  entry(273, 4, 1, dataAt);
  entry(277, 3, 1, samples);
  entry(278, 4, 1, height);
  entry(279, 4, 1, kDataBytes);
  entry(284, 3, 1, 1);
  entry(339, 3, samples, arrays + 2 * samples);
  put32le(b, 0);
  for (unsigned i = 0; i < samples; ++i) put16le(b, bits);
  for (unsigned i = 0; i < samples; ++i) put16le(b, bits == 32 ? 3 : 1);
  for (std::uint32_t i = 0; i < kDataBytes; ++i) b.push_back(std::uint8_t(i * 37));
  return b;
}

/// Two pages: a 1 x 1 grey page, then a 4096 x 4096 YCbCr page in old-style JPEG (the
/// reader opens the large page) whose strip offsets and byte counts each claim count
/// values, stored at the directory itself; the file is about 320 bytes.
Bytes stripArraysTIFF(std::uint32_t count, unsigned compression = 6) {
  Bytes b{'I', 'I', 42, 0};
  put32le(b, 8);
  const auto entry = [&](unsigned tag, unsigned type, std::uint32_t n, std::uint32_t value) {
    put16le(b, tag), put16le(b, type), put32le(b, n), put32le(b, value);
  };
  constexpr std::uint32_t kFirst = 9, kSecond = 11;
  const std::uint32_t second = 8 + 2 + kFirst * 12 + 4, dataAt = second + 2 + kSecond * 12 + 4;
  put16le(b, kFirst);
  entry(256, 3, 1, 1), entry(257, 3, 1, 1), entry(258, 3, 1, 8), entry(259, 3, 1, 1), entry(262, 3, 1, 1);
  entry(273, 4, 1, dataAt), entry(277, 3, 1, 1), entry(278, 3, 1, 1), entry(279, 4, 1, 1);
  put32le(b, second);
  put16le(b, kSecond);
  entry(256, 4, 1, 4096), entry(257, 4, 1, 4096), entry(258, 3, 1, 8), entry(259, 3, 1, compression);
  entry(262, 3, 1, 6), entry(273, 4, count, second), entry(277, 3, 1, 3), entry(278, 4, 1, 1);
  entry(279, 4, count, second + 20), entry(513, 4, 1, 8), entry(514, 4, 1, 100);
  put32le(b, 0);
  b.insert(b.end(), 64, 0x80);
  return b;
}

/// The same two pages with count strips that each name the whole file again (offset 8,
/// the file's length less 8 bytes): arrays that fit the file, a stream that would not.
Bytes overlappingStripsTIFF(std::uint32_t count) {
  Bytes b = stripArraysTIFF(count);
  const std::uint32_t second = 8 + 2 + 9 * 12 + 4, arrays = std::uint32_t(b.size());
  const std::uint32_t length = arrays + 8 * count;
  const auto patch = [&](std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
  };
  patch(second + 2 + 5 * 12 + 8, arrays);              // strip offsets
  patch(second + 2 + 8 * 12 + 8, arrays + 4 * count);  // strip byte counts
  for (std::uint32_t i = 0; i < count; ++i) put32le(b, 8);
  for (std::uint32_t i = 0; i < count; ++i) put32le(b, length - 8);
  return b;
}

struct Case {
  const char* name;
  std::string file;  // written into the scratch folder
  Bytes data;
  int status;
  std::string said;  // a line of the standard error stream holds it
};

struct Run {
  int status = -1;
  std::chrono::duration<double> took{};
  std::string errors;
  bool wrote = false;
};

Run convert(const test::ScratchFolder& folder, const Case& c) {
  const std::string in = folder.file(c.file), out = folder.file(c.file + ".out.jpg"), err = folder.file("stderr.txt");
  EXPECT_TRUE(test::writeFileBytes(in, c.data));
  std::filesystem::remove(out);
  const std::string limit = kLimitAddressSpace ? "ulimit -v 2000000; " : "";
  const std::string command = limit + "exec timeout -s KILL 60 '" + test::ordalithProgram() + "' -convert '" + in + "' -to '" +
                              out + "' > /dev/null 2> '" + err + "'";
  Run r;
  const auto start = std::chrono::steady_clock::now();
  const int raw = std::system(command.c_str());
  r.took = std::chrono::steady_clock::now() - start;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  const Bytes said = test::readFileBytes(err);
  r.errors.assign(said.begin(), said.end());
  r.wrote = std::filesystem::exists(out);
  return r;
}

void expectEachEndsQuicklyWithItsMessage(const std::vector<Case>& cases) {
  test::ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.empty());
    const Run r = convert(folder, c);
    EXPECT_EQ(r.status, c.status) << r.errors;
    EXPECT_LT(r.took, kTimeBound) << r.took.count() << " s";
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_EQ(r.wrote, c.status == 0);
  }
}

std::string sizeMessage(const std::string& file, int width, int height) {
  return "The file " + file + " can't be opened: its picture of " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels is larger than its data or the memory allows.";
}

TEST(HostileSizes, JPEGsThatCannotBeDecodedFailWithTheirMessage) {
  test::ScratchFolder folder;
  const Bytes jpeg = smallJPEG(folder);
  ASSERT_FALSE(jpeg.empty());
  const Bytes brokenAndHuge =
      jpegtest::damagedJPEG(jpegtest::damagedJPEG(jpeg, JPEGDamage::huffmanCodes), JPEGDamage::frameSize, 20000, 20000);
  expectEachEndsQuicklyWithItsMessage({
      {"65535 squared", "huge.jpg", jpegtest::damagedJPEG(jpeg, JPEGDamage::frameSize), 1,
       sizeMessage("huge.jpg", 65535, 65535)},
      {"20000 squared, broken table", "broken.jpg", brokenAndHuge, 1, sizeMessage("broken.jpg", 20000, 20000)},
      {"bogus Huffman table", "huffman.jpg", jpegtest::damagedJPEG(jpeg, JPEGDamage::huffmanCodes), 1,
       "Bogus Huffman table definition"},
      {"quantisation table 7", "dqt.jpg", jpegtest::damagedJPEG(jpeg, JPEGDamage::quantTableIndex), 1,
       "Bogus DQT index 7"},
      {"scan of component 99", "sos.jpg", jpegtest::damagedJPEG(jpeg, JPEGDamage::scanComponent), 1,
       "Invalid component ID 99 in SOS"},
      {"12-bit samples", "deep.jpg", jpegtest::damagedJPEG(jpeg, JPEGDamage::precision12), 1, "12-bit samples"},
      {"cut in half", "cut.jpg", jpegtest::damagedJPEG(jpeg, JPEGDamage::cut), 1,
       "the data ends before the image does"},
      {"no end marker", "open.jpg", jpegtest::damagedJPEG(jpeg, JPEGDamage::noEndMarker), 0,
       "Premature end of JPEG file"},
  });
}

TEST(HostileSizes, PICTAndNetPBMFramesBeyondTheirDataFailWithTheSizeMessage) {
  expectEachEndsQuicklyWithItsMessage({
      {"PICT 32767 squared", "huge.pct", hugePICT(32767, 32767), 1, sizeMessage("huge.pct", 32767, 32767)},
      // A NetPBM picture is made only as tall as its data reaches; the conversion then
      // refuses the cut picture.
      {"PPM 65535 squared", "huge.ppm", hugePPM(65535, 65535), 1,
       "[OD] The data of file \"huge.ppm\" ends before the picture does"},
  });
}

// A GIF image's sides are signed 16-bit numbers: 32767 is the largest it can claim.
TEST(HostileSizes, GIFBMPAndTIFFFramesBeyondTheirDataFailWithTheSizeMessage) {
  expectEachEndsQuicklyWithItsMessage({
      {"GIF 32767 squared", "huge.gif", hugeGIF(32767, 32767), 1, sizeMessage("huge.gif", 32767, 32767)},
      {"BMP 100000 squared", "huge.bmp", hugeBMP(100000, 100000), 1, sizeMessage("huge.bmp", 100000, 100000)},
      {"TIFF 65535 squared", "huge.tif", hugeTIFF(65535, 65535), 1, sizeMessage("huge.tif", 65535, 65535)},
  });
}

// 7 KB of TIFF data that declare one row of 83,967,488 pixels: refused by the layer each
// would become, whichever decoder the samples lead to (our own for 8-bit RGB, the
// platform reader for 16-bit CMYK and floating-point samples).
TEST(HostileSizes, TIFFRowsWiderThanTheirDataFailWithTheSizeMessage) {
  constexpr std::uint32_t kWidth = 83967488;
  expectEachEndsQuicklyWithItsMessage({
      {"8-bit RGB", "rgb.tif", stripTIFF(kWidth, 1, 3, 8, 2), 1, sizeMessage("rgb.tif", kWidth, 1)},
      {"16-bit CMYK", "cmyk.tif", stripTIFF(kWidth, 1, 4, 16, 5), 1, sizeMessage("cmyk.tif", kWidth, 1)},
      {"32-bit floating point", "float.tif", stripTIFF(kWidth, 1, 3, 32, 2), 1, sizeMessage("float.tif", kWidth, 1)},
      {"8-bit RGB, one column", "tall.tif", stripTIFF(1, kWidth, 3, 8, 2), 1, sizeMessage("tall.tif", 1, kWidth)},
  });
}

// A TIFF page whose strip arrays claim 134 million values in a file of 320 bytes: the
// reader once walked each of them. Refused as a damaged directory, whatever the
// compression would have walked them.
TEST(HostileSizes, TIFFStripArraysLongerThanTheFileFailAsBadTags) {
  const auto badTags = [](const std::string& file) {
    return "Sorry, can’t open the TIFF file \"" + file + "\" because it is corrupt (bad tags).";
  };
  expectEachEndsQuicklyWithItsMessage({
      {"old-style JPEG", "old.tif", stripArraysTIFF(134217728), 1, badTags("old.tif")},
      {"LZW", "lzw.tif", stripArraysTIFF(134217728, 5), 1, badTags("lzw.tif")},
      {"Deflate, all the counts a LONG can claim", "zip.tif", stripArraysTIFF(0x7FFFFFFF, 8), 1, badTags("zip.tif")},
  });
}

// 16,384 old-style JPEG strips of 128 KB that all name the same bytes: the stream they
// make is cut where it grows longer than the file, instead of growing to 2 GB. Its JPEG
// data does not decode: the file is damaged, and its conversion fails.
TEST(HostileSizes, OldStyleJPEGStripsThatRepeatTheFileStopAtItsLength) {
  expectEachEndsQuicklyWithItsMessage({
      {"16384 strips of the whole file", "again.tif", overlappingStripsTIFF(16384), 1,
       "An error occurred while decompressing the JPEG/JFIF document \"again.tif\""},
  });
}

}  // namespace
}  // namespace od
