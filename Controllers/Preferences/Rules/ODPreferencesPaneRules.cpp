/*
 * Keeps a table of preferences panes, each a list of settings that name a storage key, a kind and
 * a control, and moves the settings' values between the stores and a plain map from property to
 * value. readPaneValues fills the map, setPaneValue changes one entry and writePaneValues puts the
 * map back; the kind picks the store and the conversion in both directions, so the two switches
 * have to stay mirror images. The table is built on first use and then stays unchanged. A
 * setting's place in its pane matters, because reading one value can depend on a value read
 * earlier in the same pass.
 */
#include "Controllers/Preferences/Rules/ODPreferencesPaneRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/Rules/ODPreferencesBrowserRules.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using K = ODSettingKind;
using C = ODSettingControl;

// The extensions a printed folder skips unless the user says otherwise. The registered
// list also names XMP; the pane's factory list leaves it out.
constexpr const char* kPrintIgnoreFactory =
    "THM TXT HTM HTML EXE DLL P C PAS CC ASM COM SYS LST DOC XLS PST OST INI PPT INF SIT ZIP TAR MIM GZIP ARJ MDX "
    "MSH RTF WEBLOC TEXTCLIPPING";

// The initialiser fills the struct by position: choices come seventh, then the minimum, the
// maximum and the digits. A field inserted ahead of these shifts the meaning of the arguments
// here, in the sibling helpers and in the few rows written out by hand. The key is the name in
// storage and may differ from the property, so correcting its spelling would lose the values users
// already have.
ODPaneSetting flag(const char* property, K kind, const char* key, bool factory, const char* title) {
  return ODPaneSetting{property, kind, key, PropertyValue(factory), C::checkBox, title, {}, {}, {}, 0, {}, 0};
}

// The factory arrives as a PropertyValue because its type matters: PropertyValue(3) is a whole
// number, PropertyValue(0.5) a real one. An empty one stands for a default that factoryOf works
// out at run time, as for the print font size. An absent bound means no limit on that side.
ODPaneSetting number(const char* property, K kind, const char* key, PropertyValue factory, const char* title,
                     std::optional<double> minimum, std::optional<double> maximum, int digits = 0) {
  return ODPaneSetting{property, kind, key, std::move(factory), C::numberField, title, {}, minimum, maximum, digits, {}, 0};
}

// The stored number is the position in the list of choices, counted from 0 unless firstValue moves
// the start. The order of the choices is therefore part of the storage format: a new choice
// belongs at the end, since one put in the middle would give the stored numbers after it a
// different meaning.
ODPaneSetting popUp(const char* property, K kind, const char* key, std::int64_t factory, const char* title,
                    std::vector<std::string> choices) {
  return ODPaneSetting{property, kind, key, PropertyValue(factory), C::popUp, title, std::move(choices), {}, {}, 0, {}, 0};
}

// Swaps only the control and leaves the kind alone. The tool paths use it: they are built as text
// rows but shown as folder pop-ups, while their kind still decides how they are read and written.
ODPaneSetting control(ODPaneSetting s, C c) {
  s.control = c;
  return s;
}

// Ties a row's visibility to the integer value of another property of the same pane;
// isSettingVisible evaluates it. A hidden row keeps its value in the map and is still written by
// writePaneValues.
ODPaneSetting shownWhen(ODPaneSetting s, const char* property, std::int64_t value) {
  s.visibleWhenProperty = property;
  s.visibleWhenValue = value;
  return s;
}

// The colour is dereferenced without a test, so the pointer must not be null.
PropertyValue archivedColour(const std::shared_ptr<ArchivedColor>& colour) {
  return PropertyValue(KeyedArchiver::archivedDataWithRootObject(*colour));
}

// Colour rows carry an empty factory in the table because their default is an archive that has to
// be built; factoryOf comes here with the key instead.
PropertyValue colourFactory(const std::string& key) {
  // Searching backward from position 0 makes this a test for a prefix, so any key that begins this
  // way, whatever follows, gets opaque black.
  if (key.rfind("ODOpenFormatsHPGLPenColor", 0) == 0)
    return archivedColour(ArchivedColor::colorWithCalibratedRed(0, 0, 0, 1));
  if (key == "ODSlideShowFileNameColor") return archivedColour(ODUserDefaults::slideShowDefaultFileNameColor());
  if (key == "ODSlideShowMetadataColor") return archivedColour(ODUserDefaults::slideShowDefaultMetadataColor());
  if (key == "ODSlideShowBackgroundColor") return archivedColour(ODUserDefaults::slideShowDefaultBackgroundColor());
  // This is also the fallback: a colour key not named above gets the gradient's start colour. A
  // new colour setting with a default of its own needs its own branch before this line.
  return archivedColour(key == "ODGradientTo" ? ODUserDefaults::gradientDefaultToColor()
                                              : ODUserDefaults::gradientDefaultFromColor());
}

// Settings whose setter clamps (typed or read); the others are bounded only by their
// field's formatter while typing.
bool clampsInSetter(const ODPaneSetting& s) { return s.property == "maximumUndoSteps" || s.clampsWhenSet; }
// Settings clamped when they are written back.
std::optional<std::pair<std::int64_t, std::int64_t>> writeClamp(const ODPaneSetting& s) {
  // The margin field has a minimum but no maximum, and reading does not clamp it either. A stored
  // 5000 is therefore shown as 5000 and cut to 1000 only when the pane is written; a stored -20
  // goes back as 0.
  if (s.property == "defaultFrame") return std::pair<std::int64_t, std::int64_t>{0, 1000};
  return std::nullopt;
}


// Without this mark the bounds reach only the field's formatter, and a value from the store or
// from code passes through clampedValue unchanged. With it, both readPaneValues and setPaneValue
// bring the value into range.
ODPaneSetting clamped(ODPaneSetting s) {
  s.clampsWhenSet = true;
  return s;
}

// Shifts the numbers a pop-up stores. The image dimension unit starts at 1, so its six choices are
// stored as 1 to 6, and a stored 0 is read as 1, the first choice. Code that turns a stored number
// into a list position has to subtract this start.
ODPaneSetting firstValue(ODPaneSetting s, std::int64_t value) {
  s.firstChoiceValue = value;
  return s;
}

ODPaneSetting text(const char* property, K kind, const char* key, const char* factory, const char* title) {
  return ODPaneSetting{property, kind, key, PropertyValue(std::string(factory)), C::textField, title, {}, {}, {}, 0, {}, 0};
}

