// The batch functions of stereo (3D) pictures and single colour channels: mark as 3D,
// swap the views, anaglyph, the three 1080p layouts, the swap of later conversions,
// and keep only the red, green or blue channel.
#pragma once

#include "Batch/ODBatchFunctionSupport.h"

namespace od {

void registerStereoBatchFunctions();

OD_DECLARE_BATCH_FUNCTION(ODMarkAs3DBatchController, 84, false);
OD_DECLARE_BATCH_FUNCTION(OD3DSwapLeftRightImageBatchController, 101, false);
OD_DECLARE_BATCH_FUNCTION(ODAnaglyphBatchController, 98, true);
OD_DECLARE_BATCH_FUNCTION(OD1080pFramePackingBatchController, 75, false);
OD_DECLARE_BATCH_FUNCTION(OD1080pInterlacedBatchController, 76, false);
OD_DECLARE_BATCH_FUNCTION(OD1080pHSBSBatchController, 77, false);
OD_DECLARE_BATCH_FUNCTION(OD1080pSwapLeftRightBatchController, 78, false);
OD_DECLARE_BATCH_FUNCTION(ODSplitRedBatchController, 80, false);
OD_DECLARE_BATCH_FUNCTION(ODSplitGreenBatchController, 81, false);
OD_DECLARE_BATCH_FUNCTION(ODSplitBlueBatchController, 82, false);

}  // namespace od
