/*
 * Checks the name helpers alone, then builds whole composites from 4x4 one-colour pictures in a
 * scratch folder and reads single pixels of the written TIFF back through ImageMagick. The folder
 * rectangles reach buildMulticopyComposite through the context's user defaults and not as
 * arguments, so setEntries has to run before it.
 */
#include "Backend/Shared/Batch/MulticopyComposite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

TEST(MulticopyComposite, NumbersAfterAHashAndTheCompositeName) {
  constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(numberAfterHash("scan#12.jpg"), 12);
  EXPECT_EQ(numberAfterHash("q#7.tif"), 7);
  // None of these splits into two non-empty parts at "#": no hash, two hashes, nothing before it,
  // nothing after it.
  for (const char* name : {"scan.jpg", "a#b#3.jpg", "#4.jpg", "x#.jpg"}) EXPECT_EQ(numberAfterHash(name), none) << name;
  EXPECT_EQ(multicopyCompositeName("img.jpg"), "img.tif");
}

class MulticopyRuns : public testsupport::CoreFixture {
 protected:
  // The clear calls take no context, so what they empty is not tied to this fixture's one and has
  // to be emptied here.
  void TearDown() override {
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::TearDown();
  }
  std::string makeFolder(const std::string& relative) {
    std::filesystem::create_directories(scratch.file(relative));
    return scratch.file(relative);
  }
  // EXPECT is used because ASSERT needs a void function; on failure the test goes on with the
  // zeroed reference.
  FSRef refOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSRefFromPOSIXPath(path, &ref), noErr) << path;
    return ref;
  }
  test::ScratchFolder scratch;
  void setEntries(const std::vector<std::tuple<int, int, int, int, std::string>>& entries) {
    PropertyValue::Array array;
    for (const auto& [l, t, r, b, folder] : entries) {
      auto d = std::make_shared<ODOrderedDictionary>();
      d->setObject(PropertyValue(std::int64_t(l)), "left");
      d->setObject(PropertyValue(std::int64_t(t)), "top");
      d->setObject(PropertyValue(std::int64_t(r)), "right");
      d->setObject(PropertyValue(std::int64_t(b)), "bottom");
      d->setObject(PropertyValue(folder), "folderName");
      array.push_back(PropertyValue(d));
    }
    // The setting is stored as archived data, not as a plain array.
    context->stdUserDefaults()->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootValue(PropertyValue(array))),
                                          "ODMulticopySettings");
  }
  std::string pixel(const std::string& file, int x, int y) {
    return test::captureCommand("convert " + file + " -format '%[pixel:p{" + std::to_string(x) + "," +
                                std::to_string(y) + "}]' info:");
  }
};

TEST_F(MulticopyRuns, EachFolderGivesItsRectangleOfTheMatchingFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  const std::string a = makeFolder("x/A"), b = makeFolder("x/B"), out = makeFolder("out");
  ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:red " + a + "/img.png"));
  ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:blue " + b + "/img.png"));
  ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:red " + a + "/p#7.png"));
  // The two names differ and share only the number 7, so B's picture can be found by number alone.
  ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:lime " + b + "/q#7.png"));
  // A's left half; B's right half given with right < left: its width is the difference, from left.
  setEntries({{0, 0, 2, 4, "A"}, {2, 0, 0, 4, "B"}});
  const FSRef destination = refOf(out);
  for (const char* name : {"img.png", "p#7.png"}) {
    const FSRef source = refOf(a + "/" + name);
    buildMulticopyComposite(context, nullptr, &source, &destination);
  }
  ASSERT_TRUE(std::filesystem::exists(out + "/img.tif"));
  // A covers columns 0 and 1. B starts at left 2 with width |0 - 2| = 2, so it covers columns 2
  // and 3, and x = 3 must be blue.
  EXPECT_EQ(pixel(out + "/img.tif", 0, 1), pixel(a + "/img.png", 0, 0));
  EXPECT_EQ(pixel(out + "/img.tif", 3, 1), pixel(b + "/img.png", 0, 0));
  EXPECT_EQ(pixel(out + "/p#7.tif", 3, 2), pixel(b + "/q#7.png", 0, 0));

  // A source outside the listed folders writes nothing.
  const std::string c = makeFolder("x/C");
  // C is a sibling of A and B with a picture of the same kind, so only its absence from the
  // entries keeps it out.
  ASSERT_TRUE(test::runCommand("convert -size 4x4 xc:red " + c + "/other.png"));
  const FSRef outsider = refOf(c + "/other.png");
  buildMulticopyComposite(context, nullptr, &outsider, &destination);
  EXPECT_FALSE(std::filesystem::exists(out + "/other.tif"));
}

}  // namespace
}  // namespace od
