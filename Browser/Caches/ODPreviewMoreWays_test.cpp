// The ways over the open pipeline, movies and icons, and the information given with a
// preview, with the core started so that every reader is there.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageIO.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::runCommand;

// The placeholders keep apart what a plain lookup would blur: "-" is a missing key, "NO" a stored
// false, and "?" a value that is neither text nor flag. An integer such as the rating therefore
// has to be read directly, not through this function.
std::string infoText(const ODPreviewInformation& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end()) return "-";
  if (const std::string* s = it->second.asString()) return *s;
  if (const bool* b = it->second.asBool()) return *b ? "YES" : "NO";
  return "?";
}

// Mean absolute difference between a picture and a PPM of the same size (1e9 otherwise):
// the picture goes through a PNG file that ImageMagick turns into a PPM too.
double previewDifferenceToPPM(CGImageRef image, const std::string& ppm, const std::string& folder) {
  // The failure value lies far above the bounds the tests set, so a null picture fails the
  // comparison instead of looking like a perfect match.
  if (!image) return 1e9;
  const std::string png = folder + "/ours.png", ours = folder + "/ours.ppm";
  CGImageDestinationRef d = CGImageDestinationCreateWithURL(png, kUTTypePNG, 1);
  CGImageDestinationAddImage(d, image, nullptr);
  const bool written = CGImageDestinationFinalize(d);
  CGImageDestinationRelease(d);
  // The reference PPMs have no alpha and 8 bits a sample, so ours is written likewise. Both files
  // keep fixed names in the folder and are overwritten by the next call.
  if (!written || !runCommand("convert " + png + " -alpha off -depth 8 " + ours)) return 1e9;
  const std::vector<std::uint8_t> a = test::readFileBytes(ours), b = test::readFileBytes(ppm);
  if (a.size() != b.size() || a.size() < 16) return 1e9;
  // The same header (size and depth), then the samples.
  const std::size_t header = a.size() - std::size_t(CGImageGetWidth(image)) * CGImageGetHeight(image) * 3;
  // What is left after three bytes a pixel is the header: a 100 x 50 picture has 15000 sample
  // bytes. Comparing it byte for byte turns away a 50 x 100 picture, whose file is just as long.
  if (!std::equal(a.begin(), a.begin() + std::ptrdiff_t(header), b.begin())) return 1e9;
  double sum = 0;
  for (std::size_t i = header; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  // The mean is in sample levels, from 0 for equal pictures to 255 for black against white.
  return sum / double(a.size() - header);
}

// The base fixture supplies the running core; this one adds the scratch folder, the shortened
// preview call and the clearing of settings that live outside the fixture.
class PreviewMoreWays : public testsupport::CoreFixture {
 protected:
  // The icon provider sits in one variable for the whole process, so one left set would go on
  // serving the tests that follow. The base teardown comes last.
  void TearDown() override {
    ODPreviewLoader::setFileIconProvider(nullptr);
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserUseEXIFPreview");
    testsupport::CoreFixture::TearDown();
  }
  // The mask works both ways: on entry the ways that may be tried, on return the way that gave the
  // picture, or 128 when none did. The caller owns the returned image, hence the CGPtr around the
  // calls.
  CGImageRef preview(const std::string& path, CGSize size, std::uint32_t* mask, ODPreviewInformation* info = nullptr) {
    return ODPreviewLoader::newPreviewImageFromPath(path, size, false, mask, info, false);
  }
  test::ScratchFolder dir;
};

// Formats other than JPEG come through the open pipeline's preview load, by the rendering
// way first (colour models named as an image source names them) and the own loader
// (colour modes), fitted as ImageMagick fits them, with their size and resolution.
TEST_F(PreviewMoreWays, OwnLoaderShowsOtherFormats) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string png = dir.file("ramp.png"), tiff = dir.file("grey.tif"), ppm = dir.file("magick.ppm");
  // A PNG keeps its resolution as whole pixels per metre, so 150 ppi becomes 5906 and reads back
  // as about 150.01; the text with one decimal still says 150.0.
  ASSERT_TRUE(runCommand("convert -size 400x200 gradient:red-blue -density 150 -units PixelsPerInch " + png));
  ASSERT_TRUE(runCommand("convert -size 300x300 gradient:white-black -colorspace Gray -depth 8 " + tiff));
  ASSERT_TRUE(runCommand("convert " + png + " -resize 100x100 -depth 8 " + ppm));
  // Bits 8 and 16 are both set in 0xFBFE, and 8 is the expected answer, so the rendering wins over
  // the own loader; the rows with 16 alone reach the loader. The same grey document is "Gray" by
  // the first way and "Grayscale" by the second. The TIFF is made without a density, and
  // resolutionText writes 72 for a resolution that is not positive.
  struct Case {
    std::string path;
    std::uint32_t mask, way;
    const char *dimensions, *resolution, *mode;
  } cases[] = {{png, 0xFBFE, 8, "400x200", "150.0 ppi", "RGB"},
               {tiff, 0xFBFE, 8, "300x300", "72.0 ppi", "Gray"},
               {png, 16, 16, "400x200", "150.0 ppi", "RGB"},
               {tiff, 16, 16, "300x300", "72.0 ppi", "Grayscale"}};
  for (const Case& c : cases) {
    // The loader writes its answer into the mask, so each row passes a copy.
    std::uint32_t mask = c.mask;
    ODPreviewInformation info;
    CGPtr<CGImage> image(preview(c.path, {100, 100}, &mask, &info));
    ASSERT_TRUE(image) << c.path;
    EXPECT_EQ(mask, c.way) << c.path;
    EXPECT_EQ(std::max(CGImageGetWidth(image.get()), CGImageGetHeight(image.get())), 100u) << c.path;
    // The dimensions are the document's own, not the preview's: the ramp says 400x200 although its
    // picture is fitted to 100 x 50.
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyExifDimensionsKey), c.dimensions) << c.path;
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyExifResolutionKey), c.resolution) << c.path;
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyColorMode), c.mode) << c.path;
    // The locked flag comes from the item part, so "NO" rather than "-" also shows that this part
    // was merged in.
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyLockedKey), "NO") << c.path;
  }
  // The own loader is compared because it fits with high interpolation. The rendering would load
  // this request at 128 pixels, its lower limit, and then fit without interpolation.
  std::uint32_t mask = 16;
  CGPtr<CGImage> image(preview(png, {100, 100}, &mask));
  EXPECT_LT(previewDifferenceToPPM(image.get(), ppm, dir.path()), 3.0);

  // With the effects bit both ways draw a crop the file's XMP stores and say so.
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string packet = dir.file("crop.xmp");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before exiftool reads it. The crop is in fractions of the picture: 0 to 0.25 across and 0 to 1
  // down.
  std::ofstream(packet) << "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                           "rdf:about='' xmlns:od='http://ns.ordalith.org/xmp/od/1.0/' od:UnappliedEffects='True' "
                           "od:HasCrop='True' od:RelativeCropValues='True' od:CropTop='0' od:CropLeft='0' "
                           "od:CropBottom='1' od:CropRight='0.25'><od:EffectsOrder><rdf:Seq><rdf:li>9</rdf:li>"
                           "</rdf:Seq></od:EffectsOrder></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  // The single quotes keep the shell from taking "<" as a redirection.
  ASSERT_TRUE(runCommand("exiftool -q -overwrite_original '-XMP<=" + packet + "' " + png));
  for (std::uint32_t way : {8u, 16u}) {
    std::uint32_t asked = way | kODPreviewOptionEffects;
    CGPtr<CGImage> adjusted(preview(png, {100, 100}, &asked));
    ASSERT_TRUE(adjusted) << way;
    // withStoredAdjustments clears the effects flag first and sets it again once an adjusted
    // picture exists, so the bit coming back means that the crop was really drawn.
    EXPECT_EQ(asked, way | kODPreviewOptionEffects);
    // A quarter of 400 x 200: 100 x 200, fitted to 50 x 100.
    EXPECT_EQ(CGImageGetWidth(adjusted.get()), 50u) << way;
    // Without the crop the picture would be 100 x 50, so the two sizes together tell a drawn crop
    // from an ignored one.
    EXPECT_EQ(CGImageGetHeight(adjusted.get()), 100u) << way;
  }

  // A file no reader takes falls to the icon, or to nothing.
  const std::string junk = dir.file("junk.xyz");
  std::ofstream(junk) << "not a picture";
  // Neither reader can open the text, so the request goes on to 64. No provider is set here, so
  // the generic document picture is drawn.
  mask = 8 | 16 | 64;
  CGPtr<CGImage> icon(preview(junk, {64, 64}, &mask));
  EXPECT_EQ(mask, 64u);
  // The last call left 64 in the mask, so it has to be filled again. Without the icon bit nothing
  // is left to try, and the result is null with 128.
  mask = 8 | 16;
  EXPECT_FALSE(CGPtr<CGImage>(preview(junk, {64, 64}, &mask)));
  EXPECT_EQ(mask, 128u);
}

