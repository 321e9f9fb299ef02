// The slide show on screen: how each slide is presented (transition, slide timer), the
// user's steps, the pause, the chain of screens following the moves, and the key table.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"

namespace od {
namespace {

// The clock used until another one is installed. Time and delayed calls both come from the main
// queue, so a callback runs on the main thread and may touch the controller without a lock.
class MainQueueSlideClock final : public ODSlideShowClock {
 public:
  double now() override {
    return std::chrono::duration<double>(mainQueueNow().time_since_epoch()).count();
  }
  Id schedule(double seconds, std::function<void()> work) override {
    // Rounded to the nearest millisecond, with a negative delay treated as zero: 1.2346 s becomes
    // 1235 ms, and -0.5 s runs as soon as the queue gets to it.
    const auto ms = std::chrono::milliseconds(std::max<long long>(0, std::llround(seconds * 1000)));
    return performOnMainThreadAfterDelay(ms, std::move(work));
  }
  void cancel(Id id) override {
    // Zero stands for "no timer", as in the controller's timer slots, so cancelling an empty slot
    // does nothing.
    if (id) cancelDelayedCall(id);
  }
};

UserDefaults& presentationDefaults() { return UserDefaults::standardUserDefaults(); }

// A static inside a function is ready whenever it is first asked for, even during start-up of
// other statics. The pointer is only borrowed; nothing here deletes the clock.
ODSlideShowClock*& installedSlideClock() {
  static ODSlideShowClock* clock = nullptr;
  return clock;
}

ODSlideShowFileActions*& installedFileActions() {
  static ODSlideShowFileActions* actions = nullptr;
  return actions;
}

/// The first entry equal to the path; the count when there is none.
std::size_t firstIndexOf(const std::vector<std::string>& list, const std::string& path) {
  return static_cast<std::size_t>(std::find(list.begin(), list.end(), path) - list.begin());
}

/// The stretch of files from the index to the end.
std::vector<std::string> filesFrom(const std::vector<std::string>& files, std::size_t index) {
  // An iterator past the end would be undefined, so an index at or beyond the count gives an empty
  // list instead.
  if (index >= files.size()) return {};
  return {files.begin() + static_cast<std::ptrdiff_t>(index), files.end()};
}

}  // namespace

// Looked up on each call, so a newly installed clock serves the next request. Ids carry no mark of
// their clock, and a cancel goes to the clock installed at that moment; change clocks only while
// no timer is waiting.
ODSlideShowClock& ODSlideShowClock::current() {
  static MainQueueSlideClock mainQueue;
  return installedSlideClock() ? *installedSlideClock() : mainQueue;
}

// The caller keeps ownership and must keep the clock alive while it is installed. Null brings the
// main queue clock back.
void ODSlideShowClock::install(ODSlideShowClock* clock) { installedSlideClock() = clock; }

void ODSlideShowController::setFileActions(ODSlideShowFileActions* actions) { installedFileActions() = actions; }

// With nothing installed a plain base object answers, so callers never test for null.
ODSlideShowFileActions& ODSlideShowController::fileActions() {
  static ODSlideShowFileActions none;
  return installedFileActions() ? *installedFileActions() : none;
}

// ---- Presenting a slide -----------------------------------------------------------------

std::size_t ODSlideShowController::pickTransition() {
  const std::vector<std::size_t> ids = selectedTransitionIDs();
  // No selection means transition 0. The test also protects the next line, where size() - 1 would
  // wrap round to a huge number for an empty list.
  if (ids.empty()) return 0;
  // Both ends of the distribution are included: three selected ids give an index of 0, 1 or 2.
  return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(shuffleGenerator_)];
}

// Fills in presentation_ and the current movie, image and sound, but starts no timer;
// schedulePresentationTimers does that from the values left here. The clean-up calls come first
// because they still need the state of the slide that is leaving.
void ODSlideShowController::beginPresentation(const ODSlideCacheEntry& entry) {
  cancelPresentationTimers();
  cleanUpPreviousMovieView();
  // The show moved on under a zoom view: the zoomed state is where the transition starts.
  cleanUpZoomViewWithMakingFrame(true);
  // Set only after cleanUpPreviousMovieView, which reads the old value to decide whether there is
  // a movie view to take down.
  currentSlideIsMovie_ = entry.movie != nullptr;
  currentMovie_ = entry.movie;
  currentImage_ = entry.slideImage;
  // A movie has its own sound; another slide plays the sound file beside it. With the
  // setting off the current sound is left as it is.
  if (playsCorrespondingSoundFile())
    setCurrentSound(currentSlideIsMovie_ ? nullptr : soundForImageAtPath(entry.path));
  ODSlidePresentation p;
  // A slide with a sound stays at least as long as the sound.
  double shown = std::max(slideShowingInterval(), currentSound_ ? currentSound_->duration() : 0.0);
  // True from the second slide on. The transition is added to the showing time so that it does not
  // eat into it: a 5 s interval, an 8 s sound and a 2 s transition give 10 s.
  if (hasSlideView_) {
    p.transition = pickTransition();
    // A paused show still accepts steps; the tiny duration makes the new slide appear practically
    // at once instead of starting a transition.
    p.speed = isPaused ? 0.0001 : transitionInterval();
    if (!isPaused) shown += transitionInterval();
  } else {
    // The first slide fades in from the bare background, whatever the selection.
    p.transition = 0;
    p.fromBackground = true;
    p.speed = showHideInterval();
    shown += showHideInterval();
    hasSlideView_ = true;
  }
  // A movie slide has no slide timer: its end is the movie's end.
  p.displayTime = isPaused || currentSlideIsMovie_ ? 0 : shown;
  // A tenth of the display time, so 10 s allows 1 s. It becomes 0 together with the display time
  // when paused or on a movie.
  p.tolerance = p.displayTime * 0.1;
  presentation_ = p;
}

