/*
 * Runs a slide show from start to stop and links the controllers of several screens. One shared
 * controller owns the next screen's controller through nextController, and process-wide state
 * holds it together with the screens and the host. A start builds files, the whole list, and
 * remainedFiles, what is left of the current pass; each advance looks up the front of
 * remainedFiles in files and shows it. Stopping clears timers, cache and windows but keeps the
 * lists, so a show can be continued. The settings getters read the user defaults at each call, so
 * a changed setting counts from its next use.
 */
#include "SlideShow/ODSlideShowController.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Backend/Utils/DebugLog.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

UserDefaults& showDefaults() { return UserDefaults::standardUserDefaults(); }

// Class-wide state, touched on the main thread only.
struct SharedShowState {
  ODSlideShowController::Ptr shared;
  // False asks the next sharedSlideShowController() call to build the chain anew; stopping or
  // dropping the shared controller clears it.
  bool chainBuilt = false;
  std::vector<ODSlideScreen> screens;
  // A plain pointer without ownership: the host must outlive the controllers made with it.
  ODSlideShowHost* host = nullptr;
};
SharedShowState& sharedShowState() {
  static SharedShowState state;
  return state;
}

// Without screens there is no answer. A missing key, or a number that no connected screen has,
// falls back to the first screen, so an unplugged monitor does not prevent a show.
std::optional<ODSlideScreen> screenStoredUnder(const char* key) {
  const auto& screens = sharedShowState().screens;
  if (screens.empty()) return std::nullopt;
  if (!showDefaults().objectForKey(key).isNull()) {
    const std::int64_t number = showDefaults().integerForKey(key);
    for (const auto& s : screens)
      if (s.displayNumber() == number) return s;
  }
  return screens.front();
}

/// A stored flag, else the registered value named.
bool showFlag(const char* key, bool fallback) {
  // Asking for the object first tells a stored false from a missing key, which boolForKey alone
  // could not.
  return showDefaults().objectForKey(key).isNull() ? fallback : showDefaults().boolForKey(key);
}

double showNumber(const char* key, double fallback) {
  return showDefaults().objectForKey(key).isNull() ? fallback : showDefaults().doubleForKey(key);
}

}  // namespace

ODSlideShowController::Ptr ODSlideShowController::initPrivate(ODSlideShowHost* host) {
  // The constructor is protected, so std::make_shared could not call it. The controller must be
  // held by a shared_ptr because stopSlideShow uses weak_from_this().
  return Ptr(new ODSlideShowController(host));
}

std::int64_t ODSlideScreen::displayNumber() const {
  // FNV-1a over the name, a separator and the serial number, kept positive and within
  // 31 bits so that every preferences reader takes it as a plain integer.
  std::uint64_t h = 1469598103934665603ull;
  const auto add = [&](const std::string& text) {
    // The unsigned char keeps bytes above 127 from being sign-extended into the upper bits; the
    // multiplication wraps modulo 2^64 by design of the hash. Stored preferences hold the result,
    // so a change to any step makes saved monitor choices fall back to the first screen.
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  };
  add(name);
  // The zero byte keeps the name "AB" with serial "C" apart from "A" with "BC". It is built by
  // count because a plain "\0" literal would convert to an empty string.
  add(std::string(1, '\0'));
  add(serialNumber);
  // Folds the upper bits into the lower ones before masking, so the result lies between 0 and
  // 2147483647.
  return static_cast<std::int64_t>((h ^ (h >> 31)) & 0x7fffffffu);
}

void ODSlideShowController::setScreens(std::vector<ODSlideScreen> screens) {
  // This replaces the list alone: a chain already built keeps its screens until it is built again.
  sharedShowState().screens = std::move(screens);
}
// Takes effect for controllers made afterwards; existing ones keep the host they were constructed
// with.
void ODSlideShowController::setSharedHost(ODSlideShowHost* host) { sharedShowState().host = host; }
std::optional<ODSlideScreen> ODSlideShowController::primaryScreen() {
  return screenStoredUnder("ODSlideShowPrimaryMonitor");
}
std::optional<ODSlideScreen> ODSlideShowController::secondaryScreen() {
  return screenStoredUnder("ODSlideShowSecondaryMonitor");
}

