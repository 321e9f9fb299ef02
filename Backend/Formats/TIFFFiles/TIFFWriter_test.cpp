/*
 * Saves small synthetic pictures through TIFFSaver and checks the written TIFF from two sides: its
 * raw bytes, read by the helpers here and by readTestTiff, and what libtiff's tools, exiftool or
 * Pillow make of it. The usual path is make(), which fills the image and the document's contexts,
 * then changes to the options or the picture record, then save() into the saver's own folder, then
 * a comparison with values derived from the source. TIFFSaver registers the dialog's defaults when
 * it is constructed, so a test sets only the options it cares about. Its destructor releases the
 * image, the EXIF record and the IPTC record, but a comment block must be freed by the test. State
 * shared by the whole process, such as rowBandThreadLimit, the file size limit and signal
 * handlers, has to be put back before an assertion can leave the test.
 */
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"

#include <regex>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <regex>

#include "Backend/Formats/Metadata/EXIFTestBlocks.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/TIFFFiles/TIFFWriterTestSupport.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::Bytes;
using test::Kind;
using test::TIFFSaver;

// Probes for tiff2rgba alone and lets it stand for the whole package, from which the helpers also
// run tiffinfo and tiffdump.
#define REQUIRE_LIBTIFF_TOOLS() OD_REQUIRE_INSTALLED(test::haveTool("tiff2rgba"), "libtiff-tools")

/// The tags of the first directory with their first value.
std::map<UInt16, UInt32> firstValues(const Bytes& file) {
  // Tags without values are left out, so at() on the result throws for them just as for a missing
  // tag. A tag with several values keeps the first: BitsPerSample 8, 8, 8 becomes 8.
  std::map<UInt16, UInt32> out;
  for (const auto& [tag, values] : readTestTiff(file).tags)
    if (!values.empty()) out[tag] = values[0];
  return out;
}

/// The entry of a tag in the first directory: type, count and the raw value field.
struct RawEntry {
  UInt16 type = 0;
  UInt32 count = 0;
  // The four bytes as they lie in the file, whatever its byte order, so that inline text can be
  // compared character by character.
  Bytes field;
  UInt32 value = 0;  // the field as a number in the file's order
  // Tells a missing tag from an entry whose type, count and value are really zero.
  bool found = false;
};

// Walks the directory's 12-byte entries and returns the first with the tag, or a default RawEntry
// with found false. A directory of 0 means the first one, whose offset stands at byte 4 of the
// header. Offsets are used as they come, so the caller must pass a whole, well-formed file.
RawEntry rawEntry(const Bytes& f, UInt16 tag, UInt32 directory = 0) {
  // "II" marks a little-endian file; anything else is read as big-endian "MM".
  const bool le = f[0] == 'I';
  const auto u16 = [&](std::size_t at) { return UInt32(le ? f[at] | f[at + 1] << 8 : f[at] << 8 | f[at + 1]); };
  // Built from two u16 halves, which are already UInt32, so the shift by 16 cannot overflow a
  // signed int.
  const auto u32 = [&](std::size_t at) { return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  if (directory == 0) directory = u32(4);
  RawEntry out;
  const UInt32 n = u16(directory);
  for (UInt32 i = 0; i < n; ++i) {
    // The 2 skips the entry count. For a directory at offset 8, entry 0 starts at 10 and entry 1
    // at 22; within an entry the type is at 2, the count at 4 and the value field at 8.
    const std::size_t e = directory + 2 + 12 * i;
    if (u16(e) != tag) continue;
    out.type = UInt16(u16(e + 2));
    out.count = u32(e + 4);
    out.field.assign(f.begin() + std::ptrdiff_t(e + 8), f.begin() + std::ptrdiff_t(e + 12));
    // Right for LONG values and offsets. A single SHORT in a big-endian file sits in the upper
    // half instead: 5 is stored as 00 05 00 00 and reads here as 0x00050000.
    out.value = u32(e + 8);
    out.found = true;
  }
  return out;
}

// Returns the text without its closing NUL. A missing tag and an empty value both give an empty
// string, so a test that must tell them apart looks at RawEntry::found.
std::string asciiOf(const Bytes& f, UInt16 tag) {
  const RawEntry e = rawEntry(f, tag);
  if (!e.found || e.count == 0) return {};
  // Up to 4 bytes the text is the value field itself; beyond that the field is the offset of the
  // text in the file. "xyz" with its NUL has count 4 and is read inline.
  const auto* p = e.count <= 4 ? e.field.data() : f.data() + e.value;
  return std::string(reinterpret_cast<const char*>(p), e.count - 1);
}

// Different sizes never match, so the empty result of a failed tiff2rgba run cannot pass for a
// picture that has pixels.
bool near(const Bytes& a, const Bytes& b, int tolerance) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  return true;
}

// ---- The option matrix ----------------------------------------------------------------------

TEST(TIFFWriter, EveryKindCompressionByteOrderAndStripLayoutReadsBackInLibtiff) {
  REQUIRE_LIBTIFF_TOOLS();
  const Kind kinds[] = {Kind::bilevel, Kind::grey8, Kind::grey16, Kind::rgb24, Kind::rgb48, Kind::rgba32,
                        Kind::rgba64};
  // Every file is saved first, then libtiff's tools read them all in one run.
  struct Saved {
    // Holds everything the second half of the test needs, because the TIFFSaver of a case goes out
    // of scope before the tools run.
    std::string trace;
    Kind kind;
    int compression, fill;
    bool fax;
    std::string path;
    Bytes expected;
    std::map<UInt16, UInt32> tags;
  };
  // Lives to the end of the test, unlike the savers' own folders, so the copies are still in place
  // when the tools read them in one run.
  test::TestFolder files;
  std::vector<Saved> saved;
  for (const Kind kind : kinds)
    for (int compression = 1; compression <= 7; ++compression)
      for (int order = 0; order <= 1; ++order)
        for (int stripes = 0; stripes <= 1; ++stripes)
          for (int fill = 0; fill <= 1; ++fill) {
            // The fax codes 5 and 6 take effect only on bilevel pictures, and the fill order is
            // varied only with them; other combinations with fill 1 are skipped as they would
            // repeat a case.
            const bool fax = kind == Kind::bilevel && (compression == 5 || compression == 6);
            if (fill && !fax) continue;
            const std::string trace = std::string(test::kindName(kind)) + " compression " +
                                      std::to_string(compression) + (order ? " II" : " MM") +
                                      (stripes ? " 8 KB strips" : " one strip") + (fill ? " fill order 2" : "");
            SCOPED_TRACE(trace);
            TIFFSaver s;
            // 150 pixels are no multiple of 8, so a bilevel row fills 18 bytes and 6 bits of a
            // 19th, which covers the padding at the row's end. In the striped layout an RGB row of
            // 450 bytes gives 18 rows to 8 KB, so the 70 rows need several strips.
            s.make(kind, 150, 70);
            s.options.setInteger(compression, "ODSaveTIFFCompression");
            s.options.setInteger(order, "ODSaveTIFFNumberFormat");
            s.options.setBool(stripes != 0, "ODSaveTIFFStripeStream");
            s.options.setInteger(fill, "ODSaveTIFFFillOrder");
            ASSERT_TRUE(s.save());
            // The number is the case's index in `saved`, which keeps names unique and matches the
            // index in the readings later on.
            const std::string path = files.at(std::to_string(saved.size()) + ".tif");
            std::filesystem::copy_file(s.path(), path);
            saved.push_back({trace, kind, compression, fill, fax, path, s.expectedRGBA(), firstValues(s.file())});
          }
  // 7 kinds, 7 compressions, 2 byte orders and 2 strip layouts make 196 files; fill order 2 adds 2
  // fax codes times 2 orders times 2 layouts, 8 more, for 204. The count fails if a change to the
  // loops silently drops cases.
  EXPECT_EQ(saved.size(), std::size_t(7 * 7 * 2 * 2 + 2 * 2 * 2));
  std::vector<std::string> paths;
  for (const Saved& f : saved) paths.push_back(f.path);
  const std::vector<test::LibtiffReading> readings = test::libtiffReadings(paths);
  for (std::size_t i = 0; i < saved.size(); ++i) {
    const Saved& f = saved[i];
    SCOPED_TRACE(f.trace);
    EXPECT_EQ(readings[i].complaints, "");
    const bool deep = f.kind == Kind::grey16 || f.kind == Kind::rgb48 || f.kind == Kind::rgba64;
    const bool alpha = f.kind == Kind::rgba32 || f.kind == Kind::rgba64;
    // Exact for 8-bit pictures without alpha. Reducing 16 bits to 8 may round where the
    // expectation takes the high byte: 0x28FF is 40.8 on the 8-bit scale, so 41 is as good as 40.
    // Alpha pictures get 2, since their colours are also multiplied by alpha and rounded.
    EXPECT_TRUE(near(readings[i].pixels, f.expected, alpha ? 2 : deep ? 1 : 0));
    // Indexed by the option code, giving the value of the Compression tag; entry 0 is a filler.
    // Codes 3 and 4 share 5 (LZW) because differencing shows in the Predictor tag, not here. For
    // colour and grey, codes 5 and 6 fall back to 1, uncompressed.
    const UInt32 expectedCompression[] = {0, 1, 32773, 5, 5, 2, 4, 8};
    EXPECT_EQ(f.tags.at(259), f.kind == Kind::bilevel || f.compression < 5 || f.compression == 7
                                  ? expectedCompression[f.compression]
                                  : 1u);
    if (f.fax) {
      // Asked for only in the fax cases, because at() would throw for a file that has no FillOrder
      // tag.
      EXPECT_EQ(f.tags.at(266), f.fill ? 2u : 1u);
    }
  }
}