// Starts the clockwork for the slide that beginPresentation prepared, so it has to run after it.
void ODSlideShowController::schedulePresentationTimers() {
  ODSlideShowClock& clock = ODSlideShowClock::current();
  // Start and length are recorded before the pause test, since isCompositionFinished needs them
  // for a slide shown while paused too.
  compositionStartTime_ = clock.now();
  timeToFinishPlayingComposition_ = transitionInterval();
  transitionEnded_ = false;
  // A paused show gets neither timer; pauseOrPlaySlide sets the slide timer, or the movie's start,
  // when the show resumes.
  if (isPaused) return;
  if (!currentSlideIsMovie_)
    scheduleOwnTimer(presentation_.displayTime, &ODSlideShowController::slideTimer_,
                     &ODSlideShowController::slideTimerDidFire);
  // Needed for movies as well: transitionDidFinish is what starts the movie.
  scheduleOwnTimer(transitionInterval(), &ODSlideShowController::transitionTimer_,
                   &ODSlideShowController::transitionDidFinish);
}

// Runs a member function after a delay and keeps the timer's id in the given slot. It does not
// cancel a timer already there, but that one no longer matches the slot and so does nothing when
// due. The controller must be held by a shared_ptr, as the callback reaches it through a weak
// pointer and is dropped once the controller is gone.
void ODSlideShowController::scheduleOwnTimer(double seconds, ODSlideShowClock::Id ODSlideShowController::*slot,
                                             void (ODSlideShowController::*fire)()) {
  // A timer fires only while it is still the one in its slot: one that was due in the
  // same pass as the call that replaced or cancelled it does nothing.
  const auto mine = std::make_shared<ODSlideShowClock::Id>(0);
  const std::weak_ptr<ODSlideShowController> weak = weak_from_this();
  *mine = ODSlideShowClock::current().schedule(seconds, [weak, mine, slot, fire] {
    const auto c = weak.lock();
    if (c && (*c).*slot == *mine) ((*c).*fire)();
  });
  // The callback exists before its id is known, hence the shared cell filled in by schedule()'s
  // result. This relies on the clock calling back later, not from inside schedule().
  this->*slot = *mine;
}

// Empties the movie, slide and transition slots. The overlay's hide timer is left running during a
// show, because a change of slide must not keep the overlay on screen.
void ODSlideShowController::cancelPresentationTimers() {
  ODSlideShowClock& clock = ODSlideShowClock::current();
  if (moviePlaying_) clock.cancel(moviePlaying_);
  moviePlaying_ = 0;
  if (hideNavigationTimer_ && !isSlideShowRunning()) clock.cancel(hideNavigationTimer_);
  if (!isSlideShowRunning()) hideNavigationTimer_ = 0;
  if (slideTimer_) clock.cancel(slideTimer_);
  if (transitionTimer_) clock.cancel(transitionTimer_);
  slideTimer_ = transitionTimer_ = 0;
}

void ODSlideShowController::slideTimerDidFire() {
  logSlideShowDebugMessage("*slideTimerDidFire");
  // The slot is emptied first, because a non-zero value is read elsewhere as a timer still
  // waiting, for instance by updateCurrentSlide.
  slideTimer_ = 0;
  // Only mode 0 moves on by itself; in another mode the slide stays until the user steps.
  if (isSlideShowRunning() && changePictureMode() == 0) showNextSlide();
}

// The point where a slide comes to rest. A movie starts here and skips the rest; a picture gets
// its zoom view if Option is down, then the cursor, then its sound.
void ODSlideShowController::transitionDidFinish() {
  transitionTimer_ = 0;
  transitionEnded_ = true;
  if (currentSlideIsMovie_) {
    playMovie();
    return;
  }
  if (optionHeld_ && isSlideShowRunning()) {
    // Option held as the transition ends: the slide opens in the zoom view.
    cleanUpZoomViewWithMakingFrame(false);
    loadZoomView();
  }
  if (host_ && isSlideShowRunning()) host_->setShowsZoomCursor(*this, optionHeld_);
  if (currentSound_ && host_ && isSlideShowRunning()) {
    host_->playSound(*this, currentSound_);
    // Tells pauseOrPlaySlide whether there is a playing sound to pause and resume, or one that has
    // yet to be started.
    soundStarted_ = true;
  }
}

// Looks beside the picture for a sound of the same name, in the order wav, mp3, m4a. The first
// that exists and decodes wins: for photo.jpg, an unreadable photo.wav is passed over and
// photo.mp3 is tried.
std::shared_ptr<const ODSlideSound> ODSlideShowController::soundForImageAtPath(const std::string& path) {
  if (path.empty()) return nullptr;
  const std::filesystem::path base = std::filesystem::path(path);
  for (const char* extension : {"wav", "mp3", "m4a"}) {
    std::filesystem::path candidate = base;
    candidate.replace_extension(extension);
    std::error_code ec;
    // The error_code form reports a failed lookup as "not a file" rather than throwing, so an
    // unreachable folder just means no sound.
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    std::optional<DecodedSound> pcm = decodeSoundFile(candidate.string());
    if (!pcm) continue;
    auto sound = std::make_shared<ODSlideSound>();
    sound->path = candidate.string();
    sound->pcm = std::move(*pcm);
    return sound;
  }
  return nullptr;
}

void ODSlideShowController::setCurrentSound(std::shared_ptr<const ODSlideSound> sound) {
  // Compares the objects, not the paths. soundForImageAtPath builds a new object each time, so a
  // slide shown again gets its sound from the start, while null after null does nothing.
  if (sound == currentSound_) return;
  // The old sound is stopped before it is replaced, and soundStarted_ falls back to false since
  // the new one has not been played yet.
  if (currentSound_ && host_) host_->stopSound(*this);
  currentSound_ = std::move(sound);
  soundStarted_ = false;
}

// Called directly when the transition ends and by the moviePlaying_ timer after a pause; the slot
// is emptied for the second case. The conditions are tested again because the show may have
// changed while the timer waited.
void ODSlideShowController::playMovie() {
  moviePlaying_ = 0;
  if (isSlideShowRunning() && currentSlideIsMovie_ && currentMovie_ && host_) host_->playMovie(*this, currentMovie_);
}

void ODSlideShowController::unscheduleMoviePlaying() {
  if (moviePlaying_) ODSlideShowClock::current().cancel(moviePlaying_);
  moviePlaying_ = 0;
}

void ODSlideShowController::cleanUpPreviousMovieView() {
  unscheduleMoviePlaying();
  // The host is told before the flag and the movie are cleared, as the flag is what says a movie
  // view exists.
  if (currentSlideIsMovie_ && host_) host_->cleanUpMovieView(*this);
  currentSlideIsMovie_ = false;
  currentMovie_.reset();
}

