/*
 * Exercises the quick look view, its zoomable image view, the floating panel and the full-screen
 * window as real widgets on real files, and checks what each ends up showing. Pictures are written
 * to a scratch folder, and because loads finish asynchronously the tests pump the main queue and
 * Qt's events until a condition holds. The panel is a shared instance and the user defaults
 * outlive a test, so what one test stores there has to be removed before the next.
 */
#include "Browser/Views/ODQuickLookView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMoveEvent>
#include <chrono>
#include <fstream>
#include <functional>

#include <zlib.h>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODImageZoomPreviewView.h"
#include "Browser/Views/ODQuickLookFrameRules.h"
#include "Browser/Views/ODQuickLookPalette.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

class QuickLook : public ::testing::Test {
 protected:
  // The application has to exist before a widget is built. Draining the queue afterwards keeps
  // work posted during start-up from running in the middle of a test.
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
  }
  void TearDown() override {
    UserDefaults::standardUserDefaults().removeObjectForKey(kODQuickLookPaletteFrameKey);
    drainMainQueue();
  }
  // Writes a picture of one plain colour as a JPEG and returns its path. A failed save is reported
  // but does not stop the test, so the path is returned either way.
  std::string photo(const std::string& name, int w, int h, QColor colour) {
    const std::string path = work.file(name);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "JPEG", 95));
    return path;
  }
  // Runs the main queue and Qt's events in turn until done holds or 60 seconds have passed. The
  // condition is asked again on every round and once more at the end, so it must be cheap and free
  // of side effects.
  static bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      drainMainQueue();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
  }
  test::OwnUserFolders users;
  test::ScratchFolder work;
};