ODSlideShowController::Ptr ODSlideShowController::sharedSlideShowController() {
  SharedShowState& state = sharedShowState();
  if (!state.shared) {
    state.shared = initPrivate(state.host);
    state.shared->isShared = true;
  }
  if (!state.chainBuilt) {
    state.chainBuilt = true;
    // The stop has to come before nextController is cleared below, since it reaches the other
    // screens through that pointer.
    if (state.shared->nextController && state.shared->nextController->isSlideShowRunning()) stopSharedSlideShow();
    state.shared->screen = primaryScreen();
    state.shared->nextController = nullptr;
    const std::optional<ODSlideScreen> primary = state.shared->screen, secondary = secondaryScreen();
    ODSlideShowController* last = state.shared.get();
    // Only the secondary screen gets a controller. With screens A, B and C, primary A and
    // secondary C, the chain is A then C. When neither monitor is stored, both settings resolve to
    // the first screen, and the shared controller stays alone.
    for (const auto& s : state.screens) {
      if (primary && s == *primary) continue;
      if (secondary && s == *secondary) {
        Ptr next = initPrivate(state.host);
        next->screen = s;
        // The previous controller owns the new one, which keeps the plain pointer in last valid
        // once next goes out of scope.
        last->nextController = next;
        last = next.get();
      }
    }
  }
  return state.shared;
}

ODSlideShowController::Ptr ODSlideShowController::sharedSlideShowControllerIfExist() { return sharedShowState().shared; }

void ODSlideShowController::startSharedSlideShowForPaths(const std::vector<std::string>& paths, bool random,
                                                         const std::optional<std::vector<std::string>>& formats,
                                                         bool isFromBrowser, std::size_t firstSlideIndex,
                                                         bool checkOneFile, bool isFromDropArea) {
  // Stopping first also clears chainBuilt, so the call below builds the chain from the screens and
  // monitor settings of now. The local pointer keeps the controller alive during the stop.
  if (const Ptr running = sharedShowState().shared; running && running->isSlideShowRunning())
    running->stopSlideShow(true);
  sharedSlideShowController()->startSlideShowForPaths(paths, random, formats, isFromBrowser, firstSlideIndex,
                                                      checkOneFile, isFromDropArea);
}

void ODSlideShowController::startSharedSlideShowForScript(const std::vector<std::string>& paths, bool random) {
  if (const Ptr running = sharedShowState().shared; running && running->isSlideShowRunning())
    running->stopSlideShow(true);
  const Ptr shared = sharedSlideShowController();
  // Set around this one call only: left on, later starts by the user would lose their question and
  // their alert.
  shared->startedByScript = true;
  shared->startSlideShowForPaths(paths, random, std::nullopt, false, 0, true, false);
  shared->startedByScript = false;
}

void ODSlideShowController::stopSharedSlideShow() {
  if (const Ptr shared = sharedShowState().shared) shared->stopSlideShow(true);
}

bool ODSlideShowController::isSharedSlideShowRunning() {
  const Ptr shared = sharedShowState().shared;
  return shared && shared->isSlideShowRunning();
}

void ODSlideShowController::resetSharedSlideShowController() {
  SharedShowState& state = sharedShowState();
  // The stop comes first because it closes the window and releases the display's wake lock, which
  // needs the controller.
  if (state.shared) state.shared->stopSlideShow(true);
  state.shared = nullptr;
  state.chainBuilt = false;
}

ODSlideShowController::~ODSlideShowController() {
  // A delayed call or timer that fired after this point would reach a destroyed controller. Zero
  // means that no reload is pending.
  if (pendingReload_) cancelDelayedCall(pendingReload_);
  cancelPresentationTimers();
}

// ---- Start ------------------------------------------------------------------------------

