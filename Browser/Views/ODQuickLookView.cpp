/*
 * Shows one item as a movie, picture or folder icon, with a spinner while it loads and a text when
 * there is nothing to show. setItem() records the wanted path and, unless the item is already
 * shown, asks the shared loader for its data; the result comes back through ODQuickLookListener to
 * imageDataDidLoad(), which picks what to show. The listener's wanted path and loading flag tell
 * the loader which loads to cancel, so both have to be set before a request is made.
 */
#include "Browser/Views/ODQuickLookView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "Browser/Caches/ODImageDataLoader.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Browser/Views/ODImageZoomPreviewView.h"
#include "Browser/Views/ODQTMovieView.h"

namespace od {

// The view's side of the loader: the path it wants now, read from the loader's worker.
class ODQuickLookListener : public ODImageDataListener {
 public:
  explicit ODQuickLookListener(ODQuickLookView* view) : view_(view) {}
  void setWanted(const std::string& path) {
    std::lock_guard hold(lock_);
    wanted_ = path;
  }
  void setLoading(bool loading) { loading_.store(loading); }
  // A load is dropped when its path is no longer wanted or the view has stopped loading. The
  // loader's worker calls this, hence the lock and the atomic flag.
  bool shouldCancelLoadImageAtPath(const std::string& path, CGSize) override {
    std::lock_guard hold(lock_);
    return path != wanted_ || !loading_.load();
  }
  void imageDataDidLoad(const ODImageDataResult& result) override {
    // view_ is a QPointer, so a result arriving after the view's destruction is ignored.
    if (!view_ || !result.request) return;
    CGImageRef picture = result.wrapper ? result.wrapper->CGImage() : nullptr;
    CGImageRef icon = result.folderIcon ? result.folderIcon->CGImage() : nullptr;
    std::shared_ptr<QTMovie> movie =
        result.wrapper && result.wrapper->isMovie() && result.data ? result.data->movie() : nullptr;
    view_->imageDataDidLoad(result.request->path(), picture, icon, std::move(movie));
  }

 private:
  QPointer<ODQuickLookView> view_;
  std::mutex lock_;
  std::string wanted_;
  std::atomic<bool> loading_{true};
};

// ---- The spinner --------------------------------------------------------------------

ODQuickLookSpinner::ODQuickLookSpinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("ODQuickLookLoadIndicator"));
  setAccessibleName(tr("Loading"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(64, 64);
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % 12;
    update();
  });
  hide();
}

void ODQuickLookSpinner::start() {
  timer_->start();
  show();
  raise();
}

void ODQuickLookSpinner::stop() {
  timer_->stop();
  hide();
}

bool ODQuickLookSpinner::isSpinning() const { return timer_->isActive(); }

void ODQuickLookSpinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath backdrop;
  backdrop.addRoundedRect(QRectF(rect()), 10, 10);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, QColor(60, 60, 60, 200));
  gradient.setColorAt(1, QColor(20, 20, 20, 200));
  painter.fillPath(backdrop, gradient);
  painter.translate(width() / 2.0, height() / 2.0);
  for (int i = 0; i < 12; ++i) {
    // The newest spoke brightest, fading behind it.
    const int age = (step_ - i + 12) % 12;
    // The + 12 keeps the remainder from going negative. At step 2, spoke 2 has age 0 and alpha
    // 255, spoke 1 age 1 and 237, and spoke 3 age 11 and 57.
    painter.setPen(QPen(QColor(255, 255, 255, 255 - age * 18), 3, Qt::SolidLine, Qt::RoundCap));
    painter.save();
    painter.rotate(i * 30.0);
    painter.drawLine(QPointF(0, -8), QPointF(0, -15));
    painter.restore();
  }
}

// ---- The view -----------------------------------------------------------------------

ODQuickLookView::ODQuickLookView(QWidget* parent)
    : QWidget(parent),
      imageView_(new ODImageZoomPreviewView(this)),
      movieView_(new ODQTMovieView(this)),
      spinner_(new ODQuickLookSpinner(this)) {
  movieView_->hide();
  setObjectName(QStringLiteral("ODQuickLookView"));
  setAccessibleName(tr("Quick Look"));
  imageView_->setObjectName(QStringLiteral("ODQuickLookImage"));
  imageView_->setAccessibleName(tr("Quick Look Picture"));
  imageView_->setRequireAlternateKeyToZoom(false);
  imageView_->setShouldInterpolate(true);
  imageView_->setShouldNotFillFrame(true);
  imageView_->setShouldNotDrawFrame(true);
  imageView_->setShouldZoomInImage(false);
  imageView_->hide();
  listener_ = std::make_shared<ODQuickLookListener>(this);
}

