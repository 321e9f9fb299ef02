/*
 * Takes camera pictures through three stages: a folder and name are chosen before the transfer,
 * options are applied to the arrived file, and a closing pass treats the whole batch. The stages
 * share one process-wide list of paths behind a mutex: processDownloadedFile appends to it, and
 * finishCameraDownload takes it over and leaves it empty, so the closing pass has to follow the
 * last processed file. Preferences from the context steer the stages. Icons, capture dates and the
 * import profile come from installed callbacks, and an empty callback skips its step.
 */
#include "Backend/Shared/Batch/CameraDownload.h"

#include <cstdio>
#include <spawn.h>
#include <csignal>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/JPEGFiles/LosslessJPEG.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Batch/RenameSettingsFiles.h"
#include "Backend/Shared/Batch/SortIntoFolders.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Platform/CarbonCore/UserFileInput.h"

extern char** environ;

namespace od {
namespace {

namespace fs = std::filesystem;

/// The most files one download records.
constexpr std::size_t kMaximumDownloadedFiles = 20000;
// 66 years with 17 leap days are 24107 days, and 24107 times 86400 seconds gives this number; it
// is added to a Unix time.
constexpr std::int64_t kSeconds1904To1970ForRolls = 2082844800;

// Guards downloadList. The mutex is never destroyed, so it stays valid for threads still running
// at exit. It is not recursive: code holding it must not call rememberDownloadedFile or
// downloadedFiles.
std::mutex& downloadLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

std::vector<std::string>& downloadList() {
  static std::vector<std::string>* list = new std::vector<std::string>();
  return *list;
}

/// The support folder of the IPTC templates.
constexpr int kIPTCTemplateFolderKind = 18;
/// The largest profile embedded into downloaded pictures.
constexpr std::uintmax_t kMaximumImportProfile = 16u << 20;

CameraDownloadServices& downloadServices() {
  static CameraDownloadServices* services = new CameraDownloadServices();
  return *services;
}

// Raises only a to z, whatever the locale. A dot in first place starts no extension: "IMG_1.jpg"
// gives "JPG", while ".jpg" and "README" give an empty string.
std::string upperExtensionOfName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return extension;
}

/// The template named by the preferences, read from the IPTC support folder; null when
/// none is named or it cannot be read. A name is one file of that folder, never a path.
T_IPTCRecS* loadDownloadIPTCTemplate(ODBContextManager* context) {
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  if (!d || !d->boolForKey("ODImageCaptureApplyIPTC")) return nullptr;
  const std::string name = d->stringForKey("ODDownloadApplyIPTC");
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return nullptr;
  const std::string folder = getSupportFolderURL(kIPTCTemplateFolderKind);
  FSRef file{};
  if (folder.empty() || FSRefFromPOSIXPath(folder + "/" + name, &file) != noErr || isFSRefFolder(&file)) return nullptr;
  T_IPTCRecS* iptc = nullptr;
  loadIPTCRecordFromFile(context, &iptc, &file);
  return iptc;
}

/// The file type the metadata writer is told for a downloaded file's extension.
OSType downloadFileType(const std::string& upperExtension) {
  if (upperExtension == "JPG") return FOUR_CHAR_CODE("JPEG");
  if (upperExtension == "TIF") return FOUR_CHAR_CODE("TIFF");
  if (upperExtension == "MOV") return FOUR_CHAR_CODE("MooV");
  return FOUR_CHAR_CODE("    ");
}

/// The import profile's bytes; empty without one.
std::vector<char> readImportProfile() {
  const CameraDownloadServices& services = downloadServices();
  std::string path = services.importProfilePath ? services.importProfilePath() : std::string();
  if (path.rfind("file://", 0) == 0) path.erase(0, 7);
  std::error_code ec;
  const std::uintmax_t size = path.empty() ? 0 : fs::file_size(path, ec);
  // The size is checked before memory is taken; a file of exactly 16777216 bytes (16u << 20) is
  // still accepted.
  if (ec || size == 0 || size > kMaximumImportProfile) return {};
  std::vector<char> bytes(static_cast<std::size_t>(size));
  UserFileInput in(path, std::ios::binary);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  // A short read yields no profile at all, so a truncated one never reaches a picture.
  if (in.gcount() != std::streamsize(bytes.size())) return {};
  return bytes;
}

// The first roll carries no number, and neither does a stored number of 0: n = 0 and n = 1 give
// "D, Film", n = 2 gives "D, Film 2".
std::string rollName(const std::string& date, const std::string& word, std::int64_t n) {
  return n <= 1 ? date + ", " + word : date + ", " + word + " " + std::to_string(n);
}

}  // namespace

