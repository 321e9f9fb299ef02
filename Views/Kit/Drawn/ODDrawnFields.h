// Pop-up buttons, text fields, labels and colour wells that draw themselves from named
// pictures. Each cell draws a bezel or frame and leaves the contents (the chosen item's
// title, the text, the colour) to the widget, in the look's text style:
//
// - pop-ups: the adjustments look (the common button bezel at its own height with a
//   list-arrows picture), the gray look (small and mini pictures, a combo right cap for
//   pull-downs), the dark gray look, and the transparent one that shows a picture only;
// - text fields: the adjustments value field (an active bezel and dark text while it is
//   edited) and the gray field (caps as wide as the disabled pictures);
// - labels in fixed text styles, truncated at the tail in single-line mode and wrapped
//   at words otherwise;
// - the gray colour wells, framed in eight pieces or three, with a highlight while active.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <memory>
#include <optional>

#include "Views/Kit/Drawn/ODDrawnButtons.h"

namespace od {

struct ODPopUpState {
  bool enabled = true;
  /// The menu is open.
  bool highlighted = false;
  bool pullsDown = false;
  ODControlSize size = ODControlSize::small;
};

class ODPopUpCell {
 public:
  virtual ~ODPopUpCell() = default;
  virtual void drawBezel(QPainter& painter, const QRectF& frame, const ODPopUpState& state) const = 0;
  /// Where the chosen item's title goes.
  virtual QRectF titleRect(const QRectF& frame) const { return frame; }
  virtual std::optional<ODTitleStyle> titleStyle(const ODPopUpState&) const { return std::nullopt; }
  virtual bool drawsTitle() const { return true; }
};

class ODCustomPopUpButtonCell : public ODPopUpCell {
 public:
  virtual const ODKitImage& normalImage() const { return noDrawnImage(); }
  virtual const ODKitImage& inactiveImage() const { return noDrawnImage(); }
  virtual const ODKitImage& pressedImage() const { return noDrawnImage(); }
  virtual const ODKitImage& normalArrowsImage() const { return noDrawnImage(); }
  virtual const ODKitImage& inactiveArrowsImage() const { return noDrawnImage(); }
  virtual double sideWidth() const { return 0; }
  virtual std::optional<ODTitleStyle> titleAttributes() const { return std::nullopt; }
  virtual std::optional<ODTitleStyle> titleDisabledAttributes() const { return titleAttributes(); }

