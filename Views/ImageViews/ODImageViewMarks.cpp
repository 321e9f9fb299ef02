// The last things drawn over the picture: the text objects (the front one last), the
// frame of the selected or edited text, the "R" and "L" marks of a stereo image, the
// face regions of the metadata, and the marks of the special modes (the unskew corners
// with their extended sides and labels, the rotation line, the red-eye outline).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {
namespace {

// Turns the user space about the anchor (fractions of a w x h rectangle at the origin).
void rotateAboutAnchor(CGContextRef c, CGPoint anchor, double w, double h, double angle) {
  // The last translation acts first on drawn points, so the anchor moves to the origin, is turned
  // there and goes back; later drawing keeps the rectangle's own coordinates. For a 100 x 40
  // rectangle with the anchor (0.5, 0.5) the point (50, 20) stays fixed. The angle is in radians,
  // as Core Graphics expects.
  CGContextTranslateCTM(c, w * anchor.x, h * anchor.y);
  CGContextRotateCTM(c, angle);
  CGContextTranslateCTM(c, -w * anchor.x, -h * anchor.y);
}

// Without a colour the context keeps the stroke colour it already has.
void setStrokeColour(CGContextRef c, const ODColorRef& colour) {
  if (!colour) return;
  CGPtr<CGColor> cg(newCGColor(*colour));
  CGContextSetStrokeColorWithColor(c, cg.get());
}

// Halves away from zero.
double roundHalfAway(double v) { return std::round(v); }

}  // namespace

// Each text is drawn inside its own saved graphics state, so the shift and rotation of one never
// reach the next.
void ODImageView::drawTextObjectsStage(const ODImageViewDrawing& d) {
  const ODTextList* list = textArray();
  auto data = imageData();
  if (!list || list->empty() || !data) return;
  CGContextRef c = d.ctx;
  const bool erase = data->isEraseBackground();
  const RGBColor back = data->toolBackColor(), fore = data->toolForeColor();
  // The front text (index 0) is drawn last; the one in the field editor is the editor's.
  for (std::int64_t i = std::int64_t(list->size()) - 1; i >= 0; --i) {
    const ODText* text = (*list)[std::size_t(i)].get();
    // The selected text is skipped only while an edit is running; otherwise it is drawn here like
    // its neighbours.
    if (!text || !text->isVisible() || (i == selectedTextIndex_ && hasEditedText())) continue;
    // The text is placed and turned by the rectangle without margins, while the frame stage below
    // uses the full rect().
    const CGRect r = text->rectWithoutMargins();
    const double w = r.size.width, h = r.size.height;
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, true);
    enterImageSpace(c, d);
    CGContextTranslateCTM(c, r.origin.x, r.origin.y);
    rotateAboutAnchor(c, text->anchorPoint(), w, h, text->angle());
    // The flag must be true just for the drawing between the two assignments, so an early return
    // added in between would leave it set.
    isDrawingText_ = true;
    if (text->attributedString())
      drawAttributedTextInContexts(c, nullptr, *text->attributedString(), erase, back, fore, 0, 0, 0, w, h, true);
    else if (erase && w > 0 && h > 0) {
      // A text without an attributed string still shows its background when erasing is on; an
      // empty rectangle paints nothing.
      CGContextClipToRect(c, CGRectMake(0, 0, w, h));
      ODQSetFillRGBColor(c, back);
      CGContextFillRect(c, CGRectMake(0, 0, w, h));
    }
    isDrawingText_ = false;
    CGContextRestoreGState(c);
  }
}

// The frame has two sources: the rectangle of the selected text object, or textRect while a text
// is edited. The edit wins, and `text` is then null, which also switches off the rotation and
// selects the plain white knobs.
void ODImageView::drawTextFrameStage(const ODImageViewDrawing& d) {
  const std::int32_t tool = currentTool();
  if ((selectedTextIndex_ < 0 && !hasEditedText()) || (tool != 0 && tool != 20)) return;
  const std::shared_ptr<ODText> text = hasEditedText() ? nullptr : textAtIndex(selectedTextIndex_);
  if (!hasEditedText() && (!text || !text->isVisible())) return;
  const CGRect f = text ? text->rect() : textRect;
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  // The clip holds for the frame alone; the knobs are drawn after the restore and may reach beyond
  // the picture.
  CGContextClipToRect(c, CGRectIntersection(d.imageBounds, d.dirtyRect));
  CGContextSetShouldAntialias(c, false);
  // Half a device pixel onto the pixel centres, so that the unantialiased hairline on
  // pixel edges is drawn at all.
  const double s = d.scale > 0 ? d.scale : 1;
  // At a scale of 2 the shift is -1 + 0.25 = -0.75 points. With the bounds at the origin and no
  // zoom, a bottom edge at y = 5 lands on 4.25 points, which is 8.5 device pixels, the centre of
  // row 8.
  CGContextTranslateCTM(c, d.imageBounds.origin.x - 1 + 0.5 / s, d.imageBounds.origin.y - 1 + 0.5 / s);
  CGContextScaleCTM(c, d.fx, d.fy);
  CGContextTranslateCTM(c, f.origin.x, f.origin.y);
  if (text) rotateAboutAnchor(c, text->anchorPoint(), f.size.width, f.size.height, text->angle());
  // The context is already scaled by fx, so the width is divided by it and the line stays equally
  // thin at each zoom: 1 point at a scale of 1, 0.9 points at a scale of 2.
  CGContextSetLineWidth(c, std::max(0.9 / d.fx, 1 / (d.fx * s)));
  CGContextSetGrayStrokeColor(c, 2.0 / 3.0, 1);
  CGContextStrokeRect(c, CGRectMake(0, 0, f.size.width, f.size.height));
  CGContextRestoreGState(c);
  if (text)
    drawKnobsForText(c, knobPointsForFrameRect(text->rect(), false), *text);
  else
    drawWhiteKnobsForImageRect(c, textRect);
}

