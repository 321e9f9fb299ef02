/*
 * Implements a text object whose stored state is an unrotated rectangle, an angle and an anchor;
 * positions and boxes are computed from these on demand. Setters funnel into changeValue for plain
 * fields, or into registerRectUndo and storeRect for the rectangle, and return early when nothing
 * changes. An undo step calls a public setter with the old value, so undoing runs the same
 * protocol and registers the redo. Position getters go from text space through image space to
 * flipped space, which depends on the attached view. Decoding writes the fields directly, without
 * notices or undo.
 */
#include "Backend/Shared/ImageRecord/ODText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"

namespace od {

// Named: the folder's sources are compiled in batches.
namespace odtext {

constexpr const char* kRectKeys[] = {"realYPos", "realXPos", "textWidth", "textHeight", "rect"};

// A function-local static is built on first use, so a caller running during static initialization
// still finds it ready.
std::mutex& constraintMutex() {
  static std::mutex m;
  return m;
}
std::function<bool()>& constraintQuery() {
  static std::function<bool()> query;
  return query;
}
bool proportionalConstraintOn() {
  std::function<bool()> query;
  {
    std::lock_guard lock(constraintMutex());
    // Copied under the lock but called after its release, so a query that itself replaces the
    // query does not deadlock.
    query = constraintQuery();
  }
  // An empty query counts as off.
  return query && query();
}

CGPoint apply(const CGAffineTransform& t, CGPoint p) { return CGPointApplyAffineTransform(p, t); }

// Translate by a, rotate by angle, translate by -a: p -> a + R(angle)(p - a).
CGAffineTransform rotationAbout(CGPoint a, double angle) {
  // Concat applies its first argument first, so the order here is move to the origin, turn, move
  // back; swapping the arguments would turn about the wrong point.
  CGAffineTransform t = CGAffineTransformMakeTranslation(-a.x, -a.y);
  t = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(angle));
  return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(a.x, a.y));
}

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// The angle as archives keep it: rounded to single precision (0 for what a float
// cannot hold).
double singlePrecision(double v) {
  // The range test comes before the cast because converting a double beyond float range is
  // undefined in C++. 1e300 therefore reads as 0, while 1.1 becomes 1.10000002384185791015625.
  if (!std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max())) return 0;
  return double(float(v));
}

}  // namespace odtext

using namespace odtext;

std::shared_ptr<ODText> ODText::text() {
  auto t = std::make_shared<ODText>();
  t->visible_ = true;
  t->anchor_ = CGPointMake(0.5, 0.5);
  return t;
}

CGSize ODText::textInset() { return CGSizeMake(2, 2); }

bool ODText::isProportionalConstraintOn() { return proportionalConstraintOn(); }

void ODText::setProportionalConstraintQuery(std::function<bool()> query) {
  std::lock_guard lock(constraintMutex());
  constraintQuery() = std::move(query);
}

// ---- notices and undo -------------------------------------------------------------

ODKeyValueObservable::Token ODText::addChangeObserver(ChangeObserver observer) {
  // Tokens count up from 1, so the 0 returned for an empty observer matches no entry when it is
  // passed to removeChangeObserver.
  if (!observer) return 0;
  const Token token = nextChangeToken_++;
  changeObservers_.emplace_back(token, std::move(observer));
  return token;
}

void ODText::removeChangeObserver(Token token) {
  std::erase_if(changeObservers_, [&](const auto& entry) { return entry.first == token; });
}

void ODText::post(const char* name) {
  // A copy: an observer may remove itself.
  const auto observers = changeObservers_;
  for (const auto& [token, observer] : observers) observer(name, *this);
}

// Without a live document, or when the document has no undo manager, the change still happens but
// leaves no step.
void ODText::registerUndo(std::function<void(ODText&)> inverse) {
  auto target = undoManagerInterface_.lock();
  ODUndoManaging* undo = target ? target->undoManager() : nullptr;
  if (!undo) return;
  // The step holds the text weakly, so the undo history does not keep a deleted text alive; a step
  // whose text is gone does nothing. A text not owned by a shared_ptr cannot give a weak reference
  // and registers nothing.
  std::weak_ptr<ODText> self = weak_from_this();
  if (self.expired()) return;
  undo->registerUndo([self, inverse = std::move(inverse)] {
    if (auto text = self.lock()) inverse(*text);
  });
}

// Must run before the rectangle is stored, since it captures the current one as the value to
// return to.
void ODText::registerRectUndo() {
  const CGRect old = rect_;
  registerUndo([old](ODText& t) { t.setRect(old); });
}

void ODText::willChangeValueForAllKeys() {
  for (const char* key : kRectKeys) willChangeValueForKey(key);
}

void ODText::didChangeValueForAllKeys() {
  for (const char* key : kRectKeys) didChangeValueForKey(key);
}

// Announces all five keys even if only one edge moved, because position and size are both derived
// from the rectangle.
void ODText::storeRect(CGRect rect) {
  willChangeValueForAllKeys();
  rect_ = rect;
  didChangeValueForAllKeys();
}

