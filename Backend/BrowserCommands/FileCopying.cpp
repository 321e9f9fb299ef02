/*
 * Moves or copies one file into a folder and carries over what lies outside its bytes.
 * copyFileWithMetadata first gathers the source's sidecars, dates, label and alias flag, then
 * tries a rename if one is wanted and the volumes match, and otherwise copies block by block into
 * a replacement of the target. The fork helpers leave their errors in a shared CopyState, which is
 * reported once they are through. Sidecars pass through the same function again with their own
 * option off. The upload functions at the end are separate: one lists relative paths, the other
 * hands a selection to an installed handler.
 */
#include "Backend/BrowserCommands/FileCopying.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "Backend/Formats/Intake/FileIntake.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Metadata/Utilities/MetadataUtilities.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

constexpr UInt16 kAliasFlag = 0x8000;
constexpr SInt32 kSortFolderLabel = 953;
constexpr UInt32 kLongestCopiedComment = 255;

// Read and write errors are kept apart because the report names the source for one and the target
// for the other. A cancel sets neither, which is how a cancelled copy still counts as free of
// errors.
struct CopyState {
  OSErr readError = noErr;
  OSErr writeError = noErr;
};

// Runs twice for a block, after the read and after the write, so byteTotal must be twice the bytes
// to copy if the progress is to end at 100. For 1000 bytes in one block and a total of 2000 it
// reports 50, then 100. With a total of 0 the counter still grows but nothing is reported.
void countAndReport(const FileCopyRequest& r, UInt32 bytes) {
  if (r.byteCounter) *r.byteCounter += bytes;
  if (r.byteTotal > 0 && r.byteCounter)
    reportProgressStoreCancelByte(r.progress, SInt32(SInt16(*r.byteCounter * 100 / r.byteTotal)), r.cancel);
}

bool cancelled(const FileCopyRequest& r) { return r.cancel && *r.cancel; }

/// Copies an open fork block by block into another; the cancel byte is looked at
/// before each block when watchCancel is set.
void copyForkBlocks(const FileCopyRequest& r, FSIORefNum from, FSIORefNum to, UInt64 size, std::vector<UInt8>* buffer,
                    bool watchCancel, CopyState* state) {
  // A cancel returns with the state unchanged, so the caller has to look at the cancel byte itself
  // to tell a stopped copy from a complete one.
  UInt64 remaining = size;
  while (remaining > 0) {
    if (watchCancel && cancelled(r)) return;
    // The count goes in as the bytes wanted and comes back as the bytes read. A fork of 307217
    // bytes takes three blocks of 102400 and one of 17.
    UInt32 count = UInt32(std::min<UInt64>(remaining, buffer->size()));
    const OSErr read = readFromForkAtMark(from, &count, buffer->data());
    // An end of file that still delivered bytes is a usable short block: it is written, and the
    // loop asks for the rest.
    if (read != noErr && !(read == eofErr && count > 0)) {
      state->readError = read;
      return;
    }
    // A read that gives neither bytes nor an error would keep the loop running for good, so it
    // ends as an early end of file.
    if (count == 0) {
      state->readError = eofErr;
      return;
    }
    countAndReport(r, count);
    UInt32 written = count;
    const OSErr write = writeToForkAtMark(to, &written, buffer->data());
    // A short write without an error code counts as an I/O error; otherwise the copy would lack
    // bytes and pass as complete.
    if (write != noErr || written != count) {
      state->writeError = write != noErr ? write : OSErr(ioErr);
      return;
    }
    countAndReport(r, count);
    remaining -= count;
  }
}

/// The sidecar's name for the new name: its extension replaced by the letters.
std::string sidecarName(const std::string& newName, const char* letters) {
  // Only the last dot counts: "holiday.jpg" becomes "holiday.thm", "a.b.jpg" becomes "a.b.thm",
  // and "plain", which has no dot, becomes "plain.thm".
  const std::size_t dot = newName.rfind('.');
  return (dot == std::string::npos ? newName + "." : newName.substr(0, dot + 1)) + letters;
}

/// Renames the new item to the final name (replacing an item of that name).
void giveFinalName(FSRef* item, const std::string& name) {
  // An empty name means that the item keeps the one it has. If the rename fails, *item goes on
  // naming the file under its present name and no error is raised.
  if (name.empty() || name == getNameStringOfFSRef(item)) return;
  FSRef renamed{};
  if (renameFileWithName(item, name, &renamed) == noErr) *item = renamed;
}

