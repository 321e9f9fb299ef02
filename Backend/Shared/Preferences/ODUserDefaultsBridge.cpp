/*
 * Maps string keys to the fields of a parameter record: each table row pairs a key with a getter
 * and a setter, and valueForKey and setValueForKey find the row, load the record pointer afresh
 * and call the row's function. The hand-written kIrregularProperties is searched before the
 * included kBridgeProperties, so its rows win for a key in both. Two more tables, keyed by the
 * same strings, decide which reads collapse to a flag and which writes send notices. The copy,
 * apply and restore calls share previousUserDefaults_ of the shared bridge: a copy comes first and
 * is ended by one of the other two.
 */
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Shared/Preferences/ParameterRecPreferences.h"
#include "Backend/Utils/SaveFormatTypes.h"

namespace od {
namespace {

// Conversions of property values into the accessors' argument types.
std::int64_t integerOfValue(const PropertyValue& v) {
  // The types are tried in turn, and a value that is neither integer, flag nor real (text, an
  // array, null) ends at 0.
  if (const std::int64_t* i = v.asInteger())
    return *i;
  if (const bool* b = v.asBool())
    return *b ? 1 : 0;
  if (const double* d = v.asReal()) {
    // Only NaN differs from itself. It has to go before the clamp, which would pass it on to a
    // cast with no defined result.
    if (!(*d == *d))
      return 0;
    // The bounds lie just inside the 64-bit range, so the cast is defined even for infinities. It
    // truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    return std::int64_t(std::clamp(*d, -9.2e18, 9.2e18));
  }
  return 0;
}

// Reals pass through untouched, NaN and infinities included, so a caller that casts the result
// must test and clamp it first. Other types take the integer route: true gives 1.0, text gives
// 0.0.
double doubleOfValue(const PropertyValue& v) {
  if (const double* d = v.asReal())
    return *d;
  return double(integerOfValue(v));
}

// Anything but a string becomes empty text, so codeOfText turns a number into code 0.
std::string stringOfValue(const PropertyValue& v) {
  const std::string* s = v.asString();
  return s ? *s : std::string();
}

// The order red, green, blue is a contract with colorOfValue, which reads the components by
// position.
PropertyValue colorValue(RGBColor c) {
  return PropertyValue(PropertyValue::Array{PropertyValue(c.red), PropertyValue(c.green), PropertyValue(c.blue)});
}

// Takes three components or none: an array of any other length gives black, not a partly filled
// colour.
RGBColor colorOfValue(const PropertyValue& v) {
  RGBColor c{};
  const PropertyValue::Array* a = v.asArray();
  if (!a || a->size() != 3)
    return c;
  // The cast keeps the low 16 bits and does not clamp: 65536 becomes 0 and -1 becomes 65535.
  c.red = UInt16(integerOfValue((*a)[0]));
  c.green = UInt16(integerOfValue((*a)[1]));
  c.blue = UInt16(integerOfValue((*a)[2]));
  return c;
}

// One row of a property table. The key must have static lifetime, as the row keeps just the
// pointer.
struct BridgeProperty {
  const char* key;
  // The record is not const because a read may write to it, as the one for "openBrowserUponLaunch"
  // does when it clamps the field.
  PropertyValue (*get)(T_ParameterRec*);
  // A null setter marks the property read-only; setValueForKey then answers false.
  void (*set)(T_ParameterRec*, const PropertyValue&);
};

#include "Backend/Shared/Preferences/ParameterRecBridge.inc"

// Flag properties that read YES only for a stored 1; any other non-zero value is NO.
constexpr std::string_view kYesOnlyForOne[] = {
    "useUndoForSelection", "showsUndoDiskFullWarning", "useTransparentCopy", "canDrawInOpacifier",
    "useBackColorToFillAndForeColorToFrame", "isRightCursorForTool", "clipToVisibleArea",
    "useUnstampedImageAsMaster", "isNormalSharpenEdgesMethod", "useRAWCustomBlack",
    "unskewShouldApplyForCompleteImage", "rotationUseErrorCorrection", "rotationShouldAddAlpha",
    "rotationUseAutoCrop", "rotationUseKeepProportions", "addMaskRegionToClipboard",
    "shouldCopyImageAsPICTandTIFFToClipboard", "rememberCurrentTool", "rememberLastSettings",
    "showPixelsBounds", "eraseContentWhileMovingSelection", "arrowKeysMoveContentOfSelection",
    "dragIntoTopLeft", "moveImagePartsUpWhenErase", "snapZoomToMousePosition", "disableToolboxShortcuts",
    "disableDoubleClickToCrop", "useSilentModeForNotifications", "useNumberSorting",
    "shouldDetectOnlyClearFormats", "shouldRemoveUnusedOpacifier", "IPTCResourceOverwritesDatafork",
    "IPTCIgnoresLengthRestrictions", "EXIFResolutionOverwriteJPEGResolution", "EXIFInfoCopiesToComment",
    "EXIFScansColorMode", "EXIFScansThumbnail", "EXIFRotatesDependingOnOrientation",
    "EXIFUsesFirstOrientationTag", "XMPActive", "BLPMirrorVertically", "shouldAddIcon48x48",
    "shouldAddIcon128x128", "shouldAddIcon256x256", "shouldAddIcon512x512", "shouldAddIcon1024x1024",
    "shouldAddIconBlackBorder", "shouldIgnoreTransparencyForIcon", "useCopyOriginalResources",
    "browserShortcutUseAutoRename", "browserCreatesLog", "keepsFileDateAfterChangeOfMetadata",
    "getIgnorePreviewResource", "browserCalculatesFocusLengthTo35mm", "browserUsesJPEGLosslessRotation",
    "browserDontModifyEXIFDuringRotation", "browserDontWarnDuringRotation", "browserWritesLabelsInXMP",
    "browserCreatesTHMForRAW",
};

// The setters that announce their change by hand: the property's key and the key the
// notices carry. The last two compare first and stay silent when nothing changes.
struct Notice {
  std::string_view property;
  std::string_view notice;
};
// Both names are the same in each row but "isFullScreenPreview". Observers have to register under
// the second name, while lookups go by the first.
constexpr Notice kNotifyingSetters[] = {
    {"showRulers", "showRulers"}, {"measurementUnits", "measurementUnits"}, {"allowsUndo", "allowsUndo"},
    {"lastSaveFileTypeIndex", "lastSaveFileTypeIndex"}, {"setFormatFromExtension", "setFormatFromExtension"},
    {"makeFileNameReadyForWeb", "makeFileNameReadyForWeb"}, {"fillTolerance", "fillTolerance"},
    {"roundedRectXRadius", "roundedRectXRadius"}, {"roundedRectYRadius", "roundedRectYRadius"},
    {"lineType", "lineType"}, {"lineBeginningCap", "lineBeginningCap"}, {"lineEndingCap", "lineEndingCap"},
    {"lineArrowSize", "lineArrowSize"}, {"clipToVisibleArea", "clipToVisibleArea"},
    {"eraserToolWidth", "eraserToolWidth"}, {"eraserToolHeight", "eraserToolHeight"},
    {"isEraserActualSize", "isEraserActualSize"}, {"isEraserDrawInOpacifier", "isEraserDrawInOpacifier"},
    {"isEraserToolElliptic", "isEraserToolElliptic"}, {"eyedropperRadius", "eyedropperRadius"},
    {"magicPenTolerance", "magicPenTolerance"}, {"smudgeRadius", "smudgeRadius"}, {"stampRadius", "stampRadius"},
    {"stampSmoothness", "stampSmoothness"}, {"useUnstampedImageAsMaster", "useUnstampedImageAsMaster"},
    {"redEyeSize", "redEyeSize"}, {"trimTolerance", "trimTolerance"}, {"isTrimTop", "isTrimTop"},
    {"isTrimBottom", "isTrimBottom"}, {"isTrimLeft", "isTrimLeft"}, {"isTrimRight", "isTrimRight"},
    {"useTrimFirstColor", "useTrimFirstColor"}, {"useTrimSecondColor", "useTrimSecondColor"},
    {"trimFirstColor", "trimFirstColor"}, {"trimSecondColor", "trimSecondColor"},
    {"isTrimAllTransparentParts", "isTrimAllTransparentParts"}, {"borderKind", "borderKind"},
    {"borderSize", "borderSize"}, {"selectionFormatKind", "selectionFormatKind"},
    {"userDefinedAspectRation", "userDefinedAspectRation"}, {"gridColor", "gridColor"},
    {"isGridDisplay", "isGridDisplay"}, {"gridDisplayMode", "gridDisplayMode"}, {"gridDistanceX", "gridDistanceX"},
    {"gridDistanceY", "gridDistanceY"}, {"isGridActive", "isGridActive"}, {"levelTolerance", "levelTolerance"},
    {"segmentsWidthPresentation", "segmentsWidthPresentation"}, {"segmentsNumberByWidth", "segmentsNumberByWidth"},
    {"segmentsNumberByHeight", "segmentsNumberByHeight"}, {"segmentsWidth", "segmentsWidth"},
    {"segmentsHeight", "segmentsHeight"}, {"isFullScreenPreview", "fullScreenPreview"},
    {"isShowPreviewForEffectDialogs", "isShowPreviewForEffectDialogs"}, {"framesPerRowToMerge", "framesPerRowToMerge"},
    {"fillInvisibleWithWhite", "fillInvisibleWithWhite"}, {"useColorSyncMatching", "useColorSyncMatching"},
    {"findKind", "findKind"}, {"duplicateTolerance", "duplicateTolerance"},
    {"duplicateUseMoreMemory", "duplicateUseMoreMemory"}, {"compareGrayscale", "compareGrayscale"},
    {"moveToTrashInsteadOfDelete", "moveToTrashInsteadOfDelete"}, {"showPixelsBounds", "showPixelsBounds"},
    {"shouldShowScriptMenu", "shouldShowScriptMenu"}, {"useNumberSorting", "useNumberSorting"},
    {"openBrowserUponLaunch", "openBrowserUponLaunch"},
    {"browserCalculatesFocusLengthTo35mm", "browserCalculatesFocusLengthTo35mm"},
};
// Adding or removing a row stops the build until this number is changed with it, so a row can't
// vanish unnoticed.
static_assert(std::size(kNotifyingSetters) == 67);

// The result points into a static table and stays valid; null means that the key is written
// silently.
const Notice* noticeFor(std::string_view key) {
  for (const Notice& n : kNotifyingSetters)
    if (n.property == key)
      return &n;
  return nullptr;
}

// Both keys are flags, which is why setValueForKey can compare old and new by truth alone.
bool onlyOnChange(std::string_view key) {
  return key == "openBrowserUponLaunch" || key == "browserCalculatesFocusLengthTo35mm";
}

bool yesOnlyForOne(std::string_view key) {
  return std::find(std::begin(kYesOnlyForOne), std::end(kYesOnlyForOne), key) != std::end(kYesOnlyForOne);
}

// Searches the included table alone; findAnyProperty is the lookup that covers both. The
// string_view makes this a comparison of text, not of pointers.
const BridgeProperty* findProperty(std::string_view key) {
  for (const BridgeProperty& p : kBridgeProperties)
    if (key == p.key)
      return &p;
  return nullptr;
}

// The line caps share the line type field: the beginning cap in bits 8 to 15, the
// ending cap in bits 0 to 7.
PropertyValue getBeginningCap(T_ParameterRec* p) { return PropertyValue((getParamLineType(p) >> 8) & 0xFF); }
PropertyValue getEndingCap(T_ParameterRec* p) { return PropertyValue(getParamLineType(p) & 0xFF); }
void setBeginningCap(T_ParameterRec* p, const PropertyValue& v) {
  // The mask clears bits 8 to 15 alone, so the ending cap and the bits above 15 survive. Cutting
  // the value to eight bits keeps it out of its neighbours: cap 4 over 0x0203 gives 0x0403, and
  // 260 also stores 4.
  setParamLineType(p, SInt32((getParamLineType(p) & ~0xFF00) | ((integerOfValue(v) & 0xFF) << 8)));
}
void setEndingCap(T_ParameterRec* p, const PropertyValue& v) {
  // The mirror case: 3 over 0x0201 gives 0x0203, with the beginning cap 2 kept.
  setParamLineType(p, SInt32((getParamLineType(p) & ~0xFF) | (integerOfValue(v) & 0xFF)));
}
// Reading clamps a stored 2 or more to 1 first; YES exactly for 1; the setter stores 1 or 0.
PropertyValue getOpenBrowser(T_ParameterRec* p) { return PropertyValue(getParamOpenBrowserUponLaunch(p) == 1); }
void setOpenBrowser(T_ParameterRec* p, const PropertyValue& v) {
  // The value is truncated to an integer before the test, so 5 and -1 store 1 but 0.5 stores 0.
  setParamOpenBrowserUponLaunch(p, integerOfValue(v) != 0 ? 1 : 0);
}

// Doubles over integer fields: hundredths, or whole numbers, rounded halves away from zero.
SInt32 roundedTimes(const PropertyValue& v, double scale) {
  const double x = doubleOfValue(v) * scale;
  if (!(x == x)) return 0;
  // Clamping comes before lround, whose result is unspecified when it doesn't fit. With scale 100,
  // 1.234 becomes 123.4 and stores 123, while -0.125 becomes -12.5 and stores -13.
  return SInt32(std::lround(std::clamp(x, -2147483648.0, 2147483647.0)));
}
// Dividing by 100.0 keeps the fraction: a stored 123 reads as 1.23. Digits beyond hundredths are
// lost on writing.
PropertyValue getUnsharpRadius(T_ParameterRec* p) { return PropertyValue(getParamUnsharpMaskRadius(p) / 100.0); }
void setUnsharpRadius(T_ParameterRec* p, const PropertyValue& v) { setParamUnsharpMaskRadius(p, roundedTimes(v, 100)); }
PropertyValue getUnsharpAmount(T_ParameterRec* p) { return PropertyValue(double(getParamUnsharpMaskAmount(p))); }
void setUnsharpAmount(T_ParameterRec* p, const PropertyValue& v) { setParamUnsharpMaskAmount(p, roundedTimes(v, 1)); }
PropertyValue getContrastRadius(T_ParameterRec* p) {
  return PropertyValue(getParamEnhanceLocalContrastRadius(p) / 100.0);
}
void setContrastRadius(T_ParameterRec* p, const PropertyValue& v) {
  setParamEnhanceLocalContrastRadius(p, roundedTimes(v, 100));
}
PropertyValue getContrastAmount(T_ParameterRec* p) {
  return PropertyValue(getParamEnhanceLocalContrastAmount(p) / 100.0);
}
// Hundredths here, unlike the unsharp mask amount: 0.5 stores 50, where setUnsharpAmount would
// store 1.
void setContrastAmount(T_ParameterRec* p, const PropertyValue& v) {
  setParamEnhanceLocalContrastAmount(p, roundedTimes(v, 100));
}

// A code as text: its four bytes, most significant first, in the system encoding; the
// setter takes at most four characters into zeroed bytes, so "GIF" leaves a zero byte.
PropertyValue codeText(UInt32 code) {
  // Each cast keeps the low byte of the shifted code, so 0x4F444C54 gives "ODLT" whatever the
  // machine's byte order.
  char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  // The explicit length 4 hands zero bytes on to the conversion; without it the text would end at
  // the first one.
  return PropertyValue(macRomanToUTF8(std::string_view(bytes, 4)));
}
// Walks the text by UTF-8 character, not by byte, so an accented letter takes one of the four
// places. The loop stops at the fourth: "TIFFX" gives 0x54494646.
UInt32 codeOfText(const PropertyValue& v) {
  const std::string text = stringOfValue(v);
  UInt8 bytes[4] = {};
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size() && n < 4;) {
    // A character is its lead byte plus the continuation bytes (10xxxxxx) behind it; the bytes C3
    // A9 make a length of 2 and are converted together.
    std::size_t len = 1;
    while (at + len < text.size() && (UInt8(text[at + len]) & 0xC0) == 0x80) ++len;
    std::string roman;
    if (utf8ToMacRoman(text.substr(at, len), &roman) && roman.size() == 1) bytes[n] = UInt8(roman[0]);
    ++n;  // a character the encoding lacks is lost, its byte stays zero
    at += len;
  }
  // Each byte is widened to UInt32 first; as a plain int, a byte of 0x80 or more shifted by 24
  // would reach the sign bit.
  return (UInt32(bytes[0]) << 24) | (UInt32(bytes[1]) << 16) | (UInt32(bytes[2]) << 8) | UInt32(bytes[3]);
}
PropertyValue getTypeText(T_ParameterRec* p) { return codeText(getParamBrowserChangeTypeStr(p)); }
void setTypeText(T_ParameterRec* p, const PropertyValue& v) { setParamBrowserChangeTypeStr(p, codeOfText(v)); }
PropertyValue getCreatorText(T_ParameterRec* p) { return codeText(getParamBrowserChangeCreatorStr(p)); }
void setCreatorText(T_ParameterRec* p, const PropertyValue& v) { setParamBrowserChangeCreatorStr(p, codeOfText(v)); }

// The rendering intent that goes with the conversion priority.
PropertyValue getRenderingIntent(T_ParameterRec* p) {
  // Worked out at each read and stored nowhere, so the intent follows the priority at once.
  // Priorities outside 3 to 5, such as 0 or 6, give 3.
  switch (getParamConversionPriority(p)) {
    case 3: return PropertyValue(4);
    case 4: return PropertyValue(2);
    case 5: return PropertyValue(1);
    default: return PropertyValue(3);
  }
}

// Caliper points: elements (2k, 2k + 1) of the coordinate array, as [x, y]; the setter
// truncates toward zero.
template <int k>
PropertyValue getCaliperPoint(T_ParameterRec* p) {
  // With k = 3 this reads elements 6 and 7. The casts make both coordinates reals although the
  // fields are integers.
  return PropertyValue(PropertyValue::Array{PropertyValue(double(getParamCaliperAngleLineCoordinate(p, 2 * k))),
                                            PropertyValue(double(getParamCaliperAngleLineCoordinate(p, 2 * k + 1)))});
}
template <int k>
void setCaliperPoint(T_ParameterRec* p, const PropertyValue& v) {
  const PropertyValue::Array* a = v.asArray();
  // A value of the wrong shape leaves both coordinates as they were; setValueForKey still answers
  // true, since the row has a setter.
  if (!a || a->size() != 2) return;
  for (int i = 0; i < 2; ++i) {
    const double x = doubleOfValue((*a)[std::size_t(i)]);
    // The NaN test and the clamp keep the cast defined. It truncates where roundedTimes rounds:
    // 12.9 stores 12 and -3.7 stores -3.
    setParamCaliperAngleLineCoordinate(p, 2 * k + i, x == x ? SInt32(std::clamp(x, -2147483648.0, 2147483647.0)) : 0);
  }
}

// Rows whose value is packed, scaled, converted or derived. The template argument of the caliper
// rows is the point's index, so points 0 to 3 cover elements 0 to 7.
constexpr BridgeProperty kIrregularProperties[] = {
    {"lineBeginningCap", getBeginningCap, setBeginningCap},
    {"lineEndingCap", getEndingCap, setEndingCap},
    {"openBrowserUponLaunch", getOpenBrowser, setOpenBrowser},
    {"unsharpMaskRadius", getUnsharpRadius, setUnsharpRadius},
    {"unsharpMaskAmount", getUnsharpAmount, setUnsharpAmount},
    {"enhanceLocalContrastRadius", getContrastRadius, setContrastRadius},
    {"enhanceLocalContrastAmount", getContrastAmount, setContrastAmount},
    {"browserChangeTypeNSString", getTypeText, setTypeText},
    {"browserChangeCreatorNSString", getCreatorText, setCreatorText},
    {"renderingIntent", getRenderingIntent, nullptr},
    {"caliperAngleLine1StartPoint", getCaliperPoint<0>, setCaliperPoint<0>},
    {"caliperAngleLine1EndPoint", getCaliperPoint<1>, setCaliperPoint<1>},
    {"caliperAngleLine2StartPoint", getCaliperPoint<2>, setCaliperPoint<2>},
    {"caliperAngleLine2EndPoint", getCaliperPoint<3>, setCaliperPoint<3>},
};

// The order matters: a key in both tables has to resolve to its hand-written row.
const BridgeProperty* findAnyProperty(std::string_view key) {
  for (const BridgeProperty& p : kIrregularProperties)
    if (key == p.key)
      return &p;
  return findProperty(key);
}

}  // namespace

