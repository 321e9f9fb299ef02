/*
 * Gives the kit's views their shared drawing helpers: the choice between flat and classic
 * appearance, named pictures, frames and coordinate conversion. Pictures are loaded once with an
 * optional double-size version, and drawKitImage picks between the two by the device being painted
 * on.
 */
#include "Views/Kit/ODKitSupport.h"

#include <QPaintEngine>
#include <map>

#include "Backend/Utils/Services/ODUtilities.h"
#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

namespace {
// -1: no override; 0 classic; 1 flat.
int gKitAppearanceOverride = -1;
}  // namespace

bool kitFlatAppearance() {
  return gKitAppearanceOverride < 0 ? ODUtilities::flatAppearance() : gKitAppearanceOverride == 1;
}

// Remembers the value in force, so overrides nest: a flat one inside a classic one puts 0 back
// when it ends. They must end in reverse order.
ODKitAppearanceOverride::ODKitAppearanceOverride(bool flat) : previous_(gKitAppearanceOverride) {
  gKitAppearanceOverride = flat ? 1 : 0;
}

ODKitAppearanceOverride::~ODKitAppearanceOverride() { gKitAppearanceOverride = previous_; }

const ODKitImage& kitImageNamed(const std::string& name) {
  static std::map<std::string, ODKitImage> loaded;
  auto found = loaded.find(name);
  // A name without a picture is cached too, so it is looked up once. References stay valid as the
  // map grows, because std::map does not move its elements.
  if (found != loaded.end()) return found->second;
  ODKitImage image;
  image.scale1 = imageNamed(name);
  if (!image.scale1.isNull()) {
    image.scale2 = imageNamed(name + "@2x");
    image.size = QSizeF(image.scale1.width(), image.scale1.height());
  }
  return loaded.emplace(name, std::move(image)).first->second;
}

void drawKitImage(QPainter& painter, const ODKitImage& image, const QRectF& destination, const QRectF& source,
                  double opacity, QPainter::CompositionMode mode) {
  if (image.isNull() || destination.isEmpty() || source.isEmpty()) return;
  // The device actually painted on (a widget drawn into an image paints on the image).
  const QPaintDevice* device =
      painter.paintEngine() && painter.paintEngine()->paintDevice() ? painter.paintEngine()->paintDevice() : painter.device();
  const bool useScale2 = !image.scale2.isNull() && device && device->devicePixelRatioF() > 1.0;
  const QImage& picture = useScale2 ? image.scale2 : image.scale1;
  // Source rectangles are given in scale1 pixels. If scale1 is 10 wide and scale2 is 20, the
  // factor is 2 and a source x of 3 becomes 6.
  const double factor = useScale2 ? picture.width() / image.size.width() : 1.0;
  const QRectF pixels(source.x() * factor, source.y() * factor, source.width() * factor, source.height() * factor);
  painter.save();
  if (mode == QPainter::CompositionMode_Source && opacity < 1.0) {
    // A copy at a fraction replaces what lies below with the image at that fraction.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(destination, Qt::transparent);
    mode = QPainter::CompositionMode_SourceOver;
  }
  painter.setOpacity(opacity);
  painter.setCompositionMode(mode);
  painter.drawImage(destination, picture, pixels);
  painter.restore();
}

void frameKitRect(QPainter& painter, const QRectF& r, double w, const QColor& color) {
  if (r.width() <= 0 || r.height() <= 0) return;
  painter.fillRect(QRectF(r.left(), r.top(), r.width(), w), color);
  painter.fillRect(QRectF(r.left(), r.bottom() - w, r.width(), w), color);
  // The side strips leave out the corners, so a translucent colour is not laid down twice there.
  painter.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2 * w), color);
  painter.fillRect(QRectF(r.right() - w, r.top() + w, w, r.height() - 2 * w), color);
}

QRectF kitQtRect(CGRect rect, double viewHeight) {
  // Measures from the other edge: y = 10 and height 20 in a view 100 high give 70, and kitViewRect
  // turns 70 back into 10.
  return QRectF(rect.origin.x, viewHeight - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
}

CGRect kitViewRect(const QRectF& rect, double viewHeight) {
  return CGRectMake(rect.x(), viewHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

}  // namespace od
