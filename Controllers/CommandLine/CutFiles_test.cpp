// Files of independent writers cut as a transfer cuts them (at 10, 50 and 99 % of their
// length) and damaged in one header bit, converted by the real program as users run it:
// each conversion fails, says that the file is damaged or ends early, writes nothing, and
// ends quickly within a few hundred megabytes. The whole files convert.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Controllers/CommandLine/HostileInputSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od::cutfiles {
namespace {

using namespace ::od::hostileinput;

/// A "LinS" (run-length) MSP page of 64 × 48: each row one literal run of its bytes.
Bytes linsPage() {
  constexpr unsigned kWidth = 64, kHeight = 48, kRowBytes = kWidth / 8;
  Bytes b = {'L', 'i', 'n', 'S'};
  put16le(b, kWidth), put16le(b, kHeight);
  b.resize(32, 0);
  for (unsigned y = 0; y < kHeight; ++y) put16le(b, 1 + kRowBytes);
  for (unsigned y = 0; y < kHeight; ++y) {
    b.push_back(kRowBytes);
    for (unsigned x = 0; x < kRowBytes; ++x) b.push_back(std::uint8_t((x * 37 + y * 11) ^ 0x5A));
  }
  return b;
}

/// A ZX Spectrum screen: 6,144 bytes of bitmap, 768 of attributes.
Bytes spectrumScreen() {
  Bytes b(6912);
  std::uint32_t seed = 7;
  for (std::uint8_t& v : b) v = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return b;
}

using Outcome = test::RunWithErrors;

Outcome convertToPNG(const test::ScratchFolder& folder, const std::string& source, const std::string& destination) {
  return test::runProgramWithErrors({"-convert", source, "-format", "PNG", "-to", destination},
                                    folder.file("stderr.txt"));
}

/// The conversion's messages name the damage: the file is damaged (or corrupt), or its
/// data end before the picture does.
bool saysDamage(const std::string& errors) {
  for (const char* word : {"damaged", "corrupt", "ends before"})
    if (errors.find(word) != std::string::npos) return true;
  return false;
}

TEST(CutFiles, CutAndFlippedFilesOfEveryFormatFailSayingSo) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("pnmtorle") && test::haveTool("ppmtopict") &&
                           test::haveTool("cwebp") && test::haveTool("c44") && test::haveTool("gs"),
                       "imagemagick, netpbm, webp, djvulibre-bin and ghostscript");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::runCommand(
      "convert -seed 4 -size 64x48 plasma:red-blue " + f("src.png") + " && convert " + f("src.png") + " " +
          f("src.ppm") + " && convert " + f("src.png") + " " + f("a.png") + " && convert " + f("src.png") +
          " -compress lzw " + f("a.tif") + " && convert " + f("src.png") + " " + f("a.xpm") + " && convert " +
          f("src.png") + " " + f("a.xwd") + " && convert " + f("src.png") + " -depth 10 " + f("a.dpx") +
          " && pnmtorle " + f("src.ppm") + " > " + f("a.rle") + " && pnmquant 256 " + f("src.ppm") +
          " | ppmtopict > " + f("a.pict") + " && cwebp -quiet " + f("src.png") + " -o " + f("a.webp") + " && c44 " +
          f("src.ppm") + " " + f("a.djvu") + " && pnmtops -noturn " + f("src.ppm") +
          " | gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=eps2write -sOutputFile=" + f("a.eps") + " -",
      f("make.log")))
      << test::captureCommand("cat " + f("make.log"));
  ASSERT_TRUE(test::writeFileBytes(f("a.msp"), linsPage()));
  ASSERT_TRUE(test::writeFileBytes(f("a.scr"), spectrumScreen()));

  struct Format {
    const char* file;
    std::vector<std::size_t> flips;  // header bytes whose lowest bit is flipped, one file each
  } formats[] = {
      {"a.png", {18}},      // IHDR's width: its CRC no longer matches
      {"a.tif", {7}},       // the directory's offset beyond the file
      {"a.webp", {6}},      // the RIFF size beyond the file
      {"a.djvu", {9}},      // the FORM size beyond the file
      {"a.xwd", {22}},      // 256 rows more than the data
      {"a.dpx", {778}},     // 256 lines more than the data
      {"a.msp", {7}},       // 256 rows more than the row table
      {"a.xpm", {}},   {"a.rle", {}}, {"a.pict", {}}, {"a.eps", {}}, {"a.scr", {}},
  };
  for (const Format& format : formats) {
    const Bytes whole = test::readFileBytes(f(format.file));
    ASSERT_GT(whole.size(), 500u) << format.file;
    {
      SCOPED_TRACE(format.file);
      const Outcome r = convertToPNG(folder, f(format.file), f(format.file) + ".png");
      EXPECT_EQ(r.status, 0) << r.errors;
    }
    std::vector<std::pair<std::string, Bytes>> damaged;
    for (int percent : {10, 50, 99})
      damaged.emplace_back(std::to_string(percent) + "-" + format.file,
                           Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * percent / 100)));
    for (std::size_t at : format.flips) {
      Bytes b = whole;
      b[at] ^= 1;
      damaged.emplace_back("flip" + std::to_string(at) + "-" + format.file, b);
    }
    for (const auto& [name, data] : damaged) {
      SCOPED_TRACE(name);
      const std::string source = f(name), output = source + ".png";
      ASSERT_TRUE(test::writeFileBytes(source, data));
      const Outcome r = convertToPNG(folder, source, output);
      EXPECT_EQ(r.status, 1) << r.errors;
      EXPECT_TRUE(saysDamage(r.errors)) << r.errors;
      EXPECT_FALSE(std::filesystem::exists(output));
      EXPECT_LT(r.busy().count(), 2 * kSlowdown) << r.took.count() << " s, " << r.processor.count() << " s busy";
      EXPECT_LE(r.peakBytes, kPeakBound) << r.peakBytes / kMiB << " MiB";
    }
  }
}

