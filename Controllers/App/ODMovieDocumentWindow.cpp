/*
 * Plays a document's movie in a window of its own, with a bar below the picture for play, position
 * and time. The window controller creates the window, the view and the Qt player, sizes the window
 * to the movie, and hands the player to the view, which turns clicks, keys and slider drags into
 * player calls and shows the player's signals in the bar. The player and the document's own movie
 * object are separate: the copy commands first move the movie to the player's position. Full
 * screen lives in the view, where one timer hides the bar and the pointer and mouse moves bring
 * them back.
 */
#include "Controllers/App/ODMovieDocumentWindow.h"

#include <QAction>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QCursor>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <algorithm>
#include <cstdlib>

// GCC says it builds with AddressSanitizer through __SANITIZE_ADDRESS__, clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define OD_MOVIE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OD_MOVIE_UNDER_SANITIZER 1
#endif
#endif
#ifdef OD_MOVIE_UNDER_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

#include "Backend/Formats/Open/MovieDocuments.h"
#include "Backend/Shared/Entries/MetadataEntries.h"
#include "Backend/Utils/GlobalLock.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/ODImageDocumentWindow.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageWindowNewImageDialogs.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "SlideShow/ODMovieDocumentRules.h"

namespace od {

// The last argument 0 leaves a value already in the environment alone. Qt reads the variable when
// it loads its media backend, so this has to run before the first player is made.
void useMovieBackend() { setenv("QT_MEDIA_BACKEND", "ffmpeg", 0); }

namespace {

/// A path from a file URL or a plain path.
QString moviePathOf(const std::string& url) {
  const QString text = QString::fromStdString(url);
  return text.startsWith("file:") ? QUrl(text).toLocalFile() : text;
}

void copyMovieString(const std::string& text) {
  generalPasteboard()->writeItems({{kODPasteboardTypeString, ODPasteboardData(text.begin(), text.end())}});
}

// Wall-clock seconds in steps of a millisecond; mousePressed uses the difference between two
// readings.
double secondsNow() { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

}  // namespace

// ---- The movie view ----------------------------------------------------------------------

ODMovieView::ODMovieView(QWidget* parent)
    : QWidget(parent),
      video_(new QVideoWidget(this)),
      bar_(new QWidget(this)),
      playButton_(new QToolButton(bar_)),
      position_(new QSlider(Qt::Horizontal, bar_)),
      time_(new QLabel(bar_)),
      clickTimer_(new QTimer(this)) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Movie"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(video_, 1);
  layout->addWidget(bar_);
  video_->setAspectRatioMode(Qt::KeepAspectRatio);
  video_->setMinimumSize(1, 1);
  // Presses and moves over the picture go to the video widget, not to this view, so eventFilter
  // has to pick them up there.
  video_->installEventFilter(this);
  bar_->setAccessibleName(tr("Movie Controller"));
  auto* barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(4, 2, 4, 2);
  playButton_->setText(tr("Play"));
  playButton_->setAccessibleName(tr("Play"));
  // The button and the slider refuse the focus so that it stays on the view, whose keyPressEvent
  // handles Alt+Return and Escape.
  playButton_->setFocusPolicy(Qt::NoFocus);
  position_->setFocusPolicy(Qt::NoFocus);
  position_->setAccessibleName(tr("Position"));
  barLayout->addWidget(playButton_);
  barLayout->addWidget(position_, 1);
  barLayout->addWidget(time_);
  clickTimer_->setSingleShot(true);
  clickTimer_->setInterval(kClickDelayMilliseconds);
  // Carries out a single click once the delay has passed without a double click. The choice was
  // stored in pendingPause_ at the press and is not worked out again here.
  connect(clickTimer_, &QTimer::timeout, this, [this] {
    if (!player_) return;
    if (pendingPause_) player_->pause();
    else player_->play();
  });
  // The button acts at once on the state the player has now: no double click needs to be told
  // apart here.
  connect(playButton_, &QToolButton::clicked, this, [this] {
    if (!player_) return;
    if (player_->playbackState() == QMediaPlayer::PlayingState) player_->pause();
    else player_->play();
  });
  // sliderMoved comes only from the user's dragging, not from setValue, so the updates in
  // setPlayer that follow playback do not seek the player back. Slider values are milliseconds, as
  // the player's positions are.
  connect(position_, &QSlider::sliderMoved, this, [this](int value) {
    if (player_) player_->setPosition(value);
  });
  showTime();
}

ODMovieView::~ODMovieView() {
  // Override cursors form a stack for the whole application: a blank one left on it would keep the
  // pointer invisible after this view is gone.
  if (cursorHidden_) QGuiApplication::restoreOverrideCursor();
}

// With null the view just has no player: the click and slider handlers then do nothing and the
// time shows zeros. The connections have this view as their context, so they end when either side
// is destroyed.
void ODMovieView::setPlayer(QMediaPlayer* player) {
  player_ = player;
  if (!player) return;
  player->setVideoOutput(video_);
  connect(player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
    const QString title = state == QMediaPlayer::PlayingState ? tr("Pause") : tr("Play");
    playButton_->setText(title);
    playButton_->setAccessibleName(title);
  });
  connect(player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
    // The player counts in 64-bit milliseconds and the slider in int, so longer values are held at
    // INT32_MAX, a little under 25 days.
    position_->setRange(0, int(std::min<qint64>(duration, INT32_MAX)));
    showTime();
  });
  connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
    // While the user holds the handle, playback must not pull it away; the time label still
    // follows the player.
    if (!position_->isSliderDown()) position_->setValue(int(std::min<qint64>(position, INT32_MAX)));
    showTime();
  });
}

