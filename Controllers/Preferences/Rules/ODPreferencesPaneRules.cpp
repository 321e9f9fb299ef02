#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

using K = ODSettingKind;
using C = ODSettingControl;

// The extensions a printed folder skips unless the user says otherwise. The registered
// list also names XMP; the pane's factory list leaves it out.
constexpr const char* kPrintIgnoreFactory =
    "THM TXT HTM HTML EXE DLL P C PAS CC ASM COM SYS LST DOC XLS PST OST INI PPT INF SIT ZIP TAR MIM GZIP ARJ MDX "
    "MSH RTF WEBLOC TEXTCLIPPING";

ODPaneSetting flag(const char* property, K kind, const char* key, bool factory, const char* title) {
  return ODPaneSetting{property, kind, key, PropertyValue(factory), C::checkBox, title, {}, {}, {}, 0, {}, 0};
}

ODPaneSetting number(const char* property, K kind, const char* key, PropertyValue factory, const char* title,
                     std::optional<double> minimum, std::optional<double> maximum, int digits = 0) {
  return ODPaneSetting{property, kind, key, std::move(factory), C::numberField, title, {}, minimum, maximum, digits, {}, 0};
}

ODPaneSetting popUp(const char* property, K kind, const char* key, std::int64_t factory, const char* title,
                    std::vector<std::string> choices) {
  return ODPaneSetting{property, kind, key, PropertyValue(factory), C::popUp, title, std::move(choices), {}, {}, 0, {}, 0};
}

ODPaneSetting control(ODPaneSetting s, C c) {
  s.control = c;
  return s;
}

ODPaneSetting shownWhen(ODPaneSetting s, const char* property, std::int64_t value) {
  s.visibleWhenProperty = property;
  s.visibleWhenValue = value;
  return s;
}

PropertyValue archivedColour(const std::shared_ptr<ArchivedColor>& colour) {
  return PropertyValue(KeyedArchiver::archivedDataWithRootObject(*colour));
}

PropertyValue colourFactory(const std::string& key) {
  return archivedColour(key == "ODGradientTo" ? ODUserDefaults::gradientDefaultToColor()
                                              : ODUserDefaults::gradientDefaultFromColor());
}

// Settings whose setter clamps (typed or read); the others are bounded only by their
// field's formatter while typing.
bool clampsInSetter(const ODPaneSetting& s) { return s.property == "maximumUndoSteps"; }
// Settings clamped when they are written back.
std::optional<std::pair<std::int64_t, std::int64_t>> writeClamp(const ODPaneSetting& s) {
  if (s.property == "defaultFrame") return std::pair<std::int64_t, std::int64_t>{0, 1000};
  return std::nullopt;
}

