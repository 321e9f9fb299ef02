#include "Controllers/ImageWindow/ODImageWindowState.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <deque>
#include <functional>
#include <map>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/ImageViews/ODImageView.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

// The window as the rules see it: one 1440 x 900 screen whose visible part ends below
// the menu bar, a window of 700 x 500 with a scroll view of 680 x 420 in it.
struct FakeSurface : ODImageWindowSurface {
  std::vector<ODScreenInfo> screenList{{7, CGRectMake(0, 0, 1440, 900), CGRectMake(0, 0, 1440, 877)}};
  CGRect frame = CGRectMake(0, 300, 700, 500);
  CGSize minSize{300, 200};
  double contentMinWidth = 0;
  CGSize scroll{680, 420};
  bool rulers = false;
  ODBottomBarWidths widths;
  bool sheet = false;
  std::vector<CGRect> framesSet;

  std::vector<ODScreenInfo> screens() const override { return screenList; }
  CGRect windowFrame() const override { return frame; }
  void setWindowFrame(CGRect f, bool) override {
    frame = f;
    framesSet.push_back(f);
  }
  CGSize windowMinSize() const override { return minSize; }
  void setContentMinWidth(double w) override { contentMinWidth = w; }
  CGSize scrollViewSize() const override { return scroll; }
  bool rulersVisible() const override { return rulers; }
  double verticalRulerWidth() const override { return 16; }
  double horizontalRulerHeight() const override { return 16; }
  double scrollerWidth() const override { return 15; }
  ODBottomBarWidths bottomBarWidths() const override { return widths; }
  bool hasAttachedSheet() const override { return sheet; }
};

// One-shot timers that fire when the test says so.
struct FakeTimers : ODFilmTimerSource {
  std::map<std::uint64_t, std::function<void()>> pending;
  std::vector<double> intervals;
  std::uint64_t next = 1;
  std::uint64_t schedule(double seconds, std::function<void()> fire) override {
    intervals.push_back(seconds);
    pending[next] = std::move(fire);
    return next++;
  }
  void cancel(std::uint64_t id) override { pending.erase(id); }
  bool fire() {
    if (pending.empty()) return false;
    auto it = pending.begin();
    auto run = std::move(it->second);
    pending.erase(it);
    run();
    return true;
  }
};

class ImageWindowStateTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ODInterfaceServices s;
    s.alert = [this](const ODAlertRequest& r) {
      questions.push_back(r);
      if (answers.empty()) return kODAlertDefaultReturn;
      const int a = answers.front();
      answers.pop_front();
      return a;
    };
    s.hasModalWindow = [this] { return modal; };
    installInterfaceServices(std::move(s));
    view = std::make_shared<ODImageView>();
    timers = std::make_shared<FakeTimers>();
    state = std::make_unique<ODImageWindowState>(&surface, view, timers);
  }
  void TearDown() override {
    state.reset();
    view.reset();
    documents.clear();
    drainMainQueue();
    resetInterfaceServices();
    CoreFixture::TearDown();
  }

  /// A document of one opaque RGB layer made in memory, at 100 %.
  ODImageDocument* documentOfSize(std::size_t width, std::size_t height) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    setImageDimensions(d, SInt64(width), SInt64(height));
    d->bildPtr()->BitsProPixel = 32;
    getLayerList(d)->front()->setImageContext(testsupport::filledContext(width, height, 32, false, 3).get());
    bridge->silentSetDisplayXFactor(1);
    bridge->silentSetDisplayYFactor(1);
    return adopt(bridge);
  }
  /// A file of the folder opened through the loader as a user's file is.
  ODImageDocument* documentFromFile(const std::string& path) {
    std::int64_t error = 0;
    auto bridge = ODLoaderBridge::documentDataForURL(path, &error);
    EXPECT_TRUE(bridge) << "the loader answered " << error;
    return bridge ? adopt(bridge) : nullptr;
  }
  ODImageDocument* adopt(const std::shared_ptr<ODImageDocumentDataBridge>& bridge) {
    auto document = std::make_shared<ODImageDocument>();
    document->setDocumentData(bridge);
    documents.push_back(document);
    return document.get();
  }
  ODImageDocumentDataBridge& data() { return *state->imageDocumentData(); }
  /// The picture as the window draws it, RGB rows from the top.
  std::vector<std::uint8_t> shownPixels() {
    CGImageRef image = data().newReadyToDrawImage();
    if (!image) return {};
    const QImage picture = imageWithCGImage(image);
    CGImageRelease(image);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb p = picture.pixel(x, y);
        out.insert(out.end(), {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p))});
      }
    return out;
  }
  /// The current layer's pixel bytes.
  std::vector<std::uint8_t> layerBytes() {
    CGContextRef c = getCurrentImageContext(data().docData().get());
    const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
    return {p, p + CGBitmapContextGetBytesPerRow(c) * CGBitmapContextGetHeight(c)};
  }

  FakeSurface surface;
  std::shared_ptr<ODImageView> view;
  std::shared_ptr<FakeTimers> timers;
  std::unique_ptr<ODImageWindowState> state;
  std::vector<std::shared_ptr<ODImageDocument>> documents;
  std::deque<int> answers;
  std::vector<ODAlertRequest> questions;
  bool modal = false;
  test::ScratchFolder folder;
};

