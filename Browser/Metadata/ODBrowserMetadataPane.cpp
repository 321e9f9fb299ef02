/*
 * Builds the preview column of a browser window: switches, histograms, picture, 100 % strip and
 * eight metadata tabs. A changed selection leads to setItems, which gives each file a controller
 * and spreads the controllers' section views over the tabs; then loadPicture asks for the first
 * file's picture and reloadWrappers for the metadata of all. Both answers come later and may be
 * out of date, so pictures are matched by wanted path and wrappers by a generation number. The
 * picture and the strip share location_, the selection rectangle's place as a fraction of the
 * picture. After it changes, updateSelectionView must run before updateFullSizePreview, since the
 * first one brings it back into range.
 */
#include "Browser/Metadata/ODBrowserMetadataPane.h"

#include <QEvent>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Metadata/ODMetadataDialog.h"
#include "Browser/Metadata/ODMetadataTextDocument.h"
#include "Browser/Metadata/ODMetadataViews.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserHistogramsRules.h"
#include "Browser/Views/ODBrowserHistogramsView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Extensions/Graphics/ODFontExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Metadata/Utilities/ODExifHelper.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

namespace {

constexpr int kSectionCount = 8;
// The tabs are counted from 0 in the order of the titles below, and placeViews takes each
// controller's section views by the same index, so the two orders must agree.
constexpr int kSummarySection = 7;

// A scroll area that tells its columns the visible height they fill at least.
class ODMetadataScrollArea : public QScrollArea {
 public:
  explicit ODMetadataScrollArea(ODMultiMetadataView* view) : view_(view) {
    // The scroll area now owns the view; sections_ keeps only plain pointers to it.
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
      // The button stands outside the scroll area, so it stays in view while the summary scrolls.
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
  fullSizeButton_ = new QPushButton(tr("100 % Strip"));
  fullSizeButton_->setObjectName(QStringLiteral("ODPreviewFullSizeSwitch"));
  fullSizeButton_->setCheckable(true);
  fullSizeButton_->setFlat(true);
  connect(fullSizeButton_, &QPushButton::toggled, this, [this](bool on) { setShowFullSizePreview(on); });
  // Unscaled and not smoothed: one picture pixel on one device pixel, centred.
  strip_ = new ODImagePreviewView;
  strip_->setObjectName(QStringLiteral("ODPreviewFullSizeStrip"));
  strip_->setAccessibleName(tr("Full Size Strip"));
  strip_->setShouldInterpolate(false);
  strip_->setShouldNotDrawFrame(true);
  strip_->setShouldZoomInImage(false);
  strip_->installEventFilter(this);
  stripLabel_ = new QLabel(QStringLiteral("1x"), strip_);
  stripLabel_->setAccessibleName(tr("Full Size Label"));
  stripLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  stripLabel_->adjustSize();
  stripLabel_->hide();
  // A child of the picture view, so its geometry is in that view's coordinates, with y running
  // down.
  selection_ = new ODPreviewSelectionView(picture_);
  selection_->setObjectName(QStringLiteral("ODPreviewFullSizeSelection"));
  selection_->setAccessibleName(tr("Full Size Selection"));
  selection_->setDelegate(this);
  selection_->hide();
  picture_->installEventFilter(this);
  noPreview_ = new QLabel(tr("No Preview\u2026"), picture_);
  noPreview_->setAccessibleName(tr("No Preview"));
  noPreview_->setAlignment(Qt::AlignCenter);
  noPreview_->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;"));
  noPreview_->hide();
  // The picture of the file the pane shows now; a result for another file (the selection
  // moved on) is ignored, and a load not yet begun for it is dropped.
  QPointer<ODImagePreviewView> shown(picture_);
  QPointer<ODBrowserHistogramsView> histograms(histograms_);
  QPointer<ODBrowserMetadataPane> self(this);
  pictureListener_ = std::make_shared<ODWantedPathListener>([self, shown, histograms](const ODImageDataResult& result) {
    // The listener may be called after the pane's widgets are gone, so each one is checked through
    // its guarded pointer before use.
    if (!shown) return;
    shown->setImage(result.wrapper ? result.wrapper->CGImage() : nullptr);
    if (self) {
      // The label needs a failed load, or a file that gave no picture and is no movie; a movie
      // without a picture leaves the area empty.
      self->showNoPreview(!result.wrapper || (!result.wrapper->CGImage() && !result.wrapper->isMovie()));
      // Comes after setImage, because the rectangle is measured on the new picture.
      self->resetSelectionToDefault();
    }
    // A movie has no histograms: its strip stays an empty grid.
    if (histograms && histograms->isVisible())
      histograms->obtainHistogramsFromWrapperInBackground(result.wrapper && !result.wrapper->isMovie() ? result.wrapper
                                                                                                      : nullptr);
  });
  auto* switches = new QHBoxLayout;
  switches->setContentsMargins(4, 2, 4, 0);
  switches->addWidget(histogramsButton_);
  switches->addWidget(fullSizeButton_);
  switches->addStretch(1);
  column->addLayout(switches);
  column->addWidget(histograms_);
  // Two points between the strip and the picture.
  column->setSpacing(2);
  // The picture and the tabs share the height left over by 2 to 3: of 500 points the picture gets
  // about 200 and the tabs 300.
  column->addWidget(picture_, 2);
  column->addWidget(strip_);
  column->addWidget(tabs_, 3);
  applyDisplayMode();
  const bool showHistograms = UserDefaults::standardUserDefaults().boolForKey("ODBrowserPreviewShowHistograms");
  histograms_->setVisible(showHistograms);
  histogramsButton_->setChecked(showHistograms);
  const bool showFullSize = UserDefaults::standardUserDefaults().boolForKey("ODBrowserPreviewShow100%Preview");
  // The strip is shown before its button is checked, so setShowFullSizePreview, called by the
  // button, finds everything in place and returns.
  strip_->setVisible(showFullSize);
  fullSizeButton_->setChecked(showFullSize);
  if (window_) {
    connect(window_, &ODBrowserWindow::previewSelectionDidChange, this, [this] { selectionDidChange(); });
    // A new font or display mode touches only the looks; the pictures and wrappers already loaded
    // stay.
    connect(window_, &ODBrowserWindow::previewAppearanceDidChange, this, [this] {
      for (const auto& c : controllers_) c->setFont(browserViewsFont());
      applyDisplayMode();
    });
  }
}

ODBrowserMetadataPane::~ODBrowserMetadataPane() {
  *alive_ = false;
  // The check given to the wrapper loader compares with this shared number, so changing it tells a
  // running load that nobody waits for it.
  wantedGeneration_->store(0);
  pictureListener_->setWanted({});
  ODImageDataLoader::defaultLoader().removeListener(pictureListener_.get());
  // The section views belong to the controllers: take them out of the columns first.
  for (ODMultiMetadataView* v : sections_) v->setColumns({});
}

void ODBrowserMetadataPane::paintEvent(QPaintEvent*) {
  const ODColorRef colour = ODBrowserDisplayModeProvider::previewAreaBackgroundColor();
  QColor fill = colour ? toQColor(*colour) : QColor();
  // A mode without a colour, or with a fully transparent one, falls back to the window colour.
  if (!fill.isValid() || fill.alpha() == 0) fill = palette().color(QPalette::Window);
  QPainter(this).fillRect(rect(), fill);
}

void ODBrowserMetadataPane::setShowHistograms(bool on) {
  // If the button differs, setChecked calls this method again through toggled, and that inner call
  // does the work. Setting the button only when it differs ends the circle.
  if (histogramsButton_->isChecked() != on) histogramsButton_->setChecked(on);
  // isVisible is false for as long as the pane itself is off screen, so switching on is not
  // skipped there.
  if (on == histograms_->isVisible() && on == UserDefaults::standardUserDefaults().boolForKey("ODBrowserPreviewShowHistograms"))
    return;
  UserDefaults::standardUserDefaults().setBool(on, "ODBrowserPreviewShowHistograms");
  histograms_->setVisible(on);
  placeHistograms();
  // The strip needs the picture's counts: the picture loads again at the new size.
  if (on) loadPicture();
}

void ODBrowserMetadataPane::placeHistograms() {
  // Each strip a quarter of the preview's height: the histograms at most 64 points, the
  // 100 % strip at most 128, two points between each and the picture.
  const int area = picture_->height() + (histograms_->isVisible() ? histograms_->height() + 2 : 0) +
                   (strip_->isVisible() ? strip_->height() + 2 : 0);
  // The area is the sum of the picture and the shown strips with their gaps, so moving height
  // between them leaves it unchanged and the resize events this causes settle. An area of 240
  // gives each strip 60; one of 600 has a quarter of 150, and the limits make that 64 and 128.
  histograms_->setFixedHeight(int(histogramStripHeight(area)));
  strip_->setFixedHeight(int(fullSizeStripHeight(area)));
}

void ODBrowserMetadataPane::setShowFullSizePreview(bool on) {
  if (fullSizeButton_->isChecked() != on) fullSizeButton_->setChecked(on);
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // isHidden tells the strip's own switch, whether or not the pane is on screen, which isVisible
  // would not.
  if (on == !strip_->isHidden() && on == defaults.boolForKey("ODBrowserPreviewShow100%Preview")) return;
  defaults.setBool(on, "ODBrowserPreviewShow100%Preview");
  strip_->setVisible(on);
  // The order matters: the strip's new height sets the rectangle's size, and the rectangle's place
  // then decides which pixels the strip shows.
  placeHistograms();
  updateSelectionView();
  updateFullSizePreview();
  // The strip shows the picture's own pixels: it loads again at full resolution.
  if (on) loadPicture();
}

void ODBrowserMetadataPane::showNoPreview(bool on) {
  // The label is in no layout, so it has to be fitted to the picture by hand, here and on each
  // resize of the picture.
  noPreview_->setGeometry(picture_->rect());
  noPreview_->setVisible(on);
}

bool ODBrowserMetadataPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == picture_ && event->type() == QEvent::Resize) noPreview_->setGeometry(picture_->rect());
  if ((watched == picture_ || watched == strip_) && event->type() == QEvent::Resize) {
    // The strips' heights follow the picture's settled height (their sum stays the same).
    if (watched == picture_) placeHistograms();
    // The rectangle stands for what the strip can hold, so a resize of either view changes it.
    updateSelectionView();
    updateFullSizePreview();
  }
  return QWidget::eventFilter(watched, event);
}

