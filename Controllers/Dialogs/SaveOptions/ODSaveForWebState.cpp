/*
 * Drives reads, writes, snapshots and settings files from one fixed table of settings, with the
 * standard user defaults as the shared store. setValue clamps before it stores, while reads and
 * restored snapshots pass values on raw, so a number put into the defaults by other means can be
 * out of range. A settings file goes from readSettingsFile to applySettingsDictionary, and back
 * out through settingsDictionary and writeSettingsFile. restoreSnapshot does nothing until
 * takeSnapshot has run. The size and information line functions work from their arguments and
 * touch no settings.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveForWebState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// As a maximum below the minimum of 0, it marks a number without a range.
constexpr std::int64_t kNoRange = -1;
/// The largest side of a web picture (the bitmap contexts' limit).
constexpr std::int64_t kLargestWebSide = 32000;

// Compares the text of the key, not the pointer; null means the key is no setting, which value and
// setValue both check.
const ODWebSetting* webSettingOfKey(const char* key) {
  for (const ODWebSetting& s : webSettings())
    if (std::string_view(s.key) == key) return &s;
  return nullptr;
}

/// Half away from zero in single precision, as the size arithmetic has always rounded.
std::int64_t roundedSide(double value) { return std::int64_t(std::lround(float(value))); }

UserDefaults& webDefaults() { return UserDefaults::standardUserDefaults(); }

}  // namespace

const std::array<ODWebSetting, 13>& webSettings() {
  // Snapshots are matched to this table by index, so the order must not change at run time. The
  // array size also sets the length of the snapshot in the class; a spare entry would have a null
  // key and break the key comparisons.
  static const std::array<ODWebSetting, 13> all = {{
      {"ODWWWEmbedXMPIPTC", true, 0, kNoRange},
      {"ODWWWEmbedEXIF", true, 0, kNoRange},
      {"ODWWWMergeColorProfile", true, 0, kNoRange},
      {"ODWWWReduceTo72PPI", true, 0, kNoRange},
      {"ODWWWJPEGProgressive", true, 0, kNoRange},
      {"ODWWWJPEGQuality", false, 10, 100},
      {"ODWWWScaleToPixel", true, 0, kNoRange},
      {"ODWWWScaleToPixelVal", false, 16, 8192},
      {"ODWWWSharpen", true, 0, kNoRange},
      {"ODWWWSharpenVal", false, 1, 100},
      {"ODWWWPNGMode", false, 0, kNoRange},
      {"ODWWWPNGQuality", false, 10, 100},
      {"ODWWWFormat", false, 0, 1},
  }};
  return all;
}

std::int64_t clampedWebSetting(const ODWebSetting& setting, std::int64_t value) {
  if (setting.flag) return value != 0 ? 1 : 0;
  // Tested before the range, since clamping would turn a format of 5 into 1, while here it becomes
  // 0.
  if (std::string_view(setting.key) == "ODWWWFormat") return value == 1 ? 1 : 0;
  // std::clamp is undefined when min exceeds max, so a number without a range leaves here
  // unchanged.
  if (setting.min > setting.max) return value;
  return std::clamp(value, setting.min, setting.max);
}

ODWebSize webImageSize(std::int64_t width, std::int64_t height, double xDpi, double yDpi, bool scaleToPixel,
                       std::int64_t limit, bool reduceTo72ppi) {
  if (width <= 0 || height <= 0) return {};
  double w = double(width), h = double(height);
  // A pixel limit switches this step off. 3000 x 2000 at 300 dpi gives 720 x 480; a resolution
  // below 72 enlarges the side instead.
  if (reduceTo72ppi && !scaleToPixel) {
    // A resolution that is missing or not a number leaves the side as it is.
    if (std::isfinite(xDpi) && xDpi > 0) w = double(roundedSide(w * 72.0 / xDpi));
    if (std::isfinite(yDpi) && yDpi > 0) h = double(roundedSide(h * 72.0 / yDpi));
  }
  if (scaleToPixel) {
    const double m = double(limit);
    // Only shrinks: 3000 x 2000 with a limit of 1024 becomes 1024 x 683, while 800 x 600 stays.
    // The other side is computed first because it needs the old longer side. Square pictures take
    // the second branch.
    if (w > h && w > m) {
      h = double(roundedSide(h * m / w));
      w = m;
    } else if (w <= h && h > m) {
      w = double(roundedSide(w * m / h));
      h = m;
    }
  }
  return {std::int64_t(w), std::int64_t(h)};
}

// Catches sides that rounded down to 0, as when 10000 x 1 is limited to 100 pixels.
bool isMakeableWebSize(ODWebSize size) {
  return size.width >= 1 && size.height >= 1 && size.width <= kLargestWebSide && size.height <= kLargestWebSide;
}

std::string webInfoLine(std::int64_t width, std::int64_t height, std::int64_t fileSize) {
  const ODUtilities& util = ODUtilities::sharedUtilities();
  std::string line = std::to_string(width) + "x" + std::to_string(height) + " / " + util.bytesInString(fileSize, true);
  // The rates are bytes per second: 64,000 bits for ISDN divided by 8 gives 8000.
  static const struct {
    const char* name;
    std::int64_t rate;
  } kLines[] = {{"Analog 28.8", 3686}, {"ISDN 64.0", 8000}, {"DSL 1000", 128000}};
  for (const auto& l : kLines)
    line += " / " + getLocalizedString(l.name) + ": " + util.wwwTimeAtRateForFileSize(fileSize, l.rate);
  return line;
}

// ---- The settings over the user defaults -------------------------------------------------

std::int64_t ODSaveForWebSettings::value(const char* key) const {
  const ODWebSetting* s = webSettingOfKey(key);
  if (!s) return 0;
  // The stored number is returned without clamping, which lets storedFormatIsWritable notice a bad
  // format.
  return s->flag ? (webDefaults().boolForKey(key) ? 1 : 0) : webDefaults().integerForKey(key);
}

bool ODSaveForWebSettings::setValue(const char* key, std::int64_t value) {
  const ODWebSetting* s = webSettingOfKey(key);
  if (!s) return false;
  const std::int64_t held = clampedWebSetting(*s, value);
  if (s->flag)
    webDefaults().setBool(held != 0, key);
  else
    webDefaults().setInteger(held, key);
  return true;
}

std::int64_t ODSaveForWebSettings::format() const { return value("ODWWWFormat") == 1 ? 1 : 0; }

// Looks at the raw value: with 7 stored this is false, although format() reports 0.
bool ODSaveForWebSettings::storedFormatIsWritable() const {
  const std::int64_t f = value("ODWWWFormat");
  return f == 0 || f == 1;
}

void ODSaveForWebSettings::takeSnapshot() {
  // Reads the persistent objects rather than value(), so a key that is absent is told apart from
  // one that holds 0.
  for (std::size_t i = 0; i < webSettings().size(); ++i)
    snapshot_[i] = webDefaults().persistentObjectForKey(webSettings()[i].key);
  hasSnapshot_ = true;
}

void ODSaveForWebSettings::restoreSnapshot() const {
  // Without this check, a restore with no snapshot would write thirteen empty values over the
  // user's settings. The snapshot is kept afterwards, so it can be restored again.
  if (!hasSnapshot_) return;
  for (std::size_t i = 0; i < webSettings().size(); ++i) webDefaults().setObject(snapshot_[i], webSettings()[i].key);
}

PropertyValue ODSaveForWebSettings::settingsDictionary() const {
  auto d = ODOrderedDictionary::dictionary();
  for (const ODWebSetting& s : webSettings()) {
    if (s.flag)
      d->setObject(PropertyValue(flag(s.key)), s.key);
    else
      d->setObject(PropertyValue(value(s.key)), s.key);
  }
  return PropertyValue(d);
}

// Every setting is written, even when the argument is no dictionary: a missing quality then
// becomes 0 and is held at 10, and a missing pixel limit at 16.
void ODSaveForWebSettings::applySettingsDictionary(const PropertyValue& dictionary) {
  const ODOrderedDictionary* d = dictionary.asDictionary();
  for (const ODWebSetting& s : webSettings()) {
    const PropertyValue* v = d ? d->objectForKey(s.key) : nullptr;
    std::int64_t number = 0;
    if (v) {
      if (const bool* b = v->asBool()) number = *b ? 1 : 0;
      else if (const std::int64_t* i = v->asInteger()) number = *i;
      else if (const double* r = v->asReal(); r && std::isfinite(*r))
        number = std::int64_t(std::clamp(*r, -1.0e9, 1.0e9));
    }
    setValue(s.key, number);
  }
}

std::optional<PropertyValue> ODSaveForWebSettings::readSettingsFile(const std::string& path, std::string* error) {
  auto fail = [error](const std::string& why) -> std::optional<PropertyValue> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::error_code code;
  // The size is checked before any byte is loaded, so an oversized file is never read into memory.
  const auto size = std::filesystem::file_size(path, code);
  if (code) return fail("The file cannot be read.");
  if (size > kMaximumPropertyListSize) return fail("The file is too large for a settings file.");
  UserFileInput in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return fail("The file cannot be read.");
  std::optional<PropertyValue> plist = propertyListFromData(bytes);
  // Requires a dictionary at the root, because applySettingsDictionary would treat anything else
  // as all settings missing and reset them.
  if (!plist || !plist->asDictionary()) return fail("The file holds no save-for-web settings.");
  return plist;
}

bool ODSaveForWebSettings::writeSettingsFile(const std::string& path, std::string* error) const {
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(settingsDictionary(), PropertyListFormat::xml);
  // Lies in the same folder as the target, so the rename stays within one file system; the process
  // id keeps two running instances apart.
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushed before the state is tested, so that a failure of the buffered write shows up while
    // the old settings file is still untouched. The enclosing block closes the stream before the
    // rename.
    out.flush();
    if (!out.good() || bytes.empty()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      if (error) *error = "The settings file cannot be written.";
      return false;
    }
  }
  std::error_code code;
  std::filesystem::rename(temporary, path, code);
  if (code) {
    std::filesystem::remove(temporary, code);
    if (error) *error = "The settings file cannot be written.";
    return false;
  }
  return true;
}

std::string ODSaveForWebSettings::settingsFolder() {
  const std::string base = getSupportFolderURL(1);
  if (base.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(base) / "SaveWWW";
  std::error_code code;
  std::filesystem::create_directories(folder, code);
  // The directory test decides the result, not the error code of the creation, so a folder that
  // already exists counts as success.
  return std::filesystem::is_directory(folder, code) ? folder.string() : std::string();
}

}  // namespace od
