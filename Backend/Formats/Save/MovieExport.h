// A document saved as a movie (its animation frames, or its image, as Motion JPEG in a
// QuickTime file), as a PICS file (one 'PICT' resource per frame in the resource
// fork), and a movie built from the frame files a batch wrote.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/AVFoundation/MovieWriter.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

/// The result of an export cancelled through the progress reporter; never reported.
inline constexpr OSErr kSaveCancelled = 4096;
/// The resource number that appends behind a PICS file's last frame.
inline constexpr SInt16 kAppendPICSFrame = 32000;
/// The codec quality of a saved document's movie frames.
inline constexpr int kMovieFrameQuality = 768;

/// A delay in milliseconds as a movie frame duration in 1/600 s: max(1, 6 × delay / 10).
SInt64 movieDurationForDelay(SInt32 milliseconds);
/// Quality index 0 to 5 as codec quality: 1024, 1023, 0, 256, 512, 768; others 512.
int codecQualityForIndex(SInt64 index);
/// "od" and the index in at least four digits, ".TIFF", in the temporary folder.
std::string temporaryFramePath(SInt64 index);

/// Adds the document's frames (or its image) to the movie: 0, 1 when a frame could
/// not be made, kSaveCancelled when the reporter asked to stop. A frame animation's
/// transparency is flattened into its frames first, for good.
OSErr exportDocumentToMovie(ODBContextManager* context, ODDocumentData* document, MovieWriter* movie,
                            ProgressReporter* progress);
/// Saves the document as a movie file in the folder; true on success. Errors other
/// than the cancel are reported.
bool saveDocumentAsMovie(ODBContextManager* context, ODDocumentData* document, const FSRef* folder,
                         const std::string& name, int reportMode, ProgressReporter* progress, FSRef* outRef,
                         const T_SavePrefsRecS* savePrefs);
/// Saves the document as a PICS file (or appends to one); true on success.
bool saveDocumentAsPICS(ODBContextManager* context, ODDocumentData* document, const FSRef* folder,
                        const std::string& name, bool append, SInt16 resourceNumber, int reportMode,
                        ProgressReporter* progress, FSRef* outRef);
/// A movie of the frame files temporaryFramePath(0 .. count - 1), each shown for its
/// duration (1/600 s) or the default; the frame files are removed. True when written.
bool buildMovieFromFrameFiles(const FSRef* folder, const std::string& name, SInt64 count, SInt64 defaultDuration,
                              SInt64 qualityIndex, const std::vector<SInt64>* durations);

}  // namespace od
