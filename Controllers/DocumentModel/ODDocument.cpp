#include "Controllers/DocumentModel/ODDocument.h"
#include "Controllers/DocumentModel/ODHandedOverFiles.h"
#include "Controllers/DocumentModel/ODRecoveryCopies.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {
ODBaseDocumentController* gSharedController = nullptr;
}  // namespace

ODError makeCocoaError(std::int64_t code, std::string description) {
  ODError e;
  e.domain = kNSCocoaErrorDomain;
  e.code = code;
  e.localizedDescription = std::move(description);
  return e;
}

std::string stringWithName(std::string format, const std::string& name) {
  const auto at = format.find("%@");
  if (at != std::string::npos) format.replace(at, 2, name);
  return format;
}

std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

ODDocumentChangeType documentChangeOf(ODUndoChange change) {
  switch (change) {
    case ODUndoChange::done: return kODChangeDone;
    case ODUndoChange::undone: return kODChangeUndone;
    case ODUndoChange::redone: return kODChangeRedone;
    case ODUndoChange::forgotten: return kODChangeRedoDropped;
  }
  return kODChangeDone;
}

// ---- Document -------------------------------------------------------------------------

ODDocument::ODDocument() = default;
ODDocument::~ODDocument() = default;

ODBaseDocumentController* ODDocument::controller() const { return ODBaseDocumentController::sharedDocumentController(); }

void ODDocument::setFileURL(const std::string& url) {
  fileURL_ = url;
  noteFileStamp();
  for (const auto& w : windowControllers_) w->synchronizeWindowTitleWithDocumentName();
}

std::string ODDocument::displayName() const {
  if (!fileURL_.empty()) return lastPathComponent(fileURL_);
  if (untitledName_.empty()) {
    // While a name is being chosen, other documents without one take no name.
    static bool choosing = false;
    if (choosing) return std::string();
    choosing = true;
    untitledName_ = controller() ? controller()->availableDocumentNameForBaseName("Untitled") : "Untitled";
    choosing = false;
  }
  return untitledName_;
}

void ODDocument::setDisplayName(const std::string& name) {
  untitledName_ = name;
  for (const auto& w : windowControllers_) w->synchronizeWindowTitleWithDocumentName();
}

void ODDocument::updateChangeCount(ODDocumentChangeType change) {
  const bool wasEdited = isDocumentEdited();
  switch (change) {
    case kODChangeDone:
      // Undone past the saved state, a new change takes the way back to it away.
      if (changeCount_ < 0) savedStateLost_ = true;
      ++changeCount_;
      break;
    case kODChangeRedone: ++changeCount_; break;
    case kODChangeUndone: --changeCount_; break;
    case kODChangeRedoDropped:
      if (changeCount_ < 0) savedStateLost_ = true;
      break;
    case kODChangeCleared:
      changeCount_ = 0;
      savedStateLost_ = false;
      madeWithoutFile_ = false;
      break;
  }
  // Saved (under whatever name): a kept copy the work was given back from is no longer
  // the only place it lives, and is not offered again.
  if (change == kODChangeCleared) ODRecoveryCopies::shared().documentLetGo(this);
  if (wasEdited != isDocumentEdited())
    for (const auto& w : windowControllers_) w->synchronizeWindowTitleWithDocumentName();
}

void ODDocument::markMadeWithoutFile() {
  const bool wasEdited = isDocumentEdited();
  madeWithoutFile_ = true;
  if (!wasEdited)
    for (const auto& w : windowControllers_) w->synchronizeWindowTitleWithDocumentName();
}

void ODDocument::addWindowController(const ODWindowControllerPtr& controller) {
  if (!controller) return;
  if (ODDocument* old = controller->document(); old && old != this) old->removeWindowController(controller.get());
  if (std::find(windowControllers_.begin(), windowControllers_.end(), controller) == windowControllers_.end())
    windowControllers_.push_back(controller);
  controller->setDocument(this);
  controller->synchronizeWindowTitleWithDocumentName();
}

void ODDocument::removeWindowController(ODDocumentWindowController* controller) {
  std::erase_if(windowControllers_, [&](const ODWindowControllerPtr& w) { return w.get() == controller; });
  if (controller && controller->document() == this) controller->setDocument(nullptr);
}

void ODDocument::showWindows() {
  for (const auto& w : std::vector<ODWindowControllerPtr>(windowControllers_)) w->showWindow();
}

