/*
 * Builds the undoable actions behind the browser's file commands. Each public factory picks a
 * worker, a description, a context with its settings and a kind of undo, and passes them to
 * make(), which assembles the parameters of one file operation action. make() wraps the worker so
 * that a file reached by several entries is handled once and a file left unchanged is named in a
 * notice. For the undo it uses either a snapshot pair from the factory or a kept version of the
 * whole file with its "._" companion. Settings are read from the preferences when the action is
 * built, not when it runs.
 */
#include "Browser/FileCommands/ODFileCommandActions.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileOperations/ODTemporaryFileVersion.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {

namespace {

using namespace commands;

// -1 means no override, 0 forces file versions off and 1 forces them on; atomic, so it can be set
// and read from different threads.
std::atomic<int> versionOverride{-1};

// A file's kept version together with its "._" companion as it was (the resource fork a
// command may write there, a comment among them): the undo gives back both.
struct VersionWithCompanion {
  // Holds whatever the version step returned, which may be null or a state without a version; it
  // goes back to the restore step unread.
  ODFileCommandState version;
  std::string companion;
  // Three cases matter to the undo. If known is false the companion is left alone; known without
  // existed means there was none, so one that appeared since is removed; both true means the bytes
  // are written back.
  bool known = false, existed = false;
  // The companion's whole content is held in memory for as long as the undo state lives.
  std::vector<UInt8> bytes;
};

// The companion sits beside the file: "/p/a.jpg" gives "/p/._a.jpg", and a bare "a.jpg" gives
// "._a.jpg".
std::string companionOf(const std::string& file) {
  const std::filesystem::path path(file);
  return (path.parent_path() / ("._" + path.filename().string())).string();
}

// Fills in the companion's state before the command runs. It uses symlink_status so that a link
// under the companion's name is seen as a link and not followed. On any doubt known stays false,
// and the undo then does not touch the companion.
void keepCompanion(VersionWithCompanion* kept) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(kept->companion, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    // Absence is a state to give back too: the undo needs it to remove a companion the command
    // creates.
    kept->known = true;
    return;
  }
  // A status that could not be read is not a regular file either, so it ends here with known still
  // false.
  if (status.type() != std::filesystem::file_type::regular) return;  // not the program's: left alone
  std::FILE* in = openUserFileStream(kept->companion, "rb");
  if (!in) return;
  // Read in pieces of 64 KiB, so the size need not be known beforehand.
  UInt8 buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) kept->bytes.insert(kept->bytes.end(), buffer, buffer + n);
  // fread returns 0 both at the end and on an error. After an error known stays false, so a
  // companion read only in part is never written back over the real one.
  kept->known = !std::ferror(in);
  kept->existed = true;
  std::fclose(in);
}

// Puts the companion back as keepCompanion found it, after looking again at what stands under its
// name now.
void restoreCompanion(const VersionWithCompanion& kept) {
  if (!kept.known) return;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(kept.companion, ec);
  if (!kept.existed) {
    // Only a regular file is removed; a link or folder that has taken the name since stays.
    if (status.type() == std::filesystem::file_type::regular) std::filesystem::remove(kept.companion, ec);
    return;
  }
  // A companion that is missing now is written anew, but anything other than a regular file under
  // that name is left as it is.
  if (status.type() != std::filesystem::file_type::regular && status.type() != std::filesystem::file_type::not_found)
    return;
  replaceFileContents(kept.companion, kept.bytes.data(), kept.bytes.size());
}

// The dates are wrapped explicitly so that the entries hold std::optional<Date> and not a plain
// Date; keep that type when adding an entry, since it is what the date workers are given.
ODCommandContext::Ptr datesContext(Date creationDate, Date modificationDate) {
  return ODCommandContext::withEntries({{"CreationDate", std::optional<Date>(creationDate)},
                                        {"ModificationDate", std::optional<Date>(modificationDate)}});
}

// Takes the EXIF date settings as they are when the command is chosen. Changing a preference
// afterwards does not alter an action already built or its redo.
ODCommandContext::Ptr exifDateContext() {
  std::time_t date = 0;
  // Without a bridge the date stays 0, which is the start of 1970.
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults()) date = bridge->browserSetEXIFDate();
  // The suffix matters: 0L makes the counter a long, the same type the two numeric preferences are
  // cast to.
  return ODCommandContext::withEntries({{"Counter", 0L},
                                        {"exifDate", dateFromSecondsSince1970(double(date))},
                                        {"incrementSecs", long(preferenceInteger("browserEXIFIncrementSecs"))},
                                        {"setFileDate", long(preferenceInteger("browserEXIFChangeSetsFileDate"))}});
}

