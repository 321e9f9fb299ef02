/*
 * Supplies the default settings and list texts of the stereo and colour channel functions and
 * registers their classes. Nine of them have no settings beyond their action number, so a macro
 * writes both methods for them and their text is fixed. The anaglyph function alone stores a
 * choice, and its description is picked from that entry.
 */
#include "Batch/ODStereoBatchControllers.h"

#include "Batch/ODBatchDescriptions.h"

namespace od {

// A class added to the header needs a line here too, since the macro below defines its methods but
// does not register it.
void registerStereoBatchFunctions() {
  registerBatchFunctionClass<ODMarkAs3DBatchController>();
  registerBatchFunctionClass<OD3DSwapLeftRightImageBatchController>();
  registerBatchFunctionClass<ODAnaglyphBatchController>();
  registerBatchFunctionClass<OD1080pFramePackingBatchController>();
  registerBatchFunctionClass<OD1080pInterlacedBatchController>();
  registerBatchFunctionClass<OD1080pHSBSBatchController>();
  registerBatchFunctionClass<OD1080pSwapLeftRightBatchController>();
  registerBatchFunctionClass<ODSplitRedBatchController>();
  registerBatchFunctionClass<ODSplitGreenBatchController>();
  registerBatchFunctionClass<ODSplitBlueBatchController>();
}

// Both bodies are members of Name, so kAction is that class's own number. The dictionary parameter
// stays unnamed because the text does not depend on it.
#define OD_STEREO_LABEL(Name, text)                                                                        \
  ODOrderedDictionary Name::defaultBatchProperties() { return batchDefaults(kAction); }                   \
  ODBatchDescription Name::batchDescriptionForProperties(const ODOrderedDictionary&) {                    \
    return batchLabelDescription(text);                                                                    \
  }
OD_STEREO_LABEL(ODMarkAs3DBatchController, "Mark as 3D image.")
OD_STEREO_LABEL(OD3DSwapLeftRightImageBatchController, "Swap left/right image of a 3D image.")
OD_STEREO_LABEL(OD1080pFramePackingBatchController, "Apply 1080p frame packing conversion.")
OD_STEREO_LABEL(OD1080pInterlacedBatchController, "Apply 1080p interlaced conversion.")
OD_STEREO_LABEL(OD1080pHSBSBatchController, "Apply 1080p hsbs conversion.")
OD_STEREO_LABEL(OD1080pSwapLeftRightBatchController, "Swap left/right during 3D conversion.")
OD_STEREO_LABEL(ODSplitRedBatchController, "Only red channel")
OD_STEREO_LABEL(ODSplitGreenBatchController, "Only green channel")
OD_STEREO_LABEL(ODSplitBlueBatchController, "Only blue channel")
#undef OD_STEREO_LABEL

ODOrderedDictionary ODAnaglyphBatchController::defaultBatchProperties() {
  // 0 stands for Red/Cyan, as the description below reads it.
  return batchDefaults(kAction, {{"kindOfAnaglyph", 0}});
}
ODBatchDescription ODAnaglyphBatchController::batchDescriptionForProperties(const ODOrderedDictionary& p) {
  // A missing entry counts as 0 and gives Red/Cyan; every other number than 0 gives Yellow/Blue.
  return localizedDescription(integerEntry(p, "kindOfAnaglyph", 0) != 0 ? "Yellow/Blue" : "Red/Cyan");
}

}  // namespace od
