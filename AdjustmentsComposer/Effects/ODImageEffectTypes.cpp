/*
 * Implements the tone, colour and sharpening effects: what they store, how they limit it and how
 * they apply it. The settings keep the values they were given, and most effects derive limited
 * values, or test for usable ones, just before calling the document functions or the preview
 * bridge, so both paths work from the same numbers. Where an effect has many similar settings, a
 * key table drives reading, writing, copying and coding. XMP reading keeps a setting whose key is
 * absent, so a read that should yield defaults has to start from a reset effect. Preview methods
 * change the given context in place and return it retained.
 */
#include "AdjustmentsComposer/Effects/ODImageEffectTypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "AdjustmentsComposer/Effects/EffectStorage.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Utils/Base64.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Effects/FilterDocuments/MatrixFilterEntries.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {

using namespace effectstorage;

namespace {

// Operands of the colour sums are limited first, so that no sum of stored values can
// leave the 64-bit range; the result is limited again to the effect's range.
std::int64_t boundedOperand(std::int64_t v) {
  // 2^40 is about 1.1e12, so even a sum of two limited operands is far from overflowing 64 bits.
  constexpr std::int64_t kBound = std::int64_t(1) << 40;
  return std::clamp(v, -kBound, kBound);
}

// Gives null unless both the type number and the class match. The update methods here call it
// before assigning anything, so an effect of another type leaves even the active switch alone.
template <class T>
const T* sameType(const ODImageEffectBase& other, unsigned type) {
  return other.effectType() == type ? dynamic_cast<const T*>(&other) : nullptr;
}

}  // namespace

// ---- 1: colour --------------------------------------------------------------------------

namespace {
// One row ties a stored key to a member and its default. The loops below reach the member through
// the pointer, so reading, writing, copying, resetting and coding follow from the row alone;
// effectiveValues and the undo key list name the members themselves and need their own change.
struct ColorKey {
  const char* key;
  std::int64_t ODImageEffectBrightnessContrast::*member;
  std::int64_t defaultValue;
};
constexpr ColorKey kColorKeys[] = {
    {"od:BrightnessM", &ODImageEffectBrightnessContrast::brightnessAll, 100},
    {"od:BrightnessRed", &ODImageEffectBrightnessContrast::brightnessR, 100},
    {"od:BrightnessGreen", &ODImageEffectBrightnessContrast::brightnessG, 100},
    {"od:BrightnessBlue", &ODImageEffectBrightnessContrast::brightnessB, 100},
    {"od:ContrastM", &ODImageEffectBrightnessContrast::contrastAll, 100},
    {"od:ContrastRed", &ODImageEffectBrightnessContrast::contrastR, 100},
    {"od:ContrastGreen", &ODImageEffectBrightnessContrast::contrastG, 100},
    {"od:ContrastBlue", &ODImageEffectBrightnessContrast::contrastB, 100},
    {"od:HueM", &ODImageEffectBrightnessContrast::hueAll, 0},
    {"od:HueRed", &ODImageEffectBrightnessContrast::hueR, 0},
    {"od:HueGreen", &ODImageEffectBrightnessContrast::hueG, 0},
    {"od:HueBlue", &ODImageEffectBrightnessContrast::hueB, 0},
    {"od:Saturation", &ODImageEffectBrightnessContrast::saturation, 100},
};
}  // namespace

// Adds the master value to each channel's value and limits the sum. The order of the result is
// brightness, contrast, saturation, hue, with red, green, blue inside each group, and both apply
// methods pass the ten values on by index, so a change here must be made there too.
std::array<int, 10> ODImageEffectBrightnessContrast::effectiveValues() const {
  const std::int64_t offset = brightnessContrastOffsetValue();
  auto percent = [&](std::int64_t all, std::int64_t channel) {
    // Both operands are centred on the offset, so it is taken off twice and added back once after
    // limiting. A master 20 above the offset and a channel 5 below it give 15 above it.
    const std::int64_t sum = boundedOperand(all) + boundedOperand(channel) - 2 * offset;
    return int(std::clamp(sum, brightnessContrastMinValue(), brightnessContrastMaxValue()) + offset);
  };
  auto hue = [&](std::int64_t channel) {
    // Hue is centred on 0 and needs no offset: a master of 10 and a channel of -4 give 6, subject
    // to the limits.
    return int(std::clamp(boundedOperand(hueAll) + boundedOperand(channel), hueMinValue(), hueMaxValue()));
  };
  return {percent(brightnessAll, brightnessR), percent(brightnessAll, brightnessG), percent(brightnessAll, brightnessB),
          percent(contrastAll, contrastR),     percent(contrastAll, contrastG),     percent(contrastAll, contrastB),
          narrowed(saturation),                hue(hueR),                           hue(hueG),
          hue(hueB)};
}

