#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "Backend/Formats/Pipeline/PostLoadFinishing.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/DataBridge/DocumentRecordCopy.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od {
namespace {

// Keys whose observers are told whenever "imageContext" is signalled.
constexpr const char* kImageContextDependents[] = {"imageWidth", "imageHeight", "toolBackColor", "toolForeColor"};

}  // namespace

ODBContextManager* ODImageDocumentDataBridge::sharedContext() { return ODBContextManager::sharedInstance(); }

std::shared_ptr<ODImageDocumentDataBridge> ODImageDocumentDataBridge::create() {
  return createWithDocumentData(ODDocumentData::create(sharedContext()));
}

std::shared_ptr<ODImageDocumentDataBridge> ODImageDocumentDataBridge::createWithDocumentData(
    std::shared_ptr<ODDocumentData> data) {
  if (!data) return nullptr;
  std::shared_ptr<ODImageDocumentDataBridge> bridge(new ODImageDocumentDataBridge());
  bridge->_docData = std::move(data);
  bridge->wire();
  return bridge;
}

std::shared_ptr<ODImageDocumentDataBridge> ODImageDocumentDataBridge::createCopyFrom(ODDocumentData* source,
                                                                                     const std::string& name) {
  if (!source) return nullptr;
  std::shared_ptr<ODImageDocumentDataBridge> bridge(new ODImageDocumentDataBridge());
  bridge->_docData = ODDocumentData::create(sharedContext());
  bridge->_docData->setImageDataBackRef(bridge);
  if (!copyDocumentAsNew(sharedContext(), source, name, bridge->_docData.get())) return nullptr;
  bridge->wire();
  return bridge;
}

std::shared_ptr<ODImageDocumentDataBridge> ODImageDocumentDataBridge::copy() {
  return createCopyFrom(_docData.get(), "");
}

ODImageDocumentDataBridge::~ODImageDocumentDataBridge() {
  while (!_layerObservations.empty())
    unregisterObserversForLayer(const_cast<ODBitmapLayer*>(_layerObservations.begin()->first));
}

void ODImageDocumentDataBridge::wire() {
  _docData->setImageDataBackRef(shared_from_this());
  // The layer list exists from now on (one background layer for an empty record); its
  // layers are observed and point back here like every layer that enters it later.
  for (const auto& layer : *getDocLayers(_docData.get())) adoptLayer(layer);
  // A new image of the model makes the current layer's palette thumbnail stale.
  std::weak_ptr<ODImageDocumentDataBridge> weak = weak_from_this();
  addObserver("imageContext", [weak](const std::string&, KeyValueChange change) {
    if (change != KeyValueChange::didChange) return;
    if (auto bridge = weak.lock())
      if (ODBitmapLayer* layer = getCurrentLayer(bridge->_docData.get())) layer->dropPreviewImage();
  });
}

void ODImageDocumentDataBridge::tell(const std::string& key, KeyValueChange change) {
  auto send = [&](const std::string& k) {
    if (change == KeyValueChange::willChange) observers_.willChangeValueForKey(k);
    else observers_.didChangeValueForKey(k);
  };
  send(key);
  if (key == "imageContext")
    for (const char* dependent : kImageContextDependents) send(dependent);
}

bool ODImageDocumentDataBridge::refusesChange() const {
  // The worker's own calls pass; everybody else waits for the record to be free.
  return _busy.load() && _busyThread.load() != std::this_thread::get_id();
}

struct ODImageDocumentDataBridge::KeyedPixels {
  CGPtr<CGContext> mask;
  std::size_t width = 0, height = 0;
  std::uint64_t values = 0;
};

namespace {

/// A sum over the picture's pixels of a mix of each pixel's bytes: where a pixel stands
/// does not count, so a turn or a mirror keeps it, while a change of values almost surely
/// does not.
std::uint64_t valuesFingerprint(CGContextRef image) {
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  const std::size_t width = CGBitmapContextGetWidth(image), height = CGBitmapContextGetHeight(image);
  const std::size_t pixel = CGBitmapContextGetBitsPerPixel(image) / 8, rowBytes = CGBitmapContextGetBytesPerRow(image);
  if (!data || pixel == 0 || pixel > 8) return 0;
  std::uint64_t sum = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint64_t v = 0;
      std::memcpy(&v, row + x * pixel, pixel);
      v += 0x9E3779B97F4A7C15ull;
      v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
      v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
      sum += v ^ (v >> 31);
    }
  }
  return sum;
}