// An uncompressed strip of several MiB goes out in pieces packed side by side: every
// row arrives once and in its place, on one band and on many.
TEST(TIFFWriter, LargeUncompressedStripsReadBackWhole) {
  REQUIRE_LIBTIFF_TOOLS();
  struct Case {
    Kind kind;
    bool stripes;
  };
  for (const Case c : {Case{Kind::rgb24, false}, Case{Kind::rgb48, false}, Case{Kind::grey8, true}}) {
    for (const unsigned bands : {1u, 0u}) {
      SCOPED_TRACE(std::string(test::kindName(c.kind)) + (c.stripes ? " 8 KB strips" : " one strip") + ", " +
                   std::to_string(bands) + " bands");
      TIFFSaver s;
      // An RGB row takes 4593 bytes, so the single strip is about 4.6 million bytes, and twice
      // that at 16 bits. The grey case goes the other way: 1531 bytes a row put 5 rows into 8 KB,
      // which makes 201 strips.
      s.make(c.kind, 1531, 1003);
      s.options.setInteger(1, "ODSaveTIFFCompression");
      s.options.setBool(c.stripes, "ODSaveTIFFStripeStream");
      rowBandThreadLimit = bands;
      const bool saved = s.save();
      // Put back before the assertion, which leaves the test when it fails: the limit is global
      // and would otherwise hold for every test run afterwards in this process.
      rowBandThreadLimit = 0;
      ASSERT_TRUE(saved);
      EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
      const Bytes pixels = test::tiff2rgbaPixels(s.path(), s.path("rgba.tif"));
      EXPECT_TRUE(near(pixels, s.expectedRGBA(), c.kind == Kind::rgb48 ? 1 : 0));
    }
  }
}

// Compressed strips of a picture of many strips are coded side by side on the pool, in
// rounds, and written in order: the file is byte for byte the one a single band writes,
// and libtiff reads every row back in its place.
TEST(TIFFWriter, CompressedStripsCodedOnThePoolGiveTheOneBandFile) {
  REQUIRE_LIBTIFF_TOOLS();
  for (const int compression : {2, 3, 4, 7}) {  // PackBits, LZW, LZW with differencing, Deflate
    SCOPED_TRACE("compression " + std::to_string(compression));
    Bytes files[2];
    for (const unsigned bands : {1u, 0u}) {
      TIFFSaver s;
      // A row of 4593 bytes fits into 8 KB once but not twice, hence 1003 strips of one row.
      s.make(Kind::rgb24, 1531, 1003);  // a strip a row: more strips than one round holds
      s.options.setInteger(compression, "ODSaveTIFFCompression");
      s.options.setBool(true, "ODSaveTIFFStripeStream");
      rowBandThreadLimit = bands;
      const bool saved = s.save();
      rowBandThreadLimit = 0;
      ASSERT_TRUE(saved);
      // Slot 0 holds the file of the single band, slot 1 the file coded on the pool.
      files[bands == 0 ? 1 : 0] = s.file();
      // Only the pool's file goes through libtiff. The byte comparison after the loop then extends
      // the result to the single band's file.
      if (bands != 0) continue;
      EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
      EXPECT_TRUE(near(test::tiff2rgbaPixels(s.path(), s.path("rgba.tif")), s.expectedRGBA(), 0));
    }
    EXPECT_TRUE(files[0] == files[1]);
  }
}

