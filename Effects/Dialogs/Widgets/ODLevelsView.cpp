/*
 * Draws the input and output level controls and feeds their mouse events to toolkit-free states.
 * The states hold the knobs' positions and the selected knob, and for the input view the histogram
 * lines; the widgets convert coordinates, paint, and repaint after a change. The states count y
 * from the bottom, so painting and the press handlers flip it. Knob images are picked by the
 * style's names once, at construction.
 */
#include "Effects/Dialogs/Widgets/ODLevelsView.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace {

constexpr double kKnobWidth = 11, kKnobHeight = 9;

double screenRatio() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->devicePixelRatio() : 1.0;
}

void strokeLines(QPainter& p, const std::vector<ODLine>& lines, double x0, double y0) {
  for (const ODLine& l : lines) p.drawLine(QPointF(x0 + l.from.x, y0 - l.from.y), QPointF(x0 + l.to.x, y0 - l.to.y));
}

// The value is the knob's left edge, not its middle: at 100 it covers 100 to 111 and is centred on
// 105.5, where the painters put level 100.
void drawKnob(QPainter& p, const QImage& image, double value, double bottom) {
  p.drawImage(QRectF(value, bottom - kKnobHeight, kKnobWidth, kKnobHeight), image);
}

}  // namespace

// Tries the Images and then the Controls folder of the resources, with the @2x file for ratios
// above 1. If neither loads, it draws a triangle with its tip up, 11 by 9 pixels or twice that, so
// a knob is still visible. Names other than the black and grey ones then come out white.
QImage levelsKnobImage(const char* name, double devicePixelRatio) {
  FSRef folder;
  QImage image;
  if (getResourcesFolderFSRef(&folder) == noErr) {
    for (const char* group : {"/Images/", "/Controls/"}) {
      const std::string base = POSIXPathOfFSRef(&folder) + group + name;
      if (image.load(QString::fromStdString(base + (devicePixelRatio > 1 ? "@2x.png" : ".png")))) break;
    }
  }
  if (image.isNull()) {
    const int s = devicePixelRatio > 1 ? 2 : 1;
    image = QImage(int(kKnobWidth) * s, int(kKnobHeight) * s, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const std::string n = name;
    const QColor fill = n == "Slider_Black" || n == "hndl_drop_black"  ? Qt::black
                        : n == "Slider_Gray" || n == "hndl_drop_grey" ? QColor(128, 128, 128)
                                                                       : Qt::white;
    p.setBrush(fill);
    p.setPen(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(image.width() / 2.0, 0), QPointF(image.width() - 1, image.height() - 1),
                             QPointF(0, image.height() - 1)}));
  }
  return image;
}

ODLevelsView::ODLevelsView(QWidget* parent, const ODLevelsViewStyle& style)
    : QWidget(parent),
      style_(style),
      state_(kKnobWidth, kKnobHeight, style.look),
      black_(levelsKnobImage(style.leftKnob, screenRatio())),
      gray_(levelsKnobImage(style.middleKnob, screenRatio())),
      white_(levelsKnobImage(style.rightKnob, screenRatio())) {
  setFixedSize(sizeHint());
  // A line edit that has the focus loses it on a click here and so reports its finished edit.
  setFocusPolicy(Qt::ClickFocus);
}

// 256 + 11 + 2 = 269 wide and 128 + 9 + 8 = 145 high; the constructor fixes the widget to this
// size.
QSize ODLevelsView::sizeHint() const { return QSize(256 + int(kKnobWidth) + 2, 128 + int(kKnobHeight) + 8); }

void ODLevelsView::setShowCombinedHistogram(bool on) {
  combined_ = on;
  update();
}

