#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Platform/AVFoundation/TestMovie.h"
#include "Platform/AVFoundation/TestSound.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "SlideShow/ODSlideTransitions.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

/// A clock moved on by hand: scheduled work runs when the time passes its moment.
class FakeSlideClock final : public ODSlideShowClock {
 public:
  double time = 1000;
  std::map<Id, std::pair<double, std::function<void()>>> pending;
  Id last = 0;
  double now() override { return time; }
  Id schedule(double seconds, std::function<void()> work) override {
    pending[++last] = {time + seconds, std::move(work)};
    return last;
  }
  void cancel(Id id) override { pending.erase(id); }
  /// The lengths of the timers now pending, shortest first.
  std::multiset<double> pendingLengths() const {
    std::multiset<double> out;
    for (const auto& [id, p] : pending) out.insert(p.first - time);
    return out;
  }
  void advance(double seconds) {
    const double end = time + seconds;
    for (;;) {
      auto next = pending.end();
      for (auto it = pending.begin(); it != pending.end(); ++it)
        if (it->second.first <= end && (next == pending.end() || it->second.first < next->second.first)) next = it;
      if (next == pending.end()) break;
      time = next->second.first;
      auto work = std::move(next->second.second);
      pending.erase(next);
      work();
    }
    time = end;
  }
};

class RecordingFileActions final : public ODSlideShowFileActions {
 public:
  std::vector<std::string> calls;
  void setRating(ODSlideShowController&, int stars) override { calls.push_back("rating " + std::to_string(stars)); }
  void setLabel(ODSlideShowController&, int label) override { calls.push_back("label " + std::to_string(label)); }
  void moveFolderShortcut(ODSlideShowController&, const ODSlideKeyEvent&) override { calls.push_back("shortcut"); }
  void rotateWithKind(ODSlideShowController&, int kind) override { calls.push_back("rotate " + std::to_string(kind)); }
};

class KeyDroppingHost final : public test::RecordingSlideHost {
 public:
  std::size_t waitingKeys = 0;
  int moviesPlayed = 0;
  std::pair<double, double> movieTime{0, 0};
  std::vector<double> seeks;
  std::vector<std::string> overlay;
  void showNavigationWindow(ODSlideShowController&, bool paused) override {
    overlay.push_back(paused ? "show paused" : "show");
  }
  void hideNavigationWindow(ODSlideShowController&) override { overlay.push_back("hide"); }
  void playMovie(ODSlideShowController&, const std::shared_ptr<QTMovie>& movie) override {
    if (movie) ++moviesPlayed;
  }
  std::pair<double, double> movieTimeAndDuration(ODSlideShowController&) override { return movieTime; }
  void setMovieTime(ODSlideShowController&, double seconds) override { seeks.push_back(seconds); }
  std::vector<bool> pauses;
  std::size_t removePendingKeyEvents(ODSlideShowController&) override { return std::exchange(waitingKeys, 0); }
  void setPresentationPaused(ODSlideShowController&, bool paused) override { pauses.push_back(paused); }
  std::vector<std::string> zoom;
  bool openZoomView(ODSlideShowController&, CGImageRef picture, std::optional<ODSlideZoomStart>) override {
    zoom.push_back(picture ? "open" : "open without a picture");
    return picture != nullptr;
  }
  void zoomViewCommand(ODSlideShowController&, ODSlideZoomCommand command) override {
    zoom.push_back("command " + std::to_string(int(command)));
  }
  void closeZoomView(ODSlideShowController&, bool makingFrame) override {
    zoom.push_back(makingFrame ? "close keeping" : "close");
  }
  bool paletteVisible = false;
  std::vector<std::string> paletteFiles;
  std::size_t paletteRow = kODSlideNotFound;
  bool isFileListPaletteVisible() override { return paletteVisible; }
  void showFileListPalette(ODSlideShowController&, const std::vector<std::string>& files) override {
    paletteVisible = true;
    paletteFiles = files;
  }
  void hideFileListPalette() override { paletteVisible = false; }
  void selectFileListRow(std::size_t row) override { paletteRow = row; }
  bool metadataVisible = false, mapVisible = false;
  std::shared_ptr<ODOrderedDictionary> metadataInfo;
  std::vector<std::string> palettes;
  bool isMetadataListPaletteVisible() override { return metadataVisible; }
  void showMetadataListPalette(ODSlideShowController&) override { metadataVisible = true; }
  void hideMetadataListPalette() override { metadataVisible = false; }
  void setMetadataListPaletteInfo(const std::shared_ptr<ODOrderedDictionary>& info) override {
    metadataInfo = info;
    palettes.push_back(info ? "metadata set" : "metadata cleared");
  }
  bool isMapPaletteVisible() override { return mapVisible; }
  void showMapPalette(ODSlideShowController&) override { mapVisible = true; }
  void hideMapPalette() override { mapVisible = false; }
  std::shared_ptr<const ODSlideLocation> mapLocation;
  void setMapPaletteLocation(const std::shared_ptr<const ODSlideLocation>& location) override {
    mapLocation = location;
    palettes.push_back(location ? "map set" : "map cleared");
  }
  std::vector<std::string> sounds;
  void playSound(ODSlideShowController&, const std::shared_ptr<const ODSlideSound>& sound) override {
    sounds.push_back("play " + std::filesystem::path(sound->path).filename().string());
  }
  void pauseSound(ODSlideShowController&) override { sounds.push_back("pause"); }
  void resumeSound(ODSlideShowController&) override { sounds.push_back("resume"); }
  void stopSound(ODSlideShowController&) override { sounds.push_back("stop"); }
  std::vector<std::string> toolbar;
  void createToolbar(ODSlideShowController&) override { toolbar.push_back("create"); }
  void moveToolbar(ODSlideShowController&, bool shown) override { toolbar.push_back(shown ? "shown" : "hidden"); }
  std::vector<bool> zoomCursor;
  void setShowsZoomCursor(ODSlideShowController&, bool shows) override { zoomCursor.push_back(shows); }
  std::vector<double> minZooms;
  bool aboveMinZoom = false;
  void setZoomViewMinZoom(ODSlideShowController&, double minZoom) override { minZooms.push_back(minZoom); }
  bool isZoomViewAboveMinZoom(ODSlideShowController&) override { return aboveMinZoom; }
};

