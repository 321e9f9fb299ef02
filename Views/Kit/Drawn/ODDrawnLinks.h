// Small drawn controls with one behaviour each: a button that looks and acts like a web
// link; a pop-up drawn from three-part pictures with a white title; a toolbar pop-up
// whose picture part acts as a button on a short click and opens the menu on a long
// press; a label whose text carries a white shadow; and a button that cycles through
// any number of pictures as its state.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Views/Kit/Drawn/ODDrawnThreePart.h"

namespace od {

// ---- The link button ----------------------------------------------------------------------

/// Blue, underlined while the pointer is over it (with the pointing hand). A press opens
/// the address kept in its alternate title at once, then the click sends its action as
/// any button's does. Only http, https and mailto addresses are opened: anything else is
/// refused and logged.
class ODLinkButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ODLinkButton(QWidget* parent = nullptr);
  QString alternateTitle() const { return alternateTitle_; }
  void setAlternateTitle(QString address) { alternateTitle_ = std::move(address); }
  bool isHighlighted() const { return highlighted_; }
  /// Whether the address is one a link may open.
  static bool isOpenableAddress(const QUrl& url);
  /// What opens addresses (the desktop's handler unless replaced, as tests do).
  static void setAddressOpener(std::function<bool(const QUrl&)> opener);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void setHighlighted(bool highlighted);
  QFont titleFont() const;
  QString alternateTitle_;
  bool highlighted_ = false;
};

// ---- The filter pop-up ----------------------------------------------------------------------

class ODFilterPopUpButtonCell : public ODPopUpCell {
 public:
  const ODKitImage& leftCapNormalImage() const { return drawnImage("DigitalPopup_Small_Left_Normal"); }
  const ODKitImage& leftCapPressedImage() const { return drawnImage("DigitalPopup_Small_Left_Pressed"); }
  const ODKitImage& leftCapDisabledImage() const { return drawnImage("DigitalPopup_Small_Left_Disable"); }
  const ODKitImage& centerFillNormalImage() const { return drawnImage("DigitalPopup_Small_Middle_Normal"); }
  const ODKitImage& centerFillPressedImage() const { return drawnImage("DigitalPopup_Small_Middle_Pressed"); }
  const ODKitImage& centerFillDisabledImage() const { return drawnImage("DigitalPopup_Small_Middle_Disable"); }
  const ODKitImage& rightCapNormalImage() const { return drawnImage("DigitalPopup_Small_Right_Normal"); }
  const ODKitImage& rightCapPressedImage() const { return drawnImage("DigitalPopup_Small_Right_Pressed"); }
  const ODKitImage& rightCapDisabledImage() const { return drawnImage("DigitalPopup_Small_Right_Disable"); }
  /// The pictures' height centred in the frame, on whole points.
  QRectF barRect(const QRectF& frame, const ODPopUpState& state) const;
  void drawBezel(QPainter& painter, const QRectF& frame, const ODPopUpState& state) const override;
  std::optional<ODTitleStyle> titleStyle(const ODPopUpState& state) const override;

 private:
  const ODKitImage& piece(int which, const ODPopUpState& state) const;
};

// ---- The toolbar pop-up ---------------------------------------------------------------------

/// A pop-up whose picture part (all but the 14 points of the arrow at the right) sends
/// the image-click action on a click shorter than half a second; holding longer, or
/// pressing the arrow part, opens the menu. Without an image-click action it is a plain
/// pop-up.
class ODImageToolbarItemPopup : public ODDrawnPopUpButton {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;
  explicit ODImageToolbarItemPopup(QWidget* parent = nullptr);
  void setImageClickAction(std::function<void()> action) { imageClickAction_ = std::move(action); }
  /// The clock the press is timed by, in milliseconds (monotonic unless replaced).
  void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }
  QRectF imagePart() const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> imageClickAction_;
  std::function<qint64()> clock_;
  std::optional<qint64> pressedAt_;
  QTimer longPress_;
};

// ---- Shadow text ----------------------------------------------------------------------------

/// Text drawn over a white shadow one point below it, blurred by one point.
class ODShadowTextCell : public QLabel {
 public:
  explicit ODShadowTextCell(QWidget* parent = nullptr) : QLabel(parent) {}
  static QPointF shadowOffset() { return QPointF(0, 1); }
  static QColor shadowColor() { return Qt::white; }
  static double shadowBlurRadius() { return 1; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// ---- The multi-state button -----------------------------------------------------------------

/// The three-part button whose state is an index into its pictures: each click moves to
/// the next (wrapping), and while pressed it shows the picture the click will choose. A
/// button without pictures stays in state 0 and draws its title only.
class ODMultiStateButtonCell : public ODButtonCell {
 public:
  /// The image and the alternate image, stopping at the first missing one.
  void setImages(const std::string& image, const std::string& alternateImage);
  void addImage(const std::string& name);
  const std::vector<std::string>& images() const { return images_; }
  /// The index of the picture shown.
  int state() const { return state_; }
  /// The picture's name for the index (empty past the end).
  std::string imageForState(int index) const;
  int nextState() const;
  void setNextState() { setMultipleState(nextState()); }
  /// Whether the index changed.
  bool setMultipleState(int index);
  void drawInterior(QPainter& painter, const QRectF& frame, const ODButtonState& state,
                    const QString& title) const override;

 private:
  std::vector<std::string> images_;
  int state_ = 0;
};

class ODMultiStateButton : public ODDrawnButton {
  Q_OBJECT
 public:
  explicit ODMultiStateButton(QWidget* parent = nullptr);
  ODMultiStateButtonCell* multiStateCell() const { return static_cast<ODMultiStateButtonCell*>(cell()); }
  int multipleState() const { return multiStateCell()->state(); }
  void setMultipleState(int index);

 signals:
  void multipleStateChanged(int index);

 protected:
  void nextCheckState() override;
};

}  // namespace od
