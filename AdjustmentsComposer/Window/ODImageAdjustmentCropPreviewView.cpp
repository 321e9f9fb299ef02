/*
 * Shows a picture turned by an angle, with the part outside a crop darkened, and hands pointer,
 * key, wheel and pinch input to a crop model and its delegate. The model keeps the geometry in
 * y-up view points, while Qt's y-down events and scroll bar values are converted at the border. A
 * new image, angle or zoom lays the view out again and restores the scroll place; a new crop only
 * repaints. Painting filters the visible part into two cached pictures, then composes them, the
 * frame, the knobs and the straightening line in a buffer. The scroll views below draw the
 * backdrop and forward events to their document.
 */
#include "AdjustmentsComposer/Window/ODImageAdjustmentCropPreviewView.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "AdjustmentsComposer/Rules/ODComposerGeometry.h"
#include "Effects/CoreImageFilters/ImageFilters.h"
#include "Extensions/Graphics/ODCursorExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

constexpr double kCropViewPi = 3.141592653589793;

// Looks the filter up, fills the registry on a miss and looks once more. The result can still be
// null, so the callers test it.
CIFilterRef cropViewFilterNamed(const char* name) {
  CIFilterRef f = CIFilter::filterWithName(name);
  if (f) return f;
  // Outside the program (a test, a benchmark) the registry may not be filled yet.
  installImageFilters();
  return CIFilter::filterWithName(name);
}

// The six knob images, made once for every view: white marks with a dark outline.
struct KnobImages {
  CGPtr<CGImage> knobImageH, knobImageV, knobImageLT, knobImageLB, knobImageRB, knobImageRT;
  // The sizes of the six images above, which the model needs to place the knobs and to decide
  // whether they fit.
  ODCropPreviewModel::KnobSizes sizes;
};

// Draws all bars dark before any white, so that where two bars meet in a corner the outline of one
// does not cut through the other. A bar of 15 by 4 ends as 13 by 2 white pixels inside a dark edge
// one pixel wide.
CGPtr<CGImage> cropKnobImage(int w, int h, const std::vector<QRect>& bars) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  for (const QRect& r : bars) p.fillRect(r, QColor(40, 40, 40));
  for (const QRect& r : bars) p.fillRect(r.adjusted(1, 1, -1, -1), Qt::white);
  // The painter must let go of the image before its pixels are read.
  p.end();
  return CGPtr<CGImage>(newCGImageFromQImage(image));
}

// The static local is built on the first call and lives until the program ends, so the references
// and raw image pointers taken from it stay valid.
const KnobImages& knobImages() {
  static const KnobImages k = [] {
    KnobImages m;
    // Images are drawn y up: row 0 of the QImage is the top.
    m.knobImageH = cropKnobImage(15, 4, {QRect(0, 0, 15, 4)});
    m.knobImageV = cropKnobImage(4, 15, {QRect(0, 0, 4, 15)});
    m.knobImageLT = cropKnobImage(13, 13, {QRect(0, 0, 13, 4), QRect(0, 0, 4, 13)});
    // The horizontal bar fills rows 9 to 12, the last four of 13, which is the bottom edge of the
    // image.
    m.knobImageLB = cropKnobImage(13, 13, {QRect(0, 9, 13, 4), QRect(0, 0, 4, 13)});
    m.knobImageRB = cropKnobImage(13, 13, {QRect(0, 9, 13, 4), QRect(9, 0, 4, 13)});
    m.knobImageRT = cropKnobImage(13, 13, {QRect(0, 0, 13, 4), QRect(9, 0, 4, 13)});
    // An image that could not be made counts as zero by zero; drawCrop skips it as well.
    auto size = [](const CGPtr<CGImage>& i) {
      return i ? CGSizeMake(double(CGImageGetWidth(i.get())), double(CGImageGetHeight(i.get()))) : CGSize{};
    };
    // The order here is that of the fields of KnobSizes and differs from the order of the image
    // array in drawCrop; the two must not be mixed up.
    m.sizes = {size(m.knobImageH),  size(m.knobImageV),  size(m.knobImageLT),
               size(m.knobImageLB), size(m.knobImageRB), size(m.knobImageRT)};
    return m;
  }();
  return k;
}

