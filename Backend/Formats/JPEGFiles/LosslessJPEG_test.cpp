/*
 * Checks the lossless file commands against command-line tools as the reference: cjpeg makes the
 * pictures, jpegtran the expected transforms, djpeg the pixels to compare, and exiftool writes and
 * reads back the metadata. A test builds its files in the fixture's scratch folder, runs a command
 * on them through FSRefs and then looks at the result on disk. Turns and crops onto the source
 * replace their input, so whatever is needed of the old file is taken before the command runs.
 * Decoded pixels are compared where the encoded bytes may differ, raw bytes where a file must stay
 * or be copied as it is.
 */
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using jpegtest::Bytes;

// gtest builds a new fixture for each test, so each has a folder object of its own. The helpers
// leave their side files (.ppm, .pnm) in it, and the crop test's listing counts them in.
class LosslessJPEGTest : public ::testing::Test {
 protected:
  void SetUp() override { test::startCoreAsInstalled(); }
  FSRef ref(const std::string& path) {
    FSRef r{};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void;
    // after a failure the caller gets a zeroed FSRef.
    EXPECT_EQ(FSRefFromPOSIXPath(path, &r), noErr) << path;
    return r;
  }
  /// A 4:2:0 picture whose sides are not multiples of the block size, from cjpeg.
  std::string makePicture(const std::string& name) {
    // The .ppm stays beside the picture. With blocks of 16 x 16, 70 = 4 * 16 + 6 and 45 = 2 * 16 +
    // 13, so the right and the bottom edge both hold partial blocks.
    const std::string ppm = folder.file(name + ".ppm");
    EXPECT_TRUE(jpegtest::writePNM(ppm, 70, 45, 3, jpegtest::patternSamples(70, 45, 3)));
    EXPECT_TRUE(test::runCommand("cjpeg -quality 85 -outfile " + folder.file(name) + " " + ppm));
    return folder.file(name);
  }
  // Returns the whole PNM, header included, so comparing two results compares the size as well as
  // the pixels. Metadata plays no part: djpeg does not apply the EXIF orientation.
  std::string decoded(const std::string& path) {
    const std::string out = path + ".pnm";
    EXPECT_TRUE(test::runCommand("djpeg -pnm -outfile " + out + " " + path));
    const Bytes bytes = test::readFileBytes(out);
    return std::string(bytes.begin(), bytes.end());
  }
  ODBContextManager* context = ODBContextManager::sharedInstance();
  test::ScratchFolder folder;
};

// Turns and mirrors decode to what jpegtran's do.
TEST_F(LosslessJPEGTest, TurnsEqualJpegtran) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("jpegtran"),
                       "libjpeg-turbo-progs");
  const std::pair<int, const char*> cases[] = {
      {90, "-rotate 90"}, {180, "-rotate 180"}, {270, "-rotate 270"}, {-1, "-flip horizontal"}, {-2, "-flip vertical"}};
  for (const auto& [angle, options] : cases) {
    SCOPED_TRACE(options);
    // Made anew for each case, because the turn replaces the file; the reference has to be made
    // from it before that.
    const std::string path = makePicture("t.jpg");
    const std::string expected = folder.file("expected.jpg");
    // -trim drops the partial edge blocks that cannot move to the opposite side: mirrored left to
    // right, the 70 wide picture comes out 64 wide. The turn below runs with onlyPerfect false and
    // must trim in the same way.
    ASSERT_TRUE(test::runCommand("jpegtran -copy all -trim " + std::string(options) + " -outfile " + expected + " " + path));
    const FSRef file = ref(path);
    ASSERT_EQ(rotateJPEGFileLossless(context, &file, angle), noErr);
    EXPECT_EQ(decoded(path), decoded(expected));
  }
}

// The orientation becomes upright; the thumbnail the photo held (as wide as the picture
// before the turn) is made again of the turned picture.
TEST_F(LosslessJPEGTest, TurnSetsTheOrientationUpright) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::string path = makePicture("o.jpg");
  const std::string held = makePicture("held-thumbnail.jpg");
  // With -n the 6 is taken as the raw tag value, and <= makes exiftool read the thumbnail's bytes
  // from the held file.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -IFD0:Orientation=6 '-ThumbnailImage<=" + held +
                               "' " + path));
  const FSRef file = ref(path);
  ASSERT_EQ(rotateJPEGFileLossless(context, &file, 90), noErr);
  // -s3 prints bare values, one to a line in the order asked: the picture's orientation from IFD0,
  // then the thumbnail's from IFD1.
  EXPECT_EQ(test::captureCommand("exiftool -n -s3 -IFD0:Orientation -IFD1:Orientation " + path), "1\n1\n");
  // The new thumbnail shows the turned picture: taller than wide.
  std::istringstream size(
      test::captureCommand("exiftool -b -ThumbnailImage " + path + " | exiftool -s3 -ImageWidth -ImageHeight -"));
  // Both stay 0 when no thumbnail can be read, which the check of the width catches.
  int width = 0, height = 0;
  size >> width >> height;
  EXPECT_GT(width, 0);
  // One quarter turn makes the stored 70 x 45 picture 32 x 70 after trimming. A further quarter
  // turn for the old orientation 6 would lay it wide again and fail here.
  EXPECT_GT(height, width);
}