// Does for a movie what slideTimerDidFire does for a picture, under the same mode. The pause is
// tested here too, since a movie's end does not come from a timer that the pause cancels.
void ODSlideShowController::movieDidEnd() {
  if (!isSlideShowRunning() || !currentSlideIsMovie_) return;
  if (changePictureMode() == 0 && !isPaused) showNextSlide();
}

// The flag is set by the transition timer. The time test covers the cases without that timer: a
// slide shown while paused, and a transition resumed after a pause.
bool ODSlideShowController::isCompositionFinished() const {
  return transitionEnded_ ||
         ODSlideShowClock::current().now() - compositionStartTime_ > timeToFinishPlayingComposition_;
}

// ---- The top toolbar --------------------------------------------------------------------

void ODSlideShowController::setUpToolbar() {
  if (!isShared || !host_) return;
  host_->createToolbar(*this);
  // Made above the top edge; with auto-hide it stays there until the pointer comes,
  // otherwise it slides in at once and stays.
  if (autohidesToolbar()) {
    // The flag is set to the opposite of the wanted state, because hideToolbar and showToolbar
    // return early when the toolbar already seems to be there.
    toolbarShown_ = true;
    hideToolbar();
  } else {
    toolbarShown_ = false;
    showToolbar();
  }
}

void ODSlideShowController::showToolbar() {
  if (!isShared || toolbarShown_ || !host_ || !isSlideShowRunning()) return;
  host_->moveToolbar(*this, true);
  toolbarShown_ = true;
}

void ODSlideShowController::hideToolbar() {
  // Without auto-hide the toolbar is never moved away, whoever calls this.
  if (!autohidesToolbar() || !toolbarShown_ || !host_) return;
  host_->moveToolbar(*this, false);
  toolbarShown_ = false;
}

void ODSlideShowController::mouseEnteredToolbarArea() {
  if (allowsNavigationAndEditing() && isSlideShowRunning()) showToolbar();
}

// Centred across the window, with y growing downwards. For a window 1000 wide at (0, 0) and a
// toolbar of 400 by 50, shown gives (300, 0) and hidden gives (300, -50).
CGPoint ODSlideShowController::toolbarOrigin(CGSize toolbar, const CGRect& window, bool shown) {
  return CGPointMake(window.origin.x + (window.size.width - toolbar.width) * 0.5,
                     shown ? window.origin.y : window.origin.y - toolbar.height);
}

// ---- The Option key and gestures --------------------------------------------------------

void ODSlideShowController::flagsChanged(bool option) {
  // Remembered before the running test and even during a transition. loadZoomView refuses until
  // the transition has ended, and transitionDidFinish then uses this value to open the zoom view
  // late.
  optionHeld_ = option;
  if (!isSlideShowRunning()) return;
  if (option)
    loadZoomView();
  else if (zoomViewOpen_ && !(host_ && host_->isZoomViewAboveMinZoom(*this)))
    cleanUpZoomViewWithMakingFrame(false);
  if (isCompositionFinished() && host_) host_->setShowsZoomCursor(*this, option);
}

void ODSlideShowController::magnify(double magnification) {
  if (!isSlideShowRunning()) return;
  // Has no effect when the view is already open, and may leave it closed, which is why the flag is
  // tested before the command is sent.
  loadZoomView();
  if (zoomViewOpen_ && host_)
    host_->zoomViewCommand(*this, magnification > 0 ? ODSlideZoomCommand::zoomIn : ODSlideZoomCommand::zoomOut);
}

void ODSlideShowController::rotateGesture(double rotation) {
  if (!isSlideShowRunning() || rotation == 0) return;
  // The same kinds as the letter keys: a negative rotation turns right to left as L does (0), a
  // positive one as R does (2).
  fileActions().rotateWithKind(*this, rotation < 0 ? 0 : 2);
}

void ODSlideShowController::touchesBegan(std::size_t touching) {
  if (!isSlideShowRunning() || touching != 2) return;
  loadZoomView();
  if (host_) host_->setShowsZoomCursor(*this, false);
}

void ODSlideShowController::touchesEnded() {
  // A view zoomed in beyond its minimum stays open, so lifting the fingers does not lose the
  // enlarged part. One at its minimum, or without a host, closes.
  if (zoomViewOpen_ && !(host_ && host_->isZoomViewAboveMinZoom(*this))) cleanUpZoomViewWithMakingFrame(false);
}

std::optional<double> ODSlideShowController::zoomMinimumForPicture(double width, double height, double areaWidth,
                                                                  double areaHeight) const {
  // Only a picture smaller than the area in both directions gets a minimum here; an equal width or
  // height is enough for none. The size tests also keep the divisions below from dividing by zero.
  if (!(areaWidth > width && areaHeight > height) || width <= 0 || height <= 0) return std::nullopt;
  const ODSlideScale scale = slideGenInfo.imageScaleWithSize(width, height, areaWidth, areaHeight);
  // The share of the area the slide's picture covers, taken back to the picture's own
  // size: zooming out stops where the slide showed it.
  const double ofArea = std::max(scale.x * width / areaWidth, scale.y * height / areaHeight);
  // Take a picture of 1000 by 500 in an area of 2000 by 2000. At scale 1 it covers max(0.5, 0.25)
  // = 0.5 of the area, times min(2, 4) = 2, giving 1. At scale 2 the result is 2.
  return ofArea * std::min(areaWidth / width, areaHeight / height);
}

// ---- Steps ------------------------------------------------------------------------------

void ODSlideShowController::prepareStep(const char* logLine) {
  // Cancelled before anything else, so that a timer about to fire cannot add a second step to the
  // user's own.
  if (slideTimer_) ODSlideShowClock::current().cancel(slideTimer_);
  slideTimer_ = 0;
  // The movie's frame on screen becomes the slide the next one comes from.
  cleanUpPreviousMovieView();
  cleanUpZoomViewWithMakingFrame(true);
  // The sound ends with the step itself, also when the setting for sounds beside pictures is off
  // and beginPresentation would leave it alone.
  setCurrentSound(nullptr);
  logSlideShowDebugMessage("%s", logLine);
}

