#include "Backend/Formats/SaveRoutine/SaveRoutine.h"

#include "Backend/Formats/SaveRoutine/FileHoldings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "Backend/Formats/Document/EditorNotifications.h"
#include "Backend/Formats/Intake/FileIntake.h"
#include "Backend/Formats/Open/MovieDocuments.h"
#include "Backend/Formats/Pipeline/FormatIndices.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Formats/Save/IconCreation.h"
#include "Backend/Formats/Save/SaveDialogs.h"
#include "Backend/Formats/Save/SaveHelpers.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/SaveRoutine/SavePaths.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Shared/ImageRecord/ImageRecordMetadata.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringLists/ReportedFileNames.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

constexpr OSErr kLockedError = -54;
constexpr OSErr kUnimplemented = -4;
constexpr OSErr kBadNameError = -37;

template <std::size_t N>
bool inList(SInt16 index, const std::array<SInt16, N>& list) {
  return std::find(list.begin(), list.end(), index) != list.end();
}
constexpr std::array<SInt16, 5> k16BitIndexes{3, 11, 26, 35, 88};
// Formats whose files hold 16 bits a sample though their writers here write 8: PGM,
// Photoshop, PPM, SGI, JPEG 2000 and FITS.
constexpr std::array<SInt16, 6> kFormatsHolding16Bits{12, 20, 21, 22, 69, 76};
// WebP (85) writes the alpha it is given: asked about or flattened as a format without
// alpha, a picture lost its transparency in batches and was warned about needlessly.
// PCX (6) writes it as a fourth 8-bit plane; XPM (33) as its None colour; VPB (39) as its
// cut-out; the C sources (62, 79) as a fourth byte a pixel; PNS (89) as PNG does; BPG (92)
// as its alpha plane.
constexpr std::array<SInt16, 37> kAlphaIndexes{1,  3,  4,  6,  9,  10, 12, 15, 22, 25, 26, 28, 33,
                                               37, 39, 46, 51, 56, 58, 59, 62, 64, 68, 69, 72, 73,
                                               77, 78, 79, 80, 81, 82, 83, 85, 89, 90, 92};
constexpr SInt16 kGrayAlphaIndex = 26;
constexpr std::array<SInt16, 8> kPageIndexes{3, 15, 58, 73, 80, 87, 88, 89};
constexpr std::array<SInt16, 8> kAnimationIndexes{3, 4, 15, 51, 73, 87, 88, 89};
constexpr SInt16 kJPEGIndex = 11;
constexpr SInt16 kMovieIndex = 15;
constexpr SInt16 kJPEG2000Index = 69;

bool isIconSetIndex(SInt16 index) { return index == 83 || index == 90; }
constexpr std::array<SInt16, 6> kNoResourceStepIndexes{27, 44, 58, 80, 83, 90};
bool hasNoResourceStep(SInt16 index) { return inList(index, kNoResourceStepIndexes); }

long userDefault(ODBContextManager* context, const char* key) {
  ODUserDefaultsBridge* bridge = context ? context->userDefaults() : nullptr;
  if (!bridge)
    return 0;
  const PropertyValue v = bridge->valueForKey(key);
  if (const auto* i = v.asInteger())
    return long(*i);
  if (const auto* b = v.asBool())
    return *b ? 1 : 0;
  return 0;
}

bool defaultFlag(ODBContextManager* context, const char* key) {
  ODUserDefaultsStore* store = context ? context->stdUserDefaults() : nullptr;
  return store && store->boolForKey(key);
}

/// Asks through the host's alert hook; headless hosts answer the first (default) button.
int ask(const std::string& message, std::vector<std::string> buttons, const std::string& informative = {}) {
  HostAlert alert;
  alert.message = message;
  alert.informative = informative;
  alert.buttons = std::move(buttons);
  return hostServices().alert(alert);
}

/// The absolute, normalised form of a path, as references give it back.
std::string normalisedPath(const std::string& path) {
  FSRef ref{};
  return !path.empty() && FSRefFromPOSIXPathUnchecked(path, &ref) == noErr ? POSIXPathOfFSRef(&ref) : path;
}

/// A fresh hidden temporary beside the target, created exclusively under a random name
/// so that no existing file is ever taken, with the permissions the target has (or a new
/// file gets); its name, or empty when the folder takes no new file. It stays locked
/// until it is renamed over the target or discarded, so that no other process's sweep
/// takes it meanwhile.
std::string makeTemporarySaveName(const std::string& targetPath, int* reason) {
  ReplacementFile claim;
  *reason = openReplacement(targetPath, &claim);
  if (*reason != 0)
    return {};
  ::close(claim.fd);
  return leafOf(claim.temporary);
}

/// Removes a temporary the save made, with any "._" companion a writer gave it, and
/// lets go of its lock.
void discardTemporary(const std::string& path) {
  FSRef ref{};
  if (!refForPath(path, &ref) || FSDeleteObject(&ref) != noErr)
    std::remove(path.c_str());
  forgetReplacementTemporary(path);
}

/// Fills the temporary with the file it stands in for: both forks and the Finder
/// information, for the rows that add to an existing file.
OSErr copyIntoWorkingFile(const std::string& from, const std::string& to) {
  FSRef source{}, copy{};
  if (!refForPath(from, &source))
    return fnfErr;
  if (!refForPath(to, &copy))
    return ioErr;
  std::vector<UInt8> buffer(64 * 1024);
  OSErr error = noErr;
  for (bool resource : {false, true}) {
    FSIORefNum in = 0, out = 0;
    error = resource ? openResourceForkRaw(&source, fsRdPerm, &in) : openDataFork(&source, fsRdPerm, &in);
    if (error == noErr) {
      error = resource ? openResourceForkRaw(&copy, fsRdWrPerm, &out) : openDataFork(&copy, fsRdWrPerm, &out);
      if (error == noErr) {
        error = copyForkContents(in, out, buffer.data(), UInt32(buffer.size()));
        const OSErr closed = FSCloseFork(out);
        if (error == noErr)
          error = closed;
      }
      closeFork(in);
    }
    if (error != noErr)
      return error;
  }
  FileInfo info{};
  UInt8 extended[16] = {};
  bool folder = false;
  if (getFSRefFinderInfoAll(&source, &info, extended, &folder) == noErr)
    setFSRefFinderInfoAll(&copy, &info, extended);
  return noErr;
}

bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void splitName(const std::string& name, std::string* base, std::string* extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    *base = name;
    extension->clear();
  } else {
    *base = name.substr(0, dot);
    *extension = name.substr(dot + 1);
  }
}

/// Everything one save call keeps and restores.
struct SaveState {
  ODBContextManager* context;
  ODDocumentData* document;
  T_BildRecS* rec;
  FSRef folder;
  bool saveAs, unattended, onlySelection, saveCopy;
  SInt32 reportMode;
  T_SavePrefsRecS* savePrefs;
  ODUserDefaultsStore* formatOptions;
  SInt16 saveIndex = 0;
  bool segments = false;
  OSType fileType = kBlankFourCharCode;
  FSRef target{};
  bool haveTarget = false;
  /// The files put in place so far, in order.
  std::vector<std::string> placed;
};

