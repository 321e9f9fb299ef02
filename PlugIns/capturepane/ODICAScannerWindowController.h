// The capturepane scanner window: a list of the scanners SANE knows (the device
// browser) beside the settings of the chosen one (the scanner view), which scans to
// files in the downloads folder and reports each file to the application.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlugIns/capturepane/CapturepaneProtocol.h"
#include "PlugIns/scanlink/ScanlinkSettingsView.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace od::scanlink {
struct ScanlinkDevice;
}  // namespace od::scanlink

namespace od::capturepane {

/// One device as the browser lists it.
struct CaptureDevice {
  std::string name, vendor, model, type;
};

/// Whether SANE's device type names a scanner: everything but the cameras SANE also
/// drives ("still camera", "video camera", "webcam").
bool isScannerType(const std::string& type);

class ODICAScannerWindowController;

/// The window; its close is the controller's window-will-close.
class ODICAScannerWindow : public QWidget {
  Q_OBJECT
 public:
  explicit ODICAScannerWindow(ODICAScannerWindowController& owner);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ODICAScannerWindowController& owner_;
};

class ODICAScannerWindowController final : public QObject, public ScannerWindowControllerProtocol {
  Q_OBJECT

 public:
  /// The host must outlive the controller.
  explicit ODICAScannerWindowController(const CapturepaneHost& host);
  ~ODICAScannerWindowController() override;

  void setDownloadsDirectory(const std::string& folder) override;
  std::string downloadsDirectory() const override { return downloadsDirectory_; }
  void showWindow() override;

  /// Builds the window: lists the scanners and takes the selected one, if any.
  void awakeFromNib();
  /// The browser's selection changed: a scanner becomes the scanner view's device;
  /// any other device changes nothing.
  void deviceBrowserSelectionDidChange(const CaptureDevice& device);
  /// The scanner view's failure, written to the log.
  void scannerDeviceViewDidEncounterError(const std::string& error);
  /// A file was scanned: posts the notification with {"url", "data"} up to the first
  /// missing value.
  void scannerDeviceViewDidScanToURL(const std::string* url, const std::vector<std::uint8_t>* data);
  void windowWillClose();

  /// The scanner view's Scan: one page, or every sheet of the feeder, each into a new
  /// file of the downloads folder. The number of files written. The pages are read
  /// beside the window's events, with their progress and a Cancel; a cancelled page
  /// writes no file, and a window closed meanwhile cancels and closes after it.
  int scan();
  /// Stops the page or preview being read (the window's Cancel).
  void cancelReading();
  bool reading() const { return reader_.reading() || (scannerView_ && scannerView_->reading()); }

  QWidget* window() const { return window_; }
  const std::vector<CaptureDevice>& devices() const { return devices_; }
  /// The device name of the scanner view's device; empty without one.
  const std::string& scannerDeviceName() const { return deviceName_; }

 private:
  /// A free name "Scan n.png" in the downloads folder.
  std::string nextFileName() const;
  bool writeFrame(const QImage& image, std::int64_t dpi, std::string* path, std::string* error);
  void updateControls();
  /// While a page or preview is read: its progress and Cancel show, the rest waits.
  void setReading(bool reading);
  void setProgress(std::uint64_t rows, std::uint64_t lines);
  /// After a read: the window's close that waited for it.
  void closeIfAsked();
  /// Choose…: another downloads folder, told to the host.
  void chooseDownloadsDirectory();

  const CapturepaneHost& host_;
  std::string downloadsDirectory_;
  bool saneReady_ = false;
  std::vector<CaptureDevice> devices_;
  std::unique_ptr<scanlink::ScanlinkDevice> device_;
  std::string deviceName_;
  QPointer<ODICAScannerWindow> window_;
  QListWidget* browserView_ = nullptr;
  scanlink::ScanlinkSettingsView* scannerView_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  QPushButton* scanButton_ = nullptr;
  QLabel* destination_ = nullptr;
  QPushButton* chooseButton_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QProgressBar* progress_ = nullptr;
  scanlink::FrameReader reader_;
  bool busy_ = false;
  bool closeAsked_ = false;
};

}  // namespace od::capturepane
