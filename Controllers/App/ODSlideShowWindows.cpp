#include "Controllers/App/ODSlideShowWindows.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>

#include "Controllers/App/ODSlideShowMediaPlayer.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/FileCommandDialogs/ODMoveFoldersBar.h"
#include "Browser/FileCommands/ODMoveFoldersController.h"
#include "Browser/Views/ODImageZoomPreviewView.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Controllers/App/ODSlideShowFileActions.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Effects/Dialogs/Widgets/ODSlideshowVelcronDialog.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "SlideShow/ODSlideShowController.h"
#include "Views/Palettes/ODMapPalette.h"
#include "Views/Palettes/ODFileListPalette.h"
#include "Views/Palettes/ODMetadataListPalette.h"
#include "SlideShow/ODSlideTransitions.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

QString slideShowText(const char* english) { return QCoreApplication::translate("ODSlideShow", english); }

/// The screens as the model knows them, the primary one first.
std::vector<ODSlideScreen> slideScreensOfDesktop() {
  std::vector<ODSlideScreen> out;
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) {
    screens.removeAll(primary);
    screens.prepend(primary);
  }
  for (QScreen* s : screens) {
    const QRect g = s->geometry();
    out.push_back({s->name().toStdString(), s->serialNumber().toStdString(), double(g.x()), double(g.y()),
                   double(g.width()), double(g.height()), s->devicePixelRatio()});
  }
  return out;
}

QScreen* desktopScreenFor(const std::optional<ODSlideScreen>& screen) {
  if (screen)
    for (QScreen* s : QGuiApplication::screens())
      if (s->name().toStdString() == screen->name && s->serialNumber().toStdString() == screen->serialNumber) return s;
  return QGuiApplication::primaryScreen();
}

QColor slideBackgroundColor() {
  const ODRGBAColor c = ODSlideGenerationInfo::backgroundColor();
  return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

/// The slide view: plays the transition from the slide shown before to the new one, on
/// the show's clock, and then shows the new slide.
class ODComposerView final : public QWidget {
 public:
  explicit ODComposerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    tick_.setInterval(16);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
      update();
      if (progress() >= 1) tick_.stop();
    });
  }
  /// Starts the transition onto the destination: from the slide on screen, or from the
  /// bare background.
  void present(QImage destination, const ODSlidePresentation& p) {
    destination = destination.convertToFormat(QImage::Format_RGBA8888);
    if (p.fromBackground || destination_.isNull() || destination_.size() != destination.size()) {
      source_ = QImage(destination.size(), QImage::Format_RGBA8888);
      source_.fill(slideBackgroundColor());
      source_.setDevicePixelRatio(destination.devicePixelRatio());
    } else {
      source_ = destination_;
    }
    destination_ = std::move(destination);
    frame_ = QImage(destination_.size(), QImage::Format_RGBA8888);
    frame_.setDevicePixelRatio(destination_.devicePixelRatio());
    transition_ = p.transition;
    speed_ = p.speed;
    start_ = ODSlideShowClock::current().now();
    // A paused show that is stepped shows the new slide at once: its transition is not
    // held by the pause, it counts as ended.
    pausedAt_ = paused_ ? start_ + speed_ : 0;
    if (progress() < 1) tick_.start();
    update();
  }
  void setPaused(bool paused) {
    const double now = ODSlideShowClock::current().now();
    if (paused == paused_) return;
    paused_ = paused;
    if (paused) {
      pausedAt_ = now;
      tick_.stop();
    } else {
      start_ += now - pausedAt_;
      if (progress() < 1) tick_.start();
    }
  }
  /// What the zoom view showed becomes the slide on screen, at the slide's size.
  void replaceSlide(QImage slide) {
    if (destination_.isNull() || slide.isNull()) return;
    const QSize size = destination_.size();
    const double ratio = destination_.devicePixelRatio();
    slide = slide.convertToFormat(QImage::Format_RGBA8888)
                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    slide.setDevicePixelRatio(ratio);
    tick_.stop();
    speed_ = 0;
    source_ = destination_ = std::move(slide);
    update();
  }
  void clear() {
    tick_.stop();
    stopMovie();
    source_ = destination_ = frame_ = QImage();
    update();
  }

  // ---- The movie of a movie slide, played in the slide's place ----
  /// Plays the movie from its current time inside the rectangle (slide pixels, y up);
  /// at its end the last good frame stays and onEnd runs.
  void playMovie(std::shared_ptr<QTMovie> movie, const CGRect& frame, std::function<void()> onEnd) {
    if (!movie || !movie->movie() || destination_.isNull()) return;
    if (movie_ != movie) {
      movie_ = std::move(movie);
      const double h = destination_.height();
      movieRect_ = QRectF(frame.origin.x, h - frame.origin.y - frame.size.height, frame.size.width, frame.size.height);
      slideUnderMovie_ = destination_;
    }
    onMovieEnd_ = std::move(onEnd);
    playedFrom_ = movieSeconds();
    movieClock_.start();
    moviePlaying_ = true;
    if (!movieTick_) {
      movieTick_ = new QTimer(this);
      movieTick_->setInterval(1000 / 30);
      QObject::connect(movieTick_, &QTimer::timeout, this, [this] { movieTick(); });
    }
    movieTick_->start();
  }
  void pauseMovie() {
    if (!moviePlaying_) return;
    movieTick();
    moviePlaying_ = false;
    if (movieTick_) movieTick_->stop();
  }
  /// The movie view goes: the frame on screen stays as the slide.
  void stopMovie() {
    moviePlaying_ = false;
    if (movieTick_) movieTick_->stop();
    movie_.reset();
  }
  std::pair<double, double> movieTimeAndDuration() const {
    if (!movie_ || !movie_->movie()) return {0, 0};
    return {movieSeconds(), seconds(movie_->movie()->duration())};
  }
  void setMovieTime(double time) {
    if (!movie_ || !movie_->movie()) return;
    movie_->movie()->setCurrentTime({SInt64(std::llround(time * kMovieTimeScale)), kMovieTimeScale, 0});
    playedFrom_ = movieSeconds();
    movieClock_.restart();
    showMovieFrame(playedFrom_);
    if (playedFrom_ >= seconds(movie_->movie()->duration()) && !movie_->loops()) endMovie();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (destination_.isNull()) return;
    const double t = progress();
    const QImage* shown = &destination_;
    if (t < 1) {
      renderSlideTransition(transition_, {source_.constBits(), destination_.constBits(), frame_.bits(),
                                          std::size_t(frame_.width()), std::size_t(frame_.height()),
                                          std::size_t(frame_.bytesPerLine())},
                            t);
      shown = &frame_;
    }
    // The slide is the screen's size: drawn centred at the screen's scale.
    const QSizeF size = shown->deviceIndependentSize();
    p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), *shown);
  }

 private:
  static double seconds(const MovieTime& t) { return t.timeScale > 0 ? double(t.timeValue) / t.timeScale : 0; }
  double movieSeconds() const { return movie_ && movie_->movie() ? seconds(movie_->movie()->currentTime()) : 0; }
  void movieTick() {
    if (!moviePlaying_ || !movie_ || !movie_->movie()) return;
    const double duration = seconds(movie_->movie()->duration());
    double time = std::min(duration, playedFrom_ + movieClock_.elapsed() / 1000.0);
    if (movie_->loops() && duration > 0 && time >= duration) {
      // A looping movie starts again from its beginning and never ends.
      time = std::fmod(playedFrom_ + movieClock_.elapsed() / 1000.0, duration);
      playedFrom_ = time;
      movieClock_.restart();
    }
    movie_->movie()->setCurrentTime({SInt64(std::llround(time * kMovieTimeScale)), kMovieTimeScale, 0});
    showMovieFrame(time);
    if (time >= duration) endMovie();
  }
  void endMovie() {
    moviePlaying_ = false;
    if (movieTick_) movieTick_->stop();
    if (onMovieEnd_) QTimer::singleShot(0, this, [end = onMovieEnd_] { end(); });
  }
  /// Draws the frame at the time over the slide; a frame that cannot be decoded leaves
  /// the last good one on screen.
  void showMovieFrame(double time) {
    const double duration = seconds(movie_->movie()->duration());
    // The end itself has no frame of its own: the last one shows there.
    const double at = time >= duration ? std::max(0.0, duration - 0.001) : time;
    CGPtr<CGImage> frame(movie_->movie()->copyFrameImageAtTime({SInt64(at * kMovieTimeScale), kMovieTimeScale, 0}));
    if (!frame) return;
    QImage picture = imageWithCGImage(frame.get());
    if (picture.isNull()) return;
    QImage slide = slideUnderMovie_.copy();
    {
      QPainter p(&slide);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(movieRect_, picture);
    }
    slide.setDevicePixelRatio(slideUnderMovie_.devicePixelRatio());
    destination_ = slide.convertToFormat(QImage::Format_RGBA8888);
    update();
  }
  double progress() const {
    if (speed_ <= 0) return 1;
    const double now = paused_ ? pausedAt_ : ODSlideShowClock::current().now();
    return std::clamp((now - start_) / speed_, 0.0, 1.0);
  }
  QImage source_, destination_, frame_;
  std::size_t transition_ = 0;
  double speed_ = 0, start_ = 0, pausedAt_ = 0;
  bool paused_ = false;
  QTimer tick_;
  std::shared_ptr<QTMovie> movie_;
  QImage slideUnderMovie_;
  QRectF movieRect_;
  QTimer* movieTick_ = nullptr;
  QElapsedTimer movieClock_;
  double playedFrom_ = 0;
  bool moviePlaying_ = false;
  std::function<void()> onMovieEnd_;
};

