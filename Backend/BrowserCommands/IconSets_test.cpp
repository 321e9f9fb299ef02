#include "Backend/BrowserCommands/IconSets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Backend/BrowserCommands/BrowserCommandsTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Platform/AppKit/Workspace.h"

namespace od {
namespace {

class IconSetsTest : public test::BrowserCommandsTest {
 protected:
  void SetUp() override {
    BrowserCommandsTest::SetUp();
    HostServices host = hostServices();
    host.alert = [this](const HostAlert& alert) {
      alerts.push_back(alert.message);
      return 0;
    };
    host.log = [this](const std::string& line) { logs.push_back(line); };
    installHostServices(host);
  }
  void TearDown() override {
    resetHostServices();
    context->permissionErrorDisplayed = false;
  }
  void plantResource(const std::string& path, OSType type, SInt16 id, const std::string& bytes) {
    FSRef file = ref(path);
    ResourceMapFile* map = nullptr;
    ASSERT_EQ(openResourceMapFile(&file, 3, &map), noErr);
    ASSERT_EQ(addResourceToMapFile(map, type, id, "", bytes.data(), bytes.size()), noErr);
    ASSERT_EQ(closeResourceMapFile(&map), noErr);
  }
  void plantIconResource(const std::string& path, const std::string& bytes) {
    plantResource(path, FOUR_CHAR_CODE("icns"), kCustomIconResourceID, bytes);
  }
  /// The types and IDs of the file's resources, in map order.
  std::string resourceList(const std::string& path) {
    FSRef file = ref(path);
    ResourceMapFile* map = nullptr;
    if (openResourceMapFile(&file, 1, &map) != noErr) return "unreadable";
    std::string list;
    for (const ResourceToWrite& r : map->resources) {
      for (int shift = 24; shift >= 0; shift -= 8) list += char((r.type >> shift) & 0xFF);
      list += " " + std::to_string(r.id) + ";";
    }
    closeResourceMapFile(&map);
    return list;
  }
  bool makeIcon(const std::string& path, int mode = 4, int angle = 0) {
    return createFileIconAndPreview(context, ref(path), 1, mode, true, nullptr, angle);
  }
  void makeParts(const std::string& folderName) {
    std::filesystem::create_directories(folder.file(folderName));
    ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:red '" + folder.file(folderName + "/icon_16x16.png") + "'"));
    ASSERT_TRUE(
        test::runCommand("convert -size 64x64 xc:blue '" + folder.file(folderName + "/icon_32x32@2x.png") + "'"));
  }
  std::vector<std::string> alerts;
  std::vector<std::string> logs;
};


TEST_F(IconSetsTest, PartsMakeAnIconFamilyBesideTheFolder) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("icns2png"), "imagemagick and icnsutils");
  makeParts("Icons");
  EXPECT_TRUE(createIconSetFromFolder(context, folder.file("Icons"), 0));
  const std::string listing = tool("icns2png -l '" + folder.file("Icons.icns") + "' 2>&1");
  EXPECT_NE(listing.find("'icp4'"), std::string::npos) << listing;
  EXPECT_NE(listing.find("'ic12'"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("'icp5'"), std::string::npos) << listing;

  makeParts("App.iconset");
  EXPECT_TRUE(createIconSetFromFolder(context, folder.file("App.iconset"), 2));
  EXPECT_NE(tool("icns2png -l '" + folder.file("App.icns") + "' 2>&1").find("'ic12'"), std::string::npos);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(IconSetsTest, FoldersWithoutPartsOrTheSetExtensionAlert) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  std::filesystem::create_directories(folder.file("Empty"));
  EXPECT_FALSE(createIconSetFromFolder(context, folder.file("Empty"), 0));
  makeParts("App");
  EXPECT_FALSE(createIconSetFromFolder(context, folder.file("App"), 2));
  // A Windows part of another size than its name says is passed over.
  std::filesystem::create_directories(folder.file("Win"));
  ASSERT_TRUE(test::runCommand("convert -size 30x30 xc:red '" + folder.file("Win/32x32.png") + "'"));
  EXPECT_FALSE(createIconSetFromFolder(context, folder.file("Win"), 1));
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[2],
            "Windows .ICO creation failed. Because the folder contains no images with the parts: 16x16.png, "
            "32x32.png, 48x48.png, 64x64.png, 128x128.png or 256x256.png.");
  EXPECT_FALSE(std::filesystem::exists(folder.file("Win.ico")));
  EXPECT_EQ(alerts[1], "Apple .icns creation failed. Because the folder doesn't have the .iconset extension.");
  EXPECT_FALSE(std::filesystem::exists(folder.file("Empty.icns")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("App.icns")));
}

