#include "Controllers/DocumentModel/ODImageDocument.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Photoshop/PSDReader.h"
#include "Backend/Formats/SaveRoutine/FileHoldings.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/SaveFormatTypes.h"
#include "Bridge/Alerts/ODBAlertsManager.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/LoadSave/ODSaverBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/AppCore/ODBridge.h"
#include "Bridge/DataBridge/ODDataBridgeStandIns.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODSaveFormats.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

constexpr const char* kImportCanceled = "ODImportDialogWasCanceledNotification";
constexpr const char* kExportCanceled = "ODExportDialogWasCanceledNotification";
constexpr const char* kCustomErrorDomain = "ODCustomErrorDomain";

ODImageDocument::DocumentWriter& writerSlot() {
  static ODImageDocument::DocumentWriter writer;
  return writer;
}

ODImageDocument::WindowFactory& factorySlot() {
  static ODImageDocument::WindowFactory factory;
  return factory;
}

UserDefaults& imageDefaults() { return UserDefaults::standardUserDefaults(); }

/// Observes a named notification for the life of the object.
class NotificationScope {
 public:
  NotificationScope(const char* name, std::function<void()> action) {
    token_ = ODNotificationCenter::defaultCenter().addObserver(
        name, [action = std::move(action)](const std::string&, ODNotificationCenter::Sender) { action(); });
  }
  ~NotificationScope() { ODNotificationCenter::defaultCenter().removeObserver(token_); }
  NotificationScope(const NotificationScope&) = delete;
  NotificationScope& operator=(const NotificationScope&) = delete;

 private:
  ODNotificationCenter::Token token_ = 0;
};

bool isNativeType(const std::string& type) { return type == kODNativeDocumentType; }

}  // namespace

void ODImageDocument::setDocumentWriter(DocumentWriter writer) { writerSlot() = std::move(writer); }
void ODImageDocument::setWindowControllerFactory(WindowFactory factory) { factorySlot() = std::move(factory); }

int saveFormatIndexForFileType(std::uint32_t fileType) {
  for (SInt32 index = 1; index <= 92; ++index)
    if (const auto type = fileTypeOfSaveFormat(index); type && *type == fileType) return index;
  return 0;
}

ODImageDocument::ODImageDocument() = default;

ODImageDocument::~ODImageDocument() { setDocumentData(nullptr); }

// ---- The model ------------------------------------------------------------------------

void ODImageDocument::setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> data) {
  if (data == documentData_) return;
  inDuplicate_ = false;
  if (documentData_) {
    documentData_->setUndoManager(nullptr);
    unregisterObservers();
    ODDocumentControllerBridge::removeDocument(documentData_.get());
  }
  documentData_ = std::move(data);
  if (documentData_) {
    documentData_.get()->setImageDisplayName(displayName());
    ODDocumentControllerBridge::addDocument(documentData_.get());
  }
  for (const auto& w : std::vector<ODWindowControllerPtr>(windowControllers())) w->updateDocumentData();
  registerObservers();
  if (undoManager()) undoManager()->setChangeObserver(nullptr);
  setUndoManager(documentData_ ? std::make_shared<ODUndoManager>() : nullptr);
  if (!documentData_) return;
  documentData_->setUndoManager(undoManagerRef());
  // Every step the manager keeps is an unsaved change, and undoing it takes the change
  // back: the edited mark, Revert and the close and quit questions follow the edits.
  // The document owns the manager, and the observer goes before the manager is replaced.
  undoManager()->setChangeObserver([this](ODUndoChange change) {
    updateChangeCount(documentChangeOf(change));
  });
}

void ODImageDocument::observeBridgeKey(const std::string& key) {
  // A weak reference: the bridge may outlive the document.
  std::weak_ptr<ODDocument> weak = weak_from_this();
  ODImageDocumentDataBridge* observed = documentData_.get();
  observerTokens_.push_back(documentData_->addObserver(key, [weak, observed](const std::string& k, KeyValueChange c) {
    if (c != KeyValueChange::didChange) return;
    auto self = std::static_pointer_cast<ODImageDocument>(weak.lock());
    if (!self || self->documentData_.get() != observed) return;
    if (k == "changeCount") {
      self->updateChangeCount(kODChangeDone);
    } else if (!observed->hasAlpha()) {
      self->closeChildMask();
    }
  }));
}