// Works in a fixed order: the roll folder, then the number offset, last the clash check, which
// needs the final folder and the shifted number. The name is looked up and not reserved, so create
// the file before asking for the next name.
std::string makeCameraDownloadName(ODBContextManager* context, FSRef* folder, const std::string& cameraName) {
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  if (d && folder && d->integerForKey("ODImageCaptureDownloadKind") == 1) {
    std::string date =
        makeDateStringFrom1904Seconds(std::int64_t(std::time(nullptr)) + kSeconds1904To1970ForRolls, false);
    for (char& c : date)
      if (c == '/') c = '-';  // a folder name, never a path
    std::string word = getGeneralLabel(1112);
    if (word.empty()) word = "Film";
    std::int64_t n = d->integerForKey("ODRollNumber");
    const std::string base = POSIXPathOfFSRef(folder);
    // A new roll takes the first number whose folder does not exist yet. The number is stored and
    // the flag cleared, so the next files of the download join this folder instead of each opening
    // another.
    if (d->boolForKey("ODCreateNewRoll")) {
      std::error_code ec;
      for (n = 1; n < 100000 && fs::exists(fs::path(base) / rollName(date, word, n), ec); ++n) {
      }
      d->setInteger(n, "ODRollNumber");
      d->setBool(false, "ODCreateNewRoll");
    }
    FSRef roll{};
    // *folder changes only when the roll folder really stands; otherwise the file goes to the
    // folder passed in.
    if (createFolderIfNeeded(folder, rollName(date, word, n), &roll) == noErr && isFSRefFolder(&roll)) *folder = roll;
  }
  std::string name = cameraName;
  if (name.empty() || name.size() > 31 || name == "." || name == ".." || name.find('/') != std::string::npos)
    name = "untitled";
  if (const std::int64_t offset = d ? d->integerForKey("ODImageCaptureOffsetAfterDownload") : 0; offset != 0) {
    // Shifts the last run of digits in the name, found from its end backwards. Leading zeros are
    // not kept: with an offset of 1, "IMG_0099.JPG" becomes "IMG_100.JPG".
    const std::size_t end = name.find_last_of("0123456789");
    if (end != std::string::npos) {
      std::size_t start = end;
      while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
      const std::int64_t value = std::strtoll(name.substr(start, end - start + 1).c_str(), nullptr, 10) + offset;
      name.replace(start, end - start + 1, std::to_string(value));
    }
  }
  if (!folder) return name;
  const fs::path where = POSIXPathOfFSRef(folder);
  const std::size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
  std::error_code ec;
  std::string candidate = name;
  // Numbering begins at 2 because the unnumbered file counts as the first: "a.jpg" is followed by
  // "a_2.jpg" and "a_3.jpg". The number goes before the extension, so the file keeps its type.
  for (std::int64_t n = 2; fs::exists(where / candidate, ec) && n < 100000; ++n)
    candidate = base + "_" + std::to_string(n) + (extension.empty() ? "" : "." + extension);
  return candidate;
}

void readEXIFOrientationOfFile(std::int64_t* orientation, const FSRef* file) {
  if (!orientation) return;
  *orientation = -1;
  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(file, &exif);
  UInt64 value = 0;
  if (exif && getEXIFEntryValue(exif, 0, 274, &value)) *orientation = std::int64_t(value);
  freeEXIFStruct(&exif);
}

void installCameraDownloadServices(CameraDownloadServices services) { downloadServices() = std::move(services); }

bool embedICCProfileInJPEG(ODBContextManager* context, const void* profile, std::size_t length, const FSRef* file) {
  if (!file || !profile || length == 0) return false;
  const OSErr error = insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false,
                                                 static_cast<const UInt8*>(profile), file, length, true, nullptr, 0,
                                                 nullptr, false, FOUR_CHAR_CODE("JPEG"));
  if (error != noErr && context) reportFileError(context, error, getNameStringOfFSRef(file), kReportToBatch);
  return error == noErr;
}

