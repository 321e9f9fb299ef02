// Opening the raw files of digital cameras, the Kodak DCS and Canon EOS-1D raw files
// named ".tif", and QuickTake files: LibRaw develops them in process (engine 1), the
// outside raw decoder as a child process (engine 2); the file's metadata, the EXIF pixel
// size, orientation and resolution follow, and the file type code by extension.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// A camera raw extension (any letter case); with media also MOV, MP4 and AVI.
bool isRAWFileExtension(const std::string& extension, bool media);

/// What the open asks of the reader.
struct RawOpenRequest {
  /// The file's path (engine 2, file-based reads, the companion file).
  std::string path;
  bool preview = false;
  SInt32 previewWidth = 0;
  SInt32 previewHeight = 0;
  /// Set when the user cancelled.
  UInt8* cancelled = nullptr;
};

/// For a base name of exactly 8 characters, the companion file looked for beside the
/// raw file: characters 5 to 8, then 1 to 4, then ".jpg"; empty for other names.
std::string rawCompanionFileName(const std::string& baseName);
/// The extension the reader treats the file as: a ".tif" file of at least 102,401 bytes
/// whose first 256 bytes name a Kodak DCS is "DCS", one naming a "Canon EOS-1D" within
/// the 300 bytes from offset 150 "CRW"; otherwise the upper-cased extension itself.
std::string rawTreatedExtension(const std::string& upperExtension, const UInt8* bytes, SInt64 length);
/// A DNG written by a film scanner: "VueScan" within the last 1,024 bytes or "Nikon
/// LS-50" within the last 10,240 bytes of a file of at least 10,241 bytes.
bool isScannerDNG(const UInt8* bytes, SInt64 length);
/// The file type code of a developed raw file by its (treated) extension.
OSType rawFileTypeForExtension(const std::string& upperExtension);

/// Looks for "Exif" and a NUL from *cursor up to length − 10,240 (nothing in shorter
/// data); when found the cursor goes past the NUL bytes that follow and the answer is
/// true, else the cursor ends at the scan's end.
bool findExifMarker(const UInt8* bytes, SInt64* cursor, SInt64 length);
/// The file's EXIF record: from a thumbnail sidecar beside the file at path when there
/// is one (*usedSidecar then set), else from a Canon CIFF heap, the file's TIFF structure
/// or an "Exif" block inside; formatted when asked, and its orientation (tag 274) into
/// Orientierung. 0.
OSErr readRawFileMetadata(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                          const std::string& path, bool* usedSidecar, bool formatTexts);
/// Develops the file with the raw decoder (its options from the user defaults) into a
/// temporary TIFF that is read into the document and deleted. 0, the decoder's or the
/// file system's error, or -11 when the TIFF it wrote cannot be read.
OSErr developRawWithDecoder(ODBContextManager* context, ODDocumentData* document, const std::string& path,
                            int quality, bool halfSize);
/// The raw decoder's embedded thumbnail as a JPEG, TIFF or NetPBM file next to a
/// temporary copy of the file; *thumbnailPath receives it (the caller deletes it).
OSErr extractEmbeddedJPEGWithRawDecoder(const std::string& path, std::string* thumbnailPath);

/// The raw decoder's embedded thumbnail read into the document: as JPEG, else TIFF,
/// else NetPBM; the thumbnail file is deleted. 0 when one was read, fnfErr (-43) when
/// none was.
OSErr readRawThumbnailWithDecoder(ODBContextManager* context, ODDocumentData* document, const std::string& path);

/// The reader; true when handled.
bool readCameraRawImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                        const std::string& fileName, int reportMode, ProgressReporter* progress,
                        const RawOpenRequest& request);
bool readCameraRawImageRequest(DetectionRequest& request);

}  // namespace od
