// Every reader of a user's file and every per-file command, over a folder's entries that
// are no files of data: a named pipe (whose open waits for a writer for ever), a socket,
// a device (a node where the folder lets one be made, else a link to /dev/zero, which
// never ends) and a link that leads nowhere. Each must end at once; a run that waits is
// let go by the test (the pipe gets a writer) so that the next row still runs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "Backend/BrowserCommands/IPTCDictionaries.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGFileGeometry.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using H = ODFileOperationHelper;

struct OddEntry {
  std::string kind;
  std::string path;
};

/// The odd entries made in the folder, each named .jpg as a photo would be.
std::vector<OddEntry> makeOddEntries(const test::ScratchFolder& dir) {
  std::vector<OddEntry> entries;
  const std::string fifo = dir.file("pipe.jpg");
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  entries.push_back({"named pipe", fifo});

  const std::string socketPath = dir.file("socket.jpg");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketPath.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      entries.push_back({"socket", socketPath});
    if (s >= 0) ::close(s);  // the socket file stays
  }

  const std::string device = dir.file("device.jpg");
  if (::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
    entries.push_back({"device", device});
  } else {
    EXPECT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    entries.push_back({"link to a device", device});
  }
  const std::string dangling = dir.file("dangling.jpg");
  EXPECT_EQ(::symlink(dir.file("gone.jpg").c_str(), dangling.c_str()), 0);
  entries.push_back({"dangling link", dangling});
  return entries;
}

