/*
 * Shows one item's picture, with an optional histogram strip above it and an optional strip below
 * it that shows a region at one picture pixel per device pixel. reload() asks the shared loader
 * for the file, and the answer comes back through the listener to imageDataDidLoad(), which fills
 * the picture, the histograms and the region. The region is kept as a fraction of the drawn
 * picture, so it can be applied again after a resize; the selection rectangle and the strip's crop
 * both follow from it. The delegate says which strips are shown and hears of changes to the
 * region.
 */
#include "Browser/Metadata/ODBrowserPreviewView.h"
#include "Extensions/Foundation/ODUserImageReader.h"

#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "Backend/Utils/Files/PictureBudget.h"
#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Browser/Metadata/ODMetadataTextDocument.h"
#include "Browser/Views/ODBrowserHistogramsRules.h"
#include "Browser/Views/ODBrowserHistogramsView.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Kit/ODImagePreviewView.h"

namespace od {

namespace {

// The second argument is the scale in points per picture pixel: a picture 4000 pixels wide drawn
// 400 points wide gives 0.1. Without an image or an area the size is zero, which also avoids
// dividing by a width of 0.
CGSize previewSelectionSize(CGRect area, CGImageRef image, CGSize stripPixels) {
  const double width = image ? double(CGImageGetWidth(image)) : 0;
  if (width <= 0 || CGRectIsEmpty(area)) return CGSize{0, 0};
  return fullSizeSelectionSize(stripPixels, area.size.width / width, area.size);
}

}  // namespace

// The delegate may be null; its uses are guarded, and without one neither strip is shown. The
// child widgets are raw pointers because their Qt parents delete them.
ODBrowserPreviewView::ODBrowserPreviewView(const ODItem::Ptr& item, ODBrowserPreviewViewDelegate* delegate,
                                           QWidget* parent)
    : QWidget(parent), item_(item), delegate_(delegate) {
  setObjectName(QStringLiteral("ODBrowserPreviewView"));
  histograms_ = new ODBrowserHistogramsView(this);
  picture_ = new ODImagePreviewView(this);
  picture_->setObjectName(QStringLiteral("ODPreviewPicture"));
  picture_->setAccessibleName(tr("Preview Picture"));
  picture_->setShouldInterpolate(true);
  picture_->setShouldNotDrawFrame(true);
  picture_->setShouldZoomInImage(false);
  // Unscaled and not smoothed: one picture pixel on one device pixel, centred.
  strip_ = new ODImagePreviewView(this);
  strip_->setObjectName(QStringLiteral("ODPreviewFullSizeStrip"));
  strip_->setAccessibleName(tr("Full Size Strip"));
  strip_->setShouldInterpolate(false);
  strip_->setShouldNotDrawFrame(true);
  strip_->setShouldZoomInImage(false);
  stripLabel_ = new QLabel(QStringLiteral("1x"), strip_);
  stripLabel_->setAccessibleName(tr("Full Size Label"));
  stripLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  stripLabel_->adjustSize();
  stripLabel_->hide();
  // A child of the picture, not of this view, so its position is in the picture's coordinates and
  // it moves along with it.
  selection_ = new ODPreviewSelectionView(picture_);
  selection_->setObjectName(QStringLiteral("ODPreviewFullSizeSelection"));
  selection_->setAccessibleName(tr("Full Size Selection"));
  selection_->setDelegate(this);
  selection_->hide();
  noPreview_ = new QLabel(tr("No Preview\u2026"), picture_);
  noPreview_->setAccessibleName(tr("No Preview"));
  noPreview_->setAlignment(Qt::AlignCenter);
  noPreview_->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;"));
  noPreview_->hide();
  histograms_->hide();
  strip_->hide();
  // A result for another file (the view was given up) is ignored, and a load not yet
  // begun for it is dropped.
  QPointer<ODBrowserPreviewView> self(this);
  // The listener is shared with the loader and can outlive the view. The QPointer becomes null
  // when the view is destroyed, where a captured this would dangle.
  listener_ = std::make_shared<ODWantedPathListener>([self](const ODImageDataResult& result) {
    if (self) self->imageDataDidLoad(result);
  });
}

ODBrowserPreviewView::~ODBrowserPreviewView() {
  // Wanting nothing comes first, so a load still waiting for this view can be dropped before the
  // listener is removed.
  listener_->setWanted({});
  ODImageDataLoader::defaultLoader().removeListener(listener_.get());
}

// A strip that is switched off has height 0, and the frames below rely on that instead of asking
// the delegate again.
double ODBrowserPreviewView::histogramHeight() const {
  return delegate_ && delegate_->showHistograms() ? histogramStripHeight(height()) : 0;
}

double ODBrowserPreviewView::fullSizePreviewHeight() const {
  return delegate_ && delegate_->showFullSizePreview() ? fullSizeStripHeight(height()) : 0;
}

QRect ODBrowserPreviewView::histogramFrame() const { return QRect(0, 0, width(), int(histogramHeight())); }

QRect ODBrowserPreviewView::fullSizePreviewFrame() const {
  const int h = int(fullSizePreviewHeight());
  return QRect(0, height() - h, width(), h);
}

QRect ODBrowserPreviewView::imageViewFrame() const {
  // Two points between each strip and the picture.
  const int top = int(histogramHeight()), bottom = int(fullSizePreviewHeight());
  const int y = top > 0 ? top + 2 : 0;
  // With a height of 400, a top strip of 60 and a bottom strip of 80, the picture starts at 62 and
  // gets 400 - 62 - 82 = 256. In a very low view this would turn negative, hence the limit at 0.
  const int h = height() - y - (bottom > 0 ? bottom + 2 : 0);
  return QRect(0, y, width(), std::max(h, 0));
}

void ODBrowserPreviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  resizeSubviews();
}