// A part that does not read whole (cut short, text named .png, a pipe) never goes into
// the icon, whichever kind is made: the sound parts do, and the one notice names each
// part left out.
TEST_F(IconSetsTest, PartsThatDoNotReadWholeAreNamedOnceAndNeverPacked) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("icns2png") && test::haveTool("icotool"),
                       "imagemagick, icnsutils and icoutils");
  const struct {
    int kind;
    const char* folder;
    const char* output;
    const char* lister;
    const char* cutEntry;  // what the listing shows when the cut 128 part was packed
  } kinds[] = {{0, "Parts", "Parts.icns", "icns2png -l", "'ic07'"},
               {2, "App.iconset", "App.icns", "icns2png -l", "'ic07'"},
               {1, "Win", "Win.ico", "icotool -l", "--width=128"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.folder);
    alerts.clear();
    const std::string parts = folder.file(k.folder);
    std::filesystem::create_directories(parts);
    ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:red 'png32:" + parts + "/icon_16x16.png'"));
    const std::string cut = parts + "/icon_128x128.png";
    ASSERT_TRUE(test::runCommand("convert -size 128x128 plasma:fractal 'png32:" + cut + "'"));
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    std::ofstream(parts + "/icon_32x32.png") << std::string(600, 'x');
    ASSERT_TRUE(test::runCommand("mkfifo '" + parts + "/icon_256x256.png'"));

    EXPECT_TRUE(createIconSetFromFolder(context, parts, k.kind));
    const std::string listing = tool(std::string(k.lister) + " '" + folder.file(k.output) + "' 2>&1");
    EXPECT_EQ(listing.find(k.cutEntry), std::string::npos) << "the cut part was packed: " << listing;
    EXPECT_NE(listing.find(k.kind == 1 ? "--width=16" : "'icp4'"), std::string::npos) << listing;
    ASSERT_EQ(alerts.size(), 1u);
    for (const char* named : {"icon_128x128.png", "icon_32x32.png", "icon_256x256.png"})
      EXPECT_NE(alerts[0].find(named), std::string::npos) << named << " not named: " << alerts[0];
    EXPECT_EQ(alerts[0].find("icon_16x16.png"), std::string::npos) << alerts[0];
  }
}

// The Windows icon holds the parts whose pixels are the size in their name; the first
// file of a size wins.
TEST_F(IconSetsTest, PartsOfTheirSizeMakeAWindowsIcon) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("icotool"), "imagemagick and icoutils");
  std::filesystem::create_directories(folder.file("Win/more"));
  ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:red '" + folder.file("Win/a_16x16.png") + "'"));
  ASSERT_TRUE(test::runCommand("convert -size 16x16 xc:blue '" + folder.file("Win/b_16x16.png") + "'"));
  ASSERT_TRUE(test::runCommand("convert -size 30x30 xc:red '" + folder.file("Win/32x32.png") + "'"));
  ASSERT_TRUE(test::runCommand("convert -size 48x48 xc:green '" + folder.file("Win/more/48x48.png") + "'"));
  EXPECT_TRUE(createIconSetFromFolder(context, folder.file("Win"), 1));
  const std::string listing = tool("icotool -l '" + folder.file("Win.ico") + "'");
  EXPECT_NE(listing.find("--width=16 --height=16"), std::string::npos) << listing;
  EXPECT_NE(listing.find("--width=48 --height=48"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("--width=32"), std::string::npos) << listing;
  ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && icotool -x -w 16 -o first.png Win.ico"));
  EXPECT_EQ(tool("convert '" + folder.file("first.png") + "' -format '%[pixel:p{8,8}]' info:"), "srgba(255,0,0,1)");
  EXPECT_TRUE(alerts.empty());
}