void* ODDocument::hostWindow() const {
  return windowControllers_.empty() ? nullptr : windowControllers_.front()->hostWindow();
}

bool ODDocument::writeSafelyToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                                  ODError* error) {
  return writeToURL(url, type, operation, fileURL_, error);
}

bool ODDocument::writeToURL(const std::string&, const std::string&, ODSaveOperationType, const std::string&,
                            ODError* error) {
  if (error) *error = makeCocoaError(kNSFileWriteUnknownError, "Cannot write to file");
  return false;
}

bool ODDocument::saveToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                           ODError* error) {
  auto keep = shared_from_this();
  // Every road onto the document's own file meets the same rule: a file another program
  // changed since it was read or saved is written over only when the user said so (the
  // question is the caller's; a road that cannot ask is refused here).
  const bool accepted = std::exchange(overwriteAccepted_, false);
  // A destination that is no file to write into (a pipe, a device, a socket, a folder, a
  // link to nothing) is refused with its kind named, before anything is written; a
  // folder package is written as a folder.
  struct stat there {};
  const bool ownKindOfFolder =
      writesFolderPackage(type) && ::lstat(url.c_str(), &there) == 0 && S_ISDIR(there.st_mode);
  if (const std::string problem = ownKindOfFolder ? std::string() : outputFileProblem(url); !problem.empty()) {
    if (error) *error = makeCocoaError(kNSFileWriteUnknownError, outputFileProblemText(url, problem));
    return false;
  }
  if (!accepted && isOwnFile(url) && fileChangedOnDisk()) {
    if (error)
      *error = makeCocoaError(kNSFileWriteUnknownError,
                              stringWithName("The file \u201C%@\u201D was changed by another program since it was "
                                             "opened or saved; it was not written over.",
                                             displayName()));
    return false;
  }
  // Another program's edit of the file goes first (the window's saves wait for it off
  // this thread, see whenFileIsFree): a file it still holds is not written, and the
  // document keeps its work unsaved.
  if (FileEditLock::heldElsewhere(url)) {
    if (error) *error = makeCocoaError(kNSFileWriteUnknownError, fileInUseText(url));
    return false;
  }
  // The write may ask first (the format's options, flattening): no lock is held while a
  // question is up, and what happened to the file meanwhile is looked at again once it is
  // answered, right before the write. The lock is taken then and held to the write's end,
  // and let go before the write tells the user anything (writeIsOver).
  std::optional<FileEditLock> edit;
  std::optional<FileStamp> stampBefore = isOwnFile(url) ? stampOf(url) : std::nullopt;
  std::string refusal;
  const ScopedCheckBeforeWrite lastLook(
      [&]() -> std::string {
        if (!edit && refusal.empty()) {
          if (stampBefore && stampOf(url) != stampBefore)
            refusal = stringWithName("The file \u201C%@\u201D was changed by another program while the save waited "
                                     "for an answer; it was not written over.",
                                     displayName());
          else if (edit.emplace(url); edit->busy())
            refusal = fileInUseText(url);
        }
        return refusal;
      },
      [&] {
        if (!edit || !refusal.empty()) return;
        edit.reset();
        // A write after this one looks again, at the file as this one left it.
        if (stampBefore) stampBefore = stampOf(url);
      });
  const bool written = writeSafelyToURL(url, type, operation, error);
  if (!refusal.empty()) {
    if (error) *error = makeCocoaError(kNSFileWriteUnknownError, refusal);
    return false;
  }
  if (!written) return false;
  // What this program wrote onto a picture handed to another program is the user's work
  // there: the copy is no longer the other program's to offer, ask about or remove.
  if (operation != kODAutosaveElsewhereOperation) ODHandedOverFiles::shared().savedHere(url);
  if (lastWriteWasPartial()) {
    // A part written over the document's own file: the file is that part now, and the
    // window holds the file as written (the user was told so before the write).
    std::error_code ec;
    if (operation != kODSaveToOperation && operation != kODAutosaveElsewhereOperation && !fileURL_.empty() &&
        std::filesystem::equivalent(url, fileURL_, ec)) {
      if (!revertToContentsOfURL(fileURL_, type, error)) return false;
      fileType_ = type;
    }
    return true;
  }
  switch (operation) {
    case kODSaveOperation:
    case kODSaveAsOperation:
    case kODAutosaveAsOperation:
      fileType_ = type;
      setFileURL(url);
      updateChangeCount(kODChangeCleared);
      break;
    case kODAutosaveInPlaceOperation:
      noteFileStamp();
      updateChangeCount(kODChangeCleared);
      break;
    case kODAutosaveElsewhereOperation:
      autosavedContentsFileURL_ = url;
      break;
    case kODSaveToOperation:
      break;
  }
  return true;
}

