#include "Backend/Formats/JPEGFiles/StereoJPEG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

/// A picture whose every column holds its x coordinate (mod 256) in its red byte.
CGContextRef columnPicture(int width, int height, UInt8 blue) {
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(c));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      UInt8* p = base + std::size_t(y) * CGBitmapContextGetBytesPerRow(c) + 4 * std::size_t(x);
      p[0] = 0;
      p[1] = UInt8(x);
      p[2] = 7;
      p[3] = blue;
    }
  return c;
}
/// Red and blue bytes of the top row at x.
std::pair<int, int> pixelAt(CGContextRef c, int x) {
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(c)) + 4 * std::size_t(x);
  return {p[1], p[3]};
}

class StereoJPEGTest : public ::testing::Test {
 protected:
  std::shared_ptr<ODDocumentData> document(int width, int height, bool stereo, int mode = 0) {
    auto d = ODDocumentData::create(ODBContextManager::sharedInstance());
    setImageDimensions(d.get(), width, height);
    d->bildPtr()->BitsProPixel = 32;
    d->bildPtr()->_is3D = stereo;
    d->bildPtr()->_3DMode = mode;
    CGContextRef picture = columnPicture(width, height, 1);
    setCurrentImageContext(d.get(), picture);
    CGContextRelease(picture);
    return d;
  }
};

TEST_F(StereoJPEGTest, JPSWidthsAndViews) {
  struct Case {
    int width;
    bool stereo;
    bool gap;
    int jpsWidth;
    int secondViewAt;
  } cases[] = {
      {1000, false, true, 2000, 1000},
      {1001, false, true, 2009, 1008},
      {1001, false, false, 2002, 1001},
      // Two views of 1001 in one picture: the right view starts at 1008.
      {2002, true, true, 2009, 1008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    auto d = document(c.width, 4, c.stereo);
    int w = 0, h = 0;
    CGContextRef jps = createJPSContext(d.get(), &w, &h, c.gap);
    ASSERT_NE(jps, nullptr);
    EXPECT_EQ(w, c.jpsWidth);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(int(CGBitmapContextGetWidth(jps)), c.jpsWidth);
    const int firstOfSecond = c.stereo ? c.width / 2 : 0;
    EXPECT_EQ(pixelAt(jps, 0).first, 0);
    EXPECT_EQ(pixelAt(jps, c.secondViewAt).first, firstOfSecond % 256);
    const int view = c.stereo ? c.width / 2 : c.width;
    EXPECT_EQ(pixelAt(jps, view - 1).first, (view - 1) % 256);
    if (c.secondViewAt > view) {
      EXPECT_EQ(pixelAt(jps, c.secondViewAt - 1), std::make_pair(255, 255));  // the gap is white
    }
    CGContextRelease(jps);
  }
}

TEST_F(StereoJPEGTest, JPSOfFramesPutsFrameOneLeft) {
  auto d = document(8, 2, true);
  d->bildPtr()->FilmPtr = allocateFilmTable();
  ASSERT_NE(d->bildPtr()->FilmPtr, nullptr);
  d->bildPtr()->FilmBilderAnz = 2;
  d->bildPtr()->FilmTyp = FOUR_CHAR_CODE("GIFf");  // the document frees a typed film
  for (int i = 0; i < 2; ++i) {
    CGContextRef frame = columnPicture(8, 2, UInt8(10 + i));
    setFilmFrameContext(d.get(), i, frame);
    CGContextRelease(frame);
  }
  int w = 0, h = 0;
  CGContextRef jps = createJPSContext(d.get(), &w, &h, false);
  ASSERT_NE(jps, nullptr);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(pixelAt(jps, 0).second, 11);
  EXPECT_EQ(pixelAt(jps, 8).second, 10);
  CGContextRelease(jps);
}

// The two views of an MPO: the halves of a side-by-side picture (right first with
// _3DMode), and for a plain picture the whole picture twice, as in a JPS save, never
// its left half twice.
TEST_F(StereoJPEGTest, MPOViews) {
  struct Case {
    bool stereo;
    int mode;
    int width;
    int firstStartsAt;
    int secondStartsAt;
  } cases[] = {{true, 0, 10, 0, 100}, {true, 1, 10, 100, 0}, {false, 0, 20, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stereo) + std::to_string(c.mode));
    auto d = document(200, 3, c.stereo, c.mode);
    CGContextRef first = nullptr, second = nullptr;
    ASSERT_TRUE(createMPOViewContexts(d.get(), &first, &second));
    const int viewWidth = c.stereo ? 100 : 200;
    EXPECT_EQ(int(CGBitmapContextGetWidth(first)), viewWidth);
    EXPECT_EQ(int(CGBitmapContextGetWidth(second)), viewWidth);
    EXPECT_EQ(pixelAt(first, 0).first, c.firstStartsAt);
    EXPECT_EQ(pixelAt(second, 0).first, c.secondStartsAt);
    EXPECT_EQ(pixelAt(second, viewWidth - 1).first, c.secondStartsAt + viewWidth - 1);
    CGContextRelease(first);
    CGContextRelease(second);
  }
}

