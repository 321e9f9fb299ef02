#include "Browser/FileSystemModel/ODFSFileOperation.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using test::ScriptedHost;
using test::namesIn;
using test::writeText;

/// A file of pseudo-random bytes (nothing a file system could leave out as a hole).
void writeRandomFile(const std::string& path, std::size_t size, std::uint64_t seed) {
  std::vector<std::uint64_t> block(1 << 17);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  for (std::size_t done = 0; done < size;) {
    for (auto& word : block) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      word = seed;
    }
    const std::size_t n = std::min(size - done, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(n));
    done += n;
  }
}

std::string attribute(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = lgetxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string() : std::string(value, std::size_t(n));
}

/// Every item below a folder with its kind, mode and modification time.
std::map<std::string, std::string> itemDetails(const std::string& root) {
  std::map<std::string, std::string> details;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    details[entry.path().lexically_relative(root).string()] =
        std::to_string(st.st_mode) + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return details;
}

TEST(CopyAndMove, NestedTreeArrivesWhole) {
  ScriptedHost host;
  ScratchFolder dir;
  const std::string tree = dir.file("src/tree");
  writeText(tree + "/a.txt", "alpha");
  writeRandomFile(tree + "/sub/b.bin", 300000, 7);
  writeText(tree + "/sub/deeper/c.txt", "gamma");
  fs::create_directories(tree + "/empty");
  fs::create_symlink("a.txt", tree + "/link");
  fs::create_symlink("sub", tree + "/folderlink");
  chmod((tree + "/a.txt").c_str(), 0640);
  chmod((tree + "/sub/deeper").c_str(), 0750);
  const std::string finderInfo(32, '\x01');
  const bool attributes =
      setxattr((tree + "/a.txt").c_str(), "user.com.apple.FinderInfo", finderInfo.data(), finderInfo.size(), 0) == 0;
  if (attributes) setxattr((tree + "/sub").c_str(), "user.xdg.comment", "folder", 6, 0);
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
  for (const char* item : {"/a.txt", "/sub/b.bin", "/sub/deeper", "/sub", "/link", ""})
    utimensat(AT_FDCWD, (tree + item).c_str(), old, AT_SYMLINK_NOFOLLOW);
  fs::create_directories(dir.file("dst"));
  std::vector<std::string> changedFolders;
  setFolderChangeNotice([&](const std::string& folder) { changedFolders.push_back(folder); });
  struct NoticeReset {
    ~NoticeReset() { setFolderChangeNotice(nullptr); }
  } resetNotice;

  auto op = ODFileOperation::operationCopyFiles({tree}, dir.file("dst"));
  ASSERT_TRUE(test::runToEnd(op));
  // A copy leaves its source folder as it was.
  EXPECT_EQ(changedFolders, std::vector<std::string>{dir.file("dst")});
  const std::string copy = dir.file("dst/tree");
  EXPECT_TRUE(test::runCommand("diff -r --no-dereference '" + tree + "' '" + copy + "'"));
  EXPECT_EQ(itemDetails(copy), itemDetails(tree));
  EXPECT_EQ(fs::read_symlink(copy + "/link"), "a.txt");
  if (attributes) {
    EXPECT_EQ(attribute(copy + "/a.txt", "user.com.apple.FinderInfo"), finderInfo);
    EXPECT_EQ(attribute(copy + "/sub", "user.xdg.comment"), "folder");
  }
  EXPECT_EQ(namesIn(dir.file("dst")), std::vector<std::string>{"tree"});
  EXPECT_EQ(op->totalBytes(), 5u + 300000u + 5u);
  EXPECT_EQ(op->proceedBytes(), op->totalBytes());
  EXPECT_DOUBLE_EQ(op->progress(), 100);
  ASSERT_EQ(op->revertItems().size(), 1u);
  EXPECT_EQ(op->revertItems()[0].type, 1);
  EXPECT_EQ(op->revertItems()[0].source, copy);
  EXPECT_TRUE(op->revertItems()[0].date.has_value());
  EXPECT_TRUE(host.alerts.empty());

  // Moved elsewhere the tree keeps all of it and leaves its old place.
  const auto before = itemDetails(copy);
  fs::create_directories(dir.file("moved"));
  auto move = ODFileOperation::operationMoveFiles({copy}, dir.file("moved"));
  ASSERT_TRUE(test::runToEnd(move));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(itemDetails(dir.file("moved/tree")), before);
  EXPECT_EQ(move->revertItems(), (std::vector<ODFileOperationRevertItem>{{2, dir.file("moved/tree"), copy, {}}}));
  EXPECT_EQ(changedFolders, (std::vector<std::string>{dir.file("dst"), dir.file("dst"), dir.file("moved")}));
  EXPECT_EQ(move->title(), "Move to \"moved\"");
}

