/*
 * Exercises file naming, the temporary folder and the save path against the real file system, most
 * of it inside a TestFolder. Several tests change process-wide state (TMPDIR, HOME, the file-size
 * limit, the SIGXFSZ action, the installed file services), so they cannot run side by side in
 * threads of one process. The save tests follow the order createAndOpenSaveFile, FSWriteFork,
 * FSCloseFork and look at the target between the steps, because the close decides whether the new
 * bytes appear under the target name.
 */
#include "Backend/Utils/Files/SaveFiles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

using test::TestFolder;

TEST(TempNames, CountUpOncePerCallInTheirForm) {
  // The initialisers run from left to right, so a, b and c draw successive numbers. The checks
  // below are relative to the first one, since other tests in the process may have moved the
  // counter already.
  std::string a = makeTempFileName("jpg"), b = makeTempFileName(""), c = makeTempFileName("TMP");
  ASSERT_EQ(a.substr(0, 3), "od_");
  std::size_t used = 0;
  // stoul stops at the first non-digit and stores the count of characters it used. For
  // "od_7_tmp.jpg" that gives n = 7 and used = 1, so the rest starts at index 4 with "_tmp.jpg".
  unsigned long n = std::stoul(a.substr(3), &used);
  EXPECT_EQ(a.substr(3 + used), "_tmp.jpg");
  // An empty extension drops the dot as well.
  EXPECT_EQ(b, "od_" + std::to_string(n + 1) + "_tmp");
  EXPECT_EQ(c, "od_" + std::to_string(n + 2) + "_tmp.TMP");
  unsigned char p[64];
  makeTempFileNameStr63(p, "png");
  // The result is a Pascal string: p[0] holds the length and the text starts at p + 1 without a
  // closing zero. 64 bytes are the length byte plus at most 63 characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "od_" + std::to_string(n + 3) + "_tmp.png");
}

TEST(UniqueNames, NumberTakenNamesInEachStyle) {
  TestFolder t;
  for (auto* n : {"a.jpg", "a_2.jpg", "readme", "b.tif", "b_3.tif"}) t.write(n, "x");
  FSRef folder = t.ref();
  // With "a.jpg" and "a_2.jpg" taken, the next free number is 3. A name without an extension still
  // gets the dot once it is numbered ("readme_2."), and a free name comes back unchanged.
  struct Case {
    std::string name, expected;
  } cases[] = {{"a.jpg", "a_3.jpg"}, {"readme", "readme_2."}, {"free.png", "free.png"}};
  for (const auto& c : cases) EXPECT_EQ(makeUniqueFileNameInFolder(c.name, &folder), c.expected) << c.name;
  // This style puts a space before the number and starts at 1, so "a_2.jpg" does not count as a
  // taken number here, and a name without an extension gets no dot.
  EXPECT_EQ(makeUniqueFileURL(t.at("a.jpg")), t.at("a 1.jpg"));
  EXPECT_EQ(makeUniqueFilePath(t.at("readme")), t.at("readme 1"));
  EXPECT_EQ(makeUniqueFilePath(t.at("new.jpg")), t.at("new.jpg"));

  // The numbered form for an existing target starts at 3 and skips taken numbers.
  std::string name = "b.tif";
  bool found = false;
  HFSUniStr255 hfs{};
  // The call has two results: the numbered name goes into hfs, while name itself is replaced by a
  // temporary "Tmp_" name with the same extension. "b_3.tif" is taken, so the answer is 4, even
  // though "b_2.tif" is free.
  makeNumberedNameForExisting(&folder, &name, &found, &hfs);
  EXPECT_TRUE(found);
  EXPECT_EQ(createCFStringFromHFSUniStr(&hfs), "b_4.tif");
  EXPECT_EQ(name.substr(0, 4), "Tmp_");
  EXPECT_EQ(name.substr(name.size() - 4), ".tif");
  // The tick count, then a random part that keeps processes side by side apart.
  const std::size_t underscore = name.find_first_not_of("0123456789", 4);
  // For a name such as "Tmp_123_0a1b2c3d.tif" the underscore is at 7, the hex part runs from 8 to
  // 15 and the extension starts at 16, so 20 - 4 - 8 gives the 8 hex digits.
  EXPECT_GT(underscore, 4u);
  EXPECT_EQ(name.substr(underscore, 1), "_");
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", underscore + 1), name.size() - 4);
  EXPECT_EQ(name.size() - 4 - (underscore + 1), 8u);
  std::string missing = "none.tif";
  // Cleared because the call before set it to true; a name that is not in the folder must leave
  // both found and the name alone.
  found = false;
  makeNumberedNameForExisting(&folder, &missing, &found, &hfs);
  EXPECT_FALSE(found);
  EXPECT_EQ(missing, "none.tif");

  std::string g1 = makeGloballyUniqueName("x"), g2 = makeGloballyUniqueName("x");
  EXPECT_NE(g1, g2);
  EXPECT_EQ(g1.substr(g1.size() - 2), "_x");
}

