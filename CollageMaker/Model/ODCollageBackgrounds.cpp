/*
 * Paints the page background of a collage into a Quartz context and converts each kind to archive
 * entries and back. The setters wrap their change in "updated" as well as the property's own key,
 * so an observer of "updated" alone hears of changes to any property. Decoders write the fields
 * directly, since nobody can be observing a new object yet. Colours go through collageCGColor on
 * their way to Quartz, and pattern tiles travel in archives as raw pixels.
 */
#include "CollageMaker/Model/ODCollageBackgrounds.h"

#include <cmath>
#include <cstring>

namespace od {

// The white spaces keep their level in one field, which is repeated for red, green and blue: white
// 0.5 with alpha 1 becomes (0.5, 0.5, 0.5, 1). Any other space is read from the red, green and
// blue fields. A null colour gives an empty pointer, which the drawing code tests before use.
CGPtr<CGColor> collageCGColor(const ArchivedColor* color) {
  if (!color) return {};
  if (color->space == ArchivedColor::Space::calibratedWhite || color->space == ArchivedColor::Space::deviceWhite)
    return CGPtr<CGColor>(CGColorCreateGenericRGB(color->white, color->white, color->white, color->alpha));
  return CGPtr<CGColor>(CGColorCreateGenericRGB(color->red, color->green, color->blue, color->alpha));
}

namespace {

// Fills white where a background has nothing of its own to fill with: an empty page
// rather than whatever fill colour the context was left with.
void backgroundFillWhite(CGContextRef context, CGRect rect) {
  // The fill colour stays changed afterwards, so the drawBackgroundInRect methods call this
  // between saving and restoring the graphics state.
  CGContextSetRGBFillColor(context, 1, 1, 1, 1);
  CGContextFillRect(context, rect);
}

// Quartz calls this for a tile of the pattern. The info pointer is the image that fillRect gave to
// CGPatternCreate, drawn at the origin of pattern space with one unit to a pixel.
void backgroundDrawPatternCell(void* info, CGContextRef c) {
  auto* image = static_cast<CGImage*>(info);
  CGContextDrawImage(c, CGRectMake(0, 0, double(CGImageGetWidth(image)), double(CGImageGetHeight(image))), image);
}

// The largest pattern tile kept in an archive, in pixels.
constexpr std::int64_t kPatternTileMaximumSide = 4096;

}  // namespace

// ---- Pattern colour ------------------------------------------------------------------------

void ODCollagePatternColor::fillRect(CGContextRef context, CGRect rect) const {
  CGImageRef image = image_.get();
  // A side of zero would make a pattern cell without area, so such an image is treated like a
  // missing one.
  if (!image || CGImageGetWidth(image) == 0 || CGImageGetHeight(image) == 0) {
    backgroundFillWhite(context, rect);
    return;
  }
  const double w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image));
  // The last entry, the release callback, is null because the pattern only borrows the image;
  // image_ keeps it alive while the fill runs.
  static const CGPatternCallbacks callbacks = {0, &backgroundDrawPatternCell, nullptr};
  // The matrix moves the first tile to the rectangle's origin, and steps equal to the image size
  // make the tiles touch without gaps. With an untransformed context, a 64 by 32 image and a
  // rectangle at (10, 20), tiles begin at x 10, 74, 138 and at y 20, 52, 84.
  CGPatternRef pattern = CGPatternCreate(image, CGRectMake(0, 0, w, h),
                                         CGAffineTransformMakeTranslation(rect.origin.x, rect.origin.y), w, h,
                                         kCGPatternTilingConstantSpacing, true, &callbacks);
  if (!pattern) {
    backgroundFillWhite(context, rect);
    return;
  }
  // The pattern was created as coloured, meaning that its cells bring their own colours. Its
  // colour space therefore has no base space, and the only component passed with the pattern is
  // alpha. The space has to be set before the pattern.
  CGColorSpaceRef space = CGColorSpaceCreatePattern(nullptr);
  CGContextSetFillColorSpace(context, space);
  const CGFloat alpha = 1;
  CGContextSetFillPattern(context, pattern, &alpha);
  CGContextFillRect(context, rect);
  // Both were made by Create functions and are owned here, so they are released once the fill is
  // done.
  CGColorSpaceRelease(space);
  CGPatternRelease(pattern);
}