// The panes of the general page's last rows and of the open, save and convert pages.
void appendSavingAndOpeningPanes(std::vector<ODPaneDescription>& panes) {
  // The metric flag on this pane has effects elsewhere: displayUnitFactor reads the same key to
  // decide whether the print margins are shown in centimetres or inches. The first steps flag
  // shares its key with resetAllNotes, which switches it back on.
  panes.push_back({"ODPreferencesGeneralMiscContainer", "Miscellaneous",
                   {
                       flag("useMetricUnits", K::keyBool, "ODUseMetricUnits", false, "Metric lengths (centimetres)"),
                       firstValue(popUp("unitOfImageDimensions", K::sharedInteger, "measurementUnits", 1,
                                        "Image dimensions in:",
                                        {"Pixels", "Millimetres", "Centimetres", "Inches", "Points", "Picas"}),
                                  1),
                       flag("useSilentModeForNotifications", K::sharedBool, "useSilentModeForNotifications", false,
                            "Silent notices"),
                       flag("shouldShowScriptMenu", K::sharedBool, "shouldShowScriptMenu", true, "Show the script menu"),
                       flag("useNumberSorting", K::sharedBool, "useNumberSorting", true, "Sort names by their numbers"),
                       flag("useVerboseConsole", K::keyBool, "ODUseVerboseConsole", false, "Detailed console messages"),
                       flag("showFirstStepsDialog", K::keyBool, "ODShowFirstStepsDialog", true, "Show the first steps"),
                       flag("restoreWindows", K::keyBool, "ODRestoreWindows", true, "Restore windows at start-up"),
                       flag("clearUponQuitting", K::keyBool, "ODClearUponQuitting", false, "Clear recent items when quitting"),
                       flag("fitPreferencesToPanes", K::keyBool, "ODFitPreferencesToPanes", true,
                            "Fit the preferences window to each pane"),
                       flag("useDecimalStyle", K::keyBool, "ODUseDecimalStyle", false, "Numbers with thousands separators"),
                       flag("supportSpotlightComment", K::keyBool, "ODSupportSpotlightComment", true,
                            "Write comments for desktop search"),
                       popUp("unitOfFileAndMemorySizes", K::keyInteger, "ODUnitOfFileAndMemorySizes", 0, "File sizes in:",
                             {"Steps of 1000 (KB, MB, GB)", "Steps of 1024 (KiB, MiB, GiB)"}),
                       flag("showToolTips", K::keyBool, "ODShowToolTips", true, "Show tool tips"),
                   },
                   {{"resetAllNotifications", "Reset All Notes"}}});
  // The interval is stored in seconds but held in the map as a choice from 0 to 3. The order of
  // the four choices has to match the cases of updateIntervalSeconds and the limits in
  // updateIntervalChoice; a change to one needs the other two.
  panes.push_back({"ODPreferencesGeneralUpdateContainer", "Update",
                   {
                       flag("checkForUpdates", K::keyBoolObject, "ODUpdateAutomaticallyChecks", true,
                            "Check for updates automatically"),
                       popUp("interval", K::keyUpdateInterval, "ODUpdateScheduledCheckInterval", 2, "Check:",
                             {"Hourly", "Daily", "Weekly", "Every Thirty Weeks"}),
                   },
                   {{"checkNow", "Check Now"}}});
  // A position is kept as an unsigned size plus a direction, not as a signed number. Latitude runs
  // from 0 to 90 and longitude from 0 to 180, so the factory longitude 106.446762 with direction 1
  // is a western one. A negative number given to these settings is clamped to 0; it does not turn
  // the direction round.
  panes.push_back({"ODPreferencesGeneralMapContainer", "Map",
                   {
                       flag("showLocation", K::keyInt32Object, "ODMapShowLocation", false, "Show my location on maps"),
                       flag("limitPins", K::keyInt32Object, "ODMapLimitPins", true, "Pins only for up to 99 positions"),
                       flag("mapKitEnabled", K::keyInt32Object, "ODMapKitEnabled", true, "Show positions on a map"),
                       clamped(number("mapKitRadius", K::keyDouble, "ODMapKitRadius", PropertyValue(1.0), "Map radius:", 0,
                                      100000, 3)),
                       popUp("mapKitUnit", K::keyInt32Object, "ODMapKitUnit", 0, "Radius in:", {"Kilometres", "Miles"}),
                       popUp("latitudeDirection", K::keyInt32Object, "ODMapLatitudeDirection", 0, "Default latitude:",
                             {"North", "South"}),
                       clamped(number("latitude", K::keyDouble, "ODMapLatitude", PropertyValue(39.1156624), "Latitude (degrees):",
                                      0, 90, 8)),
                       popUp("longitudeDirection", K::keyInt32Object, "ODMapLongitudeDirection", 1, "Default longitude:",
                             {"East", "West"}),
                       clamped(number("longitude", K::keyDouble, "ODMapLongitude", PropertyValue(106.446762),
                                      "Longitude (degrees):", 0, 180, 8)),
                   },
                   {{"inverseGeocodingSettings", "Place Names…"}}});
  // The empty factory of the quick-convert folder is never what the user sees: factoryOf and
  // clampedValue both replace it with the name from defaultQuickConvertFolderName. The key that
  // begins with a k differs from its neighbours but is the name in storage, so it has to stay.
  panes.push_back({"ODPreferencesConvertGeneralContainer", "Convert",
                   {
                       clamped(number("convertAndModifyFoldersDepth", K::keyInteger, "ODConvertAndModifyFoldersDepth",
                                      PropertyValue(3), "Subfolder depth:", 0, 99)),
                       flag("convertAndModifyAlertBeforeConversionToSameFolder", K::keyBool,
                            "ODConvertAndModifyAlertBeforeConversionToSameFolder", false,
                            "Warn before converting into the same folder"),
                       flag("convertAndModifyConvertFlat", K::keyBool, "ODConvertAndModifyConvertFlat", false,
                            "Convert into one flat folder"),
                       flag("convertAndModifyCopyNotConvertedFile", K::keyBool, "ODConvertAndModifyCopyNotConvertedFile",
                            false, "Copy files that cannot be converted"),
                       flag("convertAndModifyForceOverwrite", K::keyBool, "ODConvertAndModifyForceOverwrite", false,
                            "Overwrite existing files"),
                       flag("convertAndModifyDeleteFileAfterConversion", K::keyBool,
                            "ODConvertAndModifyDeleteFileAfterConversion", false, "Delete the source after conversion"),
                       flag("convertAndModifyAlertBeforeDelete", K::keyBool, "ODConvertAndModifyAlertBeforeDelete", true,
                            "Warn before deleting"),
                       flag("convertAndModifyRemoveBatchAfterQuit", K::keyBool, "ODConvertAndModifyRemoveBatchAfterQuit",
                            false, "Don't keep the batches when quitting"),
                       text("convertAndModifyQuickConvertFolderName", K::keyFolderName,
                            "ODConvertAndModifyQuickConvertFolderName", "", "Quick-convert folder:"),
                       flag("convertAndModifySaveErrorsToLog", K::keyBool, "ODConvertAndModifySaveErrorsToLog", false,
                            "Write errors to a log"),
                       flag("convertAndModifyCreateCompleteLog", K::keyBool, "ODConvertAndModifyCreateCompleteLog", false,
                            "Write a complete log"),
                       flag("convertAndModifyIgnoreIfDestExist", K::keyBool, "kODConvertAndModifyIgnoreIfDestExist", false,
                            "Skip files whose destination exists"),
                       flag("convertAndModifyShowErrorMessage", K::keyBool, "ODConvertAndModifyShowErrorMessage", true,
                            "Show error messages"),
                   },
                   {}});
  // The index step is clamped to at least 1, so a numbered series always advances, while the first
  // index may be 0. The number of characters compared has neither bound, so its formatter gets no
  // limits and its value is not clamped.
  panes.push_back({"ODPreferencesConvertFileContainer", "File",
                   {
                       flag("convertAndModifyChangeExtension", K::keyBool, "ODConvertAndModifyChangeExtension", true,
                            "Change the extension"),
                       flag("convertAndModifyKeepDate", K::keyBool, "ODConvertAndModifyKeepDate", false,
                            "Keep the dates of the source"),
                       flag("convertAndModifyChangeIndex", K::sharedBool, "convertAndModifyChangeIndex", false,
                            "Number the files"),
                       clamped(number("convertAndModifyIndexMinDigitsNumber", K::sharedInteger,
                                      "convertAndModifyIndexMinDigitsNumber", PropertyValue(5), "Least digits:", 0, 10)),
                       flag("convertAndModifyChangeName", K::sharedBool, "convertAndModifyChangeName", false,
                            "Give the files a new name"),
                       text("convertAndModifyName", K::keyString, "ODConvertAndModifyName", "", "New name:"),
                       clamped(number("convertAndModifyIndexStart", K::sharedInteger, "convertAndModifyIndexStart",
                                      PropertyValue(1), "First index:", 0, 10000)),
                       clamped(number("convertAndModifyIndexStep", K::sharedInteger, "convertAndModifyIndexStep",
                                      PropertyValue(1), "Index step:", 1, 10000)),
                       flag("convertAndModifyCreateIconPreviewOnlyIfNotExists", K::sharedBool,
                            "convertAndModifyCreateIconPreviewOnlyIfNotExists", false, "Make icon previews only where none exist"),
                       number("convertAndModifyCompareChars", K::keyInteger, "ODConvertAndModifyCompareChars", PropertyValue(3),
                              "Characters compared:", std::nullopt, std::nullopt),
                   },
                   {}});
  panes.push_back({"ODPreferencesConvertFormatsContainer", "Formats",
                   {
                       flag("convertAndModifyPhotoshopLayersSeparately", K::sharedBool,
                            "convertAndModifyPhotoshopLayersSeparately", false, "Photoshop layers as separate files"),
                       flag("convertAndModifyPhotoshopNamesAsLayers", K::sharedBool, "convertAndModifyPhotoshopNamesAsLayers",
                            false, "Name the files after the layers"),
                       flag("convertAndModifyPhotoshopAddBackgroundLayer", K::sharedBool,
                            "convertAndModifyPhotoshopAddBackgroundLayer", false, "Add the background layer"),
                       flag("convertAndModifyRAWWithWhiteCorrection", K::sharedBool, "convertAndModifyRAWWithWhiteCorrection",
                            false, "Raw images with white balance"),
                       flag("convertAndModifyPDFCombineDeletesOriginals", K::sharedBool,
                            "convertAndModifyPDFCombineDeletesOriginals", false, "Combining into PDF deletes the originals"),
                   },
                   {{"movieBehaviour", "Movie Behaviour…"}}});
  // One list serves both pop-ups, so a number means the same line ending for reading and for
  // writing. The factories differ: position 0, CR, for reading and position 1, CR LF with
  // translated characters, for writing. Reordering the list would change both settings at once.
  const std::vector<std::string> conventions = {"CR (classic Mac)", "CR LF, characters translated", "LF (Unix)", "LF CR",
                                                "CR LF (Windows)"};
  panes.push_back({"ODPreferencesConvertTextIPTCContainer", "Text",
                   {
                       popUp("sourceTextKind", K::keyInteger, "ODConvertAndModifySourceTextKind", 0, "Text files read:",
                             conventions),
                       popUp("destinationTextKind", K::keyInteger, "ODConvertAndModifyDestTextKind", 1, "Text files written:",
                             conventions),
                   },
                   {}});
  // Two kinds of flag stand side by side here. The plain ones take whatever boolForKey answers;
  // the object ones look at the stored object first and keep the table's factory when it is null.
  // The flag for the folder used last therefore reads as on while the store has nothing for it.
  panes.push_back({"ODPreferencesSaveGeneralContainer", "Save",
                   {
                       flag("shouldSaveWithOriginalDate", K::keyBool, "ODShouldSaveWithOriginalDate", false,
                            "Keep the original file's dates"),
                       flag("shouldDeleteOriginalAfterSave", K::keyBool, "ODShouldDeleteOriginalAfterSave", false,
                            "Move the original to the Trash after saving as another file"),
                       flag("shouldUseLastSelectedFormatForSave", K::keyBool, "ODShouldUseLastSelectedFormatForSave", true,
                            "Start with the format chosen last"),
                       flag("shouldUseJPEGRecompression", K::keyBool, "ODShouldUseJPEGRecompression", false,
                            "Recompress JPEG images"),
                       flag("shouldKeepMakerComment", K::keyBool, "ODShouldKeepMakerComment", false,
                            "Keep the camera maker's comment"),
                       popUp("IPTCExportConversionKind", K::keyInteger, "ODIPTCExportConversionKind", 0, "IPTC text written as:",
                             {"UTF-8", "Mac Roman", "Windows Latin 1"}),
                       flag("supportAutoSave", K::keyBoolObject, "ODWillSupportAutoSave", false, "Save documents automatically"),
                       flag("suggestLastSaveFolder", K::keyBoolObject, "ODUseLastSaveFolderPath", true,
                            "Start in the folder used last"),
                       flag("addFileTags", K::keyBoolObject, "ODAddFileTags", true, "Write searchable file tags"),
                       flag("keepOriginalFileSizeInformation", K::keyBool, "ODKeepOriginalFileSizeInformation", true,
                            "Keep the original size information"),
                       flag("showNotes", K::keyBool, "ODSaveShowNotes", true, "Show notes while saving"),
                       flag("postprocessWithImageOptim", K::keyBool, "ODSavePostprocessWithImageOptim", false,
                            "Post-process with an image optimiser"),
                   },
                   {}});
  // The switch for setting the creator has to stand above the creator kind: readPaneValues looks
  // it up in the values gathered so far and forces the kind to 0 when it is off. The custom code
  // is shown only for kind 2, the third choice.
  panes.push_back({"ODPreferencesSaveResourceForkContainer", "Resource Fork",
                   {
                       flag("shouldAddResourceForkWhenSave", K::keyBool, "ODSaveOptionAddResourceFork", false,
                            "Write a resource fork"),
                       flag("shouldAddIcon48x48", K::sharedBool, "shouldAddIcon48x48", true, "Icon 48 × 48"),
                       flag("shouldAddIcon128x128", K::sharedBool, "shouldAddIcon128x128", true, "Icon 128 × 128"),
                       flag("shouldAddIcon256x256", K::sharedBool, "shouldAddIcon256x256", true, "Icon 256 × 256"),
                       flag("shouldAddIcon512x512", K::sharedBool, "shouldAddIcon512x512", true, "Icon 512 × 512"),
                       flag("shouldAddIcon1024x1024", K::sharedBool, "shouldAddIcon1024x1024", false, "Icon 1024 × 1024"),
                       flag("shouldAddIconBlackBorder", K::sharedBool, "shouldAddIconBlackBorder", true,
                            "Black border around the icon"),
                       flag("shouldIgnoreTransparencyForIcon", K::sharedBool, "shouldIgnoreTransparencyForIcon", false,
                            "Icon without transparency"),
                       flag("useCopyOriginalResources", K::sharedBool, "useCopyOriginalResources", false,
                            "Copy the original file's resources"),
                       flag("shouldChangeSaveCreator", K::sharedBool, "shouldChangeSaveCreator", true,
                            "Set the creator of saved files"),
                       popUp("saveCreatorKind", K::sharedInteger, "saveCreatorKind", 0, "Creator:",
                             {"The Program's Code", "The Program's Code (alternative)", "A Custom Code", "Unknown (four question marks)"}),
                       shownWhen(text("saveCreatorString", K::sharedCreator, "saveCreatorString", "TLDO", "Custom creator code:"),
                                 "saveCreatorKind", 2),
                   },
                   {}});
  panes.push_back({"ODPreferencesOpenGeneralContainer", "Open",
                   {
                       flag("shouldDetectOnlyClearFormats", K::sharedBool, "shouldDetectOnlyClearFormats", true,
                            "Detect only formats that identify themselves clearly"),
                       flag("shouldRemoveUnusedOpacifier", K::sharedBool, "shouldRemoveUnusedOpacifier", false,
                            "Remove an unused alpha channel"),
                       text("ignoreExtentionsString", K::keyString, "ODCopyIgnoreExtensionStr", "PDF PSD",
                            "Extensions whose type and creator stay:"),
                   },
                   {}});
  panes.push_back({"ODPreferencesOpenCorrectAndChangeContainer", "Corrections",
                   {
                       flag("rescaleFaxImages", K::keyBoolObject, "ODOpenRescaleFaxImages", true, "Rescale fax images"),
                       flag("shouldMergeProfileIntoImage", K::keyBool, "ODShouldMergeProfileIntoImage", false,
                            "Merge the colour profile into the image"),
                       flag("shouldRemoveTransparency", K::keyBool, "ODShouldRemoveTransparency", false,
                            "Remove the transparency"),
                       flag("shouldChangeImageFileCreatorWhileOpening", K::keyBool,
                            "ODShouldChangeImageFileCreatorWhileOpening", false, "Set type and creator of opened images"),
                       flag("shouldChangeMovieFileCreatorWhileOpening", K::keyBool,
                            "ODShouldChangeMovieFileCreatorWhileOpening", false, "Set type and creator of opened movies"),
                   },
                   {}});
  // The tool rows are told apart by key, not by property: the key xfigPath goes to one pair of
  // accessors and any other key of this kind to the ImageMagick pair. A third tool would need a
  // case of its own when reading and when writing.
  panes.push_back({"ODPreferencesOpenToolsContainer", "Tools",
                   {
                       control(text("xgifPath", K::toolPath, "xfigPath", "/usr/bin", "XFIG converter (fig2dev):"),
                               C::folderPopUp),
                       control(text("imageMagicPath", K::toolPath, "imageMagicPath", "/usr/bin", "ImageMagick:"),
                               C::folderPopUp),
                       clamped(number("imageMagicResolution", K::sharedInteger, "imageMagicResolution", PropertyValue(72),
                                      "ImageMagick resolution (dpi):", 20, 5000)),
                   },
                   {}});
  {
    // 0 reads the merged image only; 1 the layers as layers, 2 as the frames of a film.
    // Another stored code (the reader then takes the merged image itself) is kept.
    ODPaneSetting importKind = popUp("psdImportKind", K::keyInteger, "ODPSDImportKind", 0, "Open Photoshop files as:",
                                     {"Merged Image", "Layers", "Animation Frames"});
    importKind.keepsUnknownChoice = true;
    // Because unknown choices are kept, a stored code such as 7 comes through clampedValue as 7
    // and is written back as 7, while an ordinary three-choice pop-up would turn it into 2.
    panes.push_back({"ODPreferencesOpenFormatPSDContainer", "Photoshop", {importKind}, {}});
  }
  // The flag for IPTC in the resource fork is stored as a 32-bit number and judged by its low
  // byte, unlike the shared flags around it, which are on for any value but 0.
  panes.push_back({"ODPreferencesOpenMetadataContainer", "Metadata",
                   {
                       popUp("IPTCImportConversionKind", K::sharedInteger, "IPTCImportConversionKind", 0, "IPTC text read:",
                             {"As Stored", "As Windows Latin 1"}),
                       flag("IPTCResourceOverwritesDatafork", K::sharedBool, "IPTCResourceOverwritesDatafork", false,
                            "IPTC of the resource fork wins"),
                       popUp("IPTCResourceOverwriteKind", K::sharedInteger, "IPTCResourceOverwriteKind", 0,
                             "Further IPTC sources:", {"Fill Missing Fields", "Replace Fields", "Replace All"}),
                       flag("IPTCIgnoresLengthRestrictions", K::sharedBool, "IPTCIgnoresLengthRestrictions", true,
                            "Ignore IPTC length limits"),
                       flag("EXIFResolutionOverwriteJPEGResolution", K::sharedBool, "EXIFResolutionOverwriteJPEGResolution",
                            true, "EXIF resolution replaces the JPEG resolution"),
                       flag("EXIFInfoCopiesToComment", K::sharedBool, "EXIFInfoCopiesToComment", false,
                            "Copy the EXIF information into the comment"),
                       flag("EXIFScansColorMode", K::sharedBool, "EXIFScansColorMode", true, "Colour profile from the EXIF"),
                       flag("EXIFScansThumbnail", K::sharedBool, "EXIFScansThumbnail", true, "Read the EXIF thumbnail"),
                       flag("EXIFRotatesDependingOnOrientation", K::sharedBool, "EXIFRotatesDependingOnOrientation", true,
                            "Turn images upright by their EXIF orientation"),
                       flag("EXIFUsesFirstOrientationTag", K::sharedBool, "EXIFUsesFirstOrientationTag", true,
                            "Use the first orientation tag"),
                       flag("XMPActive", K::sharedBool, "XMPActive", true, "Read the XMP"),
                       flag("checkAnpaResource", K::keyInt32Object, "ODCheckAnpaResource", false,
                            "Look for IPTC in the resource fork"),
                       flag("IPTCOnlyIfValidExtension", K::keyBoolObject, "ODGetIPTCCheckExtension", true,
                            "Metadata only for known extensions"),
                   },
                   {}});
}