// A picture smaller than the request keeps its own size on every way, so that the cells
// can draw it at that size when small previews are not to be scaled up.
TEST_F(PreviewMoreWays, SmallPicturesKeepTheirSize) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string png = dir.file("tiny.png"), gif = dir.file("tiny.gif"), tiff = dir.file("tiny.tif"),
                    jpeg = dir.file("small.jpg"), alpha = dir.file("icon.png");
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:'#f020c0' " + png));
  // PNG32 forces a stored alpha channel, so this row takes a half transparent picture through both
  // ways.
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:'#f020c080' PNG32:" + alpha));
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:'#f020c0' " + gif));
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:'#f020c0' " + tiff));
  ASSERT_TRUE(runCommand("convert -size 40x30 xc:'#f020c0' -quality 90 " + jpeg));
  // The row asking for 8 x 8 is the counterpart: a picture larger than the request is still
  // shrunk, although the rendering never loads at less than 128 pixels. The JPEG row checks both
  // sides of a picture that is not square.
  struct Case {
    std::string path;
    std::uint32_t mask, way;
    CGSize request;
    std::size_t width, height;
  } cases[] = {{png, 0xFBFE, 8, {256, 256}, 16, 16},  {png, 16, 16, {256, 256}, 16, 16},
               {png, 0xFBFE, 8, {64, 64}, 16, 16},    {gif, 0xFBFE, 8, {128, 128}, 16, 16},
               {tiff, 0xFBFE, 8, {256, 256}, 16, 16}, {tiff, 16, 16, {512, 512}, 16, 16},
               {jpeg, 0xFBFE, 8, {256, 256}, 40, 30}, {png, 0xFBFE, 8, {8, 8}, 8, 8},
               {alpha, 0xFBFE, 8, {256, 256}, 16, 16}, {alpha, 16, 16, {128, 128}, 16, 16}};
  for (const Case& c : cases) {
    std::uint32_t mask = c.mask;
    CGPtr<CGImage> image(preview(c.path, c.request, &mask));
    ASSERT_TRUE(image) << c.path << " at " << c.request.width;
    EXPECT_EQ(mask, c.way) << c.path << " at " << c.request.width;
    EXPECT_EQ(CGImageGetWidth(image.get()), c.width) << c.path << " at " << c.request.width;
    EXPECT_EQ(CGImageGetHeight(image.get()), c.height) << c.path << " at " << c.request.width;
  }
}

