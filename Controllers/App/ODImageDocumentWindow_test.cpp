#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <set>
#include <map>
#include <sstream>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"
#include "Browser/Controllers/ODBrowserWindowRules.h"
#include "Bridge/DataBridge/ODSlice.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Controllers/ImageWindow/ODImageWindowRestoration.h"
#include "Views/Palettes/ODInfoPalette.h"
#include "Views/Palettes/ODToolboxPalette.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// The image window as the user gets it: the program launched with a picture.
class ImageWindowTest : public apptest::ImageWindowFixture {
 protected:
  /// The program launched with a small picture by Pillow (40 x 30), its window laid out.
  ODImageDocumentWindowController* launchWithSmallPicture() {
    const std::string png = folder.file("small.png");
    apptest::makePicture(png, 40, 30);
    ODImageDocumentWindowController* window = launchWith(png);
    QApplication::processEvents();
    // The window opens fitted to the tiny picture; the user makes it larger to zoom in.
    if (window && window->window()) window->window()->resize(640, 480);
    QApplication::processEvents();
    return window;
  }
};

void sendWheel(QWidget* port, QPoint angle, Qt::KeyboardModifiers modifiers) {
  QWheelEvent e(QPointF(20, 20), port->mapToGlobal(QPointF(20, 20)), QPoint(), angle, Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(port, &e);
}

// A picture larger than its window scrolls under the wheel and still shows its own
// pixels; Option and the wheel zoom the window. The rulers count
// from the picture's top-left corner and their lines follow the pointer until it leaves.
TEST_F(ImageWindowTest, TheWheelScrollsALargePictureAndTheRulersFollow) {
  const std::string png = folder.file("large.png");
  constexpr int W = 900, H = 300;
  apptest::makePicture(png, W, H);
  // The picture opens at its own size, whatever room the screen leaves.
  ODImageDocumentWindowController* window = launchAtActualSize(png);
  ASSERT_NE(window, nullptr);
  window->window()->resize(window->window()->minimumWidth(), 190);
  QApplication::processEvents();
  ODCentralScrollView* scroll = window->scrollView();
  QWidget* port = scroll->viewport();
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
  ASSERT_GT(scroll->horizontalScrollBar()->maximum(), 0);

  sendWheel(port, QPoint(0, -120), Qt::NoModifier);
  sendWheel(port, QPoint(-120, 0), Qt::NoModifier);
  const int left = scroll->horizontalScrollBar()->value(), top = scroll->verticalScrollBar()->value();
  EXPECT_GT(left, 0);
  EXPECT_GT(top, 0);

  // The picture's area in the viewport (it may sit a point inside the view's frame).
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  EXPECT_EQ(area.size(), QSize(W, H));
  const int x0 = -area.left(), y0 = -area.top();
  ASSERT_GT(x0, 0);
  ASSERT_GT(y0, 0);
  const int w = std::min(port->width(), W - x0), h = std::min(port->height(), H - y0);
  const std::vector<std::uint8_t> all = apptest::pillowPixels(png);
  ASSERT_EQ(all.size(), std::size_t(W) * H * 3u);
  std::vector<std::uint8_t> crop;
  for (int y = y0; y < y0 + h; ++y)
    crop.insert(crop.end(), all.begin() + (y * W + x0) * 3, all.begin() + (y * W + x0 + w) * 3);
  EXPECT_EQ(apptest::rgbRows(port->grab().toImage(), w, h), crop);

  ODRulerView* across = scroll->horizontalRulerView();
  ODRulerView* down = scroll->verticalRulerView();
  ASSERT_TRUE(across && down && across->isVisible());
  EXPECT_EQ(across->imageDocumentData(), document->documentData());
  EXPECT_EQ(across->zeroLocation(), area.left());
  EXPECT_EQ(down->zeroLocation(), area.top());
  QMouseEvent move(QEvent::MouseMove, QPointF(40.4, 30), port->mapToGlobal(QPointF(40.4, 30)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(port, &move);
  EXPECT_EQ(across->model().rulerline(), 40.5);
  EXPECT_EQ(down->model().rulerline(), 29.5);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(port, &leave);
  EXPECT_LT(across->model().rulerline(), 0);
  EXPECT_LT(down->model().rulerline(), 0);

  sendWheel(port, QPoint(0, 120), Qt::AltModifier);
  EXPECT_NE(document->documentData()->displayXFactor(), 1.0);
}

// A picture smaller than its window sits centred on the scroll gradient, drawn from top
// to bottom, and a click beside it reaches the image view.
TEST_F(ImageWindowTest, ASmallPictureSitsCentredOnTheGradient) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  ODCentralScrollView* scroll = window->scrollView();
  QWidget* port = scroll->viewport();
  const QPointF offset = scroll->centringOffset();
  EXPECT_EQ(offset.x(), std::floor((port->width() - scroll->documentSize().width) / 2));
  EXPECT_EQ(offset.y(), std::floor((port->height() - scroll->documentSize().height) / 2));
  ASSERT_GT(offset.y(), 4);

  const QImage shot = port->grab().toImage();
  const ODGradientRef gradient = scrollViewGradient(false);
  ASSERT_TRUE(gradient);
  const auto near = [](QColor seen, const ODColor& wanted) {
    const QColor w = toQColor(wanted);
    return std::abs(seen.red() - w.red()) <= 6 && std::abs(seen.green() - w.green()) <= 6 &&
           std::abs(seen.blue() - w.blue()) <= 6;
  };
  EXPECT_TRUE(near(shot.pixelColor(1, 0), *gradient->startingColor)) << shot.pixelColor(1, 0).name().toStdString();
  EXPECT_TRUE(near(shot.pixelColor(1, shot.height() - 1), *gradient->endingColor))
      << shot.pixelColor(1, shot.height() - 1).name().toStdString();

  ODImageView* view = window->imageView();
  view->enableSetPin();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(2, 2), port->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(port, &e);
  }
  EXPECT_FALSE(view->isSettingPin());
  EXPECT_EQ(view->pinPoint(), CGPointMake(0, 30));  // the nearest image point: its top-left corner
}

// The window as it opens on a small picture: centred on the gradient, the rulers shown,
// the scale text and the zoom buttons following the zoom; two zoom-ins show 200 %, each
// pixel a 2 x 2 block as a nearest-neighbour enlargement by Pillow has it.
TEST_F(ImageWindowTest, ZoomingInShowsTheEnlargedPictureWithTheRulers) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  ODCentralScrollView* scroll = window->scrollView();
  EXPECT_TRUE(scroll->rulersVisible());
  EXPECT_TRUE(scroll->horizontalRulerView()->isVisible());
  EXPECT_TRUE(window->unitsPopup()->isVisible());
  EXPECT_EQ(window->scaleComboBox()->text(), QStringLiteral("100%"));
  EXPECT_EQ(window->window()->windowTitle().remove(QStringLiteral("[*]")), QStringLiteral("small.png (RGB)"));
  ASSERT_NE(zoomMenuOfMenuBar(window->window()->menuBar()), nullptr);
  EXPECT_EQ(zoomMenuOfMenuBar(window->window()->menuBar())->actions().size(), 19);

  window->zoomInButton()->click();
  window->zoomInButton()->click();
  drainMainQueue();
  QApplication::processEvents();
  EXPECT_EQ(document->documentData()->displayXFactor(), 2.0);
  EXPECT_EQ(window->scaleComboBox()->text(), QStringLiteral("200%"));
  QWidget* port = scroll->viewport();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  ASSERT_EQ(area.size(), QSize(80, 60));
  ASSERT_TRUE(port->rect().contains(area));
  const QImage shot = port->grab().toImage();
  // Centred: the gradient shows on every side.
  EXPECT_GT(area.left(), 0);
  EXPECT_GT(area.top(), 0);
  EXPECT_NEAR(area.left(), port->width() - area.right() - 1, 2);

  test::ScratchFolder work;
  ASSERT_TRUE(test::runPython(work.path(),
                              "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                              "open(sys.argv[2], 'wb').write(im.resize((im.width * 2, im.height * 2), Image.NEAREST).tobytes())\n",
                              "'" + folder.file("small.png") + "' '" + work.file("big.rgb") + "'"));
  const std::vector<std::uint8_t> want = test::readFileBytes(work.file("big.rgb"));
  ASSERT_EQ(want.size(), 80u * 60u * 3u);
  EXPECT_EQ(apptest::rgbRows(shot.copy(area), 80, 60), want);

  window->zoomOutButton()->click();
  EXPECT_EQ(document->documentData()->displayXFactor(), 1.5);

  // The rulers' segment hides the rulers and the units pop-up with them, and back.
  window->configControl()[1]->click();
  EXPECT_FALSE(scroll->rulersVisible());
  EXPECT_FALSE(window->unitsPopup()->isVisible());
  window->configControl()[1]->click();
  EXPECT_TRUE(scroll->rulersVisible());
  EXPECT_TRUE(window->unitsPopup()->isVisible());
}