// These are member names, not XMP keys, and the list is kept by hand beside kColorKeys.
std::vector<std::string> ODImageEffectBrightnessContrast::keysForValuesToObserveForUndo() const {
  return {"isActive",  "brightnessAll", "brightnessR", "brightnessG", "brightnessB",
          "contrastAll", "contrastR",   "contrastG",   "contrastB",   "hueAll",
          "hueR",      "hueG",          "hueB",        "saturation"};
}

bool ODImageEffectBrightnessContrast::hasNonDefaultSettings() const {
  return std::any_of(std::begin(kColorKeys), std::end(kColorKeys),
                     [&](const ColorKey& k) { return this->*k.member != k.defaultValue; });
}

// Values outside the effect's range are stored as they come; effectiveValues limits them on use.
void ODImageEffectBrightnessContrast::readFromXMP(const ODXMPMetaData& xmp) {
  for (const ColorKey& k : kColorKeys)
    if (const auto v = readInteger(xmp, k.key)) this->*k.member = *v;
}

// Default values are stored as missing keys, which a reset effect reads back as the same defaults.
void ODImageEffectBrightnessContrast::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  for (const ColorKey& k : kColorKeys)
    setOrRemove(xmp, k.key, integerText(this->*k.member), this->*k.member == k.defaultValue);
}

void ODImageEffectBrightnessContrast::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectBrightnessContrast>(other, kEffectBrightnessContrast);
  if (!o) return;
  ODImageEffectBase::update(other);
  for (const ColorKey& k : kColorKeys) this->*k.member = o->*k.member;
}

void ODImageEffectBrightnessContrast::reset() {
  ODImageEffectBase::reset();
  for (const ColorKey& k : kColorKeys) this->*k.member = k.defaultValue;
}

void ODImageEffectBrightnessContrast::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  const auto v = effectiveValues();
  applyBrightnessContrastToDoc(context, document, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

CGContextRef ODImageEffectBrightnessContrast::createContextApplyToContext(CGContextRef context) const {
  const auto v = effectiveValues();
  ODEffectsBridge::adjustColorsForContext(context, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
  // The colours were changed in the context itself, so the extra reference is to the same context
  // and the caller releases it as it would a new one.
  return CGContextRetain(context);
}

void ODImageEffectBrightnessContrast::encodeSettings(KeyedArchiver& coder) const {
  // Unlike the XMP form, the archive holds defaults as well, because decoding assigns every member
  // and does not keep a value for a missing key.
  for (const ColorKey& k : kColorKeys) coder.encodeInteger(this->*k.member, k.key);
}

void ODImageEffectBrightnessContrast::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  for (const ColorKey& k : kColorKeys) this->*k.member = coder.decodeInteger(k.key);
}

// ---- 2: brightness with curve -------------------------------------------------------------

std::vector<CGPoint> ODImageEffectBrightnessWithCurve::defaultCurve() {
  // Keeps both ends and lifts what lies between: 90 goes to 115 and 153 to 191.
  return {CGPointMake(0, 0), CGPointMake(45, 57), CGPointMake(90, 115), CGPointMake(153, 191), CGPointMake(255, 255)};
}

// Compares exactly, point by point. The default points are whole numbers, which six stored
// decimals reproduce without loss, so a default curve is still recognised after a round trip
// through XMP.
bool ODImageEffectBrightnessWithCurve::curveIsDefaultCurve() const {
  const auto d = defaultCurve();
  if (curve.size() != d.size()) return false;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (curve[i].x != d[i].x || curve[i].y != d[i].y) return false;
  return true;
}

bool ODImageEffectBrightnessWithCurve::curveIsUsable() const { return effectstorage::curveIsUsable(curve); }

int ODImageEffectBrightnessWithCurve::effectiveStrength() const { return narrowed(brightness); }

// The two settings are independent: a rejected curve does not stop the amount from being taken.
void ODImageEffectBrightnessWithCurve::readFromXMP(const ODXMPMetaData& xmp) {
  if (const auto v = readInteger(xmp, "od:BrightnessAmount")) brightness = *v;
  // A malformed or oversized list keeps the curve; no items at all give an empty one.
  if (auto points = readCurve(xmp, "od:BrightnessCurve", kMaxCurvePoints)) curve = std::move(*points);
}

void ODImageEffectBrightnessWithCurve::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  setOrRemove(xmp, "od:BrightnessAmount", integerText(brightness), brightness == brightnessDefaultValue());
  // Written even when it is the default, unlike the amount: a missing list reads back as an empty
  // curve, which is not usable and would apply nothing.
  writeCurve(xmp, "od:BrightnessCurve", curve);
}

void ODImageEffectBrightnessWithCurve::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectBrightnessWithCurve>(other, kEffectBrightnessWithCurve);
  if (!o) return;
  ODImageEffectBase::update(other);
  brightness = o->brightness;
  curve = o->curve;
}

void ODImageEffectBrightnessWithCurve::reset() {
  ODImageEffectBase::reset();
  brightness = brightnessDefaultValue();
  curve = defaultCurve();
}

