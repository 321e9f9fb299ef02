/*
 * Asks ODPreviewImage for previews and checks which way answered, through the delivered type, the
 * picture's size and colours, and the contents of the thumbnail store. The fixture makes a photo
 * with ImageMagick and points the shared database at one scratch folder; a test then sets
 * preferences, fills the fake parent's facts and calls imageWithPath. Database, memory cache and
 * standard defaults are shared by the whole program, so tests use item numbers of their own and
 * take their preference keys out again.
 */
#include "Browser/Wrappers/ODPreviewImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Extensions/GraphicsCore/ODDerivedImages.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Returns a reference the caller owns, so callers put it in a CGPtr. A row is w * 4 bytes, four
// per pixel: 30 wide makes 120.
CGImageRef wrapperPicture(std::size_t w, std::size_t h) {
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space.get(), kCGImageAlphaPremultipliedLast));
  CGContextSetRGBFillColor(c.get(), 0.2, 0.6, 0.4, 1);
  CGContextFillRect(c.get(), CGRectMake(0, 0, double(w), double(h)));
  return CGBitmapContextCreateImage(c.get());
}

// Answers with a fixed list of files, so a test decides what the folder icon can be built from;
// the list handed back is dropped.
struct FakeFolderIcon : ODFolderIconFolder {
  std::vector<ODDatabaseItem> files;
  std::vector<ODDatabaseItem> previewFilesToBuildFrom() override { return files; }
  void setBuiltPreviewFiles(const std::optional<std::vector<std::string>>&) override {}
};

// The folder icon is borrowed and null unless a test sets it. The count is 1 whatever the flag,
// which agrees with the "1 item" the folder test expects.
struct FakeParent : ODPreviewImageParent {
  Facts facts;
  FakeFolderIcon* folderIcon = nullptr;
  Facts previewParentFacts() const override { return facts; }
  long previewParentFilesCount(bool) override { return 1; }
  ODFolderIconFolder* previewParentFolderIcon() override { return folderIcon; }
};

// Owns its picture and only lends it out, so the pointer is good as long as this object lives.
struct CachedWrapperPicture : ODCachedPreview {
  CGPtr<CGImage> picture{wrapperPicture(30, 20)};
  CGImageRef previewPicture() const override { return picture.get(); }
};

const test::ScratchFolder& sharedCacheFolder() {
  // Made on the first call and kept on the heap, so static destruction does not remove it; the
  // environment's TearDown does. Nothing may call this function after that, since the pointer is
  // not reset.
  static const test::ScratchFolder* folder = new test::ScratchFolder;
  return *folder;
}

// The scratch folder of the shared database goes when the program ends.
struct SharedCacheFolderCleanup : ::testing::Environment {
  // If no test has asked for the folder, this call creates it and deletes it at once.
  void TearDown() override { delete &sharedCacheFolder(); }
};
// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest owns and deletes it, so this pointer is never freed here.
[[maybe_unused]] ::testing::Environment* const kSharedCacheFolderCleanup =
    ::testing::AddGlobalTestEnvironment(new SharedCacheFolderCleanup);

class PreviewImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked first, because the photo below is made with convert.
    OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
    photo = dir.file("photo.jpg");
    ASSERT_TRUE(test::runCommand("convert -size 400x300 gradient:red-blue " + photo));
    // The shared database, made once for the program, lives in its own scratch folder.
    ODDatabaseManager::setCustomLocationProvider([] { return std::optional<std::string>(sharedCacheFolder().path()); });
    // The standard defaults outlive the test, so TearDown takes this key out again.
    defaults().setBool(true, "ODBrowserUsesCustomCacheLocation");
    // The store is asked with this same item later, so a test that changes it must look up the
    // changed one.
    parent.facts.databaseItem = {photo, 10.0, 99};
    parent.facts.fileSize = 2048;
    parent.facts.rating = 3;
  }
  void TearDown() override {
    // The keys are removed rather than set to false, so that the next test starts with no value
    // left by this one.
    for (const char* key : {"ODBrowserUsesCustomCacheLocation", "ODBrowserCacheOnDisk", "ODBrowserCacheDiskSize"})
      defaults().removeObjectForKey(key);
  }
  static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  test::ScratchFolder dir;
  std::string photo;
  FakeParent parent;
};