// The same four strings name the stored defaults and the context entries, so renaming one changes
// both sides at once.
ODCommandContext::Ptr editAddEXIFContext() {
  auto context = ODCommandContext::make();
  for (const char* key : {"ODEXIFMake", "ODEXIFModel", "ODEXIFSoftware", "ODEXIFFileDate"})
    context->set(key, defaultString(key));
  return context;
}

// Turns the removal options into context entries of two types. Only verifyIPTC keeps its number;
// the others become bools, so a value of 2 is stored as 2 for verifyIPTC and as true for any other
// key.
ODCommandContext::Ptr removeMetadataContext() {
  auto context = ODCommandContext::make();
  for (const auto& [key, value] : removeMetadataOptions()) {
    if (key == "verifyIPTC") context->set(key, value);
    else context->set(key, value != 0);
  }
  return context;
}

// The context keys differ from the preference names, for instance changeTypeString from
// browserChangeTypeNSString. Both switches are passed as long and not as bool.
ODCommandContext::Ptr typeCreatorContext() {
  return ODCommandContext::withEntries({{"changeType", long(preferenceInteger("browserChangeType"))},
                                        {"changeCreator", long(preferenceInteger("browserChangeCreator"))},
                                        {"changeTypeString", preferenceString("browserChangeTypeNSString")},
                                        {"changeCreatorString", preferenceString("browserChangeCreatorNSString")}});
}

}  // namespace

