#include "Backend/Shared/Batch/BatchFileOperations.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/Foundation/URLBookmarks.h"

namespace od {
namespace {

/// Characters as the interface counts them: UTF-16 units.
std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += (c >= 0xF0) ? 2 : 1;
  }
  return units;
}

std::string pathInFolder(const FSRef* folder, const std::string& name) {
  std::string path = POSIXPathOfFSRef(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

}  // namespace

bool targetNameExistsInFolder(const FSRef* folder, const HFSUniStr255* name) {
  if (!folder || !name) return false;
  FSRef child;
  return FSMakeFSRefUnicode(folder, name->length, name->unicode, kTextEncodingUnknown, &child) != fnfErr;
}

void makeUniqueTargetName(const FSRef* folder, std::string* name, SInt64* uniFlag, HFSUniStr255* uniName) {
  if (!name || !uniFlag || !uniName) return;
  const std::string current = *uniFlag == 1 ? createCFStringFromHFSUniStr(uniName) : *name;
  std::string base, extension;
  splitFileName(current, &base, &extension);
  HFSUniStr255 candidate;
  for (long n = 3;; ++n) {
    const std::string free = base + "_" + std::to_string(n) + (extension.empty() ? "" : "." + extension);
    HFSNameFromUTF8(free, &candidate);
    if (!targetNameExistsInFolder(folder, &candidate)) break;
  }
  *uniName = candidate;
  *uniFlag = 1;
  *name = makeTickTempName(folder, extension.empty() ? "tmp" : extension);
}

UInt8 resolveExistingTargetFile(ODBContextManager* context, const FSRef* folder, std::string* name, SInt64* uniFlag,
                                HFSUniStr255* uniName, UInt8* stop, T_MehrfachKonvertRecS* record) {
  if (!folder || !name || !uniFlag || !uniName) return 0;
  const bool scripted = (context && context->scriptActive) ||
                        (record && record->convertParams && record->convertParams->boolForKey(kScriptedRunKey));
  // A script cannot answer the question, and a modal question would hold up every later
  // call: the existing entry stays, and the script's answer names what was skipped (a run
  // of its own through the run's report, a script operation on this context through its
  // error).
  const auto skipForScript = [&](const std::string& taken) -> UInt8 {
    noteBatchFileSkipped(taken);
    if (context && context->scriptActive && !context->scriptFehler) {
      context->setScriptFehler(dupFNErr);
      context->setScriptResultStr("An output named \"" + taken + "\" exists; it was left as it was.");
    }
    return 0;
  };
  // A link (to a photo, say), a folder or a FIFO at the target's name is no file to
  // replace, whatever the preferences say: nothing is asked and the target goes beside it;
  // a script is answered as for any taken name, so that it never finds its output under a
  // name it did not give.
  {
    const std::string taken = *uniFlag == 1 ? createCFStringFromHFSUniStr(uniName) : *name;
    const std::string at = pathInFolder(folder, taken);
    if (outputPathIsTaken(at) && !outputPathIsPlainFile(at)) {
      if (scripted) return skipForScript(taken);
      makeUniqueTargetName(folder, name, uniFlag, uniName);
      return 1;
    }
  }
  if (standardUserDefaultFlag(context, "ODConvertAndModifyForceOverwrite") && !(record && record->RenameAll))
    return 1;

  HFSUniStr255 target;
  if (*uniFlag == 1)
    target = *uniName;
  else
    HFSNameFromUTF8(*name, &target);
  if (!targetNameExistsInFolder(folder, &target)) return 1;
  // "Rename all" gives a free name only to the targets whose own name is taken; the
  // others keep theirs.
  if (record && record->RenameAll) {
    makeUniqueTargetName(folder, name, uniFlag, uniName);
    return 1;
  }
  if (record && record->SkipAll) {
    noteBatchFileSkipped(createCFStringFromHFSUniStr(&target));
    return 0;
  }
  if (record && record->OverwriteAll) return 1;
  // With the policy left to a question, a script is answered instead (above).
  if (scripted) return skipForScript(createCFStringFromHFSUniStr(&target));
  // Nobody is there to answer: the existing file stays and the new one takes a free
  // name beside it.
  if (context && context->unattended) {
    makeUniqueTargetName(folder, name, uniFlag, uniName);
    hostServices().log("An output named " + createCFStringFromHFSUniStr(&target) + " exists; the new one is named " +
                       createCFStringFromHFSUniStr(uniName) + ".");
    return 1;
  }

  const std::string existing = pathInFolder(folder, createCFStringFromHFSUniStr(&target));
  int answer = kFileExistsStop;
  std::string typed;
  runOnMainThreadSync([&] { answer = hostServices().fileExistsDialog(existing, &typed); });

  if (answer == kFileExistsRenameTyped) {
    HFSUniStr255 typedName;
    HFSNameFromUTF8(typed, &typedName);
    // A name that is empty, holds a folder separator or is taken is no answer: the
    // existing item is only ever replaced on a replace answer, so the file is skipped.
    if (!isPlainFileName(typed) || targetNameExistsInFolder(folder, &typedName)) {
      hostServices().playAlertSound();
      answer = kFileExistsSkip;
    } else {
      answer = kFileExistsReplace;
      if (utf16Length(typed) < 32) {
        *name = typed;
        *uniFlag = 0;
      } else {
        *uniName = typedName;
        *uniFlag = 1;
        *name = makeTickTempName(folder, "tmp");
      }
    }
  }
  switch (answer) {
    case kFileExistsReplaceAll:
      if (record) record->OverwriteAll = 1;
      break;
    case kFileExistsSkipAll:
      if (record) record->SkipAll = 1;
      break;
    case kFileExistsRenameAll:
      makeUniqueTargetName(folder, name, uniFlag, uniName);
      if (record) record->RenameAll = 1;
      break;
    case kFileExistsStop:
      if (stop) *stop = 1;
      break;
    default:
      break;
  }
  if (answer == kFileExistsSkip || answer == kFileExistsSkipAll) {
    noteBatchFileSkipped(createCFStringFromHFSUniStr(&target));
    return 0;
  }
  return answer == kFileExistsStop ? 0 : 1;
}

int resolveExistingTargetForFileLayer(ODBContextManager* context, const FSRef* folder, std::string* targetName,
                                      bool* renameFlag, HFSUniStr255* finalName, bool* cancel, void* batchRun) {
  if (!targetName || !finalName) return 0;
  SInt64 flag = renameFlag && *renameFlag ? 1 : 0;
  UInt8 stop = 0;
  const UInt8 write = resolveExistingTargetFile(context, folder, targetName, &flag, finalName, &stop,
                                                static_cast<T_MehrfachKonvertRecS*>(batchRun));
  if (renameFlag) *renameFlag = flag == 1;
  if (cancel) *cancel = stop != 0;
  if (stop && context) context->abortValue = true;
  return write;
}

void installBatchFileServices() {
  FileServices services = fileServices();
  services.resolveExistingTargetFile = resolveExistingTargetForFileLayer;
  // Flat copies take the text and the digit count the action's dialog stored.
  services.copyFlatAddToName = [](ODBContextManager* context) {
    return copyFlatAddToName(context ? context->stdUserDefaults() : nullptr);
  };
  services.copyFlatDigits = [](ODBContextManager* context) {
    return long(storedDigits(context ? context->stdUserDefaults() : nullptr, kODCopyFlatDigitsKey));
  };
  installFileServices(std::move(services));
}

std::string copyFlatAddToName(const ODUserDefaultsStore* defaults) {
  const PropertyValue stored = defaults ? defaults->objectForKey(kODCopyFlatAddToNameKey) : PropertyValue();
  return stored.asString() ? *stored.asString() : getLocalizedString("#AddToName");
}

std::int64_t storedDigits(const ODUserDefaultsStore* defaults, const char* key) {
  const bool stored = defaults && !defaults->objectForKey(key).isNull();
  return std::clamp<std::int64_t>(stored ? defaults->integerForKey(key) : 6, 0, 255);
}

UInt8 copyListedFileToFolder(ODBContextManager* context, T_BatchFileRecS* entry, FSRef* copyRef,
                             UInt8 copyResourceFork, UInt8 copyEmpty, UInt8 numberOnClash, const FSRef* folder) {
  if (!entry || !folder) return 0;
  FSRef listed, source;
  clearFSRef(&source);
  if (makeFSRefOfBatchEntry(entry, &listed) == noErr) {
    SInt64 isFolder = 0;
    if (resolveAliasOrSymlink(&listed, &source, &isFolder, 1) != noErr) source = listed;
  }
  const std::string tempName = makeTempFileName("TMP");
  UInt32 created = 0, modified = 0;
  const bool datesRead = getFSRefDatesInSeconds(&source, &created, &modified) == noErr;

  UInt64 rsrcSize = 0;
  if (copyResourceFork)
    rsrcSize = entry->rsrcSize;
  else
    entry->rsrcSize = 0;
  if (rsrcSize == 0 && !copyEmpty && entry->dataSize == 0) return 1;

  ODCopyOptions options{};
  options.source = source;
  options.destinationFolder = *folder;
  options.creator = entry->creator;
  options.type = entry->fileType;
  options.copyResourceFork = copyResourceFork != 0;
  FSRef copy;
  clearFSRef(&copy);
  const bool copied = copyFileWithForks(context, nullptr, tempName, &copy, entry->dataSize, rsrcSize, &options);
  if (copied && datesRead) setFSRefDatesFromSeconds(&copy, created, modified, true);

  UInt8 result = copied ? 1 : 0;
  if (copied) {
    const std::string target = stringWithPascalString(entry->targetName);
    std::string base, extension;
    splitFileName(target, &base, &extension);
    FSRef renamed;
    OSErr err = renameFileWithName(&copy, target, &renamed);
    for (long n = 2; err == dupFNErr && numberOnClash; ++n)
      err = renameFileWithName(&copy, base + "_" + std::to_string(n) + (extension.empty() ? "" : "." + extension),
                               &renamed);
    if (err == noErr) {
      copy = renamed;
    } else {
      // A copy that cannot take its name would stay behind under the temporary one,
      // a stray file the user never asked for: it goes, and the copy counts as failed.
      hostServices().log("Batch: the copy of \"" + target + "\" could not be named (error " + std::to_string(err) +
                         ") and was removed");
      FSDeleteObject(&copy);
      clearFSRef(&copy);
      result = 0;
    }
  }
  if (copyRef) *copyRef = copy;
  return result;
}

OSErr newAliasFromFSRef(Handle* alias, const FSRef* ref) {
  if (!alias) return paramErr;
  *alias = nullptr;
  const std::string path = POSIXPathOfFSRef(ref);
  if (path.empty()) return fnfErr;
  const std::optional<PropertyValue::Data> bookmark = bookmarkDataForPath(path);
  if (!bookmark) return fnfErr;
  Handle h = NewHandle(Size(bookmark->size()));
  if (!h) return memFullErr;
  if (!bookmark->empty()) std::memcpy(*h, bookmark->data(), bookmark->size());
  *alias = h;
  return noErr;
}

void captureFileState(const FSRef* ref, ODFileStateRecS* state) {
  if (!state) return;
  *state = ODFileStateRecS{};
  UInt32 created = 0, modified = 0;
  if (getFSRefDatesInSeconds(ref, &created, &modified) == noErr) {
    state->datesValid = 1;
    state->creationDate = created;
    state->modificationDate = modified;
  }
  FileInfo info{};
  if (getFSRefFinderInfo(ref, &info) == noErr) {
    state->finderInfoValid = 1;
    state->finderInfo = info;
  }
  state->captured = 1;
  state->flag0010Clear = (info.finderFlags & 0x0010) == 0 ? 1 : 0;
}

OSErr setFileCreationDate(ODBContextManager*, const FSRef*, UInt32) { return unimpErr; }

OSErr markFileAsAlias(const FSRef* ref) { return changeFinderFlags(ref, true, kIsAlias); }

}  // namespace od