void ODCollagePatternColor::encodeWithCoder(KeyedArchiver& coder) const {
  CGImageRef image = image_.get();
  if (!image) return;
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  // Nothing at all is written for a tile outside these limits, and decode applies the same limits
  // when reading.
  if (w == 0 || h == 0 || std::int64_t(w) > kPatternTileMaximumSide || std::int64_t(h) > kPatternTileMaximumSide)
    return;
  // The tile's pixels as 8-bit RGBA, premultiplied, rows from the top.
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  // Rows are w * 4 bytes with no padding, so the whole buffer is w * h * 4 bytes: a 100 by 50 tile
  // takes 20000. Drawing into this bitmap brings an image of any source format into the one layout
  // that decode expects.
  CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, rgb, kCGImageAlphaPremultipliedLast);
  CGColorSpaceRelease(rgb);
  if (!c) return;
  CGContextDrawImage(c, CGRectMake(0, 0, double(w), double(h)), image);
  const auto* bytes = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  coder.encodeInteger(std::int64_t(w), "ODPatternWidth");
  coder.encodeInteger(std::int64_t(h), "ODPatternHeight");
  // The pixels are copied into the vector before the context is released, because the context owns
  // the buffer that bytes points into.
  coder.encodeBytes(std::vector<std::uint8_t>(bytes, bytes + w * h * 4), "ODPatternPixels");
  CGContextRelease(c);
}

// Damaged or unusable data still yields a pattern colour, only one without an image, which
// fillRect paints as white.
std::shared_ptr<ArchivableObject> ODCollagePatternColor::decode(KeyedUnarchiver& coder) {
  const std::int64_t w = coder.decodeInteger("ODPatternWidth"), h = coder.decodeInteger("ODPatternHeight");
  // Checking the sides first bounds the later product: at most 4096 * 4096 * 4, or 67108864 bytes,
  // so the size arithmetic cannot overflow.
  if (w <= 0 || h <= 0 || w > kPatternTileMaximumSide || h > kPatternTileMaximumSide)
    return std::make_shared<ODCollagePatternColor>(CGPtr<CGImage>());
  std::vector<std::uint8_t> pixels = coder.decodeBytes("ODPatternPixels");
  // The length must match exactly, because the memcpy below takes its count from the vector and
  // writes into a buffer sized from w and h. A 16 by 16 tile must bring 1024 bytes.
  if (pixels.size() != std::size_t(w) * std::size_t(h) * 4)
    return std::make_shared<ODCollagePatternColor>(CGPtr<CGImage>());
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef c = CGBitmapContextCreate(nullptr, std::size_t(w), std::size_t(h), 8, std::size_t(w) * 4, rgb,
                                         kCGImageAlphaPremultipliedLast);
  CGColorSpaceRelease(rgb);
  if (!c) return std::make_shared<ODCollagePatternColor>(CGPtr<CGImage>());
  std::memcpy(CGBitmapContextGetData(c), pixels.data(), pixels.size());
  // The image is a snapshot of the bitmap, so it stays valid after the context is released.
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c));
  CGContextRelease(c);
  return std::make_shared<ODCollagePatternColor>(std::move(image));
}

// ---- Image --------------------------------------------------------------------------------

void ODCollageCanvasBackgroundImage::setImageRL(ODCollageResourceLocationPtr location) {
  // The notices nest: "updated" opens first and closes last, with the property's own pair directly
  // around the assignment. The other setters of the backgrounds keep the same order.
  willChangeValueForKey("updated");
  willChangeValueForKey("imageRL");
  imageRL_ = std::move(location);
  didChangeValueForKey("imageRL");
  didChangeValueForKey("updated");
}

void ODCollageCanvasBackgroundImage::drawBackgroundInRect(CGContextRef context, CGRect rect,
                                                          ODCollageImageFetcher* fetcher) const {
  CGContextSaveGState(context);
  // White goes down before anything is fetched, so the page is still filled when there is no
  // fetcher, location or image, and it shows through transparent parts of a picture.
  backgroundFillWhite(context, rect);
  bool flipped = false;
  CGPtr<CGImage> image;
  if (fetcher && imageRL_ && !imageRL_->url().empty())
    image = fetcher->createCGImageForSlideImageURL(imageRL_->url(), &flipped);
  // Mirrors the drawing vertically about the middle of the rectangle, so the rectangle maps onto
  // itself. With origin y 10 and height 100, y becomes 120 - y: 10 goes to 110 and 110 to 10. The
  // saved graphics state undoes this afterwards.
  if (flipped)
    CGContextConcatCTM(context, CGAffineTransformMake(1, 0, 0, -1, 0, rect.origin.y * 2 + rect.size.height));
  // The height is tested because the proportions passed to the cut are width divided by height; an
  // 800 by 600 page asks for about 1.33.
  if (image && rect.size.height > 0) {
    CGPtr<CGImage> cut = ODCollageSlide::createSlideImageFromImage(image.get(), rect.size.width / rect.size.height,
                                                                   flipped);
    // Gives up this reference to the full picture before drawing, as only the cut is needed from
    // here on.
    image = CGPtr<CGImage>();
    // Scaled with the context's interpolation quality: the caller's choice.
    if (cut) CGContextDrawImage(context, rect, cut.get());
  }
  CGContextRestoreGState(context);
}