/// Gives a reader waiting in the open of the pipe its writer (opened and closed at
/// once: the reader sees the end of the data).
void releasePipe(const std::string& fifo) {
  for (int i = 0; i < 50; ++i) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

/// Runs the call on a thread of its own while the main queue is served (a worker may
/// ask the main thread); false when it has not ended within the limit. A call that
/// waited is released through the pipe and, if it still does not end, left behind.
bool endsInTime(const std::function<void()>& call, const std::string& fifo,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread worker([call, done] {
    call();
    done->store(true);
  });
  const bool ended = test::pumpUntil([&] { return done->load(); }, limit);
  if (!ended) {
    releasePipe(fifo);
    if (!test::pumpUntil([&] { return done->load(); }, std::chrono::milliseconds(2000))) {
      worker.detach();  // reads a device without end: the process ends it
      return false;
    }
  }
  worker.join();
  return ended;
}

struct OddEntries : testsupport::CoreFixture {
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  test::ScriptedHost host;
};

// The browser's readers: what the previews, the thumbnails' badges, the preview pane
// and the map ask of every item of a folder.
TEST_F(OddEntries, TheBrowsersReadersRefuseThemAtOnce) {
  const std::vector<OddEntry> entries = makeOddEntries(dir);
  const std::string fifo = entries.front().path;
  struct Reader {
    const char* name;
    std::function<void(const std::string&)> read;
  };
  const std::vector<Reader> readers = {
      {"readRatingAndLabelFromPath", [](const std::string& p) { SInt32 r = 0, l = 0; readRatingAndLabelFromPath(p, &r, &l); }},
      {"readEXIFFromPath", [](const std::string& p) { EXIFStructRec* e = nullptr; readEXIFFromPath(p, &e); freeEXIFStruct(&e); }},
      {"readEXIFFromPath (movie)", [](const std::string& p) {
         const std::string movie = p + ".mov";
         if (::symlink(p.c_str(), movie.c_str()) != 0) return;
         EXIFStructRec* e = nullptr;
         readEXIFFromPath(movie, &e);
         freeEXIFStruct(&e);
         ::unlink(movie.c_str());
       }},
      {"getPathGPSPosition", [](const std::string& p) { double a = 0, b = 0; getPathGPSPosition(p, &a, &b); }},
      {"readJPEGFileGeometry", [](const std::string& p) { (void)readJPEGFileGeometry(p); }},
      {"readUserFileHead", [](const std::string& p) { (void)readUserFileHead(p, 1 << 16); }},
      {"ratingAtPath", [](const std::string& p) { (void)ODBrowserBridge::ratingAtPath(p); }},
      {"ratingAndXMPLabelAtPath", [](const std::string& p) { long l = 0; (void)ODBrowserBridge::ratingAndXMPLabelAtPath(p, &l); }},
      {"iptcKeywordsAtPath", [](const std::string& p) { (void)ODBrowserBridge::iptcKeywordsAtPath(p); }},
      {"getIptcInfoAtPath", [](const std::string& p) {
         long r = 0, u = 0;
         double a = 0, b = 0;
         std::string c, k, t, co, ci;
         ODBrowserBridge::getIptcInfoAtPath(p, &r, &c, &k, &t, &co, &ci, &u, &a, &b);
       }},
      {"browserEXIFData", [](const std::string& p) { (void)ODBrowserBridge::browserEXIFData(p); }},
      {"getImageWidthHeight", [](const std::string& p) { long w = 0, h = 0; ODBrowserBridge::getImageWidthHeight(p, &w, &h); }},
      {"browserCreateDataFromXMP", [](const std::string& p) { (void)ODBrowserBridge::browserCreateDataFromXMP(p); }},
      {"browserCreateDataFromEXIF", [](const std::string& p) { (void)ODBrowserBridge::browserCreateDataFromEXIF(p); }},
      {"doBrowserMarkPossibleHDR", [](const std::string& p) { (void)ODBrowserBridge::doBrowserMarkPossibleHDR({p, p}); }},
  };
  for (const Reader& reader : readers)
    for (const OddEntry& entry : entries)
      EXPECT_TRUE(endsInTime([&] { reader.read(entry.path); }, fifo)) << reader.name << " waits on a " << entry.kind;
}

// The keyword and copyright commands answer whether they wrote the file: one that is
// gone by the time its turn comes is not counted as changed (the run then names it).
TEST_F(OddEntries, KeywordAndCopyrightWorkersAnswerAFileTheyDidNotWrite) {
  const std::string gone = dir.file("gone.jpg");
  const std::vector<std::pair<const char*, ODFileCommandWorker>> workers = {
      {"setAddRemoveIPTCKeywordsActionForNewFile", &H::setAddRemoveIPTCKeywordsActionForNewFile},
      {"changeIPTCKeywordsForNewFile", &H::changeIPTCKeywordsForNewFile},
      {"setAddReplaceIPTCKeywordsActionForNewFile", &H::setAddReplaceIPTCKeywordsActionForNewFile},
      {"addIPTCCopyrightForNewFile", &H::addIPTCCopyrightForNewFile}};
  for (const auto& [name, worker] : workers) {
    const ODCommandContext::Ptr context = ODCommandContext::make();
    context->set("keyword", std::string("sea"));
    context->set("shouldAdd", true);
    context->set("ODRemovedKeywords", std::vector<std::string>{});
    context->set("ODAddedKeywords", std::vector<std::string>{"sea"});
    context->set("oldKeyword", std::string("sea"));
    context->set("newKeyword", std::string("lake"));
    context->set("ODAddedCopyright", std::string("me"));
    EXPECT_FALSE(worker(std::nullopt, gone, *context)) << name;
  }
}

/// Every per-file command's worker by name: the list is the helper's own (its header),
/// so a new worker without a row fails.
std::vector<std::pair<const char*, ODFileCommandWorker>> everyWorker() {
  const std::vector<std::pair<const char*, ODFileCommandWorker>> workers = {
    {"setLabelForNewFile", &H::setLabelForNewFile},
    {"setRatingForNewFile", &H::setRatingForNewFile},
    {"setToggleLockUnlockAction", &H::setToggleLockUnlockAction},
    {"setAddImageAsFolderIconForNewFile", &H::setAddImageAsFolderIconForNewFile},
    {"setMakePreviewForNewFile", &H::setMakePreviewForNewFile},
    {"setMarkPossibleHDRForNewFile", &H::setMarkPossibleHDRForNewFile},
    {"setMakePreview90DegreeForNewFile", &H::setMakePreview90DegreeForNewFile},
    {"setMakePreview270DegreeForNewFile", &H::setMakePreview270DegreeForNewFile},
    {"setHuskerForNewFile", &H::setHuskerForNewFile},
    {"setChangeTypeCreatorForNewFile", &H::setChangeTypeCreatorForNewFile},
    {"setEditCommentForNewFile", &H::setEditCommentForNewFile},
    {"setInsertProfileForNewFile", &H::setInsertProfileForNewFile},
    {"setRotateJPEGDependingOnEXIFOrientationForNewFile", &H::setRotateJPEGDependingOnEXIFOrientationForNewFile},
    {"setCorrectOrientationTagsActionForNewFile", &H::setCorrectOrientationTagsActionForNewFile},
    {"setChangeOrientationValueForNewFile", &H::setChangeOrientationValueForNewFile},
    {"setRebuildEXIFPreviewForNewFile", &H::setRebuildEXIFPreviewForNewFile},
    {"setRemoveJPEGEXIFPreviewForNewFile", &H::setRemoveJPEGEXIFPreviewForNewFile},
    {"changeEXIFDataForNewFile", &H::changeEXIFDataForNewFile},
    {"setEditAddEXIFDataForNewFile", &H::setEditAddEXIFDataForNewFile},
    {"setEXIFForNewFile", &H::setEXIFForNewFile},
    {"setDeleteHostSoftwareForNewFile", &H::setDeleteHostSoftwareForNewFile},
    {"setDeleteEXIFEntriesForNewFile", &H::setDeleteEXIFEntriesForNewFile},
    {"setRemoveMakerNoteCommentForNewFile", &H::setRemoveMakerNoteCommentForNewFile},
    {"setExportEXIFForNewFile", &H::setExportEXIFForNewFile},
    {"setSyncEXIFtoXMPForNewFile", &H::setSyncEXIFtoXMPForNewFile},
    {"setPasteEXIFForNewFile", &H::setPasteEXIFForNewFile},
    {"setIPTCDataForNewFile", &H::setIPTCDataForNewFile},
    {"setAllIPTCDataToXMPForNewFile", &H::setAllIPTCDataToXMPForNewFile},
    {"setConvertJPEGComToIPTCForNewFile", &H::setConvertJPEGComToIPTCForNewFile},
    {"setConvertJPEGIPTCToCOMForNewFile", &H::setConvertJPEGIPTCToCOMForNewFile},
    {"setCopyHeadlineToTitleForNewFile", &H::setCopyHeadlineToTitleForNewFile},
    {"setCopyTitleToCaptionForNewFile", &H::setCopyTitleToCaptionForNewFile},
    {"setCopyFileNameToObjectnameForNewFile", &H::setCopyFileNameToObjectnameForNewFile},
    {"setCopyFileNameToCaptionForNewFile", &H::setCopyFileNameToCaptionForNewFile},
    {"setCopyFileNameToEndOfCaptionForNewFile", &H::setCopyFileNameToEndOfCaptionForNewFile},
    {"setCopyFileNameToReferenceForNewFile", &H::setCopyFileNameToReferenceForNewFile},
    {"setCopyFileNameToHeadlineForNewFile", &H::setCopyFileNameToHeadlineForNewFile},
    {"setCopyReferenceToFileNameForNewFile", &H::setCopyReferenceToFileNameForNewFile},
    {"setCopyEXIFDateToIPTCForNewFile", &H::setCopyEXIFDateToIPTCForNewFile},
    {"setCopyIPTCDateToEXIFDateForNewFile", &H::setCopyIPTCDateToEXIFDateForNewFile},
    {"setCopyXMPCreateDateToEXIFDateForNewFile", &H::setCopyXMPCreateDateToEXIFDateForNewFile},
    {"setCopyMicrosoftTagsToIPTCForNewFile", &H::setCopyMicrosoftTagsToIPTCForNewFile},
    {"setCopySpotlightCommentToCaptionForNewFile", &H::setCopySpotlightCommentToCaptionForNewFile},
    {"setCopySpotlightCommentToKeywordsForNewFile", &H::setCopySpotlightCommentToKeywordsForNewFile},
    {"setCopyPanasonicLocationAction", &H::setCopyPanasonicLocationAction},
    {"setCopyEXIFTagsToCaptionAction", &H::setCopyEXIFTagsToCaptionAction},
    {"setFindReplaceIPTCForNewFile", &H::setFindReplaceIPTCForNewFile},
    {"setAddRemoveIPTCKeywordsActionForNewFile", &H::setAddRemoveIPTCKeywordsActionForNewFile},
    {"changeIPTCKeywordsForNewFile", &H::changeIPTCKeywordsForNewFile},
    {"setAddReplaceIPTCKeywordsActionForNewFile", &H::setAddReplaceIPTCKeywordsActionForNewFile},
    {"addIPTCCopyrightForNewFile", &H::addIPTCCopyrightForNewFile},
    {"setPasteIPTCForNewFile", &H::setPasteIPTCForNewFile},
    {"setCreateXMPSidecarFileForNewFile", &H::setCreateXMPSidecarFileForNewFile},
    {"setCopyXMPSidecarFileIntoRAW", &H::setCopyXMPSidecarFileIntoRAW},
    {"setCopyXMPSidecarFileIntoJPGTIFPNG", &H::setCopyXMPSidecarFileIntoJPGTIFPNG},
    {"setRebuildMetadataForNewFile", &H::setRebuildMetadataForNewFile},
    {"setInsertDESCRIPTIONIntoCaptionForNewFile", &H::setInsertDESCRIPTIONIntoCaptionForNewFile},
    {"setChangeJPEGResolutionForNewFile", &H::setChangeJPEGResolutionForNewFile},
    {"setExtractJPGFromRawForNewFile", &H::setExtractJPGFromRawForNewFile},
    {"setFixLengthOfRecoveredJPEGsForNewFile", &H::setFixLengthOfRecoveredJPEGsForNewFile},
    {"setRemoveJPEGMetadataForNewFile", &H::setRemoveJPEGMetadataForNewFile},
    {"setGPSNewFile", &H::setGPSNewFile},
    {"createKLMFileForPath", &H::createKLMFileForPath},
    {"setCreationToModDateForNewFile", &H::setCreationToModDateForNewFile},
    {"setModToCreationDateForNewFile", &H::setModToCreationDateForNewFile},
    {"setFileDateForNewFile", &H::setFileDateForNewFile},
    {"setShiftFileDateActionForNewFile", &H::setShiftFileDateActionForNewFile},
    {"setChangeFolderDateActionForNewFile", &H::setChangeFolderDateActionForNewFile},
    {"setJPEGFileDateDependingOnEXIFForNewFile", &H::setJPEGFileDateDependingOnEXIFForNewFile},
    {"setJPEGCreationFileDateDependingOnEXIFForNewFile", &H::setJPEGCreationFileDateDependingOnEXIFForNewFile},
    {"setEXIFToCreationDateForNewFile", &H::setEXIFToCreationDateForNewFile},
    {"setChangeEXIFDateForNewFile", &H::setChangeEXIFDateForNewFile},
    {"setEXIFDateForNewFile", &H::setEXIFDateForNewFile},
    {"setEXIFDateFromFileNameForNewFile", &H::setEXIFDateFromFileNameForNewFile},
    {"setEXIFDateFromGPSDateForNewFile", &H::setEXIFDateFromGPSDateForNewFile},
    {"addKeywordsToFinderTagsForNewFile", &H::addKeywordsToFinderTagsForNewFile},
    {"addFinderTagsToKeywordsForNewFile", &H::addFinderTagsToKeywordsForNewFile},
    {"rotateWithKindForNewFile", &H::rotateWithKindForNewFile},
    {"addOrEditGPSPositionForNewFile", &H::addOrEditGPSPositionForNewFile},
  };
  std::ifstream header(std::string(OD_SOURCE_DIR) + "/Browser/FileCommands/ODFileOperationHelper.h");
  EXPECT_TRUE(header) << "the helper's header is read for its list of workers";
  std::stringstream text;
  text << header.rdbuf();
  const std::string declarations = text.str();
  const std::regex declaration(R"(static bool (\w+)\(const std::optional<std::string>& newFile)");
  std::set<std::string> declared, tabled;
  for (auto it = std::sregex_iterator(declarations.begin(), declarations.end(), declaration); it != std::sregex_iterator(); ++it)
    declared.insert((*it)[1].str());
  for (const auto& row : workers) tabled.insert(row.first);
  for (const std::string& name : declared) EXPECT_TRUE(tabled.count(name)) << name << " has no row";
  for (const std::string& name : tabled) EXPECT_TRUE(declared.count(name)) << name << " is no longer declared";
  return workers;
}

// Every per-file command's worker, as the File Operations window runs it over a
// selection: the list of workers is the helper's own, so a new one without a row fails.
// Each ends at once and leaves the entry as it is, writing nothing beside it either.
TEST_F(OddEntries, EveryFileCommandsWorkerEndsAtOnceAndWritesNothingThere) {
  const std::vector<std::pair<const char*, ODFileCommandWorker>> workers = everyWorker();

  const std::vector<OddEntry> entries = makeOddEntries(dir);
  const std::string fifo = entries.front().path;
  // What the folder holds, entry by entry: its kind, and where a link leads. A command
  // never replaces an entry that is no file of data, nor writes a file beside it.
  const auto folderState = [&] {
    std::map<std::string, std::string> state;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(dir.path(), ec)) {
      struct stat st {};
      const std::string path = item.path().string();
      if (::lstat(path.c_str(), &st) != 0) continue;
      std::string what = std::to_string(st.st_mode & S_IFMT) + ":" + std::to_string(st.st_ino);
      if (S_ISLNK(st.st_mode)) what += ">" + std::filesystem::read_symlink(item.path(), ec).string();
      state[item.path().filename().string()] = what;
    }
    return state;
  };
  const std::set<std::string> ownAttributes = {"setToggleLockUnlockAction", "setModToCreationDateForNewFile"};
  int waited = 0, tried = 0, failing = 0;
  for (const auto& row : workers) {
    const ODFileCommandWorker worker = row.second;
    for (const OddEntry& entry : entries) {
      const ODCommandContext::Ptr context = ODCommandContext::make();
      const std::string path = entry.path;
      const auto before = folderState();
      auto answer = std::make_shared<std::atomic<int>>(-1);
      const bool ended =
          endsInTime([worker, context, path, answer] { *answer = worker(std::nullopt, path, *context) ? 1 : 0; }, fifo);
      EXPECT_TRUE(ended) << row.first << " waits on a " << entry.kind;
      // A worker that left the entry says so, so that the run names it; those that
      // change the entry's own attributes (its label, its lock, its dates) may change
      // them whatever its kind.
      if (ended && !ownAttributes.count(row.first)) {
        EXPECT_EQ(answer->load(), 0) << row.first << " answered a " << entry.kind << " as changed";
      }
      const auto after = folderState();
      EXPECT_EQ(after, before) << row.first << " changed the folder of a " << entry.kind;
      ++tried;
      failing += ended && after == before && (answer->load() == 0 || ownAttributes.count(row.first)) ? 0 : 1;
      // A run left waiting may hold what the next ones need: a few are enough to tell.
      if (!ended) {
        ASSERT_LT(++waited, 4);
      }
    }
  }
  std::printf("per-file commands x odd entries: %zu commands, %d tried, %d failing\n", workers.size(), tried, failing);
}

