/*
 * Tests parseTIFFDirectory in two ways: on files written by external tools, with tiffdump's
 * printout as the expected result, and on directories that TiffBuilder assembles in memory, with
 * the expected values written out in the test. In the first way tiffdumpDirectory turns the
 * printout into a map by tag, and expectRecordMatchesDump compares that map with the record and
 * document held by a ParsedTIFF. Later tests set preferences on the ParsedTIFF's context before
 * parsing, because the parse reads them there. Where one directory points to another, the file is
 * built first and the pointer gets its offset afterwards. The last tests feed damaged counts,
 * offsets and links and check which defaults survive.
 */
#include "Backend/Formats/TIFF/TIFFDirectory.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <cstdio>
#include <sstream>
#include <tuple>

#include "Backend/Formats/TIFF/TIFFDirectoryTestSupport.h"
#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::ParsedTIFF;
using test::TestEntry;
using test::TiffBuilder;

// ---- tiffdump as the oracle -----------------------------------------------------------------

struct DumpEntry {
  int type = 0;
  long count = 0;
  std::vector<std::string> values;  // as printed; long arrays are cut by tiffdump
};

/// The entries of directory `index` as tiffdump prints them, and the directory's offset.
std::map<int, DumpEntry> tiffdumpDirectory(const std::string& path, int index, SInt64* offset) {
  // The single quotes keep a path with spaces in one piece for the shell; a path that itself holds
  // a single quote would end the quoting early.
  const std::string out = test::captureCommand("tiffdump '" + path + "'");
  std::map<int, DumpEntry> entries;
  std::istringstream lines(out);
  std::string line;
  // Number of the directory whose lines are being read, -1 before the first heading. Entry lines
  // don't name their directory, so they belong to the heading last seen.
  int current = -1;
  while (std::getline(lines, line)) {
    int number = 0;
    long long at = 0;
    if (std::sscanf(line.c_str(), "Directory %d: offset %lld", &number, &at) == 2) {
      current = number;
      // *offset is written only when the wanted directory turns up; otherwise the caller's initial
      // value stays and the returned map is empty.
      if (current == index) *offset = at;
      continue;
    }
    const size_t open = line.find('<');
    // The order of the tests matters: an empty line has no '<' and is rejected before line.back()
    // would be called on an empty string.
    if (current != index || open == std::string::npos || line.back() != '>') continue;
    // "Name (tag) TYPE (type) count<values>"; unknown tags print "tag (0xhex)" as their name.
    const std::string head = line.substr(0, open);
    int tag = 0;
    DumpEntry e;
    char typeName[32];
    const bool numbered = std::isdigit(static_cast<unsigned char>(head[0])) != 0;
    // A numbered head such as "33550 (0x830e) DOUBLE (12) 3" gives tag 33550, type 12 and count 3,
    // the hexadecimal form being skipped. A named one such as "ImageWidth (256) SHORT (3) 1" has
    // its tag in the brackets instead. The width 31 leaves room for the terminating NUL in
    // typeName.
    const int got = numbered ? std::sscanf(head.c_str(), "%d (%*[^)]) %31s (%d) %ld", &tag, typeName, &e.type, &e.count)
                             : std::sscanf(head.c_str(), "%*s (%d) %31s (%d) %ld", &tag, typeName, &e.type, &e.count);
    // Fields read with %* don't count towards the result, so both formats give 4 on success. A
    // line of another shape is dropped without failing the test.
    if (got != 4) continue;
    // Takes what stands between '<' and '>': for "x<1 2>" the size is 6 and open is 1, which
    // leaves 3 characters, "1 2".
    std::istringstream values(line.substr(open + 1, line.size() - open - 2));
    // Values are split at white space, so an ASCII text arrives as separate words and its first
    // word is values[0].
    for (std::string v; values >> v;)
      if (v != "...") e.values.push_back(v);
    entries[tag] = e;
  }
  return entries;
}

// Base 0 accepts decimal as well as 0x-prefixed numbers. std::stol throws on text that doesn't
// start with a number, so callers keep ASCII values away from it.
long num(const std::string& s) { return std::stol(s, nullptr, 0); }

