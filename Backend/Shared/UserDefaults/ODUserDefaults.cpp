/*
 * Builds the default preferences, registers them with the standard store and reads single
 * preferences with a fallback. The rows of a definition file are expanded into two constant
 * tables, and valueOf turns each row's text into a typed value when the dictionary is built;
 * numbered keys for pens, notes and save formats are added by loops. The finished dictionary is
 * cached behind a mutex and rebuilt when the localised texts of the main table differ from those
 * it was built with. Callers who ask for the defaults get a copy, while registration uses the
 * cached one directly.
 */
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Font seams: the interface's font system will answer these; until then the fixed
// family and size of the default desktop font.
std::string userFontFamily(double /*size*/) { return "DejaVu Sans"; }
std::int64_t labelFontSize() { return 10; }

// Says how a row's text becomes a value; valueOf has a case for each kind. The definition file's
// rows name these enumerators through the macros, so a renamed enumerator must be renamed there
// too.
enum class Kind {
  flag, integer, unsignedInteger, int32, real, text, localised, label,
  fontFamily, fontSize, colour, namedColour, indexSet, computed
};

// The value stays text until the dictionary is built. For some kinds it is a name to look up, not
// the value itself: a colour name, a label number or the name of a rule in computedValue.
struct Entry {
  Kind kind;
  const char* key;
  const char* value;
  bool readByCore;
};

// The definition file is included twice, and each time one of its two macros expands to nothing.
// This pass keeps the general rows and the next one the save-option rows. Undefining both
// afterwards lets the second pass define them anew.
constexpr Entry kTable[] = {
#define OD_DEFAULT(kind, key, value, core) {Kind::kind, key, value, core},
#define OD_SAVE_OPTION_DEFAULT(dialog, kind, key, value)
#include "Backend/Shared/UserDefaults/RegisteredDefaults.def"
#undef OD_SAVE_OPTION_DEFAULT
#undef OD_DEFAULT
};

// The dialog name is the macro argument turned into a string, so it is spelled exactly as in the
// definition file.
struct SaveOptionEntry {
  const char* dialog;
  Kind kind;
  const char* key;
  const char* value;
};

constexpr SaveOptionEntry kSaveOptionTable[] = {
#define OD_DEFAULT(kind, key, value, core)
#define OD_SAVE_OPTION_DEFAULT(dialog, kind, key, value) {#dialog, Kind::kind, key, value},
#include "Backend/Shared/UserDefaults/RegisteredDefaults.def"
#undef OD_SAVE_OPTION_DEFAULT
#undef OD_DEFAULT
};

// Save formats registered as active: PICT, TIFF, GIF, BMP, JPEG, Photoshop,
// QuickTime movie, PNG, JPEG 2000, PDF and the native document format.
constexpr int kActiveSaveFormats[] = {1, 3, 4, 9, 11, 12, 15, 26, 69, 73, 91};
constexpr double kHPGLPenWidths[8] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.2, 1.2, 1.2};

// Reads numbers separated by spaces, with a point as decimal sign in any locale. It stops at the
// first text that isn't a number and returns what came before: "1 x 3" gives just 1. Callers
// therefore check the count.
std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    double v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (r.ec != std::errc()) break;
    out.push_back(v);
    i = static_cast<std::size_t>(r.ptr - text.data());
  }
  return out;
}

PropertyValue archived(const ArchivableObject& object) {
  return PropertyValue(KeyedArchiver::archivedDataWithRootObject(object));
}

// A name without a branch here gives black.
std::shared_ptr<ArchivedColor> namedColour(std::string_view name) {
  if (name == "white") return ArchivedColor::whiteColor();
  if (name == "grey") return ArchivedColor::grayColor();
  if (name == "yellow") return ArchivedColor::yellowColor();
  return ArchivedColor::blackColor();
}

