// The rules of an image window without its widgets: the binding of the document's data
// to the image view, the title, the zoom through the 19 steps and the zoom commands,
// the standard frame and the minimum width of the window, pages and film frames with
// the pseudo close that asks to save first, the state of the special modes and the
// flattening of text objects. The window's widgets forward to it and follow its
// announcements; tests drive it with a fake window, fake screens and a fake timer.
//
// Coordinates of window frames and screens are screen points with y growing upward
// (the window's top edge is its maximum y). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/CoreImage/CoreImage.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Views/ImageViews/ODImageViewDelegate.h"

namespace od {

class ODImageDocument;
class ODImageView;
class ODText;

// ---- The zoom steps -----------------------------------------------------------------

inline constexpr int kODImageScaleGradationMinimum = 0;
inline constexpr int kODImageScaleGradationMaximum = 18;
/// The step's percentage; a step outside 0 to 18 is taken as the nearer end.
double imageScaleStepPercent(int step);
/// The fractional step of a percentage: an exact step gives its index, a scale between
/// two steps a fraction below the upper one, under 5 % a value between -1 and 0, above
/// 5000 % the last step.
double imageScaleGradationForPercent(double percent);
/// "%.0lf%%" from 80 % on, else "%.1lf%%".
std::string imageScaleText(double factor);

// ---- Full screen ----------------------------------------------------------------------

/// The picture's size fitted into the bounds (enlarged as well as reduced).
CGSize fullScreenImageSize(CGSize bounds, CGSize image);
/// The fitted size centred on the bounds, not rounded.
CGRect fullScreenImageRect(CGRect bounds, CGSize image);

// ---- What the rules need of the window -------------------------------------------------

struct ODScreenInfo {
  std::uint32_t displayID = 0;
  CGRect frame{};
  CGRect visibleFrame{};
};

/// The widths of the bottom bar's controls that decide the window's minimum width; none
/// for a control that is hidden (or missing).
struct ODBottomBarWidths {
  std::optional<double> pageContainer, filmContainer, positionField, unitsPopup;
};

class ODImageWindowSurface {
 public:
  virtual ~ODImageWindowSurface() = default;
  /// The screens, the main screen first.
  virtual std::vector<ODScreenInfo> screens() const = 0;
  virtual CGRect windowFrame() const = 0;
  virtual void setWindowFrame(CGRect frame, bool animate) = 0;
  virtual CGSize windowMinSize() const = 0;
  virtual void setContentMinWidth(double width) = 0;
  virtual bool isInFullScreenMode() const { return false; }
  /// The frame size of the scroll view that holds the image view (rulers included).
  virtual CGSize scrollViewSize() const = 0;
  virtual bool rulersVisible() const { return false; }
  virtual double verticalRulerWidth() const { return 0; }
  virtual double horizontalRulerHeight() const { return 0; }
  virtual double scrollerWidth() const { return 15; }
  /// Backing pixels per point of the window's screen.
  virtual double backingScaleFactor() const { return 1; }
  virtual ODBottomBarWidths bottomBarWidths() const { return {}; }
  /// A sheet is attached to the window.
  virtual bool hasAttachedSheet() const { return false; }
  /// Scrolls the image view so that the rectangle (view points) is visible.
  virtual void scrollToVisibleRect(CGRect) {}
  virtual void invalidateRestorableState() {}
  /// Ends editing in the scale field and makes the image view the first responder.
  virtual void makeImageViewFirstResponder() {}
};

/// One-shot timers for the film: schedule answers an id (never 0) by which the timer is
/// cancelled. The default runs on the main queue's delayed calls.
class ODFilmTimerSource {
 public:
  virtual ~ODFilmTimerSource() = default;
  virtual std::uint64_t schedule(double seconds, std::function<void()> fire) = 0;
  virtual void cancel(std::uint64_t id) = 0;
};
std::shared_ptr<ODFilmTimerSource> mainQueueFilmTimerSource();

/// The title bar a special mode shows.
enum class ODModeTitleBar { none, cancel, unskew, filter, brightnessContrast };

// ---- The rules ------------------------------------------------------------------------

class ODImageWindowState : public ODKeyValueObservable {
 public:
  /// The answers of a pseudo close's action: the page or frame to select.
  using UserInfo = std::map<std::string, std::int64_t>;
  using PseudoCloseAction = std::function<bool(bool answer, const UserInfo& info)>;

  ODImageWindowState(ODImageWindowSurface* surface, std::shared_ptr<ODImageView> imageView,
                     std::shared_ptr<ODFilmTimerSource> timers = mainQueueFilmTimerSource());
  ~ODImageWindowState() override;
  ODImageWindowState(const ODImageWindowState&) = delete;
  ODImageWindowState& operator=(const ODImageWindowState&) = delete;

