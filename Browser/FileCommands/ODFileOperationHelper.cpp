#include "Browser/FileCommands/ODFileOperationHelper.h"

#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODDateDialogRules.h"
#include "Browser/FileCommands/ODFilesInfoApplyFlags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <mutex>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <deque>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "Backend/BrowserCommands/BrowserFileActions.h"
#include "Backend/BrowserCommands/EXIFEditing.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/OutputNames.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"
#include "Browser/FileOperations/ODTemporaryFileVersion.h"
#include "Metadata/ExifTool/ExifToolRunner.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

/// Whether the entry is a regular file (a link followed): what a command that changes
/// only the file's own attributes or forks may work on, empty or not.
bool isRegularFileEntry(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// A label given in the browser: the Finder label, and with "browser store label in
/// xmp" the file's xmp:Label as well, which other photo programs read.
/// The label stored: the error of a write into the file's metadata (none for the
/// attribute alone).
OSErr storeLabel(long label, const std::string& path) {
  if (ODBrowserBridge::labelsAreStoredInXMP()) return ODBrowserBridge::setLabelForPath(label, path);
  setLabelForPath(label, path);
  return noErr;
}

using namespace commands;

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kTagsAttribute = "user.xdg.tags";

std::string trimmed(const std::string& text, const char* set) {
  const auto first = text.find_first_not_of(set);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

std::string upperExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return extension;
}

/// Whether metadata (or dates read from it) may be written into the file itself: it can
/// be written, and a picture of a kind the writers rewrite (JPEG, TIFF, PNG, WebP) reads
/// whole. Every worker that writes into a file's metadata asks this first; a file refused
/// is left as it was, nothing is made beside it, and the run names it with the picture's
/// own verdict.
bool metadataMayBeWrittenInto(const std::string& path) {
  if (!entryKindReason(path).empty() || !unwritableEntryReason(path).empty()) return false;
  const QuietAlertsOnThisThread quiet;
  return !std::set<std::string>{"JPG", "JPEG", "TIF", "TIFF", "PNG", "WEBP"}.count(upperExtension(path)) ||
         selectionPictureIsWhole(ODBContextManager::sharedInstance(), path, nullptr);
}

// Calls the per-file action with the shared backend context and the file's reference;
// nothing for a path that names nothing.
template <class Action>
void withFile(const std::string& path, Action action) {
  FSRef ref;
  if (!path.empty() && FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) == noErr)
    action(ODBContextManager::sharedInstance(), ref);
}

// The error code a per-file action answered: fnfErr when the path names nothing.
template <class Action>
OSErr errorOnFile(const std::string& path, Action action) {
  OSErr err = fnfErr;
  withFile(path, [&](ODBContextManager* c, FSRef ref) { err = OSErr(action(c, ref)); });
  return err;
}

// The file name into the IPTC field of the kind.
OSErr copyFileNameTo(const std::string& path, FileNameField field) {
  return errorOnFile(path, [field](ODBContextManager* c, FSRef ref) { return copyFileNameToIPTCField(c, int(field), ref); });
}


// Whether a write answered no error. A file it could not write is named in the command's
// one notice with the reason its error gives (another program holding it, a full or
// read-only volume, ...); an error with no words of its own is left to the run, which
// names the file with the file system's own reason. Never passed over as done.
bool writtenOrNamed(ODCommandContext& context, const std::string& path, long err) {
  if (err == noErr) return true;
  std::string sentence;
  if (err == fBsyErr) {
    sentence = fileInUseText(path);
  } else {
    sentence = fileErrorMessage(OSErr(err), std::filesystem::path(path).filename().string());
    if (sentence.find("(error ") != std::string::npos) sentence.clear();
  }
  if (!sentence.empty()) {
    LeftOutFiles leftOut;
    leftOut.add(path, saidLeftAsItWas(sentence));
    ODFileOperationHelper::noteLeftOut(context, leftOut);
  }
  return false;
}

template <class T>
std::shared_ptr<void> state(T value) {
  return std::make_shared<T>(std::move(value));
}

template <class T>
const T* saved(const ODFileCommandState& state) {
  return static_cast<const T*>(state.get());
}

// The dates of the GPS record's fields, read from the context.
bool writeFullGPS(const std::string& path, const ODCommandContext& c, bool* overwrite) {
  return ODGPSBridge::setGPSExtendedForFileAtPath(
      path, c.get<double>("latitude"), c.get<double>("longitude"), c.get<double>("altitude"),
      c.get<bool>("altitudeValid"), c.get<double>("distance"), c.get<double>("bearing"), c.get<double>("direction"),
      c.get<double>("pitch"), c.get<double>("roll"), c.get<bool>("googleExtensionsValid"), overwrite, true);
}

// Dates from the EXIF capture date, with the file's current dates.
bool datesFromEXIF(const std::string& path, bool onlyCreation) {
  ODSavedFileDates dates;
  ODFileOperationHelper::fileDates(path, &dates);
  return ODFileSystemBridge::doSetJPEGFileDateDependingOnEXIF(path, dates.creationDate, dates.modificationDate,
                                                              onlyCreation);
}

Date moved(Date date, double seconds) { return dateFromSecondsSince1970(secondsSince1970(date) + seconds); }

// The context's dates that the set defaults choose (only those go into the record: the
// others stay as they are); *neither when both defaults are off.
ODSavedFileDates chosenDates(const ODCommandContext& context, bool* neither) {
  const bool setCreation = defaultFlag("ODBrowserSetFileDateSetCreationDate");
  const bool setModification = defaultFlag("ODBrowserSetFileDateSetModificationDate");
  ODSavedFileDates chosen;
  if (setCreation) chosen.creationDate = context.get<std::optional<Date>>("CreationDate");
  if (setModification) chosen.modificationDate = context.get<std::optional<Date>>("ModificationDate");
  *neither = !setCreation && !setModification;
  return chosen;
}

}  // namespace

// ---- Context ------------------------------------------------------------------------

ODCommandContext::Ptr ODCommandContext::withValue(std::any v) {
  auto context = make();
  context->value = std::move(v);
  return context;
}

ODCommandContext::Ptr ODCommandContext::withEntries(std::map<std::string, std::any> e) {
  auto context = make();
  context->entries = std::move(e);
  return context;
}

// ---- Instance and invocations ---------------------------------------------------------

ODFileOperationHelper& ODFileOperationHelper::sharedInstance() {
  static ODFileOperationHelper helper{Private{}};
  return helper;
}

ODWorkerInvocation ODFileOperationHelper::invocationForWorker(ODFileCommandWorker worker,
                                                              ODCommandContext::Ptr context) const {
  if (!context) context = ODCommandContext::make();
  // Each run takes every file once, however many of its entries reach it; a question
  // cancelled for one of its files stops it for the rest.
  auto taken = std::make_shared<SelectionFiles>();
  context->set("stopped", std::make_shared<std::atomic<bool>>(false));
  return [worker, context, taken](const std::optional<std::string>& newFile, const std::string& oldFile) {
    LeftOutFiles same;
    if (!taken->takeOnce(oldFile, &same)) {
      noteLeftOut(*context, same);
      return true;
    }
    return worker(newFile, oldFile, *context);
  };
}

std::function<std::shared_ptr<const ODWorkerInvocation>()> ODFileOperationHelper::invocationFactoryForWorker(
    ODFileCommandWorker worker, ODCommandContext::Ptr context) const {
  std::shared_ptr<const ODCommandContext> built = context ? context : ODCommandContext::make();
  return [this, worker, built] {
    return std::make_shared<const ODWorkerInvocation>(invocationForWorker(worker, built->copy()));
  };
}

ODFinalizeInvocation ODFileOperationHelper::invocationForFinalize(ODFileCommandFinalize finalize,
                                                                  ODCommandContext::Ptr context) const {
  if (!context) context = ODCommandContext::make();
  return [finalize, context] { finalize(*context); };
}

ODPrepareInvocation ODFileOperationHelper::invocationForSnapshot(ODFileCommandSnapshot snapshot) const {
  return [snapshot](const std::string& path) { return snapshot(path, nullptr); };
}

ODRevertInvocation ODFileOperationHelper::invocationForRestore(ODFileCommandRestore restore) const {
  return [restore](const std::string& path, const ODFileCommandState& state) { restore(path, state); };
}

ODWorkerInvocation ODFileOperationHelper::rotateJPEGDependingOnEXIFOrientationInvocation() const {
  return invocationForWorker(rotateJPEGDependingOnEXIFOrientationAction());
}
ODWorkerInvocation ODFileOperationHelper::addImageAsFolderIconInvocation() const {
  return invocationForWorker(addImageAsFolderIconForAction());
}
ODWorkerInvocation ODFileOperationHelper::addKeywordsToFinderTagsInvocation() const {
  return invocationForWorker(&addKeywordsToFinderTagsForNewFile);
}
ODWorkerInvocation ODFileOperationHelper::addFinderTagsToKeywordsInvocation() const {
  return invocationForWorker(&addFinderTagsToKeywordsForNewFile);
}
ODWorkerInvocation ODFileOperationHelper::pasteIPTCInvocation(const Bytes& data) const {
  return invocationForWorker(pasteIPTCAction(), ODCommandContext::withValue(data));
}
ODWorkerInvocation ODFileOperationHelper::pasteEXIFInvocation(ODCommandContext::Ptr data) const {
  return invocationForWorker(pasteEXIFAction(), std::move(data));
}
ODWorkerInvocation ODFileOperationHelper::invocationAddOrEditGPSPositionInContext(ODCommandContext::Ptr gps) const {
  return invocationForWorker(&addOrEditGPSPositionForNewFile, std::move(gps));
}
void ODLeftOutNotice::add(const LeftOutFiles& files) {
  const std::lock_guard guard(lock_);
  for (const LeftOutFiles::File& file : files.files()) files_.add(file.path, file.sentence);
}