// A copy killed half way leaves its hidden temporary in the destination; the process's
// journal lists it while it is made, and the next start removes what the journals of
// processes no longer running list (only their temporaries), never a running one's.
TEST(CopyAndMove, AKilledCopysTemporaryIsSweptAtTheNextStart) {
  test::OwnUserFolders folders;
  ScratchFolder dir;
  const std::string journals = copyJournalFolder();
  ASSERT_FALSE(journals.empty());
  fs::create_directories(dir.file("to"));
  {
    std::ofstream(dir.file("big.bin")) << std::string(std::size_t(3) << 20, 'x');
  }
  const std::string mine = journals + "/" + std::to_string(getpid());
  std::string listed;
  setTransferStepObserverForTesting([&](std::uint64_t) {
    if (listed.empty()) listed = test::captureCommand("cat " + test::shellQuoted(mine));
  });
  ASSERT_EQ(transferItemNow(ODTransferKind::copy, dir.file("big.bin"), dir.file("to"), "big.bin", false), noErr);
  setTransferStepObserverForTesting(nullptr);
  EXPECT_EQ(listed.rfind(dir.file("to") + "/.od-copy-" + std::to_string(getpid()) + "-", 0), 0u) << listed;
  EXPECT_FALSE(fs::exists(mine));  // the copy has its name: nothing is listed

  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string left = dir.file("to/.od-copy-" + std::to_string(ended) + "-0");
  const std::string running = dir.file("to/.od-copy-1-0");
  for (const std::string& path : {left, running, dir.file("to/keep.jpg")}) std::ofstream(path) << "part";
  std::ofstream(journals + "/" + std::to_string(ended)) << left << "\n" << dir.file("to/keep.jpg") << "\n";
  std::ofstream(journals + "/1") << running << "\n";
  sweepAbandonedCopies();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(dir.file("to/keep.jpg")));
  EXPECT_FALSE(fs::exists(journals + "/" + std::to_string(ended)));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(journals + "/1"));
}

TEST(CopyAndMove, IntoTheOwnFolder) {
  ScratchFolder dir;
  writeText(dir.file("Photo.jpg"), "p");
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(test::runToEnd(ODFileOperation::operationCopyFiles({dir.file("Photo.jpg")}, dir.path())));
  auto move = ODFileOperation::operationMoveFiles({dir.file("Photo.jpg")}, dir.path());
  ASSERT_TRUE(test::runToEnd(move));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Photo copy 2.jpg", "Photo copy.jpg", "Photo.jpg"}));
  EXPECT_FALSE(move->revertOperationParameters());
}

