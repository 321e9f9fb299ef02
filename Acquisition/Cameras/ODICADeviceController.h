// "Devices", the browser's logical folder of the connected cameras: one camera item per
// camera the device listener knows, no files, hidden while no camera is connected. It
// follows the listener's device notifications.
#pragma once

#include <memory>
#include <vector>

#include "Acquisition/Cameras/ODICAItems.h"
#include "Backend/Utils/Files/PresetFiles.h"

namespace od {

class ODICADeviceController : public ODListFolderItem {
 public:
  using Ptr = std::shared_ptr<ODICADeviceController>;
  static Ptr make(const ODItem::Ptr& parent);
  ~ODICADeviceController() override;
  /// The resources' "camera.icns", and its picture (read on first use and kept).
  std::string iconPath() const override { return resourcesFilePath(kODCameraIconFile); }
  CGImageRef finderIcon() const { return resourceIcon(kODCameraIconFile); }

  /// One camera item per camera of the listener, in its order.
  void reloadContents() override;
  void setItemsWithPathes(const std::vector<std::string>&) override {}
  std::shared_ptr<ODICADeviceItem> itemForDevice(const ODCameraDevice::Ptr& device) const;

 private:
  explicit ODICADeviceController(const ODItem::Ptr& parent);
  void deviceAdded(const ODCameraDevice::Ptr& device);
  void deviceRemoved(const ODCameraDevice::Ptr& device);
  void noteChange();
  void updateVisibility();

  std::vector<ODNotificationCenter::Token> tokens_;
};

/// Lets every browser's root list "Devices" and starts the device listener. Idempotent;
/// the application calls it at start.
void installCameraDevicesFolder();

}  // namespace od
