/*
 * Saves the catalog settings as an XML property list and reads them back, using one table that
 * ties each file key to a number in the parameter record or to a user default. Saving and loading
 * both walk this table, so one new row makes a setting travel both ways. A file that cannot be
 * saved or read is named to the user in an alert. Besides this, one function moves matching
 * catalog colours apart in the record, and another fetches an application's creator code.
 */
#include "Backend/Shared/Batch/CatalogSettingsFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

/// One key of the file: a parameter-record number, an integer default or a default's
/// object.
struct CatalogSettingKey {
  // The exact spelling is part of the file format: a key changed here is no longer found in files
  // saved earlier, and loading them would keep the current value.
  const char* key;
  SInt32 (*get)(const T_ParameterRec*);
  // get and set are either both given or both null. Null marks a row kept in the user defaults,
  // and such a row must have a defaultKey.
  void (*set)(T_ParameterRec*, SInt32);
  const char* defaultKey;
  // True for a default that is read and written as a number; otherwise the default's object is
  // stored as it is.
  bool integerDefault;
};

// Pastes Name behind getParam and setParam, so KatalogWidth needs both getParamKatalogWidth and
// setParamKatalogWidth. The lambdas capture nothing, which lets them convert to the plain function
// pointers of the row.
#define OD_PARAM(key, Name) \
  {key, [](const T_ParameterRec* p) { return SInt32(getParam##Name(p)); }, \
   [](T_ParameterRec* p, SInt32 v) { setParam##Name(p, v); }, nullptr, false}
#define OD_OBJECT(key, defaultKey) {key, nullptr, nullptr, defaultKey, false}

const CatalogSettingKey kCatalogSettingKeys[] = {
    {"backgroundImage", nullptr, nullptr, "ODHTMLKatalogBackgroundImage", true},
    OD_OBJECT("fontName", "ODCatalogFontName"),
    OD_PARAM("fontSize", KatalogFontSize),
    OD_PARAM("colorDepth", KatalogColorDepth),
    OD_PARAM("colorPalette", KatalogColorPalette),
    OD_PARAM("width", KatalogWidth),
    OD_PARAM("height", KatalogHeight),
    OD_PARAM("horizontal", KatalogXAnz),
    OD_PARAM("vertical", KatalogYAnz),
    OD_PARAM("small", CatalogSmall),
    OD_PARAM("thumbnailWidth", KatalogThumbWidth),
    OD_PARAM("thumbnailHeight", KatalogThumbHeight),
    OD_PARAM("fileSize", KatalogDisplayFileSize),
    OD_PARAM("displayName", KatalogDisplayName),
    OD_PARAM("displayDimension", KatalogDisplayDimension),
    OD_PARAM("displayWithExtension", KatalogDisplayNameWithExtension),
    OD_PARAM("displayWithPath", KatalogDisplayNameWithPath),
    OD_PARAM("thumbnailSquare", KatalogThumbMakeSquare),
    OD_PARAM("thumbnailFrame", KatalogThumbFrame),
    OD_PARAM("displyIPTCCatption", KatalogDisplayIPTCCaption),
    OD_PARAM("thumbnailSharpen", KatalogThumbSharpen),
    OD_OBJECT("name", "ODKatalogHTMLNameStr"),
    OD_PARAM("thumbnailFormat", HtmlKatalogThumbnailformat),
    OD_PARAM("frame", KatalogFrame),
    OD_PARAM("tabs", KatalogTabs),
    OD_PARAM("inOneRow", KatalogInOneRow),
    OD_PARAM("createImagesFolder", CreateImagesFolder),
    OD_PARAM("lowercase", HtmlKatalogLowercase),
    OD_PARAM("linkThumbsToImages", LinkThumbsToImages),
    OD_PARAM("correctExtension", KatalogCorrectExtension),
    OD_PARAM("lineEnds", KatalogLineEnds),
    OD_PARAM("openKind", HtmlImagesOpenKind),
    OD_OBJECT("target", "ODCatalogTarget"),
    OD_PARAM("addALink", AddALink),
    OD_PARAM("addVLink", AddVLink),
    OD_PARAM("addLink", AddLink),
    OD_OBJECT("path1", "ODCatalogPath1"),
    OD_OBJECT("path2", "ODCatalogPath2"),
    OD_PARAM("aliasAlign", HtmlThumbAliasAlign),
    OD_OBJECT("title", "ODCatalogTitle"),
    OD_PARAM("borderWidth", HtmlBorderWidth),
    OD_OBJECT("charset", "ODCatalogCharset"),
    OD_PARAM("setBounds", KatalogNewWindowSetBounds),
    OD_PARAM("robots", HtmlRobots),
    OD_OBJECT("author", "ODHTMLAutorStr"),
    OD_OBJECT("description", "ODHTMLDescriptionStr"),
    OD_OBJECT("language", "ODHTMLLanguageStr"),
    OD_OBJECT("keywords", "ODHTMLKeywordStr"),
    OD_PARAM("nameOnlyOnSubpage", ShowNameOnlyOnSubpage),
    OD_PARAM("otherOnlyOnSubpage", ShowOtherOnlyOnSubpage),
    OD_OBJECT("destinationFormat", "ODKatalogDestFormatNameStr"),
    OD_OBJECT("body", "ODHTMLBody"),
    OD_OBJECT("afterBody", "ODHTMLAfterBody"),
    OD_OBJECT("beforeBody", "ODHTMLBeforeBody"),
    OD_OBJECT("afterBodySub", "ODHTMLAfterBodySub"),
    OD_OBJECT("beforeBodySub", "ODHTMLBeforeBodySub"),
    OD_OBJECT("head", "ODHTMLHead"),
    OD_PARAM("navigationKind", NavigationKind),
    OD_OBJECT("helpTagThumbnail", "ODCatalogHelpTagClickThumbnail"),
    OD_OBJECT("helpTagImage", "ODCatalogHelpTagClickImage"),
    OD_OBJECT("helpTagImage2", "ODCatalogHelpTagClickNextImage"),
};

#undef OD_PARAM
#undef OD_OBJECT

void alertAboutSettingsFile(ODBContextManager* context, const char* pattern, const FSRef* file) {
  std::string text = getLocalizedString(pattern);
  const std::size_t at = text.find("%@");
  // Only the first placeholder is filled in; a translation without one is shown unchanged.
  if (at != std::string::npos) text.replace(at, 2, std::filesystem::path(POSIXPathOfFSRef(file)).filename().string());
  reportMessageByMode(*context, text, kReportByAlert);
}

/// A number of the file as an integer: a real is cut toward zero, a boolean is 0 or 1.
bool settingNumber(const PropertyValue* value, std::int64_t* out) {
  if (!value) return false;
  if (const std::int64_t* i = value->asInteger()) {
    *out = *i;
    return true;
  }
  if (const double* r = value->asReal()) {
    // Written as a negated range so that NaN is refused as well. Inside it, 2.9 becomes 2 and -2.9
    // becomes -2.
    if (!(*r > -2147483648.0 && *r < 2147483648.0)) return false;
    *out = std::int64_t(*r);
    return true;
  }
  if (const bool* b = value->asBool()) {
    *out = *b ? 1 : 0;
    return true;
  }
  return false;
}

// Spreads 8 bits over 16: 255 times 257 is 65535, so full intensity stays full, and 0 stays 0.
RGBColor rgb8(int r, int g, int b) { return RGBColor{UInt16(r * 257), UInt16(g * 257), UInt16(b * 257)}; }
bool sameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

void saveCatalogSettingsFile(ODBContextManager* context, const FSRef* file) {
  if (!context || !file) return;
  const T_ParameterRec* p = context->paramPtr();
  ODUserDefaultsStore* d = context->stdUserDefaults();
  if (!p || !d) return;
  auto settings = ODOrderedDictionary::dictionary();
  for (const CatalogSettingKey& k : kCatalogSettingKeys) {
    if (k.get) {
      settings->setObject(PropertyValue(std::int64_t(k.get(p))), k.key);
    } else if (k.integerDefault) {
      settings->setObject(PropertyValue(std::int64_t(d->integerForKey(k.defaultKey))), k.key);
    } else {
      PropertyValue value = d->objectForKey(k.defaultKey);
      // A default that is not set leaves its key out of the file, and loading that file then
      // leaves the default alone.
      if (!value.isNull()) settings->setObject(std::move(value), k.key);
    }
  }
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(settings), PropertyListFormat::xml);
  // The file may not be there yet: its folder and name from its path.
  const std::filesystem::path path(POSIXPathOfFSRef(file));
  const std::string name = path.filename().string();
  FSRef parent{};
  bool isFolder = false;
  FSIORefNum fork = 0;
  // Each condition guards the next: no file is created unless there are bytes, a name and an
  // existing parent folder.
  bool written = !bytes.empty() && !name.empty() &&
                 FSRefFromPOSIXPath(path.parent_path().string(), &parent, &isFolder) == noErr && isFolder &&
                 createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("KATI"), &fork, false,
                                       &parent, kReportToBatch);
  if (written) {
    UInt32 done = 0;
    // A short write counts as a failure, and so does an error on closing. The fork is given back
    // on both paths, by closing or by abandoning it.
    written = FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &done) == noErr &&
              done == bytes.size();
    if (written)
      written = FSCloseFork(fork) == noErr;
    else
      FSAbandonFork(fork);
  }
  if (!written) alertAboutSettingsFile(context, "The catalog settings \"%@\" could not be saved.", file);
}

// Nothing is changed until the file has been parsed as a dictionary. After that each key stands
// alone: a missing one, or a numeric setting without a usable number, keeps its current value, and
// keys outside the table are ignored.
bool loadCatalogSettingsFile(ODBContextManager* context, const FSRef* file) {
  if (!context || !file) return false;
  T_ParameterRec* p = context->paramPtr();
  ODUserDefaultsStore* d = context->stdUserDefaults();
  if (!p || !d) return false;
  void* block = nullptr;
  UInt32 length = 0;
  std::optional<PropertyValue> list;
  if (readWholeDataFork(file, &block, &length) == noErr && block)
    list = propertyListFromData(static_cast<const std::uint8_t*>(block), length);
  // Reached on failure too, so the block is released whether or not it could be parsed.
  freeSizedBlock(&block);
  const ODOrderedDictionary* settings = list ? list->asDictionary() : nullptr;
  if (!settings) {
    alertAboutSettingsFile(context, "The catalog settings \"%@\" could not be read.", file);
    return false;
  }
  for (const CatalogSettingKey& k : kCatalogSettingKeys) {
    const PropertyValue* value = settings->objectForKey(k.key);
    std::int64_t number = 0;
    if (k.set) {
      k.set(p, settingNumber(value, &number) ? SInt32(number) : k.get(p));
    } else if (k.integerDefault) {
      d->setInteger(settingNumber(value, &number) ? number : d->integerForKey(k.defaultKey), k.defaultKey);
    } else if (value && !value->isNull()) {
      d->setObject(*value, k.defaultKey);
    }
  }
  return true;
}

// The order of the steps matters, since a later one can change the picture colour that the earlier
// ones compared with. The result is 1 in every case, even without a parameter record.
int separateCatalogColors(ODBContextManager* context) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return 1;
  const auto links = [p] {
    const RGBColor picture = getParamKatalogColorPicture(p);
    if (sameColor(getParamHtmlALink(p), picture)) setParamHtmlALink(p, rgb8(0, 255, 0));
    if (sameColor(getParamHtmlVLink(p), picture)) setParamHtmlVLink(p, rgb8(0, 0, 255));
  };
  links();
  if (sameColor(getParamKatalogThumbColor(p), getParamKatalogColorPicture(p))) setParamKatalogThumbColor(p, rgb8(0, 0, 0));
  // Still equal after the thumb colour was set to black means that the picture colour is black
  // too, so it gives way: black and black end as a black thumb colour and a white picture colour.
  if (sameColor(getParamKatalogThumbColor(p), getParamKatalogColorPicture(p)))
    setParamKatalogColorPicture(p, rgb8(255, 255, 255));
  // Repeated because the picture colour may just have turned white: a white link colour passed the
  // first check and would match now.
  links();
  return 1;
}

// *code is written only on success, so a value the caller put there survives a failure.
bool readApplicationCreatorCode(OSType* code, const FSRef* application) {
  if (!code || !application) return false;
  // A program's creator is in its file information, a package's in its package
  // information; an application without one has none to give.
  bool isApplication = false;
  OSType creator = 0;
  if (getApplicationKindInfo(application, &isApplication, nullptr, nullptr, &creator) != noErr || !isApplication ||
      creator == 0)
    return false;
  *code = creator;
  return true;
}

}  // namespace od