// A pen stroke through the real window at 200 %: the canvas shows the painted picture
// with each pixel a 2 x 2 block, as Pillow's nearest-neighbour enlargement of the
// document's own pixels has it (the segment's repaint reached the scaled cache).
TEST_F(ImageWindowTest, APenStrokeShowsThePaintedPictureEnlarged) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  window->zoomInButton()->click();
  window->zoomInButton()->click();
  drainMainQueue();
  QApplication::processEvents();
  auto data = document->documentData();
  ASSERT_EQ(data->displayXFactor(), 2.0);
  data->setCurrentTool(9);
  data->setToolSize(3);
  data->setToolForeColor(RGBColor{65535, 0, 0});
  ODCentralScrollView* scroll = window->scrollView();
  QWidget* port = scroll->viewport();
  const QRect area = scroll->viewportRectFromViewRect(window->imageView()->imageViewBounds()).toAlignedRect();
  ASSERT_EQ(area.size(), QSize(80, 60));
  port->grab();  // drawn once before the stroke, so the scaled cache exists
  const std::vector<std::uint8_t> before = apptest::documentPixels(data.get());

  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, port->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(port, &e);
  };
  const QPointF start = QPointF(area.topLeft()) + QPointF(10.5, 12.5);
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPointF(30, 16), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPointF(50, 4), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, start + QPointF(50, 4), Qt::LeftButton, Qt::NoButton);
  drainMainQueue();
  QApplication::processEvents();
  const std::vector<std::uint8_t> after = apptest::documentPixels(data.get());
  ASSERT_EQ(after.size(), 40u * 30u * 3u);
  ASSERT_NE(after, before);

  test::ScratchFolder work;
  ASSERT_TRUE(test::writeFileBytes(work.file("layer.rgb"), after));
  ASSERT_TRUE(test::runPython(work.path(),
                              "import sys\nfrom PIL import Image\n"
                              "im = Image.frombytes('RGB', (40, 30), open(sys.argv[1], 'rb').read())\n"
                              "open(sys.argv[2], 'wb').write(im.resize((80, 60), Image.NEAREST).tobytes())\n",
                              "'" + work.file("layer.rgb") + "' '" + work.file("big.rgb") + "'"));
  EXPECT_EQ(apptest::rgbRows(port->grab().toImage().copy(area), 80, 60), test::readFileBytes(work.file("big.rgb")));
}

