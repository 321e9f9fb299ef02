// A loaded track applied to image files by their capture time: each photo inside the
// track's time range gets the position of the segment around its capture time, written
// into the file. The browser's command runs it under its progress sheet and shows the
// count; this is the loop it drives.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Metadata/GPS/TrackFiles.h"

namespace od {

struct TrackApplyResult {
  int processed = 0;  // files looked at
  int set = 0;        // files whose position was written
  std::set<std::string> changedFolders;  // parent folders of the files written
  std::vector<std::string> changedFiles;  // the files written, in order
};

/// The segment of a track that places an instant: the first i (1 to count - 1) whose
/// points i - 1 and i have times[i - 1] <= t <= times[i]; 0 when none does. times are the
/// points' seconds in ascending order (equal times allowed). A binary search gives the
/// same segment as walking the segments in order.
std::size_t trackSegmentAt(const std::vector<double>& times, double t);

/// Where a track places a photo taken at t (seconds since 1970, UTC); none outside the
/// track's range, and none without interpolation when the photo lies 30 minutes or more
/// from the segment's first point or the segment spans 30 minutes or more.
struct TrackPlace {
  double latitude = 0, longitude = 0, altitude = 0;
};
std::optional<TrackPlace> trackPlaceAt(const std::vector<TrackPoint>& track, const std::vector<double>& times,
                                       double t, bool interpolate);
/// The seconds since 1970 of each point, in the track's order.
std::vector<double> trackTimes(const std::vector<TrackPoint>& track);

/// For each file in order: its capture date (DateTimeOriginal, else DateTimeDigitized),
/// a camera clock time, plus timeIntervalFromGMT is its UTC instant; a photo outside the
/// track's range is skipped. Inside, the first segment A..B with A.time <= t <= B.time
/// places it: linearly when interpolating or when both the photo's distance from A and
/// the segment are under 1,800 seconds, else not at all; two points of equal time give
/// the first one's position. One overwrite-all answer serves every file. progress gets
/// processed and total after each photo inside the range and stops the run when it
/// answers true.
TrackApplyResult applyTrackToFiles(const std::vector<TrackPoint>& track, const std::vector<std::string>& paths,
                                   SInt64 timeIntervalFromGMT, bool interpolate,
                                   const std::function<bool(int processed, int total)>& progress = {});

/// The UTC instant of a camera clock's EXIF date text ("YYYY:MM:DD hh:mm:ss") in a zone
/// timeIntervalFromGMT seconds from GMT; empty for a text that is no date.
std::optional<Date> captureInstant(const std::string& exifDateText, SInt64 timeIntervalFromGMT);

}  // namespace od