// Ties the rule names used in the table to the functions that compute them. The match is exact,
// and an unknown name gives a null value, so a new rule needs both a row and a branch.
PropertyValue computedValue(std::string_view name) {
  if (name == "browserDefaultDisplayMode") return PropertyValue(ODUserDefaults::browserDefaultDisplayMode());
  if (name == "browserDefaultShowHiddenFilesAndFoldersValue")
    return PropertyValue(ODUserDefaults::browserDefaultShowHiddenFilesAndFoldersValue());
  if (name == "browserDefaultAutomaticVolumesDiscoveryValue")
    return PropertyValue(ODUserDefaults::browserDefaultAutomaticVolumesDiscoveryValue());
  if (name == "browserDefaultUsedTab") return PropertyValue(ODUserDefaults::browserDefaultUsedTab());
  if (name == "slideShowDefaultScreenMode") return PropertyValue(ODUserDefaults::slideShowDefaultScreenMode());
  if (name == "slideShowDefaultChangePictureMode")
    return PropertyValue(ODUserDefaults::slideShowDefaultChangePictureMode());
  if (name == "slideShowDefaultCustomScaleFactor")
    return PropertyValue(ODUserDefaults::slideShowDefaultCustomScaleFactor());
  if (name == "slideShowShowsInFullScreenDefaultValue")
    return PropertyValue(ODUserDefaults::slideShowShowsInFullScreenDefaultValue());
  if (name == "slideShowDarkenAllScreensDefaultValue")
    return PropertyValue(ODUserDefaults::slideShowDarkenAllScreensDefaultValue());
  if (name == "slideShowShowsMetadataOnSlideDefaultValue")
    return PropertyValue(ODUserDefaults::slideShowShowsMetadataOnSlideDefaultValue());
  if (name == "slideShowPlaysCorrespondingSoundFile")
    return PropertyValue(ODUserDefaults::slideShowPlaysCorrespondingSoundFile());
  if (name == "slideShowDefaultBackgroundColor") return archived(*ODUserDefaults::slideShowDefaultBackgroundColor());
  if (name == "slideShowDefaultMetadataColor") return archived(*ODUserDefaults::slideShowDefaultMetadataColor());
  if (name == "gradientDefaultFromColor") return archived(*ODUserDefaults::gradientDefaultFromColor());
  if (name == "gradientDefaultToColor") return archived(*ODUserDefaults::gradientDefaultToColor());
  return PropertyValue();
}

// The text must not be null. Malformed text raises no error: a number that can't be parsed becomes
// 0, and a colour or index set with the wrong count of numbers becomes a null value.
PropertyValue valueOf(Kind kind, const char* text) {
  const std::string_view v(text);
  switch (kind) {
    case Kind::flag:
      // Only the exact text "YES" is true; "yes" or "1" would give false.
      return PropertyValue(v == "YES");
    case Kind::integer:
    case Kind::unsignedInteger:
    // The three integer kinds share one path and all end up as 64-bit values.
    case Kind::int32: {
      std::int64_t i = 0;
      std::from_chars(v.data(), v.data() + v.size(), i);
      return PropertyValue(i);
    }
    case Kind::real: {
      double d = 0;
      std::from_chars(v.data(), v.data() + v.size(), d);
      return PropertyValue(d);
    }
    case Kind::text:
      return PropertyValue(std::string(v));
    case Kind::localised:
      return PropertyValue(getLocalizedString(v));
    case Kind::label:
      // atoi needs the terminated string, hence `text` and not the view.
      return PropertyValue(getGeneralLabel(std::atoi(text)));
    case Kind::fontFamily:
      return PropertyValue(userFontFamily(0));
    case Kind::fontSize:
      return PropertyValue(labelFontSize());
    case Kind::colour: {
      const auto c = numbers(v);
      // Needs exactly four components, as in "0 0 0 1".
      if (c.size() != 4) return PropertyValue();
      return archived(*ArchivedColor::colorWithCalibratedRed(c[0], c[1], c[2], c[3]));
    }
    case Kind::namedColour:
      return archived(*namedColour(v));
    case Kind::indexSet: {
      const auto r = numbers(v);
      if (r.size() != 2) return PropertyValue();
      return archived(*ArchivedIndexSet::indexSetWithIndexesInRange(static_cast<std::uint64_t>(r[0]),
                                                                    static_cast<std::uint64_t>(r[1])));
    }
    case Kind::computed:
      return computedValue(v);
  }
  return PropertyValue();
}

UserDefaults& standard() { return UserDefaults::standardUserDefaults(); }

}  // namespace

// Adds the rows of all dialogs; the overload below takes a single dialog's rows.
void addSaveOptionDialogDefaults(ODOrderedDictionary& defaults) {
  for (const auto& e : kSaveOptionTable) defaults.setObject(valueOf(e.kind, e.value), e.key);
}