// Moves to the next slide, in playing order or, with sortedOrder on a shuffled show, in the sorted
// list's order. repeatIgnoringPrefs wraps at the end regardless of the repeat setting. The
// following screen is moved last, so a step runs down the chain one controller at a time.
void ODSlideShowController::stepForward(bool sortedOrder, bool repeatIgnoringPrefs) {
  if (!isSlideShowRunning()) return;
  prepareStep("*nextSlide key pressed");
  if (!files.empty()) {
    std::size_t index;
    if (sortedOrder && shuffled && !sortedFiles.empty()) {
      const std::optional<std::string> current = currentItemPath();
      const std::size_t at = current ? firstIndexOf(sortedFiles, *current) : sortedFiles.size();
      // The last file, or one not in the sorted list, is followed by the first. With sorted files
      // a, b, c and playing order c, a, b, a step from a finds b, which is index 2 in files.
      const std::string& successor = at + 1 < sortedFiles.size() ? sortedFiles[at + 1] : sortedFiles.front();
      index = firstIndexOf(files, successor);
    } else {
      index = currentSlideIndex_ == kODSlideNotFound ? 0 : currentSlideIndex_ + 1;
    }
    if (index >= files.size()) {
      if (repeatsSlideShow() || repeatIgnoringPrefs) {
        index = 0;
      } else {
        const Ptr next = nextApplicableController();
        // At the end without repeat the show stops and the method returns, so no overlay comes up
        // and the next screen is not stepped.
        stopSlideShow(!(next && next->isSlideShowRunning()) && shouldDarkenAllScreens());
        return;
      }
    }
    if (remainedFiles.empty()) reloadFilesListIfNecessary();
    // The remaining files start with the slide being shown: index 2 of 5 leaves three entries.
    remainedFiles = filesFrom(files, index);
    setCurrentSlideIndex(index);
    showCurrentSlide();
  }
  showNavigationWindow();
  updateNavigationTimer();
  const Ptr next = nextApplicableController();
  if (next && next->isSlideShowRunning()) {
    // With the value 3 the next screen's slide is worked out from this screen's index; otherwise
    // it makes the same step in its own list.
    if (presentationDefaults().integerForKey("ODSlideShowNextScreenImage") == 3)
      next->showSlideWithIndex(nextScreenSlideIndexForSlideIndex(currentSlideIndex_));
    else
      next->stepForward(sortedOrder, repeatIgnoringPrefs);
  }
}

void ODSlideShowController::stepBackward(bool sortedOrder) {
  if (!isSlideShowRunning()) return;
  prepareStep("*prevSlide key pressed");
  if (!files.empty()) {
    std::size_t index;
    if (sortedOrder && shuffled && !sortedFiles.empty()) {
      const std::optional<std::string> current = currentItemPath();
      const std::size_t at = current ? firstIndexOf(sortedFiles, *current) : sortedFiles.size();
      // Before the first file comes the last one, and a current file missing from the sorted list
      // also leads to the last.
      const std::string& before = at == 0 || at >= sortedFiles.size() ? sortedFiles.back() : sortedFiles[at - 1];
      index = firstIndexOf(files, before);
    } else {
      // Stepping back always wraps, whatever the repeat setting.
      index = currentSlideIndex_ == 0 || currentSlideIndex_ >= files.size() ? files.size() - 1 : currentSlideIndex_ - 1;
    }
    // After a wrap to the last slide only that slide remains; from index 3 of 5 the step goes to 2
    // and leaves three files.
    remainedFiles = filesFrom(files, index);
    setCurrentSlideIndex(index);
    showCurrentSlide();
  }
  showNavigationWindow();
  updateNavigationTimer();
  const Ptr next = nextApplicableController();
  if (next && next->isSlideShowRunning()) next->stepBackward();
}

void ODSlideShowController::showSlideWithIndex(std::size_t index) {
  // A request for the slide already showing ends here and is not passed on to the next screen, so
  // repeated updates cost nothing and do not restart the timer.
  if (!isSlideShowRunning() || index == currentSlideIndex_) return;
  // Past the end means the first slide, not a remainder: index 7 of 5 files shows 0.
  if (index >= files.size() && repeatsSlideShow()) index = 0;
  if (index >= files.size()) {
    stopSlideShow(true);
    return;
  }
  if (slideTimer_) ODSlideShowClock::current().cancel(slideTimer_);
  slideTimer_ = 0;
  remainedFiles = filesFrom(files, index);
  setCurrentSlideIndex(index);
  showCurrentSlide();
  showNavigationWindow();
  updateNavigationTimer();
  const Ptr next = nextApplicableController();
  if (next && next->isSlideShowRunning()) next->showSlideWithIndex(nextScreenSlideIndexForSlideIndex(index));
}

void ODSlideShowController::updateSlideOnSecondScreen(std::size_t index) {
  const Ptr next = nextApplicableController();
  if (next && next->isSlideShowRunning()) next->showSlideWithIndex(index);
}

