// The photo applications' libraries and the media library as the browser's tree shows
// them, over data files written by Python's plistlib and a Shotwell database written by
// Python's sqlite3 (independent writers), in a home folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/FileSystemModel/BaseModel/ODMediaLibraryItems.h"
#include "Browser/FileSystemModel/BaseModel/ODPhotoAppLibraryItems.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::shared_ptr<ODFolderItem> asFolder(const ODItem::Ptr& item) { return std::static_pointer_cast<ODFolderItem>(item); }

std::vector<std::string> names(const std::vector<ODItem::Ptr>& items) {
  std::vector<std::string> out;
  for (const ODItem::Ptr& item : items) out.push_back(item->displayName());
  return out;
}

class LibraryItems : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
  }
  void TearDown() override {
    ODMediaLibrary::setDatabasePathForTesting("");
    drainMainQueue();
  }
  /// Runs a Python script (given on standard input) with the arguments; the test fails
  /// when it does.
  void python(const std::string& script, const std::vector<std::string>& args) {
    const std::string file = users.root.at("script.py");
    std::ofstream(file) << script;
    std::string command = "/usr/bin/python3 " + test::shellQuoted(file);
    for (const std::string& arg : args) command += " " + test::shellQuoted(arg);
    bool ok = false;
    const std::string out = test::captureCommand(command + " 2>&1", &ok);
    ASSERT_TRUE(ok) << out;
  }
  std::string picture(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "jpeg " << path;
    return path;
  }
  std::string pictures() { return users.home() + "/Pictures"; }
  test::OwnUserFolders users;
};

