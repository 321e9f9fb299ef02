// The document model under the application's documents, without an interface toolkit:
// a document knows its file and type, counts its unsaved changes, reads and writes
// itself through the save operations, asks before it closes with unsaved changes,
// reverts to its file and owns its windows and undo manager. The document controller
// keeps the open documents, opens files into new documents, and asks every edited
// document before the application quits.
//
// Questions and panels go through the interface services, whose answers arrive at once;
// the callbacks of a question therefore run before the asking call returns. Files are
// named by absolute paths. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/DocumentModel/ODInterfaceServices.h"

namespace od {

class ODDocument;
class ODBaseDocumentController;
class ODUndoManager;

/// How a document is written (the numbers are those of the save operations).
enum ODSaveOperationType : int {
  kODSaveOperation = 0,
  kODSaveAsOperation = 1,
  kODSaveToOperation = 2,
  kODAutosaveElsewhereOperation = 3,
  kODAutosaveInPlaceOperation = 4,
  kODAutosaveAsOperation = 5,
};

enum ODDocumentChangeType : int {
  kODChangeDone = 0,
  kODChangeUndone = 1,
  kODChangeCleared = 2,
  /// A step undone is made again (Redo): the count goes forward, and no step is lost.
  kODChangeRedone = 5,
  /// Steps that could be redone are gone without a change of their own (dropped by a
  /// step that changes nothing, or by the history's limit).
  kODChangeRedoDropped = 6,
};

enum class ODUndoChange;
/// The change of the document an undo manager's notice stands for.
ODDocumentChangeType documentChangeOf(ODUndoChange change);

/// A window of a document.
class ODDocumentWindowController {
 public:
  virtual ~ODDocumentWindowController() = default;
  virtual void showWindow() = 0;
  /// Takes the window off the screen for good.
  virtual void close() = 0;
  /// The document's name or edited state changed.
  virtual void synchronizeWindowTitleWithDocumentName() {}
  /// The document holds a new model (after a revert or a replacement).
  virtual void updateDocumentData() {}
  /// Whether the window lets its document close now; none when it has no say.
  virtual std::optional<bool> canCloseDocument() { return std::nullopt; }
  /// Whether the window lets the document's commands run now; none when it has no say.
  virtual std::optional<bool> canProceedActionWithDocument() { return std::nullopt; }
  /// Hands the window's unfinished edits (a text being typed) to the model before the
  /// document is written.
  virtual void prepareDocumentForSaving() {}
  /// Whether the window holds text objects that are not in the pixels yet.
  virtual bool hasTextToFlatten() const { return false; }
  /// Draws the window's text objects into the current layer, with no undo step; the
  /// text objects stay as they are.
  virtual void flattenAllTexts() {}
  /// The window questions about the document belong to; null for none.
  virtual void* hostWindow() { return nullptr; }
  /// Whether the window carries an alignment pin (both coordinates 0 or more).
  virtual bool hasValidPin() const { return false; }

  ODDocument* document() const { return document_; }
  void setDocument(ODDocument* document) { document_ = document; }

 private:
  ODDocument* document_ = nullptr;
};

using ODWindowControllerPtr = std::shared_ptr<ODDocumentWindowController>;

class ODDocument : public std::enable_shared_from_this<ODDocument> {
 public:
  /// The end of a save or a close question: the document and the answer.
  using Completion = std::function<void(ODDocument* document, bool answer)>;

  ODDocument();
  virtual ~ODDocument();
  ODDocument(const ODDocument&) = delete;
  ODDocument& operator=(const ODDocument&) = delete;

  // Identity.
  const std::string& fileURL() const { return fileURL_; }
  virtual void setFileURL(const std::string& url);
  const std::string& fileType() const { return fileType_; }
  void setFileType(const std::string& type) { fileType_ = type; }
  /// The file's name; without a file the untitled name the controller gives out once.
  virtual std::string displayName() const;
  virtual void setDisplayName(const std::string& name);

  // Changes.
  /// Steps done since the saved state: above 0 ahead of it, below 0 undone past it.
  int changeCount() const { return changeCount_; }
  /// Unsaved changes, contents the program made that no file holds yet, or a saved state
  /// no undo or redo leads back to any more.
  bool isDocumentEdited() const { return changeCount_ != 0 || savedStateLost_ || madeWithoutFile_; }
  /// The recovery copy of the unsaved contents: the extension of the file it is written
  /// as (empty: this kind keeps none) and its write to a path of the recovery folder.
  virtual std::string recoveryCopyExtension() const { return {}; }
  virtual bool writeRecoveryCopy(const std::string& path) { (void)path; return false; }
  /// Done, undone and redone move the count. A change done (not a redo) while the count
  /// is below 0 drops the redo steps that led back to the saved state, and so does a
  /// dropped redo history: the document then stays edited until it is saved. Clearing
  /// the count (a save that adopts its file, a revert) also ends the contents' unsaved
  /// state.
  virtual void updateChangeCount(ODDocumentChangeType change);
  /// The document holds what the program made (a scan, a merge, a picture from the
  /// clipboard…) and no file of its own: it stays edited until it is saved, whatever its
  /// edits and their undos do to the count.
  void markMadeWithoutFile();
  bool isMadeWithoutFile() const { return madeWithoutFile_; }
  ODUndoManager* undoManager() const { return undoManager_.get(); }
  const std::shared_ptr<ODUndoManager>& undoManagerRef() const { return undoManager_; }
  void setUndoManager(std::shared_ptr<ODUndoManager> manager) { undoManager_ = std::move(manager); }

