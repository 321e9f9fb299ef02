/*
 * Checks the probes first on hand-written packets and paths, then on small files built in memory,
 * and last on images made by external tools. Outputs often start at impossible values such as -9
 * or -1, so a probe that leaves them alone fails the test. The multi-picture tests exercise
 * findMPOImageOffsets, once against the offsets exiftool prints and once with declared counts that
 * do not fit the file or the table.
 */
#include "Backend/Formats/MetadataFiles/FileProbes.h"

#include <gtest/gtest.h>

#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Backend/Formats/MetadataFiles/MetadataFilesTestSupport.h"
#include "Backend/Formats/Minor/Containers/MPOIndex.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using namespace mdtest;

// Fills with spaces up to n so that short samples get past the scan's 100-byte minimum. A body
// that is already longer is kept whole.
std::string padded(const std::string& body, std::size_t n) {
  std::string p = body;
  if (p.size() < n) p.resize(n, ' ');
  return p;
}

// The last sample is exactly 100 bytes long and must give 0, which fixes the limit as more than
// 100. "Grey" gives 0 because it differs from "Gray" within the letters compared.
TEST(FileProbes, RatingAndLabelScan) {
  struct Case {
    std::string packet;
    SInt32 rating;
    SInt32 label;
  } cases[] = {
      {padded("<rdf:Description xmp:Rating=\"4\"\n    xmp:Nickname=\"n\">\n <xmp:Label>Red</xmp:Label>", 200), 4, 6},
      {padded("<xap:Rating>2</xap:Rating>", 200), 2, 0},
      // Only the first letters of a label are compared.
      {padded("<xmp:Label>Greenish</xmp:Label>", 200), 0, 2},
      {padded("<xmp:Label>Grey</xmp:Label>", 200), 0, 0},
      // A label written as an attribute is not recognised; later matches win.
      {padded("xmp:Label=\"Blue\" <xmp:Rating>1</xmp:Rating> xap:Rating=\"5\"", 200), 5, 0},
      {padded("<xmp:Rating>3</xmp:Rating>", 100), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packet.substr(0, 40));
    // The scan writes an output only on a match, so the zeros here are what a sample without one
    // must keep.
    SInt32 rating = 0, label = 0;
    scanXMPRatingAndLabel(reinterpret_cast<const UInt8*>(c.packet.data()), c.packet.size(), &rating, &label);
    EXPECT_EQ(rating, c.rating);
    EXPECT_EQ(label, c.label);
  }
}

TEST(FileProbes, ShortExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b.jpg", "JPG"}, {"/a/b.tiff", "TIFF"}, {"/a/b.jpeg2", ""}, {"/a.b/c", ""},
      {"/a/b.", ""},        {"noext", ""},        {".jpg", ""},       {"/x/.hidden.nef", "NEF"}};
  for (const auto& [path, extension] : cases) EXPECT_EQ(getShortUpperCaseExtension(path), extension) << path;
}

TEST(FileProbes, RatingFromFilesAndSidecar) {
  test::ScratchFolder folder;
  // The embedded packet says 2 and Purple (3), the sidecar 5 and Orange (7), so each result shows
  // which of the two was read.
  const std::string inside = rdfPacket("xmp:Rating=\"2\"", "\n         <xmp:Label>Purple</xmp:Label>", 300);
  const std::string sidecar = rdfPacket("xmp:Rating=\"5\"", "\n         <xmp:Label>Orange</xmp:Label>", 300);
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.jpg"), jpegWith(segment(0xE1, xmpPayload(inside)))));
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.tif"),
                                   tiffWith(true, {{700, 1, UInt32(inside.size()), ~0u}}, {text(inside)})));
  ASSERT_TRUE(test::writeFileBytes(folder.file("r.NEF"),
                                   tiffWith(false, {{700, 1, UInt32(inside.size()), ~0u}}, {text(inside)})));
  ASSERT_TRUE(test::writeFileBytes(folder.file("r.xmp"), text(sidecar)));
  // This file holds a good packet, but its five-character extension comes back empty, so nothing
  // in it is searched.
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.jpeg2"), jpegWith(segment(0xE1, xmpPayload(inside)))));
  struct Case {
    const char* name;
    SInt32 rating;
    SInt32 label;
  } cases[] = {{"a.jpg", 2, 3}, {"a.tif", 2, 3}, {"r.NEF", 5, 7}, {"a.jpeg2", 0, 0}, {"missing.jpg", 0, 0}};
  for (const Case& c : cases) {
    // Starting at -9 shows that the function itself sets both values to 0, even for a missing
    // file.
    SInt32 rating = -9, label = -9;
    readRatingAndLabelFromPath(folder.file(c.name), &rating, &label);
    EXPECT_EQ(rating, c.rating) << c.name;
    EXPECT_EQ(label, c.label) << c.name;
  }
}

