// The fax file family, read as one-bit images through the CCITT codec: raw Group 3
// files (FAX, FAXVRHUF, G3), FAXstf and FaxExpress documents (page index in the resource
// fork), Structured Fax Files (SFF), WinFax files (FXM) and JEDMICS C4 files (tiled T.6).
//
// Each reader is handed the whole file in memory and answers false, without a message,
// when the file is not of its kind, so that format detection goes on. Once a reader has
// accepted a file, damaged coded data still gives an image: the rows decoded so far,
// the rest white. Every offset, count and length of a file is bounded by the data.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct SubImageState;
struct DetectionRequest;
struct FaxCodeTreeSet;

/// Largest page (width × height pixels) a fax or CALS reader makes: a few bytes of
/// coded data may stand for many white rows, so the header's or the row count's claim
/// is capped here (268 million pixels, an E-size drawing at 400 dpi and more; its layer
/// takes a byte a pixel) and a larger page fails as memory shortage.
inline constexpr SInt64 kFaxMaxPixelCount = SInt64(1) << 28;

/// Sets the record up for a one-bit page of width × height (BitsProPixel 1, white at
/// palette entry 0, black at 1) and creates its cleared world in BildODGWorldPtr. A
/// failure (a size below 1 or above kFaxMaxPixelCount counts as memory shortage) is
/// reported with reportFileError under errorName and the mode; then false.
bool createBilevelFaxWorld(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                           const std::string& errorName, int mode);
/// Builds the code trees of a kind for decoding into the record's world; when memory is
/// short the world is freed, the failure reported under errorName, and false answered.
bool buildFaxTreesForWorld(FaxCodeTreeSet* trees, SInt16 kind, ODBContextManager* context, ODDocumentData* document,
                           const std::string& errorName, int mode);
/// Commits the world to the current layer, sets Format and Verfahren, the page count
/// and page shown (for two or more pages), and ends the load timing.
void finishBilevelFaxImage(ODDocumentData* document, OSType format, const char* method, SInt32 pages = 0,
                           SInt32 page = 0);

/// A raw T.4 one-dimensional file, most significant bit first, 1,768 pixels wide. With
/// checkExtension (detection) only the extensions FAX, FAXVRHUF and G3 are taken; files
/// that begin like a TIFF are never taken. A page of fewer than 1,768 rows is taken as
/// 98 lines per inch and shown with every row doubled.
bool readFaxG3Image(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                    const std::string& fileName, bool checkExtension, int mode, ProgressReporter* reporter);

/// A FAXstf document (file type 'RFax' or 'SFAX'): T.4 pages least significant bit
/// first in the data fork, the page index in the first 'PIDX' resource.
bool readFAXstfImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                     const FSRef* file, OSType fileType, int mode, ProgressReporter* reporter,
                     SubImageState* subImageState);

/// A FaxExpress document (file type 'RHUF'): page geometry in 'FAXI', page starts in
/// 'PAGI', optional page heights in 'PAGL' (all ID 0).
bool readFaxExpressImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                         const FSRef* file, OSType fileType, int mode, ProgressReporter* reporter,
                         SubImageState* subImageState);

/// A Structured Fax File ("Sfff"); at most the first 100 pages are listed.
bool readSFFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length, int mode,
                  ProgressReporter* reporter, SubImageState* subImageState);

/// A WinFax file (extension FXM): all pages decoded as one band, the chosen page cut out.
bool readWinFaxImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                     const std::string& fileName, int mode, ProgressReporter* reporter,
                     SubImageState* subImageState);

/// A JEDMICS C4 file (extension C4): 512 × 512 tiles, T.6 coded or raw.
bool readJEDMICSC4Image(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                        const std::string& fileName, int mode, ProgressReporter* reporter);

/// The fax readers in the form format detection and the open dispatch call them.
/// The raw Group 3 reader has two: detection tests the extension, the dispatch does not.
bool readFaxG3ImageProbe(DetectionRequest& request);
bool readFaxG3ImageRequest(DetectionRequest& request);
bool readFAXstfImageRequest(DetectionRequest& request);
bool readFaxExpressImageRequest(DetectionRequest& request);
bool readSFFImageRequest(DetectionRequest& request);
bool readWinFaxImageRequest(DetectionRequest& request);
bool readJEDMICSC4ImageRequest(DetectionRequest& request);

/// Registers the fax readers with format detection under their probe-chain rows (the
/// open dispatch takes the request entries above under the readers' table names).
void registerFaxProbeReaders();

}  // namespace od
