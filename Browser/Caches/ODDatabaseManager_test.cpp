#include "Browser/Caches/ODDatabaseManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using test::captureCommand;
using test::runCommand;

// A w x h RGB picture whose colours depend on the seed, so that two stores are told apart.
CGImageRef databasePicture(std::size_t w, std::size_t h, std::uint8_t seed) {
  auto* bytes = static_cast<std::uint8_t*>(std::malloc(w * h * 3));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = bytes + (y * w + x) * 3;
      p[0] = seed;
      p[1] = std::uint8_t(x * 255 / w);
      p[2] = std::uint8_t(y * 255 / h);
    }
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(
      nullptr, bytes, w * h * 3, [](void*, const void* d, std::size_t) { std::free(const_cast<void*>(d)); }));
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  return CGImageCreate(w, h, 8, 24, w * 3, space.get(), kCGImageAlphaNone, provider.get(), nullptr, false,
                       kCGRenderingIntentDefault);
}

// The red sample of the first pixel (the seed, within JPEG's loss).
int firstRed(CGImageRef image) {
  return CGImageGetBytePtr(image)[0];
}

class ThumbnailDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    UserDefaults::standardUserDefaults().setInteger(200, "ODBrowserCacheDiskSize");
    db = ODDatabaseManager::openAtLocation(dir.path());
    ASSERT_TRUE(db);
  }
  void TearDown() override {
    db.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheDiskSize");
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
  }
  // An item of a file that exists only as far as the database is concerned.
  static ODDatabaseItem item(const std::string& name, double date = 100, std::uint64_t number = 7) {
    return {"/pictures/" + name, date, number};
  }
  void store(const ODDatabaseItem& i, double side, std::uint32_t type, std::uint8_t seed = 10, long page = 0) {
    CGPtr<CGImage> picture(databasePicture(std::size_t(side), std::size_t(side), seed));
    db->addCachedImage(picture.get(), i, {side, side}, type, page);
  }
  // Counts through the sqlite3 client, after committing what is queued.
  std::string sql(const std::string& query) {
    db->saveChanges();
    db->getDatabaseSize();  // waits for the queue
    bool ok = false;
    std::string out = captureCommand("sqlite3 " + dir.file("cache.storedata") + " \"" + query + "\"", &ok);
    EXPECT_TRUE(ok) << query;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::set<std::string> thumbnailFiles() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.file("Thumbnails"))) names.insert(e.path().filename().string());
    return names;
  }
  test::ScratchFolder dir;
  std::unique_ptr<ODDatabaseManager> db;
};

