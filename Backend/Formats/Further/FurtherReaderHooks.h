// What the readers of this folder ask of higher layers, installed by the core's start:
// automatic levels for a freshly read 16-bit grey picture, inverted and levelled JPEG
// pictures found in DICOM sample data, the thumbnail sidecar of a
// raw file, the raw import dialog and the NetPBM reader. A hook that is not installed
// answers as the command line does (nothing levelled, no sidecar, the dialog
// unanswered: develop), the reader as one that reads nothing.
#pragma once

#include <functional>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// What the raw import dialog is shown with: the raw file and its bytes, and the bytes
/// of a companion JPEG beside it (none when there is none).
struct RawImportDialogRecord {
  FSRef file{};
  const UInt8* bytes = nullptr;
  SInt32 length = 0;
  const UInt8* companion = nullptr;
  SInt32 companionLength = 0;
};

/// The dialog's answer that cancels the open.
inline constexpr int kRawImportDialogCancel = 2;

struct FurtherReaderHooks {
  /// Automatic levels, black and white point both set, without undo.
  std::function<void(ODBContextManager* context, ODDocumentData* document, int reportMode)> autoLevelDocument;
  /// Inverts the picture (an "Invert" undo step) and sets its automatic levels' white point.
  std::function<void(ODBContextManager* context, ODDocumentData* document)> invertAndLevelWhitePoint;
  /// The thumbnail sidecar beside a raw file; false without one.
  std::function<bool(ODBContextManager* context, const FSRef* file, FSRef* sidecar)> findThumbnailSidecar;
  /// The raw import dialog with the EXIF pixel size: the answer (kRawImportDialogCancel
  /// cancels).
  std::function<int(const RawImportDialogRecord& record, SInt64 exifWidth, SInt64 exifHeight)> showRawImportDialog;
  /// The NetPBM reader (a raw decoder's bitmap thumbnail); false when not read.
  std::function<bool(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length)>
      readNetPBMImage;
  /// The notice that a MrSID file needs the decoder plug-in: 1 acknowledged, 2 the user
  /// wants the download page; 0 when no interface can show it.
  std::function<SInt64(const std::string& fileName)> showPluginRequiredImportDialog;
  /// The area and scale dialog of a wavelet picture too large to read whole: 1 OK (the
  /// level, counted from 1, and the area handed back; right and bottom exclusive), 2
  /// cancelled, 0 when no interface can show it.
  std::function<SInt64(const FSRef* file, OSType fileType, SInt64 width, SInt64 height, bool isGrayscale,
                       SInt64* downsample, SInt64* left, SInt64* right, SInt64* top, SInt64* bottom)>
      showWaveletImportDialog;
};

void installFurtherReaderHooks(FurtherReaderHooks hooks);
const FurtherReaderHooks& furtherReaderHooks();

}  // namespace od