class SlideShowPresentation : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  FakeSlideClock clock;
  KeyDroppingHost host;
  RecordingFileActions actions;
  ODSlideShowController::Ptr show = ODSlideShowController::initPrivate(&host);

  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    ODSlideShowClock::install(&clock);
    ODSlideShowController::setFileActions(&actions);
    defaults.setBool(true, "ODSlideShowEnhanceWithVelcronDontShow");
    show->isShared = true;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) test::writeSlideJPEG(dir.file(name), 16, 12);
    ODSlideShowController::setScreens({{"T-1", "1", 0, 0, 64, 48, 1}});
  }
  void TearDown() override {
    show->stopSlideShow(true);
    show.reset();
    // A slide still loading in the background reads the preferences this fixture frees.
    waitForBackgroundWork();
    for (const char* key : {"ODSlideShowEnhanceWithVelcronDontShow", "ODSlideShowSelectedTransitions",
                            "ODSlideShowTransitionSpeed", "ODSlideShowSlideDuration", "ODSlideShowChangePictureMode",
                            "ODSlideShowRepeats", "ODKeyboardBehaviour", "ODSlideShowShowsMetadataOnSlide",
                            "ODSlideShowPlaysCorrespondingSoundFile", "ODSlideShowAutohideToolbar", "ODSlideShowScreenMode",
                            "ODSlideShowShowsNavigationToolbar"})
      defaults.removeObjectForKey(key);
    ODSlideShowController::setFileActions(nullptr);
    ODSlideShowClock::install(nullptr);
    ODSlideShowController::setScreens({});
    testsupport::CoreFixture::TearDown();
  }
  void start() {
    show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, true, false);
    ASSERT_TRUE(waitForSlides(1));
  }
  bool waitForSlides(std::size_t count) {
    return test::drainSlidesUntil([&] { return host.presented.size() >= count; }, std::chrono::seconds(20));
  }
  std::string shownName(std::size_t i) const { return host.presented.at(i).second.substr(dir.path().size() + 1); }
  void noTransitions() {
    ArchivedIndexSet none;
    defaults.setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(none)), "ODSlideShowSelectedTransitions");
  }
  void press(char16_t character, bool command = false, bool option = false, bool control = false) {
    show->keyDown({character, character, command, option, control});
  }
};

TEST_F(SlideShowPresentation, SlideTimersAddTheTransitionToTheDuration) {
  defaults.setDouble(5, "ODSlideShowSlideDuration");
  defaults.setDouble(3.5, "ODSlideShowTransitionSpeed");
  start();
  // The first slide fades in from the background over the show/hide interval.
  EXPECT_TRUE(show->presentation().fromBackground);
  EXPECT_EQ(show->presentation().transition, 0u);
  EXPECT_DOUBLE_EQ(show->presentation().speed, 3);
  EXPECT_DOUBLE_EQ(show->presentation().displayTime, 8);
  EXPECT_DOUBLE_EQ(show->presentation().tolerance, 0.8);
  EXPECT_EQ(clock.pendingLengths(), (std::multiset<double>{2, 8}));
  show->stepForward();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_FALSE(show->presentation().fromBackground);
  EXPECT_LT(show->presentation().transition, kODSlideTransitionCount);
  EXPECT_DOUBLE_EQ(show->presentation().speed, 2);
  EXPECT_DOUBLE_EQ(show->presentation().displayTime, 7);

  noTransitions();
  show->stepForward();
  ASSERT_TRUE(waitForSlides(3));
  EXPECT_EQ(show->presentation().transition, 0u);
  EXPECT_DOUBLE_EQ(show->presentation().speed, 0);
  EXPECT_DOUBLE_EQ(show->presentation().displayTime, 5);
}

TEST_F(SlideShowPresentation, PauseKeepsTheRestOfTheTransitionAndTheAutomaticModeMovesOn) {
  defaults.setDouble(5, "ODSlideShowSlideDuration");
  defaults.setDouble(2, "ODSlideShowTransitionSpeed");  // transitions of 3.5 s
  defaults.setInteger(0, "ODSlideShowChangePictureMode");
  start();
  show->stepForward();
  ASSERT_TRUE(waitForSlides(2));
  clock.advance(1.2);
  show->pauseOrPlaySlide();
  EXPECT_TRUE(show->isPaused);
  EXPECT_NEAR(show->timeToFinishPlayingComposition(), 2.3, 1e-9);
  // Only the overlay's 5-second hide timer runs.
  EXPECT_EQ(clock.pendingLengths(), std::multiset<double>{5});
  clock.advance(60);  // paused: nothing moves on
  EXPECT_EQ(host.presented.size(), 2u);
  // A step while paused replaces the slide at once and sets no timer.
  show->stepForward();
  ASSERT_TRUE(waitForSlides(3));
  EXPECT_DOUBLE_EQ(show->presentation().speed, 0.0001);
  EXPECT_EQ(clock.pendingLengths(), std::multiset<double>{5});
  show->stepBackward();
  ASSERT_TRUE(waitForSlides(4));
  clock.advance(10);
  show->pauseOrPlaySlide();
  EXPECT_EQ(host.pauses, (std::vector<bool>{true, false}));
  // Resuming: the rest of the transition, then the full duration.
  EXPECT_EQ(clock.pendingLengths().size(), 2u);
  EXPECT_NEAR(*clock.pendingLengths().rbegin(), 5 + 3.5, 1e-9);

  // The automatic mode: the timer's end shows the next slide.
  show->pauseOrPlaySlide();
  show->pauseOrPlaySlide();
  clock.advance(8.4);
  test::drainSlidesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(host.presented.size(), 4u);
  clock.advance(0.2);
  ASSERT_TRUE(waitForSlides(5));
  EXPECT_EQ(shownName(4), "c.jpg");
}