// The drawn picture's rectangle in the picture view, with y running up from the bottom.
// CGRectIntegral widens it to whole points: edges at 10.4 and 99.6 become 10 and 100. An empty
// rectangle means no picture, and the callers test for that before they divide by its size.
CGRect ODBrowserMetadataPane::previewImageArea() const {
  if (!picture_->image()) return CGRectZero;
  return CGRectIntegral(picture_->imageRect());
}

// In device pixels: a strip of 300 x 100 points on a display with ratio 2 gives 600 x 200.
CGSize ODBrowserMetadataPane::stripPixels() const {
  const double ratio = strip_->devicePixelRatioF();
  return CGSize{strip_->width() * ratio, strip_->height() * ratio};
}

namespace {

CGSize selectionSizeOnArea(CGRect area, CGImageRef image, CGSize stripPixels) {
  const double width = image ? double(CGImageGetWidth(image)) : 0;
  if (width <= 0 || CGRectIsEmpty(area)) return CGSize{0, 0};
  // The second argument is points per picture pixel. A picture 4000 pixels wide drawn over 400
  // points gives 0.1, and at that scale 600 strip pixels cover 60 points.
  return fullSizeSelectionSize(stripPixels, area.size.width / width, area.size);
}

}  // namespace

void ODBrowserMetadataPane::updateSelectionView() {
  const CGRect area = previewImageArea();
  if (strip_->isHidden() || CGRectIsEmpty(area)) {
    selection_->hide();
    return;
  }
  // The size must not exceed the area, or the bounds of the std::clamp calls below would cross.
  const CGSize size = selectionSizeOnArea(area, picture_->image(), stripPixels());
  // The rectangle stays on the picture.
  const double x = std::clamp(area.origin.x + location_.x * area.size.width, area.origin.x,
                              area.origin.x + area.size.width - size.width);
  const double y = std::clamp(area.origin.y + location_.y * area.size.height, area.origin.y,
                              area.origin.y + area.size.height - size.height);
  // The clamped place is written back, so the strip shows what the rectangle covers. With an area
  // from x 20, 400 wide, and a rectangle 60 wide, a location of 0.95 means x 400; the clamp makes
  // it 360, and the location becomes 0.85.
  location_ = {(x - area.origin.x) / area.size.width, (y - area.origin.y) / area.size.height};
  const int H = picture_->height();
  // Turns y over, from running up to Qt's running down: in a view 300 high, an area at y 40 with
  // height 200 has its top at 300 - 40 - 200 = 60.
  selection_->setLocationConstraints(QRect(int(area.origin.x), int(H - area.origin.y - area.size.height),
                                           int(area.size.width), int(area.size.height)));
  selection_->setGeometry(int(std::lround(x)), int(std::lround(H - y - size.height)), int(size.width),
                          int(size.height));
  selection_->show();
  selection_->raise();
}

