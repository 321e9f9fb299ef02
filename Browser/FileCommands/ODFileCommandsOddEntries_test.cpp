// Every reader of a user's file and every per-file command, over a folder's entries that
// are no files of data: a named pipe (whose open waits for a writer for ever), a socket,
// a device (a node where the folder lets one be made, else a link to /dev/zero, which
// never ends) and a link that leads nowhere. Each must end at once; a run that waits is
// let go by the test (the pipe gets a writer) so that the next row still runs.
#include <fcntl.h>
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

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGFileGeometry.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/FileCommands/ODFileOperationHelper.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Platform/CarbonCore/PathKinds.h"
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

// Every per-file command's worker, as the File Operations window runs it over a
// selection: the list of workers is the helper's own, so a new one without a row fails.
// Each ends at once and leaves the entry as it is, writing nothing beside it either.
TEST_F(OddEntries, EveryFileCommandsWorkerEndsAtOnceAndWritesNothingThere) {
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
  ASSERT_TRUE(header) << "the helper's header is read for its list of workers";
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

// The workers that write metadata into the file itself meet files that are regular but
// do not read whole (a cut JPEG and TIFF, a text named .jpg, an empty file) as Rating
// does: each is left byte for byte and answered as not changed, so that the run names it;
// a sound photo is still written.
TEST_F(OddEntries, InFileMetadataWorkersLeaveAndNameFilesThatDoNotReadWhole) {
  if (!test::havePillow()) GTEST_SKIP() << "python3-pil";
  ASSERT_TRUE(test::runPython(dir.path(),
                              "import os, sys\nfrom PIL import Image\nfolder = sys.argv[1]\n"
                              "img = Image.new('RGB', (96, 64), (20, 120, 200))\n"
                              "img.save(os.path.join(folder, 'sound.jpg'), quality=90)\n"
                              "for name, options in (('cut.jpg', {}), ('cut_lzw.tif', {'compression': 'tiff_lzw'})):\n"
                              "    path = os.path.join(folder, name)\n"
                              "    img.save(path, **options)\n"
                              "    data = open(path, 'rb').read()\n"
                              "    open(path, 'wb').write(data[:len(data) // 2])\n"
                              "open(os.path.join(folder, 'letter.jpg'), 'w').write('Dear reader,\\n' * 50)\n"
                              "open(os.path.join(folder, 'empty.jpg'), 'w').close()\n",
                              test::shellQuoted(dir.path())));
  const std::vector<std::pair<const char*, ODFileCommandWorker>> workers = {
      {"setLabelForNewFile", &H::setLabelForNewFile},
      {"setRatingForNewFile", &H::setRatingForNewFile},
      {"setCopyFileNameToCaptionForNewFile", &H::setCopyFileNameToCaptionForNewFile},
      {"setCopyFileNameToHeadlineForNewFile", &H::setCopyFileNameToHeadlineForNewFile},
      {"setCopyTitleToCaptionForNewFile", &H::setCopyTitleToCaptionForNewFile},
      {"setAllIPTCDataToXMPForNewFile", &H::setAllIPTCDataToXMPForNewFile},
      {"setSyncEXIFtoXMPForNewFile", &H::setSyncEXIFtoXMPForNewFile},
  };
  for (const auto& [name, worker] : workers) {
    for (const char* file : {"cut.jpg", "cut_lzw.tif", "letter.jpg", "empty.jpg"}) {
      const std::string path = dir.file(file);
      const std::vector<std::uint8_t> before = test::readFileBytes(path);
      const ODCommandContext::Ptr context = ODCommandContext::withValue(2L);
      EXPECT_FALSE(worker(std::nullopt, path, *context)) << name << " answered " << file << " as changed";
      EXPECT_EQ(test::readFileBytes(path), before) << name << " wrote into " << file;
    }
    const ODCommandContext::Ptr context = ODCommandContext::withValue(2L);
    EXPECT_TRUE(worker(std::nullopt, dir.file("sound.jpg"), *context)) << name << " left the sound photo";
  }
}

}  // namespace
}  // namespace od