// A dialog name that matches no row leaves the dictionary as it was.
void addSaveOptionDialogDefaults(ODOrderedDictionary& defaults, std::string_view dialog) {
  for (const auto& e : kSaveOptionTable)
    if (dialog == e.dialog) defaults.setObject(valueOf(e.kind, e.value), e.key);
}

namespace {

/// The registered defaults built from the tables and rules.
std::shared_ptr<ODOrderedDictionary> buildDefaultsToRegister() {
  auto defaults = ODOrderedDictionary::dictionaryWithCapacity(250);
  for (const auto& e : kTable) defaults->setObject(valueOf(e.kind, e.value), e.key);
  addSaveOptionDialogDefaults(*defaults);

  // Archived once and set for all eight pens.
  const PropertyValue black = archived(*ArchivedColor::colorWithCalibratedRed(0, 0, 0, 1));
  // Pens count from 0 here and in their keys, matching the indexes of the width array.
  for (int pen = 0; pen < 8; ++pen) {
    defaults->setObject(PropertyValue(kHPGLPenWidths[pen]), ODUserDefaults::keyForHPGLPenWidth(pen));
    defaults->setObject(black, ODUserDefaults::keyForHPGLPenColor(pen));
  }
  for (int n = 1; n <= 27; ++n) defaults->setObject(PropertyValue(false), "ODNoteDonShow_" + std::to_string(n));
  for (int i = 1; i <= 92; ++i) {
    std::string extension = getDefaultSaveFormatExtension(i);
    // Lowers only A to Z, independent of the locale: "TIF" becomes "tif".
    for (char& c : extension)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    defaults->setObject(PropertyValue(extension), "ODSaveFormatExtension_" + std::to_string(i));
    bool active = false;
    // A format is active when its number is in the list: 3 is, 2 isn't.
    for (int a : kActiveSaveFormats) active = active || a == i;
    defaults->setObject(PropertyValue(active), "ODSaveFormatActive_" + std::to_string(i));
  }
  return defaults;
}

/// The table's texts that the interface's language gives (its localised texts and
/// labels), in table order: the one part of the registered defaults that can change
/// while the program runs.
std::vector<std::string> languageTexts() {
  std::vector<std::string> texts;
  for (const auto& e : kTable)
    if (e.kind == Kind::localised || e.kind == Kind::label) {
      const PropertyValue value = valueOf(e.kind, e.value);
      // A value that isn't a string still adds an empty text, so positions stay aligned when two
      // lists are compared.
      texts.push_back(value.asString() ? *value.asString() : std::string());
    }
  return texts;
}

/// The registered defaults, built once and shared (never changed): every start of the
/// core asks for them twice (the user defaults over a fresh installation, then their
/// registration), and building them archives every colour and index set anew. Built
/// again when the language's texts are no longer those they hold.
std::shared_ptr<const ODOrderedDictionary> sharedDefaultsToRegister() {
  static std::mutex mutex;
  static std::shared_ptr<const ODOrderedDictionary> built;
  static std::vector<std::string> builtTexts;
  // Gathered on every call, before the lock, because comparing these texts is how a change of
  // language is noticed. They are also taken before building: if the language changes in between,
  // the stored texts no longer match at the next call and the dictionary is built again.
  std::vector<std::string> texts = languageTexts();
  {
    std::lock_guard lock(mutex);
    if (built && builtTexts == texts) return built;
  }
  // Built without holding the lock, so two threads may both build. Each returns its own complete
  // dictionary and the last one stored is kept.
  std::shared_ptr<const ODOrderedDictionary> fresh = buildDefaultsToRegister();
  std::lock_guard lock(mutex);
  // The dictionary and its texts are replaced under one lock, so a reader never pairs one with the
  // other's older state. Callers holding the previous dictionary keep it alive through their
  // pointer.
  built = fresh;
  builtTexts = std::move(texts);
  return fresh;
}

}  // namespace

std::shared_ptr<ODOrderedDictionary> ODUserDefaults::defaultsToRegister() {
  // Copied so that a caller can add or replace entries without changing the cached dictionary.
  return std::make_shared<ODOrderedDictionary>(*sharedDefaultsToRegister());
}

void ODUserDefaults::registerDefaults() { standard().registerDefaults(*sharedDefaultsToRegister()); }

