#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>
#include <string>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

class BridgeFileIdentity : public testsupport::CoreFixture {
 protected:
  test::ScratchFolder dir;

  std::shared_ptr<ODImageDocumentDataBridge> imageOfFile(const std::string& path) {
    auto bridge = ODImageDocumentDataBridge::create();
    setImageDimensions(bridge->docData().get(), 16, 16);
    bridge->setFileURL(path);
    return bridge;
  }

  static std::string ratingAttribute(const std::string& path) {
    char value[16] = {};
    const ssize_t n = getxattr(path.c_str(), "user.baloo.rating", value, sizeof value - 1);
    return n < 0 ? std::string("none") : std::string(value, std::size_t(n));
  }
};

TEST_F(BridgeFileIdentity, FormatIndexThreeAloneMakesATIFF) {
  auto data = imageOfFile("");
  data->setFileFormat(FOUR_CHAR_CODE("JPEG"));
  data->setFileFormatType(26);
  EXPECT_EQ(data->fileFormat(), FOUR_CHAR_CODE("JPEG"));
  data->setFileFormatType(3);
  EXPECT_EQ(data->fileFormat(), FOUR_CHAR_CODE("TIFF"));
  EXPECT_EQ(data->getRatingAsString(), "0");  // no IPTC record, and none made by asking
  EXPECT_EQ(data->iptcPtr(), nullptr);
}

// A label set while clicks do not write at once waits for the save: the file keeps its
// label. Folders and vanished files have none and take none.
TEST_F(BridgeFileIdentity, LabelsReachTheFileOnlyWhenClicksWriteAtOnce) {
  const std::string path = dir.file("labelled.png");
  ASSERT_TRUE(test::writeFileBytes(path, {'x'}));
  setLabelForPath(1, path);
  auto data = imageOfFile(path);
  ASSERT_TRUE(data->canChangeFileLabel());
  defaults->setBool(false, "ODToolbarClickSetsRatingAndLabel");
  data->setFileLabel(2);
  EXPECT_EQ(data->fileLabel(), 1);
  EXPECT_EQ(data->docData()->bildPtr()->fileLabel, 2);
  defaults->setBool(true, "ODToolbarClickSetsRatingAndLabel");
  data->setFileLabel(5);
  EXPECT_EQ(data->fileLabel(), 5);

  for (const std::string& other : {dir.path(), dir.file("vanished.png")}) {
    auto none = imageOfFile(other);
    EXPECT_FALSE(none->canChangeFileLabel()) << other;
    none->setFileLabel(3);
    EXPECT_EQ(none->fileLabel(), 0) << other;
    EXPECT_EQ(none->docData()->bildPtr()->fileLabel, 0) << other;
  }
}

// With only the attribute preference the rating goes to the desktop attribute and the
// record; the file's bytes (its XMP) wait for the save.
TEST_F(BridgeFileIdentity, RatingWithOnlyTheAttributePreferenceLeavesTheFileAlone) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string photo = dir.file("rated.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:olive " + photo));
  const std::vector<std::uint8_t> before = test::readFileBytes(photo);
  auto data = imageOfFile(photo);
  defaults->setBool(false, "ODToolbarClickSetsRatingAndLabel");
  defaults->setBool(true, "ODBrowserWriteRatingToXattr");
  EXPECT_TRUE(data->setRating(4));
  EXPECT_EQ(ratingAttribute(photo), "8");
  EXPECT_EQ(test::readFileBytes(photo), before);
  EXPECT_EQ(data->getRatingAsString(), "4");

  defaults->setBool(true, "ODToolbarClickSetsRatingAndLabel");
  EXPECT_TRUE(data->setRating(2));
  EXPECT_NE(test::readFileBytes(photo), before);
  EXPECT_EQ(ratingAttribute(photo), "4");
}

}  // namespace
}  // namespace od