void ODSlideShowController::startSlideShowForPaths(const std::vector<std::string>& givenPaths, bool random,
                                                   const std::optional<std::vector<std::string>>& formatExtensions,
                                                   bool isFromBrowser, std::size_t firstSlideIndex, bool checkOneFile,
                                                   bool isFromDropArea) {
  // The launch record: entries are only ever set, so a start without paths or formats
  // keeps those of an earlier start.
  if (!givenPaths.empty()) launchParams.originalPaths = givenPaths;
  launchParams.isFromBrowser = isFromBrowser;
  if (formatExtensions) launchParams.extensions = *formatExtensions;
  launchParams.random = random;

  // Stopping before the lists are touched also cancels the timers and the pending reload of the
  // old show, so none of them acts on the new list.
  if (isSlideShowRunning()) stopSlideShow(true);
  files.clear();
  remainedFiles.clear();
  clearSlideCache();
  slideGenInfo.refresh();
  slideGenInfo.resetTime();

  std::vector<std::string> paths = givenPaths;
  std::optional<std::string> firstFile;
  // A single file opens its whole folder: "/pics/b.jpg" becomes "/pics", and firstFile remembers
  // where to begin. A folder or a missing path stays as given. The error code keeps a failing file
  // check from throwing.
  if (checkOneFile && paths.size() == 1) {
    firstFile = paths[0];
    std::error_code ec;
    if (std::filesystem::exists(paths[0], ec) && !std::filesystem::is_directory(paths[0], ec))
      paths = {paths::parentPath(paths[0])};
  }
  // Paths from the drop area are taken as they come, neither walked nor sorted, so the order there
  // is the order shown.
  files = isFromDropArea ? paths : prepareFilesFromPaths(paths);
  filterFiles(formatExtensions.value_or(std::vector<std::string>{}));
  if (!isFromDropArea) shuffleFiles(random);
  updateFileListPalette();

  // A first slide past the end (a stored setting from a larger folder) starts at the first.
  if (firstSlideIndex >= files.size()) firstSlideIndex = 0;
  remainedFiles = files;
  std::size_t startIndex = firstSlideIndex;
  // Turns the pass so that it begins at the opened file and wraps round: files a, b, c, d opened
  // at c give the pass c, d, a, b and startIndex 2. If filtering removed the file, the show begins
  // at firstSlideIndex instead.
  if (firstFile) {
    const auto at = std::find(files.begin(), files.end(), *firstFile);
    if (at != files.end()) {
      const auto i = static_cast<std::size_t>(at - files.begin());
      std::rotate(remainedFiles.begin(), remainedFiles.begin() + std::ptrdiff_t(i), remainedFiles.end());
      startIndex = i;
    }
  }
  // Copied before the next step shortens the pass, so the next screen receives the full list in
  // this order.
  const std::vector<std::string> nextScreenPaths = remainedFiles;
  // Slides before the first one do not belong to this pass: starting at index 2 of five leaves the
  // last three. The bound covers an empty list.
  remainedFiles.erase(remainedFiles.begin(),
                      remainedFiles.begin() + std::ptrdiff_t(std::min(firstSlideIndex, remainedFiles.size())));

  if (files.empty()) {
    if (host_ && !startedByScript) host_->showAlertWithNoSupportedFiles(*this);
    return;
  }
  // A script meets no question: the stored choice holds.
  if (!enhanceWithVelcronInSlideShowDontShow() && isShared && !startedByScript && host_)
    host_->askEnhanceWithVelcron(*this);
  startSlideShowWithIndex(startIndex);
  startSlideShowOnNextScreenForPaths(nextScreenPaths, nextScreenSlideIndexForSlideIndex(startIndex), isFromDropArea);
}

void ODSlideShowController::startSlideShowOnNextScreenForPaths(const std::vector<std::string>& paths,
                                                               std::size_t index, bool isFromDropArea) {
  // An index past the end starts the next screen at 0 when the show repeats: index 5 of five files
  // becomes 0. Without repeating, that screen gets no slides and is darkened instead.
  const Ptr next = nextApplicableController();
  if ((index < paths.size() || repeatsSlideShow()) && next) {
    next->startSlideShowForPaths(paths, false, std::nullopt, false, index < files.size() ? index : 0, false,
                                 isFromDropArea);
    return;
  }
  // Uses nextController itself, because nextApplicableController() is null when the second screen
  // shows no slides, the very case in which it may need darkening.
  if (shouldDarkenAllScreens() && nextController) nextController->darkenScreen();
}

void ODSlideShowController::darkenScreen() {
  if (host_) host_->darkenScreen(*this);
}