/// The data fork copied into a replacement of the target; *created names the placed
/// file. False on an error (reported) or a cancel; the target is untouched then.
bool copyDataFork(const FileCopyRequest& r, UInt64 size, std::vector<UInt8>* buffer,
                  FSRef* created, CopyState* state) {
  FSIORefNum in = 0, out = 0;
  if (const OSErr err = openDataFork(&r.source, 1, &in)) {
    state->readError = err;
    return false;
  }
  FileInfo info{};
  info.fileType = r.type;
  info.fileCreator = r.creator;
  // A link of the target's name is replaced by the copy, never written through.
  const ScopedLinkReplacement copyTakesTheName;
  if (const OSErr err = FSCreateReplacementFork(&r.destinationFolder, r.targetName, &info, &out, created)) {
    closeFork(in);
    state->writeError = err;
    return false;
  }
  copyForkBlocks(r, in, out, size, buffer, true, state);
  closeFork(in);
  // The cancel byte is read once more because the loop stops silently on it, and because the
  // report of the last block may have raised it after the loop's last look.
  if (state->readError || state->writeError || cancelled(r)) {
    FSAbandonFork(out);
    return false;
  }
  // The close can still fail after all blocks were written, so its result decides whether the copy
  // counts as placed.
  if (const OSErr err = FSCloseFork(out)) {
    state->writeError = err;
    return false;
  }
  return true;
}

/// An empty data fork: an empty file put in the target's place.
bool createEmptyFile(const FileCopyRequest& r, FSRef* created, CopyState* state) {
  const std::string path = POSIXPathOfFSRef(&r.destinationFolder) + "/" + r.targetName;
  ReplacementFile replacement;
  int err = openReplacement(path, &replacement, 0666, LinkAtTarget::replaced);
  if (err == 0) err = commitReplacement(&replacement);
  if (err != 0 || FSRefFromPOSIXPath(path, created) != noErr) {
    // A folder holding the target's name is reported as a duplicate name, any other failure as an
    // I/O error, including a new file that cannot be referenced.
    state->writeError = err == EISDIR ? dupFNErr : ioErr;
    return false;
  }
  changeFileTypeAndCreator(created, r.creator, r.type);
  return true;
}

// Needs the data fork's file in place, since it opens the fork of *created. The loop does not
// watch the cancel byte here, but the blocks still count, so a byteTotal meant to end at 100
// includes this fork twice as well.
void copyResourceFork(const FileCopyRequest& r, UInt64 size, std::vector<UInt8>* buffer, const FSRef* created,
                      CopyState* state) {
  FSIORefNum in = 0, out = 0;
  if (const OSErr err = openResourceForkRaw(&r.source, 1, &in)) {
    state->readError = err;
    return;
  }
  if (const OSErr err = openResourceForkRaw(created, 2, &out)) {
    closeFork(in);
    state->writeError = err;
    return;
  }
  copyForkBlocks(r, in, out, size, buffer, false, state);
  closeFork(in);
  if (state->readError || state->writeError) {
    FSAbandonFork(out);
    return;
  }
  if (const OSErr err = FSCloseFork(out)) state->writeError = err;
}

/// The move within one file system: one rename over the target, then the final name.
bool moveItem(const FileCopyRequest& r, const std::string& finalName, FSRef* moved) {
  OSErr err = noErr;
  if (!isFSRefValidWithError(&r.source, &err)) return false;
  const std::string from = POSIXPathOfFSRef(&r.source);
  const std::string to = POSIXPathOfFSRef(&r.destinationFolder) + "/" + r.targetName;
  std::error_code ec;
  // A rename may put a folder in the place of an empty folder, so a folder under the target's name
  // rules the move out beforehand.
  if (std::filesystem::is_directory(to, ec)) return false;
  std::filesystem::rename(from, to, ec);
  if (ec) return false;
  // The resource fork's companion goes along.
  const std::filesystem::path fromCompanion = std::filesystem::path(from).parent_path() /
                                              ("._" + std::filesystem::path(from).filename().string());
  // A failure to move the companion is ignored, because the file itself has already moved by then.
  if (std::filesystem::exists(fromCompanion, ec))
    std::filesystem::rename(fromCompanion, std::filesystem::path(to).parent_path() / ("._" + r.targetName), ec);
  if (FSRefFromPOSIXPath(to, moved) != noErr) return false;
  giveFinalName(moved, finalName);
  return true;
}

}  // namespace

