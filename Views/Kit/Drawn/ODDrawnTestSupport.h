// For the drawn controls' tests: the picture a control should show, built by placing its
// named pictures' pixels by hand (a stretched piece by nearest neighbour), and a pixel
// comparison with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>

#include "Views/Kit/Drawn/ODDrawnPainter.h"

namespace od::drawntest {

/// A transparent canvas of the size in points at the ratio (unpremultiplied pixels).
inline QImage blank(QSize points, double ratio) {
  QImage image(points * ratio, QImage::Format_ARGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  return image;
}

/// The named picture's source rectangle (points) laid source-over at the destination
/// (points) with the opacity, scaled to the destination by nearest neighbour.
inline void paintOver(QImage& canvas, const std::string& name, QRect source, QRect destination, double opacity) {
  const double ratio = canvas.devicePixelRatio();
  const ODKitImage& named = drawnImage(name);
  ASSERT_FALSE(named.isNull()) << name;
  const QImage picture =
      (ratio > 1 && !named.scale2.isNull() ? named.scale2 : named.scale1).convertToFormat(QImage::Format_ARGB32);
  const int f = int(ratio);
  const QRect src(source.x() * f, source.y() * f, source.width() * f, source.height() * f);
  const QRect dst(destination.x() * f, destination.y() * f, destination.width() * f, destination.height() * f);
  for (int y = 0; y < dst.height(); ++y) {
    // Nearest neighbour: the source pixel under each destination pixel's centre.
    const int sy = src.y() + int((y + 0.5) * src.height() / dst.height());
    for (int x = 0; x < dst.width(); ++x) {
      const int sx = src.x() + int((x + 0.5) * src.width() / dst.width());
      const QRgb s = picture.pixel(sx, sy);
      const double a = qAlpha(s) / 255.0 * opacity;
      const int cx = dst.x() + x, cy = dst.y() + y;
      if (cx < 0 || cy < 0 || cx >= canvas.width() || cy >= canvas.height()) continue;
      const QRgb d = canvas.pixel(cx, cy);  // unpremultiplied
      const double da = qAlpha(d) / 255.0;
      const double oa = a + da * (1 - a);
      const auto mix = [&](int sc, int dc) {
        return oa <= 0 ? 0 : int(std::lround((sc * a + dc * da * (1 - a)) / oa));
      };
      canvas.setPixel(cx, cy, qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)),
                                    int(std::lround(oa * 255))));
    }
  }
}

/// Equal sizes and every premultiplied channel within the tolerance.
inline void expectSameImage(const QImage& actualImage, const QImage& expectedImage, int tolerance) {
  const QImage actual = actualImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage expected = expectedImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  ASSERT_EQ(actual.size(), expected.size());
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      const QRgb a = reinterpret_cast<const QRgb*>(actual.constScanLine(y))[x];
      const QRgb e = reinterpret_cast<const QRgb*>(expected.constScanLine(y))[x];
      const int worst = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                  std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
      if (worst > tolerance) {
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << a << " instead of " << e;
        return;
      }
    }
}

}  // namespace od::drawntest
