#include "Platform/CarbonCore/ReplacingFile.h"

#include "Platform/CarbonCore/PathKinds.h"
#include "tests/ToolSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <ctime>
#include <vector>

namespace od {
namespace {

namespace fs = std::filesystem;

struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::string tmpl = fs::temp_directory_path().string() + "/od-replace-XXXXXX";
    if (mkdtemp(tmpl.data())) path = tmpl;
  }
  ~ScratchFolder() { fs::remove_all(path); }
  std::string at(const char* name) const { return path + "/" + name; }
  std::string read(const char* name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t count() const { return std::size_t(std::distance(fs::directory_iterator(path), {})); }
};

TEST(ReplacingFile, OldContentsStayUntilTheNewOnesAreComplete) {
  ScratchFolder f;
  std::ofstream(f.at("doc")) << "old";
  chmod(f.at("doc").c_str(), 0604);

  {
    ReplacingFile w;  // dropped without commit
    ASSERT_TRUE(w.open(f.at("doc")));
    ASSERT_TRUE(w.write("new!", 4));
    EXPECT_EQ(f.read("doc"), "old");
  }
  EXPECT_EQ(f.read("doc"), "old");
  EXPECT_EQ(f.count(), 1u);

  ReplacementFile r;  // a failed write is reported at commit
  ASSERT_EQ(openReplacement(f.at("doc"), &r), 0);
  EXPECT_EQ(commitReplacement(&r, true), EIO);
  EXPECT_EQ(f.read("doc"), "old");
  EXPECT_EQ(f.count(), 1u);

  ASSERT_TRUE(replaceFileContents(f.at("doc"), "new", 3));
  EXPECT_EQ(f.read("doc"), "new");
  struct stat st;
  stat(f.at("doc").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0604u);  // the replaced file's permissions
  EXPECT_EQ(f.count(), 1u);

  ASSERT_EQ(openReplacement(f.at("private"), &r, 0600), 0);
  ASSERT_EQ(writeAllBytes(r.fd, "p", 1), 0);
  ASSERT_EQ(commitReplacement(&r), 0);
  stat(f.at("private").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

// A temporary is locked from its creation to its rename, whoever writes it: the save
// closes its own descriptor and hands the name to a format's writer, which renames a
// temporary of its own over it. Another process's sweep tries the same lock.
TEST(ReplacingFile, ATemporaryStaysLockedUntilItIsInPlaceOrGone) {
  ScratchFolder f;
  const auto lockedByAnother = [](const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
  };
  const auto openDescriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  const auto before = openDescriptors();
  for (const bool placed : {true, false}) {
    SCOPED_TRACE(placed);
    ReplacementFile claim;
    ASSERT_EQ(openReplacement(f.at("out"), &claim), 0);
    EXPECT_TRUE(lockedByAnother(claim.temporary));
    close(claim.fd);
    EXPECT_TRUE(lockedByAnother(claim.temporary)) << "after its writer's close";
    ASSERT_TRUE(replaceFileContents(claim.temporary, "data", 4));
    EXPECT_TRUE(lockedByAnother(claim.temporary)) << "after another writer's file took its name";
    if (placed) {
      ASSERT_EQ(placeWrittenFile(claim.temporary, f.at("out"), true), 0);
      EXPECT_FALSE(lockedByAnother(f.at("out"))) << "the placed file keeps no lock";
    } else {
      ASSERT_EQ(unlink(claim.temporary.c_str()), 0);
      forgetReplacementTemporary(claim.temporary);
    }
  }
  EXPECT_EQ(openDescriptors(), before) << "a lock's descriptor outlived its temporary";
  EXPECT_EQ(f.read("out"), "data");
  EXPECT_EQ(f.count(), 1u);
}

// A replaced file keeps the user's attributes (Finder information, labels, ratings, the
// resource fork) unless the writer gave the new file its own value of one.
// A killed writer's temporary goes at the next write into its folder, and nothing else:
// not a temporary a writer still holds (locked), nor one written within the hour (a
// writer of another process may be at work on it, whenever that process started), nor
// anything that only looks like one.
TEST(ReplacingFile, TheFirstWriteIntoAFolderRemovesStaleTemporaries) {
  ScratchFolder f;
  const timespec hourAgo{time(nullptr) - 3700, 0}, minuteAhead{time(nullptr) + 60, 0},
      tenMinutesAgo{time(nullptr) - 600, 0};
  const auto make = [&](const char* name, timespec written) {
    std::ofstream(f.at(name)) << "partial";
    const timespec times[2] = {written, written};
    utimensat(AT_FDCWD, f.at(name).c_str(), times, 0);
  };
  struct Case {
    const char* name;
    bool goes;
  } cases[] = {
      {".odsave-Ab12Cd", true},  {".odsave-Locked", false}, {".odsave-Fresh1", false}, {".odsave-Recent", false},
      {".odsave-toolong", false}, {"odsave-Ab12Cd", false}, {".odsave-Dir123", false},
      {".odsave-Link12", false}, {".odsave-Fifo12", false}, {".odsave-a.b-cd", false},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    if (name == ".odsave-Fresh1") {
      make(c.name, minuteAhead);
    } else if (name == ".odsave-Recent") {
      make(c.name, tenMinutesAgo);
    } else if (name == ".odsave-Dir123") {
      fs::create_directory(f.at(c.name));
    } else if (name == ".odsave-Link12") {
      make("linked", hourAgo);
      fs::create_symlink(f.at("linked"), f.at(c.name));
    } else if (name == ".odsave-Fifo12") {
      ASSERT_EQ(mkfifo(f.at(c.name).c_str(), 0600), 0);
    } else {
      make(c.name, hourAgo);
    }
  }
  // A writer at work elsewhere holds its temporary locked.
  const int held = open(f.at(".odsave-Locked").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  ReplacementFile r;
  ASSERT_EQ(openReplacement(f.at("out"), &r), 0);
  ASSERT_EQ(writeAllBytes(r.fd, "new", 3), 0);
  ASSERT_EQ(commitReplacement(&r), 0);
  close(held);
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(fs::symlink_status(f.at(c.name))), !c.goes) << c.name;
  EXPECT_EQ(f.read("linked"), "partial");
  EXPECT_EQ(f.read("out"), "new");
}

TEST(ReplacingFile, TheUsersAttributesGoWithTheReplacedFile) {
  ScratchFolder f;
  const std::string doc = f.at("doc");
  std::ofstream(doc) << "old";
  auto set = [](const std::string& path, const char* name, const std::string& value) {
    return setxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
  };
  auto get = [](const std::string& path, const char* name) {
    char buffer[64];
    const ssize_t n = getxattr(path.c_str(), name, buffer, sizeof buffer);
    return n < 0 ? std::string("(none)") : std::string(buffer, std::size_t(n));
  };
  ASSERT_TRUE(set(doc, "user.baloo.rating", "6"));
  ASSERT_TRUE(set(doc, "user.com.apple.FinderInfo", std::string("JPEGODLT") + std::string(24, '\0')));
  ASSERT_TRUE(set(doc, "user.xdg.comment", "old comment"));

  ReplacementFile r;
  ASSERT_EQ(openReplacement(doc, &r), 0);
  ASSERT_EQ(writeAllBytes(r.fd, "new", 3), 0);
  ASSERT_TRUE(set(r.temporary, "user.xdg.comment", "new comment"));
  ASSERT_EQ(commitReplacement(&r), 0);
  EXPECT_EQ(f.read("doc"), "new");
  EXPECT_EQ(get(doc, "user.baloo.rating"), "6");
  EXPECT_EQ(get(doc, "user.com.apple.FinderInfo").substr(0, 8), "JPEGODLT");
  EXPECT_EQ(get(doc, "user.xdg.comment"), "new comment");

  // A new file takes nothing from anywhere.
  ASSERT_TRUE(replaceFileContents(f.at("fresh"), "x", 1));
  EXPECT_EQ(get(f.at("fresh"), "user.baloo.rating"), "(none)");
}

TEST(ReplacingFile, NeverReplacesAFolderOrWritesWhereItCannot) {
  ScratchFolder f;
  fs::create_directory(f.at("dir"));
  ReplacementFile r;
  EXPECT_EQ(openReplacement(f.at("dir"), &r), EISDIR);
  EXPECT_EQ(openReplacement(f.path + "/", &r), EINVAL);
  EXPECT_EQ(openReplacement(f.at("missing/x"), &r), ENOENT);
  EXPECT_FALSE(replaceFileContents(f.at("dir"), "x", 1));
  EXPECT_TRUE(fs::is_directory(f.at("dir")));
  EXPECT_EQ(f.count(), 1u);
}

TEST(ReplacingFile, OnlyAWrittenRegularFileWithDataTakesTheTargetsPlace) {
  ScratchFolder f;
  fs::create_directory(f.at("dir"));
  std::ofstream(f.at("other")) << "someone else's";
  ASSERT_EQ(symlink(f.at("other").c_str(), f.at("link").c_str()), 0);
  ASSERT_EQ(mkfifo(f.at("fifo").c_str(), 0600), 0);
  std::ofstream(f.at("empty"));
  struct Case {
    const char* written;
    bool requireData;
    int expected;
  };
  const Case cases[] = {
      {"missing", false, ENOENT}, {"empty", true, ENODATA}, {"link", false, EINVAL},
      {"dir", false, EINVAL},     {"fifo", false, EINVAL},
  };
  for (const Case& c : cases) {
    std::ofstream(f.at("doc")) << "old";
    EXPECT_EQ(placeWrittenFile(f.at(c.written), f.at("doc"), c.requireData), c.expected) << c.written;
    EXPECT_EQ(f.read("doc"), "old") << c.written;
  }
  // A folder is never replaced, even by a good file; an empty file may be placed when
  // no data is required.
  std::ofstream(f.at("new")) << "new";
  EXPECT_EQ(placeWrittenFile(f.at("new"), f.at("dir"), true), EISDIR);
  EXPECT_TRUE(fs::is_directory(f.at("dir")));
  EXPECT_EQ(placeWrittenFile(f.at("empty"), f.at("doc"), false), 0);
  EXPECT_EQ(f.read("doc"), "");
  EXPECT_EQ(f.read("other"), "someone else's");
}

// A destination that is no file a writer made (a named pipe, a socket, a device node
// where one can be made, a link that leads nowhere) keeps its kind through every road a
// writer takes to it, and its kind is named.
TEST(ReplacingFile, APipeASocketOrADeviceIsNeverReplaced) {
  ScratchFolder f;
  struct Kind {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* named;
  };
  const Kind kinds[] = {
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }, "named pipe"},
      {"socket",
       [](const std::string& p) {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (s < 0 || p.size() >= sizeof address.sun_path) return false;
         std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
         const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(s);
         return bound;
       },
       "socket"},
      // Only where this user may make device nodes (as the superuser, outside a container
      // that forbids it); otherwise the row is left out.
      {"device", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, "device"},
      {"dangling", [](const std::string& p) { return symlink((p + ".gone").c_str(), p.c_str()) == 0; }, "which does not exist"},
  };
  for (const Kind& kind : kinds) {
    const std::string target = f.at(kind.name);
    if (!kind.make(target)) {
      ASSERT_STREQ(kind.name, "device") << "could not make " << kind.name;
      continue;
    }
    struct stat before {};
    ASSERT_EQ(lstat(target.c_str(), &before), 0);
    EXPECT_NE(outputFileProblem(target).find(kind.named), std::string::npos) << kind.name << ": " << outputFileProblem(target);
    ReplacementFile r;
    EXPECT_NE(openReplacement(target, &r), 0) << kind.name;
    EXPECT_FALSE(replaceFileContents(target, "x", 1)) << kind.name;
    std::ofstream(f.at("written")) << "new";
    EXPECT_NE(placeWrittenFile(f.at("written"), target, true), 0) << kind.name;
    // Taken as it is, a link is replaced itself (a copy taking a name's place); any other
    // kind stays.
    if (!S_ISLNK(before.st_mode)) {
      EXPECT_NE(placeWrittenFileAt(f.at("written"), target, true), 0) << kind.name;
    }
    struct stat after {};
    ASSERT_EQ(lstat(target.c_str(), &after), 0) << kind.name;
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << kind.name;
    EXPECT_EQ(after.st_ino, before.st_ino) << kind.name;
    fs::remove(f.at("written"));
  }
  // What may be written: nothing there yet, a regular file, a link to one.
  std::ofstream(f.at("photo")) << "old";
  ASSERT_EQ(symlink(f.at("photo").c_str(), f.at("photo-link").c_str()), 0);
  for (const char* name : {"new", "photo", "photo-link"}) EXPECT_EQ(outputFileProblem(f.at(name)), "") << name;
  EXPECT_EQ(outputFileProblem(f.path), "it is a folder");
}

// A locked file (its owner may not write it) is refused by every road a writer takes to
// it, under its name or through a link, whoever runs the writer (the superuser's rename
// would otherwise replace it), and the refusal says so; a file of the program's own is
// still its own to replace.
TEST(ReplacingFile, ALockedFileIsNeverReplaced) {
  ScratchFolder f;
  std::ofstream(f.at("photo")) << "old";
  ASSERT_EQ(chmod(f.at("photo").c_str(), 0444), 0);
  ASSERT_EQ(symlink(f.at("photo").c_str(), f.at("photo-link").c_str()), 0);
  const std::function<int(const std::string&)> roads[] = {
      [](const std::string& p) {
        ReplacementFile r;
        return openReplacement(p, &r);
      },
      [](const std::string& p) {
        ReplacingFile w;
        return w.open(p) ? 0 : w.error();
      },
      [](const std::string& p) { return replaceFileContents(p, "new", 3) ? 0 : kLockedFileError; },
      // A copy another program wrote, put in the file's place.
      [&](const std::string& p) {
        std::ofstream(f.at("written")) << "new";
        return placeWrittenFile(f.at("written"), p, true);
      },
  };
  for (const char* name : {"photo", "photo-link"}) {
    EXPECT_EQ(outputFileProblem(f.at(name)), "it is locked (its owner may not write it)") << name;
    for (std::size_t road = 0; road < std::size(roads); ++road)
      EXPECT_EQ(roads[road](f.at(name)), kLockedFileError) << name << " road " << road;
    EXPECT_EQ(f.read("photo"), "old") << name;
  }
  EXPECT_EQ(f.count(), 3u);
  ASSERT_TRUE(replaceFileContents(f.at("photo"), "1 own", 5, kOwnNumberedLines));
  EXPECT_EQ(f.read("photo"), "1 own");
  // An immutable file is named as such, whatever its mode says (where this file system
  // and user may mark one).
  std::ofstream(f.at("fixed")) << "old";
  if (std::system(("chattr +i '" + f.at("fixed") + "' 2>/dev/null").c_str()) == 0) {
    EXPECT_EQ(outputFileProblem(f.at("fixed")), "it is immutable (no one may change it)");
    std::ofstream(f.at("written")) << "new";
    EXPECT_NE(placeWrittenFile(f.at("written"), f.at("fixed"), true), 0);
    EXPECT_EQ(std::system(("chattr -i '" + f.at("fixed") + "'").c_str()), 0);
    EXPECT_EQ(f.read("fixed"), "old");
  }
}

// A file placed as new takes only a free name: whatever has the name stays, and so does
// the written file, to be placed under another name.
TEST(ReplacingFile, AFilePlacedAsNewNeverTakesATakenName) {
  ScratchFolder f;
  std::ofstream(f.at("written")) << "new";
  std::ofstream(f.at("taken")) << "someone else's";
  fs::create_directory(f.at("dir"));
  EXPECT_EQ(placeWrittenFileAsNew(f.at("written"), f.at("taken"), true), EEXIST);
  EXPECT_EQ(placeWrittenFileAsNew(f.at("written"), f.at("dir"), true), EEXIST);
  EXPECT_EQ(f.read("taken"), "someone else's");
  EXPECT_EQ(f.read("written"), "new");
  std::ofstream(f.at("empty"));
  EXPECT_EQ(placeWrittenFileAsNew(f.at("empty"), f.at("free"), true), ENODATA);
  EXPECT_EQ(placeWrittenFileAsNew(f.at("written"), f.at("free"), true), 0);
  EXPECT_EQ(f.read("free"), "new");
  EXPECT_FALSE(fs::exists(f.at("written")));
}

TEST(ReplacingFile, AReplacedFileIsFlushedBeforeTheRenameAndTheFolderAfterItOnce) {
  ScratchFolder f;
  std::vector<std::string> steps;
  setPlacementObserver([&](PlacementStep step, const std::string& path) {
    const char* kind = step == PlacementStep::flushFile         ? "file "
                       : step == PlacementStep::flushFolder     ? "folder "
                       : step == PlacementStep::flushFileSystem ? "file system "
                                                                : "rename ";
    steps.push_back(kind + (path == f.path ? std::string("F") : fs::path(path).filename().string()));
  });
  // A file its writer made itself, under a new name: it replaces nothing, so nothing
  // waits for the disk until a file is removed.
  std::ofstream(f.at("written")) << "new";
  ASSERT_EQ(placeWrittenFile(f.at("written"), f.at("doc"), true), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"rename doc"}));
  steps.clear();
  flushDeferredFolders();
  EXPECT_EQ(steps, (std::vector<std::string>{"file system F"}));
  steps.clear();
  flushDeferredFolders();
  EXPECT_TRUE(steps.empty());
  // Over an existing file: flushed before the rename and the folder after it.
  std::ofstream(f.at("written")) << "newer";
  ASSERT_EQ(placeWrittenFile(f.at("written"), f.at("doc"), true), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"file written", "rename doc", "folder F"}));
  // The stream writers take the same road.
  steps.clear();
  ASSERT_TRUE(replaceFileContents(f.at("doc"), "newer", 5));
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].rfind("file .odsave-", 0), 0u);
  EXPECT_EQ((std::vector<std::string>(steps.begin() + 1, steps.end())), (std::vector<std::string>{"rename doc", "folder F"}));
  EXPECT_EQ(f.read("doc"), "newer");
  EXPECT_EQ(f.count(), 1u);

  // A writer that fills another writer's temporary (a save handing its temporary to a
  // format's writer) replaces it without flushing; the temporary's own placement then
  // flushes the file once before its rename and the folder once after it.
  steps.clear();
  ReplacementFile outer;
  ASSERT_EQ(openReplacement(f.at("doc"), &outer), 0);
  const std::string outerName = fs::path(outer.temporary).filename().string();
  ASSERT_TRUE(replaceFileContents(outer.temporary, "newest", 6));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0], "rename " + outerName);
  steps.clear();
  ASSERT_EQ(commitReplacement(&outer), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"file " + outerName, "rename doc", "folder F"}));
  setPlacementObserver(nullptr);
  EXPECT_EQ(f.read("doc"), "newest");
  EXPECT_EQ(f.count(), 1u);
}