/// Checks every entry tiffdump shows against the record and the document.
void expectRecordMatchesDump(const ParsedTIFF& p, const std::vector<UInt8>& file,
                             const std::map<int, DumpEntry>& dump, const std::string& name) {
  SCOPED_TRACE(name);
  const T_TIFFDirRecS& d = p.dir;
  const bool le = file[0] == 'I';
  // Gives element i (from 0) of a strip or tile array. With a count of 1 the record's field is the
  // value itself; otherwise it is taken as the offset of the array, whose elements
  // readTIFFArrayElement numbers from 1. Two SHORTs fit in the entry's value field, so for them
  // that offset has to be the position of the field.
  const auto array = [&](SInt16 type, SInt32 value, long count, size_t i) -> long {
    if (count == 1) return value;
    if (type == kTIFFTypeShort && count == 2) return readTIFFArrayElement(file.data(), le, type, value, SInt64(i) + 1, SInt64(file.size()));
    return long(readTIFFArrayElement(file.data(), le, type, value, SInt64(i) + 1, SInt64(file.size())));
  };
  for (const auto& [tag, e] : dump) {
    SCOPED_TRACE("tag " + std::to_string(tag));
    // Stays 0 for ASCII entries and for entries printed without values, because num would throw on
    // text and values[0] needs an element.
    const long v0 = e.values.empty() || e.type == 2 ? 0 : num(e.values[0]);
    switch (tag) {
      case 256: EXPECT_EQ(d.imageWidth, v0); break;
      case 257: EXPECT_EQ(d.imageLength, v0); break;
      case 258:
        EXPECT_EQ(d.bitsPerSampleCount, e.count);
        for (size_t i = 0; i < e.values.size(); ++i) {
          EXPECT_EQ(d.bitsPerSample[i], num(e.values[i]));
        }
        break;
      // The parser folds 32946 into 8, the other Deflate code. Other SHORT codes are compared as
      // signed 16 bits, as readTIFFEntryValue reads them: PackBits, 32773, is held as 32773 -
      // 65536 = -32763.
      case 259: EXPECT_EQ(d.compression, v0 == 32946 ? 8 : e.type == 3 ? SInt16(v0) : v0); break;
      case 262: EXPECT_EQ(d.photometric, v0); break;
      case 266: EXPECT_EQ(d.fillOrder, v0); break;
      case 270:
        if (!e.values.empty()) {
          // Compares the first word only, since the description was split at spaces: "A
          // description" is checked by its "A". Taking a prefix also allows for text that follows
          // in the comment.
          EXPECT_EQ(p.comment().substr(0, e.values[0].size()), e.values[0]);
        }
        break;
      case 273:
      case 279:
      case 324:
      case 325: {
        // The four tags share one check; these selections map the tag to its type, count and value
        // fields in the record.
        const SInt16 type = tag == 273 ? d.stripOffsetsType : tag == 279 ? d.stripByteCountsType
                          : tag == 324 ? d.tileOffsetsType : d.tileByteCountsType;
        const SInt32 count = tag == 273 ? d.stripCount : tag == 279 ? d.stripByteCountsCount
                           : tag == 324 ? d.tileCount : d.tileByteCountsCount;
        const SInt32 value = tag == 273 ? d.stripOffsetsValue : tag == 279 ? d.stripByteCountsValue
                           : tag == 324 ? d.tileOffsetsValue : d.tileByteCountsValue;
        EXPECT_EQ(type, e.type);
        EXPECT_EQ(count, e.count);
        // Runs over the values printed, not over e.count, because tiffdump shortens long arrays.
        // The count itself has been compared above.
        for (size_t i = 0; i < e.values.size(); ++i) {
          EXPECT_EQ(array(type, value, count, i), num(e.values[i]));
        }
        if (tag == 324) {
          EXPECT_TRUE(d.tiled);
        }
        break;
      }
      case 277: EXPECT_EQ(d.samplesPerPixel, v0); break;
      case 278: EXPECT_EQ(d.rowsPerStrip, v0); break;
      // The tolerance absorbs the rounding of the decimal number that tiffdump prints for a
      // rational.
      case 282: EXPECT_NEAR(d.xResolution, std::stod(e.values[0]), 1e-3); break;
      case 283: {
        // A vertical resolution below a third of the horizontal one takes the horizontal.
        const double x = dump.count(282) ? std::stod(dump.at(282).values[0]) : 72.0, y = std::stod(e.values[0]);
        // For 300 across the limit is 100: a vertical 120 stays 120, while a vertical 10 becomes
        // 300. Without an XResolution entry the limit comes from the record's default of 72.
        EXPECT_NEAR(d.yResolution, y < x / 3 ? x : y, 1e-3);
        break;
      }
      case 284: EXPECT_EQ(d.chunky, v0 == 1 || d.samplesPerPixel <= 1); break;  // one sample is chunky
      // Bit 0 of the T4 options means two-dimensional coding, so the record's flag is its inverse.
      // The g3:2d step below produces a file with that bit set.
      case 292: EXPECT_EQ(d.t4OneDimensional, (v0 & 1) == 0); break;
      case 296: EXPECT_EQ(d.resolutionUnit, v0); break;
      case 317: EXPECT_EQ(d.predictor, v0); break;
      case 322: EXPECT_EQ(d.tileWidth, v0); break;
      case 323: EXPECT_EQ(d.tileLength, v0); break;
      case 320: {
        EXPECT_TRUE(d.hasColorMap);
        // A map with no value of 32768 or more counts as 8-bit and comes out scaled, so its
        // numbers would differ from the printed ones. The comparison is therefore made only when a
        // printed value has the top bit set.
        bool high = false;
        for (const auto& s : e.values) high = high || num(s) >= 32768;
        // ColorMap stores whole planes, red first, so the leading values printed are compared with
        // the red components.
        for (size_t i = 0; high && i < e.values.size() && i < 256; ++i) {
          EXPECT_EQ(d.colorMap[i].red, num(e.values[i]));
        }
        break;
      }
      case 338: EXPECT_EQ(d.extraSamples, v0); break;
      case 339: EXPECT_EQ(d.sampleFormat, v0); break;
      case 700: {
        Handle xmp = p.document->bildPtr()->XMPHdl;
        // A failed ASSERT leaves this function at once, so a null handle is never dereferenced
        // below; the remaining tags of the map then go unchecked.
        ASSERT_NE(xmp, nullptr);
        EXPECT_EQ(GetHandleSize(xmp), e.count);
        EXPECT_EQ(UInt8((*xmp)[0]), num(e.values[0]));
        break;
      }
      // Tags without a case of their own are passed over, so a new tag in the parser needs a case
      // here to be compared.
      default: break;
    }
  }
}

