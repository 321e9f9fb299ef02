/*
 * Runs the slide show controller through whole shows against a recording host and reads the
 * results back from the host's records of slides, alerts, questions and darkened screens. The
 * fixture writes ten small pictures, stores one setting and sets a single screen. Slides load in
 * the background, so a test drains queued work until enough slides are recorded before it compares
 * names. Settings live in the standard user defaults, and the screens, shared host and shared
 * controller are static state, so TearDown or the test itself has to put them back.
 */
#include "SlideShow/ODSlideShowController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using Names = std::vector<std::string>;

using RecordingHost = test::RecordingSlideHost;

const ODSlideScreen kTestScreen{"T-1", "1", 0, 0, 64, 48, 1};

class SlideShowRun : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  RecordingHost host;
  // Declared after host because it is given a pointer to it: members are destroyed in reverse
  // order, so the fixture lets go of the controller before the host dies.
  ODSlideShowController::Ptr show = ODSlideShowController::initPrivate(&host);
  Names names;

  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    // The question would otherwise come at every start of the shared controller.
    defaults.setBool(true, "ODSlideShowEnhanceWithVelcronDontShow");
    // A controller from initPrivate does not count as shared. The flag brings it under the rules
    // of the shared one, such as the enhancement question, which the setting above silences for
    // the tests that don't ask for it.
    show->isShared = true;
    for (int i = 1; i <= 10; ++i) {
      char name[32];
      // Two digits make plain text order equal number order, so img10.jpg comes after img09.jpg
      // without number sorting.
      std::snprintf(name, sizeof name, "img%02d.jpg", i);
      names.push_back(name);
      test::writeSlideJPEG(dir.file(name), 16, 12);
    }
    ODSlideShowController::setScreens({kTestScreen});
  }
  void TearDown() override {
    // Removing the keys, rather than storing values, brings the registered defaults back for the
    // next test. A test that stores a key not listed here must remove it itself.
    for (const char* key : {"ODSlideShowEnhanceWithVelcronDontShow", "ODSlideShowRepeats", "ODSlideShowNextScreenImage",
                            "ODSlideShowSelectedTransitions", "ODSlideShowTransitionSpeed", "ODSlideShowSlideDuration",
                            "ODSlideShowShowsInFullScreen", "ODSlideShowReloadIfSouceChanged"})
      defaults.removeObjectForKey(key);
    ODSlideShowController::setScreens({});
    // A slide still loading on a background thread reads the core's defaults.
    waitForBackgroundWork();
    testsupport::CoreFixture::TearDown();
  }
  // With a null controller the slides of all controllers are returned in the order shown,
  // otherwise just those of the given one. The folder and the separator after it are cut off, so
  // each recorded path must lie in dir.
  Names presentedNames(const ODSlideShowController* by = nullptr) const {
    Names out;
    for (const auto& [c, p] : host.presented)
      if (!by || c == by) out.push_back(p.substr(dir.path().size() + 1));
    return out;
  }
  // Gives up after the time in most. A condition that stays false turns this into a plain wait of
  // that length, which is how a test shows that nothing more happens.
  template <class Condition>
  bool drainUntil(Condition done, std::chrono::milliseconds most) {
    return test::drainSlidesUntil(done, most);
  }
  /// Waits until the host has shown this many slides in all (loads run in the background).
  bool waitForSlides(std::size_t count) {
    // The count covers the slides of all controllers on this host since presented was last
    // cleared, not just the new ones.
    return drainUntil([&] { return host.presented.size() >= count; }, std::chrono::seconds(20));
  }
  /// Advances and waits for each slide until the show ends.
  void runToEnd(int most = 40) {
    // The limit of 40 advances ends the loop even for a show that repeats and so would not stop by
    // itself.
    while (show->isSlideShowRunning() && most-- > 0) {
      // Read before the advance, so that a slide recorded during the call counts as new.
      const std::size_t before = host.presented.size();
      show->showNextSlide();
      // The advance after the last slide shows nothing and ends the show, so either outcome must
      // end the wait.
      drainUntil([&] { return host.presented.size() > before || !show->isSlideShowRunning(); },
                 std::chrono::seconds(20));
    }
  }
};

