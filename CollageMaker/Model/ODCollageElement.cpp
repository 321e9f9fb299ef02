/*
 * Holds the geometry, picture reference and crop of things placed on a collage page, tells
 * observers of changes, and writes and reads them as keyed archives. Setters bracket a change with
 * willChange and didChange calls, while decode and copy fill a fresh object's fields directly. A
 * slide's crop is kept in fractions of its picture; createSlideImageFromImageCropped applies it
 * and then trims the result to the slide's shape. Real numbers read from an archive pass through
 * collageFiniteOrZero, so a damaged one yields 0.
 */
#include "CollageMaker/Model/ODCollageElement.h"

#include <cmath>
#include <cstdio>

#include "Platform/Foundation/URLBookmarks.h"

namespace od {

namespace {

double collageFiniteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// Compares exactly, without a tolerance. A rectangle holding a NaN is not even equal to itself and
// so counts as changed.
bool collageSameRect(const CGRect& a, const CGRect& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

// The pixel rectangle of a crop in image units, rows counted from the image's top as the
// image keeps them; y of the crop counts from the picture's bottom edge either way.
CGPtr<CGImage> collageSubImage(CGImageRef image, const CGRect& crop, bool imageIsFlipped) {
  if (!image) return {};
  const double W = double(CGImageGetWidth(image)), H = double(CGImageGetHeight(image));
  const double x = crop.origin.x * W, w = crop.size.width * W, h = crop.size.height * H;
  // With a height of 800, a crop at y 0.25 and 0.25 high is 200 pixels high. A flipped image
  // starts it at row 200; an upright one at 800 - (200 + 200) = 400, as its rows run down from the
  // top.
  const double y = imageIsFlipped ? crop.origin.y * H : H - (h + crop.origin.y * H);
  // An empty, negative or non-finite crop gives no image, so callers must expect null.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return {};
  return CGPtr<CGImage>(CGImageCreateWithImageInRect(image, CGRectMake(x, y, w, h)));
}

}  // namespace

// ---- Resource locations -------------------------------------------------------------

std::shared_ptr<ODCollageResourceLocation> ODCollageResourceLocation::locationWithURL(const std::string& path) {
  auto location = std::make_shared<ODCollageResourceLocation>();
  location->url_ = path;
  return location;
}

// Setting the same path again tells nobody, which spares observers such as an image frame a
// needless reload. An empty path means no file.
void ODCollageResourceLocation::setURL(const std::string& path) {
  if (path == url_) return;
  willChangeValueForKey("url");
  url_ = path;
  didChangeValueForKey("url");
}

// The copy takes the path and the id but not the observers, and later changes to either object
// leave the other alone.
std::shared_ptr<ODCollageResourceLocation> ODCollageResourceLocation::copy() const {
  auto location = std::make_shared<ODCollageResourceLocation>();
  location->url_ = url_;
  location->resourceID_ = resourceID_;
  return location;
}

// Writes at most one of id, bookmark and path, in that order of preference, and nothing when both
// the id and the path are empty.
void ODCollageResourceLocation::encodeWithCoder(KeyedArchiver& coder) const {
  if (!resourceID_.empty()) {
    // Inside a package the id finds the member: no place on this machine is stored.
    coder.encodeValueObject(PropertyValue(resourceID_), "resourceID");
    return;
  }
  if (url_.empty()) return;
  if (auto bookmark = bookmarkDataFollowingMovesForPath(url_)) {
    coder.encodeBytes(*bookmark, "urlBookmarkData");
    return;
  }
  // Reached when no bookmark could be made for the path; the plain path then keeps the reference.
  auto url = std::make_shared<ArchivedURL>();
  url->path = url_;
  coder.encodeObject(url, "url");
}

std::shared_ptr<ArchivableObject> ODCollageResourceLocation::decode(KeyedUnarchiver& coder) {
  auto location = std::make_shared<ODCollageResourceLocation>();
  // A plain path wins over a bookmark. If neither gives a path, the location is still returned,
  // with an empty one, so a lost file does not stop the rest from being read.
  if (coder.containsValueForKey("url")) {
    if (auto url = std::dynamic_pointer_cast<ArchivedURL>(coder.decodeObject("url"))) location->url_ = url->path;
  } else if (coder.containsValueForKey("urlBookmarkData")) {
    if (auto path = pathByResolvingBookmarkData(coder.decodeBytes("urlBookmarkData"))) location->url_ = *path;
  }
  location->resourceID_ = coder.decodeString("resourceID");
  return location;
}

// ---- Elements -------------------------------------------------------------------------

void ODCollageElement::setLocation(const ODElementLocation& given) {
  // A frame that overflowed (a layout of a damaged document laid out at infinities) is kept
  // as the archive reads it back, 0 for what is no finite number, so that a collage saved,
  // reopened and saved again does not change.
  ODElementLocation location = given;
  CGRect& b = location.bounds;
  for (double* v : {&b.origin.x, &b.origin.y, &b.size.width, &b.size.height}) *v = collageFiniteOrZero(*v);
  // Compared after the cleaning above: an infinite x given to an element already at x = 0 is no
  // change.
  const bool boundsChanged = !collageSameRect(location.bounds, location_.bounds);
  // An angle that is not a number never equals itself, so it always counts as changed.
  const bool angleChanged = !(location.angle == location_.angle);
  if (!boundsChanged && !angleChanged) return;
  // The did calls below mirror these in reverse order, and both sets use the same two flags, so
  // each announced key is closed again. The value changes between them, letting observers see the
  // old state before and the new one after.
  if (boundsChanged) willChangeValueForKey("bounds");
  if (angleChanged) willChangeValueForKey("rotationAngle");
  willChangeValueForKey("location");
  location_ = location;
  didChangeValueForKey("location");
  if (angleChanged) didChangeValueForKey("rotationAngle");
  if (boundsChanged) didChangeValueForKey("bounds");
}

// Moves the element without resizing it: x changes, the width stays, and the right edge goes
// along.
void ODCollageElement::setLeft(double v) {
  CGRect b = location_.bounds;
  b.origin.x = v;
  setBounds(b);
}
void ODCollageElement::setTop(double v) {
  CGRect b = location_.bounds;
  b.origin.y = v;
  setBounds(b);
}
// The origin stays in place, so the change shows at the far edge.
void ODCollageElement::setWidth(double v) {
  CGRect b = location_.bounds;
  b.size.width = v;
  setBounds(b);
}
void ODCollageElement::setHeight(double v) {
  CGRect b = location_.bounds;
  b.size.height = v;
  setBounds(b);
}

// A plain element refers to no files, so the block is not called; kinds that do, such as slides,
// override this.
void ODCollageElement::enumerateExternalItems(const std::function<void(const ODCollageResourceLocationPtr&)>&) const {}
void ODCollageElement::enumerateUsedImages(const std::function<void(const ODCollageResourceLocationPtr&)>&) const {}

// Creates a plain element, so a subclass needs its own version to keep its type and extra fields.
// Observers are not copied.
std::shared_ptr<ODCollageElement> ODCollageElement::copy() const {
  auto element = std::make_shared<ODCollageElement>();
  element->location_ = location_;
  return element;
}

// The keys and the split between value objects and a plain double must stay matched with
// decodeLocation.
void ODCollageElement::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(PropertyValue(location_.bounds.origin.x), "x");
  coder.encodeValueObject(PropertyValue(location_.bounds.origin.y), "y");
  coder.encodeValueObject(PropertyValue(location_.bounds.size.width), "w");
  coder.encodeValueObject(PropertyValue(location_.bounds.size.height), "h");
  coder.encodeDouble(location_.angle, "rotationAngle");
}

namespace {
// Takes a number stored as real or integer, so 100 and 100.0 read alike. A missing key, another
// kind of value, or a NaN or infinity gives 0.
double collageNumberObject(KeyedUnarchiver& coder, const std::string& key) {
  if (auto value = coder.decodeValueObject(key)) {
    if (const double* real = value->asReal()) return collageFiniteOrZero(*real);
    if (const std::int64_t* integer = value->asInteger()) return double(*integer);
  }
  return 0;
}
}  // namespace

// Fills the fields without notifications, so it is meant for an object still being built.
// Subclasses call it first and then read their own keys.
void ODCollageElement::decodeLocation(KeyedUnarchiver& coder) {
  location_.bounds = {{collageNumberObject(coder, "x"), collageNumberObject(coder, "y")},
                      {collageNumberObject(coder, "w"), collageNumberObject(coder, "h")}};
  location_.angle = collageFiniteOrZero(coder.decodeDouble("rotationAngle"));
}

std::shared_ptr<ArchivableObject> ODCollageElement::decode(KeyedUnarchiver& coder) {
  auto element = std::make_shared<ODCollageElement>();
  element->decodeLocation(coder);
  return element;
}

// ---- Slides ----------------------------------------------------------------------------

std::shared_ptr<ODCollageSlide> ODCollageSlide::collageSlideWithBounds(CGRect bounds) {
  auto slide = std::make_shared<ODCollageSlide>();
  slide->location_ = {bounds, 0};
  return slide;
}

void ODCollageSlide::setImageRL(const ODCollageResourceLocationPtr& location) {
  // Compares the objects, not their paths: another location object with the same path counts as a
  // new picture.
  if (location == imageRL_) return;
  willChangeValueForKey("slideImageChanged");
  willChangeValueForKey("imageRL");
  imageRL_ = location;
  // The old crop belonged to the previous picture, so the new one starts whole, from (0, 0) with
  // size 1 by 1.
  cropLocation_ = {{{0, 0}, {1, 1}}, 0};
  didChangeValueForKey("imageRL");
  didChangeValueForKey("slideImageChanged");
}

// Announces even an equal crop, and uses slideImageChanged as setImageRL does, so one key covers
// everything that alters the visible picture.
void ODCollageSlide::setCropLocation(const ODElementLocation& crop) {
  willChangeValueForKey("slideImageChanged");
  willChangeValueForKey("cropLocation");
  cropLocation_ = crop;
  didChangeValueForKey("cropLocation");
  didChangeValueForKey("slideImageChanged");
}

// Slides are equal when frame and angle match; picture and crop are ignored.
bool ODCollageSlide::isEqual(const ODCollageElement& other) const {
  if (&other == this) return true;
  if (!dynamic_cast<const ODCollageSlide*>(&other)) return false;
  return collageSameRect(other.bounds(), bounds()) && other.rotationAngle() == rotationAngle();
}

std::string ODCollageSlide::description() const {
  char text[160];
  // %g keeps six significant digits, so the text suits reading but not restoring exact values.
  std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", left(), top(), width(), height());
  return text;
}

CGPtr<CGImage> ODCollageSlide::createCroppedImageFromImage(CGImageRef image, bool imageIsFlipped) const {
  if (!image) return {};
  // The whole picture needs no cutting: the same image is returned with a reference of its own,
  // which the caller's CGPtr releases.
  if (collageSameRect(cropLocation_.bounds, CGRectMake(0, 0, 1, 1))) return CGPtr<CGImage>::retained(image);
  return collageSubImage(image, cropLocation_.bounds, imageIsFlipped);
}

// Gives the largest centred part of an image of ratio i (width over height) that has the ratio s.
// Both must be above 0, as each is divided by.
ODElementLocation ODCollageSlide::centerCropWithAspectRatio(double s, double i) {
  ODElementLocation crop;
  if (i >= s) {
    // Image wider than the slide: full height, sides trimmed. With s = 1 and i = 2 the part is 0.5
    // wide and starts at 0.25.
    crop.bounds = {{(1 - s / i) * 0.5, 0}, {s / i, 1}};
  } else {
    // Image taller than the slide: full width, top and bottom trimmed. With s = 4/3 and i = 1 the
    // part is 0.75 high and starts at 0.125.
    crop.bounds = {{0, (1 - i / s) * 0.5}, {1, i / s}};
  }
  return crop;
}

CGPtr<CGImage> ODCollageSlide::createSlideImageFromImage(CGImageRef image, double slideAspectRatio,
                                                         bool imageIsFlipped) {
  // The negated comparison also refuses a NaN ratio, which a test for <= 0 would let through, and
  // the height check prevents a division by zero.
  if (!image || CGImageGetHeight(image) == 0 || !(slideAspectRatio > 0) || !std::isfinite(slideAspectRatio))
    return {};
  const double i = double(CGImageGetWidth(image)) / double(CGImageGetHeight(image));
  return collageSubImage(image, centerCropWithAspectRatio(slideAspectRatio, i).bounds, imageIsFlipped);
}

CGPtr<CGImage> ODCollageSlide::createSlideImageFromImageCropped(CGImageRef image, double slideAspectRatio,
                                                                bool imageIsFlipped) const {
  CGPtr<CGImage> cropped = createCroppedImageFromImage(image, imageIsFlipped);
  // The ratio is taken from the already cropped image. A 1000 by 400 crop in a square slide loses
  // 300 pixels on each side and ends as 400 by 400. A null crop passes through as null.
  return createSlideImageFromImage(cropped.get(), slideAspectRatio, imageIsFlipped);
}

void ODCollageSlide::enumerateExternalItems(
    const std::function<void(const ODCollageResourceLocationPtr&)>& block) const {
  if (imageRL_) block(imageRL_);
}
void ODCollageSlide::enumerateUsedImages(const std::function<void(const ODCollageResourceLocationPtr&)>& block) const {
  if (imageRL_) block(imageRL_);
}

std::shared_ptr<ODCollageElement> ODCollageSlide::copy() const {
  auto slide = std::make_shared<ODCollageSlide>();
  slide->location_ = location_;
  // Both slides share one location object, so a new path set on it reaches both; giving one slide
  // another location does not affect the other.
  slide->imageRL_ = imageRL_;
  slide->cropLocation_ = cropLocation_;
  return slide;
}

void ODCollageSlide::encodeWithCoder(KeyedArchiver& coder) const {
  // The frame goes first under the base keys; the crop uses keys of its own, so the two rectangles
  // cannot overwrite each other.
  ODCollageElement::encodeWithCoder(coder);
  coder.encodeObject(imageRL_, "imageRL");
  coder.encodeValueObject(PropertyValue(cropLocation_.bounds.origin.x), "cropx");
  coder.encodeValueObject(PropertyValue(cropLocation_.bounds.origin.y), "cropy");
  coder.encodeValueObject(PropertyValue(cropLocation_.bounds.size.width), "cropw");
  coder.encodeValueObject(PropertyValue(cropLocation_.bounds.size.height), "croph");
  coder.encodeDouble(cropLocation_.angle, "cropAngle");
}

std::shared_ptr<ArchivableObject> ODCollageSlide::decode(KeyedUnarchiver& coder) {
  auto slide = std::make_shared<ODCollageSlide>();
  slide->decodeLocation(coder);
  // An object of another class under this key gives a slide without a picture.
  slide->imageRL_ = std::dynamic_pointer_cast<ODCollageResourceLocation>(coder.decodeObject("imageRL"));
  slide->cropLocation_.bounds = {{collageNumberObject(coder, "cropx"), collageNumberObject(coder, "cropy")},
                                 {collageNumberObject(coder, "cropw"), collageNumberObject(coder, "croph")}};
  slide->cropLocation_.angle = collageFiniteOrZero(coder.decodeDouble("cropAngle"));
  return slide;
}

// ---- Text ---------------------------------------------------------------------------------

std::shared_ptr<ODCollageElement> ODCollageText::copy() const {
  auto text = std::make_shared<ODCollageText>();
  text->location_ = location_;
  // The text is duplicated, not shared, so editing the copy leaves the original as it was; no text
  // stays no text.
  if (text_) text->text_ = std::make_shared<AttributedString>(*text_);
  return text;
}

std::shared_ptr<ArchivableObject> ODCollageText::decode(KeyedUnarchiver&) { return std::make_shared<ODCollageText>(); }

}  // namespace od
