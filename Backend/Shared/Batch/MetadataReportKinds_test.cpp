/*
 * Checks the report functions from plain pixel values up to whole files. The first test needs no
 * files; the others make small images with ImageMagick, tag them with exiftool and ask for both
 * tools beforehand. They use the fixture's context and folders, and look at returned text, files
 * in the output folder or stored caption bytes. Batch lists are built per test and freed there.
 */
#include "Backend/Shared/Batch/MetadataReportKinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(MetadataReportKinds, MeansOfRedAndBlueAndNamesOfTextFiles) {
  // Two 32-bit pixels (alpha first): red and blue.
  const unsigned char pixels[] = {255, 255, 0, 0, 255, 0, 0, 255};
  MeanColour mean;
  ASSERT_TRUE(meanColourOfPixels(pixels, 2, 1, 8, 32, &mean));
  // One full and one zero value give 255 / 2, rounded down to 127.
  EXPECT_EQ(mean.red, 127u);
  EXPECT_EQ(mean.green, 0u);
  EXPECT_EQ(mean.blue, 127u);
  // Red contributes 76 and blue 28, each already rounded down, so the mean is 104 / 2 = 52.
  EXPECT_EQ(mean.luminance, 52u);
  // A width of zero must be refused before the pixel count is used as a divisor.
  EXPECT_FALSE(meanColourOfPixels(pixels, 0, 1, 8, 32, &mean));
  EXPECT_EQ(exifTextFileName("IMG_1.JPG"), "IMG_1.txt");
  EXPECT_EQ(exifTextFileName(".profile"), ".profile.txt");
  EXPECT_EQ(exifTextFileName("plain"), "plain.txt");
}

class MetadataReportRuns : public test::BatchTest {};

TEST_F(MetadataReportRuns, CopiesGoIntoCameraModelFoldersAndEXIFBecomesText) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  const std::string in = makeFolder("in"), out = makeFolder("out");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + in + "/a.jpg"));
  // The model holds slashes and ".." to show that it becomes a single folder name and cannot lead
  // out of the destination.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Model='X/../100' " + in + "/a.jpg"));
  ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + in + "/b.png"));
  T_BatchFileRecS* head = nullptr;
  SInt32 files = 0, folders = 0;
  buildBatchFileList(context.get(), {in + "/a.jpg", in + "/b.png"}, &head, 22, &files, &folders, 0);
  const FSRef destination = refOf(out);
  T_MehrfachKonvertRecS record{};
  std::vector<bool> texts;
  // The list is freed only after the loop, since each step reads the next pointer of the current
  // entry.
  for (T_BatchFileRecS* e = head; e; e = e->next) {
    sortIntoCameraModelFolders(context.get(), e, &destination);
    texts.push_back(exportEXIFAsTextFile(context.get(), &record, e, &destination));
  }
  freeBatchFileList(head);
  std::string listing;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out)) listing += e.path().string() + "\n";
  // The slashes have turned into hyphens; the listing shows what was created instead if this
  // fails.
  EXPECT_TRUE(std::filesystem::exists(out + "/X-..-100/a.jpg")) << listing;
  EXPECT_TRUE(std::filesystem::exists(out + "/unknown/b.png"));
  // The PNG was made without EXIF, so its export returns false and leaves no text file.
  EXPECT_EQ(texts, (std::vector<bool>{true, false}));
  std::ifstream text(out + "/a.txt");
  // The text export keeps the model as stored, slashes included, and ends the line with CR.
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(text), {}).find("X/../100\r"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out + "/b.txt"));
}

TEST_F(MetadataReportRuns, KeywordsAreCollectedOnceAndIPTCBecomesTextLines) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  const std::string in = makeFolder("in");
  for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"})
    ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + in + "/" + name));
  // "sky" is given to both images, so the collected list shows whether duplicates are dropped
  // across files.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Keywords=sea -IPTC:Keywords=sky "
                               "-IPTC:Caption-Abstract=Beach " + in + "/IMG_1.JPG"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Keywords=sky -IPTC:Keywords=sun " + in +
                               "/IMG_2.JPG"));
  std::vector<std::string> keywords;
  for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"}) {
    const FSRef ref = refOf(in + "/" + name);
    collectIPTCKeywords(context.get(), &keywords, &ref);
  }
  // The order is that of first appearance: the second file adds only "sun".
  EXPECT_EQ(keywords, (std::vector<std::string>{"sea", "sky", "sun"}));
  EXPECT_EQ(keywordReportText({"sun", "sea"}), "Keywords\rsea\rsun\r");

  const FSRef first = refOf(in + "/IMG_1.JPG");
  const std::string lines = iptcTextLines(context.get(), &first, true);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines.rfind("\"filename\"\t\"path\"\t\"caption\"\t", 0), 0u);
  const std::size_t data = lines.find('\n') + 1;
  // The quoted name takes 11 characters and the tab one, so 14 characters reach the opening quote
  // and first slash of the absolute path.
  EXPECT_EQ(lines.substr(data, 14), "\"IMG_1.JPG\"\t\"/");
  EXPECT_NE(lines.find("\"Beach\"\t"), std::string::npos);
  // Several keywords share one field, joined by a semicolon and a space.
  EXPECT_NE(lines.find("\"sea; sky\"\t"), std::string::npos);
  EXPECT_EQ(lines.back(), '\n');
  EXPECT_EQ(lines.find('\r'), std::string::npos);
}