std::vector<ODPaneDescription> makeDescriptions() {
  std::vector<ODPaneDescription> panes;
  panes.push_back({"ODPreferencesGeneralDisplayContentContainer", "Display",
                   {
                       popUp("defaultEditorZoomKind", K::keyInteger, "ODDefaultEditorZoomKind", 2, "Opened images start at:",
                             {"The Stored Scale", "Actual Size", "Reduced to Fit", "A Zoom Percentage", "Fitted to the Window",
                              "Fitted to a Zoom Step", "Reduced to the Width", "The Zoom Last Used"}),
                       shownWhen(number("defaultEditorUserZoom", K::keyInteger, "ODDefaultEditorUserZoom", PropertyValue(100),
                                        "Zoom percentage:", 5, 5000),
                                 "defaultEditorZoomKind", 3),
                       flag("fitImageToWindowAfterResizing", K::keyBool, "ODFitImageToWindowAfterResizing", false,
                            "Fit the image to the window after resizing"),
                       flag("displayWithAlpha", K::keyBool, "ODDisplayWithAlpha", true, "Display the alpha channel"),
                       flag("showAlphaWhiteAsTransparent", K::keyBool, "ODShowAlphaWhiteAsTransparent", true,
                            "Show white alpha as transparent"),
                       number("defaultFrame", K::keyInteger, "ODDefaultFrame", PropertyValue(0), "Window margin (points):", 0,
                              std::nullopt),
                       flag("gradientFrame", K::keyBool, "ODGradientFrame", true, "Frame around the image"),
                       flag("gradientShadow", K::keyBool, "ODGradientShadow", true, "Shadow under the image"),
                       control({"gradientFrom", K::keyColor, "ODGradientFrom", PropertyValue(), C::colorWell,
                                "Background gradient from:", {}, {}, {}, 0, {}, 0},
                               C::colorWell),
                       control({"gradientTo", K::keyColor, "ODGradientTo", PropertyValue(), C::colorWell,
                                "Background gradient to:", {}, {}, {}, 0, {}, 0},
                               C::colorWell),
                       flag("displayXMPFace", K::keyBool, "ODDisplayXMPFaces", true, "Show the face regions of the XMP"),
                       popUp("displayInterpolation", K::keyInteger, "ODDisplayInterpolation", 3,
                             "Interpolation of reduced images:", {"None", "Low", "Medium", "High"}),
                   }});
  panes.push_back({"ODPreferencesGeneralDisplayWindowsContainer", "Windows",
                   {
                       flag("showCenterDotInDetail", K::keyBool, "ODShowCenterDotInDetail", true, "Centre dot in the detail view"),
                       flag("followMainWindow", K::keyBool, "ODToolboxFollowMainWindow", false, "Toolbox follows the main window"),
                       flag("infoFollowMainWindow", K::keyBool, "ODInfoFollowMainWindow", false,
                            "Information palette follows the main window"),
                       flag("resizeWindowAfterScale", K::keyBool, "ODWindowResizeAfterScaleZoom", false,
                            "Resize the window after scaling or zooming"),
                       flag("resizeWindowAfterNextPrevious", K::keyBool, "ODWindowResizeAfterNextPrevious", true,
                            "Resize the window after next or previous image"),
                       popUp("reposition", K::keyInteger, "ODWindowReposition", 1, "Windows leaving the screen:",
                             {"Stay Where They Are", "Move Back onto the Screen", "Centre on the Screen"}),
                       flag("showRulers", K::sharedBool, "showRulers", true, "Show rulers"),
                       flag("showPositionAndColorInFooter", K::keyBool, "ODShowPositionAndColorInFooter", false,
                            "Position and colour in the footer"),
                       flag("keepColors", K::keyBool, "ODWindowKeepColors", true, "Keep the colours"),
                       flag("rememberCurrentTool", K::sharedBool, "rememberCurrentTool", true, "Remember the current tool"),
                       flag("rememberLastSettings", K::sharedBool, "rememberLastSettings", true, "Remember the last settings"),
                       control({"browserScreenIndex", K::keyScreen, "ODBrowserPrimaryMonitor", PropertyValue(0),
                                C::screenPopUp, "Browsers open on:", {}, {}, {}, 0, {}, 0},
                               C::screenPopUp),
                       control({"documentScreenIndex", K::keyScreen, "ODDocumentPrimaryMonitor", PropertyValue(0),
                                C::screenPopUp, "Documents open on:", {}, {}, {}, 0, {}, 0},
                               C::screenPopUp),
                       popUp("windowAnimation", K::keyInverseFlag, "ODDisableWindowAnimation", 0, "Window animation:",
                             {"Animate Windows", "Don't Animate Windows"}),
                   }});
  panes.push_back({"ODPreferencesGeneralEditContainer", "Edit",
                   {
                       flag("showPixelsBounds", K::sharedBool, "showPixelsBounds", false, "Show pixel bounds"),
                       flag("snapZoomToMousePosition", K::sharedBool, "snapZoomToMousePosition", false,
                            "Zoom toward the mouse position"),
                       flag("disableToolboxShortcuts", K::sharedBool, "disableToolboxShortcuts", false,
                            "Disable the toolbox shortcuts"),
                       flag("disableDoubleClickToCrop", K::sharedBool, "disableDoubleClickToCrop", false,
                            "Disable double-click to crop"),
                       flag("enableCursorForNextPrev", K::keyBool, "ODEnableCursorForNextPrev", false,
                            "Arrow keys without Ctrl for next and previous image"),
                       flag("enableDeleteForDeleteAndNext", K::keyBool, "ODEnableDeleteForDeleteAndNext", false,
                            "Delete key for delete and next"),
                       flag("alwaysResetUnskewCoordinates", K::keyBool, "ODAlwaysResetUnskewCoordinates", true,
                            "Always reset the unskew corners"),
                       flag("toolbarClickSetsRatingAndLabel", K::keyBool, "ODToolbarClickSetsRatingAndLabel", true,
                            "Toolbar clicks set rating and label"),
                       flag("useDefaultBrowserSorting", K::keyBool, "ODUseDefaultBrowserSortingForNextPrevious", true,
                            "Browser sorting for next and previous"),
                       flag("allowsSpaceForIPTCList", K::keyBool, "ODAllowSpaceForIPTCList", false,
                            "Allow blanks in IPTC lists"),
                       flag("addNormalFolderIconAsBackground", K::keyBool, "ODAddNormalFolderIconAsBackground", true,
                            "Folder icon behind folder previews"),
                       flag("rememberLargeCIFilter", K::keyBool, "ODRememberLargCIFilter", false,
                            "Remember the large filter window"),
                       flag("measureOnlyNumbers", K::keyBool, "ODMeasureOnlyNumbers", false, "Measure shows numbers only"),
                   }});
  panes.push_back({"ODPreferencesGeneralSelectionContainer", "Selection",
                   {
                       number("additionalMarginForTrim", K::sharedInt8, "additionalMarginForTrim", PropertyValue(0),
                              "Additional trim margin (pixels):", 0, 100),
                       flag("eraseContentWhileMovingSelection", K::sharedBool, "eraseContentWhileMovingSelection", true,
                            "Erase the content while moving a selection"),
                       flag("arrowKeysMoveContentOfSelection", K::sharedBool, "arrowKeysMoveContentOfSelection", true,
                            "Arrow keys move the selection's content"),
                       flag("dragIntoTopLeft", K::sharedBool, "dragIntoTopLeft", false, "Drag into the top left corner"),
                       flag("moveImagePartsUpWhenErase", K::sharedBool, "moveImagePartsUpWhenErase", false,
                            "Move image parts up when erasing"),
                       flag("useLargeHandles", K::keyBool, "ODUseLargeHandles", true, "Large handles"),
                       flag("darkenUnselectedArea", K::keyBool, "ODDarkenUnselectedArea", true, "Darken the unselected area"),
                       flag("selectionShowCenterDot", K::keyBool, "ODSelectionShowCenterDot", false, "Centre dot in selections"),
                       number("clickAndMoveBehaviour", K::keyInteger, "ODClickAndMoveBehaviour", PropertyValue(1),
                              "Click and move behaviour:", 0, 10),
                       flag("showRotationOption", K::keyBool, "ODSelectionShowRotationOption", true, "Show the rotation option"),
                   }});
  panes.push_back({"ODPreferencesGeneralClipboardContainer", "Clipboard",
                   {
                       flag("addColorProfile", K::keyBool, "ODSaveOptionPICTAddColorProfile", false, "Add the colour profile"),
                       flag("addMaskRegion", K::sharedBool, "addMaskRegionToClipboard", false, "Add the mask region"),
                       flag("shouldCopyImageAsPICTandTIFF", K::sharedBool, "shouldCopyImageAsPICTandTIFFToClipboard", false,
                            "Copy images as PICT and TIFF"),
                       flag("useDefaultType", K::sharedBool, "useDefaultTypeForClipboard", true, "Use the default type"),
                       number("softenAmount", K::keyInteger, "ODClipboardSoftenAmount", PropertyValue(10),
                              "Soft edge (pixels):", 0, 1000),
                   }});
  panes.push_back({"ODPreferencesGeneralCaptureContainer", "Capture",
                   {
                       flag("checkForConnectedCamera", K::keyBool, "ODCheckForConnectedCamera", true,
                            "Check for a connected camera"),
                       flag("checkForConnectedCameraDuringStartup", K::keyBool, "ODCheckForConnectedCameraDuringStartup", true,
                            "Check for a camera at start-up"),
                       flag("resetFileIndexAfterRestart", K::keyBool, "ODTWAINShouldResetScanIndex", true,
                            "Reset the scan index after a restart"),
                       number("scanKind", K::keyInteger, "ODTwainScanType", PropertyValue(2), "Scan kind:", 0, 10),
                       flag("rotateImagesDependingOnEXIF", K::keyBool, "ODImageCaptureRotateAfterDownload", true,
                            "Rotate downloaded images by their EXIF"),
                       number("indexOffsetAfterDownload", K::keyInteger, "ODImageCaptureOffsetAfterDownload", PropertyValue(0),
                              "Index offset after download:", 0, 100000),
                       popUp("commandTUsage", K::keyInteger, "ODTWAINCommandTUsage", 0, "Ctrl+T opens:",
                             {"The Font Panel", "The Scanner Window", "The TWAIN Scan"}),
                       control({"downloadPath", K::folder, "ODImageCaptureDownloadToPath", PropertyValue(std::string()),
                                C::folderPopUp, "Download folder:", {}, {}, {}, 0, {}, 0},
                               C::folderPopUp),
                   }});
  panes.push_back({"ODPreferencesGeneralMemoryContainer", "Memory",
                   {
                       flag("allowsUndo", K::sharedBool, "allowsUndo", true, "Allow undo"),
                       flag("allowsUndoForSelection", K::sharedBool, "useUndoForSelection", true, "Undo for selections"),
                       flag("showsUndoDiskFullWarning", K::sharedBool, "showsUndoDiskFullWarning", true,
                            "Warn when the undo disk is full"),
                       flag("keepUndoInMemory", K::keyBool, "ODKeepUndoInMemory", true, "Keep undo in memory"),
                       flag("disableUndoForLargeImages", K::keyBool, "ODDisableUndoForLargeImages", true,
                            "No undo for large images"),
                       number("maximumUndoSteps", K::keyInteger, "ODMaximumUndoSteps", PropertyValue(10), "Maximum undo steps:",
                              5, 100),
                   }});
  panes.push_back({"ODPreferencesPrintGeneralContainer", "Print",
                   {
                       number("leftMarginsInUnit", K::keyMargin, "ODPrintLeftMarginInInch", PropertyValue(0.5), "Left margin:", 0,
                              100, 2),
                       number("rightMarginsInUnit", K::keyMargin, "ODPrintRightMarginInInch", PropertyValue(0.5), "Right margin:",
                              0, 100, 2),
                       number("topMarginsInUnit", K::keyMargin, "ODPrintTopMarginInInch", PropertyValue(0.5), "Top margin:", 0, 100,
                              2),
                       number("bottomMarginsInUnit", K::keyMargin, "ODPrintBottomMarginInInch", PropertyValue(0.5),
                              "Bottom margin:", 0, 100, 2),
                       flag("useSmartPrintOrientation", K::keyBool, "ODPrintImageUseSmartPrintOrientation", true,
                            "Turn the paper to suit the image"),
                       flag("usePrintFileName", K::keyBool, "ODPrintHeaderUseFileName", true, "Print the file name"),
                       flag("usePrintExtension", K::keyBool, "ODPrintHeaderUseFileNameWithoutExtension", false,
                            "Without its extension"),
                       flag("usePrintCurrentDate", K::keyBool, "ODPrintHeaderUseCurrentDate", true, "Print the current date"),
                       flag("usePrintPageNumber", K::keyBool, "ODPrintHeaderUsePageNumber", true, "Print the page number"),
                       flag("storeSettingsInPrefs", K::keyBool, "ODPrintStorePrefs", false,
                            "Keep the page format in the preferences"),
                       control({"fontName", K::keyString, "ODPrintHeaderFontName", PropertyValue(), C::textField,
                                "Header and footer font:", {}, {}, {}, 0, {}, 0},
                               C::textField),
                       number("fontSize", K::keyInteger, "ODPrintHeaderFontSize", PropertyValue(), "Font size:", 9, 36),
                       number("overlapInUnit", K::keyDouble, "ODPrintOverlapWidth", PropertyValue(0.0), "Overlap of pieces:", 0,
                              100, 2),
                       control({"printIgnoreExtentionsString", K::keyString, "ODPrintCatalogIgnoreList",
                                PropertyValue(kPrintIgnoreFactory), C::textField, "Extensions skipped:", {}, {}, {}, 0, {}, 0},
                               C::textField),
                   }});
  return panes;
}

