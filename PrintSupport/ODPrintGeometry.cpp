/*
 * Turns image pixel sizes, resolutions and print settings into rectangles on a page, and draws
 * images at a limited pixel density. Placement sizes the image first, then fits it if needed,
 * reserves caption space and finally anchors it, so each step works on the rectangle left by the
 * one before. Placement is in points with y growing upwards, while poster pieces are in picture
 * pixels with y counted from the top. The functions share no state of their own; only the unit
 * conversion reads a user default.
 */
#include "PrintSupport/ODPrintGeometry.h"

#include <cmath>

#include "Backend/Utils/ODQContexts.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

CGRect ODPrintFitRect(double aspect, CGRect box) {
  // The negated comparison also catches NaN, so a picture without a usable aspect gives an empty
  // rectangle instead of a division by zero.
  if (!(aspect > 0) || !std::isfinite(aspect)) return CGRectZero;
  const double w = box.size.width, h = box.size.height;
  // Width is the limit here: aspect 2 in a 540 x 720 box needs 270 of height, leaving 450, so the
  // image sits 225 up.
  if (h > w / aspect) return CGRectMake(box.origin.x, box.origin.y + (h - w / aspect) / 2, w, w / aspect);
  return CGRectMake(box.origin.x + (w - aspect * h) / 2, box.origin.y, aspect * h, h);
}

CGRect ODPrintPositionRect(CGRect r, std::int64_t position, CGRect frame) {
  if (position < 0 || position > 8) return r;
  const double W = frame.size.width, H = frame.size.height, w = r.size.width, h = r.size.height;
  const std::int64_t column = position % 3, row = position / 3;
  const double x = column == 0 ? 0 : column == 1 ? (W - w) / 2 : W - w;
  // With y growing upwards the top row has the largest offset. A rectangle larger than the frame
  // gets a negative offset and sticks out of it.
  const double y = row == 0 ? H - h : row == 1 ? (H - h) / 2 : 0;
  return CGRectMake(frame.origin.x + x, frame.origin.y + y, w, h);
}

double ODPrintInchMulti() { return UserDefaults::standardUserDefaults().boolForKey("ODUseMetricUnits") ? 2.54 : 1.0; }

double ODPrintDisplayUnitToPoints(double value) { return value / ODPrintInchMulti() * 72.0; }

double ODPrintUsableResolution(double dpi) { return dpi > 0 && std::isfinite(dpi) ? dpi : 72.0; }

ODPrintPieces ODPrintPosterPieces(double pixelWidth, double pixelHeight, double xDpi, double yDpi, double scale,
                                  CGSize page, double overlap, double clipWidth, double clipHeight) {
  ODPrintPieces pieces;
  const double W = page.width, H = page.height;
  // Written so that NaN fails too; the result is then one blank sheet with columns and rows left
  // at 1.
  if (!(W > 0 && H > 0 && scale > 0) || !(pixelWidth > 0 && pixelHeight > 0)) {
    pieces.rects.push_back(std::nullopt);
    return pieces;
  }
  // Picture pixels per printed point: at 300 dpi and scale 1 this is about 4.17, so a 540 point
  // page covers 2250 pixels.
  const double fx = ODPrintUsableResolution(xDpi) / 72 / scale, fy = ODPrintUsableResolution(yDpi) / 72 / scale;
  const double pw = pixelWidth / fx, ph = pixelHeight / fy;
  if (!(overlap > 0) || !std::isfinite(overlap)) overlap = 0;
  // An overlap that leaves no step forward counts as none (the sheets would not advance).
  const auto count = [&](double printed, double side, double& step) {
    // Counted without overlap first, so a picture of exactly one page stays on one sheet. At 541
    // points on 540 with overlap 10, the step becomes 520 and the count is 2.
    double n = std::ceil(printed / side);
    step = side;
    if (n >= 2 && side - 2 * overlap > 0) {
      step = side - 2 * overlap;
      n = std::ceil(printed / step);
    }
    return n;
  };
  double stepX = W, stepY = H;
  const double c = count(pw, W, stepX), r = count(ph, H, stepY);
  // Checked while still in double, before the casts, so a huge, infinite or NaN count never
  // reaches the integer conversion.
  if (!(c * r <= double(kODPrintMaxPieces))) {
    pieces.rects.push_back(std::nullopt);
    return pieces;
  }
  pieces.columns = std::int64_t(c);
  pieces.rows = std::int64_t(r);
  const CGRect clip = CGRectMake(0, 0, clipWidth, clipHeight);
  for (std::int64_t row = 0; row < pieces.rows; ++row)
    for (std::int64_t column = 0; column < pieces.columns; ++column) {
      // Steps are in points and scaled to pixels here. Each cell adds exactly one entry, so a
      // piece's index is row * columns + column.
      const CGRect piece = CGRectIntersection(
          CGRectMake(double(column) * stepX * fx, double(row) * stepY * fy, W * fx, H * fy), clip);
      if (CGRectIsEmpty(piece) || CGRectIsNull(piece))
        pieces.rects.push_back(std::nullopt);
      else
        pieces.rects.push_back(piece);
    }
  return pieces;
}

