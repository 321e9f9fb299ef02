// Enhanced metafiles (EMF) and gzip-compressed ones (EMZ) opened as a one-page PDF: the
// PDF engine draws the records onto a temporary PDF in the private temporary folder,
// which the PDF reader then opens with the user's PDF import settings. Files the engine
// declines are left to the metafile reader's own EMF road.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// An EMZ inflates to at most this many bytes, and to at most kEMZMaxRatio times its own.
inline constexpr SInt64 kEMZMaxInflatedBytes = SInt64(256) << 20;
inline constexpr SInt64 kEMZMaxRatio = 64;

/// Files named .EMF: the page is the picture plus 8 points both ways, the picture at
/// (2, 2). False (nothing reported) when the engine declines the file.
bool readEMFImageThroughPDF(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                            const std::string& fileName, int reportMode, ProgressReporter* progress,
                            UInt8* cancelled);
/// Files named .EMZ: the gzip data inflated in memory (within the caps), then as
/// convertEMFBytesThroughPDF.
bool readEMZImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, UInt8* cancelled);
/// Metafile bytes held in memory: the page is the picture's size, the picture at (0, 0).
bool convertEMFBytesThroughPDF(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes,
                               SInt64 length, int reportMode, ProgressReporter* progress, UInt8* cancelled);

bool readEMFImageThroughPDFRequest(DetectionRequest& request);
bool readEMZImageRequest(DetectionRequest& request);

}  // namespace od
