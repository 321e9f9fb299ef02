/*
 * Keeps a bitmap layer's state, places it on the canvas and draws its palette thumbnail. Setters
 * run their change inside changeValue, which posts notices for the key and its dependents. The
 * layer observes some of those keys itself, so a setter empties the thumbnail cache through a
 * notice, not a direct call. Placement is computed afresh from position, anchor, angle and scale,
 * and the thumbnail draws through that same transform. Decoding writes the members directly and
 * posts nothing, while copying goes through the setters of a new layer.
 */
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

// Retains before it releases, so a context whose last reference is the slot's own would survive
// being stored again. A null context just empties the slot.
void replaceRetainedContext(CGContextRef* slot, CGContextRef context) {
  if (context) CGContextRetain(context);
  if (*slot) CGContextRelease(*slot);
  *slot = context;
}

/// The keys whose values follow from a key, in the order their notices go out.
std::vector<std::string> affectedKeys(const std::string& key) {
  // Both keys feed transform, and transform feeds frame. The cache listens to "transform", so this
  // entry is what makes a turn or a scaling drop the thumbnail.
  if (key == "angle" || key == "scale") return {key, "transform", "frame", "previewImage"};
  if (key == "position") return {"position", "frame", "previewImage"};
  if (key == "anchorPoint") return {"anchorPoint", "frame", "previewImage"};
  if (key == "imageContext") return {"imageContext", "bounds", "frame", "previewImage"};
  if (key == "imageAlphaContext" || key == "visible") return {key, "previewImage"};
  return {key};
}

/// Keys whose change empties the thumbnail cache.
constexpr const char* kPreviewKeys[] = {"visible", "position", "transform", "imageContext", "imageAlphaContext"};

// Length in points of the thumbnail tile's longer side, before the margin for the shadow is added.
constexpr double kPreviewSide = 36;

/// The backdrop of thumbnails: 4-pixel checks of light grey and white.
CGImageRef makeLayerBackground() {
  // A pixel is grey when its check column plus check row is odd: at x = 5, y = 0 that is 1 + 0,
  // grey; at x = 5, y = 5 it is 1 + 1, white. Rows are stepped by the context's own row length,
  // which may exceed 4 * side.
  constexpr std::size_t side = 64, check = 4;
  CGPtr<CGContext> c(ODQCreateXRGBBitmapContext(side, side));
  if (!c) return nullptr;
  auto* data = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
  for (std::size_t y = 0; y < side; ++y) {
    std::uint8_t* row = data + y * rowBytes;
    for (std::size_t x = 0; x < side; ++x) {
      const std::uint8_t v = ((x / check + y / check) & 1) ? 0xCC : 0xFF;
      row[4 * x] = 0xFF, row[4 * x + 1] = v, row[4 * x + 2] = v, row[4 * x + 3] = v;
    }
  }
  return CGBitmapContextCreateImage(c.get());
}

}  // namespace

// Will-change notices go out in the listed order and did-change notices in reverse, so the pairs
// nest, with the changed key outermost. The change must run between them, so that will-change
// observers still see the old value.
template <class F>
void ODBitmapLayer::changeValue(const char* key, F&& change) {
  const std::vector<std::string> names = affectedKeys(key);
  for (const std::string& k : names) willChangeValueForKey(k);
  change();
  for (auto it = names.rbegin(); it != names.rend(); ++it) didChangeValueForKey(*it);
}

ODBitmapLayer::ODBitmapLayer() { observeSelf(); }

// The observers capture this, so their tokens are kept for the destructor to remove. Angle and
// scale are covered by "transform"; the anchor point is not among the keys, so moving it leaves
// the cache in place.
void ODBitmapLayer::observeSelf() {
  for (const char* key : kPreviewKeys)
    selfObservations_.push_back(addObserver(key, [this](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange) dropPreviewImage();
    }));
}

