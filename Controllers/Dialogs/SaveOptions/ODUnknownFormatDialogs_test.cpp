/*
 * Drives the two dialogs for files of unknown format through their static ask calls, with a modal
 * runner in place of the user. A test gives whenShown what the user does and sets pressOk for the
 * button, then calls ask, which answers a number for the choice. Results are read from that
 * number, the cancel notices the fixture counts and the shared preferences store. Because the
 * store outlives a test, the raw import keys are removed before and after it.
 */
#include "Controllers/Dialogs/SaveOptions/ODUnknownFormatDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Backend/Formats/Codec/RawPixelImport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

// The settings cleared from the shared store around a test. A key the dialog writes but this list
// lacks would carry over into a later test, and one of them relies on the importer's default
// height of 512.
const char* const kRawKeys[] = {"importRawWidth",        "importRawHeight",        "importRawOffset",
                                "importRawColorMode",    "importRawGrayscaleMode", "importRawDirectMode",
                                "importRawDirectSubMode", "importRawDirectInterlaced", "importRawNumberFormat",
                                "rawBlackIs00",          "rawImportFrames",        "showRawImportPreview",
                                "ODRAWImportDeepGray",   "ODRAWImportDirect16BitMode"};

class UnknownFormatDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner = std::make_shared<test::ActingModalRunner<ODWindowController>>();
    ODWindowController::setModalRunner(runner);
    // The callback captures this, so TearDown has to remove the observer with this token before
    // the fixture is destroyed.
    token = ODNotificationCenter::defaultCenter().addObserver(
        "ODImportDialogWasCanceledNotification", [this](const std::string&, const void*) { ++cancelNotices; });
    forgetRawSettings();
  }
  void TearDown() override {
    ODNotificationCenter::defaultCenter().removeObserver(token);
    ODWindowController::setModalRunner(nullptr);
    forgetRawSettings();
  }
  static ODUserDefaultsStore& store() { return *ODBContextManager::sharedInstance()->stdUserDefaults(); }
  static void forgetRawSettings() {
    for (const char* key : kRawKeys) store().removeObjectForKey(key);
  }
  // The cast to a reference throws std::bad_cast when another kind of dialog is shown, so an
  // action never runs on the wrong one. The action runs inside ask, so locals it captures by
  // reference must live until ask returns.
  template <typename Dialog>
  void whenShown(std::function<void(Dialog&)> act) {
    runner->action = [act](ODWindowController& c) { act(dynamic_cast<Dialog&>(c)); };
  }

  std::shared_ptr<test::ActingModalRunner<ODWindowController>> runner;
  ODNotificationCenter::Token token = 0;
  int cancelNotices = 0;
};

TEST_F(UnknownFormatDialogsTest, OkLeavesTheFileAndTheOtherWayImportsItAsRawData) {
  const std::vector<std::uint8_t> bytes(100, 0x41);
  QString label;
  whenShown<ODUnknownFileFormatDialog>([&](ODUnknownFileFormatDialog& d) {
    label = d.brokenFileText(d.fileName());
    EXPECT_FALSE(d.isRawImport());
  });
  runner->pressOk = true;
  // The name has 40 characters; the label keeps the first 15 and the last 15 with three dots
  // between, 33 in all.
  EXPECT_EQ(ODUnknownFileFormatDialog::ask("a-very-long-file-name-of-forty-chars.bin", bytes.data(), 100), 1);
  EXPECT_EQ(cancelNotices, 1) << "leaving the file cancels its import, so no error follows";
  EXPECT_EQ(label.toStdString(),
            "The file \"a-very-long-fil...forty-chars.bin\" is broken, the format is unknown or it isn't a graphic "
            "file. So, Ordalith can't open it.");
  runner->pressOk = false;
  // The other button answers 5 and posts no notice, so the count stays at 1 from the first call.
  EXPECT_EQ(ODUnknownFileFormatDialog::ask("x.bin", bytes.data(), 0), 5);
  EXPECT_EQ(cancelNotices, 1);
}

