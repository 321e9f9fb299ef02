/*
 * Copies and moves real files in a scratch folder and checks the outcome on disk, partly with
 * tools such as cmp and getfattr that do not go through the code under test. The tests start from
 * a bare request made by the fixture and turn on only the options they are about. Two of them need
 * a second file system and use /dev/shm for it; they are skipped where it is missing.
 */
#include "Backend/BrowserCommands/FileCopying.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/BrowserCommands/JPEGFileCommands.h"
#include "Backend/BrowserCommands/FileComments.h"
#include "Backend/Formats/Intake/FileIntake.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Collects the percentages a copy reports and can raise the cancel byte on the way. Codes outside
// 0 to 100 are not percentages and are dropped. With cancelAfter = 1 the second value logged sets
// the byte; -1 leaves it alone.
struct ProgressLog {
  std::vector<int> values;
  int cancelAfter = -1;
  static void callback(SInt16 code, void* context, const std::string*, UInt8* cancel) {
    auto* log = static_cast<ProgressLog*>(context);
    if (code < 0 || code > 100) return;
    log->values.push_back(code);
    if (log->cancelAfter >= 0 && int(log->values.size()) > log->cancelAfter && cancel) *cancel = 1;
  }
};

class FileCopyingTest : public test::BrowserCommandsTest {
 protected:
  std::string bytesFile(const std::string& name, std::size_t size) {
    const std::string path = folder.file(name);
    std::string data(size, '\0');
    // The bytes depend only on their position, so two files of one size are equal and a size of 0
    // gives an empty file.
    for (std::size_t i = 0; i < size; ++i) data[i] = char((i * 7919) >> 3);
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  std::string subfolder(const std::string& name) {
    const std::string path = folder.file(name);
    fs::create_directories(path);
    return path;
  }
  FileCopyRequest request(const std::string& source, const std::string& destination, const std::string& name) {
    // Type, creator and all options keep their defaults here: no move, no resource fork, no
    // sidecars, no progress and no cancel byte.
    FileCopyRequest r;
    r.source = ref(source);
    r.destinationFolder = ref(destination);
    r.targetName = name;
    return r;
  }
  // cmp succeeds only on equal files, and only then does the echo run; for different files its own
  // output makes the comparison false.
  bool same(const std::string& a, const std::string& b) { return tool("cmp '" + a + "' '" + b + "' && echo same") == "same\n"; }
  std::time_t mtime(const std::string& path) {
    // Zeroed first, so a missing file gives time 0 and not a random value.
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
  }
};

TEST_F(FileCopyingTest, MoveKeepsDatesAndLabelAndTakesTheNewName) {
  const std::string source = bytesFile("move.bin", 5000);
  FSRef s = ref(source);
  ASSERT_EQ(setFinderLabel(3, &s), noErr);
  // A date years back cannot be matched by chance by a file written during the test.
  tool("touch -d '2001-02-03 04:05:06' '" + source + "'");
  const std::time_t before = mtime(source);
  const std::string to = subfolder("to");
  FileCopyRequest r = request(source, to, "move.bin");
  r.moveIfPossible = true;
  r.newName = "renamed.bin";
  FSRef out{};
  r.outRef = &out;
  ASSERT_TRUE(copyFileWithMetadata(context, r));
  // The missing source shows that the rename was taken, as a copy would have left it.
  EXPECT_FALSE(fs::exists(source));
  const std::string moved = to + "/renamed.bin";
  ASSERT_TRUE(fs::exists(moved));
  // The reference names the file after its last rename, not under the target name it had in
  // between.
  EXPECT_EQ(POSIXPathOfFSRef(&out), moved);
  EXPECT_EQ(mtime(moved), before);
  SInt64 label = 0;
  EXPECT_EQ(getFinderLabelOfFile(&label, ref(moved)), noErr);
  EXPECT_EQ(label, 3);
}

TEST_F(FileCopyingTest, CopyAcrossFileSystemsWithProgressToAHundred) {
  char shm[] = "/dev/shm/od-copy-XXXXXX";
  if (!fs::is_directory("/dev/shm") || !mkdtemp(shm)) GTEST_SKIP() << "no shared-memory file system";
  const std::string source = bytesFile("big.bin", 3 * kFileCopyBlockBytes + 17);
  // Three full blocks and one of 17 bytes, 307217 in all, so the short last block is covered as
  // well.
  FSRef s = ref(source);
  ASSERT_EQ(setFinderLabel(5, &s), noErr);
  ProgressLog log;
  ProgressReporter* reporter = createProgressReporter(&ProgressLog::callback, &log);
  SInt64 counter = 0;
  UInt8 cancel = 0;
  FileCopyRequest r = request(source, shm, "big.bin");
  r.moveIfPossible = true;
  r.byteCounter = &counter;
  // Twice the size, as each block counts once when read and once when written; the counter must
  // end exactly here.
  r.byteTotal = 2 * SInt64(fs::file_size(source));
  r.progress = reporter;
  r.cancel = &cancel;
  EXPECT_TRUE(copyFileWithMetadata(context, r));
  finishProgressReporter(&reporter);
  const std::string copy = std::string(shm) + "/big.bin";
  // The move was asked for, but across file systems it turns into a copy and the source stays.
  EXPECT_TRUE(fs::exists(source));
  EXPECT_TRUE(same(source, copy));
  ASSERT_FALSE(log.values.empty());
  EXPECT_EQ(log.values.back(), 100);
  EXPECT_EQ(counter, r.byteTotal);
  SInt64 label = 0;
  getFinderLabelOfFile(&label, ref(copy));
  EXPECT_EQ(label, 5);
  fs::remove_all(shm);
}

TEST_F(FileCopyingTest, CancelAndEmptySourceAndTheOldTarget) {
  const std::string to = subfolder("dest");
  std::ofstream(to + "/t.bin") << "old target";
  const std::string source = bytesFile("c.bin", 4 * kFileCopyBlockBytes);
  ProgressLog log;
  // The four-block file has a total of eight blocks, so the percentages run 12, 25, 37 and so on.
  // The second one logged raises the cancel byte, well before the end.
  log.cancelAfter = 1;
  ProgressReporter* reporter = createProgressReporter(&ProgressLog::callback, &log);
  SInt64 counter = 0;
  UInt8 cancel = 0;
  FileCopyRequest r = request(source, to, "t.bin");
  r.byteCounter = &counter;
  r.byteTotal = 8 * SInt64(kFileCopyBlockBytes);
  r.progress = reporter;
  r.cancel = &cancel;
  // A cancel is not an error, so the answer is true although no new file was made.
  EXPECT_TRUE(copyFileWithMetadata(context, r));
  finishProgressReporter(&reporter);
  EXPECT_EQ(cancel, 1);
  EXPECT_TRUE(tool("cat '" + to + "/t.bin'") == "old target");
  // Exactly one entry means that no temporary file stayed beside the old target.
  EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator()), 1);

  const std::string empty = bytesFile("empty.bin", 0);
  // This request has no cancel byte, so the one raised above does not matter. A source of 0 bytes
  // takes the separate path for empty files and still replaces the old target.
  FileCopyRequest e = request(empty, to, "t.bin");
  EXPECT_TRUE(copyFileWithMetadata(context, e));
  ASSERT_TRUE(fs::exists(to + "/t.bin"));
  EXPECT_EQ(fs::file_size(to + "/t.bin"), 0u);
}

