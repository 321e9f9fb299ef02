// PSION MBM, Sketch and PIC files and PGPF tiled pictures: files of every depth and coding
// written by the fixture writer beside this file (from the formats' layouts, sharing no
// code with the readers) decode to the pictures it drew; the codings' worked examples; the
// writers' files read back; hostile headers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Backend/Formats/Minor/Handheld/PGPFReader.h"
#include "Backend/Formats/Minor/Handheld/PsionMBM.h"
#include "Backend/Formats/Minor/Handheld/PsionPIC.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

/// The MBM reader, then the Sketch reader (the fixtures hold both kinds).
bool readMBMOrSketchFile(const CodecReadArgs& args) { return readMBMFile(args) || readPsionSketch(args); }

/// What a reader makes of a file when asked for one page of it.
RGBPicture readMBMPage(const test::Reader& reader, const Bytes& file, const std::string& name, SInt32 page,
                    SInt32* pages = nullptr) {
  test::CodecHarness h;
  SubImageState state{};
  state.next = page;
  CodecReadArgs args = h.args(file, name);
  args.alertKind = 0;  // the page the state asks for
  args.subImageState = &state;
  if (!reader(args)) return {};
  if (pages) *pages = h.rec()->Seiten;
  return test::documentPicture(h);
}

struct PsionFixture {
  std::string name;
  int page;
};

std::vector<PsionFixture> writePsionFixtures(const test::ScratchFolder& folder) {
  const std::string script = std::string(OD_SOURCE_DIR) + "/Backend/Formats/Minor/Handheld/handheld_fixtures.py";
  if (!test::shell("/usr/bin/python3 " + script + " " + folder.path() + " > /dev/null 2>&1")) return {};
  std::vector<PsionFixture> out;
  std::ifstream list(folder.file("manifest.txt"));
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    PsionFixture f;
    if (fields >> f.name >> f.page) out.push_back(f);
  }
  return out;
}

TEST(HandheldFiles, FixturesOfEveryDepthAndCodingDecodeToTheirPictures) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  test::ScratchFolder folder;
  const std::vector<PsionFixture> fixtures = writePsionFixtures(folder);
  ASSERT_GE(fixtures.size(), 30u);
  for (const PsionFixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const Bytes file = test::readFileBytes(folder.file(f.name));
    const RGBPicture expected = test::parsePPM(test::readFileBytes(folder.file(f.name + ".ppm")));
    ASSERT_GT(expected.width, 0);
    const test::Reader reader = f.name.ends_with(".pic")    ? test::Reader(readPsionPIC)
                                : f.name.ends_with(".pgpf") ? test::Reader(readPGPFImage)
                                                            : test::Reader(readMBMOrSketchFile);
    const RGBPicture ours = readMBMPage(reader, file, f.name, f.page);
    EXPECT_EQ(ours, expected);
  }
}

TEST(PsionFiles, ThreeBitmapsGivePagesAndTheRecordTellsTheKind) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  test::ScratchFolder folder;
  ASSERT_FALSE(writePsionFixtures(folder).empty());
  const Bytes three = test::readFileBytes(folder.file("three.mbm"));
  SInt32 pages = 0;
  EXPECT_EQ(readMBMPage(readMBMOrSketchFile, three, "three.mbm", 2, &pages).width, 9);
  EXPECT_EQ(pages, 3);
  // A page beyond the last reads the last.
  EXPECT_EQ(readMBMPage(readMBMOrSketchFile, three, "three.mbm", 7).width, 9);
  // The save of a file of pages opens each page again through format detection.
  test::CodecHarness h;
  for (SInt32 page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    FSRef ref{};
    ASSERT_EQ(FSRefFromPOSIXPath(folder.file("three.mbm"), &ref), noErr);
    std::shared_ptr<ODDocumentData> document;
    SubImageState state{1, page, 3};
    ASSERT_TRUE(openDocumentByFormatIndex(h.context.get(), 1, &document, true, true, ref, 5, nullptr, false, 0, 0,
                                          &state, nullptr, nullptr, 0));
    const SInt64 widths[] = {5, 13, 9};
    EXPECT_EQ(document->bildPtr()->Breite, widths[page]);
    EXPECT_EQ(document->bildPtr()->AktSeite, page);
  }

  const struct Case {
    const char* file;
    const char* readAs;
    bool read;
    const char* kind;
    OSType type;
  } cases[] = {
      {"palette8.mbm", "palette8.mbm", true, "PSION 5 (MBM)", FOUR_CHAR_CODE("MBM ")},
      {"drawing.sketch", "drawing", true, "Sketch", FOUR_CHAR_CODE("PIC ")},
      {"other.Mbm", "other.Mbm", true, "PSION 5 (MBM)", FOUR_CHAR_CODE("MBM ")},
      {"other.Mbm", "other.bin", false, "", 0},  // another second UID needs the extension
      {"one.pic", "one.pic", true, "PSION", FOUR_CHAR_CODE("PSIO")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + c.readAs);
    test::CodecHarness h;
    const Bytes file = test::readFileBytes(folder.file(c.file));
    const bool pic = std::string(c.file).ends_with(".pic");
    const bool read = pic ? readPsionPIC(h.args(file, c.readAs)) : readMBMOrSketchFile(h.args(file, c.readAs));
    ASSERT_EQ(read, c.read);
    if (!read) continue;
    EXPECT_EQ(h.verfahren(), c.kind);
    EXPECT_EQ(h.rec()->Format, c.type);
  }
}

