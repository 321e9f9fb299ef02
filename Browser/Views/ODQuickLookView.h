// What quick look shows of the browser's current item, in the floating panel or the
// full-screen window: the picture at full resolution in a zoomable view, the folder's
// icon when there is no picture, a movie playing with its controller bar, or "No
// Preview…" when nothing can be shown. Pictures
// come through the shared image data loader; a spinner on a dark backdrop shows while
// one loads (from the second item on), and data for an item that is no longer current
// is ignored (the loader is told to drop such loads). Main thread, except the listener's
// question, which the loader asks from its worker.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"

class QTimer;

namespace od {

class ODImageZoomPreviewView;
class ODQTMovieView;
class ODQuickLookListener;
class QTMovie;

/// The spinner of a load in progress on its rounded dark backdrop.
class ODQuickLookSpinner : public QWidget {
  Q_OBJECT

 public:
  explicit ODQuickLookSpinner(QWidget* parent = nullptr);
  void start();
  void stop();
  bool isSpinning() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* timer_;
  int step_ = 0;
};

class ODQuickLookView : public QWidget {
  Q_OBJECT

 public:
  enum class Type { nothing = 0, icon = 1, image = 2, movie = 3 };
  enum class State { loading = 0, loaded = 1, noPreview = 2 };

  explicit ODQuickLookView(QWidget* parent = nullptr);
  ~ODQuickLookView() override;

  ODItem::Ptr item() const;
  void setItem(const ODItem::Ptr& item) { setItem(item, false); }
  /// A different item is loaded; with hideCurrent the old content disappears at once,
  /// without it it stays until the new data arrives. The same item again does nothing.
  void setItem(const ODItem::Ptr& item, bool hideCurrent);

  Type type() const { return type_; }
  State state() const { return state_; }
  const std::string& path() const { return path_; }
  ODImageZoomPreviewView* imageView() const { return imageView_; }
  ODQuickLookSpinner* loadIndicator() const { return spinner_; }
  /// Whether what is shown is the current item's.
  bool representsItem() const;
  /// The size asked of the loader: the full resolution (the reader's memory ceiling
  /// refuses what is too large).
  static CGSize previewSize() { return CGSizeMake(10000, 10000); }

  void reloadAndHideCurrent(bool hideCurrent);
  void refreshAndHideCurrent(bool hideCurrent);
  /// Before the window hides.
  void prepareForHiding();
  /// Called by the listener on the main thread.
  void imageDataDidLoad(const std::string& path, CGImageRef picture, CGImageRef folderIcon,
                        std::shared_ptr<QTMovie> movie = nullptr);
  ODQTMovieView* movieView() const { return movieView_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void setState(State state);
  void hideAll();
  void showImage(CGImageRef image, Type type);
  void centreSpinner();

  ODItem::Ptr item_;
  Type type_ = Type::nothing;
  State state_ = State::loading;
  std::string path_;
  ODImageZoomPreviewView* imageView_;
  ODQTMovieView* movieView_;
  ODQuickLookSpinner* spinner_;
  std::shared_ptr<ODQuickLookListener> listener_;
};

}  // namespace od