// The observers go first, then the contexts are released directly rather than through the setters,
// so no notice goes out from a layer that is being destroyed.
ODBitmapLayer::~ODBitmapLayer() {
  for (Token t : selfObservations_) removeObserver(t);
  if (alphaContext_) CGContextRelease(alphaContext_);
  if (imageContext_) CGContextRelease(imageContext_);
}

// ---- accessors ----

void ODBitmapLayer::setName(std::string name) {
  changeValue("name", [&] { name_ = std::move(name); });
}

// Changes the proposal, not the layer: the caller still has to pass the result to setName. A null
// pointer is accepted.
bool ODBitmapLayer::validateName(std::string* value) const {
  if (value && value->empty()) *value = name_;
  return true;
}

// The value is stored as given, without clamping. Like the blend mode, it posts its own key alone,
// since the thumbnail is drawn without either.
void ODBitmapLayer::setOpacity(double opacity) {
  changeValue("opacity", [&] { opacity_ = opacity; });
}

void ODBitmapLayer::setBlendMode(int mode) {
  changeValue("blendMode", [&] { blendMode_ = mode; });
}

void ODBitmapLayer::setVisible(bool visible) {
  changeValue("visible", [&] { visible_ = visible; });
}

// Setting the context already held posts nothing and keeps the thumbnail, even if its pixels have
// been painted on since.
void ODBitmapLayer::setImageContext(CGContextRef context) {
  if (context == imageContext_) return;
  changeValue("imageContext", [&] { replaceRetainedContext(&imageContext_, context); });
}

void ODBitmapLayer::setImageAlphaContext(CGContextRef context) {
  if (context == alphaContext_) return;
  changeValue("imageAlphaContext", [&] { replaceRetainedContext(&alphaContext_, context); });
}

void ODBitmapLayer::setOverlay(std::shared_ptr<ODLayerOverlayObject> overlay) {
  changeValue("overlay", [&] { overlay_ = std::move(overlay); });
}

// Posts "imageData" alone, so a thumbnail already cached for another canvas stays until it is
// dropped or rebuilt.
void ODBitmapLayer::setImageData(const std::shared_ptr<ODImageDocumentData>& document) {
  changeValue("imageData", [&] { imageData_ = document; });
}

void ODBitmapLayer::setPosition(CGPoint p) {
  changeValue("position", [&] { position_ = p; });
}

void ODBitmapLayer::setAnchorPoint(CGPoint p) {
  changeValue("anchorPoint", [&] { anchorPoint_ = p; });
}

void ODBitmapLayer::setAngle(double radians) {
  changeValue("angle", [&] { angle_ = radians; });
}

void ODBitmapLayer::setScale(CGSize s) {
  changeValue("scale", [&] { scale_ = s; });
}

// ---- placement ----

CGRect ODBitmapLayer::bounds() const {
  if (!imageContext_) return CGRectZero;
  return CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(imageContext_)),
                    CGFloat(CGBitmapContextGetHeight(imageContext_)));
}

CGAffineTransform ODBitmapLayer::transform() const {
  // Rotation after scaling: the columns of the rotation matrix scaled by (sx, sy).
  const double c = std::cos(angle_), s = std::sin(angle_);
  // With scale (2, 1) and a quarter turn this gives a = 0, b = 2, c = -1, d = 0: layer point (1,
  // 0) goes to (0, 2), and (0, 1) to (-1, 0).
  return CGAffineTransform{scale_.width * c, scale_.width * s, -scale_.height * s, scale_.height * c, 0, 0};
}

CGPoint ODBitmapLayer::transformCenterPoint() const {
  const CGRect b = bounds();
  return CGPointMake(anchorPoint_.x * b.size.width, anchorPoint_.y * b.size.height);
}

