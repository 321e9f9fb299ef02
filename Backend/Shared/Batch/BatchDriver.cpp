#include "Backend/Shared/Batch/BatchDriver.h"

#include "Backend/Shared/Batch/BatchActionExecutor.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Shared/Batch/BatchFileOperations.h"
#include "Backend/Formats/Document/ConverterReaders.h"
#include "Backend/Formats/Document/HPGLReader.h"
#include "Backend/Formats/Document/Metafile.h"
#include "Backend/Formats/Document/PostScriptReader.h"
#include "Backend/Shared/Batch/BatchKindSupport.h"
#include "Backend/Shared/Batch/ConcatAndSplit.h"
#include "Backend/Shared/Batch/ListedFileConversion.h"
#include "Backend/Shared/Batch/HTMLCatalog.h"
#include "Backend/Shared/Batch/PICTConversion.h"
#include "Backend/Shared/Batch/MultiOutputKinds.h"
#include "Backend/Shared/Batch/MultiscaleExport.h"
#include "Backend/Shared/Batch/FileRepairKinds.h"
#include "Backend/Shared/Batch/IPTCTableImport.h"
#include "Backend/Shared/Batch/MetadataReportKinds.h"
#include "Backend/Shared/Batch/MulticopyComposite.h"
#include "Backend/Shared/Batch/PDFPageScaling.h"
#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Batch/TextFileKinds.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/WorkerPool.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

bool kindIsOneOf(SInt16 kind, std::initializer_list<SInt16> kinds) {
  for (SInt16 k : kinds)
    if (k == kind) return true;
  return false;
}

/// The kinds that work only inside folders that already exist in the destination.
bool needsExistingFolders(SInt16 kind) { return kindIsOneOf(kind, {18, 48, 51, 52}); }

bool mirrorsSubfolders(ODBContextManager* context, SInt16 kind) {
  if (kind == kBatchKindFirstOfFolder || needsExistingFolders(kind)) return true;
  if (standardUserDefaultFlag(context, "ODConvertAndModifyConvertFlat")) return false;
  if (kindIsOneOf(kind, {44, 53, 54})) return true;
  return kind <= 33 && !kindIsOneOf(kind, {5, 6, 7, 11, 13, 14, 29});
}

/// The target name of the file numbered count of the run, before its handler runs.
void batchNumberTargetName(ODBContextManager* context, T_BatchFileRecS* entry, SInt32 count) {
  numberTargetName(context, entry->targetName, SInt16(count));
}

enum class Mirror { found, skip };

/// The file's folder below the destination root: the folders between the source root
/// and the file, found or created there. A file outside the source root goes into the
/// destination root; a file deeper than the walk table holds, or one whose folder
/// cannot be made, is skipped.
Mirror mirroredDestination(SInt16 kind, const FSRef* file, const FSRef* sourceRoot, const FSRef* destinationRoot,
                           FSRef* destination) {
  *destination = *destinationRoot;
  // names[0] is the file, names[1..] its folders upward to the root's child.
  static thread_local HFSUniStr255 names[kBatchMaxFolderLevels];
  int count = 0;
  FSRef current = *file;
  for (;;) {
    if (count == kBatchMaxFolderLevels) {
      hostServices().log("Batch: " + POSIXPathOfFSRef(file) + " lies more than " +
                         std::to_string(kBatchMaxFolderLevels - 1) + " folders below the source - skipped");
      return Mirror::skip;
    }
    if (getFSRefHFSName(&current, &names[count]) != noErr) return Mirror::found;
    ++count;
    FSRef parent;
    if (getParentFSRef(&current, &parent) != noErr || FSRefIsNull(&parent)) return Mirror::found;  // outside the root
    if (isSameFSRef(&parent, sourceRoot)) break;
    current = parent;
  }
  for (int i = count - 1; i >= 1; --i) {
    FSRef child;
    if (makeFSRefFromHFSUniStr(destination, &names[i], &child) == noErr && isFSRefFolder(&child) &&
        !isAliasFile(&child)) {
      *destination = child;
      continue;
    }
    if (needsExistingFolders(kind)) return Mirror::skip;
    FSRef made;
    UInt32 id = 0;
    if (FSCreateDirectoryUnicode(destination, names[i].length, names[i].unicode, kFSCatInfoNone, nullptr, &made,
                                 &id) != noErr) {
      hostServices().log("Batch: the folder " + createCFStringFromHFSUniStr(&names[i]) + " cannot be made in " +
                         POSIXPathOfFSRef(destination) + " - " + POSIXPathOfFSRef(file) + " skipped");
      return Mirror::skip;
    }
    *destination = made;
  }
  return Mirror::found;
}