  const std::shared_ptr<ODImageView>& imageView() const { return imageView_; }
  /// Replaces the film's timers (playback stops first).
  void setFilmTimers(std::shared_ptr<ODFilmTimerSource> timers) {
    filmStopPlaying();
    timers_ = std::move(timers);
  }
  /// The delegate the image view gets while data is bound (the window controller).
  void setImageViewDelegate(std::weak_ptr<ODImageViewDelegate> delegate) { viewDelegate_ = std::move(delegate); }

  // ---- Document and data -----------------------------------------------------------
  ODImageDocument* document() const { return document_; }
  /// Binds the document (none unbinds): the data with the initial zoom; the first
  /// document also fits the window.
  void setDocument(ODImageDocument* document);
  /// The current document's data, asked of the document every time.
  std::shared_ptr<ODImageDocumentDataBridge> imageDocumentData() const;
  /// Binds the document's data again; with adjust the data first takes the initial
  /// zoom for the room the primary screen leaves.
  void updateDocumentData(bool adjust = true);
  bool isNibLoaded() const { return isNibLoaded_; }
  /// The screen of "ODDocumentPrimaryMonitor", else the main screen.
  ODScreenInfo primaryScreen() const;
  /// The display name with its colour suffix and " in 3D".
  std::string windowTitleForDocumentDisplayName(const std::string& displayName) const;
  /// The backing scale changed from the old one: a running full-screen preview restarts.
  void windowDidChangeBackingProperties(double oldScaleFactor);
  /// Observers off, running modes ended.
  void windowWillClose();

  /// Asks the document what closing would ask, then runs the action with the answer;
  /// when the action answers YES the document's changes count as saved.
  void performPseudoClose(PseudoCloseAction action, UserInfo info);

  // ---- Zoom --------------------------------------------------------------------------
  double imageScale() const;
  /// Clamped to 5..5000 %; both factors; the scale text is refreshed on the next pass.
  void setImageScale(double factor);
  std::string imageScaleAsPercent() const;
  void setImageScaleAsPercent(const std::string& text);
  double imageScaleGradation() const;
  /// Rounded to a step within 0..18 (a foreign step never reads past the table).
  void setImageScaleGradation(double step);
  bool canZoomIn() const;
  bool canZoomOut() const;
  void zoomIn();
  void zoomOut();
  /// Segment 0 zooms out, any other in.
  void zoomOutIn(int selectedSegment);
  /// The tag of a zoom menu item is its step.
  void zoomByPercents(int tag);
  void invalidateImageScale();
  /// (72 / horizontal dpi, 72 / vertical dpi); none for a resolution that is not positive.
  std::optional<CGPoint> originSizeZoom() const;
  void zoomAtOriginSize();
  CGRect availableScrollViewFrame() const;
  /// The factor that fits the image into the scroll view; none for an empty image.
  std::optional<double> windowSizeZoom() const;
  void zoomAtWindowSize();
  void zoomAtMaximumSize();
  /// Fits the selection into the room; nothing without a selection.
  void zoomSelection();
  /// Both factors set directly (the free scale dialogs' results).
  void zoomAtNonProportional(double xFactor, double yFactor);

  // ---- Window frame ----------------------------------------------------------------
  /// The frame the window's zoom button goes to; remembered as zoomedRect.
  CGRect windowWillUseStandardFrame(CGRect defaultFrame);
  bool windowShouldZoom(CGRect frame) const;
  /// The window's zoom: the standard frame, applied.
  void zoomWindow();
  /// Nothing when the window already has the standard frame's size.
  void fitWindowSizeToImage();
  CGRect zoomedRect() const { return zoomedRect_; }
  void windowDidResize();
  /// The minimum width from the visible bottom-bar controls; widens the window to it.
  void updateWindowSize();

  // ---- Pages -------------------------------------------------------------------------
  /// "%d of %d".
  std::string currentPage() const;
  bool showsPageControls() const { return showsPageControls_; }
  /// One title per page ("1", "2", ...), the tags being the page indexes.
  const std::vector<std::string>& multipageMenu() const { return multipageMenu_; }
  /// The page field's text and tag (the 0-based current page).
  const std::string& multipageFieldText() const { return multipageFieldText_; }
  std::int64_t multipageFieldTag() const { return multipageFieldTag_; }
  void setupMultipageControls();
  /// The 1-based page the user typed.
  void currentPageDidChange(std::int64_t typed);
  void selectPage(std::int64_t tag);
  bool canFilePageUp() const;
  bool canFilePageDown() const;
  void filePageControl(int segment);
  void filePageUp();
  void filePageDown();
  bool performSelectPageIfCan(bool answer, const UserInfo& info);