ODQuickLookView::~ODQuickLookView() {
  // Clearing the wanted path makes shouldCancelLoadImageAtPath() answer yes to loads still under
  // way.
  listener_->setWanted({});
  ODImageDataLoader::defaultLoader().removeListener(listener_.get());
}

ODItem::Ptr ODQuickLookView::item() const { return item_; }

void ODQuickLookView::setItem(const ODItem::Ptr& item, bool hideCurrent) {
  if (item != item_) {
    item_ = item;
    listener_->setWanted(item ? item->resolvedPath() : std::string());
  }
  refreshAndHideCurrent(hideCurrent);
}

bool ODQuickLookView::representsItem() const {
  // After a load without a preview type_ is nothing, so setting the same item again makes a new
  // request.
  return type_ != Type::nothing && item_ && path_ == item_->resolvedPath();
}

void ODQuickLookView::refreshAndHideCurrent(bool hideCurrent) {
  if (representsItem()) return;
  reloadAndHideCurrent(hideCurrent);
}

void ODQuickLookView::reloadAndHideCurrent(bool hideCurrent) {
  // Loading has to be set first: with the flag still off from the last result, the listener would
  // cancel the new request. Without hideCurrent the old picture stays up until the result arrives.
  setState(State::loading);
  if (hideCurrent) {
    path_.clear();
    hideAll();
  }
  if (item_) ODImageDataLoader::defaultLoader().requestImageData(item_->resolvedPath(), previewSize(), listener_);
}

void ODQuickLookView::prepareForHiding() {
  // Stopping comes first, since gotoBeginning() leaves playedFrom_ alone and a running timer's
  // next tick would jump forward again.
  movieView_->stop();
  movieView_->gotoBeginning();
}

void ODQuickLookView::imageDataDidLoad(const std::string& path, CGImageRef picture, CGImageRef folderIcon,
                                       std::shared_ptr<QTMovie> movie) {
  // A late result for an item since replaced is dropped.
  if (!item_ || path != item_->resolvedPath()) return;
  path_.clear();
  hideAll();
  // A movie wrapper whose movie cannot be had falls through to its picture, then to the folder
  // icon.
  if (movie && movie->movie()) {
    movieView_->setMovie(std::move(movie));
    movieView_->setGeometry(rect());
    movieView_->show();
    movieView_->play();
    type_ = Type::movie;
    setState(State::loaded);
    path_ = path;
    return;
  }
  if (picture) {
    showImage(picture, Type::image);
    setState(State::loaded);
    path_ = path;
    return;
  }
  if (folderIcon) {
    showImage(folderIcon, Type::icon);
    setState(State::loaded);
    path_ = path;
    return;
  }
  setState(State::noPreview);
}

void ODQuickLookView::showImage(CGImageRef image, Type type) {
  imageView_->setImage(image);
  // Zoom and place from the previous picture would otherwise carry over.
  imageView_->setZoom(1);
  imageView_->setLocation(CGPointMake(0, 0));
  imageView_->setGeometry(rect());
  imageView_->show();
  type_ = type;
  update();
}

void ODQuickLookView::hideAll() {
  imageView_->hide();
  imageView_->setImage(nullptr);
  movieView_->hide();
  // Dropping the movie also stops its timer; a hidden view would go on decoding frames.
  movieView_->setMovie(nullptr);
  if (type_ != Type::nothing) {
    type_ = Type::nothing;
    update();
  }
}

void ODQuickLookView::setState(State state) {
  // A second loading in a row leaves the spinner running and just repaints.
  if (state == state_) {
    update();
    return;
  }
  state_ = state;
  listener_->setLoading(state == State::loading);
  if (state == State::loading) {
    centreSpinner();
    spinner_->start();
  } else {
    spinner_->stop();
  }
  update();
}

void ODQuickLookView::centreSpinner() {
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
}

void ODQuickLookView::resizeEvent(QResizeEvent*) {
  imageView_->setGeometry(rect());
  movieView_->setGeometry(rect());
  centreSpinner();
}

void ODQuickLookView::paintEvent(QPaintEvent*) {
  if (state_ != State::noPreview) return;
  QPainter painter(this);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(18);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QString text = QStringLiteral("No Preview\u2026");
  const int h = painter.fontMetrics().height();
  const QRect line(0, (height() - h) / 2, width(), h);
  // Elided to the view's width, so a small panel still shows part of the text on one line.
  painter.drawText(line, Qt::AlignCenter, painter.fontMetrics().elidedText(text, Qt::ElideMiddle, width()));
}

}  // namespace od