// Switches between paused and playing. The next screen is switched in turn, not set to a given
// state, so the screens stay together only if they agreed beforehand.
void ODSlideShowController::pauseOrPlaySlide() {
  if (!isSlideShowRunning()) return;
  logSlideShowDebugMessage("*pausePlaySlide key pressed");
  ODSlideShowClock& clock = ODSlideShowClock::current();
  // Cancelled both ways: a paused show must not advance, and resuming starts a new timer below.
  if (slideTimer_) clock.cancel(slideTimer_);
  slideTimer_ = 0;
  isPaused = !isPaused;
  if (isPaused) {
    // What is left of the transition is kept, so that resuming finishes it first.
    timeToFinishPlayingComposition_ =
        std::max(0.0, timeToFinishPlayingComposition_ - (clock.now() - compositionStartTime_));
    if (transitionTimer_) clock.cancel(transitionTimer_);
    transitionTimer_ = 0;
    unscheduleMoviePlaying();
    if (currentSound_ && soundStarted_ && host_) host_->pauseSound(*this);
    if (host_) host_->setPresentationPaused(*this, true);
    if (currentSlideIsMovie_ && host_) host_->pauseMovie(*this);
  } else {
    // The count starts again from now, so another pause subtracts only the time since this resume:
    // with 1.5 s left and a pause after 1 s, 0.5 s remains.
    compositionStartTime_ = clock.now();
    if (currentSound_ && host_) {
      // A sound paused before its transition ended starts now, from its beginning.
      if (soundStarted_)
        host_->resumeSound(*this);
      else
        host_->playSound(*this, currentSound_);
      soundStarted_ = true;
    }
    if (host_) host_->setPresentationPaused(*this, false);
    if (currentSlideIsMovie_) {
      // The movie waits for the rest of the transition and then goes through playMovie. It has no
      // slide timer, so the code below is skipped, but the next screen still has to be resumed
      // before returning.
      scheduleOwnTimer(timeToFinishPlayingComposition_, &ODSlideShowController::moviePlaying_,
                       &ODSlideShowController::playMovie);
      const Ptr next = nextApplicableController();
      if (next && next->isSlideShowRunning()) next->pauseOrPlaySlide();
      return;
    }
    // The slide gets its full showing time again plus the unfinished transition. With a 5 s
    // interval and a 2 s transition paused after 0.5 s, that is 5 + 1.5 = 6.5 s, with a tolerance
    // of 0.65 s.
    const double interval = slideShowingInterval() + timeToFinishPlayingComposition_;
    presentation_.displayTime = interval;
    presentation_.tolerance = interval * 0.1;
    scheduleOwnTimer(interval, &ODSlideShowController::slideTimer_, &ODSlideShowController::slideTimerDidFire);
  }
  showNavigationWindow();
  updateNavigationTimer();
  const Ptr next = nextApplicableController();
  if (next && next->isSlideShowRunning()) next->pauseOrPlaySlide();
}

void ODSlideShowController::showNavigationWindow() {
  // The overlay is the "Navigation toolbar" setting's: without it no overlay comes.
  if (isSlideShowRunning() && allowsNavigationAndEditing() && showsNavigationToolbar() && host_)
    host_->showNavigationWindow(*this, isPaused);
}

// Restarts the countdown that hides the overlay, so it goes five seconds after the last call. When
// the show is not running, the old timer is only cancelled.
void ODSlideShowController::updateNavigationTimer() {
  if (!allowsNavigationAndEditing()) return;
  ODSlideShowClock& clock = ODSlideShowClock::current();
  if (hideNavigationTimer_) clock.cancel(hideNavigationTimer_);
  hideNavigationTimer_ = 0;
  if (isSlideShowRunning())
    scheduleOwnTimer(5, &ODSlideShowController::hideNavigationTimer_,
                     &ODSlideShowController::updateNavigationTimerDidFire);
}

void ODSlideShowController::updateNavigationTimerDidFire() {
  hideNavigationTimer_ = 0;
  if (host_) host_->hideNavigationWindow(*this);
}

// Each movement restarts the five seconds, which keeps the overlay up while the pointer is in use.
void ODSlideShowController::mouseMoved() {
  showNavigationWindow();
  updateNavigationTimer();
}

void ODSlideShowController::windowWillClose() {
  // A window closing after the show has already ended must not stop it a second time.
  if (isSlideShowRunning()) stopSlideShow(true);
}

void ODSlideShowController::executeRedisplay() {
  if (!isSlideShowRunning()) return;
  // The settings are read again before the cache is emptied and the slide shown, because finished
  // slides are made with the settings of their time.
  slideGenInfo.refresh();
  clearSlideCache();
  showCurrentSlide();
}

void ODSlideShowController::updateSlideImage() {
  if (!isSlideShowRunning() || currentSlideIndex_ >= files.size()) return;
  // Unlike executeRedisplay this keeps the settings and remakes just the current file, for a
  // picture whose content has changed.
  clearSlideCache();
  reloadImage();
}

// Reads the current file again in the background and hands the result to updateCurrentSlide on the
// main thread. The timers are stopped meanwhile so the show does not move on from a slide being
// remade; updateCurrentSlide starts the slide timer again.
void ODSlideShowController::reloadImage() {
  const std::optional<std::string> path = currentItemPath();
  if (!isSlideShowRunning() || !path) return;
  if (slideTimer_) ODSlideShowClock::current().cancel(slideTimer_);
  slideTimer_ = 0;
  unscheduleMoviePlaying();
  const std::size_t index = currentSlideIndex_;
  ODSlideInfo slide = slideInfoForPath(*path, index);
  // An alias is read through its target, but the listed path stays the slide's identity in the
  // cache and in the check on return.
  const std::string readPath = isFileAliasAtPath(*path) ? resolvedPath(*path) : *path;
  const CGSize size = previewSize();
  const std::weak_ptr<ODSlideShowController> weak = weak_from_this();
  // The background work gets its own copies of the settings, slide and paths, so it never reads
  // the controller's members while the main thread changes them.
  ODSlideGenerationInfo settings = slideGenInfo;
  const std::string listed = *path;
  dispatchBackground(ODBackgroundPriority::normal, [weak, readPath, listed, index, size, slide = std::move(slide),
                                                    settings = std::move(settings)]() mutable {
    LeftOutFiles leftOut;
    std::shared_ptr<ODImageDocumentDataBridge> data = loadSlidePreview(readPath, size, &leftOut);
    if (data && settings.enhanceWithVelcronInSlideShow) optimizeImageDataWithVelcron(data);
    // Readable data gives a normal slide. With no data, files recorded as left out give the broken
    // picture slide, and otherwise the result is empty, which updateCurrentSlide takes as "keep
    // what is shown".
    std::optional<ODSlideCacheEntry> entry =
        data ? generateSlideInfoForImageData(data, slide, settings)
             : leftOut.empty() ? std::nullopt : brokenPictureSlide(slide, settings);
    // The decoded document is let go here, before the hop to the main thread, since the finished
    // entry is all that is needed from now on.
    data.reset();
    performOnMainThread([weak, listed, index, entry = std::move(entry)] {
      const auto show = weak.lock();
      if (!show || !show->isSlideShowRunning()) return;
      // If the user has moved to another slide meanwhile, only the cached entry is renewed and the
      // screen is left alone. Both index and path are compared, as a changed list can put another
      // file at the same index.
      show->updateCurrentSlide(entry, !(show->currentSlideIndex() == index && show->currentItemPath() == listed));
    });
  });
}