void ODPrintDrawImage(CGContextRef c, CGImageRef image, CGRect rect) {
  if (!c || !image || CGRectIsEmpty(rect)) return;
  // The CTM's scale gives the rectangle's size on the page, in points.
  const CGAffineTransform m = CGContextGetCTM(c);
  // The lengths of the transformed axes keep the scale right under rotation or flipping.
  const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
  const double w = std::ceil(rect.size.width * sx * kODPrintPixelsPerInch / 72);
  const double h = std::ceil(rect.size.height * sy * kODPrintPixelsPerInch / 72);
  // The 5 % margin spares a resampling that would gain little: for a 2250 pixel target, a width up
  // to 2362 is left alone. If the reduction fails, the original image is drawn.
  if (CGContextIsPDFContext(c) && w >= 1 && h >= 1 &&
      (double(CGImageGetWidth(image)) > w * 1.05 || double(CGImageGetHeight(image)) > h * 1.05)) {
    if (CGPtr<CGImage> reduced(newOpaqueKeepingCGImageFromCGImage(image, CGSize{w, h}, kCGInterpolationHigh)); reduced) {
      ODQDrawImageInBands(c, reduced.get(), rect);
      return;
    }
  }
  ODQDrawImageInBands(c, image, rect);
}

ODPrintPlacement ODPrintPlaceImage(const ODPrintPlacementInput& in, CGSize size) {
  ODPrintPlacement out;
  const CGRect F = CGRectMake(0, 0, size.width, size.height);
  const double px = in.pixelWidth, py = in.pixelHeight;
  const bool image = px > 0 && py > 0;
  const double q = image ? px / py : 0;
  const double s = double(in.customScale) / 100, v = in.customPoints;
  CGRect r = CGRectZero;
  bool perResolution = true;
  // Without an image no mode applies and the rectangle stays empty.
  switch (image ? in.sizeMode : -1) {
    case 0: r = CGRectMake(0, 0, px, py); break;
    case 1: r = ODPrintFitRect(q, F); perResolution = false; break;
    case 2: r = CGRectMake(0, 0, px * s, py * s); break;
    case 3: r = CGRectMake(0, 0, v, v * py / px); perResolution = false; break;
    case 4: r = CGRectMake(0, 0, v * px / py, v); perResolution = false; break;
    default: break;
  }
  // Modes 0 and 2 are still in pixels here: 600 pixels at 300 dpi become 144 points. The other
  // sizing modes already gave points.
  if (perResolution) {
    r.size.width /= ODPrintUsableResolution(in.xDpi) / 72;
    r.size.height /= ODPrintUsableResolution(in.yDpi) / 72;
  }
  if (image && in.fitMode == 1 && (CGRectGetMaxX(r) > CGRectGetMaxX(F) || CGRectGetMaxY(r) > CGRectGetMaxY(F)))
    r = ODPrintFitRect(q, F);
  if (image && in.caption && !in.caption->string.empty()) {
    double U = 0;
    if (CGPtr<CTFramesetter> setter(CTFramesetterCreateWithAttributedString(*in.caption)); setter)
      U = CTFramesetterSuggestFrameSizeWithConstraints(setter.get(), CGSize{F.size.width, 0}).height;
    // Only a fitted image can have space below it at this stage; the other modes start at y 0, so
    // a caption with any height sends them to the band and replaces their size by a fitted one.
    if (CGRectGetMinY(r) - CGRectGetMinY(F) >= U) {
      out.textBox = CGRectMake(F.origin.x, CGRectGetMinY(r) - U, F.size.width, U);
    } else {
      // No room under the image: the caption takes a band at the bottom of the frame and
      // the image is fitted into what is left.
      out.textBox = CGRectMake(F.origin.x, F.origin.y, F.size.width, U);
      r = ODPrintFitRect(q, CGRectMake(F.origin.x, F.origin.y + U, F.size.width, std::max(0.0, F.size.height - U)));
    }
    out.text = in.caption;
  }
  // Anchoring comes last and uses the whole frame, so textBox keeps its place and an image at a
  // bottom position can overlap the caption band.
  out.image = ODPrintPositionRect(r, in.position, F);
  return out;
}

}  // namespace od
