#include "Controllers/ImageWindow/ODImageWindowFilterMode.h"

#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODEffectPaneRules.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Effects/Filters/ODFilterRecords.h"
#include "Effects/Filters/ODFiltersContainer.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/FilterPanel/ODCoreImageFiltersViewContainer.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

constexpr int kSpecialModeImageFilters = 9;

QString chooseFilterFirst() { return QObject::tr("Choose a filter first"); }

constexpr const char* kFilterPaneWidthKey = "ODCoreImageFilterContainerWidth";
constexpr const char* kFiltersPanelName = "imageFiltersPanel";

// The mode's panel in the window's side pane: the filter browser and the Apply and
// Cancel buttons.
class ImageFiltersPanel final : public QWidget, public ODCoreImageFiltersViewContainerDelegate {
 public:
  ImageFiltersPanel(ODImageDocumentWindowController& window, CIImageRef picture)
      : QWidget(window.window()), window_(window), picture_(std::move(picture)) {
    setObjectName(kFiltersPanelName);
    QWidget* content = this;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    panel_ = ODCoreImageFiltersViewContainer::coreImageFiltersContainer(content);
    column->addWidget(panel_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QObject::tr("Cancel"), content);
    apply_ = new QPushButton(QObject::tr("Apply"), content);
    validateWithReason(apply_, false, chooseFilterFirst());
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { endCIFilterMode(window_); });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] { applyImageFiltersMode(window_); });
    preview_.setSingleShot(true);
    preview_.setInterval(100);
    QObject::connect(&preview_, &QTimer::timeout, this, [this] { renderPreview(); });
    panel_->setDelegate(this);
    panel_->prepareToShow();
  }

  CIFilterRef currentCoreImageFilter() override { return filter_; }
  CIImageRef imageForFilterPreview() override { return picture_; }

  void noteFilterNameDidChangeToName(const std::optional<std::string>& name) override {
    setCurrentFilter(name ? CIFilter::filterWithName(*name) : nullptr);
    if (filter_) ODFiltersContainer::setupDefaultsForFilter(*filter_, picture_, &background_, false);
    validateWithReason(apply_, filter_ != nullptr, chooseFilterFirst());
    buildControls();
    updateOutputImage();
  }
  void noteCoreImageFilterDidChangeWithVector(const CIVector& v, const std::string& key) override { setVector(v, key); }
  void noteCoreImageFilterDidChangeWithOffsetVector(const CIVector& v, const std::string& key) override { set(v, key); }
  void noteCoreImageFilterDidChangeWithValueVector(const CIVector& v, const std::string& key) override { set(v, key); }
  void noteCoreImageFilterDidChangeWithTransform(const CGAffineTransform& t, const std::string& key) override {
    set(t, key);
    if (ODImageView* view = window_.imageView()) view->setFilterVector(CIVector{t.tx, t.ty}, key);
    panel_->invalidateAffineControlsForKey(key);
  }
  void noteCoreImageFilterDidChangeWithNumber(double v, const std::string& key) override {
    set(v, key);
    panel_->invalidateNumberControlsForKey(key);
  }
  void noteCoreImageFilterDidChangeWithColor(const CIColor& c, const std::string& key) override { set(c, key); }
  void noteCoreImageFilterDidChangeWithImage(const CIImageRef& image, const std::string& key) override { set(image, key); }

  void pointDidChange(const std::vector<double>& v, const std::string& key, bool affine) {
    if (!filter_ || v.size() < 2) return;
    if (affine) {
      CGAffineTransform t = filter_->transform(key);
      t.tx = v[0];
      t.ty = v[1];
      filter_->setValueForKey(t, key);
      panel_->invalidateAffineControlsForKey(key);
    } else {
      // The vector keeps its own component count (a rectangle moves by its origin).
      CIVector current = filter_->vector(key);
      std::vector<double> values = current.values();
      for (std::size_t i = 0; i < values.size() && i < v.size(); ++i) values[i] = v[i];
      filter_->setValueForKey(CIVector(values), key);
      panel_->invalidatePositionControlsForKey(key);
    }
    updateOutputImage();
  }

  bool hasFilter() const { return filter_ != nullptr; }
  // The picture was turned RGB for the mode, as the undo step that leaves this many.
  void setConversion(std::optional<std::size_t> stepsAfterConversion) { conversion_ = stepsAfterConversion; }
  std::optional<std::size_t> conversion() const { return conversion_; }
  void setApplied() { conversion_.reset(); }
  void setPicture(CIImageRef picture) {
    picture_ = std::move(picture);
    if (ODImageView* view = window_.imageView()) view->setOriginalFilterImage(picture_);
    panel_->prepareToClose();
    panel_->setDelegate(nullptr);
    panel_->setDelegate(this);
    panel_->prepareToShow();
    if (filter_) {
      ODFiltersContainer::setupDefaultsForFilter(*filter_, picture_, &background_, false);
      if (picture_) filter_->setOutputExtentHint(picture_->extent());
      // The browser's previews are made anew from the new picture, the filter chosen again.
      panel_->expandSelectFilter(*filter_);
    }
    buildControls();
    updateOutputImage();
  }
  bool useBackground() const { return background_; }
  void close() {
    // The filter is kept for the next time the mode opens (its values; images are the
    // picture's own).
    // A large one (an image input of its own) is forgotten unless the user keeps those.
    if (filter_) {
      UserDefaults& defaults = UserDefaults::standardUserDefaults();
      const PropertyValue record = filterRecordValue(*filter_, false);
      const std::size_t bytes = dataFromPropertyList(record, PropertyListFormat::binary).size();
      if (keepsLastFilterArchive(bytes, defaults.boolForKey("ODRememberLargCIFilter")))
        defaults.setObject(record, kLastFilterKey);
      else
        defaults.removeObjectForKey(kLastFilterKey);
    }
    preview_.stop();
    panel_->constructControlsForFilter(nullptr);
    panel_->prepareToClose();
    panel_->setDelegate(nullptr);
  }
  void renderPreview() {
    ODImageWindowState& state = window_.state();
    state.updateWithFilterOutputImage(filter_ ? filter_->outputImage() : nullptr, background_);
  }

 private:
  template <typename T>
  void set(const T& value, const std::string& key) {
    if (!filter_) return;
    filter_->setValueForKey(value, key);
    updateOutputImage();
  }
  void setVector(const CIVector& v, const std::string& key) {
    set(v, key);
    if (ODImageView* view = window_.imageView()) view->setFilterVector(v, key);
  }
  void updateOutputImage() { preview_.start(); }
  // The mode's title bar names the current filter.
  void setCurrentFilter(CIFilterRef filter) {
    filter_ = std::move(filter);
    if (ODModeTitleView* bar = window_.currentModeTitleView())
      bar->setSubtitle(filter_ ? QString::fromStdString(CIFilter::localizedNameForFilterName(filter_->name())) : QString());
  }

 public:
  void restoreLastFilter() {
    const PropertyValue stored = UserDefaults::standardUserDefaults().objectForKey(kLastFilterKey);
    if (stored.isNull()) return;
    std::string refused;
    CIFilterRef last = filterFromRecordValue(stored, &refused);
    if (!last) return;
    ODFiltersContainer::updateFilter(*last, picture_, &background_);
    last->setOutputExtentHint(picture_->extent());
    setCurrentFilter(last);
    panel_->expandSelectFilter(*filter_);
    validateWithReason(apply_, true, QString());
    buildControls();
    updateOutputImage();
  }

 private:
  static constexpr const char* kLastFilterKey = "ODLastCIFilter";
  void buildControls() {
    auto vectors = std::make_shared<ODFilterVectors>();
    panel_->constructControlsForFilter(filter_, vectors.get());
    if (ODImageView* view = window_.imageView()) view->setFilterVectors(vectors);
  }

  ODImageDocumentWindowController& window_;
  CIImageRef picture_;
  CIFilterRef filter_;
  bool background_ = false;
  ODCoreImageFiltersViewContainer* panel_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer preview_;
  std::optional<std::size_t> conversion_;
};

