/*
 * Deletes, trashes, lists, copies, exchanges and moves files and folders named by FSRef, mixing
 * POSIX calls on their paths with File Manager calls, and turns errno values into OSErr codes.
 * Deleting retries a busy file and then hands it to the Trash, which reserves a name through an
 * info file before the item is renamed in. Moving into a folder tries the plain move first, then a
 * replacing rename, then a checked copy when the volumes differ. Companion files named "._name"
 * have to follow their item through the renames made here by path. State that outlives a call is
 * the replaceable move function and the seeds for temporary hexadecimal names.
 */
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

// kLockedFileError has to be picked out first: osErrFromErrno has no case that names it, so a
// locked target would lose its own code there.
OSErr osErrFromReplacementError(int e) { return e == kLockedFileError ? OSErr(fLckdErr) : osErrFromErrno(e); }

// Values without a case end as ioErr, for example EINVAL or ELOOP. Callers that want another
// meaning for such a value test errno before they come here, as deleteFolderContents does with
// ELOOP.
OSErr osErrFromErrno(int e) {
  switch (e) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case EEXIST: return dupFNErr;
    case EACCES:
    case EPERM: return afpAccessDenied;
    case EROFS: return wPrErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case EBUSY:
    case ENOTEMPTY: return fBsyErr;
    case EXDEV: return diffVolErr;
    // Each cause by a code of its own: ioErr says the disk failed, which these do not.
    case ETXTBSY: return fBsyErr;
    case ENOTDIR: return dirNFErr;
    case ENAMETOOLONG: return bdNamErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    // These are what opening a folder, a pipe without a reader or a device without a driver
    // answers, so they say that the item is no ordinary file.
    case EISDIR:
    case ENXIO:
    case ENODEV: return notAFileErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
  }
}

namespace {

// "/a/b.txt" gives "/a/._b.txt". Without a slash rfind returns npos, npos + 1 wraps to 0, and
// "b.txt" still gives "._b.txt".
std::string companionOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + "._" + path.substr(slash + 1);
}

/// Deletes everything inside the open folder; symbolic links are removed as links.
int deleteTreeAt(int dirfd) {
  // fdopendir takes over the descriptor and closedir below closes it, so a caller hands dirfd over
  // and must not close it. The walk stops at the first hard error and returns its errno; what was
  // deleted by then stays deleted.
  DIR* d = fdopendir(dirfd);
  if (!d) {
    close(dirfd);
    return errno;
  }
  int err = 0;
  while (struct dirent* e = readdir(d)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    struct stat st;
    if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished between readdir and here is already what the caller wants, so it is
      // no error. The unlinkat for plain entries treats ENOENT the same way.
      if (errno == ENOENT) continue;
      err = errno;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      // Entries can be removed from a folder only with write and search permission on it, so a
      // read-only subfolder is opened up first. The result is not needed: if the change failed,
      // the deletion inside reports the error.
      if (!(st.st_mode & S_IWUSR)) fchmodat(dirfd, e->d_name, st.st_mode | S_IWUSR | S_IXUSR, 0);
      // O_NOFOLLOW makes the open fail if the folder has been swapped for a link since the
      // fstatat, so the recursion cannot leave the tree.
      int sub = openat(dirfd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        err = errno;
        break;
      }
      // The subfolder must be empty before AT_REMOVEDIR can succeed, hence contents first. The
      // recursive call has closed sub by the time it returns.
      if ((err = deleteTreeAt(sub)) != 0) break;
      if (unlinkat(dirfd, e->d_name, AT_REMOVEDIR) != 0) {
        err = errno;
        break;
      }
    } else if (unlinkat(dirfd, e->d_name, 0) != 0 && errno != ENOENT) {
      err = errno;
      break;
    }
  }
  closedir(d);
  return err;
}

// ---- Trash ---------------------------------------------------------------------

std::string dataHome() {
  // A relative XDG_DATA_HOME is ignored and HOME is used instead. With neither set the result is
  // empty, which findTrash takes as having no home Trash.
  const char* x = std::getenv("XDG_DATA_HOME");
  if (x && x[0] == '/') return x;
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) + "/.local/share" : std::string();
}

// Creates each missing parent in turn: "/a/b/c" tries "/a", then "/a/b", then "/a/b/c", where pos
// has become npos and substr yields the whole path. The mode applies to the folders newly made
// here; existing ones keep theirs.
bool makeDirs(const std::string& path, mode_t mode) {
  std::string cur;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    cur = path.substr(0, pos);
    if (cur.empty()) continue;
    if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // EEXIST was accepted above for whatever holds the name, even a plain file, so the end result is
  // checked to be a folder.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool prepareTrash(const std::string& trash) {
  return makeDirs(trash + "/files", 0700) && makeDirs(trash + "/info", 0700);
}

/// The mount point: the highest parent of the path on the file system dev.
std::string mountTopOf(const std::string& path, dev_t dev) {
  std::string top = path;
  for (;;) {
    // Climbs one parent per round. With "/mnt/usb/a/b" on a device mounted at "/mnt/usb", top
    // becomes "/mnt/usb/a", then "/mnt/usb", and stops because "/mnt" has another st_dev. At "/"
    // the parent equals top, which ends the loop.
    std::size_t slash = top.rfind('/');
    std::string up = slash == 0 ? "/" : top.substr(0, slash);
    struct stat us;
    if (up == top || stat(up.c_str(), &us) != 0 || us.st_dev != dev) break;
    top = up;
  }
  return top;
}

/// The Trash for an item: the home Trash on the same file system, else the
/// file system's own ($top/.Trash/$uid or $top/.Trash-$uid). topdir receives the
/// folder trashinfo paths are relative to (empty for the home Trash).
std::string findTrash(const std::string& path, const struct stat& item, std::string* topdir) {
  topdir->clear();
  std::string home = dataHome();
  struct stat hs;
  // The device numbers must agree because the item gets into the Trash by a rename, which cannot
  // cross file systems.
  if (!home.empty() && makeDirs(home, 0700) && stat(home.c_str(), &hs) == 0 && hs.st_dev == item.st_dev) {
    std::string trash = home + "/Trash";
    // When the home Trash is on the right file system but cannot be prepared, the search ends with
    // an empty result; the per-volume folders are not tried.
    return prepareTrash(trash) ? trash : std::string();
  }
  std::string top = mountTopOf(path, item.st_dev);
  std::string uid = std::to_string(getuid());
  std::string shared = (top == "/" ? "" : top) + "/.Trash";
  struct stat ss;
  // lstat keeps a symbolic link from passing as the shared folder, and the sticky bit is required
  // so that users cannot remove one another's entries. If either test or the preparation fails,
  // the user's own folder is tried next.
  if (lstat(shared.c_str(), &ss) == 0 && S_ISDIR(ss.st_mode) && (ss.st_mode & S_ISVTX)) {
    std::string t = shared + "/" + uid;
    if (prepareTrash(t)) {
      *topdir = top;
      return t;
    }
  }
  std::string own = (top == "/" ? "" : top) + "/.Trash-" + uid;
  struct stat os;
  // mkdir may answer EEXIST for anything of that name, so lstat then confirms a real folder, not a
  // link, that belongs to this user.
  if ((mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) && lstat(own.c_str(), &os) == 0 && S_ISDIR(os.st_mode) &&
      os.st_uid == getuid() && prepareTrash(own)) {
    *topdir = top;
    return own;
  }
  return {};
}


