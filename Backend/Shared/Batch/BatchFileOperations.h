// What the batch engine does before it writes into a folder where the target may
// exist (ask, keep the answers for all files in the run record, give free names), the
// copy of a listed file into a folder, and small file operations of the same layer.
#pragma once

#include <string>

#include "Backend/Shared/Batch/BatchRecords.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Answers of the file-exists question.
enum : SInt16 {
  kFileExistsSkip = 1,
  kFileExistsStop = 2,
  kFileExistsReplace = 3,
  kFileExistsReplaceAll = 4,
  kFileExistsSkipAll = 5,
  kFileExistsRenameTyped = 10,
  kFileExistsRenameAll = 11,
};

/// The run parameter of a run a script started: it asks no question.
inline constexpr const char* kScriptedRunKey = "ODConvertAndModifyScriptedRun";

/// Whether the batch may write its target into the folder: 1 write, 0 do not. The
/// target is *name while *uniFlag is 0; with *uniFlag 1 it is *uniName, and *name holds
/// the temporary name to write under before renaming. Asks the host on the main thread
/// (headless: dismissed, that is stop) unless "ODConvertAndModifyForceOverwrite" is on
/// or an answer for all files is in the record. A run whose parameters hold
/// kScriptedRunKey, or a context in a script operation, asks nothing: the existing file
/// stays, the target is noted as skipped in the run's report and the script operation
/// takes -48 with a text naming it. *stop becomes 1 only for a stop answer.
/// Only a target reported as not found counts as missing.
UInt8 resolveExistingTargetFile(ODBContextManager* context, const FSRef* folder, std::string* name, SInt64* uniFlag,
                                HFSUniStr255* uniName, UInt8* stop, T_MehrfachKonvertRecS* record);

/// The target's first free name "base_n.ext" (n from 3, no extension: "base_n") in
/// the folder: *uniName takes it, *uniFlag becomes 1 and *name a temporary name with
/// the extension.
void makeUniqueTargetName(const FSRef* folder, std::string* name, SInt64* uniFlag, HFSUniStr255* uniName);

/// Whether an item of that name is in the folder; a check that fails for another
/// reason than "not found" counts as present, so nothing is replaced on a guess.
bool targetNameExistsInFolder(const FSRef* folder, const HFSUniStr255* name);

/// The batch's decision in the form the file layer's copy asks for it
/// (FileServices::resolveExistingTargetFile); the stop answer goes to *cancel.
int resolveExistingTargetForFileLayer(ODBContextManager* context, const FSRef* folder, std::string* targetName,
                                      bool* renameFlag, HFSUniStr255* finalName, bool* cancel, void* batchRun);
/// Installs the decision above into the file layer's services, and the names of flat
/// copies from the user defaults below.
void installBatchFileServices();

/// The user defaults of flat copies and of multiple PDF documents, which their dialog
/// shows and stores and the run reads: the text added to the copies' names (the
/// localised "#AddToName" until one is stored), the digits of the number in front of
/// them and the leading characters that group PDF documents (6 until stored, held within
/// 0 and 255).
inline constexpr const char* kODCopyFlatAddToNameKey = "ODConvertAndModifyCopyFlatAddToName";
inline constexpr const char* kODCopyFlatDigitsKey = "ODConvertAndModifyCopyFlatDigits";
inline constexpr const char* kODMergePDFDigitsKey = "ODConvertAndModifyMergePDFDigits";
std::string copyFlatAddToName(const ODUserDefaultsStore* defaults);
/// The digits under kODCopyFlatDigitsKey or kODMergePDFDigitsKey.
std::int64_t storedDigits(const ODUserDefaultsStore* defaults, const char* key);

/// Copies the listed file (aliases and links resolved) into the folder and names the
/// copy after the entry's target name, keeping the source's dates. An existing item
/// of that name is never replaced: with numbering "base_n.ext" from n = 2 is used;
/// without it the copy is removed and the result is 0. Without copyResourceFork the
/// entry's rsrcSize becomes 0; an empty file is passed over (1) unless copyEmpty.
/// *copyRef receives the copy whenever a copy was attempted.
UInt8 copyListedFileToFolder(ODBContextManager* context, T_BatchFileRecS* entry, FSRef* copyRef,
                             UInt8 copyResourceFork, UInt8 copyEmpty, UInt8 numberOnClash, const FSRef* folder);

/// An alias record of the item (its bookmark data) in a new Handle; *alias is null
/// first and on failure.
OSErr newAliasFromFSRef(Handle* alias, const FSRef* ref);

/// What captureFileState reads of an item before it is rewritten.
struct ODFileStateRecS {
  UInt8 datesValid;
  UInt32 modificationDate;
  UInt32 creationDate;
  UInt8 finderInfoValid;
  FileInfo finderInfo;
  UInt8 captured;
  /// 1 when the Finder flag 0x0010 of the item is clear.
  UInt8 flag0010Clear;
};
void captureFileState(const FSRef* ref, ODFileStateRecS* state);

/// Creation dates cannot be set on this system: unimpErr, the item unchanged.
OSErr setFileCreationDate(ODBContextManager* context, const FSRef* ref, UInt32 seconds);
/// Sets the alias flag (0x8000) in the item's Finder information.
OSErr markFileAsAlias(const FSRef* ref);

}  // namespace od
