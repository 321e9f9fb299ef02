// The pages of multi-page files and the frames of animations as the model offers them:
// which page or frame is shown, delays, looping, local colour tables, transparency, and
// the frame changes with the notices the window and the animation palette follow.
#include <cmath>

#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

constexpr ODForwarding kFrameEdited{"changeCount"};

}  // namespace

// ---- Pages --------------------------------------------------------------------------------

bool ODImageDocumentDataBridge::isMultipageFile() { return isDocMultipage(_docData.get()); }

bool ODImageDocumentDataBridge::isPDF() { return _docData->bildPtr()->Format == FOUR_CHAR_CODE("PDF "); }

std::int64_t ODImageDocumentDataBridge::pageCount() { return _docData->bildPtr()->Seiten; }

void ODImageDocumentDataBridge::setPageCount(std::int64_t count) { _docData->bildPtr()->Seiten = SInt32(count); }

std::int64_t ODImageDocumentDataBridge::currentPage() { return _docData->bildPtr()->AktSeite; }

bool ODImageDocumentDataBridge::silentSelectPage(std::int64_t page) {
  return selectDocPageSilently(sharedContext(), _docData.get(), SInt32(page));
}

bool ODImageDocumentDataBridge::selectPage(std::int64_t page) {
  const double xFactor = displayXFactor(), yFactor = displayYFactor();
  // The page is read into the current layer first; only then do the other layers go, so
  // that a page that cannot be read never leaves an empty image for a save to write.
  const bool loaded = silentSelectPage(page);
  if (loaded && countOfLayers() > 1) {
    auto read = currentLayer();
    CGPtr<CGContext> image = CGPtr<CGContext>::retained(read ? read->imageContext() : nullptr);
    CGPtr<CGContext> alpha = CGPtr<CGContext>::retained(read ? read->imageAlphaContext() : nullptr);
    deleteLayers();
    auto background = objectInLayersAtIndex(0);
    background->setImageContext(image.get());
    background->setImageAlphaContext(alpha.get());
  }
  for (const char* key : {"imageContext", "selectionShape", "currentPage"}) sendChangePair(key);
  if (loaded) {
    setDisplayXFactor(xFactor);
    setDisplayYFactor(yFactor);
  }
  return loaded;
}

// ---- Frame queries ------------------------------------------------------------------------

bool ODImageDocumentDataBridge::isFilmFile() { return isDocFilmFile(_docData.get()); }

bool ODImageDocumentDataBridge::isFilmWorksLikeGIF() { return isDocFilmLikeGIF(_docData.get()); }

std::int64_t ODImageDocumentDataBridge::currentFilmFrame() { return getDocCurrentFilmFrame(_docData.get()); }

std::int64_t ODImageDocumentDataBridge::filmFrameCount() { return getDocFilmFrameCount(_docData.get()); }

double ODImageDocumentDataBridge::filmDurationBetweenFrames() {
  const std::int64_t ticks = std::int64_t(getDocCurrentFrameDelay(_docData.get())) * 60 / 1000;
  return double(ticks) / 60.0;
}

double ODImageDocumentDataBridge::currentFilmFrameDelay() {
  return double(getDocCurrentFrameDelay(_docData.get())) / 1000.0;
}

bool ODImageDocumentDataBridge::isFilmLoop() { return isDocFilmLoop(_docData.get()); }

bool ODImageDocumentDataBridge::shouldCheckFilmBeforeChangingFrame() {
  return shouldDocCheckFilmBeforeFrameChange(_docData.get());
}

bool ODImageDocumentDataBridge::currentFilmFrameHasLocalColorTable() {
  return currentFilmFrame() > 0 && hasDocCurrentFrameLocalColorTable(_docData.get());
}

bool ODImageDocumentDataBridge::isCurrentFilmFrameTransparent() {
  return isDocCurrentFrameTransparent(_docData.get());
}

bool ODImageDocumentDataBridge::is3D() { return _docData->bildPtr()->_is3D != 0; }

std::int64_t ODImageDocumentDataBridge::the3DMode() { return _docData->bildPtr()->_3DMode; }

void ODImageDocumentDataBridge::setIs3D(bool flag) { _docData->bildPtr()->_is3D = flag ? 1 : 0; }

void ODImageDocumentDataBridge::set3DMode(std::int64_t mode) { _docData->bildPtr()->_3DMode = SInt32(mode); }

// ---- Frame changes ------------------------------------------------------------------------

void ODImageDocumentDataBridge::silentDoFilmSelectFrame(std::int64_t index) {
  selectDocFilmFrameSilently(_docData.get(), index);
}

void ODImageDocumentDataBridge::doFilmSelectFrame(std::int64_t index) {
  removeSelectionWithUndoFlag(false);
  silentDoFilmSelectFrame(index);
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
}

void ODImageDocumentDataBridge::setFilmLoop(bool loop) {
  forward(kFrameEdited, [&](ODBContextManager*, ODDocumentData* document) { setDocFilmLoop(document, loop); });
}

void ODImageDocumentDataBridge::setCurrentFilmFrameDelay(double seconds, bool applyToAll) {
  const auto milliseconds = SInt32(std::lround(float(seconds * 1000.0)));
  forward(kFrameEdited, [&](ODBContextManager*, ODDocumentData* document) {
    setDocCurrentFrameDelay(document, milliseconds, applyToAll);
  });
}

void ODImageDocumentDataBridge::setCurrentFilmFrameHasLocalColorTable(bool flag) {
  setDocCurrentFrameLocalColorTable(_docData.get(), flag);
  updateImageContextInternal();
  sendChangePair("changeCount");
}

void ODImageDocumentDataBridge::setCurrentFilmFrameTransparent(bool transparent, bool applyToAll) {
  setDocCurrentFrameTransparent(_docData.get(), transparent, applyToAll);
  updateImageContextInternal();
  sendChangePair("changeCount");
}

bool ODImageDocumentDataBridge::convertToGIFAnimation() {
  const bool converted = convertDocToGIFAnimation(sharedContext(), _docData.get());
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
  return converted;
}

void ODImageDocumentDataBridge::removeCurrentFilmFrame() {
  removeDocCurrentFilmFrame(sharedContext(), _docData.get());
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
  sendChangePair("changeCount");
}

bool ODImageDocumentDataBridge::insertPageFromBildPtr(ODDocumentData* other) {
  return appendDocFilmFrameFromDocument(_docData.get(), other);
}

void ODImageDocumentDataBridge::checkFrameSize() { checkDocFrameSize(_docData.get()); }

void ODImageDocumentDataBridge::moveFilmFrameFromIndex(std::uint64_t from, std::uint64_t to) {
  if (from == to) return;
  moveDocFilmFrame(_docData.get(), SInt64(from), SInt64(to));
  updateImageContextInternal();
  sendChangePair("currentFilmFrame");
  sendChangePair("changeCount");
}

}  // namespace od
