/*
 * Keeps the list of connected cameras in step with what libgphoto2 detects, and offers to browse
 * them. The first use of the shared listener detects cameras, then starts a udev thread for USB
 * changes and a repeating timer for camera events. The udev thread never touches the list: it only
 * queues a rescan on the main thread, which compares a new detection with the list, then removes
 * and adds devices. Each change to the list is posted as a notification, and the browse questions
 * lead to one handler kept under its own lock.
 */
#include "Acquisition/Cameras/ODCaptureDeviceListener.h"

#include <gphoto2/gphoto2.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

ODCaptureDeviceListener* gSharedListener = nullptr;
// Guards gBrowseHandler only; it is never held while the handler runs.
std::mutex gBrowseHandlerLock;
std::function<void(const ODCameraDevice::Ptr&)> gBrowseHandler;

// How often the cameras are asked for their events while the program runs.
constexpr std::chrono::milliseconds kCameraEventInterval{1500};

// Replaces only the first "%@"; a text without one comes back unchanged. With "%@ found" and
// "X100", at is 0 and the tail starts at 2, giving "X100 found".
std::string listenerFormat(const std::string& format, const std::string& value) {
  const std::size_t at = format.find("%@");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + value + format.substr(at + 2);
}

// Calls a copy of the handler after the lock is released, so a handler that itself calls
// setBrowseDeviceHandler does not deadlock. With no handler set, nothing happens.
void browseDevice(const ODCameraDevice::Ptr& device) {
  std::function<void(const ODCameraDevice::Ptr&)> handler;
  {
    std::lock_guard guard(gBrowseHandlerLock);
    handler = gBrowseHandler;
  }
  if (handler) handler(device);
}

}  // namespace

ODCaptureDeviceListener& ODCaptureDeviceListener::sharedListener() {
  static std::once_flag once;
  std::call_once(once, [] {
    gSharedListener = new ODCaptureDeviceListener();
    setCameraNotificationSender(gSharedListener);
    // No camera's worker runs yet, so the drivers' lock is free.
    for (const auto& [model, port] : detectCameras().value_or(std::vector<std::pair<std::string, std::string>>{}))
      gSharedListener->addDevice(ODCameraDevice::make(model, port));
    gSharedListener->startUdevMonitor();
    gSharedListener->scheduleEventCheck();
  });
  return *gSharedListener;
}

// Answers without creating the listener, so asking never starts a detection.
bool ODCaptureDeviceListener::exists() { return gSharedListener != nullptr; }

ODCaptureDeviceListener::ODCaptureDeviceListener() = default;

ODCaptureDeviceListener::~ODCaptureDeviceListener() {
  if (stopPipe_[1] >= 0) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &stop, 1);
  }
  // The thread polls the pipe's read end, so it has to finish before the descriptors are closed.
  if (udevThread_.joinable()) udevThread_.join();
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
  cancelDelayedCall(eventTimer_);
  for (const auto& device : devices_) device->close();
}

void ODCaptureDeviceListener::setBrowseDeviceHandler(std::function<void(const ODCameraDevice::Ptr&)> handler) {
  std::lock_guard guard(gBrowseHandlerLock);
  gBrowseHandler = std::move(handler);
}

// Gives (model, port) pairs. None means the detection could not run because the driver lock was
// taken; an empty list means it ran and found nothing. Callers must keep the two apart: rescan
// would remove every camera on an empty list.
std::optional<std::vector<std::pair<std::string, std::string>>> ODCaptureDeviceListener::detectCameras() {
  std::vector<std::pair<std::string, std::string>> found;
  keepCameraDriversLoaded();
  // Only tries the lock, so the calling thread does not wait while a camera's worker loads
  // drivers.
  std::unique_lock loading(cameraDriverLoadLock(), std::try_to_lock);
  if (!loading) return std::nullopt;
  GPContext* context = gp_context_new();
  CameraList* list = nullptr;
  if (gp_list_new(&list) >= GP_OK) {
    const bool detected = gp_camera_autodetect(list, context) >= GP_OK;
    // Only the detection loads drivers; reading the finished list does not, so the workers get the
    // lock back early.
    loading.unlock();
    if (detected) {
      const int count = gp_list_count(list);
      for (int i = 0; i < count; ++i) {
        const char* model = nullptr;
        const char* port = nullptr;
        // Keeps ports that name one device, such as "usb:001,004", and drops the bare "usb:". The
        // strings belong to the list, so they are copied before it is released.
        if (gp_list_get_name(list, i, &model) >= GP_OK && gp_list_get_value(list, i, &port) >= GP_OK && model &&
            port && std::string(port).rfind("usb:", 0) == 0 && std::string(port) != "usb:")
          found.emplace_back(model, port);
      }
    }
    gp_list_unref(list);
  }
  gp_context_unref(context);
  // The ports of the start-up variable: a folder (a card reader's mount, or a test's
  // folder) is read by libgphoto2's own "Directory Browse" driver.
  if (const char* ports = std::getenv("OD_GPHOTO_PORTS")) {
    // Splits at semicolons. "disk:/a;;disk:/b" gives "disk:/a", an empty piece that is skipped,
    // then "disk:/b". Pieces that do not begin with "disk:", or have no path after it, are
    // ignored.
    std::string rest = ports;
    while (!rest.empty()) {
      const std::size_t end = rest.find(';');
      const std::string port = rest.substr(0, end);
      rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
      if (port.rfind("disk:", 0) == 0 && port.size() > 5) found.emplace_back("Directory Browse", port);
    }
  }
  return found;
}