/// The character of the key table for a key press.
ODSlideKeyEvent slideKeyEventOf(const QKeyEvent& e) {
  ODSlideKeyEvent out;
  const Qt::KeyboardModifiers m = e.modifiers();
  out.command = m & Qt::ControlModifier;
  out.option = m & Qt::AltModifier;
  out.control = m & Qt::MetaModifier;
  using namespace slidekeys;
  switch (e.key()) {
    case Qt::Key_Right: out.character = kRight; break;
    case Qt::Key_Left: out.character = kLeft; break;
    case Qt::Key_Up: out.character = kUp; break;
    case Qt::Key_PageUp: out.character = kPageUp; break;
    case Qt::Key_PageDown: out.character = kPageDown; break;
    case Qt::Key_Backspace: out.character = kBackspace; break;
    case Qt::Key_Tab: out.character = kTab; break;
    case Qt::Key_Escape: out.character = kEscape; break;
    case Qt::Key_Space: out.character = kSpace; break;
    case Qt::Key_Delete: out.character = kDelete; break;
    default: {
      const QString text = e.text().toUpper();
      out.character = text.isEmpty() ? 0 : text.at(0).unicode();
      // The plain key: letters and digits as they are without modifiers.
      const int key = e.key();
      out.plainCharacter = key > 0 && key < 0x7f ? char16_t(QChar(key).toUpper().unicode()) : out.character;
    }
  }
  if (!out.plainCharacter) out.plainCharacter = out.character;
  return out;
}

/// A button of the show's overlays, in the row: the action runs on the controller while
/// its show runs.
template <class Action>
QPushButton* addSlideShowButton(QBoxLayout* row, QWidget* parent, std::weak_ptr<ODSlideShowController> controller,
                                const QString& text, Action action) {
  auto* b = new QPushButton(text, parent);
  b->setFocusPolicy(Qt::NoFocus);
  QObject::connect(b, &QPushButton::clicked, parent, [controller = std::move(controller), action] {
    if (const auto c = controller.lock(); c && c->isSlideShowRunning()) action(*c);
  });
  row->addWidget(b);
  return b;
}

/// The navigation overlay's content: the previous, pause or play, next, metadata, map
/// and end buttons over its background, by which the overlay is dragged. Every press and move in it
/// tells its delegate, the controller, so the overlay stays while the pointer works.
class ODSlideShowNavigationContentView final : public QWidget {
 public:
  ODSlideShowNavigationContentView(QWidget* parent, std::weak_ptr<ODSlideShowController> delegate)
      : QWidget(parent), delegate_(std::move(delegate)) {
    setMouseTracking(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    const auto add = [&](const QString& text, auto action) {
      return addSlideShowButton(row, this, delegate_, text, action);
    };
    add(slideShowText("Previous"), [](ODSlideShowController& c) { c.stepBackward(); });
    pausePlay_ = add(slideShowText("Pause"), [](ODSlideShowController& c) { c.pauseOrPlaySlide(); });
    add(slideShowText("Next"), [](ODSlideShowController& c) { c.stepForward(); });
    add(slideShowText("Metadata"), [](ODSlideShowController& c) { c.metadataList(); });
    add(slideShowText("Map"), [](ODSlideShowController& c) { c.map(); });
    add(slideShowText("End"), [](ODSlideShowController& c) { c.stopSlideShow(true); });
  }
  void setPaused(bool paused) { pausePlay_->setText(paused ? slideShowText("Play") : slideShowText("Pause")); }

 protected:
  // The window is dragged by this background; each place it takes is kept for the next show.
  void mousePressEvent(QMouseEvent* event) override {
    dragFrom_ = event->globalPosition().toPoint() - window()->pos();
    updateNavigationTimerInNavigationContentView();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) window()->move(event->globalPosition().toPoint() - *dragFrom_);
    updateNavigationTimerInNavigationContentView();
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragFrom_.reset(); }

 private:
  void updateNavigationTimerInNavigationContentView() {
    if (const auto c = delegate_.lock(); c && c->isSlideShowRunning()) c->updateNavigationTimer();
  }
  std::weak_ptr<ODSlideShowController> delegate_;
  QPushButton* pausePlay_ = nullptr;
  std::optional<QPoint> dragFrom_;
};

