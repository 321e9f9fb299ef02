/*
 * Paints a text field's frame from three pictures and opens a menu from its right end. The cell
 * splits the rectangle, names the pictures for a state and draws them. The widget gathers that
 * state from Qt afresh for each paint, draws the cell first and lets QLineEdit put the text on
 * top. Only the highlight is stored, from the press until the menu hides.
 */
#include "Views/Kit/Drawn/ODDrawnComboBoxes.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <array>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

namespace od {

// The split uses the width of the normal button picture whatever the state, so it does not move on
// a press. With a frame 100 wide and a picture 20 wide, the text gets 0 to 80 and the button 80 to
// 100.
QRectF ODBaseComboBoxCell::textFieldRectFromRect(const QRectF& f) const {
  return QRectF(f.x(), f.y(), f.width() - buttonWidth(), f.height());
}

QRectF ODBaseComboBoxCell::buttonRectFromRect(const QRectF& f) const {
  const double bw = buttonWidth();
  return QRectF(f.x() + f.width() - bw, f.y(), bw, f.height());
}

// The left and top edges belong to the button, the right and bottom ones do not.
bool ODBaseComboBoxCell::mouseInButtonFrame(QPointF p, const QRectF& frame) const {
  const QRectF b = buttonRectFromRect(frame);
  return p.x() >= b.left() && p.x() < b.right() && p.y() >= b.top() && p.y() < b.bottom();
}

// Disabled is tested before the highlight, so an inactive window hides the pressed look as well,
// unless the look opts out of deactivation.
std::array<std::string, 3> ODBaseComboBoxCell::pieceNames(const ODComboBoxState& s) const {
  const bool enabled = s.enabled && (s.windowKey || !deactivateIfNotKeyWindow());
  if (!enabled) return {leftSideDisabledImage(), centerDisabledImage(), buttonDisabledImage()};
  if (s.highlighted) return {leftSidePressedImage(), centerPressedImage(), buttonPressedImage()};
  return {leftSideImage(s), centerImage(s), buttonImage()};
}

void ODBaseComboBoxCell::draw(QPainter& painter, const QRectF& f, const ODComboBoxState& s) const {
  const auto names = pieceNames(s);
  const QRectF text = textFieldRectFromRect(f);
  const ODKitImage& left = drawnImage(names[0]);
  const double lw = left.size.width();
  drawDrawnImage(painter, left, QRectF(text.x(), text.y(), lw, text.height()));
  drawDrawnImage(painter, drawnImage(names[1]), QRectF(text.x() + lw, text.y(), text.width() - lw, text.height()));
  drawDrawnImage(painter, drawnImage(names[2]), buttonRectFromRect(f));
}

QColor ODZoomComboBoxCell::normalTextColor() {
  const ODColorRef color = adjustComposerLabelColor();
  return color ? toQColor(*color) : QColor(Qt::white);
}

ODBaseComboBox::ODBaseComboBox(std::unique_ptr<ODBaseComboBoxCell> cell, QWidget* parent)
    : QLineEdit(parent), cell_(std::move(cell)) {
  setFrame(false);
  // The drawn frame shows through: the field paints no background of its own.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  setAttribute(Qt::WA_TranslucentBackground);
  applyTextColor();
}

ODBaseComboBox::~ODBaseComboBox() = default;

void ODBaseComboBox::setMenu(QMenu* menu) {
  menu_ = menu;
  if (menu_) menu_->setActiveAction(nullptr);
}

ODComboBoxState ODBaseComboBox::comboState() const {
  return ODComboBoxState{isEnabled(), highlighted_, isActiveWindow(), hasFocus()};
}

QSize ODBaseComboBox::sizeHint() const {
  const QSize base = QLineEdit::sizeHint();
  return QSize(base.width() + int(cell_->buttonWidth()), 22);
}

void ODBaseComboBox::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // Editing and the text cursor stay left of the button.
  setTextMargins(4, 0, int(std::ceil(cell_->buttonWidth())) + 2, 0);
}

void ODBaseComboBox::paintEvent(QPaintEvent* event) {
  {
    // This painter has to end before the base class runs, because QLineEdit opens its own and Qt
    // allows one active painter per widget. Hence the inner block.
    QPainter painter(this);
    cell_->draw(painter, QRectF(rect()), comboState());
  }
  QLineEdit::paintEvent(event);
}

void ODBaseComboBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !cell_->mouseInButtonFrame(event->position(), QRectF(rect())))
    return QLineEdit::mousePressEvent(event);
  if (!menu_) return;
  highlighted_ = true;
  update();
  // popup returns at once, so the menu's signal has to clear the highlight. The single shot keeps
  // connections from piling up when the same menu is opened again.
  connect(menu_, &QMenu::aboutToHide, this, [this] {
    highlighted_ = false;
    update();
  }, Qt::SingleShotConnection);
  if (tag_ == -1) {
    menu_->popup(event->globalPosition().toPoint());
  } else {
    QAction* tagged = nullptr;
    // An invalid data value would convert to 0, which is also the default tag, so it is ruled out
    // first. With several matches the last one wins.
    for (QAction* action : menu_->actions())
      if (action->data().isValid() && action->data().toInt() == tag_) tagged = action;
    menu_->popup(mapToGlobal(QPoint(0, 0)), tagged);
    if (tagged) menu_->setActiveAction(tagged);
  }
  // Showing the menu ends any editing in the field.
  if (window()) window()->setFocus(Qt::OtherFocusReason);
  clearFocus();
}

void ODBaseComboBox::mouseMoveEvent(QMouseEvent* event) {
  // The text cursor shape only over the text area.
  setCursor(cell_->mouseInButtonFrame(event->position(), QRectF(rect())) ? Qt::ArrowCursor : Qt::IBeamCursor);
  QLineEdit::mouseMoveEvent(event);
}

void ODBaseComboBox::applyTextColor() {
  // hasFocus() is already up to date when a focus event arrives, so this yields the colour for the
  // new focus.
  const std::optional<QColor> color = cell_->textColor(comboState());
  if (!color) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, *color);
  setPalette(palette);
}

void ODBaseComboBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  applyTextColor();
  update();
}

void ODBaseComboBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  applyTextColor();
  update();
}

void ODBaseComboBox::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  // A look that draws disabled in an inactive window needs other pictures now, though the field
  // itself has not changed.
  if (event->type() == QEvent::ActivationChange) update();
}

ODComboBox::ODComboBox(QWidget* parent) : ODBaseComboBox(std::make_unique<ODComboBoxCell>(), parent) {}
ODGrayComboBox::ODGrayComboBox(QWidget* parent) : ODBaseComboBox(std::make_unique<ODGrayComboBoxCell>(), parent) {}
ODZoomComboBox::ODZoomComboBox(QWidget* parent) : ODBaseComboBox(std::make_unique<ODZoomComboBoxCell>(), parent) {}

}  // namespace od