void ODImageView::drawStereoMarksStage(const ODImageViewDrawing& d) {
  auto data = imageData();
  if (!data || !data->is3D() || data->isFilmWorksLikeGIF()) return;
  const std::int64_t W = data->imageWidth(), H = data->imageHeight();
  const double y = double(H - 30);
  const std::string right = getLocalizedString("R"), left = getLocalizedString("L");
  // Any mode other than 0 exchanges the two letters; their places stay the same. In a picture 800
  // wide the marks start at x = 30 and x = 430, one in each half.
  const bool swapped = data->the3DMode() != 0;
  CGContextRef c = d.ctx;
  CGContextSaveGState(c);
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGPtr<CGColor> black(CGColorCreateGenericRGB(0, 0, 0, 1));
  // With a blur of 0 the shadow is a hard black copy one unit to the right and below, which keeps
  // the white letters readable on bright pictures.
  CGContextSetShadowWithColor(c, CGSizeMake(1, -1), 0, black.get());
  drawNSString(swapped ? left : right, 30, y, 16, c);
  drawNSString(swapped ? right : left, double(W) * 0.5 + 30, y, 16, c);
  CGContextRestoreGState(c);
}

void ODImageView::drawFaceRegionsStage(const ODImageViewDrawing& d) {
  auto data = imageData();
  if (!data || !imageViewDefaultBool("ODDisplayXMPFaces", false)) return;
  const std::int64_t count = data->iptcFacesCount();
  const double W = imageWidth(), H = imageHeight();
  CGContextRef c = d.ctx;
  for (std::int64_t i = 0; i < count; ++i) {
    double left = 0, top = 0, width = 0, height = 0;
    std::optional<std::string> name;
    // A region that can't be read is passed over, and the remaining ones are still drawn.
    if (!data->iptcGetFaceAtIndex(i, &left, &top, &width, &height, &name)) continue;
    // The region is given in fractions of the image, with `top` counted downwards, so y is
    // flipped. In a 200 x 100 image, left 0.25, top 0.2, width 0.5 and height 0.4 give the corners
    // (50, 80) and (150, 40).
    const CGPoint p = viewPointFromImagePoint(CGPointMake(left * W, H - top * H));
    const CGPoint q = viewPointFromImagePoint(CGPointMake(left * W + width * W, H - (top * H + height * H)));
    const double w = std::fabs(q.x - p.x), h = std::fabs(q.y - p.y);
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, 1, 1, 0, 1);
    // p is the upper left corner, while the rectangle needs its lower left one, hence the step
    // down by h.
    CGContextStrokeRect(c, CGRectMake(p.x, p.y - h, w, h));
    CGContextRestoreGState(c);
    if (!name) continue;
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    // The name is drawn twice, black first and then white slightly offset, so that it stands out
    // from light and dark areas alike.
    drawNSString(*name, p.x + 1, p.y + 1, 12, c);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    drawNSString(*name, p.x, p.y + 2, 12, c);
  }
}

std::string ODImageView::unskewPointLabel(CGPoint p, std::size_t index, double imageHeight) {
  char label[256];
  // The casts cut off fractions, and the row is counted from the top starting at 0. For (12.6, 30)
  // with index 1 and a height of 100 the label is "12, 69 (2)".
  std::snprintf(label, sizeof label, "%ld, %ld (%ld)", long(p.x), long(imageHeight - p.y - 1.0), long(index + 1));
  return label;
}

