#include <gtest/gtest.h>

#include <QDrag>
#include <QFile>
#include <QUrl>
#include <fstream>
#include <functional>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QApplication>
#include <QBackingStore>
#include <QScrollBar>
#include <QEventLoop>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <sys/resource.h>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

struct WindowDelegate : ODImageViewDelegate {
  std::vector<std::string> calls;
  bool respondsTo(ODImageViewAbility a) const override {
    return a == ODImageViewAbility::zoomIn || a == ODImageViewAbility::canZoomIn ||
           a == ODImageViewAbility::prepareForMouseDown;
  }
  bool imageViewCanZoomIn(ODImageView*) override { return true; }
  void zoomInImageView(ODImageView*) override { calls.push_back("zoomIn"); }
  void prepareForMouseDownInImageView(ODImageView*, CGPoint) override { calls.push_back("prepare"); }
};

class CentralScrollView : public testsupport::ImageViewFixture {
 protected:
  void SetUp() override {
    ImageViewFixture::SetUp();
    ensureTestApplication();
    defaults->setBool(false, "ODGradientFrame");
    scroll = std::make_unique<ODCentralScrollView>();
    scroll->setRulersVisible(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->resize(80, 60);
    scroll->show();
    shown = std::make_shared<ODImageView>();
  }
  void TearDown() override {
    scroll.reset();
    shown.reset();
    ImageViewFixture::TearDown();
  }
  /// A smooth gradient drawn by Pillow, opened as a user's file.
  std::shared_ptr<ODImageDocumentDataBridge> smoothPicture(int w, int h) {
    const std::string path = folder.file("smooth.png");
    const bool made = test::runPython(folder.path(),
                                      "import sys\nfrom PIL import Image\n"
                                      "w, h = " + std::to_string(w) + ", " + std::to_string(h) + "\n"
                                      "img = Image.new('RGB', (w, h))\n"
                                      "img.putdata([(x, y, (x + 2 * y) // 3) for y in range(h) for x in range(w)])\n"
                                      "img.save(sys.argv[1])\n",
                                      path);
    EXPECT_TRUE(made);
    std::int64_t error = 0;
    return made ? ODLoaderBridge::documentDataForURL(path, &error) : nullptr;
  }
  void show(const std::shared_ptr<ODImageDocumentDataBridge>& data, double factor) {
    data->silentSetDisplayXFactor(factor);
    data->silentSetDisplayYFactor(factor);
    shown->setImageData(data);
    scroll->setImageView(shown);
    shown->invalidateSize();
  }
  std::unique_ptr<ODCentralScrollView> scroll;
  std::shared_ptr<ODImageView> shown;
};

// The viewport grabbed after a scroll shows exactly numpy's nearest-neighbour
// enlargement of the visible part at 100 % and 400 %, and at 50 % stays within two
// levels (mean) of Pillow's reduce(2).
TEST_F(CentralScrollView, PaintsTheVisiblePartAtEveryZoom) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  auto data = smoothPicture(200, 150);
  ASSERT_TRUE(data);
  struct Case {
    double factor;
    CGPoint scrollTo;  // view point at the visible area's origin
  };
  std::string args = folder.file("smooth.png");
  const Case cases[] = {{1, {37, 21}}, {4, {403, 250}}, {0.5, {11, 7}}};
  for (const Case& k : cases) {
    show(data, k.factor);
    scroll->scrollPoint(k.scrollTo);
    const CGRect v = scroll->visibleRect();
    const double top = scroll->documentSize().height - (v.origin.y + v.size.height);
    const QImage grabbed = scroll->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    const std::string file = folder.file("grab" + std::to_string(int(k.factor * 100)) + ".png");
    ASSERT_TRUE(grabbed.save(QString::fromStdString(file)));
    args += " " + file + " " + std::to_string(k.factor) + " " + std::to_string(int(v.origin.x)) + " " +
            std::to_string(int(top));
  }
  const std::string script =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "src = Image.open(sys.argv[1]).convert('RGB')\n"
      "a = sys.argv[2:]\n"
      "for i in range(0, len(a), 4):\n"
      "    grab = np.asarray(Image.open(a[i]).convert('RGB')).astype(int)\n"
      "    f, x, y = float(a[i + 1]), int(a[i + 2]), int(a[i + 3])\n"
      "    h, w = grab.shape[:2]\n"
      "    if f >= 1:\n"
      "        n = int(f)\n"
      "        big = np.repeat(np.repeat(np.asarray(src).astype(int), n, 0), n, 1)\n"
      "        ref = big[y:y + h, x:x + w]\n"
      "        print(f, 'max', int(np.abs(ref - grab).max()))\n"
      "    else:\n"
      "        ref = np.asarray(src.reduce(2)).astype(int)[y:y + h, x:x + w]\n"
      "        print(f, 'mean', float(np.abs(ref - grab).mean()))\n";
  std::ofstream(folder.file("compare.py")) << script;
  bool ok = false;
  const std::string out = test::captureCommand("/usr/bin/python3 " + folder.file("compare.py") + " " + args + " 2>&1", &ok);
  ASSERT_TRUE(ok) << out;
  std::istringstream lines(out);
  double factor = 0, value = 0;
  std::string kind;
  int seen = 0;
  while (lines >> factor >> kind >> value) {
    SCOPED_TRACE(factor);
    ++seen;
    if (kind == "max")
      EXPECT_EQ(value, 0);
    else
      EXPECT_LE(value, 2.0);
  }
  EXPECT_EQ(seen, 3) << out;
}

