#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "Platform/AVFoundation/TestMovie.h"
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
    for (const char* key : {"ODSlideShowEnhanceWithVelcronDontShow", "ODSlideShowSelectedTransitions",
                            "ODSlideShowTransitionSpeed", "ODSlideShowSlideDuration", "ODSlideShowChangePictureMode",
                            "ODSlideShowRepeats", "ODKeyboardBehaviour", "ODSlideShowShowsMetadataOnSlide"})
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

}  // namespace
}  // namespace od