// ---- setters ----------------------------------------------------------------------

template <class T>
void ODText::changeValue(T ODText::*field, T value, void (ODText::*setter)(T),
                         std::initializer_list<const char*> keys) {
  // For the attributed string this compares pointers, not contents.
  if (value == this->*field) return;
  post(kODTextWillChangeNotification);
  // Copied before the store below moves the new value in; for the string this copy keeps the
  // previous object alive as long as the undo step exists.
  T old = this->*field;
  registerUndo([old, setter](ODText& t) { (t.*setter)(old); });
  for (const char* key : keys) willChangeValueForKey(key);
  this->*field = std::move(value);
  for (const char* key : keys) didChangeValueForKey(key);
  post(kODTextDidChangeNotification);
}

void ODText::setAutoFit(bool flag) { changeValue(&ODText::autoFit_, flag, &ODText::setAutoFit, {"autoFit"}); }

void ODText::setVisible(bool flag) { changeValue(&ODText::visible_, flag, &ODText::setVisible, {"visible"}); }

// The positions are announced too, since turning the rectangle moves its upper-left corner.
void ODText::setAngle(double angle) {
  changeValue(&ODText::angle_, angle, &ODText::setAngle, {"realXPos", "realYPos", "angle"});
}

void ODText::setRect(CGRect rect) {
  if (rect == rect_) return;
  post(kODTextWillChangeNotification);
  registerRectUndo();
  storeRect(rect);
  post(kODTextDidChangeNotification);
}

// In proportion, 100 x 50 set to width 200 calls setTextHeight(50 * 200 / 100 = 100), which itself
// stores 200 x 100; the store after it then finds the width already right. A zero old width has no
// ratio, so only the width changes.
void ODText::setTextWidth(double width) {
  if (width == rect_.size.width) return;
  post(kODTextWillChangeNotification);
  registerRectUndo();
  const double oldWidth = rect_.size.width, oldHeight = rect_.size.height;
  // The nested setter registers its own inverse inside this step; undoing both
  // restores the old rectangle.
  if (oldWidth != 0 && proportionalConstraintOn()) {
    willChangeValueForAllKeys();
    setTextHeight(oldHeight * width / oldWidth);
    didChangeValueForAllKeys();
  }
  // Read again here, because the nested call may have changed the height.
  CGRect r = rect_;
  r.size.width = width;
  storeRect(r);
  post(kODTextDidChangeNotification);
}

void ODText::setTextHeight(double height) {
  if (height == rect_.size.height) return;
  post(kODTextWillChangeNotification);
  registerRectUndo();
  const double oldWidth = rect_.size.width, oldHeight = rect_.size.height;
  CGRect r = rect_;
  if (oldHeight != 0 && proportionalConstraintOn()) {
    // Uses the old height as divisor, so the ratio must be taken before the new height is stored.
    r.size.width = oldWidth * height / oldHeight;
    storeRect(r);
  }
  r.size.height = height;
  storeRect(r);
  post(kODTextDidChangeNotification);
}

// The anchor is a fraction of the rectangle and moves with it, so shifting the origin by the
// difference shifts the rotated corner by the same amount at any angle.
void ODText::setRealXPos(double x) {
  const double current = realXPos();
  if (x == current) return;
  post(kODTextWillChangeNotification);
  registerRectUndo();
  willChangeValueForKey("rect");
  rect_.origin.x += x - current;
  didChangeValueForKey("rect");
  post(kODTextDidChangeNotification);
}

void ODText::setRealYPos(double y) {
  const double current = realYPos();
  if (y == current) return;
  post(kODTextWillChangeNotification);
  registerRectUndo();
  willChangeValueForKey("rect");
  // With the top at 100, a rectangle at y 20 and height 30 has real y 50; asking for 40 gives 20 -
  // (40 - 50) = 30, which is up in image space.
  rect_.origin.y -= y - current;  // the flipped axis runs down
  didChangeValueForKey("rect");
  post(kODTextDidChangeNotification);
}

void ODText::setAttributedString(std::shared_ptr<AttributedString> string) {
  // The same object again changes nothing: strings compare by identity.
  changeValue(&ODText::attributedString_, std::move(string), &ODText::setAttributedString, {"attributedString"});
}

// ---- geometry ---------------------------------------------------------------------

namespace odtext {
CGPoint anchorOf(CGRect r, CGPoint fractions) {
  return CGPointMake(r.origin.x + r.size.width * fractions.x, r.origin.y + r.size.height * fractions.y);
}
}  // namespace odtext

CGAffineTransform ODText::textSpaceTransform() const { return rotationAbout(anchorOf(rect_, anchor_), -angle_); }

CGPoint ODText::convertPointToTextSpace(CGPoint p) const { return apply(textSpaceTransform(), p); }

// The inverse of textSpaceTransform: same anchor, opposite angle.
CGPoint ODText::convertPointFromTextSpace(CGPoint p) const {
  return apply(rotationAbout(anchorOf(rect_, anchor_), angle_), p);
}