std::size_t ODLeftOutNotice::count() {
  const std::lock_guard guard(lock_);
  return files_.files().size();
}

std::string ODLeftOutNotice::take() {
  const std::lock_guard guard(lock_);
  std::string notice = files_.notice();
  files_ = LeftOutFiles();
  return notice;
}

ODCommandContext::Ptr ODFileOperationHelper::withLeftOutNotice(ODCommandContext::Ptr context) {
  if (!context) context = ODCommandContext::make();
  context->set("leftOut", std::make_shared<ODLeftOutNotice>());
  // The names the run's own outputs take (a KML or a sidecar beside each picture).
  context->set("madeNames", std::make_shared<MadeOutputNames>());
  return context;
}

namespace {

/// Shows a command's notice of the files it left out, on the main thread, one at a time:
/// a notice that comes while another is up (a later command ending while the first
/// notice's window runs) waits for it to close and then shows, in the order they came,
/// never as a window inside the other's.
void showLeftOutNotice(std::string text) {
  static std::mutex lock;  // a host without a main thread shows them on the callers' threads
  static std::deque<std::string> waiting;
  static bool showing = false;
  {
    const std::lock_guard<std::mutex> held(lock);
    waiting.push_back(std::move(text));
    if (showing) return;
    showing = true;
  }
  for (;;) {
    HostAlert alert;
    {
      const std::lock_guard<std::mutex> held(lock);
      if (waiting.empty()) {
        showing = false;
        return;
      }
      alert.message = std::move(waiting.front());
      waiting.pop_front();
    }
    alert.buttons = {"OK"};
    if (hostServices().alert) hostServices().alert(alert);
  }
}

}  // namespace

ODFinalizeInvocation ODFileOperationHelper::leftOutNoticeInvocation(const ODCommandContext::Ptr& context) {
  auto notice = context ? context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut") : nullptr;
  return [notice] {
    std::string text = notice ? notice->take() : std::string();
    if (text.empty()) return;
    runOnMainThreadSync([&text] { showLeftOutNotice(std::move(text)); });
  };
}

void ODSelectedEntriesRun::readLinks() {
  std::call_once(read_, [this] { links_ = std::make_unique<SelectionLinks>(paths_); });
}

bool ODSelectedEntriesRun::take(const std::string& path, LeftOutFiles* leftOut) {
  readLinks();
  return run_.take(path, leftOut);
}

void ODSelectedEntriesRun::mendLinks(LeftOutFiles* leftOut) {
  readLinks();
  const std::lock_guard guard(lock_);
  links_->mend(leftOut);
}

void ODFileOperationHelper::noteLeftOut(ODCommandContext& context, const LeftOutFiles& files) {
  if (files.empty()) return;
  if (auto notice = context.get<std::shared_ptr<ODLeftOutNotice>>("leftOut")) notice->add(files);
}

ODCommandContext::Ptr ODFileOperationHelper::rotationContext(int kind, long displayNote) {
  return withLeftOutNotice(ODCommandContext::withEntries({{"kind", long(kind)}, {"displayNote", displayNote}}));
}
ODWorkerInvocation ODFileOperationHelper::invocationRotateWithKind(int kind, long displayNote) const {
  return invocationForWorker(&rotateWithKindForNewFile, rotationContext(kind, displayNote));
}

namespace {

/// The rows of an EXIF export, gathered from the run's files and written when it ends:
/// only then are all the fields known that make the header.
struct EXIFExportRows {
  std::mutex lock;
  EXIFExportTable table;
  std::string path;
};

}  // namespace

ODCommandContext::Ptr ODFileOperationHelper::exportEXIFContext(const std::string& firstFile) {
  long index = 0, refNum = 0;
  std::string placed;
  if (!ODBrowserBridge::browserExportEXIFPrepare(firstFile, &index, &refNum, &placed)) return nullptr;
  auto rows = std::make_shared<EXIFExportRows>();
  rows->path = placed;
  auto context = withLeftOutNotice(
      ODCommandContext::withEntries({{"refNum", refNum}, {"exifIndex", index}, {"exifRows", rows}}));
  if (!placed.empty() && placed != firstFile) {
    const auto nameOf = [](const std::string& path) { return std::filesystem::path(path).filename().string(); };
    LeftOutFiles beside;
    beside.add(placed, "The EXIF export was written into " + nameOf(placed) + ": the item named " + nameOf(firstFile) +
                           " there holds no EXIF export and was left as it was.");
    noteLeftOut(*context, beside);
  }
  // The context owns the open file: it is closed when the run that holds the context
  // ends, also when no file reached the worker.
  context->owned = std::shared_ptr<void>(new long(refNum), [](void* p) {
    auto* fork = static_cast<long*>(p);
    if (*fork) FSCloseFork(FSIORefNum(*fork));
    delete fork;
  });
  return context;
}

// ---- Keywords and tags --------------------------------------------------------------

std::optional<ODKeywordCounts> ODFileOperationHelper::keywordCountsFromString(std::string keywords) {
  if (!keywords.empty() && keywords.back() == ';') keywords.pop_back();
  if (keywords.empty()) return std::nullopt;
  ODKeywordCounts counts;
  for (const std::string& piece : splitAt(keywords, ';')) ++counts[trimmed(piece, " \t\r\n")];
  return counts;
}

std::optional<ODKeywordCounts> ODFileOperationHelper::getKeywordsForPath(const std::string& path, bool) {
  // The preview cache keeps no keyword text of its own that outlives the file's, so the
  // keywords are always read from the file.
  return keywordCountsFromString(ODPreviewLoader::iptcKeywordsAtPath(path));
}

std::optional<std::vector<std::string>> ODFileOperationHelper::tagsAtPath(const std::string& path) {
  const ssize_t size = getxattr(path.c_str(), kTagsAttribute, nullptr, 0);
  if (size < 0) {
    if (errno == ENODATA) return std::vector<std::string>();
    return std::nullopt;
  }
  std::string text(std::size_t(size), '\0');
  const ssize_t read = size ? getxattr(path.c_str(), kTagsAttribute, text.data(), text.size()) : 0;
  if (read < 0) return std::nullopt;
  text.resize(std::size_t(read));
  std::vector<std::string> tags;
  if (text.empty()) return tags;
  for (const std::string& piece : splitAt(text, ',')) {
    std::string tag = trimmed(piece, " ");
    if (!tag.empty()) tags.push_back(std::move(tag));
  }
  return tags;
}

bool ODFileOperationHelper::setTagsAtPath(const std::string& path, const std::vector<std::string>& tags) {
  if (tags.empty()) return removexattr(path.c_str(), kTagsAttribute) == 0 || errno == ENODATA;
  std::string text;
  for (const std::string& tag : tags) {
    if (!text.empty()) text += ',';
    text += tag;
  }
  return setxattr(path.c_str(), kTagsAttribute, text.data(), text.size(), 0) == 0;
}

// ---- File dates ---------------------------------------------------------------------

bool ODFileOperationHelper::fileDates(const std::string& path, ODSavedFileDates* dates) {
  struct statx st {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &st) != 0) return false;
  if (st.stx_mask & STATX_BTIME)
    dates->creationDate = dateFromSecondsSince1970(double(st.stx_btime.tv_sec) + st.stx_btime.tv_nsec / 1e9);
  else
    dates->creationDate.reset();
  dates->modificationDate = dateFromSecondsSince1970(double(st.stx_mtime.tv_sec) + st.stx_mtime.tv_nsec / 1e9);
  return true;
}

bool ODFileOperationHelper::setFileDates(const std::string& path, const ODSavedFileDates& dates) {
  // The birth time cannot be set: a record without a modification date changes nothing.
  if (!dates.modificationDate) return false;
  // Never under another program's lock (a backup or sync tool holding the file): the
  // worker waits for it a while, then leaves the file, which the run names as in use.
  const FileEditLock lock(path);
  if (lock.busy()) return false;
  {
    const double seconds = secondsSince1970(*dates.modificationDate);
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    const double whole = std::floor(seconds);
    times[1].tv_sec = time_t(whole);
    times[1].tv_nsec = long((seconds - whole) * 1e9);
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
  }
  return true;
}

// ---- Workers: attributes --------------------------------------------------------------

