/*
 * Runs the JPEG file commands on pictures made for each test and checks the files they leave.
 * Outside tools do most of the reading back: ExifTool for tags, djpeg for pixels and getfattr for
 * the Finder attribute, so a command's own reader cannot hide a writing mistake. The shared
 * fixture builds the pictures and, after each test, resets the one preference and the host
 * services that a test may have changed. Tests that need outside tools name them first through
 * OD_REQUIRE_INSTALLED.
 */
#include "Backend/BrowserCommands/JPEGFileCommands.h"

#include <gtest/gtest.h>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/BrowserCommands/FileComments.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/HostServices.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class JPEGFileCommandsTest : public test::BrowserCommandsTest {
 protected:
  void TearDown() override {
    // The selection test answers "ask no more" and installs an alert handler that captures its
    // locals by reference. Both are undone here, since those locals are gone once the test body
    // has returned.
    setParamIPTCChangeAllNoAsk(context, false);
    resetHostServices();
  }
  bool toolsPresent() { return test::havePillow() && test::haveTool("exiftool") && test::haveTool("djpeg"); }
  /// A Pillow JPEG with an ICC profile, then EXIF, IPTC, XMP and a comment by ExifTool.
  std::string fullOfMetadata(const std::string& name) {
    const std::string path = pillowPicture(name, 40, 30, "quality=90, icc_profile=__import__('PIL.ImageCms', "
                                                         "fromlist=['x']).ImageCmsProfile(__import__('PIL.ImageCms', "
                                                         "fromlist=['x']).createProfile('sRGB')).tobytes()");
    exiftool("-overwrite_original -q -EXIF:Model=Cam -IPTC:Caption-Abstract=Cap -XMP-dc:Title=T -Comment=Hi", path);
    return path;
  }
  std::string groups(const std::string& path) {
    // Empty output means that none of the five kinds is left. With -a ExifTool lists duplicate
    // tags too, so a second copy of a block shows up as well.
    return exiftool("-a -G1 -s -EXIF:all -IPTC:all -XMP:all -ICC_Profile:all -File:Comment", path);
  }
};

TEST_F(JPEGFileCommandsTest, MetadataRemovedBothWaysKeepsThePixels) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil, exiftool and djpeg");
  JPEGMetadataRemoval all;
  all.removeEXIF = all.removeIPTC = all.removeICC = all.removeComment = all.removeXMP = true;
  // Each round makes its own file: after the first removal there would be nothing left for the
  // second way to remove.
  for (bool useTool : {true, false}) {
    const std::string file = fullOfMetadata(useTool ? "tool.jpg" : "rewrite.jpg");
    // Without this the emptiness check below would also pass for a picture that never received its
    // metadata.
    ASSERT_NE(groups(file), "");
    // The hash is taken over the decoded pixels, because the file's own bytes have to change when
    // segments go.
    const std::string pixels = tool("djpeg -pnm '" + file + "' | sha256sum");
    EXPECT_EQ(removeJPEGMetadataOfFile(context, all, useTool, ref(file)), 0) << useTool;
    EXPECT_EQ(groups(file), "") << useTool;
    EXPECT_EQ(tool("djpeg -pnm '" + file + "' | sha256sum"), pixels) << useTool;
  }
  // Only what is asked for goes.
  const std::string some = fullOfMetadata("some.jpg");
  JPEGMetadataRemoval comment;
  comment.removeComment = true;
  EXPECT_EQ(removeJPEGMetadataOfFile(context, comment, false, ref(some)), 0);
  // -s3 prints bare values, one to a line, so a surviving comment would appear beside "Cam" and a
  // lost EXIF block would leave nothing.
  EXPECT_EQ(exiftool("-s3 -File:Comment -EXIF:Model", some), "Cam");
}

