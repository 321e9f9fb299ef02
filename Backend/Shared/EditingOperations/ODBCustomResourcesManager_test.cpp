/*
 * Exercises the pattern store against real files: every test redirects XDG_DATA_HOME to its own
 * scratch folder, so pattern files and archive are written there. Valid pattern data comes from
 * tiffBytes, which runs the selection writer on a small document. The tests add patterns, then
 * check the list, the announcements and the bytes on disk. Stores are local to a test, except that
 * the restore test fills the shared one, because the pattern lookup by number reads that.
 */
#include "Backend/Shared/EditingOperations/ODBCustomResourcesManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/EditingOperations/ClipboardData.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;
using od::test::ScratchFolder;

/// The support folder lives in a scratch folder for each test.
class CustomPatternsTest : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    const char* old = std::getenv("XDG_DATA_HOME");
    // An optional keeps "not set" apart from "set to nothing", so TearDown can restore either
    // state. The text is copied because setenv may invalidate the pointer from getenv.
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_DATA_HOME", home_.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    CoreFixture::TearDown();
  }
  std::string imagesFolder() const { return home_.path() + "/Ordalith/CustomImages"; }

  /// TIFF bytes of a small picture, made by the selection writer.
  std::vector<std::uint8_t> tiffBytes(std::size_t w, std::size_t h) {
    Doc d = newDocument(filledContext(w, h, 32, false, 3));
    auto tiff = createSelectionTIFFRepresentation(context, d.get(), false);
    EXPECT_TRUE(tiff);
    // A function with a result cannot use ASSERT, so a failed writer is reported above and yields
    // empty bytes here.
    return tiff.value_or(std::vector<std::uint8_t>{});
  }

  ScratchFolder home_;
  std::optional<std::string> saved_;
};

TEST_F(CustomPatternsTest, AddingAnnouncesThePatternAndAnswersItsIndex) {
  ODBCustomResourcesManager store;
  std::vector<std::string> heard;
  // Only names are collected, so the will and did events show up as two equal "customPatterns"
  // entries.
  store.setObserver([&](ODBCustomResourcesManager::Event, const std::string& name) { heard.push_back(name); });
  const auto data = tiffBytes(4, 3);
  // Starts at a value the store would not answer, so the 0 expected below proves that the index
  // was written.
  std::uint64_t index = 99;
  // The bytes reach the pattern's name by a rename, never by writing into it.
  std::vector<std::string> renamedTo;
  setPlacementObserver([&](PlacementStep step, const std::string& path) {
    if (step == PlacementStep::rename) renamedTo.push_back(path);
  });
  const bool added = store.addCustomPatternWithTIFFData(&data, &index);
  // Removed before the first ASSERT, which may leave the test early: the observer refers to the
  // local renamedTo.
  setPlacementObserver(nullptr);
  ASSERT_TRUE(added);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(heard, (std::vector<std::string>{"customPatterns", "customPatterns", "ODCustomePatternsUpdated"}));
  const std::string file = store.customPatterns()[0]->fileName();
  EXPECT_EQ(file.rfind("pattern_", 0), 0u);
  // 8 + 13 + 5 = 26 characters.
  EXPECT_EQ(file.size(), std::string("pattern_").size() + 13 + std::string(".tiff").size());
  EXPECT_EQ(od::test::readFileBytes(imagesFolder() + "/" + file), data);
  ASSERT_EQ(renamedTo.size(), 1u);
  EXPECT_EQ(renamedTo[0].substr(renamedTo[0].rfind('/') + 1), file);
  EXPECT_FALSE(store.addCustomPatternWithTIFFData(nullptr, &index));
  EXPECT_EQ(store.customPatterns().size(), 1u);
}

// A pattern whose file is missing answers no image and no mask, and loads the file once it
// is there.
TEST_F(CustomPatternsTest, AMissingFileIsTriedAgain) {
  ODCustomPatternImage pattern("later.tiff");
  EXPECT_EQ(pattern.image(), nullptr);
  EXPECT_EQ(pattern.maskImage(), nullptr);
  std::filesystem::create_directories(imagesFolder());
  ASSERT_TRUE(od::test::writeFileBytes(imagesFolder() + "/later.tiff", tiffBytes(5, 2)));
  // The same object is asked again, so this fails if the earlier miss were remembered.
  ASSERT_NE(pattern.image(), nullptr);
  EXPECT_EQ(CGImageGetWidth(pattern.image()), 5u);
  EXPECT_NE(pattern.maskImage(), nullptr);
}

