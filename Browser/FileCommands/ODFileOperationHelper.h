// The browser's per-file commands. For each command an action method answers the worker
// that carries it out on one file (and for two commands the finalize that runs once after
// the last file); snapshot and restore pairs save just what a worker will change and put
// it back on undo. The helper loops over no files and keeps no undo records itself: an
// invocation file operation calls the worker for each file of its list, and the undoable
// browser actions combine it with a snapshot pair or a whole-file version.
//
// A worker gets the new file (always none), the file worked on and the run's context, and
// answers YES when the file was handled (an undo entry may then be recorded for it). The
// context is one object per run: workers that carry state from one file to the next
// write it back into it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/FoundationDates.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

/// The values a per-file command needs: one value (a number, a text, data) or a
/// dictionary of keyed values, and what the run owns (an open export file), released
/// with the context.
class ODCommandContext {
 public:
  using Ptr = std::shared_ptr<ODCommandContext>;
  static Ptr make() { return std::make_shared<ODCommandContext>(); }
  static Ptr withValue(std::any value);
  static Ptr withEntries(std::map<std::string, std::any> entries);

  std::any value;
  std::map<std::string, std::any> entries;
  /// Released when the last holder of the context lets it go.
  std::shared_ptr<void> owned;

  bool has(const std::string& key) const { return entries.count(key) != 0; }
  void set(const std::string& key, std::any v) { entries[key] = std::move(v); }
  /// The entry as T (integers convert among the integer kinds and bool); fallback when
  /// the key is missing or of another kind.
  template <class T>
  T get(const std::string& key, T fallback = T{}) const {
    auto it = entries.find(key);
    return it == entries.end() ? fallback : cast<T>(it->second, fallback);
  }
  template <class T>
  T valueAs(T fallback = T{}) const {
    return cast<T>(value, fallback);
  }
  /// A copy whose values are its own (the owned resource is shared).
  Ptr copy() const { return std::make_shared<ODCommandContext>(*this); }

 private:
  template <class T>
  static T cast(const std::any& a, T fallback) {
    if (const T* p = std::any_cast<T>(&a)) return *p;
    if constexpr (std::is_arithmetic_v<T>) {
      if (const long* p = std::any_cast<long>(&a)) return T(*p);
      if (const int* p = std::any_cast<int>(&a)) return T(*p);
      if (const bool* p = std::any_cast<bool>(&a)) return T(*p);
      if (const double* p = std::any_cast<double>(&a)) return T(*p);
    }
    return fallback;
  }
};

/// The files a command left out (a picture that does not read whole, a file that cannot
/// be replaced), kept across the copies of a run's context under "leftOut" and told in
/// one notice when the run has ended.
class ODLeftOutNotice {
 public:
  /// Adds what one file's worker left out. Any thread.
  void add(const LeftOutFiles& files);
  /// The notice of everything added so far (empty when nothing was), emptied.
  std::string take();
  /// How many files were named so far.
  std::size_t count();

 private:
  std::mutex lock_;
  LeftOutFiles files_;
};

/// A command that renames the selected entries themselves, kept under "entries": which
/// entries reach one file, and where each selected link's file is, are read on the first
/// file's worker before anything is renamed; an entry that reaches a file an earlier one
/// reached is left out, and after each rename every selected link is made to reach its
/// file again. Any thread.
class ODSelectedEntriesRun {
 public:
  explicit ODSelectedEntriesRun(std::vector<std::string> paths) : run_(paths), paths_(std::move(paths)) {}
  /// Whether the entry is renamed; false, named in leftOut, for one that reaches a file an
  /// earlier entry reached.
  bool take(const std::string& path, LeftOutFiles* leftOut);
  /// After a rename: the selected links reach their files again (named in leftOut where not).
  void mendLinks(LeftOutFiles* leftOut);

 private:
  void readLinks();
  SelectionRun run_;
  std::vector<std::string> paths_;
  std::once_flag read_;
  std::mutex lock_;
  std::unique_ptr<SelectionLinks> links_;
};

class ODFileOperationHelper;
using ODFileCommandWorker = bool (*)(const std::optional<std::string>& newFile, const std::string& oldFile,
                                     ODCommandContext& context);
