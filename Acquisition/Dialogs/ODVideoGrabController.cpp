/*
 * Shows a live camera picture and takes photos or movies from it after a countdown. The controller
 * asks grab_ what a command may do and acts on the answer. A photo's countdown ends by turning the
 * latest frame into a document; a movie's ends by starting the recorder, whose stopped state leads
 * to recordingDidFinish(), where the file is discarded, reported as failed or offered for saving.
 * Showing the window selects the devices and closing it lets them go. The latest frame is shared
 * with the thread that delivers it and is read and written under frameLock_.
 */
#include "Acquisition/Dialogs/ODVideoGrabController.h"

#include <QAudioInput>
#include <QAudioOutput>
#include <QButtonGroup>
#include <QCamera>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSoundEffect>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoSink>
#include <QVideoWidget>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/ImageIO/ImageIO.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

namespace {

QString grabText(const char* english) { return QString::fromStdString(localizedText(english)); }

// The sound theme's file of an event, as the freedesktop sound theme lays it out; empty
// when the system has none.
QString themeSoundFile(const QString& event) {
  // The first hit wins: folders come in Qt's order of priority, and inside one folder
  // "freedesktop" is tried before "default".
  for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    for (const char* theme : {"freedesktop", "default"}) {
      const QString file = folder + "/sounds/" + theme + "/stereo/" + event + ".wav";
      if (QFileInfo::exists(file)) return file;
    }
  return {};
}

void playCountdownSound(ODVideoGrabSound sound) {
  if (sound == ODVideoGrabSound::none) return;
  // "Pop" and "Tink" are the theme's "message" and "camera-shutter".
  static QSoundEffect* effects[2] = {nullptr, nullptr};
  const int which = sound == ODVideoGrabSound::pop ? 0 : 1;
  // An effect is made at its first use and kept for later countdowns, with the application object
  // as its parent. When no file is found the slot stays null, so the step is silent and the search
  // runs again next time.
  if (!effects[which]) {
    const QString file = themeSoundFile(which == 0 ? QStringLiteral("message") : QStringLiteral("camera-shutter"));
    if (file.isEmpty()) return;
    effects[which] = new QSoundEffect(QCoreApplication::instance());
    effects[which]->setSource(QUrl::fromLocalFile(file));
  }
  effects[which]->play();
}

// The frame as a TIFF file's bytes (through the image writer the documents use).
std::optional<ODPasteboardData> tiffOfImage(const QImage& image) {
  CGImageRef picture = newCGImageFromQImage(image);
  if (!picture) return std::nullopt;
  // The destination writes into this vector, so it has to outlive the destination.
  std::vector<std::uint8_t> tiff;
  bool ok = false;
  if (CGImageDestinationRef destination = CGImageDestinationCreateWithData(&tiff, kUTTypeTIFF, 1)) {
    CGImageDestinationAddImage(destination, picture, nullptr);
    // The bytes count as a file only after a successful finalize. Both objects are released before
    // the result is tested, so a failure leaks neither.
    ok = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
  }
  CGImageRelease(picture);
  if (!ok || tiff.empty()) return std::nullopt;
  return ODPasteboardData(tiff.begin(), tiff.end());
}

// A device without a description is listed under its id, so its row in the combo box can still be
// told from the others.
QString cameraName(const QCameraDevice& d) { return d.description().isEmpty() ? QString(d.id()) : d.description(); }

}  // namespace

// ---- The window -----------------------------------------------------------------------

class ODVideoGrabWindow : public QWidget {
 public:
  // Plain functions stand in for signals here; an empty one is skipped.
  std::function<void()> willClose, didResize;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Runs while the window is still on screen. The event is accepted afterwards in every case, so
    // the callback cannot refuse the close.
    if (willClose) willClose();
    event->accept();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (didResize) didResize();
  }
  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    // A move is reported like a resize because the countdown sits in a window of its own at global
    // coordinates and would otherwise stay behind.
    if (didResize) didResize();
  }
};

// ---- The countdown --------------------------------------------------------------------

ODVideoGrabCountdownView::ODVideoGrabCountdownView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ODVideoGrabCountdownView"));
  setAccessibleName(grabText("Countdown"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->addStretch();
  for (QLabel** field : {&threeSeconds_, &twoSeconds_, &oneSecond_}) {
    // The digit is found by comparing the addresses of the members, since the labels they point to
    // do not exist yet.
    const char* digit = field == &threeSeconds_ ? "3" : field == &twoSeconds_ ? "2" : "1";
    *field = new QLabel(QString::fromLatin1(digit), this);
    QFont font = (*field)->font();
    font.setPointSize(28);
    font.setBold(true);
    (*field)->setFont(font);
    (*field)->setAccessibleName(QString::fromLatin1(digit));
    // Also gives the label its first "lit" property, which apply() and stopCountdownImmediately()
    // read later.
    deselectTextfield(*field);
    row->addWidget(*field);
    row->addSpacing(18);
  }
  row->addStretch();
  // Taken once the labels are in the row, so the hint covers them. placeCountdownWindow() relies
  // on this height for the strip over the picture.
  setFixedHeight(sizeHint().height());
  // One shot per step: apply() starts the timer again only when the step asks for another, so no
  // tick can follow the last one.
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::CoarseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { decrementRemainSeconds(); });
  // Held in a member so that another player can replace it; apply() also accepts an empty one and
  // stays silent.
  playSound_ = playCountdownSound;
}