TEST(TempFolder, IsPrivateAndTempFilesHoldTheirBytes) {
  std::string dir = makeTemporaryFolderPath();
  ASSERT_FALSE(dir.empty());
  // A second call must give the same folder, since the process keeps one and other code builds
  // paths from repeated calls.
  EXPECT_EQ(dir, makeTemporaryFolderPath());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  FSRef ref;
  ASSERT_EQ(writeDataToTempFile(nullptr, "hello", 5, "txt", &ref, 0), noErr);
  std::string path = POSIXPathOfFSRef(&ref);
  EXPECT_EQ(path.substr(0, dir.size()), dir);
  void* block = nullptr;
  UInt32 len = 0;
  ASSERT_EQ(readWholeDataFork(&ref, &block, &len), noErr);
  // The string is built from the returned length, so the check does not need a closing zero in the
  // block.
  EXPECT_EQ(std::string(static_cast<char*>(block), len), "hello");
  freeSizedBlock(&block);
  unlink(path.c_str());
}

// A run that ended without tidying up (killed) leaves its temporary folder behind; the
// next start sweeps it and keeps what is not such a folder: one of a run still going,
// one without an owner file, a link planted under the name.
TEST(TempFolder, FoldersOfEndedRunsAreSweptAndLiveOnesKept) {
  TestFolder base;
  const char* old = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv. Afterwards old serves only
  // to tell whether the variable was set.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", base.path.c_str(), 1);
  // A child makes its folder, puts a file in it, says where, then ends at once without
  // its exit handlers (as a killed run does) or waits to be killed.
  auto run = [](bool stayAlive, std::string* folder) {
    // The pipe carries the child's folder path and also makes the parent wait: its read returns
    // only when the child has written or has closed its end.
    int ready[2];
    if (pipe(ready) != 0) return pid_t(-1);
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string made = makeTemporaryFolderPath();
      FILE* f = std::fopen((made + "/Tmp_1.tif").c_str(), "wb");
      if (f) std::fclose(f);
      if (write(ready[1], made.c_str(), made.size()) < 0) _exit(1);
      close(ready[1]);
      if (stayAlive) pause();
      _exit(0);
    }
    // The parent must drop its own write end before reading. Otherwise a child that ended without
    // writing would leave the read waiting forever.
    close(ready[1]);
    char path[4096] = {};
    const ssize_t n = read(ready[0], path, sizeof path - 1);
    close(ready[0]);
    *folder = n > 0 ? std::string(path, std::size_t(n)) : std::string();
    return pid;
  };
  std::string ended, running;
  const pid_t endedPid = run(false, &ended);
  const pid_t runningPid = run(true, &running);
  ASSERT_GT(endedPid, 0);
  ASSERT_GT(runningPid, 0);
  // Until it is waited for, an ended child still occupies its process ID and would look like an
  // existing process.
  waitpid(endedPid, nullptr, 0);
  base.write("com.quenbright.ordalith9-older/keep.txt", "an older run's");
  const std::string elsewhere = base.at("elsewhere");
  base.write("elsewhere/.owner", "1\n");
  ASSERT_EQ(symlink(elsewhere.c_str(), base.at("com.quenbright.ordalith9-link").c_str()), 0);

  // Exactly one folder counts, that of the ended child; the running child, the folder without an
  // owner file and the link must add nothing.
  EXPECT_EQ(sweepAbandonedTemporaryFolders(), 1);
  struct stat st;
  EXPECT_NE(lstat(ended.c_str(), &st), 0) << ended;
  EXPECT_EQ(lstat((running + "/Tmp_1.tif").c_str(), &st), 0) << running;
  EXPECT_EQ(lstat(base.at("com.quenbright.ordalith9-older/keep.txt").c_str(), &st), 0);
  // Looks at the link's target rather than the link, since a sweep that followed the link would
  // have removed this file.
  EXPECT_EQ(lstat((elsewhere + "/.owner").c_str(), &st), 0);

  kill(runningPid, SIGKILL);
  waitpid(runningPid, nullptr, 0);
  // With the second child gone its folder is swept too. The count is 1 again because the first
  // folder no longer exists and the other two are still kept.
  EXPECT_EQ(sweepAbandonedTemporaryFolders(), 1);
  EXPECT_NE(lstat(running.c_str(), &st), 0);
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