void ODSlideShowController::startSlideShowWithIndex(std::size_t index) {
  if (files.empty()) return;
  // The flag changes between the two calls, so observers of isSlideShowRunning see the old and the
  // new value.
  willChangeValueForKey("isSlideShowRunning");
  isStopped_ = false;
  didChangeValueForKey("isSlideShowRunning");
  isPaused = false;
  logSlideShowDebugMessage("*** startSlideShow ***");
  // Taken once and kept until the stop, so a second start without a stop does not take it again. A
  // refused request leaves the flag false, and the next start asks again.
  if (host_ && !assertionHeld_) assertionHeld_ = host_->takeDisplayAssertion(kODSlideShowAssertionName);
  // The index comes first, since showCurrentSlide() finds its path through it.
  setCurrentSlideIndex(index);
  showCurrentSlide();
}

void ODSlideShowController::showCurrentSlide() {
  const std::optional<std::string> path = currentItemPath();
  if (!path) return;
  // The slide leaves the pass when it is presented.
  showSlideAtPath(*path);
}

// ---- Advance ----------------------------------------------------------------------------

void ODSlideShowController::showNextSlide() {
  // An advance that arrives after the stop does nothing.
  if (!isSlideShowRunning()) return;
  if (remainedFiles.empty()) {
    // The list is rebuilt before the pass is refilled, so files added meanwhile belong to the new
    // pass.
    reloadFilesListIfNecessary();
    if (repeatsSlideShow()) remainedFiles = files;
    if (!repeatsSlideShow() || remainedFiles.empty()) {
      const Ptr next = nextApplicableController();
      // While the next screen still plays its own slides, the chain is left running and just this
      // screen stops. Otherwise the other screens are released if they were to be darkened.
      stopSlideShow(!(next && next->isSlideShowRunning()) && shouldDarkenAllScreens());
      return;
    }
  }
  // The search is by path, so equal entries resolve to the first of them. A path missing from
  // files gives kODSlideNotFound, and showCurrentSlide() then does nothing.
  const auto at = std::find(files.begin(), files.end(), remainedFiles.front());
  setCurrentSlideIndex(at == files.end() ? kODSlideNotFound : static_cast<std::size_t>(at - files.begin()));
  showCurrentSlide();
}

// ---- Stop and continue ------------------------------------------------------------------

void ODSlideShowController::stopSlideShow(bool stopChain) {
  logSlideShowDebugMessage("*** stopSlideShow ***");
  // Read before the flag changes. It keeps a second stop from storing the palettes as hidden,
  // since the first stop has already hidden them.
  const bool wasRunning = !isStopped_;
  willChangeValueForKey("isSlideShowRunning");
  isStopped_ = true;
  didChangeValueForKey("isSlideShowRunning");
  selectedPathHasImages = false;
  cancelPresentationTimers();
  hasSlideView_ = false;
  isPaused = false;
  cleanUpZoomViewWithMakingFrame(false);
  if (wasRunning && isShared && host_) {
    // The palette's visibility is kept for the next show, and it goes with this one.
    const bool visible = host_->isFileListPaletteVisible();
    UserDefaults::standardUserDefaults().setBool(visible, visibilityStateKeyForPalette(kODFileListPaletteFrameName));
    if (visible) host_->hideFileListPalette();
    const bool metadataVisible = host_->isMetadataListPaletteVisible();
    UserDefaults::standardUserDefaults().setBool(metadataVisible,
                                                 visibilityStateKeyForPalette(kODMetadataListPaletteFrameName));
    if (metadataVisible) host_->hideMetadataListPalette();
    const bool mapVisible = host_->isMapPaletteVisible();
    UserDefaults::standardUserDefaults().setBool(mapVisible, visibilityStateKeyForPalette(kODMapPaletteFrameName));
    if (mapVisible) host_->hideMapPalette();
  }
  currentSlideIsMovie_ = false;
  currentMovie_.reset();
  setCurrentSound(nullptr);
  toolbarShown_ = false;
  optionHeld_ = false;
  currentImage_ = {};
  windowSlideSize.reset();
  // This also drops the results of loads still running, so none can put a slide on screen after
  // the stop.
  clearSlideCache();
  if (assertionHeld_ && host_) host_->releaseDisplayAssertion();
  assertionHeld_ = false;
  // Goes through nextController, so a screen that was darkened without running a show is released
  // too. Each controller passes the stop on to the one after it.
  if (stopChain && nextController) {
    const Ptr next = nextApplicableController();
    if ((next && next->isSlideShowRunning()) || shouldDarkenAllScreens()) nextController->stopSlideShow(true);
  }
  ODFileSystemListener::sharedListener().removeObserver(weak_from_this());
  // A folder change seen just before the stop would otherwise start the show again. The zero keeps
  // the destructor from cancelling the same call twice.
  if (pendingReload_) cancelDelayedCall(pendingReload_);
  pendingReload_ = 0;
  logSlideShowDebugMessage("*** slideShow STOPPED ***");
  if (host_) host_->closeSlideShowWindow(*this);
  // Makes the next use of the shared controller read the screens and monitor settings again.
  if (isShared) sharedShowState().chainBuilt = false;
}