// Marks clear (the inverted alpha's full level) every pixel of `alpha` the key mask marks,
// whichever of 8 or 16 bits a sample each holds.
void clearKeyedPixelsInAlpha(CGContextRef alpha, CGContextRef mask) {
  const std::size_t width = CGBitmapContextGetWidth(alpha), height = CGBitmapContextGetHeight(alpha);
  if (CGBitmapContextGetWidth(mask) != width || CGBitmapContextGetHeight(mask) != height) return;
  const std::size_t alphaBytes = CGBitmapContextGetBitsPerPixel(alpha) / 8;
  const std::size_t maskBytes = CGBitmapContextGetBitsPerPixel(mask) / 8;
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha));
  const auto* in = static_cast<const std::uint8_t*>(CGBitmapContextGetData(mask));
  if (!out || !in || (alphaBytes != 1 && alphaBytes != 2) || (maskBytes != 1 && maskBytes != 2)) return;
  const std::size_t outRow = CGBitmapContextGetBytesPerRow(alpha), inRow = CGBitmapContextGetBytesPerRow(mask);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x)
      if (in[y * inRow + x * maskBytes] != 0) std::memset(out + y * outRow + x * alphaBytes, 0xFF, alphaBytes);
}

}  // namespace

std::shared_ptr<ODImageDocumentDataBridge::KeyedPixels> ODImageDocumentDataBridge::watchTransparentColour() {
  if (++_forwardDepth != 1) return nullptr;
  ODDocumentData* document = _docData.get();
  if (!document || !document->bildPtr()->TransparentAktiv || getCurrentAlphaContext(document)) return nullptr;
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return nullptr;
  const T_BildRecS* r = document->bildPtr();
  auto keyed = std::make_shared<KeyedPixels>();
  keyed->mask = CGPtr<CGContext>(createAlphaMaskForTransparentColor(image, r->TransparentIndex, r->TransparentRGB));
  if (!keyed->mask) return nullptr;
  keyed->width = CGBitmapContextGetWidth(image);
  keyed->height = CGBitmapContextGetHeight(image);
  keyed->values = valuesFingerprint(image);
  return keyed;
}

void ODImageDocumentDataBridge::settleTransparentColour(const std::shared_ptr<KeyedPixels>& before) {
  --_forwardDepth;
  ODDocumentData* document = _docData.get();
  // The call may have settled the key itself (made alpha of it, dropped it).
  if (!before || !document || !document->bildPtr()->TransparentAktiv) return;
  CGContextRef image = getCurrentImageContext(document);
  if (CGContextRef made = getCurrentAlphaContext(document)) {
    // The call made an alpha channel (an opaque one, a feathered edge) while the key still
    // stands: the pixels the key matched stay clear in it, and the alpha takes the key's place.
    // Over another size the key's pixels are not where they were; that call's own.
    if (!image || CGBitmapContextGetWidth(made) != before->width || CGBitmapContextGetHeight(made) != before->height)
      return;
    clearKeyedPixelsInAlpha(made, before->mask.get());
    document->bildPtr()->TransparentAktiv = 0;
    mergeAlphaIntoImageContext(document);
    markDocumentChanged(document);
    return;
  }
  // Another size is a turn (its values kept) or a crop, neither of which moves a value.
  if (!image || CGBitmapContextGetWidth(image) != before->width || CGBitmapContextGetHeight(image) != before->height ||
      valuesFingerprint(image) == before->values)
    return;
  // Values changed where they stand: the pixels the key matched are the ones to keep clear.
  if (ODQIsBitmapContextGray(image) &&
      !changeCurrentImageDepth(sharedContext(), document, CGBitmapContextGetBitsPerComponent(image) == 16 ? 64 : 32,
                               false, false, false))
    return;
  setCurrentAlphaContext(document, before->mask.get());
  document->bildPtr()->TransparentAktiv = 0;
  markDocumentChanged(document);
}

