// The image window's new-image, add-on, red-eye, plug-in and palette commands as a user
// reaches them: the real window's menus, dialogs run offscreen with the user's part
// scripted, and the new windows the document controller opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>
#include <fstream>

#include "Backend/Shared/EditingOperations/SelectionOperations.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/ImageWindow/ODImageWindowNewImageDialogs.h"
#include "Controllers/ImageWindow/ODImageWindowNewImages.h"
#include "Effects/Dialogs/Widgets/ODDRIMakerDialog.h"
#include "Effects/Dialogs/Widgets/ODEditVelcronPlusDialog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using apptest::menuItem;

// Shared harness for the tests below. launch() has to come first, because bar() and so choose() go
// through `window`, and newDocuments() is defined as everything open except `document`. The
// members runner (scripts and answers dialogs), user (records alerts and answers them), folder,
// controller and document come from the base fixture. Dialog scripts stay installed after a dialog
// closes, so a later command in the same test runs the same script again unless it is replaced.
class ImageWindowNewImagesTest : public apptest::ScriptedImageWindowFixture {
 protected:
  // The installed callbacks capture locals of the test body by reference, and those locals are
  // gone by now. They are cleared before the base teardown so that nothing can call into a dead
  // stack frame.
  void TearDown() override {
    setEmbeddedDataSavePanel(nullptr);
    setOptionKeySource(nullptr);
    setPluginPerformer(nullptr);
    ScriptedImageWindowFixture::TearDown();
  }
  // Stores the window before returning it, so a failed launch leaves `window` null. Tests
  // therefore assert on the result before touching a menu. The picture is 24 by 16 pixels unless a
  // test needs sizes it can tell apart.
  ODImageDocumentWindowController* launch(int width = 24, int height = 16) {
    window = launchWithPicture(width, height);
    return window;
  }
  // Looked up through `window` on each call, so pointing `window` at another document's controller
  // redirects all later menu commands to that document.
  QMenuBar* bar() { return window->window()->menuBar(); }
  /// Chooses the menu item as the user does; false when it is missing or disabled.
  bool choose(const char* action, std::optional<long long> tag = {}) {
    // Without a tag the item is searched by its action alone; concatOpenImages: needs the tag,
    // since its two layouts share one action.
    QAction* item = menuItem(bar(), action, tag);
    // A refused command has to be visible to the caller, so a disabled item returns false and is
    // not triggered. A true result means that the command ran, not that it made anything: a
    // cancelled dialog still gives true.
    if (!item || !item->isEnabled()) return false;
    item->trigger();
    // Commands may leave work on the main queue and in the Qt event loop. Both are run here so
    // that the tests can look at documents and pixels directly after choose().
    drainMainQueue();
    QApplication::processEvents();
    return true;
  }
  /// The documents opened besides the launched one, in order.
  std::vector<ODImageDocumentPtr> newDocuments() {
    // The list also holds pictures a test opened itself, so counts include them. It is a snapshot
    // taken in the controller's order, which is why back() is read as the latest document, and it
    // has to be fetched again after each command.
    std::vector<ODImageDocumentPtr> made;
    for (const ODDocumentPtr& d : controller->documents())
      if (d != document)
        if (auto image = std::dynamic_pointer_cast<ODImageDocument>(d)) made.push_back(image);
    return made;
  }
  // Keeps just the main text of each recorded alert, in the order asked, so that a whole sequence
  // can be compared at once.
  std::vector<std::string> messages() const {
    std::vector<std::string> m;
    for (const ODAlertRequest& q : user.questions) m.push_back(q.message);
    return m;
  }
  ODImageDocumentWindowController* window = nullptr;
};

// Runs the five copy commands one after the other on the same source. The three ordered-dither
// sizes share one suffix, so the name alone does not tell them apart.
TEST_F(ImageWindowNewImagesTest, EachCopyCommandOpensOneEditedWindowUnderItsName) {
  ASSERT_NE(launch(), nullptr);
  const std::string base = document->displayName();
  struct Row {
    const char* action;
    const char* suffix;
  };
  const Row rows[] = {
      {"duplicateByAtkinson:", " (Atkinson)"},       {"duplicateByFloydSteinberg:", " (Floyd-Steinberg)"},
      {"orderDither2x2:", " (Ordered-Dither)"},     {"orderDither4x4:", " (Ordered-Dither)"},
      {"orderDither6x6:", " (Ordered-Dither)"},
  };
  // Pixels are taken before the first command and compared after the last, so a command that
  // worked in place on the source would show up.
  const std::vector<std::uint8_t> before = apptest::documentPixels(document->documentData().get());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.action);
    // Windows from earlier rows stay open, so the count is taken afresh for each row: 0 before the
    // first, 4 before the fifth.
    const std::size_t count = newDocuments().size();
    ASSERT_TRUE(choose(row.action));
    const auto made = newDocuments();
    ASSERT_EQ(made.size(), count + 1);
    // A reference into `made`, valid until the end of this pass of the loop.
    const ODImageDocumentPtr& copy = made.back();
    EXPECT_EQ(copy->displayName(), base + row.suffix);
    EXPECT_TRUE(copy->isDocumentEdited());
    EXPECT_EQ(copy->windowControllers().size(), 1u);
    EXPECT_EQ(copy->documentData()->imageWidth(), 24);
    EXPECT_EQ(copy->documentData()->imageHeight(), 16);
  }
  // The open image is left as it was.
  EXPECT_EQ(apptest::documentPixels(document->documentData().get()), before);
  EXPECT_FALSE(document->isDocumentEdited());
}