TEST_F(ThumbnailDatabase, AModifiedFileLosesItsRecordOnLookup) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  const ODDatabaseItem original = item("a.jpg");
  store(original, 128, 8);
  db->setFileInfo({{"ODPreviewImagePropertyHasEXIF", PropertyValue(true)},
                   {kODPreviewImagePropertyExifCreationDateKey, PropertyValue(PropertyDate{736664889.5})}},
                  original);
  db->setCoordinate(48.5, 2.25, original);
  std::uint32_t type = 0xFBFE;
  CGPtr<CGImage> found(db->copyCachedImageForItem(original, {100, 100}, &type, 0));
  ASSERT_TRUE(found);
  EXPECT_EQ(type, 8u);
  auto info = db->fileInfoForItem(original);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->count("ODPreviewImagePropertyHasEXIF"), 1u);
  ASSERT_TRUE(info->count(kODPreviewImagePropertyExifCreationDateKey));
  ASSERT_TRUE(info->at(kODPreviewImagePropertyExifCreationDateKey).asDate());
  EXPECT_EQ(info->at(kODPreviewImagePropertyExifCreationDateKey).asDate()->secondsSinceReferenceDate, 736664889.5);
  const std::string* latitudeText = info->count(kODPreviewImagePropertyExifGPSLatitudeValueKey)
                                        ? info->at(kODPreviewImagePropertyExifGPSLatitudeValueKey).asString()
                                        : nullptr;
  ASSERT_TRUE(latitudeText);
  EXPECT_EQ(*latitudeText, "GPS Latitude: 48\u00BA 30' 0.00\" N");
  EXPECT_EQ(db->coordinateForItem(original).latitude, 48.5);
  EXPECT_TRUE(db->isCachedGPSForItem(original));
  EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata; SELECT count(*) FROM ODThumbnail"), "1\n1");

  struct Case {
    const char* what;
    ODDatabaseItem changed;
  } cases[] = {{"newer date", item("a.jpg", 101, 7)}, {"other file number", item("a.jpg", 100, 8)}};
  for (const Case& c : cases) {
    store(original, 128, 8);
    db->setCoordinate(48.5, 2.25, original);
    type = 0xFBFE;
    EXPECT_FALSE(CGPtr<CGImage>(db->copyCachedImageForItem(c.changed, {100, 100}, &type, 0))) << c.what;
    EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata"), "0") << c.what;
    EXPECT_TRUE(thumbnailFiles().empty()) << c.what;
    store(original, 128, 8);
    db->setCoordinate(48.5, 2.25, original);
    EXPECT_FALSE(db->fileInfoForItem(c.changed)) << c.what;
    EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata"), "0") << c.what;
    db->setCoordinate(48.5, 2.25, original);
    EXPECT_EQ(db->coordinateForItem(c.changed).latitude, 1000) << c.what;
    EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata"), "0") << c.what;
  }
  // An item without a position, and one whose position is invalid.
  EXPECT_EQ(db->coordinateForItem(item("none.jpg")).longitude, 1000);
  db->setCoordinate(95, 0, item("bad.jpg"));
  EXPECT_EQ(db->coordinateForItem(item("bad.jpg")).latitude, 1000);
  EXPECT_TRUE(db->isCachedGPSForItem(item("bad.jpg")));
}

// A file's rating and XMP label are kept with its record: the loader's information
// stored after them keeps them, and a changed file has none.
TEST_F(ThumbnailDatabase, TheRatingIsKeptWithTheRecordUntilTheFileChanges) {
  const ODDatabaseItem original = item("rated.jpg");
  EXPECT_FALSE(db->ratingForItem(original));
  db->setRating({3, 5}, original);
  db->setFileInfo({{"ODPreviewImagePropertyHasEXIF", PropertyValue(true)}}, original);
  const auto kept = db->ratingForItem(original);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->rating, 3);
  EXPECT_EQ(kept->xmpLabel, 5);
  EXPECT_EQ(db->fileInfoForItem(original)->count("ODPreviewImagePropertyHasEXIF"), 1u);
  EXPECT_FALSE(db->ratingForItem(item("rated.jpg", 101, 7)));
  EXPECT_FALSE(db->ratingForItem(original));
}

TEST_F(ThumbnailDatabase, StoringTwiceKeepsOneRecordWithTheSecondPicture) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  store(item("a.jpg"), 128, 8, 30);
  const auto first = sql("SELECT path FROM ODThumbnail");
  store(item("a.jpg"), 128, 8, 220);
  EXPECT_EQ(sql("SELECT count(*) FROM ODThumbnail"), "1");
  // The picture went to a new file and the old one is gone after the commit.
  EXPECT_NE(sql("SELECT path FROM ODThumbnail"), first);
  EXPECT_EQ(thumbnailFiles(), std::set<std::string>{sql("SELECT path FROM ODThumbnail")});
  std::uint32_t type = 8;
  CGPtr<CGImage> found(db->copyCachedImageForItem(item("a.jpg"), {128, 128}, &type, 0));
  ASSERT_TRUE(found);
  EXPECT_NEAR(firstRed(found.get()), 220, 4);
  // Another way's picture of the same size is a thumbnail of its own.
  store(item("a.jpg"), 128, 8 | 1024, 90);
  EXPECT_EQ(sql("SELECT count(*) FROM ODThumbnail"), "2");
}

