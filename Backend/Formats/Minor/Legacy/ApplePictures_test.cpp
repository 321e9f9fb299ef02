// MacPaint against netpbm and ImageMagick, its recognition walk and its packed
// rows; MacDraw drawings built from their object records; the IIgs Preferred and
// Super Hires 3200 pictures against files built from their layouts, hostile chains
// and lines included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/ApplePictures.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

Bytes allWhiteMacPaint() {
  Bytes b(512, 0);
  for (int i = 0; i < 720; ++i) b.insert(b.end(), {0xB9, 0x00});
  return b;
}

RGBPicture readTyped(const Bytes& file, OSType type) {
  test::CodecHarness h;
  CodecReadArgs a = h.args(file, "x");
  a.fileType = type;
  if (!readMacPaintImage(a)) return {};
  return test::documentPicture(h);
}

TEST(ApplePictures, MacPaintRecognisedAndRead) {
  const Bytes white = allWhiteMacPaint();
  EXPECT_TRUE(isMacPaintData(white.data(), SInt64(white.size())));
  const RGBPicture p = readTyped(white, 0);
  ASSERT_EQ(p.width, 576);
  ASSERT_EQ(p.height, 720);
  EXPECT_EQ(p.rgb, Bytes(576 * 720 * 3, 255));

  Bytes longer = white;
  longer.push_back(0);
  EXPECT_FALSE(isMacPaintData(longer.data(), SInt64(longer.size())));
  EXPECT_EQ(readTyped(longer, 0).width, 0);
  EXPECT_EQ(readTyped(longer, FOUR_CHAR_CODE("PNTG")).width, 576);
  // Short data under the type: the rest stays white, nothing is read past the
  // end.
  Bytes cut(white.begin(), white.begin() + 600);
  cut.push_back(0x7F);  // a literal of 128 bytes with one byte left
  cut.push_back(0xFF);
  const RGBPicture c = readTyped(cut, FOUR_CHAR_CODE("PNTG"));
  ASSERT_EQ(c.width, 576);
  EXPECT_EQ(c.rgb[std::size_t((44 * 72 * 8) * 3)], 0);
  // The header's version: 0, 2 or 3; another is no MacPaint header, found by its data or
  // its type.
  for (const auto& [version, read] : {std::pair{0x00000002u, true}, std::pair{0x00000003u, true},
                                      std::pair{0x00000001u, false}, std::pair{0x00040000u, false},
                                      std::pair{0x80000000u, false}}) {
    SCOPED_TRACE(version);
    Bytes v = white;
    for (int i = 0; i < 4; ++i) v[std::size_t(i)] = UInt8(version >> (24 - 8 * i));
    EXPECT_EQ(readTyped(v, 0).width, read ? 576 : 0);
    EXPECT_EQ(readTyped(v, FOUR_CHAR_CODE("PNTG")).width, read ? 576 : 0);
  }
}

