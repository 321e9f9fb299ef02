/*
 * Runs the two file editors, segment removal and density setting, on small JPEG files built byte
 * by byte and compares the written file with the bytes it must hold. The fixture makes one real
 * image in a scratch folder; each test puts its own segments between that image's start marker and
 * its first table, writes the file, calls the editor and reads the result back. Where the output
 * is encoded anew, the checks look for text in it instead. Refused input must also leave the file
 * on disk as it was, and the density test uses inode numbers to tell a replaced file from an
 * untouched one.
 */
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentsTestSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::iimDataset;
using test::photoshopPayload;
using test::operator+;

// The NUL is added as a character because it belongs to the signature; inside the literal it would
// end the string when converted from a C string.
const std::string kXMP = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";

// All flags start false, so a test names just the ones it turns on.
struct Switches {
  bool exif = false, iptc = false, icc = false, comment = false, eoi = false, verify = false, xmp = false,
       app14 = false, jfif = false, other = false;
};

// The editor takes ten bools in a row, so this call is the one place where their order matters; a
// swapped pair would still compile. The unchanged pointer keeps its null default, so the output is
// written even when no byte differs.
int rewrite(const std::string& in, const std::string& out, const Switches& s) {
  return rewriteJPEGWithoutSegments(in.c_str(), out.c_str(), s.exif, s.iptc, s.icc, s.comment, s.eoi, s.verify,
                                    s.xmp, s.app14, s.jfif, s.other);
}

class JPEGSegmentRewriteTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the iterator arithmetic below can
  // rely on a non-empty image and a table offset inside it.
  void SetUp() override {
    jpeg = test::smallJPEG(folder);
    ASSERT_FALSE(jpeg.empty());
    table = test::firstTableOffset(jpeg);
    ASSERT_LT(table, jpeg.size());
  }
  // SOI, the given segments, then the image's tables and scan.
  Bytes withSegments(const Bytes& segments) const {
    // Whatever the image had between its two SOI bytes and its first table is left out, so the
    // given segments are the only ones in front of the tables.
    return Bytes(jpeg.begin(), jpeg.begin() + 2) + segments + Bytes(jpeg.begin() + std::ptrdiff_t(table), jpeg.end());
  }
  test::ScratchFolder folder;
  Bytes jpeg;
  std::size_t table = 0;
};

