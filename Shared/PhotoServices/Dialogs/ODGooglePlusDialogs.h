// Google Photos' windows ("Google+" to users): the sign-in sheet that waits for the
// web browser, the upload dialog, and the Share menu entries that reach them.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;
class QMenu;

namespace od {

/// Runs the sign-in sheet on the parent; true when the user signed in.
bool runGooglePlusSignIn(QWidget* parent);
/// Runs the upload dialog for the files; true when a request was started.
bool runGooglePlusUploadDialog(QWidget* parent, const std::vector<std::string>& paths);
/// Adds the upload entry (titled uploadTitle, while signed in and with files to send)
/// and "Sign In to Google+…" or "Sign Out of Google+"; disabled with the reason when
/// the build has no Google registration.
void addGooglePlusShareEntries(QMenu* menu, QWidget* parent, const char* uploadTitle, bool canUpload,
                               const std::function<std::vector<std::string>()>& paths);

}  // namespace od
