// The video and photo capture window (File > Import > Video Grab…): the live picture of
// a camera (Qt Multimedia's video devices), a mode control for photo or video, the
// camera and microphone choices, a record button with its clock, and an options pane
// with the video and audio compression choices. After a three-second countdown a photo
// becomes a new image document ("From Video Grab", 72 dpi) or a recording starts into a
// temporary file, offered for saving when it stops. Edit > Copy puts the live frame on
// the clipboard as TIFF. Without a camera the window says so and offers no capture.
//
// The course of a grab (countdown, clock, what closing takes and offers) is
// ODVideoGrabSession's and ODVideoGrabCountdown's; this class only connects them to the
// devices and the controls. Main thread only, except the frame hand-over.
#pragma once

#include <QCameraDevice>
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QMediaCaptureSession>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Acquisition/ODVideoGrabRules.h"

class QAudioInput;
class QAudioOutput;
class QCamera;
class QComboBox;
class QListWidget;
class QMediaDevices;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace od {

class ODVideoGrabWindow;

/// The countdown drawn over the bottom of the live picture: the numbers 3, 2 and 1, the
/// lit one white with a white glow, the others light grey.
class ODVideoGrabCountdownView : public QWidget {
  Q_OBJECT

 public:
  explicit ODVideoGrabCountdownView(QWidget* parent = nullptr);

  /// Starts the countdown; didEnd runs three seconds later unless it was stopped.
  void startCountdownWithDidEndSelector(std::function<void()> didEnd);
  void stopCountdownImmediately();
  bool isCountingDown() const { return rules_.isRunning(); }
  /// The number shown lit (3, 2, 1), 0 for none.
  int litNumber() const { return lit_; }
  /// Plays a countdown sound (the default looks for the sound theme's "message" and
  /// "camera-shutter" events; silent without them).
  void setSoundPlayer(std::function<void(ODVideoGrabSound)> player) { playSound_ = std::move(player); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void decrementRemainSeconds();
  void apply(const ODVideoGrabCountdown::Step& step);
  void selectTextfield(QLabel* field);
  void deselectTextfield(QLabel* field);

  QLabel* threeSeconds_ = nullptr;
  QLabel* twoSeconds_ = nullptr;
  QLabel* oneSecond_ = nullptr;
  QTimer timer_;
  ODVideoGrabCountdown rules_;
  int lit_ = 0;
  std::function<void()> didEndSelector_;
  std::function<void(ODVideoGrabSound)> playSound_;
};

class ODVideoGrabController : public QObject {
  Q_OBJECT

 public:
  /// The one capture window of the application, made on first use.
  static ODVideoGrabController& sharedVideoGrabController();
  ~ODVideoGrabController() override;

  /// Shows the window and starts a grab.
  void showWindow();
  QWidget* window() const;

  // The devices.
  QList<QCameraDevice> videoDevices();
  QList<QAudioDevice> audioDevices();
  std::optional<QCameraDevice> selectedVideoDevice() const { return selectedVideoDevice_; }
  void setSelectedVideoDevice(const std::optional<QCameraDevice>& device);
  std::optional<QAudioDevice> selectedAudioDevice() const { return selectedAudioDevice_; }
  void setSelectedAudioDevice(const std::optional<QAudioDevice>& device);
  /// Whether the camera brings its own sound. Qt's cameras are video only, so never:
  /// the microphone is chosen apart.
  bool selectedVideoDeviceProvidesAudio() const { return false; }
  void refreshDevices();

  QMediaCaptureSession& captureSession() { return captureSession_; }
  QVideoWidget* captureView() const { return captureView_; }
  QMediaRecorder& movieFileOutput() { return movieFileOutput_; }
  QAudioOutput* audioPreviewOutput() const { return audioPreviewOutput_; }

