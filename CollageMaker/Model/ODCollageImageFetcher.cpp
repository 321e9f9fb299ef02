/*
 * Gets the pictures a collage draws, either decoded in full through ODLoaderBridge or as quick
 * previews through ODPreviewLoader, and passes news about a previewed file to a delegate. While a
 * preview image is presenting, notices travel from the ODFilePresenter to the relay, from there to
 * the preview image, and then over one shared serial queue to the delegate. Changes and moves are
 * queued and return at once; a deletion waits until the delegate has been told. The links back to
 * the image and to the delegate are weak, so a notice whose target is gone is dropped.
 */
#include "CollageMaker/Model/ODCollageImageFetcher.h"

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/SerialQueue.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/ImageVerifier/ODURLExtensions.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"

namespace od {

// ---- Full size -----------------------------------------------------------------------------

std::shared_ptr<ODCollageImageFetcherByODLoader> ODCollageImageFetcherByODLoader::fetcherWithContext(
    std::shared_ptr<ODBContextManager> context) {
  return std::make_shared<ODCollageImageFetcherByODLoader>(std::move(context));
}

CGPtr<CGImage> ODCollageImageFetcherByODLoader::createCGImageForSlideImageURL(const std::string& path,
                                                                              bool* imageIsFlipped) {
  return createCGImageForSlideImageURL(path, imageIsFlipped, 0);
}

CGPtr<CGImage> ODCollageImageFetcherByODLoader::createCGImageForSlideImageURL(const std::string& path,
                                                                              bool* imageIsFlipped,
                                                                              std::int32_t reducedSide) {
  // Written before the early returns, so the caller's flag is defined even when no image comes
  // back.
  if (imageIsFlipped) *imageIsFlipped = false;
  if (path.empty()) return {};
  ODDataBridgePtr data = ODLoaderBridge::documentDataForURL(path, ODLoaderBridge::kRecogniseFileFormat,
                                                            backendContext_.get(), nullptr, true, reducedSide);
  if (!data) return {};
  return CGPtr<CGImage>(data->copyCGImageWithAlpha(true, true, true, true));
}

// ---- Previews --------------------------------------------------------------------------------

namespace {
SerialWorkQueue& collagePreviewQueue() {
  // Created on first use and shared by all preview images, so their notices run one at a time in
  // the order they were queued.
  static SerialWorkQueue queue("collagePreviewImageLoadQueue");
  return queue;
}
}  // namespace

SerialWorkQueue& ODCollagePreviewImage::presentedItemOperationQueue() { return collagePreviewQueue(); }

void runOnCollagePreviewImageQueue(std::function<void()> work) { collagePreviewQueue().async(std::move(work)); }
void drainCollagePreviewImageQueue() { collagePreviewQueue().drain(); }

/// Hands the presenter's notices to the preview image it belongs to.
class ODCollagePresenterRelay : public ODFilePresenterDelegate {
 public:
  // The image owns the relay, so a strong pointer back would form a cycle and the image's
  // destructor, which stops the presenter, would not run.
  explicit ODCollagePresenterRelay(std::weak_ptr<ODCollagePreviewImage> image) : image_(std::move(image)) {}
  void presentedItemAccommodateDeletion(ODFilePresenter&,
                                        const std::function<void(const std::string* error)>& completion) override {
    if (auto image = image_.lock()) image->accommodatePresentedItemDeletion();
    // Called even when the image is already gone, so the presenter still gets its answer; null
    // reports no error.
    if (completion) completion(nullptr);
  }
  void presentedItemDidMoveToURL(ODFilePresenter&, const std::string& url) override {
    if (auto image = image_.lock()) image->presentedItemDidMoveToURL(url);
  }
  void presentedItemDidChange(ODFilePresenter&) override {
    if (auto image = image_.lock()) image->presentedItemDidChange();
  }

 private:
  std::weak_ptr<ODCollagePreviewImage> image_;
};

std::shared_ptr<ODCollagePreviewImage> ODCollagePreviewImage::previewImageForURL(const std::string& path) {
  // The constructor is private, which rules out make_shared. Shared ownership is required, as the
  // notice methods rely on weak_from_this and shared_from_this.
  return std::shared_ptr<ODCollagePreviewImage>(new ODCollagePreviewImage(path));
}

CGPtr<CGImage> ODCollagePreviewImage::createPreviewImageAtURL(const std::string& path, CGSize size) {
  if (path.empty()) return {};
  // Every picture way, without the file's adjustments and without the icon: a file no
  // way can read has no preview.
  std::uint32_t way = kODPreviewWayEXIF | kODPreviewWayMovie | kODPreviewWayResource | kODPreviewWayThumbnail |
                      kODPreviewWayRendering | kODPreviewWayOwnLoader;
  CGPtr<CGImage> image(ODPreviewLoader::newPreviewImageFromPath(path, size, true, &way, nullptr, false));
  return image;
}

ODCollagePreviewImage::~ODCollagePreviewImage() {
  // By now weak pointers to this image no longer lock, so a notice arriving during the stop finds
  // no image.
  if (presenter_) presenter_->stop();
}

void ODCollagePreviewImage::setImage(CGImageRef image) {
  if (image == image_.get()) return;
  image_ = CGPtr<CGImage>::retained(image);
}

void ODCollagePreviewImage::startPresenting() {
  // A second call keeps the running presenter instead of registering another for the same file.
  if (presenter_) return;
  relay_ = std::make_shared<ODCollagePresenterRelay>(weak_from_this());
  presenter_ = ODFilePresenter::make(url_, relay_);
  presenter_->start();
}

void ODCollagePreviewImage::stopPresenting() {
  if (presenter_) presenter_->stop();
  presenter_.reset();
  relay_.reset();
}

void ODCollagePreviewImage::presentedItemDidChange() {
  // Held weakly, so queued work does not prolong the image's life. The delegate is looked up when
  // the work runs, not when the notice arrives.
  std::weak_ptr<ODCollagePreviewImage> weak = weak_from_this();
  runOnCollagePreviewImageQueue([weak] {
    if (auto self = weak.lock())
      if (auto d = self->delegate()) d->previewImageWasChanged(*self);
  });
}

void ODCollagePreviewImage::accommodatePresentedItemDeletion() {
  // The delegate hears of the removal before the presenter accepts it.
  std::shared_ptr<ODCollagePreviewImage> self = shared_from_this();
  collagePreviewQueue().sync([self] {
    if (auto d = self->delegate()) d->previewImageWasRemoved(*self);
  });
}

void ODCollagePreviewImage::presentedItemDidMoveToURL(const std::string& path) {
  std::weak_ptr<ODCollagePreviewImage> weak = weak_from_this();
  // The path is captured by value because the work may run after the caller's string is gone. The
  // image's own url_ stays as it was.
  runOnCollagePreviewImageQueue([weak, path] {
    if (auto self = weak.lock())
      if (auto d = self->delegate()) d->previewImageWasMoved(*self, path);
  });
}

}  // namespace od