TEST_F(JPEGSegmentRewriteTest, SwitchesRemoveTheirSegments) {
  // Segments by name, in file order, and a copy of APP1 Exif behind the first table that
  // no switch may touch.
  const std::vector<std::pair<std::string, Bytes>> named = {
      {"jfif", test::segment(0xE0, std::string("JFIF\0\1\2\0\0\1\0\1\0\0", 14))},
      {"jfxx", test::segment(0xE0, std::string("JFXX\0\x10", 6))},
      {"exif", test::segment(0xE1, std::string("Exif\0\0MM\0*", 10))},
      {"xmp", test::segment(0xE1, kXMP)},
      {"xmpext", test::segment(0xE1, std::string("http://ns.adobe.com/xmp/extension/\0", 35) +
                                   "0123456789ABCDEF0123456789ABCDEF\0\0\0\x05\0\0\0\0" + "<x:x")},
      {"app1other", test::segment(0xE1, "Other")},
      {"icc", test::segment(0xE2, std::string("ICC_PROFILE\0\1\1abc", 17))},
      {"app5", test::segment(0xE5, "five")},
      {"iptc", test::segment(0xED, photoshopPayload({{0x0404, iimDataset(2, 5, "name")}}))},
      {"app14", test::segment(0xEE, std::string("Adobe\0\x64", 7))},
      {"app15", test::segment(0xEF, "fifteen")},
      {"com", test::segment(0xFE, "a comment")},
  };
  Bytes all;
  for (const auto& n : named) all = all + n.second;
  // The length field counts itself but not the marker, so a segment takes 4 + length - 2 bytes: a
  // length of 67 gives 69.
  const Bytes dqt(jpeg.begin() + std::ptrdiff_t(table), jpeg.begin() + std::ptrdiff_t(table) + 4 +
                                                           (jpeg[table + 2] << 8 | jpeg[table + 3]) - 2);
  // The walk ends at the first table, so this Exif segment must survive even when the EXIF switch
  // is on. It is part of the tail expected in each byte comparison.
  const Bytes behindTable = test::segment(0xE1, std::string("Exif\0\0late", 10));
  const Bytes tail = dqt + behindTable + Bytes(jpeg.begin() + std::ptrdiff_t(table + dqt.size()), jpeg.end());
  const Bytes input = Bytes{0xFF, 0xD8} + all + tail;

  struct Case {
    const char* what;
    Switches s;
    std::vector<std::string> removed;
  };
  std::vector<Case> cases;
  // The setter is a generic parameter because each lambda passed in has its own type; it receives
  // switches that are all false.
  const auto add = [&](const char* what, std::vector<std::string> removed, auto set) {
    Case c{what, {}, std::move(removed)};
    set(c.s);
    cases.push_back(c);
  };
  add("EXIF and comment", {"exif", "com"}, [](Switches& s) { s.exif = s.comment = true; });
  add("IPTC", {"iptc"}, [](Switches& s) { s.iptc = true; });
  add("ICC", {"icc"}, [](Switches& s) { s.icc = true; });
  // One switch takes both the standard and the extended XMP segment, though their signatures
  // differ.
  add("XMP", {"xmp", "xmpext"}, [](Switches& s) { s.xmp = true; });
  add("APP14", {"app14"}, [](Switches& s) { s.app14 = true; });
  // Only the JFIF segment goes: the JFXX one shares the marker E0 but has another identifier and
  // must stay.
  add("JFIF", {"jfif"}, [](Switches& s) { s.jfif = true; });
  add("nothing", {}, [](Switches&) {});

  ASSERT_TRUE(test::writeFileBytes(folder.file("in.jpg"), input));
  for (const Case& c : cases) {
    // The expected file is put together from the parts that stay, in file order, so a segment
    // removed by mistake and one left behind both show as a difference.
    Bytes expected = {0xFF, 0xD8};
    for (const auto& n : named)
      if (std::find(c.removed.begin(), c.removed.end(), n.first) == c.removed.end()) expected = expected + n.second;
    expected = expected + tail;
    ASSERT_EQ(rewrite(folder.file("in.jpg"), folder.file("out.jpg"), c.s), 0) << c.what;
    EXPECT_EQ(test::readFileBytes(folder.file("out.jpg")), expected) << c.what;
  }

  // The other application segments go, and the stream passes the lossless re-encoder:
  // the result is a JPEG of the same size without them.
  Switches other;
  // Lossless re-encoding may change the bytes of the stream, so this case checks the header and
  // searches for each segment's text instead of comparing files.
  other.other = true;
  ASSERT_EQ(rewrite(folder.file("in.jpg"), folder.file("out.jpg"), other), 0);
  const Bytes out = test::readFileBytes(folder.file("out.jpg"));
  int width = 0, height = 0, components = 0, reserved = 0;
  EXPECT_EQ(readJPEGStreamHeader(out.data(), out.size(), &width, &height, &components, &reserved), 1);
  EXPECT_EQ(width, 16);
  // Built from a byte range, the string keeps embedded NULs and the search covers the whole file.
  const std::string text(out.begin(), out.end());
  for (const char* gone : {"JFXX", "Other", "five", "fifteen"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  for (const char* kept : {"Exif", "xap/1.0", "xmp/extension", "ICC_PROFILE", "Photoshop", "a comment"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept;
}

// A packet above 64 KB, which exiftool splits into a standard and an extended part:
// removing the XMP leaves exiftool nothing of either.
TEST_F(JPEGSegmentRewriteTest, RemovingXMPTakesTheExtendedPacketToo) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.jpg"), jpeg));
  // The length field has 16 bits, so 100,000 bytes cannot fit in one segment and the packet has to
  // be split.
  ASSERT_TRUE(test::writeFileBytes(folder.file("long.txt"), Bytes(100000, 'w')));
  // The operator <= makes exiftool read the value from the file; the single quotes keep the shell
  // from taking < as a redirection.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-XMP-dc:Description<=" + folder.file("long.txt") +
                               "' -XMP-dc:Title=Harbour -Comment=kept " + folder.file("in.jpg")));
  // Makes sure the packet really was split; without an extended part the checks below would prove
  // nothing about it.
  ASSERT_NE(test::captureCommand("exiftool -s -s -s -XMP-xmpNote:HasExtendedXMP " + folder.file("in.jpg")), "");
  Switches s;
  s.xmp = true;
  ASSERT_EQ(rewrite(folder.file("in.jpg"), folder.file("out.jpg"), s), 0);
  EXPECT_EQ(test::captureCommand("exiftool -s -XMP:all " + folder.file("out.jpg")), "");
  EXPECT_EQ(test::captureCommand("exiftool -s -s -s -Comment " + folder.file("out.jpg")), "kept\n");
  const Bytes out = test::readFileBytes(folder.file("out.jpg"));
  // Searches the raw bytes too, so the result does not depend on what exiftool chooses to report.
  EXPECT_EQ(std::string(out.begin(), out.end()).find("ns.adobe.com/xmp/extension"), std::string::npos);
}

TEST_F(JPEGSegmentRewriteTest, FillByteAndDataBehindTheEnd) {
  Switches s;
  s.exif = true;
  // A fill byte in front of the Exif marker stays in front of the next marker.
  const Bytes exif = test::segment(0xE1, std::string("Exif\0\0", 6));
  // The file holds FF FF E1 here. Removal starts at the second FF, so the first one is left in
  // front of the FF of the next marker.
  ASSERT_TRUE(test::writeFileBytes(folder.file("fill.jpg"), withSegments(Bytes{0xFF} + exif)));
  ASSERT_EQ(rewrite(folder.file("fill.jpg"), folder.file("out.jpg"), s), 0);
  EXPECT_EQ(test::readFileBytes(folder.file("out.jpg")), withSegments(Bytes{0xFF}));

  Switches eoi;
  eoi.eoi = true;
  // The 600-byte comment pushes the image's end marker above offset 512, the limit below which
  // nothing is cut.
  const Bytes large = withSegments(test::segment(0xFE, std::string(600, 'c')));
  ASSERT_TRUE(test::writeFileBytes(folder.file("tail.jpg"), large + Bytes(1000, 0)));
  ASSERT_EQ(rewrite(folder.file("tail.jpg"), folder.file("out.jpg"), eoi), 0);
  EXPECT_EQ(test::readFileBytes(folder.file("out.jpg")), large);
  // The only end marker at offset 400: nothing is cut.
  const Bytes early = Bytes{0xFF, 0xD8} + test::segment(0xFE, std::string(394, 'c')) + Bytes{0xFF, 0xD9} + Bytes(1000, 0);
  // SOI 2, marker 2, length field 2 and 394 bytes of text put the end marker at 400. The file
  // itself is 1402 bytes long, so it is the marker's offset that decides, not the file size.
  ASSERT_EQ(early[400], 0xFF);
  ASSERT_TRUE(test::writeFileBytes(folder.file("early.jpg"), early));
  ASSERT_EQ(rewrite(folder.file("early.jpg"), folder.file("out.jpg"), eoi), 0);
  EXPECT_EQ(test::readFileBytes(folder.file("out.jpg")), early);
}

// The last dataset of the sound block has an extended length: the top bit of 80 02 is set and the
// rest says that two length bytes follow, 00 03, for the three bytes "cap". A check that read 80
// 02 as a plain length would take it for a cut dataset.
TEST_F(JPEGSegmentRewriteTest, VerifiedIPTCKeepsEveryWholeDatasetAndTheOtherResources) {
  // The envelope, 2:00, an unlisted dataset, repeats and an extended-length value are all
  // whole datasets; the other resources (a copyright flag among them) are not IPTC.
  const Bytes whole = iimDataset(1, 0, "\x00\x04") + iimDataset(1, 5, "DEST1") + iimDataset(1, 60, "5") +
                      iimDataset(1, 90, "\x1B%G") + iimDataset(2, 0, "\x00\x04") + iimDataset(2, 5, "name") +
                      iimDataset(2, 25, "one") + iimDataset(2, 65, "MyProg") + iimDataset(2, 25, "two") +
                      iimDataset(2, 5, "second") + Bytes{0x1C, 2, 120, 0x80, 0x02, 0x00, 0x03, 'c', 'a', 'p'};
  // Resources stand on both sides of the IPTC block, so a block that shrinks must neither lose nor
  // damage what follows it.
  const std::vector<std::pair<UInt16, Bytes>> before = {{0x040C, Bytes{1, 2, 3}}, {0x040A, Bytes{1}}},
                                              after = {{0x0425, Bytes(16)}};
  // Input and expected file come from the same builder, so the expected one carries the resource
  // and segment lengths that fit the shortened block.
  auto with = [&](const Bytes& iim) {
    auto resources = before;
    resources.push_back({0x0404, iim});
    resources.insert(resources.end(), after.begin(), after.end());
    return withSegments(test::segment(0xED, photoshopPayload(resources)));
  };
  // Where both blocks are equal the file must come back byte for byte; zero padding counts as
  // sound. The cut dataset announces 9 bytes and has 1, so its header and that byte both go.
  const struct {
    const char* what;
    Bytes iim, kept;
  } cases[] = {
      {"sound", whole, whole},
      {"zero padding behind the datasets", whole + Bytes(3), whole + Bytes(3)},
      {"a dataset cut by the block's end", whole + Bytes{0x1C, 2, 25, 0, 9, 'x'}, whole},
      {"bytes that are no dataset", whole + Bytes{0x55, 1, 2, 3}, whole},
      {"only envelope, sound", iimDataset(1, 90, "\x1B%G"), iimDataset(1, 90, "\x1B%G")},
  };
  Switches s;
  s.verify = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test::writeFileBytes(folder.file("iptc.jpg"), with(c.iim)));
    ASSERT_EQ(rewrite(folder.file("iptc.jpg"), folder.file("out.jpg"), s), 0);
    EXPECT_EQ(test::readFileBytes(folder.file("out.jpg")), with(c.kept));
  }
}