// The icon goes into the desktop's thumbnails, not into a "._" companion; the file's
// data, dates and Finder flag 0x0010 stay; the thumbnails show the preview turned by the
// angle while the file itself is not.
TEST_F(IconSetsTest, AFileGetsItsIconAndThumbnailsKeepingItsState) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::havePillow(), "libjpeg-turbo-progs and python3-pil");
  const std::tuple<int, const char*> cases[] = {
      {0, "normal 128 85 True True\nlarge 256 171 True True\n"},
      {90, "normal 85 128 True True\nlarge 171 256 True True\n"},
      {270, "normal 85 128 True True\nlarge 171 256 True True\n"},
  };
  for (const auto& [angle, expected] : cases) {
    SCOPED_TRACE(angle);
    const std::string path = makePicture("p" + std::to_string(angle) + ".jpg", 1500, 1000);
    ASSERT_TRUE(test::runCommand("touch -d '2015-06-01 12:00:00.123456789' " + path));
    FSRef file = ref(path);
    setFinderFlagBit4(&file);
    const auto before = std::filesystem::last_write_time(path);
    const std::vector<std::uint8_t> data = test::readFileBytes(path);
    ASSERT_TRUE(makeIcon(path, 4, angle));
    EXPECT_EQ(test::readFileBytes(path), data);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_TRUE(hasFinderFlagBit4(&file));
    EXPECT_TRUE(hasCustomIconFlag(&file));
    EXPECT_FALSE(std::filesystem::exists(folder.file("._p" + std::to_string(angle) + ".jpg")));
    EXPECT_EQ(thumbnails(path), expected);
  }
  // Without the flag the bit stays clear.
  const std::string clear = makePicture("clear.jpg", 200, 100);
  FSRef file = ref(clear);
  ASSERT_TRUE(makeIcon(clear));
  EXPECT_FALSE(hasFinderFlagBit4(&file));
  EXPECT_TRUE(alerts.empty());
}

// The thumbnails are the program's own cache files: a link planted at a thumbnail's name
// is replaced by the thumbnail itself and the picture it names stays as it was; a pipe
// there (at both names, or only at the small one) is left alone and the answer is a
// failure, said to the user with the picture's name, not a made icon.
TEST_F(IconSetsTest, AThumbnailNameHeldByALinkOrAPipe) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::havePillow(), "libjpeg-turbo-progs and python3-pil");
  const std::string other = makePicture("other.jpg", 300, 200);
  const std::vector<std::uint8_t> otherBytes = test::readFileBytes(other);
  const std::function<bool(const std::string&)> link = [&](const std::string& at) {
    return ::symlink(other.c_str(), at.c_str()) == 0;
  };
  const std::function<bool(const std::string&)> pipe = [](const std::string& at) {
    return ::mkfifo(at.c_str(), 0600) == 0;
  };
  struct Case {
    const char* name;
    std::vector<const char*> sizes;
    std::function<bool(const std::string&)> plant;
    bool made;
  };
  const Case cases[] = {
      {"link", {"normal", "large"}, link, true},
      {"pipe", {"normal", "large"}, pipe, false},
      {"smallpipe", {"normal"}, pipe, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alerts.clear();
    logs.clear();
    const std::string path = makePicture(std::string(c.name) + ".jpg", 600, 400);
    for (const char* size : c.sizes) {
      const std::string at = freedesktopThumbnailPath(path, size);
      std::filesystem::create_directories(std::filesystem::path(at).parent_path());
      ASSERT_TRUE(c.plant(at));
    }
    EXPECT_EQ(makeIcon(path), c.made);
    EXPECT_EQ(test::readFileBytes(other), otherBytes);
    for (const char* size : c.sizes) {
      struct stat st {};
      ASSERT_EQ(::lstat(freedesktopThumbnailPath(path, size).c_str(), &st), 0) << size;
      EXPECT_EQ(S_ISREG(st.st_mode), c.made) << size;
      EXPECT_EQ(S_ISFIFO(st.st_mode), !c.made) << size;
    }
    if (c.made) {
      EXPECT_EQ(thumbnails(path), "normal 128 85 True True\nlarge 256 171 True True\n");
      EXPECT_TRUE(alerts.empty() && logs.empty());
    } else {
      std::string said;
      for (const std::string& line : alerts) said += line + "\n";
      for (const std::string& line : logs) said += line + "\n";
      EXPECT_NE(said.find("The file " + std::string(c.name) + ".jpg could not be read or written"), std::string::npos)
          << "no word of the thumbnails not written, only: " << said;
    }
  }
}