TEST_F(SlideShowRun, OneFileCheckPlaysThePassFromThatFileThenStops) {
  std::vector<std::string> changes;
  show->addObserver("isSlideShowRunning", [&](const std::string& key, KeyValueChange) { changes.push_back(key); });
  // After the paths come random, the extensions, the browser flag, the first slide index, the
  // one-file check and the drop area flag.
  show->startSlideShowForPaths({dir.file("img04.jpg")}, false, std::nullopt, false, 0, true, false);
  ASSERT_TRUE(show->isSlideShowRunning());
  ASSERT_TRUE(waitForSlides(1));
  // The launch parameters keep the single path as passed, although the check widens the list to
  // the ten files of its folder. Reloads start again from these recorded paths.
  EXPECT_EQ(show->launchParams.originalPaths, (Names{dir.file("img04.jpg")}));
  EXPECT_EQ(show->files.size(), 10u);
  // Indexes count from 0, so img04.jpg is at 3 in the list of ten.
  EXPECT_EQ(show->currentSlideIndex(), 3u);
  runToEnd();
  EXPECT_FALSE(show->isSlideShowRunning());
  // The pass wraps round: seven slides from img04.jpg to img10.jpg, then the three before the
  // starting file.
  EXPECT_EQ(presentedNames(), (Names{"img04.jpg", "img05.jpg", "img06.jpg", "img07.jpg", "img08.jpg", "img09.jpg",
                                     "img10.jpg", "img01.jpg", "img02.jpg", "img03.jpg"}));
  // One assertion spans the whole show; it is not taken again for each slide.
  EXPECT_EQ(host.assertionsTaken, 1);
  EXPECT_EQ(host.assertionsReleased, 1);
  EXPECT_EQ(changes.size(), 4u);  // will and did, at the start and at the stop
  // A stop keeps the lists; with the pass over only a repeating show can go on.
  EXPECT_EQ(show->files.size(), 10u);
  EXPECT_FALSE(show->canContiniueSlideShow());
  // The setting is read when the question is asked, so storing it after the stop is enough to
  // change the answer.
  defaults.setBool(true, "ODSlideShowRepeats");
  EXPECT_TRUE(show->canContiniueSlideShow());
}

TEST_F(SlideShowRun, StartsFromFoldersDropAreasAndEmptyLists) {
  // A folder with the check on plays from the first slide index.
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 2, true, false);
  ASSERT_TRUE(waitForSlides(1));
  EXPECT_EQ(presentedNames(), (Names{"img03.jpg"}));
  // Index 2 leaves out the first two of the ten files, and the slide already shown is gone from
  // the list too: 10 - 2 - 1 = 7. Unlike a show started from one file, this pass does not come
  // back to the skipped ones.
  EXPECT_EQ(show->remainedFiles.size(), 7u);

  // A drop area's list stays as passed (order, duplicates) but is filtered.
  host.presented.clear();
  const Names drop{dir.file("img09.jpg"), dir.file("img02.jpg"), dir.file("img09.jpg"), dir.file("notes.txt")};
  show->startSlideShowForPaths(drop, false, std::nullopt, false, 0, false, true);
  EXPECT_EQ(show->files, (Names{drop[0], drop[1], drop[2]}));
  ASSERT_TRUE(waitForSlides(1));
  EXPECT_EQ(presentedNames(), (Names{"img09.jpg"}));

  // A first slide index past the list (stored for a larger folder) starts at the first.
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 50, false, false);
  // Compared before any queued work is drained, so the list still holds all ten files, the first
  // slide included.
  EXPECT_EQ(show->remainedFiles, show->files);
  EXPECT_TRUE(show->isSlideShowRunning());
  // The records were not cleared after img09.jpg, so the first slide of this show is the second in
  // all.
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(presentedNames().back(), "img01.jpg");
  show->stopSlideShow(true);

  // Nothing of the formats asked for: the alert, and no show.
  host.presented.clear();
  show->startSlideShowForPaths({dir.path()}, false, Names{"PNG"}, false, 0, false, false);
  EXPECT_EQ(host.alerts, 1);
  EXPECT_FALSE(show->isSlideShowRunning());
  EXPECT_TRUE(host.presented.empty());
  // The launch parameters are recorded even when no show comes of them.
  EXPECT_EQ(show->launchParams.extensions, (Names{"PNG"}));
  EXPECT_EQ(host.questions, 0);
}

