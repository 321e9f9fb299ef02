// The small views of the metadata pane: the rating control, the view standing where an
// image failed to load, the side-by-side columns of several files, and the frame that
// marks the full-size region over a preview.
#pragma once

#include <QCursor>
#include <QImage>
#include <QWidget>

#include <functional>

#include "Browser/Metadata/ODMetadataRules.h"

namespace od {

/// One row of five cells; a click or drag sets the rating to the cell under the pointer
/// plus one (a cell's first four points count as the cell before), and the action runs
/// once when the mouse goes up. A disabled matrix ignores the mouse.
class ODRatingMatrix : public QWidget {
  Q_OBJECT

 public:
  explicit ODRatingMatrix(QWidget* parent = nullptr);
  long rating() const { return rating_; }
  void setRating(long rating);
  /// The normal (dot) and selected (star) images of every cell.
  void setDotImage(const QImage& dot);
  void setStarImage(const QImage& star);
  std::function<void(ODRatingMatrix*)> action;
  QSize sizeHint() const override { return {kCells * kCell, kCell}; }
  static constexpr int kCells = 5, kCell = 16;
  /// The column under x (the matrix's coordinates); -1 left of the first star's fifth point.
  static int columnForX(double x);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void track(double x);
  long rating_ = 0;
  bool tracking_ = false;
  QImage dot_, star_;
};

/// A warning sign above "Unable to load the image", centred on the scroll views'
/// gradient; it keeps the keyboard focus and swallows every key.
class ODImageLoadErrorView : public QWidget {
  Q_OBJECT

 public:
  explicit ODImageLoadErrorView(QWidget* parent = nullptr);
  /// The box, image and message places in the view's bounds (y upward, as drawn).
  ODLoadErrorLayout layoutInBounds(double width, double height) const;
  int keysSwallowed() const { return keysSwallowed_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  int keysSwallowed_ = 0;
};

/// Its children side by side in equal columns 5 points apart, with dashed separators;
/// the container as tall as its tallest column or the visible area below it. A column
/// answers its height for a width through heightForWidth.
class ODMultiMetadataView : public QWidget {
  Q_OBJECT

 public:
  explicit ODMultiMetadataView(QWidget* parent = nullptr);
  QColor separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const QColor& color);
  void setBackgroundColor(const QColor& color);
  /// The columns, in order (the container takes them).
  void setColumns(const std::vector<QWidget*>& columns);
  const std::vector<QWidget*>& columns() const { return columns_; }
  double subviewWidth() const;
  void updateSubviewsLayout();
  void blockNotificationUsing() { block_.block(); }
  void unblockNotificationUsing() { block_.unblock(); }
  bool isNotificationUsingBlocked() const { return block_.isBlocked(); }
  /// The visible height the container fills at least (its scroll area's viewport).
  void setVisibleHeight(int height);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;
  /// A column asking for a new size (its text changed) relays the columns out.
  bool event(QEvent* event) override;

 private:
  std::vector<QWidget*> columns_;
  QColor separatorColor_ = Qt::gray;
  QColor background_;
  ODNotificationBlock block_;
  int visibleHeight_ = 0;
};

/// The strip above a metadata section that names the file of each of its columns, in the
/// section's column places, on the display mode's caption colour.
class ODMetadataCaptionStrip : public QWidget {
  Q_OBJECT

 public:
  explicit ODMetadataCaptionStrip(ODMultiMetadataView* section, QWidget* parent = nullptr);
  void setNames(const std::vector<QString>& names);
  const std::vector<QString>& names() const { return names_; }
  /// An invalid colour leaves the background clear or the text in the palette's colour.
  void setColors(const QColor& background, const QColor& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;

 private:
  ODMultiMetadataView* section_;
  std::vector<QString> names_;
  QColor background_, text_;
};

class ODPreviewSelectionView;

class ODPreviewSelectionViewDelegate {
 public:
  virtual ~ODPreviewSelectionViewDelegate() = default;
  virtual void previewSelectionViewDidChangeOrigin(ODPreviewSelectionView* view) = 0;
  /// The selected region's picture at the view's size.
  virtual QImage newSelectedImageForPreviewSelectionView(ODPreviewSelectionView* view) = 0;
};

/// The frame over a preview marking the region the full-size preview shows, dragged
/// with the hand inside its parent's constraints.
class ODPreviewSelectionView : public QWidget {
  Q_OBJECT

 public:
  explicit ODPreviewSelectionView(QWidget* parent = nullptr);
  bool useInvertedColor() const { return inverted_; }
  void setUseInvertedColor(bool on);
  /// In the parent's coordinates; empty means unconstrained.
  QRect locationConstraints() const { return constraints_; }
  void setLocationConstraints(const QRect& rect) { constraints_ = rect; }
  void setDelegate(ODPreviewSelectionViewDelegate* delegate) { delegate_ = delegate; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  bool inverted_ = false;
  QRect constraints_;
  QPoint last_;
  ODPreviewSelectionViewDelegate* delegate_ = nullptr;
};

}  // namespace od

#include <QLabel>
#include <QTextBrowser>

#include <utility>
#include <vector>

namespace od {

/// The image data of one file: its name and value rows as a table where the column is
/// wide enough, else each name above its value; values wrap, a word too long for the
/// column breaks anywhere, so every value shows whole at any column width.
class ODImageDataLabel : public QLabel {
  Q_OBJECT

 public:
  using Rows = std::vector<std::pair<QString, QString>>;
  explicit ODImageDataLabel(QWidget* parent = nullptr);
  /// Plain texts, names without their colon.
  void setRows(Rows rows);
  /// The rich text shown at that width.
  QString htmlForWidth(int width) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showForWidth(int width);
  Rows rows_;
};

/// A read-only text section that is as tall as its text at the column's width.
class ODMetadataTextView : public QTextBrowser {
  Q_OBJECT

 public:
  explicit ODMetadataTextView(QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  /// Takes the document (none shows nothing).
  void showDocument(std::unique_ptr<QTextDocument> document);
  void showPlainText(const std::string& text);
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 private:
  std::unique_ptr<QTextDocument> document_;
};

}  // namespace od