ODBatchFileEntry flatCopyEntry(const T_BatchFileRecS* entry) {
  ODBatchFileEntry e{};
  e.volume = entry->volume;
  e.directoryID = entry->parentDirID;
  std::memcpy(e.name, entry->sourceName, sizeof(Str255));
  e.creator = entry->creator;
  e.type = entry->fileType;
  e.dataSize = entry->dataSize;
  e.rsrcSize = entry->rsrcSize;
  return e;
}

/// The name the file is written under in the destination.
std::string targetNameOf(const T_BatchFileRecS* entry) {
  const std::string target = stringWithPascalString(entry->targetName);
  return target.empty() ? stringWithPascalString(entry->sourceName) : target;
}

/// Kind 12: a JPEG file without the metadata segments the preferences name; other
/// files are left alone. False (the run stops) when the rewrite failed.
bool stripListedJPEGMetadata(ODBContextManager* context, const T_BatchFileRecS* entry, const FSRef* file,
                             const FSRef* destination) {
  if (!hasJPEGExtension(stringWithPascalString(entry->sourceName))) return true;
  const T_ParameterRec* p = context->paramPtr();
  if (!p || !file) return false;
  return stripJPEGMetadata(targetNameOf(entry), 0, getParamConvertAndModifyRemoveEXIF(p) != 0,
                           getParamConvertAndModifyRemoveIPTC(p) != 0, getParamConvertAndModifyRemoveICC(p) != 0,
                           getParamConvertAndModifyRemoveComment(p) != 0, *file, *destination,
                           getParamConvertAndModifyRemoveEOI(p) != 0, getParamConvertAndModifyVerifyIPTC(p) != 0,
                           getParamConvertAndModifyRemoveXMP(p) != 0, getParamConvertAndModifyRemoveAPP14(p) != 0,
                           getParamConvertAndModifyRemoveJFIFHeader(p) != 0,
                           getParamConvertAndModifyRemoveOtherApp(p) != 0) == noErr;
}

/// Kind 24: the JPEG file cropped without recompression to the rectangle of the
/// preferences, into the destination.
void cropListedJPEGFile(ODBContextManager* context, const T_BatchFileRecS* entry, const FSRef* file,
                        const FSRef* destination) {
  const T_ParameterRec* p = context->paramPtr();
  if (!p || !file) return;
  FSRef written{};
  cropJPEGFileLosslessWithDefaults(context, nullptr, targetNameOf(entry), &written, kReportToBatch, *file,
                                   *destination, int(getParamConvertAndModifyLosslessJPEGCroppingLeft(p)),
                                   int(getParamConvertAndModifyLosslessJPEGCroppingTop(p)),
                                   int(getParamConvertAndModifyLosslessJPEGCroppingWidth(p)),
                                   int(getParamConvertAndModifyLosslessJPEGCroppingHeight(p)), false);
}

/// What a kind's handler gets for one file (file null when it could not be located:
/// the multi-output kinds then skip it). firstImage is the concatenation's
/// first-image flag.
struct FileRun {
  ODBContextManager* context;
  T_MehrfachKonvertRecS* record;
  T_BatchFileRecS* entry;
  const FSRef* file;
  const FSRef* destination;
  const FSRef* copyFlatRoot;
  T_SavePrefsRecS* savePrefs;
  ODUserDefaultsStore* formatOptions;
  SInt32* firstImage;
  /// The run's report text (kinds 11 and 14), written into the destination at the end.
  std::string* report;
  /// The keywords collected (kind 55), written into the destination at the end.
  std::vector<std::string>* keywords;
  HTMLCatalogRun* catalog;
  /// The colours counted (kind 39), made into one palette at the end.
  SuperpaletteHistogram* superpalette;
};

/// A kind's handler: false when the run is to stop.
using KindHandler = bool (*)(const FileRun&);

template <SInt16 Kind>
bool convertIPTCCharacters(const FileRun& f) {
  return convertIPTCCharacterSet(f.context, f.entry, Kind, f.destination);
}