bool ODDocument::revertToContentsOfURL(const std::string& url, const std::string& type, ODError* error) {
  auto keep = shared_from_this();
  if (!readFromURL(url, type, error)) return false;
  if (url == fileURL_) noteFileStamp();
  if (undoManager_) undoManager_->removeAllActions();
  updateChangeCount(kODChangeCleared);
  for (const auto& w : std::vector<ODWindowControllerPtr>(windowControllers_)) w->updateDocumentData();
  return true;
}

std::optional<ODDocument::FileStamp> ODDocument::stampOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::int64_t(st.st_size),
                   std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

void ODDocument::noteFileStamp() { fileStamp_ = stampOf(fileURL_); }

bool ODDocument::fileChangedOnDisk() const {
  if (fileURL_.empty() || !fileStamp_) return false;
  const std::optional<FileStamp> now = stampOf(fileURL_);
  return now && *now != *fileStamp_;
}

bool ODDocument::isOwnFile(const std::string& path) const {
  std::error_code same;
  return !fileURL_.empty() && (path == fileURL_ || std::filesystem::equivalent(path, fileURL_, same));
}

bool ODDocument::mayWriteOverChangedFile() {
  overwriteAccepted_ = false;
  if (!fileChangedOnDisk()) return true;
  ODAlertRequest question;
  question.message = stringWithName(
      "The file \u201C%@\u201D has been changed by another program since it was opened or saved.", displayName());
  question.informative =
      "Save Anyway writes this window's picture over the other changes. Revert shows the file as it is now; the "
      "changes made here are lost.";
  question.defaultButton = "Cancel";
  question.alternateButton = "Save Anyway";
  question.otherButton = "Revert";
  question.hostWindow = hostWindow();
  switch (interfaceServices().alert(question)) {
    case kODAlertAlternateReturn:
      overwriteAccepted_ = true;
      return true;
    case kODAlertOtherReturn: {
      ODError error;
      if (!revertToContentsOfURL(fileURL_, fileType_, &error)) presentError(error);
      return false;
    }
    default:
      return false;
  }
}

namespace {

/// Runs save, a write of the file at path, once no other program holds the file's edit
/// lock: at once when none does; otherwise a worker waits for it (this thread never waits)
/// and save runs here after. Save may ask first (the format's options): it runs holding no
/// lock and takes the file's own right before its write (saveToURL's last look). What save
/// answers goes to then once the lock is let go, so that no window is shown while the file
/// is held.
void whenFileIsFree(const std::string& path, std::function<bool(ODError*)> save,
                    std::function<void(bool saved, const ODError& error)> then) {
  if (!FileEditLock::heldElsewhere(path)) {
    ODError error;
    const bool saved = save(&error);
    then(saved, error);
    return;
  }
  const auto post = hostServices().postToMain;
  // Both roads answer through then: each lambda keeps a copy of its own (the order in
  // which the arguments are made is not the language's to promise).
  runWhenFileLocksAreFree(
      {path},
      [save = std::move(save), then, post] {
        auto error = std::make_shared<ODError>();
        const bool saved = save(error.get());
        const auto answer = [then, saved, error] { then(saved, *error); };
        if (post)
          post(answer);
        else
          answer();
      },
      [path, then](const std::vector<std::string>&) {
        then(false, makeCocoaError(kNSFileWriteUnknownError, fileInUseText(path)));
      },
      post, false);
}

}  // namespace

void ODDocument::saveDocument(Completion completion) {
  auto keep = shared_from_this();
  if (fileURL_.empty()) {
    runModalSavePanelForSaveOperation(kODSaveAsOperation, std::move(completion));
    return;
  }
  if (savesNothing()) {
    if (completion) completion(this, true);
    return;
  }
  if (!mayWriteOverChangedFile()) {
    if (completion) completion(this, false);
    return;
  }
  const std::string url = fileURL_, type = fileType_;
  whenFileIsFree(
      url, [keep, url, type](ODError* error) { return keep->saveToURL(url, type, kODSaveOperation, error); },
      [keep, completion = std::move(completion)](bool saved, const ODError& error) {
        if (!saved) keep->presentError(error);
        if (completion) completion(keep.get(), saved);
      });
}