TEST(CopyAndMove, NumberedAndMixedNames) {
  ScratchFolder dir;
  for (const char* name : {"a", "b", "c.jpg"}) writeText(dir.file(std::string("src/") + name), name);
  const std::vector<std::string> files = {dir.file("src/a"), dir.file("src/b"), dir.file("src/c.jpg")};
  fs::create_directories(dir.file("indexed"));
  fs::create_directories(dir.file("mixed"));
  ASSERT_TRUE(test::runToEnd(ODFileOperation::operationCopyFilesWithIndex(files, dir.file("indexed"))));
  ASSERT_TRUE(test::runToEnd(ODFileOperation::operationCopyFilesMixed(files, dir.file("mixed"))));
  EXPECT_EQ(namesIn(dir.file("indexed")), (std::vector<std::string>{"1 a", "2 b", "3 c.jpg"}));
  EXPECT_EQ(namesIn(dir.file("mixed")), (std::vector<std::string>{"Mixed_00001", "Mixed_00002", "Mixed_00003.jpg"}));
}

// The numbered copies are asked about, and write over, only the names they would take: a
// second mixed run numbers on past the first one's files, and an indexed copy whose name
// is taken asks about that name (here answered Skip).
TEST(CopyAndMove, NumberedNamesAreCheckedAsTheNamesWritten) {
  const auto readText = [](const std::string& path) {
    const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  };
  ScriptedHost host;
  ScratchFolder dir;
  for (const char* name : {"a", "b", "c.jpg"}) writeText(dir.file(std::string("src/") + name), name);
  const std::vector<std::string> files = {dir.file("src/a"), dir.file("src/b"), dir.file("src/c.jpg")};
  for (const char* name : {"mixed/Mixed_00001", "mixed/Mixed_00002.jpg", "indexed/1 a"})
    writeText(dir.file(name), "earlier");
  // Files of the sources' own names, which neither copy writes.
  writeText(dir.file("mixed/a"), "unrelated");
  writeText(dir.file("indexed/b"), "unrelated");

  host.existsAnswers = {{3, ""}};  // Replace, were the mixed copy to ask
  ASSERT_TRUE(test::runToEnd(ODFileOperation::operationCopyFilesMixed(files, dir.file("mixed"))));
  EXPECT_EQ(host.existsQuestions, std::vector<std::string>{});
  EXPECT_EQ(namesIn(dir.file("mixed")), (std::vector<std::string>{"Mixed_00001", "Mixed_00002.jpg", "Mixed_00003",
                                                                   "Mixed_00004", "Mixed_00005.jpg", "a"}));
  for (const char* name : {"mixed/Mixed_00001", "mixed/Mixed_00002.jpg"}) EXPECT_EQ(readText(dir.file(name)), "earlier");
  EXPECT_EQ(readText(dir.file("mixed/Mixed_00003")), "a");

  host.existsAnswers = {{1, ""}};
  ASSERT_TRUE(test::runToEnd(ODFileOperation::operationCopyFilesWithIndex(files, dir.file("indexed"))));
  EXPECT_EQ(host.existsQuestions, std::vector<std::string>{dir.file("indexed/1 a")});
  EXPECT_EQ(readText(dir.file("indexed/1 a")), "earlier");
  EXPECT_EQ(readText(dir.file("indexed/b")), "unrelated");
  EXPECT_EQ(namesIn(dir.file("indexed")), (std::vector<std::string>{"1 a", "2 b", "3 c.jpg", "b"}));
  EXPECT_TRUE(host.alerts.empty()) << host.alerts.front().message;
}

