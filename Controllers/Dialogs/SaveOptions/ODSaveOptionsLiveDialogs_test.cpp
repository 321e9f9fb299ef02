#include <gtest/gtest.h>

#include <QLabel>
#include <QDialog>

#include "Backend/Formats/Save/SizeEstimates/SizeEstimates.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEG2000Dialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsJPEGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsWEBPDialog.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

/// Plays the user: runs the action at the dialog's showing, then presses OK or Cancel.
struct Runner : ODModalRunner {
  std::function<void(ODSaveOptionsLiveDialog&)> action;
  bool pressOk = true;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    if (action) action(dynamic_cast<ODSaveOptionsLiveDialog&>(controller));
    pressOk ? controller.okClick() : controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

class LiveSaveOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner = std::make_shared<Runner>();
    ODWindowController::setModalRunner(runner);
    options = ODOrderedDictionary::dictionary();
    storage = dictionaryOptionsStorage(options);
    document = ODImageDocumentDataBridge::create();
    ODDocumentData* d = document->docData().get();
    picture = testsupport::rgbContext(40, 30, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(6 * x), std::uint8_t((x / 5 + y / 5) % 2 ? 240 : 8),
                                         std::uint8_t(8 * y)};
    });
    setImageDimensions(d, 40, 30);
    d->bildPtr()->BitsProPixel = 32;
    getLayerList(d)->front()->setImageContext(picture.get());
  }
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }

  bool run(int format, bool ok, std::function<void(ODSaveOptionsLiveDialog&)> action = {}, bool global = false) {
    runner->pressOk = ok;
    runner->action = std::move(action);
    return ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, global ? nullptr : document, format,
                                                                      global, false, storage);
  }
  std::int64_t integer(const char* key) const { return storage->integerForKey(key); }
  bool has(const char* key) const { return !storage->objectForKey(key).isNull(); }
  static QString label(ODSaveOptionsLiveDialog& d, const char* name) {
    auto* l = d.window()->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("(none)");
  }

  std::shared_ptr<Runner> runner;
  std::shared_ptr<ODOrderedDictionary> options;
  ODSaveOptionsStorage storage;
  std::shared_ptr<ODImageDocumentDataBridge> document;
  testsupport::ContextPtr picture;
};

TEST_F(LiveSaveOptionsTest, JPEG2000ClampsAndWritesOnlyWhatCounts) {
  storage->setInteger(0, "ODSaveOptionJPEG2000SaveKind");
  storage->setInteger(80, "ODSaveOptionJPEG2000Quality");
  storage->setInteger(1, "ODSaveOptionJPEG2000Size");
  document->setJPEG2000QualityDoc(33);
  for (const auto& [stored, shown] : {std::pair{0, 10}, std::pair{3000, 2048}, std::pair{500, 500}}) {
    storage->setInteger(stored, "ODSaveOptionJPEG2000MaxFileSize");
    EXPECT_TRUE(run(69, true, [&, shown = shown](ODSaveOptionsLiveDialog& d) {
      EXPECT_EQ(d.state().integer("maxFileSize"), shown);
      // The document's own quality, not the stored option.
      EXPECT_EQ(d.state().integer("quality"), 33);
    }));
    EXPECT_EQ(integer("ODSaveOptionJPEG2000MaxFileSize"), shown);
  }
  // Kind 0: quality and size changes write nothing and leave the estimate; a kind
  // change writes the kind and the quality, and re-estimates.
  EXPECT_TRUE(run(69, true, [&](ODSaveOptionsLiveDialog& d) {
    auto& j = dynamic_cast<ODSaveOptionsJPEG2000Dialog&>(d);
    const QString lossless = label(d, "outputFileSize");
    EXPECT_EQ(lossless.toStdString(), estimateText(measureJPEG2000Size(ODBContextManager::sharedInstance(),
                                                                       document->docData().get(), false,
                                                                       storage.get())));
    EXPECT_NE(lossless, "?");
    EXPECT_FALSE(d.widgetForProperty("quality")->isEnabled());
    j.setQuality(20);
    j.setMaxFileSize(100);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 80);
    EXPECT_EQ(label(d, "outputFileSize"), lossless);
    j.setIsQualityKind(true);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000SaveKind"), 1);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 20);
    EXPECT_NE(label(d, "outputFileSize"), lossless);
    j.setQuality(60);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 60);
  }));
  EXPECT_EQ(document->jpeg2000QualityDoc(), 60);
}

