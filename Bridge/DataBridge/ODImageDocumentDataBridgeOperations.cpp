// The image-wide changes and operations of the model: one core entry each (the entry
// records its undo step), then the refresh and the signals the interface relies on.
#include <algorithm>
#include <cmath>

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Document/LayerList.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Entries/FilterResultEntries.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/Entries/ReplaceColours.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Entries/SizeEntries.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/Entries/TurnEntries.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

// Runs the model's edits against the document and tells observers what they altered. An edit hands
// its core entry to forward() with kRefresh, or calls the entry directly where what follows
// depends on the outcome or on a parameter; property change pairs go out after the entry has
// finished. Several edits choose between a flat and a layered entry by asking isDocOneLayerImage.
// Restores work differently: restoreSignalling takes a snapshot of the visible state, runs the
// restore and signals the differences, and both the restores of this model and the steps
// registered by the core pass through it.
constexpr ODForwarding kRefresh{nullptr, ODForwarding::Refresh::synchronous};

/// Restores the document from the state; a mask document is brought in line with its
/// master.
void restoreUndoStateObject(ODDocumentData* document, ODUndoStateObject* state) {
  bool changedImage = false;
  restoreUndoState(document, state, &changedImage);
  // The mask is synchronised last, so that it follows the state just restored and not the one
  // being replaced.
  if (document && document->masterImageOfMask()) syncMaskDocumentToMaster(document);
}

// Exact comparison of all four numbers: a rect of no size at origin (5, 0) does not count as zero.
// The trimming members read a zero rect as the answer that nothing was trimmed.
bool isZeroRect(const CGRect& r) { return r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0; }

// Compares exactly, without a tolerance. A NaN in either rect makes them differ, which in
// restoreSignalling leads to one signal too many rather than one too few.
bool sameRect(const CGRect& a, const CGRect& b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

}  // namespace

// Sends both pairs without checking that anything moved; whether they are needed is for the caller
// to decide, as the quarter turns do by asking for a region first.
void ODImageDocumentDataBridge::sendSelectionGeometryPairs() {
  sendChangePair("selectionShape");
  sendChangePair("displayXFactor");
}

// ---- Depth, mode, resolution and canvas -------------------------------------------------

bool ODImageDocumentDataBridge::changeColorWithBitDepth(std::int64_t depth, bool grayscale) {
  const bool converted = forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // The two closing true values are the arguments that pictureColorDepthChange leaves to its
    // caller as normal and undoEnable.
    return convertAllLayersColorDepth(context, document, depth, grayscale, true, true);
  });
  // Sent whatever the conversion answered, unlike in changeColorspaceMode, where a refusal stays
  // silent.
  sendChangePair("imageColorSpace");
  return converted;
}

// A mode the core refuses changes nothing, so nothing is said to have changed: neither a
// step nor a changed mark nor a YES.
bool ODImageDocumentDataBridge::changeColorspaceMode(std::int32_t mode) {
  // Asking for the present mode ends here, before the core is called, and gives the same false as
  // a refusal.
  if (mode == colorspaceMode()) return false;
  // Read before the change, so that the entry is given the depth the document has now.
  const std::int32_t componentDepth = std::int32_t(bitsPerComponent());
  const bool changed = setDocColorModeAllLayers(sharedContext(), _docData.get(), mode, componentDepth, 5);
  if (!changed) return false;
  // Refreshed by hand because the entry was called directly: its answer has to be known before
  // anything is refreshed or announced.
  updateImageContextInternal();
  sendChangePair("imageColorSpace");
  return true;
}

// Resampling goes on to a refresh of the image context. Without it only the two resolution values
// are announced, and the context is not updated from here.
void ODImageDocumentDataBridge::changeResolutionForXDpi(double xDpi, double yDpi, bool doResample) {
  changeDocResolution(sharedContext(), _docData.get(), doResample, xDpi, yDpi);
  if (doResample) {
    updateImageContextInternal();
  } else {
    sendChangePair("imageXDpi");
    sendChangePair("imageYDpi");
  }
}

void ODImageDocumentDataBridge::changeCanvasSizeForWidth(std::int64_t width, std::int64_t height,
                                                         std::int64_t position, RGBColor colour,
                                                         bool useTransparent) {
  // Width and height go through in 64 bits, while position is narrowed to SInt32 and must fit in
  // it.
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    changeDocCanvasSize(context, document, width, height, SInt32(position), colour, useTransparent);
  });
}