ODUserDefaultsBridge* ODUserDefaultsBridge::sharedUserDefaults() {
  // The static initializer runs once, and the record is set before any caller gets the pointer.
  // The bridge is not deleted, so the pointer stays good until the process ends.
  static ODUserDefaultsBridge* shared = [] {
    auto* bridge = new ODUserDefaultsBridge(Private{});
    bridge->setParamPtr(currentParameterRecord());
    return bridge;
  }();
  return shared;
}

std::shared_ptr<ODUserDefaultsBridge> ODUserDefaultsBridge::privateUserDefaultsWithStorage(T_ParameterRec* storage) {
  // make_shared constructs from outside the class, so the constructor has to be public; the
  // private tag type is what keeps others from calling it.
  auto bridge = std::make_shared<ODUserDefaultsBridge>(Private{});
  bridge->setParamPtr(storage);
  return bridge;
}

bool ODUserDefaultsBridge::notifiesObserversForKey(const std::string& key) { return noticeFor(key) != nullptr; }

std::vector<std::string> ODUserDefaultsBridge::propertyKeys() {
  std::vector<std::string> keys;
  for (const BridgeProperty& p : kIrregularProperties)
    keys.push_back(p.key);
  // A row is listed only if a lookup of its key leads back to that very row. Rows hidden behind an
  // irregular one are left out, so their keys don't appear twice.
  for (const BridgeProperty& p : kBridgeProperties)
    if (!findAnyProperty(p.key) || findAnyProperty(p.key) == &p)
      keys.push_back(p.key);
  return keys;
}