// A scan whose software is VueScan is left by the rendering to the own loader.
TEST_F(PreviewMoreWays, VueScanFilesFallToTheOwnLoader) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string scan = dir.file("scan.jpg");
  ASSERT_TRUE(runCommand("convert -size 600x400 gradient:gray90-gray10 " + scan +
                         " && exiftool -q -overwrite_original -Software='VueScan 9.7' " + scan));
  // Way 8 finds "VueScan" within the Software text "VueScan 9.7" and returns null before decoding,
  // which leaves the file to way 16.
  std::uint32_t mask = 8 | 16;
  CGPtr<CGImage> image(preview(scan, {300, 300}, &mask));
  EXPECT_TRUE(image);
  EXPECT_EQ(mask, 16u);
}

// Disk images, archives and unknown files get the icon: the host's when it gives one,
// else a generic picture.
TEST_F(PreviewMoreWays, IconWayForExcludedAndUnknownFiles) {
  const std::string dmg = dir.file("disk.dmg");
  std::ofstream(dmg) << "image";
  // In 65 the bits 1 and 64 are both set: the thumbnail way refuses a name that is not a JPEG's,
  // and the icon follows. With 1 alone nothing is left, which gives 128.
  struct Case {
    std::uint32_t mask, result;
  } cases[] = {{65, 64}, {1, 128}, {64, 64}};
  for (const Case& c : cases) {
    std::uint32_t mask = c.mask;
    // A key that the ways never write shows whether the caller's map is replaced as a whole or
    // merely added to.
    ODPreviewInformation info{{"stale", PropertyValue(true)}};
    CGPtr<CGImage> image(preview(dmg, {128, 128}, &mask, &info));
    EXPECT_EQ(mask, c.result) << c.mask;
    EXPECT_EQ(bool(image), c.result == 64) << c.mask;
    EXPECT_EQ(info.count("stale"), 0u) << c.mask;  // the item part, or cleared
    if (image) {
      // The generic page is 96 wide in a 128 square, with 16 clear pixels on either side. The full
      // width expected here means that trimming leaves those side columns alone.
      EXPECT_EQ(CGImageGetHeight(image.get()), 128u);
      EXPECT_EQ(CGImageGetWidth(image.get()), 128u);
    }
  }
  // This provider ignores the size asked for and gives 256 x 256, so the fitting to 32 below is
  // the icon way's work.
  ODPreviewLoader::setFileIconProvider([](const std::string&, CGSize) -> CGImageRef {
    CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
    CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 256, 256, 8, 1024, space.get(), kCGImageAlphaPremultipliedLast));
    CGContextSetRGBFillColor(c.get(), 0, 0, 1, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, 256, 256));
    // The new image passes to the icon way, which releases it after fitting; releasing it here as
    // well would free it twice.
    return CGBitmapContextCreateImage(c.get());
  });
  std::uint32_t mask = 64;
  CGPtr<CGImage> host(preview(dmg, {32, 32}, &mask));
  ASSERT_TRUE(host);
  EXPECT_EQ(CGImageGetWidth(host.get()), 32u);
  EXPECT_EQ(CGImageGetHeight(host.get()), 32u);
}

