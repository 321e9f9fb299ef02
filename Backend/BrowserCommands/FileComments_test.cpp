/*
 * Checks the browser's file commands on real files made in a test folder. Results are mostly read
 * back with outside tools such as rdjpgcom, Pillow, exiftool, tiffinfo and djpeg, so the code that
 * wrote a file does not judge its own work. The fixture keeps the resource fork option off around
 * each test and reads the comment resource through the resource map. Where a command must leave a
 * file alone, the test compares its bytes, or its presence, from before and after.
 */
#include "Backend/BrowserCommands/FileComments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

class FileCommentsTest : public test::BrowserCommandsTest {
 protected:
  // The base class goes first because the context comes from it. changeCommentOfFile reads this
  // option: were it left on, a JPEG or GIF would get the resource too and the checks for an empty
  // one would fail.
  void SetUp() override {
    BrowserCommandsTest::SetUp();
    context->stdUserDefaults()->setBool(false, "ODSaveOptionAddResourceFork");
  }
  // Runs even when an ASSERT leaves a test early, so a test that switched the option on cannot
  // pass it to the next.
  void TearDown() override { context->stdUserDefaults()->setBool(false, "ODSaveOptionAddResourceFork"); }
  /// The comment resource of the file; empty when there is none.
  std::string commentResource(const std::string& path) {
    FSRef file = ref(path);
    ResourceForkMap* map = nullptr;
    if (parseResourceForkMap(&file, &map, false, false) != noErr || !map) return {};
    Handle h = getResourceFromMap(map, kCommentResourceType, kCommentResourceID);
    // The length comes from the handle, as resource data has no closing zero. A missing fork, a
    // missing resource and an empty comment all give the same empty string.
    std::string text = h ? std::string(*h, std::size_t(GetHandleSize(h))) : std::string();
    if (h) DisposeHandle(h);
    disposeResourceForkMap(&map);
    return text;
  }
};

// The flag decides whether movie extensions count as well: "mov" passes only with it, while "dng"
// passes without it and "JPG" fails even with it.
TEST_F(FileCommentsTest, RawExtensionsInAnyCase) {
  const std::tuple<const char*, bool, bool> cases[] = {
      {"CR2", false, true}, {"cr2", false, true}, {"Cr2", false, true}, {"dng", false, true}, {"MOV", false, false},
      {"mov", true, true},  {"mp4", true, true},  {"JPG", true, false}, {"", true, false}};
  for (const auto& [extension, media, raw] : cases)
    EXPECT_EQ(isRAWFileExtension(extension, media), raw) << extension << " " << media;
}

// With "aaa" and "a" to "aa", the search resumes at 2, 4 and 6 while the text grows to six
// letters, so it ends after three replacements. Resuming at the match itself would find the new
// "a" for ever.
TEST_F(FileCommentsTest, FindAndReplaceNeverSearchesItsReplacement) {
  const std::tuple<const char*, const char*, const char*, const char*, int> cases[] = {
      {"cat and cat", "cat", "cats", "cats and cats", 2},
      {"ca", "cat", "dog", "ca", 0},
      {"aaa", "a", "aa", "aaaaaa", 3},
      {"abc", "b", "", "ac", 1},
  };
  for (const auto& [before, find, replace, after, replacements] : cases) {
    std::string text = before;
    int count = 0;
    EXPECT_EQ(findReplaceInIPTCText(&text, find, replace, &count), replacements > 0) << before;
    EXPECT_EQ(text, after);
    EXPECT_EQ(count, replacements);
  }
  std::string empty;
  int count = 0;
  EXPECT_FALSE(findReplaceInIPTCText(&empty, "a", "b", &count));
  // An empty search text matches at every position, so it has to be refused before the loop
  // starts.
  std::string text = "abc";
  EXPECT_FALSE(findReplaceInIPTCText(&text, "", "b", &count));
}