// An override decides first; without one, versions can be used only if the run folder has a name
// and exists at this moment. The error_code form makes a failed check answer false instead of
// throwing. make() asks once per action, so a later change does not affect actions already built.
bool ODFileCommandActions::canUseFileVersionActions() {
  const int forced = versionOverride.load();
  if (forced >= 0) return forced != 0;
  std::error_code ec;
  const std::string folder = ODTemporaryFileVersion::runFolder();
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

// Stores 1 for true and 0 for false; an empty optional goes back to -1 and so to the real folder
// check.
void ODFileCommandActions::overrideFileVersionActions(std::optional<bool> available) {
  versionOverride.store(available ? int(*available) : -1);
}

// Gives only the text for a rotation. A kind outside 0 to 4 gets the general "Rotate" and is not
// refused here.
std::string ODFileCommandActions::rotationDescription(int kind) {
  switch (kind) {
    case 0:
      return "Rotate Left";
    case 1:
      return "Rotate 180";
    case 2:
      return "Rotate Right";
    case 3:
      return "Mirror Horizontal";
    case 4:
      return "Mirror Vertical";
    default:
      return "Rotate";
  }
}

namespace {

/// Why a command left the file as it was, from the file system's own answer where it
/// has one.
std::string leftAsItWasReason(const std::string& path) {
  // The first check with an answer wins, going from the kind of entry through write access and
  // locks to the content, so the picture is examined only when the file system gives no reason.
  // The results begin with a verb, as in "was left as it was", because the notice adds the file in
  // front.
  if (std::string kind = entryKindReason(path); !kind.empty()) return saidLeftAsItWas(kind);
  if (std::string unwritable = unwritableEntryReason(path); !unwritable.empty()) return unwritable;
  // Another program still holding the file is why a worker that waited for it left it.
  if (FileEditLock::heldElsewhere(path)) {
    std::string sentence = fileInUseText(path);
    const std::string lead = "The file \"" + path + "\" ";
    // rfind with position 0 tests for a prefix. The opening that names the file is cut off so that
    // it is not named twice; a sentence that begins otherwise stays whole.
    if (sentence.rfind(lead, 0) == 0) sentence.erase(0, lead.size());
    return saidLeftAsItWas(sentence);
  }
  // The picture's own verdict when it does not read whole.
  LeftOutFiles verdict;
  // An unreadable picture for which no verdict was recorded falls through to the general sentence.
  // The check for an empty verdict also guards the front() below.
  if (!selectionPictureIsWhole(ODBContextManager::sharedInstance(), path, &verdict) && !verdict.empty()) {
    std::string sentence = verdict.files().front().sentence;
    // This opening has the bare file name without quotes, while the one above has the quoted full
    // path. Each must match its source's wording exactly, or the prefix stays in the sentence.
    const std::string lead = "The file " + std::filesystem::path(path).filename().string() + " ";
    if (sentence.rfind(lead, 0) == 0) sentence.erase(0, lead.size());
    return saidLeftAsItWas(sentence);
  }
  return "was left as it was: the command could not be applied to it.";
}

}  // namespace

// Wraps one worker call in two duties: skipping entries that lead to a file already handled, and
// giving a reason for a file the worker did not change. The SelectionRun is created here and
// shared by the calls of this one invocation, so a redo needs a new invocation; the old one would
// find its files taken already.
std::shared_ptr<const ODWorkerInvocation> ODFileCommandActions::eachFileOnceAndNamed(
    const std::vector<std::string>& files, ODWorkerInvocation invocation, ODCommandContext::Ptr context) {
  // Each run takes every file once, however many of its entries reach it: which entries
  // are one file is read on the run's first file, before any is changed.
  auto run = std::make_shared<SelectionRun>(files);
  return std::make_shared<const ODWorkerInvocation>(
      [invocation = std::move(invocation), run, context](const std::optional<std::string>& newFile,
                                                          const std::string& oldFile) {
        LeftOutFiles same;
        // When the file was already taken, the entry is put into "same" and noted in the notice,
        // and the worker is not called.
        if (!run->take(oldFile, &same)) {
          ODFileOperationHelper::noteLeftOut(*context, same);
          // True, because the file was dealt with through its earlier entry; false would report a
          // failure that did not happen.
          return true;
        }
        // The count before the worker call shows whether the worker gave a reason itself. If it
        // was 2 and is still 2 after a failure, the general reason is added; if it is 3, the
        // worker has named the file and nothing more is said.
        const auto notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut");
        const std::size_t named = notice ? notice->count() : 0;
        const bool done = invocation(newFile, oldFile);
        // A file the command could not change is never passed over in silence.
        if (!done && notice && notice->count() == named) {
          LeftOutFiles unchanged;
          unchanged.addWithReason(oldFile, leftAsItWasReason(oldFile));
          notice->add(unchanged);
        }
        // The worker's own result is passed on, so naming the file does not turn a failure into a
        // success.
        return done;
      });
}

// Assembles the action in a fixed order: the notice first, because the worker and the finalizer
// need the finished context, then the worker wrappers, then the undo. The prepare and revert
// arguments are meant for Undo::snapshot. Undo::version replaces them when versions are available,
// and Undo::none leaves them unused.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::make(const std::vector<std::string>& files,
                                                             const std::string& description, ODFileCommandWorker worker,
                                                             ODCommandContext::Ptr context, Undo undo,
                                                             ODPrepareInvocation prepare, ODRevertInvocation revert,
                                                             ODFinalizeInvocation finalize) {
  const ODFileOperationHelper& helper = ODFileOperationHelper::sharedInstance();
  // Every command has the one notice, which names at least the entries that were the
  // same file as an earlier one.
  if (!context) context = ODCommandContext::make();
  // A context that already has the entry comes from a factory that passes its own notice
  // finalizer; adding another here would show the same notice twice.
  if (!context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")) {
    // The notice is put into the context itself, so a context passed in by a caller is changed by
    // this call.
    ODFileOperationHelper::withLeftOutNotice(context);
    ODFinalizeInvocation notice = ODFileOperationHelper::leftOutNoticeInvocation(context);
    if (!finalize)
      finalize = std::move(notice);
    else
      finalize = [first = std::move(finalize), notice = std::move(notice)] {
        // The factory's own finalizer runs before the notice, so files it names in the same notice
        // can still be shown.
        first();
        notice();
      };
  }
  // The undo keeps one version or snapshot a file, however many entries reach it, on the
  // road the worker takes: a second entry would keep the file after its change. Each run
  // (a redo too) reads afresh which entries are one file.
  struct PrepareRun {
    // Guards only the pointer below, which one run replaces while the prepare step may be reading
    // it.
    std::mutex lock;
    std::shared_ptr<SelectionRun> run;
  };
  auto prepareRun = std::make_shared<PrepareRun>();
  prepareRun->run = std::make_shared<SelectionRun>(files);
  // Captures by value because it lives on inside actionForRun after make() has returned. Each call
  // also puts in a fresh run for the prepare step; without that, a redo would find its files taken
  // and would keep nothing for the next undo.
  const auto onceEach = [files, context, prepareRun](ODWorkerInvocation invocation) {
    {
      const std::lock_guard guard(prepareRun->lock);
      prepareRun->run = std::make_shared<SelectionRun>(files);
    }
    // The wrapper reports to the context captured here and not to the copy a run's worker gets, so
    // the finalizer built from this context sees those entries.
    return eachFileOnceAndNamed(files, std::move(invocation), context);
  };
  ODFileOperationParameters parameters;
  parameters.type = 8;
  parameters.files = files;
  parameters.description = description;
  // This call is bound to the context itself, while actionForRun below makes a new worker call
  // each time it is asked.
  parameters.action = onceEach(helper.invocationForWorker(worker, context));
  // Each run (a redo too) works on a fresh copy of the context as it was built.
  parameters.actionForRun = std::make_shared<const std::function<std::shared_ptr<const ODWorkerInvocation>()>>(
      [factory = helper.invocationFactoryForWorker(worker, context), onceEach] { return onceEach(*factory()); });
  // If versions cannot be used, prepare and revert stay as they were passed. The factories that
  // ask for a version pass none, so their action still runs but gets no undo.
  if (undo == Undo::version && canUseFileVersionActions()) {
    // A file whose version cannot be kept is left as it was and named, not changed
    // without a way back.
    prepare = [keep = helper.saveFileVersionForFileInvocation(),
               context](const std::string& path) -> ODFileCommandState {
      // A link's file is kept under the file's own name, and given back there.
      std::error_code ec;
      // If the link cannot be resolved, the given path is kept and the version step works on that.
      std::string file = path;
      if (std::filesystem::is_symlink(path, ec))
        if (const auto target = std::filesystem::canonical(path, ec); !ec) file = target.string();
      auto kept = std::make_shared<VersionWithCompanion>();
      kept->companion = companionOf(file);
      // The companion is read before the version is taken and before the worker runs, so it is
      // recorded as it was ahead of anything this command writes.
      keepCompanion(kept.get());
      ODFileCommandState state = keep(file);
      // The state has no type of its own, so this cast relies on the version step returning an
      // ODTemporaryFileVersion or null.
      const auto* version = static_cast<const ODTemporaryFileVersion*>(state.get());
      // Only a missing version with a stated reason blocks the command. A null state, or no
      // version and no reason, counts as nothing to keep, and the state is passed on for the
      // restore step to interpret.
      if (!version || version->hasVersion() || version->failureReason().empty()) {
        kept->version = std::move(state);
        return kept;
      }
      LeftOutFiles notKept;
      notKept.addWithReason(path, version->failureReason());
      // The reason is recorded under the path as it was selected, not under the link's target.
      ODFileOperationHelper::noteLeftOut(*context, notKept);
      return ODFileCommandNotKept();
    };
    // Undoes one file from the state that prepare returned for it.
    revert = [restore = helper.restoreVersionForFileInvocation()](const std::string& path,
                                                                  const ODFileCommandState& state) {
      // Null and the not-kept marker are not VersionWithCompanion objects, so they must be sorted
      // out before the cast below.
      if (!state || state == ODFileCommandNotKept()) {
        restore(path, state);
        return;
      }
      const auto& kept = *static_cast<const VersionWithCompanion*>(state.get());
      // The companion comes last, so its recorded bytes stand whatever the restore of the file did
      // to it.
      restore(path, kept.version);
      restoreCompanion(kept);
    };
  }
  // Both steps are needed: keeping without a way to restore is useless, and restoring without a
  // kept state has nothing to go by. With only one of them the action gets neither.
  if (undo != Undo::none && prepare && revert) {
    // An entry that reaches a file an earlier entry reached keeps nothing, and its undo
    // leaves the file to that earlier entry's (a restore reads no state as "had none").
    static const ODFileCommandState sameFile = std::make_shared<int>(0);
    prepare = [first = std::move(prepare), prepareRun](const std::string& path) -> ODFileCommandState {
      // The pointer is copied under the lock and used outside it. Keeping a large file's version
      // therefore does not hold up other threads, and the copy keeps this run alive if a new one
      // is put in meanwhile.
      std::shared_ptr<SelectionRun> run;
      {
        const std::lock_guard guard(prepareRun->lock);
        run = prepareRun->run;
      }
      // Nothing is noted here, since the worker's wrapper names the repeated entry; noting it
      // twice would list it twice.
      if (!run->take(path, nullptr)) return sameFile;
      return first(path);
    };
    revert = [first = std::move(revert)](const std::string& path, const ODFileCommandState& state) {
      // Skipping the marker matters: it is neither a version nor a snapshot, and the wrapped step
      // would cast it to the wrong type.
      if (state != sameFile) first(path, state);
    };
    parameters.prepareAction = std::make_shared<const ODPrepareInvocation>(std::move(prepare));
    parameters.revertAction = std::make_shared<const ODRevertInvocation>(std::move(revert));
  }
  // Left unset only when a context came with its notice but without a finalizer.
  if (finalize) parameters.finalizeAction = std::make_shared<const ODFinalizeInvocation>(std::move(finalize));
  return ODBrowserFileOperationAction::actionWithFileOperationParameters(parameters);
}