TEST_F(StereoJPEGTest, StereoPairNames) {
  const std::pair<const char*, const char*> cases[] = {{"/p/IMG_0001L.JPG", "/p/IMG_0001R.JPG"},
                                                       {"/p/IMG_0001L.jpg", "/p/IMG_0001R.jpg"},
                                                       {"/p/IMG_0001L.jpeg", ""},
                                                       {"/p/IMG_0001.JPG", ""}};
  for (const auto& [left, right] : cases) EXPECT_EQ(rightStereoPathFor(left), right) << left;
}

/// The images of an MPO file as exiftool finds them (their count and file offsets) and
/// the mean colour of each as Pillow's MPO reader decodes it.
struct MPOImages {
  std::string exiftoolCount, offsets, colours;
};
MPOImages imagesOf(const std::string& path, const std::string& folder) {
  MPOImages images;
  images.offsets = test::captureCommand("exiftool -a -s3 -MPImageStart '" + path + "'");
  images.exiftoolCount = test::captureCommand("exiftool -s3 -NumberOfImages '" + path + "'");
  std::filesystem::remove(folder + "/means.txt");
  test::runPython(folder, R"(
import sys
from PIL import Image, ImageStat
im = Image.open(sys.argv[1])
means = []
for frame in range(getattr(im, 'n_frames', 1)):
    im.seek(frame)
    means.append(tuple(round(v) for v in ImageStat.Stat(im.convert('RGB')).mean))
open(sys.argv[2], 'w').write(' '.join(map(str, means)))
)", "'" + path + "' '" + folder + "/means.txt'");
  images.colours = test::captureCommand("cat '" + folder + "/means.txt'");
  return images;
}

