// Chyron Liberty Paint, IMQ, BodyPaint 3D and PaperPort MAX pictures: their decoders over files built
// from the formats' layouts (IMQ's Huffman coding by a Python writer of its own), the
// edge cases of each, our Chyron writer's files read back, and every file through format
// detection, its load index and the real ordalith's conversion to PNG.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Further/B3D/B3DReader.h"
#include "Backend/Formats/Further/ChyronIMDecoder.h"
#include "Backend/Formats/Further/IMQDecoder.h"
#include "Backend/Formats/Further/PaperPort/PaperPortTestSupport.h"
#include "Backend/Formats/Minor/DecoderReaders.h"
#include "Backend/Formats/Minor/Legacy/IBLT2BChyron.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Utils/ODGWorld.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

void putLE16At(Bytes& b, std::size_t at, UInt32 v) {
  if (b.size() < at + 2) b.resize(at + 2, 0);
  b[at] = UInt8(v), b[at + 1] = UInt8(v >> 8);
}

struct ChyronLayout {
  int imageWidth, imageHeight, left = 0, fromBottom = 0, canvasWidth = 0, canvasHeight = 0;
  Bytes runs;
  std::vector<std::array<UInt8, 4>> pixels;  // R, G, B, A as the stream holds them
  int kind = 15;
  bool noHeaderEntry = false;
};

// A colour record entry, the image header entry, the end; the header at 64, the pixel
// stream after it, the run counts last.
Bytes chyronFile(const ChyronLayout& c) {
  Bytes b(64, 0);
  putLE16At(b, 0, 0xDDCC);
  std::size_t entry = 8;
  if (!c.noHeaderEntry) {
    putLE16At(b, entry, 0x41), putLE16At(b, entry + 2, 1), putLE16At(b, entry + 4, 40);
    entry += 8;
    putLE16At(b, entry, 0x21), putLE16At(b, entry + 2, 1), putLE16At(b, entry + 4, 64);
  }
  const std::size_t h = 64;
  b.resize(h + 58, 0);
  putLE16At(b, h + 4, UInt16(c.imageWidth)), putLE16At(b, h + 6, UInt16(c.imageHeight));
  putLE16At(b, h + 8, UInt32(c.kind));
  putLE16At(b, h + 16, UInt16(c.left)), putLE16At(b, h + 18, UInt16(c.fromBottom));
  putLE16At(b, h + 34, UInt16(c.canvasWidth)), putLE16At(b, h + 36, UInt16(c.canvasHeight));
  for (const auto& p : c.pixels) b.insert(b.end(), p.begin(), p.end());
  const UInt32 runsAt = UInt32(b.size());
  putLE16At(b, h + 54, runsAt & 0xFFFF), putLE16At(b, h + 56, runsAt >> 16);
  b.insert(b.end(), c.runs.begin(), c.runs.end());
  return b;
}

struct DecodedChyron {
  int result = -9;
  SInt64 width = 0, height = 0;
  bool cut = false;
  Bytes pixels;  // A, R, G, B rows, packed
};

DecodedChyron decodeChyron(const Bytes& file) {
  DecodedChyron d;
  ODGWorld* world = nullptr;
  SInt64 bits = 0;
  d.result = decodeChyronIMImage(file.data(), SInt64(file.size()), &world, &d.width, &d.height, &bits, &d.cut);
  if (world) {
    for (SInt64 y = 0; y < world->height; ++y)
      d.pixels.insert(d.pixels.end(), world->pixels + y * world->rowBytes,
                      world->pixels + y * world->rowBytes + 4 * world->width);
    EXPECT_EQ(bits, 32);
  }
  disposeODGWorld(&world);
  return d;
}

Bytes argb(std::initializer_list<std::array<UInt8, 4>> rgba) {
  Bytes b;
  for (const auto& p : rgba) b.insert(b.end(), {p[3], p[0], p[1], p[2]});
  return b;
}

