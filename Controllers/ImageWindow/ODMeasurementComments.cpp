/*
 * Turns caliper and angle measurements into text and appends it to the image's comment. For a
 * rectangle, addMeasurementComment reads the settings, commentForRect labels the text that
 * commentForSize makes, and appendToComment writes it. The text functions depend only on their
 * arguments and the localised strings, so they can run without a window; the functions that take a
 * window do nothing, or answer none, when it has no image.
 */
#include "Controllers/ImageWindow/ODMeasurementComments.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowPalettes.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// printf into a string of whatever length the values need.
template <typename... Args>
std::string formatted(const std::string& format, Args... args) {
  // The first call writes nothing and only returns the length, so the buffer fits exactly. The
  // arguments must match the format's conversions, which the compiler cannot check in a format
  // known only at run time.
  const int n = std::snprintf(nullptr, 0, format.c_str(), args...);
  if (n <= 0) return {};
  // One more place for the terminating zero, which the returned string leaves out.
  std::vector<char> text(std::size_t(n) + 1);
  std::snprintf(text.data(), text.size(), format.c_str(), args...);
  return std::string(text.data(), std::size_t(n));
}

// A localised format with one %@ for a text already made: the text goes in as it is.
std::string withText(const char* key, const std::string& text) {
  std::string format = getLocalizedString(key);
  const std::size_t at = format.find("%@");
  // A translation without the placeholder is returned alone, without the measured text.
  if (at == std::string::npos) return format;
  return format.substr(0, at) + text + format.substr(at + 2);
}

}  // namespace

std::string currentUnitForComment(std::int32_t unit) {
  static const char* const names[] = {"pixel", "mm", "cm", "inch", "point", "pica", "\u00b5m", "m", "nm"};
  // Codes start at 1 and the table at 0. An unknown code gives a blank, so its measurement ends in
  // two blanks, as in "5.00  ".
  if (unit < 1 || unit > 9) return " ";
  return names[unit - 1];
}

std::optional<std::string> commentForSize(const ODMeasurementSettings& settings, CGSize size) {
  // For numbers only the unit is empty, but the blank before it in the formats stays: "10.00 \n".
  const std::string unit = settings.onlyNumbers ? std::string() : currentUnitForComment(settings.unit);
  const double s = settings.unitsPerPixel, w = size.width, h = size.height;
  // The length in single precision, as the measurement has always been given.
  const float length = std::sqrt(float(w * w + h * h));
  // Lengths take the scale once and areas twice: 30 x 40 pixels at 0.5 units per pixel are 1200 *
  // 0.25 = 300. The radius is half the width, whatever the height: 30 pixels at 0.5 give 7.50.
  switch (settings.mode) {
    case 1: return formatted("%.2f pixel = %.2f %s\n", double(length), double(length) * s, unit.c_str());
    case 2: return formatted("%.2f %s\n", double(length) * s, unit.c_str());
    case 3:
    case 5: return formatted("%.2f %s^2\n", w * h * s * s, unit.c_str());
    case 4: return formatted("%.2f %s\n", w * 0.5 * s, unit.c_str());
    default: return std::nullopt;
  }
}

std::optional<std::string> commentForRect(const ODMeasurementSettings& settings, CGRect rect,
                                          const std::function<ODMeasuredPixels(CGRect)>& pixelsInRect) {
  std::optional<std::string> c = commentForSize(settings, rect.size);
  if (!c) return c;
  switch (settings.mode) {
    case 1: return settings.onlyNumbers ? *c : withText("Calibrate:\t%@", *c);
    case 2: return settings.onlyNumbers ? *c : withText("Line length:\t%@", *c);
    case 3: return settings.onlyNumbers ? *c : withText("Rectangle area:\t%@", *c);
    case 4: return settings.onlyNumbers ? *c : withText("Circle radius:\t%@", *c);
    // The statistics keep their labels even for numbers only; that setting just drops the unit
    // from the area.
    case 5: {
      // Without a callback the statistics read as zeros.
      const ODMeasuredPixels p = pixelsInRect ? pixelsInRect(rect) : ODMeasuredPixels{};
      // Built in two steps: the localised %@ becomes %s, and the result then serves as the printf
      // format. A translation must therefore keep the number conversions in this order. The
      // measured text brings its own line end, so an empty line follows the area.
      const std::string format = withText(
          "Rectangle area:\t%@\nX0:\t%.0f pixel\nY0:\t%.0f pixel\nX1:\t%.0f pixel\nY1:\t%.0f pixel\nMin:\t%i\nMax:\t%i\nMean:\t%.2f\n",
          "%s");
      // The measured text is handed in as a value so that a '%' in it stays a character.
      return formatted(format, c->c_str(), rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width,
                       rect.origin.y + rect.size.height, int(p.minimum), int(p.maximum), p.mean);
    }
    default: return c;
  }
}

std::optional<ODMeasurementSettings> measurementSettingsOf(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return std::nullopt;
  ODMeasurementSettings settings;
  settings.mode = data->caliperRuleMode();
  settings.unit = data->caliperRuleUnit();
  settings.unitsPerPixel = data->caliperRuleUserUnitScale();
  // Comes from the user defaults, unlike the other three settings, which belong to the image.
  settings.onlyNumbers = UserDefaults::standardUserDefaults().boolForKey("ODMeasureOnlyNumbers");
  return settings;
}

namespace {

void appendToComment(ODImageDocumentWindowController& window, const std::string& text, bool ownLine) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  if (!infoPaletteShown()) showInfoPaletteForWindow(window);
  // An image without a comment is treated as having an empty one.
  std::string comment = data->comment().value_or("");
  // Adds a line end only where the existing text lacks one, so no empty lines build up and a first
  // entry starts at the top.
  if (ownLine && !comment.empty() && comment.back() != '\n') comment += '\n';
  data->setComment(comment + text);
}

}  // namespace

void addMeasurementComment(ODImageDocumentWindowController& window, CGRect rect) {
  auto data = window.state().imageDocumentData();
  // A copy taken before the mode changes below, so a calibration is still written as one.
  const auto settings = measurementSettingsOf(window);
  if (!data || !settings) return;
  // Called only in the statistics mode, so the other modes never read the pixels.
  const auto text = commentForRect(*settings, rect, [&data](CGRect r) {
    ODMeasuredPixels p;
    data->getMin(&p.minimum, &p.maximum, &p.mean, r);
    return p;
  });
  // After a calibration the next measurement is a length in the new unit.
  if (settings->mode == 1) data->setCaliperRuleMode(2);
  if (text) appendToComment(window, *text, true);
}

// Passes false for ownLine, so the angle directly follows the last character of the comment.
void addAngleComment(ODImageDocumentWindowController& window, double degrees) {
  appendToComment(window, formatted("%.2f%s\n", degrees, "\u00b0"), false);
}

}  // namespace od