TEST(TIFFDirectory, EveryEntryEqualsTiffdumpForFilesOfTheLibtiffToolsNetpbmAndImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp") && test::haveTool("tiffdump") && test::haveTool("tiffset"),
                       "libtiff-tools");
  OD_REQUIRE_INSTALLED(test::haveTool("pnmtotiff") && test::haveTool("ppmquant"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder dir;
  // Quotes the path for use inside a shell command; calls that open the file directly use dir.file
  // instead.
  const auto f = [&](const std::string& name) { return "'" + dir.file(name) + "'"; };
  // A 13 × 7 colour picture with many colours, its 8-colour quantisation and a bilevel copy.
  {
    std::vector<UInt8> ppm;
    const std::string head = "P6 13 7 255\n";
    ppm.assign(head.begin(), head.end());
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) {
        // The sums wrap at 256 through the cast: at x = 12, y = 6 red is 228 + 42 = 270, stored as
        // 14. The loops append 13 * 7 * 3 = 273 bytes, the amount the P6 header announces.
        ppm.push_back(UInt8(x * 19 + y * 7));
        ppm.push_back(UInt8(x * 5 + y * 31 + 40));
        ppm.push_back(UInt8(x * x + y * 3 + 90));
      }
    ASSERT_TRUE(test::writeFileBytes(dir.file("a.ppm"), ppm));
  }
  // The order matters, because later steps read the output of earlier ones: q.ppm leads to
  // palette.tif, and mono.pbm to g4.tif and then g3.tif. Together they vary byte order,
  // compression, planar layout, strips and tiles, and sample depth. With "-r 2" the 7 rows fall
  // into 4 strips, so the strip entries become real arrays.
  const std::vector<std::string> steps = {
      "pnmtotiff -truecolor " + f("a.ppm") + " > " + f("rgb.tif"),
      "ppmquant 8 " + f("a.ppm") + " > " + f("q.ppm"),
      "pnmtotiff " + f("q.ppm") + " > " + f("palette.tif"),
      "pnmtotiff " + f("a.ppm") + " > " + f("palette91.tif"),
      "convert " + f("a.ppm") + " -monochrome " + f("mono.pbm"),
      "pnmtotiff -g4 " + f("mono.pbm") + " > " + f("g4.tif"),
      "tiffcp -c g3:2d -f lsb2msb " + f("g4.tif") + " " + f("g3.tif"),
      "tiffcp -c lzw:2 -B " + f("rgb.tif") + " " + f("lzw-be.tif"),
      "tiffcp -c zip:2 -L -r 2 " + f("rgb.tif") + " " + f("zip-le.tif"),
      "tiffcp -c packbits -p separate -r 3 " + f("rgb.tif") + " " + f("planes.tif"),
      "tiffcp -t -w 16 -l 16 -c lzw -B " + f("rgb.tif") + " " + f("tiles.tif"),
      "tiffcp -c jpeg " + f("rgb.tif") + " " + f("jpeg.tif"),
      "tiffcp -c none -p separate -B " + f("palette91.tif") + " " + f("pal-be.tif"),
      "convert " + f("a.ppm") + " -depth 16 -compress zip " + f("d16.tif"),
      "convert " + f("a.ppm") + " -depth 12 " + f("d12.tif"),
      "convert " + f("a.ppm") + " -alpha set -channel A -evaluate set 50% " + f("rgba.tif"),
      "cp " + f("rgb.tif") + " " + f("tagged.tif") + " && tiffset -s 270 'A description' " + f("tagged.tif") +
          " && tiffset -s 282 300 " + f("tagged.tif"),
      "tiffcp " + f("rgb.tif") + " " + f("palette.tif") + " " + f("pages.tif"),
  };
  for (const auto& step : steps) {
    // The parentheses make a chain such as "cp ... && tiffset ..." one unit for the shell.
    const bool ok = test::runCommand("(" + step + ")", dir.file("step.log"));
    // The log is read before the assertion so that a failing step can show the tool's own output.
    const std::vector<UInt8> log = test::readFileBytes(dir.file("step.log"));
    ASSERT_TRUE(ok) << step << "\n" << std::string(log.begin(), log.end());
  }
  // XMP (700) and Photoshop resources (34377, one resolution record of 150 pixels per inch)
  // through Pillow: tiffset sets only ASCII tags from data.
  ASSERT_TRUE(test::runPython(dir.path(), R"(
import sys
from PIL import Image, TiffImagePlugin
ifd = TiffImagePlugin.ImageFileDirectory_v2()
ifd[700] = b'<x:xmpmeta xmlns:x="adobe:ns:meta/">a packet</x:xmpmeta>'
ifd.tagtype[700] = 1
ifd[34377] = bytes.fromhex('3842494d03ed00000000001000960000000100010096000000010001')
ifd.tagtype[34377] = 7
Image.open(sys.argv[1]).save(sys.argv[2], tiffinfo=ifd)
)", f("a.ppm") + " " + f("pil.tif")));

  // The number is the directory to compare. pages.tif appears twice because its second directory
  // is reached through the offset tiffdump reports, not by following the chain.
  const std::vector<std::pair<std::string, int>> files = {
      {"rgb.tif", 0},   {"palette.tif", 0}, {"palette91.tif", 0}, {"g4.tif", 0},    {"g3.tif", 0},
      {"lzw-be.tif", 0}, {"zip-le.tif", 0}, {"planes.tif", 0},    {"tiles.tif", 0}, {"jpeg.tif", 0},
      {"pal-be.tif", 0}, {"d16.tif", 0},    {"d12.tif", 0},       {"rgba.tif", 0},  {"tagged.tif", 0},
      {"pages.tif", 0},  {"pages.tif", 1},  {"pil.tif", 0}};
  for (const auto& [name, index] : files) {
    const std::vector<UInt8> bytes = test::readFileBytes(dir.file(name));
    SInt64 offset = -1;
    const auto dump = tiffdumpDirectory(dir.file(name), index, &offset);
    // Also guards the offset: had the directory not been found, offset would still be -1 and parse
    // would silently take the first directory from the file header.
    ASSERT_FALSE(dump.empty()) << name;
    // A new context, document and record for each file keep values of one file from satisfying the
    // checks of the next.
    ParsedTIFF p;
    p.parse(bytes, ParsedTIFF::readerFlags(), offset);
    expectRecordMatchesDump(p, bytes, dump, name + " #" + std::to_string(index));
    if (name == "pil.tif") {
      // The Photoshop resources of tag 34377 reached the document: 150 pixels per inch.
      EXPECT_DOUBLE_EQ(p.document->bildPtr()->Xdpi, 150.0);
      EXPECT_DOUBLE_EQ(p.document->bildPtr()->Ydpi, 150.0);
    }
  }
}

// ---- Built directories ----------------------------------------------------------------------

TestEntry doubles(const TiffBuilder& t, UInt16 tag, const std::vector<double>& values) {
  // TiffBuilder has no writer for 64-bit values, so each double is passed to longs() as two words,
  // and type and count are corrected afterwards.
  std::vector<UInt32> words;
  for (double v : values) {
    const UInt64 bits = std::bit_cast<UInt64>(v);
    // Each double in the file's byte order: its two words, the high one first in MM files.
    const bool le = t.u16s({1})[0] == 1;
    // The bits of 0.5 are 0x3FE0000000000000: an MM file gets the words 3FE00000, 00000000 and an
    // II file 00000000, 3FE00000. longs() then puts the bytes inside each word in the file's
    // order.
    words.push_back(UInt32(le ? bits : bits >> 32));
    words.push_back(UInt32(le ? bits >> 32 : bits));
  }
  TestEntry e = t.longs(tag, words);
  e.type = 12;
  // longs() counted words, so three doubles came out as 6; the entry must declare 3.
  e.count = UInt32(values.size());
  return e;
}

TEST(TIFFDirectory, TagActionsFollowTheTagTable) {
  for (bool le : {true, false}) {
    SCOPED_TRACE(le ? "II" : "MM");
    TiffBuilder t(le);
    // Tags 269 and 33432 are here as tags the parser doesn't act on; they feed the ignored-tags
    // line checked at the end.
    t.addDirectory({t.shorts(256, {10}), t.longs(257, {20}), t.shorts(258, {8, 8, 8}), t.shorts(259, {32946}),
                    t.shorts(262, {2}), t.ascii(270, "OLYMPUS DIGITAL CAMERA"), t.shorts(277, {3}),
                    t.rational(282, 300, 1), t.rational(283, 10, 1), t.shorts(296, {3}),
                    t.shorts(339, {1, 1, 1}), t.shorts(530, {2, 1}), t.shorts(269, {1}), t.shorts(33432, {1}),
                    doubles(t, 33550, {0.5, 2.0, 0.0}), t.shorts(34735, {1, 1, 0, 3}), t.ascii(34737, "WGS 84|")});
    ParsedTIFF p;
    // Preferences must be set before parse, which builds the comment while it reads the directory.
    setParamContentOfTagsTIFF(p.context->paramPtr(), 1);
    setParamContentOfTags(p.context->paramPtr(), 0);
    p.parse(t.build());
    EXPECT_EQ(p.dir.imageWidth, 10);
    EXPECT_EQ(p.dir.imageLength, 20);
    EXPECT_EQ(p.dir.compression, 8);  // 32946 is Deflate
    EXPECT_EQ(p.dir.imageKind, 4);
    // Three samples of 8 bits give a total of 32 here, not 24.
    EXPECT_EQ(p.dir.totalBits, 32);
    EXPECT_EQ(p.dir.photometric, 2);
    EXPECT_DOUBLE_EQ(p.dir.xResolution, 300.0);
    EXPECT_DOUBLE_EQ(p.dir.yResolution, 300.0);  // below a third of the horizontal one
    EXPECT_EQ(p.dir.resolutionUnit, 3);
    EXPECT_EQ(p.dir.sampleFormat, 1);
    EXPECT_EQ(p.dir.yCbCrSubsamplingH, 2);
    EXPECT_EQ(p.dir.yCbCrSubsamplingV, 1);
    // GeoTIFF arrays.
    EXPECT_EQ(p.dir.modelPixelScaleCount, 3);
    EXPECT_DOUBLE_EQ(p.dir.modelPixelScale[0], 0.5);
    EXPECT_DOUBLE_EQ(p.dir.modelPixelScale[1], 2.0);
    EXPECT_EQ(p.dir.geoKeyCount, 4);
    EXPECT_EQ(p.dir.geoKeys[3], 3);
    // The builder's ascii() adds no NUL, so the length is exactly the 7 characters. The assertion
    // comes first because the next check reads 7 bytes from the block.
    ASSERT_EQ(p.dir.geoAsciiParamsLength, 7);
    EXPECT_EQ(std::string(static_cast<const char*>(p.dir.geoAsciiParams), 7), "WGS 84|");
    // A camera maker's description stays out; the unknown tags make the line.
    EXPECT_EQ(p.comment(), "Ignored Tags: $010D + $8298");
  }
}

TEST(TIFFDirectory, DescriptionsAndIgnoredTagsReachTheCommentAsTheirCasesSay) {
  struct Case {
    std::string description;
    // Value for the TIFF preference that shows ignored tags; the general one stays off in each
    // case.
    bool showTags;
    std::string comment;
  };
  const std::vector<Case> cases = {
      {"OLYMPUS", false, "OLYMPUS"},  // 7 bytes: a description like any other
      {"OLYMPUS DIGITAL", false, ""},
      {"Abc", false, "Abc"},  // inline text
      // The line starts on a line of its own, and the comment's separator adds one more.
      {"Harbour at dusk", true, "Harbour at dusk\r\rIgnored Tags: $8298"},
      {"", false, ""},  // no trace of unknown tags with both preferences off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    TiffBuilder t(true);
    std::vector<TestEntry> entries = {t.shorts(256, {1}), t.shorts(257, {1})};
    // An empty description means no ImageDescription entry at all. "Abc" with its NUL takes 4
    // bytes and stays in the value field, while the longer texts are stored behind the directory,
    // so both ways of storing are covered.
    if (!c.description.empty()) entries.push_back(t.ascii(270, c.description + std::string(1, '\0')));
    // The unknown tag is present in each case, so its absence from the comment shows the effect of
    // the preference.
    entries.push_back(t.shorts(33432, {1}));
    t.addDirectory(entries);
    ParsedTIFF p;
    setParamContentOfTagsTIFF(p.context->paramPtr(), c.showTags ? 1 : 0);
    setParamContentOfTags(p.context->paramPtr(), 0);
    p.parse(t.build());
    EXPECT_EQ(p.comment(), c.comment);
  }
}

TEST(TIFFDirectory, ColorMapsAreReadInPlanesAndEightBitMapsComeOutScaled) {
  TiffBuilder t(true);
  // Two bits: four entries of 8-bit values written in 16-bit fields (no top bit set).
  t.addDirectory({t.shorts(256, {1}), t.shorts(257, {1}), t.shorts(258, {2}), t.shorts(262, {3}),
                  t.shorts(320, {0x10, 0x20, 0x30, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8})});
  ParsedTIFF p;
  p.parse(t.build());
  ASSERT_TRUE(p.dir.hasColorMap);
  // Each 8-bit value moves to the high byte: 0x10 becomes 0x1000, and 0xFF becomes 0xFF00, not
  // 0xFFFF.
  EXPECT_EQ(p.dir.colorMap[0].red, 0x1000);
  EXPECT_EQ(p.dir.colorMap[3].red, 0xFF00);
  // Two bits mean four entries per plane, so green starts at the fifth value (1, scaled to 0x0100)
  // and the last blue is the twelfth (8, scaled to 0x0800).
  EXPECT_EQ(p.dir.colorMap[0].green, 0x0100);
  EXPECT_EQ(p.dir.colorMap[3].blue, 0x0800);
  EXPECT_EQ(p.dir.imageKind, 3);
}

TEST(TIFFDirectory, AColorMapOfMoreThan256EntriesKeepsItsHighBytes) {
  TiffBuilder t(false);
  // Twelve bits give 4096 entries, and the three planes follow one another at 0, 4096 and 8192.
  std::vector<UInt32> map(3 * 4096);
  for (UInt32 i = 0; i < 4096; ++i) map[i] = 0xFFFF - i, map[4096 + i] = i << 4, map[8192 + i] = 0x8000;
  t.addDirectory({t.shorts(256, {1}), t.shorts(257, {1}), t.shorts(258, {12}), t.shorts(262, {3}),
                  t.shorts(320, map)});
  ParsedTIFF p;
  p.parse(t.build());
  ASSERT_NE(p.dir.colorMapHighBytes, nullptr);
  ASSERT_EQ(getSizedBlockSize(p.dir.colorMapHighBytes), 3u * 4096);
  // The block is interleaved by entry, unlike the planes in the file. For the last entry, 4095,
  // red is 0xFFFF - 4095 = 0xF000, green 4095 << 4 = 0xFFF0 and blue 0x8000, whose high bytes are
  // F0, FF and 80.
  EXPECT_EQ(p.dir.colorMapHighBytes[3 * 4095], 0xF0);
  EXPECT_EQ(p.dir.colorMapHighBytes[3 * 4095 + 1], 0xFF);
  EXPECT_EQ(p.dir.colorMapHighBytes[3 * 4095 + 2], 0x80);
}

TEST(TIFFDirectory, OrientationKeepsTheFirstTagOnlyWhenThePreferenceSaysSo) {
  for (int keepFirst : {0, 1}) {
    TiffBuilder t(true);
    TiffBuilder probe(true);
    // Main directory: Orientation 6 and an Exif pointer to a directory with Orientation 3.
    const int main = t.addDirectory({t.shorts(256, {4}), t.shorts(274, {6}), t.raw(34665, 4, 1, 0)});
    // ImageWidth 999 is a decoy: it must not replace the main directory's 4, whereas Orientation
    // and ColorSpace are to be taken from here.
    const int exif = t.addDirectory({t.shorts(256, {999}), t.shorts(274, {3}), t.shorts(40961, {1})});
    (void)main;
    // Building with a pointer of 0 is enough to fix the layout, since the pointer's value doesn't
    // change any size; the offset is patched in afterwards.
    std::vector<UInt8> file = t.build();
    const UInt32 exifAt = t.offsetOf(exif);
    // Patch the pointer's value field (third entry of the main directory).
    const size_t field = 8 + 2 + 12 * 2 + 8;
    // The field starts at 42: 8 bytes of header, 2 of entry count, two entries of 12, then 8 for
    // the tag, type and count of the third. The shifts write the offset low byte first, as an II
    // file needs.
    for (int i = 0; i < 4; ++i) file[field + size_t(i)] = UInt8(exifAt >> (8 * i));
    ParsedTIFF p;
    setParamEXIFUsesFirstOrientationTag(p.context->paramPtr(), keepFirst);
    setParamEXIFScansColorMode(p.context->paramPtr(), 0);
    p.parse(file);
    // The Exif directory is read after the main one's Orientation, so with the preference off its
    // 3 replaces the 6.
    EXPECT_EQ(p.dir.orientation, keepFirst ? 6 : 3);
    EXPECT_EQ(p.dir.imageWidth, 4);  // the Exif directory's structure tags are skipped ...
    EXPECT_EQ(p.dir.exifColorSpace, 1);  // ... its other tags are not
    EXPECT_EQ(p.dir.exifIFDOffset, SInt32(exifAt));
  }
}

// The EXIF colour space "Uncalibrated" (65535) makes a picture Adobe RGB only with the
// DCF index "R03" in the Interoperability directory beside it; otherwise, and for sRGB
// (1), the picture is sRGB. An Interoperability pointer past the data reads nothing.
TEST(TIFFDirectory, UncalibratedIsAdobeRGBOnlyWithTheIndexR03) {
  struct Case {
    UInt32 colourSpace;
    const char* index;  // nullptr: no Interoperability directory
    bool pointerPastTheData;
    bool adobeRGB;
  } cases[] = {
      {65535, "R03", false, true},  {65535, "R98", false, false}, {65535, nullptr, false, false},
      {1, "R03", false, false},     {65535, "R03", true, false},  {2, nullptr, false, false},
  };
  // Both checks guard the comparison at the end: with an empty URL, or one equal to the sRGB URL,
  // the cases could not tell the two profiles apart.
  ASSERT_FALSE(ODQGetUncalibratedProfileURL().empty());
  ASSERT_NE(ODQGetUncalibratedProfileURL(), ODQGetSRGBProfileURL());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colourSpace) + " " + (c.index ? c.index : "-"));
    // The same directories twice: the first layout gives the offsets the pointers take.
    const auto build = [&](UInt32 exifAt, UInt32 interopAt) {
      TiffBuilder t(true);
      t.addDirectory({t.shorts(256, {4}), t.raw(34665, 4, 1, exifAt)});
      std::vector<TestEntry> exif{t.shorts(40961, {c.colourSpace})};
      if (c.index) exif.push_back(t.raw(40965, 4, 1, interopAt));
      const int e = t.addDirectory(exif);
      int i = -1;
      // "R03" with its NUL fills the 4 bytes of the value field, so the index string is stored
      // inline.
      if (c.index) i = t.addDirectory({t.bytes(1, 2, {UInt8(c.index[0]), UInt8(c.index[1]), UInt8(c.index[2]), 0})});
      return std::make_tuple(t.offsetOf(e), i >= 0 ? t.offsetOf(i) : 0u, t.build());
    };
    const auto [exifAt, interopAt, first] = build(0, 0);
    // The second build has the same entries and sizes as the first, so the offsets measured there
    // still hold. For the pointer outside, the target lies 100 bytes beyond the end of the file.
    const std::vector<UInt8> file =
        std::get<2>(build(exifAt, c.pointerPastTheData ? UInt32(first.size()) + 100 : interopAt));
    ParsedTIFF p;
    setParamEXIFScansColorMode(p.context->paramPtr(), 1);
    p.parse(file);
    // A SHORT is read as signed, so 65535 is held as -1; the cast brings it back to 65535 for the
    // comparison.
    EXPECT_EQ(UInt16(p.dir.exifColorSpace), c.colourSpace);
    ASSERT_TRUE(p.document->bildPtr()->ProfileValid);
    EXPECT_EQ(p.document->profileURL(), c.adobeRGB ? ODQGetUncalibratedProfileURL() : ODQGetSRGBProfileURL());
  }
}