// iPhoto: "Photos" goes to LIBRARY whatever its type, "Regular" albums to ALBUMS, the
// others to RECENT, rolls to EVENTS; entries without a caption, missing pictures and
// paths that leave the library show nothing; a Mac path is found inside the library.
TEST_F(LibraryItems, IPhotoLibraryBuildsItsFourCategories) {
  const std::string library = pictures() + "/iPhoto Library";
  const std::string a = picture(library + "/Masters/2010/a.jpg"), b = picture(library + "/Masters/2010/b.jpg");
  const std::string c = picture(library + "/Masters/2011/c.jpg");
  picture(library + "/Masters/2011/uncaptioned.jpg");
  picture(users.home() + "/secret.jpg");  // beside the library, not in it
  python(R"PY(
import plistlib, sys
images = {
  "1": {"ImagePath": "/Users/ann/Pictures/iPhoto Library/Masters/2010/a.jpg", "Caption": "Beach",
        "latitude": 48.5, "longitude": 2.25},
  "2": {"ImagePath": "Masters/2010/b.jpg", "Caption": "Dunes"},
  "3": {"ImagePath": "Masters/2011/uncaptioned.jpg"},
  "4": {"ImagePath": "Masters/2011/gone.jpg", "Caption": "Gone"},
  "5": {"ImagePath": "../../secret.jpg", "Caption": "Out"},
  "6": {"ImagePath": "/Users/ann/Originals/c.jpg", "Caption": "Cliff"},
  "7": {"ImagePath": "/etc/passwd", "Caption": "System"},
}
albums = [
  {"AlbumName": "Photos", "Album Type": "Regular", "KeyList": ["1", "2", "3", "4"]},
  {"AlbumName": "Trip", "Album Type": "Regular", "KeyList": ["2", "1"]},
  {"AlbumName": "Last Import", "Album Type": "Special Roll", "KeyList": ["2"]},
  {"AlbumName": "Flagged", "Album Type": "Flagged", "KeyList": []},
]
rolls = [{"RollName": "Summer", "KeyList": ["5", "7", "2"]}]
with open(sys.argv[1], "wb") as f:
  plistlib.dump({"Master Image List": images, "List of Albums": albums, "List of Rolls": rolls}, f)
)PY",
         {library + "/AlbumData.xml"});
  // The Mac path of "6" names no library folder: it is found from "Originals" on.
  picture(library + "/Originals/c.jpg");

  const auto item = ODIPhotoLibraryItem::libraryItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->path(), library);
  EXPECT_EQ(item->displayName(), "iPhoto");
  item->reloadContents();
  const std::vector<ODItem::Ptr> categories = item->foldersOnlyVisible(false);
  ASSERT_EQ(names(categories), (std::vector<std::string>{"LIBRARY", "EVENTS", "RECENT", "ALBUMS"}));
  EXPECT_EQ(item->numberOfFilesOnlyVisible(false), 0);
  EXPECT_EQ(item->libraryFileCount(), 3u);  // Beach, Dunes, Cliff

  const auto albumsOf = [&](std::size_t i) { return asFolder(categories[i])->foldersOnlyVisible(false); };
  ASSERT_EQ(names(albumsOf(0)), (std::vector<std::string>{"Photos"}));
  EXPECT_EQ(names(albumsOf(2)), (std::vector<std::string>{"Last Import", "Flagged"}));
  ASSERT_EQ(names(albumsOf(3)), (std::vector<std::string>{"Trip"}));
  ASSERT_EQ(names(albumsOf(1)), (std::vector<std::string>{"Summer"}));
  // Every album's place runs through the EVENTS category's name.
  EXPECT_EQ(albumsOf(3)[0]->path(), library + "/EVENTS/Trip");

  const auto photos = std::static_pointer_cast<ODGeneralPhotoAppAlbumItem>(albumsOf(0)[0]);
  photos->reloadContents();
  EXPECT_EQ(names(photos->filesOnlyVisible(false)), (std::vector<std::string>{"Beach", "Dunes"}));
  EXPECT_EQ(photos->previewParentFilesCount(true), 4);  // the identifiers, found or not
  const ODItem::Ptr beach = photos->fileAtIndex(0, false);
  EXPECT_EQ(beach->path(), a);
  EXPECT_TRUE(beach->isLocked());
  EXPECT_FALSE(beach->canBeRemoved());
  EXPECT_DOUBLE_EQ(beach->coordinate().latitude, 48.5);
  EXPECT_DOUBLE_EQ(beach->coordinate().longitude, 2.25);
  EXPECT_DOUBLE_EQ(photos->fileAtIndex(1, false)->coordinate().latitude, 1000);

  // One item per picture: the album that loaded it last is its parent.
  const auto trip = std::static_pointer_cast<ODGeneralPhotoAppAlbumItem>(albumsOf(3)[0]);
  trip->reloadContents();
  EXPECT_EQ(trip->fileAtIndex(1, false), beach);
  EXPECT_EQ(beach->parent(), trip);

  const auto summer = std::static_pointer_cast<ODGeneralPhotoAppAlbumItem>(albumsOf(1)[0]);
  summer->reloadContents();
  EXPECT_EQ(names(summer->filesOnlyVisible(false)), (std::vector<std::string>{"Dunes"}));
  EXPECT_EQ(ODGeneralPhotoAppLibrayItem::mappedPicturePath(library, "/Users/ann/Originals/c.jpg"),
            library + "/Originals/c.jpg");
  (void)b;
  (void)c;

  // The root lists it while its key is on.
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserShowIPhotoLibrary");
  auto root = ODRootFolderItem::make();
  root->reloadContents();
  const std::vector<std::string> entries = names(root->foldersOnlyVisible(false));
  EXPECT_NE(std::find(entries.begin(), entries.end(), "iPhoto"), entries.end());
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserShowIPhotoLibrary");
  root->reloadContents();
  const std::vector<std::string> without = names(root->foldersOnlyVisible(false));
  EXPECT_EQ(std::find(without.begin(), without.end(), "iPhoto"), without.end());
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserShowIPhotoLibrary");
}