// The order matters: the label copies the picture's new rectangle, the selection is computed from
// the new sizes of picture and strip, and the crop comes last because updateSelectionView() may
// correct the location it uses.
void ODBrowserPreviewView::resizeSubviews() {
  const bool histograms = delegate_ && delegate_->showHistograms();
  const bool fullSize = delegate_ && delegate_->showFullSizePreview();
  histograms_->setGeometry(histogramFrame());
  histograms_->setVisible(histograms);
  strip_->setGeometry(fullSizePreviewFrame());
  strip_->setVisible(fullSize);
  picture_->setGeometry(imageViewFrame());
  noPreview_->setGeometry(picture_->rect());
  updateSelectionView();
  updateFullSizePreview();
}

void ODBrowserPreviewView::toggleHistograms() {
  // The strip has to be made visible first, since updateHistograms() does nothing for a hidden
  // one.
  resizeSubviews();
  updateHistograms();
}

void ODBrowserPreviewView::toggleFullSizePreview() {
  resizeSubviews();
  // The strip shows the picture's own pixels: it loads again at full resolution.
  if (delegate_ && delegate_->showFullSizePreview()) reload();
}

void ODBrowserPreviewView::updateHistograms() {
  // isVisible() is also false while a parent is hidden, so no histograms are computed for a pane
  // that is not shown.
  if (!histograms_->isVisible()) return;
  // A movie has no histograms: its strip stays an empty grid.
  histograms_->obtainHistogramsFromWrapperInBackground(wrapper_ && !wrapper_->isMovie() ? wrapper_ : nullptr);
}

void ODBrowserPreviewView::showNoPreview(bool on) {
  noPreview_->setGeometry(picture_->rect());
  noPreview_->setVisible(on);
}