// The numbered copies take each file once, whichever entries reach it (a relative link
// and its file), and copy a link selected alone as the file it reaches: no copy under a
// new name is a link that reaches nothing there, and a dangling link is not copied.
TEST(CopyAndMove, NumberedCopiesTakeALinkAsItsFileOnce) {
  ScriptedHost host;
  ScratchFolder dir;
  writeText(dir.file("src/a.jpg"), "a");
  writeText(dir.file("src/b.jpg"), "b");
  fs::create_symlink("a.jpg", dir.file("src/link.jpg"));
  fs::create_symlink("b.jpg", dir.file("src/alone.jpg"));
  fs::create_symlink("nowhere.jpg", dir.file("src/dangling.jpg"));
  // A socket between the copies is left out, and no number is spent on it.
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.file("src/socket.jpg");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(socketFd);
  const std::vector<std::string> files = {dir.file("src/link.jpg"), dir.file("src/a.jpg"), socketPath,
                                          dir.file("src/alone.jpg"), dir.file("src/dangling.jpg")};
  struct Case {
    const char* folder;
    ODFileOperation::Ptr (*make)(const std::vector<std::string>&, const std::string&);
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"mixed", &ODFileOperation::operationCopyFilesMixed, {"Mixed_00001.jpg", "Mixed_00002.jpg"}},
      {"indexed", &ODFileOperation::operationCopyFilesWithIndex, {"1 link.jpg", "2 alone.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    host.alerts.clear();
    fs::create_directories(dir.file(c.folder));
    ASSERT_TRUE(test::runToEnd(c.make(files, dir.file(c.folder))));
    EXPECT_EQ(namesIn(dir.file(c.folder)), c.names);
    for (const std::string& name : c.names)
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file(std::string(c.folder) + "/" + name)))) << name;
    EXPECT_EQ(test::readFileBytes(dir.file(std::string(c.folder) + "/" + c.names[1])), std::vector<std::uint8_t>{'b'});
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_NE(host.alerts[0].message.find("a.jpg is the same file as link.jpg"), std::string::npos)
        << host.alerts[0].message;
    // A link that reaches nothing is no picture to number: named, and not counted.
    EXPECT_NE(host.alerts[0].message.find("The file dangling.jpg was not copied: it is a link that reaches no file."),
              std::string::npos)
        << host.alerts[0].message;
    EXPECT_NE(host.alerts[0].message.find("The file socket.jpg was not copied: it is a socket, no file to copy."),
              std::string::npos)
        << host.alerts[0].message;
    EXPECT_EQ(host.alerts[0].informative, "2 of " + std::to_string(files.size()) + " items were copied.");
  }
}

TEST(CopyAndMove, SidecarsTravelAheadOfRawFiles) {
  ScratchFolder dir;
  for (const char* name : {"IMG_1.CR2", "IMG_1.xmp", "IMG_2.CR2", "P.jpg", "P.xmp"}) writeText(dir.file(std::string("src/") + name), name);
  fs::create_directories(dir.file("dst"));
  auto move = ODFileOperation::operationMoveFilesWithXMP({dir.file("src/IMG_1.CR2"), dir.file("src/IMG_2.CR2")}, dir.file("dst"));
  ASSERT_TRUE(test::runToEnd(move));
  EXPECT_EQ(namesIn(dir.file("dst")), (std::vector<std::string>{"IMG_1.CR2", "IMG_1.xmp", "IMG_2.CR2"}));
  EXPECT_EQ(move->revertItems(), (std::vector<ODFileOperationRevertItem>{
                                     {2, dir.file("dst/IMG_1.xmp"), dir.file("src/IMG_1.xmp"), {}},
                                     {2, dir.file("dst/IMG_1.CR2"), dir.file("src/IMG_1.CR2"), {}},
                                     {2, dir.file("dst/IMG_2.CR2"), dir.file("src/IMG_2.CR2"), {}}}));
  fs::create_directories(dir.file("jpeg"));
  ASSERT_TRUE(test::runToEnd(ODFileOperation::operationCopyFilesWithXMP({dir.file("src/P.jpg")}, dir.file("jpeg"))));
  EXPECT_EQ(namesIn(dir.file("jpeg")), std::vector<std::string>{"P.jpg"});
}

TEST(CopyAndMove, ErrorTexts) {
  EXPECT_EQ(ODFileOperationErrorHelper::descriptionForError(-48), "Destination file already exists.");
  EXPECT_EQ(ODFileOperationErrorHelper::descriptionForError(-1429),
            "There is not enough disk space to perform the requested operation.");
  EXPECT_FALSE(ODFileOperationErrorHelper::descriptionForError(-39));
  // A read-only file system (EROFS) is said in plain words.
  EXPECT_EQ(ODFileOperationErrorHelper::descriptionForError(-44),
            "The destination can\u2019t be written to: its volume is read-only.");
  ScriptedHost host;
  ODFileOperationErrorHelper::showErrorWithCode(-39);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].message, "The operation couldn\u2019t be completed. (OSStatus error -39.)");
}

