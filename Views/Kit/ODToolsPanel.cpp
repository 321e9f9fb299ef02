/*
 * Lays out and paints a panel frame from nine pieces and computes where the panel and its close
 * button may sit. The piece sizes come from one helper, so layout, dirty-rectangle test, title
 * height and painting agree on them, with or without the pictures. Geometry is worked out with y
 * upward and turned into Qt's y-downward coordinates just before drawing. A paint goes from the
 * event's rectangle to the pieces it meets, then the separator and the elided window title on top.
 */
#include "Views/Kit/ODToolsPanel.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWindow>
#include <QPainter>

#include "Views/Kit/ODKitSupport.h"

namespace od {
namespace {

// The order is shared with pieceRects: columns from left to right, each from bottom to top. Index
// 2, 5 or 8 is therefore a title piece, which the fallback size and fallback colour rely on.
constexpr const char* kPieces[9] = {"Tools_Bottom_Left",   "Tools_Center_Left",  "Tools_Title_Left",
                                    "Tools_Bottom_Center", "Tools_Center_Center", "Tools_Title_Center",
                                    "Tools_Bottom_Right",  "Tools_Center_Right", "Tools_Title_Right"};

CGSize pieceSize(int i) {
  const ODKitImage& image = kitImageNamed(kPieces[i]);
  // Pictures the resources lack take a plain 6-point border (the title strip 18 high).
  if (image.isNull()) return CGSizeMake(6, (i == 2 || i == 5 || i == 8) ? 18 : 6);
  return CGSizeMake(image.size.width(), image.size.height());
}

}  // namespace

// Without the picture this is 18, from pieceSize's fallback.
double ODToolsPanel::titleHeight() { return pieceSize(5).height; }

// The order of the tests settles conflicts: the right edge is applied after the left, the top
// after the bottom. With v = (0, 0, 1000, 800), t = 18 and r = (950, -300, 200, 250), x becomes
// 800; the top at -50 is too low, so y becomes 18 - 250 = -232 and just the title strip shows.
CGRect ODToolsPanel::constrainFrameRect(CGRect r, CGRect v, double t) {
  if (r.origin.x < v.origin.x) r.origin.x = v.origin.x;
  if (CGRectGetMaxX(r) > CGRectGetMaxX(v)) r.origin.x = CGRectGetMaxX(v) - r.size.width;
  if (v.origin.y > CGRectGetMaxY(r) - t) r.origin.y = t + v.origin.y - r.size.height;
  if (CGRectGetMaxY(r) > CGRectGetMaxY(v)) r.origin.y = CGRectGetMaxY(v) - r.size.height;
  return r;
}

// In a panel 200 high, an image 12 high gets y = 200 - 3 - 12 = 185, so its top lies at 197.
CGRect ODToolsPanel::closeButtonFrame(double h, CGSize s) { return CGRectMake(4, h - 3 - s.height, s.width, s.height); }

ODToolsContentView::ODToolsContentView(QWidget* parent) : QWidget(parent) {}

std::array<CGRect, 9> ODToolsContentView::pieceRects(double W, double H) {
  CGSize s[9];
  for (int i = 0; i < 9; ++i) s[i] = pieceSize(i);
  // Corners keep their picture's size and the other pieces stretch between them. With the fallback
  // sizes in a 100 × 200 view, the left edge is 200 - 6 - 18 = 176 high, the centre is 88 × 176
  // and the title centre starts at y = 182.
  return {
      CGRectMake(0, 0, s[0].width, s[0].height),
      CGRectMake(0, s[0].height, s[1].width, H - s[0].height - s[2].height),
      CGRectMake(0, H - s[2].height, s[2].width, s[2].height),
      CGRectMake(s[0].width, 0, W - s[0].width - s[6].width, s[3].height),
      CGRectMake(s[1].width, s[3].height, W - s[1].width - s[7].width, H - s[3].height - s[5].height),
      CGRectMake(s[2].width, H - s[5].height, W - s[2].width - s[8].width, s[5].height),
      CGRectMake(W - s[6].width, 0, s[6].width, s[6].height),
      CGRectMake(W - s[7].width, s[6].height, s[7].width, H - s[6].height - s[8].height),
      CGRectMake(W - s[8].width, H - s[8].height, s[8].width, s[8].height),
  };
}

std::vector<int> ODToolsContentView::piecesForDirtyRect(CGRect dirty, double w, double h) {
  std::vector<int> pieces;
  const auto rects = pieceRects(w, h);
  for (int i = 0; i < 9; ++i)
    if (CGRectIntersectsRect(rects[std::size_t(i)], dirty)) pieces.push_back(i);
  return pieces;
}

void ODToolsContentView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const double W = width(), H = height();
  const CGRect dirty = kitViewRect(QRectF(event->rect()), H);
  const auto rects = pieceRects(W, H);
  // Source mode replaces the pixels, alpha included, so translucent pieces don't build up over
  // what was painted before.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (int i : piecesForDirtyRect(dirty, W, H)) {
    const QRectF target = kitQtRect(rects[std::size_t(i)], H);
    const ODKitImage& image = kitImageNamed(kPieces[i]);
    if (!image.isNull()) drawKitImage(painter, image, target, QRectF(QPointF(), image.size), 1.0,
                                      QPainter::CompositionMode_Source);
    else painter.fillRect(target, (i == 2 || i == 5 || i == 8) ? QColor(78, 78, 78) : QColor(226, 226, 226));
  }
  // Back to blending, since the text's soft edges would otherwise overwrite the strip with partly
  // transparent pixels.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The separator one point above the title strip's lower edge.
  const double h8 = pieceSize(8).height;
  painter.setPen(QColor(170, 170, 170));
  // The expression comes to h8 - 1.5 from the top, 16.5 for a strip of 18. The halves put the
  // one-pixel line on pixel centres.
  painter.drawLine(QPointF(0.5, H - (H - h8 + 1) - 0.5), QPointF(W - 0.5, H - (H - h8 + 1) - 0.5));
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QString title = window() ? window()->windowTitle() : QString();
  const QFontMetricsF metrics(font);
  // The 28 is the 24 kept free on the left plus 4 on the right; the lower bound keeps the width
  // from going negative in a very narrow view.
  const QString shown = metrics.elidedText(title, Qt::ElideRight, std::max(0.0, W - 28));
  painter.drawText(QRectF(24, 3, metrics.horizontalAdvance(shown) + 1, metrics.height()), Qt::AlignCenter, shown);
}

void ODToolsContentView::mousePressEvent(QMouseEvent* event) {
  // The window handle is null until the native window exists, and such a press goes to the base
  // class like those of other buttons.
  if (event->button() == Qt::LeftButton && window() && window()->windowHandle()) {
    window()->windowHandle()->startSystemMove();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace od