// The background is filled first, as it would cover the bars; grid, frame and knobs follow on top.
// x0 is half a knob's width, 5.5, which puts each level's line over the middle of its knob.
void ODLevelsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double x0 = state_.knobWidth() / 2, y0 = baseLineY();
  if (state_.look().eraseHistogramBackground) p.fillRect(QRectF(x0 - 1, y0 - 129, 258, 130), style_.histogramBackgroundColor);
  const auto& paths = state_.histograms();
  if (combined_) {
    p.setPen(QPen(style_.histogramColor, 1));
    strokeLines(p, paths[0], x0, y0);
  } else {
    // Half transparent, so overlapping channels still show through one another. Path 0 is the
    // combined histogram and 1 to 3 are these channels.
    const QColor colours[3] = {QColor(255, 0, 0, 128), QColor(0, 255, 0, 128), QColor(0, 0, 255, 128)};
    for (int c = 0; c < 3; ++c) {
      p.setPen(QPen(colours[c], 1));
      strokeLines(p, paths[std::size_t(c) + 1], x0, y0);
    }
  }
  if (state_.look().drawGrid) {
    QPen grid(Qt::black, 1);
    grid.setDashPattern({2, 2});
    p.setPen(grid);
    strokeLines(p, ODLevelsViewState::gridPath(), x0, y0);
  }
  if (state_.look().drawFrame) {
    p.setPen(Qt::black);
    p.drawRect(QRectF(x0 - 1, y0 - 129, 258, 130));
  }
  // Knobs in array order: middle, left, right, at the bottom of the view.
  const auto knobs = state_.knobs();
  // Later knobs cover earlier ones, so the white one stays on top where they meet.
  drawKnob(p, gray_, knobs[0].value, height());
  drawKnob(p, black_, knobs[1].value, height());
  drawKnob(p, white_, knobs[2].value, height());
}

void ODLevelsView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // In the 145-point view a press at y 140 becomes 5, within the knobs' 9-point row.
  if (state_.mouseDown({e->position().x(), height() - e->position().y()})) update();
}

void ODLevelsView::mouseMoveEvent(QMouseEvent* e) {
  if (state_.selectedKnob() == ODLevelsViewState::kNone) return;
  state_.mouseDragged(e->position().x());
  update();
}

void ODLevelsView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  state_.mouseUp();
  update();
}

ODOutLevelsView::ODOutLevelsView(QWidget* parent, const ODOutLevelsViewStyle& style)
    : QWidget(parent),
      style_(style),
      state_(kKnobWidth, kKnobHeight),
      black_(levelsKnobImage(style.leftKnob, screenRatio())),
      white_(levelsKnobImage(style.rightKnob, screenRatio())) {
  setFixedSize(sizeHint());
}

QSize ODOutLevelsView::sizeHint() const {
  return QSize(257 + int(kKnobWidth) + 2, int(style_.gradientSize + kKnobHeight) + 2);
}

void ODOutLevelsView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The strip starts at 5, so level 0 covers 5 to 6 and its middle, 5.5, is also that of a knob at
  // 0.
  const double x0 = state_.knobWidth() / 2 - 0.5;
  const QRectF strip(x0, height() - kKnobHeight - style_.gradientSize, 257, style_.gradientSize);
  QLinearGradient g(strip.topLeft(), strip.topRight());
  g.setColorAt(0, Qt::black);
  g.setColorAt(1, Qt::white);
  p.fillRect(strip, g);
  p.setPen(Qt::black);
  p.drawRect(strip);
  const auto knobs = state_.knobs();
  drawKnob(p, black_, knobs[0].value, height());
  drawKnob(p, white_, knobs[1].value, height());
}

void ODOutLevelsView::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && state_.mouseDown({e->position().x(), height() - e->position().y()})) update();
}

void ODOutLevelsView::mouseMoveEvent(QMouseEvent* e) {
  if (state_.selectedKnob() == ODOutLevelsViewState::kNone) return;
  state_.mouseDragged(e->position().x());
  update();
}

void ODOutLevelsView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  state_.mouseUp();
  update();
}

ODLevelsViewStyle ODImageAdjustmentLevelsView::composerStyle() {
  ODLevelsViewStyle s;
  s.leftKnob = "hndl_drop_black";
  s.middleKnob = "hndl_drop_grey";
  s.rightKnob = "hndl_drop";
  s.look.drawGrid = false;
  s.look.drawFrame = true;
  // Without this flag the background colour set below would not be painted.
  s.look.eraseHistogramBackground = true;
  s.histogramBackgroundColor = QColor::fromRgbF(0.18f, 0.18f, 0.18f, 1);
  // Used for the combined histogram only; the separate channels have fixed colours in
  // paintEvent().
  s.histogramColor = QColor::fromRgbF(0.64f, 0.64f, 0.64f, 1);
  return s;
}

ODOutLevelsViewStyle ODImageAdjustmentOutLevelsView::composerStyle() {
  ODOutLevelsViewStyle s;
  s.leftKnob = "hndl_drop_black";
  s.rightKnob = "hndl_drop";
  // Through sizeHint() this also sets the widget's height: 8 + 9 + 2 = 19.
  s.gradientSize = 8;
  return s;
}

}  // namespace od