PropertyValue ODUserDefaultsBridge::valueForKey(const std::string& key) const {
  const BridgeProperty* property = findAnyProperty(key);
  // The pointer is loaded once and then both tested and used, so a setParamPtr on another thread
  // can't change it between the two.
  T_ParameterRec* p = paramPtr();
  if (!property || !property->get || !p)
    return PropertyValue();
  PropertyValue v = property->get(p);
  // The flag rule is applied to what the getter returned: an integer 2 reads as false here, while
  // integerForKey of a key outside the list would give 2.
  if (yesOnlyForOne(key))
    return PropertyValue(integerOfValue(v) == 1);
  return v;
}

bool ODUserDefaultsBridge::setValueForKey(const PropertyValue& value, const std::string& key) {
  const BridgeProperty* property = findAnyProperty(key);
  T_ParameterRec* p = paramPtr();
  // Refusal comes before any notice, so observers hear nothing of a write that fails.
  if (!property || !property->set || !p)
    return false;
  const Notice* notice = noticeFor(key);
  if (!notice) {
    property->set(p, value);
    return true;
  }
  // Old and new are compared as flags, so writing 5 over a set flag counts as no change. The
  // answer is still true, because the property already has the wanted state.
  if (onlyOnChange(key) && (integerOfValue(valueForKey(key)) != 0) == (integerOfValue(value) != 0))
    return true;
  const std::string noticeKey(notice->notice);
  // Observers need the pair around the write, with the same key in both calls; an early return
  // between them would leave a change open.
  willChangeValueForKey(noticeKey);
  property->set(p, value);
  didChangeValueForKey(noticeKey);
  return true;
}