bool isFinderAliasFile(const FSRef* file) {
  FileInfo info{};
  return file && getFSRefFinderInfo(file, &info) == noErr && (info.finderFlags & kAliasFlag);
}

OSErr setFinderAliasFlag(const FSRef* file) { return changeFinderFlags(file, true, kAliasFlag); }

void numberFileInSortFolder(FSRef* file) { prefixFileNameWithNextNumber(file); }

bool makeFileCopyRequest(ODBContextManager* context, FSRef source, FSRef folder, const std::string& name,
                         FileCopyRequest* request) {
  FileInfo info{};
  // This comes before the request is reset, so on failure the caller's request stays as it was.
  if (!request || getFSRefFinderInfo(&source, &info) != noErr) return false;
  *request = FileCopyRequest{};
  request->destinationFolder = folder;
  request->targetName = name;
  request->source = source;
  request->creator = info.fileCreator;
  request->type = info.fileType;
  request->savePrefs = context ? context->savePrefsPtr() : nullptr;
  request->defaults = context ? context->stdUserDefaults() : nullptr;
  return true;
}

bool copyFileWithMetadata(ODBContextManager* context, const FileCopyRequest& r) {
  FSRef thumbnail{}, xmp{};
  bool hasThumbnail = false, hasXMP = false;
  // Sidecars and metadata are looked up before anything moves, since after a rename the source's
  // path no longer exists.
  if (r.sidecars) {
    hasThumbnail = findThumbnailSidecarFile(context, &r.source, &thumbnail, true, 0, 0);
    hasXMP = findXMPSidecarFile(&r.source, &xmp, true) == 1;
  }
  UInt32 creation = 0, modification = 0;
  getFSRefDatesInSeconds(&r.source, &creation, &modification);
  SInt64 label = 0;
  getFinderLabelOfFile(&label, r.source);
  const bool alias = isFinderAliasFile(&r.source);
  const bool sortFolder = getNameStringOfFSRef(&r.destinationFolder) == getGeneralLabel(kSortFolderLabel);
  std::string finalName;
  // A given new name wins over useSourceName. With neither, finalName stays empty and the item
  // keeps targetName.
  if (r.newName) {
    finalName = *r.newName;
  } else if (r.useSourceName) {
    finalName = getNameStringOfFSRef(&r.source);
  }

  FSRef item{};
  // done means that no error occurred, made that a new item exists. After a cancel done is true
  // and made false, so the steps that touch the new item are skipped while the function still
  // returns true.
  bool done = false, made = false;
  if (r.moveIfPossible && getFSRefVolumeRefNum(&r.source) == getFSRefVolumeRefNum(&r.destinationFolder))
    done = made = moveItem(r, finalName, &item);
  // Also reached when a wanted move was not possible. The copy does not delete the source, so the
  // file then exists in both places.
  if (!done) {
    UInt64 dataSize = 0, resourceSize = 0;
    if (const OSErr err = getFSRefForkSizes(&r.source, &dataSize, &resourceSize)) {
      reportFileError(context, err, getNameStringOfFSRef(&r.source), r.alertKind);
    } else {
      std::vector<UInt8> buffer;
      try {
        buffer.resize(kFileCopyBlockBytes);
      } catch (const std::bad_alloc&) {
        reportFileError(context, memFullErr, getNameStringOfFSRef(&r.source), r.alertKind);
        return false;
      }
      CopyState state;
      const bool withResource = r.copyResourceFork && resourceSize > 0;
      bool placed = dataSize > 0 ? copyDataFork(r, dataSize, &buffer, &item, &state)
                                 : createEmptyFile(r, &item, &state);
      if (placed && withResource) copyResourceFork(r, resourceSize, &buffer, &item, &state);
      if (state.readError) reportFileError(context, state.readError, getNameStringOfFSRef(&r.source), r.alertKind);
      if (state.writeError) reportFileError(context, state.writeError, r.targetName, r.alertKind);
      done = !state.readError && !state.writeError;
      made = placed && done;
      // A custom icon is stored in the resource fork, so the flag is set only when that fork was
      // copied too.
      if (made && withResource && hasCustomIconFlag(&r.source)) setCustomIconFlag(&item);
      // A moved file skips this block, as a rename keeps the same file. For a copy the dates come
      // last, so that setting the label, name or comment cannot change them afterwards.
      if (made) {
        setFinderLabel(int(label), &item);
        if (alias) setFinderAliasFlag(&item);
        giveFinalName(&item, finalName);
        // The zeroed extra byte keeps a comment of the full 255 bytes terminated.
        char comment[kLongestCopiedComment + 1] = {};
        UInt32 length = 0;
        readFinderComment(context, &r.source, comment, &length, kLongestCopiedComment);
        if (length > 0) writeFinderComment(&item, comment, length);
        const auto& keepDate = fileServices().keepsFileDateAfterChangeOfMetadata;
        setFSRefDatesFromSeconds(&item, creation, modification, keepDate && keepDate(context));
      }
    }
  }
  if (made && sortFolder) numberFileInSortFolder(&item);
  if (r.sidecars) {
    const std::pair<bool, FSRef> sidecars[] = {{hasThumbnail, thumbnail}, {hasXMP, xmp}};
    for (std::size_t k = 0; k < 2; ++k) {
      if (!sidecars[k].first) continue;
      // The sidecar's request inherits the folder, the cancel byte and the move option. Its outRef
      // is null so that the caller's reference is not overwritten, its own counter keeps its bytes
      // out of the caller's count, and sidecars = false ends the recursion after one level.
      FileCopyRequest s = r;
      s.source = sidecars[k].second;
      s.targetName = getNameStringOfFSRef(&s.source);
      s.outRef = nullptr;
      s.type = k == 0 ? FOUR_CHAR_CODE("JPEG") : FOUR_CHAR_CODE("TEXT");
      SInt64 ownCounter = 0;
      s.byteCounter = &ownCounter;
      s.copyResourceFork = false;
      s.sidecars = false;
      s.alertKind = 0;
      if (r.newName) s.newName = sidecarName(*r.newName, k == 0 ? "thm" : "xmp");
      // The result is dropped: a sidecar that cannot be copied does not change what the caller is
      // told about the main file.
      copyFileWithMetadata(context, s);
    }
  }
  // After a cancel or an error the caller's reference is left untouched.
  if (r.outRef && made) *r.outRef = item;
  return done;
}