TEST_F(ThumbnailDatabase, SelectsTheSmallestThumbnailAtLeastTheRequestOfAnAllowedWay) {
  const ODDatabaseItem i = item("a.jpg");
  store(i, 256, 8, 60);
  store(i, 128, 8, 120);
  store(i, 200, 1, 180, 2);  // another page
  struct Case {
    double side;
    std::uint32_t mask;
    long page;
    std::size_t width;  // 0: none
  } cases[] = {
      {100, 0xFBFE, 0, 128}, {128, 0xFBFE, 0, 128}, {129, 0xFBFE, 0, 256}, {300, 0xFBFE, 0, 0},
      {100, 611, 0, 0},    // a locked file's 611 leaves way 8 out
      {100, 8, 0, 128},
      {100, 1, 0, 0},      // only the thumbnail way: none stored on page 0
      {100, 1, 2, 200},    {100, 1024 | 8, 0, 128},
  };
  for (const Case& c : cases) {
    std::uint32_t type = c.mask;
    CGPtr<CGImage> found(db->copyCachedImageForItem(i, {c.side, c.side}, &type, c.page));
    EXPECT_EQ(found ? CGImageGetWidth(found.get()) : 0, c.width) << c.side << " mask " << c.mask;
    EXPECT_EQ(db->existsCachedImageForItem(i, {c.side, c.side}, c.mask, c.page), c.width != 0) << c.side;
  }
  // A thumbnail made with effects serves only a request that allows them.
  store(item("b.jpg"), 128, 8 | 1024);
  std::uint32_t type = 0xFBFE;
  EXPECT_FALSE(db->existsCachedImageForItem(item("b.jpg"), {100, 100}, type, 0));
  type = 0xFBFE | 1024;
  CGPtr<CGImage> withEffects(db->copyCachedImageForItem(item("b.jpg"), {100, 100}, &type, 0));
  EXPECT_TRUE(withEffects);
  EXPECT_EQ(type, 8u | 1024u);
  // An item without a date or a file number never reaches the store.
  EXPECT_FALSE(ODDatabaseManager::hasItemNeededInfo({"/p/x.jpg", std::nullopt, 3}));
  EXPECT_FALSE(ODDatabaseManager::hasItemNeededInfo({"/p/x.jpg", 1.0, std::nullopt}));
}

// The question whether a thumbnail is stored goes ahead of the work other threads left
// waiting, never ahead of what the asking thread stored itself.
TEST_F(ThumbnailDatabase, AQuestionSeesWhatItsOwnThreadStoredJustBefore) {
  CGPtr<CGImage> picture(databasePicture(64, 64, 30));
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (int i = 0; !stop; ++i) db->addCachedImage(picture.get(), item("other" + std::to_string(i % 50) + ".jpg"), {64, 64}, 8, 0);
  });
  for (int i = 0; i < 40; ++i) {
    const ODDatabaseItem mine = item("mine" + std::to_string(i) + ".jpg");
    db->addCachedImage(picture.get(), mine, {64, 64}, 8, 0);
    EXPECT_TRUE(db->existsCachedImageForItem(mine, {64, 64}, 8, 0)) << i;
  }
  stop = true;
  other.join();
}

TEST_F(ThumbnailDatabase, SizeLimitEvictsTheLeastRecentlyUsedTenth) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  UserDefaults::standardUserDefaults().setInteger(0, "ODBrowserCacheDiskSize");
  struct Case {
    int files;
    int evicted;
  } cases[] = {{9, 1}, {250, 25}};
  for (const Case& c : cases) {
    db->clearAll();
    for (int n = 0; n < c.files; ++n) store(item(std::to_string(n) + ".jpg"), 16, 8);
    db->saveChanges();
    // The first file is read again, so it is the youngest and stays.
    std::uint32_t type = 8;
    CGPtr<CGImage> touched(db->copyCachedImageForItem(item("0.jpg"), {16, 16}, &type, 0));
    ASSERT_TRUE(touched);
    db->clearExtraItemsAndSaveChanges();
    EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata"), std::to_string(c.files - c.evicted)) << c.files;
    EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata WHERE path = '/pictures/0.jpg'"), "1") << c.files;
    EXPECT_EQ(thumbnailFiles().size(), std::size_t(c.files - c.evicted)) << c.files;
  }
  // Under the limit nothing goes.
  UserDefaults::standardUserDefaults().setInteger(200, "ODBrowserCacheDiskSize");
  db->clearExtraItemsAndSaveChanges();
  EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata"), "225");
  EXPECT_GT(db->getDatabaseSize(), std::uint64_t(225 * 300));
}