// Takes a point in the picture view with y running up and keeps it as a fraction of the picture,
// so the place survives a resize: x 120 on a picture from 20, 400 wide, is 0.25, and stays a
// quarter at any width.
void ODBrowserMetadataPane::setSelectionOrigin(CGPoint origin) {
  const CGRect area = previewImageArea();
  if (CGRectIsEmpty(area)) return;
  const ODSelectionLocation location{(origin.x - area.origin.x) / area.size.width,
                                     (origin.y - area.origin.y) / area.size.height};
  // The same place again needs no new crop.
  if (location == location_) return;
  location_ = location;
  updateSelectionView();
  updateFullSizePreview();
}

void ODBrowserMetadataPane::resetSelectionToDefault() {
  const CGRect area = previewImageArea();
  if (!CGRectIsEmpty(area)) {
    const CGSize size = selectionSizeOnArea(area, picture_->image(), stripPixels());
    const CGPoint centred{area.origin.x + (area.size.width - size.width) / 2,
                          area.origin.y + (area.size.height - size.height) / 2};
    location_ = {};
    // The user's origin is kept in points and may lie outside a smaller picture; the clamp in
    // updateSelectionView brings it back.
    setSelectionOrigin(defaultOrigin_ ? *defaultOrigin_ : centred);
  }
  // setSelectionOrigin returns early if the place equals the one just cleared, and is not called
  // at all without a picture, so both updates are made here in any case.
  updateSelectionView();
  updateFullSizePreview();
}

