/*
 * Fetches an image from an address given by the user or a script and opens it as a document.
 * openImageFromURL prefills and runs the dialog, then hands the confirmed address to
 * downloadFileForURL, which checks it, picks a partial file and starts a worker. The completion
 * judges the answer, gives the file its final name, opens it and reports. One failure text runs
 * through these steps: placing and opening happen only while it is empty. The count of running
 * downloads is shared between start and completion.
 */
#include "Controllers/App/ODFileDownloader.h"

#include <QDialog>

#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "Backend/Shared/Scripting/ScriptOperations.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODDownloadNames.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Shared/PhotoServices/URLQuery.h"

namespace od {
namespace {

std::atomic<std::size_t> runningDownloads{0};
// Incremented before use, so process 4242 names its first partial file ".od-download-4242-1.part";
// the process id keeps two running programs apart.
std::size_t partialCounter = 0;

/// The longest file the downloader takes.
constexpr std::uint64_t kDownloadMaximumBytes = std::uint64_t(8) << 30;
/// Redirects followed before an address counts as a loop.
constexpr int kDownloadMaximumRedirects = 10;

}  // namespace

// ---- Address dialog -------------------------------------------------------------------

ODEnterURLDialog::ODEnterURLDialog() : ODWindowController(QStringLiteral("ODEnterURLDialog")) {}

void ODEnterURLDialog::setURLString(const QString& text) {
  const QString value = text.isNull() ? QStringLiteral("") : text;
  if (value == urlString_) return;
  // Stored before the field is touched: setText emits textChanged, which calls back into this
  // method, and that nested call must find the values equal and return. Otherwise the change would
  // be announced twice.
  urlString_ = value;
  if (field_ && field_->text() != value) field_->setText(value);
  emit URLStringChanged();
}

bool ODEnterURLDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QString::fromStdString(getLocalizedString("Open URL")));
  ODDialogLayout layout(window);
  field_ = new QLineEdit(window);
  field_->setMinimumWidth(420);
  field_->setAccessibleName(QString::fromStdString(getLocalizedString("Address")));
  // An address set before the window existed was only stored, so it is copied into the field here,
  // ahead of the connection.
  field_->setText(urlString_);
  QObject::connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) { setURLString(text); });
  layout.addRow(QString::fromStdString(getLocalizedString("Address:")), field_);
  layout.addButtons(this, true);
  window->adjustSize();
  return true;
}

// ---- Downloader -----------------------------------------------------------------------

std::uint64_t ODFileDownloader::downloadBudgetBytes(const std::string& folder) {
  std::uint64_t budget = std::min<std::uint64_t>(kDownloadMaximumBytes, std::uint64_t(readerMemoryCeiling()));
  struct statvfs disk{};
  // f_bavail counts the blocks an ordinary user may still fill, in units of f_frsize: 1000 blocks
  // of 4096 bytes allow 4,096,000 bytes. If the call fails, the size and memory limits alone
  // decide.
  if (::statvfs(folder.c_str(), &disk) == 0)
    budget = std::min<std::uint64_t>(budget, std::uint64_t(disk.f_bavail) * std::uint64_t(disk.f_frsize));
  return budget;
}

