#include "Backend/Formats/Save/SaveDialogs.h"

#include <gtest/gtest.h>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

TEST(SaveDialogs, UnansweredRequestsAreNotConfirmed) {
  auto& manager = ODBExternalDialogManager::sharedInstance();
  manager = ODBExternalDialogManager{};
  auto doc = ODDocumentData::create(nullptr);
  EXPECT_FALSE(showFormatOptionsDialog(doc.get(), 26, false, false));
  EXPECT_FALSE(showMovieExportDialog(12, false));
  manager.showMovieExportDialog = [](SInt32, bool) { return 2; };
  EXPECT_FALSE(showMovieExportDialog(12, false));
  manager.showMovieExportDialog = [](SInt32, bool) { return 1; };
  EXPECT_TRUE(showMovieExportDialog(12, false));
  // The rotation question: unanswered or an unknown answer leaves the file unrotated.
  EXPECT_EQ(askJPEGRotationPreparation(), 2);
  EXPECT_FALSE(askMovieToMovieSettings());
  for (const auto& [given, answer] : {std::pair{1, 1}, std::pair{3, 3}, std::pair{2, 2}, std::pair{0, 2}}) {
    manager.showPrepareJPEGRotationDialog = [given = given] { return given; };
    EXPECT_EQ(askJPEGRotationPreparation(), answer) << given;
  }
  manager.showMovieToMovieSettingsDialog = [] { return 1; };
  EXPECT_TRUE(askMovieToMovieSettings());
  manager = ODBExternalDialogManager{};
}

TEST(SaveDialogs, SaveForWebNameComesFromThePanel) {
  test::TestFolder dir;
  dir.write("web/page.html", "");
  const FSRef chosen = dir.ref("web/page.html");
  auto& manager = ODBExternalDialogManager::sharedInstance();
  std::string offered;
  manager.showSaveForWebOpenDialog = [&](const std::string& name, ODOrderedDictionary& result) {
    offered = name;
    result.setObject(PropertyValue(std::string("page.html")), "SaveForWebFileName");
    const auto* bytes = reinterpret_cast<const UInt8*>(&chosen);
    result.setObject(PropertyValue(PropertyValue::Data(bytes, bytes + sizeof chosen)), "SaveForWebDialogFileFSRef");
    return 1;
  };
  FSRef folder{};
  std::string name = "photo.jpg";
  HFSUniStr255 uni{};
  SInt64 valid = 0;
  ASSERT_TRUE(chooseSaveForWebFileName(&folder, &name, &uni, &valid));
  EXPECT_EQ(offered, "photo.jpg");
  EXPECT_EQ(name, "page.html");
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(createCFStringFromHFSUniStr(&uni), "page.html");
  EXPECT_EQ(POSIXPathOfFSRef(&folder), dir.at("web"));

  // The usual case: the panel names a file that does not exist yet.
  FSRef fresh{};
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(dir.at("web") + "/new.jpg", &fresh), noErr);
  manager.showSaveForWebOpenDialog = [&](const std::string&, ODOrderedDictionary& result) {
    result.setObject(PropertyValue(std::string("new.jpg")), "SaveForWebFileName");
    const auto* bytes = reinterpret_cast<const UInt8*>(&fresh);
    result.setObject(PropertyValue(PropertyValue::Data(bytes, bytes + sizeof fresh)), "SaveForWebDialogFileFSRef");
    return 1;
  };
  folder = FSRef{};
  ASSERT_TRUE(chooseSaveForWebFileName(&folder, &name, &uni, &valid));
  EXPECT_EQ(name, "new.jpg");
  EXPECT_EQ(POSIXPathOfFSRef(&folder), dir.at("web"));
  manager = ODBExternalDialogManager{};
}

}  // namespace
}  // namespace od
