/*
 * Holds the current text attributes of a palette and carries each change through one path. A
 * setter normalises its input, stores it in attributes_, and then saves an archive and runs the
 * change action, while setAttributes replaces the whole set without saving or sending.
 * initAttributes fills the state once, from the store or from the fonts' defaults, and does
 * nothing after any value has been set. convertAttributes and attributesFromText translate between
 * this state and the attributes of a text run. The archive functions write and read the same keys,
 * and reading brings numbers back into range.
 */
#include "Views/Palettes/ODTextPaletteState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Platform/Foundation/KeyedArchive.h"

namespace od {

// NaN and both infinities become the minimum, so an infinite font size gives 1 and not 1024. The
// test comes first because NaN would pass through std::clamp unchanged.
double ODTextPaletteRange::clamp(double v) const {
  if (!std::isfinite(v)) return minimum;
  return std::clamp(v, minimum, maximum);
}

// ---- The font-size menu --------------------------------------------------------------------

ODFontSizeMenu::ODFontSizeMenu(const std::vector<double>& presets) {
  for (double size : presets)
    items_.push_back({ODTextPaletteState::stringForFontSize(size), std::int64_t(size)});
}

// Sizes are matched by title, not by number: 12.04 is titled "12 pt" and so finds a 12 preset,
// while 12.5 finds none and gets an extra item. The tag is cut to a whole number, here 12, so only
// the title shows the fraction.
void ODFontSizeMenu::selectFontSize(double size) {
  const std::string title = ODTextPaletteState::stringForFontSize(size);
  // The extra item and its separator always sit at the front as a pair. They go before the search,
  // so that only the presets can match.
  if (added_ && items_.size() >= 2) items_.erase(items_.begin(), items_.begin() + 2);
  added_ = false;
  if (std::any_of(items_.begin(), items_.end(), [&](const ODFontSizeMenuItem& i) { return i.title == title; })) return;
  // The separator goes in first, so that the item inserted next ends up above it.
  items_.insert(items_.begin(), ODFontSizeMenuItem{});
  items_.insert(items_.begin(), ODFontSizeMenuItem{title, std::int64_t(size)});
  added_ = true;
}

// ---- The state -----------------------------------------------------------------------------

namespace {

constexpr const char* kAllKeys[] = {"fontFamily", "fontSize",      "bold",          "italic",
                                    "underlined", "outlined",      "drawMethod",    "strokeWidthIsEnabled",
                                    "strokeWidth", "shadowed",     "shadowColor",   "shadowBlurRadius",
                                    "shadowOffset", "strokeColor", "color",         "alignment",
                                    "lineHeightMultiple", "kern"};

bool sameColor(const std::optional<ODRGBAColor>& a, const std::optional<ODRGBAColor>& b) { return a == b; }

// Besides bounding the components to 0..1, this removes NaN, which never equals itself and would
// defeat the setters' tests for an unchanged colour. A non-finite alpha becomes 0, fully
// transparent.
ODRGBAColor saneColor(ODRGBAColor c) {
  for (double* v : {&c.red, &c.green, &c.blue, &c.alpha}) *v = std::isfinite(*v) ? std::clamp(*v, 0.0, 1.0) : 0.0;
  return c;
}

}  // namespace

ODTextShadow ODTextPaletteState::standardShadow() {
  ODTextShadow s;
  s.offsetX = 1.06066036;
  s.offsetY = -1.06066036;
  s.blurRadius = 0;
  s.color = ODRGBAColor{0, 0, 0, 0.333333};
  return s;
}

// Nothing is loaded here; the attributes stay at their defaults until initAttributes or a setter
// runs. The fonts are used without a null check and must be given, while either function of the
// store may be empty.
ODTextPaletteState::ODTextPaletteState(std::shared_ptr<const ODTextPaletteFonts> fonts, Store store)
    : fonts_(std::move(fonts)), store_(std::move(store)) {}

// All keys are opened before the assignment and closed after it, so the set changes as one step.
// Marking the state loaded makes a later initAttributes keep these values.
void ODTextPaletteState::setAttributes(const ODTextPaletteAttributes& attributes) {
  for (const char* key : kAllKeys) willChangeValueForKey(key);
  attributes_ = attributes;
  loaded_ = true;
  for (const char* key : kAllKeys) didChangeValueForKey(key);
}

void ODTextPaletteState::saveAttributes() const {
  if (store_.save) store_.save(archivedAttributes(attributes_));
}

void ODTextPaletteState::initAttributes() {
  if (loaded_) return;
  // A missing load function, an empty result and an archive that does not decode all fall through
  // to the defaults below.
  if (store_.load)
    if (auto data = store_.load())
      if (auto stored = unarchivedAttributes(*data)) {
        setAttributes(*stored);
        return;
      }
  ODTextPaletteAttributes first;
  first.font = ODFontDescription{fonts_->userFontFamily(), kTextFontSizeRange.clamp(fonts_->systemFontSize()), 0};
  setAttributes(first);
  // This must follow setAttributes, which would otherwise overwrite it. As a normal setter it also
  // writes the fresh defaults to the store.
  setLineHeightMultiple(1);
}

// The order matters: the value is stored between the two announcements, and the action runs last,
// when the state is complete and saved. Values are not compared here, so setting an equal value
// still saves and sends; setters that want to avoid this test before calling.
void ODTextPaletteState::changed(std::initializer_list<const char*> keys, const std::function<void()>& store) {
  for (const char* key : keys) willChangeValueForKey(key);
  store();
  loaded_ = true;
  for (const char* key : keys) didChangeValueForKey(key);
  saveAttributes();
  if (change_) change_();
}

// The result can lack a trait that was asked for when the family has no such face, and bits other
// than bold and italic are dropped.
std::uint32_t ODTextPaletteState::convertedTraits(const std::string& family, std::uint32_t traits) const {
  return fonts_->availableTraits(family, traits) & (kODFontBoldTrait | kODFontItalicTrait);
}

// Traits are fitted to the new family and the lost ones are not remembered. Going from a bold font
// to a family without bold clears the bit, and returning to the first family then asks for a face
// that is not bold.
void ODTextPaletteState::setFontFamily(const std::string& family) {
  changed({"fontFamily", "hasBold", "hasItalic", "isItalic", "isBold"}, [&] {
    attributes_.font.family = family;
    attributes_.font.traits = convertedTraits(family, attributes_.font.traits);
  });
}

void ODTextPaletteState::setFontSize(double size) {
  // Stored, saved and sent without an announcement of its own.
  attributes_.font.pointSize = kTextFontSizeRange.clamp(size);
  loaded_ = true;
  saveAttributes();
  if (change_) change_();
}

// Turning bold on asks the fonts for the combined traits, so it may have no effect, or may cost
// the italic if the family has no bold italic face. Turning it off only clears the bit. setItalic
// mirrors this.
void ODTextPaletteState::setBold(bool on) {
  changed({"bold"}, [&] {
    const std::uint32_t t = attributes_.font.traits;
    attributes_.font.traits = on ? convertedTraits(attributes_.font.family, t | kODFontBoldTrait) : t & ~kODFontBoldTrait;
  });
}

// Tries bold together with the current traits and looks whether it survives, without storing
// anything. The answer can therefore depend on whether italic is on.
bool ODTextPaletteState::hasBold() const {
  return convertedTraits(attributes_.font.family, attributes_.font.traits | kODFontBoldTrait) & kODFontBoldTrait;
}

void ODTextPaletteState::setItalic(bool on) {
  changed({"italic"}, [&] {
    const std::uint32_t t = attributes_.font.traits;
    attributes_.font.traits =
        on ? convertedTraits(attributes_.font.family, t | kODFontItalicTrait) : t & ~kODFontItalicTrait;
  });
}

bool ODTextPaletteState::hasItalic() const {
  return convertedTraits(attributes_.font.family, attributes_.font.traits | kODFontItalicTrait) & kODFontItalicTrait;
}

void ODTextPaletteState::setUnderlined(bool on) {
  changed({"underlined"}, [&] { attributes_.underlineStyle = on ? 1 : 0; });
}

// The method is not stored but read from the sign of the stroke width: 1 is stroke only, 2 is fill
// and stroke, 0 is fill only.
std::int64_t ODTextPaletteState::drawMethod() const {
  return attributes_.strokeWidth > 0 ? 1 : attributes_.strokeWidth < 0 ? 2 : 0;
}

// Switching between 1 and 2 keeps the width and flips its sign: 5 becomes -5 and back. Method 0
// erases the width, so choosing 1 afterwards starts again at 3. Four keys are announced because
// all of them derive from this one number.
void ODTextPaletteState::setDrawMethod(std::int64_t method) {
  changed({"outlined", "drawMethod", "strokeWidthIsEnabled", "strokeWidth"}, [&] {
    const double w = std::fabs(attributes_.strokeWidth);
    switch (method) {
      case 1: attributes_.strokeWidth = w == 0 ? 3 : w; break;
      case 2: attributes_.strokeWidth = w == 0 ? -3 : -w; break;
      default: attributes_.strokeWidth = 0; break;
    }
  });
}

double ODTextPaletteState::strokeWidth() const { return std::fabs(attributes_.strokeWidth); }

// The sign is kept so that the draw method survives a new width: with -3 stored, 5 becomes -5. A
// width of 0 loses the sign, and a following 5 is stored as 5, which is draw method 1.
void ODTextPaletteState::setStrokeWidth(double width) {
  changed({"outlined", "drawMethod", "strokeWidthIsEnabled", "strokeWidth"}, [&] {
    const double v = kTextStrokeWidthRange.clamp(width);
    attributes_.strokeWidth = attributes_.strokeWidth < 0 ? -v : v;
  });
}

// Unlike setDrawMethod(1), this replaces an existing width with 3.
void ODTextPaletteState::setOutlined(bool on) {
  changed({"outlined", "drawMethod", "strokeWidthIsEnabled", "strokeWidth"},
          [&] { attributes_.strokeWidth = on ? 3 : 0; });
}

// Turning the shadow on puts the standard one in place of any existing shadow, and turning it off
// discards the offset, blur and colour.
void ODTextPaletteState::setShadowed(bool on) {
  changed({"shadowed", "shadowColor", "shadowBlurRadius", "shadowOffset"}, [&] {
    if (on)
      attributes_.shadow = standardShadow();
    else
      attributes_.shadow.reset();
  });
}

// Without a shadow the call is ignored and creates none. Clamping precedes the comparison, so 150
// on an axis already at 100 counts as no change.
void ODTextPaletteState::setShadowOffset(double x, double y) {
  if (!attributes_.shadow) return;
  x = kTextShadowOffsetRange.clamp(x);
  y = kTextShadowOffsetRange.clamp(y);
  if (attributes_.shadow->offsetX == x && attributes_.shadow->offsetY == y) return;
  changed({"shadowOffset"}, [&] {
    attributes_.shadow->offsetX = x;
    attributes_.shadow->offsetY = y;
  });
}

void ODTextPaletteState::setShadowBlurRadius(double radius) {
  if (!attributes_.shadow) return;
  radius = kTextShadowBlurRange.clamp(radius);
  if (attributes_.shadow->blurRadius == radius) return;
  changed({"shadowBlurRadius"}, [&] { attributes_.shadow->blurRadius = radius; });
}

void ODTextPaletteState::setShadowColor(const ODRGBAColor& color) {
  if (!attributes_.shadow) return;
  const ODRGBAColor c = saneColor(color);
  if (attributes_.shadow->color == c) return;
  changed({"shadowColor"}, [&] { attributes_.shadow->color = c; });
}

// An empty colour clears the attribute, after which convertAttributes leaves the text's own stroke
// colour alone.
void ODTextPaletteState::setStrokeColor(const std::optional<ODRGBAColor>& color) {
  const std::optional<ODRGBAColor> c = color ? std::optional(saneColor(*color)) : std::nullopt;
  if (sameColor(c, attributes_.strokeColor)) return;
  changed({"strokeColor"}, [&] { attributes_.strokeColor = c; });
}

void ODTextPaletteState::setColor(const std::optional<ODRGBAColor>& color) {
  const std::optional<ODRGBAColor> c = color ? std::optional(saneColor(*color)) : std::nullopt;
  if (sameColor(c, attributes_.color)) return;
  changed({"color"}, [&] { attributes_.color = c; });
}

void ODTextPaletteState::setAlignment(ODTextAlignment alignment) {
  changed({"alignment"}, [&] { attributes_.alignment = alignment; });
}

void ODTextPaletteState::setLineHeightMultiple(double multiple) {
  changed({"lineHeightMultiple"}, [&] { attributes_.lineHeightMultiple = kTextLineHeightRange.clamp(multiple); });
}

void ODTextPaletteState::setKern(double kern) {
  changed({"kern"}, [&] { attributes_.kern = float(kTextKerningRange.clamp(kern)); });
}

// ---- Restyling -----------------------------------------------------------------------------

ODTextAttributes ODTextPaletteState::convertAttributes(const ODTextAttributes& given) const {
  ODTextAttributes out = given;
  // Shadow, font, underline and stroke width replace the text's values even when the palette has
  // none: an absent shadow removes the text's shadow, and a width of 0 ends its outline. The other
  // attributes are overlaid only when present.
  out.shadow = attributes_.shadow;
  out.font = attributes_.font;
  out.underlineStyle = attributes_.underlineStyle;
  if (attributes_.color) out.foregroundColor = attributes_.color;
  if (attributes_.alignment || attributes_.lineHeightMultiple) {
    // Starting from the text's own style keeps the paragraph settings the palette does not hold.
    // With only a line height set, the text keeps its alignment.
    ODParagraphStyle style = given.paragraphStyle.value_or(ODParagraphStyle{});
    if (attributes_.alignment) style.alignment = *attributes_.alignment;
    if (attributes_.lineHeightMultiple) style.lineHeightMultiple = *attributes_.lineHeightMultiple;
    out.paragraphStyle = style;
  }
  if (attributes_.kern) out.kern = double(*attributes_.kern);
  out.strokeWidth = attributes_.strokeWidth;
  if (attributes_.strokeColor) out.strokeColor = attributes_.strokeColor;
  return out;
}

// The counterpart of convertAttributes. Optional values missing in the text stay absent, so
// applying the result elsewhere does not override them; a missing underline or stroke width
// becomes 0.
ODTextPaletteAttributes ODTextPaletteState::attributesFromText(const ODTextAttributes& text) {
  ODTextPaletteAttributes a;
  if (text.font) a.font = *text.font;
  a.underlineStyle = text.underlineStyle.value_or(0);
  a.shadow = text.shadow;
  a.color = text.foregroundColor;
  if (text.paragraphStyle) {
    a.alignment = text.paragraphStyle->alignment;
    a.lineHeightMultiple = text.paragraphStyle->lineHeightMultiple;
  }
  if (text.kern) a.kern = float(*text.kern);
  // The limits are symmetric because the sign carries the draw method; clamping with the range
  // itself would turn -3 into 0.
  if (text.strokeWidth && std::isfinite(*text.strokeWidth))
    a.strokeWidth = std::clamp(*text.strokeWidth, -kTextStrokeWidthRange.maximum, kTextStrokeWidthRange.maximum);
  a.strokeColor = text.strokeColor;
  return a;
}

// The format is chosen from the rounded tenths, so no title ends in ".0": 12.5 gives 125 tenths
// and "12.5 pt", while 12.96 gives 130 and "13 pt".
std::string ODTextPaletteState::stringForFontSize(double size) {
  char number[64];
  const double tenths = std::round(10 * size);
  std::snprintf(number, sizeof number, std::fmod(tenths, 10) != 0 ? "%.1f" : "%.0f", size);
  return std::string(number) + " pt";
}

// ---- The archive ---------------------------------------------------------------------------

namespace {

// An absent colour writes nothing. A present one writes a flag under the key itself, which
// decodeColor tests before it reads the components.
void encodeColor(KeyedArchiver& coder, const std::optional<ODRGBAColor>& c, const std::string& key) {
  if (!c) return;
  coder.encodeBool(true, key);
  coder.encodeDouble(c->red, key + ".red");
  coder.encodeDouble(c->green, key + ".green");
  coder.encodeDouble(c->blue, key + ".blue");
  coder.encodeDouble(c->alpha, key + ".alpha");
}

std::optional<ODRGBAColor> decodeColor(KeyedUnarchiver& coder, const std::string& key) {
  if (!coder.decodeBool(key)) return std::nullopt;
  return saneColor(ODRGBAColor{coder.decodeDouble(key + ".red"), coder.decodeDouble(key + ".green"),
                               coder.decodeDouble(key + ".blue"), coder.decodeDouble(key + ".alpha")});
}

}  // namespace

// Absent optional values get no key, which is how unarchivedAttributes tells them from a stored 0.
// A key changed here must change there too.
ODTextPaletteState::Data ODTextPaletteState::archivedAttributes(const ODTextPaletteAttributes& a) {
  return KeyedArchiver::archivedDataWithTopLevelKeys([&](KeyedArchiver& coder) {
    coder.encodeValueObject(PropertyValue(a.font.family), "fontFamily");
    coder.encodeDouble(a.font.pointSize, "fontSize");
    coder.encodeInteger(std::int64_t(a.font.traits), "fontTraits");
    coder.encodeInteger(a.underlineStyle, "underline");
    coder.encodeDouble(a.strokeWidth, "strokeWidth");
    encodeColor(coder, a.strokeColor, "strokeColor");
    if (a.shadow) {
      coder.encodeBool(true, "shadow");
      coder.encodeDouble(a.shadow->offsetX, "shadow.offsetX");
      coder.encodeDouble(a.shadow->offsetY, "shadow.offsetY");
      coder.encodeDouble(a.shadow->blurRadius, "shadow.blurRadius");
      encodeColor(coder, a.shadow->color, "shadow.color");
    }
    encodeColor(coder, a.color, "color");
    if (a.alignment) coder.encodeInteger(std::int64_t(*a.alignment), "alignment");
    if (a.lineHeightMultiple) coder.encodeDouble(*a.lineHeightMultiple, "lineHeightMultiple");
    if (a.kern) coder.encodeDouble(double(*a.kern), "kern");
  });
}

std::optional<ODTextPaletteAttributes> ODTextPaletteState::unarchivedAttributes(const Data& data) {
  std::optional<ODTextPaletteAttributes> out;
  KeyedUnarchiver::decodeTopLevelKeys(data, [&](KeyedUnarchiver& coder) {
    // An archive of anything else has neither the family nor the size.
    const std::optional<PropertyValue> family = coder.decodeValueObject("fontFamily");
    // Returning early leaves the result empty, since it is assigned only after everything has been
    // read. initAttributes then uses its defaults.
    if (!family || !family->asString() || !coder.containsValueForKey("fontSize")) return;
    ODTextPaletteAttributes a;
    a.font.family = *family->asString();
    a.font.pointSize = kTextFontSizeRange.clamp(coder.decodeDouble("fontSize"));
    a.font.traits = std::uint32_t(coder.decodeInteger("fontTraits")) & (kODFontBoldTrait | kODFontItalicTrait);
    a.underlineStyle = coder.decodeInteger("underline") != 0 ? 1 : 0;
    const double stroke = coder.decodeDouble("strokeWidth");
    a.strokeWidth = std::isfinite(stroke) ? std::clamp(stroke, -kTextStrokeWidthRange.maximum, kTextStrokeWidthRange.maximum) : 0;
    a.strokeColor = decodeColor(coder, "strokeColor");
    if (coder.decodeBool("shadow")) {
      ODTextShadow s;
      s.offsetX = kTextShadowOffsetRange.clamp(coder.decodeDouble("shadow.offsetX"));
      s.offsetY = kTextShadowOffsetRange.clamp(coder.decodeDouble("shadow.offsetY"));
      s.blurRadius = kTextShadowBlurRange.clamp(coder.decodeDouble("shadow.blurRadius"));
      // A shadow stored without a colour is still kept, in black.
      s.color = decodeColor(coder, "shadow.color").value_or(ODRGBAColor::black());
      a.shadow = s;
    }
    a.color = decodeColor(coder, "color");
    if (coder.containsValueForKey("alignment")) {
      const std::int64_t n = coder.decodeInteger("alignment");
      // The number is checked before the cast, so a stored 7 becomes natural and not a value
      // outside the enumeration.
      a.alignment = n >= 0 && n <= 4 ? ODTextAlignment(n) : ODTextAlignment::natural;
    }
    if (coder.containsValueForKey("lineHeightMultiple"))
      a.lineHeightMultiple = kTextLineHeightRange.clamp(coder.decodeDouble("lineHeightMultiple"));
    if (coder.containsValueForKey("kern")) a.kern = float(kTextKerningRange.clamp(coder.decodeDouble("kern")));
    out = a;
  });
  return out;
}

}  // namespace od