/// The navigation overlay: a borderless child window of the show's window, fading in
/// and out over a second, its place remembered apart for full-screen and windowed shows.
class ODSlideShowNavigationWindow final : public QWidget {
 public:
  ODSlideShowNavigationWindow(QWidget* parent, std::weak_ptr<ODSlideShowController> controller)
      : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
        content_(new ODSlideShowNavigationContentView(this, std::move(controller))) {
    setWindowTitle(slideShowText("Slide Show Navigation"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_);
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
    fade_->setDuration(1000);
    fade_->setEasingCurve(QEasingCurve::InQuad);
    QObject::connect(fade_, &QPropertyAnimation::finished, this, [this] {
      if (!shown_) hide();
    });
  }
  void showOverlay(bool paused) {
    content_->setPaused(paused);
    if (!placed_) setPosition();
    if (shown_) return;
    shown_ = true;
    setWindowOpacity(0);
    show();
    raise();
    fade_->stop();
    fade_->setStartValue(windowOpacity());
    fade_->setEndValue(1.0);
    fade_->start();
  }
  void moveEvent(QMoveEvent*) override {
    if (!placed_) return;
    const QRect g = geometry();
    ODSlideShowController::saveNavigationWindowFrame(CGRectMake(g.x(), g.y(), g.width(), g.height()));
  }
  void hideOverlay() {
    if (!shown_) return;
    shown_ = false;
    fade_->stop();
    fade_->setStartValue(windowOpacity());
    fade_->setEndValue(0.0);
    fade_->start();
  }

 private:
  /// Once a show: where the user left it, inside the screen, else centred near the
  /// bottom of the show's window.
  void setPosition() {
    adjustSize();
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect v = s->availableGeometry();
      const QRect f = parentWidget() ? parentWidget()->frameGeometry() : s->geometry();
      const CGPoint at = ODSlideShowController::navigationWindowOrigin(
          CGSizeMake(width(), height()), CGRectMake(v.x(), v.y(), v.width(), v.height()),
          CGRectMake(f.x(), f.y(), f.width(), f.height()));
      move(int(std::lround(at.x)), int(std::lround(at.y)));
    }
    placed_ = true;
  }
  ODSlideShowNavigationContentView* content_;
  QPropertyAnimation* fade_ = nullptr;
  bool placed_ = false;
  bool shown_ = false;
};

class ODSlideShowTopToolbarWindow;

/// The toolbar's content: the show's command buttons. The pointer leaving it asks its
/// window to be hidden.
class ODSlideShowTopToolbarView final : public QWidget {
 public:
  ODSlideShowTopToolbarView(QWidget* parent, const std::weak_ptr<ODSlideShowController>& controller)
      : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    const auto add = [&](const QString& text, auto action) {
      return addSlideShowButton(row, this, controller, text, action);
    };
    // The keys' own commands, so a button does what its key does.
    const auto key = [](char16_t character) {
      return [character](ODSlideShowController& c) { c.keyDown({character, character, false, false, false}); };
    };
    add(slideShowText("Previous"), [](ODSlideShowController& c) { c.stepBackward(); });
    pausePlay_ = add(slideShowText("Pause"), [](ODSlideShowController& c) { c.pauseOrPlaySlide(); });
    add(slideShowText("Next"), [](ODSlideShowController& c) { c.stepForward(); });
    add(slideShowText("Zoom In"), key(u'+'));
    add(slideShowText("Zoom Out"), key(u'-'));
    add(slideShowText("Info"), key(u'C'));
    add(slideShowText("File List"), [](ODSlideShowController& c) { c.executeHideShowFileList(); });
    add(slideShowText("Metadata"), [](ODSlideShowController& c) { c.metadataList(); });
    add(slideShowText("Map"), [](ODSlideShowController& c) { c.map(); });
    add(slideShowText("End"), [](ODSlideShowController& c) { c.stopSlideShow(true); });
  }
  void setPaused(bool paused) { pausePlay_->setText(paused ? slideShowText("Play") : slideShowText("Pause")); }

 protected:
  void leaveEvent(QEvent*) override;

 private:
  QPushButton* pausePlay_ = nullptr;
};