void ODImageDocumentDataBridge::changeMarginsForTop(std::int64_t top, std::int64_t bottom, std::int64_t left,
                                                    std::int64_t right) {
  // Each margin is narrowed to SInt32, so a caller must stay within that range.
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    changeDocMargins(context, document, SInt32(top), SInt32(bottom), SInt32(left), SInt32(right));
  });
}

void ODImageDocumentDataBridge::scaleWithXFactor(double xFactor, double yFactor) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    scaleDocByFactors(context, document, xFactor, yFactor);
  });
}

// ---- Scaling and size -------------------------------------------------------------------

void ODImageDocumentDataBridge::scaleWithWidth(std::int64_t width, std::int64_t height) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    scaleDocToSize(context, document, width, height);
  });
}

void ODImageDocumentDataBridge::scaleImageForWidth(double width, double height, std::int64_t originalWidth,
                                                   std::int64_t originalHeight, double widthResolution,
                                                   double heightResolution) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // The core takes the original size before the new one, the reverse of this member's order. The
    // conversion to SInt64 drops the fraction and does not round: a width of 99.9 becomes 99.
    scaleImageToSize(context, document, originalWidth, originalHeight, SInt64(width), SInt64(height),
                     widthResolution, heightResolution);
  });
}

// The sizes are the two terms of an aspect ratio, not pixel counts. The core's own answer is
// passed back.
bool ODImageDocumentDataBridge::cropImageToSize(std::int32_t size1, std::int32_t size2) {
  return forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // A flat picture's pixels are cut by the flat routine: moving its one layer on a
    // smaller canvas left the saved file as it was.
    return cropDocToAspectRatio(context, document, size1, size2, !isPlainSingleLayer(document));
  });
}

void ODImageDocumentDataBridge::changeColorProfile(const std::string& profilePath) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    changeDocColorProfile(context, document, profilePath);
  });
}

void ODImageDocumentDataBridge::doReplaceColors(RGBColor find, std::int64_t findIndex, RGBColor replacement,
                                                std::int64_t replacementIndex, std::int64_t tolerance,
                                                std::int64_t /*mode*/) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    const ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
    // Transparency is a user preference and not a parameter; without a context or a defaults store
    // it counts as off.
    const bool transparent = defaults && defaults->boolForKey("ODFindAndReplaceColorsWithTransparency");
    // The values are clamped before they are narrowed, since a bare cast could wrap: 65536 would
    // become index 0, whereas here it becomes 255. A find index may go down to -1, so -7 turns
    // into -1, but a replacement index stops at 0. Tolerance is held to 0 through 65535.
    replaceDocColors(context, document, SInt16(std::clamp<std::int64_t>(findIndex, -1, 255)), find,
                     SInt16(std::clamp<std::int64_t>(replacementIndex, 0, 255)), replacement,
                     int(std::clamp<std::int64_t>(tolerance, 0, 0xFFFF)), transparent);
  });
}

void ODImageDocumentDataBridge::scalePixelCount() {
  forward(kRefresh,
          [](ODBContextManager* context, ODDocumentData* document) { scaleToPixelCount(context, document); });
}

void ODImageDocumentDataBridge::scaleToDesktop() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) { scaleToScreen(context, document); });
}

void ODImageDocumentDataBridge::burnIn(bool recordUndo) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    burnInDisplayZoom(context, document, recordUndo);
  });
}

void ODImageDocumentDataBridge::scale1080p(std::int64_t fit) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // Flat and layered documents have separate entries for the same 1920 by 1080 frame. Any fit
    // other than 0 counts as true, so 2 acts like 1.
    if (isDocOneLayerImage(document)) scaleFlatImageToFrame(context, document, 1920, 1080, fit != 0);
    else scaleLayersToFrame(context, document, 1920, 1080, fit != 0);
  });
}

namespace {

// Shared by the four fixed sizes below. Unlike scale1080p it uses one entry for flat and layered
// documents alike. Being a free function, it depends on forward() being callable from outside the
// class.
void scaleToPresetFrame(ODImageDocumentDataBridge& bridge, std::int64_t width, std::int64_t height, std::int64_t fit) {
  bridge.forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    scaleLayersToFrameAt72Dpi(context, document, width, height, fit != 0);
  });
}

}  // namespace

void ODImageDocumentDataBridge::scale600x600(std::int64_t fit) { scaleToPresetFrame(*this, 600, 600, fit); }
void ODImageDocumentDataBridge::scale1024x768(std::int64_t fit) { scaleToPresetFrame(*this, 1024, 768, fit); }
void ODImageDocumentDataBridge::scale800x600(std::int64_t fit) { scaleToPresetFrame(*this, 800, 600, fit); }
void ODImageDocumentDataBridge::scale640x480(std::int64_t fit) { scaleToPresetFrame(*this, 640, 480, fit); }

