// Image > Save for Web…, Rotate… and Pixmap Information… as the user reaches them: the real window's
// menu, the dialogs run offscreen with the user's part scripted.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>

#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/Dialogs/ODPixmapInformationDialog.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveForWebDialog.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

class ImageWindowWebAndRotate : public apptest::ScriptedImageWindowFixture {
 protected:
  void TearDown() override {
    panel_.reset();
    for (const ODWebSetting& s : webSettings()) UserDefaults::standardUserDefaults().removeObjectForKey(s.key);
    apptest::ScriptedImageWindowFixture::TearDown();
  }
  /// The user's answer in the web file's save panel: that path, or a cancel for none.
  void answerPanelWith(const std::string& path) {
    panel_.reset();  // the one before gives the program's answerer back first
    panel_ = std::make_unique<test::ScopedDialogImplementer>(kODBExternalDialogOtherId);
    (*panel_)->showSaveForWebOpenDialog = [path](const std::string&, ODOrderedDictionary& result) -> SInt32 {
      if (path.empty()) return 0;
      FSRef chosen{};
      FSRefFromPOSIXPathUnchecked(path, &chosen);
      const auto* bytes = reinterpret_cast<const UInt8*>(&chosen);
      result.setObject(PropertyValue(std::filesystem::path(path).filename().string()), "SaveForWebFileName");
      result.setObject(PropertyValue(PropertyValue::Data(bytes, bytes + sizeof chosen)), "SaveForWebDialogFileFSRef");
      return 1;
    };
  }
  // The program's own answerer comes back when the test's goes.
  std::unique_ptr<test::ScopedDialogImplementer> panel_;
};

// The file written is the file the preview measured: same size in bytes.
TEST_F(ImageWindowWebAndRotate, SaveForWebWritesTheSizeTheDialogShowed) {
  ODImageDocumentWindowController* window = launchWithPicture(1500, 1000);
  ASSERT_NE(window, nullptr);
  std::int64_t shown = 0;
  std::string info;
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto* dialog = dynamic_cast<ODSaveForWebDialog*>(&c);
    ASSERT_NE(dialog, nullptr);
    dialog->setWWWQuality(60);
    shown = dialog->fileSize();
    info = dialog->wwwInfo();
  };
  const std::string target = folder.file("web.jpg");
  answerPanelWith(target);
  trigger(window, "saveForWeb:");
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(std::int64_t(std::filesystem::file_size(target)), shown);
  EXPECT_EQ(info.rfind("1024x683 / ", 0), 0u) << info;

  // Lossy PNG: a palette picture (colour type 3 in the header).
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto& dialog = dynamic_cast<ODSaveForWebDialog&>(c);
    dialog.setWWWFormat(1);
    dialog.setWWWPNGMode(1);
    shown = dialog.fileSize();
  };
  const std::string png = folder.file("web.png");
  answerPanelWith(png);
  trigger(window, "saveForWeb:");
  ASSERT_TRUE(std::filesystem::exists(png));
  EXPECT_EQ(std::int64_t(std::filesystem::file_size(png)), shown);
  {
    std::ifstream in(png, std::ios::binary);
    char header[26] = {};
    in.read(header, sizeof header);
    EXPECT_EQ(std::string(header + 1, 3), "PNG");
    EXPECT_EQ(int(header[25]), 3);
  }
  UserDefaults::standardUserDefaults().setInteger(0, "ODWWWFormat");

  // A cancelled panel writes nothing; a cancelled dialog leaves the settings as they were.
  std::filesystem::remove(target);
  answerPanelWith("");
  trigger(window, "saveForWeb:");
  EXPECT_FALSE(std::filesystem::exists(target));
  runner->cancels = true;
  runner->controllerScript = [](ODWindowController& c, QDialog&) {
    dynamic_cast<ODSaveForWebDialog&>(c).setWWWQuality(20);
  };
  trigger(window, "saveForWeb:");
  EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("ODWWWJPEGQuality"), 60);
}

// The rotate dialog's options reach the turn: the automatic crop within ±45º leaves no
// canvas beyond the turned picture's; the kept proportions give back the former ratio.
TEST_F(ImageWindowWebAndRotate, RotateCropsAsItsOptionsAsk) {
  ODImageDocumentWindowController* window = launchWithPicture(400, 300);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  auto set = [this](double angle, bool autoCrop, bool keep) {
    runner->controllerScript = [=](ODWindowController& c, QDialog&) {
      auto& dialog = dynamic_cast<ODRotateDialog&>(c);
      dialog.setNumber("rotationAngle", angle);
      dialog.setNumber("rotationUseAutoCrop", autoCrop);
      dialog.setNumber("rotationUseKeepProportions", keep);
    };
  };
  set(10, false, false);
  trigger(window, "rotateDialog:");
  EXPECT_EQ(data->imageWidth(), 446);  // the bounding box of 400 × 300 turned by 10º
  EXPECT_EQ(data->imageHeight(), 365);

  // 446 × 365 turned by 10º again would be 503 × 437 without the crop.
  set(10, true, false);
  trigger(window, "rotateDialog:");
  EXPECT_LT(data->imageWidth(), 446);
  EXPECT_LT(data->imageHeight(), 365);

  const double ratio = double(data->imageWidth()) / double(data->imageHeight());
  set(30, false, true);
  trigger(window, "rotateDialog:");
  EXPECT_NEAR(double(data->imageWidth()) / double(data->imageHeight()), ratio, 0.01)
      << data->imageWidth() << "x" << data->imageHeight();
}

// Image > Pixmap Information… shows the window's picture.
TEST_F(ImageWindowWebAndRotate, PixmapInformationDescribesThePicture) {
  ODImageDocumentWindowController* window = launchWithPicture(64, 40);
  ASSERT_NE(window, nullptr);
  std::string width;
  std::int64_t colours = 0;
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto& dialog = dynamic_cast<ODPixmapInformationDialog&>(c);
    width = dialog.widthString();
    colours = dialog.information().colorUsed;
  };
  trigger(window, "showPixmapInformationDialog:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(width, "64 pixels");
  EXPECT_GT(colours, 0);
}

}  // namespace
}  // namespace od