// The rows depend on their order: the third stores the thumbnail that the fourth must find once
// the photo is gone. The row with the cache off runs before anything is stored.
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
    // Only the last row moves the photo away, so it is never put back.
    if (c.fileGone) std::filesystem::rename(photo, photo + ".away");
    auto preview = ODPreviewImage::imageWithPath(photo, {200, 200}, c.type, "photo", parent);
    EXPECT_EQ(bool(preview->image()), c.picture) << c.what;
    EXPECT_EQ(preview->type(), c.delivered) << c.what;
    // mask() keeps what was asked for and type() says what was delivered: the last row asks with
    // 0xFBFE, which has bit 8 among many others, and gets 8.
    EXPECT_EQ(preview->mask(), c.type) << c.what;
    EXPECT_EQ(preview->rating(), 3) << c.what;
    EXPECT_FALSE(preview->fileSize().empty()) << c.what;
    if (c.picture) {
      // 400 x 300 fitted into 200 x 200 is halved to 200 x 150, whether freshly decoded or read
      // back.
      EXPECT_EQ(CGImageGetWidth(preview->image()), 200u) << c.what;
      EXPECT_EQ(preview->fileInfo().count(kODPreviewImagePropertyExifDimensionsKey), 1u) << c.what;
    }
  }
  // The stored one really came from the store: the way 8 thumbnail is there.
  defaults().setBool(true, "ODBrowserCacheOnDisk");
  ASSERT_TRUE(ODDatabaseManager::sharedManager());
  EXPECT_TRUE(ODDatabaseManager::sharedManager()->existsCachedImageForItem(parent.facts.databaseItem, {200, 200}, 8, 0));
}

// The colour at (x, y) counted from the picture's top-left corner, as 8-bit RGB.
std::array<int, 3> colourAt(CGImageRef image, std::size_t x, std::size_t y) {
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  std::vector<std::uint8_t> rgbx(w * h * 4);
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  // Drawing goes straight into rgbx, which must therefore outlive the context. The fourth byte of
  // each pixel is padding and is not read.
  CGPtr<CGContext> c(CGBitmapContextCreate(rgbx.data(), w, h, 8, w * 4, space.get(), kCGImageAlphaNoneSkipLast));
  CGContextDrawImage(c.get(), CGRectMake(0, 0, double(w), double(h)), image);
  // The first row in memory is the top row of the picture, so y needs no flip. With w = 200, the
  // point (3, 3) starts at byte (3 * 200 + 3) * 4 = 2412.
  const std::uint8_t* p = rgbx.data() + (y * w + x) * 4;
  return {p[0], p[1], p[2]};
}

// The limits leave room for JPEG loss, while navy fails at once for want of red.
bool isRed(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] < 60; }

// Every picture the browser keeps is upright: the marked top-left corner stays top left,
// in the preview, in the stored thumbnail read back, and for an orientation-6 photo
// whose stored top-left corner turns to the top right (the reduced decode and the EXIF
// thumbnail alike).
TEST_F(PreviewImage, PicturesAreUprightOnEveryRoad) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  defaults().setBool(true, "ODBrowserCacheOnDisk");
  defaults().setBool(true, "ODBrowserUseEXIFPreview");
  const std::string marked = dir.file("marked.jpg"), turned = dir.file("turned.jpg"), thumb = dir.file("thumb.jpg");
  // The red mark is 100 x 75, a quarter of each side. Halved to 200 x 150 it still covers about 50
  // x 37, so a sample 3 pixels in lies well inside it.
  ASSERT_TRUE(test::runCommand("convert -size 400x300 xc:navy -fill red -draw 'rectangle 0,0 99,74' -quality 92 " + marked));
  // Neither the copied pixels nor the embedded thumbnail are turned; only the orientation tag says
  // 6. Whoever decodes them has to do the turning.
  ASSERT_TRUE(test::runCommand("convert " + marked + " -resize 160x120 " + thumb + " && cp " + marked + " " + turned +
                               " && exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb +
                               "' -Orientation#=6 " + turned));
  struct Case {
    const char* what;
    std::string path;
    CGSize size;
    std::uint32_t type;
    std::uint32_t delivered;
    // True where the upright result is taller than wide and has its red corner at the right.
    bool turned;
  } cases[] = {
      {"reduced decode", marked, {200, 200}, 0xFBFE & ~512u, 8, false},
      {"reduced decode, orientation 6", turned, {200, 200}, 0xFBFE & ~512u, 8, true},
      {"EXIF thumbnail, orientation 6", turned, {120, 120}, 512, 512, true},
      {"EXIF thumbnail at its size, orientation 6", turned, {120, 120}, 1, 1, true},
  };
  // Three rows share one path, so a number of its own for each row keeps their stored thumbnails
  // apart.
  std::uint64_t number = 500;
  for (const Case& c : cases) {
    parent.facts.databaseItem = {c.path, 20.0, number++};
    auto preview = ODPreviewImage::imageWithPath(c.path, c.size, c.type, "marked", parent);
    ASSERT_TRUE(preview->image()) << c.what;
    EXPECT_EQ(preview->type(), c.delivered) << c.what;
    // The lookup takes the type by pointer and may write to it, so it gets a copy and the row
    // stays as it was.
    std::uint32_t type = c.type;
    CGPtr<CGImage> stored(
        ODDatabaseManager::sharedManager()->copyCachedImageForItem(parent.facts.databaseItem, c.size, &type, 0));
    ASSERT_TRUE(stored) << c.what;
    for (CGImageRef image : {preview->image(), stored.get()}) {
      const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
      EXPECT_EQ(w < h, c.turned) << c.what;
      // w - 4 mirrors 3: in a picture 150 wide, column 146 has three columns to its right. The two
      // checks below look at the other end of that side and across the top, so a flipped or
      // mirrored picture fails.
      EXPECT_TRUE(isRed(colourAt(image, c.turned ? w - 4 : 3, 3))) << c.what;
      EXPECT_FALSE(isRed(colourAt(image, c.turned ? w - 4 : 3, h - 4))) << c.what;
      EXPECT_FALSE(isRed(colourAt(image, c.turned ? 3 : w - 4, 3))) << c.what;
    }
  }
  // TearDown does not cover this key, so it is removed here.
  defaults().removeObjectForKey("ODBrowserUseEXIFPreview");
}

