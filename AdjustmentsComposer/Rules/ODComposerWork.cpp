#include "AdjustmentsComposer/Rules/ODComposerWork.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <cerrno>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/RowBands.h"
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

bool ODServiceGroup::waitFor(std::chrono::milliseconds longest) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, longest, [this] { return pending_ == 0; });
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
  result.xmp = loadComposerXMP(path);
  return result;
}

std::shared_ptr<ODXMPMetaData> loadComposerXMP(const std::string& path) {
  std::shared_ptr<ODXMPMetaData> xmp;
  // The photo is open: its XMP is its own even under a name without an image extension.
  const ScopedMetadataOfOpenPicture byContent;
  if (const auto packet = ODBrowserBridge::browserCreateDataFromXMP(path); packet && !packet->empty())
    xmp = std::shared_ptr<ODXMPMetaData>(
        ODXMPMetaData::initWithXMPData(std::string_view(reinterpret_cast<const char*>(packet->data()), packet->size())));
  // A packet that does not parse counts as none: the stack starts at its defaults and
  // a later save writes a fresh packet.
  return xmp ? xmp : emptyComposerXMP();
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

namespace {

/// Whether the kept copy has the working copy's layout, so that its pixels can be
/// written over instead of copying the document: the same size and colour depth (8 or 16
/// bits per component; an indexed picture's effects may change its palette), the same
/// layers with pixels of the same rows, and no selection. The rest of the record is what
/// the copy was given when it was made and the effects leave alone.
bool copyTakesPixelsOf(ODDocumentData* copy, ODDocumentData* working) {
  const T_BildRecS* a = copy->bildPtr();
  const T_BildRecS* b = working->bildPtr();
  if (a->Breite != b->Breite || a->Hoehe != b->Hoehe || a->BitsProPixel != b->BitsProPixel) return false;
  if (b->BitsProPixel != 32 && b->BitsProPixel != 64) return false;
  if (hasSelectionRegion(copy) || hasSelectionRegion(working) || hasSelectionContext(copy) ||
      hasSelectionContext(working))
    return false;
  const ODLayerList* to = getLayerList(copy);
  const ODLayerList* from = getLayerList(working);
  if (!to || !from || to->size() != from->size()) return false;
  const auto sameRows = [](CGContextRef x, CGContextRef y) {
    if (!x || !y) return x == y;
    return CGBitmapContextGetWidth(x) == CGBitmapContextGetWidth(y) &&
           CGBitmapContextGetHeight(x) == CGBitmapContextGetHeight(y) &&
           CGBitmapContextGetBitsPerPixel(x) == CGBitmapContextGetBitsPerPixel(y) &&
           CGBitmapContextGetBytesPerRow(x) == CGBitmapContextGetBytesPerRow(y) &&
           CGBitmapContextGetData(x) && CGBitmapContextGetData(y);
  };
  for (std::size_t i = 0; i < from->size(); ++i) {
    const ODBitmapLayer* t = (*to)[i].get();
    const ODBitmapLayer* f = (*from)[i].get();
    if (!t || !f || !sameRows(t->imageContext(), f->imageContext()) ||
        !sameRows(t->imageAlphaContext(), f->imageAlphaContext()))
      return false;
  }
  return true;
}

/// Copies the pixels of one context into another of the same rows, in bands.
void copyPixels(CGContextRef to, CGContextRef from) {
  if (!to || !from) return;
  auto* target = static_cast<std::uint8_t*>(CGBitmapContextGetData(to));
  const auto* source = static_cast<const std::uint8_t*>(CGBitmapContextGetData(from));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(from);
  forRowBands(CGBitmapContextGetHeight(from), rowBytes, [&](std::size_t first, std::size_t end) {
    std::memcpy(target + first * rowBytes, source + first * rowBytes, (end - first) * rowBytes);
  });
}

}  // namespace

ODComposerPreviewBuffers::~ODComposerPreviewBuffers() {
  if (plainPicture_) CGImageRelease(plainPicture_);
}

ODComposerImagePtr ODComposerPreviewBuffers::effectsCopyOf(const ODComposerImagePtr& working) {
  ODDocumentData* from = working->docData().get();
  // A copy held by nothing else (the window shows the previous render's) whose pixels
  // can be written over.
  for (const auto& [kept, madeOf] : copies_) {
    // A copy of another working copy (another scale) carries that one's record.
    if (madeOf != working || kept.use_count() != 1 || !from || !copyTakesPixelsOf(kept->docData().get(), from))
      continue;
    if (working->isFilmWorksLikeGIF() || kept->isFilmWorksLikeGIF()) continue;
    const ODLayerList& to = *getLayerList(kept->docData().get());
    const ODLayerList& source = *getLayerList(from);
    for (std::size_t i = 0; i < source.size(); ++i) {
      copyPixels(to[i]->imageContext(), source[i]->imageContext());
      copyPixels(to[i]->imageAlphaContext(), source[i]->imageAlphaContext());
    }
    return kept;
  }
  ODComposerImagePtr fresh = working->copy();
  if (!fresh) return nullptr;
  // Two are enough: the one being shown and the one being made.
  if (copies_.size() >= 2) copies_.erase(copies_.begin());
  copies_.emplace_back(fresh, working);
  return fresh;
}

void ODComposerPreviewBuffers::dropCopy(const ODComposerImagePtr& copy) {
  std::erase_if(copies_, [&](const auto& kept) { return kept.first == copy; });
}

CGImageRef ODComposerPreviewBuffers::plainPictureOf(const ODComposerImagePtr& working) {
  if (plainSource_ != working || !plainPicture_) {
    if (plainPicture_) CGImageRelease(plainPicture_);
    plainPicture_ = working->copyCanvasCGImageApplyProfile(true);
    // The source is held with its picture, so its address cannot come back as another's.
    plainSource_ = plainPicture_ ? working : nullptr;
  }
  return plainPicture_ ? CGImageRetain(plainPicture_) : nullptr;
}

ODPixelBlockPtr* ODComposerPreviewBuffers::pixelsFor(int role) {
  std::vector<ODPixelBlockPtr>& slots = pixels_[role];
  for (ODPixelBlockPtr& slot : slots)
    if (!slot || slot.use_count() == 1) return &slot;
  // Every kept block is still held by a picture: one more slot, up to three.
  if (slots.size() < 3) return &slots.emplace_back();
  return nullptr;
}

ODComposerRenderResult renderComposerPreview(const ODComposerImagePtr& image, const ODComposerImagePtr& scaled,
                                             const ODImageEffects& effects, double scale, double scaleApplied,
                                             ODComposerPreviewBuffers* buffers) {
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

  // The working copy's own picture does not change while the working copy stays.
  const auto plainPicture = [&]() -> CGImageRef {
    return buffers ? buffers->plainPictureOf(working) : working->copyCanvasCGImageApplyProfile(true);
  };
  const auto picture = [&](const ODComposerImagePtr& from, int role) -> CGImageRef {
    ODPixelBlockPtr* kept = buffers ? buffers->pixelsFor(role) : nullptr;
    return kept ? from->copyCanvasCGImageApplyProfileReusing(true, kept) : from->copyCanvasCGImageApplyProfile(true);
  };

  if (!effects.hasUnappliedEffects()) {
    CGImageRef plain = plainPicture();
    result.previewImage = plain;
    result.previewImageWoCrop = plain ? CGImageRetain(plain) : nullptr;
    result.previewImageWithCropOnly = plain ? CGImageRetain(plain) : nullptr;
    result.imageWithEffects = working;
    return result;
  }

  ODComposerImagePtr withEffects = buffers ? buffers->effectsCopyOf(working) : working->copy();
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
  result.previewImageWoCrop = picture(withEffects, 0);
  const bool cropUsed = crop && crop->isUsed();
  const std::set<unsigned> cropOnly = {kEffectCropAndStraighten};
  if (cropUsed) {
    // The crop changes the copy's geometry: it is not written over again.
    if (buffers) buffers->dropCopy(withEffects);
    withEffects->applyImageEffects(effects, &cropOnly);
    result.previewImage = picture(withEffects, 1);
  } else {
    result.previewImage = result.previewImageWoCrop ? CGImageRetain(result.previewImageWoCrop) : nullptr;
  }
  if (othersUsed) {
    if (cropUsed) {
      ODComposerImagePtr cropped = working->copy();
      if (cropped) cropped->applyImageEffects(effects, &cropOnly);
      result.previewImageWithCropOnly = cropped ? picture(cropped, 2) : nullptr;
    } else {
      // Without a crop the crop-only picture is the working copy's own.
      result.previewImageWithCropOnly = plainPicture();
    }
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

bool writeComposerXMP(const std::string& path, const std::vector<std::uint8_t>& packet, int* reason) {
  if (reason) *reason = 0;
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
    if (reason) *reason = errno ? errno : ENOENT;
    return false;
  }
  errno = 0;
  // As it was read: the photo's own container, whatever its name now says.
  const ScopedMetadataOfOpenPicture byContent;
  if (!ODBrowserBridge::browserUpdateFileXMP(path, packet)) {
    const int failure = errno;
    if (reason) {
      // The writer's own error often arrives as a general input/output one: a disk
      // without room for the rewritten file is named as such.
      struct statvfs disk {};
      const std::string folder = std::filesystem::path(path).parent_path().string();
      const bool full = failure == ENOSPC || failure == EDQUOT ||
                        (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0 &&
                         std::uint64_t(disk.f_bavail) * disk.f_frsize < std::uint64_t(before.st_size) + packet.size());
      *reason = full ? ENOSPC : failure;
    }
    return false;
  }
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