void ODMovieView::setMovie(std::shared_ptr<QTMovie> movie) {
  const Movie* m = movie ? movie->movie() : nullptr;
  // A picture with frames, or sound only, that lasts.
  const bool picture = m && m->width() > 0 && m->height() > 0 && m->videoSampleCount() > 0;
  // Sound only means no video at all: a movie that reports video but has no size or no frames
  // counts as neither kind and cannot be played by clicking.
  const bool sound = m && !m->hasVideo() && m->hasSound();
  // canPlay_ governs clicks on the picture only. When it is false a single click does nothing,
  // while a double click still switches full screen.
  canPlay_ = (picture || sound) && m->duration().timeValue > 0 && m->duration().timeScale > 0;
}

void ODMovieView::showTime() {
  const qint64 position = player_ ? player_->position() : 0;
  const qint64 duration = player_ ? player_->duration() : 0;
  // The scale of 1000 units a second matches the player's milliseconds: a position of 90500 stands
  // for 90.5 seconds.
  time_->setText(QString::fromStdString(durationStringFormat(MovieTime{position, 1000, 0})) + " / " +
                 QString::fromStdString(durationStringFormat(MovieTime{duration, 1000, 0})));
}

// Worked out from the size hint, so it gives the bar's strip even while the bar is hidden. A view
// 320 by 270 with a bar hint of 30 gives a strip at y 240, 320 wide and 30 high.
QRect ODMovieView::movieControllerBounds() const {
  const int height = bar_->sizeHint().height();
  return QRect(0, this->height() - height, width(), height);
}

bool ODMovieView::hasPendingClick() const { return clickTimer_->isActive(); }

// Returns true when the press was used, and eventFilter then keeps it from the video widget. A
// single press only starts clickTimer_; a double click in time stops it, so the movie does not
// pause or play on the way to full screen.
bool ODMovieView::mousePressed(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  if (event->type() == QEvent::MouseButtonDblClick) {
    // After the delay the first click has already paused or started the movie, so a late double
    // click is not taken as a full screen request as well.
    if (secondsNow() - firstClickTime_ >= kClickDelayMilliseconds / 1000.0) return false;
    // The double click replaces the single click's play or pause.
    if (canPlay_) clickTimer_->stop();
    toggleFullScreenMode();
    return true;
  }
  // Noted before the test for a playable movie, because the double click branch needs the time for
  // movies that cannot play too.
  firstClickTime_ = secondsNow();
  if (!canPlay_ || !player_) return false;
  // Pause or play as the movie stood when clicked.
  pendingPause_ = player_->playbackState() == QMediaPlayer::PlayingState;
  clickTimer_->start();
  return true;
}

