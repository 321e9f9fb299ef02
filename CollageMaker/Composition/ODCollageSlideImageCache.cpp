/*
 * Answers the canvas's requests for pictures from a map of preview images, one for each file path.
 * A miss stores an entry with the list's thumbnail and starts a load on the runner; the result
 * comes back through the main queue and replaces the thumbnail. Notices about changed, removed or
 * moved files are passed to the main queue too, before they touch the map or the collage, so the
 * map needs no lock. Queued work holds weak pointers and does nothing once the cache or the
 * preview is gone.
 */
#include "CollageMaker/Composition/ODCollageSlideImageCache.h"

#include <set>
#include <utility>

#include "Backend/Utils/SerialQueue.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od {

namespace {

// Made on first use and shared by all caches that take the default runner.
SerialWorkQueue& slidePreviewLoadQueue() {
  static SerialWorkQueue queue("com.quenbright.ordalith9.collage.slidepreviews");
  return queue;
}

// A missing location reads as an empty path, so callers can compare or test for emptiness without
// a null check.
std::string urlOf(const ODCollageResourceLocationPtr& location) { return location ? location->url() : std::string(); }

}  // namespace

// The cache hands out weak_from_this, which works only on an object owned by a shared_ptr, so this
// is the one way to make it. It keeps a reference to the host, which must outlive it.
std::shared_ptr<ODCollageSlideImageCache> ODCollageSlideImageCache::make(ODCollageSlideImageCacheHost& host,
                                                                         Loader loader, Runner runner) {
  if (!loader) loader = [](const std::string& path, CGSize size) {
    return ODCollagePreviewImage::createPreviewImageAtURL(path, size);
  };
  if (!runner) runner = [](std::function<void()> work) { slidePreviewLoadQueue().async(std::move(work)); };
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<ODCollageSlideImageCache>(
      new ODCollageSlideImageCache(host, std::move(loader), std::move(runner)));
}

ODCollageSlideImageCache::~ODCollageSlideImageCache() {
  for (auto& [path, image] : cache_) image->stopPresenting();
}

// The delegate is set before presenting starts, so that an early notice finds its receiver.
// firstPicture may be null. An existing entry would be replaced without being stopped, so both
// callers first check that the path is absent.
std::shared_ptr<ODCollagePreviewImage> ODCollageSlideImageCache::insert(const std::string& path,
                                                                        CGImageRef firstPicture) {
  std::shared_ptr<ODCollagePreviewImage> image = ODCollagePreviewImage::previewImageForURL(path);
  image->setDelegate(weak_from_this());
  image->setImage(firstPicture);
  image->startPresenting();
  cache_[path] = image;
  return image;
}

// Does nothing for an unknown path. Presenting is stopped before the erase, which may drop the
// last reference.
void ODCollageSlideImageCache::remove(const std::string& path) {
  auto it = cache_.find(path);
  if (it == cache_.end()) return;
  it->second->stopPresenting();
  cache_.erase(it);
}

// Size and path are read here, on the caller's thread, because the host must not be asked from the
// runner. The loader is copied so that a running load does not depend on the cache staying alive.
void ODCollageSlideImageCache::load(const std::shared_ptr<ODCollagePreviewImage>& image) {
  const CGSize size = host_.screenPixelSize();
  const std::string path = image->url();
  std::weak_ptr<ODCollageSlideImageCache> weakSelf = weak_from_this();
  std::weak_ptr<ODCollagePreviewImage> weakImage = image;
  Loader loader = loader_;
  runner_([weakSelf, weakImage, path, size, loader] {
    // Held in a shared_ptr so that the closure for the main queue can be copied without copying
    // the image handle itself. A failed load leaves it empty, and the thumbnail then stays.
    auto picture = std::make_shared<CGPtr<CGImage>>(loader(path, size));
    performOnMainThread([weakSelf, weakImage, path, picture] {
      auto self = weakSelf.lock();
      auto image = weakImage.lock();
      // A preview that left the cache meanwhile (renamed, unused) takes nothing.
      if (!self || !image || !*picture) return;
      auto it = self->cache_.find(path);
      // Compares the object as well as the path: the path may have been dropped and requested
      // again meanwhile, and the new entry has its own load.
      if (it == self->cache_.end() || it->second != image) return;
      image->setImage(picture->get());
      self->host_.redisplayViewsShowingPath(path);
    });
  });
}

// An empty path returns before the flag is touched. Otherwise the flag is set even when there is
// no picture yet. The caller receives its own reference to the image.
CGPtr<CGImage> ODCollageSlideImageCache::createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) {
  if (path.empty()) return {};
  auto it = cache_.find(path);
  std::shared_ptr<ODCollagePreviewImage> image;
  if (it != cache_.end()) {
    image = it->second;
  } else {
    CGPtr<CGImage> thumbnail = host_.imagesListPreviewImageForPath(path);
    // The entry goes in before the load starts, so a repeated request finds it and starts no
    // second load.
    image = insert(path, thumbnail.get());
    load(image);
  }
  if (imageIsFlipped) *imageIsFlipped = true;
  if (CGImageRef picture = image->image()) return CGPtr<CGImage>(CGImageRetain(picture));
  return {};
}

