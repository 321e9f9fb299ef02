/*
 * Prints one open image, a queue of files or a catalogue of folders, and edits the page setup. A
 * print builds a view over its pictures, wraps it and a print info in an operation, lets the
 * panel's answer change that print info, then runs the job and turns its outcome into a report and
 * alerts. The single image works on a copy of the shared print info, while the queue, the
 * catalogue and the page setup change the shared one itself. Queue and catalogue mute the loader's
 * messages around reads, so each disabling call needs its enabling call on all ways out.
 */
#include "PrintSupport/Dialogs/ODPrintCommands.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/Dialogs/ODPrintAccessoryViewController.h"
#include "PrintSupport/Dialogs/ODPrintCatalogAccessories.h"
#include "PrintSupport/Dialogs/ODPrintPanel.h"
#include "PrintSupport/Dialogs/ODPrintPreviewDialog.h"
#include "PrintSupport/ODImageCatalogPrintView.h"
#include "PrintSupport/ODImagePrintView.h"
#include "PrintSupport/ODImageQueuePrintView.h"

namespace od {

namespace {

UserDefaults& commandPrefs() { return UserDefaults::standardUserDefaults(); }

// Shows the operation's own error text below a fixed headline. Callers reach it only after a job
// has run, so a cancelled panel raises no alert.
void reportFailure(const std::string& error) {
  HostAlert alert;
  alert.message = "The document could not be printed.";
  alert.informative = error;
  alert.critical = true;
  hostServices().alert(alert);
}

void reportNotPrinted(const std::vector<std::string>& files, const std::map<std::string, std::string>& reasons = {},
                      const LeftOutFiles& takenOnce = {}) {
  if (files.empty() && takenOnce.empty()) return;
  // Each file with its reason: its kind where the walk found it no file to print, else
  // its picture, which did not read whole.
  std::ostringstream list;
  // A fresh stream stands at position 0, so the first entry gets no line break before it and each
  // later one does.
  for (const std::string& f : files) {
    const auto reason = reasons.find(f);
    list << (list.tellp() > 0 ? "\n" : "") << "The file " << std::filesystem::path(f).filename().string() << " "
         << (reason == reasons.end() ? "could not be read whole and was not printed." : reason->second);
  }
  // Entries that reached one file were printed once: said in the same notice, not counted.
  if (!takenOnce.empty()) list << (list.tellp() > 0 ? "\n" : "") << takenOnce.notice();
  HostAlert alert;
  // The headline counts files only. With no files left out but entries taken once, it speaks of
  // those instead, so it never says "0 files".
  alert.message = files.empty()        ? "Some entries were the same file, which was printed once."
                  : files.size() == 1 ? "One file could not be printed."
                                      : std::to_string(files.size()) + " files could not be printed.";
  alert.informative = list.str();
  hostServices().alert(alert);
}

// Runs the job to the destination the panel's answer named.
void runJob(NSPrintOperation& op, ODPrintJobReport& report) {
  // Fills only the outcome fields. The callers set ran before the call and gather notPrinted
  // themselves.
  const ODPrintResult result = op.runOperation();
  report.succeeded = result.completed;
  report.pages = result.pages;
  report.error = result.error;
}

// Files of the paths: folders opened to the depth, extensions of the ignore list left out;
// entries that are no file to print go into notPrinted.
std::vector<std::string> expandPaths(const std::vector<std::string>& paths, std::vector<std::string>* notPrinted,
                                     std::map<std::string, std::string>* reasons, LeftOutFiles* takenOnce) {
  // The list is split at white space and put in capitals: "jpg Tmp" gives JPG and TMP. The
  // unsigned char parameter matters, since toupper is undefined for negative char values.
  std::set<std::string> ignored;
  {
    std::istringstream words(commandPrefs().stringForKey("ODPrintCatalogIgnoreList").value_or(""));
    for (std::string w; words >> w;) {
      std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      ignored.insert(w);
    }
  }
  // The stored depth is held to 0..64 before one is added, so the walk gets 1 to 65: a stored 0
  // gives 1, 3 gives 4, -5 gives 1 and 1000 gives 65.
  const std::int64_t depth = std::clamp<std::int64_t>(commandPrefs().integerForKey("ODConvertAndModifyFoldersDepth"), 0, 64) + 1;
  return printQueueFilesOfPaths(paths, ignored, depth, notPrinted, reasons, takenOnce);
}

/// The orientation automatic orientation gives an image's print: portrait for a picture
/// narrower than it is tall, else landscape.
NSPaperOrientation smartOrientationFor(const ODImageDocumentDataBridge& data) {
  // A square picture, say 2000 by 2000, fails the strict comparison and gets landscape; the
  // queue's own test with >= gives the same answer.
  return data.imageWidth() < data.imageHeight() ? NSPaperOrientationPortrait : NSPaperOrientationLandscape;
}

}  // namespace

// Null data gives an empty report with ran false. The job has its own copy of the print info, so
// the turned orientation and the panel's answer stay out of the shared one.
ODPrintJobReport ODPrintImageDocument(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                      const std::string& displayName, bool showPanel) {
  ODPrintJobReport report;
  if (!data) return report;
  NSPrintInfoPtr shared = NSPrintInfo::sharedPrintInfo();
  readPageFormatFromUserDefaults(*shared);
  NSPrintInfoPtr info = shared->copy();
  readPageFormatFromUserDefaults(*info);
  auto view = std::make_shared<ODImagePrintView>(CGRectMake(0, 0, 100, 100));
  view->setImageData(data);
  view->setDisplayName(displayName);
  // Set after the stored page format is read, because a later read could put the stored
  // orientation back over the picture's.
  if (commandPrefs().boolForKey("ODPrintImageUseSmartPrintOrientation")) info->setOrientation(smartOrientationFor(*data));
  ODPrintPrepareHeaderAndFooter(*info);
  auto op = NSPrintOperation::printOperationWithView(view, info);
  op->setJobTitle(displayName);
  // The page or frame shown stays the one shown when the job is done.
  const std::int64_t page = data->currentPage(), frame = data->currentFilmFrame();
  // Both kinds are noted before the job along with the page and frame, so the restoring steps
  // below rely on the document as it was before printing.
  const bool multipage = data->isMultipageFile(), film = data->isFilmWorksLikeGIF();
  if (showPanel) {
    auto* accessory = ODPrintAccessoryViewController::printAccessoryViewController();
    accessory->setImagePrintView(view);
    accessory->setHasSelection(bool(data->selectedRegion()));
    accessory->setPrintInfo(info);
    accessory->setRepresentedObject(info);
    ODPrintPanelRequest request;
    request.printInfo = info;
    request.accessory = accessory;
    request.title = QString::fromStdString(displayName);
    // The preview draws with the same view but on a copy of the print info, so what it does there
    // leaves the job's settings alone. The lambda holds shared pointers, which keep both alive as
    // long as it exists.
    request.previewOperation = [view, info] { return NSPrintOperation::printOperationWithView(view, info->copy()); };
    const auto answer = runPrintPanel(request);
    // Cancelling leaves before willStartPrinting, so there is no printing state to end and ran
    // stays false.
    if (!answer) return report;
    applyPrintPanelAnswer(*info, *answer);
  }
  report.ran = true;
  // This call and didFinishPrinting bracket the job. The page and frame are put back only after
  // the closing call, and a failure is reported once the document is restored.
  data->willStartPrinting();
  runJob(*op, report);
  data->didFinishPrinting();
  if (multipage) data->silentSelectPage(page);
  if (film) data->silentDoFilmSelectFrame(frame);
  if (!report.succeeded) reportFailure(report.error);
  return report;
}

// Confirming the preview dialog does not print directly: it goes on to the normal image print with
// its panel, where the user can still cancel.
ODPrintJobReport ODPrintPreviewImageDocument(const std::shared_ptr<ODImageDocumentDataBridge>& data,
                                             const std::string& displayName) {
  if (!data) return {};
  auto dialog = ODPrintPreviewDialog::printPreviewDialog();
  dialog->setImageData(data);
  if (!dialog->runModalForHostWindow(nullptr)) return {};
  return ODPrintImageDocument(data, displayName, true);
}

// Answers true only when the panel was confirmed. Without data, or with automatic orientation off,
// the panel starts from the stored page format as it is.
bool ODRunPageLayout(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  NSPrintInfoPtr shared = NSPrintInfo::sharedPrintInfo();
  readPageFormatFromUserDefaults(*shared);
  // The image's print turns the paper after the picture: the panel starts from that
  // orientation rather than from a stored one the print would not use.
  std::optional<NSPaperOrientation> automatic;
  if (data && commandPrefs().boolForKey("ODPrintImageUseSmartPrintOrientation")) {
    automatic = smartOrientationFor(*data);
    shared->setOrientation(*automatic);
  }
  // For a 4000 by 3000 picture the panel opens in landscape. If the user confirms portrait, the
  // comparison below differs and automatic orientation is switched off; confirming landscape
  // leaves it on. A cancelled panel changes no stored setting.
  if (!runPageSetupPanel(*shared)) return false;
  // The user chose the other orientation: the print keeps that choice.
  if (automatic && shared->orientation() != *automatic)
    commandPrefs().setBool(false, "ODPrintImageUseSmartPrintOrientation");
  writePageFormatToUserDefaults(*shared);
  return true;
}

// Files can drop out at three stages: the walk over the paths, the search for the first picture
// that opens, and the job itself. All three add to report.notPrinted, which feeds one notice at
// the end.
ODPrintJobReport ODPrintForPaths(const std::vector<std::string>& paths, bool showPanel) {
  ODPrintJobReport report;
  std::map<std::string, std::string> reasons;
  // Entries that reach one file (a link and its target, hard links) give one print.
  LeftOutFiles takenOnce;
  std::vector<std::string> files = expandPaths(paths, &report.notPrinted, &reasons, &takenOnce);
  // With nothing left to print the user still learns why, and ran stays false. Past this point
  // files.front() is valid, and the loop below keeps that true by its own check.
  if (files.empty()) {
    reportNotPrinted(report.notPrinted, reasons, takenOnce);
    return report;
  }
  NSPrintInfoPtr info = NSPrintInfo::sharedPrintInfo();
  bool hasSelection = false;
  if (commandPrefs().boolForKey("ODPrintImageUseSmartPrintOrientation")) {
    // The first file that opens sets the paper's orientation; the ones before it that
    // do not open are left out.
    ODBAlertsManager::disableShowingMessages();
    std::shared_ptr<ODImageDocumentDataBridge> first;
    // The empty test comes first, so front() is never called on an empty list. With a, b, c where
    // a does not open, a moves to notPrinted, b supplies the orientation and stays in the queue,
    // and c is not opened here.
    while (!files.empty() && !(first = ODLoaderBridge::selectionPreviewDataForURL(files.front(), nullptr))) {
      report.notPrinted.push_back(files.front());
      files.erase(files.begin());
    }
    ODBAlertsManager::enableShowingMessages();
    if (!first) {
      reportNotPrinted(report.notPrinted, reasons, takenOnce);
      return report;
    }
    info->setOrientation(first->imageWidth() >= first->imageHeight() ? NSPaperOrientationLandscape
                                                                      : NSPaperOrientationPortrait);
    // Known only when the first picture was opened for its orientation; with automatic orientation
    // off it stays false.
    hasSelection = bool(first->selectedRegion());
  }
  ODPrintPrepareHeaderAndFooter(*info);
  auto view = std::make_shared<ODImageQueuePrintView>(CGRectMake(0, 0, 100, 100));
  view->setFilePaths(files);
  auto op = NSPrintOperation::printOperationWithView(view, info);
  // The job is named after the folder of the first remaining file: "/photos/trip/a.jpg" gives
  // "trip".
  op->setJobTitle(std::filesystem::path(files.front()).parent_path().filename().string());
  readPageFormatFromUserDefaults(*info);
  if (showPanel) {
    auto* accessory = ODPrintAccessoryViewController::printAccessoryViewController();
    accessory->setHasSelection(hasSelection);
    accessory->setPrintInfo(info);
    accessory->setRepresentedObject(info);
    ODPrintPanelRequest request;
    request.printInfo = info;
    request.accessory = accessory;
    request.title = QString::fromStdString(op->jobTitle());
    // The preview gets its own queue view over a copy of the file list. Files it fails to read are
    // thus recorded in that view and not in the job's, whose failures are reported after the run.
    request.previewOperation = [files, info] {
      auto preview = std::make_shared<ODImageQueuePrintView>(CGRectMake(0, 0, 100, 100));
      preview->setFilePaths(files);
      return NSPrintOperation::printOperationWithView(preview, info->copy());
    };
    ODBAlertsManager::disableShowingMessages();
    const auto answer = runPrintPanel(request);
    // Switched on again before the answer is tested, so a cancelled panel does not leave the
    // messages muted.
    ODBAlertsManager::enableShowingMessages();
    if (!answer) return report;
    applyPrintPanelAnswer(*info, *answer);
  } else {
    // Without the panel the placement settings come from the defaults.
    ODPrintAccessoryViewController settings;
    settings.setRepresentedObject(info);
  }
  report.ran = true;
  // The reader of a bad file shows no alert during the job: the files left out are
  // named in one note at its end instead.
  ODBAlertsManager::disableShowingMessages();
  runJob(*op, report);
  ODBAlertsManager::enableShowingMessages();
  writePageFormatToUserDefaults(*info);
  // The view's failures are read after the run, since printing is what finds them. They follow the
  // files already set aside by the walk and the orientation search.
  report.notPrinted.insert(report.notPrinted.end(), view->failedFilePaths().begin(), view->failedFilePaths().end());
  if (!report.succeeded) reportFailure(report.error);
  // Said only of a job that printed.
  reportNotPrinted(report.notPrinted, reasons, report.succeeded ? takenOnce : LeftOutFiles());
  return report;
}

namespace {

// Holds the replacement panel; an empty function means the built-in dialog. It is returned by
// reference so that the setter can exchange it in place.
ODPrintFolderPanel& folderPanel() {
  static ODPrintFolderPanel panel;
  return panel;
}

// Qt's file panel takes files, and opens a folder instead of choosing it: this one takes
// what is selected, files and folders alike, as the print-folder command wants.
class FilesAndFoldersPanel : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // Stays empty unless accept took the selection itself; the caller then falls back on
  // selectedFiles.
  QStringList chosen;