// TIFF wants the entries of a directory in ascending tag order. Comparing whole vectors checks
// that order along with the presence, type and count of each tag, and fails on an extra tag as
// well.
TEST(TIFFWriter, DirectoryHoldsTheTagsOfTheKindInOrder) {
  REQUIRE_LIBTIFF_TOOLS();
  using Dir = std::vector<std::tuple<int, std::string, long>>;
  const Dir common = {{254, "LONG", 1}, {256, "LONG", 1}, {257, "LONG", 1}};
  struct Case {
    Kind kind;
    int compression;
    bool stripes;
    Dir tail;  // after NewSubfileType, ImageWidth and ImageLength
  };
  // The three cases differ where the kind or compression adds a tag: 317 (Predictor) for LZW with
  // differencing, 266 (FillOrder) for fax, 338 (ExtraSamples) for alpha. The bilevel list has no
  // 284. The count 14 of tag 270 is "Document name", 13 characters, and its NUL; -1 stands for a
  // length that is not compared.
  const Case cases[] = {
      {Kind::rgb24, 4, false,
       {{258, "SHORT", 3}, {259, "SHORT", 1}, {262, "SHORT", 1}, {270, "ASCII", 14}, {273, "LONG", 1},
        {274, "SHORT", 1}, {277, "SHORT", 1}, {278, "LONG", 1}, {279, "LONG", 1}, {282, "RATIONAL", 1},
        {283, "RATIONAL", 1}, {284, "SHORT", 1}, {296, "SHORT", 1}, {305, "ASCII", -1}, {317, "SHORT", 1}}},
      {Kind::bilevel, 6, false,
       {{258, "SHORT", 1}, {259, "SHORT", 1}, {262, "SHORT", 1}, {266, "SHORT", 1}, {270, "ASCII", 14},
        {273, "LONG", 1}, {274, "SHORT", 1}, {277, "SHORT", 1}, {278, "LONG", 1}, {279, "LONG", 1},
        {282, "RATIONAL", 1}, {283, "RATIONAL", 1}, {296, "SHORT", 1}, {305, "ASCII", -1}}},
      {Kind::rgba64, 7, false,
       {{258, "SHORT", 4}, {259, "SHORT", 1}, {262, "SHORT", 1}, {270, "ASCII", 14}, {273, "LONG", 1},
        {274, "SHORT", 1}, {277, "SHORT", 1}, {278, "LONG", 1}, {279, "LONG", 1}, {282, "RATIONAL", 1},
        {283, "RATIONAL", 1}, {284, "SHORT", 1}, {296, "SHORT", 1}, {305, "ASCII", -1}, {338, "SHORT", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::kindName(c.kind));
    TIFFSaver s;
    s.make(c.kind, 40, 30);
    s.options.setInteger(c.compression, "ODSaveTIFFCompression");
    s.options.setBool(c.stripes, "ODSaveTIFFStripeStream");
    s.options.setBool(true, "ODSaveTIFFEmbedNameAsDescription");
    ASSERT_TRUE(s.save());
    const auto dirs = test::tiffdumpDirectories(s.path());
    ASSERT_EQ(dirs.size(), 1u);
    Dir expected = common;
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    Dir got = dirs[0];
    // Must hold before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      if (std::get<2>(expected[i]) < 0) std::get<2>(got[i]) = -1;  // Software: the version's length
    EXPECT_EQ(got, expected);
    // The prefix is 10 characters long, so the right side rebuilds the text from the prefix and
    // its own remainder. The two are equal only if the text really begins with the prefix,
    // whatever version follows.
    EXPECT_EQ(asciiOf(s.file(), 305), "Ordalith (" + std::string(asciiOf(s.file(), 305)).substr(10));
  }
}

// Compares the stored bytes themselves rather than a tool's rendering, because a reader that
// honours the photometric tag undoes the inversion and would hide a mismatch between tag and data.
TEST(TIFFWriter, GreyIsStoredInvertedForWhiteIsZero) {
  struct Case {
    Kind kind;
    int photometric;
    UInt32 expectedPhotometric;
  };
  const Case cases[] = {{Kind::grey8, 0, 0}, {Kind::grey8, 1, 1}, {Kind::grey16, 0, 0}, {Kind::grey16, 1, 1}};
  for (const Case& c : cases) {
    for (int order = 0; order <= 1; ++order) {
      SCOPED_TRACE(std::string(test::kindName(c.kind)) + " photometric option " + std::to_string(c.photometric));
      TIFFSaver s;
      s.make(c.kind, 33, 9);
      s.options.setInteger(c.photometric, "ODSaveTIFFPhotometric");
      s.options.setInteger(order, "ODSaveTIFFNumberFormat");
      ASSERT_TRUE(s.save());
      const TestTiff t = readTestTiff(s.file());
      // The fallback 99 is no expected value, so a missing tag fails even in the cases that expect
      // 0.
      EXPECT_EQ(t.tag(262, 99), c.expectedPhotometric);
      const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(s.image));
      const std::size_t rb = CGBitmapContextGetBytesPerRow(s.image);
      // Rows in the file are packed: 33 pixels take 33 bytes at 8 bits and 66 at 16. The context's
      // rows are `rb` bytes apart, which may be more.
      const std::size_t fileRow = c.kind == Kind::grey16 ? 66 : 33;
      ASSERT_EQ(t.data.size(), fileRow * 9);
      for (std::size_t y = 0; y < 9; ++y)
        for (std::size_t i = 0; i < fileRow; ++i) {
          UInt8 want = base[y * rb + i];
          // i & ~1 is the first byte of the pixel. In a little-endian file the two bytes keep
          // their places; in a big-endian one byte 0 of the file comes from byte 1 of the context
          // and byte 1 from byte 0.
          if (c.kind == Kind::grey16) {
            // 16-bit values in the file's order (the context keeps them little-endian).
            want = base[y * rb + (i & ~std::size_t(1)) + (order ? i % 2 : 1 - i % 2)];
          }
          // Inverting byte by byte equals inverting the 16-bit value, as no borrow crosses the
          // bytes: 0xFFFF - 0x2807 is 0xD7F8, and 0xFF - 0x28 is 0xD7, 0xFF - 0x07 is 0xF8. It can
          // therefore follow the byte swap.
          if (c.expectedPhotometric == 0) want = UInt8(255 - want);
          ASSERT_EQ(t.data[y * fileRow + i], want) << "row " << y << " byte " << i;
        }
    }
  }
}

// ---- The edge cases -------------------------------------------------------------------------

TEST(TIFFWriter, BilevelGreyAndCompressionAndStripChoices) {
  struct Case {
    const char* what;
    Kind kind;
    std::size_t width, height;
    int compression;
    bool stripes;
    UInt32 bits, compressionTag, rowsPerStrip, strips;
  };
  // The first two rows share one context format, 8-bit grey; only the pixel values decide between
  // 1 and 8 bits. For the strips, 50 by 20 grey is 1000 bytes and would fit one 8 KB strip, yet it
  // is cut into 11 and 9 rows. An RGB row of 1000 pixels is 3000 bytes, so 2 rows fit and 40 rows
  // make 20 strips.
  const Case cases[] = {
      {"grey of only dark and light values is bilevel", Kind::bilevel, 50, 20, 1, false, 1, 1, 20, 1},
      {"grey with mid values stays 8-bit", Kind::grey8, 50, 20, 1, false, 8, 1, 20, 1},
      {"CCITT modified Huffman on colour is uncompressed", Kind::rgb24, 50, 20, 5, false, 8, 1, 20, 1},
      {"CCITT Group 4 on colour is uncompressed", Kind::rgb24, 50, 20, 6, false, 8, 1, 20, 1},
      {"compression 0 is PackBits", Kind::grey8, 50, 20, 0, false, 8, 32773, 20, 1},
      {"compression 8 is PackBits", Kind::grey8, 50, 20, 8, false, 8, 32773, 20, 1},
      {"an image within one 8 KB strip is cut in two", Kind::grey8, 50, 20, 1, true, 8, 1, 11, 2},
      {"a single row stays one strip", Kind::grey8, 50, 1, 1, true, 8, 1, 1, 1},
      {"8 KB strips of a wide image", Kind::rgb24, 1000, 40, 1, true, 8, 1, 2, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIFFSaver s;
    s.make(c.kind, c.width, c.height);
    s.options.setInteger(c.compression, "ODSaveTIFFCompression");
    s.options.setBool(c.stripes, "ODSaveTIFFStripeStream");
    ASSERT_TRUE(s.save());
    const Bytes f = s.file();
    const TestTiff t = readTestTiff(f);
    EXPECT_EQ(t.tag(258, 0), c.bits);
    EXPECT_EQ(t.tag(259, 0), c.compressionTag);
    EXPECT_EQ(t.tag(278, 0), c.rowsPerStrip);
    // With one strip the value field is the strip's offset or byte count itself. With more, it is
    // the offset of an array of them, which is why the two branches below read it differently.
    const RawEntry offsets = rawEntry(f, 273), counts = rawEntry(f, 279);
    ASSERT_EQ(offsets.count, c.strips);
    if (c.strips == 1) {
      // The values themselves: the strip lies behind the directory and ends the file.
      EXPECT_EQ(offsets.value + counts.value, f.size());
      // The header's directory offset is put together as little-endian, which is the default order
      // these cases save in. The cast of f[7] keeps a byte of 0x80 or more from overflowing a
      // signed int when shifted by 24.
      EXPECT_GT(offsets.value, UInt32(f[4] | f[5] << 8 | f[6] << 16 | UInt32(f[7]) << 24));
    } else {
      // The arrays in front of the directory: D, then D + 4n, and the directory at D + 8n.
      const UInt32 directory = f[4] | f[5] << 8 | f[6] << 16 | UInt32(f[7]) << 24;
      // Each array holds one 4-byte LONG per strip. For 20 strips the offsets start 160 bytes
      // before the directory and the byte counts 80 bytes before it, so the three parts touch
      // without a gap.
      EXPECT_EQ(offsets.value, directory - 8 * c.strips);
      EXPECT_EQ(counts.value, directory - 4 * c.strips);
      EXPECT_EQ(t.tags.at(273).size(), c.strips);
    }
  }
}

// Grey that is almost black and white stays 8-bit: a bilevel copy would turn 5 into 0
// and 250 into 255. libtiff (through Pillow) reads every value back.
TEST(TIFFWriter, NearBlackAndWhiteGreyKeepsItsValues) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Pillow (python3-pil)");
  TIFFSaver s;
  s.make(Kind::bilevel, 30, 4);
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(s.image));
  const std::size_t rb = CGBitmapContextGetBytesPerRow(s.image);
  // Starts from a picture of pure 0 and 255, which would be saved as bilevel, and puts one or two
  // near values into each of the four rows, the very last pixel among them. The context is also
  // the expectation, so the changes have to come before the save.
  base[0] = 5, base[1] = 6, base[rb + 7] = 250, base[3 * rb + 29] = 10, base[2 * rb + 3] = 245;
  ASSERT_TRUE(s.save());
  EXPECT_EQ(readTestTiff(s.file()).tag(258, 0), 8u);
  ASSERT_TRUE(test::runPython(s.folder.path,
                              "import sys\nfrom PIL import Image\n"
                              "open(sys.argv[1] + '/grey', 'wb').write(Image.open(sys.argv[1] + '/out.tif').convert('L').tobytes())\n",
                              s.folder.path));
  const Bytes back = test::readFileBytes(s.folder.at("grey"));
  // 30 by 4 pixels without row padding. The default photometric stores them inverted, so they
  // match the context only when the tag and the data agree for Pillow.
  ASSERT_EQ(back.size(), 120u);
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 30; ++x) ASSERT_EQ(back[y * 30 + x], base[y * rb + x]) << x << ", " << y;
}