// A rectangle drag with the selection tool at 100 %: while the button is held and after
// the release, the canvas shows the outline on the selection's edge pixels in white and
// black dashes of 5 and the picture outside darkened to half, inside untouched (numpy,
// against Pillow's own pixels; the knobs' squares are left out of the comparison).
TEST_F(ImageWindowTest, ARectangleSelectionShowsItsDashedOutlineAndDarkensTheOutside) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  const std::string png = folder.file("select.png");
  apptest::makePicture(png, 120, 90);
  ODImageDocumentWindowController* window = launchWith(png);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  auto data = document->documentData();
  ASSERT_EQ(data->displayXFactor(), 1.0);
  UserDefaults::standardUserDefaults().setBool(false, "ODSelectionShowRotationOption");
  UserDefaults::standardUserDefaults().setInteger(0, "ODCropGoldenRatio");
  data->setCurrentTool(3);
  ODCentralScrollView* scroll = window->scrollView();
  QWidget* port = scroll->viewport();
  ODImageView* view = window->imageView();
  const QRect area = scroll->viewportRectFromViewRect(view->imageViewBounds()).toAlignedRect();
  ASSERT_EQ(area.size(), QSize(120, 90));
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, port->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(port, &e);
  };
  const QPointF start = QPointF(area.topLeft()) + QPointF(20.5, 15.5);
  const QPointF end = start + QPointF(63, 47);
  test::ScratchFolder work;
  std::string args = "'" + png + "'";
  const auto grabShown = [&](const std::string& name, CGRect imageRect) {
    const QRect r = scroll->viewportRectFromViewRect(view->viewRectFromImageRect(imageRect)).toAlignedRect();
    const std::string file = work.file(name);
    ASSERT_TRUE(port->grab().toImage().copy(area).save(QString::fromStdString(file)));
    const QPoint at = r.topLeft() - area.topLeft();
    args += " '" + file + "' " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
            std::to_string(r.width()) + " " + std::to_string(r.height());
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, start + QPointF(30, 20), Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  ASSERT_TRUE(view->selectionPath());
  grabShown("drawing.png", CGPathGetBoundingBox(view->selectionPath()));
  send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
  drainMainQueue();
  QApplication::processEvents();
  const CGRect selected = data->selectedBounds();
  ASSERT_GE(selected.size.width, 60);
  ASSERT_GE(selected.size.height, 45);
  grabShown("selected.png", selected);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODSelectionShowRotationOption");
  UserDefaults::standardUserDefaults().removeObjectForKey("ODCropGoldenRatio");

  const std::string script =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "src = np.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
      "a = sys.argv[2:]\n"
      "for i in range(0, len(a), 5):\n"
      "    g = np.asarray(Image.open(a[i]).convert('RGB')).astype(int)\n"
      "    x, y, w, h = (int(v) for v in a[i + 1:i + 5])\n"
      "    H, W = src.shape[:2]\n"
      "    free = np.ones((H, W), bool)\n"  // away from the knobs
      "    for kx in (x, x + w // 2, x + w - 1):\n"
      "        for ky in (y, y + h // 2, y + h - 1):\n"
      "            free[max(ky - 5, 0):ky + 6, max(kx - 5, 0):kx + 6] = False\n"
      "    inner = np.zeros((H, W), bool); inner[y + 1:y + h - 1, x + 1:x + w - 1] = True\n"
      "    ring = np.zeros((H, W), bool); ring[y:y + h, x:x + w] = True; ring &= ~inner\n"
      "    outside = np.ones((H, W), bool); outside[y:y + h, x:x + w] = False\n"
      "    dark = np.abs(g - src // 2)[outside & free].max()\n"
      "    kept = np.abs(g - src)[inner & free].max()\n"
      "    px = g[ring & free]\n"
      "    bw = bool(((px == 0).all(1) | (px == 255).all(1)).all())\n"
      "    runs = []\n"
      "    for line in (g[y, x:x + w], g[y + h - 1, x:x + w], g[y:y + h, x], g[y:y + h, x + w - 1]):\n"
      "        white = line[:, 0] == 255\n"
      "        n = len(white)\n"
      "        ok = np.ones(n, bool)\n"
      "        ok[:6] = ok[n // 2 - 5:n // 2 + 6] = ok[n - 6:] = False\n"
      "        j = 0\n"
      "        while j < n:\n"
      "            k = j\n"
      "            while k < n and ok[k] == ok[j] and white[k] == white[j]: k += 1\n"
      "            if ok[j] and j > 0 and k < n and ok[j - 1] and ok[k]: runs.append(k - j)\n"
      "            j = k\n"
      "    print(dark, kept, int(bw), len(runs), int(all(r == 5 for r in runs)))\n";
  std::ofstream(work.file("check.py")) << script;
  bool ok = false;
  const std::string out = test::captureCommand("/usr/bin/python3 " + work.file("check.py") + " " + args + " 2>&1", &ok);
  ASSERT_TRUE(ok) << out;
  std::istringstream lines(out);
  int dark = 0, kept = 0, blackAndWhite = 0, runs = 0, allFive = 0, grabs = 0;
  while (lines >> dark >> kept >> blackAndWhite >> runs >> allFive) {
    SCOPED_TRACE(grabs == 0 ? "while drawing" : "selected");
    ++grabs;
    EXPECT_LE(dark, 1);
    EXPECT_EQ(kept, 0);
    EXPECT_EQ(blackAndWhite, 1);
    EXPECT_GE(runs, 8);
    EXPECT_EQ(allFive, 1);
  }
  EXPECT_EQ(grabs, 2) << out;
}