void ODImageDocument::registerObservers() {
  if (!documentData_) return;
  for (const char* key : {"changeCount", "imageContext", "imageColorSpace"}) observeBridgeKey(key);
}

void ODImageDocument::unregisterObservers() {
  if (!documentData_) return;
  for (auto token : observerTokens_) documentData_->removeObserver(token);
  observerTokens_.clear();
}

ODImageDocumentPtr ODImageDocument::openDocumentHolding(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
  auto* controller = ODBaseDocumentController::sharedDocumentController();
  if (!data || !controller) return nullptr;
  for (const auto& d : controller->documents())
    if (auto image = std::dynamic_pointer_cast<ODImageDocument>(d); image && image->documentData_ == data) return image;
  return nullptr;
}

std::string ODImageDocument::recoveryCopyExtension() const {
  const ODImageDocumentPtr master = masterDocument();
  return master && master.get() != this ? std::string() : std::string("tiff");
}

ODImageDocumentPtr ODImageDocument::masterDocument() const {
  return documentData_ ? openDocumentHolding(documentData_->masterDocumentData()) : nullptr;
}

void ODImageDocument::updateChangeCount(ODDocumentChangeType change) {
  ODDocument::updateChangeCount(change);
  if (change == kODChangeCleared) return;
  if (ODImageDocumentPtr master = masterDocument(); master && master.get() != this) master->updateChangeCount(change);
}

ODImageDocumentPtr ODImageDocument::childMaskDocument() const {
  return documentData_ ? openDocumentHolding(documentData_->childMaskDocumentData()) : nullptr;
}

void ODImageDocument::closeChildMask() {
  ODImageDocumentPtr child = childMaskDocument();
  if (!child) return;
  if (child->documentData_) child->documentData_->setMasterDocumentData(nullptr);
  documentData_->setChildMaskDocumentData(nullptr);
  child->close();
}

bool ODImageDocument::isLockedGC() const {
  std::error_code ec;
  if (fileURL().empty() || !std::filesystem::exists(fileURL(), ec)) return false;
  // A file the user locked (no write permission for its owner) counts as locked even
  // for a user the system would let write it anyway.
  FSRef ref;
  if (FSRefFromPOSIXPath(fileURL(), &ref) == noErr && checkFSRefWritable(&ref) != noErr) return true;
  return access(fileURL().c_str(), W_OK) != 0;
}

// ---- Names and windows ----------------------------------------------------------------

void ODImageDocument::makeWindowControllers() {
  if (!factorySlot()) return;
  if (ODWindowControllerPtr window = factorySlot()(*this)) addWindowController(window);
}

void ODImageDocument::setDisplayName(const std::string& name) {
  ODDocument::setDisplayName(name);
  if (documentData_) documentData_.get()->setImageDisplayName(name);
  privateDisplayName_ = name;
}

std::string ODImageDocument::displayName() const {
  if (fileURL().empty() && !privateDisplayName_.empty()) return privateDisplayName_;
  return ODDocument::displayName();
}

// ---- Duplicates -----------------------------------------------------------------------

ODImageDocumentPtr ODImageDocument::duplicateWithName(const std::string& name) {
  auto* controller = ODDocumentController::sharedDocumentController();
  if (!controller) return nullptr;
  return controller->addNewImageDocument(ODLoaderBridge::duplicateDocumentData(documentData_.get(), name),
                                         controller->availableDocumentNameForBaseName(name),
                                         ODNewDocumentOrigin::duplicate);
}

std::shared_ptr<ODDocument> ODImageDocument::duplicateAndReturnError(ODError* error) {
  inDuplicate_ = true;
  auto copy = duplicateWithName(displayName());
  inDuplicate_ = false;
  if (!copy && error) *error = makeCocoaError(kNSFileWriteUnknownError, "The document could not be duplicated.");
  return copy;
}

std::string ODImageDocument::autosavingFileType() const {
  if (inDuplicate_ && documentData_ && !documentData_->canSaveToFile()) return kODNativeDocumentType;
  return fileType();
}

// ---- Reading --------------------------------------------------------------------------

