#include "Backend/BrowserCommands/IconSets.h"

#include <filesystem>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Utils/HostServices.h"

namespace od {
namespace {

class IconSetsTest : public test::BrowserCommandsTest {
 protected:
  void SetUp() override {
    BrowserCommandsTest::SetUp();
    HostServices host = hostServices();
    host.alert = [this](const HostAlert& alert) {
      alerts.push_back(alert.message);
      return 0;
    };
    installHostServices(host);
  }
  void TearDown() override { resetHostServices(); }
  void makeParts(const std::string& folderName) {
    std::filesystem::create_directories(folder.file(folderName));
    ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:red '" + folder.file(folderName + "/icon_16x16.png") + "'"));
    ASSERT_TRUE(
        test::runCommand("convert -size 64x64 xc:blue '" + folder.file(folderName + "/icon_32x32@2x.png") + "'"));
  }
  std::vector<std::string> alerts;
};

TEST_F(IconSetsTest, PartsMakeAnIconFamilyBesideTheFolder) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("icns2png"), "imagemagick and icnsutils");
  makeParts("Icons");
  EXPECT_TRUE(createIconSetFromFolder(context, folder.file("Icons"), 0));
  const std::string listing = tool("icns2png -l '" + folder.file("Icons.icns") + "' 2>&1");
  EXPECT_NE(listing.find("'icp4'"), std::string::npos) << listing;
  EXPECT_NE(listing.find("'ic12'"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("'icp5'"), std::string::npos) << listing;

  makeParts("App.iconset");
  EXPECT_TRUE(createIconSetFromFolder(context, folder.file("App.iconset"), 2));
  EXPECT_NE(tool("icns2png -l '" + folder.file("App.icns") + "' 2>&1").find("'ic12'"), std::string::npos);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(IconSetsTest, FoldersWithoutPartsOrTheSetExtensionAlert) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  std::filesystem::create_directories(folder.file("Empty"));
  EXPECT_FALSE(createIconSetFromFolder(context, folder.file("Empty"), 0));
  makeParts("App");
  EXPECT_FALSE(createIconSetFromFolder(context, folder.file("App"), 2));
  EXPECT_FALSE(createIconSetFromFolder(context, folder.file("App"), 1));
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[1], "Apple .icns creation failed. Because the folder doesn't have the .iconset extension.");
  EXPECT_FALSE(std::filesystem::exists(folder.file("Empty.icns")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("App.icns")));
}

}  // namespace
}  // namespace od