// The page field of a three-page TIFF by Pillow: typing 2 shows the second page; the
// menu has one item per page.
TEST_F(ImageWindowTest, TypingAPageShowsIt) {
  const std::string tif = folder.file("pages.tif");
  test::ScratchFolder work;
  ASSERT_TRUE(test::runPython(work.path(),
                              "import sys\nfrom PIL import Image\n"
                              "pages = [Image.new('RGB', (30, 20), c) for c in ((250, 0, 0), (0, 250, 0), (0, 0, 250))]\n"
                              "pages[0].save(sys.argv[1], save_all=True, append_images=pages[1:])\n",
                              "'" + tif + "'"));
  ODImageDocumentWindowController* window = launchWith(tif);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  ASSERT_TRUE(window->multipageContainerView()->isVisible());
  EXPECT_EQ(window->multipageMenu()->actions().size(), 3);
  EXPECT_EQ(window->multipageTextField()->text(), QStringLiteral("1 of 3"));
  window->multipageTextField()->setText(QStringLiteral("2"));
  QMetaObject::invokeMethod(window->multipageTextField(), "returnPressed");
  QApplication::processEvents();
  EXPECT_EQ(document->documentData()->currentPage(), 1);
  EXPECT_EQ(window->multipageTextField()->text(), QStringLiteral("2 of 3"));
  const std::vector<std::uint8_t> shown = apptest::documentPixels(document->documentData().get());
  ASSERT_EQ(shown.size(), 30u * 20u * 3u);
  EXPECT_EQ(shown[0], 0);
  EXPECT_EQ(shown[1], 250);
}