std::int64_t ODUserDefaultsBridge::integerForKey(const std::string& key) const {
  return integerOfValue(valueForKey(key));
}

RGBColor ODUserDefaultsBridge::colorForKey(const std::string& key) const { return colorOfValue(valueForKey(key)); }

// The named getters go through valueForKey and so follow its flag rule: this key is in
// kYesOnlyForOne, and an integer other than 1 reads as false.
bool ODUserDefaultsBridge::useNumberSorting() const { return integerOfValue(valueForKey("useNumberSorting")) != 0; }

bool ODUserDefaultsBridge::useSilentModeForNotifications() const {
  return integerOfValue(valueForKey("useSilentModeForNotifications")) != 0;
}

bool ODUserDefaultsBridge::browserCreatesLog() const { return integerOfValue(valueForKey("browserCreatesLog")) != 0; }

long ODUserDefaultsBridge::split() const { return long(integerOfValue(valueForKey("split"))); }

// This key is not in kYesOnlyForOne, so any non-zero integer counts as true.
bool ODUserDefaultsBridge::convertAndModifyPhotoshopLayersSeparately() const {
  return integerOfValue(valueForKey("convertAndModifyPhotoshopLayersSeparately")) != 0;
}

// Both outputs are written before any check, so neither pointer may be null. A bad index or a
// bridge without a record leaves 0 by 0.
void ODUserDefaultsBridge::userDefinedAspectRationForIndex(long index, double* width, double* height) const {
  *width = *height = 0;
  // The range is tested on the long, before the narrowing to int, so a huge index can't wrap into
  // 0 to 3.
  if (T_ParameterRec* p = paramPtr(); p && index >= 0 && index < 4)
    getParamUserDefinedAspectRation(p, int(index), width, height);
}