bool ODImageDocument::readFromURL(const std::string& url, const std::string&, ODError* error) {
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::int64_t code = 0;
  bool skipDialogs = true;
  {
    skipErrorWhileLoadingFile_ = false;
    NotificationScope imports(kImportCanceled, [this] { skipErrorWhileLoadingFile_ = true; });
    std::int32_t format = 1;
    if (auto* controller = ODDocumentController::sharedDocumentController()) {
      skipDialogs = controller->skipsOpenDialogs();
      format = controller->openFormatType();
    }
    data = ODLoaderBridge::documentDataForURL(url, format, &code, skipDialogs);
    if (data) {
      setDocumentData(data);
    } else if (error) {
      // A load that put its own message before the user (a reader's refusal, a damaged
      // file) has told them why: no second, vaguer alert follows it.
      const bool told =
          !skipDialogs && ODBAlertsManager::sharedInstance().lastAlertResult() != ODBAlertsManager::kNone;
      const std::int64_t reported = skipErrorWhileLoadingFile_ || told ? kNSUserCancelledError
                                    : code == kNSUserCancelledError ? kNSUserCancelledError
                                                                     : kNSFileReadUnknownError;
      *error = makeCocoaError(reported, stringWithName("The document \"%@\" couldn't be opened.", lastPathComponent(url)));
    }
  }
  if (documentData_ && data && !skipDialogs) {
    std::weak_ptr<ODDocument> weak = weak_from_this();
    performOnMainThread([weak] {
      if (auto self = std::static_pointer_cast<ODImageDocument>(weak.lock())) self->showNotificationsIfNeed();
    });
  }
  return data != nullptr;
}

void ODImageDocument::showNotificationsIfNeed() {
  if (documentData_) documentData_->showNotificationsIfNeed();
}

// ---- Writing --------------------------------------------------------------------------

namespace {

// Whether a file of the type keeps the layers of a layered picture: the package does, a
// Photoshop file when it is set to store them; every other format holds one picture.
bool typeKeepsLayers(const std::string& type) {
  if (isNativeType(type)) return true;
  std::string lower = type;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return (lower == "psd" || lower == "8bps") && imageDefaults().boolForKey("ODSavePSDStoreLayers");
}

}  // namespace

bool ODImageDocument::mayFlattenLayersInto(const std::string& type) {
  if (typeKeepsLayers(type) || imageDefaults().boolForKey("ODSaveFlattenLayersWithoutAsking")) return true;
  ODAlertRequest question;
  question.message = "Flatten the layers?";
  question.informative =
      "The image has several layers, and the chosen format keeps only one. The file will hold the layers flattened "
      "into one picture; the window keeps its layers.";
  question.defaultButton = "Flatten";
  return askAboutFlattening(question);
}

bool ODImageDocument::mayWriteOverLayersOf(const std::string& url, const std::string& originalContentsURL) {
  if (originalContentsURL.empty() || imageDefaults().boolForKey("ODSaveFlattenLayersWithoutAsking")) return true;
  std::error_code ec;
  if (!std::filesystem::equivalent(url, originalContentsURL, ec) || ec) return true;
  const SInt32 layers = psdLayerRecordCountOfFile(url);
  if (layers < 2) return true;
  ODAlertRequest question;
  question.message = "Flatten the layers?";
  question.informative = stringWithName("The file \u201C%@\u201D holds several layers, and the window shows them as one "
                                        "picture. Saving writes that one picture over the layers. To open the layers, "
                                        "choose Layers for Photoshop files in the Open preferences.",
                                        lastPathComponent(url));
  question.defaultButton = "Save";
  return askAboutFlattening(question);
}

namespace {

// Whether a file of the type holds the picture's IPTC fields (as IIM or in its XMP):
// the package, JPEG, TIFF, Photoshop, PNG, WebP and JPEG 2000 do; GIF, BMP, the netpbm
// formats and the others have no place for them.
bool typeKeepsIPTC(const std::string& type) {
  if (isNativeType(type)) return true;
  std::string lower = type;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const char* const kKeeping[] = {"jpg", "jpeg", "jpe", "jfif", "tif", "tiff", "psd", "8bps", "png",
                                         "webp", "jp2", "j2k", "jpx", "jpf", "j2c"};
  return std::any_of(std::begin(kKeeping), std::end(kKeeping), [&](const char* t) { return lower == t; });
}

}  // namespace

