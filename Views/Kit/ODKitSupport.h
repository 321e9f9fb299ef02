// What the kit's views share: the look in force (flat or classic), the named images of
// the application's resources at 1x and 2x, and the conversion between the views' own
// rectangles (y growing upward from the bottom edge, as the views' rules are written)
// and Qt's widget coordinates (y growing downward from the top edge).
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Whether the views draw the flat look: ODUtilities::flatAppearance() unless a
/// ODKitAppearanceOverride is alive.
bool kitFlatAppearance();

/// Makes kitFlatAppearance() answer the given look while it lives (the classic look is
/// otherwise never in force on this system).
class ODKitAppearanceOverride {
 public:
  explicit ODKitAppearanceOverride(bool flat);
  ~ODKitAppearanceOverride();
  ODKitAppearanceOverride(const ODKitAppearanceOverride&) = delete;
  ODKitAppearanceOverride& operator=(const ODKitAppearanceOverride&) = delete;

 private:
  int previous_;
};

/// A named image with its representation at twice the resolution ("name@2x") when the
/// resources have one. size is in points.
struct ODKitImage {
  QImage scale1;
  QImage scale2;
  QSizeF size;
  bool isNull() const { return scale1.isNull(); }
};

/// The named image, loaded on the first request and kept for the life of the process
/// (an empty image when the resources lack it). Main thread only.
const ODKitImage& kitImageNamed(const std::string& name);

/// Draws the source rectangle of the image (in points, y downward from its top) scaled
/// into the destination with the opacity and composition mode; the 2x representation
/// serves painters of a device pixel ratio above 1.
void drawKitImage(QPainter& painter, const ODKitImage& image, const QRectF& destination, const QRectF& source,
                  double opacity = 1.0, QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

/// A frame of the width inside the rectangle's edges, in the colour.
void frameKitRect(QPainter& painter, const QRectF& rect, double width, const QColor& color);

/// A rectangle of a view of the height given, from the views' upward y to Qt's downward y.
QRectF kitQtRect(CGRect rect, double viewHeight);
/// The reverse.
CGRect kitViewRect(const QRectF& rect, double viewHeight);

}  // namespace od