bool ODFileOperationHelper::setToggleLockUnlockAction(const std::optional<std::string>&, const std::string& oldFile,
                                                      ODCommandContext&) {
  // The locked flag is the owner's missing write permission.
  struct stat st;
  if (stat(oldFile.c_str(), &st) != 0) return false;
  return chmod(oldFile.c_str(), (st.st_mode & 07777) ^ S_IWUSR) == 0;
}

bool ODFileOperationHelper::setChangeTypeCreatorForNewFile(const std::optional<std::string>&,
                                                           const std::string& oldFile, ODCommandContext& context) {
  // The type and creator are the file's own, an empty file's too: only what is no
  // regular file is left (and named by its kind in the notice).
  if (!isRegularFileEntry(oldFile)) return false;
  TypeCreatorChange change;
  change.changeType = context.get<long>("changeType") != 0;
  change.changeCreator = context.get<long>("changeCreator") != 0;
  change.type = context.get<std::string>("changeTypeString");
  change.creator = context.get<std::string>("changeCreatorString");
  // A file whose type and creator could not be written is named in the notice.
  return writtenOrNamed(context, oldFile, errorOnFile(oldFile, [&](ODBContextManager* c, FSRef ref) {
                          return changeFileTypeAndCreator(c, change, ref);
                        }));
}

bool ODFileOperationHelper::setEditCommentForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                     ODCommandContext& context) {
  // A folder's comment is its own; a file gets one only when metadata may be written into
  // it, so that nothing is written into or beside a damaged picture or a file that is none.
  struct stat st {};
  if (::stat(oldFile.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) && !metadataMayBeWrittenInto(oldFile)) return false;
  const QuietAlertsOnThisThread quiet;
  // Only the place of the current comment is used, so the new one goes where it was.
  std::uint64_t type = 0;
  ODBrowserBridge::getCommentForFile(oldFile, &type);
  // A file whose comment was not written is named in the command's notice.
  if (!ODBrowserBridge::browserChangeComment(oldFile, type, context.valueAs<std::string>())) return false;
  // A file whose own bytes did not take the comment has it in its "._" companion: the
  // notice says where it went.
  struct stat after {};
  const std::filesystem::path path(oldFile);
  const std::string companion = (path.parent_path() / ("._" + path.filename().string())).string();
  struct stat side {};
  if (!S_ISDIR(st.st_mode) && ::stat(oldFile.c_str(), &after) == 0 && after.st_ino == st.st_ino &&
      after.st_size == st.st_size && after.st_mtim.tv_sec == st.st_mtim.tv_sec &&
      after.st_mtim.tv_nsec == st.st_mtim.tv_nsec && ::lstat(companion.c_str(), &side) == 0 && S_ISREG(side.st_mode)) {
    LeftOutFiles where;
    where.addWithReason(oldFile, "keeps its comment in the companion file \"._" + path.filename().string() +
                                     "\" beside it; the file itself was not changed.");
    noteLeftOut(context, where);
  }
  return true;
}

bool ODFileOperationHelper::setInsertProfileForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                       ODCommandContext& context) {
  const Bytes profile = context.get<Bytes>("profileData");
  // The count never reaches past the data it describes.
  const long bytes = std::min<long>(context.get<long>("bytesOfProfileData"), long(profile.size()));
  // Only a regular file that can be written is changed; any other is left unread, and the
  // command's run names it by its kind (leftAsItWasReason).
  if (!entryKindReason(oldFile).empty() || !unwritableEntryReason(oldFile).empty()) return false;
  // What the writers would say in an alert of their own goes into the command's one
  // notice instead, in the words of the file's own state (leftAsItWasReason).
  const QuietAlertsOnThisThread quiet;
  // A picture that does not read whole is refused before anything is written to it; the
  // notice gives the picture's own verdict (leftAsItWasReason), whatever its kind.
  if (!selectionPictureIsWhole(ODBContextManager::sharedInstance(), oldFile, nullptr)) return false;
  if (!std::set<std::string>{"JPG", "JPEG", "TIF", "TIFF"}.count(upperExtension(oldFile))) {
    LeftOutFiles leftOut;
    leftOut.addWithReason(oldFile, "was left as it was: a profile is inserted into JPEG and TIFF files only.");
    noteLeftOut(context, leftOut);
    return false;
  }
  return ODBrowserBridge::doBrowserTagProfile(oldFile, profile.data(), bytes);
}

// ---- Workers: EXIF --------------------------------------------------------------------

bool ODFileOperationHelper::setRemoveJPEGEXIFPreviewForNewFile(const std::optional<std::string>&,
                                                               const std::string& oldFile, ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  bool removed = false;
  LeftOutFiles leftOut;
  ODBrowserBridge::doRemoveEXIFThumbnail(oldFile, &removed, &leftOut);
  noteLeftOut(context, leftOut);
  return removed;
}
bool ODFileOperationHelper::setEditAddEXIFDataForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                         ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;  // named with its reason in the notice
  std::map<std::string, std::string> data;
  for (const auto& [key, value] : context.entries)
    if (const auto* text = std::any_cast<std::string>(&value)) data[key] = *text;
  const QuietAlertsOnThisThread quiet;
  return writtenOrNamed(context, oldFile, ODBrowserBridge::browserEditAddEXIF(oldFile, data));
}
bool ODFileOperationHelper::setExportEXIFForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                    ODCommandContext& context) {
  if (!entryKindReason(oldFile).empty()) return false;  // named by its kind in the notice
  const auto rows = context.get<std::shared_ptr<EXIFExportRows>>("exifRows");
  if (!rows) return false;
  bool written = false;
  {
    EXIFExportTable one;
    written = ODBrowserBridge::browserExportEXIFFields(oldFile, &one);
    const std::lock_guard held(rows->lock);
    for (auto& row : one.rows) rows->table.rows.push_back(std::move(row));
  }
  if (!written) {
    LeftOutFiles none;
    none.addWithReason(oldFile, "has no EXIF data: nothing was exported for it.");
    noteLeftOut(context, none);
  }
  return true;
}
namespace {

/// What the files of a search for bracketed exposures gave, in the order read.
struct HDRSearch {
  std::mutex lock;
  std::vector<std::string> paths;
  std::vector<HDRSource> sources;
  std::function<void(long)> done;
};

}  // namespace

ODCommandContext::Ptr ODFileOperationHelper::markPossibleHDRContext(std::function<void(long found)> done) {
  ODCommandContext::Ptr context = ODCommandContext::make();
  auto search = std::make_shared<HDRSearch>();
  search->done = std::move(done);
  context->owned = search;
  return context;
}

bool ODFileOperationHelper::setMarkPossibleHDRForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                         ODCommandContext& context) {
  auto* search = static_cast<HDRSearch*>(context.owned.get());
  if (!search) return false;
  const HDRSource source = readHDRSource(oldFile);
  std::lock_guard held(search->lock);
  search->paths.push_back(oldFile);
  search->sources.push_back(source);
  return true;
}

void ODFileOperationHelper::markPossibleHDRFinished(ODCommandContext& context) {
  auto* search = static_cast<HDRSearch*>(context.owned.get());
  if (!search) return;
  std::vector<std::string> paths;
  std::vector<HDRSource> sources;
  {
    std::lock_guard held(search->lock);
    paths = search->paths;
    sources = search->sources;
  }
  const long found = labelHDRGroupMembers(paths, sources);
  if (search->done) search->done(found);
}

void ODFileOperationHelper::exportEXIFFinished(ODCommandContext& context) {
  // Closing is the owned resource's: releasing it here closes the file once.
  context.owned.reset();
  // Then every row at once, under the header of all the files' fields.
  if (const auto rows = context.get<std::shared_ptr<EXIFExportRows>>("exifRows")) {
    EXIFExportTable table;
    {
      const std::lock_guard held(rows->lock);
      table = std::move(rows->table);
      rows->table.rows.clear();
    }
    if (!ODBrowserBridge::browserExportEXIFWrite(rows->path, table)) {
      LeftOutFiles unwritten;
      unwritten.add(rows->path, "The EXIF export could not be written into " +
                                    std::filesystem::path(rows->path).filename().string() + "; it was left as it was.");
      noteLeftOut(context, unwritten);
    }
  }
  // Then the one notice of the files that added nothing to it.
  if (auto notice = context.get<std::shared_ptr<ODLeftOutNotice>>("leftOut")) {
    std::string text = notice->take();
    if (!text.empty()) runOnMainThreadSync([&text] { showLeftOutNotice(std::move(text)); });
  }
}
bool ODFileOperationHelper::setPasteEXIFForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                   ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;  // named with its reason in the notice
  UInt8 overwrite = context.get<bool>("Overwrite", false) ? 1 : 0;
  const Bytes exif = context.has("EXIF Data") ? context.get<Bytes>("EXIF Data") : Bytes();
  const Bytes gps = context.has("GPS Data") ? context.get<Bytes>("GPS Data") : Bytes();
  const OSErr err = errorOnFile(oldFile, [&](ODBContextManager* c, FSRef ref) {
    return pasteEXIFIntoFile(c, exif, gps, &overwrite, ref);
  });
  context.set("Overwrite", overwrite != 0);
  // A photo not written (another program holding it, a locked one) is named in the notice.
  return writtenOrNamed(context, oldFile, err);
}