// The title shows the cell size, which is one more than the stored index: index 3 gives 3 + 1 = 4,
// hence "4x4".
TEST_F(ImageWindowNewImagesTest, DitherNamesTheMatrixAndAnIndexOutsideTheListOpensNothing) {
  ASSERT_NE(launch(), nullptr);
  const std::string base = document->displayName();
  runner->controllerScript = [](ODWindowController& c, QDialog&) {
    static_cast<ODSettingsDialog&>(c).setValue("ditherMatrixIndex", 3);
  };
  ASSERT_TRUE(choose("dither:"));
  ASSERT_EQ(newDocuments().size(), 1u);
  EXPECT_EQ(newDocuments().back()->displayName(), base + " (4x4 Dither)");
  // The dialog offers 1 to 7 only; the core makes cells of 2 to 8 dots, so another index
  // opens nothing (no half-made window).
  for (std::int64_t index : {0, 8}) EXPECT_TRUE(controller->duplicateDocumentByDither(document.get(), index).empty());
  EXPECT_EQ(newDocuments().size(), 1u);
  // Cancel ends the command.
  runner->cancels = true;
  const std::size_t count = newDocuments().size();
  // The script still sets index 3 in this run, so what prevents the new window is the cancelling,
  // not a missing choice.
  ASSERT_TRUE(choose("dither:"));
  EXPECT_EQ(newDocuments().size(), count);
}

// Covers the proposed name, the typed name and cancelling. The name in the field is what the new
// document is called, and the copy counts as edited from the start.
TEST_F(ImageWindowNewImagesTest, DuplicateTakesTheTypedNameAndCancelMakesNothing) {
  ASSERT_NE(launch(), nullptr);
  std::string proposed;
  runner->controllerScript = [&proposed](ODWindowController& c, QDialog&) {
    auto& d = static_cast<ODDuplicateDialog&>(c);
    // Read before the field is overwritten in the next step; afterwards the proposal is lost.
    proposed = d.form().text("outputName");
    d.form().setText("outputName", "holiday copy");
  };
  ASSERT_TRUE(choose("duplicate:"));
  EXPECT_EQ(proposed, "Copy of " + document->displayName());
  ASSERT_EQ(newDocuments().size(), 1u);
  EXPECT_EQ(newDocuments().front()->displayName(), "holiday copy");
  EXPECT_TRUE(newDocuments().front()->isDocumentEdited());
  // The script types "holiday copy" again in this second run, so the unchanged count shows that a
  // cancelled dialog's text is dropped.
  runner->cancels = true;
  ASSERT_TRUE(choose("duplicate:"));
  EXPECT_EQ(newDocuments().size(), 1u);
}

// Splits the launched picture, then sends the join command from one of the channel windows to see
// which document it takes its name from.
TEST_F(ImageWindowNewImagesTest, SplittingAnRGBImageOpensOneNamedWindowPerChannel) {
  ASSERT_NE(launch(), nullptr);
  const std::string base = document->displayName();
  ASSERT_TRUE(choose("channelsSplitIntoNewWindow:"));
  const auto made = newDocuments();
  ASSERT_EQ(made.size(), 3u);
  const char* names[] = {" - Red", " - Green", " - Blue"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(made[i]->displayName(), base + names[i]);
    EXPECT_TRUE(made[i]->isDocumentEdited());
    // A channel index other than 0 marks each part as a split channel.
    EXPECT_NE(made[i]->documentData()->channelIndex(), 0);
  }
  // A channel of the split joins into a new window of its own name.
  ODImageDocumentWindowController* red = nullptr;
  // Picks the first image window among the document's controllers. The pointer does not own it;
  // `made` keeps the document alive while it is in use.
  for (const ODWindowControllerPtr& w : made[0]->windowControllers())
    red = red ? red : dynamic_cast<ODImageDocumentWindowController*>(w.get());
  ASSERT_NE(red, nullptr);
  // From here on choose() works on the menus of the red channel's window instead of the launched
  // one.
  window = red;
  ASSERT_TRUE(choose("channelsJoin:"));
  // Three channel windows plus the joined one. The joined window has the name of the channel the
  // command was sent from, suffix included.
  ASSERT_EQ(newDocuments().size(), 4u);
  EXPECT_EQ(newDocuments().back()->displayName(), made[0]->displayName());
}