// A repaint puts the image view's pixels into the window's backing store itself: what the
// screen is given (the backing store's image) holds, over the picture, the pixels the
// view drew into its buffer as Qt converts them, for a picture that fills the viewport
// and a centred one on the gradient, after a full repaint and after a repaint of a small
// part; the gradient beside stays Qt's drawing.
TEST_F(CentralScrollView, TheBackingStoreGetsTheViewsPixels) {
  auto data = smoothPicture(200, 150);
  ASSERT_TRUE(data);
  QWidget* port = scroll->viewport();
  const QPoint at = port->mapTo(scroll.get(), QPoint(0, 0));
  QApplication::processEvents();  // the window exposed, its backing store made
  // Viewport points as backing-store pixels (a whole backing scale, as QT_SCALE_FACTOR=2 gives).
  const int scale = int(port->devicePixelRatioF());
  const auto pixels = [scale](const QRect& r) { return QRect(r.topLeft() * scale, r.size() * scale); };
  const auto onScreen = [&](const QRect& r) {
    QBackingStore* store = scroll->backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image) return QImage();
    const QImage part = static_cast<const QImage*>(store->paintDevice())->copy(pixels(r.translated(at)));
    return part.convertToFormat(QImage::Format_RGB32);
  };
  for (double factor : {1.0, 0.25}) {
    SCOPED_TRACE(factor);
    show(data, factor);
    scroll->scrollPoint(CGPointMake(13, 9));
    port->repaint();
    const QRect picture =
        scroll->viewportRectFromViewRect(CGRectMake(0, 0, scroll->documentSize().width, scroll->documentSize().height))
            .toAlignedRect() &
        port->rect();
    ASSERT_FALSE(picture.isEmpty());
    const QImage full = onScreen(port->rect());
    ASSERT_EQ(full.size(), port->size() * scale);
    const QRect inside = pixels(picture);
    EXPECT_EQ(full.copy(inside), scroll->paintBuffer().copy(inside).convertToFormat(QImage::Format_RGB32));
    if (picture != port->rect()) {
      const QImage drawn = port->grab().toImage().convertToFormat(QImage::Format_RGB32);
      EXPECT_EQ(full.pixel(0, 0), drawn.pixel(0, 0));  // the gradient
    }
    // A part: the view drawn again there only (the selection ants, a tool's outline).
    port->repaint(QRect(picture.x() + 3, picture.y() + 2, 11, 9));
    EXPECT_EQ(onScreen(port->rect()), full);
  }
}

TEST_F(CentralScrollView, CentresAnImageTwoPointsSmaller) {
  struct Case {
    std::size_t width;
    double offset;
  };
  for (const Case& k : {Case{78, 1}, Case{79, 0}, Case{40, 20}, Case{200, 0}}) {
    SCOPED_TRACE(k.width);
    show(picture(k.width, 100), 1);
    EXPECT_EQ(scroll->centringOffset().x(), k.offset);
    // The log line of the image view names its centred frame.
    EXPECT_NE(scroll->description().find(" documentView: <ODImageView: "), std::string::npos);
    EXPECT_NE(scroll->description().find("frame: {{" + std::to_string(int(k.offset)) + ", "), std::string::npos);
  }
}