// Two items in quick succession show only the second; the same item again loads
// nothing; from then on a load shows the spinner, and a damaged file ends on "No
// Preview…" with nothing of the item before it left on screen.
TEST_F(QuickLook, ShowsTheCurrentItemOnlyAndNoPreviewForADamagedFile) {
  // The two pictures differ in width, 300 against 240, so the width checked below tells which of
  // them arrived.
  const std::string first = photo("first.jpg", 300, 200, QColor(200, 40, 40));
  const std::string second = photo("second.jpg", 240, 180, QColor(40, 40, 200));
  const std::string damaged = work.file("damaged.jpg");
  {
    // The first 400 bytes still begin like a JPEG, but the rest of the file is cut off.
    std::ifstream in(first, std::ios::binary);
    std::string head(400, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    std::ofstream(damaged, std::ios::binary) << head;
  }
  ODQuickLookView view;
  view.resize(400, 300);
  view.show();
  // No events run between the two setItem calls, so the second item replaces the first while that
  // one is still loading.
  view.setItem(ODItem::itemWithPath(first, nullptr), true);
  EXPECT_FALSE(view.loadIndicator()->isSpinning()) << "the first load shows no spinner";
  view.setItem(ODItem::itemWithPath(second, nullptr), true);
  ASSERT_TRUE(waitFor([&] { return view.state() == ODQuickLookView::State::loaded; }));
  EXPECT_EQ(view.path(), second);
  EXPECT_EQ(view.type(), ODQuickLookView::Type::image);
  ASSERT_NE(view.imageView()->image(), nullptr);
  EXPECT_EQ(CGImageGetWidth(view.imageView()->image()), 240u);
  // The first load's late data changes nothing.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(view.path(), second);

  // The state is read before any event runs; a load started again would show here as loading.
  view.setItem(view.item(), true);
  EXPECT_EQ(view.state(), ODQuickLookView::State::loaded) << "the item already shown is not loaded again";

  view.setItem(ODItem::itemWithPath(damaged, nullptr), true);
  // Checked before waiting: hideCurrent has to clear the old picture within the call itself, not
  // when the new data arrives.
  EXPECT_TRUE(view.loadIndicator()->isSpinning());
  EXPECT_EQ(view.imageView()->image(), nullptr) << "the old picture went at once";
  // Waits for the end of loading rather than for noPreview, so a wrong outcome fails at once and
  // not after the full 60 seconds.
  ASSERT_TRUE(waitFor([&] { return view.state() != ODQuickLookView::State::loading; }));
  EXPECT_EQ(view.state(), ODQuickLookView::State::noPreview);
  EXPECT_FALSE(view.loadIndicator()->isSpinning());
  EXPECT_EQ(view.imageView()->isVisible(), false);

  // A PNG whose header claims 65,000 x 65,000 pixels is refused before any allocation.
  const std::string huge = work.file("huge.png");
  {
    unsigned char ihdr[17] = {'I', 'H', 'D', 'R', 0, 0, 0xFD, 0xE8, 0, 0, 0xFD, 0xE8, 8, 2, 0, 0, 0};
    // A PNG chunk's checksum covers its type and its data but not its length field, so it is taken
    // over all 17 bytes, while the length written below counts only the 13 bytes of data.
    const uLong crc = crc32(0, ihdr, sizeof ihdr);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const unsigned char length[4] = {0, 0, 0, 13};
    // PNG stores numbers with the highest byte first, whatever the machine's own order.
    const unsigned char check[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                    static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    std::ofstream out(huge, std::ios::binary);
    out.write(reinterpret_cast<const char*>(signature), 8);
    out.write(reinterpret_cast<const char*>(length), 4);
    out.write(reinterpret_cast<const char*>(ihdr), 17);
    out.write(reinterpret_cast<const char*>(check), 4);
  }
  view.setItem(ODItem::itemWithPath(huge, nullptr), true);
  ASSERT_TRUE(waitFor([&] { return view.state() != ODQuickLookView::State::loading; }));
  EXPECT_EQ(view.state(), ODQuickLookView::State::noPreview);
}

// The zoom keys step from the fitted size (here 50 %) up and down the steps, 0 shows the
// real size, = fits again; Ctrl+0 is the menus'. An Alt-click shows the real size only
// while the button is held.
TEST_F(QuickLook, ZoomKeysAndAltClick) {
  // Counts the reported ends of zooming. It is declared before the view, so it is destroyed after
  // the view that points to it.
  struct Finish : ODImageZoomPreviewViewDelegate {
    int finished = 0;
    void imageZoomPreviewViewDidFinishZooming(ODImageZoomPreviewView&) override { ++finished; }
  } delegate;
  ODImageZoomPreviewView view;
  view.resize(200, 150);
  // At 400 x 300 the picture has exactly twice the view's 200 x 150 on both axes, which makes the
  // fitted size a round half.
  QImage pixels(400, 300, QImage::Format_RGB32);
  pixels.fill(Qt::gray);
  const std::string path = work.file("zoom.png");
  ASSERT_TRUE(pixels.save(QString::fromStdString(path)));
  view.setDelegate(&delegate);
  {
    // Borrows a quick look view to get the decoded picture. That view is gone after this block, so
    // the zoom view has to keep the picture alive by itself.
    ODQuickLookView loader;
    loader.resize(200, 150);
    loader.setItem(ODItem::itemWithPath(path, nullptr), true);
    ASSERT_TRUE(waitFor([&] { return loader.state() == ODQuickLookView::State::loaded; }));
    view.setImage(loader.imageView()->image());
  }
  const double ratio = view.devicePixelRatioF();
  const unsigned fitted = view.zoomInPercent();
  // The percentage counts device pixels: a ratio of 1 gives 50, a ratio of 1.25 gives 62.5 and so
  // 63. Taking off 1e-9 first keeps a rounding error just above a whole number from lifting it to
  // the next.
  ASSERT_EQ(fitted, unsigned(std::ceil(50 * ratio - 1e-9)));
  // The table holds for a ratio of 1 only, as the fitted percentage grows with the ratio. Each key
  // starts from the zoom the one before left: 50, 66, 75, 66, fitted again at 50, 33, 100.
  if (ratio == 1) {
    const struct {
      int key;
      unsigned percent;
    } steps[] = {{Qt::Key_Plus, 66}, {Qt::Key_Plus, 75}, {Qt::Key_Minus, 66}, {Qt::Key_Equal, 50},
                 {Qt::Key_Minus, 33}, {Qt::Key_0, 100}};
    for (const auto& s : steps) {
      EXPECT_TRUE(view.performKeyEquivalent(s.key, Qt::NoModifier));
      EXPECT_EQ(view.zoomInPercent(), s.percent) << s.key;
    }
  }
  EXPECT_FALSE(view.performKeyEquivalent(Qt::Key_0, Qt::ControlModifier));
  EXPECT_FALSE(view.performKeyEquivalent(Qt::Key_A, Qt::NoModifier));

  view.showImageFitToView();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 40), view.mapToGlobal(QPointF(50, 40)), Qt::LeftButton,
                    Qt::LeftButton, Qt::AltModifier);
  QApplication::sendEvent(&view, &press);
  // Zoom is relative to the fitted size: with a ratio of 1 the picture is fitted 200 wide, so its
  // real size is 400 / 200 = 2.
  EXPECT_NEAR(view.zoom(), 400 / (view.fittedImageRect().size.width * ratio), 1e-9);
  // The location is a fraction of the view measured from its centre: x is 50 / 200 - 0.5 = -0.25.
  // Qt counts y downwards and the location upwards, hence 150 - 40 = 110 and 110 / 150 - 0.5,
  // about 0.23.
  EXPECT_NEAR(view.location().x, 50.0 / 200 - 0.5, 1e-9);
  EXPECT_NEAR(view.location().y, (150 - 40.0) / 150 - 0.5, 1e-9);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 40), view.mapToGlobal(QPointF(50, 40)), Qt::LeftButton,
                      Qt::NoButton, Qt::AltModifier);
  QApplication::sendEvent(&view, &release);
  EXPECT_EQ(view.zoom(), view.minZoom());
  // The count spans the whole test, so the key steps above must not have reported an end of their
  // own.
  EXPECT_EQ(delegate.finished, 1);
}