// A picture cut in half (its reader marks the load) gets no icon and no thumbnails: they
// would stand for the whole file.
TEST_F(IconSetsTest, ACutPictureGetsNoIconOrThumbnails) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg") && test::havePillow(), "libjpeg-turbo-progs and python3-pil");
  const std::string whole = makePicture("whole.jpg", 600, 400), cut = folder.file("cut.jpg");
  const std::vector<std::uint8_t> bytes = test::readFileBytes(whole);
  ASSERT_TRUE(test::writeFileBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() / 2))));
  EXPECT_FALSE(makeIcon(cut));
  EXPECT_FALSE(std::filesystem::exists(freedesktopThumbnailPath(cut, "large")));
  FSRef file = ref(cut);
  EXPECT_FALSE(hasCustomIconFlag(&file));
  EXPECT_TRUE(makeIcon(whole));
}

// Asked to, the file takes the document's type and the creator 'ODLT'; a file named EPS
// the type 'EPSF', whatever its Finder type was.
TEST_F(IconSetsTest, TheFileTakesTheDocumentsTypeWhenAsked) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  context->stdUserDefaults()->setBool(true, "ODShouldChangeImageFileCreatorWhileOpening");
  const std::string jpeg = makePicture("t.jpg", 64, 48);
  const std::string eps = folder.file("t.eps");
  // No EPS reader here: a picture that the name alone calls EPS.
  std::filesystem::copy_file(jpeg, eps);
  const std::pair<std::string, OSType> cases[] = {{jpeg, FOUR_CHAR_CODE("JPEG")}, {eps, FOUR_CHAR_CODE("EPSF")}};
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    FSRef file = ref(path);
    ASSERT_EQ(changeFileTypeAndCreator(&file, FOUR_CHAR_CODE("abcd"), FOUR_CHAR_CODE("TEXT")), noErr);
    ASSERT_TRUE(makeIcon(path));
    FileInfo info{};
    ASSERT_EQ(getFSRefFinderInfo(&file, &info), noErr);
    EXPECT_EQ(info.fileType, type);
    EXPECT_EQ(info.fileCreator, FOUR_CHAR_CODE("ODLT"));
    EXPECT_TRUE(hasCurrentFreedesktopThumbnails(path));
  }
  context->stdUserDefaults()->setBool(false, "ODShouldChangeImageFileCreatorWhileOpening");
}

// The old icon and preview resources a Mac left in the fork go; the file's other
// resources stay, and the new icon is the desktop's thumbnails.
TEST_F(IconSetsTest, OldIconResourcesGoAndOthersStay) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  const std::string path = makePicture("r.jpg", 64, 48);
  plantResource(path, FOUR_CHAR_CODE("ICN#"), kCustomIconResourceID, "old");
  plantResource(path, FOUR_CHAR_CODE("pnot"), 0, "old");
  plantResource(path, FOUR_CHAR_CODE("STR "), -16396, "old");
  plantResource(path, FOUR_CHAR_CODE("TEXT"), 29876, "comment");
  plantResource(path, FOUR_CHAR_CODE("ICN#"), 128, "another icon");
  ASSERT_TRUE(makeIcon(path));
  EXPECT_EQ(resourceList(path), "ICN# 128;TEXT 29876;");
  EXPECT_TRUE(hasCurrentFreedesktopThumbnails(path));
}