// Cancel puts back every key the dialog wrote while open, and takes away those it added.
TEST_F(LiveSaveOptionsTest, CancelPutsBackWhatTheDialogWrote) {
  storage->setInteger(0, "ODSaveOptionJPEG2000SaveKind");
  storage->setInteger(80, "ODSaveOptionJPEG2000Quality");
  storage->setBool(true, "ODSaveOptionJPEG2000EmbedXMP");
  const ODOrderedDictionary before = *options;
  EXPECT_FALSE(run(69, false, [](ODSaveOptionsLiveDialog& d) {
    auto& j = dynamic_cast<ODSaveOptionsJPEG2000Dialog&>(d);
    j.state().setBoolean("embedXMP", false);
    j.setSaveKind(1);
    j.setQuality(15);
  }));
  EXPECT_EQ(options->count(), before.count());
  EXPECT_EQ(integer("ODSaveOptionJPEG2000SaveKind"), 0);
  EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 80);
  EXPECT_TRUE(storage->boolForKey("ODSaveOptionJPEG2000EmbedXMP"));
  EXPECT_FALSE(has("ODSaveOptionJPEG2000MaxFileSize"));

  storage->setInteger(70, "ODSaveOptionWebpQuality");
  storage->setBool(false, "ODWEBPLossless");
  EXPECT_FALSE(run(85, false, [](ODSaveOptionsLiveDialog& d) {
    auto& w = dynamic_cast<ODSaveOptionsWEBPDialog&>(d);
    w.setQuality(30);
    w.setLosslessCodec(true);
    w.setStoreMetadata(true);
  }));
  EXPECT_EQ(integer("ODSaveOptionWebpQuality"), 70);
  EXPECT_FALSE(storage->boolForKey("ODWEBPLossless"));
  EXPECT_FALSE(has("ODWEBPStoreMetadata"));
}

TEST_F(LiveSaveOptionsTest, WebPClampsAndWritesAtTheFirstChange) {
  storage->setInteger(120, "ODSaveOptionWebpQuality");
  storage->setInteger(1, "ODSaveOptionJPEG2000Size");
  storage->setInteger(1, "ODSaveOptionJPEG2000Preview");
  EXPECT_TRUE(run(85, true, [&](ODSaveOptionsLiveDialog& d) {
    EXPECT_EQ(d.state().integer("quality"), 100);
    // Opening writes nothing.
    EXPECT_EQ(integer("ODSaveOptionWebpQuality"), 120);
    const QString lossy = label(d, "outputFileSize");
    EXPECT_NE(lossy, "?");
    dynamic_cast<ODSaveOptionsWEBPDialog&>(d).setLosslessCodec(true);
    EXPECT_EQ(integer("ODSaveOptionWebpQuality"), 100);
    EXPECT_NE(label(d, "outputFileSize"), lossy);
    EXPECT_FALSE(d.widgetForProperty("quality")->isEnabled());
    d.state().setInteger("showPreview", 0);
  }));
  EXPECT_TRUE(storage->boolForKey("ODWEBPLossless"));
  // The preview switch is the JPEG 2000 dialog's too.
  EXPECT_TRUE(run(69, true, [](ODSaveOptionsLiveDialog& d) { EXPECT_EQ(d.state().integer("showPreview"), 0); }));
}

// For the global options the size texts are empty, the document-only switches off, and
// the estimate switch survives OK.
TEST_F(LiveSaveOptionsTest, GlobalModeHasNoDocumentSwitches) {
  storage->setInteger(1, "ODSaveOptionJPEG2000Size");
  storage->setInteger(44, "ODSaveOptionJPEG2000Quality");
  for (int format : {69, 85}) {
    SCOPED_TRACE(format);
    EXPECT_TRUE(run(
        format, true,
        [&](ODSaveOptionsLiveDialog& d) {
          EXPECT_EQ(d.outputFileSize(), "");
          EXPECT_EQ(d.originalSize(), "");
          EXPECT_EQ(label(d, "outputFileSize"), "");
          for (const char* p : {"showPreview", "calcFileSize", "askBeforeSave"}) {
            if (QWidget* w = d.widgetForProperty(p)) {
              EXPECT_FALSE(w->isEnabled()) << p;
            }
          }
          if (format == 69) {
            EXPECT_EQ(d.state().integer("quality"), 44);
          }
        },
        true));
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Size"), 1);
  }
}

