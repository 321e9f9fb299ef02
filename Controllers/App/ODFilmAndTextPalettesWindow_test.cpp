/*
 * Drives the text objects and animation palettes through the Window menu of a real image window
 * and checks their effect on the document. Each test opens a picture, finds the menu item by its
 * action, triggers it and then works on the shared palette. Questions are answered from a queue in
 * the fixture, and an empty queue gives the default button. The palettes outlive a single trigger,
 * so each test ends by triggering the item again to hide its palette.
 */
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Platform/Foundation/AttributedString.h"
#include "Views/Palettes/ODGIFAnimationPalette.h"
#include "Views/Palettes/ODTextObjectsPalette.h"

namespace od {
namespace {

// Opens the pictures and finds the menu items for the tests below. The window comes from
// launchWith and may be null, which each test checks first.
class FilmAndTextPalettes : public apptest::ImageWindowFixture {
 protected:
  ODImageDocumentWindowController* launchWithPicture() {
    const std::string png = folder.file("texts.png");
    apptest::makePicture(png, 120, 60);
    ODImageDocumentWindowController* window = launchWith(png);
    QApplication::processEvents();
    return window;
  }
  /// The Window menu's item of the action, as the menu shows it.
  static QAction* windowItem(ODImageDocumentWindowController& window, const char* action) {
    for (QAction* title : window.window()->menuBar()->actions())
      if (title->menu() && title->text() == "Window") {
        // A menu brings its items up to date when it is about to show, so the signal is sent by
        // hand. An item's enabled or checked state is therefore current only after a new call of
        // windowItem.
        emit title->menu()->aboutToShow();
        for (QAction* item : title->menu()->actions())
          if (item->data().toString() == action) return item;
      }
    return nullptr;
  }
  // Only the words and the left edge differ between texts; the 30 by 20 box fits inside the 120 by
  // 60 picture.
  static std::shared_ptr<ODText> text(const char* s, double x) {
    auto t = ODText::text();
    t->setRect(CGRectMake(x, 10, 30, 20));
    t->setAttributedString(std::make_shared<AttributedString>(s));
    return t;
  }
};

// Window > Text Objects needs the text tool; the palette lists the view's texts, selects
// in the view, and its Flatten and Delete act on the view's texts as undo steps.
TEST_F(FilmAndTextPalettes, TextObjectsFromTheWindowMenu) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  QAction* item = windowItem(*window, "showTextObjectsPalette:");
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isEnabled());  // not with the selection tool
  data->setCurrentTool(20);
  ODImageView* view = window->imageView();
  ASSERT_TRUE(view->insertTextAtIndex(text("back", 60), 0));
  // Also inserted at index 0, so it pushes the earlier text down: the list is now "front", "back",
  // and row 1 below means "back".
  ASSERT_TRUE(view->insertTextAtIndex(text("front", 10), 0));
  item = windowItem(*window, "showTextObjectsPalette:");
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  ODTextObjectsPalette* palette = ODTextObjectsPalette::sharedInstanceIfExists();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  EXPECT_TRUE(windowItem(*window, "showTextObjectsPalette:")->isChecked());
  ASSERT_EQ(palette->tableView()->model()->rowCount(), 2);

  palette->tableView()->selectRow(1);
  // The row and the index in the document's list are the same, which the rest of the test relies
  // on.
  EXPECT_EQ(view->selectedText(), (*data->textObjects())[1]);
  ODUndoManager* undo = document->undoManager();
  const std::size_t steps = undo->undoCount();
  palette->flattenButton()->click();
  ASSERT_EQ(data->textObjects()->size(), 1u);
  EXPECT_EQ((*data->textObjects())[0]->attributedString()->string, "front");
  EXPECT_EQ(palette->tableView()->model()->rowCount(), 1);
  // Flattening takes the text out of the list and changes the picture, yet must be a single step,
  // so that the one undo below brings the text back.
  EXPECT_EQ(undo->undoCount(), steps + 1);
  ASSERT_TRUE(undo->undo());
  EXPECT_EQ(data->textObjects()->size(), 2u);

  // The undo changed the document's texts, so the rows are read again before one is selected.
  palette->updateTexts();
  palette->tableView()->selectRow(0);
  palette->deleteButton()->click();
  ASSERT_EQ(data->textObjects()->size(), 1u);
  // Row 0 was "front", so the other text is the one left.
  EXPECT_EQ((*data->textObjects())[0]->attributedString()->string, "back");
  windowItem(*window, "showTextObjectsPalette:")->trigger();
  EXPECT_FALSE(palette->isVisible());
}