void ODSlideShowController::updateCurrentSlide(const std::optional<ODSlideCacheEntry>& slide, bool onlyCachedInfo) {
  if (!slide) {
    // The file could not be read again: the slide on screen stays, and a running show
    // goes on from it rather than waiting for a step by hand.
    if (!onlyCachedInfo && !isPaused && !currentSlideIsMovie_ && !slideTimer_)
      scheduleOwnTimer(slideShowingInterval(), &ODSlideShowController::slideTimer_,
                       &ODSlideShowController::slideTimerDidFire);
    return;
  }
  // A file may have more than one cache entry, so the loop goes on after a match.
  for (ODSlideCacheEntry& e : slidesCachedInfo_) {
    if (e.path != slide->path) continue;
    e.destinationSlide = slide->destinationSlide;
    // An empty new text does not wipe out the one already cached.
    if (!slide->metadata.string.empty()) e.metadata = slide->metadata;
    e.metadataInfo = slide->metadataInfo;
    e.slideImage = slide->slideImage;
    e.location = slide->location;
  }
  if (onlyCachedInfo) return;
  // The map keeps only a position the file still has.
  if (slide->metadataInfo)
    updateMetadataPalettes(slide->metadataInfo,
                           slide->location && slide->location->hasGPSCoordinate ? slide->location : nullptr);
  if (currentSlideIsMovie_) {
    // A movie slide keeps playing in its place; its first frame is what the cache renews.
    return;
  }
  currentImage_ = slide->slideImage;
  ODSlidePresentation p;
  // There is no transition this time, so the plain interval is used with nothing added for one.
  p.displayTime = isPaused ? 0 : slideShowingInterval();
  p.tolerance = p.displayTime * 0.1;
  presentation_ = p;
  if (host_) host_->presentSlide(*this, *slide);
  if (!isPaused)
    scheduleOwnTimer(slideShowingInterval(), &ODSlideShowController::slideTimer_,
                     &ODSlideShowController::slideTimerDidFire);
  showNavigationWindow();
  updateNavigationTimer();
  // The remade picture may have other dimensions, so an open zoom view needs its minimum worked
  // out again. The area is in pixels: 800 points at a backing scale of 2 count as 1600.
  if (zoomViewOpen_ && host_ && currentImage_) {
    const CGSize points = slideSize();
    const double scale = backingScaleFactor();
    if (const std::optional<double> minimum =
            zoomMinimumForPicture(double(CGImageGetWidth(currentImage_.get())),
                                  double(CGImageGetHeight(currentImage_.get())), points.width * scale,
                                  points.height * scale))
      host_->setZoomViewMinZoom(*this, *minimum);
  }
  // If the next screen already shows the matching slide, showSlideWithIndex returns at once and
  // the chain ends there.
  updateSlideOnSecondScreen(nextScreenSlideIndexForSlideIndex(currentSlideIndex_));
}

// ---- Input ------------------------------------------------------------------------------

void ODSlideShowController::removeEvents() {
  // Keys that queued up while the step was being carried out are thrown away, otherwise a held key
  // would keep the show moving after its release.
  const std::size_t dropped = host_ ? host_->removePendingKeyEvents(*this) : 0;
  for (std::size_t i = 0; i < dropped; ++i) std::fprintf(stderr, "[OD] keyboard event during slideshow discarded\n");
}

