/*
 * Tests the carrier readers against the libjpeg tools: cjpeg codes a generated picture, a helper
 * disguises the JPEG as SFW, roll, CAM or 411 data, and the reader's result is compared with
 * djpeg's decoding of the source. The tests that do so need both tools installed and work in a
 * scratch folder. Tables inserted by the converters are compared with those cjpeg writes. Damaged
 * or misnamed inputs check return codes, messages and that no picture is left in the document.
 */
#include "Backend/Formats/Minor/JPEGCarriers.h"

#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Further/EmbeddedJPEGFiles.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;
using test::Segment;
using test::segmentsOf;
using test::sfwOf;

// Takes the picture by value, so the caller's copy keeps its order. With an odd height the middle
// row stays in place, as it does in readSFWImage.
RGBPicture flipped(RGBPicture p) {
  const std::size_t row = std::size_t(3 * p.width);
  for (SInt64 k = 0; k < p.height / 2; ++k)
    std::swap_ranges(p.rgb.begin() + long(std::size_t(k) * row), p.rgb.begin() + long(std::size_t(k + 1) * row),
                     p.rgb.begin() + long(std::size_t(p.height - 1 - k) * row));
  return p;
}

TEST(SFWTest, RebuiltStreamsEqualDjpegOfTheSourceTurnedOver) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  // Neither 53 nor 37 is a multiple of 8, so partly filled blocks at the right and bottom edges
  // are covered, and the odd height leaves a middle row that has no partner to swap with.
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(53, 37, 30))));
  for (const char* options : {"", "-grayscale", "-sample 1x1"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(test::shell(std::string("cjpeg ") + options + " " + folder.file("in.ppm") + " > " +
                            folder.file("in.jpg")));
    const Bytes jpeg = test::readFileBytes(folder.file("in.jpg"));
    // cjpeg writes the standard tables: the segment the reader inserts holds the same.
    Bytes tables;
    // The body starts with the segment's length word, which is left out so that just table
    // numbers, counts and values are gathered.
    for (const Segment& s : segmentsOf(jpeg))
      if (s.marker == 0xC4) tables.insert(tables.end(), s.body.begin() + 2, s.body.end());
    const Bytes& standard = standardHuffmanSegment();
    ASSERT_EQ(standard.size(), 420u);
    // A DC and AC pair takes 29 + 179 = 208 bytes. Greyscale needs the luminance pair alone;
    // colour needs both, 416 bytes, which is the segment's 420 less marker and length.
    EXPECT_EQ(tables.size(), std::string(options) == "-grayscale" ? 208u : 416u);

    const Bytes sfw = sfwOf(jpeg);
    const Bytes before = sfw;
    test::CodecHarness h;
    ASSERT_TRUE(readSFWImage(h.args(sfw, "roll.sfw")));
    EXPECT_EQ(sfw, before);  // the caller's bytes are not rewritten
    EXPECT_EQ(h.verfahren(), "SFW");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("SFWI"));
    EXPECT_EQ(test::documentPicture(h), flipped(test::netpbmPicture(folder, "djpeg -dct float -pnm " + folder.file("in.jpg"))));
  }
  // The four standard tables, each bits then values, in the order the reader puts them.
  ASSERT_TRUE(test::shell("cjpeg " + folder.file("in.ppm") + " > " + folder.file("c.jpg")));
  Bytes fromCjpeg;
  for (const Segment& s : segmentsOf(test::readFileBytes(folder.file("c.jpg"))))
    if (s.marker == 0xC4) fromCjpeg.insert(fromCjpeg.end(), s.body.begin() + 2, s.body.end());
  Bytes ours(standardHuffmanSegment().begin() + 4, standardHuffmanSegment().end());
  // cjpeg writes a DC and an AC table in turn, the reader's segment both DC tables first. Sorting
  // removes that difference, so the check covers which bytes occur and how often, not their
  // places.
  std::sort(fromCjpeg.begin(), fromCjpeg.end());
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, fromCjpeg);
}