// A left and a right JPEG join into one MPO: the first image (the left) at the start,
// the second (the right) at a 1,024-byte boundary, as exiftool and Pillow read them. A
// pair whose streams have no place for the index writes nothing and fails nothing.
TEST_F(StereoJPEGTest, StereoPairsAndStereoSavesBecomeMPOFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder, out;
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys
from PIL import Image
d = sys.argv[1]
Image.new('RGB', (32, 24), (200, 20, 20)).save(d + '/IMG_0001L.JPG', quality=95)
Image.new('RGB', (32, 24), (20, 20, 200)).save(d + '/IMG_0001R.JPG', quality=95)
)", folder.path()));
  FSRef left{}, destination{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("IMG_0001L.JPG"), &left), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(out.path(), &destination), noErr);
  EXPECT_EQ(combineStereoPairToMPO(nullptr, left, destination), noErr);
  ASSERT_TRUE(std::filesystem::exists(out.file("IMG_0001.mpo")));
  const MPOImages pair = imagesOf(out.file("IMG_0001.mpo"), folder.path());
  const std::size_t leftSize = test::readFileBytes(folder.file("IMG_0001L.JPG")).size();
  const std::size_t secondAt = (leftSize + 194 + 1023) / 1024 * 1024;  // after the left and its index
  EXPECT_EQ(pair.offsets, "0\n" + std::to_string(secondAt) + "\n");
  EXPECT_EQ(pair.exiftoolCount, "2\n");
  // Each image decodes as its file did.
  EXPECT_EQ(pair.colours, imagesOf(folder.file("IMG_0001L.JPG"), folder.path()).colours + " " +
                              imagesOf(folder.file("IMG_0001R.JPG"), folder.path()).colours);

  // A stereo picture saved as MPO holds its two views.
  auto d = document(16, 8, true);
  EXPECT_TRUE(writeMPOImage(nullptr, d.get(), 0, 16, 8, "s.mpo", &destination, nullptr, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(imagesOf(out.file("s.mpo"), folder.path()).exiftoolCount, "2\n");

  test::ScratchFolder bad, none;
  ASSERT_TRUE(test::writeFileBytes(bad.file("IMG_0002L.JPG"), {1, 2, 3}));
  ASSERT_TRUE(test::writeFileBytes(bad.file("IMG_0002R.JPG"), {1, 2, 3}));
  FSRef badLeft{}, noneFolder{};
  ASSERT_EQ(FSRefFromPOSIXPath(bad.file("IMG_0002L.JPG"), &badLeft), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(none.path(), &noneFolder), noErr);
  EXPECT_EQ(combineStereoPairToMPO(nullptr, badLeft, noneFolder), noErr);
  EXPECT_TRUE(std::filesystem::is_empty(none.path()));
}

// A saved MPO's first picture carries the document's metadata as a JPEG save does
// (EXIF, IPTC, XMP, comment, as exiftool reads them), and the index still finds both.
TEST_F(StereoJPEGTest, TheFirstPictureOfASavedMPOCarriesTheMetadata) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder out;
  FSRef destination{};
  ASSERT_EQ(FSRefFromPOSIXPath(out.path(), &destination), noErr);
  auto d = document(16, 8, true);
  T_BildRecS* rec = d->bildPtr();
  createEXIFStructIfNeeded(&rec->EXIFDataPtr);
  appendEXIFString(rec->EXIFDataPtr, kEXIFSectionMain, 0x013B, "Artist Name");
  createIPTCRecordIfNeeded(&rec->IPTCPtr);
  setIPTCValueFromString(&rec->IPTCPtr->headline, "HL");
  appendStringToComment("Note", false, &rec->KommentarPtr, false);
  const std::string packet =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Label='XL'/>"
      "</rdf:RDF></x:xmpmeta>";
  rec->XMPHdl = NewHandle(Size(packet.size()));
  std::memcpy(*rec->XMPHdl, packet.data(), packet.size());
  T_SavePrefsRecS prefs{};
  prefs.JPEGQualitaet = 90;
  prefs.JPEGEmbed_EXIF = prefs.JPEGEmbed_IPTC = prefs.JPEGEmbed_Comment = prefs.JPEGEmbed_XMP = 1;
  ASSERT_TRUE(writeMPOImage(ODBContextManager::sharedInstance(), d.get(), 0, 16, 8, "m.mpo", &destination, nullptr,
                            1, nullptr, &prefs, nullptr));
  EXPECT_EQ(test::captureCommand("exiftool -s3 -IFD0:Artist -IPTC:Headline -File:Comment -XMP:Label -Warning " +
                                 out.file("m.mpo")),
            "Artist Name\nHL\nNote\nXL\n");
  const MPOImages images = imagesOf(out.file("m.mpo"), out.path());
  EXPECT_EQ(images.exiftoolCount, "2\n");
  EXPECT_EQ(std::count(images.colours.begin(), images.colours.end(), ' '), 5) << images.colours;  // two RGB means
  // This test program installs no metadata releasers for the document to use.
  freeEXIFStruct(&rec->EXIFDataPtr);
  freeIPTCRecord(&rec->IPTCPtr);
}

/// A stream of length bytes: start of image, the given segments (marker code and
/// payload length), then filler bytes that are no marker.
std::vector<UInt8> streamWith(std::initializer_list<std::pair<UInt8, unsigned>> segments, std::size_t length) {
  std::vector<UInt8> s = {0xFF, 0xD8};
  for (const auto& [code, payload] : segments) {
    s.insert(s.end(), {0xFF, code, UInt8((payload + 2) >> 8), UInt8(payload + 2)});
    s.resize(s.size() + payload, 0x11);
  }
  s.resize(std::max(s.size(), length), 0x55);
  return s;
}

std::uint32_t le32(const UInt8* p) { return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24); }

