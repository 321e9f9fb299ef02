#include "Browser/Caches/ODImageDataLoader.h"

#include "Backend/Utils/StringLists/MessageReporting.h"

#include <chrono>
#include <cstdio>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <set>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/WorkerPool.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Caches/ODFolderIconBuilder.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

std::atomic<bool> gServicesWorking{true};

std::mutex& instancesLock() {
  static std::mutex lock;
  return lock;
}
std::set<ODImageDataLoader*>& instances() {
  static std::set<ODImageDataLoader*> loaders;
  return loaders;
}

bool equalSizes(CGSize a, CGSize b) { return a.width == b.width && a.height == b.height; }

// The size a preview fitted into box is decoded at. The readers decode at a reduced scale
// only while both sides stay at least the size asked for, so a square box made a 3:2
// camera JPEG decode at twice the size its fitted picture needs. A JPEG whose header
// lies in its first 256 KiB is asked for at its fitted size instead (either way up, for
// an EXIF turn), which its DCT scaling reaches directly; other files keep the box.
CGSize decodeSizeForFit(const std::string& path, CGSize box) {
  if (!(box.width >= 1 && box.height >= 1)) return box;
  const std::string head = readUserFileHead(path, 256 * 1024);
  if (head.size() < 4 || UInt8(head[0]) != 0xFF || UInt8(head[1]) != 0xD8) return box;
  int width = 0, height = 0, components = 0, reserved = 0;
  if (!readJPEGStreamHeader(reinterpret_cast<const UInt8*>(head.data()), head.size(), &width, &height, &components, &reserved) || width <= 0 ||
      height <= 0)
    return box;
  const double w = width, h = height;
  const double scale = std::min(1.0, std::max(std::min(box.width / w, box.height / h), std::min(box.width / h, box.height / w)));
  return CGSize{std::ceil(w * scale), std::ceil(h * scale)};
}

// An image over the context's own pixels (no copy); it holds the context until it goes.
CGImageRef newImageViewingContext(CGContextRef context) {
  void* pixels = context ? CGBitmapContextGetData(context) : nullptr;
  if (!pixels) return nullptr;
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context), height = CGBitmapContextGetHeight(context);
  CGContextRetain(context);
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(
      context, pixels, rowBytes * height,
      [](void* info, const void*, std::size_t) { CGContextRelease(static_cast<CGContextRef>(info)); }));
  if (!provider) {
    CGContextRelease(context);
    return nullptr;
  }
  return CGImageCreate(CGBitmapContextGetWidth(context), height, CGBitmapContextGetBitsPerComponent(context),
                       CGBitmapContextGetBitsPerPixel(context), rowBytes, CGBitmapContextGetColorSpace(context),
                       CGBitmapContextGetBitmapInfo(context), provider.get(), nullptr, true, kCGRenderingIntentDefault);
}

// What the load callback needs to answer the loader bridge's cancel byte.
struct ImageDataLoadContext {
  ODImageDataLoader* loader;
};

}  // namespace

// ---- Requests ----------------------------------------------------------------------------

ODImageDataLoadRequest::ODImageDataLoadRequest(std::string path, CGSize size,
                                               const std::shared_ptr<ODImageDataListener>& listener)
    : path_(std::move(path)), size_(size) {
  if (listener) listeners_.push_back(listener);
}

bool ODImageDataLoadRequest::isEqual(const ODImageDataLoadRequest& other) const {
  return this == &other || (equalSizes(size_, other.size_) && path_ == other.path_);
}

std::vector<std::shared_ptr<ODImageDataListener>> ODImageDataLoadRequest::liveListeners() const {
  std::lock_guard hold(lock_);
  std::vector<std::shared_ptr<ODImageDataListener>> live;
  std::erase_if(listeners_, [&](const std::weak_ptr<ODImageDataListener>& l) {
    auto strong = l.lock();
    if (!strong) return true;
    live.push_back(std::move(strong));
    return false;
  });
  return live;
}

std::size_t ODImageDataLoadRequest::numberOfListeners() const { return liveListeners().size(); }