// One picture and the text tags its file must have: first the sources and options, then the
// expected tags 270, 305 and 306.
struct TextCase {
  const char* what;
  const char* comment;
  bool nameAsDescription;
  bool softwareOption;
  const char* exifSoftware;
  const char* iptcDate;
  const char* description;  // expected; null: no tag
  const char* software;     // expected; null: no tag; "app": the application's text
  const char* dateTime;
  const char* exifDescription = nullptr;  // the picture's own EXIF ImageDescription
};

TEST(TIFFWriter, TextTagsComeFromTheFirstSourceThatHasThem) {
  // The cases fix the order of the sources. For the description, the picture's own EXIF text beats
  // its comment; in a comment the DESCRIPTION key counts, a comment without keys counts as a
  // whole, and the document name comes last and only with its option. For the software, a SOFTWARE
  // key beats the application's text, and the EXIF value is used when neither is there.
  const TextCase cases[] = {
      {"DESCRIPTION key wins over the whole comment and the name", "OWNER: Ann\rDESCRIPTION: From key", true, true,
       nullptr, nullptr, "From key", "app", nullptr},
      {"the whole comment wins over the name", "Just a comment", true, true, nullptr, nullptr, "Just a comment",
       "app", nullptr},
      {"another key keeps the comment out of the description", "OWNER: Ann\r", true, true, nullptr, nullptr,
       "Document name", "app", nullptr},
      {"another key and no name: no description", "OWNER: Ann\r", false, true, nullptr, nullptr, nullptr, "app",
       nullptr},
      {"Software key wins over the application", "SOFTWARE: Scanner tool\r", false, true, "Camera fw", nullptr,
       nullptr, "Scanner tool", nullptr},
      {"EXIF Software when the others are off or missing", nullptr, false, false, "Camera fw", nullptr, nullptr,
       "Camera fw", nullptr},
      {"a comment of 3 characters is kept inline", "abc", false, false, nullptr, nullptr, "abc", nullptr, nullptr},
      {"the picture's own description wins over its comment", "A JPEG comment", false, false, nullptr, nullptr,
       "Its own", nullptr, nullptr, "Its own"},
      {"the IPTC date is no date of the file", nullptr, false, false, nullptr, "20240615", nullptr, nullptr,
       nullptr},
  };
  for (const TextCase& c : cases) {
    for (int order = 0; order <= 1; ++order) {
      SCOPED_TRACE(c.what);
      TIFFSaver s;
      s.make(Kind::grey8, 20, 10);
      s.options.setInteger(order, "ODSaveTIFFNumberFormat");
      s.options.setBool(c.nameAsDescription, "ODSaveTIFFEmbedNameAsDescription");
      s.options.setBool(c.softwareOption, "ODSaveTIFFEmbedSoftware");
      if (c.comment) {
        const std::string text = c.comment;
        // The block is exactly as long as the text and carries no NUL, so whoever reads the
        // comment has to go by the block's size.
        s.rec()->KommentarPtr = newSizedBlock(text.size());
        std::memcpy(s.rec()->KommentarPtr, text.data(), text.size());
      }
      if (c.exifSoftware) {
        // appendEXIFString takes the record itself, not the address of the pointer, so the record
        // must exist first. This creates it if an earlier step has not.
        createEXIFStructIfNeeded(&s.rec()->EXIFDataPtr);
        appendEXIFString(s.rec()->EXIFDataPtr, kEXIFSectionMain, 305, c.exifSoftware);
      }
      if (c.exifDescription) {
        createEXIFStructIfNeeded(&s.rec()->EXIFDataPtr);
        appendEXIFString(s.rec()->EXIFDataPtr, kEXIFSectionMain, 270, c.exifDescription);
      }
      if (c.iptcDate) {
        createIPTCRecordIfNeeded(&s.rec()->IPTCPtr);
        copyIPTCValue(nullptr, &s.rec()->IPTCPtr->dateCreated);
        s.rec()->IPTCPtr->dateCreated = static_cast<char*>(newSizedBlock(std::strlen(c.iptcDate)));
        std::memcpy(s.rec()->IPTCPtr->dateCreated, c.iptcDate, std::strlen(c.iptcDate));
      }
      ASSERT_TRUE(s.save());
      const Bytes f = s.file();
      // A failed ASSERT in here leaves only the lambda, so the remaining tags of the case are
      // still checked.
      const auto check = [&](UInt16 tag, const char* want) {
        const RawEntry e = rawEntry(f, tag);
        if (!want) {
          EXPECT_FALSE(e.found) << "tag " << tag;
          return;
        }
        ASSERT_TRUE(e.found) << "tag " << tag;
        const std::string text = asciiOf(f, tag);
        // rfind with position 0 tests for a prefix; what follows it depends on the version and is
        // not compared.
        if (std::string(want) == "app") EXPECT_EQ(text.rfind("Ordalith (", 0), 0u) << text;
        else EXPECT_EQ(text, want);
      };
      check(270, c.description);
      check(305, c.software);
      // No case expects a DateTime, the one with an IPTC date included.
      check(306, c.dateTime);
      freeSizedBlock(&s.rec()->KommentarPtr);
    }
  }
}

TEST(TIFFWriter, ThreeCharacterTextIsStoredInlineInOrder) {
  TIFFSaver s;
  s.make(Kind::grey8, 8, 8);
  s.options.setBool(false, "ODSaveTIFFEmbedSoftware");
  s.options.setInteger(0, "ODSaveTIFFNumberFormat");  // big-endian: a number would come out reversed
  s.rec()->KommentarPtr = newSizedBlock(3);
  std::memcpy(s.rec()->KommentarPtr, "xyz", 3);
  ASSERT_TRUE(s.save());
  const RawEntry e = rawEntry(s.file(), 270);
  // Three characters and the added NUL: 4 bytes is the longest text that still fits into the value
  // field.
  EXPECT_EQ(e.count, 4u);
  EXPECT_EQ(e.field, (Bytes{'x', 'y', 'z', 0}));
  freeSizedBlock(&s.rec()->KommentarPtr);
}

// A comment the EXIF description keeps out of ImageDescription is not lost: it becomes
// the EXIF user comment, in either byte order and in any script; a user comment the
// picture has stays as it was.
TEST(TIFFWriter, ACommentBesideAnExifDescriptionBecomesTheUserComment) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  struct Case {
    const char* what;
    const char* comment;
    bool exifDescription;
    const char* userComment;  // the picture's own; null for none
    int fileOrder;
    const char* expected;  // exiftool's ImageDescription, then UserComment
  };
  // exiftool prints one line per tag it finds, so the single line of the last case also shows that
  // no user comment was written when the comment itself became the description.
  const Case cases[] = {
      {"ASCII, big-endian", "A comment", true, nullptr, 0, "Desc\nA comment\n"},
      {"UTF-8, little-endian", "Gr\u00FC\u00DFe \u2713 \U0001F600", true, nullptr, 1,
       "Desc\nGr\u00FC\u00DFe \u2713 \U0001F600\n"},
      {"UTF-8, big-endian", "\u00E9t\u00E9", true, nullptr, 0, "Desc\n\u00E9t\u00E9\n"},
      {"the picture's own user comment", "A comment", true, "UC", 1, "Desc\nUC\n"},
      {"no EXIF description", "A comment", false, nullptr, 1, "A comment\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIFFSaver s;
    s.make(Kind::rgb24, 16, 8);
    s.options.setBool(false, "ODSaveTIFFEmbedNameAsDescription");
    s.options.setInteger(c.fileOrder, "ODSaveTIFFNumberFormat");
    const std::string comment = c.comment;
    s.rec()->KommentarPtr = newSizedBlock(comment.size());
    std::memcpy(s.rec()->KommentarPtr, comment.data(), comment.size());
    createEXIFStructIfNeeded(&s.rec()->EXIFDataPtr);
    // Gives the record an entry in every case, so the last one has EXIF data but no description in
    // it.
    appendEXIFString(s.rec()->EXIFDataPtr, kEXIFSectionMain, 271, "Maker");
    if (c.exifDescription) appendEXIFString(s.rec()->EXIFDataPtr, kEXIFSectionMain, 270, "Desc");
    if (c.userComment) {
      // A small little-endian block: the main directory at 8 points to the Exif directory at 40,
      // whose UserComment has its 10 bytes at 100, the 8-byte character code "ASCII" with NULs and
      // then "UC". The explicit length 8 keeps those NULs in the std::string.
      test::Block b(true, 200);
      b.dir(8, {{34665, 4, 1, 40}});
      b.dir(40, {{37510, 7, 10, 100}});
      b.text(100, std::string("ASCII\0\0\0", 8) + c.userComment);
      // Parsing sets the record pointer anew, so the record built above is released first. Its
      // description goes with it and is appended again after the parse.
      freeEXIFStruct(&s.rec()->EXIFDataPtr);
      parseEXIFBlock(b.bytes.data(), SInt64(b.bytes.size()), 0, 0, 0, &s.rec()->EXIFDataPtr);
      ASSERT_NE(s.rec()->EXIFDataPtr, nullptr);
      appendEXIFString(s.rec()->EXIFDataPtr, kEXIFSectionMain, 270, "Desc");
    }
    ASSERT_TRUE(s.save());
    EXPECT_EQ(test::captureCommand("exiftool -s3 -IFD0:ImageDescription -ExifIFD:UserComment " + s.path()), c.expected);
    EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
    freeSizedBlock(&s.rec()->KommentarPtr);
  }
}