TEST_F(CustomPatternsTest, RestoreDropsPatternsWhoseFilesAreGone) {
  ODBCustomResourcesManager store;
  const auto data = tiffBytes(4, 3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.addCustomPatternWithTIFFData(&data, nullptr));
  ASSERT_TRUE(store.save());
  const std::string first = store.customPatterns()[0]->fileName(), third = store.customPatterns()[2]->fileName();
  // Removed after save, so the archive still names three patterns and restore has to notice the
  // gap itself.
  std::filesystem::remove(imagesFolder() + "/" + store.customPatterns()[1]->fileName());

  ODBCustomResourcesManager& shared = ODBCustomResourcesManager::sharedInstance();
  ASSERT_TRUE(shared.restore());
  ASSERT_EQ(shared.customPatterns().size(), 2u);
  EXPECT_EQ(shared.customPatterns()[0]->fileName(), first);  // pattern 1,000
  // The list closes up: the third pattern moves from index 2 to 1, and so from number 1,002 to
  // 1,001.
  EXPECT_EQ(shared.customPatterns()[1]->fileName(), third);  // pattern 1,001
  EXPECT_TRUE(ODQGetPatternImage(1001));
  EXPECT_EQ(CGImageGetWidth(ODQGetPatternImage(1001)), 4u);
  // The shared store outlives this test, so its list is emptied for the tests that follow.
  shared.customPatterns().clear();
}

TEST_F(CustomPatternsTest, ArchivedNamesThatLeaveTheFolderAreRefused) {
  // A file beside the pattern folder that a crafted archive could point at.
  const auto data = tiffBytes(2, 2);
  std::filesystem::create_directories(imagesFolder());
  od::test::writeFileBytes(home_.path() + "/Ordalith/outside.tiff", data);
  ODBCustomResourcesManager crafted;
  // The first name leads to the readable file written above, so a missing file cannot be why it is
  // dropped.
  for (const char* name : {"../outside.tiff", "/etc/passwd", "..", "sub/x.tiff"}) crafted.addCustomPatternWithName(name);
  const auto archive = KeyedArchiver::archivedDataWithRootObject(crafted);
  ODBCustomResourcesManager store;
  // Refused names do not make the archive unreadable: restoring succeeds with an empty list.
  ASSERT_TRUE(store.restoreFromData(archive));
  EXPECT_TRUE(store.customPatterns().empty());
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  store.addCustomPatternWithName("kept");
  EXPECT_FALSE(store.restoreFromData(junk));
  EXPECT_EQ(store.customPatterns().size(), 1u);  // unreadable archive: the list stays
}

TEST_F(CustomPatternsTest, PatternFromADocumentTakesTheSelectionAndKeepsTheCompressionSetting) {
  ODBCustomResourcesManager store;
  defaults->setInteger(5, kSaveTIFFCompressionKey);
  Doc d = newDocument(filledContext(20, 10, 32, false, 9));
  // Nothing is selected yet, so the whole 20 x 10 picture becomes pattern 0; the index pointer may
  // be null.
  ASSERT_TRUE(store.addCustomPatternWithBildPtr(context, d.get(), nullptr));
  EXPECT_EQ(defaults->integerForKey(kSaveTIFFCompressionKey), 5);
  // Lies wholly inside the picture, so the second pattern must measure exactly 6 x 4.
  addRectToSelection(context, d.get(), CGRectMake(2, 3, 6, 4));
  std::uint64_t index = 0;
  ASSERT_TRUE(store.addCustomPatternWithBildPtr(context, d.get(), &index));
  EXPECT_EQ(index, 1u);
  CGPtr<CGImage> whole(ODCreateImageFromFile(store.customPatterns()[0]->fileURL()));
  CGPtr<CGImage> part(ODCreateImageFromFile(store.customPatterns()[1]->fileURL()));
  ASSERT_TRUE(whole && part);
  EXPECT_EQ(CGImageGetWidth(whole.get()), 20u);
  EXPECT_EQ(CGImageGetWidth(part.get()), 6u);
  EXPECT_EQ(CGImageGetHeight(part.get()), 4u);
}

}  // namespace
}  // namespace od
