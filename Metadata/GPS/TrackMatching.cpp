#include "Metadata/GPS/TrackMatching.h"

#include <algorithm>

#include "Metadata/GPS/ODGPSBridge.h"
#include "Metadata/Utilities/ODExifData.h"

namespace od {
namespace {

int twoDigits(const std::string& s, std::size_t at) {
  if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return -1;
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

std::string parentFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::optional<Date> captureInstant(const std::string& text, SInt64 timeIntervalFromGMT) {
  if (text.size() < 19) return std::nullopt;
  const int c = twoDigits(text, 0), y = twoDigits(text, 2), mo = twoDigits(text, 5), d = twoDigits(text, 8);
  const int h = twoDigits(text, 11), mi = twoDigits(text, 14), s = twoDigits(text, 17);
  if (c < 0 || y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0 || s < 0) return std::nullopt;
  // The camera's clock time read as if it were UTC, moved by the zone's offset: the
  // instant it was in the zone the user named, whatever zone this computer is in and
  // whether a clock change lies between the photo and today.
  const auto wall = utcDateFromFields(c * 100 + y, mo, d, h, mi, s);
  if (!wall) return std::nullopt;
  return dateFromSecondsSince1970(secondsSince1970(*wall) + double(timeIntervalFromGMT));
}

std::size_t trackSegmentAt(const std::vector<double>& times, double t) {
  if (times.size() < 2 || !(t >= times.front()) || !(t <= times.back())) return 0;
  // The first point from the second on whose time is not before t ends the segment: the
  // point before it is not after t (it is the first point or one before t).
  const auto it = std::lower_bound(times.begin() + 1, times.end(), t);
  return it == times.end() ? 0 : std::size_t(it - times.begin());
}

std::vector<double> trackTimes(const std::vector<TrackPoint>& track) {
  std::vector<double> times;
  times.reserve(track.size());
  for (const TrackPoint& p : track) times.push_back(secondsSince1970(p.dateTime));
  return times;
}

std::optional<TrackPlace> trackPlaceAt(const std::vector<TrackPoint>& track, const std::vector<double>& times,
                                       double t, bool interpolate) {
  const std::size_t i = trackSegmentAt(times, t);
  if (i == 0 || i >= track.size()) return std::nullopt;
  const TrackPoint& a = track[i - 1];
  const TrackPoint& b = track[i];
  const double dt = t - times[i - 1], span = times[i] - times[i - 1];
  if (!interpolate && !(dt < 1800 && span < 1800)) return std::nullopt;
  // Equal times: the ratio is undefined, the first point places the photo.
  const double f = span > 0 ? dt / span : 0;
  return TrackPlace{a.latitude + (b.latitude - a.latitude) * f, a.longitude + (b.longitude - a.longitude) * f,
                    a.altitude + (b.altitude - a.altitude) * f};
}

TrackApplyResult applyTrackToFiles(const std::vector<TrackPoint>& track, const std::vector<std::string>& paths,
                                   SInt64 timeIntervalFromGMT, bool interpolate,
                                   const std::function<bool(int, int)>& progress) {
  TrackApplyResult result;
  bool overwriteAll = false;
  const int total = int(paths.size());
  const std::vector<double> times = trackTimes(track);
  for (const std::string& path : paths) {
    ++result.processed;
    if (track.empty()) continue;
    const auto exif = ODExifData::initWithFileAtPath(path);
    const auto text = exif ? exif->creationDateText() : std::nullopt;
    const auto when = text ? captureInstant(*text, timeIntervalFromGMT) : std::nullopt;
    if (!when || *when < track.front().dateTime || *when > track.back().dateTime) continue;
    if (const auto place = trackPlaceAt(track, times, secondsSince1970(*when), interpolate))
      if (ODGPSBridge::setGPSForFileAtPathWithAltitude(path, place->latitude, place->longitude, place->altitude,
                                                       false, &overwriteAll)) {
        ++result.set;
        result.changedFolders.insert(parentFolder(path));
        result.changedFiles.push_back(path);
      }
    if (progress && progress(result.processed, total)) break;
  }
  return result;
}

}  // namespace od