TEST(TIFFDirectory, AReducedMainImageIsDescribedByItsFullResolutionSubDirectory) {
  TiffBuilder t(true);
  // NewSubfileType 1 marks a reduced image. The 0 in the SubIFDs entry (330) is filled in once the
  // offset of the second directory is known.
  t.addDirectory({t.longs(254, {1}), t.shorts(256, {16}), t.shorts(257, {12}), t.shorts(258, {8}),
                  t.raw(330, 4, 1, 0)});
  const int sub = t.addDirectory({t.longs(254, {0}), t.longs(256, {4000}), t.longs(257, {3000}),
                                  t.shorts(258, {16, 16, 16}), t.shorts(277, {3}), t.longs(273, {500})});
  std::vector<UInt8> file = t.build();
  const UInt32 subAt = t.offsetOf(sub);
  // Here the pointer is the fifth entry, so its value field starts at 8 + 2 + 48 + 8 = 66.
  for (int i = 0; i < 4; ++i) file[8 + 2 + 12 * 4 + 8 + size_t(i)] = UInt8(subAt >> (8 * i));
  ParsedTIFF p;
  p.parse(file);
  EXPECT_EQ(p.dir.imageWidth, 4000);
  EXPECT_EQ(p.dir.imageLength, 3000);
  EXPECT_EQ(p.dir.bitsPerSample[0], 16);
  // With a single strip the record holds the offset itself, 500, not the position of an array.
  EXPECT_EQ(p.dir.stripOffsetsValue, 500);
}