// Lookup by class name returns the first match, so a class name should appear once in the list.
// Panes are only ever appended, and describedPaneClasses reports them in this order.
std::vector<ODPaneDescription> makeDescriptions() {
  std::vector<ODPaneDescription> panes;
  // The zoom percentage appears only for zoom kind 3, the fourth choice, while the factory kind is
  // 2. Its range of 5 to 5000 limits typing only. The two gradient colours have an empty factory
  // here, which colourFactory supplies by key.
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
                   },
                   {}});
  // The window animation pop-up sits on a key with the opposite sense: choice 1, no animation, is
  // stored as true. The two screen rows hold a position in the list of attached screens while the
  // pane is open, but the store keeps the screen's identifier, so that a changed order of screens
  // does not move the choice.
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
                   },
                   {}});
  // Some keys here are spelled or worded differently from their property, as with the large filter
  // window and the browser sorting. The property names the value in the map, the key names it in
  // storage, and only the property may be changed without losing stored values.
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
                   },
                   {}});
  // The trim margin is kept as a signed byte, which ends at 127, so its limit of 100 leaves room.
  // Raising the limit beyond 127 would make larger entries come back negative.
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
                   },
                   {}});
  // Three of the shared keys end in a clipboard suffix that the property names drop. Look settings
  // up by property with settingNamed and use the key only toward the stores.
  panes.push_back({"ODPreferencesGeneralClipboardContainer", "Clipboard",
                   {
                       flag("addColorProfile", K::keyBool, "ODSaveOptionPICTAddColorProfile", false, "Add the colour profile"),
                       flag("addMaskRegion", K::sharedBool, "addMaskRegionToClipboard", false, "Add the mask region"),
                       flag("shouldCopyImageAsPICTandTIFF", K::sharedBool, "shouldCopyImageAsPICTandTIFFToClipboard", false,
                            "Copy images as PICT and TIFF"),
                       flag("useDefaultType", K::sharedBool, "useDefaultTypeForClipboard", true, "Use the default type"),
                       number("softenAmount", K::keyInteger, "ODClipboardSoftenAmount", PropertyValue(10),
                              "Soft edge (pixels):", 0, 1000),
                   },
                   {}});
  // The download folder is not read from the defaults store directly but through the folder
  // controller, which is asked by key. The start-up camera check shares its key with
  // resetAllNotes, which turns it on again.
  panes.push_back({"ODPreferencesGeneralCaptureContainer", "Capture",
                   {
                       flag("checkForConnectedCamera", K::keyBool, "ODCheckForConnectedCamera", true,
                            "Check for a connected camera"),
                       flag("checkForConnectedCameraDuringStartup", K::keyBool, "ODCheckForConnectedCameraDuringStartup", true,
                            "Check for a camera at start-up"),
                       flag("resetFileIndexAfterRestart", K::keyBool, "ScanlinkShouldResetScanIndex", true,
                            "Reset the scan index after a restart"),
                       number("scanKind", K::keyInteger, "ScanlinkScanType", PropertyValue(2), "Scan kind:", 0, 10),
                       flag("rotateImagesDependingOnEXIF", K::keyBool, "ODImageCaptureRotateAfterDownload", true,
                            "Rotate downloaded images by their EXIF"),
                       number("indexOffsetAfterDownload", K::keyInteger, "ODImageCaptureOffsetAfterDownload", PropertyValue(0),
                              "Index offset after download:", 0, 100000),
                       popUp("commandTUsage", K::keyInteger, "ODTWAINCommandTUsage", 0, "Ctrl+T opens:",
                             {"The Font Panel", "The Scanner Window", "The TWAIN Scan"}),
                       control({"downloadPath", K::folder, "ODImageCaptureDownloadToPath", PropertyValue(std::string()),
                                C::folderPopUp, "Download folder:", {}, {}, {}, 0, {}, 0},
                               C::folderPopUp),
                   },
                   {}});
  // The undo steps are clamped to 5 to 100 because clampsInSetter knows this property by name, not
  // through the clamped mark. Renaming the property would silently end the clamping.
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
                   },
                   {}});
  // Margins are stored in inches and shown in the unit in force, so the factory 0.5 appears as
  // 1.27 when metric units are on. The bounds 0 to 100 apply to the number as shown, not to
  // inches. The header font and its size have empty factories, which factoryOf takes from the
  // label font in the stores.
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
                   },
                   {}});
  appendSavingAndOpeningPanes(panes);
  appendBrowserPanes(panes);
  appendSlideShowPanes(panes);
  appendFormatOpenPanes(panes);
  return panes;
}