TEST_F(SlideShowRun, EnhancementQuestionOnlyForTheSharedController) {
  // Undoes the choice stored in SetUp, so that the question can come at all.
  defaults.setBool(false, "ODSlideShowEnhanceWithVelcronDontShow");
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  EXPECT_EQ(host.questions, 1);
  // This controller keeps isShared false, so its start leaves the count at 1 under the same
  // setting.
  auto other = ODSlideShowController::initPrivate(&host);
  other->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  EXPECT_EQ(host.questions, 1);
}

// A show a script starts asks nothing: neither the enhancement question (the stored choice
// holds) nor the alert of a list with no supported files; the user's start asks both.
TEST_F(SlideShowRun, AShowAScriptStartsAsksNothing) {
  defaults.setBool(false, "ODSlideShowEnhanceWithVelcronDontShow");
  // The static entry points work on the shared controller, so it is made anew with the recording
  // host in place; otherwise the counts below would not be its own.
  ODSlideShowController::setSharedHost(&host);
  ODSlideShowController::resetSharedSlideShowController();
  // The alert and the question exclude each other: a list with no supported files ends in the
  // alert before there is anything to ask about.
  struct Case {
    const char* what;
    bool byScript, supported;
    int questions, alerts;
  } const cases[] = {
      {"the user, supported files", false, true, 1, 0},
      {"the user, none supported", false, false, 0, 1},
      {"a script, supported files", true, true, 0, 0},
      {"a script, none supported", true, false, 0, 0},
  };
  test::ScratchFolder empty;
  for (const Case& c : cases) {
    // The counters add up over the host's life, so each case starts them from zero.
    host.questions = host.alerts = 0;
    const std::vector<std::string> paths{c.supported ? dir.path() : empty.path()};
    if (c.byScript)
      ODSlideShowController::startSharedSlideShowForScript(paths, false);
    else
      ODSlideShowController::startSharedSlideShowForPaths(paths, false, std::nullopt, false);
    EXPECT_EQ(host.questions, c.questions) << c.what;
    EXPECT_EQ(host.alerts, c.alerts) << c.what;
    EXPECT_EQ(ODSlideShowController::isSharedSlideShowRunning(), c.supported) << c.what;
    // The mark of a script's start must not outlast that start, or the user's next one would be
    // silent as well.
    EXPECT_FALSE(ODSlideShowController::sharedSlideShowController()->startedByScript) << c.what;
    // Ends the show so that the running check of the next case is not answered by this one.
    ODSlideShowController::stopSharedSlideShow();
  }
  // The shared controller goes first and the host pointer after it, since the host is a member of
  // this fixture and dies with it.
  ODSlideShowController::resetSharedSlideShowController();
  ODSlideShowController::setSharedHost(nullptr);
}

TEST_F(SlideShowRun, RepeatingShowStartsANewPassAndContinues) {
  defaults.setBool(true, "ODSlideShowRepeats");
  // Index 8 is img09.jpg, so two slides end the first pass. The new pass begins at the head of the
  // list and not at index 8 again.
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 8, false, false);
  ASSERT_TRUE(waitForSlides(1));
  show->showNextSlide();  // img10
  ASSERT_TRUE(waitForSlides(2));
  show->showNextSlide();  // a new pass: img01
  ASSERT_TRUE(waitForSlides(3));
  EXPECT_EQ(presentedNames(), (Names{"img09.jpg", "img10.jpg", "img01.jpg"}));
  show->stopSlideShow(true);
  EXPECT_TRUE(show->canContiniueSlideShow());
  // Continuing shows the slide the stop left off at once more, so img01.jpg is recorded twice and
  // the next advance leads to img02.jpg.
  show->continueSlideShow();
  EXPECT_TRUE(show->isSlideShowRunning());
  ASSERT_TRUE(waitForSlides(4));
  EXPECT_EQ(presentedNames().back(), "img01.jpg");
  show->showNextSlide();
  ASSERT_TRUE(waitForSlides(5));
  EXPECT_EQ(presentedNames().back(), "img02.jpg");
}