bool ODDocument::savesNothing() const {
  // An unchanged document whose file is there has nothing to write: Save leaves the
  // file's bytes (and a lossy format's pixels) as they are.
  std::error_code ec;
  return !fileURL_.empty() && !isDocumentEdited() && std::filesystem::is_regular_file(fileURL_, ec);
}

void ODDocument::saveDocumentAs(Completion completion) {
  runModalSavePanelForSaveOperation(kODSaveAsOperation, std::move(completion));
}

void ODDocument::saveDocumentTo(Completion completion) {
  runModalSavePanelForSaveOperation(kODSaveToOperation, std::move(completion));
}

ODSavePanelRequest ODDocument::savePanelRequest(ODSaveOperationType operation) const {
  ODSavePanelRequest request;
  request.title = operation == kODSaveToOperation ? "Export" : "Save As";
  request.suggestedName = displayName();
  if (!fileURL_.empty()) request.directory = std::filesystem::path(fileURL_).parent_path().string();
  request.hostWindow = hostWindow();
  return request;
}

bool ODDocument::prepareSavePanel(ODSavePanelRequest&) { return true; }

void ODDocument::runModalSavePanelForSaveOperation(ODSaveOperationType operation, Completion didSave) {
  auto keep = shared_from_this();
  ODSavePanelRequest request = savePanelRequest(operation);
  std::optional<ODSavePanelAnswer> answer;
  if (prepareSavePanel(request)) answer = interfaceServices().savePanel(request);
  // The panel's own file is saved onto as Save does: after the changed-on-disk question.
  if (!answer || answer->path.empty() || (isOwnFile(answer->path) && !mayWriteOverChangedFile())) {
    savePanelDidEnd();
    if (didSave) didSave(this, false);
    return;
  }
  savePanelDidChooseFormat(answer->formatIndex);
  savePanelDidChooseSaveSelectionMode(answer->saveSelectionMode);
  // The format as chosen now: another panel may choose another meanwhile.
  const std::string url = answer->path, type = fileTypeFromLastRunSavePanel();
  whenFileIsFree(
      url, [keep, url, type, operation](ODError* error) { return keep->saveToURL(url, type, operation, error); },
      [keep, didSave = std::move(didSave)](bool saved, const ODError& error) {
        if (!saved) keep->presentError(error);
        keep->savePanelDidEnd();
        if (didSave) didSave(keep.get(), saved);
      });
}

void ODDocument::revertDocumentToSaved() {
  if (fileURL_.empty()) return;
  auto keep = shared_from_this();
  ODAlertRequest question;
  question.message = stringWithName("Do you want to revert to the most recently saved version of the document \u201C%@\u201D?",
                                 displayName());
  question.informative = "Your current changes will be lost.";
  question.defaultButton = "Revert";
  question.alternateButton = "Cancel";
  question.hostWindow = hostWindow();
  if (interfaceServices().alert(question) != kODAlertDefaultReturn) return;
  ODError error;
  if (!revertToContentsOfURL(fileURL_, fileType_, &error)) presentError(error);
}

void ODDocument::canCloseDocumentWithDelegate(Completion shouldClose) {
  auto keep = shared_from_this();
  if (!isDocumentEdited()) {
    if (shouldClose) shouldClose(this, true);
    return;
  }
  ODAlertRequest question;
  question.message = stringWithName("Do you want to save the changes made to the document \u201C%@\u201D?", displayName());
  question.informative = "Your changes will be lost if you don't save them.";
  question.defaultButton = "Save";
  question.alternateButton = "Don't Save";
  question.otherButton = "Cancel";
  answerCloseQuestion(question, false, std::move(shouldClose));
}

