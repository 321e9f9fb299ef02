#include "Backend/Utils/Files/ODFileManagerExtensions.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

/// Sets list defaults for one test and removes them afterwards.
struct BrowserLists {
  BrowserLists(const char* allow, const char* ignore, bool filterFolders = false) {
    auto& d = UserDefaults::standardUserDefaults();
    d.setObject(PropertyValue(allow), "ODBrowserAllowList");
    d.setObject(PropertyValue(ignore), "ODBrowserIgnoreList");
    d.setBool(filterFolders, "ODBrowserFilterFolders");
  }
  ~BrowserLists() {
    auto& d = UserDefaults::standardUserDefaults();
    d.removeObjectForKey("ODBrowserAllowList");
    d.removeObjectForKey("ODBrowserIgnoreList");
    d.removeObjectForKey("ODBrowserFilterFolders");
  }
};

bool attributesWork(const std::string& path) {
  return setxattr(path.c_str(), "user.od-probe", "1", 1, 0) == 0 && removexattr(path.c_str(), "user.od-probe") == 0;
}

TEST(ODFileManagerExtensions, VisibilityByPathAndByURLFollowsNamesFlagsAndLists) {
  test::TestFolder dir;
  for (const char* name : {"a.tif", "b.jpg", "c", ".DS_Store", "%x", "IMG_1.CR2", "IMG_1.cr2"}) dir.write(name, "x");
  std::filesystem::create_directories(dir.at("sub.tif"));
  struct Case {
    std::string path;
    const char* allow;
    const char* ignore;
    bool filterFolders;
    bool byPath, byURL;
  };
  const Case cases[] = {
      {"/usr", "", "", false, false, false},
      {"/usr/local", "", "", false, true, true},
      {dir.at("a.tif"), "", "", false, true, true},
      {dir.at("a.tif"), "jpg png", "", false, false, false},  // an allow list shows only its extensions
      {dir.at("a.tif"), "jpg png", "TIF", false, false, false},
      {dir.at("a.tif"), "tif", "tif", false, true, true},
      {dir.at("b.jpg"), "jpg  png", "", false, true, true},
      {dir.at("b.jpg"), "", "JPG gif", false, false, false},
      {dir.at("c"), "jpg", "", false, false, true},
      {dir.at(".DS_Store"), "", "", false, false, false},
      {dir.at("%x"), "", "", false, false, false},
      {dir.at("sub.tif"), "jpg", "tif", false, true, true},
      {dir.at("sub.tif"), "jpg", "tif", true, true, false},
      {dir.at("missing.jpg"), "", "", false, false, true},
  };
  for (const Case& c : cases) {
    BrowserLists lists(c.allow, c.ignore, c.filterFolders);
    EXPECT_EQ(isFileVisibleAtPath(c.path), c.byPath) << c.path << " allow " << c.allow << " ignore " << c.ignore;
    EXPECT_EQ(isFileVisibleAtURL(c.path), c.byURL) << c.path << " allow " << c.allow << " ignore " << c.ignore;
  }
  EXPECT_TRUE(isAdcrawFileAtPath(dir.at("IMG_1.CR2")));
  EXPECT_FALSE(isAdcrawFileAtPath(dir.at("IMG_1.cr2")));
  EXPECT_FALSE(isAdcrawFileAtPath("/x/NEF"));
  EXPECT_FALSE(allowListContainsExtension(""));
}

// The system's folders at the top are never shown; the users' folders and the scratch
// folder are, so that pictures below them can be browsed.
TEST(ODFileManagerExtensions, TopFoldersHideTheSystemsOwnOnly) {
  const std::pair<const char*, bool> cases[] = {{"/home", true}, {"/tmp", true},  {"/media", true}, {"/mnt", true},
                                                {"/usr", false}, {"/etc", false}, {"/proc", false}, {"/var", false},
                                                {"/usr/local", true}};
  for (const auto& [path, shown] : cases) EXPECT_EQ(invisibleList().count(path) == 0, shown) << path;
}