/// The first count characters of a UTF-8 name.
std::string cutCharacters(const std::string& s, std::size_t count) {
  std::size_t i = 0, n = 0;
  while (i < s.size() && n < count) {
    ++i;
    while (i < s.size() && (UInt8(s[i]) & 0xC0) == 0x80) ++i;
    ++n;
  }
  return s.substr(0, i);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). An "é" stored as C3 A9 counts
// once, for C3.
std::size_t characterCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

OSErr pathOf(const FSRef* ref, std::string* out) {
  *out = POSIXPathOfFSRef(ref);
  return out->empty() ? OSErr(errFSBadFSRef) : OSErr(noErr);
}

/// Copies one file's data, Finder information and resource fork to a new path
/// (written beside it and renamed into place without replacing).
OSErr copyFileAcross(const FSRef* source, const FSRef* folder, const std::string& name, bool replace, FSRef* out) {
  FileInfo fi{};
  getFSRefFinderInfo(source, &fi);
  FSIORefNum in, outFork;
  if (OSErr e = openDataFork(source, fsRdPerm, &in)) return e;
  // Without replace a name already taken ends the copy with dupFNErr before anything is written.
  if (!replace) {
    FSRef existing;
    if (makeFSRefForNamedChild(folder, name, &existing) == noErr) {
      FSCloseFork(in);
      return dupFNErr;
    }
  }
  FSRef target;
  OSErr e = FSCreateReplacementFork(folder, name, &fi, &outFork, &target);
  if (e) {
    FSCloseFork(in);
    return e;
  }
  std::vector<char> buffer(kCopyBlockSize);
  // The buffer is reused for the resource fork further down. If copying the data fails, the
  // unfinished fork is abandoned, so the target name is never filled.
  e = copyForkContents(in, outFork, buffer.data(), kCopyBlockSize);
  FSCloseFork(in);
  if (e) {
    FSAbandonFork(outFork);
    return e;
  }
  if ((e = FSCloseFork(outFork)) != noErr) return e;
  FSIORefNum rin, rout;
  if (openResourceForkRaw(source, fsRdPerm, &rin) == noErr) {
    SInt64 size = 0;
    FSGetForkSize(rin, &size);
    // An empty resource fork is not copied, which spares the target from having one opened for
    // writing. The first error, from opening, copying or closing, is kept in e.
    if (size > 0 && (e = openResourceForkRaw(&target, fsWrPerm, &rout)) == noErr) {
      e = copyForkContents(rin, rout, buffer.data(), kCopyBlockSize);
      OSErr c = FSCloseFork(rout);
      if (!e) e = c;
    }
    FSCloseFork(rin);
  }
  // The data fork is in place under the target name by now, so a failure in the resource fork has
  // to delete the whole target or half a copy would remain.
  if (e) {
    FSDeleteObject(&target);
    return e;
  }
  // Dates come last, because writing either fork would change the modification date again.
  UInt32 created = 0, modified = 0;
  if (getFSRefDatesInSeconds(source, &created, &modified) == noErr)
    setFSRefDatesFromSeconds(&target, created, modified, true);
  if (out) *out = target;
  return noErr;
}

// ---- Moving across volumes ---------------------------------------------------------

// The move within a volume; tests put in one that answers diffVolErr.
MoveObjectFunction gMoveObject = nullptr;

// "._name" beside "name" holds that item's attributes: the file layer reads and
// writes it with its item, so a walk passes over it.
bool isCompanionOfSibling(const std::string& folder, const std::string& name) {
  // With "a.txt" present, "._a.txt" is a companion and is passed over; a "._b" with no "b" beside
  // it is an item of its own and is listed. The size test keeps the bare name "._" from looking up
  // an empty name.
  struct stat st;
  return name.size() > 2 && name.compare(0, 2, "._") == 0 &&
         lstat((folder + "/" + name.substr(2)).c_str(), &st) == 0;
}