const std::vector<ODPaneDescription>& descriptions() {
  static const std::vector<ODPaneDescription> all = makeDescriptions();
  return all;
}

double realOf(const PropertyValue& v) {
  if (const double* d = v.asReal()) return *d;
  if (const std::int64_t* i = v.asInteger()) return double(*i);
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return 0;
}

std::int64_t integerOf(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  if (const double* d = v.asReal()) {
    if (!std::isfinite(*d)) return 0;
    return std::int64_t(std::clamp(*d, -9.0e18, 9.0e18));
  }
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return 0;
}

PropertyValue clampedValue(const ODPaneSetting& s, const PropertyValue& value) {
  if (s.control == C::popUp && !s.choices.empty()) {
    const std::int64_t i = integerOf(value);
    return PropertyValue(std::clamp<std::int64_t>(i, 0, std::int64_t(s.choices.size()) - 1));
  }
  if (!clampsInSetter(s) || value.isNull()) return value;
  const std::int64_t lo = std::int64_t(s.minimum.value_or(double(std::numeric_limits<std::int64_t>::min())));
  const std::int64_t hi = std::int64_t(s.maximum.value_or(double(std::numeric_limits<std::int64_t>::max())));
  return PropertyValue(std::clamp(integerOf(value), lo, hi));
}

