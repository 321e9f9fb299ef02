/*
 * Draws the current channel's curve, the grid and the marked range, and copies the graph as PDF or
 * the counts as text. Screen and PDF share one painting method, so both show the same picture.
 * Mouse positions go to the state, whose change callback asks for a repaint.
 */
#include "Effects/Dialogs/Widgets/ODHistogramsView.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODHistogramsView::ODHistogramsView(QWidget* parent) : QWidget(parent) {
  state_.changed = [this] { update(); };
  // Without tracking, Qt sends move events only while a button is held, and the state would never
  // hear of plain movement.
  setMouseTracking(true);
  setFixedSize(sizeHint());
}

bool ODHistogramsView::clipPeaks() const {
  // Looking for the object first tells a setting that was never stored, which counts as true, from
  // a stored false.
  const PropertyValue v = UserDefaults::standardUserDefaults().objectForKey("ODHistogramClipPeaks");
  return v.isNull() ? true : UserDefaults::standardUserDefaults().boolForKey("ODHistogramClipPeaks");
}

void ODHistogramsView::paintInto(QPainter& p, double H) {
  // Graph heights grow upwards and painter coordinates downwards, so y is flipped; the half puts
  // lines on pixel centres. With H = 258, (0, 0) lands at (0.5, 257.5).
  auto at = [&](double x, double y) { return QPointF(x + 0.5, H - (y + 0.5)); };
  static const QColor colours[4] = {Qt::gray, Qt::red, Qt::green, Qt::blue};
  p.setPen(QPen(colours[state_.currentCurveIndex()], 1));
  for (const ODLine& l : state_.histograms(clipPeaks())[std::size_t(state_.currentCurveIndex())])
    p.drawLine(at(l.from.x, l.from.y), at(l.to.x, l.to.y));
  QPen grid(Qt::black, 1);
  grid.setDashPattern({2, 2});
  p.setPen(grid);
  for (const ODLine& l : ODHistogramsViewState::gridPath()) p.drawLine(at(l.from.x, l.from.y), at(l.to.x, l.to.y));
  // The marked range, inverted.
  p.save();
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const double x0 = double(state_.storedStart()), x1 = double(state_.storedEnd());
  // The ends may come in either order: a start of 180 and an end of 60 fill from 60 to 180. White
  // combined by exclusive-or inverts what lies beneath.
  p.fillRect(QRectF(at(std::min(x0, x1), 256), at(std::max(x0, x1), 0)), Qt::white);
  p.restore();
}

void ODHistogramsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintInto(p, height());
}

void ODHistogramsView::copyGraphToClipboard() {
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block ends the painter and then the writer, which completes the PDF before its
    // bytes are copied below.
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one unit is one point, so the widget's size in pixels serves directly as
    // the page size.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(width(), height()), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    paintInto(p, height());
  }
  generalPasteboard()->writeItems({{kODPasteboardTypePDF, ODPasteboardData(pdf.begin(), pdf.end())}});
}

void ODHistogramsView::copyTableToClipboard() {
  const std::string text = state_.tableText();
  generalPasteboard()->writeItems({{kODPasteboardTypeString, ODPasteboardData(text.begin(), text.end())}});
}

void ODHistogramsView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) state_.mouseDown(e->position().x());
}

void ODHistogramsView::mouseMoveEvent(QMouseEvent* e) {
  // The held buttons are tested because Qt reports no single button for a move event.
  if (e->buttons() & Qt::LeftButton)
    state_.mouseDragged(e->position().x());
  else
    state_.mouseMoved(e->position().x());
}

void ODHistogramsView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) state_.mouseUp(e->position().x());
}

}  // namespace od
