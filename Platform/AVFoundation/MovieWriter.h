// Writing a movie of still images: Motion JPEG frames in a QuickTime (MOV) container,
// each frame shown for its own duration in 1/600 s. The file is written beside the
// target and renamed over it only when the movie was finished, so a failed or
// abandoned movie leaves an existing file as it was.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class MovieWriter {
 public:
  /// A writer for a movie of width x height pixels; null when the file or the
  /// encoder cannot be set up.
  static std::unique_ptr<MovieWriter> create(const std::string& path, int width, int height);
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  /// Adds one frame of xRGB pixels (unused byte first) of the movie's size, shown for
  /// duration (at least 1) units of 1/600 s, at a codec quality of 0 (least) to 1024
  /// (lossless as far as JPEG goes). False when it could not be encoded or written.
  bool addFrame(const UInt8* xrgb, std::size_t rowBytes, SInt64 duration, int quality);
  /// The same at a JPEG quantiser scale of 1 (best) to 31 (least).
  bool addFrameWithQuantiser(const UInt8* xrgb, std::size_t rowBytes, SInt64 duration, int qscale);
  /// Ends the movie and puts it in place; false when anything failed.
  bool finish();

 private:
  MovieWriter() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace od