// The names in a folder except "." and "..", and except companions of siblings.
OSErr listItemNames(const std::string& folder, std::vector<std::string>* names) {
  DIR* d = opendir(folder.c_str());
  if (!d) return osErrFromErrno(errno);
  while (struct dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..") && !isCompanionOfSibling(folder, e->d_name))
      names->push_back(e->d_name);
  closedir(d);
  // readdir gives no fixed order. Sorting lets copyMatches compare two folders by comparing their
  // name lists.
  std::sort(names->begin(), names->end());
  return noErr;
}

// readlink does not end its result with a null byte, so the string is built from the returned
// length. A failure gives an empty string, which copyItemAcross reports as ioErr.
std::string linkTarget(const std::string& path) {
  std::vector<char> buffer(4096);
  ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  return n < 0 ? std::string() : std::string(buffer.data(), std::size_t(n));
}

// Copies the item at from to the new path to (which must not exist): a file with its
// forks, Finder information and dates, a folder with everything in it, a link as a
// link (never followed). Other kinds (pipes, sockets, devices) cannot be copied.
OSErr copyItemAcross(const std::string& from, const std::string& to) {
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return osErrFromErrno(errno);
  const std::size_t slash = to.rfind('/');
  FSRef source, parent;
  if (S_ISLNK(st.st_mode)) {
    const std::string target = linkTarget(from);
    if (target.empty() || symlink(target.c_str(), to.c_str()) != 0) return ioErr;
    return noErr;
  }
  if (S_ISREG(st.st_mode)) {
    if (OSErr e = FSRefFromPOSIXPath(from, &source)) return e;
    if (OSErr e = FSRefFromPOSIXPath(to.substr(0, slash), &parent)) return e;
    return copyFileAcross(&source, &parent, to.substr(slash + 1), false, nullptr);
  }
  if (!S_ISDIR(st.st_mode)) return paramErr;
  // The new folder starts as 0700, so that its contents can be written whatever the source's mode
  // is. A failure further down leaves a partial folder; moveAcrossVolumes clears it away with its
  // staging folder.
  if (mkdir(to.c_str(), 0700) != 0) return osErrFromErrno(errno);
  std::vector<std::string> names;
  if (OSErr e = listItemNames(from, &names)) return e;
  for (const std::string& name : names)
    if (OSErr e = copyItemAcross(from + "/" + name, to + "/" + name)) return e;
  FSRef copy;
  // Finder information and dates follow the contents, since adding children changes the folder's
  // modification date. They are carried over as far as they can be read, and a failure here does
  // not fail the copy.
  if (FSRefFromPOSIXPath(from, &source) == noErr && FSRefFromPOSIXPath(to, &copy) == noErr) {
    FileInfo info{};
    if (getFSRefFinderInfo(&source, &info) == noErr) setFSRefFinderInfo(&copy, &info);
    UInt32 created = 0, modified = 0;
    if (getFSRefDatesInSeconds(&source, &created, &modified) == noErr)
      setFSRefDatesFromSeconds(&copy, created, modified, true);
  }
  // The mode is set last: a source folder with mode 0555 would otherwise refuse the children
  // copied into it.
  return chmod(to.c_str(), st.st_mode & 07777) == 0 ? OSErr(noErr) : osErrFromErrno(errno);
}

// Compares block by block and answers false when either file cannot be opened or read. Both
// descriptors are tested separately at the end, because one may be open when the other is not.
bool sameDataBytes(const std::string& a, const std::string& b) {
  int fa = openUserFile(a, O_RDONLY | O_NOFOLLOW), fb = openUserFile(b, O_RDONLY | O_NOFOLLOW);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> ba(kCopyBlockSize), bb(kCopyBlockSize);
  while (same) {
    // readUpTo fills whole blocks except at the end of the file, so differing counts mean
    // differing files and not short reads. The test na >= 0 comes before memcmp, which would
    // otherwise get -1 as a huge length. Two counts of 0 end the loop with same still true.
    const ssize_t na = readUpTo(fa, ba.data(), ba.size()), nb = readUpTo(fb, bb.data(), bb.size());
    same = na >= 0 && na == nb && std::memcmp(ba.data(), bb.data(), std::size_t(na)) == 0;
    if (na <= 0) break;
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

// The copy holds what the source holds: the same kinds of item under the same names,
// the same link targets and the same data bytes.
bool copyMatches(const std::string& from, const std::string& to) {
  // lstat on both sides compares links as links, and the file type bits are compared before the
  // branches below, which then need to look at one side only.
  struct stat a, b;
  if (lstat(from.c_str(), &a) != 0 || lstat(to.c_str(), &b) != 0 || (a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
    return false;
  if (S_ISLNK(a.st_mode)) return linkTarget(from) == linkTarget(to);
  // The sizes are compared first, so that a truncated copy is found without reading either file.
  if (S_ISREG(a.st_mode)) return a.st_size == b.st_size && sameDataBytes(from, to);
  std::vector<std::string> names, copied;
  if (listItemNames(from, &names) || listItemNames(to, &copied) || names != copied) return false;
  for (const std::string& name : names)
    if (!copyMatches(from + "/" + name, to + "/" + name)) return false;
  return true;
}

// Removes a tree this code made (links removed, never followed).
void removeTree(const std::string& path) {
  // A path that is no folder fails to open here. rmdir then fails on it too and unlink removes it,
  // so this works for a single file as well.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) deleteTreeAt(fd);
  if (rmdir(path.c_str()) != 0) unlink(path.c_str());
}

// Across volumes a move is a copy: written under a hidden name beside the target,
// checked against the source, put in place under the name, and only then is the source
// deleted. A failure leaves the source as it was and no copy behind.
OSErr moveAcrossVolumes(const FSRef* source, const FSRef* destinationFolder, const std::string& name,
                        bool replaceExisting, FSRef* moved) {
  std::string src, dir;
  if (OSErr e = pathOf(source, &src)) return e;
  if (OSErr e = pathOf(destinationFolder, &dir)) return e;
  const std::string target = (dir == "/" ? "" : dir) + "/" + name;
  struct stat item, st;
  if (lstat(src.c_str(), &item) != 0) return osErrFromErrno(errno);
  // Ends early, before a long copy, when the name is taken. The name could still be taken while
  // copying runs, so the final rename checks again with RENAME_NOREPLACE.
  if (!replaceExisting && lstat(target.c_str(), &st) == 0) return dupFNErr;
  // The staging folder is made inside the destination folder so that the last step is a rename on
  // one file system. mkdtemp writes the unique letters over the X characters in the string itself,
  // so staging cannot be const.
  std::string staging = (dir == "/" ? "" : dir) + "/.od-move-XXXXXX";
  if (!mkdtemp(staging.data())) return osErrFromErrno(errno);
  const std::string copy = staging + "/" + name;
  OSErr e = copyItemAcross(src, copy);
  if (!e && !copyMatches(src, copy)) e = ioErr;
  if (!e) {
    // A plain rename puts the copy over an existing file in one step. It cannot put a folder over
    // one that has contents: that fails with ENOTEMPTY and is returned as fBsyErr.
    const bool placed = replaceExisting ? rename(copy.c_str(), target.c_str()) == 0
                                        : renameat2(AT_FDCWD, copy.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    if (!placed) e = osErrFromErrno(errno);
    // A companion the file layer wrote beside the copy goes with it.
    const std::string companion = companionOf(copy);
    if (placed && access(companion.c_str(), F_OK) == 0) rename(companion.c_str(), companionOf(target).c_str());
  }
  // Runs after success and failure alike: it removes the emptied staging folder or whatever part
  // of the copy is still in it.
  removeTree(staging);
  if (e) return e;
  if ((e = FSRefFromPOSIXPath(target, moved)) != noErr) return e;
  // The kind is taken from the lstat made before copying. A folder goes through deleteFolder,
  // because FSDeleteObject removes a folder only when it is empty.
  if (S_ISDIR(item.st_mode))
    deleteFolder(source);
  else
    FSDeleteObject(source);
  return noErr;
}

}  // namespace

// Returns n unless the end of the file comes first; 0 means the end was already reached. A read
// broken off by a signal is repeated. On another error the result is -1, even if some bytes had
// arrived.
ssize_t readUpTo(int fd, char* p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = read(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += std::size_t(r);
  }
  return ssize_t(done);
}

// ---- Deleting ------------------------------------------------------------------

namespace {
OSErr deleteWithRetries(const FSRef* ref, bool trashWhenBusy) {
  OSErr e = noErr;
  bool alwaysBusy = true;
  // Ten busy answers take about 1.7 seconds (10 times 167 ms), during which the calling thread
  // sleeps. Any other error ends the loop at once and clears alwaysBusy, so such a file is not
  // sent to the Trash.
  for (int attempt = 0; attempt < 10; ++attempt) {
    e = FSDeleteObject(ref);
    if (e == noErr) return noErr;
    if (e != fBsyErr) {
      alwaysBusy = false;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(167));  // 10 ticks
  }
  std::string path = POSIXPathOfFSRef(ref);
  if (!path.empty() && path.size() <= 2048)
    std::fprintf(stderr, "[OD] Deleting of file %s failed with error %d\n", path.c_str(), int(e));
  // A file that stays busy goes to the Trash; when that fails too it is still busy.
  if (alwaysBusy && trashWhenBusy) return moveFSRefToTrash(ref) == noErr ? OSErr(noErr) : OSErr(fBsyErr);
  return e;
}
}  // namespace

// A noErr from here can also mean that the file was busy throughout and now lies in the Trash.
OSErr deleteFSRef(const FSRef* ref) { return deleteWithRetries(ref, true); }

OSErr deleteNamedChild(const FSRef* folder, const std::string& name) {
  FSRef child;
  if (OSErr e = makeFSRefForNamedChild(folder, name, &child)) return e;
  return deleteFSRef(&child);
}

// One attempt with no waiting and no Trash: a busy file comes back as fBsyErr at once.
OSErr deleteNamedChildNoRetry(const FSRef* folder, const std::string& name) {
  FSRef child;
  if (OSErr e = makeFSRefForNamedChild(folder, name, &child)) return e;
  return FSDeleteObject(&child);
}

// Writes the info file, renames the item into "files", and takes the info file back if the rename
// fails, so that no entry describes an item that never arrived. trashedPath is set on success
// only.
OSErr moveFSRefToTrash(const FSRef* ref, std::string* trashedPath) {
  std::string path;
  if (OSErr e = pathOf(ref, &path)) return e;
  struct stat st;
  // lstat looks at the item itself, so a symbolic link goes to the Trash of the file system
  // holding the link, not of the one holding its target.
  if (lstat(path.c_str(), &st) != 0) return osErrFromErrno(errno);
  std::string topdir;
  std::string trash = findTrash(path, st, &topdir);
  // Without a Trash the item stays where it is: moving to the Trash must never
  // become a permanent delete.
  if (trash.empty()) return dirNFErr;
  std::string name = path.substr(path.rfind('/') + 1);
  // Shortening leaves room for the number: a name of 30 characters becomes its first 27 plus " 2",
  // 29 in all. The plain name of the first attempt is used at full length.
  std::string shortName = characterCount(name) > 28 ? cutCharacters(name, 27) : name;
  // With topdir "/mnt/usb" the path "/mnt/usb/a/b.txt" is cut at 9 and gives "a/b.txt". For "/"
  // just the leading slash goes, and for the home Trash the full path stays.
  std::string infoPath = topdir.empty() ? path : path.substr(topdir == "/" ? 1 : topdir.size() + 1);
  char date[32];
  time_t now = time(nullptr);
  struct tm local{};
  localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  OSErr result = dupFNErr;
  for (int n = 1; n <= 21; ++n) {
    // The plain name first, then "name 2" ... "name 21".
    std::string candidate = n == 1 ? name : shortName + " " + std::to_string(n);
    std::string info = trash + "/info/" + candidate + ".trashinfo";
    // The info file is made exclusively first: it reserves the name.
    int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return osErrFromErrno(errno);
    }
    // The path is percent-encoded so that a line break or other special character in a file name
    // cannot spoil the line-based format.
    std::string text = "[Trash Info]\nPath=" + percentEncode(infoPath) + "\nDeletionDate=" + date + "\n";
    bool wrote = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    std::string dest = trash + "/files/" + candidate;
    if (!wrote) {
      unlink(info.c_str());
      return ioErr;
    }
    // EINVAL is the answer of a file system that does not know RENAME_NOREPLACE. There an access
    // test stands in for the flag before a plain rename.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0 ||
        (errno == EINVAL && access(dest.c_str(), F_OK) != 0 && rename(path.c_str(), dest.c_str()) == 0)) {
      // The companion follows the item under the candidate's name, so "a.txt 2" in the Trash has
      // "._a.txt 2" beside it.
      std::string companion = companionOf(path);
      if (access(companion.c_str(), F_OK) == 0) rename(companion.c_str(), companionOf(dest).c_str());
      if (trashedPath) *trashedPath = dest;
      return noErr;
    }
    // errno is saved before unlink can overwrite it. EEXIST means that "files" holds this name
    // without an info file, so the next number is tried; other errors end the move.
    int err = errno;
    unlink(info.c_str());
    if (err != EEXIST) return osErrFromErrno(err);
    result = dupFNErr;
  }
  return result;
}

OSErr deleteFolderContents(const FSRef* folder) {
  std::string path;
  if (OSErr e = pathOf(folder, &path)) return e;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Opening a symbolic link with O_NOFOLLOW fails with ELOOP or ENOTDIR, so a link to a folder is
  // refused as not being a folder and the target's contents are left alone.
  if (fd < 0) return errno == ENOTDIR || errno == ELOOP ? OSErr(dirNFErr) : osErrFromErrno(errno);
  return osErrFromErrno(deleteTreeAt(fd));
}

// The order matters: the contents go first, then the folder's own lock, then the folder, since
// FSDeleteObject refuses a locked or filled one. If emptying fails, the folder is neither unlocked
// nor deleted.
OSErr deleteFolder(const FSRef* folder) {
  if (!isFSRefFolder(folder) || isAliasFile(folder)) return dirNFErr;
  if (OSErr e = deleteFolderContents(folder)) return e;
  unlockFSRef(folder);
  return FSDeleteObject(folder);
}

namespace {

/// One level of iterateFolder: 0, the first hard error, or userCanceledErr once the
/// callback asked to stop (turned into 0 by the caller).
OSErr iterateFolderLevel(const FSRef* folder, UInt32 level, UInt32 maxLevels, FSCatalogInfoBitmap which,
                         bool wantName, IterateFilterProc filter, void* userData) {
  std::string path;
  if (OSErr e = pathOf(folder, &path)) return e;
  DIR* d = opendir(path.c_str());
  // A folder this user may not read counts as empty, so one closed subfolder does not end the
  // whole walk.
  if (!d) return errno == EACCES || errno == EPERM ? OSErr(noErr) : osErrFromErrno(errno);
  // The names are gathered and the directory is closed before the first callback, so the filter
  // may rename or delete items and no directory stays open during the recursion.
  std::vector<std::string> names;
  while (struct dirent* ent = readdir(d))
    if (std::strcmp(ent->d_name, ".") && std::strcmp(ent->d_name, "..")) names.push_back(ent->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  bool changed = false;
  for (const std::string& n : names) {
    FSRef child;
    FSCatalogInfo info;
    HFSUniStr255 name;
    // The node flags are requested on top of the caller's choice because the descent below depends
    // on the directory bit. A child that fails here sets changed, which is then passed with the
    // later items of this level.
    if (makeFSRefForNamedChild(folder, n, &child) != noErr ||
        FSGetCatalogInfo(&child, which | kFSCatInfoNodeFlags, &info, &name, nullptr, nullptr) != noErr) {
      changed = true;  // removed while being walked
      continue;
    }
    // The filter sees a folder before its contents. A true answer becomes userCanceledErr, which
    // each level passes up through its error return.
    if (filter(changed, level, &info, &child, nullptr, wantName ? &name : nullptr, userData)) return userCanceledErr;
    // maxLevels 0 means no limit. With 1 the test 1 < 1 fails and just the direct children are
    // seen; with 2 their children are seen too.
    if ((info.nodeFlags & kFSNodeIsDirectoryMask) && (maxLevels == 0 || level < maxLevels)) {
      if (OSErr e = iterateFolderLevel(&child, level + 1, maxLevels, which, wantName, filter, userData)) return e;
    }
  }
  return noErr;
}

}  // namespace

OSErr iterateFolder(const FSRef* folder, UInt32 maxLevels, FSCatalogInfoBitmap whichInfo, bool /*wantSpec*/,
                    bool wantName, IterateFilterProc filter, void* userData) {
  if (!filter) return paramErr;
  if (!isFSRefFolder(folder)) return dirNFErr;
  OSErr e = iterateFolderLevel(folder, 1, maxLevels, whichInfo, wantName, filter, userData);
  // Stopping at the filter's wish is a normal end for the caller, not an error.
  return e == userCanceledErr ? OSErr(noErr) : e;
}

// On success the caller owns the handle, which holds count FSRefs back to back, and must dispose
// of it; an empty folder gives a valid handle of size 0. After a failure past the null checks the
// handle is null and the count 0.
OSErr listFolderItems(const FSRef* folder, Handle* items, SInt64* count, bool* changed) {
  if (!items || !count || !changed) return paramErr;
  *count = 0;
  *changed = false;
  *items = NewHandle(0);
  if (!*items) return memFullErr;
  std::string path;
  OSErr e = pathOf(folder, &path);
  DIR* d = e ? nullptr : opendir(path.c_str());
  if (!d && !e) e = errno == ENOTDIR ? OSErr(dirNFErr) : osErrFromErrno(errno);
  while (d && !e) {
    // readdir returns null both at the end and on an error. Clearing errno first is what tells the
    // two apart.
    errno = 0;
    struct dirent* ent = readdir(d);
    if (!ent) {
      if (errno) e = ioErr;
      break;
    }
    if (!std::strcmp(ent->d_name, ".") || !std::strcmp(ent->d_name, "..")) continue;
    FSRef child;
    if (makeFSRefForNamedChild(folder, ent->d_name, &child) != noErr) {
      *changed = true;  // removed while being listed
      continue;
    }
    // PtrAndHand appends the bytes of child to the handle. The count grows only when that worked,
    // so it always fits the handle's size.
    if ((e = PtrAndHand(&child, *items, sizeof child)) == noErr) ++*count;
  }
  if (d) closedir(d);
  if (e) {
    DisposeHandle(*items);
    *items = nullptr;
    *count = 0;
  }
  return e;
}

OSErr enumerateFolderContents(FSCatalogInfoBitmap which,
                              const std::function<void(const std::string&, const FSRef*, const FSCatalogInfo*)>& block,
                              const FSRef* folder) {
  Handle items = nullptr;
  SInt64 count = 0;
  bool changed = false;
  OSErr e = listFolderItems(folder, &items, &count, &changed);
  if (e) return e;
  for (SInt64 i = 0; i < count; ++i) {
    FSRef ref;
    // The handle is plain bytes, so item i is found at i times the size of an FSRef and copied
    // into a proper object.
    std::memcpy(&ref, *items + i * SInt64(sizeof ref), sizeof ref);
    FSCatalogInfo info;
    HFSUniStr255 name;
    // An item that has gone since it was listed is passed over without a callback, so the block
    // may run fewer times than count.
    if (FSGetCatalogInfo(&ref, which, &info, &name, nullptr, nullptr) != noErr) continue;
    if (block) block(createCFStringFromHFSUniStr(&name), &ref, &info);
  }
  DisposeHandle(items);
  return noErr;
}

// ---- Exchanging and moving -----------------------------------------------------

OSErr makeUniqueHexName(UInt32* seed, const FSRef* folder1, const FSRef* folder2, HFSUniStr255* name) {
  // Tries successive numbers until one is free in both folders: a seed of 0x1A gives "0000001A",
  // then "0000001B". The seed is advanced before the test, so the next call starts behind the name
  // handed out. The name is not reserved on disk.
  if (!seed || !name) return paramErr;
  for (;;) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", unsigned(*seed));
    ++*seed;
    FSRef probe;
    OSErr a = makeFSRefForNamedChild(folder1, text, &probe);
    // fnfErr is the wanted answer. Any other error ends the search, since a folder that cannot be
    // examined would otherwise keep the loop running for ever.
    if (a != noErr && a != fnfErr) return a;
    OSErr b = a == fnfErr ? makeFSRefForNamedChild(folder2, text, &probe) : OSErr(noErr);
    if (b != noErr && b != fnfErr) return b;
    if (a == fnfErr && b == fnfErr) {
      copyCFStringToHFSUniStr(text, name);
      return noErr;
    }
  }
}

OSErr exchangeObjectsWithFallback(const FSRef* source, const FSRef* destination, FSRef* newSource,
                                  FSRef* newDestination) {
  if (!source || !destination || !newSource || !newDestination) return paramErr;
  *newSource = *source;
  *newDestination = *destination;
  OSErr e = FSExchangeObjects(source, destination);
  // Only unimpErr leads to the fallback; success and other errors are final.
  if (e != unimpErr) return e;
  // Three renames through a free name, each undone when a later one fails; the
  // catalogue information is then swapped back so that each name keeps its own.
  FSCatalogInfo infoS, infoD;
  if ((e = FSGetCatalogInfo(source, kFSCatInfoSettableInfo | kFSCatInfoVolume, &infoS, nullptr, nullptr, nullptr)))
    return e;
  if ((e = FSGetCatalogInfo(destination, kFSCatInfoSettableInfo | kFSCatInfoVolume, &infoD, nullptr, nullptr,
                            nullptr)))
    return e;
  // The fallback works with renames, which cannot cross volumes, and it is meant for files alone,
  // so both conditions are checked before anything is touched.
  if (infoS.volume != infoD.volume) return diffVolErr;
  if ((infoS.nodeFlags | infoD.nodeFlags) & kFSNodeIsDirectoryMask) return notAFileErr;
  std::string ps = POSIXPathOfFSRef(source), pd = POSIXPathOfFSRef(destination);
  FSRef parentS, parentD;
  getParentFSRef(source, &parentS);
  getParentFSRef(destination, &parentD);
  // Static, so that later calls go on from the last number instead of probing the same names
  // again.
  static UInt32 seed = kUniqueHexSeed;
  HFSUniStr255 hex;
  if ((e = makeUniqueHexName(&seed, &parentS, &parentD, &hex))) return e;
  std::string temp = POSIXPathOfFSRef(&parentS) + "/" + createCFStringFromHFSUniStr(&hex);
  if (rename(ps.c_str(), temp.c_str()) != 0) return osErrFromErrno(errno);
  if (rename(pd.c_str(), ps.c_str()) != 0) {
    e = osErrFromErrno(errno);
    rename(temp.c_str(), ps.c_str());
    return e;
  }
  // The undo runs backwards: the name ps has to be vacated by returning the second file to pd
  // before the first can come back from temp.
  if (rename(temp.c_str(), pd.c_str()) != 0) {
    e = osErrFromErrno(errno);
    rename(ps.c_str(), pd.c_str());
    rename(temp.c_str(), ps.c_str());
    return e;
  }
  // The companions change places by the same route through a temporary name. With just one of them
  // present, a single file changes sides: cs goes by way of ct to cd, or cd goes straight to cs.
  std::string cs = companionOf(ps), cd = companionOf(pd), ct = companionOf(temp);
  bool hs = access(cs.c_str(), F_OK) == 0, hd = access(cd.c_str(), F_OK) == 0;
  if (hs) rename(cs.c_str(), ct.c_str());
  if (hd) rename(cd.c_str(), cs.c_str());
  if (hs) rename(ct.c_str(), cd.c_str());
  // Dates are not in this set, so the modification date stays with the data that moved while
  // Finder information and permissions stay with the name.
  FSCatalogInfoBitmap keep = kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoPermissions;
  FSSetCatalogInfo(source, keep, &infoS);
  FSSetCatalogInfo(destination, keep, &infoD);
  return noErr;
}

// Updates the caller's references only on success; after an error a and b are as they were passed.
OSErr exchangeFSRefObjects(FSRef* a, FSRef* b) {
  FSRef na, nb;
  OSErr e = exchangeObjectsWithFallback(a, b, &na, &nb);
  if (!e) {
    *a = na;
    *b = nb;
  }
  return e;
}

// Moves within one volume, optionally under a new name. A different volume gives diffVolErr and no
// copy is made; moveObjectIntoFolder is the one that copies.
OSErr moveAndRenameFSRef(const FSRef* ref, const FSRef* destination, UniCharCount nameLength, const UniChar* name,
                         TextEncoding hint, FSRef* out) {
  if (!out) return paramErr;
  if (!isFSRefFolder(destination)) return dirNFErr;
  if (getFSRefVolumeRefNum(ref) != getFSRefVolumeRefNum(destination)) return diffVolErr;
  FSRef parent;
  if (OSErr e = getParentFSRef(ref, &parent)) return e;
  bool sameFolder = isSameFSRef(&parent, destination);
  // A null or empty name means keeping the current one. With the same folder as well there is
  // nothing to do, and out simply refers to the item as it is.
  if (!name || nameLength == 0) {
    if (sameFolder) {
      *out = *ref;
      return noErr;
    }
    return FSMoveObject(ref, destination, out);
  }
  if (sameFolder) return FSRenameUnicode(ref, nameLength, name, hint, out);
  HFSUniStr255 former, hex;
  getFSRefHFSName(ref, &former);
  static UInt32 seed = kUniqueHexSeed;
  // Neither the old name may collide in the new folder nor the new name in the old one, so the
  // item travels under a name free in both and gets its final name after it has arrived.
  if (OSErr e = makeUniqueHexName(&seed, &parent, destination, &hex)) return e;
  FSRef renamed, moved;
  if (OSErr e = FSRenameUnicode(ref, hex.length, hex.unicode, kTextEncodingUnknown, &renamed)) return e;
  OSErr e = FSMoveObject(&renamed, destination, &moved);
  if (!e) {
    e = FSRenameUnicode(&moved, nameLength, name, hint, out);
    if (e) {
      // The final name was refused, for example because it exists there. The item is moved back,
      // which also refreshes renamed for the restoring rename below.
      FSMoveObject(&moved, &parent, &renamed);
    }
  }
  // Reached with the item in its old folder under the hexadecimal name, whether the move itself
  // failed or was undone, so giving back the former name restores the start.
  if (e) FSRenameUnicode(&renamed, former.length, former.unicode, kTextEncodingUnknown, nullptr);
  return e;
}

// ---- Copying -------------------------------------------------------------------

bool copyFileWithForks(ODBContextManager* context, void* batchRun, const std::string& targetNameIn, FSRef* outTarget,
                       UInt64 dataSize, UInt64 rsrcSize, const ODCopyOptions* o) {
  // Copies the forks and then the Finder information, dates, final name and Finder comment. False
  // means failure: errors met while copying are reported through reportFileError, but null options
  // or lack of memory return false without a report.
  if (!o) return false;
  std::string targetName = targetNameIn;
  FSRef target;
  clearFSRef(&target);
  UInt32 created = 0, modified = 0;
  bool datesRead = getFSRefDatesInSeconds(&o->source, &created, &modified) == noErr;
  HFSUniStr255 finalName{};
  bool renameFlag = false;
  if (o->keepSourceName) renameFlag = getFSRefHFSName(&o->source, &finalName) == noErr;
  FileInfo sourceInfo{};
  getFSRefFinderInfo(&o->source, &sourceInfo);
  Handle block = NewHandle(kCopyBlockSize);
  if (!block) return false;
  bool cancel = false;
  // The service may change targetName, the rename flag and the final name, so target is looked up
  // only after this call.
  int decision = fileServices().resolveExistingTargetFile(context, &o->destinationFolder, &targetName, &renameFlag,
                                                          &finalName, &cancel, batchRun);
  makeFSRefForNamedChild(&o->destinationFolder, targetName, &target);
  if (outTarget) *outTarget = target;
  // A decision of 0 without overwrite means that the file is not to be copied. This counts as
  // success, and outTarget already refers to whatever was found under the target name.
  if (!decision && !o->overwrite) {
    DisposeHandle(block);
    return true;
  }
  bool ok = true;
  OSErr err = noErr;
  std::string errName;
  // When the target is the source itself, copying would read from the file being replaced, so the
  // forks are left alone and just the attributes below are applied.
  bool onto = !FSRefIsNull(&target) && isSameFSRef(&target, &o->source);
  if (!onto) {
    FileInfo fi{};
    fi.fileType = o->type;
    fi.fileCreator = o->creator;
    FSIORefNum out = 0, in = 0;
    err = FSCreateReplacementFork(&o->destinationFolder, targetName, &fi, &out, &target);
    if (err) errName = targetName;
    // dataSize decides whether the data fork is read at all and scales the progress; it does not
    // limit the copy, which runs to eofErr. With 0 the source is not opened and the target gets an
    // empty data fork.
    if (!err && dataSize) {
      err = openDataFork(&o->source, fsRdPerm, &in);
      if (err) errName = getNameStringOfFSRef(&o->source);
    }
    UInt64 done = 0;
    // Reading and writing count half each, hence the doubled total: for 100 bytes in one block the
    // read reports 100 of 200, or 50, and the write 200 of 200, or 100. A total of 0 is skipped to
    // avoid dividing by it.
    auto report = [&](UInt64 value, UInt64 total) {
      if (o->progress && o->progressRecord && total) reportProgressValue(o->progressRecord, SInt16(value * 100 / total));
    };
    while (!err && dataSize) {
      UInt32 got = 0, put = 0;
      OSErr r = FSReadFork(in, fsAtMark | noCacheMask, 0, kCopyBlockSize, *block, &got);
      // eofErr can come together with the last bytes, so it is not treated as an error here; the
      // loop writes those bytes first and leaves afterwards.
      if (r && r != eofErr) {
        err = r;
        errName = getNameStringOfFSRef(&o->source);
        break;
      }
      report(done + got, 2 * dataSize);
      done += got;
      if (got) {
        if ((err = FSWriteFork(out, fsAtMark, 0, got, *block, &put)) != noErr) {
          errName = targetName;
          break;
        }
        done += put;
        report(done, 2 * dataSize);
      }
      if (r == eofErr) break;
    }
    if (in) FSCloseFork(in);
    // Closing puts the finished file in place, while abandoning drops it, so a failed copy does
    // not disturb a file already under that name. A close error therefore counts as a failed copy.
    if (out) {
      if (err) {
        FSAbandonFork(out);
      } else if ((err = FSCloseFork(out)) != noErr) {
        errName = targetName;
      }
    }
    // The resource fork is opened on target, which exists under its name only after the data fork
    // was closed, so this part cannot come earlier. Progress starts again from the beginning for
    // it.
    if (!err && rsrcSize && o->copyResourceFork) {
      FSIORefNum rin = 0, rout = 0;
      err = openResourceForkRaw(&o->source, fsRdPerm, &rin);
      if (err) errName = getNameStringOfFSRef(&o->source);
      if (!err && (err = openResourceForkRaw(&target, fsWrPerm, &rout)) != noErr) errName = targetName;
      UInt64 rdone = 0;
      while (!err) {
        UInt32 got = 0, put = 0;
        OSErr r = FSReadFork(rin, fsAtMark, 0, kCopyBlockSize, *block, &got);
        if (r && r != eofErr) {
          err = r;
          errName = getNameStringOfFSRef(&o->source);
          break;
        }
        report(rdone + got, 2 * rsrcSize);
        rdone += got;
        if (got && (err = FSWriteFork(rout, fsAtMark, 0, got, *block, &put)) != noErr) {
          errName = targetName;
          break;
        }
        rdone += put;
        report(rdone, 2 * rsrcSize);
        if (r == eofErr) break;
      }
      if (rin) FSCloseFork(rin);
      if (rout) {
        OSErr c = FSCloseFork(rout);
        if (!err) err = c;
      }
      if (err) FSDeleteObject(&target);  // the data part was already in place
    }
    ok = err == noErr;
  }
  DisposeHandle(block);
  if (ok) {
    // Attributes are set after both forks are closed, because writing would change the dates. The
    // rename comes after them and renews target, so the comment is written to the file under its
    // final name.
    setFSRefFinderInfo(&target, &sourceInfo);
    if (datesRead) setFSRefDatesFromSeconds(&target, created, modified, true);
    if (renameFlag) {
      FSRef renamed;
      if (FSRenameUnicode(&target, finalName.length, finalName.unicode, kTextEncodingUnknown, &renamed) == noErr)
        target = renamed;
    }
    std::string comment = fileServices().readFinderComment(context, &o->source);
    // The limit is in bytes, so a comment with characters outside ASCII keeps fewer than 255
    // characters.
    if (comment.size() > 255) comment.resize(255);
    if (!comment.empty()) fileServices().writeFinderComment(&target, comment);
  } else {
    reportFileError(context, err, errName, 1);
  }
  if (outTarget) *outTarget = target;
  return ok;
}

// Finds the first run of digits in the first path component, starting at 1 to skip the leading
// slash. "/12 Intro/a.jpg" with digits 4 gives "12" and then "0012"; "/abc/12.jpg" stops at the
// slash with nothing and gives "0000".
std::string flatCopyNumber(const std::string& relativePath, long digits) {
  std::string number;
  for (std::size_t i = 1; i < relativePath.size(); ++i) {
    const char c = relativePath[i];
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (!number.empty() || c == '/') {
      break;
    }
  }
  // Pads but never cuts: "123" with digits 2 stays "123". Zero or negative digits mean no padding,
  // and the width is capped at 255.
  if (digits > 0 && number.size() < std::size_t(std::min(digits, 255L)))
    number.insert(0, std::size_t(std::min(digits, 255L)) - number.size(), '0');
  return number;
}

bool copyListedFileFlat(ODBContextManager* context, const ODBatchFileEntry* entry, FSRef* outTarget,
                        bool copyResource, bool copyEmpty, const FSRef* rootFolder, const FSRef* destinationFolder) {
  if (!entry || !destinationFolder) return false;
  FSRef listed, source;
  if (makeFSRefFromDirIDAndName(entry->volume, entry->directoryID, entry->name, &listed) != noErr) return false;
  SInt64 isFolder = 0;
  // An alias or link in the list is resolved, so the data, dates and path number come from the
  // real file, while the final name below is built from the listed entry.
  if (resolveAliasOrSymlink(&listed, &source, &isFolder, 1) != noErr) return false;
  const std::string tempName = makeTempFileName("TMP");
  UInt32 created = 0, modified = 0;
  const bool datesRead = getFSRefDatesInSeconds(&source, &created, &modified) == noErr;
  const UInt64 rsrcSize = copyResource ? entry->rsrcSize : 0;
  // An empty file that is not wanted is passed over as a success, and outTarget is not written in
  // that case.
  if (rsrcSize == 0 && !copyEmpty && entry->dataSize == 0) return true;

  ODCopyOptions options{};
  options.source = source;
  options.destinationFolder = *destinationFolder;
  options.creator = entry->creator;
  options.type = entry->type;
  options.copyResourceFork = copyResource;
  options.progress = true;  // with no progress record: nothing is reported
  FSRef copy;
  clearFSRef(&copy);
  const bool ok = copyFileWithForks(context, nullptr, tempName, &copy, entry->dataSize, rsrcSize, &options);
  if (ok && datesRead) setFSRefDatesFromSeconds(&copy, created, modified, true);

  std::string number;
  if (rootFolder) {
    const std::string root = POSIXPathOfFSRef(rootFolder), path = POSIXPathOfFSRef(&source);
    // At least two characters must follow the root, a slash and one more, before there is a
    // component to search. For a file outside the root the number stays empty.
    if (!root.empty() && path.compare(0, root.size(), root) == 0 && path.size() - root.size() >= 2)
      number = flatCopyNumber(path.substr(root.size()), fileServices().copyFlatDigits(context));
  }
  const std::string finalName =
      number + fileServices().copyFlatAddToName(context) + stringWithPascalString(entry->name);
  // The copy was made under a temporary name and gets the flat one now: number "0012", an added
  // "_" and "a.jpg" give "0012_a.jpg". If the rename fails, the copy keeps its temporary name and
  // outTarget refers to it there.
  if (ok) {
    FSRef renamed;
    if (renameFileWithName(&copy, finalName, &renamed) == noErr) copy = renamed;
  }
  if (outTarget) *outTarget = copy;
  return ok;
}

// An alias answers false because its resource fork is what holds the alias itself. When the fork
// size cannot be read the answer is true, so that the removal is tried and can report its failure.
bool fileHasResourceForkToRemove(const FSRef* ref) {
  FileInfo fi;
  const bool known = getFSRefFinderInfo(ref, &fi) == noErr;
  if (known && (fi.finderFlags & kIsAlias)) return false;
  FSCatalogInfo info{};
  return (known && (fi.finderFlags & kHasCustomIcon)) ||
         FSGetCatalogInfo(ref, kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr) != noErr ||
         info.rsrcLogicalSize != 0;
}

bool deleteResourceForkOfFile(ODBContextManager* context, const FSRef* ref) {
  // A file with no fork and no custom icon (or an alias) has nothing to remove: it is
  // not touched (its dates are not even set again).
  if (!fileHasResourceForkToRemove(ref)) return true;
  // Read before the fork is deleted, since the deletion and the flag change both alter the file's
  // dates. They are put back at the end according to the user's setting.
  UInt32 created = 0, modified = 0;
  getFSRefDatesInSeconds(ref, &created, &modified);
  HFSUniStr255 name;
  FSGetResourceForkName(&name);
  OSErr e = FSDeleteFork(ref, name.length, name.unicode);
  if (e) return false;
  // A custom icon that stays (an immutable file) is no removal.
  if (clearCustomIconFlag(true, ref) != noErr) return false;
  setFSRefDatesFromSeconds(ref, created, modified, fileServices().keepsFileDateAfterChangeOfMetadata(context));
  return true;
}

// The reason comes from outputFileProblem; when it finds none, the sentence closes without the
// colon.
std::string resourceForkNotRemovedText(const std::string& path) {
  const std::string problem = outputFileProblem(path);
  return "The resource fork of \"" + path + "\" could not be removed" + (problem.empty() ? "" : ": " + problem) +
         "; the file was left as it was.";
}

std::string noResourceForkText(const std::string& path) {
  return "The file \"" + path + "\" was left as it was: it has no resource fork or custom icon to remove.";
}

// Does nothing and logs nothing when the flags cannot be read or the item is not locked. There is
// no result: a failed unlock appears in the log, and the caller meets it again in its next
// operation.
void unlockFSRef(const FSRef* ref) {
  FSCatalogInfo info;
  if (FSGetCatalogInfo(ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return;
  if (!(info.nodeFlags & kFSNodeLockedMask)) return;
  // Only the lock bit is cleared; the other node flags are written back as they were read.
  info.nodeFlags &= UInt16(~kFSNodeLockedMask);
  OSErr e = FSSetCatalogInfo(ref, kFSCatInfoNodeFlags, &info);
  std::string path = POSIXPathOfFSRef(ref);
  // snprintf cuts a line that does not fit, so a very long path is shortened in the log and does
  // not run over the buffer.
  char line[2200];
  if (e)
    std::snprintf(line, sizeof line, "[OD] Unlock of file %s failed with error %ld", path.c_str(), long(e));
  else
    std::snprintf(line, sizeof line, "[OD] Unlock of file %s successsful", path.c_str());
  std::fprintf(stderr, "%s\n", line);
}

// ---- Moving into a folder ------------------------------------------------------

OSErr moveObjectIntoFolder(const FSRef* source, const FSRef* destinationFolder, FSRef* out, bool replaceExisting) {
  OSErr e;
  if (!isFSRefValidWithError(source, &e)) return e;
  if (!isFSRefValidWithError(destinationFolder, &e)) return e;
  std::string src = POSIXPathOfFSRef(source), dir = POSIXPathOfFSRef(destinationFolder);
  std::string name = src.substr(src.rfind('/') + 1);
  std::string dest = (dir == "/" ? "" : dir) + "/" + name;
  FSRef moved;
  e = (gMoveObject ? gMoveObject : FSMoveObject)(source, destinationFolder, &moved);
  // The test dest != src covers moving an item into the folder it is already in; that returns
  // dupFNErr instead of renaming the item onto itself.
  if (e == dupFNErr && replaceExisting && dest != src) {
    // Replacing was asked for: one rename over the other item, so that at every
    // moment one of the two is in place.
    struct stat st;
    lstat(src.c_str(), &st);
    if (rename(src.c_str(), dest.c_str()) != 0) return osErrFromErrno(errno);
    std::string cs = companionOf(src), cd = companionOf(dest);
    // The companion replaces the one at the destination. If the source file has none, the old one
    // there is deleted, or the new file would take on the attributes of the file it replaced.
    if (access(cs.c_str(), F_OK) == 0)
      rename(cs.c_str(), cd.c_str());
    else if (!S_ISDIR(st.st_mode))
      unlink(cd.c_str());
    e = FSRefFromPOSIXPath(dest, &moved);
  } else if (e == diffVolErr) {
    // The name has not been checked on the other volume yet, so replaceExisting is passed on and
    // decides there between replacing and dupFNErr.
    e = moveAcrossVolumes(source, destinationFolder, name, replaceExisting, &moved);
  }
  if (!e && out) *out = moved;
  return e;
}

// Passing null brings back FSMoveObject. The setting is global and stays until it is changed
// again.
void setMoveObjectFunctionForTesting(MoveObjectFunction move) { gMoveObject = move; }

// Lists the "files" folders that exist now, the home Trash first, and creates none, unlike
// findTrash. The result is empty when the path is empty or cannot be examined.
std::vector<std::string> trashFoldersOfVolume(const std::string& path) {
  std::vector<std::string> folders;
  struct stat item;
  if (path.empty() || lstat(path.c_str(), &item) != 0) return folders;
  auto add = [&folders, &item](const std::string& trash) {
    struct stat ts;
    const std::string files = trash + "/files";
    // The device must match that of the path, so a home Trash on another volume is left out, and a
    // link named "files" does not count as a folder.
    if (lstat(files.c_str(), &ts) == 0 && S_ISDIR(ts.st_mode) && ts.st_dev == item.st_dev) folders.push_back(files);
  };
  if (const std::string home = dataHome(); !home.empty()) add(home + "/Trash");
  const std::string top = mountTopOf(path, item.st_dev);
  const std::string base = top == "/" ? "" : top;
  const std::string uid = std::to_string(getuid());
  add(base + "/.Trash/" + uid);
  add(base + "/.Trash-" + uid);
  return folders;
}

// Removes the info file of an entry that has left the Trash: "/mnt/usb/.Trash-1000/files/a.txt"
// leads to "/mnt/usb/.Trash-1000/info/a.txt.trashinfo".
void forgetTrashEntry(const std::string& trashedPath) {
  const std::size_t slash = trashedPath.rfind('/');
  if (slash == std::string::npos || slash == 0) return;
  struct stat st;
  // While the item is still there its info file is needed to know where it came from, so nothing
  // is removed.
  if (lstat(trashedPath.c_str(), &st) == 0) return;
  const std::string files = trashedPath.substr(0, slash);
  const std::vector<std::string> trashes = trashFoldersOfVolume(files);
  // The folder must be one of this volume's Trash folders, compared as text. Otherwise an ordinary
  // folder named "files" with an "info" folder beside it could lose a file.
  if (std::find(trashes.begin(), trashes.end(), files) == trashes.end()) return;
  const std::string info =
      files.substr(0, files.rfind('/')) + "/info/" + trashedPath.substr(slash + 1) + ".trashinfo";
  unlink(info.c_str());
}

}  // namespace od