// The copy points to the same location object, so a later change to that object's URL reaches both
// backgrounds, while setImageRL on one leaves the other alone.
ODCollageCanvasBackgroundPtr ODCollageCanvasBackgroundImage::copy() const {
  auto background = std::make_shared<ODCollageCanvasBackgroundImage>();
  background->imageRL_ = imageRL_;
  return background;
}

void ODCollageCanvasBackgroundImage::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(imageRL_, "imageRL");
}

std::shared_ptr<ArchivableObject> ODCollageCanvasBackgroundImage::decode(KeyedUnarchiver& coder) {
  auto background = std::make_shared<ODCollageCanvasBackgroundImage>();
  // An object of another class under this key becomes null through the cast, and the background
  // then draws as plain white.
  background->imageRL_ = std::dynamic_pointer_cast<ODCollageResourceLocation>(coder.decodeObject("imageRL"));
  return background;
}

// ---- Pattern -------------------------------------------------------------------------------

void ODCollageCanvasBackgroundPattern::setPatternImage(CGImageRef image) {
  // Compares the image references, not their pixels: setting the same image again does nothing and
  // notifies nobody.
  if (image == patternImage_.get()) return;
  patternImage_ = CGPtr<CGImage>::retained(image);
  // The image field is already replaced when this sends its notices, so observers see the new
  // image together with the new colour. A null image clears the colour as well.
  setPatternColor(image ? std::make_shared<ODCollagePatternColor>(CGPtr<CGImage>::retained(image)) : nullptr);
}

void ODCollageCanvasBackgroundPattern::setPatternColor(std::shared_ptr<ODCollagePatternColor> color) {
  willChangeValueForKey("updated");
  willChangeValueForKey("patternColor");
  patternColor_ = std::move(color);
  didChangeValueForKey("patternColor");
  didChangeValueForKey("updated");
}

void ODCollageCanvasBackgroundPattern::drawBackgroundInRect(CGContextRef context, CGRect rect,
                                                            ODCollageImageFetcher*) const {
  CGContextSaveGState(context);
  // Without its colour the pattern fills white, not with the context's last fill colour.
  if (patternColor_)
    patternColor_->fillRect(context, rect);
  else
    backgroundFillWhite(context, rect);
  CGContextRestoreGState(context);
}

ODCollageCanvasBackgroundPtr ODCollageCanvasBackgroundPattern::copy() const {
  auto background = std::make_shared<ODCollageCanvasBackgroundPattern>();
  background->setPatternImage(patternImage_.get());
  return background;
}

void ODCollageCanvasBackgroundPattern::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(patternColor_, "patternColor");
}

std::shared_ptr<ArchivableObject> ODCollageCanvasBackgroundPattern::decode(KeyedUnarchiver& coder) {
  auto background = std::make_shared<ODCollageCanvasBackgroundPattern>();
  background->patternColor_ = std::dynamic_pointer_cast<ODCollagePatternColor>(coder.decodeObject("patternColor"));
  return background;
}

// ---- Colour ---------------------------------------------------------------------------------

void ODCollageCanvasBackgroundColor::setColor(ODCollageColorPtr color) {
  willChangeValueForKey("updated");
  willChangeValueForKey("color");
  color_ = std::move(color);
  didChangeValueForKey("color");
  didChangeValueForKey("updated");
}

void ODCollageCanvasBackgroundColor::drawBackgroundInRect(CGContextRef context, CGRect rect,
                                                          ODCollageImageFetcher*) const {
  CGContextSaveGState(context);
  // Without its colour the page fills white, not with the context's last fill colour.
  if (CGPtr<CGColor> color = collageCGColor(color_.get())) {
    CGContextSetFillColorWithColor(context, color.get());
    CGContextFillRect(context, rect);
  } else {
    backgroundFillWhite(context, rect);
  }
  CGContextRestoreGState(context);
}