// ---- Workers: IPTC and XMP ------------------------------------------------------------

bool ODFileOperationHelper::setIPTCDataForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                  ODCommandContext& context) {
  const auto iptc = context.valueAs<ODIPTCDictionary>();
  // Only a file of data that may be written, and a picture that reads whole, is changed;
  // what the writer cannot do is named in the command's one notice with its reason, never
  // in an alert for each file.
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  bool written = false;
  withFile(oldFile, [&](ODBContextManager* c, FSRef ref) {
    T_IPTCRecS* record = createIPTCRecordFromDictionary(c, iptc);
    if (!record) return;
    const QuietAlertsOnThisThread quiet;
    written = writeEditedIPTCToFile(c, record, ref, true) == noErr;
    disposeIPTCRecord(&record);
  });
  if (!written) return false;
  // The tags follow the keywords only where the keywords are written: a file whose own
  // keywords were kept keeps its tags too.
  const T_ParameterRec* p = ODBContextManager::sharedInstance()->paramPtr();
  const bool keywordsWritten = !p || getParamIptcArr(p, ODFilesInfoApplyFlags::keywords) != 0;
  if (keywordsWritten && defaultFlag("ODIPTCAddKeywordsAsFinderTags")) {
    const auto it = iptc.find("Keywords");
    const std::string keywords = trimmed(it == iptc.end() ? std::string() : it->second, "; ");
    // The pieces as they are become the complete tag list; its error is not reported.
    setTagsAtPath(oldFile, keywords.empty() ? std::vector<std::string>() : splitAt(keywords, ';'));
  }
  return true;
}
void ODFileOperationHelper::setIPTCDataForNewFileFinalize(ODCommandContext&) {}

// The workers that make one call and answer YES whatever it did.
// The file renamed after its IPTC reference, its extension kept. A file without a
// reference, one already so named, or a name another file of the folder has, stays as it
// is: the command replaces nothing.
bool ODFileOperationHelper::setCopyReferenceToFileNameForNewFile(const std::optional<std::string>&,
                                                                 const std::string& oldFile,
                                                                 ODCommandContext& context) {
  if (!entryKindReason(oldFile).empty()) return false;  // named by its kind in the notice
  const auto entries =
      context.has("entries") ? context.get<std::shared_ptr<ODSelectedEntriesRun>>("entries") : nullptr;
  if (LeftOutFiles same; entries && !entries->take(oldFile, &same)) {
    noteLeftOut(context, same);
    return false;
  }
  std::string reference;
  withFile(oldFile, [&reference](ODBContextManager* c, FSRef ref) { reference = copyIPTCFieldToFileName(c, 3, ref); });
  const std::filesystem::path from(oldFile);
  const std::string name = fileNameFromIPTCReference(reference, from.filename().string());
  if (name.empty() || name == from.filename().string()) {
    LeftOutFiles kept;
    kept.addWithReason(oldFile, name.empty() ? "holds no IPTC reference to take its name from; it kept its name."
                                             : "is already named after its IPTC reference; it kept its name.");
    noteLeftOut(context, kept);
    return false;
  }
  const std::string to = (from.parent_path() / name).string();
  // The XMP sidecar, looked up before the file moves, follows it under the new base name.
  FSRef fileRef{}, xmpRef{};
  std::string sidecar;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(oldFile.c_str()), &fileRef, nullptr) == noErr &&
      findXMPSidecarFile(&fileRef, &xmpRef, false) == 1)
    sidecar = POSIXPathOfFSRef(&xmpRef);
  if (renameat2(AT_FDCWD, oldFile.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    // The command's one notice names the file and why it kept its name.
    const int error = errno;
    LeftOutFiles kept;
    kept.addWithReason(oldFile, "was not renamed to " + name + ": " +
                                    (error == EEXIST ? std::string("a file of that name is in its folder")
                                                     : std::string(std::strerror(error))) +
                                    ". It kept its name.");
    noteLeftOut(context, kept);
    return false;
  }
  if (!sidecar.empty()) {
    const std::filesystem::path side(sidecar);
    const std::string sideTo =
        (side.parent_path() / (std::filesystem::path(name).stem().string() + side.extension().string())).string();
    if (sideTo != sidecar && renameat2(AT_FDCWD, sidecar.c_str(), AT_FDCWD, sideTo.c_str(), RENAME_NOREPLACE) != 0)
      writeBackendLog("Copy Reference to File Name: the sidecar kept its name: " + std::string(std::strerror(errno)),
                      &sidecar);
  }
  if (entries) {
    LeftOutFiles unreached;
    entries->mendLinks(&unreached);
    noteLeftOut(context, unreached);
  }
  return true;
}

// What is no file of data (missing, a dangling link, a folder, pipe, socket or device,
// empty or unreadable) is never handed to the call: the worker answers that it left it,
// and the command's one notice names it with its kind.
#define OD_ONE_CALL_WORKER(worker, call)                                                            \
  bool ODFileOperationHelper::worker(const std::optional<std::string>&, const std::string& oldFile, \
                                     ODCommandContext& context) {                                   \
    (void)context;                                                                                  \
    if (!entryKindReason(oldFile).empty()) return false;                                           \
    call;                                                                                           \
    return true;                                                                                    \
  }
// The workers that write metadata into the file itself: only into a file that reads whole.
#define OD_IN_FILE_METADATA_WORKER(worker, call)                                                    \
  bool ODFileOperationHelper::worker(const std::optional<std::string>&, const std::string& oldFile, \
                                     ODCommandContext& context) {                                   \
    (void)context;                                                                                  \
    if (!metadataMayBeWrittenInto(oldFile)) return false;                                          \
    const QuietAlertsOnThisThread quiet;                                                            \
    call;                                                                                           \
    return true;                                                                                    \
  }
// The workers that make an icon or a preview of the file's picture: a file that does not
// read whole gets none and is named in the command's one notice.
#define OD_WHOLE_PICTURE_WORKER(worker, call)                                                       \
  bool ODFileOperationHelper::worker(const std::optional<std::string>&, const std::string& oldFile, \
                                     ODCommandContext& context) {                                   \
    if (!entryKindReason(oldFile).empty()) return false;                                           \
    LeftOutFiles leftOut;                                                                           \
    call;                                                                                           \
    noteLeftOut(context, leftOut);                                                                  \
    return leftOut.empty();                                                                         \
  }
OD_WHOLE_PICTURE_WORKER(setAddImageAsFolderIconForNewFile, ODBrowserBridge::browserSetFolderIcon(oldFile, &leftOut))
OD_WHOLE_PICTURE_WORKER(setMakePreviewForNewFile,
                        ODBrowserBridge::browserBildIconCreate(oldFile, false, 4, true, 0, &leftOut))
OD_WHOLE_PICTURE_WORKER(setMakePreview90DegreeForNewFile,
                        ODBrowserBridge::browserBildIconCreate(oldFile, false, 4, true, 90, &leftOut))
OD_WHOLE_PICTURE_WORKER(setMakePreview270DegreeForNewFile,
                        ODBrowserBridge::browserBildIconCreate(oldFile, false, 4, true, 270, &leftOut))
#undef OD_WHOLE_PICTURE_WORKER
// The resource fork is the file's own, an empty data fork's too.
bool ODFileOperationHelper::setHuskerForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                ODCommandContext&) {
  if (!isRegularFileEntry(oldFile)) return false;
  // A fork that could not be removed is no success: the run names the file.
  bool removed = false;
  withFile(oldFile, [&removed](ODBContextManager* c, FSRef ref) { removed = stripResourceForkOfFile(c, ref); });
  return removed;
}
// The workers whose write answers an error code: a file it was not written to is named
// in the command's one notice with the error's reason.
#define OD_ERROR_CODE_WORKER(worker, call)                                                          \
  bool ODFileOperationHelper::worker(const std::optional<std::string>&, const std::string& oldFile, \
                                     ODCommandContext& context) {                                   \
    if (!metadataMayBeWrittenInto(oldFile)) return false;                                          \
    const QuietAlertsOnThisThread quiet;                                                            \
    return writtenOrNamed(context, oldFile, (call));                                                \
  }
// The workers whose change a file may not need (kExifToolUnchanged): such a file is not
// rewritten, and the notice names it with the reason.
#define OD_UNLESS_UNCHANGED_WORKER(worker, call, reason)                                            \
  bool ODFileOperationHelper::worker(const std::optional<std::string>&, const std::string& oldFile, \
                                     ODCommandContext& context) {                                   \
    if (!metadataMayBeWrittenInto(oldFile)) return false;                                          \
    const QuietAlertsOnThisThread quiet;                                                            \
    const long err = (call);                                                                        \
    if (err != kExifToolUnchanged) return writtenOrNamed(context, oldFile, err);                   \
    LeftOutFiles nothing;                                                                           \
    nothing.addWithReason(oldFile, (reason));                                                       \
    noteLeftOut(context, nothing);                                                                  \
    return false;                                                                                   \
  }
// The workers that take entries out of the file.
#define OD_REMOVAL_WORKER(worker, call) \
  OD_UNLESS_UNCHANGED_WORKER(worker, call, "held nothing to remove; it was left as it was.")