// The JPEG options at open: the quality (stored or the source's), the preview for low
// qualities, and the special mode.
TEST_F(LiveSaveOptionsTest, JPEGOpensWithTheRightQuality) {
  struct Case {
    std::int64_t stored, source;
    bool fromSource;
    std::int64_t shown;
    bool previewForced;
  };
  for (const Case& c : {Case{3, 0, false, 5, true}, Case{50, 21, true, 21, false}, Case{50, 20, true, 50, false},
                        Case{15, 90, false, 15, true}, Case{120, 0, true, 100, false}}) {
    SCOPED_TRACE(c.stored * 1000 + c.source);
    options->removeAllObjects();
    storage->setInteger(c.stored, "ODSaveOptionJPEGQuality");
    storage->setBool(c.fromSource, "ODJPEGSetQualityToSourceQuality");
    storage->setBool(false, "ODSaveOptionJPEGPreview");
    document->docData()->bildPtr()->JPEGSourceQuality = SInt32(c.source);
    EXPECT_TRUE(run(11, true, [&](ODSaveOptionsLiveDialog& d) { EXPECT_EQ(d.state().integer("quality"), c.shown); }));
    EXPECT_EQ(storage->boolForKey("ODSaveOptionJPEGPreview"), c.previewForced);
    // Cancel takes back what opening wrote too.
    storage->setBool(false, "ODSaveOptionJPEGPreview");
    EXPECT_FALSE(run(11, false));
    EXPECT_FALSE(storage->boolForKey("ODSaveOptionJPEGPreview"));
  }
  // Resizing beats lowering the quality; the special mode goes when asked to.
  options->removeAllObjects();
  storage->setBool(true, "ODJPEGSaveResizeToReachFileSize");
  storage->setBool(true, "ODJPEGSaveQualityToReachFileSize");
  storage->setBool(false, "ODJPEGUncheckSpecialFileSizeAfterSaving");
  EXPECT_TRUE(run(11, true, [](ODSaveOptionsLiveDialog& d) {
    EXPECT_EQ(d.state().integer("specialFileSize"), 1);
    EXPECT_FALSE(d.widgetForProperty("calcFileSize")->isEnabled());
  }));
  EXPECT_FALSE(storage->boolForKey("ODJPEGSaveQualityToReachFileSize"));
  storage->setBool(true, "ODJPEGUncheckSpecialFileSizeAfterSaving");
  EXPECT_TRUE(run(11, true, [](ODSaveOptionsLiveDialog& d) { EXPECT_EQ(d.state().integer("specialFileSize"), 0); }));
  EXPECT_FALSE(storage->boolForKey("ODJPEGSaveResizeToReachFileSize"));
}

TEST_F(LiveSaveOptionsTest, JPEGEnablesEstimatesAndCancels) {
  storage->setInteger(75, "ODSaveOptionJPEGQuality");
  storage->setInteger(0, "ODSaveOptionJPEGCodec");
  storage->setInteger(1, "ODSaveOptionJPEGSize");
  storage->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF_Preview");
  const ODOrderedDictionary before = *options;
  EXPECT_FALSE(run(11, false, [&](ODSaveOptionsLiveDialog& d) {
    auto& j = dynamic_cast<ODSaveOptionsJPEGDialog&>(d);
    const QString at75 = label(d, "outputFileSize");
    EXPECT_NE(at75, "?");
    EXPECT_NE(at75, "");
    j.setQuality(10);
    EXPECT_EQ(integer("ODSaveOptionJPEGQuality"), 10);
    EXPECT_NE(label(d, "outputFileSize"), at75);
    // Lossless takes quality 100 and disables the field.
    j.setLibrary(2);
    EXPECT_EQ(d.state().integer("quality"), 100);
    EXPECT_FALSE(d.widgetForProperty("quality")->isEnabled());
    EXPECT_TRUE(d.widgetForProperty("dcfCompatible")->isEnabled());
    d.state().setInteger("exifPreview", 0);
    EXPECT_FALSE(d.widgetForProperty("dcfCompatible")->isEnabled());
    // A document without metadata: those switches are off.
    EXPECT_FALSE(d.widgetForProperty("iptc")->isEnabled());
    EXPECT_FALSE(d.widgetForProperty("xmp")->isEnabled());
  }));
  // Cancel puts back every key written while open.
  EXPECT_EQ(options->count(), before.count());
  EXPECT_EQ(integer("ODSaveOptionJPEGQuality"), 75);
  EXPECT_EQ(integer("ODSaveOptionJPEGCodec"), 0);
  EXPECT_EQ(integer("ODSaveOptionJPEGEmbed_EXIF_Preview"), 1);
  // Global: no size texts, no ask switch, metadata switches on.
  EXPECT_TRUE(run(
      11, true,
      [&](ODSaveOptionsLiveDialog& d) {
        EXPECT_EQ(label(d, "outputFileSize"), "");
        EXPECT_EQ(label(d, "originalSize"), "");
        EXPECT_FALSE(d.widgetForProperty("askBeforeSaving")->isEnabled());
        EXPECT_TRUE(d.widgetForProperty("iptc")->isEnabled());
      },
      true));
  EXPECT_EQ(integer("ODSaveOptionJPEGSize"), 1);
  EXPECT_EQ(ODSaveOptionsJPEGDialog::saveFormatOptionsKeys().size(), 26u);
}

}  // namespace
}  // namespace od
