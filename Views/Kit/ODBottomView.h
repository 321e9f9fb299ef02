// The footer bar at the bottom of a window: a grey gradient (lighter while the window is
// not active), a divider line along its top edge and an optional centred caption; the
// user moves the window by dragging the bar. Main thread only.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace od {

/// Where a window dragged by its bar goes: the frame at the drag's start moved by the
/// mouse's travel, kept with its top edge at or below the top of the screen's usable
/// area. Screen coordinates, y downwards.
QRect draggedWindowFrame(const QRect& startFrame, QPoint startMouse, QPoint mouse, int screenTop);

class ODBottomView : public QWidget {
  Q_OBJECT

 public:
  explicit ODBottomView(QWidget* parent = nullptr);
  QString caption() const { return caption_; }
  /// Redraws unless the caption is the one shown (a null caption draws none).
  void setCaption(const QString& caption);
  bool movedToVersionBrowserMode() const { return movedToVersionBrowserMode_; }
  void setMovedToVersionBrowserMode(bool on) { movedToVersionBrowserMode_ = on; }
  /// Whether dragging the bar moves the window: not in full screen, not while the
  /// version browser shows.
  bool allowsWindowDragging() const;
  bool isDragging() const { return isDragging_; }
  /// How many times the bar has been drawn (for checking redraws).
  int drawCount() const { return drawCount_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString caption_;
  bool movedToVersionBrowserMode_ = false;
  bool isDragging_ = false;
  QRect startWindowFrame_;
  QPoint startLocation_;
  QPointer<QWidget> observed_;
  int drawCount_ = 0;
};

}  // namespace od