TEST(TIFFDirectory, MetadataGoesThroughTheInstalledHooksOnly) {
  struct Calls {
    std::vector<SInt32> exifSections;
    // -1 tells "the hook was not called" from a call with a length of 0.
    SInt64 iptcLength = -1;
  } calls;
  TiffBuilder t(false);
  std::vector<UInt8> iptc(40, 0x1C);
  t.addDirectory({t.shorts(256, {1}), t.bytes(33723, 4, iptc), t.raw(34853, 4, 1, 8)});
  // bytes() declared one LONG per byte, 40 in all, which would claim 160 bytes; the count has to
  // be patched to 10 to match the data.
  std::vector<UInt8> file = t.build();
  // Count 10 of type LONG: 40 bytes.
  file[8 + 2 + 12 + 7] = 10;
  {
    ParsedTIFF p;
    installTIFFMetadataHooks({});  // nothing installed: nothing stored, nothing fails
    p.parse(file);
    EXPECT_EQ(p.document->bildPtr()->IPTCPtr, nullptr);
  }
  TIFFMetadataHooks hooks;
  hooks.parseIPTCDatasetsIntoRecord = [&](ODBContextManager*, const UInt8*, SInt64 length, T_IPTCRecS**, SInt16,
                                          const std::string&, SInt32, SInt32, SInt32) { calls.iptcLength = length; };
  hooks.parseEXIFBlock = [&](const UInt8*, SInt64, SInt32 section, bool, SInt64, EXIFStructRec**) {
    calls.exifSections.push_back(section);
  };
  ParsedTIFF p;  // the started core's hooks give way to the recording ones
  // The hooks are installed after the ParsedTIFF is built, because building it starts the core,
  // which installs its own; in the other order the recording ones would be replaced.
  installTIFFMetadataHooks(hooks);
  p.parse(file);
  // The lambdas hold a reference to the local calls, so they must be removed before this test
  // returns.
  installTIFFMetadataHooks({});
  EXPECT_EQ(calls.iptcLength, 40);
  // The record shows one call, for the GPS pointer 34853; the file has no Exif pointer that could
  // add another.
  EXPECT_EQ(calls.exifSections, std::vector<SInt32>{34853});
}