// A JPEG's comment is its comment segment, and also the resource only when asked; any
// other file's comment is the resource, in a resource fork made for it.
TEST_F(FileCommentsTest, CommentsGoToTheSegmentAndTheResource) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("rdjpgcom") && test::haveTool("convert"),
                       "libjpeg-turbo-progs and imagemagick");
  const std::string jpeg = makePicture("c.jpg");
  // The accented letter is two UTF-8 bytes, and -raw makes rdjpgcom print them unescaped. A hex
  // escape takes in every hex digit that follows, so the character after \xA9 must not be one;
  // here it is a space.
  changeCommentOfFile(context, FOUR_CHAR_CODE("JPEG"), "caf\xC3\xA9 comment", ref(jpeg));
  EXPECT_EQ(tool("rdjpgcom -raw " + jpeg), "caf\xC3\xA9 comment\n");
  EXPECT_EQ(commentResource(jpeg), "");

  context->stdUserDefaults()->setBool(true, "ODSaveOptionAddResourceFork");
  changeCommentOfFile(context, FOUR_CHAR_CODE("JPEG"), "second", ref(jpeg));
  // Exactly one line comes back, which shows that the new comment replaced the first segment and
  // was not added to it.
  EXPECT_EQ(tool("rdjpgcom -raw " + jpeg), "second\n");
  EXPECT_EQ(commentResource(jpeg), "second");
  context->stdUserDefaults()->setBool(false, "ODSaveOptionAddResourceFork");

  const std::string png = folder.file("p.png");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red " + png));
  const std::vector<std::uint8_t> before = test::readFileBytes(png);
  // The option is off again here; the resource is written because the type is neither JPEG nor
  // GIF. The picture's own bytes must stay the same.
  changeCommentOfFile(context, FOUR_CHAR_CODE("PNGf"), "png comment", ref(png));
  EXPECT_EQ(commentResource(png), "png comment");
  EXPECT_EQ(test::readFileBytes(png), before);

  // A GIF's comment is its comment extension, which Pillow reads.
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string gif = folder.file("g.gif");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red -comment old " + gif));
  // The GIF starts with the comment "old", so this covers replacing an extension, not just adding
  // one.
  changeCommentOfFile(context, FOUR_CHAR_CODE("GIFf"), "gif caf\xC3\xA9", ref(gif));
  EXPECT_EQ(tool("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                 "sys.stdout.buffer.write(Image.open(sys.argv[1]).info['comment'])\" " + gif),
            "gif caf\xC3\xA9");
  EXPECT_EQ(commentResource(gif), "");

  // A comment longer than one JPEG segment holds is kept whole, in several segments (each
  // printed on its own line), and whole in a GIF's extension.
  std::string longComment(150000, ' ');
  // The repeating alphabet makes a lost or doubled piece show up in the comparison, and it holds
  // no newline, so each newline in the tool's output marks the end of a segment.
  for (std::size_t i = 0; i < longComment.size(); ++i) longComment[i] = char('a' + i % 26);
  ASSERT_TRUE(changeCommentOfFile(context, FOUR_CHAR_CODE("JPEG"), longComment, ref(jpeg)));
  const std::string segments = tool("rdjpgcom -raw " + jpeg);
  // A segment's two-byte length counts itself, leaving at most 65533 bytes of text. Two segments
  // hold 131066, so 150000 bytes need a third. A leftover "second" would make a fourth line.
  EXPECT_EQ(std::count(segments.begin(), segments.end(), '\n'), 3);
  std::string joined = segments;
  std::erase(joined, '\n');
  EXPECT_EQ(joined.size(), longComment.size());
  // Compared as a bool so that a failure does not print both long strings.
  EXPECT_TRUE(joined == longComment);
  ASSERT_TRUE(changeCommentOfFile(context, FOUR_CHAR_CODE("GIFf"), longComment, ref(gif)));
  const std::string inGIF = tool("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "sys.stdout.buffer.write(Image.open(sys.argv[1]).info['comment'])\" " + gif);
  EXPECT_EQ(inGIF.size(), longComment.size());
  EXPECT_TRUE(inGIF == longComment);
}

TEST_F(FileCommentsTest, FindAndReplaceInAJPEGsIPTCButNotAPNGs) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::haveTool("convert"),
                       "libjpeg-turbo-progs, exiftool and imagemagick");
  const std::string jpeg = makePicture("f.jpg");
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-IPTC:Caption-Abstract=cat and cat' "
                               "-IPTC:Keywords=cat -IPTC:Keywords=dog " + jpeg));
  int count = 0;
  findReplaceIPTCOfFile(context, "cat", "cats", &count, ref(jpeg));
  // Two matches in the caption and one in the first keyword; "dog" is left alone. The count covers
  // text fields and list entries together.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(tool("exiftool -s3 -IPTC:Caption-Abstract -IPTC:Keywords " + jpeg), "cats and cats\ncats, dog\n");

  const std::string png = folder.file("f.png");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red " + png));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original '-XMP-dc:Description=cat' " + png));
  const std::vector<std::uint8_t> before = test::readFileBytes(png);
  count = 0;
  // Only a JPEG or TIFF container is changed, so the match in the PNG's XMP description is neither
  // counted nor replaced.
  findReplaceIPTCOfFile(context, "cat", "cats", &count, ref(png));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(test::readFileBytes(png), before);
}