CGAffineTransform ODText::flippedTransform() const {
  // A text that no view shows measures from its own rectangle's top edge rather than
  // reaching through a view it does not have.
  double top = rect_.origin.y + rect_.size.height;
  if (auto view = imageView_.lock()) {
    // A zero or non-finite factor, or a non-finite height, leaves the rectangle's own top edge in
    // place and so avoids a bad division. A height of 200 with factor 2 puts the top at 100.
    const double f = view->textDisplayYFactor();
    const double h = view->textImageBoundsHeight();
    if (f != 0 && std::isfinite(f) && std::isfinite(h)) top = h / f;
  }
  // Scale (1, -1), then move by (0, top): (x, y) -> (x, top - y).
  return CGAffineTransformConcat(CGAffineTransformMakeScale(1, -1), CGAffineTransformMakeTranslation(0, top));
}

CGPoint ODText::convertPointToFlippedSpace(CGPoint p) const { return apply(flippedTransform(), p); }

CGPoint ODText::realPosition() const {
  // Image y runs upward, so the upper edge is the origin plus the height.
  const CGPoint upperLeft = CGPointMake(rect_.origin.x, rect_.origin.y + rect_.size.height);
  return convertPointToFlippedSpace(convertPointFromTextSpace(upperLeft));
}

double ODText::realXPos() const { return realPosition().x; }
double ODText::realYPos() const { return realPosition().y; }

CGRect ODText::frame() const {
  const CGAffineTransform t = textSpaceTransform();
  const CGRect r = rect_;
  const CGPoint corners[4] = {apply(t, CGPointMake(CGRectGetMinX(r), CGRectGetMinY(r))),
                              apply(t, CGPointMake(CGRectGetMaxX(r), CGRectGetMinY(r))),
                              apply(t, CGPointMake(CGRectGetMaxX(r), CGRectGetMaxY(r))),
                              apply(t, CGPointMake(CGRectGetMinX(r), CGRectGetMaxY(r)))};
  // The limits start from a real corner rather than 0, which would wrongly stretch the box to the
  // origin.
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const CGPoint& c : corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect ODText::rectWithoutMargins() const {
  const CGSize inset = textInset();
  const double w = rect_.size.width - 2 * inset.width, h = rect_.size.height - 2 * inset.height;
  // Written as a negated test so that a NaN size also ends here.
  if (!(w > 0) || !(h > 0)) return CGRectZero;
  // Edges are rounded outward: x 10.5 and width 100 leave 12.5 to 108.5 after the inset, which
  // becomes 12 to 109, a width of 97.
  const double x0 = std::floor(rect_.origin.x + inset.width), y0 = std::floor(rect_.origin.y + inset.height);
  const double x1 = std::ceil(rect_.origin.x + inset.width + w), y1 = std::ceil(rect_.origin.y + inset.height + h);
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// ---- archive ----------------------------------------------------------------------

void ODText::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeBool(autoFit_, "autoFit");
  coder.encodeBool(visible_, "visible");
  coder.encodeObject(ArchivedGeometryValue::rectValue(rect_.origin.x, rect_.origin.y, rect_.size.width,
                                                      rect_.size.height),
                     "rect");
  coder.encodeDouble(singlePrecision(angle_), "angle");
  coder.encodeObject(ArchivedGeometryValue::pointValue(anchor_.x, anchor_.y), "anchor");
  // The key is left out when there is no string, and decode then leaves the string null.
  if (attributedString_) coder.encodeObject(attributedString_, "attributedString");
}

std::shared_ptr<ArchivableObject> ODText::decode(KeyedUnarchiver& coder) {
  // Made directly rather than through text(), whose visible flag and centred anchor would
  // otherwise stand in for missing keys.
  auto text = std::make_shared<ODText>();
  text->autoFit_ = coder.decodeBool("autoFit");
  text->visible_ = coder.decodeBool("visible");
  if (auto r = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("rect"))) {
    text->rect_ = CGRectMake(finiteOrZero(r->x), finiteOrZero(r->y), finiteOrZero(r->width),
                             finiteOrZero(r->height));
    // A point value carries a position only, so the size is cleared.
    if (r->kind == ArchivedGeometryValue::Kind::point) text->rect_.size = CGSize{};
  }
  text->angle_ = singlePrecision(coder.decodeDouble("angle"));
  if (auto a = std::dynamic_pointer_cast<ArchivedGeometryValue>(coder.decodeObject("anchor")))
    text->anchor_ = CGPointMake(finiteOrZero(a->x), finiteOrZero(a->y));
  if (auto s = std::dynamic_pointer_cast<AttributedString>(coder.decodeObject("attributedString")))
    text->attributedString_ = s;
  return text;
}

void ODText::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The string's class is registered along with the text's, since a text archive nests an
    // attributed string.
    AttributedString::registerArchiveClass();
    KeyedUnarchiver::registerClass("ODText", &ODText::decode);
  });
}

}  // namespace od