bool ODFileDownloader::downloadFileForURL(const std::string& url, const std::optional<std::string>& saveDestination,
                                          Finished finished, bool forScript) {
  logDebugMessage("downloadFileForURL: %s", url.c_str());
  // A script hears of a failure in its answer; the user in an alert.
  const auto tell = [forScript, url](const std::string& why) {
    std::fprintf(stderr, "[OD] Cannot download file with error: %s\n", why.c_str());
    if (forScript) return;
    ODAlertRequest request;
    request.message = getLocalizedString("The file could not be downloaded.");
    request.informative = why + "\n" + url;
    interfaceServices().alert(request);
  };
  // Serves only the checks made before the start, so it may capture by reference. finished then
  // runs before downloadFileForURL returns false; after a true return it is called from the
  // completion.
  const auto refuse = [&](const std::string& why) {
    tell(why);
    if (finished) finished(std::string(), why);
    return false;
  };
  if (!isPermittedUserURL(url)) return refuse(getLocalizedString("Only http, https and ftp addresses are downloaded."));
  const std::string folder = saveDestination ? *saveDestination : defaultDownloadsFolder();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec))
    return refuse(getLocalizedString("The Downloads folder is not there."));
  // The answer streams into a hidden file of the folder; it takes its name only when whole.
  const std::string partial = folder + "/.od-download-" + std::to_string(::getpid()) + "-" +
                              std::to_string(++partialCounter) + ".part";
  ODHTTPRequest request;
  request.url = url;
  request.method = "GET";
  request.timeoutSeconds = 3600;
  request.isUserAddress = true;
  request.answerFilePath = partial;
  request.maximumAnswerBytes = downloadBudgetBytes(folder);
  request.maximumRedirects = kDownloadMaximumRedirects;
  // Counted before the start, so the completion's decrement can never come first and wrap the
  // unsigned count below zero.
  ++runningDownloads;
  // The completion outlives this call, so everything it needs is captured by value.
  ODHTTPWorker::start(std::move(request), [url, folder, partial, finished, forScript, tell](ODHTTPAnswer answer) {
    --runningDownloads;
    std::string failure;
    // A transfer error wins over the status. Otherwise 404 is a failure and 204 is not; status 0
    // means there is none to judge, and ftp addresses are exempt because their reply codes are not
    // HTTP's.
    if (answer.error) failure = answer.error->description;
    else if (answer.status != 0 && (answer.status < 200 || answer.status > 299) && url.rfind("ftp", 0) != 0)
      failure = getLocalizedString("The server answered with status") + " " + std::to_string(answer.status) + ".";
    std::string path;
    if (failure.empty()) {
      const auto disposition = answer.headers.find("content-disposition");
      // Named after the address the answer came from, the last of any redirects.
      const std::string suggested = suggestedDownloadName(
          disposition == answer.headers.end() ? std::string() : disposition->second,
          answer.effectiveURL.empty() ? url : answer.effectiveURL);
      std::fprintf(stderr, "[OD] decided destination: %s\n", freeDownloadPath(folder, suggested).c_str());
      path = placeDownloadedFile(partial, folder, suggested);
      if (path.empty()) failure = getLocalizedString("The file could not be written.");
    }
    // Asked again because placing the file may just have failed. Without a document controller the
    // file stays where it was placed and counts as a success.
    if (failure.empty()) {
      logDebugMessage("downloading finished");
      if (ODDocumentController* controller = ODDocumentController::sharedDocumentController()) {
        // A script's file opens as its operation: no question, no alert, the failure
        // recorded for its answer.
        if (forScript) beginSharedScriptOperation();
        ODError error;
        const bool opened = controller->openDocumentWithContentsOfURL(path, true, &error) != nullptr;
        // Closes the operation opened above, whether or not the document opened; a nonzero code
        // means the script result holds the failure's text.
        const SInt16 code = forScript ? endSharedScriptOperation(0) : SInt16(0);
        // A cancelled opening is no failure: the file is kept and its path is reported.
        if (!opened && !isCancellation(error)) {
          // What is no picture the program can open is not left behind under a picture's name.
          std::error_code removed;
          std::filesystem::remove(path, removed);
          failure = getLocalizedString("The downloaded file is no picture Ordalith can open.");
          const std::string detail = code ? sharedScriptResultText() : error.localizedDescription;
          if (!detail.empty()) failure += " " + detail;
          // Keeps the rule that finished gets an empty path with every failure.
          path.clear();
        }
      }
    }
    if (!failure.empty()) {
      std::error_code ec;
      // After a failed opening the partial file may already be gone; removing a missing file is no
      // error, and the error code form does not throw.
      std::filesystem::remove(partial, ec);
      tell(failure);
    }
    if (finished) finished(path, failure);
  });
  return true;
}

std::size_t ODFileDownloader::runningCount() { return runningDownloads.load(); }

// ---- Open URL -------------------------------------------------------------------------

void openImageFromURL() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const std::unique_ptr<ODEnterURLDialog> dialog = ODEnterURLDialog::enterURLDialog();
  // The last address goes in first, so a web address on the clipboard replaces it and other
  // clipboard text leaves it alone.
  dialog->setURLString(QString::fromStdString(defaults.stringForKey("ODLastUsedImageURL").value_or(std::string())));
  if (const std::shared_ptr<ODPasteboard> pasteboard = generalPasteboard())
    if (const auto text = pasteboard->stringForType(kODPasteboardTypeString); text && ODDocumentController::isWebUrl(*text))
      dialog->setURLString(QString::fromStdString(*text));
  if (!dialog->runModalForHostWindow(nullptr)) return;
  const std::string typed = dialog->URLString().trimmed().toStdString();
  // Remembered as typed, apart from outer spaces, so the next dialog shows the user's own spelling
  // and not the escaped form. A cancelled dialog has returned by now and changes nothing.
  defaults.setObject(PropertyValue(typed), "ODLastUsedImageURL");
  const std::string url = ODDocumentController::escapedWebUrl(typed).value_or(typed);
  // The result can be ignored: a refusal has already shown its alert.
  ODFileDownloader::downloadFileForURL(url);
}

}  // namespace od