// The sound beside a picture: wav before mp3 before m4a, a file that does not decode
// passed over (the reader tells sounds by their content, so WAVs stand in for all three).
TEST_F(SlideShowPresentation, TheSoundBesideAPictureIsFoundByItsExtensionsInOrder) {
  struct Case {
    std::vector<std::string> beside;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"p.mp3", "p.m4a"}, "p.mp3"},
      {{"p.mp3", "p.m4a", "p.wav"}, "p.wav"},
      {{"p.m4a"}, "p.m4a"},
      {{"p.aiff", "q.wav"}, ""},
      {{"broken p.wav", "p.mp3"}, "p.mp3"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    test::ScratchFolder folder;
    test::writeSlideJPEG(folder.file("p.jpg"), 8, 8);
    for (const std::string& name : c.beside) {
      if (name.rfind("broken ", 0) == 0)
        std::ofstream(folder.file(name.substr(7))) << "no sound";
      else
        ASSERT_TRUE(test::writeTestWAV(folder.file(name), 0.1));
    }
    const std::shared_ptr<const ODSlideSound> sound = ODSlideShowController::soundForImageAtPath(folder.file("p.jpg"));
    EXPECT_EQ(sound ? std::filesystem::path(sound->path).filename().string() : "", c.expected) << c.beside.size();
  }
}

// A slide stays as long as its sound, which starts when its transition ends, pauses and
// resumes with the show and stops when the user moves on or the show ends.
TEST_F(SlideShowPresentation, ASoundPlaysFromTheTransitionsEndAndHoldsTheSlide) {
  defaults.setDouble(5, "ODSlideShowSlideDuration");
  defaults.setDouble(3.5, "ODSlideShowTransitionSpeed");  // transitions of 2 s
  defaults.setInteger(0, "ODSlideShowChangePictureMode");
  ASSERT_TRUE(test::writeTestWAV(dir.file("b.wav"), 12));
  start();
  // The setting is off: no sound even beside b.
  show->stepForward();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_DOUBLE_EQ(show->presentation().displayTime, 7);
  EXPECT_FALSE(show->currentSound());
  show->stepBackward();
  ASSERT_TRUE(waitForSlides(3));

  defaults.setBool(true, "ODSlideShowPlaysCorrespondingSoundFile");
  show->stepForward();
  ASSERT_TRUE(waitForSlides(4));
  ASSERT_EQ(shownName(3), "b.jpg");
  ASSERT_TRUE(show->currentSound());
  EXPECT_DOUBLE_EQ(show->presentation().displayTime, 14);  // 12 s of sound + 2 s of transition
  EXPECT_TRUE(host.sounds.empty()) << "not before the transition ends";
  clock.advance(1);
  show->pauseOrPlaySlide();
  show->pauseOrPlaySlide();
  EXPECT_EQ(host.sounds, (std::vector<std::string>{"play b.wav"})) << "a resume during the transition starts it";
  clock.advance(3);
  show->pauseOrPlaySlide();
  show->pauseOrPlaySlide();
  EXPECT_EQ(host.sounds, (std::vector<std::string>{"play b.wav", "pause", "resume"}));
  show->stepForward();
  EXPECT_EQ(host.sounds.back(), "stop");
  ASSERT_TRUE(waitForSlides(5));
  EXPECT_FALSE(show->currentSound());
  EXPECT_DOUBLE_EQ(show->presentation().displayTime, 7);
  clock.advance(2.01);
  EXPECT_EQ(host.sounds.size(), 4u) << "c has no sound";

  // Shown by the timer: b's sound starts after the transition and holds b for 14 s.
  show->stepBackward();
  ASSERT_TRUE(waitForSlides(6));
  clock.advance(2.01);
  EXPECT_EQ(host.sounds.back(), "play b.wav");
  clock.advance(11.9);
  test::drainSlidesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(host.presented.size(), 6u);
  show->stopSlideShow(true);
  EXPECT_EQ(host.sounds.back(), "stop");
  EXPECT_FALSE(show->currentSound());
}

// The toolbar is made at the first slide of the shared controller: with auto-hide it
// waits above the top edge until the pointer reaches the edge and goes when it leaves;
// without, it slides in at once and stays.
TEST_F(SlideShowPresentation, TheToolbarComesAtTheTopEdgeAndHidesOnlyWithAutoHide) {
  start();
  EXPECT_EQ(host.toolbar, (std::vector<std::string>{"create", "hidden"}));
  EXPECT_FALSE(show->isToolbarShown());
  show->mouseEnteredToolbarArea();
  show->mouseEnteredToolbarArea();
  show->stepForward();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(host.toolbar, (std::vector<std::string>{"create", "hidden", "shown"})) << "made once, shown once";
  show->hideToolbar();
  show->hideToolbar();
  EXPECT_EQ(host.toolbar.back(), "hidden");
  EXPECT_EQ(host.toolbar.size(), 4u);
  show->stopSlideShow(true);
  EXPECT_FALSE(show->isToolbarShown());

  host.toolbar.clear();
  host.presented.clear();
  defaults.setBool(false, "ODSlideShowAutohideToolbar");
  start();
  EXPECT_EQ(host.toolbar, (std::vector<std::string>{"create", "shown"}));
  show->hideToolbar();
  EXPECT_EQ(host.toolbar.size(), 2u) << "stays without auto-hide";
  show->stopSlideShow(true);

  // Another screen's controller has no toolbar.
  host.toolbar.clear();
  host.presented.clear();
  show->isShared = false;
  start();
  show->mouseEnteredToolbarArea();
  EXPECT_TRUE(host.toolbar.empty());

  const CGRect window = CGRectMake(100, 50, 1000, 800);
  const CGPoint shown = ODSlideShowController::toolbarOrigin(CGSizeMake(400, 40), window, true);
  const CGPoint hidden = ODSlideShowController::toolbarOrigin(CGSizeMake(400, 40), window, false);
  EXPECT_DOUBLE_EQ(shown.x, 400);
  EXPECT_DOUBLE_EQ(shown.y, 50);
  EXPECT_DOUBLE_EQ(hidden.x, 400);
  EXPECT_DOUBLE_EQ(hidden.y, 10);
}