void ODUserDefaultsBridge::setUserDefinedAspectRation(double width, double height, long index) {
  T_ParameterRec* p = paramPtr();
  if (!p || index < 0 || index >= 4)
    return;
  // This path bypasses setValueForKey and has to send the notices itself. They don't say which of
  // the four ratios changed.
  willChangeValueForKey("userDefinedAspectRation");
  setParamUserDefinedAspectRation(p, width, height, int(index));
  didChangeValueForKey("userDefinedAspectRation");
}

void ODUserDefaultsBridge::saveUserDefaults() { saveParameterRecord(); }

int ODUserDefaultsBridge::validateSaveFormatValue(int index) {
  // The fallback has to stay equal to defaultSaveFileType().
  return fileTypeOfSaveFormat(index).has_value() ? index : 11;
}

void ODUserDefaultsBridge::validateUserDefaults() {
  // Without a record this half is skipped, but the two user defaults below are still put right.
  if (paramPtr()) {
    // The value is written back even when it was valid, so each call announces
    // "lastSaveFileTypeIndex". The options format has no row in kNotifyingSetters and changes
    // silently.
    setValueForKey(PropertyValue(validateSaveFormatValue(int(integerOfValue(valueForKey("lastSaveFileTypeIndex"))))),
                   "lastSaveFileTypeIndex");
    setValueForKey(PropertyValue(validateSaveFormatValue(int(integerOfValue(valueForKey("optionsFileFormat"))))),
                   "optionsFileFormat");
  }
  ODUserDefaultsStore* standard = ODBContextManager::sharedInstance()->stdUserDefaults();
  for (const char* key : {"ODKatalogFileFormatIndex", "ODConvertAndModifyDestinationFormat"})
    standard->setInteger(validateSaveFormatValue(int(standard->integerForKey(key))), key);
}