// A folder's icon is its own kind of preview: never stored; without one the loader is asked.
TEST_F(PreviewImage, FolderPreviewsAreNotStored) {
  defaults().setBool(true, "ODBrowserCacheOnDisk");
  FakeFolderIcon icon;
  icon.files = {{dir.file("a.jpg"), 1.0, 5}};
  // No a.jpg is written to disk; the folder icon can only get its picture from this memory cache
  // entry.
  ODPreviewCache::addCachedImage(std::make_shared<CachedWrapperPicture>(), icon.files[0].path);
  parent.folderIcon = &icon;
  parent.facts.kind = ODPreviewImageParent::Kind::folder;
  parent.facts.databaseItem = {dir.file("folder"), 3.0, 4};
  // Both 256 and 8 are allowed and the photo could be loaded, so a result of 256 shows that the
  // folder icon goes first.
  auto folderPreview = ODPreviewImage::imageWithPath(photo, {64, 64}, 256 | 8, "folder", parent);
  EXPECT_EQ(folderPreview->type(), 256u);
  EXPECT_TRUE(folderPreview->image());
  EXPECT_EQ(folderPreview->filesCountText(), "1 item");
  ODDatabaseManager* db = ODDatabaseManager::sharedManager();
  ASSERT_TRUE(db);
  // 0xFFFF allows all of the low 16 type bits, so a thumbnail stored under 8 would be noticed as
  // well.
  EXPECT_FALSE(db->existsCachedImageForItem(parent.facts.databaseItem, {64, 64}, 0xFFFF, 0));
  // With its one file out of the cache the folder icon has no picture, and the same mask now ends
  // at 8.
  ODPreviewCache::uncacheForKey(icon.files[0].path);
  auto loaded = ODPreviewImage::imageWithPath(photo, {200, 200}, 256 | 8, "folder", parent);
  EXPECT_EQ(loaded->type(), 8u);
}

// Runs without the fixture, as it needs neither a photo nor ImageMagick.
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
  // Reaching one side is enough: 256 x 170 is at least 200 wide though not 300 high. Against 300 x
  // 200 it falls short on both sides.
  EXPECT_TRUE(made->hasImageFittedInSize({200, 300}));
  EXPECT_FALSE(made->hasImageFittedInSize({300, 200}));

  // Two pictures of equal size and colour, so only the identity of the object can tell them apart.
  CGPtr<CGImage> first(wrapperPicture(20, 10)), second(wrapperPicture(20, 10));
  preview.setImage(first.get());
  preview.createReflectionImage();
  CGImageRef decorated = preview.browserImage();
  ASSERT_TRUE(preview.reflectionImage());
  // Setting the same picture again keeps the reflection; another picture drops it but leaves the
  // browser image in place.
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