OD_REMOVAL_WORKER(setDeleteHostSoftwareForNewFile, ODBrowserBridge::doBrowserDelSoftwareHost(oldFile))
OD_REMOVAL_WORKER(setRemoveMakerNoteCommentForNewFile, ODBrowserBridge::doBrowserDeleteEXIFMaker(oldFile))
#undef OD_REMOVAL_WORKER
OD_UNLESS_UNCHANGED_WORKER(setDeleteEXIFEntriesForNewFile,
                           ODBrowserBridge::doBrowserDeleteEXIFTags(oldFile, context.valueAs<std::string>()),
                           "holds no EXIF entries to delete; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyIPTCDateToEXIFDateForNewFile, errorOnFile(oldFile, copyIPTCDateToEXIFDate),
                           "holds no IPTC date to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyXMPCreateDateToEXIFDateForNewFile, errorOnFile(oldFile, copyXMPCreateDateToEXIFDate),
                           "holds no XMP create date to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyPanasonicLocationAction,
                           errorOnFile(oldFile, [](ODBContextManager*, FSRef ref) { return copyPanasonicTagsToIPTC(ref); }),
                           "holds no Panasonic location to copy; it was left as it was.")
OD_ERROR_CODE_WORKER(setRebuildMetadataForNewFile, errorOnFile(oldFile, rebuildFileMetadata))
OD_ERROR_CODE_WORKER(setEXIFForNewFile,
                     ODBrowserBridge::browserSetEXIFData(context.valueAs<EXIFFieldDictionary>(), oldFile))
// A change ExifTool did not make leaves the file as it was; the run names it.
bool ODFileOperationHelper::changeEXIFDataForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                     ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  const QuietAlertsOnThisThread quiet;
  return ODBrowserBridge::browserChangeEXIF(oldFile, context.valueAs<std::vector<ODExifToolProperty>>());
}
OD_UNLESS_UNCHANGED_WORKER(setSyncEXIFtoXMPForNewFile, errorOnFile(oldFile, copyEXIFToXMPOfFile),
                           "holds no EXIF to copy into its XMP; it was left as it was.")
// A picture without a position, and a KML that took a free name, are named in the notice.
bool ODFileOperationHelper::createKLMFileForPath(const std::optional<std::string>&, const std::string& oldFile,
                                                 ODCommandContext& context) {
  if (!entryKindReason(oldFile).empty()) return false;
  const QuietAlertsOnThisThread quiet;
  LeftOutFiles notes;
  const auto names = context.get<std::shared_ptr<MadeOutputNames>>("madeNames");
  const long err = ODGPSBridge::createKMLFileForPath(oldFile, names.get(), &notes);
  noteLeftOut(context, notes);
  return writtenOrNamed(context, oldFile, err);
}
OD_ERROR_CODE_WORKER(setEXIFToCreationDateForNewFile, ODFileSystemBridge::setEXIFDateToCreationDate(oldFile))
OD_UNLESS_UNCHANGED_WORKER(setAllIPTCDataToXMPForNewFile, errorOnFile(oldFile, copyAllIPTCToXMPOfFile),
                           "holds neither IPTC nor XMP to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setConvertJPEGComToIPTCForNewFile, errorOnFile(oldFile, copyJPEGCommentToIPTCCaption),
                           "holds no comment to copy, or its caption already reads so; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setConvertJPEGIPTCToCOMForNewFile, errorOnFile(oldFile, copyIPTCCaptionToJPEGComment),
                           "holds no IPTC caption to copy, or its comment already reads so; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyHeadlineToTitleForNewFile, errorOnFile(oldFile, copyIPTCHeadlineToTitle),
                           "holds no IPTC headline to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyTitleToCaptionForNewFile, errorOnFile(oldFile, copyIPTCTitleToCaption),
                           "holds no IPTC title to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyFileNameToObjectnameForNewFile, copyFileNameTo(oldFile, FileNameField::objectName),
                           "already holds its file name there; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyFileNameToCaptionForNewFile, copyFileNameTo(oldFile, FileNameField::caption),
                           "already holds its file name there; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyFileNameToEndOfCaptionForNewFile, copyFileNameTo(oldFile, FileNameField::endOfCaption),
                           "already holds its file name there; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyFileNameToReferenceForNewFile, copyFileNameTo(oldFile, FileNameField::reference),
                           "already holds its file name there; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyFileNameToHeadlineForNewFile, copyFileNameTo(oldFile, FileNameField::headline),
                           "already holds its file name there; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyEXIFDateToIPTCForNewFile, errorOnFile(oldFile, copyEXIFDateToIPTCDate),
                           "holds no EXIF date to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyMicrosoftTagsToIPTCForNewFile, errorOnFile(oldFile, copyMicrosoftTagsToIPTC),
                           "holds no Microsoft tags to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopySpotlightCommentToCaptionForNewFile,
                           errorOnFile(oldFile, copySpotlightCommentToIPTCCaption),
                           "has no comment attribute to copy; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopySpotlightCommentToKeywordsForNewFile,
                           errorOnFile(oldFile, copySpotlightCommentToIPTCKeywords),
                           "has no comment attribute to copy; it was left as it was.")
// The run's file is the description file of the folder, which is only read (a picture
// of the folder as the run's file stands for it, and is left when it could not be
// written into). Each picture it names that was not written (held by another program,
// locked, not read whole) is named in the command's one notice with its own reason.
bool ODFileOperationHelper::setInsertDESCRIPTIONIntoCaptionForNewFile(const std::optional<std::string>&,
                                                                      const std::string& oldFile,
                                                                      ODCommandContext& context) {
  std::string name = std::filesystem::path(oldFile).filename().string();
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (name == "DESCRIPT.ION" ? !entryKindReason(oldFile).empty() : !metadataMayBeWrittenInto(oldFile)) return false;
  const QuietAlertsOnThisThread quiet;
  std::vector<std::pair<std::string, OSErr>> failed;
  const OSErr err = errorOnFile(oldFile, [&failed](ODBContextManager* c, FSRef ref) {
    return insertDescriptionFileIntoCaptions(c, ref, &failed);
  });
  if (failed.empty()) return writtenOrNamed(context, oldFile, err);
  const auto notice = context.get<std::shared_ptr<ODLeftOutNotice>>("leftOut");
  for (const auto& [path, error] : failed) {
    const std::size_t named = notice ? notice->count() : 0;
    writtenOrNamed(context, path, error);
    if (notice && notice->count() == named) {
      // An error without a sentence of its own: the picture is named all the same.
      LeftOutFiles unwritten;
      unwritten.addWithReason(path, "was left as it was: its caption could not be written (error " +
                                        std::to_string(error) + ").");
      noteLeftOut(context, unwritten);
    }
  }
  return false;
}
bool ODFileOperationHelper::setCreateXMPSidecarFileForNewFile(const std::optional<std::string>&,
                                                              const std::string& oldFile, ODCommandContext& context) {
  if (!entryKindReason(oldFile).empty()) return false;
  const QuietAlertsOnThisThread quiet;
  LeftOutFiles notes;
  const auto names = context.get<std::shared_ptr<MadeOutputNames>>("madeNames");
  const long err = ODBrowserBridge::makeXMPSidecarFileForNewFile(oldFile, names.get(), &notes);
  noteLeftOut(context, notes);
  return writtenOrNamed(context, oldFile, err);
}
OD_UNLESS_UNCHANGED_WORKER(setCopyXMPSidecarFileIntoRAW, ODBrowserBridge::makeCopyXMPSidecarFileIntoRAW(oldFile),
                           "is no raw or movie file with an XMP sidecar file; it was left as it was.")