// An icon family kept in the file's resource fork (its "._" companion) is the preview
// when it is at least as large as the request.
TEST_F(PreviewMoreWays, ResourceForkPicture) {
  OD_REQUIRE_INSTALLED(test::haveTool("png2icns"), "icnsutils");
  const std::string file = dir.file("old.doc"), png = dir.file("blue.png"), icns = dir.file("blue.icns");
  std::ofstream(file) << "a document";
  ASSERT_TRUE(runCommand("convert -size 128x128 xc:blue PNG32:" + png + " && png2icns " + icns + " " + png +
                         " >/dev/null"));
  const std::vector<std::uint8_t> family = test::readFileBytes(icns);
  FSRef ref;
  // FSPathMakeRef needs an existing file, so the document is written before its fork is opened.
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), 0);
  ResourceMapFile* fork = nullptr;
  ASSERT_EQ(openResourceMapFile(&ref, 3, &fork), 0);
  ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("icns"), -16455, "", family.data(), family.size()), 0);
  // The fork is closed before the first preview, which is given nothing but the path and must find
  // the family through the file.
  ASSERT_EQ(closeResourceMapFile(&fork), 0);
  T_ParameterRec* prefs = currentParameterRecord();
  ASSERT_TRUE(prefs);
  // The family holds a 128 pixel picture: enough for 64, too small for 256. The last row asks for
  // 64 again with the preference set, so its refusal is due to the preference and not to the size.
  struct Case {
    CGSize size;
    bool ignore;
    std::uint32_t result;
  } cases[] = {{{64, 64}, false, 2}, {{256, 256}, false, 128}, {{64, 64}, true, 128}};
  for (const Case& c : cases) {
    prefs->ignorePreviewResource = c.ignore ? 1 : 0;
    // With way 2 alone a refusal shows as 128 instead of being hidden by a later way's picture.
    std::uint32_t mask = 2;
    CGPtr<CGImage> image(preview(file, c.size, &mask));
    EXPECT_EQ(mask, c.result) << c.size.width << " " << c.ignore;
    if (c.result == 2) {
      ASSERT_TRUE(image);
      EXPECT_EQ(CGImageGetWidth(image.get()), 64u);
      const std::string ppm = dir.file("blue64.ppm");
      ASSERT_TRUE(runCommand("convert -size 64x64 xc:blue -depth 8 " + ppm));
      EXPECT_LT(previewDifferenceToPPM(image.get(), ppm, dir.path()), 1.0);
    }
  }
  // The preference lies in the program's current record, not in this fixture, so it is put back by
  // hand.
  prefs->ignorePreviewResource = 0;
}