bool addToConcatenation(const FileRun& f) {
  return addImageToConcatCanvas(f.context, f.record, f.entry, f.firstImage, f.record->ZielFormatIndex, f.savePrefs,
                                f.destination, f.formatOptions);
}

/// The kinds this build has a handler for, each with it; the converting kinds
/// (isConversionKind) run their own road around the handler and do nothing here.
constexpr struct {
  SInt16 kind;
  KindHandler handle;
} kKindHandlers[] = {
    {-1, [](const FileRun&) { return true; }},
    {0, [](const FileRun&) { return true; }},
    {kBatchKindNothing, [](const FileRun&) { return true; }},
    {kBatchKindConcat, addToConcatenation},
    {kBatchKindConcatStrip, addToConcatenation},
    {kBatchKindSplit,
     [](const FileRun& f) {
       return splitListedFile(f.context, f.entry, f.record->ZielFormatIndex, f.savePrefs, f.formatOptions,
                              f.destination);
     }},
    {kBatchKindMultiscale,
     [](const FileRun& f) {
       runMultiscale(f.context, f.savePrefs, f.formatOptions, f.file, f.destination);
       return true;
     }},
    {kBatchKindCustomIcons,
     [](const FileRun& f) {
       exportCustomIconFiles(f.context, f.file, f.destination,
                             batchBaseName(stringWithPascalString(f.entry->sourceName)));
       return true;
     }},
    {kBatchKindMulticrop,
     [](const FileRun& f) {
       runMulticrop(f.context, f.savePrefs, f.formatOptions, f.file, f.destination);
       return true;
     }},
    {kBatchKindScalePDFPages,
     [](const FileRun& f) {
       return scaleListedPDFPages(f.context, f.entry, f.file, f.destination, targetNameOf(f.entry));
     }},
    {kBatchKindMulticollage,
     [](const FileRun& f) {
       runMulticollage(f.context, f.savePrefs, f.formatOptions, f.file, f.destination);
       return true;
     }},
    {kBatchKindStop, [](const FileRun&) { return false; }},
    {kBatchKindHTMLCatalog,
     [](const FileRun& f) {
       return !f.catalog ||
              addFileToCatalog(f.context, f.record, f.catalog, f.entry, false, f.savePrefs, f.formatOptions);
     }},
    {kBatchKindPictureCatalog,
     [](const FileRun& f) {
       return !f.catalog ||
              addFileToCatalog(f.context, f.record, f.catalog, f.entry, true, f.savePrefs, f.formatOptions);
     }},
    {kBatchKindConvertText,
     [](const FileRun& f) {
       convertTextFile(f.context, f.record, f.entry, false, f.destination);
       return !f.context->abortValue;
     }},
    {kBatchKindConvertLineEndings,
     [](const FileRun& f) {
       convertTextFile(f.context, f.record, f.entry, true, f.destination);
       return !f.context->abortValue;
     }},
    {kBatchKindLowerCaseNames, [](const FileRun& f) { return convertFileNameCase(f.context, f.entry, false); }},
    {kBatchKindUpperCaseNames, [](const FileRun& f) { return convertFileNameCase(f.context, f.entry, true); }},
    {kBatchKindIPTCAsText,
     [](const FileRun& f) { return exportIPTCAsText(f.context, f.record, f.entry, false, f.destination, f.report); }},
    {kBatchKindIPTCAsTextFiles,
     [](const FileRun& f) {
       exportIPTCAsText(f.context, f.record, f.entry, true, f.destination, nullptr);
       return !f.context->abortValue;
     }},
    {kBatchKindCollectKeywords,
     [](const FileRun& f) {
       if (f.file) collectIPTCKeywords(f.context, f.keywords, f.file);
       return true;
     }},
    {kBatchKindMulticopy,
     [](const FileRun& f) {
       if (f.file) buildMulticopyComposite(f.context, f.formatOptions, f.file, f.destination);
       return true;
     }},
    {kBatchKindMeanColour, [](const FileRun& f) { return appendMeanColourLine(f.context, f.entry, f.report); }},
    {kBatchKindSortByCameraModel,
     [](const FileRun& f) {
       sortIntoCameraModelFolders(f.context, f.entry, f.destination);
       return true;
     }},
    {kBatchKindEXIFAsText,
     [](const FileRun& f) {
       exportEXIFAsTextFile(f.context, f.record, f.entry, f.destination);
       return !f.context->abortValue;
     }},
    {kBatchKindIPTCFromTable,
     [](const FileRun& f) {
       if (f.file) importIPTCFromTextFile(f.context, f.file);
       return true;
     }},
    {kBatchKindRemoveResourceForks, [](const FileRun& f) { return stripResourceFork(f.context, f.entry); }},
    {kBatchKindSuperpalette,
     [](const FileRun& f) { return addFileToSuperpaletteHistogram(f.context, f.entry, f.superpalette); }},
    {kBatchKindDevelopRaw,
     [](const FileRun& f) {
       developListedRawFile(f.context, f.record, f.entry, f.file, f.destination);
       return true;
     }},
    {kBatchKindDevelopRawToEXR,
     [](const FileRun& f) {
       developListedRawFileToEXR(f.context, f.record, f.entry, f.file, f.destination);
       return true;
     }},
    {kBatchKindIPTCToUTF8, convertIPTCCharacters<kBatchKindIPTCToUTF8>},
    {kBatchKindIPTCToLatin1, convertIPTCCharacters<kBatchKindIPTCToLatin1>},
    {kBatchKindIPTCRewriteUTF8, convertIPTCCharacters<kBatchKindIPTCRewriteUTF8>},
    {kBatchKindChangeTIFFOffset,
     [](const FileRun& f) {
       if (f.file) changeTIFFFirstIFDOffset(f.context, f.file);
       return true;
     }},
    {kBatchKindRepairShiftedTIFF,
     [](const FileRun& f) {
       if (f.file) repairShiftedTIFF(f.context, f.formatOptions, f.file, f.destination);
       return true;
     }},
    // The rename runs over the whole list at once (renameListedItems), never per file.
    {kBatchKindRename, [](const FileRun&) { return true; }},
    {kBatchKindCopy,
     [](const FileRun& f) {
       return copyListedFileToFolder(f.context, f.entry, nullptr, 1, 0, 0, f.destination) != 0;
     }},
    {kBatchKindCopyFlat,
     [](const FileRun& f) {
       const ODBatchFileEntry e = flatCopyEntry(f.entry);
       return copyListedFileFlat(f.context, &e, nullptr, true, false, f.copyFlatRoot, f.destination);
     }},
    {kBatchKindStripJPEGMetadata,
     [](const FileRun& f) { return stripListedJPEGMetadata(f.context, f.entry, f.file, f.destination); }},
    {kBatchKindEXIFThumbnail,
     [](const FileRun& f) {
       if (f.file) extractEXIFThumbnailToFile(f.context, f.file, f.destination);
       return true;
     }},
    {kBatchKindCropJPEGLossless,
     [](const FileRun& f) {
       cropListedJPEGFile(f.context, f.entry, f.file, f.destination);
       return true;
     }},
    {kBatchKindMetafileToPDF,
     [](const FileRun& f) {
       // A file that is no metafile is passed over.
       if (f.file)
         convertMetafileToPDF(f.context, batchBaseName(stringWithPascalString(f.entry->sourceName)) + ".pdf", f.file,
                              f.destination);
       return true;
     }},
    {kBatchKindPICTToPDF,
     [](const FileRun& f) {
       const std::string name = stringWithPascalString(f.entry->sourceName);
       std::string why;
       if (!f.file || !convertPICTFileToPDF(f.context, f.file, f.destination, batchBaseName(name) + ".pdf", &why))
         reportMessageByMode(*f.context,
                             getLocalizedString("The picture could not be converted to PDF: ") + name +
                                 (why.empty() ? std::string() : " (" + why + ")"),
                             kReportToBatch);
       return true;
     }},
    {kBatchKindPostScriptToPDF,
     [](const FileRun& f) {
       // A file that is no PostScript is passed over; one the interpreter refuses is named.
       const std::string name = stringWithPascalString(f.entry->sourceName);
       if (f.file && isPostScriptData(nullptr, 0, name) &&
           !convertPostScriptFileToPDF(f.context, f.destination, batchBaseName(name) + ".pdf", f.file))
         reportNumberedMessage(*f.context, kCorruptEPSMessage, name, "", kReportToBatch);
       return true;
     }},
    {kBatchKindSVGToPDF,
     [](const FileRun& f) {
       // A file that is no SVG drawing is passed over.
       if (f.file)
         convertSVGFileToPDF(f.context, batchBaseName(stringWithPascalString(f.entry->sourceName)) + ".pdf", f.file,
                             f.destination);
       return true;
     }},
    {kBatchKindHPGLToPDF,
     [](const FileRun& f) {
       // A file that is no plot is passed over.
       if (f.file)
         convertHPGLToPDF(f.context, f.file, f.destination,
                          batchBaseName(stringWithPascalString(f.entry->sourceName)) + ".pdf");
       return true;
     }},
};