void ODBrowserMetadataPane::previewSelectionViewDidChangeOrigin(ODPreviewSelectionView* view) {
  // The view's y runs down and the kept origin's runs up: a rectangle at y 60, 40 high, in a
  // picture view 300 high has its origin at 200.
  const CGPoint origin{double(view->x()), double(picture_->height() - view->y() - view->height())};
  setSelectionOrigin(origin);
  // New pictures start where the user last put the rectangle.
  defaultOrigin_ = origin;
}

CGRect ODBrowserMetadataPane::selectedImageRect() const {
  CGImageRef image = picture_->image();
  if (!image) return CGRectZero;
  // Worked out in the loaded image's own pixels, not in points on the screen. The strip and the
  // rectangle's picture are both cut with this result, so they show the same pixels.
  return fullSizeSelectedImageRect(double(CGImageGetWidth(image)), double(CGImageGetHeight(image)), location_,
                                   stripPixels());
}

QImage ODBrowserMetadataPane::newSelectedImageForPreviewSelectionView(ODPreviewSelectionView* view) {
  CGImageRef image = picture_->image();
  if (!image) return {};
  CGImageRef crop = CGImageCreateWithImageInRect(image, selectedImageRect());
  // The crop is null when the rectangle does not meet the image; a crop that was made is owned
  // here and has to be released.
  if (!crop) return {};
  QImage shown = imageWithCGImage(crop).scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  CGImageRelease(crop);
  return shown;
}