// A special mode shows its title bar above the image and disables the palette segments;
// -1 (a mode being closed) counts as none.
TEST_F(ImageWindowTest, ASpecialModeShowsItsTitleBar) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->modeTitleContainerView()->isVisible());
  window->state().setSpecialToolKind(5);
  ASSERT_NE(window->currentModeTitleView(), nullptr);
  EXPECT_TRUE(window->modeTitleContainerView()->isVisible());
  EXPECT_EQ(window->currentModeTitleView()->title(), QStringLiteral("Unskew"));
  EXPECT_EQ(window->currentModeTitleView()->subtitle(),
            QStringLiteral("Press the alt key to set the points directly in order 1 to 4"));
  EXPECT_FALSE(window->configControl()[0]->isEnabled());
  EXPECT_FALSE(window->configControl()[3]->isEnabled());
  window->state().setSpecialToolKind(11);
  EXPECT_EQ(window->currentModeTitleView()->title(), QStringLiteral("Transform"));
  EXPECT_EQ(window->unskewInfo()->text(), QStringLiteral("(press command key to rotate)"));
  window->state().setSpecialToolKind(-1);
  EXPECT_EQ(window->currentModeTitleView(), nullptr);
  EXPECT_FALSE(window->modeTitleContainerView()->isVisible());
  EXPECT_TRUE(window->configControl()[0]->isEnabled());
  EXPECT_TRUE(window->configControl()[3]->isEnabled());
}