TEST_F(JPEGSegmentRewriteTest, DamagedFilesAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* what;
    Bytes input;
    int expected;
  };
  // The second case announces 0x4000, or 16,384 bytes, with two bytes of payload present; the
  // third has one of the two length bytes. A length of 0 has its own code, apart from the other
  // syntax errors.
  const Case cases[] = {
      {"no marker", Bytes{0x00, 0xD8, 0xFF, 0xD9}, kJPEGRewriteBadMarker},
      {"length past the end", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 'E', 'x'}, kJPEGRewriteBadMarker},
      {"length cut off", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x40}, kJPEGRewriteBadMarker},
      {"empty segment", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x00, 0xFF, 0xD9}, kJPEGRewriteEmptySegment},
      {"lone FF", Bytes{0xFF, 0xD8, 0xFF}, kJPEGRewriteBadMarker},
  };
  Switches s;
  s.exif = s.eoi = true;
  for (const Case& c : cases) {
    ASSERT_TRUE(test::writeFileBytes(folder.file("bad.jpg"), c.input));
    // Input and output are the same path, so anything written before the error was found would
    // show in the comparison that follows.
    EXPECT_EQ(rewrite(folder.file("bad.jpg"), folder.file("bad.jpg"), s), c.expected) << c.what;
    EXPECT_EQ(test::readFileBytes(folder.file("bad.jpg")), c.input) << c.what;
  }
  EXPECT_EQ(rewrite(folder.file("missing.jpg"), folder.file("out2.jpg"), s), kJPEGRewriteCannotOpen);
  ASSERT_TRUE(test::writeFileBytes(folder.file("ok.jpg"), jpeg));
  // The input is sound and readable, so the missing folder is the only thing that can fail, and it
  // must give the write error.
  EXPECT_EQ(rewrite(folder.file("ok.jpg"), folder.file("no/such/folder.jpg"), s), kJPEGRewriteCannotWrite);
}

