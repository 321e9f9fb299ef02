// The option dialogs a save asks for. The core does not show them: the interface
// registers who answers each request with ODBExternalDialogManager; a request that
// nobody answers gives 0 (not confirmed).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/OrderedDictionary.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

struct RawImportDialogRecord;
struct DICOMPreviewRecord;

class ODBExternalDialogManager {
 public:
  static ODBExternalDialogManager& sharedInstance();

  /// The format's option dialog for the document's data bridge: true when confirmed.
  std::function<bool(const std::shared_ptr<ODImageDocumentData>& document, SInt32 formatType, bool isGlobal,
                     bool isForSelection)>
      showFormatOptionDialog;
  /// The movie export settings: 1 when confirmed.
  std::function<SInt32(SInt32 value, bool allowsStillImage)> showMovieExportDialog;
  /// The save-for-web panel, which fills the result dictionary: 1 when confirmed.
  std::function<SInt32(const std::string& fileName, ODOrderedDictionary& result)> showSaveForWebOpenDialog;
  /// The raw import dialog before a raw file is developed: its answer (2 cancels).
  std::function<int(const RawImportDialogRecord& record, SInt64 exifWidth, SInt64 exifHeight)> showRAWImportDialog;
  /// The DICOM window dialog while a DICOM file opens: the file's window (whole numbers)
  /// and the one the image shows, the record through which the dialog redraws the
  /// image, and whether the computed or the entered window serves the rest of a batch.
  /// 1 keeps the window last drawn, 2 cancels the open. Unanswered: 1.
  std::function<int(int mode, SInt32 windowCenterFile, SInt32 windowWidthFile, double windowCenterOpen,
                    double windowWidthOpen, DICOMPreviewRecord* record, ODDocumentData* document, bool* useDefault,
                    bool* useEntered)>
      showDICOMImportDialog;
  /// Before rotating a JPEG whose sides are not multiples of 8: 1 go on, 3 go on and
  /// ask no more for this command, 2 leave the file unrotated.
  std::function<int()> showPrepareJPEGRotationDialog;
  /// At the start of a batch that converts movies into a movie: the movie settings; 1
  /// when confirmed, else the batch ends.
  std::function<int()> showMovieToMovieSettingsDialog;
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
