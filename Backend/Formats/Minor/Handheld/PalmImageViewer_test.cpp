// Palm image viewer databases: files of ImageMagick read as it reads them, the database
// frame's limits, the pieces and colour tables built by hand from the layout, and the
// "PDB (Palm)" writers' files read back by our reader (the photo database's JPEG by Pillow).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Backend/Formats/Minor/Handheld/PalmDatabase.h"
#include "Backend/Formats/Minor/Handheld/PalmImageViewer.h"
#include "Backend/Formats/Minor/Handheld/PalmPaint.h"
#include "Backend/Formats/Minor/Handheld/PalmWriters.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/TealPaint.h"
#include "Platform/CarbonCore/Files.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

void putPalmBE(Bytes& b, std::size_t at, UInt32 v, int n) {
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = UInt8(v >> (8 * (n - 1 - i)));
}

/// A record database of the records, stored in the file in the given order (the list
/// keeps the record order).
Bytes palmDatabaseFile(const char* type, const char* creator, const std::vector<Bytes>& records,
                   std::vector<std::size_t> order = {}) {
  if (order.empty())
    for (std::size_t i = 0; i < records.size(); ++i) order.push_back(i);
  Bytes b(78 + 8 * records.size() + 2, 0);
  std::memcpy(b.data(), "picture", 7);
  std::memcpy(b.data() + 60, type, 4);
  std::memcpy(b.data() + 64, creator, 4);
  putPalmBE(b, 76, UInt32(records.size()), 2);
  for (std::size_t i : order) {
    putPalmBE(b, 78 + 8 * i, UInt32(b.size()), 4);
    b.insert(b.end(), records[i].begin(), records[i].end());
  }
  return b;
}

/// A one-record picture: the 58-byte header (variant, compression, type byte, size),
/// then the data.
Bytes palmSmallPicture(int variant, int compression, int type, int width, int height, const Bytes& data) {
  Bytes r(58, 0);
  r[32] = UInt8(variant << 3 | compression), r[33] = UInt8(type);
  putPalmBE(r, 54, UInt32(width), 2);
  putPalmBE(r, 56, UInt32(height), 2);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

/// A piece of a picture in pieces: the 70-byte header, then the data.
Bytes palmPiece(int variant, int compression, int type, int index, int count, int width, int height, const Bytes& data) {
  Bytes r(70, 0);
  r[32] = UInt8(variant << 3 | compression), r[33] = UInt8(type);
  putPalmBE(r, 42, UInt32(index), 2);
  putPalmBE(r, 44, UInt32(count), 2);
  putPalmBE(r, 46, UInt32(data.size()), 4);
  putPalmBE(r, 66, UInt32(width), 2);
  putPalmBE(r, 68, UInt32(height), 2);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

TEST(PalmImageViewer, FilesOfImageMagickReadAsItReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("ppmtoppm"), "netpbm");
  test::ScratchFolder folder;
  const char* makes[] = {
      "convert -size 37x21 gradient:white-black -colorspace gray -colors 2",
      "convert -size 37x21 gradient:white-black -colorspace gray -colors 4",
      "convert -size 37x21 gradient:white-black -colorspace gray -colors 16",
      "convert -size 160x161 plasma:fractal -seed 4 -colorspace gray -colors 16",
  };
  int i = 0;
  for (const char* make : makes) {
    SCOPED_TRACE(make);
    const std::string path = folder.file("m" + std::to_string(i++) + ".pdb");
    ASSERT_TRUE(test::shell(std::string(make) + " -seed 4 " + path + " 2>/dev/null"));
    const RGBPicture ours = test::readWith(readPalmImageViewer, test::readFileBytes(path), "m.pdb");
    const RGBPicture theirs = test::netpbmPicture(folder, "convert " + path + " ppm:-");
    ASSERT_GT(theirs.width, 0);
    EXPECT_EQ(ours, theirs);
  }
}

// netpbm's compressed file reads as pdbimgtopam reads it, and each copy with three bytes
// smashed mid-stream (fixed seed) is damaged for us exactly when pdbimgtopam refuses it.
TEST(PalmImageViewer, CompressedRunsAreJudgedAsPdbimgtopamJudgesThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pamtopdbimg") && test::haveTool("pdbimgtopam"), "netpbm");
  test::ScratchFolder folder;
  const std::string source = folder.file("g.pgm"), pdb = folder.file("g.pdb");
  ASSERT_TRUE(test::shell("pgmramp -ellipse 160 160 > " + source + " && pamtopdbimg -compressed " + source + " > " +
                          pdb + " 2>/dev/null"));
  const Bytes sound = test::readFileBytes(pdb);
  EXPECT_EQ(test::readWith(readPalmImageViewer, sound, "g.pdb"),
            test::netpbmPicture(folder, "pdbimgtopam " + pdb + " | pamtopnm"));
  std::uint32_t seed = 3;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  int refused = 0;
  for (int k = 0; k < 12; ++k) {
    Bytes damaged = sound;
    const std::size_t at = sound.size() / 3 + next() % (sound.size() * 2 / 3 - 4);
    for (std::size_t j = 0; j < 3; ++j) damaged[at + j] ^= UInt8(1 + next() % 255);
    const std::string path = folder.file("d.pdb");
    ASSERT_TRUE(test::writeFileBytes(path, damaged));
    const bool peerRefuses = !test::shell("pdbimgtopam " + path + " > /dev/null 2>&1");
    refused += peerRefuses;
    clearIncompleteImageData();
    test::readWith(readPalmImageViewer, damaged, "d.pdb");
    EXPECT_EQ(incompleteImageDataReported(), peerRefuses) << "copy " << k << " at " << at;
  }
  clearIncompleteImageData();
  EXPECT_GT(refused, 0);
}

TEST(PalmImageViewer, FrameLimitsAndLayoutsWorkedByHand) {
  // One 1-bit record of 160 × 160, raw: a white-first grey palette; the top left marked.
  Bytes bits(20 * 160, 0);
  bits[0] = 0x80;
  RGBPicture p = test::readWith(readPalmImageViewer, palmDatabaseFile("vIMG", "View", {palmSmallPicture(0, 0, 1, 160, 160, bits)}));
  ASSERT_EQ(p.width, 160);
  EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 6), Bytes({0, 0, 0, 255, 255, 255}));

  // Run-length: 0x81 0x00 writes two zeros, 0x01 and two bytes copies them (2-bit, 8 × 2).
  p = test::readWith(readPalmImageViewer,
                     palmDatabaseFile("vIMG", "View", {palmSmallPicture(1, 1, 1, 8, 2, {0x81, 0x00, 0x01, 0xE4, 0x1B})}));
  ASSERT_EQ(p.height, 2);
  const auto grey = [&](int x, int y) { return p.rgb[std::size_t(3 * (y * 8 + x))]; };
  EXPECT_EQ(grey(0, 0), 255);
  EXPECT_EQ(grey(0, 1), 0);    // 0xE4: 3, 2, 1, 0
  EXPECT_EQ(grey(3, 1), 255);
  EXPECT_EQ(grey(4, 1), 255);  // 0x1B: 0, 1, 2, 3
  EXPECT_EQ(grey(7, 1), 0);

  // 0 or 1,024 records, another type: not ours.
  for (const Bytes& file : {palmDatabaseFile("vIMG", "View", std::vector<Bytes>(1024, palmSmallPicture(0, 0, 1, 16, 2, Bytes(8, 0)))),
                            palmDatabaseFile("vIMG", "View", {}),
                            palmDatabaseFile("Foto", "View", {palmSmallPicture(0, 0, 1, 16, 2, Bytes(8, 0))})})
    EXPECT_EQ(test::readWith(readPalmImageViewer, file).width, 0);

  // 16-bit 5-6-5 pixels become a colour picture; 0xFFFF is white, 0x07E0 green.
  test::CodecHarness h;
  const Bytes colour = palmDatabaseFile("vIMG", "KSic", {palmPiece(4, 0, 0, 0, 1, 2, 2, {0xFF, 0xFF, 0x07, 0xE0, 0xF8, 0, 0, 0x1F})});
  ASSERT_TRUE(readPalmImageViewer(h.args(colour)));
  EXPECT_EQ(h.rec()->BitsProPixel, 32);
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("KSic"));
  EXPECT_EQ(h.verfahren(), "PDB (Palm)");
  EXPECT_EQ(test::documentPicture(h).rgb, Bytes({255, 255, 255, 0, 255, 0, 255, 0, 0, 0, 0, 255}));
}