// With only-if-missing, the batch and browser modes leave a file with an icon (and an
// .icns file) alone; the interactive mode makes it anew.
TEST_F(IconSetsTest, OnlyIfMissingSparesFilesWithAnIcon) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  context->paramPtr()->convertAndModifyCreateIconPreviewOnlyIfNotExists = 1;
  const std::tuple<int, bool> cases[] = {{4, true}, {1, true}, {3, false}};
  for (const auto& [mode, spared] : cases) {
    SCOPED_TRACE(mode);
    const std::string path = makePicture("m" + std::to_string(mode) + ".jpg", 64, 48);
    plantIconResource(path, "old");
    EXPECT_TRUE(makeIcon(path, mode)) << (alerts.empty() ? "" : alerts.back()) << (logs.empty() ? "" : logs.back());
    EXPECT_EQ(iconResource(path) == "old", spared);
  }
  const std::string family = makePicture("f.icns", 64, 48);
  EXPECT_TRUE(makeIcon(family, 4));
  EXPECT_FALSE(std::filesystem::exists(folder.file("._f.icns")));
  // An icon made here before is the file's thumbnails: spared while they are current,
  // made anew once the file changed.
  const std::string made = makePicture("t.jpg", 64, 48);
  context->paramPtr()->convertAndModifyCreateIconPreviewOnlyIfNotExists = 0;
  ASSERT_TRUE(makeIcon(made, 4));
  context->paramPtr()->convertAndModifyCreateIconPreviewOnlyIfNotExists = 1;
  const std::string large = freedesktopThumbnailPath(made, "large");
  std::filesystem::last_write_time(large, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  const auto written = std::filesystem::last_write_time(large);
  EXPECT_TRUE(makeIcon(made, 4));
  EXPECT_EQ(std::filesystem::last_write_time(large), written);
  ASSERT_TRUE(test::runCommand("touch -d '2016-01-01 12:00:00' " + made));
  EXPECT_TRUE(makeIcon(made, 4));
  EXPECT_NE(std::filesystem::last_write_time(large), written);
  EXPECT_TRUE(hasCurrentFreedesktopThumbnails(made));
  context->paramPtr()->convertAndModifyCreateIconPreviewOnlyIfNotExists = 0;
}

// A companion whose resource fork is damaged is rewritten in place of the old one: the
// picture file itself is neither copied nor exchanged, and the Finder information the
// companion held survives.
TEST_F(IconSetsTest, ADamagedResourceForkIsReplacedByAFreshOne) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  const std::string path = makePicture("d.jpg", 64, 48);
  python(R"PY(
import struct, sys
finder = b"JPEGTEST" + bytes(24)
fork = b"\xff" * 300
header = struct.pack(">II16sH", 0x00051607, 0x00020000, bytes(16), 2)
at = len(header) + 24
entries = struct.pack(">III", 9, at, len(finder)) + struct.pack(">III", 2, at + len(finder), len(fork))
open(sys.argv[1], "wb").write(header + entries + finder + fork)
)PY", folder.file("._d.jpg"));
  FSRef file = ref(path);
  ResourceMapFile* map = nullptr;
  ASSERT_EQ(openResourceMapFile(&file, 3, &map), mapReadErr);
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::vector<std::uint8_t> data = test::readFileBytes(path);
  ASSERT_TRUE(makeIcon(path));
  EXPECT_EQ(resourceList(path), "");
  EXPECT_TRUE(hasCurrentFreedesktopThumbnails(path));
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(test::readFileBytes(path), data);
  FileInfo info{};
  ASSERT_EQ(getFSRefFinderInfo(&file, &info), noErr);
  EXPECT_EQ(info.fileCreator, FOUR_CHAR_CODE("TEST"));
  EXPECT_EQ(std::filesystem::directory_iterator(folder.path())->path().filename().string().rfind("Tmp_", 0),
            std::string::npos);
}