// Null means that the present cursor stays, as updateCursor sets only what is not null.
ODCursorRef cropViewCursorFor(ODCropCursor c) {
  switch (c) {
    case ODCropCursor::keep: return nullptr;
    case ODCropCursor::rotationAtRight: return rotationAtRightCursor();
    case ODCropCursor::rotationAtTop: return rotationAtTopCursor();
    case ODCropCursor::rotationAtLeft: return rotationAtLeftCursor();
    case ODCropCursor::rotationAtBottom: return rotationAtBottomCursor();
    case ODCropCursor::openHandExtended: return openHandExtendedCursor();
    case ODCropCursor::resizeTopRight: return resizeTopRightCursor();
    case ODCropCursor::resizeBottomRight: return resizeBottomRightCursor();
    case ODCropCursor::resizeLeftRightExtended: return resizeLeftRightExtendedCursor();
    case ODCropCursor::resizeTopBottomExtended: return resizeTopBottomExtendedCursor();
    case ODCropCursor::setupCrop: return setupCropCursor();
    case ODCropCursor::setupAngle: return setupAngleCursor();
    case ODCropCursor::rotationClockwise: return rotationClockwiseCursor();
    case ODCropCursor::rotationCounterClockwise: return rotationCounterClockwiseCursor();
    case ODCropCursor::move: return moveCursor();
  }
  // Reached only by a value outside the cases. Without a default label the compiler can warn about
  // an enumerator that is missing above.
  return nullptr;
}

// On macOS Qt reports the Command key as ControlModifier unless told not to swap the two.
bool cropViewCommandKey(Qt::KeyboardModifiers m) { return m & Qt::ControlModifier; }

// Strokes the pairs of points as separate segments.
void strokeCropSegments(CGContextRef c, const CGPoint* points, int count) {
  CGContextBeginPath(c);
  // Steps by two, so a last point without a partner is left out.
  for (int i = 0; i + 1 < count; i += 2) {
    CGContextMoveToPoint(c, points[i].x, points[i].y);
    CGContextAddLineToPoint(c, points[i + 1].x, points[i + 1].y);
  }
  CGContextStrokePath(c);
}

// Reads the macOS setting for the natural scroll direction, which scrollByArrow passes on to the
// rule for arrow steps.
bool cropViewNaturalScrolling() { return UserDefaults::standardUserDefaults().boolForKey("com.apple.swipescrolldirection"); }

}  // namespace

ODImageAdjustmentCropPreviewView::ODImageAdjustmentCropPreviewView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking Qt sends moves only while a button is down, and the cursor could not change
  // as the pointer passes over the frame.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent has to cover the whole part it is asked for,
  // also when there is no image.
  setAttribute(Qt::WA_OpaquePaintEvent);
  rotateFilter = cropViewFilterNamed("CIAffineTransform");
  exposureFilter = cropViewFilterNamed("CIExposureAdjust");
  // Two stops down leave a quarter of the light, 2 to the power of -2. The value is set once, as
  // later renders change only the input image.
  if (exposureFilter) exposureFilter->setValueForKey(-2.0, "inputEV");
  resize(0, 0);
}

ODImageAdjustmentCropPreviewView::~ODImageAdjustmentCropPreviewView() = default;

// Climbs through the parents because the direct parent inside a scroll area is its viewport. Null
// outside a scroll area; the callers then do without scrolling.
QScrollArea* ODImageAdjustmentCropPreviewView::scrollArea() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  return nullptr;
}

// Falls back to 1 while the window has no native handle. The screenChanged connection made in
// showEvent brings a later value in.
double ODImageAdjustmentCropPreviewView::scaleFactor() const {
  const QWidget* top = window();
  if (!top || !top->windowHandle()) return 1.0;
  return top->windowHandle()->devicePixelRatio();
}

// An equal cache key means the same pixels, so the filters need not run again. A null image is not
// stopped here: it clears the source and the pictures, and the view then paints plain grey.
void ODImageAdjustmentCropPreviewView::setImage(const QImage& image) {
  if (!image.isNull() && image.cacheKey() == image_.cacheKey()) return;
  image_ = image;
  cgImage_ = CGPtr<CGImage>(image.isNull() ? nullptr : newCGImageFromQImage(image));
  source_ = cgImage_ ? CIImage::imageWithCGImage(cgImage_.get()) : nullptr;
  rotated_ = darkened_ = nullptr;
  normalPicture_ = darkPicture_ = CGPtr<CGImage>();
  // Together with the emptied pictures this makes the next prepareFilterOutputs render anew.
  outputImageKey_ = 0;
  // The model must know the new size before invalidateSize, which asks it whether there is an
  // image and for the layout.
  model_.setImageSize(source_ ? CGSizeMake(double(image.width()), double(image.height())) : CGSize{});
  invalidateSize();
}

void ODImageAdjustmentCropPreviewView::setCropRect(CGRect rect) {
  // The crop does not change the size of the view, so a repaint from the cached pictures is
  // enough.
  if (model_.setCropRect(rect)) update();
}

void ODImageAdjustmentCropPreviewView::setAngle(double degrees) {
  // Turning the image changes the box around it and with it the size of the view, so this needs a
  // new layout and not just a repaint.
  if (model_.setAngle(degrees)) invalidateSize();
}