TEST(PalmImageViewer, EightBitColourTablesShiftAroundWhite) {
  // The first entry's index 0: every colour one slot up, entry 0 white.
  Bytes table = {0, 2, 0, 10, 20, 30, 1, 40, 50, 60};
  Bytes data = table;
  data.insert(data.end(), {0, 1, 2, 3});
  test::CodecHarness h;
  ASSERT_TRUE(readPalmImageViewer(h.args(palmDatabaseFile("vIMG", "View", {palmSmallPicture(2, 0, 0x80, 2, 2, data)}))));
  const RGBColor* palette = h.rec()->Palette;
  EXPECT_EQ(palette[0].red, 0xFFFF);
  EXPECT_EQ(palette[1].red >> 8, 10);
  EXPECT_EQ(palette[2].red >> 8, 40);
  EXPECT_EQ(palette[3].red, 0);
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("PDB "));
}

TEST(PalmImageViewer, PiecesAreJoinedInPieceOrderAndMissingOnesReported) {
  // Three pieces of two rows of 16-bit pixels (red, green, blue), stored 0, 2, 1.
  const auto rows = [](UInt8 high, UInt8 low) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.insert(b.end(), {high, low});
    return b;
  };
  const std::vector<Bytes> pieces = {palmPiece(4, 0, 0, 0, 3, 2, 6, rows(0xF8, 0x00)),
                                     palmPiece(4, 0, 0, 1, 3, 2, 6, rows(0x07, 0xE0)),
                                     palmPiece(4, 0, 0, 2, 3, 2, 6, rows(0x00, 0x1F))};
  RGBPicture p = test::readWith(readPalmImageViewer, palmDatabaseFile("vIMG", "View", pieces, {0, 2, 1}));
  ASSERT_EQ(p.height, 6);
  const auto rowColour = [&](int y) { return Bytes(p.rgb.begin() + 6 * y, p.rgb.begin() + 6 * y + 3); };
  EXPECT_EQ(rowColour(0), Bytes({255, 0, 0}));
  EXPECT_EQ(rowColour(2), Bytes({0, 255, 0}));
  EXPECT_EQ(rowColour(5), Bytes({0, 0, 255}));

  // Piece 2 missing: the picture opens with black below, marked as partial.
  test::CodecHarness h;
  clearIncompleteImageData();
  ASSERT_TRUE(readPalmImageViewer(h.args(palmDatabaseFile("vIMG", "View", {pieces[0], pieces[1]}))));
  p = test::documentPicture(h);
  EXPECT_EQ(Bytes(p.rgb.begin() + 12, p.rgb.begin() + 15), Bytes({0, 255, 0}));
  EXPECT_EQ(Bytes(p.rgb.end() - 3, p.rgb.end()), Bytes({0, 0, 0}));
  EXPECT_TRUE(incompleteImageDataReported());

  // Compression 2 is refused with its message; a list whose pieces claim the whole file
  // stops gathering.
  EXPECT_EQ(test::readWith(readPalmImageViewer, palmDatabaseFile("vIMG", "View", {palmSmallPicture(1, 2, 0, 8, 2, Bytes(4, 0))})).width, 0);
  Bytes claims = pieces[0];
  putPalmBE(claims, 46, 0x7FFFFFF0, 4);
  clearIncompleteImageData();
  p = test::readWith(readPalmImageViewer, palmDatabaseFile("vIMG", "View", {claims, pieces[1], pieces[2]}));
  EXPECT_EQ(p.height, 6);
  EXPECT_TRUE(incompleteImageDataReported());
}