/// The identity of the file at `path` (none when it cannot be told).
ODDocumentData::WrittenFile fileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
          std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

/// One writer call for one image (a page, a frame or a tile) under `name`: written to
/// a temporary beside the target, then put in its place. False with the target as it
/// was on any failure.
bool writeOneFile(SaveState& s, CGContextRef image, CGContextRef alpha, SInt64 width, SInt64 height,
                  const std::string& name) {
  // A locked file is never replaced: the rename below would pass over the lock on
  // this system, so the lock is checked here for every save, save as and tile.
  const std::string targetPath = childPath(s.folder, name);
  FSRef existing{};
  const bool exists = refForPath(targetPath, &existing);
  if (exists && isFSRefLocked(&existing)) {
    reportFileError(s.context, kLockedError, name, s.reportMode);
    return false;
  }
  // A list the file held longer than the record takes was cut when it was read: saved,
  // the picture would lose the rest of it without a word.
  if (s.rec && s.rec->IPTCPtr && s.rec->IPTCPtr->listOverCapacity) {
    reportFileError(s.context, kListOverCapacityErr, name, s.reportMode);
    return false;
  }
  const bool update = saveRowUpdatesExistingFile(s.saveIndex, s.saveAs);
  if (update && !exists) {
    reportFileError(s.context, fnfErr, name, s.reportMode);
    return false;
  }
  // An icon set writes its files itself, in the folder under the chosen name and its
  // prefix, and so do the slice images saved without their page: nothing takes the
  // chosen file's place afterwards.
  ODUserDefaultsStore* options = s.formatOptions ? s.formatOptions : s.context->stdUserDefaults();
  // The channel text writes one file a channel under the chosen base name, each
  // replacing its old file only once written whole.
  const bool ownFiles = isIconSetIndex(s.saveIndex) || s.saveIndex == 35 ||
                       (s.saveIndex == 44 && options && options->integerForKey("ODSaveOptionSaveOnlySliceImages") != 0);
  int refused = 0;
  const std::string temporary = ownFiles ? name : makeTemporarySaveName(targetPath, &refused);
  if (temporary.empty()) {
    // The folder's own reason: a read-only disk, a full one or a locked file is named
    // so, other refusals speak of privileges.
    const OSErr reason = refused == EROFS                        ? OSErr(wPrErr)
                         : refused == ENOSPC || refused == EDQUOT ? OSErr(dskFulErr)
                         : refused == kLockedFileError            ? OSErr(fLckdErr)
                                                                  : OSErr(-5000);
    reportFileError(s.context, reason, name, s.reportMode);
    return false;
  }
  const std::string temporaryPath = childPath(s.folder, temporary);
  // Whatever the writer and the replace step report names the user's file.
  const ReportedFileName shownName(temporary, name);
  // A row that adds to the file works on a copy: a failure midway leaves the file
  // with everything it held.
  if (update) {
    if (const OSErr error = copyIntoWorkingFile(targetPath, temporaryPath); error != noErr) {
      discardTemporary(temporaryPath);
      reportFileError(s.context, error, name, s.reportMode);
      return false;
    }
  }
  SaveWriterCall call;
  call.context = s.context;
  call.document = s.document;
  call.image = image;
  call.alpha = alpha;
  call.width = width;
  call.height = height;
  call.name = temporary;
  call.folder = s.folder;
  call.formatOptions = s.formatOptions;
  call.reportMode = s.reportMode;
  call.savePrefs = s.savePrefs;
  call.onlySelection = s.onlySelection;
  call.saveAs = s.saveAs;
  call.segments = s.segments;
  call.saveIndex = s.saveIndex;
  call.targetName = name;
  FSRef written{};
  if (!dispatchSaveWriter(call, &written)) {
    if (!ownFiles) discardTemporary(temporaryPath);
    return false;
  }
  if (ownFiles) return true;
  // The writer's success is checked, not trusted: what it left under the temporary
  // name must be a file holding data before it takes the target's place. The copy
  // of an updated file already holds the old resources.
  // A picture written back over its own file replaces it only when the writer kept
  // what the file held, and a conversion's file is put in place only when it kept what
  // its source held (see KeepWhatFileHolds).
  if (KeepWhatFileHolds* keep = KeepWhatFileHolds::current();
      keep && (exists || keep->converts()) && !keep->accepts(targetPath, temporaryPath)) {
    discardTemporary(temporaryPath);
    return false;
  }
  FSRef temporaryRef{}, target{};
  FSRefFromPOSIXPathUnchecked(temporaryPath, &temporaryRef);
  FSRefFromPOSIXPathUnchecked(targetPath, &target);
  if (finishSafeSave(s.context, s.document, s.reportMode, update ? nullptr : s.savePrefs, &target,
                     &temporaryRef) != noErr) {
    discardTemporary(temporaryPath);
    return false;
  }
  s.placed.push_back(targetPath);
  if (!s.saveCopy && !s.onlySelection && !s.segments) s.document->setLastWrittenFile(fileIdentity(targetPath));
  if (KeepWhatFileHolds* keep = KeepWhatFileHolds::current()) keep->noteWritten(targetPath);
  recordSavedFormat(s.document, s.saveIndex, &target);
  if (!hasNoResourceStep(s.saveIndex)) {
    FSRef resourceTarget = target;
    const OSErr error = writeIconAndSliceResources(s.context, s.document, name, &resourceTarget, image,
                                                   width, &s.folder, height, s.reportMode, s.savePrefs);
    if (error != noErr) {
      if (!isIconSetIndex(s.saveIndex))
        reportFileError(s.context, error, name, s.reportMode);
      return false;
    }
  }
  if (userDefault(s.context, "saveCreatorKind") == 4) {
    FSCatalogInfo info{};
    if (FSGetCatalogInfo(&target, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr) {
      info.finderInfo.fileType = 0;
      info.finderInfo.fileCreator = 0;
      FSSetCatalogInfo(&target, kFSCatInfoFinderInfo, &info);
    }
  }
  if (s.rec->fileCreationDateValid && !isIconSetIndex(s.saveIndex))
    setFSRefDatesFromSeconds(&target, s.rec->fileCreationDate, s.rec->fileModificationDate,
                             defaultFlag(s.context, "ODShouldSaveWithOriginalDate"));
  s.target = target;
  s.haveTarget = true;
  return true;
}

/// Cuts the image into tiles and writes each as its own new file.
bool writeSegments(SaveState& s, CGContextRef image, CGContextRef alpha, SInt64 width, SInt64 height,
                   const std::string& base, const std::string& extension) {
  const SaveTileGrid grid = computeSaveTileGrid(s.context, width, height);
  if (grid.tileWidth <= 0 || grid.tileHeight <= 0)
    return false;
  CGPtr<CGContext> tile(ODQCreateBitmapContextLike(image, std::size_t(grid.tileWidth), std::size_t(grid.tileHeight)));
  CGPtr<CGContext> tileAlpha(
      alpha ? ODQCreateBitmapContextLike(alpha, std::size_t(grid.tileWidth), std::size_t(grid.tileHeight)) : nullptr);
  if (!tile || (alpha && !tileAlpha))
    return false;
  const SInt64 count = grid.across * grid.down;
  for (SInt64 n = 1; n <= count; ++n) {
    const SInt64 column = (n - 1) % grid.across + 1, row = (n - 1) / grid.across + 1;
    SInt64 x = (column - 1) * grid.tileWidth, y = height - row * grid.tileHeight;
    SInt64 w = std::min(grid.tileWidth, width - x), h = grid.tileHeight;
    if (y < 0) {
      h += y;
      y = 0;
    }
    if (w <= 0 || h <= 0)
      continue;
    const CGRect source = CGRectMake(double(x), double(y), double(w), double(h));
    // At the tile's top edge: Quartz coordinates grow upwards.
    const CGRect destination = CGRectMake(0, double(grid.tileHeight - h), double(w), double(h));
    ODQCopyContextRect(image, tile.get(), nullptr, source, destination);
    if (alpha)
      ODQCopyContextRect(alpha, tileAlpha.get(), nullptr, source, destination);
    // The writer gets a tile of exactly the rectangle's size.
    CGPtr<CGContext> exact(ODQCreateBitmapContextLike(image, std::size_t(w), std::size_t(h)));
    CGPtr<CGContext> exactAlpha(alpha ? ODQCreateBitmapContextLike(alpha, std::size_t(w), std::size_t(h)) : nullptr);
    if (!exact || (alpha && !exactAlpha))
      return false;
    const CGRect whole = CGRectMake(0, 0, double(w), double(h));
    ODQCopyContextRect(tile.get(), exact.get(), nullptr, destination, whole);
    if (alpha)
      ODQCopyContextRect(tileAlpha.get(), exactAlpha.get(), nullptr, destination, whole);
    const std::string tileName =
        makeSplitTileName(s.context, extension.empty() ? base : base + "." + extension, column, row, n);
    if (!writeOneFile(s, exact.get(), exactAlpha.get(), w, h, tileName))
      return false;
  }
  return true;
}

/// The writer row for one output file: the edit contexts, the segments or the whole
/// image, and the document's new identity.
bool runWriterRow(SaveState& s, const std::string& name, const std::string& base, const std::string& extension) {
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(s.context, s.document, &image, &alpha, &width, &height, s.onlySelection, &usedSelection,
                      &extracted);
  if (!image) {
    releaseEditContexts(s.document, &image, &alpha, usedSelection, extracted, false);
    return false;
  }
  const SaveWriterRow* row = saveWriterRow(s.saveIndex);
  const bool segmented = s.segments && row && !row->beforeDispatch;
  const bool ok = segmented ? writeSegments(s, image, alpha, width, height, base, extension)
                            : writeOneFile(s, image, alpha, width, height, name);
  releaseEditContexts(s.document, &image, &alpha, usedSelection, extracted, false);
  if (ok && !segmented && !isIconSetIndex(s.saveIndex) && s.haveTarget)
    adoptSavedFile(s.document, true, s.onlySelection, s.fileType, s.saveCopy, &s.target);
  return ok;
}

void setUniName(HFSUniStr255* uniName, SInt64* uniNameValid, const std::string& name) {
  if (uniName)
    HFSNameFromUTF8(name, uniName);
  if (uniNameValid)
    *uniNameValid = 1;
}

}  // namespace

