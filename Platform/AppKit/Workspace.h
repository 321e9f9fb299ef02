// The workspace's icons on a Linux desktop, in place of the Finder's custom icons:
//
// - A file's picture is its freedesktop thumbnail: a normal (128 pixels) and a large
//   (256 pixels) PNG under $XDG_CACHE_HOME/thumbnails (else ~/.cache/thumbnails), named
//   by the MD5 digest of the file's URI and carrying Thumb::URI and Thumb::MTime, as the
//   file managers look them up.
// - An item's custom icon (-[NSWorkspace setIcon:forFile:options:]) is a PNG kept under
//   $XDG_DATA_HOME/Ordalith/Icons (else ~/.local/share), named by the digest of the
//   item's URI, and named in the item's "metadata::custom-icon" attribute through GIO,
//   which stores it with the desktop's metadata service.
//
// GLib and GIO are mapped at the first call, so a run that sets no icon never loads them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The item's URI ("file://" and the escaped absolute path); empty when GLib is missing
/// or the path is not absolute.
std::string workspaceURIOfPath(const std::string& path);
/// Where the thumbnail of that size ("normal" or "large") of the file lies; empty as above.
std::string freedesktopThumbnailPath(const std::string& path, const std::string& size);
/// Writes both thumbnails of the file from the image (fitted, centred and never
/// enlarged), each through a temporary file renamed into place, readable by the owner
/// only. False when the file cannot be read, GLib is missing or a write fails.
bool writeFreedesktopThumbnails(CGImageRef image, const std::string& path);
/// Both thumbnails of the file exist and name its URI and its present modification time
/// (what file managers check before they show one).
bool hasCurrentFreedesktopThumbnails(const std::string& path);

/// -[NSWorkspace setIcon:forFile:options:]: the image as the item's custom icon. The
/// options (what the old icon formats keep) mean nothing here. False when the PNG
/// cannot be written or GIO refuses the attribute (no metadata service on the session).
bool setWorkspaceIconForFile(CGImageRef image, const std::string& path, unsigned options);
/// The PNG kept for the item's custom icon (whether it exists or not); empty as above.
std::string workspaceIconPNGPath(const std::string& path);

/// The workspace's mount notifications (posted on the default notification centre).
inline constexpr const char* kNSWorkspaceDidMountNotification = "NSWorkspaceDidMountNotification";
inline constexpr const char* kNSWorkspaceDidUnmountNotification = "NSWorkspaceDidUnmountNotification";
inline constexpr const char* kNSWorkspaceDidWakeNotification = "NSWorkspaceDidWakeNotification";

/// The mounted volumes as a file manager lists them: the computer's own disk ("/"), then
/// the mounts GIO would show (removable media, user mounts; no system or virtual file
/// systems), in mount order. Only "/" when GIO is missing.
std::vector<std::string> workspaceMountedVolumePaths();

/// The computer's wake from sleep, as the login manager tells it on the system bus (its
/// "PrepareForSleep" signal with false). While the watcher lives, a thread of its own
/// listens and calls didWake on that thread for each wake. Without GIO or a system bus
/// it listens to nothing.
class WorkspaceWakeWatcher {
 public:
  explicit WorkspaceWakeWatcher(std::function<void()> didWake);
  ~WorkspaceWakeWatcher();
  WorkspaceWakeWatcher(const WorkspaceWakeWatcher&) = delete;
  WorkspaceWakeWatcher& operator=(const WorkspaceWakeWatcher&) = delete;
  /// The subscription to the signal was made.
  bool isListening() const;

 private:
  struct Listener;
  std::unique_ptr<Listener> listener_;
  std::thread thread_;
};

/// GNOME's desktop background through GIO's settings: "picture-uri" (and
/// "picture-uri-dark" where the schema has it) of org.gnome.desktop.background. False
/// when the schema is not installed or the keys could not be set.
bool setGnomeDesktopBackground(const std::string& uri);
/// "picture-uri" of that schema; empty when it is not installed.
std::string gnomeDesktopBackground();

}  // namespace od