// Lists tabs 1 to 7 with tabs 1, 3 and 5 in use. The array is made at the first call, and the
// returned reference stays valid from then on.
const PropertyValue::Array& ODUserDefaults::browserDefaultUsedTab() {
  static const PropertyValue::Array tabs = [] {
    PropertyValue::Array a;
    const bool used[7] = {true, false, true, false, true, false, false};
    for (int id = 1; id <= 7; ++id) {
      auto d = ODOrderedDictionary::dictionary();
      d->setObject(PropertyValue(id), "ID");
      d->setObject(PropertyValue(used[id - 1]), "Use");
      a.emplace_back(std::move(d));
    }
    return a;
  }();
  return tabs;
}

// Uses the same ids 1 to 7 as browserDefaultUsedTab. The names are localised at the first call and
// keep that language for the rest of the process.
const std::map<std::int64_t, std::string>& ODUserDefaults::browserAdditionalTabNames() {
  static const std::map<std::int64_t, std::string> names = {
      {1, getLocalizedString("EXIF")},    {2, getLocalizedString("XMP")}, {3, getLocalizedString("EXIFTool")},
      {4, getLocalizedString("Comment")}, {5, getLocalizedString("Map")}, {6, getLocalizedString("IPTC")},
      {7, getLocalizedString("Summary")},
  };
  return names;
}

// An opaque grey, lighter than the one the gradient ends with (0.306 against 0.161).
std::shared_ptr<ArchivedColor> ODUserDefaults::gradientDefaultFromColor() {
  return ArchivedColor::colorWithCalibratedRed(0.306, 0.306, 0.306, 1);
}
std::shared_ptr<ArchivedColor> ODUserDefaults::gradientDefaultToColor() {
  return ArchivedColor::colorWithCalibratedRed(0.161, 0.161, 0.161, 1);
}
std::shared_ptr<ArchivedColor> ODUserDefaults::slideShowDefaultBackgroundColor() { return ArchivedColor::blackColor(); }
std::shared_ptr<ArchivedColor> ODUserDefaults::slideShowDefaultMetadataColor() { return ArchivedColor::whiteColor(); }
std::shared_ptr<ArchivedColor> ODUserDefaults::slideShowDefaultFileNameColor() { return ArchivedColor::whiteColor(); }
std::string ODUserDefaults::slideShowDefaultFileNameFontFamily() { return userFontFamily(14); }

// Checking for null first separates a missing value from a stored false: the fallback applies only
// to the former.
bool ODUserDefaults::boolForKey(const std::string& key, bool defaultResult) {
  if (standard().objectForKey(key).isNull()) return defaultResult;
  return standard().boolForKey(key);
}

// As with the flags, a stored 0 is returned as 0 and doesn't trigger the fallback.
std::int64_t ODUserDefaults::integerForKey(const std::string& key, std::int64_t defaultResult) {
  if (standard().objectForKey(key).isNull()) return defaultResult;
  return standard().integerForKey(key);
}

int ODUserDefaults::textSize(int defaultResult) {
  return static_cast<int>(integerForKey("ODBrowserTextSizes", defaultResult));
}

// Caps Lock inverts the preference while it is on: with the setting true, the answer is then
// false. If the host supplies no modifier function, the preference is returned unchanged.
bool ODUserDefaults::antialias() {
  const bool value = boolForKey("ODAntialias", true);
  const auto& flags = hostServices().modifierFlags;
  const bool capsLock = flags && (flags() & kAlphaShiftKeyMask) != 0;
  return capsLock ? !value : value;
}

// For size 12 the settings 0 to 4 give 7, 10, 12, 14 and 16. Any other setting leaves the size
// alone.
double ODUserDefaults::adjustFontSize(double size, int browserTextSize) {
  switch (browserTextSize) {
    case 0: return size - 5;
    case 1: return size - 2;
    case 2: return size;
    case 3: return size + 2;
    case 4: return size + 4;
    default: return size;
  }
}

// Pen 0 gives "ODOpenFormatsHPGLPenWidth_0". The defaults are registered under these keys, so
// readers must build them here too; a changed prefix would no longer find values already saved.
std::string ODUserDefaults::keyForHPGLPenWidth(std::int64_t pen) {
  return "ODOpenFormatsHPGLPenWidth_" + std::to_string(pen);
}
std::string ODUserDefaults::keyForHPGLPenColor(std::int64_t pen) {
  return "ODOpenFormatsHPGLPenColor_" + std::to_string(pen);
}

}  // namespace od
