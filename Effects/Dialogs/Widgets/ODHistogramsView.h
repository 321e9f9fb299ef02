// The histograms view in Qt over its toolkit-free state: one channel's bars, the dashed
// grid and the marked range drawn inverted; the mouse marks ranges (moves follow it
// while none is marked). The graph copies as a PDF, the counts as a tab-separated table,
// both onto the general pasteboard.
#pragma once

#include <QWidget>

#include "Effects/Dialogs/States/ODHistogramsViewState.h"

namespace od {

class ODHistogramsView : public QWidget {
  Q_OBJECT

 public:
  explicit ODHistogramsView(QWidget* parent = nullptr);
  ODHistogramsViewState& state() { return state_; }
  /// Whether tall peaks are cut ("ODHistogramClipPeaks").
  bool clipPeaks() const;
  void copyGraphToClipboard();
  void copyTableToClipboard();
  QSize sizeHint() const override { return QSize(257, 257); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void paintInto(QPainter& p, double height);
  ODHistogramsViewState state_;
};

}  // namespace od