// The window is noted for the next launch with its picture, zoom and slices; that launch
// opens the picture again with both, and drops a note whose file is gone. Closing the
// window forgets its note.
TEST_F(ImageWindowTest, KeptWindowsOpenAgainWithTheirZoomAndSlices) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  window->imageView()->addSlices({ODSlice::sliceWithRect(CGRectMake(2, 3, 10, 8))});
  window->state().zoomAtNonProportional(3, 2);
  ODBrowserWindowsStore& store = imageWindowsStore();
  auto kept = store.load();
  ASSERT_EQ(kept.size(), 1u);
  const ODImageWindowRestorableState state = decodeImageWindowRestorableState(kept[0].second);
  EXPECT_EQ(state.displayXFactor, 3);
  EXPECT_EQ(state.displayYFactor, 2);
  ASSERT_EQ(state.slices.size(), 1u);
  EXPECT_EQ(state.slices[0].rect, CGRectMake(2, 3, 10, 8));

  document->close();
  document.reset();
  QApplication::processEvents();
  EXPECT_TRUE(store.load().empty());

  // The next launch finds the note and one of a file since removed.
  ODImageWindowRestorableState gone = state;
  gone.path = folder.file("gone.png");
  store.saveWindow("earlier-1", encodeImageWindowRestorableState(state));
  store.saveWindow("earlier-2", encodeImageWindowRestorableState(gone));
  store.forgetOwnIdentifiers();
  restoreImageWindows(*controller);
  QApplication::processEvents();
  ASSERT_EQ(controller->documents().size(), 1u);
  auto reopened = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
  ASSERT_TRUE(reopened && !reopened->windowControllers().empty());
  auto* again = dynamic_cast<ODImageDocumentWindowController*>(reopened->windowControllers().front().get());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(reopened->documentData()->displayXFactor(), 3);
  EXPECT_EQ(reopened->documentData()->displayYFactor(), 2);
  ASSERT_EQ(again->imageView()->sliceArray().size(), 1u);
  EXPECT_EQ(again->imageView()->sliceArray()[0]->rect(), CGRectMake(2, 3, 10, 8));
  kept = store.load();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].first, "earlier-1");
}