// Negative results are codes for mirrored pictures and not degrees, so do not calculate with them.
// Orientation 1, the -1 of readEXIFOrientationOfFile and values above 8 all give 0, which the
// caller takes as nothing to turn.
int losslessTurnForOrientation(std::int64_t orientation) {
  switch (orientation) {
    case 2: return -1;   // mirrored left to right
    case 3: return 180;
    case 4: return -2;   // mirrored top to bottom
    case 5: return -4;   // transposed
    case 6: return 90;
    case 7: return -3;   // transverse
    case 8: return 270;
    default: return 0;
  }
}

// Treats files in three groups: raw or media, JPG, and the rest. Past the null check, only the
// turning step can make the result false; a failed template, profile or icon step leaves it as it
// is.
bool processDownloadedFile(ODBContextManager* context, const FSRef* file) {
  if (!file) return false;
  bool whole = true;
  const std::string extension = upperExtensionOfName(getNameStringOfFSRef(file));
  T_IPTCRecS* iptc = loadDownloadIPTCTemplate(context);
  Handle packet = nullptr;
  // Only these two groups have writers that take the packet. This function owns it and disposes of
  // it after the last use.
  if (iptc && (isRawOrMediaExtension(extension) || extension == "JPG")) {
    XMPMetaObject* xmp = makeEmptyXMPObject();
    storeIPTCRecordInXMP(&xmp, iptc, &packet);
    releaseXMPObject(&xmp);
  }
  // Each step's result is left to the next: a picture the writer refuses still gets
  // turned, its icon and its place in the list.
  if (isRawOrMediaExtension(extension)) {
    if (iptc) writeMetadataToFile(context, downloadFileType(extension), extension.c_str(), iptc, packet, 1, file);
  } else if (extension == "JPG") {
    if (iptc)
      insertMetadataIntoJPEGFile(context, nullptr, false, iptc, true, nullptr, file, 0, false, nullptr, 0, packet,
                                 true, FOUR_CHAR_CODE("JPEG"));
    if (standardUserDefaultFlag(context, "ODImageCaptureAddICC")) {
      const std::vector<char> profile = readImportProfile();
      if (!profile.empty()) embedICCProfileInJPEG(context, profile.data(), profile.size(), file);
    }
    if (standardUserDefaultFlag(context, "ODImageCaptureRotateAfterDownload")) {
      std::int64_t orientation = -1;
      readEXIFOrientationOfFile(&orientation, file);
      // Turned only where the turn keeps every pixel; a picture whose edge blocks the
      // turn would trim stays as it came, its orientation tag kept for the readers.
      if (const int angle = losslessTurnForOrientation(orientation)) {
        int width = 0, height = 0, components = 0, reserved = 0;
        // The sides are read before the turn, because the turn replaces the file. If they cannot
        // be read there is nothing to compare with, and a completed turn is then reported as
        // false.
        const bool known = readJPEGFileHeaderInfo(file, &width, &height, &components, &reserved);
        const OSErr turned = rotateJPEGFileLossless(context, file, angle, true);
        if (turned == noErr) {
          // The picture must be the camera's, turned: its sides exchanged or kept.
          const bool across = angle == 90 || angle == 270 || angle == -3 || angle == -4;
          int w = 0, h = 0;
          // A 3000 by 2000 picture with orientation 6 gets angle 90 and must now measure 2000 by
          // 3000; with orientation 3 it gets 180 and must still measure 3000 by 2000.
          whole = known && readJPEGFileHeaderInfo(file, &w, &h, &components, &reserved) &&
                  w == (across ? height : width) && h == (across ? width : height);
        } else if (turned != kLosslessTurnWouldTrim) {
          // The file stayed as it came (the turn replaces it only whole); still its tag.
          whole = known;
        }
      }
    }
  } else if (iptc) {
    writeIPTCResourcesToFile(context, iptc, true, true, file);
  }
  // Runs after the turn, so the callback sees the picture in its final position.
  if ((extension == "JPG" || extension == "TIF") && standardUserDefaultFlag(context, "ODImageCaptureAddIcon") &&
      downloadServices().createIconAndPreview)
    downloadServices().createIconAndPreview(context, file);
  // Recorded even when whole is false, so the file still takes part in the closing pass.
  rememberDownloadedFile(file);
  if (packet) DisposeHandle(packet);
  freeIPTCRecord(&iptc);
  return whole;
}

