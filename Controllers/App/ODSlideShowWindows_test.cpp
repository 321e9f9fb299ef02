// The slide show's window on the offscreen platform, driven by the events a trackpad and
// a touch screen send: pinches zoom the zoom view, two fingers open it and letting go at
// its smallest zoom closes it, a tap and a swipe step.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <tuple>
#include <QImage>
#include <QPushButton>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWidget>

#include "Browser/Views/ODImageZoomPreviewView.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/App/ODSlideShowWindows.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "Views/Kit/ODKitSupport.h"

namespace od {
namespace {

class SlideShowWindowInput : public apptest::AppFixture {
 protected:
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  void SetUp() override {
    AppFixture::SetUp();
    installQtInterface();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::writeSlideJPEG(folder.file(name), 40, 30);
    defaults.setBool(true, "ODSlideShowEnhanceWithVelcronDontShow");
    defaults.setBool(false, "ODSlideShowShowsInFullScreen");
    defaults.setDouble(5.5, "ODSlideShowTransitionSpeed");  // no time in transitions
    defaults.setInteger(1, "ODSlideShowChangePictureMode");
    defaults.setInteger(0, "ODSlideShowScreenMode");
  }
  void TearDown() override {
    ODSlideShowController::stopSharedSlideShow();
    waitFor([] { return !window(); });
    ODSlideShowController::resetSharedSlideShowController();
    for (const char* key : {"ODSlideShowEnhanceWithVelcronDontShow", "ODSlideShowShowsInFullScreen",
                            "ODSlideShowTransitionSpeed", "ODSlideShowChangePictureMode", "ODSlideShowScreenMode",
                            "ODSlideShowSelectedTransitions"})
      defaults.removeObjectForKey(key);
    AppFixture::TearDown();
  }
  static QWidget* window() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "Slide Show" && w->isVisible()) return w;
    return nullptr;
  }
  static ODImageZoomPreviewView* zoomView() {
    QWidget* w = window();
    return w ? w->findChild<ODImageZoomPreviewView*>("slideShowZoomView") : nullptr;
  }
  template <class Condition>
  static bool waitFor(Condition done) {
    return test::drainSlidesUntil(
        [&] {
          QApplication::processEvents();
          return done();
        },
        std::chrono::seconds(20));
  }
  static std::size_t index() { return ODSlideShowController::sharedSlideShowController()->currentSlideIndex(); }
  void start() {
    ODSlideShowController::startSharedSlideShowForPaths({folder.path()}, false, std::nullopt, false);
    ASSERT_TRUE(waitFor([] { return window() && index() == 0; }));
    ASSERT_TRUE(waitFor([] { return ODSlideShowController::sharedSlideShowController()->isCompositionFinished(); }));
  }
  static void gesture(Qt::NativeGestureType type, double value, QPointF delta = {}) {
    QWidget* w = window();
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, w->mapToGlobal(at), value, delta);
    QApplication::sendEvent(w, &e);
  }
};

TEST_F(SlideShowWindowInput, TrackpadGesturesZoomAndStep) {
  ASSERT_NO_FATAL_FAILURE(start());
  gesture(Qt::ZoomNativeGesture, 0.3);
  ASSERT_TRUE(zoomView());
  const double minimum = zoomView()->minZoom();
  EXPECT_GT(zoomView()->zoom(), minimum) << "a pinch outwards zooms in";
  gesture(Qt::ZoomNativeGesture, -0.3);
  gesture(Qt::ZoomNativeGesture, -0.3);
  ASSERT_TRUE(zoomView());
  EXPECT_DOUBLE_EQ(zoomView()->zoom(), minimum) << "never below the slide's own size";
  // A short swipe does nothing; a whole one steps forward.
  gesture(Qt::SwipeNativeGesture, 0, QPointF(-0.5, 0));
  QApplication::processEvents();
  EXPECT_EQ(index(), 0u);
  gesture(Qt::SwipeNativeGesture, 0, QPointF(-1, 0));
  EXPECT_TRUE(waitFor([] { return index() == 1; }));
  // The index moves at the swipe; the zoom view closes once the next slide is loaded and
  // its presentation begins.
  EXPECT_TRUE(waitFor([] { return !zoomView(); })) << "moving on closed the zoom view";
}

TEST_F(SlideShowWindowInput, TwoFingersOpenTheZoomViewAndATapSteps) {
  ASSERT_NO_FATAL_FAILURE(start());
  // One touch screen for the program's life: Qt keeps devices registered until its end.
  static QPointingDevice* const screen = QTest::createTouchDevice();
  QWidget* w = window();
  const QPoint a(w->width() / 2 - 10, w->height() / 2), b(w->width() / 2 + 10, w->height() / 2);
  QTest::touchEvent(w, screen).press(0, a, w);
  EXPECT_FALSE(zoomView()) << "one finger";
  QTest::touchEvent(w, screen).stationary(0).press(1, b, w);
  ASSERT_TRUE(zoomView()) << "two fingers";
  EXPECT_FALSE(zoomView()->showsZoomCursor());
  QTest::touchEvent(w, screen).release(0, a, w).release(1, b, w);
  EXPECT_FALSE(zoomView()) << "let go at the smallest zoom";
  EXPECT_EQ(index(), 0u) << "a two-finger touch is no tap";
  QTest::touchEvent(w, screen).press(0, a, w);
  QTest::touchEvent(w, screen).release(0, a, w);
  EXPECT_TRUE(waitFor([] { return index() == 1; }));
}