/// The top toolbar: a borderless child window of the show's window that slides in
/// inside the window's top edge when the pointer reaches the edge and, with auto-hide,
/// slides away above it when the pointer leaves it.
class ODSlideShowTopToolbarWindow final : public QWidget {
 public:
  ODSlideShowTopToolbarWindow(QWidget* parent, std::weak_ptr<ODSlideShowController> controller)
      : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
        controller_(std::move(controller)),
        view_(new ODSlideShowTopToolbarView(this, controller_)) {
    setWindowTitle(slideShowText("Slide Show Toolbar"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_);
    slide_ = new QPropertyAnimation(this, "pos", this);
    slide_->setDuration(250);
    slide_->setEasingCurve(QEasingCurve::OutQuad);
    QObject::connect(slide_, &QPropertyAnimation::finished, this, [this] {
      if (!isShowen_) hide();
    });
    adjustSize();
  }
  ODSlideShowTopToolbarView* toolbarView() const { return view_; }
  bool isShowen() const { return isShowen_; }
  /// Slides inside the top edge of the window's frame, or above it.
  void setIsShowen(bool shown) {
    isShowen_ = shown;
    if (!parentWidget()) return;
    const QRect f = parentWidget()->frameGeometry();
    const CGRect frame = CGRectMake(f.x(), f.y(), f.width(), f.height());
    const auto at = [&](bool in) {
      const CGPoint p = ODSlideShowController::toolbarOrigin(CGSizeMake(width(), height()), frame, in);
      return QPoint(int(std::lround(p.x)), int(std::lround(p.y)));
    };
    slide_->stop();
    if (shown && !isVisible()) {
      move(at(false));
      show();
      raise();
    }
    if (!isVisible()) return;
    slide_->setStartValue(pos());
    slide_->setEndValue(at(shown));
    slide_->start();
  }
  /// The pointer left the toolbar: the controller hides it when auto-hide is on.
  void needHideWindow() {
    if (const auto c = controller_.lock(); c && c->isSlideShowRunning()) c->hideToolbar();
  }

 private:
  std::weak_ptr<ODSlideShowController> controller_;
  ODSlideShowTopToolbarView* view_;
  QPropertyAnimation* slide_ = nullptr;
  bool isShowen_ = false;
};

void ODSlideShowTopToolbarView::leaveEvent(QEvent*) {
  if (auto* w = dynamic_cast<ODSlideShowTopToolbarWindow*>(window())) w->needHideWindow();
}

/// The window of one controller. The full-screen kind is borderless on its screen; the
/// windowed kind is an ordinary titled window.
class ODSlideShowWindow : public QWidget, public ODImageZoomPreviewViewDelegate {
 public:
  ODSlideShowWindow(std::weak_ptr<ODSlideShowController> controller, bool fullScreen)
      : QWidget(nullptr, fullScreen ? Qt::Window | Qt::FramelessWindowHint : Qt::Window),
        controller_(std::move(controller)),
        fullScreen_(fullScreen),
        view_(new ODComposerView(this)) {
    setWindowTitle(slideShowText("Slide Show"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    view_->setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    if (fullScreen) setCursor(Qt::BlankCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, slideBackgroundColor());
    setPalette(pal);
  }
  ODComposerView* view() const { return view_; }
  ODSlideShowNavigationWindow* navigation() {
    if (!navigation_) navigation_ = new ODSlideShowNavigationWindow(this, controller_);
    return navigation_;
  }
  ODSlideShowTopToolbarWindow* toolbar() {
    if (!toolbar_) toolbar_ = new ODSlideShowTopToolbarWindow(this, controller_);
    return toolbar_;
  }
  ODSlideShowTopToolbarWindow* existingToolbar() const { return toolbar_; }
  /// The move-folders bar along the bottom: a button for each stored move folder, named
  /// after the folder; only the folders that exist now can be clicked.
  void setUpMoveFoldersPanel() {
    if (!moveFolders_) {
      moveFolders_ = new ODMoveFoldersBar(this);
      moveFolders_->setObjectName("slideShowMoveFoldersBar");
      moveFolders_->setAccessibleName(slideShowText("Move Folders"));
      auto* row = new QHBoxLayout(moveFolders_);
      row->setContentsMargins(8, 3, 8, 3);
      row->setSpacing(4);
    }
    auto* row = static_cast<QHBoxLayout*>(moveFolders_->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    ODFolderAccessController& access = ODFolderAccessController::sharedFolderAccessController();
    std::vector<int> indexes;
    std::vector<std::optional<std::string>> folders;
    for (int i = 0; i < ODMoveFoldersController::kShortcutCount; ++i)
      if (std::optional<std::string> path = access.moveFolderPathAtIndex(i); path && !path->empty()) {
        indexes.push_back(i);
        folders.push_back(std::move(path));
      }
    const std::vector<bool> enabled = ODSlideShowController::moveFolderSegmentsEnabled(folders);
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      const std::filesystem::path path(*folders[k]);
      const std::string name = path.has_filename() ? path.filename().string() : path.parent_path().filename().string();
      auto* b = new QPushButton(QString::fromStdString(name.empty() ? *folders[k] : name), moveFolders_);
      b->setFocusPolicy(Qt::NoFocus);
      if (enabled[k]) b->setToolTip(QString::fromStdString(*folders[k]));
      validateWithReason(b, enabled[k],
                         QObject::tr("The folder %1 is gone: choose another in the preferences first")
                             .arg(QString::fromStdString(*folders[k])));
      QObject::connect(b, &QPushButton::clicked, moveFolders_, [this, index = indexes[k]] {
        const auto c = controller_.lock();
        if (!c || !c->isSlideShowRunning() || !c->allowsNavigationAndEditing()) return;
        // Option held turns the move of the "move, or copy with Option" type into a copy.
        moveCurrentSlideToMoveFolder(*c, index, QGuiApplication::keyboardModifiers() & Qt::AltModifier);
      });
      row->addWidget(b);
    }
    row->addStretch(1);
    moveFolders_->show();
    layOutSlideArea();
  }
  /// The line along the top edge where the pointer brings the toolbar.
  QRect showToolbarArea() const { return QRect(0, 0, width(), 1); }
  /// The zoom pointer over the slide and the zoom view.
  void setShowsZoomCursor(bool shows) {
    if (shows)
      view_->setCursor(Qt::CrossCursor);
    else
      view_->unsetCursor();
    if (zoom_) zoom_->setShowsZoomCursor(shows);
  }
  void showOn(QScreen* screen, bool key) {
    if (fullScreen_ && screen) setGeometry(screen->geometry());
    if (!fullScreen_ && !isVisible() && screen) {
      const QRect area = screen->availableGeometry();
      resize(area.width() * 3 / 4, area.height() * 3 / 4);
      move(area.center() - rect().center());
    }
    if (!isVisible()) {
      if (fullScreen_)
        showFullScreen();
      else
        show();
      raise();
      if (key) activateWindow();
      watchScreen();
    }
  }
  /// Key presses from now until the queue is drained are typed-ahead and dropped.
  std::size_t discardWaitingKeys() {
    discarding_ = true;
    QTimer::singleShot(0, this, [this] { discarding_ = false; });
    return 0;
  }
  void closeQuietly() {
    closing_ = true;
    close();
  }
  /// The zoom view over the slide, showing the picture; it opens at the start zoom (a
  /// factor of the picture's own size) when one is given, else fitted.
  ODImageZoomPreviewView* openZoomView(CGImageRef picture, const std::optional<ODSlideZoomStart>& start) {
    closeZoomView();
    zoom_ = new ODImageZoomPreviewView(this);
    zoom_->setObjectName("slideShowZoomView");
    zoom_->setAccessibleName(slideShowText("Zoom View"));
    // The wheel over the zoom view follows the show's rule, as over the slide.
    zoom_->installEventFilter(this);
    // The keys stay with the show: its table drives the zoom view.
    zoom_->setFocusPolicy(Qt::NoFocus);
    zoom_->setGeometry(view_->geometry());
    const ODRGBAColor c = ODSlideGenerationInfo::backgroundColor();
    CGColorRef fill = CGColorCreateGenericRGB(c.red, c.green, c.blue, c.alpha);
    zoom_->setFillColor(fill);
    CGColorRelease(fill);
    zoom_->setShouldNotDrawFrame(true);
    zoom_->setShouldInterpolate(true);
    zoom_->setShouldDisplayZoomInPercent(true);
    zoom_->setImage(picture);
    zoom_->setDelegate(this);
    if (start) {
      const double own = zoom_->originalSizeZoom();
      zoom_->setMinZoom(start->minZoom * own);
      zoom_->setZoom(start->zoom * own);
    }
    zoom_->show();
    zoom_->raise();
    return zoom_;
  }
  ODImageZoomPreviewView* zoomView() const { return zoom_; }
  void closeZoomView(bool makingFrame = false) {
    if (!zoom_) return;
    if (makingFrame) view_->replaceSlide(zoom_->grab().toImage());
    zoom_->setDelegate(nullptr);
    zoom_->removeEventFilter(this);
    delete zoom_.data();
    zoom_ = nullptr;
  }
  void imageZoomPreviewViewDidFinishZooming(ODImageZoomPreviewView&) override {
    if (const auto c = controller_.lock())
      c->imageZoomPreviewViewDidFinishZooming(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    layOutSlideArea();
    if (fullScreen_) return;
    // A windowed show makes its slides for the window: once the resizing settles, the
    // slides are made again at the new size.
    if (const auto c = controller_.lock()) c->windowSlideSize = CGSizeMake(width(), height());
    if (!refresh_) {
      refresh_ = new QTimer(this);
      refresh_->setSingleShot(true);
      refresh_->setInterval(200);
      QObject::connect(refresh_, &QTimer::timeout, this, [this] {
        if (const auto c = controller_.lock()) c->updateSlideImage();
      });
    }
    refresh_->start();
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
  // Tab belongs to the show's key table (the file list), not to moving the focus.
  bool focusNextPrevChild(bool) override { return false; }
  void keyPressEvent(QKeyEvent* event) override {
    const auto c = controller_.lock();
    if (!c || !c->isSlideShowRunning()) return QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Alt) {
      // Option shows the pointer and opens the zoom view.
      if (fullScreen_) unsetCursor();
      if (!event->isAutoRepeat()) c->flagsChanged(true);
      return;
    }
    if (discarding_) {
      std::fprintf(stderr, "[OD] keyboard event during slideshow discarded\n");
      return;
    }
    switch (event->key()) {
      case Qt::Key_MediaStop:
      case Qt::Key_MediaPlay:
      case Qt::Key_MediaPause:
      case Qt::Key_MediaTogglePlayPause:
      case Qt::Key_MediaNext:
      case Qt::Key_MediaPrevious:
        if (c->allowsAppleRemote()) c->remoteButton(remoteButtonOf(event->key()), true);
        return;
      case Qt::Key_Escape:
        ODSlideShowController::stopSharedSlideShow();
        if (c->isSlideShowRunning()) c->stopSlideShow(true);
        return;
      default:
        break;
    }
    // The window passes the keys to the shared controller, which leads the chain.
    if (c->allowsNavigationAndEditing()) c->keyDown(slideKeyEventOf(*event));
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    const auto c = controller_.lock();
    if (event->key() == Qt::Key_Alt && !event->isAutoRepeat() && c && c->isSlideShowRunning()) {
      c->flagsChanged(false);
      return;
    }
    QWidget::keyReleaseEvent(event);
  }
  bool event(QEvent* event) override {
    const auto c = controller_.lock();
    if (!c || !c->isSlideShowRunning()) return QWidget::event(event);
    switch (event->type()) {
      case QEvent::NativeGesture: {
        // Trackpad gestures: a pinch zooms, a turn turns the file, a swipe steps.
        const auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::ZoomNativeGesture)
          c->magnify(g->value());
        else if (g->gestureType() == Qt::RotateNativeGesture)
          c->rotateGesture(g->value());
        else if (g->gestureType() == Qt::SwipeNativeGesture && c->allowsNavigationAndEditing())
          c->swipe(g->delta().x());
        return true;
      }
      case QEvent::Gesture: {
        // A touch screen's pinch: its scale steps the zoom view, its turn the file.
        auto* g = static_cast<QGestureEvent*>(event);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
          const QPinchGesture::ChangeFlags changed = pinch->changeFlags();
          if (changed & QPinchGesture::ScaleFactorChanged) c->magnify(pinch->scaleFactor() - 1);
          if (changed & QPinchGesture::RotationAngleChanged)
            c->rotateGesture(pinch->rotationAngle() - pinch->lastRotationAngle());
          g->accept(pinch);
        }
        return true;
      }
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd: {
        const auto* t = static_cast<QTouchEvent*>(event);
        if (event->type() == QEvent::TouchBegin) mostTouching_ = 0;
        std::size_t touching = 0;
        bool began = false, ended = false;
        for (const QEventPoint& p : t->points()) {
          if (p.state() == QEventPoint::Released)
            ended = true;
          else
            ++touching;
          began = began || p.state() == QEventPoint::Pressed;
        }
        mostTouching_ = std::max(mostTouching_, touching);
        if (began) c->touchesBegan(touching);
        if (ended) c->touchesEnded();
        // A tap of one finger is a click on the slide.
        if (event->type() == QEvent::TouchEnd && mostTouching_ <= 1 && !t->points().isEmpty())
          c->mouseDown(view_->geometry().contains(t->points().first().position().toPoint()));
        event->accept();
        return true;
      }
      default:
        return QWidget::event(event);
    }
  }
  void enterEvent(QEnterEvent* event) override {
    // Where the pointer came in: a move from there is a move, even when the window
    // system folds the pointer's path into one motion event.
    lastPointer_ = event->globalPosition().toPoint();
    QWidget::enterEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // The pointer at the top edge brings the toolbar.
    if (showToolbarArea().contains(event->position().toPoint()))
      if (const auto c = controller_.lock(); c && c->isSlideShowRunning()) c->mouseEnteredToolbarArea();
    // The first event only says where the pointer is, not that it moved.
    const QPoint at = event->globalPosition().toPoint();
    if (lastPointer_ && *lastPointer_ != at)
      if (const auto c = controller_.lock(); c && c->isSlideShowRunning()) {
        if (fullScreen_) unsetCursor();
        c->mouseMoved();
      }
    lastPointer_ = at;
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (const auto c = controller_.lock(); c && c->isSlideShowRunning())
      c->mouseDown(view_->geometry().contains(event->position().toPoint()));
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The type first: a view being destroyed is no longer a zoom view to compare with.
    if (event->type() == QEvent::Wheel && zoom_ && watched == zoom_.data()) {
      wheelEvent(static_cast<QWheelEvent*>(event));
      return true;
    }
    return QWidget::eventFilter(watched, event);
  }
  void wheelEvent(QWheelEvent* event) override {
    // Qt's wheel turned towards the user is negative, as the show's rule counts it; with
    // Alt held Qt reports a vertical wheel as a horizontal one.
    const QPoint delta = event->angleDelta();
    if (const auto c = controller_.lock(); c && c->isSlideShowRunning() && c->allowsNavigationAndEditing())
      c->scrollWheel(event->device() && event->device()->type() == QInputDevice::DeviceType::TouchPad,
                     double(delta.y() != 0 ? delta.y() : delta.x()));
    event->accept();
  }
  void closeEvent(QCloseEvent* event) override {
    // A user's close ends the show once; the show's own stop closes quietly.
    if (!closing_)
      if (const auto c = controller_.lock()) c->windowWillClose();
    QWidget::closeEvent(event);
  }

 private:
  /// The slides above the move-folders bar when it shows, else over the whole window.
  void layOutSlideArea() {
    QRect area = rect();
    if (moveFolders_) {
      const int bar = int(ODSlideShowController::kMoveFoldersBarHeight);
      moveFolders_->setGeometry(0, height() - bar, width(), bar);
      area.setHeight(std::max(0, height() - bar));
    }
    view_->setGeometry(area);
    if (zoom_) zoom_->setGeometry(area);
  }
  static int remoteButtonOf(int key) {
    switch (key) {
      case Qt::Key_MediaStop: return 8;
      case Qt::Key_MediaNext: return 32;
      case Qt::Key_MediaPrevious: return 64;
      default: return 16;
    }
  }
  /// A windowed show moved to a screen of another backing scale makes its slides again
  /// for that screen.
  void watchScreen() {
    if (fullScreen_ || watchingScreen_ || !windowHandle()) return;
    watchingScreen_ = true;
    QObject::connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* to) {
      const auto c = controller_.lock();
      if (!c || !c->isSlideShowRunning() || !to) return;
      const double before = c->backingScaleFactor();
      for (const ODSlideScreen& s : slideScreensOfDesktop())
        if (s.name == to->name().toStdString() && s.serialNumber == to->serialNumber().toStdString()) c->screen = s;
      if (c->backingScaleFactor() != before) c->adoptToNewBackingScaleFactor();
    });
  }
  std::weak_ptr<ODSlideShowController> controller_;
  bool fullScreen_;
  bool watchingScreen_ = false;
  ODComposerView* view_;
  bool discarding_ = false;
  bool closing_ = false;
  QTimer* refresh_ = nullptr;
  ODSlideShowNavigationWindow* navigation_ = nullptr;
  ODSlideShowTopToolbarWindow* toolbar_ = nullptr;
  ODMoveFoldersBar* moveFolders_ = nullptr;
  QPointer<ODImageZoomPreviewView> zoom_;
  /// The most fingers down in the touch sequence now running.
  std::size_t mostTouching_ = 0;
  std::optional<QPoint> lastPointer_;
};