// A volume that fills up half way through the copy (the largest file this process may
// write is two blocks): the copy and the move across file systems answer failure, no cut
// copy takes the target's name or lies beside it, the old target keeps its bytes, and the
// moved original stays where it was.
TEST_F(FileCopyingTest, AFullVolumeLeavesNoCutCopyAndKeepsTheOriginal) {
  char shm[] = "/dev/shm/od-full-XXXXXX";
  if (!fs::is_directory("/dev/shm") || !mkdtemp(shm)) GTEST_SKIP() << "no shared-memory file system";
  const std::string to = shm;
  const std::string source = bytesFile("photo.bin", 5 * kFileCopyBlockBytes + 17);
  const std::string kept = bytesFile("kept.bin", 100);
  struct stat a {}, b {};
  ASSERT_EQ(stat(source.c_str(), &a), 0);
  ASSERT_EQ(stat(to.c_str(), &b), 0);
  // On one file system the move would be a plain rename that writes no bytes, so the size limit
  // could not make it fail.
  if (a.st_dev == b.st_dev) {
    fs::remove_all(to);
    GTEST_SKIP() << "the scratch folder is on the shared-memory file system";
  }
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    // Puts the old target back for each pass, so the move starts from the same state as the copy.
    fs::copy_file(kept, to + "/photo.bin", fs::copy_options::overwrite_existing);
    FileCopyRequest r = request(source, to, "photo.bin");
    r.moveIfPossible = move;
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit drops, to 204800 bytes; the hard limit stays, so the old value can be
    // restored afterwards.
    const rlimit small{2 * kFileCopyBlockBytes, old.rlim_max};
    // Going over the limit sends SIGXFSZ, which ends the process by default. Once ignored, the
    // write fails with an error instead, which is what the copy has to handle.
    void (*const oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = copyFileWithMetadata(context, r);
    // Restored before the checks, because the limit applies to the whole process and is inherited
    // by the tools it starts.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(copied);
    EXPECT_TRUE(same(kept, to + "/photo.bin")) << "the old target was replaced by a cut copy";
    EXPECT_EQ(std::distance(fs::directory_iterator(to), fs::directory_iterator()), 1) << "a cut copy was left";
    ASSERT_TRUE(fs::exists(source)) << "the original went";
    EXPECT_EQ(fs::file_size(source), 5 * kFileCopyBlockBytes + 17);
  }
  fs::remove_all(to);
}