// The session opens on the camera's worker, so the notification goes out without waiting for the
// files, which are announced later.
void ODCaptureDeviceListener::addDevice(const ODCameraDevice::Ptr& device) {
  devices_.push_back(device);
  device->requestOpenSession();
  ODNotificationCenter::defaultCenter().postNotificationName(kODDeviceAddedNotificaton, this,
                                                             {{kODDeviceKey, device}});
  if (checkForConnectedCamera_) {
    // The question comes after the notification has been handled.
    performOnMainThread([this, device] { checkForNewConnectedCameraIfNeeded(device); });
  }
}

void ODCaptureDeviceListener::removeDevice(const ODCameraDevice::Ptr& device) {
  std::erase(devices_, device);
  device->close();
  ODNotificationCenter::defaultCenter().postNotificationName(kODDeviceRemovedNotificaton, this,
                                                             {{kODDeviceKey, device}});
}

// A camera is the same only if both model and port match, so one that returns on "usb:001,007"
// instead of "usb:001,004" is removed and added as new. Cameras that match keep their open
// session.
void ODCaptureDeviceListener::rescan() {
  const auto detected = detectCameras();
  if (!detected) {
    // A camera's worker is loading drivers: looked at again in a moment.
    performOnMainThreadAfterDelay(std::chrono::milliseconds(200), [this] { rescan(); });
    return;
  }
  const auto& now = *detected;
  // Collected first because removeDevice erases from devices_, which would break the loop over it.
  // These pointers also keep each device alive until its removal has been announced.
  std::vector<ODCameraDevice::Ptr> gone;
  for (const auto& device : devices_) {
    bool present = false;
    for (const auto& [model, port] : now) present = present || (model == device->model() && port == device->port());
    if (!present) gone.push_back(device);
  }
  for (const auto& device : gone) removeDevice(device);
  for (const auto& [model, port] : now) {
    bool known = false;
    // addDevice has already extended devices_, so a pair listed twice is added once.
    for (const auto& device : devices_) known = known || (model == device->model() && port == device->port());
    if (!known) addDevice(ODCameraDevice::make(model, port));
  }
}

// Without the pipe the thread could not be told to stop, so it is not started; the event timer
// still runs.
void ODCaptureDeviceListener::startUdevMonitor() {
  if (::pipe(stopPipe_) != 0) {
    stopPipe_[0] = stopPipe_[1] = -1;
    return;
  }
  const int stopFd = stopPipe_[0];
  udevThread_ = std::thread([this, stopFd] {
    udev* context = udev_new();
    udev_monitor* monitor = context ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (monitor && udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") >= 0 &&
        udev_monitor_enable_receiving(monitor) >= 0) {
      const int fd = udev_monitor_get_fd(monitor);
      for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        // Receiving takes the event off the socket, otherwise poll would return at once again. Its
        // content is not needed, since the rescan compares the whole list.
        if (udev_device* device = udev_monitor_receive_device(monitor)) {
          udev_device_unref(device);
          // The detection opens USB devices: it runs on the main thread with the list.
          performOnMainThread([this] { rescan(); });
        }
      }
    }
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
  });
}

// A one-shot call that arms itself again after each check, so eventTimer_ always holds the pending
// call for the destructor to cancel.
void ODCaptureDeviceListener::scheduleEventCheck() {
  eventTimer_ = performOnMainThreadAfterDelay(kCameraEventInterval, [this] {
    checkCameraEvents();
    scheduleEventCheck();
  });
}

void ODCaptureDeviceListener::checkCameraEvents() {
  for (const auto& device : devices_) device->requestEventCheck();
}

// The key names the preference that the checkbox turns off. True means Browse, the button at index
// 0, was chosen.
bool ODCaptureDeviceListener::askToBrowse(const ODCameraDevice::Ptr& device, const char* key) {
  HostAlert alert;
  alert.message =
      listenerFormat(getLocalizedString("The device \"%@\" is connected. Do you want to browse images?"), device->name());
  alert.informative = getLocalizedString(
      "You will find the connected camera in the browser.\nYou can enable/disable this dialog in the preferences.");
  alert.buttons = {getLocalizedString("Browse"), getLocalizedString("Cancel")};
  bool suppress = false;
  const int answer =
      hostServices().alertWithCheckbox(alert, getLocalizedString("Do not show this message again"), &suppress, 1);
  // A ticked box turns the question off whichever button was pressed.
  if (suppress) UserDefaults::standardUserDefaults().setBool(false, key);
  if (answer != 0) return false;
  browseDevice(device);
  return true;
}

// Asks about the first camera in the list only, and has its own preference, separate from the one
// for cameras connected later.
bool ODCaptureDeviceListener::checkForConnectedCameraIfNeeded() {
  if (!UserDefaults::standardUserDefaults().boolForKey("ODCheckForConnectedCameraDuringStartup")) return false;
  if (devices_.empty()) return false;
  return askToBrowse(devices_.front(), "ODCheckForConnectedCameraDuringStartup");
}

void ODCaptureDeviceListener::checkForNewConnectedCameraIfNeeded(const ODCameraDevice::Ptr& device) {
  if (!device || !device->isCamera()) return;
  if (!UserDefaults::standardUserDefaults().boolForKey("ODCheckForConnectedCamera")) return;
  askToBrowse(device, "ODCheckForConnectedCamera");
}

// Consults no preference and asks no question: it browses the first camera at once, or tells the
// user that none is connected.
bool ODCaptureDeviceListener::checkForConnectedCameraWithErrorDisplay() {
  if (devices_.empty()) {
    HostAlert alert;
    alert.message = getLocalizedString("There is no camera connected. Please check your cables.");
    alert.buttons = {getLocalizedString("OK")};
    hostServices().alert(alert);
    return false;
  }
  browseDevice(devices_.front());
  return true;
}

}  // namespace od