// The kind selects one set of marks: 5 the unskew corners, 1 and 3 the rotation line, 4 the
// red-eye outline. Other kinds draw nothing.
void ODImageView::drawSpecialModeMarksStage(const ODImageViewDrawing& d) {
  CGContextRef c = d.ctx;
  if (d.kind == 5) {
    const std::vector<CGPoint>& points = specialModePoints;
    const std::size_t n = points.size();
    const double W = imageWidth(), H = imageHeight(), D = std::max(W, H);
    CGContextSaveGState(c);
    setStrokeColour(c, unskewLineColor());
    // Each side of the quadrilateral, extended by D beyond both of its corners.
    for (std::size_t i = 0; i < n; ++i) {
      // Each point is joined to its predecessor and the first to the last, which closes the
      // outline.
      const CGPoint p = points[i], q = points[i == 0 ? n - 1 : i - 1];
      const double length = std::hypot(q.x - p.x, q.y - p.y);
      // Coinciding points have no direction and would divide by zero; the negated test rejects NaN
      // as well.
      if (!(length > 0)) continue;
      const double ux = (q.x - p.x) / length, uy = (q.y - p.y) / length;
      // With p = (10, 20), q = (40, 60) and D = 100 the length is 50 and the direction (0.6, 0.8),
      // so the line runs from (-50, -60) to (100, 140).
      const CGPoint a = viewPointFromImagePoint(CGPointMake(roundHalfAway(p.x - ux * D), roundHalfAway(p.y - uy * D)));
      const CGPoint b = viewPointFromImagePoint(CGPointMake(roundHalfAway(q.x + ux * D), roundHalfAway(q.y + uy * D)));
      CGContextBeginPath(c);
      CGContextMoveToPoint(c, a.x, a.y);
      CGContextAddLineToPoint(c, b.x, b.y);
      CGContextStrokePath(c);
    }
    CGContextSaveGState(c);
    CGPtr<CGColor> black(CGColorCreateGenericRGB(0, 0, 0, 1));
    for (std::size_t i = 0; i < n; ++i) {
      const CGPoint v = viewPointFromImagePoint(points[i]);
      const std::string label = unskewPointLabel(points[i], i, H);
      // The width is an estimate of 6 points per UTF-16 unit, not a measurement. It moves the
      // labels of corners 1 and 2 to the left of their points: ten characters shift by 60.
      const double e = 6.0 * double(utf16LengthOfUTF8(label.data(), label.size()));
      CGPoint origin = v;
      // With the corners in the order bottom left, bottom right, top right, top left, each label
      // lies on the inner side of its corner.
      switch (i) {
        case 0: origin = CGPointMake(v.x + 4.5, v.y + 4.5); break;
        case 1: origin = CGPointMake(v.x - 3.5 - e, v.y + 4.5); break;
        case 2: origin = CGPointMake(v.x - 3.5 - e, v.y - 11.5); break;
        case 3: origin = CGPointMake(v.x + 4.5, v.y - 11.5); break;
        default: break;
      }
      CGContextSetRGBFillColor(c, 0.9, 0.9, 0.9, 1);
      CGContextSetShadowWithColor(c, CGSizeMake(1, -1), 1, black.get());
      drawNSString(label, origin.x - 1, origin.y - 1, 11, c);
      // Restoring drops the shadow and the fill colour after each label, and the new save keeps
      // the restore behind the loop balanced, also when there are no points.
      CGContextRestoreGState(c);
      CGContextSaveGState(c);
    }
    CGContextRestoreGState(c);
    for (const CGPoint& p : points) drawKnobAtImagePoint(c, knobImage(), p);
    CGContextRestoreGState(c);
  } else if (d.kind == 1 || d.kind == 3) {
    // Equal end points mean that no line has been drawn yet.
    if (startRotationPoint.x == endRotationPoint.x && startRotationPoint.y == endRotationPoint.y) return;
    const CGPoint a = viewPointFromImagePoint(startRotationPoint), b = viewPointFromImagePoint(endRotationPoint);
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    // White in difference mode inverts what lies below, so a channel of 90 becomes 165 and the
    // line shows on black and on white.
    CGContextSetBlendMode(c, kCGBlendModeDifference);
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    CGContextSetLineWidth(c, 1);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, a.x, a.y);
    CGContextAddLineToPoint(c, b.x, b.y);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
  } else if (d.kind == 4 && redEyePath) {
    // The path itself is converted to view coordinates instead of scaling the context, so the line
    // stays 1 point wide at any zoom.
    CGPtr<CGPath> v = imageViewAdoptedPath(copyViewPathForImagePath(redEyePath.get()));
    if (!v) return;
    CGContextSaveGState(c);
    CGContextSetGrayStrokeColor(c, 0.5, 1);
    CGContextSetLineWidth(c, 1);
    CGContextBeginPath(c);
    CGContextAddPath(c, v.get());
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
  }
}

}  // namespace od