void ODVideoGrabCountdownView::selectTextfield(QLabel* field) {
  field->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  auto* glow = new QGraphicsDropShadowEffect(field);
  glow->setBlurRadius(8);
  glow->setOffset(0, 0);
  glow->setColor(Qt::white);
  // The label takes ownership of the effect and deletes the one it had, so lighting a digit twice
  // does not pile up glows.
  field->setGraphicsEffect(glow);
  field->setProperty("lit", true);
  // Paints at once instead of waiting for the event loop, so the digit changes close to its sound.
  field->repaint();
}

void ODVideoGrabCountdownView::deselectTextfield(QLabel* field) {
  // Passing null deletes the glow that selectTextfield() installed.
  field->setGraphicsEffect(nullptr);
  field->setStyleSheet(QStringLiteral("color: lightgrey; background: transparent;"));
  field->setProperty("lit", false);
  field->repaint();
}

// Carries out one step of the rules: the sound, the digit, then the next tick or the end. For a
// step with lit 2, the 2 lights up, a lit 3 goes dark and an unlit 1 is not touched. A value
// outside 1 to 3 leaves all three dark.
void ODVideoGrabCountdownView::apply(const ODVideoGrabCountdown::Step& step) {
  if (playSound_) playSound_(step.sound);
  for (QLabel* field : {threeSeconds_, twoSeconds_, oneSecond_}) {
    const int number = field == threeSeconds_ ? 3 : field == twoSeconds_ ? 2 : 1;
    if (number == step.lit)
      selectTextfield(field);
    else if (field->property("lit").toBool())
      deselectTextfield(field);
  }
  lit_ = step.lit;
  if (step.schedulesNext) {
    // The timer takes whole milliseconds, so the seconds are scaled first: 0.5 would become 500.
    timer_.start(int(ODVideoGrabCountdown::kTickSeconds * 1000));
  }
  if (step.ends) {
    // The end step may close the window or start another countdown: taken first.
    std::function<void()> didEnd = std::move(didEndSelector_);
    // A moved-from std::function may still hold something, so it is emptied by hand. This comes
    // before the call because didEnd may store a new function here, which a later reset would wipe
    // out.
    didEndSelector_ = nullptr;
    if (didEnd) didEnd();
  }
}

void ODVideoGrabCountdownView::startCountdownWithDidEndSelector(std::function<void()> didEnd) {
  // A countdown already under way is dropped and its end function replaced without being called.
  timer_.stop();
  // Stored before the first step is applied, since a step that ends the countdown takes the
  // function from this member.
  didEndSelector_ = std::move(didEnd);
  apply(rules_.start());
}

void ODVideoGrabCountdownView::decrementRemainSeconds() { apply(rules_.tick()); }

// Breaks the countdown off without calling the end function, unlike a countdown that runs out. No
// photo or recording follows from it.
void ODVideoGrabCountdownView::stopCountdownImmediately() {
  timer_.stop();
  rules_.stopCountdownImmediately();
  didEndSelector_ = nullptr;
  for (QLabel* field : {threeSeconds_, twoSeconds_, oneSecond_})
    if (field->property("lit").toBool()) deselectTextfield(field);
  lit_ = 0;
}

void ODVideoGrabCountdownView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient shade(0, 0, 0, height());
  shade.setColorAt(0, QColor(40, 40, 40, 220));
  shade.setColorAt(1, QColor(10, 10, 10, 235));
  p.fillRect(rect(), shade);
}

// ---- The controller -------------------------------------------------------------------

ODVideoGrabController& ODVideoGrabController::sharedVideoGrabController() {
  // Lives as long as the process. No destructor runs at exit, when the Qt application object its
  // members depend on may already be gone.
  static ODVideoGrabController* shared = new ODVideoGrabController;
  return *shared;
}

ODVideoGrabController::ODVideoGrabController() {
  audioPreviewOutput_ = new QAudioOutput(this);
  // The session plays the microphone through this output, so without the zero volume the user
  // would hear the room from the speakers.
  audioPreviewOutput_->setVolume(0);
  captureSession_.setRecorder(&movieFileOutput_);
  captureSession_.setAudioOutput(audioPreviewOutput_);
  recTimer_.setInterval(1000);
  recTimer_.setTimerType(Qt::CoarseTimer);
  connect(&recTimer_, &QTimer::timeout, this, [this] { updateRecordingTime(); });
  connect(&movieFileOutput_, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString& message) {
    // Only noted here. The recording is wound up when the recorder reports its stopped state, and
    // recordingDidFinish() then reads both members.
    recordingFailed_ = true;
    recordingError_ = message;
  });
  connect(&movieFileOutput_, &QMediaRecorder::recorderStateChanged, this, [this](QMediaRecorder::RecorderState state) {
    // Reached after stop() and also when the recorder ends by itself, so both ways share one
    // finish.
    if (state == QMediaRecorder::StoppedState) recordingDidFinish();
  });
  // Comes last because it attaches the picture to the session that was wired above and ends in
  // updateControls().
  buildWindow();
}

ODVideoGrabController::~ODVideoGrabController() = default;

QWidget* ODVideoGrabController::window() const { return window_.get(); }