// The zoom steps: the fractional step of a free scale, what zoom in and out land on, the
// limits of a set scale, the text and the size at 72 dpi; a step outside the table, a
// zoom to no selection and a resolution of 0 keep the window's zoom sane.
TEST_F(ImageWindowStateTest, ZoomStepsLimitsAndTheScaleText) {
  state->setDocument(documentOfSize(40, 30));
  struct Case {
    double start;
    double gradation;
    double in, out;
  };
  for (const Case& c : {Case{1.0, 10, 1.5, 0.85}, Case{1.2, 10.4, 1.5, 1.0}, Case{0.04, -0.2, 0.05, -1}}) {
    state->setImageScale(c.start);
    if (c.start < 0.05) data().setDisplayXFactor(c.start);  // a dialog may set less than 5 %
    EXPECT_NEAR(state->imageScaleGradation(), c.gradation, 1e-9) << c.start;
    EXPECT_EQ(state->canZoomOut(), c.out > 0) << c.start;
    state->zoomIn();
    EXPECT_DOUBLE_EQ(data().displayXFactor(), c.in) << c.start;
    EXPECT_DOUBLE_EQ(data().displayYFactor(), c.in) << c.start;
    if (c.out < 0) continue;
    state->setImageScale(c.start);
    state->zoomOut();
    EXPECT_DOUBLE_EQ(data().displayXFactor(), c.out) << c.start;
  }
  state->setImageScale(1);
  state->zoomIn();
  EXPECT_DOUBLE_EQ(context->stdUserDefaults()->doubleForKey("ODLastDisplayZoom"), 150);

  state->setImageScale(0.01);
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 0.05);
  state->setImageScale(100);
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 50);
  EXPECT_FALSE(state->canZoomIn());
  state->setImageScale(0.795);
  EXPECT_EQ(state->imageScaleAsPercent(), "79.5%");
  state->setImageScale(0.8);
  EXPECT_EQ(state->imageScaleAsPercent(), "80%");
  state->setImageScaleAsPercent("250");
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 2.5);

  data().setImageXDpi(300);
  data().setImageYDpi(300);
  state->zoomAtOriginSize();
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 0.24);

  // Mended: a foreign step is taken as the nearer end of the table.
  state->zoomByPercents(25);
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 50);
  state->setImageScaleGradation(-3);
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 0.05);
  // Mended: neither no selection nor no resolution makes an infinite factor.
  state->zoomSelection();
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 0.05);
  data().setImageXDpi(0);
  state->zoomAtOriginSize();
  EXPECT_DOUBLE_EQ(data().displayXFactor(), 0.05);
  EXPECT_TRUE(std::isfinite(data().displayYFactor()));
}

