#include "Controllers/ImageWindow/ODImageWindowPageCommands.h"

#include <QMainWindow>
#include <filesystem>
#include <system_error>

#include "Backend/Formats/PageSplit/PageSplit.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODImportDialogRules.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"

namespace od {

namespace {

namespace fs = std::filesystem;

/// The path with the extension the command writes.
std::string withExtension(std::string path, const std::string& extension) {
  fs::path p(path);
  if (p.extension().string() != "." + extension) p += "." + extension;
  return p.string();
}

std::optional<std::string> askForDestination(ODImageDocumentWindowController& window, const std::string& title,
                                             const std::string& extension) {
  ODDocument* document = window.document();
  const auto& panel = interfaceServices().savePanel;
  if (!document || !panel) return std::nullopt;
  ODSavePanelRequest request;
  request.title = title;
  const fs::path file = document->fileURL();
  request.directory = file.parent_path().string();
  request.suggestedName = file.stem().string() + "." + extension;
  request.hostWindow = window.hostWindow();
  const std::optional<ODSavePanelAnswer> answer = panel(request);
  if (!answer || answer->path.empty()) return std::nullopt;
  return withExtension(answer->path, extension);
}

void reportFailure(ODImageDocumentWindowController& window, const std::string& message, const std::string& detail) {
  runImageWindowNotice(window, localizedText(message), detail);
}

}  // namespace

std::vector<std::string> splitTargets(const std::string& destination, const std::string& extension,
                                      std::int64_t pageCount) {
  std::vector<std::string> targets;
  const fs::path dest(destination);
  for (std::int64_t i = 0; i < pageCount; ++i)
    targets.push_back(
        (dest.parent_path() / splitPageFileName(dest.filename().string(), extension, SInt32(i))).string());
  return targets;
}

bool splitMultipageFile(ODImageDocumentWindowController& window, const std::string& destination,
                        const std::string& extension) {
  auto data = window.state().imageDocumentData();
  if (!data || !data->isMultipageFile()) return false;
  const std::int64_t pages = data->pageCount();
  const std::vector<std::string> targets = splitTargets(destination, extension, pages);
  // Existing files of those names are replaced only when the user agrees.
  std::vector<std::string> existing;
  std::error_code ec;
  for (const std::string& t : targets)
    if (fs::symlink_status(t, ec).type() != fs::file_type::not_found) existing.push_back(t);
  if (!existing.empty()) {
    ODAlertRequest ask;
    ask.message = localizedText("Some of the page files already exist. Do you want to replace them?");
    ask.informative = fs::path(existing.front()).filename().string() +
                      (existing.size() > 1 ? " (+" + std::to_string(existing.size() - 1) + ")" : "");
    ask.defaultButton = localizedText("Cancel");
    ask.alternateButton = localizedText("Replace");
    ask.hostWindow = window.hostWindow();
    if (interfaceServices().alert(ask) != kODAlertAlternateReturn) return false;
    for (const std::string& t : existing) {
      if (fs::is_directory(fs::symlink_status(t, ec))) {
        reportFailure(window, "The pages could not be written.", t);
        return false;
      }
      fs::remove(t, ec);
    }
  }
  const bool started = ODSaverBridge::splitMultiPage(data.get(), destination, extension);
  // Each page is checked: the first one missing is named.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!started || !fs::is_regular_file(targets[i], ec) || fs::file_size(targets[i], ec) == 0) {
      reportFailure(window, "The pages could not be written.",
                    localizedText("Page ") + std::to_string(i + 1) + ": " + targets[i]);
      return false;
    }
  }
  return true;
}

bool exportPDFPageRange(ODImageDocumentWindowController& window, const std::string& rangeText,
                        const std::string& destination) {
  auto data = window.state().imageDocumentData();
  ODDocument* document = window.document();
  if (!data || !document || !data->isPDF() || document->fileURL().empty()) return false;
  const std::int64_t pages = data->pageCount();
  const std::vector<std::int64_t> pairs = strictPDFPageRanges(rangeText, pages).value_or(std::vector<std::int64_t>{});
  if (pairs.empty()) {
    reportFailure(window, "The range names no page of the file.",
                  rangeText + " (1-" + std::to_string(pages) + ")");
    return false;
  }
  if (!ODSaverBridge::exportPDFRange(document->fileURL(), destination, pairs)) {
    reportFailure(window, "The pages could not be exported.", destination);
    return false;
  }
  return true;
}

bool performPageCommandAction(ODImageDocumentWindowController& window, std::string_view action) {
  if (action == "splitMultipageTIFFinTIFFs:" || action == "splitMultipagePDFinPDFs:") {
    const std::string extension = action == "splitMultipagePDFinPDFs:" ? "pdf" : "tif";
    if (auto destination = askForDestination(window, localizedText("Split into Files"), extension))
      splitMultipageFile(window, *destination, extension);
    return true;
  }
  if (action == "exportPageRangeAsPDF:") {
    auto data = window.state().imageDocumentData();
    if (!data || !data->isPDF()) return true;
    // The export runs without a host window. A range that is not plain page numbers
    // of the file is refused and asked for again, so nothing half-meant is exported.
    const auto dialog = ODExportPDFPageRange::exportPDFPageRangeDialog();
    std::string text = "1-" + std::to_string(data->pageCount());
    for (;;) {
      dialog->setPageRangeText(text);
      if (!dialog->runModalForHostWindow(nullptr)) return true;
      text = dialog->pageRangeText();
      if (strictPDFPageRanges(text, data->pageCount())) break;
      reportFailure(window, "The range names no page of the file.",
                    text + " (1-" + std::to_string(data->pageCount()) + ")");
    }
    if (auto destination = askForDestination(window, localizedText("Export Page Range"), "pdf"))
      exportPDFPageRange(window, text, *destination);
    return true;
  }
  if (action == "addEmptyPageAsLastPage:") {
    ODDocument* document = window.document();
    auto* image = dynamic_cast<ODImageDocument*>(document);
    auto data = window.state().imageDocumentData();
    if (!image || !data || !data->isPDF() || document->fileURL().empty()) return true;
    if (document->isDocumentEdited()) {
      reportFailure(window, "Save the document before adding a page.", document->fileURL());
      return true;
    }
    const std::string path = document->fileURL();
    if (!ODSaverBridge::addEmptyPDFPage(path)) {
      reportFailure(window, "The page could not be added.", path);
      return true;
    }
    // The window shows the file as it is now.
    if (ODDocumentController* controller = ODDocumentController::sharedDocumentController())
      controller->replaceDocument(image, path);
    return true;
  }
  return false;
}

}  // namespace od