// The transaction's state lives in the shared bridge, which every sender reaches.
bool ODUserDefaultsBridge::makeCopyUserDefaults() {
  ODUserDefaultsBridge* shared = sharedUserDefaults();
  if (shared->previousUserDefaults_)
    return false;  // transactions do not nest: a second copy would lose the first
  T_ParameterRec* previous = installParameterRecordCopy(ODBContextManager::sharedInstance());
  // After a failed copy the member stays null, so a later call may try again.
  if (previous)
    shared->previousUserDefaults_ = previous;
  // Done on failure too, so the shared bridge points at the current record either way.
  shared->setParamPtr(currentParameterRecord());
  return previous != nullptr;
}

void ODUserDefaultsBridge::applyUserDefault() {
  ODUserDefaultsBridge* shared = sharedUserDefaults();
  applyParameterRecordCopy(shared->previousUserDefaults_);
  // Clearing the pointer ends the transaction; while it is set, makeCopyUserDefaults refuses. The
  // member is a plain pointer with no lock, so callers must not run these three methods at the
  // same time.
  shared->previousUserDefaults_ = nullptr;
  shared->setParamPtr(currentParameterRecord());
}

void ODUserDefaultsBridge::restoreUserDefault() {
  ODUserDefaultsBridge* shared = sharedUserDefaults();
  restoreParameterRecord(shared->previousUserDefaults_);
  // As in applyUserDefault, the reset lets the next copy begin.
  shared->previousUserDefaults_ = nullptr;
  shared->setParamPtr(currentParameterRecord());
}

