/*
 * Builds small brush and pattern files in memory, feeds them to readABRImage and readPATImage, and
 * compares the resulting document with the samples that went in. The builder functions work from
 * the inside out: packed rows go into an item, brush or channel, and those go into a whole file
 * whose length fields come from the finished parts. A Harness supplies the context, document and
 * read arguments, and its document is where the tests look for page, size, format name and pixels.
 * Damaged input is made by cutting a good file at every length. The last test sends the same kinds
 * of file through the built program and expects the pixels the readers give.
 */
#include "Backend/Formats/Photoshop/BrushesAndPatterns.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Photoshop/PSDTestSupport.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::psdPut16;
using test::psdPut32;
using Bytes = test::PSDBytesT;

// One read's surroundings. The members initialise in the order they stand: the core is started
// first, then the context is made, and the document is created from that context, so they must not
// be reordered.
struct Harness {
  T_ParameterRec* params = test::startCoreAsInstalled();
  std::shared_ptr<ODBPrivateContextManager> context = test::makeJobContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  // The arguments hold bare pointers to the file bytes, context, document and sub-image state. A
  // temporary file is fine inside the call expression that reads it, but arguments kept in a
  // variable need a file that outlives them.
  CodecReadArgs args(const Bytes& file, const std::string& name, SubImageState* sub, int mode = 1) {
    CodecReadArgs a;
    a.context = context.get();
    a.document = document.get();
    a.bytes = file.data();
    a.length = SInt64(file.size());
    a.fileName = name;
    a.alertKind = mode;
    a.subImageState = sub;
    return a;
  }
  // Verfahren is a length-prefixed string: byte 0 holds the count and the text starts at byte 1.
  std::string verfahren() { return std::string(reinterpret_cast<char*>(rec()->Verfahren + 1), rec()->Verfahren[0]); }
  /// The grey level of every pixel (the red byte of the document's RGBA).
  Bytes levels() {
    const Bytes rgba = test::documentRGBA(document.get());
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i]);
    return out;
  }
};

/// PackBits rows: each row as literal runs of its bytes, with the counts table first.
Bytes packedRows(const Bytes& samples, std::size_t w, std::size_t h, int countError = 0) {
  Bytes counts, rows;
  for (std::size_t y = 0; y < h; ++y) {
    // The PackBits header n announces n + 1 literal bytes, so a row of 3 gets header 2 and takes 4
    // bytes. The whole row is one run, which limits w to 1 to 128.
    Bytes row = {UInt8(w - 1)};
    row.insert(row.end(), samples.begin() + std::ptrdiff_t(y * w), samples.begin() + std::ptrdiff_t((y + 1) * w));
    // Only the first row's stored count is falsified; the row bytes themselves stay right. With w
    // = 3 and an error of -1 the table says 3 where 4 bytes follow.
    psdPut16(counts, UInt32(int(row.size()) + (y == 0 ? countError : 0)));
    rows.insert(rows.end(), row.begin(), row.end());
  }
  counts.insert(counts.end(), rows.begin(), rows.end());
  return counts;
}

Bytes ramp(std::size_t n, UInt8 seed) {
  // Neighbouring samples differ by 7, so shifted or swapped pixels show up. Values wrap at 256:
  // with seed 200 the ninth sample is 0.
  Bytes b;
  for (std::size_t i = 0; i < n; ++i) b.push_back(UInt8(seed + 7 * i));
  return b;
}

/// A version 6 brush item (subversion 1): 47 bytes passed over, the rectangle, depth,
/// compression and data.
Bytes abr6Item(std::size_t w, std::size_t h, const Bytes& samples, bool packBits) {
  // The samples follow 66 bytes of fields: the 47, four 32-bit rectangle values (top, left,
  // bottom, right), a 16-bit depth and one compression byte.
  Bytes body(47, 0);
  psdPut32(body, 0);
  psdPut32(body, 0);
  psdPut32(body, UInt32(h));
  psdPut32(body, UInt32(w));
  psdPut16(body, 8);
  body.push_back(packBits ? 1 : 0);
  if (packBits) {
    const Bytes p = packedRows(samples, w, h);
    body.insert(body.end(), p.begin(), p.end());
  } else {
    body.insert(body.end(), h, 0);  // raw samples start height bytes after the compression
    body.insert(body.end(), samples.begin(), samples.end());
  }
  Bytes item;
  // The stored length leaves out the padding that rounds the item up to a multiple of four. A raw
  // 4 × 3 brush has a body of 66 + 3 + 12 = 81 bytes; with the length field that is 85, padded to
  // 88. The next item starts after the padding, not at the stored length.
  psdPut32(item, UInt32(body.size()));
  item.insert(item.end(), body.begin(), body.end());
  while (item.size() % 4) item.push_back(0);
  return item;
}