// ---- Metadata --------------------------------------------------------------------------------

/// An EXIF block in the given order: IFD0 with Make, an Exif directory (exposure, ISO
/// speeds as two SHORTs inline, an exposure bias, the version, a maker note and an
/// Interoperability pointer) and a GPS directory.
Bytes exifBlock(bool le) {
  // The pieces lie at fixed offsets and must not overlap. A directory of n entries takes 2 + 12n +
  // 4 bytes: the 3 entries at 8 end at 50, the 6 at 60 end at 138, and the 4 at 300 end at 354.
  // Check this sum before adding an entry.
  test::Block b(le, 600);
  b.dir(8, {{271, 2, 8, 200}, {34665, 4, 1, 60}, {34853, 4, 1, 300}});
  b.text(200, "Maker X");
  // Most entries give a number or an offset, but the two ISO speeds share one value field and are
  // spelled out as bytes in the block's order: 100 is 64 00 in a little-endian block and 00 64 in
  // a big-endian one.
  b.dir(60, {{33434, 5, 1, 240},                   // ExposureTime 1/250
             {34855, 3, 2, 0, le ? std::string("\x64\x00\xC8\x00", 4) : std::string("\x00\x64\x00\xC8", 4)},
             {36864, 7, 4, 0, "0231"},             // ExifVersion
             {37380, 10, 1, 248},                  // ExposureBiasValue -2/3
             {37500, 7, 8, 256},                   // MakerNote
             {40965, 4, 1, 400}});                 // Interoperability pointer
  b.put32(240, 1), b.put32(244, 250);
  // A signed rational: -2 is stored as 0xFFFFFFFE over 3. Read as unsigned it would be a huge
  // positive number instead of -0.666.
  b.put32(248, UInt32(-2)), b.put32(252, 3);
  b.text(256, "MAKERNTE");
  b.dir(300, {{0, 1, 4, 0, std::string("\x02\x03\x00\x00", 4)},  // GPSVersionID
              {1, 2, 2, 0, std::string("N\0", 2)},
              {2, 5, 3, 500},
              {6, 5, 1, 524}});
  // The latitude is three rationals: 48/1 degrees, 51/1 minutes and 3000/100 = 30 seconds, so 48 +
  // 51/60 + 30/3600 = 48.858333. The altitude below is 1234/10 = 123.4.
  b.put32(500, 48), b.put32(504, 1), b.put32(508, 51), b.put32(512, 1), b.put32(516, 3000), b.put32(520, 100);
  b.put32(524, 1234), b.put32(528, 10);
  // Present so that the test can show it is not carried over; the same goes for the maker note at
  // 256.
  b.dir(400, {{1, 2, 4, 0, std::string("R98\0", 4)}});
  return b.bytes;
}

TEST(TIFFWriter, ExifAndGpsValuesReadBackInEitherByteOrder) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  std::string reference;
  // The order of the record and that of the file vary independently, so both straight copies and
  // byte swaps in either direction are covered.
  for (int recordOrder = 0; recordOrder <= 1; ++recordOrder)
    for (int fileOrder = 0; fileOrder <= 1; ++fileOrder) {
      SCOPED_TRACE(std::string("record ") + (recordOrder ? "II" : "MM") + ", file " + (fileOrder ? "II" : "MM"));
      TIFFSaver s;
      s.make(Kind::rgb24, 16, 8);
      const Bytes block = exifBlock(recordOrder != 0);
      parseEXIFBlock(block.data(), SInt64(block.size()), 0, 0, 0, &s.rec()->EXIFDataPtr);
      ASSERT_NE(s.rec()->EXIFDataPtr, nullptr);
      s.options.setInteger(fileOrder, "ODSaveTIFFNumberFormat");
      ASSERT_TRUE(s.save());
      EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
      // The SourceFile line is filtered out because it names the folder of the saver; without it
      // the output of all four runs can be compared as one string.
      const std::string json = test::captureCommand(
          "exiftool -j -n -G1 -Make -ExposureTime -ISO -ExifVersion -ExposureCompensation -MakerNote* "
          "-InteropIndex -GPSVersionID -GPSLatitudeRef -GPSLatitude -GPSAltitude " +
          s.path() + " | grep -v SourceFile");
      EXPECT_NE(json.find("\"IFD0:Make\": \"Maker X\""), std::string::npos) << json;
      EXPECT_NE(json.find("\"ExifIFD:ExposureTime\": 0.004"), std::string::npos) << json;
      EXPECT_NE(json.find("\"ExifIFD:ISO\": \"100 200\""), std::string::npos) << json;
      EXPECT_NE(json.find("\"ExifIFD:ExifVersion\": \"0231\""), std::string::npos) << json;
      EXPECT_NE(json.find("\"ExifIFD:ExposureCompensation\": -0.666"), std::string::npos) << json;
      EXPECT_NE(json.find("\"GPS:GPSVersionID\": \"2 3 0 0\""), std::string::npos) << json;
      EXPECT_NE(json.find("\"GPS:GPSLatitudeRef\": \"N\""), std::string::npos) << json;
      EXPECT_NE(json.find("\"GPS:GPSLatitude\": 48.8583333"), std::string::npos) << json;
      EXPECT_NE(json.find("\"GPS:GPSAltitude\": 123.4"), std::string::npos) << json;
      // Neither the maker note nor the pointer to the Interoperability directory may reach the
      // file, although the source block has both.
      EXPECT_EQ(json.find("MakerNote"), std::string::npos) << json;
      EXPECT_EQ(json.find("Interop"), std::string::npos) << json;
      // No Interoperability directory at all, and the same values from all four files.
      EXPECT_EQ(test::captureCommand("exiftool -G1 -s -Interop:all " + s.path()), "");
      // The first combination sets the reference and the other three must give the same text.
      if (reference.empty()) reference = json;
      EXPECT_EQ(json, reference);
    }
}