/// The helper's per-file workers, by name, as its header declares them: a table built
/// from it meets every worker there is, and a new one without a row fails.
std::set<std::string> declaredWorkers() {
  std::ifstream header(std::string(OD_SOURCE_DIR) + "/Browser/FileCommands/ODFileOperationHelper.h");
  std::stringstream text;
  text << header.rdbuf();
  const std::string declarations = text.str();
  const std::regex declaration(R"(static bool (\w+)\(const std::optional<std::string>& newFile)");
  std::set<std::string> declared;
  for (auto it = std::sregex_iterator(declarations.begin(), declarations.end(), declaration); it != std::sregex_iterator(); ++it)
    declared.insert((*it)[1].str());
  return declared;
}

// Every worker the helper declares that writes into the file itself, by its row; a
// declared worker with no row here, nor among those that write elsewhere, fails.
std::vector<std::pair<std::string, ODFileCommandWorker>> inFileMetadataWorkers() {
  // The workers that write nothing into the file, each with what it does instead.
  const std::map<std::string, const char*> elsewhere = {
      {"setToggleLockUnlockAction", "changes the entry's own permission"},
      {"setChangeTypeCreatorForNewFile", "changes the entry's own type and creator attributes"},
      {"setHuskerForNewFile", "removes the resource fork kept beside the file"},
      {"addKeywordsToFinderTagsForNewFile", "writes the file's tags attribute"},
      {"setCreationToModDateForNewFile", "sets the file system's dates of any file"},
      {"setModToCreationDateForNewFile", "sets the file system's dates of any file"},
      {"setFileDateForNewFile", "sets the file system's dates of any file"},
      {"setShiftFileDateActionForNewFile", "sets the file system's dates of any file"},
      {"setChangeFolderDateActionForNewFile", "sets the file system's dates of any file"},
      {"setJPEGCreationFileDateDependingOnEXIFForNewFile", "changes nothing: the birth time cannot be set"},
      {"setAddImageAsFolderIconForNewFile", "makes its folder's icon only of a whole picture (SelectionConsumers)"},
      {"setMakePreviewForNewFile", "makes a preview only of a whole picture (SelectionConsumers)"},
      {"setMakePreview90DegreeForNewFile", "makes a preview only of a whole picture (SelectionConsumers)"},
      {"setMakePreview270DegreeForNewFile", "makes a preview only of a whole picture (SelectionConsumers)"},
      {"rotateWithKindForNewFile", "turns only a whole picture (SelectionConsumers)"},
      {"setRotateJPEGDependingOnEXIFOrientationForNewFile", "turns only a whole picture (SelectionConsumers)"},
      {"setMarkPossibleHDRForNewFile", "reads the exposures; labels the members through the label's rule"},
      {"setExportEXIFForNewFile", "reads the EXIF into the text file the user named"},
      {"createKLMFileForPath", "writes the GPS position into a KML file of its own"},
      {"setCreateXMPSidecarFileForNewFile", "writes the file's metadata into its sidecar"},
      {"setExtractJPGFromRawForNewFile", "writes the raw file's preview beside it and names what it found none in"},
      {"setFixLengthOfRecoveredJPEGsForNewFile", "writes a repaired copy beside the file and names what it made none of"},
      {"setCopyReferenceToFileNameForNewFile", "renames the file; writes nothing into it"},
  };
  const std::map<std::string, ODFileCommandWorker> byName = {
#define OD_ROW(w) {#w, &H::w}
      OD_ROW(setLabelForNewFile), OD_ROW(setRatingForNewFile), OD_ROW(setEditCommentForNewFile),
      OD_ROW(setInsertProfileForNewFile), OD_ROW(setCorrectOrientationTagsActionForNewFile),
      OD_ROW(setChangeOrientationValueForNewFile), OD_ROW(setRebuildEXIFPreviewForNewFile),
      OD_ROW(setRemoveJPEGEXIFPreviewForNewFile), OD_ROW(changeEXIFDataForNewFile), OD_ROW(setEditAddEXIFDataForNewFile),
      OD_ROW(setEXIFForNewFile), OD_ROW(setDeleteHostSoftwareForNewFile), OD_ROW(setDeleteEXIFEntriesForNewFile),
      OD_ROW(setRemoveMakerNoteCommentForNewFile), OD_ROW(setSyncEXIFtoXMPForNewFile), OD_ROW(setPasteEXIFForNewFile),
      OD_ROW(setIPTCDataForNewFile), OD_ROW(setAllIPTCDataToXMPForNewFile), OD_ROW(setConvertJPEGComToIPTCForNewFile),
      OD_ROW(setConvertJPEGIPTCToCOMForNewFile), OD_ROW(setCopyHeadlineToTitleForNewFile),
      OD_ROW(setCopyTitleToCaptionForNewFile), OD_ROW(setCopyFileNameToObjectnameForNewFile),
      OD_ROW(setCopyFileNameToCaptionForNewFile), OD_ROW(setCopyFileNameToEndOfCaptionForNewFile),
      OD_ROW(setCopyFileNameToReferenceForNewFile), OD_ROW(setCopyFileNameToHeadlineForNewFile),
      OD_ROW(setCopyEXIFDateToIPTCForNewFile), OD_ROW(setCopyIPTCDateToEXIFDateForNewFile),
      OD_ROW(setCopyXMPCreateDateToEXIFDateForNewFile), OD_ROW(setCopyMicrosoftTagsToIPTCForNewFile),
      OD_ROW(setCopySpotlightCommentToCaptionForNewFile), OD_ROW(setCopySpotlightCommentToKeywordsForNewFile),
      OD_ROW(setCopyPanasonicLocationAction), OD_ROW(setCopyEXIFTagsToCaptionAction), OD_ROW(setFindReplaceIPTCForNewFile),
      OD_ROW(setAddRemoveIPTCKeywordsActionForNewFile), OD_ROW(changeIPTCKeywordsForNewFile),
      OD_ROW(setAddReplaceIPTCKeywordsActionForNewFile), OD_ROW(addIPTCCopyrightForNewFile), OD_ROW(setPasteIPTCForNewFile),
      OD_ROW(setCopyXMPSidecarFileIntoRAW), OD_ROW(setCopyXMPSidecarFileIntoJPGTIFPNG), OD_ROW(setRebuildMetadataForNewFile),
      OD_ROW(setInsertDESCRIPTIONIntoCaptionForNewFile), OD_ROW(setChangeJPEGResolutionForNewFile),
      OD_ROW(setRemoveJPEGMetadataForNewFile), OD_ROW(setGPSNewFile), OD_ROW(setJPEGFileDateDependingOnEXIFForNewFile),
      OD_ROW(setEXIFToCreationDateForNewFile), OD_ROW(setChangeEXIFDateForNewFile), OD_ROW(setEXIFDateForNewFile),
      OD_ROW(setEXIFDateFromFileNameForNewFile), OD_ROW(setEXIFDateFromGPSDateForNewFile),
      OD_ROW(addFinderTagsToKeywordsForNewFile), OD_ROW(addOrEditGPSPositionForNewFile),
#undef OD_ROW
  };
  std::vector<std::pair<std::string, ODFileCommandWorker>> rows;
  for (const std::string& name : declaredWorkers()) {
    if (elsewhere.count(name)) continue;
    const auto row = byName.find(name);
    if (row == byName.end())
      ADD_FAILURE() << name << " has no row: does it write into the file, or what does it do instead?";
    else
      rows.emplace_back(name, row->second);
  }
  return rows;
}

