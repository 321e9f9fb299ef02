// Replacing a file without ever leaving it damaged: the new bytes go into a new
// temporary file in the target's folder (created exclusively, so nothing that is
// already there is opened), and only when every write worked is the temporary
// renamed over the target, one atomic step. Until then, and whenever a step fails,
// an existing target stays exactly as it was.
//
// This is the one mechanism behind every writer of the core: the save forks of
// Files.h (FSCreateReplacementFork), the "._" companions that hold resource forks,
// and the plain writers below (ReplacingFile, replaceFileContents).
#pragma once

#include <sys/types.h>

#include <cerrno>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace od {

/// What a writer does with a link where its target is.
/// - writeThrough: a user's file changed in place (an edited picture). A symbolic link is
///   written through (the file it leads to is replaced, the link stays), and a file of
///   several hard links keeps its inode, so that every name of it shows the new bytes.
/// - ownFile: a file the program keeps for itself (settings, caches, state, presets,
///   databases). A symbolic link is written through as above (a user may keep such files
///   as links into a folder of their own) only while what it leads to is missing, empty
///   or a file of the writer's kind (OwnFileKind); anything else there (a photo the link
///   leads to) is left byte for byte and the link itself is replaced at its name. A name
///   that is one of several hard links is replaced alone: the file shared with the other
///   names (a photo linked in under that name) is never written into.
/// - replaced: the name itself is replaced, whatever is there: a symbolic link, or one
///   name of several hard links (a copy that takes the name's place, as a file manager's
///   copy does, or a file of the program's own that must be a file of its own).
enum class LinkAtTarget { writeThrough, ownFile, replaced };

/// What a file of the program's own looks like, told by its first bytes (at most
/// kOwnFileHeadSize of them): the test by which a writer of such a file decides whether
/// a symbolic link at its name leads to one of its files (written through) or to
/// something else (left alone, the link replaced). An own file written without a kind
/// takes nothing that holds bytes for its own.
struct OwnFileKind {
  const char* what;
  bool (*looksOurs)(std::string_view head);
};
inline constexpr std::size_t kOwnFileHeadSize = 64;
/// Settings, presets and archives: an XML or a binary property list.
extern const OwnFileKind kOwnPropertyList;
/// A colour profile (ICC).
extern const OwnFileKind kOwnColorProfile;
/// Lines of text that start with a number (stores of files and stamps, run marks,
/// place tables).
extern const OwnFileKind kOwnNumberedLines;
/// True when the file at path (a link followed) exists, holds bytes and is not of kind:
/// a writer of kind must not put its bytes there.
bool holdsOtherThan(const std::string& path, const OwnFileKind* kind);

/// A temporary file that will take the place of a target.
struct ReplacementFile {
  int fd = -1;
  std::string target;
  std::string temporary;
  /// The target is a link that the temporary replaces itself (LinkAtTarget::replaced).
  bool replacesLink = false;
  /// A target of several hard links keeps its inode, the new bytes copied over it
  /// (LinkAtTarget::writeThrough); otherwise the name alone is replaced.
  bool keepsHardLinks = true;
  /// It replaces a file, so its placement will flush it (see placeWrittenFile); false
  /// for a new name.
  bool flushes = false;
};

/// Creates the temporary beside target; where target is a symbolic link, beside the
/// file the link leads to, which is then replaced (the link stays; ELOOP for a link that
/// leads nowhere), unless link says the link itself is replaced. How the placement treats
/// a target of several hard links is settled here too (see LinkAtTarget). It takes the permissions of the file it
/// will replace, or those of a new file: newFileMode without the umask (0600 for
/// files only their owner may read). 0, or the errno value: EISDIR when the target
/// is a folder (a file never replaces a folder), EINVAL for a path that names no file
/// or names a named pipe, a device or a socket (never replaced by a file), and
/// kLockedFileError for a locked file (unless link is ownFile).
/// What openReplacement (and the writers on it) answer for a locked file of the user's
/// (isItemLocked), left as it was: a writer tells it apart from a missing permission.
inline constexpr int kLockedFileError = EPERM;
int openReplacement(const std::string& target, ReplacementFile* out, mode_t newFileMode = 0666,
                    LinkAtTarget link = LinkAtTarget::writeThrough);