// Only the creation date is written, so only that date is snapshotted; the restore step is the
// general one for file attributes.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetCreationToModDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Change Creation Date", h.setupCreationToModDateAction(), nullptr, Undo::snapshot,
              h.invocationForSnapshot(&ODFileOperationHelper::saveCreationDateForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreAttributesForFile));
}

// The mirror of the command above: the modification date is the one changed and therefore the one
// kept.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetModToCreationDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Change Modification Date", h.setupModToCreationDateAction(), nullptr, Undo::snapshot,
              h.invocationForSnapshot(&ODFileOperationHelper::saveModificationDateForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreAttributesForFile));
}

// Both dates are passed to the worker and both are kept, so one undo gives back the pair.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetCreationDateModificationDateForFiles(
    Date creationDate, Date modificationDate, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "File Date", h.setupFileDateAction(), datesContext(creationDate, modificationDate), Undo::snapshot,
              h.invocationForSnapshot(&ODFileOperationHelper::saveCreationAndModificationDatesForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreAttributesForFile));
}

// Passes no context; make() creates one, so the worker still has a place for its notice.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionShiftFileDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Shift Date", h.shiftFileDateAction(), nullptr, Undo::snapshot,
              h.invocationForSnapshot(&ODFileOperationHelper::saveCreationAndModificationDatesForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreAttributesForFile));
}

