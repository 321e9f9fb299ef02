/*
 * Checks the web size and clamping rules on their own, then the whole dialog against small
 * generated documents. No window needs a user: WebRunner replaces the modal loop, runs a test's
 * action at the moment the dialog would be showing, and then presses OK or Cancel. The settings
 * live in the standard user defaults, which all the tests share, so the fixture clears the web
 * keys before and after each test. The dialog stays in the fixture after a run, so its bitmap,
 * preview and texts can be inspected once it has closed.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveForWebDialog.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// The long side is brought down to the limit and the other follows in proportion: 2000 * 1024 /
// 3000 = 682.67, rounded to 683. Smaller pictures are not enlarged. Without the limit, 300 ppi
// gives 3000 * 72 / 300 = 720. An empty side makes the whole size 0 by 0.
TEST(SaveForWebRules, WebSizes) {
  struct Case {
    std::int64_t w, h;
    double dpi;
    bool scale;
    std::int64_t limit;
    bool reduce;
    std::int64_t ew, eh;
  } cases[] = {
      {3000, 2000, 72, true, 1024, true, 1024, 683},
      {2000, 3000, 72, true, 1024, true, 683, 1024},
      {800, 600, 72, true, 1024, true, 800, 600},
      {5000, 5000, 72, true, 1024, true, 1024, 1024},
      {3000, 2000, 300, false, 1024, true, 720, 480},
      {3000, 2000, 72, false, 1024, true, 3000, 2000},
      // The limit wins over the 72 ppi reduction.
      {3000, 2000, 300, true, 1024, true, 1024, 683},
      {1, 1, 72, true, 1024, true, 1, 1},
      {0, 10, 72, true, 1024, true, 0, 0},
  };
  for (const Case& c : cases) {
    const ODWebSize s = webImageSize(c.w, c.h, c.dpi, c.dpi, c.scale, c.limit, c.reduce);
    EXPECT_EQ(s.width, c.ew) << c.w << "x" << c.h << " at " << c.dpi;
    EXPECT_EQ(s.height, c.eh) << c.w << "x" << c.h << " at " << c.dpi;
  }
  // One side out of range is enough to refuse a size, as with 40000 by 10.
  EXPECT_FALSE(isMakeableWebSize({0, 0}));
  EXPECT_FALSE(isMakeableWebSize({40000, 10}));
  EXPECT_TRUE(isMakeableWebSize({1, 1}));
}

// Numbers are held to the nearest end of their range, but the format is not: 7 falls back to 0 and
// not to 1. PNG mode 3 passes unchanged, and a switch turns any nonzero value into 1.
TEST(SaveForWebRules, ClampsAndInformationLine) {
  auto clamp = [](const char* key, std::int64_t v) {
    for (const ODWebSetting& s : webSettings())
      if (std::string_view(s.key) == key) return clampedWebSetting(s, v);
    // Reached only when no setting has that key, so a misspelt key fails the test by name.
    ADD_FAILURE() << key;
    return std::int64_t(-1);
  };
  EXPECT_EQ(clamp("ODWWWJPEGQuality", 5), 10);
  EXPECT_EQ(clamp("ODWWWJPEGQuality", 150), 100);
  EXPECT_EQ(clamp("ODWWWScaleToPixelVal", 10), 16);
  EXPECT_EQ(clamp("ODWWWScaleToPixelVal", 9000), 8192);
  EXPECT_EQ(clamp("ODWWWSharpenVal", 0), 1);
  EXPECT_EQ(clamp("ODWWWPNGQuality", -4), 10);
  EXPECT_EQ(clamp("ODWWWFormat", 7), 0);
  EXPECT_EQ(clamp("ODWWWFormat", 1), 1);
  EXPECT_EQ(clamp("ODWWWPNGMode", 3), 3);
  EXPECT_EQ(clamp("ODWWWSharpen", 5), 1);

  test::startCoreAsInstalled();
  const std::string line = webInfoLine(640, 480, 500000);
  // Only the beginning and the transfer times are compared; the file size text between them is
  // left open.
  EXPECT_EQ(line.rfind("640x480 / ", 0), 0u) << line;
  EXPECT_NE(line.find(" / Analog 28.8: 2 min 15 s / ISDN 64.0: 1 min 2 s / DSL 1000: 3 s"), std::string::npos)
      << line;
}

/// Plays the user: runs the action at the dialog's showing, then presses OK or Cancel.
struct WebRunner : ODModalRunner {
  std::function<void(ODSaveForWebDialog&)> action;
  bool pressOk = true;
  // Recorded before a button is pressed, so it tells what the user would have found at that
  // moment.
  bool confirmable = false;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    // The cast to a reference throws if a different controller is run, so a test cannot quietly
    // drive the wrong dialog.
    auto& dialog = dynamic_cast<ODSaveForWebDialog&>(controller);
    if (action) action(dialog);
    confirmable = dialog.canConfirm();
    pressOk ? controller.okClick() : controller.cancelClick();
    // A refused OK leaves the dialog open, so the runner cancels to end the session. Such a run
    // reports failure and its settings are put back.
    if (pressOk && !confirmable) controller.cancelClick();
    return code;
  }
  // The controller reports its result here, and runModalForWindow returns it after the button
  // press.
  void stopModalWithCode(long c) override { code = c; }
};

class SaveForWebDialogTest : public ::testing::Test {
 protected:
  // The application object comes first because the dialog creates widgets. Removing the keys makes
  // each test start from the built-in defaults, whatever an earlier one stored.
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    // The core reads the settings where the program keeps them: the standard defaults.
    ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
    runner = std::make_shared<WebRunner>();
    ODWindowController::setModalRunner(runner);
    for (const ODWebSetting& s : webSettings()) defaults().removeObjectForKey(s.key);
  }
  void TearDown() override {
    // Taken out so that no later test runs its dialogs through this fixture's runner.
    ODWindowController::setModalRunner(nullptr);
    for (const ODWebSetting& s : webSettings()) defaults().removeObjectForKey(s.key);
  }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  /// A document of a gradient picture of that size at that resolution.
  std::shared_ptr<ODImageDocumentDataBridge> document(std::size_t w, std::size_t h, double dpi = 72) {
    auto doc = ODImageDocumentDataBridge::create();
    ODDocumentData* d = doc->docData().get();
    // The picture is deliberately busy, so that its encoded size reacts to the quality. Channel
    // values wrap at 256: at x = 40 the first is 280 - 256 = 24.
    pictures.push_back(testsupport::rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(x * 7), std::uint8_t(y * 3), std::uint8_t((x ^ y) & 0xff)};
    }));
    setImageDimensions(d, SInt64(w), SInt64(h));
    d->bildPtr()->BitsProPixel = 32;
    d->bildPtr()->FarbModus = 4;
    d->bildPtr()->Xdpi = d->bildPtr()->Ydpi = dpi;
    // The layer is given the bare pointer while pictures owns the context, so the bitmap lasts at
    // least as long as the fixture.
    getLayerList(d)->front()->setImageContext(pictures.back().get());
    return doc;
  }
  /// Runs the dialog over the document; the dialog stays for inspection.
  bool run(const std::shared_ptr<ODImageDocumentDataBridge>& doc, bool ok,
           std::function<void(ODSaveForWebDialog&)> action = {}) {
    // The runner is prepared before the dialog starts, since the action runs inside the modal
    // call. Each run replaces the previous dialog, which ends the life of any bitmap or image
    // pointer taken from it.
    runner->pressOk = ok;
    runner->action = std::move(action);
    dialog = ODSaveForWebDialog::saveForWebDialog();
    dialog->setDocData(doc);
    return dialog->runModalForHostWindow(nullptr);
  }

  test::OwnUserFolders folders;
  std::shared_ptr<WebRunner> runner;
  std::vector<testsupport::ContextPtr> pictures;
  // Declared last and therefore destroyed first, while the pictures and user folders still exist.
  std::unique_ptr<ODSaveForWebDialog> dialog;
};

// Scaling to 1024 pixels and JPEG are what an untouched set of defaults gives, so 1500 by 1000
// comes out as 1024 by 683.
TEST_F(SaveForWebDialogTest, DefaultsPrepareTheScaledBitmapAndItsPreview) {
  auto doc = document(1500, 1000);
  ASSERT_TRUE(run(doc, true));
  ASSERT_NE(dialog->originalContext(), nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(dialog->originalContext()), 1024u);
  EXPECT_EQ(CGBitmapContextGetHeight(dialog->originalContext()), 683u);
  ASSERT_NE(dialog->previewImage(), nullptr);
  EXPECT_EQ(CGImageGetWidth(dialog->previewImage()), 1024u);
  EXPECT_GT(dialog->fileSize(), 0);
  EXPECT_EQ(dialog->wwwInfo().rfind("1024x683 / ", 0), 0u) << dialog->wwwInfo();
  EXPECT_FALSE(dialog->hideJPEGOptions());
  EXPECT_TRUE(dialog->hidePNGOptions());
}

// Follows one Cancel and one OK over the same document. Changes must reach the defaults at once,
// and Cancel must tell apart a key that had a value from one that had none.
TEST_F(SaveForWebDialogTest, SettingsChangeThePreviewAndCancelPutsThemBack) {
  defaults().setInteger(60, "ODWWWJPEGQuality");  // the user's own value, kept
  auto doc = document(300, 200, 300);
  std::int64_t sizeAt60 = 0, sizeAt95 = 0;
  EXPECT_FALSE(run(doc, false, [&](ODSaveForWebDialog& d) {
    sizeAt60 = d.fileSize();
    d.setWWWQuality(95);
    sizeAt95 = d.fileSize();
    EXPECT_EQ(d.wwwQuality(), 95);
    // The setter is called directly, without a spin box to limit it, so the value is held by the
    // settings themselves.
    d.setWWWQuality(101);  // held to the field's range
    EXPECT_EQ(d.wwwQuality(), 100);
    d.setWWWQuality(95);
    // Needed to reach the resolution rule, because the pixel limit takes precedence while it is
    // on: 300 * 72 / 300 = 72 and 200 * 72 / 300 = 48.
    d.setWWWScaleToPixel(false);  // 72 ppi of 300 × 200 at 300 ppi
    ASSERT_NE(d.originalContext(), nullptr);
    EXPECT_EQ(CGBitmapContextGetWidth(d.originalContext()), 72u);
    EXPECT_EQ(CGBitmapContextGetHeight(d.originalContext()), 48u);
    d.setWWWFormat(1);
    EXPECT_TRUE(d.hideJPEGOptions());
    EXPECT_FALSE(d.hidePNGOptions());
    // Read while the dialog is still open, which shows that the value does not wait for OK.
    EXPECT_EQ(defaults().integerForKey("ODWWWFormat"), 1);
  }));
  EXPECT_GT(sizeAt95, sizeAt60);
  // The persistent value is read so that a built-in default cannot pass for a restored one; -1
  // stands for no stored integer.
  EXPECT_EQ(defaults().persistentObjectForKey("ODWWWJPEGQuality").asInteger() ? *defaults().persistentObjectForKey("ODWWWJPEGQuality").asInteger() : -1, 60);
  // These keys had no stored value before the run, so Cancel must remove them and not write their
  // defaults.
  for (const char* key : {"ODWWWScaleToPixel", "ODWWWFormat"})
    EXPECT_TRUE(defaults().persistentObjectForKey(key).isNull()) << key;

  // OK keeps what was changed.
  EXPECT_TRUE(run(doc, true, [](ODSaveForWebDialog& d) { d.setWWWSharpenVal(0); }));
  // The 0 asked for was raised to the lowest strength of 1, and OK left that in place.
  EXPECT_EQ(defaults().integerForKey("ODWWWSharpenVal"), 1);
}

TEST_F(SaveForWebDialogTest, NoWebBitmapForAnImpossibleSizeAndOkStaysOff) {
  auto doc = document(20, 20, 0.01);  // 72 ppi of 0.01 ppi: far beyond any bitmap
  // The pixel limit has to be off, or the reduction would be skipped and 20 by 20 would be fine.
  // With it off each side would be 20 * 72 / 0.01 = 144000 pixels. The run answers false although
  // OK was pressed, because the runner had to cancel.
  EXPECT_FALSE(run(doc, true, [](ODSaveForWebDialog& d) { d.setWWWScaleToPixel(false); }));
  EXPECT_FALSE(runner->confirmable);
  EXPECT_EQ(dialog->wwwInfo(), "The picture is too large or too small for the web.");

  // The other end of the range: a single pixel is still a valid web picture.
  auto tiny = document(1, 1);
  EXPECT_TRUE(run(tiny, true));
  EXPECT_EQ(CGImageGetWidth(dialog->previewImage()), 1u);
}

// Saves and reloads a full set, then loads an incomplete file and two unusable ones. All of it
// happens in one showing, so each step starts from what the previous one left.
TEST_F(SaveForWebDialogTest, SettingsFilesRoundTripAndHostileOnesAreRefused) {
  const std::string folder = ODSaveForWebSettings::settingsFolder();
  ASSERT_EQ(folder, folders.data() + "/Ordalith/SaveWWW");
  auto doc = document(64, 48);
  const std::string saved = folder + "/mine.www";
  // Wraps the body in a property list frame and returns the path, so each case states only what is
  // special about it.
  auto write = [&](const std::string& name, const std::string& body) {
    std::ofstream(folder + "/" + name) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" << body
                                       << "</plist>\n";
    return folder + "/" + name;
  };
  const std::string partial = write("partial.www",
                                    "<dict><key>ODWWWEmbedEXIF</key><true/><key>ODWWWJPEGQuality</key>"
                                    "<string>high</string><key>ODWWWFormat</key><integer>7</integer></dict>");
  // A well-formed property list whose top level is not a dictionary; it must be refused as a
  // whole.
  const std::string array = write("array.www", "<array><integer>1</integer></array>");
  ASSERT_TRUE(run(doc, true, [&](ODSaveForWebDialog& d) {
    d.setWWWQuality(42);
    d.setWWWFormat(1);
    std::string error;
    ASSERT_TRUE(d.saveSettingsFile(saved, &error)) << error;
    // Both values are moved away from the saved ones, so that finding 42 and 1 again proves they
    // came from the file.
    d.setWWWQuality(80);
    d.setWWWFormat(0);
    ASSERT_TRUE(d.openSettingsFile(saved, &error)) << error;
    EXPECT_EQ(d.setting("ODWWWJPEGQuality"), 42);
    EXPECT_EQ(d.wwwFormat(), 1);

    // Missing keys read as off or their lowest value, a string quality as 10, format 7 as JPEG.
    ASSERT_TRUE(d.openSettingsFile(partial, &error)) << error;
    EXPECT_EQ(d.setting("ODWWWJPEGQuality"), 10);
    EXPECT_EQ(d.setting("ODWWWScaleToPixelVal"), 16);
    EXPECT_EQ(d.setting("ODWWWSharpenVal"), 1);
    EXPECT_EQ(d.setting("ODWWWPNGQuality"), 10);
    EXPECT_EQ(d.setting("ODWWWFormat"), 0);
    EXPECT_EQ(d.setting("ODWWWEmbedEXIF"), 1);
    EXPECT_EQ(d.setting("ODWWWEmbedXMPIPTC"), 0);
    EXPECT_EQ(d.setting("ODWWWScaleToPixel"), 0);

    for (const std::string& bad : {array, folder + "/missing.www"}) {
      // Emptied each time, so that a message left by the previous file cannot satisfy the check
      // below.
      error.clear();
      EXPECT_FALSE(d.openSettingsFile(bad, &error)) << bad;
      EXPECT_FALSE(error.empty());
    }
    EXPECT_EQ(d.setting("ODWWWEmbedEXIF"), 1);  // untouched by the refused files
  }));
  std::ifstream in(saved);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file uses the defaults' own key names and plain integers, which is checked in the text
  // itself because a round trip alone would not show it.
  EXPECT_NE(text.find("<key>ODWWWJPEGQuality</key>"), std::string::npos);
  EXPECT_NE(text.find("<integer>42</integer>"), std::string::npos);
}

TEST_F(SaveForWebDialogTest, AStoredFormatSevenPreviewsAsJPEG) {
  // Written straight to the defaults, since going through the dialog's setter would clamp it.
  defaults().setInteger(7, "ODWWWFormat");
  auto doc = document(64, 48);
  EXPECT_TRUE(run(doc, true, [](ODSaveForWebDialog& d) {
    EXPECT_EQ(d.wwwFormat(), 0);
    EXPECT_FALSE(d.hideJPEGOptions());
  }));
  // Reading the format gives 0, yet the stored 7 is still there after OK: showing the dialog does
  // not rewrite it, and a separate settings object over the same defaults reports it as not
  // writable.
  ODSaveForWebSettings settings;
  EXPECT_FALSE(settings.storedFormatIsWritable());
}

}  // namespace
}  // namespace od