// Option opens the zoom view once the transition has ended (and at its end when held),
// and letting it go closes a view that was not zoomed in; pinches zoom, turns turn the
// file, two touches open the view without the zoom pointer.
TEST_F(SlideShowPresentation, OptionPinchesAndTouchesDriveTheZoomView) {
  defaults.setDouble(5, "ODSlideShowSlideDuration");
  start();
  show->flagsChanged(true);
  EXPECT_TRUE(host.zoom.empty()) << "not during the transition";
  EXPECT_TRUE(host.zoomCursor.empty());
  clock.advance(show->transitionInterval() + 0.01);
  EXPECT_EQ(host.zoom, (std::vector<std::string>{"open"})) << "held as the transition ended";
  EXPECT_EQ(host.zoomCursor, (std::vector<bool>{true}));
  host.aboveMinZoom = true;
  show->flagsChanged(false);
  EXPECT_TRUE(show->hasZoomView()) << "zoomed in: it stays";
  host.aboveMinZoom = false;
  show->flagsChanged(true);
  show->flagsChanged(false);
  EXPECT_FALSE(show->hasZoomView());
  EXPECT_EQ(host.zoom.back(), "close");
  EXPECT_EQ(host.zoomCursor, (std::vector<bool>{true, false, true, false}));

  show->magnify(0.2);
  EXPECT_EQ(host.zoom.back(), "command " + std::to_string(int(ODSlideZoomCommand::zoomIn)));
  show->magnify(-0.2);
  EXPECT_EQ(host.zoom.back(), "command " + std::to_string(int(ODSlideZoomCommand::zoomOut)));
  show->touchesEnded();
  EXPECT_FALSE(show->hasZoomView()) << "touches ended at the smallest zoom";
  for (std::size_t touching : {1u, 3u}) show->touchesBegan(touching);
  EXPECT_FALSE(show->hasZoomView());
  show->touchesBegan(2);
  EXPECT_TRUE(show->hasZoomView());
  EXPECT_FALSE(host.zoomCursor.back());
  host.aboveMinZoom = true;
  show->touchesEnded();
  EXPECT_TRUE(show->hasZoomView());

  for (double turn : {-0.3, 0.0, 0.4}) show->rotateGesture(turn);
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"rotate 0", "rotate 2"}));
}

// A slide made again under an open zoom view gives the view the slide's own scale as
// its smallest zoom, when the picture is smaller than the area both ways.
TEST_F(SlideShowPresentation, AReloadUnderTheZoomViewSetsItsSmallestZoom) {
  struct Case {
    long mode;
    double width, height;
    std::optional<double> minimum;
  };
  for (const Case& c : std::vector<Case>{{1, 400, 300, 4.0}, {0, 400, 300, 1.0}, {1, 200, 300, 4.0},
                                          {1, 1600, 300, std::nullopt}, {1, 2000, 1500, std::nullopt}}) {
    SCOPED_TRACE(c.width);
    defaults.setInteger(c.mode, "ODSlideShowScreenMode");
    show->slideGenInfo.refresh();
    EXPECT_EQ(show->zoomMinimumForPicture(c.width, c.height, 1600, 1200), c.minimum);
  }
  defaults.setInteger(1, "ODSlideShowScreenMode");
  defaults.setBool(false, "ODSlideShowShowsInFullScreen");
  start();
  clock.advance(show->transitionInterval() + 0.01);
  press(u'+');
  ASSERT_TRUE(show->hasZoomView());
  show->windowSlideSize = CGSizeMake(32, 24);
  show->updateSlideImage();
  ASSERT_TRUE(waitForSlides(2));
  // 16 x 12 filling 32 x 24: the slide shows it twice its size.
  ASSERT_EQ(host.minZooms.size(), 1u);
  EXPECT_DOUBLE_EQ(host.minZooms[0], 2);
  defaults.removeObjectForKey("ODSlideShowShowsInFullScreen");
}

TEST_F(SlideShowPresentation, StepsWrapBackAlwaysAndForwardOnlyWhenAsked) {
  start();
  EXPECT_EQ(shownName(0), "a.jpg");
  show->stepBackward();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(shownName(1), "c.jpg");  // back from the first wraps, even without repeating
  // Page Down at the end of a show that does not repeat goes on with the first.
  press(slidekeys::kPageDown);
  ASSERT_TRUE(waitForSlides(3));
  EXPECT_EQ(shownName(2), "a.jpg");
  // Jumping to the slide on screen does nothing.
  show->showSlideWithIndex(0);
  test::drainSlidesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(host.presented.size(), 3u);
  show->showSlideWithIndex(2);
  ASSERT_TRUE(waitForSlides(4));
  EXPECT_EQ(shownName(3), "c.jpg");
  // The right arrow at the end of a show that does not repeat ends it.
  press(slidekeys::kRight);
  EXPECT_FALSE(show->isSlideShowRunning());
}

