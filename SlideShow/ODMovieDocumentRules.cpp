#include "SlideShow/ODMovieDocumentRules.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "Platform/Foundation/UserDefaults.h"

namespace od {

std::string durationStringFormat(const MovieTime& duration) {
  // A movie without a known length (no time scale, or the indefinite flag) shows none.
  constexpr UInt32 kIndefinite = 1;
  if (duration.timeScale <= 0 || (duration.flags & kIndefinite) || duration.timeValue < 0) return {};
  const std::int64_t scale = duration.timeScale;
  const std::int64_t value = duration.timeValue;
  const std::int64_t hours = value / (scale * 3600);
  std::int64_t rest = value % (scale * 3600);
  const std::int64_t minutes = rest / (scale * 60);
  rest %= scale * 60;
  // Rounded up: what is left of a second counts as a whole one (59.5 s shows 60).
  const std::int64_t seconds = (rest + scale - 1) / scale;
  char text[64];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, seconds);
  return text;
}

ODMovieExportSettings ODMovieExportSettings::stored(bool allowsStillFrame, long movieFramesCount) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  ODMovieExportSettings s;
  s.allowsStillFrame = allowsStillFrame;
  s.movieFramesCount = movieFramesCount;
  s.saveMode = std::clamp<long>(long(d.integerForKey("ODQuickTimeExportKind")), 0, 2);
  if (s.saveMode == 0 && !allowsStillFrame) s.saveMode = 2;
  s.speedRatio = d.objectForKey("ODQuickTimeExportInterval").isNull()
                     ? 250
                     : std::clamp<long>(long(d.integerForKey("ODQuickTimeExportInterval")), kMinimumInterval,
                                        kMaximumInterval);
  return s;
}

void ODMovieExportSettings::store() const {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setInteger(std::clamp<long>(saveMode, 0, 2), "ODQuickTimeExportKind");
  d.setInteger(std::clamp(speedRatio, kMinimumInterval, kMaximumInterval), "ODQuickTimeExportInterval");
}

std::int64_t ODMovieExportSettings::framesToTake(double durationMilliseconds, std::int64_t frameCount) const {
  switch (saveMode) {
    case 0: return 1;
    case 1: {
      if (!std::isfinite(durationMilliseconds) || durationMilliseconds <= 0) return 1;
      const double frames = std::floor(durationMilliseconds / double(std::clamp(speedRatio, kMinimumInterval,
                                                                                  kMaximumInterval)));
      return std::max<std::int64_t>(1, std::int64_t(std::min(frames, 1e9)));
    }
    default: return std::max<std::int64_t>(1, frameCount);
  }
}

}  // namespace od