bool ODImageDocument::losesIPTCFieldsIn(const std::string& type) const {
  if (typeKeepsIPTC(type) || !documentData_ || !documentData_->docData()) return false;
  const T_IPTCRecS* rec = documentData_->docData()->bildPtr()->IPTCPtr;
  char text[256];
  for (int index = 0; index <= 36 && rec; ++index)
    if (getIPTCFieldText(rec, index, text, sizeof text)) return true;
  return false;
}

bool ODImageDocument::mayLeaveOutMetadataOf(const std::string& type) {
  if (!losesIPTCFieldsIn(type)) return true;
  ODAlertRequest question;
  question.message = "Save without the IPTC fields?";
  question.informative =
      "The chosen format has no place for IPTC fields: the file will hold the picture without its caption, keywords "
      "and the other IPTC and XMP fields; the window keeps them. Save as JPEG, TIFF or PNG to keep them.";
  question.defaultButton = "Save";
  question.alternateButton = "Cancel";
  question.hostWindow = hostWindow();
  return interfaceServices().alert(question) == kODAlertDefaultReturn;
}

bool ODImageDocument::askAboutFlattening(ODAlertRequest& question) {
  question.alternateButton = "Cancel";
  question.checkboxTitle = "Do not ask again";
  bool dontAsk = false;
  question.checked = &dontAsk;
  question.hostWindow = hostWindow();
  if (interfaceServices().alert(question) != kODAlertDefaultReturn) return false;
  if (dontAsk) imageDefaults().setBool(true, "ODSaveFlattenLayersWithoutAsking");
  return true;
}

bool ODImageDocument::writeSafelyToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                                       ODError* error) {
  if (isNativeType(type)) return ODDocument::writeSafelyToURL(url, type, operation, error);
  if (!writeToURL(url, type, operation, fileURL(), error)) return false;
  if (!lastWriteWasSelection_ && (operation == kODSaveAsOperation || operation == kODAutosaveAsOperation)) {
    setFileURL(url);
    if (documentData_) documentData_->setFileURL(url);
  }
  return true;
}