// The standard frame: an image wider than the screen gets the screen's width and one
// scroller more height, the top edge kept; at the standard size the window does not
// zoom again; the minimum width counts only the visible bottom-bar controls.
TEST_F(ImageWindowStateTest, StandardFrameAndMinimumWidth) {
  surface.widths.unitsPopup = 80;
  defaults->setInteger(1, "ODDefaultEditorZoomKind");  // opens at 100 %
  state->setDocument(documentOfSize(2000, 300));
  ASSERT_FALSE(surface.framesSet.empty());
  // 700 + (2002 - 680) is clipped to 1440; 500 + (302 - 420) + 15 for the scroller.
  const CGRect expected = CGRectMake(0, 403, 1440, 397);
  EXPECT_EQ(surface.frame, expected);
  EXPECT_EQ(CGRectGetMaxY(surface.frame), 800);  // the top edge where it was
  EXPECT_EQ(state->zoomedRect(), expected);
  EXPECT_TRUE(state->windowShouldZoom(expected));
  EXPECT_FALSE(state->windowShouldZoom(CGRectMake(0, 0, 10, 10)));
  const std::size_t sets = surface.framesSet.size();
  state->fitWindowSizeToImage();
  EXPECT_EQ(surface.framesSet.size(), sets);

  struct Case {
    ODBottomBarWidths widths;
    double minimum;
  };
  for (const Case& c : {Case{{100.0, std::nullopt, std::nullopt, 80.0}, 508},
                        Case{{100.0, 60.0, 150.0, 80.0}, 758},
                        Case{{}, 308}, Case{{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 308}}) {
    surface.widths = c.widths;
    surface.frame.size.width = 200;
    state->updateWindowSize();
    EXPECT_EQ(surface.contentMinWidth, c.minimum);
    EXPECT_EQ(surface.frame.size.width, c.minimum);
    surface.frame.size.width = 2000;
    state->updateWindowSize();
    EXPECT_EQ(surface.frame.size.width, 2000);  // wide enough already
  }
}

// The title's colour suffix; a mask document and a 3D image; a second document on the
// same window does not fit the window again.
TEST_F(ImageWindowStateTest, TitleSuffixesAndNoRefitForASecondDocument) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string png = folder.file("rgb.png");
  ASSERT_TRUE(test::runPython(folder.path(), "import sys\nfrom PIL import Image\nImage.new('RGB', (30, 20), (9, 99, 199)).save(sys.argv[1])\n", png));
  ODImageDocument* first = documentFromFile(png);
  ASSERT_TRUE(first);
  surface.minSize = {400, 200};  // wider than the bottom bar needs: no minimum-width changes
  state->setDocument(first);
  EXPECT_EQ(state->windowTitleForDocumentDisplayName("a"), "a (RGB)");
  getLayerList(data().docData().get())->front()->setImageAlphaContext(testsupport::filledContext(30, 20, 8, true, 0).get());
  EXPECT_EQ(state->windowTitleForDocumentDisplayName("a"), "a (RGB+Alpha)");
  data().setIs3D(true);
  EXPECT_EQ(state->windowTitleForDocumentDisplayName("a"), "a (RGB+Alpha) in 3D");
  data().setIs3D(false);

  const std::size_t sets = surface.framesSet.size();
  ODImageDocument* mask = documentOfSize(30, 20);
  mask->documentData()->setMasterDocumentData(first->documentData());
  state->setDocument(mask);
  EXPECT_EQ(state->windowTitleForDocumentDisplayName("m"), "m (Opacifier)");
  EXPECT_EQ(surface.framesSet.size(), sets);
  EXPECT_EQ(view->imageData(), mask->documentData());
}