bool ODSlideShowController::canContiniueSlideShow() const {
  // A repeating show can go on from its full list even when the pass is used up; any other needs
  // slides left in the pass.
  return repeatsSlideShow() ? !files.empty() : !remainedFiles.empty();
}

void ODSlideShowController::continueSlideShow() {
  if (files.empty()) return;
  slideGenInfo.refresh();
  isPaused = false;
  willChangeValueForKey("isSlideShowRunning");
  isStopped_ = false;
  didChangeValueForKey("isSlideShowRunning");
  logSlideShowDebugMessage("*** continueSlideShow ***");
  showCurrentSlide();
  // The next screen is given the whole list and finds its slide from the index at which this one
  // continues.
  startSlideShowOnNextScreenForPaths(files, nextScreenSlideIndexForSlideIndex(currentSlideIndex_), false);
}

// ---- Index and chain --------------------------------------------------------------------

void ODSlideShowController::setCurrentSlideIndex(std::size_t index) {
  // Observers watch currentItemPath, which is computed from the index, so the change is announced
  // under that key.
  willChangeValueForKey("currentItemPath");
  currentSlideIndex_ = index;
  didChangeValueForKey("currentItemPath");
}

std::optional<std::string> ODSlideShowController::currentItemPath() const {
  // kODSlideNotFound is the largest std::size_t, so this one comparison covers it as well as an
  // index past the end.
  if (currentSlideIndex_ >= files.size()) return std::nullopt;
  return files[currentSlideIndex_];
}

// Mode 1 gives the following slide, 2 the same one, 3 a random one and other values none. The
// result of mode 1 may equal the list's size; startSlideShowOnNextScreenForPaths() handles that.
std::size_t ODSlideShowController::nextScreenSlideIndexForSlideIndex(std::size_t index) {
  switch (showDefaults().integerForKey("ODSlideShowNextScreenImage")) {
    case 1:
      // Adding 1 to kODSlideNotFound would wrap to 0 and show the first slide.
      return index == kODSlideNotFound ? index : index + 1;
    case 2:
      return index;
    case 3: {
      // With an empty list, size() - 1 would wrap to a huge upper bound. The distribution includes
      // both ends, hence the - 1.
      if (files.empty()) return kODSlideNotFound;
      const std::size_t r = std::uniform_int_distribution<std::size_t>(0, files.size() - 1)(shuffleGenerator_);
      std::fprintf(stderr, "[OD] %ld next random\n", static_cast<long>(r));
      return r;
    }
    default:
      return kODSlideNotFound;
  }
}

ODSlideShowController::Ptr ODSlideShowController::nextApplicableController() const {
  return showsOnMultipleScreens() ? nextController : nullptr;
}

// ---- Settings ---------------------------------------------------------------------------

std::vector<std::size_t> ODSlideShowController::selectedTransitionIDs() const {
  std::vector<std::size_t> ids;
  const std::optional<PropertyValue::Data> data = showDefaults().dataForKey("ODSlideShowSelectedTransitions");
  // Missing data, or an archive that holds something other than an index set, counts as no
  // transition selected; the intervals below are then 0.
  if (!data) return ids;
  const auto set = std::dynamic_pointer_cast<ArchivedIndexSet>(unarchiveObjectOfClasses(*data, {"NSIndexSet"}));
  if (!set) return ids;
  // The transitions are a short table: a range reaching further is cut.
  constexpr std::uint64_t kMostTransitions = 1024;
  // A range stands for consecutive IDs: location 3 with length 4 gives 3, 4, 5 and 6.
  for (const auto& range : set->ranges)
    for (std::uint64_t i = range.location; i < range.location + range.length && i < kMostTransitions; ++i)
      ids.push_back(static_cast<std::size_t>(i));
  return ids;
}