bool ODImageDocument::writeToURL(const std::string& url, const std::string& type, ODSaveOperationType operation,
                                 const std::string& originalContentsURL, ODError* error) {
  lastWriteWasSelection_ = false;
  if (!documentData_) {
    if (error) *error = makeCocoaError(kNSFileWriteUnknownError, "Cannot write to file");
    return false;
  }
  // The text being edited belongs in the file: the window stores it first.
  for (const ODWindowControllerPtr& controller : windowControllers()) controller->prepareDocumentForSaving();
  if (isNativeType(type)) {
    // The native document asks nothing: the save's last look comes before its write.
    if (!checkBeforeWrite().empty()) {
      if (error) *error = makeCocoaError(kNSFileWriteUnknownError, "Cannot write to file");
      return false;
    }
    const OSErr err = documentData_->writeToFileWrapper(url);
    writeIsOver();
    if (err != noErr && error)
      *error = makeCocoaError(kNSFileWriteUnknownError,
                              stringWithName("The document \"%@\" could not be saved.", lastPathComponent(url)));
    return err == noErr;
  }
  ODImageDocumentDataBridge* data = documentData_.get();
  const int op = operation;
  // Layers are never flattened into a file without the user's word (an autosave, which
  // nobody watches, writes the flattened picture beside the document as before).
  const bool isAutosave = op == 3 || op == 4 || op == 5;
  // Nor are the IPTC fields left out without it.
  const bool allowed = isAutosave || ((data->isOneLayerImage() ? mayWriteOverLayersOf(url, originalContentsURL)
                                                               : mayFlattenLayersInto(type)) &&
                                      mayLeaveOutMetadataOf(type));
  if (!allowed) {
    if (error) *error = makeCocoaError(kNSUserCancelledError, "Cannot write to file");
    return false;
  }
  bool saveAs = true;
  if (!originalContentsURL.empty() && (op == 0 || op == 3 || op == 4) && !forceSave_) saveAs = false;
  // The save panel's accessory chose to save only the selection.
  const bool onlySelection = saveSelectionMode_ == 1 && data && data->selectedRegion() != nullptr;
  lastWriteWasSelection_ = onlySelection;
  const bool copy = op == 2 || op == 3;
  const bool autosave = op == 3 || op == 4 || op == 5;
  const bool changed = isDocumentEdited();

  if (saveAs && !autosave)
    imageDefaults().setObject(PropertyValue(std::filesystem::path(url).parent_path().string()), "ODLastSaveFolderPath");

  NotificationScope exports(kExportCanceled, [this] { skipErrorWhileSavingFile_ = true; });
  ODBAlertsManager::sharedInstance().resetLastResults();

  // An autosave elsewhere in another type writes that type's format for the while.
  bool formatChanged = false;
  const OSType keptFormat = data->fileFormat();
  if (op == kODAutosaveElsewhereOperation && type != fileType()) {
    if (auto format = saveFormatForFileName("x." + type)) {
      if (auto osType = fileTypeOfSaveFormat(format->index)) {
        data->setFileFormat(*osType);
        formatChanged = true;
      }
    }
  }

  skipErrorWhileSavingFile_ = false;
  const std::uint64_t keptLayer = data ? data->currentLayerIndex() : 0;
  // A layered image is written from a temporary layer of all layers merged. Without
  // it nothing is written: the current layer alone is not the picture, and the
  // layers stay as they are (only a layer the merge added is ever taken away).
  bool merged = false;
  bool unwritable = false;
  const bool layered = data && !data->isOneLayerImage();

  // Typed texts the window still holds as objects go into the file, and stay editable
  // objects in the window. The window shows them above every layer: on a layered image
  // they are drawn into a layer of their own on top (a format that keeps layers writes it
  // as one, the merged picture holds it), on one layer into its pixels, which are kept
  // and put back afterwards.
  CGImageRef keptImage = nullptr;
  std::shared_ptr<ODBitmapLayer> textLayer;
  bool textsDrawn = false;
  ODDocumentWindowController* window = windowControllers().empty() ? nullptr : windowControllers().front().get();
  const bool texts = window && window->hasTextToFlatten();
  if (texts) {
    if (layered)
      textLayer = ODSaverBridge::addTopLayerForTexts(data);
    else
      keptImage = ODSaverBridge::copyImageOfDocumentData(data);
    if (textLayer || keptImage) {
      window->flattenAllTexts();
      textsDrawn = true;
    } else {
      // Without a layer or a copy the texts could not be taken out of the pixels again.
      unwritable = true;
    }
  }

  if (layered && !unwritable) {
    merged = ODSaverBridge::mergeAllLayersOfDocumentDataIntoNewCurrentLayer(data);
    unwritable = !merged;
  }

  // A save over the document's own JPEG whose pixels nobody changed writes only the
  // metadata into the file: encoding the picture again would lose quality and change its
  // subsampling, resolution and segments. Only while the file is the one the document
  // read or last wrote: another program's file gets the whole picture, as the user said.
  std::optional<bool> metadataOnly;
  if (op == kODSaveOperation && !saveAs && !onlySelection && !texts && !layered && !unwritable && isOwnFile(url) &&
      !fileChangedOnDisk())
    // Its last look (and the file's lock) comes only once it is known to write the metadata
    // alone: a picture written whole asks for its format's options first, with no lock held.
    metadataOnly = ODSaverBridge::writeOnlyChangedMetadata(data, url);
  // A picture written whole over the file it came from keeps what that file held (the
  // save's own rule, see KeepWhatFileHolds): when the save refuses, nothing is written,
  // the user is told why, and the window keeps its changes.
  HoldingsRefusalNote refusalNote;
  refusalNote.trustOwnWrites();
  // A picture of one layer goes over a layered file only as the user agreed above.
  if (data->isOneLayerImage()) refusalNote.allowFlattening();
  const DocumentWriter& writer = writerSlot();
  const bool written = metadataOnly ? *metadataOnly
                       : unwritable ? false
                       : writer     ? writer(data, url, saveAs, copy, onlySelection, changed, autosave)
                                    : ODSaverBridge::writeDocumentData(data, url, saveAs, copy, onlySelection,
                                                                       changed, autosave);
  // Written or not, the file is let go before anything is told.
  writeIsOver();
  if (!written && !refusalNote.reason().empty()) {
    std::string why = refusalNote.reason();
    why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
    ODAlertRequest refusal;
    refusal.message = stringWithName("The file \u201C%@\u201D was not saved.", lastPathComponent(url));
    refusal.informative = why + ". The file was left as it was, and the window keeps its changes; choose Save As to "
                                "write the picture in another file.";
    refusal.defaultButton = "OK";
    refusal.hostWindow = hostWindow();
    interfaceServices().alert(refusal);
    skipErrorWhileSavingFile_ = true;
  }

  if (formatChanged && type != fileType()) data->setFileFormat(keptFormat);

  // The original is the picture a selection save took a part of: it stays.
  if (written && saveAs && !autosave && !onlySelection && imageDefaults().boolForKey("ODShouldDeleteOriginalAfterSave") &&
      !originalContentsURL.empty() && originalContentsURL != url) {
    std::error_code ec;
    FSRef original;
    if (std::filesystem::exists(originalContentsURL, ec) && !std::filesystem::equivalent(originalContentsURL, url, ec) &&
        FSRefFromPOSIXPath(originalContentsURL, &original) == noErr)
      moveFSRefToTrash(&original);
  }

  if (keptImage) {
    ODSaverBridge::restoreImage(keptImage, data);
    CGImageRelease(keptImage);
  }
  if (merged) ODSaverBridge::deleteTmpLayerOfDocumentData(data, textLayer ? keptLayer + 1 : keptLayer);
  if (textLayer) ODSaverBridge::removeTopLayerOfDocumentData(data, textLayer, keptLayer);
  if (textsDrawn) data->updateImageContextInternal();

  if (!written && error) {
    const bool refused = skipErrorWhileSavingFile_ || ODBAlertsManager::sharedInstance().lastAlertResult() != 0;
    *error = makeCocoaError(refused ? kNSUserCancelledError : kNSFileWriteUnknownError, "Cannot write to file");
  }
  showNotificationsIfNeed();
  return written;
}