void ODImageAdjustmentCropPreviewView::setZoom(double zoom) {
  if (model_.setZoom(zoom)) invalidateSize();
}

void ODImageAdjustmentCropPreviewView::togleRotateWithLineMode() {
  model_.togleRotateWithLineMode();
  update();
}

// Flips between Qt's y, down from the top, and the model's y, up from the bottom. In a view 100
// high a widget y of 30 becomes 70, and widgetPoint turns 70 back into 30.
CGPoint ODImageAdjustmentCropPreviewView::viewPoint(QPointF p) const { return {p.x(), double(height()) - p.y()}; }
QPointF ODImageAdjustmentCropPreviewView::widgetPoint(CGPoint p) const { return {p.x, double(height()) - p.y}; }

// The part of the view seen through the scroll area, in y-up points; the whole view without one.
CGRect ODImageAdjustmentCropPreviewView::visibleRect() const {
  const QScrollArea* area = scrollArea();
  if (!area) return CGRectMake(0, 0, width(), height());
  const QSize visible = area->viewport()->size();
  const double x = area->horizontalScrollBar()->value();
  // The scroll bar counts from the top. With a height of 1000, a bar value of 200 and 300 visible,
  // the lower edge lies at 500 and the part reaches up to 800.
  const double y = double(height()) - area->verticalScrollBar()->value() - visible.height();
  // A view smaller than the viewport would give a rectangle beyond its bounds; the intersection
  // cuts it back to the view.
  return CGRectIntersection(CGRectMake(x, y, visible.width(), visible.height()), CGRectMake(0, 0, width(), height()));
}

// Lays the view out for the current image, angle, zoom and screen scale, and scrolls so that the
// place looked at is kept across the change of size. Without an image the size stays and only a
// repaint follows.
void ODImageAdjustmentCropPreviewView::invalidateSize() {
  model_.setScaleFactor(scaleFactor());
  if (!model_.hasImage()) {
    update();
    return;
  }
  QScrollArea* area = scrollArea();
  const CGRect oldFrame = CGRectMake(0, 0, width(), height());
  // The old frame and visible part must be read before the resize below, since both depend on the
  // present height.
  const CGRect clip = visibleRect();
  const CGSize size = model_.layout();
  // The resize goes before the scroll bars are set: their range depends on the size of the
  // document, and setValue clamps to the range.
  resize(int(size.width), int(size.height));
  const CGRect newFrame = CGRectMake(0, 0, size.width, size.height);
  const CGPoint target = ODPreviewViewRules::scrollTarget(oldFrame, newFrame, clip, zoomPoint_);
  if (area) {
    const QSize visible = area->viewport()->size();
    const CGPoint origin =
        ODPreviewViewRules::scrollOriginCentring(target, {double(visible.width()), double(visible.height())});
    area->horizontalScrollBar()->setValue(int(std::lround(origin.x)));
    // The reverse of the step in visibleRect: a height of 1000, an origin at 500 and 300 visible
    // give a bar value of 200.
    area->verticalScrollBar()->setValue(int(std::lround(size.height - origin.y - visible.height())));
  }
  update();
}

// ---- Drawing ---------------------------------------------------------------------------------