// Aperture: the library album to LIBRARY, the recent ones by their uuid, types "1" and
// "2" to ALBUMS, "4" to PROJECTS, any other to UNKNOWN, which is listed only then.
TEST_F(LibraryItems, ApertureLibraryPlacesAlbumsByNameUuidAndType) {
  const std::string library = pictures() + "/Aperture Library.aplibrary";
  picture(library + "/Masters/one.jpg");
  const auto write = [&](bool withUnknown) {
    python(R"PY(
import plistlib, sys
albums = [
  {"AlbumName": "Aperture Library", "Album Type": "4", "uuid": "u1", "KeyList": ["1"]},
  {"AlbumName": "Last 12 Months", "Album Type": "1", "uuid": "lastNMonthsAlbum", "KeyList": ["1"]},
  {"AlbumName": "Last Import", "Album Type": "4", "uuid": "lastImportAlbum", "KeyList": []},
  {"AlbumName": "Friends", "Album Type": "1", "uuid": "u2", "KeyList": ["1"]},
  {"AlbumName": "Smart", "Album Type": "2", "uuid": "u3", "KeyList": []},
  {"AlbumName": "Trip", "Album Type": "4", "uuid": "u4", "KeyList": ["1"]},
]
if sys.argv[2] == "1":
  albums.append({"AlbumName": "Book", "Album Type": "7", "uuid": "u5", "KeyList": []})
images = {"1": {"ImagePath": "Masters/one.jpg", "Caption": "One"}}
with open(sys.argv[1], "wb") as f:
  plistlib.dump({"Master Image List": images, "List of Albums": albums}, f)
)PY",
           {library + "/ApertureData.xml", withUnknown ? "1" : "0"});
  };
  struct Case {
    bool withUnknown;
    std::vector<std::string> categories;
  };
  for (const Case& c : {Case{true, {"LIBRARY", "PROJECTS", "RECENT", "ALBUMS", "UNKNOWN"}},
                        Case{false, {"LIBRARY", "PROJECTS", "RECENT", "ALBUMS"}}}) {
    SCOPED_TRACE(c.withUnknown);
    write(c.withUnknown);
    const auto item = ODApertureLibraryItem::libraryItem();
    ASSERT_TRUE(item);
    item->reloadContents();
    const std::vector<ODItem::Ptr> categories = item->foldersOnlyVisible(false);
    ASSERT_EQ(names(categories), c.categories);
    const auto albumsOf = [&](std::size_t i) { return names(asFolder(categories[i])->foldersOnlyVisible(false)); };
    EXPECT_EQ(albumsOf(0), (std::vector<std::string>{"Aperture Library"}));
    EXPECT_EQ(albumsOf(1), (std::vector<std::string>{"Trip"}));
    EXPECT_EQ(albumsOf(2), (std::vector<std::string>{"Last 12 Months", "Last Import"}));
    EXPECT_EQ(albumsOf(3), (std::vector<std::string>{"Friends", "Smart"}));
    if (c.withUnknown) {
      EXPECT_EQ(albumsOf(4), (std::vector<std::string>{"Book"}));
    }
    // Every album lies under the RECENT category's name.
    EXPECT_EQ(asFolder(categories[0])->folderAtIndex(0, false)->path(), library + "/RECENT/Aperture Library");
    EXPECT_TRUE(dynamic_cast<ODApertureAlbumItem*>(asFolder(categories[1])->folderAtIndex(0, false).get()));
  }
}

// A picture deleted on disk leaves its album once the folder's change has been heard.
TEST_F(LibraryItems, AlbumDropsAPictureDeletedOnDisk) {
  const std::string library = pictures() + "/iPhoto Library";
  const std::string kept = picture(library + "/Masters/kept.jpg"), gone = picture(library + "/Masters/gone.jpg");
  python(R"PY(
import plistlib, sys
images = {"1": {"ImagePath": "Masters/kept.jpg", "Caption": "Kept"},
          "2": {"ImagePath": "Masters/gone.jpg", "Caption": "Gone"}}
albums = [{"AlbumName": "Trip", "Album Type": "Regular", "KeyList": ["1", "2"]}]
with open(sys.argv[1], "wb") as f:
  plistlib.dump({"Master Image List": images, "List of Albums": albums}, f)
)PY",
         {library + "/AlbumData.xml"});
  const auto item = ODIPhotoLibraryItem::libraryItem();
  ASSERT_TRUE(item);
  item->reloadContents();
  const auto trip = std::static_pointer_cast<ODGeneralPhotoAppAlbumItem>(
      asFolder(item->folderAtIndex(3, false))->folderAtIndex(0, false));
  trip->reloadContents();
  ASSERT_EQ(trip->numberOfFilesOnlyVisible(false), 2);
  drainMainQueue();
  fs::remove(gone);
  EXPECT_TRUE(test::pumpUntil([&] { return trip->numberOfFilesOnlyVisible(false) == 1; }, 20000ms));
  EXPECT_EQ(trip->fileAtIndex(0, false)->path(), kept);
}

