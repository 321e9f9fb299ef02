/*
 * Converts the program's colours, Bezier paths, gradients and Quartz images to Qt objects, mostly
 * with the way back, and builds images from resource files, PICT data and drawing code. Image
 * traffic runs through two helpers: newCGImageFromQImage copies a QImage into a Quartz image, and
 * a bitmap context in RGBA order is read back as a QImage by imageOfRGBAContext. The fitting,
 * bitmap and pattern functions are layered on these. Failures come back as a null image, a null
 * pointer or an empty result, so callers test the result. Apart from the files it reads, the code
 * keeps no state between calls.
 */
#include "Extensions/Graphics/ODQtGraphics.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Backend/Formats/Codec/PICTReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/ODQContexts.h"
#include "Extensions/GraphicsCore/ODDerivedImages.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {


// Pairs with the malloc in newCGImageFromQImage. Quartz calls it when the last reference to the
// data provider goes, which can be long after that function has returned.
void freePixels(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

// A context of 8-bit R, G, B, A (premultiplied) in memory: the byte order of
// QImage::Format_RGBA8888_Premultiplied.
CGContextRef newRGBAContext(std::size_t w, std::size_t h) {
  return ODQCreateRGBBitmapContext(w, h, 8, kCGImageAlphaPremultipliedLast);
}

QImage imageOfRGBAContext(CGContextRef c) {
  const auto w = int(CGBitmapContextGetWidth(c)), h = int(CGBitmapContextGetHeight(c));
  // The view borrows the context's memory and takes its row length from the context, since rows
  // may be padded beyond four bytes a pixel. The copy below gives the result its own pixels, so it
  // stays valid once the caller releases the context.
  const QImage view(static_cast<const uchar*>(CGBitmapContextGetData(c)), w, h,
                    qsizetype(CGBitmapContextGetBytesPerRow(c)), QImage::Format_RGBA8888_Premultiplied);
  return view.copy();
}

CGSize sizeFor(CGSize source, CGSize fitInSize) {
  // Only a size with both sides zero means "keep the source size"; a size with one zero side still
  // goes to fittedSize.
  if (fitInSize.width == 0 && fitInSize.height == 0) return source;
  return fittedSize(source, fitInSize);
}

}  // namespace

// ---- Colours -----------------------------------------------------------------------------

QColor toQColor(const ODColor& color) {
  double rgb[3];
  // A colour without RGB components gives an invalid QColor, which callers can detect with
  // isValid().
  if (!color.calibratedRGBComponents(rgb)) return QColor();
  // Components outside 0 to 1 are pinned to the nearest end, so a red of 1.2 becomes 1 and an
  // alpha of -0.1 becomes 0.
  return QColor::fromRgbF(float(std::clamp(rgb[0], 0.0, 1.0)), float(std::clamp(rgb[1], 0.0, 1.0)),
                          float(std::clamp(rgb[2], 0.0, 1.0)), float(std::clamp(color.alphaComponent(), 0.0, 1.0)));
}