// Example: a 100 x 50 layer with anchor (0.5, 0.5) has c = (50, 25). At position (200, 300) after
// a quarter turn, tx = 200 + 25 = 225 and ty = 300 - 50 = 250, which is where the layer's origin
// lands.
CGAffineTransform ODBitmapLayer::layerToImageTransform() const {
  CGAffineTransform m = transform();
  const CGPoint c = transformCenterPoint();
  // position + T(p - c) = T p + (position - T c)
  m.tx = position_.x - (m.a * c.x + m.c * c.y);
  m.ty = position_.y - (m.b * c.x + m.d * c.y);
  return m;
}

CGRect ODBitmapLayer::frame() const {
  // Without this check a layer with no image would report an empty rectangle at its position
  // instead of the zero rectangle.
  if (!imageContext_) return CGRectZero;
  return CGRectApplyAffineTransform(bounds(), layerToImageTransform());
}

CGPoint ODBitmapLayer::convertPointFromLayerSpace(CGPoint p) const {
  return CGPointApplyAffineTransform(p, layerToImageTransform());
}

CGPoint ODBitmapLayer::convertPointToLayerSpace(CGPoint p) const {
  return CGPointApplyAffineTransform(p, CGAffineTransformInvert(layerToImageTransform()));
}

// ---- thumbnail ----

CGImageRef ODBitmapLayer::layerBackground() {
  // The reference belongs to the static variable, so callers must not release it. A failed first
  // attempt is kept as null too, which the drawing code allows for.
  static CGImageRef background = makeLayerBackground();
  return background;
}

CGSize ODBitmapLayer::previewTileSize(double canvasWidth, double canvasHeight) {
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes. A
  // 400 x 100 canvas gives 36 x 9, a 100 x 400 one 9 x 36; rounding up keeps the short side of a
  // very long canvas at 1 point.
  if (!(canvasWidth > 0) || !(canvasHeight > 0)) return CGSize{};
  const double r = canvasHeight / canvasWidth;
  if (r > 1) return CGSize{std::ceil(kPreviewSide / r), kPreviewSide};
  return CGSize{kPreviewSide, std::ceil(kPreviewSide * r)};
}

// The reference points into the cache and is valid until the thumbnail is next dropped or rebuilt.
const ODLayerPreviewImage& ODBitmapLayer::previewImage() {
  if (!preview_) updateLayerPreviewImage();
  return *preview_;
}

// Posts its own pair of notices, so that observers also hear of it when a painter calls it without
// changing a key.
void ODBitmapLayer::dropPreviewImage() {
  willChangeValueForKey("previewImage");
  preview_.reset();
  didChangeValueForKey("previewImage");
}