TEST(ReplacingFile, ARunFlushesEachFileBeforeItsRenameAndEachFolderOnceAtItsEnd) {
  ScratchFolder f;
  fs::create_directories(f.at("sub"));
  std::vector<std::string> steps;
  std::mutex stepsLock;
  setPlacementObserver([&](PlacementStep step, const std::string& path) {
    const char* kind = step == PlacementStep::flushFile         ? "file "
                       : step == PlacementStep::flushFolder     ? "folder "
                       : step == PlacementStep::flushFileSystem ? "file system "
                                                                : "rename ";
    const std::string name = path == f.path ? "F" : path == f.at("sub") ? "S" : fs::path(path).filename().string();
    const std::lock_guard guard(stepsLock);
    steps.push_back(kind + name);
  });
  {
    FolderFlushBatch run;
    const FolderFlushBatch::Scope scope(&run);
    ASSERT_TRUE(replaceFileContents(f.at("a"), "a", 1));
    ASSERT_TRUE(replaceFileContents(f.at("sub/b"), "b", 1));
    // A worker of the run holds the same batch on its own thread.
    std::thread worker([&] {
      const FolderFlushBatch::Scope workerScope(&run);
      EXPECT_TRUE(replaceFileContents(f.at("c"), "c", 1));
    });
    worker.join();
    // New files: renamed into place, nothing flushed yet.
    EXPECT_EQ(steps, (std::vector<std::string>{"rename a", "rename b", "rename c"}));
    // Removing a file first makes the files written so far durable: their one file
    // system is flushed once.
    steps.clear();
    flushDeferredFolders();
    EXPECT_EQ(steps, (std::vector<std::string>{"file system F"}));
    steps.clear();
    // A replaced file is flushed before its rename; its folder waits for the run.
    ASSERT_TRUE(replaceFileContents(f.at("sub/b"), "B", 1));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].rfind("file .odsave-", 0), 0u) << steps[0];
    EXPECT_EQ(steps[1], "rename b");
    steps.clear();
    flushDeferredFolders();
    EXPECT_EQ(steps, (std::vector<std::string>{"folder S"}));
    steps.clear();
    ASSERT_TRUE(replaceFileContents(f.at("a"), "A", 1));
    run.flushPending();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2], "folder F");
    steps.clear();
  }
  // Outside a run each placement flushes its folder at once again.
  ASSERT_TRUE(replaceFileContents(f.at("a"), "AA", 2));
  setPlacementObserver(nullptr);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[2], "folder F");
  EXPECT_EQ(f.read("a"), "AA");
  EXPECT_EQ(f.read("c"), "c");
}