// Pages of a three-page TIFF that Pillow wrote: a typed page shows Pillow's page; the
// current page, 0 and a page beyond the last restore the field unasked; with unsaved
// changes the save question comes first and Cancel keeps the page; a page outside the
// file (swipe, page up on the first) is refused before any question.
TEST_F(ImageWindowStateTest, PagesAskFirstAndRefuseWhatTheFileLacks) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string tif = folder.file("pages.tif");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "pages = [Image.new('RGB', (24, 16), c) for c in ((200, 10, 10), (10, 200, 10), (10, 10, 200))]\n"
                              "for i, p in enumerate(pages): p.putpixel((i, i), (255, 255, 255))\n"
                              "pages[0].save(sys.argv[1], save_all=True, append_images=pages[1:])\n"
                              "im = Image.open(sys.argv[1]); im.seek(1)\n"
                              "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\n",
                              tif + " " + folder.file("page2.rgb")));
  ODImageDocument* document = documentFromFile(tif);
  ASSERT_TRUE(document);
  state->setDocument(document);
  ASSERT_TRUE(state->showsPageControls());
  ASSERT_EQ(state->multipageMenu(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(state->multipageFieldText(), "1 of 3");
  EXPECT_FALSE(state->canFilePageUp());
  EXPECT_TRUE(state->canFilePageDown());

  document->updateChangeCount(kODChangeDone);
  for (std::int64_t typed : {0, 1, 4}) {
    state->currentPageDidChange(typed);
    EXPECT_EQ(state->multipageFieldText(), "1 of 3");
  }
  state->filePageUp();   // the page before the first
  state->selectPage(3);  // the page after the last
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(data().currentPage(), 0);

  answers = {kODAlertOtherReturn};  // Cancel
  state->currentPageDidChange(2);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(data().currentPage(), 0);
  EXPECT_TRUE(document->isDocumentEdited());

  answers = {kODAlertAlternateReturn};  // Don't Save
  state->currentPageDidChange(2);
  EXPECT_EQ(data().currentPage(), 1);
  EXPECT_EQ(state->multipageFieldText(), "2 of 3");
  EXPECT_EQ(state->multipageFieldTag(), 1);
  EXPECT_FALSE(document->isDocumentEdited());
  // The page shown is Pillow's second page, pixel for pixel.
  CGContextRef c = getCurrentImageContext(data().docData().get());
  const std::vector<std::uint8_t> want = test::readFileBytes(folder.file("page2.rgb"));
  ASSERT_EQ(want.size(), 24u * 16u * 3u);
  std::vector<std::uint8_t> seen;
  for (std::size_t y = 0; y < 16; ++y)
    for (std::size_t x = 0; x < 24; ++x) {
      const std::uint8_t* p = testsupport::pixelAt(c, x, 15 - y);
      seen.insert(seen.end(), {p[1], p[2], p[3]});
    }
  EXPECT_EQ(seen, want);
}

// A film of four frames that Pillow wrote at 100 ms: the timer waits the film's delay,
// a looping film wraps, a non-looping one stops on its last frame, a sheet holds the
// frame, next on the last frame while stopped shows the first, a layered frame is
// merged without an undo step, and a delay of 0 still waits one tick.
TEST_F(ImageWindowStateTest, FilmPlaysOnItsTimer) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const auto gif = [&](const std::string& name, const std::string& options) {
    const std::string path = folder.file(name);
    EXPECT_TRUE(test::runPython(folder.path(),
                                "import sys\nfrom PIL import Image\n"
                                "frames = [Image.new('P', (20, 10), i) for i in range(4)]\n"
                                "for f in frames: f.putpalette([v for i in range(256) for v in (i * 60 % 256, 40, 200 - i * 40 % 200)])\n"
                                "for i, f in enumerate(frames): f.putpixel((i * 3, i), 255 - i)\n"
                                "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], " + options + ")\n"
                                "im = Image.open(sys.argv[1])\n"
                                "for i in range(4):\n"
                                "  im.seek(i); open(sys.argv[1] + '.%d.rgb' % i, 'wb').write(im.convert('RGB').tobytes())\n",
                                path));
    return documentFromFile(path);
  };
  ODImageDocument* looping = gif("loop.gif", "duration=100, loop=0");
  ASSERT_TRUE(looping);
  state->setDocument(looping);
  ASSERT_TRUE(state->showsFilmControls());
  ASSERT_EQ(data().filmFrameCount(), 4);
  EXPECT_EQ(state->currentFilmFrame(), "1 of 4");
  state->filmPlay();
  EXPECT_TRUE(state->filmIsPlaying());
  EXPECT_EQ(state->filmPlayButtonImage(), "small_play_pause_bw");
  const auto pillowFrame = [&](int i) { return test::readFileBytes(folder.file("loop.gif") + "." + std::to_string(i) + ".rgb"); };
  EXPECT_EQ(shownPixels(), pillowFrame(0));
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(timers->fire());
    EXPECT_EQ(data().currentFilmFrame(), i);
    EXPECT_EQ(shownPixels(), pillowFrame(i)) << i;
  }
  ASSERT_TRUE(timers->fire());
  EXPECT_EQ(data().currentFilmFrame(), 0);  // 3 wraps to 0
  EXPECT_EQ(shownPixels(), pillowFrame(0));  // the first frame, not the last one shown
  for (double interval : timers->intervals) EXPECT_NEAR(interval, 0.1, 1e-9);
  surface.sheet = true;
  ASSERT_TRUE(timers->fire());
  EXPECT_EQ(data().currentFilmFrame(), 0);
  EXPECT_TRUE(state->filmIsPlaying());
  surface.sheet = false;
  ASSERT_TRUE(timers->fire());
  EXPECT_EQ(data().currentFilmFrame(), 1);
  state->filmPlay();
  EXPECT_FALSE(state->filmIsPlaying());
  EXPECT_TRUE(timers->pending.empty());

  // A layered frame becomes one layer before the frame changes, with no undo step.
  data().insertObjectInLayersAtIndex(data().newBitmapLayer(), 0);
  ASSERT_EQ(data().countOfLayers(), 2u);
  ODUndoManager* undo = looping->undoManager();
  const bool couldUndo = undo->canUndo();
  state->filmNextFrame();
  EXPECT_EQ(data().countOfLayers(), 1u);
  EXPECT_EQ(undo->canUndo(), couldUndo);
  EXPECT_EQ(data().currentFilmFrame(), 2);
  state->filmNextFrame();
  state->filmNextFrame();  // the last frame, not playing: the first comes next
  EXPECT_EQ(data().currentFilmFrame(), 0);

  ODImageDocument* once = gif("once.gif", "duration=100");
  ASSERT_TRUE(once);
  state->setDocument(once);
  ASSERT_FALSE(data().isFilmLoop());
  state->filmStartPlaying();
  while (timers->fire()) {
  }
  EXPECT_EQ(data().currentFilmFrame(), 3);
  EXPECT_FALSE(state->filmIsPlaying());

  // Mended: a delay of 0 waits one tick instead of keeping the main thread busy.
  data().setCurrentFilmFrameDelay(0, true);
  ASSERT_EQ(data().filmDurationBetweenFrames(), 0);
  timers->intervals.clear();
  state->filmStartPlaying();
  ASSERT_EQ(timers->intervals.size(), 1u);
  EXPECT_NEAR(timers->intervals.front(), 1.0 / 60, 1e-12);
  state->filmStopPlaying();
}