TEST(SFWTest, DamagedFilesAreReportedAsCorrupt) {
  // These 20 bytes are the start marker and an APP0 segment of length 16, so 4 + 16 = 20 is where
  // convertSFWToJPEG looks for the next segment. Most cases below differ from there on.
  const Bytes head = {0xFF, 0xC8, 0xFF, 0xD0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  struct Case {
    const char* what;
    Bytes file;
  };
  Bytes noScan = head;
  noScan.insert(noScan.end(), {0xFF, 0xCB, 0, 4, 0, 0});
  Bytes notAMarker = head;
  notAMarker.insert(notAMarker.end(), {0x12, 0xCB, 0, 4, 0, 0});
  Bytes noEnd = head;
  noEnd.insert(noEnd.end(), {0xFF, 0xCA, 0, 8, 1, 1, 0, 0, 63, 0, 1, 2, 3});
  Bytes lyingLength = head;
  // The length 0xFFF0 sends the walk to 20 + 2 + 65,520, far past the data, and it ends without a
  // scan.
  lyingLength.insert(lyingLength.end(), {0xFF, 0xCB, 0xFF, 0xF0, 0, 0});
  // This one converts without error, since scan and end marker are both there, but it holds no
  // frame, so the failure comes from the decoder.
  Bytes garbage = noEnd;
  garbage.insert(garbage.end(), {0xFF, 0xC9});
  const Case cases[] = {
      {"no start", Bytes(100, 0x11)},  {"no scan", noScan}, {"a byte that is no marker", notAMarker},
      {"no end of image", noEnd},      {"a segment length past the data", lyingLength},
      {"a scan that does not decode", garbage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    EXPECT_FALSE(readSFWImage(h.args(c.file, "a.sfw")));
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
    EXPECT_NE(h.context->messageStr.find("is corrupt"), std::string::npos) << h.context->messageStr;
  }
  // The same bytes are reported under an .sfw name; here the name test comes first and no message
  // may appear.
  test::CodecHarness otherName;
  EXPECT_FALSE(readSFWImage(otherName.args(noScan, "a.jpg")));
  EXPECT_TRUE(otherName.context->messageStr.empty());
}

TEST(PWPTest, RollsListTheirPicturesAndReadOne) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  Bytes roll(20, 0);
  std::vector<Bytes> sfws;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(20 + i, 9, 7, i))));
    ASSERT_TRUE(test::shell("cjpeg " + folder.file("in.ppm") + " > " + folder.file("in.jpg")));
    sfws.push_back(sfwOf(test::readFileBytes(folder.file("in.jpg"))));
    const std::size_t size = sfws.back().size();
    Bytes prefix = {UInt8(size), UInt8(size >> 8), UInt8(size >> 16), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    roll.insert(roll.end(), prefix.begin(), prefix.end());
    roll.insert(roll.end(), sfws.back().begin(), sfws.back().end());
  }
  // Three bytes behind the last picture keep its length smaller than the rest of the data, so it
  // is listed by its stored length and not as the remainder.
  roll.insert(roll.end(), {1, 2, 3});
  const std::vector<PWPPicture> pictures = listPWPPictures(roll.data(), SInt64(roll.size()));
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[1].length, SInt64(sfws[1].size()));
  test::CodecHarness h;
  ASSERT_TRUE(readPWPImage(h.args(roll, "roll.pwp")));
  EXPECT_EQ(h.rec()->Seiten, 3);
  EXPECT_EQ(h.verfahren(), "PWP");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".PWP"));
  EXPECT_EQ(test::documentPicture(h), test::readWith(readSFWImage, sfws[std::size_t(h.rec()->AktSeite)], "a.sfw"));

  // A length past the data makes the rest the last picture; a roll without pictures
  // or of another name is not read.
  Bytes lying = roll;
  // The first prefix now claims 0x7FFFFF = 8,388,607 bytes. The listing takes the rest as one
  // picture and ends, so the two pictures behind it are not listed.
  lying[20] = 0xFF, lying[21] = 0xFF, lying[22] = 0x7F;
  EXPECT_EQ(listPWPPictures(lying.data(), SInt64(lying.size())).size(), 1u);
  test::CodecHarness empty, other;
  EXPECT_FALSE(readPWPImage(empty.args(Bytes(100, 'S'), "roll.pwp")));
  EXPECT_FALSE(readPWPImage(other.args(roll, "roll.sfw")));
}

// A 480 × 240 picture of soft stripes and noise, as cjpeg codes it in three scans of one
// component each with Y sampled 3 × 2: the layout a Casio QV type-3 block holds.
Bytes casioSourceJPEG(test::ScratchFolder& folder) {
  test::RGBPicture p{480, 240, {}};
  // The noise generator relies on unsigned wrap-around, and its top four bits add 0 to 15. The
  // stripes reach 49 × 4 = 196, so a sample is at most 211 and fits a byte.
  unsigned s = 11;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 480; ++x)
      for (int c = 0; c < 3; ++c) p.rgb.push_back(UInt8(((x / 7 + y / 5 + 13 * c) % 50) * 4 + ((s = s * 1103515245u + 12345u) >> 28)));
  // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(test::writeFileBytes(folder.file("qv.ppm"), test::ppmBytes(p)));
  const std::string scans = "0;\n1;\n2;\n";
  EXPECT_TRUE(test::writeFileBytes(folder.file("scans.txt"), Bytes(scans.begin(), scans.end())));
  EXPECT_TRUE(test::shell("cjpeg -sample 3x2,1x1,1x1 -scans " + folder.file("scans.txt") + " " + folder.file("qv.ppm") +
                          " > " + folder.file("qv.jpg")));
  return test::readFileBytes(folder.file("qv.jpg"));
}