PropertyValue factoryOf(const ODPaneSetting& s, const ODPaneStores& stores) {
  switch (s.kind) {
    case K::keyMargin: return PropertyValue(realOf(s.factory) * displayUnitFactor(stores));
    case K::keyColor: return colourFactory(s.key);
    default: break;
  }
  if (s.property == "fontName") return PropertyValue(stores.labelFontFamily);
  if (s.property == "fontSize") return PropertyValue(stores.labelFontSize);
  return s.factory;
}

std::int64_t screenIndexOf(const ODPaneStores& stores, const PropertyValue& stored) {
  if (stored.isNull()) return 0;
  const std::uint32_t id = std::uint32_t(integerOf(stored));
  for (std::size_t i = 0; i < stores.screens.size(); ++i)
    if (stores.screens[i] == id) return std::int64_t(i);
  return 0;  // a screen no longer attached: the main screen
}

}  // namespace

const ODPaneDescription* paneDescription(const std::string& className) {
  for (const ODPaneDescription& d : descriptions())
    if (d.className == className) return &d;
  return nullptr;
}

std::vector<std::string> describedPaneClasses() {
  std::vector<std::string> names;
  for (const ODPaneDescription& d : descriptions()) names.push_back(d.className);
  return names;
}

double displayUnitFactor(const ODPaneStores& stores) {
  return stores.store && stores.store->boolForKey("ODUseMetricUnits") ? 2.54 : 1.0;
}