TEST_F(UnknownFormatDialogsTest, GuessFillsTheHeightAndOkStoresTheLayout) {
  const std::vector<std::uint8_t> bytes(1000000, 7);
  RawImportRecord record{bytes.data(), std::int64_t(bytes.size())};
  whenShown<ODUnknownRawImportDialog>([](ODUnknownRawImportDialog& d) {
    EXPECT_EQ(d.settings().height, 512) << "a first import starts from the importer's defaults";
    ODRawImportSettings s = d.settings();
    // With one byte a pixel a row takes 500 bytes, so the guess gives 1000000 / 500 = 2000 rows.
    s.width = 500;
    d.setSettings(s);
    d.guessPressed();
    EXPECT_EQ(d.settings().height, 2000);
    EXPECT_TRUE(d.note().isEmpty());
  });
  EXPECT_EQ(ODUnknownRawImportDialog::ask(&record), 1);
  EXPECT_EQ(store().integerForKey("importRawWidth"), 500);
  EXPECT_EQ(store().integerForKey("importRawHeight"), 2000);
  EXPECT_EQ(cancelNotices, 0);
  // The importer reads what the dialog stored.
  const RawImportParameters p = storedRawImportParameters(ODBContextManager::sharedInstance());
  EXPECT_EQ(p.width, 500);
  EXPECT_EQ(p.height, 2000);
  EXPECT_EQ(p.mode, kRawGray8Bit);
}

TEST_F(UnknownFormatDialogsTest, GuessWithoutAWholeByteARowIsRefusedAndCancelStoresNothing) {
  const std::vector<std::uint8_t> bytes(5000, 1);
  RawImportRecord record{bytes.data(), std::int64_t(bytes.size())};
  whenShown<ODUnknownRawImportDialog>([](ODUnknownRawImportDialog& d) {
    ODRawImportSettings s = d.settings();
    s.width = 0;
    // 77 differs from the default of 512, so both a guess that went through and a reset would
    // show.
    s.height = 77;
    d.setSettings(s);
    d.guessPressed();
    EXPECT_EQ(d.settings().height, 77) << "the typed height stays";
    EXPECT_EQ(d.note().toStdString(), "Enter a width first.");
    // 1-bit grey narrower than a byte: no row either.
    s.width = 7;
    s.grayscaleMode = 0;
    d.setSettings(s);
    d.guessPressed();
    EXPECT_EQ(d.settings().height, 77);
  });
  runner->pressOk = false;
  EXPECT_EQ(ODUnknownRawImportDialog::ask(&record), 2);
  EXPECT_EQ(cancelNotices, 1);
  // SetUp removed the key, so null here shows that neither the typed 77 nor a default was written.
  EXPECT_TRUE(store().objectForKey("importRawHeight").isNull()) << "Cancel writes nothing";
}

TEST_F(UnknownFormatDialogsTest, PreviewFollowsTheLayoutOnlyWhileSwitchedOn) {
  const std::vector<std::uint8_t> bytes(64 * 64, 200);
  RawImportRecord record{bytes.data(), std::int64_t(bytes.size())};
  whenShown<ODUnknownRawImportDialog>([](ODUnknownRawImportDialog& d) {
    const int shown = d.previewCount();
    EXPECT_GE(shown, 1) << "the dialog opens with a preview";
    ODRawImportSettings s = d.settings();
    s.width = 64;
    d.setSettings(s);
    EXPECT_EQ(d.previewCount(), shown + 1);
    // Two calls follow with the preview off: the one that switches it off and one with a new
    // width. The count stays at shown + 1, so neither builds a preview.
    s.showPreview = false;
    d.setSettings(s);
    s.width = 32;
    d.setSettings(s);
    EXPECT_EQ(d.previewCount(), shown + 1) << "no preview is built while it is switched off";
  });
  EXPECT_EQ(ODUnknownRawImportDialog::ask(&record), 1);
}

}  // namespace
}  // namespace od
