// The image-filter panel: the catalogue's categories as a disclosure list, each opening into
// a thumbnail browser of its filters applied to a reduced copy of the picture, and for the
// current filter one group of controls per input. The panel never owns the filter: it reads
// values from its delegate's current filter through compound keys ("kind#inputKey") and
// reports every edit to the delegate, which sets it, renders and asks the panel to refresh.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CoreImage/CIFilter.h"
#include "Views/FilterPanel/ODDisclosureListView.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/SimpleBrowser/ODThumbnailBrowserView.h"

namespace od {

class ODCoreImageFiltersViewContainerDelegate {
 public:
  virtual ~ODCoreImageFiltersViewContainerDelegate() = default;
  virtual CIFilterRef currentCoreImageFilter() = 0;
  /// The whole picture (the thumbnails' source; its size gives the absolute ranges); none
  /// without one.
  virtual CIImageRef imageForFilterPreview() { return nullptr; }
  /// The chosen filter's class name, or none when nothing is selected.
  virtual void noteFilterNameDidChangeToName(const std::optional<std::string>&) {}
  virtual void noteCoreImageFilterDidChangeWithVector(const CIVector&, const std::string&) {}
  virtual void noteCoreImageFilterDidChangeWithOffsetVector(const CIVector&, const std::string&) {}
  virtual void noteCoreImageFilterDidChangeWithValueVector(const CIVector&, const std::string&) {}
  /// The filter's transform has already been changed.
  virtual void noteCoreImageFilterDidChangeWithTransform(const CGAffineTransform&, const std::string&) {}
  virtual void noteCoreImageFilterDidChangeWithNumber(double, const std::string&) {}
  virtual void noteCoreImageFilterDidChangeWithColor(const CIColor&, const std::string&) {}
  virtual void noteCoreImageFilterDidChangeWithImage(const CIImageRef&, const std::string&) {}
};

class ODCoreImageFiltersViewContainer : public QWidget, ODDisclosureListDataSource, ODThumbnailBrowserDataSource,
                                         ODThumbnailBrowserDelegate {
  Q_OBJECT

 public:
  /// A new panel each time (there is no shared one).
  static ODCoreImageFiltersViewContainer* coreImageFiltersContainer(QWidget* parent = nullptr);
  explicit ODCoreImageFiltersViewContainer(QWidget* parent = nullptr);
  ~ODCoreImageFiltersViewContainer() override;

  /// The host; a new one rebuilds the preview source (at most 1000 × 1000).
  void setDelegate(ODCoreImageFiltersViewContainerDelegate* delegate);
  ODCoreImageFiltersViewContainerDelegate* delegate() const { return delegate_; }
  /// After the delegate is set: cell sizes and the category list, every category collapsed.
  void prepareToShow();
  /// Before the host removes the panel or changes its delegate.
  void prepareToClose();
  /// Opens the filter's category and selects its thumbnail without telling the delegate.
  void expandSelectFilter(const CIFilter& filter);

  bool useRelativeValues = false;
  bool usePercentForRelativeValues = false;
  const std::vector<std::string>& keysRelativeToWidth() const { return relativeToWidth_; }
  const std::vector<std::string>& keysRelativeToHeight() const { return relativeToHeight_; }

  // ---- Controls -----------------------------------------------------------------------
  /// Removes every group and builds one per input of the filter (none: an empty panel);
  /// the positional inputs' entries for the canvas go to *vectors when asked.
  void constructControlsForFilter(const CIFilterRef& filter, ODFilterVectors* vectors = nullptr);
  void startParamControlsConstructing();
  void addDescriptionForFilter(const CIFilter& filter);
  void finishParamControlsConstructing();
  void invalidatePositionControlsForKey(const std::string& key);
  void invalidateAffineControlsForKey(const std::string& key);
  void invalidateNumberControlsForKey(const std::string& key);
  /// A compound key's value as the control shows it (a key without "#": nothing).
  CIValue valueForKeyPath(const std::string& key);
  /// A control's edit under its compound key: the new whole value goes to the delegate.
  void setValueForKey(const CIValue& value, const std::string& key);

  QWidget* filterParamsContainer() const { return params_; }
  /// Hands the params container to a host that shows only the input controls (the batch
  /// function): it leaves the panel's own view, which the host keeps hidden.
  QWidget* takeFilterParamsContainer();
  ODDisclosureListView* disclosureListView() const { return list_; }
  /// The params container's minimum height: the top position after the last group.
  int paramsMinimumHeight() const { return top_; }
  QSizeF thumbnailCellSize() const { return cellSize_; }
  bool centresThumbnails() const { return centre_; }
  QString headerTitle() const;
  const CIImageRef& previewImage() const { return previewImage_; }
  /// The thumbnail browser of a category (by its position), null before prepareToShow.
  ODThumbnailBrowserView* browserForCategory(std::size_t index) const;

  // Data sources and delegate of the list and the browsers.
  std::size_t numberOfItemsInDisclosureListView(ODDisclosureListView* view) override;
  QString disclosureListViewTitleForIndex(ODDisclosureListView* view, std::size_t index) override;
  QWidget* disclosureListViewSubviewForIndex(ODDisclosureListView* view, std::size_t index) override;
  std::size_t numberOfItemsInThumbnailView(ODThumbnailBrowserView* view) override;
  QString titleForIndex(ODThumbnailBrowserView* view, std::size_t index) override;
  std::string representedObjectForIndex(ODThumbnailBrowserView* view, std::size_t index) override;
  QImage newThumbnailForIndex(ODThumbnailBrowserView* view, std::size_t index) override;
  QString tooltipForIndex(ODThumbnailBrowserView* view, std::size_t index) override;
  void selectionDidChangeInThumbnailView(ODThumbnailBrowserView* view) override;

 private:
  struct Binding {
    std::string key;
    std::function<void()> refresh;
  };
  QWidget* addGroup(int height);
  void addHeader(QWidget* group, const QString& text, int y = 0);
  void addFieldRow(QWidget* group, const CIFilterInputAttributes& a, const std::vector<std::pair<const char*, const char*>>& parts,
                   const std::vector<std::pair<double, double>>& ranges, int fractionDigits, bool relative, bool percent,
                   int y = 20);
  QWidget* numberField(QWidget* group, QRect r, const std::string& key, const QString& tip, double min, double max,
                       int digits, const char* transformer = nullptr);
  QWidget* slider(QWidget* group, QRect r, const std::string& key, const QString& tip, double min, double max);
  void addPositionControls(const CIFilterInputAttributes& a, int dims, ODFilterVectors* vectors, const CIFilter& f);
  void addRectangleControls(const CIFilterInputAttributes& a, ODFilterVectors* vectors, const CIFilter& f);
  void addAffineTransformControls(const CIFilterInputAttributes& a, ODFilterVectors* vectors, const CIFilter& f);
  void addNumberControls(const CIFilterInputAttributes& a);
  void addBoolControls(const CIFilterInputAttributes& a);
  void addColorControls(const CIFilterInputAttributes& a);
  void addImageControls(const CIFilterInputAttributes& a, const CIFilter& f);
  void refreshKeys(const std::vector<std::string>& keys);
  double referenceWidth() const;
  double referenceHeight() const;
  const std::vector<std::string>* categoryFilters(ODThumbnailBrowserView* view) const;

  ODCoreImageFiltersViewContainerDelegate* delegate_ = nullptr;
  QLabel* header_ = nullptr;
  QScrollArea* listScroll_ = nullptr;
  ODDisclosureListView* list_ = nullptr;
  QWidget* params_ = nullptr;
  QScrollArea* paramsScroll_ = nullptr;
  std::vector<QPointer<ODThumbnailBrowserView>> browsers_;
  CIImageRef previewSource_, previewImage_;
  QSizeF cellSize_{90, 90};
  bool centre_ = false;
  int top_ = 6;
  std::vector<Binding> bindings_;
  std::vector<std::string> relativeToWidth_, relativeToHeight_;
};

}  // namespace od
