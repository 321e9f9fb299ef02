/*
 * Draws combo boxes as three-part picture buttons with their own content inside. Painting picks
 * the pictures by prefix, position and state, lays them out, and then calls the virtual
 * drawInterior, where subclasses put a title or a line. The pressed flag ties the mouse to the
 * painting: a press sets it and closing the list clears it.
 */
#include "Views/Palettes/ODPopUpCells.h"

#include <QMouseEvent>
#include <QPainter>

#include "Views/Kit/ODKitSupport.h"

namespace od {

// Only the pointer is kept, so the prefix must outlive the button; a string literal does.
ODPopUpModeCell::ODPopUpModeCell(QWidget* parent, const char* imagePrefix) : QComboBox(parent), prefix_(imagePrefix) {
  setFocusPolicy(Qt::NoFocus);
}

// With prefix "Popup" and position "Left", an enabled button at rest asks for "Popup_Left_Normal".
QString ODPopUpModeCell::pieceImageName(const char* position) const {
  return QStringLiteral("%1_%2_%3")
      .arg(QString::fromLatin1(prefix_), QString::fromLatin1(position),
           QString::fromLatin1(popUpCellImageState(isEnabled(), pressed_)));
}

void ODPopUpModeCell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const std::string normal = std::string(prefix_) + "_";
  // The end widths come from the "Normal" pictures in every state, so the layout does not shift
  // when the button is pressed or disabled.
  const double l = kitImageNamed(normal + "Left_Normal").size.width();
  const double r = kitImageNamed(normal + "Right_Normal").size.width();
  const ODPopUpCellPieces pieces = popUpCellPieces(CGRectMake(0, 0, width(), height()), l, r);
  const std::pair<const char*, CGRect> parts[] = {{"Left", pieces.left}, {"Center", pieces.center}, {"Right", pieces.right}};
  for (const auto& [position, rect] : parts) {
    // A missing picture leaves its piece blank.
    const ODKitImage& image = kitImageNamed(pieceImageName(position).toStdString());
    if (image.isNull() || rect.size.width <= 0) continue;
    drawKitImage(painter, image, QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height),
                 QRectF(QPointF(0, 0), image.size));
  }
  drawInterior(painter, QRectF(0, 0, width(), height()), r);
}

void ODPopUpModeCell::drawInterior(QPainter& painter, const QRectF& frame, double r) {
  QFont font = painter.font();
  font.setPointSizeF(9);
  painter.setFont(font);
  if (!kitFlatAppearance()) {
    // A translucent copy one pixel lower serves as the shadow and must be drawn before the white
    // title. Both leave out the right piece: in a frame 100 wide with r at 20, the text centres on
    // x 40.
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawText(frame.adjusted(0, 1, -r, 1), Qt::AlignCenter, titleToDraw());
  }
  painter.setPen(Qt::white);
  painter.drawText(frame.adjusted(0, 0, -r, 0), Qt::AlignCenter, titleToDraw());
}

void ODPopUpModeCell::mousePressEvent(QMouseEvent* event) {
  // Set before the base call, which opens the list. Releasing the mouse does not clear it;
  // hidePopup does.
  pressed_ = true;
  update();
  QComboBox::mousePressEvent(event);
}

void ODPopUpModeCell::hidePopup() {
  pressed_ = false;
  QComboBox::hidePopup();
  update();
}

QString ODPopUpSelectionModeCell::titleForTag(std::int64_t tag) {
  const std::string title = selectionModeTitleForTag(tag);
  return title.empty() ? QString() : QObject::tr(title.c_str());
}

QString ODPopUpSelectionModeCell::titleToDraw() const {
  // An item without data gives tag 0.
  const QString title = titleForTag(currentData().toLongLong());
  return title.isEmpty() ? ODPopUpModeCell::titleToDraw() : title;
}

ODPopUpLine ODPopUpLineCell::lineToDraw(const QRectF& frame, double r) const {
  return popUpLineForTag(currentData().toLongLong(), CGRectMake(frame.x(), frame.y(), frame.width(), frame.height()), r);
}

void ODPopUpLineCell::drawInterior(QPainter& painter, const QRectF& frame, double r) {
  const ODPopUpLine line = lineToDraw(frame, r);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(Qt::white, line.width, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  painter.drawLine(QPointF(line.x0, line.y), QPointF(line.x1, line.y));
}

}  // namespace od
