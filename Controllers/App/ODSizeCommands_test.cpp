// The size commands as a user reaches them: the menus of the real image window run the
// dialogs offscreen (the user's typing scripted) and change the open image.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/Dialogs/ODSizeDialogs.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

namespace od {
namespace {

using apptest::menuItem;
using apptest::type;

using SizeCommandsTest = apptest::ScriptedImageWindowFixture;

// The three dialogs act on the same document one after another, so each expectation builds on the
// step before: 40 x 30 becomes 60 x 50, keeps that size at 144 ppi, then shrinks to 30 x 25.
TEST_F(SizeCommandsTest, ImageMenuChangesTheCanvasAndTheResolution) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  QMenuBar* bar = window->window()->menuBar();
  QAction* canvas = menuItem(bar, "pictureCanvasSize:");
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->isEnabled());
  // The script has to be in place before the action is triggered, because the runner uses it on
  // the dialog that the action opens.
  runner->script = [](QDialog& w) {
    type(w, "Width:", "60");
    type(w, "Height:", "50");
  };
  canvas->trigger();
  // The queue is drained before the document is checked, so that work the command posted to it has
  // been done.
  drainMainQueue();
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(document->documentData()->imageWidth(), 60);
  EXPECT_EQ(document->documentData()->imageHeight(), 50);

  QAction* resolution = menuItem(bar, "pictureResolution:");
  ASSERT_NE(resolution, nullptr);
  // With resampling off, a new resolution changes the dpi and leaves the pixels alone, which is
  // why the width is still expected to be 60 below. The default is set before the dialog opens.
  // Note the argument order: value first, then key.
  ODDialogState::standardDefaults()->setBool(false, "ODResolutionChangeResample");
  runner->script = [](QDialog& w) { type(w, "Resolution (ppi):", "144"); };
  resolution->trigger();
  drainMainQueue();
  EXPECT_DOUBLE_EQ(document->documentData()->imageXDpi(), 144);
  EXPECT_EQ(document->documentData()->imageWidth(), 60);

  QAction* scale = menuItem(bar, "pictureSizeScale:");
  ASSERT_NE(scale, nullptr);
  // Just the width is typed; the height is expected to follow in proportion, so 50 % of 60 x 50
  // gives 30 x 25.
  runner->script = [](QDialog& w) { type(w, "Width (%):", "50"); };
  scale->trigger();
  drainMainQueue();
  EXPECT_EQ(document->documentData()->imageWidth(), 30);
  EXPECT_EQ(document->documentData()->imageHeight(), 25);
}

// The margins dialog is modeless: the image window takes no input until its OK, which
// changes the margins and closes the dialog.
TEST_F(SizeCommandsTest, MarginsDialogIsAChildWindowUntilItsOk) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  QMainWindow* host = window->window();
  QAction* margins = menuItem(host->menuBar(), "bordertrimize:");
  ASSERT_NE(margins, nullptr);
  margins->trigger();
  QApplication::processEvents();
  // A modeless dialog does not go through the scripted runner, so the count stays at 0 and the
  // test has to find and fill in the dialog itself.
  EXPECT_EQ(runner->runs, 0);
  // A QPointer becomes null when its dialog is deleted. The last check can thus accept both a
  // dialog that was destroyed on closing and one that was merely hidden.
  QPointer<QDialog> dialog;
  for (QDialog* d : host->findChildren<QDialog*>())
    if (d->isVisible() && d->windowTitle() == "Margins")
      dialog = d;
  ASSERT_NE(dialog, nullptr);
  // The dialog is a child of the host window, so input is blocked by disabling the central widget;
  // disabling the whole window would be the wrong state here, as the dialog must stay usable.
  EXPECT_FALSE(host->centralWidget()->isEnabled());
  EXPECT_TRUE(dialog->isEnabled());
  type(*dialog, "Left:", "5");
  // Margins are signed: a positive one adds pixels and a negative one cuts them off. The width
  // becomes 40 + 5 = 45 and the height 30 - 10 = 20.
  type(*dialog, "Top:", "-10");
  QPushButton* ok = nullptr;
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == "OK")
      ok = b;
  ASSERT_NE(ok, nullptr);
  ok->click();
  drainMainQueue();
  QApplication::processEvents();
  EXPECT_EQ(document->documentData()->imageWidth(), 45);
  EXPECT_EQ(document->documentData()->imageHeight(), 20);
  EXPECT_TRUE(host->centralWidget()->isEnabled());
  EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

// Both dialogs change how large the picture is shown, which is read back as the display factors
// and not as the image size.
TEST_F(SizeCommandsTest, ViewMenuDisplaySizeDialogsZoomTheWindow) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  QMenuBar* bar = window->window()->menuBar();
  QAction* zoom = menuItem(bar, "zoomAtProportional:");
  ASSERT_NE(zoom, nullptr);
  runner->script = [](QDialog& w) { type(w, "Display size (%):", "200"); };
  zoom->trigger();
  drainMainQueue();
  EXPECT_DOUBLE_EQ(document->documentData()->displayXFactor(), 2.0);

  QAction* free = menuItem(bar, "zoomAtNonProportional:");
  ASSERT_NE(free, nullptr);
  // The sizes typed are absolute, so the earlier zoom of 2.0 does not enter into them: 40 / 40
  // gives 1.0 across and 90 / 30 gives 3.0 down. The factors differ, which shows that this dialog
  // does not keep the proportions.
  runner->script = [](QDialog& w) {
    type(w, "Width (screen pixels):", "40");
    type(w, "Height (screen pixels):", "90");
  };
  free->trigger();
  drainMainQueue();
  EXPECT_DOUBLE_EQ(document->documentData()->displayXFactor(), 1.0);
  EXPECT_DOUBLE_EQ(document->documentData()->displayYFactor(), 3.0);
}

