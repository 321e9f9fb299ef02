#include "Backend/BrowserCommands/CameraDownloadFileServices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Shared/Batch/CameraDownload.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class CameraDownloadFiles : public test::BrowserCommandsTest {
 protected:
  void TearDown() override { installCameraDownloadServices({}); }
};

TEST_F(CameraDownloadFiles, DownloadedFilesTakeTheTemplateProfileIconAndCaptureDate) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::havePillow(),
                       "libjpeg-turbo-progs, exiftool and python3-pil");
  const std::string profile = ColorSyncResourceProfilePath("sRGB.icc");
  ASSERT_TRUE(fs::exists(profile));
  installStandardCameraDownloadServices([profile] { return profile; });
  // The template: IIM datasets of a caption and a keyword in the IPTC support folder.
  const std::string templates = getSupportFolderURL(18);
  ASSERT_FALSE(templates.empty());
  std::string iim = {'\x1c', '\x02', '\x78', '\x00', '\x07'};
  iim += "Harbour";
  iim += {'\x1c', '\x02', '\x19', '\x00', '\x05'};
  iim += "boats";
  std::ofstream(templates + "/Harbour.iptc", std::ios::binary) << iim;
  ODUserDefaultsStore* d = context->stdUserDefaults();
  d->setBool(true, "ODImageCaptureApplyIPTC");
  d->setObject(PropertyValue(std::string("Harbour.iptc")), "ODDownloadApplyIPTC");
  d->setBool(true, "ODImageCaptureAddICC");
  d->setBool(true, "ODImageCaptureRotateAfterDownload");
  d->setBool(true, "ODImageCaptureAddIcon");

  const std::string shot = makePicture("IMG_0001.JPG", 64, 32);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Orientation#=3 "
                               "'-DateTimeOriginal=2013:07:04 10:20:30' '" + shot + "'"));
  // A raw file is written only through its sidecar and never turned.
  const std::string raw = folder.file("IMG_0002.CR2");
  std::ofstream(raw) << "raw bytes of a camera";
  for (const std::string& path : {shot, raw}) {
    const FSRef file = ref(path);
    processDownloadedFile(context, &file);
  }
  EXPECT_EQ(exiftool("-s3 -IPTC:Caption-Abstract -IPTC:Keywords", shot), "Harbour\nboats");
  EXPECT_EQ(exiftool("-s3 -XMP-dc:Description", shot), "Harbour");
  EXPECT_FALSE(exiftool("-s3 -ICC_Profile:ProfileDescription", shot).empty());
  EXPECT_EQ(exiftool("-s3 -ImageWidth -ImageHeight -Orientation#", shot), "64\n32\n1");
  EXPECT_NE(thumbnails(shot).find("normal "), std::string::npos) << thumbnails(shot);
  EXPECT_EQ(exiftool("-s3 -XMP-dc:Description", folder.file("IMG_0002.xmp")), "Harbour");
  std::ifstream rawIn(raw);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(rawIn), {}), "raw bytes of a camera");

  finishCameraDownload(context, false, {});
  struct stat st {};
  ASSERT_EQ(::stat(shot.c_str(), &st), 0);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&st.st_mtime));
  EXPECT_STREQ(text, "2013-07-04 10:20:30");
}

// Every EXIF orientation turned after the download, on pictures whose sides are and are
// not whole 16-pixel blocks (4:2:0): Pillow's exif_transpose shows the imported picture
// as it shows the camera's, of the same size and, where it was turned losslessly, with
// the inverse DCT's rounding as the only difference; a picture the turn would cut keeps
// its pixels and its tag, and both count as whole.
TEST_F(CameraDownloadFiles, EveryOrientationKeepsEveryPixelAndTheHandedness) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  context->stdUserDefaults()->setBool(true, "ODImageCaptureRotateAfterDownload");
  const std::string judge =
      "import sys, numpy\nfrom PIL import Image, ImageOps\n"
      "def up(p):\n  with Image.open(p) as im:\n"
      "    return im.getexif().get(274, 1), numpy.asarray(ImageOps.exif_transpose(im).convert('RGB')).astype(int)\n"
      "(_, a), (tag, b) = up(sys.argv[1]), up(sys.argv[2])\n"
      "print(tag, b.shape[1], b.shape[0], int(abs(a - b).max()) if a.shape == b.shape else -1)\n";
  struct Size {
    int width, height;
    bool whole;  // both sides whole blocks: every transform is lossless
  };
  for (const Size size : {Size{96, 64, true}, Size{100, 60, false}})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " orientation " +
                   std::to_string(orientation));
      const std::string name = "IMG_" + std::to_string(orientation) + ".jpg";
      // Noise, so that a mirror or a cut strip differs everywhere.
      python("import sys, numpy\nfrom PIL import Image\nrng = numpy.random.default_rng(" + std::to_string(orientation) +
                 ")\nexif = Image.Exif()\nexif[274] = " + std::to_string(orientation) +
                 "\nim = Image.fromarray((rng.random((" + std::to_string(size.height) + ", " +
                 std::to_string(size.width) + ", 3)) * 255).astype('uint8'))\n"
                 "for p in sys.argv[1:]: im.save(p, quality=90, subsampling=2, exif=exif)\n",
             "'" + folder.file(name) + "' '" + folder.file("original-" + name) + "'");
      const FSRef file = ref(folder.file(name));
      EXPECT_TRUE(processDownloadedFile(context, &file));
      const int turn = losslessTurnForOrientation(orientation);
      // A transpose never meets an edge block; every other turn here does unless the sides are whole.
      const bool turned = turn != 0 && (size.whole || orientation == 5);
      const bool across = orientation >= 5;
      std::ostringstream expected;
      expected << (turned ? 1 : orientation) << " " << (across ? size.height : size.width) << " "
               << (across ? size.width : size.height);
      const std::string judged =
          python(judge, "'" + folder.file("original-" + name) + "' '" + folder.file(name) + "'");
      std::istringstream in(judged);
      std::string tag, width, height;
      int differing = -1;
      in >> tag >> width >> height >> differing;
      EXPECT_EQ(tag + " " + width + " " + height, expected.str()) << judged;
      EXPECT_GE(differing, 0) << judged;
      EXPECT_LE(differing, turned ? 6 : 0) << judged;
    }
}

}  // namespace
}  // namespace od
