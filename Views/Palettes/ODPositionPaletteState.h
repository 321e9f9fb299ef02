// What the position palette shows, without its widgets: the pointer in image pixels
// (rows counted from the top), the size of the selection being drawn (with diagonal,
// area and ratio for a rectangle), the colour a picker reads, a measurement text, and
// the selected text object. The image window pushes the values; the state formats them
// into the texts of its fields in the user's measurement unit at the image's resolution.
// Observers hear "isRectangleSelection", "color", "comment", "isTextPaletteVisible" and
// "contentHeight" around every change of what is shown, and "fields" around every
// writing of the fields. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;
class ODText;

class ODPositionPaletteState : public ODKeyValueObservable {
 public:
  /// A colour as red, green, blue and alpha in 0...1.
  using Color = std::array<double, 4>;

  /// The texts of the fields, as last written (fields of groups not touched keep theirs).
  struct Fields {
    std::string x, y, r, g, b, html, w, h, d, a, ratio, comment;
  };

  ODPositionPaletteState();

  // ---- What the window pushes ------------------------------------------------------
  /// Image point with the origin at the lower-left corner; (-1, -1) for none.
  void setPosition(CGPoint p);
  void setSelection(CGSize size);
  void setSelectionModeActive(bool on);
  void setRectangleSelection(bool on);
  void setColor(std::optional<Color> color);
  void setComment(std::optional<std::string> comment);
  void setSelectedText(const std::shared_ptr<ODText>& text);
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) { data_ = data; }
  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return data_.lock(); }
  /// The preferences' unit changed: the fields are written again.
  void measurementUnitsDidChange();

  // ---- What it shows ----------------------------------------------------------------
  bool isSelectionModeActive() const { return selectionModeActive_; }
  bool isRectangleSelection() const { return selectionModeActive_ && rectangleSelection_; }
  CGPoint position() const { return selectionModeActive_ ? CGPointMake(-1, -1) : position_; }
  CGSize selection() const { return selectionModeActive_ ? selection_ : CGSizeMake(0, 0); }
  const std::optional<Color>& color() const { return color_; }
  const std::optional<std::string>& comment() const { return comment_; }
  std::shared_ptr<ODText> selectedText() const { return selectedText_.lock(); }
  bool isTextPaletteVisible() const;
  /// The height the palette's content wants: 44, 88, 68 or 128.
  double contentHeight() const;
  const Fields& fields() const { return fields_; }
  /// The name of the preferences' unit, shown beside the lengths.
  std::string measurementUnits() const;

  // The keep-proportions switch of the text object group.
  bool isEnabledConstraints() const { return enabledConstraints_; }
  void setEnabledConstraints(bool on) { enabledConstraints_ = on; }

  // ---- Rules --------------------------------------------------------------------------
  /// The preferences' measurement unit (1 pixel ... 6 pica).
  static std::int64_t unit();
  /// Points per unit (1 for an unknown unit).
  static double pixelsInUnit(std::int64_t unit);
  /// The printf format of a unit's values; none for an unknown unit.
  static std::optional<std::string> formatForUnit(std::int64_t unit);
  /// Pixels in the unit at the resolution (dots per inch).
  static double unitValueFromPixelValue(double pixels, double dpi, std::int64_t unit);
  /// "#rrggbb" of the 8-bit components.
  static std::string htmlRepresentation(const Color& color);

  /// Writes the fields from the data.
  void updateValues();
  void clearAllData();

 private:
  void willChangeValueForAllKeys();
  void didChangeValueForAllKeys();

  bool selectionModeActive_ = false, rectangleSelection_ = false, enabledConstraints_ = false;
  CGPoint position_{0, 0};
  CGSize selection_{0, 0};
  std::optional<Color> color_;
  std::optional<std::string> comment_;
  std::weak_ptr<ODText> selectedText_;
  std::weak_ptr<ODImageDocumentDataBridge> data_;
  Fields fields_;
};

}  // namespace od