// Option and the wheel reach the image view, which zooms; without Option the view
// scrolls. A press beside a centred image reaches the image view too.
TEST_F(CentralScrollView, WheelAndPressesReachTheImageView) {
  auto delegate = std::make_shared<WindowDelegate>();
  show(picture(60, 400), 1);
  shown->setDelegate(delegate);
  const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
    QWheelEvent e(QPointF(30, 30), scroll->viewport()->mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, -120),
                  Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &e);
  };
  scroll->verticalScrollBar()->setValue(0);
  const int before = scroll->verticalScrollBar()->value();
  wheel(Qt::NoModifier);
  EXPECT_GT(scroll->verticalScrollBar()->value(), before);
  EXPECT_TRUE(delegate->calls.empty());
  QWheelEvent up(QPointF(30, 30), scroll->viewport()->mapToGlobal(QPointF(30, 30)), QPoint(), QPoint(0, 120),
                 Qt::NoButton, Qt::AltModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(scroll->viewport(), &up);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"zoomIn"});

  delegate->calls.clear();
  ASSERT_GT(scroll->centringOffset().x(), 0);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), scroll->viewport()->mapToGlobal(QPointF(2, 2)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(scroll->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), scroll->viewport()->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(scroll->viewport(), &release);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"prepare"});
}

