// Buttons, check boxes and radio buttons that draw themselves from named pictures. A
// button cell holds a look: which pictures its bezel takes for the button's state and
// how its title is styled and placed; ODDrawnButton is the QAbstractButton that paints
// with its cell, follows the pointer for the hover looks and carries the mixed state of
// three-state check boxes (Qt::PartiallyChecked).
//
// - The adjustments look (ODCustomButtonCell and its subclasses): one picture per state
//   (normal, hover, pressed, inactive) stretched between caps of the side width.
// - The gray look: push buttons drawn as one strip across a row of buttons, round and
//   square buttons, check boxes and radio buttons of two sizes and their C variants.
// - The blue, dark flat, green, white-title, push-constraint and transparent buttons.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <memory>
#include <optional>
#include <string>

#include "Views/Kit/Drawn/ODDrawnPainter.h"

namespace od {

/// What a button cell draws from.
struct ODButtonState {
  bool enabled = true;
  /// The mouse is down inside.
  bool highlighted = false;
  bool mouseOver = false;
  /// Off 0, on 1, mixed -1.
  int state = 0;
  /// The button shows its state by its background (a toggle that looks pressed while
  /// on) or by its contents (an on picture).
  bool showsStateByBackground = false;
  bool showsStateByContents = false;
  ODControlSize size = ODControlSize::small;
  /// The button's place in a row of buttons drawn as one strip (column -1: alone).
  int column = -1, columns = 0;
  /// Its window is the active one.
  bool windowKey = true;
};

/// A title's look: font, colour, an optional shadow (offset in Qt's downward y).
struct ODTitleStyle {
  QFont font;
  QColor color;
  std::optional<QColor> shadowColor;
  QPointF shadowOffset;
};

/// The title drawn with the style in the rectangle (centred in it).
void drawStyledTitle(QPainter& painter, const QString& title, const QRectF& rect, const ODTitleStyle& style,
                     double opacity = 1.0);
/// The styled title's size.
QSizeF styledTitleSize(const QString& title, const ODTitleStyle& style);

class ODDrawnButtonCell {
 public:
  virtual ~ODDrawnButtonCell() = default;
  /// The bezel, then the interior (image and title) in the frame.
  virtual void drawWithFrame(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                             const QString& title) const;
  virtual void drawBezel(QPainter&, const QRectF&, const ODButtonState&) const {}
  virtual void drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                            const QString& title) const;
  /// The title's look for the state (the widget's own font in white when none).
  virtual std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const;
};

// ---- The adjustments look -------------------------------------------------------------

class ODCustomButtonCell : public ODDrawnButtonCell {
 public:
  virtual const ODKitImage& normalImage() const;
  virtual const ODKitImage& inactiveImage() const;
  virtual const ODKitImage& hoverImage() const;
  virtual const ODKitImage& pressedImage() const;
  virtual double sideWidth() const { return 0; }
  virtual std::optional<ODTitleStyle> titleAttributes() const { return std::nullopt; }
  virtual std::optional<ODTitleStyle> titleDisabledAttributes() const { return titleAttributes(); }
  virtual bool drawTitleInCenterOfControlBounds() const { return true; }

  static const ODTitleStyle& commonButtonTitleAttributes();
  static const ODTitleStyle& commonButtonTitleDisabledAttributes();
  static const ODTitleStyle& revertResetApplyButtonTitleAttributes();

  /// Disabled → inactive; pressed or a background toggle that is on → pressed; under
  /// the pointer → hover; else normal.
  virtual const ODKitImage& currentImage(const ODButtonState& state) const;
  QRectF leftImageRect(const ODButtonState& state) const;
  QRectF centerImageRect(const ODButtonState& state) const;
  QRectF rightImageRect(const ODButtonState& state) const;
  /// Where the title goes: centred in the control's bounds, or the proposed frame.
  QRectF titleRect(const QString& title, const QRectF& frame, const ODButtonState& state) const;

  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  void drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                    const QString& title) const override;
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};

/// A cell of the adjustments look named by its pictures' base name ("bttn" gives
/// "bttn", "bttn_inact", "bttn_hover", "bttn_pressed").
class ODNamedButtonCell : public ODCustomButtonCell {
 public:
  const ODKitImage& normalImage() const override { return drawnImage(base_); }
  const ODKitImage& inactiveImage() const override { return drawnImage(base_ + "_inact"); }
  const ODKitImage& hoverImage() const override { return drawnImage(base_ + "_hover"); }
  const ODKitImage& pressedImage() const override { return drawnImage(base_ + "_pressed"); }
  double sideWidth() const override { return side_; }

 protected:
  ODNamedButtonCell(std::string base, double side) : base_(std::move(base)), side_(side) {}