void ODImageAdjustmentCropPreviewView::prepareFilterOutputs(CGRect visible, double scale) {
  // Without a source or either filter nothing is prepared, and the caller fills with the margin's
  // colour instead.
  if (!source_ || !rotateFilter || !exposureFilter) return;
  // Rounded outwards to whole points, so that small differences at the edges do not leave an
  // uncovered strip.
  const CGRect shown = CGRectIntegral(CGRectIntersection(visible, CGRectMake(0, 0, width(), height())));
  if (CGRectIsNull(shown) || CGRectIsEmpty(shown)) return;
  // Image, zoom, angle, scale and covered part decide whether the pictures can be used again. The
  // crop is not among them, so dragging it costs no filtering.
  const double z = model_.displayZoom(), a = model_.angle() * kCropViewPi / 180;
  // Within what the outputs already cover nothing is made again.
  if (outputImageKey_ == image_.cacheKey() && outputZoom_ == z && outputAngle_ == a && outputScale_ == scale &&
      CGRectContainsRect(outputRect_, shown) && normalPicture_)
    return;
  ++filterRenders_;
  // The key is stored before the rendering. If that fails, normalPicture_ stays null, which the
  // test above also checks, so the next paint tries again.
  outputImageKey_ = image_.cacheKey();
  outputZoom_ = z;
  outputAngle_ = a;
  outputScale_ = scale;
  outputRect_ = shown;
  normalPicture_ = darkPicture_ = CGPtr<CGImage>();
  // The image turns about its own origin, so the box around it can start below zero; the view
  // shows the box's corner at the margin. With a box starting at x -50, the view's x equal to the
  // margin is -50 in the turned space.
  const CGRect box = model_.turnedImageBox();
  const double m = ODCropPreviewModel::kMargin;
  // The shown part in the turned image's space at the screen's pixels (the filters make
  // device pixels, so a screen of scale 2 gets a sharp picture), a little larger for the
  // resampling.
  const double k = scale;
  CGRect out = CGRectMake((shown.origin.x - m + box.origin.x) * k, (shown.origin.y - m + box.origin.y) * k,
                          shown.size.width * k, shown.size.height * k);
  // The negative inset widens the part by two pixels on each side, and the intersection keeps it
  // inside the turned image's box.
  out = CGRectIntersection(CGRectInset(out, -2, -2), CGRectMake(box.origin.x * k, box.origin.y * k,
                                                                box.size.width * k, box.size.height * k));
  // Both stay null when only the margin is in sight; the pictures made below then hold nothing but
  // its colour.
  rotated_ = darkened_ = nullptr;
  if (!CGRectIsNull(out) && !CGRectIsEmpty(out)) {
    const CGAffineTransform t =
        CGAffineTransformConcat(CGAffineTransformMakeScale(z * k, z * k), CGAffineTransformMakeRotation(a));
    // Only the source pixels that reach the shown part go through the filters.
    const CGRect sourceExtent = source_->extent();
    // Takes the wanted part back through the inverse transform; for a turned image this gives the
    // upright rectangle around the slanted area.
    CGRect region = CGRectApplyAffineTransform(out, CGAffineTransformInvert(t));
    // The two extra pixels give the resampling its neighbours at the edge. At a total scale of
    // 0.25, 100 output pixels need 400 source pixels, so 404 are taken where the image has them.
    region = CGRectIntersection(CGRectIntegral(CGRectInset(region, -2, -2)), sourceExtent);
    if (!CGRectIsNull(region) && !CGRectIsEmpty(region)) {
      const CIImageRef input = region == sourceExtent ? source_ : source_->imageByCroppingToRect(region);
      // The case without a turn where zoom times screen scale is 1, such as zoom 0.5 at scale 2:
      // the pixels pass through without being resampled.
      if (CGAffineTransformIsIdentity(t)) {
        rotated_ = input;
      } else {
        rotateFilter->setValueForKey(input, "inputImage");
        rotateFilter->setValueForKey(t, "inputTransform");
        rotated_ = rotateFilter->outputImage();
      }
      // Darkens the turned result and not the source, so both pictures share one extent and match
      // pixel for pixel at the crop's edge.
      exposureFilter->setValueForKey(rotated_, "inputImage");
      darkened_ = exposureFilter->outputImage();
    }
  }
  // The outputs drawn once over the margin's colour into opaque pictures of the screen's
  // pixels for the shown part, which every frame then copies.
  const std::size_t pw = std::size_t(std::lround(shown.size.width * scale));
  const std::size_t ph = std::size_t(std::lround(shown.size.height * scale));
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  // Renders one output into an opaque bitmap of the shown part. A null output still gives a
  // picture of the margin's colour; a context that cannot be made gives a null picture.
  const auto render = [&](const CIImageRef& image) {
    CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, pw, ph, 8, 0, rgb.get(), kCGImageAlphaNoneSkipLast));
    if (!c) return CGPtr<CGImage>();
    CGContextSetRGBFillColor(c.get(), 0.25, 0.25, 0.25, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, double(pw), double(ph)));
    CGContextScaleCTM(c.get(), scale, scale);
    CGContextTranslateCTM(c.get(), -shown.origin.x, -shown.origin.y);
    if (image) {
      // The extent is in device pixels of the turned space. Dividing by k, taking off the box's
      // origin and adding the margin undoes the mapping used for out, and the context's scale then
      // brings each output pixel back to its own size.
      const CGRect e = image->extent();
      if (std::shared_ptr<CIContext> ci = CIContext::contextWithCGContext(c.get()))
        ci->drawImage(image.get(),
                      CGRectMake(e.origin.x / k - box.origin.x + m, e.origin.y / k - box.origin.y + m,
                                 e.size.width / k, e.size.height / k),
                      e);
    }
    return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
  };
  normalPicture_ = render(rotated_);
  // Made even while no crop is shown: a crop set later does not renew the cache and needs the dark
  // picture at once.
  darkPicture_ = render(darkened_);
}

