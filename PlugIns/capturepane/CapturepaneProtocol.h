// The contract between the application and the capturepane plug-in (capturepane.so in
// the built-in plug-ins folder beside the executable): a scanner window over the SANE
// devices that scans to files in a downloads folder. The application makes one
// controller per scan command through the exported factory, gives it the folder and
// shows its window; the plug-in answers through the host's post function only.
//
// Header-only and free of any library: both sides include it.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>

namespace od::capturepane {

/// Values by key, as the application's notification centre carries them: strings are
/// std::string, file data std::vector<std::uint8_t>.
using Info = std::map<std::string, std::any>;

/// A file was scanned: {"url": its path, "data": its bytes}, ending at the first
/// missing value; the object is the controller.
inline constexpr const char* kDidScanToURLNotification = "ODICADataCaptureDidScanToURLNotification";
/// The user chose another downloads folder in the window: {"folder": its path}; the
/// object is the controller.
inline constexpr const char* kDidChooseDownloadsFolderNotification = "ODICADidChooseDownloadsFolderNotification";
/// The controller's window is closing; the object is the controller, not the window.
inline constexpr const char* kWindowWillCloseNotification = "NSWindowWillCloseNotification";

struct CapturepaneHost {
  /// Posts a notification synchronously on the application's default centre.
  std::function<void(const std::string& name, const void* object, Info info)> post;
  /// A line for the system log (standard error).
  std::function<void(const std::string& line)> log;
  /// The process's count of open SANE sessions, shared with scanlink (see its host).
  std::function<int(int change)> saneSessions;
};

class ScannerWindowControllerProtocol {
 public:
  virtual ~ScannerWindowControllerProtocol() = default;
  /// The folder scanned files are written into (empty: none chosen, nothing is scanned).
  virtual void setDownloadsDirectory(const std::string& folder) = 0;
  virtual std::string downloadsDirectory() const = 0;
  /// Shows (and on first use builds) the window.
  virtual void showWindow() = 0;
};

/// The one exported C entry: a new controller over the host (which must outlive it);
/// the caller owns the result.
using CapturepaneFactory = ScannerWindowControllerProtocol* (*)(const CapturepaneHost* host);
inline constexpr const char* kCapturepaneFactorySymbol = "CapturepaneCreateScannerWindowController";
inline constexpr const char* kCapturepaneFileName = "capturepane.so";

}  // namespace od::capturepane