bool ODMovieView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == video_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        // The press landed on the video widget, so the view has to take the keyboard focus itself
        // to get the keys that follow.
        setFocus(Qt::MouseFocusReason);
        if (mousePressed(static_cast<QMouseEvent*>(event))) return true;
        break;
      case QEvent::MouseMove: mouseMoved(); break;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ODMovieView::keyPressEvent(QKeyEvent* event) {
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (isReturn && (event->modifiers() & Qt::AltModifier)) {
    toggleFullScreenMode();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    // Outside full screen the key is taken and does nothing.
    if (isInFullScreenMode()) exitFullScreenMode();
    return;
  }
  QWidget::keyPressEvent(event);
}

// The top window's own state is asked; the view keeps no flag of its own for full screen.
bool ODMovieView::isInFullScreenMode() const { return window() && window()->isFullScreen(); }

void ODMovieView::enterFullScreenMode() {
  QWidget* top = window();
  if (!top || top->isFullScreen()) return;
  if (auto* main = qobject_cast<QMainWindow*>(top)) main->menuBar()->hide();
  top->showFullScreen();
  // Without tracking, Qt reports moves only while a button is held, and a plain move would not
  // bring back the hidden bar and pointer.
  setMouseTracking(true);
  video_->setMouseTracking(true);
  restartHideControllerTimer();
}

// Undoes what enterFullScreenMode and hideController did. Outside full screen it returns at once,
// so close() can call it without asking first.
void ODMovieView::exitFullScreenMode() {
  QWidget* top = window();
  if (!top || !top->isFullScreen()) return;
  // The timer goes first: a timeout still to come would hide the bar and the pointer in the normal
  // window.
  delete hideControllerTimer_;
  hideControllerTimer_ = nullptr;
  top->showNormal();
  if (auto* main = qobject_cast<QMainWindow*>(top)) main->menuBar()->show();
  bar_->show();
  if (cursorHidden_) {
    QGuiApplication::restoreOverrideCursor();
    cursorHidden_ = false;
  }
  setMouseTracking(false);
  video_->setMouseTracking(false);
  top->activateWindow();
  setFocus(Qt::OtherFocusReason);
}

void ODMovieView::toggleFullScreenMode() {
  if (isInFullScreenMode()) exitFullScreenMode();
  else enterFullScreenMode();
}

void ODMovieView::mouseMoved() {
  if (!isInFullScreenMode()) return;
  // cursorHidden_ pairs each override with one restore, so the application's cursor stack stays
  // balanced however many moves arrive.
  if (cursorHidden_) {
    QGuiApplication::restoreOverrideCursor();
    cursorHidden_ = false;
  }
  if (bar_->isHidden()) bar_->show();
  restartHideControllerTimer();
}

void ODMovieView::restartHideControllerTimer() {
  if (!hideControllerTimer_) {
    hideControllerTimer_ = new QTimer(this);
    hideControllerTimer_->setSingleShot(true);
    // A coarse timer: a second either way does not matter here.
    hideControllerTimer_->setTimerType(Qt::CoarseTimer);
    connect(hideControllerTimer_, &QTimer::timeout, this, [this] { hideController(); });
  }
  // Starting a running timer begins its time anew, so the bar stays as long as the mouse keeps
  // moving.
  hideControllerTimer_->start(kHideControllerMilliseconds);
}

void ODMovieView::hideController() {
  // This runs inside the timer's own timeout signal, so the timer is deleted later rather than
  // under the call it is making. The cleared pointer makes the next mouse move create a new one.
  if (hideControllerTimer_) hideControllerTimer_->deleteLater();
  hideControllerTimer_ = nullptr;
  bar_->hide();
  if (!cursorHidden_) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    cursorHidden_ = true;
  }
}