void ODSlideShowController::keyDown(const ODSlideKeyEvent& e) {
  using namespace slidekeys;
  const char16_t key = e.character;
  // An unset preference means one second, while a stored 0 stays 0; integerForKey alone could not
  // tell the two apart.
  const double advance = double(presentationDefaults().objectForKey("ODSlideshowAdvanceSeconds").isNull()
                                    ? 1
                                    : presentationDefaults().integerForKey("ODSlideshowAdvanceSeconds"));
  // With Command held, the arrows move within a movie instead of between slides. The time is kept
  // inside the movie: from 58 s of 60, 5 s forward gives 60, and from 3 s, 5 s back gives 0.
  if (e.command && currentSlideIsMovie_ && host_ && (key == kRight || key == kLeft)) {
    const auto [time, duration] = host_->movieTimeAndDuration(*this);
    if (key == kRight)
      host_->setMovieTime(*this, time + advance < duration ? time + advance : duration);
    else
      host_->setMovieTime(*this, time - advance <= 0 ? 0 : time - advance);
    // This path returns before the end of the method, so the key has to be remembered here as
    // well.
    lastKey_ = key;
    return;
  }
  switch (key) {
    case kRight:
    case kSpace:
      // A held forward key while the slide is still being made is swallowed.
      if (!(key == lastKey_ && generateImages())) stepForward(e.command, e.option);
      removeEvents();
      break;
    case kLeft:
      stepBackward(e.command);
      removeEvents();
      break;
    case kUp:
      pauseOrPlaySlide();
      break;
    case kPageUp:
      // Page Up and Page Down follow the sorted list even in a shuffled show, which the arrows do
      // only with Command.
      stepBackward(true);
      removeEvents();
      break;
    case kPageDown:
      // Page Down goes on past the end even when the show does not repeat.
      stepForward(true, true);
      removeEvents();
      break;
    case kBackspace:
    case kDelete:
      fileActions().moveToTrash(*this);
      break;
    case kTab:
      fileActions().hideShowFileList(*this);
      break;
    case kEscape:
      stopSlideShow(true);
      break;
    default: {
      const char16_t plain = e.plainCharacter;
      ODSlideShowFileActions& actions = fileActions();
      if (plain >= u'0' && plain <= u'9') {
        const int digit = plain - u'0';
        // The preference decides what digits do, but Command with a digit goes to the folder
        // shortcut under each setting.
        const long behaviour = static_cast<long>(presentationDefaults().integerForKey("ODKeyboardBehaviour"));
        if (e.command || behaviour == 2) {
          actions.moveFolderShortcut(*this, e);
        } else if (behaviour == 0) {
          // Digits 1 to 5 set the rating and 6 to 9 a label taken from the table, so 7 sets label
          // 5. Zero does both: it sets rating 0 and label 0.
          static constexpr int kLabels[10] = {0, 0, 0, 0, 0, 0, 6, 5, 2, 4};
          if (digit <= 5) actions.setRating(*this, digit);
          if (digit == 0 || digit >= 6) actions.setLabel(*this, kLabels[digit]);
        } else if (behaviour == 1) {
          // Here plain digits 0 to 7 choose labels, so 1 sets label 6, and Control with 0 to 5
          // sets the rating. Control with 6 or 7 still sets a label; 8 and 9 do nothing, which
          // keeps the index inside the table.
          static constexpr int kLabels[8] = {0, 6, 7, 5, 2, 4, 3, 1};
          if (e.control && digit <= 5)
            actions.setRating(*this, digit);
          else if (digit <= 7)
            actions.setLabel(*this, kLabels[digit]);
        }
        break;
      }
      // The turns by their letters: left, right, mirrored horizontally and vertically.
      static constexpr std::pair<char16_t, int> kTurns[] = {{u'L', 0}, {u'R', 2}, {u'H', 3}, {u'V', 4}};
      for (const auto& [letter, kind] : kTurns)
        if (plain == letter) actions.rotateWithKind(*this, kind);
      if (plain == u'C') {
        presentationDefaults().setBool(!presentationDefaults().boolForKey("ODSlideShowShowsMetadataOnSlide"),
                                       "ODSlideShowShowsMetadataOnSlide");
        // The cached slides were made under the old setting, so they are dropped and the current
        // one is made again.
        executeRedisplay();
      } else if (plain == u'E') {
        executeChangeFilename();
      } else if (plain == u'I') {
        actions.editIPTC(*this);
      } else if (plain == u'O') {
        actions.edit(*this);
      }
      // The zoom view's keys open it first (once the transition has ended).
      static constexpr std::pair<char16_t, ODSlideZoomCommand> kZoomKeys[] = {
          {u'+', ODSlideZoomCommand::zoomIn},    {u'=', ODSlideZoomCommand::zoomIn},
          {u'-', ODSlideZoomCommand::zoomOut},   {u'A', ODSlideZoomCommand::turnLeft},
          {u'S', ODSlideZoomCommand::turnRight}, {u'D', ODSlideZoomCommand::mirrorX},
          {u'F', ODSlideZoomCommand::mirrorY}};
      // Both characters are tested, since a sign such as plus may need Shift and then differs from
      // the plain character.
      for (const auto& [letter, command] : kZoomKeys)
        if (key == letter || plain == letter) {
          loadZoomView();
          if (zoomViewOpen_ && host_) host_->zoomViewCommand(*this, command);
          // One press must send one command: where Shift and = give plus, the key matches both the
          // + and = entries and would zoom in twice.
          break;
        }
      // The map keys: the file's position shown by the map service.
      if ((plain == u'G' || plain == u'J') && currentItemPath()) {
        double latitude = 0, longitude = 0;
        const std::string path = *currentItemPath();
        // A file without a readable position opens no map. The coordinates themselves serve only
        // this test, as the map calls are given the path.
        if (ODGPSBridge::getGPSFromFileAtPath(path, &latitude, &longitude)) {
          if (plain == u'G')
            ODGPSBridge::showInGoogleMapsFileAtPath(path);
          else
            ODGPSBridge::showInGoogleEarthFileAtPath(path);
        }
      }
    }
  }
  lastKey_ = key;
}

// ---- The navigation overlay's place -----------------------------------------------------

std::string ODSlideShowController::navigationWindowAutosaveName() {
  // Full screen and window shows remember separate places, under names ending in 1 and 0; "Frame"
  // is added to form the preference key.
  return std::string("ODSlideShowNavigationWindow") + (showsInFullScreen() ? "1" : "0");
}

void ODSlideShowController::saveNavigationWindowFrame(const CGRect& frame) {
  char text[160];
  // Written as {{10, 20}, {300, 80}}, the form navigationWindowOrigin reads back; change the two
  // together. %g keeps six significant digits, so 1234.567 is stored as 1234.57.
  std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", frame.origin.x, frame.origin.y, frame.size.width,
                frame.size.height);
  presentationDefaults().setObject(PropertyValue(std::string(text)), navigationWindowAutosaveName() + "Frame");
}

// Gives the remembered place if its text can be read in full, otherwise a default near the
// window's lower edge. y grows downwards here.
CGPoint ODSlideShowController::navigationWindowOrigin(CGSize size, const CGRect& visible, const CGRect& window) {
  const std::optional<std::string> stored = presentationDefaults().stringForKey(navigationWindowAutosaveName() + "Frame");
  double x = 0, y = 0, w = 0, h = 0;
  if (stored && std::sscanf(stored->c_str(), "{{%lf, %lf}, {%lf, %lf}}", &x, &y, &w, &h) == 4 &&
      std::isfinite(x) && std::isfinite(y)) {
    // The remembered place, pulled back inside the visible frame: the right and top
    // edges first, so a frame larger than the screen keeps its left and bottom on it.
    w = size.width;
    h = size.height;
    const double vx = visible.origin.x, vy = visible.origin.y;
    const double vr = vx + visible.size.width, vb = vy + visible.size.height;
    // With a visible frame from 0 to 1000, a stored x of 950 and a width of 200, the overlay
    // reaches 150 too far and moves to 800. The present size counts, not the stored one.
    if (x + w > vr) x -= x + w - vr;
    if (y < vy) y = vy;
    if (x < vx) x = vx;
    if (y + h > vb) y = vb - h;
    return CGPointMake(x, y);
  }
  const double above = presentationDefaults().boolForKey("ODSlideShowShowsMoveFolders") ? 30 : 10;
  // Centred and just above the bottom: in a window of 1000 by 800, an overlay of 400 by 100 goes
  // to (300, 690), or to (300, 670) when the move folders are shown.
  return CGPointMake(window.origin.x + (window.size.width - size.width) * 0.5,
                     window.origin.y + window.size.height - size.height - above);
}

// ---- The file list palette --------------------------------------------------------------

void ODSlideShowFileActions::hideShowFileList(ODSlideShowController& controller) {
  controller.executeHideShowFileList();
}

std::string ODSlideShowController::visibilityStateKeyForPalette(const std::string& paletteFrameName) {
  return paletteFrameName + "SlideShowVisibilityState";
}