using ODFileCommandFinalize = void (*)(ODCommandContext& context);
using ODFileCommandSnapshot = ODFileCommandState (*)(const std::string& path, ODCommandContext* context);
using ODFileCommandRestore = void (*)(const std::string& path, const ODFileCommandState& saved);

/// The saved dates of a date snapshot; an unreadable date ends the record early.
struct ODSavedFileDates {
  std::optional<Date> creationDate;
  std::optional<Date> modificationDate;
};

/// The full GPS snapshot: hasGPS and, when YES, the position's fields.
struct ODSavedGPS {
  bool hasGPS = false;
  double latitude = 0, longitude = 0, altitude = 0, distance = 0, bearing = 0, direction = 0, pitch = 0, roll = 0;
  bool altitudeValid = false, googleExtensionsValid = false;
};

/// Keyword -> how often it occurs.
using ODKeywordCounts = std::map<std::string, long>;

class ODFileOperationHelper {
  struct Private {};

 public:
  explicit ODFileOperationHelper(Private) {}
  ODFileOperationHelper(const ODFileOperationHelper&) = delete;
  ODFileOperationHelper& operator=(const ODFileOperationHelper&) = delete;
  /// The one instance of the process.
  static ODFileOperationHelper& sharedInstance();

  // ---- Invocations ----
  /// The worker bound to the helper and the context (an empty one when null).
  ODWorkerInvocation invocationForWorker(ODFileCommandWorker worker, ODCommandContext::Ptr context = nullptr) const;
  /// A worker invocation whose context is a fresh copy of the given one for each call of
  /// the factory: each run of an operation starts from the context as it was built.
  std::function<std::shared_ptr<const ODWorkerInvocation>()> invocationFactoryForWorker(
      ODFileCommandWorker worker, ODCommandContext::Ptr context) const;
  ODFinalizeInvocation invocationForFinalize(ODFileCommandFinalize finalize, ODCommandContext::Ptr context) const;
  ODPrepareInvocation invocationForSnapshot(ODFileCommandSnapshot snapshot) const;
  ODRevertInvocation invocationForRestore(ODFileCommandRestore restore) const;

  // ---- Action methods: each answers its command's worker ----