const std::vector<ODPaneDescription>& descriptions() {
  // Built once, on the first call, and never changed or freed before the program ends. Pointers
  // handed out by paneDescription and settingNamed into this list therefore stay valid, and
  // concurrent first calls are serialised by the language.
  static const std::vector<ODPaneDescription> all = makeDescriptions();
  return all;
}

// A flag counts as 1 or 0, so flags and numbers can be compared alike. Null, strings and data give
// 0, which means a caller that must tell a missing value from a zero has to test for null first.
double realOf(const PropertyValue& v) {
  if (const double* d = v.asReal()) return *d;
  if (const std::int64_t* i = v.asInteger()) return double(*i);
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return 0;
}

// A real number loses its fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Like realOf, it
// answers 0 for null and for text.
std::int64_t integerOf(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  if (const double* d = v.asReal()) {
    if (!std::isfinite(*d)) return 0;
    // Converting a real number outside the 64-bit range is undefined, and the largest 64-bit
    // integer has no exact double. The limit of 9.0e18 lies just inside the range, so 1e30 becomes
    // 9000000000000000000. Infinite and undefined numbers were sent to 0 before this line because
    // clamping cannot order a NaN.
    return std::int64_t(std::clamp(*d, -9.0e18, 9.0e18));
  }
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return 0;
}