/// The full-screen kind: borderless over its screen, in the slides' background colour.
class ODFullscreenSlideShowWindow final : public ODSlideShowWindow {
 public:
  explicit ODFullscreenSlideShowWindow(std::weak_ptr<ODSlideShowController> controller)
      : ODSlideShowWindow(std::move(controller), true) {}
};

/// The display kept awake through the desktop's screen saver service.
class ScreenSaverInhibition {
 public:
  bool take(const std::string& reason) {
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         QDBusConnection::sessionBus());
    if (!saver.isValid()) return false;
    saver.setTimeout(2000);
    const QDBusReply<uint> cookie = saver.call("Inhibit", QStringLiteral("ordalith"), QString::fromStdString(reason));
    if (!cookie.isValid()) return false;
    cookie_ = cookie.value();
    held_ = true;
    return true;
  }
  void release() {
    if (!held_) return;
    held_ = false;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         QDBusConnection::sessionBus());
    saver.setTimeout(2000);
    saver.call(QDBus::NoBlock, "UnInhibit", cookie_);
  }

 private:
  uint cookie_ = 0;
  bool held_ = false;
};

/// A slide's sound on the default audio output, played from its decoded samples in
/// memory. Without an output device the show goes on silently.
class SlideSoundPlayer {
 public:
  ~SlideSoundPlayer() { stop(); }
  /// Plays the sound from the seconds into it.
  void play(std::shared_ptr<const ODSlideSound> sound, double from = 0) {
    stop();
    if (!sound || sound->pcm.samples.empty()) return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat format;
    format.setSampleRate(sound->pcm.sampleRate);
    format.setChannelCount(sound->pcm.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    sound_ = std::move(sound);
    // The samples stay owned by the sound, which lives as long as the buffer reads them.
    buffer_ = std::make_unique<QBuffer>();
    buffer_->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(sound_->pcm.samples.data()),
                                             qsizetype(sound_->pcm.samples.size() * sizeof(std::int16_t))));
    buffer_->open(QIODevice::ReadOnly);
    const auto frames = std::size_t(std::max(0.0, from) * sound_->pcm.sampleRate);
    const std::size_t frameCount = sound_->pcm.samples.size() / std::size_t(sound_->pcm.channels);
    if (frames >= frameCount) return stop();
    buffer_->seek(qint64(frames * std::size_t(sound_->pcm.channels) * sizeof(std::int16_t)));
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->start(buffer_.get());
  }
  void pause() {
    if (sink_) sink_->suspend();
  }
  void resume() {
    if (sink_) sink_->resume();
  }
  void stop() {
    if (sink_) sink_->stop();
    sink_.reset();
    buffer_.reset();
    sound_.reset();
  }

 private:
  std::shared_ptr<const ODSlideSound> sound_;
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioSink> sink_;
};

