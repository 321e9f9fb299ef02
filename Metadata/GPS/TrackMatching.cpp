#include "Metadata/GPS/TrackMatching.h"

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

TrackApplyResult applyTrackToFiles(const std::vector<TrackPoint>& track, const std::vector<std::string>& paths,
                                   SInt64 timeIntervalFromGMT, bool interpolate,
                                   const std::function<bool(int, int)>& progress) {
  TrackApplyResult result;
  bool overwriteAll = false;
  const int total = int(paths.size());
  for (const std::string& path : paths) {
    ++result.processed;
    if (track.empty()) continue;
    const auto exif = ODExifData::initWithFileAtPath(path);
    const auto text = exif ? exif->creationDateText() : std::nullopt;
    const auto when = text ? captureInstant(*text, timeIntervalFromGMT) : std::nullopt;
    if (!when || *when < track.front().dateTime || *when > track.back().dateTime) continue;
    const double t = secondsSince1970(*when);
    for (std::size_t i = 1; i < track.size(); ++i) {
      const TrackPoint& a = track[i - 1];
      const TrackPoint& b = track[i];
      const double ta = secondsSince1970(a.dateTime), tb = secondsSince1970(b.dateTime);
      if (t < ta || t > tb) continue;
      const double dt = t - ta, span = tb - ta;
      if (interpolate || (dt < 1800 && span < 1800)) {
        // Equal times: the ratio is undefined, the first point places the photo.
        const double f = span > 0 ? dt / span : 0;
        const double lat = a.latitude + (b.latitude - a.latitude) * f;
        const double lon = a.longitude + (b.longitude - a.longitude) * f;
        const double alt = a.altitude + (b.altitude - a.altitude) * f;
        if (ODGPSBridge::setGPSForFileAtPathWithAltitude(path, lat, lon, alt, false, &overwriteAll)) {
          ++result.set;
          result.changedFolders.insert(parentFolder(path));
          result.changedFiles.push_back(path);
        }
      }
      break;
    }
    if (progress && progress(result.processed, total)) break;
  }
  return result;
}

}  // namespace od