// A copy or move over a selection of every kind of entry goes on past each item it
// cannot take and names each in the run's one notice, with the file system's reason;
// its status counts what was done. No alert asks on the way.
TEST(CopyAndMove, EachItemNotTransferredIsNamedInOneNotice) {
  const bool moving[] = {false, true};
  for (const bool move : moving) {
    SCOPED_TRACE(move ? "move" : "copy");
    ScriptedHost host;
    ScratchFolder dir;
    writeText(dir.file("src/sound.jpg"), "picture");
    ASSERT_EQ(mkfifo(dir.file("src/pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(symlink(dir.file("src/gone.jpg").c_str(), dir.file("src/dangling.jpg").c_str()), 0);
    writeText(dir.file("src/unreadable.jpg"), "secret");
    ASSERT_EQ(chmod(dir.file("src/unreadable.jpg").c_str(), 0200), 0);
    writeText(dir.file("dst/taken.jpg"), "old");
    writeText(dir.file("src/taken.jpg"), "new");
    // Renaming the incoming taken.jpg to a name that is taken fails its transfer.
    writeText(dir.file("dst/other.jpg"), "old");
    host.existsAnswers = {{10, "other.jpg"}};
    struct Refused {
      const char* name;
      const char* reason;
    };
    // A move renames what a copy would have to read: a pipe, socket or device moves as
    // it is, and only a copy refuses it.
    std::vector<Refused> refused = {{"taken.jpg", "the system answered: Destination file already exists"}};
    if (!move) refused.push_back({"pipe.jpg", "it is a named pipe, not a file"});
    std::vector<std::string> objects = {dir.file("src/sound.jpg"), dir.file("src/pipe.jpg"),
                                        dir.file("src/dangling.jpg"), dir.file("src/taken.jpg")};
    // A socket and a device where the system lets them be made.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.file("src/socket.jpg");
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketPath.size() < sizeof address.sun_path) {
      std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
      if (s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        objects.push_back(socketPath);
        if (!move) refused.push_back({"socket.jpg", "it is a socket, not a file"});
      }
    }
    if (s >= 0) ::close(s);
    if (::mknod(dir.file("src/device.jpg").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
      objects.push_back(dir.file("src/device.jpg"));
      if (!move) refused.push_back({"device.jpg", "it is a device, not a file"});
    }
    // A move takes items out of their folder: one that is read-only keeps its own.
    if (move) {
      writeText(dir.file("kept/held.jpg"), "held");
      objects.push_back(dir.file("kept/held.jpg"));
      refused.push_back({"held.jpg", "its folder is read-only"});
      ASSERT_EQ(chmod(dir.file("kept").c_str(), 0555), 0);
    } else {
      objects.push_back(dir.file("src/unreadable.jpg"));
      refused.push_back({"unreadable.jpg", "it cannot be read (Permission denied)"});
    }
    const test::WithoutPermissionOverride asUser;
    auto op = move ? ODFileOperation::operationMoveFiles(objects, dir.file("dst"))
                   : ODFileOperation::operationCopyFiles(objects, dir.file("dst"));
    test::NoticeCounter notices(op);
    ASSERT_TRUE(test::runToEnd(op));
    EXPECT_FALSE(op->canceled());
    EXPECT_EQ(notices.finishes, 1);
    ASSERT_EQ(host.alerts.size(), 1u);
    const HostAlert& notice = host.alerts[0];
    EXPECT_EQ(notice.buttons, std::vector<std::string>{"OK"});
    for (const Refused& r : refused)
      EXPECT_NE(notice.message.find(std::string("The file ") + r.name + " was not " + (move ? "moved" : "copied") +
                                    ": " + r.reason + "."),
                std::string::npos)
          << r.name << " in: " << notice.message;
    for (const char* done : {"sound.jpg", "dangling.jpg"})
      EXPECT_EQ(notice.message.find(done), std::string::npos) << done << " in: " << notice.message;
    // The sound file and the link (taken as a link) went over; the refused stayed.
    EXPECT_EQ(test::readFileBytes(dir.file("dst/sound.jpg")).size(), 7u);
    EXPECT_TRUE(fs::is_symlink(dir.file("dst/dangling.jpg")));
    EXPECT_EQ(test::readFileBytes(dir.file("dst/taken.jpg")).size(), 3u);
    EXPECT_EQ(fs::exists(fs::symlink_status(dir.file("dst/pipe.jpg"))), move);
    const std::string count = std::to_string(objects.size() - refused.size()) + " of " +
                              std::to_string(objects.size()) + " items were " + (move ? "moved." : "copied.");
    EXPECT_EQ(notice.informative, count);
    EXPECT_EQ(op->status(), count);
    if (move) chmod(dir.file("kept").c_str(), 0755);
  }
}

// A relative link copied or moved into another folder still reaches its file, by a text
// relative from its new folder; an absolute one keeps its text. The file stays where it is.
TEST(CopyAndMove, ALinkTakenElsewhereStillReachesItsFile) {
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    ScriptedHost host;
    ScratchFolder dir;
    writeText(dir.file("other/t.jpg"), "far");
    writeText(dir.file("sel/near.jpg"), "near");
    fs::create_directories(dir.file("out/deep"));
    fs::create_symlink("../other/t.jpg", dir.file("sel/far.jpg"));
    fs::create_symlink(dir.file("sel/near.jpg"), dir.file("sel/fixed.jpg"));
    auto op = move ? ODFileOperation::operationMoveFiles({dir.file("sel/far.jpg"), dir.file("sel/fixed.jpg")},
                                                         dir.file("out/deep"))
                   : ODFileOperation::operationCopyFiles({dir.file("sel/far.jpg"), dir.file("sel/fixed.jpg")},
                                                         dir.file("out/deep"));
    ASSERT_TRUE(test::runToEnd(op));
    EXPECT_TRUE(host.alerts.empty()) << host.alerts[0].message;
    EXPECT_EQ(fs::read_symlink(dir.file("out/deep/far.jpg")), "../../other/t.jpg");
    EXPECT_EQ(fs::read_symlink(dir.file("out/deep/fixed.jpg")), dir.file("sel/near.jpg"));
    EXPECT_EQ(test::readFileBytes(dir.file("out/deep/far.jpg")).size(), 3u);
    EXPECT_EQ(fs::is_symlink(dir.file("sel/far.jpg")), !move);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("other/t.jpg"))));
  }
}