// ---- The window --------------------------------------------------------------------------

ODMovieDocumentWindowContoller::ODMovieDocumentWindowContoller(ODImageDocument& document) : document_(document) {
  useMovieBackend();
  ODImageDocument* closing = &document_;
  window_ = new ODClosingWindow([closing] {
    // Closing the window closes its document, which frees this controller (the window
    // itself goes once its close has ended): nothing of the controller is used after.
    closing->performClose();
    return false;
  });
  // The window must outlive its close event; the controller's destructor schedules its deletion
  // instead.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  movieView_ = new ODMovieView(window_);
  window_->setCentralWidget(movieView_);
  // The player belongs to the window, and its audio output to the player, so both go when the
  // window is deleted, not when the controller is.
  player_ = new QMediaPlayer(window_);
  // Without an output device the movie plays silently: Qt's FFmpeg backend writes a
  // movie's sound to a device that did not open there, and crashes.
  if (!QMediaDevices::defaultAudioOutput().isNull()) player_->setAudioOutput(new QAudioOutput(player_));
  // Connected before setSource below, so the duration and position signals of the loading movie
  // reach the bar.
  movieView_->setPlayer(player_);
  buildMenus();

  // The window fits the movie with its controller bar below; a movie without a picture
  // is 320 wide and as high as the bar.
  auto data = imageDocumentData();
  std::shared_ptr<QTMovie> movie = data ? data->movie() : nullptr;
  movieView_->setMovie(movie);
  int width = 0, height = 0;
  if (movie && movie->movie()) {
    width = std::max(0, movie->movie()->width());
    height = std::max(0, movie->movie()->height());
  }
  // The zero height also skips the fitting to the screen below, which divides by it.
  if (width == 0) {
    width = 320;
    height = 0;
    movieView_->videoWidget()->hide();
  }
  // The window has not been laid out yet, so the size hints stand in for real heights. The menus
  // are built by now and count in the menu bar's hint.
  const int bars = movieView_->controllerBar()->sizeHint().height() + window_->menuBar()->sizeHint().height();
  // A movie larger than the screen is shown smaller, its aspect kept.
  if (QScreen* screen = window_->screen(); screen && height > 0) {
    const QSize room = screen->availableGeometry().size();
    // The bars are not scaled, so their height comes off the room first. A 4000 by 2000 movie with
    // 2000 by 1100 of room and bars of 100 gives 0.5 both ways: a picture of 2000 by 1000 in a
    // window 1100 high. A screen no higher than the bars gives a scale of zero or less, and the
    // size is left alone.
    const double scale = std::min({1.0, double(room.width()) / width, double(room.height() - bars) / height});
    if (scale > 0 && scale < 1) {
      width = std::max(1, int(width * scale));
      height = std::max(1, int(height * scale));
    }
  }
  window_->resize(width, height + bars);
  if (!document_.fileURL().empty()) {
#ifdef OD_MOVIE_UNDER_SANITIZER
    // Qt's FFmpeg backend keeps the option list it opens the decoders with (a few bytes
    // a movie, never freed); the sanitizer builds' leak checker is told to pass over it.
    __lsan::ScopedDisabler knownBackendLeak;
#endif
    player_->setSource(QUrl::fromLocalFile(moviePathOf(document_.fileURL())));
  }
  synchronizeWindowTitleWithDocumentName();
}

ODMovieDocumentWindowContoller::~ODMovieDocumentWindowContoller() {
  // The player is a child of the window, which is deleted only later, so it is stopped here to
  // keep it from playing on meanwhile.
  if (player_) player_->stop();
  // The controller may go while the window handles its own close event.
  if (window_) {
    window_->hide();
    window_->deleteLater();
  }
}

namespace {

QString soundOnlyReason() {
  return QObject::tr("The movie holds sound only: open a movie with pictures");
}

}  // namespace

