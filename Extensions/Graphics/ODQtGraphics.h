// The interface's colours, paths and images as Qt objects: colour objects to and from
// QColor, paths to and from QPainterPath, Quartz images to and from QImage (fitted when
// asked), gradients as QLinearGradient, the multi-resolution images that cursors and
// drawn controls are made of, and the named images of the application's resources.
#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"
#include "Platform/Quartz/CoreGraphics.h"

class QPainter;

namespace od {

// ---- Colours -----------------------------------------------------------------------------

/// The colour's calibrated RGB and alpha; a pattern colour gives its image as no colour
/// (use brushForColor for those).
QColor toQColor(const ODColor& color);
/// A calibrated RGB colour of the QColor's RGB components and alpha.
ODColorRef colorFromQColor(const QColor& color);
/// A brush painting the colour: pattern colours tile their named image (plain black
/// when the resources lack it).
QBrush brushForColor(const ODColor& color);

// ---- Paths ---------------------------------------------------------------------------------

QPainterPath toQPainterPath(const ODBezierPath& path);
std::shared_ptr<ODBezierPath> bezierPathWithQPainterPath(const QPainterPath& path);

// ---- Gradients -------------------------------------------------------------------------------

/// The gradient filling rect at the angle in degrees (counter-clockwise from the
/// positive x axis, y up as on the canvas: 90 runs from the bottom edge to the top).
QLinearGradient toQLinearGradient(const ODGradient& gradient, const QRectF& rect, double angle);

// ---- Images ----------------------------------------------------------------------------------

/// A QImage over a copy of the image's pixels (ARGB32 premultiplied, or Grayscale8 and
/// Grayscale16 for grey images); null for a null image or one that cannot be drawn.
QImage imageWithCGImage(CGImageRef image);
/// A new Quartz image of the QImage's pixels for the caller to release (8-bit ARGB,
/// premultiplied; null for a null image).
CGImageRef newCGImageFromQImage(const QImage& image);
/// The QImage drawn into an 8-bit image of the fitted size (any non-zero size, up or
/// down; a zero size keeps the size), flipped upside down when asked. Null for a null
/// image or one of zero width or height.
CGImageRef newCGImageFromNSImage(const QImage& image, CGSize fitInSize, CGInterpolationQuality quality,
                                 bool flipped);
/// The Quartz image drawn into a QImage of the fitted size, as above.
QImage NSImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality, bool flipped);

/// An image with representations at scale 1 and scale 2, made by drawing code.
struct ODMultiResolutionImage {
  QSizeF size;  // in points
  QImage scale1;
  QImage scale2;
  /// The scale-2 representation as a pixmap of device pixel ratio 2.
  QPixmap highResolutionPixmap() const;
};
/// Makes the representation for a size in points and a scale factor; a null image for none.
using ODImageRepCreator = std::function<QImage(double width, double height, double scale)>;
/// Draws at the scale into the rectangle (0, 0, width, height) in points.
using ODDrawingHandler = std::function<bool(QPainter& painter, double scale, QRectF rect)>;
/// The cursors' representation creator: ARGB of (w x scale) by (h x scale) pixels
/// (truncated), transparent, of device pixel ratio scale.
QImage cursorImageRepCreator(double width, double height, double scale);
/// Calls the handler once at scale 1 and once at scale 2, each on a representation of the
/// creator. Not flipped, the painter's y axis points up from the bottom edge as on the
/// canvas; flipped, down from the top edge. Nothing when the creator answers no image.
std::optional<ODMultiResolutionImage> imageWithSize(QSizeF size, const ODImageRepCreator& creator, bool flipped,
                                                    const ODDrawingHandler& drawingHandler);

/// The named image of the application's resources (a file name without its extension,
/// looked for as PNG and TIFF in the resources folder and its Cursors and Images folders).
/// Ask for "name@2x" for the picture at twice the resolution (device pixel ratio 2).
/// Null when there is none.
QImage imageNamed(const std::string& name);
/// The named image for drawing as a bezel in three slices; null when there is none.
QImage stretchableImageNamed(const std::string& name);
/// The PICT picture (with or without its 512-byte file header) drawn by the PICT reader,
/// at the size (its own size when the size is empty); null for no data or data that
/// is no picture.
QImage imageFromPICT(const std::vector<std::uint8_t>* pictData, QSizeF size);
/// The one-byte-per-pixel black-and-white map of the QImage's pixels (rows from the top).
std::vector<std::uint8_t> blackAndWhiteBitmap(const QImage& image);
/// The swatch of fill pattern index in the two colours, as a QImage of its pixel size.
QImage imageForPatternAtIndex(long index, const ODColor& foreColor, const ODColor& backColor);

}  // namespace od