TEST(CasioCAMTest, BareScansBuildAStreamEqualToDjpegOfTheSource) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  const Bytes source = casioSourceJPEG(folder);
  const Bytes block = test::casioBlockOf(source);
  ASSERT_EQ(test::scansOf(source).size(), 3u);
  std::vector<UInt8> built;
  // Skips the block's 8-byte header and passes the three big-endian scan lengths from its bytes 2
  // to 7. In the result the frame starts at byte 158: 20 for the head and 2 × 69 for the
  // quantisation segments.
  ASSERT_TRUE(buildCasioJPEGStream(block.data() + 8, SInt64(block.size()) - 8, &built, (block[2] << 8) | block[3],
                                   (block[4] << 8) | block[5], (block[6] << 8) | block[7]));
  // The frame, tables and scans byte by byte; the pixels as libjpeg's own decoder gives them.
  EXPECT_EQ(std::vector<UInt8>(built.begin() + 158, built.begin() + 177),
            (std::vector<UInt8>{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xF0, 0x01, 0xE0, 0x03, 0x01, 0x32, 0x00, 0x02,
                                0x11, 0x01, 0x03, 0x11, 0x01}));
  EXPECT_EQ(standardHuffmanSegments().size(), 432u);
  ASSERT_TRUE(test::writeFileBytes(folder.file("built.jpg"), built));
  const RGBPicture fromSource = test::netpbmPicture(folder, "djpeg " + folder.file("qv.jpg"));
  ASSERT_EQ(fromSource.width, 480);
  EXPECT_EQ(test::netpbmPicture(folder, "djpeg " + folder.file("built.jpg")), fromSource);

  // The reader: the second directory entry's block, after the first's 1,000 bytes.
  const Bytes file = test::camFile({{1, Bytes(1000, 0x55)}, {3, block}});
  // The block lies at 6 + 2 × 16 + 1,000 = 1,038, so adding up the skipped entries is tested too.
  test::CodecHarness h;
  ASSERT_TRUE(readCasioCAMImage(h.args(file, "a.cam")));
  EXPECT_EQ(h.rec()->Breite, 480);
  EXPECT_EQ(h.rec()->Hoehe, 360);
  EXPECT_EQ(h.rec()->Xdpi, 72);
  EXPECT_EQ(h.rec()->Ydpi, 72);
  EXPECT_EQ(h.verfahren(), "CAM - Casio");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("CAMf"));
  // libjpeg's own decoding of the source, stretched by the program's scaler to 480 × 360.
  const RGBPicture floatDCT = test::netpbmPicture(folder, "djpeg -dct float " + folder.file("qv.jpg"));
  // Sends the reference through the same scaler as the reader, so a difference comes from decoding
  // and not from stretching.
  test::CodecHarness scaled;
  CGContextRef decoded = test::xrgbImage(480, 240, floatDCT.rgb);
  setCurrentImageContext(scaled.document.get(), decoded);
  CGContextRelease(decoded);
  ASSERT_TRUE(replaceContextWithScaledCopy(scaled.document.get(), 480, 360));
  EXPECT_LE(test::largestDifference(test::documentPicture(h), test::documentPicture(scaled)), 1);
}