// A writer given a symbolic link changes the file the link leads to (the temporary
// beside that file, in another folder here) and leaves the link a link; a link that
// leads nowhere is refused with nothing written.
// A file of several hard links keeps its inode: every name shows the new bytes, longer
// or shorter, whichever writer replaces it; the written file is flushed first and no
// temporary or copy of the old bytes is left behind.
TEST(ReplacingFile, AFileOfSeveralHardLinksIsWrittenOverUnderEveryName) {
  ScratchFolder f;
  fs::create_directory(f.at("other"));
  std::ofstream(f.at("a.jpg")) << "the old bytes";
  ASSERT_EQ(::link(f.at("a.jpg").c_str(), f.at("b.jpg").c_str()), 0);
  ASSERT_EQ(::link(f.at("a.jpg").c_str(), f.at("other/c.jpg").c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(f.at("a.jpg").c_str(), &before), 0);
  const std::function<bool(const std::string&, const std::string&)> writers[] = {
      [](const std::string& path, const std::string& text) {
        return replaceFileContents(path, text.data(), text.size());
      },
      [](const std::string& path, const std::string& text) {
        ReplacingFile w;
        return w.open(path) && w.write(text.data(), text.size()) && w.commit();
      },
      [&f](const std::string& path, const std::string& text) {
        std::ofstream(f.at("written")) << text;
        return placeWrittenFile(f.at("written"), path, true) == 0;
      },
  };
  std::size_t round = 0;
  for (const std::string text : {"new, and longer than before", "short", "x"}) {
    const std::string name = round % 2 ? "other/c.jpg" : "a.jpg";
    SCOPED_TRACE(text);
    std::vector<PlacementStep> steps;
    setPlacementObserver([&steps](PlacementStep step, const std::string&) { steps.push_back(step); });
    ASSERT_TRUE(writers[round++](f.at(name.c_str()), text));
    setPlacementObserver(nullptr);
    for (const char* name : {"a.jpg", "b.jpg", "other/c.jpg"}) {
      EXPECT_EQ(f.read(name), text) << name;
      struct stat st {};
      ASSERT_EQ(::stat(f.at(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_ino, before.st_ino) << name;
      EXPECT_EQ(st.st_nlink, 3u) << name;
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), PlacementStep::flushFile);
    EXPECT_EQ(f.count(), 3u);  // a.jpg, b.jpg and the folder
    EXPECT_EQ(std::distance(fs::directory_iterator(f.at("other")), {}), 1);
  }
}

// A copy over a file of several hard links that stops midway (here at the file-size
// limit, as a full disk would stop it) puts the old bytes back under every name, says
// the failure and leaves no copy of the old bytes or temporary beside them.
TEST(ReplacingFile, ACopyOverHardLinksThatFailsMidwayPutsTheOldBytesBack) {
  ScratchFolder f;
  const std::string old(4096, 'o');
  std::ofstream(f.at("a.jpg"), std::ios::binary) << old;
  ASSERT_EQ(::link(f.at("a.jpg").c_str(), f.at("b.jpg").c_str()), 0);
  std::ofstream(f.at("written"), std::ios::binary) << std::string(1 << 16, 'n');
  int err = 0;
  {
    const test::FileSizeLimit fullDisk(16384);
    ASSERT_TRUE(fullDisk.set());
    err = placeWrittenFile(f.at("written"), f.at("a.jpg"), true);
  }
  EXPECT_EQ(err, EFBIG);
  for (const char* name : {"a.jpg", "b.jpg"})
    EXPECT_TRUE(f.read(name) == old) << name << " holds " << f.read(name).size() << " bytes, not the old "
                                     << old.size();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(f.path)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // The written file is its caller's to remove.
  EXPECT_EQ(left, (std::vector<std::string>{"a.jpg", "b.jpg", "written"}));
}

TEST(ReplacingFile, ALinkIsWrittenThrough) {
  ScratchFolder f;
  fs::create_directory(f.at("album"));
  fs::create_directory(f.at("photos"));
  std::ofstream(f.at("photos/a.jpg")) << "old";
  fs::create_symlink(f.at("photos/a.jpg"), f.at("album/a.jpg"));
  fs::create_symlink("a.jpg", f.at("photos/relative.jpg"));
  fs::create_symlink(f.at("photos/gone.jpg"), f.at("album/dangling.jpg"));
  fs::create_symlink(f.at("album/loop2.jpg"), f.at("album/loop1.jpg"));
  fs::create_symlink(f.at("album/loop1.jpg"), f.at("album/loop2.jpg"));

  EXPECT_TRUE(replaceFileContents(f.at("album/a.jpg"), "new", 3));
  EXPECT_TRUE(fs::is_symlink(f.at("album/a.jpg")));
  EXPECT_EQ(f.read("photos/a.jpg"), "new");
  EXPECT_TRUE(replaceFileContents(f.at("photos/relative.jpg"), "newer", 5));
  EXPECT_TRUE(fs::is_symlink(f.at("photos/relative.jpg")));
  EXPECT_EQ(f.read("photos/a.jpg"), "newer");

  std::ofstream(f.at("album/written")) << "placed";
  EXPECT_EQ(placeWrittenFile(f.at("album/written"), f.at("album/a.jpg"), true), 0);
  EXPECT_TRUE(fs::is_symlink(f.at("album/a.jpg")));
  EXPECT_EQ(f.read("photos/a.jpg"), "placed");

  for (const char* name : {"album/dangling.jpg", "album/loop1.jpg"}) {
    ReplacementFile r;
    EXPECT_EQ(openReplacement(f.at(name), &r), ELOOP) << name;
    EXPECT_TRUE(fs::is_symlink(f.at(name))) << name;
  }
  EXPECT_FALSE(fs::exists(f.at("photos/gone.jpg")));
  // Only the links and the one picture are left: no temporary stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.at("photos")), {}), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(f.at("album")), {}), 4);

  // A copy that takes the name's place replaces the link itself; the picture stays.
  ReplacementFile copy;
  ASSERT_EQ(openReplacement(f.at("album/a.jpg"), &copy, 0666, LinkAtTarget::replaced), 0);
  ASSERT_EQ(writeAllBytes(copy.fd, "copy", 4), 0);
  ASSERT_EQ(commitReplacement(&copy), 0);
  EXPECT_FALSE(fs::is_symlink(f.at("album/a.jpg")));
  EXPECT_EQ(f.read("album/a.jpg"), "copy");
  EXPECT_EQ(f.read("photos/a.jpg"), "placed");
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Whose file is written settles what a link at its name keeps: a user's picture is
// changed through a link (every name of it shows the new bytes); a file of the program's
// own, or a copy taking a name's place, never writes into a file shared with another
// name, nor through a symbolic link into a photo. What is no file (a pipe, a socket, a folder) is never replaced by any of them.
TEST(ReplacingFile, WhoseFileItIsSettlesWhatALinkAtItsNameKeeps) {
  enum class Writes { throughLinkedPhoto, ownName, refused };
  struct Writer {
    const char* name;
    std::function<bool(const std::string&)> write;
  };
  const auto withOpen = [](LinkAtTarget link) {
    return [link](const std::string& path) {
      ReplacementFile r;
      if (openReplacement(path, &r, 0600, link) != 0) return false;
      return writeAllBytes(r.fd, "new", 3) == 0 && commitReplacement(&r) == 0;
    };
  };
  const Writer writers[] = {
      {"user's file", withOpen(LinkAtTarget::writeThrough)},
      {"own file", withOpen(LinkAtTarget::ownFile)},
      {"own file (stream)", [](const std::string& p) { return replaceFileContents(p, "new", 3, LinkAtTarget::ownFile); }},
      {"name replaced", withOpen(LinkAtTarget::replaced)},
      {"name replaced (scope, placement)",
       [](const std::string& p) {
         const ScopedLinkReplacement scope;
         std::ofstream(p + ".written") << "new";
         const bool placed = placeWrittenFile(p + ".written", p, true) == 0;
         fs::remove(p + ".written");
         return placed;
       }},
  };
  struct Row {
    const char* kind;
    std::function<bool(const std::string& at, const std::string& photo)> make;
    // What each writer above does with it, in their order.
    Writes expected[5];
  };
  constexpr Writes through = Writes::throughLinkedPhoto, own = Writes::ownName, refused = Writes::refused;
  const Row rows[] = {
      {"symbolic link", [](const std::string& at, const std::string& photo) { return symlink(photo.c_str(), at.c_str()) == 0; },
       {through, own, own, own, own}},
      {"hard link", [](const std::string& at, const std::string& photo) { return ::link(photo.c_str(), at.c_str()) == 0; },
       {through, own, own, own, own}},
      {"dangling link", [](const std::string& at, const std::string& photo) { return symlink((photo + ".gone").c_str(), at.c_str()) == 0; },
       {refused, refused, refused, own, own}},
      {"named pipe", [](const std::string& at, const std::string&) { return mkfifo(at.c_str(), 0600) == 0; },
       {refused, refused, refused, refused, refused}},
      {"socket",
       [](const std::string& at, const std::string&) {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (s < 0 || at.size() >= sizeof address.sun_path) return false;
         std::memcpy(address.sun_path, at.c_str(), at.size() + 1);
         const bool bound = bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(s);
         return bound;
       },
       {refused, refused, refused, refused, refused}},
      {"folder", [](const std::string& at, const std::string&) { return fs::create_directory(at); },
       {refused, refused, refused, refused, refused}},
  };
  for (const Row& row : rows) {
    for (std::size_t w = 0; w < std::size(writers); ++w) {
      SCOPED_TRACE(std::string(row.kind) + ", " + writers[w].name);
      ScratchFolder f;
      const std::string photo = f.at("photo.jpg"), at = f.at("name");
      std::ofstream(photo) << "the photo";
      ASSERT_TRUE(row.make(at, photo));
      struct stat before {};
      ASSERT_EQ(lstat(at.c_str(), &before), 0);
      const bool wrote = writers[w].write(at);
      struct stat after {};
      ASSERT_EQ(lstat(at.c_str(), &after), 0);
      switch (row.expected[w]) {
        case Writes::throughLinkedPhoto:
          EXPECT_TRUE(wrote);
          EXPECT_EQ(f.read("photo.jpg"), "new");
          EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
          EXPECT_EQ(after.st_ino, before.st_ino);
          break;
        case Writes::ownName:
          EXPECT_TRUE(wrote);
          EXPECT_EQ(f.read("photo.jpg"), "the photo");
          EXPECT_TRUE(S_ISREG(after.st_mode));
          EXPECT_EQ(after.st_nlink, 1u);
          EXPECT_EQ(f.read("name"), "new");
          break;
        case Writes::refused:
          EXPECT_FALSE(wrote);
          EXPECT_EQ(f.read("photo.jpg"), "the photo");
          EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
          EXPECT_EQ(after.st_ino, before.st_ino);
          break;
      }
      // Nothing is left beside: the photo, the name, and no temporary.
      EXPECT_EQ(f.count(), 2u);
    }
  }
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Every writer that puts a file in place through the placement step, by the file it is in,
// with whose file it writes. A file of the program's own (settings, caches, thumbnails,
// state, presets, databases, recovery copies) or a copy that takes a name's place must say
// so (LinkAtTarget::ownFile or ::replaced, or a ScopedLinkReplacement), or a photo linked
// in at its name is written over. A writer of users' files keeps hard links. A new caller,
// or one that moved, has no row here until someone has said which it is.
TEST(ReplacingFile, EveryCallerOfThePlacementSaysWhoseFileItWrites) {
  enum Whose { users, programs };
  const std::map<std::string, Whose> callers = {
      // The road itself and the fork road built on it.
      {"Platform/CarbonCore/Files.cpp", users},
      {"Platform/CarbonCore/Files.h", users},
      {"Backend/Utils/Files/SaveFiles.cpp", users},
      {"Backend/Utils/Files/FileOperations.cpp", users},
      // Pictures, movies and documents written where the user asked.
      {"Acquisition/ODVideoGrabRules.cpp", users},
      {"Acquisition/ScanlinkController.cpp", users},
      {"Backend/BrowserCommands/DeviceExports.cpp", users},
      {"Backend/BrowserCommands/EXIFEditing.cpp", users},  // the EXIF export, grown as a whole
      {"Backend/BrowserCommands/FileComments.cpp", users},
      {"Backend/BrowserCommands/FileRotation.cpp", users},
      {"Backend/Formats/Codec/PICTResourceWriters.cpp", users},
      {"Backend/Formats/JPEG/JPEGLibraryLayer.cpp", users},
      {"Backend/Formats/JPEGFiles/FileRewriting.cpp", users},
      {"Backend/Formats/JPEGFiles/JPEGMetadataInsertion.cpp", users},
      {"Backend/Formats/JPEGFiles/JPEGSegmentRewrite.cpp", users},
      {"Backend/Formats/MetadataFiles/MetadataWriting.cpp", users},
      {"Backend/Formats/Native/NativePackage.cpp", users},
      {"Backend/Formats/PDF/PDFWriter.cpp", users},
      {"Backend/Formats/Raster/GIFWriter.cpp", users},
      {"Backend/Formats/Save/SaveHelpers.cpp", users},
      {"Backend/Formats/SaveRoutine/SaveRoutine.cpp", users},
      {"Backend/Formats/TIFFFiles/MultiPageTIFF.cpp", users},
      {"Backend/Shared/Batch/BatchDriver.cpp", users},
      {"Backend/Shared/Batch/BatchFiles.cpp", users},
      {"Backend/Shared/Batch/FileRepairKinds.cpp", users},
      {"Backend/Shared/Batch/MetadataReportKinds.cpp", users},
      {"Backend/Shared/Batch/PDFPageScaling.cpp", users},
      {"Backend/Shared/Batch/TextFileKinds.cpp", users},
      {"Backend/Shared/Editing/LayerGeometry.cpp", users},
      {"Backend/Utils/ColorTableFiles.cpp", users},
      {"Backend/Utils/RawSampleFiles.cpp", users},
      {"Backend/Utils/Services/ToolRunner.cpp", users},
      {"Browser/FileCommands/ODFileCommandActions.cpp", users},  // a photo's "._" companion put back by Undo
      {"Controllers/CommandLine/BatchModes.cpp", users},
      {"Controllers/ImageWindow/ODImageWindowNewImages.cpp", users},
      {"Metadata/ExifTool/ExifToolRunner.cpp", users},
      {"Metadata/GPS/KMLExport.cpp", users},
      {"Metadata/Utilities/MetadataUtilities.cpp", users},
      {"Platform/AVFoundation/MovieSound.cpp", users},
      {"Platform/AVFoundation/MovieWriter.cpp", users},
      {"Platform/ImageIO/EXRSource.cpp", users},
      {"Platform/ImageIO/GIFFrames.cpp", users},
      {"Platform/ImageIO/ImageIO.cpp", users},
      // Settings files saved under a name the user chose in a dialog.
      {"Batch/Dialogs/ODConvertAndModifyListDialogs.cpp", users},
      {"Browser/Controllers/ODBrowserDropAreaSelection.cpp", users},
      {"Controllers/Dialogs/ODVirtualLinesState.cpp", users},
      {"Effects/Dialogs/States/ODFourColorRules.cpp", users},
      {"SlideShow/ODSlideShowFind.cpp", users},
      // The program's own files, and copies that take a name's place.
      {"Backend/BrowserCommands/FileCopying.cpp", programs},
      {"Backend/Shared/EditingOperations/ODBCustomResourcesManager.cpp", programs},
      {"Backend/Utils/ODQColorSync.cpp", programs},
      {"Batch/AutoConvert/ODAutoConvertLocationsMonitor.cpp", programs},
      {"Batch/AutoConvert/ODAutoConvertPreset.cpp", programs},
      {"Browser/Caches/ODDatabaseManager.cpp", programs},
      {"Browser/Controllers/ODBrowserWindowRules.cpp", programs},
      {"Controllers/DocumentModel/ODRecoveryCopies.cpp", programs},
      {"Controllers/ImageWindow/ODToolSettingsPresets.cpp", programs},
      {"Effects/PluginHost/PhotoshopPlugins.cpp", programs},
      {"Extensions/GraphicsCore/ODDerivedImages.cpp", programs},
      {"Metadata/GPS/PlaceTables.cpp", programs},
      {"Platform/AppKit/Workspace.cpp", programs},
      {"Platform/Foundation/UserDefaults.cpp", programs},
  };
  const std::regex call(
      R"(openReplacement\(|replaceFileContents\(|\bReplacingFile [a-z_]+|placeWrittenFile(At|AsNew)?\(|FSCreateReplacementFork\(|FSPlaceWrittenFile\()");
  const std::regex saysOwn(R"(LinkAtTarget::replaced|ScopedLinkReplacement|\bkOwn(PropertyList|ColorProfile|NumberedLines)\b)");
  // A file of the program's own written without its kind cannot tell a file of its own
  // from a photo a link leads to: every such writer names its kind.
  const std::regex ownWithoutKind(R"(LinkAtTarget::ownFile)");
  const fs::path root = fs::absolute(OD_SOURCE_DIR);
  std::set<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    const std::string top = relative.begin()->string();
    if (it->is_directory() && (top.front() == '.' || top == "build" || top == "bench" || top == "fuzz" || top == "tests" ||
                                top == "testdata" || top == "Resources")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    const std::string name = relative.generic_string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h") || name.ends_with("_test.cpp") ||
        name.starts_with("Platform/CarbonCore/ReplacingFile."))
      continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if ((text.find("Replac") == std::string::npos && text.find("laceWritten") == std::string::npos) ||
        !std::regex_search(text, call))
      continue;
    found.insert(name);
    const auto row = callers.find(name);
    if (row == callers.end()) {
      ADD_FAILURE() << name << " puts files in place: add it to the table, with whose files it writes";
      continue;
    }
    if (row->second == programs) {
      EXPECT_TRUE(std::regex_search(text, saysOwn)) << name << " writes the program's own files as a user's";
      EXPECT_FALSE(std::regex_search(text, ownWithoutKind)) << name << " writes a file of its own without saying its kind";
    }
  }
  for (const auto& [name, whose] : callers) EXPECT_TRUE(found.count(name)) << name << " no longer puts files in place";
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// A user may keep the program's own files as links into a folder of their own: a link to
// a file of the writer's kind (or to an empty or missing file) is written through. A link
// that leads to anything else (a photo) is replaced at its own name, the photo left byte
// for byte. One row per kind of own file the writers name.
TEST(ReplacingFile, AnOwnFileIsWrittenThroughALinkOnlyToAFileOfItsKind) {
  std::string jpeg = "\xff\xd8\xff\xe0";
  jpeg += std::string("\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 16) + std::string(200, '\x42') + "\xff\xd9";
  std::string profile(128, '\0');
  profile.replace(36, 4, "acsp");
  struct Row {
    const OwnFileKind* kind;
    std::string ours;  // a file of the kind, as a user's dotfiles folder would hold it
  };
  const Row rows[] = {
      {&kOwnPropertyList, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict/></plist>\n"},
      {&kOwnPropertyList, std::string("bplist00\xd0\x08\0\0\0\0\0\0\x01\x01", 18)},
      {&kOwnColorProfile, profile},
      {&kOwnNumberedLines, "120\t1700000000\t/pictures/a.jpg\n"},
  };
  const auto write = [](const std::string& at, const OwnFileKind& kind, int road) {
    if (road == 0) return replaceFileContents(at, "new", 3, kind);
    ReplacementFile r;
    if (openReplacement(at, &r, 0600, kind) != 0) return false;
    return writeAllBytes(r.fd, "new", 3) == 0 && commitReplacement(&r) == 0;
  };
  for (const Row& row : rows) {
    for (int road = 0; road < 2; ++road) {
      SCOPED_TRACE(std::string(row.kind->what) + (road ? ", open and commit" : ", whole contents"));
      {
        // A link to a photo: the photo stays, the name becomes a file of its own.
        ScratchFolder f;
        std::ofstream(f.at("photo.jpg"), std::ios::binary) << jpeg;
        ASSERT_EQ(symlink(f.at("photo.jpg").c_str(), f.at("own").c_str()), 0);
        EXPECT_FALSE(row.kind->looksOurs(jpeg.substr(0, kOwnFileHeadSize)));
        EXPECT_TRUE(write(f.at("own"), *row.kind, road));
        EXPECT_EQ(f.read("photo.jpg"), jpeg);
        EXPECT_FALSE(fs::is_symlink(f.at("own")));
        EXPECT_EQ(f.read("own"), "new");
        EXPECT_EQ(f.count(), 2u);
      }
      for (const std::string& there : {row.ours, std::string()}) {
        // A link to a file of the kind, or to an empty one: written through, the link stays.
        ScratchFolder f;
        fs::create_directory(f.at("dotfiles"));
        std::ofstream(f.at("dotfiles/own"), std::ios::binary) << there;
        ASSERT_EQ(symlink(f.at("dotfiles/own").c_str(), f.at("own").c_str()), 0);
        EXPECT_TRUE(write(f.at("own"), *row.kind, road));
        EXPECT_TRUE(fs::is_symlink(f.at("own")));
        EXPECT_EQ(f.read("dotfiles/own"), "new");
      }
    }
  }
  // Another kind's file is not taken for ours either.
  EXPECT_FALSE(kOwnColorProfile.looksOurs(rows[0].ours));
  EXPECT_FALSE(kOwnPropertyList.looksOurs(rows[3].ours));
  EXPECT_FALSE(kOwnNumberedLines.looksOurs(profile.substr(0, kOwnFileHeadSize)));
}

}  // namespace
}  // namespace od