// Expects a context in y-up view points and pictures already prepared for the part being drawn.
// The order matters: pictures, grid, edges, knobs, and the straightening line on top.
void ODImageAdjustmentCropPreviewView::drawCrop(CGContextRef c) {
  if (!model_.hasImage() || !c) return;
  const auto draw = [&](const CGPtr<CGImage>& picture) {
    if (picture) CGContextDrawImage(c, outputRect_, picture.get());
  };
  const CGRect frame = model_.cropFrameForDrawing();
  const bool showsCrop = model_.showsCrop();
  if (showsCrop) {
    // The dark picture goes over the whole part, then the normal one only inside the crop frame.
    // Moving the crop thus just moves the clip.
    draw(darkPicture_);
    CGContextSaveGState(c);
    CGContextClipToRect(c, frame);
    draw(normalPicture_);
    CGContextRestoreGState(c);
  } else {
    draw(normalPicture_);
  }
  const bool straighten = model_.rotateWithLine();
  if (showsCrop) {
    // The far lines lie one past the rectangle's size, hence the + 1 below: a stroke 100 wide
    // covers 101 columns, x to x + 100.
    const CGRect stroke = ODCropPreviewModel::strokeRect(frame);
    // One-pixel lines as filled rectangles without antialiasing: each composites only its
    // own pixels, and no pixel is covered twice (the difference would cancel).
    const double x = stroke.origin.x, y = stroke.origin.y, w = stroke.size.width + 1, h = stroke.size.height + 1;
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    if (model_.drawsGrid(stroke)) {
      const auto lines = ODCropPreviewModel::gridLines(stroke);
      CGContextSetRGBFillColor(c, 1, 1, 1, 0.5);
      // The lines start one pixel inside the frame and end one before its far side, so they leave
      // the edge pixels alone.
      const CGRect grid[4] = {CGRectMake(lines[0], y + 1, 1, h - 2), CGRectMake(lines[1], y + 1, 1, h - 2),
                              CGRectMake(x + 1, lines[2], w - 2, 1), CGRectMake(x + 1, lines[3], w - 2, 1)};
      for (const CGRect& r : grid) CGContextFillRect(c, r);
    }
    // White in difference mode inverts what lies below, so the frame shows on light and dark
    // pictures alike: the margin's 0.25 becomes 0.75.
    CGContextSetBlendMode(c, kCGBlendModeDifference);
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    // The two horizontal edges take the corners and the vertical ones leave them out, as a pixel
    // inverted twice would show no line.
    const CGRect edges[4] = {CGRectMake(x, y, w, 1), CGRectMake(x, y + h - 1, w, 1), CGRectMake(x, y + 1, 1, h - 2),
                             CGRectMake(x + w - 1, y + 1, 1, h - 2)};
    // For a frame two pixels high the sides have height 0, for one pixel -1. Core Graphics would
    // turn a negative size into a real rectangle, so such edges are skipped.
    for (const CGRect& r : edges)
      if (r.size.width > 0 && r.size.height > 0) CGContextFillRect(c, r);
    // Ends the difference mode before the knobs, which are drawn in their own colours.
    CGContextRestoreGState(c);
    const KnobImages& k = knobImages();
    if (!straighten && ODCropPreviewModel::drawKnobsForFrameOfSize(stroke.size, k.sizes)) {
      const auto origins = ODCropPreviewModel::knobOrigins(frame, k.sizes);
      // Has to follow the order of knobOrigins: the four corners from the lower left by way of the
      // upper left, then two horizontal and two vertical knobs, which share one image per pair.
      const CGImageRef images[8] = {k.knobImageLB.get(), k.knobImageLT.get(), k.knobImageRT.get(),
                                    k.knobImageRB.get(), k.knobImageH.get(),  k.knobImageH.get(),
                                    k.knobImageV.get(),  k.knobImageV.get()};
      for (int i = 0; i < 8; ++i) {
        if (!images[i]) continue;
        CGContextDrawImage(c,
                           CGRectMake(origins[std::size_t(i)].x, origins[std::size_t(i)].y,
                                      double(CGImageGetWidth(images[i])), double(CGImageGetHeight(images[i]))),
                           images[i]);
      }
    }
  }
  if (straighten && model_.hasLine()) {
    CGContextSaveGState(c);
    CGContextSetShouldAntialias(c, false);
    CGContextSetBlendMode(c, kCGBlendModeDifference);
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    CGContextSetLineWidth(c, 1);
    const CGPoint line[2] = {model_.startRotationPoint(), model_.endRotationPoint()};
    strokeCropSegments(c, line, 2);
    CGContextRestoreGState(c);
  }
}