// The colour object is shared, not duplicated; setColor replaces the pointer, so it affects just
// the one background.
ODCollageCanvasBackgroundPtr ODCollageCanvasBackgroundColor::copy() const {
  auto background = std::make_shared<ODCollageCanvasBackgroundColor>();
  background->color_ = color_;
  return background;
}

void ODCollageCanvasBackgroundColor::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeObject(color_, "color");
}

std::shared_ptr<ArchivableObject> ODCollageCanvasBackgroundColor::decode(KeyedUnarchiver& coder) {
  auto background = std::make_shared<ODCollageCanvasBackgroundColor>();
  // This overwrites the white that the constructor put in, even with null when the key holds no
  // colour. Drawing then falls back to white by itself.
  background->color_ = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("color"));
  return background;
}

// ---- Gradient --------------------------------------------------------------------------------

ODCollageCanvasBackgroundGradient::ODCollageCanvasBackgroundGradient()
    : colorFrom_(ArchivedColor::colorWithCalibratedRed(0.42, 0.8, 0.02, 1.0)),
      colorTo_(ArchivedColor::colorWithCalibratedRed(0.0, 0.56, 1.0, 1.0)) {}

// The number is stored unchecked. Drawing treats 1 as linear and every other value as radial,
// whereas gradientTypeRadialIsActive answers true for 2 alone.
void ODCollageCanvasBackgroundGradient::setGradientType(std::int64_t type) {
  willChangeValueForKey("updated");
  willChangeValueForKey("gradientType");
  gradientType_ = type;
  didChangeValueForKey("gradientType");
  didChangeValueForKey("updated");
}
void ODCollageCanvasBackgroundGradient::setColorFrom(ODCollageColorPtr color) {
  willChangeValueForKey("updated");
  willChangeValueForKey("colorFrom");
  colorFrom_ = std::move(color);
  didChangeValueForKey("colorFrom");
  didChangeValueForKey("updated");
}
void ODCollageCanvasBackgroundGradient::setColorTo(ODCollageColorPtr color) {
  willChangeValueForKey("updated");
  willChangeValueForKey("colorTo");
  colorTo_ = std::move(color);
  didChangeValueForKey("colorTo");
  didChangeValueForKey("updated");
}
// The angle is in degrees and kept as given; drawing replaces a value that is not finite by 0.
void ODCollageCanvasBackgroundGradient::setAngle(double angle) {
  willChangeValueForKey("updated");
  willChangeValueForKey("angle");
  angle_ = angle;
  didChangeValueForKey("angle");
  didChangeValueForKey("updated");
}

// With null locations the two colours sit at the ends, 0 and 1. The from and to pointers own the
// colours and must live until the gradient has been created, since the array holds bare
// references.
CGPtr<CGGradient> ODCollageCanvasBackgroundGradient::gradient() const {
  CGPtr<CGColor> from = collageCGColor(colorFrom_.get()), to = collageCGColor(colorTo_.get());
  if (!from || !to) return {};
  CGColorRef colors[2] = {from.get(), to.get()};
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGPtr<CGGradient> g(CGGradientCreateWithColors(rgb, colors, nullptr, 2));
  CGColorSpaceRelease(rgb);
  return g;
}