// Ctrl and the wheel zoom about the pointer: the view point under the pointer before the
// zoom is, scaled, under it after. Alt with the wheel still zooms (about the view's own
// point), and the wheel alone scrolls.
TEST_F(CentralScrollView, CtrlWheelZoomsAboutThePointer) {
  struct Zooming : WindowDelegate {
    std::shared_ptr<ODImageDocumentDataBridge> data;
    void zoomInImageView(ODImageView* view) override {
      WindowDelegate::zoomInImageView(view);
      data->setDisplayXFactor(data->displayXFactor() * 2);
      data->setDisplayYFactor(data->displayYFactor() * 2);
      view->invalidateSize();
    }
  };
  auto delegate = std::make_shared<Zooming>();
  delegate->data = picture(200, 150);
  show(delegate->data, 1);
  shown->setDelegate(delegate);
  scroll->horizontalScrollBar()->setValue(40);
  scroll->verticalScrollBar()->setValue(30);
  const QPointF at(20, 15);
  const CGPoint before = scroll->viewPointFromViewportPoint(at);
  const CGSize oldSize = scroll->documentSize();
  QWheelEvent e(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(scroll->viewport(), &e);
  EXPECT_EQ(delegate->calls, std::vector<std::string>{"zoomIn"});
  ASSERT_GT(scroll->documentSize().width, oldSize.width * 1.9);
  const CGPoint after = scroll->viewPointFromViewportPoint(at);
  EXPECT_NEAR(after.x, before.x * scroll->documentSize().width / oldSize.width, 1.5);
  EXPECT_NEAR(after.y, before.y * scroll->documentSize().height / oldSize.height, 1.5);
}

// A press whose release the widget never sees (another window took the mouse) ends its
// tracker at the next move without the button; Shift pressed during a press reaches the
// running tracker at once.
TEST_F(CentralScrollView, LostReleasesEndTheTrackerAndShiftReachesIt) {
  auto data = picture(60, 50);
  show(data, 1);
  QWidget* port = scroll->viewport();
  const QPointF origin = scroll->centringOffset();
  const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, origin + at, port->mapToGlobal(origin + at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(port, &e);
  };
  data->setCurrentTool(9);
  mouse(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(20, 12), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(shown->activeTracker(), ODImageViewTracker::penAndEraser);
  mouse(QEvent::MouseMove, QPointF(30, 12), Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(shown->activeTracker(), ODImageViewTracker::none);

  data->setCurrentTool(23);
  data->setCaliperRuleMode(2);
  mouse(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(20, 30), Qt::NoButton, Qt::LeftButton);
  const CGPoint free = shown->caliperRuleEndPoint();
  QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  QApplication::sendEvent(scroll.get(), &shift);
  EXPECT_EQ(shown->caliperRuleEndPoint(), CGPointMake(shown->caliperRuleStartPoint().x, free.y));  // made vertical
  mouse(QEvent::MouseButtonRelease, QPointF(20, 30), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(shown->activeTracker(), ODImageViewTracker::none);
}

// The rulers follow the units preference together, and each follows the zoom of its own
// axis in the document data.
TEST_F(CentralScrollView, RulersFollowThePreferenceAndTheirAxis) {
  auto data = picture(100, 80);
  show(data, 1);
  ODRulerView* across = scroll->horizontalRulerView();
  ODRulerView* down = scroll->verticalRulerView();
  ODUserDefaultsBridge* prefs = ODImageDocumentDataBridge::sharedContext()->userDefaults();
  ASSERT_TRUE(prefs->setValueForKey(PropertyValue(std::int64_t(3)), "measurementUnits"));
  EXPECT_EQ(across->measurementUnits(), "Centimeters");
  EXPECT_EQ(down->measurementUnits(), "Centimeters");
  ASSERT_TRUE(prefs->setValueForKey(PropertyValue(std::int64_t(1)), "measurementUnits"));
  EXPECT_EQ(across->model().displayFactor(), 1);
  data->setDisplayXFactor(2);
  EXPECT_EQ(across->model().displayFactor(), 2);
  EXPECT_EQ(down->model().displayFactor(), 1);
}

// A label of the vertical ruler reads upward in the interval after its mark, as the
// horizontal ruler's labels stand right of theirs.
TEST_F(CentralScrollView, VerticalLabelsFollowTheirMarks) {
  scroll->setRulersVisible(true);
  scroll->resize(200, 320);
  ODUserDefaultsBridge* prefs = ODImageDocumentDataBridge::sharedContext()->userDefaults();
  ASSERT_TRUE(prefs->setValueForKey(PropertyValue(std::int64_t(1)), "measurementUnits"));
  auto data = picture(100, 400);
  show(data, 1);
  ODRulerView* down = scroll->verticalRulerView();
  ASSERT_GE(down->height(), 200);
  const auto labels = down->model().labels(down->zeroLocation(), 0, down->height());
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[1].text, "125");
  const QImage shot = down->grab().toImage();
  // Ink in the ruler's outer columns, where only labels and the longest marks reach.
  const auto inkInRows = [&](int from, int to) {
    for (int y = from; y <= to; ++y)
      for (int x = 0; x < 5; ++x)
        if (qGray(shot.pixel(x, y)) < 150) return true;
    return false;
  };
  const int q = int(labels[1].position);
  EXPECT_TRUE(inkInRows(q + 2, q + 12));
  EXPECT_FALSE(inkInRows(q - 12, q - 2));
}

TEST_F(CentralScrollView, SelectionTimerStepsTheDashAndTheToolTipExplainsTheSelection) {
  auto data = picture(60, 40);
  show(data, 1);
  auto* timer = new QTimer;
  scroll->setSelectionTimer(timer);
  EXPECT_EQ(timer->interval(), 500);
  EXPECT_TRUE(timer->isActive());
  data->makeSelectionWithRect(CGRectMake(10, 10, 20, 20), 0, false);
  scroll->activateWindow();
  QApplication::processEvents();
  const double before = ODImageView::selectionDashPhase();
  QEventLoop wait;
  QTimer::singleShot(650, &wait, &QEventLoop::quit);  // one tick
  wait.exec();
  ASSERT_TRUE(scroll->isActiveWindow());
  EXPECT_NE(ODImageView::selectionDashPhase(), before);
  // A tool-tip request over the selection shows its commands.
  const QRectF over = scroll->viewportRectFromViewRect(CGRectMake(15, 15, 2, 2));
  QHelpEvent help(QEvent::ToolTip, over.center().toPoint(), scroll->viewport()->mapToGlobal(over.center().toPoint()));
  QApplication::sendEvent(scroll->viewport(), &help);
  EXPECT_TRUE(QToolTip::text().startsWith("Commands for a selection:"));
}

// A plain press well inside the selection drags it out: the drag carries the TIFF, the
// region and the rectangle in that order, and shows the selected pixels at 0.7 opacity,
// up to its edges (without the outline drawn on them).
TEST_F(CentralScrollView, APressInsideTheSelectionDragsItOut) {
  auto data = solidPicture(60, 40, 200, 100, 50);
  show(data, 1);
  data->setCurrentTool(3);
  defaults->setInteger(1, "ODClickAndMoveBehaviour");
  data->makeSelectionWithRect(CGRectMake(10, 10, 30, 20), 0, false);
  QApplication::processEvents();
  QWidget* port = scroll->viewport();
  const QPointF inside = scroll->viewportRectFromViewRect(CGRectMake(24, 19, 2, 2)).center();
  QMouseEvent press(QEvent::MouseButtonPress, inside, port->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(port, &press);
  // The drag has run (the offscreen platform drops it at once); the object waits for
  // its deferred deletion.
  QDrag* drag = port->findChild<QDrag*>();
  ASSERT_NE(drag, nullptr);
  ASSERT_NE(drag->mimeData(), nullptr);
  const QStringList types = drag->mimeData()->formats();
  ASSERT_GE(types.size(), 3);
  EXPECT_EQ(types[0], "image/tiff");
  EXPECT_EQ(types[1], "OD region pasteboard type");
  EXPECT_EQ(types[2], "OD rect pasteboard type");
  const QByteArray tiff = drag->mimeData()->data("image/tiff");
  ASSERT_GE(tiff.size(), 8);
  EXPECT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM"));
  const QImage shown = drag->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shown.size(), QSize(30, 20));
  for (const QPoint p : {QPoint(0, 0), QPoint(29, 19), QPoint(15, 10), QPoint(0, 10)}) {
    SCOPED_TRACE(p.x() * 100 + p.y());
    const QRgb c = shown.pixel(p);
    EXPECT_NEAR(qAlpha(c), 0.7 * 255, 2);
    EXPECT_NEAR(qRed(c), 200, 3);
    EXPECT_NEAR(qGreen(c), 100, 3);
    EXPECT_NEAR(qBlue(c), 50, 3);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, inside, port->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(port, &release);
}

TEST(CentralScrollViewCursors, EveryNamedCursorHasItsPicture) {
  ensureTestApplication();
  // The image view's names: each maps to a picture of its own, never the fallback arrow.
  const char* names[] = {"handToolCursor", "moveCursor", "openHandExtendedCursor", "resizeTopBottomExtendedPlusCursor",
                         "rotationAtRightCursor", "rotationClockwiseCursor", "polygonMoveCursor", "oneDotCursor",
                         "zoomOutToolCursor", "crossHairToolCursor", "crosshairCursor", "IBeamCursor"};
  for (const char* name : names) {
    const QCursor c = imageViewQtCursor(ODImageViewCursor{name});
    EXPECT_TRUE(c.shape() != Qt::ArrowCursor) << name;
  }
  ODImageViewCursor stamp{"stampToolCursorForSize", CGSizeMake(30, 30)};
  EXPECT_EQ(imageViewQtCursor(stamp).shape(), Qt::BitmapCursor);
  EXPECT_EQ(imageViewQtCursor(ODImageViewCursor{"arrowCursor"}).shape(), Qt::ArrowCursor);
}

// A picture dropped from elsewhere is read by the program's own readers; what they cannot
// read is refused with a reason for the user instead of pasting nothing.
TEST_F(CentralScrollView, DropsFromElsewhereAreReadOrRefusedAloud) {
  const std::string png = folder.file("dropped.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "Image.new('RGB', (100, 50), (200, 30, 40)).save(sys.argv[1])\n",
                              png));
  QFile file(QString::fromStdString(png));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const std::string text = folder.file("notes.txt");
  { std::ofstream(text) << "no picture here\n"; }

  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
    bool read;
  };
  const Case cases[] = {
      {"a PNG", [&](QMimeData& m) { m.setData("image/png", bytes); }, true},
      {"a PNG file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(QString::fromStdString(png))}); }, true},
      {"a truncated PNG", [&](QMimeData& m) { m.setData("image/png", bytes.left(60)); }, false},
      {"a text file", [&](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(QString::fromStdString(text))}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    c.fill(mime);
    std::string problem;
    const auto drop = ODCentralScrollView::dropFromMimeData(&mime, false, &problem);
    ASSERT_EQ(drop.has_value(), c.read);
    if (drop) {
      EXPECT_EQ(drop->pixelWidth, 100);
      EXPECT_EQ(drop->pixelHeight, 50);
      EXPECT_FALSE(drop->tiff.empty());
    } else {
      EXPECT_EQ(problem, "The dropped picture cannot be read.");
    }
  }
}

// Hostile pictures from outside: a PNG claiming 60,000 x 60,000 pixels (as data and as a
// file) and SVG files that would grow without bound are refused with the reason, before
// any buffer of the claimed size is made (the peak memory stays small). The PNG holds
// 1,500 real rows and a large private chunk, so its size looks plausible for its claim
// and a reader without a pixel limit would fill hundreds of megabytes before failing.
TEST_F(CentralScrollView, HostileDropsAreRefusedWithoutHugeAllocations) {
  const std::string huge = folder.file("huge.png");
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import struct, sys, zlib\n"
                              "def chunk(kind, body):\n"
                              "    return struct.pack('>I', len(body)) + kind + body + "
                              "struct.pack('>I', zlib.crc32(kind + body))\n"
                              "c = zlib.compressobj(1)\n"
                              "row = bytes(1 + 3 * 60000)\n"
                              "rows = b''.join(c.compress(row) for _ in range(1500)) + c.flush()\n"
                              "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + "
                              "chunk(b'IHDR', struct.pack('>IIBBBBB', 60000, 60000, 8, 2, 0, 0, 0)) + "
                              "chunk(b'odPd', bytes(15 << 20)) + chunk(b'IDAT', rows) + chunk(b'IEND', b''))\n",
                              huge));
  QFile file(QString::fromStdString(huge));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray hugeBytes = file.readAll();
  const std::string laughs = folder.file("laughs.svg");
  {
    // Each entity ten times the one before: about 10^10 letters when expanded.
    std::ofstream out(laughs);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    for (char c = 'b'; c <= 'k'; ++c) {
      out << "<!ENTITY " << c << " \"";
      for (int i = 0; i < 10; ++i) out << '&' << char(c - 1) << ';';
      out << "\">\n";
    }
    out << "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>&k;</text></svg>\n";
  }
  const std::string vast = folder.file("vast.svg");
  {
    std::ofstream(vast) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"60000\" height=\"60000\">"
                           "<rect width=\"60000\" height=\"60000\" fill=\"red\"/></svg>\n";
  }
  const auto fileDrop = [](const std::string& path) {
    return [path](QMimeData& m) { m.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))}); };
  };
  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
  };
  const Case cases[] = {
      {"a 60,000 x 60,000 PNG", [&](QMimeData& m) { m.setData("image/png", hugeBytes); }},
      {"a 60,000 x 60,000 PNG file", fileDrop(huge)},
      {"an SVG of nested entities", fileDrop(laughs)},
      {"an SVG of 60,000 x 60,000 points", fileDrop(vast)},
  };
  const auto peakBytes = [] {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t(usage.ru_maxrss) * 1024;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData mime;
    c.fill(mime);
    const std::int64_t before = peakBytes();
    std::string problem;
    const auto drop = ODCentralScrollView::dropFromMimeData(&mime, false, &problem);
    EXPECT_FALSE(drop.has_value());
    EXPECT_EQ(problem, "The dropped picture cannot be read.");
    // The picture claims 14 GB of pixels; reading it must not come near that.
    EXPECT_LT(peakBytes() - before, std::int64_t(200) << 20);
  }
}

