// Batch runs over pictures whose XMP stores adjustments: the real engine applies them,
// marks them applied and writes the XMP back; ImageMagick, ExifTool and Pillow look at
// the outputs.
#include <gtest/gtest.h>

#include <fstream>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "tests/BatchConversionTestSupport.h"

namespace od::test {
namespace {

// The packet of a set with a crop (top 0.1, left 0.1, bottom 0.5, right 0.8) and levels.
std::string adjustmentsPacket() {
  ODImageEffects set = ODImageEffects::defaultEffectSet();
  auto* crop = set.cropEffect();
  // The sides are fractions of the picture's height and width measured from its top left corner,
  // so right 0.8 is a position and not a margin.
  crop->topX = 0.1;
  crop->leftX = 0.1;
  crop->bottomX = 0.5;
  crop->rightX = 0.8;
  // The fetch gives the general effect type; the cast holds only because the type asked for is the
  // levels one.
  auto* levels = static_cast<ODImageEffectLevels*>(set.fetchEffectOfType(kEffectLevels));
  levels->low = 20;
  levels->high = 220;
  levels->outLow = 10;
  levels->outHigh = 240;
  auto xmp = ODXMPMetaData::initWithXMPMetaObject(XMPInitEmpty(), true);
  set.writeToXMPMetaObject(*xmp, {});
  return xmp->xmpData().value_or("");
}

// Runs the batch over whole folders with an empty action list, so that a changed size or tone in
// an output comes from the adjustments stored in its source.
class StoredAdjustmentsRun : public BatchConversionTest {
 protected:
  // With -s3 ExifTool prints the bare value and a line end, which is why the expected texts end in
  // "\n". The path stands between single quotes and must not contain one.
  std::string exif(const std::string& path, const std::string& tag) {
    return captureCommand("exiftool -s3 -" + tag + " '" + path + "'");
  }
  // An apply of 1 has the run use the stored adjustments, 0 has it ignore them.
  void runWithAdjustments(const std::string& from, const std::string& to, UInt8 apply = 1) {
    ODDictionaryUserDefaults parameters;
    parameters.setInteger(11, "ODConvertAndModifyDestinationFormat");
    std::vector<std::string> paths;
    // The iterator gives no fixed order, so a test must not depend on the order of the paths.
    for (const auto& e : std::filesystem::directory_iterator(from)) paths.push_back(e.path().string());
    const std::vector<ODOrderedDictionary> none;
    runConvertAndModifyBatch(context, paths, &from, &to, &none, 1, &parameters, &progressCallback, this, apply);
  }
};

// The packet is embedded in a source, one run applies it, and a second run takes the first one's
// output as its source.
TEST_F(StoredAdjustmentsRun, CropAndLevelsAreAppliedOnceAndRecorded) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  // One flat grey gives the levels a single input value, and 400 x 300 lets the crop fall on whole
  // pixels.
  makeSources("Image.new('RGB', (400, 300), (100, 100, 100)).save(d + '/grey.jpg', quality=100)\n");
  const std::string packet = folder.path + "/packet.xmp";
  // The unnamed stream closes at the end of this statement, so the packet is complete on disk
  // before ExifTool reads it.
  std::ofstream(packet) << adjustmentsPacket();
  // "-XMP<=" takes the whole XMP block from the file; the quotes keep the shell from reading "<"
  // as a redirection.
  ASSERT_TRUE(runCommand("exiftool -q -overwrite_original '-XMP<=" + packet + "' '" + source("grey.jpg") + "'"));
  // ExifTool reads what we wrote: the order's two items, the Camera Raw crop; the
  // embedded packet keeps the order as a sequence.
  const std::string listed = captureCommand("exiftool -X -XMP:all '" + source("grey.jpg") + "'");
  // The match includes the line break and indentation of ExifTool's -X output, so it also proves
  // that 9 comes directly before 3.
  EXPECT_NE(listed.find("<rdf:li>9</rdf:li>\n   <rdf:li>3</rdf:li>"), std::string::npos) << listed;
  EXPECT_NE(listed.find("<XMP-crs:HasCrop>True<"), std::string::npos) << listed;
  // The -X listing is ExifTool's own rendering; -b returns the packet as embedded, where the
  // container type can be seen.
  const std::string embedded = captureCommand("exiftool -b -XMP '" + source("grey.jpg") + "'");
  const std::size_t order = embedded.find("<od:EffectsOrder>");
  ASSERT_NE(order, std::string::npos) << embedded;
  // The first rdf element after the order's tag must be the Seq itself; another container there
  // would be found earlier and the positions would differ.
  EXPECT_EQ(embedded.find("<rdf:", order), embedded.find("<rdf:Seq>", order)) << embedded;