// The segment goes before the first frame header SOF0 or marker above APP1; anything
// else the walk cannot pass gives no place.
TEST(StereoMPO, InsertionPointsOfTheSegmentWalk) {
  struct Case {
    const char* what;
    std::vector<UInt8> stream;
    SInt64 expected;
  };
  std::vector<UInt8> noFF = streamWith({{0xE0, 14}}, 64);
  noFF[2] = 0x00;
  std::vector<UInt8> cut = streamWith({{0xE0, 200}}, 0);
  cut.resize(60);
  const Case cases[] = {
      {"six bytes", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02}, 0},
      {"APP0 then SOF0", streamWith({{0xE0, 14}, {0xC0, 15}}, 64), 20},
      {"APP0, APP1 and tables, then SOF0", streamWith({{0xE0, 14}, {0xE1, 30}, {0xDB, 65}, {0xC0, 15}}, 200), 123},
      {"ICC APP2 keeps the MPF segment in front", streamWith({{0xE0, 14}, {0xE2, 40}, {0xC0, 15}}, 100), 20},
      {"first marker without 0xFF", noFF, 0},
      {"progressive: the walk passes SOF2 into the scan", streamWith({{0xE0, 14}, {0xC2, 15}, {0xDA, 10}}, 300), 0},
      {"segment past the end", cut, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(findMPFInsertionPoint(c.stream.data(), SInt64(c.stream.size())), c.expected);
  }
}

// 10,000 and 12,000 bytes with their places at 20: the first image fills 10,194 bytes and
// 46 zeros, the second starts at 10,240, and the index points there from the first
// segment's TIFF header at 28.
TEST(StereoMPO, JoinedLayoutAndIndex) {
  const std::vector<UInt8> first = streamWith({{0xE0, 14}, {0xC0, 15}}, 10000);
  const std::vector<UInt8> second = streamWith({{0xE0, 14}, {0xC0, 15}}, 12000);
  void* joined = nullptr;
  SInt64 length = 0;
  ASSERT_TRUE(buildStereoMPO(first.data(), 10000, second.data(), 12000, &joined, &length));
  const auto* b = static_cast<const UInt8*>(joined);
  EXPECT_EQ(length, 10240 + 12194 + 94);
  EXPECT_EQ(std::memcmp(b, first.data(), 20), 0);
  const UInt8 head[] = {0xFF, 0xE2, 0x00, 0xC0, 'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b + 20, head, sizeof head), 0);
  const UInt8* tiff = b + 28;
  EXPECT_EQ(tiff[8] | tiff[9] << 8, 3);
  EXPECT_EQ(le32(tiff + 46), 82u);
  EXPECT_EQ(le32(tiff + 50), 0x20020002u);
  EXPECT_EQ(le32(tiff + 54), 10194u);
  EXPECT_EQ(le32(tiff + 66), 0x00020002u);
  EXPECT_EQ(le32(tiff + 70), 12194u);
  EXPECT_EQ(le32(tiff + 74), 10212u);
  EXPECT_EQ(le32(tiff + 144), 77u);
  EXPECT_EQ(le32(tiff + 148), 1000u);
  EXPECT_EQ(std::memcmp(b + 214, first.data() + 20, 10000 - 20), 0);
  EXPECT_EQ(std::count(b + 10194, b + 10240, 0), 46);
  EXPECT_EQ(std::memcmp(b + 10240, second.data(), 20), 0);
  EXPECT_EQ(std::memcmp(b + 10260, head, sizeof head), 0);
  const UInt8* own = b + 10268;
  EXPECT_EQ(own[8] | own[9] << 8, 5);
  EXPECT_EQ(le32(own + 30), 2u);  // individual image number
  EXPECT_EQ(le32(own + 82), 77u);
  EXPECT_EQ(std::memcmp(b + 10454, second.data() + 20, 12000 - 20), 0);
  freeSizedBlock(&joined);

  // A stream without a place gives nothing.
  std::vector<UInt8> progressive = streamWith({{0xE0, 14}, {0xC2, 15}, {0xDA, 10}}, 300);
  joined = &length;
  EXPECT_FALSE(buildStereoMPO(first.data(), 10000, progressive.data(), 300, &joined, &length));
  EXPECT_EQ(joined, nullptr);
  EXPECT_EQ(length, 0);
}

}  // namespace
}  // namespace od
