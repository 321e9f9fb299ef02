// A sound laid under a finished movie: the sound file's first audio track, decoded and
// written again as AAC, repeated from its start until the pictures end and cut there.
// The movie's pictures are copied as they are; the file is replaced only by a finished
// movie with sound.
#pragma once

#include <string>

namespace od {

/// False, with the reason in *error, when the sound cannot be read or the movie not
/// written again; the movie is left as it was then.
bool addLoopedSoundToMovie(const std::string& moviePath, const std::string& soundPath, std::string* error = nullptr);

}  // namespace od
