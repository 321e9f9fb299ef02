#include "Backend/Shared/Batch/MetadataReportKinds.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

TEST(MetadataReportKinds, MeansOfRedAndBlueAndNamesOfTextFiles) {
  // Two 32-bit pixels (alpha first): red and blue.
  const unsigned char pixels[] = {255, 255, 0, 0, 255, 0, 0, 255};
  MeanColour mean;
  ASSERT_TRUE(meanColourOfPixels(pixels, 2, 1, 8, 32, &mean));
  EXPECT_EQ(mean.red, 127u);
  EXPECT_EQ(mean.green, 0u);
  EXPECT_EQ(mean.blue, 127u);
  EXPECT_EQ(mean.luminance, 52u);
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
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -Model='X/../100' " + in + "/a.jpg"));
  ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + in + "/b.png"));
  T_BatchFileRecS* head = nullptr;
  SInt32 files = 0, folders = 0;
  buildBatchFileList(context.get(), {in + "/a.jpg", in + "/b.png"}, &head, 22, &files, &folders, 0);
  const FSRef destination = refOf(out);
  T_MehrfachKonvertRecS record{};
  std::vector<bool> texts;
  for (T_BatchFileRecS* e = head; e; e = e->next) {
    sortIntoCameraModelFolders(context.get(), e, &destination);
    texts.push_back(exportEXIFAsTextFile(context.get(), &record, e, &destination));
  }
  freeBatchFileList(head);
  std::string listing;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out)) listing += e.path().string() + "\n";
  EXPECT_TRUE(std::filesystem::exists(out + "/X-..-100/a.jpg")) << listing;
  EXPECT_TRUE(std::filesystem::exists(out + "/unknown/b.png"));
  EXPECT_EQ(texts, (std::vector<bool>{true, false}));
  std::ifstream text(out + "/a.txt");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(text), {}).find("X/../100\r"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(out + "/b.txt"));
}

TEST_F(MetadataReportRuns, KeywordsAreCollectedOnceAndIPTCBecomesTextLines) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  const std::string in = makeFolder("in");
  for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"})
    ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + in + "/" + name));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Keywords=sea -IPTC:Keywords=sky "
                               "-IPTC:Caption-Abstract=Beach " + in + "/IMG_1.JPG"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Keywords=sky -IPTC:Keywords=sun " + in +
                               "/IMG_2.JPG"));
  std::vector<std::string> keywords;
  for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"}) {
    const FSRef ref = refOf(in + "/" + name);
    collectIPTCKeywords(context.get(), &keywords, &ref);
  }
  EXPECT_EQ(keywords, (std::vector<std::string>{"sea", "sky", "sun"}));
  EXPECT_EQ(keywordReportText({"sun", "sea"}), "Keywords\rsea\rsun\r");

  const FSRef first = refOf(in + "/IMG_1.JPG");
  const std::string lines = iptcTextLines(context.get(), &first, true);
  EXPECT_EQ(lines.rfind("\"filename\"\t\"path\"\t\"caption\"\t", 0), 0u);
  const std::size_t data = lines.find('\r') + 1;
  EXPECT_EQ(lines.substr(data, 14), "\"IMG_1.JPG\"\t\"/");
  EXPECT_NE(lines.find("\"Beach\"\t"), std::string::npos);
  EXPECT_NE(lines.find("\"sea; sky\"\t"), std::string::npos);
  EXPECT_EQ(lines.back(), '\r');
}

}  // namespace
}  // namespace od
