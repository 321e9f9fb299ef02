// Loads the larger pictures of the preview pane, quick look and the metadata pane: a view
// asks for the image data of a file at a size and names itself as listener; equal asks
// (same path and size) share one load; loads run one at a time, in the order asked, on
// the loader's own thread ("imageDataLoader"), and each result reaches every listener
// that still wants it on the main thread. A pending load whose listeners have all gone
// or all want to cancel leaves the queue as soon as that is seen, so moving on to other
// files never waits behind abandoned loads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/ODImageWrapper.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Browser/Caches/ODImageExtendedWrapper.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODFolderIconFolder;
class ODImageDocumentDataBridge;
class ODImageDataLoadRequest;

/// What one load gives: the request, the document (when it loaded), the wrapper (a
/// picture was made, or the document is a movie) and, for a folder with no picture, the
/// folder's icon.
struct ODImageDataResult {
  std::shared_ptr<ODImageDataLoadRequest> request;
  std::shared_ptr<ODImageDocumentDataBridge> data;
  std::shared_ptr<ODImageExtendedWrapper> wrapper;
  std::shared_ptr<ODImageWrapper> folderIcon;
};

class ODImageDataListener {
 public:
  virtual ~ODImageDataListener() = default;
  /// True when the listener no longer needs that image. Asked on the loader's thread and
  /// on the main thread: the answer must be safe to give from any thread.
  virtual bool shouldCancelLoadImageAtPath(const std::string& path, CGSize size) = 0;
  /// On the main thread.
  virtual void imageDataDidLoad(const ODImageDataResult& result) = 0;
};

/// One pending load and its listeners, held weakly (a listener that goes away leaves).
class ODImageDataLoadRequest {
 public:
  ODImageDataLoadRequest(std::string path, CGSize size, const std::shared_ptr<ODImageDataListener>& listener);

  const std::string& path() const { return path_; }
  CGSize size() const { return size_; }
  bool isEqual(const ODImageDataLoadRequest& other) const;

  std::size_t numberOfListeners() const;
  void addListener(const std::shared_ptr<ODImageDataListener>& listener);
  void removeListener(const ODImageDataListener* listener);
  bool containsListener(const ODImageDataListener* listener) const;
  /// True when no listener is left or every one wants to cancel.
  bool shouldCancelLoad() const;
  /// Hands the result to every listener that does not want to cancel.
  void imageDataDidLoad(const ODImageDataResult& result) const;
  /// Counts changes of the listener table (so a decision taken on a snapshot can be
  /// checked to still hold).
  std::uint64_t listenerChanges() const;

 private:
  std::vector<std::shared_ptr<ODImageDataListener>> liveListeners() const;

  const std::string path_;
  const CGSize size_;
  mutable std::mutex lock_;
  mutable std::vector<std::weak_ptr<ODImageDataListener>> listeners_;
  std::uint64_t changes_ = 0;
};

class ODImageDataLoader {
 public:
  /// The document load: the loader bridge's preview data by default; a test may give its
  /// own. The callback follows the progress reporter's convention (a cancel byte).
  using DocumentLoad = std::function<std::shared_ptr<ODImageDocumentDataBridge>(
      const std::string& path, CGSize size, ProgressCallback callback, void* context)>;

  explicit ODImageDataLoader(DocumentLoad load = {});
  ~ODImageDataLoader();
  ODImageDataLoader(const ODImageDataLoader&) = delete;
  ODImageDataLoader& operator=(const ODImageDataLoader&) = delete;

  /// The shared loader every view uses.
  static ODImageDataLoader& defaultLoader();
  /// The services of every loader: stopping refuses new requests, drops the queued loads,
  /// interrupts the running one and waits until it has finished. The application stops
  /// them when it quits.
  static void startServices();
  static void stopServices();
  static bool servicesAreWorking();
  void startService();
  void stopService();
  bool isWorking() const;

  /// Asks for the image at the size (nothing when not working); folder, for a folder
  /// item, gives its icon when no picture loads.
  void requestImageData(const std::string& path, CGSize size, const std::shared_ptr<ODImageDataListener>& listener,
                        const std::shared_ptr<ODFolderIconFolder>& folder = nullptr);
  /// Takes the listener out of every pending request.
  void removeListener(const ODImageDataListener* listener);
  /// The pending request of the path and size; null (with a debug line for an empty path).
  std::shared_ptr<ODImageDataLoadRequest> requestWithPath(const std::string& path, CGSize size) const;
  /// The pending requests of the same path, any size.
  std::vector<std::shared_ptr<ODImageDataLoadRequest>> similarRequests(const ODImageDataLoadRequest& request) const;
  bool shouldCancelLoadRequest(const ODImageDataLoadRequest& request) const;
  std::size_t pendingCount() const;
  /// Loads waiting in the queue (not counting the running one).
  std::size_t queuedCount() const;

  /// The picture fitted (high quality, never enlarged, not flipped) into the size when it
  /// is larger; null for null.
  static CGImageRef newImageFromImage(CGImageRef picture, CGSize size);

 private:
  struct Operation {
    std::shared_ptr<ODImageDataLoadRequest> request;
    std::shared_ptr<ODFolderIconFolder> folder;
  };
  void run(std::stop_token stop);
  void loadImageData(const Operation& operation);
  void imageDataDidLoad(const ODImageDataResult& result);
  void dropAbandonedLoads();
  static void loadCallback(SInt16 code, void* context, const std::string* text, UInt8* cancel);

  DocumentLoad load_;
  mutable std::mutex lock_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::vector<std::shared_ptr<ODImageDataLoadRequest>> requests_;
  std::deque<Operation> queue_;
  bool running_ = false;
  bool working_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::jthread thread_;
};

}  // namespace od
