#include "Backend/Formats/Minor/JPEGCarriers.h"

#include <gtest/gtest.h>

#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;
using test::Segment;
using test::segmentsOf;
using test::sfwOf;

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
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(53, 37, 30))));
  for (const char* options : {"", "-grayscale", "-sample 1x1"}) {
    SCOPED_TRACE(options);
    ASSERT_TRUE(test::shell(std::string("cjpeg ") + options + " " + folder.file("in.ppm") + " > " +
                            folder.file("in.jpg")));
    const Bytes jpeg = test::readFileBytes(folder.file("in.jpg"));
    // cjpeg writes the standard tables: the segment the reader inserts holds the same.
    Bytes tables;
    for (const Segment& s : segmentsOf(jpeg))
      if (s.marker == 0xC4) tables.insert(tables.end(), s.body.begin() + 2, s.body.end());
    const Bytes& standard = standardHuffmanSegment();
    ASSERT_EQ(standard.size(), 420u);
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
  std::sort(fromCjpeg.begin(), fromCjpeg.end());
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, fromCjpeg);
}

TEST(SFWTest, DamagedFilesAreReportedAsCorrupt) {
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
  lyingLength.insert(lyingLength.end(), {0xFF, 0xCB, 0xFF, 0xF0, 0, 0});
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
  lying[20] = 0xFF, lying[21] = 0xFF, lying[22] = 0x7F;
  EXPECT_EQ(listPWPPictures(lying.data(), SInt64(lying.size())).size(), 1u);
  test::CodecHarness empty, other;
  EXPECT_FALSE(readPWPImage(empty.args(Bytes(100, 'S'), "roll.pwp")));
  EXPECT_FALSE(readPWPImage(other.args(roll, "roll.sfw")));
}

}  // namespace
}  // namespace od
