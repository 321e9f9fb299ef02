// The questions the core asks the user in the middle of its work (import options,
// unknown formats, an existing file, save options, movie settings, a colour profile,
// the save-for-web destination). The core has no interface of its own: it asks
// ODBExternalDialogManager, a process-wide registry that hands each request to the
// implementer registered under the request's group key. An implementer answers only the
// requests whose member it sets; a request nobody answers gives its fixed default and
// touches none of its outputs, so the core also runs on the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/OrderedDictionary.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct RawImportDialogRecord;
struct DICOMPreviewRecord;
struct RawImportRecord;

/// The five group keys (their spelling is the stored one).
inline constexpr const char* kODBExternalDialogImportId = "ODBExtenalDialogImportId";
inline constexpr const char* kODBExternalDialogExportId = "ODBExtenalDialogExportId";
inline constexpr const char* kODBExternalDialogPrepareActionId = "ODBExtenalDialogPrepareActionId";
inline constexpr const char* kODBExternalDialogMovieToMovieSettingsId = "ODBExtenalDialogMovieToMovieSettingsId";
inline constexpr const char* kODBExternalDialogOtherId = "ODBExtenalDialogOtherId";
inline constexpr const char* kODBExternalDialogGroupKeys[] = {
    kODBExternalDialogImportId, kODBExternalDialogExportId, kODBExternalDialogPrepareActionId,
    kODBExternalDialogMovieToMovieSettingsId, kODBExternalDialogOtherId};

/// The requests, each of one group.
enum class ODBExternalDialogRequest {
  PDFImport,
  ECWImport,
  PluginRequiredImport,
  RAWImport,
  DICOMImport,
  UnknownFileFormat,
  UnknownRAWImport,
  YUVImport,
  ClipboardImport,
  FileExists,
  MovieExport,
  FormatOption,
  PrepareJPEGRotation,
  MovieToMovieSettings,
  AssignColorProfile,
  SaveForWebOpen,
};
/// The group key a request is looked up under.
const char* groupKeyForRequest(ODBExternalDialogRequest request);

/// Who answers requests: each member it sets is a request it answers (an unset member is
/// a request it does not respond to). Results: 1 accepted, 2 cancelled, further codes
/// as each member says.
struct ODBExternalDialogImplementer {
  // ---- Import ----
  /// 1 import, 2 cancel.
  std::function<SInt64()> showPDFImportDialog;
  /// In-out downsample factor (from 1), out crop left, right, top, bottom. 1 or 2.
  std::function<SInt64(const FSRef* file, SInt64 fileType, SInt64 width, SInt64 height, bool isGrayscale,
                       SInt64* downsample, SInt64* cropLeft, SInt64* cropRight, SInt64* cropTop, SInt64* cropBottom)>
      showECWImportDialog;
  /// 1 acknowledged, 2 the user wants the plug-in.
  std::function<SInt64(const std::string& fileName)> showPluginRequiredImportDialog;
  /// The raw import dialog before a raw file is developed: its answer (2 cancels).
  std::function<int(const RawImportDialogRecord& record, SInt64 exifWidth, SInt64 exifHeight)> showRAWImportDialog;
  /// The DICOM window dialog while a DICOM file opens: the file's window (whole numbers)
  /// and the one the image shows, the record through which the dialog redraws the
  /// image, and whether the computed or the entered window serves the rest of a batch.
  /// 1 keeps the window last drawn, 2 cancels the open.
  std::function<int(int mode, SInt32 windowCenterFile, SInt32 windowWidthFile, double windowCenterOpen,
                    double windowWidthOpen, DICOMPreviewRecord* record, ODDocumentData* document, bool* useDefault,
                    bool* useEntered)>
      showDICOMImportDialog;
  /// A file no reader recognises (its first bytes): 1, 2, or 5 import as raw data.
  std::function<SInt64(const std::string& fileName, const UInt8* data, SInt64 length)> showUnknownFileFormatDialog;
  /// The layout of the raw bytes of an unrecognised file: 1 or 2.
  std::function<SInt64(RawImportRecord* record)> showUnknownRAWImportDialog;
  /// The width guess, kind and file length in; the chosen width and height out. 1 or 2.
  std::function<SInt64(SInt64 width, SInt64 kind, SInt64 fileLength, SInt64* imageWidth, SInt64* imageHeight)>
      showYUVImportDialog;
  /// Which of the clipboard's pictures to paste: 1 or 2.
  std::function<SInt64(const std::vector<CGImageRef>& images)> showClipboardImportDialog;
  // ---- Export ----
  /// The file exists: the dialog's result code (2 cancels); the in-out name may change.
  std::function<SInt64(const std::string& fileURL, std::string* correctedFileName)> showFileExistsDialog;
  /// The movie export settings: 1 when confirmed.
  std::function<SInt32(SInt32 value, bool allowsStillImage)> showMovieExportDialog;
  /// The format's option dialog for the document's data bridge: true when confirmed.
  std::function<bool(const std::shared_ptr<ODImageDocumentData>& document, SInt32 formatType, bool isGlobal,
                     bool isForSelection)>
      showFormatOptionDialog;
  // ---- Prepare action ----
  /// Before rotating a JPEG whose sides are not multiples of 8: 1 go on, 3 go on and
  /// ask no more for this command, 2 leave the file unrotated.
  std::function<int()> showPrepareJPEGRotationDialog;
  // ---- Movie to movie ----
  /// At the start of a batch that converts movies into a movie: 1 when confirmed.
  std::function<int()> showMovieToMovieSettingsDialog;
  // ---- Other ----
  /// Assigns a profile to the document itself (an undoable change).
  std::function<void(ODDocumentData* document)> showAssignColorProfileDialog;
  /// The save-for-web panel, which fills the result dictionary: 1 when confirmed.
  std::function<SInt32(const std::string& fileName, ODOrderedDictionary& result)> showSaveForWebOpenDialog;

