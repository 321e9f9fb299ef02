/*
 * Holds what the position palette shows and turns raw pixels and colour components into display
 * text in the chosen unit. Setters drop values that change nothing, and those that switch the kind
 * of content announce the dependent keys before and after the change. Most then run updateValues,
 * which rewrites the text fields and announces "fields". Rectangle selection, colour and comment
 * exclude one another, while the selected text is kept beneath them and shows once they are gone.
 */
#include "Views/Palettes/ODPositionPaletteState.h"

#include <cmath>
#include <cstdio>

#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

std::string formatted(const std::string& format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format.c_str(), value);
  return text;
}

int component8(double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }
long component16(double v) { return std::lround(std::clamp(v, 0.0, 1.0) * 65535); }

}  // namespace

ODPositionPaletteState::ODPositionPaletteState() = default;

// Read afresh on each call; without a context or preferences it answers 1, pixels.
std::int64_t ODPositionPaletteState::unit() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  ODUserDefaultsBridge* prefs = context ? context->userDefaults() : nullptr;
  return prefs ? prefs->integerForKey("measurementUnits") : 1;
}

// Pixels per unit at 72 dpi, where a pixel equals a point; that is why points (5) share the
// default of 1 with pixels.
double ODPositionPaletteState::pixelsInUnit(std::int64_t unit) {
  switch (unit) {
    case 2: return 2.835;
    case 3: return 28.35;
    case 4: return 72.0;
    case 6: return 12.0;
    default: return 1.0;
  }
}

std::optional<std::string> ODPositionPaletteState::formatForUnit(std::int64_t unit) {
  switch (unit) {
    case 1: return "%.0f";
    case 2: return "%.1f";
    case 3:
    case 4: return "%.2f";
    case 5:
    case 6: return "%.1f";
    default: return std::nullopt;
  }
}

double ODPositionPaletteState::unitValueFromPixelValue(double pixels, double dpi, std::int64_t unit) {
  // Dividing by k gives the length at 72 dpi, and dividing by dpi / 72 corrects for the real
  // resolution. 300 pixels at 300 dpi in inches: 300 / 72 / 4.1667 = 1. Pixels ignore the
  // resolution.
  const double k = pixelsInUnit(unit);
  if (unit == 1) return pixels / k;
  // No resolution: lengths count as at 72 dpi rather than dividing by zero.
  return pixels / k / ((dpi > 0 ? dpi : 72.0) / 72.0);
}

// Two lowercase hex digits per component, whatever the depth of the image: 1, 0.5, 0 gives
// "#ff8000".
std::string ODPositionPaletteState::htmlRepresentation(const Color& color) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", component8(color[0]), component8(color[1]), component8(color[2]));
  return text;
}

std::string ODPositionPaletteState::measurementUnits() const {
  switch (unit()) {
    case 1: return "pixel";
    case 2: return "mm";
    case 3: return "cm";
    case 4: return "inch";
    case 5: return "point";
    case 6: return "pica";
    default: return {};
  }
}

bool ODPositionPaletteState::isTextPaletteVisible() const {
  return selectedText() && !isRectangleSelection() && !color_ && !comment_;
}

// The order of the tests matches the precedence in isTextPaletteVisible. The palette takes a
// change of this key as its cue to refresh and sizes itself from its layout.
double ODPositionPaletteState::contentHeight() const {
  if (isRectangleSelection() || color_) return 88;
  if (comment_) return 68;
  if (isTextPaletteVisible()) return 128;
  return 44;
}

// These keys go together because setting one kind of content clears the others. Each call needs
// its didChangeValueForAllKeys after the change.
void ODPositionPaletteState::willChangeValueForAllKeys() {
  for (const char* key : {"isRectangleSelection", "color", "comment", "isTextPaletteVisible", "contentHeight"})
    willChangeValueForKey(key);
}

void ODPositionPaletteState::didChangeValueForAllKeys() {
  for (const char* key : {"isRectangleSelection", "color", "comment", "isTextPaletteVisible", "contentHeight"})
    didChangeValueForKey(key);
}

// Announces nothing, so it must run between the two calls above. The selected text is left alone.
void ODPositionPaletteState::clearAllData() {
  rectangleSelection_ = false;
  color_.reset();
  comment_.reset();
}

void ODPositionPaletteState::setPosition(CGPoint p) {
  CGPoint next = CGPointMake(-1, -1);
  // (-1, -1) stands for no position and is passed on as it is. Otherwise y is flipped to count
  // from the opposite edge: in an image 100 high, 0 becomes 99. Without a document the height is
  // 0, y turns negative and the fields are blanked.
  if (p.x != -1 || p.y != -1) {
    const auto data = documentData();
    const double height = data ? double(data->imageHeight()) : 0;
    next = CGPointMake(p.x, height - p.y - 1);
  }
  if (selectionModeActive_) return;
  if (next.x == position_.x && next.y == position_.y) return;
  position_ = next;
  updateValues();
}

