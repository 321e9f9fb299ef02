/*
 * Copies the slide settings from the user defaults into one object, then answers from those fields
 * how large a picture is drawn and how its metadata text looks. The constructor calls refresh and
 * then sets the start time; a later refresh leaves the start time alone, which resetTime moves.
 * Stored numbers and colours pass through helpers that replace missing or unusable values. The
 * background colour has no field and goes to the defaults at each call.
 */
#include "SlideShow/ODSlideGenerationInfo.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

/// Seconds between 1970 and the reference date of absolute times (1 January 2001).
constexpr double kSecondsFrom1970To2001 = 978307200.0;

UserDefaults& slideDefaults() { return UserDefaults::standardUserDefaults(); }

}  // namespace

ODRGBAColor ODSlideGenerationInfo::storedColor(const char* key, ODRGBAColor fallback) {
  const std::optional<PropertyValue::Data> data = slideDefaults().dataForKey(key);
  if (!data) return fallback;
  // The cast gives null for a failed decode as well as for an object of another type, so the one
  // test below covers both.
  auto colour = std::dynamic_pointer_cast<ArchivedColor>(unarchiveObjectOfClasses(*data, {"NSColor"}));
  if (!colour) return fallback;
  // The finite test has to come first, because std::clamp hands NaN back unchanged. An infinite
  // component becomes 0, not 1.
  const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
  // A colour in a white space carries one grey value, which is repeated: white 0.5 becomes red,
  // green and blue 0.5.
  if (colour->space == ArchivedColor::Space::calibratedWhite || colour->space == ArchivedColor::Space::deviceWhite)
    return {unit(colour->white), unit(colour->white), unit(colour->white), unit(colour->alpha)};
  return {unit(colour->red), unit(colour->green), unit(colour->blue), unit(colour->alpha)};
}

namespace {

/// A stored number, else the fallback.
double slideNumberForKey(const char* key, double fallback) {
  // doubleForKey gives 0 for a missing key too, so the object is looked up first to tell a stored
  // 0 from nothing stored.
  const PropertyValue value = slideDefaults().objectForKey(key);
  if (value.isNull()) return fallback;
  const double d = slideDefaults().doubleForKey(key);
  return std::isfinite(d) ? d : fallback;
}

}  // namespace

double ODSlideGenerationInfo::absoluteTimeNow() {
  // This is the wall clock, so setting the system clock shifts the times measured from startTime.
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since1970).count() - kSecondsFrom1970To2001;
}

ODSlideGenerationInfo::ODSlideGenerationInfo() {
  refresh();
  startTime = absoluteTimeNow();
}

void ODSlideGenerationInfo::refresh() {
  UserDefaults& d = slideDefaults();
  showsMetadataOnSlide = d.boolForKey("ODSlideShowShowsMetadataOnSlide");
  showsFileName = d.boolForKey("ODSlideShowShowsFileName");
  showsPath = d.boolForKey("ODSlideShowShowsPath");
  showsExtension = d.boolForKey("ODSlideShowShowsExtension");
  showsDetails = d.boolForKey("ODSlideShowShowsDetails");
  // Not limited here: a number outside 0 to 7 ends in the default branch of imageScaleWithSize,
  // which draws at 1 × 1.
  screenMode = static_cast<int>(d.integerForKey("ODSlideShowScreenMode"));
  customScaleFactor = slideNumberForKey("ODSlideShowCustomScaleFactor", 100.0);
  // A scale that is not positive would place nothing (or a mirrored nothing): 100 %.
  if (!(customScaleFactor > 0)) customScaleFactor = 100.0;
  showsElapsedTime = d.boolForKey("ODSlideShowShowsElapsedTime");
  // boolForKey gives false for a missing key, so a setting that is on by default needs its own
  // test for absence.
  splineInterpolation = d.objectForKey("ODSlideshowBSplineInterpolation").isNull()
                            ? true
                            : d.boolForKey("ODSlideshowBSplineInterpolation");
  displayTiled = d.boolForKey("ODSlideshowTiledDisplay");
  metadataOnSlideWithNewLine = d.objectForKey("ODSlideMetadataOnSlideWithNewLine").isNull()
                                   ? true
                                   : d.boolForKey("ODSlideMetadataOnSlideWithNewLine");
  enhanceWithVelcronInSlideShow = d.boolForKey("ODSlideShowEnhanceWithVelcron");
  fileNameFontFamily = d.stringForKey("ODSlideShowFileNameFontFamily");
  fileNameFontSize = slideNumberForKey("ODSlideShowFileNameFontSize", 14.0);
  fileNameColor = storedColor("ODSlideShowFileNameColor", ODRGBAColor::white());
  metadataFontSize = slideNumberForKey("ODSlideShowMetadataFontSize", 12.0);
  metadataColor = storedColor("ODSlideShowMetadataColor", ODRGBAColor::white());
  convert3DMode = static_cast<long>(d.integerForKey("ODSlideshowConvert3DMode"));
}

