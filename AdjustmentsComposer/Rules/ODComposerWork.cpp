#include "AdjustmentsComposer/Rules/ODComposerWork.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"

namespace od {

// ---- Counting and coalescing ---------------------------------------------------------------

bool ODComposerOperationCount::started() { return count_++ == 0; }

bool ODComposerOperationCount::finished() {
  if (count_ <= 0) return false;
  return --count_ == 0;
}

ODPreviewUpdateScheduler::Tick ODPreviewUpdateScheduler::fire(double now) {
  if (!due_ || now < *due_) return Tick::nothing;
  if (inProgress_) {
    due_ = now + kDelay;
    return Tick::retry;
  }
  due_.reset();
  inProgress_ = true;
  return Tick::startRender;
}

void ODServiceGroup::enter() {
  std::lock_guard lock(mutex_);
  ++pending_;
}

void ODServiceGroup::leave() {
  std::lock_guard lock(mutex_);
  if (pending_ > 0 && --pending_ == 0) idle_.notify_all();
}

void ODServiceGroup::wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_ == 0; });
}

long ODServiceGroup::pending() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

ODComposerQueue::ODComposerQueue(std::string label, ODServiceGroup& group)
    : queue_(std::move(label)), group_(group), thread_([this](std::stop_token stop) { run(stop); }) {}

ODComposerQueue::~ODComposerQueue() {
  thread_.request_stop();
  wake_.notify_all();
}

void ODComposerQueue::async(std::function<void()> work) {
  group_.enter();
  {
    std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void ODComposerQueue::run(std::stop_token stop) {
  for (;;) {
    std::function<void()> block;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !blocks_.empty(); });
      if (blocks_.empty()) {
        // Stopped: what was never run still leaves the group.
        return;
      }
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    queue_.sync(block);
    block = nullptr;
    group_.leave();
    if (stop.stop_requested()) {
      std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < blocks_.size(); ++i) group_.leave();
      blocks_.clear();
      return;
    }
  }
}

// ---- Load ---------------------------------------------------------------------------------

namespace {

std::shared_ptr<ODXMPMetaData> emptyComposerXMP() {
  return std::shared_ptr<ODXMPMetaData>(ODXMPMetaData::initWithXMPMetaObject(makeEmptyXMPObject(), true));
}

}  // namespace

ODComposerLoadResult loadComposerImage(const std::string& path) {
  ODComposerLoadResult result;
  result.image = ODLoaderBridge::documentDataForURL(path, 1, &result.errorCode, true);
  if (result.image && result.image->movie()) result.image.reset();
  if (!result.image) return result;
  if (const auto packet = ODBrowserBridge::browserCreateDataFromXMP(path); packet && !packet->empty())
    result.xmp = std::shared_ptr<ODXMPMetaData>(
        ODXMPMetaData::initWithXMPData(std::string_view(reinterpret_cast<const char*>(packet->data()), packet->size())));
  // A packet that does not parse counts as none: the stack starts at its defaults and
  // a later save writes a fresh packet.
  if (!result.xmp) result.xmp = emptyComposerXMP();
  return result;
}

// ---- Render -------------------------------------------------------------------------------

ODComposerRenderResult::ODComposerRenderResult(ODComposerRenderResult&& other) noexcept { *this = std::move(other); }

ODComposerRenderResult& ODComposerRenderResult::operator=(ODComposerRenderResult&& other) noexcept {
  if (this == &other) return *this;
  workingCopy = std::move(other.workingCopy);
  imageWithEffects = std::move(other.imageWithEffects);
  scale = other.scale;
  std::swap(previewImage, other.previewImage);
  std::swap(previewImageWoCrop, other.previewImageWoCrop);
  std::swap(previewImageWithCropOnly, other.previewImageWithCropOnly);
  return *this;
}

ODComposerRenderResult::~ODComposerRenderResult() {
  if (previewImage) CGImageRelease(previewImage);
  if (previewImageWoCrop) CGImageRelease(previewImageWoCrop);
  if (previewImageWithCropOnly) CGImageRelease(previewImageWithCropOnly);
}

ODComposerRenderResult renderComposerPreview(const ODComposerImagePtr& image, const ODComposerImagePtr& scaled,
                                             const ODImageEffects& effects, double scale, double scaleApplied) {
  ODComposerRenderResult result;
  result.scale = scale;
  if (!image) return result;
  ODComposerImagePtr working;
  if (scale != scaleApplied) {
    if (scale >= 1) {
      working = image;
    } else {
      working = image->copy();
      if (working) working->scaleWithXFactor(scale, scale);
    }
  } else {
    working = scaled ? scaled : image;
  }
  if (!working) return result;
  result.workingCopy = working;

  if (!effects.hasUnappliedEffects()) {
    CGImageRef picture = working->copyCanvasCGImageApplyProfile(true);
    result.previewImage = picture;
    result.previewImageWoCrop = picture ? CGImageRetain(picture) : nullptr;
    result.previewImageWithCropOnly = picture ? CGImageRetain(picture) : nullptr;
    result.imageWithEffects = working;
    return result;
  }

  ODComposerImagePtr withEffects = working->copy();
  if (!withEffects) return result;
  std::set<unsigned> others;
  bool othersUsed = false;
  const ODImageEffectBase* crop = effects.fetchEffectOfType(kEffectCropAndStraighten);
  for (const ODImageEffectPtr& effect : effects.effects()) {
    if (effect->effectType() == kEffectCropAndStraighten) continue;
    others.insert(effect->effectType());
    othersUsed = othersUsed || effect->isUsed();
  }
  withEffects->applyImageEffects(effects, &others);
  result.previewImageWoCrop = withEffects->copyCanvasCGImageApplyProfile(true);
  const bool cropUsed = crop && crop->isUsed();
  const std::set<unsigned> cropOnly = {kEffectCropAndStraighten};
  if (cropUsed) {
    withEffects->applyImageEffects(effects, &cropOnly);
    result.previewImage = withEffects->copyCanvasCGImageApplyProfile(true);
  } else {
    result.previewImage = result.previewImageWoCrop ? CGImageRetain(result.previewImageWoCrop) : nullptr;
  }
  if (othersUsed) {
    ODComposerImagePtr cropped = working;
    if (cropUsed) {
      cropped = working->copy();
      if (cropped) cropped->applyImageEffects(effects, &cropOnly);
    }
    result.previewImageWithCropOnly = cropped ? cropped->copyCanvasCGImageApplyProfile(true) : nullptr;
  } else {
    result.previewImageWithCropOnly = result.previewImage ? CGImageRetain(result.previewImage) : nullptr;
  }
  result.imageWithEffects = withEffects;
  return result;
}

// ---- Save and apply ----------------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> composerXMPPacket(const ODImageEffects& effects, ODXMPMetaData& xmp,
                                                           CGSize imageSize) {
  effects.writeToXMPMetaObject(xmp, imageSize);
  const std::optional<std::string> packet = xmp.xmpData();
  if (!packet) return std::nullopt;
  return std::vector<std::uint8_t>(packet->begin(), packet->end());
}

bool writeComposerXMP(const std::string& path, const std::vector<std::uint8_t>& packet) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return false;
  if (!ODBrowserBridge::browserUpdateFileXMP(path, packet)) return false;
  std::error_code ec;
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ec);
  return true;
}

ODComposerImagePtr applyComposerEffects(const ODComposerImagePtr& image, const ODImageEffects& effects) {
  if (!image) return nullptr;
  ODComposerImagePtr copy = image->copy();
  if (!copy) return nullptr;
  copy->applyImageEffects(effects);
  return copy;
}

}  // namespace od