/// One listed file, where it is and the folder it goes into; skipped when that folder
/// cannot be had (mirroredDestination).
struct FileJob {
  T_BatchFileRecS* entry;
  bool located;
  FSRef file;
  FSRef destination;
  bool skipped;
};

FileJob locateFileJob(SInt16 kind, T_BatchFileRecS* entry, bool mirror, const FSRef* sourceRoot,
                      const FSRef* destination) {
  FileJob job{entry, false, {}, *destination, false};
  job.located = makeFSRefOfBatchEntry(entry, &job.file) == noErr;
  job.skipped = job.located && mirror &&
                mirroredDestination(kind, &job.file, sourceRoot, destination, &job.destination) == Mirror::skip;
  return job;
}

/// Whether two jobs would write under the same name into the same folder (their names
/// without extension agree): such files must see each other's outputs, one after the other.
bool jobsShareTargets(const std::vector<FileJob>& jobs) {
  std::set<std::string> targets;
  for (const FileJob& job : jobs) {
    std::string name = targetNameOf(job.entry);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (!targets.insert(POSIXPathOfFSRef(&job.destination) + "/" + name).second) return true;
  }
  return false;
}

/// A job's own context: the run context's record, user defaults (taken once for all
/// jobs: runDefaults) and message settings.
std::shared_ptr<ODBPrivateContextManager> workerContext(ODBContextManager* run, const ODOrderedDictionary* runDefaults) {
  auto worker = ODBContextManager::privateInstance();
  static_assert(std::is_trivially_copyable_v<T_ParameterRec>);
  if (run->paramPtr() && worker->paramPtr()) std::memcpy(worker->paramPtr(), run->paramPtr(), sizeof(T_ParameterRec));
  if (runDefaults) worker->setStandardUserDefaults(*runDefaults);
  worker->messageNormal = run->messageNormal;
  worker->scriptActive = run->scriptActive;
  worker->unattended = run->unattended;
  worker->showNotifications = run->showNotifications;
  worker->setSplit(run->split());
  worker->setConvertAndModifyPhotoshopLayersSeparately(run->convertAndModifyPhotoshopLayersSeparately());
  return worker;
}