TEST(PalmImageViewer, HostileListsReadNothingOutsideTheFile) {
  // 1,023 records in 100 bytes; offsets backwards and past the end.
  Bytes b(100, 0);
  std::memcpy(b.data() + 60, "vIMG", 4);
  putPalmBE(b, 76, 1023, 2);
  putPalmBE(b, 78, 90, 4);
  EXPECT_EQ(test::readWith(readPalmImageViewer, b).width, 0);
  std::vector<Bytes> pieces = {palmPiece(4, 1, 0, 0, 3, 2, 2, {0x83, 0xFF}), palmPiece(4, 1, 0, 1, 3, 2, 2, {0x83, 0x00})};
  Bytes file = palmDatabaseFile("vIMG", "View", pieces);
  putPalmBE(file, 86, 0xFFFFFF00, 4);  // the second record past the end
  EXPECT_EQ(test::readWith(readPalmImageViewer, file).width, 2);
  putPalmBE(file, 86, 20, 4);  // before the first
  EXPECT_EQ(test::readWith(readPalmImageViewer, file).width, 2);

  PalmDatabase db;
  ASSERT_TRUE(readPalmDatabase(file.data(), SInt64(file.size()), false, kPalmMaxRecords, &db));
  EXPECT_EQ(db.recordLength(0), 0);  // its next record starts before it
  EXPECT_EQ(db.recordLength(1), SInt64(file.size()) - 20);  // the last runs to the end
}

TEST(PalmDatabase, SixteenBitColourConversions) {
  const struct Case {
    UInt16 in, out;
    bool toRGB555;
  } cases[] = {{0xFFFF, 0x7FFF, true}, {0x07E0, 0x03E0, true}, {0xF800, 0x7C00, true},
               {0x7FFF, 0xFFDF, false}, {0x03E0, 0x07C0, false}, {0x001F, 0x001F, false}};
  for (const Case& c : cases) {
    UInt8 p[2] = {UInt8(c.in >> 8), UInt8(c.in)};
    c.toRGB555 ? convertRGB565ToRGB555(p) : convertRGB555ToRGB565(p);
    EXPECT_EQ(UInt16(p[0] << 8 | p[1]), c.out) << std::hex << c.in;
  }
}

TEST(PalmWriters, RunLengthCodeAndName) {
  const struct Case {
    Bytes in, out;
  } cases[] = {
      {{1, 2, 3, 3, 3, 4}, {0x01, 1, 2, 0x82, 3, 0x00, 4}},
      {{1, 2, 2, 3}, {0x03, 1, 2, 2, 3}},
  };
  for (const Case& c : cases) EXPECT_EQ(encodePalmRuns(c.in.data(), SInt64(c.in.size())), c.out);
  const Bytes equal(300, 7);
  EXPECT_EQ(encodePalmRuns(equal.data(), 300), Bytes({0xFF, 7, 0xFF, 7, 171, 7}));

  const std::vector<UInt8> name = palmDatabaseName(std::string(40, 'a'));
  ASSERT_EQ(name.size(), 32u);
  EXPECT_EQ(std::count(name.begin(), name.end(), 'a'), 31);
  EXPECT_EQ(name[31], 0);
  EXPECT_EQ(palmDatabaseName("\xC3\xA9t\xC3\xA9")[0], 0xE9);  // one byte a character
}

/// Opens a picture through the open road and writes it with the options.
Bytes writePalmPicture(const RGBPicture& p, SInt64 variant, SInt64 compression, test::WriteTarget& target,
                   const std::string& name = "out.pdb") {
  test::CodecHarness source;
  test::ScratchFolder folder;
  if (!test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(p))) return {};
  if (test::openedWithLoadIndex(source, 1, folder.file("in.ppm")).width != p.width) return {};
  target.options.setInteger(variant, "ODSaveOptionPalmVariant");
  target.options.setInteger(compression, "ODSaveOptionFireViewerCompression");
  if (!writePalmDatabase(
          target.args(source.context.get(), source.document.get(), getCurrentImageContext(source.document.get()), name)))
    return {};
  return test::readFileBytes(target.folder.file(name));
}

/// A picture as 5-6-5 keeps it: each component's top five bits (green's sixth bit is 0
/// on the way in), widened again by repeating the top bits of its five or six.
RGBPicture palmQuantised(RGBPicture p) {
  for (std::size_t i = 0; i < p.rgb.size(); ++i) {
    UInt8& v = p.rgb[i];
    const UInt32 c = v >> 3;
    if (i % 3 == 1) {
      const UInt32 g = c << 1;
      v = UInt8(g << 2 | g >> 4);
    } else {
      v = UInt8(c << 3 | c >> 2);
    }
  }
  return p;
}

TEST(PalmWriters, ImageViewerDatabasesReadBack) {
  const RGBPicture picture = test::redCornerPicture(170, 163, 40, 2);
  for (SInt64 compression : {0, 1}) {
    SCOPED_TRACE(compression);
    test::WriteTarget target;
    const Bytes file = writePalmPicture(picture, 0, compression, target);
    ASSERT_GT(file.size(), 78u);
    EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68), "vIMGView");
    EXPECT_EQ(test::largestDifference(test::readWith(readPalmImageViewer, file), palmQuantised(picture)), 0);
  }
  // 160 × 160 raw: rows of 320 bytes, pieces of 32,000 and 19,200.
  test::WriteTarget target;
  const Bytes file = writePalmPicture(test::patternPicture(160, 160, 5), 0, 0, target);
  ASSERT_EQ(file.size(), 78u + 16 + 70 + 32000 + 70 + 19200);
  EXPECT_EQ(file[77], 2);
  PalmDatabase db;
  ASSERT_TRUE(readPalmDatabase(file.data(), SInt64(file.size()), false, kPalmMaxRecords, &db));
  EXPECT_EQ(db.recordLength(0), 70 + 32000);
  EXPECT_EQ(db.recordLength(1), 70 + 19200);
}