double ODSlideShowController::transitionInterval() const {
  // The stored value is a speed, so a higher one shortens the transition: the default 3.5 gives 2
  // seconds, 5 gives 0.5.
  return selectedTransitionIDs().empty() ? 0 : 5.5 - showNumber("ODSlideShowTransitionSpeed", 3.5);
}
double ODSlideShowController::slideShowingInterval() const { return showNumber("ODSlideShowSlideDuration", 5.0); }
double ODSlideShowController::showHideInterval() const {
  // At most 3 seconds and no longer than a slide stays: the default duration of 5 gives 3, a
  // duration of 2 gives 2.
  return selectedTransitionIDs().empty() ? 0 : std::min(slideShowingInterval(), 3.0);
}
long ODSlideShowController::changePictureMode() const {
  // The null check keeps a stored 0 apart from a missing key, which means 1.
  return showDefaults().objectForKey("ODSlideShowChangePictureMode").isNull()
             ? 1
             : static_cast<long>(showDefaults().integerForKey("ODSlideShowChangePictureMode"));
}
bool ODSlideShowController::autohidesToolbar() { return showFlag("ODSlideShowAutohideToolbar", true); }
bool ODSlideShowController::repeatsSlideShow() const { return showFlag("ODSlideShowRepeats", false); }
bool ODSlideShowController::reloadsSlideShow() const { return showFlag("ODSlideShowReloadsBeforeLoop", false); }
bool ODSlideShowController::reloadIfSouceDirectoryChanged() const {
  return showFlag("ODSlideShowReloadIfSouceChanged", false);
}
bool ODSlideShowController::showsMoveFolders() const {
  // The setting alone is not enough: only the shared controller offers the folders, so the other
  // screens do without them.
  return showFlag("ODSlideShowShowsMoveFolders", false) && allowsNavigationAndEditing();
}
bool ODSlideShowController::showsNavigationToolbar() const {
  return showFlag("ODSlideShowShowsNavigationToolbar", false);
}
bool ODSlideShowController::allowsAppleRemote() const { return showFlag("ODSlideShowAllowsAppleRemoteControl", true); }
bool ODSlideShowController::openReducedInSlideShow() const {
  return showFlag("ODSlideShowOpenImagesWithReducedResolution", true);
}
bool ODSlideShowController::enhanceWithVelcronInSlideShowDontShow() const {
  // While this is false, each start on the shared controller asks the question, unless a script
  // started it.
  return showFlag("ODSlideShowEnhanceWithVelcronDontShow", false);
}
bool ODSlideShowController::showsInFullScreen() { return showFlag("ODSlideShowShowsInFullScreen", true); }
bool ODSlideShowController::shouldDarkenAllScreens() const {
  // A windowed show leaves the other screens alone, whatever the darkening setting says.
  return showsInFullScreen() && showFlag("ODSlideShowDarkenAllScreens", true);
}
bool ODSlideShowController::showsOnMultipleScreens() const {
  const std::int64_t image = showDefaults().integerForKey("ODSlideShowNextScreenImage");
  // The range matches the modes of nextScreenSlideIndexForSlideIndex(), so a new mode there needs
  // this test widened. Darkening must be on as well, since a second screen shows slides only as
  // part of a full-screen show.
  return shouldDarkenAllScreens() && image >= 1 && image <= 3;
}
bool ODSlideShowController::showSameImageOnAllScreens() const {
  return showDefaults().integerForKey("ODSlideShowNextScreenImage") == 2;
}
ODRGBAColor ODSlideShowController::metadataColor() const {
  return ODSlideGenerationInfo::storedColor("ODSlideShowMetadataColor", ODRGBAColor::white());
}
bool ODSlideShowController::playsCorrespondingSoundFile() const {
  return showFlag("ODSlideShowPlaysCorrespondingSoundFile", false);
}

}  // namespace od