// Every field of the picture's main EXIF directory that the writer does not make itself
// is in the file's main directory as the picture holds it, in either byte order of the
// record and of the file: the text fields (Copyright and the description among them),
// a number, Windows' bytes; the file stays well formed (its tags in order).
TEST(TIFFWriter, TheMainExifFieldsOfThePictureAreKept) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  struct Field {
    const char* name;  // exiftool's, in IFD0
    const char* value;
  };
  const Field fields[] = {{"DocumentName", "Holiday doc"}, {"ImageDescription", "A description"},
                          {"Artist", "Ann Artist"},        {"Rating", "4"},
                          {"Copyright", "(c) Ann 2024"},   {"XPTitle", "Title"},
                          {"ModifyDate", "2024:01:02 03:04:05"}};
  for (int recordOrder = 0; recordOrder <= 1; ++recordOrder)
    for (int fileOrder = 0; fileOrder <= 1; ++fileOrder) {
      SCOPED_TRACE(std::string("record ") + (recordOrder ? "II" : "MM") + ", file " + (fileOrder ? "II" : "MM"));
      const bool le = recordOrder != 0;
      test::Block b(le, 400);
      b.dir(8, {{269, 2, 12, 200},
                {270, 2, 14, 220},
                {306, 2, 20, 300},
                {315, 2, 11, 240},
                {18246, 3, 1, 4},
                {33432, 2, 13, 260},
                {40091, 1, 12, 280}});
      b.text(200, std::string("Holiday doc\0", 12));
      b.text(220, std::string("A description\0", 14));
      b.text(240, std::string("Ann Artist\0", 11));
      b.text(260, std::string("(c) Ann 2024\0", 13));
      // Windows' text is UTF-16 little-endian in a BYTE field, 5 characters and a NUL in 12 bytes.
      // It stays the same in both block orders, and so must come through a big-endian file
      // unswapped.
      b.text(280, std::string("T\0i\0t\0l\0e\0\0\0", 12));
      b.text(300, std::string("2024:01:02 03:04:05\0", 20));
      TIFFSaver s;
      // The IPTC writer and date fill the artist and date only where the picture has none.
      createIPTCRecordIfNeeded(&s.rec()->IPTCPtr);
      test::setText(&s.rec()->IPTCPtr->captionWriter, "WE");
      test::setText(&s.rec()->IPTCPtr->dateCreated, "20250601");
      s.make(Kind::rgb24, 16, 8);
      s.options.setBool(false, "ODSaveTIFFEmbedNameAsDescription");
      parseEXIFBlock(b.bytes.data(), SInt64(b.bytes.size()), 0, 0, 0, &s.rec()->EXIFDataPtr);
      ASSERT_NE(s.rec()->EXIFDataPtr, nullptr);
      s.options.setInteger(fileOrder, "ODSaveTIFFNumberFormat");
      ASSERT_TRUE(s.save());
      // libtiff knows Rating and XPTitle by no name, and says so; nothing else.
      std::string complaints = test::tiffinfoComplaints(s.path());
      // Removes just the lines about these two tags, so a complaint about anything else still
      // fails the comparison with an empty string.
      complaints = std::regex_replace(complaints, std::regex(".*Unknown field with tag (18246|40091) .*\n"), "");
      EXPECT_EQ(complaints, "");
      std::string names;
      for (const Field& f : fields) names += std::string(" -IFD0:") + f.name;
      const std::string json = test::captureCommand("exiftool -j -G1" + names + " " + s.path());
      for (const Field& f : fields) {
        // exiftool's JSON gives a number without quotes and text with them, so Rating needs its
        // own pattern.
        const std::string want = std::string("\"IFD0:") + f.name + "\": " +
                                 (std::string(f.name) == "Rating" ? f.value : "\"" + std::string(f.value) + "\"");
        EXPECT_NE(json.find(want), std::string::npos) << f.name << " was not kept: " << json;
      }
      // Looks only for the warning about tag order; other remarks of the validation do not fail
      // the test.
      const std::string warnings = test::captureCommand("exiftool -validate -warning -a " + s.path());
      EXPECT_EQ(warnings.find("out of sequence"), std::string::npos) << warnings;
    }
}

TEST(TIFFWriter, ARewriteOfAPictureReadFromATIFFKeepsItsPagesOwnFields) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  // The fields exiftool reads of the main directory, but those of the strips' layout.
  const auto fieldsOf = [](const std::string& path) {
    // The fields of the strip layout are left out because the rewritten strips may lie elsewhere
    // in the file. Everything else in the main directory, the compression included, is compared as
    // exiftool prints it.
    std::string out = test::captureCommand("exiftool -a -G1 -s -IFD0:all -x IFD0:StripOffsets -x IFD0:StripByteCounts "
                                           "-x IFD0:RowsPerStrip " + path);
    return out;
  };
  struct Case {
    const char* what;
    int compression;  // the source's save-option code
    int sourceOrder, fileOrder;
    const char* edit;  // exiftool's arguments for the source
  };
  const Case cases[] = {
      {"LZW, page number, white point and primaries", 3, 1, 1,
       "-IFD0:PageNumber='2 3' -IFD0:WhitePoint='0.3127 0.329' "
       "-IFD0:PrimaryChromaticities='0.64 0.33 0.3 0.6 0.15 0.06'"},
      {"Deflate with predictor into the other byte order", int(kTIFFCompressionDeflateWithPredictor), 0, 1,
       "-IFD0:PageNumber='0 1' -IFD0:WhitePoint='0.3457 0.3585'"},
      {"a resolution of no unit", 2, 1, 0, "-IFD0:ResolutionUnit=None -IFD0:XResolution=3 -IFD0:YResolution=2"},
      {"no resolution, a unit of none", 1, 1, 1, "-IFD0:XResolution= -IFD0:YResolution= -IFD0:ResolutionUnit=None"},
      {"no resolution and no unit", 1, 0, 0, "-IFD0:XResolution= -IFD0:YResolution= -IFD0:ResolutionUnit="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIFFSaver s;
    s.make(Kind::rgb24, 24, 16);
    s.options.setInteger(c.compression, "ODSaveTIFFCompression");
    s.options.setInteger(c.sourceOrder, "ODSaveTIFFNumberFormat");
    s.options.setBool(false, "ODSaveTIFFEmbedNameAsDescription");
    ASSERT_TRUE(s.save("src.tif"));
    // exiftool adds to the source what a save does not produce by itself here, so these fields can
    // be in the second file only by having been read from the first. The listing to compare with
    // is therefore taken after the edit.
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original " + std::string(c.edit) + " " + s.path("src.tif")));
    const std::string before = fieldsOf(s.path("src.tif"));
    // The picture as read from it, with an IPTC date that is no date of the file.
    s.rec()->originalRef = s.folder.ref("src.tif");
    // Together with originalRef this makes the picture one that was read from the first page of
    // src.tif; the pixels still come from the saver's image.
    s.rec()->AktSeite = 0;
    createIPTCRecordIfNeeded(&s.rec()->IPTCPtr);
    test::setText(&s.rec()->IPTCPtr->dateCreated, "20250601");
    // Keeps an IPTC block out of the rewritten file, as the source has none and the listings must
    // be equal.
    s.options.setBool(false, "ODSaveTIFFEmbedIPTC");
    // This "none" is set without kTIFFCompressionChosenKey, so it counts as the untouched default:
    // the LZW source has to come out as LZW again.
    s.options.setInteger(1, "ODSaveTIFFCompression");
    s.options.setInteger(c.fileOrder, "ODSaveTIFFNumberFormat");
    ASSERT_TRUE(s.save());
    EXPECT_EQ(fieldsOf(s.path()), before);
    EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
  }
}

// A picture read from a JPEG whose resolution had no unit (JFIF unit 0, else EXIF unit
// "none") keeps it as a shape: the numbers as they stood and no unit, never 72 per inch.
TEST(TIFFWriter, AJPEGsResolutionOfNoUnitIsKept) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  struct Case {
    const char* what;
    int jfifUnit;        // -1: the source has no JFIF header
    int exifUnit;        // 0: the picture has no EXIF resolution
    const char* fields;  // exiftool's IFD0 unit, X and Y resolution
  };
  // The JFIF header always says 3 by 2 and the EXIF block 5 by 4, so the numbers in the file show
  // which source was used. With JFIF in inches the result is 72, the record's own Xdpi and Ydpi,
  // and not the header's numbers.
  const Case cases[] = {
      {"JFIF aspect 3:2", 0, 0, "None 3 2"},
      {"EXIF unit none 5:4, no JFIF", -1, 1, "None 5 4"},
      {"JFIF aspect before an EXIF density", 0, 2, "None 3 2"},
      {"JFIF in inches", 1, 0, "inches 72 72"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIFFSaver s;
    s.make(Kind::rgb24, 16, 8);
    std::string head("\xFF\xD8", 2);
    if (c.jfifUnit >= 0)
      head += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x02", 11) + char(c.jfifUnit) +
              std::string("\x00\x03\x00\x02\x00\x00", 6);
    // The file is only a start marker, the optional JFIF segment and an end marker. It needs no
    // picture, because the pixels saved come from the saver's context. The segment's length 16
    // covers the name, version, unit, both densities and an empty thumbnail.
    s.folder.write("src.jpg", head + "\xFF\xD9");
    s.rec()->originalRef = s.folder.ref("src.jpg");
    s.rec()->AktSeite = 0;
    if (c.exifUnit) {
      test::Block b(true, 200);
      // The unit under test is the inline value of tag 296; the resolutions are the rationals 5/1
      // at offset 100 and 4/1 at offset 108.
      b.dir(8, {{282, 5, 1, 100}, {283, 5, 1, 108}, {296, 3, 1, UInt32(c.exifUnit)}});
      b.put32(100, 5), b.put32(104, 1), b.put32(108, 4), b.put32(112, 1);
      parseEXIFBlock(b.bytes.data(), SInt64(b.bytes.size()), 0, 0, 0, &s.rec()->EXIFDataPtr);
      ASSERT_NE(s.rec()->EXIFDataPtr, nullptr);
    }
    ASSERT_TRUE(s.save());
    EXPECT_EQ(test::captureCommand("exiftool -s3 -IFD0:ResolutionUnit -IFD0:XResolution -IFD0:YResolution -sep ' ' "
                                   "-p '$IFD0:ResolutionUnit $IFD0:XResolution $IFD0:YResolution' " + s.path()),
              std::string(c.fields) + "\n");
    EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
  }
}

