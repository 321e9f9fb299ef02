// The window of a document whose data is a movie: the movie plays in a video view sized
// to the movie (a sound-only movie 320 wide, as high as its controller bar), a click
// plays or pauses, a double click or Alt+Return switches to full screen, and the menus
// copy the current frame as TIFF, the file's path in three notations or the frame as
// X-Face text, and turn the movie into an animated image.
#pragma once

#include <QMainWindow>
#include <QMediaPlayer>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "Controllers/DocumentModel/ODDocument.h"

class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class QVideoWidget;

namespace od {

class ODImageDocument;
class ODImageDocumentDataBridge;
class QTMovie;

/// Chooses Qt Multimedia's FFmpeg backend for the process (unless the environment names
/// one): the movies and sounds the application reads are FFmpeg's, and the other backend
/// needs plug-ins the system does not carry. Called before the first player is made.
void useMovieBackend();

/// The movie view: the video above a controller bar (play/pause, position, time). A single
/// click plays or pauses after half a second, unless a second click makes it a double
/// click, which switches full screen instead. In full screen the bar and the cursor hide
/// after five seconds without mouse movement.
class ODMovieView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClickDelayMilliseconds = 500;
  static constexpr int kHideControllerMilliseconds = 5000;

  explicit ODMovieView(QWidget* parent = nullptr);
  ~ODMovieView() override;

  void setPlayer(QMediaPlayer* player);
  /// The movie the clicks act on: they play or pause only a movie with video and a
  /// duration (none: the clicks do nothing).
  void setMovie(std::shared_ptr<QTMovie> movie);
  bool canPlay() const { return canPlay_; }

  QVideoWidget* videoWidget() const { return video_; }
  QWidget* controllerBar() const { return bar_; }
  /// The controller bar's rectangle: the view's width, the bar's height, along the bottom.
  QRect movieControllerBounds() const;
  /// The armed timer that hides the bar in full screen; none in a window.
  QTimer* hideControllerTimer() const { return hideControllerTimer_; }
  /// Whether a single click waits to play or pause.
  bool hasPendingClick() const;

  bool isInFullScreenMode() const;
  void enterFullScreenMode();
  void exitFullScreenMode();
  void toggleFullScreenMode();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// Answers whether the press was taken by the view.
  bool mousePressed(QMouseEvent* event);
  void mouseMoved();
  void restartHideControllerTimer();
  void hideController();
  void showTime();

  QPointer<QMediaPlayer> player_;
  QVideoWidget* video_;
  QWidget* bar_;
  QToolButton* playButton_;
  QSlider* position_;
  QLabel* time_;
  QTimer* clickTimer_;
  QTimer* hideControllerTimer_ = nullptr;
  /// Seconds since the epoch of the last single click.
  double firstClickTime_ = 0;
  bool canPlay_ = false;
  bool pendingPause_ = false;
  bool cursorHidden_ = false;
};

class ODMovieDocumentWindowContoller : public QObject, public ODDocumentWindowController {
  Q_OBJECT

 public:
  explicit ODMovieDocumentWindowContoller(ODImageDocument& document);
  ~ODMovieDocumentWindowContoller() override;

  void showWindow() override;
  void close() override;
  void synchronizeWindowTitleWithDocumentName() override;
  void* hostWindow() override { return window_.data(); }

  QMainWindow* window() const { return window_; }
  ODMovieView* movieView() const { return movieView_; }
  QMediaPlayer* player() const { return player_; }
  std::shared_ptr<ODImageDocumentDataBridge> imageDocumentData() const;

  /// The frame at the player's position as TIFF on the clipboard; a frame that cannot be
  /// taken leaves the clipboard as it is.
  void copyImage();
  void copyAsXFace();
  /// 0 the POSIX path, 1 colon-separated, 2 backslash-separated; other tags nothing.
  void copyPath(long tag);
  bool validateCopyPath() const;
  /// The movie's frames as a new animated image document, marked changed.
  void convertMovieToAnimation();
  /// Only a document with film frames has frames to move.
  bool validateMoveAllFrames() const;
  void moveAllFramesIntoNewWindow();

 private:
  /// Moves the movie's current time to the player's position.
  void followPlayer();
  void buildMenus();

  ODImageDocument& document_;
  QPointer<QMainWindow> window_;
  QPointer<ODMovieView> movieView_;
  QPointer<QMediaPlayer> player_;
};

}  // namespace od