// A file it makes no repaired copy of is named in the run's notice with the reason.
bool ODFileOperationHelper::setFixLengthOfRecoveredJPEGsForNewFile(const std::optional<std::string>&,
                                                                   const std::string& oldFile,
                                                                   ODCommandContext& context) {
  if (!entryKindReason(oldFile).empty()) return false;
  const QuietAlertsOnThisThread quiet;
  LeftOutFiles leftOut;
  if (const std::string reason = ODBrowserBridge::doFixJPEGFileLength(oldFile); !reason.empty())
    leftOut.addWithReason(oldFile, reason);
  noteLeftOut(context, leftOut);
  return leftOut.empty();
}
// A label is the item's own, a folder's too; a file is labelled only when its label can
// be written into it as the rating is (not a pipe, a dangling link, an unreadable or a
// damaged picture), and a file left is named by the run.
bool ODFileOperationHelper::setLabelForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                               ODCommandContext& context) {
  struct stat st {};
  if (::stat(oldFile.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) && !metadataMayBeWrittenInto(oldFile)) return false;
  // A label that could not go into the file (another program holding it) is no success.
  return writtenOrNamed(context, oldFile, storeLabel(context.valueAs<long>(), oldFile));
}
// A preview that was not rebuilt is named in the command's notice with the rebuild's own
// reason (a turn the lossless road refused, a picture that does not read whole).
// The sidecar's XMP into the picture: a file without a sidecar, or one whose sidecar could
// not be written into it, is named by the run.
bool ODFileOperationHelper::setCopyXMPSidecarFileIntoJPGTIFPNG(const std::optional<std::string>&,
                                                                const std::string& oldFile, ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  const QuietAlertsOnThisThread quiet;
  if (ODBrowserBridge::makeCopyXMPSidecarFileIntoJPGTIFPNG(oldFile)) return true;
  FSRef fileRef{}, xmpRef{};
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(oldFile.c_str()), &fileRef, nullptr) != noErr ||
      findXMPSidecarFile(&fileRef, &xmpRef, false) != 1) {
    LeftOutFiles leftOut;
    leftOut.addWithReason(oldFile, "has no XMP sidecar file and was left as it was.");
    noteLeftOut(context, leftOut);
  }
  return false;
}
bool ODFileOperationHelper::setRebuildEXIFPreviewForNewFile(const std::optional<std::string>&,
                                                            const std::string& oldFile, ODCommandContext& context) {
  const std::string reason = ODBrowserBridge::doRecreateEXIFPreview(oldFile, true);
  if (reason.empty()) return true;
  LeftOutFiles leftOut;
  if (reason.rfind("The file ", 0) == 0)
    leftOut.add(oldFile, reason);
  else if (reason.rfind("is ", 0) == 0)
    leftOut.addWithReason(oldFile, reason);
  else
    leftOut.addWithReason(oldFile, "got no new EXIF preview: " + reason + ".");
  noteLeftOut(context, leftOut);
  return false;
}
bool ODFileOperationHelper::setRatingForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                ODCommandContext& context) {
  // A read-only file (or one in a read-only folder) is left as it was; a file whose rating
  // could not be written (one whose picture does not read whole, which the rating writer
  // refuses on every road) is named in the command's notice with its reason
  // (leftAsItWasReason), never in an alert of the writer's own for each file.
  if (!unwritableEntryReason(oldFile).empty()) return false;
  const QuietAlertsOnThisThread quiet;
  return writtenOrNamed(context, oldFile, ODBrowserBridge::setRatingForPath(context.valueAs<long>(), oldFile));
}
OD_UNLESS_UNCHANGED_WORKER(setChangeOrientationValueForNewFile,
                           ODBrowserBridge::browserChangeEXIFOrientation(oldFile, int(context.get<long>("orientation"))),
                           "already has the orientation value " + std::to_string(context.get<long>("orientation")) +
                               "; it was left as it was.")
OD_UNLESS_UNCHANGED_WORKER(setCopyEXIFTagsToCaptionAction, errorOnFile(oldFile, [&](ODBContextManager* c, FSRef ref) {
                             return copyEXIFTagsToCaption(c, context.valueAs<std::string>(), ref);
                           }),
                           "holds none of the EXIF tags asked, or its caption already reads so; it was left as it was.")
OD_ERROR_CODE_WORKER(setPasteIPTCForNewFile, errorOnFile(oldFile, [&](ODBContextManager* c, FSRef ref) {
                       return pasteIPTCIntoFile(c, context.valueAs<Bytes>(), ref);
                     }))
OD_ERROR_CODE_WORKER(setChangeJPEGResolutionForNewFile, errorOnFile(oldFile, [&](ODBContextManager* c, FSRef ref) {
                       return changeJPEGResolutionOfFile(c, &ref, context.get<double>("jpegResolution"));
                     }))
#undef OD_ONE_CALL_WORKER
#undef OD_IN_FILE_METADATA_WORKER
#undef OD_ERROR_CODE_WORKER
#undef OD_UNLESS_UNCHANGED_WORKER


// The workers whose bridge answers whether the change was written: a file it was not
// written to is named in the command's one notice, never passed over in silence.
#define OD_CHECKED_WORKER(worker, call)                                                             \
  bool ODFileOperationHelper::worker(const std::optional<std::string>&, const std::string& oldFile, \
                                     ODCommandContext& context) {                                   \
    if (!metadataMayBeWrittenInto(oldFile)) return false;                                          \
    const QuietAlertsOnThisThread quiet;                                                            \
    return call;                                                                                    \
  }
OD_CHECKED_WORKER(addIPTCCopyrightForNewFile,
                  ODBrowserBridge::addIPTCCopyrightAtPath(oldFile, context.get<std::string>("ODAddedCopyright")))
OD_CHECKED_WORKER(setAddRemoveIPTCKeywordsActionForNewFile,
                  ODBrowserBridge::addRemoveIPTCKeywordsAtPath(oldFile, context.get<std::string>("keyword"),
                                                               context.get<bool>("shouldAdd")))
OD_CHECKED_WORKER(changeIPTCKeywordsForNewFile,
                  ODBrowserBridge::changeIPTCKeywordsAtPath(
                      oldFile, context.get<std::vector<std::string>>("ODRemovedKeywords"),
                      context.get<std::vector<std::string>>("ODAddedKeywords")))
OD_CHECKED_WORKER(setAddReplaceIPTCKeywordsActionForNewFile,
                  ODBrowserBridge::replaceIPTCKeywordsAtPath(oldFile, context.get<std::string>("oldKeyword"),
                                                             context.get<std::string>("newKeyword")))
#undef OD_CHECKED_WORKER

bool ODFileOperationHelper::setFindReplaceIPTCForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                         ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;  // named with its reason in the notice
  std::map<std::string, std::string> texts;
  for (const auto& [key, value] : context.entries)
    if (const auto* text = std::any_cast<std::string>(&value)) texts[key] = *text;
  const QuietAlertsOnThisThread quiet;
  return writtenOrNamed(context, oldFile, ODBrowserBridge::browserFindAndReplaceIPTCForFile(oldFile, texts));
}
bool ODFileOperationHelper::addKeywordsToFinderTagsForNewFile(const std::optional<std::string>&,
                                                              const std::string& oldFile, ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;  // named with its reason in the notice
  const auto current = tagsAtPath(oldFile);
  if (!current) return false;
  std::string keywords = ODBrowserBridge::iptcKeywordsAtPath(oldFile).value_or(std::string());
  if (!keywords.empty() && keywords.back() == ';') keywords.pop_back();
  std::vector<std::string> tags = *current;
  if (!keywords.empty()) {
    std::set<std::string> seen(tags.begin(), tags.end());
    for (const std::string& piece : splitAt(keywords, ';')) {
      std::string keyword = trimmed(piece, " \t\r\n");
      if (!keyword.empty() && seen.insert(keyword).second) tags.push_back(std::move(keyword));
    }
  }
  if (tags == *current) {
    LeftOutFiles nothing;
    nothing.addWithReason(oldFile, keywords.empty() ? "holds no keywords to add to its tags; it was left as it was."
                                                    : "already has each of its keywords among its tags; it was left "
                                                      "as it was.");
    noteLeftOut(context, nothing);
    return false;
  }
  return setTagsAtPath(oldFile, tags);
}

bool ODFileOperationHelper::addFinderTagsToKeywordsForNewFile(const std::optional<std::string>&,
                                                              const std::string& oldFile, ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;  // named with its reason in the notice
  const auto tags = tagsAtPath(oldFile);
  if (!tags) return false;
  const auto keywords = getKeywordsForPath(oldFile, false).value_or(ODKeywordCounts());
  std::vector<std::string> add;
  for (const std::string& tag : *tags)
    if (!keywords.count(tag) && std::find(add.begin(), add.end(), tag) == add.end()) add.push_back(tag);
  if (add.empty()) {
    LeftOutFiles nothing;
    nothing.addWithReason(oldFile, tags->empty() ? "has no tags to add to its keywords; it was left as it was."
                                                 : "already has each of its tags among its keywords; it was left as "
                                                   "it was.");
    noteLeftOut(context, nothing);
    return false;
  }
  return ODBrowserBridge::changeIPTCKeywordsAtPath(oldFile, {}, add);
}

// ---- Workers: files, JPEG, rotation, GPS ------------------------------------------------

