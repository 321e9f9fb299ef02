// The load routine: the one road by which a file becomes the image of a document. It
// recognises the native package, runs the file intake, special files and movies, then
// format detection (load format indices 1 and 2) or the dispatch table's reader (3 to
// 228), the fallbacks of an unread file, and ends every successful read with the
// post-load finishing.
#pragma once

#include <memory>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;

/// The answers a batch gives once for all its files, kept for every later file of the
/// run. The open writes only RawParameterNichtHolen (1: the raw import uses the stored
/// settings without asking).
struct T_UseForAllRecS {
  SInt32 YUV_UseForAll;
  SInt32 YUV_Width;
  SInt32 YUV_Height;
  SInt32 PICT_UseForAll;
  SInt32 DICOM_UseForAll;
  SInt32 DICOM_UseThisForAll;
  double DICOM_Min;
  double DICOM_Max;
  SInt32 Gray_UseForAll;
  double Gray_Min;
  double Gray_Max;
  /// A batch run is active (the driver sets it when it starts).
  SInt32 MehrfachAktiv;
  SInt32 RawParameterNichtHolen;
};

/// The open request, in the order every entry forwards it. The document reference
/// holds the document that receives the file; with create a new document is made and
/// stored there (and released again when the open fails).
bool openDocumentByFormatIndex(ODBContextManager* context, SInt32 formatIndex,
                               std::shared_ptr<ODDocumentData>* document, bool create, bool fallback, FSRef file,
                               int reportMode, const void* loadOptions, bool preview, SInt32 previewWidth,
                               SInt32 previewHeight, void* subImageState, T_UseForAllRecS* useForAll,
                               ProgressReporter* progress, UInt8 pdfFlag);

/// The entry of the core's callers: the same without a progress reporter.
bool openDocumentFromFile(ODBContextManager* context, SInt32 formatIndex, std::shared_ptr<ODDocumentData>* document,
                          bool create, bool fallback, FSRef file, int reportMode, const void* loadOptions,
                          bool preview, SInt32 previewWidth, SInt32 previewHeight, void* subImageState,
                          T_UseForAllRecS* useForAll, UInt8 pdfFlag);

/// The entry of the loader bridge: into the given document (never a new one), with the
/// PDF flag set and no progress reporter.
bool loadDocumentDataForBridge(ODBContextManager* context, SInt32 formatIndex, ODDocumentData* document,
                               bool fallback, int reportMode, FSRef file, const void* loadOptions, bool preview,
                               SInt32 previewWidth, SInt32 previewHeight, void* subImageState,
                               T_UseForAllRecS* useForAll);

}  // namespace od