// The EXIF record survives the turn with both orientations upright, the other segments
// are kept as they were, and the thumbnail the photo held is made again of the turned
// picture: its red corner where the transform takes the picture's top-left corner. A
// photo that held no thumbnail (with EXIF or without) gets none: its orientation alone is
// upright.
TEST_F(LosslessJPEGTest, TurnKeepsTheMetadataAndTurnsTheThumbnail) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("exiftool"),
                       "libjpeg-turbo-progs and exiftool");
  // Where the red quarter ends up. The top-left is not listed, since none of the transforms below
  // leaves it there.
  enum Corner { topRight, bottomRight, bottomLeft };
  const struct Case {
    int angle;
    Corner corner;
    bool exif;
    // Takes effect only together with exif, as the same exiftool call writes both.
    bool thumbnail;
  } cases[] = {{90, topRight, true, true},  {180, bottomRight, true, true}, {270, bottomLeft, true, true},
               {-1, topRight, true, true},  {-2, bottomLeft, true, true},   {-3, bottomRight, true, true},
               {90, topRight, true, false}, {90, topRight, false, false}};
  // Grey, with the top-left quarter red.
  const int width = 128, height = 96;
  // 128 and 96 are multiples of 16, and so are the sides of the red quarter, 64 x 48. Nothing is
  // trimmed and the red ends on a block boundary.
  Bytes samples(std::size_t(width) * height * 3, 128);
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      UInt8* p = &samples[(std::size_t(y) * width + x) * 3];
      p[0] = 230, p[1] = 20, p[2] = 20;
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + (c.exif ? " with EXIF" : " without EXIF") +
                 (c.thumbnail ? " and a thumbnail" : ""));
    const std::string ppm = folder.file("marked.ppm");
    const std::string path = folder.file("marked.jpg");
    ASSERT_TRUE(jpegtest::writePNM(ppm, width, height, 3, samples));
    ASSERT_TRUE(test::runCommand("cjpeg -quality 95 -outfile " + path + " " + ppm));
    if (c.exif) {
      // A grey thumbnail: the one made again shows the red corner.
      const std::string held = folder.file("held.jpg");
      if (c.thumbnail) {
        // The marked .ppm can be overwritten, since cjpeg has already read it. 32 x 24 has the
        // same 4:3 shape as the picture.
        ASSERT_TRUE(jpegtest::writePNM(ppm, 32, 24, 3, Bytes(std::size_t(32) * 24 * 3, 128)));
        ASSERT_TRUE(test::runCommand("cjpeg -outfile " + held + " " + ppm));
      }
      // Orientation 6 is set so that the 1 read back later must come from the turn.
      ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -n -Make=Acme -Model=Box -Artist=Ann "
                                   "-IFD0:Orientation=6 -XMP-dc:Title=Kept -Comment=note " +
                                   (c.thumbnail ? "'-ThumbnailImage<=" + held + "' " : std::string()) + path));
    }
    // Run before and after the turn, so the two listings must agree; for the photo made without
    // EXIF both hold nothing.
    const std::string kept = "exiftool -s3 -XMP-dc:Title -Comment -Make -Model -Artist " + path;
    const std::string before = test::captureCommand(kept);
    const FSRef file = ref(path);
    ASSERT_EQ(rotateJPEGFileLossless(context, &file, c.angle), noErr);
    EXPECT_EQ(test::captureCommand(kept), before);
    if (!c.thumbnail) {
      // Expected of the photo made without EXIF too, so the turn has to add a record that holds
      // the orientation.
      EXPECT_EQ(test::captureCommand("exiftool -n -s3 -IFD0:Orientation " + path), "1\n");
      // An empty listing shows that no thumbnail directory was added.
      EXPECT_EQ(test::captureCommand("exiftool -s -IFD1:All " + path), "");
      continue;
    }
    EXPECT_EQ(test::captureCommand("exiftool -n -s3 -IFD0:Orientation -IFD1:Orientation " + path), "1\n1\n");
    const std::string thumb = folder.file("thumb.jpg");
    const std::string thumbBytes = test::captureCommand("exiftool -b -ThumbnailImage " + path);
    ASSERT_TRUE(test::writeFileBytes(thumb, Bytes(thumbBytes.begin(), thumbBytes.end())));
    ASSERT_TRUE(test::runCommand("djpeg -pnm -outfile " + thumb + ".ppm " + thumb));
    int w = 0, h = 0, channels = 0;
    Bytes pixels;
    ASSERT_TRUE(jpegtest::readPNM(thumb + ".ppm", &w, &h, &channels, &pixels));
    ASSERT_EQ(channels, 3);
    // These transforms exchange the sides: 128 x 96 becomes 96 x 128, and the thumbnail must stand
    // taller than wide. The other cases keep it wide.
    const bool across = c.angle == 90 || c.angle == 270 || c.angle == -3;
    EXPECT_EQ(w > h, !across) << w << " x " << h;
    // The red is (230, 20, 20) and the grey 128 in each channel, so the limits 170 and 90 lie
    // between them with room for what JPEG coding and scaling change.
    const auto red = [&](int x, int y) {
      const UInt8* p = &pixels[(std::size_t(y) * w + x) * 3];
      return p[0] > 170 && p[1] < 90;
    };
    // Samples are taken one pixel in from the edges.
    const int right = w - 2, bottom = h - 2;
    // bottomLeft probes (1, bottom), topRight (right, 1) and bottomRight (right, bottom).
    EXPECT_TRUE(red(c.corner == bottomLeft ? 1 : right, c.corner == topRight ? 1 : bottom));
    // The top-left must be grey now; a thumbnail made of the picture before the turn would be red
    // here.
    EXPECT_FALSE(red(1, 1));
  }
}

