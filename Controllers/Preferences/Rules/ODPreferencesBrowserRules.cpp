/*
 * Builds the tables that describe the preference panes of the browser and the slide show, and
 * holds the rules for values a plain table row can't express. Small builders each fill one setting
 * description, wrappers adjust a finished one, and the two append functions group the results into
 * panes. The remaining functions work on the values: switches that carry other switches with them,
 * the list of preview tabs, the folders files can be moved to, and the set of slide transitions.
 * Stored values are read tolerantly, so a missing or malformed one gives a usable default instead
 * of an error.
 */
#include "Controllers/Preferences/Rules/ODPreferencesBrowserRules.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Browser/FileCommands/ODMoveFoldersController.h"
#include "Controllers/Preferences/Rules/ODTemporaryUserDefaults.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "SlideShow/ODSlideTransitions.h"

namespace od {
namespace {

using K = ODSettingKind;
using C = ODSettingControl;

// Upper-case extensions without dots, separated by spaces. Two factory values come from this text:
// the slide show takes it as it is, while the browser appends " XMP". An edit here therefore
// changes both defaults, and the space before XMP keeps it from running into the last word.
constexpr const char* kTablesIgnoreList =
    "THM TXT HTM HTML EXE DLL P C PAS CC ASM COM SYS LST DOC XLS PST OST INI PPT INF SIT ZIP TAR MIM GZIP ARJ MDX "
    "MSH RTF WEBLOC TEXTCLIPPING";

// The base of the other builders, which call it and then replace the factory value and the
// control. The kind is passed separately from the control, so a check box can stand over a kind
// that isn't a plain bool, as openFolderInNewBrowser does with keyInt32Object. For the shared
// kinds the key is a name such as browserCreatesLog, not an "OD…" defaults key.
ODPaneSetting tFlag(const char* property, K kind, const char* key, bool factory, const char* title) {
  ODPaneSetting s;
  s.property = property;
  s.kind = kind;
  s.key = key;
  s.factory = PropertyValue(factory);
  s.control = C::checkBox;
  s.title = title;
  return s;
}

// The factory arrives as a PropertyValue so that the caller decides between integer and real: 200
// for the disk cache is an integer, 0.5 for the memory cache a real. An empty minimum or maximum
// leaves that side open, as with the shortest pause of the verifier, which has a lower limit of 0
// and no upper one.
ODPaneSetting tNumber(const char* property, K kind, const char* key, PropertyValue factory, const char* title,
                     std::optional<double> minimum, std::optional<double> maximum, int digits = 0) {
  // The false given here is a placeholder that the next assignment overwrites. The same holds in
  // the builders below that start from tFlag.
  ODPaneSetting s = tFlag(property, kind, key, false, title);
  s.factory = std::move(factory);
  s.control = C::numberField;
  s.minimum = minimum;
  s.maximum = maximum;
  s.fractionDigits = digits;
  // Limits are enforced on a value when it is set, not just shown. A row built here that isn't a
  // quantity has to switch this off again, as the screen choice of the slide show does.
  s.clampsWhenSet = true;
  return s;
}

// The factory is the position of a choice, counted from 0: textSize has 2, which is "Standard".
// The values given to tEnabledWhen count the same way. Since the number is what the setting holds,
// a new choice belongs at the end; put in the middle, it would change the meaning of the numbers
// after it.
ODPaneSetting tPopUp(const char* property, K kind, const char* key, std::int64_t factory, const char* title,
                    std::vector<std::string> choices) {
  ODPaneSetting s = tFlag(property, kind, key, false, title);
  s.factory = PropertyValue(factory);
  s.control = C::popUp;
  s.choices = std::move(choices);
  return s;
}

// The kind is fixed to keyString here, so callers pass no kind.
ODPaneSetting tText(const char* property, const char* key, const char* factory, const char* title) {
  ODPaneSetting s = tFlag(property, K::keyString, key, false, title);
  // The text is copied into a std::string at once. That matters for the hidden extensions of the
  // browser, whose argument is the c_str() of a temporary that lives just until the end of the
  // statement building the pane.
  s.factory = PropertyValue(std::string(factory));
  s.control = C::textField;
  return s;
}

// A path setting whose factory is the empty string, matched in the menu by an item for no folder.
// The chooser decides what can be picked, so the same row also serves for an application, a file
// or a sound file.
ODPaneSetting tFolder(const char* property, K kind, const char* key, const char* title,
                     ODChooserKind chooser = ODChooserKind::folder) {
  ODPaneSetting s = tFlag(property, kind, key, false, title);
  s.factory = PropertyValue(std::string());
  s.control = C::folderPopUp;
  s.showsNoneItem = true;
  s.chooser = chooser;
  return s;
}

ODPaneSetting tColour(const char* property, const char* key, const char* title) {
  ODPaneSetting s = tFlag(property, K::keyColor, key, false, title);
  // A null value, not a colour: a reader of this setting has to expect that no colour has been
  // chosen.
  s.factory = PropertyValue();
  s.control = C::colorWell;
  return s;
}

// This wrapper and the ones below take the description by value and return the changed copy, so
// they can be nested around a builder in one expression. In the disk cache row, tNumber makes the
// field, tWithIncrement adds the step of 50 and tWithPostfix adds the unit. Each touches its own
// fields, so the order of nesting makes no difference.
ODPaneSetting tKeepsUnknown(ODPaneSetting s) {
  s.keepsUnknownChoice = true;
  return s;
}

// The condition names another setting by its property and lists the values for which this one is
// enabled. Both uses name a property of their own pane: the custom scale lists 3 and 7, the two
// "Custom Scale" choices of screenMode. If those choices move, the numbers here must move with
// them.
ODPaneSetting tEnabledWhen(ODPaneSetting s, const char* property, std::vector<std::int64_t> values) {
  s.enabledWhenProperty = property;
  s.enabledWhenValues = std::move(values);
  return s;
}

// Keeps the row in the table, and so its key and factory known, while marking it as not for
// display.
ODPaneSetting tHidden(ODPaneSetting s) {
  s.hidden = true;
  return s;
}

// Marks a setting that a reset leaves as it is. It is applied one by one to settings in the slide
// show's General pane, not to whole panes.
ODPaneSetting tKeptOnReset(ODPaneSetting s) {
  s.keptOnReset = true;
  return s;
}

ODPaneSetting tWithPostfix(ODPaneSetting s, const char* postfix) {
  s.postfix = postfix;
  return s;
}

ODPaneSetting tWithIncrement(ODPaneSetting s, double increment) {
  s.increment = increment;
  return s;
}

// Swaps the control after a builder has chosen one and leaves the kind, factory and limits alone.
// The caption font is a text setting with a font menu, and the slide show screens are number
// settings with a screen menu.
ODPaneSetting tControl(ODPaneSetting s, C c) {
  s.control = c;
  return s;
}

// The position in this list is the sort mode, so the order is part of the stored format. The
// browser's two sort menus share the list. The slide show spells out its own, equal to the first
// 13 entries, because it leaves out "Library Order"; a change to the shared entries has to be made
// in both.
const std::vector<std::string> kTablesBrowserSortModes = {
    "Name", "Creation Date", "Modification Date", "File Size", "Label and Name", "Label and Creation Date",
    "Label and Modification Date", "Extension and Name", "Rating and Name", "Rating and Creation Date",
    "Rating and Modification Date", "EXIF Date", "Index in the Name", "Library Order"};
// Position 0 is ascending and 1 descending for the browser, the photo stream and the slide show
// alike.
const std::vector<std::string> kTablesDirections = {"Ascending", "Descending"};
const std::vector<std::string> kTablesDigitKeys = {"Digits 0–5 rate, 6–9 set labels", "Ctrl+0–5 rate, digits 0–7 set labels"};

// Reads a number from whichever type the value has; text, null and other types give 0. A real is
// cut toward zero, so 3.7 gives 3 and 0.5 gives 0.
std::int64_t tIntegerOf(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  // Converting a double that doesn't fit in 64 bits is undefined in C++, hence the clamp to a
  // bound just inside the range of about 9.22e18. Infinity and NaN are caught first, because
  // clamping can't turn NaN into a number.
  if (const double* d = v.asReal()) return std::isfinite(*d) ? std::int64_t(std::clamp(*d, -9.0e18, 9.0e18)) : 0;
  if (const bool* b = v.asBool()) return *b ? 1 : 0;
  return 0;
}

// Goes through the integer, so true, 1 and -2 count as on, while 0.5 counts as off because it is
// cut to 0. The linked settings and the "Use" flag of a tab both rely on this reading.
bool tTruthOf(const PropertyValue& v) { return tIntegerOf(v) != 0; }

}  // namespace

// Appends to the vector and leaves what it already holds, so the order of the calls and of the
// blocks below is the order of the panes. Each pane is an identifier, a title, its settings and a
// last list of actions, each with a name and a button title; most panes leave that list empty. A
// property name must be unique within its pane, since settings are found by it, but panes may
// repeat one: sortMode appears in the browser and in the slide show with different keys.
void appendBrowserPanes(std::vector<ODPaneDescription>& panes) {
  panes.push_back({"ODPreferencesBrowserExtensionsContainer", "Extensions",
                   {
                       tText("browserIgnoreExtentionsString", "ODBrowserIgnoreList",
                            (std::string(kTablesIgnoreList) + " XMP").c_str(), "Extensions hidden:"),
                       tText("browserAllowExtentionsString", "ODBrowserAllowList", "", "Only these extensions:"),
                       tFlag("browserFilterFolders", K::keyBool, "ODBrowserFilterFolders", false,
                            "Apply the lists to folders too"),
                   },
                   {}});
  // The memory cache is a share from 0 to 1 with two decimals, the disk cache a whole number of
  // MiB from 50 to 8000. Starting at 200, one step of the disk limit gives 250. The last list
  // gives the pane its "Clear" button, bound to the action clearCachedThumbnails.
  panes.push_back({"ODPreferencesBrowserCacheContainer", "Cache",
                   {
                       tNumber("cacheSize", K::keyDouble, "ODBrowserThumbnailsCacheSize", PropertyValue(0.5),
                              "Preview cache in memory (0–1):", 0, 1, 2),
                       tFlag("cacheOnDisk", K::keyBool, "ODBrowserCacheOnDisk", true,
                            "Keep thumbnails and metadata on disk"),
                       tWithPostfix(tWithIncrement(tNumber("cacheDiskSize", K::keyInteger, "ODBrowserCacheDiskSize",
                                                        PropertyValue(std::int64_t(200)), "Disk cache limit:", 50, 8000),
                                                 50),
                                   " MiB"),
                       tFlag("useCustomCacheLocation", K::keyBool, "ODBrowserUsesCustomCacheLocation", false,
                            "Keep the cache in this folder:"),
                       tFolder("customCacheLocation", K::cacheLocation, "ODBrowserThumbnailCacheLocation",
                              "Cache folder:"),
                   },
                   {{"clearCachedThumbnails", "Clear"}}});
  // Fixes the kind to keyBoolObject for the check boxes of this pane, so a row that needs another
  // kind must call its builder directly, as the date format does.
  const auto thumb = [](const char* property, const char* key, bool factory, const char* title) {
    return tFlag(property, K::keyBoolObject, key, factory, title);
  };
  // Several keys differ from their property by more than the prefix: shouldShowRAW is kept under
  // ODBrowserThumbnailShowRawIndicator, for instance. Neither name can be derived from the other,
  // so both have to be written out for a new row. The date format keeps a stored number that
  // matches none of its four choices.
  panes.push_back(
      {"ODPreferencesBrowserThumbnailsContainer", "Thumbnails",
       {
           thumb("shouldShowTitle", "ODBrowserThumbnailShouldShowTitle", true, "Title"),
           thumb("shouldShowFilesCount", "ODBrowserThumbnailShouldShowFilesCount", true, "Number of files of folders"),
           thumb("shouldShowRating", "ODBrowserThumbnailShouldShowRating", false, "Rating"),
           thumb("shouldShowPixelSize", "ODBrowserThumbnailShouldShowPixelSize", false, "Pixel size"),
           thumb("shouldShowResolution", "ODBrowserThumbnailShouldShowResolution", false, "Resolution"),
           thumb("shouldShowFileSize", "ODBrowserThumbnailShouldShowFileSize", false, "File size"),
           thumb("shouldShowForkSize", "ODBrowserThumbnailShouldShowForkSize", false, "Resource fork size"),
           thumb("shouldShowCreationDate", "ODBrowserThumbnailShouldShowCreationDate", false, "Creation date"),
           thumb("shouldShowModificationDate", "ODBrowserThumbnailShouldShowModificationDate", false,
                 "Modification date"),
           thumb("shouldShowShortExifInfo", "ODBrowserThumbnailShouldShowShortExifInfo", false, "Short EXIF summary"),
           thumb("shouldShowTags", "ODBrowserThumbnailShouldShowTags", false, "Tags"),
           tKeepsUnknown(tPopUp("browserDateFormat", K::keyInt32Object, "ODBrowserDateFormat", 1, "Dates:",
                              {"Short", "Medium", "Long", "Full"})),
           thumb("shouldShowRAW", "ODBrowserThumbnailShowRawIndicator", true, "Raw indicator"),
           thumb("shouldShowHDR", "ODBrowserThumbnailShowHDRIndicator", true, "HDR indicator"),
           thumb("shouldShowColorMode", "ODBrowserThumbnailShowColorModeIndicator", false, "Colour mode indicator"),
           thumb("shouldShowLabel", "ODBrowserThumbnailShowLabelIndicator", false, "Label indicator"),
           thumb("shouldShowGPSPositionIcon", "ODBrowserThumbnailShouldShowGPSPositionIcon", true, "GPS position icon"),
           thumb("shouldShowRotationIcon", "ODBrowserThumbnailShouldShowRotationIcon", true, "Rotation icon"),
           thumb("shouldShowIPTCIcon", "ODBrowserThumbnailShouldShowIPTCIcon", true, "IPTC icon"),
           thumb("shouldShowEXIFIcon", "ODBrowserThumbnailShouldShowEXIFIcon", true, "EXIF icon"),
           thumb("shouldShowXMPChangesIcon", "ODBrowserThumbnailShouldShowXMPChangesIcon", true, "XMP changes icon"),
           thumb("shouldShowFlashPositionIcon", "ODBrowserThumbnailShouldShowFlashIcon", true, "Flash icon"),
           thumb("shouldShowOntoGrayBox", "ODBrowserThumbnailShouldShowOntoGrayBox", true, "On a grey box"),
           thumb("minimalBounds", "ODBrowserThumbnailsMinimalBounds", false, "Minimal bounds"),
           thumb("scaleUpSmallPreviews", "ODBrowserThumbnailScaleUpSmallPreviews", true, "Enlarge small previews"),
           thumb("alwaysRecreateJPEGPreviews", "ODBrowserThumbnailAlwaysRecreateJPEGPreviews", false,
                 "Always re-create JPEG previews"),
           thumb("usesMultiFrameForMovie", "ODBrowserThumbnailMultiFrameForMovie", false, "Several frames for movies"),
           thumb("usesFilmstripPreview", "ODBrowserThumbnailFilmstripPreview", true, "Filmstrip preview"),
           thumb("shouldShowMovieDuration", "ODBrowserThumbnailShowMovieDuration", true, "Movie duration"),
       },
       {}});
  // The size limit for fast thumbnails depends on thumbnailsCreationMode and is enabled for value
  // 1, "High Quality". That is also the factory mode, so with factory settings the field is
  // enabled and holds 150. In "Fast" mode it is disabled.
  panes.push_back(
      {"ODPreferencesBrowserGeneralContainer", "General",
       {
           tPopUp("displayMode", K::keyInt32Object, "ODBrowserDisplayMode", 0, "Look:", {"Standard", "Dark"}),
           tPopUp("textSize", K::keyInt32Object, "ODBrowserTextSizes", 2, "Text size:",
                 {"Smallest", "Small", "Standard", "Large", "Largest"}),
           tPopUp("thumbnailsCreationMode", K::keyInt32Object, "ODBrowserThumbnailsCreationMode", 1, "Thumbnails:",
                 {"Fast", "High Quality"}),
           tWithPostfix(tEnabledWhen(tNumber("fileSizeToSkipHighQualityThumbnail", K::keyInteger,
                                          "ODBrowserSkipsHighQualityThumbnailIfFileSizeMoreThan",
                                          PropertyValue(std::int64_t(150)), "Fast thumbnails above:", 0, 250000),
                                   "thumbnailsCreationMode", {1}),
                       " MB"),
           tFlag("createFolderIconWithImages", K::keyBoolObject, "ODBrowserCreateFolderIconWithImagePreview", true,
                "Folder icons from their images"),
           tFlag("browserCreatesLog", K::sharedBool, "browserCreatesLog", false, "Write a log"),
           tFlag("keepsFileDateAfterChangeOfMetadata", K::sharedBool, "keepsFileDateAfterChangeOfMetadata", true,
                "Keep file dates when metadata changes"),
           tFlag("ignorePreviewResource", K::sharedBool, "getIgnorePreviewResource", true,
                "Ignore the preview resource"),
           tFlag("useEXIFPreview", K::keyBoolObject, "ODBrowserUseEXIFPreview", false, "Use EXIF previews"),
       },
       {}});
  // The folder browser and the photo stream have separate keys for sort mode and direction but
  // take their choices from the same two lists. In the last row the title speaks of files only,
  // while property and key speak of files and folders; the kind keyInvertedBool stands between the
  // two senses, so title and kind must be changed together.
  panes.push_back(
      {"ODPreferencesBrowserDisplayContainer", "Display",
       {
           tFlag("showHiddenFilesAndFolders", K::keyBoolObject, "ODBrowserShowHiddenFilesAndFolders", false,
                "Show hidden files and folders"),
           tFlag("showSubfoldersCount", K::keyBool, "ODBrowserFolderTreeShowFoldersCount", false,
                "Folder tree: number of subfolders"),
           tFlag("showFilesCount", K::keyBool, "ODBrowserFolderTreeShowFilesCount", false, "Folder tree: number of files"),
           tFlag("automaticVolumesDiscovery", K::keyBoolObject, "ODBrowserAutomaticVolumesDiscovery", true,
                "Discover volumes automatically"),
           tFlag("checkFoldersForSubfolders", K::keyBoolObject, "ODBrowserCheckFolderForSubfolders", true,
                "Check folders for subfolders"),
           tPopUp("sortMode", K::keyInt32Object, "ODBrowserDefaultSortMode", 0, "Sort by:", kTablesBrowserSortModes),
           tPopUp("sortDirection", K::keyInteger, "ODBrowserDefaultSortDirection", 0, "Order:", kTablesDirections),
           tPopUp("sortModePhotostream", K::keyInt32Object, "ODBrowserDefaultSortModePhotostream", 0,
                 "Photo stream sorted by:", kTablesBrowserSortModes),
           tPopUp("sortDirectionPhotostream", K::keyInteger, "ODBrowserDefaultSortDirectionPhotostream", 0,
                 "Photo stream order:", kTablesDirections),
           tFlag("sortsFolderSeparately", K::keyInt32Object, "kODBrowserSortsFolderSeparately", false,
                "Sort folders separately"),
           tFlag("showFilesAndFolders", K::keyInvertedBool, "ODBrowserShowFilesAndFolders", true, "List files only"),
       },
       {}});
  // The two path rows differ in their chooser: the start folder uses the default one for folders,
  // the application row asks for an application. Whether a browser opens at launch and which
  // folder it shows are two independent settings, so switching the first off doesn't clear the
  // path.
  panes.push_back(
      {"ODPreferencesBrowserMiscContainer", "Misc",
       {
           tFlag("openBrowserUponLaunch", K::sharedBool, "openBrowserUponLaunch", false, "Open a browser at launch"),
           tFolder("openBrowserUponLaunchPath", K::folder, "ODOpenBrowserUponLaunchPath", "Browser at launch shows:"),
           tFlag("openFolderInNewBrowser", K::keyInt32Object, "ODBrowserOpenFolderInNewBrowser", false,
                "Open folders in new browsers"),
           tPopUp("redirectDoubleClickMode", K::keyInt32Object, "ODBrowserRedirectDoubleClickMode", 0, "Opening files:",
                 {"Opens Them Here", "Uses Their Default Application", "Uses This Application",
                  "Opens the First in the Adjustments", "Shows a Slide Show"}),
           tFolder("openWithApllicationPath", K::folder, "ODBrowserOpenWithApplicationPath", "Application:",
                  ODChooserKind::application),
           tNumber("speedGoogleEarth", K::keyTenthDouble, "ODBrowserGoogleEarthSpeed", PropertyValue(std::int64_t(10)),
                  "Speed of the KML tour:", 0, 1000),
           tFlag("calculatesFocusLengthTo35mm", K::sharedBool, "browserCalculatesFocusLengthTo35mm", false,
                "Focal lengths as 35 mm equivalents"),
           tFlag("showCopyrightURL", K::keyInt32Object, "ODBrowserShowCopyrightURL", false, "Offer the copyright URL"),
           tFlag("contextMenuShowPath", K::keyBoolObject, "ODBrowserContextMenuShowPath", true,
                "Path in the context menu"),
           tFlag("useFullscreenQuickLookPreview", K::keyBool, "ODBrowserQuickLookFullscreen", false,
                "Full-screen preview"),
           tFlag("useTransition", K::keyBool, "ODBrowserQuickLookUseTransition", true, "Preview with a transition"),
       },
       {}});
  // The digit key setting has the same key, kind, factory and choices as the one in the slide
  // show's "More" pane: it is one stored value offered in two places. A change to one row has to
  // be repeated in the other, or the two panes would read the same number differently.
  panes.push_back(
      {"ODPreferencesBrowserEditContainer", "Edit",
       {
           tFlag("usesJPEGLosslessRotation", K::sharedBool, "browserUsesJPEGLosslessRotation", true,
                "Lossless JPEG rotation"),
           tFlag("browserDontModifyEXIFDuringRotation", K::sharedBool, "browserDontModifyEXIFDuringRotation", false,
                "Leave the EXIF alone when rotating"),
           tFlag("browserDontWarnDuringRotation", K::sharedBool, "browserDontWarnDuringRotation", false,
                "No warning when rotating"),
           tFlag("browserWritesLabelsInXMP", K::sharedBool, "browserWritesLabelsInXMP", true, "Labels into the XMP"),
           tFlag("browserCreatesTHMForRAW", K::sharedBool, "browserCreatesTHMForRAW", false, "THM files for raw files"),
           tFlag("browserNEFAndDNGInsertsIPTC", K::keyBoolObject, "ODBrowserNEFAndDNGInsertIPTC", false,
                "IPTC into NEF and DNG files"),
           tFlag("browserWritesRatingInXattr", K::keyBoolObject, "ODBrowserWriteRatingToXattr", false,
                "Rating into the extended attributes"),
           tText("browserPreviewIgnoreExtentionsString", "ODBrowserPreviewIgnore", "PDF EPS EPSF PS",
                "No preview for:"),
           tKeepsUnknown(tPopUp("keyboardSpaceBehaviour", K::keyInt32Object, "ODBrowserKeyboardSpaceBehaviour", 0,
                              "Space bar:", {"Shows or Hides the Preview", "Toggles Label 7"})),
           tKeepsUnknown(tPopUp("keyboardBehaviour", K::keyInt32Object, "ODKeyboardBehaviour", 0, "Digit keys:", kTablesDigitKeys)),
           tFlag("browserCursorStop", K::keyBoolObject, "ODBrowserCursorStop", false, "Arrow keys stop at the ends"),
           tFlag("browserAskDeletion", K::keyBoolObject, "ODBrowserAskDeletion", false, "Ask before deleting"),
           tFlag("selectFirstByDefault", K::keyBoolObject, "ODBrowserSelectFirstByDefault", false,
                "Select the first item"),
           tFlag("duplicateFilenameAutoRename", K::keyBoolObject, "ODBrowserDuplicateFilenameAutoRename", false,
                "Rename copies whose name is taken"),
           tFlag("duplicateFilenameReplaceIsDefault", K::keyBoolObject, "ODBrowserDuplicateFilenameReplaceIsDefault",
                true, "Replace is the default answer"),
           tFlag("movRecordingUseUTC", K::keyBoolObject, "ODBrowserMOVRecordingUseUTC", false,
                "Movie recording dates in UTC"),
           tPopUp("editFilenameSelection", K::keyInteger, "ODBrowserEditFilenameSelectionBehaviour", 0,
                 "After renaming select:", {"The Renamed File", "The Next Item"}),
           tFlag("exifToolIgnoreMinorError", K::keyBoolObject, "ODBrowserExifToolIgnoreMinorErrors", false,
                "ExifTool ignores minor errors"),
       },
       {}});
  // The count of previews is a shared integer limited to 1 to 10, so a value of 0 is raised to 1
  // when set. The "Summary Tags…" button is an action of the pane and has no value of its own in
  // this table.
  panes.push_back(
      {"ODPreferencesBrowserPreviewContainer", "Preview",
       {
           tNumber("browserMaxPreviewsCount", K::sharedInteger, "browserMaxPreviewsCount", PropertyValue(std::int64_t(2)),
                  "Previews side by side:", 1, 10),
           tFlag("showCachedPreviewFirst", K::keyBoolObject, "ODBrowserShowCachedPreviewFirst", true,
                "Cached preview first"),
           tFlag("showWithOpacifier", K::keyBoolObject, "ODBrowserShowWithOpacifier", true, "Show alpha channels"),
       },
       {{"defineMetadata", "Summary Tags…"}}});
  // The menu covers a shared integer, with 0 for "Move" up to 3 for moving with Alt to copy. These
  // are positions in the list, so the entries can't be reordered without changing what a kept
  // number means.
  panes.push_back({"ODPreferencesBrowserMoveFoldersContainer", "Move Folders",
                   {
                       tPopUp("browserShortcutOperationType", K::sharedInteger, "browserShortcutOperationType", 0,
                             "A shortcut:", {"Move", "Copy", "Create alias", "Move, press Alt to copy"}),
                       tFlag("browserShortcutUseAutoRename", K::sharedBool, "browserShortcutUseAutoRename", false,
                            "Rename when the name is taken"),
                   },
                   {}});
  // The photo applications' libraries have no counterpart here: their keys are kept as
  // they are (a carried-over preferences file keeps them) but not shown.
  panes.push_back({"ODPreferencesBrowserLibrariesContainer", "Libraries",
                   {
                       tHidden(tFlag("browserUsesAlternativeApertureLibrary", K::keyBoolObject,
                                   "ODBrowserUsesAlternativeApertureLibrary", false, "Another Aperture library")),
                       tHidden(tFolder("browserAlternativeApertureLibraryPath", K::folder,
                                     "ODBrowserAlternativeApertureLibraryPath", "Aperture library:", ODChooserKind::file)),
                       tHidden(tFlag("browserUsesAlternativeIPhotoLibrary", K::keyBoolObject,
                                   "ODBrowserUsesAlternativeIPhotoLibrary", false, "Another iPhoto library")),
                       tHidden(tFolder("browserAlternativeIPhotoLibraryPath", K::folder,
                                     "ODBrowserAlternativeIPhotoLibraryPath", "iPhoto library:", ODChooserKind::file)),
                       tFlag("mediaLibrary", K::keyBoolObject, "ODBrowserShowMediaLibrary", true,
                            "Show the Pictures and Videos folders"),
                       tHidden(tFlag("iphotoLibrary", K::keyBoolObject, "ODBrowserShowIPhotoLibrary", true,
                                   "Show the iPhoto library")),
                       tHidden(tFlag("apertureLibrary", K::keyBoolObject, "ODBrowserShowApertureLibrary", true,
                                   "Show the Aperture library")),
                   },
                   {}});
  // With the pause formula below, a factor of 0.5 waits as long as the check took, 0.05 waits 19
  // times as long and 1 doesn't wait. The shortest pause has a lower limit of 0 and no upper one,
  // and is shown with three decimals. The factory check interval, 1, is "One Week".
  panes.push_back({"ODPreferencesBrowserVerifyContainer", "Verify",
                   {
                       tFlag("enableImageVerify", K::keyBoolObject, "ODBrowserImageVerifier", false,
                            "Verify images in the background"),
                       // The checker waits (1 / factor − 1) × the check's time: the factor
                       // stays above 0 and at most 1 so that pause is finite and not negative.
                       tNumber("loadFactor", K::keyDouble, "ODBrowserVerifyLoadFactor", PropertyValue(0.5),
                              "Share of processor time:", 0.05, 1, 2),
                       tKeepsUnknown(tPopUp("checkKind", K::keyInteger, "ODBrowserVerifyCheckDeltaKind", 1,
                                          "Verify again after:", {"One Day", "One Week", "210 Days"})),
                       tWithPostfix(tNumber("minDelay", K::keyDouble, "ODBrowserVerifyMinDelay", PropertyValue(1.0),
                                          "Shortest pause:", 0, std::nullopt, 3),
                                   "s"),
                   },
                   {}});
}

void appendSlideShowPanes(std::vector<ODPaneDescription>& panes) {
  // Fixes the kind to keyBool. For repeatsSlideShow, darkenAllScreens and showsInFullScreen this
  // is more than a shorthand: setLinkedPaneValue follows their links just for that kind, so
  // another kind here would turn them into independent switches.
  const auto b = [](const char* property, const char* key, bool factory, const char* title) {
    return tFlag(property, K::keyBool, key, factory, title);
  };
  // repeatsSlideShow and reloadsSlideShow have to stay in the same pane, because
  // setLinkedPaneValue looks up a switch and its dependents in the one pane it is given. The
  // duration can't fall below 0.01 s, so a slide's time stays above zero. Image details and
  // reloading on every change are the two rows kept on a reset.
  panes.push_back(
      {"ODPreferencesSlideShowGeneralContainer", "General",
       {
           tPopUp("changePictureMode", K::keyInteger, "ODSlideShowChangePictureMode", 1, "Next slide:",
                 {"After the Duration", "On Command"}),
           tWithPostfix(tNumber("slideDuration", K::keyDouble, "ODSlideShowSlideDuration", PropertyValue(5.0),
                              "Duration:", 0.01, 7200, 2),
                       " s"),
           b("showsFileName", "ODSlideShowShowsFileName", false, "File name"),
           tKeptOnReset(b("showsDetails", "ODSlideShowShowsDetails", false, "Image details")),
           b("showsExtension", "ODSlideShowShowsExtension", false, "With its extension"),
           b("showsPath", "ODSlideShowShowsPath", false, "Folder path"),
           b("showsElapsedTime", "ODSlideShowShowsElapsedTime", false, "Elapsed time"),
           b("repeatsSlideShow", "ODSlideShowRepeats", false, "Repeat the show"),
           b("reloadsSlideShow", "ODSlideShowReloadsBeforeLoop", false, "Read the files again before repeating"),
           b("reloadIfSourceChanged", "ODSlideShowReloadIfSouceChanged", false, "Reload when the folder changes"),
           tKeptOnReset(b("reloadIfSourceChangedAlways", "ODSlideShowReloadIfSouceChangedAlways", false,
                         "Reload on every change")),
           b("openImagesReduced", "ODSlideShowOpenImagesWithReducedResolution", true, "Open images reduced"),
           b("enhanceWithVelcron", "ODSlideShowEnhanceWithVelcron", false, "Enhance every slide"),
           tControl(tText("fileNameFontFamily", "ODSlideShowFileNameFontFamily", "", "Caption font:"), C::fontPopUp),
           tPopUp("sortMode", K::keyInteger, "ODSlideShowFileSortMode", 0, "Sort by:",
                 {"Name", "Creation Date", "Modification Date", "File Size", "Label and Name",
                  "Label and Creation Date", "Label and Modification Date", "Extension and Name", "Rating and Name",
                  "Rating and Creation Date", "Rating and Modification Date", "EXIF Date", "Index in the Name"}),
           tPopUp("sortDirection", K::keyInteger, "ODSlideShowFileSortDirection", 0, "Order:", kTablesDirections),
           tColour("fileNameColor", "ODSlideShowFileNameColor", "Caption colour:"),
           tNumber("fileNameFontSize", K::keyNumberObject, "ODSlideShowFileNameFontSize", PropertyValue(std::int64_t(14)),
                  "Caption size:", 1, 512, 1),
           b("forwardInSortedOrder", "ODSlideShowForwardSortedInRandomOrder", false,
             "Shuffled: forward in sorted order"),
       },
       {}});
  // Built as a number without limits so that it gets the keyScreen kind and the factory 0, then
  // given the screen menu in place of the number field.
  ODPaneSetting primary = tControl(tNumber("displayID", K::keyScreen, "ODSlideShowPrimaryMonitor",
                                         PropertyValue(std::int64_t(0)), "Show on:", std::nullopt, std::nullopt),
                                  C::screenPopUp);
  // A display number is an identifier, not a quantity, so the clamping that tNumber switches on is
  // taken off. This must come before the copy below, which hands the same choice to the second
  // screen.
  primary.clampsWhenSet = false;
  // The copy shares kind, factory, control and limits; the property, key and title replaced next
  // are what tell the two screens apart. Forgetting the key would make both menus write to the
  // same setting.
  ODPaneSetting secondary = primary;
  secondary.property = "secondaryDisplayID";
  secondary.key = "ODSlideShowSecondaryMonitor";
  secondary.title = "Second screen:";
  // Holds both sides of two links followed by setLinkedPaneValue: showsInFullScreen governs
  // darkenAllScreens and autohideToolbar, and darkenAllScreens governs nextScreenImage. Moving one
  // of these four to another pane would break its link, since the lookup stays within this pane.
  panes.push_back({"ODPreferencesSlideShowGeneralMoreContainer", "More",
                   {
                       b("showsMoveFolders", "ODSlideShowShowsMoveFolders", false, "Move-folder buttons"),
                       b("showsNavigationToolbar", "ODSlideShowShowsNavigationToolbar", false, "Navigation toolbar"),
                       b("showsInFullScreen", "ODSlideShowShowsInFullScreen", true, "Full screen"),
                       b("autohideToolbar", "ODSlideShowAutohideToolbar", true, "Hide the toolbar by itself"),
                       b("darkenAllScreens", "ODSlideShowDarkenAllScreens", true, "Darken the other screens"),
                       tPopUp("nextScreenImage", K::keyInteger, "ODSlideShowNextScreenImage", 0, "Second screen shows:",
                             {"Nothing", "The Next Image", "The Same Image", "A Random Image"}),
                       primary,
                       secondary,
                       tKeepsUnknown(tPopUp("keyboardBehaviour", K::keyInt32Object, "ODKeyboardBehaviour", 0,
                                          "Digit keys:", kTablesDigitKeys)),
                       b("sortsFolderSeparately", "ODSlideShowSortFolderSeparately", false, "Sort by folder first"),
                       b("trashSidecardAndRAW", "ODSlideshowTrashSidecardAndRAW", false,
                         "Trash companion files with the slide"),
                   },
                   {}});
  // The colour starts as null and the size as 12 points of a range from 1 to 512, with one decimal
  // allowed. The tags themselves aren't a setting of this table: the button's action leads to
  // them.
  panes.push_back({"ODPreferencesSlideShowMetadataContainer", "Metadata",
                   {
                       tColour("metadataColor", "ODSlideShowMetadataColor", "Colour:"),
                       tNumber("metadataFontSize", K::keyNumberObject, "ODSlideShowMetadataFontSize",
                              PropertyValue(std::int64_t(12)), "Size:", 1, 512, 1),
                       b("showsMetadataOnSlide", "ODSlideShowShowsMetadataOnSlide", false, "Metadata on the slide"),
                       b("metadataWithNewLine", "ODSlideMetadataOnSlideWithNewLine", true, "Each item on its own line"),
                   },
                   {{"defineMetadataList", "Metadata Tags…"}}});
  ODPaneSetting ignore = tText("ignoreList", "ODSlideshowIgnoreList", kTablesIgnoreList, "Extensions left out:");
  // The custom scale is a percentage with a lower limit of 0.1 and no upper one. It is enabled for
  // screenMode 3 and 7, so with the factory mode 0, "Fitted", the field starts disabled. The
  // factory of justify is 4, the "Centre" entry in a list that runs row by row from the top left.
  panes.push_back(
      {"ODPreferencesSlideShowMiscContainer", "Misc",
       {
           tFlag("allowsAppleRemoveControl", K::keyInt32Object, "ODSlideShowAllowsAppleRemoteControl", true,
                "Control a running show with the media keys"),
           tColour("backgroundColor", "ODSlideShowBackgroundColor", "Background:"),
           tPopUp("screenMode", K::keyInteger, "ODSlideShowScreenMode", 0, "Slides:",
                 {"Fitted", "Reduced to Fit", "Actual Size", "Custom Scale", "Filling the Screen", "Fitted Width",
                  "Fitted Height", "Custom Scale, Reduced Only"}),
           tWithPostfix(tEnabledWhen(tNumber("customScaleFactor", K::keyNumberObject, "ODSlideShowCustomScaleFactor",
                                          PropertyValue(100.0), "Custom scale:", 0.1, std::nullopt, 1),
                                   "screenMode", {3, 7}),
                       " %"),
           b("playsCorrespondingSoundFile", "ODSlideShowPlaysCorrespondingSoundFile", false,
             "Play the sound file of the same name"),
           ignore,
           tFolder("aliasFolderPath", K::folder, "ODSlideShowAliasFolderPath", "Links go to:"),
           b("tiledDisplay", "ODSlideshowTiledDisplay", false, "Tile the slide"),
           b("bsplineInterpolation", "ODSlideshowBSplineInterpolation", false, "B-spline interpolation"),
           tPopUp("convert3DMode", K::keyInteger, "ODSlideshowConvert3DMode", 0, "Stereo images:",
                 {"As They Are", "1080p Frame Packing", "Interleaved", "Half Side by Side"}),
           tWithPostfix(tNumber("movieSteps", K::keyInteger, "ODSlideshowAdvanceSeconds", PropertyValue(std::int64_t(1)),
                              "Movie step:", 1, 3600),
                       " s"),
           tNumber("subfolderDepth", K::keyInteger, "ODConvertAndModifyFoldersDepth", PropertyValue(std::int64_t(3)),
                  "Subfolder depth:", 0, 99),
           tPopUp("justify", K::keyInteger, "ODSlideshowJustify", 4, "Small slides at:",
                 {"Top Left", "Top Centre", "Top Right", "Middle Left", "Centre", "Middle Right", "Bottom Left",
                  "Bottom Centre", "Bottom Right"}),
           b("resolveAliases", "ODSlideshowResolveAliases", true, "Follow links"),
           b("loopGIFAnimations", "ODSlideshowLoopGIFAnimations", false, "Loop GIF animations"),
       },
       {}});
  // The quality menu is numbered by position and isn't sorted by quality: the factory 4 is
  // "Normal", while 2 is "Minimum". Sorting the entries would silently give kept numbers another
  // meaning. Width and height are limited separately to 1 to 2000, and nothing here ties them to a
  // fixed ratio.
  panes.push_back({"ODPreferencesSlideShowExportToMovieContainer", "Movie Export",
                   {
                       tNumber("exportSizeWidth", K::keyInteger, "ODSlideShowExportMovieSizeWidth",
                              PropertyValue(std::int64_t(640)), "Width:", 1, 2000),
                       tNumber("exportSizeHeight", K::keyInteger, "ODSlideShowExportMovieSizeHeight",
                              PropertyValue(std::int64_t(480)), "Height:", 1, 2000),
                       tPopUp("exportCompressionKind", K::keyInteger, "ODSlideShowExportMovieCompression", 4, "Quality:",
                             {"Lossless", "Maximum", "Minimum", "Low", "Normal", "High"}),
                       b("exportEndTransitionToBlack", "ODSlideShowExportEndTransitionToBlackFrame", true,
                         "End with a fade to black"),
                       tFolder("exportSoundFilePath", K::folder, "ODSlideShowExportSoundPath", "Sound track:",
                              ODChooserKind::soundFile),
                   },
                   {}});
}

// ---- Linked settings ----------------------------------------------------------------------

bool setLinkedPaneValue(const ODPaneDescription& pane, ODPaneValues& values, const std::string& property,
                        const PropertyValue& value, const ODPaneStores& stores) {
  // An unknown property is refused before the values or the store are touched. The recursive calls
  // for dependents pass through here too, so a dependent that isn't in this pane is left alone.
  const ODPaneSetting* setting = settingNamed(pane, property);
  if (!setting) return false;
  const bool linked = property == "repeatsSlideShow" || property == "darkenAllScreens" || property == "showsInFullScreen";
  // Settings without dependents, and linked names whose kind isn't keyBool, take the ordinary
  // path, and its result is returned unchanged.
  if (!linked || setting->kind != K::keyBool) return setPaneValue(pane, values, property, value);
  const bool on = tTruthOf(value);
  auto it = values.find(property);
  // Setting the state it already has must do nothing, not just to save work. A second "off" would
  // otherwise stash the dependents again, after they were cleared, and lose the values kept from
  // the first. A property with no value yet counts as changed.
  if (it != values.end() && tTruthOf(it->second) == on) return false;
  ODTemporaryUserDefaults* store = stores.store;
  // Keeps the dependent's present value in the store and has to run before the dependent is
  // cleared. A dependent without a value is kept as null, which takeBack later treats as nothing
  // to restore. Without a store nothing is kept: switching off still clears the dependents, and
  // switching on leaves them as they are.
  const auto stash = [&](const char* dependent, const char* key) {
    if (store) store->setObject(values.count(dependent) ? values[dependent] : PropertyValue(), key);
  };
  // Brings a dependent back to the value kept by stash. With remove set, the kept value is used
  // once and then dropped. That is for keys that exist just to hold it; where the key is the
  // dependent's own settings key, remove is false, because dropping it would delete the setting
  // itself.
  const auto takeBack = [&](const char* dependent, const char* key, bool remove) {
    if (!store) return;
    // The window's own copy: a value removed there stays removed until OK.
    const PropertyValue kept = store->permanentObjectForKey(key);
    if (kept.isNull()) return;
    const PropertyValue copy = kept;
    if (remove) store->setObject(PropertyValue(), key);
    // Goes through the linked setter so that a dependent with links of its own restores them as
    // well: bringing back darkenAllScreens also brings back nextScreenImage. The links run one
    // way, from full screen to darkening to the second screen's image, so the recursion ends.
    setLinkedPaneValue(pane, values, dependent, copy, stores);
  };
  // Written before the dependents are handled and normalised to a bool, so a given 1 is held as
  // true.
  values[property] = PropertyValue(on);
  if (property == "repeatsSlideShow") {
    if (!on) {
      stash("reloadsSlideShow", "ODSlideShowShowReloadBeforeLoop");
      setPaneValue(pane, values, "reloadsSlideShow", PropertyValue(false));
    } else {
      takeBack("reloadsSlideShow", "ODSlideShowShowReloadBeforeLoop", true);
    }
  } else if (property == "darkenAllScreens") {
    // Example: nextScreenImage is 2, "The Same Image". Switching darkening off keeps the 2 and
    // sets 0, "Nothing". Switching it on again reads the 2, empties the key and sets the image
    // choice back to 2.
    if (!on) {
      stash("nextScreenImage", "ODSlideShowShowNextImageOnSecondValue");
      setPaneValue(pane, values, "nextScreenImage", PropertyValue(std::int64_t(0)));
    } else {
      takeBack("nextScreenImage", "ODSlideShowShowNextImageOnSecondValue", true);
    }
  } else {
    // Both values are stashed before either is cleared. Clearing darkenAllScreens goes through the
    // linked setter, so the choice for the second screen is kept and reset too. If darkening was
    // already off, that call returns early and the image choice kept earlier survives.
    if (!on) {
      stash("darkenAllScreens", "ODSlideShowDarkenAllScreens");
      stash("autohideToolbar", "ODSlideShowAutohideToolbar");
      setLinkedPaneValue(pane, values, "darkenAllScreens", PropertyValue(false), stores);
      setPaneValue(pane, values, "autohideToolbar", PropertyValue(false));
    } else {
      // These keys are the settings' own, hence no removal. A dependent that was off before full
      // screen ended was kept as false and so stays off; returning to full screen doesn't switch
      // on what the user had switched off.
      takeBack("darkenAllScreens", "ODSlideShowDarkenAllScreens", false);
      takeBack("autohideToolbar", "ODSlideShowAutohideToolbar", false);
    }
  }
  // Reports that the switch itself changed, whatever became of its dependents. A caller showing
  // the pane has to refresh the dependents as well, since they may have changed in the same call.
  return true;
}

// ---- Preview tabs ---------------------------------------------------------------------------

std::optional<std::string> previewTabName(std::int64_t identifier) {
  // The names come from the user defaults class, and an identifier missing there gives no name.
  // previewTabsFromValue uses this as its test for a known tab, so a stored tab without a name is
  // dropped.
  const auto& names = ODUserDefaults::browserAdditionalTabNames();
  auto it = names.find(identifier);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// The order is the order of the tabs. Tabs 1, 3 and 5 start in use, the others are listed but off.
// This list is also the fallback whenever a stored one yields no tab.
std::vector<ODPreviewTab> factoryPreviewTabs() {
  return {{1, true}, {2, false}, {3, true}, {4, false}, {5, true}, {6, false}, {7, false}};
}

// Reads the stored order and flags, skipping bad entries one at a time so that a single damaged
// one doesn't cost the user the rest. Tabs absent from the stored list aren't added. The factory
// list is returned if the value isn't an array or if no entry survives.
std::vector<ODPreviewTab> previewTabsFromValue(const PropertyValue& stored) {
  std::vector<ODPreviewTab> tabs;
  const PropertyValue::Array* list = stored.asArray();
  if (!list) return factoryPreviewTabs();
  for (const PropertyValue& entry : *list) {
    const ODOrderedDictionary* d = entry.asDictionary();
    if (!d) continue;
    const PropertyValue* id = d->objectForKey("ID");
    // The identifier must be a number. Without this test, text or a bool would pass through
    // tIntegerOf and turn into 0 or 1, and 1 is a real tab.
    if (!id || !(id->asInteger() || id->asReal())) continue;
    const std::int64_t identifier = tIntegerOf(*id);
    if (!previewTabName(identifier)) continue;
    // The first entry for an identifier wins, with its position and its flag; later ones are
    // skipped. Each identifier thus appears once, which keeps moves and the choice of a first tab
    // unambiguous.
    if (std::any_of(tabs.begin(), tabs.end(), [&](const ODPreviewTab& t) { return t.identifier == identifier; }))
      continue;
    const PropertyValue* use = d->objectForKey("Use");
    // A missing "Use" entry counts as off.
    tabs.push_back({identifier, use && tTruthOf(*use)});
  }
  return tabs.empty() ? factoryPreviewTabs() : tabs;
}

// The counterpart of previewTabsFromValue: both use the keys "ID" and "Use", and the array order
// carries the tab order. An empty list is written as an empty array, which reads back as the
// factory tabs.
PropertyValue previewTabsValue(const std::vector<ODPreviewTab>& tabs) {
  PropertyValue::Array list;
  for (const ODPreviewTab& t : tabs) {
    auto d = ODOrderedDictionary::dictionary();
    d->setObject(PropertyValue(t.identifier), "ID");
    d->setObject(PropertyValue(t.use), "Use");
    list.emplace_back(PropertyValue::Dictionary(std::move(d)));
  }
  return PropertyValue(std::move(list));
}

// Moves the dragged rows as one block to the gap dropRow, where 0 is before the first row and the
// size is after the last. Returns the block's new first row and its length, so the caller can
// select it, or nothing if the list is unchanged. Example: with A B C D E, dragging rows 1 and 3
// to gap 4 gives A C B D E and returns 2 and 2.
std::optional<std::pair<std::size_t, std::size_t>> moveTabs(std::vector<ODPreviewTab>& tabs,
                                                            std::vector<std::size_t> dragged, std::size_t dropRow) {
  // Sorting comes first because the steps after it rely on it: unique drops equal neighbours only,
  // front() must be the lowest row, and the rows are erased from the highest down. It also makes
  // the block keep the order of the table, not that of the selection.
  std::sort(dragged.begin(), dragged.end());
  dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
  // Rows past the end are dropped and the gap is limited to the end, so the indexing and the
  // iterators below stay within the list.
  dragged.erase(std::remove_if(dragged.begin(), dragged.end(), [&](std::size_t r) { return r >= tabs.size(); }),
                dragged.end());
  dropRow = std::min(dropRow, tabs.size());
  // The emptiness test has to come first, since front() needs an element. The gaps just before and
  // just after a row both border it, so row 2 dropped at gap 2 or 3 would stay where it is.
  if (dragged.empty() || dragged.front() == dropRow || dragged.front() + 1 == dropRow) return std::nullopt;
  std::vector<ODPreviewTab> block;
  std::size_t below = 0;
  for (std::size_t r : dragged) {
    block.push_back(tabs[r]);
    // Counts the dragged rows above the gap. Each of them shifts the gap up by one once it is
    // removed.
    if (r < dropRow) ++below;
  }
  // Erased from the highest row down, so the indexes still to be erased stay valid. The block was
  // copied beforehand for the same reason.
  for (auto r = dragged.rbegin(); r != dragged.rend(); ++r) tabs.erase(tabs.begin() + std::ptrdiff_t(*r));
  // The gap was given for the list before the removal. In the example, both rows lie above gap 4,
  // so the block goes in at 4 - 2 = 2. The count can't exceed dropRow, because just distinct rows
  // below that number are counted, so the subtraction can't wrap.
  const std::size_t at = dropRow - below;
  tabs.insert(tabs.begin() + std::ptrdiff_t(at), block.begin(), block.end());
  return std::pair<std::size_t, std::size_t>{at, block.size()};
}

// Offers 0 first, for no particular tab, then the tabs in use in their present order. The factory
// tabs give 0, 1, 3, 5. The result is never empty, and it has to be computed again after a tab is
// moved or switched.
std::vector<std::int64_t> firstTabChoices(const std::vector<ODPreviewTab>& tabs) {
  std::vector<std::int64_t> choices{0};
  for (const ODPreviewTab& t : tabs)
    if (t.use) choices.push_back(t.identifier);
  return choices;
}

// Falls back to 0 when the chosen tab is switched off or absent. With the factory tabs, 3 stays 3
// and 2 becomes 0.
std::int64_t validFirstTab(const std::vector<ODPreviewTab>& tabs, std::int64_t identifier) {
  const std::vector<std::int64_t> choices = firstTabChoices(tabs);
  return std::find(choices.begin(), choices.end(), identifier) != choices.end() ? identifier : 0;
}

// ---- Move folders --------------------------------------------------------------------------

std::string moveFolderSlotLabel(int slot) { return ODMoveFoldersController::shortcutKeyText(slot); }

// The path must lead to an existing directory in which the user may write. stat follows symbolic
// links, so a link to a folder is accepted, while a broken link fails. The empty path, meaning no
// folder chosen, is refused without asking the system.
bool isUsableMoveFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

// ---- Transitions ---------------------------------------------------------------------------

std::set<std::size_t> transitionSetFromValue(const PropertyValue& stored) {
  // The full set is prepared first because it is the answer whenever the stored value can't be
  // used: no data, an archive that can't be read, or a range out of bounds. A readable set without
  // ranges is different and gives an empty selection.
  std::set<std::size_t> all;
  for (std::size_t i = 0; i < kODSlideTransitionCount; ++i) all.insert(i);
  const PropertyValue::Data* data = stored.asData();
  if (!data) return all;
  auto set = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedIndexSet>(*data);
  if (!set) return all;
  std::set<std::size_t> selected;
  for (const ArchivedIndexSet::Range& r : set->ranges) {
    // A location or length above 2^32 is taken as a sign of a damaged archive, and the whole value
    // is given up, including ranges already read. A range that merely starts past the table passes
    // this test and adds nothing, because the loop below ends at once.
    if (r.length > (std::uint64_t(1) << 32) || r.location > (std::uint64_t(1) << 32)) return all;
    // Only the table's indexes are looked at, however long the range.
    for (std::uint64_t i = r.location; i < kODSlideTransitionCount && i - r.location < r.length; ++i)
      selected.insert(std::size_t(i));
  }
  return selected;
}

// Joins neighbouring indexes into ranges, the form transitionSetFromValue reads: 0, 1, 2 and 5
// become a range of 3 from 0 and a range of 1 from 5. An empty selection is archived as a set
// without ranges, not as a missing value, which would read back as all transitions.
PropertyValue transitionSetValue(const std::set<std::size_t>& selected) {
  ArchivedIndexSet set;
  for (std::size_t i : selected) {
    // The end of the last range is one past its last index, so equality means that i follows
    // directly. This works because std::set delivers its elements in ascending order and without
    // duplicates; the test for an empty list guards the calls to back().
    if (!set.ranges.empty() && set.ranges.back().location + set.ranges.back().length == i)
      ++set.ranges.back().length;
    else
      set.ranges.push_back({i, 1});
  }
  return PropertyValue(KeyedArchiver::archivedDataWithRootObject(set));
}

// A higher speed gives a shorter duration: 1 gives 4.5 and 5 gives 0.5. From 5.4 upwards the
// result stays at 0.1, so it can't reach zero or become negative. The order of the arguments also
// matters for NaN, since std::max returns the first one when the comparison fails, here 0.1.
double transitionDuration(double speed) { return std::max(0.1, 5.5 - speed); }

}  // namespace od
