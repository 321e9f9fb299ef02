// The per-file actions reached through the bridge on real files, each family once, with
// ExifTool and ImageMagick as the independent readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/BrowserBridge/BrowserBridgeTestSupport.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::captureCommand;
using test::runCommand;
namespace fs = std::filesystem;

// Supplies the shell helpers the tests judge by, so that what the bridge wrote is read back by
// other programs and not by the bridge itself. The test directory, the settings context, the
// recorded alerts and their preset answer are used here without being declared, as the base
// fixture provides them.
class BrowserBridgeActions : public test::BrowserBridgeFixture {
 protected:
  // The single quotes keep a path with a space, such as "Beach 2019.jpg", one word for the shell.
  // The path itself must hold no single quote.
  static std::string quoted(const std::string& path) { return "'" + path + "'"; }
  bool jpeg(const std::string& path, const std::string& size = "64x48") {
    // The 2x2 sampling halves the colour planes both ways, which makes the JPEG's smallest unit 16
    // x 16 pixels. The lossless crop test counts on that unit; other sampling would change its
    // expected numbers.
    return runCommand("convert -size " + size + " gradient:navy-orange -sampling-factor 2x2 -quality 90 " + quoted(path));
  }
  std::string tag(const std::string& name, const std::string& path) {
    // With -s3 ExifTool prints the bare value, and nothing at all for a tag that is absent, so an
    // empty result means "no such tag". The line end is stripped below to let callers compare with
    // plain text.
    std::string text = captureCommand("exiftool -s3 -" + name + " " + quoted(path));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  // Nothing to strip here: identify prints just what the format asks for, with no line end.
  std::string size(const std::string& path) { return captureCommand("identify -format '%wx%h' " + quoted(path)); }
};

TEST_F(BrowserBridgeActions, EachActionFamilyChangesTheFileAsAnotherToolReadsIt) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert") && test::haveTool("identify"),
                       "ExifTool and ImageMagick");
  struct Case {
    const char* what;
    // Run in this order on a fresh file; prepare may be null. An ASSERT that fails inside one of
    // them returns from that function alone, so the following ones still run.
    std::function<void(const std::string& file)> prepare, act, check;
  };
  const Case cases[] = {
      {"the file name copied into the object name", nullptr,
       [](const std::string& file) { ODBrowserBridge::doCopyFileNameToIPTCObjectName(file, 0); },
       [this](const std::string& file) { EXPECT_EQ(tag("IPTC:ObjectName", file), "Beach 2019"); }},
      {"the JPEG resolution changed", nullptr,
       [](const std::string& file) { ODBrowserBridge::doBrowserChangeJPEGResolution(300, file); },
       [this](const std::string& file) {
         // The density in the header changes while the pixel size stays 64 x 48. Both variables
         // start at 0, so the sizes below can only come from the call.
         EXPECT_EQ(tag("JFIF:XResolution", file), "300");
         long width = 0, height = 0;
         ODBrowserBridge::getImageWidthHeight(file, &width, &height);
         EXPECT_EQ(width, 64);
         EXPECT_EQ(height, 48);
       }},
      {"an IPTC record pasted from another file",
       [this](const std::string&) {
         // The target file is made without IPTC, so a caption and city found there later must have
         // come from this second file.
         ASSERT_TRUE(jpeg(dir.file("giver.jpg")));
         ASSERT_TRUE(runCommand("exiftool -q -overwrite_original -IPTC:Caption-Abstract=Sunset -IPTC:City=Oslo " +
                                quoted(dir.file("giver.jpg"))));
       },
       [this](const std::string& file) {
         const auto data = ODBrowserBridge::browserCreateDataFromIPTC(dir.file("giver.jpg"));
         // An empty result must stop the step here, because the next line dereferences it.
         ASSERT_TRUE(data);
         ODBrowserBridge::doBrowserPasteIPTC(file, *data);
       },
       [this](const std::string& file) {
         EXPECT_EQ(tag("IPTC:Caption-Abstract", file), "Sunset");
         EXPECT_EQ(tag("IPTC:City", file), "Oslo");
       }},
      {"the metadata removed", [](const std::string& file) {
         // Both tags are written first; otherwise the check for empty values would pass on a file
         // that never had them.
         ASSERT_TRUE(runCommand("exiftool -q -overwrite_original -EXIF:Artist=Me -IPTC:City=Oslo " + quoted(file)));
       },
       [](const std::string& file) {
         // Zero is the success answer; a missing file gives a nonzero one, as a later test checks.
         EXPECT_EQ(ODBrowserBridge::doBrowserRemoveJPEGMetadata(file, {{"removeEXIF", 1}, {"removeIPTC", 1}}, false), 0);
       },
       [this](const std::string& file) {
         EXPECT_EQ(tag("EXIF:Artist", file), "");
         EXPECT_EQ(tag("IPTC:City", file), "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share this name, and the first depends on it: the object name must come out as
    // "Beach 2019", with the space kept and the extension dropped.
    const std::string file = dir.file("Beach 2019.jpg");
    // The file is made anew for each case, so tags or a resolution left by one case cannot satisfy
    // the next.
    fs::remove(file);
    ASSERT_TRUE(jpeg(file));
    if (c.prepare) c.prepare(file);
    c.act(file);
    c.check(file);
  }
}

TEST_F(BrowserBridgeActions, CropsThroughTheCropDialogsMethods) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("jpegtran") && test::haveTool("compare"),
                       "ImageMagick and jpegtran");
  T_ParameterRec* p = context->paramPtr();
  // The record lives for the whole test program: it goes back as it was.
  struct Restore {
    T_ParameterRec* record;
    T_ParameterRec saved;
    // A destructor does this because a failing ASSERT returns from the middle of the test, and the
    // settings must go back on that path too.
    ~Restore() { *record = saved; }
  } restore{p, *p};
  // On the 320 x 200 picture, 2 and 3 give a lying 3 : 2 rectangle: the full height of 200 allows
  // a width of 300, and the 20 pixels left over put its origin at x = 10.
  p->cropA = 2;
  p->cropB = 3;
  p->cropShrink = 0;
  p->cropResolution = 0;
  p->cropFormat = 1;
  p->cropJPEGLossless = 1;
  const std::string source = dir.file("wide.jpg"), lossless = dir.file("lossless.jpg"), oracle = dir.file("oracle.jpg");
  ASSERT_TRUE(jpeg(source, "320x200"));
  CGRect proposal{};
  CGContextRef image = nullptr;
  const auto data =
      ODBrowserBridge::documentDataForBrowserCropWithFile(source, CGRectMake(0, 0, 10, 10), &proposal, &image);
  ASSERT_TRUE(data);
  ASSERT_TRUE(image);
  // The caller owns the context it was handed and releases it. The document data does not need it
  // any more: both crops below still work from that data.
  CGContextRelease(image);
  // The 3 : 2 proposal of the settings, centred; the same from the rectangle alone.
  EXPECT_EQ(proposal.origin.x, 10);
  EXPECT_EQ(proposal.size.width, 300);
  EXPECT_EQ(proposal.size.height, 200);
  CGRect again{};
  // No file is involved this time: the image bounds and the current settings are enough to reach
  // the same proposal.
  ODBrowserBridge::browserGetCropRect(&again, CGRectMake(0, 0, 320, 200));
  EXPECT_EQ(again.origin.x, proposal.origin.x);
  EXPECT_EQ(again.size.width, proposal.size.width);

  // On the 2 x 2 sampled file the lossless crop snaps to the 16-pixel blocks.
  ODBrowserBridge::browserCropApplyForDocumetData(data, CGRectMake(0, 0, 320, 200), CGRectMake(10, 20, 100, 100),
                                                  source, lossless, false);
  // The start of 10, 20 moves to 16, 16 and the side of 100 becomes 96, each the nearest multiple
  // of 16. The cut therefore spans 16 to 112 and reaches two pixels past the right edge asked for,
  // at 110.
  EXPECT_EQ(size(lossless), "96x96");
  // The expected picture is cut from the same source without re-encoding. Its offset is already a
  // multiple of 16, so jpegtran has no need to move it.
  ASSERT_TRUE(runCommand("jpegtran -crop 96x96+16+16 -outfile " + quoted(oracle) + " " + quoted(source)));
  // AE counts the pixels that differ, and compare prints the count on the error stream, hence the
  // redirection. "0" means that the two files decode to the same pixels.
  EXPECT_EQ(captureCommand("(compare -metric AE " + quoted(lossless) + " " + quoted(oracle) + " null: 2>&1)"), "0");

  // Without the lossless switch the canvas is cut as asked.
  p->cropJPEGLossless = 0;
  // The switch is read when the crop is applied, not when the data was made: the same data and
  // rectangle that gave 96 x 96 now give the exact 100 x 100.
  ODBrowserBridge::browserCropApplyForDocumetData(data, CGRectMake(0, 0, 320, 200), CGRectMake(10, 20, 100, 100),
                                                  source, dir.file("canvas.jpg"), false);
  EXPECT_EQ(size(dir.file("canvas.jpg")), "100x100");
  EXPECT_FALSE(
      ODBrowserBridge::documentDataForBrowserCropWithFile(dir.file("missing.jpg"), CGRect{}, &proposal, &image));
  // A JPEG cut short opens only in part: it is no picture to crop (the run copies it as
  // it is and names it).
  const std::string cut = dir.file("cut.jpg");
  ASSERT_TRUE(jpeg(cut, "400x300"));
  fs::resize_file(cut, fs::file_size(cut) / 3);
  EXPECT_FALSE(ODBrowserBridge::documentDataForBrowserCropWithFile(cut, CGRect{}, &proposal, &image));
}