// The panel opens at its stored frame moved into the screen; a frame that does not
// parse opens the default one. Moving it by hand stores the frame; a move while saving
// is denied (the opening animation) stores nothing.
TEST_F(QuickLook, PanelFrameIsStoredOnlyWhenAllowed) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  ODQuickLookPalette& panel = ODQuickLookPalette::sharedInstance();
  defaults.setObject(PropertyValue("not a rectangle"), kODQuickLookPaletteFrameKey);
  const ODBrowserRect fallback = panel.savedWindowFrame();
  defaults.removeObjectForKey(kODQuickLookPaletteFrameKey);
  EXPECT_EQ(panel.savedWindowFrame(), fallback);

  ODBrowserWindow window;
  window.show();
  panel.submit(&window);
  ASSERT_TRUE(panel.isVisible());
  QCoreApplication::processEvents();
  // Clears whatever opening the panel may have stored, so a value found below comes from the moves
  // sent here.
  defaults.removeObjectForKey(kODQuickLookPaletteFrameKey);
  // The window system's answer to a move, as it arrives.
  const auto moved = [&panel] {
    // Only the event is sent, the panel itself stays where it is. sendEvent returns after the
    // handler has run, so the defaults can be checked right away.
    QMoveEvent event(panel.pos() + QPoint(7, 5), panel.pos());
    QApplication::sendEvent(&panel, &event);
  };
  panel.denyAutoSaveFrame();
  moved();
  EXPECT_FALSE(defaults.stringForKey(kODQuickLookPaletteFrameKey).has_value());
  panel.allowAutoSaveFrame();
  moved();
  const std::optional<std::string> stored = defaults.stringForKey(kODQuickLookPaletteFrameKey);
  ASSERT_TRUE(stored.has_value());
  const std::optional<ODBrowserRect> frame = browserRectFromString(*stored);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, panel.width());
  EXPECT_EQ(panel.savedWindowFrame(), *frame);
  panel.submit(nullptr);
  EXPECT_FALSE(panel.isVisible());
}

// With the full-screen default, the quick-look command opens a full-screen window over
// the browser showing the selected item; Escape typed there leaves it.
TEST_F(QuickLook, FullScreenFormOpensAndEscapeLeaves) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "ODBrowserQuickLookFullscreen");
  {
    ODBrowserWindow window;
    window.show();
    QCoreApplication::processEvents();
    window.container().toggleQuickLook();
    const auto fullScreen = [&] {
      // Looked up afresh on every call: the window appears only after the command and is deleted
      // on leaving, so a kept pointer would dangle.
      return window.findChild<ODFullscreenQuickLookWindow*>(QString(), Qt::FindDirectChildrenOnly);
    };
    ASSERT_TRUE(waitFor([&] { return fullScreen() && fullScreen()->isVisible(); }));
    EXPECT_TRUE(window.container().fullScreenQuickLookIsActive());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(fullScreen(), &escape);
    EXPECT_TRUE(waitFor([&] { return !fullScreen(); }));
    EXPECT_FALSE(window.container().fullScreenQuickLookIsActive());
  }
  defaults.removeObjectForKey("ODBrowserQuickLookFullscreen");
}

}  // namespace
}  // namespace od