// The window's own size decides the size of each part. The 40 by 30 picture is brought to 20 by
// 10, not scaled in proportion: at width 20 it would be 15 high and the stack 25, but the result
// is 10 + 10 = 20.
TEST_F(ImageWindowNewImagesTest, ConcatenationJoinsEveryOpenImageAtTheCurrentSize) {
  ASSERT_NE(launch(20, 10), nullptr);
  const std::string second = folder.file("second.png");
  apptest::makePicture(second, 40, 30);
  ASSERT_NE(open(second), nullptr);
  ASSERT_TRUE(choose("concatOpenImages:", 1));  // stacked
  auto made = newDocuments();
  ASSERT_EQ(made.size(), 2u);  // the second picture and the result
  EXPECT_EQ(made.back()->documentData()->imageWidth(), 20);
  EXPECT_EQ(made.back()->documentData()->imageHeight(), 20);
  EXPECT_EQ(made.back()->displayName(), made.back()->documentData()->imageFileName());
  EXPECT_TRUE(made.back()->isDocumentEdited());
  // Three images are open by now: the two pictures and the stacked result of 20 by 20. Each one
  // takes 20 by 10, which makes 3 * 20 = 60 across and 10 high.
  ASSERT_TRUE(choose("concatOpenImages:", 0));  // side by side: the result is among the images now
  made = newDocuments();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made.back()->documentData()->imageWidth(), 60);
  EXPECT_EQ(made.back()->documentData()->imageHeight(), 10);
}

// Both commands depend on something in the document, a selection or an alpha channel, and their
// menu items are refused until it exists. The crop and the mask are compared byte for byte with
// expected buffers built by hand.
TEST_F(ImageWindowNewImagesTest, SelectionAndAlphaOpenInNewWindowsOnlyWhereThereIsOne) {
  ASSERT_NE(launch(24, 16), nullptr);
  // Neither without its subject.
  for (const char* action : {"newDocumentFromSelection:", "showOpacifierInNewWindow:"}) EXPECT_FALSE(choose(action)) << action;
  ODDocumentData* data = document->documentData()->docData().get();
  // Columns 3 to 10 and, counted from the bottom, rows 2 to 6 of a picture 16 rows high.
  makeRectSelection(ODImageDocumentDataBridge::sharedContext(), data, false, false, CGRectMake(3, 2, 8, 5));
  const std::vector<std::uint8_t> whole = apptest::documentPixels(document->documentData().get());
  // The rectangle counts rows from the bottom: rows 9 to 13 from the top.
  std::vector<std::uint8_t> crop;
  // The first row from the top is 16 - 2 - 5 = 9. The pixel buffer is tightly packed with 3 bytes
  // per pixel and 24 pixels per row, so each row adds the bytes of columns 3 to 10, 24 in all, and
  // the five rows give 120.
  for (int y = 9; y < 14; ++y) crop.insert(crop.end(), whole.begin() + (y * 24 + 3) * 3, whole.begin() + (y * 24 + 11) * 3);
  // Runs twice on the same selection: the name gets a number when it is already taken, while the
  // pixels stay those of the same crop.
  for (const char* name : {"From Selection", "From Selection 2"}) {
    ASSERT_TRUE(choose("newDocumentFromSelection:"));
    const ODImageDocumentPtr made = newDocuments().back();
    EXPECT_EQ(made->displayName(), name);
    EXPECT_TRUE(made->isDocumentEdited());
    EXPECT_EQ(made->documentData()->imageWidth(), 8);
    EXPECT_EQ(made->documentData()->imageHeight(), 5);
    EXPECT_EQ(apptest::documentPixels(made->documentData().get()), crop);
  }
  EXPECT_FALSE(document->isDocumentEdited());

  // The alpha channel as grey, white transparent (the registered default): one pixel
  // half clear in an otherwise opaque channel.
  ASSERT_TRUE(choose("addRemoveOpacifier:"));
  CGContextRef alpha = getCurrentAlphaContext(data);
  ASSERT_NE(alpha, nullptr);
  // Sets the pixel at column 5 of the second row. The offset uses the context's own bytes per row,
  // since rows in a bitmap context can be padded beyond 24 bytes.
  static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha))[CGBitmapContextGetBytesPerRow(alpha) + 5] = 200;
  // The two selection windows are still open, so the mask is counted from here and not from zero.
  const std::size_t count = newDocuments().size();
  ASSERT_TRUE(choose("showOpacifierInNewWindow:"));
  ASSERT_EQ(newDocuments().size(), count + 1);
  const ODImageDocumentPtr mask = newDocuments().back();
  EXPECT_EQ(mask->displayName(), document->displayName());
  EXPECT_FALSE(mask->isDocumentEdited());
  // The mask refers back to the data it came from. It also shares the source's name and, unlike
  // the other new windows, starts out unedited.
  EXPECT_EQ(mask->documentData()->masterDocumentData(), document->documentData());
  // Opaque alpha shows as black, so the buffer starts at 0. The changed pixel is number 24 + 5 =
  // 29, its bytes begin at 87, and all three colour bytes carry the alpha value 200.
  std::vector<std::uint8_t> grey(24 * 16 * 3, 0);
  std::fill_n(grey.begin() + (24 + 5) * 3, 3, 200);
  EXPECT_EQ(apptest::documentPixels(mask->documentData().get()), grey);
  // One mask at a time.
  EXPECT_FALSE(choose("showOpacifierInNewWindow:"));
}