/// The same for a file of the program's own of the given kind (LinkAtTarget::ownFile).
int openReplacement(const std::string& target, ReplacementFile* out, mode_t newFileMode, const OwnFileKind& kind);
/// Closes the temporary and puts it in place (placeWrittenFile). With failed set (a
/// write went wrong) nothing is replaced. The temporary is gone afterwards in every
/// case. 0, or the errno value of the failing step (EIO when failed was set).
int commitReplacement(ReplacementFile* file, bool failed = false);
/// Closes and removes the temporary; the target is left alone.
void abandonReplacement(ReplacementFile* file);
/// The temporary holds its lock, past its writer's close, until it is placed
/// (placeWrittenFile) or removed by the functions above. A caller that removed one
/// itself lets go of it here.
void forgetReplacementTemporary(const std::string& temporary);
/// Removes the temporaries in a folder of the program's own that no writer holds (a
/// writer's that failed or ended before putting its file in place), whatever their age.
void removeUnheldTemporaries(const std::string& folder);
/// Copies the extended attributes of one open file onto another; an attribute the
/// destination does not take is passed over quietly. With onlyMissingUserAttributes only
/// the user's attributes (user.*) that the destination does not hold yet are copied.
void copyExtendedAttributes(int from, int to, bool onlyMissingUserAttributes = false);
/// Writes all bytes to an open descriptor (retrying short writes): 0 or errno.
int writeAllBytes(int fd, const void* data, std::size_t size);
/// Appends length bytes of fd from offset to the open descriptor out, copied inside the
/// kernel (copy_file_range) where the file systems allow it and through a buffer
/// otherwise; false on any failed step or a source that ends early.
bool appendFileRange(int out, int fd, off_t offset, std::size_t length);
/// The process's file-creation mask, read without changing it.
mode_t currentUmask();

/// Renames a written file over target (a symbolic link written through, as by
/// openReplacement), the one step by which every writer's file
/// takes the place of an old one. The writer's word is not trusted: the written file
/// must exist and be a regular file (never a link or a folder), and with requireData
/// hold at least one byte. When it replaces a file it is flushed to disk before the
/// rename, and the target's folder after it, so that a crash leaves either the old
/// file or the whole new one. A new name replaces nothing and is not flushed then; its
/// file system is noted and flushed before the next removal of a file
/// (flushDeferredFolders).
/// A target of several hard links is not renamed over: the flushed written file is
/// copied over it, so that every name keeps showing one file, with a flushed copy of the
/// old bytes beside it until the copy is complete (see copyOverLinkedFile).
/// A target that is itself a temporary of openReplacement, not yet in its place, is
/// replaced without flushing: that temporary's own placement flushes the file. A folder is never replaced. 0, or the errno value: ENOENT (no
/// written file), EINVAL (not a regular file, or a target that is a named pipe, a
/// device or a socket), ENODATA (empty), EISDIR (the target is a folder), or that of the flush or rename that failed; the target is untouched
/// then, and the written file stays where it was.
int placeWrittenFile(const std::string& written, const std::string& target, bool requireData);
/// The same where the target is taken as it is: a link there is replaced itself, not
/// followed (the placement of a temporary whose target was settled when it was made).
/// With keepHardLinks false a target of several hard links has its name replaced alone,
/// like any other (the placement of a file of the program's own, see LinkAtTarget).
int placeWrittenFileAt(const std::string& written, const std::string& target, bool requireData,
                       bool keepHardLinks = true);
/// The same for a name that must be new: the written file is checked and flushed and
/// takes the name only when nothing has it; EEXIST (the written file staying where it
/// is) when something has.
int placeWrittenFileAsNew(const std::string& written, const std::string& target, bool requireData);
/// Flushes the folder holding path (its entries: names made, renamed or removed).
int flushFolderOf(const std::string& path);

/// Makes the folder flushes of a run that places many files wait until the run ends:
/// while a Scope of it is open on a thread, a file that thread places is still flushed
/// before its rename (an existing file is never left damaged), but its folder is only
/// noted, and each noted folder is flushed once by flushPending or the batch's end. A
/// run that reports its end after that keeps the promise that every file it replaced
/// survives a crash whole. Removing a file first flushes what is pending and the new
/// files placed so far (flushDeferredFolders), so that no original goes before its copy
/// is durable.
class FolderFlushBatch {
 public:
  FolderFlushBatch() = default;
  ~FolderFlushBatch();
  FolderFlushBatch(const FolderFlushBatch&) = delete;
  FolderFlushBatch& operator=(const FolderFlushBatch&) = delete;