void ODVideoGrabController::buildWindow() {
  window_ = std::make_unique<ODVideoGrabWindow>();
  window_->setObjectName(QStringLiteral("ODVideoGrab"));
  window_->setWindowTitle(grabText("Video Grab"));
  window_->resize(720, 520);
  // Closing merely hides the window. The object and its widgets stay, and showWindow() can begin a
  // new session with them.
  window_->willClose = [this] { finishVideoGrab(); };
  window_->didResize = [this] { placeCountdownWindow(); };

  auto* outer = new QHBoxLayout(window_.get());
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* main = new QVBoxLayout;
  main->setContentsMargins(0, 0, 0, 6);
  outer->addLayout(main, 1);

  stage_ = new QStackedWidget(window_.get());
  captureView_ = new QVideoWidget(stage_);
  captureView_->setAccessibleName(grabText("Live Picture"));
  captureSession_.setVideoOutput(captureView_.data());
  // The frames for photos and copies: every one replaces the last, under the lock (the
  // sink may hand them over on the pipeline's thread).
  connect(captureView_->videoSink(), &QVideoSink::videoFrameChanged, this,
          [this](const QVideoFrame& frame) { captureOutputDidOutputVideoFrame(frame); }, Qt::DirectConnection);
  noDeviceLabel_ = new QLabel(grabText("No camera is connected. Connect a video device to take photos or movies."), stage_);
  noDeviceLabel_->setAccessibleName(noDeviceLabel_->text());
  noDeviceLabel_->setAlignment(Qt::AlignCenter);
  noDeviceLabel_->setWordWrap(true);
  stage_->addWidget(captureView_);
  stage_->addWidget(noDeviceLabel_);
  main->addWidget(stage_, 1);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 6, 8, 0);
  photoMode_ = new QToolButton(window_.get());
  photoMode_->setText(grabText("Photo"));
  videoMode_ = new QToolButton(window_.get());
  videoMode_->setText(grabText("Video"));
  auto* modes = new QButtonGroup(window_.get());
  for (QToolButton* b : {photoMode_.data(), videoMode_.data()}) {
    b->setCheckable(true);
    modes->addButton(b);
    bar->addWidget(b);
  }
  photoMode_->setChecked(true);
  // buttonClicked comes from clicks and not from setChecked(), so setIsVideoMode() can set the
  // check marks without calling itself again.
  connect(modes, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { setIsVideoMode(b == videoMode_); });
  videoDeviceChoice_ = new QComboBox(window_.get());
  videoDeviceChoice_->setAccessibleName(grabText("Camera"));
  audioDeviceChoice_ = new QComboBox(window_.get());
  audioDeviceChoice_->setAccessibleName(grabText("Microphone"));
  bar->addWidget(videoDeviceChoice_, 1);
  bar->addWidget(audioDeviceChoice_, 1);
  // activated is sent for a choice by the user, not for setCurrentIndex(). The rows follow the
  // order of videoDevices_, which lets the row serve as index; one outside the list selects no
  // camera.
  connect(videoDeviceChoice_, &QComboBox::activated, this, [this](int index) {
    const QList<QCameraDevice> list = videoDevices();
    setSelectedVideoDevice(index >= 0 && index < list.size() ? std::optional<QCameraDevice>(list[index]) : std::nullopt);
  });
  connect(audioDeviceChoice_, &QComboBox::activated, this, [this](int index) {
    const QList<QAudioDevice> list = audioDevices();
    setSelectedAudioDevice(index >= 0 && index < list.size() ? std::optional<QAudioDevice>(list[index]) : std::nullopt);
  });
  clock_ = new QLabel(QString::fromStdString(recordingTimeInString()), window_.get());
  clock_->setAccessibleName(grabText("Recording Time"));
  clock_->setVisible(false);
  bar->addWidget(clock_);
  photoButton_ = new QPushButton(grabText("Take Photo"), window_.get());
  connect(photoButton_, &QPushButton::clicked, this, [this] { makeFoto(); });
  videoButton_ = new QPushButton(grabText("Record"), window_.get());
  // A click flips the check mark by itself, before the session has agreed to anything.
  // updateControls() sets it back to whether a recording is really running.
  videoButton_->setCheckable(true);
  connect(videoButton_, &QPushButton::clicked, this, [this] { makeVideo(); });
  bar->addWidget(photoButton_);
  bar->addWidget(videoButton_);
  optionsButton_ = new QToolButton(window_.get());
  optionsButton_->setText(grabText("Options"));
  optionsButton_->setCheckable(true);
  bar->addWidget(optionsButton_);
  main->addLayout(bar);

  // The options pane beside the picture: the compression choices and their summaries.
  drawer_ = new QWidget(window_.get());
  drawer_->setObjectName(QStringLiteral("ODVideoGrabOptions"));
  auto* pane = new QVBoxLayout(drawer_);
  for (const bool video : {true, false}) {
    const QString title = video ? grabText("Video Compression") : grabText("Audio Compression");
    pane->addWidget(new QLabel(title, drawer_));
    auto* list = new QListWidget(drawer_);
    list->setAccessibleName(title);
    pane->addWidget(list, 1);
    auto* summary = new QLabel(drawer_);
    summary->setWordWrap(true);
    pane->addWidget(summary);
    (video ? videoOptionsArray_ : audioOptionsArray_) = list;
    (video ? videoOptionsSummary_ : audioOptionsSummary_) = summary;
  }
  drawer_->setFixedWidth(220);
  drawer_->setVisible(false);
  outer->addWidget(drawer_);
  // The pane follows the check mark, so code that wants it closed unchecks optionsButton_ and
  // leaves the pane alone.
  connect(optionsButton_, &QToolButton::toggled, drawer_.data(), &QWidget::setVisible);
  connect(videoOptionsArray_, &QListWidget::currentRowChanged, this, [this] { setVideoOptions(); });
  connect(audioOptionsArray_, &QListWidget::currentRowChanged, this, [this] { setAudioOptions(); });

  auto* copyKey = new QShortcut(QKeySequence::Copy, window_.get());
  connect(copyKey, &QShortcut::activated, this, [this] { copy(); });

  // Has no parent until countdownWindow() puts it into its own window at the first countdown.
  countdownView_ = new ODVideoGrabCountdownView;
  updateControls();
}

