// The document of one open image. It owns the image's model (the data bridge) and an
// undo manager shared with it, keeps the core's list of open documents in step, reads
// through the loader bridge and writes every format but the native package through the
// saver bridge, with the flags of each save operation. It asks its own questions for a
// locked file, for an edited file that can only be viewed and before it autosaves a file
// that cannot be written back, ties a mask document to its master, and answers the
// scripting save command. Printing waits for the print support; the native package is
// declined until its writer exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/DocumentModel/ODDocument.h"

namespace od {

class ODImageDocument;
using ODImageDocumentPtr = std::shared_ptr<ODImageDocument>;

/// The arguments of the scripting save command.
struct ODSaveScriptCommand {
  /// "File": the destination; none writes nothing.
  std::optional<std::string> file;
  /// "makeCopy": a save to instead of a save as.
  bool makeCopy = false;
  /// "WWWReady".
  bool wwwReady = false;
  /// "FileType": a four-character code.
  std::optional<std::uint32_t> fileType;
  // The command's error, set by the document.
  int scriptErrorNumber = 0;
  std::string scriptErrorString;
};

class ODImageDocument : public ODDocument {
 public:
  /// The write of a model: path, then the flags save as, copy, only selection,
  /// changed, autosave. The saver bridge unless replaced.
  using DocumentWriter = std::function<bool(ODImageDocumentDataBridge* data, const std::string& path, bool saveAs,
                                            bool copy, bool onlySelection, bool changed, bool autosave)>;
  /// Replaces the writer (an empty one puts the saver bridge back).
  static void setDocumentWriter(DocumentWriter writer);
  /// Makes the windows of a document (the interface installs it; none makes no window).
  using WindowFactory = std::function<ODWindowControllerPtr(ODImageDocument& document)>;
  static void setWindowControllerFactory(WindowFactory factory);

  ODImageDocument();
  ~ODImageDocument() override;

  const std::shared_ptr<ODImageDocumentDataBridge>& documentData() const { return documentData_; }
  /// None for an alpha-channel window: its edits are its master's, kept in the master's
  /// copy, so one picture is one kept item.
  std::string recoveryCopyExtension() const override;
  bool writeRecoveryCopy(const std::string& path) override;
  /// Takes a model: the old one is let go (its undo manager, observation and list
  /// entry), the new one registered, observed and given a new undo manager.
  void setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data);
  bool forceSave() const { return forceSave_; }
  void setForceSave(bool on) { forceSave_ = on; }
  /// Marks the document as a page the scanner just delivered, unchanged since.
  void markAsScannedPage() { scannedChangeCount_ = changeCount(); }
  /// A page from the scanner that the user has not changed since it arrived (its only
  /// unsaved content is the scan itself).
  bool isUnchangedScannedPage() const { return scannedChangeCount_ && *scannedChangeCount_ == changeCount(); }

  ODImageDocumentPtr masterDocument() const;
  ODImageDocumentPtr childMaskDocument() const;
  /// A mask document's edits land in its master's alpha channel: each change done,
  /// undone or redone here is one of the master's too, so the master carries them until
  /// it is saved (the mask itself is never saved and never asks).
  void updateChangeCount(ODDocumentChangeType change) override;
  /// A file exists at the document's path and may not be written.
  bool isLockedGC() const;
  /// A new, edited document holding a copy of the image under a free name from name.
  ODImageDocumentPtr duplicateWithName(const std::string& name);
  /// Code 0: the error of a file that can only be viewed; none for other codes.
  std::optional<ODError> errorInOrdalithDomainWithCode(int code) const;
  void showNotificationsIfNeed();
  /// The scripting save command: 0 on success, -1750 on any failure.
  int handleSaveScriptCommand(ODSaveScriptCommand& command);

  // The document model.
  void makeWindowControllers() override;
  void setDisplayName(const std::string& name) override;
  std::string displayName() const override;
  std::shared_ptr<ODDocument> duplicateAndReturnError(ODError* error) override;
  /// The native type while a duplicate of a file that cannot be written back is made.
  std::string autosavingFileType() const;
  bool readFromURL(const std::string& url, const std::string& type, ODError* error) override;
  bool writeSafelyToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                        ODError* error) override;
  bool writeToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                  const std::string& originalContentsURL, ODError* error) override;
  bool prepareSavePanel(ODSavePanelRequest& request) override;
  std::string fileTypeFromLastRunSavePanel() const override;
  void saveDocument(Completion completion = {}) override;
  void canCloseDocumentWithDelegate(Completion shouldClose) override;
  void close() override;
  bool revertToContentsOfURL(const std::string& url, const std::string& type, ODError* error) override;
  /// The default "ODSupportAutoSave".
  bool autosavesInPlace() const override;
  bool checkAutosavingSafety(ODError* error) override;
  /// The recovery of the view-only error: option 0 ("Duplicate as TIFF") duplicates
  /// the document (its error shown when that fails). Always false: the change that
  /// needed the recovery is undone by the caller either way.
  bool attemptRecoveryFromError(const ODError& error, int optionIndex);
  bool validateUserInterfaceItem(const std::string& action, int tag) override;

 protected:
  void savePanelDidChooseFormat(int formatIndex) override;
  void savePanelDidEnd() override;
  void savePanelDidChooseSaveSelectionMode(int mode) override { saveSelectionMode_ = mode; }
  bool lastWriteWasPartial() const override { return lastWriteWasSelection_; }

 private:
  /// Whether a layered picture may be written as a file of the type: yes when the type
  /// keeps layers or the user said not to ask again, else the user's answer to the
  /// question whether to flatten.
  bool mayFlattenLayersInto(const std::string& type);
  /// Whether a one-layer picture may be written over its own file when that file is a
  /// Photoshop document of several layers: the user's answer (the same "do not ask
  /// again" as above).
  bool mayWriteOverLayersOf(const std::string& url, const std::string& originalContentsURL);
  /// Asks the flatten question (the default button set, Cancel and "Do not ask again"
  /// added); the user's yes.
  bool askAboutFlattening(ODAlertRequest& question);
  /// Whether the picture's IPTC fields may be left out of a file of the type, which has
  /// no place for them: true when the type keeps them, the picture has none, or the
  /// user says to save without them.
  bool mayLeaveOutMetadataOf(const std::string& type);
  /// Whether the picture has IPTC fields that a file of the type has no place for.
  bool losesIPTCFieldsIn(const std::string& type) const;
  /// A script's save that would lose them: -1750 and the text saying why.
  int refuseScriptSaveLosingIPTC(ODSaveScriptCommand& command);
  // The save panel accessory's selection mode while its save runs (1: only the selection).
  int saveSelectionMode_ = 0;
  // The last write held only the selection.
  bool lastWriteWasSelection_ = false;
  /// The open image document whose model is data; none for none.
  static ODImageDocumentPtr openDocumentHolding(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  void registerObservers();
  void unregisterObservers();
  void observeBridgeKey(const std::string& key);
  /// Unlinks a mask child from this document and closes it.
  void closeChildMask();
  void revertToFile();

  bool forceSave_ = false;
  std::optional<int> scannedChangeCount_;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  bool inDuplicate_ = false;
  std::string privateDisplayName_;
  bool skipErrorWhileLoadingFile_ = false;
  bool skipErrorWhileSavingFile_ = false;
  std::vector<ODImageDocumentDataBridge::Token> observerTokens_;
};

/// The save-format index of a four-character file type; 0 when no format has it.
int saveFormatIndexForFileType(std::uint32_t fileType);

}  // namespace od