// Four commands for embedded data run on a picture that has none. The two that open windows report
// it with a message, and the two that save files must stop before asking where to save.
TEST_F(ImageWindowNewImagesTest, MissingEmbeddedDataIsReportedAndOpensNothing) {
  ASSERT_NE(launch(), nullptr);
  bool panelShown = false;
  // Stands in for the save panel: it notes that it was called and returns no path, as a cancelled
  // panel would, so no file can be written by accident.
  setEmbeddedDataSavePanel([&panelShown](QWidget*, const std::string&) {
    panelShown = true;
    return std::optional<std::string>();
  });
  ASSERT_TRUE(choose("showEXIFThumbnailInNewWindow:"));
  ASSERT_TRUE(choose("showFLIRDataInNewWindow:"));
  EXPECT_TRUE(newDocuments().empty());
  // Compared before the save commands run, so the list holds exactly the two alerts of the window
  // commands, in the order they were chosen.
  EXPECT_EQ(messages(), (std::vector<std::string>{"The image has no EXIF thumbnail.", "The image has no FLIR data."}));
  ASSERT_TRUE(choose("saveMP3DataToFile:"));
  ASSERT_TRUE(choose("saveGIFDataToFile:"));
  EXPECT_FALSE(panelShown);
  EXPECT_FALSE(document->isDocumentEdited());
}

// Commands that need a second picture or several frames are disabled while one still image is
// open. Opening another picture of the same size then makes the calculator available.
TEST_F(ImageWindowNewImagesTest, ImageCalculatorAndFramesNeedTheirConditions) {
  ASSERT_NE(launch(), nullptr);
  // One image alone: nothing to combine with; a still image has no frames.
  ASSERT_NE(menuItem(bar(), "imageCalculator:"), nullptr);
  EXPECT_FALSE(menuItem(bar(), "imageCalculator:")->isEnabled());
  EXPECT_FALSE(menuItem(bar(), "channelsMoveAllFrameIntoNewWindow:")->isEnabled());
  // The exposure merging needs another open picture.
  QAction* dri = menuItem(bar(), "showDRIMakerDialog:");
  ASSERT_NE(dri, nullptr);
  EXPECT_FALSE(dri->isEnabled());

  const std::string second = folder.file("second.png");
  apptest::makePicture(second, 24, 16);
  ASSERT_NE(open(second), nullptr);
  std::string firstTitle, secondTitle;
  // The script reads which pictures the dialog proposes before accepting: the window's own comes
  // first and the other open one second.
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto& d = static_cast<ODImageCalculatorDialog&>(c);
    firstTitle = d.firstDocument() ? d.firstDocument()->displayName() : "";
    secondTitle = d.secondDocument() ? d.secondDocument()->displayName() : "";
    d.form().setText("resultName", "difference");
  };
  ASSERT_TRUE(choose("imageCalculator:"));
  EXPECT_EQ(firstTitle, document->displayName());
  EXPECT_EQ(secondTitle, "second.png");
  const auto made = newDocuments();
  // The opened second.png and the calculated result.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made.back()->displayName(), "difference");
  EXPECT_TRUE(made.back()->isDocumentEdited());
}

// Checks when the dialog rebuilds its preview, how it limits typed numbers, and that the result
// name survives from one run to the next. The values are collected inside the script because the
// dialog object is not kept after the command.
TEST_F(ImageWindowNewImagesTest, ImageCalculatorPreviewsEachNewChoiceAndOffersTheLastName) {
  ASSERT_NE(launch(), nullptr);
  const std::string second = folder.file("second.png");
  apptest::makePicture(second, 24, 16);
  ASSERT_NE(open(second), nullptr);
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_NE(prefs, nullptr);
  struct Seen {
    int opening = 0, same = 0, other = 0;
    double multiplier = 0, addend = 0;
    std::string name;
  } seen;
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto& d = static_cast<ODImageCalculatorDialog&>(c);
    seen.opening = d.previewsBuilt();
    seen.name = d.resultName();
    // Setting the value already in force must not build a preview, so the count stays at 1. A
    // different operation then raises it to 2.
    d.setValue("imageCalculatorMode", double(d.operatorCode()));  // the same operation again
    seen.same = d.previewsBuilt();
    d.setValue("imageCalculatorMode", 2);
    seen.other = d.previewsBuilt();
    // The multiplier is rounded to two decimals, 1.006 to 1.01, and the addend is limited to 255,
    // so 900 ends there.
    d.setValue("imageCalculatorMultiFactor", 1.006);
    d.setValue("imageCalculatorPlusFactor", 900);
    seen.multiplier = d.multiFactor();
    seen.addend = d.plusFactor();
    d.form().setText("resultName", "kept name");
  };
  ASSERT_TRUE(choose("imageCalculator:"));
  EXPECT_EQ(seen.opening, 1);
  EXPECT_EQ(seen.same, 1);
  EXPECT_EQ(seen.other, 2);
  EXPECT_DOUBLE_EQ(seen.multiplier, 1.01);
  EXPECT_DOUBLE_EQ(seen.addend, 255);
  EXPECT_EQ(prefs->integerForKey("imageCalculatorMode"), 2);
  // Replaces the first script with one that just reads the name, so "kept name" can come from
  // nowhere but the earlier accepted run.
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    seen.name = static_cast<ODImageCalculatorDialog&>(c).resultName();
  };
  runner->cancels = true;
  ASSERT_TRUE(choose("imageCalculator:"));
  EXPECT_EQ(seen.name, "kept name");
  // The accepted dialog wrote its values to the shared preferences. They are set back because a
  // dialog that opened with operation 2 would treat the choice of 2 above as a repeat and build no
  // second preview.
  prefs->setValueForKey(PropertyValue(std::int64_t(1)), "imageCalculatorMode");
  prefs->setValueForKey(PropertyValue(1.0), "imageCalculatorMultiFactor");
  prefs->setValueForKey(PropertyValue(0.0), "imageCalculatorPlusFactor");
}

