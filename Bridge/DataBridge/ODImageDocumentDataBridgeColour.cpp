// The colour and edge effects of the image menu: one core entry each (the entry records
// its undo step), then the refresh.
#include <algorithm>
#include <cstdint>

#include "Backend/Shared/Entries/FieldColourEntries.h"
#include "Backend/Shared/Entries/ShadowEntries.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"

namespace od {
namespace {

// Every command below hands this to forward, so the image refresh has already been sent when the
// command returns; observers see one will/did pair per call, even if the core entry refuses the
// request.
constexpr ODForwarding kColourRefresh{nullptr, ODForwarding::Refresh::synchronous};

/// A palette index as the core takes it: -1 (none) to 255.
SInt16 paletteIndex(std::int64_t index) { return SInt16(std::clamp<std::int64_t>(index, -1, 255)); }

}  // namespace

// The mode argument is ignored. A channel of 7 is clamped to 3, which the core refuses: the
// picture and the undo history stay as they are, but the refresh still comes.
void ODImageDocumentDataBridge::grayscaleToChannel(std::int64_t channel, bool normal, std::int64_t /*mode*/) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // Clamping has to come before the narrowing cast: 4294967296 cast straight to SInt32 would
    // wrap to 0 and pass for a real channel, while the clamp turns it into 3.
    moveGrayIntoColorChannel(context, document, SInt32(std::clamp<std::int64_t>(channel, -1, 3)), normal);
  });
}

void ODImageDocumentDataBridge::doClipTo5Bit() {
  forward(kColourRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    clipColorsTo5Bits(context, document);
  });
}

void ODImageDocumentDataBridge::doColorize() {
  forward(kColourRefresh, [](ODBContextManager* context, ODDocumentData* document) { colorizeLayer(context, document); });
}

void ODImageDocumentDataBridge::swapColor(std::int64_t index1, RGBColor colour1, std::int64_t index2,
                                          RGBColor colour2) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // The tolerance is read on each call, so a changed default applies to the next swap. Without a
    // context or a defaults store it is 0.
    const ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
    const std::int64_t tolerance = defaults ? defaults->integerForKey("ODSwapColorsTolerance") : 0;
    // Out-of-range input is pulled to the nearest limit instead of being refused: index 300
    // becomes 255, index -7 becomes -1, and a tolerance of -4 becomes 0.
    swapTwoColors(context, document, paletteIndex(index1), colour1, paletteIndex(index2), colour2,
                  int(std::clamp<std::int64_t>(tolerance, 0, 0xFFFF)));
  });
}

void ODImageDocumentDataBridge::invertColorNegativeWithVariant(std::int64_t variant) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    invertColorNegative(context, document, SInt32(std::clamp<std::int64_t>(variant, -1, 4)), false);
  });
}

bool ODImageDocumentDataBridge::applyColorPermutationWithActionID(std::int64_t action) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // The lower limit is 0 here, not -1 as in the neighbouring commands, so an action of -5 runs
    // as action 0.
    permuteColors(context, document, true, SInt32(std::clamp<std::int64_t>(action, 0, 8)));
  });
  return true;
}

bool ODImageDocumentDataBridge::applyColorBlindnessWithActionID(std::int64_t kind) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    simulateColorBlindness(context, document, SInt32(std::clamp<std::int64_t>(kind, -1, 3)));
  });
  // The answer is fixed and says nothing about whether the core changed the picture.
  return true;
}

bool ODImageDocumentDataBridge::applyGlassBlock() {
  forward(kColourRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    applyGlassBlocks(context, document);
  });
  return true;
}

bool ODImageDocumentDataBridge::applyShadow(RGBColor colour) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // The depth comes from the parameter record, not from the caller, and falls back to 0 without
    // one. The entry takes it and the colour by address; both outlive the call.
    const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
    const SInt32 depth = p ? getParamShadowDepth(p) : 0;
    addDropShadow(context, document, true, &depth, &colour);
  });
  return true;
}

bool ODImageDocumentDataBridge::applyFeatheringWithKind(std::int64_t kind, std::int64_t pixelCount,
                                                        RGBColor colour) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    // Both numbers are limited only to what 32 bits hold, so judging whether they make sense is
    // left to the entry.
    featherSelectionEdge(context, document, 5, SInt32(std::clamp<std::int64_t>(kind, INT32_MIN, INT32_MAX)),
                         SInt32(std::clamp<std::int64_t>(pixelCount, INT32_MIN, INT32_MAX)), colour);
  });
  // Feathering also takes away the selection, so its observers are told as well. Sending this
  // after forward keeps the order fixed: the image pair first, then the selection pair.
  sendChangePair("selectionShape");
  return true;
}

void ODImageDocumentDataBridge::channelsFieldLines(bool odd) {
  forward(kColourRefresh, [&](ODBContextManager* context, ODDocumentData* document) {
    duplicateFieldLines(context, document, odd, true);
  });
}

void ODImageDocumentDataBridge::channelsSwapInterlacedFields() {
  forward(kColourRefresh, [](ODBContextManager* context, ODDocumentData* document) {
    swapInterlacedFieldLines(context, document, true, 0);
  });
}

}  // namespace od
