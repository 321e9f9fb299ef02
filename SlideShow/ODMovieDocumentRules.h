// The rules of movie documents without a toolkit: a movie's duration as the window shows
// it, and the settings of the dialog that asks how a movie is turned into frames (one
// still frame, frames at an interval, or every frame), kept in the user defaults.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/AVFoundation/MovieAccess.h"

namespace od {

/// "h:mm:ss" of the duration, the seconds rounded up ("1:02:04" for 1 h 2 min 3.2 s);
/// empty without a time scale or for an indefinite duration.
std::string durationStringFormat(const MovieTime& duration);

/// The movie export dialog's values.
struct ODMovieExportSettings {
  static constexpr long kMinimumInterval = 1, kMaximumInterval = 100000;
  bool allowsStillFrame = true;
  long movieFramesCount = 0;
  /// 0 one still frame, 1 frames every speedRatio milliseconds, 2 every frame.
  long saveMode = 0;
  long speedRatio = 250;
  /// The interval is edited only for frames at an interval.
  bool canEditSpeedRatio() const { return saveMode == 1; }
  /// The stored "ODQuickTimeExportKind" and "ODQuickTimeExportInterval" (registered 0 and
  /// 250), the interval kept within its limits; a still frame where none is offered
  /// becomes every frame.
  static ODMovieExportSettings stored(bool allowsStillFrame, long movieFramesCount);
  void store() const;
  /// How many frames the settings take from a movie of that length and frame count.
  std::int64_t framesToTake(double durationMilliseconds, std::int64_t frameCount) const;
};

}  // namespace od