 private:
  std::string base_;
  double side_;
};

class ODCommonButtonCell : public ODNamedButtonCell {
 public:
  ODCommonButtonCell() : ODNamedButtonCell("bttn", 2) {}
  static double commonSideWidth() { return 2; }
  std::optional<ODTitleStyle> titleAttributes() const override { return commonButtonTitleAttributes(); }
  std::optional<ODTitleStyle> titleDisabledAttributes() const override {
    return commonButtonTitleDisabledAttributes();
  }
};
class ODBlueAdjustButtonCell : public ODNamedButtonCell {
 public:
  ODBlueAdjustButtonCell() : ODNamedButtonCell("savebttn", 2) {}
  std::optional<ODTitleStyle> titleAttributes() const override;
  bool drawTitleInCenterOfControlBounds() const override { return false; }
};
class ODApplyAdjustButtonCell : public ODNamedButtonCell {
 public:
  ODApplyAdjustButtonCell() : ODNamedButtonCell("applbttn", 2) {}
  std::optional<ODTitleStyle> titleAttributes() const override { return revertResetApplyButtonTitleAttributes(); }
  bool drawTitleInCenterOfControlBounds() const override { return false; }
};
class ODRevertResetButtonCell : public ODNamedButtonCell {
 public:
  ODRevertResetButtonCell() : ODNamedButtonCell("rvrtbttn", 2) {}
  std::optional<ODTitleStyle> titleAttributes() const override { return revertResetApplyButtonTitleAttributes(); }
  bool drawTitleInCenterOfControlBounds() const override { return false; }
};
class ODPipetteButtonCell : public ODNamedButtonCell {
 public:
  ODPipetteButtonCell() : ODNamedButtonCell("toolwhite", 0) {}
};
/// Looks the same pressed as not.
class ODRevertButtonCell : public ODNamedButtonCell {
 public:
  ODRevertButtonCell() : ODNamedButtonCell("rvrt", 0) {}
  const ODKitImage& pressedImage() const override { return normalImage(); }
};
class ODCropButtonCell : public ODNamedButtonCell {
 public:
  ODCropButtonCell() : ODNamedButtonCell("toolcrop", 0) {}
};
class ODAngleButtonCell : public ODNamedButtonCell {
 public:
  ODAngleButtonCell() : ODNamedButtonCell("toolstrghtn", 0) {}
};
/// On is locked; no pressed look.
class ODLockButtonCell : public ODCustomButtonCell {
 public:
  static const ODKitImage& normalLockedImage() { return drawnImage("lock_shut"); }
  static const ODKitImage& inactiveLockedImage() { return drawnImage("lock_shut_inact"); }
  static const ODKitImage& hoverLockedImage() { return drawnImage("lock_shut_hover"); }
  static const ODKitImage& normalUnlockedImage() { return drawnImage("lock_opn"); }
  static const ODKitImage& inactiveUnlockedImage() { return drawnImage("lock_opn_inact"); }
  static const ODKitImage& hoverUnlockedImage() { return drawnImage("lock_opn_hover"); }
  const ODKitImage& currentImage(const ODButtonState& state) const override;
};
/// On shows the down arrow (open); no pressed look.
class ODDisclosureButtonCell : public ODCustomButtonCell {
 public:
  static const ODKitImage& normalSideImage() { return drawnImage("arrw_side"); }
  static const ODKitImage& inactiveSideImage() { return drawnImage("arrw_side_inact"); }
  static const ODKitImage& hoverSideImage() { return drawnImage("arrw_side_hover"); }
  static const ODKitImage& normalDownImage() { return drawnImage("arrw_dwn"); }
  static const ODKitImage& inactiveDownImage() { return drawnImage("arrw_dwn_inact"); }
  static const ODKitImage& hoverDownImage() { return drawnImage("arrw_dwn_hover"); }
  const ODKitImage& currentImage(const ODButtonState& state) const override;
};

// ---- The gray look --------------------------------------------------------------------

