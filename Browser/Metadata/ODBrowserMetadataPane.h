// The browser's preview pane: a tab of eight metadata sections (image data, EXIF, XMP,
// ExifTool, comment, GPS, IPTC, summary), each showing the selected files side by side.
// One controller per selected file; each file's wrapper is made off the main thread and
// handed over on it. The summary tab's button chooses the summary's items.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Browser/Metadata/ODBrowserMetadataPreviewController.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Browser/Views/ODBrowserHistogramsView.h"
#include "Browser/Views/ODBrowserPreviewStripRules.h"

class QLabel;
class QPushButton;
class QTabWidget;

namespace od {


class ODBrowserWindow;
class ODImagePreviewView;
class ODMultiMetadataView;
class ODWantedPathListener;

class ODBrowserMetadataPane : public QWidget, public ODPreviewSelectionViewDelegate {
  Q_OBJECT

 public:
  /// The user default that switches the GPS section's world map on ("ODMapKitEnabled"
  /// off shows the coordinate preview; there is no other map here, so both show it).
  explicit ODBrowserMetadataPane(ODBrowserWindow* window, QWidget* parent = nullptr);
  ~ODBrowserMetadataPane() override;

  /// Installs the pane as every new browser window's preview pane.
  static void install();

  /// Shows the items: one controller each (reused ones reset first), then their
  /// wrappers once made.
  void setItems(const std::vector<ODItem::Ptr>& items);
  /// Makes the shown files' wrappers again (the summary's items changed).
  void reloadWrappers();
  const std::vector<std::unique_ptr<ODBrowserMetadataPreviewController>>& controllers() const { return controllers_; }
  QTabWidget* tabs() const { return tabs_; }
  /// The picture of the first selected file, above the sections.
  ODImagePreviewView* pictureView() const { return picture_; }
  /// The histogram strip over the picture, shown while "ODBrowserPreviewShowHistograms" is on.
  ODBrowserHistogramsView* histogramsView() const { return histograms_; }
  QPushButton* histogramsButton() const { return histogramsButton_; }
  void setShowHistograms(bool on);
  /// The 100 % strip under the picture ("ODBrowserPreviewShow100%Preview"): the picture's
  /// pixels one to one at the place the selection rectangle marks on the picture.
  ODImagePreviewView* fullSizeView() const { return strip_; }
  ODPreviewSelectionView* selectionView() const { return selection_; }
  QPushButton* fullSizeButton() const { return fullSizeButton_; }
  /// "No Preview…" over the picture when the file gives none (or is too large to read).
  QLabel* noPreviewLabel() const { return noPreview_; }
  void setShowFullSizePreview(bool on);
  /// The rectangle's lower-left corner as a fraction of the fitted picture (y up).
  ODSelectionLocation selectionLocation() const { return location_; }
  /// The picture's pixels the strip shows (top-left origin); empty without a picture.
  CGRect selectedImageRect() const;
  void previewSelectionViewDidChangeOrigin(ODPreviewSelectionView* view) override;
  QImage newSelectedImageForPreviewSelectionView(ODPreviewSelectionView* view) override;
  ODMultiMetadataView* section(int index) const { return sections_[std::size_t(index)]; }
  QPushButton* summaryItemsButton() const { return summaryButton_; }
  /// The summary-items button's action: the chooser over "ODBrowserSummaryTabTags".
  void adjustSummary();
  /// Told each time a set of wrappers has been handed over (tests wait on it).
  std::function<void()> wrappersDidArrive;
  /// Applies the display mode's colours and rating images to every controller.
  void applyDisplayMode();

  /// The window may be made as narrow as without the pane: its split view shrinks it.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  /// The display mode's preview colour behind the tabs.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  /// The picture and the strip changing size move the rectangle and the strip's pixels.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void selectionDidChange();
  void placeViews();
  /// Asks the image data loader for the first file's picture at the picture view's size.
  void loadPicture();
  QPointer<ODBrowserWindow> window_;
  QPointer<QTabWidget> tabs_;
  QPointer<ODImagePreviewView> picture_;
  QPointer<ODBrowserHistogramsView> histograms_;
  QPointer<QPushButton> histogramsButton_;
  void placeHistograms();
  // The fitted picture's area in the picture view (points, y up); empty without a picture.
  CGRect previewImageArea() const;
  CGSize stripPixels() const;
  void updateSelectionView();
  void updateFullSizePreview();
  // Puts the rectangle at the origin last chosen, or centred on the picture.
  void resetSelectionToDefault();
  void setSelectionOrigin(CGPoint origin);
  QPointer<QPushButton> fullSizeButton_;
  QPointer<ODImagePreviewView> strip_;
  QPointer<QLabel> stripLabel_;
  QPointer<QLabel> noPreview_;
  void showNoPreview(bool on);
  QPointer<ODPreviewSelectionView> selection_;
  ODSelectionLocation location_;
  std::optional<CGPoint> defaultOrigin_;
  std::shared_ptr<ODWantedPathListener> pictureListener_;
  std::vector<ODMultiMetadataView*> sections_;
  QPointer<QPushButton> summaryButton_;
  std::vector<std::unique_ptr<ODBrowserMetadataPreviewController>> controllers_;
  std::uint64_t generation_ = 0;
  // The generation the loads may still serve, read from the loader's thread.
  std::shared_ptr<std::atomic<std::uint64_t>> wantedGeneration_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace od
