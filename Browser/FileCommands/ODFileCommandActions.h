// The undoable browser actions of the per-file commands: each factory names the worker,
// builds its context (preference contexts are read when the action is built), chooses how
// the change is undone and gives the description (the palette's title and the undo
// step's name). The actions are invocation operations (type 8) over the files given.
//
// Undo: an attribute snapshot pair (rating, label, dates, tags, keywords, full GPS,
// folder icon) is always wired; the whole-file version pair only where file versions
// work, else the action runs without an undo step; the KML command is never undoable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"

namespace od {

// Builds browser actions that run a per-file command over a list of paths, with the class serving
// only as a namespace of static functions. A caller picks a public factory and passes the
// command's values first and the files last. It gets back an action object, not a result, so a
// failure on one file can't be read from the return value. The private make is the common shape
// behind them: it takes the worker, context, undo choice and optional invocation hooks together.
// The shared state is the answer about file versions, which a test can override; an override left
// in place affects later callers in the same process until it is set back to none.
class ODFileCommandActions {
 public:
  // With the constructor deleted no instance can exist, so a factory can't keep anything between
  // calls in members; whatever a command needs must arrive as an argument or be read while the
  // action is built.
  ODFileCommandActions() = delete;

  /// YES when the version store can keep whole-file versions.
  static bool canUseFileVersionActions();
  /// Tests may pretend the store is missing (false) or restore the real answer (none).
  static void overrideFileVersionActions(std::optional<bool> available);
  /// The description of a rotation kind (0 to 4); "Rotate" for any other kind.
  static std::string rotationDescription(int kind);

