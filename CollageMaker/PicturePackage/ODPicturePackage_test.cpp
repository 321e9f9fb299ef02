/*
 * Tests the picture package from its JSON reader and layout model up to the rendered page. Small
 * helpers build layouts of one-unit zones and reduce a layout's pictures to a short string, so
 * most expectations compare text or numbers worked out by hand. The tests for state and rendering
 * write real picture files into a scratch folder, because a zone picture needs an existing file
 * and the renderer decodes it. Some tests are one long sequence in which each step starts from
 * what the last one left, so their steps cannot be reordered.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "Backend/Utils/Files/PresetFiles.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/LoadSave/LoadSaveTestSupport.h"
#include "CollageMaker/PicturePackage/ODPicturePackageEditor.h"
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"
#include "CollageMaker/PicturePackage/ODPicturePackageLibrary.h"
#include "CollageMaker/PicturePackage/ODPicturePackageRenderer.h"
#include "CollageMaker/PicturePackage/ODPicturePackageState.h"
#include "Platform/Foundation/JSONReader.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

ODPicturePackageZonePtr zone(double x, double y, double w, double h) {
  return ODPicturePackageZone::picturePackageZoneWithBounds({{x, y}, {w, h}});
}

// The zones are one unit square and stacked down the left edge at y = 0, 1, 2 and so on, so no two
// are equal and a changed order can be detected.
ODPicturePackageLayoutPtr layoutOf(const std::string& name, CGSize page, int zones) {
  std::vector<ODPicturePackageZonePtr> list;
  for (int i = 0; i < zones; ++i) list.push_back(zone(0, i, 1, 1));
  return ODPicturePackageLayout::picturePackageLayoutWithName(name, page, std::move(list));
}

// The item is made from the path, and a missing file makes none, which is why tests write a file
// before calling this.
ODPicturePackageZoneImagePtr picture(const std::string& path) {
  return std::make_shared<ODPicturePackageZoneImage>(ODItem::itemWithPath(path, nullptr));
}

// Lists the file names in zone order with "-" for an empty zone, as in "A.ppm,-".
std::string pathsOf(const ODPicturePackageLayout& layout) {
  std::string out;
  for (const ODPicturePackageZonePtr& z : layout.zoneList()) {
    const std::string p = z->image() ? z->image()->imagePath() : std::string("-");
    // For "-" no slash is found; npos + 1 wraps to 0 and the text is kept whole.
    out += (out.empty() ? "" : ",") + p.substr(p.find_last_of('/') + 1);
  }
  return out;
}

// A width x height P6 picture: red on the left half, blue on the right.
void writeHalves(const std::string& path, int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  // The explicit length of 3 is needed because the colours contain zero bytes, at which a plain C
  // string would end.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ppm += x < width / 2 ? std::string("\xFF\x00\x00", 3) : std::string("\x00\x00\xFF", 3);
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // helper returns.
  std::ofstream(path, std::ios::binary) << ppm;
}

// ---- JSON ----------------------------------------------------------------------------

TEST(PicturePackageJSON, ReadsValuesInOrderAndRefusesHostileText) {
  const auto value = readJSON(R"({"b": [1, 2.5, -3e2, true, null, "\u00e9\ud83d\ude00"], "a": {}})");
  ASSERT_TRUE(value);
  const ODOrderedDictionary* d = value->asDictionary();
  ASSERT_TRUE(d);
  // Keys keep the order of the text; sorted keys would put "a" first.
  EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"b", "a"}));
  const PropertyValue::Array& b = *d->objectForKey("b")->asArray();
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[5].asString() ? *b[5].asString() : "", "\xC3\xA9\xF0\x9F\x98\x80");
  struct Case {
    std::string text;
    const char* why;
  } hostile[] = {
      {std::string(100000, '[') + std::string(100000, ']'), "deep nesting"},
      {"[1, 2", "cut off"},
      {"[01]", "leading zero"},
      {"[1e999]", "out of range"},
      {R"(["\ud800"])", "lone surrogate"},
      {"{\"a\" 1}", "no colon"},
      {"[1] x", "text after"},
      {"\"a\x01\"", "control character"},
  };
  // The reason is streamed so that a failure names the case that was accepted.
  for (const Case& c : hostile) EXPECT_FALSE(readJSON(c.text)) << c.why;
  JSONBounds few = kSmallJSONBounds;
  few.nesting.objects = 3;
  // The text is well formed, so only the lowered limit can refuse it.
  EXPECT_FALSE(readJSON("[1, 2, 3, 4]", few));
}

// ---- Model ---------------------------------------------------------------------------

TEST(PicturePackageModel, HandsPicturesOutInZoneOrder) {
  // The content does not matter here, since nothing is decoded; the files need only exist.
  test::TestFolder pictures;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) pictures.write(name, "x");
  const auto a = picture(pictures.at("a.jpg")), b = picture(pictures.at("b.jpg")), c = picture(pictures.at("c.jpg"));
  auto eight = layoutOf("eight", {8, 10}, 8);
  // With repetition zone i gets picture i modulo 3, so the eighth zone (i = 7) shows the second
  // picture.
  eight->addImagesToZones({a, b, c}, true);
  EXPECT_EQ(pathsOf(*eight), "a.jpg,b.jpg,c.jpg,a.jpg,b.jpg,c.jpg,a.jpg,b.jpg");
  auto five = layoutOf("five", {8, 10}, 5);
  five->addImagesToZones({c, c, c, c, c}, false);
  // Without repetition only the first two zones change; the three behind them keep the picture
  // they had.
  five->addImagesToZones({a, b}, false);
  EXPECT_EQ(pathsOf(*five), "a.jpg,b.jpg,c.jpg,c.jpg,c.jpg");
  // With repetition no zone keeps its old picture: the two new ones alternate over all five.
  five->addImagesToZones({a, b}, true);
  EXPECT_EQ(pathsOf(*five), "a.jpg,b.jpg,a.jpg,b.jpg,a.jpg");
  EXPECT_EQ(five->fetchZoneImageList().size(), 5u);
  five->clearZoneImageList();
  EXPECT_TRUE(five->fetchZoneImageList().empty());
}

TEST(PicturePackageModel, EqualityCopiesUnitsAndArchives) {
  auto one = layoutOf("one", {8.5, 11}, 3);
  auto other = layoutOf("other name", {8.5, 11}, 3);
  test::TestFolder pictures;
  pictures.write("x.jpg", "x");
  other->zoneList()[0]->setImage(picture(pictures.at("x.jpg")));
  EXPECT_TRUE(one->isEqualToLayout(*other));  // names and pictures do not count
  auto swapped = one->copy();
  // The same zones in reverse order. They differ in y, so a comparison zone by zone must notice.
  std::vector<ODPicturePackageZonePtr> reversed(swapped->zoneList().rbegin(), swapped->zoneList().rend());
  swapped->setZoneList(reversed);
  EXPECT_FALSE(one->isEqualToLayout(*swapped));  // order counts
  // A copy's zones move alone but show the same picture.
  auto copy = other->copy();
  copy->zoneList()[0]->setLeft(5);
  EXPECT_EQ(other->zoneList()[0]->left(), 0);
  // Compares pointers: the copied zone shares the picture object and does not hold one of its own.
  EXPECT_EQ(copy->zoneList()[0]->image(), other->zoneList()[0]->image());
  copy->zoneList()[0]->setWidth(7);
  // The left edge set to 5 above survives the change of width, and so does the height.
  EXPECT_EQ(copy->zoneList()[0]->bounds().origin.x, 5);
  EXPECT_EQ(copy->zoneList()[0]->height(), 1);

  // The smallest page side is one inch expressed in each unit; for pixels, which have no length,
  // it is 1.
  struct Unit {
    std::uint32_t unit;
    double side;
  } units[] = {{kPackageUnitInch, 1}, {kPackageUnitCentimetre, 2.54}, {kPackageUnitMillimetre, 25.4},
               {kPackageUnitPoint, 72}, {kPackageUnitPixel, 1}};
  for (const Unit& u : units) {
    one->setUnitType(u.unit);
    EXPECT_NEAR(one->minPageSize().width, u.side, 1e-9) << u.unit;
  }

  one->setUnitType(kPackageUnitCentimetre);
  const auto back = ODPicturePackageLayout::layoutFromArchive(one->archive());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name(), "one");
  EXPECT_TRUE(back->isEqualToLayout(*one));
  EXPECT_FALSE(back->zoneList()[0]->image());  // pictures are not archived
}

TEST(PicturePackageModel, PropertiesAndStringsReadThePlatformForms) {
  // Builds the property form by hand: sizes and rectangles are strings in braces, and no unit is
  // given, so inches are expected below.
  auto d = std::make_shared<ODOrderedDictionary>();
  d->setObject(PropertyValue(std::string("Four")), "name");
  d->setObject(PropertyValue(std::string("{8.5, 11}")), "size");
  d->setObject(PropertyValue(PropertyValue::Array{PropertyValue(std::string("{{0.25, 0.5}, {4, 5}}")),
                                                  PropertyValue(std::int64_t(3))}),
               "zones");
  const auto layout = ODPicturePackageLayout::picturePackageLayoutWithProperties(PropertyValue(d));
  EXPECT_EQ(layout->unitType(), kPackageUnitInch);
  EXPECT_EQ(layout->pageWidth(), 8.5);
  ASSERT_EQ(layout->zoneList().size(), 1u);  // the number is not a rectangle string
  // The rectangle is written back in the very form it was read from.
  EXPECT_EQ(layout->zoneList()[0]->description(), "{{0.25, 0.5}, {4, 5}}");
  // Text that is no size gives a zero size rather than an error.
  EXPECT_EQ(packageSizeFromString("nonsense").width, 0);
}

// ---- Layouts and presets ---------------------------------------------------------------

TEST(PicturePackageLibrary, ShippedLayoutsCoverEveryPredefinedSize) {
  std::ifstream in(std::string(OD_SOURCE_DIR) + "/Resources/PicturePackageLayouts.json");
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto layouts = packageLayoutsFromJSON(text);
  for (const ODLayoutPageSize& size : predefinedPageSizeList()) {
    int found = 0;
    for (const auto& l : layouts)
      if (l->pageSize().width == size.size.width && l->pageSize().height == size.size.height) {
        ++found;
        for (const auto& z : l->zoneList()) {
          EXPECT_GE(z->left(), 0) << l->name();
          // The tolerance allows for rounding in the sum of two decimal fractions.
          EXPECT_LE(z->left() + z->width(), size.size.width + 1e-9) << l->name();
          EXPECT_LE(z->top() + z->height(), size.size.height + 1e-9) << l->name();
        }
      }
    // Other layouts may exist in any number, but no predefined size may be left without one.
    EXPECT_GE(found, 1) << size.name;
  }
  // The prefix is 11 characters long, with its closing space, so whatever follows in the name is
  // not checked.
  EXPECT_EQ(predefinedPageSizeList()[1].name.substr(0, 11), "8.5 x 11.0 ");
  // Each name says its zones: "(count) side x side" for every size, either way round.
  for (const auto& l : layouts) {
    std::map<std::pair<double, double>, int> named, zoned;
    // Picks out each "(count) side x side" part: "(2) 5x7" gives 2, 5 and 7.
    const std::regex part(R"(\((\d+)\)\s*([\d.]+)x([\d.]+))");
    const std::string name = l->name();
    for (std::sregex_iterator it(name.begin(), name.end(), part), end; it != end; ++it) {
      const double a = std::stod((*it)[2]), b = std::stod((*it)[3]);
      // The smaller side comes first in the key, so 7x5 and 5x7 meet in one entry; adding up
      // allows a name to list the same size twice.
      named[{std::min(a, b), std::max(a, b)}] += std::stoi((*it)[1]);
    }
    for (const auto& z : l->zoneList()) ++zoned[{std::min(z->width(), z->height()), std::max(z->width(), z->height())}];
    // Comparing whole maps catches both a zone the name leaves out and a size it promises but does
    // not have.
    EXPECT_EQ(named, zoned) << l->name();
  }
}

TEST(PicturePackageLibrary, MalformedLayoutFilesSkipWhatTheyCannotRead) {
  // Pairs a text with the number of layouts that must survive. The first three have no usable list
  // or page size and give none. In the fourth, "A" and "x" have the wrong type, which leaves "B".
  // The last shows that an enormous zone does not cost the layout its place.
  struct Case {
    const char* json;
    std::size_t layouts;
  } cases[] = {
      {R"([1, 2])", 0},
      {R"({"{8, 10}": 5})", 0},
      {R"({"bad": [{"A": ["{{0,0},{1,1}}"]}]})", 0},
      {R"({"{8, 10}": [{"A": 7, "B": ["{{0,0},{1,1}}", 3]}, "x"]})", 1},
      {R"({"{8, 10}": [{"A": ["{{0,0},{1e308,1}}"]}]})", 1},
  };
  for (const Case& c : cases) {
    const auto layouts = packageLayoutsFromJSON(c.json);
    EXPECT_EQ(layouts.size(), c.layouts) << c.json;
  }
  // Within "B" the number 3 is skipped and the rectangle before it is kept.
  EXPECT_EQ(packageLayoutsFromJSON(R"({"{8, 10}": [{"A": 7, "B": ["{{0,0},{1,1}}", 3]}]})")[0]->zoneList().size(), 1u);
}

TEST(PicturePackageLibrary, PageSizesAreDistinctByUnitThenArea) {
  auto a = layoutOf("a", {11, 14}, 1), b = layoutOf("b", {8, 10}, 1), c = layoutOf("c", {8, 10}, 2);
  auto d = layoutOf("d", {10, 8}, 1), e = layoutOf("e", {200, 250}, 1);
  // Given another unit, this page must sort by unit before its area is looked at.
  e->setUnitType(kPackageUnitMillimetre);
  const auto sizes = packagePageSizesOf({a, b, c, d, e}, nullptr);
  std::string order;
  for (const auto& s : sizes) order += packageStringFromSize(s.size) + ";";
  // Five layouts give four sizes, since b and c share one. 8 x 10 and 10 x 8 have equal areas but
  // stay separate, and 11 x 14 follows with 154.
  EXPECT_EQ(order, "{200, 250};{8, 10};{10, 8};{11, 14};");
}

TEST(PicturePackageLibrary, PresetsReadOnlyUsableLayoutsAndRemoveOnlyTheirOwnFile) {
  test::TestFolder scratch;
  const std::string folder = scratch.at("package-presets");
  std::filesystem::create_directories(folder);
  // The name looks like a path out of the folder; the file must stay inside while the name is kept
  // as given.
  auto good = layoutOf("../x", {8, 10}, 2);
  std::string error;
  const std::string saved = savePackagePreset(*good, folder, &error);
  ASSERT_FALSE(saved.empty()) << error;
  EXPECT_EQ(std::filesystem::path(saved).parent_path(), folder);  // "../x" stays inside
  const std::vector<std::uint8_t> bytes = good->archive();
  // Puts raw bytes straight into the folder, past the checks made when a preset is saved.
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& b) {
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  };
  // Half of a valid archive.
  write("truncated", {bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 2)});
  auto unitless = layoutOf("unitless", {8, 10}, 1);
  // Unit 0 makes the layout unusable although its archive is intact.
  unitless->setUnitType(0);
  write("unitless", unitless->archive());
  auto negative = layoutOf("negative", {-1, 10}, 1);
  write("negative", negative->archive());
  // A NaN side compares false with everything, so a plain check for sides below zero would let it
  // through.
  auto nan = layoutOf("nan", {std::numeric_limits<double>::quiet_NaN(), 10}, 1);
  write("nan", nan->archive());
  // A well-formed archive whose root is a string and not a layout.
  write("other-class", KeyedArchiver::archivedDataWithRootValue(PropertyValue(std::string("layout"))));
  // The bytes are those of the good preset, so only the leading dot of the name can keep it out.
  write(".hidden", bytes);
  const auto presets = loadPackagePresets(folder);
  // Six files beside the saved one would each add an entry if accepted; asserted here because the
  // next lines index the list.
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets[0].layout->name(), "../x");
  EXPECT_EQ(presets[0].file, saved);
  // Outside the folder, or not the preset's file, nothing is deleted.
  EXPECT_FALSE(removePackagePresetFile(folder + "/../package-presets/" + std::filesystem::path(saved).filename().string(), folder));
  EXPECT_TRUE(removePackagePresetFile(saved, folder));
  EXPECT_FALSE(std::filesystem::exists(saved));
  // Files that were refused when loading are left on disk.
  EXPECT_TRUE(std::filesystem::exists(folder + "/unitless"));

  // A preset archived by another tool (Python's plistlib, the fuzz seed) reads too.
  std::ifstream seed(std::string(OD_SOURCE_DIR) + "/testdata/fuzz/picture_package_layouts/preset.bplist", std::ios::binary);
  std::vector<std::uint8_t> other((std::istreambuf_iterator<char>(seed)), std::istreambuf_iterator<char>());
  // Asserted before the first byte is erased, since erasing from an empty vector is undefined; a
  // seed that cannot be opened fails here.
  ASSERT_GT(other.size(), 1u);
  other.erase(other.begin());  // the fuzz target's selector byte
  const auto foreign = ODPicturePackageLayout::layoutFromArchive(other);
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->name(), "Two");
  EXPECT_EQ(foreign->zoneList().size(), 2u);
  EXPECT_EQ(foreign->zoneList()[1]->width(), 4);
}

// ---- The window's state ----------------------------------------------------------------

class PicturePackageStateTest : public testsupport::LoadSaveFixture {
 protected:
  // Writes a picture of 6 x 4 pixels and returns its path, so a call can stand directly in a list
  // of paths to add.
  std::string file(const std::string& name) {
    const std::string path = folder.at(name);
    writeHalves(path, 6, 4);
    return path;
  }
};

TEST_F(PicturePackageStateTest, SwitchingLayoutsMovesThePictures) {
  ODPicturePackageState state;
  auto two = layoutOf("two", {8, 10}, 2), five = layoutOf("five", {8, 10}, 5);
  state.setLayouts({}, {two, five});
  // Both layouts have the same page size, so the first in the list is chosen.
  ASSERT_EQ(state.currentLayout(), two);
  state.addImagesWithPaths({file("A.ppm"), file("B.ppm")}, nullptr);
  EXPECT_EQ(pathsOf(*two), "A.ppm,B.ppm");
  // Two pictures in two zones count as full, which makes them repeat over the five zones.
  state.selectPreset(five);  // full: the pictures repeat
  EXPECT_EQ(pathsOf(*five), "A.ppm,B.ppm,A.ppm,B.ppm,A.ppm");
  // The layout left behind gives its pictures up; it does not keep a second set.
  EXPECT_EQ(pathsOf(*two), "-,-");
  state.selectPreset(two);
  // Coming back, the first two of the five pictures fill this layout again; emptying one zone
  // makes it count as not full for the next switch.
  state.removeImageInZone(two->zoneList()[1]);
  state.selectPreset(five);  // not full: each picture once
  EXPECT_EQ(pathsOf(*five), "A.ppm,-,-,-,-");
}

TEST_F(PicturePackageStateTest, AddedPathsFillTheEmptyZonesAndLeaveWithTheList) {
  ODPicturePackageState state;
  auto four = layoutOf("four", {8, 10}, 4);
  state.setLayouts({}, {four});
  // The zone given takes the picture, though an empty zone comes before it.
  state.addImagesWithPaths({file("Z.ppm")}, four->zoneList()[1]);
  state.addImagesWithPaths({file("1.ppm"), file("2.ppm"), file("3.ppm")}, nullptr);
  // The three paths pass over the zone that is already taken and keep their order.
  EXPECT_EQ(pathsOf(*four), "1.ppm,Z.ppm,2.ppm,3.ppm");
  state.removeImageInZone(four->zoneList()[0]);
  state.removeImageInZone(four->zoneList()[3]);
  state.addImagesWithPaths({folder.at("1.ppm")}, nullptr);  // one path: every empty zone
  EXPECT_EQ(pathsOf(*four), "1.ppm,Z.ppm,2.ppm,1.ppm");
  // Z, 1, 2 and 3: adding 1 again made no second entry, and emptying a zone did not take 3 off the
  // list.
  EXPECT_EQ(state.imageList()->count(), 4u);  // listed once
  state.removeItems({state.imageList()->entryWithPath(folder.at("1.ppm"))});
  // Both zones showing the removed file are emptied, and the others keep theirs.
  EXPECT_EQ(pathsOf(*four), "-,Z.ppm,2.ppm,-");
  // Folders and missing files never join the list.
  EXPECT_FALSE(state.addItems({ODItem::itemWithPath(folder.path, nullptr)}));
}

TEST_F(PicturePackageStateTest, PresetMenuAndRemovalFollowTheChosenPageSize) {
  ODPicturePackageState state;
  auto builtIn = layoutOf("built in", {8, 10}, 1);
  auto preset = layoutOf("mine", {11, 14}, 1);
  const std::string presets = folder.at("presets");
  std::filesystem::create_directories(presets);
  // The preset needs a real file, because its deletion is checked at the end.
  const std::string presetFile = savePackagePreset(*preset, presets, nullptr);
  state.setLayouts({{preset, presetFile}}, {builtIn});
  ASSERT_EQ(state.layoutPageSizeList().size(), 2u);
  EXPECT_EQ(state.currentLayout(), builtIn);  // 8 x 10 sorts first
  // The current layout is built in, so the menu's remove command must not apply.
  EXPECT_FALSE(state.canRemoveCurrentPreset());
  state.selectPageSize(1);
  EXPECT_EQ(state.currentLayout(), preset);
  EXPECT_TRUE(state.canRemoveCurrentPreset());
  // A third page size, used by no preset and no built-in layout, so that its menu holds the custom
  // line alone.
  auto custom = layoutOf("edited", {5, 7}, 1);
  state.setCustomLayout(custom);
  // The index is looked up by width because adding the custom layout's size shifts the others.
  for (std::size_t i = 0; i < state.layoutPageSizeList().size(); ++i)
    if (state.layoutPageSizeList()[i].size.width == 5) state.selectPageSize(i);
  const auto menu = state.presetMenu();
  // There is no preset of 5 x 7, so the separator that would follow the custom line is missing.
  ASSERT_EQ(menu.size(), 3u);  // custom, separator, remove
  EXPECT_EQ(menu[0].kind, ODPicturePackageState::MenuEntry::custom);
  EXPECT_NE(menu[0].title.find("edited"), std::string::npos);
  EXPECT_EQ(state.presetMenuSelection(), std::optional<std::size_t>(0));
  EXPECT_FALSE(state.canRemoveCurrentPreset());
  for (std::size_t i = 0; i < state.layoutPageSizeList().size(); ++i)
    if (state.layoutPageSizeList()[i].size.width == 11) state.selectPageSize(i);
  // The page size was set back to 11 x 14 just above, which made the preset current again.
  ASSERT_TRUE(state.removeCurrentPreset(presets));
  EXPECT_FALSE(std::filesystem::exists(presetFile));
  // The last preset of its size is gone, and its page size with it.
  for (const auto& size : state.layoutPageSizeList()) EXPECT_NE(size.size.width, 11);
  // The choice falls back to the first size still offered, so the window is not left without a
  // layout.
  EXPECT_TRUE(state.currentLayout());
}

// ---- The layout editor and its sheets ---------------------------------------------------

TEST(PicturePackageSheets, ResolutionShownPerUnitAndNamesCheckedExactly) {
  ODPicturePackageAdvancedSettings settings;
  settings.resolutionUnitKind = kPackageUnitCentimetre;
  // 300 per inch divided by 2.54 is 118.11 per centimetre.
  EXPECT_NEAR(settings.resolutionWithKind(), 118.11, 0.005);
  settings.setResolutionWithKind(100);  // per cm
  // The value is stored per inch whatever unit is shown: 100 x 2.54 = 254.
  EXPECT_NEAR(settings.resolution, 254, 1e-9);
  settings.resolutionUnitKind = kPackageUnitInch;  // the unit changes only what is shown
  EXPECT_NEAR(settings.resolution, 254, 1e-9);
  settings.resolutionUnitKind = kPackageUnitCentimetre;
  settings.setResolutionWithKind(9000);  // the limits hold in the shown unit
  // 9000 is cut to 6000 per centimetre, which is 15240 per inch; a limit applied to the stored
  // value would give another result.
  EXPECT_NEAR(settings.resolutionWithKind(), 6000, 1e-9);
  settings.setResolutionWithKind(0.2);
  EXPECT_NEAR(settings.resolutionWithKind(), 1, 1e-9);
  struct Factor {
    std::uint32_t unit;
    // How many of the unit make one inch; 0 marks the pixel, which has no fixed length.
    double perInch;
  } factors[] = {{kPackageUnitMillimetre, 25.4}, {kPackageUnitCentimetre, 2.54}, {kPackageUnitInch, 1},
                 {kPackageUnitPoint, 72}, {kPackageUnitPica, 6}, {kPackageUnitPixel, 0}};
  for (const Factor& f : factors) EXPECT_NEAR(packageUnitsPerInch(f.unit), f.perInch, 1e-9) << f.unit;
  // The pixel has no length: no division by zero, and no offer in the pop-ups.
  EXPECT_EQ(packageResolutionToUnit(300, kPackageUnitPixel), 300);
  for (std::uint32_t unit : packageLengthUnits()) EXPECT_GT(packageUnitsPerInch(unit), 0) << unit;

  const std::vector<std::string> names{"Passport", "(2) 5x7"};
  // Names of built-in layouts are taken as well, since the list passed in holds every known name.
  EXPECT_FALSE(isPackagePresetNameValid("(2) 5x7", names));  // a built-in layout's name
  EXPECT_FALSE(isPackagePresetNameValid("Passport", names));
  EXPECT_TRUE(isPackagePresetNameValid("passport", names));  // letter case counts
  EXPECT_FALSE(isPackagePresetNameValid("", {}));
  EXPECT_TRUE(isPackagePresetNameValid("anything", {}));
}

TEST(PicturePackageEditor, ZoneFieldsClampIntoThePageAndKeepProportions) {
  // The first zone is 2 wide and 4 high; the proportions kept below start from this 1 to 2.
  auto layout = ODPicturePackageLayout::picturePackageLayoutWithName("Two", {8, 10}, {zone(1, 1, 2, 4), zone(5, 5, 2, 2)});
  ODPicturePackageEditor editor;
  editor.begin(*layout);
  ASSERT_TRUE(editor.currentZone());
  // Equal in content but, as the next line checks, not the same object.
  EXPECT_TRUE(editor.currentZone()->isEqualToZone(*layout->zoneList()[0]));
  EXPECT_NE(editor.currentZone(), layout->zoneList()[0]);  // a copy is edited
  EXPECT_EQ(editor.editorModeWindowTitle(), "Picture Package - Layout Editor : Two");
  EXPECT_EQ(editor.pageSizeSelectorTag(), 1);

  editor.setKeepAspectRatio(true);
  editor.enterZoneWidth(3);
  EXPECT_EQ(editor.currentZone()->bounds().size.width, 3);
  // Width 2 to 3 is a factor of 1.5, so the height goes from 4 to 6.
  EXPECT_EQ(editor.currentZone()->bounds().size.height, 6);
  editor.setKeepAspectRatio(false);
  editor.enterZoneWidth(2);
  EXPECT_EQ(editor.zoneWidth(), 2);
  // With the proportions released, the height stays at 6 while the width returns to 2.
  EXPECT_EQ(editor.zoneHeight(), 6);
  editor.enterZoneXPos(7.5);  // past the right edge: the largest x that keeps it on the page
  // The page is 8 wide and the zone 2, so the largest x is 8 - 2 = 6; the zone moves and does not
  // shrink.
  EXPECT_EQ(editor.zoneXPos(), 6);
  editor.enterZoneYPos(-3);
  EXPECT_EQ(editor.zoneYPos(), 0);
  editor.enterZoneHeight(40);  // never beyond the page
  // Only the sum is checked, so the test does not settle how the editor makes the zone fit.
  EXPECT_LE(editor.zoneYPos() + editor.zoneHeight(), 10);
  EXPECT_EQ(layout->zoneList()[0]->width(), 2);  // the layout itself is untouched

  editor.enterPageWidth(0.3);  // below one inch
  // The entry is raised to the smallest side allowed, one inch.
  EXPECT_EQ(editor.pageWidth(), 1);
  EXPECT_FALSE(editor.currentZone());  // the page changed: no zone in the fields
  EXPECT_EQ(editor.pageSizeSelectorTag(), 7);
  editor.setCurrentZone(nullptr);
  editor.enterZoneWidth(5);  // without a selection nothing changes
  // The field reads 0 without a selection, not the 5 just entered.
  EXPECT_EQ(editor.zoneWidth(), 0);
}

TEST(PicturePackageEditor, UnitsAndPageSizesScaleOrKeepTheZones) {
  auto layout = ODPicturePackageLayout::picturePackageLayoutWithName("Tall", {10, 16}, {zone(1, 2, 3, 4), zone(6, 8, 4, 4)});
  ODPicturePackageEditor editor;
  editor.begin(*layout);
  editor.setUnitType(kPackageUnitCentimetre);
  // The reference is used to the end of the test, so the editor must go on changing this one
  // layout object and not replace it.
  const ODPicturePackageLayout& edited = *editor.editorLayout();
  // A change of unit keeps the physical size: every length is multiplied by 2.54, for the page and
  // its zones alike, so 10 x 16 becomes 25.4 x 40.64.
  EXPECT_NEAR(edited.pageWidth(), 25.4, 1e-9);
  EXPECT_NEAR(edited.pageHeight(), 40.64, 1e-9);
  const CGRect first = edited.zoneList()[0]->bounds();
  EXPECT_NEAR(first.origin.x, 2.54, 1e-9);
  EXPECT_NEAR(first.origin.y, 5.08, 1e-9);
  EXPECT_NEAR(first.size.width, 7.62, 1e-9);
  EXPECT_NEAR(first.size.height, 10.16, 1e-9);
  EXPECT_NEAR(editor.validatePageWidth(1), 2.54, 1e-9);  // one inch in cm
  // The 8 x 10 inch size: back to inches, the zones where they were, the far one cut.
  editor.selectPredefinedPageSize(predefinedPageSizeList()[0]);
  EXPECT_EQ(edited.unitType(), kPackageUnitInch);
  EXPECT_EQ(edited.pageSize().width, 8);
  EXPECT_NEAR(edited.zoneList()[1]->left(), 6, 1e-9);
  EXPECT_NEAR(edited.zoneList()[1]->top(), 8, 1e-9);
  // The stored zone keeps its full width of 4, although it now runs from 6 to 10 on a page that
  // ends at 8.
  EXPECT_NEAR(edited.zoneList()[1]->width(), 4, 1e-9);
  editor.setCurrentZone(edited.zoneList()[1]);  // the fields show its part on the page
  // The fields show only what lies on the page: 8 - 6 = 2 across and 10 - 8 = 2 down.
  EXPECT_NEAR(editor.zoneWidth(), 2, 1e-9);
  EXPECT_NEAR(editor.zoneHeight(), 2, 1e-9);
  EXPECT_EQ(editor.pageSizeSelectorTag(), 1);
}

TEST(PicturePackageEditor, AddAndDeleteZones) {
  // The second and third zones are equal on purpose, to show which of two equal zones a deletion
  // takes.
  auto layout = ODPicturePackageLayout::picturePackageLayoutWithName(
      "Three", {8, 10}, {zone(0, 0, 1, 1), zone(2, 2, 1, 1), zone(2, 2, 1, 1), zone(5, 5, 1, 1)});
  ODPicturePackageEditor editor;
  editor.begin(*layout);
  editor.addZone();
  // A reference to the live list, so the checks below see each addition and deletion.
  const auto& zones = editor.editorLayout()->zoneList();
  ASSERT_EQ(zones.size(), 5u);
  // The new zone goes to the front, half the page's size and centred: 4 x 5 at (2, 2.5) on 8 x 10.
  EXPECT_EQ(packageStringFromRect(zones[0]->bounds()), packageStringFromRect({{2, 2.5}, {4, 5}}));
  EXPECT_EQ(editor.currentZone(), zones[0]);
  // Deleting the later of two equal zones removes the first of them.
  const ODPicturePackageZonePtr third = zones[3], last = zones[4];
  editor.setCurrentZone(third);
  editor.deleteZone();
  ASSERT_EQ(zones.size(), 4u);
  // The zone at 2 was removed, so the selected twin moved from 3 to 2.
  EXPECT_EQ(zones[2], third);
  EXPECT_EQ(editor.currentZone(), third);  // the zone after the removed one
  editor.setCurrentZone(last);
  editor.deleteZone();  // the last: the one before it
  EXPECT_EQ(editor.currentZone(), third);
  while (zones.size() > 1) editor.deleteZone();
  editor.deleteZone();  // the only zone: no selection
  EXPECT_TRUE(zones.empty());
  EXPECT_FALSE(editor.currentZone());
  // Deleting from an empty layout must do nothing.
  editor.deleteZone();
  editor.end();
  EXPECT_FALSE(editor.isEditing());
}

TEST_F(PicturePackageStateTest, EditsBecomeTheCustomLayoutOrPresetsNeverOverwritten) {
  ODPicturePackageState state;
  auto two = layoutOf("Two", {8, 10}, 2);
  state.setLayouts({}, {two});
  // One path fills both empty zones, so the layout is full and its picture will repeat later on.
  state.addImagesWithPaths({file("A.ppm")}, nullptr);
  ODPicturePackageEditor editor;
  editor.begin(*state.currentLayout());
  state.keepEditedLayout(editor.editorLayout());  // unchanged: nothing happens
  // An edit equal to the current layout must not leave a custom layout behind.
  EXPECT_FALSE(state.customLayout());
  EXPECT_EQ(state.currentLayout(), two);

  editor.addZone();
  state.keepEditedLayout(editor.editorLayout());
  // The state takes the editor's own object, not a copy of it.
  ASSERT_EQ(state.customLayout(), editor.editorLayout());
  EXPECT_EQ(state.currentLayout(), state.customLayout());
  ASSERT_EQ(state.presetMenu()[0].kind, ODPicturePackageState::MenuEntry::custom);
  EXPECT_EQ(state.presetMenu()[0].title, "Custom: Two");
  EXPECT_EQ(state.presetMenuSelection(), std::optional<std::size_t>(0));
  // Two of two zones were filled, so the picture also covers the zone that was added.
  EXPECT_EQ(pathsOf(*state.currentLayout()), "A.ppm,A.ppm,A.ppm");  // the full layout's picture repeats

  // Saved twice under names differing in case: two files, neither replaced.
  const std::string presets = folder.at("presets");
  std::filesystem::create_directories(presets);
  // An ordinary file already holds the name of the first preset, so saving must find another file
  // name.
  std::filesystem::path existing = std::filesystem::path(presets) / "Passport";
  std::ofstream(existing) << "kept";
  // Starting again gives the editor a fresh copy, so the new names below do not rename the custom
  // layout.
  editor.begin(*state.currentLayout());
  editor.editorLayout()->setName("Passport");
  std::string error;
  ASSERT_TRUE(state.saveEditedLayoutAsPreset(*editor.editorLayout(), presets, &error)) << error;
  // Differs from the first name only in case, which would be the same file on a volume that
  // ignores case.
  editor.editorLayout()->setName("passport");
  ASSERT_TRUE(state.saveEditedLayoutAsPreset(*editor.editorLayout(), presets, &error)) << error;
  EXPECT_EQ(readPresetFile(existing.string(), 100), std::vector<std::uint8_t>({'k', 'e', 'p', 't'}));
  // A name taken after it was chosen is not written over either, and no temporary stays.
  bool taken = false;
  // Calls the writer directly on a name in use, as happens when the name is taken between choosing
  // and writing.
  EXPECT_FALSE(writeNewPresetFileAtomically(existing.string(), {'x'}, &error, &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(readPresetFile(existing.string(), 100), std::vector<std::uint8_t>({'k', 'e', 'p', 't'}));
  // The kept file and the two presets; a temporary file left over would make it four.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(presets), std::filesystem::directory_iterator()), 3);
  const auto loaded = loadPackagePresets(presets);
  // The kept file holds no archive and is skipped.
  ASSERT_EQ(loaded.size(), 2u);
  // The latest save stands first in the list.
  EXPECT_EQ(state.layoutList().front()->name(), "passport");
  EXPECT_EQ(state.currentLayout(), state.layoutList().front());
  EXPECT_TRUE(state.canRemoveCurrentPreset());
  EXPECT_EQ(pathsOf(*state.currentLayout()), "A.ppm,A.ppm,A.ppm");
  // Leaving now finds the edit equal to the new preset.
  state.keepEditedLayout(editor.editorLayout());
  // The edit was saved from this same content, so leaving the editor must not turn it into the
  // custom layout.
  EXPECT_EQ(state.currentLayout(), state.layoutList().front());

  // Where no file can be written (a plain file in the folder's place, and a read-only
  // folder where permissions bind): the failure is told and nothing joins the list.
  editor.editorLayout()->setName("Locked");
  const std::size_t before = state.layoutList().size();
  // Cleared so that the check below can only pass on a message from this call.
  error.clear();
  EXPECT_FALSE(state.saveEditedLayoutAsPreset(*editor.editorLayout(), existing.string(), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(state.layoutList().size(), before);
  std::filesystem::permissions(presets, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  error.clear();
  const bool saved = state.saveEditedLayoutAsPreset(*editor.editorLayout(), presets, &error);
  // Write access is given back before the checks, so that the scratch folder can be cleaned up
  // whatever they find.
  std::filesystem::permissions(presets, std::filesystem::perms::owner_all);
  // Root may write despite the permission bits, so the outcome is checked only for other users.
  if (geteuid() != 0) {
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(state.layoutList().size(), before);
    EXPECT_EQ(state.currentLayout()->name(), "passport");
  }
}

// ---- Geometry --------------------------------------------------------------------------

TEST(PicturePackageGeometry, PicturesAreFittedOrTurnedByOrientation) {
  // In the first case the scale is the smaller of 60 / 300 and 20 / 200, so 0.1 gives 30 x 20,
  // centred at x = 15. In the second the same 30 x 20 is centred on the tall zone's middle (10,
  // 30), hence the origin (-5, 20) outside the zone before the turn.
  struct Case {
    CGSize picture;
    CGRect zone;
    bool turned;
    CGRect drawn;
  } cases[] = {
      {{300, 200}, {{0, 0}, {60, 20}}, false, {{15, 0}, {30, 20}}},
      {{300, 200}, {{0, 0}, {20, 60}}, true, {{-5, 20}, {30, 20}}},  // fitted to the turned 60 x 20
      {{200, 200}, {{0, 0}, {60, 20}}, true, {{20, 0}, {20, 20}}},  // a square is not landscape
      {{200, 200}, {{0, 0}, {30, 30}}, false, {{0, 0}, {30, 30}}},
  };
  for (const Case& c : cases) {
    const ODZonePicturePlacement p = placePictureInZone(c.picture, c.zone);
    EXPECT_EQ(p.turned, c.turned);
    EXPECT_NEAR(p.drawRect.origin.x, c.drawn.origin.x, 1e-9);
    EXPECT_NEAR(p.drawRect.origin.y, c.drawn.origin.y, 1e-9);
    EXPECT_NEAR(p.drawRect.size.width, c.drawn.size.width, 1e-9);
    EXPECT_NEAR(p.drawRect.size.height, c.drawn.size.height, 1e-9);
  }
  const ODPackageViewTransform t = packagePageToViewTransform({{0, 0}, {400, 500}}, {8.5, 11});
  // The height decides: 468 is 500 less 16 above and below, and 468 / 11 gives the scale for the
  // width as well.
  EXPECT_NEAR(t.fitted.size.width, 8.5 * 468 / 11, 1e-9);
  EXPECT_NEAR(t.fitted.size.height, 468, 1e-9);
  EXPECT_NEAR(t.fitted.origin.x, (400 - 8.5 * 468 / 11) / 2, 1e-9);
  const CGPoint topLeft = t.pageToView({0, 0});
  // The page's top edge is the upper edge of the fitted rectangle, 16 + 468 = 484.
  EXPECT_NEAR(topLeft.y, 484, 1e-9);  // page y grows downwards, view y upwards
  // Converting back must return to the page's corner.
  EXPECT_NEAR(t.viewToPage(topLeft).x, 0, 1e-9);
}

TEST(PicturePackageGeometry, KnobsAndLimitsOfEditing) {
  std::vector<std::uint32_t> sides;
  for (int k = 1; k <= 12; ++k) sides.push_back(knobResizeSides(k));
  // The sides are bits that add up at the corners: 5 is 4 + 1, 6 is 4 + 2, 9 is 8 + 1 and 10 is 8
  // + 2.
  EXPECT_EQ(sides, (std::vector<std::uint32_t>{5, 4, 4, 6, 1, 1, 2, 2, 9, 8, 8, 10}));
  const CGSize knob{8, 8};
  const CGRect r{{100, 100}, {80, 40}};
  EXPECT_EQ(knobUnderPoint({100, 140}, r, knob), 1);
  EXPECT_EQ(knobUnderPoint({130, 140}, r, knob), 2);   // the top strip between knobs
  EXPECT_EQ(knobUnderPoint({140, 140}, r, knob), 3);
  // The middle of the zone belongs to no knob.
  EXPECT_EQ(knobUnderPoint({140, 120}, r, knob), 0);
  const CGRect page{{0, 0}, {300, 300}};
  const CGRect moved = validateMoveZoneBounds({{280, -10}, {40, 40}}, page);
  // 280 + 40 would pass 300, so x becomes 300 - 40 = 260; a move keeps the size.
  EXPECT_EQ(moved.origin.x, 260);
  EXPECT_EQ(moved.origin.y, 0);
  // Dragging the left edge past the right one leaves 5 points against the right edge.
  const CGRect narrow = validateResizeZoneBounds({{200, 100}, {-20, 40}}, kResizeLeft, r, {5, 5}, page, false);
  EXPECT_EQ(narrow.size.width, 5);
  // The right edge stays at 100 + 80 = 180, and 180 - 5 = 175.
  EXPECT_EQ(narrow.origin.x, 175);
  // Past the page the dragged edge stops at the border.
  const CGRect wide = validateResizeZoneBounds({{100, 100}, {250, 40}}, kResizeRight, r, {5, 5}, page, false);
  // The right edge would lie at 350; cut at 300 it leaves 200, with the left edge unmoved.
  EXPECT_EQ(wide.size.width, 200);
  EXPECT_EQ(wide.origin.x, 100);
  // With the ratio kept, an edge knob narrows and the height follows about the centre.
  const CGRect kept = validateResizeZoneBounds({{100, 100}, {40, 40}}, kResizeRight, r, {5, 5}, page, true);
  EXPECT_EQ(kept.size.width, 40);
  EXPECT_EQ(kept.size.height, 20);
  // The width halves from 80 to 40, so the height halves to 20; about the old middle at y = 120 it
  // starts at 110.
  EXPECT_EQ(kept.origin.y, 110);
}

// ---- Rendering -------------------------------------------------------------------------

class PicturePackageRender : public testsupport::LoadSaveFixture {
 protected:
  // Collects what the renderer reports; a negative stopAfterTexts lets the job run to its end.
  struct Progress {
    std::vector<int> percents;
    std::vector<std::string> texts;
    int stopAfterTexts = -1;
  };
  // Status calls carry a text and percentages do not, which tells the two apart. Only a status
  // call sets the cancel byte, so the stop falls just before a zone is drawn.
  static void record(SInt16 code, void* context, const std::string* text, UInt8* cancel) {
    auto* p = static_cast<Progress*>(context);
    if (text) {
      p->texts.push_back(*text);
      if (p->stopAfterTexts >= 0 && int(p->texts.size()) >= p->stopAfterTexts) *cancel = 1;
    } else {
      p->percents.push_back(code);
    }
  }
  static std::array<int, 3> rgbAt(ODImageDocumentDataBridge& page, std::size_t x, std::size_t y) {
    CGContextRef c = getCurrentImageContext(page.docData().get());
    const auto* row = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
    // Each pixel has four bytes with the colours in the last three; rows are counted from the top.
    return {row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
  }
};

TEST_F(PicturePackageRender, ZonesShowTheirPicturesFittedAndTurned) {
  // The ratio of 3 to 2 is that of the 150 x 100 pixel left zone, so the picture fills it exactly.
  writeHalves(folder.at("wide.ppm"), 60, 40);
  // A 2 x 1 inch page at 100 dpi: a landscape zone on the left, a portrait one on the right.
  auto layout = ODPicturePackageLayout::picturePackageLayoutWithName(
      "Test", {2, 1}, {zone(0, 0, 1.5, 1), zone(1.5, 0, 0.5, 1), zone(3, 0, 1, 1)});
  for (const auto& z : layout->zoneList()) z->setImage(picture(folder.at("wide.ppm")));
  Progress progress;
  const ODPicturePackagePage result = renderPicturePackage({layout, 100, 6}, &record, &progress);
  ASSERT_TRUE(result.page) << result.failure;
  EXPECT_EQ(result.page->imageWidth(), 200);
  EXPECT_EQ(result.page->imageHeight(), 100);
  // Landscape in landscape: red left, blue right, centred.
  EXPECT_EQ(rgbAt(*result.page, 40, 50), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(*result.page, 110, 50), (std::array<int, 3>{0, 0, 255}));
  // Landscape in portrait: a clockwise quarter turn puts the left half on top.
  EXPECT_EQ(rgbAt(*result.page, 175, 30), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(*result.page, 175, 70), (std::array<int, 3>{0, 0, 255}));
  // The file was read once for its three zones; the zone off the page draws nothing.
  EXPECT_TRUE(result.unreadable.empty());
  // Three reports for three zones, so the zone off the page is counted too.
  EXPECT_EQ(progress.percents, (std::vector<int>{33, 66, 100}));
  EXPECT_EQ(progress.texts.front(), "Processing file: wide.ppm");
}

TEST_F(PicturePackageRender, FailuresAreReportedAndStopDiscardsThePage) {
  writeHalves(folder.at("a.ppm"), 8, 8);
  auto layout = layoutOf("Four", {8.5, 11}, 4);
  for (const auto& z : layout->zoneList()) z->setImage(picture(folder.at("a.ppm")));
  // Replaces the last zone's picture, leaving three zones that can be drawn.
  layout->zoneList()[3]->setImage(picture(folder.at("missing.ppm")));
  {
    Progress progress;
    const auto result = renderPicturePackage({layout, 300, 6}, &record, &progress);
    ASSERT_TRUE(result.page);
    // 8.5 x 300 = 2550, and the height is 11 x 300 = 3300.
    EXPECT_EQ(result.page->imageWidth(), 2550);
    EXPECT_EQ(result.page->imageHeight(), 3300);
    EXPECT_EQ(result.page->bitsPerPixel(), 32);
    // The zone without a usable path is not in the total, so the rest still reach 100.
    EXPECT_EQ(progress.percents.back(), 100);
    EXPECT_EQ(result.unreadable.size(), 0u);  // a missing path makes no item, so no zone picture
  }
  {
    Progress progress;
    // The second text comes before the second zone, so one zone is already drawn when the job
    // stops.
    progress.stopAfterTexts = 2;
    const auto result = renderPicturePackage({layout, 300, 6}, &record, &progress);
    EXPECT_TRUE(result.stopped);
    // The partly drawn page must not be handed out.
    EXPECT_FALSE(result.page);
  }
  // A picture cut short and a text named as a picture fill no zone: each is named with its
  // reason in the run's one notice, with no alert of the reader's, and only the whole
  // picture is drawn.
  {
    const std::string whole = folder.at("whole.ppm"), cut = folder.at("cut.ppm"), text = folder.at("letter.ppm");
    writeHalves(whole, 8, 8);
    writeHalves(cut, 64, 64);
    // The header stays intact and still promises 64 x 64 pixels; only the data behind it is too
    // short.
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    std::ofstream(text) << std::string(4000, 'x');
    auto mixed = layoutOf("Three", {1, 1}, 3);
    mixed->zoneList()[0]->setImage(picture(whole));
    mixed->zoneList()[1]->setImage(picture(cut));
    mixed->zoneList()[2]->setImage(picture(text));
    std::vector<std::string> alerts;
    // The services are shared by the whole process, so the ones in place are kept to be put back.
    const HostServices saved = hostServices();
    HostServices services = saved;
    // The handler records alerts in a local vector by reference, so it must not stay installed
    // beyond this block.
    services.alert = [&alerts](const HostAlert& alert) {
      alerts.push_back(alert.message);
      return 0;
    };
    installHostServices(services);
    const auto result = renderPicturePackage({mixed, 100, 6}, nullptr, nullptr);
    ASSERT_TRUE(result.page) << result.failure;
    // Refused files are listed in the order of their zones.
    EXPECT_EQ(result.unreadable, (std::vector<std::string>{cut, text}));
    for (const char* name : {"cut.ppm", "letter.ppm"})
      EXPECT_NE(result.leftOut.find(name), std::string::npos) << result.leftOut;
    EXPECT_EQ(result.leftOut.find("whole.ppm"), std::string::npos) << result.leftOut;
    // The streamed front element is evaluated only when the check fails, and then the list is not
    // empty.
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    installHostServices(saved);
  }
  // A page beyond the memory budget is refused by its size, before it is made.
  auto huge = layoutOf("Huge", {200, 200}, 1);
  // 200 inches at 300 per inch make 60000 pixels, below the limit on a side, so it is the memory
  // check that refuses the page.
  const auto refused = renderPicturePackage({huge, 300, 6}, nullptr, nullptr);
  EXPECT_FALSE(refused.page);
  // The message must carry the size in pixels in place of its placeholder.
  EXPECT_NE(refused.failure.find("60000 x 60000"), std::string::npos) << refused.failure;
}

}  // namespace
}  // namespace od