TEST(HandheldFiles, PGPFPagesCommentAndTileCode) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  test::ScratchFolder folder;
  ASSERT_FALSE(writePsionFixtures(folder).empty());
  SInt32 pages = 0;
  EXPECT_EQ(readMBMPage(readPGPFImage, test::readFileBytes(folder.file("three-pictures.pgpf")), "x", 1, &pages).width,
            100);
  EXPECT_EQ(pages, 3);
  test::CodecHarness h;
  ASSERT_TRUE(readPGPFImage(h.args(test::readFileBytes(folder.file("tiles8.pgpf")))));
  EXPECT_EQ(h.comment().substr(0, 9), "a comment");
  EXPECT_EQ(h.verfahren(), "PGPF");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("IMVS"));
  test::CodecHarness colour;
  ASSERT_TRUE(readPGPFImage(colour.args(test::readFileBytes(folder.file("tiles16.pgpf")))));
  EXPECT_EQ(colour.rec()->BitsProPixel, 32);

  const struct Case {
    SInt64 bits;
    Bytes code, tile;
  } cases[] = {
      {8, {5, 5, 3, 7}, {5, 5, 5, 5, 5, 7}},
      {16, {0x12, 0x34, 0x12, 0x34, 0}, {0x12, 0x34, 0x12, 0x34, 0, 0}},
      {8, {1, 1, 0, 1, 2}, {1, 1, 1, 2, 0, 0}},  // after a pair the pairing starts afresh
      {8, {9, 9}, {9, 9, 0, 0, 0, 0}},           // the count is not in the data: it ends there
  };
  for (const Case& c : cases) {
    std::vector<UInt8> tile(6, 0);
    decodePGPFTile(c.code.data(), SInt64(c.code.size()), c.bits, &tile);
    EXPECT_EQ(tile, c.tile);
  }
}

/// An MBM file of one section with the given header fields and data.
Bytes psionMBMFile(UInt32 width, UInt32 height, UInt32 depth, UInt32 compression, const Bytes& data, UInt32 entries = 0) {
  Bytes b(20, 0);
  test::le32(b, 0, 0x10000037);
  test::le32(b, 4, 0x10000042);
  Bytes section(40, 0);
  test::le32(section, 8, width);
  test::le32(section, 12, height);
  test::le32(section, 24, depth);
  test::le32(section, 32, entries);
  test::le32(section, 36, compression);
  b.insert(b.end(), section.begin(), section.end());
  b.insert(b.end(), data.begin(), data.end());
  const std::size_t trailer = b.size();
  test::le32(b, 16, UInt32(trailer));
  b.resize(trailer + 8);
  test::le32(b, trailer, 1);
  test::le32(b, trailer + 4, 20);
  return b;
}