// Uses three open pictures: two of equal size that differ in their top rows, and a third two
// pixels narrower, which serves the refusal at the end.
TEST_F(ImageWindowNewImagesTest, ComparePicturesOpensTheScaledDifferenceOfTheTwoChosen) {
  ASSERT_NE(launch(12, 8), nullptr);
  EXPECT_FALSE(menuItem(bar(), "comparePictures:")->isEnabled()) << "one picture has nothing to compare with";
  const std::string second = folder.file("second.png"), other = folder.file("other.png");
  apptest::makePicture(second, 12, 8);
  apptest::makePicture(other, 10, 8);
  ODImageDocumentPtr secondDocument = open(second);
  ASSERT_NE(secondDocument, nullptr);
  // Without this edit the two pictures would be alike and the difference zero throughout, which
  // would hide a wrong factor.
  apptest::editPixels(*secondDocument);  // white top rows
  ASSERT_NE(open(other), nullptr);

  // The factor the expected pixels below are worked out with: 2.5 appears there as 250 / 100.
  UserDefaults::standardUserDefaults().setDouble(2.5, "ODPictureCompareFactor");
  std::vector<QString> titles;
  std::int64_t preselected = -1;
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto& d = static_cast<ODEditComparePicturesDialog&>(c);
    // The first field of the form is the list of pictures. Position 0 is the window's own picture,
    // and position 1, the first of the others, is preselected.
    titles = d.form().fields().front().choices;
    preselected = std::int64_t(d.number("withFile"));
  };
  ASSERT_TRUE(choose("comparePictures:"));
  EXPECT_EQ(titles, (std::vector<QString>{QString::fromStdString(document->displayName()) + " (12x8, 32)",
                                          "second.png (12x8, 32)", "other.png (10x8, 32)"}));
  EXPECT_EQ(preselected, 1);
  auto made = newDocuments();
  ASSERT_EQ(made.size(), 3u);
  const ODImageDocumentPtr& result = made.back();
  EXPECT_EQ(result->displayName(), document->displayName() + " (compared)");
  EXPECT_TRUE(result->isDocumentEdited());
  const auto a = apptest::documentPixels(document->documentData().get());
  const auto b = apptest::documentPixels(secondDocument->documentData().get());
  // Has to hold before the loop, which reads both buffers with one index.
  ASSERT_EQ(a.size(), b.size());
  std::vector<std::uint8_t> expected(a.size());
  // Each byte is the absolute difference times 2.5, cut off at 255. A difference of 40 gives 100,
  // one of 102 gives 255, and larger ones stay there.
  for (std::size_t i = 0; i < a.size(); ++i)
    expected[i] = std::uint8_t(std::min(255, 250 * std::abs(int(a[i]) - int(b[i])) / 100));
  EXPECT_EQ(apptest::documentPixels(result->documentData().get()), expected);
  // These two checks make sure that the comparison covered both cases, changed and unchanged
  // bytes, and did not pass on an all-black result.
  EXPECT_NE(expected.front(), 0) << "the white rows differ";
  EXPECT_EQ(expected.back(), 0) << "the rows below are the same";

  // Pictures of two sizes are refused with a message, and nothing opens.
  QString alert;
  // One script serves two dialogs in turn. The compare dialog comes first and gets position 2, the
  // 10 by 8 picture; the one that follows is the alert, whose label texts are gathered for the
  // check.
  runner->controllerScript = [&alert](ODWindowController& c, QDialog& w) {
    if (auto* d = dynamic_cast<ODEditComparePicturesDialog*>(&c)) {
      d->selectWithFile(2);
      return;
    }
    for (QLabel* label : w.findChildren<QLabel*>()) alert += label->text();
  };
  ASSERT_TRUE(choose("comparePictures:"));
  EXPECT_EQ(newDocuments().size(), 3u);
  EXPECT_TRUE(alert.contains("can’t be compared")) << alert.toStdString();
}

// ---- Add-on filters, red eye, plug-ins, palettes ------------------------------------------

TEST_F(ImageWindowNewImagesTest, VelcronAsksBeforeASecondRun) {
  ASSERT_NE(launch(), nullptr);
  auto data = document->documentData();
  ASSERT_FALSE(data->velcronApplied());
  ASSERT_TRUE(choose("velcron:"));
  EXPECT_TRUE(user.questions.empty());
  EXPECT_TRUE(data->velcronApplied());
  const std::vector<std::uint8_t> once = apptest::documentPixels(data.get());

  // Cancel (the default) keeps the image.
  ASSERT_TRUE(choose("velcron:"));
  ASSERT_EQ(user.questions.size(), 1u);
  // Refers into the list of recorded questions, which may move when another is added, so it is
  // used up before the next command.
  const ODAlertRequest& ask = user.questions.back();
  EXPECT_EQ(ask.message,
            "The Velcron filter should only be applied to an image once! A second processing by the filter will "
            "damage the image.");
  EXPECT_EQ(ask.defaultButton, "Cancel");
  EXPECT_EQ(ask.alternateButton, "Process");
  EXPECT_TRUE(ask.otherButton.empty());
  EXPECT_TRUE(ask.informative.empty());
  EXPECT_EQ(apptest::documentPixels(data.get()), once);

  // Process runs it again.
  user.answers.push_back(kODAlertAlternateReturn);
  ASSERT_TRUE(choose("velcron:"));
  EXPECT_EQ(user.questions.size(), 2u);
  EXPECT_TRUE(data->velcronApplied());
}