// A sound fork that holds more types than the parser takes is not damaged: it is kept as
// it is rather than replaced by an empty fork (the icon, in the thumbnails, still comes).
TEST_F(IconSetsTest, ASoundForkOfManyTypesIsKept) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  const std::string path = makePicture("m.jpg", 64, 48);
  python(R"PY(
import struct, sys
types = 31
data = b"".join(struct.pack(">I", 4) + b"abcd" for _ in range(types))
type_list = struct.pack(">H", types - 1)
refs = b""
for t in range(types):
    type_list += struct.pack(">4sHH", b"T%03d" % t, 0, 2 + 8 * types + 12 * t)
    refs += struct.pack(">HHI4x", 128, 0xFFFF, 8 * t)
body = type_list + refs
map_offset = 256 + len(data)
map_length = 28 + len(body)
header = struct.pack(">IIII", 256, map_offset, len(data), map_length)
fork = header + bytes(240) + data + header + bytes(6) + struct.pack(">HHH", 0, 28, map_length) + body
finder = b"JPEGTEST" + bytes(24)
head = struct.pack(">II16sH", 0x00051607, 0x00020000, bytes(16), 2)
at = len(head) + 24
entries = struct.pack(">III", 9, at, len(finder)) + struct.pack(">III", 2, at + len(finder), len(fork))
open(sys.argv[1], "wb").write(head + entries + finder + fork)
)PY", folder.file("._m.jpg"));
  FSRef file = ref(path);
  ResourceMapFile* map = nullptr;
  EXPECT_EQ(openResourceMapFile(&file, 3, &map), memFullErr);
  const std::vector<std::uint8_t> companion = test::readFileBytes(folder.file("._m.jpg"));
  EXPECT_TRUE(makeIcon(path));
  EXPECT_EQ(test::readFileBytes(folder.file("._m.jpg")), companion);
}

// Locked files in a browser job: the alert once for the context, then message 182.
TEST_F(IconSetsTest, LockedFilesAlertOnceThenLogTheMessage) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  std::vector<std::string> paths;
  for (int i = 1; i <= 3; ++i) {
    paths.push_back(makePicture("l" + std::to_string(i) + ".jpg", 64, 48));
    ASSERT_EQ(chmod(paths.back().c_str(), 0444), 0);
  }
  for (const std::string& path : paths) EXPECT_FALSE(makeIcon(path, 4));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], kLockedFilesAlert);
  int messages = 0;
  for (const std::string& line : logs)
    if (line.find("permanent preview for the document") != std::string::npos) ++messages;
  EXPECT_EQ(messages, 2);
  for (const std::string& path : paths) {
    EXPECT_TRUE(iconResource(path).empty());
    chmod(path.c_str(), 0644);
  }
}

// The folder icon: the picture at its own size in the middle of a clear 1,024-pixel
// square, named in the folder's custom-icon attribute through the desktop's metadata
// service (a session bus of the test's own).
TEST_F(IconSetsTest, APictureBecomesItsFoldersIcon) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("gio") && test::haveTool("dbus-daemon") &&
                           test::havePillow(),
                       "imagemagick, gio (libglib2.0-bin), dbus, gvfs and python3-pil");
  const std::string bus = tool("dbus-daemon --session --fork --print-address=1 --print-pid=1");
  const std::size_t newline = bus.find('\n');
  ASSERT_NE(newline, std::string::npos) << bus;
  const std::string address = bus.substr(0, newline);
  const int daemon = std::atoi(bus.c_str() + newline + 1);
  ASSERT_GT(daemon, 0);
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  std::filesystem::create_directories(folder.file("Album"));
  const std::string picture = folder.file("Album/wide.png");
  ASSERT_TRUE(test::runCommand("convert -size 512x256 xc:red " + picture));
  EXPECT_TRUE(setFolderIconFromImage(context, "file://" + picture));
  const std::string info = tool("gio info -a metadata::custom-icon '" + folder.file("Album") + "'");
  kill(daemon, SIGTERM);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const std::size_t at = info.find("metadata::custom-icon: file://");
  ASSERT_NE(at, std::string::npos) << info;
  const std::string icon = info.substr(at + 30, info.find('\n', at) - at - 30);
  EXPECT_EQ(icon.rfind(userFolders.data() + "/Ordalith/", 0), 0u) << icon;
  EXPECT_EQ(python("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
                   "print(im.size, im.getchannel('A').getbbox(), im.getpixel((512, 512)))\n",
                   icon),
            "(1024, 1024) (256, 384, 768, 640) (255, 0, 0, 255)\n");
}

}  // namespace
}  // namespace od