std::string displayUnitLabel(const ODPaneStores& stores) { return displayUnitFactor(stores) != 1.0 ? " cm" : " inch"; }

const ODPaneSetting* settingNamed(const ODPaneDescription& pane, const std::string& property) {
  for (const ODPaneSetting& s : pane.settings)
    if (s.property == property) return &s;
  return nullptr;
}

ODPaneValues readPaneValues(const ODPaneDescription& pane, const ODPaneStores& stores) {
  ODPaneValues values;
  for (const ODPaneSetting& s : pane.settings) {
    PropertyValue v = factoryOf(s, stores);
    ODTemporaryUserDefaults* store = stores.store;
    switch (s.kind) {
      case K::keyBool:
        if (store) v = PropertyValue(store->boolForKey(s.key));
        break;
      case K::keyInteger:
        if (store) v = PropertyValue(store->integerForKey(s.key));
        break;
      case K::keyDouble:
        if (store) v = PropertyValue(store->doubleForKey(s.key));
        break;
      case K::keyString:
        if (store) {
          const PropertyValue stored = store->objectForKey(s.key);
          if (stored.asString()) v = stored;
        }
        break;
      case K::keyMargin:
        if (store) v = PropertyValue(store->doubleForKey(s.key) * displayUnitFactor(stores));
        break;
      case K::keyColor:
        if (store) {
          const PropertyValue stored = store->objectForKey(s.key);
          if (const PropertyValue::Data* data = stored.asData())
            if (KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data)) v = stored;
        }
        break;
      case K::keyScreen:
        v = PropertyValue(store ? screenIndexOf(stores, store->objectForKey(s.key)) : std::int64_t(0));
        break;
      case K::keyInverseFlag:
        if (store) v = PropertyValue(std::int64_t(store->boolForKey(s.key) ? 1 : 0));
        break;
      case K::sharedBool:
        if (stores.shared) v = PropertyValue(integerOf(stores.shared->valueForKey(s.key)) != 0);
        break;
      case K::sharedInteger:
        if (stores.shared) v = PropertyValue(integerOf(stores.shared->valueForKey(s.key)));
        break;
      case K::sharedInt8:
        // The pane keeps 8 bits: the shared value comes back cut to its low byte.
        if (stores.shared) v = PropertyValue(std::int64_t(std::int8_t(integerOf(stores.shared->valueForKey(s.key)) & 0xFF)));
        break;
      case K::folder:
        if (stores.folders) v = PropertyValue(stores.folders->pathForKey(s.key, std::nullopt).value_or(std::string()));
        break;
    }
    values[s.property] = clampedValue(s, v);
  }
  return values;
}