// A rewrite keeps the page's own compression only where the user chose none: "none" as
// the untouched default keeps it, "none" the user chose writes uncompressed.
TEST(TIFFWriter, ARewriteKeepsThePagesCompressionUnlessTheUserChoseOne) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "tiffinfo");
  struct Case {
    const char* what;
    int source;     // the source page's save-option code
    int compression;  // the option as the save finds it; -1: no option at all
    bool chosen;
    const char* scheme;  // tiffinfo's name of the written compression
  };
  // The mark matters only for "none": PackBits is written with and without it. A removed option
  // reads as 0, which gives PackBits for a new picture, but for one read from a TIFF page it keeps
  // the page's LZW.
  const Case cases[] = {
      {"no option, LZW source", 3, -1, false, "LZW"},
      {"untouched none, LZW source", 3, 1, false, "LZW"},
      {"untouched none, Deflate source", 7, 1, false, "AdobeDeflate"},
      {"chosen none, LZW source", 3, 1, true, "None"},
      {"chosen none, Deflate source", 7, 1, true, "None"},
      {"chosen PackBits, LZW source", 3, 2, true, "PackBits"},
      {"PackBits without the mark, LZW source", 3, 2, false, "PackBits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIFFSaver s;
    s.make(Kind::rgb24, 24, 16);
    s.options.setInteger(c.source, "ODSaveTIFFCompression");
    ASSERT_TRUE(s.save("src.tif"));
    s.rec()->originalRef = s.folder.ref("src.tif");
    s.rec()->AktSeite = 0;
    if (c.compression < 0)
      s.options.removeObjectForKey("ODSaveTIFFCompression");
    else
      s.options.setInteger(c.compression, "ODSaveTIFFCompression");
    // Set after src.tif was written and before the rewrite, so it affects only the second save.
    s.options.setBool(c.chosen, kTIFFCompressionChosenKey);
    ASSERT_TRUE(s.save());
    const std::string info = test::captureCommand("tiffinfo " + s.path() + " 2>&1");
    EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme + "\n"), std::string::npos) << info;
    EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
  }
}

TEST(TIFFWriter, ProfileXmpAndPathsAreEmbedded) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  const std::string profilePath = std::string(OD_SOURCE_DIR) + "/Resources/Profiles";
  std::string icc;
  // Takes whichever profile the directory yields first; any will do, since the embedded one is
  // compared with the bytes of this same file.
  for (const auto& entry : std::filesystem::directory_iterator(profilePath))
    if (entry.path().extension() == ".icc" || entry.path().extension() == ".icm") {
      icc = entry.path().string();
      break;
    }
  ASSERT_FALSE(icc.empty());
  for (int order = 0; order <= 1; ++order) {
    TIFFSaver s;
    s.make(Kind::rgb24, 12, 6);
    s.options.setInteger(order, "ODSaveTIFFNumberFormat");
    s.rec()->ProfileValid = 1;
    s.document->setProfileURL(icc);
    // The line ends are carriage returns on purpose: the file must hold the packet with line
    // feeds, and at the same length.
    const std::string packet = "<?xpacket begin=''?>\r<x:xmpmeta xmlns:x='adobe:ns:meta/'>\r</x:xmpmeta>\r"
                               "<?xpacket end='w'?>";
    s.rec()->XMPHdl = NewHandle(Size(packet.size()));
    std::memcpy(*s.rec()->XMPHdl, packet.data(), packet.size());
    s.rec()->PathAnz = 1;
    T_PSResPathRecS& path = s.rec()->PathArr[0];
    path.ResIndex = 2000;
    path.NameHdl = NewHandle(6);
    // A Pascal string: the length byte 5 and five characters, 6 bytes in all.
    std::memcpy(*path.NameHdl, "\x05Path1", 6);
    path.DataLen = 26;
    path.DataHdl = NewHandle(26);
    std::memset(*path.DataHdl, 7, 26);
    // Resources the file held that the writer does not make (a copyright flag, a global
    // altitude) and the record's URL go back beside the paths.
    const UInt8 flag = 1, altitude[4] = {0, 0, 0, 20};
    addCarriedImageResource(1034, nullptr, &flag, 1, &s.rec()->IPTCPtr);
    addCarriedImageResource(1049, nullptr, altitude, 4, &s.rec()->IPTCPtr);
    test::setText(&s.rec()->IPTCPtr->url, "http://x.y/");
    ASSERT_TRUE(s.save());
    EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
    EXPECT_EQ(test::captureCommand("exiftool -s3 -Photoshop:CopyrightFlag -Photoshop:GlobalAltitude -Photoshop:URL " +
                                   s.path()),
              "True\n20\nhttp://x.y/\n");
    const Bytes profile = test::readFileBytes(icc);
    EXPECT_EQ(test::captureCommand("exiftool -b -ICC_Profile " + s.path()), std::string(profile.begin(), profile.end()));
    std::string expectedXMP = packet;
    std::replace(expectedXMP.begin(), expectedXMP.end(), '\r', '\n');
    const RawEntry xmp = rawEntry(s.file(), 700);
    ASSERT_TRUE(xmp.found);
    const Bytes f = s.file();
    EXPECT_EQ(std::string(f.begin() + xmp.value, f.begin() + xmp.value + xmp.count), expectedXMP);
    // The path last: "8BIM", ID 2000, the name padded to even, 26 bytes.
    const RawEntry res = rawEntry(f, 34377);
    ASSERT_TRUE(res.found);
    // 42 is the size of the path's block: 4 for "8BIM", 2 for the ID, 6 for the name, 4 for the
    // data length and 26 for the data. Name and data are both even, so no padding is added.
    ASSERT_GE(res.count, 42u);
    // Counted from the end of the resources, because the carried ones and the URL stand in front
    // and their size need not be known. The expected bytes are big-endian for both file orders,
    // 2000 being 07 D0.
    const Bytes block(f.begin() + res.value + res.count - 42, f.begin() + res.value + res.count);
    Bytes want = {'8', 'B', 'I', 'M', 0x07, 0xD0, 5, 'P', 'a', 't', 'h', '1', 0, 0, 0, 26};
    want.insert(want.end(), 26, 7);
    EXPECT_EQ(block, want);
  }
}

TEST(TIFFWriter, MetadataLargerThanTheDataBufferIsWrittenWhole) {
  REQUIRE_LIBTIFF_TOOLS();
  TIFFSaver s;
  s.make(Kind::grey8, 10, 10);
  std::string packet(3 * 1024 * 1024, 'x');
  // Replaces four characters with four, so the packet stays at exactly 3 MiB.
  packet.replace(0, 4, "<x/>");
  s.rec()->XMPHdl = NewHandle(Size(packet.size()));
  std::memcpy(*s.rec()->XMPHdl, packet.data(), packet.size());
  ASSERT_TRUE(s.save());
  EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
  const Bytes f = s.file();
  const RawEntry xmp = rawEntry(f, 700);
  ASSERT_EQ(xmp.count, packet.size());
  EXPECT_TRUE(std::equal(packet.begin(), packet.end(), f.begin() + xmp.value));
  EXPECT_EQ(test::tiff2rgbaPixels(s.path(), s.path("rgba.tif")), s.expectedRGBA());
}

// ---- Alpha ---------------------------------------------------------------------------------