 protected:
  // When everything selected exists, it is kept and QDialog::accept closes the panel, passing over
  // the QFileDialog step that would open a folder. An empty selection or a missing name goes to
  // the QFileDialog handling instead.
  void accept() override {
    const QStringList selected = selectedFiles();
    const bool allThere = !selected.isEmpty() && std::all_of(selected.begin(), selected.end(), [](const QString& p) {
      return QFileInfo::exists(p);
    });
    if (!allThere) return QFileDialog::accept();
    chosen = selected;
    QDialog::accept();
  }
};

std::optional<std::vector<std::string>> askForFilesAndFolders(QWidget* host) {
  FilesAndFoldersPanel panel(host, QObject::tr("Print Folder"));
  // The folder handling changed in accept belongs to Qt's own dialog; a native one would decide by
  // its own rules what can be picked.
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setFileMode(QFileDialog::ExistingFiles);
  panel.setLabelText(QFileDialog::Accept, QObject::tr("Print"));
  if (panel.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& p : panel.chosen.isEmpty() ? panel.selectedFiles() : panel.chosen) paths.push_back(p.toStdString());
  return paths;
}

}  // namespace

// Answers the previous panel so that the caller can put it back later.
ODPrintFolderPanel setPrintFolderPanel(ODPrintFolderPanel panel) { return std::exchange(folderPanel(), std::move(panel)); }