// A picture whose unsaved work an ended run kept (here: the keep at a requested end, then
// the run taken for ended) does not come back in a window as its file shows beside the
// offer of that work; once the work is gone, the window note that stayed opens it again.
TEST_F(ImageWindowTest, APictureWhoseWorkWasKeptIsNotRestoredBesideTheOffer) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  const std::string picture = document->fileURL();
  document->updateChangeCount(kODChangeDone);
  ODRecoveryCopies& copies = ODRecoveryCopies::shared();
  ASSERT_EQ(copies.keepWhenEnded(), 1u);
  ODBrowserWindowsStore& store = imageWindowsStore();
  const auto kept = store.load();
  ASSERT_EQ(kept.size(), 1u);
  const std::string where = ODRecoveryCopies::folder();
  // The run ends: its copies are an ended run's (another process's number).
  const std::string own = std::to_string(long(::getpid())) + "-";
  for (const auto& item : std::vector<std::filesystem::directory_entry>(
           std::filesystem::directory_iterator(where), std::filesystem::directory_iterator())) {
    std::string name = item.path().filename().string();
    const bool hidden = name.starts_with(".");
    if (name.find(own) != (hidden ? 1u : 0u)) continue;
    name.replace(hidden ? 1 : 0, own.size(), "999999999-");
    std::filesystem::rename(item.path(), std::filesystem::path(where) / name);
  }
  ASSERT_EQ(ODRecoveryCopies::leftovers().size(), 1u);
  EXPECT_EQ(ODRecoveryCopies::leftoverSources(), std::set<std::string>{picture});
  document->close();
  document.reset();
  QApplication::processEvents();
  store.saveWindow("earlier-1", kept[0].second);
  store.forgetOwnIdentifiers();

  restoreImageWindows(*controller);
  QApplication::processEvents();
  EXPECT_TRUE(controller->documents().empty()) << "the picture came back beside the offer of its kept work";
  for (const std::string& copy : ODRecoveryCopies::leftovers()) {
    std::filesystem::remove(copy);
    const std::filesystem::path file(copy);
    std::filesystem::remove(file.parent_path() / ("." + file.filename().string() + ".source"));
  }
  restoreImageWindows(*controller);
  QApplication::processEvents();
  ASSERT_EQ(controller->documents().size(), 1u);
  EXPECT_EQ(controller->documents().front()->fileURL(), picture);
  std::filesystem::remove_all(where);
}

// "Info" shows and hides the information palette and follows it however it is shown or
// hidden (here by Window > Information).
TEST_F(ImageWindowTest, TheInfoSwitchShowsAndHidesTheInformationPalette) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  QToolButton* info = window->configControl()[0];
  ASSERT_FALSE(info->isChecked());
  info->click();
  ASSERT_NE(ODInfoPalette::sharedInstanceIfExists(), nullptr);
  EXPECT_TRUE(ODInfoPalette::sharedInstanceIfExists()->isVisible());
  EXPECT_TRUE(info->isChecked());
  setInfoPaletteShown(*window, false);
  EXPECT_FALSE(ODInfoPalette::sharedInstanceIfExists()->isVisible());
  EXPECT_FALSE(info->isChecked());
  ODInfoPalette::sharedInstanceIfExists()->showPalette();
  EXPECT_TRUE(info->isChecked());
  info->click();
  EXPECT_FALSE(ODInfoPalette::sharedInstanceIfExists()->isVisible());
}

// "Toolbox" shows the toolbox bound to the window's image: a button chosen there becomes
// the image's tool, and the image's tool shows there; the Window menu hides it again and
// the switch follows.
TEST_F(ImageWindowTest, TheToolboxSwitchShowsTheToolboxForTheWindowsImage) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  QToolButton* toolbox = window->configControl()[3];
  ASSERT_TRUE(toolbox->isEnabled());
  ASSERT_FALSE(toolbox->isChecked());
  toolbox->click();
  ODToolboxPalette* palette = ODToolboxPalette::sharedInstanceIfExists();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  auto data = window->state().imageDocumentData();
  ASSERT_TRUE(data);
  EXPECT_EQ(palette->documentData(), data);
  EXPECT_TRUE(palette->toolsMatrix()->selectCellWithTag(14));
  EXPECT_EQ(data->currentTool(), 14);
  data->setCurrentTool(25);
  EXPECT_EQ(palette->toolsMatrix()->tag(), 25);
  EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("ODToolboxPaletteVisible"));
  setToolboxShown(*window, false);
  EXPECT_FALSE(palette->isVisible());
  EXPECT_FALSE(toolbox->isChecked());
  EXPECT_FALSE(palette->documentData());
}

// The full screen shows the picture alone on the window's screen; a key ends it.
TEST_F(ImageWindowTest, TheFullScreenEndsOnAKey) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  window->enterFullScreenMode();
  ODFullScreenWindow* full = window->fullScreenWindow();
  ASSERT_NE(full, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(full->geometry(), full->screen()->geometry());
  EXPECT_EQ(full->view()->size(), full->size());
  const CGSize fitted = full->view()->imageSize();
  EXPECT_TRUE(fitted.width == full->view()->width() || fitted.height == full->view()->height())
      << fitted.width << " x " << fitted.height;
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(full->view(), &key);
  EXPECT_EQ(window->fullScreenWindow(), nullptr);
}

