// The two metadata runs that work out a value from all the files before they write any:
// a loaded track applied to photos by their capture time, and the missing EXIF dates of
// a run of files interpolated from the dated ones. Each is a file operation whose files
// are worked on one after another on a worker thread, so the event loop stays live and a
// Cancel (the operation's cancel) stops the run after the file at hand. The run's state
// answers its progress and its result while and after it runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Metadata/GPS/TrackFiles.h"

namespace od {

/// The files a run wrote, added by its worker thread and read on the main thread.
class ODRunWrittenFiles {
 public:
  void add(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.push_back(path);
  }
  std::vector<std::string> written() const {
    std::lock_guard lock(mutex_);
    return files_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> files_;
};

struct ODTrackRunState : ODRunWrittenFiles {
  std::vector<TrackPoint> track;
  std::vector<double> times;
  SInt64 timeIntervalFromGMT = 0;
  bool interpolate = false;
  std::size_t total = 0;
  std::atomic<int> processed{0}, set{0};
  /// One "apply to all" answer for every file of the run.
  bool overwriteAll = false;
};

/// The track run over the paths: each photo inside the track's range is placed on the
/// segment around its capture time (timeIntervalFromGMT turns the camera's clock into
/// GMT); see trackPlaceAt.
struct ODTrackRun {
  std::shared_ptr<ODInvocationFileOperation> operation;
  std::shared_ptr<ODTrackRunState> state;
};
ODTrackRun makeTrackRun(std::vector<TrackPoint> track, const std::vector<std::string>& paths,
                        SInt64 timeIntervalFromGMT, bool interpolate);

struct ODDateInterpolationState : ODRunWrittenFiles {
  std::vector<std::string> paths;
  /// The capture dates (0: none), read when the run reaches its first file.
  std::vector<UInt32> dates, filled;
  bool read = false;
  std::size_t next = 0;
};

/// The interpolation run: the dates of all files are read first, then every file without
/// a date gets its interpolated one as "YYYY:MM:DD HH:MM:SS" in its EXIF and XMP date
/// tags. Fewer than two dated files write nothing. No undo.
struct ODDateInterpolationRun {
  std::shared_ptr<ODInvocationFileOperation> operation;
  std::shared_ptr<ODDateInterpolationState> state;
};
ODDateInterpolationRun makeDateInterpolationRun(const std::vector<std::string>& paths);

}  // namespace od