void ODSlideShowController::updateFileListPalette() {
  // Refreshes a palette that is already open and never opens one; only the shared controller feeds
  // it.
  if (!host_ || !isShared || !host_->isFileListPaletteVisible()) return;
  host_->showFileListPalette(*this, files);
  if (currentSlideIndex_ < files.size()) host_->selectFileListRow(currentSlideIndex_);
}

void ODSlideShowController::executeHideShowFileList() {
  if (!host_ || !currentItemPath()) return;
  if (host_->isFileListPaletteVisible()) {
    // The selection is cleared before the palette goes, so that it does not come back with an old
    // row marked.
    host_->selectFileListRow(kODSlideNotFound);
    host_->hideFileListPalette();
    return;
  }
  host_->showFileListPalette(*this, files);
  host_->selectFileListRow(currentSlideIndex_);
}

// ---- The metadata and map palettes ---------------------------------------------------

void ODSlideShowController::metadataList() {
  if (!host_) return;
  if (host_->isMetadataListPaletteVisible()) {
    host_->hideMetadataListPalette();
    return;
  }
  // The palette opens on the slide on screen; without one it opens empty.
  std::shared_ptr<ODOrderedDictionary> info;
  // A slide that is not in the cache leaves the info null, the same as having no slide at all.
  if (const std::optional<std::string> path = currentItemPath())
    for (const ODSlideCacheEntry& e : slidesCachedInfo_)
      if (e.path == *path) {
        info = e.metadataInfo;
        break;
      }
  host_->setMetadataListPaletteInfo(info);
  host_->showMetadataListPalette(*this);
}

// Only opens or closes the palette. Its position is supplied by updateMetadataPalettes, which
// sends it whether or not the palette is visible.
void ODSlideShowController::map() {
  if (!host_) return;
  if (host_->isMapPaletteVisible())
    host_->hideMapPalette();
  else
    host_->showMapPalette(*this);
}

void ODSlideShowController::updateMetadataPalettes(const std::shared_ptr<ODOrderedDictionary>& info,
                                                   const std::shared_ptr<const ODSlideLocation>& location) {
  // Controllers other than the shared one leave the palettes alone, so slides on further screens
  // do not replace what the main show displays.
  if (!host_ || !isShared) return;
  host_->setMetadataListPaletteInfo(info);
  host_->setMapPaletteLocation(location);
}

void ODSlideShowController::invalidateControls() {
  if (!currentItemPath() || !host_) return;
  if (isShared && host_->isFileListPaletteVisible()) host_->selectFileListRow(currentSlideIndex_);
}

// ---- The zoom view --------------------------------------------------------------------

std::optional<ODSlideZoomStart> ODSlideShowController::zoomStartForPicture(double width, double height,
                                                                           double areaWidth,
                                                                           double areaHeight) const {
  // No start values for a picture that reaches the area's size in either direction; the host is
  // then given an empty start.
  if (!(areaWidth > width && areaHeight > height) || width <= 0 || height <= 0) return std::nullopt;
  const ODSlideScale scale = slideGenInfo.imageScaleWithSize(width, height, areaWidth, areaHeight);
  ODSlideZoomStart start;
  start.zoom = std::max(scale.x, scale.y);
  // The minimum is the slide's own scale but never above 1: a scale of 2 starts at 2 and can go
  // down to 1, while 0.5 starts at its minimum.
  start.minZoom = std::min(1.0, start.zoom);
  return start;
}

// Opens the zoom view if the slide is a picture at rest, and otherwise does nothing. Input
// handlers call it freely and then test zoomViewOpen_ before sending a command.
void ODSlideShowController::loadZoomView() {
  if (zoomViewOpen_ || !hasSlideView_ || !isCompositionFinished() || currentSlideIsMovie_ || !currentImage_ ||
      !host_)
    return;
  logSlideShowDebugMessage("Zoom view was loaded");
  const CGSize points = slideSize();
  const double scale = backingScaleFactor();
  const std::optional<ODSlideZoomStart> start =
      zoomStartForPicture(double(CGImageGetWidth(currentImage_.get())), double(CGImageGetHeight(currentImage_.get())),
                          points.width * scale, points.height * scale);
  // The host's answer is stored, so a view it could not open does not count as open.
  zoomViewOpen_ = host_->openZoomView(*this, currentImage_.get(), start);
}

void ODSlideShowController::cleanUpZoomViewWithMakingFrame(bool makingFrame) {
  if (!zoomViewOpen_) return;
  // Cleared before the host is called, so a call coming back in from closeZoomView returns at
  // once.
  zoomViewOpen_ = false;
  if (host_) host_->closeZoomView(*this, makingFrame);
  logSlideShowDebugMessage("Zoom view was unloaded");
}

void ODSlideShowController::scrollWheel(bool trackpad, double deltaY) {
  loadZoomView();
  // A trackpad scroll opens the view but sends no zoom step from here; a wheel zooms in on a
  // negative delta and out on the rest.
  if (!trackpad && zoomViewOpen_ && host_)
    host_->zoomViewCommand(*this, deltaY < 0 ? ODSlideZoomCommand::zoomIn : ODSlideZoomCommand::zoomOut);
}

// Once zooming is over the view stays only as long as Option is held.
void ODSlideShowController::imageZoomPreviewViewDidFinishZooming(bool optionHeld) {
  if (!optionHeld) cleanUpZoomViewWithMakingFrame(false);
}

void ODSlideShowController::mouseDown(bool insideSlide) {
  if (allowsNavigationAndEditing() && insideSlide) stepForward();
}

// Movements strictly between -1 and 1 are ignored, so a slight sideways touch does not change the
// slide.
void ODSlideShowController::swipe(double deltaX) {
  if (deltaX <= -1)
    stepForward();
  else if (deltaX >= 1)
    stepBackward();
}

void ODSlideShowController::remoteButton(int identifier, bool pressed) {
  // A button reports press and release; acting on the press alone gives one step per click.
  if (!pressed) return;
  switch (identifier) {
    case 8:
      stopSlideShow(true);
      break;
    case 16:
      pauseOrPlaySlide();
      break;
    case 32:
      stepForward();
      break;
    case 64:
      stepBackward();
      break;
    default:
      break;
  }
}

}  // namespace od