// Every worker of the Metadata, Image and Dates menus that writes into a file (its
// metadata, its profile, or dates read from its EXIF) meets the files of a selection that
// are regular but do not read whole, or cannot be written, as Rating does: a cut baseline
// and progressive JPEG, a cut LZW TIFF, a cut PNG, a PNG of full length with flipped bytes,
// a text and an empty file named .jpg, a photo nobody may read. Each has its XMP sidecar
// and an EXIF date where it had one, so that a worker without the rule would find work to
// do. Each file is left byte for byte with its dates, nothing is made beside it (no `._`
// file), and the worker answers it as not changed, so that the run names it; a sound
// photo is still written by the rows that know how.
TEST_F(OddEntries, InFileMetadataWorkersLeaveAndNameFilesThatDoNotReadWhole) {
  if (!test::havePillow()) GTEST_SKIP() << "python3-pil";
  const test::WithoutPermissionOverride asUser;
  ASSERT_TRUE(test::runPython(dir.path(),
                              "import os, sys\nfrom PIL import Image\nfolder = sys.argv[1]\n"
                              "img = Image.frombytes('RGB', (96, 64), bytes((i * 7919) % 251 for i in range(96 * 64 * 3)))\n"
                              "exif = Image.Exif()\nexif[306] = '2021:05:06 07:08:09'\n"
                              "img.save(os.path.join(folder, 'sound.jpg'), quality=90, exif=exif)\n"
                              "for name, options in (('cut.jpg', {'exif': exif}),\n"
                              "                      ('cut_prog.jpg', {'exif': exif, 'progressive': True}),\n"
                              "                      ('cut_lzw.tif', {'compression': 'tiff_lzw'}), ('cut.png', {})):\n"
                              "    path = os.path.join(folder, name)\n"
                              "    img.save(path, **options)\n"
                              "    data = open(path, 'rb').read()\n"
                              "    open(path, 'wb').write(data[:len(data) // 2])\n"
                              "path = os.path.join(folder, 'flipped.png')\n"
                              "img.save(path)\n"
                              "data = bytearray(open(path, 'rb').read())\n"
                              "for i in range(len(data) // 2, len(data) // 2 + 40): data[i] ^= 0xFF\n"
                              "open(path, 'wb').write(bytes(data))\n"
                              "open(os.path.join(folder, 'letter.jpg'), 'w').write('Dear reader,\\n' * 50)\n"
                              "open(os.path.join(folder, 'empty.jpg'), 'w').close()\n"
                              "img.save(os.path.join(folder, 'unread.jpg'), quality=90, exif=exif)\n"
                              "os.chmod(os.path.join(folder, 'unread.jpg'), 0)\n"
                              "packet = ('<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">'\n"
                              "          '<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">'\n"
                              "          '<dc:subject><rdf:Bag><rdf:li>sidekw</rdf:li></rdf:Bag></dc:subject>'\n"
                              "          '</rdf:Description></rdf:RDF></x:xmpmeta>')\n"
                              "for name in ('sound', 'cut', 'cut_prog', 'cut_lzw', 'flipped', 'letter', 'empty', 'unread'):\n"
                              "    open(os.path.join(folder, name + '.xmp'), 'w').write(packet)\n",
                              test::shellQuoted(dir.path())));
  const std::vector<std::pair<std::string, ODFileCommandWorker>> intoFile = inFileMetadataWorkers();
  ASSERT_GT(intoFile.size(), 40u) << "the helper's header was read";
  // What the folder holds: each entry's bytes and modification time.
  const auto folderState = [&] {
    std::map<std::string, std::string> state;
    for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
      struct stat st {};
      const std::string path = item.path().string();
      if (::lstat(path.c_str(), &st) != 0) continue;
      const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
      state[item.path().filename().string()] = std::to_string(st.st_mtim.tv_sec) + "." +
                                               std::to_string(st.st_mtim.tv_nsec) + ":" +
                                               std::string(bytes.begin(), bytes.end());
    }
    return state;
  };
  const char* const refused[] = {"cut.jpg", "cut_prog.jpg", "cut_lzw.tif", "cut.png",
                                 "flipped.png", "letter.jpg", "empty.jpg", "unread.jpg"};
  int tried = 0, failing = 0;
  for (const auto& [name, worker] : intoFile) {
    for (const char* file : refused) {
      const ODCommandContext::Ptr context = ODCommandContext::withValue(2L);
      const auto before = folderState();
      const bool answered = worker(std::nullopt, dir.file(file), *context);
      const auto after = folderState();
      EXPECT_FALSE(answered) << name << " answered " << file << " as changed";
      EXPECT_EQ(after, before) << name << " wrote into or beside " << file;
      ++tried;
      failing += answered || after != before ? 1 : 0;
    }
  }
  std::printf("in-file workers x files that do not read whole: %zu workers, %d tried, %d failing\n", intoFile.size(),
              tried, failing);
  for (const ODFileCommandWorker worker : {&H::setLabelForNewFile, &H::setRatingForNewFile,
                                           &H::setCopyFileNameToCaptionForNewFile, &H::setCopyFileNameToHeadlineForNewFile,
                                           &H::setSyncEXIFtoXMPForNewFile, &H::setCopyXMPSidecarFileIntoJPGTIFPNG,
                                           &H::setJPEGFileDateDependingOnEXIFForNewFile}) {
    const ODCommandContext::Ptr context = ODCommandContext::withValue(2L);
    EXPECT_TRUE(worker(std::nullopt, dir.file("sound.jpg"), *context)) << "a worker left the sound photo";
  }
}