TEST(ApplePictures, MacPaintWrittenAndReadByNetpbmAndImageMagick) {
  OD_REQUIRE_INSTALLED(test::haveTool("macptopbm") && test::haveTool("pbmtomacp"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "imagemagick");
  test::NoteRecorder recorder;
  {
    // All white: 512 zeros and one two-byte run a row; the note names the file.
    test::CodecHarness h;
    test::ScratchFolder folder;
    const RGBPicture white{576, 720, Bytes(576 * 720 * 3, 255)};
    ASSERT_TRUE(test::writeFileBytes(folder.file("w.ppm"), test::ppmBytes(white)));
    ASSERT_EQ(test::openedWithLoadIndex(h, 1, folder.file("w.ppm")).width, 576);
    h.context->showNotifications = true;
    test::WriteTarget target;
    CodecWriteArgs args =
        target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), "w.mac");
    args.alertKind = 0;
    ASSERT_TRUE(writeMacPaintImage(args));
    EXPECT_EQ(test::readFileBytes(target.folder.file("w.mac")), allWhiteMacPaint());
    ASSERT_EQ(recorder.notes.size(), 1u);
    EXPECT_NE(recorder.notes[0].find("\"w.mac\" will be converted"), std::string::npos);
  }
  // A patterned page through both oracles, and ours reading pbmtomacp's file.
  RGBPicture page = test::patternPicture(576, 720, 2, 9);
  std::memset(page.rgb.data(), 0, 3);
  std::memset(page.rgb.data() + 3, 255, 3);
  test::CodecHarness h;
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("p.ppm"), test::ppmBytes(page)));
  ASSERT_EQ(test::openedWithLoadIndex(h, 1, folder.file("p.ppm")).width, 576);
  test::WriteTarget target;
  ASSERT_TRUE(writeMacPaintImage(
      target.args(h.context.get(), h.document.get(), getCurrentImageContext(h.document.get()), "p.mac")));
  const std::string out = target.folder.file("p.mac");
  EXPECT_EQ(test::netpbmPicture(target.folder, "macptopbm " + out), page);
  // ImageMagick's MAC coder is no oracle here: it misplaces the pixels of
  // pbmtomacp's files as well; it is asked for the page's size only.
  EXPECT_EQ(test::captureCommand("identify -format '%w %h' mac:" + out), "576 720");
  ASSERT_TRUE(test::shell("cd " + folder.path() + " && ppmtopgm p.ppm | pgmtopbm -threshold | pbmtomacp > q.mac"));
  EXPECT_EQ(readTyped(test::readFileBytes(folder.file("q.mac")), 0), page);
}

void iigsLE16(Bytes& b, UInt32 v) { b.insert(b.end(), {UInt8(v), UInt8(v >> 8)}); }
void iigsLE32(Bytes& b, UInt32 v) { iigsLE16(b, v & 0xFFFF), iigsLE16(b, v >> 16); }