// A cancelled dialog and an empty choice both give an empty report without any notice.
ODPrintJobReport ODPrintFolder(QWidget* host) {
  const auto paths = folderPanel() ? folderPanel()(host) : askForFilesAndFolders(host);
  if (!paths || paths->empty()) return {};
  return ODPrintForPaths(*paths, true);
}

// ---- Catalogues -------------------------------------------------------------------------

namespace {

// A slot separate from the print-folder one: replacing either leaves the other as it was.
ODPrintFolderPanel& catalogFolderPanel() {
  static ODPrintFolderPanel panel;
  return panel;
}

std::optional<std::vector<std::string>> askForCatalogFolders(QWidget* host) {
  QFileDialog panel(host, QObject::tr("Print Catalog"));
  panel.setOption(QFileDialog::DontUseNativeDialog);
  panel.setFileMode(QFileDialog::Directory);
  panel.setOption(QFileDialog::ShowDirsOnly);
  panel.setLabelText(QFileDialog::Accept, QObject::tr("Print"));
  if (panel.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& p : panel.selectedFiles()) paths.push_back(p.toStdString());
  return paths;
}

// Appends the subfolders depth first, each followed at once by its own. For a folder holding b, a
// and a/x, depth 2 gives a, a/x, b and depth 1 gives a, b. Names starting with a dot are skipped.
// A folder that cannot be read adds nothing, because errors go to ec instead of being thrown.
void subfoldersOf(const std::filesystem::path& folder, int depth, std::vector<std::string>& out) {
  if (depth <= 0) return;
  std::vector<std::string> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the loop
    // over its neighbours.
    std::error_code kind;
    // Links to folders are not followed: a link to a parent would never end.
    if (it->is_directory(kind) && !it->is_symlink(kind) && it->path().filename().string().rfind('.', 0) != 0)
      found.push_back(it->path().string());
  }
  // Directory iteration has no set order, so sorting makes the catalogue's order repeatable. It
  // compares the path strings, which puts capitals before small letters.
  std::sort(found.begin(), found.end());
  for (const std::string& f : found) {
    // Limits the whole list, since out is shared by all levels. Once it is full, each level
    // returns at its next entry and the recursion unwinds.
    if (out.size() >= 100000) return;
    out.push_back(f);
    subfoldersOf(f, depth - 1, out);
  }
}

