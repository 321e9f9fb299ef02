/*
 * Keeps what an image window shows of its document and turns the window's commands into changes of
 * it: zoom, standard frame, pages, film playback, special mode titles and text objects. Setting a
 * document binds its data bridge to the image view and registers observers, whose callbacks
 * announce key changes the interface listens to. Window geometry is read and written through the
 * surface, and film timers come from a replaceable source. Page changes, and frame changes that
 * need a question, go through performPseudoClose, which keeps one pending action until the
 * document answers. Deferred callbacks hold a weak pointer to alive_ and do nothing once the state
 * is gone.
 */
#include "Controllers/ImageWindow/ODImageWindowState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "Backend/Shared/Editing/PaintingStrokes.h"
#include "Backend/Shared/Editing/ShapeDrawing.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODText.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Views/ImageViews/ODImageView.h"

namespace od {
namespace {

// Zoom steps in percent, ascending; a step's index is its gradation, so 100 % is gradation 10 and
// 5000 % is 18. imageScaleGradationForPercent divides by the distance between neighbours, so two
// equal entries would break it.
constexpr double kScaleSteps[] = {5,   6.25, 8.33, 12.5, 16.67, 25,  33.33, 50,   66.67, 85,
                                  100, 150,  200,  300,  400,   500, 1000,  2000, 5000};
// Ties the table to the header's limit: adding or removing a step without changing the maximum
// stops the build instead of letting a clamped index run past the end.
static_assert(std::size(kScaleSteps) == kODImageScaleGradationMaximum + 1);

// Null until the shared context exists; the helpers below then use their fallback or store
// nothing.
ODUserDefaultsStore* defaults() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  return context ? context->stdUserDefaults() : nullptr;
}

// Tells a missing key from a stored 0. ODWindowReposition needs this: missing reads as 1, while a
// stored 0 takes another branch in windowWillUseStandardFrame.
std::int64_t defaultInteger(const char* key, std::int64_t fallback) {
  ODUserDefaultsStore* d = defaults();
  if (!d || d->objectForKey(key).isNull()) return fallback;
  return d->integerForKey(key);
}

bool defaultBool(const char* key, bool fallback) {
  ODUserDefaultsStore* d = defaults();
  if (!d || d->objectForKey(key).isNull()) return fallback;
  return d->boolForKey(key);
}

// Called for a chosen percentage or step, not for the fitting zooms, which go straight to
// setFactors and leave the remembered value alone.
void storeLastDisplayZoom(double percent) {
  if (ODUserDefaultsStore* d = defaults()) d->setDouble(percent, "ODLastDisplayZoom");
}

/// The localised "%d of %d" with the two numbers.
std::string ofText(std::int64_t n, std::int64_t count) {
  // The translated format is filled by hand rather than by printf, so a translation with too few
  // or too many %d cannot read a missing argument. Numbers go in from left to right, and a third
  // %d is copied as text.
  std::string format = localizedText("%d of %d");
  std::string out;
  const std::int64_t values[] = {n, count};
  int used = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && used < 2) {
      out += std::to_string(values[used++]);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// Shortest pause between two film frames, in seconds; see filmInterval.
constexpr double kOneTick = 1.0 / 60.0;

// The timer source for the running program: one-shot calls on the main queue. Another source can
// be passed to the constructor in its place.
class MainQueueFilmTimers final : public ODFilmTimerSource {
 public:
  std::uint64_t schedule(double seconds, std::function<void()> fire) override {
    // Rounded up to whole milliseconds so a frame is not cut short: one tick of 1/60 s is 16.67 ms
    // and waits 17. A negative time counts as 0.
    const auto delay = std::chrono::milliseconds(std::int64_t(std::ceil(std::max(seconds, 0.0) * 1000)));
    return performOnMainThreadAfterDelay(delay, std::move(fire));
  }
  void cancel(std::uint64_t id) override { cancelDelayedCall(id); }
};

}  // namespace

// ---- Steps and fitting ---------------------------------------------------------------------

double imageScaleStepPercent(int step) {
  return kScaleSteps[std::clamp(step, kODImageScaleGradationMinimum, kODImageScaleGradationMaximum)];
}

// Gives a fractional gradation for a percentage between two steps. For 125 the first step not
// below it is 150 at index 11, and 11 + (125 - 150) / (150 - 100) = 10.5. Below 5 % the result is
// negative (2.5 gives -0.5); above 5000 % it stays at the maximum.
double imageScaleGradationForPercent(double percent) {
  for (int i = 0; i <= kODImageScaleGradationMaximum; ++i) {
    const double s = kScaleSteps[i];
    if (s >= percent) {
      const double below = i == 0 ? 0.0 : kScaleSteps[i - 1];
      return i + (percent - s) / (s - below);
    }
  }
  return kODImageScaleGradationMaximum;
}

// One decimal below 80 %, where the steps have fractions, and none from 80 % up: 0.125 gives
// "12.5%", 1.5 gives "150%".
std::string imageScaleText(double factor) {
  char text[64];
  const double percent = factor * 100;
  std::snprintf(text, sizeof text, percent >= 80 ? "%.0lf%%" : "%.1lf%%", percent);
  return text;
}

// The smaller of the two ratios keeps the proportions and makes the whole image fit; small images
// are enlarged too. An image of 500 x 200 in 1000 x 800 has ratios 2 and 4, so it becomes 1000 x
// 400. An empty image gives a zero size instead of a division by zero.
CGSize fullScreenImageSize(CGSize bounds, CGSize image) {
  if (image.width <= 0 || image.height <= 0) return {};
  const double sx = bounds.width / image.width, sy = bounds.height / image.height;
  const double s = sx < sy ? sx : sy;
  return {image.width * s, image.height * s};
}

// Centres the fitted size in the bounds, whose origin need not be zero. The 1000 x 400 image in
// bounds of 1000 x 800 at the origin starts at y = 400 - 200 = 200.
CGRect fullScreenImageRect(CGRect bounds, CGSize image) {
  const CGSize size = fullScreenImageSize(bounds.size, image);
  return CGRectMake(bounds.origin.x + bounds.size.width / 2 - size.width / 2,
                    bounds.origin.y + bounds.size.height / 2 - size.height / 2, size.width, size.height);
}

std::shared_ptr<ODFilmTimerSource> mainQueueFilmTimerSource() { return std::make_shared<MainQueueFilmTimers>(); }

// ---- Life and binding ------------------------------------------------------------------------

ODImageWindowState::ODImageWindowState(ODImageWindowSurface* surface, std::shared_ptr<ODImageView> imageView,
                                       std::shared_ptr<ODFilmTimerSource> timers)
    : surface_(surface), imageView_(std::move(imageView)), timers_(std::move(timers)) {}

// The film timer and the document's observers capture this object, so both are withdrawn here
// while the members they need still exist.
ODImageWindowState::~ODImageWindowState() {
  *alive_ = false;
  if (filmTimer_ && timers_) timers_->cancel(filmTimer_);
  unregisterDocumentDataObservers();
}

// The value has already changed when this is called, so both halves are sent together and
// observers read the new value. Code that needs the old value reported must bracket the change
// itself, as setDocument does.
void ODImageWindowState::announce(const char* key) {
  willChangeValueForKey(key);
  didChangeValueForKey(key);
}

// These keys are all computed from the document's display factor, so a change of it has to be
// announced for each of them.
void ODImageWindowState::announceScale() {
  for (const char* key : {"imageScale", "imageScaleAsPercent", "imageScaleGradation", "canZoomIn", "canZoomOut"})
    announce(key);
}

std::shared_ptr<ODImageDocumentDataBridge> ODImageWindowState::imageDocumentData() const {
  return document_ ? document_->documentData() : nullptr;
}

// The screen chosen in the preferences by display number; 0 or a display that is not connected
// falls back to the first screen. Without screens the result is an empty description, so callers
// get zero sizes.
ODScreenInfo ODImageWindowState::primaryScreen() const {
  const std::vector<ODScreenInfo> all = surface_->screens();
  if (all.empty()) return {};
  const std::int64_t wanted = defaultInteger("ODDocumentPrimaryMonitor", 0);
  if (wanted != 0)
    for (const ODScreenInfo& s : all)
      if (s.displayID == std::uint32_t(wanted)) return s;
  return all.front();
}

// The first document also sizes the window. isNibLoaded_ is set after that fitting, so the resizes
// it causes do not make windowDidResize zoom the image half way through; the zoom is done once at
// the end instead. Passing null leaves the first fitting for a later document.
void ODImageWindowState::setDocument(ODImageDocument* document) {
  willChangeValueForKey("imageDocumentData");
  document_ = document;
  didChangeValueForKey("imageDocumentData");
  updateDocumentData(true);
  if (!isNibLoaded_ && document_) {
    fitWindowSizeToImage();
    isNibLoaded_ = true;
    if (defaultBool("ODFitImageToWindowAfterResizing", false)) zoomAtWindowSize();
  }
}

// Converts points to device pixels, the unit in which the zoom methods compare room with image
// pixels: 800 x 600 points at a scale of 2 are 1600 x 1200.
CGSize ODImageWindowState::roomInBacking(CGSize points) const {
  const double scale = surface_->backingScaleFactor();
  return {points.width * scale, points.height * scale};
}

// Binds the view, controls and observers to the document's current data; also works with no data,
// which leaves the window empty. Besides setDocument, it suits a document whose data object was
// replaced, with adjust telling whether the zoom may be fitted.
void ODImageWindowState::updateDocumentData(bool adjust) {
  willChangeValueForKey("imageDocumentData");
  // Must come before privateDocData_ is replaced: the tokens belong to the old data and are
  // removed through that pointer.
  unregisterDocumentDataObservers();
  auto data = imageDocumentData();
  privateDocData_ = data;
  if (data) {
    const CGRect visible = primaryScreen().visibleFrame, frame = surface_->windowFrame();
    const CGRect available = availableScrollViewFrame();
    // The scroll view's size if the window filled the screen, less 4 points: with a visible width
    // of 1440, a window of 800 and a scroll view of 780 it is 1440 - 800 + 780 - 4 = 1416 points.
    const CGSize room = roomInBacking({visible.size.width - frame.size.width + available.size.width - 4,
                                       visible.size.height - frame.size.height + available.size.height - 4});
    if (adjust) data->adjustDocumentForImageViewSize(room.width, room.height);
  }
  imageView_->setImageData(data);
  imageView_->setDelegate(data ? viewDelegate_.lock() : nullptr);
  announceScale();
  for (const char* key : {"fileLabel", "fileRating", "canChangeFileLabel", "useColorSyncMatching"}) announce(key);
  setupMultipageControls();
  setupFilmControls();
  if (data) registerDocumentDataObservers(data);
  didChangeValueForKey("imageDocumentData");
}

// Each observer reacts after the change, not before, so it reads the new value. The tokens are
// collected in dataTokens_ for unregisterDocumentDataObservers; registering twice without it would
// make each reaction run twice.
void ODImageWindowState::registerDocumentDataObservers(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  std::weak_ptr<bool> alive = alive_;
  auto on = [&](const char* key, std::function<void()> react) {
    dataTokens_.push_back(data->addObserver(key, [alive, react](const std::string&, KeyValueChange change) {
      if (change == KeyValueChange::didChange && !alive.expired()) react();
    }));
  };
  on("displayXFactor", [this] { announceScale(); });
  on("imageContext", [this] {
    imageView_->reloadImage();
    announce("windowTitle");
  });
  on("currentPage", [this] { refreshPageField(); });
  on("currentFilmFrame", [this] { announce("currentFilmFrame"); });
  on("selectionShape", [this] { announce("selectionShape"); });
}

// Data that is already gone took its observers with it, so then just the tokens are dropped. A
// second call does nothing.
void ODImageWindowState::unregisterDocumentDataObservers() {
  if (auto data = privateDocData_.lock())
    for (auto token : dataTokens_) data->removeObserver(token);
  dataTokens_.clear();
}

std::string ODImageWindowState::windowTitleForDocumentDisplayName(const std::string& displayName) const {
  static const char* const kSuffixes[] = {
      nullptr,           " (Bitmap)",          " (Indexed)",         " (Grayscale)",
      " (RGB)",          " (CMYK)",            " (Bitmap+Mask)",     " (Indexed+Mask)",
      " (Grayscale+Alpha)", " (RGB+Alpha)",    " (CMYK+Alpha)",      " (Opacifier)",
  };
  auto data = imageDocumentData();
  if (!data) return displayName;
  std::string title = displayName;
  if (data->masterDocumentData()) {
    title += localizedText(" (Opacifier)");
  } else {
    // The suffix table holds five plain modes at 1 to 5 and the same five with a mask at 6 to 10,
    // hence the step of 5: RGB is 4, and with a mask 4 + 5 = 9, " (RGB+Alpha)". An index outside
    // the table adds nothing.
    const std::int64_t index = std::int64_t(data->colorspaceMode()) + (data->hasMaskContext() ? 5 : 0);
    if (index >= 1 && index <= 11) title += localizedText(kSuffixes[index]);
  }
  if (data->is3D()) title += localizedText(" in 3D");
  return title;
}

// Restarts a running full screen preview so that it is set up again for the new scale factor; the
// ordinary view needs nothing here.
void ODImageWindowState::windowDidChangeBackingProperties(double oldScaleFactor) {
  if (surface_->backingScaleFactor() == oldScaleFactor || !imageView_->isInFullScreenPreviewMode()) return;
  imageView_->stopFullScreenPreviewMode();
  imageView_->startFullScreenPreviewMode();
}

// The observers are removed while privateDocData_ still leads to the data; resetting it first
// would leave them registered.
void ODImageWindowState::windowWillClose() {
  filmStopPlaying();
  unregisterDocumentDataObservers();
  privateDocData_.reset();
}

// Asks the document whether it may close, though the window stays open, and runs the action with
// the answer. The action also runs on a refusal, so it can restore its controls. When it returns
// true, the document's change count is cleared, because the changed content has been replaced.
void ODImageWindowState::performPseudoClose(PseudoCloseAction action, UserInfo info) {
  if (!document_) return;
  postPseudoCloseAction_ = std::move(action);
  postPseudoCloseUserInfo_ = std::move(info);
  std::weak_ptr<bool> alive = alive_;
  document_->canCloseDocumentWithDelegate([this, alive](ODDocument* document, bool answer) {
    if (alive.expired()) return;
    // Taken out of the members and cleared before the action runs, so an action that starts
    // another pseudo close does not have its new request wiped afterwards.
    PseudoCloseAction run = std::move(postPseudoCloseAction_);
    const UserInfo info = std::move(postPseudoCloseUserInfo_);
    postPseudoCloseAction_ = nullptr;
    postPseudoCloseUserInfo_.clear();
    if (run && run(answer, info) && document) document->updateChangeCount(kODChangeCleared);
  });
}

// ---- Zoom ------------------------------------------------------------------------------------

double ODImageWindowState::imageScale() const {
  auto data = imageDocumentData();
  return data ? data->displayXFactor() : 1.0;
}

// Sets both factors and marks the window's saved state as outdated. Without data nothing happens.
// The limits are up to the caller: the fitting zooms may go below 5 % or above 5000 %.
void ODImageWindowState::setFactors(double x, double y) {
  auto data = imageDocumentData();
  if (!data) return;
  data->setDisplayXFactor(x);
  data->setDisplayYFactor(y);
  surface_->invalidateRestorableState();
}

// Limited to 5 to 5000 %, so a factor of 0.02 becomes 0.05. The factors are set at once; the
// announcement and the focus change go through performOnMainThread, and the window may be gone by
// the time they run.
void ODImageWindowState::setImageScale(double factor) {
  const double percent = std::clamp(factor * 100, 5.0, 5000.0);
  setFactors(percent / 100, percent / 100);
  std::weak_ptr<bool> alive = alive_;
  performOnMainThread([this, alive] {
    if (!alive.expired()) invalidateImageScale();
  });
  storeLastDisplayZoom(percent);
}

std::string ODImageWindowState::imageScaleAsPercent() const { return imageScaleText(imageScale()); }

// Reads the leading number and ignores what follows, so "150%" gives a factor of 1.5. Text without
// a number reads as 0 and ends at the lower limit of 5 %.
void ODImageWindowState::setImageScaleAsPercent(const std::string& text) {
  setImageScale(std::atof(text.c_str()) / 100);
}

double ODImageWindowState::imageScaleGradation() const { return imageScaleGradationForPercent(imageScale() * 100); }

// Takes a step of the table, rounded to the nearest whole one: 12.4 becomes 12, which is 200 %.
// Fractions from imageScaleGradation therefore have to be rounded by the caller when the direction
// matters, as zoomIn and zoomOut do.
void ODImageWindowState::setImageScaleGradation(double value) {
  // A step outside the table (a foreign tag, a shortcut that skips validation) is taken
  // as the nearer end instead of reading past it.
  const long rounded = std::lround(float(value));
  const int step = int(std::clamp<long>(rounded, kODImageScaleGradationMinimum, kODImageScaleGradationMaximum));
  const double percent = kScaleSteps[step];
  setFactors(percent / 100, percent / 100);
  storeLastDisplayZoom(percent);
}

bool ODImageWindowState::canZoomIn() const { return imageScaleGradation() < kODImageScaleGradationMaximum; }
bool ODImageWindowState::canZoomOut() const { return imageScaleGradation() > kODImageScaleGradationMinimum; }

// Rounding down first makes a zoom between two steps go to the next step, not past it: 125 % is
// 10.5, so zooming in gives 11 (150 %) and zooming out, rounded up, gives 10 (100 %).
void ODImageWindowState::zoomIn() { setImageScaleGradation(std::floor(imageScaleGradation()) + 1); }
void ODImageWindowState::zoomOut() { setImageScaleGradation(std::ceil(imageScaleGradation()) - 1); }

void ODImageWindowState::zoomOutIn(int selectedSegment) {
  if (selectedSegment != 0)
    zoomIn();
  else
    zoomOut();
}

// Despite the name, the tag is an index into the step table and not a percentage: tag 10 means 100
// %.
void ODImageWindowState::zoomByPercents(int tag) { setImageScaleGradation(tag); }

// Also hands the keyboard focus to the image view, so that keys typed after a scale has been
// entered reach the image.
void ODImageWindowState::invalidateImageScale() {
  announce("imageScale");
  announce("imageScaleAsPercent");
  surface_->makeImageViewFirstResponder();
}

// The factors that show one inch of the image as 72 units: 300 x 150 dpi gives 0.24 and 0.48,
// which evens out different resolutions across and down.
std::optional<CGPoint> ODImageWindowState::originSizeZoom() const {
  auto data = imageDocumentData();
  if (!data) return std::nullopt;
  const double x = data->imageXDpi(), y = data->imageYDpi();
  // A resolution of 0 would make an infinite factor: there is no physical size to show.
  if (!(x > 0) || !(y > 0)) return std::nullopt;
  return CGPointMake(72 / x, 72 / y);
}

void ODImageWindowState::zoomAtOriginSize() {
  if (const auto factors = originSizeZoom()) setFactors(factors->x, factors->y);
}

// The scroll view's area without the rulers: the vertical one takes width, the horizontal one
// height. The origin is 0, so only the size is meaningful.
CGRect ODImageWindowState::availableScrollViewFrame() const {
  CGSize size = surface_->scrollViewSize();
  if (surface_->rulersVisible()) {
    size.width -= surface_->verticalRulerWidth();
    size.height -= surface_->horizontalRulerHeight();
  }
  return CGRectMake(0, 0, size.width, size.height);
}

// The largest factor at which the whole image fits in the present window, less 4 points each way.
// Room for 800 x 600 pixels and an image of 1600 x 600 give 0.5 and 1, so 0.5. A scroll view
// smaller than 4 points gives a result not above 0, which zoomAtWindowSize ignores.
std::optional<double> ODImageWindowState::windowSizeZoom() const {
  auto data = imageDocumentData();
  if (!data || data->imageWidth() <= 0 || data->imageHeight() <= 0) return std::nullopt;
  const CGRect available = availableScrollViewFrame();
  const CGSize room = roomInBacking({available.size.width - 4, available.size.height - 4});
  return std::min(room.width / double(data->imageWidth()), room.height / double(data->imageHeight()));
}

void ODImageWindowState::zoomAtWindowSize() {
  if (const auto factor = windowSizeZoom(); factor && *factor > 0) setFactors(*factor, *factor);
}

// Fits the image to the room the window would have if it filled the first screen, then resizes the
// window. The factors come first because zoomWindow derives the frame from the displayed image
// size.
void ODImageWindowState::zoomAtMaximumSize() {
  auto data = imageDocumentData();
  const std::vector<ODScreenInfo> all = surface_->screens();
  if (!data || all.empty() || data->imageWidth() <= 0 || data->imageHeight() <= 0) return;
  const CGRect visible = all.front().visibleFrame, frame = surface_->windowFrame();
  const CGRect available = availableScrollViewFrame();
  const CGSize room = roomInBacking({visible.size.width - frame.size.width + available.size.width - 4,
                                     visible.size.height - frame.size.height + available.size.height - 4});
  const double factor = std::min(room.width / double(data->imageWidth()), room.height / double(data->imageHeight()));
  if (!(factor > 0)) return;
  setFactors(factor, factor);
  zoomWindow();
}

void ODImageWindowState::zoomSelection() {
  auto data = imageDocumentData();
  if (!data) return;
  const CGRect selection = data->selectedBounds();
  // Without a selection the factor would be infinite: the zoom stays.
  if (!(selection.size.width > 0) || !(selection.size.height > 0)) return;
  const CGRect available = availableScrollViewFrame();
  const double margin = surface_->scrollerWidth() + 2;
  const CGSize points{available.size.width - margin, available.size.height - margin};
  const CGSize room = roomInBacking(points);
  // Leaves 5 % of the room around the selection: room of 800 x 600 for a selection of 400 x 200
  // gives 0.95 x min(2, 3) = 1.9.
  const double factor = 0.95 * std::min(room.width / selection.size.width, room.height / selection.size.height);
  if (!(factor > 0)) return;
  data->setDisplayXFactor(factor);
  data->setDisplayYFactor(factor);
  // Read after the factors are set, since the selection's place in the view depends on the zoom.
  // The visible rectangle is then centred on it.
  const CGRect bounds = imageView_->selectionViewShapeBounds();
  surface_->scrollToVisibleRect(CGRectMake(CGRectGetMidX(bounds) - points.width / 2,
                                           CGRectGetMidY(bounds) - points.height / 2, points.width, points.height));
  surface_->invalidateRestorableState();
}

void ODImageWindowState::zoomAtNonProportional(double xFactor, double yFactor) {
  if (xFactor > 0 && yFactor > 0) setFactors(xFactor, yFactor);
}

// ---- Window frame ----------------------------------------------------------------------------

CGRect ODImageWindowState::windowWillUseStandardFrame(CGRect defaultFrame) {
  if (surface_->isInFullScreenMode()) return defaultFrame;
  const CGRect V = primaryScreen().visibleFrame, F = surface_->windowFrame();
  const CGRect A = availableScrollViewFrame();
  CGSize I{};
  if (auto data = imageDocumentData()) {
    const double margins = ODImageView::hasMargins() ? 2 : 0;
    I = {double(data->imageWidth()) * imageView_->displayXFactor() + margins,
         double(data->imageHeight()) * imageView_->displayYFactor() + margins};
  }
  const double m = double(defaultInteger("ODDefaultFrame", 0));
  const CGSize minSize = surface_->windowMinSize();
  double w = std::max(F.size.width + (I.width - A.size.width) + 2 * m, minSize.width);
  double h = std::max(F.size.height + (I.height - A.size.height) + 2 * m, minSize.height);
  // Both flags are taken before the sizes are cut, because afterwards neither comparison would be
  // true any more and the scroller's room below would not be added.
  const bool clippedWidth = w > V.size.width, clippedHeight = h > V.size.height;
  if (clippedWidth) w = V.size.width;
  if (clippedHeight) h = V.size.height;
  // A scroller will appear along the clipped side and takes room from the other one.
  if (clippedWidth && !clippedHeight) h = std::min(h + surface_->scrollerWidth(), V.size.height);
  if (clippedHeight && !clippedWidth) w = std::min(w + surface_->scrollerWidth(), V.size.width);
  // The origin is the lower left corner, so y moves by the change in height to keep the top edge
  // still: y 200 and height 600 going to 560 gives y = 240, with the top at 800 both times.
  CGRect frame = CGRectMake(F.origin.x, F.origin.y - (h - F.size.height), w, h);
  if (!CGRectContainsRect(V, frame)) {
    const auto topLeftOfVisible = [&] {
      frame.origin.x = V.origin.x;
      frame.origin.y = V.origin.y + V.size.height - frame.size.height;
    };
    // With the preference at 0 the window stays where it is and is cut to fit; any other value, 1
    // when unset, moves a frame that does not fit to the top left of the visible area.
    if (defaultInteger("ODWindowReposition", 1) != 0) {
      topLeftOfVisible();
    } else {
      // Back to the present lower left corner, which decides the screen whose edges limit the
      // frame.
      frame.origin.y = std::trunc(F.origin.y);
      bool onScreen = false;
      for (const ODScreenInfo& screen : surface_->screens()) {
        const CGRect S = screen.visibleFrame;
        if (!CGRectContainsPoint(S, frame.origin)) continue;
        onScreen = true;
        frame.size.width = std::min(frame.size.width, std::trunc(S.origin.x + S.size.width - frame.origin.x));
        // The height is limited to the space from the present bottom to the top of the screen, and
        // y is then worked out again from the top edge. With y 200, height 600 and a screen top of
        // 900, a wanted 900 becomes 700 and y becomes 100, so the top stays at 800.
        frame.size.height = std::min(frame.size.height, std::trunc(S.origin.y + S.size.height - F.origin.y));
        frame.origin.y = F.origin.y - (frame.size.height - F.size.height);
      }
      if (!onScreen) topLeftOfVisible();
    }
  }
  // Remembered for windowShouldZoom, which accepts just this frame, and for fitWindowSizeToImage,
  // which skips a window that already has this size.
  zoomedRect_ = frame;
  return frame;
}

bool ODImageWindowState::windowShouldZoom(CGRect frame) const { return frame == zoomedRect_; }

// Calculates the frame and applies it if it is the one just remembered. In full screen the
// calculation does not update zoomedRect_, so the window is normally left alone.
void ODImageWindowState::zoomWindow() {
  const CGRect frame = windowWillUseStandardFrame(surface_->windowFrame());
  if (windowShouldZoom(frame)) surface_->setWindowFrame(frame, !defaultBool("ODDisableWindowAnimation", false));
}

void ODImageWindowState::fitWindowSizeToImage() {
  const CGRect frame = surface_->windowFrame();
  if (frame.size == zoomedRect_.size) return;
  // At 2 the window goes to the top left of the first screen before it is resized. The move is not
  // animated, because zoomWindow reads the window's frame right afterwards.
  if (defaultInteger("ODWindowReposition", 1) == 2) {
    const std::vector<ODScreenInfo> all = surface_->screens();
    if (!all.empty()) {
      const CGRect visible = all.front().visibleFrame;
      surface_->setWindowFrame(CGRectMake(visible.origin.x, CGRectGetMaxY(visible) - frame.size.height,
                                          frame.size.width, frame.size.height),
                               false);
    }
  }
  zoomWindow();
}

void ODImageWindowState::windowDidResize() {
  if (defaultBool("ODFitImageToWindowAfterResizing", false) && isNibLoaded_) zoomAtWindowSize();
}

// Sets the smallest content width at which the bottom bar's parts fit, and widens a window that is
// not wider than that. A page part of 120, a position field of 100 and a units popup of 60 need
// 140 + 120 + 368 = 628. Absent parts add nothing; without a popup 308 takes the place of its
// share.
void ODImageWindowState::updateWindowSize() {
  const ODBottomBarWidths widths = surface_->bottomBarWidths();
  double needed = 0;
  for (const auto& part : {widths.pageContainer, widths.filmContainer, widths.positionField})
    if (part) needed += *part + 20;
  needed += widths.unitsPopup ? *widths.unitsPopup + 8 + 300 : 308;
  const double minimum = std::max(300.0, needed);
  surface_->setContentMinWidth(minimum);
  CGRect frame = surface_->windowFrame();
  if (frame.size.width > needed) return;
  frame.size.width = minimum;
  surface_->setWindowFrame(frame, !defaultBool("ODDisableWindowAnimation", false));
}

// ---- Pages -----------------------------------------------------------------------------------

std::string ODImageWindowState::currentPage() const {
  auto data = imageDocumentData();
  return data ? ofText(data->currentPage() + 1, data->pageCount()) : std::string();
}

// Also used after a refused entry, to put the real page back in place of what was typed.
void ODImageWindowState::refreshPageField() {
  auto data = imageDocumentData();
  multipageFieldText_ = currentPage();
  multipageFieldTag_ = data ? data->currentPage() : 0;
  announce("currentPage");
}

// The menu is built anew for each document, with titles counting from 1. updateWindowSize comes
// last, as it measures the bar after the controls have been announced.
void ODImageWindowState::setupMultipageControls() {
  auto data = imageDocumentData();
  multipageMenu_.clear();
  showsPageControls_ = data && data->isMultipageFile();
  if (showsPageControls_)
    for (std::int64_t i = 0; i < data->pageCount(); ++i) multipageMenu_.push_back(std::to_string(i + 1));
  refreshPageField();
  announce("multipageControls");
  updateWindowSize();
}

// The field counts pages from 1 and the document from 0, so typing 5 asks for page 4. Out of range
// numbers and the present page just restore the field, without a question to the user.
void ODImageWindowState::currentPageDidChange(std::int64_t typed) {
  auto data = imageDocumentData();
  if (!data || typed < 1 || typed == data->currentPage() + 1 || typed > data->pageCount()) {
    refreshPageField();
    return;
  }
  performPseudoClose([this](bool answer, const UserInfo& info) { return performSelectPageIfCan(answer, info); },
                     {{"selectPage", typed - 1}});
}

void ODImageWindowState::selectPage(std::int64_t tag) {
  auto data = imageDocumentData();
  if (!data || tag == data->currentPage()) return;
  // A page the document does not have is refused before anyone is asked to save.
  if (tag < 0 || tag >= data->pageCount()) {
    refreshPageField();
    return;
  }
  performPseudoClose([this](bool answer, const UserInfo& info) { return performSelectPageIfCan(answer, info); },
                     {{"selectPage", tag}});
}

bool ODImageWindowState::canFilePageUp() const {
  auto data = imageDocumentData();
  return data && data->currentPage() > 0;
}

bool ODImageWindowState::canFilePageDown() const {
  auto data = imageDocumentData();
  return data && data->currentPage() < data->pageCount() - 1;
}

void ODImageWindowState::filePageControl(int segment) {
  if (segment == 0) filePageUp();
  if (segment == 1) filePageDown();
}

// No check for the first or last page is needed here or in filePageDown: selectPage refuses a page
// outside the document.
void ODImageWindowState::filePageUp() {
  if (auto data = imageDocumentData()) selectPage(data->currentPage() - 1);
}

void ODImageWindowState::filePageDown() {
  if (auto data = imageDocumentData()) selectPage(data->currentPage() + 1);
}

// Runs with the answer of performPseudoClose. The data is fetched again because the document may
// have changed since the question. The field is refreshed on every path, so a refused page number
// does not stay in it, and the result decides whether the change count is cleared.
bool ODImageWindowState::performSelectPageIfCan(bool answer, const UserInfo& info) {
  bool result = false;
  auto data = imageDocumentData();
  const auto page = info.find("selectPage");
  if (answer && data && page != info.end()) {
    cleanupTexts();
    result = data->selectPage(page->second);
  }
  refreshPageField();
  return result;
}

// ---- Film ------------------------------------------------------------------------------------

std::string ODImageWindowState::currentFilmFrame() const {
  auto data = imageDocumentData();
  return data ? ofText(data->currentFilmFrame() + 1, data->filmFrameCount()) : std::string();
}

// A running film belongs to the previous data, so it is stopped before the controls are set up for
// the new.
void ODImageWindowState::setupFilmControls() {
  filmStopPlaying();
  auto data = imageDocumentData();
  showsFilmControls_ = data && data->isFilmFile();
  if (showsFilmControls_) announce("currentFilmFrame");
  announce("filmControls");
  updateWindowSize();
}

std::string ODImageWindowState::filmPlayButtonImage() const {
  return filmIsPlaying() ? "small_play_pause_bw" : "small_play_play_bw";
}

double ODImageWindowState::filmInterval() const {
  auto data = imageDocumentData();
  // A delay of 0 would re-arm a zero timer that keeps the main thread busy: at least
  // one tick between frames.
  const double delay = data ? data->filmDurationBetweenFrames() : 0;
  return delay >= kOneTick ? delay : kOneTick;
}

void ODImageWindowState::filmControl(int segment) {
  if (segment == 1)
    filmPlay();
  else if (segment == 0)
    filmPrevFrame();
  else
    filmNextFrame();
}

// Arms one shot; filmTimerDidFire arms the next, so a changed frame duration takes effect with the
// next frame. filmTimer_ also marks playback: it is 0 when the film is stopped.
void ODImageWindowState::armFilmTimer() {
  std::weak_ptr<bool> alive = alive_;
  filmTimer_ = timers_->schedule(filmInterval(), [this, alive] {
    if (!alive.expired()) filmTimerDidFire();
  });
}

void ODImageWindowState::filmStartPlaying() {
  // A timer still pending would otherwise keep firing beside the new one, with its id lost.
  if (filmTimer_) timers_->cancel(filmTimer_);
  armFilmTimer();
  announce("filmPlayButtonImage");
}

void ODImageWindowState::filmStopPlaying() {
  if (!filmTimer_) return;
  timers_->cancel(filmTimer_);
  filmTimer_ = 0;
  announce("filmPlayButtonImage");
}

void ODImageWindowState::filmPlay() {
  if (filmIsPlaying())
    filmStopPlaying();
  else
    filmStartPlaying();
}

// One beat of playback. While a modal window or a sheet is open the timer keeps running but the
// frame stays, so the film goes on by itself afterwards.
void ODImageWindowState::filmTimerDidFire() {
  if (!filmTimer_) return;
  const bool held = interfaceServices().hasModalWindow() || surface_->hasAttachedSheet();
  if (!held) {
    const std::uint64_t firing = filmTimer_;
    filmNextFrame();
    // The frame change may have stopped the film (a refused question).
    if (filmTimer_ != firing) return;
  }
  // Armed before the test for the end, because stopping has to cancel this new timer. A film of 10
  // frames that does not loop stops once frame 9, counted from 0, is shown.
  armFilmTimer();
  if (held) return;
  auto data = imageDocumentData();
  if (data && !data->isFilmLoop() && data->currentFilmFrame() >= data->filmFrameCount() - 1) filmStopPlaying();
}

void ODImageWindowState::filmNextFrame() {
  if (auto data = imageDocumentData()) filmSelectFrame(data->currentFilmFrame() + 1);
}

void ODImageWindowState::filmPrevFrame() {
  if (auto data = imageDocumentData()) filmSelectFrame(data->currentFilmFrame() - 1);
}

// The target is counted from 0 and passed on as it is; next and previous simply add or subtract
// one. The question is asked when the document wants it, and the frame then changes in
// performFilmSelectFrameIfCan.
void ODImageWindowState::filmSelectFrame(std::int64_t target) {
  auto data = imageDocumentData();
  if (!data) return;
  if (data->shouldCheckFilmBeforeChangingFrame()) {
    performPseudoClose(
        [this](bool answer, const UserInfo& info) { return performFilmSelectFrameIfCan(answer, info); },
        {{"selectFrame", target}});
    return;
  }
  selectFrameWithoutQuestion(target);
}

// Needs data, which filmSelectFrame has checked. Layers and texts are drawn into the present frame
// before the step, since afterwards they would land in the next one.
void ODImageWindowState::selectFrameWithoutQuestion(std::int64_t target) {
  auto data = imageDocumentData();
  if (data->countOfLayers() > 1) {
    ODUndoManager* undo = document_ ? document_->undoManager() : nullptr;
    // Merging is kept out of the undo history. Registration is switched on again only if it was
    // on, so a suspension made elsewhere stays in balance.
    const bool wasOn = undo && undo->isUndoRegistrationEnabled();
    if (wasOn) undo->disableUndoRegistration();
    mergeAllLayers();
    if (wasOn) undo->enableUndoRegistration();
  }
  if (hasTextToFlatten()) flattenAllTexts();
  cleanupTexts();
  data->doFilmSelectFrame(target);
}

bool ODImageWindowState::performFilmSelectFrameIfCan(bool answer, const UserInfo& info) {
  auto data = imageDocumentData();
  const auto frame = info.find("selectFrame");
  if (answer && data && frame != info.end()) {
    cleanupTexts();
    data->doFilmSelectFrame(frame->second);
  } else if (!answer) {
    // A refusal also ends playback; otherwise the timer would put the same question again at the
    // next frame.
    filmStopPlaying();
  }
  return answer;
}

// Replaces all layers by one visible layer made from them. If it cannot be made, the document
// stays unchanged. The upper indexes are removed first, so one layer remains throughout and index
// 0 can then be replaced.
void ODImageWindowState::mergeAllLayers() {
  auto data = imageDocumentData();
  if (!data || data->countOfLayers() < 2) return;
  ODLayerList all;
  for (std::uint64_t i = 0; i < data->countOfLayers(); ++i) all.push_back(data->objectInLayersAtIndex(i));
  std::shared_ptr<ODBitmapLayer> merged = data->newBitmapLayerFromLayers(all);
  if (!merged) return;
  merged->setVisible(true);
  std::vector<std::size_t> rest;
  for (std::size_t i = 1; i < all.size(); ++i) rest.push_back(i);
  data->removeLayersAtIndexes(rest);
  data->replaceObjectInLayersAtIndex(0, merged);
  data->setCurrentLayerIndex(0);
  data->updateImageContextInternal();
}

// A negative coordinate means that no pin is set; 0 is a valid position on the edge.
bool ODImageWindowState::hasValidPin() const {
  const CGPoint pin = imageView_->pinPoint();
  return pin.x >= 0 && pin.y >= 0;
}

CGPoint ODImageWindowState::pinPoint() const { return imageView_->pinPoint(); }
void ODImageWindowState::clearPinPoint() { imageView_->clearPinPoint(); }

// ---- Special modes ---------------------------------------------------------------------------

bool ODImageWindowState::isSpecialModeTurnedOn() const {
  auto data = imageDocumentData();
  const std::int32_t kind = data ? data->specialToolKind() : 0;
  return kind != 0 && kind != -1;
}

// Both keys are computed from the document's kind, so they are announced here by hand.
void ODImageWindowState::setSpecialToolKind(std::int32_t kind) {
  if (auto data = imageDocumentData()) data->setSpecialToolKind(kind);
  announce("isSpecialModeTurnedOff");
  announce("isSpecialModeTurnedOn");
}

// Navigation stays possible in the image filter (9) and adjust (10) modes. The data can be used
// unchecked here, because a mode is on only when there is data.
bool ODImageWindowState::allowNextPrev() const {
  if (!isSpecialModeTurnedOn()) return true;
  const std::int32_t kind = imageDocumentData()->specialToolKind();
  return kind == 9 || kind == 10;
}

std::string ODImageWindowState::titleForSpecialMode() const {
  auto data = imageDocumentData();
  switch (data ? data->specialToolKind() : 0) {
    case 1: case 3: case 6: case 7: return localizedText("Rotation");
    case 4: return localizedText("Red Eye Pro");
    case 5: return localizedText("Unskew");
    case 8: return localizedText("White Point");
    case 9: return localizedText("Image Filters");
    case 10: return localizedText("Adjust");
    case 11: return localizedText("Transform");
    default: return "";
  }
}

std::optional<std::string> ODImageWindowState::subtitleForSpecialMode() const {
  auto data = imageDocumentData();
  switch (data ? data->specialToolKind() : 0) {
    case 5: return localizedText("Press the alt key to set the points directly in order 1 to 4");
    case 8: return localizedText("Click on the point in the image");
    default: return std::nullopt;
  }
}

// Kind 11 shares the unskew bar with kind 5; unskewInfoForSpecialMode supplies the text that tells
// them apart. Modes that need nothing but a way out get the cancel bar.
ODModeTitleBar ODImageWindowState::titleViewForSpecialMode() const {
  auto data = imageDocumentData();
  switch (data ? data->specialToolKind() : 0) {
    case 1: case 3: case 4: case 6: case 7: case 8: return ODModeTitleBar::cancel;
    case 5: case 11: return ODModeTitleBar::unskew;
    case 9: return ODModeTitleBar::filter;
    case 10: return ODModeTitleBar::brightnessContrast;
    default: return ODModeTitleBar::none;
  }
}

std::optional<std::string> ODImageWindowState::unskewInfoForSpecialMode() const {
  auto data = imageDocumentData();
  switch (data ? data->specialToolKind() : 0) {
    case 5: return std::string();
    case 11: return localizedText("(press command key to rotate)");
    default: return std::nullopt;
  }
}

// Unskew and filters count as changed as soon as they run. Adjust asks its hook, and without one
// reports no changes. A layer transform works with its own fresh undo manager, so anything that
// can be undone was done in the mode.
bool ODImageWindowState::specialModeHasChangesToApply() const {
  if (!isSpecialModeTurnedOn()) return false;
  switch (imageDocumentData()->specialToolKind()) {
    case 5: case 9: return true;
    case 10: return adjustHasChanges_ && adjustHasChanges_();
    case 11: {
      ODUndoManager* undo = document_ ? document_->undoManager() : nullptr;
      return undo && undo->canUndo();
    }
    default: return false;
  }
}

void ODImageWindowState::updateWithFilterOutputImage(CIImageRef image, bool useBackground) {
  imageView_->setOutputFilterImage(std::move(image), useBackground);
}

CGImageRef ODImageWindowState::newFilterOutputImage() { return imageView_->newFilterOutputImage(); }

bool ODImageWindowState::hasEmbeddedPath() const {
  auto data = imageDocumentData();
  return data && data->embeddedPathCount() != 0;
}

// ---- Text objects ----------------------------------------------------------------------------

void ODImageWindowState::cleanupTexts() {
  editedText_.reset();
  editedTextIndex_ = -1;
  textArray_.clear();
  announce("textArray");
}

void ODImageWindowState::removeAllTexts() {
  while (!textArray_.empty()) textArray_.pop_back();
  editedText_.reset();
  editedTextIndex_ = -1;
  // The texts typed on the canvas live in the document's list.
  if (auto data = imageDocumentData())
    if (const std::shared_ptr<ODTextList> texts = data->textObjects(); texts && !texts->empty()) texts->clear();
  announce("textArray");
}

// The document's texts that are not also in textArray_, compared by object and not by content, so
// that flattening does not draw a shared one twice.
std::vector<std::shared_ptr<ODText>> ODImageWindowState::documentTexts() const {
  std::vector<std::shared_ptr<ODText>> out;
  auto data = imageDocumentData();
  const std::shared_ptr<ODTextList> texts = data ? data->textObjects() : nullptr;
  if (!texts) return out;
  for (const std::shared_ptr<ODText>& text : *texts)
    if (text && std::find(textArray_.begin(), textArray_.end(), text) == textArray_.end()) out.push_back(text);
  return out;
}

bool ODImageWindowState::hasTextToFlatten() const {
  return editedText_ || !textArray_.empty() || !documentTexts().empty();
}

// Draws the visible texts into the pixels but removes none of them; the caller does that
// afterwards. The text being edited stands in for its stored copy, or is drawn on its own when it
// has no place in the array (index -1).
void ODImageWindowState::flattenAllTextsWithUndo(bool withUndo) {
  auto data = imageDocumentData();
  if (!data) return;
  const bool antialias = ODUserDefaults::antialias();
  bool first = true;
  const auto draw = [&](const ODText& text) {
    ODDocumentData* document = data->docData().get();
    // The first text drawn records the step that undoes the whole flattening.
    if (withUndo && first)
      registerUndoStep(ODImageDocumentDataBridge::sharedContext(), document, kUndoActionDraw, kUndoPixels, true);
    first = false;
    if (!text.attributedString()) return;
    const CGRect r = text.rectWithoutMargins();
    drawTextIntoDocument(document, *text.attributedString(), data->isEraseBackground(), data->toolBackColor(),
                         data->toolForeColor(), antialias, text.angle(), r.origin.x, r.origin.y, r.size.width,
                         r.size.height);
  };
  // From the last to the first, so that the first text ends up on top. The signed index makes an
  // empty array start at -1 and skip the loop.
  for (std::int64_t i = std::int64_t(textArray_.size()) - 1; i >= 0; --i) {
    const std::shared_ptr<ODText>& text = (i == editedTextIndex_ && editedText_) ? editedText_ : textArray_[i];
    if (text && text->isVisible()) draw(*text);
  }
  if (editedTextIndex_ == -1 && editedText_) draw(*editedText_);
  // The canvas's texts, back to front: the first of the list lies on top.
  const std::vector<std::shared_ptr<ODText>> canvas = documentTexts();
  for (auto it = canvas.rbegin(); it != canvas.rend(); ++it)
    if ((*it)->isVisible()) draw(**it);
  // The flag doubles as a sign that no text was drawn, in which case the image needs no refresh.
  if (!first) data->updateImageContextInternal();
}

// True means the caller may go on: there was no text, or it has been flattened. Any answer but the
// default button gives false and changes nothing. The texts are removed after drawing, or they
// would appear twice.
bool ODImageWindowState::flattenTextIfAvailable() {
  if (!hasTextToFlatten()) return true;
  ODAlertRequest question;
  question.message = localizedText(
      "The image contains text objects. The text objects have to be flattened before a scale or other change of the "
      "image size.");
  question.defaultButton = localizedText("Flatten");
  question.alternateButton = localizedText("Cancel");
  if (document_) question.hostWindow = document_->windowControllers().empty()
                                           ? nullptr
                                           : document_->windowControllers().front()->hostWindow();
  if (interfaceServices().alert(question) != kODAlertDefaultReturn) return false;
  flattenAllTextsWithUndo(true);
  removeAllTexts();
  return true;
}

// Despite its name it copies from the window to the document: the text being edited and its index
// are handed to the data.
void ODImageWindowState::fetchEditedTextObject() {
  auto data = imageDocumentData();
  if (!data) return;
  data->setEditedText(editedText_);
  data->setEditedTextIndex(editedTextIndex_);
}

}  // namespace od