// Here the question comes before the dialog, and the document is marked as processed by an
// accepted dialog, not by one that was merely opened.
TEST_F(ImageWindowNewImagesTest, VelcronWithItsDialogAppliesTheTunedRecordsAndAsksTheSecondTime) {
  ASSERT_NE(launch(), nullptr);
  auto data = document->documentData();
  const std::vector<std::uint8_t> before = apptest::documentPixels(data.get());
  // The cancelled run must leave the mark unset as well as the pixels; otherwise the next run
  // would stop at the question.
  runner->cancels = true;
  ASSERT_TRUE(choose("velcronPlusWithDialog:"));
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(apptest::documentPixels(data.get()), before);
  EXPECT_FALSE(data->velcronApplied());

  runner->cancels = false;
  runner->controllerScript = [](ODWindowController& c, QDialog&) {
    // A full tint, as a click on the rim of the tint control gives it.
    ODVelcronPlusView* preview = dynamic_cast<ODEditVelcronPlusDialog&>(c).previewView();
    // The state before the change is stored first, then the tint is set, in the order of a real
    // click.
    preview->storeParmsBeforeChange();
    preview->setTint(1.0, 30);
  };
  ASSERT_TRUE(choose("velcronPlusWithDialog:"));
  EXPECT_TRUE(user.questions.empty());
  EXPECT_TRUE(data->velcronApplied());
  EXPECT_NE(apptest::documentPixels(data.get()), before);
  // Once run, the dialog is not even shown when the user cancels the question.
  ASSERT_TRUE(choose("velcronPlusWithDialog:"));
  EXPECT_EQ(user.questions.size(), 1u);
  // One cancelled and one accepted run make 2. The third command ends at the question and adds
  // none.
  EXPECT_EQ(runner->runs, 2);
}

// In contrast to the Velcron commands this one may be repeated freely, so it is accepted twice and
// the list of questions must stay empty.
TEST_F(ImageWindowNewImagesTest, MordaneTurnsTheImageGreyAndNeverAsks) {
  ASSERT_NE(launch(), nullptr);
  auto data = document->documentData();
  const std::vector<std::uint8_t> before = apptest::documentPixels(data.get());
  runner->cancels = true;
  ASSERT_TRUE(choose("mordaneWithDialog:"));
  EXPECT_EQ(apptest::documentPixels(data.get()), before);
  runner->cancels = false;
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(choose("mordaneWithDialog:"));
    const std::vector<std::uint8_t> grey = apptest::documentPixels(data.get());
    ASSERT_EQ(grey.size(), before.size());
    // Walks the buffer one pixel of 3 bytes at a time; grey means that the three are equal. The
    // size was checked first, so an empty buffer cannot pass this loop.
    for (std::size_t i = 0; i + 2 < grey.size(); i += 3)
      ASSERT_TRUE(grey[i] == grey[i + 1] && grey[i + 1] == grey[i + 2]) << "pixel " << i / 3;
  }
  EXPECT_TRUE(user.questions.empty());
  // One cancelled and two accepted dialogs: the dialog appears on each run.
  EXPECT_EQ(runner->runs, 3);
}

// The plain command stays enabled without a selection and answers with an alert, so choose() gives
// true although nothing is changed.
TEST_F(ImageWindowNewImagesTest, RedEyeWithoutASelectionOnlyAlertsAndTheProCorrectionIsAMode) {
  ASSERT_NE(launch(), nullptr);
  const std::vector<std::uint8_t> before = apptest::documentPixels(document->documentData().get());
  ASSERT_TRUE(choose("redEye:"));
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message,
            "Please use the selection tool to select the pupil before calling the Red Eye function.");
  EXPECT_EQ(user.questions[0].defaultButton, "OK");
  EXPECT_TRUE(user.questions[0].alternateButton.empty());
  EXPECT_EQ(apptest::documentPixels(document->documentData().get()), before);
  EXPECT_FALSE(document->isDocumentEdited());
  // The pro correction is a mode of the window: entered, and a second start refused.
  ASSERT_TRUE(choose("redEyePro:"));
  // The mode is state of the window, and the menu item is disabled for as long as it is on.
  EXPECT_TRUE(window->state().isSpecialModeTurnedOn());
  EXPECT_FALSE(menuItem(bar(), "redEyePro:")->isEnabled());
}