void ODDocument::answerCloseQuestion(ODAlertRequest question, bool saveAs, Completion shouldClose) {
  question.hostWindow = hostWindow();
  switch (interfaceServices().alert(question)) {
    case kODAlertDefaultReturn: {
      // The document closes exactly when the save succeeded.
      Completion afterSave = [shouldClose](ODDocument* d, bool saved) {
        if (shouldClose) shouldClose(d, saved);
      };
      if (saveAs)
        runModalSavePanelForSaveOperation(kODSaveAsOperation, std::move(afterSave));
      else
        saveDocument(std::move(afterSave));
      return;
    }
    case kODAlertAlternateReturn:
      if (shouldClose) shouldClose(this, true);
      return;
    default:
      if (shouldClose) shouldClose(this, false);
  }
}

void ODDocument::performClose() {
  canCloseDocumentWithDelegate([](ODDocument* d, bool may) {
    if (may) d->close();
  });
}

void ODDocument::close() {
  if (closed_) return;
  auto keep = shared_from_this();
  closed_ = true;
  for (const auto& w : std::vector<ODWindowControllerPtr>(windowControllers_)) {
    w->close();
    removeWindowController(w.get());
  }
  if (controller()) controller()->removeDocument(this);
}

bool ODDocument::checkAutosavingSafety(ODError*) { return true; }

bool ODDocument::autosaveDocument(ODError* error) {
  if (!isDocumentEdited()) return false;
  auto keep = shared_from_this();
  if (autosavesInPlace() && !fileURL_.empty()) {
    // Nobody watches an autosave: a file changed on disk waits for the user's own save.
    if (fileChangedOnDisk()) {
      if (error) *error = makeCocoaError(kNSUserCancelledError, "The file was changed by another program.");
      return false;
    }
    if (!checkAutosavingSafety(error)) return false;
    return saveToURL(fileURL_, fileType_, kODAutosaveInPlaceOperation, error);
  }
  const std::string folder = temporaryFolder();
  if (folder.empty()) {
    if (error) *error = makeCocoaError(kNSFileWriteUnknownError, "Cannot write to file");
    return false;
  }
  const std::string url = folder + "/" + displayName() + " (Autosaved)";
  return saveToURL(url, fileType_, kODAutosaveElsewhereOperation, error);
}

std::shared_ptr<ODDocument> ODDocument::duplicateAndReturnError(ODError* error) {
  if (error) *error = makeCocoaError(kNSFileWriteUnknownError, "The document could not be duplicated.");
  return nullptr;
}

bool ODDocument::validateUserInterfaceItem(const std::string& action, int) {
  if (action == "revertDocumentToSaved:") return !fileURL_.empty() && isDocumentEdited();
  return true;
}

void ODDocument::presentError(const ODError& error) const {
  if (error.domain == kNSCocoaErrorDomain && error.code == kNSUserCancelledError) return;
  interfaceServices().presentError(error);
}

// ---- Document controller ----------------------------------------------------------------

ODBaseDocumentController* ODBaseDocumentController::sharedDocumentController() { return gSharedController; }

ODBaseDocumentController::ODBaseDocumentController() { gSharedController = this; }

ODBaseDocumentController::~ODBaseDocumentController() {
  if (gSharedController == this) gSharedController = nullptr;
}

void ODBaseDocumentController::addDocument(const ODDocumentPtr& document) {
  if (document && !documentFor(document.get())) documents_.push_back(document);
}

void ODBaseDocumentController::removeDocument(ODDocument* document) {
  // The document may be the last owner of itself: it goes after the list changed.
  ODDocumentPtr keep = documentFor(document);
  std::erase_if(documents_, [&](const ODDocumentPtr& d) { return d.get() == document; });
}

ODDocumentPtr ODBaseDocumentController::documentForURL(const std::string& url) const {
  std::error_code ec;
  for (const auto& d : documents_) {
    if (d->fileURL().empty()) continue;
    if (d->fileURL() == url || std::filesystem::equivalent(d->fileURL(), url, ec)) return d;
  }
  return nullptr;
}

ODDocumentPtr ODBaseDocumentController::documentFor(const ODDocument* document) const {
  for (const auto& d : documents_)
    if (d.get() == document) return d;
  return nullptr;
}

bool ODBaseDocumentController::hasEditedDocuments() const {
  return std::any_of(documents_.begin(), documents_.end(), [](const ODDocumentPtr& d) { return d->isDocumentEdited(); });
}

