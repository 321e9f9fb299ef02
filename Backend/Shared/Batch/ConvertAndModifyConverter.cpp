/*
 * Binds two folders, a batch and run parameters into one object and converts file sets with it.
 * create fills the run record once, and processFiles passes that same record to the batch driver
 * on each call, so its contents carry over. Success is judged by the destination folder itself: it
 * is listed before and after the run, and the new or changed files are counted against the files
 * listed. A stop noted in the private context before or during the call makes the answer false.
 */
#include "Backend/Shared/Batch/ConvertAndModifyConverter.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "Backend/Shared/Batch/BatchDriver.h"
#include "Backend/Shared/Batch/BatchRunEntries.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

/// The folder a location names, as a reference and a path; false when it names none.
bool converterFolder(const std::string& location, FSRef* out, std::string* path) {
  *path = location.rfind("file://", 0) == 0 ? ArchivedURL::pathFromFileURLString(location) : location;
  bool isFolder = false;
  // A path to an existing plain file is refused too, since isFolder then stays false. An empty
  // path is turned down before the lookup.
  return !path->empty() && FSRefFromPOSIXPath(*path, out, &isFolder) == noErr && isFolder;
}

using WrittenFiles = std::map<std::string, std::filesystem::file_time_type>;

/// The regular files below the folder (a few levels deep, as mirrored folders lie),
/// each with its time. Companions ("._" files) are part of their file, not one of
/// their own.
WrittenFiles filesBelow(const std::string& folder) {
  std::error_code ec;
  WrittenFiles files;
  // A folder that cannot be opened sets ec, so the loop below never starts and the listing comes
  // out empty.
  std::filesystem::recursive_directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied,
                                                   ec);
  for (const std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    // Entries directly in the folder have depth 0, so files at depths 0 to 8 are listed and a
    // folder at depth 9 is not entered.
    if (it.depth() > 8) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code entryError;
    // Errors of a single entry go to entryError, apart from ec, so one unreadable file is left out
    // without ending the walk.
    if (!it->is_regular_file(entryError) || it->path().filename().string().rfind("._", 0) == 0) continue;
    const auto written = it->last_write_time(entryError);
    if (!entryError) files[it->path().string()] = written;
  }
  return files;
}

/// How many files are new or rewritten since the listing before.
std::size_t filesWrittenSince(const WrittenFiles& before, const WrittenFiles& after) {
  std::size_t count = 0;
  for (const auto& [path, time] : after) {
    const auto was = before.find(path);
    // Compares for a different time, not a later one, so a file replaced by one with an older date
    // counts as well. With a at 1 and b at 2 before, and a at 1, b at 3 and c at 3 after, the
    // count is 2.
    if (was == before.end() || was->second != time) ++count;
  }
  return count;
}

}  // namespace

std::unique_ptr<ODConvertAndModifyConverter> ODConvertAndModifyConverter::create(
    const std::string& sourceFolder, const std::string& destinationFolder,
    const std::vector<ODOrderedDictionary>& batches, int kind, const ODOrderedDictionary& parameters,
    ProgressCallback callback, void* callbackContext, bool applyXMPAdjustments) {
  std::unique_ptr<ODConvertAndModifyConverter> converter(new ODConvertAndModifyConverter);
  std::string sourcePath;
  if (!converterFolder(sourceFolder, &converter->sourceFolderRef_, &sourcePath) ||
      !converterFolder(destinationFolder, &converter->destinationFolderRef_, &converter->destinationPath_))
    return nullptr;
  converter->kind_ = kind;
  converter->convertParams_ = std::make_unique<ODDictionaryUserDefaults>(std::make_shared<ODOrderedDictionary>(parameters));
  T_MehrfachKonvertRecS& record = converter->params_;
  // The record borrows this pointer; convertParams_ must stay in place as long as the record is
  // used.
  record.convertParams = converter->convertParams_.get();
  record.QuelleFormatIndex = 1;
  record.ZielFormatIndex = SInt16(converter->convertParams_->integerForKey("ODConvertAndModifyDestinationFormat"));
  record.applyXMPAdjustments = applyXMPAdjustments ? 1 : 0;
  converter->batchList_ = makeBatchObjectsFromDictionaries(&batches);
  converter->progress_ = createProgressReporter(callback, callbackContext);
  converter->backendContext_ = ODBContextManager::privateInstance();
  return converter;
}

void ODConvertAndModifyConverter::setUnattended(bool unattended) {
  if (backendContext_) backendContext_->unattended = unattended;
}

ODConvertAndModifyConverter::~ODConvertAndModifyConverter() { finishProgressReporter(&progress_); }

bool ODConvertAndModifyConverter::processFiles(const std::vector<std::string>& paths,
                                               const ODUserDefaultsStore& formatOptions) {
  ODBContextManager* context = backendContext_.get();
  if (!context) return false;
  T_BatchFileRecS* head = nullptr;
  buildBatchFileList(context, paths, &head, kind_, &params_.filesCount, &params_.foldersCount, 1);
  // The list counts its entries; the files among them are what must arrive.
  std::size_t listedFiles = 0;
  for (const T_BatchFileRecS* entry = head; entry; entry = entry->next)
    if (entry->kind == 0) ++listedFiles;
  context->syncSavePrefsWith(&formatOptions);
  // Must be taken before the run starts, or files it writes would pass for old ones.
  const WrittenFiles before = filesBelow(destinationPath_);
  // Remembered apart from the flag, because a step of a run can clear abortValue, as
  // addFileToSuperpaletteHistogram does.
  const bool stoppedBefore = context->abortValue;
  if (head)
    processBatchFileList(context, &params_, batchList_, &head, SInt16(kind_), &sourceFolderRef_,
                         &destinationFolderRef_, progress_, &sourceFolderRef_, context->savePrefsPtr(),
                         const_cast<ODUserDefaultsStore*>(&formatOptions));
  freeBatchFileListAndClear(&head);
  if (stoppedBefore || context->abortValue || listedFiles == 0) return false;
  // At least as many, since other files may appear as well: with 3 files listed, 2 written give
  // false, 3 or 4 give true.
  return filesWrittenSince(before, filesBelow(destinationPath_)) >= listedFiles;
}

}  // namespace od