void ODImageEffectBrightnessWithCurve::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  // A curve the kernel cannot build a table from (fewer than two points, points off
  // the 8-bit range) applies nothing.
  if (!curveIsUsable()) return;
  constexpr std::size_t kStackPoints = 100;
  // Up to 100 points are copied to the stack and need no allocation; a longer curve gets a heap
  // copy. The size test is what keeps the copy inside the array.
  if (curve.size() <= kStackPoints) {
    CGPoint points[kStackPoints];
    std::copy(curve.begin(), curve.end(), points);
    applyBrightnessCurveToLayer(context, document, curve.size(), points, effectiveStrength());
  } else {
    const std::vector<CGPoint> points(curve);
    applyBrightnessCurveToLayer(context, document, points.size(), points.data(), effectiveStrength());
  }
}

CGContextRef ODImageEffectBrightnessWithCurve::createContextApplyToContext(CGContextRef context) const {
  // An unusable curve leaves the pixels as they are, but the context is still retained, so the
  // caller's release stays balanced.
  if (curveIsUsable()) ODEffectsBridge::applyBrightness(effectiveStrength(), curve, context);
  return CGContextRetain(context);
}

void ODImageEffectBrightnessWithCurve::encodeSettings(KeyedArchiver& coder) const {
  coder.encodeInteger(brightness, "od:BrightnessAmount");
  coder.encodeObjectArray(archivedPoints(curve), "od:BrightnessCurve");
}

void ODImageEffectBrightnessWithCurve::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  brightness = coder.decodeInteger("od:BrightnessAmount");
  // An archive without points gives an empty curve, which curveIsUsable refuses, so such an effect
  // changes nothing.
  curve = pointsFromArchive(coder, "od:BrightnessCurve");
}

// ---- 3: levels ----------------------------------------------------------------------------

double ODImageEffectLevels::validateMedium(double proposed) const {
  // The knob's position between the black and white points stands for the gamma: 2 lies at the
  // black point, 1 in the middle, 0 at the white point.
  const double lo = double(boundedOperand(low)), hi = double(boundedOperand(high));
  // Without two levels between the points there is no knob position to validate with.
  if (!(hi - lo >= 2) || !std::isfinite(proposed)) return proposed;
  // Turns the gamma into a level, keeps that at least one level away from either end, and turns it
  // back. With 0 and 255, a proposed 1 sits at 127.5 and stays 1; a proposed 2 would sit at 0,
  // moves to 1 and comes back as about 1.992.
  double p = (2 * lo + (hi - lo) * (2 - proposed)) / 2;
  if (p < lo + 1) p = lo + 1;
  else if (p > hi - 1) p = hi - 1;
  return 2 - 2 * (p - lo) / (hi - lo);
}

// The stored levels stay as they are; this limited copy is what both apply methods use. The two
// output levels are limited separately and not put in order, so the output black may lie above the
// output white.
ODImageEffectLevels::Values ODImageEffectLevels::effectiveValues() const {
  auto level = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, 0, 255)); };
  Values v{level(low), level(high), level(outLow), level(outHigh), medium};
  // The input white stays above the black, so that the table never divides by zero.
  if (v.high <= v.low) {
    // White is pushed up to one above black: 200 and 100 become 200 and 201. At 255 there is no
    // room above, so black steps down first and the pair becomes 254 and 255.
    if (v.low >= 255) v.low = 254;
    v.high = v.low + 1;
  }
  // Zero, negative and non-finite values become the neutral 1.0 before the limits apply; otherwise
  // a gamma of 0 would end as 0.01 and a NaN would pass through the clamp.
  if (!std::isfinite(v.gamma) || v.gamma <= 0) v.gamma = 1.0;
  v.gamma = std::clamp(v.gamma, 0.01, 10.0);
  return v;
}

bool ODImageEffectLevels::hasNonDefaultSettings() const {
  return low != lowDefaultValue() || !(medium == mediumDefaultValue()) || high != highDefaultValue() ||
         outLow != outLowDefaultValue() || outHigh != outHighDefaultValue();
}

// The keys are taken one by one with no check between them, so a file may leave black above white;
// effectiveValues sorts that out on use.
void ODImageEffectLevels::readFromXMP(const ODXMPMetaData& xmp) {
  if (const auto v = readInteger(xmp, "od:LevelsInLow")) low = *v;
  if (const auto v = readDouble(xmp, "od:LevelsInMedium")) medium = *v;
  if (const auto v = readInteger(xmp, "od:LevelsInHigh")) high = *v;
  if (const auto v = readInteger(xmp, "od:LevelsOutLow")) outLow = *v;
  if (const auto v = readInteger(xmp, "od:LevelsOutHigh")) outHigh = *v;
}