void ODImageDocumentDataBridge::pictureShift(std::int64_t direction) {
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // A flat picture is shifted as a whole, a layered one only in its current layer. The direction
    // is passed on uninterpreted, apart from the narrowing to SInt32.
    if (isDocOneLayerImage(document)) shiftFlatImageByPixel(context, document, SInt32(direction));
    else shiftCurrentLayerByPixel(context, document, SInt32(direction));
  });
}

bool ODImageDocumentDataBridge::pictureColorDepthChange(std::int64_t depth, bool grayscale, bool normal,
                                                        bool undoEnable, std::int64_t) {
  const bool converted = forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // The depth is narrowed to SInt16 here, while changeColorWithBitDepth passes its value on
    // unchanged.
    return convertAllLayersColorDepth(context, document, SInt16(depth), grayscale, normal, undoEnable);
  });
  sendChangePair("imageColorSpace");
  return converted;
}

// ---- Automatic corrections and tone ------------------------------------------------------

bool ODImageDocumentDataBridge::performAutoColor() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) { autoColorDoc(context, document, false); });
  // The entry's outcome is not looked at, so true means that the correction was run, not that any
  // pixel changed.
  return true;
}

// The core knows five variants; any other changes nothing, and the answer says so.
bool ODImageDocumentDataBridge::performAutoWhiteBalance(std::int64_t variant) {
  // Valid variants are 0 through 4: 4 reaches the core and answers true, 5 or -1 answers false.
  const bool known = variant >= 0 && variant <= 4;
  // forward() is called for an unknown variant as well; only the core entry inside it is left out.
  forward(kRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    if (known) autoWhiteBalanceDoc(context, document, false, int(variant));
  });
  return known;
}

bool ODImageDocumentDataBridge::performAutoLevel() {
  forward(kRefresh,
          [](ODBContextManager* context, ODDocumentData* document) { autoLevelDoc(context, document, false, 0); });
  return true;
}

bool ODImageDocumentDataBridge::performAutoEnhancement() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) { autoEnhanceDoc(context, document, true); });
  return true;
}

// Unlike the other automatic corrections, this one returns what the core answered, so false is
// possible after a regular run.
bool ODImageDocumentDataBridge::performAutoRedEye() {
  return forward(kRefresh,
                 [](ODBContextManager* context, ODDocumentData* document) { return autoRedEyeDoc(context, document, true); });
}

bool ODImageDocumentDataBridge::performAdaptiveHistogramEquilization() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    equalizeHistogramAdaptive(context, document, false);
  });
  return true;
}

void ODImageDocumentDataBridge::doSepia() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) { toneLayerSepia(context, document); });
}

void ODImageDocumentDataBridge::invertImage() {
  forward(kRefresh,
          [](ODBContextManager* context, ODDocumentData* document) { invertDocPixels(context, document, false); });
}

// ---- Geometry, trimming and replacement ---------------------------------------------------

void ODImageDocumentDataBridge::rotateClockwise() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    return rotateDocClockwise(context, document);
  });
  // The region is looked up after the turn, so the test is about the selection as the rotation
  // left it. Without a selection neither pair is sent.
  if (selectedRegion()) sendSelectionGeometryPairs();
}

void ODImageDocumentDataBridge::rotateCounterclockwise() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    return rotateDocCounterclockwise(context, document);
  });
  if (selectedRegion()) sendSelectionGeometryPairs();
}

void ODImageDocumentDataBridge::rotate180Degrees() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) { rotateDocHalfTurn(context, document); });
}

void ODImageDocumentDataBridge::mirrorHorizontal() {
  forward(kRefresh,
          [](ODBContextManager* context, ODDocumentData* document) { mirrorDocHorizontally(context, document); });
}

void ODImageDocumentDataBridge::mirrorVertical() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) { mirrorDocVertically(context, document); });
}

// The caller may pass null when only the yes or no matters. Otherwise the rect is written even if
// nothing was trimmed, and is then all zero.
bool ODImageDocumentDataBridge::smartTrimResultingRect(CGRect* rect) {
  const CGRect trimmed = forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    return isDocOneLayerImage(document) ? smartTrimDoc(context, document) : smartTrimDocLayered(context, document);
  });
  // Sent before the outcome is examined, so observers hear of it even when the trim found nothing
  // to do.
  sendSelectionGeometryPairs();
  if (rect) *rect = trimmed;
  return !isZeroRect(trimmed);
}