// Draws the dirty part, given in y-up view points, into the caller's pixels; width and height
// count pixels, not points.
void ODImageAdjustmentCropPreviewView::drawIntoBuffer(void* pixels, std::size_t width, std::size_t height,
                                                      std::size_t bytesPerRow, double scale, CGRect dirty) {
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  // The context writes straight into the caller's memory, which must outlive it. Each pixel takes
  // four bytes, the last one unused, as in the buffer of paintEvent.
  CGPtr<CGContext> c(CGBitmapContextCreate(pixels, width, height, 8, bytesPerRow, rgb.get(), kCGImageAlphaNoneSkipLast));
  if (!c) return;
  // Prepares the whole visible part and not just the dirty one, so that later small repaints find
  // their pixels in the cache.
  prepareFilterOutputs(CGRectUnion(visibleRect(), dirty), scale);
  // The margin's colour only where the prepared pictures do not reach.
  if (!normalPicture_ || !CGRectContainsRect(outputRect_, dirty)) {
    // 0.25 of 255 rounds to 64, the grey that paintEvent uses when there is no image.
    CGContextSetRGBFillColor(c.get(), 0.25, 0.25, 0.25, 1);
    CGContextFillRect(c.get(), CGRectMake(0, 0, double(width), double(height)));
  }
  // The buffer's lower-left corner is the dirty part's.
  CGContextScaleCTM(c.get(), scale, scale);
  CGContextTranslateCTM(c.get(), -dirty.origin.x, -dirty.origin.y);
  CGContextClipToRect(c.get(), dirty);
  drawCrop(c.get());
}

void ODImageAdjustmentCropPreviewView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect part = event->rect();
  if (!model_.hasImage() || part.isEmpty()) {
    painter.fillRect(part, QColor(64, 64, 64));
    return;
  }
  const double dpr = devicePixelRatioF();
  // Rounded up so that a fractional screen scale loses no pixel: 101 points at 1.5 make 151.5, so
  // 152 pixels.
  const QSize pixels(int(std::ceil(part.width() * dpr)), int(std::ceil(part.height() * dpr)));
  // The buffer is kept between paints and allocated again only when the part's pixel size changes.
  if (paintBuffer_.size() != pixels) paintBuffer_ = QImage(pixels, QImage::Format_RGBX8888);
  // The part's lower edge is counted from the bottom of the view: at a height of 400, a part at y
  // 50 and 100 high starts at 250.
  drawIntoBuffer(paintBuffer_.bits(), std::size_t(pixels.width()), std::size_t(pixels.height()),
                 std::size_t(paintBuffer_.bytesPerLine()), dpr,
                 CGRectMake(part.x(), double(height()) - part.y() - part.height(), part.width(), part.height()));
  painter.drawImage(QRectF(part), paintBuffer_, QRectF(0, 0, pixels.width(), pixels.height()));
}

// ---- Input -----------------------------------------------------------------------------------

void ODImageAdjustmentCropPreviewView::updateCursor(QPointF p, Qt::KeyboardModifiers modifiers) {
  if (!model_.hasImage()) return;
  if (const ODCursorRef cursor = cropViewCursorFor(model_.cursorForViewPoint(viewPoint(p), cropViewCommandKey(modifiers))))
    setCursor(cursor->cursor);
}

void ODImageAdjustmentCropPreviewView::mousePressEvent(QMouseEvent* event) {
  // Comes before the button test, so a press of another button also brings the keyboard here.
  setFocus();
  if (event->button() != Qt::LeftButton) return;
  const CGPoint p = viewPoint(event->position());
  model_.mouseDown(p, cropViewCommandKey(event->modifiers()), 1);
  if (model_.mode() == 1)
    if (const ODCursorRef cursor = moveCursor()) setCursor(cursor->cursor);
  update();
}

// Qt sends this event in place of the second press, so the model has to be told of that press
// here, with a click count of 2.
void ODImageAdjustmentCropPreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The first click of the pair already began (and ended) a move; the second applies
  // when it lands inside the crop, else it starts over as a click.
  model_.mouseDown(viewPoint(event->position()), cropViewCommandKey(event->modifiers()), 2);
  update();
}

void ODImageAdjustmentCropPreviewView::mouseMoveEvent(QMouseEvent* event) {
  // Without a drag running in the model, or without the left button, a move only chooses the
  // cursor.
  if (!model_.mouseTracking() || !(event->buttons() & Qt::LeftButton)) {
    updateCursor(event->position(), event->modifiers());
    return;
  }
  // Scrolls along when the pointer is dragged out of sight. The event's position is relative to
  // the view and not the viewport, so it still holds after the scrolling.
  if (QScrollArea* area = scrollArea()) area->ensureVisible(int(event->position().x()), int(event->position().y()), 1, 1);
  model_.mouseDragged(viewPoint(event->position()));
  update();
}

void ODImageAdjustmentCropPreviewView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  model_.mouseUp(viewPoint(event->position()));
  // Follows mouseUp, so that the cursor is chosen from the model's state after the drag.
  updateCursor(event->position(), event->modifiers());
  update();
}

