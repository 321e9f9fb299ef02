// The object form of a convert-and-modify run: the source and destination folders, the
// batch, the kind and the run parameters are bound once, and any number of file sets
// are then converted through processFiles. Watched-folder conversion keeps one per
// preset. It works in a private backend context with its own copy of the preferences,
// waits for files still being written, keeps one run record for its whole life (the
// answers that hold for all files stay, a stop answer ends every later call) and takes
// its save settings from the format options each call gives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Backend/Shared/Preferences/BatchList.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODConvertAndModifyConverter {
 public:
  /// Folders are absolute paths or "file://" URLs; none when either names no folder.
  /// parameters holds "ODConvertAndModifyDestinationFormat" (and the web-ready flag).
  static std::unique_ptr<ODConvertAndModifyConverter> create(const std::string& sourceFolder,
                                                             const std::string& destinationFolder,
                                                             const std::vector<ODOrderedDictionary>& batches,
                                                             int kind, const ODOrderedDictionary& parameters,
                                                             ProgressCallback callback, void* callbackContext,
                                                             bool applyXMPAdjustments);
  ~ODConvertAndModifyConverter();
  ODConvertAndModifyConverter(const ODConvertAndModifyConverter&) = delete;
  ODConvertAndModifyConverter& operator=(const ODConvertAndModifyConverter&) = delete;

  /// Converts the paths with the save options; synchronous, on the caller's thread,
  /// never two calls at once. Answers whether every file of the list left a file in the
  /// destination (false too when the list came out empty or the run was stopped).
  bool processFiles(const std::vector<std::string>& paths, const ODUserDefaultsStore& formatOptions);

  int kind() const { return kind_; }
  /// Runs nobody watches (a watched folder's): reports are logged and gathered, an
  /// existing output is never asked about (the new one takes a free name).
  void setUnattended(bool unattended);
  const BatchList& batchList() const { return batchList_; }
  const ODDictionaryUserDefaults& convertParams() const { return *convertParams_; }
  ODBContextManager& backendContext() { return *backendContext_; }
  /// The record kept between calls (the counters of the last call, the answers for all).
  T_MehrfachKonvertRecS& record() { return params_; }

 private:
  ODConvertAndModifyConverter() = default;

  T_MehrfachKonvertRecS params_{};
  FSRef sourceFolderRef_{};
  FSRef destinationFolderRef_{};
  std::string destinationPath_;
  ProgressReporter* progress_ = nullptr;
  int kind_ = 0;
  BatchList batchList_;
  std::unique_ptr<ODDictionaryUserDefaults> convertParams_;
  std::shared_ptr<ODBPrivateContextManager> backendContext_;
};

}  // namespace od
