// Text attributes as the interface's drawn labels use them, without a toolkit: font,
// alignment, line breaking, colour and shadow. The widgets turn them into their
// toolkit's text format when they draw.
#pragma once

#include <compare>
#include <memory>
#include <optional>
#include <string>

namespace od {

/// A colour with components from 0 to 1.
struct ODRGBAColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  static ODRGBAColor white() { return {1, 1, 1, 1}; }
  /// The system's gray: 50 % white.
  static ODRGBAColor gray() { return {0.5, 0.5, 0.5, 1}; }
  friend bool operator==(const ODRGBAColor&, const ODRGBAColor&) = default;
};

/// The sizes of controls; each has its system font size.
enum class ODControlSize { regular, small, mini };
/// 13, 11 and 9 points.
double systemFontSizeForControlSize(ODControlSize size);

struct ODFontDescription {
  /// Empty for the system font.
  std::string family;
  double pointSize = 13;
  static ODFontDescription systemFont(double pointSize) { return {{}, pointSize}; }
  friend auto operator<=>(const ODFontDescription&, const ODFontDescription&) = default;
};

enum class ODTextAlignment { natural, left, center, right };
enum class ODLineBreakMode { wordWrapping, truncatingTail, truncatingMiddle };

struct ODTextShadow {
  double offsetX = 0, offsetY = 0, blurRadius = 0;
  ODRGBAColor color;
  friend bool operator==(const ODTextShadow&, const ODTextShadow&) = default;
};

/// A paragraph style's two settings the labels use.
struct ODParagraphStyle {
  ODTextAlignment alignment = ODTextAlignment::natural;
  ODLineBreakMode lineBreakMode = ODLineBreakMode::wordWrapping;
  friend bool operator==(const ODParagraphStyle&, const ODParagraphStyle&) = default;
};

/// Each attribute is present or not, as in an attribute dictionary.
struct ODTextAttributes {
  std::optional<ODFontDescription> font;
  std::optional<ODParagraphStyle> paragraphStyle;
  std::optional<ODRGBAColor> foregroundColor;
  std::optional<ODTextShadow> shadow;
  friend bool operator==(const ODTextAttributes&, const ODTextAttributes&) = default;
};

/// A text with its attributes.
struct ODAttributedString {
  std::string string;
  std::shared_ptr<const ODTextAttributes> attributes;
  friend bool operator==(const ODAttributedString& a, const ODAttributedString& b) {
    return a.string == b.string && (a.attributes == b.attributes || (a.attributes && b.attributes &&
                                                                      *a.attributes == *b.attributes));
  }
};

/// The shadow the labels of the classic look carry: the system shadow colour (black at
/// a third), offset 0 by 1, blur 1. The graphics presets' standard text shadow is made
/// from it.
ODTextShadow standardTextShadowForLabels();
/// The centred paragraph style with tail truncation; the graphics presets share it.
ODParagraphStyle centerTextAlignmentStyleForLabels();

// The three shared attribute sets. Each is made on first use and kept for the life of
// the process.

/// Mini system font, centred, white, and the standard shadow only when the appearance
/// was not flat when the set was first made.
std::shared_ptr<const ODTextAttributes> attributesDictionaryForPopupModeText();
/// The font, white, the standard shadow; one set per font.
std::shared_ptr<const ODTextAttributes> attributesDictionaryForWhileLabelTextForFont(const ODFontDescription& font);
/// System gray, lines truncated at the tail.
std::shared_ptr<const ODTextAttributes> attributesDictionaryForBatchLabel();

}  // namespace od