TEST(ChyronIMDecoder, RunsPlacementAndCanvas) {
  const std::array<UInt8, 4> p1{10, 20, 30, 255}, p2{40, 50, 60, 128}, p3{70, 80, 90, 255}, q{1, 2, 3, 4};
  const Bytes z(4, 0);
  {
    // 3 x 2 at column 1, one row above the bottom of a 5 x 4 canvas: a literal run of
    // three, then a repeat of three; A, R, G, B on the canvas.
    const DecodedChyron d = decodeChyron(chyronFile({3, 2, 1, 1, 5, 4, {0x82, 0x02}, {p1, p2, p3, q}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.width, 5);
    EXPECT_EQ(d.height, 4);
    Bytes want(5 * 4 * 4, 0);
    const Bytes row1 = argb({p1, p2, p3}), row2 = argb({q, q, q});
    std::copy(row1.begin(), row1.end(), want.begin() + (1 * 5 + 1) * 4);
    std::copy(row2.begin(), row2.end(), want.begin() + (2 * 5 + 1) * 4);
    EXPECT_EQ(d.pixels, want);
    EXPECT_FALSE(d.cut);
  }
  {
    // A canvas height field below the image's: the canvas takes the image height, and
    // the placement puts the first row above it (not written).
    const DecodedChyron d = decodeChyron(chyronFile({1, 2, 0, 0, 1, 1, {0x80, 0x80}, {p1, p2}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.height, 2);
    Bytes want = argb({p2});
    want.insert(want.end(), z.begin(), z.end());
    EXPECT_EQ(d.pixels, want);
  }
  {
    // A literal run of 128 in a row of 2 takes only two pixels; the next row starts with
    // the next run byte and the third stream pixel.
    const DecodedChyron d = decodeChyron(chyronFile({2, 2, 0, 0, 2, 2, {0xFF, 0x01}, {p1, p2, p3}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, argb({p1, p2, p3, p3}));
  }
  {
    // Height 0: the cleared canvas of the fields' size.
    const DecodedChyron d = decodeChyron(chyronFile({4, 0, 0, 0, 6, 3, {}, {}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.pixels, Bytes(6 * 3 * 4, 0));
  }
  {
    // Streams that end early: the rows so far, and the cut said.
    const DecodedChyron d = decodeChyron(chyronFile({2, 3, 0, 0, 2, 3, {0x01}, {p1}}));
    ASSERT_EQ(d.result, 0);
    EXPECT_TRUE(d.cut);
  }
  // No image header entry, another header kind, another signature.
  ChyronLayout none{1, 1, 0, 0, 1, 1, {0x00}, {p1}};
  none.noHeaderEntry = true;
  EXPECT_EQ(decodeChyron(chyronFile(none)).result, -1);
  ChyronLayout kind{1, 1, 0, 0, 1, 1, {0x00}, {p1}};
  kind.kind = 14;
  EXPECT_EQ(decodeChyron(chyronFile(kind)).result, -1);
  Bytes other = chyronFile({1, 1, 0, 0, 1, 1, {0x00}, {p1}});
  other[0] = 0xCD;
  EXPECT_EQ(decodeChyron(other).result, -1);
  // A canvas of 32767 squared in a file of a hundred bytes is more than its data.
  EXPECT_EQ(decodeChyron(chyronFile({1, 1, 0, 0, 32767, 32767, {0x00}, {p1}})).result, kODGWorldBufferFailed);
  // Hostile table and offsets: never a read past the bytes.
  for (std::size_t cut = 0; cut < 140; cut += 3) {
    Bytes file = chyronFile({3, 2, 1, 1, 5, 4, {0x82, 0x02}, {p1, p2, p3, q}});
    file.resize(std::min(cut, file.size()));
    decodeChyron(file);
  }
}

TEST(ChyronIMDecoder, OurWritersFilesReadBack) {
  RGBPicture p = test::redCornerPicture(37, 23, 5);
  test::CodecHarness h;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(p)));
  ASSERT_EQ(test::openedWithLoadIndex(h, 1, folder.file("in.ppm")).width, 37);
  test::WriteTarget target;
  ASSERT_TRUE(writeChyronIMImage(
      target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), "x.IM")));
  EXPECT_EQ(test::readWith(readChyronIMImage, test::readFileBytes(target.folder.file("x.IM")), "x.IM"), p);
  // The reader takes only .IM files.
  EXPECT_EQ(test::readWith(readChyronIMImage, test::readFileBytes(target.folder.file("x.IM")), "x.raw").width, 0);
}

// ---- IMQ ------------------------------------------------------------------------------------

struct IMQFixture {
  Bytes file, raw;
};

IMQFixture imqFixture(const test::ScratchFolder& folder, int lines, bool odd = false) {
  const std::string script = std::string(OD_SOURCE_DIR) + "/Backend/Formats/Minor/imq_fixture.py";
  const std::string name = "f" + std::to_string(lines) + (odd ? "odd" : "");
  if (!test::shell("/usr/bin/python3 " + script + " " + folder.file(name + ".imq") + " " + folder.file(name + ".raw") +
                   " " + std::to_string(lines) + (odd ? " odd" : "")))
    return {};
  return {test::readFileBytes(folder.file(name + ".imq")), test::readFileBytes(folder.file(name + ".raw"))};
}

void imqRecord(Bytes& b, const Bytes& data) {
  b.push_back(UInt8(data.size())), b.push_back(UInt8(data.size() >> 8));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() % 2) b.push_back(0);
}

TEST(IMQDecoder, HuffmanLinesAsTheirWriterCodedThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  test::ScratchFolder folder;
  Bytes pixels(std::size_t(kIMQSide * kIMQSide));
  SInt64 lines = 0;
  for (bool odd : {false, true}) {
    SCOPED_TRACE(odd ? "odd label records, ENDX ends nothing" : "plain label");
    const IMQFixture f = imqFixture(folder, 800, odd);
    ASSERT_FALSE(f.file.empty());
    std::fill(pixels.begin(), pixels.end(), 0x5A);
    ASSERT_EQ(decodeIMQImage(f.file.data(), SInt64(f.file.size()), pixels.data(), kIMQSide, &lines), 1);
    EXPECT_EQ(lines, 800);
    EXPECT_EQ(pixels, f.raw);
  }
  {
    // Line records that end after 10 lines: 10 rows decoded.
    const IMQFixture f = imqFixture(folder, 10);
    std::fill(pixels.begin(), pixels.end(), 0);
    ASSERT_EQ(decodeIMQImage(f.file.data(), SInt64(f.file.size()), pixels.data(), kIMQSide, &lines), 1);
    EXPECT_EQ(lines, 10);
    EXPECT_TRUE(std::equal(f.raw.begin(), f.raw.end(), pixels.begin()));
    // Through the reader: the picture opens, the rows beyond black.
    test::CodecHarness h;
    ASSERT_TRUE(readIMQImage(h.args(f.file, "m.imq")));
    const RGBPicture shown = test::documentPicture(h);
    ASSERT_EQ(shown.width, 800);
    EXPECT_EQ(shown.rgb[0], f.raw[0]);
    EXPECT_EQ(shown.rgb[std::size_t(3 * 800 * 799)], 0);
  }
  {
    // A file cut inside its histograms decodes nothing; one cut anywhere never reads past.
    const IMQFixture f = imqFixture(folder, 4);
    for (std::size_t cut = 0; cut < f.file.size(); cut += 97) {
      const int result = decodeIMQImage(f.file.data(), SInt64(cut), pixels.data(), kIMQSide, nullptr);
      if (cut < 2000) {
        EXPECT_EQ(result, 0) << cut;
      }
    }
    EXPECT_EQ(decodeIMQImage(f.file.data(), SInt64(f.file.size()), pixels.data(), kIMQSide, nullptr), 1);
  }
}

TEST(IMQDecoder, OneCodeAndOneByteLines) {
  // A histogram of one code (5): every difference is 5. A one-byte line is one pixel.
  Bytes b;
  imqRecord(b, {'E', 'N', 'D'});
  imqRecord(b, Bytes(10, 1));
  imqRecord(b, Bytes(10, 2));
  Bytes area(2048, 0);
  area[4 * 4] = 9;  // code 5
  imqRecord(b, Bytes(area.begin(), area.begin() + 836));
  imqRecord(b, Bytes(area.begin() + 836, area.begin() + 1672));
  imqRecord(b, Bytes(area.begin() + 1672, area.begin() + 2048));
  imqRecord(b, Bytes(3, 7));
  imqRecord(b, {100, 0x00});
  imqRecord(b, {200});
  Bytes pixels(std::size_t(kIMQSide * kIMQSide), 0);
  SInt64 lines = 0;
  ASSERT_EQ(decodeIMQImage(b.data(), SInt64(b.size()), pixels.data(), kIMQSide, &lines), 1);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ((Bytes(pixels.begin(), pixels.begin() + 10)), (Bytes{100, 95, 90, 85, 80, 75, 70, 65, 60, 0}));
  // The second line is one pixel; the rest keep the line before's values.
  EXPECT_EQ((Bytes(pixels.begin() + 800, pixels.begin() + 804)), (Bytes{200, 95, 90, 85}));
}

// ---- BodyPaint 3D ---------------------------------------------------------------------------

/// Typed big-endian values of a B3D stream.
struct B3DWriter {
  Bytes b{'A', 'C', '4', 'D', 'B', 'o', 'd', 'y'};
  void be32(UInt32 v) { test::putBE(b, v, 4); }
  B3DWriter& begin(UInt32 id, UInt32 level) { return b.push_back(1), be32(id), be32(level), *this; }
  B3DWriter& end() { return b.push_back(2), *this; }
  B3DWriter& i32(SInt32 v) { return b.push_back(15), be32(UInt32(v)), *this; }
  B3DWriter& byte(UInt8 v) { return b.push_back(12), b.push_back(v), *this; }
  B3DWriter& f32() { return b.push_back(19), be32(0x3F800000), *this; }
  B3DWriter& boolean(bool v) { return b.push_back(21), b.push_back(v ? 1 : 0), *this; }
  B3DWriter& memory(const Bytes& m) {
    b.push_back(128), be32(UInt32(m.size()));
    b.insert(b.end(), m.begin(), m.end());
    return *this;
  }
  B3DWriter& string(const std::string& s) {
    b.push_back(130), be32(UInt32(2 * s.size()));
    for (char c : s) b.push_back(0), b.push_back(UInt8(c));
    return *this;
  }
};

constexpr UInt32 fourCC(const char (&c)[5]) {
  return UInt32(UInt8(c[0])) << 24 | UInt32(UInt8(c[1])) << 16 | UInt32(UInt8(c[2])) << 8 | UInt8(c[3]);
}

/// PackBits as literal runs of at most 128 bytes.
Bytes packBits(const Bytes& row) {
  Bytes out;
  for (std::size_t at = 0; at < row.size(); at += 128) {
    const std::size_t n = std::min<std::size_t>(128, row.size() - at);
    out.push_back(UInt8(n - 1));
    out.insert(out.end(), row.begin() + long(at), row.begin() + long(at + n));
  }
  return out;
}

struct B3DTexture {
  int width = 100, height = 50, format = 4;
  int layerType = 0;      // 0: no layer
  bool shortRow = false;  // row 7's green block decodes to one byte short
  int pixelLevel = 2;
};

UInt8 textureSample(int x, int y, int c) { return UInt8((x * 5 + y * 3 + c * 70) % 256); }

Bytes b3dFile(const B3DTexture& t) {
  B3DWriter w;
  const int channels = t.format == 2 ? 1 : 3;
  w.begin(502, 0).begin(fourCC("BdTx"), 1).i32(t.width).i32(t.height).i32(t.format).end();
  // An unknown chunk with a nested one: skipped whole.
  w.begin(fourCC("Xtra"), 0).begin(7, 0).i32(1).memory({1, 2, 3}).end().string("abc").end();
  w.begin(fourCC("BdVx"), UInt32(t.pixelLevel)).i32(0).i32(0).i32(t.width).i32(t.height).i32(channels);
  for (int y = 0; y < t.height; ++y)
    for (int c = 0; c < channels; ++c) {
      Bytes row;
      for (int x = 0; x < t.width; ++x) row.push_back(textureSample(x, y, c));
      if (t.shortRow && y == 7 && c == 1) row.pop_back();
      w.byte(1).memory(packBits(row));
    }
  w.end();
  if (t.layerType) {
    const int perPixel = t.layerType == 2 ? 1 : t.layerType == 3 ? 2 : t.layerType == 4 ? 3 : 4;
    w.begin(599, 0).begin(110100, 0).begin(501, 0);
    w.begin(fourCC("BdLy"), 0).i32(t.layerType).memory({}).i32(0).f32().boolean(false).i32(0).i32(0);
    w.string("Layer").i32(0).i32(0).boolean(true).end();
    w.begin(fourCC("BdVx"), 1).i32(0).i32(0).i32(t.width).i32(1).i32(perPixel);
    for (int c = 0; c < perPixel; ++c) {
      const UInt8 v = t.layerType == 4 ? UInt8(30 * (c + 1)) : UInt8(40 + c);
      w.byte(0).memory(Bytes(std::size_t(t.width), v));
    }
    w.end().end().end().end();
  }
  w.end();
  return w.b;
}

struct DecodedB3D {
  bool ok = false, hasAlpha = false, truncated = false;
  SInt64 width = 0, height = 0;
  Bytes pixels;
  int error = 0;
};

DecodedB3D decodeB3D(const Bytes& file) {
  DecodedB3D d;
  ODGWorld* world = nullptr;
  d.ok = readB3DData(file.data(), SInt64(file.size()), &world, &d.hasAlpha, &d.truncated);
  if (world) {
    d.width = world->width, d.height = world->height;
    for (SInt64 y = 0; y < world->height; ++y)
      d.pixels.insert(d.pixels.end(), world->pixels + y * world->rowBytes,
                      world->pixels + y * world->rowBytes + 4 * world->width);
  }
  disposeODGWorld(&world);
  return d;
}

TEST(B3DReader, TextureLayersAndTheirEdges) {
  {
    // 100 x 50, three PackBits channels: the colours in bytes 1 to 3, opaque, no layer.
    const DecodedB3D d = decodeB3D(b3dFile({}));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.width, 100);
    ASSERT_EQ(d.height, 50);
    EXPECT_FALSE(d.hasAlpha);
    for (int y : {0, 17, 49})
      for (int x : {0, 33, 99}) {
        const UInt8* p = d.pixels.data() + (y * 100 + x) * 4;
        EXPECT_EQ((Bytes(p, p + 4)), (Bytes{255, textureSample(x, y, 0), textureSample(x, y, 1), textureSample(x, y, 2)}))
            << x << "," << y;
      }
  }
  {
    // A layer of type 4: (30, 60, 90) gives byte 0 the value 60.
    const DecodedB3D d = decodeB3D(b3dFile({100, 50, 4, 4}));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.hasAlpha);
    EXPECT_EQ(d.pixels[0], 60);
    EXPECT_EQ(d.pixels[4 * 99], 60);
    EXPECT_EQ(d.pixels[4 * 100], 255);  // the row no layer row reaches
  }
  {
    // Type 7: the flag, byte 0 untouched; type 3 takes the second byte.
    const DecodedB3D seven = decodeB3D(b3dFile({100, 50, 4, 7}));
    ASSERT_TRUE(seven.ok);
    EXPECT_TRUE(seven.hasAlpha);
    EXPECT_EQ(seven.pixels[0], 255);
    EXPECT_EQ(decodeB3D(b3dFile({100, 50, 4, 3})).pixels[0], 41);
  }
  {
    // A PackBits block one byte short: that channel of that row is 0.
    const DecodedB3D d = decodeB3D(b3dFile({100, 50, 4, 0, true}));
    ASSERT_TRUE(d.ok);
    const UInt8* p = d.pixels.data() + (7 * 100 + 5) * 4;
    EXPECT_EQ((Bytes(p, p + 4)), (Bytes{255, textureSample(5, 7, 0), 0, textureSample(5, 7, 2)}));
  }
  // Grey (format 2) into all three bytes.
  EXPECT_EQ(decodeB3D(b3dFile({4, 2, 2})).pixels[1], textureSample(0, 0, 0));
  // Format 3 and a pixel chunk of too low a level are refused.
  EXPECT_FALSE(decodeB3D(b3dFile({100, 50, 3})).ok);
  EXPECT_FALSE(decodeB3D(b3dFile({100, 50, 4, 0, false, 1})).ok);
  // An empty file, another type id.
  EXPECT_FALSE(decodeB3D(Bytes{}).ok);
  Bytes other = b3dFile({});
  other[4] = 'X';
  EXPECT_FALSE(decodeB3D(other).ok);
  // A file that ends inside its pixels: the rows that arrived, said cut.
  Bytes cut = b3dFile({});
  cut.resize(cut.size() / 2);
  const DecodedB3D c = decodeB3D(cut);
  EXPECT_TRUE(c.truncated);
  EXPECT_EQ(c.width, 100);
  // A texture of 2^30 squared in a small file is never made.
  B3DWriter huge;
  huge.begin(502, 0).begin(fourCC("BdTx"), 1).i32(1 << 30).i32(1 << 30).i32(4).end().end();
  EXPECT_FALSE(decodeB3D(huge.b).ok);
}

TEST(B3DReader, StringsAndHostileNesting) {
  // A string of 6 bytes is 3 characters.
  B3DWriter s;
  s.string("abc");
  Bytes stream = s.b;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("s.b3d"), stream));
  B3DFile file;
  ASSERT_TRUE(openB3DFile(file, fourCC("Body"), folder.file("s.b3d")));
  B3DString text;
  ASSERT_TRUE(file.readString(&text));
  EXPECT_EQ(text.length(), 3);
  EXPECT_EQ(text.at(2), 'c');
  EXPECT_EQ(text.at(3), 0);
  // Layer lists nested 10,000 deep, and an unknown chunk nested 100,000 deep: read or
  // skipped without exhausting the stack.
  for (UInt32 id : {110100u, 77u}) {
    B3DWriter w;
    const int depth = id == 77u ? 100000 : 10000;
    w.begin(502, 0).begin(fourCC("BdTx"), 1).i32(2).i32(2).i32(4).end().begin(599, 0);
    for (int i = 0; i < depth; ++i) w.begin(id, 0);
    for (int i = 0; i < depth; ++i) w.end();
    w.end().end();
    const DecodedB3D d = decodeB3D(w.b);
    EXPECT_TRUE(d.ok) << id;
    EXPECT_EQ(d.width, 2);
  }
}