  /// Whether the member of the request is set.
  bool respondsToRequest(ODBExternalDialogRequest request) const;
};
using ODBExternalDialogImplementerPtr = std::shared_ptr<ODBExternalDialogImplementer>;

class ODBExternalDialogManager {
 public:
  static ODBExternalDialogManager& sharedInstance();
  ODBExternalDialogManager(const ODBExternalDialogManager&) = delete;
  ODBExternalDialogManager& operator=(const ODBExternalDialogManager&) = delete;

  // ---- Registry (main thread: registration happens at launch and at termination) ----
  /// Stores the implementer under the key, replacing an earlier one; null removes it.
  void setImplementer(ODBExternalDialogImplementerPtr implementer, const std::string& key);
  ODBExternalDialogImplementerPtr implementerForKey(const std::string& key) const;
  void removeImplementerForKey(const std::string& key);
  /// The implementer under the key when it answers the request; null otherwise.
  ODBExternalDialogImplementerPtr findImplementerForSelector(ODBExternalDialogRequest request,
                                                             const std::string& key) const;
  /// The implementer of the request's group when it answers the request; null otherwise.
  ODBExternalDialogImplementerPtr findImplementer(ODBExternalDialogRequest request) const;

  // ---- Requests: the implementer's answer, else the default named ----
  SInt64 showPDFImportDialog() const;  // 2
  SInt64 showECWImportDialog(const FSRef* file, SInt64 fileType, SInt64 width, SInt64 height, bool isGrayscale,
                             SInt64* downsample, SInt64* cropLeft, SInt64* cropRight, SInt64* cropTop,
                             SInt64* cropBottom) const;  // 0
  SInt64 showPluginRequiredImportDialog(const std::string& fileName) const;  // 2
  int showRAWImportDialog(const RawImportDialogRecord& record, SInt64 exifWidth, SInt64 exifHeight) const;  // 0
  int showDICOMImportDialog(int mode, SInt32 windowCenterFile, SInt32 windowWidthFile, double windowCenterOpen,
                            double windowWidthOpen, DICOMPreviewRecord* record, ODDocumentData* document,
                            bool* useDefault, bool* useEntered) const;  // 2
  SInt64 showUnknownFileFormatDialog(const std::string& fileName, const UInt8* data, SInt64 length) const;  // 2
  SInt64 showUnknownRAWImportDialog(RawImportRecord* record) const;  // 2
  SInt64 showYUVImportDialog(SInt64 width, SInt64 kind, SInt64 fileLength, SInt64* imageWidth,
                             SInt64* imageHeight) const;  // 2
  SInt64 showClipboardImportDialog(const std::vector<CGImageRef>& images) const;  // 2
  SInt64 showFileExistsDialog(const std::string& fileURL, std::string* correctedFileName) const;  // 0
  SInt32 showMovieExportDialog(SInt32 value, bool allowsStillImage) const;  // 0 (NO)
  bool showFormatOptionDialog(const std::shared_ptr<ODImageDocumentData>& document, SInt32 formatType, bool isGlobal,
                              bool isForSelection) const;  // false
  int showPrepareJPEGRotationDialog() const;  // 2
  int showMovieToMovieSettingsDialog() const;  // 0 (NO)
  void showAssignColorProfileDialog(ODDocumentData* document) const;  // nothing
  SInt32 showSaveForWebOpenDialog(const std::string& fileName, ODOrderedDictionary& result) const;  // 0

 private:
  ODBExternalDialogManager() = default;
  std::map<std::string, ODBExternalDialogImplementerPtr> implementers_;
};

/// Whether an interface answers format-option requests (none on the command line).
bool canShowFormatOptionsDialog();
/// Asks for the format options of the save format index; false without an answerer.
bool showFormatOptionsDialog(ODDocumentData* document, SInt32 formatIndex, bool isGlobal, bool forSelection);
/// The JPEG rotation question: 1, 3 or 2 (also when nobody answers).
int askJPEGRotationPreparation();
/// The movie-to-movie settings; false (the batch ends) when cancelled or unanswered.
bool askMovieToMovieSettings();
/// Asks for the movie export settings; true only for the answer 1.
bool showMovieExportDialog(SInt32 value, bool allowStillImage);
/// The save-for-web name and folder: the document's Unicode name when valid, else the
/// given name, is offered; a confirmed choice ("SaveForWebFileName" and the file's
/// reference under "SaveForWebDialogFileFSRef") becomes the name, the Unicode name
/// and the folder ("tmp unicode" for an empty name). False changes nothing.
bool chooseSaveForWebFileName(FSRef* outFolder, std::string* fileName, HFSUniStr255* uniName, SInt64* uniValid);

}  // namespace od
