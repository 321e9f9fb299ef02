/*
 * performFileCommandAction picks a helper by action name, and the helper takes the file path from
 * the window's document or the address from its image data, returning quietly when there is none.
 * Names and addresses pass a refusal check, which works on the string alone, before the disk or
 * the desktop is touched. Failures reach the user through runImageWindowNotice, while a cancelled
 * dialog ends a command silently. Outside programs are started through the startProgram hook,
 * which may be unset.
 */
#include "Controllers/ImageWindow/ODImageWindowFileCommands.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMainWindow>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "Backend/BrowserCommands/EmailPreparation.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"

namespace od {

namespace {

namespace fs = std::filesystem;

// The picture goes to the mail step as a TIFF (save format 3), named for what it is.
constexpr std::int32_t kEMailSaveFormat = 3;

// Empty when the window has no document; callers take an empty path as nothing to act on.
std::string documentPath(ODImageDocumentWindowController& window) {
  return window.document() ? window.document()->fileURL() : std::string();
}

void renameFile(ODImageDocumentWindowController& window) {
  const std::string path = documentPath(window);
  if (path.empty()) return;
  const auto dialog = ODRenameDialog::renameDialog();
  // The dialog starts with the full file name, extension included ("a.jpg" for /p/a.jpg). What the
  // user enters is checked in renameImageWindowFile, not here.
  dialog->setFilename(fs::path(path).filename().string());
  if (dialog->runModalForHostWindow(window.window())) renameImageWindowFile(window, dialog->enteredFilename());
}

void revealInFinder(ODImageDocumentWindowController& window) {
  const std::string path = documentPath(window);
  if (path.empty()) return;
  revealPathInFileManager(window, path);
}

/// The browser on the picture's folder with the picture selected.
void openInBrowser(ODImageDocumentWindowController& window) {
  const std::string path = documentPath(window);
  if (path.empty()) return;
  interfaceServices().showInBrowser(fs::path(path).parent_path().string(), path);
}

}  // namespace

void revealPathInFileManager(ODImageDocumentWindowController& window, const std::string& path) {
  // The desktop's file manager selects the item; without one, its folder opens.
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  // ShowItems takes file URLs rather than paths, and a startup id as its second argument.
  call << QStringList{QUrl::fromLocalFile(QString::fromStdString(path)).toString()} << QString();
  // Blocks the window for up to three seconds; an error reply and a timeout both lead on to
  // opening the folder.
  const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (answer.type() == QDBusMessage::ReplyMessage) return;
  const QString folder = QString::fromStdString(fs::path(path).parent_path().string());
  const auto& start = interfaceServices().startProgram;
  if (!start || !start("xdg-open", {folder.toStdString()}))
    runImageWindowNotice(window, localizedText("The file manager could not be started."), folder.toStdString());
}

namespace {

// Writes a TIFF copy into a temporary folder, has the mail step prepare its pictures from that
// copy, then deletes the copy. The document's own file is not written.
void eMailImage(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  if (!data) return;
  // The dialog's settings are the ones the sending step reads; Cancel sends nothing.
  if (!ODSendMailDialog::sendMailDialog()->runModalForHostWindow(window.window())) return;
  const std::string folder = makeTemporaryFolderPath();
  if (folder.empty()) {
    runImageWindowNotice(window, localizedText("The image could not be prepared for e-mail."));
    return;
  }
  std::string name = window.document() ? window.document()->displayName() : std::string("image");
  // stem() drops folders and the last extension: "photo.jpg" becomes "photo" and is written as
  // "photo.tiff". A name that leaves nothing usable falls back to "image".
  name = fs::path(name).stem().string();
  if (name.empty() || name == "." || name == "..") name = "image";
  const std::string copy = (fs::path(folder) / (name + ".tiff")).string();
  // A layered image goes as the picture it shows: its layers merged into a passing
  // current layer, which goes again once the copy is written.
  const std::uint64_t current = data->currentLayerIndex();
  // The current layer's index has to be read before the merge, which makes a new layer current;
  // the clean-up call needs the old index. A one-layer image skips the merge.
  const bool merged = !data->isOneLayerImage() && ODSaverBridge::mergeAllLayersOfDocumentDataIntoNewCurrentLayer(data.get());
  const bool written = ODSaverBridge::writeDocumentData(data.get(), copy, kEMailSaveFormat);
  // Runs before the result of the write is looked at, so that a failed write also leaves the
  // document without the passing layer.
  if (merged) ODSaverBridge::deleteTmpLayerOfDocumentData(data.get(), current);
  if (!written) {
    runImageWindowNotice(window, localizedText("The image could not be prepared for e-mail."), copy);
    return;
  }
  ODEMailOutcome outcome;
  const std::optional<std::string> target =
      sendImagesByEMail(ODImageDocumentDataBridge::sharedContext(), {copy}, &outcome);
  std::error_code ec;
  // The copy goes whether or not the sending worked. With the error code overload a failed removal
  // throws nothing and is ignored.
  fs::remove(copy, ec);
  if (!target || outcome.prepared.empty())
    runImageWindowNotice(window, localizedText("The image could not be prepared for e-mail."));
  else if (outcome.mailProgramFailed)
    runImageWindowNotice(window, localizedText("No mail program could be started. The prepared pictures are in:"),
                         *target);
}

void openCopyrightURL(ODImageDocumentWindowController& window) {
  auto data = window.state().imageDocumentData();
  const std::optional<std::string> url = data ? data->getIPTCPtrURL() : std::nullopt;
  if (!url || url->empty()) return;
  // The address comes from the picture's own record, so it is checked before it is handed on.
  if (const std::optional<std::string> refusal = copyrightURLRefusal(*url)) {
    runImageWindowNotice(window, localizedText("The address was not opened."), *refusal);
    return;
  }
  // The desktop's handler for web addresses (xdg-open takes the address as one argument).
  const auto& start = interfaceServices().startProgram;
  if (!start || !start("xdg-open", {*url}))
    runImageWindowNotice(window, localizedText("The address could not be opened."), *url);
}

}  // namespace

std::optional<std::string> renameRefusal(const std::string& name) {
  if (name.empty()) return localizedText("The name is empty.");
  // A slash would make the rename a move into another folder, and a NUL would cut the name short
  // in the system call.
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return localizedText("A file name may not contain \"/\".");
  if (name == "." || name == "..") return localizedText("\".\" and \"..\" are no file names.");
  return std::nullopt;
}

// Everything that can refuse comes before the rename, and document and title change only after it
// succeeded, so each early return leaves them with the old file.
bool renameImageWindowFile(ODImageDocumentWindowController& window, const std::string& name) {
  ODDocument* document = window.document();
  const std::string path = documentPath(window);
  if (!document || path.empty()) return false;
  if (const std::optional<std::string> refusal = renameRefusal(name)) {
    runImageWindowNotice(window, localizedText("The file could not be renamed."), *refusal);
    return false;
  }
  const fs::path target = fs::path(path).parent_path() / name;
  // An unchanged name ends here, before the existence check below would find the file itself and
  // ask about replacing it.
  if (target == fs::path(path)) return false;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as an existing item. A status
  // that cannot be read also leads to the question, as it is not not_found.
  if (fs::symlink_status(target, ec).type() != fs::file_type::not_found) {
    ODAlertRequest ask;
    ask.message = localizedText("A file with this name already exists. Do you want to replace it?");
    ask.informative = target.string();
    ask.defaultButton = localizedText("Cancel");
    ask.alternateButton = localizedText("Replace");
    ask.hostWindow = window.hostWindow();
    // Every answer but Replace keeps the existing file.
    if (interfaceServices().alert(ask) != kODAlertAlternateReturn) return false;
    // A file cannot be renamed over a folder, so this ends with a notice even after the user
    // agreed. A link to a folder is not a folder here; the rename replaces the link itself.
    if (fs::is_directory(fs::symlink_status(target, ec))) {
      runImageWindowNotice(window, localizedText("The file could not be renamed."), target.string());
      return false;
    }
  }
  fs::rename(path, target, ec);
  if (ec) {
    // The document keeps its file.
    runImageWindowNotice(window, localizedText("The file could not be renamed."), target.string() + ": " + ec.message());
    return false;
  }
  // The image data and the document each hold the file's path, so both are set, and the title is
  // refreshed last.
  if (auto data = window.state().imageDocumentData()) data->setFileURL(target.string());
  document->setFileURL(target.string());
  window.synchronizeWindowTitleWithDocumentName();
  return true;
}

std::optional<std::string> copyrightURLRefusal(const std::string& url) {
  const std::size_t colon = url.find(':');
  std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (scheme == "http" || scheme == "https") {
    if (QUrl(QString::fromStdString(url), QUrl::StrictMode).isValid() && url.size() > colon + 3 &&
        url.compare(colon, 3, "://") == 0)
      return std::nullopt;
    return localizedText("The address is not a valid web address.");
  }
  if (scheme.empty()) return localizedText("The address names no scheme; only http and https addresses are opened.");
  return localizedText("Addresses of the scheme \"") + scheme + localizedText("\" are not opened; only http and https are.");
}

// True means that the action is known, not that the command succeeded or did anything.
bool performFileCommandAction(ODImageDocumentWindowController& window, std::string_view action) {
  if (action == "renameFile:")
    renameFile(window);
  else if (action == "revealInFinder:")
    revealInFinder(window);
  else if (action == "openInBrowser:")
    openInBrowser(window);
  else if (action == "eMailImage:" || action == "attachToEMail:")
    eMailImage(window);
  else if (action == "openCopyrightURLinWebbrowser:")
    openCopyrightURL(window);
  else
    return false;
  return true;
}

}  // namespace od