TEST(PalmWriters, SmallPicturesGoOntoTheCanvasLowerLeftWithANote) {
  test::NoteRecorder notes;
  const RGBPicture picture = test::redCornerPicture(100, 100, 30, 4);
  test::WriteTarget target;
  const Bytes file = writePalmPicture(picture, 0, 1, target);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(notes.notes.size(), 1u);
  const RGBPicture read = test::readWith(readPalmImageViewer, file);
  ASSERT_EQ(read.width, 160);
  ASSERT_EQ(read.height, 160);
  RGBPicture corner{100, 100, {}};
  for (SInt64 y = 60; y < 160; ++y)
    corner.rgb.insert(corner.rgb.end(), read.rgb.begin() + 3 * 160 * y, read.rgb.begin() + 3 * (160 * y + 100));
  EXPECT_EQ(test::largestDifference(corner, palmQuantised(picture)), 0);
  EXPECT_EQ(read.rgb[0] + read.rgb[1] + read.rgb[2], 0);  // black above it
}

TEST(PalmWriters, PhotoDatabasesHoldTheJPEGInRecordsOf4096Bytes) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  const RGBPicture picture = test::redCornerPicture(300, 200, 40, 6);
  test::WriteTarget target;
  target.options.setInteger(1, "ODSaveOptionUsePalmCreator");
  const Bytes file = writePalmPicture(picture, 1, 1, target, "photo.pdb");
  ASSERT_GT(file.size(), 104u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 9), "photo.jpg");
  EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 68), "FotoFoto");
  const SInt64 n = SInt64(file[76]) << 8 | file[77];
  ASSERT_GE(n, 1);
  Bytes jpeg;
  for (SInt64 i = 0; i < n; ++i) {
    const std::size_t at = std::size_t(file[78 + 8 * i]) << 24 | std::size_t(file[79 + 8 * i]) << 16 |
                           std::size_t(file[80 + 8 * i]) << 8 | file[81 + 8 * i];
    EXPECT_EQ(at, 78 + 8 * std::size_t(n) + 2 + 4104 * std::size_t(i));
    ASSERT_LE(at + 8, file.size());
    EXPECT_EQ(std::string(file.begin() + long(at), file.begin() + long(at) + 4), "DBLK");
    const std::size_t length = std::size_t(file[at + 6]) << 8 | file[at + 7];
    EXPECT_TRUE(length == 4096 || i == n - 1);
    jpeg.insert(jpeg.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
  }
  EXPECT_EQ(jpeg.size(), file.size() - (78 + 8 * std::size_t(n) + 2 + 8 * std::size_t(n)));
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("joined.jpg"), jpeg));
  bool ok = false;
  const std::string size = test::captureCommand(
      "/usr/bin/python3 -c 'from PIL import Image; im = Image.open(\"" + folder.file("joined.jpg") +
          "\").convert(\"RGB\"); print(im.size, im.getpixel((1, 1)))'",
      &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(size.substr(0, 10), "(300, 200)");
  // The temporary JPEG is gone: only the database stands in the folder.
  EXPECT_EQ(test::captureCommand("ls -A " + target.folder.path()), "photo.pdb\n");
  // Our reader joins the records again: the picture ImageMagick decodes from the JPEG.
  test::CodecHarness h;
  ASSERT_TRUE(readPalmPhotoDatabase(h.args(file, "photo.pdb")));
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("Foto"));
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("ppmtoppm"), "ImageMagick and netpbm");
  const RGBPicture theirs = test::netpbmPicture(folder, "convert " + folder.file("joined.jpg") + " ppm:-");
  EXPECT_LE(test::largestDifference(test::documentPicture(h), theirs), 3);
}

TEST(PalmPaint, PhotoRecordsJoinAndBadListsAreDeclined) {
  // A JPEG of 8,193 bytes in records of 4,096, 4,096 and 1, the first at 104, beside a
  // record of another tag that adds nothing.
  test::ScratchFolder folder;
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  ASSERT_TRUE(test::shell("convert -size 64x48 plasma:fractal -seed 3 " + folder.file("p.jpg") + " 2>/dev/null"));
  const Bytes jpeg = test::readFileBytes(folder.file("p.jpg"));
  ASSERT_GT(jpeg.size(), 2u);
  std::vector<Bytes> records;
  for (std::size_t at = 0; at < jpeg.size(); at += 4096) {
    const std::size_t n = std::min<std::size_t>(4096, jpeg.size() - at);
    Bytes r = {'D', 'B', 'L', 'K', 0, 0, 0, 0};
    putPalmBE(r, 4, UInt32(n), 4);
    r.insert(r.end(), jpeg.begin() + long(at), jpeg.begin() + long(at + n));
    records.push_back(r);
  }
  records.push_back(Bytes{'N', 'O', 'T', 'E', 0, 0, 0, 3, 1, 2, 3});
  const RGBPicture theirs = test::netpbmPicture(folder, "convert " + folder.file("p.jpg") + " ppm:-");
  for (const char* type : {"Foto", ".jpg"}) {
    SCOPED_TRACE(type);
    EXPECT_LE(test::largestDifference(test::readWith(readPalmPhotoDatabase, palmDatabaseFile(type, "Foto", records)), theirs),
              3);
  }
  EXPECT_EQ(test::readWith(readPalmPhotoDatabase, palmDatabaseFile("Foto", "View", records)).width, 0);
  Bytes overrun = palmDatabaseFile("Foto", "Foto", records);
  putPalmBE(overrun, 78 + 4 * 0 + 0, UInt32(overrun.size() - 4), 4);  // the first record past the end
  EXPECT_EQ(test::readWith(readPalmPhotoDatabase, overrun).width, 0);
}