// The running mode's panel; none while no mode runs or its pane slides out.
ImageFiltersPanel* panelOf(ODImageDocumentWindowController& window) {
  ODEffectsSplitView* split = window.effectsSplitView();
  return split ? split->pane()->findChild<ImageFiltersPanel*>(kFiltersPanelName) : nullptr;
}

int filterPaneWidth() { return effectPaneWidthForDefault(kFilterPaneWidthKey); }

}  // namespace

namespace {

// The RGB conversion the mode made goes back when the mode leaves the picture as it was:
// the step is taken back while it is still the last one.
void takeBackColorConversion(ODImageDocumentWindowController& window, std::optional<std::size_t> steps) {
  ODImageDocument* document = window.state().document();
  const std::shared_ptr<ODUndoManager>& undo = document ? document->undoManagerRef() : nullptr;
  if (!steps || !undo || undo->undoCountOnceClosed() != *steps || *steps == 0) return;
  undo->undo();
  if (ODImageView* view = window.imageView()) view->setNeedsDisplay();
}

// The pane has slid out (or closes at once): the mode ends, the pane hides and the
// panel goes.
void completeCIFilterLayout(QPointer<ODImageDocumentWindowController> window, QPointer<QWidget> panel) {
  if (window) completePaneSpecialMode(*window, panel);
  else if (panel) panel->deleteLater();
}

// The window has room for the pane (grown where it had to): the mode begins and the
// pane slides in, the last filter chosen again once it is in.
bool startCIFilterModeStage2(ODImageDocumentWindowController& window, std::optional<std::size_t> conversion) {
  auto data = window.state().imageDocumentData();
  ODEffectsSplitView* split = window.effectsSplitView();
  if (!data || !split) return false;
  CGPtr<CGImage> picture(data->copyCGImage());
  const CIImageRef input = CIImage::imageWithCGImage(picture.get());
  if (!input || !startSpecialModeWithKind(window, kSpecialModeImageFilters)) {
    takeBackColorConversion(window, conversion);
    return false;
  }
  if (ODImageView* view = window.imageView()) view->setOriginalFilterImage(input);
  const int width = filterPaneWidth();
  auto* panel = new ImageFiltersPanel(window, input);
  panel->setConversion(conversion);
  split->showPane(1);
  split->setPanelView(panel, width);
  QPointer<ImageFiltersPanel> guard(panel);
  QPointer<ODEffectsSplitView> splitGuard(split);
  split->slide(
      1, width,
      [guard, splitGuard] {
        if (splitGuard) splitGuard->setPanelFollowsPane(true);
        if (guard) guard->restoreLastFilter();
      },
      nullptr);
  return true;
}

}  // namespace

