// The trims cut the border on the sides asked for; and what stored batches may hold
// that the settings never give: sizes far beyond the fields' 32000, an empty crop
// rectangle, unskew corners that bound no quadrilateral, a text cut inside a character.
// Each of those fails its file with a message and leaves the picture as it was, or is
// held to what the fields allow.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/ActionRecords.h"
#include "Backend/Shared/Batch/BatchActionGroups.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/BatchExecutorTestSupport.h"

namespace od {
namespace {

using test::BatchExecutorTest;
using test::fn;

TEST_F(BatchExecutorTest, TrimsCutTheBorderOnTheSidesAsked) {
  // A 100 x 80 picture whose content spans columns 5 to 79 and rows 10 to 59 from the top.
  struct Case {
    const char* what;
    SInt16 code;
    UInt8 border;
    test::Keys keys;
    SInt64 width, height, firstColumn, firstRow;
  } cases[] = {
      {"trim, all sides", 9, 0, {{"left", 1}, {"right", 1}, {"top", 1}, {"bottom", 1}}, 75, 50, 5, 10},
      {"trim, left and top", 9, 0, {{"left", 1}, {"right", 0}, {"top", 1}, {"bottom", 0}}, 95, 70, 5, 10},
      {"trim, bottom only", 9, 0, {{"left", 0}, {"right", 0}, {"top", 0}, {"bottom", 1}}, 100, 60, 0, 0},
      {"smart trim, white", 47, 255, {{"backgroundColor", PropertyValue(PropertyValue::Data(6, 0xFF))}}, 75, 50, 5,
       10},
  };
  for (const Case& c : cases) {
    testsupport::Doc d = positionDocument(100, 80);
    for (SInt64 y = 0; y < 80; ++y)
      for (SInt64 x = 0; x < 100; ++x)
        if (x < 5 || x >= 80 || y < 10 || y >= 60) setPixel(d, x, y, c.border);
    test::Keys keys = c.keys;
    if (c.code == 9) keys.emplace_back("color", PropertyValue(PropertyValue::Data(6, 0)));
    EXPECT_TRUE(apply(d, *fn(c.code, keys))) << c.what;
    EXPECT_EQ(d.rec()->Breite, c.width) << c.what;
    EXPECT_EQ(d.rec()->Hoehe, c.height) << c.what;
    if (c.firstColumn == 5) {
      EXPECT_EQ(sourceColumnAt(d, 0, 0), c.firstColumn) << c.what;
      EXPECT_EQ(sourceRowAt(d, 0, 0), c.firstRow) << c.what;
    }
  }
  // Nothing but border: the document error, the picture kept.
  testsupport::Doc d = solidDocument(30, 20, 0);
  EXPECT_FALSE(apply(d, *fn(9, {{"left", 1}, {"right", 1}, {"top", 1}, {"bottom", 1},
                                {"color", PropertyValue(PropertyValue::Data(6, 0))}})));
  EXPECT_EQ(d.rec()->Breite, 30);
}

TEST_F(BatchExecutorTest, HostileSizesFailTheFileWithTheMemoryMessage) {
  struct Case {
    const char* what;
    SInt16 code;
    test::Keys keys;
  } cases[] = {
      {"canvas 2^31 x 2^31", 46, {{"width", INT32_MAX}, {"height", INT32_MAX}, {"position", 4}}},
      {"bring to size", 19, {{"width", INT32_MAX}, {"height", INT32_MAX}}},
      {"frame of 2^31", 71, {{"width", INT32_MAX}, {"height", INT32_MAX}, {"behaviour", 1}}},
      {"fixed unskew size", 64, {{"unskewKind", 1}, {"width", INT32_MAX}, {"height", INT32_MAX}, {"x1", 2},
                                 {"y1", 2}, {"x2", 30}, {"y2", 2}, {"x3", 30}, {"y3", 20}, {"x4", 2}, {"y4", 20}}},
  };
  for (const Case& c : cases) {
    testsupport::Doc d = positionDocument(40, 30);
    const std::vector<UInt8> before = imageBytes(d);
    context->messageStr.clear();
    logLines.clear();
    EXPECT_FALSE(apply(d, *fn(c.code, c.keys))) << c.what;
    EXPECT_EQ(d.rec()->Breite, 40) << c.what;
    EXPECT_EQ(d.rec()->Hoehe, 30) << c.what;
    EXPECT_EQ(imageBytes(d), before) << c.what;
    EXPECT_TRUE(!context->messageStr.empty() || !logLines.empty()) << c.what << ": no message";
  }
  // Within the budget a stored length is held to what the fields allow.
  testsupport::Doc d = positionDocument(10, 10);
  EXPECT_TRUE(apply(d, *fn(19, {{"width", 40000}, {"height", 12}, {"xPosition", 2}, {"yPosition", 2}})));
  EXPECT_EQ(d.rec()->Breite, 32000);
  EXPECT_EQ(d.rec()->Hoehe, 12);
}

TEST_F(BatchExecutorTest, AnEmptyCropRectangleFailsAndKeepsThePicture) {
  for (const test::Keys& keys : {test::Keys{{"left", 30}, {"right", 10}, {"top", 0}, {"bottom", 20}},
                                 test::Keys{{"left", 0}, {"right", 20}, {"top", 15}, {"bottom", 15}}}) {
    testsupport::Doc d = positionDocument(40, 30);
    context->messageStr.clear();
    logLines.clear();
    EXPECT_FALSE(apply(d, *fn(31, keys)));
    EXPECT_EQ(d.rec()->Breite, 40);
    EXPECT_EQ(d.rec()->Hoehe, 30);
    EXPECT_TRUE(reported("The crop rectangle is empty."));
  }
}

TEST_F(BatchExecutorTest, UnskewNeedsFourCornersOfAQuadrilateral) {
  const SInt64 convexX[4] = {10, 30, 30, 10}, convexY[4] = {5, 5, 15, 15};
  EXPECT_TRUE(batchactions::isUnskewQuadrilateral(convexX, convexY));
  const SInt64 lineX[4] = {0, 10, 20, 0}, lineY[4] = {0, 0, 0, 20};     // three on a line
  const SInt64 crossX[4] = {0, 10, 10, 0}, crossY[4] = {0, 10, 0, 10};  // crossed edges
  const SInt64 pointX[4] = {5, 5, 20, 0}, pointY[4] = {5, 5, 20, 30};    // two corners in one place
  EXPECT_FALSE(batchactions::isUnskewQuadrilateral(lineX, lineY));
  EXPECT_FALSE(batchactions::isUnskewQuadrilateral(crossX, crossY));
  EXPECT_FALSE(batchactions::isUnskewQuadrilateral(pointX, pointY));

  testsupport::Doc d = positionDocument(40, 30);
  const std::vector<UInt8> before = imageBytes(d);
  EXPECT_FALSE(apply(d, *fn(64, {{"unskewKind", 0}, {"x1", 0}, {"y1", 0}, {"x2", 10}, {"y2", 0}, {"x3", 20},
                                 {"y3", 0}, {"x4", 0}, {"y4", 20}})));
  EXPECT_TRUE(reported("The unskew corners do not form a quadrilateral."));
  EXPECT_EQ(imageBytes(d), before);
}

TEST_F(BatchExecutorTest, AStoredTextIsCutAfterItsLastWholeCharacter) {
  // 298 ASCII bytes, then "é" (2 bytes) cut after its first byte: 299 bytes ending in a
  // split sequence; and 254 bytes followed by a whole 2-byte character across the limit.
  std::string split(298, 'a');
  split += "\xC3";
  std::string across(254, 'b');
  across += "\xC3\xA9";
  for (const std::string& text : {split, across}) {
    const std::shared_ptr<ODOldFashionedBatch> f = fn(40, {{"text", text}, {"insertInfo", 0}});
    const PropertyValue kept = actionRecordValue(f->actionData(), 40, "text");
    ASSERT_TRUE(kept.asString());
    EXPECT_LE(kept.asString()->size(), 255u);
    const std::string& s = *kept.asString();
    EXPECT_TRUE(s.empty() || static_cast<unsigned char>(s.back()) < 0x80) << "ends inside a character";
  }
}

TEST_F(BatchExecutorTest, ACurvesFileThatIsAPipeOrHugeFailsTheFile) {
  const std::string fifo = scratch.file("curves.curve"), huge = scratch.file("huge.curve");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  { std::ofstream f(huge); }
  std::filesystem::resize_file(huge, std::uintmax_t(1) << 30);  // sparse: nothing written
  for (const std::string& path : {fifo, huge}) {
    testsupport::Doc d = positionDocument(20, 10);
    const std::vector<UInt8> before = imageBytes(d);
    context->messageStr.clear();
    logLines.clear();
    EXPECT_FALSE(apply(d, *fn(63, {{"filename", PropertyValue("file://" + path)}}))) << path;
    EXPECT_TRUE(reported("cannot be used")) << path;
    EXPECT_EQ(imageBytes(d), before) << path;
  }
}

}  // namespace
}  // namespace od
