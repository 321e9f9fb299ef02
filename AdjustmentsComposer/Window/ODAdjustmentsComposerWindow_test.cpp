/*
 * Exercises the adjustments composer window against real picture files: it writes photos with
 * Pillow, drives the controller, its list, its strip and its editor fields, and reads the results
 * back from the files with exiftool or by hash. The fixture gives each test a new controller and a
 * scratch folder, while the application, the core and the user defaults are shared by the whole
 * process. Loads, saves and file notices arrive through the event loop, so a test acts, lets the
 * composer become idle or settle, and only then compares. Many tests take the count of started
 * loads beforehand, since a reload that should not have happened is otherwise invisible.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Window/ODAdjustmentsComposerViews.h"
#include "AdjustmentsComposer/Window/ODAdjustmentsComposerWindowController.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include <QPushButton>
#include <QSpinBox>
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "tests/CoreContextSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Pillow writes the fixtures: a dark gradient with a marked corner, optionally with an XMP
// packet of the caller's bytes in the JPEG's APP1 segment.
bool writePhoto(const std::string& path, int width, int height, const std::string& xmpBytesPython = "b''") {
  // The caller's XMP text is pasted in as Python source, so it has to be an expression that yields
  // bytes; the default b'' is falsy and adds no packet. The ending of the path picks the format:
  // PNG puts the packet in a text chunk, BMP drops it, and any other name goes to the branch that
  // saves with a quality of 92.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.new('RGB', (" + std::to_string(width) + ", " + std::to_string(height) + "), (30, 40, 20))\n"
      "im.paste((250, 250, 0), (0, 0, 8, 6))\n"
      "x = " + xmpBytesPython + "\n"
      "if sys.argv[1].endswith('.png'):\n"
      "    from PIL import PngImagePlugin\n"
      "    info = PngImagePlugin.PngInfo()\n"
      "    if x: info.add_itxt('XML:com.adobe.xmp', x.decode())\n"
      "    im.save(sys.argv[1], pnginfo=info)\n"
      "elif sys.argv[1].endswith('.bmp'):\n"
      "    im.save(sys.argv[1])\n"
      "else:\n"
      "    kw = {'xmp': x} if x else {}\n"
      "    im.save(sys.argv[1], quality=92, **kw)\n";
  // The script stays beside the picture after the run. A test that needs only its pictures in the
  // folder has to remove this .py file itself.
  const std::string scriptPath = path + ".py";
  // The stream is a temporary, destroyed at the end of the statement, so the script is flushed and
  // closed before Python opens it on the next line.
  std::ofstream(scriptPath) << script;
  return test::runCommand("/usr/bin/python3 " + test::shellQuoted(scriptPath) + " " + test::shellQuoted(path));
}

// Reads a tag back through a separate program, so a value counts only once it is in the file and
// not merely in the composer's memory. With -s3 exiftool prints the bare value, and a tag that is
// absent prints nothing. An empty result therefore means "not written", which the tests on
// discarded changes rely on.
std::string exiftoolTag(const std::string& path, const std::string& tag, const std::string& group = "XMP-od") {
  bool ok = false;
  std::string out =
      test::captureCommand("exiftool -s3 -" + group + ":" + tag + " " + test::shellQuoted(path), &ok);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

class ComposerWindow : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The application object comes first because Qt
  // allows no widget before it, and the composer is a widget.
  static void SetUpTestSuite() {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void SetUp() override {
    ASSERT_TRUE(test::havePillow()) << "Debian's python3-pil is needed";
    ASSERT_TRUE(test::haveTool("exiftool")) << "exiftool is needed";
    // The defaults outlive a single test, so a zoom stored by an earlier one would be picked up
    // here. It has to go before the controller is built, as the tests count on a start at exactly
    // 1.0.
    UserDefaults::standardUserDefaults().removeObjectForKey("ODImageAdjustmentsZoom");
    composer_ = std::make_unique<ODAdjustmentsComposerWindowController>();
  }
  // Destroys the window while the scratch folder still exists, so the folder's removal is not seen
  // by a composer that still watches a file in it.
  void TearDown() override { composer_.reset(); }

  // Goes through setUrl, which shows a picture without pointing the strip at its folder; the tests
  // that need the strip call openUrl instead. On return the load has either succeeded or failed,
  // so the state can be compared at once.
  void open(const std::string& path) {
    composer_->setUrl(path);
    composer_->waitForIdle();
  }
  // Lets file notices arrive for a while, or until the condition holds.
  bool settle(const std::function<bool()>& until, int milliseconds) {
    // Each round handles pending events, waits for work those events started, and only then tests
    // the condition, so a reload set off by a notice is finished when it is judged. With a null
    // condition the loop runs its full time and returns true: that is how tests give an unwanted
    // reload or question the chance to appear. The condition is tried once more after the time is
    // up.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      composer_->waitForIdle();
      if (until && until()) return true;
      usleep(10000);
    }
    return until ? until() : true;
  }
  // The pointer is borrowed from the composer's own list of controllers. It dies with the
  // composer, so it must be fetched again after composer_ is replaced. It is null if no controller
  // has this type.
  ODHighlightsShadowsImageAdjustmentController* highlightsShadows() {
    for (auto& c : composer_->effectControllers())
      if (auto* hs = dynamic_cast<ODHighlightsShadowsImageAdjustmentController*>(c.get())) return hs;
    return nullptr;
  }

  // Declared before composer_, so that even without TearDown the members' reverse order of
  // destruction would end the window before its folder.
  test::ScratchFolder folder_;
  std::unique_ptr<ODAdjustmentsComposerWindowController> composer_;
};

TEST_F(ComposerWindow, FreshStackAndSelectionRules) {
  // The order matters here, not just the set: the effects are compared as a sequence, starting
  // with type 9 and then 5. The controllers and the rows of the list must number nine as well, one
  // for each effect.
  std::vector<unsigned> types;
  for (const auto& effect : composer_->imageEffects().effects()) types.push_back(effect->effectType());
  EXPECT_EQ(types, (std::vector<unsigned>{9, 5, 1, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(composer_->effectControllers().size(), 9u);
  EXPECT_EQ(composer_->imageAdjustmentListView()->items().size(), 9u);
  EXPECT_EQ(composer_->zoom(), 1.0) << "no stored zoom";

  const std::string photo = folder_.file("a.jpg");
  ASSERT_TRUE(writePhoto(photo, 64, 48));
  open(photo);
  ASSERT_TRUE(composer_->imageLoaded());
  EXPECT_EQ(composer_->windowTitle(), QString::fromUtf8("Varnel \u23AF a.jpg"));
  EXPECT_EQ(composer_->imageView()->image().width(), 64);
  // Taken after the first load, so the next two steps can show that neither the same path nor a
  // folder starts another one. The folder still changes something: the picture shown before is
  // gone.
  const int loads = composer_->loadsStarted();
  open(photo);  // the picture already shown
  EXPECT_EQ(composer_->loadsStarted(), loads);
  open(folder_.path());  // a folder clears and loads nothing
  EXPECT_FALSE(composer_->imageLoaded());
  EXPECT_EQ(composer_->loadsStarted(), loads);
  EXPECT_EQ(composer_->updateCount(), 0);
}

TEST_F(ComposerWindow, SaveWritesOnlyTheXMPAndReopensWithTheSameValues) {
  const std::string photo = folder_.file("b.jpg");
  ASSERT_TRUE(writePhoto(photo, 80, 60));
  open(photo);
  auto* hs = highlightsShadows();
  ASSERT_TRUE(hs);
  // Goes through the controller, the same way an editor does, so the change is registered as
  // unsaved. Writing into the effect directly would leave out that part.
  hs->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.35);
  EXPECT_TRUE(composer_->hasChanges());
  const int loads = composer_->loadsStarted();
  composer_->saveEffects();
  composer_->waitForIdle();
  EXPECT_FALSE(composer_->hasChanges());
  EXPECT_EQ(exiftoolTag(photo, "UnappliedEffects"), "True");
  // The tag arrives as text and is parsed back. The narrow tolerance means the written form must
  // keep 0.35 practically exact, not rounded to a few digits for display.
  EXPECT_NEAR(std::stod(exiftoolTag(photo, "Shadows")), 0.35, 1e-9);
  // The composer's own write is no outside change.
  settle(nullptr, 400);
  EXPECT_EQ(composer_->loadsStarted(), loads);

  // The new controller shares no adjustments with the old one, so whatever it shows must have come
  // from the file. The old hs pointer is dead after this assignment, which is why it is fetched
  // again below.
  composer_ = std::make_unique<ODAdjustmentsComposerWindowController>();
  open(photo);
  hs = highlightsShadows();
  EXPECT_NEAR(hs->value(ODHighlightsShadowsImageAdjustmentController::kShadowsTag), 0.35, 1e-9);
  // Values read from the file are the saved state and not an edit. If loading them counted as a
  // change, merely looking at a picture would lead to a write.
  EXPECT_FALSE(composer_->hasChanges());
}

TEST_F(ComposerWindow, OutsideChangesReloadOnlyForNewContent) {
  const std::string photo = folder_.file("c.jpg");
  ASSERT_TRUE(writePhoto(photo, 40, 30));
  open(photo);
  const int loads = composer_->loadsStarted();
  // An attribute set from outside gives a notice but no new content date.
  if (setxattr(photo.c_str(), "user.test", "1", 1, 0) == 0) {
    // Reached only where the file system accepts user attributes; elsewhere this part is skipped.
    // The full wait is needed because the expected result is that nothing happens.
    settle(nullptr, 400);
    EXPECT_EQ(composer_->loadsStarted(), loads);
  }
  // Another process writes new content.
  usleep(20000);
  // The pause before this gives the new content a later modification time than the first write.
  // The width goes from 40 to 50, so the shown image itself tells which version was loaded.
  ASSERT_TRUE(writePhoto(photo, 50, 30));
  EXPECT_TRUE(settle([&] { return composer_->imageLoaded() && composer_->imageView()->image().width() == 50; }, 5000));
  // Waits on after the new picture has appeared. One rewrite may give several notices, and a
  // second reload would come only now and make the count loads + 2.
  settle(nullptr, 300);
  EXPECT_EQ(composer_->loadsStarted(), loads + 1);
  // Deleting the file empties the window.
  std::filesystem::remove(photo);
  EXPECT_TRUE(settle([&] { return composer_->url().empty(); }, 5000));
  EXPECT_FALSE(composer_->imageLoaded());
}

// Another program's write under unsaved adjustments asks; Escape and the window manager's
// close keep the adjustments (no reload), Reload lets them go and shows the new file. A
// quit while the question is up waits for its answer. Kept adjustments are saved over
// the other program's metadata, which stays.
TEST_F(ComposerWindow, AnOutsideChangeUnderUnsavedAdjustmentsAsks) {
  // An answer is either one of the two words handled specially below, "Escape" and "close", or the
  // exact text of a button to click. The last case is the only one that gives up the adjustments.
  struct Case {
    const char* answer;
    bool reloads;
  } cases[] = {{"Escape", false}, {"close", false}, {"Keep My Changes", false}, {"Reload", true}};
  int width = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The width doubles as the file's name, so the rounds use o40.jpg, o60.jpg, o80.jpg and
    // o100.jpg and no notice for one round's file can be mistaken for another's. The outside
    // rewrite is always 10 wider: in the first round 40 becomes 50.
    const std::string photo = folder_.file(std::string("o") + std::to_string(width) + ".jpg");
    ASSERT_TRUE(writePhoto(photo, width, 30));
    open(photo);
    ASSERT_TRUE(composer_->imageLoaded());
    highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.4);
    ASSERT_TRUE(composer_->hasChanges());
    const int loads = composer_->loadsStarted();
    usleep(20000);
    ASSERT_TRUE(writePhoto(photo, width + 10, 30));
    // This second outside write comes on top of the new pixels, so the file now holds both a new
    // picture and foreign metadata. The Headline is the mark by which the later checks see whether
    // the composer's save kept what the other program wrote.
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-photoshop:Headline=Theirs " +
                                 test::shellQuoted(photo)));
    ASSERT_EQ(exiftoolTag(photo, "Headline", "XMP-photoshop"), "Theirs");
    ASSERT_TRUE(settle([&] { return composer_->outsideChangeAlert() != nullptr; }, 5000)) << "nothing asked";
    QMessageBox* alert = composer_->outsideChangeAlert();
    // The answer must come back at once with the question still open. The next check compares the
    // pointer, so the quit may neither close the alert nor put a second one in its place.
    EXPECT_FALSE(composer_->mayTerminate()) << "a quit went on past the question";
    EXPECT_EQ(composer_->outsideChangeAlert(), alert);
    EXPECT_EQ(exiftoolTag(photo, "Headline", "XMP-photoshop"), "Theirs") << "the quit wrote before the answer";
    EXPECT_EQ(alert->text(), QString::fromStdString("The file \u201C" + std::filesystem::path(photo).filename().string() +
                                                    "\u201D has been changed by another program."));
    EXPECT_EQ(composer_->loadsStarted(), loads) << "reloaded before the answer";
    // Wrapped in std::string because comparing two C strings with == would compare their
    // addresses.
    if (std::string(c.answer) == "Escape") {
      QTest::keyClick(alert, Qt::Key_Escape);
    } else if (std::string(c.answer) == "close") {
      alert->close();
    } else {
      for (QAbstractButton* b : alert->buttons())
        if (b->text() == c.answer) b->click();
    }
    settle([&] { return composer_->outsideChangeAlert() == nullptr; }, 2000);
    ASSERT_EQ(composer_->outsideChangeAlert(), nullptr);
    settle(nullptr, 300);
    // Traced for the two outcomes: in the first round (Escape, width 40) the changes stay, the
    // load count stays and the image is still 40 wide; in the last (Reload, width 100) the changes
    // are gone, one load was added and the image is 110 wide.
    EXPECT_EQ(composer_->hasChanges(), !c.reloads);
    EXPECT_EQ(composer_->loadsStarted(), c.reloads ? loads + 1 : loads);
    EXPECT_EQ(composer_->imageView()->image().width(), c.reloads ? width + 10 : width);
    if (!c.reloads) {
      EXPECT_NEAR(highlightsShadows()->value(ODHighlightsShadowsImageAdjustmentController::kShadowsTag), 0.4, 1e-9);
      // Kept: the same change asks no more; the adjustments still go to the file.
      if (setxattr(photo.c_str(), "user.test", "1", 1, 0) == 0) {
        // The attribute gives a new notice for content the user has already answered about. A
        // composer that remembered only the notice, and not the content, would ask a second time
        // here.
        settle(nullptr, 300);
        EXPECT_EQ(composer_->outsideChangeAlert(), nullptr);
      }
      composer_->saveEffects();
      composer_->waitForIdle();
      EXPECT_NEAR(std::stod(exiftoolTag(photo, "Shadows")), 0.4, 1e-9);
      EXPECT_EQ(exiftoolTag(photo, "Headline", "XMP-photoshop"), "Theirs") << "the other program's metadata went";
    }
    width += 20;
  }
}

TEST_F(ComposerWindow, AMovedFileIsFollowedWithoutAReload) {
  const std::string photo = folder_.file("m.jpg");
  ASSERT_TRUE(writePhoto(photo, 40, 30));
  open(photo);
  const int loads = composer_->loadsStarted();
  // The new name lies in the same folder, so the content and its date are untouched and only the
  // path differs. The composer must therefore change its url but keep the loaded image.
  const std::string moved = folder_.file("renamed.jpg");
  std::filesystem::rename(photo, moved);
  EXPECT_TRUE(settle([&] { return composer_->url() == moved; }, 5000));
  settle(nullptr, 300);
  EXPECT_EQ(composer_->loadsStarted(), loads);
  EXPECT_TRUE(composer_->imageLoaded());
  // Saving goes to the file under its new name and brings no old name back.
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kHighlightsTag, 1.25);
  composer_->saveEffects();
  composer_->waitForIdle();
  EXPECT_NEAR(std::stod(exiftoolTag(moved, "Highlights")), 1.25, 1e-9);
  // A save that still held the old path would create renamed.jpg's former name anew, leaving two
  // files.
  EXPECT_FALSE(std::filesystem::exists(photo));
  // Watched again after the save replaced the file: an outside rewrite still reloads.
  usleep(20000);
  // Tests the watch and not the load: the save above put a new file in place of the one being
  // watched, so a watch tied to the old file would stay silent for this rewrite.
  ASSERT_TRUE(writePhoto(moved, 52, 30));
  EXPECT_TRUE(settle([&] { return composer_->imageView()->image().width() == 52; }, 5000));
}

TEST_F(ComposerWindow, TheStripShowsTheFolderAndChoosesThePicture) {
  // A folder of its own keeps the strip's count exact, as nothing but what is created below can be
  // in it.
  const std::string folder = folder_.file("strip");
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(folder + "/sub");
  std::vector<std::string> photos;
  for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg"}) {
    photos.push_back(folder + "/" + name);
    // The name is already in the list when the width is worked out, so the sizes are 44, 48 and
    // 52. A width of 52 therefore identifies p2.jpg after the click below.
    ASSERT_TRUE(writePhoto(photos.back(), 40 + 4 * int(photos.size()), 30));
    std::filesystem::remove(photos.back() + ".py");
  }
  // Sidecars, texts and pages are no pictures of the strip.
  for (const char* name : {"p0.xmp", "notes.txt", "index.html"}) std::ofstream(folder + "/" + name) << "x";

  composer_->openUrl(photos[1]);
  composer_->waitForIdle();
  EXPECT_EQ(composer_->browserUrl(), folder);
  ODImageAdjustmentBrowserView* strip = composer_->browserView();
  // Only for failure messages: the file names in the data source, the strip's own count and the
  // folder, so that a wrong count shows which of the two sides is off.
  const auto names = [&] {
    std::string list;
    for (const ODItem::Ptr& item : *composer_->itemDataSource()->sortedItems()) list += item->fileName() + " ";
    list += std::to_string(strip->numberOfItems()) + " " + composer_->browserUrl();
    return list;
  };
  // By now the folder has seven entries: three pictures, three other files and a subfolder. Only
  // the pictures may count.
  ASSERT_TRUE(settle([&] { return strip->numberOfItems() == 3; }, 5000)) << names();
  // Gives an empty string unless exactly one item is selected, so a comparison with a path also
  // fails when nothing or too much is selected.
  const auto selected = [&] {
    const auto items = strip->selectedItems();
    return items.size() == 1 ? items.front()->url() : std::string();
  };
  EXPECT_TRUE(settle([&] { return selected() == photos[1]; }, 2000)) << selected();

  // A click on another picture of the strip shows it.
  ODItem::Ptr third = strip->itemForKey(photos[2]);
  ASSERT_TRUE(third);
  // The cell's rectangle is in the coordinates of the whole scrolled content, while a mouse event
  // needs those of the viewport. The scroll position is subtracted to get from one to the other;
  // without it the click would miss as soon as the strip is scrolled.
  const QRectF cell = strip->imageRectForItemWithIndex(strip->indexOfItem(third));
  const QPointF inViewport = cell.center() - QPointF(0, strip->verticalScrollBar()->value());
  QTest::mouseClick(strip->viewport(), Qt::LeftButton, {}, inViewport.toPoint());
  composer_->waitForIdle();
  EXPECT_EQ(composer_->url(), photos[2]);
  EXPECT_TRUE(composer_->imageLoaded());
  EXPECT_EQ(composer_->imageView()->image().width(), 52);
  // The composer's own save, which replaces the file, leaves the picture chosen there.
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kHighlightsTag, 1.3);
  composer_->saveEffects();
  composer_->waitForIdle();
  // Replacing the file can look like a removal followed by an arrival to a folder watcher, and the
  // selection could be lost in between. The wait lets those notices through before the selection
  // is compared.
  settle(nullptr, 500);
  EXPECT_EQ(selected(), photos[2]);
  EXPECT_EQ(composer_->url(), photos[2]);

  // A view delegate may refuse a click's change.
  struct Refusing : ODImageAdjustmentBrowserViewDelegate {
    bool selectionWillChangeInView(ODImageAdjustmentBrowserView&, std::int64_t) override { return false; }
  } refusing;
  // The delegate is a local object and the strip outlives it, so the composer has to be put back
  // as delegate before this test ends. It is also needed for the selections that follow.
  strip->setViewDelegate(&refusing);
  EXPECT_FALSE(strip->selectItemAtIndex(strip->indexOfItem(strip->itemForKey(photos[0])), false, false));
  EXPECT_EQ(selected(), photos[2]);
  strip->setViewDelegate(composer_.get());

  // Hidden files join the strip when the preference asks for them, the shown picture
  // staying selected.
  std::filesystem::copy_file(photos[0], folder + "/.hidden.jpg");
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserShowHiddenFilesAndFolders");
  EXPECT_TRUE(settle([&] { return strip->numberOfItems() == 4; }, 5000)) << names();
  EXPECT_EQ(selected(), photos[2]);
  // The defaults are shared by the process, so the preference is taken back here and not left for
  // the next test. The count falling from 4 to 3 shows that the strip follows the preference in
  // both directions.
  UserDefaults::standardUserDefaults().setObject(PropertyValue(), "ODBrowserShowHiddenFilesAndFolders");
  EXPECT_TRUE(settle([&] { return strip->numberOfItems() == 3; }, 5000)) << names();

  // Opening the folder shows its first picture.
  composer_->setUrl(std::string());
  // The url was emptied just before, so p0.jpg can only come from opening the folder and not from
  // the picture shown earlier.
  composer_->openFolderUrl(folder);
  composer_->waitForIdle();
  EXPECT_EQ(composer_->url(), photos[0]);
  EXPECT_TRUE(settle([&] { return selected() == photos[0]; }, 2000)) << selected();
}

TEST_F(ComposerWindow, TheListTakesNoForeignDrags) {
  // A drag of the list's type that does not come from the list itself opens no band and
  // moves nothing.
  ODImageAdjustmentListView* list = composer_->imageAdjustmentListView();
  // The events below keep only a pointer to this object, so it has to live until the last of them
  // has been sent.
  QMimeData mime;
  mime.setData(kODImageAdjustmentIndexPBoardType, "0");
  const QPointF inside(20, list->items()[2]->geometry().center().y());
  // An event built by hand belongs to no running drag and so has no source widget. That is what
  // makes it foreign, although its data type and its row number are ones the list itself would
  // use.
  QDragEnterEvent enter(inside.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &enter);
  EXPECT_FALSE(enter.isAccepted());
  QDragMoveEvent move(inside.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &move);
  EXPECT_FALSE(move.isAccepted());
  // The move event must not have opened a gap either. A leftover insertion index would show a band
  // with no drag to close it again.
  EXPECT_EQ(list->currentInsertionIndex(), ODAdjustmentListRules::kNoInsertion);
  QDropEvent drop(inside, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(list, &drop);
  EXPECT_FALSE(drop.isAccepted());
  std::vector<unsigned> types;
  for (const auto& effect : composer_->imageEffects().effects()) types.push_back(effect->effectType());
  EXPECT_EQ(types, (std::vector<unsigned>{9, 5, 1, 2, 3, 4, 6, 7, 8}));
  // Its drop positions follow the items' halves.
  const QRect third = list->items()[2]->geometry();
  // The upper half of the third row means "before it", index 2, and the lower half "after it",
  // index 3. A point below the last row gives 9, one past the last index, which is the place for
  // the end of the list.
  EXPECT_EQ(list->insertionIndexForPoint(QPointF(5, third.top() + 2)), 2u);
  EXPECT_EQ(list->insertionIndexForPoint(QPointF(5, third.bottom() - 2)), 3u);
  EXPECT_EQ(list->insertionIndexForPoint(QPointF(5, list->items().back()->geometry().bottom() + 40)), 9u);
}

TEST_F(ComposerWindow, APinchZoomsByATenthAtThePointer) {
  const std::string photo = folder_.file("z.jpg");
  ASSERT_TRUE(writePhoto(photo, 64, 48));
  open(photo);
  ODImageAdjustmentPreviewView* view = composer_->imageView();
  const auto pinch = [&](double magnification) {
    const QPointF at(10, 10);
    // Two fingers at the same point, given in local, scene and global coordinates. The event is
    // sent and not posted, so the zoom has already changed when pinch returns.
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              view->mapToGlobal(at), magnification, QPointF());
    QCoreApplication::sendEvent(view, &event);
  };
  // Only the sign of the magnification counts. 0.3 gives 1.0 * 1.1 = 1.1, and the much smaller
  // -0.01 still takes a full tenth off: 1.1 * 0.9 = 0.99. The steps multiply, so one in and one
  // out does not end at 1.0 again.
  pinch(0.3);
  EXPECT_NEAR(composer_->zoom(), 1.1, 1e-12);
  pinch(-0.01);
  EXPECT_NEAR(composer_->zoom(), 0.99, 1e-12);
}

TEST_F(ComposerWindow, HostileFilesLeaveTheWindowUsableAndWriteNothing) {
  struct Case {
    const char* name;
    std::string xmp;  // Python bytes expression, or empty for a raw file
    std::vector<std::uint8_t> raw;
    bool loads;
  } cases[] = {
      {"malformed.jpg", "b'<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF><broken'", {}, true},
      // A 5 MB packet in a PNG's text chunk.
      {"large.png",
       "b'<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
       "<rdf:Description xmlns:od=\"http://ns.ordalith.org/xmp/od/1.0/\" od:UnappliedEffects=\"True\" od:Pad=\"' + b'A' * 5000000 + b'\"/>"
       "</rdf:RDF></x:xmpmeta>'",
       {},
       true},
      {"tiny.jpg", "", {0xFF}, false},
  };
  // The rows separate two kinds of trouble: in the first two the metadata is bad or huge but the
  // pixels are good, so the picture must load; in the last a single byte is no picture at all.
  for (const Case& c : cases) {
    const std::string path = folder_.file(c.name);
    if (c.raw.empty())
      ASSERT_TRUE(writePhoto(path, 32, 24, c.xmp)) << c.name;
    else
      ASSERT_TRUE(test::writeFileBytes(path, c.raw));
    // Hashed before the composer sees the file, so that opening it, and not just saving, is
    // covered by the comparison at the end of the round.
    const std::string before = test::sha256Of(path);
    open(path);
    EXPECT_EQ(composer_->imageLoaded(), c.loads) << c.name;
    EXPECT_EQ(composer_->unableToLoadImage(), !c.loads) << c.name;
    // Holds for the large packet too, although it says UnappliedEffects="True" itself: its
    // adjustments are not taken over.
    EXPECT_FALSE(composer_->imageEffects().hasUnappliedEffects()) << c.name;
    EXPECT_FALSE(composer_->hasChanges()) << c.name;
    // Gives the composer its last chance to write, as at the end of the program. With no changes
    // to save, the bytes must stay the same.
    composer_->finishProcessing();
    EXPECT_EQ(test::sha256Of(path), before) << c.name << ": written without a change";
  }
  // Still usable: a good photo loads after them.
  const std::string good = folder_.file("good.jpg");
  ASSERT_TRUE(writePhoto(good, 20, 20));
  open(good);
  EXPECT_TRUE(composer_->imageLoaded());
}

TEST_F(ComposerWindow, AFailedSaveIsReportedAndKeepsTheChanges) {
  // A type that keeps no XMP, neither in the file nor in a sidecar.
  const std::string photo = folder_.file("plain.bmp");
  ASSERT_TRUE(writePhoto(photo, 30, 20));
  open(photo);
  ASSERT_TRUE(composer_->imageLoaded());
  struct stat before {};
  ::stat(photo.c_str(), &before);
  // The hash shows that the content stayed, and the times from stat show that the file was not
  // even rewritten with equal bytes. Both are taken before the adjustment is made.
  const std::string bytes = test::sha256Of(photo);
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kHighlightsTag, 1.2);
  composer_->saveEffects();
  composer_->waitForIdle();
  EXPECT_TRUE(composer_->hasChanges());
  EXPECT_FALSE(composer_->statusText().isEmpty());
  struct stat after {};
  ::stat(photo.c_str(), &after);
  EXPECT_EQ(test::sha256Of(photo), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << "the failed save dated the file";
  // The nanoseconds are compared as well, because the whole test can run within one second and a
  // rewrite would then leave tv_sec unchanged.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(folder_.file("plain.xmp")));
}

TEST_F(ComposerWindow, ApplyOpensANewDocumentAndLeavesTheFile) {
  const std::string photo = folder_.file("d.jpg");
  ASSERT_TRUE(writePhoto(photo, 36, 24));
  std::vector<ODComposerImagePtr> opened;
  // The handler is installed for the class and not for this one window, and it refers to the local
  // vector. It therefore has to be removed again at the end of the test, before the vector goes.
  ODAdjustmentsComposerWindowController::installAdjustmentsComposer(
      [&](const ODComposerImagePtr& image, const std::string&) { opened.push_back(image); });
  open(photo);
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.6);
  const std::string before = test::sha256Of(photo);
  composer_->applyEffects();
  composer_->waitForIdle();
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(opened[0]);
  // The opened image must be a separate object. If it were the composer's own, editing the new
  // document would change the picture that the composer still shows.
  EXPECT_NE(opened[0], composer_->imageData());
  EXPECT_EQ(opened[0]->imageWidth(), 36);
  EXPECT_EQ(test::sha256Of(photo), before);
  // The new document's pixels are the core's application of the same set.
  const ODComposerLoadResult core = loadComposerImage(photo);
  ASSERT_TRUE(core.image);
  // Applies the effects to the document's data in place, which is why the photo was loaded a
  // second time and the composer's image is not used for this.
  composer_->imageEffects().applyToBildPtr(core.image->docData().get(), ODBContextManager::sharedInstance());
  CGImageRef a = opened[0]->copyCanvasCGImageApplyProfile(false), b = core.image->copyCanvasCGImageApplyProfile(false);
  // Both sides are brought to the same pixel format, so the channels can be compared one by one
  // whatever format the canvas images came in.
  const QImage pa = imageWithCGImage(a).convertToFormat(QImage::Format_RGB32);
  const QImage pb = imageWithCGImage(b).convertToFormat(QImage::Format_RGB32);
  CGImageRelease(a);
  CGImageRelease(b);
  ASSERT_EQ(pa.size(), pb.size());
  // Holds the largest difference found in a single channel of a single pixel. A limit of 1 out of
  // 255 allows for rounding but not for a different order or strength of the effects.
  int worst = 0;
  for (int y = 0; y < pa.height(); ++y)
    for (int x = 0; x < pa.width(); ++x) {
      const QRgb u = pa.pixel(x, y), v = pb.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)), std::abs(qBlue(u) - qBlue(v))});
    }
  EXPECT_LE(worst, 1);
  // The preview at 100 % shows that application too.
  ASSERT_EQ(composer_->zoom(), 1.0);
  const QImage preview = composer_->imageView()->image().convertToFormat(QImage::Format_RGB32);
  // Works only at a zoom of 1.0, where one preview pixel stands for one image pixel; at any other
  // zoom the sizes would differ and the loop could not pair them.
  ASSERT_EQ(preview.size(), pa.size());
  int previewWorst = 0;
  for (int y = 0; y < pa.height(); ++y)
    for (int x = 0; x < pa.width(); ++x) {
      const QRgb u = pa.pixel(x, y), v = preview.pixel(x, y);
      previewWorst =
          std::max({previewWorst, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)), std::abs(qBlue(u) - qBlue(v))});
    }
  EXPECT_LE(previewWorst, 1);
  CGImageRef shown = composer_->imageData()->copyCanvasCGImageApplyProfile(false);
  const QImage original = imageWithCGImage(shown).convertToFormat(QImage::Format_RGB32);
  CGImageRelease(shown);
  // Guards the comparisons above, which would also pass if no effect had been applied anywhere.
  // The point (20, 20) lies outside the 8 by 6 mark, in the dark ground where lifted shadows must
  // show.
  EXPECT_NE(pa.pixel(20, 20), original.pixel(20, 20)) << "the shadows did not change the picture";
  // Applying makes a new document but saves nothing, so the adjustments still count as unsaved for
  // the original file.
  EXPECT_TRUE(composer_->hasChanges());
  ODAdjustmentsComposerWindowController::installAdjustmentsComposer(nullptr);
}

TEST_F(ComposerWindow, RestorationBringsBackOnlyAShownPicture) {
  // Restorable state is kept in the shared defaults, so an earlier test's picture could be
  // restored here. The fixture's own composer exists at this point, yet it is not the shared
  // controller, as the check after next shows.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODAdjustmentsComposerRestorableState");
  EXPECT_FALSE(ODAdjustmentsComposerWindowController::restoreWindow());
  EXPECT_FALSE(ODAdjustmentsComposerWindowController::sharedControllerIfExists());

  const std::string photo = folder_.file("e.jpg");
  ASSERT_TRUE(writePhoto(photo, 20, 16));
  composer_->openUrl(photo);
  composer_->waitForIdle();
  // Destroyed without close(), which is the difference this test is about: ending the program
  // keeps the stored picture, while closing the window drops it.
  composer_.reset();  // the program ends with the picture shown
  ASSERT_TRUE(ODAdjustmentsComposerWindowController::restoreWindow());
  auto* restored = ODAdjustmentsComposerWindowController::sharedControllerIfExists();
  ASSERT_TRUE(restored);
  // The path is known as soon as restoreWindow returns, but the pixels are not; only after waiting
  // for idle may the image be expected.
  EXPECT_EQ(restored->url(), photo);
  restored->waitForIdle();
  EXPECT_TRUE(restored->imageLoaded());
  // Closing the window forgets the picture.
  restored->close();
  // The restored controller is not held by composer_, so it is deleted here by hand. The last
  // check then shows that the stored state is gone as well, and not just the window.
  delete restored;
  EXPECT_FALSE(ODAdjustmentsComposerWindowController::restoreWindow());
}

TEST_F(ComposerWindow, WhitePointPickerTakesTheFullImageColourAndUndoes) {
  const std::string photo = folder_.file("w.jpg");
  ASSERT_TRUE(writePhoto(photo, 64, 48));
  // Points at the effect inside the composer's stack and is read again after the picks, the undo
  // and the redo. Those steps must change this effect in place, or the checks would look at an
  // outdated one.
  auto* white = static_cast<ODImageEffectWhiteCorrection*>(
      composer_->imageEffects().fetchEffectOfType(kEffectWhiteCorrection));
  composer_->togleWhitePointColorTool();  // no image: no tool
  EXPECT_EQ(composer_->currentTool(), 0);
  open(photo);
  composer_->togleWhitePointColorTool();
  // The tool and the preview's mode have to move together: 3 goes with mode 1, and no tool with
  // mode 0. If only one were reset, the next click in the preview would be handled in the wrong
  // way.
  EXPECT_EQ(composer_->currentTool(), 3);
  EXPECT_EQ(composer_->imageView()->mode(), 1);
  composer_->togleWhitePointColorTool();  // twice: no tool, the hand again
  EXPECT_EQ(composer_->currentTool(), 0);
  EXPECT_EQ(composer_->imageView()->mode(), 0);
  // A pick outside the picker does nothing.
  composer_->previewViewPickColorInPoint(composer_->imageView(), CGPointMake(30, 20));
  EXPECT_FALSE(white->color);

  composer_->togleWhitePointColorTool();
  // Bottom-left origin: the yellow mark sits at the top-left corner.
  composer_->previewViewPickColorInPoint(composer_->imageView(), CGPointMake(2, 46));
  ASSERT_TRUE(white->color);
  // The photo has 48 rows, so a y of 46 counted from the bottom is about 2 from the top, within
  // the 6 rows of the mark. Its red is 250, or about 0.98, and its blue is 0. The limits are loose
  // because JPEG shifts colours near an edge.
  EXPECT_GT(white->color->red, 0.9);
  EXPECT_LT(white->color->blue, 0.3);
  EXPECT_EQ(composer_->currentTool(), 0) << "a pick ends the picker";
  EXPECT_EQ(composer_->imageView()->mode(), 0);
  EXPECT_TRUE(composer_->hasChanges());
  // The pick is a single step: undo leads back to no colour at all, not to some default white, and
  // redo brings the picked one back.
  composer_->undo();
  EXPECT_FALSE(white->color);
  composer_->redo();
  ASSERT_TRUE(white->color);
}

TEST_F(ComposerWindow, UndoStepsBelongToTheShownImageAndNeedOne) {
  const std::string a = folder_.file("u1.jpg"), b = folder_.file("u2.jpg");
  ASSERT_TRUE(writePhoto(a, 40, 30));
  ASSERT_TRUE(writePhoto(b, 40, 30));
  auto* hs = highlightsShadows();
  // With no image there is nothing the step could belong to, so none may be recorded. Otherwise it
  // would wait in the stack and act on the first image opened later.
  hs->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.2);  // no image
  EXPECT_FALSE(composer_->undoManager().canUndo());
  open(a);
  hs->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.3);
  ASSERT_TRUE(composer_->undoManager().canUndo());
  composer_->revertItemAtIndex(composer_->imageEffects().indexOfEffectByType(kEffectHighlightsShadows));
  EXPECT_EQ(composer_->undoManager().undoActionName(), "Reset Adjustment");
  composer_->undo();
  auto* effect = static_cast<ODImageEffectHighlightsShadows*>(
      composer_->imageEffects().fetchEffectOfType(kEffectHighlightsShadows));
  // The reset is undone to 0.3, the value just before it, and neither to the 0.2 set without an
  // image nor to the default.
  EXPECT_DOUBLE_EQ(effect->shadows, 0.3);
  // A drop in the list moves the adjustment; undo puts it back.
  composer_->dragItemAtIndex(0, 100);
  // The drop index of 100 lies far beyond the nine items and is taken as the end of the list, so
  // type 9 goes from the front to the back. The number of rows must stay nine: a move neither
  // loses nor doubles an adjustment.
  EXPECT_EQ(composer_->imageEffects().effects().back()->effectType(), 9u);
  EXPECT_EQ(composer_->imageAdjustmentListView()->items().size(), 9u);
  composer_->undo();
  EXPECT_EQ(composer_->imageEffects().effects().front()->effectType(), 9u);
  // The next image starts without steps: undo never reaches the first image.
  open(b);
  EXPECT_FALSE(composer_->undoManager().canUndo());
  EXPECT_FALSE(composer_->undoManager().canRedo());
}

// A number typed into a field of an adjustment is one edit, as a slider's drag is: taken
// when Return is pressed (or the field is left), one undo step, and its undo gives the
// value before it back. Every number field of every adjustment's editor waits so.
TEST_F(ComposerWindow, ATypedNumberIsOneEdit) {
  const std::string photo = folder_.file("typed.jpg");
  ASSERT_TRUE(writePhoto(photo, 40, 30));
  open(photo);
  // Counts the fields visited, since the loop below would pass without checking anything if no
  // editor had a number field.
  std::size_t fields = 0;
  for (const auto& controller : composer_->effectControllers()) {
    std::unique_ptr<QWidget> view(makeControllerView(controller));
    for (QAbstractSpinBox* field : view->findChildren<QAbstractSpinBox*>()) {
      ++fields;
      // With tracking off, a Qt spin box reports a new value only on Return or when it loses the
      // focus. With it on, typing 0.25 would report values along the way, and each could become an
      // undo step.
      EXPECT_FALSE(field->keyboardTracking()) << field->accessibleName().toStdString();
    }
  }
  EXPECT_GT(fields, 0u);

  auto* hs = highlightsShadows();
  ASSERT_TRUE(hs);
  const auto shadows = ODHighlightsShadowsImageAdjustmentController::kShadowsTag;
  const double before = hs->value(shadows);
  // The editor is made from the shared pointer, while highlightsShadows() gives only a bare one.
  // The list is searched for the entry that owns the same object, so the editor works on the
  // composer's controller and not on a copy.
  std::shared_ptr<ODImageAdjustmentController> owned;
  for (const auto& c : composer_->effectControllers())
    if (c.get() == hs) owned = c;
  std::unique_ptr<QWidget> view(makeControllerView(owned));
  QDoubleSpinBox* field = nullptr;
  for (auto* f : view->findChildren<QDoubleSpinBox*>())
    if (f->accessibleName() == QStringLiteral("Shadows Value")) field = f;
  ASSERT_TRUE(field);
  view->show();
  field->setFocus();
  // Selects the old number so that the typed one replaces it. Otherwise the digits would be
  // inserted into the text already there.
  field->selectAll();
  const std::size_t steps = composer_->undoManager().undoCount();
  QTest::keyClicks(field, QStringLiteral("0.25"));
  EXPECT_DOUBLE_EQ(hs->value(shadows), before) << "nothing is taken while typing";
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(hs->value(shadows), 0.25);
  EXPECT_EQ(composer_->undoManager().undoCount(), steps + 1);
  composer_->undo();
  EXPECT_DOUBLE_EQ(hs->value(shadows), before);
}

// Every field the composer's editors take a typed number in makes one undo step of it on
// Return, whose undo shows the value before again in the field; the fields are found in
// the window itself, and one without a row here fails (a new field gets its row).
TEST_F(ComposerWindow, EveryTypedFieldIsOneUndoStep) {
  const std::string photo = folder_.file("typed.jpg");
  ASSERT_TRUE(writePhoto(photo, 40, 30));
  open(photo);
  struct Row {
    const char* field;
    const char* typed;
    double taken;
  };
  // The typed numbers must lie within what their fields accept and differ from what is shown at
  // the start, because an unchanged value makes no undo step. The crop of 20 by 15, for example,
  // fits inside the photo of 40 by 30.
  const Row rows[] = {
      {"Crop Width", "20", 20},       {"Crop Height", "15", 15},     {"Angle", "5", 5},
      {"Brightness Value", "25", 25}, {"Contrast Value", "-30", -30}, {"Hue Value", "12", 12},
      {"Strength Value", "40", 40},   {"Black", "10", 10},            {"Gray", "1.5", 1.5},
      {"White", "200", 200},          {"Shadows Value", "0.25", 0.25}, {"Highlights Value", "0.5", 0.5},
      {"Sharpness Value", "300", 300},
  };
  // The fields are tested inside the real window, which has to be active: without that no widget
  // gets the keyboard focus, and neither Tab nor the undo key would go where a user's would.
  composer_->show();
  composer_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(composer_.get()));
  // Keyed by the accessible name, which therefore has to be unique. emplace refuses a second field
  // of the same name, and the expectation then names it.
  std::map<std::string, QAbstractSpinBox*> fields;
  for (QAbstractSpinBox* field : composer_->findChildren<QAbstractSpinBox*>())
    EXPECT_TRUE(fields.emplace(field->accessibleName().toStdString(), field).second)
        << "two fields named " << field->accessibleName().toStdString();
  std::set<std::string> listed;
  // One half of a check in both directions: a field in the window without a row fails here, and a
  // row whose field is missing fails in the loop below.
  for (const Row& row : rows) listed.insert(row.field);
  for (const auto& [name, field] : fields) EXPECT_TRUE(listed.count(name)) << name << " has no row";

  const auto value = [](QAbstractSpinBox* field) {
    if (auto* d = qobject_cast<QDoubleSpinBox*>(field)) return d->value();
    return double(static_cast<QSpinBox*>(field)->value());
  };
  // The number is taken by Return (the field keeps the focus) or by Tab (the next control
  // has it); Ctrl+Z is pressed wherever the focus is, as the user presses it.
  for (const Row& row : rows)
    for (const bool tab : {false, true}) {
      SCOPED_TRACE(std::string(row.field) + (tab ? ", taken by Tab" : ", taken by Return"));
      const auto found = fields.find(row.field);
      ASSERT_NE(found, fields.end()) << "no such field in the editors";
      QAbstractSpinBox* field = found->second;
      field->setFocus();
      field->selectAll();
      // Read anew in each pass and not taken from a table, so the undo is compared with what this
      // field really showed before the typing.
      const double before = value(field);
      const std::size_t steps = composer_->undoManager().undoCount();
      QTest::keyClicks(field, QString::fromLatin1(row.typed));
      QTest::keyClick(field, tab ? Qt::Key_Tab : Qt::Key_Return);
      QApplication::processEvents();
      EXPECT_NEAR(value(field), row.taken, 1e-6);
      EXPECT_EQ(composer_->undoManager().undoCount(), steps + 1) << "one step for the typed number";
      QWidget* focus = QApplication::focusWidget();
      // After Tab the focus is in a different control, so the undo key has to work from there as
      // well as from the field itself. If nothing has the focus, the window gets the key.
      QTest::keyClick(focus ? focus : composer_.get(), Qt::Key_Z, Qt::ControlModifier);
      QApplication::processEvents();
      EXPECT_NEAR(value(field), before, 1e-6) << "undo shows the value before";
      // Undo leaves the step count where the pass began, so the second pass over the same field,
      // and the next field after it, start from the same state.
      EXPECT_EQ(composer_->undoManager().undoCount(), steps);
    }
}

TEST_F(ComposerWindow, LeavingAnImageSavesFirstAndALockedOneAsks) {
  std::vector<std::string> photos;
  for (const char* name : {"s1.jpg", "s2.jpg", "s3.jpg"}) {
    photos.push_back(folder_.file(name));
    ASSERT_TRUE(writePhoto(photos.back(), 40, 30));
    std::filesystem::remove(photos.back() + ".py");  // only the pictures in the strip
  }
  composer_->openUrl(photos[0]);
  // Three things have to be there before the arrows can work: the loaded image, the last picture's
  // item in the strip and a selection to step from. They arrive separately through the event loop.
  ASSERT_TRUE(settle([&] { return composer_->imageLoaded() && composer_->browserView()->itemForKey(photos[2]) &&
                                 !composer_->browserView()->selectedItems().empty(); },
                     10000))
      << composer_->browserView()->numberOfItems();
  // Previous on the first image does nothing.
  composer_->previousImage();
  composer_->waitForIdle();
  EXPECT_EQ(composer_->url(), photos[0]);

  // Next with changes in a writable file: saved before the next loads.
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.25);
  composer_->nextImage();
  ASSERT_TRUE(settle([&] { return composer_->url() == photos[1] && composer_->imageLoaded(); }, 10000));
  // Compared as text, so this also fixes the written form with six decimals. The value is in the
  // first file although the second is already shown, which proves the save came before the change
  // of picture.
  EXPECT_EQ(exiftoolTag(photos[0], "Shadows"), "0.250000");
  EXPECT_FALSE(composer_->hasChanges());

  // A file without an item in the strip counts as locked: leaving it with changes asks,
  // and Cancel keeps the image and its changes.
  const std::string elsewhere = folder_.file("other");
  ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
  const std::string lone = elsewhere + "/lone.jpg";
  ASSERT_TRUE(writePhoto(lone, 40, 30));
  // setUrl leaves the strip at the folder of s1 to s3, so the lone picture has no item there. The
  // strip also keeps its place at s2.jpg, which is why moving on later leads to s3.jpg.
  open(lone);
  ASSERT_TRUE(composer_->imageLoaded());
  EXPECT_FALSE(composer_->documentIsLocked()) << "no changes, nothing locked";
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.5);
  EXPECT_TRUE(composer_->documentIsLocked());
  composer_->nextImage();
  // nextImage returns with the question still open and does not wait for the answer, so the alert
  // can be inspected here and its buttons clicked directly.
  QMessageBox* alert = composer_->lockedDocumentAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), QString::fromUtf8("Document \u201Flone.jpg\u201D is locked."));
  EXPECT_EQ(alert->informativeText(), QStringLiteral("Your changes will not be saved."));
  QPushButton* cancel = nullptr;
  for (QAbstractButton* button : alert->buttons())
    if (button->text() == "Cancel") cancel = static_cast<QPushButton*>(button);
  ASSERT_TRUE(cancel);
  // Return presses the default button, so an unthinking key press keeps the changes.
  EXPECT_EQ(alert->defaultButton(), cancel);
  cancel->click();
  composer_->waitForIdle();
  EXPECT_EQ(composer_->url(), lone);
  EXPECT_TRUE(composer_->hasChanges());
  // Quitting asks too: Cancel keeps the program running with the changes.
  const auto answerQuit = [&](const char* button) {
    // Unlike nextImage, mayTerminate returns only once the question is answered. The click is
    // queued beforehand and runs from the event loop during that wait; a click placed after the
    // call would never be reached.
    QTimer::singleShot(0, [&, button] {
      if (QMessageBox* open = composer_->lockedDocumentAlert())
        for (QAbstractButton* b : open->buttons())
          if (b->text() == button) b->click();
    });
    return composer_->mayTerminate();
  };
  EXPECT_FALSE(answerQuit("Cancel"));
  EXPECT_TRUE(composer_->hasChanges());
  // Discard moves on and writes nothing.
  composer_->nextImage();
  ASSERT_TRUE(composer_->lockedDocumentAlert());
  for (QAbstractButton* button : composer_->lockedDocumentAlert()->buttons())
    if (button->text() == "Discard") button->click();
  ASSERT_TRUE(settle([&] { return composer_->url() == photos[2] && composer_->imageLoaded(); }, 10000));
  // An empty result means the tag is absent: the discarded 0.5 never got to the file.
  EXPECT_EQ(exiftoolTag(lone, "Shadows"), "");
  // Next on the last image does nothing.
  composer_->nextImage();
  composer_->waitForIdle();
  EXPECT_EQ(composer_->url(), photos[2]);
  // Quitting a locked file's changes with Discard quits and writes nothing.
  open(lone);
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.6);
  EXPECT_TRUE(answerQuit("Discard"));
  EXPECT_FALSE(composer_->hasChanges());
  // The changes were dropped by the answer, so this last chance to write finds nothing to save and
  // the file stays without the tag.
  composer_->finishProcessing();
  EXPECT_EQ(exiftoolTag(lone, "Shadows"), "");
}

TEST_F(ComposerWindow, AFailedSaveKeepsTheImageAndSaysSo) {
  // A type that takes no XMP: the save of its adjustments fails.
  const std::string a = folder_.file("f1.bmp"), b = folder_.file("f2.bmp");
  ASSERT_TRUE(writePhoto(a, 40, 30));
  ASSERT_TRUE(writePhoto(b, 40, 30));
  std::filesystem::remove(a + ".py");
  std::filesystem::remove(b + ".py");
  composer_->openUrl(a);
  ASSERT_TRUE(settle([&] { return composer_->imageLoaded() && composer_->browserView()->itemForKey(b) &&
                                 !composer_->browserView()->selectedItems().empty(); },
                     10000))
      << composer_->browserView()->numberOfItems();
  highlightsShadows()->setValue(ODHighlightsShadowsImageAdjustmentController::kShadowsTag, 0.3);
  // The picture has an item in the strip, so even with changes it is not locked. That leads
  // nextImage to try the save, and not to ask as it does for a locked one.
  ASSERT_FALSE(composer_->documentIsLocked());
  // Two ways of leaving the picture are tried: first nextImage, which saves on its own, then
  // saveAndNextImage, which is told to. The second starts from the unsaved state that the first
  // failure left behind.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 0)
      composer_->nextImage();
    else
      composer_->saveAndNextImage();
    settle([&] { return !composer_->statusText().isEmpty(); }, 5000);
    EXPECT_EQ(composer_->url(), a) << "the composer moved on after a failed save";
    EXPECT_TRUE(composer_->hasChanges());
    EXPECT_TRUE(composer_->statusText().contains("f1.bmp")) << composer_->statusText().toStdString();
  }
}

TEST_F(ComposerWindow, RatingAndLabelAreWrittenToTheFile) {
  const std::string photo = folder_.file("r.jpg");
  ASSERT_TRUE(writePhoto(photo, 40, 30));
  // Without a file there is nowhere to write to, so the call must leave the rating at 0 and not
  // hold the 3 for the next picture opened.
  composer_->setFileRating(3);  // no file: nothing
  EXPECT_EQ(composer_->fileRating(), 0);
  open(photo);
  composer_->setFileRating(4);
  // Asks the file itself and not the composer, so a rating kept only in the window would not pass.
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(photo), 4);
  composer_->setFileLabel(2);
  EXPECT_EQ(labelAtPath(photo), 2);
  // A reload reads them back.
  composer_->setUrl(std::string());
  // The url was emptied first because opening the picture already shown starts no load. Without
  // that step the values would still be those in memory and prove nothing about the file.
  open(photo);
  EXPECT_EQ(composer_->fileRating(), 4);
  EXPECT_EQ(composer_->fileLabel(), 2);
}

}  // namespace
}  // namespace od
