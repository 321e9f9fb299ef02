// Movie files for the core, over FFmpeg's libavformat: which files the movie layer
// opens, and a movie object that knows its duration and the times of its video
// frames, with a current time that steps frame by frame.
//
// Times are given as a 64-bit time value in a time scale (units per second); the
// movie's own time scale is 600. Nothing above this layer includes FFmpeg's headers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct MovieTime {
  SInt64 timeValue = 0;
  SInt32 timeScale = 0;
  UInt32 flags = 0;
  friend bool operator==(const MovieTime&, const MovieTime&) = default;
};

/// The time scale of the movies this layer opens.
inline constexpr SInt32 kMovieTimeScale = 600;

/// The movie file types of the layer: lower-case file-name extensions of the video
/// containers it reads through libavformat, and four-character file types between
/// single quotes. Built once and kept for the life of the process.
const std::vector<std::string>& movieFileTypes();

class Movie {
 public:
  /// Opens the file and indexes the times of its video frames; a file with a sound
  /// track only opens as a movie without frames (width and height 0). Null when the
  /// file has neither, or its sound has no length (*error, when given, says why).
  static std::shared_ptr<Movie> open(const std::string& path, OSErr* error = nullptr);

  MovieTime duration() const;
  MovieTime currentTime() const;
  /// Times in another scale are converted (rounded to the nearest unit).
  void setCurrentTime(const MovieTime& time);
  /// Moves the current time to the next video frame after it, or to the duration
  /// when there is none.
  void stepForward();
  /// The number of video frames.
  SInt64 videoSampleCount() const { return SInt64(frameTimes_.size()); }
  int width() const { return width_; }
  /// Whether the movie has a video track (else only sound).
  bool hasVideo() const { return !frameTimes_.empty(); }
  bool hasSound() const { return hasSound_; }
  int height() const { return height_; }
  /// The file the movie was opened from (its sound is read from there).
  const std::string& path() const { return path_; }

  /// The video frame showing at the time (the last frame starting at or before it,
  /// else the first) as an xRGB image of the movie's size, for the caller to release;
  /// null when it cannot be decoded or is larger than 16384 pixels a side.
  CGImageRef copyFrameImageAtTime(const MovieTime& time) const;

 private:
  Movie() = default;
  std::string path_;
  /// Frame start times in the movie's time scale, ascending.
  std::vector<SInt64> frameTimes_;
  SInt64 duration_ = 0;
  SInt64 current_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool hasSound_ = false;
};

/// The movie object a movie document holds: the opened movie, kept open (and its
/// current time kept) for as long as the document holds it.
class QTMovie {
 public:
  explicit QTMovie(std::shared_ptr<Movie> movie) : movie_(std::move(movie)) {}
  Movie* movie() const { return movie_.get(); }
  /// Whether playing goes on from the start at the end instead of stopping there.
  bool loops() const { return loops_; }
  void setLoops(bool loops) { loops_ = loops; }

 private:
  std::shared_ptr<Movie> movie_;
  bool loops_ = false;
};

}  // namespace od
