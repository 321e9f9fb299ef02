// The application's side of the capturepane scanner window (File > Import > Scan to
// Files…): loads the plug-in for each scan command, gives its controller the downloads
// folder, holds it while its window is open and opens every file it reports.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "PlugIns/capturepane/CapturepaneProtocol.h"

namespace od {

/// The folder-access key of the downloads folder.
inline constexpr const char* kImageCaptureDownloadToPathKey = "ODImageCaptureDownloadToPath";

class ScannerWindowHost {
 public:
  /// The application's one host, made on first use; it observes the scanned files.
  static ScannerWindowHost& shared();
  ScannerWindowHost();
  ~ScannerWindowHost();
  ScannerWindowHost(const ScannerWindowHost&) = delete;
  ScannerWindowHost& operator=(const ScannerWindowHost&) = delete;

  /// Asks for the downloads folder when none is stored: the chosen folder, none when
  /// cancelled.
  using FolderChooser = std::function<std::optional<std::string>(const std::string& title, const std::string& message)>;
  void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
  /// Tests may hand in another plug-in path.
  void setPluginPath(std::string path) { pluginPath_ = std::move(path); }

  /// The scan command: a new scanner window, shown; false (and logged) when the
  /// plug-in cannot be loaded. A window already open is brought forward instead.
  bool scanImage();
  /// Whether a scanner window is open (the scan command waits for its close).
  bool isScannerWindowOpen() const { return controller_ != nullptr; }
  capturepane::ScannerWindowControllerProtocol* scannerController() const { return controller_.get(); }

  /// The observers: the window's close lets the controller go (once the close is
  /// over); a scanned file opens as a document.
  void scanWindowWillClose(const ODNotificationCenter::Notification& n);
  void scanToURLFinished(const ODNotificationCenter::Notification& n);

 private:
  capturepane::CapturepaneHost host_;
  std::unique_ptr<capturepane::ScannerWindowControllerProtocol> controller_;
  ODNotificationCenter::Token closeToken_ = 0, scanToken_ = 0, chooseToken_ = 0;
  FolderChooser chooseFolder_;
  std::string pluginPath_;
};

}  // namespace od