// Fix Length of Recovered JPEGs makes a repaired copy of a JPEG with bytes behind its
// picture; every other file it met is named in the run's notice with why it made none
// (a sound photo needs none; a cut JPEG or a text named .jpg cannot be repaired).
TEST_F(OddEntries, LengthRepairNamesEachFileItMadeNoCopyOf) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string sound = dir.file("sound.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 320x240 plasma:fractal -quality 90 'jpeg:" + sound + "'"));
  const std::vector<std::uint8_t> picture = test::readFileBytes(sound);
  std::vector<std::uint8_t> recovered = picture, cut = picture;
  recovered.resize(picture.size() + 8192, 0);
  cut.resize(picture.size() / 2);
  ASSERT_TRUE(test::writeFileBytes(dir.file("recovered.jpg"), recovered));
  ASSERT_TRUE(test::writeFileBytes(dir.file("cut.jpg"), cut));
  std::ofstream(dir.file("letter.jpg")) << std::string(4000, 'x');
  const struct {
    const char* file;
    const char* said;  // in the notice; null for a file that got its copy
  } cases[] = {{"recovered.jpg", nullptr},
               {"sound.jpg", "sound.jpg holds nothing behind its picture's end"},
               {"cut.jpg", "cut.jpg is cut short"},
               {"letter.jpg", "letter.jpg is no JPEG whose picture reads to its end"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ODCommandContext::Ptr context = H::withLeftOutNotice(nullptr);
    const std::vector<std::uint8_t> before = test::readFileBytes(dir.file(c.file));
    const bool answered = H::setFixLengthOfRecoveredJPEGsForNewFile(std::nullopt, dir.file(c.file), *context);
    const std::string notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")->take();
    EXPECT_EQ(test::readFileBytes(dir.file(c.file)), before);
    const std::string copy = dir.file(std::filesystem::path(c.file).stem().string() + "(fix).jpg");
    if (!c.said) {
      EXPECT_TRUE(answered);
      EXPECT_EQ(notice, "");
      const std::vector<std::uint8_t> made = test::readFileBytes(copy);
      EXPECT_TRUE(made.size() >= 2 && made.size() < recovered.size() - 4096 && made[made.size() - 2] == 0xFF &&
                  made.back() == 0xD9)
          << made.size();
    } else {
      EXPECT_FALSE(answered);
      EXPECT_NE(notice.find(c.said), std::string::npos) << notice;
      EXPECT_FALSE(std::filesystem::exists(copy));
    }
  }
}

