#include "Browser/Wrappers/ODPreviewImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Extensions/GraphicsCore/ODDerivedImages.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

CGImageRef wrapperPicture(std::size_t w, std::size_t h) {
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space.get(), kCGImageAlphaPremultipliedLast));
  CGContextSetRGBFillColor(c.get(), 0.2, 0.6, 0.4, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  return CGBitmapContextCreateImage(c.get());
}

struct FakeFolderIcon : ODFolderIconFolder {
  std::vector<ODDatabaseItem> files;
  std::vector<ODDatabaseItem> previewFilesToBuildFrom() override { return files; }
  void setBuiltPreviewFiles(const std::optional<std::vector<std::string>>&) override {}
};

struct FakeParent : ODPreviewImageParent {
  Facts facts;
  FakeFolderIcon* folderIcon = nullptr;
  Facts previewParentFacts() const override { return facts; }
  long previewParentFilesCount(bool) override { return 1; }
  ODFolderIconFolder* previewParentFolderIcon() override { return folderIcon; }
};

struct CachedWrapperPicture : ODCachedPreview {
  CGPtr<CGImage> picture{wrapperPicture(30, 20)};
  CGImageRef previewPicture() const override { return picture.get(); }
};

const test::ScratchFolder& sharedCacheFolder() {
  static const test::ScratchFolder* folder = new test::ScratchFolder;
  return *folder;
}

// The scratch folder of the shared database goes when the program ends.
struct SharedCacheFolderCleanup : ::testing::Environment {
  void TearDown() override { delete &sharedCacheFolder(); }
};
[[maybe_unused]] ::testing::Environment* const kSharedCacheFolderCleanup =
    ::testing::AddGlobalTestEnvironment(new SharedCacheFolderCleanup);

class PreviewImage : public ::testing::Test {
 protected:
  void SetUp() override {
    OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
    photo = dir.file("photo.jpg");
    ASSERT_TRUE(test::runCommand("convert -size 400x300 gradient:red-blue " + photo));
    // The shared database, made once for the program, lives in its own scratch folder.
    ODDatabaseManager::setCustomLocationProvider([] { return std::optional<std::string>(sharedCacheFolder().path()); });
    defaults().setBool(true, "ODBrowserUsesCustomCacheLocation");
    parent.facts.databaseItem = {photo, 10.0, 99};
    parent.facts.fileSize = 2048;
    parent.facts.rating = 3;
  }
  void TearDown() override {
    for (const char* key : {"ODBrowserUsesCustomCacheLocation", "ODBrowserCacheOnDisk", "ODBrowserCacheDiskSize"})
      defaults().removeObjectForKey(key);
  }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  test::ScratchFolder dir;
  std::string photo;
  FakeParent parent;
};

TEST_F(PreviewImage, LooksUpStoresOrOnlyRecordsAsTheTypeAndPreferenceSay) {
  struct Case {
    const char* what;
    bool onDisk;
    std::uint32_t type;
    bool picture;
    std::uint32_t delivered;
    bool fileGone;  // only the store can answer
  } cases[] = {
      {"record only", true, 32, false, 32, false},
      {"cache off", false, 8, true, 8, false},
      {"first, stored", true, 8, true, 8, false},
      {"from the store", true, 0xFBFE, true, 8, true},
  };
  for (const Case& c : cases) {
    defaults().setBool(c.onDisk, "ODBrowserCacheOnDisk");
    if (c.fileGone) std::filesystem::rename(photo, photo + ".away");
    auto preview = ODPreviewImage::imageWithPath(photo, {200, 200}, c.type, "photo", parent);
    EXPECT_EQ(bool(preview->image()), c.picture) << c.what;
    EXPECT_EQ(preview->type(), c.delivered) << c.what;
    EXPECT_EQ(preview->mask(), c.type) << c.what;
    EXPECT_EQ(preview->rating(), 3) << c.what;
    EXPECT_FALSE(preview->fileSize().empty()) << c.what;
    if (c.picture) {
      EXPECT_EQ(CGImageGetWidth(preview->image()), 200u) << c.what;
      EXPECT_EQ(preview->fileInfo().count(kODPreviewImagePropertyExifDimensionsKey), 1u) << c.what;
    }
  }
  // The stored one really came from the store: the way 8 thumbnail is there.
  defaults().setBool(true, "ODBrowserCacheOnDisk");
  ASSERT_TRUE(ODDatabaseManager::sharedManager());
  EXPECT_TRUE(ODDatabaseManager::sharedManager()->existsCachedImageForItem(parent.facts.databaseItem, {200, 200}, 8, 0));
}

// A folder's icon is its own kind of preview: never stored; without one the loader is asked.
TEST_F(PreviewImage, FolderPreviewsAreNotStored) {
  defaults().setBool(true, "ODBrowserCacheOnDisk");
  FakeFolderIcon icon;
  icon.files = {{dir.file("a.jpg"), 1.0, 5}};
  ODPreviewCache::addCachedImage(std::make_shared<CachedWrapperPicture>(), icon.files[0].path);
  parent.folderIcon = &icon;
  parent.facts.kind = ODPreviewImageParent::Kind::folder;
  parent.facts.databaseItem = {dir.file("folder"), 3.0, 4};
  auto folderPreview = ODPreviewImage::imageWithPath(photo, {64, 64}, 256 | 8, "folder", parent);
  EXPECT_EQ(folderPreview->type(), 256u);
  EXPECT_TRUE(folderPreview->image());
  EXPECT_EQ(folderPreview->filesCountText(), "1 item");
  ODDatabaseManager* db = ODDatabaseManager::sharedManager();
  ASSERT_TRUE(db);
  EXPECT_FALSE(db->existsCachedImageForItem(parent.facts.databaseItem, {64, 64}, 0xFFFF, 0));
  ODPreviewCache::uncacheForKey(icon.files[0].path);
  auto loaded = ODPreviewImage::imageWithPath(photo, {200, 200}, 256 | 8, "folder", parent);
  EXPECT_EQ(loaded->type(), 8u);
}

TEST(ODPreviewImage, FittingCountsAndPictures) {
  ODPreviewImage preview;
  EXPECT_FALSE(preview.hasImageFittedInSize({10, 10}));
  preview.setFilesCount(1);
  EXPECT_EQ(preview.filesCountText(), "1 item");
  preview.setFilesCount(0);
  EXPECT_EQ(preview.filesCountText(), "0 items");

  FakeParent parent;
  parent.facts.databaseItem = {"/nowhere/none.jpg", std::nullopt, std::nullopt};
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  // The icon way draws a generic page; the fitted size is the requested one.
  auto made = ODPreviewImage::imageWithPath("/nowhere/none.jpg", {256, 170}, 64, "none", parent);
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
  ASSERT_TRUE(made->image());
  EXPECT_TRUE(made->hasImageFittedInSize({200, 300}));
  EXPECT_FALSE(made->hasImageFittedInSize({300, 200}));

  CGPtr<CGImage> first(wrapperPicture(20, 10)), second(wrapperPicture(20, 10));
  preview.setImage(first.get());
  preview.createReflectionImage();
  CGImageRef decorated = preview.browserImage();
  ASSERT_TRUE(preview.reflectionImage());
  preview.setImage(first.get());
  EXPECT_TRUE(preview.reflectionImage());
  preview.setImage(second.get());
  EXPECT_FALSE(preview.reflectionImage());
  EXPECT_EQ(preview.browserImage(), decorated);

  auto wrapper = ODImageWrapper::imageWithCGImage(first.get());
  EXPECT_EQ(wrapper->CGImage(), first.get());
}

}  // namespace
}  // namespace od