// Gives 0 when the file cannot be examined. A file replaced through a temporary one gets a new
// inode number, because both exist side by side until the swap.
ino_t inodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(JPEGSegmentRewriteTest, Density) {
  // Densities are stored high byte first: 300 is 0x012C and becomes 01 2C. The two closing zeros
  // say that there is no thumbnail.
  const auto jfif = [](UInt8 units, UInt16 x, UInt16 y) {
    return test::segment(0xE0, Bytes{'J', 'F', 'I', 'F', 0, 1, 2, units, UInt8(x >> 8), UInt8(x), UInt8(y >> 8), UInt8(y),
                               0, 0});
  };
  const Bytes inserted = jfif(1, 300, 300);
  // Marker 2, length field 2 and payload 14 make 18 bytes.
  ASSERT_EQ(inserted.size(), 18u);
  const Bytes jfxx = test::segment(0xE0, std::string("JFXX\0\x10", 6));
  // The payload ends after the first version byte, so there is no units or density field to set; a
  // full segment has to go in front and the short one stays.
  const Bytes shortJFIF = test::segment(0xE0, std::string("JFIF\0\1", 6));
  struct Case {
    const char* what;
    Bytes input;
    Bytes expected;
  };
  // Units and densities are overwritten, not converted: 72 per centimetre becomes 300 per inch. A
  // JFIF segment found behind another one is edited where it stands.
  const Case cases[] = {
      {"already 300 dpi", withSegments(jfif(1, 300, 300)), withSegments(jfif(1, 300, 300))},
      {"72 dpi in centimetres", withSegments(jfif(2, 72, 72)), withSegments(jfif(1, 300, 300))},
      {"no APP0", withSegments({}), withSegments(inserted)},
      {"JFXX only", withSegments(jfxx), withSegments(inserted + jfxx)},
      {"a JFIF segment too short for densities", withSegments(shortJFIF), withSegments(inserted + shortJFIF)},
      {"behind an EXIF segment", withSegments(test::segment(0xE1, "Exif") + jfif(0, 1, 1)),
       withSegments(test::segment(0xE1, "Exif") + jfif(1, 300, 300))},
  };
  for (const Case& c : cases) {
    const std::string path = folder.file("density.jpg");
    ASSERT_TRUE(test::writeFileBytes(path, c.input));
    // Must be read before the call, since the number of the old file is gone once it is replaced.
    const ino_t before = inodeOf(path);
    ASSERT_EQ(setJPEGFileDensity(path.c_str(), 300), 0) << c.what;
    EXPECT_EQ(test::readFileBytes(path), c.expected) << c.what;
    // A file that already says so is not written at all; others are replaced whole.
    EXPECT_EQ(inodeOf(path) == before, c.input == c.expected) << c.what;
  }
  // No start marker, a length of 32 with a single payload byte, and an empty file. The empty file
  // can be read, so it counts as bad syntax and not as a failed open.
  for (const Bytes& bad : {Bytes{0x00, 0xD8}, Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x20, 'J'}, Bytes{}}) {
    ASSERT_TRUE(test::writeFileBytes(folder.file("bad.jpg"), bad));
    EXPECT_EQ(setJPEGFileDensity(folder.file("bad.jpg").c_str(), 300), kJPEGRewriteBadMarker);
    EXPECT_EQ(test::readFileBytes(folder.file("bad.jpg")), bad);
  }
  EXPECT_EQ(setJPEGFileDensity(folder.file("missing.jpg").c_str(), 300), kJPEGRewriteCannotOpen);
}

}  // namespace
}  // namespace od
