// Movie files opened as documents: the document shows one frame of the movie and keeps
// the movie, from which other operations render further frames. Every use of a movie
// happens under the movie lock of ODGlobalLock.
#pragma once

#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

/// Opens the movie into the document: its natural size, 32 bits per pixel, the frame
/// at one tenth of the duration for previews (report modes 3 and 4), else the frame at
/// the movie's current time; Format 'MooV', Verfahren "QuickTime - MOV"; then the
/// post-load finishing. A file that is no movie or has an empty size fails silently
/// (-39); other failures are reported for the file's name and set *errorReported.
bool openMovieDocument(ODBContextManager* context, ODDocumentData* document, const FSRef* file, int reportMode,
                       UInt8* errorReported);

/// Draws the movie's frame at the time over the document's whole current image
/// (filled white first). Nothing for a document without a movie.
void renderMovieFrameAtTime(ODDocumentData* document, const MovieTime& time);
/// The same at the movie's current time.
void renderCurrentMovieFrame(ODDocumentData* document);

}  // namespace od
