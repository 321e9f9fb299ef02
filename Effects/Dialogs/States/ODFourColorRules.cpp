/*
 * Computes grey levels and bands, and moves the filter's settings between stored defaults,
 * dictionaries and files. Saving goes through dictFromSettings and then writeColorRange. Loading
 * goes through readColorRange, which checks only the file and its format, and then
 * settingsFromDict, which checks the values before handing out any of them. settingsKeys gives
 * both directions the same keys in the same order. Failures come back as an empty result or false,
 * with a message in reason where the caller passes one.
 */
#include "Effects/Dialogs/States/ODFourColorRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

// The weights add up to 100, so white stays at 255. The division rounds down: blue 9 alone gives
// 99 / 100 = 0.
int ODFourColorRules::greyLevel(int red, int green, int blue) { return (30 * red + 59 * green + 11 * blue) / 100; }

// A grey equal to a bound belongs to the next band: with bounds 50, 100, 150, 200 and a count of
// 4, grey 50 gives 1 and 255 gives 3. Clamping the count keeps the index inside the array for a
// count of 0 or 25 too.
int ODFourColorRules::bandOf(int grey, int count, const int bounds[kColours]) {
  const int n = std::clamp(count, 1, kColours);
  int k = 0;
  while (k < n - 1 && !(grey < bounds[k])) ++k;
  return k;
}

int ODFourColorRules::steppedBound(int bound, bool up, int steps) {
  // The sum is made in long long, where adding or subtracting two ints cannot overflow before the
  // clamp.
  const long long next = (long long)bound + (up ? 1LL : -1LL) * steps;
  return int(std::clamp(next, 0LL, 255LL));
}

bool ODFourColorRules::enabled(int n, int count) { return n <= kMinCount || count >= n; }

std::vector<std::string> ODFourColorRules::settingsKeys() {
  std::vector<std::string> keys{countKey()};
  for (int n = 1; n <= kColours; ++n) keys.push_back(boundKey(n));
  for (int n = 1; n <= kColours; ++n) keys.push_back(colourKey(n));
  return keys;
}

PropertyValue::Dictionary ODFourColorRules::dictFromSettings(const DefaultsLookup& stored) {
  auto dict = ODOrderedDictionary::dictionary();
  for (const std::string& key : settingsKeys()) {
    // An empty lookup counts as nothing stored. A key that has no registered value either is left
    // out of the dictionary.
    PropertyValue v = stored ? stored(key) : PropertyValue();
    if (v.isNull()) v = registeredDefault(key);
    if (!v.isNull()) dict->setObject(v, key);
  }
  return dict;
}

namespace {

// Accepts a real that holds a whole number, so 7.0 counts as 7 while 12.5 is refused. The finite
// and 1e15 checks keep the cast within the range of int64.
std::optional<std::int64_t> wholeNumber(const PropertyValue& v) {
  if (const std::int64_t* i = v.asInteger()) return *i;
  if (const double* d = v.asReal())
    if (std::isfinite(*d) && *d == std::trunc(*d) && std::abs(*d) < 1e15) return std::int64_t(*d);
  return std::nullopt;
}

// Data alone is not enough: the bytes must unarchive to an ArchivedColor.
bool isColourArchive(const PropertyValue& v) {
  const PropertyValue::Data* data = v.asData();
  return data && KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*data) != nullptr;
}

}  // namespace

std::optional<std::vector<ODFourColorRules::Entry>> ODFourColorRules::settingsFromDict(const PropertyValue& plist,
                                                                                        std::string* reason) {
  auto fail = [&](const std::string& why) -> std::optional<std::vector<Entry>> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  const ODOrderedDictionary* dict = plist.asDictionary();
  if (!dict) return fail("it holds no dictionary");
  std::vector<Entry> entries;
  for (const std::string& key : settingsKeys()) {
    const PropertyValue* v = dict->objectForKey(key);
    if (!v) {
      entries.push_back({key, PropertyValue()});
      continue;
    }
    // The key's name picks the check: the count first, then names ending in Index as bounds, and
    // the rest as colours.
    if (key == countKey()) {
      const auto n = wholeNumber(*v);
      if (!n || *n < kMinCount || *n > kMaxCount) return fail("\"" + key + "\" is no count of 4 to 10");
      // Storing the converted number makes an accepted 7.0 an integer from here on.
      entries.push_back({key, PropertyValue(*n)});
    } else if (key.size() > 5 && key.compare(key.size() - 5, 5, "Index") == 0) {
      const auto n = wholeNumber(*v);
      if (!n || *n < 0 || *n > 255) return fail("\"" + key + "\" is no bound of 0 to 255");
      entries.push_back({key, PropertyValue(*n)});
    } else {
      if (!isColourArchive(*v)) return fail("\"" + key + "\" is no colour");
      entries.push_back({key, *v});
    }
  }
  return entries;
}

std::string ODFourColorRules::colorRangeFolder(bool create, std::string* reason) {
  const std::string base = getSupportFolderURL(1, reason);
  if (base.empty()) return {};
  const std::string folder = base + "/ColorRange";
  // A folder that already exists is no failure, so repeated calls succeed. mkdir makes only the
  // last level, so the support folder must be there before.
  if (create && mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    if (reason) *reason = "Cannot create the folder " + folder + ": " + std::strerror(errno);
    return {};
  }
  return folder;
}

bool ODFourColorRules::writeColorRange(const std::string& path, const PropertyValue::Dictionary& dict,
                                       std::string* reason) {
  const std::vector<std::uint8_t> bytes = dataFromPropertyList(PropertyValue(dict), PropertyListFormat::xml);
  if (bytes.empty()) {
    if (reason) *reason = "the settings cannot be written as a property list";
    return false;
  }
  // Cleared so that a leftover errno is not reported when the write fails without setting one.
  errno = 0;
  if (!replaceFileContents(path, bytes.data(), bytes.size())) {
    if (reason) *reason = errno ? std::strerror(errno) : "the file cannot be written";
    return false;
  }
  return true;
}

std::optional<PropertyValue> ODFourColorRules::readColorRange(const std::string& path, std::string* reason) {
  auto fail = [&](const std::string& why) -> std::optional<PropertyValue> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  // Checked before opening, since opening a pipe for reading could block.
  if (!S_ISREG(st.st_mode)) return fail("it is no file");
  // The size is tested before the buffer is allocated, which bounds the memory a file can claim.
  if (std::size_t(st.st_size) > kMaxFileSize) return fail("it is too large for a colour range");
  UserFileInput in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // Catches a file that became shorter between stat and the read.
  if (std::size_t(in.gcount()) != bytes.size()) return fail("it cannot be read");
  std::optional<PropertyValue> plist = propertyListFromData(bytes);
  if (!plist) return fail("it is no property list");
  return plist;
}

}  // namespace od