bool ODFileOperationHelper::setExtractJPGFromRawForNewFile(const std::optional<std::string>&,
                                                           const std::string& oldFile, ODCommandContext& context) {
  // A file it extracts nothing from is named in the run's notice, never passed over unsaid.
  LeftOutFiles leftOut;
  FSRef scratch{};
  if (const std::string reason = entryKindReason(oldFile); !reason.empty())
    leftOut.addWithReason(oldFile, reason);
  else if (!ODBrowserBridge::doDcrawExtractJPEGFromRAW(
               oldFile, &scratch, true, context.get<std::shared_ptr<MadeOutputNames>>("madeNames").get()))
    leftOut.addWithReason(oldFile, "holds no JPEG or TIFF preview that could be extracted.");
  noteLeftOut(context, leftOut);
  return leftOut.empty();
}
bool ODFileOperationHelper::setRemoveJPEGMetadataForNewFile(const std::optional<std::string>&,
                                                            const std::string& oldFile, ODCommandContext& context) {
  // A key set as a flag or a number other than 0 asks for its removal.
  auto asked = [&](const char* key) {
    if (!context.has(key)) return false;
    const std::any& value = context.entries.at(key);
    if (const auto* b = std::any_cast<bool>(&value)) return *b;
    if (const auto* n = std::any_cast<long>(&value)) return *n != 0;
    return false;
  };
  if (!metadataMayBeWrittenInto(oldFile)) return false;  // named with its reason in the notice
  JPEGMetadataRemoval options;
  options.removeEXIF = asked("removeEXIF");
  options.removeXMP = asked("removeXMP");
  options.removeIPTC = asked("removeIPTC");
  options.removeICC = asked("removeICC");
  options.removeComment = asked("removeComment");
  options.removeEOI = asked("removeEOI");
  options.removeAPP14 = asked("removeAPP14");
  options.removeJFIFHeader = asked("removeJFIFHeader");
  options.removeOtherApp = asked("removeOtherApp");
  options.verifyIPTC = asked("verifyIPTC");
  // A cancelled turn question stops the run: no later file loses its metadata.
  const auto stopped = context.get<std::shared_ptr<std::atomic<bool>>>("stopped");
  if (stopped && *stopped) return false;
  // Files named .jpg in any case are rewritten directly; the rest go through ExifTool.
  const bool useTool = upperExtension(oldFile) != "JPG";
  SInt16 err = fnfErr;
  LeftOutFiles leftOut;
  withFile(oldFile,
           [&](ODBContextManager* c, FSRef ref) { err = removeJPEGMetadataOfFile(c, options, useTool, ref, &leftOut); });
  if (leftOut.cancelled() && stopped) *stopped = true;
  if (!leftOut.empty()) {
    noteLeftOut(context, leftOut);
    return err == noErr;
  }
  return writtenOrNamed(context, oldFile, err);
}
bool ODFileOperationHelper::setCorrectOrientationTagsActionForNewFile(const std::optional<std::string>&,
                                                                      const std::string& oldFile,
                                                                      ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  LeftOutFiles leftOut;
  ODBrowserBridge::doRemoveDoubleTags(oldFile, &leftOut);
  noteLeftOut(context, leftOut);
  return leftOut.empty();
}
bool ODFileOperationHelper::rotateWithKindForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                     ODCommandContext& context) {
  long displayNote = context.get<long>("displayNote");
  LeftOutFiles leftOut;
  const bool turned =
      ODBrowserBridge::browserRotateImage(oldFile, int(context.get<long>("kind")), &displayNote, &leftOut);
  context.set("displayNote", displayNote);
  noteLeftOut(context, leftOut);
  // A file turned is answered as changed even where the notice says how (a tiled TIFF
  // comes back in strips): its turn can be undone.
  return turned || leftOut.empty();
}
bool ODFileOperationHelper::setRotateJPEGDependingOnEXIFOrientationForNewFile(const std::optional<std::string>&,
                                                                              const std::string& oldFile,
                                                                              ODCommandContext& context) {
  LeftOutFiles leftOut;
  bool turned = false;
  ODBrowserBridge::browserRotateJPEG(oldFile, &leftOut, &turned);
  // A file the turn left alone without a word is named with why: not a JPEG, a picture
  // that does not read whole, or one whose orientation asks for no turn.
  if (!turned && leftOut.empty() && entryKindReason(oldFile).empty()) {
    const std::string extension = upperExtension(oldFile);
    const QuietAlertsOnThisThread quiet;
    if (extension != "JPG" && extension != "JPEG")
      leftOut.addWithReason(oldFile, "is no JPEG: only a JPEG is turned by its EXIF orientation; it was left as it was.");
    else if (selectionPictureIsWhole(ODBContextManager::sharedInstance(), oldFile, &leftOut))
      leftOut.addWithReason(oldFile, "needed no turn: its EXIF orientation asks for none; it was left as it was.");
  }
  noteLeftOut(context, leftOut);
  return turned;
}
bool ODFileOperationHelper::setGPSNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                          ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  const double latitude = context.get<double>("ODLatitude"), longitude = context.get<double>("ODLongitude");
  const bool before = context.get<bool>("ODOverwriteAll");
  bool overwrite = before;
  const bool result = ODGPSBridge::setGPSForFileAtPath(oldFile, std::abs(latitude), std::abs(longitude),
                                                       latitude < 0 ? 2 : 1, longitude < 0 ? 2 : 1, &overwrite);
  if (overwrite != before) context.set("ODOverwriteAll", overwrite);
  return result;
}
bool ODFileOperationHelper::addOrEditGPSPositionForNewFile(const std::optional<std::string>&,
                                                           const std::string& oldFile, ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  bool overwrite = context.get<bool>("overwriteAll");
  const bool result = writeFullGPS(oldFile, context, &overwrite);
  context.set("overwriteAll", overwrite);
  return result;
}

// ---- Workers: dates -------------------------------------------------------------------

bool ODFileOperationHelper::setCreationToModDateForNewFile(const std::optional<std::string>&,
                                                           const std::string& oldFile, ODCommandContext&) {
  ODSavedFileDates dates;
  if (!fileDates(oldFile, &dates)) return false;
  return setFileDates(oldFile, {dates.modificationDate, std::nullopt});
}

bool ODFileOperationHelper::setModToCreationDateForNewFile(const std::optional<std::string>&,
                                                           const std::string& oldFile, ODCommandContext&) {
  ODSavedFileDates dates;
  if (!fileDates(oldFile, &dates) || !dates.creationDate) return false;
  return setFileDates(oldFile, {std::nullopt, dates.creationDate});
}

bool ODFileOperationHelper::setFileDateForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                  ODCommandContext& context) {
  ODSavedFileDates own;
  if (!fileDates(oldFile, &own)) return false;
  const auto creation = context.get<std::optional<Date>>("CreationDate");
  const auto modification = context.get<std::optional<Date>>("ModificationDate");
  const double offset = double(defaultInteger("ODBrowserSetFileDateDateOffset"));
  bool neither = false;
  ODSavedFileDates copy = chosenDates(context, &neither);
  if (neither) {
    if (own.creationDate) copy.creationDate = moved(*own.creationDate, offset);
    if (own.modificationDate) copy.modificationDate = moved(*own.modificationDate, offset);
  }
  if (defaultFlag("ODBrowserSetFileDateSetModificationDateFromCreationDate"))
    copy.modificationDate = copy.creationDate ? copy.creationDate : own.creationDate;
  if (defaultFlag("ODBrowserSetFileDateSetCreationDateFromModificationDate"))
    copy.creationDate = copy.modificationDate ? copy.modificationDate : own.modificationDate;
  const bool result = setFileDates(oldFile, copy);
  if (!result)
    writeBackendLog("Changing filedate of file " + oldFile + " failed with error " + std::strerror(errno), nullptr);
  if (offset != 0) {
    if (creation) context.set("CreationDate", std::optional<Date>(moved(*creation, offset)));
    if (modification) context.set("ModificationDate", std::optional<Date>(moved(*modification, offset)));
  }
  return result;
}

bool ODFileOperationHelper::setShiftFileDateActionForNewFile(const std::optional<std::string>&,
                                                             const std::string& oldFile, ODCommandContext&) {
  ODSavedFileDates own;
  if (!fileDates(oldFile, &own)) return false;
  std::array<long, 6> amounts{};
  for (int i = 0; i < 6; ++i)
    amounts[std::size_t(i)] = long(preferenceInteger("browserChangeFileDateElement" + std::to_string(i)));
  auto shifted = [&amounts](Date date) { return shiftedDate(date, amounts); };
  ODSavedFileDates copy;
  if (preferenceInteger("browserChangeCreationDate") != 0 && own.creationDate)
    copy.creationDate = shifted(*own.creationDate);
  if (preferenceInteger("browserChangeModDate") != 0 && own.modificationDate)
    copy.modificationDate = shifted(*own.modificationDate);
  return setFileDates(oldFile, copy);
}

bool ODFileOperationHelper::setChangeFolderDateActionForNewFile(const std::optional<std::string>&,
                                                                const std::string& oldFile, ODCommandContext& context) {
  ODSavedFileDates own;
  if (!fileDates(oldFile, &own)) return false;
  const auto creation = context.get<std::optional<Date>>("CreationDate");
  const auto modification = context.get<std::optional<Date>>("ModificationDate");
  bool neither = false;
  ODSavedFileDates copy = chosenDates(context, &neither);
  if (neither) {
    const double offset = double(defaultInteger("ODBrowserSetFileDateDateOffset"));
    if (creation) copy.creationDate = moved(*creation, offset);
    if (modification) copy.modificationDate = moved(*modification, offset);
  }
  return setFileDates(oldFile, copy);
}

bool ODFileOperationHelper::setJPEGFileDateDependingOnEXIFForNewFile(const std::optional<std::string>&,
                                                                     const std::string& oldFile,
                                                                     ODCommandContext& context) {
  // The date is read from a picture that reads whole; one without a date is named.
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  ODSavedFileDates own;
  if (!fileDates(oldFile, &own)) return false;
  const QuietAlertsOnThisThread quiet;
  bool dated = false;
  const bool answered = ODFileSystemBridge::doSetJPEGFileDateDependingOnEXIF(
      oldFile, own.creationDate ? own.creationDate : own.modificationDate, own.modificationDate, false, &dated);
  if (answered && dated) return true;
  if (answered) {
    LeftOutFiles leftOut;
    leftOut.addWithReason(oldFile, "has no date in its EXIF and was left as it was.");
    noteLeftOut(context, leftOut);
  }
  return false;
}