  runWithAdjustments(sourceFolder(), destinationFolder());
  const std::string out = output("grey.jpg");
  // Width 400 x (0.8 - 0.1) = 280, height 300 x (0.5 - 0.1) = 120.
  EXPECT_EQ(identify(out), "JPEG 280 120\n");
  EXPECT_EQ(exif(out, "XMP-od:UnappliedEffects"), "False\n");
  EXPECT_EQ(exif(out, "XMP-crs:AlreadyApplied"), "True\n");
  // The levels: 10 + 230 x (100 - 20) / 200 = 102.
  const std::string mean = captureCommand("/usr/bin/python3 -c \"from PIL import Image, ImageStat; import sys; "
                                          "print(round(ImageStat.Stat(Image.open(sys.argv[1]).convert('L')).mean[0]))\" '" +
                                          out + "'");
  ASSERT_FALSE(mean.empty());
  // The tolerance of 1 leaves room for rounding in the JPEG coding.
  EXPECT_NEAR(std::atoi(mean.c_str()), 102, 1) << mean;

  // Converting the output again changes nothing more.
  const std::string again = folder.path + "/again";
  std::filesystem::create_directories(again);
  runWithAdjustments(destinationFolder(), again);
  // A second crop would leave 196 x 48.
  EXPECT_EQ(identify(again + "/grey.jpg"), "JPEG 280 120\n");
}

// A picture without XMP comes out byte for byte as the run without stored adjustments
// writes it.
TEST_F(StoredAdjustmentsRun, PicturesWithoutXMPAreLeftAsTheyAre) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  makeSources("Image.new('RGB', (64, 48), (30, 140, 200)).save(d + '/plain.jpg', quality=90)\n");
  runWithAdjustments(sourceFolder(), destinationFolder(), 1);
  // The second run gets its own folder so that both outputs exist for the comparison.
  const std::string plain = folder.path + "/plain";
  std::filesystem::create_directories(plain);
  runWithAdjustments(sourceFolder(), plain, 0);
  const std::vector<std::uint8_t> with = readFileBytes(output("plain.jpg"));
  // Two empty results would compare equal, so one must be known to hold bytes.
  ASSERT_FALSE(with.empty());
  EXPECT_EQ(with, readFileBytes(plain + "/plain.jpg"));
}

// A crop stored only in the Camera Raw fields gives no effect when a set is built from the XMP,
// yet a default set updated with the same XMP takes it over.
TEST_F(StoredAdjustmentsRun, CameraRawCropIsForTheComposerOnly) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  makeSources("Image.new('RGB', (64, 48), (90, 90, 90)).save(d + '/raw.jpg')\n");
  ASSERT_TRUE(runCommand("exiftool -q -overwrite_original -XMP-crs:AlreadyApplied=False -XMP-crs:HasCrop=True "
                         "-XMP-crs:CropTop=0.25 -XMP-crs:CropLeft=0.1 -XMP-crs:CropBottom=0.75 "
                         "-XMP-crs:CropRight=0.9 '" + source("raw.jpg") + "'"));
  const auto xmp = ODXMPMetaData::initWithXMPMetaObject(XMPInitAtPath(source("raw.jpg").c_str()), true);
  ASSERT_TRUE(xmp);
  EXPECT_TRUE(ODImageEffects(*xmp, CGSizeMake(64, 48)).effects().empty());
  ODImageEffects full = ODImageEffects::defaultEffectSet();
  full.updateWithXMP(*xmp, false, CGSizeMake(64, 48));
  EXPECT_DOUBLE_EQ(full.cropEffect()->topX, 0.25);
  EXPECT_DOUBLE_EQ(full.cropEffect()->rightX, 0.9);
  // A batch run leaves such a file's size alone.
  runWithAdjustments(sourceFolder(), destinationFolder());
  // Had the crop been applied, the output would measure about 51 x 24.
  EXPECT_EQ(identify(output("raw.jpg")), "JPEG 64 48\n");
}

}  // namespace
}  // namespace od::test