void ODVideoGrabController::setIsVideoMode(bool video) {
  isVideoMode_ = video;
  // Set here too, so that a mode chosen by code shows on the buttons as a click would.
  if (photoMode_) photoMode_->setChecked(!video);
  if (videoMode_) videoMode_->setChecked(video);
  updateControls();
}

// Works out the state of the buttons afresh from the selected camera, the mode and grab_. It can
// therefore be called repeatedly, but has to come after a change to any of these and needs the
// widgets from buildWindow().
void ODVideoGrabController::updateControls() {
  const bool device = selectedVideoDevice_.has_value();
  photoButton_->setVisible(!isVideoMode_);
  videoButton_->setVisible(isVideoMode_);
  // The reason names what is missing first: a camera, then the end of the countdown or
  // of the recording.
  const QString chooseCamera =
      videoDevices_.isEmpty() ? grabText("Connect a camera first") : grabText("Choose a camera first");
  const QString countingDown = grabText("Wait for the countdown to end");
  const QString recording = grabText("Stop the recording first");
  validateWithReason(photoButton_, device && !grab_.isPreparingProcess() && !grab_.isRecording(),
                     !device                      ? chooseCamera
                     : grab_.isPreparingProcess() ? countingDown
                                                  : recording);
  // Stays enabled during a recording, because the same button then reads "Stop" and is the way to
  // end it.
  validateWithReason(videoButton_, device && !grab_.isPreparingProcess(), !device ? chooseCamera : countingDown);
  videoButton_->setChecked(grab_.isRecording());
  videoButton_->setText(grab_.isRecording() ? grabText("Stop") : grabText("Record"));
  // Switching to photo mode would hide the Stop button, so the mode is locked while a recording
  // runs.
  validateWithReason(photoMode_, device && !grab_.isRecording(), !device ? chooseCamera : recording);
  validateWithReason(videoMode_, device && !grab_.isRecording(), !device ? chooseCamera : recording);
  validateWithReason(optionsButton_, device, chooseCamera);
  clock_->setVisible(isRecordingTimeVisible_);
  clock_->setText(QString::fromStdString(recordingTimeInString()));
}

void ODVideoGrabController::showsCapture(bool shown) {
  // The cast gives both branches one pointer type, which the conditional operator needs.
  stage_->setCurrentWidget(shown ? static_cast<QWidget*>(captureView_.data()) : noDeviceLabel_.data());
  // The compression choices belong to an open camera, so the pane closes when the picture goes.
  if (!shown) optionsButton_->setChecked(false);
}

// ---- Showing and closing ----------------------------------------------------------------

void ODVideoGrabController::showWindow() {
  // Read before show(), which makes it true. A second call for an open window just brings it
  // forward; going on would choose the devices again and connect the watcher twice.
  const bool wasVisible = window_->isVisible();
  window_->show();
  window_->raise();
  window_->activateWindow();
  if (wasVisible) return;
  // The session has to start before the devices are chosen, because choosing a camera already
  // reports to it through setHasVideoDevice().
  grab_.startVideoGrab();
  if (!startVideoGrab()) showsCapture(false);
  updateControls();
}

bool ODVideoGrabController::startVideoGrab() {
  // Drops the lists of an earlier showing, so the next line asks the system again.
  devicesListed_ = false;
  const QList<QCameraDevice> cameras = videoDevices();
  std::vector<std::string> ids;
  for (const QCameraDevice& d : cameras) ids.push_back(d.id().toStdString());
  // The ids are in the order of the camera list, so the index that comes back fits both. No value
  // means that there is nothing to choose.
  const std::optional<std::size_t> camera = videoGrabDeviceChoice(ids, QMediaDevices::defaultVideoInput().id().toStdString());
  if (camera) setSelectedVideoDevice(cameras[qsizetype(*camera)]);
  if (!deviceWatcher_) deviceWatcher_ = new QMediaDevices(this);
  // Connected before the return below, so a camera plugged in later is still noticed when there is
  // none now. The connections are kept for finishVideoGrab() to undo.
  devicesObserver_ = connect(deviceWatcher_, &QMediaDevices::videoInputsChanged, this, [this] { refreshDevices(); });
  audioDevicesObserver_ = connect(deviceWatcher_, &QMediaDevices::audioInputsChanged, this, [this] { refreshDevices(); });
  // A microphone is taken only beside a camera, so without one there is no sound device to look
  // for.
  if (!selectedVideoDevice_) return false;
  const QList<QAudioDevice> microphones = audioDevices();
  ids.clear();
  for (const QAudioDevice& d : microphones) ids.push_back(d.id().toStdString());
  const std::optional<std::size_t> microphone =
      videoGrabDeviceChoice(ids, QMediaDevices::defaultAudioInput().id().toStdString());
  if (microphone) setSelectedAudioDevice(microphones[qsizetype(*microphone)]);
  return true;
}