double ODUserDefaultsBridge::pixelsInUnit(int unit) {
  // The metric factors are rounded: 25.4 of unit 2 make 72.009, not quite the 72.0 of unit 4.
  // Don't expect exact results when converting between them.
  switch (unit) {
    case 2: return 2.835;
    case 3: return 28.35;
    case 4: return 72.0;
    case 6: return 12.0;
    default: return 1.0;
  }
}

// Kept in the user defaults, not in the record, so every bridge sees the same value and none needs
// a record for it.
bool ODUserDefaultsBridge::dontMoveStampSource() const {
  return ODBContextManager::sharedInstance()->stdUserDefaults()->boolForKey("ODStampDontMoveSource");
}

void ODUserDefaultsBridge::setDontMoveStampSource(bool value) {
  ODBContextManager::sharedInstance()->stdUserDefaults()->setBool(value, "ODStampDontMoveSource");
}

void ODUserDefaultsBridge::resetAllNotifications() {
  resetAllNoteDialogs(ODBContextManager::sharedInstance()->stdUserDefaults());
}

std::time_t ODUserDefaultsBridge::browserSetEXIFDate() const {
  T_ParameterRec* p = paramPtr();
  if (!p) return 0;
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, while the elements hold calendar numbers:
  // 2023 and 11 become 123 and 10.
  t.tm_year = getParamBrowserSetEXIFDate(p, 0) - 1900;
  t.tm_mon = getParamBrowserSetEXIFDate(p, 1) - 1;
  t.tm_mday = getParamBrowserSetEXIFDate(p, 2);
  t.tm_hour = getParamBrowserSetEXIFDate(p, 3);
  t.tm_min = getParamBrowserSetEXIFDate(p, 4);
  t.tm_sec = getParamBrowserSetEXIFDate(p, 5);
  // A negative flag makes mktime work out daylight saving for that date itself; 0 would shift
  // summer times by an hour.
  t.tm_isdst = -1;
  // mktime carries fields that are out of range, so month 13 becomes January of the next year. It
  // returns -1 for a time it can't represent, whereas a missing record gives 0.
  return std::mktime(&t);
}

void ODUserDefaultsBridge::setBrowserSetEXIFDate(std::time_t date) {
  T_ParameterRec* p = paramPtr();
  std::tm t{};
  // If the time can't be broken down, the function returns before the first write and the stored
  // date stays whole.
  if (!p || !localtime_r(&date, &t)) return;
  // The daylight saving flag is not stored, so a time in the hour repeated when clocks go back may
  // return an hour off.
  const SInt32 parts[6] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  for (int i = 0; i < 6; ++i) setParamBrowserSetEXIFDate(p, i, parts[i]);
}

std::vector<CGPoint> ODUserDefaultsBridge::lastUnskewPoints() const {
  std::vector<CGPoint> points;
  T_ParameterRec* p = paramPtr();
  if (!p) return points;
  // x and y alternate, so point k sits at 2k and 2k + 1. The result has four points, or none
  // without a record.
  double pairs[8];
  getParamLastUnskewPoints(p, pairs);
  for (int k = 0; k < 4; ++k) points.push_back(CGPoint{pairs[2 * k], pairs[2 * k + 1]});
  return points;
}

}  // namespace od
