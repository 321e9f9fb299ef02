/*
 * Runs ODFileSystemBridge against real files to pin down which paths it gathers, which it filters
 * out, and how it turns paths into FSRefs. A test creates files through the fixture, passes
 * absolute paths to the bridge, and compares the result as paths relative to the scratch folder.
 * The lists are compared as ordered vectors, so a changed order fails just as a missing entry
 * does. The rating test also needs two outside programs to make its images.
 */
#include "Browser/FileOperations/ODFileSystemBridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class FileLists : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  std::string at(const std::string& name) const { return dir.file(name); }
  // Names may include folders that do not exist yet, such as "top/sub/g.JPG", so this relies on
  // writeText to make them.
  void make(const std::vector<std::string>& names) {
    for (const auto& n : names) test::writeText(at(n), "data of " + n);
  }
  /// The gathered list as names relative to the scratch folder.
  std::vector<std::string> relative(const std::vector<std::string>& list) const {
    std::vector<std::string> out;
    // Only a true prefix is cut, and the added slash keeps a sibling folder whose name merely
    // starts the same from matching. Any other entry, such as "kept from before", comes back
    // whole.
    for (const auto& p : list) out.push_back(p.rfind(dir.path() + "/", 0) == 0 ? p.substr(dir.path().size() + 1) : p);
    return out;
  }
};