/// Converts the jobs on the process's pool, one file per worker in flight. The progress
/// each start reports counts the files finished by then; once the user stops or a file
/// aborts the run, no new file starts and the running ones finish. The existing-target
/// answers are shared.
void convertJobsAtOnce(ODBContextManager* context, T_MehrfachKonvertRecS* record, const BatchList& batches,
                       SInt16 kind, std::vector<FileJob>& jobs, ProgressReporter* reporter,
                       T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions) {
  ConversionAnswerShare share;
  share.skipAll = record->SkipAll;
  share.overwriteAll = record->OverwriteAll;
  share.renameAll = record->RenameAll;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{context->abortValue}, aborted{false};
  std::atomic<SInt32> finished{0};
  // The reports reach the reporter one at a time and in the order the files started (its
  // callbacks need not be thread-safe), yet no lock is held while calling it and no
  // worker waits behind another's call: each report is queued, and whichever worker finds
  // nobody reporting hands the queue over, then looks again for reports queued meanwhile.
  std::mutex pendingLock;
  std::deque<std::pair<SInt16, std::string>> pending;
  std::atomic_flag reporting = ATOMIC_FLAG_INIT;
  // A start's share of the files finished is read under the queue's lock, so the shares
  // queue in the order they were read and never go back (read before it, a start that
  // read fewer finished files could queue after one that read more).
  const auto report = [&](std::string text) {
    {
      const std::lock_guard lock(pendingLock);
      const SInt64 done = finished.load();
      pending.emplace_back(record->filesCount > 0 ? SInt16(done * 100 / record->filesCount) : SInt16(0),
                           std::move(text));
    }
    while (!reporting.test_and_set(std::memory_order_acquire)) {
      for (;;) {
        std::pair<SInt16, std::string> next;
        {
          const std::lock_guard lock(pendingLock);
          if (pending.empty()) break;
          next = std::move(pending.front());
          pending.pop_front();
        }
        if (stop.load()) continue;
        if (record->filesCount > 0 && reportProgressAndCheckCancel(reporter, next.first))
          stop = true;
        else
          reportProgressText(reporter, &next.second);
      }
      reporting.clear(std::memory_order_release);
      const std::lock_guard lock(pendingLock);
      if (pending.empty()) break;
    }
  };
  const std::string processing = getLocalizedString("Processing file: ");
  const std::size_t workers = std::min(jobs.size(), rowBandThreads());
  std::vector<std::shared_ptr<ODBPrivateContextManager>> contexts(workers);
  ODUserDefaultsStore* runStore = context->stdUserDefaults();
  const std::shared_ptr<ODOrderedDictionary> runDefaults = runStore ? runStore->dictionaryRepresentation() : nullptr;
  FolderFlushBatch* const folderFlushes = FolderFlushBatch::current();
  BatchRunReport* const runReport = BatchRunReport::current();
  forPoolTasks(workers, [&](std::size_t worker) {
    const FolderFlushBatch::Scope deferredFlushes(folderFlushes);
    const BatchRunReport::Scope reported(runReport);
    contexts[worker] = workerContext(context, runDefaults.get());
    ODBContextManager* own = contexts[worker].get();
    T_MehrfachKonvertRecS local = *record;
    local.context = nullptr;
    T_SavePrefsRecS prefs{};
    if (savePrefs) prefs = *savePrefs;
    setConversionAnswerShare(&share);
    while (!stop.load()) {
      const std::size_t i = next.fetch_add(1);
      if (i >= jobs.size()) break;
      FileJob& job = jobs[i];
      // The share of the files finished when this one starts; Stop starts no new file.
      // The reporter is called with no lock held: the listener it reaches calls out to
      // the window.
      report(processing + stringWithPascalString(job.entry->sourceName));
      if (stop.load()) break;
      own->fileInProgress = POSIXPathOfFSRef(&job.file);
      convertRunFile(own, &local, batches, kind, job.entry, job.located ? &job.file : nullptr, &job.destination,
                     savePrefs ? &prefs : nullptr, formatOptions);
      if (own->abortValue) {
        aborted = true;
        stop = true;
      }
      ++finished;
    }
    setConversionAnswerShare(nullptr);
  });
  record->SkipAll = share.skipAll;
  record->OverwriteAll = share.overwriteAll;
  record->RenameAll = share.renameAll;
  if (aborted) context->abortValue = true;
  // The first message of the run, in the order of the workers.
  for (const auto& own : contexts) {
    if (!own) continue;
    if (own->scriptFehler && !context->scriptFehler) {
      context->scriptFehler = own->scriptFehler;
      context->scriptResultStr = own->scriptResultStr;
    }
    if (!own->messageStr.empty() && context->messageStr.empty()) context->messageStr = own->messageStr;
  }
}