  /// Flushes every folder noted so far, once each.
  void flushPending();
  /// The batch whose Scope is open on the calling thread, or null.
  static FolderFlushBatch* current();

  /// Defers the calling thread's folder flushes to the batch while it lasts.
  class Scope {
   public:
    explicit Scope(FolderFlushBatch* batch);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    FolderFlushBatch* previous_;
  };

 private:
  friend int placeWrittenFileAt(const std::string&, const std::string&, bool, bool);
  void note(const std::string& folder);
  std::mutex lock_;
  std::set<std::string> folders_;
};

/// Flushes the file systems of the new files placed without a flush (each once), and
/// the folders the calling thread's batch holds back.
void flushDeferredFolders();

/// Marks a target whose file is read once and removed at once (a size estimate's or a
/// preview's file in the private temporary folder): a file put in its place is not
/// flushed, since nothing of it has to survive a crash. The mark goes with the guard.
class ScopedThrowawayTarget {
 public:
  explicit ScopedThrowawayTarget(std::string target);
  ~ScopedThrowawayTarget();
  ScopedThrowawayTarget(const ScopedThrowawayTarget&) = delete;
  ScopedThrowawayTarget& operator=(const ScopedThrowawayTarget&) = delete;

 private:
  std::string target_;
};

/// Makes the writers of the calling thread replace the name at their target itself, a
/// symbolic link or one name of several hard links, instead of writing through it
/// (LinkAtTarget::replaced, placeWrittenFile included), while it lasts: a copy that takes
/// a name's place, as a file manager's copy does, or a writer of a file of the program's
/// own that goes through a road made for users' files (a recovery copy).
class ScopedLinkReplacement {
 public:
  ScopedLinkReplacement();
  ~ScopedLinkReplacement();
  ScopedLinkReplacement(const ScopedLinkReplacement&) = delete;
  ScopedLinkReplacement& operator=(const ScopedLinkReplacement&) = delete;

 private:
  bool previous_;
};

/// The steps of putting a file in place, as they happen (for tests that check the
/// order of flushes and renames).
enum class PlacementStep { flushFile, flushFolder, flushFileSystem, rename };
using PlacementObserver = std::function<void(PlacementStep step, const std::string& path)>;
/// Installs an observer of the placement steps; null removes it.
void setPlacementObserver(PlacementObserver observer);

/// The same as a stdio stream for writers that format their output.
class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  /// Discards the temporary file unless committed.
  ~ReplacingFile();

  /// Creates the temporary file beside path; false when the folder takes no new file.
  bool open(const std::string& path, LinkAtTarget link = LinkAtTarget::writeThrough);
  /// The same for a file of the program's own of the given kind.
  bool open(const std::string& path, const OwnFileKind& kind);
  /// The open temporary file, or null.
  std::FILE* file() const { return file_; }
  /// Writes bytes; false once any write has failed.
  bool write(const void* data, std::size_t size);
  /// Appends length bytes of the open file from at offset, copied inside the kernel
  /// (copy_file_range) where the file systems allow it and through a buffer otherwise;
  /// false once any write has failed, a short source included.
  bool copyFrom(int fd, off_t offset, std::size_t length);
  /// Flushes, closes and renames over the target; false (and nothing replaced) when any
  /// step or an earlier write failed.
  bool commit();
  /// The errno value of the first step that failed (ENOSPC on a full disk, EROFS...), 0
  /// while none has: a writer answers the reason, not a general write error.
  int error() const { return error_; }

 private:
  bool openWith(const std::string& path, LinkAtTarget link, const OwnFileKind* kind);
  void discard();
  void fail(int error);
  std::FILE* file_ = nullptr;
  ReplacementFile replacement_;
  bool failed_ = false;
  int error_ = 0;
};

/// The whole of data as the new contents of path, through a ReplacingFile.
bool replaceFileContents(const std::string& path, const void* data, std::size_t size,
                         LinkAtTarget link = LinkAtTarget::writeThrough);
/// The same for a file of the program's own of the given kind.
bool replaceFileContents(const std::string& path, const void* data, std::size_t size, const OwnFileKind& kind);

}  // namespace od
