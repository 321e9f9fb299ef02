// The clipboard import choice, asked by the core's clipboard reader when the clipboard
// holds a picture in several forms: the first choice, what is stored, the run-long
// flag and the OK button, over the real preferences.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "Acquisition/Dialogs/ODClipboardImportDialog.h"
#include "Backend/Formats/Codec/PasteboardImport.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

using Runner = test::ActingModalRunner<ODClipboardImportDialog>;

class ClipboardImport : public apptest::AppFixture {
 protected:
  void SetUp() override {
    apptest::AppFixture::SetUp();
    HostServices host = hostServices();
    host.dialogRequest = [this](const std::string& dialog, const std::string& request) {
      ++asked;
      return dialog == kClipboardImportDialogRequest ? runClipboardImportDialog(request) : 0;
    };
    installHostServices(host);
    ODWindowController::setModalRunner(runner);
    prefs()->setValueForKey(PropertyValue(true), "useDefaultTypeForClipboard");
    setUseLastPasteboardSelection(false);
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    setUseLastPasteboardSelection(false);
    apptest::AppFixture::TearDown();
  }
  static ODUserDefaultsBridge* prefs() { return ODUserDefaults::sharedUserDefaults(); }
  static std::int64_t lastType() { return prefs()->integerForKey("clipboardTypeLastSelection"); }
  static void setLastType(std::int64_t index) {
    prefs()->setValueForKey(PropertyValue(index), "clipboardTypeLastSelection");
  }
  static SInt32 choose(const PasteboardDictionary& clipboard) {
    return choosePasteboardImageType(ODBContextManager::sharedInstance(), clipboard);
  }
  static QPushButton* button(ODClipboardImportDialog& dialog, const char* title) {
    for (QPushButton* b : dialog.window()->findChildren<QPushButton*>())
      if (b->text() == title) return b;
    return nullptr;
  }
  static QRadioButton* radio(ODClipboardImportDialog& dialog, const char* title) {
    for (QRadioButton* b : dialog.window()->findChildren<QRadioButton*>())
      if (b->text() == title) return b;
    return nullptr;
  }

  std::shared_ptr<Runner> runner = std::make_shared<Runner>();
  int asked = 0;
};

const std::vector<UInt8> kData(3000, 7);

// The form chosen first: the stored last type when the clipboard has it, else the first
// present one with data, which is then stored; OK answers the stored type, Cancel ends
// the import; a click is stored even when the dialog is cancelled.
TEST_F(ClipboardImport, FirstChoiceStoredTypeAndAnswer) {
  struct Case {
    const char* what;
    std::vector<int> present;  // indices with data
    std::vector<int> empty;    // indices present without data
    std::int64_t stored;
    const char* click;  // a radio button clicked, or none
    bool ok;
    std::int64_t shownChosen, storedAfter;
    SInt32 answer;
  };
  const Case cases[] = {
      {"PDF and TIFF, TIFF stored", {1, 3}, {}, 3, nullptr, true, 3, 3, 3},
      {"PDF and TIFF, PNG stored: PDF, which is stored", {1, 3}, {}, 2, nullptr, true, 1, 1, 1},
      {"TIFF clicked, then OK", {1, 3}, {}, 1, "TIFF", true, 1, 3, 3},
      {"TIFF clicked, then Cancel: still stored", {1, 3}, {}, 1, "TIFF", false, 1, 3, -1},
      {"an empty PNG is never the first choice", {3, 4}, {2}, 1, nullptr, true, 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setLastType(c.stored);
    PasteboardDictionary clipboard;
    for (int i : c.present) clipboard[kPasteboardKeys[i]] = kData;
    for (int i : c.empty) clipboard[kPasteboardKeys[i]] = {};
    std::int64_t shown = -2;
    std::vector<std::string> labels;
    std::vector<bool> enabled;
    runner->pressOk = c.ok;
    runner->action = [&](ODClipboardImportDialog& dialog) {
      shown = dialog.lastImportFormatValue();
      labels.clear();
      enabled.clear();
      for (int i = 0; i < ODClipboardImportDialog::kFormats; ++i) {
        labels.push_back(dialog.label(i));
        enabled.push_back(dialog.enabledImport(i));
      }
      if (c.click) radio(dialog, c.click)->click();
    };
    asked = 0;
    EXPECT_EQ(choose(clipboard), c.answer);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown, c.shownChosen);
    EXPECT_EQ(lastType(), c.storedAfter);
    for (int i = 0; i < ODClipboardImportDialog::kFormats; ++i) {
      const bool hasData = std::count(c.present.begin(), c.present.end(), i) != 0;
      const bool isEmpty = std::count(c.empty.begin(), c.empty.end(), i) != 0;
      EXPECT_EQ(enabled[std::size_t(i)], hasData || isEmpty) << i;
      EXPECT_EQ(labels[std::size_t(i)].empty(), !hasData) << i << " " << labels[std::size_t(i)];
    }
  }
}

