/*
 * Reads values out of settings dictionaries and opens source files without messages. Both readers
 * go through one lookup, which gives null when the setting is no dictionary or lacks the key, so
 * that a wrong kind of value ends in the fallback or an empty text.
 */
#include "Backend/Shared/Batch/BatchKindSupport.h"

#include <cmath>

#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

constexpr SInt32 kAutomaticFormatIndex = 1;
// A batch source's reader speaks as a batch's does ("Error: …" and the run's report).
constexpr int kSilentReportMode = kReportToBatch;

const PropertyValue* settingValue(const PropertyValue& dictionary, const char* key) {
  const ODOrderedDictionary* d = dictionary.asDictionary();
  return d ? d->objectForKey(key) : nullptr;
}

}  // namespace

std::int64_t batchSettingInteger(const PropertyValue& dictionary, const char* key, std::int64_t fallback) {
  const PropertyValue* value = settingValue(dictionary, key);
  if (!value) return fallback;
  // An integer is returned without passing through a double, which would lose digits above 2^53.
  // For a real, the bound 9.2e18 lies just below 2^63, so the cast stays defined: 12.9 gives 12
  // and -3.7 gives -3.
  if (const std::int64_t* i = value->asInteger()) return *i;
  // Settings come from files too: a real beyond the integers is no value.
  if (const double* r = value->asReal(); r && std::isfinite(*r) && std::fabs(*r) < 9.2e18) return std::int64_t(*r);
  return fallback;
}

std::string batchSettingText(const PropertyValue& dictionary, const char* key, std::size_t maxBytes) {
  const PropertyValue* value = settingValue(dictionary, key);
  const std::string* s = value ? value->asString() : nullptr;
  return s ? s->substr(0, maxBytes) : std::string();
}

std::string batchBaseName(const std::string& name) {
  std::string base, extension;
  splitFileName(name, &base, &extension);
  return base;
}

std::shared_ptr<ODDocumentData> openBatchSourceSilently(ODBContextManager* context, const FSRef& file) {
  std::shared_ptr<ODDocumentData> document;
  // The mark for incomplete data outlives a single load. Without this reset, a mark left by an
  // earlier file would reject this one at the check after the open.
  clearIncompleteImageData();
  if (!openDocumentFromFile(context, kAutomaticFormatIndex, &document, true, false, file, kSilentReportMode, nullptr,
                            false, 0, 0, nullptr, nullptr, 0))
    return nullptr;
  if (incompleteImageDataReported()) return nullptr;
  return document;
}

}  // namespace od
