// What the text palette holds, without its widgets: the current text attributes (font
// family, size and traits, underline, draw method as the stroke width's sign, stroke
// colour, shadow, colour, alignment, line height multiple, kerning) with the rules of
// each setter, their keeping as a keyed archive under "ODTextPaletteAttributes", the
// merging over the attributes of a text being restyled, and the font-size menu's extra
// item. Every setter stores, announces its keys, saves and sends the change (the palette
// gives the text being edited or the window's selected text object the attributes).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Platform/Foundation/AttributedString.h"

namespace od {

/// What the palette asks of the system's fonts.
class ODTextPaletteFonts {
 public:
  virtual ~ODTextPaletteFonts() = default;
  virtual std::vector<std::string> availableFamilies() const = 0;
  /// The traits (kODFontBoldTrait, kODFontItalicTrait) the family's face nearest the
  /// wanted traits has.
  virtual std::uint32_t availableTraits(const std::string& family, std::uint32_t wanted) const = 0;
  /// The user's font family and the system's font size: the first attributes.
  virtual std::string userFontFamily() const = 0;
  virtual double systemFontSize() const = 0;
};

/// The palette's attribute dictionary. Absent values are absent attributes.
struct ODTextPaletteAttributes {
  ODFontDescription font;
  std::int64_t underlineStyle = 0;
  /// 0 fill only, above 0 stroke only, below 0 fill and stroke; |width| in per cent of
  /// the font size.
  double strokeWidth = 0;
  std::optional<ODRGBAColor> strokeColor;
  std::optional<ODTextShadow> shadow;
  std::optional<ODRGBAColor> color;
  /// The paragraph style (present when either is set).
  std::optional<ODTextAlignment> alignment;
  std::optional<double> lineHeightMultiple;
  std::optional<float> kern;
  friend bool operator==(const ODTextPaletteAttributes&, const ODTextPaletteAttributes&) = default;
};

/// The bounds of the palette's number fields; a value outside comes to the nearer limit.
struct ODTextPaletteRange {
  double minimum, maximum;
  double clamp(double v) const;
};
inline constexpr ODTextPaletteRange kTextKerningRange{-100, 100};
inline constexpr ODTextPaletteRange kTextFontSizeRange{1, 1024};
inline constexpr ODTextPaletteRange kTextStrokeWidthRange{0, 100};
inline constexpr ODTextPaletteRange kTextLineHeightRange{0, 10};
inline constexpr ODTextPaletteRange kTextShadowOffsetRange{-100, 100};
inline constexpr ODTextPaletteRange kTextShadowBlurRange{0, 100};

/// The font-size menu: preset sizes, and before them an extra item (with a separator)
/// for a current size that is none of them.
struct ODFontSizeMenuItem {
  std::string title;  // empty for a separator
  std::int64_t tag = 0;
  bool isSeparator() const { return title.empty(); }
};

class ODFontSizeMenu {
 public:
  explicit ODFontSizeMenu(const std::vector<double>& presets);
  const std::vector<ODFontSizeMenuItem>& items() const { return items_; }
  bool sizeMenuItemAdded() const { return added_; }
  /// Takes away an earlier extra item; adds one for the size when no item has its title.
  void selectFontSize(double size);

 private:
  std::vector<ODFontSizeMenuItem> items_;
  bool added_ = false;
};

class ODTextPaletteState : public ODKeyValueObservable {
 public:
  using Data = std::vector<std::uint8_t>;
  /// Where the archive lives: the user defaults' "ODTextPaletteAttributes".
  struct Store {
    std::function<std::optional<Data>()> load;
    std::function<void(const Data&)> save;
  };
  static constexpr const char* kDefaultsKey = "ODTextPaletteAttributes";
  /// The standard shadow of the font panel: black at alpha 0.333333, offset
  /// (1.06066036, -1.06066036), no blur.
  static ODTextShadow standardShadow();

  ODTextPaletteState(std::shared_ptr<const ODTextPaletteFonts> fonts, Store store);

  /// What a change does once stored and saved (the palette sends it on).
  void setChangeAction(std::function<void()> action) { change_ = std::move(action); }

