// The toolbox's drawn pop-up buttons: a frame of three pictures (left, centre, right) in
// the state's set ("Normal", "Pressed" while pressed, "Over" while disabled) and, inside
// it, the selected item's title (the mode button), the title of its selection format
// (the selection-mode button) or a white line as wide as its tag (the line button).
#pragma once

#include <QComboBox>
#include <QString>

#include "Views/Palettes/ODToolSettingsRules.h"

namespace od {

class ODPopUpModeCell : public QComboBox {
  Q_OBJECT

 public:
  explicit ODPopUpModeCell(QWidget* parent = nullptr, const char* imagePrefix = "Popup");
  /// The title drawn inside the frame: the selected item's own.
  virtual QString titleToDraw() const { return currentText(); }
  /// The image names of the three pieces in the state now shown.
  QString pieceImageName(const char* position) const;
  /// Whether the button is drawn pressed.
  bool isHighlighted() const { return pressed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void hidePopup() override;
  /// Draws what stands inside the frame; r is the right piece's width.
  virtual void drawInterior(QPainter& painter, const QRectF& frame, double r);

 private:
  const char* prefix_;
  bool pressed_ = false;
};

class ODPopUpSelectionModeCell : public ODPopUpModeCell {
  Q_OBJECT

 public:
  using ODPopUpModeCell::ODPopUpModeCell;
  static QString titleForTag(std::int64_t tag);
  /// The selected item's format title, or its own title when its tag has none.
  QString titleToDraw() const override;
};

class ODPopUpLineCell : public ODPopUpModeCell {
  Q_OBJECT

 public:
  explicit ODPopUpLineCell(QWidget* parent = nullptr) : ODPopUpModeCell(parent, "PopupLine") {}
  /// The line drawn for the selected item (its tag is the item's data).
  ODPopUpLine lineToDraw(const QRectF& frame, double r) const;

 protected:
  void drawInterior(QPainter& painter, const QRectF& frame, double r) override;
};

}  // namespace od
