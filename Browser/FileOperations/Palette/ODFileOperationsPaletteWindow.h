// The operations palette's window: a floating tool window, never made key, that draws
// one row per running file operation from the palette's state (icon, title, status,
// progress bar, progress text, stop button) and forwards the stop button's clicks and
// tooltips to it. It follows the state's frame and visibility. The finish notice goes
// to the desktop's notification service (org.freedesktop.Notifications over the session
// bus) where one answers.
#pragma once

#include <QWidget>

#include "Browser/FileOperations/ODFileOperationsPalette.h"

namespace od {

class ODFileOperationsPaletteWindow : public QWidget {
  Q_OBJECT

 public:
  explicit ODFileOperationsPaletteWindow(ODFileOperationsPalette& palette, QWidget* parent = nullptr);
  ~ODFileOperationsPaletteWindow() override;

  /// The window of the shared palette, made on first use, and the desktop notices.
  /// Called once by the interface at start.
  static void installFileOperationsPalette();
  /// The colours of a row's progress bar.
  static QColor progressTrackColor() { return QColor(0xd4, 0xd4, 0xd4); }
  static QColor progressFillColor() { return QColor(0x2f, 0x6f, 0xd6); }

  /// Applies the state's frame, visibility and rows.
  void followPalette();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  /// The row under a point of the window, or none.
  std::optional<std::size_t> rowAt(QPointF point) const;
  ODFileOperationsPalette& palette_;
  std::optional<std::size_t> pressedRow_;
};

/// Sends a notice to org.freedesktop.Notifications; false when no session bus answers.
bool sendDesktopNotification(const std::string& title, const std::string& text);

}  // namespace od