TEST_F(ThumbnailDatabase, UncachingAndClearingRemoveRecordsAndFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "it's \"quoted\"; DROP TABLE ODThumbnail;--.jpg"})
    store(item(name), 32, 8);
  db->uncachePath("/pictures/a.jpg");
  db->uncachePaths({"/pictures/b.jpg", "/pictures/none.jpg"});
  EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata; SELECT count(*) FROM ODThumbnail"), "2\n2");
  EXPECT_EQ(thumbnailFiles().size(), 2u);
  db->clearAll();
  EXPECT_EQ(sql("SELECT count(*) FROM ODImageMetadata; SELECT count(*) FROM ODThumbnail"), "0\n0");
  EXPECT_TRUE(thumbnailFiles().empty());
}

// What is stored reaches the disk with no save asked: within about a second of the first
// store, and at once after 256 stores; another connection (the sqlite3 client) sees it.
TEST_F(ThumbnailDatabase, StoresAreCommittedWithoutASave) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  const auto committed = [&] {
    const std::string out =
        captureCommand("sqlite3 " + dir.file("cache.storedata") + " 'SELECT count(*) FROM ODThumbnail'");
    return std::atoi(out.c_str());
  };
  const auto start = std::chrono::steady_clock::now();
  store(item("first.jpg"), 16, 8);
  while (committed() < 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(4))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(committed(), 1);
  for (int i = 0; i < 300; ++i) store(item("many" + std::to_string(i) + ".jpg"), 16, 8);
  db->getDatabaseSize();  // waits for the queue
  // No more than 256 stores wait uncommitted (a timed commit in between, on a busy
  // machine, starts the count again), and the rest follows within about a second.
  EXPECT_GE(committed(), 301 - 256);
  const auto stored = std::chrono::steady_clock::now();
  while (committed() < 301 && std::chrono::steady_clock::now() - stored < std::chrono::seconds(4))
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(committed(), 301);
}

TEST_F(ThumbnailDatabase, OpeningMakesRoomAndRebuildsWhatItCannotUse) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  db.reset();
  struct Case {
    const char* what;
    std::string prepare;  // shell commands run in a fresh folder
    bool keepsRecord;
  } cases[] = {
      {"current store", "", true},
      {"newer version", "sqlite3 cache.storedata 'PRAGMA user_version = 99'", false},
      {"first version, pictures upside down", "sqlite3 cache.storedata 'PRAGMA user_version = 1'", false},
      {"damaged", "dd if=/dev/urandom of=cache.storedata bs=1024 count=4 seek=1 conv=notrunc 2>/dev/null", false},
      {"foreign tables", "rm -f cache.storedata*; sqlite3 cache.storedata 'CREATE TABLE t(x)'", false},
  };
  for (const Case& c : cases) {
    test::ScratchFolder here;
    // A plain file named "Thumbnails" is moved aside; a user's file in the folder survives.
    std::ofstream(here.file("Thumbnails")) << "mine";
    {
      auto first = ODDatabaseManager::openAtLocation(here.path());
      ASSERT_TRUE(first) << c.what;
      CGPtr<CGImage> picture(databasePicture(32, 32, 1));
      first->addCachedImage(picture.get(), item("a.jpg"), {32, 32}, 8, 0);
      first->saveChanges();
    }
    EXPECT_TRUE(fs::is_regular_file(here.file("Thumbnails 1"))) << c.what;
    std::ofstream(here.file("Thumbnails/notes.txt")) << "user's";
    if (!c.prepare.empty()) {
      ASSERT_TRUE(runCommand("cd " + here.path() + " && " + c.prepare)) << c.what;
    }
    auto again = ODDatabaseManager::openAtLocation(here.path());
    ASSERT_TRUE(again) << c.what;
    std::uint32_t type = 8;
    EXPECT_EQ(bool(CGPtr<CGImage>(again->copyCachedImageForItem(item("a.jpg"), {32, 32}, &type, 0))), c.keepsRecord)
        << c.what;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(here.file("Thumbnails"))) left.insert(e.path().filename().string());
    EXPECT_EQ(left.size(), c.keepsRecord ? 2u : 1u) << c.what;
    EXPECT_TRUE(left.count("notes.txt")) << c.what;
    again.reset();
    EXPECT_EQ(captureCommand("sqlite3 " + here.file("cache.storedata") + " 'PRAGMA user_version; PRAGMA journal_mode'"),
              "2\nwal\n")
        << c.what;
  }
}