void ODImageEffectLevels::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  setOrRemove(xmp, "od:LevelsInLow", integerText(low), low == lowDefaultValue());
  setOrRemove(xmp, "od:LevelsInHigh", integerText(high), high == highDefaultValue());
  setOrRemove(xmp, "od:LevelsOutLow", integerText(outLow), outLow == outLowDefaultValue());
  setOrRemove(xmp, "od:LevelsOutHigh", integerText(outHigh), outHigh == outHighDefaultValue());
  // The gamma goes through text with six decimals, so a value such as 1.23456789 comes back as
  // 1.234568.
  setOrRemove(xmp, "od:LevelsInMedium", doubleText(medium), medium == mediumDefaultValue());
}

void ODImageEffectLevels::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectLevels>(other, kEffectLevels);
  if (!o) return;
  ODImageEffectBase::update(other);
  low = o->low;
  medium = o->medium;
  high = o->high;
  outLow = o->outLow;
  outHigh = o->outHigh;
}

void ODImageEffectLevels::reset() {
  ODImageEffectBase::reset();
  low = lowDefaultValue();
  medium = mediumDefaultValue();
  high = highDefaultValue();
  outLow = outLowDefaultValue();
  outHigh = outHighDefaultValue();
}

// A picture without film frames is changed once. For a film, the result must be stored back into a
// frame, either the current one or, if the parameter record asks for it, each frame in turn.
void ODImageEffectLevels::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  const Values v = effectiveValues();
  auto levels = [&] { applyLevelsToDoc(context, document, v.low, v.high, v.outLow, v.outHigh, v.gamma); };
  if (!isDocFilmLikeGIF(document)) {
    levels();
    return;
  }
  // Remembered because the loop below moves through the film; the last line selects this frame
  // again.
  const SInt64 current = getDocCurrentFilmFrame(document);
  // Without a context or a parameter record the setting cannot be read, and just the current frame
  // is changed.
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (p && getParamAppliesLevelsForAllFrames(p)) {
    const SInt64 count = getDocFilmFrameCount(document);
    for (SInt64 frame = 0; frame < count; ++frame) {
      // The three steps belong together in this order: selecting a frame makes it the image that
      // is worked on, and the changed image has to be stored before the next pass selects another.
      selectDocFilmFrameSilently(document, frame);
      levels();
      storeImageIntoCurrentFilmFrame(context, document);
    }
  } else {
    levels();
    storeImageIntoCurrentFilmFrame(context, document);
  }
  selectDocFilmFrameSilently(document, current);
}

CGContextRef ODImageEffectLevels::createContextApplyToContext(CGContextRef context) const {
  const Values v = effectiveValues();
  // The bridge takes the gamma between the two input levels, while the document call above takes
  // it last.
  ODEffectsBridge::applyLevelsForContext(context, v.low, v.gamma, v.high, v.outLow, v.outHigh, nullptr);
  return CGContextRetain(context);
}

void ODImageEffectLevels::encodeSettings(KeyedArchiver& coder) const {
  coder.encodeInteger(low, "od:LevelsInLow");
  coder.encodeDouble(medium, "od:LevelsInMedium");
  coder.encodeInteger(high, "od:LevelsInHigh");
  coder.encodeInteger(outLow, "od:LevelsOutLow");
  coder.encodeInteger(outHigh, "od:LevelsOutHigh");
}

// A missing key gives 0, even for the white points and the gamma; effectiveValues then still
// yields a white above the black and a gamma of 1.0.
void ODImageEffectLevels::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  low = coder.decodeInteger("od:LevelsInLow");
  medium = coder.decodeDouble("od:LevelsInMedium");
  high = coder.decodeInteger("od:LevelsInHigh");
  outLow = coder.decodeInteger("od:LevelsOutLow");
  outHigh = coder.decodeInteger("od:LevelsOutHigh");
}

// ---- 4: highlights and shadows --------------------------------------------------------------

bool ODImageEffectHighlightsShadows::amountsAreUsable() const {
  // Amounts beyond 100 either way are not limited but refused, and one bad amount stops both:
  // highlights of 120 with shadows of 30 change nothing.
  return std::isfinite(highlights) && std::isfinite(shadows) && std::abs(highlights) <= 100 && std::abs(shadows) <= 100;
}

bool ODImageEffectHighlightsShadows::hasNonDefaultSettings() const {
  return !(highlights == highlightsDefaultValue()) || !(shadows == shadowsDefaultValue());
}

// The amounts are stored without a range check; amountsAreUsable decides when the effect is
// applied.
void ODImageEffectHighlightsShadows::readFromXMP(const ODXMPMetaData& xmp) {
  if (const auto v = readDouble(xmp, "od:Highlights")) highlights = *v;
  if (const auto v = readDouble(xmp, "od:Shadows")) shadows = *v;
}

void ODImageEffectHighlightsShadows::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  setOrRemove(xmp, "od:Highlights", doubleText(highlights), highlights == highlightsDefaultValue());
  setOrRemove(xmp, "od:Shadows", doubleText(shadows), shadows == shadowsDefaultValue());
}

void ODImageEffectHighlightsShadows::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectHighlightsShadows>(other, kEffectHighlightsShadows);
  if (!o) return;
  ODImageEffectBase::update(other);
  highlights = o->highlights;
  shadows = o->shadows;
}