bool coreImageFilters(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  ODEffectsSplitView* split = window.effectsSplitView();
  if (!data || !window.window() || !split || window.property("growingForFilterPane").toBool()) return false;
  // A pane still sliding out completes its closing first.
  if (!panelOf(window) && split->isSliding()) split->stopSlide();
  if (panelOf(window) || window.state().isSpecialModeTurnedOn() || window.isBusy()) return false;
  // A grey or CMYK picture is filtered in RGB: the conversion is a step of its own,
  // recorded before the mode suspends undo, and taken back when the mode is left.
  std::optional<std::size_t> conversion;
  if (data->changeColorspaceMode(4)) {
    ODImageDocument* document = window.state().document();
    // Its place among the steps: it may be part of the command's step still open.
    conversion = document && document->undoManagerRef() ? document->undoManagerRef()->undoCountOnceClosed() : 0;
  }
  // The window grows first where the picture or the pane would not fit beside each other.
  const ODCentralScrollView* scroll = window.scrollView();
  const bool grow = scroll && effectPaneNeedsWindowGrowth(int(scroll->documentSize().width), scroll->viewport()->width(),
                                                          split->width(), split->handleWidth());
  QPointer<ODImageDocumentWindowController> guard(&window);
  if (grow && growWindowForPane(window.window(), filterPaneWidth(), [guard, conversion] {
        if (!guard) return;
        guard->setProperty("growingForFilterPane", false);
        startCIFilterModeStage2(*guard, conversion);
      })) {
    window.setProperty("growingForFilterPane", true);
    return true;
  }
  return startCIFilterModeStage2(window, conversion);
}