TEST_F(ThumbnailDatabase, MovingCarriesTheThumbnailsAndLeavesAUsersFolder) {
  test::ScratchFolder chosen;
  fs::create_directories(chosen.file("Thumbnails"));
  std::ofstream(chosen.file("Thumbnails/keep.jpg")) << "user's";
  store(item("a.jpg"), 32, 8, 90);
  db->saveChanges();
  ASSERT_EQ(db->getDatabaseSize() > 0, true);

  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserUsesCustomCacheLocation");
  ODDatabaseManager::setCustomLocationProvider([&] { return std::optional<std::string>(chosen.path()); });
  db->updateLocation();
  EXPECT_EQ(db->location(), chosen.path());
  EXPECT_TRUE(fs::exists(chosen.file("cache.storedata")));
  EXPECT_FALSE(fs::exists(dir.file("cache.storedata")));
  EXPECT_FALSE(fs::exists(dir.file("Thumbnails")));
  std::uint32_t type = 8;
  CGPtr<CGImage> moved(db->copyCachedImageForItem(item("a.jpg"), {32, 32}, &type, 0));
  ASSERT_TRUE(moved);
  EXPECT_NEAR(firstRed(moved.get()), 90, 8);
  EXPECT_EQ(std::distance(fs::directory_iterator(chosen.file("Thumbnails")), fs::directory_iterator()), 2);
  db->uncachePath(item("a.jpg").path);
  store(item("b.jpg"), 32, 8);
  db->saveChanges();

  // Moving back takes the store and its thumbnail along, never the user's file or folder.
  ODDatabaseManager::setCustomLocationProvider([&] { return std::optional<std::string>(dir.path()); });
  db->updateLocation();
  EXPECT_EQ(db->location(), dir.path());
  EXPECT_FALSE(fs::exists(chosen.file("cache.storedata")));
  EXPECT_TRUE(fs::exists(chosen.file("Thumbnails/keep.jpg")));
  EXPECT_EQ(std::distance(fs::directory_iterator(chosen.file("Thumbnails")), fs::directory_iterator()), 1);
  ODDatabaseManager::setCustomLocationProvider(nullptr);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserUsesCustomCacheLocation");
}