// Takes the same two context entries as the file date command but hands them to the folder worker.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionFolderDateWithCreationDateModificationDateForFiles(
    Date creationDate, Date modificationDate, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Folder Date", h.changeFolderDateAction(), datesContext(creationDate, modificationDate),
              Undo::snapshot, h.invocationForSnapshot(&ODFileOperationHelper::saveCreationAndModificationDatesForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreAttributesForFile));
}

// The file dates are what changes here, so a snapshot of the two dates is enough and the picture
// itself need not be kept.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCreationAndModificationDateDependingOnEXIFForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "File Date Depending on EXIF", h.JPEGFileDateDependingOnEXIFAction(), nullptr, Undo::snapshot,
              h.invocationForSnapshot(&ODFileOperationHelper::saveCreationAndModificationDatesForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreAttributesForFile));
}

// Keeps both dates although it is named for the creation date only, so its undo also brings back a
// modification date that moved along with it.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCreationDateDependingOnEXIFForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Creation Date Depending on EXIF", h.JPEGCreationFileDateDependingOnEXIFAction(), nullptr,
              Undo::snapshot, h.invocationForSnapshot(&ODFileOperationHelper::saveCreationAndModificationDatesForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreAttributesForFile));
}

// The rating is the context's single unnamed value, not a named entry. A long is expected, so do
// not pass an int when calling withValue here.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetRatingForFiles(long rating,
                                                                                const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Rating", h.ratingAction(), ODCommandContext::withValue(rating), Undo::snapshot,
              h.invocationForSnapshot(&ODFileOperationHelper::saveRatingForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreRatingForFile));
}

// Built like the rating command, but with its own save and restore pair; the two snapshots are not
// interchangeable.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetLabelForFiles(long label,
                                                                               const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Label", h.labelAction(), ODCommandContext::withValue(label), Undo::snapshot,
              h.invocationForSnapshot(&ODFileOperationHelper::saveLabelForFile),
              h.invocationForRestore(&ODFileOperationHelper::restoreLabelForFile));
}

// The snapshot covers the Finder tags, the side being written; the keywords are only the source.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionAddKeywordsToFinderTagsForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Add Kewords to Finder Tags", &ODFileOperationHelper::addKeywordsToFinderTagsForNewFile, nullptr,
              Undo::snapshot, h.saveTagsForFileInvocation(), h.restoreTagsForFileInvocation());
}