// ---- The save panel -------------------------------------------------------------------

bool ODImageDocument::prepareSavePanel(ODSavePanelRequest& request) {
  if (imageDefaults().boolForKey("ODUseLastSaveFolderPath")) {
    if (auto folder = imageDefaults().stringForKey("ODLastSaveFolderPath"); folder && !folder->empty()) {
      request.directory = *folder;
      std::fprintf(stderr, "[OD] Set last folder to: %s\n", folder->c_str());
    }
  }
  request.formatIndex = int(ODUserDefaults::sharedUserDefaults()->integerForKey("lastSaveFileTypeIndex"));
  request.documentData = documentData();
  return true;
}

void ODImageDocument::savePanelDidChooseFormat(int formatIndex) {
  ODUserDefaults::sharedUserDefaults()->setValueForKey(PropertyValue(std::int64_t(formatIndex)), "lastSaveFileTypeIndex");
}

void ODImageDocument::savePanelDidEnd() {
  ODUserDefaults::sharedUserDefaults()->setSplit(0);
  saveSelectionMode_ = 0;
}

std::string ODImageDocument::fileTypeFromLastRunSavePanel() const {
  const int index = int(ODUserDefaults::sharedUserDefaults()->integerForKey("lastSaveFileTypeIndex"));
  if (index == kODNativeSaveFormatIndex) return kODNativeDocumentType;
  if (auto format = saveFormatForIndex(index)) return format->extensions.front();
  return ODDocument::fileTypeFromLastRunSavePanel();
}

// ---- Saving a locked file -------------------------------------------------------------

void ODImageDocument::revertToFile() {
  ODError ignored;
  revertToContentsOfURL(fileURL(), fileType(), &ignored);
}