  // Factories that take only files, like this one, leave the caller no way to pass options. Any
  // setting such a command uses has to come from the context the factory builds.
  static ODBrowserFileOperationAction::Ptr actionSetCreationToModDateForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetModToCreationDateForFiles(const std::vector<std::string>& files);
  // Both dates have the same type, so the compiler accepts them in either order. Creation comes
  // first and modification second; a call with the two swapped builds without complaint and
  // exchanges the dates on the files.
  static ODBrowserFileOperationAction::Ptr actionSetCreationDateModificationDateForFiles(
      Date creationDate, Date modificationDate, const std::vector<std::string>& files);
  // The amount of the shift is not an argument, unlike the explicit dates of the factory above.
  // Code that needs a particular shift can't ask for it through this call.
  static ODBrowserFileOperationAction::Ptr actionShiftFileDateForFiles(const std::vector<std::string>& files);
  // The argument list is identical to that of actionSetCreationDateModificationDateForFiles, so
  // calling one in place of the other compiles. The order of the dates is the same here: creation,
  // then modification.
  static ODBrowserFileOperationAction::Ptr actionFolderDateWithCreationDateModificationDateForFiles(
      Date creationDate, Date modificationDate, const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCreationAndModificationDateDependingOnEXIFForFiles(
      const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCreationDateDependingOnEXIFForFiles(
      const std::vector<std::string>& files);
  // Rating and label are both plain long values with the same signature, so only the function name
  // tells them apart. Both attributes are part of the snapshot, which can therefore restore the
  // old value without a copy of the whole file.
  static ODBrowserFileOperationAction::Ptr actionSetRatingForFiles(long rating, const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetLabelForFiles(long label, const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionAddKeywordsToFinderTagsForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionAddFinderTagsToKeywordsForFiles(const std::vector<std::string>& files);
  // The caller supplies the context here instead of leaving the factory to build it. The paste,
  // date change and profile factories take the same ODCommandContext::Ptr type, so a context made
  // for one of them is accepted by another at compile time; the caller must match the contents to
  // the command.
  static ODBrowserFileOperationAction::Ptr actionAddOrEditGPSPositionForFiles(ODCommandContext::Ptr context,
                                                                              const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetImageAsFolderIconForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionRotateJPEGDependingOnEXIFOrientationForFiles(
      const std::vector<std::string>& files);
  // The IPTC data arrives as raw bytes whose length is the vector's size. actionWriteIPTCForFiles
  // takes an ODIPTCDictionary instead, so use this one for a copied block and that one for
  // separate fields.
  static ODBrowserFileOperationAction::Ptr actionPasteIPTCForFiles(const std::vector<std::uint8_t>& iptc,
                                                                   const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionPasteEXIFAndGPSForFiles(ODCommandContext::Ptr exifAndGPS,
                                                                         const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetEXIFToCreationDateForFiles(const std::vector<std::string>& files);
  // The change is described by the caller's context, whereas actionSetEXIFDateForFiles takes
  // nothing but files. Keep the two apart when adding a date command: a caller with its own values
  // needs the form with a context.
  static ODBrowserFileOperationAction::Ptr actionChangeEXIFDateForFiles(ODCommandContext::Ptr dateChange,
                                                                        const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetEXIFDateForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetEXIFDateFromFileNameForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetEXIFDateFromGPSDateForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCorrectOrientationTagsForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionChangeOrientationValueForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionRebuildEXIFPreviewForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionRemoveJPEGEXIFPreviewForFiles(const std::vector<std::string>& files);
  // A vector keeps the order of the properties and can hold the same one twice, so neither order
  // nor repeats are lost on the way in. actionChangeEXIFForFiles takes the fields as an
  // EXIFFieldDictionary instead.
  static ODBrowserFileOperationAction::Ptr actionChangeEXIFForFilesWithPropertyList(
      const std::vector<ODExifToolProperty>& propertyList, const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionEditAddEXIFDataForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionChangeEXIFForFiles(const EXIFFieldDictionary& exif,
                                                                    const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionDeleteHostSoftwareForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionDeleteEXIFEntriesForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionRemoveMakerNoteCommentForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSyncEXIFtoXMPForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionSetAllIPTCDataToXMPForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionConvertJPEGComToIPTCForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionConvertJPEGIPTCToCOMForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyHeadlineToTitleForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyTitleToCaptionForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyFileNameToObjectnameForFiles(
      const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyFileNameToHeadlineForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyFileNameToCaptionForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyFileNameToEndOfCaptionForFiles(
      const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyFileNameToReferenceForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyEXIFDateToIPTCForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyIPTCDateToEXIFDateForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyXMPCreateDateToEXIFDateForFiles(
      const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyMicrosoftTagsToIPTCForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopySpotlightCommentToCaptionForFiles(
      const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopySpotlightCommentToKeywordsForFiles(
      const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyPanasonicLocationForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionCopyEXIFTagsToCaptionForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionFindReplaceIPTCForFiles(const std::vector<std::string>& files);
  // The resolution is a double, so a fractional value such as 72.5 arrives unrounded, and a whole
  // number such as 300 converts to 300.0.
  static ODBrowserFileOperationAction::Ptr actionChangeJPEGResolutionToForFiles(double resolution,
                                                                                const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionFixLengthOfRecoveredJPEGsForFiles(
      const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionRemoveJPEGMetadataForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionRebuildMetadataForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionHuskerForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionChangeFileTypeCreatorForkForFiles(
      const std::vector<std::string>& files);
  // A std::string has no null state, so an empty string is the only way to pass no text. It is
  // still an ordinary argument and doesn't by itself stop an action from being built.
  static ODBrowserFileOperationAction::Ptr actionEditCommentForFiles(const std::string& comment,
                                                                     const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionInsertProfileForFiles(ODCommandContext::Ptr profile,
                                                                       const std::vector<std::string>& files);
  // The three preview factories carry their turn in the name and take no kind, unlike the rotation
  // factory below, so an out-of-range angle can't be passed. A further angle would need a factory
  // of its own.
  static ODBrowserFileOperationAction::Ptr actionMakePreviewForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionMakePreview90DegreeForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionMakePreview270DegreeForFiles(const std::vector<std::string>& files);
  static ODBrowserFileOperationAction::Ptr actionWriteIPTCForFiles(const ODIPTCDictionary& iptc,
                                                                   const std::vector<std::string>& files);
  // The kind and displayNote are both integers and convert to each other silently, so (1, 3,
  // files) and (3, 1, files) both compile but ask for different rotations. rotationDescription has
  // specific names for kinds 0 to 4 only; a kind of 5 would get the plain "Rotate".
  static ODBrowserFileOperationAction::Ptr actionRotateForFilesWithKind(int kind, long displayNote,
                                                                        const std::vector<std::string>& files);
  // This kind selects a form of KML output and is unrelated to the rotation kinds, although both
  // are passed as integers.
  static ODBrowserFileOperationAction::Ptr actionCreateKMLFileForFilesWithKind(long kind,
                                                                               const std::vector<std::string>& files);

  /// The worker's invocation as every run over a selection makes it: each file taken once
  /// however many entries reach it (the others named as the same file), and a file the
  /// worker answers as unchanged named in the context's one notice with the reason the
  /// file system or the picture gives, unless the worker named it itself.
  static std::shared_ptr<const ODWorkerInvocation> eachFileOnceAndNamed(const std::vector<std::string>& files,
                                                                        ODWorkerInvocation invocation,
                                                                        ODCommandContext::Ptr context);

 private:
  // The choice depends on what the worker changes. A snapshot holds only the listed attributes, so
  // it can bring back a rating but not rewritten picture data; a command that alters file contents
  // beyond those attributes needs version. The type is private and scoped, so outside callers
  // can't choose the undo and a bare number or bool isn't accepted in its place.
  enum class Undo { none, snapshot, version };
  // The undo argument has no default, so a new factory must state its choice. The three hooks
  // default to empty and are positional: to pass only a finalize step, give {} for prepare and
  // revert first.
  static ODBrowserFileOperationAction::Ptr make(const std::vector<std::string>& files, const std::string& description,
                                                ODFileCommandWorker worker, ODCommandContext::Ptr context, Undo undo,
                                                ODPrepareInvocation prepare = {}, ODRevertInvocation revert = {},
                                                ODFinalizeInvocation finalize = {});
};

}  // namespace od