// First gathers the paths that elements and an image background still name, then drops the other
// entries.
void ODCollageSlideImageCache::cleanupUnusedCollagePreviewImages() {
  std::set<std::string> used;
  for (const ODCollageElementPtr& element : host_.elementStack())
    if (element)
      element->enumerateUsedImages([&](const ODCollageResourceLocationPtr& l) {
        if (!urlOf(l).empty()) used.insert(urlOf(l));
      });
  if (auto background = std::dynamic_pointer_cast<ODCollageCanvasBackgroundImage>(host_.activeCanvasBackground()))
    if (!urlOf(background->imageRL()).empty()) used.insert(urlOf(background->imageRL()));
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (used.count(it->first)) {
      ++it;
      continue;
    }
    it->second->stopPresenting();
    // erase returns the next entry, so the iterator is advanced by hand only for entries that
    // stay.
    it = cache_.erase(it);
  }
}

// ---- Files that change -------------------------------------------------------------------

void ODCollageSlideImageCache::previewImageWasChanged(ODCollagePreviewImage& image) {
  // The old picture stays visible until the new load arrives.
  std::weak_ptr<ODCollageSlideImageCache> weakSelf = weak_from_this();
  std::weak_ptr<ODCollagePreviewImage> weakImage = image.weak_from_this();
  performOnMainThread([weakSelf, weakImage] {
    auto self = weakSelf.lock();
    auto image = weakImage.lock();
    if (self && image) self->load(image);
  });
}

void ODCollageSlideImageCache::previewImageWasRemoved(ODCollagePreviewImage& image) {
  std::weak_ptr<ODCollageSlideImageCache> weakSelf = weak_from_this();
  // Copied now, because the closure runs later and keeps no hold on the image.
  const std::string path = image.url();
  performOnMainThread([weakSelf, path] {
    if (auto self = weakSelf.lock()) self->fileRemoved(path);
  });
}

void ODCollageSlideImageCache::previewImageWasMoved(ODCollagePreviewImage& image, const std::string& newPath) {
  std::weak_ptr<ODCollageSlideImageCache> weakSelf = weak_from_this();
  const std::string oldPath = image.url();
  performOnMainThread([weakSelf, oldPath, newPath] {
    if (auto self = weakSelf.lock()) self->fileMoved(oldPath, newPath);
  });
}

// Clears the locations but leaves the cache entry, which goes at the next clean-up once nothing
// names its path.
void ODCollageSlideImageCache::fileRemoved(const std::string& path) {
  if (auto background = std::dynamic_pointer_cast<ODCollageCanvasBackgroundImage>(host_.activeCanvasBackground());
      background && urlOf(background->imageRL()) == path)
    background->setImageRL(nullptr);
  for (const ODCollageElementPtr& element : host_.elementStack())
    if (auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element); slide && urlOf(slide->imageRL()) == path)
      slide->setImageRL(nullptr);
  host_.redisplayViewsShowingPath(path);
}

void ODCollageSlideImageCache::fileMoved(const std::string& oldPath, const std::string& newPath) {
  if (oldPath == newPath) return;
  auto old = cache_.find(oldPath);
  // If the new path already has an entry, that one is kept and no picture is carried over.
  if (!cache_.count(newPath) && old != cache_.end()) {
    // Holds the old preview while its picture is handed to a new entry made for the new path. The
    // picture is thus on hand at once, without another load.
    const std::shared_ptr<ODCollagePreviewImage> moved = old->second;
    insert(newPath, moved->image());
    remove(oldPath);
  }
  if (auto background = std::dynamic_pointer_cast<ODCollageCanvasBackgroundImage>(host_.activeCanvasBackground());
      background && urlOf(background->imageRL()) == oldPath)
    background->setImageRL(ODCollageResourceLocation::locationWithURL(newPath));
  for (const ODCollageElementPtr& element : host_.elementStack()) {
    auto slide = std::dynamic_pointer_cast<ODCollageSlide>(element);
    if (!slide || urlOf(slide->imageRL()) != oldPath) continue;
    // The same picture under another name: the user's crop stays.
    const ODElementLocation crop = slide->cropLocation();
    // The crop was read before this call and is put back after it, so it survives whatever a new
    // location does to it.
    slide->setImageRL(ODCollageResourceLocation::locationWithURL(newPath));
    slide->setCropLocation(crop);
  }
  host_.redisplayViewsShowingPath(newPath);
}

}  // namespace od
