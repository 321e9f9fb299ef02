// The application's one watcher of cameras. It finds the cameras libgphoto2 detects on
// the USB bus (looked at again whenever udev reports a USB device coming or going) and
// those on the ports the start-up variable OD_GPHOTO_PORTS names ("disk:/media/card",
// several separated by ';'), opens a session with each, and passes every camera and
// camera-content event on as a notification in the default centre, so that the
// browser's items never talk to libgphoto2 themselves. It also asks, at launch and when
// a camera is connected, whether to browse the camera, and serves the command that
// imports from a digital camera.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Acquisition/Cameras/ODCameraDevice.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od {

class ODCaptureDeviceListener {
 public:
  /// The one listener, made (and its cameras found) on first call; main thread.
  static ODCaptureDeviceListener& sharedListener();
  /// Whether the listener has been made (the Devices folder asks before it makes it).
  static bool exists();
  ~ODCaptureDeviceListener();
  ODCaptureDeviceListener(const ODCaptureDeviceListener&) = delete;
  ODCaptureDeviceListener& operator=(const ODCaptureDeviceListener&) = delete;

  /// The connected cameras, in the order they were found.
  std::vector<ODCameraDevice::Ptr> devices() const { return devices_; }

  /// The launch question: YES when the user chose to browse.
  bool checkForConnectedCameraIfNeeded();
  /// The question for a camera that was just connected.
  void checkForNewConnectedCameraIfNeeded(const ODCameraDevice::Ptr& device);
  /// File > Import > From Digital Camera: browses the first camera, or says none is
  /// connected; YES when there was one.
  bool checkForConnectedCameraWithErrorDisplay();
  bool checkForConnectedCamera() const { return checkForConnectedCamera_; }
  void setCheckForConnectedCamera(bool value) { checkForConnectedCamera_ = value; }

  /// What "Browse" does: the browser that serves commands shows the camera. Installed by
  /// the application; none does nothing.
  static void setBrowseDeviceHandler(std::function<void(const ODCameraDevice::Ptr&)> handler);

  /// Finds the cameras again and announces the differences (udev's reports lead here).
  void rescan();
  /// The models and ports found now: libgphoto2's detection, then the ports of
  /// OD_GPHOTO_PORTS. Nothing while a camera's worker loads or unloads libgphoto2's
  /// drivers (the detection runs on the main thread, which never waits for that).
  static std::optional<std::vector<std::pair<std::string, std::string>>> detectCameras();
  /// Lets every camera look at its events once (the listener's timer does this).
  void checkCameraEvents();

 private:
  ODCaptureDeviceListener();
  void addDevice(const ODCameraDevice::Ptr& device);
  void removeDevice(const ODCameraDevice::Ptr& device);
  void startUdevMonitor();
  void scheduleEventCheck();
  bool askToBrowse(const ODCameraDevice::Ptr& device, const char* key);

  std::vector<ODCameraDevice::Ptr> devices_;
  bool checkForConnectedCamera_ = false;
  int stopPipe_[2] = {-1, -1};
  std::thread udevThread_;
  DelayedCallId eventTimer_ = 0;
};

}  // namespace od