void ODImageEffectHighlightsShadows::reset() {
  ODImageEffectBase::reset();
  highlights = highlightsDefaultValue();
  shadows = shadowsDefaultValue();
}

// Uses the same test as the preview method below, so an amount that one path refuses has no effect
// in the other.
void ODImageEffectHighlightsShadows::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  if (amountsAreUsable()) applyHighlightsShadowsToLayer(context, document, highlights, shadows);
}

CGContextRef ODImageEffectHighlightsShadows::createContextApplyToContext(CGContextRef context) const {
  if (amountsAreUsable()) ODEffectsBridge::applyHighlightsShadowsForContext(context, highlights, shadows);
  return CGContextRetain(context);
}

void ODImageEffectHighlightsShadows::encodeSettings(KeyedArchiver& coder) const {
  coder.encodeDouble(highlights, "od:Highlights");
  coder.encodeDouble(shadows, "od:Shadows");
}

void ODImageEffectHighlightsShadows::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  highlights = coder.decodeDouble("od:Highlights");
  shadows = coder.decodeDouble("od:Shadows");
}

// ---- 5: white correction --------------------------------------------------------------------

bool ODImageEffectWhiteCorrection::effectiveColor(double rgb[3]) const {
  // Without a colour there is nothing to correct, which callers must read from the return value.
  if (!color) return false;
  // A colour in a white space has one component, which serves as red, green and blue alike: white
  // 0.8 gives (0.8, 0.8, 0.8).
  const bool white =
      color->space == ArchivedColor::Space::calibratedWhite || color->space == ArchivedColor::Space::deviceWhite;
  const double c[3] = {white ? color->white : color->red, white ? color->white : color->green,
                       white ? color->white : color->blue};
  for (int i = 0; i < 3; ++i) {
    // A non-finite component fails the whole colour. Earlier entries of rgb may already be filled
    // by then, so the array counts only when true is returned.
    if (!std::isfinite(c[i])) return false;
    rgb[i] = std::clamp(c[i], 0.0, 1.0);
  }
  return true;
}

// Each step that fails returns with the present colour unchanged. Base64 uses four characters for
// three bytes, so the text limit is a third of the byte limit, plus one group for the remainder,
// times four; a limit of 3000 bytes would allow 4004 characters.
void ODImageEffectWhiteCorrection::readFromXMP(const ODXMPMetaData& xmp) {
  std::string text;
  if (!xmp.getString(&text, "od:WhiteColor", ns())) return;
  // The archive comes from the file: its size is checked before it is decoded, and it
  // is opened only when it names nothing but a colour.
  if (text.size() > (kMaxColorArchiveBytes / 3 + 1) * 4) return;
  const auto bytes = base64DecodedData(text);
  if (!bytes || bytes->empty()) return;
  // Collected in a local first, so that a failed decode or an object that is not a colour does not
  // clear the present one.
  std::shared_ptr<ArchivedColor> read;
  decodeTopLevelKeysOfClasses(*bytes, {"NSColor", "NSObject"}, [&](KeyedUnarchiver& coder) {
    read = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("od:WhiteColor"));
  });
  if (read) color = std::move(read);
}

void ODImageEffectWhiteCorrection::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  // The archive holds the colour as a general archivable object under a key of the same name as
  // the XMP property; base64 then makes the bytes fit for a text value.
  const std::shared_ptr<const ArchivableObject> stored = color;
  const auto bytes = KeyedArchiver::archivedDataWithTopLevelKeys(
      [&](KeyedArchiver& coder) { coder.encodeObject(stored, "od:WhiteColor"); });
  xmp.setProperty(base64EncodedString(bytes), "od:WhiteColor", ns());
}

void ODImageEffectWhiteCorrection::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectWhiteCorrection>(other, kEffectWhiteCorrection);
  if (!o) return;
  ODImageEffectBase::update(other);
  // Copies the pointer, not the colour, so both effects share one object afterwards. A new colour
  // should be assigned as a new object, since changing the shared one would show in both.
  color = o->color;
}

void ODImageEffectWhiteCorrection::reset() {
  ODImageEffectBase::reset();
  color.reset();
}

void ODImageEffectWhiteCorrection::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  double rgb[3];
  if (!effectiveColor(rgb)) return;
  // The kind of white point comes from the user defaults when the effect is applied and is not
  // stored with it, so the same effect can give different results under another preference.
  const int kind = int(standardUserDefaultInteger(context, "ODWhitePointKind"));
  correctWhiteWithColor(context, document, rgb[0], rgb[1], rgb[2], kind);
}

CGContextRef ODImageEffectWhiteCorrection::createContextApplyToContext(CGContextRef context) const {
  double rgb[3];
  // The preview receives the same limited colour as the document, but no kind of white point.
  if (effectiveColor(rgb)) ODEffectsBridge::applyWhiteCorrectionToContext(context, EffectColor{rgb[0], rgb[1], rgb[2]});
  return CGContextRetain(context);
}

