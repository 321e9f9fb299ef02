// MrSID wavelet pictures through the decoder of MrSIDGlue: whole, reduced, a region the
// user chose for a very large picture (the area and scale dialog), or a preview of a
// given size. Without the decoder the user is told which plug-in is missing.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct DetectionRequest;
struct FSRef;
struct ProgressReporter;

/// A picture wider or higher than this asks for its area when opened interactively.
inline constexpr SInt64 kMrSIDLargestWholeSide = 8191;

/// The source rectangle (right and bottom exclusive) and the size it is read at.
struct MrSIDScene {
  SInt64 left = 0, top = 0, right = 0, bottom = 0;
  SInt64 width = 0, height = 0;
};

/// The dialog's area at the downsampling choice d (1 none, n halves n − 1 times): the
/// edges rounded up to multiples of 2^(d − 1) and the size divided by it.
MrSIDScene mrSIDDownsampledScene(SInt64 left, SInt64 top, SInt64 right, SInt64 bottom, SInt64 downsampleWavelet);
/// The reduction of "importmrSIDReduced": the size divided by n = 2, 3, … 10 while
/// either side is above 4,000, then no smaller than the coarsest magnification gives.
void mrSIDReducedSize(SInt64 width, SInt64 height, double minMagnification, SInt64* resultWidth,
                      SInt64* resultHeight);
/// A preview into a box: the smallest multiple of the minimum magnification not below
/// the scale that fits the box (at most 1), times the picture's size.
void mrSIDPreviewSize(SInt64 width, SInt64 height, SInt64 boxWidth, SInt64 boxHeight, double minMagnification,
                      SInt64* resultWidth, SInt64* resultHeight);
/// The smaller scene a preview retries at after a decoder status it may avoid: the size
/// divided by 16 (32 when a side exceeds 8,192), the region cut to multiples of it.
MrSIDScene mrSIDRetryScene(SInt64 imageWidth, SInt64 imageHeight, const MrSIDScene& scene);

/// The notice of the missing decoder: the plug-in dialog where an interface shows it
/// (the download page opened when the user asks and an address is set, setting
/// "mrSIDPluginDownloadAddress"), else the message by the report mode.
void showPluginRequiredNotice(ODBContextManager* context, const std::string& fileName, SInt32 alertKind);

/// The area dialog for a MrSID file (type 'msid'): true on OK, with the area in the
/// four outputs and the chosen downsampling stored; on cancel *cancel becomes 1.
bool askMrSIDImportRegion(ODBContextManager* context, const std::string& path, SInt64* left, SInt64* top,
                          SInt64* right, SInt64* bottom, const FSRef* file, OSType fileType, UInt8* cancel);

/// Reads a file whose bytes begin with "msid" into the document ('msid', "mrSID"): grey
/// colour spaces as 8-bit grey, others as 32-bit RGB.
bool readMrSIDImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    SInt32 alertKind, ProgressReporter* progress, const FSRef* file, bool preview,
                    SInt32 previewWidth, SInt32 previewHeight, UInt8* cancel);
bool readMrSIDImageRequest(DetectionRequest& request);

}  // namespace od