void ODBrowserMetadataPane::updateFullSizePreview() {
  CGImageRef image = picture_->image();
  CGImageRef crop = nullptr;
  if (!strip_->isHidden() && image && strip_->width() > 0 && strip_->height() > 0)
    crop = CGImageCreateWithImageInRect(image, selectedImageRect());
  // Set even when there is no crop, so that the strip does not keep the previous picture's pixels.
  strip_->setImage(crop);
  if (!crop) {
    stripLabel_->hide();
    return;
  }
  // The label at the shown pixels' top-left corner.
  const double shownWidth = double(CGImageGetWidth(crop)) / strip_->devicePixelRatioF();
  // Released only now, as the width was still needed from it.
  CGImageRelease(crop);
  // The strip centres its pixels: 400 pixels at ratio 2 are 200 points, so in a strip of 300 the
  // label goes to 150 - 100 = 50. Pixels that fill the strip put it at 0.
  const int x = strip_->width() > shownWidth ? int(strip_->width() / 2 - shownWidth / 2) : 0;
  stripLabel_->move(x, 0);
  stripLabel_->show();
  stripLabel_->raise();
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
  // Side by side, more files would leave each a sliver, and a selection of a whole large
  // folder would load every file: the pane shows the first ones, as many as the
  // preferences allow (at least one).
  const std::size_t columns =
      std::size_t(std::max<SInt32>(getParamBrowserMaxPreviewsCount(currentParameterRecord()), 1));
  if (view)
    for (const ODItem::Ptr& item : view->selectedItems()) {
      // The limit counts files taken and not items looked at: with two columns, a selection of a
      // folder and the files a, b and c gives a and b.
      if (items.size() == columns) break;
      if (item && item->isFile()) items.push_back(item);
    }
  // The same files in the same order: nothing to do.
  if (items.size() == controllers_.size()) {
    bool same = true;
    // Items are compared by identity and position. A new order counts as a change, because the
    // first file gives the picture.
    for (std::size_t i = 0; i < items.size() && same; ++i) same = controllers_[i]->item() == items[i];
    if (same) return;
  }
  setItems(items);
}

void ODBrowserMetadataPane::setItems(const std::vector<ODItem::Ptr>& items) {
  // The section views belong to the controllers and go with them, so the columns must let go of
  // them before any controller is dropped.
  for (ODMultiMetadataView* v : sections_) v->setColumns({});
  while (controllers_.size() > items.size()) controllers_.pop_back();
  for (auto& c : controllers_) {
    // A controller that is used again is emptied first, or it would show the old file's metadata
    // until the new wrappers arrive.
    c->setItem(nullptr);
    c->setImageWrapper(nullptr);
  }
  while (controllers_.size() < items.size()) controllers_.push_back(ODBrowserMetadataPreviewController::metadataController());
  for (std::size_t i = 0; i < items.size(); ++i) controllers_[i]->setItem(items[i]);
  // From here on the steps read the controllers' items and views, so they come after each
  // controller has its item. The colours are applied again because controllers just made have not
  // been given any.
  placeViews();
  applyDisplayMode();
  loadPicture();
  reloadWrappers();
}