// A paused show that is stepped shows the new slide at once and stays paused (its
// transition is not held by the pause).
TEST_F(SlideShowWindowInput, APausedShowSteppedShowsTheNextSlide) {
  test::writeSlideJPEG(folder.file("b.jpg"), 40, 30, 0.1, 0.2, 0.9);
  // A transition chosen, as a new user's settings choose them (without one a step cuts).
  defaults.setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(
                         *ArchivedIndexSet::indexSetWithIndexesInRange(1, 1))),
                     "ODSlideShowSelectedTransitions");
  defaults.setDouble(5, "ODSlideShowTransitionSpeed");
  ASSERT_NO_FATAL_FAILURE(start());
  const auto centre = [] {
    QWidget* w = window();
    const QImage shot = w ? w->grab().toImage() : QImage();
    return shot.isNull() ? QColor() : shot.pixelColor(shot.width() / 2, shot.height() / 2);
  };
  const auto blue = [&] {
    const QColor c = centre();
    return c.isValid() && c.blue() > 180 && c.red() < 80;
  };
  EXPECT_FALSE(blue()) << "the first slide is orange";
  const auto show = ODSlideShowController::sharedSlideShowController();
  show->pauseOrPlaySlide();
  ASSERT_TRUE(show->isPaused);
  show->stepForward();
  ASSERT_TRUE(waitFor([] { return index() == 1; }));
  EXPECT_TRUE(waitFor(blue)) << "the stepped slide is on screen";
  EXPECT_TRUE(show->isPaused);
}

// The move-folders bar: a button per stored move folder, only those that exist now
// clickable, a gone one saying why; the slides keep to the area above it.
TEST_F(SlideShowWindowInput, MoveFoldersBarEnablesTheFoldersThatExist) {
  test::ScratchFolder targets;
  const std::string kept = targets.file("kept"), gone = targets.file("gone"), last = targets.file("last");
  for (const std::string& f : {kept, gone, last}) std::filesystem::create_directory(f);
  ODFolderAccessController& access = ODFolderAccessController::sharedFolderAccessController();
  access.setMoveFolderPath(kept, 0);
  access.setMoveFolderPath(gone, 2);
  access.setMoveFolderPath(last, 29);
  std::filesystem::remove(gone);
  defaults.setBool(true, "ODSlideShowShowsMoveFolders");
  ASSERT_NO_FATAL_FAILURE(start());
  QWidget* w = window();
  ASSERT_TRUE(w);
  QWidget* barView = w->findChild<QWidget*>("slideShowMoveFoldersBar");
  ASSERT_TRUE(barView);
  const QList<QPushButton*> buttons = barView->findChildren<QPushButton*>();
  std::vector<std::tuple<std::string, bool, std::string>> seen;
  for (const QPushButton* b : buttons)
    seen.emplace_back(b->text().toStdString(), b->isEnabled(), b->toolTip().toStdString());
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, std::string>>{
                      {"kept", true, kept},
                      {"gone", false, "The folder " + gone + " is gone: choose another in the preferences first"},
                      {"last", true, last}}));
  const auto bar = int(ODSlideShowController::kMoveFoldersBarHeight);
  EXPECT_EQ(barView->geometry(), QRect(0, w->height() - bar, w->width(), bar));
  const CGSize slide = ODSlideShowController::sharedSlideShowController()->slideSize();
  EXPECT_DOUBLE_EQ(slide.height, w->height() - bar) << "slides are made for the area above the bar";
  for (int i : {0, 2, 29}) access.removeMoveFolderPathAtIndex(i);
  defaults.removeObjectForKey("ODSlideShowShowsMoveFolders");
}

// Every piece the dark scroll bars name is among the program's pictures, at both scales.
TEST(SlideShowBlackScroller, EveryPictureItNamesLoads) {
  ensureTestApplication();
  const ODSlideShowBlackScroller bar(Qt::Vertical);
  int named = 0;
  for (int slot = ODBaseCustomScroller::knobTopImage; slot <= ODBaseCustomScroller::noArrowHInverted; ++slot) {
    const std::string name = bar.imageName(ODBaseCustomScroller::Slot(slot));
    if (name.empty()) continue;
    ++named;
    const ODKitImage& image = kitImageNamed(name);
    EXPECT_FALSE(image.isNull()) << name;
    EXPECT_FALSE(image.scale2.isNull()) << name;
  }
  EXPECT_EQ(named, 31);
}

}  // namespace
}  // namespace od
