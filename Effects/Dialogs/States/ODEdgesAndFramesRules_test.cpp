/*
 * Checks the picture listing on a scratch folder built on disk, and the placement of an image and
 * its mask on plain numbers, without a window. The geometry tests give bounds 203 points square,
 * an image size and then a mask size, and read back rectangles that begin 1.5 points inside the
 * bounds. The mouse tests go on from there through press, drag and release, with y pointing up.
 * The fixture builds a new geometry for each test, so a drag in one never reaches the next.
 */
#include "Effects/Dialogs/States/ODEdgesAndFramesRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

void touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

std::vector<std::string> titles(const std::vector<ODEdgeMaskFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.title);
  return out;
}

TEST(ODEdgesAndFramesRules, ListsPicturesByRelativePathWithoutExtension) {
  test::ScratchFolder folder;
  const std::string root = folder.file("Edges");
  touch(root + "/Oval.png");
  touch(root + "/notes.txt");          // not a picture
  touch(root + "/sub/Torn.tif");
  touch(root + "/sub/deeper/Soft.JPG");
  touch(folder.file("outside.png"));
  fs::create_symlink(root, root + "/sub/loop");                 // a loop back to the folder
  fs::create_symlink(folder.file("outside.png"), root + "/Out.png");  // a link out of it
  fs::create_symlink(root + "/Oval.png", root + "/Again.png");  // a link inside it
  // The expected order puts capitals before small letters, so "sub/Torn" precedes
  // "sub/deeper/Soft". Out.png is absent because its target lies outside the folder, while
  // Again.png is listed under its own name.
  EXPECT_EQ(titles(ODEdgesAndFramesRules::maskFilesInFolder(root)),
            (std::vector<std::string>{"Again", "Oval", "sub/Torn", "sub/deeper/Soft"}));
  EXPECT_EQ(ODEdgesAndFramesRules::maskFilesInFolder(root).front().path, root + "/Again.png");
  // The second argument caps the count, and what is kept is the front of the sorted list.
  EXPECT_EQ(titles(ODEdgesAndFramesRules::maskFilesInFolder(root, 2)), (std::vector<std::string>{"Again", "Oval"}));
  EXPECT_TRUE(ODEdgesAndFramesRules::maskFilesInFolder(folder.file("missing")).empty());
}

TEST(ODMaskedImageGeometry, WidePictureSpansTheInsetWidthCentredVertically) {
  ODMaskedImageGeometry g;
  g.setBounds(CGRectMake(0, 0, 203, 203));
  g.setImageSize(CGSizeMake(400, 100));
  // The inset leaves 203 - 2 x 1.5 = 200, so the 400 x 100 image is halved to 200 x 50, and the
  // 150 points left over are split, 75 below it.
  const CGRect r = g.imageRect();
  EXPECT_DOUBLE_EQ(r.origin.x, 1.5);
  EXPECT_DOUBLE_EQ(r.size.width, 200);
  EXPECT_DOUBLE_EQ(r.size.height, 50);
  EXPECT_DOUBLE_EQ(r.origin.y, 1.5 + 75);
  // A square mask is placed centred in it at its own aspect.
  g.setMaskSize(CGSizeMake(10, 10));
  const CGRect m = g.maskRect();
  EXPECT_DOUBLE_EQ(m.size.width, 50);
  EXPECT_DOUBLE_EQ(m.origin.x, 1.5 + 75);
}

class Placement : public testing::Test {
 protected:
  void SetUp() override {
    // Image rect (1.5, 1.5, 200, 200); a 2:1 mask placed at (1.5, 51.5, 200, 100).
    g.setBounds(CGRectMake(0, 0, 203, 203));
    g.setImageSize(CGSizeMake(100, 100));
    g.setMaskSize(CGSizeMake(20, 10));
  }
  ODMaskedImageGeometry g;
};

TEST_F(Placement, LowerLeftCornerResizesAboutTheUpperRightKeepingTheAspect) {
  const CGRect before = g.maskRect();
  ASSERT_DOUBLE_EQ(before.origin.y, 51.5);
  g.mouseDown(CGPointMake(before.origin.x + 5, before.origin.y + 5));
  EXPECT_EQ(g.mode(), ODMaskedImageGeometry::resizing);
  // The pointer itself becomes the corner, without the 5 points of grab offset: 201.5 - 101.5 =
  // 100.
  ASSERT_TRUE(g.mouseDragged(CGPointMake(101.5, 61.5)));
  g.mouseUp();
  const CGRect r = g.maskRect();
  // Spanned 100 x 90 from the fixed corner (201.5, 151.5): the height follows the width.
  EXPECT_DOUBLE_EQ(r.size.width, 100);
  EXPECT_DOUBLE_EQ(r.size.height, 50);
  EXPECT_DOUBLE_EQ(r.origin.x + r.size.width, 201.5);
  EXPECT_DOUBLE_EQ(r.origin.y + r.size.height, 151.5);
}

TEST_F(Placement, MovingStopsAtThePicturesEdge) {
  const CGRect before = g.maskRect();
  g.mouseDown(CGPointMake(101.5, 101.5));
  EXPECT_EQ(g.mode(), ODMaskedImageGeometry::moving);
  ASSERT_TRUE(g.mouseDragged(CGPointMake(101.5, 500)));  // far above: clamped into the picture
  EXPECT_DOUBLE_EQ(g.maskRect().origin.y + g.maskRect().size.height, 201.5);
  ASSERT_TRUE(g.mouseDragged(CGPointMake(-50, 101.5)));
  EXPECT_DOUBLE_EQ(g.maskRect().origin.x, before.origin.x);  // the mask spans the width already
  // A press outside the mask resets the mode even with no mouseUp in between.
  g.mouseDown(CGPointMake(300, 300));
  EXPECT_EQ(g.mode(), ODMaskedImageGeometry::none);
}

TEST_F(Placement, DraggingWithoutAMaskDoesNothing) {
  g.setMaskSize(CGSizeMake(0, 0));
  g.mouseDown(CGPointMake(100, 100));
  EXPECT_FALSE(g.mouseDragged(CGPointMake(120, 120)));
}

}  // namespace
}  // namespace od
