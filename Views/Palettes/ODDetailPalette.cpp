/*
 * Magnifies part of another view's image and paints a marker around its central point. setBaseView
 * holds the watched view weakly and moves the observers over to it; their notices lead to
 * setDetailImage, which converts the picture once so that painting can reuse it. Position and zoom
 * go to state_, which also supplies the rectangles, and each change asks for a repaint. Those
 * rectangles have their origin at the lower left, so widgetRect flips them before they reach the
 * painter. The palette puts this view above two zoom buttons.
 */
#include "Views/Palettes/ODDetailPalette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

ODDetailView::ODDetailView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("detailView"));
  setAccessibleName(QStringLiteral("detailView"));
  setMinimumSize(160, 160);
}

// Passing null takes the observers off a base view that is still alive; otherwise their tokens
// would stay registered after the view is gone.
ODDetailView::~ODDetailView() { setBaseView(nullptr); }

void ODDetailView::registerObserversForBaseView() {
  auto base = baseView_.lock();
  if (!base) return;
  // Callbacks reach the view through a QPointer, so a notice that comes after its destruction does
  // nothing.
  QPointer<ODDetailView> self(this);
  ODKeyValueObservable& observed = base->baseViewObservable();
  tokens_.push_back(observed.addObserver("contentImage", [self](const std::string&, KeyValueChange change) {
    if (!self || change != KeyValueChange::didChange) return;
    // Looked up again through the weak pointer, so that the callback does not own the base view.
    auto view = self->baseView_.lock();
    self->setDetailImage(view ? view->contentImage() : nullptr);
  }));
  tokens_.push_back(observed.addObserver("size", [self](const std::string&, KeyValueChange change) {
    if (self && change == KeyValueChange::didChange) self->update();
  }));
}

void ODDetailView::unregisterObserversForBaseView() {
  // A base view that has already gone needs no removal; its tokens are merely dropped.
  if (auto base = baseView_.lock())
    for (auto token : tokens_) base->baseViewObservable().removeObserver(token);
  tokens_.clear();
}

void ODDetailView::setBaseView(const std::shared_ptr<ODBaseImageView>& view) {
  // Both tests are needed. After the old base view dies, lock() is null while the address remains,
  // so a null argument still gets through and clears the picture. A new view allocated at the old
  // address matches the first test but fails the second.
  if (view.get() == baseViewAddress_ && view == baseView_.lock()) return;
  // Must come before baseView_ changes, because the tokens belong to the old view's observable.
  unregisterObserversForBaseView();
  baseView_ = view;
  baseViewAddress_ = view.get();
  state_.baseViewDidChange();
  // Fetched directly, as the observers report later changes and not the present image.
  setDetailImage(view ? view->contentImage() : nullptr);
  registerObserversForBaseView();
  update();
}

void ODDetailView::setDetailImage(CGImageRef image) {
  // Compared by address, so the same image again costs no second conversion.
  if (image == detailImage_.get()) return;
  detailImage_ = CGPtr<CGImage>::retained(image);
  picture_ = image ? imageWithCGImage(image) : QImage();
  update();
}

void ODDetailView::setPosition(CGPoint p) {
  state_.setPosition(p);
  update();
}

void ODDetailView::zoomIn() {
  if (state_.zoomIn()) update();
}

void ODDetailView::zoomOut() {
  if (state_.zoomOut()) update();
}

CGRect ODDetailView::rectForDraw() const {
  return state_.rectForDraw(CGRectMake(0, 0, width(), height()), devicePixelRatioF(),
                            CGSizeMake(picture_.width(), picture_.height()));
}

CGRect ODDetailView::centralPointRect() const {
  return state_.centralPointRect(CGRectMake(0, 0, width(), height()), devicePixelRatioF());
}

QRectF ODDetailView::widgetRect(CGRect r) const {
  // Flips the vertical axis: in a view 160 high, a rectangle at y 10 with height 20 gets its top
  // at 160 - 10 - 20 = 130.
  return QRectF(r.origin.x, height() - r.origin.y - r.size.height, r.size.width, r.size.height);
}

void ODDetailView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (state_.hasPosition() && !picture_.isNull()) {
    // Only the image pixels that reach the view are handed to the painter, each scaled
    // to its whole square.
    const QRectF whole = widgetRect(rectForDraw());
    const double cell = whole.width() / picture_.width();
    const QRectF shown = whole.intersected(QRectF(rect()));
    if (cell > 0 && !shown.isEmpty()) {
      // Rounding outwards keeps pixels that are partly visible. With whole starting at -40, a cell
      // of 16 and a view 160 wide, x0 is floor(40 / 16) = 2 and x1 is ceil(200 / 16) = 13, so the
      // columns drawn span -8 to 168.
      const int x0 = std::max(0, int(std::floor((shown.left() - whole.left()) / cell)));
      const int y0 = std::max(0, int(std::floor((shown.top() - whole.top()) / cell)));
      const int x1 = std::min(picture_.width(), int(std::ceil((shown.right() - whole.left()) / cell)));
      const int y1 = std::min(picture_.height(), int(std::ceil((shown.bottom() - whole.top()) / cell)));
      if (x1 > x0 && y1 > y0)
        painter.drawImage(QRectF(whole.left() + x0 * cell, whole.top() + y0 * cell, (x1 - x0) * cell, (y1 - y0) * cell),
                          picture_, QRectF(x0, y0, x1 - x0, y1 - y0));
    }
  }
  // The marker shows unless the user switched it off (the registered default is on).
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const bool marker = defaults.objectForKey("ODShowCenterDotInDetail").isNull() ||
                      defaults.boolForKey("ODShowCenterDotInDetail");
  if (marker) {
    const CGRect c = centralPointRect();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(widgetRect(c));
    painter.setPen(QPen(Qt::white, 1));
    // The negative inset grows the rectangle by one on each side, so a white outline surrounds the
    // black one and the marker shows on dark and light pixels alike.
    painter.drawRect(widgetRect(CGRectInset(c, -1, -1)));
    for (const CGRect& bar : ODDetailViewState::markerBars(CGRectMake(0, 0, width(), height()), c))
      painter.fillRect(widgetRect(bar), Qt::black);
  }
}

ODDetailPalette::ODDetailPalette() : ODPalette("ODDetailPalette"), detailView_(new ODDetailView(this)) {
  setObjectName(QStringLiteral("ODDetailPalette"));
  setWindowTitle(tr("Detail"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->addWidget(detailView_, 1);
  auto* buttons = new QHBoxLayout;
  auto* out = new QPushButton(QStringLiteral("\u2212"), this);
  out->setAccessibleName(tr("Zoom Out"));
  auto* in = new QPushButton(QStringLiteral("+"), this);
  in->setAccessibleName(tr("Zoom In"));
  // Without a focus policy, a click on a button leaves the keyboard focus where it was.
  for (QPushButton* b : {out, in}) b->setFocusPolicy(Qt::NoFocus);
  connect(out, &QPushButton::clicked, this, [this] { zoomOut(); });
  connect(in, &QPushButton::clicked, this, [this] { zoomIn(); });
  buttons->addStretch(1);
  buttons->addWidget(out);
  buttons->addWidget(in);
  column->addLayout(buttons);
  // The default size must not replace a stored frame.
  if (!hasStoredFrame()) resize(200, 230);
}

}  // namespace od