void ODBitmapLayer::updateLayerPreviewImage() {
  // Stored before anything can return early, because previewImage dereferences the pointer right
  // after this call.
  preview_ = std::make_unique<ODLayerPreviewImage>();
  const auto document = imageData();
  const double width = document ? document->imageWidth() : 0, height = document ? document->imageHeight() : 0;
  CGImageRef background = layerBackground();
  const CGSize tile = previewTileSize(width, height);
  if (tile.width == 0 || tile.height == 0) {
    // No canvas: the thumbnail is the backdrop alone.
    if (!background) return;
    const auto w = CGImageGetWidth(background), h = CGImageGetHeight(background);
    preview_->size = CGSize{double(w), double(h)};
    for (int factor = 1; factor <= 2; ++factor) {
      CGPtr<CGContext> rep(ODQCreateARGBBitmapContext(w * std::size_t(factor), h * std::size_t(factor)));
      if (rep) CGContextDrawImage(rep.get(), CGRectMake(0, 0, double(w * factor), double(h * factor)), background);
      (factor == 1 ? preview_->representation1x : preview_->representation2x) = std::move(rep);
    }
    return;
  }
  // The scale comes from the height. A 1000 x 333 canvas has a 36 x 12 tile, so k = 12 / 333 and
  // the width becomes about 36.04; the clip to the tile below cuts the excess.
  const double pw = tile.width, ph = tile.height, k = ph / height;
  preview_->size = CGSize{pw + 4, ph + 4};
  // The document's transparent colour matters just for a layer without an alpha context. If keying
  // fails, the plain image is drawn.
  CGPtr<CGColor> transparent(alphaContext_ || !document ? nullptr : document->newTransparentCGColor());
  CGPtr<CGImage> image(imageContext_ ? CGBitmapContextCreateImage(imageContext_) : nullptr);
  if (image && transparent) {
    if (CGImageRef keyed = ODQCreateImageMaskingColor(image.get(), transparent.get(), 0)) image = CGPtr<CGImage>(keyed);
  }
  CGPtr<CGImage> mask;
  if (alphaContext_) {
    CGPtr<CGImage> alpha(CGBitmapContextCreateImage(alphaContext_));
    if (alpha) mask = CGPtr<CGImage>(ODQCreateImageMask(alpha.get()));
  }
  // The 4 extra points are split into 2 on either side, 3 below and 1 above, since the shadow
  // falls downwards.
  const CGRect tileRect = CGRectMake(2, 3, pw, ph);
  for (int factor = 1; factor <= 2; ++factor) {
    CGPtr<CGContext> rep(ODQCreateARGBBitmapContext(std::size_t((pw + 4) * factor), std::size_t((ph + 4) * factor)));
    // One size may fail without the other: its representation stays empty and the loop goes on.
    if (!rep) continue;
    CGContextRef c = rep.get();
    CGContextScaleCTM(c, factor, factor);
    // The tile casts a drop shadow: black at half alpha, offset (0, -3), blur 3.
    CGContextSaveGState(c);
    CGPtr<CGColor> shadow(CGColorCreateGenericGray(0, 0.5));
    CGContextSetShadowWithColor(c, CGSize{0, -3}, 3, shadow.get());
    CGContextSetGrayFillColor(c, 0, 1);
    // This black fill exists to cast the shadow; the backdrop then covers it. Restoring the state
    // keeps the shadow off the later drawing.
    CGContextFillRect(c, tileRect);
    CGContextRestoreGState(c);
    if (background) {
      // The tile is at most 36 points a side and the backdrop 64, so the cut always fits and the
      // checks are not stretched.
      CGPtr<CGImage> part(CGImageCreateWithImageInRect(background, CGRectMake(0, 0, pw, ph)));
      if (part) CGContextDrawImage(c, tileRect, part.get());
    }
    if (image) {
      CGContextSaveGState(c);
      // Clipped while coordinates are still those of the tile, so parts of the layer beyond the
      // canvas do not spill into the margin.
      CGContextClipToRect(c, tileRect);
      CGContextTranslateCTM(c, 2, 3);
      CGContextScaleCTM(c, k, k);  // canvas to tile
      // The transform added last acts first: layer to canvas, then scaling, then the shift. On a
      // 400 x 100 canvas k is 0.09, so canvas point (100, 50) is drawn at (11, 7.5).
      CGContextConcatCTM(c, layerToImageTransform());
      // Applied in layer space, so the mask turns and scales together with the image.
      if (mask) CGContextClipToMask(c, bounds(), mask.get());
      CGContextDrawImage(c, bounds(), image.get());
      CGContextRestoreGState(c);
    }
    (factor == 1 ? preview_->representation1x : preview_->representation2x) = std::move(rep);
  }
}

// ---- copying and coding ----