TEST_F(BrowserBridgeActions, DCFExportAndCopyWithMetadata) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("identify") && test::haveTool("cmp"),
                       "ExifTool, ImageMagick and cmp");
  const std::string small = dir.file("small.jpg"), other = dir.file("other.jpg");
  ASSERT_TRUE(jpeg(small, "100x100"));
  ASSERT_TRUE(jpeg(other, "200x150"));
  // A JPEG cut short and a text named .jpg are skipped and named, as a conversion names
  // them, never re-encoded as if whole.
  const std::string broken = dir.file("broken.jpg"), text = dir.file("notapicture.jpg");
  ASSERT_TRUE(jpeg(broken, "400x300"));
  // The beginning survives the cut, so this file is reported as incomplete, while the text file is
  // reported as not beginning as a JPEG.
  fs::resize_file(broken, fs::file_size(broken) / 10);
  std::ofstream(text) << "Dear reader,\n";
  fs::create_directories(dir.file("card"));
  const std::string notice =
      ODBrowserBridge::browserDCFWithItems({small, dir.file("missing.jpg"), other, broken, text}, dir.file("card"), {});
  // The 100 x 100 picture comes out at 160 x 120, whereas the 200 x 150 one, larger on both sides,
  // keeps its size.
  EXPECT_EQ(size(dir.file("card/PICT0001.JPG")), "160x120");
  // Numbers follow the position in the list, and a skipped item still uses up its own: the missing
  // file was second, so the next good picture becomes 3, not 2.
  EXPECT_FALSE(fs::exists(dir.file("card/PICT0002.JPG")));
  EXPECT_EQ(size(dir.file("card/PICT0003.JPG")), "200x150");
  EXPECT_FALSE(fs::exists(dir.file("card/PICT0004.JPG")));
  EXPECT_FALSE(fs::exists(dir.file("card/PICT0005.JPG")));
  // One sentence for each skipped item, in list order and joined by a space; the two exported
  // pictures are not mentioned.
  EXPECT_EQ(notice,
            "The file missing.jpg is missing and was skipped. The file broken.jpg is incomplete and was skipped. The file "
            "notapicture.jpg is not a JPEG picture (it does not begin as one) and was skipped.");
  EXPECT_EQ(tag("EXIF:ExifVersion", dir.file("card/PICT0001.JPG")), "0220");

  // The copy replaces the placeholder the caller made and keeps the label.
  ODBrowserBridge::setLabelForPath(2, other);
  fs::create_directories(dir.file("into"));
  // The content differs from the source, so the byte comparison below passes only if the copy
  // really replaced it.
  std::ofstream(dir.file("into/other.jpg")) << "placeholder";
  FSRef source{}, placeholder{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(other.c_str()), &source, nullptr), noErr);
  // FSPathMakeRef works only for something that exists, so the placeholder has to be on disk
  // before this call.
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dir.file("into/other.jpg").c_str()), &placeholder, nullptr),
            noErr);
  std::uint64_t done = 0;
  // The copy counts the file's length twice, so done must end at double the size. The size is
  // taken after labelling, because a label on a JPEG is also written into its metadata and can
  // change the length.
  const std::uint64_t total = 2 * fs::file_size(other);
  EXPECT_TRUE(ODBrowserBridge::browserDoCopy(source, &placeholder, nullptr, false, 0, 0, nullptr, &done, total, true,
                                             false, nullptr, false));
  EXPECT_TRUE(runCommand("cmp -s " + quoted(other) + " " + quoted(dir.file("into/other.jpg"))));
  // cmp sees the file's bytes alone, so the Finder label, kept outside them, needs its own check.
  EXPECT_EQ(labelAtPath(dir.file("into/other.jpg")), 2);
  EXPECT_EQ(done, total);
  // With null in place of the placeholder, and the flag after total off, the copy answers false.
  EXPECT_FALSE(ODBrowserBridge::browserDoCopy(source, nullptr, nullptr, false, 0, 0, nullptr, &done, total, false,
                                              false, nullptr, false));
}