void ODCollageCanvasBackgroundGradient::drawBackgroundInRect(CGContextRef context, CGRect rect,
                                                             ODCollageImageFetcher*) const {
  CGPtr<CGGradient> g = gradient();
  // Leaves before the graphics state is saved, so the save and restore below stay paired.
  if (!g) return;
  CGContextSaveGState(context);
  // Both gradients are told to continue past their start and end, which would colour everything
  // around the rectangle without this clip.
  CGContextClipToRect(context, rect);
  const CGPoint centre = {CGRectGetMidX(rect), CGRectGetMidY(rect)};
  if (gradientType_ == 1) {
    // Along the angle through the centre, far enough that the lines across it at both
    // ends touch the rectangle's corners: the first colour at one corner, the last at
    // the opposite one.
    const double a = (std::isfinite(angle_) ? angle_ : 0) * M_PI / 180.0;
    const double dx = std::cos(a), dy = std::sin(a);
    // Half the rectangle's extent measured along the gradient direction. For 200 by 100, an angle
    // of 0 gives 100, 90 degrees gives 50, and 45 degrees gives about 106, so the line grows as
    // needed to reach the corners.
    const double half = std::fabs(dx) * rect.size.width / 2 + std::fabs(dy) * rect.size.height / 2;
    CGContextDrawLinearGradient(context, g.get(), {centre.x - dx * half, centre.y - dy * half},
                                {centre.x + dx * half, centre.y + dy * half},
                                CGGradientDrawingOptions(kCGGradientDrawsBeforeStartLocation |
                                                         kCGGradientDrawsAfterEndLocation));
  } else {
    // Half the diagonal, so the circle passes through the corners and the last colour is reached
    // exactly there: a 300 by 400 page has radius 250.
    const double radius = std::hypot(rect.size.width, rect.size.height) / 2;
    CGContextDrawRadialGradient(context, g.get(), centre, 0, centre, radius,
                                CGGradientDrawingOptions(kCGGradientDrawsBeforeStartLocation |
                                                         kCGGradientDrawsAfterEndLocation));
  }
  CGContextRestoreGState(context);
}

ODCollageCanvasBackgroundPtr ODCollageCanvasBackgroundGradient::copy() const {
  auto background = std::make_shared<ODCollageCanvasBackgroundGradient>();
  background->gradientType_ = gradientType_;
  background->colorFrom_ = colorFrom_;
  background->colorTo_ = colorTo_;
  background->angle_ = angle_;
  return background;
}

void ODCollageCanvasBackgroundGradient::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeInteger(gradientType_, "gradientType");
  coder.encodeObject(colorFrom_, "colorFrom");
  coder.encodeObject(colorTo_, "colorTo");
  coder.encodeDouble(angle_, "angle");
}

std::shared_ptr<ArchivableObject> ODCollageCanvasBackgroundGradient::decode(KeyedUnarchiver& coder) {
  auto background = std::make_shared<ODCollageCanvasBackgroundGradient>();
  background->gradientType_ = coder.decodeInteger("gradientType");
  // The cast results replace the constructor's default colours even when they are null, and with
  // either one null gradient() returns none.
  background->colorFrom_ = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("colorFrom"));
  background->colorTo_ = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("colorTo"));
  const double angle = coder.decodeDouble("angle");
  background->angle_ = std::isfinite(angle) ? angle : 0;
  return background;
}

// ---- Kinds ------------------------------------------------------------------------------------

ODCollageCanvasBackgroundPtr makeCollageCanvasBackground(std::int64_t type) {
  switch (type) {
    case kODCollageBackgroundTransparent: return std::make_shared<ODCollageCanvasBackgroundTransparent>();
    case kODCollageBackgroundImage: return std::make_shared<ODCollageCanvasBackgroundImage>();
    case kODCollageBackgroundPattern: return std::make_shared<ODCollageCanvasBackgroundPattern>();
    case kODCollageBackgroundColor: return std::make_shared<ODCollageCanvasBackgroundColor>();
    case kODCollageBackgroundGradient: return std::make_shared<ODCollageCanvasBackgroundGradient>();
    // Kind 0 ends here as well as unknown numbers, so a caller must test the result before using
    // it.
    default: return nullptr;
  }
}

void registerCollageBackgroundArchiveClasses() {
  KeyedUnarchiver::registerClass("ODCollagePatternColor", &ODCollagePatternColor::decode);
  // The transparent background has no state to read, so a new object is the whole decoding. The
  // cast gives the lambda the pointer type that the other decoders return.
  KeyedUnarchiver::registerClass("ODCollageCanvasBackgroundTransparent", [](KeyedUnarchiver&) {
    return std::static_pointer_cast<ArchivableObject>(std::make_shared<ODCollageCanvasBackgroundTransparent>());
  });
  KeyedUnarchiver::registerClass("ODCollageCanvasBackgroundImage", &ODCollageCanvasBackgroundImage::decode);
  KeyedUnarchiver::registerClass("ODCollageCanvasBackgroundPattern", &ODCollageCanvasBackgroundPattern::decode);
  KeyedUnarchiver::registerClass("ODCollageCanvasBackgroundColor", &ODCollageCanvasBackgroundColor::decode);
  KeyedUnarchiver::registerClass("ODCollageCanvasBackgroundGradient", &ODCollageCanvasBackgroundGradient::decode);
}

}  // namespace od
