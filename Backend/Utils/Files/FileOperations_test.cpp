/*
 * Checks the file operations on real files: the file tests build a small tree in a TestFolder,
 * call an operation through references taken from it, then compare names, contents and error codes
 * with what must be left. Process-wide settings are changed for one test and put back, the XDG
 * variables and the move function by objects whose destructors restore them, the file services by
 * a call at the end of their test. The progress and folder walk callbacks get a list through their
 * void pointer and fill it for the test to compare. The test of immutable files skips itself where
 * the attribute can't be set.
 */
#include "Backend/Utils/Files/FileOperations.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <stdlib.h>
#include <unistd.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

using test::TestFolder;

/// Points $XDG_DATA_HOME and $XDG_CACHE_HOME into a test folder for one test.
struct ScopedXdg {
  std::string oldData, oldCache;
  // Kept beside the texts because an empty text can't tell a variable that was unset from one set
  // to nothing, and the two are restored differently.
  bool hadData, hadCache;
  explicit ScopedXdg(const std::string& root) {
    const char* d = getenv("XDG_DATA_HOME");
    const char* c = getenv("XDG_CACHE_HOME");
    hadData = d;
    hadCache = c;
    // Copied before the setenv calls below, since the text getenv points to may change once the
    // variable is set anew.
    if (d) oldData = d;
    if (c) oldCache = c;
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests in the process find the
  // earlier environment again.
  ~ScopedXdg() {
    hadData ? setenv("XDG_DATA_HOME", oldData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    hadCache ? setenv("XDG_CACHE_HOME", oldCache.c_str(), 1) : unsetenv("XDG_CACHE_HOME");
  }
};

// The context is the vector given to createProgressReporter, which therefore has to outlive the
// reporter.
void recordProgress(SInt16 value, void* context, const std::string*, UInt8*) {
  static_cast<std::vector<int>*>(context)->push_back(value);
}

// The system's own cause reaches the words a file's notice gives: only an input/output
// error is called one.
TEST(ErrnoCodes, EachCauseIsToldInItsOwnWords) {
  const std::pair<int, const char*> cases[] = {
      {EACCES, "privileges"},      {EROFS, "read-only"},          {ENOSPC, "volume is full"},
      {ENOENT, "can't be found"},  {ENOTDIR, "folder does not exist"}, {ENAMETOOLONG, "name is too long"},
      {EMFILE, "too many files"},  {ETXTBSY, "in use"},           {EISDIR, "not a regular file"},
      {ENXIO, "not a regular file"}, {EIO, "input/output error"}};
  for (const auto& [number, words] : cases) {
    const std::string text = fileErrorMessage(osErrFromErrno(number), "x.jpg");
    EXPECT_NE(text.find(words), std::string::npos) << std::strerror(number) << ": " << text;
    EXPECT_NE(text.find("x.jpg"), std::string::npos) << text;
    // EIO is the one case whose words may speak of input/output. For the others this catches a
    // number that falls through to ioErr, the answer for values without a closer code.
    if (number != EIO) {
      EXPECT_EQ(text.find("input/output"), std::string::npos) << std::strerror(number) << ": " << text;
    }
  }
}

TEST(CopyFileWithForks, ReportsHalfPercentagesForReadsAndWrites) {
  TestFolder t;
  // With a copy block of 102400 bytes this makes two full blocks and a rest of 45200, so both the
  // repeated and the short last step are run.
  std::string data(250000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  t.write("src/a.bin", data);
  std::filesystem::create_directories(t.at("dst"));
  t.write("dst/a.bin", "an older copy");
  std::vector<int> values;
  ProgressReporter* progress = createProgressReporter(recordProgress, &values);
  ODCopyOptions o{t.ref("src/a.bin"), t.ref("dst"), FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("BINA"), true, true, true,
                  progress, false};
  FSRef target;
  ASSERT_TRUE(copyFileWithForks(nullptr, nullptr, "a.bin", &target, data.size(), 0, &o));
  // Reading and writing a block count half each, against 2 * 250000 = 500000, rounded down: 102400
  // gives 20, 204800 gives 40, 307200 gives 61, 409600 gives 81, then the last read 454800 gives
  // 90 and its write 100.
  EXPECT_EQ(values, (std::vector<int>{20, 40, 61, 81, 90, 100}));
  EXPECT_EQ(t.read("dst/a.bin"), data);
  EXPECT_EQ(POSIXPathOfFSRef(&target), t.at("dst/a.bin"));
  finishProgressReporter(&progress);
  // Finishing sends one more value, 255, which lies outside the percentages and so can't be
  // mistaken for one.
  EXPECT_EQ(values.back(), 255);

  // Without overwrite an existing target that the batch engine skips stays as it is.
  t.write("dst/b.bin", "keep");
  t.write("src/b.bin", "other");
  o.source = t.ref("src/b.bin");
  o.overwrite = false;
  // The reporter was finished above, so the second copy runs without one.
  o.progressRecord = nullptr;
  // Skipping an existing target counts as success: a true result doesn't by itself mean that the
  // bytes were copied.
  EXPECT_TRUE(copyFileWithForks(nullptr, nullptr, "b.bin", &target, 5, 0, &o));
  EXPECT_EQ(t.read("dst/b.bin"), "keep");
}

TEST(Exchange, SwapsContentsAndKeepsEachNamesSettings) {
  TestFolder t;
  t.write("one", "first contents");
  t.write("two", "second");
  // The two modes must differ, otherwise the check below couldn't tell whether the permissions
  // stayed with the name or moved with the contents.
  chmod(t.at("one").c_str(), 0600);
  chmod(t.at("two").c_str(), 0644);
  FSRef a = t.ref("one"), b = t.ref("two");
  ASSERT_EQ(exchangeFSRefObjects(&a, &b), noErr);
  EXPECT_EQ(t.read("one"), "second");
  EXPECT_EQ(t.read("two"), "first contents");
  // The reference still leads to the name it was made for, though the contents behind that name
  // are now the other file's.
  EXPECT_EQ(POSIXPathOfFSRef(&a), t.at("one"));
  struct stat st;
  stat(t.at("one").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  FSRef folder = t.ref();
  EXPECT_EQ(exchangeFSRefObjects(&a, &folder), notAFileErr);
}

TEST(Trash, MovesUnderAFreeNameAndNeverDeletes) {
  TestFolder t;
  // Moves the home Trash to data/Trash inside the test folder, so the user's own Trash is not
  // touched. It has to be in place before moveFSRefToTrash looks for the Trash.
  ScopedXdg xdg(t.path);
  std::string longName = "a-name-of-thirty-eight-characters.jpeg";
  ASSERT_EQ(longName.size(), 38u);
  t.write("data/Trash/files/" + longName, "already trashed");
  t.write("data/Trash/info/" + longName + ".trashinfo", "[Trash Info]\n");
  t.write("work/" + longName, "new");
  FSRef item = t.ref("work/" + longName);
  ASSERT_EQ(moveFSRefToTrash(&item), noErr);
  // The name has 38 characters, more than 28, so it is cut to 27 before the number is added:
  // "a-name-of-thirty-eight-char 2". The extension is lost with the cut.
  std::string trashed = longName.substr(0, 27) + " 2";
  EXPECT_FALSE(t.exists("work/" + longName));
  EXPECT_EQ(t.read("data/Trash/files/" + trashed), "new");
  EXPECT_EQ(t.read("data/Trash/files/" + longName), "already trashed");
  std::string info = t.read("data/Trash/info/" + trashed + ".trashinfo");
  // The description has to hold the path the item came from, not its new name in the Trash. The
  // match ends at the date's key because the date differs from run to run.
  EXPECT_NE(info.find("[Trash Info]\nPath=" + t.at("work/" + longName) + "\nDeletionDate="), std::string::npos) << info;

}

TEST(DeleteFolder, RemovesLinksWithoutFollowingThem) {
  TestFolder t;
  t.write("outside/precious", "keep");
  t.write("tree/sub/file", "x");
  t.write("tree/locked", "x");
  // A read-only file must not stop the deletion: on POSIX systems removing a name needs write
  // permission on its folder, not on the file.
  chmod(t.at("tree/locked").c_str(), 0444);
  ASSERT_EQ(symlink(t.at("outside").c_str(), t.at("tree/sub/link").c_str()), 0);
  // A relative link is read from the folder it lies in, so from tree/sub this also leads to the
  // outside folder. Following either link would delete the precious file.
  ASSERT_EQ(symlink("../../outside", t.at("tree/sub/rel").c_str()), 0);
  FSRef tree = t.ref("tree"), file = t.ref("outside/precious");
  // Given a file instead of a folder, deleteFolder refuses and leaves it; the last check of the
  // test relies on that too.
  EXPECT_EQ(deleteFolder(&file), dirNFErr);
  ASSERT_EQ(deleteFolder(&tree), noErr);
  EXPECT_FALSE(t.exists("tree"));
  EXPECT_EQ(t.read("outside/precious"), "keep");
}

TEST(MoveIntoFolder, ReplacesOnlyWhenAsked) {
  TestFolder t;
  t.write("a/photo.jpg", "moving");
  t.write("b/photo.jpg", "resident");
  FSRef src = t.ref("a/photo.jpg"), dst = t.ref("b"), out{};
  // The refused move comes first, because the same two files are then used to show that the
  // refusal changed neither.
  EXPECT_EQ(moveObjectIntoFolder(&src, &dst, &out), dupFNErr);
  EXPECT_EQ(t.read("a/photo.jpg"), "moving");
  EXPECT_EQ(t.read("b/photo.jpg"), "resident");
  ASSERT_EQ(moveObjectIntoFolder(&src, &dst, &out, true), noErr);
  EXPECT_EQ(t.read("b/photo.jpg"), "moving");
  EXPECT_FALSE(t.exists("a/photo.jpg"));
  EXPECT_EQ(POSIXPathOfFSRef(&out), t.at("b/photo.jpg"));
  FSRef missing{};
  // The unchecked form makes a reference to a path where nothing lies, which is needed to reach
  // the missing-source answer of the move itself.
  FSRefFromPOSIXPathUnchecked(t.at("a/none"), &missing);
  EXPECT_EQ(moveObjectIntoFolder(&missing, &dst, nullptr), fnfErr);
}

// Every move within a volume answers "different volumes", so the road across file
// systems runs here on one.
struct AcrossVolumes {
  AcrossVolumes() {
    // The lambda captures nothing and so converts to the plain function pointer. The replacement
    // holds for the whole process until the destructor puts FSMoveObject back.
    setMoveObjectFunctionForTesting([](const FSRef*, const FSRef*, FSRef*) { return OSErr(diffVolErr); });
  }
  ~AcrossVolumes() { setMoveObjectFunctionForTesting(nullptr); }
};

std::vector<std::string> itemsUnder(const std::string& folder) {
  std::vector<std::string> items;
  // The iterator doesn't enter linked folders by default, so a link counts as one item. The folder
  // must be given without a closing slash, as the + 1 drops the slash after it.
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    items.push_back(e.path().string().substr(folder.size() + 1));
  // The iterator gives no fixed order, so the lists can be compared only once sorted.
  std::sort(items.begin(), items.end());
  return items;
}

TEST(MoveObjectIntoFolder, FoldersMoveAcrossVolumesWhole) {
  TestFolder t;
  AcrossVolumes across;
  t.write("outside.txt", "not ours");
  t.write("a/album/one.jpg", "first");
  t.write("a/album/sub/two.jpg", std::string(300000, 'x'));  // more than one copy block
  t.write("a/album/.hidden", "h");
  ASSERT_EQ(symlink(t.at("outside.txt").c_str(), t.at("a/album/link").c_str()), 0);
  std::filesystem::create_directory(t.at("b"));
  FSRef src = t.ref("a/album"), dst = t.ref("b"), out{};
  ASSERT_EQ(moveObjectIntoFolder(&src, &dst, &out), noErr);
  EXPECT_EQ(POSIXPathOfFSRef(&out), t.at("b/album"));
  EXPECT_FALSE(t.exists("a/album"));
  EXPECT_EQ(itemsUnder(t.at("b")), (std::vector<std::string>{"album", "album/.hidden", "album/link", "album/one.jpg",
                                                             "album/sub", "album/sub/two.jpg"}));
  EXPECT_EQ(t.read("b/album/one.jpg"), "first");
  EXPECT_EQ(t.read("b/album/sub/two.jpg"), std::string(300000, 'x'));
  EXPECT_TRUE(std::filesystem::is_symlink(t.at("b/album/link")));
  // The target text has to be carried over unchanged; a link that was followed would have become a
  // regular file holding "not ours".
  EXPECT_EQ(std::filesystem::read_symlink(t.at("b/album/link")), t.at("outside.txt"));
  EXPECT_EQ(t.read("outside.txt"), "not ours");

  // A file goes the same road.
  t.write("a/photo.jpg", "moving");
  src = t.ref("a/photo.jpg");
  ASSERT_EQ(moveObjectIntoFolder(&src, &dst, &out), noErr);
  EXPECT_EQ(t.read("b/photo.jpg"), "moving");
  EXPECT_FALSE(t.exists("a/photo.jpg"));
  // A taken name is kept unless replacing was asked for.
  t.write("a/photo.jpg", "second");
  EXPECT_EQ(moveObjectIntoFolder(&src, &dst, &out), dupFNErr);
  EXPECT_EQ(t.read("b/photo.jpg"), "moving");
  ASSERT_EQ(moveObjectIntoFolder(&src, &dst, &out, true), noErr);
  EXPECT_EQ(t.read("b/photo.jpg"), "second");
  // The source folder must be empty as well, which shows that no temporary or leftover item of the
  // replacing move stays there.
  EXPECT_EQ(itemsUnder(t.at("a")), std::vector<std::string>{});
}

// A folder that cannot be copied whole (here: it holds a pipe) is not moved: the
// source keeps everything and the destination gets nothing, not even a part.
TEST(MoveObjectIntoFolder, FailedCopyAcrossVolumesLeavesTheSource) {
  TestFolder t;
  AcrossVolumes across;
  t.write("a/album/one.jpg", "first");
  // In name order the pipe lies between the two files, so a copy going in that order has already
  // written one.jpg when it fails and has to take it away again.
  ASSERT_EQ(mkfifo(t.at("a/album/pipe").c_str(), 0600), 0);
  t.write("a/album/z.jpg", "last");
  std::filesystem::create_directory(t.at("b"));
  FSRef src = t.ref("a/album"), dst = t.ref("b"), out{};
  EXPECT_NE(moveObjectIntoFolder(&src, &dst, &out), noErr);
  EXPECT_EQ(itemsUnder(t.at("a")), (std::vector<std::string>{"album", "album/one.jpg", "album/pipe", "album/z.jpg"}));
  EXPECT_EQ(itemsUnder(t.at("b")), std::vector<std::string>{});
}

TEST(ResourceFork, DeletingItReportsTheResult) {
  TestFolder t;
  t.write("f", "data");
  FSRef f = t.ref("f");
  FSIORefNum fork;
  ASSERT_EQ(openResourceForkRaw(&f, fsWrPerm, &fork), noErr);
  UInt32 done;
  ASSERT_EQ(FSWriteFork(fork, fsAtMark, 0, 4, "rsrc", &done), noErr);
  FSCloseFork(fork);
  // The fork written through the reference lies in a file of its own beside the data, named with
  // "._" in front; the deletion must remove that file and leave the data.
  ASSERT_TRUE(t.exists("._f"));
  EXPECT_TRUE(deleteResourceForkOfFile(nullptr, &f));
  EXPECT_FALSE(t.exists("._f"));
  EXPECT_EQ(t.read("f"), "data");
  FSRef gone{};
  FSRefFromPOSIXPathUnchecked(t.at("gone"), &gone);
  // An item that can't be reached counts as a failure, not as a file without a fork.
  EXPECT_FALSE(deleteResourceForkOfFile(nullptr, &gone));
}

/// Sets or clears the immutable attribute; false where the file system or the user may
/// not.
bool setImmutable(const std::string& path, bool on) {
  // Opened for reading only, because an immutable file can't be opened for writing and the same
  // function has to clear the attribute again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that the others are kept. If that fails, done stays false
  // and the set call is skipped, as flags would then not hold the file's real value.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// An immutable file keeps its custom icon and its type: every change of its Finder
// information answers the refusal, and the removal's text says why.
TEST(ResourceFork, AnImmutableFileKeepsItsIconAndSaysSo) {
  TestFolder t;
  t.write("fixed.jpg", "data");
  FSRef f = t.ref("fixed.jpg");
  FileInfo fi{};
  ASSERT_EQ(getFSRefFinderInfo(&f, &fi), noErr);
  fi.fileType = FOUR_CHAR_CODE("JPEG");
  fi.finderFlags = UInt16(fi.finderFlags | kHasCustomIcon);
  ASSERT_EQ(setFSRefFinderInfo(&f, &fi), noErr);
  // The flag is read back instead of trusting noErr from the call above: without a stored icon
  // flag the checks below would prove nothing.
  if (!hasCustomIconFlag(&f)) GTEST_SKIP() << "needs Finder information kept in attributes";
  if (!setImmutable(t.at("fixed.jpg"), true)) GTEST_SKIP() << "needs the immutable attribute";
  struct Unfix {
    std::string path;
    // Declared after the test folder and so destroyed before it: an immutable file can't be
    // deleted, so the attribute has to be gone first, also when an ASSERT ends the test early.
    ~Unfix() { setImmutable(path, false); }
  } unfix{t.at("fixed.jpg")};
  EXPECT_FALSE(deleteResourceForkOfFile(nullptr, &f));
  EXPECT_TRUE(hasCustomIconFlag(&f));
  EXPECT_NE(resourceForkNotRemovedText(t.at("fixed.jpg")).find("it is immutable"), std::string::npos);
  // One that holds a resource fork keeps it, and says so too.
  t.write("forked.jpg", "data");
  const char fork[] = "resources";
  // Written straight as an extended attribute, so this covers a fork stored on the file itself,
  // where the test above had one in a separate "._" file. It must come before the attribute is
  // set, which would refuse it.
  ASSERT_EQ(setxattr(t.at("forked.jpg").c_str(), "user.com.apple.ResourceFork", fork, sizeof fork, 0), 0);
  ASSERT_TRUE(setImmutable(t.at("forked.jpg"), true));
  const Unfix unfixForked{t.at("forked.jpg")};
  FSRef forked = t.ref("forked.jpg");
  EXPECT_FALSE(deleteResourceForkOfFile(nullptr, &forked));
  // A null buffer of size 0 asks only for the length, here 10 with the closing zero byte; a
  // removed attribute would give -1.
  EXPECT_EQ(getxattr(t.at("forked.jpg").c_str(), "user.com.apple.ResourceFork", nullptr, 0), ssize_t(sizeof fork))
      << "the fork of an immutable file is gone";
  EXPECT_NE(changeFileTypeAndCreator(&f, FOUR_CHAR_CODE("ODth"), FOUR_CHAR_CODE("PNGf")), noErr);
  EXPECT_NE(setFinderLabel(3, &f), noErr);
  // Read anew from the file, so that the type compared is the stored one and not the value left in
  // fi from before.
  ASSERT_EQ(getFSRefFinderInfo(&f, &fi), noErr);
  EXPECT_EQ(fi.fileType, FOUR_CHAR_CODE("JPEG"));
  // Once it may change again, the icon goes.
  ASSERT_TRUE(setImmutable(t.at("fixed.jpg"), false));
  EXPECT_TRUE(deleteResourceForkOfFile(nullptr, &f));
  EXPECT_FALSE(hasCustomIconFlag(&f));
  EXPECT_EQ(t.read("fixed.jpg"), "data");
}

TEST(SupportFolders, LiveUnderTheXdgFolders) {
  TestFolder t;
  ScopedXdg xdg(t.path);
  struct Case {
    int kind;
    std::string expected;
  } cases[] = {{1, t.at("data/Ordalith")},         {2, t.at("data/Ordalith")},
               {3, t.at("data/Ordalith/Library")}, {9, t.at("data/Ordalith/Profiles")},
               {22, t.at("cache/Ordalith")},       {99, t.at("data/Ordalith/undefined SU string")}};
  for (const auto& c : cases) {
    std::string got = getSupportFolderURL(c.kind);
    EXPECT_EQ(got, std::filesystem::weakly_canonical(c.expected).string()) << c.kind;
    // The test makes none of these folders itself, so finding them shows that asking for a path
    // also creates it. An unknown kind such as 99 gets a folder too.
    EXPECT_TRUE(std::filesystem::is_directory(got)) << c.kind;
  }
  // A value that is not null and never used as a pointer: the check below then shows that the
  // failed read itself set the handle to null.
  Handle h = reinterpret_cast<Handle>(1);
  // A Pascal string: the first byte, 0x0B, is the length 11 of "no-such.dat".
  const unsigned char name[] = "\x0Bno-such.dat";
  EXPECT_NE(readResourcesFileIntoHandle(name, &h), noErr);
  EXPECT_EQ(h, nullptr);
}

struct Walk {
  std::vector<std::string> seen;
  std::string stopAt;
};

bool recordItem(bool, UInt32 level, const FSCatalogInfo* info, const FSRef*, const void* fsSpec,
                const HFSUniStr255* name, void* userData) {
  auto* walk = static_cast<Walk*>(userData);
  std::string n = name ? createCFStringFromHFSUniStr(name) : "?";
  // One entry is the level, "/" for a folder or a blank for anything else, and the name, such as
  // "2/b" or "3 c.txt". A "!" would betray an FSSpec record, which must stay null even when asked
  // for.
  walk->seen.push_back(std::to_string(level) + (info->nodeFlags & kFSNodeIsDirectoryMask ? "/" : " ") + n +
                       (fsSpec ? "!" : ""));
  // The item is recorded before the walk is stopped, so the stopping item is the last in the list.
  // An empty stopAt matches no name and lets the walk run to its end.
  return n == walk->stopAt;
}

TEST(IterateFolder, WalksDepthFirstToTheLevelAskedAndStopsWhenTold) {
  TestFolder t;
  t.write("a/b/c.txt", "c");
  t.write("a/d.txt", "d");
  t.write("z.txt", "z");
  ASSERT_EQ(symlink("a", t.at("link").c_str()), 0);  // never entered
  FSRef root = t.ref();
  struct Case {
    UInt32 maxLevels;
    const char* stopAt;
    std::vector<std::string> expected;
  } cases[] = {
      {0, "", {"1/a", "2/b", "3 c.txt", "2 d.txt", "1 link", "1 z.txt"}},
      {1, "", {"1/a", "1 link", "1 z.txt"}},
      {2, "", {"1/a", "2/b", "2 d.txt", "1 link", "1 z.txt"}},
      {0, "b", {"1/a", "2/b"}},
  };
  // With maxLevels 2, "a" at level 1 is entered but "b" at level 2 is not, so c.txt is missing; 0
  // sets no limit. A walk stopped by the callback still answers noErr.
  for (const Case& c : cases) {
    Walk walk{{}, c.stopAt};
    EXPECT_EQ(iterateFolder(&root, c.maxLevels, kFSCatInfoNone, true, true, recordItem, &walk), noErr);
    EXPECT_EQ(walk.seen, c.expected) << c.maxLevels << c.stopAt;
  }
  Walk walk;
  EXPECT_EQ(iterateFolder(&root, 0, kFSCatInfoNone, false, false, recordItem, &walk), noErr);
  EXPECT_EQ(walk.seen.front(), "1/?");
  EXPECT_EQ(iterateFolder(&root, 0, kFSCatInfoNone, false, false, nullptr, &walk), paramErr);
  FSRef file = t.ref("z.txt");
  EXPECT_EQ(iterateFolder(&file, 0, kFSCatInfoNone, false, false, recordItem, &walk), dirNFErr);
}

TEST(SupportFolders, HelperToolsLieInTheHelpersFolderOrOnTheSystem) {
  const std::string helpers = getHelpersFolderPath();
  ASSERT_FALSE(helpers.empty());
  EXPECT_EQ(helpers.substr(helpers.rfind('/')), "/Helpers");
  // "sh" is on every system; a made-up name falls back to the Helpers folder.
  EXPECT_EQ(getHelperToolPath("sh"), "/usr/bin/sh");
  EXPECT_EQ(getHelperToolPath("od-no-such-tool"), helpers + "/od-no-such-tool");
  for (const std::string& path : {getDcrawHelperPath(), getBpgencHelperPath()}) {
    // Holds whether or not the tools are installed: either the path lies in the Helpers folder or
    // it begins with /usr/bin/.
    EXPECT_TRUE(path == helpers + path.substr(path.rfind('/')) || path.rfind("/usr/bin/", 0) == 0) << path;
  }
}

ODBatchFileEntry listed(const TestFolder& t, const std::string& folder, const std::string& name, UInt64 size) {
  ODBatchFileEntry e{};
  FSRef dir = t.ref(folder);
  e.volume = getFSRefVolumeRefNum(&dir);
  getFolderDirID(&dir, &e.directoryID);
  // The length goes into the first byte and the characters follow without a closing zero, so a
  // name may have at most 255 bytes.
  e.name[0] = UInt8(name.size());
  std::memcpy(e.name + 1, name.data(), name.size());
  e.creator = FOUR_CHAR_CODE("ODLT");
  e.type = FOUR_CHAR_CODE("JPEG");
  e.dataSize = size;
  return e;
}

TEST(CopyListedFileFlat, NamesCopiesByTheNumberInTheirFolderPath) {
  struct NumberCase {
    const char* relative;
    long digits;
    const char* number;
  } numbers[] = {{"/Trip 12/a.jpg", 4, "0012"}, {"/Trip/a.jpg", 4, "0000"}, {"/2019-05/x", 0, "2019"},
                 {"/12345/x", 2, "12345"},      {"/", 3, "000"}};
  // The cases cover a number inside a name, a slash met before any digit (zeros only), a run ended
  // by "-" and a number longer than the padding, which is not cut: 12345 stays whole with 2 digits
  // asked for.
  for (const auto& c : numbers) EXPECT_EQ(flatCopyNumber(c.relative, c.digits), c.number) << c.relative;

  TestFolder t;
  t.write("Root/Trip 12/a.jpg", "aaa");
  t.write("Root/Trip/b.jpg", "bb");
  t.write("Root/Trip/empty.jpg", "");
  t.write("Out/0000_b.jpg", "taken");
  FileServices s;
  // These two services supply the middle text and the width of the number, so a.jpg in "Trip 12"
  // becomes "0012" + "_" + "a.jpg".
  s.copyFlatAddToName = [](ODBContextManager*) { return std::string("_"); };
  s.copyFlatDigits = [](ODBContextManager*) { return 4L; };
  installFileServices(s);
  FSRef root = t.ref("Root"), out = t.ref("Out"), copy;

  ODBatchFileEntry a = listed(t, "Root/Trip 12", "a.jpg", 3);
  ASSERT_TRUE(copyListedFileFlat(nullptr, &a, &copy, false, false, &root, &out));
  EXPECT_EQ(POSIXPathOfFSRef(&copy), t.at("Out/0012_a.jpg"));
  EXPECT_EQ(t.read("Out/0012_a.jpg"), "aaa");
  ASSERT_TRUE(copyListedFileFlat(nullptr, &a, &copy, false, false, nullptr, &out));
  EXPECT_EQ(t.read("Out/_a.jpg"), "aaa");  // no root: no number

  // A taken final name is never replaced: the copy keeps its temporary name.
  ODBatchFileEntry b = listed(t, "Root/Trip", "b.jpg", 2);
  ASSERT_TRUE(copyListedFileFlat(nullptr, &b, &copy, false, false, &root, &out));
  EXPECT_EQ(t.read("Out/0000_b.jpg"), "taken");
  // The temporary name isn't foretold; it is taken from the returned reference and made relative
  // to the test folder, as read expects.
  EXPECT_EQ(t.read(POSIXPathOfFSRef(&copy).substr(t.path.size() + 1)), "bb");

  // Nothing to copy: passed over unless empty files are wanted.
  ODBatchFileEntry empty = listed(t, "Root/Trip", "empty.jpg", 0);
  // The result is true although nothing is written, so only the folder's contents tell a skipped
  // file from a copied one.
  ASSERT_TRUE(copyListedFileFlat(nullptr, &empty, &copy, false, false, &root, &out));
  EXPECT_FALSE(t.exists("Out/0000_empty.jpg"));
  ASSERT_TRUE(copyListedFileFlat(nullptr, &empty, &copy, false, true, &root, &out));
  EXPECT_TRUE(t.exists("Out/0000_empty.jpg"));
  resetFileServices();
}

}  // namespace
}  // namespace od