// ---- Through the user's roads ---------------------------------------------------------------

TEST(DecoderReaders, FilesOpenByDetectionByIndexAndThroughOrdalith) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::haveTool("pngtopnm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  test::ScratchFolder folder;
  const std::array<UInt8, 4> red{200, 10, 20, 255}, blue{5, 6, 250, 255};
  const IMQFixture imq = imqFixture(folder, 800);
  ASSERT_FALSE(imq.raw.empty());
  RGBPicture imqPicture{800, 800, {}};
  for (UInt8 v : imq.raw) imqPicture.rgb.insert(imqPicture.rgb.end(), {v, v, v});
  RGBPicture texture{100, 50, {}};
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      texture.rgb.insert(texture.rgb.end(), {textureSample(x, y, 0), textureSample(x, y, 1), textureSample(x, y, 2)});
  struct Sample {
    const char* name;
    std::string fileName;
    SInt32 loadIndex;
    Bytes file;
    RGBPicture expected;
  } samples[] = {
      {"Chyron", "a.IM", 171, chyronFile({2, 2, 0, 0, 2, 2, {0x81, 0x01}, {red, blue, blue}}),
       {2, 2, {200, 10, 20, 5, 6, 250, 5, 6, 250, 5, 6, 250}}},
      {"IMQ", "a.imq", 131, imq.file, imqPicture},
      {"B3D", "a.b3d", 169, b3dFile({}), texture},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.name);
    const std::string path = folder.file(s.fileName);
    ASSERT_TRUE(test::writeFileBytes(path, s.file));
    test::CodecHarness byIndex, detected;
    EXPECT_EQ(test::openedWithLoadIndex(byIndex, s.loadIndex, path), s.expected) << "load index " << s.loadIndex;
    EXPECT_EQ(test::openedWithLoadIndex(detected, 1, path), s.expected) << "format detection";
    const std::string out = folder.file("out.png"), log = folder.file("ordalith.log");
    std::remove(out.c_str());
    ASSERT_TRUE(test::convertWithProgram(path, out, "PNG", log)) << test::captureCommand("cat " + log);
    EXPECT_EQ(test::netpbmPicture(folder, "pngtopnm " + out), s.expected);
  }
}