void ODImageDocument::saveDocument(Completion completion) {
  auto keep = shared_from_this();
  if (savesNothing()) {
    if (completion) completion(this, true);
    return;
  }
  if (documentData_ && !documentData_->canSaveToFile()) {
    saveDocumentAs(std::move(completion));
    return;
  }
  if (!isLockedGC()) {
    ODDocument::saveDocument(std::move(completion));
    return;
  }
  ODAlertRequest question;
  question.message = stringWithName("Document \u201F%@\u201D is locked.", displayName());
  question.informative = "Your changes will not be saved. To save your changes, click Duplicate.";
  question.defaultButton = "Duplicate";
  question.alternateButton = "Discard";
  question.otherButton = "Cancel";
  question.hostWindow = hostWindow();
  switch (interfaceServices().alert(question)) {
    case kODAlertDefaultReturn:
      duplicateWithName(stringWithName("Copy of %@", displayName()));
      revertToFile();
      break;
    case kODAlertAlternateReturn:
      revertToFile();
      break;
    default:
      break;
  }
  if (completion) completion(this, false);
}

// ---- Closing --------------------------------------------------------------------------

void ODImageDocument::canCloseDocumentWithDelegate(Completion shouldClose) {
  auto keep = shared_from_this();
  if (!windowControllers().empty()) {
    if (auto may = windowControllers().front()->canCloseDocument(); may && !*may) {
      if (shouldClose) shouldClose(this, false);
      return;
    }
  }
  // A mask document never asks.
  if (documentData_ && documentData_->masterDocumentData()) updateChangeCount(kODChangeCleared);
  if (autosavesInPlace() || !isDocumentEdited() || fileURL().empty()) {
    ODDocument::canCloseDocumentWithDelegate(std::move(shouldClose));
    return;
  }
  ODAlertRequest question;
  if (documentData_ && !documentData_->canSaveToFile()) {
    question.message = stringWithName("Do you want to save the changes made to the document \u201F%@\u201D?", displayName());
    question.informative = "In its current format, the file is available for viewing only. To save your changes, click Save As.";
    question.alternateButton = "Don't Save";
  } else if (isLockedGC()) {
    question.message = stringWithName("Document \u201F%@\u201D is locked.", displayName());
    question.informative = "Your changes will not be saved. To save your changes, click Save As.";
    question.alternateButton = "Discard";
  } else {
    ODDocument::canCloseDocumentWithDelegate(std::move(shouldClose));
    return;
  }
  question.defaultButton = "Save As...";
  question.otherButton = "Cancel";
  answerCloseQuestion(question, true, std::move(shouldClose));
}

void ODImageDocument::close() {
  if (isClosed()) return;
  auto keep = shared_from_this();
  if (documentData_) {
    if (auto master = documentData_->masterDocumentData()) {
      master->setChildMaskDocumentData(nullptr);
      documentData_->setMasterDocumentData(nullptr);
    }
    closeChildMask();
  }
  ODDocument::close();
  // A closed document leaves the core's list at once, not when its last holder lets go.
  setDocumentData(nullptr);
}

bool ODImageDocument::revertToContentsOfURL(const std::string& url, const std::string& type, ODError* error) {
  if (documentData_) closeChildMask();
  if (!ODDocument::revertToContentsOfURL(url, type, error)) return false;
  if (documentData_) documentData_->updateImageContext();
  return true;
}

// ---- Autosaving -----------------------------------------------------------------------

bool ODImageDocument::autosavesInPlace() const { return imageDefaults().boolForKey("ODSupportAutoSave"); }

std::optional<ODError> ODImageDocument::errorInOrdalithDomainWithCode(int code) const {
  if (code != 0) return std::nullopt;
  ODError e;
  e.domain = kCustomErrorDomain;
  e.code = 1;
  e.localizedDescription = stringWithName("The file \u201C%@\u201D does not support editing.", lastPathComponent(fileURL()));
  e.recoverySuggestion = "This document can be duplicated to a format that supports editing.";
  e.recoveryOptions = {"Duplicate as TIFF", "Undo Change"};
  return e;
}

bool ODImageDocument::checkAutosavingSafety(ODError* error) {
  if (!ODDocument::checkAutosavingSafety(error)) return false;
  if (fileURL().empty() || (documentData_ && documentData_->canSaveToFile())) return true;
  if (error) *error = *errorInOrdalithDomainWithCode(0);
  return false;
}

bool ODImageDocument::attemptRecoveryFromError(const ODError& error, int optionIndex) {
  if (error.domain == kCustomErrorDomain && error.code == 1 && optionIndex == 0) {
    ODError duplicateError;
    if (!duplicateAndReturnError(&duplicateError)) presentError(duplicateError);
  }
  return false;
}