// The job's print settings from the user defaults, as the two tabs copy them.
void copyCatalogSettings(const NSPrintInfoPtr& info) {
  ODPrintCatalogGeneralAccessoryViewController general;
  general.setRepresentedObject(info);
  ODPrintCatalogLayoutAccessoryViewController layout;
  layout.setRepresentedObject(info);
}

// Makes a new view at each call, so the trial and the real job share no view state.
std::shared_ptr<ODImageCatalogPrintView> catalogView(const std::vector<std::string>& folders,
                                                     const std::vector<std::string>& files, const std::string& root) {
  auto view = std::make_shared<ODImageCatalogPrintView>(CGRectMake(0, 0, 100, 100));
  if (!folders.empty()) view->setFoldersPaths(folders, root);
  if (!files.empty()) view->setFilePaths(files, root);
  if (folders.empty() && files.empty()) view->setRootPath(root);
  return view;
}

}  // namespace

// Each chosen folder stands directly before its own subfolders, and the chosen ones keep their
// given order. A depth of 0 or less gives the chosen folders alone.
std::vector<std::string> ODCatalogFoldersWithSubfolders(const std::vector<std::string>& chosen, int depth) {
  std::vector<std::string> out;
  for (const std::string& folder : chosen) {
    out.push_back(folder);
    subfoldersOf(folder, depth, out);
  }
  return out;
}