// A tool location as the setter takes it: symbolic links resolved where the path exists.
std::string resolvedToolPath(const std::string& path) {
  // Only absolute paths are resolved. A relative path would be resolved against the current
  // directory and mean something else later, and an empty one has to stay empty, because
  // writePaneValues takes it as no path.
  if (path.empty() || path.front() != '/') return path;
  std::error_code ec;
  // The form with an error code does not throw for file system errors, and on an error the path is
  // returned as it was typed. Parts that do not exist are kept and only tidied, so a tool folder
  // can be entered before it is there.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : resolved.string();
}

// The one place where a value is brought into the form its setting allows, used after reading, on
// each change and for two kinds when writing. The order of the tests matters: pop-ups, folder
// names, creator codes and tool paths are handled even without the clamped mark; after them, only
// marked settings are touched and null is left as null.
PropertyValue clampedValue(const ODPaneSetting& s, const PropertyValue& value) {
  if (s.control == C::popUp && !s.choices.empty()) {
    // A pop-up ends up with an integer whatever came in; null or text counts as 0 and then moves
    // to the first choice if the list starts higher. For the four interpolation choices, 0 to 3, a
    // stored 9 becomes 3.
    const std::int64_t i = integerOf(value);
    if (s.keepsUnknownChoice) return PropertyValue(i);
    return PropertyValue(
        std::clamp<std::int64_t>(i, s.firstChoiceValue, s.firstChoiceValue + std::int64_t(s.choices.size()) - 1));
  }
  if (s.kind == K::keyFolderName) {
    // Both a value that is not a string and an empty string give the default name, so clearing the
    // field restores the default instead of leaving no folder name.
    const std::string* name = value.asString();
    return PropertyValue(name && !name->empty() ? *name : defaultQuickConvertFolderName());
  }
  if (s.kind == K::sharedCreator) {
    const std::string* code = value.asString();
    return PropertyValue(normalizedCreatorCode(code ? *code : std::string()));
  }
  if (s.kind == K::toolPath) {
    const std::string* path = value.asString();
    return PropertyValue(resolvedToolPath(path ? *path : std::string()));
  }
  if (!clampsInSetter(s) || value.isNull()) return value;
  // Only these kinds keep their fraction. A margin marked as clamped would not match and would
  // fall through to the whole-number path below, where 0.5 becomes 0. A number object takes this
  // path only when it holds a real number, so a whole one stays whole.
  if (s.kind == K::keyDouble || s.kind == K::sharedDouble || (s.kind == K::keyNumberObject && value.asReal())) {
    double x = realOf(value);
    // A NaN or infinite number is replaced before the bounds are applied, since comparisons with
    // NaN would let it through.
    if (!std::isfinite(x)) x = s.minimum.value_or(0);
    if (s.minimum) x = std::max(x, *s.minimum);
    if (s.maximum) x = std::min(x, *s.maximum);
    const double scale = std::pow(10.0, s.fractionDigits);
    // Rounds to the digits the field shows, so that the kept value and the displayed one agree:
    // with 3 digits, 1.23456 is scaled to 1234.56, rounded to 1235 and stored as 1.235. Rounding
    // follows the clamping, so a bound must not have more decimals than the field or the result
    // could slip past it.
    return PropertyValue(std::round(x * scale) / scale);
  }
  if (s.increment > 0) {
    double x = realOf(value);
    if (!std::isfinite(x)) x = s.minimum.value_or(0);
    // Snaps to the nearest multiple of the increment, halves upward. With an increment of 5, 12
    // gives the floor of 2.9, which is 2, hence 10; 13 gives the floor of 3.1, hence 15. The
    // bounds come afterwards and win, even where they are not multiples themselves.
    x = std::floor(x / s.increment + 0.5) * s.increment;
    if (s.minimum) x = std::max(x, *s.minimum);
    if (s.maximum) x = std::min(x, *s.maximum);
    return PropertyValue(std::int64_t(x));
  }
  const std::int64_t lo = std::int64_t(s.minimum.value_or(double(std::numeric_limits<std::int64_t>::min())));
  const std::int64_t hi = std::int64_t(s.maximum.value_or(double(std::numeric_limits<std::int64_t>::max())));
  // For the undo steps, with bounds 5 and 100, a 3 becomes 5 and a 250 becomes 100. A real number
  // given to a whole-number setting has its fraction cut off by integerOf before it is compared.
  return PropertyValue(std::clamp(integerOf(value), lo, hi));
}

// The default a setting really has, as opposed to the one in the table: margins depend on the
// unit, colours are built from their key, and fonts come from the stores. Callers should ask here
// and not read the table's factory directly.
PropertyValue factoryOf(const ODPaneSetting& s, const ODPaneStores& stores) {
  switch (s.kind) {
    // The table holds inches. With metric units 0.5 becomes 0.5 × 2.54 = 1.27, the same scale
    // readPaneValues uses for a stored margin, so factory and stored values can be mixed in one
    // map.
    case K::keyMargin: return PropertyValue(realOf(s.factory) * displayUnitFactor(stores));
    case K::keyColor: return colourFactory(s.key);
    default: break;
  }
  if (s.kind == K::keyFolderName) return PropertyValue(defaultQuickConvertFolderName());
  if (s.property == "fontName") return PropertyValue(stores.labelFontFamily);
  if (s.property == "fileNameFontFamily") return PropertyValue(ODUserDefaults::slideShowDefaultFileNameFontFamily());
  if (s.property == "fontSize") return PropertyValue(stores.labelFontSize);
  if (s.property == "imageFont") {
    // The family saved by an earlier OK, else the system font's.
    const std::string saved = UserDefaults::standardUserDefaults().stringForKey(s.key).value_or(std::string());
    return PropertyValue(saved.empty() ? stores.labelFontFamily : saved);
  }
  return s.factory;
}