std::shared_ptr<ODBitmapLayer> ODBitmapLayer::copy() const {
  auto c = std::make_shared<ODBitmapLayer>();
  c->setName(name_);
  c->setOpacity(opacity_);
  c->setBlendMode(blendMode_);
  c->setAnchorPoint(anchorPoint_);
  c->setPosition(position_);
  c->setAngle(angle_);
  c->setScale(scale_);
  c->setVisible(visible_);
  // A null source gives null, and so does a failed allocation, in which case the copy lacks that
  // context.
  auto duplicate = [](CGContextRef source) -> CGContextRef {
    if (!source) return nullptr;
    const auto w = CGBitmapContextGetWidth(source), h = CGBitmapContextGetHeight(source);
    CGContextRef d = ODQCreateBitmapContextLike(source, w, h);
    if (d) {
      const CGRect all = CGRectMake(0, 0, double(w), double(h));
      ODQCopyContextRect(source, d, nullptr, all, all);
    }
    return d;
  };
  // These pointers own the new contexts until the function ends; the setters retain their own
  // references, which leaves the copy as sole owner.
  CGPtr<CGContext> image(duplicate(imageContext_)), alpha(duplicate(alphaContext_));
  c->setImageContext(image.get());
  c->setImageAlphaContext(alpha.get());
  return c;
}

namespace {

// One bad coordinate rejects the pair.
bool finitePoint(const ArchivedGeometryValue& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

// The keys and value kinds must match what initWithCoder reads. Opacity loses precision on the way
// (0.3 returns as float 0.3), whereas the angle stays a full double.
void ODBitmapLayer::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(PropertyValue(name_), "name");
  coder.encodeDouble(double(float(opacity_)), "opacity");
  coder.encodeInteger(blendMode_, "blendMode");
  coder.encodeObject(ArchivedGeometryValue::pointValue(anchorPoint_.x, anchorPoint_.y), "anchorPoint");
  coder.encodeObject(ArchivedGeometryValue::pointValue(position_.x, position_.y), "position");
  coder.encodeValueObject(PropertyValue(angle_), "angle");
  coder.encodeObject(ArchivedGeometryValue::pointValue(scale_.width, scale_.height), "scale");
  coder.encodeBool(visible_, "visible");
}

std::shared_ptr<ODBitmapLayer> ODBitmapLayer::initWithCoder(KeyedUnarchiver& coder) {
  auto layer = std::make_shared<ODBitmapLayer>();
  // A decoded layer starts bare: what the archive does not say stays at zero.
  layer->opacity_ = 0;
  layer->visible_ = false;
  layer->name_ = coder.decodeString("name");
  // Values that are not finite numbers would poison every transform and composite the
  // layer takes part in: they keep the defaults.
  const double opacity = double(float(coder.decodeDouble("opacity")));
  if (std::isfinite(opacity)) layer->opacity_ = opacity;
  // Clamped before narrowing: 4294967297 becomes the largest int instead of wrapping round to 1.
  layer->blendMode_ = int(std::clamp<std::int64_t>(coder.decodeInteger("blendMode"), INT32_MIN, INT32_MAX));
  auto point = [&](const char* key) -> std::shared_ptr<ArchivedGeometryValue> {
    // A missing key or an object of another class yields null here, so the member keeps its
    // default.
    auto v = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject(key));
    return v && finitePoint(*v) ? v : nullptr;
  };
  if (auto p = point("position")) layer->position_ = CGPointMake(p->x, p->y);
  if (auto p = point("anchorPoint")) layer->anchorPoint_ = CGPointMake(p->x, p->y);
  if (auto p = point("scale")) layer->scale_ = CGSize{p->x, p->y};
  if (auto angle = coder.decodeValueObject("angle")) {
    const double* real = angle->asReal();
    const std::int64_t* integer = angle->asInteger();
    // The number may have been archived as a real or as an integer; a value of neither kind counts
    // as 0.
    const double a = real ? *real : integer ? double(*integer) : 0;
    if (std::isfinite(a)) layer->angle_ = a;
  }
  layer->visible_ = coder.decodeBool("visible");
  return layer;
}

// Repeated calls register once. The decoder wraps the layer in an ODBitmapLayerArchive because the
// layer is not itself an ArchivableObject.
void ODBitmapLayer::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass("ODBitmapLayer", [](KeyedUnarchiver& coder) -> std::shared_ptr<ArchivableObject> {
      return std::make_shared<ODBitmapLayerArchive>(initWithCoder(coder));
    });
  });
}

}  // namespace od