void ODVideoGrabController::finishVideoGrab() {
  // Asked once at the start, because the steps describe the session as it was when the window
  // closed and the calls below change it.
  const ODVideoGrabSession::CloseSteps steps = grab_.finishVideoGrab();
  // The recorder is stopped while its camera is still attached; letting the camera go first would
  // cut off its source.
  if (steps.stopRecording) stopRecording();
  if (steps.stopCountdown || (countdownView_ && countdownView_->isCountingDown())) {
    // Also drops the end function, so no photo is taken and no recording starts after the window
    // has closed.
    countdownView_->stopCountdownImmediately();
    hideCountdownWindow();
  }
  setRecordingTimeVisible(false);
  setSelectedVideoDevice(std::nullopt);
  setSelectedAudioDevice(std::nullopt);
  if (!steps.deleteFile.empty()) {
    std::error_code error;
    // With an error code the call does not throw, and a file that is already gone is not an error.
    std::filesystem::remove(steps.deleteFile, error);
  }
  if (optionsButton_) optionsButton_->setChecked(false);
  // From here on, plugging a device in or out no longer refreshes the closed window. showWindow()
  // connects again.
  disconnect(devicesObserver_);
  disconnect(audioDevicesObserver_);
  {
    std::lock_guard<std::mutex> lock(frameLock_);
    // Gives the frame's buffer back and leaves currentImage() with nothing to return. The lock is
    // needed because a last frame may still be arriving.
    currentImageBuffer_ = QVideoFrame();
  }
  updateControls();
}

// ---- Devices --------------------------------------------------------------------------

QList<QCameraDevice> ODVideoGrabController::videoDevices() {
  // One refresh fills both lists, so whichever of the two getters is called first does the work
  // for the other.
  if (!devicesListed_) refreshDevices();
  return videoDevices_;
}

QList<QAudioDevice> ODVideoGrabController::audioDevices() {
  if (!devicesListed_) refreshDevices();
  return audioDevices_;
}

void ODVideoGrabController::refreshDevices() {
  // Set before the work starts, so that a getter called on the way returns the list instead of
  // refreshing again.
  devicesListed_ = true;
  videoDevices_ = QMediaDevices::videoInputs();
  audioDevices_ = QMediaDevices::audioInputs();
  // A selected device that was unplugged is given up, which for a camera also ends a running
  // recording. The new lists are already in place, as the setters look up their rows in them.
  if (selectedVideoDevice_ && !videoDevices_.contains(*selectedVideoDevice_)) setSelectedVideoDevice(std::nullopt);
  if (selectedAudioDevice_ && !audioDevices_.contains(*selectedAudioDevice_)) setSelectedAudioDevice(std::nullopt);
  // Both blockers last to the end of the function and keep the rebuilding of the rows silent.
  const QSignalBlocker videoQuiet(videoDeviceChoice_.data()), audioQuiet(audioDeviceChoice_.data());
  videoDeviceChoice_->clear();
  for (const QCameraDevice& d : videoDevices_) videoDeviceChoice_->addItem(cameraName(d));
  if (selectedVideoDevice_) videoDeviceChoice_->setCurrentIndex(int(videoDevices_.indexOf(*selectedVideoDevice_)));
  audioDeviceChoice_->clear();
  for (const QAudioDevice& d : audioDevices_) audioDeviceChoice_->addItem(d.description());
  if (selectedAudioDevice_) audioDeviceChoice_->setCurrentIndex(int(audioDevices_.indexOf(*selectedAudioDevice_)));
  validateWithReason(videoDeviceChoice_, !videoDevices_.isEmpty(), grabText("Connect a camera first"));
  // A microphone needs a camera beside it: with two microphones and no camera selected, the box is
  // disabled and asks for a camera first.
  validateWithReason(
      audioDeviceChoice_, !audioDevices_.isEmpty() && selectedVideoDevice_.has_value(),
      audioDevices_.isEmpty() ? grabText("Connect a microphone first") : grabText("Choose a camera first"));
  updateControls();
}

void ODVideoGrabController::setSelectedVideoDevice(const std::optional<QCameraDevice>& device) {
  // Choosing the same camera again changes nothing, so it neither restarts the picture nor ends a
  // recording.
  if (device == selectedVideoDevice_) return;
  // The camera a recording comes from goes: the recording ends (and is offered).
  if (grab_.isRecording()) stopRecording();
  if (videoDeviceInput_) {
    // The session lets go of the camera before it is deleted, so it is not left with a pointer to
    // a dead object.
    captureSession_.setCamera(nullptr);
    videoDeviceInput_->stop();
    delete videoDeviceInput_;
    videoDeviceInput_ = nullptr;
  }
  // Cleared before the new camera is tried and set again only once it has started, so a failed
  // attempt leaves no camera selected instead of the old one.
  selectedVideoDevice_.reset();
  // Empties the list of codecs; it is filled again below when the camera opens.
  setVideoOptionsForMediaType(false);
  if (device) {
    showsCapture(true);
    auto* camera = new QCamera(*device, this);
    captureSession_.setCamera(camera);
    camera->start();
    if (camera->error() != QCamera::NoError) {
      // A device that cannot be opened is left unselected.
      std::fprintf(stderr, "[OD] The camera %s could not be opened: %s\n", device->id().constData(),
                   camera->errorString().toUtf8().constData());
      captureSession_.setCamera(nullptr);
      delete camera;
    } else {
      videoDeviceInput_ = camera;
      selectedVideoDevice_ = device;
      setVideoOptionsForMediaType(true);
      // A device that fails once open is given up as one that did not open (after its
      // signal has returned).
      connect(camera, &QCamera::errorOccurred, this, [this, camera](QCamera::Error, const QString& message) {
        std::fprintf(stderr, "[OD] The camera failed: %s\n", message.toUtf8().constData());
        // Another camera may be selected by the time the queued call runs. The comparison with
        // videoDeviceInput_ then fails and the new camera is left alone.
        QMetaObject::invokeMethod(
            this, [this, camera] { if (videoDeviceInput_ == camera) setSelectedVideoDevice(std::nullopt); },
            Qt::QueuedConnection);
      });
    }
  }
  if (!selectedVideoDevice_) showsCapture(false);
  // Reported after the attempt and not before, so the session learns what was opened and not what
  // was asked for.
  grab_.setHasVideoDevice(selectedVideoDevice_.has_value());
  // A camera that brings its own sound takes the place of the microphone.
  if (selectedVideoDeviceProvidesAudio()) setSelectedAudioDevice(std::nullopt);
  if (videoDeviceChoice_) {
    const QSignalBlocker quiet(videoDeviceChoice_.data());
    // The row is the device's place in videoDevices_; -1 shows the box without a choice.
    videoDeviceChoice_->setCurrentIndex(selectedVideoDevice_ ? int(videoDevices_.indexOf(*selectedVideoDevice_)) : -1);
  }
  updateControls();
}

