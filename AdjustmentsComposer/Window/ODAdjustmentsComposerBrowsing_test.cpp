/*
 * Drives the composer window with real JPEG files and a running event loop, and checks the strip,
 * the filter, saving, the locked-file alert and the menus. The composer tests share a fixture that
 * makes a scratch folder, builds a fresh window and waits for the window's work by polling a
 * condition. They act through keys, clicks, menu actions or direct calls, then read the result
 * from the window or, with exiftool, from the file itself. Two plain tests at the end cover the
 * value field and the zoom slider's pictures.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "AdjustmentsComposer/Window/ODAdjustmentTextField.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsZoomSliderCell.h"
#include "Views/Kit/Drawn/ODDrawnPainter.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsBrowserFilterController.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/MenuReasonsSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Pillow writes the small JPEGs; exiftool rates them (XMP Rating), as another program would.
bool writePhotos(const std::vector<std::string>& paths) {
  std::string script = "import sys\nfrom PIL import Image\nfor p in sys.argv[1:]:\n"
                       "    Image.new('RGB', (48, 32), (60, 90, 30)).save(p, quality=90)\n";
  // The script lies beside the first picture, so the list must not be empty and that folder has to
  // exist.
  const std::string scriptPath = paths.front() + ".py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python reads it.
  std::ofstream(scriptPath) << script;
  std::string command = "/usr/bin/python3 " + test::shellQuoted(scriptPath);
  for (const std::string& p : paths) command += " " + test::shellQuoted(p);
  const bool ok = test::runCommand(command);
  // Removed whether or not the command succeeded, so that only pictures remain in a folder that a
  // test opens afterwards.
  std::filesystem::remove(scriptPath);
  return ok;
}

// Gives each test its own scratch folder and composer window, while the application and the core
// are started once for the whole suite. The label filter lives in the user defaults and would
// outlast a test, so its key is removed both before and after.
class ComposerBrowsing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void SetUp() override {
    // A failed assertion here ends the set-up and the test body does not run, so a missing tool is
    // reported by name instead of as a string of odd failures.
    ASSERT_TRUE(test::havePillow()) << "Debian's python3-pil is needed";
    ASSERT_TRUE(test::haveTool("exiftool")) << "exiftool is needed";
    UserDefaults::standardUserDefaults().removeObjectForKey(kODAdjustmentsBrowserFilterByLabelsKey);
    composer_ = std::make_unique<ODAdjustmentsComposerWindowController>();
    composer_->resize(1100, 720);
  }
  void TearDown() override {
    // The composer goes first, so the key is removed when no window is left to use it.
    composer_.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey(kODAdjustmentsBrowserFilterByLabelsKey);
  }
  // Polls until the condition holds: each round handles events for up to 20 ms, waits for the
  // composer to be idle and then sleeps 10 ms. Returning false means the time ran out, so callers
  // assert on the result where they depend on it.
  bool settle(const std::function<bool()>& until, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      composer_->waitForIdle();
      if (until()) return true;
      usleep(10000);
    }
    // One last look after the time is up, so a condition met during the final round still counts.
    return until();
  }
  // A folder of n pictures shown in the composer, the first one loaded.
  std::vector<std::string> openFolderOf(int n) {
    // The folder's name is fixed, so a test is meant to call this once. On failure it returns an
    // empty list, which the callers catch by asserting the size.
    const std::string folder = folder_.file("pictures");
    std::filesystem::create_directory(folder);
    std::vector<std::string> photos;
    for (int i = 0; i < n; ++i) photos.push_back(folder + "/p" + std::to_string(i) + ".jpg");
    if (!writePhotos(photos)) return {};
    composer_->show();
    composer_->openFolderUrl(folder);
    composer_->waitForIdle();
    if (!settle([&] { return strip()->numberOfItems() == n && composer_->imageLoaded(); }, 5000)) return {};
    return photos;
  }
  ODImageAdjustmentBrowserView* strip() { return composer_->browserView(); }
  // Waits after the key, so that the work it started is finished before the test reads the result.
  void key(int k) {
    QTest::keyClick(strip(), Qt::Key(k));
    composer_->waitForIdle();
  }

  // Declared ahead of the composer, so the folder outlives the window that shows its files.
  test::ScratchFolder folder_;
  std::unique_ptr<ODAdjustmentsComposerWindowController> composer_;
};

TEST_F(ComposerBrowsing, TheStripIsOneRowAsTallAsItselfAndScrollsSideways) {
  const auto photos = openFolderOf(12);
  ASSERT_EQ(photos.size(), 12u);
  ODImageAdjustmentBrowserView* s = strip();
  EXPECT_EQ(s->rowsCount(), 1);
  EXPECT_EQ(s->columnsCount(), 12);
  EXPECT_EQ(s->cellHeight(), s->viewport()->height());
  EXPECT_EQ(s->frameSize().height(), s->viewport()->height());
  // Every cell shares the row; the next cell starts where the last one ends.
  const QRectF first = s->rectForItemWithIndex(0), second = s->rectForItemWithIndex(1);
  EXPECT_EQ(first.top(), second.top());
  EXPECT_NEAR(second.left() - first.left(), s->cellWidth(), 1);

  // Narrow: the strip is as wide as its cells and scrolls; wide, it takes the visible width.
  composer_->resize(500, 720);
  // The new size takes effect through events, so the test waits until the viewport is really
  // narrower than the twelve cells.
  ASSERT_TRUE(settle([&] { return s->viewport()->width() < 12 * s->cellWidth(); }, 2000));
  // The cell width can be fractional, so the strip's whole-pixel width is the total rounded up.
  EXPECT_EQ(s->frameSize().width(), std::ceil(12 * s->cellWidth()));
  EXPECT_GT(s->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(s->verticalScrollBar()->maximum(), 0);

  // A vertical wheel movement scrolls the strip sideways.
  const int before = s->visibleX();
  // The pixel delta is empty and the angle delta is -240, two usual wheel notches of 120
  // downwards.
  QWheelEvent down(QPointF(20, 20), s->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -240),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(s->viewport(), &down);
  EXPECT_GT(s->visibleX(), before);
  EXPECT_EQ(s->verticalScrollBar()->value(), 0);

  // The last picture chosen by the arrow scrolls into view.
  composer_->setUrl(photos[10]);
  composer_->waitForIdle();
  key(Qt::Key_Right);
  EXPECT_EQ(composer_->url(), photos[11]);
  const QRectF last = s->rectForItemWithIndex(11);
  // The cell's rectangle is in strip coordinates, so the visible edge is the scroll offset plus
  // the viewport's width; one pixel is allowed for rounding.
  EXPECT_LE(last.right(), s->visibleX() + s->viewport()->width() + 1);

  composer_->resize(1400, 720);
  ASSERT_TRUE(settle([&] { return s->viewport()->width() > 12 * s->cellWidth(); }, 2000));
  EXPECT_EQ(s->frameSize().width(), s->viewport()->width());
}

TEST_F(ComposerBrowsing, ArrowsWrapAndARefusingDelegateKeepsTheSelection) {
  const auto photos = openFolderOf(3);
  ASSERT_EQ(photos.size(), 3u);
  composer_->setUrl(photos[2]);
  composer_->waitForIdle();
  key(Qt::Key_Right);  // the last wraps to the first
  EXPECT_EQ(composer_->url(), photos[0]);
  key(Qt::Key_Left);  // the first wraps to the last
  EXPECT_EQ(composer_->url(), photos[2]);
  key(Qt::Key_Up);  // no rows to move between
  key(Qt::Key_Down);
  EXPECT_EQ(composer_->url(), photos[2]);

  // Refuses each change and counts the calls: a refused change must ask once and must not report a
  // changed selection.
  struct Refusing : ODImageAdjustmentBrowserViewDelegate {
    int asked = 0, told = 0;
    bool selectionWillChangeInView(ODImageAdjustmentBrowserView&, std::int64_t) override { return ++asked, false; }
    void selectionDidChangeInView(ODImageAdjustmentBrowserView&) override { ++told; }
  } refusing;
  strip()->setViewDelegate(&refusing);
  key(Qt::Key_Right);
  const QRectF cell = strip()->imageRectForItemWithIndex(1);
  // The cell's rectangle ignores scrolling, so the offset is taken off to get the point in the
  // viewport.
  QTest::mouseClick(strip()->viewport(), Qt::LeftButton, {},
                    (cell.center() - QPointF(strip()->visibleX(), 0)).toPoint());
  // The composer becomes the delegate again before the checks, because the rest of the test needs
  // its normal handling.
  strip()->setViewDelegate(composer_.get());
  // The arrow key and the click each asked once.
  EXPECT_EQ(refusing.asked, 2);
  EXPECT_EQ(refusing.told, 0);
  ASSERT_EQ(strip()->selectedItems().size(), 1u);
  EXPECT_EQ(strip()->selectedItems().front()->url(), photos[2]);

  // A click on the selected picture's title renames nothing.
  const QRectF selected = strip()->rectForItemWithIndex(2);
  // Six points above the cell's lower edge, where the title is drawn.
  const QPointF title(selected.center().x() - strip()->visibleX(), selected.bottom() - 6);
  QTest::mouseClick(strip()->viewport(), Qt::LeftButton, {}, title.toPoint());
  QCoreApplication::processEvents();
  EXPECT_EQ(strip()->editingItemIndex(), kODBrowserNotFound);
  EXPECT_EQ(composer_->url(), photos[2]);
}

TEST_F(ComposerBrowsing, TheFilterNarrowsTheStripToTheRatedPictures) {
  const auto photos = openFolderOf(5);
  ASSERT_EQ(photos.size(), 5u);
  // Ratings of 3, 5 and 2 go to p1, p3 and p4, while p0 and p2 stay unrated. A minimum of 3 must
  // therefore keep p1 and p3 and drop p4 along with the unrated ones.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=3 " + test::shellQuoted(photos[1])));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=5 " + test::shellQuoted(photos[3])));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=2 " + test::shellQuoted(photos[4])));
  // The strip learns of the outside changes and reads the ratings again.
  composer_->itemDataSource()->refreshItems();
  ODAdjustmentsBrowserFilterController* filter = composer_->browserFilterController();
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->filterPopup()->text(), "Show All");

  filter->itemAtPosition(4)->trigger();  // "★★★ or better"
  // Position 1 stands for all ratings, so position 4 means a minimum of 4 - 1 = 3.
  EXPECT_EQ(composer_->itemDataSource()->filterByRating(), 3);
  const auto shown = [&] {
    std::vector<std::string> names;
    for (const ODItem::Ptr& item : *composer_->itemDataSource()->sortedItems()) names.push_back(item->fileName());
    return names;
  };
  EXPECT_TRUE(settle([&] { return strip()->numberOfItems() == 2; }, 5000)) << strip()->numberOfItems();
  EXPECT_EQ(shown(), (std::vector<std::string>{"p1.jpg", "p3.jpg"}));
  // Assistive tools see the same pictures as the strip's list items.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(strip());
  // The accessible list must follow the filter too: two children in the strip's order, with an
  // index that leads back to the same child.
  ASSERT_TRUE(list);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), "Pictures");
  ASSERT_EQ(list->childCount(), 2);
  EXPECT_EQ(list->child(1)->text(QAccessible::Name).toStdString(), composer_->itemDataSource()->sortedItems()->at(1)->displayName());
  EXPECT_EQ(list->child(1)->role(), QAccessible::ListItem);
  EXPECT_EQ(list->indexOfChild(list->child(1)), 1);
  EXPECT_EQ(filter->filterPopup()->text(), "Filter by Rating");
  // Called directly, it sets the marks as an opening menu would, without a popup on the screen.
  filter->menuWillOpen();
  EXPECT_TRUE(filter->itemAtPosition(4)->isChecked());
  EXPECT_FALSE(filter->itemAtPosition(1)->isChecked());
  // The rating choice left the labels alone, so "All labels" is still on.
  EXPECT_TRUE(filter->itemAtPosition(7)->isChecked());

  // A label cell: label 3 alone, with the rating filter a complex one.
  filter->labelCell(3)->click();
  // The mask has one bit per tag, so tag 3 alone is 1 << 3 = 8.
  EXPECT_EQ(filter->labels(), 8);
  EXPECT_EQ(composer_->itemDataSource()->filterByLabel(), 8);
  EXPECT_EQ(filter->filterPopup()->text(), "Complex Filter");
  EXPECT_FALSE(filter->itemAtPosition(7)->isChecked());
  filter->itemAtPosition(7)->trigger();  // "All labels": every cell
  // All eight bits set: 2^8 - 1 = 255.
  EXPECT_EQ(filter->labels(), 255);
  for (int tag = 0; tag < ODAdjustmentsBrowserFilterController::kLabelCells; ++tag)
    EXPECT_TRUE(filter->labelCell(tag)->isChecked()) << tag;
  filter->itemAtPosition(1)->trigger();  // "All ratings"
  // With every label and every rating admitted nothing is filtered any more, so the title falls
  // back to its first text.
  EXPECT_EQ(filter->filterPopup()->text(), "Show All");
  EXPECT_TRUE(settle([&] { return strip()->numberOfItems() == 5; }, 5000)) << strip()->numberOfItems();
}

// Returns a borrowed pointer to the controller, which the composer keeps; null when it has none of
// this class.
ODHighlightsShadowsImageAdjustmentController* highlightsShadowsOf(ODAdjustmentsComposerWindowController& composer) {
  for (auto& c : composer.effectControllers())
    if (auto* hs = dynamic_cast<ODHighlightsShadowsImageAdjustmentController*>(c.get())) return hs;
  return nullptr;
}

// Reads the saved value from the file and not from the window. With -s3 exiftool prints the bare
// value, and a file without the tag gives an empty string, which the tests take as "nothing was
// saved".
std::string shadowsInXMP(const std::string& path) {
  bool ok = false;
  std::string out = test::captureCommand("exiftool -s3 -XMP-od:Shadows " + test::shellQuoted(path), &ok);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST_F(ComposerBrowsing, LosingFocusSavesAWritableFileAndComesBackToTheCropTool) {
  const auto photos = openFolderOf(2);
  ASSERT_EQ(photos.size(), 2u);
  ASSERT_TRUE(QTest::qWaitForWindowActive(composer_.get()));
  auto* hs = highlightsShadowsOf(*composer_);
  ASSERT_TRUE(hs);

  // A dialog of the composer's own takes the focus: nothing is saved for it.
  hs->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.25);
  {
    // The composer is the dialog's parent, which is what sets this dialog apart from the
    // parentless window used further down.
    QDialog own(composer_.get());
    own.show();
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    composer_->waitForIdle();
    EXPECT_TRUE(composer_->hasChanges());
  }
  composer_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(composer_.get()));

  // Another window: the changes are saved without a question, the crop tool back on.
  composer_->setCurrentTool(1);
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(settle([&] { return !composer_->hasChanges(); }, 5000));
  // The value is written with six decimals, so 0.25 is compared as this exact text.
  EXPECT_EQ(shadowsInXMP(photos[0]), "0.250000");
  EXPECT_EQ(composer_->currentTool(), 1);
  EXPECT_FALSE(composer_->lockedDocumentAlert());

  // A file that counts as locked (it has no item in the strip; permissions do not hold
  // for every user): nothing saved, nothing asked.
  composer_->setCurrentTool(0);
  composer_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(composer_.get()));
  const std::string elsewhere = folder_.file("elsewhere");
  std::filesystem::create_directory(elsewhere);
  const std::string lone = elsewhere + "/lone.jpg";
  ASSERT_TRUE(writePhotos({lone}));
  // The picture lies outside the folder that the strip shows, so it has no item there and counts
  // as locked.
  composer_->setUrl(lone);
  ASSERT_TRUE(settle([&] { return composer_->imageLoaded(); }, 5000));
  // The same controller serves the newly loaded picture, so the pointer found at the start is
  // still good here.
  hs->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.5);
  ASSERT_TRUE(composer_->documentIsLocked());
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  composer_->waitForIdle();
  EXPECT_TRUE(composer_->hasChanges());
  EXPECT_FALSE(composer_->lockedDocumentAlert());
  // An empty answer shows that the file got no settings when the focus went away.
  EXPECT_EQ(shadowsInXMP(lone), "");

  // Leaving it asks; the alert keeps the strip's index it goes to, cleared when it ends.
  composer_->nextImage();
  ASSERT_TRUE(composer_->lockedDocumentAlert());
  // A step through the strip is remembered as an index, here 1, and the URL stays empty; opening a
  // path further down fills the URL instead.
  EXPECT_EQ(composer_->alertNumber(), std::optional<std::int64_t>(1));
  EXPECT_FALSE(composer_->alertURL());
  // The buttons are found by their text. Cancel drops the remembered goal and stays on the same
  // picture.
  for (QAbstractButton* button : composer_->lockedDocumentAlert()->buttons())
    if (button->text() == "Cancel") button->click();
  composer_->waitForIdle();
  EXPECT_FALSE(composer_->alertNumber());
  EXPECT_EQ(composer_->url(), lone);
  composer_->openUrl(photos[1]);
  ASSERT_TRUE(composer_->lockedDocumentAlert());
  EXPECT_EQ(composer_->alertURL(), std::optional<std::string>(photos[1]));
  for (QAbstractButton* button : composer_->lockedDocumentAlert()->buttons())
    if (button->text() == "Discard") button->click();
  // Discard goes on to the remembered URL, and loading takes a while, so both the URL and the
  // loaded image are awaited.
  EXPECT_TRUE(settle([&] { return composer_->url() == photos[1] && composer_->imageLoaded(); }, 5000));
  EXPECT_FALSE(composer_->alertURL());
  EXPECT_EQ(shadowsInXMP(lone), "");
}

TEST_F(ComposerBrowsing, TheStripsContextMenuRatesTheShownPicture) {
  const auto photos = openFolderOf(2);
  ASSERT_EQ(photos.size(), 2u);
  bool clicked = false;
  // The timer has to be set before the event is sent: it fires while the menu is open, inside the
  // sendEvent call, and "clicked" is checked as soon as that call returns.
  QTimer::singleShot(50, [&] {
    if (QWidget* row = composer_->ratingMatrixForMenu()) {
      const auto stars = row->findChildren<QToolButton*>();
      if (stars.size() == 5) {
        // Five stars counted from 0, so index 3 is the fourth star and gives a rating of 4.
        stars[3]->click();
        clicked = true;
      }
    }
    // Closes the menu even if no star was found, so that the test goes on to its assertion and
    // does not wait in an open menu.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), strip()->viewport()->mapToGlobal(QPoint(10, 10)));
  QCoreApplication::sendEvent(strip()->viewport(), &event);
  ASSERT_TRUE(clicked);
  EXPECT_EQ(composer_->fileRating(), 4);
  bool ok = false;
  std::string rating = test::captureCommand("exiftool -s3 -XMP:Rating " + test::shellQuoted(photos[0]), &ok);
  // Only the first character is compared, because the tool's output may end in a line break.
  EXPECT_EQ(rating.substr(0, 1), "4") << rating;
}

// The menu's items as its opening validates them: text to enabled.
std::map<std::string, bool> menuStates(QMainWindow& window, const QString& title) {
  std::map<std::string, bool> states;
  for (QAction* top : window.menuBar()->actions()) {
    if (top->text() != title || !top->menu()) continue;
    // Sends the signal that an opening menu sends, so the items are validated without showing the
    // menu. The enabled flags are read only after that.
    emit top->menu()->aboutToShow();
    for (QAction* a : top->menu()->actions())
      if (!a->isSeparator()) states[a->text().toStdString()] = a->isEnabled();
  }
  return states;
}

TEST_F(ComposerBrowsing, ItemsThatWouldChangeNothingAreDisabled) {
  const auto photos = openFolderOf(3);
  ASSERT_EQ(photos.size(), 3u);
  ODHighlightsShadowsImageAdjustmentController* shadows = nullptr;
  for (const auto& c : composer_->effectControllers())
    if (auto* hs = dynamic_cast<ODHighlightsShadowsImageAdjustmentController*>(c.get())) shadows = hs;
  ASSERT_NE(shadows, nullptr);
  // The steps build on each other: each acts on the state that the one before it left, so their
  // order matters. The four flags are what the menus must show afterwards; raising the shadows on
  // the first picture, for example, enables Next, Revert and Reset All but not Previous.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool previous, next, revert, resetAll;
  } steps[] = {
      {"the first picture, as loaded", [] {}, false, true, false, false},
      {"its shadows raised",
       [&] { shadows->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.3); }, false, true, true,
       true},
      {"reverted to the saved settings", [&] { composer_->revertToSaved(); }, false, true, false, false},
      {"the last picture", [&] {
         // Loading is awaited within the step, so the menus are read with the last picture in
         // place.
         composer_->setUrl(photos[2]);
         composer_->waitForIdle();
         settle([&] { return composer_->imageLoaded(); }, 5000);
       }, true, false, false, false},
      {"an adjustment switched off", [&] { composer_->imageEffects().effects().back()->setIsActive(false); }, true,
       false, false, true},
      {"every adjustment reset", [&] { composer_->resetAll(); }, true, false, true, false},
  };
  for (const Step& step : steps) {
    step.act();
    // The menus are read again after each step, since the enabled flags are a snapshot.
    auto go = menuStates(*composer_, "Go"), file = menuStates(*composer_, "File"), edit = menuStates(*composer_, "Edit");
    EXPECT_EQ(go["Previous Image"], step.previous) << step.what;
    EXPECT_EQ(go["Next Image"], step.next) << step.what;
    // Saving and going on needs a next picture as well, so it shares the flag with "Next Image".
    EXPECT_EQ(go["Save and Next Image"], step.next) << step.what;
    EXPECT_EQ(file["Revert to Saved"], step.revert) << step.what;
    EXPECT_EQ(edit["Reset All"], step.resetAll) << step.what;
  }
}

// Every item of the composer's menus and of its presets menu is enabled or says which
// state enables it: with no picture, on the first of three, with a change, on the last.
TEST_F(ComposerBrowsing, EveryDisabledItemSaysWhichStateEnablesIt) {
  // Walks the menu bar and a newly built presets menu into one list and then checks the reasons.
  // The state's name is passed along to identify the stage that was checked.
  const auto walkAll = [this](const char* state) {
    test::MenuWalk walk = test::walkMenuBar(composer_->menuBar());
    // The caller owns the built menu, so the unique pointer deletes it when the walk is over.
    std::unique_ptr<QMenu> presets(composer_->buildPresetsMenu(nullptr));
    test::walkMenu(presets.get(), QStringLiteral("presets menu"), walk);
    test::expectEveryReason(state, walk);
  };
  walkAll("no picture");
  const auto photos = openFolderOf(3);
  ASSERT_EQ(photos.size(), 3u);
  walkAll("the first picture");
  for (const auto& c : composer_->effectControllers())
    if (auto* hs = dynamic_cast<ODHighlightsShadowsImageAdjustmentController*>(c.get()))
      hs->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.3);
  walkAll("its shadows raised");
  composer_->revertToSaved();
  composer_->setUrl(photos[2]);
  composer_->waitForIdle();
  ASSERT_TRUE(settle([&] { return composer_->imageLoaded(); }, 5000));
  walkAll("the last picture");
}

TEST_F(ComposerBrowsing, AFolderOpensAtTheFirstPictureTheStripShows) {
  const std::string folder = folder_.file("rated");
  std::filesystem::create_directory(folder);
  const std::vector<std::string> photos = {folder + "/a.jpg", folder + "/b.jpg", folder + "/c.jpg"};
  ASSERT_TRUE(writePhotos(photos));
  // b and c get a rating of 4 and a gets none, so a minimum of 3 leaves two pictures, with b as
  // the first.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=4 " + test::shellQuoted(photos[1]) + " " +
                               test::shellQuoted(photos[2])));
  // The strip filtered to 3 stars or better: the unrated first file is not among its pictures.
  composer_->browserFilterController()->filterByRatingDidChange(4);
  // The filter is set before the folder is opened, so the first picture must be chosen from the
  // filtered strip and not from the folder's full list.
  composer_->show();
  composer_->openFolderUrl(folder);
  ASSERT_TRUE(settle([&] { return composer_->imageLoaded() && strip()->numberOfItems() == 2; }, 5000));
  EXPECT_EQ(composer_->url(), photos[1]);
  ASSERT_EQ(strip()->selectedItems().size(), 1u);
  EXPECT_EQ(strip()->selectedItems().front()->url(), photos[1]);
  // The opened picture has an item in the strip, so it does not count as locked.
  EXPECT_FALSE(composer_->documentIsLocked());
}

TEST(AdjustmentTextField, IgnoresClicksAndKeepsItsHeight) {
  ensureTestApplication();
  ODAdjustmentTextField field;
  field.setText("1200");
  // Asks for a height of 40 on purpose: the fixed height must win and keep the field at 22.
  field.resize(80, 40);
  field.show();
  EXPECT_EQ(field.height(), ODAdjustmentTextField::kHeight);
  EXPECT_EQ(field.sizeHint().height(), 22);
  // Starts the cursor at 0, so a click at x = 60 that reached the line edit would move it, and a
  // double click would select the number.
  field.setCursorPosition(0);
  QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(60, 10));
  QTest::mouseDClick(&field, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(field.cursorPosition(), 0);
  EXPECT_TRUE(field.selectedText().isEmpty());
  EXPECT_FALSE(field.hasFocus());
  EXPECT_EQ(field.alignmentRectInsets(), QMargins());
}

// Compares pieces by address as well as by content: each picture of the cell must be the very
// object that the lookup by name returns, and the name must lead to a picture that is really
// there.
TEST(AdjustmentsZoomSliderCell, DrawsWithTheComposersOwnPictures) {
  ensureTestApplication();
  const ODAdjustmentsZoomSliderCell cell;
  const ODZoomSliderCell plain;
  const std::pair<const ODKitImage*, const char*> pieces[] = {
      {&cell.startCapImage(), "Zoom_slider_L_Digital"},
      {&cell.endCapImage(), "Zoom_slider_R_Digital"},
      {&cell.centerFillImage(), "Zoom_slider_center_Digital"},
      {&cell.normalKnobImage(), "Zoom_slider_toddler_Digital"},
      {&cell.highlightedKnobImage(), "Zoom_slider_toddler_pressed_Digital"},
  };
  for (const auto& [image, name] : pieces) {
    EXPECT_EQ(image, &drawnImage(name)) << name;
    EXPECT_FALSE(image->isNull()) << name << " is not among the resources";
  }
  // The composer's start cap must be a different picture object from the plain slider's, though
  // the sizes below have to agree.
  EXPECT_NE(&cell.startCapImage(), &plain.startCapImage());
  // The pieces line up with the plain slider's, so the knob and bar keep their places.
  EXPECT_EQ(cell.normalKnobImage().size, plain.normalKnobImage().size);
  EXPECT_EQ(cell.startCapImage().size, plain.startCapImage().size);
}

}  // namespace
}  // namespace od