ODColorRef colorFromQColor(const QColor& color) {
  // Converting first means a QColor held as HSV or CMYK is also read through its RGB components.
  const QColor rgb = color.toRgb();
  return ODColor::colorWithCalibratedRed(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QBrush brushForColor(const ODColor& color) {
  if (color.kind() != ODColor::Kind::pattern) return QBrush(toQColor(color));
  std::string base = color.name();
  // imageNamed adds the extension itself, so the last one is cut off here: "weave.png" is looked
  // up as "weave", and "a.b.png" as "a.b". A name without a dot is used whole.
  if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
  const QImage tile = imageNamed(base);
  return tile.isNull() ? QBrush(Qt::black) : QBrush(tile);
}

// ---- Paths ---------------------------------------------------------------------------------

QPainterPath toQPainterPath(const ODBezierPath& path) {
  QPainterPath out;
  for (const ODBezierPath::Element& e : path.elements()) {
    switch (e.type) {
      case kODMoveToBezierPathElement:
        out.moveTo(e.points[0].x, e.points[0].y);
        break;
      case kODLineToBezierPathElement:
        out.lineTo(e.points[0].x, e.points[0].y);
        break;
      case kODCurveToBezierPathElement:
        // An element stores its points as first control, second control, end, which is the order
        // cubicTo takes them in.
        out.cubicTo(e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
        break;
      case kODClosePathBezierPathElement:
        out.closeSubpath();
        break;
    }
  }
  return out;
}

// QPainterPath has no close element: closeSubpath leaves a line back to the start. A closed path
// that went through toQPainterPath therefore returns with that line as an ordinary line element
// and no close element.
std::shared_ptr<ODBezierPath> bezierPathWithQPainterPath(const QPainterPath& path) {
  auto out = ODBezierPath::bezierPath();
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    switch (e.type) {
      case QPainterPath::MoveToElement:
        out->moveToPoint({e.x, e.y});
        break;
      case QPainterPath::LineToElement:
        out->lineToPoint({e.x, e.y});
        break;
      case QPainterPath::CurveToElement:
        // A curve is followed by two data elements: the second control point and the end.
        if (i + 2 < path.elementCount()) {
          const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
          // curveToPoint takes the end point first, then the two controls, while Qt lists the
          // controls before the end. The first control is the CurveToElement itself.
          out->curveToPoint({end.x, end.y}, {e.x, e.y}, {c2.x, c2.y});
          i += 2;
        }
        break;
      case QPainterPath::CurveToDataElement:
        break;
    }
  }
  return out;
}

// ---- Gradients -------------------------------------------------------------------------------

QLinearGradient toQLinearGradient(const ODGradient& gradient, const QRectF& rect, double angle) {
  const double a = angle * M_PI / 180.0;
  // Direction in Qt's y-down coordinates.
  const double dx = std::cos(a), dy = -std::sin(a);
  // Half the length of the rectangle's projection onto the gradient direction, so the end colours
  // fall exactly on the outermost edges or corners. For a rectangle 100 wide and 50 high at the
  // origin, an angle of 90 gives a reach of 25 and a run from (50, 50) at the bottom to (50, 0) at
  // the top; an angle of 0 gives a reach of 50.
  const double reach = std::fabs(rect.width() / 2 * dx) + std::fabs(rect.height() / 2 * dy);
  const QPointF c = rect.center();
  QLinearGradient out(c - QPointF(dx * reach, dy * reach), c + QPointF(dx * reach, dy * reach));
  // Both colours are dereferenced without a test, so the gradient must have them set.
  out.setColorAt(0, toQColor(*gradient.startingColor));
  out.setColorAt(1, toQColor(*gradient.endingColor));
  return out;
}

// ---- Images ----------------------------------------------------------------------------------

QImage imageWithCGImage(CGImageRef image) {
  if (!image || CGImageGetWidth(image) == 0 || CGImageGetHeight(image) == 0) return QImage();
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  CGPtr<CGContext> c(newRGBAContext(w, h));
  if (!c) return QImage();
  ODQDrawImageInBands(c.get(), image, CGRectMake(0, 0, double(w), double(h)));
  return imageOfRGBAContext(c.get());
}

CGImageRef newCGImageFromQImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  // This format fixes the byte order as R, G, B, A in memory on every machine, which is what the
  // alpha-last setting given to CGImageCreate below describes.
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const std::size_t w = std::size_t(rgba.width()), h = std::size_t(rgba.height());
  const std::size_t rowBytes = w * 4, size = rowBytes * h;
  // The pixels are copied into a buffer of their own because the Quartz image may outlive the
  // QImage. Rows are copied one by one, so the result does not depend on the row length of the
  // QImage.
  auto* pixels = static_cast<std::uint8_t*>(std::malloc(size));
  if (!pixels) return nullptr;
  for (std::size_t y = 0; y < h; ++y) std::memcpy(pixels + y * rowBytes, rgba.constScanLine(int(y)), rowBytes);
  // From here the provider owns the buffer and frees it through freePixels. The new image retains
  // the provider and the colour space, so the references held here can be dropped on return.
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, pixels, size, freePixels));
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  return CGImageCreate(w, h, 8, 32, rowBytes, space.get(), kCGImageAlphaPremultipliedLast, provider.get(), nullptr,
                       true, kCGRenderingIntentDefault);
}

