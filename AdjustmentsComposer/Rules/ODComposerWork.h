// The composer's sequencing without a toolkit: the count of background operations, the
// coalescing of preview requests, the serial work queues inside one counted group, and
// the load, render and save steps those queues run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Utils/SerialQueue.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;
class ODXMPMetaData;
using ODComposerImagePtr = std::shared_ptr<ODImageDocumentDataBridge>;

/// Background operations running; the indicator spins while there is one. A finish
/// without a start leaves the count at 0.
class ODComposerOperationCount {
 public:
  /// Whether the indicator must start.
  bool started();
  /// Whether the indicator must stop.
  bool finished();
  long count() const { return count_; }

 private:
  long count_ = 0;
};

/// Preview requests within 0.1 s of each other make one render; a request due while a
/// render runs is put back by 0.1 s until it has finished. Times are seconds of any
/// monotonic clock.
class ODPreviewUpdateScheduler {
 public:
  static constexpr double kDelay = 0.1;
  enum class Tick { nothing, startRender, retry };
  /// A new request: the pending one moves to now + 0.1 s.
  void request(double now) { due_ = now + kDelay; }
  /// When the pending request is due (none when nothing is pending).
  std::optional<double> due() const { return due_; }
  /// The timer fired: starts a render when one is due and none runs, else puts the
  /// request back.
  Tick fire(double now);
  void renderFinished() { inProgress_ = false; }
  bool inProgress() const { return inProgress_; }

 private:
  std::optional<double> due_;
  bool inProgress_ = false;
};

/// Counts the blocks sent to the composer's queues so that quitting can wait for them.
class ODServiceGroup {
 public:
  void enter();
  void leave();
  void wait();
  long pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  long pending_ = 0;
};

/// A serial queue that runs its blocks in order on its own thread, each inside the
/// labelled SerialQueue and counted in the group.
class ODComposerQueue {
 public:
  ODComposerQueue(std::string label, ODServiceGroup& group);
  ~ODComposerQueue();
  ODComposerQueue(const ODComposerQueue&) = delete;
  ODComposerQueue& operator=(const ODComposerQueue&) = delete;
  const std::string& label() const { return queue_.label(); }
  void async(std::function<void()> work);

 private:
  void run(std::stop_token stop);
  SerialQueue queue_;
  ODServiceGroup& group_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> blocks_;
  std::jthread thread_;
};

inline constexpr const char* kComposerDataLoadQueue = "com.quenbright.ordalith9.adjustmentscomposer.dataload";
inline constexpr const char* kComposerDataSaveQueue = "com.quenbright.ordalith9.ajustmentscomposer.datasave";
inline constexpr const char* kComposerPreviewUpdateQueue = "com.quenbright.ordalith9.adjustmentscomposer.previewupdate";

// ---- The queues' steps ---------------------------------------------------------------------

struct ODComposerLoadResult {
  ODComposerImagePtr image;
  std::shared_ptr<ODXMPMetaData> xmp;
  std::int64_t errorCode = 0;
};
/// The picture and its XMP (an empty XMP when the file has none, or none that parses);
/// movies are dropped with their XMP.
ODComposerLoadResult loadComposerImage(const std::string& path);

/// The three previews (owned, each retained once) and the images they were made of.
struct ODComposerRenderResult {
  ODComposerImagePtr workingCopy;
  ODComposerImagePtr imageWithEffects;
  double scale = 1;
  CGImageRef previewImage = nullptr;
  CGImageRef previewImageWoCrop = nullptr;
  CGImageRef previewImageWithCropOnly = nullptr;
  ODComposerRenderResult() = default;
  ODComposerRenderResult(const ODComposerRenderResult&) = delete;
  ODComposerRenderResult& operator=(const ODComposerRenderResult&) = delete;
  ODComposerRenderResult(ODComposerRenderResult&& other) noexcept;
  ODComposerRenderResult& operator=(ODComposerRenderResult&& other) noexcept;
  ~ODComposerRenderResult();
};
/// One render: the working copy scaled down only (reused while the scale stays), the
/// stack without the crop, then the crop, and the crop alone when other effects are used.
ODComposerRenderResult renderComposerPreview(const ODComposerImagePtr& image, const ODComposerImagePtr& scaled,
                                             const ODImageEffects& effects, double scale, double scaleApplied);

/// The stack written into the XMP (with the image's size) and serialised; none when the
/// XMP cannot be serialised.
std::optional<std::vector<std::uint8_t>> composerXMPPacket(const ODImageEffects& effects, ODXMPMetaData& xmp,
                                                           CGSize imageSize);
/// Writes the packet into the file's XMP (or its sidecar) and dates the file now; false,
/// with the file and its date untouched, when the write fails.
bool writeComposerXMP(const std::string& path, const std::vector<std::uint8_t>& packet);
/// A copy of the picture with the stack applied to its pixels and marked applied in its
/// own XMP.
ODComposerImagePtr applyComposerEffects(const ODComposerImagePtr& image, const ODImageEffects& effects);

}  // namespace od
