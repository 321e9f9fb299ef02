#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <cstdlib>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {
namespace {

// The image window as the user gets it: the program launched with a picture.
class ImageWindowTest : public apptest::AppFixture {
 protected:
  ImageWindowTest() { launchesInSetUp = false; }
  ODImageDocumentWindowController* launchWith(const std::string& png) {
    installQtInterface();
    user.install();
    controller->finishLaunching({png});
    started = true;
    if (controller->documents().size() != 1) return nullptr;
    document = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
    if (!document || document->windowControllers().size() != 1) return nullptr;
    return dynamic_cast<ODImageDocumentWindowController*>(document->windowControllers().front().get());
  }
  ODImageDocumentPtr document;
};

void sendWheel(QWidget* port, QPoint angle, Qt::KeyboardModifiers modifiers) {
  QWheelEvent e(QPointF(20, 20), port->mapToGlobal(QPointF(20, 20)), QPoint(), angle, Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(port, &e);
}

// A picture larger than its window scrolls under the wheel and still shows its own
// pixels; Option and the wheel zoom the window instead of scrolling. The rulers count
// from the picture's top-left corner and their lines follow the pointer until it leaves.
TEST_F(ImageWindowTest, TheWheelScrollsALargePictureAndTheRulersFollow) {
  const std::string png = folder.file("large.png");
  constexpr int W = 900, H = 300;
  apptest::makePicture(png, W, H);
  // The picture opens at its own size, whatever room the screen leaves.
  UserDefaults::standardUserDefaults().setInteger(1, "ODDefaultEditorZoomKind");
  ODImageDocumentWindowController* window = launchWith(png);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODDefaultEditorZoomKind");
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

  const int topNow = scroll->verticalScrollBar()->value();
  sendWheel(port, QPoint(0, 120), Qt::AltModifier);
  EXPECT_EQ(scroll->verticalScrollBar()->value(), topNow);
  EXPECT_NE(document->documentData()->displayXFactor(), 1.0);
}

// A picture smaller than its window sits centred on the scroll gradient, drawn from top
// to bottom, and a click beside it reaches the image view.
TEST_F(ImageWindowTest, ASmallPictureSitsCentredOnTheGradient) {
  const std::string png = folder.file("small.png");
  apptest::makePicture(png, 40, 30);
  ODImageDocumentWindowController* window = launchWith(png);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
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

}  // namespace
}  // namespace od
