// The batch functions of an image's transparency: alpha channels made from white
// pixels, a constant, an embedded path or the transparent colour; shown, inverted,
// removed or flattened onto a colour; premultiplied colour and back; the transparent
// palette index and the transparent colour that writers read.
#pragma once

#include "Batch/ODBatchFunctionSupport.h"

namespace od {

// Call this before asking for one of these controllers by class name; a name that is not
// registered yields no controller.
void registerAlphaBatchFunctions();

// The arguments are the class name, the action number and whether the function has settings of its
// own; here that is the "conversion" entry.
OD_DECLARE_BATCH_FUNCTION(ODAddOpacifierBatchController, 62, true);

// Declared in full because it derives from the byte field base class; its constants and two static
// functions are what registration and the batch list work with.
class ODSetOpacifierBatchController : public ODByteFieldBatchController {
 public:
  // Has to match the class name. A controller's dictionary carries its class name under
  // "controller" and is turned back into a controller by it, so a changed name would orphan stored
  // dictionaries.
  static constexpr const char* kClassName = "ODSetOpacifierBatchController";
  static constexpr bool kHasProperties = true;
  // Goes into the default properties. A dictionary without a class name is matched to its function
  // by the action, so the number must not be reused or changed.
  static constexpr std::int32_t kAction = 61;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

// The false in this group matches defaults that hold no entry beyond the action.
OD_DECLARE_BATCH_FUNCTION(ODCreateAlphaFromPathBatchController, 68, false);
OD_DECLARE_BATCH_FUNCTION(ODCreateOpacifierFromTransparencyBatchController, 87, false);
OD_DECLARE_BATCH_FUNCTION(ODShowOpacifierBatchController, 22, false);
OD_DECLARE_BATCH_FUNCTION(ODInvertOpacifierBatchController, 57, false);
OD_DECLARE_BATCH_FUNCTION(ODRemoveOpacifierBatchController, 39, false);

// Its one setting is the colour stored under "color".
class ODFlattenOpacifierBatchController : public ODColorKeyBatchController {
 public:
  static constexpr const char* kClassName = "ODFlattenOpacifierBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 34;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

// Two opposite conversions with an action each, not one function with a direction setting.
OD_DECLARE_BATCH_FUNCTION(ODNonPremultipliedToPremultipliedBatchController, 91, false);
OD_DECLARE_BATCH_FUNCTION(ODPremultipliedToNonPremultipliedBatchController, 92, false);

// Two settings work together: "index" counts only while "useTransparentIndex" is not 0.
class ODGIFTransparentBatchController : public ODByteFieldBatchController {
 public:
  static constexpr const char* kClassName = "ODGIFTransparentBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 16;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

// Pairs a switch with a colour: "transparentColor" is described only while "useTransparentColor"
// is not 0.
class ODTransparentRGBBatchController : public ODColorKeyBatchController {
 public:
  static constexpr const char* kClassName = "ODTransparentRGBBatchController";
  static constexpr bool kHasProperties = true;
  static constexpr std::int32_t kAction = 70;
  static ODOrderedDictionary defaultBatchProperties();
  static ODBatchDescription batchDescriptionForProperties(const ODOrderedDictionary& properties);
};

}  // namespace od