  ODFileCommandWorker labelAction() const { return &setLabelForNewFile; }
  ODFileCommandWorker ratingAction() const { return &setRatingForNewFile; }
  ODFileCommandWorker toggleLockUnlockAction() const { return &setToggleLockUnlockAction; }
  ODFileCommandWorker addImageAsFolderIconForAction() const { return &setAddImageAsFolderIconForNewFile; }
  ODFileCommandWorker makePreviewForAction() const { return &setMakePreviewForNewFile; }
  ODFileCommandWorker makePreview90DegreeForAction() const { return &setMakePreview90DegreeForNewFile; }
  ODFileCommandWorker makePreview270DegreeForAction() const { return &setMakePreview270DegreeForNewFile; }
  ODFileCommandWorker markPossibleHDRAction() const { return &setMarkPossibleHDRForNewFile; }
  ODFileCommandFinalize markPossibleHDRActionFinalize() const { return &markPossibleHDRFinished; }
  /// The context of a search for bracketed exposures: each file's worker reads its
  /// capture time and bias, the finalize labels the groups' members and hands the count
  /// to done (on the worker's thread).
  static ODCommandContext::Ptr markPossibleHDRContext(std::function<void(long found)> done);
  ODFileCommandWorker huskerAction() const { return &setHuskerForNewFile; }
  ODFileCommandWorker changeFileTypeCreatorForkAction() const { return &setChangeTypeCreatorForNewFile; }
  ODFileCommandWorker editCommentForAction() const { return &setEditCommentForNewFile; }
  ODFileCommandWorker insertProfileForAction() const { return &setInsertProfileForNewFile; }
  ODFileCommandWorker rotateJPEGDependingOnEXIFOrientationAction() const {
    return &setRotateJPEGDependingOnEXIFOrientationForNewFile;
  }
  ODFileCommandWorker correctOrientationTagsAction() const { return &setCorrectOrientationTagsActionForNewFile; }
  ODFileCommandWorker changeOrientationValueAction() const { return &setChangeOrientationValueForNewFile; }
  ODFileCommandWorker rebuildEXIFPreviewAction() const { return &setRebuildEXIFPreviewForNewFile; }
  ODFileCommandWorker removeJPEGEXIFPreviewAction() const { return &setRemoveJPEGEXIFPreviewForNewFile; }
  ODFileCommandWorker changeEXIFDataAction() const { return &changeEXIFDataForNewFile; }
  ODFileCommandWorker editAddEXIFDataAction() const { return &setEditAddEXIFDataForNewFile; }
  ODFileCommandWorker changeEXIFAction() const { return &setEXIFForNewFile; }
  ODFileCommandWorker deleteHostSoftwareAction() const { return &setDeleteHostSoftwareForNewFile; }
  ODFileCommandWorker deleteEXIFEntriesAction() const { return &setDeleteEXIFEntriesForNewFile; }
  ODFileCommandWorker removeMakerNoteCommentAction() const { return &setRemoveMakerNoteCommentForNewFile; }
  ODFileCommandWorker exportEXIFAction() const { return &setExportEXIFForNewFile; }
  ODFileCommandWorker syncEXIFtoXMPAction() const { return &setSyncEXIFtoXMPForNewFile; }
  ODFileCommandWorker pasteEXIFAction() const { return &setPasteEXIFForNewFile; }
  ODFileCommandWorker setupIPTCAction() const { return &setIPTCDataForNewFile; }
  ODFileCommandWorker setAllIPTCDataToXMPAction() const { return &setAllIPTCDataToXMPForNewFile; }
  ODFileCommandWorker convertJPEGComToIPTCAction() const { return &setConvertJPEGComToIPTCForNewFile; }
  ODFileCommandWorker convertJPEGIPTCToCOMAction() const { return &setConvertJPEGIPTCToCOMForNewFile; }
  ODFileCommandWorker copyHeadlineToTitleAction() const { return &setCopyHeadlineToTitleForNewFile; }
  ODFileCommandWorker copyTitleToCaptionAction() const { return &setCopyTitleToCaptionForNewFile; }
  ODFileCommandWorker copyFileNameToObjectnameAction() const { return &setCopyFileNameToObjectnameForNewFile; }
  ODFileCommandWorker copyFileNameToCaptionAction() const { return &setCopyFileNameToCaptionForNewFile; }
  ODFileCommandWorker copyFileNameToEndOfCaptionAction() const { return &setCopyFileNameToEndOfCaptionForNewFile; }
  ODFileCommandWorker copyFileNameToReferenceAction() const { return &setCopyFileNameToReferenceForNewFile; }
  ODFileCommandWorker copyFileNameToHeadlineAction() const { return &setCopyFileNameToHeadlineForNewFile; }
  ODFileCommandWorker copyReferenceToFileNameAction() const { return &setCopyReferenceToFileNameForNewFile; }
  ODFileCommandWorker copyEXIFDateToIPTCAction() const { return &setCopyEXIFDateToIPTCForNewFile; }
  ODFileCommandWorker copyIPTCDateToEXIFDateAction() const { return &setCopyIPTCDateToEXIFDateForNewFile; }
  ODFileCommandWorker copyXMPCreateDateToEXIFDateAction() const { return &setCopyXMPCreateDateToEXIFDateForNewFile; }
  ODFileCommandWorker copyMicrosoftTagsToIPTCAction() const { return &setCopyMicrosoftTagsToIPTCForNewFile; }
  ODFileCommandWorker copySpotlightCommentToCaptionAction() const {
    return &setCopySpotlightCommentToCaptionForNewFile;
  }
  ODFileCommandWorker copySpotlightCommentToKeywordsAction() const {
    return &setCopySpotlightCommentToKeywordsForNewFile;
  }
  ODFileCommandWorker copyPanasonicLocationAction() const { return &setCopyPanasonicLocationAction; }
  ODFileCommandWorker copyEXIFTagsToCaptionAction() const { return &setCopyEXIFTagsToCaptionAction; }
  ODFileCommandWorker findReplaceIPTCAction() const { return &setFindReplaceIPTCForNewFile; }
  ODFileCommandWorker addRemoveIPTCKeywordsAction() const { return &setAddRemoveIPTCKeywordsActionForNewFile; }
  ODFileCommandWorker changeIPTCKeywordsAction() const { return &changeIPTCKeywordsForNewFile; }
  ODFileCommandWorker replaceIPTCKeywordsAction() const { return &setAddReplaceIPTCKeywordsActionForNewFile; }
  ODFileCommandWorker addIPTCCopyrightAction() const { return &addIPTCCopyrightForNewFile; }
  ODFileCommandWorker pasteIPTCAction() const { return &setPasteIPTCForNewFile; }
  ODFileCommandWorker createXMPSidecarFileAction() const { return &setCreateXMPSidecarFileForNewFile; }
  ODFileCommandWorker copyXMPSidecarFileIntoRAWAction() const { return &setCopyXMPSidecarFileIntoRAW; }
  ODFileCommandWorker copyXMPSidecarFileIntoJPGTIFPNGAction() const { return &setCopyXMPSidecarFileIntoJPGTIFPNG; }
  ODFileCommandWorker rebuildMetadataAction() const { return &setRebuildMetadataForNewFile; }
  ODFileCommandWorker insertDESCRIPTIONIntoCaptionAction() const { return &setInsertDESCRIPTIONIntoCaptionForNewFile; }
  ODFileCommandWorker changeJPEGResolutionAction() const { return &setChangeJPEGResolutionForNewFile; }
  ODFileCommandWorker extractJPGFromRawAction() const { return &setExtractJPGFromRawForNewFile; }
  ODFileCommandWorker fixLengthOfRecoveredJPEGsAction() const { return &setFixLengthOfRecoveredJPEGsForNewFile; }
  ODFileCommandWorker removeJPEGMetadataAction() const { return &setRemoveJPEGMetadataForNewFile; }
  ODFileCommandWorker setGPSAction() const { return &setGPSNewFile; }
  ODFileCommandWorker createKMLAction() const { return &createKLMFileForPath; }
  ODFileCommandWorker setupCreationToModDateAction() const { return &setCreationToModDateForNewFile; }
  ODFileCommandWorker setupModToCreationDateAction() const { return &setModToCreationDateForNewFile; }
  ODFileCommandWorker setupFileDateAction() const { return &setFileDateForNewFile; }
  ODFileCommandWorker shiftFileDateAction() const { return &setShiftFileDateActionForNewFile; }
  ODFileCommandWorker changeFolderDateAction() const { return &setChangeFolderDateActionForNewFile; }
  ODFileCommandWorker JPEGFileDateDependingOnEXIFAction() const { return &setJPEGFileDateDependingOnEXIFForNewFile; }
  ODFileCommandWorker JPEGCreationFileDateDependingOnEXIFAction() const {
    return &setJPEGCreationFileDateDependingOnEXIFForNewFile;
  }
  ODFileCommandWorker EXIFToCreationDateAction() const { return &setEXIFToCreationDateForNewFile; }
  ODFileCommandWorker changeEXIFDateAction() const { return &setChangeEXIFDateForNewFile; }
  ODFileCommandWorker EXIFDateAction() const { return &setEXIFDateForNewFile; }
  ODFileCommandWorker EXIFDateFromFileNameAction() const { return &setEXIFDateFromFileNameForNewFile; }
  ODFileCommandWorker EXIFDateFromGPSDateAction() const { return &setEXIFDateFromGPSDateForNewFile; }
  ODFileCommandFinalize setupIPTCActionFinalize() const { return &setIPTCDataForNewFileFinalize; }
  ODFileCommandFinalize exportEXIFActionFinalize() const { return &exportEXIFFinished; }