// A profile goes into a JPEG and a TIFF; the files keep their dates; a PNG is left.
TEST_F(FileCommentsTest, ProfilesAreEmbeddedKeepingTheDates) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::haveTool("exiftool") && test::haveTool("convert") &&
                           test::haveTool("tiffinfo") && test::havePillow(),
                       "libjpeg-turbo-progs, exiftool, imagemagick, libtiff-tools and python3-pil");
  const std::string icc = folder.file("p.icc");
  // An sRGB profile made by Pillow's LittleCMS.
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; from PIL import ImageCms; "
                               "open(sys.argv[1], 'wb').write(ImageCms.ImageCmsProfile("
                               "ImageCms.createProfile('sRGB')).tobytes())\" " + icc));
  FSRef profileRef = ref(icc);
  const std::vector<UInt8> profile = readProfileFileData(&profileRef);
  // An ICC header alone takes 128 bytes, so more than that means a profile with content. It also
  // catches the empty vector that a failed read returns.
  ASSERT_GT(profile.size(), 128u);
  const std::string jpeg = makePicture("p.jpg");
  const std::string tiff = folder.file("p.tif");
  ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:green -compress none " + tiff));
  for (const std::string& path : {jpeg, tiff}) {
    SCOPED_TRACE(path);
    // An old date is set because a rewrite would otherwise stamp the current time, and a date that
    // was not put back could pass unnoticed.
    ASSERT_TRUE(test::runCommand("touch -d '2015-06-01 12:00:00' " + path));
    const auto before = std::filesystem::last_write_time(path);
    EXPECT_TRUE(embedProfileInFile(context, profile, ref(path)));
    // Compares the length of the embedded profile, not its bytes.
    EXPECT_EQ(tool("exiftool -b -ICC_Profile " + path + " | wc -c"), std::to_string(profile.size()) + "\n");
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    // The preview is expected among the thumbnails, with no icon resource and no "._" companion
    // left beside the picture.
    EXPECT_TRUE(iconResource(path).empty());
    EXPECT_FALSE(std::filesystem::exists(folder.file("._" + std::filesystem::path(path).filename().string())));
    EXPECT_NE(thumbnails(path).find("large"), std::string::npos);
  }
  // The TIFF was written by exiftool, so a second reader confirms the profile tag.
  EXPECT_NE(tool("tiffinfo " + tiff + " 2>&1").find("ICC Profile"), std::string::npos);
  // A cut JPEG takes the profile though no preview can be made of it: the answer is the
  // write's own, never a refusal of a file that was changed.
  const std::string cut = folder.file("cut.jpg");
  // The noisy plasma picture has to encode to more than 80000 bytes: resize_file pads a shorter
  // file with zeros instead of cutting it.
  ASSERT_TRUE(test::runCommand("convert -size 1024x768 plasma: -quality 92 " + cut));
  std::filesystem::resize_file(cut, 80000);
  EXPECT_TRUE(embedProfileInFile(context, profile, ref(cut)));
  EXPECT_EQ(tool("exiftool -b -ICC_Profile " + cut + " | wc -c"), std::to_string(profile.size()) + "\n");
  const std::string png = folder.file("p.png");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red " + png));
  EXPECT_FALSE(embedProfileInFile(context, profile, ref(png)));
}