bool saveIndexKeeps16Bits(SInt16 saveIndex) { return inList(saveIndex, k16BitIndexes); }
bool saveIndexKeepsAlpha(SInt16 saveIndex) { return inList(saveIndex, kAlphaIndexes); }
bool saveIndexKeepsPages(SInt16 saveIndex) { return inList(saveIndex, kPageIndexes); }
bool saveIndexKeepsAnimation(SInt16 saveIndex) { return inList(saveIndex, kAnimationIndexes); }

SaveTileGrid computeSaveTileGrid(ODBContextManager* context, SInt64 width, SInt64 height) {
  SaveTileGrid g;
  if (width <= 0 || height <= 0)
    return g;
  if (userDefault(context, "segmentsWidthPresentation") == 0) {
    g.tileWidth = std::min<SInt64>(userDefault(context, "segmentsWidth"), width);
    g.tileHeight = std::min<SInt64>(userDefault(context, "segmentsHeight"), height);
  } else {
    SInt64 columns = userDefault(context, "segmentsNumberByWidth");
    SInt64 rows = userDefault(context, "segmentsNumberByHeight");
    if (width <= height)
      std::swap(columns, rows);
    if (columns <= 0 || rows <= 0)
      return g;
    g.tileWidth = width / columns + (columns > 1 && width % columns ? 1 : 0);
    g.tileHeight = height / rows + (rows > 1 && height % rows ? 1 : 0);
  }
  if (g.tileWidth <= 0 || g.tileHeight <= 0)
    return g;
  g.across = width / g.tileWidth + (width % g.tileWidth ? 1 : 0);
  g.down = height / g.tileHeight + (height % g.tileHeight ? 1 : 0);
  return g;
}

std::string makePageFileName(const std::string& base, const std::string& extension, SInt32 page) {
  char number[16];
  std::snprintf(number, sizeof number, "%05d", int(page) + 1);
  return base + " " + number + (extension.empty() ? "" : "." + extension);
}

namespace {

/// What a save call decides on its way: the format is known, a question was answered
/// with Cancel, or a step failed; the names to write; how many files; what was set
/// aside for the profile merge.
struct SaveRun {
  bool showNotes = false;
  bool scriptActive = false;
  bool known = false, cancelled = false, failed = false;
  std::string finalName, base, extension;
  SInt32 outputs = 1;
  CGPtr<CGContext> keptImage;
  EXIFStructRec* keptEXIF = nullptr;
  bool profileMerged = false;

  bool writing() const { return known && !cancelled && !failed; }
};

/// The document's identity and save information before the save, for the restores.
struct KeptIdentity {
  std::string url;
  decltype(T_BildRecS::SpecGueltig) specGueltig;
  decltype(T_BildRecS::UniStr) uniStr;
  decltype(T_BildRecS::UniValid) uniValid;
  SInt64 resource;
  decltype(T_BildRecS::Quelllaenge) length;
  decltype(T_BildRecS::Format) format;
  Str255 method;
  decltype(T_BildRecS::AktSeite) page;
};

KeptIdentity keepIdentity(const SaveState& s) {
  const T_BildRecS* rec = s.rec;
  KeptIdentity kept{s.document->fileURL(), rec->SpecGueltig, rec->UniStr, rec->UniValid,
                    s.savePrefs ? s.savePrefs->ResourceAnfuegen : 0, rec->Quelllaenge, rec->Format, {}, rec->AktSeite};
  std::memcpy(kept.method, rec->Verfahren, sizeof kept.method);
  return kept;
}

/// The document's IPTC record while its files are written: the one the files take (the
/// file's own block as it was read with the fields changed since), the shown one put back
/// after, so that a save with no metadata edit writes both blocks as the file held them.
class IPTCWhileWriting {
 public:
  explicit IPTCWhileWriting(ODDocumentData* document) : rec_(document->bildPtr()) {
    const auto& toSave = metadataServices().documentIPTCToSave;
    T_IPTCRecS* written = nullptr;
    if (!toSave || !toSave(document, &written)) return;
    shown_ = rec_->IPTCPtr;
    rec_->IPTCPtr = written;
    swapped_ = true;
  }
  ~IPTCWhileWriting() {
    if (!swapped_) return;
    if (const auto release = imageRecordMetadataReleasers().freeIPTCRecord) release(&rec_->IPTCPtr);
    rec_->IPTCPtr = shown_;
  }
  IPTCWhileWriting(const IPTCWhileWriting&) = delete;
  IPTCWhileWriting& operator=(const IPTCWhileWriting&) = delete;