// Remove Software Tag and Remove Maker Note on a photo that holds none of what they take
// out: the file keeps its bytes, inode and date, and the run's notice names it as having
// nothing to remove. A photo that holds the entries loses them and nothing else, and the
// notice is silent.
TEST_F(OddEntries, RemovalWorkersLeaveAPhotoWithNothingToRemoveUntouched) {
  if (!test::haveTool("exiftool") || !test::haveTool("convert")) GTEST_SKIP() << "exiftool, ImageMagick";
  // One photo with EXIF but none of the entries, one without EXIF at all.
  const std::string plain = dir.file("plain.jpg"), bare = dir.file("bare.jpg"), tagged = dir.file("tagged.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 96x64 gradient:teal-orange -quality 90 -strip '" + bare + "'"));
  const std::vector<std::uint8_t> bareBytes = test::readFileBytes(bare);
  ASSERT_TRUE(test::writeFileBytes(plain, bareBytes));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Make=Maker "
                               "-EXIF:DateTimeOriginal='2021:05:06 07:08:09' '" + plain + "'"));
  const std::vector<std::uint8_t> plainBytes = test::readFileBytes(plain);
  ASSERT_TRUE(test::writeFileBytes(tagged, plainBytes));
  const std::string makerNote = dir.file("note.bin");
  // A Canon maker note (a directory in the EXIF's byte order) of one entry, the serial number.
  ASSERT_TRUE(test::writeFileBytes(makerNote, {0, 1, 0, 0x0C, 0, 4, 0, 0, 0, 1, 0, 0, 0x30, 0x39, 0, 0, 0, 0}));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Software=Editor -EXIF:HostComputer=Box "
                               "-EXIF:Artist=Someone -EXIF:UserComment=Hello -EXIF:Make=Canon '-EXIF:MakerNotes<=" + makerNote +
                               "' '" + tagged + "'"));
  const std::vector<std::uint8_t> taggedBytes = test::readFileBytes(tagged);
  const std::vector<std::string> kept = {"EXIF:Artist", "EXIF:UserComment"};
  const struct {
    const char* name;
    ODFileCommandWorker worker;
    std::vector<std::string> tags;  // what the photo with entries must lose; it keeps the artist and comment
  } cases[] = {{"Remove Software Tag", &H::setDeleteHostSoftwareForNewFile, {"EXIF:Software", "EXIF:HostComputer"}},
               {"Remove Maker Note", &H::setRemoveMakerNoteCommentForNewFile, {"Canon:SerialNumber"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ODCommandContext::Ptr context = H::withLeftOutNotice(nullptr);
    std::string notice;
    for (const auto& [path, bytes] : {std::pair{plain, plainBytes}, std::pair{bare, bareBytes}}) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(test::writeFileBytes(path, bytes));
      const struct timespec old[2] = {{978307200, 0}, {978307200, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
      struct stat before {}, after {};
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      EXPECT_FALSE(c.worker(std::nullopt, path, *context));
      notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")->take();
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(test::readFileBytes(path), bytes);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_sec, 978307200);
      EXPECT_NE(notice.find(std::filesystem::path(path).filename().string() + " held nothing to remove"),
                std::string::npos)
          << notice;
    }

    ASSERT_TRUE(test::writeFileBytes(tagged, taggedBytes));
    EXPECT_TRUE(c.worker(std::nullopt, tagged, *context));
    notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")->take();
    EXPECT_EQ(notice, "");
    EXPECT_EQ(test::exifToolValues(tagged, c.tags), std::vector<std::string>(c.tags.size()));
    EXPECT_EQ(test::exifToolValues(tagged, kept), (std::vector<std::string>{"Someone", "Hello"}));
  }
}

// A whole photo a command has nothing to do to is left byte for byte and named in the
// command's notice with its own reason, never passed over as done.
TEST_F(OddEntries, WorkersWithNothingToDoNameThePhotoTheyLeft) {
  if (!test::haveTool("exiftool") || !test::haveTool("convert")) GTEST_SKIP() << "exiftool, ImageMagick";
  const std::string bare = dir.file("bare.jpg"), tiff = dir.file("plain.tif");
  ASSERT_TRUE(test::runCommand("convert -size 96x64 gradient:teal-orange -quality 90 -strip '" + bare + "'"));
  ASSERT_TRUE(test::runCommand("convert -size 96x64 gradient:teal-orange -strip '" + tiff + "'"));
  const struct {
    const char* name;
    ODFileCommandWorker worker;
    std::string path;
    const char* reason;
  } cases[] = {
      {"Rotate JPEG by EXIF Orientation", &H::setRotateJPEGDependingOnEXIFOrientationForNewFile, bare,
       "needed no turn"},
      {"Rotate JPEG by EXIF Orientation", &H::setRotateJPEGDependingOnEXIFOrientationForNewFile, tiff, "is no JPEG"},
      {"Remove EXIF Preview", &H::setRemoveJPEGEXIFPreviewForNewFile, tiff, "holds no EXIF preview"},
      {"Synchronize EXIF to XMP", &H::setSyncEXIFtoXMPForNewFile, bare, "holds no EXIF"},
      {"Remove JPEG Metadata", &H::setRemoveJPEGMetadataForNewFile, tiff, "held none of the metadata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + c.path);
    const ODCommandContext::Ptr context = H::withLeftOutNotice(nullptr);
    for (const char* key : {"removeEXIF", "removeICC", "removeComment", "removeEOI"}) context->set(key, true);
    const std::vector<std::uint8_t> bytes = test::readFileBytes(c.path);
    EXPECT_FALSE(c.worker(std::nullopt, c.path, *context));
    const std::string notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")->take();
    EXPECT_EQ(test::readFileBytes(c.path), bytes);
    EXPECT_NE(notice.find(std::filesystem::path(c.path).filename().string() + " " + c.reason), std::string::npos)
        << notice;
  }
  // A photo that holds a preview still loses it, without a word.
  const std::string previewed = dir.file("previewed.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 640x480 gradient:teal-orange -quality 90 -strip '" + previewed + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -EXIF:Make=Maker '-ThumbnailImage<=" + bare + "' '" +
                               previewed + "'"));
  ASSERT_NE(test::exifToolValues(previewed, {"EXIF:ThumbnailLength"}), std::vector<std::string>{""});
  const ODCommandContext::Ptr context = H::withLeftOutNotice(nullptr);
  EXPECT_TRUE(H::setRemoveJPEGEXIFPreviewForNewFile(std::nullopt, previewed, *context));
  EXPECT_EQ(context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")->take(), "");
  EXPECT_EQ(test::exifToolValues(previewed, {"EXIF:ThumbnailLength"}), std::vector<std::string>{""});
}

// A sound photo another program holds (flock) while a worker of the Metadata, Image and
// Dates menus runs on it: nothing is written under the holder, and a worker that had
// something to write answers that it did not, so the run names the photo. The photo holds
// what each copy copies (headline, title, caption, dates in EXIF, IPTC and XMP, a comment,
// Windows texts, an orientation), with a sidecar and a description file naming it.
TEST_F(OddEntries, InFileMetadataWorkersAnswerFailureForAPhotoAnotherProgramHolds) {
  if (!test::haveTool("exiftool") || !test::haveTool("convert")) GTEST_SKIP() << "exiftool, ImageMagick";
  const std::string photo = dir.file("held.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 96x64 gradient:teal-orange -quality 90 '" + photo + "'"));
  ASSERT_TRUE(test::runCommand(
      "exiftool -q -overwrite_original -n -IFD0:Orientation=6 -EXIF:DateTimeOriginal='2021:05:06 07:08:09' "
      "-EXIF:CreateDate='2021:05:06 07:08:09' -EXIF:XPTitle='Windows title' -EXIF:ImageDescription='A description' "
      "-IPTC:Headline='The headline' -IPTC:ObjectName='The title' -IPTC:Caption-Abstract='The caption' "
      "-IPTC:DateCreated=2020:01:02 -IPTC:Keywords=one -Comment='The comment' '" + photo + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-xmp:CreateDate='2019:03:04 05:06:07' '" + photo + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -o '" + dir.file("held.xmp") + "' -XMP-dc:Subject=sidekw '" + photo + "'"));
  {
    std::ofstream description(dir.file("DESCRIPT.ION"), std::ios::binary);
    description << "held.jpg A caption from the description file\r\n";
  }
  const std::vector<std::uint8_t> before = test::readFileBytes(photo);
  // Workers that find nothing to write in this photo with the values a plain run gives
  // them, each with why: they answer as done and leave the file as it is.
  const std::map<std::string, const char*> nothingToWrite = {
      {"setCopyPanasonicLocationAction", "the photo holds no Panasonic location"},
      {"setCopySpotlightCommentToCaptionForNewFile", "desktop comments are off by default"},
      {"setCopySpotlightCommentToKeywordsForNewFile", "desktop comments are off by default"},
      {"setCopyXMPSidecarFileIntoRAW", "the photo is no raw file"},
      {"setCopyEXIFTagsToCaptionAction", "an empty template writes nothing"},
      {"addFinderTagsToKeywordsForNewFile", "the photo has no tags attribute"},
      {"setLabelForNewFile", "a label is kept in the file's attributes unless labels go into XMP"},
      {"setJPEGFileDateDependingOnEXIFForNewFile", "sets the file system's dates; the bytes are not written"},
  };
  // What Paste EXIF pastes: the EXIF of another camera's photo.
  const std::string donor = dir.file("donor.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:gray '" + donor + "' && exiftool -q -overwrite_original "
                               "-EXIF:Model='Donor camera' '" + donor + "'"));
  FSRef donorRef{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(donor.c_str()), &donorRef, nullptr), noErr);
  const std::optional<MetadataData> pasted = createEXIFDataOfFile(donorRef);
  ASSERT_TRUE(pasted);
  int tried = 0, failing = 0;
  for (const auto& [name, worker] : inFileMetadataWorkers()) {
    const int held = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // The values the commands' dialogs give, one set for every worker.
    const ODCommandContext::Ptr context = ODCommandContext::withValue(2L);
    context->set("keyword", std::string("two"));
    context->set("shouldAdd", true);
    context->set("ODAddedKeywords", std::vector<std::string>{"three"});
    context->set("oldKeyword", std::string("one"));
    context->set("newKeyword", std::string("uno"));
    context->set("ODIPTCFind", std::string("caption"));
    context->set("ODIPTCReplace", std::string("legend"));
    context->set("ODEXIFMake", std::string("A maker"));
    context->set("jpegResolution", 150.0);
    context->set("orientation", 3L);
    context->set("EXIF Data", *pasted);
    // The run's worker thread waits for the holder a while; this one is answered at once,
    // as the holder keeps the photo longer than any wait.
    bool answered = false;
    std::thread run([&, w = worker] {
      FileEditLock::neverWaitOnThisThread();
      answered = w(std::nullopt, photo, *context);
    });
    run.join();
    const bool unchanged = test::readFileBytes(photo) == before;
    ::close(held);
    const bool mayAnswerDone = nothingToWrite.count(name) > 0;
    EXPECT_TRUE(unchanged) << name << " wrote into the photo another program held";
    EXPECT_TRUE(!answered || mayAnswerDone) << name << " answered a photo it could not write as changed";
    ++tried;
    failing += !unchanged || (answered && !mayAnswerDone) ? 1 : 0;
    if (!unchanged) {
      ASSERT_TRUE(test::writeFileBytes(photo, before));
    }
  }
  std::printf("in-file workers x a held photo: %d tried, %d failing\n", tried, failing);
}

// Paste EXIF into a photo it cannot write: one another program holds (flock) and a locked
// one keep their bytes, the worker answers that it did not write them, and the command's
// one notice names each with its reason.
TEST_F(OddEntries, PasteEXIFNamesAPhotoItCouldNotWrite) {
  if (!test::haveTool("exiftool") || !test::haveTool("convert")) GTEST_SKIP() << "exiftool, ImageMagick";
  const std::string donor = dir.file("donor.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:gray '" + donor + "' && exiftool -q -overwrite_original "
                               "-EXIF:Model='Donor camera' '" + donor + "'"));
  FSRef donorRef{};
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(donor.c_str()), &donorRef, nullptr), noErr);
  const std::optional<MetadataData> pasted = createEXIFDataOfFile(donorRef);
  ASSERT_TRUE(pasted);
  struct Case {
    const char* name;
    bool held, locked;
    const char* said;  // in the notice after the photo's name
  };
  const Case cases[] = {
      {"free.jpg", false, false, nullptr},
      {"held.jpg", true, false, " is in use by another program"},
      {"locked.jpg", false, true, " is locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string photo = dir.file(c.name);
    ASSERT_TRUE(test::runCommand("convert -size 64x48 gradient:teal-orange -quality 90 '" + photo + "'"));
    if (c.locked) {
      ASSERT_EQ(::chmod(photo.c_str(), 0444), 0);
    }
    const std::vector<std::uint8_t> before = test::readFileBytes(photo);
    const int held = c.held ? ::open(photo.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.held) {
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    const ODCommandContext::Ptr context = H::withLeftOutNotice(nullptr);
    context->set("EXIF Data", *pasted);
    bool answered = false;
    std::thread run([&] {
      FileEditLock::neverWaitOnThisThread();
      answered = H::setPasteEXIFForNewFile(std::nullopt, photo, *context);
    });
    run.join();
    if (held >= 0) ::close(held);
    const std::string notice = context->get<std::shared_ptr<ODLeftOutNotice>>("leftOut")->take();
    if (!c.said) {
      EXPECT_TRUE(answered);
      EXPECT_EQ(notice, "");
      EXPECT_EQ(test::captureCommand("exiftool -s3 -EXIF:Model '" + photo + "'"), "Donor camera\n");
      continue;
    }
    EXPECT_FALSE(answered) << "a photo it could not write answered as changed";
    EXPECT_EQ(test::readFileBytes(photo), before);
    // The name bare, or the path quoted.
    EXPECT_TRUE(std::regex_search(notice, std::regex(std::string(c.name) + "\"?" + c.said))) << notice;
  }
}

// Every per-file command's worker on a photo another program holds (flock), as a backup or
// sync tool holds it: the photo keeps its bytes and its dates (the file's own, where a
// command of the Dates menu sets them), and a worker that changes a photo nobody holds
// answers the held one as not changed, so that the run names it. A rename leaves the file
// itself as it was, under its new name.
TEST_F(OddEntries, EveryWorkerLeavesTheBytesAndDatesOfAPhotoAnotherProgramHolds) {
  if (!test::haveTool("exiftool") || !test::haveTool("convert")) GTEST_SKIP() << "exiftool, ImageMagick";
  const std::string photo = dir.file("held.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 96x64 gradient:teal-orange -quality 90 '" + photo + "'"));
  ASSERT_TRUE(test::runCommand(
      "exiftool -q -overwrite_original -n -IFD0:Orientation=6 -EXIF:DateTimeOriginal='2021:05:06 07:08:09' "
      "-EXIF:CreateDate='2021:05:06 07:08:09' -IPTC:Headline='The headline' -IPTC:ObjectName='The title' "
      "-IPTC:Keywords=one -IPTC:DateCreated=2020:01:02 '" + photo + "'"));
  const std::vector<std::uint8_t> original = test::readFileBytes(photo);
  // The photo as it was made, with a modification date long past, so that any date set shows.
  const auto remake = [&] {
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(dir.path(), ec))
      if (item.path().filename() != "DESCRIPT.ION") std::filesystem::remove_all(item.path(), ec);
    EXPECT_TRUE(test::writeFileBytes(photo, original));
    const struct timespec old[2] = {{978307200, 0}, {978307200, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, photo.c_str(), old, 0), 0);
    struct stat st {};
    EXPECT_EQ(::stat(photo.c_str(), &st), 0);
    return st.st_ino;
  };
  // The file (found by its inode, wherever a rename put it) still holds the photo's
  // bytes and its old modification date.
  const auto leftAsItWas = [&](ino_t inode) {
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(dir.path(), ec)) {
      struct stat st {};
      if (::lstat(item.path().c_str(), &st) != 0 || st.st_ino != inode) continue;
      return st.st_mtim.tv_sec == 978307200 && st.st_mtim.tv_nsec == 0 &&
             test::readFileBytes(item.path().string()) == original;
    }
    return false;
  };
  const auto context = [] {
    const ODCommandContext::Ptr made = ODCommandContext::withValue(2L);
    made->set("keyword", std::string("two"));
    made->set("shouldAdd", true);
    made->set("ODAddedKeywords", std::vector<std::string>{"three"});
    made->set("oldKeyword", std::string("one"));
    made->set("newKeyword", std::string("uno"));
    made->set("ODEXIFMake", std::string("A maker"));
    made->set("jpegResolution", 150.0);
    made->set("orientation", 3L);
    made->set("CreationDate", std::optional<Date>(dateFromSecondsSince1970(1500000000)));
    made->set("ModificationDate", std::optional<Date>(dateFromSecondsSince1970(1500000000)));
    return made;
  };
  int tried = 0, changers = 0, failing = 0;
  for (const auto& [name, worker] : everyWorker()) {
    // On a photo nobody holds: does the worker change it?
    const ino_t free = remake();
    (void)worker(std::nullopt, photo, *context());
    const bool changes = !leftAsItWas(free);
    // Held past the wait; this thread's run is answered at once.
    const ino_t inode = remake();
    const int held = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    bool answered = false;
    std::thread run([&, w = worker] {
      FileEditLock::neverWaitOnThisThread();
      answered = w(std::nullopt, photo, *context());
    });
    run.join();
    const bool kept = leftAsItWas(inode);
    ::close(held);
    EXPECT_TRUE(kept) << name << " changed the bytes or dates of the photo another program held";
    EXPECT_TRUE(!changes || !answered) << name << " answered the held photo as changed";
    ++tried;
    changers += changes ? 1 : 0;
    failing += kept && (!changes || !answered) ? 0 : 1;
  }
  EXPECT_GE(changers, 30) << "the photo gives the workers work";
  std::printf("every worker x a held photo: %d tried, %d change a free photo, %d failing\n", tried, changers,
              failing);
}

}  // namespace
}  // namespace od