  bool isRecording() const { return grab_.isRecording(); }
  bool isPreraringProcess() const { return grab_.isPreparingProcess(); }
  bool isVideoMode() const { return isVideoMode_; }
  void setIsVideoMode(bool video);
  double recordingTime() const { return recordingTime_; }
  std::string recordingTimeInString() const { return videoGrabRecordingTimeString(recordingTime_); }
  bool isRecordingTimeVisible() const { return isRecordingTimeVisible_; }

  // The actions.
  void makeFoto();
  void makeVideo();
  /// Puts the latest frame on the clipboard as TIFF; nothing without a frame.
  void copy();
  void setVideoOptions();
  void setAudioOptions();

  /// The latest frame as a picture (null before the first one).
  QImage currentImage() const;
  /// The live picture's frames arrive here (on any thread): each replaces the last.
  void captureOutputDidOutputVideoFrame(const QVideoFrame& frame);
  /// The photo: the latest frame as a new image document "From Video Grab" at 72 dpi;
  /// nothing without a frame.
  void newDocumentFromCurrentFrame();
  ODVideoGrabCountdownView* countdownView() const { return countdownView_; }

  /// The window is closing: the grab ends (see ODVideoGrabSession::finishVideoGrab).
  void finishVideoGrab();

 private:
  ODVideoGrabController();
  void buildWindow();
  bool startVideoGrab();
  void createImage();
  void recordVideo();
  void stopRecording();
  void recordingDidFinish();
  void offerRecordedFile(const std::string& path);
  void setVideoOptionsForMediaType(bool video);
  void setAudioOptionsForMediaType(bool sound);
  /// The movie output takes the chosen codec of the video or the audio list.
  void applyChosenCompression(bool video);
  void updateRecordingTime();
  void setRecordingTimeVisible(bool visible);
  void showsCapture(bool shown);
  void startCountdownWithDidEndSelector(std::function<void()> didEnd);
  void hideCountdownWindow();
  void placeCountdownWindow();
  void updateControls();
  QWidget* countdownWindow();

  std::unique_ptr<ODVideoGrabWindow> window_;
  QPointer<ODVideoGrabCountdownView> countdownView_;
  QPointer<QWidget> countdownWindow_;
  QPointer<QVideoWidget> captureView_;
  QPointer<QStackedWidget> stage_;
  QPointer<QLabel> noDeviceLabel_;
  QPointer<QListWidget> videoOptionsArray_, audioOptionsArray_;
  QPointer<QLabel> videoOptionsSummary_, audioOptionsSummary_;
  QPointer<QToolButton> optionsButton_;
  QPointer<QWidget> drawer_;
  QPointer<QPushButton> photoButton_, videoButton_;
  QPointer<QToolButton> photoMode_, videoMode_;
  QPointer<QComboBox> videoDeviceChoice_, audioDeviceChoice_;
  QPointer<QLabel> clock_;

  QMediaCaptureSession captureSession_;
  QMediaRecorder movieFileOutput_;
  QAudioOutput* audioPreviewOutput_ = nullptr;
  QCamera* videoDeviceInput_ = nullptr;
  QAudioInput* audioDeviceInput_ = nullptr;
  std::optional<QCameraDevice> selectedVideoDevice_;
  std::optional<QAudioDevice> selectedAudioDevice_;
  QList<QCameraDevice> videoDevices_;
  QList<QAudioDevice> audioDevices_;
  bool devicesListed_ = false;

  mutable std::mutex frameLock_;
  QVideoFrame currentImageBuffer_;

  ODVideoGrabSession grab_;
  QElapsedTimer startRecordingDate_;
  QTimer recTimer_;
  double recordingTime_ = 0;
  bool isVideoMode_ = false;
  bool isRecordingTimeVisible_ = false;
  bool recordingFailed_ = false;
  QString recordingError_;
  QMediaDevices* deviceWatcher_ = nullptr;
  QMetaObject::Connection devicesObserver_, audioDevicesObserver_;
};

}  // namespace od