TEST_F(PreviewMoreWays, MovieFrameWithItsDuration) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "FFmpeg");
  const std::string movie = dir.file("clip.mov");
  // The source is synthetic, so no sample movie is needed: 3 seconds at 10 frames a second make 30
  // frames.
  ASSERT_TRUE(runCommand("ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=10 -t 3 -pix_fmt yuv420p " +
                         movie));
  // A photograph of the same name makes the movie a live photo's.
  ASSERT_TRUE(runCommand("convert -size 8x8 xc:gray " + dir.file("clip.jpg")));
  std::uint32_t mask = 4 | 16;
  ODPreviewInformation info;
  CGPtr<CGImage> image(preview(movie, {160, 160}, &mask, &info));
  ASSERT_TRUE(image);
  EXPECT_EQ(mask, 4u);
  EXPECT_EQ(CGImageGetWidth(image.get()), 160u);
  EXPECT_EQ(CGImageGetHeight(image.get()), 120u);
  // The duration is a whole division of time value by time scale, so fractions of a second are
  // dropped. Minutes are not padded and seconds take two digits; hours appear from 3600 seconds
  // on.
  EXPECT_EQ(infoText(info, kODPreviewMovieDurationKey), "0:03");
  // The item part looks for the movie's path with "jpg" in place of "mov" and tests just that it
  // exists, so a tiny grey picture is enough.
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyLIVEMode), "LIVE");
}