void ODImageDocumentDataBridge::finishForwarding(const ODForwarding& steps) {
  switch (steps.refresh) {
    case ODForwarding::Refresh::none: break;
    case ODForwarding::Refresh::synchronous: updateImageContextInternal(); break;
    case ODForwarding::Refresh::deferred: updateImageContext(); break;
    case ODForwarding::Refresh::filmFrame: updateFilmFrameGWorldInternal(); break;
  }
  if (steps.key) didChangeValueForKey(steps.key);
  if (steps.notification) ODNotificationCenter::defaultCenter().postNotificationName(steps.notification, this);
}

// ---- Refreshes and signals -------------------------------------------------------------

void ODImageDocumentDataBridge::updateImageContextInternal() {
  storeImageIntoCurrentFilmFrame(sharedContext(), _docData.get());
  sendChangePair("imageContext");
  if (auto master = masterDocumentData()) master->synchronizeMasterImageWithMaskDocumentData(this);
  if (auto mask = childMaskDocumentData()) mask->synchronizeMaskDocumentDataWithMasterImage(this);
}

void ODImageDocumentDataBridge::updateImageContext() {
  std::weak_ptr<ODImageDocumentDataBridge> weak = weak_from_this();
  performOnMainThread([weak] {
    if (auto bridge = weak.lock()) bridge->updateImageContextInternal();
  });
}

void ODImageDocumentDataBridge::updateFilmFrameGWorldInternal() {
  forward({"filmFrameGWorld"}, [](ODBContextManager* context, ODDocumentData* document) {
    storeImageIntoCurrentFilmFrame(context, document);
  });
}

// The synchronisations call no refresh, so the two sides' signals do not ping-pong.
void ODImageDocumentDataBridge::synchronizeMasterImageWithMaskDocumentData(ODImageDocumentDataBridge* mask) {
  if (!mask) return;
  syncMasterAlphaFromMaskDocument(sharedContext(), _docData.get(), mask->_docData.get());
  sendChangePair("imageContext");
}

void ODImageDocumentDataBridge::synchronizeMaskDocumentDataWithMasterImage(ODImageDocumentDataBridge* master) {
  if (!master) return;
  syncMaskDocumentFromMasterAlpha(sharedContext(), master->_docData.get(), _docData.get());
  sendChangePair("imageContext");
}

void ODImageDocumentDataBridge::sendChangeNotifications() {
  for (const char* key : {"imageGWorld", "selectionShape", "currentFilmFrame", "changeCount"}) sendChangePair(key);
}

void ODImageDocumentDataBridge::showNotificationsIfNeed() {
  forward({}, [](ODBContextManager* context, ODDocumentData* document) { showPostOpenNotices(context, document); });
}

// ---- Lifecycle and identity ------------------------------------------------------------

void ODImageDocumentDataBridge::adjustDocumentForImageViewSize(double width, double height) {
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    od::adjustDocumentForImageViewSize(context, document, std::round(width), std::round(height));
  });
}

void ODImageDocumentDataBridge::removeAllUndoSteps() { discardUndoHistory(_docData.get()); }

std::string ODImageDocumentDataBridge::fileURL() const { return _docData->fileURL(); }

void ODImageDocumentDataBridge::setFileURL(const std::string& url) { setDocFileURL(_docData.get(), url); }

bool ODImageDocumentDataBridge::canSaveToFile() { return canDocSaveToFile(_docData.get()); }

std::string ODImageDocumentDataBridge::uniqueDataID() const {
  // A number drawn once per document data, never its address: the address of a closed
  // image comes back for the next one, and a pasteboard filled from the closed image
  // would then pass for the new image's own. The weak references keep their control
  // blocks, so an entry can never be taken for a later document data.
  static std::mutex lock;
  static std::map<std::weak_ptr<ODDocumentData>, unsigned long, std::owner_less<>> numbers;
  static unsigned long next = 0;
  const std::lock_guard<std::mutex> hold(lock);
  auto found = numbers.find(_docData);
  if (found == numbers.end()) {
    std::erase_if(numbers, [](const auto& entry) { return entry.first.expired(); });
    found = numbers.emplace(_docData, ++next).first;
  }
  char text[2 * sizeof(unsigned long) + 1];
  std::snprintf(text, sizeof text, "%lx", found->second);
  return text;
}

void ODImageDocumentDataBridge::dumpData() { dumpDocData(_docData.get()); }

}  // namespace od