// The rescue copies of a failed write go to new files only: what stands on the desktop
// under their names (the user's own file, a link to a file elsewhere) stays as it was.
TEST(SaveFile, FailedWriteRescueTakesFreeNamesOnTheDesktop) {
  TestFolder home;
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.path.c_str(), 1);
  home.write("Desktop/shot.png", "keep");
  home.write("elsewhere/secret.txt", "secret");
  // Writing through this link would change secret.txt, so the rescue has to treat the link's name
  // as taken.
  ASSERT_EQ(symlink(home.at("elsewhere/secret.txt").c_str(), home.at("Desktop/shot Original.png").c_str()), 0);
  saveFailedWriteDataToDesktop("write failed", -36, 3, 10, "shot.png", "OLD", 3, "NEW", 3);
  // The same name a second time has to step past the copies of the first call, so both the new and
  // the old bytes move on from number 1 to number 2.
  saveFailedWriteDataToDesktop("write failed", -36, 3, 10, "shot.png", "OLD2", 4, "NEW2", 4);
  setenv("HOME", oldHome.c_str(), 1);

  struct Case {
    const char* name;
    const char* bytes;
  };
  const Case cases[] = {{"Desktop/shot.png", "keep"},           {"elsewhere/secret.txt", "secret"},
                        {"Desktop/shot 1.png", "NEW"},          {"Desktop/shot Original 1.png", "OLD"},
                        {"Desktop/shot 2.png", "NEW2"},         {"Desktop/shot Original 2.png", "OLD2"}};
  for (const Case& c : cases) EXPECT_EQ(home.read(c.name), c.bytes) << c.name;
  struct stat st;
  // lstat examines the link itself; stat would follow it and report the regular file behind it.
  ASSERT_EQ(lstat(home.at("Desktop/shot Original.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SaveFile, ReplacesOnlyWhenTheNewBytesAreComplete) {
  TestFolder t;
  t.write("pic.jpg", "old contents");
  // An unusual mode, so that the check after the replacement can tell kept permissions from those
  // of a freshly made file.
  chmod(t.at("pic.jpg").c_str(), 0640);
  FSRef folder = t.ref();

  // A failing write (file-size limit) leaves the old file as it was.
  struct sigaction ignore{}, old{};
  // Writing past the file-size limit raises SIGXFSZ, which ends the process by default. Ignored,
  // it lets the write fail with an error instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  FSIORefNum fork;
  FSRef target;
  ASSERT_TRUE(createAndOpenSaveFile(nullptr, "pic.jpg", kApplicationCreator, FOUR_CHAR_CODE("JPEG"), &fork, false,
                                    &folder, 1, &target));
  struct rlimit small = saved;
  // Only the soft limit is lowered, because an unprivileged process may raise that again up to the
  // unchanged hard limit. With 4 bytes allowed, the write of 100 cannot complete.
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string big(100, 'n');
  UInt32 done = 0;
  OSErr w = FSWriteFork(fork, fsAtMark, 0, UInt32(big.size()), big.data(), &done);
  // Lifted before the first check, so that test output going to a file is not cut off as well.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_NE(w, noErr);
  // The close reports the failed write too, and must not put the partial bytes in place of the old
  // file.
  EXPECT_NE(FSCloseFork(fork), noErr);
  EXPECT_EQ(t.read("pic.jpg"), "old contents");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.path), {}), 1);  // no leftovers

  // A complete write replaces it, keeps its permissions and makes no "._" file.
  ASSERT_TRUE(createAndOpenSaveFile(nullptr, "pic.jpg", FOUR_CHAR_CODE("8BIM"), FOUR_CHAR_CODE("JPEG"), &fork, true,
                                    &folder, 1, &target));
  EXPECT_EQ(t.read("pic.jpg"), "old contents");  // not yet
  ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 3, "new", &done), noErr);
  // This is the step that puts the new bytes under the target name; until here a reader of
  // "pic.jpg" still got the old contents.
  ASSERT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(t.read("pic.jpg"), "new");
  struct stat st;
  stat(t.at("pic.jpg").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(t.exists("._pic.jpg"));
  FileInfo fi{};
  // fi starts zeroed, so a file type of 0 means that no type was stored and there is no creator to
  // compare.
  if (getFSRefFinderInfo(&target, &fi) == noErr && fi.fileType) {  // attributes may be refused
    EXPECT_EQ(fi.fileCreator, FOUR_CHAR_CODE("8BIM"));
  }
}