// The JPEG ways give the header's part, the thumbnail's size and the item's part: tags,
// links and the locked flag.
TEST_F(PreviewMoreWays, InformationOfTheJPEGWaysAndTheItem) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string photo = dir.file("photo.jpg"), thumb = dir.file("thumb.jpg"), link = dir.file("link.jpg");
  // Unequal densities bring out the two-number form of the resolution text; equal ones would give
  // a single number.
  ASSERT_TRUE(runCommand("convert -size 640x480 plasma:orange-navy -seed 3 -density 300x200 -units PixelsPerInch " +
                         photo + " && convert " + photo + " -resize 160x120 " + thumb +
                         " && exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' " + photo));
  std::filesystem::create_symlink(photo, link);
  // The 13 bytes leave out the terminating zero. The reader splits at commas, trims spaces and
  // drops empty names, so the trailing comma adds no third tag. The call fails where the file
  // system keeps no user attributes, and the tag checks are then left out.
  const bool tagged = setxattr(photo.c_str(), "user.xdg.tags", "red, holiday,", 13, 0) == 0;
  // The 160 x 120 thumbnail is decoded at the smallest eighth that reaches 100: five eighths, or
  // 100 x 75. Way 8 decodes the photograph itself and writes no thumbnail size, hence "-".
  struct Case {
    std::string path;
    std::uint32_t mask;
    CGSize size;
    const char* thumbnailSize;
    const char* link;
  } cases[] = {{photo, 1, {100, 100}, "{100, 75}", "-"}, {photo, 8, {300, 300}, "-", "-"},
               {link, 8, {300, 300}, "-", "YES"}};
  for (const Case& c : cases) {
    std::uint32_t mask = c.mask;
    ODPreviewInformation info;
    CGPtr<CGImage> image(preview(c.path, c.size, &mask, &info));
    ASSERT_TRUE(image) << c.mask;
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyExifDimensionsKey), "640x480") << c.mask;
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyExifResolutionKey), "300.0x200.0 ppi") << c.mask;
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyColorMode), "RGB") << c.mask;
    EXPECT_EQ(infoText(info, kODPreviewThumbnailSizeString), c.thumbnailSize) << c.mask;
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyHasEXIF), "YES") << c.mask;
    // The link key is written for links alone, so an ordinary file gives "-" and not "NO".
    EXPECT_EQ(infoText(info, kODPreviewImagePropertyIsSymbolicLinkKey), c.link) << c.mask;
    if (tagged) {
      // getxattr follows links, so the link row shows the tags set on the photograph.
      EXPECT_EQ(infoText(info, kODPreviewImagePropertyTags), "red, holiday") << c.mask;
    }
  }
  // The skip comes last, so the checks that need no attributes have already run.
  if (!tagged) GTEST_SKIP() << "the file system keeps no user extended attributes";
}