void ODImageDataLoadRequest::addListener(const std::shared_ptr<ODImageDataListener>& listener) {
  if (!listener) return;
  std::lock_guard hold(lock_);
  for (const auto& l : listeners_)
    if (l.lock() == listener) return;
  listeners_.push_back(listener);
  ++changes_;
}

void ODImageDataLoadRequest::removeListener(const ODImageDataListener* listener) {
  std::lock_guard hold(lock_);
  std::erase_if(listeners_, [&](const std::weak_ptr<ODImageDataListener>& l) {
    const auto strong = l.lock();
    return !strong || strong.get() == listener;
  });
  ++changes_;
}

bool ODImageDataLoadRequest::containsListener(const ODImageDataListener* listener) const {
  for (const auto& l : liveListeners())
    if (l.get() == listener) return true;
  return false;
}

std::uint64_t ODImageDataLoadRequest::listenerChanges() const {
  std::lock_guard hold(lock_);
  return changes_;
}

bool ODImageDataLoadRequest::shouldCancelLoad() const {
  // The listeners are asked outside the request's lock.
  for (const auto& l : liveListeners())
    if (!l->shouldCancelLoadImageAtPath(path_, size_)) return false;
  return true;
}

void ODImageDataLoadRequest::imageDataDidLoad(const ODImageDataResult& result) const {
  for (const auto& l : liveListeners())
    if (!l->shouldCancelLoadImageAtPath(path_, size_)) l->imageDataDidLoad(result);
}

// ---- Loader ------------------------------------------------------------------------------