bool ODFileOperationHelper::setJPEGCreationFileDateDependingOnEXIFForNewFile(const std::optional<std::string>&,
                                                                             const std::string&, ODCommandContext&) {
  // Only the creation date would change, and the birth time cannot be written: no
  // change, and no undo entry.
  return false;
}

bool ODFileOperationHelper::setChangeEXIFDateForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                        ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  ODSavedFileDates own;
  if (!fileDates(oldFile, &own)) return false;
  const Date creation = own.creationDate.value_or(*own.modificationDate);
  if (!ODBrowserBridge::doChangeEXIFDate(oldFile, context.get<std::vector<long>>("timeChange"), creation,
                                         *own.modificationDate))
    return false;
  return context.get<long>("setFileDate") != 0 ? datesFromEXIF(oldFile, false) : true;
}

bool ODFileOperationHelper::setEXIFDateForNewFile(const std::optional<std::string>&, const std::string& oldFile,
                                                  ODCommandContext& context) {
  const long counter = context.get<long>("Counter");
  bool result = false;
  ODSavedFileDates own;
  if (metadataMayBeWrittenInto(oldFile) && fileDates(oldFile, &own)) {
    result = ODFileSystemBridge::doSetEXIFDate(oldFile, counter, context.get<Date>("exifDate"),
                                               context.get<long>("incrementSecs"));
    if (result && context.get<long>("setFileDate") != 0) result = datesFromEXIF(oldFile, false);
  }
  // The file at position n of the run always gets counter n.
  context.set("Counter", counter + 1);
  return result;
}

bool ODFileOperationHelper::setEXIFDateFromFileNameForNewFile(const std::optional<std::string>&,
                                                              const std::string& oldFile, ODCommandContext& context) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  ODSavedFileDates own;
  if (!fileDates(oldFile, &own)) return false;
  if (!ODFileSystemBridge::doSetEXIFDateFromFileName(oldFile, context.get<std::string>("name"))) return false;
  return context.get<bool>("setFileDate") ? datesFromEXIF(oldFile, false) : true;
}

bool ODFileOperationHelper::setEXIFDateFromGPSDateForNewFile(const std::optional<std::string>&,
                                                             const std::string& oldFile, ODCommandContext&) {
  if (!metadataMayBeWrittenInto(oldFile)) return false;
  return ODFileSystemBridge::doSetEXIFDateFromGPSDate(oldFile);
}

// ---- Snapshots and restores -------------------------------------------------------------

ODFileCommandState ODFileOperationHelper::saveRatingForFile(const std::string& path, ODCommandContext*) {
  return state(ODBrowserBridge::ratingAtPath(path));
}
void ODFileOperationHelper::restoreRatingForFile(const std::string& path, const ODFileCommandState& s) {
  if (const long* rating = saved<long>(s)) ODBrowserBridge::setRatingForPath(*rating, path);
}

ODFileCommandState ODFileOperationHelper::saveLabelForFile(const std::string& path, ODCommandContext*) {
  return state(labelAtPath(path));
}
void ODFileOperationHelper::restoreLabelForFile(const std::string& path, const ODFileCommandState& s) {
  const long* label = saved<long>(s);
  storeLabel(label ? *label : 0, path);
}

ODFileCommandState ODFileOperationHelper::saveTagsForFile(const std::string& path, ODCommandContext*) {
  auto tags = tagsAtPath(path);
  if (!tags || tags->empty()) return nullptr;
  return state(std::move(*tags));
}
void ODFileOperationHelper::restoreTagsForFile(const std::string& path, const ODFileCommandState& s) {
  const auto* tags = saved<std::vector<std::string>>(s);
  setTagsAtPath(path, tags ? *tags : std::vector<std::string>());
}

ODFileCommandState ODFileOperationHelper::saveKeywordsForFile(const std::string& path, ODCommandContext*) {
  auto keywords = getKeywordsForPath(path, false);
  if (!keywords) return nullptr;
  return state(std::move(*keywords));
}
void ODFileOperationHelper::restoreKeywordsForFile(const std::string& path, const ODFileCommandState& s) {
  const ODKeywordCounts before = saved<ODKeywordCounts>(s) ? *saved<ODKeywordCounts>(s) : ODKeywordCounts();
  const ODKeywordCounts now = getKeywordsForPath(path, false).value_or(ODKeywordCounts());
  std::vector<std::string> remove, add;
  for (const auto& entry : now)
    if (!before.count(entry.first)) remove.push_back(entry.first);
  for (const auto& entry : before)
    if (!now.count(entry.first)) add.push_back(entry.first);
  ODBrowserBridge::changeIPTCKeywordsAtPath(path, remove, add);
}

namespace {
// What the folder's custom icon was: its PNG, or none when it had no icon of its own.
struct SavedFolderIcon {
  std::optional<Bytes> png;
};
std::string parentFolder(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }
}  // namespace

ODFileCommandState ODFileOperationHelper::saveFolderIconForFile(const std::string& path, ODCommandContext*) {
  const std::string icon = workspaceIconPNGPath(parentFolder(path));
  SavedFolderIcon savedIcon;
  if (!icon.empty()) {
    UserFileInput in(icon, std::ios::binary);
    if (in) savedIcon.png = Bytes(std::istreambuf_iterator<char>(in), {});
  }
  return state(std::move(savedIcon));
}
void ODFileOperationHelper::restoreFolderIconForFile(const std::string& path, const ODFileCommandState& s) {
  const auto* savedIcon = saved<SavedFolderIcon>(s);
  const std::string icon = workspaceIconPNGPath(parentFolder(path));
  if (!savedIcon || icon.empty()) return;
  std::error_code ec;
  if (!savedIcon->png) {
    std::filesystem::remove(icon, ec);
    return;
  }
  std::ofstream out(icon, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(savedIcon->png->data()), std::streamsize(savedIcon->png->size()));
}

ODFileCommandState ODFileOperationHelper::saveFullGPSForFile(const std::string& path, ODCommandContext*) {
  GPSDetails details;
  ODSavedGPS gps;
  gps.hasGPS = ODGPSBridge::getFullGPSFromFileAtPath(path, &details);
  if (gps.hasGPS) {
    gps.latitude = details.latitude;
    gps.longitude = details.longitude;
    gps.altitude = details.altitude;
    gps.altitudeValid = details.altitudeValid;
    gps.googleExtensionsValid = details.googleExtensionsValid;
    gps.distance = details.distance;
    gps.bearing = details.bearing;
    gps.direction = details.direction;
    gps.pitch = details.pitch;
    gps.roll = details.roll;
  }
  return state(gps);
}
void ODFileOperationHelper::restoreFullGPSForFile(const std::string& path, const ODFileCommandState& s) {
  const ODSavedGPS* gps = saved<ODSavedGPS>(s);
  bool yes = true;
  if (gps && gps->hasGPS) {
    ODGPSBridge::setGPSExtendedForFileAtPath(path, gps->latitude, gps->longitude, gps->altitude, gps->altitudeValid,
                                             gps->distance, gps->bearing, gps->direction, gps->pitch, gps->roll,
                                             gps->googleExtensionsValid, &yes, true);
  } else {
    ODGPSBridge::removeGPSFromFileAtPath(path, &yes);
  }
}

ODFileCommandState ODFileOperationHelper::saveFileVersionForFile(const std::string& path, ODCommandContext*) {
  return ODTemporaryFileVersion::addVersionOfItemAtURL(path);
}
void ODFileOperationHelper::restoreVersionForFile(const std::string&, const ODFileCommandState& s) {
  if (auto* version = const_cast<ODTemporaryFileVersion*>(saved<ODTemporaryFileVersion>(s))) version->restoreVersion();
}

void ODFileOperationHelper::removeKMLFileForFile(const std::string& path, const ODFileCommandState&) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(path).replace_extension("kml"), ec);
}

ODFileCommandState ODFileOperationHelper::saveCreationDateForFile(const std::string& path, ODCommandContext*) {
  ODSavedFileDates dates, kept;
  if (fileDates(path, &dates)) kept.creationDate = dates.creationDate;
  return state(kept);
}
ODFileCommandState ODFileOperationHelper::saveModificationDateForFile(const std::string& path, ODCommandContext*) {
  ODSavedFileDates dates, kept;
  if (fileDates(path, &dates)) kept.modificationDate = dates.modificationDate;
  return state(kept);
}
ODFileCommandState ODFileOperationHelper::saveCreationAndModificationDatesForFile(const std::string& path,
                                                                                  ODCommandContext*) {
  ODSavedFileDates dates;
  // Where the file system keeps no birth time the modification date is still kept: it is
  // the date the commands write.
  if (!fileDates(path, &dates)) return state(ODSavedFileDates());
  return state(dates);
}
void ODFileOperationHelper::restoreAttributesForFile(const std::string& path, const ODFileCommandState& s) {
  if (const auto* dates = saved<ODSavedFileDates>(s)) setFileDates(path, *dates);
}

}  // namespace od