// A 2-page PaperPort document, its first page bi-level (one coded tile), its second a
// plainly stored grey tile; the page chooser is not asked, so the first page opens.
TEST(DecoderReaders, PaperPortFirstPageOpensByDetectionByIndexAndThroughOrdalith) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::haveTool("pngtopnm"), "netpbm");
  test::ScratchFolder folder;
  const int width = 21, height = 7;
  std::vector<std::vector<std::uint8_t>> rows(height, std::vector<std::uint8_t>(24, 0));
  RGBPicture expected{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool black = x < width && (x * 3 + y * 5) % 7 < 3;
      rows[std::size_t(y)][std::size_t(x)] = black;
      if (x < width) expected.rgb.insert(expected.rgb.end(), 3, black ? 0 : 255);
    }
  test::MAXImage bilevel{width, height, 1, 300, 3, height, 1, 1, {{0, 'C', test::maxBilevelTile(rows)}}, 1, 5};
  test::MAXImage grey{2, 1, 8, 300, 2, 1, 1, 1, {{0, 'D', {0, 255}}}, 2, 5};
  const std::string path = folder.file("scan.max");
  ASSERT_TRUE(test::writeFileBytes(path, test::maxFile({bilevel, grey})));
  test::CodecHarness byIndex, detected;
  EXPECT_EQ(test::openedWithLoadIndex(byIndex, 202, path), expected) << "load index 202";
  EXPECT_EQ(byIndex.verfahren(), "PaperPort (.MAX)");
  EXPECT_EQ(byIndex.rec()->Seiten, 2);
  EXPECT_EQ(test::openedWithLoadIndex(detected, 1, path), expected) << "format detection";
  const std::string out = folder.file("out.png"), log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(path, out, "PNG", log)) << test::captureCommand("cat " + log);
  EXPECT_EQ(test::netpbmPicture(folder, "pngtopnm " + out), expected);
  // A file named .max that is none is declined, not opened blank.
  const std::string other = folder.file("other.max");
  ASSERT_TRUE(test::writeFileBytes(other, test::Bytes(300, 7)));
  test::CodecHarness refused;
  EXPECT_EQ(test::openedWithLoadIndex(refused, 202, other), RGBPicture{});
}

}  // namespace
}  // namespace od
