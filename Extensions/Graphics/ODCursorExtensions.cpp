/*
 * Builds the cursors from image files or by drawing, and both ways end in makeCursor, which pairs
 * the Qt cursor with its image and hot spot. Cursors without parameters live in function-local
 * statics, made at the first call and shared from then on. Those that depend on a size, shape or
 * index keep a single slot: a call with the same parameters returns the kept object, and other
 * parameters replace it. The slots are plain statics without a lock, so calls must stay on one
 * thread.
 */
#include "Extensions/Graphics/ODCursorExtensions.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>
#include <cstdio>


namespace od {
namespace {

// Falls back to the system arrow when the image gives no pixmap, so the result holds a usable
// cursor either way. QCursor takes whole numbers, so a hot spot of 5.5 becomes 6 there, while the
// hotSpot field keeps 5.5.
ODCursorRef makeCursor(ODMultiResolutionImage image, QPointF hotSpot) {
  auto c = std::make_shared<ODCursor>();
  // Has to be taken before the image is moved into the cursor below.
  const QPixmap pixmap = image.highResolutionPixmap();
  c->cursor = pixmap.isNull() ? QCursor(Qt::ArrowCursor)
                              : QCursor(pixmap, int(std::lround(hotSpot.x())), int(std::lround(hotSpot.y())));
  c->image = std::move(image);
  c->hotSpot = hotSpot;
  return c;
}

// A cursor of the resources' image (1x and 2x files); a missing image gives a cursor
// without an image of its own.
ODCursorRef imageCursor(const char* name, double hotX, double hotY) {
  ODMultiResolutionImage image;
  image.scale1 = imageNamed(name);
  image.scale2 = imageNamed(std::string(name) + "@2x");
  if (!image.scale1.isNull()) {
    image.size = image.scale1.deviceIndependentSize();
    // Without a 2x file the 1x pixels are doubled. The ratio of 2 set next makes the larger image
    // cover the same points as the 1x one.
    if (image.scale2.isNull()) image.scale2 = image.scale1.scaled(image.scale1.size() * 2);
    image.scale2.setDevicePixelRatio(2);
  }
  return makeCursor(std::move(image), QPointF(hotX, hotY));
}

// The handler runs inside this call, once for each scale, so it may capture the caller's locals by
// reference. If no image can be made, the cursor gets an empty one and shows the arrow.
ODCursorRef drawnCursor(QSizeF size, bool flipped, QPointF hotSpot, const ODDrawingHandler& draw) {
  auto image = imageWithSize(size, cursorImageRepCreator, flipped, draw);
  return makeCursor(image ? std::move(*image) : ODMultiResolutionImage{}, hotSpot);
}

QPen pen(Qt::GlobalColor colour, double width = 1) {
  QPen p{QColor(colour)};
  p.setWidthF(width);
  return p;
}

// The pen is centred on the edge of the rectangle, so a one-point line at an inset of 0.5 covers
// exactly the outermost point. Without a brush the inside stays clear.
void strokeShape(QPainter& painter, const QRectF& r, bool elliptic, Qt::GlobalColor colour) {
  painter.setPen(pen(colour));
  painter.setBrush(Qt::NoBrush);
  if (elliptic) painter.drawEllipse(r);
  else painter.drawRect(r);
}

QRectF inset(const QRectF& r, double dx, double dy) { return r.adjusted(dx, dy, -dx, -dy); }

}  // namespace

// The static is set up once even if the image is missing, so a failed load is not tried again.
// Callers get copies of one shared pointer, and the same cursor therefore compares equal across
// calls.
#define OD_IMAGE_CURSOR(selector, name, x, y)                \
  ODCursorRef selector() {                                   \
    static const ODCursorRef c = imageCursor(name, x, y);    \
    return c;                                                \
  }

// The numbers are the hot spot, x then y, in points of the 1x image. They belong to the artwork
// and have to change with it.
OD_IMAGE_CURSOR(zoomInToolCursor, "ZoomIn", 5, 5)
OD_IMAGE_CURSOR(zoomOutToolCursor, "ZoomOut", 5, 5)
OD_IMAGE_CURSOR(lassoCursor, "Lasso", 1, 14)
OD_IMAGE_CURSOR(magicPenCursor, "MagicPen", 4, 3)
OD_IMAGE_CURSOR(arrowPlusCursor, "ArrowPlus", 1, 2)
OD_IMAGE_CURSOR(closedHandExtendedCursor, "ClosedHand", 5, 4)
OD_IMAGE_CURSOR(closedHandPlusCursor, "ClosedHandPlus", 5, 4)
OD_IMAGE_CURSOR(fillCursor, "Fill", 2, 14)
OD_IMAGE_CURSOR(moveCursor, "Move", 8, 7)
OD_IMAGE_CURSOR(openHandExtendedCursor, "OpenHand", 7, 6)
OD_IMAGE_CURSOR(penCursor, "Pen", 2, 13)
OD_IMAGE_CURSOR(penLeftCursor, "PenLeft", 13, 13)
OD_IMAGE_CURSOR(pointerCursor, "Pointer", 4, 1)
OD_IMAGE_CURSOR(resizeBottomRightCursor, "ResizeBottomRight", 7, 7)
OD_IMAGE_CURSOR(resizeLeftRightExtendedCursor, "ResizeLeftRight", 8, 7)
OD_IMAGE_CURSOR(resizeTopBottomExtendedCursor, "ResizeTopBottom", 7, 7)
OD_IMAGE_CURSOR(resizeTopRightCursor, "ResizeTopRight", 7, 8)
OD_IMAGE_CURSOR(resizeBottomRightPlusCursor, "ResizeBottomRightPlus", 5, 5)
OD_IMAGE_CURSOR(resizeLeftRightExtendedPlusCursor, "ResizeLeftRightPlus", 8, 4)
OD_IMAGE_CURSOR(resizeTopBottomExtendedPlusCursor, "ResizeTopBottomPlus", 3, 7)
OD_IMAGE_CURSOR(resizeTopRightPlusCursor, "ResizeTopRightPlus", 5, 10)
OD_IMAGE_CURSOR(transparencyCursor, "Transparency", 2, 2)
OD_IMAGE_CURSOR(polygonMoveCursor, "PolygonMove", 7, 7)
OD_IMAGE_CURSOR(eyedropperCursor, "Eyedropper", 1, 13)
OD_IMAGE_CURSOR(rotationAtTopLeftCursor, "Rotate_LeftTop", 11, 12)
OD_IMAGE_CURSOR(rotationAtBottomLeftCursor, "Rotate_LeftBottom", 11, 12)
OD_IMAGE_CURSOR(rotationAtTopRightCursor, "Rotate_RightTop", 11, 12)
OD_IMAGE_CURSOR(rotationAtBottomRightCursor, "Rotate_RightBottom", 11, 12)
OD_IMAGE_CURSOR(rotationAtRightCursor, "Rotate_Right", 11, 12)
OD_IMAGE_CURSOR(rotationAtTopCursor, "Rotate_Top", 11, 12)
OD_IMAGE_CURSOR(rotationAtLeftCursor, "Rotate_Left", 11, 12)
OD_IMAGE_CURSOR(rotationAtBottomCursor, "Rotate_Bottom", 11, 12)
OD_IMAGE_CURSOR(rotationCounterClockwiseCursor, "RotateCounterClockwise", 11, 12)
OD_IMAGE_CURSOR(rotationClockwiseCursor, "RotateClockwise", 11, 3)
OD_IMAGE_CURSOR(oneDotCursor, "OneDot", 9, 8)
OD_IMAGE_CURSOR(setupCropCursor, "cursor_crop", 8, 8)
OD_IMAGE_CURSOR(setupAngleCursor, "cursor_str8", 8, 8)
OD_IMAGE_CURSOR(crossHairToolCursor, "CrossHairToolCursor", 9, 9)

#undef OD_IMAGE_CURSOR

ODCursorRef handToolCursor() { return openHandExtendedCursor(); }
ODCursorRef handDragingToolCursor() { return closedHandExtendedCursor(); }
// Uses the system cross shape, so the image is empty and the hotSpot field is (0, 0); neither
// describes what is shown.
ODCursorRef selectionToolCursor() {
  static const ODCursorRef c = std::make_shared<const ODCursor>(ODCursor{QCursor(Qt::CrossCursor), {}, {}});
  return c;
}

ODCursorRef eraserToolCursorForSize(QSizeF size, bool isElliptic) {
  if (size.width() < 5 || size.height() < 5) return oneDotCursor();
  static ODCursorRef kept;
  static bool keptElliptic = false;
  // Oval and rectangle share the one slot, so switching between them at the same size draws anew
  // each time.
  if (kept && kept->image.size == size && keptElliptic == isElliptic) return kept;
  kept = drawnCursor(size, false, QPointF(size.width() / 2, size.height() / 2),
                     [isElliptic](QPainter& p, double, QRectF r) {
                       // White covers the outermost point and black the next one in. At the
                       // smallest size, 5 x 5, that leaves a single clear point in the middle.
                       strokeShape(p, inset(r, 0.5, 0.5), isElliptic, Qt::white);
                       strokeShape(p, inset(r, 1.5, 1.5), isElliptic, Qt::black);
                       return true;
                     });
  keptElliptic = isElliptic;
  return kept;
}

ODCursorRef stampToolCursorForSize(QSizeF size) {
  if (size.width() < 8 || size.height() < 8) return oneDotCursor();
  // Rounded before the comparison, so that sizes 10.2 and 10.7 both become 11 and share one
  // cursor.
  const QSizeF rounded(std::ceil(size.width()), std::ceil(size.height()));
  static ODCursorRef kept;
  if (kept && kept->image.size == rounded) return kept;
  kept = drawnCursor(rounded, false, QPointF(rounded.width() / 2, rounded.height() / 2),
                     [](QPainter& p, double, QRectF r) {
                       strokeShape(p, inset(r, 1.5, 1.5), true, Qt::black);
                       strokeShape(p, inset(r, 2.5, 2.5), true, Qt::white);
                       return true;
                     });
  return kept;
}

ODCursorRef stampSetStampSourcePointCursorForSize(QSizeF size) {
  if (size.width() < 8 || size.height() < 8) return oneDotCursor();
  static ODCursorRef kept;
  if (kept && kept->image.size == size) return kept;
  kept = drawnCursor(size, false, QPointF(size.width() / 2, size.height() / 2), [](QPainter& p, double, QRectF r) {
    const double w = r.width(), h = r.height();
    // The insets are a fifth of each side, less one point for the black ring: at 30 x 30 they are
    // 5 and 6, giving rings 20 and 18 across. At the minimum of 8 the outer inset is still 0.6,
    // inside the image.
    strokeShape(p, inset(r, w * 0.2 - 1, h * 0.2 - 1), true, Qt::black);
    strokeShape(p, inset(r, w * 0.2, h * 0.2), true, Qt::white);
    QPainterPath cross;
    cross.moveTo(w / 2, 0);
    cross.lineTo(w / 2, h);
    cross.moveTo(0, h / 2);
    cross.lineTo(w, h / 2);
    // The wider black line goes first; the white one on top leaves half a point of black on either
    // side.
    p.strokePath(cross, pen(Qt::black, 2));
    p.strokePath(cross, pen(Qt::white, 1));
    return true;
  });
  return kept;
}

// The width is a minimum, so 1234 keeps its four digits, and a minus sign counts towards it: -5
// gives "-05". A 64-bit value needs at most 20 characters, well within the buffer.
std::string paletteCursorLabel(long index) {
  char text[32];
  std::snprintf(text, sizeof text, "%03ld", index);
  return text;
}

ODCursorRef paletteCursorWithIndex(long index) {
  static ODCursorRef kept;
  static long keptIndex = 0;
  // The check on kept matters for index 0, which equals the initial keptIndex before a cursor
  // exists.
  if (kept && keptIndex == index) return kept;
  static const QImage arrow = imageNamed("Arrow");
  static const QFont labelFont = [] {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPointSizeF(9);
    return f;
  }();
  const QString label = QString::fromStdString(paletteCursorLabel(index));
  kept = drawnCursor(QSizeF(38, 25), false, QPointF(1, 1), [&label](QPainter& p, double, QRectF) {
    // The arrow, the label box and its text are placed from the top-left corner: the
    // painter's y-up transform is put aside so images and text stay upright.
    p.save();
    p.setWorldTransform(QTransform());
    if (!arrow.isNull()) p.drawImage(QPointF(0, 0), arrow);
    // The top edge is 25 - 12 - 11 = 2 points down, so the box spans 2 to 13 vertically and 10 to
    // 36 across the 38 points.
    const QRectF box(10, 25 - 12 - 11, 26, 11);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 4, 4);
    // The fill comes after the outline and covers its inner half, leaving a thin black border. The
    // blue part, 0.792 * 255, comes to 202.
    p.strokePath(rounded, pen(Qt::black));
    p.fillPath(rounded, QColor::fromRgbF(1, 1, 0.792156862745098f, 1));
    p.setPen(QColor(Qt::black));
    p.setFont(labelFont);
    p.drawText(box, Qt::AlignCenter, label);
    p.restore();
    return true;
  });
  keptIndex = index;
  return kept;
}

ODCursorRef paletteCrossCursor() {
  // Drawn flipped, with y running down as in the hot spot. With y up, the centre at 7 would lie 9
  // points from the top of the 16 and miss the hot spot.
  static const ODCursorRef c = drawnCursor(QSizeF(16, 16), true, QPointF(7, 7), [](QPainter& p, double, QRectF) {
    // Smoothing would spread these one-point lines on whole coordinates over two rows of pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(pen(Qt::black));
    p.drawLine(QPointF(7, 1), QPointF(7, 5));
    p.drawLine(QPointF(7, 9), QPointF(7, 13));
    p.drawLine(QPointF(1, 7), QPointF(5, 7));
    p.drawLine(QPointF(9, 7), QPointF(13, 7));
    return true;
  });
  return c;
}

}  // namespace od
