// The composer's sequencing without a toolkit: the count of background operations, the
// coalescing of preview requests, the serial work queues inside one counted group, and
// the load, render and save steps those queues run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Shared/Document/DocumentProperties.h"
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
  /// Waits at most that long; answers whether every block has finished.
  bool waitFor(std::chrono::milliseconds longest);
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
/// The file's XMP as it is now (an empty XMP when it has none, or none that parses).
std::shared_ptr<ODXMPMetaData> loadComposerXMP(const std::string& path);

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
/// What one preview render keeps for the next, so that a slider step writes into memory
/// it already has: the copies the effects are applied to and the pixels of the pictures
/// (reused while they keep their size and nothing else holds them), and the picture of the
/// working copy without effects (while the working copy stays). One render at a time uses
/// it: the composer's preview queue is serial.
class ODComposerPreviewBuffers {
 public:
  ODComposerPreviewBuffers() = default;
  ~ODComposerPreviewBuffers();
  ODComposerPreviewBuffers(const ODComposerPreviewBuffers&) = delete;
  ODComposerPreviewBuffers& operator=(const ODComposerPreviewBuffers&) = delete;

  /// A copy of the working copy to apply effects to: a kept one refilled with its pixels
  /// when one has the same layout and nothing else holds it, else a new copy (kept).
  ODComposerImagePtr effectsCopyOf(const ODComposerImagePtr& working);
  /// The copy will not be reused (its geometry changed: a crop or a straightening).
  void dropCopy(const ODComposerImagePtr& copy);
  /// The working copy's picture without effects, retained for the caller; made once for
  /// each working copy.
  CGImageRef plainPictureOf(const ODComposerImagePtr& working);
  /// A slot of kept pixels for the picture of the given role (0 the stack without the
  /// crop, 1 with it, 2 the crop alone) that no picture holds, when there is one.
  ODPixelBlockPtr* pixelsFor(int role);

 private:
  // Each copy with the working copy it was made of (held, so never mistaken for another).
  std::vector<std::pair<ODComposerImagePtr, ODComposerImagePtr>> copies_;
  ODComposerImagePtr plainSource_;
  CGImageRef plainPicture_ = nullptr;
  std::vector<ODPixelBlockPtr> pixels_[3];
};

/// One render: the working copy scaled down only (reused while the scale stays), the
/// stack without the crop, then the crop, and the crop alone when other effects are used.
/// With buffers, the memory of the previous render is reused; the pictures are the same.
ODComposerRenderResult renderComposerPreview(const ODComposerImagePtr& image, const ODComposerImagePtr& scaled,
                                             const ODImageEffects& effects, double scale, double scaleApplied,
                                             ODComposerPreviewBuffers* buffers = nullptr);

/// The stack written into the XMP (with the image's size) and serialised; none when the
/// XMP cannot be serialised.
std::optional<std::vector<std::uint8_t>> composerXMPPacket(const ODImageEffects& effects, ODXMPMetaData& xmp,
                                                           CGSize imageSize);
/// Writes the packet into the file's XMP (or its sidecar) and dates the file now; false,
/// with the file and its date untouched, when the write fails.
/// Writes the packet into the file's metadata; on failure *reason (when given) holds the
/// system's error number (ENOSPC when the file's disk has no room left), 0 when unknown.
bool writeComposerXMP(const std::string& path, const std::vector<std::uint8_t>& packet, int* reason = nullptr);
/// A copy of the picture with the stack applied to its pixels and marked applied in its
/// own XMP.
ODComposerImagePtr applyComposerEffects(const ODComposerImagePtr& image, const ODImageEffects& effects);

}  // namespace od
