// The browser's preview pane: the first selected items side by side, one preview each
// (at most "browserMaxPreviewsCount"), above a collapsible information area of eight
// metadata tabs (image data, EXIF, XMP, ExifTool, comment, GPS, IPTC, summary) that
// show every previewed item in its own column; the GPS tab is one shared map with a pin
// per coordinate of the selected items while "ODMapKitEnabled" is on. The pane's three
// switches (histograms, 100 % strip, information) are kept in the user defaults.
#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Browser/Metadata/ODBrowserMetadataPreviewController.h"
#include "Browser/Metadata/ODBrowserPreviewRules.h"
#include "Browser/Metadata/ODBrowserPreviewView.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Metadata/Maps/ODMapViews.h"

#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>

namespace od {

class ODBrowserWindow;
class ODImagePreviewView;
class ODMultiMetadataView;

class ODBrowserPreviewController : public QWidget,
                                   public ODBrowserPreviewViewDelegate,
                                   public ODMapViewControllerDelegate {
  Q_OBJECT

 public:
  explicit ODBrowserPreviewController(ODBrowserWindow* window, QWidget* parent = nullptr);
  ~ODBrowserPreviewController() override;

  /// Installs the pane as every new browser window's preview pane.
  static void install();

  /// Shows the selection: its first items, as many as the preferences allow, each in a
  /// preview (a preview of an item shown before is kept and moved, animated), and each in
  /// a column of the metadata tabs. The same selection again only refreshes the map.
  void setItems(const std::vector<ODItem::Ptr>& items);
  const std::vector<ODItem::Ptr>& items() const { return items_; }
  const std::vector<ODItem::Ptr>& selectedItems() const { return selectedItems_; }
  /// The preview at the index, null past the end.
  ODBrowserPreviewView* previewViewAtIndex(std::size_t index) const;
  std::size_t previewCount() const { return views_.size(); }
  /// The area the previews sit in.
  QWidget* previewArea() const { return previewArea_; }
  /// Lays the previews out in their cells, animated when asked.
  void layoutPreviewViews(bool animate);

  /// Makes the shown files' wrappers again (the summary's items changed).
  void reloadWrappers();
  const std::vector<std::unique_ptr<ODBrowserMetadataPreviewController>>& controllers() const { return controllers_; }
  QTabWidget* tabs() const { return tabs_; }
  /// The tags of the tabs shown, in order (0 the image, then the tabs in use).
  const std::vector<std::int64_t>& tabTags() const { return tabTags_; }
  std::int64_t selectedTab() const { return selectedTab_; }
  /// Rebuilds the tabs from "ODBrowserPreviewTabOrder" and selects the first tab of
  /// "ODBrowserPreviewDefaultTabId".
  void invalidatePreviewTabs();
  /// The tab bar's menu for the tab at the index (none past the tabs): moving it among the
  /// tabs shown, opening on it, and which tabs are shown.
  void showTabMenu(int index, const QPoint& globalPosition);
  /// The stored tab list, read safely.
  static std::vector<ODPreviewTabEntry> tabList();
  /// Stores the list; a first tab it no longer offers becomes the image.
  static void storeTabList(const std::vector<ODPreviewTabEntry>& list);
  static QString tabTitle(std::int64_t tag);
  /// The strips naming each column's file above the seven metadata sections.
  const std::vector<ODMetadataCaptionStrip*>& captionStrips() const { return captions_; }
  ODMultiMetadataView* section(int index) const { return sections_[std::size_t(index)]; }
  QPushButton* summaryItemsButton() const { return summaryButton_; }
  /// The summary-items button's action: the chooser over "ODBrowserSummaryTabTags".
  void adjustSummary();
  /// Told each time a set of wrappers has been handed over (tests wait on it).
  std::function<void()> wrappersDidArrive;
  /// Applies the display mode's colours and rating images to every controller.
  void applyDisplayMode();

  // The three switches.
  QPushButton* histogramsButton() const { return histogramsButton_; }
  QPushButton* fullSizeButton() const { return fullSizeButton_; }
  QPushButton* infoButton() const { return infoButton_; }
  bool showHistograms() const override { return showHistograms_; }
  void setShowHistograms(bool on);
  bool showFullSizePreview() const override { return showFullSizePreview_; }
  void setShowFullSizePreview(bool on);
  bool showInfo() const { return showInfo_; }
  void setShowInfo(bool on);
  QSplitter* splitView() const { return splitter_; }

  // The shared map.
  /// The items of the current folder with a GPS position (the browser's search finds them).
  const std::vector<ODItem::Ptr>& GPSItems() const { return GPSItems_; }
  void setGPSItems(const std::vector<ODItem::Ptr>& items);
  /// The map of the GPS tab; null while "ODMapKitEnabled" is off.
  ODMapViewController* mapViewController() const { return mapViewController_; }
  void updateMapView();
  /// Writes the position into the items' files (an operation of the operations palette);
  /// the map stays as it is until every write started here has finished.
  void setGPSCoordinate(CLLocationCoordinate2D coordinate, const std::vector<ODItem::Ptr>& items);
  /// The items that are files the user may write.
  static std::vector<ODItem::Ptr> itemsCouldAcceptGPS(const std::vector<ODItem::Ptr>& items);
  static bool canAnyItemAcceptGPS(const std::vector<ODItem::Ptr>& items) { return !itemsCouldAcceptGPS(items).empty(); }
  bool enableMapUpdating() const { return enableMapUpdating_; }

  // Map delegate: a pin asked for at a place, a pin dragged to another.
  bool mapViewAskToSetPinAtCoordinate(CLLocationCoordinate2D coordinate) override;
  void mapViewDidEndChangeCoordinateOfAnnotation(const ODMKAnnotationRef& annotation) override;

  // Preview-view delegate.
  CGSize previewAreaPixels() const override;
  void previewViewDidLoadData(ODBrowserPreviewView* view) override;
  void previewViewDidChangeSelection(ODBrowserPreviewView* view) override;
  std::optional<CGPoint> defaultSelectionOriginForView(ODBrowserPreviewView*) override { return defaultSelectionOrigin_; }
  void setDefaultSelectionOrigin(CGPoint origin, ODBrowserPreviewView*) override { defaultSelectionOrigin_ = origin; }
  void previewViewWantsToOpenItem(ODBrowserPreviewView* view) override;

  /// The window may be made as narrow as without the pane: its split view shrinks it.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  /// The display mode's preview colour behind the tabs.
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The divider goes to the kept fraction once the pane has its first size.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void selectionDidChange();
  void selectedTabDidChange(int index);
  void updateSubviewsWithOldItems(const std::vector<ODItem::Ptr>& old);
  void updateMetadataContainers();
  void splitViewDidResize();
  void updateMapKitEnabled();
  void placeDivider();
  bool dividerPlaced_ = false;

  QPointer<ODBrowserWindow> window_;
  QPointer<QSplitter> splitter_;
  QPointer<QWidget> previewArea_;
  QPointer<QTabWidget> tabs_;
  QPointer<QPushButton> histogramsButton_, fullSizeButton_, infoButton_;
  bool showHistograms_ = false, showFullSizePreview_ = false, showInfo_ = true;
  std::vector<ODItem::Ptr> items_, selectedItems_;
  std::vector<QPointer<ODBrowserPreviewView>> views_;
  std::optional<CGPoint> defaultSelectionOrigin_;
  std::vector<ODMultiMetadataView*> sections_;
  std::vector<QWidget*> pages_;
  std::vector<ODMetadataCaptionStrip*> captions_;
  std::vector<std::int64_t> tabTags_;
  std::int64_t selectedTab_ = 0;
  std::uint64_t tabOrderObserver_ = 0;
  QPointer<QPushButton> summaryButton_;
  QPointer<QStackedWidget> GPSPage_;
  QPointer<ODMapViewController> mapViewController_;
  std::vector<ODItem::Ptr> GPSItems_;
  std::uint64_t GPSItemsObserver_ = 0, mapKitObserver_ = 0, itemReloadObserver_ = 0;
  // A shown file changed on disk (another program wrote it): its preview and metadata
  // are read again once, however many notices come at once.
  bool rereadPending_ = false;
  void shownItemDidReload(const void* item);
  bool enableMapUpdating_ = true;
  int unfinishedOperationsCount_ = 0;
  std::vector<std::unique_ptr<ODBrowserMetadataPreviewController>> controllers_;
  std::uint64_t generation_ = 0;
  // The generation the loads may still serve, read from the loader's thread.
  std::shared_ptr<std::atomic<std::uint64_t>> wantedGeneration_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace od