// A 16-bit colour of the record as the colour archive a colour well shows, and back.
PropertyValue archiveOfRecordColour(RGBColor c) {
  return archivedColour(ArchivedColor::colorWithCalibratedRed(c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1));
}

// Gives nothing when the value is no data or the data holds no colour; writePaneValues then leaves
// the record's colour as it is.
std::optional<RGBColor> recordColourOfArchive(const PropertyValue& v) {
  const PropertyValue::Data* data = v.asData();
  if (!data) return std::nullopt;
  auto c = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data);
  if (!c) return std::nullopt;
  // A colour in one of the white spaces carries a single level, which is used for red, green and
  // blue alike; its separate red, green and blue are not what describes it.
  const bool grey = c->space == ArchivedColor::Space::calibratedWhite || c->space == ArchivedColor::Space::deviceWhite;
  // Levels are limited to 0 to 1 before scaling, because a larger number would wrap in 16 bits:
  // 1.5 gives 65535, not a dark value. A level of 0.5 scales to 32767.5 and rounds to 32768. A
  // level that is not finite becomes 0.
  const auto level = [](double x) { return UInt16(std::lround(std::clamp(std::isfinite(x) ? x : 0.0, 0.0, 1.0) * 65535)); };
  return RGBColor{level(grey ? c->white : c->red), level(grey ? c->white : c->green), level(grey ? c->white : c->blue)};
}

std::int64_t screenIndexOf(const ODPaneStores& stores, const PropertyValue& stored) {
  if (stored.isNull()) return 0;
  // Identifiers are stored as signed 32-bit numbers, so a large one comes back negative. The
  // conversion to unsigned undoes this: 2415919104 is stored as -1879048192 and matches its screen
  // again here.
  const std::uint32_t id = std::uint32_t(integerOf(stored));
  for (std::size_t i = 0; i < stores.screens.size(); ++i)
    if (stores.screens[i] == id) return std::int64_t(i);
  return 0;  // a screen no longer attached: the main screen
}

// A map without the switch counts as off. A caller that writes only part of the pane has to
// include the switch, or the creator kind and code are left unwritten.
bool writesCreator(const ODPaneValues& values) {
  auto it = values.find("shouldChangeSaveCreator");
  return it != values.end() && integerOf(it->second) != 0;
}

}  // namespace

// The counterpart of updateIntervalChoice for writing. An unknown choice falls back to a day, so
// the result is never zero.
double updateIntervalSeconds(std::int64_t choice) {
  switch (choice) {
    case 0: return 3600;
    case 1: return 86400;
    case 2: return 604800;
    case 3: return 18144000;  // thirty weeks
    default: return 86400;
  }
}

// No stored interval reads as daily. Otherwise the stored seconds are sorted into bands, since
// another program or an older setting may have left a value that matches no choice exactly.
std::int64_t updateIntervalChoice(const PropertyValue& storedSeconds) {
  if (storedSeconds.isNull()) return 1;
  const double x = realOf(storedSeconds);
  // The limits are an hour and a half, a day and a half, and ten and a half days. So 3600 gives 0,
  // 86400 gives 1 and 604800 gives 2, while two days, 172800, also reads as weekly because it lies
  // above 129600.
  if (x < 5400) return 0;
  if (x < 129600) return 1;
  if (x < 907200) return 2;
  return 3;
}

// Makes a code of exactly four characters: longer text is cut, shorter text is padded with blanks,
// and ASCII letters become capitals. For example, "ab" becomes "AB" followed by two blanks, and
// "tldox" becomes "TLDO". Empty text gives four blanks.
std::string normalizedCreatorCode(const std::string& text) {
  // Four characters, not bytes: a character of more than one UTF-8 byte stays whole.
  std::string code;
  int characters = 0;
  for (std::size_t i = 0; i < text.size() && characters < 4; ++characters) {
    // Counts the bytes of one character: the first byte plus the continuation bytes after it,
    // which have the bit pattern 10 at the top. Cutting by bytes instead could split a character
    // and leave invalid UTF-8.
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    for (std::size_t k = 0; k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      // Only ASCII bytes are changed to capitals; bytes of longer characters are copied as they
      // are, because altering them one at a time would break the character. The unsigned type
      // keeps the argument in the range toupper accepts.
      code += char(c < 0x80 ? std::toupper(c) : c);
    }
    i += n;
  }
  // Pads by characters counted, not by bytes, so the result can be longer than four bytes when the
  // text holds characters outside ASCII.
  code.append(std::size_t(4 - characters), ' ');
  return code;
}

std::string defaultQuickConvertFolderName() { return "Converted Files"; }

// The keys do not share one sense: most say that a note is to be shown and are set to true, but
// the slide show key says that it is not to be shown and is therefore set to false. A new note has
// to be added with the value that makes it appear.
void resetAllNotes(ODTemporaryUserDefaults& store) {
  resetAllNoteDialogs(&store);
  store.setBool(true, "ODShowFirstStepsDialog");
  store.setBool(false, "ODSlideShowEnhanceWithVelcronDontShow");
  store.setBool(true, "ODCheckForConnectedCameraDuringStartup");
  store.setBool(true, "ODShowHelpDialog");
  store.setBool(true, "ODShowBrowserPhotoServiceNote");
}

// The pointer refers to the shared table and must not be freed. Null means the class has no
// description, which callers have to handle.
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

// The factor from inches to the unit on display. Without a store it is 1.0, so margins then stay
// in inches. It is looked up anew on each call, so a change of the metric flag takes effect at
// once.
double displayUnitFactor(const ODPaneStores& stores) {
  return stores.store && stores.store->boolForKey("ODUseMetricUnits") ? 2.54 : 1.0;
}

// Comparing with 1.0 exactly is sound here because displayUnitFactor returns one of two literals
// and computes nothing. The leading blank separates the unit from the number, as the formatter
// appends the text directly.
std::string displayUnitLabel(const ODPaneStores& stores) { return displayUnitFactor(stores) != 1.0 ? " cm" : " inch"; }

const ODPaneSetting* settingNamed(const ODPaneDescription& pane, const std::string& property) {
  for (const ODPaneSetting& s : pane.settings)
    if (s.property == property) return &s;
  return nullptr;
}

