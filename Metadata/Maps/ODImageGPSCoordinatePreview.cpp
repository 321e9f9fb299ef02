/*
 * Shows a world map with a red cross at a GPS position and an optional line of text, and reports
 * clicks on the map to a delegate. The map is loaded once and shared by the views through a locked
 * cache, while each view keeps its own copy scaled to its size on screen. Resizing picks which of
 * these the base view draws; painting then lays the cross and text on top. Map coordinates count
 * upwards from the bottom edge and Qt's downwards from the top, so marker and mouse positions are
 * flipped on the way.
 */
#include "Metadata/Maps/ODImageGPSCoordinatePreview.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/ImageIO/CGImageSource.h"

namespace od {

namespace {

// The lock guards the other three members. tried records that loading was attempted, so a missing
// or unreadable map is not looked for again at every call.
struct WorldMap {
  std::mutex lock;
  CGImageRef full = nullptr;
  CGImageRef small = nullptr;
  bool tried = false;
};

WorldMap& worldMap() {
  static WorldMap* map = new WorldMap;  // kept for the whole run
  return *map;
}

}  // namespace

// The map in the resources folder wins over the build tree's. An empty result means neither
// exists. The error_code overload makes a failed lookup count as not found instead of throwing.
std::string worldMapPath() {
  FSRef resources;
  std::error_code ignored;
  if (getResourcesFolderFSRef(&resources) == noErr) {
    const std::filesystem::path shipped = std::filesystem::path(POSIXPathOfFSRef(&resources)) / "TrueMarble.tiff";
    if (std::filesystem::is_regular_file(shipped, ignored)) return shipped.string();
  }
#ifdef OD_BUILT_TRUE_MARBLE
  // A build tree reads the map the build made from the system's Blue Marble picture.
  if (std::filesystem::is_regular_file(OD_BUILT_TRUE_MARBLE, ignored)) return OD_BUILT_TRUE_MARBLE;
#endif
  return {};
}

// Returns the cached image without an extra retain, so callers must not release it; null when
// there is no map.
CGImageRef worldMapImage() {
  WorldMap& map = worldMap();
  std::lock_guard<std::mutex> hold(map.lock);
  if (!map.tried) {
    map.tried = true;
    const std::string path = worldMapPath();
    if (!path.empty()) map.full = ODCreateImageFromFile(path);
  }
  return map.full;
}

CGImageRef worldMapLiveResizeImage() {
  // Must come before the lock below: worldMapImage() takes the same mutex, which one thread cannot
  // lock twice.
  CGImageRef full = worldMapImage();
  WorldMap& map = worldMap();
  std::lock_guard<std::mutex> hold(map.lock);
  if (!map.small && full)
    map.small = newCGImageFromQImage(NSImageFromCGImage(full, CGSizeMake(512, 512), kCGInterpolationHigh, false));
  return map.small;
}

ODImageGPSCoordinatePreview::ODImageGPSCoordinatePreview(QWidget* parent) : ODImagePreviewView(parent) {
  setObjectName(QStringLiteral("GPSPreviewView"));
  setShouldNotDrawFrame(true);
  setShouldInterpolate(true);
  ODImagePreviewView::setImage(worldMapImage());
}

ODImageGPSCoordinatePreview::~ODImageGPSCoordinatePreview() {
  // Only the scaled copy belongs to this view; the full and small maps are shared.
  if (drawnMap_) CGImageRelease(drawnMap_);
}

// Chooses the image to draw: the small map during a live resize, the full map when the view needs
// at least its width in pixels, otherwise a smooth copy of exactly the size needed.
void ODImageGPSCoordinatePreview::refreshDrawnMap() {
  CGImageRef full = worldMapImage();
  if (!full) return;
  if (inLiveResize_ && allowsLiveResizeApproximation_) {
    ODImagePreviewView::setImage(worldMapLiveResizeImage());
    return;
  }
  const double ratio = devicePixelRatioF();
  const CGRect r = imageRect();
  // Sized in device pixels: a 400.3 by 200.2 rectangle at ratio 1.5 gives 600 by 300.
  const QSize size(int(std::lround(r.size.width * ratio)), int(std::lround(r.size.height * ratio)));
  if (size.width() <= 0 || size.height() <= 0 || size.width() >= int(CGImageGetWidth(full))) {
    ODImagePreviewView::setImage(full);
    return;
  }
  // Scaling is repeated only when the size changes or the last attempt left no image. A live
  // resize returns earlier and leaves this copy in place for reuse.
  if (size != drawnMapSize_ || !drawnMap_) {
    if (drawnMap_) CGImageRelease(drawnMap_);
    drawnMap_ = newCGImageFromQImage(
        imageWithCGImage(full).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    drawnMapSize_ = size;
  }
  ODImagePreviewView::setImage(drawnMap_ ? drawnMap_ : full);
}

void ODImageGPSCoordinatePreview::resizeEvent(QResizeEvent* event) {
  ODImagePreviewView::resizeEvent(event);
  refreshDrawnMap();
}

// The full map's width even while a smaller copy is drawn, so layout does not depend on which one
// is in use; 0 without a map.
double ODImageGPSCoordinatePreview::imageWidth() const {
  CGImageRef full = worldMapImage();
  return full ? double(CGImageGetWidth(full)) : 0;
}

double ODImageGPSCoordinatePreview::imageHeight() const {
  CGImageRef full = worldMapImage();
  return full ? double(CGImageGetHeight(full)) : 0;
}

void ODImageGPSCoordinatePreview::setHasGPSCoordinate(bool on) {
  if (position_.hasGPSCoordinate == on) return;
  position_.hasGPSCoordinate = on;
  update();
}

// Stores the position only; whether it counts as present is set separately through
// setHasGPSCoordinate(). Unchanged values cause no repaint.
void ODImageGPSCoordinatePreview::setGPSLatitude(double latitude, double longitude, std::int32_t direction1,
                                                 std::int32_t direction2) {
  if (position_.latitude == latitude && position_.longitude == longitude && position_.direction1 == direction1 &&
      position_.direction2 == direction2)
    return;
  position_.latitude = latitude;
  position_.longitude = longitude;
  position_.direction1 = direction1;
  position_.direction2 = direction2;
  update();
}

void ODImageGPSCoordinatePreview::setHasLocation(bool on) {
  if (hasLocation_ == on) return;
  hasLocation_ = on;
  update();
}

void ODImageGPSCoordinatePreview::setLocation(const std::string& text) {
  location_ = text;
  update();
}

// The od:: prefix is needed to reach the free function, which this method's name would otherwise
// hide.
CGPoint ODImageGPSCoordinatePreview::GPSViewPoint() const { return od::GPSViewPoint(position_, imageRect()); }

std::optional<QPointF> ODImageGPSCoordinatePreview::markerInWidget() const {
  const CGPoint p = GPSViewPoint();
  // A negative coordinate means there is no point to mark; zero is still a valid edge.
  if (p.x < 0 || p.y < 0) return std::nullopt;
  // In a view 300 high, a point 100 above the bottom is drawn at y = 200.
  return QPointF(p.x, height() - p.y);
}

QString ODImageGPSCoordinatePreview::toolTipAt(QPointF point) const {
  const std::optional<QPointF> marker = markerInWidget();
  if (!marker || !position_.hasGPSCoordinate) return {};
  // The cross answers within 10 points each way, limits included: with the marker at x = 100, a
  // pointer at 110 gets the tip and one at 111 does not.
  if (std::abs(point.x() - marker->x()) > 10 || std::abs(point.y() - marker->y()) > 10) return {};
  return QString::fromStdString(stringForLatitude() + "\n" + stringForLongitude());
}

void ODImageGPSCoordinatePreview::setInLiveResize(bool on) {
  if (inLiveResize_ == on) return;
  inLiveResize_ = on;
  // The map rectangle comes from the full map's size, so the cross keeps its place.
  refreshDrawnMap();
  update();
}

void ODImageGPSCoordinatePreview::paintEvent(QPaintEvent* event) {
  // The base view paints first, or the map would cover the cross and text.
  ODImagePreviewView::paintEvent(event);
  QPainter painter(this);
  if (const std::optional<QPointF> marker = markerInWidget()) {
    painter.setPen(QPen(Qt::red, 1));
    painter.drawLine(QPointF(marker->x() - 5, marker->y()), QPointF(marker->x() + 5, marker->y()));
    painter.drawLine(QPointF(marker->x(), marker->y() - 5), QPointF(marker->x(), marker->y() + 5));
  }
  if (hasLocation_) {
    // DejaVu Sans stands in for Helvetica; the text's baseline box starts 10 points
    // from the left and bottom edges.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    const QString text = QString::fromStdString(location_);
    const QFontMetricsF metrics(font);
    // With a height of 300 and a 14-point line, the box runs from y = 276 to 290.
    const QRectF box(10, height() - 10 - metrics.height(), metrics.horizontalAdvance(text), metrics.height());
    painter.fillRect(box, Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

void ODImageGPSCoordinatePreview::mousePressEvent(QMouseEvent* event) {
  const CGRect r = imageRect();
  const QPointF p = event->position();
  // imageRect() is measured from the bottom, so the click is flipped before the comparison. Clicks
  // on the rectangle's edge count, with any button.
  const double y = height() - p.y();
  if (p.x() >= r.origin.x && p.x() <= r.origin.x + r.size.width && y >= r.origin.y &&
      y <= r.origin.y + r.size.height && delegate_)
    delegate_->showGPSPositionForView(this);
  event->accept();
}

bool ODImageGPSCoordinatePreview::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QString tip = toolTipAt(help->pos());
    // Away from the cross the text is empty, and a tip still showing from before is taken down.
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return ODImagePreviewView::event(e);
}

}  // namespace od