CGImageRef newCGImageFromNSImage(const QImage& image, CGSize fitInSize, CGInterpolationQuality quality,
                                 bool flipped) {
  if (image.isNull()) return nullptr;
  // The natural size is in points, not pixels: a 64 by 64 image of device pixel ratio 2 counts as
  // 32 by 32, and with a zero fitInSize it is drawn down to that size.
  const QSizeF points = image.deviceIndependentSize();
  if (points.width() <= 0 || points.height() <= 0) return nullptr;
  CGPtr<CGImage> source(newCGImageFromQImage(image));
  if (!source) return nullptr;
  const CGSize size = sizeFor(CGSize{points.width(), points.height()}, fitInSize);
  // A fitted size can have a fraction, which the conversion to whole pixels cuts off: 33.7 becomes
  // 33. The flip and the drawing rectangle below truncate in the same way, so that the picture
  // fills the context exactly.
  CGPtr<CGContext> c(newBitmapContextWithWidth(std::int64_t(size.width), std::int64_t(size.height), 8));
  if (!c) return nullptr;
  if (flipped) {
    // Together the two steps map y to height - y. The translation has to come first; after the
    // scaling it would move the picture the other way, out of the context.
    CGContextTranslateCTM(c.get(), 0, std::trunc(size.height));
    CGContextScaleCTM(c.get(), 1, -1);
  }
  CGContextSetInterpolationQuality(c.get(), quality);
  ODQDrawImageInBands(c.get(), source.get(), CGRectMake(0, 0, std::trunc(size.width), std::trunc(size.height)));
  return CGBitmapContextCreateImage(c.get());
}

QImage NSImageFromCGImage(CGImageRef image, CGSize fitInSize, CGInterpolationQuality quality, bool flipped) {
  if (!image || CGImageGetWidth(image) == 0 || CGImageGetHeight(image) == 0) return QImage();
  // Unlike newCGImageFromNSImage, this measures the source in pixels, since a Quartz image carries
  // no point size. The QImage returned has the default device pixel ratio of 1.
  const CGSize size =
      sizeFor(CGSize{double(CGImageGetWidth(image)), double(CGImageGetHeight(image))}, fitInSize);
  CGPtr<CGContext> c(newRGBAContext(std::size_t(size.width), std::size_t(size.height)));
  if (!c) return QImage();
  if (flipped) {
    // The same mirroring as in newCGImageFromNSImage, again using the truncated height so that the
    // picture meets the context's edge.
    CGContextTranslateCTM(c.get(), 0, std::trunc(size.height));
    CGContextScaleCTM(c.get(), 1, -1);
  }
  CGContextSetInterpolationQuality(c.get(), quality);
  ODQDrawImageInBands(c.get(), image, CGRectMake(0, 0, std::trunc(size.width), std::trunc(size.height)));
  return imageOfRGBAContext(c.get());
}

QPixmap ODMultiResolutionImage::highResolutionPixmap() const {
  QPixmap p = QPixmap::fromImage(scale2);
  p.setDevicePixelRatio(2);
  return p;
}