// No library, a data file too large to be a property list, and one that is none: no
// item or an empty one, never a failure.
TEST_F(LibraryItems, MissingOrDamagedLibrariesGiveLessContent) {
  EXPECT_FALSE(ODIPhotoLibraryItem::libraryItem());
  const std::string library = pictures() + "/iPhoto Library";
  fs::create_directories(library);
  const std::string data = library + "/AlbumData.xml";
  for (const bool large : {true, false}) {
    SCOPED_TRACE(large);
    {
      std::ofstream out(data, std::ios::trunc);
      out << "<?xml version=\"1.0\"?><plist><dict><key>List of Albums</key><array>";
    }
    if (large) fs::resize_file(data, 500ull << 20);  // sparse: nothing is written
    const auto item = ODIPhotoLibraryItem::libraryItem();
    ASSERT_TRUE(item);  // the library exists
    item->reloadContents();
    EXPECT_EQ(item->numberOfFoldersOnlyVisible(false), 0);
    EXPECT_EQ(item->libraryFileCount(), 0u);
  }
  // Paths that leave the library are refused however they are written.
  for (const char* path : {"../../../etc/passwd", "/etc/passwd", "Masters/../../x.jpg", "", "/Users/ann/x.jpg"})
    EXPECT_EQ(ODGeneralPhotoAppLibrayItem::mappedPicturePath(library, path), "") << path;
}

