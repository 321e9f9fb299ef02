// A movie played in a view: its frames (decoded through the movie layer) fitted into the
// view with their aspect kept, and a small controller bar (play/pause, position) along
// the bottom. Playing follows the clock: each tick shows the frame of the time elapsed
// since play began, so a slow decode skips frames rather than slowing the movie down.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <memory>

#include "Platform/AVFoundation/MovieAccess.h"

class QSlider;
class QTimer;
class QToolButton;

namespace od {

class ODQTMovieView : public QWidget {
  Q_OBJECT

 public:
  explicit ODQTMovieView(QWidget* parent = nullptr);
  ~ODQTMovieView() override;

  std::shared_ptr<QTMovie> movie() const { return movie_; }
  /// Shows the movie's first frame (null clears the view).
  void setMovie(std::shared_ptr<QTMovie> movie);
  void play();
  void stop();
  bool isPlaying() const;
  /// Back to the start, showing the first frame.
  void gotoBeginning();
  QToolButton* playButton() const { return playButton_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showTime(SInt64 time);
  void tick();
  SInt64 duration() const;

  std::shared_ptr<QTMovie> movie_;
  QImage frame_;
  SInt64 time_ = 0;
  SInt64 playedFrom_ = 0;
  QElapsedTimer clock_;
  QTimer* timer_;
  QWidget* bar_;
  QToolButton* playButton_;
  QSlider* position_;
};

}  // namespace od