class SlideShowWindowsHost final : public ODSlideShowHost {
 public:
  void presentSlide(ODSlideShowController& controller, const ODSlideCacheEntry& slide) override {
    ODSlideShowWindow* w = windowFor(controller);
    QImage image = imageWithCGImage(slide.destinationSlide.image.get());
    image.setDevicePixelRatio(slide.destinationSlide.backingScaleFactor);
    w->showOn(desktopScreenFor(controller.screen), controller.isShared);
    w->view()->setPaused(controller.isPaused);
    movieFrames_[&controller] = slide.movieFrame;
    w->view()->present(std::move(image), controller.presentation());
  }
  void darkenScreen(ODSlideShowController& controller) override {
    ODSlideShowWindow* w = windowFor(controller);
    w->showOn(desktopScreenFor(controller.screen), false);
    w->view()->clear();
    if (controller.nextController) controller.nextController->darkenScreen();
  }
  void showAlertWithNoSupportedFiles(ODSlideShowController&) override {
    ODAlertRequest request;
    request.message = slideShowText("Supported files not found.").toStdString();
    request.informative = slideShowText(
                              "Selected folder doesn't contain any images or movies in supported formats. Please "
                              "select another folder.")
                              .toStdString();
    ODAlertDialog::runAlert(request);
  }
  void askEnhanceWithVelcron(ODSlideShowController&) override {
    ODSlideshowVelcronDialog::slideshowVelcronDialog()->runModalForHostWindow(nullptr);
  }
  bool takeDisplayAssertion(const std::string& name) override {
    ODSlideShowMediaPlayer::publish();  // the running show on the bus as a media player
    return inhibition_.take(name);
  }
  void releaseDisplayAssertion() override {
    ODSlideShowMediaPlayer::withdraw();
    inhibition_.release();
  }
  void setPresentationPaused(ODSlideShowController& controller, bool paused) override {
    if (const auto at = windows_.find(&controller); at != windows_.end() && at->second.window) {
      at->second.window->view()->setPaused(paused);
      // The toolbar's pause or play button follows whether or not the overlay shows.
      if (ODSlideShowTopToolbarWindow* bar = at->second.window->existingToolbar())
        bar->toolbarView()->setPaused(paused);
    }
  }
  std::size_t removePendingKeyEvents(ODSlideShowController& controller) override {
    if (const auto at = windows_.find(&controller); at != windows_.end() && at->second.window)
      return at->second.window->discardWaitingKeys();
    return 0;
  }
  void playMovie(ODSlideShowController& controller, const std::shared_ptr<QTMovie>& movie) override {
    ODComposerView* view = viewFor(controller);
    if (!view) return;
    const std::weak_ptr<ODSlideShowController> weak = controller.weak_from_this();
    view->playMovie(movie, movieFrames_[&controller], [weak] {
      if (const auto c = weak.lock()) c->movieDidEnd();
    });
    playMovieSound(controller, movie);
  }
  void pauseMovie(ODSlideShowController& controller) override {
    if (ODComposerView* view = viewFor(controller)) view->pauseMovie();
    if (const auto at = movieSounds_.find(&controller); at != movieSounds_.end()) {
      at->second.playing = false;
      at->second.player.stop();
    }
  }
  void cleanUpMovieView(ODSlideShowController& controller) override {
    movieSounds_.erase(&controller);
    if (ODComposerView* view = viewFor(controller)) view->stopMovie();
  }
  std::pair<double, double> movieTimeAndDuration(ODSlideShowController& controller) override {
    ODComposerView* view = viewFor(controller);
    return view ? view->movieTimeAndDuration() : std::pair<double, double>{0, 0};
  }
  void setMovieTime(ODSlideShowController& controller, double seconds) override {
    if (ODComposerView* view = viewFor(controller)) view->setMovieTime(seconds);
    // The movie's sound follows the seek.
    if (const auto at = movieSounds_.find(&controller); at != movieSounds_.end() && at->second.playing)
      at->second.player.play(at->second.sound, seconds);
  }
  void showNavigationWindow(ODSlideShowController& controller, bool paused) override {
    if (const auto at = windows_.find(&controller); at != windows_.end() && at->second.window) {
      at->second.window->navigation()->showOverlay(paused);
      if (ODSlideShowTopToolbarWindow* bar = at->second.window->existingToolbar())
        bar->toolbarView()->setPaused(paused);
    }
  }
  void hideNavigationWindow(ODSlideShowController& controller) override {
    if (const auto at = windows_.find(&controller); at != windows_.end() && at->second.window) {
      at->second.window->navigation()->hideOverlay();
      if (ODSlideShowController::showsInFullScreen()) at->second.window->setCursor(Qt::BlankCursor);
    }
  }
  bool openZoomView(ODSlideShowController& controller, CGImageRef picture,
                    std::optional<ODSlideZoomStart> start) override {
    const auto at = windows_.find(&controller);
    if (at == windows_.end() || !at->second.window || !picture) return false;
    return at->second.window->openZoomView(picture, start) != nullptr;
  }
  void zoomViewCommand(ODSlideShowController& controller, ODSlideZoomCommand command) override {
    const auto at = windows_.find(&controller);
    ODImageZoomPreviewView* z = at != windows_.end() && at->second.window ? at->second.window->zoomView() : nullptr;
    if (!z) return;
    const long x = z->xFlipping(), y = z->yFlipping(), turn = z->rotation();
    switch (command) {
      case ODSlideZoomCommand::zoomIn:
        z->zoomIn();
        break;
      case ODSlideZoomCommand::zoomOut:
        z->zoomOut();
        // Zooming out stops at the size the slide showed.
        if (z->zoom() < z->minZoom()) z->setZoom(z->minZoom());
        break;
      case ODSlideZoomCommand::turnLeft:
      case ODSlideZoomCommand::turnRight:
        z->activateView();
        z->setRotation(turn + (command == ODSlideZoomCommand::turnLeft ? 90 : -90));
        break;
      case ODSlideZoomCommand::mirrorX:
        z->activateView();
        z->setFlipping(x == 1 ? -1 : 1, y);
        break;
      case ODSlideZoomCommand::mirrorY:
        z->activateView();
        z->setFlipping(x, y == 1 ? -1 : 1);
        break;
    }
  }
  void closeZoomView(ODSlideShowController& controller, bool makingFrame) override {
    if (const auto at = windows_.find(&controller); at != windows_.end() && at->second.window)
      at->second.window->closeZoomView(makingFrame);
  }
  void createToolbar(ODSlideShowController& controller) override { windowFor(controller)->toolbar(); }
  void moveToolbar(ODSlideShowController& controller, bool shown) override {
    if (const auto at = windows_.find(&controller); at != windows_.end() && at->second.window) {
      ODSlideShowTopToolbarWindow* bar = at->second.window->toolbar();
      bar->toolbarView()->setPaused(controller.isPaused);
      bar->setIsShowen(shown);
    }
  }
  void setShowsZoomCursor(ODSlideShowController& controller, bool shows) override {
    if (const auto at = windows_.find(&controller); at != windows_.end() && at->second.window)
      at->second.window->setShowsZoomCursor(shows);
  }
  void setZoomViewMinZoom(ODSlideShowController& controller, double minZoom) override {
    const auto at = windows_.find(&controller);
    if (ODImageZoomPreviewView* z = at != windows_.end() && at->second.window ? at->second.window->zoomView() : nullptr)
      z->setMinZoom(minZoom * z->originalSizeZoom());
  }
  bool isZoomViewAboveMinZoom(ODSlideShowController& controller) override {
    const auto at = windows_.find(&controller);
    const ODImageZoomPreviewView* z = at != windows_.end() && at->second.window ? at->second.window->zoomView() : nullptr;
    return z && z->zoom() > z->minZoom();
  }
  void playSound(ODSlideShowController& controller, const std::shared_ptr<const ODSlideSound>& sound) override {
    sounds_[&controller].play(sound);
  }
  void pauseSound(ODSlideShowController& controller) override { sounds_[&controller].pause(); }
  void resumeSound(ODSlideShowController& controller) override { sounds_[&controller].resume(); }
  void stopSound(ODSlideShowController& controller) override { sounds_.erase(&controller); }
  bool isFileListPaletteVisible() override {
    const ODFileListPalette* p = ODFileListPalette::sharedInstanceIfExists();
    return p && p->isVisible();
  }
  void showFileListPalette(ODSlideShowController& controller, const std::vector<std::string>& files) override {
    ODFileListPalette* p = ODFileListPalette::sharedInstance();
    if (!p) return;
    std::weak_ptr<ODSlideShowController> show = controller.weak_from_this();
    p->showSlideWithIndex = [show](std::size_t row) {
      if (const auto c = show.lock()) c->showSlideWithIndex(row);
    };
    p->setFiles(files);
    p->constrainFrameToScreensVisibleFrame();
    showAboveShow(p, controller);
  }
  void hideFileListPalette() override {
    ODFileListPalette* p = ODFileListPalette::sharedInstanceIfExists();
    if (!p) return;
    p->hide();
    p->showSlideWithIndex = nullptr;
    p->setFiles(std::nullopt);
  }
  void selectFileListRow(std::size_t row) override {
    ODFileListPalette* p = ODFileListPalette::sharedInstanceIfExists();
    if (!p) return;
    p->selectRow(row == kODSlideNotFound ? -1 : long(row));
    p->scrollSelectedRowToVisible();
  }
  // A shared palette belongs to no window; while the show uses it, it is the show
  // window's transient, so the window manager keeps it above the full-screen window
  // when that takes the focus again.
  void showAboveShow(QWidget* palette, ODSlideShowController& controller) {
    ODSlideShowWindow* w = windowFor(controller);
    palette->winId();
    if (QWindow* handle = palette->windowHandle(); handle && w) {
      w->winId();
      if (handle->transientParent() != w->windowHandle()) {
        palette->hide();
        handle->setTransientParent(w->windowHandle());
      }
    }
    palette->show();
    palette->raise();
  }
  // The metadata and map palettes are the shared ones; the show brings them inside the
  // screens' visible frame and above its window. Their stored "Visible" flags belong to
  // the image windows, so the show shows and hides them without touching those.
  bool isMetadataListPaletteVisible() override {
    const ODMetadataListPalette* p = ODMetadataListPalette::sharedInstanceIfExists();
    return p && p->isVisible();
  }
  void showMetadataListPalette(ODSlideShowController& controller) override {
    ODMetadataListPalette* p = ODMetadataListPalette::sharedInstance();
    if (!p) return;
    p->constrainFrameToScreensVisibleFrame();
    showAboveShow(p, controller);
  }
  void hideMetadataListPalette() override {
    if (ODMetadataListPalette* p = ODMetadataListPalette::sharedInstanceIfExists()) p->hide();
  }
  void setMetadataListPaletteInfo(const std::shared_ptr<ODOrderedDictionary>& info) override {
    if (ODMetadataListPalette* p = ODMetadataListPalette::sharedInstanceIfExists()) p->setMetadataInfo(info);
    else if (info) ODMetadataListPalette::sharedInstance()->setMetadataInfo(info);
  }
  bool isMapPaletteVisible() override {
    const ODMapPalette* p = ODMapPalette::sharedInstanceIfExists();
    return p && p->isVisible();
  }
  void showMapPalette(ODSlideShowController& controller) override {
    ODMapPalette* p = ODMapPalette::sharedInstance();
    if (!p) return;
    mapDelegate_ = controller.weak_from_this();
    setMapPaletteLocation(mapLocation_);
    p->constrainFrameToScreensVisibleFrame();
    showAboveShow(p, controller);
  }
  void hideMapPalette() override {
    mapDelegate_.reset();
    if (ODMapPalette* p = ODMapPalette::sharedInstanceIfExists()) p->hide();
  }
  void setMapPaletteLocation(const std::shared_ptr<const ODSlideLocation>& location) override {
    // Kept for a palette shown later, so a hidden one is not made for every slide.
    mapLocation_ = location;
    ODMapPalette* p = ODMapPalette::sharedInstanceIfExists();
    if (!p) return;
    if (!location) {
      p->setLocationHolder(nullptr);
      return;
    }
    auto holder = std::make_shared<ODLocationHolder>();
    holder->hasGPSCoordinate = location->hasGPSCoordinate;
    holder->latitude = location->latitude;
    holder->longitude = location->longitude;
    holder->dir1 = location->dir1;
    holder->dir2 = location->dir2;
    holder->altitude = location->altitude;
    holder->distance = location->distance;
    holder->tilt = location->tilt;
    holder->azimuth = location->azimuth;
    holder->address = location->address;
    holder->titleText = location->title;
    p->setLocationHolder(holder);
  }
  void closeSlideShowWindow(ODSlideShowController& controller) override {
    ODSlideShowMediaPlayer::withdraw();
    movieFrames_.erase(&controller);
    sounds_.erase(&controller);
    movieSounds_.erase(&controller);
    const auto at = windows_.find(&controller);
    if (at == windows_.end()) return;
    QPointer<ODSlideShowWindow> window = at->second.window;
    windows_.erase(at);
    // The window goes once the model's call has returned.
    if (window) QTimer::singleShot(0, window, [window] {
        if (window) window->closeQuietly();
      });
  }