TEST(ODFileManagerExtensions, FinderFlagsGiveLabelAndVisibilityAsPythonReadsThem) {
  OD_REQUIRE_INSTALLED(test::haveTool("/usr/bin/python3"), "Debian's python3");
  test::TestFolder dir;
  dir.write("photo.jpg", "data");
  dir.write("hidden.jpg", "data");
  if (!attributesWork(dir.at("photo.jpg"))) GTEST_SKIP() << "no extended attributes here";
  EXPECT_EQ(labelAtPath(dir.at("missing.jpg")), 0);
  for (long label = 0; label < 8; ++label) {
    setLabelForPath(label + 8, dir.at("photo.jpg"));  // only the low three bits count
    EXPECT_EQ(labelAtPath(dir.at("photo.jpg")), label);
    const std::string flags = test::captureCommand(
        "/usr/bin/python3 -c \"import os,sys; p,n=sys.argv[1],'user.com.apple.FinderInfo'; "
        "b=os.getxattr(p,n) if n in os.listxattr(p) else bytes(32); print((b[8]<<8)|b[9])\" '" + dir.at("photo.jpg") + "'");
    EXPECT_EQ((std::stol(flags) >> 1) & 7, label) << flags;
    EXPECT_EQ(*fileInformationAtPath(dir.at("photo.jpg"), false)[kODFileLabelColorKey].asInteger(),
              label);
  }
  FSRef ref = dir.ref("hidden.jpg");
  ASSERT_EQ(setFinderInvisible(&ref), noErr);
  EXPECT_FALSE(isFileVisibleAtPath(dir.at("hidden.jpg")));
  EXPECT_FALSE(isFileVisibleAtURL(dir.at("hidden.jpg")));
  EXPECT_FALSE(isFileVisibleAtPathWithNoFilter(dir.at("hidden.jpg")));
  EXPECT_FALSE(*fileInformationAtPath(dir.at("hidden.jpg"), false)[kODFileIsVisibleKey].asBool());
}