// A folder that holds a pipe, a socket or a device goes over without them: the rest
// arrives, and each entry left behind is named with its kind and its place in the folder.
TEST(CopyAndMove, AFoldersPipesAndDevicesStayBehindNamed) {
  ScriptedHost host;
  ScratchFolder dir;
  writeText(dir.file("a/photos/one.jpg"), "one");
  writeText(dir.file("a/photos/deep/two.jpg"), "two");
  ASSERT_EQ(mkfifo(dir.file("a/photos/deep/pipe.jpg").c_str(), 0600), 0);
  // Another folder of the same name: its entries are told apart by their places.
  ASSERT_EQ(mkfifo(dir.file("a/photos/pipe.jpg").c_str(), 0600), 0);
  std::vector<std::string> expected = {"photos/deep/pipe.jpg: it is a named pipe (FIFO)",
                                       "photos/pipe.jpg: it is a named pipe (FIFO)"};
  if (::mknod(dir.file("a/photos/device").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0)
    expected.push_back("photos/device: it is a device");
  fs::create_directories(dir.file("dst"));
  auto op = ODFileOperation::operationCopyFiles({dir.file("a/photos")}, dir.file("dst"));
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_EQ(namesIn(dir.file("dst/photos")), (std::vector<std::string>{"deep", "one.jpg"}));
  EXPECT_EQ(namesIn(dir.file("dst/photos/deep")), std::vector<std::string>{"two.jpg"});
  ASSERT_EQ(host.alerts.size(), 1u);
  for (const std::string& entry : expected) {
    const std::string name = entry.substr(0, entry.find(':'));
    EXPECT_NE(host.alerts[0].message.find("The file " + name + " was not copied" + entry.substr(name.size()) + "."),
              std::string::npos)
        << entry << " in: " << host.alerts[0].message;
  }
  EXPECT_EQ(host.alerts[0].message.find("-50"), std::string::npos) << host.alerts[0].message;
  // Two selected items of one name from different folders are told apart too.
  for (const char* name : {"a/x/same.jpg", "a/y/same.jpg"}) {
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0) << name;
  }
  auto pair = ODFileOperation::operationCopyFiles({dir.file("a/x/same.jpg"), dir.file("a/y/same.jpg")}, dir.file("dst"));
  ASSERT_TRUE(test::runToEnd(pair));
  ASSERT_EQ(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts[1].message,
            "The file x/same.jpg was not copied: it is a named pipe, not a file.\n"
            "The file y/same.jpg was not copied: it is a named pipe, not a file.");
  EXPECT_EQ(host.alerts[0].informative, "1 of 1 items were copied.");
  // Undo takes the copied folder.
  const std::vector<ODFileOperationRevertItem> items = op->revertItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].source, dir.file("dst/photos"));
}