std::string ODBaseDocumentController::availableDocumentNameForBaseName(const std::string& baseName) const {
  std::vector<std::string> names;
  for (const auto& d : documents_) names.push_back(d->displayName());
  auto taken = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  if (!taken(baseName)) return baseName;
  for (unsigned long n = 2;; ++n) {
    std::string candidate = baseName + " " + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

namespace {
std::vector<ODDocumentKind>& documentKinds() {
  static std::vector<ODDocumentKind> kinds;
  return kinds;
}
}  // namespace

void ODBaseDocumentController::registerDocumentKind(ODDocumentKind kind) { documentKinds().push_back(std::move(kind)); }

const ODDocumentKind* ODBaseDocumentController::documentKindForPath(const std::string& path, std::string* type) {
  for (const ODDocumentKind& kind : documentKinds()) {
    if (!kind.typeForPath) continue;
    std::string found = kind.typeForPath(path);
    if (found.empty()) continue;
    if (type) *type = std::move(found);
    return &kind;
  }
  return nullptr;
}

std::string ODBaseDocumentController::typeForContentsOfURL(const std::string& url, ODError* error) const {
  std::error_code ec;
  if (!std::filesystem::exists(url, ec)) {
    if (error) *error = makeCocoaError(kNSFileReadUnknownError, "The file doesn't exist.");
    return {};
  }
  std::string kindType;
  if (documentKindForPath(url, &kindType)) return kindType;
  std::string extension = std::filesystem::path(url).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension.empty() ? "public.data" : extension;
}

ODDocumentPtr ODBaseDocumentController::makeDocumentWithContentsOfURL(const std::string& url, const std::string& type,
                                                                      ODError* error) {
  std::string kindType;
  const ODDocumentKind* kind = documentKindForPath(url, &kindType);
  ODDocumentPtr document = kind && kindType == type && kind->makeDocument ? kind->makeDocument(type) : makeDocument();
  if (!document) return nullptr;
  if (!document->readFromURL(url, type, error)) return nullptr;
  document->setFileType(type);
  document->setFileURL(url);
  return document;
}

ODDocumentPtr ODBaseDocumentController::openDocumentWithContentsOfURL(const std::string& url, bool display,
                                                                      ODError* error) {
  if (ODDocumentPtr open = documentForURL(url)) {
    if (display) open->showWindows();
    return open;
  }
  const std::string type = typeForContentsOfURL(url, error);
  if (type.empty()) return nullptr;
  ODDocumentPtr document = makeDocumentWithContentsOfURL(url, type, error);
  if (!document) return nullptr;
  addDocument(document);
  noteNewRecentDocumentURL(url);
  if (display) {
    document->makeWindowControllers();
    document->showWindows();
  }
  return document;
}

std::optional<ODOpenPanelAnswer> ODBaseDocumentController::runModalOpenPanel() { return interfaceServices().openPanel(); }

void ODBaseDocumentController::openDocument() {
  const std::optional<ODOpenPanelAnswer> answer = runModalOpenPanel();
  if (!answer) return;
  for (const std::string& path : answer->paths) {
    ODError error;
    if (!openDocumentWithContentsOfURL(path, true, &error) &&
        !(error.domain == kNSCocoaErrorDomain && error.code == kNSUserCancelledError))
      interfaceServices().presentError(error);
  }
}

void ODBaseDocumentController::noteNewRecentDocumentURL(const std::string& url) {
  std::erase(recentDocuments_, url);
  recentDocuments_.insert(recentDocuments_.begin(), url);
  if (recentDocuments_.size() > std::size_t(maximumRecentDocumentCount()))
    recentDocuments_.resize(std::size_t(maximumRecentDocumentCount()));
}

void ODBaseDocumentController::shouldTerminate(std::function<void(bool)> reply) {
  reviewDocumentsFrom(0, documents_, std::move(reply));
}

void ODBaseDocumentController::reviewDocumentsFrom(std::size_t index, std::vector<ODDocumentPtr> documents,
                                                   std::function<void(bool)> reply) {
  while (index < documents.size() && (!documents[index]->isDocumentEdited() || documents[index]->isClosed())) ++index;
  if (index == documents.size()) {
    if (reply) reply(true);
    return;
  }
  ODDocumentPtr document = documents[index];
  document->canCloseDocumentWithDelegate([this, index, documents, reply](ODDocument* d, bool may) {
    if (!may) {
      if (reply) reply(false);
      return;
    }
    d->close();
    reviewDocumentsFrom(index + 1, documents, reply);
  });
}

}  // namespace od
