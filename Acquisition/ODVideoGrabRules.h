// The rules of the video and photo capture window, free of any toolkit: the recording
// clock's text, the choice of a device, the three-second countdown (its lit numbers and
// sounds), the grab's states from a button press to the picture or the movie (what
// closing the window takes and offers: nothing), the temporary file a recording goes
// into and the move of that file to the place the user chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// "%02ld:%02ld:%02ld" of the whole seconds: hours modulo 24, minutes and seconds
/// modulo 60 (3725 s gives 01:02:05). Negative or not-a-number times read 00:00:00.
std::string videoGrabRecordingTimeString(double seconds);

/// The device to select: the default one when it is in the list, else the first; none
/// for an empty list.
std::optional<std::size_t> videoGrabDeviceChoice(const std::vector<std::string>& identifiers,
                                                 const std::string& defaultIdentifier);

/// The sounds of the countdown: "Pop" on 3, 2 and 1, "Tink" when it ends.
enum class ODVideoGrabSound { none, pop, tink };

/// The countdown of the capture window: started, it shows 3 lit and plays "Pop"; each
/// tick one second later lights the next number (2, then 1) with "Pop", and the third
/// tick unlights 1, plays "Tink" and ends: the picture or the recording is taken then,
/// three seconds after the start.
class ODVideoGrabCountdown {
 public:
  static constexpr double kTickSeconds = 1.0;
  static constexpr double kTickTolerance = 0.2;

  struct Step {
    ODVideoGrabSound sound = ODVideoGrabSound::none;
    int lit = 0;         // the number shown lit (3, 2 or 1), 0 for none
    bool ends = false;   // the delegate's end step is due now
    bool schedulesNext = false;  // another tick follows in one second
  };

  Step start();
  /// The pending tick's action; nothing when no countdown runs.
  Step tick();
  /// Cancels the pending tick: no end step follows.
  void stopCountdownImmediately();
  bool isRunning() const { return remainSeconds_ > 0; }
  std::int64_t remainSeconds() const { return remainSeconds_; }

 private:
  std::int64_t remainSeconds_ = 0;
};

/// The course of one grab: idle, counting down (for a photo or for a recording),
/// recording, and the end of a recording. The window does what each answer says.
class ODVideoGrabSession {
 public:
  enum class Mode { photo, video };
  enum class State { idle, countingDown, recording };

  State state() const { return state_; }
  bool isRecording() const { return state_ == State::recording; }
  bool isPreparingProcess() const { return state_ == State::countingDown; }
  /// Whether a device is selected (capture is possible).
  void setHasVideoDevice(bool has) { hasVideoDevice_ = has; }
  bool hasVideoDevice() const { return hasVideoDevice_; }

  /// The photo button: a countdown for a photo starts (true) unless one runs, a
  /// recording runs or there is no device.
  bool makeFoto();
  enum class VideoAction { nothing, startCountdown, stopRecording };
  /// The record button: stops a running recording, else starts a countdown for one.
  VideoAction makeVideo();

  enum class CountdownEnd { nothing, takePhoto, startRecording };
  /// The countdown ended: what it was for (nothing once the window closed or the device
  /// went).
  CountdownEnd countdownDidEnd();
  /// The recording into the temporary file began.
  void recordingDidStart(std::string temporaryPath);
  /// The recording was asked to stop (the button, or the window closing).
  void stopRecording();

  enum class RecordingEnd { nothing, offerSave, showError, discard };
  /// The output finished the file: the save panel, the error (the file then stays), or,
  /// when the window closed meanwhile, discard: the file is deleted, nothing offered.
  RecordingEnd recordingDidFinish(bool withError, bool finishedSuccessfully);
  /// The recorded file of the last recording, until it is saved or deleted.
  const std::string& recordedPath() const { return recordedPath_; }
  void forgetRecordedFile() { recordedPath_.clear(); }

  /// What closing the window does now: the countdown stops (nothing is taken), a
  /// recording stops and nothing is offered for it (its file is discarded when the
  /// output ends it), and a finished file not yet saved is deleted.
  struct CloseSteps {
    bool stopCountdown = false;
    bool stopRecording = false;
    std::string deleteFile;  // empty for none
  };
  CloseSteps finishVideoGrab();
  /// The window is shown again: a new grab begins.
  void startVideoGrab() { detached_ = false; }

 private:
  State state_ = State::idle;
  Mode countdownFor_ = Mode::photo;
  bool hasVideoDevice_ = false;
  bool detached_ = false;
  std::string recordedPath_;
};

/// A new, empty file "ODVideoGrabRecorder_XXXXXX.mov" in the temporary folder
/// ($TMPDIR, else /tmp), made exclusively; none when it cannot be made.
std::optional<std::string> videoGrabTemporaryRecordingPath();

/// Moves the recorded file to the chosen place (renamed, or copied beside the target
/// and put in place when the folders lie on different file systems). The message to
/// show when it fails (the recording then stays where it is, named in the message);
/// none when it moved.
std::optional<std::string> moveVideoGrabRecording(const std::string& recorded, const std::string& target);

}  // namespace od