  // ---- Ready worker invocations ----
  ODWorkerInvocation rotateJPEGDependingOnEXIFOrientationInvocation() const;
  ODWorkerInvocation addImageAsFolderIconInvocation() const;
  ODWorkerInvocation addKeywordsToFinderTagsInvocation() const;
  ODWorkerInvocation addFinderTagsToKeywordsInvocation() const;
  ODWorkerInvocation pasteIPTCInvocation(const std::vector<std::uint8_t>& data) const;
  /// Keys "EXIF Data", "GPS Data" (byte vectors) and "Overwrite" (bool).
  ODWorkerInvocation pasteEXIFInvocation(ODCommandContext::Ptr data) const;
  ODWorkerInvocation invocationAddOrEditGPSPositionInContext(ODCommandContext::Ptr gps) const;
  /// The context: "kind", "displayNote" and the run's "leftOut" notice.
  static ODCommandContext::Ptr rotationContext(int kind, long displayNote);
  /// The context with a "leftOut" notice of its own (a new context when null).
  static ODCommandContext::Ptr withLeftOutNotice(ODCommandContext::Ptr context);
  /// The finalize that tells the context's "leftOut" notice, once, when files were left out.
  static ODFinalizeInvocation leftOutNoticeInvocation(const ODCommandContext::Ptr& context);
  /// Adds what a worker left out to its context's notice.
  static void noteLeftOut(ODCommandContext& context, const LeftOutFiles& files);
  ODWorkerInvocation invocationRotateWithKind(int kind, long displayNote) const;
  /// The context of an EXIF export into "exif export.txt" beside the first file: the
  /// open file ("refNum", closed when the context goes) and "exifIndex". Null when the
  /// file cannot be opened.
  static ODCommandContext::Ptr exportEXIFContext(const std::string& firstFile);