TEST(CasioCAMTest, StreamBlocksTheMMFallbackAndRefusals) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(33, 21, 12))));
  ASSERT_TRUE(test::shell("cjpeg " + folder.file("in.ppm") + " > " + folder.file("in.jpg")));
  const Bytes jpeg = test::readFileBytes(folder.file("in.jpg"));
  const RGBPicture expected = test::netpbmPicture(folder, "djpeg -dct float " + folder.file("in.jpg"));
  {
    test::CodecHarness h;
    // Type 2 is passed over with its 40 bytes counted; type 4 is taken as a finished stream and
    // not scaled.
    ASSERT_TRUE(readCasioCAMImage(h.args(test::camFile({{2, Bytes(40, 1)}, {4, jpeg}}), "a.cam")));
    EXPECT_LE(test::largestDifference(test::documentPicture(h), expected), 2);
    EXPECT_EQ(h.rec()->Breite, 33);
  }
  {
    // Type 7 stops the directory walk without a block to decode, and the stream is put at offset
    // 54, where the fallback looks for FF D8.
    Bytes mm = test::camFile({{7, Bytes(20, 0)}});
    mm.resize(54, 0);
    mm.insert(mm.end(), jpeg.begin(), jpeg.end());
    test::CodecHarness h;
    ASSERT_TRUE(readCasioCAMImage(h.args(mm, "a.cam")));
    EXPECT_EQ(h.rec()->Breite, 33);
  }
  const Bytes block = test::casioBlockOf(casioSourceJPEG(folder));
  Bytes lyingScan = block;
  // A Y scan of 65,535 bytes no longer fits the block, so buildCasioJPEGStream returns false
  // before anything is decoded.
  lyingScan[2] = 0xFF, lyingScan[3] = 0xFF;
  Bytes badStream = jpeg;
  badStream.resize(200);
  struct Case {
    const char* what;
    Bytes file;
    bool reported;
  };
  // A message is expected where a block of type 3 or 4 lies inside the file and fails. The file
  // cut by ten bytes has such an entry, but its block runs past the end, so it drops to the
  // fallback and is refused without a message.
  const Case cases[] = {
      {"a scan longer than its block", test::camFile({{3, lyingScan}}), true},
      {"a block past the file", [&] {
         Bytes f = test::camFile({{3, block}});
         f.resize(f.size() - 10);
         return f;
       }(), false},
      {"a stream that does not decode", test::camFile({{4, badStream}}), true},
      {"no picture block", test::camFile({{1, Bytes(10, 0)}, {2, Bytes(10, 0)}}), false},
      {"another magic", Bytes{0x07, 0x20, 0x4D, 0x4E, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CodecHarness h;
    EXPECT_FALSE(readCasioCAMImage(h.args(c.file, "a.cam")));
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
    EXPECT_EQ(h.context->messageStr.find("JPEG decompression of the CAM file") != std::string::npos, c.reported)
        << h.context->messageStr;
  }
}

TEST(Mavica411Test, TablesAtQuality64RebuildTheStream) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(64, 48, 20))));
  // The option -baseline keeps table entries within 8 bits, the form writeStandardQuantTables
  // writes, and 64 is the quality that rebuildMavica411FromBytes asks for.
  ASSERT_TRUE(test::shell("cjpeg -quality 64 -baseline " + folder.file("in.ppm") + " > " + folder.file("in.jpg")));
  const Bytes jpeg = test::readFileBytes(folder.file("in.jpg"));
  // cjpeg scales the Annex K tables as the camera did: the same two DQT segments.
  Bytes fromCjpeg;
  for (const test::Segment& s : segmentsOf(jpeg))
    if (s.marker == 0xDB) {
      // The body brings its own length word, so just the marker is put back in front. Unlike the
      // Huffman check, this one compares the bytes in order.
      fromCjpeg.insert(fromCjpeg.end(), {0xFF, 0xDB});
      fromCjpeg.insert(fromCjpeg.end(), s.body.begin(), s.body.end());
    }
  std::vector<UInt8> tables;
  writeStandardQuantTables(&tables, 64);
  EXPECT_EQ(Bytes(tables.begin(), tables.end()), fromCjpeg);

  const Bytes file = test::mavicaOf(jpeg);
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.411"), file));
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("a.411"), &ref), 0);
  std::vector<UInt8> rebuilt;
  ASSERT_EQ(rebuildMavica411JPEG(&ref, &rebuilt), 0);
  ASSERT_TRUE(test::writeFileBytes(folder.file("rebuilt.jpg"), Bytes(rebuilt.begin(), rebuilt.end())));
  const RGBPicture expected = test::netpbmPicture(folder, "djpeg " + folder.file("in.jpg"));
  EXPECT_EQ(test::netpbmPicture(folder, "djpeg " + folder.file("rebuilt.jpg")), expected);
  test::CodecHarness h;
  ASSERT_TRUE(readMavica411Image(h.args(file, "a.411")));
  EXPECT_LE(test::largestDifference(test::documentPicture(h), expected), 2);
  EXPECT_EQ(h.verfahren(), "PIC/411");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE(".411"));

  // Errors of the rebuilding; a bad marker stops the copy and the stream does not decode.
  FSRef missing;
  FSRefFromPOSIXPathUnchecked(folder.file("none.411"), &missing);
  EXPECT_EQ(rebuildMavica411JPEG(&missing, &rebuilt), -43);
  // 60 bytes pass the minimum of 48, but the second byte is not 'M', so the header test gives -1.
  ASSERT_TRUE(test::writeFileBytes(folder.file("bad.411"), Bytes(60, 'B')));
  FSRef bad;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("bad.411"), &bad), 0);
  EXPECT_EQ(rebuildMavica411JPEG(&bad, &rebuilt), -1);
  Bytes badMarker = file;
  // The rebuild still returns 0 here, with what was copied ahead of the bad marker; it is the
  // decoder that refuses the short stream.
  badMarker[50] = 0x12;
  test::CodecHarness refused;
  EXPECT_FALSE(readMavica411Image(refused.args(badMarker, "a.411")));
  EXPECT_EQ(getCurrentImageContext(refused.document.get()), nullptr);
}

}  // namespace
}  // namespace od