// The opposite direction, so the keywords are what is kept and given back.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionAddFinderTagsToKeywordsForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Add Finder Tags to Keywords", &ODFileOperationHelper::addFinderTagsToKeywordsForNewFile, nullptr,
              Undo::snapshot, h.saveKeywordsForFileInvocation(), h.restoreKeywordsForFileInvocation());
}

// The caller's context carries the position, and make() adds the notice to that same object. Keep
// one context for each action so that notices do not mix.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionAddOrEditGPSPositionForFiles(
    ODCommandContext::Ptr context, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Add or Edit GPS Position", &ODFileOperationHelper::addOrEditGPSPositionForNewFile, context,
              Undo::snapshot, h.saveFullGPSForFileInvocation(), h.restoreFullGPSForFileInvocation());
}

// Creates the notice itself so that the worker and the finalizer share it; make() finds it in the
// context and adds no second one.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetImageAsFolderIconForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  return make(files, "Add Image As Folder Icon", h.addImageAsFolderIconForAction(), context, Undo::snapshot,
              h.saveFolderIconForFileInvocation(), h.restoreFolderIconForFileInvocation(),
              ODFileOperationHelper::leftOutNoticeInvocation(context));
}

// The two empty braces are the prepare and revert steps, which make() fills in for Undo::version.
// The notice follows the same pattern as in the folder icon command.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionRotateJPEGDependingOnEXIFOrientationForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  return make(files, "Rotate JPEG", h.rotateJPEGDependingOnEXIFOrientationAction(), context, Undo::version, {}, {},
              ODFileOperationHelper::leftOutNoticeInvocation(context));
}

// Metadata commands from here on rewrite the file itself, so their undo is a kept version of the
// whole file and not a snapshot of single values.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionPasteIPTCForFiles(const std::vector<std::uint8_t>& iptc,
                                                                                const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Paste IPTC", h.pasteIPTCAction(), ODCommandContext::withValue(iptc), Undo::version);
}

// The caller's context holds what to paste. A null one is replaced by an empty context in make(),
// so nothing fails here and the worker simply finds no entries.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionPasteEXIFAndGPSForFiles(
    ODCommandContext::Ptr exifAndGPS, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Paste EXIF/GPS", h.pasteEXIFAction(), exifAndGPS, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetEXIFToCreationDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "EXIF Date to File Creation", h.EXIFToCreationDateAction(), nullptr, Undo::version);
}

// Shows the same text as the command below, but its settings come from the caller and not from the
// stored preferences.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionChangeEXIFDateForFiles(
    ODCommandContext::Ptr dateChange, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "EXIF Date", h.changeEXIFDateAction(), dateChange, Undo::version);
}

// Uses the stored settings, with a counter that starts at 0 for each new action.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetEXIFDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "EXIF Date", h.EXIFDateAction(), exifDateContext(), Undo::version);
}

// The name string and the file date switch are read now, so a redo parses names in the same way
// even if the defaults have changed since.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetEXIFDateFromFileNameForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(
      files, "EXIF Date from Filename", h.EXIFDateFromFileNameAction(),
      ODCommandContext::withEntries({{"name", defaultString("ODBrowserSetEXIFDateFromFileNameString")},
                                     {"setFileDate", defaultFlag("ODBrowserSetEXIFDateFromFileNameSetFileDate")}}),
      Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetEXIFDateFromGPSDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "EXIF Date from GPS Date", h.EXIFDateFromGPSDateAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCorrectOrientationTagsForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Correct Orientation Tags", h.correctOrientationTagsAction(), nullptr, Undo::version);
}

// The new orientation is fixed when the command is chosen. It is cast to long, the type the entry
// then has.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionChangeOrientationValueForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Change Orientation", h.changeOrientationValueAction(),
              ODCommandContext::withEntries({{"orientation", long(preferenceInteger("browserNewOrientationVal"))}}),
              Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionRebuildEXIFPreviewForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Rebuild EXIF Preview", h.rebuildEXIFPreviewAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionRemoveJPEGEXIFPreviewForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Remove EXIF Preview", h.removeJPEGEXIFPreviewAction(), nullptr, Undo::version);
}