TEST_F(SlideShowRun, NextScreenShowsTheNextSlideOrIsDarkened) {
  auto second = ODSlideShowController::initPrivate(&host);
  // The chain is linked by hand here; the shared controller builds its own from the screens and
  // settings.
  show->nextController = second;
  defaults.setInteger(1, "ODSlideShowNextScreenImage");
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  // Both controllers record into one host, so the single start yields two slides, one for each
  // screen.
  ASSERT_TRUE(waitForSlides(2));
  EXPECT_EQ(presentedNames(second.get()), (Names{"img02.jpg"}));

  // On the last slide of a show that does not repeat the further screen goes dark.
  host.presented.clear();
  second->stopSlideShow(true);
  // img10.jpg is at index 9 of ten, so no list index follows it. The further screen goes by the
  // list, even though the one-file pass itself would go on with img01.jpg.
  show->startSlideShowForPaths({dir.file("img10.jpg")}, false, std::nullopt, false, 0, true, false);
  ASSERT_TRUE(waitForSlides(1));
  EXPECT_TRUE(presentedNames(second.get()).empty());
  ASSERT_EQ(host.darkened.size(), 1u);
  EXPECT_EQ(host.darkened[0], second.get());

  // A windowed show uses only its own screen.
  defaults.setBool(false, "ODSlideShowShowsInFullScreen");
  EXPECT_FALSE(show->shouldDarkenAllScreens());
  EXPECT_FALSE(show->showsOnMultipleScreens());
  EXPECT_EQ(show->nextApplicableController(), nullptr);

  // The setting picks the rule for the further screen: with 2 it shows the same slide, so index 4
  // gives 4, and with 0 it has none. For 3 just the range is checked, as the index is not fixed.
  defaults.setInteger(2, "ODSlideShowNextScreenImage");
  EXPECT_EQ(show->nextScreenSlideIndexForSlideIndex(4), 4u);
  defaults.setInteger(0, "ODSlideShowNextScreenImage");
  EXPECT_EQ(show->nextScreenSlideIndexForSlideIndex(4), kODSlideNotFound);
  defaults.setInteger(3, "ODSlideShowNextScreenImage");
  EXPECT_LT(show->nextScreenSlideIndexForSlideIndex(4), show->files.size());
}

TEST_F(SlideShowRun, TimingSettingsFollowTheTransitions) {
  EXPECT_DOUBLE_EQ(show->transitionInterval(), 2.0);  // speed 3.5
  EXPECT_DOUBLE_EQ(show->showHideInterval(), 3.0);    // duration 5
  // The interval does not simply equal the slide duration: a duration of 5 gave 3.0 above, while 2
  // gives 2.0.
  defaults.setDouble(2, "ODSlideShowSlideDuration");
  EXPECT_DOUBLE_EQ(show->showHideInterval(), 2.0);
  EXPECT_EQ(show->changePictureMode(), 1);
  EXPECT_TRUE(show->openReducedInSlideShow());

  // A range of length 0 is an empty set, stored archived as the setting expects. With no
  // transition selected both intervals drop to 0, whatever speed and duration say.
  const auto none = ArchivedIndexSet::indexSetWithIndexesInRange(0, 0);
  defaults.setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(*none)), "ODSlideShowSelectedTransitions");
  EXPECT_TRUE(show->selectedTransitionIDs().empty());
  EXPECT_EQ(show->transitionInterval(), 0.0);
  EXPECT_EQ(show->showHideInterval(), 0.0);
}

