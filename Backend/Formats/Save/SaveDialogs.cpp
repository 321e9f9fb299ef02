/*
 * Routes each question to whichever implementer is registered for its group and supplies a fixed
 * answer when there is none. A request passes through groupKeyForRequest to a key, through the
 * registry map to an implementer, and through respondsToRequest to a check that the member is set;
 * only then is the member called. The free functions at the end reduce the raw answer codes to
 * what their callers need. They all use the one shared manager, so registration has to come before
 * the first question that should reach a user.
 */
#include "Backend/Formats/Save/SaveDialogs.h"

#include <cstring>

#include "Backend/Utils/Files/FileReferences.h"

namespace od {

// Built on the first call and kept until the process ends; the private constructor leaves this as
// the way to get a manager.
ODBExternalDialogManager& ODBExternalDialogManager::sharedInstance() {
  static ODBExternalDialogManager manager;
  return manager;
}

const char* groupKeyForRequest(ODBExternalDialogRequest request) {
  using R = ODBExternalDialogRequest;
  switch (request) {
    case R::FileExists:
    case R::MovieExport:
    case R::FormatOption:
      return kODBExternalDialogExportId;
    case R::PrepareJPEGRotation:
      return kODBExternalDialogPrepareActionId;
    case R::MovieToMovieSettings:
      return kODBExternalDialogMovieToMovieSettingsId;
    case R::AssignColorProfile:
    case R::SaveForWebOpen:
      return kODBExternalDialogOtherId;
    // The import requests are not listed, so a new request lands in the import group unless it
    // gets a case of its own.
    default:
      return kODBExternalDialogImportId;
  }
}

// Each case must name the member that the manager's method of the same request calls. A mismatch
// would let an empty std::function through, and calling one throws std::bad_function_call.
bool ODBExternalDialogImplementer::respondsToRequest(ODBExternalDialogRequest request) const {
  using R = ODBExternalDialogRequest;
  switch (request) {
    case R::PDFImport: return bool(showPDFImportDialog);
    case R::ECWImport: return bool(showECWImportDialog);
    case R::PluginRequiredImport: return bool(showPluginRequiredImportDialog);
    case R::RAWImport: return bool(showRAWImportDialog);
    case R::DICOMImport: return bool(showDICOMImportDialog);
    case R::UnknownFileFormat: return bool(showUnknownFileFormatDialog);
    case R::UnknownRAWImport: return bool(showUnknownRAWImportDialog);
    case R::YUVImport: return bool(showYUVImportDialog);
    case R::ClipboardImport: return bool(showClipboardImportDialog);
    case R::FileExists: return bool(showFileExistsDialog);
    case R::MovieExport: return bool(showMovieExportDialog);
    case R::FormatOption: return bool(showFormatOptionDialog);
    case R::PrepareJPEGRotation: return bool(showPrepareJPEGRotationDialog);
    case R::MovieToMovieSettings: return bool(showMovieToMovieSettingsDialog);
    case R::AssignColorProfile: return bool(showAssignColorProfileDialog);
    case R::SaveForWebOpen: return bool(showSaveForWebOpenDialog);
  }
  // Reached only by a value that is no enumerator. Without a default label, compilers can warn
  // when a new request has no case.
  return false;
}

// Registering under a used key replaces the whole implementer and does not merge members, so one
// object has to carry all the answers of its group. The same object may be stored under several
// keys.
void ODBExternalDialogManager::setImplementer(ODBExternalDialogImplementerPtr implementer, const std::string& key) {
  if (!implementer) {
    removeImplementerForKey(key);
    return;
  }
  implementers_[key] = std::move(implementer);
}

ODBExternalDialogImplementerPtr ODBExternalDialogManager::implementerForKey(const std::string& key) const {
  // find, unlike operator[], adds no empty entry for an unknown key.
  auto it = implementers_.find(key);
  return it == implementers_.end() ? nullptr : it->second;
}

void ODBExternalDialogManager::removeImplementerForKey(const std::string& key) { implementers_.erase(key); }

// Null covers both an unregistered key and an implementer whose member for this request is unset;
// callers cannot tell them apart.
ODBExternalDialogImplementerPtr ODBExternalDialogManager::findImplementerForSelector(ODBExternalDialogRequest request,
                                                                                     const std::string& key) const {
  ODBExternalDialogImplementerPtr implementer = implementerForKey(key);
  return implementer && implementer->respondsToRequest(request) ? implementer : nullptr;
}

ODBExternalDialogImplementerPtr ODBExternalDialogManager::findImplementer(ODBExternalDialogRequest request) const {
  return findImplementerForSelector(request, groupKeyForRequest(request));
}

// Each request holds its implementer for the call, so one that unregisters while its
// dialog runs stays alive until it has answered.
SInt64 ODBExternalDialogManager::showPDFImportDialog() const {
  auto i = findImplementer(ODBExternalDialogRequest::PDFImport);
  // The unanswered default equals the cancel code, so without an interface the import reads as
  // cancelled.
  return i ? i->showPDFImportDialog() : 2;
}

SInt64 ODBExternalDialogManager::showECWImportDialog(const FSRef* file, SInt64 fileType, SInt64 width, SInt64 height,
                                                     bool isGrayscale, SInt64* downsample, SInt64* cropLeft,
                                                     SInt64* cropRight, SInt64* cropTop, SInt64* cropBottom) const {
  auto i = findImplementer(ODBExternalDialogRequest::ECWImport);
  // 0 is neither accept (1) nor cancel (2), so a caller can recognise that nobody answered. The
  // downsample and crop values then stay as the caller set them, which means they need sensible
  // values before the call.
  return i ? i->showECWImportDialog(file, fileType, width, height, isGrayscale, downsample, cropLeft, cropRight,
                                    cropTop, cropBottom)
           : 0;
}

SInt64 ODBExternalDialogManager::showPluginRequiredImportDialog(const std::string& fileName) const {
  auto i = findImplementer(ODBExternalDialogRequest::PluginRequiredImport);
  return i ? i->showPluginRequiredImportDialog(fileName) : 2;
}

int ODBExternalDialogManager::showRAWImportDialog(const RawImportDialogRecord& record, SInt64 exifWidth,
                                                  SInt64 exifHeight) const {
  auto i = findImplementer(ODBExternalDialogRequest::RAWImport);
  // 0 differs from the cancel code 2, so an unanswered question does not read as a refusal.
  return i ? i->showRAWImportDialog(record, exifWidth, exifHeight) : 0;
}

int ODBExternalDialogManager::showDICOMImportDialog(int mode, SInt32 windowCenterFile, SInt32 windowWidthFile,
                                                    double windowCenterOpen, double windowWidthOpen,
                                                    DICOMPreviewRecord* record, ODDocumentData* document,
                                                    bool* useDefault, bool* useEntered) const {
  auto i = findImplementer(ODBExternalDialogRequest::DICOMImport);
  // Unanswered, this gives the code that cancels the open, and neither useDefault nor useEntered
  // is written.
  return i ? i->showDICOMImportDialog(mode, windowCenterFile, windowWidthFile, windowCenterOpen, windowWidthOpen, record,
                                      document, useDefault, useEntered)
           : 2;
}

SInt64 ODBExternalDialogManager::showUnknownFileFormatDialog(const std::string& fileName, const UInt8* data,
                                                             SInt64 length) const {
  auto i = findImplementer(ODBExternalDialogRequest::UnknownFileFormat);
  return i ? i->showUnknownFileFormatDialog(fileName, data, length) : 2;
}

SInt64 ODBExternalDialogManager::showUnknownRAWImportDialog(RawImportRecord* record) const {
  auto i = findImplementer(ODBExternalDialogRequest::UnknownRAWImport);
  return i ? i->showUnknownRAWImportDialog(record) : 2;
}

SInt64 ODBExternalDialogManager::showYUVImportDialog(SInt64 width, SInt64 kind, SInt64 fileLength, SInt64* imageWidth,
                                                     SInt64* imageHeight) const {
  auto i = findImplementer(ODBExternalDialogRequest::YUVImport);
  // imageWidth and imageHeight are written by the implementer alone; with the default 2 they hold
  // what the caller put there.
  return i ? i->showYUVImportDialog(width, kind, fileLength, imageWidth, imageHeight) : 2;
}

SInt64 ODBExternalDialogManager::showClipboardImportDialog(const std::vector<CGImageRef>& images) const {
  auto i = findImplementer(ODBExternalDialogRequest::ClipboardImport);
  return i ? i->showClipboardImportDialog(images) : 2;
}

SInt64 ODBExternalDialogManager::showFileExistsDialog(const std::string& fileURL,
                                                      std::string* correctedFileName) const {
  auto i = findImplementer(ODBExternalDialogRequest::FileExists);
  // The default 0 is distinct from cancel (2), and correctedFileName keeps the name passed in.
  return i ? i->showFileExistsDialog(fileURL, correctedFileName) : 0;
}

SInt32 ODBExternalDialogManager::showMovieExportDialog(SInt32 value, bool allowsStillImage) const {
  auto i = findImplementer(ODBExternalDialogRequest::MovieExport);
  return i ? i->showMovieExportDialog(value, allowsStillImage) : 0;
}

bool ODBExternalDialogManager::showFormatOptionDialog(const std::shared_ptr<ODImageDocumentData>& document,
                                                      SInt32 formatType, bool isGlobal, bool isForSelection) const {
  auto i = findImplementer(ODBExternalDialogRequest::FormatOption);
  // false stands for a declined dialog and for a missing one; canShowFormatOptionsDialog tells the
  // two apart beforehand.
  return i ? i->showFormatOptionDialog(document, formatType, isGlobal, isForSelection) : false;
}

int ODBExternalDialogManager::showPrepareJPEGRotationDialog() const {
  auto i = findImplementer(ODBExternalDialogRequest::PrepareJPEGRotation);
  return i ? i->showPrepareJPEGRotationDialog() : 2;
}

int ODBExternalDialogManager::showMovieToMovieSettingsDialog() const {
  auto i = findImplementer(ODBExternalDialogRequest::MovieToMovieSettings);
  return i ? i->showMovieToMovieSettingsDialog() : 0;
}

void ODBExternalDialogManager::showAssignColorProfileDialog(ODDocumentData* document) const {
  // The request has no result, so a caller gets no sign of whether anyone handled it.
  if (auto i = findImplementer(ODBExternalDialogRequest::AssignColorProfile)) i->showAssignColorProfileDialog(document);
}

SInt32 ODBExternalDialogManager::showSaveForWebOpenDialog(const std::string& fileName,
                                                          ODOrderedDictionary& result) const {
  auto i = findImplementer(ODBExternalDialogRequest::SaveForWebOpen);
  // Without an answerer the dictionary comes back as it was passed, so its contents count only
  // when the result is 1.
  return i ? i->showSaveForWebOpenDialog(fileName, result) : 0;
}

// Only looks the implementer up; no dialog opens.
bool canShowFormatOptionsDialog() {
  return bool(ODBExternalDialogManager::sharedInstance().findImplementer(ODBExternalDialogRequest::FormatOption));
}

bool showFormatOptionsDialog(ODDocumentData* document, SInt32 formatIndex, bool isGlobal, bool forSelection) {
  if (!document) return false;
  // The dialog receives the document's shared image data object, not the document pointer, which
  // is why a null document is turned away first.
  return ODBExternalDialogManager::sharedInstance().showFormatOptionDialog(document->imageDataBackRef(), formatIndex,
                                                                           isGlobal, forSelection);
}

int askJPEGRotationPreparation() {
  const int answer = ODBExternalDialogManager::sharedInstance().showPrepareJPEGRotationDialog();
  // Folds any unexpected code into 2, which leaves the file unrotated: 1 and 3 pass through, while
  // 0 or 5 becomes 2.
  return answer == 1 || answer == 3 ? answer : 2;
}

// Only 1 confirms; the unanswered 0 and every other code end as false.
bool askMovieToMovieSettings() { return ODBExternalDialogManager::sharedInstance().showMovieToMovieSettingsDialog() == 1; }

bool showMovieExportDialog(SInt32 value, bool allowStillImage) {
  return ODBExternalDialogManager::sharedInstance().showMovieExportDialog(value, allowStillImage) == 1;
}

// All four pointers must be valid, since uniValid is read before the dialog and the others are
// read or written without a test.
bool chooseSaveForWebFileName(FSRef* outFolder, std::string* fileName, HFSUniStr255* uniName, SInt64* uniValid) {
  const auto& manager = ODBExternalDialogManager::sharedInstance();
  // Asked separately so that nothing is read or prepared when no panel can appear.
  if (!manager.findImplementer(ODBExternalDialogRequest::SaveForWebOpen)) return false;
  // A copy, taken before the panel runs; uniName itself is overwritten further down.
  const std::string current = *uniValid ? createCFStringFromHFSUniStr(uniName) : *fileName;
  auto result = ODOrderedDictionary::dictionary();
  // Every write to the caller's variables comes after this test, which is what keeps them
  // unchanged on cancel.
  if (manager.showSaveForWebOpenDialog(current, *result) != 1) return false;
  std::string name;
  // A missing key or a value that is not a string leaves name empty, and the fallback file name is
  // used at the end.
  if (const PropertyValue* v = result->objectForKey("SaveForWebFileName"))
    if (const std::string* text = v->asString()) name = *text;
  if (const PropertyValue* v = result->objectForKey("SaveForWebDialogFileFSRef")) {
    const PropertyValue::Data* bytes = v->asData();
    // The stored bytes must be exactly one FSRef. With any other size, or no such key, outFolder
    // keeps its value while the name is still taken over.
    if (bytes && bytes->size() == sizeof(FSRef)) {
      FSRef chosen{};
      // Copied into a real FSRef, because the byte buffer need not be aligned for one.
      std::memcpy(&chosen, bytes->data(), sizeof chosen);
      // A save panel names a file that does not exist yet: its folder comes from its path.
      const std::string path = POSIXPathOfFSRef(&chosen);
      // "/Web/pic.png" has its last slash at 4 and gives the folder "/Web". For "/pic.png" the
      // slash is at 0 and the cut would be empty, so "/" is used instead.
      const std::size_t slash = path.find_last_of('/');
      // A local target, so a failed conversion cannot leave a half-written outFolder; the parent
      // lookup on the reference is then the fallback.
      FSRef folder{};
      if (slash != std::string::npos &&
          FSRefFromPOSIXPath(slash == 0 ? std::string("/") : path.substr(0, slash), &folder, nullptr) == noErr)
        *outFolder = folder;
      else
        getParentFSRef(&chosen, outFolder);
    }
  }
  copyCFStringToHFSUniStr(name, uniName);
  *uniValid = 1;
  *fileName = name.empty() ? "tmp unicode" : name;
  return true;
}

}  // namespace od