 private:
  T_BildRecS* rec_;
  T_IPTCRecS* shown_ = nullptr;
  bool swapped_ = false;
};

/// The split switch, the alpha merged into the image, the movie frame drawn and the
/// shown film frame stored.
void prepareDocumentForSave(SaveState& s, bool allowSegments) {
  T_BildRecS* rec = s.rec;
  if (s.context) {
    if (s.context->split() == -1)
      s.context->setSplit(1);
    if (!allowSegments)
      s.context->setSplit(0);
  }
  mergeAlphaIntoImageContext(s.document);
  renderCurrentMovieFrame(s.document);
  if (rec->FrameGeaendert && rec->FilmTyp != kBlankFourCharCode && rec->FilmBilderAnz > 0 && rec->FilmPtr &&
      rec->FilmAktBild >= 0 && rec->FilmAktBild < kFilmFrameCapacity)
    storeRectAsFilmFrame(s.context, s.document, rec->FilmPtr->BildArr[rec->FilmAktBild].FrameRect);
}

/// The save format, segment mode and the name the file is written under, with the
/// checks on that name.
void chooseFormatAndName(SaveState& s, SaveRun& run, const std::string& fileName, HFSUniStr255* uniName,
                         SInt64* uniNameValid) {
  ODBContextManager* context = s.context;
  if (s.saveAs) {
    s.saveIndex = SInt16(userDefault(context, "lastSaveFileTypeIndex"));
    run.known = true;
  } else {
    run.known = formatIndexForFileType(s.rec->Format, &s.saveIndex);
  }
  s.segments = context && context->split() != 0 && userDefault(context, "segmentsWidth") >= 2 &&
               userDefault(context, "segmentsHeight") >= 2;
  // The file is written under its final name, the Unicode name when one is given:
  // writing under the file-name argument first would replace whatever unrelated file
  // has that name, and the checks below would look at the wrong file.
  run.finalName = fileName;
  if (uniName && uniNameValid && *uniNameValid)
    run.finalName = createCFStringFromHFSUniStr(uniName);
  const std::string& finalName = run.finalName;
  // Names come from outside (scripts, the command line, batch patterns): only a plain
  // name inside the target folder is written, never a path that leads elsewhere.
  if (run.known && (!isPlainFileName(fileName) || !isPlainFileName(finalName))) {
    reportFileError(context, kBadNameError, finalName, s.reportMode);
    run.cancelled = true;
  }
  if (run.known && !run.cancelled && !s.saveAs) {
    FSRef existing{};
    const bool exists = refForPath(childPath(s.folder, finalName), &existing);
    if (exists && isFSRefLocked(&existing)) {
      // A file the user locked is never unlocked behind their back, whatever the mode:
      // the save is refused with the locked-file error.
      reportFileError(context, kLockedError, finalName, s.reportMode);
      run.cancelled = true;
    } else if (exists && finalName != fileName &&
               POSIXPathOfFSRef(&existing) != normalisedPath(s.document->fileURL())) {
      // A plain save replaces the file it was asked to write, or the document's own;
      // another file that happens to carry the final name is not the caller's to lose.
      reportFileError(context, dupFNErr, finalName, s.reportMode);
      run.cancelled = true;
    }
  }
  // A format this build cannot write is said so, not passed over in silence.
  if (!run.cancelled && (!run.known || !hasSaveWriter(s.saveIndex))) {
    reportFileError(context, kUnimplemented, finalName, s.reportMode);
    run.failed = true;
  }
}

/// Whether the picture as it is now (a page of it) is 16 bits a sample in a conversion
/// that named no depth, to a format whose files hold 16 bits but whose writer here writes
/// 8: then the conversion is refused with the reason rather than reduced behind the
/// user's back.
/// Whether the writer takes the picture as it is at 16 bits a sample: the formats that
/// keep them, and the Photoshop writer a grey picture without alpha.
bool writerTakes16Bits(const SaveState& s) {
  if (saveIndexKeeps16Bits(s.saveIndex))
    return true;
  constexpr SInt16 kPhotoshopIndex = 12;
  return s.saveIndex == kPhotoshopIndex && isDocumentGray(s.document) && !getCurrentAlphaContext(s.document);
}

bool refusesDepthDrop(const SaveState& s, const SaveRun& run) {
  if (getImageBitsPerComponent(s.document) < 16 || writerTakes16Bits(s) ||
      !inList(s.saveIndex, kFormatsHolding16Bits))
    return false;
  KeepWhatFileHolds* keep = KeepWhatFileHolds::current();
  if (!keep || !keep->convertsUnaskedTo(childPath(s.folder, run.finalName)))
    return false;
  keep->refuse("its 16 bits a sample (this format would be written with 8)");
  return true;
}

// The formats that keep a transparent colour of their own (GIF, PNG and the like). XPM
// is not among them: its None is made from the alpha, as the other alpha writers take it.
constexpr std::array<SInt16, 5> kTransparentColourIndexes{4, 26, 44, 51, 79};

/// Whether a conversion into a format that holds an alpha channel but no transparent
/// colour keeps the picture's transparent colour as its alpha.
bool keyBecomesAlpha(const SaveState& s, const SaveRun& run) {
  const KeepWhatFileHolds* keep = KeepWhatFileHolds::current();
  return run.writing() && s.rec->TransparentAktiv && keep && keep->converts() && !s.onlySelection &&
         !getCurrentAlphaContext(s.document) && saveIndexKeepsAlpha(s.saveIndex) &&
         !inList(s.saveIndex, kTransparentColourIndexes);
}

/// The depth a 16-bit picture is reduced to for a writer of 8 bits a sample: colour to 8
/// bits a channel, grey to 8-bit grey; grey whose alpha clears pixels the format keeps
/// goes to colour, which can hold that alpha.
SInt64 reducedDepth(const SaveState& s) {
  if (s.document->bildPtr()->BitsProPixel == 64) return 32;
  CGContextRef alpha = getCurrentAlphaContext(s.document);
  const bool keptAlpha = alpha && !ODQIsGrayContextAllZero(alpha) && saveIndexKeepsAlpha(s.saveIndex) &&
                         s.saveIndex != kGrayAlphaIndex;
  return keptAlpha ? 32 : 8;
}

/// The picture (a page of it) at the depth a writer of 8 bits a sample takes, with its
/// alpha in the reduced picture's samples, for the writers that take it from there. A
/// transparent colour the conversion makes alpha of is matched before, on the picture's
/// own samples: at 8 bits other pixels would match it too. Only an interactive save
/// marks the document and records the step.
bool reduceDepthForWriter(SaveState& s, const SaveRun& run, bool record) {
  // A writer that keeps a transparent colour would match it on the 8-bit samples, where
  // other pixels take its value too: one that holds alpha is given the key as alpha.
  const bool keyLostByReduction = run.writing() && s.rec->TransparentAktiv && !s.onlySelection &&
                                  !getCurrentAlphaContext(s.document) && saveIndexKeepsAlpha(s.saveIndex);
  if (keyBecomesAlpha(s, run) || keyLostByReduction) {
    const CGPtr<CGContext> mask(createAlphaFromTransparentColor(s.document));
    if (!mask) {
      reportFileError(s.context, memFullErr, run.finalName, s.reportMode);
      return false;
    }
    setCurrentAlphaContext(s.document, mask.get());
    s.rec->TransparentAktiv = 0;
  }
  if (!changeCurrentImageDepth(s.context, s.document, reducedDepth(s), true, record, record)) {
    // A 16-bit image is never handed to a writer that cannot take it.
    reportFileError(s.context, memFullErr, run.finalName, s.reportMode);
    return false;
  }
  mergeAlphaIntoImageContext(s.document);
  return true;
}

/// Whether the picture as it is now is 16 bits a sample for a writer that takes 8.
bool needsDepthDrop(const SaveState& s) {
  return getImageBitsPerComponent(s.document) >= 16 && !writerTakes16Bits(s);
}

/// 16 bits per channel for a format that keeps 8: reduced, or the save cancelled.
void settleDepth(SaveState& s, SaveRun& run) {
  if (!run.writing() || !needsDepthDrop(s))
    return;
  if (refusesDepthDrop(s, run)) {
    run.failed = true;
    return;
  }
  // Only a question the user sees is an answer: a script's save, or one whose alerts
  // are answered unshown, agrees to nothing, and a save over the file itself is then
  // refused by the file's own holdings rather than reduced behind the user's back.
  const bool asked = s.reportMode == 0 && run.showNotes && !run.scriptActive && !isShowingMessagesDisabled() &&
                     !QuietAlertsOnThisThread::active();
  if (asked && ask("The image uses 16 bits per color channel. However, the selected file format does not support "
                   "this. Should the depth be reduced?",
                   {"Reduce and Save", "Cancel"}) == 1) {
    run.cancelled = true;
    return;
  }
  // The depth the user agreed to is no loss of the file written over.
  if (KeepWhatFileHolds* keep = KeepWhatFileHolds::current(); asked && keep && !keep->converts())
    keep->allowDepth(int(reducedDepth(s)));
  if (!reduceDepthForWriter(s, run, s.reportMode == 0))
    run.failed = true;
}

/// A later page of a run of one file a page, read again from its file, gets the depth
/// the first page got (the answer given for the first holds for every page).
bool settlePageDepth(SaveState& s, const SaveRun& run) {
  if (!needsDepthDrop(s))
    return true;
  if (refusesDepthDrop(s, run))
    return false;
  return reduceDepthForWriter(s, run, false);
}

/// A conversion into a format that holds an alpha channel but no transparent colour
/// keeps the picture's transparent colour as its alpha (an interactive save asks first,
/// when the file is written).
void settleTransparentColour(SaveState& s, SaveRun& run) {
  T_BildRecS* rec = s.rec;
  if (!keyBecomesAlpha(s, run))
    return;
  const bool made = (rec->BitsProPixel >= 32 || changeCurrentImageDepth(s.context, s.document, 32, false, false, false)) &&
                    rec->TransparentAktiv && convertTransparentColorToAlphaContext(s.document);
  // The writers that take the alpha from the picture's own samples find it there too, as
  // in a picture read with its alpha.
  if (made) mergeAlphaIntoImageContext(s.document);
  if (!made) {
    reportFileError(s.context, memFullErr, run.finalName, s.reportMode);
    run.failed = true;
  }
}

/// An alpha channel the format cannot keep: flattened, ignored, or the save cancelled.
void settleAlpha(SaveState& s, SaveRun& run) {
  CGContextRef alphaContext = getCurrentAlphaContext(s.document);
  if (!run.writing() || !alphaContext || s.segments || s.onlySelection || ODQIsGrayContextAllZero(alphaContext))
    return;
  T_BildRecS* rec = s.rec;
  const bool mayAsk = s.reportMode == 0 && run.showNotes && !run.scriptActive;
  // PNG keeps grey with alpha, TIFF 8-bit grey with alpha.
  const bool greyAlphaKept = s.saveIndex == kGrayAlphaIndex || (s.saveIndex == 3 && rec->BitsProPixel == 8);
  if (saveIndexKeepsAlpha(s.saveIndex) && !greyAlphaKept && rec->BitsProPixel <= 16 && isDocumentGray(s.document)) {
    if (mayAsk && ask("The image contains an alpha channel. However, the selected file format does not support "
                      "an alpha channel in grayscale mode. Should the image be saved without the alpha channel?",
                      {"Save without alpha", "Cancel"}) == 1)
      run.cancelled = true;
  } else if (!saveIndexKeepsAlpha(s.saveIndex) && rec->BitsProPixel <= 64) {
    const int answer = mayAsk ? ask("The image contains an alpha channel. However, the selected file format does "
                                    "not support an alpha channel. Should the alpha channel be flattened?",
                                    {"Flatten and Save", "Cancel", "Ignore and Save"})
                              : 0;
    if (answer == 1)
      run.cancelled = true;
    else if (answer == 0)
      flattenAlphaOntoBackground(s.context, s.document, s.reportMode == 0);
  }
}

/// One output file, or one per page when the format keeps a single page; the question
/// for an animation the format cannot keep; an animation written from its first frame.
void planOutputs(SaveState& s, SaveRun& run) {
  T_BildRecS* rec = s.rec;
  splitName(run.finalName, &run.base, &run.extension);
  const bool saveAllPages = userDefault(s.context, "saveAllPages") != 0;
  if (run.writing() && !saveIndexKeepsPages(s.saveIndex) && rec->Seiten >= 2 && saveAllPages && s.reportMode == 0 &&
      !s.onlySelection)
    run.outputs = rec->Seiten;
  // A conversion writes every page of a file of pages or none: one file of a format that
  // keeps a single page, made from a file whose header holds more (a TIFF's directories),
  // is refused with the reason rather than written with the first page alone.
  if (run.writing() && run.outputs == 1 && !saveIndexKeepsPages(s.saveIndex) && rec->Seiten >= 2 &&
      !s.onlySelection && s.saveIndex != kMovieIndex) {
    KeepWhatFileHolds* keep = KeepWhatFileHolds::current();
    const int pages = keep && keep->converts() ? keep->sourcePages() : 1;
    if (pages >= 2 && keep->standsFor(childPath(s.folder, run.finalName))) {
      keep->refuse("its " + std::to_string(pages) + " pages (this format holds one; only the first would be written)");
      run.failed = true;
    }
  }

  if (run.writing() && rec->FilmTyp != kBlankFourCharCode && rec->FilmBilderAnz >= 2 &&
      !saveIndexKeepsAnimation(s.saveIndex) && !s.segments && s.reportMode == 0 && !s.onlySelection &&
      run.showNotes && !run.scriptActive &&
      ask("The source file is a multipage or animation file. The selected file format supports only a single page "
          "or image per file. Do you want to save only the current page?",
          {"Save Current Only", "Cancel"},
          "Multipage files can be stored in TIFF and PDF format. Animations can be stored in GIF format.") == 1)
    run.cancelled = true;

  if (run.writing() && saveIndexKeepsAnimation(s.saveIndex) && rec->FilmBilderAnz >= 2 && !s.unattended &&
      isFrameAnimationFilm(s.document)) {
    rec->FilmAktBild = 0;
    selectFilmFrame(s.document, 0);
  }
}

/// The colour profile merged into a copy of the pixels for the save; the image and the
/// EXIF record are set aside for the restore.
void mergeProfileForSave(SaveState& s, SaveRun& run) {
  T_BildRecS* rec = s.rec;
  if (!run.writing() || !rec->ProfileValid)
    return;
  // Samples the open kept under the file's own profile for colour matching to show: a save
  // in a format without a profile takes them as the screen shows them, matched into the
  // working colours. The writers of the formats that hold one decide for themselves
  // (pixelsToSave): the samples with their profile, or a matched copy of their own when
  // the profile is not embedded; a copy made here would be a second picture they never read.
  const std::string forScreen = profileKeptForScreen(s.document);
  if (!forScreen.empty() && !formatWritesKeptProfile(savedFileTypeOfIndex(s.saveIndex, SInt16(rec->BitsProPixel)))) {
    if (s.context && s.context->pictureEndsWithSave && !s.onlySelection) {
      // Nobody sees the document after this save: its own pixels are matched.
      if (convertContextFromProfile(getCurrentImageContext(s.document), forScreen,
                                    renderingIntentPreference(s.context)))
        rec->ProfileValid = 0;
      return;
    }
    CGPtr<CGContext> duplicate(ODQDuplicateBitmapContext(getCurrentImageContext(s.document)));
    if (!duplicate || !convertContextFromProfile(duplicate.get(), forScreen, renderingIntentPreference(s.context)))
      return;
    run.keptImage = CGPtr<CGContext>::retained(getCurrentImageContext(s.document));
    setCurrentImageContext(s.document, duplicate.get());
    rec->ProfileValid = 0;
    run.profileMerged = true;
    return;
  }
  if (!forScreen.empty() || !userDefault(s.context, "mergeProfileIntoImage") || s.onlySelection)
    return;
  run.keptImage = CGPtr<CGContext>::retained(getCurrentImageContext(s.document));
  CGPtr<CGContext> duplicate(ODQDuplicateBitmapContext(run.keptImage.get()));
  if (!duplicate ||
      !convertContextFromProfile(duplicate.get(), s.document->profileURL(),
                                 SInt32(userDefault(s.context, "renderingIntent")))) {
    run.keptImage = {};
    reportFileError(s.context, kUnimplemented, run.finalName, s.reportMode);
    run.failed = true;
    return;
  }
  setCurrentImageContext(s.document, duplicate.get());
  rec->ProfileValid = 0;
  run.keptEXIF = rec->EXIFDataPtr;
  rec->EXIFDataPtr = nullptr;
  run.profileMerged = true;
}

/// The JPEG settings the options dialog has just stored, into the save's settings taken
/// before it opened: the file is written as the dialog showed it.
void takeJPEGOptions(T_SavePrefsRecS* savePrefs, const ODUserDefaultsStore* options) {
  if (!options)
    return;
  T_SavePrefsRecS chosen = *savePrefs;
  ODBContextManager::syncSavePrefs(&chosen, options);
  savePrefs->JPEGCodec = chosen.JPEGCodec;
  savePrefs->JPEGQualitaet = chosen.JPEGQualitaet;
  savePrefs->JPEGSubsampling = chosen.JPEGSubsampling;
  savePrefs->JPEGDontExportsRGB = chosen.JPEGDontExportsRGB;
  savePrefs->JPEGEmbed_IPTC = chosen.JPEGEmbed_IPTC;
  savePrefs->JPEGEmbed_Comment = chosen.JPEGEmbed_Comment;
  savePrefs->JPEGEmbed_EXIF = chosen.JPEGEmbed_EXIF;
  savePrefs->JPEGEmbed_ICC = chosen.JPEGEmbed_ICC;
  savePrefs->JPEGEmbed_XMP = chosen.JPEGEmbed_XMP;
  savePrefs->JPEG_Embed_EXIF_Preview = chosen.JPEG_Embed_EXIF_Preview;
  savePrefs->JPEGEXIF_SaveMakerNote = chosen.JPEGEXIF_SaveMakerNote;
  savePrefs->JPEGEXIF_SaveUserComment = chosen.JPEGEXIF_SaveUserComment;
  savePrefs->StoreJPEGWithOrgEXIF = chosen.StoreJPEGWithOrgEXIF;
  savePrefs->JPEGEXIF_DonTUpdateWidthHeight = chosen.JPEGEXIF_DonTUpdateWidthHeight;
  savePrefs->JPEGWriteJFIF = chosen.JPEGWriteJFIF;
}

/// The settings of the format: resources for the web, the JPEG quality, and the
/// options dialogs where an interface can show them.
void settleFormatOptions(SaveState& s, SaveRun& run) {
  ODBContextManager* context = s.context;
  T_BildRecS* rec = s.rec;
  T_SavePrefsRecS* savePrefs = s.savePrefs;
  if (savePrefs && userDefault(context, "saveReadyForWeb") && s.saveAs)
    savePrefs->ResourceAnfuegen = 0;
  if (s.saveIndex == kJPEGIndex && savePrefs && rec->JPEGSourceQuality >= 20 &&
      defaultFlag(context, "ODJPEGSetQualityToSourceQuality"))
    savePrefs->JPEGQualitaet = rec->JPEGSourceQuality;
  if (s.saveIndex == kJPEGIndex && savePrefs && savePrefs->JPEGQualitaet < 20 && context) {
    showNumberedNote(*context, 21, "", SInt16(s.reportMode));
    if (ODUserDefaultsStore* store = context->stdUserDefaults())
      store->setBool(true, "ODJPEGAskBeforeSavingStandard");
  }
  // The options are asked for only where an interface can show them: without one (the
  // command line, a model made in memory) nobody could answer, and reading that silence
  // as the user's refusal dropped the save unreported. The stored options apply then.
  const bool mayShowOptions = !run.scriptActive && s.reportMode == 0 && run.writing() && canShowFormatOptionsDialog();
  if (mayShowOptions && s.saveIndex == kJPEGIndex && defaultFlag(context, "ODJPEGAskBeforeSavingStandard") &&
      !(s.onlySelection && rec->LossLessSaveMoeglich && !s.segments)) {
    if (!showFormatOptionsDialog(s.document, kJPEGIndex, false, s.onlySelection))
      run.cancelled = true;
    else if (savePrefs && context)
      takeJPEGOptions(savePrefs, context->stdUserDefaults());
  }
  if (mayShowOptions && s.saveIndex == kJPEG2000Index && defaultFlag(context, "ODJPEG2000AskBeforeSaving") &&
      !showFormatOptionsDialog(s.document, kJPEG2000Index, false, s.onlySelection))
    run.cancelled = true;
  if (s.saveIndex == kMovieIndex)
    run.outputs = 1;
}

/// The shown page of a multi-page document, kept while other pages are loaded for their
/// files when it holds unsaved edits.
struct PageCopy {
  PageCopy(ODDocumentData* document, SInt32 page) : document(document), page(page) {
    documentPageSourceFile(document, &source);
  }