  /// Disabled → inactive, menu open → pressed, else normal (no hover look).
  const ODKitImage& currentImage(const ODPopUpState& state) const;
  const ODKitImage& currentArrowsImage(const ODPopUpState& state) const;
  QRectF leftImageRect(const ODPopUpState& state) const;
  QRectF centerImageRect(const ODPopUpState& state) const;
  QRectF rightImageRect(const ODPopUpState& state) const;
  /// The bezel at its picture's height, centred in the frame.
  QRectF bezelRect(const QRectF& frame, const ODPopUpState& state) const;
  /// The arrows one arrows-width in from the right edge, centred.
  QRectF arrowsRect(const QRectF& frame, const ODPopUpState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODPopUpState& state) const override;
  std::optional<ODTitleStyle> titleStyle(const ODPopUpState& state) const override;
};

class ODCommonPopUpButtonCell : public ODCustomPopUpButtonCell {
 public:
  const ODKitImage& normalImage() const override { return drawnImage("bttn"); }
  const ODKitImage& inactiveImage() const override { return drawnImage("bttn_inact"); }
  const ODKitImage& pressedImage() const override { return drawnImage("bttn_pressed"); }
  const ODKitImage& normalArrowsImage() const override { return drawnImage("arws_list"); }
  const ODKitImage& inactiveArrowsImage() const override { return drawnImage("arws_list_inact"); }
  double sideWidth() const override { return ODCommonButtonCell::commonSideWidth(); }
  std::optional<ODTitleStyle> titleAttributes() const override {
    return ODCustomButtonCell::commonButtonTitleAttributes();
  }
  std::optional<ODTitleStyle> titleDisabledAttributes() const override {
    return ODCustomButtonCell::commonButtonTitleDisabledAttributes();
  }
};

class ODGrayPopupCell : public ODPopUpCell {
 public:
  /// Small: inset 3 at the sides, 1 at the top, 2 at the bottom; mini: the frame; the
  /// regular size has none.
  QRectF bezelRect(const QRectF& frame, const ODPopUpState& state) const;
  /// The left, middle and right pictures' names for the state.
  std::array<std::string, 3> pieceNames(const ODPopUpState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODPopUpState& state) const override;
};

class ODDarkGrayPopupCell : public ODPopUpCell {
 public:
  QRectF bezelRect(const QRectF& frame) const;
  std::array<std::string, 3> pieceNames(const ODPopUpState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODPopUpState& state) const override;
  QRectF titleRect(const QRectF& frame) const override { return frame.translated(0, -1); }
};

/// Only a picture, centred in the frame's size: "Prefs_pressed" while the menu is open,
/// else the button's own; no title and no arrows.
class ODTransparentPopUpButtonCell : public ODPopUpCell {
 public:
  std::string image;
  static const ODKitImage& highlightedImage() { return drawnImage("Prefs_pressed"); }
  void drawBezel(QPainter& painter, const QRectF& frame, const ODPopUpState& state) const override;
  bool drawsTitle() const override { return false; }
};

class ODDrawnPopUpButton : public QComboBox {
  Q_OBJECT
 public:
  explicit ODDrawnPopUpButton(std::unique_ptr<ODPopUpCell> cell, QWidget* parent = nullptr);
  ~ODDrawnPopUpButton() override;
  ODPopUpCell* cell() const { return cell_.get(); }
  void setPullsDown(bool pullsDown);
  void setControlSize(ODControlSize size);
  ODPopUpState popUpState() const;
  void showPopup() override;
  void hidePopup() override;
  QSize sizeHint() const override;
  void setPreferredHeight(int height) { preferredHeight_ = height; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<ODPopUpCell> cell_;
  bool open_ = false, pullsDown_ = false;
  ODControlSize size_ = ODControlSize::small;
  int preferredHeight_ = 0;
};

/// The dark panels' pop-up: the common cell, 24 points high.
class ODDarkPopUpButton : public ODDrawnPopUpButton {
 public:
  explicit ODDarkPopUpButton(QWidget* parent = nullptr);
};

// ---- Text fields ------------------------------------------------------------------------

struct ODFieldState {
  bool enabled = true;
  bool highlighted = false;
  /// An editor is working on the field.
  bool isEditing = false;
  ODControlSize size = ODControlSize::small;
};

class ODFieldCell {
 public:
  virtual ~ODFieldCell() = default;
  virtual void drawBezel(QPainter& painter, const QRectF& frame, const ODFieldState& state) const = 0;
  /// The text colour for the state (none: the widget's own).
  virtual std::optional<QColor> textColor(const ODFieldState&) const { return std::nullopt; }
};

class ODCommonTextFieldCell : public ODFieldCell {
 public:
  static const ODKitImage& normalImage() { return drawnImage("txtfield"); }
  static const ODKitImage& activeImage() { return drawnImage("txtfield_act"); }
  static const ODKitImage& disabledImage() { return drawnImage("txtfield_inact"); }
  static double sideWidth() { return 2; }
  static QColor normalTextColor();
  /// Dark gray (white 0.137) while the field is edited.
  static QColor selectedTextColor();
  const ODKitImage& currentImage(const ODFieldState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODFieldState& state) const override;
  std::optional<QColor> textColor(const ODFieldState& state) const override;
};

class ODGrayTextFieldCell : public ODFieldCell {
 public:
  /// The cap widths of the size: those of its Disable pictures, in both states.
  static double leftCapWidth(ODControlSize size);
  static double rightCapWidth(ODControlSize size);
  std::array<std::string, 3> pieceNames(const ODFieldState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODFieldState& state) const override;
};

class ODDrawnTextField : public QLineEdit {
  Q_OBJECT
 public:
  explicit ODDrawnTextField(std::unique_ptr<ODFieldCell> cell, QWidget* parent = nullptr);
  ~ODDrawnTextField() override;
  ODFieldCell* cell() const { return cell_.get(); }
  void setControlSize(ODControlSize size);
  ODFieldState fieldState() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void applyTextColor();
  std::unique_ptr<ODFieldCell> cell_;
  bool editing_ = false;
  ODControlSize size_ = ODControlSize::small;
};

class ODGrayTextField : public ODDrawnTextField {
 public:
  explicit ODGrayTextField(QWidget* parent = nullptr);
};

// ---- Labels -----------------------------------------------------------------------------

/// A label's text attributes: font, colour, shadow, and how a long line ends.
struct ODLabelAttributes {
  ODTitleStyle style;
  Qt::Alignment alignment = Qt::AlignLeft;
  /// Truncated at the tail (single-line mode) or wrapped at words.
  bool truncatesTail = true;
};

class ODCustomTextLabelCell {
 public:
  virtual ~ODCustomTextLabelCell() = default;
  /// Every look says its attributes: no default exists.
  virtual ODLabelAttributes attributesForLabelWithFont(const QFont& font, bool enabled) const = 0;
  /// The paragraph part of the attributes: the alignment, and truncation at the tail in
  /// single-line mode, word wrapping otherwise.
  static void applyParagraph(ODLabelAttributes& attributes, Qt::Alignment alignment, bool singleLine);
};

class ODWhiteAdjustLabelCell : public ODCustomTextLabelCell {
 public:
  ODLabelAttributes attributesForLabelWithFont(const QFont& font, bool enabled) const override;
};
class ODGrayTextLabelCell : public ODCustomTextLabelCell {
 public:
  ODLabelAttributes attributesForLabelWithFont(const QFont& font, bool enabled) const override;
};
class ODGroupHeaderLabelCell : public ODCustomTextLabelCell {
 public:
  ODLabelAttributes attributesForLabelWithFont(const QFont& font, bool enabled) const override;
};

class ODDrawnLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ODDrawnLabel(std::unique_ptr<ODCustomTextLabelCell> cell, QWidget* parent = nullptr);
  ~ODDrawnLabel() override;
  void setSingleLineMode(bool single);
  bool usesSingleLineMode() const { return singleLine_; }
  /// The attributes the label draws with now.
  ODLabelAttributes labelAttributes() const;
  /// The lines shown in the label's width.
  QStringList shownLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<ODCustomTextLabelCell> cell_;
  bool singleLine_ = true;
};

class ODGrayTextLabel : public ODDrawnLabel {
 public:
  explicit ODGrayTextLabel(QWidget* parent = nullptr);
};

// ---- Colour wells -----------------------------------------------------------------------

class ODDrawnColorWell : public QWidget {
  Q_OBJECT
 public:
  enum class Look { eightPieces, threePart };
  explicit ODDrawnColorWell(Look look, QWidget* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  bool isActive() const { return active_; }
  void setActive(bool active);
  /// Whether the highlight shows: while active; the three-part well only when enabled too.
  bool showsHighlight() const;
  /// The eight frame pieces' rectangles in Qt's coordinates, in drawing order.
  std::vector<std::pair<std::string, QRectF>> framePieces() const;
  QSize sizeHint() const override;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Look look_;
  QColor color_ = Qt::white;
  bool active_ = false;
};

class ODGrayColorWell : public ODDrawnColorWell {
 public:
  explicit ODGrayColorWell(QWidget* parent = nullptr) : ODDrawnColorWell(Look::eightPieces, parent) {}
};
class ODGrayColorWellC : public ODDrawnColorWell {
 public:
  explicit ODGrayColorWellC(QWidget* parent = nullptr) : ODDrawnColorWell(Look::threePart, parent) {}
};

}  // namespace od