// Many thumbnails move to another file system through SQLite's backup and to a folder
// on the same one by a rename; a folder that cannot be written keeps the store in place.
TEST_F(ThumbnailDatabase, MovingKeepsEveryRecordOrNothingMoves) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  for (int i = 0; i < 60; ++i) store(item("p" + std::to_string(i) + ".jpg"), 16, 8, std::uint8_t(i));
  ASSERT_EQ(sql("select count(*) from ODThumbnail"), "60");
  const auto countAt = [](const std::string& folder) {
    bool ok = false;
    std::string out = captureCommand("sqlite3 " + folder + "/cache.storedata \"select count(*) from ODThumbnail\"", &ok);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return ok ? out : std::string("failed");
  };
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserUsesCustomCacheLocation");

  // A read-only folder: nothing moves, the store keeps its records where it was.
  test::ScratchFolder locked;
  fs::permissions(locked.path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(locked.path().c_str(), W_OK) != 0) {
    ODDatabaseManager::setCustomLocationProvider([&] { return std::optional<std::string>(locked.path() + "/cache"); });
    db->updateLocation();
    EXPECT_EQ(db->location(), dir.path());
    EXPECT_EQ(countAt(dir.path()), "60");
  }
  fs::permissions(locked.path(), fs::perms::owner_all);

  // Another file system when one is at hand (the shared-memory file system), else the same.
  std::string other;
  struct stat here {}, there {};
  if (::stat(dir.path().c_str(), &here) == 0 && ::stat("/dev/shm", &there) == 0 && here.st_dev != there.st_dev &&
      ::access("/dev/shm", W_OK) == 0)
    other = "/dev/shm/od-cache-move-" + std::to_string(::getpid());
  test::ScratchFolder same;
  // A thumbnail that cannot be placed half-way through (a folder of its name in the way):
  // nothing moves, the copies and renames made so far go back, the store keeps its records.
  const std::string blocked = sql("select path from ODThumbnail order by path limit 1 offset 30");
  for (const std::string& folder : {other, same.path() + "/blocked"}) {
    if (folder.empty()) continue;
    SCOPED_TRACE(folder);
    fs::create_directories(folder + "/Thumbnails/" + blocked + "/in-the-way");
    ODDatabaseManager::setCustomLocationProvider([&] { return std::optional<std::string>(folder); });
    db->updateLocation();
    EXPECT_EQ(db->location(), dir.path());
    EXPECT_EQ(countAt(dir.path()), "60");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("Thumbnails")), fs::directory_iterator()), 60);
    EXPECT_FALSE(fs::exists(folder + "/cache.storedata"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder + "/Thumbnails"), fs::directory_iterator()), 1);
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  for (const std::string& folder : {other, same.path() + "/moved"}) {
    if (folder.empty()) continue;
    SCOPED_TRACE(folder);
    const std::string from = db->location();
    ODDatabaseManager::setCustomLocationProvider([&] { return std::optional<std::string>(folder); });
    db->updateLocation();
    EXPECT_EQ(db->location(), folder);
    EXPECT_EQ(countAt(folder), "60");
    EXPECT_FALSE(fs::exists(from + "/cache.storedata"));
    std::uint32_t type = 8;
    CGPtr<CGImage> picture(db->copyCachedImageForItem(item("p42.jpg"), {16, 16}, &type, 0));
    ASSERT_TRUE(picture);
    EXPECT_NEAR(firstRed(picture.get()), 42, 8);
    // The old folder's copies go once the queue has done the work left after the move.
    db->getDatabaseSize();
    EXPECT_FALSE(fs::exists(from + "/Thumbnails"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder + "/Thumbnails"), fs::directory_iterator()), 60);
  }
  db.reset();
  std::error_code ec;
  if (!other.empty()) fs::remove_all(other, ec);
  ODDatabaseManager::setCustomLocationProvider(nullptr);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserUsesCustomCacheLocation");
}

// A store whose folder went away (an unplugged volume) has nothing to move: the new
// folder starts empty and takes new thumbnails.
TEST_F(ThumbnailDatabase, MovingFromAVanishedFolderStartsAfresh) {
  test::ScratchFolder chosen;
  store(item("a.jpg"), 32, 8);
  db->saveChanges();
  std::error_code ec;
  fs::remove_all(dir.path(), ec);
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserUsesCustomCacheLocation");
  ODDatabaseManager::setCustomLocationProvider([&] { return std::optional<std::string>(chosen.path()); });
  db->updateLocation();
  EXPECT_EQ(db->location(), chosen.path());
  store(item("b.jpg"), 32, 8, 70);
  db->saveChanges();
  std::uint32_t type = 8;
  CGPtr<CGImage> picture(db->copyCachedImageForItem(item("b.jpg"), {32, 32}, &type, 0));
  ASSERT_TRUE(picture);
  EXPECT_NEAR(firstRed(picture.get()), 70, 8);
  ODDatabaseManager::setCustomLocationProvider(nullptr);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserUsesCustomCacheLocation");
}