// Shotwell: its events are the source's groups (an event without a name is shown by its
// day, one without pictures not at all), its pictures the groups' files (a picture of no
// event belongs to the source), unusable paths left out; the database is never written.
TEST_F(LibraryItems, MediaLibraryShowsShotwellEventsAndPhotos) {
  const std::string db = users.data() + "/shotwell/data/photo.db";
  fs::create_directories(fs::path(db).parent_path());
  const std::string photos = users.home() + "/Photos";
  const std::string cake = picture(photos + "/cake.jpg"), candles = picture(photos + "/candles.jpg");
  const std::string walk = picture(photos + "/walk.jpg"), loose = picture(photos + "/loose.jpg");
  const std::string clip = picture(photos + "/clip.mp4");
  python(R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE EventTable (id INTEGER PRIMARY KEY, name TEXT, primary_photo_id INTEGER, time_created INTEGER,
                         primary_source_id TEXT, comment TEXT);
CREATE TABLE PhotoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, width INTEGER, height INTEGER,
                         filesize INTEGER, timestamp INTEGER, exposure_time INTEGER, orientation INTEGER,
                         original_orientation INTEGER, import_id INTEGER, event_id INTEGER, title TEXT,
                         rating INTEGER DEFAULT 0);
CREATE TABLE VideoTable (id INTEGER PRIMARY KEY, filename TEXT UNIQUE NOT NULL, timestamp INTEGER,
                         exposure_time INTEGER, event_id INTEGER, title TEXT);
""")
p = sys.argv[2]
db.executemany("INSERT INTO EventTable (id, name) VALUES (?, ?)", [(1, "Birthday"), (2, None), (3, "Empty")])
db.executemany("INSERT INTO PhotoTable (id, filename, timestamp, exposure_time, event_id, title) "
               "VALUES (?,?,?,?,?,?)", [
  (1, p + "/cake.jpg", 1700000000, 1716000000, 1, "Cake"),
  (2, p + "/candles.jpg", 1700000000, 1716000100, 1, None),
  (3, p + "/walk.jpg", 1700000000, 1717243200, 2, ""),
  (4, p + "/loose.jpg", 1700000000, 1716000200, -1, None),
  (5, "relative.jpg", 0, 0, 1, None),
  (6, p + "/../Photos/cake.jpg", 0, 0, 1, "Dotted"),
  (7, p + "/missing.jpg", 0, 0, 1, "Missing"),
  (8, p + "/nul\x00.jpg", 0, 0, 1, "Nul"),
])
db.execute("INSERT INTO VideoTable VALUES (1, ?, 1700000000, 1716000300, 1, 'Clip')", (p + "/clip.mp4",))
db.commit()
db.close()
)PY",
         {db, photos});
  struct stat before;
  ASSERT_EQ(stat(db.c_str(), &before), 0);

  auto root = ODRootFolderItem::make();
  const auto library = ODMediaLibrary::make(root);
  EXPECT_EQ(library->displayName(), "Media Library");
  EXPECT_EQ(library->numberOfChildrenOnlyVisible(false), 0);  // nothing before it is loaded
  // Two reports of the same sources and objects list them once.
  for (int report = 0; report < 2; ++report) {
    library->reloadContents();
    ASSERT_EQ(library->numberOfFoldersOnlyVisible(false), 1);
    const auto source = std::static_pointer_cast<ODMediaSource>(library->folderAtIndex(0, false));
    EXPECT_EQ(source->displayName(), "Shotwell");
    EXPECT_EQ(source->mediaSource().identifier, "com.shotwell.library");
    source->reloadContents();
    source->reloadContents();
    EXPECT_EQ(names(source->filesOnlyVisible(false)), (std::vector<std::string>{"loose.jpg"}));
    const std::vector<ODItem::Ptr> events = source->foldersOnlyVisible(false);
    ASSERT_EQ(names(events), (std::vector<std::string>{"Birthday", "2024-06-01"}));
    const auto birthday = std::static_pointer_cast<ODMediaGroup>(events[0]);
    // The group's tree cell spins while it loads, and stops when its files are listed.
    std::vector<bool> spinning;
    const auto observer = ODNotificationCenter::defaultCenter().addObserver(
        kODBrowserOutlineViewProgressCellDidChangeNotification,
        ODNotificationCenter::Observer([&](const std::string&, ODNotificationCenter::Sender) {
          spinning.push_back(birthday->treeViewDataCell()->displaysProgress());
        }));
    birthday->reloadContents();
    ODNotificationCenter::defaultCenter().removeObserver(observer);
    EXPECT_EQ(spinning, (std::vector<bool>{true, false}));
    EXPECT_FALSE(birthday->treeViewDataCell()->displaysProgress());
    birthday->reloadContents();
    EXPECT_EQ(names(birthday->filesOnlyVisible(false)), (std::vector<std::string>{"Cake", "candles.jpg", "Clip"}));
    const ODItem::Ptr first = birthday->fileAtIndex(0, false);
    EXPECT_EQ(first->path(), cake);
    EXPECT_FALSE(first->canBeRemoved());
    EXPECT_TRUE(first->canBeWritten());
    asFolder(events[1])->reloadContentsIfNeeded();
    EXPECT_EQ(asFolder(events[1])->fileAtIndex(0, false)->path(), walk);
  }
  struct stat after;
  ASSERT_EQ(stat(db.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_FALSE(fs::exists(db + "-journal") || fs::exists(db + "-wal"));
  (void)candles;
  (void)loose;
  (void)clip;
}

TEST_F(LibraryItems, MediaLibraryWithoutAUsableDatabaseIsEmpty) {
  const std::string db = users.root.at("photo.db");
  auto root = ODRootFolderItem::make();
  const auto library = ODMediaLibrary::make(root);
  ODMediaLibrary::setDatabasePathForTesting(db);
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c : {Case{"missing", ""}, Case{"not a database", std::string(4096, 'x')},
                        Case{"damaged", std::string("SQLite format 3\0", 16) + std::string(8192, '\xff')}}) {
    SCOPED_TRACE(c.what);
    fs::remove(db);
    if (!c.bytes.empty()) std::ofstream(db, std::ios::binary) << c.bytes;
    library->reloadContents();
    EXPECT_EQ(library->numberOfChildrenOnlyVisible(false), 0);
  }
}

TEST(ShotwellLibrary, DatabaseURIEscapesThePath) {
  EXPECT_EQ(ODShotwellLibrary::immutableURI("/home/ann/my photos/#1?.db"),
            "file:/home/ann/my%20photos/%231%3F.db?mode=ro&immutable=1");
}

}  // namespace
}  // namespace od