// The special modes: -1 counts as off; next and previous stay allowed in the adjust
// mode, not in unskew, which has changes at once; titles and bars by kind.
TEST_F(ImageWindowStateTest, SpecialModeStateByKind) {
  state->setDocument(documentOfSize(20, 20));
  struct Case {
    std::int32_t kind;
    bool on, nextPrev, changes;
    std::string title;
    ODModeTitleBar bar;
  };
  for (const Case& c : {Case{0, false, true, false, "", ODModeTitleBar::none},
                        Case{-1, false, true, false, "", ODModeTitleBar::none},
                        Case{1, true, false, false, "Rotation", ODModeTitleBar::cancel},
                        Case{5, true, false, true, "Unskew", ODModeTitleBar::unskew},
                        Case{8, true, false, false, "White Point", ODModeTitleBar::cancel},
                        Case{9, true, true, true, "Image Filters", ODModeTitleBar::filter},
                        Case{10, true, true, false, "Adjust", ODModeTitleBar::brightnessContrast},
                        Case{11, true, false, false, "Transform", ODModeTitleBar::unskew}}) {
    state->setSpecialToolKind(c.kind);
    EXPECT_EQ(state->isSpecialModeTurnedOn(), c.on) << c.kind;
    EXPECT_EQ(state->isSpecialModeTurnedOff(), !c.on) << c.kind;
    EXPECT_EQ(state->allowNextPrev(), c.nextPrev) << c.kind;
    EXPECT_EQ(state->specialModeHasChangesToApply(), c.changes) << c.kind;
    EXPECT_EQ(state->titleForSpecialMode(), c.title) << c.kind;
    EXPECT_EQ(state->titleViewForSpecialMode(), c.bar) << c.kind;
  }
  state->setSpecialToolKind(5);
  EXPECT_EQ(state->subtitleForSpecialMode(), "Press the alt key to set the points directly in order 1 to 4");
  EXPECT_EQ(state->unskewInfoForSpecialMode(), "");
  state->setSpecialToolKind(10);
  state->setAdjustModeChanges([] { return true; });
  EXPECT_TRUE(state->specialModeHasChangesToApply());
  state->setSpecialToolKind(0);
}