TEST(ODFileManagerExtensions, InformationMatchesStatAndResolvesLinksOnRequest) {
  test::TestFolder dir;
  dir.write("f.bin", std::string(1234, 'x'));
  std::filesystem::create_directories(dir.at("folder"));
  ASSERT_EQ(symlink("folder", dir.at("link").c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(dir.at("f.bin").c_str(), &st), 0);
  ODFileInformation info = fileInformationAtPath(dir.at("f.bin"), true);
  auto integer = [&](const ODFileInformation& d, const char* key) { const std::int64_t* v = d.count(key) ? d.at(key).asInteger() : nullptr; return v ? *v : -1; };
  auto flag = [&](const ODFileInformation& d, const char* key) { const bool* v = d.count(key) ? d.at(key).asBool() : nullptr; return v && *v; };
  EXPECT_EQ(integer(info, kODFileSizeKey), 1234);
  EXPECT_EQ(integer(info, kODForkSizeKey), 0);
  EXPECT_EQ(integer(info, kODFileSystemFileNumber), std::int64_t(st.st_ino));
  EXPECT_EQ(integer(info, kODFileSystemNumber), std::int64_t(st.st_dev));
  const double mtime = double(st.st_mtim.tv_sec) - 978307200.0 + st.st_mtim.tv_nsec / 1e9;
  EXPECT_NEAR(info.at(kODFileModificationDateKey).asDate()->secondsSinceReferenceDate, mtime, 1e-6);
  EXPECT_TRUE(flag(info, kODIsFileKey));
  EXPECT_FALSE(flag(info, kODFileIsAlias));
  EXPECT_TRUE(flag(info, kODFileCanBeRead));
  EXPECT_TRUE(flag(info, kODFileCanBeRemoved));
  EXPECT_EQ(*info.at(kODFileUrlForVolume).asString(), volumePathForPath(dir.path));

  const ODFileInformation unresolved = fileInformationAtPath(dir.at("link"), false);
  const ODFileInformation resolved = fileInformationAtPath(dir.at("link"), true);
  EXPECT_TRUE(flag(unresolved, kODFileIsAlias));
  EXPECT_TRUE(flag(unresolved, kODIsFileKey));
  EXPECT_TRUE(flag(resolved, kODFileIsAlias));
  EXPECT_FALSE(flag(resolved, kODIsFileKey));
  EXPECT_TRUE(isFileAliasAtPath(dir.at("link")));
  EXPECT_FALSE(isFileAliasAtPath(dir.at("folder")));
  EXPECT_EQ(resolvedPath(dir.at("link")), resolvedPath(dir.at("folder")));
  EXPECT_TRUE(fileInformationAtPath(dir.at("missing"), false).empty());

  const ODFileInformation legacy = legacyFileInformationAtURL(dir.at("folder"));
  EXPECT_EQ(legacy.count(kODFileTypeKey), 0u);
  EXPECT_EQ(integer(legacy, kODFileSizeKey), 0);
  EXPECT_EQ(integer(legacyFileInformationAtURL(dir.at("f.bin")), kODFileSizeKey), 1234);

  std::filesystem::create_directories(dir.at("Tool.app/Contents"));
  EXPECT_TRUE(isFilePackageAtPath(dir.at("Tool.app")));
  EXPECT_FALSE(isFilePackageAtPath(dir.at("folder")));
  EXPECT_FALSE(isFileImmutableAtPath(dir.at("f.bin")));
  EXPECT_FALSE(isNetworkFileSystemAtPath(dir.path));
}

// One rule for a locked item wherever it is asked: the catalogue's node flag, the file
// information's key and the path check agree, also after the node flag is set and cleared
// (which takes the write permissions away and gives the owner's back).
TEST(ODFileManagerExtensions, LockedMeansTheSameToTheCatalogueAndTheFileInformation) {
  test::TestFolder dir;
  dir.write("plain.jpg", "x");
  dir.write("readonly.jpg", "x");
  dir.write("flagged.jpg", "x");
  std::filesystem::create_directories(dir.at("fixed"));
  ASSERT_EQ(chmod(dir.at("readonly.jpg").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.at("fixed").c_str(), 0555), 0);
  ASSERT_EQ(symlink("readonly.jpg", dir.at("link").c_str()), 0);
  FSRef flagged = dir.ref("flagged.jpg");
  FSCatalogInfo set{};
  set.nodeFlags = kFSNodeLockedMask;
  ASSERT_EQ(FSSetCatalogInfo(&flagged, kFSCatInfoNodeFlags, &set), noErr);

  const struct {
    const char* name;
    bool locked;
  } cases[] = {{"plain.jpg", false}, {"readonly.jpg", true}, {"fixed", true}, {"link", false}, {"flagged.jpg", true}};
  auto agree = [&](const char* name, bool locked) {
    const FSRef ref = dir.ref(name);
    EXPECT_EQ(isItemLocked(dir.at(name)), locked) << name;
    EXPECT_EQ(isFSRefLocked(&ref), locked) << name;
    const ODFileInformation info = fileInformationAtPath(dir.at(name), false);
    ASSERT_TRUE(info.count(kODFileIsLocked)) << name;
    EXPECT_EQ(*info.at(kODFileIsLocked).asBool(), locked) << name;
    EXPECT_EQ(ODFolderListing(dir.path, {name}).entryAtPath(dir.at(name)).locked, locked) << name;
  };
  for (const auto& c : cases) agree(c.name, c.locked);
  EXPECT_TRUE(*fileInformationAtPath(dir.at("link"), true).at(kODFileIsLocked).asBool());
  EXPECT_FALSE(isItemLocked(dir.at("missing.jpg")));

  set.nodeFlags = 0;
  ASSERT_EQ(FSSetCatalogInfo(&flagged, kFSCatInfoNodeFlags, &set), noErr);
  agree("flagged.jpg", false);
}

/// An AppleDouble file holding Finder flags and (when not empty) a resource fork.
std::string appleDouble(std::uint16_t finderFlags, const std::string& fork) {
  auto put32 = [](std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += char((v >> shift) & 0xFF);
  };
  const std::uint32_t entries = fork.empty() ? 1 : 2;
  std::string s;
  put32(s, 0x00051607);
  put32(s, 0x00020000);
  s += std::string(16, '\0');
  s += char(0);
  s += char(entries);
  const std::uint32_t finderAt = 26 + 12 * entries;
  put32(s, 9);
  put32(s, finderAt);
  put32(s, 32);
  if (!fork.empty()) {
    put32(s, 2);
    put32(s, finderAt + 32);
    put32(s, std::uint32_t(fork.size()));
  }
  std::string finder(32, '\0');
  finder[8] = char(finderFlags >> 8);
  finder[9] = char(finderFlags & 0xFF);
  return s + finder + fork;
}

/// What the per-path questions answer of an entry, in the form of one reading.
ODFileEntry entryFromQuestions(const std::string& path) {
  const ODFileInformation info = fileInformationAtPath(path, false);
  const ODFileInformation legacy = legacyFileInformationAtURL(path);
  auto integer = [](const ODFileInformation& d, const char* key) {
    const std::int64_t* v = d.count(key) ? d.at(key).asInteger() : nullptr;
    return v ? *v : 0;
  };
  auto flag = [](const ODFileInformation& d, const char* key) {
    const bool* v = d.count(key) ? d.at(key).asBool() : nullptr;
    return v && *v;
  };
  ODFileEntry e;
  e.reachable = !info.empty();
  e.directory = e.reachable && !flag(info, kODIsFileKey);
  e.alias = flag(info, kODFileIsAlias);
  e.device = std::uint64_t(integer(info, kODFileSystemNumber));
  e.fileNumber = std::uint64_t(integer(info, kODFileSystemFileNumber));
  e.fileSize = std::uint64_t(integer(legacy, kODFileSizeKey));
  e.forkSize = std::uint64_t(integer(legacy, kODForkSizeKey));
  e.described = info.count(kODFileModificationDateKey) != 0;
  e.creationDate = fileInformationDate(info, kODFileCreationDateKey);
  e.modificationDate = fileInformationDate(info, kODFileModificationDateKey);
  e.attributeModificationDate = fileInformationDate(info, kODFileAttributeModificationDate);
  e.locked = flag(info, kODFileIsLocked);
  if (info.count(kODFileUrlForVolume)) e.volume = *info.at(kODFileUrlForVolume).asString();
  e.finderKnown = legacy.count(kODFileHasCustomIconKey) != 0;
  e.labelColor = integer(info, kODFileLabelColorKey);
  e.hasCustomIcon = flag(legacy, kODFileHasCustomIconKey);
  e.canBeRead = flag(info, kODFileCanBeRead);
  e.canBeWritten = flag(info, kODFileCanBeWritten);
  e.canBeRemoved = flag(info, kODFileCanBeRemoved);
  e.visible = e.reachable ? isFileVisibleAtURL(path) : false;
  e.visibleWithNoFilter = e.reachable ? isFileVisibleAtPathWithNoFilter(path) : false;
  return e;
}

void expectSameEntry(const ODFileEntry& a, const ODFileEntry& b, const std::string& what) {
  EXPECT_EQ(a.reachable, b.reachable) << what;
  EXPECT_EQ(a.directory, b.directory) << what;
  EXPECT_EQ(a.alias, b.alias) << what;
  EXPECT_EQ(a.device, b.device) << what;
  EXPECT_EQ(a.fileNumber, b.fileNumber) << what;
  EXPECT_EQ(a.fileSize, b.fileSize) << what;
  EXPECT_EQ(a.forkSize, b.forkSize) << what;
  EXPECT_EQ(a.described, b.described) << what;
  EXPECT_EQ(a.creationDate, b.creationDate) << what;
  EXPECT_EQ(a.modificationDate, b.modificationDate) << what;
  EXPECT_EQ(a.attributeModificationDate, b.attributeModificationDate) << what;
  EXPECT_EQ(a.locked, b.locked) << what;
  EXPECT_EQ(a.volume, b.volume) << what;
  EXPECT_EQ(a.finderKnown, b.finderKnown) << what;
  EXPECT_EQ(a.labelColor, b.labelColor) << what;
  EXPECT_EQ(a.hasCustomIcon, b.hasCustomIcon) << what;
  EXPECT_EQ(a.canBeRead, b.canBeRead) << what;
  EXPECT_EQ(a.canBeWritten, b.canBeWritten) << what;
  EXPECT_EQ(a.canBeRemoved, b.canBeRemoved) << what;
  EXPECT_EQ(a.visible, b.visible) << what;
  EXPECT_EQ(a.visibleWithNoFilter, b.visibleWithNoFilter) << what;
}

// A folder's listing finds the sidecars ("._" companions beside an entry, "__MACOSX"
// folders in the folder and above it) from its one listing and asks the rest once per
// folder; every entry reads as the per-path questions read it.
TEST(ODFileManagerExtensions, AListedEntryReadsAsTheQuestionsAboutItsPathAnswer) {
  test::TestFolder dir;
  const std::string folder = dir.at("Photos");
  std::filesystem::create_directories(folder);
  constexpr std::uint16_t kInvisible = 0x4000, kCustomIcon = 0x0400;
  auto label = [](int n) { return std::uint16_t(n << 1); };
  for (const char* name : {"plain.jpg", "comp.jpg", "ghost.jpg", "arch.jpg", "up.jpg", "attr.jpg", "fork.jpg",
                           ".dot.jpg", "%pc.jpg", "keep.tmp", "drop.log", "noext"})
    dir.write(std::string("Photos/") + name, "picture");
  dir.write("Photos/._comp.jpg", appleDouble(label(5) | kCustomIcon, "RSRC"));
  dir.write("Photos/._ghost.jpg", appleDouble(kInvisible, ""));
  dir.write("Photos/._lonely.jpg", appleDouble(label(1), ""));
  dir.write("Photos/__MACOSX/._arch.jpg", appleDouble(label(2), ""));
  dir.write("__MACOSX/Photos/._up.jpg", appleDouble(label(6), "abc"));
  std::filesystem::create_directories(folder + "/sub.log");
  std::filesystem::create_directories(folder + "/hid");
  dir.write("Photos/._hid", appleDouble(kInvisible, ""));
  std::filesystem::create_directories(folder + "/Library.app/Contents");
  ASSERT_EQ(symlink("plain.jpg", (folder + "/link.jpg").c_str()), 0);
  ASSERT_EQ(symlink("missing.jpg", (folder + "/dangling.jpg").c_str()), 0);
  ASSERT_EQ(chmod((folder + "/keep.tmp").c_str(), 0444), 0);
  const bool attributes = attributesWork(folder + "/attr.jpg");
  if (attributes) {
    std::string finder(32, '\0');
    finder[9] = char(label(3));
    ASSERT_EQ(setxattr((folder + "/attr.jpg").c_str(), "user.com.apple.FinderInfo", finder.data(), 32, 0), 0);
    ASSERT_EQ(setxattr((folder + "/fork.jpg").c_str(), "user.com.apple.ResourceFork", "1234567", 7, 0), 0);
  }

  struct Lists {
    const char* allow;
    const char* ignore;
    bool filterFolders;
  };
  for (const Lists& lists : {Lists{"", "", false}, Lists{"tmp", "tmp log", true}, Lists{"", "LOG JPG", false}}) {
    BrowserLists set(lists.allow, lists.ignore, lists.filterFolders);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    const ODFolderListing listing(folder, names);
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      const std::string what = name + " (ignore \"" + lists.ignore + "\")";
      const ODFileEntry listed = listing.entryAtPath(path);
      const ODFileEntry expected = entryFromQuestions(path);
      expectSameEntry(listed, expected, what);
      expectSameEntry(fileEntryAtPath(path), expected, what + " alone");
    }
    // An entry of another folder is read on its own.
    expectSameEntry(listing.entryAtPath(dir.at("__MACOSX/Photos/._up.jpg")),
                    entryFromQuestions(dir.at("__MACOSX/Photos/._up.jpg")), "outside");
  }
  // The sidecars were found where they lie.
  const ODFolderListing listing(folder, {"comp.jpg", "._comp.jpg", "ghost.jpg", "._ghost.jpg", "__MACOSX"});
  const ODFileEntry comp = listing.entryAtPath(folder + "/comp.jpg");
  EXPECT_EQ(comp.labelColor, comp.finderKnown ? 5 : 0);
  EXPECT_EQ(comp.hasCustomIcon, comp.finderKnown);
  EXPECT_EQ(comp.forkSize, 4u);
  EXPECT_FALSE(listing.entryAtPath(folder + "/ghost.jpg").visible);
  EXPECT_EQ(listing.entryAtPath(folder + "/arch.jpg").labelColor, comp.finderKnown ? 2 : 0);
  const ODFileEntry up = listing.entryAtPath(folder + "/up.jpg");
  EXPECT_EQ(up.labelColor, comp.finderKnown ? 6 : 0);
  EXPECT_EQ(up.forkSize, 3u);
  if (attributes) {
    EXPECT_EQ(listing.entryAtPath(folder + "/attr.jpg").labelColor, 3);
    EXPECT_EQ(listing.entryAtPath(folder + "/fork.jpg").forkSize, 7u);
  }
  EXPECT_FALSE(listing.entryAtPath(folder + "/missing.jpg").reachable);
}