TEST_F(SizeCommandsTest, FileNewOpensTheImageOfTheDialog) {
  ODImageDocumentWindowController* window = launchWithPicture(10, 10);
  ASSERT_NE(window, nullptr);
  QAction* item = menuItem(window->window()->menuBar(), "newDocument:");
  ASSERT_NE(item, nullptr);
  runner->script = [](QDialog& w) {
    type(w, "Width:", "64");
    type(w, "Height:", "48");
  };
  item->trigger();
  drainMainQueue();
  // The picture from the launch is still open, so the new image makes two documents and stands
  // last in the list.
  ASSERT_EQ(controller->documents().size(), 2u);
  auto made = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().back());
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->documentData(), nullptr);
  EXPECT_EQ(made->documentData()->imageWidth(), 64);
  EXPECT_EQ(made->documentData()->imageHeight(), 48);
  EXPECT_EQ(made->documentData()->bitsPerPixel(), 32);
}

// File > New QR Code…: a picture of the code at the dialog's scale, shown as changed,
// under "QR Code" made unique for the second one.
TEST_F(SizeCommandsTest, FileNewQRCodeMakesAChangedUniquelyNamedPicture) {
  ODImageDocumentWindowController* window = launchWithPicture(10, 10);
  ASSERT_NE(window, nullptr);
  QAction* item = menuItem(window->window()->menuBar(), "newQRCodeDocument:");
  ASSERT_NE(item, nullptr);
  std::vector<std::int64_t> widths;
  // Each round makes another document and reads it from the back of the list. The code's text is
  // not typed, so it is the same in both rounds and the widths can be compared.
  for (const char* scale : {"4", "8"}) {
    runner->script = [scale](QDialog& w) { type(w, "Scale (pixels per module):", scale); };
    item->trigger();
    drainMainQueue();
    auto made = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().back());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->documentData(), nullptr);
    EXPECT_TRUE(made->isDocumentEdited());
    widths.push_back(made->documentData()->imageWidth());
  }
  ASSERT_EQ(controller->documents().size(), 3u);
  // Index 0 is the launched picture; 1 and 2 are the codes in the order they were made. For the
  // second code the test asks for a different name without fixing its form.
  EXPECT_EQ(controller->documents()[1]->displayName(), "QR Code");
  EXPECT_NE(controller->documents()[2]->displayName(), "QR Code");
  // The same text at twice the scale: twice as wide.
  EXPECT_EQ(widths[1], 2 * widths[0]);
}

// The split dialog's settings reach the save: by number, 4 along the longer side and 3
// along the shorter, the second segment of the first row is the picture's own pixels.
TEST_F(SizeCommandsTest, SplitSettingsCutTheSavedPicture) {
  ODImageDocumentWindowController* window = launchWithPicture(1000, 500);
  ASSERT_NE(window, nullptr);
  // The dialog is run directly and not through a menu. Its settings reach the later save through
  // shared state, as nothing is passed from the dialog to the document here.
  ODSplitDialog split;
  runner->script = [](QDialog& w) {
    QComboBox* mode = w.findChild<QComboBox*>();
    ASSERT_NE(mode, nullptr);
    // The entry is looked up by its item data, so its position in the list does not matter.
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the script emits it by hand.
    mode->setCurrentIndex(mode->findData(1));
    emit mode->activated(mode->currentIndex());
    type(w, "Along the longer side:", "4");
    type(w, "Along the shorter side:", "3");
  };
  ASSERT_TRUE(split.runModalForHostWindow(window->window()));
  const std::string target = folder.file("photo.png");
  // The answer is queued before saveDocumentAs is called, so that it is there when the save asks
  // for a target.
  user.saveAnswers.push_back(ODSavePanelAnswer{target, 26});
  bool saved = false;
  document->saveDocumentAs([&](ODDocument*, bool ok) { saved = ok; });
  drainMainQueue();
  ASSERT_TRUE(saved);
  // The defaults are shared by the whole process, so the split is set back to 0 once the save is
  // done and does not carry over into later saves.
  ODUserDefaultsBridge::sharedUserDefaults()->setSplit(0);
  // The column comes first in the name: 02-01 is the second column of the first row. Four columns
  // of 1000 pixels are 250 wide, so the tile starts at x = 250; 500 / 3 is not whole, and the
  // first row is 167 high.
  const std::string tile = folder.file("photo-02-01.png");
  test::ScratchFolder work;
  // The script compares the tile with the same rectangle cut from the source picture. Both are
  // converted to RGB first, so a difference in pixel format or alpha does not count.
  EXPECT_TRUE(test::runPython(work.path(),
                              "import sys\nfrom PIL import Image\n"
                              "src = Image.open(sys.argv[1]).convert('RGB')\n"
                              "tile = Image.open(sys.argv[2]).convert('RGB')\n"
                              "assert tile.size == (250, 167), tile.size\n"
                              "assert tile.tobytes() == src.crop((250, 0, 500, 167)).tobytes()\n",
                              "'" + folder.file("picture.png") + "' '" + tile + "'"));
}

}  // namespace
}  // namespace od
