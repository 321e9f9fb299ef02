/*
 * Drives the JPEG 2000 (format 69), WebP (85) and JPEG (11) option dialogs through the helper that
 * opens them, with a dictionary as the options storage and a document built in memory. A modal
 * runner plays the user: it runs the test's action on the open dialog and then presses OK or
 * Cancel. Actions change the state and check widgets, labels and storage while the dialog is open;
 * after run returns, the tests look at what OK kept or Cancel put back. The preview tests also
 * compare pixels with files from the format writers and send mouse events to the views.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "Backend/Formats/Further/JPEG2000Saving.h"
#include "Backend/Formats/Further/WebPFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Formats/Save/SizeEstimates/SizeEstimates.h"
#include "Backend/Utils/Files/SaveFiles.h"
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
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

/// Plays the user: runs the action at the dialog's showing, then presses OK or Cancel.
struct Runner : ODModalRunner {
  // May be empty; the dialog is then closed without any change.
  std::function<void(ODSaveOptionsLiveDialog&)> action;
  bool pressOk = true;
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    // The reference cast throws for a dialog of another class, so opening the wrong kind cannot
    // pass unnoticed.
    if (action) action(dynamic_cast<ODSaveOptionsLiveDialog&>(controller));
    // The result code arrives through stopModalWithCode, so the click has to come before the
    // return.
    pressOk ? controller.okClick() : controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

using Colour = std::function<std::array<std::uint8_t, 3>(std::size_t, std::size_t)>;

// Each test gets its own runner, an empty options dictionary and a document with a 40 by 30
// picture.
class LiveSaveOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner = std::make_shared<Runner>();
    // The runner is set for all window controllers, not for one dialog, which is why TearDown puts
    // null back.
    ODWindowController::setModalRunner(runner);
    options = ODOrderedDictionary::dictionary();
    // Both names lead to the same data: storage is what the dialogs read and write, options lets a
    // test count, copy or clear the entries.
    storage = dictionaryOptionsStorage(options);
    usePicture(40, 30, [](std::size_t x, std::size_t y) {
      // Neither ramp wraps within a byte: 6 * 39 = 234 and 8 * 29 = 232. The green channel is a
      // checkerboard of 5-pixel cells with the values 8 and 240.
      return std::array<std::uint8_t, 3>{std::uint8_t(6 * x), std::uint8_t((x / 5 + y / 5) % 2 ? 240 : 8),
                                         std::uint8_t(8 * y)};
    });
  }
  /// A new document of that picture.
  void usePicture(std::size_t w, std::size_t h, const Colour& colour) {
    // The fixture lets go of the old document before the assignment to picture drops the old
    // pixels its layer was given.
    document = ODImageDocumentDataBridge::create();
    ODDocumentData* d = document->docData().get();
    picture = testsupport::rgbContext(w, h, colour);
    setImageDimensions(d, SInt64(w), SInt64(h));
    d->bildPtr()->BitsProPixel = 32;
    d->bildPtr()->FarbModus = 4;
    getLayerList(d)->front()->setImageContext(picture.get());
  }
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }

  // Gives the helper's result, which the tests expect to be true after OK and false after Cancel.
  // In global mode the helper gets null for the document.
  bool run(int format, bool ok, std::function<void(ODSaveOptionsLiveDialog&)> action = {}, bool global = false) {
    runner->pressOk = ok;
    runner->action = std::move(action);
    return ODSaveOptionsDialogsHelper::runOptionDialogIfNeedForWindow(nullptr, global ? nullptr : document, format,
                                                                      global, false, storage);
  }
  std::int64_t integer(const char* key) const { return storage->integerForKey(key); }
  // Asks for the object itself, so a key holding 0 or false still counts as present.
  bool has(const char* key) const { return !storage->objectForKey(key).isNull(); }
  // A label that is not found gives "(none)", so a comparison with an empty text fails instead of
  // following a null pointer.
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
  // With this switch off the output size label would stay empty, and the comparisons below would
  // have nothing to work on.
  storage->setInteger(1, "ODSaveOptionJPEG2000Size");
  document->setJPEG2000QualityDoc(33);
  // The size limit is held between 10 and 2048: 0 opens as 10, 3000 as 2048, 500 stays, and OK
  // stores the adjusted number.
  for (const auto& [stored, shown] : {std::pair{0, 10}, std::pair{3000, 2048}, std::pair{500, 500}}) {
    storage->setInteger(stored, "ODSaveOptionJPEG2000MaxFileSize");
    // A C++17 lambda cannot capture a structured binding directly, hence the copy made by shown =
    // shown.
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
    // The expected text comes from the estimator itself, called with the same storage, so the test
    // does not depend on one fixed file size.
    EXPECT_EQ(lossless.toStdString(), estimateText(estimateJPEG2000Size(ODBContextManager::sharedInstance(),
                                                                       document->docData().get(), false,
                                                                       storage.get())));
    EXPECT_NE(lossless, "?");
    EXPECT_FALSE(d.widgetForProperty("quality")->isEnabled());
    // The state takes both values although the quality field is disabled; the 20 reaches the
    // storage only with the change of kind below.
    j.setQuality(20);
    j.setMaxFileSize(100);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 80);
    EXPECT_EQ(label(d, "outputFileSize"), lossless);
    j.setIsQualityKind(true);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000SaveKind"), 1);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 20);
    EXPECT_NE(label(d, "outputFileSize"), lossless);
    // Now that the quality kind is on, a quality change is stored at once, without waiting for OK.
    j.setQuality(60);
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 60);
  }));
  // OK hands the last quality to the document too, which still held 33 when this dialog opened.
  EXPECT_EQ(document->jpeg2000QualityDoc(), 60);
}

// Cancel puts back every key the dialog wrote while open, and takes away those it added.
TEST_F(LiveSaveOptionsTest, CancelPutsBackWhatTheDialogWrote) {
  storage->setInteger(0, "ODSaveOptionJPEG2000SaveKind");
  storage->setInteger(80, "ODSaveOptionJPEG2000Quality");
  storage->setBool(true, "ODSaveOptionJPEG2000EmbedXMP");
  // A copy by value, which later writes to the storage do not touch; its count shows afterwards
  // whether a key was left behind or lost.
  const ODOrderedDictionary before = *options;
  EXPECT_FALSE(run(69, false, [](ODSaveOptionsLiveDialog& d) {
    auto& j = dynamic_cast<ODSaveOptionsJPEG2000Dialog&>(d);
    // The stored value is true, so this change gives Cancel an existing key to restore.
    j.state().setBoolean("embedXMP", false);
    j.setSaveKind(1);
    j.setQuality(15);
  }));
  // An equal count alone would not show changed values, so the three existing keys are checked one
  // by one, and then a key that was not there before.
  EXPECT_EQ(options->count(), before.count());
  EXPECT_EQ(integer("ODSaveOptionJPEG2000SaveKind"), 0);
  EXPECT_EQ(integer("ODSaveOptionJPEG2000Quality"), 80);
  EXPECT_TRUE(storage->boolForKey("ODSaveOptionJPEG2000EmbedXMP"));
  EXPECT_FALSE(has("ODSaveOptionJPEG2000MaxFileSize"));

  // Two WebP keys exist beforehand and must get their values back; ODWEBPStoreMetadata does not
  // exist and must be gone again.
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
  // The WebP dialog takes its estimate and preview switches from these JPEG 2000 keys.
  storage->setInteger(1, "ODSaveOptionJPEG2000Size");
  storage->setInteger(1, "ODSaveOptionJPEG2000Preview");
  EXPECT_TRUE(run(85, true, [&](ODSaveOptionsLiveDialog& d) {
    EXPECT_EQ(d.state().integer("quality"), 100);
    // Opening writes nothing.
    EXPECT_EQ(integer("ODSaveOptionWebpQuality"), 120);
    const QString lossy = label(d, "outputFileSize");
    EXPECT_NE(lossy, "?");
    dynamic_cast<ODSaveOptionsWEBPDialog&>(d).setLosslessCodec(true);
    // Only the lossless switch was changed, but all live properties are stored together, so the
    // adjusted 100 now replaces the 120.
    EXPECT_EQ(integer("ODSaveOptionWebpQuality"), 100);
    EXPECT_NE(label(d, "outputFileSize"), lossy);
    EXPECT_FALSE(d.widgetForProperty("quality")->isEnabled());
    EXPECT_EQ(d.widgetForProperty("quality")->accessibleDescription(), "Turn off Lossless first");
    // Switching off and on again checks that the field and its explanation follow the state in
    // both directions.
    dynamic_cast<ODSaveOptionsWEBPDialog&>(d).setLosslessCodec(false);
    EXPECT_EQ(d.widgetForProperty("quality")->accessibleDescription(), "") << "enabled again, the reason goes";
    // Lossless goes on once more so that OK has a true to keep, which is checked after the run.
    dynamic_cast<ODSaveOptionsWEBPDialog&>(d).setLosslessCodec(true);
    // Left at 0 for the JPEG 2000 dialog that is opened next.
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
  // With no document to take a quality from, the JPEG 2000 dialog has to show this stored 44.
  storage->setInteger(44, "ODSaveOptionJPEG2000Quality");
  for (int format : {69, 85}) {
    SCOPED_TRACE(format);
    EXPECT_TRUE(run(
        format, true,
        [&](ODSaveOptionsLiveDialog& d) {
          EXPECT_EQ(d.outputFileSize(), "");
          EXPECT_EQ(d.originalSize(), "");
          // The label is asked as well as the getters, because its text is a copy that
          // refreshWidgets has to set.
          EXPECT_EQ(label(d, "outputFileSize"), "");
          for (const char* p : {"showPreview", "calcFileSize", "askBeforeSave"}) {
            // The same names are tried on both dialogs; a name without a widget in one of them is
            // skipped.
            if (QWidget* w = d.widgetForProperty(p)) {
              EXPECT_FALSE(w->isEnabled()) << p;
            }
          }
          if (format == 69) {
            EXPECT_EQ(d.state().integer("quality"), 44);
          }
        },
        true));
    // The switch was shown disabled, yet OK must not store it as off.
    EXPECT_EQ(integer("ODSaveOptionJPEG2000Size"), 1);
  }
}

// The JPEG options at open: the quality (stored or the source's), the preview for low
// qualities, and the special mode.
TEST_F(LiveSaveOptionsTest, JPEGOpensWithTheRightQuality) {
  // One opening of the JPEG dialog: the stored and the source file's quality, whether the source's
  // is wanted, the quality expected on screen, and whether OK leaves the preview switch on
  // although it was stored off.
  struct Case {
    std::int64_t stored, source;
    bool fromSource;
    std::int64_t shown;
    bool previewForced;
  };
  // Stored 3 is raised to 5 and 120 lowered to 100. The source's quality is taken at 21 but not at
  // 20 or 0, nor at 90 with its switch off. The preview is forced for 5 and 15, not for 21, 50 or
  // 100.
  for (const Case& c : {Case{3, 0, false, 5, true}, Case{50, 21, true, 21, false}, Case{50, 20, true, 50, false},
                        Case{15, 90, false, 15, true}, Case{120, 0, true, 100, false}}) {
    // Packs the case into one number for the failure message: stored 50 with source 21 reads
    // 50021.
    SCOPED_TRACE(c.stored * 1000 + c.source);
    // OK stored options in the case before, and these must not reach the next one.
    options->removeAllObjects();
    storage->setInteger(c.stored, "ODSaveOptionJPEGQuality");
    storage->setBool(c.fromSource, "ODJPEGSetQualityToSourceQuality");
    storage->setBool(false, "ODSaveOptionJPEGPreview");
    document->docData()->bildPtr()->JPEGSourceQuality = SInt32(c.source);
    EXPECT_TRUE(run(11, true, [&](ODSaveOptionsLiveDialog& d) { EXPECT_EQ(d.state().integer("quality"), c.shown); }));
    EXPECT_EQ(storage->boolForKey("ODSaveOptionJPEGPreview"), c.previewForced);
    // What OK keeps, and the save then writes, is the quality shown.
    EXPECT_EQ(storage->integerForKey("ODSaveOptionJPEGQuality"), c.shown);
    // Cancel takes back what opening wrote too.
    storage->setBool(false, "ODSaveOptionJPEGPreview");
    // The storage now holds the quality shown, so the low ones, 5 and 15, force the preview on
    // again at this opening and Cancel has something to undo.
    EXPECT_FALSE(run(11, false));
    EXPECT_FALSE(storage->boolForKey("ODSaveOptionJPEGPreview"));
  }
  // Resizing beats lowering the quality; the special mode goes when asked to.
  options->removeAllObjects();
  // With both ways of reaching a size stored as on, the dialog opens in special mode 1, the
  // resizing one, and OK clears the quality switch.
  storage->setBool(true, "ODJPEGSaveResizeToReachFileSize");
  storage->setBool(true, "ODJPEGSaveQualityToReachFileSize");
  storage->setBool(false, "ODJPEGUncheckSpecialFileSizeAfterSaving");
  EXPECT_TRUE(run(11, true, [](ODSaveOptionsLiveDialog& d) {
    EXPECT_EQ(d.state().integer("specialFileSize"), 1);
    // enabledCalcFileSize asks for special mode 0, so mode 1 is enough to disable the estimate for
    // a document.
    EXPECT_FALSE(d.widgetForProperty("calcFileSize")->isEnabled());
  }));
  EXPECT_FALSE(storage->boolForKey("ODJPEGSaveQualityToReachFileSize"));
  storage->setBool(true, "ODJPEGUncheckSpecialFileSizeAfterSaving");
  // The resize switch is still stored from the run before; with the uncheck option on, the dialog
  // opens in mode 0 and OK stores the switch as off.
  EXPECT_TRUE(run(11, true, [](ODSaveOptionsLiveDialog& d) { EXPECT_EQ(d.state().integer("specialFileSize"), 0); }));
  EXPECT_FALSE(storage->boolForKey("ODJPEGSaveResizeToReachFileSize"));
}

TEST_F(LiveSaveOptionsTest, JPEGEnablesEstimatesAndCancels) {
  storage->setInteger(75, "ODSaveOptionJPEGQuality");
  storage->setInteger(0, "ODSaveOptionJPEGCodec");
  storage->setInteger(1, "ODSaveOptionJPEGSize");
  // The DCF switch is available only while this value is not 0, so it has to start at 1 for the
  // check of both states below.
  storage->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF_Preview");
  const ODOrderedDictionary before = *options;
  EXPECT_FALSE(run(11, false, [&](ODSaveOptionsLiveDialog& d) {
    auto& j = dynamic_cast<ODSaveOptionsJPEGDialog&>(d);
    const QString at75 = label(d, "outputFileSize");
    // "?" would be a failed estimate and an empty text one that is switched off; only a real size
    // makes the later comparison mean something.
    EXPECT_NE(at75, "?");
    EXPECT_NE(at75, "");
    j.setQuality(10);
    // The new value is in the storage while the dialog is still open, which is exactly what Cancel
    // has to take back.
    EXPECT_EQ(integer("ODSaveOptionJPEGQuality"), 10);
    EXPECT_NE(label(d, "outputFileSize"), at75);
    // Lossless takes quality 100 and disables the field.
    j.setLibrary(2);
    EXPECT_EQ(d.state().integer("quality"), 100);
    EXPECT_FALSE(d.widgetForProperty("quality")->isEnabled());
    // The DCF switch depends on the EXIF preview alone, so lossless leaves it enabled until that
    // preview is set to 0.
    EXPECT_TRUE(d.widgetForProperty("dcfCompatible")->isEnabled());
    d.state().setInteger("exifPreview", 0);
    EXPECT_FALSE(d.widgetForProperty("dcfCompatible")->isEnabled());
    // A document without metadata: those switches are off.
    EXPECT_FALSE(d.widgetForProperty("iptc")->isEnabled());
    EXPECT_FALSE(d.widgetForProperty("xmp")->isEnabled());
  }));
  // Cancel puts back every key written while open.
  EXPECT_EQ(options->count(), before.count());
  // The quality was stored as 10 and then changed to 100 by lossless; Cancel goes back to the 75
  // from before the first write, not to a value in between.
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
  // An option added to the JPEG key set or taken from it has to be matched by this number.
  EXPECT_EQ(ODSaveOptionsJPEGDialog::saveFormatOptionsKeys().size(), 26u);
}

// The JPEG options open with the special-size and EXIF groups closed; a group opens
// downwards by its height and closes back; near the bottom of the screen the EXIF and
// special groups do not stay open together.
TEST_F(LiveSaveOptionsTest, JPEGDisclosureGroups) {
  EXPECT_TRUE(run(11, true, [](ODSaveOptionsLiveDialog& d) {
    auto& j = dynamic_cast<ODSaveOptionsJPEGDialog&>(d);
    // A failed ASSERT leaves only this lambda; the runner still presses OK and the test goes on
    // after run.
    ASSERT_TRUE(j.metadataOptionsView() && j.EXIFOptionsView() && j.specialOptionsView());
    EXPECT_FALSE(j.metadataOptionsView()->isHidden());
    EXPECT_TRUE(j.EXIFOptionsView()->isHidden());
    EXPECT_TRUE(j.specialOptionsView()->isHidden());
    // Each row must sit inside its group's own view, or hiding that view would leave the row
    // visible.
    EXPECT_TRUE(j.metadataOptionsView()->isAncestorOf(d.widgetForProperty("iptc")));
    EXPECT_TRUE(j.EXIFOptionsView()->isAncestorOf(d.widgetForProperty("exifMakeNote")));
    EXPECT_TRUE(j.specialOptionsView()->isAncestorOf(d.widgetForProperty("reduceFileSize")));
    QDialog* w = d.window();
    w->show();
    // The window has to be shown and its pending events handled before its height is worth
    // measuring.
    QCoreApplication::processEvents();
    const int closed = w->height();
    // A real click checks that the button is connected to the group; the later changes call the
    // toggles directly and check that the button follows.
    j.EXIFOptionsDisclosure()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(j.EXIFOptionsView()->isHidden());
    EXPECT_GT(w->height(), closed);
    j.EXIFOptionsToggle(false);
    EXPECT_TRUE(j.EXIFOptionsView()->isHidden());
    EXPECT_FALSE(j.EXIFOptionsDisclosure()->isChecked());
    // Closing must take back exactly the height that opening added, or the window would grow with
    // each round.
    EXPECT_EQ(w->height(), closed);
    // At the bottom of the screen opening the special group closes the EXIF group.
    j.EXIFOptionsToggle(true);
    const QRect screen = w->screen()->availableGeometry();
    // Puts the lower edge of the frame at the bottom of the usable screen area, so that any
    // further growth would pass it.
    w->move(0, screen.bottom() - w->frameGeometry().height());
    QCoreApplication::processEvents();
    j.specialOptionsToggle(true);
    EXPECT_FALSE(j.specialOptionsView()->isHidden());
    EXPECT_TRUE(j.EXIFOptionsView()->isHidden());
    EXPECT_FALSE(j.EXIFOptionsDisclosure()->isChecked());
    // The test showed the window itself, so it hides it again before the runner presses OK.
    w->hide();
  }));
}

// ---- The before/after preview ----------------------------------------------------------

/// Hard edges over smooth ramps: every encoding at a low quality changes it visibly.
std::array<std::uint8_t, 3> edgy(std::size_t x, std::size_t y) {
  // Cells of 13 by 11 pixels alternate. For x up to 299 the ramps stay within a byte: 299 * 4 / 5
  // = 239 and 200 - 149 = 51. Green has no cells, only the ramp along y.
  const bool block = (x / 13 + y / 11) % 2 != 0;
  return {std::uint8_t(block ? 250 : (x * 4) / 5), std::uint8_t(y), std::uint8_t(block ? 10 : 200 - x / 2)};
}

/// The R, G, B bytes of a 32-bit image whose first byte of a pixel is skipped or alpha.
std::vector<std::uint8_t> rgbOf(CGImageRef image) {
  std::vector<std::uint8_t> out;
  // No image, or one of another depth, gives an empty list, which the callers' size check then
  // catches.
  if (!image || CGImageGetBitsPerPixel(image) != 32) return out;
  const std::uint8_t* base = CGImageGetBytePtr(image);
  // Rows are found by the image's bytes per row, since a row may be longer than 4 bytes for each
  // pixel.
  for (std::size_t y = 0; y < CGImageGetHeight(image); ++y)
    for (std::size_t x = 0; x < CGImageGetWidth(image); ++x)
      for (int c = 1; c <= 3; ++c) out.push_back(base[y * CGImageGetBytesPerRow(image) + 4 * x + c]);
  return out;
}

void press(QWidget* view, QEvent::Type type, QPointF at) {
  // The events look as Qt sends them: a move names no button as its cause but has the left one
  // held, while a release names the left button and has none held.
  QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &event);
}

using PreviewTest = LiveSaveOptionsTest;

// The after square is the square written by the format's own writer with the dialog's
// options and decoded by Pillow; it differs from the before square at a low quality and
// follows a quality change.
TEST_F(PreviewTest, AfterSquareIsTheWritersFileOfThatSquare) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  // The function stores the options that make this format write at quality 10.
  struct Case {
    int format;
    const char* extension;
    std::function<void(ODUserDefaultsStore&)> options;
  };
  const Case cases[] = {
      {11, "jpg", [](ODUserDefaultsStore& o) { o.setInteger(10, "ODSaveOptionJPEGQuality"); }},
      {69, "jp2",
       [](ODUserDefaultsStore& o) {
         o.setInteger(1, "ODSaveOptionJPEG2000SaveKind");
         o.setInteger(10, "ODSaveOptionJPEG2000Quality");
       }},
      {85, "webp", [](ODUserDefaultsStore& o) { o.setInteger(10, "ODSaveOptionWebpQuality"); }},
  };
  usePicture(300, 250, edgy);
  // The JPEG 2000 dialog opens with the document's quality and not the stored option, so the 10 is
  // needed here as well.
  document->setJPEG2000QualityDoc(10);
  // Counts the regular files in the temporary folder; with the error code passed, a folder that
  // cannot be opened counts as 0 instead of throwing.
  const auto temporaries = [] {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(makeTemporaryFolderPath(), ec)) n += e.is_regular_file();
    return n;
  };
  const std::size_t temporariesBefore = temporaries();
  // Draws the expected square on its own: the offsets 55 and 30 are those of the centred 190-pixel
  // square in a 300 by 250 picture.
  const auto square = testsupport::rgbContext(190, 190, [](std::size_t x, std::size_t y) { return edgy(x + 55, y + 30); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    options->removeAllObjects();
    // JPEG has its own preview key and the other two formats share the second one, so setting both
    // opens each dialog with its preview on.
    storage->setBool(true, "ODSaveOptionJPEGPreview");
    storage->setInteger(1, "ODSaveOptionJPEG2000Preview");
    storage->setBool(false, "ODJPEGSetQualityToSourceQuality");
    c.options(*storage);
    EXPECT_TRUE(run(c.format, true, [&](ODSaveOptionsLiveDialog& d) {
      ODJPEGImagePreviewView* before = d.beforeView();
      ODJPEGImagePreviewView* after = d.afterView();
      ASSERT_TRUE(before && after);
      EXPECT_EQ(before->visibleImageRect(), CGRectMake(55, 30, 190, 190));
      EXPECT_EQ(after->visibleImageRect(), before->visibleImageRect());
      const auto crop = rgbOf(before->image());
      CGImageRef original = CGBitmapContextCreateImage(square.get());
      // The before square must match the source pixels exactly, since no encoding takes part in
      // it.
      EXPECT_EQ(crop, rgbOf(original));
      CGImageRelease(original);
      const auto encoded = rgbOf(after->visibleImageWithEffect());
      // The differences below compare byte by byte, so a wrong length has to stop the check here.
      ASSERT_EQ(encoded.size(), 190u * 190 * 3);

      // The same square through the writer, with the options the dialog wrote.
      test::ScratchFolder folder;
      FSRef folderRef{}, written{};
      ASSERT_EQ(FSRefFromPOSIXPath(folder.path(), &folderRef), noErr);
      ODBContextManager* backend = ODBContextManager::sharedInstance();
      ODDocumentData* doc = document->docData().get();
      const std::string name = std::string("square.") + c.extension;
      bool wrote = false;
      if (c.format == 11) {
        T_SavePrefsRecS prefs{};
        backend->copySavePrefsTo(&prefs);
        // The copied record is brought in line with the storage the dialog has written to, so this
        // file gets the options the after square was made with.
        ODBContextManager::syncSavePrefs(&prefs, storage.get());
        wrote = writeJPEGFromContext(backend, doc, square.get(), 190, 190, name, folderRef, FOUR_CHAR_CODE("JPEG"),
                                     false, 1, nullptr, &prefs, &written, storage.get());
      } else if (c.format == 69) {
        wrote = writeJPEG2000Image(backend, doc, square.get(), 190, 190, name, &folderRef, false, 1, &written,
                                   storage.get());
      } else {
        wrote = writeWebPImage(backend, doc, square.get(), nullptr, 190, 190, name, &folderRef, storage.get(), 1,
                               &written);
      }
      ASSERT_TRUE(wrote);
      // Pillow writes bare RGB bytes, three a pixel and row by row, the same layout that rgbOf
      // returns.
      const std::string script =
          "import sys\nfrom PIL import Image\n"
          "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n";
      ASSERT_TRUE(test::runPython(folder.path(), script, folder.file(name) + " " + folder.file("rgb")));
      const auto pillow = test::readFileBytes(folder.file("rgb"));
      // Up to 1 leaves room for two decoders rounding differently, while more than 2 from the crop
      // shows that the after square is really encoded and not the plain picture.
      EXPECT_LE(test::meanDifference(encoded, pillow), 1.0);
      EXPECT_GT(test::meanDifference(encoded, crop), 2.0);

      // A better quality gives a new square, nearer the original.
      d.state().setInteger("quality", 95);
      const auto better = rgbOf(after->visibleImageWithEffect());
      EXPECT_LT(test::meanDifference(better, crop), test::meanDifference(encoded, crop));
    }));
  }
  // Every encoding's numbered temporary file is gone.
  EXPECT_EQ(temporaries(), temporariesBefore);
}

// The preview switch empties both squares; a small picture shows whole; a drag moves
// the square of both views, shows the plain crop while it lasts and cannot leave the
// picture; a change of backing scale resizes the square.
TEST_F(PreviewTest, SwitchDragAndBackingScale) {
  usePicture(100, 80, edgy);
  storage->setBool(true, "ODSaveOptionJPEGPreview");
  storage->setInteger(30, "ODSaveOptionJPEGQuality");
  EXPECT_TRUE(run(11, true, [&](ODSaveOptionsLiveDialog& d) {
    // The picture is smaller than 190 both ways, so the square is the whole picture and the
    // encoded image is 100 wide.
    EXPECT_EQ(d.beforeView()->visibleImageRect(), CGRectMake(0, 0, 100, 80));
    EXPECT_EQ(CGImageGetWidth(d.afterView()->visibleImageWithEffect()), 100u);
    d.state().setBoolean("showPreview", false);
    EXPECT_EQ(d.beforeView()->image(), nullptr);
    EXPECT_EQ(d.afterView()->image(), nullptr);
    // showsPreview compares with the integer 1, which is how a stored true reads back.
    d.state().setBoolean("showPreview", true);
    EXPECT_NE(d.afterView()->visibleImageWithEffect(), nullptr);
  }));

  usePicture(300, 250, edgy);
  EXPECT_TRUE(run(11, true, [&](ODSaveOptionsLiveDialog& d) {
    ODJPEGImagePreviewView* before = d.beforeView();
    ODJPEGImagePreviewView* after = d.afterView();
    const QPointF start(100, 100);
    press(before, QEvent::MouseButtonPress, start);
    press(before, QEvent::MouseMove, start + QPointF(-20, -10));
    // The picture follows the hand: the square moves the other way.
    EXPECT_EQ(before->visibleImageRect(), CGRectMake(75, 40, 190, 190));
    EXPECT_EQ(after->visibleImageRect(), before->visibleImageRect());
    EXPECT_EQ(after->visibleImageWithEffect(), nullptr) << "the plain crop while dragging";
    ASSERT_NE(after->visibleImage(), nullptr);
    EXPECT_EQ(after->image(), after->visibleImage());
    press(before, QEvent::MouseMove, start + QPointF(-900, -900));
    press(before, QEvent::MouseButtonRelease, start + QPointF(-900, -900));
    // The long drag stops at the picture's far edges: 300 - 190 = 110 and 250 - 190 = 60.
    EXPECT_EQ(before->visibleImageRect(), CGRectMake(110, 60, 190, 190));
    EXPECT_EQ(after->visibleImageRect(), before->visibleImageRect());
    ASSERT_NE(after->visibleImageWithEffect(), nullptr) << "one encoding when the drag ends";
    EXPECT_EQ(CGImageGetWidth(after->visibleImageWithEffect()), 190u);
    // Dragging the after view moves the before view's square.
    press(after, QEvent::MouseButtonPress, start);
    // No move event comes in between: the position of the release alone must move the square, here
    // up to the (0, 0) corner.
    press(after, QEvent::MouseButtonRelease, start + QPointF(500, 500));
    EXPECT_EQ(before->visibleImageRect(), CGRectMake(0, 0, 190, 190));

    // At scale 2 the square would need 2 * 190 = 380 pixels a side, more than the picture has, so
    // it becomes the whole 300 by 250 and is encoded again at that size.
    d.windowDidChangeBackingProperties(2, 1);
    EXPECT_EQ(before->visibleImageRect(), CGRectMake(0, 0, 300, 250));
    EXPECT_EQ(after->visibleImageRect(), before->visibleImageRect());
    EXPECT_EQ(CGImageGetWidth(after->visibleImageWithEffect()), 300u);
  }));
}

}  // namespace
}  // namespace od