// The progressive image uses another frame marker than the baseline one, so its size must read 0 x
// 0 while its density is still found. Only the baseline file is given an Artist tag, so only it
// must yield an EXIF block.
TEST(FileProbes, JPEGFrameDensityAndEXIF) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  test::ScratchFolder folder;
  const std::string baseline = folder.file("b.jpg");
  const std::string progressive = folder.file("p.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 40x24 gradient: " + baseline));
  ASSERT_TRUE(test::runCommand("convert -size 40x24 gradient: -interlace JPEG " + progressive));
  ASSERT_EQ(setJPEGFileDensity(baseline.c_str(), 300), 0);
  ASSERT_EQ(setJPEGFileDensity(progressive.c_str(), 72), 0);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Artist=Ann " + baseline));
  struct Case {
    const std::string* path;
    SInt32 width, height, density;
    bool exif;
  } cases[] = {{&baseline, 40, 24, 300, true}, {&progressive, 0, 0, 72, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.path);
    FSRef ref{};
    ASSERT_EQ(FSRefFromPOSIXPath(*c.path, &ref), noErr);
    SInt32 w = -1, h = -1, d = -1;
    readJPEGFrameSize(&ref, &w, &h);
    readJPEGJFIFDensity(&ref, &d);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(d, c.density);
    Handle exif = nullptr;
    readJPEGEXIFSegment(&ref, &exif);
    EXPECT_EQ(exif != nullptr, c.exif);
    if (exif) {
      const std::string block(*exif, std::size_t(GetHandleSize(exif)));
      // The length of 6 is passed because the header ends in two NULs, at which a plain literal
      // would be cut.
      EXPECT_EQ(block.substr(0, 6), std::string("Exif\0\0", 6));
      EXPECT_NE(block.find("Ann"), std::string::npos);
      DisposeHandle(exif);
    }
  }
}

TEST(FileProbes, MPOOffsetsEqualExifTool) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  test::ScratchFolder folder;
  std::vector<Bytes> images;
  for (int i = 0; i < 4; ++i) {
    const std::string pgm = folder.file("v" + std::to_string(i) + ".pgm");
    // The images are 8, 16, 24 and 32 pixels wide and 8 high, so image i needs 64 + 64 * i gray
    // bytes: 256 for the last one. Each has its own shade as well.
    std::ofstream(pgm, std::ios::binary) << "P5 " << 8 + 8 * i << " 8 255\n" << std::string(std::size_t(64 + 64 * i), char(40 * i));
    ASSERT_TRUE(test::runCommand("cjpeg -outfile " + pgm + ".jpg " + pgm));
    images.push_back(test::readFileBytes(pgm + ".jpg"));
  }
  for (bool big : {true, false}) {
    for (std::size_t count : {std::size_t(2), std::size_t(4)}) {
      SCOPED_TRACE(std::to_string(count) + (big ? " big" : " little"));
      const Bytes mpo = makeMPO(std::vector<Bytes>(images.begin(), images.begin() + std::ptrdiff_t(count)), big);
      const std::string path = folder.file("s.mpo");
      ASSERT_TRUE(test::writeFileBytes(path, mpo));
      std::istringstream starts(test::captureCommand("exiftool -n -s3 -a -MPF:MPImageStart " + path));
      std::vector<UInt32> expected;
      // exiftool prints one start offset per image, and the extraction ends at the end of its
      // output.
      for (UInt32 v; starts >> v;) expected.push_back(v);
      ASSERT_EQ(expected.size(), count);
      UInt32 table[8] = {};
      // Goes in as the capacity of the table and comes back as the number of offsets stored.
      SInt32 n = 8;
      findMPOImageOffsets(mpo.data(), mpo.size(), table, &n);
      if (count == 4) {
        // Four images give the first and the third.
        EXPECT_EQ(n, 2);
        EXPECT_EQ((std::vector<UInt32>{table[0], table[1]}), (std::vector<UInt32>{expected[0], expected[2]}));
      } else {
        EXPECT_EQ(n, 2);
        EXPECT_EQ((std::vector<UInt32>{table[0], table[1]}), expected);
      }
    }
  }
}

// The image count comes from the file; the caller's table bounds what is stored, and MP
// entries are read only inside their segment.
TEST(FileProbes, MPOCountNeverOverrunsTheTable) {
  // All three images are the same because only the counts matter here. The file always holds
  // three: a declared 1000000 with room for 4 must give 3, while tables of 2 and 1 entries must
  // stop at their capacity.
  const Bytes image = jpegWith({});
  struct Case {
    std::uint32_t declared;
    SInt32 capacity;
    SInt32 count;
  } cases[] = {{3, 2, 2}, {1000000, 4, 3}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    const Bytes mpo = makeMPO({image, image, image}, true, c.declared);
    // One extra entry behind the stated capacity holds a marker value; if it changes, the function
    // wrote past the table.
    std::vector<UInt32> table(std::size_t(c.capacity) + 1, 0xDEADBEEF);
    SInt32 n = c.capacity;
    findMPOImageOffsets(mpo.data(), mpo.size(), table.data(), &n);
    EXPECT_EQ(n, c.count);
    EXPECT_EQ(table[std::size_t(c.capacity)], 0xDEADBEEFu);
  }
}

}  // namespace
}  // namespace od