TEST_F(FileLists, DepthKindAndExtensionAndRAWFilters) {
  make({"top/a.jpg", "top/b.JPG", "top/c.CR2", "top/d.NEF", "top/e.MOV", "top/f.avi", "top/sub/g.JPG",
        "top/sub/deeper/h.JPG", "top/.hidden.JPG", "loose.JPG"});
  using V = std::vector<std::string>;
  // The cases share one tree, so an expected list also shows what must stay out. "top/.hidden.JPG"
  // appears in none of them, and "top/sub/deeper/h.JPG" lies one level below what depth 2 reaches,
  // although its folder is listed.
  struct Case {
    const char* what;
    long depth;
    bool foldersOnly, foldersAndFiles;
    V extensions;
    bool showRAWs;
    V expected;
  } cases[] = {
      {"depth 0: the chosen items only", 0, false, true, {}, true, {"top", "loose.JPG"}},
      {"depth 1", 1, false, true, {}, true,
       {"top", "top/a.jpg", "top/b.JPG", "top/c.CR2", "top/d.NEF", "top/e.MOV", "top/f.avi", "top/sub", "loose.JPG"}},
      // The chosen folder has no extension and is left out; folders inside it are taken
      // without filters, files by their upper-cased extension.
      {"depth 2 with JPG", 2, false, true, {"JPG"}, true,
       {"top/a.jpg", "top/b.JPG", "top/sub", "top/sub/deeper", "top/sub/g.JPG", "loose.JPG"}},
      {"a lower-case filter matches no file", 2, false, true, {"jpg"}, true, {"top/sub", "top/sub/deeper"}},
      {"* admits all", 0, false, true, {"*"}, true, {"top", "loose.JPG"}},
      {"no RAWs or movies", 1, false, true, {}, false,
       {"top", "top/a.jpg", "top/b.JPG", "top/sub", "loose.JPG"}},
      {"folders only", 3, true, false, {}, true, {"top", "top/sub", "top/sub/deeper"}},
      {"files only", 1, false, false, {}, true,
       {"top/a.jpg", "top/b.JPG", "top/c.CR2", "top/d.NEF", "top/e.MOV", "top/f.avi", "loose.JPG"}},
  };
  for (const Case& c : cases) {
    // The entry already in the list proves that gathering appends and does not clear what the
    // caller had.
    std::vector<std::string> list{"kept from before"};
    // "missing.jpg" is never created and must drop out silently in every case. The false and 0
    // before the extensions leave out the sidecar filter and the minimum rating, which other tests
    // cover.
    ODFileSystemBridge::prepareFilesFromPaths({at("top"), at("loose.JPG"), at("missing.jpg")}, &list, c.depth,
                                              c.foldersOnly, c.foldersAndFiles, false, 0, c.extensions, c.showRAWs);
    V expected{"kept from before"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(relative(list), expected) << c.what;
  }
  std::vector<std::string> none;
  // A negative depth adds nothing, not even the folder itself, whereas depth 0 above still lists
  // the chosen items.
  ODFileSystemBridge::addFilesFromFolder(at("top"), &none, -1, false);
  EXPECT_TRUE(none.empty());
}

TEST_F(FileLists, HiddenItemsAliasesAndSidecars) {
  make({"pics/.secret.jpg", "pics/x.jpg", ".chosen.jpg", "raw/a.NEF", "raw/a.jpg", "raw/b.jpg"});
  fs::create_symlink(at("pics"), at("link to pics"));
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // The setting lets through a dot file that was chosen by name, but "pics/.secret.jpg", found
  // while walking a folder, stays out even so.
  defaults.setBool(true, "ODBrowserShowHiddenFilesAndFolders");
  std::vector<std::string> list;
  ODFileSystemBridge::prepareFilesFromPaths({at(".chosen.jpg"), at("pics")}, &list, 1, false);
  EXPECT_EQ(relative(list), (std::vector<std::string>{".chosen.jpg", "pics", "pics/x.jpg"}));
  // With an empty value in place of true, the same chosen dot file is dropped.
  defaults.setObject(PropertyValue(), "ODBrowserShowHiddenFilesAndFolders");
  list.clear();
  ODFileSystemBridge::prepareFilesFromPaths({at(".chosen.jpg")}, &list, 1, false);
  EXPECT_TRUE(list.empty());

  // A chosen alias of a folder is expanded without the extension filter.
  list.clear();
  ODFileSystemBridge::prepareFilesFromPaths({at("link to pics")}, &list, 1, false, true, false, 0, {"TIF"});
  EXPECT_EQ(relative(list), (std::vector<std::string>{"pics/x.jpg"}));
  list.clear();
  // At depth 0 the alias is not expanded: it is listed under its own name, even with RAWs and
  // movies turned off.
  ODFileSystemBridge::prepareFilesFromPaths({at("link to pics")}, &list, 0, false, true, false, 0, {}, true, false);
  EXPECT_EQ(relative(list), (std::vector<std::string>{"link to pics"}));

  list.clear();
  // The sixth argument turns on the sidecar filter: "a.jpg" goes because "a.NEF" shares its base
  // name, while "b.jpg" has no such partner and stays.
  ODFileSystemBridge::prepareFilesFromPaths({at("raw")}, &list, 1, false, false, true);
  EXPECT_EQ(relative(list), (std::vector<std::string>{"raw/a.NEF", "raw/b.jpg"}));
  using V = std::vector<std::string>;
  // A RAW file displaces the JPEG and XMP beside it, but a JPEG alone does not displace an XMP.
  // The mixed-case "a.Jpg" survives next to its RAW while the THM goes, and a movie displaces its
  // XMP. The test creates none of these paths.
  for (const auto& [given, expected] : std::vector<std::pair<V, V>>{
           {{"/p/a.NEF", "/p/a.jpg", "/p/a.xmp", "/p/b.jpg"}, {"/p/a.NEF", "/p/b.jpg"}},
           {{"/p/a.jpg", "/p/a.xmp"}, {"/p/a.jpg", "/p/a.xmp"}},
           {{"/p/a.Jpg", "/p/a.NEF", "/p/a.THM"}, {"/p/a.Jpg", "/p/a.NEF"}},
           {{"/p/clip.mov", "/p/clip.XMP"}, {"/p/clip.mov"}}}) {
    // The filter edits the list in place, so it gets a copy of the const input.
    V paths = given;
    ODFileSystemBridge::filterSidecarFiles(&paths);
    EXPECT_EQ(paths, expected) << given.front();
  }
}

TEST_F(FileLists, MinimumRatingDropsFilesWithoutOne) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  fs::create_directories(at("rated"));
  // The three images cover no rating at all, a rating of 2 and an explicit rating of 0. The folder
  // is made beforehand because convert does not create it.
  for (const char* name : {"none.jpg", "two.jpg", "zero.jpg"})
    ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:red '" + at(std::string("rated/") + name) + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=2 '" + at("rated/two.jpg") + "'"));
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=0 '" + at("rated/zero.jpg") + "'"));
  std::vector<std::string> list;
  // With a minimum of 1, a missing rating and a rating of 0 are both too low, so only the file
  // rated 2 is left.
  ODFileSystemBridge::prepareFilesFromPaths({at("rated")}, &list, 1, false, false, false, 1);
  EXPECT_EQ(relative(list), std::vector<std::string>{"rated/two.jpg"});
}