  // Windows.
  const std::vector<ODWindowControllerPtr>& windowControllers() const { return windowControllers_; }
  void addWindowController(const ODWindowControllerPtr& controller);
  void removeWindowController(ODDocumentWindowController* controller);
  virtual void makeWindowControllers() {}
  void showWindows();
  /// The window questions about this document belong to (the first window's); null.
  void* hostWindow() const;

  // Reading and writing.
  virtual bool readFromURL(const std::string& url, const std::string& type, ODError* error) = 0;
  /// The base writes with writeToURL, the document's file as the previous contents.
  virtual bool writeSafelyToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                                ODError* error);
  /// Whether a file of type is a folder package, so that a folder already at its
  /// destination is the document's own earlier save, not something in the way.
  virtual bool writesFolderPackage(const std::string& type) const { (void)type; return false; }
  /// The base cannot write (512).
  virtual bool writeToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                          const std::string& originalContentsURL, ODError* error);
  /// Writes and, on success, follows the operation: a save, save as or autosave as
  /// makes the URL the document's file; every save but a save to and an autosave
  /// elsewhere clears the change count. A write of only a part (the selection) is
  /// followed as a save to.
  bool saveToURL(const std::string& url, const std::string& type, ODSaveOperationType operation, ODError* error);
  /// Reads the file again into the document; the change count and the undo steps go.
  virtual bool revertToContentsOfURL(const std::string& url, const std::string& type, ODError* error);
  /// Whether the document's file was changed or replaced by someone else since the
  /// document last read or wrote it (its identity, size or modification time differ).
  /// A file that is gone is not: a save only puts it back.
  bool fileChangedOnDisk() const;
  /// What tells a file changed on disk: its identity, size and modification time (none
  /// for a file that is not there).
  struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static std::optional<FileStamp> stampOf(const std::string& path);
  /// Before a write over the document's own file: true when the file is as the document
  /// last read or wrote it, else the user's answer (Save Anyway; Revert reads the file
  /// instead and answers false, as Cancel, the default, does).
  bool mayWriteOverChangedFile();
  /// Whether the path names the document's own file.
  bool isOwnFile(const std::string& path) const;

  // Commands.
  /// Save: over the document's file, or with the save panel when it has none. A file
  /// changed on disk since it was read or saved is written over only when the user says
  /// so (Save Anyway; Revert reads it instead; Cancel, the default, leaves both).
  virtual void saveDocument(Completion completion = {});
  /// Whether Save has nothing to write: the document is unchanged and its file is there.
  bool savesNothing() const;
  void saveDocumentAs(Completion completion = {});
  void saveDocumentTo(Completion completion = {});
  /// Runs the save panel and saves to the chosen file; the completion hears whether
  /// the document was saved (false when the panel was cancelled).
  virtual void runModalSavePanelForSaveOperation(ODSaveOperationType operation, Completion didSave);
  /// Prepares the panel's request; false stops the save.
  virtual bool prepareSavePanel(ODSavePanelRequest& request);
  /// The type of the format chosen in the panel that ran last.
  virtual std::string fileTypeFromLastRunSavePanel() const { return lastPanelType_; }
  /// Asks before the edited document goes back to its file.
  void revertDocumentToSaved();
  /// Answers (through the callback) whether the document may close now: at once when
  /// it has no unsaved changes, else after a question that may save it.
  virtual void canCloseDocumentWithDelegate(Completion shouldClose);
  /// The Close command: the question, then the close.
  void performClose();
  /// Closes the windows and leaves the document controller.
  virtual void close();
  bool isClosed() const { return closed_; }

  // Autosaving and duplicates.
  virtual bool autosavesInPlace() const { return false; }
  virtual bool checkAutosavingSafety(ODError* error);
  /// Saves the edited document in place, or elsewhere (a copy in the temporary folder)
  /// when it does not autosave in place. False when nothing needed saving or it failed.
  bool autosaveDocument(ODError* error);
  const std::string& autosavedContentsFileURL() const { return autosavedContentsFileURL_; }
  /// A new document holding a copy; none in the base.
  virtual std::shared_ptr<ODDocument> duplicateAndReturnError(ODError* error);

  /// Whether the command (its action name, "saveDocument:" and so on) may run.
  virtual bool validateUserInterfaceItem(const std::string& action, int tag);

  /// Shows the error unless it is a cancellation.
  void presentError(const ODError& error) const;

 protected:
  /// The panel's request for an operation (title, name, folder, format).
  virtual ODSavePanelRequest savePanelRequest(ODSaveOperationType operation) const;
  /// The format index the user chose in the last save panel.
  virtual void savePanelDidChooseFormat(int formatIndex) { (void)formatIndex; }
  /// The save-selection mode the panel's accessory ended with (1: only the selection).
  virtual void savePanelDidChooseSaveSelectionMode(int mode) { (void)mode; }
  /// After every run of the save panel, saved or not.
  virtual void savePanelDidEnd() {}
  /// Whether the write that just succeeded held only a part of the document (its
  /// selection): that file is not the document's, which keeps its file, name and mark.
  virtual bool lastWriteWasPartial() const { return false; }
  void setLastPanelType(std::string type) { lastPanelType_ = std::move(type); }
  /// Asks the close question and answers the caller: the default button saves (with
  /// the save panel when saveAs) and closes when that succeeded, the alternate closes
  /// without saving, the other keeps the document.
  void answerCloseQuestion(ODAlertRequest question, bool saveAs, Completion shouldClose);
  ODBaseDocumentController* controller() const;

 private:
  std::string fileURL_;
  std::string fileType_;
  mutable std::string untitledName_;
  std::string autosavedContentsFileURL_;
  std::string lastPanelType_;
  /// The file as the document last read or wrote it.
  /// Notes the file as it is now as the one the document holds.
  void noteFileStamp();

  std::optional<FileStamp> fileStamp_;
  /// The user said Save Anyway to a file changed on disk: the next write may go over it.
  bool overwriteAccepted_ = false;
  int changeCount_ = 0;
  bool savedStateLost_ = false;
  bool madeWithoutFile_ = false;
  bool closed_ = false;
  std::shared_ptr<ODUndoManager> undoManager_;
  std::vector<ODWindowControllerPtr> windowControllers_;
};

