// Which files open as movies, and frame stepping through a movie.
#pragma once

#include <string>
#include <vector>

#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// The movie layer's file types (extensions, and file types between single quotes),
/// fetched once for the life of the process.
const std::vector<std::string>& quickTimeMovieFileTypes();

/// True when the file is to be opened as a movie. With the preference
/// "ODShouldChangeMovieFileCreatorWhileOpening" on, a movie's Finder type and creator
/// are corrected for the MPEG, AVI and MOV extensions.
bool isMovieFile(ODBContextManager* context, OSType fileType, const FSRef* file);

/// True when the file is a movie by its name: its extension (ignoring case) is one of
/// the movie layer's types, other than "gif" and "pdf"; "winmail.dat" and the
/// extensions "cel" and "img" are never movies.
bool isQuickTimeFile(FSRef file);

/// The number of video frames of the movie (0 without one), counted under the
/// process-wide movie lock so that no other thread's movie access interleaves.
SInt64 countMovieVideoSamples(const QTMovie* movie);

/// The time one frame after the given time, or the movie's duration when that step
/// reaches or passes the end; the zero time for no movie. The movie itself is left
/// as it was.
MovieTime nextMovieFrameTime(const Movie* movie, const MovieTime& time);

}  // namespace od