TEST(PalmPaint, BitmapStreamsOfPnmtopalmReadAsPalmtopnmReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("pnmtopalm") && test::haveTool("palmtopnm"), "netpbm");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::redCornerPicture(37, 19, 200, 5))));
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && ppmtopgm in.ppm > grey.pgm"));
  std::vector<std::string> makes;
  for (const char* coding : {"", " -scanline_compression", " -rle_compression", " -packbits_compression"}) {
    for (const char* depth : {"1", "2", "4"}) makes.push_back(std::string("pnmtopalm -depth ") + depth + coding + " grey.pgm");
    makes.push_back(std::string("pnmquant 200 in.ppm | pnmtopalm -depth 8 -colormap") + coding);
  }
  makes.push_back("pnmtopalm -depth 16 in.ppm");
  makes.push_back("pnmtopalm -depth 16 -scanline_compression in.ppm");
  makes.push_back("pnmtopalm -depth 16 -rle_compression in.ppm");
  // Coded data above 64 KB, whose 16-bit size word pnmtopalm keeps modulo 65,536.
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && convert -seed 3 -size 400x300 plasma:red-blue large.ppm"));
  for (const char* coding : {" -scanline_compression", " -rle_compression", " -packbits_compression"})
    makes.push_back(std::string("pnmquant 200 large.ppm | pnmtopalm -depth 8 -colormap") + coding);
  int i = 0;
  for (const std::string& make : makes) {
    SCOPED_TRACE(make);
    const std::string path = folder.file("b" + std::to_string(i++) + ".stream");
    if (!test::shell("cd " + folder.path() + " && " + make + " > " + path + " 2>/dev/null")) continue;  // not this netpbm's
    const RGBPicture theirs = test::netpbmPicture(folder, "palmtopnm " + path);
    if (theirs.width == 0) continue;
    const RGBPicture ours = test::readWith(readPalmStreamBitmap, test::readFileBytes(path), "x.stream");
    if (make.find("large") != std::string::npos) {
      EXPECT_GT(test::readFileBytes(path).size(), 65536u);
    }
    // 16-bit colour is held as 15-bit (green loses its sixth bit), palmtopnm keeps 5-6-5.
    if (make.find("-depth 16") != std::string::npos)
      EXPECT_LE(test::largestDifference(ours, theirs), 5);
    else
      EXPECT_EQ(ours, theirs);
  }
  EXPECT_GE(i, 16);
}

// ImageMagick's Palm bitmaps ("palm:", named .palm) of every depth and coding it writes:
// its grey and few-colour pictures announce a colour table they do not hold, and its
// coded 16-bit ones leave the coded size 0.
TEST(PalmPaint, BitmapsOfImageMagickReadAsItReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && convert -seed 4 -size 64x48 plasma:red-blue src.png && "
                          "convert src.png -resize 8x6! small.png"));
  const char* options[] = {"",
                           "-compress RLE",
                           "-compress Fax",
                           "-type palette",
                           "-type palette -compress RLE",
                           "-type palette -compress Fax",
                           "-monochrome",
                           "-monochrome -compress RLE",
                           "-colors 4",
                           "-colors 16 -compress Fax",
                           "-colorspace gray -depth 4"};
  int i = 0;
  for (const char* source : {"src.png", "small.png"}) {
    for (const char* option : options) {
      SCOPED_TRACE(std::string(source) + " " + option);
      const std::string path = folder.file("m" + std::to_string(i++) + ".palm");
      ASSERT_TRUE(test::shell("cd " + folder.path() + " && convert " + source + " " + option + " palm:" + path));
      const RGBPicture theirs = test::netpbmPicture(folder, "convert " + path + " ppm:-");
      ASSERT_GT(theirs.width, 0);
      clearIncompleteImageData();
      const RGBPicture ours = test::readWith(readPalmStreamBitmap, test::readFileBytes(path), "x.palm");
      EXPECT_FALSE(incompleteImageDataReported());
      // 16-bit colour is held as 15-bit (green loses its sixth bit).
      EXPECT_LE(test::largestDifference(ours, theirs), 5);
    }
  }
  // Every index of an 8-bit picture without a table of its own: the system palette's 232
  // colours, as ImageMagick reads them (8 x 29 pixels), and palmtopnm their first 224
  // (it refuses index 231, one short of the count it names).
  Bytes every = {0, 8, 0, 29, 0, 8, 0, 0, 8, 1, 0, 0, 0, 0xFF, 0, 0};
  for (int i = 0; i < 232; ++i) every.push_back(UInt8(i));
  const std::string path = folder.file("every.palm");
  ASSERT_TRUE(test::writeFileBytes(path, every));
  clearIncompleteImageData();
  const RGBPicture ours = test::readWith(readPalmStreamBitmap, every, "x.palm");
  EXPECT_FALSE(incompleteImageDataReported());
  EXPECT_EQ(ours, test::netpbmPicture(folder, "convert " + path + " ppm:-"));
  if (test::haveTool("palmtopnm")) {
    Bytes first(every.begin(), every.begin() + 16 + 8 * 28);
    putPalmBE(first, 2, 28, 2);
    ASSERT_TRUE(test::writeFileBytes(path, first));
    EXPECT_EQ(test::readWith(readPalmStreamBitmap, first, "x.palm"), test::netpbmPicture(folder, "palmtopnm " + path));
  }
  // An index past them is damage, as palmtopnm finds it: the rows from its row on are blank.
  every[16 + 8 * 20 + 3] = 247;
  clearIncompleteImageData();
  const RGBPicture past = test::readWith(readPalmStreamBitmap, every, "x.palm");
  EXPECT_TRUE(damagedImageDataReported());
  EXPECT_NE(incompleteImageDataReason().find("system palette"), std::string::npos) << incompleteImageDataReason();
  ASSERT_EQ(past.rgb.size(), ours.rgb.size());
  const auto rowsAfter = std::ptrdiff_t(3 * 8 * 20);
  EXPECT_TRUE(std::equal(past.rgb.begin(), past.rgb.begin() + rowsAfter, ours.rgb.begin()));
  for (std::size_t i = std::size_t(rowsAfter); i < past.rgb.size(); ++i) ASSERT_EQ(past.rgb[i], ours.rgb[i % 3]);
}

