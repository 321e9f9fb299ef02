#include "Controllers/Dialogs/SaveOptions/ODRAWImportDialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "Backend/Formats/Further/CameraRawReader.h"
#include "Backend/Formats/Further/CameraRawTestSupport.h"
#include "Backend/Formats/Further/FurtherReaderHooks.h"
#include "Backend/Formats/Save/ExternalDialogTestSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

constexpr const char* kRawDialogKeys[] = {
    "ODImportPhotoRawBrightness", "ODImportPhotoRawAutoQuality", "ODImportPhotoRawHalfResolution",
    "ODImportPhotoRawWhiteFromFile", "ODImportPhotoRawAutoWhite", "ODImportPhotoRawAs4Color",
    "ODImportPhotoRawCameraRGB", "ODImportPhotoRawRescaleToEXIF", "ODImportPhotoRawShowDialog",
    "ODImportPhotoRawToolboxKind"};

// The raw reader asks the dialog through the registry as the application wires it, and
// develops a DNG its outside decoder takes.
class RAWImportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    params = test::startCoreAsInstalled();
    ODWindowController::setModalRunner(runner);
    clear();
    store().setInteger(2, "ODImportPhotoRawToolboxKind");
    dialogs = std::make_unique<test::ScopedDialogImplementer>(kODBExternalDialogImportId);
    (*dialogs)->showRAWImportDialog = [this](const RawImportDialogRecord& record, SInt64 w, SInt64 h) {
      ++asked;
      return ODRAWImportDialog::ask(&record, w, h);
    };
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    dialogs.reset();
    clear();
  }
  // Back to the registered settings.
  void clear() {
    const ODDictionaryUserDefaults registered(ODUserDefaults::defaultsToRegister());
    for (const char* key : kRawDialogKeys) {
      const PropertyValue value = registered.objectForKey(key);
      if (value.isNull()) store().removeObjectForKey(key);
      else store().setObject(value, key);
    }
    setParamUseRAWCustomBlack(params, 0);
    setParamRAWCustomBlackValue(params, 0);
  }
  static ODUserDefaultsStore& store() { return *ODBContextManager::sharedInstance()->stdUserDefaults(); }
  bool open(const std::string& path, UInt8* cancelled) {
    const auto bytes = test::readFileBytes(path);
    RawOpenRequest request;
    request.path = path;
    request.cancelled = cancelled;
    document = ODDocumentData::create(ODBContextManager::sharedInstance());
    return readCameraRawImage(ODBContextManager::sharedInstance(), document.get(), bytes.data(),
                              SInt64(bytes.size()), "cam.dng", 0, nullptr, request);
  }

  T_ParameterRec* params = nullptr;
  int asked = 0;
  std::shared_ptr<ODDocumentData> document;
  std::unique_ptr<test::ScopedDialogImplementer> dialogs;
  std::shared_ptr<test::ActingModalRunner<ODRAWImportDialog>> runner =
      std::make_shared<test::ActingModalRunner<ODRAWImportDialog>>();
};

// The preview develops once on showing and once per change; an unchanged value and the
// reset's many changes develop no more than that; OK develops the file with what was set.
TEST_F(RAWImportDialogTest, ChangesDevelopThePreviewOnceAndReachTheReader) {
  OD_REQUIRE_INSTALLED(test::haveRawTools(), test::kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::makeDNG(folder, "cam.dng", 64, 48, "FC300X")) << test::captureCommand("cat " + folder.file("python.log"));
  store().setDouble(2.5, "ODImportPhotoRawBrightness");
  store().setBool(true, "ODImportPhotoRawAutoWhite");
  setParamUseRAWCustomBlack(params, 1);
  runner->action = [](ODRAWImportDialog& d) {
    EXPECT_EQ(d.previewDevelopments(), 1);
    EXPECT_EQ(d.fullWidthString(), "64");
    EXPECT_EQ(d.fullHeightString(), "48");
    EXPECT_EQ(d.EXIFWidthString(), "-") << "the DNG records no EXIF pixel size";
    d.setBrightness(2.5);
    EXPECT_EQ(d.previewDevelopments(), 1) << "an unchanged value develops nothing";
    d.reset();
    EXPECT_EQ(d.previewDevelopments(), 2) << "the reset develops once";
    EXPECT_EQ(d.settings(), ODRawDevelopSettings::plain());
    d.setUseRAWOnlyHalfResolution(true);
    EXPECT_EQ(d.previewDevelopments(), 3);
    EXPECT_EQ(d.fullWidthString(), "64") << "the preview stays half size";
  };
  UInt8 cancelled = 0;
  ASSERT_TRUE(open(folder.file("cam.dng"), &cancelled));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(document->bildPtr()->Breite, 32) << "developed at half size as set";
  EXPECT_EQ(document->bildPtr()->Hoehe, 24);
  EXPECT_FALSE(store().boolForKey("ODImportPhotoRawAutoWhite"));
  EXPECT_DOUBLE_EQ(store().doubleForKey("ODImportPhotoRawBrightness"), 1.0);
  EXPECT_EQ(getParamUseRAWCustomBlack(params), 0);
  EXPECT_EQ(getParamRAWCustomBlackValue(params), 1);
}

// Cancel stops the open with its notice but keeps what was set; "don't show again"
// lets the next file develop without asking.
TEST_F(RAWImportDialogTest, CancelKeepsTheSettingsAndDontShowStopsTheQuestion) {
  OD_REQUIRE_INSTALLED(test::haveRawTools(), test::kRawToolsNote);
  test::ScratchFolder folder;
  ASSERT_TRUE(test::makeDNG(folder, "cam.dng", 64, 48, "FC300X")) << test::captureCommand("cat " + folder.file("python.log"));
  int notices = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODImportDialogWasCanceledNotification", [&](const std::string&, const void*) { ++notices; });
  runner->pressOk = false;
  runner->action = [](ODRAWImportDialog& d) {
    d.setUseCustomBlack(true);
    d.setCustomBlack(300);
    d.setDontShowPhotoRawDialog(true);
    EXPECT_EQ(d.previewDevelopments(), 3) << "'don't show' develops nothing";
  };
  UInt8 cancelled = 0;
  EXPECT_FALSE(open(folder.file("cam.dng"), &cancelled));
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(getParamUseRAWCustomBlack(params), 1);
  EXPECT_EQ(getParamRAWCustomBlackValue(params), 255) << "the black level is held to 0 … 255";
  EXPECT_FALSE(store().boolForKey("ODImportPhotoRawShowDialog"));
  cancelled = 0;
  EXPECT_TRUE(open(folder.file("cam.dng"), &cancelled));
  EXPECT_EQ(asked, 1) << "not asked again";
}

// A file the decoder cannot develop leaves the preview empty and both sizes "-"; the
// EXIF size shows what the reader found.
TEST_F(RAWImportDialogTest, AnUndevelopableFileShowsNoSize) {
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("broken.dng"), {'I', 'I', 42, 0}));
  RawImportDialogRecord record;
  FSRefFromPOSIXPath(folder.file("broken.dng"), &record.file);
  runner->action = [](ODRAWImportDialog& d) {
    EXPECT_EQ(d.fullWidthString(), "-");
    EXPECT_EQ(d.fullHeightString(), "-");
    EXPECT_EQ(d.EXIFWidthString(), "4000");
    EXPECT_EQ(d.EXIFHeightString(), "-");
  };
  EXPECT_EQ(ODRAWImportDialog::ask(&record, 4000, 0), 1);
}

}  // namespace
}  // namespace od