void ODImageAdjustmentCropPreviewView::leaveEvent(QEvent*) { unsetCursor(); }

void ODImageAdjustmentCropPreviewView::wheelEvent(QWheelEvent* event) {
  // Trackpads report pixel deltas on macOS and a notched wheel does not; the wheel rule treats the
  // two differently.
  const bool plainMouse = event->pixelDelta().isNull();
  const bool option = event->modifiers() & Qt::AltModifier;
  const QPoint angle = event->angleDelta();
  // The horizontal delta counts only when the vertical one is zero. A usual notch of 120 gives 3
  // steps.
  const double steps = double(angle.y() != 0 ? angle.y() : angle.x()) / 40.0;
  ODImageAdjustmentCropPreviewViewDelegate* delegate = model_.delegate();
  switch (ODPreviewViewRules::wheelAction(plainMouse, option, model_.mouseTracking(), steps)) {
    case ODPreviewViewRules::WheelAction::scroll:
      // An ignored event goes on to the parent, where the scroll area can scroll with it.
      event->ignore();
      return;
    case ODPreviewViewRules::WheelAction::zoomIn:
      if (delegate) delegate->cropPreviewViewZoomInAtPoint(model_, viewPoint(event->position()));
      break;
    case ODPreviewViewRules::WheelAction::zoomOut:
      if (delegate) delegate->cropPreviewViewZoomOutAtPoint(model_, viewPoint(event->position()));
      break;
    case ODPreviewViewRules::WheelAction::none:
      break;
  }
  event->accept();
}

// Directions are 0 up, 1 down, 2 left and 3 right, as keyPressEvent assigns them. The scroll place
// is turned into a y-up origin, moved by the rule and turned back into bar values.
void ODImageAdjustmentCropPreviewView::scrollByArrow(int direction) {
  QScrollArea* area = scrollArea();
  if (!area) return;
  const QSize visible = area->viewport()->size();
  const CGPoint origin{double(area->horizontalScrollBar()->value()),
                       double(height()) - area->verticalScrollBar()->value() - visible.height()};
  const CGPoint next = ODPreviewViewRules::arrowStepOrigin(origin, {double(visible.width()), double(visible.height())},
                                                          direction, cropViewNaturalScrolling());
  area->horizontalScrollBar()->setValue(int(std::lround(next.x)));
  area->verticalScrollBar()->setValue(int(std::lround(double(height()) - next.y - visible.height())));
}

void ODImageAdjustmentCropPreviewView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  ODCropKey key = ODCropKey::other;
  // Stays -1 for keys that are not arrows, which sends them to the model's keyDown below.
  int direction = -1;
  switch (event->key()) {
    case Qt::Key_Return: key = ODCropKey::returnKey; break;
    case Qt::Key_Enter: key = ODCropKey::enter; break;
    case Qt::Key_Escape: key = ODCropKey::escape; break;
    case Qt::Key_Up: key = ODCropKey::up, direction = 0; break;
    case Qt::Key_Down: key = ODCropKey::down, direction = 1; break;
    case Qt::Key_Left: key = ODCropKey::left, direction = 2; break;
    case Qt::Key_Right: key = ODCropKey::right, direction = 3; break;
    default: break;
  }
  if (direction >= 0) {
    // The arrows move the crop, or scroll without one; the scroll area must not scroll
    // again.
    if (!model_.executeMove(direction, shift)) scrollByArrow(direction);
    update();
    event->accept();
    return;
  }
  // The cursor has to change although the pointer rests, and a key event carries no position, so
  // the pointer is asked for its place.
  if (event->key() == Qt::Key_Control) updateCursor(mapFromGlobal(QCursor::pos()), event->modifiers());
  // The model's answer tells whether the key goes on to the base class and from there to the
  // parent.
  const bool passOn = model_.keyDown(key, shift);
  update();
  if (passOn)
    QWidget::keyPressEvent(event);
  else
    event->accept();
}

void ODImageAdjustmentCropPreviewView::keyReleaseEvent(QKeyEvent* event) {
  // The Command key's cursor follows the modifier at the pointer's place.
  updateCursor(mapFromGlobal(QCursor::pos()), event->modifiers());
  QWidget::keyReleaseEvent(event);
}

// Takes only the pinch out of the native gestures and hands its factor and place to the delegate.
// The pinch counts as handled without a delegate too.
bool ODImageAdjustmentCropPreviewView::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      if (ODImageAdjustmentCropPreviewViewDelegate* delegate = model_.delegate())
        delegate->cropPreviewViewZoomAtPoint(model_, viewPoint(gesture->position()),
                                             ODPreviewViewRules::pinchFactor(gesture->value()));
      event->accept();
      return true;
    }
  }
  return QWidget::event(event);
}

void ODImageAdjustmentCropPreviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QWindow* handle = window() ? window()->windowHandle() : nullptr;
  // The native window is there only once the view is shown. Remembering it keeps a second show in
  // the same window from connecting again, which would lay out twice for each change of screen.
  if (!handle || handle == watchedWindow_) return;
  watchedWindow_ = handle;
  zoomPoint_ = ODPreviewViewRules::kNoZoomPoint;
  setAttribute(Qt::WA_AcceptTouchEvents);
  // A screen with another scale needs a new layout. With this view as the context object, Qt drops
  // the connection when the view goes.
  connect(handle, &QWindow::screenChanged, this, [this] { invalidateSize(); });
}

// ---- Scroll views ----------------------------------------------------------------------------

ODAdjustmentsPreviewScrollView::ODAdjustmentsPreviewScrollView(QWidget* parent) : ODGrayScrollView(parent) {
  // A document smaller than the visible area stays centred.
  setAlignment(Qt::AlignCenter);
  // The document sets its own size in invalidateSize; a resizable one would be stretched to the
  // viewport by the scroll area.
  setWidgetResizable(false);
  setFrameShape(QFrame::NoFrame);
}

void ODAdjustmentsPreviewScrollView::wheelEvent(QWheelEvent* event) {
  // An Option-wheel goes to the document view, which zooms.
  if ((event->modifiers() & Qt::AltModifier) && event->angleDelta() != QPoint() && widget()) {
    // The copy carries the position in the document's coordinates, which its viewPoint expects, so
    // that the zoom keeps to the place under the pointer.
    QWheelEvent forwarded(widget()->mapFrom(viewport(), event->position()), event->globalPosition(),
                          event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                          event->phase(), event->inverted());
    QCoreApplication::sendEvent(widget(), &forwarded);
    event->accept();
    return;
  }
  ODGrayScrollView::wheelEvent(event);
}

void ODAdjustmentsPreviewScrollView::drawBackground(QPainter& painter) {
  QLinearGradient gradient(0, 0, 0, viewport()->height());
  gradient.setColorAt(0, QColor(86, 86, 86));
  gradient.setColorAt(1, QColor(52, 52, 52));
  painter.fillRect(viewport()->rect(), gradient);
  QWidget* document = widget();
  // One hidden bar is enough: the document then fits in that direction and may leave backdrop
  // beside it for the shadow.
  const bool scrollerHidden = !horizontalScrollBar()->isVisible() || !verticalScrollBar()->isVisible();
  if (!framesDocument() || !document || !scrollerHidden || document->size().isEmpty()) return;
  // A soft shadow a few points wide, darkest at the document's edge.
  const QRect frame = document->geometry();
  painter.setPen(Qt::NoPen);
  // From the widest ring to the narrowest, with opacities of 28, 40, 52 and 64 that add up towards
  // the document. Each ring sits one pixel low: the widest reaches 3 above and 5 below.
  for (int i = 4; i >= 1; --i) {
    painter.setBrush(QColor(0, 0, 0, 28 + 12 * (4 - i)));
    painter.drawRect(frame.adjusted(-i, -i + 1, i, i + 1));
  }
}

bool ODAdjustmentsPreviewScrollView::viewportEvent(QEvent* event) {
  // The backdrop is painted before the base class handles the event. The inner block ends the
  // painter first, since only one may be active on the viewport.
  if (event->type() == QEvent::Paint) {
    QPainter painter(viewport());
    drawBackground(painter);
  }
  return ODGrayScrollView::viewportEvent(event);
}

ODAdjustmentsPreviewCropScrollView::ODAdjustmentsPreviewCropScrollView(QWidget* parent)
    : ODAdjustmentsPreviewScrollView(parent) {}

bool ODAdjustmentsPreviewCropScrollView::viewportEvent(QEvent* event) {
  // A click in the margin round the picture starts a crop drag in the crop view; the
  // drag's later events follow it there.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      QWidget* document = widget();
      if (!document) break;
      // Moves without the left button stay with the scroll view; only a drag is passed on.
      if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) break;
      // The mapped position may lie outside the document: with a picture starting at x 100 in the
      // viewport, a press at 40 arrives as -60.
      QMouseEvent forwarded(mouse->type(), document->mapFrom(viewport(), mouse->position()), mouse->scenePosition(),
                            mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                            mouse->pointingDevice());
      QCoreApplication::sendEvent(document, &forwarded);
      // Reported as handled, so the scroll view does not process the same mouse event again.
      return true;
    }
    default:
      break;
  }
  return ODAdjustmentsPreviewScrollView::viewportEvent(event);
}

}  // namespace od
