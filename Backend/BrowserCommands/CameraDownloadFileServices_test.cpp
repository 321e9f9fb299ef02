#include "Backend/BrowserCommands/CameraDownloadFileServices.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace od