void ODImageEffectWhiteCorrection::encodeSettings(KeyedArchiver& coder) const {
  coder.encodeObject(color, "od:WhiteColor");
}

void ODImageEffectWhiteCorrection::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  // A missing object or one of another class leaves a null colour, and the effect then applies
  // nothing.
  color = std::dynamic_pointer_cast<ArchivedColor>(coder.decodeObject("od:WhiteColor"));
}

// ---- 6: curves ------------------------------------------------------------------------------

namespace {
// Ties a channel's stored key to its curve, so that the three channels are read, written, copied
// and coded by the same loops.
struct ToneCurveKey {
  const char* key;
  std::vector<CGPoint> ODImageEffectCurves::*member;
};
constexpr ToneCurveKey kToneCurveKeys[] = {{"od:ToneCurveRed", &ODImageEffectCurves::redCurve},
                                           {"od:ToneCurveGreen", &ODImageEffectCurves::greenCurve},
                                           {"od:ToneCurveBlue", &ODImageEffectCurves::blueCurve}};

// An empty curve counts as straight, as does the exact line from (0,0) to (255,255). Further
// points on the diagonal do not: (0,0), (128,128), (255,255) counts as a changed curve.
bool isStraightLine(const std::vector<CGPoint>& c) {
  return c.empty() || (c.size() == 2 && c[0].x == 0 && c[0].y == 0 && c[1].x == 255 && c[1].y == 255);
}
}  // namespace

std::vector<CGPoint> ODImageEffectCurves::identityCurve() { return {CGPointMake(0, 0), CGPointMake(255, 255)}; }

// Judges the curves as stored, so an empty channel gives false here, although the apply methods
// put the straight line in its place first.
bool ODImageEffectCurves::curvesAreUsable() const {
  return std::all_of(std::begin(kToneCurveKeys), std::end(kToneCurveKeys),
                     [&](const ToneCurveKey& k) { return effectstorage::curveIsUsable(this->*k.member); });
}

bool ODImageEffectCurves::hasNonDefaultSettings() const {
  return std::any_of(std::begin(kToneCurveKeys), std::end(kToneCurveKeys),
                     [&](const ToneCurveKey& k) { return !isStraightLine(this->*k.member); });
}

// The point limit comes on top of the usual test, so this is stricter than what applying requires.
bool ODImageEffectCurves::isToneCurve(const std::vector<CGPoint>& points) {
  return points.size() <= kMaxCurvePoints && effectstorage::curveIsUsable(points);
}

void ODImageEffectCurves::readFromXMP(const ODXMPMetaData& xmp) {
  // A channel whose stored curve is malformed, too short or too long, out of range or
  // not ascending keeps its curve.
  for (const ToneCurveKey& k : kToneCurveKeys)
    if (auto points = readCurve(xmp, k.key, kMaxCurvePoints); points && isToneCurve(*points))
      this->*k.member = std::move(*points);
}

void ODImageEffectCurves::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  // Straight lines are written out too. readFromXMP keeps the present curve when none is stored,
  // so a line left out could not replace a bent curve in the reading effect.
  for (const ToneCurveKey& k : kToneCurveKeys) writeCurve(xmp, k.key, this->*k.member);
}

void ODImageEffectCurves::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectCurves>(other, kEffectCurves);
  if (!o) return;
  ODImageEffectBase::update(other);
  for (const ToneCurveKey& k : kToneCurveKeys) this->*k.member = o->*k.member;
}

void ODImageEffectCurves::reset() {
  ODImageEffectBase::reset();
  for (const ToneCurveKey& k : kToneCurveKeys) this->*k.member = identityCurve();
}

namespace {
// An empty curve (a channel the file left out) is the straight line.
std::vector<CGPoint> curveOrLine(const std::vector<CGPoint>& c) {
  // Lets one channel be adjusted while the others are missing; without the substitute the empty
  // curves would fail the test for two points and stop the effect.
  return c.empty() ? ODImageEffectCurves::identityCurve() : c;
}
}  // namespace

void ODImageEffectCurves::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  const auto r = curveOrLine(redCurve), g = curveOrLine(greenCurve), b = curveOrLine(blueCurve);
  // The three channels are applied together or not at all: one unusable curve leaves the other two
  // without effect as well.
  if (!effectstorage::curveIsUsable(r) || !effectstorage::curveIsUsable(g) || !effectstorage::curveIsUsable(b)) return;
  applyRGBCurvesToLayer(context, document, r, g, b);
}

CGContextRef ODImageEffectCurves::createContextApplyToContext(CGContextRef context) const {
  const auto r = curveOrLine(redCurve), g = curveOrLine(greenCurve), b = curveOrLine(blueCurve);
  if (effectstorage::curveIsUsable(r) && effectstorage::curveIsUsable(g) && effectstorage::curveIsUsable(b))
    ODEffectsBridge::applyRedCurve(r, g, b, context);
  return CGContextRetain(context);
}

