#include "Controllers/Dialogs/SaveOptions/ODPDFImportDialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class PDFImportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    ODWindowController::setModalRunner(runner);
    store().removeObjectForKey("ODPDFImportResolution");
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    for (const char* key : {"ODPDFImportResolution", "ODPDFImportDepth", "ODPDFImportOpacifier",
                            "ODPDFImportCropBoxKind", "ODPDFImportShowDialog", "ODPDFImportLibrary",
                            "ODPDFImportImageDataOnly"})
      store().removeObjectForKey(key);
  }
  static ODUserDefaultsStore& store() { return *ODBContextManager::sharedInstance()->stdUserDefaults(); }
  std::shared_ptr<test::ActingModalRunner<ODPDFImportDialog>> runner =
      std::make_shared<test::ActingModalRunner<ODPDFImportDialog>>();
};

TEST_F(PDFImportDialogTest, ResolutionIsHeldOnOkAndCancelWritesNothing) {
  struct Case {
    std::optional<double> typed;
    double stored;
  };
  for (const Case& c : {Case{std::nullopt, 72}, Case{0, 0.1}, Case{10000, 4000}, Case{300, 300}}) {
    runner->action = [&](ODPDFImportDialog& d) {
      EXPECT_EQ(d.settings().resolution, std::optional<double>(150)) << "the registered resolution";
      ODPDFImportSettings s = d.settings();
      s.resolution = c.typed;
      s.depth = 1;
      d.setSettings(s);
    };
    EXPECT_EQ(ODPDFImportDialog::ask(), 1);
    EXPECT_DOUBLE_EQ(store().doubleForKey("ODPDFImportResolution"), c.stored);
    EXPECT_EQ(store().integerForKey("ODPDFImportDepth"), 1);
    store().removeObjectForKey("ODPDFImportResolution");
  }
  int notices = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODImportDialogWasCanceledNotification", [&](const std::string&, const void*) { ++notices; });
  runner->pressOk = false;
  runner->action = [](ODPDFImportDialog& d) {
    ODPDFImportSettings s = d.settings();
    s.resolution = 600;
    d.setSettings(s);
  };
  EXPECT_EQ(ODPDFImportDialog::ask(), 2);
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(store().objectForKey("ODPDFImportResolution").isNull());
}

}  // namespace
}  // namespace od