  /// Remembers the palette and depth, and the pixels when the page was edited; once.
  void keep() {
    if (kept)
      return;
    kept = true;
    T_BildRecS* rec = document->bildPtr();
    std::copy(std::begin(rec->Palette), std::end(rec->Palette), palette.begin());
    bits = rec->BitsProPixel;
    if (rec->Geaendert)
      image = CGPtr<CGContext>(ODQDuplicateBitmapContext(getCurrentImageContext(document)));
  }
  /// The kept page becomes the document's image again.
  void restore() {
    T_BildRecS* rec = document->bildPtr();
    setCurrentImageContext(document, image.get());
    setImageDimensions(document, SInt64(CGBitmapContextGetWidth(image.get())),
                       SInt64(CGBitmapContextGetHeight(image.get())));
    rec->BitsProPixel = bits;
    std::copy(palette.begin(), palette.end(), std::begin(rec->Palette));
    rec->AktSeite = page;
  }

  ODDocumentData* document;
  SInt32 page;
  // The file the pages come from, taken before the first write: each written file
  // becomes the document's file, and it holds one page.
  FSRef source{};
  bool kept = false;
  CGPtr<CGContext> image;
  SInt64 bits = 0;
  std::array<RGBColor, kPaletteEntries> palette{};
};

/// The name page k is written under: its page name, or, when a file already has that
/// name, the first free one after it ("base 00002 1.ext"): another file is never replaced
/// by a page.
std::string freePageFileName(const FSRef& folder, const std::string& base, const std::string& extension, SInt32 k) {
  const std::string name = makePageFileName(base, extension, k);
  const std::string path = makeUniqueFilePath(childPath(folder, name));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The file loop: each output file (each page under its page name) through the writer
/// row, then the Finder comment and label of the last target. False at the first
/// failure; a failed run of one file a page removes the pages it had written (each took
/// a free name, so none of them stood for an earlier file).
bool writeOutputFiles(SaveState& s, const SaveRun& run, PageCopy& pages, HFSUniStr255* uniName,
                      SInt64* uniNameValid) {
  T_BildRecS* rec = s.rec;
  bool success = true;
  const auto removePlaced = [&] {
    if (run.outputs <= 1) return;
    for (const std::string& path : s.placed) ::unlink(path.c_str());
    s.placed.clear();
  };
  for (SInt32 k = 0; k < run.outputs && success; ++k) {
    std::string name = run.finalName;
    if (run.outputs > 1) {
      if (rec->AktSeite != k) {
        pages.keep();
        if (k == pages.page && pages.image) {
          pages.restore();
        } else if (!reloadDocumentPageFrom(s.context, s.document, pages.source, k, true)) {
          removePlaced();
          return false;
        }
      }
      if (k > 0 && !settlePageDepth(s, run)) {
        removePlaced();
        return false;
      }
      name = freePageFileName(s.folder, run.base, run.extension, k);
      setUniName(uniName, uniNameValid, name);
      if (KeepWhatFileHolds* keep = KeepWhatFileHolds::current(); keep && keep->converts()) keep->setPage(int(k));
    }
    if (!s.onlySelection && !s.unattended)
      endFloatingSelection(s.context, s.document, true);
    if (!run.scriptActive)
      promptTransparentColorForFormat(s.context, s.document, s.saveIndex, s.reportMode);
    success = runWriterRow(s, name, run.base, run.extension);
  }
  if (!success)
    removePlaced();
  if (success && s.haveTarget && !isIconSetIndex(s.saveIndex)) {
    const auto length = UInt32(std::clamp<SInt64>(rec->FinderLen, 0, sizeof rec->FinderComment));
    writeFinderComment(&s.target, reinterpret_cast<const char*>(rec->FinderComment), length);
    if (rec->fileLabel != 0)
      setFinderLabel(int(rec->fileLabel), &s.target);
  }
  return success;
}

/// After the loop, also after a failure or a cancel: the kept format information, the
/// resource switch, the image the profile was merged out of, the identity of a save
/// that did not take the file over, the shown page, and the source of a multi-page
/// document.
void restoreAfterSave(SaveState& s, SaveRun& run, const KeptIdentity& kept, PageCopy& pages, bool success) {
  ODDocumentData* document = s.document;
  T_BildRecS* rec = s.rec;
  if (s.saveCopy) {
    rec->Format = kept.format;
    std::memcpy(rec->Verfahren, kept.method, sizeof kept.method);
    rec->Quelllaenge = kept.length;
  }
  if (defaultFlag(s.context, "ODKeepOriginalFileSizeInformation"))
    rec->Quelllaenge = kept.length;
  if (s.savePrefs)
    s.savePrefs->ResourceAnfuegen = kept.resource;

  // A single file already carries its final name: it was written under it.
  if (run.profileMerged) {
    setCurrentImageContext(document, run.keptImage.get());
    rec->ProfileValid = 1;
    if (!rec->EXIFDataPtr)
      rec->EXIFDataPtr = run.keptEXIF;
    else if (run.keptEXIF && imageRecordMetadataReleasers().freeEXIFStruct)
      imageRecordMetadataReleasers().freeEXIFStruct(&run.keptEXIF);
  }
  if (s.saveCopy || !success || s.segments || s.onlySelection) {
    document->setFileURL(kept.url);
    rec->SpecGueltig = kept.specGueltig;
    rec->UniStr = kept.uniStr;
    rec->UniValid = kept.uniValid;
  }
  // An edited page comes back from its copy: reloading it from the source file would
  // silently drop the user's unsaved edits.
  if (rec->Seiten >= 2 && rec->AktSeite != kept.page && pages.image)
    pages.restore();
  else if (rec->Seiten >= 2 && rec->AktSeite != kept.page)
    reloadDocumentPageFrom(s.context, document, pages.source, kept.page);
  if (success && !s.saveCopy && !s.onlySelection && !s.segments && rec->Seiten >= 2) {
    if (!s.saveAs) {
      FSRef own{};
      if (refForPath(document->fileURL(), &own))
        rec->originalRef = own;
    } else if (run.outputs == 1 && isFSRefValid(&rec->originalRef)) {
      // The document keeps naming the source that holds its pages.
      document->setFileURL(POSIXPathOfFSRef(&rec->originalRef));
    } else if (run.outputs > 1 && isFSRefValid(&pages.source)) {
      // One file a page: none of them holds the others, the source still does.
      document->setFileURL(POSIXPathOfFSRef(&pages.source));
    }
  }
}

/// The same file, by any name.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

/// A save that writes the picture over the file it was read from (whatever the road: a
/// window's Save, a turn, a batch writing over its source) is under the holdings rule: a
/// file whose CMYK plates the reader gave only as their RGB rendering is not written
/// from that rendering, and the written file replaces the old one only when it keeps
/// what the old one held (see KeepWhatFileHolds). A caller's own guard for the file (an
/// action that names the depth it asks) stands in for this one.
void guardOwnFile(SaveState& s, SaveRun& run, const std::string& source, std::optional<KeepWhatFileHolds>& guard,
                  std::string& refusal) {
  if (!run.writing() || s.segments) return;
  const std::string target = childPath(s.folder, run.finalName);
  if (KeepWhatFileHolds* outer = KeepWhatFileHolds::current(); outer && outer->standsFor(target)) {
    // A conversion's file of a kind that holds CMYK is not made from the rendering of
    // plates its reader did not give, unless the user named the colours.
    if (outer->convertsUnaskedTo(target))
      if (const std::string notHeld = cmykPlatesNotHeld(
              outer->source(), s.document, savedFileTypeOfIndex(s.saveIndex, SInt16(s.rec->BitsProPixel)));
          !notHeld.empty()) {
        outer->refuse("its CMYK plates: " + notHeld);
        run.failed = true;
      }
    return;
  }
  if (!sameFile(target, source)) return;
  // For a document the user keeps working on (a window's), a file it wrote itself,
  // unchanged since, holds the document's own picture: what the user did to it since (a
  // depth changed back) is theirs to write.
  if (const HoldingsRefusalNote* note = HoldingsRefusalNote::current(); note && note->ownWritesTrusted())
    if (const ODDocumentData::WrittenFile own = fileIdentity(target);
        own.inode != 0 && own == s.document->lastWrittenFile())
      return;
  refusal = cmykPlatesNotHeld(target, s.document, savedFileTypeOfIndex(s.saveIndex, SInt16(s.rec->BitsProPixel)));
  if (!refusal.empty()) {
    run.failed = true;
    return;
  }
  guard.emplace(target);
  if (const HoldingsRefusalNote* note = HoldingsRefusalNote::current(); note && note->flatteningAllowed())
    guard->allowFlattening();
}

/// A save refused by the holdings rule: its reason to the caller's note, or reported.
void reportOwnFileRefusal(const SaveState& s, const SaveRun& run, const std::string& reason) {
  if (HoldingsRefusalNote* note = HoldingsRefusalNote::current()) {
    note->note(reason);
    return;
  }
  fileServices().reportMessage(s.context,
                               "The file \u201C" + run.finalName + "\u201D was not written: " + reason +
                                   "; it was left as it was.",
                               s.reportMode);
}

}  // namespace

bool saveImageDocument(ODBContextManager* context, ODDocumentData* document, const std::string& fileName,
                       FSRef* resultFile, HFSUniStr255* uniName, SInt64* uniNameValid, FSRef targetFolder,
                       bool saveAs, bool unattended, bool onlySelection, bool saveCopy, SInt32 reportMode,
                       bool allowSegments, T_SavePrefsRecS* savePrefs, ODUserDefaultsStore* formatOptions) {
  if (!document)
    return false;
  T_BildRecS* rec = document->bildPtr();
  SaveState s{context, document, rec, targetFolder, saveAs, unattended, onlySelection, saveCopy,
              reportMode, savePrefs, formatOptions, 0, false, kBlankFourCharCode, {}, false, {}};
  SaveRun run;
  const FSRef original = rec->originalRef;
  run.showNotes = defaultFlag(context, "ODSaveShowNotes");
  run.scriptActive = context && context->scriptActive;
  const KeptIdentity kept = keepIdentity(s);

  prepareDocumentForSave(s, allowSegments);
  chooseFormatAndName(s, run, fileName, uniName, uniNameValid);
  std::optional<KeepWhatFileHolds> ownFile;
  std::string notHeld;
  guardOwnFile(s, run, kept.url, ownFile, notHeld);
  if (!onlySelection && hasSelectionRegion(document) && reportMode == 0)
    endFloatingSelection(context, document, true);
  settleDepth(s, run);
  settleTransparentColour(s, run);
  settleAlpha(s, run);
  planOutputs(s, run);
  mergeProfileForSave(s, run);
  settleFormatOptions(s, run);
  s.fileType = run.known ? savedFileTypeOfIndex(s.saveIndex, SInt16(rec->BitsProPixel)) : kBlankFourCharCode;
  // Every question is answered now: the caller's last look at the file, right before the
  // write (its refusal is the caller's to tell).
  if (run.writing() && !checkBeforeWrite().empty()) run.cancelled = true;

  bool success = false;
  {
    // Every save writes the metadata as the file held it but for what was changed since.
    const IPTCWhileWriting iptc(document);
    PageCopy pages(document, kept.page);
    success = run.writing() && writeOutputFiles(s, run, pages, uniName, uniNameValid);
    restoreAfterSave(s, run, kept, pages, success);
  }
  // Written or not, the file is let go before a refusal is told.
  writeIsOver();
  if (!notHeld.empty())
    reportOwnFileRefusal(s, run, notHeld);
  else if (ownFile && !success && !ownFile->refusal().empty())
    reportOwnFileRefusal(s, run, "written back in its own format it would lose " + ownFile->refusal());
  ownFile.reset();
  // The file the document now stands for has another length: observers of the image's
  // facts (the information palette) read it again.
  if (success && !saveCopy)
    if (const std::shared_ptr<ODImageDocumentData> image = document->imageDataBackRef()) {
      image->willChangeValueForKey("fileLength");
      image->didChangeValueForKey("fileLength");
    }
  if (resultFile && s.haveTarget)
    *resultFile = s.target;
  // The program that handed the file over for editing learns of the save; a copy or the
  // selection alone is no save of its file.
  if (success && !saveCopy && !onlySelection && rec->Sender != kBlankFourCharCode && rec->Sender != 0)
    sendEditorNotification(saveAs ? kEditorFileSavedElsewhere : kEditorFileModified, &original,
                           s.haveTarget ? &s.target : nullptr, rec->Sender);
  return success;
}

}  // namespace od
