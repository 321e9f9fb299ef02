/*
 * Looks pictures up by name, keeps each in one process-wide map, and paints them whole, in part or
 * stretched. The drawing helpers all end in drawDrawnImage, which skips null pictures, so a caller
 * can pass a missing one without testing it. The map is filled on first use and has no lock, so
 * the lookups belong on one thread.
 */
#include "Views/Kit/Drawn/ODDrawnPainter.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace od {

const ODKitImage& noDrawnImage() {
  static const ODKitImage none{QImage(), QImage(), QSizeF(0, 0)};
  return none;
}

namespace {
std::map<std::string, ODKitImage>& keptDrawnImages() {
  static std::map<std::string, ODKitImage> kept;
  return kept;
}
}  // namespace

std::size_t drawnImagesLoaded() { return keptDrawnImages().size(); }

const ODKitImage& drawnImage(const std::string& name) {
  std::map<std::string, ODKitImage>& kept = keptDrawnImages();
  auto found = kept.find(name);
  if (found != kept.end()) return found->second;
  ODKitImage image = kitImageNamed(name);
  if (image.isNull()) {
    // A missing piece measures nothing, so the pieces beside it keep their places.
    image.size = QSizeF(0, 0);
    std::fprintf(stderr, "[OD] the control picture \"%s\" is missing or cannot be read\n", name.c_str());
  }
  // A null picture is kept too, so asking for it again finds it here and logs nothing. Map nodes
  // stay put when others are added and nothing here erases them, so the returned reference stays
  // valid.
  return kept.emplace(name, std::move(image)).first->second;
}

void drawDrawnImage(QPainter& painter, const ODKitImage& image, const QRectF& destination, const QRectF& source,
                    double opacity, QPainter::CompositionMode mode) {
  if (image.isNull()) return;
  drawKitImage(painter, image, destination, source.isEmpty() ? QRectF(QPointF(), image.size) : source, opacity,
               mode);
}

void drawDrawnImageAt(QPainter& painter, const ODKitImage& image, QPointF origin, double opacity) {
  drawDrawnImage(painter, image, QRectF(origin, image.size), QRectF(), opacity);
}

void drawThreePart(QPainter& painter, const ODKitImage& left, const ODKitImage& fill, const ODKitImage& right,
                   const QRectF& r, double opacity) {
  const double lw = left.size.width(), rw = right.size.width();
  drawDrawnImage(painter, left, QRectF(r.x(), r.y(), lw, r.height()), QRectF(), opacity);
  // With caps 5 and 7 wide in a rectangle 100 wide, the fill starts at 5 and is 88 wide.
  drawDrawnImage(painter, fill, QRectF(r.x() + lw, r.y(), r.width() - lw - rw, r.height()), QRectF(), opacity);
  drawDrawnImage(painter, right, QRectF(r.x() + r.width() - rw, r.y(), rw, r.height()), QRectF(), opacity);
}

void drawSlicedImage(QPainter& painter, const ODKitImage& image, const QRectF& r, double s, double opacity) {
  if (image.isNull()) return;
  const double w = image.size.width(), h = image.size.height();
  // For a picture 20 wide, s = 4 and a target 100 wide, the source columns 0 to 4 and 16 to 20
  // keep their width, and the 12 between them stretch to 92.
  if (s > 0) {
    drawDrawnImage(painter, image, QRectF(r.x(), r.y(), s, r.height()), QRectF(0, 0, s, h), opacity);
    drawDrawnImage(painter, image, QRectF(r.x() + r.width() - s, r.y(), s, r.height()), QRectF(w - s, 0, s, h),
                   opacity);
  }
  drawDrawnImage(painter, image, QRectF(r.x() + s, r.y(), r.width() - 2 * s, r.height()), QRectF(s, 0, w - 2 * s, h),
                 opacity);
}

QRectF drawnIntegralRect(const QRectF& r) {
  if (r.isEmpty()) return QRectF();
  // Edges are rounded, not the size: left 0.4 and right 2.4 become 0 and 3, so a width of 2 grows
  // to 3.
  const double x0 = std::floor(r.left()), y0 = std::floor(r.top());
  return QRectF(x0, y0, std::ceil(r.right()) - x0, std::ceil(r.bottom()) - y0);
}

}  // namespace od