// A copy that replaces an item and fails on the way leaves the old item as it was.
TEST(CopyAndMove, FailedReplacementKeepsTheOldItem) {
  ScriptedHost host;
  ScratchFolder dir, data;
  test::DataHome home(data.path());
  writeText(dir.file("src/x/a.txt"), "new");
  writeText(dir.file("src/x/secret.txt"), "secret");
  ASSERT_EQ(chmod(dir.file("src/x/secret.txt").c_str(), 0200), 0);
  writeText(dir.file("dst/x/old.txt"), "old");
  writeText(dir.file("src/y.txt"), "new y");
  writeText(dir.file("dst/y.txt"), "old y");
  host.existsAnswers = {{3, ""}, {3, ""}};
  const test::WithoutPermissionOverride asUser;
  auto op = ODFileOperation::operationCopyFiles({dir.file("src/x"), dir.file("src/y.txt")}, dir.file("dst"));
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(namesIn(dir.file("dst")), (std::vector<std::string>{"x", "y.txt"}));
  EXPECT_EQ(namesIn(dir.file("dst/x")), std::vector<std::string>{"old.txt"});
  EXPECT_EQ(test::readFileBytes(dir.file("dst/y.txt")).size(), 5u);
  // The replaced y.txt went to the Trash, and undo brings it back after the copy goes.
  const std::vector<ODFileOperationRevertItem> items = op->revertItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, 1);
  EXPECT_EQ(items[0].source, dir.file("dst/y.txt"));
  EXPECT_EQ(items[1], (ODFileOperationRevertItem{2, data.file("Trash/files/y.txt"), dir.file("dst/y.txt"), {}}));
  EXPECT_EQ(test::readFileBytes(data.file("Trash/files/y.txt")).size(), 5u);
}