void ODPositionPaletteState::setSelection(CGSize size) {
  if (!selectionModeActive_) return;
  if (size.width == selection_.width && size.height == selection_.height) return;
  selection_ = size;
  updateValues();
}

void ODPositionPaletteState::setSelectionModeActive(bool on) {
  if (on == selectionModeActive_) return;
  willChangeValueForKey("isSelectionModeActive");
  willChangeValueForAllKeys();
  selectionModeActive_ = on;
  // Clearing here keeps a rectangle selection from outlasting the selection mode it depends on.
  clearAllData();
  didChangeValueForKey("isSelectionModeActive");
  didChangeValueForAllKeys();
}

void ODPositionPaletteState::setRectangleSelection(bool on) {
  if (!selectionModeActive_ || on == rectangleSelection_) return;
  willChangeValueForAllKeys();
  // Clears the flag as well, so the new value must be assigned after it; setColor and setComment
  // keep the same order.
  clearAllData();
  rectangleSelection_ = on;
  updateValues();
  didChangeValueForAllKeys();
}

void ODPositionPaletteState::setColor(std::optional<Color> color) {
  if (color == color_) return;
  willChangeValueForAllKeys();
  clearAllData();
  color_ = color;
  updateValues();
  didChangeValueForAllKeys();
}

void ODPositionPaletteState::setComment(std::optional<std::string> comment) {
  if (comment == comment_) return;
  willChangeValueForAllKeys();
  clearAllData();
  comment_ = std::move(comment);
  updateValues();
  didChangeValueForAllKeys();
}

void ODPositionPaletteState::setSelectedText(const std::shared_ptr<ODText>& text) {
  // The text is held weakly, so this state does not keep it alive. No fields are recomputed, as
  // the palette reads the text's rectangle and angle itself.
  if (text == selectedText_.lock()) return;
  willChangeValueForAllKeys();
  selectedText_ = text;
  didChangeValueForAllKeys();
}

void ODPositionPaletteState::measurementUnitsDidChange() {
  willChangeValueForKey("measurementUnits");
  updateValues();
  didChangeValueForKey("measurementUnits");
}

// Rewrites only the fields of the current content; the others keep their last text while their
// groups are hidden.
void ODPositionPaletteState::updateValues() {
  willChangeValueForKey("fields");
  const std::int64_t u = unit();
  // An unknown unit is shown as pixels.
  const std::string f = formatForUnit(u).value_or("%.0f");
  const auto data = documentData();
  const double xDpi = data ? data->imageXDpi() : 72, yDpi = data ? data->imageYDpi() : 72;
  if (selectionModeActive_) {
    const double w = unitValueFromPixelValue(selection_.width, xDpi, u);
    const double h = unitValueFromPixelValue(selection_.height, yDpi, u);
    fields_.w = formatted(f, w);
    fields_.h = formatted(f, h);
    if (rectangleSelection_) {
      // Width and height are already in the unit, each converted with its own resolution, so the
      // diagonal holds for unequal ones too: 3 by 4 gives 5. The area is in square units.
      fields_.d = formatted(f, std::sqrt(double(float(w * w + h * h))));
      fields_.a = formatted(f, w * h);
      // A height of 0 leaves the ratio empty instead of dividing by it.
      fields_.ratio = h != 0 ? formatted("%.2f", w / h) : std::string();
    }
  } else if (position_.x >= 0 && position_.y >= 0) {
    fields_.x = formatted(f, unitValueFromPixelValue(position_.x, xDpi, u));
    fields_.y = formatted(f, unitValueFromPixelValue(position_.y, yDpi, u));
  } else {
    fields_.x.clear();
    fields_.y.clear();
  }
  if (color_) {
    const Color& c = *color_;
    // Documents with 16 bits per component show 0 to 65535, all others 0 to 255; the HTML value
    // stays 8-bit in both cases.
    if (data && data->bitsPerComponent() == 16) {
      fields_.r = std::to_string(component16(c[0]));
      fields_.g = std::to_string(component16(c[1]));
      fields_.b = std::to_string(component16(c[2]));
    } else {
      fields_.r = std::to_string(component8(c[0]));
      fields_.g = std::to_string(component8(c[1]));
      fields_.b = std::to_string(component8(c[2]));
    }
    fields_.html = htmlRepresentation(c);
  }
  if (comment_) fields_.comment = *comment_;
  didChangeValueForKey("fields");
}

}  // namespace od