std::vector<std::string> collectUploadPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> entries;
  for (const std::string& path : paths) {
    std::error_code ec;
    const std::filesystem::path item(path);
    if (!std::filesystem::exists(item, ec)) continue;
    const std::string name = item.filename().string();
    if (!std::filesystem::is_directory(item, ec)) {
      entries.push_back(name);
      continue;
    }
    entries.push_back(name + "/");
    std::vector<std::filesystem::path> below;
    for (auto it = std::filesystem::recursive_directory_iterator(item, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::filesystem::path sub = it->path().lexically_relative(item);
      bool visible = true;
      for (const auto& part : sub)
        if (!part.empty() && part.string()[0] == '.') visible = false;
      if (!visible || !isFileVisibleAtPath(it->path().string())) {
        // Without this the walk would go on into a hidden folder and list those items below it
        // that are visible by themselves.
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      below.push_back(sub);
    }
    // The iterator's order is unspecified. Sorting puts a folder ahead of its contents, "trip"
    // before "trip/b.jpg", so a receiver can create it first.
    std::sort(below.begin(), below.end());
    for (const auto& sub : below)
      entries.push_back(std::filesystem::is_directory(item / sub, ec) ? name + "/" + sub.string() + "/"
                                                                       : (std::filesystem::path(name) / sub).string());
  }
  return entries;
}

namespace {
FTPUploadHandler& installedFTPUploadHandler() {
  // Starts empty and lives as long as the program; installing an empty handler turns the upload
  // off again.
  static FTPUploadHandler handler;
  return handler;
}
}  // namespace

void setFTPUploadHandler(FTPUploadHandler handler) { installedFTPUploadHandler() = std::move(handler); }

bool uploadFilesByFTP(ODBContextManager* context, const std::vector<std::string>& paths) {
  (void)context;
  // Calling an empty std::function throws, so a missing handler is answered with false first.
  if (paths.empty() || !installedFTPUploadHandler()) return false;
  return installedFTPUploadHandler()(paths);
}

}  // namespace od
