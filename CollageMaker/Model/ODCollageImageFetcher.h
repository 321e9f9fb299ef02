// How whatever draws a collage gets its pictures: the screen from quick previews, the
// rendering at full size. A fetcher answers a new image for a file, or none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODCollageImageFetcher {
 public:
  virtual ~ODCollageImageFetcher() = default;
  /// The image of the file, or none; imageIsFlipped (when given) says whether the image
  /// is stored upside down for a flipped context.
  virtual CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) = 0;
};

}  // namespace od

#include <memory>

namespace od {

class ODBContextManager;
class ODFilePresenter;
class ODCollagePresenterRelay;
class SerialWorkQueue;

/// The rendering's fetcher: every file loaded whole at full size with its backend
/// context, silently; images are never flipped.
class ODCollageImageFetcherByODLoader : public ODCollageImageFetcher {
 public:
  static std::shared_ptr<ODCollageImageFetcherByODLoader> fetcherWithContext(std::shared_ptr<ODBContextManager> context);
  explicit ODCollageImageFetcherByODLoader(std::shared_ptr<ODBContextManager> context)
      : backendContext_(std::move(context)) {}
  const std::shared_ptr<ODBContextManager>& backendContext() const { return backendContext_; }
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped) override;
  /// The same, a JPEG decoded at the smallest of 1/2, 1/4 and 1/8 whose sides both still
  /// reach reducedSide (0: whole).
  CGPtr<CGImage> createCGImageForSlideImageURL(const std::string& path, bool* imageIsFlipped,
                                               std::int32_t reducedSide);

 private:
  std::shared_ptr<ODBContextManager> backendContext_;
};

class ODCollagePreviewImage;
class ODCollagePreviewImageDelegate {
 public:
  virtual ~ODCollagePreviewImageDelegate() = default;
  virtual void previewImageWasChanged(ODCollagePreviewImage& image) = 0;
  virtual void previewImageWasRemoved(ODCollagePreviewImage& image) = 0;
  virtual void previewImageWasMoved(ODCollagePreviewImage& image, const std::string& newPath) = 0;
};

/// A preview of one picture file that follows the file on disk: its delegate hears of
/// changes, removal and moves, on the queue "collagePreviewImageLoadQueue" (not the main
/// thread). The preview keeps its own path; the delegate decides what follows.
class ODCollagePreviewImage : public std::enable_shared_from_this<ODCollagePreviewImage> {
 public:
  static std::shared_ptr<ODCollagePreviewImage> previewImageForURL(const std::string& path);
  /// A preview of the file of about the size, made on any thread (flipped, without the
  /// file's adjustments); none when no preview can be made.
  static CGPtr<CGImage> createPreviewImageAtURL(const std::string& path, CGSize size);
  ~ODCollagePreviewImage();

  const std::string& url() const { return url_; }
  const std::string& presentedItemURL() const { return url_; }
  /// The one queue of every preview image's file notices, "collagePreviewImageLoadQueue".
  static SerialWorkQueue& presentedItemOperationQueue();
  CGImageRef image() const { return image_.get(); }
  void setImage(CGImageRef image);
  std::shared_ptr<ODCollagePreviewImageDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ODCollagePreviewImageDelegate> delegate) { delegate_ = std::move(delegate); }

  /// Starts following the file (registers the presenter); stop ends it.
  void startPresenting();
  void stopPresenting();

  // What the presenter reports, passed to the delegate on the presenter queue.
  void presentedItemDidChange();
  void accommodatePresentedItemDeletion();
  void presentedItemDidMoveToURL(const std::string& path);

 private:
  explicit ODCollagePreviewImage(std::string path) : url_(std::move(path)) {}
  std::string url_;
  CGPtr<CGImage> image_;
  std::weak_ptr<ODCollagePreviewImageDelegate> delegate_;
  std::shared_ptr<ODFilePresenter> presenter_;
  std::shared_ptr<ODCollagePresenterRelay> relay_;
};

/// Runs work on the queue that every preview image's file notices share.
void runOnCollagePreviewImageQueue(std::function<void()> work);
/// Waits until the work queued there so far has run.
void drainCollagePreviewImageQueue();

}  // namespace od