// Through ExifTool a TIFF's own descriptive fields stay whatever is asked: a file that
// keeps its Artist is no success, and says so; what could go is gone, and a file that held
// nothing asked is left as it was and named.
TEST_F(JPEGFileCommandsTest, ATIFFThatKeepsItsOwnFieldsIsNamedNotDone) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "imagemagick and exiftool");
  const struct {
    const char* name;
    const char* tags;  // ExifTool's arguments, or none
    bool removeEXIF, removeXMP;
    bool done;
    const char* said;  // in the notice
    const char* left;  // ExifTool's -s3 of these afterwards
  } cases[] = {
      {"artist.tif", "-Artist=Me", true, false, false, "was left as it was: its EXIF Artist field", "Me"},
      {"both.tif", "-Artist=Me -XMP-dc:Title=T", true, true, false, "kept its EXIF Artist field", "Me"},
      {"xmp.tif", "-XMP-dc:Title=T", false, true, true, nullptr, ""},
      // Nothing asked is there: the file is left as it was and named, not answered as done.
      {"plain.png", nullptr, true, true, false, "held none of the metadata asked to remove", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red '" + path + "'"));
    if (c.tags) exiftool(std::string("-q -overwrite_original ") + c.tags, path);
    const std::vector<std::uint8_t> before = test::readFileBytes(path);
    JPEGMetadataRemoval removal;
    removal.removeEXIF = c.removeEXIF;
    removal.removeXMP = c.removeXMP;
    LeftOutFiles leftOut;
    const SInt16 err = removeJPEGMetadataOfFile(context, removal, true, ref(path), &leftOut);
    // Only success or failure is compared, so any nonzero code fits a case that is not done; the
    // code itself is printed on a mismatch.
    EXPECT_EQ(err == 0, c.done) << err;
    if (c.said) {
      EXPECT_NE(leftOut.notice().find(c.name), std::string::npos) << leftOut.notice();
      EXPECT_NE(leftOut.notice().find(c.said), std::string::npos) << leftOut.notice();
    } else {
      EXPECT_TRUE(leftOut.empty()) << leftOut.notice();
    }
    // Of the cases above this picks artist.tif. In both.tif the title does go, so its bytes differ
    // although the command reports no success.
    if (!c.removeXMP && !c.done) {
      EXPECT_EQ(test::readFileBytes(path), before);
    }
    // Both tags are asked for at once: "Me" alone for both.tif proves that the title went and the
    // Artist stayed.
    EXPECT_EQ(exiftool("-s3 -XMP-dc:Title -EXIF:Artist", path), c.left);
  }
}

TEST_F(JPEGFileCommandsTest, SizeOfBaselineAndProgressiveAndTheResolution) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil, exiftool and djpeg");
  // Width and height differ in both pictures, so a swapped pair would be noticed.
  const std::string baseline = pillowPicture("b.jpg", 70, 35, "dpi=(150, 150)");
  const std::string progressive = pillowPicture("p.jpg", 33, 44, "progressive=True");
  SInt64 w = 0, h = 0;
  // Cleared first, so that the value checked below can only come from this call.
  context->paramPtr()->browserJPEGResolution = 0;
  getImageSizeAndResolutionOfFile(context, &w, &h, ref(baseline));
  EXPECT_EQ(w, 70);
  EXPECT_EQ(h, 35);
  // The resolution is held as 16.16 fixed point: 150 dpi is 150 * 65536 = 9830400.
  EXPECT_EQ(context->paramPtr()->browserJPEGResolution, 150 << 16);
  getImageSizeAndResolutionOfFile(context, &w, &h, ref(progressive));
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 44);
  const std::string text = folder.file("t.txt");
  std::ofstream(text) << "no picture";
  getImageSizeAndResolutionOfFile(context, &w, &h, ref(text));
  // Both variables still held 33 and 44 from the picture before, so the zeros show that the call
  // clears them for a file it cannot read as a picture.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  const FSRef b = ref(baseline);
  changeJPEGResolutionOfFile(context, &b, 300);
  EXPECT_EQ(exiftool("-s3 -JFIF:XResolution -JFIF:YResolution", baseline), "300\n300");
}