// The EXIF and IPTC parts of a photograph tagged by exiftool. Flash is a short value held
// in the Exif directory's entry itself; bit 0 says whether it fired. (exiftool's plain
// -Flash= writes the XMP structure into a file without EXIF, hence -EXIF:Flash=.)
TEST_F(PreviewMoreWays, EXIFAndIPTCKeysOfAPhotograph) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string plain = dir.file("plain.jpg");
  ASSERT_TRUE(runCommand("convert -size 64x48 xc:teal " + plain));
  // Bit 0 decides the flash: 1 is odd and gives "YES", 16 is even and gives "NO". A rating outside
  // 1 to 5 is stored as 0, as the 9 shows. Without a position the GPS key is still written, as
  // false.
  struct Case {
    const char* name;
    const char* tags;
    const char* flash;
    const char* gps;
    const char* rating;
  } cases[] = {
      {"fired.jpg",
       "-EXIF:Flash=1 -n -DateTimeOriginal='2024:05:06 07:08:09' -GPSLatitude=48.5 -GPSLatitudeRef=N "
       "-GPSLongitude=2.25 -GPSLongitudeRef=W -IPTC:Keywords=sea -IPTC:Keywords=sand "
       "-IPTC:Caption-Abstract=Beach -IPTC:City=Nice -IPTC:ObjectName=Walk -XMP:Rating=4",
       "YES", "YES", "4"},
      {"unfired.jpg", "-EXIF:Flash=16 -n -XMP:Rating=9", "NO", "NO", "0"},
  };
  for (const Case& c : cases) {
    const std::string photo = dir.file(c.name);
    // Tagging a copy leaves plain.jpg without metadata for the negative checks further down.
    ASSERT_TRUE(runCommand("cp " + plain + " " + photo + " && exiftool -q -overwrite_original " + c.tags + " " + photo));
    const ODPreviewInformation exif = ODPreviewLoader::exifInformationAtPath(photo);
    EXPECT_EQ(infoText(exif, kODPreviewImagePropertyExifFlashKey), c.flash) << c.name;
    EXPECT_EQ(infoText(exif, kODPreviewImagePropertyExifGPSAvailableKey), c.gps) << c.name;
    const ODPreviewInformation iptc = ODPreviewLoader::iptcInformationAtPath(photo);
    auto rating = iptc.find(kODPreviewImagePropertyIPTCRatingKey);
    ASSERT_NE(rating, iptc.end()) << c.name;
    EXPECT_EQ(std::to_string(*rating->second.asInteger()), c.rating) << c.name;
  }
  const std::string fired = dir.file("fired.jpg");
  const ODPreviewInformation exif = ODPreviewLoader::exifInformationAtPath(fired);
  // 48.5 degrees is 48 degrees and 30 minutes. The sign is U+00BA, not the degree sign U+00B0, and
  // the two look alike on screen while comparing unequal.
  EXPECT_EQ(infoText(exif, kODPreviewImagePropertyExifGPSLatitudeValueKey), "GPS Latitude: 48\u00BA 30' 0.00\" N");
  EXPECT_EQ(infoText(exif, kODPreviewImagePropertyExifGPSLongitudeValueKey), "GPS Longitude: 2\u00BA 15' 0.00\" W");
  ASSERT_TRUE(exif.count(kODPreviewImagePropertyExifGPSLongitudeKey));
  // West is negative in the number; the text above drops the sign and says W instead.
  EXPECT_DOUBLE_EQ(*exif.at(kODPreviewImagePropertyExifGPSLongitudeKey).asReal(), -2.25);
  ASSERT_TRUE(exif.count(kODPreviewImagePropertyExifCreationDateKey));
  const auto when = dateFromEXIFString("2024:05:06 07:08:09");
  ASSERT_TRUE(when);
  // Dates are kept as seconds since 2001, which began 978307200 seconds after 1970. The expected
  // value goes through the same parser as the stored one, so the time zone it assumes cancels out.
  EXPECT_DOUBLE_EQ(exif.at(kODPreviewImagePropertyExifCreationDateKey).asDate()->secondsSinceReferenceDate,
                   secondsSince1970(*when) - 978307200.0);
  EXPECT_EQ(ODPreviewLoader::exifDateAtPath(fired, false), "2024:05:06 07:08:09");
  EXPECT_EQ(ODPreviewLoader::exifDateAtPath(plain, false), "");
  EXPECT_EQ(ODPreviewLoader::iptcRatingAtPath(fired), 4);
  // Each keyword is followed by a semicolon, the last one too.
  EXPECT_EQ(ODPreviewLoader::iptcKeywordsAtPath(fired), "sea;sand;");
  EXPECT_EQ(ODPreviewLoader::iptcKeywordsAtPath(plain), "");
  double latitude = 0, longitude = 0;
  EXPECT_TRUE(ODPreviewLoader::getLatitude(&latitude, &longitude, fired));
  EXPECT_DOUBLE_EQ(latitude, 48.5);
  EXPECT_FALSE(ODPreviewLoader::getLatitude(&latitude, &longitude, plain));
  // Through the driver the IPTC part follows the EXIF and item parts.
  std::uint32_t mask = 8;
  ODPreviewInformation info;
  // Above 128 pixels the rendering decodes the picture itself. At 128 or less it would by default
  // want the embedded thumbnail, and this file was given none.
  CGPtr<CGImage> image(preview(fired, {300, 300}, &mask, &info));
  ASSERT_TRUE(image);
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyIPTCKeywordsKey), "sea;sand;");
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyIPTCCaptionKey), "Beach");
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyIPTCTitleKey), "Walk");
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyIPTCCityKey), "Nice");
  // Empty texts are not stored, so the country that was never tagged is missing instead of being
  // an empty string.
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyIPTCCountryKey), "-");
  // This flag needs both a caption and keywords; either one alone would give "NO".
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyIPTCCaptionKeywordsKey), "YES");
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyIPTCUnappliedChangesKey), "NO");
  // Later parts replace equal keys, so the flash value still being there shows that the item and
  // IPTC parts left it alone.
  EXPECT_EQ(infoText(info, kODPreviewImagePropertyExifFlashKey), "YES");
}

}  // namespace
}  // namespace od