TEST_F(FileCopyingTest, ResourceForkTypeAndCommentGoAlong) {
  const std::string source = bytesFile("r.jpg", 100);
  ASSERT_EQ(writeTextResourceComment(context, "fork text", ref(source)), noErr);
  FSRef s = ref(source);
  writeFinderComment(&s, "desk", 4);
  // Switched on for the copy and off again right after it, so that later tests do not run with it.
  context->stdUserDefaults()->setBool(true, "ODSupportSpotlightComment");
  const std::string to = subfolder("r");
  FileCopyRequest r = request(source, to, "r.jpg");
  r.copyResourceFork = true;
  // Type and creator come from the request and not from the source, so the creator checked below
  // is the one set here.
  r.type = FOUR_CHAR_CODE("JPEG");
  r.creator = FOUR_CHAR_CODE("ODLT");
  EXPECT_TRUE(copyFileWithMetadata(context, r));
  context->stdUserDefaults()->setBool(false, "ODSupportSpotlightComment");
  EXPECT_EQ(readTextResourceComment(ref(to + "/r.jpg")), std::optional<std::string>("fork text"));
  // Reads the extended attribute directly, so the check does not depend on the code that wrote it.
  EXPECT_EQ(tool("getfattr --only-values -n user.xdg.comment '" + to + "/r.jpg' 2>/dev/null"), "desk");
  FileInfo info{};
  const FSRef copied = ref(to + "/r.jpg");
  ASSERT_EQ(getFSRefFinderInfo(&copied, &info), noErr);
  EXPECT_EQ(info.fileCreator, FOUR_CHAR_CODE("ODLT"));
}

TEST_F(FileCopyingTest, SortFolderNumbersAndSidecarsFollowTheNewName) {
  // The folder takes its name from the same label the copy compares with; any other name would
  // switch the numbering off.
  const std::string sort = subfolder(getGeneralLabel(953));
  std::ofstream(sort + "/0001 a.jpg") << "a";
  std::ofstream(sort + "/0012 b.jpg") << "b";
  // The folder with 0099 must not count: the highest numbered file is 0012, so the new one gets
  // 0013.
  fs::create_directory(sort + "/0099 folder");
  const std::string source = bytesFile("c.jpg", 10);
  ASSERT_TRUE(copyFileWithMetadata(context, request(source, sort, "c.jpg")));
  EXPECT_TRUE(fs::exists(sort + "/0013 c.jpg"));
  EXPECT_FALSE(fs::exists(sort + "/c.jpg"));

  const std::string raw = bytesFile("IMG.CR2", 50);
  bytesFile("IMG.THM", 20);
  bytesFile("IMG.xmp", 30);
  const std::string to = subfolder("side");
  // "holiday.jpg" has its extension replaced for the sidecars, while "plain" has none and gets one
  // added. The second pass can use IMG.CR2 as target name again because the first renamed its
  // copy.
  for (const char* name : {"holiday.jpg", "plain"}) {
    FileCopyRequest r = request(raw, to, "IMG.CR2");
    r.newName = name;
    r.sidecars = true;
    EXPECT_TRUE(copyFileWithMetadata(context, r));
  }
  for (const char* name : {"holiday.jpg", "holiday.thm", "holiday.xmp", "plain", "plain.thm", "plain.xmp"})
    EXPECT_TRUE(fs::exists(to + "/" + name)) << name;
  EXPECT_TRUE(same(to + "/holiday.thm", folder.file("IMG.THM")));
}

TEST_F(FileCopyingTest, UploadPathsOfASelection) {
  const std::string top = subfolder("pics");
  fs::create_directories(top + "/trip/day1");
  fs::create_directories(top + "/.hidden");
  std::ofstream(top + "/a.jpg") << "a";
  std::ofstream(top + "/trip/b.jpg") << "b";
  std::ofstream(top + "/.secret") << "s";
  const std::string single = bytesFile("single.jpg", 3);
  // Selected items keep their given order, and the contents of a folder are sorted. The empty day1
  // is listed too, the dot items and the missing path are not, and a single file appears by its
  // bare name.
  const std::vector<std::string> expected = {"pics/", "pics/a.jpg", "pics/trip/", "pics/trip/b.jpg",
                                             "pics/trip/day1/", "single.jpg"};
  EXPECT_EQ(collectUploadPaths({top, folder.file("missing.jpg"), single}), expected);
  // An empty selection gives false whether or not an upload handler is installed.
  EXPECT_FALSE(uploadFilesByFTP(context, {}));
}

}  // namespace
}  // namespace od