  const ODTextPaletteAttributes& attributes() const { return attributes_; }
  /// Announces every key and stores; neither saves nor sends.
  void setAttributes(const ODTextPaletteAttributes& attributes);
  /// Loads the stored archive when nothing is held yet; when none is stored or it does
  /// not decode, starts from the user font at the system size with line height 1
  /// (which saves and sends).
  void initAttributes();
  void saveAttributes() const;
  bool isLoaded() const { return loaded_; }

  std::string fontFamily() const { return attributes_.font.family; }
  void setFontFamily(const std::string& family);
  std::vector<std::string> fontFamilies() const { return fonts_->availableFamilies(); }
  double fontSize() const { return attributes_.font.pointSize; }
  void setFontSize(double size);
  bool isBold() const { return attributes_.font.traits & kODFontBoldTrait; }
  void setBold(bool on);
  bool hasBold() const;
  bool isItalic() const { return attributes_.font.traits & kODFontItalicTrait; }
  void setItalic(bool on);
  bool hasItalic() const;
  bool isUnderlined() const { return attributes_.underlineStyle != 0; }
  void setUnderlined(bool on);
  std::int64_t drawMethod() const;
  void setDrawMethod(std::int64_t method);
  double strokeWidth() const;
  void setStrokeWidth(double width);
  bool strokeWidthIsEnabled() const { return attributes_.strokeWidth != 0; }
  bool isOutlined() const { return attributes_.strokeWidth > 0; }
  void setOutlined(bool on);
  bool isShadowed() const { return attributes_.shadow.has_value(); }
  void setShadowed(bool on);
  double shadowOffsetX() const { return attributes_.shadow ? attributes_.shadow->offsetX : 0; }
  double shadowOffsetY() const { return attributes_.shadow ? attributes_.shadow->offsetY : 0; }
  void setShadowOffset(double x, double y);
  void setShadowOffsetX(double x) { setShadowOffset(x, shadowOffsetY()); }
  void setShadowOffsetY(double y) { setShadowOffset(shadowOffsetX(), y); }
  double shadowBlurRadius() const { return attributes_.shadow ? attributes_.shadow->blurRadius : 0; }
  void setShadowBlurRadius(double radius);
  ODRGBAColor shadowColor() const { return attributes_.shadow ? attributes_.shadow->color : ODRGBAColor::black(); }
  void setShadowColor(const ODRGBAColor& color);
  const std::optional<ODRGBAColor>& strokeColor() const { return attributes_.strokeColor; }
  void setStrokeColor(const std::optional<ODRGBAColor>& color);
  const std::optional<ODRGBAColor>& color() const { return attributes_.color; }
  void setColor(const std::optional<ODRGBAColor>& color);
  ODTextAlignment alignment() const { return attributes_.alignment.value_or(ODTextAlignment::natural); }
  void setAlignment(ODTextAlignment alignment);
  double lineHeightMultiple() const { return attributes_.lineHeightMultiple.value_or(0); }
  void setLineHeightMultiple(double multiple);
  double kern() const { return attributes_.kern ? double(*attributes_.kern) : 0; }
  void setKern(double kern);

  /// The given attributes without their shadow, overlaid with every palette attribute
  /// a text run carries.
  ODTextAttributes convertAttributes(const ODTextAttributes& given) const;
  /// The palette's attributes as a text run's.
  ODTextAttributes textAttributes() const { return convertAttributes({}); }
  /// The palette's attributes from a text run's (absent ones absent).
  static ODTextPaletteAttributes attributesFromText(const ODTextAttributes& text);

  /// "%@ pt" with the size: one decimal unless it rounds to a whole number of tenths
  /// that is a multiple of ten.
  static std::string stringForFontSize(double size);
  /// The archive, and the attributes of one (none when it is not the palette's).
  static Data archivedAttributes(const ODTextPaletteAttributes& attributes);
  static std::optional<ODTextPaletteAttributes> unarchivedAttributes(const Data& data);

 private:
  void changed(std::initializer_list<const char*> keys, const std::function<void()>& store);
  std::uint32_t convertedTraits(const std::string& family, std::uint32_t traits) const;

  std::shared_ptr<const ODTextPaletteFonts> fonts_;
  Store store_;
  std::function<void()> change_;
  ODTextPaletteAttributes attributes_;
  bool loaded_ = false;
};

}  // namespace od