TEST_F(SlideShowPresentation, KeysSwipesAndButtonsReachTheirCommands) {
  start();
  struct Case {
    long behaviour;
    char16_t digit;
    bool command, control;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {0, u'0', false, false, {"rating 0", "label 0"}},
      {0, u'3', false, false, {"rating 3"}},
      {0, u'7', false, false, {"label 5"}},
      {0, u'4', true, false, {"shortcut"}},
      {1, u'3', false, true, {"rating 3"}},
      {1, u'3', false, false, {"label 5"}},
      {1, u'7', false, false, {"label 1"}},
      {1, u'9', false, false, {}},
      {2, u'1', false, false, {"shortcut"}},
      {5, u'1', false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "behaviour " << c.behaviour << " key " << char(c.digit));
    defaults.setInteger(c.behaviour, "ODKeyboardBehaviour");
    actions.calls.clear();
    press(c.digit, c.command, false, c.control);
    EXPECT_EQ(actions.calls, c.expected);
  }
  actions.calls.clear();
  press(u'L');
  press(u'H');
  EXPECT_EQ(actions.calls, (std::vector<std::string>{"rotate 0", "rotate 3"}));

  // C turns the metadata on the slide over and draws the slide again.
  const bool before = defaults.boolForKey("ODSlideShowShowsMetadataOnSlide");
  const std::size_t shown = host.presented.size();
  press(u'C');
  EXPECT_EQ(defaults.boolForKey("ODSlideShowShowsMetadataOnSlide"), !before);
  ASSERT_TRUE(waitForSlides(shown + 1));

  // A swipe of half a step does nothing; a full one steps.
  show->swipe(0.5);
  show->swipe(-0.5);
  test::drainSlidesUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(host.presented.size(), shown + 1);
  show->swipe(-1);
  ASSERT_TRUE(waitForSlides(shown + 2));
  EXPECT_EQ(shownName(shown + 1), "b.jpg");

  // The play button toggles the pause on a press only.
  show->remoteButton(16, false);
  EXPECT_FALSE(show->isPaused);
  show->remoteButton(16, true);
  EXPECT_TRUE(show->isPaused);
  press(slidekeys::kUp);
  EXPECT_FALSE(show->isPaused);

  // Keys typed ahead are dropped after a step, one log line each.
  host.waitingKeys = 2;
  testing::internal::CaptureStderr();
  press(slidekeys::kSpace);
  const std::string log = testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = log.find("[OD] keyboard event during slideshow discarded", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 2u);

  show->remoteButton(8, true);
  EXPECT_FALSE(show->isSlideShowRunning());
  EXPECT_EQ(host.assertionsReleased, 1);
}

TEST_F(SlideShowPresentation, AHeldForwardKeyIsSwallowedWhileTheSlideLoads) {
  start();
  press(slidekeys::kRight);  // the load of b starts (it may be cached already)
  const std::size_t index = show->currentSlideIndex();
  show->clearSlideCache();   // the current slide is not cached now
  press(slidekeys::kRight);  // a repeat of the same key: swallowed
  EXPECT_EQ(show->currentSlideIndex(), index);
  press(slidekeys::kSpace);  // another key steps
  EXPECT_EQ(show->currentSlideIndex(), index + 1);
}

TEST_F(SlideShowPresentation, TheOverlayShowsOnMovesAndHidesFiveSecondsAfterTheLast) {
  // Without the "Navigation toolbar" setting (its factory state) no overlay comes.
  start();
  show->mouseMoved();
  show->pauseOrPlaySlide();
  show->pauseOrPlaySlide();
  show->stepForward();
  EXPECT_TRUE(std::find(host.overlay.begin(), host.overlay.end(), "show") == host.overlay.end() &&
              std::find(host.overlay.begin(), host.overlay.end(), "show paused") == host.overlay.end());
  show->stopSlideShow(true);
  host.overlay.clear();

  defaults.setBool(true, "ODSlideShowShowsNavigationToolbar");
  start();
  EXPECT_TRUE(host.overlay.empty());
  show->mouseMoved();
  clock.advance(4);
  show->pauseOrPlaySlide();  // restarts the timer
  clock.advance(4.9);
  EXPECT_EQ(host.overlay, (std::vector<std::string>{"show", "show paused"}));
  clock.advance(0.2);
  EXPECT_EQ(host.overlay.back(), "hide");
  // A further screen's controller has no overlay.
  auto second = ODSlideShowController::initPrivate(&host);
  second->mouseMoved();
  EXPECT_EQ(host.overlay.size(), 3u);
  // The stop drops the timer.
  show->mouseMoved();
  show->stopSlideShow(true);
  clock.advance(10);
  EXPECT_EQ(host.overlay.back(), "show paused");  // no hide after the stop
}

TEST_F(SlideShowPresentation, AResizedWindowRemakesTheSlideInPlace) {
  defaults.setBool(false, "ODSlideShowShowsInFullScreen");
  start();
  EXPECT_EQ(CGImageGetWidth(host.slides.at(0).destinationSlide.image.get()), 64u);
  show->windowSlideSize = CGSizeMake(32, 24);
  show->updateSlideImage();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(shownName(1), "a.jpg");
  EXPECT_EQ(CGImageGetWidth(host.slides.at(1).destinationSlide.image.get()), 32u);
  EXPECT_DOUBLE_EQ(show->presentation().speed, 0);
  EXPECT_DOUBLE_EQ(show->presentation().displayTime, show->slideShowingInterval());
  defaults.removeObjectForKey("ODSlideShowShowsInFullScreen");
}