// Follows the same contract as smartTrimResultingRect, but the cut is given by the selection.
bool ODImageDocumentDataBridge::trimSelectionResultingRect(CGRect* rect) {
  const CGRect trimmed = forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    return isDocOneLayerImage(document) ? trimDocToSelection(context, document)
                                        : trimDocToSelectionLayered(context, document);
  });
  sendSelectionGeometryPairs();
  if (rect) *rect = trimmed;
  return !isZeroRect(trimmed);
}

bool ODImageDocumentDataBridge::addBorder() {
  forward(kRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    if (isDocOneLayerImage(document)) addDocBorder(context, document);
    else addDocBorderLayered(context, document);
  });
  sendSelectionGeometryPairs();
  return true;
}

// ---- Undo and redo ------------------------------------------------------------------------

void ODImageDocumentDataBridge::restoreSignalling(const std::function<void()>& restore) {
  // Holding the region keeps the old object alive through the restore, so a new selection cannot
  // reuse its address and look unchanged.
  const std::shared_ptr<ODSelection> region = selectedRegion();
  // The bounds are kept apart from the region because a restore may alter the same object in
  // place, which comparing pointers alone would miss.
  const CGRect bounds = selectedBounds();
  const SInt16 tool = getDocCurrentTool(_docData.get());
  const double zoom = displayXFactor();
  // Held while the restore runs, so that a new context cannot take the old one's
  // address and pass for it.
  const auto image = CGPtr<CGContext>::retained(getCurrentImageContext(_docData.get()));
  restore();
  // The context comes first, so that it is up to date before observers react to the pairs that
  // follow.
  if (getCurrentImageContext(_docData.get()) != image.get()) updateImageContextInternal();
  if (getDocCurrentTool(_docData.get()) != tool) sendChangePair("currentTool");
  const std::shared_ptr<ODSelection> nowRegion = selectedRegion();
  // Signals when the region is another object, including one gained or lost, or when the same
  // object has other bounds. For example, a region kept while its width goes from 10 to 20 is
  // signalled by the second test; no region before and after sends nothing.
  if (nowRegion != region || (nowRegion && !sameRect(selectedBounds(), bounds))) sendChangePair("selectionShape");
  const double nowZoom = displayXFactor();
  if (!(nowZoom == zoom)) sendChangePair("displayXFactor");  // a NaN on either side counts as changed
}

void ODImageDocumentDataBridge::restoreWithState(const std::shared_ptr<ODUndoStateObject>& state) {
  if (!state) return;
  // The restore tells whether the image became another context; restoreSignalling sees
  // the same by comparing the context before and after.
  restoreSignalling([&] { restoreUndoStateObject(_docData.get(), state.get()); });
}

// Undo and redo share this path. Each run saves the present state as the opposite and registers a
// step that calls this member again with it, so undoing A registers the redo of A, and running
// that registers the undo once more.
void ODImageDocumentDataBridge::restoreFromState(const std::shared_ptr<ODUndoStateObject>& state) {
  if (!state) return;
  auto opposite = std::make_shared<ODUndoStateObject>();
  // Has to come before the restore at the end, which overwrites the very state being saved.
  const bool saved = saveDocStateForRedo(sharedContext(), _docData.get(), opposite.get(), state.get());
  // If the state could not be saved or the undo manager is gone, the restore still takes place,
  // only without a step back.
  if (auto manager = _undoManager.lock(); saved && manager) {
    std::weak_ptr<ODImageDocumentDataBridge> weak = weak_from_this();
    // The step owns the opposite state but holds the bridge weakly: a pending step does not keep
    // the bridge alive, and once the bridge is gone the step does nothing.
    manager->registerUndo([weak, opposite] {
      if (auto bridge = weak.lock()) bridge->restoreFromState(opposite);
    });
    manager->setActionName(opposite->actionName());
  }
  restoreWithState(state);
}

// The core registers each step's restore through the model: the restore runs as the core
// made it, and the model tells its observers what changed.
void ODImageDocumentDataBridge::UndoAdapter::registerUndo(std::function<void()> action) {
  auto manager = target();
  // Without a target manager the action is dropped, and that change gets no undo step.
  if (!manager) return;
  // This needs an owner held by a shared_ptr; otherwise the weak pointer is empty and the step
  // would never run.
  std::weak_ptr<ODImageDocumentDataBridge> weak = owner_->weak_from_this();
  // The action is moved into the step and run inside restoreSignalling, so a core step sends the
  // same signals as restoreWithState.
  manager->registerUndo([weak, action = std::move(action)] {
    if (auto bridge = weak.lock()) bridge->restoreSignalling(action);
  });
}

}  // namespace od
