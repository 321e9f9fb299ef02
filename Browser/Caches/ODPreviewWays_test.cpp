/*
 * Google Test cases check which source ODPreviewLoader picks for a preview and whether its pixels
 * agree with those of independent command line tools. The fixture builds a JPEG with an embedded
 * thumbnail in a scratch folder, and the tests ask for previews of it or of altered copies. A bit
 * mask goes in with the permitted ways and comes back with the one that answered, or 128 when none
 * did. Pixel comparisons turn both the preview and a tool's PPM output into packed RGB and average
 * the differences. The preferences and the current parameter record are shared by the whole
 * process, so changes to them are undone afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::runCommand;

// The picture's samples as 8-bit RGB rows, drawn one to one (an exact copy).
std::vector<std::uint8_t> rgbOfPreview(CGImageRef image) {
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  std::vector<std::uint8_t> rgbx(w * h * 4), rgb;
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  // Rows are exactly w * 4 bytes with no padding, which lets the loop below find pixel i at byte i
  // * 4. The fourth byte is filler and is dropped. The context draws straight into rgbx, so the
  // vector must not be resized while the context is in use.
  CGPtr<CGContext> c(CGBitmapContextCreate(rgbx.data(), w, h, 8, w * 4, space.get(), kCGImageAlphaNoneSkipLast));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, double(w), double(h)), image);
  for (std::size_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), rgbx.begin() + std::ptrdiff_t(i * 4), rgbx.begin() + std::ptrdiff_t(i * 4 + 3));
  return rgb;
}

// A PPM written by djpeg or Pillow: its RGB samples, and its size through w and h.
std::vector<std::uint8_t> rgbOfPPM(const std::string& path, std::size_t* w, std::size_t* h) {
  const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
  // Starts behind the two-byte magic number. The header then holds width, height and maximum
  // sample value as decimal text; the third is read just to get past it.
  std::size_t at = 2;
  unsigned values[3] = {};
  for (unsigned& v : values) {
    while (at < bytes.size() && std::isspace(bytes[at])) ++at;
    while (at < bytes.size() && std::isdigit(bytes[at])) v = v * 10 + unsigned(bytes[at++] - '0');
  }
  // A single whitespace byte separates the header from the samples. Skipping more could swallow
  // samples whose value happens to equal a space or newline.
  ++at;
  *w = values[0];
  *h = values[1];
  // A missing or truncated file gives an empty result. For an empty file the loops above read
  // nothing and at ends as 3, beyond the size. The length is tested before bytes[1] is touched.
  if (bytes.size() < 2 || bytes[1] != '6' || at > bytes.size()) return {};
  return std::vector<std::uint8_t>(bytes.begin() + std::ptrdiff_t(at), bytes.end());
}

// Mean absolute difference of the samples; a large number when the sizes differ.
double meanDifference(CGImageRef image, const std::string& ppm) {
  std::size_t w = 0, h = 0;
  const std::vector<std::uint8_t> expected = rgbOfPPM(ppm, &w, &h);
  // The value 1e9 fails both the exact comparisons with 0.0 and the limit of 2.0, so a null image
  // or an unreadable PPM cannot pass as a match. Requiring w * h * 3 samples also ensures that the
  // loop below stays inside both vectors.
  if (!image || CGImageGetWidth(image) != w || CGImageGetHeight(image) != h || expected.size() != w * h * 3) return 1e9;
  const std::vector<std::uint8_t> got = rgbOfPreview(image);
  double sum = 0;
  for (std::size_t i = 0; i < got.size(); ++i) sum += std::abs(int(got[i]) - int(expected[i]));
  return sum / double(got.size());
}

// Gives each test its own scratch folder and freshly made photo, so a test may alter or add files
// without affecting another.
class PreviewWays : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
    OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
    // A 1024 x 768 camera-like JPEG (4:2:0) carrying a 160 x 120 EXIF thumbnail.
    photo = dir.file("photo.jpg");
    const std::string thumb = dir.file("thumb.jpg");
    // The fixed seed makes the plasma picture repeatable. A fatal failure in these steps keeps the
    // test body from running.
    ASSERT_TRUE(runCommand("convert -size 1024x768 plasma:orange-navy -seed 11 -sampling-factor 2x2 -quality 90 " + photo));
    ASSERT_TRUE(runCommand("convert " + photo + " -resize 160x120 -quality 85 " + thumb));
    // The quotes keep the shell from treating the < in exiftool's argument as a redirection. The
    // Make written here is read back by the EXIF information test.
    ASSERT_TRUE(runCommand("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' -Make=Test " + photo));
    UserDefaults::standardUserDefaults().setBool(true, "ODBrowserUseEXIFPreview");
  }
  // Google Test calls this even after a fatal assertion in the test body, so neither preference
  // leaks into the next test. Removing a key that was never set is part of the normal course, as
  // some tests leave the second one alone.
  void TearDown() override {
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserUseEXIFPreview");
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserThumbnailAlwaysRecreateJPEGPreviews");
  }
  // The mask is overwritten by the call, so callers set it anew before each request. The returned
  // image belongs to the caller, and the tests hand it to a CGPtr at once.
  CGImageRef preview(const std::string& path, CGSize size, std::uint32_t* mask, bool locked = false) {
    return ODPreviewLoader::newPreviewImageFromPath(path, size, false, mask, nullptr, locked);
  }
  std::string copyOfPhoto(const std::string& name, const std::string& exiftoolArguments) {
    const std::string path = dir.file(name);
    // EXPECT is used because the fatal ASSERT macros can only stand in functions returning void.
    // The copy keeps the photo's thumbnail and tags; extra exiftool arguments change the copy
    // alone.
    EXPECT_TRUE(runCommand("cp " + photo + " " + path));
    if (!exiftoolArguments.empty()) {
      EXPECT_TRUE(runCommand("exiftool -q -overwrite_original " + exiftoolArguments + " " + path));
    }
    return path;
  }
  test::ScratchFolder dir;
  std::string photo;
};

// The EXIF way shows the embedded thumbnail exactly as Pillow decodes what exiftool extracts.
TEST_F(PreviewWays, EXIFWayShowsTheEmbeddedThumbnail) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const std::string extracted = dir.file("extracted.jpg"), ppm = dir.file("pillow.ppm");
  // The closing true makes the shell report success whatever exiftool returns. A failed extraction
  // then shows up when Pillow cannot open the file.
  ASSERT_TRUE(runCommand("exiftool -b -ThumbnailImage " + photo + " > " + extracted + " 2>/dev/null; true"));
  ASSERT_TRUE(test::runPython(dir.path(), "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).convert('RGB').save(sys.argv[2])\n",
                              extracted + " " + ppm));
  // Every bit of the low sixteen is set except 1024, the effects bit. The result 512 thus shows
  // that the EXIF way wins even when the others are permitted.
  std::uint32_t mask = 0xFBFF;
  // Asking for exactly the thumbnail's 160 x 120 leaves no scaling to do, so the samples can be
  // required to match without tolerance.
  CGPtr<CGImage> image(preview(photo, {160, 120}, &mask));
  EXPECT_EQ(mask, 512u);
  EXPECT_EQ(meanDifference(image.get(), ppm), 0.0);
}

TEST_F(PreviewWays, ThumbnailWayNeedsAThumbnailAsLargeAsTheRequest) {
  // The mask 611 is 512 + 64 + 32 + 2 + 1 and so includes the EXIF way. Turning the preference off
  // keeps that way from answering ahead of bit 1.
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserUseEXIFPreview");
  struct Case {
    CGSize size;
    std::uint32_t mask;
    bool locked;
    std::uint32_t result;
    // Zero stands for a null image, as expected together with 128.
    std::size_t width;
  } cases[] = {
      {{256, 256}, 1, false, 128, 0},  // 160 x 120 is smaller both ways
      {{160, 160}, 1, false, 1, 160},  // as wide as asked
      {{100, 100}, 1, false, 1, 100},  // fitted down
      {{100, 100}, 611, true, 64, 100},  // a locked file's 611 skips it: the icon comes
      {{100, 100}, 611, false, 1, 100},
  };
  for (const Case& c : cases) {
    std::uint32_t mask = c.mask;
    CGPtr<CGImage> image(preview(photo, c.size, &mask, c.locked));
    EXPECT_EQ(mask, c.result) << c.size.width << " mask " << c.mask;
    EXPECT_EQ(image ? CGImageGetWidth(image.get()) : 0, c.width) << c.size.width << " mask " << c.mask;
  }
}

// The rendering decodes the picture by DCT scaling exactly as djpeg does at that scale;
// at 128 and less it uses the embedded thumbnail unless the preference says otherwise.
TEST_F(PreviewWays, RenderingDecodesAtTheSmallestEighth) {
  OD_REQUIRE_INSTALLED(test::haveTool("djpeg"), "libjpeg-turbo-progs");
  struct Case {
    // The scale follows from the request: 128 / 1024 is 1/8 and 384 / 1024 is 3/8. A request of
    // 1200 exceeds the picture and gives 8/8, since the rendering does not enlarge; hence the min
    // with 1024 below. The 128 case needs alwaysRecreate, or the thumbnail would be used instead
    // of the picture.
    CGSize size;
    bool alwaysRecreate;
    const char* djpegScale;  // null: the embedded thumbnail (140 x 105 fitted to 100 x 75)
  } cases[] = {{{128, 96}, true, "1/8"}, {{384, 384}, false, "3/8"}, {{1200, 1200}, false, "8/8"}, {{100, 75}, false, nullptr}};
  for (const Case& c : cases) {
    UserDefaults::standardUserDefaults().setBool(c.alwaysRecreate, "ODBrowserThumbnailAlwaysRecreateJPEGPreviews");
    std::uint32_t mask = 8;
    CGPtr<CGImage> image(preview(photo, c.size, &mask));
    ASSERT_TRUE(image) << c.size.width;
    EXPECT_EQ(mask, 8u);
    if (!c.djpegScale) {
      EXPECT_EQ(CGImageGetWidth(image.get()), 100u);
      EXPECT_EQ(CGImageGetHeight(image.get()), 75u);
      continue;
    }
    const std::string ppm = dir.file("djpeg.ppm");
    ASSERT_TRUE(runCommand("djpeg -scale " + std::string(c.djpegScale) + " -outfile " + ppm + " " + photo));
    EXPECT_EQ(meanDifference(image.get(), ppm), 0.0) << c.djpegScale;
    EXPECT_EQ(CGImageGetWidth(image.get()), std::min(1024.0, c.size.width)) << c.djpegScale;
  }
}

// Asked with the effects bit, the rendering (as the own loader) draws the adjustments the
// file's XMP stores and has not had applied, its crop included, and say so in the mask;
// without the bit, or with nothing stored, the picture is the file's.
TEST_F(PreviewWays, EffectsBitDrawsTheStoredAdjustments) {
  const std::string cropped = copyOfPhoto("cropped.jpg", "");
  const std::string packet = dir.file("crop.xmp");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // exiftool reads the packet.
  std::ofstream(packet) << "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                           "rdf:about='' xmlns:od='http://ns.ordalith.org/xmp/od/1.0/' od:UnappliedEffects='True' "
                           "od:HasCrop='True' od:RelativeCropValues='True' od:CropTop='0.1' od:CropLeft='0.1' "
                           "od:CropBottom='0.5' od:CropRight='0.8'><od:EffectsOrder><rdf:Seq><rdf:li>9</rdf:li>"
                           "</rdf:Seq></od:EffectsOrder></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  ASSERT_TRUE(runCommand("exiftool -q -overwrite_original '-XMP<=" + packet + "' " + cropped));
  struct Case {
    // A reference suffices because cropped and photo both outlive the table.
    const std::string& path;
    std::uint32_t mask, result;
    double aspect;
  } cases[] = {
      {cropped, 8 | 1024, 8 | 1024, 0.7 * 1024 / (0.4 * 768)},
      {cropped, 8, 8, 1024.0 / 768},
      {photo, 8 | 1024, 8, 1024.0 / 768},
  };
  for (const Case& c : cases) {
    std::uint32_t mask = c.mask;
    CGPtr<CGImage> image(preview(c.path, {256, 256}, &mask));
    ASSERT_TRUE(image) << c.mask;
    EXPECT_EQ(mask, c.result) << c.mask;
    // The tolerance covers rounding to whole pixels: 256 x 110 gives 2.327 where 2.333 is
    // expected.
    EXPECT_NEAR(double(CGImageGetWidth(image.get())) / double(CGImageGetHeight(image.get())), c.aspect, 0.03)
        << c.mask << " " << CGImageGetWidth(image.get()) << "x" << CGImageGetHeight(image.get());
  }
}

TEST_F(PreviewWays, RenderingIsCloseToVipsthumbnail) {
  OD_REQUIRE_INSTALLED(test::haveTool("vipsthumbnail"), "libvips-tools");
  const std::string ppm = dir.file("vips.ppm");
  ASSERT_TRUE(runCommand("vipsthumbnail --size 256 -o " + dir.file("vips.png") + " " + photo + " && convert " +
                         dir.file("vips.png") + " " + ppm));
  std::uint32_t mask = 8;
  CGPtr<CGImage> image(preview(photo, {256, 256}, &mask));
  // The two programs may resample differently, so a mean difference below 2 of 255 levels is
  // accepted. The sizes must still be identical.
  EXPECT_LT(meanDifference(image.get(), ppm), 2.0);
}

TEST_F(PreviewWays, RenderingTurnsByOrientationAndLeavesVueScanToTheNextWay) {
  // The # makes exiftool take 6 as the raw tag value. It calls for a quarter turn, so the 4:3
  // picture becomes 3:4 and fits the 300 box as 225 x 300.
  const std::string turned = copyOfPhoto("turned.jpg", "-Orientation#=6");
  const std::string scanned = copyOfPhoto("scanned.jpg", "-Software='VueScan 9.7'");
  std::uint32_t mask = 8;
  CGPtr<CGImage> image(preview(turned, {300, 300}, &mask));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 225u);
  EXPECT_EQ(CGImageGetHeight(image.get()), 300u);
  // The first call has written its answer into mask, so the request is set again. With 8 as the
  // sole permitted way, declining the file leaves 128.
  mask = 8;
  CGPtr<CGImage> none(preview(scanned, {300, 300}, &mask));
  EXPECT_EQ(mask, 128u);  // left to the next way
}

// Damaged files give the next way or 128, never a crash or a read past the data.
TEST_F(PreviewWays, DamagedFilesFallThrough) {
  const std::vector<std::uint8_t> whole = test::readFileBytes(photo);
  const std::string cut = dir.file("cut.jpg");
  // Keeping the first two thirds cuts into the main picture's data but leaves the EXIF block near
  // the start whole.
  ASSERT_TRUE(test::writeFileBytes(cut, std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3))));
  // The thumbnail's offset moved past the end of the EXIF block.
  std::vector<std::uint8_t> moved = whole;
  // Looks for the TIFF directory entry with tag 0x0201, the thumbnail offset, and type 4, in
  // either byte order. An entry has 12 bytes: tag, type, count, then the value in bytes 8 to 11.
  // The bound i + 12 keeps the writes inside the vector, and the search ends at the first match.
  for (std::size_t i = 12; i + 12 < moved.size() && i < 4096; ++i) {
    const bool intel = moved[i] == 0x01 && moved[i + 1] == 0x02 && moved[i + 2] == 0x04 && moved[i + 3] == 0x00;
    const bool motorola = moved[i] == 0x02 && moved[i + 1] == 0x01 && moved[i + 2] == 0x00 && moved[i + 3] == 0x04;
    if (intel || motorola) {
      // Four equal bytes read as 0x7F7F7F7F in both byte orders, far beyond this small file.
      for (int k = 8; k < 12; ++k) moved[i + std::size_t(k)] = 0x7F;
      break;
    }
  }
  const std::string past = dir.file("past.jpg");
  ASSERT_TRUE(test::writeFileBytes(past, moved));
  struct Case {
    std::string path;
    // The cut file still answers 512 from its intact thumbnail, even though that is smaller than
    // the 300 asked for; rendering alone fails. With the offset spoiled, ways 512 and 1 both lose
    // their thumbnail, while 8 can still decode the undamaged picture.
    std::uint32_t mask, result;
  } cases[] = {{cut, 512 | 8, 512}, {cut, 8, 128}, {past, 512 | 1, 128}, {past, 512 | 8, 8}};
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserThumbnailAlwaysRecreateJPEGPreviews");
  for (const Case& c : cases) {
    std::uint32_t mask = c.mask;
    CGPtr<CGImage> image(preview(c.path, {300, 300}, &mask));
    EXPECT_EQ(mask, c.result) << c.path << " " << c.mask;
  }
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST_F(PreviewWays, EXIFInformationSummarisesTheExposure) {
  const std::string shot = copyOfPhoto("shot.jpg",
                                       "-Model=Camera -Software=Editor -Orientation#=1 -FNumber=2.8 "
                                       "-ExposureTime=1/250 -FocalLength=35 -FocalLengthIn35mmFormat=50 -ISO=100");
  // The preferences record lives as long as the program; the test changes one field and
  // puts it back.
  static T_ParameterRec ownRecord{};
  // A record that is already installed is used as it is. The static one steps in when there is
  // none, and stays installed after the test.
  if (!currentParameterRecord()) setCurrentParameterRecord(&ownRecord);
  T_ParameterRec* rec = currentParameterRecord();
  const auto kept = rec->browserCalculatesFocusLengthTo35mm;
  struct Case {
    bool use35mm;
    // The file stores a focal length of 35 and a 35 mm equivalent of 50. The setting picks 50mm,
    // or else the plain length, which is written with a decimal and an asterisk.
    const char* summary;
  } cases[] = {{true, "f2.8 1/250s 50mm ISO100"}, {false, "f2.8 1/250s 35.0mm* ISO100"}};
  for (const Case& c : cases) {
    rec->browserCalculatesFocusLengthTo35mm = c.use35mm;
    const ODPreviewInformation info = ODPreviewLoader::exifInformationAtPath(shot);
    // Restored straight after the call and before the checks, so a failed expectation cannot leave
    // the shared record changed.
    rec->browserCalculatesFocusLengthTo35mm = kept;
    // A missing key becomes "-" here and -1 in flag, values that no expectation below accepts, so
    // it is reported as a mismatch instead of throwing from at().
    const auto text = [&](const char* key) { return info.count(key) ? *info.at(key).asString() : std::string("-"); };
    const auto flag = [&](const char* key) { return info.count(key) ? int(*info.at(key).asBool()) : -1; };
    EXPECT_EQ(text(kODPreviewImagePropertyExifShortKey), c.summary);
    EXPECT_EQ(text(kODPreviewImagePropertyExifMakerKey), "Test");
    EXPECT_EQ(text(kODPreviewImagePropertyExifModelKey), "Camera");
    EXPECT_EQ(text(kODPreviewImagePropertyExifSoftwareKey), "Editor");
    EXPECT_EQ(flag(kODPreviewImagePropertyHasEXIF), 1);
    // Orientation 1 is the upright position, hence a rotation of 0.
    EXPECT_EQ(flag(kODPreviewImagePropertyExifRotationKey), 0);
  }
  const std::string bare = dir.file("bare.jpg");
  ASSERT_TRUE(runCommand("convert -size 20x20 xc:gray " + bare));
  // A file without EXIF data yields an empty map, not one whose HasEXIF entry is false.
  EXPECT_TRUE(ODPreviewLoader::exifInformationAtPath(bare).empty());
}

}  // namespace
}  // namespace od