// An EXIF segment that cannot be parsed is kept as it stands; the picture is still
// turned as asked.
TEST_F(LosslessJPEGTest, DamagedEXIFIsKeptAndThePictureTurned) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("jpegtran"),
                       "libjpeg-turbo-progs");
  const std::string plain = makePicture("plain.jpg");
  // A well-formed segment around a broken record: the marker and the length 0x10 = 16 account for
  // the 18 bytes, and the Exif identifier is right, but QQ is neither of TIFF's byte order marks
  // II and MM.
  const Bytes damaged = {0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0, 'Q', 'Q', 0x00, 0x2A, 0xFF, 0xFF, 0xFF, 0xFF};
  Bytes bytes = test::readFileBytes(plain);
  // Offset 2 is just behind the SOI marker, and the same 18 bytes are looked for there after the
  // turn.
  bytes.insert(bytes.begin() + 2, damaged.begin(), damaged.end());
  const std::string path = folder.file("damaged.jpg");
  ASSERT_TRUE(test::writeFileBytes(path, bytes));
  const std::string expected = folder.file("expected.jpg");
  ASSERT_TRUE(test::runCommand("jpegtran -copy none -trim -rotate 90 -outfile " + expected + " " + plain));
  const FSRef file = ref(path);
  ASSERT_EQ(rotateJPEGFileLossless(context, &file, 90), noErr);
  const Bytes turned = test::readFileBytes(path);
  // In a shorter file the range compared next would run past the end.
  ASSERT_GE(turned.size(), 2 + damaged.size());
  EXPECT_EQ(Bytes(turned.begin() + 2, turned.begin() + 2 + std::ptrdiff_t(damaged.size())), damaged);
  EXPECT_EQ(decoded(path), decoded(expected));
}

// A failed transform leaves the file byte for byte as it was.
TEST_F(LosslessJPEGTest, FailedTurnLeavesTheFile) {
  const std::string path = folder.file("broken.jpg");
  // SOI, then a DQT segment whose length of 4 leaves two payload bytes, too few for the 64 entries
  // of a quantisation table. The 0x33 filler behind it holds no marker.
  Bytes broken = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 1, 2};
  broken.resize(600, 0x33);
  ASSERT_TRUE(test::writeFileBytes(path, broken));
  const FSRef file = ref(path);
  EXPECT_NE(rotateJPEGFileLossless(context, &file, 90), noErr);
  EXPECT_EQ(test::readFileBytes(path), broken);
}