  // ---- Film --------------------------------------------------------------------------
  /// "%d of %d".
  std::string currentFilmFrame() const;
  bool showsFilmControls() const { return showsFilmControls_; }
  void setupFilmControls();
  bool filmIsPlaying() const { return filmTimer_ != 0; }
  /// "small_play_pause_bw" while playing, else "small_play_play_bw".
  std::string filmPlayButtonImage() const;
  /// The seconds the next timer waits: the film's delay, at least one tick (1/60 s).
  double filmInterval() const;
  void filmControl(int segment);
  void filmStartPlaying();
  void filmStopPlaying();
  void filmPlay();
  void filmTimerDidFire();
  void filmNextFrame();
  void filmPrevFrame();
  void filmSelectFrame(std::int64_t frame);
  bool performFilmSelectFrameIfCan(bool answer, const UserInfo& info);
  /// Merges the layers of the image into one (no undo step of its own).
  void mergeAllLayers();
  bool hasValidPin() const;
  CGPoint pinPoint() const;
  void clearPinPoint();

  // ---- Special modes ---------------------------------------------------------------
  bool isSpecialModeTurnedOn() const;
  bool isSpecialModeTurnedOff() const { return !isSpecialModeTurnedOn(); }
  void setSpecialToolKind(std::int32_t kind);
  bool allowNextPrev() const;
  std::string titleForSpecialMode() const;
  std::optional<std::string> subtitleForSpecialMode() const;
  ODModeTitleBar titleViewForSpecialMode() const;
  /// The info line of the unskew and transform title bar, as the mode's bar sets it.
  std::optional<std::string> unskewInfoForSpecialMode() const;
  bool specialModeHasChangesToApply() const;
  /// The adjust mode's container answers whether it has changes (none: it has none).
  void setAdjustModeChanges(std::function<bool()> hasChangesToApply) { adjustHasChanges_ = std::move(hasChangesToApply); }
  /// The filter output the image view shows, over the unfiltered image when asked.
  void updateWithFilterOutputImage(CIImageRef image, bool useBackground);
  CGImageRef newFilterOutputImage();
  bool hasEmbeddedPath() const;

  // ---- Text objects ------------------------------------------------------------------
  // The image view's text objects until the text tool keeps them in the view: the texts,
  // the text being edited (a copy) and its index (-1 for a new text not yet listed).
  std::vector<std::shared_ptr<ODText>>& textArray() { return textArray_; }
  std::shared_ptr<ODText> editedText() const { return editedText_; }
  std::int64_t editedTextIndex() const { return editedTextIndex_; }
  void setEditedText(std::shared_ptr<ODText> text, std::int64_t index) {
    editedText_ = std::move(text);
    editedTextIndex_ = index;
  }
  /// Ends editing and drops the texts.
  void cleanupTexts();
  void removeAllTexts();
  bool hasTextToFlatten() const;
  /// The texts of the document's list (those typed on the canvas) that textArray does not hold.
  std::vector<std::shared_ptr<ODText>> documentTexts() const;
  void flattenAllTexts() { flattenAllTextsWithUndo(false); }
  /// Draws every visible text into the image, last first, the edited one in its place
  /// and a new one last; one undo step when asked.
  void flattenAllTextsWithUndo(bool withUndo);
  /// Asks before a size change; false when the user cancels.
  bool flattenTextIfAvailable();
  void fetchEditedTextObject();

 private:
  void registerDocumentDataObservers(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  void unregisterDocumentDataObservers();
  void announce(const char* key);
  void announceScale();
  /// Both display factors and the restorable state.
  void setFactors(double x, double y);
  CGSize roomInBacking(CGSize points) const;
  void selectFrameWithoutQuestion(std::int64_t target);
  void refreshPageField();
  void armFilmTimer();

  ODImageWindowSurface* surface_;
  std::shared_ptr<ODImageView> imageView_;
  std::weak_ptr<ODImageViewDelegate> viewDelegate_;
  std::shared_ptr<ODFilmTimerSource> timers_;
  ODImageDocument* document_ = nullptr;
  std::weak_ptr<ODImageDocumentDataBridge> privateDocData_;
  std::vector<ODImageDocumentDataBridge::Token> dataTokens_;
  bool isNibLoaded_ = false;
  CGRect zoomedRect_{};
  std::uint64_t filmTimer_ = 0;
  bool showsPageControls_ = false;
  bool showsFilmControls_ = false;
  std::vector<std::string> multipageMenu_;
  std::string multipageFieldText_;
  std::int64_t multipageFieldTag_ = 0;
  PseudoCloseAction postPseudoCloseAction_;
  UserInfo postPseudoCloseUserInfo_;
  std::function<bool()> adjustHasChanges_;
  std::vector<std::shared_ptr<ODText>> textArray_;
  std::shared_ptr<ODText> editedText_;
  std::int64_t editedTextIndex_ = -1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace od