void ODMovieDocumentWindowContoller::buildMenus() {
  QMenuBar* bar = window_->menuBar();
  addFileMenu(bar, [this]() -> ODDocument* { return &document_; });

  // A sound-only movie has no frame to copy or to make an animation of.
  const auto hasPicture = [this] {
    auto data = imageDocumentData();
    std::shared_ptr<QTMovie> movie = data ? data->movie() : nullptr;
    // The movie is shared with other code through the document's data, so it is asked under the
    // movie lock, as followPlayer moves it.
    ODGlobalLockScope lock(ODGlobalLock::movieLock());
    return movie && movie->movie() && movie->movie()->hasVideo();
  };
  QMenu* edit = bar->addMenu(tr("Edit"));
  QAction* copy = edit->addAction(tr("Copy"), QKeySequence::Copy, this, [this] { copyImage(); });
  copy->setData(QStringLiteral("copy:"));
  QAction* face = edit->addAction(tr("Copy as X-Face"), this, [this] { copyAsXFace(); });
  face->setData(QStringLiteral("copyAsXFace:"));
  const auto validateFrameCopies = [copy, face, hasPicture] {
    const bool picture = hasPicture();
    validateWithReason(copy, picture, soundOnlyReason());
    validateWithReason(face, picture, soundOnlyReason());
  };
  connect(edit, &QMenu::aboutToShow, this, validateFrameCopies);
  // Also run once now: the copy shortcut works without the menu ever being opened, so the action
  // needs its right state from the start.
  validateFrameCopies();
  QMenu* paths = edit->addMenu(tr("Copy Path"));
  // The order is fixed by copyPath, which gets the index as its tag: 0 for Unix, 1 for Mac, 2 for
  // Windows.
  const char* notations[] = {"Unix", "Mac", "Windows"};
  for (long tag = 0; tag < 3; ++tag) {
    QAction* path = paths->addAction(tr(notations[tag]), this, [this, tag] { copyPath(tag); });
    path->setData(QStringLiteral("copyPath:"));
  }
  const auto validatePaths = [this, paths] {
    // Validates the submenu's own action, which turns all three notations on or off together.
    validateWithReason(paths->menuAction(), validateCopyPath(), tr("Save the movie first: it has no file yet"));
  };
  connect(edit, &QMenu::aboutToShow, this, validatePaths);
  validatePaths();

  QMenu* view = bar->addMenu(tr("View"));
  view->addAction(tr("Enter Full Screen"), this, [this] {
    if (movieView_) movieView_->enterFullScreenMode();
  });

  QMenu* effects = bar->addMenu(tr("Effects"));
  QAction* animation =
      effects->addAction(tr("Convert Movie to Animation"), this, [this] { convertMovieToAnimation(); });
  animation->setData(QStringLiteral("effectsConvertMovieToAnimation:"));
  QAction* frames =
      effects->addAction(tr("Move All Frames into New Window\u2026"), this, [this] { moveAllFramesIntoNewWindow(); });
  frames->setData(QStringLiteral("channelsMoveAllFrameIntoNewWindow:"));
  const auto validateFrames = [this, frames, animation, hasPicture] {
    validateWithReason(frames, validateMoveAllFrames(), tr("The movie has one frame only: open one of several frames"));
    validateWithReason(animation, hasPicture(), soundOnlyReason());
  };
  connect(effects, &QMenu::aboutToShow, this, validateFrames);
  validateFrames();
}

std::shared_ptr<ODImageDocumentDataBridge> ODMovieDocumentWindowContoller::imageDocumentData() const {
  return document_.documentData();
}

void ODMovieDocumentWindowContoller::showWindow() {
  if (!window_) return;
  window_->show();
  window_->raise();
  window_->activateWindow();
  if (movieView_) movieView_->setFocus(Qt::OtherFocusReason);
  // Each call starts playback, so showing a window whose movie was paused sets it going again.
  if (player_) player_->play();
}