TEST_F(FileLists, TextFilesAreUTF8UTF16OrSingleByteText) {
  // A two-byte letter cut by the 64 KiB piece boundary still reads as text; a NUL past it
  // does not.
  std::string straddling(65535, 'a');
  // The 65535 letters fill offsets 0 to 65534, so the first byte of the two-byte letter is the
  // last of the first 65536-byte piece and its second byte opens the next.
  straddling += "\xC3\xA9 end";
  std::string late(70000, 'a');
  // Offset 69000 lies 3464 bytes into the second piece, so a check that read only the first piece
  // would wrongly pass this file.
  late[69000] = '\0';
  // Contents with embedded NULs are built with an explicit length (6 and 11 bytes), since a string
  // made from the bare literal would end at the first NUL.
  struct Case {
    const char* name;
    std::string contents;
    bool text;
  } cases[] = {
      {"plain.txt", "hello\nworld\n", true},
      {"empty.txt", "", true},
      {"straddling.txt", straddling, true},
      {"utf16.txt", std::string("\xFF\xFE" "h\0i\0", 6), true},
      {"binary.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), false},
      {"late.bin", late, false},
      {"controls.bin", "ab\x01\x02\x03", false},
      // The single-byte texts the text conversions read: code page 437 with CR LF (a
      // section sign and a DOS end-of-file mark), Mac OS Roman with CR.
      {"dos.txt", "Caf\x82 \x15 1\r\n\x1A", true},
      {"mac.txt", "Caf\x8E\r", true},
  };
  std::vector<std::string> list;
  for (const Case& c : cases) {
    test::writeText(at(c.name), c.contents);
    list.push_back(at(c.name));
    EXPECT_EQ(ODFileSystemBridge::fileContentsAreText(at(c.name)), c.text) << c.name;
  }
  // A path that cannot be read as a file must be removed too, along with the three ".bin" files;
  // the rest keep their order.
  list.push_back(at("missing.txt"));
  ODFileSystemBridge::removeNonTextFilesFromFilePaths(&list);
  EXPECT_EQ(relative(list),
            (std::vector<std::string>{"plain.txt", "empty.txt", "straddling.txt", "utf16.txt", "dos.txt", "mac.txt"}));
}

TEST_F(FileLists, ConversionsAndCreation) {
  // A zeroed FSRef is the answer for a path that leads nowhere, so results are compared with it
  // byte by byte.
  const FSRef zero{};
  const FSRef missing = ODFileSystemBridge::convertFilePathToFSRef(at("nothing.jpg"));
  EXPECT_EQ(std::memcmp(&missing, &zero, sizeof zero), 0);
  fs::create_symlink(at("nothing.jpg"), at("dangling"));
  // The link itself exists but its target does not, and that still counts as missing.
  const FSRef dangling = ODFileSystemBridge::convertFilePathToFSRef(at("dangling"));
  EXPECT_EQ(std::memcmp(&dangling, &zero, sizeof zero), 0);
  test::writeText(at("there.jpg"), "x");
  const FSRef there = ODFileSystemBridge::convertFilePathToFSRef(at("there.jpg"));
  EXPECT_NE(std::memcmp(&there, &zero, sizeof zero), 0);
  FSRef ref{};
  // Without the create flag a missing path fails; the same call with true then makes an empty
  // file.
  EXPECT_FALSE(ODFileSystemBridge::convertPathToFSRef(at("new.txt"), &ref, false));
  EXPECT_TRUE(ODFileSystemBridge::convertPathToFSRef(at("new.txt"), &ref, true));
  EXPECT_TRUE(fs::is_regular_file(at("new.txt")));
  EXPECT_EQ(fs::file_size(at("new.txt")), 0u);
  // Here creation yields a folder, not a file, and its missing parents are made as well.
  EXPECT_TRUE(ODFileSystemBridge::convertPathToFSRef(at("a/b/c"), &ref, true));
  EXPECT_TRUE(fs::is_directory(at("a/b/c")));
  FSRef parent{};
  // Only the parent has to exist, and "a/b" does since the step above. An empty optional becomes
  // "" and fails the comparison.
  EXPECT_EQ(ODFileSystemBridge::convertFilePathToFileNameAndParentRef(at("a/b/not yet.jpg"), &parent).value_or(""),
            "not yet.jpg");
  EXPECT_FALSE(ODFileSystemBridge::convertFilePathToFileNameAndParentRef(at("no/such/x.jpg"), &parent));
}

}  // namespace
}  // namespace od