void ODBrowserMetadataPane::loadPicture() {
  const std::string path = !controllers_.empty() && controllers_.front()->item() ? controllers_.front()->item()->resolvedPath()
                                                                                 : std::string();
  // Set before anything else, even to an empty path, so an answer for the previous file is no
  // longer wanted while the views are being cleared.
  pictureListener_->setWanted(path);
  picture_->setImage(nullptr);
  showNoPreview(false);
  updateSelectionView();
  updateFullSizePreview();
  histograms_->obtainHistogramsFromWrapper(nullptr);
  if (path.empty()) return;
  // The picture view's area in device pixels (a small pane still asks for 512 x 512), or
  // with the 100 % strip the picture's own size, never more than a reader may decode.
  const double ratio = picture_->devicePixelRatioF();
  const bool fullSize = !strip_->isHidden();
  CGSize own{0, 0};
  if (fullSize) {
    // QImageReader's size comes from the file's header where the format allows it, without
    // decoding the picture. If it can't be told, own stays 0 x 0 and previewRequestSize decides on
    // that.
    const QSize header = QImageReader(QString::fromStdString(path)).size();
    if (header.isValid()) own = CGSize{double(header.width()), double(header.height())};
  }
  const std::optional<CGSize> size =
      previewRequestSize(fullSize, CGSize{picture_->width() * ratio, picture_->height() * ratio}, own,
                         readerMemoryCeiling());
  // Without a size nothing is requested, so no answer will come to put up the label; it is shown
  // at once.
  if (!size) {
    showNoPreview(true);
    return;
  }
  ODImageDataLoader::defaultLoader().requestImageData(path, *size, pictureListener_);
}

// Turns the controllers' lists round: each tab gets the same section of each file, side by side.
// With two files the IPTC tab, index 6, holds sectionViews()[6] of the first controller and then
// of the second.
void ODBrowserMetadataPane::placeViews() {
  for (int s = 0; s < kSectionCount; ++s) {
    std::vector<QWidget*> columns;
    for (const auto& c : controllers_) columns.push_back(c->sectionViews()[std::size_t(s)]);
    sections_[std::size_t(s)]->setColumns(columns);
  }
}

void ODBrowserMetadataPane::reloadWrappers() {
  std::vector<std::string> paths;
  // A controller without an item still adds an empty path, so path i and wrapper i belong to
  // controller i.
  for (const auto& c : controllers_) paths.push_back(c->item() ? c->item()->resolvedPath() : std::string());
  // Counted up even when no file is selected, so a load still running for the last selection
  // becomes out of date: if load 4 ends after load 5 began, its wrappers are dropped.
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
    // The flag is tested before generation_, since reading a member needs a pane that still
    // exists.
    if (!live || !*live || generation != generation_) return;
    // The path is compared once more per column, so a wrapper goes only to a controller that still
    // shows its file.
    for (std::size_t i = 0; i < wrappers.size() && i < controllers_.size(); ++i)
      if (controllers_[i]->item() && controllers_[i]->item()->resolvedPath() == paths[i])
        controllers_[i]->setImageWrapper(wrappers[i]);
    for (ODMultiMetadataView* v : sections_) v->updateSubviewsLayout();
    // Called once the wrappers are in place and laid out, and also, above, for an empty selection;
    // a load that was overtaken does not call it.
    if (wrappersDidArrive) wrappersDidArrive();
  }, [wanted = wantedGeneration_, generation] { return wanted->load() == generation; });
}

// A mode that gives no background or separator colour leaves those of the views as they are, while
// the text colours and rating images are handed on in any case.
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
  // Only the metadata is read again, and only if the chooser reports true; the picture stays.
  if (chooseMetadataItemsForKey(ODExifHelper::kSummaryTagsKey, window())) reloadWrappers();
}

}  // namespace od