void ODMovieDocumentWindowContoller::close() {
  if (player_) player_->stop();
  // Leaving full screen before the window is hidden gives back the menu bar and the application's
  // pointer. The window is not deleted here; the destructor sees to that.
  if (movieView_) movieView_->exitFullScreenMode();
  if (auto* closing = qobject_cast<ODClosingWindow*>(window_.data())) closing->closeForGood();
  if (window_) window_->hide();
}

void ODMovieDocumentWindowContoller::synchronizeWindowTitleWithDocumentName() {
  if (window_) window_->setWindowTitle(QString::fromStdString(document_.displayName()));
}

// Moves the document's movie to where the player stands, so that a frame taken from it is the one
// on screen. Position 2500 is set as 2500 units of a thousandth, 2.5 seconds. Without a movie or a
// player nothing changes.
void ODMovieDocumentWindowContoller::followPlayer() {
  auto data = imageDocumentData();
  std::shared_ptr<QTMovie> movie = data ? data->movie() : nullptr;
  if (!movie || !movie->movie() || !player_) return;
  ODGlobalLockScope lock(ODGlobalLock::movieLock());
  movie->movie()->setCurrentTime(MovieTime{SInt64(player_->position()), 1000, 0});
}

void ODMovieDocumentWindowContoller::copyImage() {
  auto data = imageDocumentData();
  if (!data) return;
  followPlayer();
  ODImageDocumentDataBridge::PasteboardData tiff;
  if (!data->getTIFFDataFromMovie(&tiff) || !tiff) return;  // no frame: the clipboard stays
  generalPasteboard()->writeItems({{kODPasteboardTypeTIFF, ODPasteboardData(tiff->begin(), tiff->end())}});
}

void ODMovieDocumentWindowContoller::copyAsXFace() {
  auto data = imageDocumentData();
  if (!data) return;
  // The face is made from the document's picture: the frame the player shows.
  followPlayer();
  // Has to come after followPlayer and before the text is made, since the text is taken from the
  // document's data and not from the player.
  renderCurrentMovieFrame(data->docData().get());
  if (std::optional<std::string> text = data->textDataForXFace()) copyMovieString(*text);
}

bool ODMovieDocumentWindowContoller::validateCopyPath() const {
  auto data = imageDocumentData();
  return data && !data->fileURL().empty();
}

void ODMovieDocumentWindowContoller::copyPath(long tag) {
  auto data = imageDocumentData();
  // Checked again although the menu validates it: its state dates from the last time the menu was
  // opened.
  if (!data || data->fileURL().empty()) return;
  // The notations come from the file's path: the movie's document keeps no file
  // reference of its own for the document's path texts.
  const std::string path = moviePathOf(data->fileURL()).toStdString();
  switch (tag) {
    case 0: copyMovieString(path); break;
    case 1: copyMovieString(filePathText(path, false)); break;
    case 2: copyMovieString(filePathText(path, true)); break;
    default: break;
  }
}

void ODMovieDocumentWindowContoller::convertMovieToAnimation() {
  if (auto* controller = ODDocumentController::sharedDocumentController())
    controller->makeDocumentFromMovie(&document_);
}

bool ODMovieDocumentWindowContoller::validateMoveAllFrames() const {
  auto data = imageDocumentData();
  return data && data->filmFrameCount() > 1;
}

void ODMovieDocumentWindowContoller::moveAllFramesIntoNewWindow() {
  // A single frame leaves nothing to spread over a window, so the command needs at least two, the
  // same test that enables its menu item.
  if (!validateMoveAllFrames()) return;
  auto dialog = ODMergeFramesInWindowDialog::mergeFramesInWindowDialog();
  dialog->setImageData(imageDocumentData());
  // Cancelling the dialog ends the command before any document is made.
  if (!dialog->runModalForHostWindow(window_)) return;
  if (auto* controller = ODDocumentController::sharedDocumentController())
    controller->newDocumentByMoveAllFrameForDocument(&document_);
}

}  // namespace od
