// The channel, alpha, stereo and animation conversions: one core entry each, then the
// refresh, always.
#include <algorithm>
#include <cstdint>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/ChannelEntries.h"
#include "Backend/Shared/Entries/StereoEntries.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/FlattenedImage.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

constexpr ODForwarding kChannelRefresh{nullptr, ODForwarding::Refresh::synchronous};

}  // namespace

// Call is pasted into the lambda, so it must use the names c and d for the context and the
// document. Whatever forward answers is dropped: a caller cannot learn from these members whether
// the conversion took place.
#define OD_CONVERSION(Member, Call)                                                            \
  void ODImageDocumentDataBridge::Member() {                                                  \
    forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) { Call; });                \
  }

OD_CONVERSION(applyEffectsConvert2ImagesToSideBySide, convertTwoImagesToSideBySide(c, d))
OD_CONVERSION(applyEffectsSwapLeftAndRightImage, swapStereoViews(c, d))
OD_CONVERSION(applyEffectsAnaglyphRedCyan, convertStereoToAnaglyph(c, d, false, false))
OD_CONVERSION(applyEffectsAnaglyphRedBlue, convertStereoToAnaglyph(c, d, true, false))
OD_CONVERSION(channelsJoin, joinChannelsIntoImage(c, d, nullptr))
OD_CONVERSION(channelsOptimizeBlue, optimizeBlueChannel(c, d))
OD_CONVERSION(channelsMoveImageGraysIntoRedChannel, moveGraysIntoRedChannel(c, d))
#undef OD_CONVERSION

// The conversions that put a new picture in the old one's place start its undo history
// afresh: with no step to count the change, the document is told of it, so that it is
// edited until it is saved and its close asks.
#define OD_NEW_PICTURE_CONVERSION(Member, Call)                                                \
  void ODImageDocumentDataBridge::Member() {                                                  \
    if (forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) { return (Call) ? 1 : 0; }) == 1) \
      sendChangePair("changeCount");                                                          \
  }

OD_NEW_PICTURE_CONVERSION(applyEffectsConvertAnimationToFilmstrip, convertFilmToFilmstrip(c, d))
OD_NEW_PICTURE_CONVERSION(applyEffectsConvertAnimationToRGB, convertFilmToRGBChannels(c, d))
OD_NEW_PICTURE_CONVERSION(applyEffectsConvertTo1080pFramePacking, convertStereoToFramePacking(c, d))
OD_NEW_PICTURE_CONVERSION(applyEffectsConvertToHSBS, convertStereoToHalfSideBySide(c, d))
#undef OD_NEW_PICTURE_CONVERSION

#define OD_ALPHA_COMMAND(Member, Call)                                                          \
  bool ODImageDocumentDataBridge::Member() {                                                   \
    if (refusesChange()) return false;                                                        \
    forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) { Call; });                 \
    return true;                                                                               \
  }

OD_ALPHA_COMMAND(addRemoveOpacifier, toggleDocAlphaMask(c, d))
OD_ALPHA_COMMAND(opacifierToPicture, replaceImageWithAlphaMask(c, d))
OD_ALPHA_COMMAND(createAlphaFromTransparency, ((void)c, convertTransparentColorToAlpha(d)))
OD_ALPHA_COMMAND(flattenOpacifier, flattenAlphaOntoBackground(c, d, true))
OD_ALPHA_COMMAND(invertOpacifier, invertDocAlphaMask(c, d, false))
#undef OD_ALPHA_COMMAND

void ODImageDocumentDataBridge::applyEffectsConvertToInterleaved(bool to1080p) {
  // This one takes an argument and so is written out instead of using the macro above. The lambda
  // answers 1 only when the core reports a conversion, and only that 1 sends the change pair; a
  // conversion that did nothing does not mark the document as edited.
  if (forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
        return convertStereoToInterleaved(c, d, to1080p) ? 1 : 0;
      }) == 1)
    sendChangePair("changeCount");
}

void ODImageDocumentDataBridge::createAlphaFromEmbeddedPath(std::int64_t index) {
  forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // The index is checked as 64 bits before it is narrowed. Without the check 4294967296 would
    // become 0 and pick the first path. An index out of range makes no mask, yet the call still
    // goes through forward.
    if (index >= 0 && index < INT32_MAX) createAlphaMaskFromEmbeddedPath(c, d, SInt32(index), false);
  });
}

// The refusal is tested before the selection is cleared, so a refused command does not stop
// halfway. The order matters: the selection is first made transparent, and the second step then
// turns that transparency into alpha. True means that the command was not refused; the outcome of
// the conversion itself is not passed on.
bool ODImageDocumentDataBridge::createAlphaFromSelection() {
  if (refusesChange()) return false;
  makeSelectionTransparent();
  forward(kChannelRefresh, [](ODBContextManager*, ODDocumentData* d) { convertTransparentColorToAlpha(d); });
  return true;
}

// The flag is handed to the core and governs only the undo step; the refresh is asked for either
// way.
void ODImageDocumentDataBridge::premultipliedToNonPremultiplied(bool withUndo) {
  forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) { unpremultiplyLayerByAlpha(c, d, withUndo); });
}

void ODImageDocumentDataBridge::nonPremultipliedToPremultiplied(bool withUndo) {
  forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) { premultiplyLayerByAlpha(c, d, withUndo); });
}

void ODImageDocumentDataBridge::channelsSplitIntoSameWindow(std::int64_t channel) {
  forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // The clamp comes before the cast, so a large value ends at the nearest bound instead of
    // wrapping: 7 gives 4, -5 gives -1, and 4294967296 gives 4 where a bare cast would give 0.
    splitChannelsSideBySide(c, d, SInt32(std::clamp<std::int64_t>(channel, -1, 4)), 0);
  });
}

void ODImageDocumentDataBridge::channelsSwapWithKind(std::int64_t kind) {
  forward(kChannelRefresh, [&](ODBContextManager* c, ODDocumentData* d) {
    // Only kinds 0 to 2 reach the swap, and they return at once, so the step registered below is
    // not added to theirs. The comparison is made in 64 bits, before the narrowing.
    if (kind >= 0 && kind <= 2) {
      swapColorChannels(c, d, SInt32(kind));
      return;
    }
    // Another kind swaps nothing, but the command still stands as its step.
    endFloatingSelection(c, d, true);
    // The floating selection is put down first, so this step is registered on the picture with
    // nothing floating above it.
    registerUndoStep(c, d, kUndoActionSwapChannels, kUndoPixels, true);
  });
}

}  // namespace od