TEST(TIFFWriter, UnassociatedAlphaCarriesStraightColours) {
  struct Case {
    int premultipliedOption;
    UInt32 extraSamples;
  };
  for (const Case c : {Case{0, 2}, Case{1, 1}}) {
    TIFFSaver s;
    s.make(Kind::rgba32, 4, 1);
    // Colour 200, 100, 40 at alpha 128 everywhere.
    auto* p = static_cast<UInt8*>(CGBitmapContextGetData(s.image));
    auto* a = static_cast<UInt8*>(CGBitmapContextGetData(getCurrentAlphaContext(s.document.get())));
    // The document's alpha context is inverted, so alpha 128 is stored as 127. Byte 0 of each
    // pixel is the unused one of the XRGB layout and keeps its value.
    for (int x = 0; x < 4; ++x) p[4 * x + 1] = 200, p[4 * x + 2] = 100, p[4 * x + 3] = 40, a[x] = 255 - 128;
    s.options.setInteger(c.premultipliedOption, "ODTIFFPremultiplied");
    ASSERT_TRUE(s.save());
    const TestTiff t = readTestTiff(s.file());
    EXPECT_EQ(t.tag(338, 0), c.extraSamples);
    ASSERT_EQ(t.data.size(), 16u);
    // ExtraSamples 2 means straight colours, which stay at 200, 100 and 40. With 1 they are
    // multiplied by alpha: 200 * 128 / 255 is 100, and the others become 50 and 20.
    const int scale = c.extraSamples == 2 ? 255 : 128;
    EXPECT_NEAR(t.data[0], 200 * scale / 255, 1);
    EXPECT_NEAR(t.data[1], 100 * scale / 255, 1);
    EXPECT_NEAR(t.data[2], 40 * scale / 255, 1);
    EXPECT_EQ(t.data[3], 128);
    // The caller's context is as it was.
    EXPECT_EQ(p[1], 200);
  }
}

// ---- Saves that fail ------------------------------------------------------------------------

struct OldFile {
  // Only a reference: the saver has to outlive the OldFile.
  TIFFSaver& s;
  Bytes before;
  explicit OldFile(TIFFSaver& saver) : s(saver) {
    // 5000 equal bytes that are no TIFF file, so a partly written or replaced target cannot be
    // mistaken for the old one.
    before = Bytes(5000, 0x5A);
    test::writeFileBytes(s.path(), before);
  }
  /// The old file as it was and nothing else in the folder.
  void expectUntouched() {
    EXPECT_EQ(s.file(), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(s.folder.path)) names.push_back(e.path().filename());
    // Comparing the whole list of names catches a leftover temporary under any name, and a missing
    // out.tif too.
    EXPECT_EQ(names, std::vector<std::string>{"out.tif"});
  }
};

// A progress callback that asks for a stop at the first report from 50 to 100. Earlier reports
// pass, so the save is well under way when it is cancelled, and codes outside the range are left
// alone.
void cancelAtHalf(SInt16 code, void*, const std::string*, UInt8* cancel) {
  if (code >= 50 && code <= 100) *cancel = 1;
}

TEST(TIFFWriter, AFailedOrCancelledSaveLeavesTheOldFileAndNoTemporary) {
  struct Cancel {
    const char* what;
    int compression;
    bool stripes;
  };
  for (const Cancel c : {Cancel{"cancelled after half of the strips", 1, true},
                         Cancel{"cancelled inside the LZW coder of a single strip", 3, false}}) {
    SCOPED_TRACE(c.what);
    TIFFSaver s;
    // A row is 900 bytes, so 9 rows go into an 8 KB strip and the picture has 23 strips; the
    // striped case is thus stopped between strips, with part of the data already produced.
    s.make(Kind::rgb24, 300, 200);
    s.options.setInteger(c.compression, "ODSaveTIFFCompression");
    s.options.setBool(c.stripes, "ODSaveTIFFStripeStream");
    OldFile old(s);
    int unused = 0;
    ProgressReporter* reporter = createProgressReporter(cancelAtHalf, &unused);
    EXPECT_FALSE(s.save("out.tif", 1, reporter));
    finishProgressReporter(&reporter);
    old.expectUntouched();
  }
  {
    SCOPED_TRACE("the disk fills up");
    TIFFSaver s;
    // Uncompressed by default, the pixels alone take 360000 bytes, well over the limit of 100000
    // set below, so the write must fail part of the way. The old file of 5000 bytes is written
    // before the limit applies.
    s.make(Kind::rgb24, 400, 300);
    OldFile old(s);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // returns an error instead, as it would on a full disk.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without privileges.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = s.save();
    // Limit and signal handler are restored before anything is checked, so a failed expectation
    // cannot leave them behind for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok);
    old.expectUntouched();
  }
  {
    SCOPED_TRACE("a folder without write permission");
    TIFFSaver s;
    s.make(Kind::grey8, 30, 30);
    OldFile old(s);
    namespace fs = std::filesystem;
    // Takes away the right to create or rename files in the folder, while the old file itself
    // stays writable for its owner. For that user, a save that wrote into the file directly would
    // succeed and fail the test.
    fs::permissions(s.folder.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    fs::permissions(s.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    if (geteuid() == 0) {
      // Permissions do not stop root: the save runs in a child that is nobody.
      const pid_t child = fork();
      if (child == 0) {
        // The group goes first, because after setuid the process may no longer change it. Status 2
        // reports that the privileges could not be dropped and counts as a failure in the parent.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        // _exit ends the child without running destructors or the test framework's exit work,
        // which belong to the parent and its folder. Status 0 means the save was refused as
        // expected, 1 that it went through.
        _exit(s.save() ? 1 : 0);
      }
      int status = -1;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_FALSE(s.save());
    }
    // Gives write permission back, without which the folder's contents could not be removed later.
    fs::permissions(s.folder.path, fs::perms::owner_all);
    old.expectUntouched();
  }
}

TEST(TIFFWriter, CMYKModeWritesItsPlatesAtTheirDepthAndItsAlphaAsAFifthSample) {
  REQUIRE_LIBTIFF_TOOLS();
  for (const Kind kind : {Kind::rgb24, Kind::rgba32, Kind::rgb48, Kind::rgba64}) {
    SCOPED_TRACE(test::kindName(kind));
    const bool alpha = kind == Kind::rgba32 || kind == Kind::rgba64;
    TIFFSaver s;
    s.make(kind, 10, 10);
    // The constructor sets the mode to 4 (RGB), and this changes it to CMYK before the save. The
    // source image stays RGB; the plates are fetched from the document afterwards.
    s.rec()->FarbModus = 5;
    ASSERT_TRUE(s.save());
    EXPECT_EQ(test::tiffinfoComplaints(s.path()), "");
    CGContextRef plates = getCMYKContext(s.document.get());
    ASSERT_NE(plates, nullptr);
    // Four components to a pixel: 32 bits give 8 for each plate, 64 give 16.
    const UInt32 bits = UInt32(CGBitmapContextGetBitsPerPixel(plates) / 4);
    const UInt32 samples = alpha ? 5 : 4;
    const TestTiff t = readTestTiff(s.file());
    EXPECT_EQ(t.tag(262, 0), 5u);
    EXPECT_EQ(t.tag(277, 0), samples);
    EXPECT_EQ(t.tag(258, 0), bits);
    EXPECT_EQ(t.tag(338, 0), alpha ? 2u : 0u);
    // 100 pixels without row padding: with alpha at 16 bits that is 100 * 5 * 2 = 1000 bytes.
    ASSERT_EQ(t.data.size(), 100u * samples * bits / 8);
    // The plates as they are, each pixel's alpha after them.
    const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(plates));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(plates), bytes = bits / 8;
    const bool little = t.littleEndian;
    for (std::size_t y = 0; y < 10; ++y)
      for (std::size_t x = 0; x < 10; ++x) {
        const std::uint8_t* out = t.data.data() + (y * 10 + x) * samples * bytes;
        for (std::size_t k = 0; k < 4 * bytes; ++k) {
          // The context keeps 16-bit plates little-endian, so for a big-endian file k ^ 1 picks
          // the other byte of the pair: 0 and 1 change places, as do 2 and 3. At 8 bits the index
          // stays as it is.
          const std::size_t from = bytes == 2 && !little ? k ^ 1 : k;
          ASSERT_EQ(out[k], p[y * rowBytes + 4 * bytes * x + from]) << x << "," << y << " byte " << k;
        }
        if (alpha) {
          // Compares the first byte of the fifth sample with the 8-bit alpha. At 16 bits this
          // holds when the value is repeated in both bytes, 96 becoming 0x6060, which also makes
          // it the same in either byte order.
          ASSERT_EQ(out[4 * bytes], test::sampleAt(x, y, 3)) << x << "," << y;
        }
      }
  }
}

}  // namespace
}  // namespace od