/// A bezel of a rounded left end, a stretched fill and a rounded right end; in a row of
/// buttons drawn as one strip, separators stand in for the ends between buttons.
class ODStripButtonCell : public ODDrawnButtonCell {
 public:
  virtual const ODKitImage& leftRoundedBorder(const ODButtonState& state) const = 0;
  virtual const ODKitImage& fillImage(const ODButtonState& state) const = 0;
  virtual const ODKitImage& rightRoundedBorder(const ODButtonState& state) const = 0;
  virtual const ODKitImage& separatorImage(const ODButtonState& state) const = 0;
  /// The rounded end at the outside of a row (or of a lone button), else a separator.
  const ODKitImage& leftImage(const ODButtonState& state) const;
  const ODKitImage& rightImage(const ODButtonState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  static bool inRow(const ODButtonState& state) { return state.column >= 0 && state.columns > 0; }
};

class ODGrayButtonCell : public ODStripButtonCell {
 public:
  const ODKitImage& leftRoundedBorder(const ODButtonState& state) const override;
  const ODKitImage& fillImage(const ODButtonState& state) const override;
  const ODKitImage& rightRoundedBorder(const ODButtonState& state) const override;
  /// The normal separator when enabled or in a row; else the disabled one.
  const ODKitImage& separatorImage(const ODButtonState& state) const override;
};

class ODGrayRoundButtonCell : public ODDrawnButtonCell {
 public:
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};

class ODGraySquareButtonCell : public ODDrawnButtonCell {
 public:
  const ODKitImage& currentImage(const ODButtonState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
};

/// Check boxes and radio buttons: a box picture at the left, the title beside it.
class ODBoxButtonCell : public ODDrawnButtonCell {
 public:
  /// The box picture's name for the state (empty: no box).
  virtual std::string boxImageName(const ODButtonState& state) const = 0;
  /// Where the box is drawn: the proposed image frame, adjusted by the look.
  virtual QRectF boxRect(const QRectF& frame, const ODButtonState& state) const;
  /// The frame proposed for the box picture: 18 points square at the left, centred.
  static QRectF proposedImageFrame(const QRectF& frame);
  void drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                    const QString& title) const override;
};

class ODGrayCheckboxCell : public ODBoxButtonCell {
 public:
  std::string boxImageName(const ODButtonState& state) const override;
  QRectF boxRect(const QRectF& frame, const ODButtonState& state) const override;
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};
/// The mixed state shows the Off picture.
class ODGrayRadioCell : public ODGrayCheckboxCell {
 public:
  std::string boxImageName(const ODButtonState& state) const override;
  QRectF boxRect(const QRectF& frame, const ODButtonState& state) const override;
};
/// Small size only; the mixed state draws no box.
class ODGrayCheckboxCCell : public ODBoxButtonCell {
 public:
  std::string boxImageName(const ODButtonState& state) const override;
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};
class ODGrayRadioCCell : public ODBoxButtonCell {
 public:
  std::string boxImageName(const ODButtonState& state) const override;
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};
/// The adjustments look's check box: the mixed state draws unchecked.
class ODCustomCheckboxCell : public ODBoxButtonCell {
 public:
  static const ODKitImage& normalCheckedImage() { return drawnImage("chckbox_chckd"); }
  static const ODKitImage& pressedCheckedImage() { return drawnImage("chckbox_chckd_pressed"); }
  static const ODKitImage& inactiveCheckedImage() { return drawnImage("chckbox_chckd_inact"); }
  static const ODKitImage& normalUncheckedImage() { return drawnImage("chckbox"); }
  static const ODKitImage& pressedUncheckedImage() { return drawnImage("chckbox_pressed"); }
  static const ODKitImage& inactiveUncheckedImage() { return drawnImage("chckbox_inact"); }
  std::string boxImageName(const ODButtonState& state) const override;
  QRectF boxRect(const QRectF& frame, const ODButtonState& state) const override;
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};

// ---- Blue, dark, green, white-title, push-constraint and transparent buttons --------------

/// A three-part frame by state (inactive, pressed-looking, hover, normal) and a title
/// centred in the control; the base has no pictures.
class ODButtonCellWithImageFrame : public ODDrawnButtonCell {
 public:
  struct Pieces {
    const ODKitImage* start;
    const ODKitImage* fill;
    const ODKitImage* end;
  };
  virtual Pieces normalImages() const;
  virtual Pieces inactiveImages() const { return normalImages(); }
  virtual Pieces hoverImages() const { return normalImages(); }
  virtual Pieces pressedImages() const { return normalImages(); }
  virtual std::optional<ODTitleStyle> titleAttributes() const { return std::nullopt; }
  virtual bool drawTitleInCenterOfControlBounds() const { return true; }
  Pieces currentImages(const ODButtonState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  void drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                    const QString& title) const override;
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};

class ODBlueButtonCell : public ODButtonCellWithImageFrame {
 public:
  Pieces normalImages() const override;
  Pieces inactiveImages() const override;
  Pieces hoverImages() const override;
  Pieces pressedImages() const override;
  std::optional<ODTitleStyle> titleAttributes() const override {
    return ODCustomButtonCell::commonButtonTitleAttributes();
  }
};

/// Half opacity while pressed (bezel and title); one set of pictures.
class ODDarkFlatButtonCell : public ODButtonCellWithImageFrame {
 public:
  Pieces normalImages() const override;
  std::optional<ODTitleStyle> titleAttributes() const override {
    return ODCustomButtonCell::commonButtonTitleAttributes();
  }
  bool drawTitleInCenterOfControlBounds() const override { return false; }
  double opacity(const ODButtonState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  void drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                    const QString& title) const override;
};

/// The alternate title while on, embossed in dark green under white; no disabled look.
class ODGreenButtonCell : public ODDrawnButtonCell {
 public:
  void setAlternateTitle(QString title) { alternateTitle_ = std::move(title); }
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  void drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                    const QString& title) const override;