// Another picture lands inside the image; the view's own selection where it is dropped.
TEST_F(CentralScrollView, DropPointsKeepOtherPicturesInsideTheImage) {
  auto data = picture(120, 80);
  show(data, 1);
  struct Case {
    CGPoint at;
    std::int64_t w, h;
    bool local;
    CGPoint expected;
  };
  const Case cases[] = {
      {{110, 70}, 100, 50, false, {20, 30}},
      {{10, 10}, 100, 50, false, {10, 10}},
      {{50, 20}, 300, 50, false, {0, 20}},
      {{110, 70}, 100, 50, true, {110, 70}},
      {{-5, 90}, 10, 10, true, {-5, 90}},
  };
  for (const Case& c : cases) {
    ODImageView::Drop drop;
    drop.pixelWidth = c.w;
    drop.pixelHeight = c.h;
    drop.fromThisView = c.local;
    const CGPoint v = shown->viewPointFromImagePoint(c.at);
    drop.locationInWindow = CGPointMake(v.x + 0.5, v.y - 0.5);
    EXPECT_EQ(shown->dropTargetPoint(drop), c.expected) << c.at.x << ", " << c.at.y << (c.local ? " local" : "");
  }
  EXPECT_EQ(ODImageView::draggingSourceOperationMaskForLocal(true), 17);
  EXPECT_EQ(ODImageView::draggingSourceOperationMaskForLocal(false), 1);
  EXPECT_EQ(shown->draggingEntered(false, false), ODImageView::kODDragOperationMove);
  EXPECT_EQ(shown->draggingEntered(false, true), ODImageView::kODDragOperationCopy);
  EXPECT_EQ(shown->draggingEntered(true, false), ODImageView::kODDragOperationCopy);
  // Nothing to drop: refused, the document unchanged.
  EXPECT_FALSE(shown->performDragOperation(ODImageView::Drop{}));
}

}  // namespace
}  // namespace od