// The box ticked and OK: later imports of the run that find the stored type skip the
// dialog; Cancel leaves the flag as it was, and an OK with the box cleared ends it.
TEST_F(ClipboardImport, TheChoiceSticksForTheRunOnlyAfterOK) {
  setLastType(1);
  const PasteboardDictionary clipboard = {{"PDFData", kData}, {"TIFFData", kData}};
  runner->pressOk = false;
  runner->action = [](ODClipboardImportDialog& dialog) {
    dialog.window()->findChild<QCheckBox*>()->setChecked(true);
  };
  EXPECT_EQ(choose(clipboard), -1);
  EXPECT_FALSE(useLastPasteboardSelection()) << "cancelled";

  runner->pressOk = true;
  EXPECT_EQ(choose(clipboard), 1);
  EXPECT_TRUE(useLastPasteboardSelection());
  asked = 0;
  EXPECT_EQ(choose(clipboard), 1);
  EXPECT_EQ(asked, 0) << "the stored type is there: no question";
  // A clipboard without the stored type asks again; the box shows the flag, and
  // clearing it with OK ends the flag.
  bool boxShown = false;
  runner->action = [&](ODClipboardImportDialog& dialog) {
    auto* box = dialog.window()->findChild<QCheckBox*>();
    boxShown = box->isChecked();
    box->setChecked(false);
  };
  EXPECT_EQ(choose({{"PNGData", kData}, {"TIFFData", kData}}), 2);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(boxShown);
  EXPECT_FALSE(useLastPasteboardSelection());
}

// OK answers a present form only: with none present nothing is chosen and OK stays off
// until one is; the sizes stand beside the buttons.
TEST_F(ClipboardImport, OKWaitsForAPresentChoice) {
  setLastType(2);
  ODClipboardImportDialog dialog;
  dialog.setClipboardImages(clipboardImagesOfRequest("PICTData=0,NoSuchData=5,TIFFData=x"));
  ASSERT_TRUE(dialog.window());
  dialog.prepareToShow();
  EXPECT_EQ(dialog.lastImportFormatValue(), -1);
  QPushButton* ok = button(dialog, "OK");
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(dialog.enabledImport(0));
  EXPECT_TRUE(dialog.enabledImport(3)) << "a size that is no number is an empty form";
  EXPECT_FALSE(dialog.enabledImport(1));
  EXPECT_FALSE(radio(dialog, "PDF")->isEnabled());
  // Each control left off says which state would turn it on (OK, the absent form); on
  // again, OK's reason goes.
  test::MenuWalk walk;
  test::walkControls(dialog.window(), QStringLiteral("Clipboard Import"), walk);
  test::expectEveryReason("no form chosen", walk);
  EXPECT_GE(walk.disabled, 2u);
  radio(dialog, "TIFF")->click();
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(ok->toolTip().isEmpty()) << ok->toolTip().toStdString();
  EXPECT_TRUE(ok->accessibleDescription().isEmpty());
  EXPECT_EQ(dialog.importFormat(3), 1);
  EXPECT_EQ(lastType(), 3);

  ODClipboardImportDialog sized;
  sized.setClipboardImages(clipboardImagesOfRequest("PDFData=2048,TIFFData=5"));
  ASSERT_TRUE(sized.window());
  sized.prepareToShow();
  EXPECT_EQ(sized.label(1), ODUtilities::sharedUtilities().bytesInStringLongLong(2048, true));
  EXPECT_EQ(sized.label(3), ODUtilities::sharedUtilities().bytesInStringLongLong(5, true));
  bool shownBeside = false;
  for (QLabel* l : sized.window()->findChildren<QLabel*>())
    shownBeside |= l->text().toStdString() == sized.label(1);
  EXPECT_TRUE(shownBeside);
}

}  // namespace
}  // namespace od
