/*
 * Checks items built from real files in temporary folders: how they sort, what they record about
 * their file, how they are renamed and how a folder lists its children. The disk tests share one
 * pattern: create entries, make items for them, change the disk or the list, then ask again and
 * compare. Sorting also depends on process-wide state, the current parameter record, from which
 * the comparison options are read. Tests that change that record do it through a scoped helper, so
 * the setting does not reach the next test.
 */
#include "Browser/FileSystemModel/BaseModel/ODItem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"

namespace od {
namespace {

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller goes on. An existing file is truncated and rewritten in place.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened reads as an empty string, so comparing with non-empty contents also
// fails for a missing file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the number sorting preference for a scope: 1 is on, 2 is off, and the destructor resets the
// record. It has to be a named local, because a temporary would reset the record at the end of its
// own statement.
struct NumberSorting {
  explicit NumberSorting(bool on) { test::resetCurrentParameterRecord()->useNumberSorting = on ? 1 : 2; }
  ~NumberSorting() { test::resetCurrentParameterRecord(); }
};

// A hold keeps the options read when it was made for its thread, nested holds give the
// outer one back, and the preference is read again once the last one ends.
TEST(ODItemSorting, AHoldKeepsTheOptionsItRead) {
  test::TestFolder dir;
  writeFile(dir.at("photo 2.jpg"), "a");
  writeFile(dir.at("photo 10.jpg"), "b");
  ODItem::Ptr two = ODItem::itemWithPath(dir.at("photo 2.jpg"), nullptr);
  ODItem::Ptr ten = ODItem::itemWithPath(dir.at("photo 10.jpg"), nullptr);
  ASSERT_TRUE(two && ten);
  // Must come before the hold, which reads the preference as it is made: on gives 833, off gives
  // 769.
  NumberSorting sorting(true);
  {
    const ODItem::ComparisonOptionsHold outer;
    test::resetCurrentParameterRecord()->useNumberSorting = 2;
    EXPECT_EQ(two->displayNameCompare(*ten), -1) << "numbers as read by the hold";
    {
      const ODItem::ComparisonOptionsHold inner;
      // The preference is already 2 here, so a hold that read it afresh would answer 769. 833
      // shows that the inner hold takes over the options of the outer one.
      EXPECT_EQ(ODItem::comparisonOptions(), 833u);
    }
    EXPECT_EQ(ODItem::comparisonOptions(), 833u);
    unsigned other = 0;
    // Joining in the same statement finishes the write to the local before it is read below.
    std::thread([&] { other = ODItem::comparisonOptions(); }).join();
    EXPECT_EQ(other, 769u) << "another thread reads the preference";
  }
  // As plain text the names first differ at "2" against "1", so "photo 2" now comes after "photo
  // 10".
  EXPECT_EQ(two->displayNameCompare(*ten), 1) << "plain text once the hold ends";
}

TEST(ODItemSorting, NamesNumbersExtensionsAndLabelsOrderAsTheBrowserShowsThem) {
  // The three results are those of a compared with b: -1 when a comes first, 0 for a tie, 1 when b
  // comes first.
  struct Case {
    const char* a;
    const char* b;
    bool numberSorting;
    int byName, byExtension, byIndex;
  };
  // Rows are chosen to tell the orders apart. "b.JPG" against "a.jpg" gives 1 by extension only if
  // case is ignored there, so that the names decide. "x9" against "x10" without number sorting
  // gives 1 by name but -1 by index, so the index compares as a number whatever the preference is.
  const Case cases[] = {
      {"photo 2.jpg", "photo 10.jpg", true, -1, -1, -1},
      {"photo 2.jpg", "photo 10.jpg", false, 1, 1, -1},
      {"x9", "x10", false, 1, 1, -1},
      {"a.JPG", "b.jpg", true, -1, -1, 0},
      {"b.JPG", "a.jpg", true, 1, 1, 0},
      {"a.tif", "b.jpg", true, -1, 1, 0},
      {"Photo.jpg", "photo.jpg", true, -1, -1, 0},
      {"IMG_0042 (2).jpg", "IMG_00422.jpg", false, -1, -1, 0},
      {"same.png", "same.png", true, 0, 0, 0},
      // Accented letters among their base letters, not after z as their bytes would.
      {"\u00c9clair.jpg", "Dune.jpg", true, 1, 1, 0},
      {"\u00c9clair.jpg", "fig.jpg", false, -1, -1, 0},
      {"\u00dcnicode.jpg", "Vase.jpg", true, -1, -1, 0},
      {"zebra.jpg", "\u00dcnicode.jpg", true, 1, 1, 0},
      {"Eclair.jpg", "\u00c9clair.jpg", true, -1, -1, 0},
      // Full-width letters as their narrow forms.
      {"\uff21lpha.jpg", "beta.jpg", true, -1, -1, 0},
  };
  test::TestFolder dir;
  for (const Case& c : cases) {
    // Lives for one row: the record is reset before the next row sets its own preference.
    NumberSorting sorting(c.numberSorting);
    EXPECT_EQ(ODItem::comparisonOptions(), c.numberSorting ? 833u : 769u);
    writeFile(dir.at(c.a), "a");
    writeFile(dir.at(c.b), "b");
    ODItem::Ptr a = ODItem::itemWithPath(dir.at(c.a), nullptr), b = ODItem::itemWithPath(dir.at(c.b), nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->displayNameCompare(*b), c.byName) << c.a << " / " << c.b;
    // Swapping the two sides must flip the sign, as a sort needs a consistent order; a tie stays
    // 0.
    EXPECT_EQ(b->displayNameCompare(*a), -c.byName) << c.b << " / " << c.a;
    EXPECT_EQ(a->extensionAndNameCompare(*b), c.byExtension) << c.a << " / " << c.b;
    EXPECT_EQ(a->indexInNameCompare(*b), c.byIndex) << c.a << " / " << c.b;
    EXPECT_EQ(a->folderNameCompare(*b), 0);
  }
  // Ascending label order: none, red, orange, yellow, green, blue, purple, gray.
  const std::int64_t order[] = {0, 6, 7, 5, 2, 4, 3, 1};
  // The array holds the label for each rank, the inverse of the function: label 6 must give rank
  // 1, and label 1 must give rank 7.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ODItem::labelRank(order[i]), i);
}

TEST(ODItem, SnapshotFollowsTheEntryAndReloadsOnlyWhatChanged) {
  test::TestFolder dir;
  writeFile(dir.at("photo.jpg"), "12345");
  std::filesystem::create_directories(dir.at("folder"));
  std::filesystem::create_directories(dir.at("Tool.app/Contents"));
  EXPECT_EQ(ODItem::itemWithPath(dir.at("missing.jpg"), nullptr), nullptr);
  ODItem::Ptr root = ODItem::itemWithPath(dir.path, nullptr);
  ODItem::Ptr file = ODItem::itemWithPath(dir.at("photo.jpg"), root);
  ODItem::Ptr folder = ODItem::itemWithPath(dir.at("folder"), root);
  ODItem::Ptr package = ODItem::itemWithPath(dir.at("Tool.app"), root);
  ASSERT_TRUE(root && file && folder && package);
  EXPECT_TRUE(file->isFile());
  EXPECT_TRUE(folder->isFolder());
  EXPECT_TRUE(package->isFolder() && package->isPackage());
  // A package counts as a folder but refuses all three operations; the negated "or" fails if even
  // one of them is allowed.
  EXPECT_FALSE(package->allowOpen() || package->allowAdd() || package->allowRemove());
  EXPECT_TRUE(folder->allowOpen() && folder->allowAdd() && folder->allowRemove());
  EXPECT_TRUE(file->canBeMoved());
  EXPECT_FALSE(ODItem::itemWithPath(dir.at("photo.jpg"), nullptr)->canBeMoved());  // no parent
  EXPECT_FALSE(file->hasGPS());  // (1000, 1000): no position
  EXPECT_EQ(file->rating(), 0);
  EXPECT_EQ(file->exifDate(), "");

  struct stat st;
  ASSERT_EQ(stat(dir.at("photo.jpg").c_str(), &st), 0);
  EXPECT_EQ(file->fileSize(), 5u);
  EXPECT_EQ(file->fileSystemFileNumber(), std::uint64_t(st.st_ino));
  // Item dates count seconds from the start of 2001, while stat counts from 1970, hence the
  // subtraction. The tolerance leaves room for rounding in the fraction.
  EXPECT_NEAR(*file->fileModificationDate(), double(st.st_mtim.tv_sec) - 978307200.0 + st.st_mtim.tv_nsec / 1e9, 1e-6);
  EXPECT_EQ(file->rootItem(), root);

  EXPECT_FALSE(file->reloadItem());  // untouched
  EXPECT_TRUE(file->isEqualToFileSystemItem(dir.at("photo.jpg")));
  setLabelForPath(6, dir.at("photo.jpg"));
  // The label is read back first, because a file system that cannot store it would leave nothing
  // to reload; the block is then skipped.
  if (labelAtPath(dir.at("photo.jpg")) == 6) {  // a file system with attributes
    int reloads = 0;
    auto token = ODNotificationCenter::defaultCenter().addObserver(
        kODItemDidReloadNotification, [&](const std::string&, ODNotificationCenter::Sender) { ++reloads; },
        file.get());
    // The changed label makes the first reload return true and post once. The second finds nothing
    // new, returns false and leaves the count at 1. The count is read without draining the main
    // queue, so the notification has to arrive during the call.
    EXPECT_TRUE(file->reloadItemAndNotify(true));
    EXPECT_EQ(file->labelColor(), 6);
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(file->reloadItemAndNotify(true));
    EXPECT_EQ(reloads, 1);
    // The observer captures the counter by reference, so it must go before the counter leaves
    // scope.
    ODNotificationCenter::defaultCenter().removeObserver(token);
  }
  // A vanished entry: the numbers go to 0, the dates stay.
  const ODItem::Date modified = file->fileModificationDate();
  std::filesystem::remove(dir.at("photo.jpg"));
  // Disappearing counts as a change, so the reload returns true and the item object can still be
  // queried.
  EXPECT_TRUE(file->reloadItem());
  EXPECT_EQ(file->fileSize(), 0u);
  EXPECT_EQ(file->fileModificationDate(), modified);
  EXPECT_FALSE(file->isEqualToFileSystemItem(dir.at("photo.jpg")));
}

// The thumbnail database serves an item only while its file is the one the record was
// made for: rewriting the file (a new date) or replacing it (a new file number) ends that.
TEST(ODItem, ThumbnailDatabaseRecordsFollowTheFile) {
  test::TestFolder dir;
  writeFile(dir.at("photo.jpg"), "12345");
  auto db = ODDatabaseManager::openAtLocation(dir.at("cache"));
  ASSERT_TRUE(db);
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  CGPtr<CGContext> context(CGBitmapContextCreate(nullptr, 8, 8, 8, 8, grey.get(), kCGImageAlphaNone));
  CGPtr<CGImage> picture(CGBitmapContextCreateImage(context.get()));
  ASSERT_TRUE(picture);
  // Makes a new item on each call, so the key describes the file as it is on disk now, not as it
  // was when the picture was added. The copied image is owned by the pointer and released at once;
  // only whether one was found is returned.
  const auto stored = [&] {
    const ODDatabaseItem key = ODItem::itemWithPath(dir.at("photo.jpg"), nullptr)->databaseItem();
    EXPECT_TRUE(ODDatabaseManager::hasItemNeededInfo(key));
    std::uint32_t type = 8;
    return bool(CGPtr<CGImage>(db->copyCachedImageForItem(key, {8, 8}, &type, 0)));
  };
  db->addCachedImage(picture.get(), ODItem::itemWithPath(dir.at("photo.jpg"), nullptr)->databaseItem(), {8, 8}, 8, 0);
  EXPECT_TRUE(stored());
  // The access time is left alone and the modification time gets a fixed value, which can be set
  // again later on another file.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.at("photo.jpg").c_str(), times, 0), 0);
  EXPECT_FALSE(stored());
  db->addCachedImage(picture.get(), ODItem::itemWithPath(dir.at("photo.jpg"), nullptr)->databaseItem(), {8, 8}, 8, 0);
  EXPECT_TRUE(stored());
  // The replacement is created while the old file still exists, so the two cannot share a file
  // number. It has the same length and, after the rename, gets the same date, which leaves the
  // file number as the difference that must end the match.
  writeFile(dir.at("other.jpg"), "12345");
  std::filesystem::rename(dir.at("other.jpg"), dir.at("photo.jpg"));
  ASSERT_EQ(utimensat(AT_FDCWD, dir.at("photo.jpg").c_str(), times, 0), 0);
  EXPECT_FALSE(stored());
}

TEST(ODItem, ACaseOnlyRenameNeverReplacesAnotherItem) {
  test::TestFolder dir;
  struct Case {
    const char* what;
    std::vector<const char*> existing;
    const char* from;
    const char* to;
    bool moved;
    std::vector<std::pair<const char*, const char*>> after;  // name, contents
  };
  // Each file contains its own original name, so the contents show which file ended up where. The
  // second row expects two entries, so it needs a file system that tells "a.jpg" from "A.jpg".
  const Case cases[] = {
      {"case only", {"a.jpg"}, "a.jpg", "A.jpg", true, {{"A.jpg", "a.jpg"}}},
      {"case only onto another file", {"a.jpg", "A.jpg"}, "a.jpg", "A.jpg", false,
       {{"a.jpg", "a.jpg"}, {"A.jpg", "A.jpg"}}},
      {"plain move onto another file", {"a.jpg", "b.jpg"}, "a.jpg", "b.jpg", false,
       {{"a.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}}},
      {"plain move", {"a.jpg"}, "a.jpg", "c.jpg", true, {{"c.jpg", "a.jpg"}}},
      {"same path", {"a.jpg"}, "a.jpg", "a.jpg", true, {{"a.jpg", "a.jpg"}}},
  };
  for (const Case& c : cases) {
    test::TestFolder scratch;
    for (const char* name : c.existing) writeFile(scratch.at(name), name);
    OSErr error = 0;
    EXPECT_EQ(ODItem::moveItemAtPath(scratch.at(c.from), scratch.at(c.to), &error), c.moved) << c.what;
    // An error code must be set exactly when the move is refused.
    EXPECT_EQ(error != 0, !c.moved) << c.what;
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path)) {
      (void)entry;
      ++count;
    }
    EXPECT_EQ(count, c.after.size()) << c.what;  // nothing left under a temporary name
    for (const auto& [name, contents] : c.after) EXPECT_EQ(readFile(scratch.at(name)), contents) << c.what;
  }
}

TEST(ODFolderItem, ListsCountIndexAndLookUpChildrenFoldersFirst) {
  test::TestFolder dir;
  for (const char* f : {"f1", "f2"}) std::filesystem::create_directories(dir.at(f));
  std::filesystem::create_directories(dir.at(".hidden"));
  for (const char* f : {"a.jpg", "b.jpg", "c.jpg"}) writeFile(dir.at(f), "x");
  auto folder = std::static_pointer_cast<ODFolderItem>(ODItem::itemWithPath(dir.path, nullptr));
  ASSERT_TRUE(folder);
  EXPECT_FALSE(folder->files());
  std::vector<ODItem::Ptr> folders, files;
  // These items start without a parent; handing them to the folder is what attaches them. The
  // hidden folder is last, so it takes index 2 when hidden children count.
  for (const char* f : {"f1", "f2", ".hidden"}) folders.push_back(ODItem::itemWithPath(dir.at(f), nullptr));
  for (const char* f : {"a.jpg", "b.jpg", "c.jpg"}) files.push_back(ODItem::itemWithPath(dir.at(f), nullptr));
  folder->setFolders(folders);
  folder->setFiles(files);
  EXPECT_EQ(files[0]->parent(), folder);
  struct Case {
    long index;
    bool onlyVisible;
    ODItem::Ptr child;
  };
  // Visible children are f1, f2, a, b, c, so index 2 is a.jpg and 5 is past the end. With the
  // hidden folder included, index 2 is that folder, c.jpg moves to 5 and 6 is past the end.
  // Indexes outside the range give null.
  const Case cases[] = {{-1, true, nullptr}, {0, true, folders[0]}, {2, true, files[0]}, {4, true, files[2]},
                        {5, true, nullptr},  {2, false, folders[2]}, {5, false, files[2]}, {6, false, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(folder->childAtIndex(c.index, c.onlyVisible), c.child) << c.index;
  EXPECT_EQ(folder->numberOfChildrenOnlyVisible(true), 5);
  EXPECT_EQ(folder->numberOfChildrenOnlyVisible(false), 6);
  EXPECT_TRUE(folder->hasItem(files[1]));
  // A list without a child detaches it.
  folder->setFolders({folders[0], folders[1]});
  EXPECT_EQ(folders[2]->parent(), nullptr);
  // Neither path exists, so nothing is added and the total stays at two folders plus three files.
  EXPECT_FALSE(folder->addItemsWithPathes({dir.at("none1"), dir.at("none2")}));
  EXPECT_EQ(folder->numberOfChildrenOnlyVisible(false), 5);
  EXPECT_TRUE(folder->removeItems({files[0]}));
  EXPECT_EQ(files[0]->parent(), nullptr);
  // The two folders still take indexes 0 and 1, so b.jpg moves up into the place of the removed
  // file.
  EXPECT_EQ(folder->childAtIndex(2, true), files[1]);
}

}  // namespace
}  // namespace od