void ODSlideGenerationInfo::resetTime() { startTime = absoluteTimeNow(); }

ODSlideScale ODSlideGenerationInfo::imageScaleWithSize(double w, double h, double W, double H) const {
  // A side of 0 takes the factor 1 instead of a division by zero.
  const double sx = w > 0 ? W / w : 1;
  const double sy = h > 0 ? H / h : 1;
  const double fit = std::min(sx, sy), fill = std::max(sx, sy);
  // Tested again although refresh has done so, because the field is public and can be set
  // afterwards.
  const double custom = (std::isfinite(customScaleFactor) && customScaleFactor > 0 ? customScaleFactor : 100.0) / 100;
  const bool larger = w > W || h > H;
  switch (screenMode) {
    case 0:
      return larger ? ODSlideScale{fit, fit} : ODSlideScale{};
    case 1:
      return {fit, fit};
    // Halving keeps to 1, 1/2, 1/4 and so on: 4000 × 3000 on 1920 × 1080 has a fit of 0.36, so s
    // goes 1, 0.5, 0.25. The lower bound ends the loop when the slide area has no height and fit
    // is 0.
    case 2: {
      if (!larger) return {};
      double s = 1;
      // Halving ends at a power of two not above fit (fit > 0 whenever the picture is larger).
      while (s > fit && s > 1e-9) s /= 2;
      return {s, s};
    }
    // The custom scale holds as long as both sides fit: 800 × 600 at 200 % would be 1200 high on
    // 1080, so it gets the fit of 1.8.
    case 3:
      return w * custom <= W && h * custom <= H ? ODSlideScale{custom, custom} : ODSlideScale{fit, fit};
    case 4:
      return {sx, sy};
    case 5:
      return {fill, fill};
    // Landscape and square pictures fill the area and may be cropped; upright ones are handled as
    // in mode 0.
    case 6:
      if (w >= h) return {fill, fill};
      return larger ? ODSlideScale{fit, fit} : ODSlideScale{};
    case 7:
      return {custom, custom};
    default:
      return {};
  }
}

AttributedString ODSlideGenerationInfo::getMetadataString(const ODOrderedDictionary& metadata) const {
  const std::string text = ODExifHelper::metadataStringFromDictionary(metadata, false, metadataOnSlideWithNewLine);
  // Returned without attributes, so that no run stands over an empty string.
  if (text.empty()) return AttributedString();
  auto attributes = std::make_shared<ODTextAttributes>();
  attributes->foregroundColor = metadataColor;
  attributes->font = ODFontDescription::systemFont(static_cast<float>(metadataFontSize));
  return AttributedString(text, attributes);
}

ODRGBAColor ODSlideGenerationInfo::backgroundColor() {
  return storedColor("ODSlideShowBackgroundColor", ODRGBAColor::black());
}

}  // namespace od
