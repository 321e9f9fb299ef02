/*
 * Keeps a list of camera items in step with the device listener's cameras. make() subscribes to
 * the added and removed notifications and then loads the list; from then on a notification adds or
 * drops a single item through setFolders, and noteChange settles the visibility and tells the
 * parent and the folder itself. installCameraDevicesFolder hands make() to the root folder as the
 * maker of this folder.
 */
#include "Acquisition/Cameras/ODICADeviceController.h"

#include <mutex>

#include "Acquisition/Cameras/ODCaptureDeviceListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"

namespace od {

ODICADeviceController::ODICADeviceController(const ODItem::Ptr& parent)
    : ODListFolderItem(getLocalizedString("Devices"), parent) {
  // The last segment comes from the localized display name. It goes under the parent's URL or,
  // with no parent or an empty parent URL, under "ordalith-devices:".
  url_ = (parent && !parent->url().empty() ? parent->url() : std::string("ordalith-devices:")) + "/" +
         cameraURLSegment(displayName_);
  locked_ = visible_ = canBeRead_ = hasCustomIcon_ = true;
  canBeWritten_ = canBeRemoved_ = false;
}

ODICADeviceController::Ptr ODICADeviceController::make(const ODItem::Ptr& parent) {
  // The constructor is private, so make_shared cannot reach it. The observers are set up here and
  // not there because a weak pointer to the folder needs a shared pointer that already owns it;
  // holding it weakly keeps the notification centre from prolonging the folder's life.
  Ptr folder(new ODICADeviceController(parent));
  std::weak_ptr<ODItem> weak = folder;
  auto& center = ODNotificationCenter::defaultCenter();
  for (const bool added : {true, false}) {
    folder->tokens_.push_back(center.addObserver(
        added ? kODDeviceAddedNotificaton : kODDeviceRemovedNotificaton,
        ODNotificationCenter::InfoObserver([weak, added](const ODNotificationCenter::Notification& n) {
          const auto self = std::static_pointer_cast<ODICADeviceController>(weak.lock());
          const auto* device = userInfoValue<ODCameraDevice::Ptr>(n.userInfo, kODDeviceKey);
          if (!self || !device || !*device || !(*device)->isCamera()) return;
          added ? self->deviceAdded(*device) : self->deviceRemoved(*device);
        })));
  }
  folder->reloadContentsIfNeeded();
  return folder;
}

ODICADeviceController::~ODICADeviceController() {
  for (const auto token : tokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
}

void ODICADeviceController::updateVisibility() { setVisible(numberOfFoldersOnlyVisible(checkItemsVisibility()) > 0); }

void ODICADeviceController::noteChange() {
  // Visibility is settled before the notes go out, so whoever handles them reads the new state.
  updateVisibility();
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
}

void ODICADeviceController::reloadContents() {
  std::vector<ODItem::Ptr> cameras;
  const ODItem::Ptr me = shared_from_this();
  for (const auto& device : ODCaptureDeviceListener::sharedListener().devices())
    if (device->isCamera()) cameras.push_back(ODICADeviceItem::deviceWithDevice(device, me));
  setFolders(cameras);
  setFiles({});
  updateVisibility();
  if (parent()) {
    // Entries cached under this URL belong to the list just replaced.
    cacheGroup()->removeObjectForKey(url());
    iconCacheGroup()->removeObjectForKey(url());
    noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
  }
}

std::shared_ptr<ODICADeviceItem> ODICADeviceController::itemForDevice(const ODCameraDevice::Ptr& device) const {
  for (const auto& child : foldersOnlyVisible(false))
    if (auto camera = std::dynamic_pointer_cast<ODICADeviceItem>(child); camera && camera->device() == device)
      return camera;
  return nullptr;
}

void ODICADeviceController::deviceAdded(const ODCameraDevice::Ptr& device) {
  std::vector<ODItem::Ptr> cameras = foldersOnlyVisible(false);
  cameras.push_back(ODICADeviceItem::deviceWithDevice(device, shared_from_this()));
  setFolders(cameras);
  noteChange();
}

void ODICADeviceController::deviceRemoved(const ODCameraDevice::Ptr& device) {
  std::vector<ODItem::Ptr> cameras = foldersOnlyVisible(false);
  for (auto it = cameras.begin(); it != cameras.end(); ++it) {
    if (auto camera = std::dynamic_pointer_cast<ODICADeviceItem>(*it); camera && camera->device() == device) {
      // erase invalidates the iterator, so the loop must end here.
      cameras.erase(it);
      break;
    }
  }
  setFolders(cameras);
  noteChange();
}

void installCameraDevicesFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The listener is made first, so that its search for cameras is over before a root can ask for
    // the folder.
    ODCaptureDeviceListener::sharedListener();
    ODRootFolderItem::setDevicesFolderMaker(
        [](const ODItem::Ptr& root) -> std::shared_ptr<ODFolderItem> { return ODICADeviceController::make(root); });
  });
}

}  // namespace od
