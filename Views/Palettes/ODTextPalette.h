// The text palette: the current text attributes (font family in its own face, size,
// bold, italic, underline, colour, alignment, kerning, line height, draw method with the
// stroke width and colour, shadow with its offset, blur and colour),
// kept in the user defaults. Each change goes to the text being typed in place (its
// selection, or what is typed next) or, without an edit, to the window's selected text
// object; the palette follows the attributes at the editor's insertion point and those
// of a text object selected.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "Views/Palettes/ODPalette.h"
#include "Views/Palettes/ODTextPaletteState.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace od {

class ODImageViewFieldEditor;

/// The system's fonts as the text palette asks about them.
class ODQtTextPaletteFonts final : public ODTextPaletteFonts {
 public:
  std::vector<std::string> availableFamilies() const override;
  std::uint32_t availableTraits(const std::string& family, std::uint32_t wanted) const override;
  std::string userFontFamily() const override;
  double systemFontSize() const override;
};

class ODTextPalette final : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "ODTextPalette";
  static ODTextPalette* sharedInstance() { return ODPalette::sharedInstance<ODTextPalette>(); }
  static ODTextPalette* sharedInstanceIfExists() { return ODPalette::sharedInstanceIfExists<ODTextPalette>(); }
  ODTextPalette();
  ~ODTextPalette() override;

  ODTextPaletteState& state() { return *state_; }
  /// The editor of an in-place edit, or none: changes go to it, and the palette takes
  /// the attributes at its insertion point.
  void setTextEditor(ODImageViewFieldEditor* editor);
  ODImageViewFieldEditor* textEditor() const { return editor_; }
  /// What a change does without an editor: the window restyles its selected text.
  void setChangeTextAttributesAction(std::function<void(const ODTextAttributes&)> action) {
    changeTextAttributes_ = std::move(action);
  }
  /// A text object was selected: the palette takes the attributes of its first
  /// character (neither saving nor sending).
  void takeAttributesOfText(const AttributedString& string);
  /// The editor's typing attributes changed: the palette takes and saves them.
  void typingAttributesDidChange();
  void sendChangeAttributesAction();
  void prepareToTerminate() override;

 private:
  void refresh();
  void updateFontMenu();
  void selectFontSize();
  void adopt(const ODTextAttributes& attributes);

  std::unique_ptr<ODTextPaletteState> state_;
  ODImageViewFieldEditor* editor_ = nullptr;
  std::function<void(const ODTextAttributes&)> changeTextAttributes_;
  ODFontSizeMenu sizeMenu_;
  bool refreshing_ = false, adopting_ = false;
  std::vector<ODKeyValueObservable::Token> tokens_;

  QComboBox *family_ = nullptr, *size_ = nullptr, *alignment_ = nullptr, *drawMethod_ = nullptr;
  QCheckBox *bold_ = nullptr, *italic_ = nullptr, *underline_ = nullptr, *shadow_ = nullptr;
  QDoubleSpinBox *kern_ = nullptr, *shadowX_ = nullptr, *shadowY_ = nullptr, *shadowBlur_ = nullptr;
  QDoubleSpinBox *lineHeight_ = nullptr, *strokeWidth_ = nullptr;
  QPushButton *color_ = nullptr, *strokeColor_ = nullptr, *shadowColor_ = nullptr;
};

}  // namespace od