// Three commands share the text "Edit EXIF" and differ in what they hand over. This one passes a
// list of properties as the single context value.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionChangeEXIFForFilesWithPropertyList(
    const std::vector<ODExifToolProperty>& propertyList, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Edit EXIF", h.changeEXIFDataAction(), ODCommandContext::withValue(propertyList), Undo::version);
}

// The values come from the four stored defaults and not from an argument.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionEditAddEXIFDataForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Edit EXIF", h.editAddEXIFDataAction(), editAddEXIFContext(), Undo::version);
}

// Here the fields come as a dictionary, which needs its own worker; the list form above does not
// fit it.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionChangeEXIFForFiles(
    const EXIFFieldDictionary& exif, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Edit EXIF", h.changeEXIFAction(), ODCommandContext::withValue(exif), Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionDeleteHostSoftwareForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Remove Software Tag", h.deleteHostSoftwareAction(), nullptr, Undo::version);
}

// The stored list names what to exclude, and it is passed on as one unparsed string.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionDeleteEXIFEntriesForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Remove EXIF Tags", h.deleteEXIFEntriesAction(),
              ODCommandContext::withValue(preferenceString("browserDeleteEXIFExcludeListStr")), Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionRemoveMakerNoteCommentForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Remove Maker Tag", h.removeMakerNoteCommentAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSyncEXIFtoXMPForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Synchronize EXIF to XMP", h.syncEXIFtoXMPAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionSetAllIPTCDataToXMPForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy XMP IPTC to Other IPTC Tags", h.setAllIPTCDataToXMPAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionConvertJPEGComToIPTCForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy Comment to IPTC Caption", h.convertJPEGComToIPTCAction(), nullptr, Undo::version);
}

// Reverses the command above. The two are separate workers, so a change to one direction does not
// reach the other.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionConvertJPEGIPTCToCOMForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy IPTC Caption to Comment", h.convertJPEGIPTCToCOMAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyHeadlineToTitleForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy Headline To Title", h.copyHeadlineToTitleAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyTitleToCaptionForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy Title To Caption", h.copyTitleToCaptionAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyFileNameToObjectnameForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy File Name to Object Name", h.copyFileNameToObjectnameAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyFileNameToHeadlineForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy File Name to Headline", h.copyFileNameToHeadlineAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyFileNameToCaptionForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy File Name to Caption", h.copyFileNameToCaptionAction(), nullptr, Undo::version);
}

// Differs from the plain caption command only in its worker and text; the two have to stay
// separate, since this one adds to a caption.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyFileNameToEndOfCaptionForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy File Name to End of Caption", h.copyFileNameToEndOfCaptionAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyFileNameToReferenceForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy File Name to Reference", h.copyFileNameToReferenceAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyEXIFDateToIPTCForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy EXIF Date to IPTC", h.copyEXIFDateToIPTCAction(), nullptr, Undo::version);
}

// The opposite direction of the command above, and again undone by the whole file and not by the
// date alone.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyIPTCDateToEXIFDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy IPTC Date to EXIF", h.copyIPTCDateToEXIFDateAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyXMPCreateDateToEXIFDateForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy XMP Create Date to EXIF", h.copyXMPCreateDateToEXIFDateAction(), nullptr, Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyMicrosoftTagsToIPTCForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy Microsoft Tags to IPTC", h.copyMicrosoftTagsToIPTCAction(), nullptr, Undo::version);
}

// The comment is only the source; what the undo gives back is the kept file together with its
// companion.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopySpotlightCommentToCaptionForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy Spotlight Comment to Caption", h.copySpotlightCommentToCaptionAction(), nullptr,
              Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopySpotlightCommentToKeywordsForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy Spotlight Comment to Keywords", h.copySpotlightCommentToKeywordsAction(), nullptr,
              Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyPanasonicLocationForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy Panasonic location to iptc/xmp", h.copyPanasonicLocationAction(), nullptr, Undo::version);
}

// The stored default says which tags to use and travels as the single context value, read once
// when the action is built.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCopyEXIFTagsToCaptionForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Copy EXIF tags to iptc caption", h.copyEXIFTagsToCaptionAction(),
              ODCommandContext::withValue(defaultString("ODBrowserCopyEXIFTagsToCaption")), Undo::version);
}

// The context entries carry the same names as the defaults they are read from. Both strings are
// taken together now, so a search text cannot be paired with a later replacement.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionFindReplaceIPTCForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Find and Replace IPTC Data", h.findReplaceIPTCAction(),
              ODCommandContext::withEntries(
                  {{"ODIPTCFind", defaultString("ODIPTCFind")}, {"ODIPTCReplace", defaultString("ODIPTCReplace")}}),
              Undo::version);
}