// ---- Validation -----------------------------------------------------------------------

bool ODImageDocument::validateUserInterfaceItem(const std::string& action, int tag) {
  if (!windowControllers().empty())
    if (auto may = windowControllers().front()->canProceedActionWithDocument(); may && !*may) return false;
  const bool isMask = documentData_ && documentData_->masterDocumentData();
  if (action == "saveDocument:") {
    if (isMask) return false;
    return ODDocument::validateUserInterfaceItem(autosavesInPlace() ? action : "saveDocumentAs:", 0);
  }
  if (action == "duplicateDocument:" || action == "renameDocument:" || action == "moveDocument:")
    return !isMask && ODDocument::validateUserInterfaceItem(action, tag);
  // An image prints when it has pixels to print.
  if (action == "printDocument:" || action == "printPreview:") return documentData_ != nullptr;
  if (action == "runPageLayout:") return true;
  return ODDocument::validateUserInterfaceItem(action, tag);
}

// ---- Scripting ------------------------------------------------------------------------

int ODImageDocument::refuseScriptSaveLosingIPTC(ODSaveScriptCommand& command) {
  command.scriptErrorNumber = -1750;
  command.scriptErrorString = stringWithName(
      "The file \u201C%@\u201D was not written: its format has no place for the picture's IPTC fields (caption, "
      "keywords...), which would be lost. Save as JPEG, TIFF or PNG to keep them.",
      lastPathComponent(*command.file));
  return -1750;
}

int ODImageDocument::handleSaveScriptCommand(ODSaveScriptCommand& command) {
  if (!command.file) return 0;
  const ODSaveOperationType operation = command.makeCopy ? kODSaveToOperation : kODSaveAsOperation;
  auto* prefs = ODUserDefaults::sharedUserDefaults();
  prefs->setValueForKey(PropertyValue(std::int64_t(command.wwwReady ? 1 : 0)), "saveReadyForWeb");
  // A script meets no question: a file changed on disk since it was read is refused.
  if (isOwnFile(*command.file) && fileChangedOnDisk()) {
    command.scriptErrorNumber = -1750;
    command.scriptErrorString = stringWithName(
        "The file \u201C%@\u201D was changed by another program since it was opened or saved; it was not written over.",
        displayName());
    return -1750;
  }
  ODError error;
  bool saved = false;
  if (command.fileType) {
    const int index = saveFormatIndexForFileType(*command.fileType);
    if (index == 0) {
      command.scriptErrorNumber = -1703;
      command.scriptErrorString = "Couldn't save specified file type";
      return -1750;
    }
    const std::int64_t kept = prefs->integerForKey("lastSaveFileTypeIndex");
    prefs->setValueForKey(PropertyValue(std::int64_t(index)), "lastSaveFileTypeIndex");
    const auto format = saveFormatForIndex(index);
    const std::string type = format ? format->extensions.front() : fileType();
    // The question a window asks is no script's: a format without a place for the
    // picture's IPTC fields is refused, nothing written.
    if (losesIPTCFieldsIn(type)) {
      prefs->setValueForKey(PropertyValue(kept), "lastSaveFileTypeIndex");
      return refuseScriptSaveLosingIPTC(command);
    }
    saved = saveToURL(*command.file, type, operation, &error);
    prefs->setValueForKey(PropertyValue(kept), "lastSaveFileTypeIndex");
  } else {
    if (losesIPTCFieldsIn(fileType())) return refuseScriptSaveLosingIPTC(command);
    saved = saveToURL(*command.file, fileType(), operation, &error);
  }
  if (!saved) {
    command.scriptErrorNumber = -1750;
    command.scriptErrorString = error.localizedDescription;
    return -1750;
  }
  return 0;
}

bool ODImageDocument::writeRecoveryCopy(const std::string& path) {
  // TIFF, of the save formats' list: every layer and channel the picture has. A copy: the
  // picture keeps its own name and file (a plug-in's notice names it, not the copy).
  return documentData_ && ODSaverBridge::writeDocumentData(documentData_.get(), path, 3, true);
}

}  // namespace od
