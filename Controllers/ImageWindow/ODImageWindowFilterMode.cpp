#include "Controllers/ImageWindow/ODImageWindowFilterMode.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowSpecialModeEntry.h"
#include "Controllers/ImageWindow/ODImageWindowState.h"
#include "Effects/Filters/ODFilterRecords.h"
#include "Effects/Filters/ODFiltersContainer.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/FilterPanel/ODCoreImageFiltersViewContainer.h"

namespace od {
namespace {

constexpr int kSpecialModeImageFilters = 9;

// The mode's dock: the panel and the Apply and Cancel buttons, and the panel's host.
class ImageFiltersDock final : public QDockWidget, public ODCoreImageFiltersViewContainerDelegate {
 public:
  ImageFiltersDock(ODImageDocumentWindowController& window, CIImageRef picture)
      : QDockWidget(QObject::tr("Image Filters"), window.window()), window_(window), picture_(std::move(picture)) {
    setObjectName("imageFiltersDock");
    setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    panel_ = ODCoreImageFiltersViewContainer::coreImageFiltersContainer(content);
    column->addWidget(panel_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QObject::tr("Cancel"), content);
    apply_ = new QPushButton(QObject::tr("Apply"), content);
    apply_->setEnabled(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(apply_);
    column->addLayout(buttons);
    setWidget(content);
    setMinimumWidth(300);
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { endCIFilterMode(window_); });
    QObject::connect(apply_, &QPushButton::clicked, this, [this] { applyImageFiltersMode(window_); });
    preview_.setSingleShot(true);
    preview_.setInterval(100);
    QObject::connect(&preview_, &QTimer::timeout, this, [this] { renderPreview(); });
    panel_->setDelegate(this);
    panel_->prepareToShow();
    restoreLastFilter();
  }

  CIFilterRef currentCoreImageFilter() override { return filter_; }
  CIImageRef imageForFilterPreview() override { return picture_; }

  void noteFilterNameDidChangeToName(const std::optional<std::string>& name) override {
    filter_ = name ? CIFilter::filterWithName(*name) : nullptr;
    if (filter_) ODFiltersContainer::setupDefaultsForFilter(*filter_, picture_, &background_, false);
    apply_->setEnabled(filter_ != nullptr);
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
  void restoreLastFilter() {
    const PropertyValue stored = UserDefaults::standardUserDefaults().objectForKey(kLastFilterKey);
    if (stored.isNull()) return;
    std::string refused;
    CIFilterRef last = filterFromRecordValue(stored, &refused);
    if (!last) return;
    ODFiltersContainer::updateFilter(*last, picture_, &background_);
    last->setOutputExtentHint(picture_->extent());
    filter_ = last;
    panel_->expandSelectFilter(*filter_);
    apply_->setEnabled(true);
    buildControls();
    updateOutputImage();
  }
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

ImageFiltersDock* dockOf(ODImageDocumentWindowController& window) {
  return window.window() ? window.window()->findChild<ImageFiltersDock*>("imageFiltersDock") : nullptr;
}

}  // namespace

namespace {

// The RGB conversion the mode made goes back when the mode leaves the picture as it was:
// the step is taken back while it is still the last one.
void takeBackColorConversion(ODImageDocumentWindowController& window, std::optional<std::size_t> steps) {
  ODImageDocument* document = window.state().document();
  const std::shared_ptr<ODUndoManager>& undo = document ? document->undoManagerRef() : nullptr;
  if (!steps || !undo || undo->undoCount() != *steps || *steps == 0) return;
  undo->undo();
  if (ODImageView* view = window.imageView()) view->setNeedsDisplay();
}

}  // namespace

bool coreImageFilters(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  if (!data || !window.window() || dockOf(window) || window.state().isSpecialModeTurnedOn() || window.isBusy())
    return false;
  // A grey or CMYK picture is filtered in RGB: the conversion is a step of its own,
  // recorded before the mode suspends undo, and taken back when the mode is left.
  std::optional<std::size_t> conversion;
  if (data->changeColorspaceMode(4)) {
    ODImageDocument* document = window.state().document();
    conversion = document && document->undoManagerRef() ? document->undoManagerRef()->undoCount() : 0;
  }
  CGPtr<CGImage> picture(data->copyCGImage());
  const CIImageRef input = CIImage::imageWithCGImage(picture.get());
  if (!input || !startSpecialModeWithKind(window, kSpecialModeImageFilters)) {
    takeBackColorConversion(window, conversion);
    return false;
  }
  if (ODImageView* view = window.imageView()) view->setOriginalFilterImage(input);
  auto* dock = new ImageFiltersDock(window, input);
  dock->setConversion(conversion);
  window.window()->addDockWidget(Qt::RightDockWidgetArea, dock);
  dock->show();
  return true;
}

bool imageFiltersModeIsOn(ODImageDocumentWindowController& window) { return dockOf(window) != nullptr; }

bool applyImageFiltersModeResult(ODImageDocumentWindowController& window) {
  ImageFiltersDock* dock = dockOf(window);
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
  ImageFiltersDock* dock = dockOf(window);
  return dock && dock->hasFilter();
}

void imageFiltersModeImageDidChange(ODImageDocumentWindowController& window) {
  ImageFiltersDock* dock = dockOf(window);
  auto data = window.state().imageDocumentData();
  if (!dock || !data) return;
  CGPtr<CGImage> picture(data->copyCGImage());
  dock->setPicture(CIImage::imageWithCGImage(picture.get()));
}

void imageFiltersModeTakeBackConversion(ODImageDocumentWindowController& window) {
  if (ImageFiltersDock* dock = dockOf(window)) {
    takeBackColorConversion(window, dock->conversion());
    dock->setApplied();
  }
}

void endCIFilterMode(ODImageDocumentWindowController& window) {
  ImageFiltersDock* dock = dockOf(window);
  if (!dock) return;
  const std::optional<std::size_t> conversion = dock->conversion();
  dock->close();
  dock->setObjectName(QString());
  dock->hide();
  dock->deleteLater();
  if (ODImageView* view = window.imageView()) {
    view->setFilterVectors(std::make_shared<ODFilterVectors>());
    view->setOriginalFilterImage(nullptr);
  }
  cancelSpecialMode(window);
  takeBackColorConversion(window, conversion);
}

void imageFiltersModePointDidChange(ODImageDocumentWindowController& window, const std::vector<double>& vector,
                                    const std::string& key, bool affineOrigin) {
  if (ImageFiltersDock* dock = dockOf(window)) dock->pointDidChange(vector, key, affineOrigin);
}

}  // namespace od