// The first dialog stores 61. The second sets 7 and is cancelled, so finding 61 again shows that
// cancelling goes back to the last accepted value and not to a built-in one.
TEST_F(ImageWindowNewImagesTest, RedEyeSettingsKeepWhatOKStoresAndCancelRestores) {
  ASSERT_NE(launch(), nullptr);
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_NE(prefs, nullptr);
  const std::int64_t start = prefs->integerForKey("redEyeDarkenLeve");
  runner->controllerScript = [](ODWindowController& c, QDialog&) {
    static_cast<ODSettingsDialog&>(c).setValue("redEyeDarkenLeve", 61);
  };
  ASSERT_TRUE(choose("redEyeSettings:"));
  EXPECT_EQ(prefs->integerForKey("redEyeDarkenLeve"), 61);
  runner->controllerScript = [](ODWindowController& c, QDialog&) {
    static_cast<ODSettingsDialog&>(c).setValue("redEyeDarkenLeve", 7);
  };
  runner->cancels = true;
  ASSERT_TRUE(choose("redEyeSettings:"));
  EXPECT_EQ(prefs->integerForKey("redEyeDarkenLeve"), 61);
  // Puts back the value found at the start, because the shared preferences are not private to this
  // test.
  prefs->setValueForKey(PropertyValue(start), "redEyeDarkenLeve");
}

// Each arrow click asks for a step of 10, and the result must stop at the end of that setting's
// range. The whole dialog is then reset and cancelled, which must leave all three stored values as
// they were.
TEST_F(ImageWindowNewImagesTest, RedEyeArrowsStopAtTheRangesAndCancelAfterResetKeepsTheRecord) {
  ASSERT_NE(launch(), nullptr);
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_NE(prefs, nullptr);
  const char* keys[] = {"redEyeDarkenLeve", "redEyeReduceLevelForPro", "redEyeRedDetectionLevel"};
  std::int64_t start[3];
  for (int i = 0; i < 3; ++i) start[i] = prefs->integerForKey(keys[i]);
  // One arrow click: the setting, the tag its slider reports, the value before, the direction and
  // the value after. 89 + 10 stops at 90, 6 - 10 at 5 and 4 - 10 at 0, while 40 + 10 = 50 is
  // within range and goes through.
  struct Case {
    const char* key;
    int tag;
    double from;
    bool up;
    double after;
  } cases[] = {{"redEyeRedDetectionLevel", 102, 89, true, 90},
               {"redEyeReduceLevelForPro", 101, 6, false, 5},
               {"redEyeDarkenLeve", 100, 4, false, 0},
               {"redEyeDarkenLeve", 100, 40, true, 50}};
  std::vector<double> seen;
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto& d = static_cast<ODRedEyeSettingsDialog&>(c);
    for (const Case& k : cases) {
      d.setValue(k.key, k.from);
      if (k.up)
        d.sliderAskEncreaseValue(k.tag, 10);
      else
        d.sliderAskDecreaseValue(k.tag, 10);
      seen.push_back(d.doubleValue(k.key));
    }
    // Reset comes after the clicks, so 25, 20 and 30 are reached from changed values and not
    // merely left over from opening.
    d.reset();
    seen.push_back(d.darkenLevel());
    seen.push_back(d.reduceLevelForPro());
    seen.push_back(d.redDetectionLevel());
  };
  runner->cancels = true;
  ASSERT_TRUE(choose("redEyeSettings:"));
  // Four clicks and three reset values. The size is asserted first because the checks below read
  // by index.
  ASSERT_EQ(seen.size(), 7u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i], cases[i].after) << cases[i].key;
  EXPECT_EQ(seen[4], 25);
  EXPECT_EQ(seen[5], 20);
  EXPECT_EQ(seen[6], 30);
  // Every value was changed by the script and then reset, so equality with the start shows that
  // the cancelled dialog undid both.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(prefs->integerForKey(keys[i]), start[i]) << keys[i];
}

// Replaces the plug-in host with a recorder and checks what the commands hand over: filter or
// export, the tag as command number, and the state of the Option key.
TEST_F(ImageWindowNewImagesTest, PluginCommandsPassTheTagAndTheOptionKey) {
  ASSERT_NE(launch(), nullptr);
  struct Call {
    bool isExport;
    std::int64_t command;
    bool option;
  };
  std::vector<Call> calls;
  setPluginPerformer([&calls](ODImageDocumentDataBridge&, bool isExport, std::int64_t command, bool option) {
    calls.push_back({isExport, command, option});
  });
  bool option = true;
  // Captured by reference, so the key can be released between two commands without installing a
  // new source.
  setOptionKeySource([&option] { return option; });
  // Sent to the action handler directly, because the menu has no enabled plug-in item to choose,
  // as the end of the test shows.
  ASSERT_TRUE(performNewImageAction(*window, "performPluginFilter:", 501));
  option = false;
  ASSERT_TRUE(performNewImageAction(*window, "performPluginFilter:", 502));
  ASSERT_TRUE(performNewImageAction(*window, "performPluginExport:", 7));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(!calls[0].isExport && calls[0].command == 501 && calls[0].option);
  EXPECT_TRUE(!calls[1].isExport && calls[1].command == 502 && !calls[1].option);
  EXPECT_TRUE(calls[2].isExport && calls[2].command == 7 && !calls[2].option);
  // With no plug-in installed the menus say so and offer nothing.
  QAction* filters = menuItem(bar(), "performPluginFilter:");
  ASSERT_NE(filters, nullptr);
  EXPECT_FALSE(filters->isEnabled());
}