TEST_F(MetadataReportRuns, IPTCCharacterSetsAreConvertedInCopies) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  const std::string in = makeFolder("in"), out = makeFolder("out");
  // latin.jpg holds Windows Latin-1 bytes without a marker, utf8.jpg UTF-8 with one.
  for (const char* name : {"latin.jpg", "utf8.jpg", "plain.jpg"})
    ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + in + "/" + name));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -charset iptc=Latin '-IPTC:Caption-Abstract=Caf\xC3\xA9' " +
                               in + "/latin.jpg"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:CodedCharacterSet=UTF8 "
                               "'-IPTC:Caption-Abstract=Caf\xC3\xA9' " + in + "/utf8.jpg"));
  // The file's IPTC caption as stored: its Latin-1 bytes, else its UTF-8 ones (which the
  // XMP packet holds as well).
  const auto captionBytes = [](const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(file), {});
    // Latin-1 is looked for first: a copy with a Latin-1 caption also holds the UTF-8 form in its
    // XMP and would otherwise be taken for UTF-8.
    return bytes.find("Caf\xE9") != std::string::npos         ? std::string("Caf\xE9")
           : bytes.find("Caf\xC3\xA9") != std::string::npos ? std::string("Caf\xC3\xA9")
                                                             : std::string();
  };
  // Confirms that the source really holds the single Latin-1 byte, without which the kind 19 case
  // would prove nothing.
  ASSERT_EQ(captionBytes(in + "/latin.jpg"), "Caf\xE9");
  const struct {
    SInt16 kind;
    const char* file;
    std::string caption;
  } cases[] = {
      {19, "latin.jpg", "Caf\xC3\xA9"},
      {20, "utf8.jpg", "Caf\xE9"},
      {21, "utf8.jpg", "Caf\xC3\xA9"},
  };
  // The value 1 is one that no kind sets for export, as they use 0 or 2, so a setting that was not
  // put back would show.
  context->stdUserDefaults()->setInteger(1, "ODIPTCExportConversionKind");
  const FSRef destination = refOf(out);
  for (const auto& c : cases) {
    // Two cases write utf8.jpg, and an existing copy makes the conversion fail, so the earlier
    // result has to go first.
    std::filesystem::remove(out + "/" + c.file);
    T_BatchFileRecS* head = nullptr;
    SInt32 files = 0, folders = 0;
    buildBatchFileList(context.get(), {in + "/" + c.file}, &head, c.kind, &files, &folders, 0);
    ASSERT_TRUE(head);
    EXPECT_TRUE(convertIPTCCharacterSet(context.get(), head, c.kind, &destination)) << c.kind;
    freeBatchFileList(head);
    EXPECT_EQ(captionBytes(out + "/" + c.file), c.caption) << c.kind;
    // The run's own settings are back after each file.
    EXPECT_EQ(context->stdUserDefaults()->integerForKey("ODIPTCExportConversionKind"), 1);
    // Kind 19 sets this to 1 while it works, so 0 afterwards shows that the import setting was
    // restored too.
    EXPECT_EQ(getParamIPTCImportConversionKind(context->paramPtr()), 0);
  }
  // The utf8.jpg left in the folder comes from the last case, kind 21, which must also write the
  // character-set marker.
  EXPECT_NE(test::captureCommand("exiftool -IPTC:CodedCharacterSet '" + out + "/utf8.jpg'").find("UTF8"),
            std::string::npos);
  // A copy that exists already is never replaced: the file fails and the run stops.
  {
    // Kind 20 would store the caption as Latin-1, so unchanged UTF-8 bytes show that the existing
    // copy was not touched.
    const std::string before = captionBytes(out + "/utf8.jpg");
    T_BatchFileRecS* again = nullptr;
    buildBatchFileList(context.get(), {in + "/utf8.jpg"}, &again, 20, nullptr, nullptr, 0);
    EXPECT_FALSE(convertIPTCCharacterSet(context.get(), again, 20, &destination));
    freeBatchFileList(again);
    EXPECT_EQ(captionBytes(out + "/utf8.jpg"), before);
  }
  // The source is left as it was; a file without IPTC is not copied.
  EXPECT_EQ(captionBytes(in + "/latin.jpg"), "Caf\xE9");
  T_BatchFileRecS* head = nullptr;
  buildBatchFileList(context.get(), {in + "/plain.jpg"}, &head, 19, nullptr, nullptr, 0);
  // Having no IPTC is not a failure: the call returns true and makes no copy.
  EXPECT_TRUE(convertIPTCCharacterSet(context.get(), head, 19, &destination));
  freeBatchFileList(head);
  EXPECT_FALSE(std::filesystem::exists(out + "/plain.jpg"));
}

}  // namespace
}  // namespace od