// A current file that can no longer be read when its slide is made again: the slide on
// screen stays and an automatic show still moves on after the slide's time.
TEST_F(SlideShowPresentation, AReloadThatFailsKeepsTheSlideAndTheShowGoing) {
  defaults.setBool(false, "ODSlideShowShowsInFullScreen");
  defaults.setInteger(0, "ODSlideShowChangePictureMode");
  defaults.setDouble(5, "ODSlideShowSlideDuration");
  start();
  clock.advance(show->transitionInterval() + 0.01);
  std::filesystem::remove(dir.file("a.jpg"));
  test::writeSlideJPEG(dir.file("b.jpg"), 16, 12);
  show->windowSlideSize = CGSizeMake(32, 24);
  show->reloadImage();
  EXPECT_TRUE(clock.pendingLengths().empty()) << "the slide timer waits for the reload";
  ASSERT_TRUE(test::drainSlidesUntil([&] { return !clock.pending.empty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(host.presented.size(), 1u) << "the slide on screen stays";
  EXPECT_EQ(clock.pendingLengths(), std::multiset<double>{5});
  clock.advance(5.01);
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(shownName(1), "b.jpg");
  defaults.removeObjectForKey("ODSlideShowShowsInFullScreen");
}

TEST_F(SlideShowPresentation, TheChainOfScreensFollowsEachMove) {
  auto second = ODSlideShowController::initPrivate(&host);
  show->nextController = second;
  const auto shownBy = [&](const ODSlideShowController* c) {
    std::vector<std::string> out;
    for (const auto& [by, path] : host.presented)
      if (by == c) out.push_back(path.substr(dir.path().size() + 1));
    return out;
  };
  // Mode 1: the next screen shows the next slide and steps with the first.
  defaults.setInteger(1, "ODSlideShowNextScreenImage");
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  ASSERT_TRUE(waitForSlides(2));
  show->stepForward();
  ASSERT_TRUE(waitForSlides(4));
  EXPECT_EQ(shownBy(show.get()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(shownBy(second.get()), (std::vector<std::string>{"b.jpg", "c.jpg"}));
  // Pausing pauses the whole chain.
  show->pauseOrPlaySlide();
  EXPECT_TRUE(second->isPaused);
  show->pauseOrPlaySlide();
  EXPECT_FALSE(second->isPaused);

  // Mode 3: the next screen jumps to a random slide of the list.
  defaults.setInteger(3, "ODSlideShowNextScreenImage");
  defaults.setBool(true, "ODSlideShowRepeats");
  std::set<std::size_t> secondIndices;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 12; ++i) {
    show->stepForward();
    secondIndices.insert(second->currentSlideIndex());
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find(" next random"), std::string::npos);
  EXPECT_LT(*secondIndices.rbegin(), 3u);
  EXPECT_GT(secondIndices.size(), 1u);  // not merely the next slide each time
  test::drainSlidesUntil([] { return false; }, std::chrono::milliseconds(50));
  second->stopSlideShow(true);
  // A stopped screen is left alone.
  const std::size_t shown = host.presented.size();
  show->stepForward();
  ASSERT_TRUE(waitForSlides(shown + 1));
  EXPECT_EQ(host.presented.back().first, show.get());
  EXPECT_FALSE(second->isSlideShowRunning());
}

TEST_F(SlideShowPresentation, MovieSlidesPlayAfterTheirTransitionAndSeekByTheAdvance) {
  defaults.setInteger(0, "ODSlideShowChangePictureMode");
  defaults.setDouble(5, "ODSlideShowSlideDuration");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::filesystem::remove(dir.file(name));
  ASSERT_TRUE(test::writeTestMovie(dir.file("m.mp4"), 10, 10));
  test::writeSlideJPEG(dir.file("z.jpg"), 16, 12);
  start();
  ASSERT_EQ(shownName(0), "m.mp4");
  ASSERT_TRUE(host.slides.at(0).movie);
  EXPECT_TRUE(show->currentSlideIsMovie());
  // No slide timer: the movie plays once the transition has ended.
  EXPECT_EQ(clock.pending.size(), 1u);
  EXPECT_EQ(host.moviesPlayed, 0);
  clock.advance(show->transitionInterval() + 0.01);
  EXPECT_EQ(host.moviesPlayed, 1);
  press(u'+');
  EXPECT_FALSE(show->hasZoomView()) << "no zoom view over a movie";

  struct Case {
    double time, duration;
    char16_t key;
    double expected;
  };
  for (const Case& c : std::vector<Case>{{9.5, 10, slidekeys::kRight, 10}, {0, 10, slidekeys::kRight, 1},
                                          {0.5, 10, slidekeys::kLeft, 0}, {4, 10, slidekeys::kLeft, 3}}) {
    host.movieTime = {c.time, c.duration};
    press(c.key, true);
    ASSERT_FALSE(host.seeks.empty());
    EXPECT_DOUBLE_EQ(host.seeks.back(), c.expected);
  }
  EXPECT_EQ(show->currentSlideIndex(), 0u);  // the seeks did not step
  // The movie's end moves the automatic show on.
  show->movieDidEnd();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(shownName(1), "z.jpg");
  EXPECT_FALSE(show->currentSlideIsMovie());
}

// An animated GIF plays as a movie slide that loops only with the setting; a movie
// slide shown again starts from its beginning, not where it was left.
TEST_F(SlideShowPresentation, AnimationsPlayAsMoviesLoopingGIFsByTheSettingAndRestartWhenShownAgain) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::filesystem::remove(dir.file(name));
  ASSERT_TRUE(test::runPython(dir.path(),
                              "import sys\nfrom PIL import Image\n"
                              "f = [Image.new('RGB', (16, 12), (80 * k, 200 - 60 * k, 90)) for k in range(3)]\n"
                              "f[0].save(sys.argv[1] + '/anim.gif', save_all=True, append_images=f[1:], duration=100,"
                              " loop=0)\n",
                              dir.path()));
  std::filesystem::remove(dir.file("script.py"));
  std::filesystem::remove(dir.file("python.log"));
  test::writeSlideJPEG(dir.file("z.jpg"), 16, 12);
  defaults.setInteger(1, "ODSlideShowChangePictureMode");
  for (const bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    defaults.setBool(loop, "ODSlideshowLoopGIFAnimations");
    host.presented.clear();
    host.slides.clear();
    start();
    ASSERT_EQ(shownName(0), "anim.gif");
    const std::shared_ptr<QTMovie> movie = host.slides.at(0).movie;
    ASSERT_TRUE(movie && movie->movie());
    EXPECT_EQ(movie->movie()->videoSampleCount(), 3);
    EXPECT_EQ(movie->loops(), loop);
    // Left at its end, then shown again: it starts over.
    movie->movie()->setCurrentTime(movie->movie()->duration());
    show->stepForward();
    ASSERT_TRUE(waitForSlides(2));
    show->stepBackward();
    ASSERT_TRUE(waitForSlides(3));
    EXPECT_EQ(shownName(2), "anim.gif");
    EXPECT_EQ(movie->movie()->currentTime().timeValue, 0);
    show->stopSlideShow(true);
  }
  defaults.removeObjectForKey("ODSlideshowLoopGIFAnimations");
}

// The zoom view opens where the slide leaves the picture: a small picture at the
// slide's own enlargement, never zoomed out below it; a large one is left to the view.
TEST_F(SlideShowPresentation, TheZoomViewStartsAtTheSlidesScale) {
  struct Case {
    long mode;
    double width, height;
    std::optional<std::pair<double, double>> start;
  };
  for (const Case& c : std::vector<Case>{{1, 400, 300, std::pair{4.0, 1.0}},
                                          {0, 400, 300, std::pair{1.0, 1.0}},
                                          {1, 1600, 300, std::nullopt},
                                          {1, 2000, 1500, std::nullopt}}) {
    SCOPED_TRACE(c.mode);
    defaults.setInteger(c.mode, "ODSlideShowScreenMode");
    show->slideGenInfo.refresh();
    const std::optional<ODSlideZoomStart> start = show->zoomStartForPicture(c.width, c.height, 1600, 1200);
    ASSERT_EQ(start.has_value(), c.start.has_value());
    if (!start) continue;
    EXPECT_DOUBLE_EQ(start->zoom, c.start->first);
    EXPECT_DOUBLE_EQ(start->minZoom, c.start->second);
  }
  defaults.removeObjectForKey("ODSlideShowScreenMode");
}

// The zoom keys act only once the transition has ended: they open the view and pass
// their command; moving on keeps the zoomed view as the slide, the stop does not.
TEST_F(SlideShowPresentation, ZoomKeysOpenTheViewAfterTheTransitionAndMovingOnClosesIt) {
  defaults.setDouble(5, "ODSlideShowSlideDuration");
  start();
  press(u'+');
  EXPECT_TRUE(host.zoom.empty()) << "during the transition";
  clock.advance(show->transitionInterval() + 0.01);
  struct Key {
    char16_t key;
    ODSlideZoomCommand command;
  };
  for (const Key& k : std::vector<Key>{{u'+', ODSlideZoomCommand::zoomIn},
                                       {u'=', ODSlideZoomCommand::zoomIn},
                                       {u'-', ODSlideZoomCommand::zoomOut},
                                       {u'A', ODSlideZoomCommand::turnLeft},
                                       {u'S', ODSlideZoomCommand::turnRight},
                                       {u'D', ODSlideZoomCommand::mirrorX},
                                       {u'F', ODSlideZoomCommand::mirrorY}}) {
    press(k.key);
    EXPECT_EQ(host.zoom.back(), "command " + std::to_string(int(k.command)));
  }
  EXPECT_EQ(std::count(host.zoom.begin(), host.zoom.end(), "open"), 1) << "opened once";
  EXPECT_TRUE(show->hasZoomView());
  press(slidekeys::kRight);
  EXPECT_EQ(host.zoom.back(), "close keeping");
  EXPECT_FALSE(show->hasZoomView());
  ASSERT_TRUE(waitForSlides(2));
  clock.advance(show->transitionInterval() + 0.01);
  // The wheel: a trackpad only opens the view, a mouse wheel zooms too.
  show->scrollWheel(true, -3);
  EXPECT_EQ(host.zoom.back(), "open");
  show->scrollWheel(false, -3);
  EXPECT_EQ(host.zoom.back(), "command " + std::to_string(int(ODSlideZoomCommand::zoomIn)));
  show->scrollWheel(false, 3);
  EXPECT_EQ(host.zoom.back(), "command " + std::to_string(int(ODSlideZoomCommand::zoomOut)));
  show->cleanUpZoomViewWithMakingFrame(false);
  press(u'-');
  ASSERT_TRUE(show->hasZoomView());
  // A zoom that ends with Option held keeps the view; without, it goes.
  show->imageZoomPreviewViewDidFinishZooming(true);
  EXPECT_TRUE(show->hasZoomView());
  show->imageZoomPreviewViewDidFinishZooming(false);
  EXPECT_EQ(host.zoom.back(), "close");
  press(u'+');
  show->stopSlideShow(true);
  EXPECT_EQ(host.zoom.back(), "close");
  EXPECT_FALSE(show->hasZoomView());
}

// Tab shows the file list with the current row and hides it again; the row follows the
// show, a removed file leaves the list, and a palette open at the stop comes back with
// the next show.
TEST_F(SlideShowPresentation, TheFileListFollowsTheShowAndComesBackWithTheNextOne) {
  ODSlideShowController::setFileActions(nullptr);
  const std::string key = ODSlideShowController::visibilityStateKeyForPalette(kODFileListPaletteFrameName);
  EXPECT_EQ(key, "ODFileListPaletteSlideShowVisibilityState");
  defaults.removeObjectForKey(key);
  start();
  press(slidekeys::kTab);
  ASSERT_TRUE(host.paletteVisible);
  EXPECT_EQ(host.paletteFiles, show->files);
  EXPECT_EQ(host.paletteRow, 0u);
  show->stepForward();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(host.paletteRow, 1u);
  show->removeFromList(dir.file("c.jpg"));
  EXPECT_EQ(host.paletteFiles.size(), 2u);
  press(slidekeys::kTab);
  EXPECT_FALSE(host.paletteVisible);
  EXPECT_EQ(host.paletteRow, kODSlideNotFound);

  press(slidekeys::kTab);
  show->stopSlideShow(true);
  EXPECT_FALSE(host.paletteVisible) << "the stop hides it";
  EXPECT_TRUE(defaults.boolForKey(key));
  host.presented.clear();
  start();
  EXPECT_TRUE(host.paletteVisible) << "shown again with the next show";
  show->stopSlideShow(true);
  defaults.removeObjectForKey(key);
}

// The metadata and map palettes toggle with or without a current slide; the metadata
// palette shows the slide on screen and follows the show, a trashed file clears both,
// and palettes open at the stop come back with the next show.
TEST_F(SlideShowPresentation, TheMetadataAndMapPalettesToggleAndFollowTheShow) {
  const std::string metadataKey = ODSlideShowController::visibilityStateKeyForPalette(kODMetadataListPaletteFrameName);
  const std::string mapKey = ODSlideShowController::visibilityStateKeyForPalette(kODMapPaletteFrameName);
  EXPECT_EQ(metadataKey, "ODMetadataListPaletteSlideShowVisibilityState");
  EXPECT_EQ(mapKey, "ODMapPaletteSlideShowVisibilityState");
  defaults.removeObjectForKey(metadataKey);
  defaults.removeObjectForKey(mapKey);
  // No show yet: both still open and close, the metadata palette empty.
  show->metadataList();
  EXPECT_TRUE(host.metadataVisible);
  EXPECT_EQ(host.metadataInfo, nullptr);
  show->map();
  EXPECT_TRUE(host.mapVisible);
  show->metadataList();
  show->map();
  EXPECT_FALSE(host.metadataVisible);
  EXPECT_FALSE(host.mapVisible);

  const auto infoOf = [&](const std::string& path) {
    for (const ODSlideCacheEntry& e : show->slidesCachedInfo())
      if (e.path == path) return e.metadataInfo;
    return std::shared_ptr<ODOrderedDictionary>();
  };
  start();
  show->metadataList();
  ASSERT_TRUE(host.metadataVisible);
  ASSERT_NE(host.metadataInfo, nullptr);
  EXPECT_EQ(host.metadataInfo, infoOf(show->files.at(0)));
  show->stepForward();
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(host.metadataInfo, infoOf(show->files.at(1))) << "the palette follows the show";
  ASSERT_NE(host.mapLocation, nullptr);
  EXPECT_FALSE(host.mapLocation->hasGPSCoordinate) << "the test pictures carry no position";
  EXPECT_EQ(host.mapLocation->title, "b.jpg");
  show->map();
  host.palettes.clear();
  const auto trash = show->executeMoveToTrash();
  ASSERT_TRUE(trash);
  EXPECT_TRUE(test::drainSlidesUntil([&] { return trash->done(); }, std::chrono::seconds(20)));
  ASSERT_GE(host.palettes.size(), 2u);
  EXPECT_EQ(host.palettes[0], "metadata cleared");
  EXPECT_EQ(host.palettes[1], "map cleared");
  // Then the file that took the trashed one's place fills them again.
  ASSERT_TRUE(waitForSlides(3));
  ASSERT_NE(host.mapLocation, nullptr);
  EXPECT_EQ(host.mapLocation->title, "c.jpg");
  EXPECT_EQ(host.metadataInfo, infoOf(dir.file("c.jpg")));

  show->stopSlideShow(true);
  EXPECT_FALSE(host.metadataVisible) << "the stop hides them";
  EXPECT_FALSE(host.mapVisible);
  EXPECT_TRUE(defaults.boolForKey(metadataKey));
  EXPECT_TRUE(defaults.boolForKey(mapKey));
  host.presented.clear();
  start();
  EXPECT_TRUE(host.metadataVisible) << "shown again with the next show";
  EXPECT_TRUE(host.mapVisible);
  EXPECT_EQ(host.metadataInfo, infoOf(show->files.at(0)));
  show->stopSlideShow(true);
  defaults.removeObjectForKey(metadataKey);
  defaults.removeObjectForKey(mapKey);
}

// The overlay's place: unplaced, centred 10 points (30 with the move folders) above the
// bottom of the show's window; a remembered place pulled back inside the visible frame,
// one larger than the screen keeping its left and bottom edges on it; windowed and full
// screen shows keep their own places.
TEST_F(SlideShowPresentation, TheNavigationOverlayComesBackInsideTheScreen) {
  const CGRect visible = CGRectMake(0, 20, 1000, 700), window = CGRectMake(100, 100, 800, 600);
  const CGSize size = CGSizeMake(200, 50);
  struct Case {
    const char* what;
    std::optional<CGRect> stored;
    bool moveFolders;
    CGPoint expected;
  };
  for (const Case& c : std::vector<Case>{
           {"unplaced", std::nullopt, false, {400, 640}},
           {"unplaced above the move folders", std::nullopt, true, {400, 620}},
           {"inside", CGRectMake(50, 60, 200, 50), false, {50, 60}},
           {"past the right and bottom", CGRectMake(900, 700, 200, 50), false, {800, 670}},
           {"past the left and top", CGRectMake(-30, 0, 200, 50), false, {0, 20}},
       }) {
    SCOPED_TRACE(c.what);
    defaults.setBool(c.moveFolders, "ODSlideShowShowsMoveFolders");
    defaults.removeObjectForKey(ODSlideShowController::navigationWindowAutosaveName() + "Frame");
    if (c.stored) ODSlideShowController::saveNavigationWindowFrame(*c.stored);
    const CGPoint at = ODSlideShowController::navigationWindowOrigin(size, visible, window);
    EXPECT_DOUBLE_EQ(at.x, c.expected.x);
    EXPECT_DOUBLE_EQ(at.y, c.expected.y);
  }
  const CGPoint large = ODSlideShowController::navigationWindowOrigin(CGSizeMake(1200, 800), visible, window);
  EXPECT_DOUBLE_EQ(large.x, 0);
  EXPECT_DOUBLE_EQ(large.y, -80);
  defaults.setBool(true, "ODSlideShowShowsInFullScreen");
  EXPECT_EQ(ODSlideShowController::navigationWindowAutosaveName(), "ODSlideShowNavigationWindow1");
  defaults.setBool(false, "ODSlideShowShowsInFullScreen");
  EXPECT_EQ(ODSlideShowController::navigationWindowAutosaveName(), "ODSlideShowNavigationWindow0");
  for (const char* key : {"ODSlideShowNavigationWindow0Frame", "ODSlideShowNavigationWindow1Frame",
                          "ODSlideShowShowsInFullScreen", "ODSlideShowShowsMoveFolders"})
    defaults.removeObjectForKey(key);
}

}  // namespace
}  // namespace od