TEST(SaveFile, CreatorChoiceAppliesOnlyToTheApplicationsCreator) {
  TestFolder t;
  FSRef folder = t.ref();
  FileServices s;
  s.saveCreatorKind = [](ODBContextManager*) { return 3; };
  installFileServices(s);
  struct Case {
    const char* name;
    OSType requested, expected;
  } cases[] = {{"a", kApplicationCreator, FOUR_CHAR_CODE("????")}, {"b", FOUR_CHAR_CODE("prvw"), FOUR_CHAR_CODE("prvw")}};
  for (const auto& c : cases) {
    FSIORefNum fork;
    FSRef ref;
    ASSERT_TRUE(createAndOpenSaveFile(nullptr, c.name, c.requested, FOUR_CHAR_CODE("TEXT"), &fork, false, &folder, 0,
                                      &ref));
    FSCloseFork(fork);
    FileInfo fi{};
    if (getFSRefFinderInfo(&ref, &fi) == noErr && fi.fileType) {
      EXPECT_EQ(fi.fileCreator, c.expected) << c.name;
    }
  }
  // The installed services apply to the whole process, so later saves would otherwise still follow
  // the choice made here.
  resetFileServices();
}

TEST(SaveFile, NewFileNeverOverwritesAndReportsRealWrites) {
  TestFolder t;
  t.write("kept.txt", "mine");
  FSRef folder = t.ref();
  // An existing name is refused rather than numbered or replaced, and the caller learns of it only
  // through the false result.
  EXPECT_FALSE(writeDataToNewFile(nullptr, "kept.txt", "theirs", 6, &folder, 0, 0));
  EXPECT_EQ(t.read("kept.txt"), "mine");
  EXPECT_TRUE(writeDataToNewFile(nullptr, "new.txt", "theirs", 6, &folder, 0, 0));
  EXPECT_EQ(t.read("new.txt"), "theirs");
  EXPECT_FALSE(writeDataToNewFile(nullptr, "", "x", 1, &folder, 0, 0));
}

}  // namespace
}  // namespace od
