// The duplicate finder's search below one folder, on a worker thread of its own, in
// three steps: the folder is listed (depth first, each folder in name order; invisible files, aliases and the
// insides of packages left out, the browser's extension lists applied), then either
// grouped by size and regrouped by contents (exact), or reduced to compare data and
// grouped by similarity (similar). Every group that remains holds two or more files.
// Progress reaches the delegate on the main queue; the last call of a run is its finish.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// One file of a search.
class ODFileCompareWrapper {
 public:
  using Ptr = std::shared_ptr<ODFileCompareWrapper>;
  /// Dates in seconds since 1 January 2001.
  ODFileCompareWrapper(std::string path, std::uint64_t size, std::optional<double> creationDate,
                       std::optional<double> modificationDate);
  ~ODFileCompareWrapper();
  ODFileCompareWrapper(const ODFileCompareWrapper&) = delete;
  ODFileCompareWrapper& operator=(const ODFileCompareWrapper&) = delete;

  const std::string& path() const { return path_; }
  std::uint64_t fileSize() const { return fileSize_; }
  std::optional<double> creationDate() const { return creationDate_; }
  std::optional<double> modificationDate() const { return modificationDate_; }
  const std::optional<std::vector<std::uint8_t>>& compareData() const { return compareData_; }
  void setCompareData(std::optional<std::vector<std::uint8_t>> data) { compareData_ = std::move(data); }
  /// The 200 x 200 picture the compare data was made from (owned; null when none).
  CGImageRef compareImage() const { return compareImage_; }
  /// The results dialog's preview (owned; retained, the old one released).
  CGImageRef image() const { return image_; }
  void setImage(CGImageRef image);
  const std::optional<std::string>& dimensions() const { return dimensions_; }
  void setDimensions(std::optional<std::string> dimensions) { dimensions_ = std::move(dimensions); }
  std::string description() const { return path_; }

  /// Drops the old compare data and picture and asks the browser bridge for new ones;
  /// the buffer is kept also when the bridge refuses. Whether the bridge made them.
  bool loadCompareData();

 private:
  std::string path_;
  std::uint64_t fileSize_ = 0;
  std::optional<double> creationDate_, modificationDate_;
  std::optional<std::vector<std::uint8_t>> compareData_;
  CGImageRef compareImage_ = nullptr;
  CGImageRef image_ = nullptr;
  std::optional<std::string> dimensions_;
};

using ODFileGroup = std::vector<ODFileCompareWrapper::Ptr>;

class ODFileComparator;

/// Receives a run's progress, always on the main thread.
class ODFileComparatorDelegate {
 public:
  virtual ~ODFileComparatorDelegate() = default;
  virtual void fileComparatorDidChangeCurrentStep(ODFileComparator& comparator, std::int64_t step) = 0;
  virtual void fileComparatorDidChangeCurrentFilesCount(ODFileComparator& comparator, std::int64_t count) = 0;
  virtual void fileComparatorDidChangeCurrentImage(ODFileComparator& comparator, CGImageRef image) = 0;
  virtual void fileComparatorDidChangeCurrentData(ODFileComparator& comparator,
                                                  const std::optional<std::vector<std::uint8_t>>& data) = 0;
  virtual void fileComparatorDidFinish(ODFileComparator& comparator, bool canceled) = 0;
};

/// The distance of two compare buffers: the sum of their bytes' absolute differences
/// over the shorter length, times ten, divided by that length; none when it is 0. Two
/// fingerprints (histogram, then layout) are measured by their layouts alone.
std::optional<double> compareDataDistance(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
/// Two files are similar when both have compare data at a distance within the tolerance.
bool filesAreSimilar(const ODFileCompareWrapper& member, const ODFileCompareWrapper& file, double tolerance);
/// Whether the two files hold the same bytes; false when either cannot be read as a
/// regular file (it vanished, was replaced by something else, or may not be read).
bool filesHaveEqualContents(const std::string& a, const std::string& b, const std::stop_token& stop = {});

class ODFileComparator : public std::enable_shared_from_this<ODFileComparator> {
 public:
  using Ptr = std::shared_ptr<ODFileComparator>;
  static Ptr initAtRootPath(const std::string& path);
  /// The run is stopped and waited for.
  ~ODFileComparator();
  ODFileComparator(const ODFileComparator&) = delete;
  ODFileComparator& operator=(const ODFileComparator&) = delete;

  const std::string& path() const { return path_; }
  /// 0 exact, 1 similar; another type lists the folder and finds nothing.
  std::int32_t compareType() const { return compareType_; }
  void setCompareType(std::int32_t type) { compareType_ = type; }
  double tolerance() const { return tolerance_; }
  void setTolerance(double tolerance) { tolerance_ = tolerance; }
  std::weak_ptr<ODFileComparatorDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ODFileComparatorDelegate> delegate);

  /// Starts the worker; nothing while one runs or once the run has finished.
  void start();
  /// Marks the worker stopped; every step ends at its next poll.
  void cancel();
  bool finished() const;
  /// At once when never started; otherwise until the run has ended.
  void waitUntilFinished();

  std::vector<ODFileGroup> groups() const;
  std::vector<ODFileCompareWrapper::Ptr> files() const;
  std::int64_t currentStep() const;
  std::int64_t currentFilesCount() const;
  /// The paths of the group at the index, in group order; empty when out of range.
  std::vector<std::string> similarFilesAtIndex(std::int64_t index) const;
  std::string description() const;

  /// The grouping of a similar search over files whose compare data are made: each
  /// joins the first group holding a member within the tolerance, in the files' order;
  /// single files are dropped. Empty when stopped.
  static std::vector<ODFileGroup> similarGroups(const std::vector<ODFileCompareWrapper::Ptr>& files, double tolerance,
                                                const std::stop_token& stop = {});

 private:
  explicit ODFileComparator(std::string path);
  void performComparingFiles(const std::stop_token& stop);
  void setCurrentStep(std::int64_t step);
  void setCurrentFilesCount(std::int64_t count);
  void raiseCurrentFilesCount();
  void listFolder(const std::stop_token& stop);
  void listFolderLevel(const std::string& folder, int depth, std::vector<ODFileCompareWrapper::Ptr>& listed,
                       const std::stop_token& stop);
  void groupBySize(const std::stop_token& stop);
  void groupByContents(const std::stop_token& stop);
  void loadCompareData(const std::stop_token& stop);
  void groupBySimilarity(const std::stop_token& stop);
  /// Queues a call to the delegate on the main thread; it finds the delegate then.
  template <typename Call>
  void tellDelegate(Call call);

  std::string path_;
  std::int32_t compareType_ = 0;
  double tolerance_ = 0;
  mutable std::recursive_mutex lock_;
  std::vector<ODFileCompareWrapper::Ptr> files_;
  std::vector<ODFileGroup> groups_;
  std::int64_t currentStep_ = 0;
  std::int64_t currentFilesCount_ = 0;
  std::weak_ptr<ODFileComparatorDelegate> delegate_;
  std::jthread thread_;
  bool started_ = false;
  bool running_ = false;
  mutable std::mutex exitLock_;
  std::condition_variable exitCondition;
  bool finished_ = false;
};

}  // namespace od
