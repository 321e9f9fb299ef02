// The composer's views in Qt: the preview view, the adjustment list and its items, the
// split view and the slider panels of the three slider controllers. Their rules live in
// the toolkit-free composer rules; these widgets draw and forward input.
#pragma once

#include <QImage>
#include <QPointer>
#include <QSplitter>
#include <QWidget>
#include <functional>
#include <vector>

#include "AdjustmentsComposer/Rules/ODComposerGeometry.h"
#include "AdjustmentsComposer/Rules/ODImageAdjustmentController.h"
#include "Extensions/GraphicsCore/ODColorExtensions.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QScrollArea;
class QSlider;
class QSpinBox;
class QToolButton;
class QComboBox;
class QWindow;

class QAbstractSpinBox;

namespace od {

class ODImageAdjustmentPreviewView;
class ODImageDocumentDataBridge;

/// A colour of the kit's composer look, or the fallback where the kit has none.
QColor kitColor(const ODColorRef& color, QColor fallback);
/// A render's picture as the preview views show it (what imageWithCGImage makes). The
/// composer's own opaque 8-bit xRGB pictures move their colour bytes straight into the
/// image, in bands of rows, instead of being drawn; a null picture gives a null image.
QImage composerPicture(CGImageRef image);

class ODImageAdjustmentPreviewViewDelegate {
 public:
  virtual ~ODImageAdjustmentPreviewViewDelegate() = default;
  virtual void previewViewPickColorInPoint(ODImageAdjustmentPreviewView* view, CGPoint imagePoint) = 0;
  virtual void previewViewZoomInAtPoint(ODImageAdjustmentPreviewView* view, CGPoint point) = 0;
  virtual void previewViewZoomOutAtPoint(ODImageAdjustmentPreviewView* view, CGPoint point) = 0;
  virtual void previewViewZoomAtPoint(ODImageAdjustmentPreviewView* view, CGPoint point, double factor) = 0;
};

/// Shows the preview at a zoom inside its scroll area; one image pixel per device pixel
/// at zoom 1.
class ODImageAdjustmentPreviewView : public QWidget {
  Q_OBJECT
 public:
  explicit ODImageAdjustmentPreviewView(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }
  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  CGPoint zoomPoint() const { return zoomPoint_; }
  void setZoomPoint(CGPoint point) { zoomPoint_ = point; }
  void setDelegate(ODImageAdjustmentPreviewViewDelegate* delegate) { delegate_ = delegate; }
  void togleColorPickerMode() { mode_ = mode_ == 1 ? 0 : 1; }
  int mode() const { return mode_; }
  double scaleFactor() const;
  double displayZoom() const { return ODPreviewViewRules::displayZoom(zoom_, scaleFactor()); }
  void invalidateSize();
  /// How many times the frame was worked out (tests see that an equal zoom does nothing).
  int sizeUpdates() const { return sizeUpdates_; }
  bool hasVerticalScroll() const;
  bool hasHorizontalScroll() const;
  void executeMove(int direction, bool shiftPressed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  /// A pinch zooms by 1.1 or 0.9 at the pointer.
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QScrollArea* scrollArea() const;
  CGPoint viewPoint(QPointF widgetPoint) const;
  void updateCursor();
  QImage image_;
  int mode_ = 0;
  double zoom_ = 1;
  bool mouseTracking_ = false;
  QPointF trackStartPoint_;
  CGPoint zoomPoint_ = ODPreviewViewRules::kNoZoomPoint;
  ODImageAdjustmentPreviewViewDelegate* delegate_ = nullptr;
  QPointer<QWindow> watchedWindow_;
  int sizeUpdates_ = 0;
};

class ODImageAdjustmentListView;

/// One item of the list: a header with the disclosure, the title, revert and the switch
/// over the controller's view.
class ODImageAdjustmentListViewItem : public QWidget {
  Q_OBJECT
 public:
  ODImageAdjustmentListViewItem(ODImageAdjustmentListView* parentView, const QString& title, QWidget* view,
                                ODImageAdjustmentController::Ptr controller);
  ~ODImageAdjustmentListViewItem() override;
  double designedHeightForWidth(double width);
  bool isCollapsed() const { return isCollapsed_; }
  QWidget* view() const { return view_; }
  void toggleState();
  QToolButton* disclosureButton() const { return disclosure_; }
  QToolButton* revertButton() const { return revert_; }
  QCheckBox* turnOnOfButton() const { return switch_; }
  /// The switch shows the effect's state again.
  void updateSwitch();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ODImageAdjustmentListView* parentView_;
  QString title_;
  QPointer<QWidget> view_;
  ODImageAdjustmentController::Ptr controller_;
  bool isCollapsed_ = false;
  QToolButton* disclosure_;
  QToolButton* revert_;
  QCheckBox* switch_;
};

class ODImageAdjustmentListDataSource {
 public:
  virtual ~ODImageAdjustmentListDataSource() = default;
  virtual std::size_t numberOfItemsInImageAdjustmentListView() = 0;
  virtual QString titleForIndex(std::size_t index) = 0;
  virtual QWidget* subviewForIndex(std::size_t index) = 0;
  virtual ODImageAdjustmentController::Ptr controllerForIndex(std::size_t index) = 0;
  virtual void revertItemAtIndex(std::size_t index) = 0;
  /// A drop that reorders: the item at from goes to to. The stack's editing answers it;
  /// until then the order stays.
  virtual void dragItemAtIndex(std::size_t /*from*/, std::size_t /*to*/) {}
};

/// The drag type of the list's own items: their indexes, the dragged one first.
inline constexpr const char* kODImageAdjustmentIndexPBoardType = "ODImageAdjustmentIndexPBoardType";

/// The stack of items in a scroll area, laid out by the list rules.
class ODImageAdjustmentListView : public QWidget {
  Q_OBJECT
 public:
  explicit ODImageAdjustmentListView(QWidget* parent = nullptr);
  void setDataSource(ODImageAdjustmentListDataSource* source);
  void noteNumberOfItemsChanged(std::size_t revealIndex);
  void relayoutWithItem(ODImageAdjustmentListViewItem* item);
  void revertListItem(ODImageAdjustmentListViewItem* item);
  const std::vector<ODImageAdjustmentListViewItem*>& items() const { return items_; }
  /// The switches show their effects' states again (after a reload).
  void updateSwitches();
  /// Where a drop would insert; kNoInsertion while no accepted drag is over the list.
  std::size_t currentInsertionIndex() const { return currentInsertionIndex_; }
  /// The drop position of a point of the list.
  std::size_t insertionIndexForPoint(QPointF point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  /// Only the list's own items, carrying the list's type, are taken.
  bool acceptsDrag(const QDropEvent& event) const;
  void setInsertionIndex(std::size_t index);
  ODImageAdjustmentListDataSource* dataSource_ = nullptr;
  std::vector<ODImageAdjustmentListViewItem*> items_;
  std::size_t currentInsertionIndex_ = ODAdjustmentListRules::kNoInsertion;
  bool laying_ = false;
};

/// The composer's split view: only its divider colour differs.
class ODAdjustmentsSplitView : public QSplitter {
  Q_OBJECT
 public:
  ODAdjustmentsSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
};

/// The views of the three slider controllers; each reads its values again on refresh().
class ODSliderPanel : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  virtual void refresh() = 0;
};

ODSliderPanel* makeHighlightsShadowsPanel(const std::shared_ptr<ODHighlightsShadowsImageAdjustmentController>& c);
ODSliderPanel* makeSharpenEdgesPanel(const std::shared_ptr<ODSharpenEdgesImageAdjustmentController>& c);
ODSliderPanel* makeBrightnessContrastPanel(const std::shared_ptr<ODBrightnessContrastImageAdjustmentController>& c);
/// The levels, curves or colour balance panel of such a controller; none for others.
QWidget* makeTonePanel(const ODImageAdjustmentController::Ptr& controller);
/// The crop and straighten panel of such a controller; none for others.
QWidget* makeCropPanel(const ODImageAdjustmentController::Ptr& controller);

/// A mouse gesture on the view (press to release) is one edit of the controller: one
/// undo step however many values the drag goes through.
void bracketGesturesAsEdits(QWidget* view, std::shared_ptr<ODImageAdjustmentController> controller);
/// The brightness with curve panel of such a controller; none for others.
QWidget* makeBrightnessWithCurvePanel(const ODImageAdjustmentController::Ptr& controller);
/// The levels and curves panels show the histograms of the image (the working image
/// with all adjustments applied).
void setTonePanelImageData(QWidget* panel, const std::shared_ptr<ODImageDocumentDataBridge>& image);
/// The white correction panel's picker button shows whether the picker is the tool.
void setWhitePointPanelPicking(QWidget* panel, bool picking);
/// The view of a controller: its slider panel, or an empty panel. Its number fields hand
/// Undo and Redo to the window (the composer's steps) unless a number is being typed in
/// them (the typing's own undo).
QWidget* makeControllerView(const ODImageAdjustmentController::Ptr& controller);
/// Whether the field holds a number typed and not yet taken (Return or leaving it takes
/// it): a panel showing a value from outside (an undo) leaves such a field as it is.
bool fieldHoldsTyping(const QAbstractSpinBox* field);

}  // namespace od