void rememberDownloadedFile(const FSRef* file) {
  const std::lock_guard guard(downloadLock());
  if (file && downloadList().size() < kMaximumDownloadedFiles) downloadList().push_back(POSIXPathOfFSRef(file));
}

std::vector<std::string> downloadedFiles() {
  const std::lock_guard guard(downloadLock());
  return downloadList();
}

bool openFilesWithApplication(const std::string& program, const std::vector<std::string>& paths) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return false;
  // The entries point into program and paths, which outlive the posix_spawn call. The program
  // itself comes first by convention, and the closing null marks the end of the array.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& p : paths) argv.push_back(const_cast<char*>(p.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The program starts with no signal blocked, whatever this thread blocks.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return false;
  // The program runs on its own; its end is collected so that it leaves no zombie, and a
  // failure is said.
  std::thread([pid, program] {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      std::fprintf(stderr, "[OD] The program %s ended with status %d\n", program.c_str(), WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      std::fprintf(stderr, "[OD] The program %s ended by signal %d\n", program.c_str(), WTERMSIG(status));
  }).detach();
  return true;
}

// Each step rewrites the list of paths, since sorting moves files, renaming changes their names,
// and the program needs the places that result. A file that no longer resolves drops out without
// stopping the others.
void finishCameraDownload(ODBContextManager* context, bool openWithProgram, const std::string& program) {
  std::vector<std::string> files;
  {
    const std::lock_guard guard(downloadLock());
    // Swapping empties the shared list in one step, so the slow file work below runs without the
    // lock, and files added meanwhile wait for the next pass.
    files.swap(downloadList());
  }
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  const std::int64_t kind = d ? d->integerForKey("ODImageCaptureDownloadKind") : 0;
  std::vector<std::string> finalPaths;
  const CameraDownloadServices services = downloadServices();
  for (const std::string& path : files) {
    FSRef ref{};
    if (FSRefFromPOSIXPath(path, &ref) != noErr) continue;
    if (services.setFileDatesFromCaptureDate) services.setFileDatesFromCaptureDate(context, &ref);
    // The sort moves the file: its new place is looked up by name afterwards.
    const std::string name = fs::path(path).filename().string();
    if (kind == 3) sortIntoDateFolders(context, &ref, 0);
    if (kind == 2) sortIntoExtensionFolder(context, &ref);
    std::string now = path;
    if (kind == 2 || kind == 3) {
      std::error_code ec;
      // Looks through the old folder and all below it for the first regular file of that name. If
      // none turns up, the old path stays.
      for (fs::recursive_directory_iterator it(fs::path(path).parent_path(), ec), end; !ec && it != end;
           it.increment(ec))
        if (it->path().filename() == name && it->is_regular_file(ec)) {
          now = it->path().string();
          break;
        }
    }
    finalPaths.push_back(now);
  }
  // The setting is loaded only when the option is on; if loading fails, the files keep their names
  // and finalPaths stays as it is.
  if (d && d->boolForKey("ODImageCaptureApplyRename") &&
      loadRenameSettingsFile(context, d->stringForKey("ODDownloadApplyRename"))) {
    std::vector<std::string> renamed;
    for (const std::string& path : finalPaths) {
      T_BatchFileRecS entry{};
      FSRef ref{};
      if (FSRefFromPOSIXPath(path, &ref) != noErr) continue;
      entry.kind = 0;
      getStr255(fs::path(path).filename().string(), entry.sourceName);
      getFSRefHFSName(&ref, &entry.uniName);
      entry.volume = getFSRefVolumeRefNum(&ref);
      entry.parentDirID = getFSRefParentDirID(&ref);
      UInt32 creation = 0, modification = 0;
      getFSRefDatesInSeconds(&ref, &creation, &modification);
      // A creation date of 0 counts as absent, and the modification date takes its place.
      entry.creationDate = creation ? creation : modification;
      const std::vector<std::string> failures = renameListedItems(context, &entry);
      (void)failures;  // the download goes on with the next file
      // The new name is read back from the entry; when it is empty the old path is kept.
      const std::string wanted = stringWithPascalString(entry.newName);
      renamed.push_back(wanted.empty() ? path : (fs::path(path).parent_path() / wanted).string());
    }
    finalPaths = renamed;
  }
  if (openWithProgram && !finalPaths.empty()) openFilesWithApplication(program, finalPaths);
}

}  // namespace od