 private:
  struct Shown {
    QPointer<ODSlideShowWindow> window;
  };
  ODSlideShowWindow* windowFor(ODSlideShowController& controller) {
    Shown& shown = windows_[&controller];
    if (!shown.window) {
      if (ODSlideShowController::showsInFullScreen())
        shown.window = new ODFullscreenSlideShowWindow(controller.weak_from_this());
      else
        shown.window = new ODSlideShowWindow(controller.weak_from_this(), false);
      shown.window->setAttribute(Qt::WA_DeleteOnClose);
      if (controller.showsMoveFolders()) shown.window->setUpMoveFoldersPanel();
    }
    return shown.window;
  }
  ODComposerView* viewFor(ODSlideShowController& controller) {
    const auto at = windows_.find(&controller);
    return at != windows_.end() && at->second.window ? at->second.window->view() : nullptr;
  }
  std::map<ODSlideShowController*, Shown> windows_;
  std::map<ODSlideShowController*, CGRect> movieFrames_;
  std::map<ODSlideShowController*, SlideSoundPlayer> sounds_;
  /// A movie slide's own sound: read from the movie's file on the pool the first time
  /// it plays, then played from the movie's time with its pictures.
  struct MovieSound {
    std::shared_ptr<QTMovie> movie;
    std::shared_ptr<const ODSlideSound> sound;
    bool playing = false;
    SlideSoundPlayer player;
  };
  std::map<ODSlideShowController*, MovieSound> movieSounds_;
  void playMovieSound(ODSlideShowController& controller, const std::shared_ptr<QTMovie>& movie) {
    if (!movie || !movie->movie()) return;
    MovieSound& m = movieSounds_[&controller];
    const double from = viewFor(controller) ? viewFor(controller)->movieTimeAndDuration().first : 0;
    if (m.movie == movie) {
      m.playing = true;
      if (m.sound) m.player.play(m.sound, from);
      return;
    }
    m.movie = movie;
    m.sound.reset();
    m.playing = true;
    const std::weak_ptr<ODSlideShowController> weak = controller.weak_from_this();
    const std::weak_ptr<QTMovie> which = movie;
    const std::string path = movie->movie()->path();
    dispatchBackground(ODBackgroundPriority::normal, [this, weak, which, path] {
      std::optional<DecodedSound> pcm = decodeSoundFile(path);
      if (!pcm) return;
      auto sound = std::make_shared<ODSlideSound>();
      sound->path = path;
      sound->pcm = std::move(*pcm);
      performOnMainThread([this, weak, which, sound = std::shared_ptr<const ODSlideSound>(std::move(sound))] {
        const auto c = weak.lock();
        const auto movieNow = which.lock();
        if (!c || !movieNow) return;
        const auto at = movieSounds_.find(c.get());
        if (at == movieSounds_.end() || at->second.movie != movieNow) return;
        at->second.sound = sound;
        ODComposerView* view = viewFor(*c);
        if (at->second.playing && view) at->second.player.play(sound, view->movieTimeAndDuration().first);
      });
    });
  }
  ScreenSaverInhibition inhibition_;
  /// The show the map palette serves while it is shown for one.
  std::weak_ptr<ODSlideShowController> mapDelegate_;
  std::shared_ptr<const ODSlideLocation> mapLocation_;
};

}  // namespace

