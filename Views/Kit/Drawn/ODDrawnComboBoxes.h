// The program's combo box: a text field with a drawn button at its right end that opens
// the owner's menu. Its frame is a left cap and a stretched middle under the text and
// the button's picture at the right; typed text is parsed by whatever validator the
// owner attaches. The menu opens at the pointer when the control's tag is -1, and
// otherwise as a list over the field with the item whose tag (its action's data) equals
// the control's tag under the pointer. Three looks: standard (drawn disabled while its
// window is not active), gray, and zoom (its active pictures and dark text while the
// text is edited).
#pragma once

#include <QLineEdit>
#include <QPointer>

#include "Views/Kit/Drawn/ODDrawnPainter.h"

class QMenu;

namespace od {

struct ODComboBoxState {
  bool enabled = true;
  /// The button is pressed or the menu is open.
  bool highlighted = false;
  bool windowKey = true;
  bool editing = false;
};

class ODBaseComboBoxCell {
 public:
  virtual ~ODBaseComboBoxCell() = default;
  virtual std::string leftSideImage(const ODComboBoxState&) const { return {}; }
  virtual std::string leftSidePressedImage() const { return {}; }
  virtual std::string leftSideDisabledImage() const { return {}; }
  virtual std::string centerImage(const ODComboBoxState&) const { return {}; }
  virtual std::string centerPressedImage() const { return {}; }
  virtual std::string centerDisabledImage() const { return {}; }
  virtual std::string buttonImage() const { return {}; }
  virtual std::string buttonPressedImage() const { return {}; }
  virtual std::string buttonDisabledImage() const { return {}; }
  virtual bool deactivateIfNotKeyWindow() const { return true; }
  /// The text colour, when the look sets one.
  virtual std::optional<QColor> textColor(const ODComboBoxState&) const { return std::nullopt; }

  double buttonWidth() const { return drawnImage(buttonImage()).size.width(); }
  QRectF textFieldRectFromRect(const QRectF& frame) const;
  QRectF buttonRectFromRect(const QRectF& frame) const;
  bool mouseInButtonFrame(QPointF point, const QRectF& frame) const;
  /// The left, middle and button pictures for the state.
  std::array<std::string, 3> pieceNames(const ODComboBoxState& state) const;
  void draw(QPainter& painter, const QRectF& frame, const ODComboBoxState& state) const;
};

class ODComboBoxCell : public ODBaseComboBoxCell {
 public:
  std::string leftSideImage(const ODComboBoxState&) const override { return "H_SC_Normal_left"; }
  std::string leftSidePressedImage() const override { return "H_SC_Pressed_left"; }
  std::string leftSideDisabledImage() const override { return "H_SC_Inactive_left"; }
  std::string centerImage(const ODComboBoxState&) const override { return "H_SC_Normal_Center"; }
  std::string centerPressedImage() const override { return "H_SC_Pressed_Center"; }
  std::string centerDisabledImage() const override { return "H_SC_Inactive_Center"; }
  std::string buttonImage() const override { return "H_SC_Normal_Right"; }
  std::string buttonPressedImage() const override { return "H_SC_Pressed_Right"; }
  std::string buttonDisabledImage() const override { return "H_SC_Inactive_Right"; }
};

/// Its middle pictures are taken crosswise: the normal middle is the one named Pressed.
class ODGrayComboBoxCell : public ODBaseComboBoxCell {
 public:
  std::string leftSideImage(const ODComboBoxState&) const override { return "GrayCombo_Small_Left_Normal"; }
  std::string leftSidePressedImage() const override { return "GrayCombo_Small_Left_Pressed"; }
  std::string leftSideDisabledImage() const override { return "GrayCombo_Small_Left_Disable"; }
  std::string centerImage(const ODComboBoxState&) const override { return "GrayCombo_Small_Middle_Pressed"; }
  std::string centerPressedImage() const override { return "GrayCombo_Small_Middle_Normal"; }
  std::string centerDisabledImage() const override { return "GrayCombo_Small_Middle_Disable"; }
  std::string buttonImage() const override { return "GrayCombo_Small_Right_Normal"; }
  std::string buttonPressedImage() const override { return "GrayCombo_Small_Right_Pressed"; }
  std::string buttonDisabledImage() const override { return "GrayCombo_Small_Right_Disable"; }
  bool deactivateIfNotKeyWindow() const override { return false; }
};

class ODZoomComboBoxCell : public ODBaseComboBoxCell {
 public:
  std::string leftSideImage(const ODComboBoxState& s) const override {
    return s.editing ? "zoomtxtfield_act" : "zoomtxtfield";
  }
  std::string leftSidePressedImage() const override { return "zoomtxtfield_act"; }
  std::string leftSideDisabledImage() const override { return "zoomtxtfield_inact"; }
  std::string centerImage(const ODComboBoxState& s) const override {
    return s.editing ? "zoomtxtfield_act_center" : "zoomtxtfield_center";
  }
  std::string centerPressedImage() const override { return "zoomtxtfield_act_center"; }
  std::string centerDisabledImage() const override { return "zoomtxtfield_inact_center"; }
  std::string buttonImage() const override { return "zoombttn"; }
  std::string buttonPressedImage() const override { return "zoombttn_pressed"; }
  std::string buttonDisabledImage() const override { return "zoombttn_inact"; }
  bool deactivateIfNotKeyWindow() const override { return false; }
  static QColor normalTextColor();
  static QColor selectedTextColor() { return QColor::fromRgbF(0.137f, 0.137f, 0.137f); }
  std::optional<QColor> textColor(const ODComboBoxState& s) const override {
    return s.editing ? selectedTextColor() : normalTextColor();
  }
};

class ODBaseComboBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit ODBaseComboBox(std::unique_ptr<ODBaseComboBoxCell> cell, QWidget* parent = nullptr);
  ~ODBaseComboBox() override;
  ODBaseComboBoxCell* cell() const { return cell_.get(); }
  QMenu* menu() const { return menu_; }
  /// The owner's menu (kept by the owner); no item of it is left selected.
  void setMenu(QMenu* menu);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  ODComboBoxState comboState() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyTextColor();
  std::unique_ptr<ODBaseComboBoxCell> cell_;
  QPointer<QMenu> menu_;
  int tag_ = 0;
  bool highlighted_ = false;
};

class ODComboBox : public ODBaseComboBox {
 public:
  explicit ODComboBox(QWidget* parent = nullptr);
};
class ODGrayComboBox : public ODBaseComboBox {
 public:
  explicit ODGrayComboBox(QWidget* parent = nullptr);
};
class ODZoomComboBox : public ODBaseComboBox {
 public:
  explicit ODZoomComboBox(QWidget* parent = nullptr);
};

}  // namespace od