// ---- Hostile input -----------------------------------------------------------------------------

TEST(TIFFDirectory, HostileDirectoriesGiveThePartsAnswerAndReadNothingOutside) {
  struct Case {
    // The name is more than a label: the extra checks after the parse select their case by it, so
    // a renamed case would lose them without a failure.
    std::string name;
    std::vector<UInt8> file;
    bool corrupt;  // message 100
    SInt32 width;
  };
  std::vector<Case> cases;
  const auto entries = [](TiffBuilder& t, int n) {
    std::vector<TestEntry> e = {t.shorts(256, {77})};
    for (int i = 1; i < n; ++i) e.push_back(t.shorts(UInt16(60000 + i), {1}));
    return e;
  };
  {
    TiffBuilder t(true);
    // One entry above kTIFFMaxDirectoryEntries: the directory is refused as a whole, so even the
    // width in its first entry stays 0.
    t.addDirectory(entries(t, 261));
    cases.push_back({"261 entries", t.build(), true, 0});
  }
  {
    TiffBuilder t(true);
    // Exactly the limit is accepted. Its 259 unknown tags also exceed the 127 places of the
    // ignored-tag list, which must stop filling up without writing past its end.
    t.addDirectory(entries(t, 260));
    cases.push_back({"260 entries", t.build(), false, 77});
  }
  {
    // A -> B -> A: the chain is followed once round, then stops.
    TiffBuilder t(false);
    const int a = t.addDirectory({t.shorts(256, {5})});
    const int b = t.addDirectory({t.shorts(257, {6})});
    t.link(a, b);
    t.link(b, a);
    cases.push_back({"looping chain", t.build(), false, 5});
  }
  {
    // Values whose offsets or lengths reach past the end are absent: the record keeps its
    // defaults and nothing is read outside the data.
    TiffBuilder t(true);
    // Offsets such as 0xFFFFFFF0 turn negative as signed 32-bit numbers (-16), while 0x7FFFFFF0
    // stays positive but far beyond the file, so both ends of the range check are exercised.
    t.addDirectory({t.shorts(256, {9}), t.raw(258, 3, 3, 0x7FFFFFF0), t.raw(270, 2, 5000, 40),
                    t.raw(282, 5, 1, 0xFFFFFFF0), t.raw(301, 3, 768, 0x7FFFFF00),
                    t.raw(320, 3, 0x7FFFFFFF, 30), t.raw(700, 1, 0x7FFFFFFF, 8), t.raw(33550, 12, 50, 0x7FFFFFF0),
                    t.raw(34735, 3, 40, 0xFFFFFF00), t.raw(34737, 2, 0x100000, 8), t.raw(339, 3, 10, 0x7FFFFFFE)});
    cases.push_back({"lengths past the end", t.build(), false, 9});
  }
  {
    // A ColorMap declaring 2^32 entries through a 32-bit depth: capped by count and data.
    TiffBuilder t(true);
    // The 30 values stand for three planes of 10, whatever the depth claims; entry 9 is therefore
    // the last one filled.
    t.addDirectory({t.shorts(256, {3}), t.longs(258, {32}), t.shorts(320, std::vector<UInt32>(30, 0x9000))});
    cases.push_back({"ColorMap of 2^32 entries", t.build(), false, 3});
  }
  {
    // A directory whose entries run off the end of the data.
    TiffBuilder t(true);
    t.addDirectory(entries(t, 40));
    std::vector<UInt8> file = t.build();
    // Keeps the header, the entry count and 10 of the 40 declared entries. The width stands in the
    // first entry and must still be read.
    file.resize(8 + 2 + 12 * 10);
    cases.push_back({"truncated entries", file, false, 77});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data lives in a buffer of exactly its size, so that ASan sees any read beyond.
    auto exact = std::make_unique<UInt8[]>(c.file.size());
    std::memcpy(exact.get(), c.file.data(), c.file.size());
    ParsedTIFF p;
    TIFFParseFlags flags = ParsedTIFF::readerFlags();
    flags.followChain = true;
    // The builder places the first directory directly behind the 8-byte header, so the parse can
    // start there without reading the header's offset.
    p.cursor = 8;
    parseTIFFDirectory(p.context.get(), exact.get(), SInt64(c.file.size()), &p.cursor, c.file[0] == 'I', &p.dir,
                       p.document.get(), flags, &p.ignored, 1, "hostile.tif", nullptr, nullptr);
    EXPECT_EQ(p.context->messageStr.find("The TIFF internal directory is corrupt") != std::string::npos, c.corrupt);
    EXPECT_EQ(p.dir.imageWidth, c.width);
    // No case has a YResolution entry, so the record must still show its default.
    EXPECT_DOUBLE_EQ(p.dir.yResolution, 72.0);
    EXPECT_EQ(p.document->bildPtr()->XMPHdl, nullptr);
    if (c.name == "looping chain") {
      EXPECT_EQ(p.dir.imageLength, 6);
    }
    if (c.name == "lengths past the end") {
      EXPECT_DOUBLE_EQ(p.dir.xResolution, 1.0);  // offset outside: the reader's 1.0
      EXPECT_EQ(p.dir.geoAsciiParams, nullptr);
      EXPECT_EQ(p.comment(), "");
    }
    if (c.name == "ColorMap of 2^32 entries") {
      EXPECT_TRUE(p.dir.hasColorMap);
      EXPECT_EQ(p.dir.colorMapHighBytes, nullptr);  // ten entries, no high bytes
      EXPECT_EQ(p.dir.colorMap[9].red, 0x9000);
    }
  }
}

