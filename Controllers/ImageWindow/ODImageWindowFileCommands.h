// The image window's commands on its file rather than its pixels: renaming the file,
// showing it in the file manager, sending the image by e-mail and opening the web
// address of its IPTC record. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace od {

class ODImageDocumentWindowController;

/// Why a typed file name cannot be used as it is (a path separator, "." or "..", an
/// empty or NUL-holding name); none for a plain name.
std::optional<std::string> renameRefusal(const std::string& name);
/// Renames the window's file to the name in its folder: a refused name is reported, an
/// existing file of that name is replaced only after the user agrees. The document and
/// the window title follow. False when nothing was renamed.
bool renameImageWindowFile(ODImageDocumentWindowController& window, const std::string& name);

/// Why the address may not be opened: only http and https addresses are handed to the
/// desktop; any other scheme is refused with its name. None for an openable one.
std::optional<std::string> copyrightURLRefusal(const std::string& url);

/// Shows the item selected in the desktop's file manager (its folder opened when no file
/// manager answers); a failure to start one is reported.
void revealPathInFileManager(ODImageDocumentWindowController& window, const std::string& path);

/// Runs "renameFile:", "revealInFinder:", "eMailImage:" or "openCopyrightURLinWebbrowser:";
/// false for any other action.
bool performFileCommandAction(ODImageDocumentWindowController& window, std::string_view action);

}  // namespace od