 private:
  QString alternateTitle_;
};

class ODWhiteTextButtonCell : public ODDrawnButtonCell {
 public:
  std::optional<ODTitleStyle> titleStyle(const ODButtonState& state) const override;
};

/// An icon that stays in or out: pressed while on, the hover icon under the pointer
/// while off, none when mixed.
class ODPushConstraintButtonCell : public ODDrawnButtonCell {
 public:
  /// The icon's name for the state (empty when mixed).
  std::string iconName(const ODButtonState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  void drawInterior(QPainter&, const QRectF&, const ODButtonState&, const QString&) const override {}
};

/// Only a picture, centred in the frame's size: the highlighted one while pressed, the
/// disabled one while disabled, each when set; else the button's own.
class ODTransparentButtonCell : public ODDrawnButtonCell {
 public:
  std::string image, highlightedImage, disabledImage;
  std::string chosenImage(const ODButtonState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODButtonState& state) const override;
  void drawInterior(QPainter&, const QRectF&, const ODButtonState&, const QString&) const override {}
};

// ---- The widget -----------------------------------------------------------------------

class ODDrawnButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ODDrawnButton(std::unique_ptr<ODDrawnButtonCell> cell, QWidget* parent = nullptr);
  ~ODDrawnButton() override;
  ODDrawnButtonCell* cell() const { return cell_.get(); }
  /// Off, on or mixed; clicking a checkable button leaves the mixed state for on.
  Qt::CheckState checkState() const;
  void setCheckState(Qt::CheckState state);
  void setControlSize(ODControlSize size);
  void setShowsStateBy(bool background, bool contents);
  /// The place in a row of buttons drawn as one strip.
  void setMatrixPosition(int column, int columns);
  bool isMouseOver() const { return mouseOver_; }
  ODButtonState buttonState() const;
  QSize sizeHint() const override;
  void setPreferredHeight(int height) { preferredHeight_ = height; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void nextCheckState() override;

 private:
  std::unique_ptr<ODDrawnButtonCell> cell_;
  bool mixed_ = false;
  bool mouseOver_ = false;
  bool byBackground_ = false, byContents_ = false;
  ODControlSize size_ = ODControlSize::small;
  int column_ = -1, columns_ = 0;
  int preferredHeight_ = 0;
};

// The named controls of the looks: a drawn button with its cell and metrics.
/// Checkable, its cell ODGrayCheckboxCell.
class ODGrayCheckbox : public ODDrawnButton {
 public:
  explicit ODGrayCheckbox(QWidget* parent = nullptr);
};
/// Checkable, its cell ODGrayCheckboxCCell.
class ODGrayCheckboxC : public ODDrawnButton {
 public:
  explicit ODGrayCheckboxC(QWidget* parent = nullptr);
};
/// An exclusive checkable button, its cell ODGrayRadioCCell.
class ODGrayRadioC : public ODDrawnButton {
 public:
  explicit ODGrayRadioC(QWidget* parent = nullptr);
};
/// Checkable, its cell ODCustomCheckboxCell.
class ODCustomCheckBox : public ODDrawnButton {
 public:
  explicit ODCustomCheckBox(QWidget* parent = nullptr);
};
/// 24 points high, its cell ODBlueButtonCell.
class ODBlueButton : public ODDrawnButton {
 public:
  explicit ODBlueButton(QWidget* parent = nullptr);
};
/// 24 points high, its cell ODCommonButtonCell.
class ODDarkButton : public ODDrawnButton {
 public:
  explicit ODDarkButton(QWidget* parent = nullptr);
};
/// 29 points high, its cell ODCommonButtonCell.
class ODDarkFlatButton : public ODDrawnButton {
 public:
  explicit ODDarkFlatButton(QWidget* parent = nullptr);
};
/// Its cell ODRevertButtonCell.
class ODRevertButton : public ODDrawnButton {
 public:
  explicit ODRevertButton(QWidget* parent = nullptr);
};
/// Checkable, its cell ODDisclosureButtonCell.
class ODDisclosureButton : public ODDrawnButton {
 public:
  explicit ODDisclosureButton(QWidget* parent = nullptr);
};

}  // namespace od