TEST(PsionFiles, WorkedExamplesOfTheCodings) {
  // 0x02 0x41: three 0x41; 0xFE 0x01 0x02: the two bytes as they are (8-bit greys).
  RGBPicture p = test::readWith(readMBMFile, psionMBMFile(5, 1, 8, 1, {0x02, 0x41, 0xFE, 0x01, 0x02}));
  EXPECT_EQ(p.rgb, Bytes({0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 1, 1, 1, 2, 2, 2}));
  // The 12-bit unit 0x5A 0x3F: four pixels of red 0xFF, green 0x55, blue 0xAA.
  p = test::readWith(readMBMFile, psionMBMFile(4, 1, 12, 2, {0x5A, 0x3F}));
  ASSERT_EQ(p.width, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Bytes(p.rgb.begin() + 3 * i, p.rgb.begin() + 3 * i + 3), Bytes({0xFF, 0x55, 0xAA}));
  // A 1-bit grey picture with the byte 0x01 has its leftmost pixel set (white: black first).
  p = test::readWith(readMBMFile, psionMBMFile(8, 1, 1, 0, {0x01, 0, 0, 0}));
  ASSERT_EQ(p.width, 8);
  EXPECT_EQ(p.rgb[0], 255);
  EXPECT_EQ(p.rgb[3], 0);

  const struct Case {
    Bytes in, out;
  } encodings[] = {
      {{1, 2, 3, 3, 3}, {0xFE, 1, 2, 2, 3}},
      {Bytes(300, 9), {0x7F, 9, 0x7F, 9, 0x2B, 9}},
      {{5}, {0xFF, 5}},
  };
  for (const Case& c : encodings) EXPECT_EQ(encodeMBMRuns(c.in.data(), SInt64(c.in.size())), c.out);
}

TEST(PsionFiles, HostileHeadersAreDeclinedOrCut) {
  // A section claiming 65,535 × 65,535 in a few bytes buys no picture.
  EXPECT_EQ(test::readWith(readMBMFile, psionMBMFile(65535, 65535, 24, 1, {0x7F, 0})).width, 0);
  // A palette past the end of the file; a depth the format does not have; no bitmaps.
  EXPECT_EQ(test::readWith(readMBMFile, psionMBMFile(4, 4, 8, 0, {1, 2, 3}, 1000)).width, 0);
  EXPECT_EQ(test::readWith(readMBMFile, psionMBMFile(4, 4, 7, 0, Bytes(16, 0))).width, 0);
  Bytes none = psionMBMFile(4, 4, 8, 0, Bytes(16, 0));
  test::le32(none, none.size() - 8, 0);
  EXPECT_EQ(test::readWith(readMBMFile, none).width, 0);
  // A bitmap count far beyond the trailer reads only the offsets there.
  Bytes many = psionMBMFile(4, 1, 8, 0, {1, 2, 3, 4});
  test::le32(many, many.size() - 8, 0x7FFFFFFF);
  EXPECT_EQ(readMBMPage(readMBMFile, many, "x", 0).width, 4);
  // Data that ends early: the picture opens with what arrived, black below.
  const RGBPicture cut = test::readWith(readMBMFile, psionMBMFile(4, 2, 8, 0, {9, 9, 9, 9}));
  ASSERT_EQ(cut.width, 4);
  EXPECT_EQ(cut.rgb[0], 9);
  EXPECT_EQ(cut.rgb.back(), 0);
  // PIC planes placed past the end, and a plane count of 0.
  Bytes pic = {'P', 'I', 'C', 0xDC, '0', '0', 1, 0, 0, 0, 100, 0, 200, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(test::readWith(readPsionPIC, pic).width, 100);
  pic[6] = 0;
  EXPECT_EQ(test::readWith(readPsionPIC, pic).width, 0);
}

/// The document a file of the open road becomes, written by a writer into the target.
Bytes writePsionWith(bool (*writer)(const CodecWriteArgs&), test::CodecHarness& source, test::WriteTarget& target,
                const std::string& name) {
  if (!writer(target.args(source.context.get(), source.document.get(), getCurrentImageContext(source.document.get()),
                          name)))
    return {};
  return test::readFileBytes(target.folder.file(name));
}

TEST(PsionFiles, WrittenMBMFilesReadBackAsTheirPictures) {
  test::ScratchFolder folder;
  const RGBPicture colour = test::redCornerPicture(21, 9, 200, 3);
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(colour)));
  RGBPicture grey = colour;
  for (std::size_t i = 0; i < grey.rgb.size(); i += 3) grey.rgb[i + 1] = grey.rgb[i + 2] = grey.rgb[i];
  ASSERT_TRUE(test::writeFileBytes(folder.file("grey.ppm"), test::ppmBytes(grey)));
  test::NoteRecorder notes;
  for (const char* from : {"in.ppm", "grey.ppm"}) {
    for (SInt64 option : {1, 0}) {
      SCOPED_TRACE(std::string(from) + (option == 1 ? " raw" : " run-length"));
      test::CodecHarness source;
      const RGBPicture opened = test::openedWithLoadIndex(source, 1, folder.file(from));
      ASSERT_EQ(opened.width, 21);
      test::WriteTarget target;
      target.options.setInteger(option, "ODSaveOptionMBNCompressionRLE");
      const Bytes file = writePsionWith(writeMBMFile, source, target, "out.mbm");
      ASSERT_GT(file.size(), 68u);
      EXPECT_EQ(file[64], option == 1 ? 0 : 1);
      EXPECT_EQ(test::readWith(readMBMFile, file, "out.mbm"), opened);
    }
  }
  // Colour files carry the note that the handheld shows only greys of 4 bits.
  EXPECT_FALSE(notes.notes.empty());
}