// The resolution is handed on as a double without any range check here, so limits are up to the
// caller or the worker.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionChangeJPEGResolutionToForFiles(
    double resolution, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "JPEG Resolution", h.changeJPEGResolutionAction(),
              ODCommandContext::withEntries({{"jpegResolution", resolution}}), Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionFixLengthOfRecoveredJPEGsForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Fix Length of Recovered JPEGs", h.fixLengthOfRecoveredJPEGsAction(), nullptr, Undo::version);
}

// Options are converted by removeMetadataContext, so the worker meets bools except for verifyIPTC.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionRemoveJPEGMetadataForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Remove JPEG Metadata", h.removeJPEGMetadataAction(), removeMetadataContext(), Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionRebuildMetadataForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Rebuild Metadata", h.rebuildMetadataAction(), nullptr, Undo::version);
}

// A resource fork may be stored in the "._" companion, so this undo depends on the companion being
// kept along with the version.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionHuskerForFiles(const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Remove Resource Fork", h.huskerAction(), nullptr, Undo::version);
}

// The switches and strings come from typeCreatorContext. As with the fork, such data can sit in
// the companion, which the version undo covers.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionChangeFileTypeCreatorForkForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Change File Type Creator", h.changeFileTypeCreatorForkAction(), typeCreatorContext(),
              Undo::version);
}

// An empty comment is passed on like any other text and is not refused here. The companion may
// hold a comment too, which is another reason it is restored with the file.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionEditCommentForFiles(
    const std::string& comment, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Edit Comment", h.editCommentForAction(), ODCommandContext::withValue(comment), Undo::version);
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionInsertProfileForFiles(
    ODCommandContext::Ptr profile, const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "Insert Profile", h.insertProfileForAction(), profile, Undo::version);
}

// The three preview commands share one description and differ only in their worker. Each makes its
// own context, so the notice of one action never lists the files of another.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionMakePreviewForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  return make(files, "Create Preview", h.makePreviewForAction(), context, Undo::version, {}, {},
              ODFileOperationHelper::leftOutNoticeInvocation(context));
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionMakePreview90DegreeForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  return make(files, "Create Preview", h.makePreview90DegreeForAction(), context, Undo::version, {}, {},
              ODFileOperationHelper::leftOutNoticeInvocation(context));
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionMakePreview270DegreeForFiles(
    const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  const ODCommandContext::Ptr context = ODFileOperationHelper::withLeftOutNotice(nullptr);
  return make(files, "Create Preview", h.makePreview270DegreeForAction(), context, Undo::version, {}, {},
              ODFileOperationHelper::leftOutNoticeInvocation(context));
}

// Has a finalizer of its own but no notice in its context, so make() chains the two: this
// finalizer first, the notice after it.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionWriteIPTCForFiles(const ODIPTCDictionary& iptc,
                                                                                const std::vector<std::string>& files) {
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  return make(files, "IPTC", h.setupIPTCAction(), ODCommandContext::withValue(iptc), Undo::version, {}, {},
              h.invocationForFinalize(h.setupIPTCActionFinalize(), nullptr));
}

// The kind is used twice, for the text and inside the context that drives the worker, so both must
// come from the same argument. The finalizer reads the notice from that same context.
ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionRotateForFilesWithKind(
    int kind, long displayNote, const std::vector<std::string>& files) {
  const ODCommandContext::Ptr context = ODFileOperationHelper::rotationContext(kind, displayNote);
  return make(files, rotationDescription(kind), &ODFileOperationHelper::rotateWithKindForNewFile, context,
              Undo::version, {}, {}, ODFileOperationHelper::leftOutNoticeInvocation(context));
}

ODBrowserFileOperationAction::Ptr ODFileCommandActions::actionCreateKMLFileForFilesWithKind(
    long kind, const std::vector<std::string>& files) {
  (void)kind;
  const ODFileOperationHelper& h = ODFileOperationHelper::sharedInstance();
  // With Undo::none the action gets no prepare or revert step, so nothing is kept beforehand.
  // Repeated entries are still skipped and unchanged files still named.
  return make(files, "Edit GPS Tags", h.createKMLAction(), nullptr, Undo::none);
}
}  // namespace od