using ODDocumentPtr = std::shared_ptr<ODDocument>;

/// A kind of document other than the application's image documents (installed by a
/// higher layer): the type it gives a path (empty when the path is not of its kind; a
/// folder may be a document of it) and a new, empty document of a type.
struct ODDocumentKind {
  std::function<std::string(const std::string& path)> typeForPath;
  std::function<std::shared_ptr<ODDocument>(const std::string& type)> makeDocument;
};

class ODBaseDocumentController {
 public:
  /// Adds a kind; its paths open into its documents from then on.
  static void registerDocumentKind(ODDocumentKind kind);
  /// The kind whose type the path has, and that type; null when none claims it.
  static const ODDocumentKind* documentKindForPath(const std::string& path, std::string* type = nullptr);

  /// The controller of the process; null until one is made.
  static ODBaseDocumentController* sharedDocumentController();
  ODBaseDocumentController();
  virtual ~ODBaseDocumentController();
  ODBaseDocumentController(const ODBaseDocumentController&) = delete;
  ODBaseDocumentController& operator=(const ODBaseDocumentController&) = delete;

  // Documents.
  const std::vector<ODDocumentPtr>& documents() const { return documents_; }
  virtual void addDocument(const ODDocumentPtr& document);
  virtual void removeDocument(ODDocument* document);
  ODDocumentPtr documentForURL(const std::string& url) const;
  ODDocumentPtr documentFor(const ODDocument* document) const;
  bool hasEditedDocuments() const;
  /// The name an untitled document gets: the base name when no open document shows
  /// it, else the base name with the first free number from 2.
  virtual std::string availableDocumentNameForBaseName(const std::string& baseName) const;

  // Opening.
  /// A new, empty document of the application's class.
  virtual ODDocumentPtr makeDocument() = 0;
  /// The type of a file by its name; empty (with 256) when there is no file.
  virtual std::string typeForContentsOfURL(const std::string& url, ODError* error) const;
  virtual ODDocumentPtr makeDocumentWithContentsOfURL(const std::string& url, const std::string& type,
                                                      ODError* error);
  /// An open document of the file is shown again; else the file becomes a new
  /// document, registered and, with display, shown in its windows.
  virtual ODDocumentPtr openDocumentWithContentsOfURL(const std::string& url, bool display, ODError* error);
  virtual std::optional<ODOpenPanelAnswer> runModalOpenPanel();
  /// The Open command: the panel, then every chosen file.
  void openDocument();

  // Recent documents.
  void noteNewRecentDocumentURL(const std::string& url);
  const std::vector<std::string>& recentDocumentURLs() const { return recentDocuments_; }
  void clearRecentDocuments() { recentDocuments_.clear(); }
  int maximumRecentDocumentCount() const { return 10; }

  /// The question before the application quits: every edited document asks in turn
  /// (and closes when it may); the reply is false as soon as one stays.
  virtual void shouldTerminate(std::function<void(bool)> reply);

 private:
  void reviewDocumentsFrom(std::size_t index, std::vector<ODDocumentPtr> documents,
                           std::function<void(bool)> reply);

  std::vector<ODDocumentPtr> documents_;
  std::vector<std::string> recentDocuments_;
};

/// The error of the document model: the domain, code and description.
ODError makeCocoaError(std::int64_t code, std::string description);
/// The format with its first "%@" replaced by the name.
std::string stringWithName(std::string format, const std::string& name);
/// The last path component of a path.
std::string lastPathComponent(const std::string& path);

}  // namespace od
