// The tool state of the model and the tool-settings dictionary that gathers the current
// tool's state and settings into a property list and applies one back.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <initializer_list>

#include "Backend/Shared/Entries/DocumentAccessors.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/RecordObjects.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/KeyedArchiveFiltering.h"

namespace od {
namespace {

// Where one setting of a tool is kept.
enum class Store {
  integerPreference,  // a property of the shared preferences
  // Read through integerPreference as well, then gathered as a Boolean: anything but 0 is true.
  booleanPreference,
  standardDefault,    // the object stored under a standard-defaults key, copied unchanged
  // This kind and the two below go through the model's own getters and setters, so their rows need
  // no stored name.
  eraseBackground,    // properties of the model
  caliperRuleMode,
  whitePointKind,
};

// One row ties a dictionary key to the place where its value lives, for the tools it lists. The
// same key may appear in several rows with different places: "tolerance" is magicPenTolerance for
// tool 5 and fillTolerance for tool 11. So a key has a meaning only together with a tool.
struct ToolSetting {
  // An initializer_list does not own its numbers. Here they live as long as the table whose rows
  // are built in place; a row returned from a function would not keep them.
  std::initializer_list<int> tools;
  const char* key;
  Store store;
  // Null in the rows kept by the model, whose switch cases do not read it.
  const char* name;  // preference or default key
};

// The settings of each tool, in the order they are gathered.
const ToolSetting kToolSettings[] = {
    {{4}, "drawFromCenter", Store::standardDefault, "ODDrawFromCenter"},
    {{5}, "tolerance", Store::integerPreference, "magicPenTolerance"},
    {{8}, "isEraserToolElliptic", Store::booleanPreference, "isEraserToolElliptic"},
    {{8}, "eraserToolWidth", Store::integerPreference, "eraserToolWidth"},
    {{8}, "eraserToolHeight", Store::integerPreference, "eraserToolHeight"},
    {{8}, "isEraserActualSize", Store::booleanPreference, "isEraserActualSize"},
    {{10}, "eyedropperRadius", Store::integerPreference, "eyedropperRadius"},
    {{11}, "tolerance", Store::integerPreference, "fillTolerance"},
    {{12}, "lineBeginningCap", Store::integerPreference, "lineBeginningCap"},
    {{12}, "lineEndingCap", Store::integerPreference, "lineEndingCap"},
    {{12}, "dashType", Store::standardDefault, "kODToolLineDashType"},
    {{12}, "lineArrowSize", Store::integerPreference, "lineArrowSize"},
    {{14, 15, 18, 19, 16, 17}, "drawFromCenter", Store::standardDefault, "ODDrawFromCenter"},
    {{14, 15, 18, 19, 16, 17}, "clipToVisibleArea", Store::booleanPreference, "clipToVisibleArea"},
    {{14, 15, 18, 19}, "useBackColorToFillAndForeColorToFrame", Store::booleanPreference,
     "useBackColorToFillAndForeColorToFrame"},
    {{16, 17}, "roundedRectXRadius", Store::integerPreference, "roundedRectXRadius"},
    {{16, 17}, "roundedRectYRadius", Store::integerPreference, "roundedRectYRadius"},
    {{20}, "isEraseBackground", Store::eraseBackground, nullptr},
    {{22}, "stampRadius", Store::integerPreference, "stampRadius"},
    {{22}, "stampSmoothness", Store::integerPreference, "stampSmoothness"},
    {{22}, "useUnstampedImageAsMaster", Store::booleanPreference, "useUnstampedImageAsMaster"},
    {{22}, "dontMoveStampSource", Store::standardDefault, "ODStampDontMoveSource"},
    {{23}, "caliperRuleMode", Store::caliperRuleMode, nullptr},
    {{24}, "smudgeRadius", Store::integerPreference, "smudgeRadius"},
    {{26}, "redEyeSize", Store::integerPreference, "redEyeSize"},
    {{27, 127}, "whitePointKind", Store::whitePointKind, nullptr},
    {{28}, "brushDiameter", Store::standardDefault, "ODToolBrushDiameter"},
    {{28}, "brushHardness", Store::standardDefault, "ODToolBrushHardness"},
    {{28}, "brushSpacing", Store::standardDefault, "ODToolBrushSpacing"},
    {{28}, "brushAlpha", Store::standardDefault, "ODToolBrushAlpha"},
    {{28}, "brushFlow", Store::standardDefault, "ODToolBrushFlow"},
    {{29}, "brushDiameter", Store::standardDefault, "ODToolDodgeBrushDiameter"},
    {{29}, "brushHardness", Store::standardDefault, "ODToolDodgeBrushHardness"},
    {{29}, "brushSpacing", Store::standardDefault, "ODToolDodgeBrushSpacing"},
    {{29}, "brushFlow", Store::standardDefault, "ODToolDodgeBrushFlow"},
    {{29}, "brushRange", Store::standardDefault, "ODToolDodgeBrushRange"},
    {{29}, "brushExposure", Store::standardDefault, "ODToolDodgeBrushExposure"},
    {{30}, "brushDiameter", Store::standardDefault, "ODToolBurnBrushDiameter"},
    {{30}, "brushHardness", Store::standardDefault, "ODToolBurnBrushHardness"},
    {{30}, "brushSpacing", Store::standardDefault, "ODToolBurnBrushSpacing"},
    {{30}, "brushFlow", Store::standardDefault, "ODToolBurnBrushFlow"},
    {{30}, "brushRange", Store::standardDefault, "ODToolBurnBrushRange"},
    {{30}, "brushExposure", Store::standardDefault, "ODToolBurnBrushExposure"},
    {{31}, "brushDiameter", Store::standardDefault, "ODToolBlurBrushDiameter"},
    {{31}, "brushHardness", Store::standardDefault, "ODToolBlurBrushHardness"},
    {{31}, "brushSpacing", Store::standardDefault, "ODToolBlurBrushSpacing"},
    {{31}, "brushFlow", Store::standardDefault, "ODToolBlurBrushFlow"},
    {{31}, "brushStrength", Store::standardDefault, "ODToolBlurBrushStrength"},
    {{32}, "brushDiameter", Store::standardDefault, "ODToolSharpenBrushDiameter"},
    {{32}, "brushHardness", Store::standardDefault, "ODToolSharpenBrushHardness"},
    {{32}, "brushSpacing", Store::standardDefault, "ODToolSharpenBrushSpacing"},
    {{32}, "brushFlow", Store::standardDefault, "ODToolSharpenBrushFlow"},
    {{32}, "brushStrength", Store::standardDefault, "ODToolSharpenBrushStrength"},
    {{33}, "brushDiameter", Store::standardDefault, "ODToolSpongeBrushDiameter"},
    {{33}, "brushHardness", Store::standardDefault, "ODToolSpongeBrushHardness"},
    {{33}, "brushSpacing", Store::standardDefault, "ODToolSpongeBrushSpacing"},
    {{33}, "brushFlow", Store::standardDefault, "ODToolSpongeBrushFlow"},
    {{33}, "brushMode", Store::standardDefault, "ODToolSpongeBrushMode"},
    {{33}, "brushStrength", Store::standardDefault, "ODToolSpongeBrushStrength"},
    {{34}, "linesType", Store::standardDefault, "ODToolCrossHairLinesType"},
    {{34}, "centerHole", Store::standardDefault, "ODToolCrossHairCenterHole"},
    {{34}, "innerCircle", Store::standardDefault, "ODToolCrossHairInnerCircle"},
    {{34}, "outerCircle", Store::standardDefault, "ODToolCrossHairOuterCircle"},
    {{34}, "holeRadius", Store::standardDefault, "ODToolCrossHairHoleRadius"},
    {{34}, "radiusLast", Store::standardDefault, "ODToolCrossHairRadiusLast"},
};

// Tells whether a row belongs to the tool: a row for {16, 17} matches 17 but not 18. Both
// gathering and applying filter the table with it.
bool forTool(const ToolSetting& setting, int tool) {
  return std::find(setting.tools.begin(), setting.tools.end(), tool) != setting.tools.end();
}

/// A number as an integer: missing reads as 0, a Boolean as 0 or 1, a real truncated.
std::int64_t integerOf(const PropertyValue* v) {
  if (!v) return 0;
  if (const std::int64_t* i = v->asInteger()) return *i;
  if (const bool* b = v->asBool()) return *b ? 1 : 0;
  if (const double* d = v->asReal()) return std::int64_t(*d);
  // Any other kind of value, such as text or data, also counts as 0.
  return 0;
}



ODUserDefaultsBridge* preferences() { return ODUserDefaultsBridge::sharedUserDefaults(); }
std::int64_t integerPreference(const char* name) {
  // Kept in a local because integerOf takes a pointer, which has to stay valid during the call.
  const PropertyValue v = preferences()->valueForKey(name);
  return integerOf(&v);
}
// Needs a shared context, which is used without a test. The store it answers is tested for null by
// both getToolSettings and setToolSettings.
ODUserDefaultsStore* toolsStandardDefaults() { return ODImageDocumentDataBridge::sharedContext()->stdUserDefaults(); }

// Packs a colour as archive data, the form in which the dictionary carries forecolor and
// backcolor. unarchivedColour is the way back.
PropertyValue archivedColour(RGBColor colour) {
  // The record objects' archivable colour, not the interface colour of the same name.
  std::shared_ptr<ArchivedColor> (*archivable)(const RGBColor&) = &colorFromRGBColor;
  return PropertyValue(KeyedArchiver::archivedDataWithRootObject(*archivable(colour)));
}

/// The colour of an archive holding nothing but a colour; none otherwise.
std::optional<RGBColor> unarchivedColour(const PropertyValue* value) {
  // Every way to fail ends in nullopt: no value, a value that is not data, an archive that cannot
  // be decoded, an object that is not a colour. The caller can so tell a bad colour from black.
  const PropertyValue::Data* data = value ? value->asData() : nullptr;
  if (!data) return std::nullopt;
  // The class list limits what the archive may bring to life, and the cast turns an empty or
  // different object into null.
  auto colour = std::dynamic_pointer_cast<ArchivedColor>(unarchiveObjectOfClasses(*data, {"NSColor"}));
  if (!colour) return std::nullopt;
  return RGBColorOfColor(*colour);
}

}  // namespace

// ---- Tool state ---------------------------------------------------------------------------

std::int32_t ODImageDocumentDataBridge::currentTool() { return getDocCurrentTool(_docData.get()); }

void ODImageDocumentDataBridge::setCurrentTool(std::int32_t tool) {
  // Besides the new tool this passes a getter for the present one, so that the helper can compare
  // the two; the size and colour setters below go through plain forward.
  forwardGuarded(tool, [&] { return currentTool(); }, {"currentTool"},
                 [&](ODBContextManager* context, ODDocumentData* document) {
                   setDocCurrentTool(context, document, SInt16(tool));
                 });
}

std::int32_t ODImageDocumentDataBridge::specialToolKind() { return getDocSpecialToolKind(_docData.get()); }

void ODImageDocumentDataBridge::setSpecialToolKind(std::int32_t kind) {
  forwardGuarded(kind, [&] { return specialToolKind(); }, {"specialToolKind"},
                 [&](ODBContextManager*, ODDocumentData* document) { setDocSpecialToolKind(document, kind); });
}

std::int64_t ODImageDocumentDataBridge::toolSize() { return getDocToolSize(_docData.get()); }

void ODImageDocumentDataBridge::setToolSize(std::int64_t size) {
  forward({"toolSize"}, [&](ODBContextManager* context, ODDocumentData* document) {
    // The entry takes 16 bits. setToolSettings passes 1 to 500; other callers have to stay within
    // -32768 to 32767, as the cast does not clamp.
    setDocToolSize(context, document, SInt16(size));
  });
}

std::int64_t ODImageDocumentDataBridge::toolPatternIndex() { return getDocToolPatternIndex(_docData.get()); }

void ODImageDocumentDataBridge::setToolPatternIndex(std::int64_t index) {
  // The cast to 16 bits does not clamp here either, so the index has to fit.
  forward({"toolPatternIndex"},
          [&](ODBContextManager*, ODDocumentData* document) { setDocToolPatternIndex(document, SInt16(index)); });
}

RGBColor ODImageDocumentDataBridge::toolForeColor() { return getDocForegroundColor(_docData.get()); }

void ODImageDocumentDataBridge::setToolForeColor(RGBColor colour) {
  forward({"toolForeColor"}, [&](ODBContextManager* context, ODDocumentData* document) {
    setDocForegroundColor(context, document, colour);
  });
}

RGBColor ODImageDocumentDataBridge::toolBackColor() { return getDocBackgroundColor(_docData.get()); }

void ODImageDocumentDataBridge::setToolBackColor(RGBColor colour) {
  forward({"toolBackColor"}, [&](ODBContextManager* context, ODDocumentData* document) {
    setDocBackgroundColor(context, document, colour);
  });
  // Only the background colour renews the image context; setToolForeColor has no such step. It
  // comes after the forward, so the new image is made with the stored colour.
  updateImageContext();
}

std::int32_t ODImageDocumentDataBridge::toolPaintMode() { return getDocPaintMode(_docData.get()); }

void ODImageDocumentDataBridge::setToolPaintMode(std::int32_t mode) {
  forward({"toolPaintMode"},
          [&](ODBContextManager*, ODDocumentData* document) { setDocPaintMode(document, mode); });
}

std::int32_t ODImageDocumentDataBridge::caliperRuleMode() { return getCaliperRuleMode(_docData.get()); }

void ODImageDocumentDataBridge::setCaliperRuleMode(std::int32_t mode) {
  // The pair follows the store: observers read the mode (and its default) as stored.
  forward({}, [&](ODBContextManager* context, ODDocumentData* document) {
    // The od:: prefix reaches the free function; the plain name would find this method itself.
    od::setCaliperRuleMode(context, document, mode);
  });
  sendChangePair("caliperRuleMode");
}

// ---- Tool settings --------------------------------------------------------------------------

std::shared_ptr<ODOrderedDictionary> ODImageDocumentDataBridge::getToolSettings() {
  // Gathers in a fixed order: the five entries common to the tools, the table rows of the current
  // tool, then the antialias and canDrawInOpacifier entries. setToolSettings reads the same keys
  // back.
  auto settings = ODOrderedDictionary::dictionary();
  // Stored as a 64-bit whole number, because setToolSettings accepts the tool only through
  // asInteger.
  settings->setObject(PropertyValue(std::int64_t(currentTool())), "tool");
  settings->setObject(archivedColour(toolForeColor()), "forecolor");
  settings->setObject(archivedColour(toolBackColor()), "backcolor");
  settings->setObject(PropertyValue(toolSize()), "toolsize");
  settings->setObject(PropertyValue(std::int64_t(toolPaintMode())), "paintmode");
  const int tool = currentTool();
  // May be null. The rows kept in the standard defaults and the antialias entry are then left out,
  // while the others are gathered as usual.
  ODUserDefaultsStore* defaults = toolsStandardDefaults();
  // For tool 16, for example, the rows give drawFromCenter, clipToVisibleArea, roundedRectXRadius
  // and roundedRectYRadius, in this order.
  for (const ToolSetting& s : kToolSettings) {
    if (!forTool(s, tool)) continue;
    switch (s.store) {
      case Store::integerPreference:
        settings->setObject(PropertyValue(integerPreference(s.name)), s.key);
        break;
      case Store::booleanPreference:
        // The comparison makes it a Boolean in the dictionary, so the entry is a flag even if the
        // preference is kept as a number.
        settings->setObject(PropertyValue(integerPreference(s.name) != 0), s.key);
        break;
      case Store::standardDefault:
        // A property list holds no empty values: an unset default is left out.
        if (PropertyValue v = defaults ? defaults->objectForKey(s.name) : PropertyValue(); !v.isNull())
          settings->setObject(std::move(v), s.key);
        break;
      // The last three kinds ask the model itself, so the dictionary gets its present state and
      // not a stored default.
      case Store::eraseBackground: settings->setObject(PropertyValue(isEraseBackground()), s.key); break;
      case Store::caliperRuleMode: settings->setObject(PropertyValue(std::int64_t(caliperRuleMode())), s.key); break;
      case Store::whitePointKind: settings->setObject(PropertyValue(whitePointKind()), s.key); break;
    }
  }
  // Left out when unset, like the table's standard defaults. setToolSettings takes the gap as an
  // order to clear the key, so an unset value survives the round trip as unset.
  if (PropertyValue v = defaults ? defaults->objectForKey("ODAntialias") : PropertyValue(); !v.isNull())
    settings->setObject(std::move(v), "antialias");
  settings->setObject(PropertyValue(integerPreference("canDrawInOpacifier") != 0), "canDrawInOpacifier");
  return settings;
}

namespace {

// The whole-number settings' ranges; a value outside them is not applied.
struct ToolSettingRange {
  // The key of the dictionary, not the name of the preference. One "tolerance" range therefore
  // serves both tool 5 and tool 11.
  const char* key;
  // Both ends belong to the range.
  std::int64_t minimum, maximum;
};
// A key without a row here passes checkedInteger with any whole number, so a new integerPreference
// row in kToolSettings needs a range in this table too.
constexpr ToolSettingRange kToolSettingRanges[] = {
    {"toolsize", 1, 500},         {"paintmode", 0, 27},          {"tolerance", 0, 255},
    {"eraserToolWidth", 1, 50},   {"eraserToolHeight", 1, 50},   {"eyedropperRadius", 1, 10},
    {"lineBeginningCap", 0, 10},  {"lineEndingCap", 0, 10},      {"lineArrowSize", 1, 30},
    {"roundedRectXRadius", 0, 32000}, {"roundedRectYRadius", 0, 32000}, {"stampRadius", 1, 255},
    {"stampSmoothness", 0, 100},  {"smudgeRadius", 1, 100},      {"redEyeSize", 1, 1000},
    {"caliperRuleMode", 1, 5},    {"whitePointKind", 0, 1},
};

// Tools 0 to 34 and the single number 127, which shares the whitePointKind row with tool 27. So 34
// is known, 35 and -1 are not.
bool isKnownTool(std::int64_t tool) { return (tool >= 0 && tool <= 34) || tool == 127; }

// A whole number within the key's range (a Boolean reads as 0 or 1).
std::optional<std::int64_t> checkedInteger(const PropertyValue* v, const char* key) {
  std::int64_t n;
  // Stricter than integerOf: a missing value or a real number, even 3.0, gives nullopt instead of
  // a converted number.
  if (const std::int64_t* i = v ? v->asInteger() : nullptr) n = *i;
  else if (const bool* b = v ? v->asBool() : nullptr) n = *b ? 1 : 0;
  else return std::nullopt;
  // With key "toolsize", 500 passes and 501 gives nullopt; true reads as 1 and passes. The value
  // is refused and not moved to the nearest bound. The string_view makes this a comparison of the
  // text and not of two pointers.
  for (const ToolSettingRange& r : kToolSettingRanges)
    if (std::string_view(r.key) == key && (n < r.minimum || n > r.maximum)) return std::nullopt;
  return n;
}

// Takes a real Boolean, or a whole number that is exactly 0 or 1. A 2 gives nullopt, unlike the
// gathering side, where anything but 0 is true.
std::optional<bool> checkedBool(const PropertyValue* v) {
  if (const bool* b = v ? v->asBool() : nullptr) return *b;
  if (const std::int64_t* i = v ? v->asInteger() : nullptr; i && (*i == 0 || *i == 1)) return *i == 1;
  return std::nullopt;
}

// A copied preference of the tools is a number or a flag.
bool isCopiablePreference(const PropertyValue& v) {
  // Text, data and containers are refused, since a standard default is copied without a range
  // check of its own.
  if (v.asBool() || v.asInteger()) return true;
  const double* d = v.asReal();
  // Infinity and not-a-number are refused, as no setting could work with them.
  return d && std::isfinite(*d);
}

}  // namespace

// Applies a dictionary as made by getToolSettings. Without a known tool it returns false before
// anything is changed. Otherwise it goes on past bad values, applies the good ones and returns
// true; the keys it passed over are appended to skipped, which may be null and is not emptied
// first. Nothing already applied is taken back when a later value is refused.
bool ODImageDocumentDataBridge::setToolSettings(const ODOrderedDictionary& settings, std::vector<std::string>* skipped) {
  const auto skip = [skipped](const std::string& key) {
    if (skipped) skipped->push_back(key);
  };
  const PropertyValue* toolValue = settings.objectForKey("tool");
  // Only a whole number counts; a Boolean or a real number is treated like a missing tool.
  const std::int64_t* toolNumber = toolValue ? toolValue->asInteger() : nullptr;
  if (!toolNumber || !isKnownTool(*toolNumber)) {
    skip("tool");
    return false;
  }
  // The number is at most 127 after the test above, so the cast loses nothing, nor does the 16-bit
  // one in setCurrentTool.
  const int tool = int(*toolNumber);
  // Keys of another tool, or of none, are not applied.
  for (const std::string& key : settings.allKeys()) {
    static constexpr const char* kCommon[] = {"tool", "forecolor", "backcolor", "toolsize", "paintmode", "antialias",
                                              "canDrawInOpacifier"};
    bool known = std::find_if(std::begin(kCommon), std::end(kCommon), [&](const char* k) { return key == k; }) !=
                 std::end(kCommon);
    // The new tool decides, not the one in use: with tool 5 a "stampRadius" entry is reported,
    // because that key belongs to tool 22. This loop only reports; the loops below look up just
    // the keys they know.
    for (const ToolSetting& s : kToolSettings) known = known || (forTool(s, tool) && key == s.key);
    if (!known) skip(key);
  }
  // Set before the values that belong to it, so an observer of a later notice already reads the
  // new tool.
  setCurrentTool(tool);
  // The colours: only a colour archive is decoded; a missing or foreign one keeps the
  // colour the tool has.
  for (const char* key : {"forecolor", "backcolor"}) {
    // The pointer is kept beside the decoded colour to tell two cases apart: a missing colour is
    // passed over in silence, one that is there but cannot be decoded is reported.
    const PropertyValue* value = settings.objectForKey(key);
    auto colour = unarchivedColour(value);
    if (!colour) {
      if (value) skip(key);
      continue;
    }
    if (std::string_view(key) == "forecolor") setToolForeColor(*colour);
    else setToolBackColor(*colour);
  }
  if (const PropertyValue* v = settings.objectForKey("toolsize")) {
    // A missing size keeps the present one. One out of range, such as 0 or 501, is reported and
    // also keeps it; paintmode below follows the same rule.
    if (auto n = checkedInteger(v, "toolsize")) setToolSize(*n);
    else skip("toolsize");
  }
  if (const PropertyValue* v = settings.objectForKey("paintmode")) {
    if (auto n = checkedInteger(v, "paintmode")) setToolPaintMode(std::int32_t(*n));
    else skip("paintmode");
  }
  ODUserDefaultsStore* defaults = toolsStandardDefaults();
  for (const ToolSetting& s : kToolSettings) {
    if (!forTool(s, tool)) continue;
    const PropertyValue* value = settings.objectForKey(s.key);
    // Missing means two different things: for a standard default the stored value is removed
    // further down, for the other kinds the present setting stays as it is.
    if (!value && s.store != Store::standardDefault) continue;
    // Starts as true, so a standard default met without a store is not reported as skipped.
    bool applied = true;
    switch (s.store) {
      case Store::integerPreference:
        // The range is looked up by the dictionary key, the value stored under the preference
        // name. For tool 5 a tolerance of 32 goes to magicPenTolerance, while 300 is reported.
        if (auto n = checkedInteger(value, s.key)) preferences()->setValueForKey(PropertyValue(*n), s.name);
        else applied = false;
        break;
      case Store::booleanPreference:
        if (auto b = checkedBool(value)) preferences()->setValueForKey(PropertyValue(*b), s.name);
        else applied = false;
        break;
      case Store::standardDefault:
        if (!defaults) break;
        // A missing value lets the registered default apply again.
        if (!value) defaults->removeObjectForKey(s.name);
        else if (isCopiablePreference(*value)) defaults->setObject(*value, s.name);
        else applied = false;
        break;
      case Store::eraseBackground:
        // Goes through the model's setter, as do the two cases below.
        if (auto b = checkedBool(value)) setEraseBackground(*b);
        else applied = false;
        break;
      case Store::caliperRuleMode:
        // This is the method and not the free function, so the caliperRuleMode pair is sent as for
        // a direct call.
        if (auto n = checkedInteger(value, s.key)) setCaliperRuleMode(std::int32_t(*n));
        else applied = false;
        break;
      case Store::whitePointKind:
        if (auto n = checkedInteger(value, s.key)) setWhitePointKind(*n);
        else applied = false;
        break;
    }
    // Reports the dictionary key and not the preference name, so the caller can find the entry in
    // what was passed in.
    if (!applied) skip(s.key);
  }
  // Antialias belongs to no table row, so the rule of the standard defaults is repeated here:
  // missing clears the key, a number or flag is copied, anything else is reported.
  if (defaults) {
    const PropertyValue* antialias = settings.objectForKey("antialias");
    if (!antialias) defaults->removeObjectForKey("ODAntialias");
    else if (isCopiablePreference(*antialias)) defaults->setObject(*antialias, "ODAntialias");
    else skip("antialias");
  }
  // Kept in the shared preferences, so a missing entry leaves the present value, unlike antialias
  // above.
  if (const PropertyValue* v = settings.objectForKey("canDrawInOpacifier")) {
    if (auto b = checkedBool(v)) preferences()->setValueForKey(PropertyValue(*b), "canDrawInOpacifier");
    else skip("canDrawInOpacifier");
  }
  // True means that the tool was taken. Single values may still have been refused, which only the
  // skipped list tells.
  return true;
}

}  // namespace od