// Every wired action on a path that names nothing changes nothing and answers failure.
TEST_F(BrowserBridgeActions, APathThatNamesNothingChangesNothing) {
  const std::string missing = dir.file("missing.jpg");
  // These calls are judged by their effect alone, and any answer they give is ignored. The ones
  // whose answer counts are checked one by one further down.
  const std::vector<std::function<void()>> calls = {
      [&] { ODBrowserBridge::doBrowserCopyEXIFtoXMP(missing); },
      [&] { ODBrowserBridge::doSetAllIPTCToXMP(missing); },
      [&] { ODBrowserBridge::doCopyJPEGCOMToIPTCCaption(missing); },
      [&] { ODBrowserBridge::doCopyHeadlineToTitle(missing); },
      [&] { ODBrowserBridge::doCopyIPTCDateToEXIFDate(missing); },
      [&] { ODBrowserBridge::doInsertDESCRIPTIONIntoCaption(missing); },
      [&] { ODBrowserBridge::doRebuildMetadata(missing); },
      [&] { ODBrowserBridge::copyEXIFTagsToCaption(missing, "&110"); },
      [&] { ODBrowserBridge::doBrowserPasteIPTC(missing, {0x1c, 2, 0}); },
      [&] { ODBrowserBridge::doBrowserChangeJPEGResolution(300, missing); },
      [&] { ODBrowserBridge::doChangeFileTypeCreator(missing, {{"changeType", "1"}, {"changeTypeString", "JPEG"}}); },
  };
  for (const auto& call : calls) call();
  // An action that opened the path for writing would have created the file, so its absence shows
  // that none of the calls above did.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_NE(ODBrowserBridge::doBrowserRemoveJPEGMetadata(missing, {{"removeEXIF", 1}}, false), 0);
  EXPECT_FALSE(ODBrowserBridge::doHusker(missing));
  EXPECT_FALSE(ODBrowserBridge::browserCreateDataFromIPTC(missing));
  EXPECT_FALSE(ODBrowserBridge::browserCreateDataFromEXIF(missing));
  EXPECT_FALSE(ODBrowserBridge::getCommentForFile(missing, nullptr));
  // Starting at 7 shows that the call itself writes the zeros; variables left untouched would fail
  // the checks.
  long width = 7, height = 7;
  ODBrowserBridge::getImageWidthHeight(missing, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(alerts.empty());
}

// The IPTC dictionary both ways through the bridge, the question before editing several
// files, and the upload that is not there.
TEST_F(BrowserBridgeActions, IPTCDictionariesTheSelectionQuestionAndTheUnavailableUpload) {
  // A single file needs no confirmation. From the calls with three files, the preset alertAnswer
  // plays the button pressed: 1 refuses and 0 goes ahead.
  EXPECT_TRUE(ODBrowserBridge::browserEditFileInfoCheckSelected(1));
  EXPECT_TRUE(alerts.empty());
  alertAnswer = 1;  // Cancel
  EXPECT_FALSE(ODBrowserBridge::browserEditFileInfoCheckSelected(3));
  alertAnswer = 0;  // Change All
  EXPECT_TRUE(ODBrowserBridge::browserEditFileInfoCheckSelected(3));
  // One question for each of the two calls with three files, none for the call with one.
  EXPECT_EQ(alerts.size(), 2u);
  // Emptied so that the check at the end of the test sees only what the upload raises.
  alerts.clear();

  // Keywords travel as one text with a semicolon after each, the last included, and must come back
  // in exactly that form. The record belongs to the caller until it is disposed of.
  T_IPTCRecS* record = ODBrowserBridge::createIPTCPtrFromDictionary({{"Caption", "Sea"}, {"Keywords", "a;b;c;"}});
  ASSERT_TRUE(record);
  const ODIPTCDictionary back = ODBrowserBridge::iptcDictionaryRepresentationFromHandle(record);
  EXPECT_EQ(back.at("Caption"), "Sea");
  EXPECT_EQ(back.at("Keywords"), "a;b;c;");
  // Takes the address of the pointer so that it can also set it to null, leaving no dangling
  // record behind.
  ODBrowserBridge::disposeIPTCPtr(&record);
  EXPECT_EQ(record, nullptr);

  // Without an uploader (a process with no window, as here) nothing is sent and nothing
  // asked; the window's uploader has its own tests.
  std::ofstream(dir.file("up.jpg")) << "x";
  ODBrowserBridge::uploadFile({dir.file("up.jpg")});
  EXPECT_TRUE(alerts.empty());
}

}  // namespace
}  // namespace od