// Flattening: three visible texts and a hidden one are drawn as one undo step, and the
// undo brings the pixels back; the question before a size change flattens on Flatten
// and changes nothing on Cancel; the edited text goes to the data for saving.
TEST_F(ImageWindowStateTest, TextsFlattenAsOneUndoStep) {
  ODImageDocument* document = documentOfSize(120, 80);
  state->setDocument(document);
  const auto text = [](const char* s, double x, bool visible) {
    auto t = ODText::text();
    t->setAttributedString(std::make_shared<AttributedString>(s));
    t->setRect(CGRectMake(x - 2, 8, 40, 34));  // set in (x, 10, 36, 30)
    t->setVisible(visible);
    return t;
  };
  const std::vector<std::uint8_t> before = layerBytes();
  state->textArray() = {text("AB", 2, true), text("CD", 40, true), text("EF", 80, false), text("GH", 80, true)};
  ASSERT_TRUE(state->hasTextToFlatten());

  answers = {kODAlertAlternateReturn};  // Cancel
  EXPECT_FALSE(state->flattenTextIfAvailable());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].defaultButton, "Flatten");
  EXPECT_EQ(questions[0].alternateButton, "Cancel");
  EXPECT_EQ(layerBytes(), before);
  EXPECT_EQ(state->textArray().size(), 4u);

  ODUndoManager* undo = document->undoManager();
  ASSERT_FALSE(undo->canUndo());
  EXPECT_TRUE(state->flattenTextIfAvailable());
  EXPECT_TRUE(state->textArray().empty());
  const std::vector<std::uint8_t> after = layerBytes();
  EXPECT_NE(after, before);
  ASSERT_TRUE(undo->canUndo());
  ASSERT_TRUE(undo->undo());
  EXPECT_FALSE(undo->canUndo());  // one step for all three texts
  EXPECT_EQ(layerBytes(), before);

  auto edited = text("new", 5, true);
  state->setEditedText(edited, -1);
  state->fetchEditedTextObject();
  EXPECT_EQ(data().editedText(), edited);
  EXPECT_EQ(data().getEditedTextIndex(), -1);
  EXPECT_TRUE(state->flattenTextIfAvailable());  // a new text alone is flattened too
  EXPECT_NE(layerBytes(), before);
}

}  // namespace
}  // namespace od