TEST_F(JPEGFileCommandsTest, OnlyTheCreatorChanges) {
  OD_REQUIRE_INSTALLED(test::haveTool("getfattr"), "attr");
  const std::string file = makePicture("c.jpg");
  FSRef r = ref(file);
  ASSERT_EQ(changeFileTypeAndCreator(&r, FOUR_CHAR_CODE("ABCD"), FOUR_CHAR_CODE("JPEG")), noErr);
  // The attribute is turned into hex, two digits a byte: digits 0 to 7 are the type, 8 to 15 the
  // creator, and the rest must come through untouched.
  const std::string before = tool("getfattr --only-values -n user.com.apple.FinderInfo '" + file + "' | od -An -tx1 -v | tr -d ' \\n'");
  TypeCreatorChange change;
  // A type is filled in, but only the creator's switch is turned on, so "TEXT" must not reach the
  // file.
  change.type = "TEXT";
  change.changeCreator = true;
  change.creator = "WXYZ";
  changeFileTypeAndCreator(context, change, r);
  const std::string after = tool("getfattr --only-values -n user.com.apple.FinderInfo '" + file + "' | od -An -tx1 -v | tr -d ' \\n'");
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(after.substr(0, 8), before.substr(0, 8));
  // These are the ASCII codes of "WXYZ": 57 58 59 5a.
  EXPECT_EQ(after.substr(8, 8), "5758595a");
  EXPECT_EQ(after.substr(16), before.substr(16));
}

TEST_F(JPEGFileCommandsTest, CommentFromTheBlockElseTheResource) {
  OD_REQUIRE_INSTALLED(toolsPresent(), "python3-pil, exiftool and djpeg");
  const std::string commented = fullOfMetadata("k.jpg");
  OSType container = 0;
  EXPECT_EQ(getCommentOfFile(context, &container, ref(commented)), std::optional<std::string>("Hi"));
  EXPECT_EQ(container, FOUR_CHAR_CODE("JPEG"));
  const std::string plain = makePicture("r.jpg");
  // With neither a comment in the JPEG nor one in the resource fork there is no value at all,
  // which is not the same as an empty one.
  EXPECT_EQ(getCommentOfFile(context, &container, ref(plain)), std::nullopt);
  ASSERT_EQ(writeTextResourceComment(context, "from the fork", ref(plain)), noErr);
  EXPECT_EQ(getCommentOfFile(context, &container, ref(plain)), std::optional<std::string>("from the fork"));
  EXPECT_TRUE(stripResourceForkOfFile(context, ref(plain)));
  EXPECT_EQ(readTextResourceComment(ref(plain)), std::nullopt);
}

TEST_F(JPEGFileCommandsTest, FileInfoQuestionForTheSelection) {
  int asked = 0, answer = 1;
  std::string note;
  HostServices services = hostServices();
  // Only the change-all question is counted and answered with `answer`; the text of any other
  // alert is kept in `note` and answered with 0.
  services.alert = [&](const HostAlert& alert) {
    if (alert.message != kChangeAllQuestion) {
      note = alert.message;
      return 0;
    }
    ++asked;
    return answer;
  };
  installHostServices(services);
  T_ParameterRec* p = context->paramPtr();
  EXPECT_EQ(confirmFileInfoEditForSelection(context, 0), 0);
  EXPECT_NE(note.find("is not a document"), std::string::npos) << note;
  // A single file goes ahead without the question and has its field switches set to 1; `asked` is
  // still 0 here.
  EXPECT_EQ(confirmFileInfoEditForSelection(context, 1), 1);
  EXPECT_EQ(p->iptcArr[0], 1);
  EXPECT_EQ(p->iptcArr[34], 1);
  EXPECT_EQ(confirmFileInfoEditForSelection(context, 3), 0);  // Cancel
  EXPECT_EQ(p->iptcArr[0], 1);
  answer = 2;  // go on and ask no more
  EXPECT_EQ(confirmFileInfoEditForSelection(context, 3), 1);
  EXPECT_EQ(p->iptcArr[0], 0);
  // Back to the answer that cancels: if the question came up again, the next call would return 0
  // and `asked` would reach 3.
  answer = 1;
  EXPECT_EQ(confirmFileInfoEditForSelection(context, 2), 1);
  EXPECT_EQ(asked, 2);
  // The switches belong to the context's parameter record, not to this test, so the ones cleared
  // above are set again.
  for (SInt64& element : p->iptcArr) element = 1;
}

}  // namespace
}  // namespace od