  // ---- Snapshot and restore invocations ----
  ODPrepareInvocation saveFileVersionForFileInvocation() const {
    return invocationForSnapshot(&saveFileVersionForFile);
  }
  ODRevertInvocation restoreVersionForFileInvocation() const { return invocationForRestore(&restoreVersionForFile); }
  ODPrepareInvocation saveTagsForFileInvocation() const { return invocationForSnapshot(&saveTagsForFile); }
  ODRevertInvocation restoreTagsForFileInvocation() const { return invocationForRestore(&restoreTagsForFile); }
  ODPrepareInvocation saveKeywordsForFileInvocation() const { return invocationForSnapshot(&saveKeywordsForFile); }
  ODRevertInvocation restoreKeywordsForFileInvocation() const { return invocationForRestore(&restoreKeywordsForFile); }
  ODPrepareInvocation saveFolderIconForFileInvocation() const { return invocationForSnapshot(&saveFolderIconForFile); }
  ODRevertInvocation restoreFolderIconForFileInvocation() const {
    return invocationForRestore(&restoreFolderIconForFile);
  }
  ODPrepareInvocation saveFullGPSForFileInvocation() const { return invocationForSnapshot(&saveFullGPSForFile); }
  ODRevertInvocation restoreFullGPSForFileInvocation() const { return invocationForRestore(&restoreFullGPSForFile); }
  ODRevertInvocation removeKMLFileForFileInvocation() const { return invocationForRestore(&removeKMLFileForFile); }

  /// The keyword counts of the file (trimmed keywords), none without keywords. With the
  /// cache, the preview cache's keywords are used when it holds a non-empty text.
  static std::optional<ODKeywordCounts> getKeywordsForPath(const std::string& path, bool useCacheData);
  /// The keyword text ("a;b;") parsed the same way.
  static std::optional<ODKeywordCounts> keywordCountsFromString(std::string keywords);

  // ---- Finder tags ("user.xdg.tags", comma separated) ----
  /// The file's tags; none when they cannot be read (an absent attribute is no tags).
  static std::optional<std::vector<std::string>> tagsAtPath(const std::string& path);
  /// Writes the tags (removes the attribute for none); YES on success.
  static bool setTagsAtPath(const std::string& path, const std::vector<std::string>& tags);

  // ---- File dates ----
  /// The birth time (none where the file system keeps none) and the modification date;
  /// false when the file cannot be read.
  static bool fileDates(const std::string& path, ODSavedFileDates* dates);
  /// Writes the modification date when given. A creation date cannot be written here:
  /// a record that asks for a creation date other than the file's answers false.
  static bool setFileDates(const std::string& path, const ODSavedFileDates& dates);

  // ---- Workers ----