void ODVideoGrabController::setSelectedAudioDevice(const std::optional<QAudioDevice>& device) {
  // The old input is removed even when the same device is passed again, so each call starts from a
  // session without sound input.
  if (audioDeviceInput_) {
    captureSession_.setAudioInput(nullptr);
    delete audioDeviceInput_;
    audioDeviceInput_ = nullptr;
  }
  selectedAudioDevice_.reset();
  setAudioOptionsForMediaType(false);
  // Needs a selected camera that brings no sound of its own. Otherwise the call ends with no
  // microphone, whatever was passed, which is why the camera has to be chosen first.
  if (device && selectedVideoDevice_ && !selectedVideoDeviceProvidesAudio()) {
    audioDeviceInput_ = new QAudioInput(*device, this);
    captureSession_.setAudioInput(audioDeviceInput_);
    selectedAudioDevice_ = device;
    setAudioOptionsForMediaType(true);
  }
  if (audioDeviceChoice_) {
    const QSignalBlocker quiet(audioDeviceChoice_.data());
    audioDeviceChoice_->setCurrentIndex(selectedAudioDevice_ ? int(audioDevices_.indexOf(*selectedAudioDevice_)) : -1);
  }
}

// ---- Compression ----------------------------------------------------------------------

namespace {

// One compression option object per codec the movie format can encode, in Qt's order.
template <typename Codec>
void fillCompressionList(QListWidget* list, QLabel* summary, const QList<Codec>& codecs, QString (*name)(Codec),
                         QString (*description)(Codec)) {
  // Clearing the list would otherwise report a change of row and run applyChosenCompression() with
  // nothing chosen. Blocked, the recorder keeps its format until the user picks a row.
  const QSignalBlocker quiet(list);
  list->clear();
  summary->clear();
  for (const Codec codec : codecs) {
    // Naming the list as parent appends the item to it and hands over ownership.
    auto* item = new QListWidgetItem(name(codec), list);
    // The codec travels with the item, so applyChosenCompression() reads it from there and does
    // not depend on the row number.
    item->setData(Qt::UserRole, int(codec));
    item->setToolTip(description(codec));
  }
}

}  // namespace

void ODVideoGrabController::setVideoOptionsForMediaType(bool video) {
  QMediaFormat movie(QMediaFormat::QuickTime);
  // With false the list is just emptied, which is how the device setters clear it before a new
  // device has opened.
  fillCompressionList(videoOptionsArray_.data(), videoOptionsSummary_.data(),
                      video ? movie.supportedVideoCodecs(QMediaFormat::Encode) : QList<QMediaFormat::VideoCodec>(),
                      &QMediaFormat::videoCodecName, &QMediaFormat::videoCodecDescription);
}

void ODVideoGrabController::setAudioOptionsForMediaType(bool sound) {
  QMediaFormat movie(QMediaFormat::QuickTime);
  fillCompressionList(audioOptionsArray_.data(), audioOptionsSummary_.data(),
                      sound ? movie.supportedAudioCodecs(QMediaFormat::Encode) : QList<QMediaFormat::AudioCodec>(),
                      &QMediaFormat::audioCodecName, &QMediaFormat::audioCodecDescription);
}

void ODVideoGrabController::setVideoOptions() { applyChosenCompression(true); }

void ODVideoGrabController::setAudioOptions() { applyChosenCompression(false); }

void ODVideoGrabController::applyChosenCompression(bool video) {
  // Starts from the recorder's present format, so choosing a picture codec keeps the sound codec
  // chosen earlier, and the other way round.
  QMediaFormat format = movieFileOutput_.mediaFormat();
  format.setFileFormat(QMediaFormat::QuickTime);
  const QListWidgetItem* chosen = (video ? videoOptionsArray_ : audioOptionsArray_)->currentItem();
  // The -1 is a filler: both branches test chosen before they use the id. Without a row the codec
  // becomes Unspecified and Qt picks one.
  const int id = chosen ? chosen->data(Qt::UserRole).toInt() : -1;
  QString summary;
  if (video) {
    const auto codec = chosen ? QMediaFormat::VideoCodec(id) : QMediaFormat::VideoCodec::Unspecified;
    format.setVideoCodec(codec);
    if (chosen) summary = QMediaFormat::videoCodecDescription(codec);
  } else {
    const auto codec = chosen ? QMediaFormat::AudioCodec(id) : QMediaFormat::AudioCodec::Unspecified;
    format.setAudioCodec(codec);
    if (chosen) summary = QMediaFormat::audioCodecDescription(codec);
  }
  movieFileOutput_.setMediaFormat(format);
  (video ? videoOptionsSummary_ : audioOptionsSummary_)->setText(summary);
}

// ---- Photos and copies -------------------------------------------------------------------