void ODImageEffectCurves::encodeSettings(KeyedArchiver& coder) const {
  for (const ToneCurveKey& k : kToneCurveKeys) coder.encodeObjectArray(archivedPoints(this->*k.member), k.key);
}

// The curves are not checked on decoding. A missing one becomes empty and later counts as the
// straight line, while an unusable one stops the effect when it is applied.
void ODImageEffectCurves::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  for (const ToneCurveKey& k : kToneCurveKeys) this->*k.member = pointsFromArchive(coder, k.key);
}

// ---- 7: colour balance --------------------------------------------------------------------

namespace {
// Matched by position with values(): first the three shifts for the whole range, then three each
// for shadows, midtones and highlights, always cyan-red, magenta-green, yellow-blue. A change of
// order in one list must be made in the other, or settings would be stored under the wrong keys.
constexpr const char* kBalanceKeys[12] = {
    "od:ColorBalanceCyanRed",           "od:ColorBalanceMagentaGreen",
    "od:ColorBalanceYellowBlue",        "od:ColorBalanceShadowsCyanRed",
    "od:ColorBalanceShadowsMagentaGreen", "od:ColorBalanceShadowsYellowBlue",
    "od:ColorBalanceMidtonesCyanRed",   "od:ColorBalanceMidtonesMagentaGreen",
    "od:ColorBalanceMidtonesYellowBlue", "od:ColorBalanceHighlightsCyanRed",
    "od:ColorBalanceHighlightsMagentaGreen", "od:ColorBalanceHighlightsYellowBlue"};
constexpr const char* kPreserveLuminosityKey = "od:ColorBalancePreserveLuminosity";
}  // namespace

// The pointers lead into this very object, so writing through them changes the settings, and they
// must not outlive it.
std::array<double*, 12> ODImageEffectColorBalance::values() {
  return {&allCyanRed,       &allMagentaGreen,       &allYellowBlue,       &shadowsCyanRed,
          &shadowsMagentaGreen, &shadowsYellowBlue,  &midtonesCyanRed,     &midtonesMagentaGreen,
          &midtonesYellowBlue, &highlightsCyanRed,   &highlightsMagentaGreen, &highlightsYellowBlue};
}

std::array<const double*, 12> ODImageEffectColorBalance::values() const {
  // The cast lets the const form reuse the one list of members; the pointers are handed out as
  // const, so nothing is changed through them.
  auto v = const_cast<ODImageEffectColorBalance*>(this)->values();
  std::array<const double*, 12> out{};
  std::copy(v.begin(), v.end(), out.begin());
  return out;
}

// Adds the shift for the whole range to that of each tonal range and limits the sum to half either
// way. A whole-range cyan-red of 0.2 and a midtones cyan-red of 0.1 give 0.3 at index 3; 0.4 and
// 0.3 give 0.5.
std::array<double, 9> ODImageEffectColorBalance::effectiveShifts() const {
  const auto v = values();
  // Replaces non-finite numbers before adding: an infinity plus its opposite would be NaN, which
  // the clamp lets through, while 1 and -1 add up to 0.
  auto number = [](double x) { return std::isfinite(x) ? x : (std::isnan(x) ? 0.0 : (x > 0 ? 1.0 : -1.0)); };
  std::array<double, 9> out{};
  for (int range = 0; range < 3; ++range)
    for (int axis = 0; axis < 3; ++axis)
      out[range * 3 + axis] =
          std::clamp(number(*v[axis]) + number(*v[3 + range * 3 + axis]), -0.5, 0.5);
  return out;
}

std::vector<std::string> ODImageEffectColorBalance::keysForValuesToObserveForUndo() const {
  return {"isActive",          "allCyanRed",         "allMagentaGreen",      "allYellowBlue",
          "shadowsCyanRed",    "shadowsMagentaGreen", "shadowsYellowBlue",   "midtonesCyanRed",
          "midtonesMagentaGreen", "midtonesYellowBlue", "highlightsCyanRed", "highlightsMagentaGreen",
          "highlightsYellowBlue", "preserveLuminosity"};
}

bool ODImageEffectColorBalance::hasNonDefaultSettings() const {
  const auto v = values();
  // The luminosity switch is not looked at, since on its own, with no shift set, it does not make
  // the effect one to store or apply.
  return std::any_of(v.begin(), v.end(), [](const double* x) { return !(*x == defaultValue()); });
}

void ODImageEffectColorBalance::readFromXMP(const ODXMPMetaData& xmp) {
  auto v = values();
  for (int i = 0; i < 12; ++i)
    if (const auto d = readDouble(xmp, kBalanceKeys[i])) *v[i] = *d;
  std::string text;
  // Fetched as a string so that an absent key keeps the switch. A text that is present but not
  // "true" turns it off, which readTrue could not tell from a missing key.
  if (xmp.getString(&text, kPreserveLuminosityKey, ns())) preserveLuminosity = isTrueText(text);
}