TEST(PsionFiles, IndexedColoursOfOneOrTwoBitsAreWrittenAtTheFourTheHeaderSays) {
  test::CodecHarness source;
  const Bytes fourColours = {255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 0};
  RGBPicture p{7, 3, {}};
  for (int i = 0; i < 21; ++i) p.rgb.insert(p.rgb.end(), fourColours.begin() + 3 * (i * 5 % 4), fourColours.begin() + 3 * (i * 5 % 4) + 3);
  test::ScratchFolder folder;
  // Through GIF, which keeps four colours as a 2-bit palette picture.
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(p)));
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && convert in.ppm -colors 4 in.gif"));
  const RGBPicture opened = test::openedWithLoadIndex(source, 1, folder.file("in.gif"));
  ASSERT_EQ(opened, p);
  test::WriteTarget target;
  test::NoteRecorder notes;
  const Bytes file = writePsionWith(writeMBMFile, source, target, "out.mbm");
  ASSERT_GT(file.size(), 68u);
  if (source.rec()->BitsProPixel <= 2) {
    EXPECT_EQ(file[52], 4);   // the depth written
    EXPECT_EQ(file[60], 16);  // sixteen palette entries
  }
  EXPECT_EQ(test::readWith(readMBMFile, file, "out.mbm"), p);
}

TEST(PsionFiles, PICWriterStoresDarkBitsLeastSignificantFirstWithTheirChecksum) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  // A 16 × 1 picture whose leftmost pixel is dark: 0x80 0x00 becomes 0x01 0x00.
  RGBPicture p{16, 1, Bytes(48, 255)};
  p.rgb[0] = p.rgb[1] = p.rgb[2] = 0;
  test::CodecHarness source;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(p)));
  ASSERT_EQ(test::openedWithLoadIndex(source, 1, folder.file("in.ppm")), p);
  test::WriteTarget target;
  Bytes file = writePsionWith(writePsionPIC, source, target, "out.pic");
  ASSERT_EQ(file.size(), 22u);
  EXPECT_EQ(Bytes(file.begin() + 20, file.end()), Bytes({0x01, 0x00}));
  EXPECT_EQ(test::readWith(readPsionPIC, file), p);

  // The checksum is CRC-16/XMODEM of the plane bytes as written ("123" gives 0x9752).
  RGBPicture wide = test::patternPicture(100, 20, 2, 9);
  ASSERT_TRUE(test::writeFileBytes(folder.file("wide.ppm"), test::ppmBytes(wide)));
  test::CodecHarness second;
  ASSERT_EQ(test::openedWithLoadIndex(second, 1, folder.file("wide.ppm")).width, 100);
  test::WriteTarget target2;
  file = writePsionWith(writePsionPIC, second, target2, "wide.pic");
  ASSERT_EQ(file.size(), 20u + 14u * 20u);  // rows of 112 bits
  EXPECT_EQ(test::readWith(readPsionPIC, file), wide);
  std::string list;
  for (std::size_t i = 20; i < file.size(); ++i) list += std::to_string(file[i]) + ",";
  bool ok = false;
  const std::string crc = test::captureCommand(
      "/usr/bin/python3 -c 'import binascii; print(binascii.crc_hqx(bytes([" + list + "]), 0), binascii.crc_hqx(b\"123\", 0))'",
      &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(crc, std::to_string(file[8] << 8 | file[9]) + " " + std::to_string(0x9752) + "\n");
}

TEST(PsionFiles, PICWriterRefusesPicturesItsFieldsCannotHold) {
  const RGBPicture p = test::patternPicture(8193, 1, 2);
  test::CodecHarness source;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(p)));
  ASSERT_EQ(test::openedWithLoadIndex(source, 1, folder.file("in.ppm")).width, 8193);
  test::WriteTarget target;
  EXPECT_TRUE(writePsionWith(writePsionPIC, source, target, "out.pic").empty());
}

}  // namespace
}  // namespace od
