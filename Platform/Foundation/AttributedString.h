// Styled text without a toolkit: a UTF-8 string whose characters carry attributes in
// runs (font, colour, paragraph style, shadow, underline, kerning, stroke). Archived as the
// keyed archives of other programs keep attributed strings ("NSAttributedString": the
// text under "NSString", one attribute dictionary or an array of them under
// "NSAttributes", and with several runs the run table "NSAttributeInfo": LEB128 pairs
// of run length in UTF-16 units and dictionary index).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"

namespace od {

/// A colour with components from 0 to 1.
struct ODRGBAColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  static ODRGBAColor white() { return {1, 1, 1, 1}; }
  static ODRGBAColor black() { return {0, 0, 0, 1}; }
  /// The system's gray: 50 % white.
  static ODRGBAColor gray() { return {0.5, 0.5, 0.5, 1}; }
  friend bool operator==(const ODRGBAColor&, const ODRGBAColor&) = default;
};

/// The font traits, with the bit values of the text drawing layer's symbolic traits.
inline constexpr std::uint32_t kODFontItalicTrait = 1u << 0;
inline constexpr std::uint32_t kODFontBoldTrait = 1u << 1;

struct ODFontDescription {
  /// Empty for the system font.
  std::string family;
  double pointSize = 13;
  /// kODFontItalicTrait, kODFontBoldTrait.
  std::uint32_t traits = 0;
  static ODFontDescription systemFont(double pointSize) { return {{}, pointSize, 0}; }
  /// The font's name as archives keep it: the family, with "-Bold", "-Italic" or
  /// "-BoldItalic" for the traits.
  std::string fontName() const;
  /// The description of an archived font name (the suffixes above give the traits).
  static ODFontDescription fromFontName(const std::string& name, double pointSize);
  friend auto operator<=>(const ODFontDescription&, const ODFontDescription&) = default;
};

/// With the archived numbers of the alignments.
enum class ODTextAlignment { left = 0, right = 1, center = 2, justified = 3, natural = 4 };
enum class ODLineBreakMode { wordWrapping = 0, truncatingTail = 4, truncatingMiddle = 5 };

struct ODTextShadow {
  double offsetX = 0, offsetY = 0, blurRadius = 0;
  ODRGBAColor color;
  friend bool operator==(const ODTextShadow&, const ODTextShadow&) = default;
};

struct ODParagraphStyle {
  ODTextAlignment alignment = ODTextAlignment::natural;
  ODLineBreakMode lineBreakMode = ODLineBreakMode::wordWrapping;
  /// The distance between lines as a multiple of the font's line height; 0 (and 1) the
  /// font's own.
  double lineHeightMultiple = 0;
  friend bool operator==(const ODParagraphStyle&, const ODParagraphStyle&) = default;
};

/// Each attribute is present or not, as in an attribute dictionary.
struct ODTextAttributes {
  std::optional<ODFontDescription> font;
  std::optional<ODParagraphStyle> paragraphStyle;
  std::optional<ODRGBAColor> foregroundColor;
  std::optional<ODTextShadow> shadow;
  /// 0 none, 1 single.
  std::optional<std::int64_t> underlineStyle;
  /// Extra advance after each character, in points.
  std::optional<double> kern;
  /// The draw method by its sign: 0 fill only, above 0 the outline only, below 0 fill
  /// and outline; the pen is |width| per cent of the font size.
  std::optional<double> strokeWidth;
  /// The outline's colour; absent: the foreground colour.
  std::optional<ODRGBAColor> strokeColor;
  friend bool operator==(const ODTextAttributes&, const ODTextAttributes&) = default;
};

/// A stretch of characters with one set of attributes (none: no attributes).
struct AttributedRun {
  /// In bytes of the UTF-8 string.
  std::size_t length = 0;
  std::shared_ptr<const ODTextAttributes> attributes;
};

/// The runs cover the string exactly, in order; an empty string has no runs.
class AttributedString : public ArchivableObject {
 public:
  AttributedString() = default;
  AttributedString(std::string text, std::shared_ptr<const ODTextAttributes> attributes = nullptr);
  AttributedString(const AttributedString&) = default;
  AttributedString& operator=(const AttributedString&) = default;

  std::string string;
  std::vector<AttributedRun> runs;

  /// The attributes of the character at a byte index (none past the end); the run's
  /// first byte and length when asked.
  std::shared_ptr<const ODTextAttributes> attributesAtIndex(std::size_t index, std::size_t* runStart = nullptr,
                                                            std::size_t* runLength = nullptr) const;
  /// Adds text with its attributes at the end, joining a run of equal attributes.
  void appendString(const std::string& text, std::shared_ptr<const ODTextAttributes> attributes);

  std::vector<std::string> archiveClassNames() const override { return {"NSAttributedString", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  /// Never fails for an archived string: a run table that does not decode leaves the
  /// plain string, runs reaching past the string are cut there.
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
  /// Makes the keyed unarchiver know the attributed string and its font (once).
  static void registerArchiveClass();

  friend bool operator==(const AttributedString& a, const AttributedString& b);
};

/// The number of UTF-16 units of UTF-8 bytes (a malformed byte counts as one unit).
std::size_t utf16LengthOfUTF8(const char* bytes, std::size_t length);

}  // namespace od