// Each setting starts with its factory value, which the matching store then replaces; a store that
// is not given leaves the factory in place. Most values end in clampedValue, so the map normally
// holds what the controls can show.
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
          // A font family is never empty: none stored reads the factory family.
          if (stored.asString() && (s.control != C::fontPopUp || !stored.asString()->empty())) v = stored;
        }
        break;
      case K::sharedDouble:
        if (stores.shared) v = PropertyValue(realOf(stores.shared->valueForKey(s.key)));
        break;
      case K::paneOnly:
        break;
      // The colour is held in a record of 16 entries, reached by index rather than by key. An
      // index outside 0 to 15 or a missing record leaves the factory value, as the accessor is
      // then not called.
      case K::sharedLotusColor:
        if (stores.shared && stores.shared->paramPtr() && s.elementIndex >= 0 && s.elementIndex < 16)
          v = archiveOfRecordColour(getParamLotusColorValue(stores.shared->paramPtr(), s.elementIndex));
        break;
      // The store holds a real number but the pane shows a whole one, cut toward zero: 72.9 is
      // shown as 72. The limits before the conversion keep huge values defined.
      case K::keyWholeDouble:
        if (store) {
          const double x = store->doubleForKey(s.key);
          v = PropertyValue(std::int64_t(std::isfinite(x) ? std::trunc(std::clamp(x, -9.0e18, 9.0e18)) : 0));
        }
        break;
      // Shown in the unit in force while reading. The map itself does not record the unit, so
      // writing has to happen under the same metric flag, or the division there uses a different
      // factor.
      case K::keyMargin:
        if (store) v = PropertyValue(store->doubleForKey(s.key) * displayUnitFactor(stores));
        break;
      case K::keyColor:
        if (store) {
          const PropertyValue stored = store->objectForKey(s.key);
          // The archive is opened once only to prove that it holds a colour. Data that does not
          // leaves the factory colour, so a colour well is not handed something it cannot decode.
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
      // Cutting to a signed byte changes large values and does not limit them: 200 is 0xC8 in the
      // low byte and reads as -56. Writing does the same cut, so a value from -128 to 127 survives
      // the round trip.
      case K::sharedInt8:
        // The pane keeps 8 bits: the shared value comes back cut to its low byte.
        if (stores.shared) v = PropertyValue(std::int64_t(std::int8_t(integerOf(stores.shared->valueForKey(s.key)) & 0xFF)));
        break;
      case K::folder:
        if (stores.folders) v = PropertyValue(stores.folders->pathForKey(s.key, std::nullopt).value_or(std::string()));
        break;
      case K::keyBoolObject:
        if (store) {
          // Null means nothing stored and keeps the factory; a stored 0 or false is a real answer
          // and switches the flag off. Testing the object first is what separates the two.
          const PropertyValue stored = store->objectForKey(s.key);
          if (!stored.isNull()) v = PropertyValue(integerOf(stored) != 0);
        }
        break;
      case K::keyInt32Object:
        if (store) {
          // A flag takes the low byte of the stored number, a code its 32-bit value.
          const std::int64_t n = std::int32_t(integerOf(store->objectForKey(s.key)));
          // The control decides between flag and code. As a flag, 256 is off because its low byte
          // is 0, while 1 and 257 are on; as a code, the number is kept with its sign. There is no
          // return to the factory here: a null object reads as 0.
          v = s.control == C::checkBox ? PropertyValue((n & 0xFF) != 0) : PropertyValue(std::int64_t(n));
        }
        break;
      case K::keyUpdateInterval:
        if (store) v = PropertyValue(updateIntervalChoice(store->objectForKey(s.key)));
        break;
      // An empty or missing name is passed on as empty text and becomes the default folder name in
      // the clampedValue call after the switch.
      case K::keyFolderName:
        if (store) v = PropertyValue(store->stringForKey(s.key).value_or(std::string()));
        break;
      case K::toolPath:
        if (stores.folders) v = PropertyValue(s.key == "xfigPath" ? stores.folders->xfigPath() : stores.folders->imageMagicPath());
        values[s.property] = v;  // read as stored: a path never stored keeps its trailing slash
        continue;
      case K::sharedCreator:
        if (stores.shared) v = stores.shared->valueForKey(s.key);
        break;
      case K::keyInvertedBool:
        if (store) v = PropertyValue(!store->boolForKey(s.key));
        break;
      // The store keeps the real value and the pane ten times that as a whole number: 2.5 is shown
      // as 25. The product is checked after the multiplication, because a very large stored number
      // can become infinite there.
      case K::keyTenthDouble:
        if (store) {
          const double x = store->doubleForKey(s.key) * 10;
          v = PropertyValue(std::int64_t(std::isfinite(x) ? std::trunc(std::clamp(x, -9.0e18, 9.0e18)) : 0));
        }
        break;
      case K::keyNumberObject:
        if (store) {
          const PropertyValue stored = store->objectForKey(s.key);
          // Keeps the stored object with its own type, whole or real, because clampedValue later
          // chooses its path by that type. Text, null and numbers that are not finite leave the
          // factory.
          if (stored.asInteger() || (stored.asReal() && std::isfinite(*stored.asReal()))) v = stored;
        }
        break;
      case K::cacheLocation:
        if (stores.folders) v = PropertyValue(stores.folders->browserThumbnailCacheLocation().value_or(std::string()));
        break;
    }
    // Depends on the switch having been read earlier in this loop. With the switch off the pane
    // shows kind 0 whatever the record holds; the stored kind is not lost, because writePaneValues
    // skips it in that state.
    if (s.property == "saveCreatorKind" && integerOf(values["shouldChangeSaveCreator"]) == 0) v = PropertyValue(std::int64_t(0));
    values[s.property] = clampedValue(s, v);
  }
  return values;
}