  static bool setLabelForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                 ODCommandContext& context);
  static bool setRatingForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                  ODCommandContext& context);
  static bool setToggleLockUnlockAction(const std::optional<std::string>& newFile, const std::string& oldFile,
                                        ODCommandContext& context);
  static bool setAddImageAsFolderIconForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool setMakePreviewForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                       ODCommandContext& context);
  static bool setMakePreview90DegreeForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                               ODCommandContext& context);
  static bool setMakePreview270DegreeForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool setHuskerForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                  ODCommandContext& context);
  static bool setChangeTypeCreatorForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static bool setEditCommentForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                       ODCommandContext& context);
  static bool setInsertProfileForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                         ODCommandContext& context);
  static bool setRotateJPEGDependingOnEXIFOrientationForNewFile(const std::optional<std::string>& newFile,
                                                                const std::string& oldFile, ODCommandContext& context);
  static bool setCorrectOrientationTagsActionForNewFile(const std::optional<std::string>& newFile,
                                                        const std::string& oldFile, ODCommandContext& context);
  static bool setChangeOrientationValueForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                  ODCommandContext& context);
  static bool setRebuildEXIFPreviewForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                              ODCommandContext& context);
  static bool setRemoveJPEGEXIFPreviewForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                 ODCommandContext& context);
  static bool changeEXIFDataForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                       ODCommandContext& context);
  static bool setEditAddEXIFDataForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                           ODCommandContext& context);
  static bool setEXIFForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                ODCommandContext& context);
  static bool setDeleteHostSoftwareForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                              ODCommandContext& context);
  static bool setDeleteEXIFEntriesForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static bool setRemoveMakerNoteCommentForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                  ODCommandContext& context);
  static bool setExportEXIFForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                      ODCommandContext& context);
  static bool setSyncEXIFtoXMPForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                         ODCommandContext& context);
  static bool setPasteEXIFForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                     ODCommandContext& context);
  static bool setIPTCDataForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                    ODCommandContext& context);
  static bool setAllIPTCDataToXMPForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                            ODCommandContext& context);
  static bool setConvertJPEGComToIPTCForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool setConvertJPEGIPTCToCOMForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool setCopyHeadlineToTitleForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                               ODCommandContext& context);
  static bool setCopyTitleToCaptionForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                              ODCommandContext& context);
  static bool setCopyFileNameToObjectnameForNewFile(const std::optional<std::string>& newFile,
                                                    const std::string& oldFile, ODCommandContext& context);
  static bool setCopyFileNameToCaptionForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                 ODCommandContext& context);
  static bool setCopyFileNameToEndOfCaptionForNewFile(const std::optional<std::string>& newFile,
                                                      const std::string& oldFile, ODCommandContext& context);
  static bool setCopyFileNameToReferenceForNewFile(const std::optional<std::string>& newFile,
                                                   const std::string& oldFile, ODCommandContext& context);
  static bool setCopyFileNameToHeadlineForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                  ODCommandContext& context);
  static bool setCopyReferenceToFileNameForNewFile(const std::optional<std::string>& newFile,
                                                   const std::string& oldFile, ODCommandContext& context);
  static bool setCopyEXIFDateToIPTCForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                              ODCommandContext& context);
  static bool setCopyIPTCDateToEXIFDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                  ODCommandContext& context);
  static bool setCopyXMPCreateDateToEXIFDateForNewFile(const std::optional<std::string>& newFile,
                                                       const std::string& oldFile, ODCommandContext& context);
  static bool setCopyMicrosoftTagsToIPTCForNewFile(const std::optional<std::string>& newFile,
                                                   const std::string& oldFile, ODCommandContext& context);
  static bool setCopySpotlightCommentToCaptionForNewFile(const std::optional<std::string>& newFile,
                                                         const std::string& oldFile, ODCommandContext& context);
  static bool setCopySpotlightCommentToKeywordsForNewFile(const std::optional<std::string>& newFile,
                                                          const std::string& oldFile, ODCommandContext& context);
  static bool setCopyPanasonicLocationAction(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static bool setCopyEXIFTagsToCaptionAction(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static bool setFindReplaceIPTCForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                           ODCommandContext& context);
  static bool setAddRemoveIPTCKeywordsActionForNewFile(const std::optional<std::string>& newFile,
                                                       const std::string& oldFile, ODCommandContext& context);
  static bool changeIPTCKeywordsForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                           ODCommandContext& context);
  static bool setAddReplaceIPTCKeywordsActionForNewFile(const std::optional<std::string>& newFile,
                                                        const std::string& oldFile, ODCommandContext& context);
  static bool addIPTCCopyrightForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                         ODCommandContext& context);
  static bool setPasteIPTCForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                     ODCommandContext& context);
  static bool setCreateXMPSidecarFileForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool setCopyXMPSidecarFileIntoRAW(const std::optional<std::string>& newFile, const std::string& oldFile,
                                           ODCommandContext& context);
  static bool setCopyXMPSidecarFileIntoJPGTIFPNG(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                 ODCommandContext& context);
  static bool setRebuildMetadataForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                           ODCommandContext& context);
  static bool setInsertDESCRIPTIONIntoCaptionForNewFile(const std::optional<std::string>& newFile,
                                                        const std::string& oldFile, ODCommandContext& context);
  static bool setChangeJPEGResolutionForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool setExtractJPGFromRawForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static bool setFixLengthOfRecoveredJPEGsForNewFile(const std::optional<std::string>& newFile,
                                                     const std::string& oldFile, ODCommandContext& context);
  static bool setRemoveJPEGMetadataForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                              ODCommandContext& context);
  static bool setGPSNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                            ODCommandContext& context);
  static bool createKLMFileForPath(const std::optional<std::string>& newFile, const std::string& oldFile,
                                   ODCommandContext& context);
  static bool setCreationToModDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static bool setModToCreationDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static bool setFileDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                    ODCommandContext& context);
  static bool setShiftFileDateActionForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                               ODCommandContext& context);
  static bool setChangeFolderDateActionForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                  ODCommandContext& context);
  static bool setJPEGFileDateDependingOnEXIFForNewFile(const std::optional<std::string>& newFile,
                                                       const std::string& oldFile, ODCommandContext& context);
  static bool setJPEGCreationFileDateDependingOnEXIFForNewFile(const std::optional<std::string>& newFile,
                                                               const std::string& oldFile, ODCommandContext& context);
  static bool setEXIFToCreationDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                              ODCommandContext& context);
  static bool setChangeEXIFDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                          ODCommandContext& context);
  static bool setEXIFDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                    ODCommandContext& context);
  static bool setEXIFDateFromFileNameForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool setEXIFDateFromGPSDateForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                               ODCommandContext& context);
  static bool addKeywordsToFinderTagsForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool addFinderTagsToKeywordsForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                                ODCommandContext& context);
  static bool rotateWithKindForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                       ODCommandContext& context);
  static bool addOrEditGPSPositionForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                             ODCommandContext& context);
  static void setIPTCDataForNewFileFinalize(ODCommandContext& context);
  static void exportEXIFFinished(ODCommandContext& context);
  static bool setMarkPossibleHDRForNewFile(const std::optional<std::string>& newFile, const std::string& oldFile,
                                           ODCommandContext& context);
  static void markPossibleHDRFinished(ODCommandContext& context);

  // ---- Snapshots and restores ----
  static ODFileCommandState saveRatingForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveLabelForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveTagsForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveKeywordsForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveFolderIconForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveFullGPSForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveFileVersionForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveCreationDateForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveModificationDateForFile(const std::string& path, ODCommandContext* context);
  static ODFileCommandState saveCreationAndModificationDatesForFile(const std::string& path, ODCommandContext* context);
  static void restoreRatingForFile(const std::string& path, const ODFileCommandState& saved);
  static void restoreLabelForFile(const std::string& path, const ODFileCommandState& saved);
  static void restoreTagsForFile(const std::string& path, const ODFileCommandState& saved);
  static void restoreKeywordsForFile(const std::string& path, const ODFileCommandState& saved);
  static void restoreFolderIconForFile(const std::string& path, const ODFileCommandState& saved);
  static void restoreFullGPSForFile(const std::string& path, const ODFileCommandState& saved);
  static void restoreVersionForFile(const std::string& path, const ODFileCommandState& saved);
  static void removeKMLFileForFile(const std::string& path, const ODFileCommandState& saved);
  static void restoreAttributesForFile(const std::string& path, const ODFileCommandState& saved);
};

}  // namespace od
