/*
 * Checks the rules behind the video grab window with no camera or window involved: the recording
 * clock, the choice of device, the countdown, the course of a photo or recording, and the file a
 * recording is written to. The session and countdown are plain state machines here, so each test
 * plays the window's part and calls them in the order events would come. The last test works on
 * real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Acquisition/ODVideoGrabRules.h"

namespace od {
namespace {

namespace fs = std::filesystem;

TEST(VideoGrabRules, RecordingClockAndDeviceChoice) {
  // Fractions are cut off, not rounded: 59.9 stays at 59. 3725 is 1 x 3600 + 2 x 60 + 5, and the
  // clock wraps after a day, so 86461 leaves 61 seconds. Negative and NaN times show zero.
  const std::vector<std::pair<double, const char*>> clocks = {
      {0, "00:00:00"},       {59.9, "00:00:59"}, {3725, "01:02:05"}, {86399, "23:59:59"},
      {86400 + 61, "00:01:01"}, {-4, "00:00:00"}, {std::nan(""), "00:00:00"}, {3 * 86400 + 5, "00:00:05"}};
  for (const auto& [seconds, text] : clocks) EXPECT_EQ(videoGrabRecordingTimeString(seconds), text) << seconds;

  // The result is an index: none without devices, the remembered device where it is listed,
  // otherwise the first.
  EXPECT_EQ(videoGrabDeviceChoice({}, "cam"), std::nullopt);
  EXPECT_EQ(videoGrabDeviceChoice({"a", "b", "c"}, "c"), 2u);
  EXPECT_EQ(videoGrabDeviceChoice({"a", "b"}, "gone"), 0u);
  EXPECT_EQ(videoGrabDeviceChoice({"a", "b"}, ""), 0u);
}

TEST(VideoGrabRules, CountdownLightsThreeTwoOneAndEndsOnTheThirdTick) {
  using S = ODVideoGrabSound;
  ODVideoGrabCountdown countdown;
  EXPECT_FALSE(countdown.tick().ends) << "no countdown runs";
  struct Expected {
    S sound;
    int lit;
    bool ends, next;
  };
  // Start (0 s), then the ticks at 1, 2 and 3 s.
  const std::vector<Expected> steps = {
      {S::pop, 3, false, true}, {S::pop, 2, false, true}, {S::pop, 1, false, true}, {S::tink, 0, true, false}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // start() is itself the first step and lights 3 at once, so three ticks follow it and the
    // third one ends the countdown.
    const ODVideoGrabCountdown::Step step = i == 0 ? countdown.start() : countdown.tick();
    EXPECT_EQ(step.sound, steps[i].sound) << i;
    EXPECT_EQ(step.lit, steps[i].lit) << i;
    EXPECT_EQ(step.ends, steps[i].ends) << i;
    EXPECT_EQ(step.schedulesNext, steps[i].next) << i;
  }
  EXPECT_FALSE(countdown.isRunning());
  EXPECT_EQ(countdown.tick().sound, S::none) << "a late tick after the end does nothing";

  // A countdown that has ended can be started again; this one is stopped after one tick.
  countdown.start();
  countdown.tick();
  countdown.stopCountdownImmediately();
  EXPECT_FALSE(countdown.tick().ends) << "a stopped countdown never ends";
}

TEST(VideoGrabRules, PhotoAndRecordingCourse) {
  using G = ODVideoGrabSession;
  G grab;
  EXPECT_FALSE(grab.makeFoto()) << "no device";
  EXPECT_EQ(grab.makeVideo(), G::VideoAction::nothing);
  grab.setHasVideoDevice(true);

  ASSERT_TRUE(grab.makeFoto());
  EXPECT_TRUE(grab.isPreparingProcess());
  EXPECT_FALSE(grab.makeFoto()) << "one countdown at a time";
  EXPECT_EQ(grab.makeVideo(), G::VideoAction::nothing);
  // The countdown's end does not say what it was for; the session remembers whether a photo or a
  // recording was asked for.
  EXPECT_EQ(grab.countdownDidEnd(), G::CountdownEnd::takePhoto);
  EXPECT_EQ(grab.state(), G::State::idle);

  ASSERT_EQ(grab.makeVideo(), G::VideoAction::startCountdown);
  EXPECT_EQ(grab.countdownDidEnd(), G::CountdownEnd::startRecording);
  grab.recordingDidStart("rec.mov");
  EXPECT_TRUE(grab.isRecording());
  EXPECT_FALSE(grab.makeFoto());
  EXPECT_EQ(grab.makeVideo(), G::VideoAction::stopRecording);
  // Recording counts as over from the stop on, before the file's end is reported.
  EXPECT_FALSE(grab.isRecording());
  EXPECT_EQ(grab.recordingDidFinish(false, false), G::RecordingEnd::offerSave);
  EXPECT_EQ(grab.recordedPath(), "rec.mov");
  // The path survives the offer to save and goes only when it is forgotten.
  grab.forgetRecordedFile();

  // An error that still finished the file offers it; one that did not shows the error.
  grab.recordingDidStart("ok.mov");
  // The first argument tells of an error, the second whether the file was finished in spite of it.
  EXPECT_EQ(grab.recordingDidFinish(true, true), G::RecordingEnd::offerSave);
  grab.recordingDidStart("bad.mov");
  EXPECT_EQ(grab.recordingDidFinish(true, false), G::RecordingEnd::showError);
  EXPECT_EQ(grab.recordedPath(), "bad.mov") << "the failed file is neither saved nor deleted here";
}

TEST(VideoGrabRules, ClosingTakesNothingAndOffersNothing) {
  using G = ODVideoGrabSession;
  {  // During the countdown: no picture, no recording.
    G grab;
    grab.setHasVideoDevice(true);
    ASSERT_TRUE(grab.makeFoto());
    // The session does not act itself: it returns the steps the window has to carry out.
    const G::CloseSteps steps = grab.finishVideoGrab();
    EXPECT_TRUE(steps.stopCountdown);
    EXPECT_FALSE(steps.stopRecording);
    // An end that was already on its way when the window closed must not take a picture.
    EXPECT_EQ(grab.countdownDidEnd(), G::CountdownEnd::nothing);
    EXPECT_FALSE(grab.makeVideo() == G::VideoAction::startCountdown) << "closed: nothing starts";
    // Only this lifts the closed state; the device is still known and need not be set again.
    grab.startVideoGrab();
    EXPECT_TRUE(grab.makeFoto()) << "shown again, a new grab begins";
  }
  {  // While recording: stopped, its end offers nothing and discards the file.
    G grab;
    grab.setHasVideoDevice(true);
    grab.makeVideo();
    grab.countdownDidEnd();
    grab.recordingDidStart("cut.mov");
    const G::CloseSteps steps = grab.finishVideoGrab();
    EXPECT_TRUE(steps.stopRecording);
    EXPECT_FALSE(steps.stopCountdown);
    EXPECT_TRUE(steps.deleteFile.empty()) << "still being written: discarded at its end";
    // The session remembers the close, so the same report that offered a save before now means
    // throwing the file away.
    EXPECT_EQ(grab.recordingDidFinish(false, false), G::RecordingEnd::discard);
    EXPECT_EQ(grab.recordedPath(), "cut.mov");
  }
  {  // A finished recording not yet saved is deleted by the close.
    G grab;
    grab.setHasVideoDevice(true);
    // No countdown is needed to reach this state; the started recording alone sets the path.
    grab.recordingDidStart("done.mov");
    grab.stopRecording();
    EXPECT_EQ(grab.finishVideoGrab().deleteFile, "done.mov");
  }
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(VideoGrabRules, TemporaryFileAndMove) {
  // mkdtemp replaces the X's in place, so it needs a writable string, and the folder's name is
  // read from it afterwards.
  std::string pattern = (fs::temp_directory_path() / "od-videograb-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  const char* kept = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv; kept itself then serves only to
  // tell an unset variable from an empty one.
  const std::string keptValue = kept ? kept : "";
  ::setenv("TMPDIR", folder.c_str(), 1);
  const std::optional<std::string> a = videoGrabTemporaryRecordingPath();
  const std::optional<std::string> b = videoGrabTemporaryRecordingPath();
  // Restored before the first assertion, since a failing ASSERT leaves the test at once and would
  // leak the changed folder into other tests.
  if (kept) ::setenv("TMPDIR", keptValue.c_str(), 1); else ::unsetenv("TMPDIR");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const std::string& p : {*a, *b}) {
    EXPECT_EQ(fs::path(p).parent_path(), folder);
    EXPECT_EQ(fs::path(p).filename().string().rfind("ODVideoGrabRecorder_", 0), 0u) << p;
    EXPECT_EQ(fs::path(p).extension(), ".mov");
    // The file is created together with its name, which keeps a second call from getting the same
    // one.
    EXPECT_TRUE(fs::is_regular_file(p));
  }

  std::ofstream(*a, std::ios::binary) << "movie bytes";
  const fs::path target = folder / "Untitled.mov";
  // No value means success; otherwise the result is the message for the user.
  EXPECT_EQ(moveVideoGrabRecording(*a, target.string()), std::nullopt);
  EXPECT_EQ(readAll(target), "movie bytes");
  EXPECT_FALSE(fs::exists(*a));

  // A place that cannot take it: the message names the place and the kept recording,
  // which stays untouched.
  std::ofstream(*b, std::ios::binary) << "second";
  const fs::path nowhere = folder / "no-such-folder" / "Untitled.mov";
  const std::optional<std::string> message = moveVideoGrabRecording(*b, nowhere.string());
  ASSERT_TRUE(message);
  EXPECT_NE(message->find(nowhere.string()), std::string::npos) << *message;
  EXPECT_NE(message->find(*b), std::string::npos) << *message;
  EXPECT_EQ(readAll(*b), "second");

  // Onto another file system (memory-backed /dev/shm, where the machine has one): copied
  // beside the target, put in place, and the recording removed.
  struct stat here {}, there {};
  // A rename cannot cross file systems, so differing device numbers are what forces the copying
  // path. Without such a second place this part is passed over.
  if (::stat(folder.c_str(), &here) == 0 && ::stat("/dev/shm", &there) == 0 && here.st_dev != there.st_dev &&
      ::access("/dev/shm", W_OK) == 0) {
    char other[] = "/dev/shm/od-videograb-XXXXXX";
    ASSERT_NE(::mkdtemp(other), nullptr);
    const fs::path far = fs::path(other) / "movie.mov";
    EXPECT_EQ(moveVideoGrabRecording(*b, far.string()), std::nullopt);
    EXPECT_EQ(readAll(far), "second");
    EXPECT_FALSE(fs::exists(*b));
    // The one entry is the movie itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1) << "no temporary left";
    fs::remove_all(other);
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace od