// Whether an entry may be read and written, as the listing tells it, is what the kernel
// answers for the process: for the superuser and, in a child that has become an
// ordinary user, for that user's own entries of every mode, another's, a link and a
// folder.
TEST(ODFileManagerExtensions, AListedEntrysAccessIsTheKernelsAnswer) {
  test::TestFolder dir;
  const std::string folder = dir.at("Modes");
  std::filesystem::create_directories(folder + "/shut");
  struct Entry {
    const char* name;
    mode_t mode;
  };
  const std::vector<Entry> entries = {{"rw.jpg", 0600}, {"r.jpg", 0400}, {"w.jpg", 0200}, {"none.jpg", 0000},
                                      {"other.jpg", 0644}, {"shut", 0500}};
  for (const Entry& e : entries)
    if (std::string(e.name) != "shut") dir.write(std::string("Modes/") + e.name, "picture");
  ASSERT_EQ(symlink("none.jpg", (folder + "/link.jpg").c_str()), 0);
  const uid_t user = 65534;  // nobody
  const bool asUser = geteuid() == 0;
  for (const Entry& e : entries) {
    const std::string path = folder + "/" + e.name;
    ASSERT_EQ(chmod(path.c_str(), e.mode), 0) << e.name;
    if (asUser && std::string(e.name) != "other.jpg") {
      ASSERT_EQ(chown(path.c_str(), user, user), 0) << e.name;
    }
  }
  std::vector<std::string> names = {"link.jpg"};
  for (const Entry& e : entries) names.push_back(e.name);
  // The names whose answers differ from the kernel's, one per line.
  const auto mismatches = [&] {
    std::string wrong;
    const ODFolderListing listing(folder, names);
    for (const std::string& name : names) {
      const std::string path = folder + "/" + name;
      const ODFileEntry listed = listing.entryAtPath(path);
      if (listed.canBeRead != (access(path.c_str(), R_OK) == 0) ||
          listed.canBeWritten != (access(path.c_str(), W_OK) == 0))
        wrong += name + "\n";
    }
    return wrong;
  };
  EXPECT_EQ(mismatches(), "");
  if (!asUser) return;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string wrong = setgroups(0, nullptr) == 0 && setresgid(user, user, user) == 0 &&
                                      setresuid(user, user, user) == 0
                                  ? mismatches()
                                  : std::string("could not become the user\n");
    (void)!write(pipeEnds[1], wrong.data(), wrong.size());
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string wrong;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) wrong.append(buffer, std::size_t(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(wrong, "") << "as an ordinary user";
}

}  // namespace
}  // namespace od