Bytes iigsBlock(const std::string& name, const Bytes& data) {
  Bytes b;
  iigsLE32(b, UInt32(5 + name.size() + data.size()));
  b.push_back(UInt8(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A MAIN block of width × lines, the given number of tables (the first one
// greys 0x000 to 0xFFF), each line packed as the given bytes.
Bytes mainBlock(int width, int tables, const std::vector<Bytes>& lines) {
  Bytes d;
  iigsLE16(d, 0), iigsLE16(d, UInt32(width)), iigsLE16(d, UInt32(tables));
  for (int t = 0; t < std::max(tables, 1); ++t)
    for (int i = 0; i < 16; ++i) iigsLE16(d, UInt32(i * 0x111));
  iigsLE16(d, UInt32(lines.size()));
  for (const Bytes& l : lines) iigsLE16(d, UInt32(l.size())), iigsLE16(d, 0);
  for (const Bytes& l : lines) d.insert(d.end(), l.begin(), l.end());
  return iigsBlock("MAIN", d);
}

TEST(ApplePictures, MacDrawDrawnAtFourTimesItsPage) {
  // A 40 × 30 page: a filled rectangle (10, 5)-(20, 15) and an outlined one
  // (24, 4)-(36, 26); everything is at four times these.
  const Bytes file =
      test::macDrawFile(40, 30, {test::macDrawBox(4, 0, 5, 10, 15, 20), test::macDrawBox(4, 1, 4, 24, 26, 36)});
  const auto read = [](const Bytes& f, OSType type, test::CodecHarness& h) {
    CodecReadArgs a = h.args(f, "d.drw");
    a.fileType = type;
    return readMacDrawImage(a);
  };
  test::CodecHarness h;
  ASSERT_TRUE(read(file, FOUR_CHAR_CODE("DRWG"), h));
  const RGBPicture p = test::documentPicture(h);
  ASSERT_EQ(p.width, 160);
  ASSERT_EQ(p.height, 120);
  const auto at = [&](int x, int y) {
    const std::size_t i = std::size_t(3 * (y * p.width + x));
    return std::array<int, 3>{p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
  };
  const std::array<int, 3> black{0, 0, 0}, white{255, 255, 255};
  EXPECT_EQ(at(60, 40), black);   // inside the filled rectangle
  EXPECT_EQ(at(2, 2), white);     // the page around it
  EXPECT_EQ(at(120, 60), white);  // inside the outline
  EXPECT_EQ(at(96, 60), black);   // on its left edge (pen 1 × 4)
  EXPECT_EQ(at(120, 16), black);  // on its top edge
  EXPECT_EQ(h.verfahren(), "MacDraw");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("DRWG"));
  EXPECT_EQ(h.rec()->Xdpi, 288);
  EXPECT_EQ(h.rec()->Ydpi, 288);

  // Declined: another type or signature, an empty page, a header cut before the
  // page size, and a page that a few bytes claim to be 131,068 pixels square.
  Bytes unsigned_ = file;
  unsigned_[0] = 'X';
  Bytes huge = test::macDrawFile(32767, 32767, {});
  const Bytes cut(file.begin(), file.begin() + 172);
  const std::pair<Bytes, OSType> refused[] = {{file, 0},
                                              {file, FOUR_CHAR_CODE("PNTG")},
                                              {unsigned_, FOUR_CHAR_CODE("DRWG")},
                                              {test::macDrawFile(0, 30, {}), FOUR_CHAR_CODE("DRWG")},
                                              {test::macDrawFile(40, -3, {}), FOUR_CHAR_CODE("DRWG")},
                                              {cut, FOUR_CHAR_CODE("DRWG")},
                                              {huge, FOUR_CHAR_CODE("DRWG")}};
  for (const auto& [bad, type] : refused) {
    test::CodecHarness hb;
    EXPECT_FALSE(read(bad, type, hb)) << bad.size();
  }
  // Objects cut by the end of the file: the page is drawn, nothing read past it.
  Bytes clipped = test::macDrawFile(40, 30, {test::macDrawBox(4, 0, 5, 10, 15, 20)});
  clipped.resize(clipped.size() - 8 - 10);
  test::CodecHarness hc;
  ASSERT_TRUE(read(clipped, FOUR_CHAR_CODE("DRWG"), hc));
  EXPECT_EQ(test::documentPicture(hc).rgb, Bytes(160 * 120 * 3, 255));
  // The caller's bytes stay as read.
  EXPECT_EQ(clipped[171], 30);
}

TEST(ApplePictures, MacDrawOpenedByItsFinderType) {
  test::ScratchFolder folder;
  const std::string path = folder.file("page.drw");
  ASSERT_TRUE(test::writeFileBytes(path, test::macDrawFile(20, 10, {test::macDrawBox(4, 0, 0, 0, 10, 10)})));
  test::CodecHarness h;
  // Without its type the file is no MacDraw drawing.
  EXPECT_EQ(test::openedWithLoadIndex(h, 172, path).width, 0);
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  ASSERT_EQ(changeFileTypeAndCreator(&ref, FOUR_CHAR_CODE("MDRW"), FOUR_CHAR_CODE("DRWG")), noErr);
  for (SInt32 index : {SInt32(172), SInt32(1)}) {
    test::CodecHarness ho;
    const RGBPicture p = test::openedWithLoadIndex(ho, index, path);
    ASSERT_EQ(p.width, 80) << index;
    ASSERT_EQ(p.height, 40);
    EXPECT_EQ(p.rgb[0], 0);
    EXPECT_EQ(p.rgb[std::size_t(3 * (20 * 80 + 60))], 255);
    EXPECT_EQ(ho.verfahren(), "MacDraw");
  }
}

TEST(ApplePictures, IIgsPreferredPictures) {
  // Two lines of four pixels: a run of 0x12 and a literal 0x34 0x5F.
  const std::vector<Bytes> lines = {{0x41, 0x12}, {0x01, 0x34, 0x5F}};
  const Bytes plain = mainBlock(4, 1, lines);
  {
    test::CodecHarness h;
    ASSERT_TRUE(readIIgsPreferredImage(h.args(plain)));
    const RGBPicture p = test::documentPicture(h);
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 2);
    // Pixel values 1, 2, 1, 2 / 3, 4, 5, 15 through the grey table, c × 17.
    const int values[8] = {1, 2, 1, 2, 3, 4, 5, 15};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.rgb[std::size_t(3 * i)], values[i] * 17) << i;
    EXPECT_EQ(h.verfahren(), "Apple Preferred (IIgs)");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("gsPr"));
  }
  {
    // With MULTIPAL each line has its colours: line 0 red ramps, line 1 blue.
    Bytes pal;
    iigsLE16(pal, 2);
    for (int i = 0; i < 16; ++i) iigsLE16(pal, UInt32(i << 8));
    for (int i = 0; i < 16; ++i) iigsLE16(pal, UInt32(i));
    Bytes file = plain;
    const Bytes multipal = iigsBlock("MULTIPAL", pal);
    file.insert(file.end(), multipal.begin(), multipal.end());
    test::CodecHarness h;
    ASSERT_TRUE(readIIgsPreferredImage(h.args(file)));
    const RGBPicture p = test::documentPicture(h);
    ASSERT_EQ(p.width, 4);
    // Value 2 in line 0 is red 2 → 5 bits 4 → 8 bits about 33; value 15 in line
    // 1 full blue.
    EXPECT_GT(p.rgb[3], 20);
    EXPECT_EQ(p.rgb[4], 0);
    EXPECT_EQ(p.rgb[5], 0);
    EXPECT_EQ(p.rgb[std::size_t(3 * 7 + 2)], 255);
    EXPECT_EQ(p.rgb[std::size_t(3 * 7)], 0);
  }
  // Refused: no MAIN, 0 or 256 tables, a chain with a block shorter than 8, a
  // block past the end. A packed line running over its length or the picture
  // stops there.
  Bytes shortBlock;
  iigsLE32(shortBlock, 7);
  shortBlock.insert(shortBlock.end(), {4, 'M', 'A', 'I', 'N'});
  shortBlock.insert(shortBlock.end(), plain.begin(), plain.end());
  Bytes pastEnd = plain;
  pastEnd[0] = UInt8(pastEnd[0] + 1);
  for (const Bytes& bad : {iigsBlock("NOPE", {1, 2, 3}), mainBlock(4, 0, lines), mainBlock(4, 256, lines), shortBlock,
                           pastEnd, mainBlock(4, 1, {})})
    EXPECT_EQ(test::readWith(readIIgsPreferredImage, bad).width, 0);
  const RGBPicture over = test::readWith(readIIgsPreferredImage, mainBlock(4, 1, {{0xFF, 0x77}, {0x3F, 0x11}}));
  ASSERT_EQ(over.width, 4);
  EXPECT_EQ(over.rgb[0], 7 * 17);
  EXPECT_EQ(over.rgb[std::size_t(3 * 4)], 1 * 17);
  EXPECT_EQ(over.rgb[std::size_t(3 * 6)],
            0);  // the literal's missing bytes stay 0
}

TEST(ApplePictures, SuperHires3200) {
  Bytes file(38400, 0);
  // Line 0: pixel 0 has value 15, pixel 1 value 0; the table's first stored
  // entry (colour 15) is pure red, its last (colour 0) pure green.
  file[0] = 0xF0;
  file[32000] = 0x00, file[32001] = 0x0F;
  file[32000 + 30] = 0xF0, file[32000 + 31] = 0x00;
  test::CodecHarness h;
  ASSERT_TRUE(readSuperHires3200Image(h.args(file)));
  const RGBPicture p = test::documentPicture(h);
  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 200);
  EXPECT_EQ(Bytes(p.rgb.begin(), p.rgb.begin() + 6), (Bytes{255, 0, 0, 0, 255, 0}));
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("gsHi"));
  for (std::size_t n : {38399u, 38401u}) EXPECT_EQ(test::readWith(readSuperHires3200Image, Bytes(n, 0)).width, 0);
}

}  // namespace
}  // namespace od