// A palette file of two greys is written, applied from the menu and then removed. The stored
// dither setting is toggled twice and also set directly, so its starting value is kept for
// restoring.
TEST_F(ImageWindowNewImagesTest, PaletteReductionFollowsTheDitherToggle) {
  ASSERT_NE(launch(4, 1), nullptr);
  const std::optional<std::string> palettes = ODFolderAccessController::sharedFolderAccessController().palettesURL();
  ASSERT_TRUE(palettes);
  const std::string file = palettePathForTitle(*palettes, "Two Greys");
  EXPECT_EQ(std::filesystem::path(file).filename(), "Two Greys.gpl");
  {
    // Written in its own block so that the stream is flushed and closed before the menu reads the
    // palette. The window is already open by then, so the item found below shows that palettes
    // added later are picked up.
    std::ofstream out(file);
    out << "GIMP Palette\nName: Two Greys\n#\n 64  64  64 dark\n192 192 192 light\n";
  }
  UserDefaults& d = UserDefaults::standardUserDefaults();
  const bool start = d.boolForKey("ODReduceToPaletteWithDither");
  ASSERT_TRUE(choose("reduceToPaletteToggleDither:"));
  EXPECT_EQ(d.boolForKey("ODReduceToPaletteWithDither"), !start);
  EXPECT_EQ(menuItem(bar(), "reduceToPaletteToggleDither:")->isChecked(), !start);
  // The second toggle brings the setting back, which proves that the command flips the value and
  // does not just switch it to one side.
  ASSERT_TRUE(choose("reduceToPaletteToggleDither:"));
  EXPECT_EQ(d.boolForKey("ODReduceToPaletteWithDither"), start);

  // Without dithering every pixel becomes one of the palette's colours.
  d.setBool(false, "ODReduceToPaletteWithDither");
  QAction* item = menuItem(bar(), "performReduceToPalette:");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Two Greys");
  ASSERT_TRUE(choose("performReduceToPalette:"));
  // Both palette colours are grey, so it is enough to look at single bytes: each has to be 64 or
  // 192, whichever channel it belongs to.
  for (std::uint8_t v : apptest::documentPixels(document->documentData().get())) EXPECT_TRUE(v == 64 || v == 192) << int(v);
  d.setBool(start, "ODReduceToPaletteWithDither");

  // A palette gone since the menu was made is reported.
  std::filesystem::remove(file);
  // The title is passed straight to the handler, as from a menu made before the file was removed.
  // The palette is found by title at that moment, so the reading fails and is reported.
  ASSERT_TRUE(performNewImageAction(*window, "performReduceToPalette:", 0, "Two Greys"));
  ASSERT_FALSE(user.questions.empty());
  EXPECT_EQ(user.questions.back().message, "The palette could not be read.");
}

// Exposure merging over three open pictures of other sizes: the window's own first, each
// copied at its size, and OK opens one new document of that size and resolution.
TEST_F(ImageWindowNewImagesTest, ExposureMergingOpensOneDocumentOfTheBasesSize) {
  ASSERT_NE(launch(24, 16), nullptr);
  const std::string wide = folder.file("wide.png"), tall = folder.file("tall.png");
  apptest::makePicture(wide, 40, 10);
  apptest::makePicture(tall, 10, 30);
  ASSERT_NE(open(wide), nullptr);
  ASSERT_NE(open(tall), nullptr);
  std::vector<QString> titles;
  std::vector<std::pair<std::size_t, std::size_t>> sizes;
  std::vector<double> brightness;
  runner->controllerScript = [&](ODWindowController& c, QDialog&) {
    auto& d = static_cast<ODDRIMakerDialog&>(c);
    // Threshold, luminance and response are read before the script changes anything, so these are
    // the values the dialog opens with.
    EXPECT_EQ(d.threshold(), 500);
    EXPECT_EQ(d.luminance(), 1500);
    EXPECT_EQ(d.response(), 100);
    // Copies out what is needed from each entry, since the dialog is not kept after the command.
    // The three lists grow together, so one size check covers them all.
    for (const auto& e : d.images()) {
      titles.push_back(e->title());
      sizes.emplace_back(CGBitmapContextGetWidth(e->workingContext()), CGBitmapContextGetHeight(e->workingContext()));
      brightness.push_back(e->medianBrightness());
    }
    const int builds = d.previewBuilds();
    // In contrast to the calculator dialog, setting the value already in force still counts as a
    // change here.
    d.setThreshold(d.threshold());
    EXPECT_EQ(d.previewBuilds(), builds + 1) << "the same value rebuilds the preview";
    EXPECT_TRUE(d.previewView()->image());
  };
  ASSERT_TRUE(choose("showDRIMakerDialog:"));
  // Also proves that the script ran at all; without a dialog the lists would be empty and its
  // checks skipped.
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].toStdString() + ".png", document->displayName());
  // The sorting starts at position 1, because position 0 is held by the window's own picture
  // however bright it is.
  EXPECT_GE(brightness[1], brightness[2]) << "the others brightest first";
  for (const auto& [w, h] : sizes) {
    EXPECT_EQ(w, 24u);
    EXPECT_EQ(h, 16u);
  }
  const auto made = newDocuments();
  // The two opened pictures and the merged one, which takes 24 by 16 from the launched picture
  // although the others are 40 by 10 and 10 by 30.
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made.back()->displayName(), "DRIMaker");
  EXPECT_EQ(made.back()->documentData()->imageWidth(), 24);
  EXPECT_EQ(made.back()->documentData()->imageHeight(), 16);
}

}  // namespace
}  // namespace od