void ODImageEffectColorBalance::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  const auto v = values();
  for (int i = 0; i < 12; ++i) setOrRemove(xmp, kBalanceKeys[i], doubleText(*v[i]), *v[i] == defaultValue());
  // Written in either state, because a missing key would leave the reading effect's own switch in
  // place.
  xmp.setProperty(boolText(preserveLuminosity), kPreserveLuminosityKey, ns());
}

void ODImageEffectColorBalance::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectColorBalance>(other, kEffectColorBalance);
  if (!o) return;
  ODImageEffectBase::update(other);
  // Both arrays list the members in the same order, so equal indices mean the same setting on
  // either side.
  auto mine = values();
  const auto theirs = o->values();
  for (int i = 0; i < 12; ++i) *mine[i] = *theirs[i];
  preserveLuminosity = o->preserveLuminosity;
}

void ODImageEffectColorBalance::reset() {
  ODImageEffectBase::reset();
  for (double* x : values()) *x = defaultValue();
  preserveLuminosity = true;
}

// There is no test for usable values as in the curve effects: effectiveShifts always yields nine
// finite numbers within the limits.
void ODImageEffectColorBalance::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  const auto shifts = effectiveShifts();
  applyColorBalanceToLayer(context, document, preserveLuminosity, shifts.data());
}

CGContextRef ODImageEffectColorBalance::createContextApplyToContext(CGContextRef context) const {
  const auto shifts = effectiveShifts();
  ODEffectsBridge::applyColorBalanceForContext(context, shifts.data(), preserveLuminosity);
  return CGContextRetain(context);
}

void ODImageEffectColorBalance::encodeSettings(KeyedArchiver& coder) const {
  const auto v = values();
  for (int i = 0; i < 12; ++i) coder.encodeDouble(*v[i], kBalanceKeys[i]);
  coder.encodeBool(preserveLuminosity, kPreserveLuminosityKey);
}

// A missing luminosity key gives false here, unlike reset, which turns the switch on.
void ODImageEffectColorBalance::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  auto v = values();
  for (int i = 0; i < 12; ++i) *v[i] = coder.decodeDouble(kBalanceKeys[i]);
  preserveLuminosity = coder.decodeBool(kPreserveLuminosityKey);
}

// ---- 8: sharpen edges ---------------------------------------------------------------------

int ODImageEffectSharpenEdges::effectiveSharpness() const { return narrowed(sharpness); }

// Amount and method are taken as stored; the amount is narrowed to an int when it is used.
void ODImageEffectSharpenEdges::readFromXMP(const ODXMPMetaData& xmp) {
  if (const auto v = readInteger(xmp, "od:Sharpness")) sharpness = *v;
  if (const auto v = readInteger(xmp, "od:SharpMethod")) method = *v;
}

void ODImageEffectSharpenEdges::writeToXMP(ODXMPMetaData& xmp) const {
  appendOrder(xmp);
  setOrRemove(xmp, "od:Sharpness", integerText(sharpness), sharpness == sharpnessDefaultValue());
  // The method is removed at its default independently of the amount, so either key can stand
  // alone in the file.
  setOrRemove(xmp, "od:SharpMethod", integerText(method), method == methodDefaultValue());
}

void ODImageEffectSharpenEdges::update(const ODImageEffectBase& other) {
  const auto* o = sameType<ODImageEffectSharpenEdges>(other, kEffectSharpenEdges);
  if (!o) return;
  ODImageEffectBase::update(other);
  sharpness = o->sharpness;
  method = o->method;
}

void ODImageEffectSharpenEdges::reset() {
  ODImageEffectBase::reset();
  sharpness = sharpnessDefaultValue();
  method = methodDefaultValue();
}

void ODImageEffectSharpenEdges::applyToBildPtr(ODDocumentData* document, ODBContextManager* context) const {
  // Zero and negative amounts are accepted as settings but sharpen nothing; the preview method
  // makes the same test.
  if (effectiveSharpness() <= 0) return;
  sharpenEdgesInDoc(context, document, effectiveSharpness(), isNormalMethod());
}

CGContextRef ODImageEffectSharpenEdges::createContextApplyToContext(CGContextRef context) const {
  // The bridge takes the method as 1.0 or 0.0, where the document call takes the same choice as a
  // bool.
  if (effectiveSharpness() > 0)
    ODEffectsBridge::applySharpenEdgesForContext(context, effectiveSharpness(), isNormalMethod() ? 1.0 : 0.0);
  return CGContextRetain(context);
}

void ODImageEffectSharpenEdges::encodeSettings(KeyedArchiver& coder) const {
  coder.encodeInteger(sharpness, "od:Sharpness");
  coder.encodeInteger(method, "od:SharpMethod");
}

void ODImageEffectSharpenEdges::decodeSettings(KeyedUnarchiver& coder) {
  ODImageEffectBase::decodeSettings(coder);
  sharpness = coder.decodeInteger("od:Sharpness");
  method = coder.decodeInteger("od:SharpMethod");
}

}  // namespace od