ODImageDataLoader::ODImageDataLoader(DocumentLoad load) : load_(std::move(load)), working_(gServicesWorking.load()) {
  if (!load_)
    load_ = [](const std::string& path, CGSize size, ProgressCallback callback, void* context) {
      // A damaged file ends as "No Preview…" in the view that asked, never as an alert.
    const BrowserPreviewReports quiet;
    return ODLoaderBridge::documentPreviewDataForURL(path, nullptr, decodeSizeForFit(path, size), callback, context,
                                                     nullptr);
    };
  {
    std::lock_guard hold(instancesLock());
    instances().insert(this);
  }
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

ODImageDataLoader::~ODImageDataLoader() {
  {
    std::lock_guard hold(instancesLock());
    instances().erase(this);
  }
  *alive_ = false;
  stopService();
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

ODImageDataLoader& ODImageDataLoader::defaultLoader() {
  // Never destroyed: views may ask until the process ends; its thread is stopped (and
  // the running load awaited) by stopServices on the way out.
  static ODImageDataLoader* loader = new ODImageDataLoader();
  return *loader;
}

void ODImageDataLoader::startServices() {
  gServicesWorking = true;
  std::lock_guard hold(instancesLock());
  for (ODImageDataLoader* l : instances()) l->startService();
}

void ODImageDataLoader::stopServices() {
  gServicesWorking = false;
  std::lock_guard hold(instancesLock());
  for (ODImageDataLoader* l : instances()) l->stopService();
}

bool ODImageDataLoader::servicesAreWorking() { return gServicesWorking; }

void ODImageDataLoader::startService() {
  std::lock_guard hold(lock_);
  working_ = true;
}

void ODImageDataLoader::stopService() {
  std::unique_lock hold(lock_);
  working_ = false;
  for (const Operation& o : queue_) std::erase(requests_, o.request);
  queue_.clear();
  // Bounded: a load held in a file (a read that does not return) is left behind.
  if (!idle_.wait_for(hold, std::chrono::seconds(3), [this] { return !running_; }))
    std::fprintf(stderr, "[OD] an image load did not stop in time and is left behind\n");
}

bool ODImageDataLoader::isWorking() const {
  std::lock_guard hold(lock_);
  return working_ && gServicesWorking;
}

void ODImageDataLoader::requestImageData(const std::string& path, CGSize size,
                                         const std::shared_ptr<ODImageDataListener>& listener,
                                         const std::shared_ptr<ODFolderIconFolder>& folder) {
  if (path.empty()) {
    logDebugMessage("Warning: Request image data with 'nil' path");
    return;
  }
  // Loads other views gave up on leave the queue before this one joins it.
  dropAbandonedLoads();
  std::lock_guard hold(lock_);
  if (!working_ || !gServicesWorking) return;
  for (const auto& r : requests_)
    if (r->path() == path && equalSizes(r->size(), size)) {
      r->addListener(listener);
      return;
    }
  auto request = std::make_shared<ODImageDataLoadRequest>(path, size, listener);
  requests_.push_back(request);
  queue_.push_back(Operation{request, folder});
  wake_.notify_all();
}

void ODImageDataLoader::removeListener(const ODImageDataListener* listener) {
  {
    std::lock_guard hold(lock_);
    for (const auto& r : requests_) r->removeListener(listener);
  }
  dropAbandonedLoads();
}

void ODImageDataLoader::dropAbandonedLoads() {
  std::vector<std::pair<std::shared_ptr<ODImageDataLoadRequest>, std::uint64_t>> queued;
  {
    std::lock_guard hold(lock_);
    for (const Operation& o : queue_) queued.emplace_back(o.request, o.request->listenerChanges());
  }
  // The listeners are asked without the loader's lock; a request that gained or lost a
  // listener meanwhile stays for its turn.
  std::erase_if(queued, [](const auto& q) { return !q.first->shouldCancelLoad(); });
  if (queued.empty()) return;
  std::lock_guard hold(lock_);
  for (const auto& q : queued) {
    const std::shared_ptr<ODImageDataLoadRequest>& request = q.first;
    if (request->listenerChanges() != q.second) continue;
    const auto at = std::find_if(queue_.begin(), queue_.end(), [&](const Operation& o) { return o.request == request; });
    if (at == queue_.end()) continue;
    queue_.erase(at);
    std::erase(requests_, request);
  }
}

std::shared_ptr<ODImageDataLoadRequest> ODImageDataLoader::requestWithPath(const std::string& path, CGSize size) const {
  if (path.empty()) {
    logDebugMessage("Warning: Request image data with 'nil' path");
    return nullptr;
  }
  std::lock_guard hold(lock_);
  for (const auto& r : requests_)
    if (r->path() == path && equalSizes(r->size(), size)) return r;
  return nullptr;
}

std::vector<std::shared_ptr<ODImageDataLoadRequest>> ODImageDataLoader::similarRequests(
    const ODImageDataLoadRequest& request) const {
  std::lock_guard hold(lock_);
  std::vector<std::shared_ptr<ODImageDataLoadRequest>> similar;
  for (const auto& r : requests_)
    if (r->path() == request.path()) similar.push_back(r);
  return similar;
}

bool ODImageDataLoader::shouldCancelLoadRequest(const ODImageDataLoadRequest& request) const {
  return !isWorking() || request.shouldCancelLoad();
}

std::size_t ODImageDataLoader::pendingCount() const {
  std::lock_guard hold(lock_);
  return requests_.size();
}

std::size_t ODImageDataLoader::queuedCount() const {
  std::lock_guard hold(lock_);
  return queue_.size();
}

CGImageRef ODImageDataLoader::newImageFromImage(CGImageRef picture, CGSize size) {
  if (!picture) return nullptr;
  const double width = double(CGImageGetWidth(picture)), height = double(CGImageGetHeight(picture));
  const CGSize fit = width > size.width || height > size.height ? size : CGSize{width, height};
  // An opaque picture stays opaque: its fit takes the drawing's fixed-point road for
  // opaque rows, the same filter at a fraction of the time of the general one.
  return newOpaqueKeepingCGImageFromCGImage(picture, fit, kCGInterpolationHigh);
}

void ODImageDataLoader::run(std::stop_token stop) {
  pthread_setname_np(pthread_self(), "imageDataLoader");
  for (;;) {
    Operation operation;
    {
      std::unique_lock hold(lock_);
      wake_.wait(hold, stop, [this] { return !queue_.empty(); });
      if (stop.stop_requested()) return;
      operation = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
    }
    loadImageData(operation);
    {
      std::lock_guard hold(lock_);
      running_ = false;
    }
    idle_.notify_all();
  }
}

void ODImageDataLoader::loadCallback(SInt16, void* context, const std::string*, UInt8* cancel) {
  // Only a stop of the services interrupts a running load; a load its listeners gave up
  // on runs to its end (its result is then not delivered).
  auto* c = static_cast<ImageDataLoadContext*>(context);
  if (cancel && c && !c->loader->isWorking()) *cancel = 1;
}

void ODImageDataLoader::loadImageData(const Operation& operation) {
  const ODImageDataLoadRequest& request = *operation.request;
  ODImageDataResult result;
  result.request = operation.request;
  if (!shouldCancelLoadRequest(request)) {
    // The wrapper's ExifTool listing comes from another process that takes about as long
    // as the picture: it runs on a pool worker beside the decode and the fit, so the
    // picture never waits for it.
    void* toolListing = nullptr;
    bool toolRan = false;
    CGPtr<struct CGImage> fitted;
    forPoolTasks(2, [&](std::size_t task) {
      if (task == 1) {
        FSRef file;
        bool folder = false;
        if (FSRefFromPOSIXPath(request.path(), &file, &folder) == noErr && !folder)
          toolRan = runExifToolInfo(&toolListing, &file) == noErr;
        return;
      }
      ImageDataLoadContext context{this};
      result.data = load_(request.path(), request.size(), &ODImageDataLoader::loadCallback, &context);
      ODImageDocumentDataBridge* data = result.data.get();
      if (!data || data->movie() || shouldCancelLoadRequest(request)) return;
      const bool opacifier = UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowWithOpacifier");
      const bool plain = !data->useLayers() && !data->hasTextObjects() &&
                         !(opacifier && (data->hasAlpha() || data->transparentColor()));
      // A plain picture is fitted from the decoded rows themselves, not from a copy of them.
      CGPtr<struct CGImage> picture(plain ? newImageViewingContext(CGPtr<CGContext>(data->newImageContext()).get())
                                          : nullptr);
      if (!picture)
        picture = CGPtr<struct CGImage>(data->useLayers() || data->hasTextObjects()
                                            ? data->copyCanvasCGImageApplyProfile(false, true)
                                            : data->copyCGImageWithAlpha(opacifier, opacifier));
      if (picture && !shouldCancelLoadRequest(request)) fitted = CGPtr<struct CGImage>(newImageFromImage(picture.get(), request.size()));
    });
    ODImageDocumentDataBridge* data = result.data.get();
    if (T_BildRecS* record = data && data->docData() ? data->docData()->bildPtr() : nullptr;
        record && toolRan && !record->EXIFTOOLValid && !record->EXIFTOOLPtr) {
      record->EXIFTOOLPtr = toolListing;
      record->EXIFTOOLValid = 1;
      toolListing = nullptr;
    }
    disposeSizedBlock(&toolListing);
    if (data && data->movie())
      result.wrapper = ODImageExtendedWrapper::wrapperForData(data, nullptr, request.path());
    else if (data && fitted)
      result.wrapper = ODImageExtendedWrapper::wrapperForData(data, fitted.get(), request.path());
  }
  if (!result.wrapper && operation.folder) {
    CGPtr<struct CGImage> icon(ODFolderIconBuilder::newPreviewImageForFolder(*operation.folder, request.size()));
    if (icon) {
      CGPtr<struct CGImage> flipped(ODFolderIconBuilder::newFlippedImageFromImage(icon.get()));
      result.folderIcon = ODImageWrapper::imageWithCGImage(flipped.get());
    }
  }
  std::weak_ptr<bool> alive = alive_;
  performOnMainThread([this, alive, result = std::move(result)] {
    const auto live = alive.lock();
    if (live && *live) imageDataDidLoad(result);
  });
}

void ODImageDataLoader::imageDataDidLoad(const ODImageDataResult& result) {
  {
    std::lock_guard hold(lock_);
    std::erase(requests_, result.request);
  }
  // The request has left the pending set: the listeners are called without the lock.
  if (!shouldCancelLoadRequest(*result.request)) result.request->imageDataDidLoad(result);
}

}  // namespace od