void writePaneValues(const ODPaneDescription& pane, const ODPaneValues& values, const ODPaneStores& stores) {
  for (const ODPaneSetting& s : pane.settings) {
    auto it = values.find(s.property);
    if (it == values.end()) continue;
    const PropertyValue& v = it->second;
    ODTemporaryUserDefaults* store = stores.store;
    switch (s.kind) {
      case K::keyBool:
        if (store) store->setBool(integerOf(v) != 0, s.key);
        break;
      case K::keyInteger:
        if (store) {
          std::int64_t n = integerOf(v);
          if (auto range = writeClamp(s)) n = std::clamp(n, range->first, range->second);
          store->setInteger(n, s.key);
        }
        break;
      case K::keyDouble:
        if (store) store->setDouble(realOf(v), s.key);
        break;
      case K::keyString:
        if (store) store->setObject(v.asString() ? v : PropertyValue(), s.key);
        break;
      case K::keyMargin:
        if (store) store->setDouble(realOf(v) / displayUnitFactor(stores), s.key);
        break;
      case K::keyColor:
        if (store && v.asData()) store->setObject(v, s.key);
        break;
      case K::keyScreen:
        // The main screen is what no stored screen means: it is written only over a
        // stored one (a detached screen's, say), so an unchanged pane stores nothing.
        if (store && !stores.screens.empty() && (integerOf(v) != 0 || !store->objectForKey(s.key).isNull())) {
          const std::size_t i = std::size_t(std::clamp<std::int64_t>(integerOf(v), 0, std::int64_t(stores.screens.size()) - 1));
          store->setInteger(std::int64_t(std::int32_t(stores.screens[i])), s.key);
        }
        break;
      case K::keyInverseFlag:
        if (store) store->setBool(integerOf(v) == 1, s.key);
        break;
      case K::sharedBool:
        if (stores.shared) stores.shared->setValueForKey(PropertyValue(integerOf(v) != 0), s.key);
        break;
      case K::sharedInteger:
        if (stores.shared) stores.shared->setValueForKey(PropertyValue(integerOf(v)), s.key);
        break;
      case K::sharedInt8:
        if (stores.shared) stores.shared->setValueForKey(PropertyValue(std::int64_t(std::int8_t(integerOf(v) & 0xFF))), s.key);
        break;
      case K::folder:
        if (stores.folders) {
          const std::string* path = v.asString();
          stores.folders->updatePathForKey(path ? *path : std::string(), s.key);
        }
        break;
    }
  }
}

ODPaneValues factoryPaneValues(const ODPaneDescription& pane, const ODPaneStores& stores) {
  ODPaneValues values;
  for (const ODPaneSetting& s : pane.settings) values[s.property] = factoryOf(s, stores);
  return values;
}

bool setPaneValue(const ODPaneDescription& pane, ODPaneValues& values, const std::string& property,
                  const PropertyValue& value) {
  const ODPaneSetting* s = settingNamed(pane, property);
  if (!s) return false;
  PropertyValue v = clampedValue(*s, s->kind == K::folder && value.isNull() ? PropertyValue(std::string()) : value);
  PropertyValue& current = values[property];
  if (current == v) return false;
  current = std::move(v);
  return true;
}

bool isSettingVisible(const ODPaneSetting& setting, const ODPaneValues& values) {
  if (setting.visibleWhenProperty.empty()) return true;
  auto it = values.find(setting.visibleWhenProperty);
  return it != values.end() && integerOf(it->second) == setting.visibleWhenValue;
}

ODNumberFormatter formatterForSetting(const ODPaneSetting& setting, const ODPaneStores& stores) {
  ODNumberFormatter f(ODNumberFormatter::NumberStyle::none);
  if (setting.minimum) f.setMinValue(*setting.minimum);
  if (setting.maximum) f.setMaxValue(*setting.maximum);
  else if (setting.minimum) f.setMaxValue(1.0e15);  // a minimum only: no upper bound
  if (setting.fractionDigits > 0) f.setFractionDigits(std::uint64_t(setting.fractionDigits));
  if (setting.kind == K::keyMargin) f.setPostfixString(displayUnitLabel(stores));
  return f;
}

std::uint32_t displayIdentifier(const std::string& name, const std::string& manufacturer, const std::string& serial) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](const std::string& s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 16777619u;
    }
    h ^= 0x1F;  // a separator, so that "ab"+"c" and "a"+"bc" differ
    h *= 16777619u;
  };
  mix(name);
  mix(manufacturer);
  mix(serial);
  return h ? h : 1;
}

}  // namespace od