// The strip and tile arrays are walked element by element by the decoders: an array that
// claims more values than the data holds from its offset marks the directory as damaged,
// one that lies within the data (or inline) does not.
TEST(TIFFDirectory, StripAndTileArraysBeyondTheDataMarkTheDirectory) {
  struct Case {
    const char* name;
    TestEntry entry;
    bool beyond;
  };
  // Creates the entries before the files exist. It must have the same byte order as the builder in
  // the loop, because entry values are stored as finished bytes.
  const TiffBuilder t(true);
  const std::vector<Case> cases = {
      {"offsets within the data", t.longs(273, {100, 200, 300}), false},
      {"byte counts within the data", t.longs(279, {10, 20, 30}), false},
      {"two inline SHORT offsets", t.shorts(273, {100, 200}), false},
      {"one offset past the end", t.raw(273, 4, 1, 0x7FFFFFF0), false},  // a value, not an array
      {"134 million offsets", t.raw(273, 4, 134217728, 8), true},
      {"134 million byte counts", t.raw(279, 4, 134217728, 8), true},
      // The file is 82 bytes long: 18 LONGs from offset 8 reach its end, 19 one beyond.
      {"byte counts up to the end", t.raw(279, 4, 18, 8), false},
      {"byte counts one past the end", t.raw(279, 4, 19, 8), true},
      {"offsets at an offset outside", t.raw(273, 4, 3, 0xFFFFFF00), true},
      {"negative count", t.raw(273, 4, 0x80000000u, 8), true},
      {"SHORT count of 32768 (negative)", t.raw(279, 3, 0x8000, 8), true},
      {"134 million tile offsets", t.raw(324, 4, 134217728, 8), true},
      {"134 million tile byte counts", t.raw(325, 4, 134217728, 8), true},
      {"tile offsets within the data", t.longs(324, {1, 2, 3, 4}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiffBuilder file(true);
    file.addDirectory({file.shorts(256, {16}), file.shorts(257, {16}), c.entry});
    const std::vector<UInt8> bytes = file.build();
    // Raw entries add no data behind the directory: 8 bytes of header, 2 + 36 + 4 of directory and
    // 32 of padding make 82. The boundary cases depend on it: from offset 8, 18 LONGs end at 80
    // and 19 would end at 84.
    if (c.entry.rawValueField) {
      ASSERT_EQ(bytes.size(), 82u);
    }
    ParsedTIFF p;
    p.parse(bytes);
    EXPECT_EQ(p.dir.arraysBeyondData, c.beyond);
    // The mark doesn't stop the parse: the other entries are read as usual, and refusing the image
    // is left to whoever uses the record.
    EXPECT_EQ(p.dir.imageWidth, 16);
  }
}

TEST(TIFFDirectory, ARationalWithZeroDenominatorIsAbsent) {
  TiffBuilder t(false);
  // 300/0 and 0/0 both count as absent, so the defaults of 72 stay. This differs from a rational
  // whose offset lies outside the data, which reads as 1.0. The 7/2 shows that a valid rational
  // beside them is still read, as 3.5.
  t.addDirectory({t.shorts(256, {1}), t.rational(282, 300, 0), t.rational(283, 0, 0), t.rational(286, 7, 2)});
  ParsedTIFF p;
  p.parse(t.build());
  EXPECT_DOUBLE_EQ(p.dir.xResolution, 72.0);
  EXPECT_DOUBLE_EQ(p.dir.yResolution, 72.0);
  EXPECT_DOUBLE_EQ(p.dir.xPosition, 3.5);
}

}  // namespace
}  // namespace od