QImage ODVideoGrabController::currentImage() const {
  QVideoFrame frame;
  {
    // The lock covers just the copy of the frame, which shares its data. The slow conversion to an
    // image happens outside it, so the thread that delivers frames is not held up.
    std::lock_guard<std::mutex> lock(frameLock_);
    frame = currentImageBuffer_;
  }
  // Before the first frame and after closing the result is a null image, which callers have to
  // test for.
  if (!frame.isValid() || frame.width() <= 0 || frame.height() <= 0) return {};
  return frame.toImage();
}

void ODVideoGrabController::captureOutputDidOutputVideoFrame(const QVideoFrame& frame) {
  std::lock_guard<std::mutex> lock(frameLock_);
  currentImageBuffer_ = frame;
}

void ODVideoGrabController::makeFoto() {
  // The session may refuse, and then nothing starts. The picture is taken when the countdown ends,
  // not at the click.
  if (!grab_.makeFoto()) return;
  optionsButton_->setChecked(false);
  startCountdownWithDidEndSelector([this] { createImage(); });
}

void ODVideoGrabController::createImage() {
  // Comes first because updateControls() below reads the session, which must already know that the
  // countdown is over. The answer also tells whether a photo is still wanted.
  const ODVideoGrabSession::CountdownEnd end = grab_.countdownDidEnd();
  hideCountdownWindow();
  updateControls();
  if (end == ODVideoGrabSession::CountdownEnd::takePhoto) newDocumentFromCurrentFrame();
}

void ODVideoGrabController::newDocumentFromCurrentFrame() {
  const QImage frame = currentImage();
  if (frame.isNull()) return;
  ODDocumentController* documents = ODDocumentController::sharedDocumentController();
  CGImageRef picture = newCGImageFromQImage(frame);
  if (!documents || !picture) {
    // The picture may exist although there is no document controller, so it is released on this
    // path too.
    if (picture) CGImageRelease(picture);
    return;
  }
  const std::size_t w = CGImageGetWidth(picture), h = CGImageGetHeight(picture);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // A row size of 0 leaves that value to the context. The frame is drawn into it at full size, one
  // pixel to one.
  CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 8, 0, space, kCGImageAlphaPremultipliedFirst);
  // The context holds its own reference to the color space, so this one can go at once.
  CGColorSpaceRelease(space);
  if (context) {
    CGContextDrawImage(context, CGRectMake(0, 0, double(w), double(h)), picture);
    documents->newDocumentWithContext(context, localizedText("From Video Grab"), 72, 72);
    CGContextRelease(context);
  }
  CGImageRelease(picture);
}

void ODVideoGrabController::copy() {
  const QImage frame = currentImage();
  if (frame.isNull()) return;
  // Without a frame or when the TIFF cannot be written, the pasteboard is not touched and keeps
  // what it had.
  if (const std::optional<ODPasteboardData> tiff = tiffOfImage(frame))
    generalPasteboard()->writeItems({{kODPasteboardTypeTIFF, *tiff}});
}

// ---- Movies -----------------------------------------------------------------------------

void ODVideoGrabController::makeVideo() {
  // One button both starts and stops, so the session decides what the click means.
  switch (grab_.makeVideo()) {
    case ODVideoGrabSession::VideoAction::stopRecording:
      stopRecording();
      return;
    case ODVideoGrabSession::VideoAction::startCountdown:
      optionsButton_->setChecked(false);
      // Reset before the clock is shown, because setRecordingTimeVisible() writes the text: the
      // user sees zero during the countdown and not the length of the last movie.
      recordingTime_ = 0;
      setRecordingTimeVisible(true);
      startCountdownWithDidEndSelector([this] { recordVideo(); });
      return;
    case ODVideoGrabSession::VideoAction::nothing:
      // The click has already flipped the button's check mark; this puts it back.
      updateControls();
      return;
  }
}

void ODVideoGrabController::recordVideo() {
  const ODVideoGrabSession::CountdownEnd end = grab_.countdownDidEnd();
  hideCountdownWindow();
  // The camera may have gone while the countdown ran, so a path is requested only if the session
  // says to record and a camera is still open.
  const std::optional<std::string> path =
      end == ODVideoGrabSession::CountdownEnd::startRecording && videoDeviceInput_ ? videoGrabTemporaryRecordingPath()
                                                                                    : std::nullopt;
  if (!path) {
    // makeVideo() showed the clock before the countdown, so it is hidden again when no recording
    // follows.
    setRecordingTimeVisible(false);
    updateControls();
    return;
  }
  // Cleared before record(), since an error reported while starting has to survive until
  // recordingDidFinish().
  recordingFailed_ = false;
  recordingError_.clear();
  QMediaFormat format = movieFileOutput_.mediaFormat();
  format.setFileFormat(QMediaFormat::QuickTime);
  movieFileOutput_.setMediaFormat(format);
  movieFileOutput_.setOutputLocation(QUrl::fromLocalFile(QString::fromStdString(*path)));
  // The session learns the path before the recorder starts, so a recorder that stops at once is
  // matched with the right file.
  grab_.recordingDidStart(*path);
  startRecordingDate_.start();
  recordingTime_ = 0;
  recTimer_.start();
  movieFileOutput_.record();
  updateControls();
}

void ODVideoGrabController::stopRecording() {
  recTimer_.stop();
  setRecordingTimeVisible(false);
  // Comes before stop(), whose stopped signal may call recordingDidFinish() before stop() returns.
  // That method asks the session whether it is still recording.
  grab_.stopRecording();
  // A running recorder reports its stopped state and so reaches recordingDidFinish() by itself.
  // One that already stands still sends no change, so the finish is called directly.
  if (movieFileOutput_.recorderState() != QMediaRecorder::StoppedState) movieFileOutput_.stop();
  else recordingDidFinish();
  updateControls();
}

