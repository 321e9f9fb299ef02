// The photo services' windows: the shared activity window of upload requests, DPhoto's
// sign-in sheet and its upload dialog, and the Share menu entries that reach them.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class QMenu;

namespace od {

/// Window > Photo Service Activity: shows the one activity window.
void showPhotoServiceActivityWindow();

/// Runs the DPhoto sign-in sheet on the parent; true when the user signed in.
bool runDPhotoSignIn(QWidget* parent);
/// Runs the upload dialog for the files; true when a request was started.
bool runDPhotoUploadDialog(QWidget* parent, const std::vector<std::string>& paths);

/// Runs the Flickr sign-in sheet (the browser is sent to Flickr's consent page; the sheet
/// waits for its hand-back); true when the user signed in.
bool runFlickrSignIn(QWidget* parent);
/// Runs the Flickr upload dialog for the files; true when a request was started.
bool runFlickrUploadDialog(QWidget* parent, const std::vector<std::string>& paths);

/// One Share menu entry of the photo services.
struct ODPhotoServiceShareEntry {
  std::string title;
  std::string action;  // "uploadToDPhoto:", "signInToDPhoto:", "signOutOfDPhoto:", "uploadToFlickr:", ...
  bool enabled = true;
  std::string toolTip;
};
/// The DPhoto entries: Upload (while signed in, with files to send) and Sign In or Sign
/// Out; disabled with the reason when DPhoto is not configured in this build.
std::vector<ODPhotoServiceShareEntry> dphotoShareEntries(bool canUpload);
/// The Flickr entries: "Flickr" (the upload, while signed in, with files to send) and
/// Sign In or Sign Out; disabled with the reason when Flickr is not configured.
std::vector<ODPhotoServiceShareEntry> flickrShareEntries(bool canUpload);
/// The locr entries: "Upload to Locr…" (while signed in, with files to send) and Sign In
/// or Sign Out; disabled with the reason when locr is not configured in this build.
std::vector<ODPhotoServiceShareEntry> locrShareEntries(bool canUpload);
/// Adds the entries to the menu; the upload sends the paths the function gives then.
void addPhotoServiceShareEntries(QMenu* menu, QWidget* parent, bool canUpload,
                                 const std::function<std::vector<std::string>()>& paths);

/// The upload to a web server: the FTP settings dialog (server, user name, folder,
/// password, overwrite), then, on OK, the upload of the paths (files and folders) as a
/// request of the activity window. true when it started.
bool runFTPUploadDialog(QWidget* parent, const std::vector<std::string>& paths);
/// The dialog that asks for the upload settings (the application's upload dialog, which
/// stores them on OK); true when confirmed. Without one nothing is uploaded.
void setFTPUploadSettingsDialog(std::function<bool(QWidget* host)> dialog);
/// Adds "Web Server" to a Share menu: enabled with paths to send; the action is
/// `action` ("uploadFile:" in the image window, "uploadFiles:" in the browser).
void addFTPShareEntry(QMenu* menu, QWidget* parent, const char* action, bool canUpload,
                      const std::function<std::vector<std::string>()>& paths);

/// Routes the finished requests' notices to the desktop's notices (once).
void installPhotoServiceNotices();
/// The notices routed and the activity window made (not shown), before an upload
/// dialog hands its request on, so that the window follows the request's states.
void preparePhotoServiceActivityWindow();

/// Runs the locr sign-in sheet; done runs after a successful sign-in, before its
/// notice. true when the user signed in.
bool runLocrSignIn(QWidget* parent, std::function<void()> done = {});
/// Runs the locr upload dialog for the files; true when a request was started.
bool runLocrUploadDialog(QWidget* parent, const std::vector<std::string>& paths);

/// Window > Accounts…: the one window of the four services' accounts, brought to the
/// front.
void showPhotoServicesAccountsManager();
/// The accounts window brought to the front with the sign-in of the account type
/// (0 Google+, 1 Flickr, 2 locr, 3 DPhoto) started on it: the Share menus' "Sign In to …".
void signInFromPhotoServicesAccountsManager(int accountType);

}  // namespace od