// The window's menus as a user reads them: View > Full Screen with F11, one Scale with
// Last Values item, and each tool of the Tools menu with the key letter that chooses it.
TEST_F(ImageWindowTest, MenusShowFullScreenOneScaleWithLastValuesAndToolLetters) {
  ODImageDocumentWindowController* window = launchWithSmallPicture();
  ASSERT_NE(window, nullptr);
  std::map<QString, QMenu*> menus;
  for (QAction* top : window->window()->menuBar()->actions())
    if (top->menu()) menus[top->text()] = top->menu();
  ASSERT_TRUE(menus.count("View") && menus.count("Image") && menus.count("Tools"));
  const auto showing = [](QMenu* menu) {
    emit menu->aboutToShow();
    std::vector<QAction*> shown;
    for (QAction* item : menu->actions())
      if (item->isVisible() && !item->isSeparator()) shown.push_back(item);
    return shown;
  };

  QAction* full = nullptr;
  for (QAction* item : showing(menus["View"]))
    if (item->text() == "Full Screen") full = item;
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->shortcuts().contains(QKeySequence(Qt::Key_F11)));
  ASSERT_TRUE(full->isEnabled());
  full->trigger();
  ASSERT_NE(window->fullScreenWindow(), nullptr);
  window->endFullScreenMode(nullptr);

  int lastValues = 0;
  for (QAction* item : showing(menus["Image"])) lastValues += item->text().startsWith("Scale with Last Values");
  EXPECT_EQ(lastValues, 1);

  int lettered = 0;
  for (QAction* item : showing(menus["Tools"])) {
    if (item->data().toString() != "selectTool:") continue;
    const int tag = item->property("tag").toInt();
    for (const auto& [key, tool] : ODToolboxPalette::hotKeysForTools())
      if (tool == tag) {
        EXPECT_EQ(item->shortcut(), QKeySequence(QString::fromStdString(key))) << item->text().toStdString();
        EXPECT_EQ(item->shortcutContext(), Qt::WidgetShortcut);
        ++lettered;
      }
  }
  EXPECT_GT(lettered, 5);
}

// Ctrl+T goes where the preference says, also when it changes while the menus live:
// 1 the scanner window, 2 Acquire from Scanner…, 0 neither (this program has no font
// panel), and any other value leaves the keys as they were.
TEST_F(ImageWindowTest, CtrlTFollowsItsPreference) {
  QMenuBar bar;
  addFileMenu(&bar, [] { return nullptr; });
  std::map<QString, QAction*> items;
  for (QMenu* menu : bar.findChildren<QMenu*>())
    for (QAction* item : menu->actions()) items[item->text()] = item;
  QAction* acquire = items["Acquire from Scanner…"];
  QAction* scanToFiles = items["Scan to Files…"];
  ASSERT_TRUE(acquire && scanToFiles);
  const QKeySequence ctrlT(Qt::CTRL | Qt::Key_T);
  struct Case {
    std::int64_t usage;
    bool acquireKey, scanToFilesKey;
  };
  for (const Case& c : {Case{1, false, true}, Case{2, true, false}, Case{3, true, false}, Case{0, false, false}}) {
    UserDefaults::standardUserDefaults().setInteger(c.usage, "ODTWAINCommandTUsage");
    QCoreApplication::processEvents();
    EXPECT_EQ(acquire->shortcut() == ctrlT, c.acquireKey) << c.usage;
    EXPECT_EQ(scanToFiles->shortcut() == ctrlT, c.scanToFilesKey) << c.usage;
  }
  UserDefaults::standardUserDefaults().removeObjectForKey("ODTWAINCommandTUsage");
}

}  // namespace
}  // namespace od
