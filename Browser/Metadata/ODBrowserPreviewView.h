// One previewed item of the browser's preview pane: its picture fitted into the view,
// the histogram strip across the top and the 100 % strip across the bottom, with the
// rectangle on the fitted picture that marks what the strip shows. The view loads its
// picture through the image data loader as its own listener and tells its delegate (the
// pane) when the data arrived and when the user moved the rectangle.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "Browser/Caches/ODImageExtendedWrapper.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Browser/Views/ODBrowserHistogramsView.h"
#include "Browser/Views/ODBrowserPreviewStripRules.h"
#include "Views/Kit/ODImagePreviewView.h"

#include <QLabel>

namespace od {

class ODBrowserHistogramsView;
class ODBrowserPreviewView;
class ODImagePreviewView;
class ODWantedPathListener;
struct ODImageDataResult;

/// What a preview view asks of the pane.
class ODBrowserPreviewViewDelegate {
 public:
  virtual ~ODBrowserPreviewViewDelegate() = default;
  virtual bool showHistograms() const = 0;
  virtual bool showFullSizePreview() const = 0;
  /// The size the preview asks the loader for is that of the pane's preview area.
  virtual CGSize previewAreaPixels() const = 0;
  virtual void previewViewDidLoadData(ODBrowserPreviewView* view) = 0;
  virtual void previewViewDidChangeSelection(ODBrowserPreviewView* view) = 0;
  /// The rectangle's origin (points in the fitted picture's view, y up) last chosen in
  /// any preview; none until the user moved one.
  virtual std::optional<CGPoint> defaultSelectionOriginForView(ODBrowserPreviewView* view) = 0;
  virtual void setDefaultSelectionOrigin(CGPoint origin, ODBrowserPreviewView* view) = 0;
  /// A double click on the preview opens its file.
  virtual void previewViewWantsToOpenItem(ODBrowserPreviewView* view) = 0;
};

class ODBrowserPreviewView : public QWidget, public ODPreviewSelectionViewDelegate {
  Q_OBJECT

 public:
  ODBrowserPreviewView(const ODItem::Ptr& item, ODBrowserPreviewViewDelegate* delegate, QWidget* parent = nullptr);
  ~ODBrowserPreviewView() override;

  const ODItem::Ptr& item() const { return item_; }
  const ODWrapperPtr& wrapper() const { return wrapper_; }
  void setDelegate(ODBrowserPreviewViewDelegate* delegate) { delegate_ = delegate; }
  /// The data asked for last has arrived.
  bool finished() const { return finished_; }

  ODImagePreviewView* pictureView() const { return picture_; }
  ODBrowserHistogramsView* histogramsView() const { return histograms_; }
  ODImagePreviewView* fullSizeView() const { return strip_; }
  ODPreviewSelectionView* selectionView() const { return selection_; }
  /// "No Preview…" over the picture when the file gives none (or is too large to read).
  QLabel* noPreviewLabel() const { return noPreview_; }

  /// Asks the loader for the item's picture again (at full size with the 100 % strip).
  void reload();
  /// The switches changed: the strips are shown or hidden and the subviews placed anew.
  void toggleHistograms();
  void toggleFullSizePreview();

  // Geometry in the view's bounds (points).
  double histogramHeight() const;
  double fullSizePreviewHeight() const;
  /// Qt coordinates (y down).
  QRect histogramFrame() const;
  QRect fullSizePreviewFrame() const;
  QRect imageViewFrame() const;

  /// The rectangle's lower-left corner as a fraction of the fitted picture (y up).
  ODSelectionLocation selectionLocation() const { return location_; }
  /// The rectangle's origin in the picture view (points, y up).
  CGPoint selectionOrigin() const;
  void setSelectionOrigin(CGPoint origin);
  /// The picture's pixels the strip shows (top-left origin); empty without a picture.
  CGRect selectedImageRect() const;
  void previewSelectionViewDidChangeOrigin(ODPreviewSelectionView* view) override;
  QImage newSelectedImageForPreviewSelectionView(ODPreviewSelectionView* view) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void imageDataDidLoad(const ODImageDataResult& result);
  void resizeSubviews();
  void showNoPreview(bool on);
  void updateHistograms();
  // The fitted picture's area in the picture view (points, y up); empty without a picture.
  CGRect previewImageArea() const;
  CGSize stripPixels() const;
  void updateSelectionView();
  void updateFullSizePreview();
  // Puts the rectangle at the origin last chosen, or centred on the picture.
  void resetSelectionToDefault();

  ODItem::Ptr item_;
  ODWrapperPtr wrapper_;
  ODBrowserPreviewViewDelegate* delegate_;
  bool finished_ = false;
  QPointer<ODImagePreviewView> picture_;
  QPointer<ODBrowserHistogramsView> histograms_;
  QPointer<ODImagePreviewView> strip_;
  QPointer<QLabel> stripLabel_;
  QPointer<QLabel> noPreview_;
  QPointer<ODPreviewSelectionView> selection_;
  ODSelectionLocation location_;
  std::shared_ptr<ODWantedPathListener> listener_;
};

}  // namespace od