TEST_F(LosslessJPEGTest, CropEqualsJpegtranAndMayReplaceItsSource) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("jpegtran"),
                       "libjpeg-turbo-progs");
  const std::string path = makePicture("c.jpg");
  const std::string expected = folder.file("expected.jpg");
  // jpegtran takes WxH+X+Y, the function x, y, width, height. jpegtran moves the corner back to a
  // block boundary, from 17,9 to 16,0, and enlarges the result to 31 x 29 so that it still covers
  // the area asked for.
  ASSERT_TRUE(test::runCommand("jpegtran -copy all -crop 30x20+17+9 -outfile " + expected + " " + path));
  FSRef out{};
  ASSERT_TRUE(cropJPEGFileLossless(context, nullptr, "cropped.jpg", &out, nullptr, 0, ref(path), ref(folder.path()),
                                   17, 9, 30, 20, false));
  EXPECT_EQ(POSIXPathOfFSRef(&out), folder.file("cropped.jpg"));
  EXPECT_EQ(decoded(folder.file("cropped.jpg")), decoded(expected));
  // Onto itself: the source is replaced only by the finished crop, under its own name.
  ASSERT_TRUE(cropJPEGFileLossless(context, nullptr, "c.jpg", &out, nullptr, 0, ref(path), ref(folder.path()), 17, 9,
                                   30, 20, false));
  EXPECT_EQ(decoded(path), decoded(expected));
  // No temporary is left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  // A directory iterator gives its entries in no fixed order.
  std::sort(names.begin(), names.end());
  // The .ppm comes from makePicture and the .pnm files from decoded; any further name would be a
  // leftover of the crops.
  EXPECT_EQ(names, (std::vector<std::string>{"c.jpg", "c.jpg.pnm", "c.jpg.ppm", "cropped.jpg", "cropped.jpg.pnm",
                                             "expected.jpg", "expected.jpg.pnm"}));
  // A crop outside the picture fails and leaves the source.
  const Bytes before = test::readFileBytes(path);
  // By now c.jpg is the small crop itself, so 500 x 500 reaches far outside it.
  EXPECT_FALSE(cropJPEGFileLossless(context, nullptr, "c.jpg", &out, nullptr, 0, ref(path), ref(folder.path()), 0, 0,
                                    500, 500, false));
  EXPECT_EQ(test::readFileBytes(path), before);
}

TEST_F(LosslessJPEGTest, StripAndHeader) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::string path = makePicture("s.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Artist=Ann -Comment=note " + path));
  test::ScratchFolder out;
  // Selected are EXIF, IPTC, ICC, comment and, later in the list, XMP; bytes after the end marker,
  // APP14, JFIF and other APP segments are not.
  EXPECT_EQ(stripJPEGMetadata("stripped.jpg", 0, true, true, true, true, ref(path), ref(out.path()), false, false,
                              true, false, false, false),
            noErr);
  // The result takes the source's name in its folder.
  EXPECT_FALSE(std::filesystem::exists(out.file("stripped.jpg")));
  EXPECT_EQ(test::captureCommand("exiftool -s3 -Artist -Comment " + out.file("s.jpg")), "");
  // The source lies in another folder and must still hold its metadata.
  EXPECT_EQ(test::captureCommand("exiftool -s3 -Artist " + path), "Ann\n");
  // r starts at 7, so the 0 expected below shows that the call sets it.
  int w = 0, h = 0, c = 0, r = 7;
  const FSRef file = ref(path);
  EXPECT_TRUE(readJPEGFileHeaderInfo(&file, &w, &h, &c, &r));
  EXPECT_EQ((std::vector<int>{w, h, c, r}), (std::vector<int>{70, 45, 3, 0}));
}

TEST_F(LosslessJPEGTest, ThumbnailExtraction) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool"), "libjpeg-turbo-progs and exiftool");
  const std::pair<const char*, const char*> names[] = {
      {"IMG_0001.CR2", "IMG_0001.jpg"}, {"README", "README.jpg"}, {".hidden", ".hidden.jpg"}, {"a.b.tif", "a.b.jpg"}};
  for (const auto& [source, result] : names) EXPECT_EQ(thumbnailFileNameFor(source), result);

  const std::string thumb = makePicture("thumb.jpg");
  const std::string path = makePicture("IMG_0001.JPG");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' " + path));
  const Bytes source = test::readFileBytes(path);
  test::ScratchFolder out;
  const FSRef file = ref(path);
  const FSRef destination = ref(out.path());
  extractEXIFThumbnailToFile(context, &file, &destination);
  // Equal bytes show that the embedded stream is copied out and not encoded again.
  EXPECT_EQ(test::readFileBytes(out.file("IMG_0001.jpg")), test::readFileBytes(thumb));
  // Into the source's own folder the thumbnail could take the source's place: refused.
  const FSRef own = ref(folder.path());
  // IMG_0001.JPG and IMG_0001.jpg differ in case alone and are one file on a case-insensitive
  // volume.
  extractEXIFThumbnailToFile(context, &file, &own);
  EXPECT_EQ(test::readFileBytes(path), source);
  EXPECT_FALSE(std::filesystem::exists(folder.file("IMG_0001.jpg")));
}

}  // namespace
}  // namespace od