QImage cursorImageRepCreator(double width, double height, double scale) {
  // Each scale is truncated separately, so the scale-2 image need not be twice the first: a width
  // of 16.5 gives 16 pixels at scale 1 and 33 at scale 2.
  const int w = int(width * scale), h = int(height * scale);
  if (w <= 0 || h <= 0) return QImage();
  QImage rep(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so it must be cleared before anything is drawn over it.
  rep.fill(Qt::transparent);
  // With the ratio set, a painter on this image works in points, and one drawing handler can serve
  // both scales.
  rep.setDevicePixelRatio(scale);
  return rep;
}

std::optional<ODMultiResolutionImage> imageWithSize(QSizeF size, const ODImageRepCreator& creator, bool flipped,
                                                    const ODDrawingHandler& drawingHandler) {
  ODMultiResolutionImage out;
  out.size = size;
  for (double scale : {1.0, 2.0}) {
    QImage rep = creator(size.width(), size.height(), scale);
    // If the creator fails at either scale there is no result at all, even when scale 1 has
    // already been drawn.
    if (rep.isNull()) return std::nullopt;
    {
      // The inner block ends the painter before rep is moved away below; a painter must not
      // outlive the image it draws on.
      QPainter painter(&rep);
      painter.setRenderHint(QPainter::Antialiasing, true);
      // The representation's own point height, so the flip lands on its edge.
      const double repHeight = rep.height() / rep.devicePixelRatio();
      if (!flipped) {
        // Moves the origin to the bottom edge and turns the y axis upwards, so that y = 0 lands at
        // the bottom and y = repHeight at the top.
        painter.translate(0, repHeight);
        painter.scale(1, -1);
      }
      // The handler's bool result is not used: the representation is kept whichever value it
      // returns.
      drawingHandler(painter, scale, QRectF(0, 0, size.width(), size.height()));
    }
    (scale == 1.0 ? out.scale1 : out.scale2) = std::move(rep);
  }
  return out;
}

QImage imageNamed(const std::string& name) {
  FSRef folder;
  if (getResourcesFolderFSRef(&folder) != noErr) return QImage();
  const QString root = QString::fromStdString(POSIXPathOfFSRef(&folder));
  const QString base = QString::fromStdString(name);
  // Folders are tried before extensions, so a ".tif" in the resources folder itself wins over a
  // ".png" of the same name in Cursors. The files are looked up and decoded anew on each call.
  for (const QString& sub : {QStringLiteral(""), QStringLiteral("/Cursors"), QStringLiteral("/Images"), QStringLiteral("/Controls")}) {
    for (const QString& ext : {QStringLiteral(".png"), QStringLiteral(".tiff"), QStringLiteral(".tif")}) {
      const QString plain = root + sub + "/" + base + ext;
      if (QFileInfo::exists(plain)) {
        QImage image(plain);
        // A file that exists but cannot be decoded does not end the search; the next candidate is
        // tried.
        if (image.isNull()) continue;
        // A "name@2x" file holds the picture at twice the points' resolution.
        if (base.endsWith(QStringLiteral("@2x"))) image.setDevicePixelRatio(2);
        return image;
      }
    }
  }
  return QImage();
}

// The image comes back whole, with no slice positions attached.
QImage stretchableImageNamed(const std::string& name) { return imageNamed(name); }

QImage imageFromPICT(const std::vector<std::uint8_t>* pictData, QSizeF size) {
  if (!pictData || pictData->empty()) return QImage();
  // The picture is drawn by the PICT reader into a document of its own.
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(nullptr);
  CodecReadArgs args;
  // The arguments hold plain pointers to the document and the bytes, so both must stay alive
  // during the read. The shared pointer above keeps the document, and with it the drawn picture,
  // until the function returns.
  args.document = document.get();
  args.bytes = pictData->data();
  args.length = SInt64(pictData->size());
  args.fileType = FOUR_CHAR_CODE("PICT");
  args.alertKind = kReportToBatch;  // logged: a picture that cannot be read is just not shown
  if (!readPICTImage(args)) return QImage();
  CGContextRef context = getCurrentImageContext(document.get());
  if (!context) return QImage();
  // The copy is owned here and released by CGPtr, while the context is only borrowed and is not
  // released.
  CGPtr<CGImage> image(ODQCreateImageCopyOfContext(context, nullptr, kCGRenderingIntentDefault));
  QImage picture = image ? imageWithCGImage(image.get()) : QImage();
  const QSize wanted(int(std::lround(size.width())), int(std::lround(size.height())));
  // A size that rounds to zero or less on either side means the picture's own size, as does one
  // equal to it. Any other size stretches the picture without keeping its proportions.
  if (picture.isNull() || wanted.width() <= 0 || wanted.height() <= 0 || wanted == picture.size()) return picture;
  return picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::vector<std::uint8_t> blackAndWhiteBitmap(const QImage& image) {
  if (image.isNull()) return {};
  // The map has one byte per point of the image.
  const QSize points = image.deviceIndependentSize().toSize();
  // At ratio 1 pixels and points agree and no scaling is needed. A 64 by 64 image of ratio 2 is
  // reduced to 32 by 32, giving a map of one byte for each of 1024 points.
  const QImage scaled = image.devicePixelRatio() == 1 ? image : image.scaled(points);
  CGPtr<CGImage> cg(newCGImageFromQImage(scaled));
  return blackAndWhiteBitmap(cg.get());
}

QImage imageForPatternAtIndex(long index, const ODColor& foreColor, const ODColor& backColor) {
  // The swatch is released on return, which is fine because imageWithCGImage copies its pixels. A
  // null swatch comes out as a null QImage.
  CGPtr<CGImage> swatch(newImageForPatternAtIndex(index, foreColor, backColor));
  return imageWithCGImage(swatch.get());
}

}  // namespace od