// Replacing a folder that holds the incoming item would take the item with it: refused.
TEST(CopyAndMove, ReplacingAFolderThatHoldsTheSourceIsRefused) {
  ScriptedHost host;
  ScratchFolder dir;
  writeText(dir.file("x/x/inner.txt"), "inner");
  writeText(dir.file("x/outer.txt"), "outer");
  for (bool move : {false, true}) {
    host.existsAnswers = {{3, ""}};
    auto op = move ? ODFileOperation::operationMoveFiles({dir.file("x/x")}, dir.path())
                   : ODFileOperation::operationCopyFiles({dir.file("x/x")}, dir.path());
    ASSERT_TRUE(test::runToEnd(op));
    EXPECT_EQ(namesIn(dir.file("x")), (std::vector<std::string>{"outer.txt", "x"})) << move;
    EXPECT_EQ(namesIn(dir.file("x/x")), std::vector<std::string>{"inner.txt"}) << move;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"x"}) << move;
    EXPECT_FALSE(op->revertOperationParameters()) << move;
  }
  // Each run's one notice names the folder it left.
  ASSERT_EQ(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts[1].message, "The folder x was not moved: the system answered: Destination file already exists.");
}

// Stopping a large copy half way stops the transfer itself: nothing under the final
// name, no temporary left, and nothing for undo.
TEST(CopyAndMove, CancelStopsTheRunningCopy) {
  ScriptedHost host;
  ScratchFolder dir;
  const std::size_t size = 200u << 20;
  writeRandomFile(dir.file("src/big.bin"), size, 42);
  fs::create_directories(dir.file("dst"));
  std::mutex m;
  std::condition_variable cv;
  bool atHalf = false, released = false;
  setTransferStepObserverForTesting([&](std::uint64_t bytes) {
    if (bytes < size / 2) return;
    std::unique_lock lock(m);
    if (released) return;
    atHalf = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  });
  auto op = ODFileOperation::operationCopyFiles({dir.file("src/big.bin")}, dir.file("dst"));
  test::NoticeCounter notices(op);
  op->start();
  ASSERT_TRUE(test::pumpUntil([&] {
    std::lock_guard lock(m);
    return atHalf;
  }));
  op->cancel();
  EXPECT_EQ(op->status(), "Stopping…");
  {
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
  const bool ended = test::pumpUntil([&] { return op->finished(); });
  setTransferStepObserverForTesting(nullptr);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(namesIn(dir.file("dst")).empty());
  EXPECT_EQ(op->status(), "Stopping…");
  EXPECT_TRUE(host.alerts.empty());
  EXPECT_FALSE(op->revertOperationParameters());
  EXPECT_EQ(notices.finishes, 1);
  EXPECT_EQ(fs::file_size(dir.file("src/big.bin")), size);
}

// Across file systems a move copies and only then removes the source.
TEST(CopyAndMove, MoveAcrossFileSystems) {
  ScratchFolder dir;
  struct stat here, shm;
  if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  char pattern[] = "/dev/shm/od-move-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string other = pattern;
  writeText(dir.file("tree/a.txt"), "alpha");
  writeRandomFile(dir.file("tree/sub/b.bin"), 20000, 3);
  fs::create_symlink("a.txt", dir.file("tree/link"));
  // A pipe cannot be copied across: it stays where it was, with the folders that hold
  // it, and is named; everything else moves.
  ASSERT_EQ(mkfifo(dir.file("tree/sub/pipe").c_str(), 0600), 0);
  auto before = itemDetails(dir.file("tree"));
  before.erase("sub/pipe");
  ScriptedHost host;
  auto move = ODFileOperation::operationMoveFiles({dir.file("tree")}, other);
  const bool ended = test::runToEnd(move);
  const auto after = fs::exists(other + "/tree") ? itemDetails(other + "/tree") : decltype(before){};
  const auto names = namesIn(other);
  std::error_code ec;
  fs::remove_all(other, ec);
  ASSERT_TRUE(ended);
  EXPECT_EQ(namesIn(dir.file("tree")), std::vector<std::string>{"sub"});
  EXPECT_EQ(namesIn(dir.file("tree/sub")), std::vector<std::string>{"pipe"});
  EXPECT_EQ(after, before);
  EXPECT_EQ(names, std::vector<std::string>{"tree"});
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].message, "The file tree/sub/pipe was not moved: it is a named pipe (FIFO).");
}

}  // namespace
}  // namespace od