// Damage a reader used to pass off as the picture: a PNG whose image data's checksum is
// wrong (its chunk's CRC right or wrong), an XPM colour that names no colour, and an XWD
// file of bit planes, which is refused in words rather than opened black.
TEST(CutFiles, DamageInsideAWholeFileFailsItsConversion) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::havePillow(), "imagemagick and python3-pil");
  test::ScratchFolder folder;
  const auto f = [&](const std::string& name) { return folder.file(name); };
  ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:red-blue -swirl 90 " + f("a.png") + " && convert " +
                                   f("a.png") + " " + f("a.xwd"),
                               f("make.log")));
  ASSERT_TRUE(test::runPython(folder.path(), R"PY(
import struct, sys, zlib
d = sys.argv[1]
b = bytearray(open(d + '/a.png', 'rb').read())
i = 8
while b[i + 4:i + 8] != b'IDAT':
    i += 12 + struct.unpack('>I', b[i:i + 4])[0]
n = struct.unpack('>I', b[i:i + 4])[0]
c = bytearray(b)
c[i + 8 + n - 1] ^= 1  # the zlib checksum's last byte
open(d + '/checksum.png', 'wb').write(c)
c[i + 8 + n:i + 12 + n] = struct.pack('>I', zlib.crc32(bytes(c[i + 4:i + 8 + n])))
open(d + '/checksum-crc-right.png', 'wb').write(c)
open(d + '/colour.xpm', 'w').write('/* XPM */\nstatic char *c[] = {\n"2 1 2 1",\n"a c red",\n"b c nosuchcolour",\n"ab"\n};\n')
x = bytearray(open(d + '/a.xwd', 'rb').read())
x[8:12] = struct.pack('>I', 1)  # pixmap format: XY pixmap
open(d + '/planes.xwd', 'wb').write(x)
)PY",
                              folder.path()))
      << test::captureCommand("cat " + f("python.log"));
  struct Case {
    const char* file;
    const char* said;
  } cases[] = {{"checksum.png", "ends before"},
               {"checksum-crc-right.png", "ends before"},
               {"colour.xpm", "is damaged: its colour \"nosuchcolour\" is no colour Ordalith knows"},
               {"planes.xwd", "bit planes (XY pixmap), which Ordalith does not read"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = f(c.file), output = source + ".out.png";
    const Outcome r = convertToPNG(folder, source, output);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

}  // namespace
}  // namespace od::cutfiles
