// The collage window's picture cache without a toolkit: the canvas's image fetcher while
// the user edits. One preview image per file path, made on the first request: it shows
// the image list's thumbnail at once and the screen-sized preview when its one background
// load has finished; it follows its file, so a rename points the slides (and an image
// background) at the new path, keeping their picture and crop, and a deletion empties
// them. Files the collage no longer uses leave the cache with their watch. Main thread
// only; loads run off it and hand their result back through the main queue.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "CollageMaker/Model/ODCollageBackgrounds.h"
#include "CollageMaker/Model/ODCollageImageFetcher.h"
#include "CollageMaker/Model/ODCollageLayout.h"

namespace od {

/// What the cache asks of the window that owns it.
class ODCollageSlideImageCacheHost {
 public:
  virtual ~ODCollageSlideImageCacheHost() = default;
  /// The image list's thumbnail of the file, or none.
  virtual CGPtr<CGImage> imagesListPreviewImageForPath(const std::string& path) = 0;
  /// The window's screen in device pixels; zero without a screen.
  virtual CGSize screenPixelSize() = 0;
  /// Redisplays the views that show the file (slides, an image background).
  virtual void redisplayViewsShowingPath(const std::string& path) = 0;
  /// The collage's active background and its elements.
  virtual ODCollageCanvasBackgroundPtr activeCanvasBackground() = 0;
  virtual ODCollageElementStack elementStack() = 0;
};

class ODCollageSlideImageCache : public ODCollageImageFetcher,
                                 public ODCollagePreviewImageDelegate,
                                 public std::enable_shared_from_this<ODCollageSlideImageCache> {
 public:
  using Loader = std::function<CGPtr<CGImage>(const std::string& path, CGSize size)>;
  using Runner = std::function<void(std::function<void()>)>;

  /// loader makes a preview of a file at a size (default: the preview loader's, flipped);
  /// runner runs a load away from the main thread (default: the cache's load queue).
  static std::shared_ptr<ODCollageSlideImageCache> make(ODCollageSlideImageCacheHost& host, Loader loader = {},
                                                        Runner runner = {});
  ~ODCollageSlideImageCache() override;

  /// The cached picture of the file (flipped: set whenever a path is given); on a miss the
  /// list's thumbnail or none, and the preview's load starts.
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) override;
  /// Drops the entries of files the collage no longer uses, with their watches.
  void cleanupUnusedCollagePreviewImages();

  std::size_t count() const { return cache_.size(); }
  bool contains(const std::string& path) const { return cache_.count(path) != 0; }

  // What a preview image reports of its file (on the presenter queue).
  void previewImageWasChanged(ODCollagePreviewImage& image) override;
  void previewImageWasRemoved(ODCollagePreviewImage& image) override;
  void previewImageWasMoved(ODCollagePreviewImage& image, const std::string& newPath) override;

 private:
  ODCollageSlideImageCache(ODCollageSlideImageCacheHost& host, Loader loader, Runner runner)
      : host_(host), loader_(std::move(loader)), runner_(std::move(runner)) {}
  std::shared_ptr<ODCollagePreviewImage> insert(const std::string& path, CGImageRef firstPicture);
  void remove(const std::string& path);
  void load(const std::shared_ptr<ODCollagePreviewImage>& image);
  void fileRemoved(const std::string& path);
  void fileMoved(const std::string& oldPath, const std::string& newPath);

  ODCollageSlideImageCacheHost& host_;
  Loader loader_;
  Runner runner_;
  std::map<std::string, std::shared_ptr<ODCollagePreviewImage>> cache_;
};

}  // namespace od