std::string ODSlideShowBlackScroller::imageName(Slot slot) const {
  static const char* const names[] = {
      "SSBlackScrollerV_Knob_Top", "SSBlackScrollerV_Knob_Middle", "SSBlackScrollerV_Knob_Bottom",
      "SSBlackScrollerH_Knob_Left", "SSBlackScrollerH_Knob_Middle", "SSBlackScrollerH_Knob_Right",
      "SSBlackScrollerV_Middle", "SSBlackScrollerH_Middle", "SSBlackScrollerV_Bottom_UpB",
      "SSBlackScrollerV_Bottom_UpB_Pressed", "SSBlackScrollerV_Bottom_DownB", "SSBlackScrollerV_Bottom_DownB_Pressed",
      "SSBlackScrollerV_Bottom_UpBInverted", "SSBlackScrollerV_Bottom_UpB_PressedInverted",
      "SSBlackScrollerV_Bottom_DownBInverted", "SSBlackScrollerV_Bottom_DownB_PressedInverted",
      "SSBlackScrollerH_Right_LeftB", "SSBlackScrollerH_Right_LeftB_Pressed", "SSBlackScrollerH_Right_RightB",
      "SSBlackScrollerH_Right_RightB_Pressed",
      nullptr, nullptr, nullptr, nullptr,  // the inverted horizontal arrows keep the base's
      "SSBlackScrollerV_Top", "SSBlackScrollerV_Top_Pressed", "SSBlackScrollerV_Bottom",
      "SSBlackScrollerV_Bottom_Pressed", "SSBlackScrollerH_Left", "SSBlackScrollerH_Left_Pressed",
      "SSBlackScrollerH_Right", "SSBlackScrollerH_Right_Pressed", "SSBlackScrollerV_TopNoArrow",
      "SSBlackScrollerV_TopNoArrowInverted", "SSBlackScrollerH_LeftNoArrow", nullptr,
  };
  static_assert(std::size(names) == noArrowHInverted + 1);
  return names[slot] ? names[slot] : ODBaseCustomScroller::imageName(slot);
}

void installSlideShowWindows() {
  static SlideShowWindowsHost host;
  ODSlideShowController::setScreens(slideScreensOfDesktop());
  ODSlideShowController::setSharedHost(&host);
  const auto refresh = [] { ODSlideShowController::setScreens(slideScreensOfDesktop()); };
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, refresh);
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, refresh);
}

}  // namespace od
