/*
 * Plays a movie by asking it for still frames and painting the latest one above a controller bar.
 * play() notes the starting time and starts a clock and a timer; tick() turns the elapsed time
 * into a movie time and hands it to showTime(), which decodes the frame, moves the slider and asks
 * for a repaint. Dragging the slider goes through showTime() too. Without a movie, duration() is 0
 * and play() does nothing.
 */
#include "Browser/Views/ODQTMovieView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include "Extensions/Graphics/ODQtGraphics.h"

namespace od {

ODQTMovieView::ODQTMovieView(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("ODQTMovieView"));
  setAccessibleName(tr("Movie"));
  timer_->setInterval(40);
  connect(timer_, &QTimer::timeout, this, [this] { tick(); });
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("ODMovieControllerBar"));
  bar_->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(bar_);
  row->setContentsMargins(4, 2, 4, 2);
  playButton_ = new QToolButton(bar_);
  playButton_->setObjectName(QStringLiteral("ODMoviePlayButton"));
  playButton_->setFocusPolicy(Qt::NoFocus);
  playButton_->setText(tr("Play"));
  playButton_->setAccessibleName(tr("Play"));
  connect(playButton_, &QToolButton::clicked, this, [this] { isPlaying() ? stop() : play(); });
  position_ = new QSlider(Qt::Horizontal, bar_);
  position_->setObjectName(QStringLiteral("ODMoviePosition"));
  position_->setFocusPolicy(Qt::NoFocus);
  position_->setRange(0, 1000);
  // sliderMoved comes from the user's drag and not from setValue() in showTime(), so the two don't
  // feed each other. With a duration of 6000, position 250 gives 1500. Resetting playedFrom_ and
  // clock_ lets a running movie go on from there; otherwise the next tick would jump back.
  connect(position_, &QSlider::sliderMoved, this, [this](int value) {
    const SInt64 d = duration();
    showTime(d * value / 1000);
    playedFrom_ = time_;
    clock_.restart();
  });
  row->addWidget(playButton_);
  row->addWidget(position_, 1);
}

ODQTMovieView::~ODQTMovieView() = default;

SInt64 ODQTMovieView::duration() const {
  Movie* m = movie_ ? movie_->movie() : nullptr;
  return m ? m->duration().timeValue : 0;
}

void ODQTMovieView::setMovie(std::shared_ptr<QTMovie> movie) {
  stop();
  movie_ = std::move(movie);
  // showTime() keeps the old frame when no image comes back, so the previous movie's frame is
  // dropped first.
  frame_ = QImage();
  time_ = 0;
  showTime(0);
  update();
}

void ODQTMovieView::play() {
  if (!movie_ || !movie_->movie()) return;
  if (time_ >= duration()) showTime(0);
  playedFrom_ = time_;
  clock_.start();
  timer_->start();
  playButton_->setText(tr("Pause"));
  playButton_->setAccessibleName(tr("Pause"));
}

void ODQTMovieView::stop() {
  timer_->stop();
  playButton_->setText(tr("Play"));
  playButton_->setAccessibleName(tr("Play"));
}

bool ODQTMovieView::isPlaying() const { return timer_->isActive(); }

void ODQTMovieView::gotoBeginning() { showTime(0); }

void ODQTMovieView::tick() {
  // clock_ counts milliseconds: 500 of them add half of kMovieTimeScale to playedFrom_.
  const SInt64 now = playedFrom_ + clock_.elapsed() * kMovieTimeScale / 1000;
  if (now >= duration()) {
    showTime(duration());
    stop();
    return;
  }
  showTime(now);
}

void ODQTMovieView::showTime(SInt64 time) {
  time_ = time;
  Movie* m = movie_ ? movie_->movie() : nullptr;
  if (!m) return;
  CGPtr<struct CGImage> image(m->copyFrameImageAtTime(MovieTime{time, kMovieTimeScale, 0}));
  if (image) frame_ = imageWithCGImage(image.get());
  const SInt64 d = duration();
  // While the user holds the slider its position is left alone, so playback doesn't pull it away.
  if (d > 0 && !position_->isSliderDown()) position_->setValue(int(std::min<SInt64>(1000, time * 1000 / d)));
  update();
}

void ODQTMovieView::resizeEvent(QResizeEvent*) {
  const int h = bar_->sizeHint().height();
  bar_->setGeometry(0, height() - h, width(), h);
}

void ODQTMovieView::paintEvent(QPaintEvent*) {
  if (frame_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect area(0, 0, width(), height() - bar_->height());
  QSize fitted = frame_.size().scaled(area.size(), Qt::KeepAspectRatio);
  const QRect target(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                     fitted.width(), fitted.height());
  painter.drawImage(target, frame_);
}

}  // namespace od