// Workers store and look up while other threads uncache, trim, save and ask the size:
// the one connection stays with its queue, and afterwards every record names a whole
// file and every file has a record.
TEST_F(ThumbnailDatabase, ThreadsShareTheManager) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  UserDefaults::standardUserDefaults().setInteger(0, "ODBrowserCacheDiskSize");  // every trim evicts
  CGPtr<CGImage> picture(databasePicture(64, 64, 40));
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const ODDatabaseItem file = item(std::to_string((i + t * 13) % 40) + ".jpg");
        db->addCachedImage(picture.get(), file, {64, 64}, i % 2 ? 8 : 16, 0);
        std::uint32_t type = 0xFBFE;
        if (CGPtr<CGImage> image(db->copyCachedImageForItem(file, {32, 32}, &type, 0)); image) ++found;
        db->setFileInfo({{kODPreviewImagePropertyHasEXIF, PropertyValue(true)}}, file);
        (void)db->fileInfoForItem(file);
        if (i % 10 == t) db->uncachePath(file.path);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 20; ++i) {
      db->clearExtraItemsAndSaveChanges();
      (void)db->getDatabaseSize();
      db->saveChanges();
    }
  });
  for (auto& thread : threads) thread.join();
  EXPECT_GT(found.load(), 0);
  EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
  std::istringstream names(sql("SELECT path FROM ODThumbnail"));
  std::set<std::string> recorded;
  for (std::string name; std::getline(names, name);) recorded.insert(name);
  EXPECT_EQ(thumbnailFiles(), recorded);
}

// A process killed while it stores thumbnails leaves a store that opens cleanly, where
// every record's file is a whole JPEG and every file has a record.
TEST_F(ThumbnailDatabase, SurvivesAKillInTheMiddleOfATransaction) {
  OD_REQUIRE_INSTALLED(test::haveTool("sqlite3"), "Debian's sqlite3");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  db.reset();
  // The child is a fork of this process: it writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = dir.path();
  EXPECT_EXIT(
      {
        auto child = ODDatabaseManager::openAtLocation(folder);
        if (!child) std::_Exit(1);
        CGPtr<CGImage> picture(databasePicture(96, 96, 77));
        // The last save is at 399: the kill falls among the 50 stores after it, never
        // after a save that may have committed them all.
        for (int n = 0; n < 450; ++n) {
          child->addCachedImage(picture.get(), item(std::to_string(n) + ".jpg"), {96, 96}, 8, 0);
          if (n % 100 == 99) child->saveChanges();
          // Waits for the queue here, so the kill falls among uncommitted stores.
          if (n == 430) child->getDatabaseSize();
        }
        std::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  db = ODDatabaseManager::openAtLocation(folder);
  ASSERT_TRUE(db);
  EXPECT_EQ(sql("PRAGMA integrity_check"), "ok");
  const int records = std::stoi(sql("SELECT count(*) FROM ODThumbnail"));
  EXPECT_GE(records, 400);
  EXPECT_LT(records, 450);
  std::istringstream names(sql("SELECT path FROM ODThumbnail"));
  std::set<std::string> recorded;
  for (std::string name; std::getline(names, name);) recorded.insert(name);
  EXPECT_EQ(thumbnailFiles(), recorded);
  ASSERT_TRUE(test::runPython(dir.path(),
                              "import os, sys\nfrom PIL import Image\n"
                              "for n in os.listdir(sys.argv[1]):\n"
                              "    im = Image.open(os.path.join(sys.argv[1], n)); im.load()\n"
                              "    assert im.size == (96, 96), n\n",
                              dir.file("Thumbnails")));
}

}  // namespace
}  // namespace od