void ODBrowserPreviewView::reload() {
  finished_ = false;
  const std::string path = item_ ? item_->resolvedPath() : std::string();
  // Set before the request goes out, so that the answer for this path is accepted and a late one
  // for an earlier path is not.
  listener_->setWanted(path);
  if (path.empty()) return;
  // Until its own picture arrives, a new preview shows the browser's cached thumbnail.
  if (!wrapper_ && !picture_->image() && UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowCachedPreviewFirst"))
    if (const auto cached = ODPreviewCache::cachedImageForKey(item_->url()); cached && cached->previewPicture())
      picture_->setImage(cached->previewPicture());
  // The preview area in device pixels (a small pane still asks for 512 x 512), or with
  // the 100 % strip the picture's own size, never more than a reader may decode.
  const bool fullSize = delegate_ && delegate_->showFullSizePreview();
  // Stays 0 x 0 when the strip is off or the header gives no size. QImageReader's size() does not
  // decode the picture.
  CGSize own{0, 0};
  if (fullSize) {
    // Through the one open: a pipe among the folder's files is never waited on here.
    ODUserImageReader file(path);
    const QSize header = file.reader().size();
    if (header.isValid()) own = CGSize{double(header.width()), double(header.height())};
  }
  const double ratio = devicePixelRatioF();
  const CGSize area = delegate_ ? delegate_->previewAreaPixels() : CGSize{width() * ratio, height() * ratio};
  const std::optional<CGSize> size = previewRequestSize(fullSize, area, own, readerMemoryCeiling());
  // Nothing is requested in this case, so no result will arrive. The state that imageDataDidLoad()
  // would set is therefore set here, including finished_, and the old picture is cleared.
  if (!size) {
    wrapper_ = nullptr;
    picture_->setImage(nullptr);
    showNoPreview(true);
    updateSelectionView();
    updateFullSizePreview();
    finished_ = true;
    return;
  }
  ODImageDataLoader::defaultLoader().requestImageData(path, *size, listener_);
}

void ODBrowserPreviewView::imageDataDidLoad(const ODImageDataResult& result) {
  // The path is compared with what the item resolves to now; if that has changed since the
  // request, the result is dropped.
  if (!item_ || !result.request || result.request->path() != item_->resolvedPath()) return;
  wrapper_ = result.wrapper;
  picture_->setImage(wrapper_ ? wrapper_->CGImage() : nullptr);
  // A movie without a still image is not a failure, so it leaves the picture empty but shows no
  // label.
  showNoPreview(!wrapper_ || (!wrapper_->CGImage() && !wrapper_->isMovie()));
  updateHistograms();
  // Needs the new picture in place, because the region is measured against the rectangle it is
  // drawn in. finished_ is set before the delegate is told, so the delegate sees a finished view.
  resetSelectionToDefault();
  finished_ = true;
  if (delegate_) delegate_->previewViewDidLoadData(this);
}

void ODBrowserPreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && delegate_ && item_) {
    delegate_->previewViewWantsToOpenItem(this);
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

// ---- The 100 % region ----------------------------------------------------------------------

CGRect ODBrowserPreviewView::previewImageArea() const {
  if (!picture_->image()) return CGRectZero;
  // Whole points, the size kept: rounding the corners outwards would make a picture
  // centred at a half point one row taller than it is.
  const CGRect r = picture_->imageRect();
  // An origin of 10.5 with a height of 99 becomes 10 and 99; rounding outwards would span 10 to
  // 110, which is 100 rows.
  return CGRectMake(std::floor(r.origin.x), std::floor(r.origin.y), std::round(r.size.width), std::round(r.size.height));
}

// Device pixels, which here equal picture pixels: a strip 600 points wide at a ratio of 2 has room
// for 1200 of them.
CGSize ODBrowserPreviewView::stripPixels() const {
  const double ratio = strip_->devicePixelRatioF();
  return CGSize{strip_->width() * ratio, strip_->height() * ratio};
}

CGPoint ODBrowserPreviewView::selectionOrigin() const {
  const CGRect area = previewImageArea();
  return CGPoint{area.origin.x + location_.x * area.size.width, area.origin.y + location_.y * area.size.height};
}

void ODBrowserPreviewView::updateSelectionView() {
  const CGRect area = previewImageArea();
  // Tests the strip's own flag, so the rectangle is also prepared while the whole pane is still
  // hidden. An empty area must not get past here, as it is divided by below.
  if (strip_->isHidden() || CGRectIsEmpty(area)) {
    selection_->hide();
    return;
  }
  const CGSize size = previewSelectionSize(area, picture_->image(), stripPixels());
  // The rectangle stays on the picture.
  const double x = std::clamp(area.origin.x + location_.x * area.size.width, area.origin.x,
                              area.origin.x + area.size.width - size.width);
  // std::clamp requires that the upper bound is not below the lower one, so the selection must not
  // be larger than the area.
  const double y = std::clamp(area.origin.y + location_.y * area.size.height, area.origin.y,
                              area.origin.y + area.size.height - size.height);
  // The corrected position is written back so that the crop matches the rectangle: for a selection
  // a quarter of the picture's width, 0.9 becomes 0.75.
  location_ = {(x - area.origin.x) / area.size.width, (y - area.origin.y) / area.size.height};
  // The picture's area counts y upwards and widgets count it downwards, so a top edge is the
  // height minus y minus the rectangle's height: 300 - 40 - 60 = 200.
  const int H = picture_->height();
  selection_->setLocationConstraints(QRect(int(area.origin.x), int(H - area.origin.y - area.size.height),
                                           int(area.size.width), int(area.size.height)));
  selection_->setGeometry(int(std::lround(x)), int(std::lround(H - y - size.height)), int(size.width),
                          int(size.height));
  selection_->show();
  selection_->raise();
}

void ODBrowserPreviewView::setSelectionOrigin(CGPoint origin) {
  const CGRect area = previewImageArea();
  // Without a drawn picture there is nothing to measure against, so the earlier location is kept.
  if (CGRectIsEmpty(area)) return;
  const ODSelectionLocation location{(origin.x - area.origin.x) / area.size.width,
                                     (origin.y - area.origin.y) / area.size.height};
  if (location == location_) return;
  location_ = location;
  updateSelectionView();
  updateFullSizePreview();
}

void ODBrowserPreviewView::resetSelectionToDefault() {
  const CGRect area = previewImageArea();
  if (!CGRectIsEmpty(area)) {
    const CGSize size = previewSelectionSize(area, picture_->image(), stripPixels());
    const CGPoint centred{area.origin.x + (area.size.width - size.width) / 2,
                          area.origin.y + (area.size.height - size.height) / 2};
    // The delegate's origin is in the same coordinates as selectionOrigin(), which is what
    // previewSelectionViewDidChangeOrigin() hands to it.
    const std::optional<CGPoint> chosen = delegate_ ? delegate_->defaultSelectionOriginForView(this) : std::nullopt;
    location_ = {};
    setSelectionOrigin(chosen ? *chosen : centred);
  }
  // Repeated on purpose: setSelectionOrigin() returns early when the location equals the one just
  // reset, and is not called without a picture. The rectangle and the crop of the previous picture
  // would then remain.
  updateSelectionView();
  updateFullSizePreview();
}

void ODBrowserPreviewView::previewSelectionViewDidChangeOrigin(ODPreviewSelectionView* view) {
  // Turns the widget's top edge, counted downwards, into the lower edge counted upwards.
  const CGPoint origin{double(view->x()), double(picture_->height() - view->y() - view->height())};
  setSelectionOrigin(origin);
  if (!delegate_) return;
  // Pictures of the same size show the same region, and new pictures start there.
  delegate_->previewViewDidChangeSelection(this);
  // Passes selectionOrigin() and not the origin above, because the location may have been moved
  // back onto the picture in between.
  delegate_->setDefaultSelectionOrigin(selectionOrigin(), this);
}

CGRect ODBrowserPreviewView::selectedImageRect() const {
  CGImageRef image = picture_->image();
  if (!image) return CGRectZero;
  // Computed from the image's pixel size and the fraction, so the size at which the picture is
  // drawn does not enter directly.
  return fullSizeSelectedImageRect(double(CGImageGetWidth(image)), double(CGImageGetHeight(image)), location_,
                                   stripPixels());
}

QImage ODBrowserPreviewView::newSelectedImageForPreviewSelectionView(ODPreviewSelectionView* view) {
  CGImageRef image = picture_->image();
  if (!image) return {};
  CGImageRef crop = CGImageCreateWithImageInRect(image, selectedImageRect());
  // Core Graphics returns null when the rectangle misses the image. Otherwise the crop belongs to
  // this function and has to be released once the scaled image is made.
  if (!crop) return {};
  QImage shown = imageWithCGImage(crop).scaled(view->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  CGImageRelease(crop);
  return shown;
}

void ODBrowserPreviewView::updateFullSizePreview() {
  CGImageRef image = picture_->image();
  CGImageRef crop = nullptr;
  if (!strip_->isHidden() && image && strip_->width() > 0 && strip_->height() > 0)
    crop = CGImageCreateWithImageInRect(image, selectedImageRect());
  // A null crop empties the strip, so the pixels of an earlier picture do not stay behind.
  strip_->setImage(crop);
  if (!crop) {
    stripLabel_->hide();
    return;
  }
  // The label at the shown pixels' top-left corner.
  const double shownWidth = double(CGImageGetWidth(crop)) / strip_->devicePixelRatioF();
  CGImageRelease(crop);
  // A crop of 800 pixels at a ratio of 2 is 400 points wide; centred in a strip of 600 it starts
  // at 300 - 200 = 100. A crop that fills the strip starts at 0.
  const int x = strip_->width() > shownWidth ? int(strip_->width() / 2 - shownWidth / 2) : 0;
  stripLabel_->move(x, 0);
  stripLabel_->show();
  stripLabel_->raise();
}

}  // namespace od
