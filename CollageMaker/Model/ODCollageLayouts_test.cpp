/*
 * Checks the collage model through its public calls: change notices and crops of elements, the
 * conversion of settings to points, the grid, freestyle and mosaic layouts, and what survives an
 * archive, damaged ones included. The shared random source is seeded before each test, and again
 * inside tests that compare two draws. Layouts are judged by the cells they hand out for a page
 * size, collected by one helper, while another sends an object through an archive and back.
 * Several tests change one object step by step, so their checks depend on the order of the lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Backend/Utils/Files/TestFolder.h"
#include "CollageMaker/Model/ODCollageArchive.h"
#include "CollageMaker/Model/ODCollageElement.h"
#include "CollageMaker/Model/ODCollageLayoutFreestyle.h"
#include "CollageMaker/Model/ODCollageLayoutGrid.h"
#include "CollageMaker/Model/ODCollageLayoutMosaic.h"
#include "CollageMaker/Model/ODCollageRandom.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The core is started once for the suite, while the seed is set again for each test, so a test
// draws the same layouts whether it runs alone or after others.
class CollageLayouts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::startCoreAsInstalled(); }
  void SetUp() override { ODCollageRandom::shared().seed(20261231); }
};

// Null stands both for a refused archive and for an object of another class, so callers assert on
// the result before they use it.
template <class T>
std::shared_ptr<T> layoutsRoundTrip(const ArchivableObject& object) {
  return std::dynamic_pointer_cast<T>(unarchiveCollageModelObject(KeyedArchiver::archivedDataWithRootObject(object)));
}

struct LayoutsCell {
  CGRect rect;
  double angle;
};
// Collects the cells as values, which lets a test compare layouts after the data behind them has
// been replaced.
std::vector<LayoutsCell> layoutsCellsOf(ODCollageLayout& layout, CGSize page) {
  std::vector<LayoutsCell> cells;
  layout.enumerateSlideCellsForPageSize(page, [&](CGSize size, CGPoint origin, double angle, std::size_t i, bool&) {
    // The index must equal the number of cells collected so far, so each use of this helper also
    // checks that cells are numbered 0, 1, 2 and on without gaps.
    EXPECT_EQ(i, cells.size());
    cells.push_back({{origin, size}, angle});
  });
  return cells;
}

// ---- Elements and slides --------------------------------------------------------------

TEST_F(CollageLayouts, LocationAnnouncesOnlyWhatChanged) {
  auto slide = ODCollageSlide::collageSlideWithBounds(CGRectMake(1, 2, 3, 4));
  std::vector<std::string> heard;
  // The three observers write to one list, so the order of notices across different keys is
  // recorded too.
  for (const char* key : {"bounds", "rotationAngle", "location"})
    slide->addObserver(key, [&](const std::string& k, KeyValueChange c) {
      heard.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
    });
  // The cases build on each other: each starts from the location the one before it left. The
  // notices nest, with the one for "location" inside the one for the part that changed, and a part
  // that keeps its value is not announced.
  struct Case {
    ODElementLocation location;
    std::vector<std::string> expected;
  } cases[] = {
      {{CGRectMake(1, 2, 3, 4), 0}, {}},
      {{CGRectMake(1, 2, 3, 4), 15}, {"will rotationAngle", "will location", "did location", "did rotationAngle"}},
      {{CGRectMake(5, 2, 3, 4), 15}, {"will bounds", "will location", "did location", "did bounds"}},
      {{CGRectMake(5, 2, 3, 4), std::nan("")},
       {"will rotationAngle", "will location", "did location", "did rotationAngle"}},
      // An angle that is not a number never equals the stored one.
      {{CGRectMake(5, 2, 3, 4), std::nan("")},
       {"will rotationAngle", "will location", "did location", "did rotationAngle"}},
  };
  for (const Case& c : cases) {
    heard.clear();
    slide->setLocation(c.location);
    EXPECT_EQ(heard, c.expected);
  }
  heard.clear();
  // Only the width is replaced: x = 5, y = 2 and height 4 are what the third case set.
  slide->setWidth(9);
  EXPECT_EQ(heard.front(), "will bounds");
  EXPECT_EQ(slide->bounds(), CGRectMake(5, 2, 9, 4));
}

// Identity decides, not equality: setting the same pointer again keeps the crop, while an equal
// copy resets it to the full image at angle 0.
TEST_F(CollageLayouts, SlideImageKeepsTheCropOnlyForTheSameObject) {
  auto slide = ODCollageSlide::collageSlideWithBounds(CGRectMake(0, 0, 10, 10));
  auto image = ODCollageResourceLocation::locationWithURL("/pictures/a.jpg");
  int signals = 0;
  // Observers hear both the will and the did notice, so only one of them is counted.
  slide->addObserver("slideImageChanged", [&](const std::string&, KeyValueChange c) {
    if (c == KeyValueChange::didChange) ++signals;
  });
  slide->setImageRL(image);
  const ODElementLocation crop{CGRectMake(0.1, 0.2, 0.5, 0.5), 12};
  slide->setCropLocation(crop);
  slide->setImageRL(image);
  EXPECT_EQ(slide->cropLocation(), crop);
  slide->setImageRL(image->copy());  // equal, but another object
  EXPECT_EQ(slide->cropLocation(), (ODElementLocation{CGRectMake(0, 0, 1, 1), 0}));
  // One signal for each of the three calls, including the one that set the same object again.
  EXPECT_EQ(signals, 3);

  // Equality is place and angle; the image takes no part.
  auto other = ODCollageSlide::collageSlideWithBounds(CGRectMake(0, 0, 10, 10));
  other->setImageRL(ODCollageResourceLocation::locationWithURL("/pictures/b.jpg"));
  EXPECT_TRUE(slide->isEqual(*other));
  // A difference in the angle alone is enough to make two slides unequal.
  other->setRotationAngle(1);
  EXPECT_FALSE(slide->isEqual(*other));
  EXPECT_EQ(slide->description(), "{{0, 0}, {10, 10}}");
}

// Crops are fractions of the image with y measured from the bottom, whereas rows in memory run
// from the top. The test tells where a cut begins by comparing byte pointers, which works only
// while a cut shares the memory of the image it came from.
TEST_F(CollageLayouts, CropsCutTheImageFromItsBottomEdge) {
  // A 4000 x 3000 picture cut for a square slide.
  const ODElementLocation square = ODCollageSlide::centerCropWithAspectRatio(1, 4000.0 / 3000.0);
  // The picture is wider than the slide, so the full height is kept and the width becomes 1 /
  // (4/3) = 0.75, with (1 - 0.75) / 2 = 0.125 left on each side.
  EXPECT_EQ(square.bounds, CGRectMake(0.125, 0, 0.75, 1));
  // Here the slide is the wider one: the full width is kept and the height is 1 / 2 = 0.5, centred
  // at 0.25.
  EXPECT_EQ(ODCollageSlide::centerCropWithAspectRatio(2, 1).bounds, CGRectMake(0, 0.25, 1, 0.5));

  CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
  CGContextRef c = CGBitmapContextCreate(nullptr, 4000, 3000, 8, 0, grey, kCGImageAlphaNone);
  CGColorSpaceRelease(grey);
  ASSERT_TRUE(c);
  // Memory row 0 is the picture's top: mark the top-left corner.
  static_cast<std::uint8_t*>(CGBitmapContextGetData(c))[0] = 200;
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c));
  CGContextRelease(c);

  CGPtr<CGImage> cut = ODCollageSlide::createSlideImageFromImage(image.get(), 1, false);
  ASSERT_TRUE(cut);
  EXPECT_EQ(CGImageGetWidth(cut.get()), 3000u);
  EXPECT_EQ(CGImageGetHeight(cut.get()), 3000u);
  // The cut starts at 0.125 of 4000 columns in the top row, and a grey pixel is one byte, so the
  // offset is 500.
  EXPECT_EQ(CGImageGetBytePtr(cut.get()) - CGImageGetBytePtr(image.get()), 500);

  auto slide = ODCollageSlide::collageSlideWithBounds(CGRectMake(0, 0, 1, 1));
  slide->setCropLocation({CGRectMake(0, 0, 1, 1), 30});
  // A crop of the full image returns the very same image object, even though its angle is 30.
  EXPECT_EQ(slide->createCroppedImageFromImage(image.get(), false).get(), image.get());
  // A crop at y = 0 with height 0.25 covers 750 of the 3000 rows and, counted from the top, starts
  // at 3000 - 750 = 2250. For an image stored upside down it starts at row 0. The last crop
  // reaches past the right and top edges, and only the 2000 x 1500 inside the image are left.
  struct Case {
    CGRect crop;
    bool flipped;
    std::size_t width, height;
    std::ptrdiff_t offsetRows;  // first row of the cut, from the top
  } cases[] = {
      {CGRectMake(0, 0, 0.5, 0.25), false, 2000, 750, 2250},  // the bottom quarter
      {CGRectMake(0, 0, 0.5, 0.25), true, 2000, 750, 0},      // stored upside down
      {CGRectMake(0.5, 0.5, 2, 2), false, 2000, 1500, 0},     // hanging out: clipped
  };
  for (const Case& k : cases) {
    slide->setCropLocation({k.crop, 0});
    CGPtr<CGImage> part = slide->createCroppedImageFromImage(image.get(), k.flipped);
    ASSERT_TRUE(part);
    EXPECT_EQ(CGImageGetWidth(part.get()), k.width);
    EXPECT_EQ(CGImageGetHeight(part.get()), k.height);
    // Integer division by the 4000 bytes of a row drops the column, so the last case, which starts
    // at column 2000, still gives row 0.
    EXPECT_EQ((CGImageGetBytePtr(part.get()) - CGImageGetBytePtr(image.get())) / 4000, k.offsetRows);
  }
  // Nothing of the image left, or values that are no numbers: no image, no crash.
  for (CGRect bad : {CGRectMake(2, 2, 1, 1), CGRectMake(0, 0, 0, 0), CGRectMake(std::nan(""), 0, 1, 1),
                     CGRectMake(0, 0, std::numeric_limits<double>::infinity(), 1)}) {
    // Angle 0 is kept throughout, so the refusal can only come from the rectangle.
    slide->setCropLocation({bad, 0});
    EXPECT_FALSE(slide->createCroppedImageFromImage(image.get(), false));
  }
}

// Reads the same bytes twice, before and after the picture is moved, and then has a second reader
// look at the raw keys.
TEST_F(CollageLayouts, ElementsComeBackFromArchivesWithTheirKeys) {
  test::TestFolder folder;
  const std::string picture = folder.at("picture.jpg");
  // The file has to exist: a location whose file is gone is archived by its URL and would not
  // exercise the bookmark.
  test::writeFileBytes(picture, {0xFF, 0xD8, 0xFF, 0xD9});
  auto slide = ODCollageSlide::collageSlideWithBounds(CGRectMake(10.5, 20, 300, 200));
  slide->setRotationAngle(-12.5);
  slide->setImageRL(ODCollageResourceLocation::locationWithURL(picture));
  slide->setCropLocation({CGRectMake(0.125, 0, 0.75, 1), 3});
  // The bytes are made once and kept, because archiving again after the move would record the new
  // place.
  const std::vector<std::uint8_t> bytes = KeyedArchiver::archivedDataWithRootObject(*slide);
  auto back = std::dynamic_pointer_cast<ODCollageSlide>(unarchiveCollageModelObject(bytes));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->location(), slide->location());
  EXPECT_EQ(back->cropLocation(), slide->cropLocation());
  ASSERT_TRUE(back->imageRL());
  EXPECT_EQ(back->imageRL()->url(), picture);
  // The bookmark finds the picture after it moved into another folder.
  std::filesystem::create_directories(folder.at("moved"));
  std::filesystem::rename(picture, folder.at("moved/renamed.jpg"));
  auto moved = std::dynamic_pointer_cast<ODCollageSlide>(unarchiveCollageModelObject(bytes));
  ASSERT_TRUE(moved && moved->imageRL());
  EXPECT_EQ(moved->imageRL()->url(), folder.at("moved/renamed.jpg"));
  // Put back, since the package member below is made from the old path.
  std::filesystem::rename(folder.at("moved/renamed.jpg"), picture);

  // Python's own reader sees the keys and values.
  OD_REQUIRE_INSTALLED(test::havePythonModule("plistlib"), "Debian's python3");
  test::writeFileBytes(folder.at("slide.plist"), bytes);
  // The script accepts the rectangle parts either in place or as references into the object table,
  // but wants both angles in place. It also checks that a location with a bookmark carries neither
  // a URL nor an id.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import plistlib, sys
a = plistlib.load(open(sys.argv[1] + '/slide.plist', 'rb'))
objs = a['$objects']
root = objs[a['$top']['root'].data]
val = lambda k: objs[root[k].data] if isinstance(root[k], plistlib.UID) else root[k]
assert objs[root['$class'].data]['$classname'] == 'ODCollageSlide'
assert (val('x'), val('y'), val('w'), val('h')) == (10.5, 20.0, 300.0, 200.0), root
assert root['rotationAngle'] == -12.5 and root['cropAngle'] == 3.0
assert (val('cropx'), val('cropy'), val('cropw'), val('croph')) == (0.125, 0.0, 0.75, 1.0)
rl = objs[root['imageRL'].data]
assert 'urlBookmarkData' in rl and 'url' not in rl and 'resourceID' not in rl, rl
)", folder.path)) << "plistlib disagreed";

  // An id names a package member: no URL is written, none comes back outside a package.
  auto member = ODCollageResourceLocation::locationWithURL(picture);
  member->setPersistentResourceID("r1.jpg");
  auto memberBack = layoutsRoundTrip<ODCollageResourceLocation>(*member);
  ASSERT_TRUE(memberBack);
  // The id alone comes back; the path the location was made from is lost on purpose of the format,
  // as the comment above states.
  EXPECT_EQ(memberBack->url(), "");
  EXPECT_EQ(memberBack->persistentResourceID(), "r1.jpg");
  // A file that no longer exists is written by its URL, and comes back by it.
  auto gone = ODCollageResourceLocation::locationWithURL(folder.at("gone.jpg"));
  auto goneBack = layoutsRoundTrip<ODCollageResourceLocation>(*gone);
  ASSERT_TRUE(goneBack);
  EXPECT_EQ(goneBack->url(), folder.at("gone.jpg"));
  // A text element keeps nothing.
  ODCollageText text;
  text.setLocation({CGRectMake(1, 1, 1, 1), 1});
  auto textBack = layoutsRoundTrip<ODCollageText>(text);
  ASSERT_TRUE(textBack);
  EXPECT_EQ(textBack->location(), ODElementLocation{});
}

// ---- Metrics ---------------------------------------------------------------------------

TEST_F(CollageLayouts, MetricsFollowThePageMarginAndCount) {
  // First row: the margin is 40 points, and the page less 40 each way is 960 x 760. Divided by 4
  // slides and by 5 that is 36480, whose root is about 191. Space 20 takes a fifth of the root,
  // 38.2, and borders 50 and 100 take an eighth and a quarter, 23.9 and 47.8, each cut down to a
  // whole number.
  struct Case {
    CGSize page;
    double margin;
    std::size_t count;
    double marginPoints, twentyPart, spaceAt20, borderAt50, borderAt100;
  } cases[] = {
      {{1000, 800}, 20, 4, 40, std::sqrt(36480.0), 38, 23, 47},
      {{100, 100}, 0, 5, 0, 20, 4, 2, 5},
      {{100, 100}, 100, 1, 25, std::sqrt(0.2 * 75 * 75), 6, 4, 8},
      // No slides count as one slide.
      {{100, 100}, 0, 0, 0, std::sqrt(2000.0), 8, 5, 11},
  };
  for (const Case& c : cases) {
    // The measures in whole points are compared exactly; only the root below needs a tolerance.
    EXPECT_EQ(ODCollageLayoutHelper::valueOfMargin(c.margin, c.page), c.marginPoints);
    EXPECT_NEAR(ODCollageLayoutHelper::twentyPartOfSlideAreaForPageSize(c.page, c.margin, c.count), c.twentyPart,
                1e-9);
    EXPECT_EQ(ODCollageLayoutHelper::valueOfSpace(20, c.page, c.margin, c.count), c.spaceAt20);
    EXPECT_EQ(ODCollageLayoutHelper::valueOfBorderWidth(50, c.page, c.margin, c.count), c.borderAt50);
    EXPECT_EQ(ODCollageLayoutHelper::valueOfBorderWidth(100, c.page, c.margin, c.count), c.borderAt100);
  }
  // Full settings on the second page, where the root is 20: the space takes all of it, and the
  // shadow's spread and distance take a quarter.
  EXPECT_EQ(ODCollageLayoutHelper::valueOfSpace(100, {100, 100}, 0, 5), 20);
  EXPECT_EQ(ODCollageLayoutHelper::valueOfShadowSpread(100, {100, 100}, 0, 5), 5);
  EXPECT_EQ(ODCollageLayoutHelper::valueOfShadowDistance(100, {100, 100}, 0, 5), 5);
}

// ---- Grid ----------------------------------------------------------------------------------

TEST_F(CollageLayouts, GridFactorsTheCount) {
  // The factors are given as rows, then columns. Without row priority the rows are the smaller
  // factor, with it the larger, so 12 gives 3 x 4 or 4 x 3. A prime has only the single line, and
  // 0 becomes one row without columns.
  struct Case {
    std::size_t count;
    bool rowsPriority;
    ODMatrix2DDimension squarest;
  } cases[] = {{12, false, {3, 4}}, {12, true, {4, 3}}, {7, false, {1, 7}}, {7, true, {7, 1}},
               {9, true, {3, 3}},   {0, false, {1, 0}}, {1, true, {1, 1}}, {6, false, {2, 3}}};
  for (const Case& c : cases)
    EXPECT_EQ(ODCollageLayoutGridData::matrixFromCount(c.count, c.rowsPriority), c.squarest) << c.count;

  // Without the second argument the factors are drawn at random. 200 draws give each of the four
  // allowed shapes ample chance to turn up, and the set also proves that 1 x 12 and 12 x 1 do not.
  std::set<std::pair<std::int64_t, std::int64_t>> seen12;
  for (int i = 0; i < 200; ++i) {
    const ODMatrix2DDimension d = ODCollageLayoutGridData::matrixFromCount(12);
    seen12.insert({d.rows, d.columns});
    // Square counts settle on the square, although 36 is also 4 x 9.
    EXPECT_EQ(ODCollageLayoutGridData::matrixFromCount(36), (ODMatrix2DDimension{6, 6}));
    EXPECT_EQ(ODCollageLayoutGridData::matrixFromCount(16), (ODMatrix2DDimension{4, 4}));
  }
  EXPECT_EQ(seen12, (std::set<std::pair<std::int64_t, std::int64_t>>{{3, 4}, {4, 3}, {2, 6}, {6, 2}}));
  // The same seed picks the same factorisations.
  auto picks = [] {
    // Seeding inside the lambda starts both calls from the same state; a single seed outside would
    // let the second call go on where the first ended.
    ODCollageRandom::shared().seed(5);
    std::vector<std::int64_t> rows;
    for (int i = 0; i < 20; ++i) rows.push_back(ODCollageLayoutGridData::matrixFromCount(24).rows);
    return rows;
  };
  EXPECT_EQ(picks(), picks());
  // Counts with no divisor up to their root take their one factorisation.
  for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 13u})
    EXPECT_EQ(ODCollageLayoutGridData::matrixFromCount(n), (ODMatrix2DDimension{1, std::int64_t(n)})) << n;
}

TEST_F(CollageLayouts, GridCellsAndStack) {
  ODCollageLayoutGrid grid(1.25);
  ASSERT_EQ(grid.rows(), 2);
  const std::vector<LayoutsCell> cells = layoutsCellsOf(grid, {1000, 800});
  // With margin 40 and space 38 a cell is (920 - 38) / 2 = 441 wide and (720 - 38) / 2 = 341 high.
  // The second column starts at 40 + 441 + 38 = 519 and the second row at 40 + 341 + 38 = 419.
  const CGPoint origins[] = {{40, 40}, {519, 40}, {40, 419}, {519, 419}};
  ASSERT_EQ(cells.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cells[i].rect, (CGRect{origins[i], {441, 341}})) << i;
    EXPECT_EQ(cells[i].angle, 0);
  }
  // The stop flag ends the walk.
  int visits = 0;
  // The flag is raised on the second of four cells, so a walk that ignored it would count to 4.
  grid.enumerateSlideCellsForPageSize({1000, 800}, [&](CGSize, CGPoint, double, std::size_t, bool& stop) {
    stop = ++visits == 2;
  });
  EXPECT_EQ(visits, 2);

  // Landscape: six cells are 2 x 3; the stack grows with new slides and shrinks again.
  ODCollageElementStack stack(4);
  // The stack starts as four null pointers, which must be filled before a layout places them.
  for (auto& e : stack) e = ODCollageSlide::collageSlideWithBounds(CGRectMake(0, 0, 1, 1));
  // Kept to show that growing the stack leaves the slides already in it, instead of replacing them
  // by new ones.
  const ODCollageElementPtr first = stack[0];
  auto six = std::dynamic_pointer_cast<ODCollageLayoutGridData>(grid.layoutDataForCellCount(6));
  EXPECT_EQ(six->matrixDimension(), (ODMatrix2DDimension{2, 3}));
  grid.updateElementStack(stack, six, {1000, 800});
  ASSERT_EQ(stack.size(), 6u);
  EXPECT_EQ(stack[0], first);
  // The cells are taken from this data directly, so the check does not depend on what the grid has
  // installed.
  grid.enumerateSlideCellsOfLayoutData(*six, {1000, 800}, [&](CGSize size, CGPoint origin, double, std::size_t i, bool&) {
    EXPECT_EQ(stack[i]->bounds(), (CGRect{origin, size})) << i;
  });
  grid.updateElementStack(stack, grid.layoutDataForCellCount(4), {1000, 800});
  EXPECT_EQ(stack.size(), 4u);

  // The same count still makes new data, turning with the page.
  grid.setLayoutData(ODCollageLayoutGridData::layoutDataWithMatrixDimension({4, 3}));
  const ODCollageLayoutDataPtr before = grid.layoutData();
  // The page is wider than high, so the count is factored with more columns than rows, and 4 x 3
  // turns into 3 x 4.
  grid.setCount(12);
  EXPECT_NE(grid.layoutData(), before);
  EXPECT_EQ(grid.layoutDataGrid()->matrixDimension(), (ODMatrix2DDimension{3, 4}));

  // Archived: keys back, ratio not kept, so a new count treats the page as portrait.
  grid.setSpace(10);
  auto back = layoutsRoundTrip<ODCollageLayoutGrid>(grid);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->space(), 10);
  EXPECT_EQ(back->margin(), 20);
  EXPECT_EQ(back->layoutDataGrid()->matrixDimension(), (ODMatrix2DDimension{3, 4}));
  EXPECT_EQ(back->pageAspectRatio(), 0);
  back->setCount(12);
  EXPECT_EQ(back->layoutDataGrid()->matrixDimension(), (ODMatrix2DDimension{4, 3}));
}

// ---- Freestyle -----------------------------------------------------------------------------

TEST_F(CollageLayouts, FreestyleCellsAreRandomButRepeatable) {
  // Cells are held by pointer, and two lists have different pointers even when equal, so bounds
  // and angles are copied out for comparison.
  auto cellsOf = [](const ODCollageLayoutFreestyleData& d) {
    std::vector<std::pair<CGRect, double>> v;
    for (const auto& c : d.cellList()) v.emplace_back(c->bounds, c->angle);
    return v;
  };
  ODCollageRandom::shared().seed(7);
  const auto a = ODCollageLayoutFreestyleData::randomLayoutDataForPageAspectRatio(1.5, 4);
  ODCollageRandom::shared().seed(7);
  const auto b = ODCollageLayoutFreestyleData::randomLayoutDataForPageAspectRatio(1.5, 4);
  EXPECT_EQ(cellsOf(*a), cellsOf(*b));
  // r = 1.5, n = 4: every cell 0.4714 of the width and 0.5303 of the height, inside the page.
  for (const auto& c : a->cellList()) {
    // The height is the root of 1.5 / 4 / (4/3), about 0.5303. The width is 4/3 of that, divided
    // by the page ratio 1.5, about 0.4714.
    EXPECT_NEAR(c->bounds.size.width, 0.4714, 1e-4);
    EXPECT_NEAR(c->bounds.size.height, 0.5303, 1e-4);
    EXPECT_GE(c->bounds.origin.x, 0);
    // The origin may only use the room the cell leaves: 1 - 0.4714 = 0.5286 across and 1 - 0.5303
    // = 0.4697 down.
    EXPECT_LT(c->bounds.origin.x, 0.5286);
    EXPECT_LT(c->bounds.origin.y, 0.4697);
  }
  // Angles lie in a half-open range: -30 may occur, 30 may not.
  for (std::size_t n = 1; n <= 40; ++n)
    for (const auto& c : ODCollageLayoutFreestyleData::randomCellListForPageAspectRatio(0.7, n)) {
      EXPECT_GE(c->angle, -30);
      EXPECT_LT(c->angle, 30);
    }
  // One cell on a square page overhangs it.
  const auto one = ODCollageLayoutFreestyleData::randomCellListForPageAspectRatio(1, 1);
  // For ratio 1 and one cell the height is the root of 0.75, about 0.866, and the width 4/3 of it,
  // about 1.155. That is more than the page, so the left edge cannot lie to the right of 0.
  EXPECT_NEAR(one[0]->bounds.size.width, 4.0 / 3.0 * std::sqrt(0.75), 1e-12);
  EXPECT_LE(one[0]->bounds.origin.x, 0);

  // Growing keeps the cells there; shrinking keeps the first ones; the same count is the same data.
  ODCollageLayoutFreestyle layout(1.5);
  EXPECT_EQ(layout.count(), 3u);
  const auto three = layout.layoutDataFreestyle();
  EXPECT_EQ(layout.layoutDataForCellCount(3), three);
  auto five = std::dynamic_pointer_cast<ODCollageLayoutFreestyleData>(layout.layoutDataForCellCount(5));
  ASSERT_EQ(five->cellCount(), 5u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(five->cellList()[i]->bounds, three->cellList()[i]->bounds);
  // An added cell is sized for the new count of 5, while the three before it keep the size they
  // were given for 3.
  EXPECT_NEAR(five->cellList()[4]->bounds.size.height, std::sqrt(1.5 / 5 / (4.0 / 3.0)), 1e-12);
  auto back3 = std::dynamic_pointer_cast<ODCollageLayoutFreestyleData>(five->layoutDataForPageAspectRatio(1.5, 3));
  EXPECT_EQ(cellsOf(*back3), cellsOf(*three));

  // The stack: new slides land in the new cells, old ones stay.
  ODCollageElementStack stack;
  layout.updateElementStack(stack, three, {1500, 1000});
  ASSERT_EQ(stack.size(), 3u);
  // The slide is moved away from its cell, so the next update would be caught if it put old slides
  // back.
  stack[0]->setLocationWithBounds(CGRectMake(1, 2, 3, 4), 5);
  layout.updateElementStack(stack, five, {1500, 1000});
  ASSERT_EQ(stack.size(), 5u);
  EXPECT_EQ(stack[0]->location(), (ODElementLocation{CGRectMake(1, 2, 3, 4), 5}));
  EXPECT_EQ(stack[4]->rotationAngle(), five->cellList()[4]->angle);
  // Cells are stored as fractions of the page and become points on the 1500 wide page.
  EXPECT_NEAR(stack[4]->bounds().size.width, five->cellList()[4]->bounds.size.width * 1500, 1e-9);

  auto back = layoutsRoundTrip<ODCollageLayoutFreestyle>(layout);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pageAspectRatio(), 1.5);
  EXPECT_EQ(cellsOf(*back->layoutDataFreestyle()), cellsOf(*three));
}

// Freestyle elements are mapped from where they are, not laid out again from their cells, so each
// step below depends on the location the previous one left.
TEST_F(CollageLayouts, FreestyleFollowsMarginAndPageChanges) {
  ODCollageLayoutFreestyle layout(1.25);
  // The slide fills the page, which makes the first mapping easy to read: it must end up filling
  // the inner area.
  ODCollageElementStack stack{ODCollageSlide::collageSlideWithBounds(CGRectMake(0, 0, 1000, 800))};
  stack[0]->setRotationAngle(10);
  int changed = 0;
  layout.addObserver("changed", [&](const std::string&, KeyValueChange) { ++changed; });
  layout.setMargin(20);
  EXPECT_EQ(changed, 0);  // the window maps the elements itself
  // The layout already holds the new margin, so the old one, 0, has to be passed in. The page
  // rectangle maps onto the area inside 40 points, 920 x 720, and the angle stays.
  layout.updateElementStackFromLayoutMarginOld(stack, 0, {1000, 800});
  EXPECT_EQ(stack[0]->location(), (ODElementLocation{CGRectMake(40, 40, 920, 720), 10}));
  // A margin that leaves no inner area keeps the scale finite.
  layout.setMargin(200);
  layout.updateElementStackFromLayoutMarginOld(stack, 20, {1000, 800});
  EXPECT_TRUE(std::isfinite(stack[0]->bounds().size.width));

  stack[0]->setLocationWithBounds(CGRectMake(100, 50, 400, 300), 10);
  // Only the width is halved: x goes from 100 to 50 and the width from 400 to 200, while y, height
  // and angle stay.
  layout.updateElementStackWithCanvasSize(stack, {1000, 800}, {500, 800});
  EXPECT_EQ(stack[0]->location(), (ODElementLocation{CGRectMake(50, 50, 200, 300), 10}));
}

// ---- Mosaic tree -------------------------------------------------------------------------

TEST_F(CollageLayouts, SplitZoneGeometry) {
  ODMosaicSplitZone z;
  // Without verticalLayout the sides lie next to each other, with it one above the other. Each
  // side gives up half the space at the cut: 100 points cut at 0.5 with space 10 leave 45 and 45,
  // the second starting at 55. A cut at 0.25 of height 50 lies at 12.5.
  struct Case {
    bool vertical;
    double position, space;
    CGRect first, second;
  } cases[] = {
      {false, 0.5, 10, CGRectMake(0, 0, 45, 50), CGRectMake(55, 0, 45, 50)},
      {true, 0.25, 0, CGRectMake(0, 0, 100, 12.5), CGRectMake(0, 12.5, 100, 37.5)},
  };
  for (const Case& c : cases) {
    z.verticalLayout = c.vertical;
    z.dividerPosition = c.position;
    CGRect first, second;
    z.calcFirstZoneBounds(&first, &second, CGRectMake(0, 0, 100, 50), c.space);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
  // The divider is 2 points thick and centred on the cut: 10 + 100 * 0.5 = 60, so it starts at 59.
  // The stacked one is centred on 20 + 25 = 45 and starts at 44.
  EXPECT_EQ(ODMosaicSplitZone::dividerBoundsForZoneBounds(CGRectMake(10, 20, 100, 50), 0.5, false),
            CGRectMake(59, 20, 2, 50));
  EXPECT_EQ(ODMosaicSplitZone::dividerBoundsForZoneBounds(CGRectMake(10, 20, 100, 50), 0.5, true),
            CGRectMake(10, 44, 100, 2));

  // A root alone is two cells; the stop flag in the first visit ends the walk.
  ODMosaicSplitZone root;
  std::vector<std::pair<ODMosaicSplitZone*, bool>> visits;
  for (bool stopFirst : {false, true}) {
    visits.clear();
    // Set anew for each pass, as the flag from the pass before could end the walk at once.
    bool stop = false;
    root.enumerateZonesForZoneBounds(CGRectMake(0, 0, 100, 100), 0, stop,
                                     [&](ODMosaicSplitZone* owner, bool side, CGRect, bool& s) {
                                       visits.emplace_back(owner, side);
                                       s = stopFirst;
                                     });
    EXPECT_EQ(visits.size(), stopFirst ? 1u : 2u);
    // The walk begins with the first side, reported as true, and names the root as its owner.
    EXPECT_EQ(visits[0], std::make_pair(&root, true));
  }
  // One cut on a root cut side by side on a page of ratio 2: the left cell wins the tie.
  auto tied = std::make_shared<ODMosaicSplitZone>();
  tied->addSplitZonesByCount(1, 2);
  ASSERT_TRUE(tied->leftTop);
  EXPECT_FALSE(tied->rightBottom);
  // Each half of the 2 x 1 page is a square, and a square is cut side by side, as the 5 x 5 case
  // below also shows.
  EXPECT_FALSE(tied->leftTop->verticalLayout);
  // Removing one node of root + first subtree leaves the root.
  tied->removeSplitZonesByCount(1, 2);
  EXPECT_FALSE(tied->leftTop);
  EXPECT_EQ(tied->nodeCount(), 1u);
  EXPECT_FALSE(ODMosaicSplitZone::randomSplitZoneWithBounds(CGRectMake(0, 0, 5, 5))->verticalLayout);
  // Only a zone higher than wide is cut into an upper and a lower part.
  EXPECT_TRUE(ODMosaicSplitZone::randomSplitZoneWithBounds(CGRectMake(0, 0, 5, 6))->verticalLayout);
}

// ---- Mosaic layout ------------------------------------------------------------------------

double mosaicAreaOf(const std::vector<LayoutsCell>& cells) {
  double sum = 0;
  for (const LayoutsCell& c : cells) sum += c.rect.size.width * c.rect.size.height;
  return sum;
}

// Runs ten page ratios with 1 to 40 cells each. The sum of the areas alone would also accept a gap
// made up for by an overlap, so the cells are compared in pairs as well.
TEST_F(CollageLayouts, MosaicTilingsCoverTheInnerArea) {
  // With no space the cells tile the inner area exactly, without overlap.
  for (double ratio : {0.5, 0.62, 0.75, 0.8, 1.0, 1.25, 1.333, 1.5, 1.78, 2.5}) {
    const CGSize page = {1000 * ratio, 1000};
    ODCollageLayoutMosaic layout(ratio);
    layout.setSpace(0);
    layout.setMargin(10);
    const double m = ODCollageLayoutHelper::valueOfMargin(10, page);
    const double inner = (page.width - 2 * m) * (page.height - 2 * m);
    for (std::size_t n = 1; n <= 40; ++n) {
      layout.updateWithLayoutData(ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(ratio, n));
      const std::vector<LayoutsCell> cells = layoutsCellsOf(layout, page);
      ASSERT_EQ(cells.size(), n);
      // The tolerance grows with the page, since rounding errors do so too.
      EXPECT_NEAR(mosaicAreaOf(cells), inner, 1e-6 * inner) << ratio << " " << n;
      for (std::size_t i = 0; i < cells.size(); ++i)
        for (std::size_t j = i + 1; j < cells.size(); ++j) {
          const CGRect o = CGRectIntersection(cells[i].rect, cells[j].rect);
          // Cells that share an edge may meet in a sliver from rounding, so a tiny common area is
          // let through.
          EXPECT_TRUE(CGRectIsNull(o) || o.size.width * o.size.height < 1e-6) << n << ": " << i << " " << j;
        }
    }
  }
  // The same seed, the same tree.
  auto describe = [](const ODMosaicSplitZonePtr& root) {
    // Writes each cut's direction and position in visiting order. std::to_string keeps six
    // decimals, so positions that differ by less look the same.
    std::string s;
    bool stop = false;
    root->enumerateSplitZones(stop, [&](ODMosaicSplitZone& z, bool&) {
      s += std::to_string(z.verticalLayout) + ":" + std::to_string(z.dividerPosition) + " ";
    });
    return s;
  };
  ODCollageRandom::shared().seed(99);
  const std::string first = describe(ODCollageLayoutMosaicData::generateZoneTreeForCount(17, 1.5));
  // Seeded again, because building the first tree has moved the random source on.
  ODCollageRandom::shared().seed(99);
  EXPECT_EQ(describe(ODCollageLayoutMosaicData::generateZoneTreeForCount(17, 1.5)), first);
}

// Follows one layout through changes of count, splits and removals. Trees are checked by their
// nodes, one fewer than the cells, and cells by their rectangles.
TEST_F(CollageLayouts, MosaicCountsSplitsAndRemovals) {
  EXPECT_FALSE(ODCollageLayoutMosaicData::generateZoneTreeForCount(0, 1));
  EXPECT_FALSE(ODCollageLayoutMosaicData::generateZoneTreeForCount(1, 1));
  auto two = ODCollageLayoutMosaicData::generateZoneTreeForCount(2, 1);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->nodeCount(), 1u);
  auto three = ODCollageLayoutMosaicData::generateZoneTreeForCount(3, 1);
  EXPECT_TRUE(three->leftTop && !three->rightBottom);
  auto five = ODCollageLayoutMosaicData::generateZoneTreeForCount(5, 1);
  // The tree fills level by level: the root, its left node, its right node, then the left node's
  // first side, which makes four nodes for five cells.
  EXPECT_TRUE(five->leftTop->leftTop && five->rightBottom && !five->leftTop->rightBottom);

  // Worked example: 2 cells cut side by side at 0.5 on 1000 x 800, margin and space 20 %.
  ODCollageLayoutMosaic layout(1.25);
  layout.updateWithLayoutData(std::make_shared<ODCollageLayoutMosaicData>(std::make_shared<ODMosaicSplitZone>(), 2));
  std::vector<LayoutsCell> cells = layoutsCellsOf(layout, {1000, 800});
  ASSERT_EQ(cells.size(), 2u);
  // For two cells the space of 20 comes to 54 points. The inner width of 920 leaves (920 - 54) / 2
  // = 433 for each cell, and the second starts at 40 + 433 + 54 = 527.
  EXPECT_EQ(cells[0].rect, CGRectMake(40, 40, 433, 720));
  EXPECT_EQ(cells[1].rect, CGRectMake(527, 40, 433, 720));

  // The same count is the same data; 4 to 1 has no tree and fills the inner area.
  layout.setCount(4);
  const auto four = layout.layoutDataMosaic();
  EXPECT_EQ(layout.layoutDataForCellCount(4), four);
  layout.setCount(1);
  // Shrinking to one cell drops the tree, so going back to four further down has to build a new
  // one of three nodes.
  EXPECT_FALSE(layout.layoutDataMosaic()->rootZone());
  cells = layoutsCellsOf(layout, {1000, 800});
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].rect, CGRectMake(40, 40, 920, 720));
  int zones = 0;
  layout.enumerateZonesForPageSize({1000, 800}, [&](ODMosaicSplitZone* owner, bool firstSide, CGRect b, bool&) {
    ++zones;
    EXPECT_EQ(owner, nullptr);
    EXPECT_FALSE(firstSide);
    EXPECT_EQ(b, CGRectMake(40, 40, 920, 720));
  });
  EXPECT_EQ(zones, 1);
  layout.setCount(4);
  EXPECT_EQ(layout.layoutDataMosaic()->rootZone()->nodeCount(), 3u);

  // Splitting cell 1 of three: old cells 0 and 2 become 0 and 3.
  auto data3 = ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(1.25, 3);
  layout.updateWithLayoutData(data3);
  const std::vector<LayoutsCell> before = layoutsCellsOf(layout, {1000, 800});
  auto split = data3->layoutDataBySplittingZoneAtIndex(1, true);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->cellCount(), 4u);
  // The space in points depends on the number of cells, so with space the untouched cells would
  // differ between three and four cells. Without it they must match exactly.
  layout.setSpace(0);
  layout.updateWithLayoutData(data3);
  const std::vector<LayoutsCell> unspaced3 = layoutsCellsOf(layout, {1000, 800});
  layout.updateWithLayoutData(split);
  const std::vector<LayoutsCell> after = layoutsCellsOf(layout, {1000, 800});
  EXPECT_EQ(after[0].rect, unspaced3[0].rect);
  EXPECT_EQ(after[3].rect, unspaced3[2].rect);
  // The split cell was cut into an upper and a lower half, so the two heights add up to the old
  // one.
  EXPECT_NEAR(after[1].rect.size.height + after[2].rect.size.height, unspaced3[1].rect.size.height, 1e-9);
  EXPECT_EQ(before.size(), 3u);

  // Removing cell 0 of two leaves one cell without a tree.
  auto removed = ODCollageLayoutMosaicData(std::make_shared<ODMosaicSplitZone>(), 2).layoutDataByRemovingZoneAtIndex(0);
  // The data removed from is a temporary on the stack. This works because removal builds new data
  // and does not call shared_from_this, unlike asking for the same count.
  EXPECT_EQ(removed->cellCount(), 1u);
  EXPECT_FALSE(removed->rootZone());
  // Removing a cell of four: the neighbour grows into it, the count drops by one.
  auto fourData = ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(1.25, 4);
  // Four cells grow as a root with a node on each side, so cell 2 is the first side of the right
  // node. That node goes, and the root and left node remain.
  auto three2 = fourData->layoutDataByRemovingZoneAtIndex(2);
  EXPECT_EQ(three2->cellCount(), 3u);
  EXPECT_EQ(three2->rootZone()->nodeCount(), 2u);

  // A point in the space between two cells splits nothing and counts nothing.
  ODCollageLayoutMosaic spaced(1.25);
  spaced.updateWithLayoutData(std::make_shared<ODCollageLayoutMosaicData>(std::make_shared<ODMosaicSplitZone>(), 2));
  // The first cell ends at 473 and the second starts at 527, so x = 500 lies between them, while x
  // = 100 below is inside the first.
  spaced.splitZoneAtLocation({500, 400}, {1000, 800}, false);
  EXPECT_EQ(spaced.count(), 2u);
  spaced.splitZoneAtLocation({100, 400}, {1000, 800}, true);
  EXPECT_EQ(spaced.count(), 3u);

  auto back = layoutsRoundTrip<ODCollageLayoutMosaic>(layout);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->count(), 4u);
  EXPECT_EQ(layoutsCellsOf(*back, {1000, 800}).size(), 4u);
  const std::vector<LayoutsCell> backCells = layoutsCellsOf(*back, {1000, 800});
  // Compared with the cells laid out before archiving, so the tree, the margin and the space of 0
  // must all have come back.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(backCells[i].rect, after[i].rect);
}

// Records are read back through the base record class, which also accepts the more specific kinds.
TEST_F(CollageLayouts, PersistentRecordsKeepTypeAndCount) {
  auto record = ODCollageLayoutPersistentData::persistentDataFromData(
      ODCollageLayoutMosaicData::randomLayoutDataForPageAspectRatio(1.5, 6), 1, 1.5);
  auto back = layoutsRoundTrip<ODCollageLayoutPersistentData>(*record);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type(), 1);
  EXPECT_EQ(back->count(), 6u);
  EXPECT_EQ(back->pageAspectRatio(), 1.5);
  // A record without "type" or "data" reads as a freestyle record of no cells.
  const auto bare = KeyedArchiver::archivedDataWithRootObject(
      *ODCollageLayoutPersistentData::persistentDataFromData(nullptr, 0, 1));
  auto bareBack = std::dynamic_pointer_cast<ODCollageLayoutPersistentData>(unarchiveCollageModelObject(bare));
  ASSERT_TRUE(bareBack);
  // A missing type reads as 0, the same value the freestyle record below reports.
  EXPECT_EQ(bareBack->type(), 0);
  EXPECT_EQ(bareBack->count(), 0u);
  // The kinds' own records keep no type.
  ODCollageLayoutKindPersistentData freestyle(0, "ODCollageLayoutFreestylePersistentData");
  auto fBack = layoutsRoundTrip<ODCollageLayoutPersistentData>(freestyle);
  ASSERT_TRUE(fBack);
  EXPECT_EQ(fBack->type(), 0);
}

// ---- Hostile archives ----------------------------------------------------------------------

TEST_F(CollageLayouts, DamagedArchivesAreRefusedOrClamped) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("plistlib"), "Debian's python3");
  test::TestFolder folder;
  // Archives written by Python's own writer: a mosaic tree 100000 deep, one 300 deep, one
  // whose two subtrees are the same node (a tree that would double at every level), a
  // node without its keys, dividers outside their zones, a count of 0 for a grid, and slides
  // with values that are no numbers.
  ASSERT_TRUE(test::runPython(folder.path, R"(
import plistlib, sys
d = sys.argv[1]
def archive(name, objects, root):
    plistlib.dump({'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': plistlib.UID(root)},
                   '$objects': objects}, open(d + '/' + name, 'wb'), fmt=plistlib.FMT_BINARY)
def cls(name): return {'$classname': name, '$classes': [name, 'NSObject']}
def chain(depth, shared=False):
    objs = ['$null', cls('ODMosaicSplitZone'), cls('ODCollageLayoutMosaicData')]
    first = len(objs)
    for i in range(depth):
        node = {'$class': plistlib.UID(1), 'verticalLayout': False, 'dividerPosition': 0.5}
        if i + 1 < depth:
            node['leftTop'] = plistlib.UID(first + i + 1)
            if shared: node['rightBottom'] = plistlib.UID(first + i + 1)
        objs.append(node)
    objs.append({'$class': plistlib.UID(2), 'cellCount': 3, 'rootZone': plistlib.UID(first)})
    return objs, len(objs) - 1
archive('deep.plist', *chain(100000))
archive('deep300.plist', *chain(300))
archive('shared.plist', *chain(40, True))
archive('fine.plist', *chain(200))
archive('divider.plist', ['$null', cls('ODMosaicSplitZone'), {'$class': plistlib.UID(1), 'dividerPosition': -4.48e307,
        'verticalLayout': True, 'leftTop': plistlib.UID(3)}, {'$class': plistlib.UID(1), 'dividerPosition': 7.0}], 2)
archive('bare.plist', ['$null', cls('ODMosaicSplitZone'), {'$class': plistlib.UID(1)}], 2)
archive('grid0.plist', ['$null', cls('ODCollageLayoutGridData'), {'$class': plistlib.UID(1), 'rows': 0, 'columns': 5}], 2)
archive('gridhuge.plist', ['$null', cls('ODCollageLayoutGridData'),
        {'$class': plistlib.UID(1), 'rows': 2**40, 'columns': 2**40}], 2)
nan = float('nan'); inf = float('inf')
archive('nan.plist', ['$null', {'$classname': 'ODCollageSlide', '$classes': ['ODCollageSlide', 'ODCollageElement', 'NSObject']},
        {'$class': plistlib.UID(1), 'x': plistlib.UID(3), 'y': plistlib.UID(4), 'w': plistlib.UID(3), 'h': plistlib.UID(5),
         'rotationAngle': inf, 'cropx': plistlib.UID(4), 'cropw': plistlib.UID(5), 'croph': plistlib.UID(5)},
        nan, -inf, 2.0], 2)
)", folder.path));
  // Reads an archive written by the script. The check for content matters: a missing file would
  // otherwise look just like a refused archive and let the tests below pass.
  auto read = [&](const std::string& name) {
    std::vector<std::uint8_t> bytes;
    std::ifstream in(folder.at(name), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(bytes.empty()) << name;
    return unarchiveCollageModelObject(bytes);
  };
  EXPECT_FALSE(read("deep.plist"));
  // A chain of 300 is refused and one of 200 is read, so the limit lies between the two.
  EXPECT_FALSE(read("deep300.plist"));
  // Forty stored nodes, each used for both sides of the one above, unfold to 2^40 - 1 places, far
  // too many to walk.
  EXPECT_FALSE(read("shared.plist"));
  // A tree within the bounds is read, its count following the tree, not the claim.
  auto fine = std::dynamic_pointer_cast<ODCollageLayoutMosaicData>(read("fine.plist"));
  ASSERT_TRUE(fine);
  // 200 nodes make 201 cells, although the archive claims 3.
  EXPECT_EQ(fine->cellCount(), 201u);
  auto bare = std::dynamic_pointer_cast<ODMosaicSplitZone>(read("bare.plist"));
  ASSERT_TRUE(bare);
  // A missing position reads as 0, not as the 0.5 of a newly made node.
  EXPECT_EQ(bare->dividerPosition, 0);
  EXPECT_FALSE(bare->verticalLayout);
  // A divider outside its zone is put at the zone's edge.
  auto divider = std::dynamic_pointer_cast<ODMosaicSplitZone>(read("divider.plist"));
  ASSERT_TRUE(divider && divider->leftTop);
  EXPECT_EQ(divider->dividerPosition, 0);
  // Both ends are held: the root's huge negative value becomes 0 and the child's 7 becomes 1.
  EXPECT_EQ(divider->leftTop->dividerPosition, 1);
  auto grid0 = std::dynamic_pointer_cast<ODCollageLayoutGridData>(read("grid0.plist"));
  ASSERT_TRUE(grid0);
  // 0 rows of 5 columns are kept as a grid without cells and not refused.
  EXPECT_EQ(grid0->cellCount(), 0u);
  // 2^40 rows by 2^40 columns would be 2^80 cells, more than 64 bits can count.
  EXPECT_FALSE(read("gridhuge.plist"));
  auto slide = std::dynamic_pointer_cast<ODCollageSlide>(read("nan.plist"));
  ASSERT_TRUE(slide);
  // Parts that are no finite numbers become 0 one by one, so the height of 2 survives next to
  // them.
  EXPECT_EQ(slide->location(), (ODElementLocation{CGRectMake(0, 0, 0, 2), 0}));
  // The missing crop y reads as 0 as well, and a crop larger than the image is kept as stored.
  EXPECT_EQ(slide->cropLocation().bounds, CGRectMake(0, 0, 2, 2));
  // A frame a layout overflowed is kept as the archive reads it back.
  const double inf = std::numeric_limits<double>::infinity();
  slide->setLocation({CGRectMake(-inf, 3, inf, std::nan("")), 0});
  EXPECT_EQ(slide->location(), (ODElementLocation{CGRectMake(0, 3, 0, 0), 0}));

  // Layouts with no cells place nothing and survive every operation.
  ODCollageLayoutGrid grid(1);
  grid.setLayoutData(grid0);
  ODCollageElementStack stack{ODCollageSlide::collageSlideWithBounds(CGRectMake(0, 0, 1, 1))};
  // A layout of no cells shrinks the stack to nothing, so the slide put in above is dropped.
  grid.updateElementStackToLayoutSlideCount(stack, {100, 100});
  EXPECT_TRUE(stack.empty());
  ODCollageLayoutMosaic mosaic(1);
  mosaic.setCount(0);
  EXPECT_EQ(mosaic.count(), 0u);
  // With no cells both calls return before they look at the index or the point.
  mosaic.removeZoneAtIndex(0);
  mosaic.splitZoneAtLocation({50, 50}, {100, 100}, false);
  EXPECT_TRUE(layoutsCellsOf(mosaic, {100, 100}).empty());
  ODCollageLayoutFreestyle freestyle(1);
  freestyle.setCount(0);
  EXPECT_TRUE(layoutsCellsOf(freestyle, {100, 100}).empty());
  // A count past what a collage holds is clamped.
  mosaic.setCount(1000000);
  EXPECT_EQ(mosaic.count(), kODCollageMaximumCellCount);
}

}  // namespace
}  // namespace od
