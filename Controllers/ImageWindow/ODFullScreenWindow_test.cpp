#include "Controllers/ImageWindow/ODFullScreenWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {
namespace {

/// A Quartz image of one colour.
CGPtr<CGImage> solidImage(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return CGPtr<CGImage>(newCGImageFromQImage(image));
}

/// The picture drawn full screen into a bounds of width x height, as Qt reads it (y down).
QImage drawnFullScreen(int width, int height, CGImageRef image) {
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, std::size_t(width), std::size_t(height), 8, 0, space.get(),
                                           kCGImageAlphaPremultipliedFirst));
  drawFullScreenImage(c.get(), CGRectMake(0, 0, width, height), image);
  CGPtr<CGImage> drawn(CGBitmapContextCreateImage(c.get()));
  return imageWithCGImage(drawn.get());
}

// The picture fills one dimension of the screen, centred without rounding, enlarged as
// well as reduced, on black.
TEST(FullScreenView, FitsCentresAndFillsTheRestWithBlack) {
  struct Case {
    CGSize bounds, image;
    CGRect expected;
  };
  for (const Case& c : {Case{{300, 600}, {200, 100}, CGRectMake(0, 225, 300, 150)},
                        Case{{300, 600}, {10, 10}, CGRectMake(0, 150, 300, 300)},
                        Case{{801, 600}, {400, 300}, CGRectMake(0.5, 0, 800, 600)},
                        Case{{100, 100}, {400, 100}, CGRectMake(0, 37.5, 100, 25)}}) {
    EXPECT_EQ(fullScreenImageRect(CGRectMake(0, 0, c.bounds.width, c.bounds.height), c.image), c.expected);
    EXPECT_EQ(fullScreenImageSize(c.bounds, c.image), c.expected.size);
  }

  // A landscape picture on a portrait screen: black bands above and below.
  CGPtr<CGImage> landscape = solidImage(200, 100, QColor(220, 30, 40));
  const QImage shown = drawnFullScreen(300, 600, landscape.get());
  for (int x : {0, 150, 299}) {
    EXPECT_EQ(shown.pixelColor(x, 100), QColor(Qt::black)) << x;
    EXPECT_EQ(shown.pixelColor(x, 500), QColor(Qt::black)) << x;
    const QColor middle = shown.pixelColor(x, 300);
    EXPECT_NEAR(middle.red(), 220, 2) << x;
    EXPECT_NEAR(middle.green(), 30, 2) << x;
  }
  // A tiny picture is enlarged to the width.
  CGPtr<CGImage> tiny = solidImage(10, 10, QColor(20, 200, 90));
  const QImage enlarged = drawnFullScreen(300, 600, tiny.get());
  EXPECT_NEAR(enlarged.pixelColor(150, 300).green(), 200, 2);
  EXPECT_NEAR(enlarged.pixelColor(5, 200).green(), 200, 2);
  EXPECT_EQ(enlarged.pixelColor(150, 100), QColor(Qt::black));
  EXPECT_EQ(enlarged.pixelColor(150, 500), QColor(Qt::black));
}

struct CountingDelegate : ODFullScreenViewDelegate {
  bool responds = true;
  int ends = 0;
  bool respondsToEndFullScreenMode() const override { return responds; }
  void endFullScreenMode(ODFullScreenView*) override { ++ends; }
};

// Any key and every mouse button ask the delegate to end the full screen; a delegate
// that does not end it makes them do nothing.
TEST(FullScreenView, AnyKeyOrButtonAsksToEnd) {
  ensureTestApplication();
  for (bool responds : {true, false}) {
    ODFullScreenWindow window;
    window.resize(200, 100);
    auto delegate = std::make_shared<CountingDelegate>();
    delegate->responds = responds;
    window.view()->setDelegate(delegate);
    CGPtr<CGImage> image = solidImage(4, 4, Qt::white);
    window.view()->setImage(image.get());
    EXPECT_EQ(window.view()->image(), image.get());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(window.view(), &key);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
      QApplication::sendEvent(window.view(), &press);
    }
    EXPECT_EQ(delegate->ends, responds ? 4 : 0);
  }
}

}  // namespace
}  // namespace od