ODPrintFolderPanel setPrintCatalogFolderPanel(ODPrintFolderPanel panel) {
  return std::exchange(catalogFolderPanel(), std::move(panel));
}

ODPrintJobReport ODPrintCatalog(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                                const std::string& root, bool showPanel) {
  ODPrintJobReport report;
  if (folders.empty() && files.empty()) return report;
  NSPrintInfoPtr info = NSPrintInfo::sharedPrintInfo();
  readPageFormatFromUserDefaults(*info);
  // Header and footer are switched on both in the job and in the user defaults, before the tabs
  // copy the stored settings, so that either source says the same.
  info->setAttribute(NSPrintHeaderAndFooter, PropertyValue(true));
  commandPrefs().setBool(true, NSPrintHeaderAndFooter);
  copyCatalogSettings(info);
  // Unreadable files pass silently: they are left out of the catalogue.
  ODBAlertsManager::disableShowingMessages();
  {
    // A catalogue without one printable picture sends nothing to the printer.
    auto probe = catalogView(folders, files, root);
    // The trial works on a copy of the print info, which keeps the job's own settings out of its
    // reach.
    probe->setPrintInfo(info->copy());
    NSRange range{1, 0};
    // Called so that the view can work out its pages before rectForPage is asked; the range it
    // fills in is not used. An empty first page means that there is nothing to print.
    probe->knowsPageRange(range);
    if (CGRectIsEmpty(probe->rectForPage(1))) {
      // This way out returns before the enabling call below, so it needs its own.
      ODBAlertsManager::enableShowingMessages();
      HostAlert alert;
      alert.message = "No printable images were found.";
      hostServices().alert(alert);
      return report;
    }
  }
  ODBAlertsManager::enableShowingMessages();
  // A fresh view, so that files the trial could not read are not carried into the job's list of
  // failures.
  auto view = catalogView(folders, files, root);
  auto op = NSPrintOperation::printOperationWithView(view, info);
  op->setJobTitle(std::filesystem::path(root).filename().string());
  if (showPanel) {
    auto* general = ODPrintCatalogGeneralAccessoryViewController::printCatalogAccessoryViewController();
    general->setRepresentedObject(info);
    auto* layout = ODPrintCatalogLayoutAccessoryViewController::printCatalogAccessoryViewController();
    layout->setRepresentedObject(info);
    ODPrintPanelRequest request;
    request.printInfo = info;
    request.extraTabs = {general, layout};
    request.title = QString::fromStdString(op->jobTitle());
    const auto answer = runPrintPanel(request);
    if (!answer) return report;
    applyPrintPanelAnswer(*info, *answer);
  }
  report.ran = true;
  ODBAlertsManager::disableShowingMessages();
  runJob(*op, report);
  ODBAlertsManager::enableShowingMessages();
  // The page format is kept once the panel is confirmed, even if the job itself failed; a
  // cancelled panel returned earlier and stores none.
  writePageFormatToUserDefaults(*info);
  // Assigned rather than appended, as no earlier step here collects files. No reasons are passed
  // on, so the notice uses its general wording for each.
  report.notPrinted = view->failedFilePaths();
  if (!report.succeeded) reportFailure(report.error);
  reportNotPrinted(report.notPrinted);
  return report;
}

// The first entry is the first chosen folder, because it is placed before its subfolders, so it
// serves as root and names the job: choosing "/p/trip" gives "trip". The check above ensures that
// front() has an element.
ODPrintJobReport ODPrintForCatalog(QWidget* host) {
  const auto chosen = catalogFolderPanel() ? catalogFolderPanel()(host) : askForCatalogFolders(host);
  if (!chosen || chosen->empty()) return {};
  const std::vector<std::string> folders = ODCatalogFoldersWithSubfolders(*chosen, 10);
  return ODPrintCatalog(folders, {}, folders.front(), true);
}

}  // namespace od
