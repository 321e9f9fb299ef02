/*
 * Turns each kind of batch request into one call of the batch driver. The quick conversion, the
 * catalogue and the text export only choose a run kind and parameters, then hand over to
 * runConvertAndModifyBatch, which owns the file list from building to freeing. The script entry
 * skips that path: its caller brings record, list and batches, and only the save settings and
 * defaults are added. Parameter stores are passed on as plain pointers, so each must outlive the
 * synchronous run that reads it.
 */
#include "Backend/Shared/Batch/BatchRunEntries.h"

#include <memory>

#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Batch/BatchDriver.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

constexpr const char* kDestinationFormatKey = "ODConvertAndModifyDestinationFormat";
constexpr const char* kReadyForWebKey = "ODConvertAndModifyReadyForWeb";

/// The folder a location names; false when it names none.
bool folderOfLocation(const std::string* location, FSRef* out) {
  // On false the caller must not use out, which may be unset or hold an ordinary file.
  if (!location || location->empty()) return false;
  const std::string path =
      location->rfind("file://", 0) == 0 ? ArchivedURL::pathFromFileURLString(*location) : *location;
  bool isFolder = false;
  // The order matters: isFolder means something only after the path has resolved, and a path to a
  // file resolves too but is refused here.
  return !path.empty() && FSRefFromPOSIXPath(path, out, &isFolder) == noErr && isFolder;
}

/// Parameters of the standard user defaults' values for the keys, in order; the
/// first key without a value ends them.
std::unique_ptr<ODDictionaryUserDefaults> parametersFromDefaults(ODBContextManager* context,
                                                                 std::initializer_list<const char*> keys,
                                                                 const PropertyValue* readyForWeb) {
  auto parameters = std::make_unique<ODDictionaryUserDefaults>();
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  for (const char* key : keys) {
    // Without a store the value is null, which ends the loop just as a missing key does.
    PropertyValue value = defaults ? defaults->objectForKey(key) : PropertyValue();
    // The override comes before the null check, so it counts even when nothing is stored under
    // that key. It is reached only if the keys before it had values: with no destination format
    // stored, the loop stops there and the result stays empty.
    if (readyForWeb && std::string(key) == kReadyForWebKey) value = *readyForWeb;
    if (value.isNull()) break;
    parameters->setObject(value, key);
  }
  return parameters;
}

}  // namespace

int runConvertAndModifyBatch(ODBContextManager* context, const std::vector<std::string>& paths,
                             const std::string* sourceFolder, const std::string* destinationFolder,
                             const std::vector<ODOrderedDictionary>* batches, int kind,
                             const ODUserDefaultsStore* parameters, ProgressCallback callback, void* callbackContext,
                             UInt8 applyXMPAdjustments, std::string* reportWritten) {
  if (!context) return 0;
  T_MehrfachKonvertRecS record{};
  record.reportWritten = reportWritten;
  T_SavePrefsRecS savePrefs{};
  context->copySavePrefsTo(&savePrefs);
  // Borrowed, not copied here: the store has to stay alive until the driver returns.
  record.convertParams = parameters;
  record.QuelleFormatIndex = 1;
  // No parameters gives format 0, and so does an empty store; a stored 11 gives 11.
  record.ZielFormatIndex = parameters ? SInt16(parameters->integerForKey(kDestinationFormatKey)) : 0;
  record.applyXMPAdjustments = applyXMPAdjustments;

  T_BatchFileRecS* head = nullptr;
  {
    // The braces end this object's life once the list is built, before the driver starts.
    const ScopedCompanionReads companions;
    buildBatchFileList(context, paths, &head, kind, &record.filesCount, &record.foldersCount, 0);
  }
  // A true value left by a cancelled run would make the driver write nothing, so it is reset
  // before each run.
  context->abortValue = false;

  FSRef source{}, destination{};
  // A missing source folder does not stop the run; it only turns both source arguments of the
  // driver into null.
  const bool haveSource = folderOfLocation(sourceFolder, &source);
  if (folderOfLocation(destinationFolder, &destination)) {
    const BatchList objects = makeBatchObjectsFromDictionaries(batches);
    ProgressReporter* reporter = createProgressReporter(callback, callbackContext);
    processBatchFileList(context, &record, objects, &head, SInt16(kind), haveSource ? &source : nullptr,
                         &destination, reporter, haveSource ? &source : nullptr, &savePrefs,
                         context->stdUserDefaults());
    finishProgressReporter(&reporter);
  }
  // Stands outside the destination check because the list was built before it and must be freed
  // either way.
  freeBatchFileListAndClear(&head);
  return 0;
}

int runQuickConvert(ODBContextManager* context, const std::vector<std::string>& paths,
                    const std::string* destinationFolder) {
  if (!context) return 0;
  // Replaces whatever the preferences store for this key, so a quick conversion never takes that
  // setting over.
  const PropertyValue notForWeb(false);
  const auto parameters = parametersFromDefaults(context, {kDestinationFormatKey, kReadyForWebKey}, &notForWeb);
  // A quick conversion gives the picture as the adjustments composer shows it.
  return runConvertAndModifyBatch(context, paths, nullptr, destinationFolder, nullptr, kBatchKindConvert,
                                  parameters.get(), nullptr, nullptr, 1);
}

void runCatalogBatch(ODBContextManager* context, const std::vector<std::string>& paths,
                     const std::string* destinationFolder, int catalogueKind, ProgressCallback callback,
                     void* callbackContext) {
  if (!context) return;
  const auto parameters = parametersFromDefaults(context, {kDestinationFormatKey, kReadyForWebKey}, nullptr);
  // The kinds are consecutive: 5 + 0 is the HTML catalogue, 5 + 1 the picture one.
  runConvertAndModifyBatch(context, paths, nullptr, destinationFolder, nullptr, kBatchKindHTMLCatalog + catalogueKind,
                           parameters.get(), callback, callbackContext, 0);
}

void runIPTCTextExport(ODBContextManager* context, const std::vector<std::string>& paths,
                       const std::string* sourceFolder, const std::string* destinationFolder,
                       std::string* reportWritten) {
  constexpr int kIPTCTextKind = 11;
  runConvertAndModifyBatch(context, paths, sourceFolder, destinationFolder, nullptr, kIPTCTextKind, nullptr, nullptr,
                           nullptr, 0, reportWritten);
}

// A dictionary may yield no object, so positions in the result need not match those in the input.
BatchList makeBatchObjectsFromDictionaries(const std::vector<ODOrderedDictionary>* dictionaries) {
  BatchList list;
  if (dictionaries)
    for (const ODOrderedDictionary& properties : *dictionaries) appendBatchFromProperties(properties, list);
  return list;
}

// The caller keeps ownership of the list and frees it afterwards. An abort value already true
// stays in force, and the run then writes no output.
void processBatchFileListForScript(ODBContextManager* context, T_MehrfachKonvertRecS* record,
                                   const BatchList& batches, T_BatchFileRecS** head, SInt16 kind,
                                   const FSRef& destination, const FSRef* copyFlatRoot) {
  if (!context) return;
  T_SavePrefsRecS savePrefs{};
  context->copySavePrefsTo(&savePrefs);
  processBatchFileList(context, record, batches, head, kind, nullptr, &destination, nullptr, copyFlatRoot,
                       &savePrefs, context->stdUserDefaults());
}

}  // namespace od