TEST(PalmPaint, BitmapStreamsEndingEarlyFillTheRestAndSayTheyAreIncomplete) {
  // 8 x 32,767 at one bit claiming rows of 65,535 bytes, with data for the first byte of
  // the first row only: the rows after it repeat the row above under scan-line coding
  // and are blank under the others, quickly however long the rows claim to be.
  struct Case {
    const char* name;
    UInt16 flags;
    UInt8 compression;
    Bytes data;
    bool repeats;
  };
  const Case cases[] = {
      {"uncoded", 0x0000, 0, {0xF0}, false},
      {"scan-line", 0x8000, 0, {0x00, 0x05, 0x80, 0xF0}, true},
      {"run-length", 0x8000, 1, {0x00, 0x05, 0x01, 0xF0}, false},
      {"PackBits", 0x8000, 2, {0x00, 0x05, 0x00, 0xF0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(16, 0);
    putPalmBE(file, 0, 8, 2);
    putPalmBE(file, 2, 32767, 2);
    putPalmBE(file, 4, 65535, 2);
    putPalmBE(file, 6, c.flags, 2);
    file[8] = 1, file[9] = 2, file[13] = c.compression;
    file.insert(file.end(), c.data.begin(), c.data.end());
    clearIncompleteImageData();
    const RGBPicture p = test::readWith(readPalmStreamBitmap, file, "x.stream");
    ASSERT_EQ(p.width, 8);
    ASSERT_EQ(p.height, 32767);
    EXPECT_TRUE(incompleteImageDataReported());
    const auto black = [&](SInt64 x, SInt64 y) { return p.rgb[std::size_t(3 * (y * 8 + x))] == 0; };
    for (SInt64 y : {SInt64(0), SInt64(1), SInt64(32766)}) {
      SCOPED_TRACE(y);
      const bool set = y == 0 || c.repeats;
      for (SInt64 x = 0; x < 8; ++x) EXPECT_EQ(black(x, y), set && x < 4) << x;
    }
  }
}

// What palmtopnm refuses is damage: a run-length run that goes on past its row (each
// row's runs end with it), an unknown version or compression type in the header.
TEST(PalmPaint, BitmapStreamsPalmtopnmRefusesAreDamage) {
  struct Case {
    const char* name;
    UInt8 version, compression;
    Bytes runs;  // 8 x 2 at one bit, rows of two bytes, run-length coded
    bool opens;
    const char* reason;
  };
  const Case cases[] = {
      {"sound", 2, 1, {2, 0xF0, 2, 0x0F}, true, nullptr},
      {"a run into the next row", 2, 1, {3, 0xF0, 1, 0x0F}, true, "past its row's end"},
      {"a run past the last row", 2, 1, {2, 0xF0, 3, 0x0F}, true, "past its row's end"},
      {"version 254", 254, 1, {2, 0xF0, 2, 0x0F}, false, "version is unknown"},
      {"compression type 5", 2, 5, {2, 0xF0, 2, 0x0F}, false, "compression type is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file(16, 0);
    putPalmBE(file, 0, 8, 2);
    putPalmBE(file, 2, 2, 2);
    putPalmBE(file, 4, 2, 2);
    putPalmBE(file, 6, 0x8000, 2);
    file[8] = 1, file[9] = c.version, file[13] = c.compression;
    file.resize(18);
    putPalmBE(file, 16, UInt32(2 + c.runs.size()), 2);
    file.insert(file.end(), c.runs.begin(), c.runs.end());
    clearIncompleteImageData();
    const RGBPicture p = test::readWith(readPalmStreamBitmap, file, "x.stream");
    EXPECT_EQ(p.width > 0, c.opens);
    if (!c.reason) {
      EXPECT_FALSE(incompleteImageDataReported());
      ASSERT_EQ(p.height, 2);
      EXPECT_EQ(p.rgb[0], 0);        // row 0 starts black
      EXPECT_EQ(p.rgb[3 * 8], 255);  // row 1 starts white
      continue;
    }
    EXPECT_TRUE(damagedImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find(c.reason), std::string::npos) << incompleteImageDataReason();
  }
}

TEST(PalmPaint, MonkeyDatabasesWithTheirText) {
  for (const char* creator : {"MkLG", "MkCF"}) {
    SCOPED_TRACE(creator);
    const bool logo = std::string(creator) == "MkLG";
    const SInt64 height = logo ? 14 : 28;
    Bytes record(logo ? 32 : 130, 0);
    std::memcpy(record.data(), "Hello \xE9t\xE9", 10);  // Latin-1
    Bytes rows(std::size_t(9 * height), 0);
    rows[0] = 0x80;      // the top left pixel black
    rows.back() = 0x01;  // the bottom right one
    record.insert(record.end(), rows.begin(), rows.end());
    test::CodecHarness h;
    ASSERT_TRUE(readMonkeyDatabase(h.args(palmDatabaseFile("More", creator, {record}))));
    const RGBPicture p = test::documentPicture(h);
    ASSERT_EQ(p.width, 72);
    ASSERT_EQ(p.height, height);
    EXPECT_EQ(p.rgb[0], 0);
    EXPECT_EQ(p.rgb[3], 255);
    EXPECT_EQ(p.rgb[p.rgb.size() - 3], 0);
    EXPECT_EQ(h.comment().substr(0, 12), "Hello \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(h.rec()->Format, logo ? FOUR_CHAR_CODE("MkLG") : FOUR_CHAR_CODE("MkCF"));
  }
  EXPECT_EQ(test::readWith(readMonkeyDatabase, palmDatabaseFile("More", "MkXX", {Bytes(200, 0)})).width, 0);
}

TEST(PalmPaint, NokiaOTABitmapsOfTheirExactLength) {
  // 72 × 14 in 130 bytes: the info byte, the size in bytes, a byte, 126 bytes of bits.
  Bytes ota = {0x00, 72, 14, 0x01};
  Bytes bits(126, 0);
  bits[0] = 0x80;    // the top left pixel black
  bits[8] = 0x01;    // the last pixel of the first row
  bits[125] = 0x01;  // the bottom right pixel
  ota.insert(ota.end(), bits.begin(), bits.end());
  ASSERT_EQ(ota.size(), 130u);
  const RGBPicture p = test::readWith(readNokiaOTABitmap, ota, "logo.ota");
  ASSERT_EQ(p.width, 72);
  ASSERT_EQ(p.height, 14);
  const auto black = [&](SInt64 x, SInt64 y) { return p.rgb[std::size_t(3 * (y * 72 + x))] == 0; };
  EXPECT_TRUE(black(0, 0));
  EXPECT_FALSE(black(1, 0));
  EXPECT_TRUE(black(71, 0));
  EXPECT_TRUE(black(71, 13));
  EXPECT_FALSE(black(70, 13));
  Bytes longer = ota;
  longer.push_back(0);
  EXPECT_EQ(test::readWith(readNokiaOTABitmap, longer, "logo.ota").width, 0);
  EXPECT_EQ(test::readWith(readNokiaOTABitmap, ota, "logo.bin").width, 0);
  // Sizes as 16-bit words with the info byte's 0x10.
  Bytes wide = {0x10, 0, 72, 0, 14, 0x01};
  wide.insert(wide.end(), bits.begin(), bits.end());
  EXPECT_EQ(test::readWith(readNokiaOTABitmap, wide, "x.OTA").width, 72);
}

/// A TealPaint record of its own header (header size 26 or 28), then the data.
Bytes tealRecord(int headerSize, bool compressed, int width, int height, int depth, const Bytes& data) {
  Bytes r(std::size_t(headerSize), 0);
  putPalmBE(r, 0, UInt32(headerSize), 4);
  putPalmBE(r, 8, UInt32(headerSize), 4);
  putPalmBE(r, 12, UInt32(data.size()), 4);
  r[21] = compressed ? 1 : 0;
  putPalmBE(r, 22, UInt32(width), 2);
  putPalmBE(r, 24, UInt32(height), 2);
  if (headerSize >= 28) putPalmBE(r, 26, UInt32(depth), 2);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

/// What a reader makes of a database given as a file of that name in the folder (its
/// neighbours there too), with the page asked for and the page count it leaves.
RGBPicture readPalmFile(const test::Reader& reader, const test::ScratchFolder& folder, const std::string& name,
                        const Bytes& file, SInt32 page = 0, SInt32* pages = nullptr, SInt64* depth = nullptr) {
  EXPECT_TRUE(test::writeFileBytes(folder.file(name), file));
  FSRef ref{};
  EXPECT_EQ(FSRefFromPOSIXPath(folder.file(name), &ref), noErr);
  test::CodecHarness h;
  SubImageState state{};
  state.next = page;
  CodecReadArgs args = h.args(file, name);
  args.alertKind = 0;
  args.subImageState = &state;
  args.file = &ref;
  if (!reader(args)) return {};
  if (pages) *pages = h.rec()->Seiten;
  if (depth) *depth = h.rec()->BitsProPixel;
  return test::documentPicture(h);
}

Bytes rgbAt(const RGBPicture& p, SInt64 x, SInt64 y) {
  const auto at = p.rgb.begin() + 3 * (y * p.width + x);
  return Bytes(at, at + 3);
}

TEST(PalmPaint, TealPaintRecordsByTheDecoderOrTheirOwnHeader) {
  std::uint32_t system[256];
  buildPalmPalette(system);
  const auto colour = [&](int i) { return Bytes({UInt8(system[i] >> 16), UInt8(system[i] >> 8), UInt8(system[i])}); };
  // Without a file to name, each record is read by its own header. Header size 26: 1 bit.
  const Bytes bits = {0x80, 0x00, 0x00, 0x01};
  RGBPicture p = test::readWith(readTealPaintDatabase, palmDatabaseFile("DATA", "TlPt", {tealRecord(26, false, 16, 2, 8, bits)}));
  ASSERT_EQ(p.width, 16);
  EXPECT_EQ(rgbAt(p, 0, 0), Bytes({0, 0, 0}));
  EXPECT_EQ(rgbAt(p, 1, 0), Bytes({255, 255, 255}));
  EXPECT_EQ(rgbAt(p, 15, 1), Bytes({0, 0, 0}));
  // The run-length code: 0x07 0xAA four 0xAA, 0x04 copies three bytes, rows of even length.
  const Bytes runs = {0x07, 0xAA, 0x04, 1, 2, 3, 0x01, 0x00, 0x0F, 0xD7};
  p = test::readWith(readTealPaintDatabase, palmDatabaseFile("DATA", "TlPt", {tealRecord(28, true, 7, 2, 8, runs)}));
  ASSERT_EQ(p.width, 7);
  const int expected[2][7] = {{0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3}, {0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7, 0xD7}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(rgbAt(p, x, y), colour(expected[y][x])) << x << "," << y;
  // Pictures below 2 × 2, or of another creator, are declined.
  EXPECT_EQ(test::readWith(readTealPaintDatabase, palmDatabaseFile("DATA", "TlPt", {tealRecord(28, false, 1, 9, 8, Bytes(18, 0))})).width, 0);
  EXPECT_EQ(test::readWith(readTealPaintDatabase, palmDatabaseFile("DATA", "TlPx", {tealRecord(26, false, 16, 2, 1, bits)})).width, 0);

  // A file the decoder can read: the picture the decoder gives, the count in the record.
  test::ScratchFolder folder;
  Bytes file = test::tealPaintFile({{8, 2, 8, "a", Bytes(16, 0x17)}, {6, 3, 8, "b", Bytes(18, 0xD7)}});
  std::memcpy(file.data() + 64, "TlPt", 4);
  SInt32 pages = 0;
  p = readPalmFile(readTealPaintDatabase, folder, "t.pdb", file, 1, &pages);
  ASSERT_EQ(p.width, 6);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(pages, 2);
  std::uint16_t w = 0, h = 0;
  std::uint8_t* rgb = nullptr;
  readTealPaintImage(folder.file("t.pdb"), 1, &w, &h, &rgb);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(p.rgb, Bytes(rgb, rgb + 3 * 6 * 3));
  std::free(rgb);
}

TEST(PalmPaint, GrayPaintColumnsAndDrawItDepthsByTheirCompanion) {
  // GrayPaint: half the width 50 and the height 64, bytes column by column from 32 on.
  Bytes gray(32 + 50 * 64, 0);
  gray[0] = 50, gray[1] = 64;
  gray[32] = 0xF0;                // column 0, row 0: pixel (0, 0) black
  gray[32 + 64 + 63] = 0x0F;      // column 1, row 63: pixel (3, 63) black
  RGBPicture p = test::readWith(readGrayPaintDatabase, palmDatabaseFile("DATA", "GrP?", {gray}));
  ASSERT_EQ(p.width, 100);
  ASSERT_EQ(p.height, 64);
  EXPECT_EQ(rgbAt(p, 0, 0), Bytes({0, 0, 0}));
  EXPECT_EQ(rgbAt(p, 1, 0), Bytes({255, 255, 255}));
  EXPECT_EQ(rgbAt(p, 3, 63), Bytes({0, 0, 0}));
  EXPECT_EQ(rgbAt(p, 2, 63), Bytes({255, 255, 255}));
  gray[0] = 0;
  EXPECT_EQ(test::readWith(readGrayPaintDatabase, palmDatabaseFile("DATA", "GrP?", {gray})).width, 0);

  // DrawIt: a run-length record of 500 bytes (80 × 0xFF, then empty pairs), its depth by
  // the companion's record of the same index: 433 bytes 4 bits, 434 bytes 8, none 8.
  Bytes drawn = {0xFE, 0xFD, 80, 0xFF};
  drawn.resize(500, 0);
  const Bytes database = palmDatabaseFile("DATA", "DRaw", {drawn, Bytes(10, 0)});
  const struct {
    int companion;  // bytes of the companion's record 0; 0 for none
    SInt64 depth;
    SInt64 blackTo;  // the first white column of row 0
  } cases[] = {{433, 4, 160}, {434, 8, 80}, {0, 8, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.companion);
    test::ScratchFolder folder;
    if (c.companion) {
      ASSERT_TRUE(test::writeFileBytes(folder.file("DrawItDBT.PDB"),
                                       palmDatabaseFile("DATA", "DRaw", {Bytes(std::size_t(c.companion), 0), Bytes(8, 0)})));
    }
    SInt64 depth = 0;
    p = readPalmFile(readDrawItDatabase, folder, "pictures.pdb", database, 0, nullptr, &depth);
    ASSERT_EQ(p.width, 160);
    ASSERT_EQ(p.height, 160);
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(rgbAt(p, 0, 0), Bytes({0, 0, 0}));
    EXPECT_EQ(rgbAt(p, c.blackTo - 1, 0), Bytes({0, 0, 0}));
    if (c.blackTo < 160) {
      EXPECT_EQ(rgbAt(p, c.blackTo, 0), Bytes({255, 255, 255}));
    }
    EXPECT_EQ(rgbAt(p, 0, 1), Bytes({255, 255, 255}));
  }
}

TEST(PalmPaint, ScreenShotHackScreensByTheirSizeOrHeader) {
  // Headerless screens: 3,200 bytes a 1-bit 160 × 160, 51,200 bytes a 16-bit colour one.
  Bytes mono(3200, 0);
  mono[0] = 0x80;
  Bytes colour(51200, 0);
  colour[0] = 0xF8, colour[2] = 0x07, colour[3] = 0xE0;
  const struct {
    Bytes record;
    Bytes first, second;
  } cases[] = {{mono, {0, 0, 0}, {255, 255, 255}}, {colour, {255, 0, 0}, {0, 255, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.size());
    test::CodecHarness h;
    ASSERT_TRUE(readScreenShotHackDatabase(h.args(palmDatabaseFile("DATA", "Sshk", {c.record}))));
    const RGBPicture p = test::documentPicture(h);
    ASSERT_EQ(p.width, 160);
    ASSERT_EQ(p.height, 160);
    EXPECT_EQ(rgbAt(p, 0, 0), c.first);
    EXPECT_EQ(rgbAt(p, 1, 0), c.second);
    EXPECT_EQ(h.rec()->Seiten, 1);
    EXPECT_EQ(h.rec()->BitsProPixel, c.record.size() == 3200 ? 1 : 32);
  }
  // A marked picture over two records (bit 0 of the first's attributes), then a screen:
  // two pictures; the first 4 × 2 at 8 bits with its palette after the pixels.
  Bytes marked = {0xFE, 0xFE, 0xDE, 0xDE, 0, 4, 0, 2, 8, 2, 0, 1, 2, 3};
  Bytes rest = {4, 5, 6, 7};
  for (int i = 0; i < 256; ++i) rest.insert(rest.end(), {0, UInt8(i), UInt8(255 - i), UInt8(i / 2)});
  Bytes file = palmDatabaseFile("DATA", "Sshk", {marked, rest, mono});
  file[78 + 4] = 0x01;
  SInt32 pages = 0;
  test::CodecHarness h;
  SubImageState state{};
  CodecReadArgs args = h.args(file);
  args.alertKind = 0;
  args.subImageState = &state;
  ASSERT_TRUE(readScreenShotHackDatabase(args));
  pages = h.rec()->Seiten;
  const RGBPicture p = test::documentPicture(h);
  EXPECT_EQ(pages, 2);
  ASSERT_EQ(p.width, 4);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rgbAt(p, i % 4, i / 4), Bytes({UInt8(i), UInt8(255 - i), UInt8(i / 2)})) << i;
  // Another type is not ours.
  EXPECT_EQ(test::readWith(readScreenShotHackDatabase, palmDatabaseFile("Data", "Sshk", {mono})).width, 0);
}

TEST(PalmPaint, PaintDatabasesOpenThroughDetection) {
  Bytes gray(32 + 2 * 2, 0);
  gray[0] = 2, gray[1] = 2;
  const struct {
    Bytes file;
    const char* format;
  } cases[] = {{palmDatabaseFile("DATA", "GrP?", {gray}), "GrayPaint PDB"},
               {palmDatabaseFile("DATA", "Sshk", {Bytes(3200, 0)}), "ScreenShot Hack PDB"},
               {palmDatabaseFile("DATA", "TlPt", {tealRecord(26, false, 16, 2, 1, Bytes(4, 0))}), "TealPaint PDB"},
               {palmDatabaseFile("DATA", "DRaw", {Bytes(100, 0)}), "DrawIt PDB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    test::ScratchFolder folder;
    ASSERT_TRUE(test::writeFileBytes(folder.file("x.pdb"), c.file));
    test::CodecHarness h;
    ASSERT_GT(test::openedWithLoadIndex(h, 1, folder.file("x.pdb")).width, 0);
    EXPECT_EQ(h.verfahren(), c.format);
  }
}

}  // namespace
}  // namespace od
