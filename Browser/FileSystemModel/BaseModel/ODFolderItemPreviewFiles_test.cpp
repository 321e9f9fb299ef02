/*
 * Checks how a folder chooses the files for its composed icon, records what was drawn and decides
 * that the icon is stale. Tests write small files to a scratch folder, load it through folderOf
 * and then plant preview types in the shared cache under the files' paths, so no real image is
 * decoded. folderOf has to come before cachePreview and file, which both work through the loaded
 * folder. The user default and the cache outlive a test, so TearDown clears both.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/ItemTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// kNotLoaded has to equal the value that the code under test keeps private to its own file.
// kThumbnail stands for any type that counts as a real picture.
constexpr std::uint32_t kThumbnail = 1, kNotLoaded = 0xFFFF;

class FolderPreviewFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    // Runs what earlier tests left in the queue, so that their late notices don't reach this
    // test's counters.
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(true, "ODBrowserCreateFolderIconWithImagePreview");
  }
  void TearDown() override {
    // The folder is null if a test stopped before folderOf. Asking for hidden files too makes sure
    // that no entry of a listed file stays in the cache.
    if (folder)
      for (const auto& f : folder->filesOnlyVisible(false)) folder->cacheGroup()->removeObjectForKey(f->url());
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCreateFolderIconWithImagePreview");
    drainMainQueue();
  }
  // The item is made without a parent, so it is its own root and posts root notices itself. That
  // is why a counter can listen to the folder directly. Loading at once lets file() find the
  // children.
  std::shared_ptr<ODFolderItem> folderOf(const std::vector<std::string>& names) {
    for (const auto& name : names) std::ofstream(dir.file(name)) << name;
    folder = std::dynamic_pointer_cast<ODFolderItem>(ODItem::itemWithPath(dir.path(), nullptr));
    folder->reloadContents();
    return folder;
  }
  // Returns the folder's own child object instead of making a new item for the path, because
  // invokePreviewDidChange looks for its candidates by pointer.
  ODItem::Ptr file(const std::string& name) {
    for (const auto& f : folder->filesOnlyVisible(false))
      if (f->fileName() == name) return f;
    return nullptr;
  }
  void cachePreview(const std::string& name, std::uint32_t type) {
    auto preview = std::make_shared<ODPreviewImage>();
    preview->setType(type);
    // The key has to be the same string as the item's url(), or the folder would not find the
    // entry and would treat the file as having no preview.
    folder->cacheGroup()->setObject(preview, dir.file(name));
  }
  static std::shared_ptr<ODPreviewImage> previewOfType(std::uint32_t type) {
    auto preview = std::make_shared<ODPreviewImage>();
    preview->setType(type);
    return preview;
  }
  static std::vector<std::string> namesOf(const std::vector<ODItem::Ptr>& items) {
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i->fileName());
    return names;
  }
  test::ScratchFolder dir;
  std::shared_ptr<ODFolderItem> folder;
};

TEST_F(FolderPreviewFiles, WithTheDefaultOffTheFolderFollowsTheTypeRuleAlone) {
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCreateFolderIconWithImagePreview");
  folderOf({"a.jpg", "b.jpg"});
  cachePreview("a.jpg", kThumbnail);
  EXPECT_TRUE(folder->filesForPreviewBuilding().empty());
  EXPECT_TRUE(folder->filesForPreviewValidation().empty());
  EXPECT_TRUE(folder->previewFiles() && folder->previewFiles()->empty());
  struct Case {
    std::uint32_t type;
    bool stale;
  };
  // Each type goes in as an otherwise empty preview. With the default off, the lists of files play
  // no part even though a.jpg has a picture in the cache.
  for (const Case c : {Case{kODPreviewTypeRecordOnly, false}, Case{kODPreviewTypeIcon, false},
                       Case{kODPreviewTypeFolder, false}, Case{kThumbnail, true}}) {
    EXPECT_EQ(folder->shouldInvalidatePreview(previewOfType(c.type), 1, false), c.stale) << c.type;
  }
  EXPECT_TRUE(folder->shouldInvalidatePreview(nullptr, 1, false));
}

TEST_F(FolderPreviewFiles, AnIconOfThreePreviewedImagesIsInNameOrderAndThenNotStale) {
  folderOf({"c.jpg", "a.jpg", "b.jpg", "notes.txt", "gone.jpg"});
  for (const char* name : {"c.jpg", "a.jpg", "b.jpg"}) cachePreview(name, kThumbnail);
  cachePreview("notes.txt", kODPreviewTypeIcon);  // a file icon is no picture
  cachePreview("gone.jpg", 128);                  // nor is a failed preview
  EXPECT_EQ(namesOf(folder->filesForPreviewBuilding()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  const auto icon = previewOfType(kODPreviewTypeFolder);
  EXPECT_TRUE(folder->shouldInvalidatePreview(icon, 1, false));  // no icon built yet
  EXPECT_FALSE(folder->shouldInvalidatePreview(icon, 0, false));  // mode 0: the type rule

  // What the icon builder records once it has drawn the icon.
  folder->setBuiltPreviewFiles(std::vector<std::string>{dir.file("a.jpg"), dir.file("b.jpg"), dir.file("c.jpg")});
  EXPECT_EQ(namesOf(*folder->previewFiles()), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
  // Three of five places are filled, so there is room left. The list is empty because notes.txt
  // and gone.jpg have final types and neither waits for a preview.
  EXPECT_TRUE(folder->filesForPreviewValidation().empty());
  EXPECT_FALSE(folder->shouldInvalidatePreview(icon, 1, false));

  // A fourth picture turns up: the icon is stale until it is built again.
  std::ofstream(dir.file("d.jpg")) << "d";
  // The folder must list d.jpg before its preview can count. After that four files would be built
  // from against three recorded, which makes the same icon stale.
  folder->refresh();
  cachePreview("d.jpg", kThumbnail);
  EXPECT_TRUE(folder->shouldInvalidatePreview(icon, 1, false));
}

TEST_F(FolderPreviewFiles, ValidationAsksForTheFilesTheIconStillLacks) {
  std::vector<std::string> names;
  // Files are made from 12 down to 1, so creation order is not name order. The leading zero makes
  // a plain string comparison agree with the numbers: img09 comes before img10.
  for (int i = 12; i >= 1; --i) names.push_back("img" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".jpg");
  folderOf(names);
  const std::vector<ODItem::Ptr> first = folder->filesForPreviewValidation();
  // None of the twelve has a preview and none is recorded, so the limit is the full five. Which
  // five is left open, because the pick follows the folder's listing order and only the result is
  // sorted.
  ASSERT_EQ(first.size(), 5u);
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end(),
                             [](const ODItem::Ptr& a, const ODItem::Ptr& b) { return a->fileName() < b->fileName(); }));
  EXPECT_TRUE(folder->filesForPreviewBuilding().empty());

  // Two previews made, one still loading: the icon shows two, three more are asked for.
  cachePreview("img03.jpg", kThumbnail);
  cachePreview("img07.jpg", kThumbnail);
  cachePreview("img01.jpg", kNotLoaded);
  folder->setBuiltPreviewFiles(std::vector<std::string>{dir.file("img03.jpg"), dir.file("img07.jpg")});
  const std::vector<std::string> next = namesOf(folder->filesForPreviewValidation());
  // Five places less the two recorded leaves three. img01 may be among them, since a preview that
  // is not loaded still waits.
  ASSERT_EQ(next.size(), 3u);
  for (const auto& name : next) EXPECT_TRUE(name != "img03.jpg" && name != "img07.jpg") << name;
  EXPECT_TRUE(std::is_sorted(next.begin(), next.end()));

  folder->setBuiltPreviewFiles(std::nullopt);
  EXPECT_TRUE(folder->previewFiles()->empty());
}

TEST_F(FolderPreviewFiles, OnlyAChangeOfAFileTheIconShowsOrWouldShowAsksForANewIcon) {
  folderOf({"a.jpg", "b.jpg", "c.jpg", "notes.txt"});
  cachePreview("a.jpg", kThumbnail);
  cachePreview("b.jpg", kThumbnail);
  cachePreview("notes.txt", kODPreviewTypeIcon);
  folder->setBuiltPreviewFiles(std::vector<std::string>{dir.file("a.jpg")});
  test::PostCounter invalid(kODItemDidPreviewInvalid, folder.get());
  struct Case {
    const char* name;
    // A running total, not the number of posts for one case.
    int posts;             // after this change
    std::size_t previewFiles;
  };
  // The order matters. b.jpg is not recorded but has a picture, so it posts and leaves the list
  // alone. a.jpg is recorded, so its change posts again and empties the list, and a case after it
  // would start without a record.
  for (const Case c : {Case{"notes.txt", 0, 1}, Case{"c.jpg", 0, 1}, Case{"b.jpg", 1, 1}, Case{"a.jpg", 2, 0}}) {
    folder->invokePreviewDidChange(file(c.name));
    // Checked without draining the queue, because the notice is posted during the call itself.
    EXPECT_EQ(invalid.count, c.posts) << c.name;
    EXPECT_EQ(folder->previewFiles()->size(), c.previewFiles) << c.name;
  }
  const ODItem::Ptr* announced = userInfoValue<ODItem::Ptr>(invalid.last, kODItemKey);
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->get(), folder.get());
}

}  // namespace
}  // namespace od
