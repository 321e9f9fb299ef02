#include "Browser/Metadata/ODBrowserMetadataPane.h"

#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Metadata/ODMetadataDialog.h"
#include "Browser/Metadata/ODMetadataTextDocument.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserHistogramsRules.h"
#include "Browser/Views/ODBrowserHistogramsView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Extensions/Graphics/ODFontExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

namespace {

constexpr int kSectionCount = 8;
// Side by side, more files than this would leave each a sliver, and a selection of a
// whole large folder would load every file: the pane shows the first ones.
constexpr std::size_t kMaximumColumns = 8;
constexpr int kSummarySection = 7;

// A scroll area that tells its columns the visible height they fill at least.
class ODMetadataScrollArea : public QScrollArea {
 public:
  explicit ODMetadataScrollArea(ODMultiMetadataView* view) : view_(view) {
    setWidget(view);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    view_->setVisibleHeight(viewport()->height());
  }

 private:
  ODMultiMetadataView* view_;
};

}  // namespace

ODBrowserMetadataPane::ODBrowserMetadataPane(ODBrowserWindow* window, QWidget* parent)
    : QWidget(parent), window_(window) {
  setObjectName(QStringLiteral("ODPreviewPane"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget;
  tabs_->setObjectName(QStringLiteral("ODMetadataTabs"));
  // The pane is a narrow column: the eight tabs stand down its side, all in view, on
  // the pane's own colour.
  tabs_->setTabPosition(QTabWidget::West);
  tabs_->setDocumentMode(true);
  tabs_->tabBar()->setDrawBase(false);
  const char* titles[kSectionCount] = {"Image Data", "EXIF", "XMP", "ExifTool", "Comment", "GPS", "IPTC", "Summary"};
  for (int i = 0; i < kSectionCount; ++i) {
    auto* view = new ODMultiMetadataView;
    sections_.push_back(view);
    QWidget* page = new ODMetadataScrollArea(view);
    if (i == kSummarySection) {
      auto* summary = new QWidget;
      auto* layout = new QVBoxLayout(summary);
      layout->setContentsMargins(0, 0, 0, 0);
      summaryButton_ = new QPushButton(tr("Summary Items\u2026"));
      summaryButton_->setObjectName(QStringLiteral("ODSummaryItemsButton"));
      connect(summaryButton_, &QPushButton::clicked, this, [this] { adjustSummary(); });
      layout->addWidget(summaryButton_, 0, Qt::AlignLeft);
      layout->addWidget(page);
      page = summary;
    }
    tabs_->addTab(page, tr(titles[i]));
  }
  picture_ = new ODImagePreviewView;
  picture_->setObjectName(QStringLiteral("ODPreviewPicture"));
  picture_->setAccessibleName(tr("Preview Picture"));
  picture_->setShouldInterpolate(true);
  picture_->setShouldNotDrawFrame(true);
  picture_->setShouldZoomInImage(false);
  picture_->setMinimumHeight(64);
  histograms_ = new ODBrowserHistogramsView;
  histogramsButton_ = new QPushButton(tr("Histograms"));
  histogramsButton_->setObjectName(QStringLiteral("ODPreviewHistogramsSwitch"));
  histogramsButton_->setCheckable(true);
  histogramsButton_->setFlat(true);
  connect(histogramsButton_, &QPushButton::toggled, this, [this](bool on) { setShowHistograms(on); });
  // The picture of the file the pane shows now; a result for another file (the selection
  // moved on) is ignored, and a load not yet begun for it is dropped.
  QPointer<ODImagePreviewView> shown(picture_);
  QPointer<ODBrowserHistogramsView> histograms(histograms_);
  pictureListener_ = std::make_shared<ODWantedPathListener>([shown, histograms](const ODImageDataResult& result) {
    if (!shown) return;
    shown->setImage(result.wrapper ? result.wrapper->CGImage() : nullptr);
    // A movie has no histograms: its strip stays an empty grid.
    if (histograms && histograms->isVisible())
      histograms->obtainHistogramsFromWrapperInBackground(result.wrapper && !result.wrapper->isMovie() ? result.wrapper
                                                                                                      : nullptr);
  });
  auto* switches = new QHBoxLayout;
  switches->setContentsMargins(4, 2, 4, 0);
  switches->addWidget(histogramsButton_);
  switches->addStretch(1);
  column->addLayout(switches);
  column->addWidget(histograms_);
  // Two points between the strip and the picture.
  column->setSpacing(2);
  column->addWidget(picture_, 2);
  column->addWidget(tabs_, 3);
  applyDisplayMode();
  const bool showHistograms = UserDefaults::standardUserDefaults().boolForKey("ODBrowserPreviewShowHistograms");
  histograms_->setVisible(showHistograms);
  histogramsButton_->setChecked(showHistograms);
  if (window_) {
    connect(window_, &ODBrowserWindow::previewSelectionDidChange, this, [this] { selectionDidChange(); });
    connect(window_, &ODBrowserWindow::previewAppearanceDidChange, this, [this] {
      for (const auto& c : controllers_) c->setFont(browserViewsFont());
      applyDisplayMode();
    });
  }
}

ODBrowserMetadataPane::~ODBrowserMetadataPane() {
  *alive_ = false;
  wantedGeneration_->store(0);
  pictureListener_->setWanted({});
  ODImageDataLoader::defaultLoader().removeListener(pictureListener_.get());
  // The section views belong to the controllers: take them out of the columns first.
  for (ODMultiMetadataView* v : sections_) v->setColumns({});
}

void ODBrowserMetadataPane::paintEvent(QPaintEvent*) {
  const ODColorRef colour = ODBrowserDisplayModeProvider::previewAreaBackgroundColor();
  QColor fill = colour ? toQColor(*colour) : QColor();
  if (!fill.isValid() || fill.alpha() == 0) fill = palette().color(QPalette::Window);
  QPainter(this).fillRect(rect(), fill);
}

void ODBrowserMetadataPane::setShowHistograms(bool on) {
  if (histogramsButton_->isChecked() != on) histogramsButton_->setChecked(on);
  if (on == histograms_->isVisible() && on == UserDefaults::standardUserDefaults().boolForKey("ODBrowserPreviewShowHistograms"))
    return;
  UserDefaults::standardUserDefaults().setBool(on, "ODBrowserPreviewShowHistograms");
  histograms_->setVisible(on);
  placeHistograms();
  // The strip needs the picture's counts: the picture loads again at the new size.
  if (on) loadPicture();
}

void ODBrowserMetadataPane::placeHistograms() {
  // A quarter of the preview's height, at most 64 points.
  const int area = picture_->height() + (histograms_->isVisible() ? histograms_->height() + 2 : 0);
  histograms_->setFixedHeight(int(histogramStripHeight(area)));
}

void ODBrowserMetadataPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHistograms();
}

void ODBrowserMetadataPane::install() {
  ODBrowserWindow::setPreviewPaneMaker([](ODBrowserWindow& window) { return new ODBrowserMetadataPane(&window); });
}

void ODBrowserMetadataPane::selectionDidChange() {
  if (!window_) return;
  const std::shared_ptr<ODBrowserItemView> view = window_->container().currentView();
  std::vector<ODItem::Ptr> items;
  if (view)
    for (const ODItem::Ptr& item : view->selectedItems()) {
      if (items.size() == kMaximumColumns) break;
      if (item && item->isFile()) items.push_back(item);
    }
  // The same files in the same order: nothing to do.
  if (items.size() == controllers_.size()) {
    bool same = true;
    for (std::size_t i = 0; i < items.size() && same; ++i) same = controllers_[i]->item() == items[i];
    if (same) return;
  }
  setItems(items);
}

void ODBrowserMetadataPane::setItems(const std::vector<ODItem::Ptr>& items) {
  for (ODMultiMetadataView* v : sections_) v->setColumns({});
  while (controllers_.size() > items.size()) controllers_.pop_back();
  for (auto& c : controllers_) {
    c->setItem(nullptr);
    c->setImageWrapper(nullptr);
  }
  while (controllers_.size() < items.size()) controllers_.push_back(ODBrowserMetadataPreviewController::metadataController());
  for (std::size_t i = 0; i < items.size(); ++i) controllers_[i]->setItem(items[i]);
  placeViews();
  applyDisplayMode();
  loadPicture();
  reloadWrappers();
}

void ODBrowserMetadataPane::loadPicture() {
  const std::string path = !controllers_.empty() && controllers_.front()->item() ? controllers_.front()->item()->resolvedPath()
                                                                                 : std::string();
  pictureListener_->setWanted(path);
  picture_->setImage(nullptr);
  histograms_->obtainHistogramsFromWrapper(nullptr);
  if (path.empty()) return;
  // The picture view's area in device pixels; a small pane still asks for 512 x 512.
  const double ratio = picture_->devicePixelRatioF();
  CGSize size{picture_->width() * ratio, picture_->height() * ratio};
  if (size.width < 512 || size.height < 512) size = CGSize{512, 512};
  ODImageDataLoader::defaultLoader().requestImageData(path, size, pictureListener_);
}

void ODBrowserMetadataPane::placeViews() {
  for (int s = 0; s < kSectionCount; ++s) {
    std::vector<QWidget*> columns;
    for (const auto& c : controllers_) columns.push_back(c->sectionViews()[std::size_t(s)]);
    sections_[std::size_t(s)]->setColumns(columns);
  }
}

void ODBrowserMetadataPane::reloadWrappers() {
  std::vector<std::string> paths;
  for (const auto& c : controllers_) paths.push_back(c->item() ? c->item()->resolvedPath() : std::string());
  const std::uint64_t generation = ++generation_;
  wantedGeneration_->store(generation);
  if (paths.empty()) {
    if (wrappersDidArrive) wrappersDidArrive();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  makeImageExtendedWrappers(paths, [this, alive, generation, paths](std::vector<ODWrapperPtr> wrappers) {
    // A newer selection, or a pane that went, takes no late wrappers.
    const std::shared_ptr<bool> live = alive.lock();
    if (!live || !*live || generation != generation_) return;
    for (std::size_t i = 0; i < wrappers.size() && i < controllers_.size(); ++i)
      if (controllers_[i]->item() && controllers_[i]->item()->resolvedPath() == paths[i])
        controllers_[i]->setImageWrapper(wrappers[i]);
    for (ODMultiMetadataView* v : sections_) v->updateSubviewsLayout();
    if (wrappersDidArrive) wrappersDidArrive();
  }, [wanted = wantedGeneration_, generation] { return wanted->load() == generation; });
}

void ODBrowserMetadataPane::applyDisplayMode() {
  const ODColorRef background = ODBrowserDisplayModeProvider::metadataBackgroundColor();
  const std::optional<ODMetadataTextColors> colors = displayModeMetadataTextColors();
  const QImage star = ODBrowserDisplayModeProvider::ratingStarImage(), dot = ODBrowserDisplayModeProvider::ratingDotImage();
  for (const auto& c : controllers_) {
    if (background) c->setViewsBackgroundColor(toQColor(*background));
    c->setTextColorAttributes(colors);
    c->setRatingStarImage(star);
    c->setRatingDotImage(dot);
  }
  if (const ODColorRef separator = ODBrowserDisplayModeProvider::metadataSeparatorColor())
    for (ODMultiMetadataView* v : sections_) v->setSeparatorColor(toQColor(*separator));
  if (background)
    for (ODMultiMetadataView* v : sections_) v->setBackgroundColor(toQColor(*background));
}

void ODBrowserMetadataPane::adjustSummary() {
  if (chooseMetadataItemsForKey(ODExifHelper::kSummaryTagsKey, window())) reloadWrappers();
}

}  // namespace od