// The decoder's preview of a DNG lands beside it in place (a user's file of the name left
// as it was, the same preview taken as already there), else in the temporary folder; its
// picture is the one exiftool finds.
TEST_F(FileCommentsTest, TheRawPreviewIsExtractedBesideTheFileOrApart) {
  OD_REQUIRE_INSTALLED(test::haveRawTools() && test::haveTool("exiftool") && test::haveTool("djpeg"),
                       "python3-tifffile, libraw-bin, dcraw, python3-pil, exiftool and libjpeg-turbo-progs");
  ASSERT_TRUE(test::makeDNG(folder, "cam.dng", 640, 480, "FC300X") &&
              test::runPython(folder.path(), test::kDNGPreviewScript, folder.file("cam.dng") + " 320 240 jpeg"));
  const std::string raw = folder.file("cam.dng");
  const std::string expected = tool("exiftool -b -PreviewImage " + raw + " | djpeg -ppm | md5sum");
  // Without a preview djpeg prints nothing, and the hash is that of empty input. Stopping here
  // keeps later comparisons from matching nothing with nothing.
  ASSERT_NE(expected, tool("true | md5sum"));
  const std::vector<std::uint8_t> rawBefore = test::readFileBytes(raw);

  const std::string beside = folder.file("cam.thumb.jpg");
  const std::vector<std::uint8_t> users{'s', 't', 'a', 'l', 'e', '\n'};
  ASSERT_TRUE(test::writeFileBytes(beside, users));
  FSRef extracted{};
  // No MadeOutputNames is passed, so each call starts with no memory of earlier names and decides
  // from what is on disk. The six bytes at the wanted name differ from the preview, hence the "_2"
  // name.
  ASSERT_TRUE(extractJPEGFromRAWFile(&extracted, true, ref(raw)));
  EXPECT_EQ(POSIXPathOfFSRef(&extracted), folder.file("cam.thumb_2.jpg"));
  // Hashes the decoded pixels, so the result does not depend on how the JPEG's metadata is laid
  // out.
  EXPECT_EQ(tool("djpeg -ppm " + folder.file("cam.thumb_2.jpg") + " | md5sum"), expected);
  EXPECT_EQ(test::readFileBytes(beside), users);
  std::filesystem::remove(beside);
  // Puts the real preview at the first-choice name, as if it had been free the first time.
  std::filesystem::rename(folder.file("cam.thumb_2.jpg"), beside);
  // Run again, the preview already there is the answer: nothing new is written.
  ASSERT_TRUE(extractJPEGFromRAWFile(&extracted, true, ref(raw)));
  EXPECT_EQ(POSIXPathOfFSRef(&extracted), beside);
  EXPECT_FALSE(std::filesystem::exists(folder.file("cam.thumb_2.jpg")));

  // A link at the name is no earlier extraction: its photo stays, the preview goes beside.
  std::filesystem::remove(beside);
  const std::string photo = folder.file("photo.jpg");
  const std::vector<std::uint8_t> photoBytes{0xFF, 0xD8, 'p', 'h', 'o', 't', 'o', 0xFF, 0xD9};
  ASSERT_TRUE(test::writeFileBytes(photo, photoBytes));
  std::filesystem::create_symlink(photo, beside);
  // The comparison opens with O_NOFOLLOW, so a link never counts as the same preview and its name
  // is treated as taken. The photo's bytes show that nothing was written through it.
  ASSERT_TRUE(extractJPEGFromRAWFile(&extracted, true, ref(raw)));
  EXPECT_EQ(POSIXPathOfFSRef(&extracted), folder.file("cam.thumb_2.jpg"));
  EXPECT_EQ(test::readFileBytes(photo), photoBytes);
  EXPECT_TRUE(std::filesystem::is_symlink(beside));
  std::filesystem::remove(beside);
  std::filesystem::remove(folder.file("cam.thumb_2.jpg"));

  // Not in place, the preview stays in the temporary folder and belongs to the caller, so the test
  // removes it itself.
  ASSERT_TRUE(extractJPEGFromRAWFile(&extracted, false, ref(raw)));
  const std::string apart = POSIXPathOfFSRef(&extracted);
  EXPECT_NE(std::filesystem::path(apart).parent_path(), std::filesystem::path(folder.path()));
  EXPECT_EQ(tool("djpeg -ppm '" + apart + "' | md5sum"), expected);
  std::filesystem::remove(apart);
  EXPECT_FALSE(std::filesystem::exists(beside));
  EXPECT_EQ(test::readFileBytes(raw), rawBefore);

  // This DNG gets no preview added. The reference still names the last extraction, so finding it
  // null proves that a failed call clears it.
  ASSERT_TRUE(test::makeDNG(folder, "bare.dng", 64, 48));
  EXPECT_FALSE(extractJPEGFromRAWFile(&extracted, true, ref(folder.file("bare.dng"))));
  EXPECT_TRUE(FSRefIsNull(&extracted));
}

}  // namespace
}  // namespace od