KindHandler handlerOf(SInt16 kind) {
  for (const auto& h : kKindHandlers)
    if (h.kind == kind) return h.handle;
  return nullptr;
}

}  // namespace

bool isBatchKindAvailable(SInt16 kind) { return handlerOf(kind) || isConversionKind(kind); }

void processBatchFileList(ODBContextManager* context, T_MehrfachKonvertRecS* record, const BatchList& batches,
                          T_BatchFileRecS** head, SInt16 kind, const FSRef* sourceRoot, const FSRef* destination,
                          ProgressReporter* reporter, const FSRef* copyFlatRoot, T_SavePrefsRecS* savePrefs,
                          ODUserDefaultsStore* formatOptions) {
  if (!destination || !context || !record || !head) return;

  // Preparation.
  record->qtWidth = 0;
  record->qtHeight = 0;
  if (!*head) {
    reportNumberedMessage(*context, 231, "", "", kReportByAlert);
    return;
  }
  if (!isBatchKindAvailable(kind)) {
    reportMessageByMode(*context, "The batch function " + std::to_string(kind) + " is not available.",
                        kReportToBatch);
    return;
  }
  // A batch holding a function this program does not know (saved by a newer version, or
  // by hand) is refused before any file is touched, on every road that runs it: run
  // without it, each picture would be written as an unchanged copy reported as done.
  for (std::size_t i = 0; i < batches.size(); ++i) {
    if (!batches[i] || isKnownBatchFunction(batches[i]->action())) continue;
    const std::string text = "The batch can't be run: its function " + std::to_string(i + 1) + " (number " +
                             std::to_string(batches[i]->action()) +
                             ") is not one Ordalith knows; it may have been saved by a newer version. No file "
                             "was written.";
    if (context->scriptActive && !context->scriptFehler) {
      context->setScriptFehler(paramErr);
      context->setScriptResultStr(text);
    }
    reportMessageByMode(*context, text, kReportToBatch);
    return;
  }
  record->UseForAllRec.MehrfachAktiv = 1;
  T_ParameterRec* params = context->paramPtr();
  const SInt16 lastOpenFileTypeIndex = params ? getParamLastOpenFileTypeIndex(params) : 0;
  if (params) setParamLastOpenFileTypeIndex(params, record->QuelleFormatIndex);
  record->GIFGueltig = 0;
  if (record->context) {
    CGContextRelease(record->context);
    record->context = nullptr;
  }
  SInt32 firstImage = 1;
  std::string report;
  std::vector<std::string> keywords;
  std::unique_ptr<SuperpaletteHistogram> superpalette;
  if (kind == kBatchKindSuperpalette) superpalette = std::make_unique<SuperpaletteHistogram>();
  if (kind == kBatchKindConcatStrip && params) setParamConvertAndModifyConcatKind(params, kConcatHorizontalStrip);
  if (record->filesCount < 1) {
    SInt32 count = 0;
    for (T_BatchFileRecS* e = *head; e; e = e->next) ++count;
    record->filesCount = count;
  }

  if (kind == kBatchKindRename) {
    const std::string renaming = getLocalizedString("Renaming files");
    reportProgressText(reporter, &renaming);
    // Each failure names its own file: none is taken for the file an earlier run left
    // in progress.
    context->fileInProgress.clear();
    for (const std::string& failure : renameListedItems(context, *head))
      reportMessageByMode(*context, getLocalizedString("Rename: ") + failure, kReportToBatch);
    if (params) setParamLastOpenFileTypeIndex(params, lastOpenFileTypeIndex);
    return;
  }

  // The loop. The folders the run writes into are flushed once each at its end, not
  // after every file.
  FolderFlushBatch folderFlushes;
  const FolderFlushBatch::Scope deferredFlushes(&folderFlushes);
  const bool mirror = sourceRoot && !FSRefIsNull(sourceRoot) && mirrorsSubfolders(context, kind);
  bool goOn = true;
  ConversionRunState conversion;
  const bool prepared =
      !isConversionKind(kind) || prepareConversionRun(context, record, *head, kind, destination, &conversion);
  // A catalogue counts its pages before the first file and starts its first page.
  HTMLCatalogRunPtr catalog;
  bool catalogReady = true;
  const bool pictureCatalog = kind == kBatchKindPictureCatalog;
  if (kind == kBatchKindHTMLCatalog || pictureCatalog) {
    SInt32 files = 0;
    for (T_BatchFileRecS* e = *head; e; e = e->next) files += e->kind == 0 ? 1 : 0;
    record->catalogFolder = *destination;
    record->KatalogIndex = 1;
    record->KatalogSeiten = catalogPageCount(context, files, pictureCatalog);
    catalogReady = beginCatalogRun(context, record, pictureCatalog, &catalog);
    if (!catalogReady && !pictureCatalog)
      reportMessageByMode(*context, getLocalizedString("The catalog folders could not be created."), kReportToBatch);
  }
  SInt32 processed = 0;
  const std::string processing = getLocalizedString("Processing file: ");
  // Files that do not depend on each other are converted at the same time. The files
  // located for that serve the loop below when they turn out to depend on each other.
  std::vector<FileJob> locatedJobs;
  if (prepared && rowBandThreads() > 1 && conversionFilesAreIndependent(context, record, kind, formatOptions)) {
    std::vector<FileJob> jobs;
    for (T_BatchFileRecS* entry = *head; entry; entry = entry->next) {
      locatedJobs.push_back(locateFileJob(kind, entry, mirror, sourceRoot, destination));
      if (!locatedJobs.back().skipped && entry->kind != 1) {
        // Numbered as the loop below numbers it; numbering a name twice gives the same name.
        batchNumberTargetName(context, entry, SInt32(jobs.size() + 1));
        jobs.push_back(locatedJobs.back());
      }
    }
    if (!jobsShareTargets(jobs)) {
      convertJobsAtOnce(context, record, batches, kind, jobs, reporter, savePrefs, formatOptions);
      goOn = false;
    }
  }
  std::size_t index = 0;
  for (T_BatchFileRecS* entry = *head; entry && goOn && prepared && catalogReady && !context->abortValue;
       entry = entry->next, ++index) {
    const std::string name = stringWithPascalString(entry->sourceName);
    UInt8 cancel = 0;
    if (record->filesCount > 0)
      cancel = reportProgressAndCheckCancel(reporter, SInt16(SInt64(processed) * 100 / record->filesCount));
    const std::string text = processing + name;
    reportProgressText(reporter, &text);
    if (cancel) break;

    const FileJob job =
        index < locatedJobs.size() ? locatedJobs[index] : locateFileJob(kind, entry, mirror, sourceRoot, destination);
    if (job.skipped) continue;
    if (entry->kind == 1) continue;  // folders: no handler of this build works on them
    const FSRef& file = job.file;
    const bool located = job.located;
    FSRef fileDestination = job.destination;

    if (isConversionKind(kind)) startConversionRunFile(context, record, kind, &fileDestination, &conversion);
    ++processed;
    batchNumberTargetName(context, entry, processed);
    context->fileInProgress = POSIXPathOfFSRef(&file);
    if (isConversionKind(kind)) {
      convertRunFile(context, record, batches, kind, entry, located ? &file : nullptr, &fileDestination, savePrefs,
                     formatOptions);
    } else if (const KindHandler handle = handlerOf(kind)) {
      goOn = handle({context, record, entry, located ? &file : nullptr, &fileDestination, copyFlatRoot, savePrefs,
                     formatOptions, &firstImage, &report, &keywords, catalog.get(), superpalette.get()});
    }
  }

  // Finishing.
  if (catalog) completeCatalogRun(context, record, catalog.get(), pictureCatalog, savePrefs, formatOptions);
  endCatalogRun(&catalog);
  if (superpalette && params)
    writeSuperpaletteFile(context, *superpalette, getParamConvertAndModifyCalculateSuperpaletteFile(params));
  if (pictureCatalog && record->context) {
    // The page bitmap of a picture catalogue goes with its run.
    CGContextRelease(record->context);
    record->context = nullptr;
  }
  // The reports of the run, each written whole into the destination under a name nothing
  // holds there (an earlier run's report, a user's file or a link stays as it was).
  const char* reportName = kind == kBatchKindMeanColour ? "mean.txt" : kind == kBatchKindIPTCAsText ? "metadata.txt" : nullptr;
  if (kind == kBatchKindCollectKeywords) {
    report = keywordReportText(keywords);
    reportName = "Keywords.txt";
  }
  const std::string reportFolder = reportName ? POSIXPathOfFSRef(destination) : std::string();
  if (reportName && !report.empty()) {
    const std::string reportPath =
        reportFolder + "/" + MadeOutputNames().place(reportFolder, getLocalizedString(reportName));
    if (!replaceFileContents(reportPath, report.data(), report.size()))
      reportMessageByMode(*context, getLocalizedString("The report could not be written: ") + reportName,
                          kReportToBatch);
    else if (record->reportWritten)
      *record->reportWritten = reportPath;
  }
  if ((kind == kBatchKindConcat || kind == kBatchKindConcatStrip) && record->ConcatAkt > 0)
    writeConcatCanvas(context, record, record->ZielFormatIndex, firstImage, savePrefs, formatOptions, destination);
  finishConversionRun(context, record, kind, prepared, destination, formatOptions, conversion);
  if (params) setParamLastOpenFileTypeIndex(params, lastOpenFileTypeIndex);
  folderFlushes.flushPending();
}

}  // namespace od