Bytes abr6File(const std::vector<Bytes>& items) {
  Bytes f;
  psdPut16(f, 6);
  psdPut16(f, 1);
  // Another section with two bytes of data stands before "samp", so the brushes do not follow the
  // version numbers directly.
  f.insert(f.end(), {'8', 'B', 'I', 'M', 'd', 'e', 's', 'c'});
  psdPut32(f, 2);
  f.insert(f.end(), {0, 0});
  Bytes samp;
  for (const Bytes& i : items) samp.insert(samp.end(), i.begin(), i.end());
  f.insert(f.end(), {'8', 'B', 'I', 'M', 's', 'a', 'm', 'p'});
  psdPut32(f, UInt32(samp.size()));
  f.insert(f.end(), samp.begin(), samp.end());
  return f;
}

/// A version 1 sampled brush (type 2) or computed one (type 1, diameter).
Bytes abr1Brush(std::size_t w, std::size_t h, const Bytes& samples, bool packBits) {
  Bytes body = {0, 0, 0, 0, 0, 25, 0};
  psdPut16(body, 0);
  psdPut16(body, 0);
  psdPut16(body, UInt32(h));
  psdPut16(body, UInt32(w));
  // These 16 bytes stay zero, so the brush size can come only from the 16-bit rectangle before
  // them. The compression below takes two bytes here, against one in a version 6 item.
  body.insert(body.end(), 16, 0);
  psdPut16(body, 8);
  psdPut16(body, packBits ? 1 : 0);
  if (packBits) {
    const Bytes p = packedRows(samples, w, h);
    body.insert(body.end(), p.begin(), p.end());
  } else {
    body.insert(body.end(), h, 0);
    body.insert(body.end(), samples.begin(), samples.end());
  }
  Bytes b;
  psdPut16(b, 2);
  psdPut32(b, UInt32(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes abr1File(const std::vector<Bytes>& brushes) {
  Bytes f;
  psdPut16(f, 1);
  psdPut16(f, UInt32(brushes.size()));
  for (const Bytes& b : brushes) f.insert(f.end(), b.begin(), b.end());
  return f;
}

TEST(PhotoshopBrushes, VersionSixBrushesPageThroughInverted) {
  const Bytes a = ramp(12, 1), b = ramp(6, 90), c = ramp(20, 200);
  const Bytes file = abr6File({abr6Item(4, 3, a, false), abr6Item(3, 2, b, true), abr6Item(5, 4, c, true)});
  // One state serves all three reads while each pass makes a new document. The reads run with
  // alert kind 1, and the state carried between them is what leads from page 0 to 1 to 2.
  SubImageState sub{};
  const struct {
    std::size_t w, h;
    const Bytes* samples;
  } want[] = {{4, 3, &a}, {3, 2, &b}, {5, 4, &c}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Harness h;
    ASSERT_TRUE(readABRImage(h.args(file, "set.abr", &sub)));
    EXPECT_EQ(h.rec()->Seiten, 3);
    EXPECT_EQ(h.rec()->AktSeite, i);
    EXPECT_EQ(h.rec()->Breite, SInt64(want[i].w));
    EXPECT_EQ(h.rec()->Hoehe, SInt64(want[i].h));
    EXPECT_EQ(h.verfahren(), "ABR - Brush (version 6)");
    // Version 6 samples arrive inverted: the first brush's first sample, 1, becomes grey level
    // 254.
    Bytes inverted;
    for (UInt8 v : *want[i].samples) inverted.push_back(UInt8(255 - v));
    EXPECT_EQ(h.levels(), inverted);
  }
  // The same bytes under another name are not this reader's.
  Harness other;
  EXPECT_FALSE(readABRImage(other.args(file, "set.png", nullptr)));
}

TEST(PhotoshopBrushes, VersionOneBrushesByTheirSizesAndComputedBrushes) {
  const Bytes c = ramp(6, 40);
  // The brushes differ in size and packing, so the third is found only if the two before it are
  // passed over by their own lengths.
  const Bytes file = abr1File({abr1Brush(2, 2, ramp(4, 1), false), abr1Brush(5, 1, ramp(5, 9), true),
                               abr1Brush(3, 2, c, true)});
  SubImageState sub{};
  sub.next = 2;  // the third brush, as the interactive open asks for it
  Harness h;
  ASSERT_TRUE(readABRImage(h.args(file, "v1.ABR", &sub, 0)));
  EXPECT_EQ(h.rec()->AktSeite, 2);
  EXPECT_EQ(h.rec()->Breite, 3);
  EXPECT_EQ(h.verfahren(), "ABR - Brush");
  EXPECT_EQ(h.levels(), c);  // not inverted

  // A computed brush carries no samples, only 14 bytes of parameters (6 + 2 + 6). Its diameter of
  // 10 is expected to give an image of 20 × 20.
  Bytes computed;
  psdPut16(computed, 1);
  psdPut32(computed, 14);
  computed.insert(computed.end(), {0, 0, 0, 0, 0, 25});
  psdPut16(computed, 10);
  computed.insert(computed.end(), 6, 0);
  Harness round;
  ASSERT_TRUE(readABRImage(round.args(abr1File({computed}), "round.abr", nullptr)));
  EXPECT_EQ(round.rec()->Breite, 20);
  EXPECT_EQ(round.rec()->Hoehe, 20);
  EXPECT_EQ(round.rec()->BitsProPixel, 8);
}

TEST(PhotoshopBrushes, TablesBeyondTheirLimitsAndDamagedFilesAreDeclined) {
  std::vector<Bytes> many(kABRMaxItems + 1, abr6Item(1, 1, {5}, false));
  Harness h;
  EXPECT_FALSE(readABRImage(h.args(abr6File(many), "many.abr", nullptr)));
  // Up to 255 brushes are shown; a file of more is declined.
  std::vector<Bytes> limit(255, abr6Item(1, 1, {5}, false));
  Harness ok;
  EXPECT_TRUE(readABRImage(ok.args(abr6File(limit), "limit.abr", nullptr)));
  limit.push_back(limit.front());
  Harness over;
  EXPECT_FALSE(readABRImage(over.args(abr6File(limit), "over.abr", nullptr)));
  // Every shorter piece ends without a read past its data.
  Harness piece;
  for (const Bytes& whole : {abr6File({abr6Item(3, 2, ramp(6, 1), true)}), abr1File({abr1Brush(2, 3, ramp(6, 1), true)})})
    for (std::size_t n = 0; n < whole.size(); ++n) {
      // A new document for each cut keeps one read's result from reaching the next, while the
      // context is reused. The return value is ignored because the point is only that the read
      // ends within its data.
      piece.document = ODDocumentData::create(piece.context.get());
      // The piece is copied into a vector of exactly n bytes, so a read past it leaves the
      // allocation instead of landing in the rest of the whole file. The first piece is empty, and
      // its data pointer may be null.
      const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
      readABRImage(piece.args(cut, "cut.abr", nullptr));
    }
}

/// One pattern: mode, rectangle and channels (depth 8 or 16; PackBits or raw).
struct TestPattern {
  // The tests fill this struct by position, so the order of the fields matters. The modes they use
  // are 1 for grey, 2 for indexed and 3 for RGB; at depth 16 each plane holds two bytes per
  // sample, high byte first.
  UInt32 mode = 3;
  std::size_t w = 3, h = 2;
  std::vector<Bytes> planes;
  UInt16 depth = 8;
  bool packBits = false;
  int countError = 0;
};

Bytes patFile(const std::vector<TestPattern>& patterns) {
  Bytes f = {'8', 'B', 'P', 'T'};
  psdPut16(f, 1);
  psdPut32(f, UInt32(patterns.size()));
  for (const TestPattern& p : patterns) {
    Bytes body;
    psdPut32(body, p.mode);
    psdPut16(body, UInt32(p.h));
    psdPut16(body, UInt32(p.w));
    // The name's length counts 16-bit characters, not bytes: 2 stands for the four bytes that
    // follow.
    psdPut32(body, 2);
    body.insert(body.end(), {0, 'a', 0, 'b'});
    body.insert(body.end(), {3, 'i', 'd', '1'});
    if (p.mode == 2) {
      // The palette is stored as 256 reds, then 256 greens, then 256 blues. Index 10 therefore
      // means red 10, green 245 and blue 5, which the indexed case below expects.
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) body.push_back(UInt8(c == 0 ? i : c == 1 ? 255 - i : i / 2));
      body.insert(body.end(), 4, 0);
    }
    // The channel list is built apart because its byte length is written before it; the body is
    // handled the same way.
    Bytes list;
    psdPut32(list, 0);
    psdPut32(list, 0);
    psdPut32(list, UInt32(p.h));
    psdPut32(list, UInt32(p.w));
    psdPut32(list, UInt32(p.planes.size()));
    for (const Bytes& plane : p.planes) {
      // None of a channel's fields gives the byte length of its data. Where it ends follows from
      // the rectangle and depth or, when packed, from decoding the rows.
      psdPut32(list, 1);
      psdPut32(list, 0);
      list.insert(list.end(), 4, 0);
      psdPut32(list, 0);
      psdPut32(list, 0);
      psdPut32(list, UInt32(p.h));
      psdPut32(list, UInt32(p.w));
      psdPut16(list, p.depth);
      list.push_back(p.packBits ? 1 : 0);
      Bytes data = plane;
      // Rows are packed by bytes, not samples: 3 samples of 16 bits make a row of 6.
      if (p.packBits) data = packedRows(plane, p.w * p.depth / 8, p.h, p.countError);
      list.insert(list.end(), data.begin(), data.end());
    }
    psdPut32(body, 3);
    psdPut32(body, UInt32(list.size()));
    body.insert(body.end(), list.begin(), list.end());
    psdPut32(f, UInt32(body.size()));
    f.insert(f.end(), body.begin(), body.end());
  }
  return f;
}

TEST(PhotoshopPatterns, EveryModeAndDepthReadsItsPlanes) {
  const Bytes r = ramp(6, 10), g = ramp(6, 70), b = ramp(6, 140);
  Bytes wide;  // 16-bit samples: the high byte counts
  // The low byte is the complement of the high one (10 is followed by 245), so taking the wrong
  // byte cannot pass unnoticed.
  for (UInt8 v : r) wide.insert(wide.end(), {v, UInt8(255 - v)});
  struct Case {
    const char* what;
    TestPattern pattern;
    Bytes red, green, blue;
  } cases[] = {
      {"RGB raw", {3, 3, 2, {r, g, b}}, r, g, b},
      {"RGB PackBits with a wrong row count", {3, 3, 2, {r, g, b}, 8, true, -1}, r, g, b},
      {"grey", {1, 3, 2, {r}}, r, r, r},
      {"16-bit grey", {1, 3, 2, {wide}, 16}, r, r, r},
      {"indexed", {2, 3, 2, {r}}, r, [&] { Bytes x; for (UInt8 v : r) x.push_back(UInt8(255 - v)); return x; }(),
       [&] { Bytes x; for (UInt8 v : r) x.push_back(UInt8(v / 2)); return x; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    // The pattern is the second of the file: the first is passed over by its list length.
    SubImageState sub{};
    sub.next = 1;
    ASSERT_TRUE(readPATImage(h.args(patFile({TestPattern{1, 2, 2, {ramp(4, 0)}}, c.pattern}), "p.pat", &sub, 0)));
    EXPECT_EQ(h.rec()->Seiten, 2);
    EXPECT_EQ(h.rec()->AktSeite, 1);
    EXPECT_EQ(h.verfahren(), "Photoshop Pattern");
    const Bytes rgba = test::documentRGBA(h.document.get());
    // Six pixels of four bytes. This must hold before the loop below indexes the pixels; alpha is
    // not compared.
    ASSERT_EQ(rgba.size(), 24u);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(rgba[4 * i], c.red[i]) << i;
      EXPECT_EQ(rgba[4 * i + 1], c.green[i]) << i;
      EXPECT_EQ(rgba[4 * i + 2], c.blue[i]) << i;
    }
  }
  // Mode 4 is not a pattern mode; a pattern taller than the row table is declined.
  Harness cmyk;
  // All four planes are supplied, so a lack of data gives no reason to decline the file.
  EXPECT_FALSE(readPATImage(cmyk.args(patFile({TestPattern{4, 3, 2, {r, g, b, r}}}), "c.pat", nullptr)));
  Harness tall;
  EXPECT_FALSE(readPATImage(
      tall.args(patFile({TestPattern{1, 1, std::size_t(kPATMaxRows + 1), {ramp(std::size_t(kPATMaxRows + 1), 0)}}}),
                "t.pat", nullptr)));
  const Bytes whole = patFile({TestPattern{3, 3, 2, {r, g, b}, 8, true}});
  Harness piece;
  for (std::size_t n = 0; n < whole.size(); ++n) {
    piece.document = ODDocumentData::create(piece.context.get());
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    readPATImage(piece.args(cut, "cut.pat", nullptr));
  }
}

// The program opens a brush set and a pattern file (their first page) and converts them
// to the pixels the readers give.
TEST(PhotoshopBrushesProgram, TheProgramConvertsBrushesAndPatterns) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  const Bytes r = ramp(6, 10), g = ramp(6, 70), b = ramp(6, 140);
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"set.abr", abr6File({abr6Item(4, 3, ramp(12, 1), true), abr6Item(3, 2, ramp(6, 90), false)})},
      {"tiles.pat", patFile({TestPattern{3, 3, 2, {r, g, b}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::writeFileBytes(folder.file(c.name), c.file));
    Harness h;
    const CodecReadArgs args = h.args(c.file, c.name, nullptr);
    // The fifth letter of the name picks the reader: "set.abr" has an 'a' there, "tiles.pat" an
    // 's'. A new case must fit this test.
    ASSERT_TRUE(c.name[4] == 'a' ? readABRImage(args) : readPATImage(args));
    // The expected pixels come from the reader itself, so this checks that the program agrees with
    // it; whether those pixels are right is settled by the tests above.
    EXPECT_EQ(test::convertedByProgram(folder, folder.file(c.name)), test::documentRGBA(h.document.get()));
  }
}

}  // namespace
}  // namespace od