TEST_F(SlideShowRun, AddedFileInAWatchedFolderRestartsTheShowThereOnce) {
  // Must be stored before the start, because the folders are registered for changes while the file
  // list is prepared.
  defaults.setBool(true, "ODSlideShowReloadIfSouceChanged");
  defaults.setDouble(1, "ODSlideShowSlideDuration");  // the restart waits the show/hide interval
  show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false, false);
  ASSERT_TRUE(waitForSlides(1));
  ASSERT_EQ(presentedNames(), (Names{"img01.jpg"}));

  // A removal changes the list but adds nothing: no restart.
  std::filesystem::remove(dir.file("img10.jpg"));
  drainUntil([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(presentedNames(), (Names{"img01.jpg"}));

  // Taken before the write, so the whole delay falls inside the measured time. The bound of 900 ms
  // leaves some slack below the one second set above.
  const auto before = std::chrono::steady_clock::now();
  test::writeSlideJPEG(dir.file("img05b.jpg"), 16, 12);
  ASSERT_TRUE(drainUntil([&] { return host.presented.size() == 2; }, std::chrono::seconds(10)));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(900));
  EXPECT_EQ(presentedNames().back(), "img05b.jpg");
  // One file was removed and one added, so the rebuilt list is back at ten. The new file sorts
  // between img05.jpg and img06.jpg, and the show restarts at its index.
  EXPECT_EQ(show->files.size(), 10u);
  // Writing one file can report several changes. The wait is longer than the restart delay, so a
  // second restart would show up here.
  drainUntil([] { return false; }, std::chrono::milliseconds(1500));
  EXPECT_EQ(host.presented.size(), 2u);  // once
  show->stopSlideShow(true);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST_F(SlideShowRun, SharedControllerChainsTheSecondaryScreen) {
  const ODSlideScreen main{"DP-1", "A100", 0, 0, 1920, 1080, 1};
  const ODSlideScreen side{"HDMI-1", "B200", 1920, 0, 1440, 900, 2};
  const ODSlideScreen third{"DP-2", "C300", 3360, 0, 1280, 1024, 1};
  EXPECT_NE(main.displayNumber(), side.displayNumber());
  // The number depends on the two names and not on position, size or the last value, so a stored
  // choice of screen survives a change of resolution.
  EXPECT_EQ(side.displayNumber(), (ODSlideScreen{"HDMI-1", "B200", 0, 0, 800, 600, 1}).displayNumber());
  ODSlideShowController::setScreens({main, side, third});
  ODSlideShowController::setSharedHost(&host);
  ODSlideShowController::resetSharedSlideShowController();

  // Neither key stored: both answer the main screen and the chain is the shared one alone.
  auto shared = ODSlideShowController::sharedSlideShowController();
  EXPECT_EQ(shared->screen, main);
  EXPECT_EQ(shared->nextController, nullptr);

  // The setting holds the display number and not an index into the list of screens.
  defaults.setInteger(side.displayNumber(), "ODSlideShowSecondaryMonitor");
  ODSlideShowController::startSharedSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, false);
  EXPECT_TRUE(ODSlideShowController::isSharedSlideShowRunning());
  ODSlideShowController::stopSharedSlideShow();  // the stop lets the next request build the chain again
  shared = ODSlideShowController::sharedSlideShowController();
  ASSERT_NE(shared->nextController, nullptr);
  EXPECT_EQ(shared->nextController->screen, side);
  // The chain takes in the chosen screen and ends there; the third one stays out although it is
  // connected.
  EXPECT_EQ(shared->nextController->nextController, nullptr);

  ODSlideShowController::resetSharedSlideShowController();
  ODSlideShowController::setSharedHost(nullptr);
  ODSlideShowController::setScreens({});
  // TearDown does not clear this key, and left in place it would give later shared controllers a
  // second screen.
  defaults.removeObjectForKey("ODSlideShowSecondaryMonitor");
}

}  // namespace
}  // namespace od
