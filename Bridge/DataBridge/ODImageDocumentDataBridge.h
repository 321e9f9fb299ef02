// The model of one open image as the interface sees it. Views, windows, palettes,
// dialogs and scripting never touch the image record: they hold this bridge and call
// its members, nearly each of which forwards to one entry of the core.
//
// Ownership and links: the document owns the bridge (shared); the bridge owns its
// ODDocumentData, which refers back to it weakly (imageDataBackRef: how the core
// reaches the bridge for undo registration and the "changeCount" signal). The undo
// manager belongs to the document and is held weakly. A mask document (the grey image
// of a master's alpha channel) and its master are linked weakly both ways.
//
// Observation: observers register for a key and hear every will/did change pair the
// bridge sends for it by hand; nothing is sent automatically. Observers of
// "imageWidth", "imageHeight", "toolBackColor" and "toolForeColor" also hear the
// pairs of "imageContext". Signal keys: "imageContext", "filmFrameGWorld",
// "imageGWorld", "selectionShape", "currentFilmFrame", "changeCount",
// "imageColorSpace". The bridge is a main-thread object; other threads refresh with
// updateImageContext, which is queued for the main thread.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/KeyValueObserving.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

namespace od {

class ODImageDocumentDataBridge;

/// The optional steps of a forwarding member around its core call.
struct ODForwarding {
  enum class Refresh { none, synchronous, deferred, filmFrame };
  /// The key of the will/did change pair (none when null).
  const char* key = nullptr;
  Refresh refresh = Refresh::none;
  /// A notification posted on the default centre afterwards, sender the bridge.
  const char* notification = nullptr;
};

class ODImageDocumentDataBridge : public ODImageDocumentData,
                                  public std::enable_shared_from_this<ODImageDocumentDataBridge> {
 public:
  using Observer = ODKeyValueObservable::Observer;
  using Token = ODKeyValueObservable::Token;

  /// A new empty document on the shared context, wired.
  static std::shared_ptr<ODImageDocumentDataBridge> create();
  /// Adopts the document data as it is and wires it; null for null data.
  static std::shared_ptr<ODImageDocumentDataBridge> createWithDocumentData(std::shared_ptr<ODDocumentData> data);
  /// A new model holding a copy of the source image under the name; null when the
  /// core cannot copy it.
  static std::shared_ptr<ODImageDocumentDataBridge> createCopyFrom(ODDocumentData* source, const std::string& name);
  /// A new model holding a copy of this image (no name); null when the copy fails.
  std::shared_ptr<ODImageDocumentDataBridge> copy();

  ~ODImageDocumentDataBridge() override;
  ODImageDocumentDataBridge(const ODImageDocumentDataBridge&) = delete;
  ODImageDocumentDataBridge& operator=(const ODImageDocumentDataBridge&) = delete;

  // Links.
  ODUndoManaging* undoManager() override { return _undoManager.lock().get(); }
  std::shared_ptr<ODUndoManaging> undoManagerRef() const { return _undoManager.lock(); }
  void setUndoManager(const std::shared_ptr<ODUndoManaging>& manager) { _undoManager = manager; }
  const std::shared_ptr<ODDocumentData>& docData() const { return _docData; }
  /// Replaces the document data only (no observers, no back reference).
  void setDocData(std::shared_ptr<ODDocumentData> data) { _docData = std::move(data); }
  std::shared_ptr<ODImageDocumentDataBridge> masterDocumentData() const { return _masterDocumentData.lock(); }
  void setMasterDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& m) { _masterDocumentData = m; }
  std::shared_ptr<ODImageDocumentDataBridge> childMaskDocumentData() const { return _childMaskDocumentData.lock(); }
  void setChildMaskDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& c) { _childMaskDocumentData = c; }

  // Observation.
  Token addObserver(const std::string& key, Observer observer) {
    return observers_.addObserver(key, std::move(observer));
  }
  void removeObserver(Token token) { observers_.removeObserver(token); }
  void willChangeValueForKey(const std::string& key) override { tell(key, KeyValueChange::willChange); }
  void didChangeValueForKey(const std::string& key) override { tell(key, KeyValueChange::didChange); }
  /// The pair around nothing: observers re-read the key.
  void sendChangePair(const std::string& key) {
    willChangeValueForKey(key);
    didChangeValueForKey(key);
  }

  // Refreshes and signals.
  /// The current film frame takes the image back, then the "imageContext" pair, then
  /// the other side of a mask pair is brought in line. Main thread.
  void updateImageContextInternal();
  /// Queues updateImageContextInternal for the main thread, always, and returns.
  void updateImageContext() override;
  /// The current film frame takes the image back, then the "filmFrameGWorld" pair.
  void updateFilmFrameGWorldInternal();
  /// Sent to a master with its mask: the mask's grey image becomes the master's alpha.
  void synchronizeMasterImageWithMaskDocumentData(ODImageDocumentDataBridge* mask);
  /// Sent to a mask with its master: the master's alpha becomes the mask's image.
  void synchronizeMaskDocumentDataWithMasterImage(ODImageDocumentDataBridge* master);
  /// "imageGWorld", "selectionShape", "currentFilmFrame", "changeCount", in order.
  void sendChangeNotifications();
  void showNotificationsIfNeed();

  // Lifecycle and identity.
  void adjustDocumentForImageViewSize(double width, double height);
  void removeAllUndoSteps();
  std::string fileURL() const;
  void setFileURL(const std::string& url);
  bool canSaveToFile();
  /// The address of the document data in lower-case hexadecimal: unique among live
  /// models, the same for this model every time.
  std::string uniqueDataID() const;
  void dumpData();

  /// The common shape of a forwarding member: the will-change of its key, the core call
  /// with the shared context and the document data, the refresh it asks for, the
  /// did-change, the notification. Answers what the core call answers.
  template <class CoreCall>
  auto forward(const ODForwarding& steps, CoreCall&& core)
      -> std::invoke_result_t<CoreCall, ODBContextManager*, ODDocumentData*> {
    if (steps.key) willChangeValueForKey(steps.key);
    struct After {
      ODImageDocumentDataBridge* bridge;
      const ODForwarding& steps;
      ~After() { bridge->finishForwarding(steps); }
    } after{this, steps};
    return std::forward<CoreCall>(core)(sharedContext(), _docData.get());
  }
  /// A guarded setter: nothing at all when the getter already answers the value.
  template <class Value, class Getter, class CoreCall>
  void forwardGuarded(const Value& value, Getter&& getter, const ODForwarding& steps, CoreCall&& core) {
    if (std::forward<Getter>(getter)() == value) return;
    forward(steps, std::forward<CoreCall>(core));
  }

  static ODBContextManager* sharedContext();

 protected:
  ODImageDocumentDataBridge() = default;

 private:
  /// Wiring once the document data is in place: the back reference, the layer list.
  void wire();
  void finishForwarding(const ODForwarding& steps);
  void tell(const std::string& key, KeyValueChange change);

  std::weak_ptr<ODUndoManaging> _undoManager;
  std::shared_ptr<ODDocumentData> _docData;
  std::weak_ptr<ODImageDocumentDataBridge> _masterDocumentData;
  std::weak_ptr<ODImageDocumentDataBridge> _childMaskDocumentData;
  ODKeyValueObservable observers_;
};

}  // namespace od