bool imageFiltersModeIsOn(ODImageDocumentWindowController& window) { return panelOf(window) != nullptr; }

bool applyImageFiltersModeResult(ODImageDocumentWindowController& window) {
  ImageFiltersPanel* dock = panelOf(window);
  auto data = window.state().imageDocumentData();
  if (!dock || !data || !dock->hasFilter()) return false;
  dock->renderPreview();
  CGPtr<CGImage> result(window.state().newFilterOutputImage());
  if (!result) return false;
  // The mode suspends the document's undo; the filter's step is recorded all the same,
  // and the conversion to RGB before it stays.
  data->applyCoreImageFilterWithCGImage(result.get(), true);
  dock->setApplied();
  if (ODImageView* view = window.imageView()) view->setNeedsDisplay();
  return true;
}

bool applyImageFiltersMode(ODImageDocumentWindowController& window) {
  if (!applyImageFiltersModeResult(window)) return false;
  endCIFilterMode(window);
  return true;
}

bool imageFiltersModeHasFilter(ODImageDocumentWindowController& window) {
  ImageFiltersPanel* dock = panelOf(window);
  return dock && dock->hasFilter();
}

void imageFiltersModeImageDidChange(ODImageDocumentWindowController& window) {
  ImageFiltersPanel* dock = panelOf(window);
  auto data = window.state().imageDocumentData();
  if (!dock || !data) return;
  CGPtr<CGImage> picture(data->copyCGImage());
  dock->setPicture(CIImage::imageWithCGImage(picture.get()));
}

void imageFiltersModeTakeBackConversion(ODImageDocumentWindowController& window) {
  if (ImageFiltersPanel* dock = panelOf(window)) {
    takeBackColorConversion(window, dock->conversion());
    dock->setApplied();
  }
}

void endCIFilterMode(ODImageDocumentWindowController& window) {
  ImageFiltersPanel* dock = panelOf(window);
  ODEffectsSplitView* split = window.effectsSplitView();
  if (!dock || !split) return;
  // The width the user gave the pane is kept, unless it is still sliding in or the
  // window closes without its animations.
  const int width = split->paneWidth();
  if (!split->isSliding() && !window.isModeAnimationDisabled)
    UserDefaults::standardUserDefaults().setInteger(width, kFilterPaneWidthKey);
  split->stopSlide();
  const std::optional<std::size_t> conversion = dock->conversion();
  dock->close();
  dock->setObjectName(QString());
  if (ODImageView* view = window.imageView()) {
    view->setFilterVectors(std::make_shared<ODFilterVectors>());
    view->setOriginalFilterImage(nullptr);
  }
  closePaneSpecialMode(window);
  takeBackColorConversion(window, conversion);
  QPointer<ODImageDocumentWindowController> guard(&window);
  QPointer<QWidget> panel(dock);
  if (window.isModeAnimationDisabled) {
    completeCIFilterLayout(guard, panel);
    return;
  }
  split->setPanelFollowsPane(false);
  split->slide(
      width, 1, [guard, panel] { completeCIFilterLayout(guard, panel); },
      [guard, panel] { completeCIFilterLayout(guard, panel); });
}

void imageFiltersModePointDidChange(ODImageDocumentWindowController& window, const std::vector<double>& vector,
                                    const std::string& key, bool affineOrigin) {
  if (ImageFiltersPanel* dock = panelOf(window)) dock->pointDidChange(vector, key, affineOrigin);
}

}  // namespace od
