// The slide show's controller without a toolkit: the list of slides it plays, built
// from the files and folders it was given (walked, sorted, filtered, ordered or
// shuffled), rebuilt before a new pass, and the settings that make its slides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/AVFoundation/SoundFile.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "SlideShow/ODSlideGenerationInfo.h"
#include "SlideShow/ODSlideInfo.h"

namespace od {

class LeftOutFiles;

/// What a show was started with, kept to rebuild its list.
struct ODSlideShowLaunchParams {
  std::optional<std::vector<std::string>> originalPaths;
  std::optional<bool> isFromBrowser;
  std::optional<std::vector<std::string>> extensions;
  std::optional<bool> random;
};

/// The slide show's order of paths: case- and width-insensitive, digit runs by value
/// while number sorting is on (-1, 0, 1).
int slideshowCompare(const std::string& a, const std::string& b);

class ODSlideShowController;
class ODImageDocumentDataBridge;
class ODFileOperation;
class ODBrowserTrashItemsAction;

/// Where a slide's picture was taken, as the map palette shows it: the EXIF position
/// (magnitudes in degrees, 1 north or east, 2 south or west), its location text and the
/// file's name.
struct ODSlideLocation {
  bool hasGPSCoordinate = false;
  double latitude = 0, longitude = 0;
  std::int32_t dir1 = 1, dir2 = 1;
  double altitude = 0, distance = 0, tilt = 0, azimuth = 0;
  std::string address, title;
};

/// One slide of the slide cache: the finished slide and what it was made from, filed
/// under the path as the show's list holds it.
struct ODSlideCacheEntry {
  /// "ODCachedPath": the listed path (an alias's own path, not its target's).
  std::string path;
  /// "ODCachedDestinationSlide": the rendered slide.
  ODSlidePicture destinationSlide;
  /// "ODCachedSlideImage": the loaded picture.
  CGPtr<CGImage> slideImage;
  /// "ODCachedSlideMetadata": the metadata text.
  AttributedString metadata;
  /// "ODCachedMetadataInfo": the file's metadata for the metadata palette.
  std::shared_ptr<ODOrderedDictionary> metadataInfo;
  /// "CachedMapLocationHolderKey": the file's location for the map palette.
  std::shared_ptr<const ODSlideLocation> location;
  /// "ODCachedMovie": the movie of a movie slide (its slide shows the first frame).
  std::shared_ptr<QTMovie> movie;
  /// Where the movie plays in the slide: its frames' rectangle in the slide's pixels
  /// (y axis up), placed and scaled as the slide's picture.
  CGRect movieFrame{};
};

/// Where the zoom view opens over a picture smaller than the slide area: the zoom, as a
/// factor of the picture's own size, and the smallest zoom allowed.
struct ODSlideZoomStart {
  double zoom = 1;
  double minZoom = 1;
};

/// The sound that belongs to a picture: the file beside it, read whole.
struct ODSlideSound {
  std::string path;
  DecodedSound pcm;
  double duration() const { return pcm.duration(); }
};

/// What the zoom keys ask of the zoom view: a zoom step, a quarter turn to the left (A)
/// or right (S), a mirror along x (D) or y (F).
enum class ODSlideZoomCommand { zoomIn, zoomOut, turnLeft, turnRight, mirrorX, mirrorY };

/// What the windows do for a controller (the slide-show window of a screen, the alert,
/// the enhancement question and the display's wake lock); the model calls these.
class ODSlideShowHost {
 public:
  virtual ~ODSlideShowHost() = default;
  /// Shows a loaded slide on the controller's screen.
  virtual void presentSlide(ODSlideShowController& controller, const ODSlideCacheEntry& slide) = 0;
  /// Darkens the controller's screen and those further down its chain.
  virtual void darkenScreen(ODSlideShowController& controller) = 0;
  /// The alert "Supported files not found.".
  virtual void showAlertWithNoSupportedFiles(ODSlideShowController& controller) = 0;
  /// The modal question whether slides are enhanced; it stores its own answers.
  virtual void askEnhanceWithVelcron(ODSlideShowController& controller) = 0;
  /// Keeps the display awake under the name; false when it could not be taken.
  virtual bool takeDisplayAssertion(const std::string& name) = 0;
  virtual void releaseDisplayAssertion() = 0;
  /// Holds or resumes the running transition of the controller's screen.
  virtual void setPresentationPaused(ODSlideShowController& /*controller*/, bool /*paused*/) {}
  /// Drops the key presses waiting in the window's queue; answers how many went.
  virtual std::size_t removePendingKeyEvents(ODSlideShowController& /*controller*/) { return 0; }
  /// A movie slide's movie, once its transition has ended: played from where it stands
  /// in the slide's place; its end comes back through movieDidEnd.
  virtual void playMovie(ODSlideShowController& /*controller*/, const std::shared_ptr<QTMovie>& /*movie*/) {}
  virtual void pauseMovie(ODSlideShowController& /*controller*/) {}
  /// The movie view goes; the frame on screen stays as the slide the next one comes from.
  virtual void cleanUpMovieView(ODSlideShowController& /*controller*/) {}
  /// The playing movie's time and duration in seconds (zero without one), and a seek.
  virtual std::pair<double, double> movieTimeAndDuration(ODSlideShowController& /*controller*/) { return {0, 0}; }
  virtual void setMovieTime(ODSlideShowController& /*controller*/, double /*seconds*/) {}
  /// The navigation overlay (previous, pause or play, next, end) of the shared
  /// controller's window: shown (fading in when hidden) and hidden (fading out).
  virtual void showNavigationWindow(ODSlideShowController& /*controller*/, bool /*paused*/) {}
  virtual void hideNavigationWindow(ODSlideShowController& /*controller*/) {}
  /// The window of the controller's screen closes: the show ended.
  virtual void closeSlideShowWindow(ODSlideShowController& /*controller*/) {}
  /// The file list palette: the show's files with the current one selected; picking a
  /// row jumps there (showSlideWithIndex). Whether it shows, and its files and row.
  virtual bool isFileListPaletteVisible() { return false; }
  virtual void showFileListPalette(ODSlideShowController& /*controller*/, const std::vector<std::string>& /*files*/) {}
  virtual void hideFileListPalette() {}
  /// kODSlideNotFound clears the selection; the row is scrolled into view.
  virtual void selectFileListRow(std::size_t /*row*/) {}
  /// The metadata palette: the current slide's metadata information (nullptr clears
  /// it). Shown inside the screens' visible frame.
  virtual bool isMetadataListPaletteVisible() { return false; }
  virtual void showMetadataListPalette(ODSlideShowController& /*controller*/) {}
  virtual void hideMetadataListPalette() {}
  virtual void setMetadataListPaletteInfo(const std::shared_ptr<ODOrderedDictionary>& /*info*/) {}
  /// The shared map palette: shown inside the screens' visible frame with the
  /// controller as its delegate; hidden with none.
  virtual bool isMapPaletteVisible() { return false; }
  virtual void showMapPalette(ODSlideShowController& /*controller*/) {}
  virtual void hideMapPalette() {}
  /// The location the map palette shows; nullptr drops it.
  virtual void setMapPaletteLocation(const std::shared_ptr<const ODSlideLocation>& /*location*/) {}
  /// The zoom view over the slide on screen, showing the slide's picture: with a start,
  /// it opens at that zoom (1 shows the picture at its own size) and minimum zoom,
  /// otherwise fitted. False when no view could be made.
  virtual bool openZoomView(ODSlideShowController& /*controller*/, CGImageRef /*picture*/,
                            std::optional<ODSlideZoomStart> /*start*/) {
    return false;
  }
  virtual void zoomViewCommand(ODSlideShowController& /*controller*/, ODSlideZoomCommand /*command*/) {}
  /// The zoom view goes; with makingFrame what it shows becomes the slide on screen, so
  /// the next transition starts from it.
  virtual void closeZoomView(ODSlideShowController& /*controller*/, bool /*makingFrame*/) {}
  /// The current slide's sound: played from its start at the end of the slide's
  /// transition, paused and resumed with the show, stopped when another replaces it.
  virtual void playSound(ODSlideShowController& /*controller*/, const std::shared_ptr<const ODSlideSound>& /*sound*/) {}
  virtual void pauseSound(ODSlideShowController& /*controller*/) {}
  virtual void resumeSound(ODSlideShowController& /*controller*/) {}
  virtual void stopSound(ODSlideShowController& /*controller*/) {}
  /// The top toolbar of the shared controller's window: made at the first slide just
  /// above the window's top edge, then slid inside the edge (shown) or back above it.
  virtual void createToolbar(ODSlideShowController& /*controller*/) {}
  virtual void moveToolbar(ODSlideShowController& /*controller*/, bool /*shown*/) {}
  /// The Option key's zoom pointer over the slide and the zoom view.
  virtual void setShowsZoomCursor(ODSlideShowController& /*controller*/, bool /*shows*/) {}
  /// The open zoom view's smallest zoom, as a factor of the picture's own size.
  virtual void setZoomViewMinZoom(ODSlideShowController& /*controller*/, double /*minZoom*/) {}
  /// Whether the open zoom view's zoom is above its smallest.
  virtual bool isZoomViewAboveMinZoom(ODSlideShowController& /*controller*/) { return false; }
};

/// The clock the show's timers run on: the steady clock and the main queue's delayed
/// calls; tests install a fake one that they move on by hand.
class ODSlideShowClock {
 public:
  using Id = std::uint64_t;
  virtual ~ODSlideShowClock() = default;
  /// Seconds since some fixed moment.
  virtual double now() = 0;
  /// Runs the work on the main thread after the seconds; 0 is never an id.
  virtual Id schedule(double seconds, std::function<void()> work) = 0;
  virtual void cancel(Id id) = 0;
  /// The clock in use (the main queue's unless one was installed).
  static ODSlideShowClock& current();
  /// Installs a clock (nullptr goes back to the main queue's).
  static void install(ODSlideShowClock* clock);
};

/// How a slide comes onto the screen: the transition from the slide shown before it
/// (from the bare background for the first slide) and how long the slide stays.
struct ODSlidePresentation {
  std::size_t transition = 0;
  /// The transition's length in seconds (0.0001 while paused: the slide replaces the
  /// old one at once).
  double speed = 0;
  bool fromBackground = false;
  /// The slide timer's length (0 when none runs) and its allowed lateness.
  double displayTime = 0;
  double tolerance = 0;
};

/// The key characters of the slide show's key table (the arrows and page keys as the
/// function-key characters of the key events, the others as their ASCII codes).
namespace slidekeys {
inline constexpr char16_t kUp = 0xF700, kLeft = 0xF702, kRight = 0xF703, kPageUp = 0xF72C, kPageDown = 0xF72D;
inline constexpr char16_t kBackspace = 8, kTab = 9, kEscape = 27, kSpace = 32, kDelete = 127;
}  // namespace slidekeys

/// A key press during a show: the upper-cased first character with and without the
/// modifiers, and the modifiers held.
struct ODSlideKeyEvent {
  char16_t character = 0;
  char16_t plainCharacter = 0;
  bool command = false, option = false, control = false;
};

/// The file actions a show offers on its current slide (trash, rename, turns, IPTC,
/// edit, rating, label, move folders, the file list). The keys reach them through
/// these calls; until they are built each does nothing.
class ODSlideShowFileActions {
 public:
  virtual ~ODSlideShowFileActions() = default;
  virtual void moveToTrash(ODSlideShowController&) {}
  virtual void changeFilename(ODSlideShowController&) {}
  /// Kinds: 0 turn left, 2 turn right, 3 mirror horizontally, 4 mirror vertically.
  virtual void rotateWithKind(ODSlideShowController&, int /*kind*/) {}
  virtual void editIPTC(ODSlideShowController&) {}
  virtual void edit(ODSlideShowController&) {}
  virtual void setRating(ODSlideShowController&, int /*stars*/) {}
  virtual void setLabel(ODSlideShowController&, int /*label*/) {}
  /// A digit key with Command (or under the shortcut behaviour): the move folders' key.
  virtual void moveFolderShortcut(ODSlideShowController&, const ODSlideKeyEvent&) {}
  /// Tab: shows or hides the file list palette (the controller's own until replaced).
  virtual void hideShowFileList(ODSlideShowController& controller);
};

/// A screen as the slide show knows it: the interface fills the list from its screens,
/// the main screen first.
struct ODSlideScreen {
  std::string name;
  std::string serialNumber;
  double x = 0, y = 0, width = 0, height = 0;
  double devicePixelRatio = 1;
  /// The number stored under "ODSlideShowPrimaryMonitor"/"...SecondaryMonitor": made from
  /// the name and serial number, so it stays the same from run to run.
  std::int64_t displayNumber() const;
  friend bool operator==(const ODSlideScreen&, const ODSlideScreen&) = default;
};

/// The frame name of the file list palette (its visibility key starts with it).
inline constexpr const char* kODFileListPaletteFrameName = "ODFileListPalette";
/// The frame names of the metadata and map palettes.
inline constexpr const char* kODMetadataListPaletteFrameName = "ODMetadataListPalette";
inline constexpr const char* kODMapPaletteFrameName = "ODMapPalette";
inline constexpr std::size_t kODSlideNotFound = static_cast<std::size_t>(-1);
/// The name the display's wake lock is taken under.
inline constexpr const char* kODSlideShowAssertionName = "Ordalith is Running SlideShow";

class ODSlideShowController : public ODKeyValueObservable,
                              public ODFileSystemObserver,
                              public std::enable_shared_from_this<ODSlideShowController> {
 public:
  using Ptr = std::shared_ptr<ODSlideShowController>;
  /// The only way to make a controller: stopped, with empty lists and fresh settings.
  static Ptr initPrivate(ODSlideShowHost* host = nullptr);

  // ---- The shared controller and the chain of screens ----
  /// The screens now connected (main screen first) and the host of the controllers the
  /// chain makes; the interface sets both.
  static void setScreens(std::vector<ODSlideScreen> screens);
  static void setSharedHost(ODSlideShowHost* host);
  /// The shared controller, made on first use; the chain of screens is built again at
  /// the first call after a stop of the shared controller.
  static Ptr sharedSlideShowController();
  static Ptr sharedSlideShowControllerIfExist();
  /// The screen whose number is stored under the key; the main screen otherwise.
  static std::optional<ODSlideScreen> primaryScreen();
  static std::optional<ODSlideScreen> secondaryScreen();
  /// Stops a running show of the shared controller with its chain, then starts one.
  static void startSharedSlideShowForPaths(const std::vector<std::string>& paths, bool random,
                                           const std::optional<std::vector<std::string>>& formatExtensions,
                                           bool isFromBrowser, std::size_t firstSlideIndex = 0,
                                           bool checkOneFile = true, bool isFromDropArea = false);
  /// The same for a script: the show asks nothing (the stored enhancement choice holds,
  /// a list of no supported files starts nothing without the alert).
  static void startSharedSlideShowForScript(const std::vector<std::string>& paths, bool random);
  static void stopSharedSlideShow();
  static bool isSharedSlideShowRunning();
  /// Drops the shared controller (the end of the program and tests).
  static void resetSharedSlideShowController();
  ~ODSlideShowController() override;
  ODSlideShowController(const ODSlideShowController&) = delete;
  ODSlideShowController& operator=(const ODSlideShowController&) = delete;

  // ---- The file list ----
  /// The files of the paths (folders walked to the folder depth + 1, aliases resolved as
  /// set), sorted by slideshowCompare with neighbouring duplicates removed.
  std::vector<std::string> prepareFilesFromPaths(const std::vector<std::string>& paths);
  /// Removes from files the entries not in the format list (when it is not empty) and
  /// those of the ignore list's extensions.
  void filterFiles(const std::vector<std::string>& formatExtensions);
  /// Sorts the paths in place by the slide show's sort mode and direction (folders
  /// grouped first when set); a mode outside 0 to 12 leaves them as they are.
  static void sortItems(std::vector<std::string>* paths);
  /// Random: sortedFiles takes the files in sort order and files a shuffled copy;
  /// otherwise files are sorted in place.
  void shuffleFiles(bool random);
  /// Before a new pass, when set: the list built again from the recorded paths (no
  /// format or ignore filter) and ordered with the recorded random flag.
  void reloadFilesListIfNecessary();
  /// When the source folders are watched: the shared listener tells this controller of
  /// changes in the folders of the paths, down to the depth.
  void registerForFoldersContentChanges(const std::vector<std::string>& paths, long depth);
  /// A change in a watched folder: files added to the recorded paths restart the show
  /// at the first of them, once, after the show/hide interval.
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  void reloadSlideshowAndJumpToFiles(const std::vector<std::string>& addedFiles);
  /// Tells the list's palette that the list changed: a visible palette of the shared
  /// controller takes the files and the current row.
  void updateFileListPalette();
  /// Hides a visible file list palette, or shows it with the files and the current row.
  void executeHideShowFileList();
  /// Hides a visible metadata palette, or shows it with the current slide's metadata
  /// (empty without a current slide).
  void metadataList();
  /// Hides a visible map palette (its delegate goes), or shows it with this controller
  /// as its delegate. Both toggles work without a current slide.
  void map();
  /// Hands a slide's metadata information and location to the metadata and map
  /// palettes of the shared controller (nullptr clears them).
  void updateMetadataPalettes(const std::shared_ptr<ODOrderedDictionary>& info,
                              const std::shared_ptr<const ODSlideLocation>& location);
  /// The location of the loaded file, read from its EXIF position.
  static std::shared_ptr<const ODSlideLocation> slideLocationOfData(ODImageDocumentDataBridge& data);
  /// The controls that follow the slide on screen: the file list's row.
  void invalidateControls();
  /// The navigation overlay's place: "ODSlideShowNavigationWindow1" for full-screen
  /// shows, "...0" for windowed ones; its frame is kept under the name + "Frame".
  static std::string navigationWindowAutosaveName();
  /// Where the overlay of the size goes (top-left coordinates, y down): the stored frame
  /// pulled back inside the visible frame, else centred 10 points (30 with the move
  /// folders shown) above the bottom of the show's window.
  static CGPoint navigationWindowOrigin(CGSize size, const CGRect& visibleFrame, const CGRect& showWindowFrame);
  /// Keeps the overlay's frame after the user moved it.
  static void saveNavigationWindowFrame(const CGRect& frame);
  /// The key a palette's visibility is kept under between shows.
  static std::string visibilityStateKeyForPalette(const std::string& paletteFrameName);

  // ---- Start, advance and stop ----
  /// Starts a show of the paths on this controller (files and folders; a format list of
  /// upper-case extensions, empty for all).
  void startSlideShowForPaths(const std::vector<std::string>& paths, bool random,
                              const std::optional<std::vector<std::string>>& formatExtensions, bool isFromBrowser,
                              std::size_t firstSlideIndex, bool checkOneFile, bool isFromDropArea);
  /// Starts the next screen's controller with the paths, or darkens it.
  void startSlideShowOnNextScreenForPaths(const std::vector<std::string>& paths, std::size_t index,
                                          bool isFromDropArea);
  /// Makes the show run at the index.
  void startSlideShowWithIndex(std::size_t index);
  /// The automatic advance: the next slide of the pass, a new pass or the end.
  void showNextSlide();
  /// Presents the slide at currentSlideIndex once it is loaded; nothing when there is none.
  void showCurrentSlide();

  // ---- Loading and the slide cache ----
  /// Shows the path now when its slide is cached, else as soon as its load ends.
  void showSlideAtPath(const std::string& path);
  /// Makes sure the slides around currentSlideIndex (two on each side) are loaded or
  /// loading; true when the current one is not cached yet.
  bool generateImages();
  /// Starts the path's load unless it is cached or loading; true when it is not cached.
  /// The list position goes with the request, so equal paths keep their own places.
  bool generateImageAtPath(const std::string& path, std::size_t listIndex, bool currentSlide);
  bool hasCachedSlideForPath(const std::string& path) const;
  bool isLoadingImageForPath(const std::string& path) const;
  /// The paths of the loads started so far, in order (the current slide first of each move).
  const std::vector<std::string>& requestedLoads() const { return requestedLoads_; }
  /// The slide record of a picture read: its slide built and rendered; none when the
  /// data gives no picture or the rendering fails.
  static std::optional<ODSlideCacheEntry> generateSlideInfoForImageData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data, ODSlideInfo slideInfo,
      const ODSlideGenerationInfo& generationInfo);
  /// The slide of a file whose picture does not read whole (cut, damaged): the
  /// broken-picture mark in the slide, so that the show names it and goes on; none
  /// without a mark (the file is then left out of the show).
  static std::optional<ODSlideCacheEntry> brokenPictureSlide(ODSlideInfo slideInfo,
                                                             const ODSlideGenerationInfo& generationInfo);
  /// The automatic enhancement of 32-bit pictures (others are left as they are).
  static void optimizeImageDataWithVelcron(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  /// Presents the cached slide of the path, or moves on when the path failed.
  void processImageAtPath(const std::string& path);
  bool isPathInvalid(const std::string& path) const;
  /// Takes every entry equal to the path out of files and remainedFiles.
  void removeFromList(const std::string& path);
  /// Evicts the slides more than two places from the current one (across the end of a
  /// repeating list too).
  void cleanUnusedCache();
  /// Empties the cache and forgets the loads still running (their results are dropped).
  void clearSlideCache();
  /// The size previews are asked at: the screen in backing pixels, or 10000 × 10000.
  CGSize previewSize() const;
  /// The slide's size in points (the screen's) and its backing scale.
  CGSize slideSize() const;
  double backingScaleFactor() const;
  const std::vector<ODSlideCacheEntry>& slidesCachedInfo() const { return slidesCachedInfo_; }
  std::optional<std::string> fileToShow() const { return fileToShow_; }
  /// Stops the show (the next screens too with stopChain); the lists stay for continuing.
  void stopSlideShow(bool stopChain);
  bool isSlideShowRunning() const { return !isStopped_; }
  bool canContiniueSlideShow() const;
  void continueSlideShow();
  /// Darkens this screen through the host.
  void darkenScreen();

  void setCurrentSlideIndex(std::size_t index);
  std::size_t currentSlideIndex() const { return currentSlideIndex_; }
  /// The path at currentSlideIndex; none past the end.
  std::optional<std::string> currentItemPath() const;
  /// The index the next screen shows beside this one's (kODSlideNotFound for none).
  std::size_t nextScreenSlideIndexForSlideIndex(std::size_t index);
  /// The next screen's controller when it is to show slides.
  Ptr nextApplicableController() const;

  // ---- Presentation, stepping and input ----
  /// The presentation of the slide on screen (its transition and timer).
  const ODSlidePresentation& presentation() const { return presentation_; }
  /// The transition a following slide takes: one of the selection, at random (0 when
  /// none is selected).
  std::size_t pickTransition();
  void slideTimerDidFire();
  /// The movie of a movie slide reached its end: the automatic mode moves on, the other
  /// modes keep its last frame.
  void movieDidEnd();
  bool currentSlideIsMovie() const { return currentSlideIsMovie_; }
  void transitionDidFinish();
  /// Whether the transition onto the slide on screen has ended.
  bool isCompositionFinished() const;
  void stepForward() { stepForward(false, false); }
  /// sortedOrder: follow the sorted order of a shuffled show; repeatIgnoringPrefs: wrap
  /// at the end even when the show does not repeat.
  void stepForward(bool sortedOrder, bool repeatIgnoringPrefs);
  void stepBackward() { stepBackward(false); }
  void stepBackward(bool sortedOrder);
  void pauseOrPlaySlide();
  /// Jumps to the slide at the index of files (the file list's selection, the chain).
  void showSlideWithIndex(std::size_t index);
  void updateSlideOnSecondScreen(std::size_t index);
  /// Shows the navigation overlay (the shared controller only) and restarts the
  /// 5-second timer that hides it.
  void showNavigationWindow();
  void updateNavigationTimer();
  void updateNavigationTimerDidFire();
  /// The pointer moved over the show.
  void mouseMoved();
  /// The key table.
  void keyDown(const ODSlideKeyEvent& event);
  /// Drops the waiting key presses, one log line for each.
  void removeEvents();
  /// A click inside the slide steps forward (the shared controller only).
  void mouseDown(bool insideSlide);
  /// A swipe's horizontal delta: -1 or less steps forward, 1 or more back.
  void swipe(double deltaX);
  /// A remote or media button: 8 stop, 16 play/pause, 32 next, 64 previous; presses only.
  void remoteButton(int identifier, bool pressed);
  /// Draws the current slide again with the settings read anew.
  void executeRedisplay();
  /// The slide area changed (a windowed show's window was resized): the slides are made
  /// again at the new size and the current one replaces the old at once.
  void updateSlideImage();
  /// Loads the current file again in the background and puts its new slide on screen in
  /// place (a rating, label or size change); when the user moved on meanwhile only its
  /// cache entry is refreshed. A file that cannot be read leaves the slide on screen and
  /// the show going.
  void reloadImage();
  /// The end of a reload: the entries of the slide's path take the new slide; unless only
  /// the cache is refreshed, the slide on screen is replaced at once and its timer restarts.
  void updateCurrentSlide(const std::optional<ODSlideCacheEntry>& slide, bool onlyCachedInfo);
  /// The window went to a screen of another backing scale: the slides are made again.
  void adoptToNewBackingScaleFactor() { updateSlideImage(); }
  /// A windowed show's slide area in points (its window's content); the screen's is
  /// used in full screen and before the window is shown.
  std::optional<CGSize> windowSlideSize;
  /// The window of the show was closed by its user: the show stops once.
  void windowWillClose();
  /// The file actions the keys reach (none installed: the keys do nothing).
  static void setFileActions(ODSlideShowFileActions* actions);
  double timeToFinishPlayingComposition() const { return timeToFinishPlayingComposition_; }
  /// Opens the zoom view over the slide on screen: only once its transition has ended,
  /// never over a movie, and once at a time.
  void loadZoomView();
  /// Closes the zoom view (nothing without one); makingFrame keeps what it shows as the slide.
  void cleanUpZoomViewWithMakingFrame(bool makingFrame);
  bool hasZoomView() const { return zoomViewOpen_; }
  /// Where the zoom view opens over the picture on the slide area (pixels): none when
  /// the picture is not smaller than the area both ways.
  std::optional<ODSlideZoomStart> zoomStartForPicture(double width, double height, double areaWidth,
                                                      double areaHeight) const;
  /// A scroll over the slide opens the zoom view; a mouse wheel (not a trackpad) also
  /// zooms: in when turned towards the user (a negative delta), else out.
  void scrollWheel(bool trackpad, double deltaY);
  /// A zoom of the zoom view ended: with Option held it stays open.
  void imageZoomPreviewViewDidFinishZooming(bool optionHeld);

  // ---- The top toolbar ----
  /// "ODSlideShowAutohideToolbar" (on unless set): the toolbar slides away when the
  /// pointer leaves it.
  static bool autohidesToolbar();
  /// Slides the toolbar inside the window's top edge (nothing when it is shown).
  void showToolbar();
  /// Slides it back above the edge, only with auto-hide on and when it is shown.
  void hideToolbar();
  bool isToolbarShown() const { return toolbarShown_; }
  /// The pointer reached the top edge of the show's window: the toolbar comes.
  void mouseEnteredToolbarArea();
  /// Where the toolbar of the size sits over the window's frame (top-left
  /// coordinates, y down): centred, inside the top edge when shown, above it otherwise.
  static CGPoint toolbarOrigin(CGSize toolbar, const CGRect& windowFrame, bool shown);

  // ---- The Option key and gestures ----
  /// The Option key went down or up: down opens the zoom view; up closes a zoom view
  /// that is not zoomed in; once the transition has ended the zoom pointer follows it.
  void flagsChanged(bool option);
  /// Whether Option is held (the window tells the controller with each change).
  bool isOptionHeld() const { return optionHeld_; }
  /// A pinch: the zoom view opens and zooms in for a positive magnification, else out.
  void magnify(double magnification);
  /// A rotation gesture turns the file: negative left, positive right.
  void rotateGesture(double rotation);
  /// Touches began: exactly two touching over the slide open the zoom view without the
  /// zoom pointer; when they end, a zoom view that is not zoomed in closes.
  void touchesBegan(std::size_t touching);
  void touchesEnded();
  /// The open zoom view's smallest zoom after the slide was made again: the slide's own
  /// scale for a picture smaller than the area both ways, as a factor of its own size;
  /// none otherwise.
  std::optional<double> zoomMinimumForPicture(double width, double height, double areaWidth,
                                              double areaHeight) const;

  // ---- Sounds ----
  /// The sound beside the picture: the path with "wav", "mp3" or "m4a" in place of its
  /// extension, the first that exists and decodes; none otherwise.
  static std::shared_ptr<const ODSlideSound> soundForImageAtPath(const std::string& path);
  /// Replaces the current sound (a different one stops the old); it does not start it.
  void setCurrentSound(std::shared_ptr<const ODSlideSound> sound);
  const std::shared_ptr<const ODSlideSound>& currentSound() const { return currentSound_; }

  // ---- Work on the current file (trash, alias, rename, turns, rating, label, moves) ----
  /// The companions a trash takes along when "ODSlideshowTrashSidecardAndRAW" is on, in
  /// the order they are tried (upper case).
  static const std::vector<std::string>& trashCompanionExtensions();
  /// Adds the path with its extension replaced by the given one when a file is there and
  /// it is not the path itself, compared without regard to case.
  static void checkExistOfExtension(const std::string& extension, const std::string& path,
                                    std::vector<std::string>* list);
  /// Takes the current file out of the show and moves it to the Trash (with its
  /// companions when set) as a step of the browser's Undo menu; the show goes on with
  /// the file that follows, or stops. The question before is the caller's. Null without
  /// a current file; the action is done once the files are in the Trash.
  std::shared_ptr<ODBrowserTrashItemsAction> executeMoveToTrash();
  /// An alias (symbolic link) of the current file in the folder, or beside the file when
  /// the folder is empty; the list stays.
  std::shared_ptr<ODFileOperation> createAlias(const std::string& aliasFolder);
  /// Renames the current file within its folder; on success the lists take the new path
  /// and the slide stays. The error text when the name is unusable or the rename failed
  /// (the lists keep the old path then).
  std::optional<std::string> changeFilename(const std::string& newName);
  /// The E key: asks for the current file's new name (the rename dialog of the
  /// installed file actions), which then goes through changeFilename.
  void executeChangeFilename();
  /// Turns or mirrors the current file on disk (0 left, 2 right, 3 horizontally,
  /// 4 vertically) and shows it again.
  void rotateWithKind(int kind);
  /// The current file's stored rating and colour label (0 without a current file).
  long fileRating() const;
  long fileLabel() const;
  /// The overlay's controls: queue setRating and setLabel on the main queue.
  void setFileRating(long rating);
  void setFileLabel(long label);
  /// Stores the rating (0 clears it) or colour label (0 to 7) of the current file and
  /// draws its slide again; the slide timer starts again unless the show is paused.
  void setRating(long rating);
  void setLabel(long label);
  /// The height of the move-folders bar along the bottom of the show's window.
  static constexpr double kMoveFoldersBarHeight = 30;
  /// The move-folder bar's segments: enabled for the folders that exist.
  static std::vector<bool> moveFolderSegmentsEnabled(const std::vector<std::optional<std::string>>& folders);
  /// Moves (0), copies (1) or makes an alias (2) of the current file into the folder. A
  /// file that the move took away leaves the show once the operation has finished; a
  /// failed move leaves it where it was. Null without a current file.
  std::shared_ptr<ODFileOperation> transferCurrentItemToFolder(int kind, const std::string& folder,
                                                               bool renameIfExists);
  /// Drops the current file from the show after it moved away: past the end the show
  /// goes on with the first file; an empty show stops.
  void removeCurrentItemAndUpdateAll();
  /// The path left the show's folder (moved away): its entries go, the show goes on.
  void removeItemThatMovedAway(const std::string& path);
  /// Stops the slide timer and a movie slide's scheduled start (before work on the file).
  void stopSlideTimerAndMovie();
  /// Runs the work once, on the main thread, when the operation has finished.
  static void whenFileOperationFinishes(const std::shared_ptr<ODFileOperation>& operation, std::function<void()> work);

  // ---- Export to a movie ----
  /// The progress of an export: -1 with "Processing file: <name>", then the percentage
  /// of the files done, 255 at the end (also after a cancel). Setting *cancel stops
  /// after the file in work.
  using ODExportProgress = std::function<void(int code, const std::string* text, bool* cancel)>;
  /// The times in seconds of a transition's frames: 0, 0.04, ... while not past the
  /// length (each frame stands for 1/25 s).
  static std::vector<double> exportTransitionFrameTimes(double length);
  /// How long a slide is held in the movie, in 1/600 s, rounded to 1/60 s.
  static std::int64_t exportHoldDuration(double seconds);
  /// The JPEG quantiser of the export quality index (0 lossless ... 5 high).
  static int exportQuantiserForQualityIndex(long index);
  /// Writes a movie of the files (folders walked one level deeper unless they come from
  /// the browser) as the show would play them, each slide coming in through its
  /// transition and held for the slide duration, at the export size; an existing file
  /// at the destination is replaced only by a finished movie. False when nothing was
  /// written (cancelled, no supported files, or an error, whose reason goes to *error).
  /// A sound file, when given, plays under the pictures from their start, repeated until
  /// they end; a sound that cannot be read leaves the movie without one. A file whose
  /// picture does not read whole (cut, damaged, no picture) gets no slide: skipped, when
  /// given, takes the notice that names each such file.
  static bool exportSlideShowForPaths(const std::vector<std::string>& paths, const std::string& moviePath,
                                      bool isFromBrowser, const ODExportProgress& progress,
                                      std::string* error = nullptr, const std::string& soundPath = {},
                                      std::string* skipped = nullptr);

  // ---- Settings ----
  std::vector<std::size_t> selectedTransitionIDs() const;
  double transitionInterval() const;
  double slideShowingInterval() const;
  double showHideInterval() const;
  long changePictureMode() const;
  bool repeatsSlideShow() const;
  bool reloadsSlideShow() const;
  bool reloadIfSouceDirectoryChanged() const;
  bool showsMoveFolders() const;
  bool showsNavigationToolbar() const;
  bool allowsAppleRemote() const;
  bool openReducedInSlideShow() const;
  bool enhanceWithVelcronInSlideShowDontShow() const;
  static bool showsInFullScreen();
  bool shouldDarkenAllScreens() const;
  bool showsOnMultipleScreens() const;
  bool showSameImageOnAllScreens() const;
  ODRGBAColor metadataColor() const;
  bool playsCorrespondingSoundFile() const;
  /// Whether the controller takes navigation and editing (the shared one).
  bool allowsNavigationAndEditing() const { return isShared; }

  /// The shuffle's generator (tests seed it).
  std::mt19937& shuffleGenerator() { return shuffleGenerator_; }

  std::vector<std::string> files;
  std::vector<std::string> sortedFiles;
  std::vector<std::string> remainedFiles;
  bool shuffled = false;
  ODSlideShowLaunchParams launchParams;
  ODSlideGenerationInfo slideGenInfo;
  /// The screen this controller shows.
  std::optional<ODSlideScreen> screen;
  /// The controller of the next screen in the chain.
  Ptr nextController;
  /// The shared controller (the primary screen's, which takes input).
  bool isShared = false;
  /// Set while a script's start runs: no question, no alert.
  bool startedByScript = false;
  bool isPaused = false;
  bool selectedPathHasImages = false;

 protected:
  explicit ODSlideShowController(ODSlideShowHost* host) : host_(host) {}

 private:
  void loadImageWithPath(const std::string& path, std::size_t listIndex, bool currentSlide);
  /// The slide record of a listed path at its list position, for the slide area now.
  ODSlideInfo slideInfoForPath(const std::string& path, std::size_t listIndex) const;
  /// A slide's preview of the file (every frame of an animation) at about the size.
  /// Read the way every consumer of a selection reads a picture: a file that does not
  /// read whole gives none, and is named in leftOut.
  static std::shared_ptr<ODImageDocumentDataBridge> loadSlidePreview(const std::string& readPath, CGSize size,
                                                                     LeftOutFiles* leftOut);
  void loadDidEnd(const std::string& path, std::uint64_t generation, std::optional<ODSlideCacheEntry> entry);

  ODSlideShowHost* host_ = nullptr;
  bool isStopped_ = true;
  std::vector<ODSlideCacheEntry> slidesCachedInfo_;
  std::vector<std::string> filesToLoad_;
  std::vector<std::string> requestedLoads_;
  std::optional<std::string> fileToShow_;
  /// Counts the clear-outs of the cache: a load that ends under another count is stale.
  std::uint64_t loadGeneration_ = 0;
  std::size_t currentSlideIndex_ = kODSlideNotFound;
  bool assertionHeld_ = false;
  DelayedCallId pendingReload_ = 0;
  void beginPresentation(const ODSlideCacheEntry& entry);
  void schedulePresentationTimers();
  void cancelPresentationTimers();
  void prepareStep(const char* logLine);
  ODSlideShowFileActions& fileActions();
  ODSlidePresentation presentation_;
  /// Whether a slide view is on screen (the first slide fades in from the background).
  bool hasSlideView_ = false;
  ODSlideShowClock::Id slideTimer_ = 0, transitionTimer_ = 0;
  double compositionStartTime_ = 0;
  double timeToFinishPlayingComposition_ = 0;
  char16_t lastKey_ = 0;
  bool currentSlideIsMovie_ = false;
  ODSlideShowClock::Id hideNavigationTimer_ = 0;
  std::shared_ptr<QTMovie> currentMovie_;
  std::shared_ptr<const ODSlideSound> currentSound_;
  bool toolbarShown_ = false;
  bool optionHeld_ = false;
  /// The transition onto the slide on screen has ended (its end ran).
  bool transitionEnded_ = false;
  void setUpToolbar();
  /// Whether the current sound was started (a resume before that starts it).
  bool soundStarted_ = false;
  /// The picture of the slide on screen (what the zoom view shows).
  CGPtr<CGImage> currentImage_;
  bool zoomViewOpen_ = false;
  ODSlideShowClock::Id moviePlaying_ = 0;
  void playMovie();
  void scheduleOwnTimer(double seconds, ODSlideShowClock::Id ODSlideShowController::*slot,
                        void (ODSlideShowController::*fire)());
  void unscheduleMoviePlaying();
  void cleanUpPreviousMovieView();
  std::mt19937 shuffleGenerator_{std::random_device{}()};
};

}  // namespace od