// Writes the settings found in the map and skips the rest, so a partial map changes only what it
// contains. Hidden and disabled settings are written too. Most values are taken as they are, which
// means the map should come from readPaneValues, factoryPaneValues or setPaneValue.
void writePaneValues(const ODPaneDescription& pane, const ODPaneValues& values, const ODPaneStores& stores) {
  for (const ODPaneSetting& s : pane.settings) {
    auto it = values.find(s.property);
    if (it == values.end()) continue;
    PropertyValue v = it->second;
    if ((s.writeMinimum || s.writeMaximum) && !v.isNull()) {
      // A value the pane shows as read (an older file's, say) goes back within range.
      const bool real = v.asReal() != nullptr;
      double x = realOf(v);
      if (!std::isfinite(x)) x = s.writeMinimum.value_or(0);
      if (s.writeMinimum) x = std::max(x, *s.writeMinimum);
      if (s.writeMaximum) x = std::min(x, *s.writeMaximum);
      // The type is preserved: a real number is written back as real and a whole one as whole,
      // since the number object kind stores the value with whatever type it has.
      v = real ? PropertyValue(x) : PropertyValue(std::int64_t(x));
    }
    ODTemporaryUserDefaults* store = stores.store;
    switch (s.kind) {
      case K::keyBool:
        if (store) store->setBool(integerOf(v) != 0, s.key);
        break;
      case K::keyInteger:
        if (store) {
          std::int64_t n = integerOf(v);
          // A second limit for settings that are shown as stored. It works on the copy being
          // written, so the map and the open pane keep the larger number.
          if (auto range = writeClamp(s)) n = std::clamp(n, range->first, range->second);
          store->setInteger(n, s.key);
        }
        break;
      case K::keyDouble:
        if (store) store->setDouble(realOf(v), s.key);
        break;
      case K::keyString:
        // Only text is stored; a value of another type is passed on as null rather than converted.
        if (store) store->setObject(v.asString() ? v : PropertyValue(), s.key);
        break;
      case K::keyMargin:
        // The reverse of reading: 1.27 shown in centimetres is divided by 2.54 and stored as 0.5
        // inch. The stored number does not depend on the unit the user sees.
        if (store) store->setDouble(realOf(v) / displayUnitFactor(stores), s.key);
        break;
      case K::sharedDouble:
        if (stores.shared) stores.shared->setValueForKey(PropertyValue(realOf(v)), s.key);
        break;
      case K::keyWholeDouble:
        if (store) store->setDouble(double(integerOf(v)), s.key);
        break;
      case K::paneOnly:
        break;
      case K::sharedLotusColor:
        if (stores.shared && stores.shared->paramPtr() && s.elementIndex >= 0 && s.elementIndex < 16)
          if (const std::optional<RGBColor> c = recordColourOfArchive(v))
            setParamLotusColorValue(stores.shared->paramPtr(), *c, s.elementIndex);
        break;
      case K::keyColor:
        // Without an archive nothing is written, so an empty colour value cannot replace a stored
        // colour.
        if (store && v.asData()) store->setObject(v, s.key);
        break;
      case K::keyScreen:
        // The main screen is what no stored screen means: it is written only over a
        // stored one (a detached screen's, say), so an unchanged pane stores nothing.
        if (store && !stores.screens.empty() && (integerOf(v) != 0 || !store->objectForKey(s.key).isNull())) {
          // The choice is limited to the attached screens before it is used as an index; the test
          // above has ruled out an empty list, for which the upper limit would be -1. The
          // identifier is stored through a signed 32-bit type, which screenIndexOf turns back.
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
        // The creator kind follows its switch: written only while the creator is changed.
        if (stores.shared && (s.property != "saveCreatorKind" || writesCreator(values)))
          stores.shared->setValueForKey(PropertyValue(integerOf(v)), s.key);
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
      case K::keyBoolObject:
        if (store) store->setObject(PropertyValue(integerOf(v) != 0), s.key);
        break;
      case K::keyInt32Object:
        if (store) store->setInteger(std::int64_t(std::int32_t(integerOf(v))), s.key);
        break;
      case K::keyUpdateInterval:
        // The exact seconds of the choice are stored, not the number that was read. A stored two
        // days is shown as weekly, choice 2, and goes back as 604800.
        if (store) store->setDouble(updateIntervalSeconds(integerOf(v)), s.key);
        break;
      case K::keyFolderName:
        // Runs the value through clampedValue once more, because a map from another source could
        // hold an empty name; the store then gets the default name.
        if (store) store->setObject(clampedValue(s, v), s.key);
        break;
      case K::toolPath:
        if (stores.folders) {
          const std::string* path = v.asString();
          // Empty text is turned into no path at all, so that the folder controller can tell a
          // cleared field from a path. The same is done for the thumbnail cache below.
          const std::optional<std::string> p =
              path && !path->empty() ? std::optional<std::string>(*path) : std::optional<std::string>();
          if (s.key == "xfigPath") stores.folders->setXfigPath(p);
          else stores.folders->setImageMagicPath(p);
        }
        break;
      case K::sharedCreator:
        // The code is brought to four characters again before it is stored, since the map may hold
        // unfinished text. With the switch off nothing is written and the earlier code survives.
        if (stores.shared && writesCreator(values)) stores.shared->setValueForKey(clampedValue(s, v), s.key);
        break;
      case K::keyInvertedBool:
        if (store) store->setBool(integerOf(v) == 0, s.key);
        break;
      case K::keyTenthDouble:
        if (store) store->setDouble(double(integerOf(v)) / 10.0, s.key);
        break;
      case K::keyNumberObject:
        // Null or text leaves the stored number as it is, unlike the string kind, which passes
        // null on to the store.
        if (store && (v.asInteger() || v.asReal())) store->setObject(v, s.key);
        break;
      case K::cacheLocation:
        if (stores.folders) {
          const std::string* path = v.asString();
          stores.folders->setBrowserThumbnailCacheLocation(path && !path->empty() ? std::optional<std::string>(*path)
                                                                                  : std::optional<std::string>());
        }
        break;
    }
  }
}

// The defaults as factoryOf gives them, without the clamping that reading applies, and without
// touching a store's values. It also includes settings marked as kept on reset, which
// restoreFactoryPaneValues leaves alone.
ODPaneValues factoryPaneValues(const ODPaneDescription& pane, const ODPaneStores& stores) {
  ODPaneValues values;
  for (const ODPaneSetting& s : pane.settings) values[s.property] = factoryOf(s, stores);
  return values;
}

// Returns true only when the map really changed, so a caller can refresh or mark the pane as
// edited on that answer alone. A property the pane does not have gives false and leaves the map as
// it was.
bool setPaneValue(const ODPaneDescription& pane, ODPaneValues& values, const std::string& property,
                  const PropertyValue& value) {
  const ODPaneSetting* s = settingNamed(pane, property);
  if (!s) return false;
  // A folder that is cleared arrives as null and is kept as empty text, the form readPaneValues
  // also gives a folder without a path, so that the comparison below sees them as equal.
  PropertyValue v = clampedValue(*s, s->kind == K::folder && value.isNull() ? PropertyValue(std::string()) : value);
  PropertyValue& current = values[property];
  // The comparison uses the value after clamping. With the undo steps at 100, setting 250 is
  // clamped to 100 and reported as no change, so a field still showing 250 has to be refreshed by
  // the caller.
  if (current == v) return false;
  current = std::move(v);
  return true;
}

// Settings without a condition are enabled. Otherwise the controlling property has to be in the
// map with one of the listed values; if it is missing, the control is disabled.
bool isSettingEnabled(const ODPaneSetting& setting, const ODPaneValues& values) {
  if (setting.enabledWhenProperty.empty()) return true;
  auto it = values.find(setting.enabledWhenProperty);
  if (it == values.end()) return false;
  const std::int64_t current = integerOf(it->second);
  return std::find(setting.enabledWhenValues.begin(), setting.enabledWhenValues.end(), current) !=
         setting.enabledWhenValues.end();
}

// Leaves settings marked as kept on reset with their present value. Only the map changes; the
// stores stay as they are until writePaneValues runs.
void restoreFactoryPaneValues(const ODPaneDescription& pane, ODPaneValues& values, const ODPaneStores& stores) {
  // Through the setter in table order, so that linked settings follow as they do for
  // the user's own changes.
  for (const ODPaneSetting& s : pane.settings)
    if (!s.keptOnReset) setLinkedPaneValue(pane, values, s.property, factoryOf(s, stores), stores);
}

// The fixed hidden mark wins over any condition. With a condition, the controlling value has to
// match exactly: the custom creator code shows for creator kind 2 and disappears for 0, 1 and 3,
// and also when the kind is missing from the map.
bool isSettingVisible(const ODPaneSetting& setting, const ODPaneValues& values) {
  if (setting.hidden) return false;
  if (setting.visibleWhenProperty.empty()) return true;
  auto it = values.find(setting.visibleWhenProperty);
  return it != values.end() && integerOf(it->second) == setting.visibleWhenValue;
}

// The formatter limits what can be typed; values that reach the map by other ways are handled by
// clampedValue. It has to be built again when the metric flag changes, because the unit is written
// into it as text.
ODNumberFormatter formatterForSetting(const ODPaneSetting& setting, const ODPaneStores& stores) {
  ODNumberFormatter f(ODNumberFormatter::NumberStyle::none);
  if (setting.minimum) f.setMinValue(*setting.minimum);
  if (setting.maximum) f.setMaxValue(*setting.maximum);
  else if (setting.minimum) f.setMaxValue(1.0e15);  // a minimum only: no upper bound
  if (setting.fractionDigits > 0) f.setFractionDigits(std::uint64_t(setting.fractionDigits));
  if (setting.kind == K::keyMargin) f.setPostfixString(displayUnitLabel(stores));
  // Comes after the margin's unit on purpose: a setting with a postfix of its own replaces the
  // unit label.
  if (!setting.postfix.empty()) f.setPostfixString(setting.postfix);
  return f;
}

// Derives a number from the three texts with the FNV-1a hash, so the same texts give the same
// number in each run, which std::hash does not promise. Changing a constant, the order of the
// parts or the separator would give the same display a different number. Different displays can in
// principle share a number.
std::uint32_t displayIdentifier(const std::string& name, const std::string& manufacturer, const std::string& serial) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](const std::string& s) {
    for (unsigned char c : s) {
      h ^= c;
      // The unsigned product wraps at 32 bits, which is defined and part of the hash. The byte is
      // taken as unsigned so that characters above 127 mix in the same way on platforms where char
      // is signed.
      h *= 16777619u;
    }
    h ^= 0x1F;  // a separator, so that "ab"+"c" and "a"+"bc" differ
    h *= 16777619u;
  };
  mix(name);
  mix(manufacturer);
  mix(serial);
  // Zero is replaced by 1, so the result is never 0 and that value stays free to mean no display.
  return h ? h : 1;
}

}  // namespace od
