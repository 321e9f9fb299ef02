/*
 * Turns a button press in the capture window into a photo or a movie through small state machines
 * that return the next step instead of doing it. A press moves the session from idle to counting
 * down, the ticks lead to an ending step, and countdownDidEnd then tells what to take.
 * recordingDidStart stores the temporary path, from which recordingDidFinish and finishVideoGrab
 * settle what becomes of the file. The last functions create that file and move it to its target.
 */
#include "Acquisition/ODVideoGrabRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

// The floor comes first, then the modulo, and the cast last, so a huge finite time still fits a
// long: 90061.9 becomes 90061, then 3661, which reads 01:01:01.
std::string videoGrabRecordingTimeString(double seconds) {
  long whole = 0;
  // Far beyond any recording, the modulo of the hours keeps the text short anyway.
  if (seconds > 0 && std::isfinite(seconds)) whole = long(std::fmod(std::floor(seconds), 86400.0));
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", (whole / 3600) % 24, (whole / 60) % 60, whole % 60);
  return text;
}

std::optional<std::size_t> videoGrabDeviceChoice(const std::vector<std::string>& identifiers,
                                                 const std::string& defaultIdentifier) {
  if (identifiers.empty()) return std::nullopt;
  // An empty default identifier matches nothing, not even an empty entry in the list, so the first
  // device is taken then. With duplicates the lowest index wins.
  for (std::size_t i = 0; i < identifiers.size(); ++i)
    if (!defaultIdentifier.empty() && identifiers[i] == defaultIdentifier) return i;
  return 0;
}

// ---- The countdown ------------------------------------------------------------------

ODVideoGrabCountdown::Step ODVideoGrabCountdown::start() {
  remainSeconds_ = 3;
  return {ODVideoGrabSound::pop, 3, false, true};
}

ODVideoGrabCountdown::Step ODVideoGrabCountdown::tick() {
  Step step;
  switch (remainSeconds_) {
    case 3: step = {ODVideoGrabSound::pop, 2, false, true}; break;
    case 2: step = {ODVideoGrabSound::pop, 1, false, true}; break;
    case 1: step = {ODVideoGrabSound::tink, 0, true, false}; break;
    // With no countdown running this returns before the decrement, so the counter never drops
    // below 0 and a tick that arrives after a stop has no effect.
    default: return step;
  }
  --remainSeconds_;
  return step;
}

void ODVideoGrabCountdown::stopCountdownImmediately() { remainSeconds_ = 0; }

// ---- The grab -----------------------------------------------------------------------

bool ODVideoGrabSession::makeFoto() {
  if (state_ != State::idle || !hasVideoDevice_ || detached_) return false;
  state_ = State::countingDown;
  countdownFor_ = Mode::photo;
  return true;
}

ODVideoGrabSession::VideoAction ODVideoGrabSession::makeVideo() {
  if (state_ == State::recording) {
    stopRecording();
    return VideoAction::stopRecording;
  }
  if (state_ != State::idle || !hasVideoDevice_ || detached_) return VideoAction::nothing;
  state_ = State::countingDown;
  countdownFor_ = Mode::video;
  return VideoAction::startCountdown;
}

ODVideoGrabSession::CountdownEnd ODVideoGrabSession::countdownDidEnd() {
  if (state_ != State::countingDown) return CountdownEnd::nothing;
  // Set before the device check, so a countdown whose device went away still frees the session for
  // the next press. For a recording the state stays idle until recordingDidStart is called.
  state_ = State::idle;
  if (detached_ || !hasVideoDevice_) return CountdownEnd::nothing;
  return countdownFor_ == Mode::photo ? CountdownEnd::takePhoto : CountdownEnd::startRecording;
}

void ODVideoGrabSession::recordingDidStart(std::string temporaryPath) {
  state_ = State::recording;
  recordedPath_ = std::move(temporaryPath);
}

void ODVideoGrabSession::stopRecording() {
  // The path is kept, because recordingDidFinish still needs it to decide what happens to the
  // file.
  if (state_ == State::recording) state_ = State::idle;
}

ODVideoGrabSession::RecordingEnd ODVideoGrabSession::recordingDidFinish(bool withError, bool finishedSuccessfully) {
  if (state_ == State::recording) state_ = State::idle;
  if (recordedPath_.empty()) return RecordingEnd::nothing;
  // Tested before the error, so a closed window shows no message. An error reported along with a
  // successful finish still leads to the save offer below.
  if (detached_) return RecordingEnd::discard;
  if (withError && !finishedSuccessfully) return RecordingEnd::showError;
  return RecordingEnd::offerSave;
}

ODVideoGrabSession::CloseSteps ODVideoGrabSession::finishVideoGrab() {
  CloseSteps steps;
  // Detached first: a recording cut short here is not offered for saving.
  detached_ = true;
  steps.stopRecording = state_ == State::recording;
  steps.stopCountdown = state_ == State::countingDown;
  state_ = State::idle;
  // A recording still being finished is deleted when its end comes (discard); a file
  // already finished goes now.
  if (!steps.stopRecording) {
    steps.deleteFile = std::move(recordedPath_);
    // A moved-from string has unspecified contents; the clear makes sure recordingDidFinish finds
    // an empty path.
    recordedPath_.clear();
  }
  return steps;
}

// ---- Files --------------------------------------------------------------------------

std::optional<std::string> videoGrabTemporaryRecordingPath() {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && folder[0] == '/' ? folder : "/tmp");
  if (pattern.size() > 1 && pattern.back() == '/') pattern.pop_back();
  pattern += "/ODVideoGrabRecorder_XXXXXX.mov";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemps rewrites the six X in place, hence the writable, terminated buffer; 4 is the length
  // of the ".mov" suffix. The empty file stays after the close and so holds the name.
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return std::string(name.data());
}

namespace {

// The bytes of one file into a new file put in place of the target; 0 or errno.
int copyIntoPlace(const std::string& from, const std::string& target) {
  const int in = openUserFile(from, O_RDONLY | O_NOFOLLOW);
  if (in < 0) return errno;
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno ? errno : EINVAL;
    ::close(in);
    return error;
  }
  ReplacementFile out;
  int error = openReplacement(target, &out);
  if (error == 0) {
    const bool copied = appendFileRange(out.fd, in, 0, std::size_t(info.st_size));
    error = commitReplacement(&out, !copied);
  }
  ::close(in);
  return error;
}

}  // namespace

std::optional<std::string> moveVideoGrabRecording(const std::string& recorded, const std::string& target) {
  int error = 0;
  if (::rename(recorded.c_str(), target.c_str()) != 0) {
    error = errno;
    // rename cannot cross file systems; only that error leads to the copy, and the source is
    // unlinked only once the copy has succeeded.
    if (error == EXDEV) {
      error = copyIntoPlace(recorded, target);
      if (error == 0) ::unlink(recorded.c_str());
    }
  }
  if (error == 0) return std::nullopt;
  return "The movie could not be moved to \"" + target + "\" (" + std::strerror(error) +
         "). The recording stays at \"" + recorded + "\".";
}

}  // namespace od
