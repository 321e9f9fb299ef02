#include "Backend/Shared/Batch/StoredBatches.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>

#include "Backend/Shared/Batch/BatchActionExecutor.h"
#include "Backend/Shared/Batch/BatchFiles.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {
namespace {

constexpr int kActionsSupportFolder = 8;
constexpr SInt16 kBatchUndoAction = 68;
constexpr SInt16 kBatchUndoStateFlags = 15;

enum : SInt16 { kActionIf = 18, kActionElseIf = 27, kActionEndIf = 28, kActionDoNotExport = 29, kActionStop = 30 };

bool isFlowControl(SInt16 code) { return code == kActionIf || (code >= kActionElseIf && code <= kActionStop); }

/// The index of the function that follows an If whose condition failed: the one after
/// the first ElseIf or End If, a following If itself, or the last function when none of
/// them comes; count (the end) when nothing is left.
std::size_t afterFailedIf(const BatchList& actions, std::size_t at) {
  const std::size_t count = actions.size();
  std::size_t j = at + 1;
  if (j >= count) return count;
  while (j + 1 < count && !(actions[j]->action() == kActionIf || actions[j]->action() == kActionElseIf ||
                            actions[j]->action() == kActionEndIf))
    ++j;
  const SInt16 code = actions[j]->action();
  return code == kActionElseIf || code == kActionEndIf ? j + 1 : j;
}

/// The index after an ElseIf reached from a true branch: its End If, else the last
/// function; count when that would not move on.
std::size_t afterTrueBranch(const BatchList& actions, std::size_t at) {
  const std::size_t count = actions.size();
  std::size_t j = at + 1;
  while (j < count && actions[j]->action() != kActionEndIf) ++j;
  if (j >= count) j = count - 1;
  return j > at ? j : count;
}

/// Whether every function of the batch is one this program runs; else the batch is
/// refused whole, saying which function and why, before any step (a batch that ran
/// without one of its functions would give a picture its maker never meant).
bool allFunctionsKnown(ODBContextManager* context, const BatchList& actions, const std::string& path) {
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (!actions[i] || isKnownBatchFunction(actions[i]->action())) continue;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    reportMessageByMode(*context,
                        "The batch \"" + name + "\" can't be applied: its function " + std::to_string(i + 1) +
                            " (number " + std::to_string(actions[i]->action()) +
                            ") is not one Ordalith knows; it may have been saved by a newer version. The picture "
                            "was not changed.",
                        kReportByAlert);
    return false;
  }
  return true;
}

}  // namespace

void forEachStoredBatchFile(const std::function<void(const std::string& path)>& block) {
  const std::string folder = getSupportFolderURL(kActionsSupportFolder);
  if (folder.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> paths;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    const std::string path = folder + "/" + name;
    struct stat st;
    // lstat: a symbolic link is an alias here and is not followed.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FSRef ref{};
    if (FSRefFromPOSIXPath(path, &ref) != noErr || isAliasFile(&ref)) continue;
    if (!isSavedBatchFile(path)) continue;
    paths.push_back(path);
  }
  closedir(dir);
  for (const std::string& path : paths) block(path);
}

std::string findStoredBatchFile(const std::string& name) {
  std::string found;
  forEachStoredBatchFile([&](const std::string& path) {
    if (path.substr(path.find_last_of('/') + 1) == name) found = path;
  });
  return found;
}

void runBatchActionsOnDocument(ODBContextManager* context, ODDocumentData* document, const BatchList& actions) {
  const std::size_t count = actions.size();
  if (!context || !document || count == 0 || actions[0]->action() == kActionStop) return;
  const FSRef noSource{};
  std::string scratchName;
  UInt8 goOn = 1;
  for (std::size_t i = 0; i < count;) {
    const ODOldFashionedBatch& action = *actions[i];
    const SInt16 code = action.action();
    std::size_t next = i + 1;
    if (code == kActionDoNotExport) {
      goOn = 0;
    } else if (isFlowControl(code) || action.active()) {
      UInt8 condition = 1, useOriginalFormat = 0;
      SInt16 targetFormat = 0;
      const bool ok = applyBatchAction(context, document, nullptr, action, &condition, &noSource, &scratchName,
                                       &goOn, true, &useOriginalFormat, &targetFormat, false, nullptr);
      if (!ok) break;
      if (code == kActionIf && condition == 0)
        next = afterFailedIf(actions, i);
      else if (code == kActionElseIf)
        next = afterTrueBranch(actions, i);
    }
    if (!goOn || next >= count || actions[next]->action() == kActionStop) break;
    i = next;
  }
}

void applyStoredBatchToDocument(ODBContextManager* context, ODDocumentData* document, const std::string& path,
                                bool withUndo) {
  if (!context || !document || path.empty()) return;
  const std::optional<BatchList> actions = loadRunnableBatchFile(context, path);
  if (!actions || actions->empty() || !allFunctionsKnown(context, *actions, path)) return;
  const BatchRunDefaultsScope runDefaults(context);
  if (ODUserDefaultsStore* defaults = context->stdUserDefaults())
    defaults->setBool(false, "ODSwapFramesDuringConversion");
  if (withUndo) registerUndoStep(context, document, kBatchUndoAction, kBatchUndoStateFlags, true);
  runBatchActionsOnDocument(context, document, *actions);
  markDocumentChanged(document);
}

void applyBatchFileToDocument(ODBContextManager* context, ODDocumentData* document, const std::string& path) {
  if (!context || !document || path.empty()) return;
  const std::optional<BatchList> actions = loadRunnableBatchFile(context, path);
  if (!actions || actions->empty() || !allFunctionsKnown(context, *actions, path)) return;
  const BatchRunDefaultsScope runDefaults(context);
  registerUndoStep(context, document, kBatchUndoAction, kBatchUndoStateFlags, true);
  runBatchActionsOnDocument(context, document, *actions);
}

}  // namespace od
