// The headers the browser shows above its file area for its two filled folders: the flat
// view's (its folder, the fill's progress, a stop and a close control) and the versions
// view's (the document, how many versions it has, a close control).
#pragma once

#include <QSplitter>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace od {

class ODFlatViewController;
class ODVersionsViewController;

class ODFlatHeaderView : public QWidget {
  Q_OBJECT

 public:
  explicit ODFlatHeaderView(QWidget* parent = nullptr);
  /// The controller the header shows and drives (none: hidden).
  void setController(ODFlatViewController* controller);
  /// Shows the controller's state: visible, searching, source.
  void refresh();
  QProgressBar* progressIndicator() const { return progress_; }
  QPushButton* stopButton() const { return stop_; }
  QPushButton* closeButton() const { return close_; }

 private:
  ODFlatViewController* controller_ = nullptr;
  QLabel* title_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
};

/// A split view that paints nothing of its own (no background, no dividers).
class ODVersionsView : public QSplitter {
  Q_OBJECT

 public:
  explicit ODVersionsView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override {}
};

class ODVersionsHeaderView : public QWidget {
  Q_OBJECT

 public:
  explicit ODVersionsHeaderView(QWidget* parent = nullptr);
  void setController(ODVersionsViewController* controller);
  void refresh();
  QLabel* informationLabel() const { return information_; }
  QPushButton* closeButton() const { return close_; }

 private:
  ODVersionsViewController* controller_ = nullptr;
  QLabel* information_ = nullptr;
  QLabel* count_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace od