void ODVideoGrabController::updateRecordingTime() {
  // Measured from the start and not counted in ticks, so late ticks add no error: 12500
  // milliseconds show as 12.5 seconds.
  recordingTime_ = double(startRecordingDate_.elapsed()) / 1000.0;
  if (clock_) clock_->setText(QString::fromStdString(recordingTimeInString()));
}

void ODVideoGrabController::setRecordingTimeVisible(bool visible) {
  isRecordingTimeVisible_ = visible;
  if (clock_) {
    clock_->setVisible(visible);
    clock_->setText(QString::fromStdString(recordingTimeInString()));
  }
}

void ODVideoGrabController::recordingDidFinish() {
  // The output may have written elsewhere than asked (its own extension rules).
  const QUrl written = movieFileOutput_.actualLocation();
  const bool failed = recordingFailed_;
  const bool finished = !failed;
  // True when the recorder ended without stopRecording(), for example after an error. The timer
  // and the clock are then put away here.
  if (grab_.isRecording()) {
    recTimer_.stop();
    setRecordingTimeVisible(false);
  }
  const ODVideoGrabSession::RecordingEnd end = grab_.recordingDidFinish(failed, finished);
  std::string path = grab_.recordedPath();
  // The actual location replaces the requested path only when it is a local file; otherwise the
  // requested one stands.
  if (written.isLocalFile() && !written.toLocalFile().isEmpty()) path = written.toLocalFile().toStdString();
  updateControls();
  switch (end) {
    case ODVideoGrabSession::RecordingEnd::nothing:
      return;
    case ODVideoGrabSession::RecordingEnd::discard: {
      std::error_code error;
      std::filesystem::remove(path, error);
      // If a.mov was requested and a.mp4 written, both names are removed. The session's path is
      // read here, so it is forgotten only afterwards.
      if (path != grab_.recordedPath()) std::filesystem::remove(grab_.recordedPath(), error);
      grab_.forgetRecordedFile();
      return;
    }
    case ODVideoGrabSession::RecordingEnd::showError:
      // Forgotten before the message box opens, because its event loop lets other calls reach the
      // session while it waits.
      grab_.forgetRecordedFile();
      QMessageBox::warning(window_.get(), grabText("Video Grab"),
                           grabText("The recording failed: %1").arg(recordingError_.isEmpty() ? grabText("unknown error")
                                                                                           : recordingError_));
      return;
    case ODVideoGrabSession::RecordingEnd::offerSave:
      // The file now belongs to offerRecordedFile(), which moves or deletes it. The session lets
      // go first, so closing the window during the dialog does not find it there.
      grab_.forgetRecordedFile();
      offerRecordedFile(path);
      return;
  }
}

void ODVideoGrabController::offerRecordedFile(const std::string& path) {
  QFileDialog panel(window_.get(), grabText("Save Movie"));
  panel.setAcceptMode(QFileDialog::AcceptSave);
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setWindowModality(Qt::WindowModal);
  panel.setNameFilter(grabText("QuickTime Movie") + QStringLiteral(" (*.mov)"));
  panel.setDefaultSuffix(QStringLiteral("mov"));
  panel.selectFile(grabText("Untitled.mov"));
  std::error_code error;
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
    // Cancelling gives up the movie: the temporary file is deleted and not offered again.
    std::filesystem::remove(path, error);
    return;
  }
  const std::string target = panel.selectedFiles().front().toStdString();
  // A returned string is the error message to show; no value means that the move succeeded.
  if (const std::optional<std::string> message = moveVideoGrabRecording(path, target))
    QMessageBox::warning(window_.get(), grabText("Video Grab"), QString::fromStdString(*message));
}

// ---- The countdown window -----------------------------------------------------------------

QWidget* ODVideoGrabController::countdownWindow() {
  if (!countdownWindow_ && countdownView_) {
    // Made once, at the first countdown, and owned by the main window. It takes no focus and lets
    // mouse events through, so the controls under it stay usable.
    auto* w = new QWidget(window_.get(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    w->setObjectName(QStringLiteral("ODVideoGrabCountdownWindow"));
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    // Hands the view over to this window, which from now on deletes it.
    countdownView_->setParent(w);
    layout->addWidget(countdownView_);
    countdownWindow_ = w;
  }
  return countdownWindow_;
}

void ODVideoGrabController::placeCountdownWindow() {
  // A hidden window is not moved, so moves and resizes outside a countdown cost nothing.
  if (!countdownWindow_ || !countdownWindow_->isVisible() || !stage_) return;
  const int height = countdownView_->height();
  // Covers the bottom strip of the picture: with a stage 400 high and a view 60 high, the strip
  // starts at 340 in the stage, which is then mapped to the screen.
  const QPoint bottomLeft = stage_->mapToGlobal(QPoint(0, stage_->height() - height));
  countdownWindow_->setGeometry(bottomLeft.x(), bottomLeft.y(), stage_->width(), height);
}

void ODVideoGrabController::startCountdownWithDidEndSelector(std::function<void()> didEnd) {
  if (QWidget* w = countdownWindow()) {
    // Shown first, because placeCountdownWindow() ignores a window that is not visible.
    w->show();
    w->raise();
    placeCountdownWindow();
  }
  // The session is already preparing, so the buttons are disabled before the first digit appears.
  // It precedes the start because the end function refreshes the controls itself.
  updateControls();
  countdownView_->startCountdownWithDidEndSelector(std::move(didEnd));
}

void ODVideoGrabController::hideCountdownWindow() {
  // Hidden and kept, so the next countdown uses the same window and view again.
  if (countdownWindow_) countdownWindow_->hide();
}

}  // namespace od