// Window > Animation on a picture without frames offers to convert it first: Cancel
// leaves the palette hidden, Convert to GIF shows it with the one-frame film.
TEST_F(FilmAndTextPalettes, AnimationOffersToConvertAStillPicture) {
  ODImageDocumentWindowController* window = launchWithPicture();
  ASSERT_NE(window, nullptr);
  QAction* item = windowItem(*window, "showGIFAnimationPalette:");
  ASSERT_NE(item, nullptr);
  // Queues the answer that cancels; the second trigger below finds the queue empty and so
  // converts.
  user.answers.push_back(0);
  item->trigger();
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, "Would you like to convert document \"texts.png\" to a GIF Animation?");
  EXPECT_EQ(user.questions[0].defaultButton, "Convert to GIF");
  ODGIFAnimationPalette* palette = ODGIFAnimationPalette::sharedInstanceIfExists();
  // Either is right after Cancel: the shared palette was never made, or it exists and is hidden.
  EXPECT_TRUE(!palette || !palette->isVisible());
  windowItem(*window, "showGIFAnimationPalette:")->trigger();
  palette = ODGIFAnimationPalette::sharedInstanceIfExists();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  ASSERT_TRUE(palette->documentData());
  EXPECT_EQ(palette->documentData()->filmFrameCount(), 1);
  // A film must keep at least one frame, so the only one cannot be removed.
  EXPECT_FALSE(palette->canRemoveFrame());
  windowItem(*window, "showGIFAnimationPalette:")->trigger();
  EXPECT_FALSE(palette->isVisible());
}

// The frame commands that have no undo step still make the document edited, so Close
// asks to save them: moving a frame, and the delay applied to every frame after its
// question ("Apply" or "Cancel"; Cancel changing nothing).
TEST_F(FilmAndTextPalettes, FrameChangesWithoutUndoMarkTheDocumentEdited) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string gif = folder.file("film.gif");
  test::ScratchFolder work;
  // Writes four frames of different colours, because Pillow joins equal neighbours into one frame.
  // The delays are in milliseconds and all differ, so the test can tell whose delay was applied.
  ASSERT_TRUE(test::runPython(work.path(),
                              "import sys\nfrom PIL import Image\n"
                              "f = [Image.new('RGB', (40, 20), (60 * i, 20, 200 - 60 * i)) for i in range(4)]\n"
                              "f[0].save(sys.argv[1], save_all=True, append_images=f[1:], duration=[40, 80, 120, 160], loop=0)\n",
                              "'" + gif + "'"));
  ODImageDocumentWindowController* window = launchWith(gif);
  ASSERT_NE(window, nullptr);
  windowItem(*window, "showGIFAnimationPalette:")->trigger();
  ODGIFAnimationPalette* palette = ODGIFAnimationPalette::sharedInstanceIfExists();
  ASSERT_TRUE(palette && palette->isVisible());
  auto data = palette->documentData();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->filmFrameCount(), 4);
  EXPECT_TRUE(palette->canRemoveFrame());
  // Opening the film and showing the palette must not count as an edit, or the checks below would
  // prove nothing.
  EXPECT_FALSE(document->isDocumentEdited());

  user.answers.push_back(0);  // Cancel
  palette->applyDelayToAllFrames();
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0].message, ODGIFAnimationPalette::kApplyDelayQuestion);
  EXPECT_EQ(user.questions[0].defaultButton, "Apply");
  EXPECT_EQ(user.questions[0].alternateButton, "Cancel");
  EXPECT_FALSE(document->isDocumentEdited());
  palette->applyDelayToAllFrames();  // Apply
  EXPECT_TRUE(document->isDocumentEdited());
  data->silentDoFilmSelectFrame(3);
  // Frame 3 was written with 160 ms, or 0.16 s. Reading 0.04 s shows that it took over the 40 ms
  // of frame 0, the frame current when the delay was applied.
  EXPECT_DOUBLE_EQ(data->currentFilmFrameDelay(), 0.04);

  // Clears the mark left by the delay change, so that the next check can only pass through the
  // move.
  document->updateChangeCount(kODChangeCleared);
  data->doFilmSelectFrame(0);
  data->moveFilmFrameFromIndex(0, 2);
  EXPECT_TRUE(document->isDocumentEdited());
  // The selection follows the moved frame from 0 to 2 and does not stay at its old position.
  EXPECT_EQ(data->currentFilmFrame(), 2);
  windowItem(*window, "showGIFAnimationPalette:")->trigger();
}

}  // namespace
}  // namespace od
