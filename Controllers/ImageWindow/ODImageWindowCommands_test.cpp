// The rules of the image window's commands without a window: the forwarding table, the
// colour, text, placement and size arithmetic and the external editor's check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/TestFolder.h"
#include "Controllers/ImageWindow/ODImageWindowClipboard.h"
#include "Controllers/ImageWindow/ODImageWindowForwards.h"
#include "Controllers/ImageWindow/ODImageWindowPictureCommands.h"
#include "Controllers/ImageWindow/ODImageWindowSizeCommands.h"

namespace od {
namespace {

// Every row of the table, with the tag a menu item may carry.
TEST(ImageWindowForwards, EveryRowCallsItsMemberWithItsArguments) {
  struct Case {
    const char* action;
    std::int64_t tag;
    ODForwardCall call;
  };
  // Where the tag is not 0, the expected argument comes from it: pictureShiftChannels:,
  // colorspaceMode:, autoWhiteBalance: and invertColorNegative: pass it on unchanged, while
  // createAlphaFromEmbeddedPath: counts its paths from 100, so tag 103 becomes path 3. The other
  // rows expect fixed arguments or none.
  const Case cases[] = {
      {"pictureShiftLeft:", 0, {"pictureShift", {1}}},
      {"pictureShiftRight:", 0, {"pictureShift", {2}}},
      {"pictureShiftUp:", 0, {"pictureShift", {3}}},
      {"pictureShiftDown:", 0, {"pictureShift", {4}}},
      {"pictureShiftChannels:", 2, {"shiftChannel", {2}}},
      {"colorspaceMode:", 1, {"changeColorspaceMode", {1}}},
      {"pictureColorsGrayscaleR:", 0, {"grayscaleToChannel", {0, 1, 1}}},
      {"pictureColorsGrayscaleG:", 0, {"grayscaleToChannel", {1, 1, 1}}},
      {"pictureColorsGrayscaleB:", 0, {"grayscaleToChannel", {2, 1, 1}}},
      {"autoColor:", 0, {"performAutoColor", {}}},
      {"autoWhiteBalance:", 3, {"performAutoWhiteBalance", {3}}},
      {"autoLevel:", 0, {"performAutoLevel", {}}},
      {"adaptiveHistogramEquilization:", 0, {"performAdaptiveHistogramEquilization", {}}},
      {"autoEnhancement:", 0, {"performAutoEnhancement", {}}},
      {"autoRedEye:", 0, {"performAutoRedEye", {}}},
      {"invertImage:", 0, {"invertImage", {}}},
      {"invertLuminance:", 0, {"invertComponent", {1}}},
      {"invertHue:", 0, {"invertComponent", {0}}},
      {"invertColorNegative:", 2, {"invertColorNegativeWithVariant", {2}}},
      {"invertOrderOfFrames:", 0, {"doFilmInvertOrderOfFrames", {}}},
      {"pictureColorsChangeTo8BitGray:", 0, {"pictureColorDepthChange", {8, 1, 1, 1, 1}}},
      {"pictureColorsChangeTo16BitGray:", 0, {"pictureColorDepthChange", {16, 1, 1, 1, 1}}},
      {"pictureColorsChangeTo32Bit:", 0, {"pictureColorDepthChange", {32, 0, 1, 1, 1}}},
      {"pictureColorsChangeTo64Bit:", 0, {"pictureColorDepthChange", {64, 0, 1, 1, 1}}},
      {"pictureColorsCahngeToSepia:", 0, {"doSepia", {}}},
      {"pictureColorsClip:", 0, {"doClipTo5Bit", {}}},
      {"findQRCode:", 0, {"applyFindQRCode", {}}},
      {"rotateClockwise:", 0, {"rotateClockwise", {}}},
      {"rotateCounterclockwise:", 0, {"rotateCounterclockwise", {}}},
      {"rotate180Degrees:", 0, {"rotate180Degrees", {}}},
      {"mirrorHorizontal:", 0, {"mirrorHorizontal", {}}},
      {"mirrorVertical:", 0, {"mirrorVertical", {}}},
      {"addRemoveOpacifier:", 0, {"addRemoveOpacifier", {}}},
      {"opacifierToPicture:", 0, {"opacifierToPicture", {}}},
      {"createAlphaFromTransparency:", 0, {"createAlphaFromTransparency", {}}},
      {"createAlphaFromSelection:", 0, {"createAlphaFromSelection", {}}},
      {"premultipliedToNonPremultiplied:", 0, {"premultipliedToNonPremultiplied", {1}}},
      {"nonPremultipliedToPremultiplied:", 0, {"nonPremultipliedToPremultiplied", {1}}},
      {"flattenOpacifier:", 0, {"flattenOpacifier", {}}},
      {"invertOpacifier:", 0, {"invertOpacifier", {}}},
      {"createAlphaFromEmbeddedPath:", 100, {"createAlphaFromEmbeddedPath", {0}}},
      {"createAlphaFromEmbeddedPath:", 103, {"createAlphaFromEmbeddedPath", {3}}},
  };
  for (const Case& c : cases) {
    const std::optional<ODForwardCall> call = forwardCallForAction(c.action, c.tag);
    // A missing row has to end the test here, because the next lines dereference the optional.
    ASSERT_TRUE(call) << c.action;
    EXPECT_EQ(*call, c.call) << c.action;
    // The operation must also be known to isForwardOperation, so a row added to one side and not
    // to the other shows up here.
    EXPECT_TRUE(isForwardOperation(call->operation)) << call->operation;
  }
  // Every row is one of the cases, so none goes untested.
  for (const ODForwardRow& row : imageForwardRows())
    EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) {
      // The string_view makes this a comparison of characters; two literals with equal text need
      // not share an address.
      return std::string_view(c.action) == row.action;
    })) << row.action;
  // The embedded-path submenu's own item names no path; an unknown action is no row.
  EXPECT_FALSE(forwardCallForAction("createAlphaFromEmbeddedPath:", 0));
  EXPECT_FALSE(forwardCallForAction("noSuchCommand:", 0));
}

TEST(ImageWindowForwards, ComplementaryColourTurnsTheHueByAHalf) {
  // Builds the test colour from a hue in 0 to 1. Hue 0.75 gives h6 = 4.5, so sector 4 with part
  // 0.5: red 32768, green 0, blue 65535.
  const auto hueColour = [](double hue) {
    // Full saturation and brightness.
    const double h6 = hue * 6;
    const int sector = int(std::floor(h6));
    const double part = h6 - sector;
    const auto u = [](double v) { return UInt16(std::lround(v * 65535)); };
    // The remainder lets a hue of exactly 1 (sector 6) wrap round to the red of sector 0.
    switch (sector % 6) {
      case 0: return RGBColor{u(1), u(part), 0};
      case 1: return RGBColor{u(1 - part), u(1), 0};
      case 2: return RGBColor{0, u(1), u(part)};
      case 3: return RGBColor{0, u(1 - part), u(1)};
      case 4: return RGBColor{u(part), 0, u(1)};
      default: return RGBColor{u(1), 0, u(1 - part)};
    }
  };
  struct Case {
    double hue, complement;
  };
  // Half a turn is added and whole turns are dropped: 0.75 + 0.5 = 1.25 becomes 0.25, and 0.5 +
  // 0.5 = 1 has to come back as 0, not as 1.
  for (const Case c : {Case{0.75, 0.25}, Case{0.5, 0.0}, Case{0.1, 0.6}}) {
    const RGBColor out = complementaryColor(hueColour(c.hue));
    // The tolerance leaves room for the rounding of the channels to 16-bit steps, which shifts the
    // hue slightly.
    EXPECT_NEAR(hueOfColor(out), c.complement, 1e-4) << c.hue;
    // Each input colour has one channel at 65535, so the largest channel of the result must still
    // be 65535.
    EXPECT_EQ(std::max({out.red, out.green, out.blue}), 65535) << "brightness kept";
  }
  // Grey has no hue: it stays as it is.
  const RGBColor grey{30000, 30000, 30000};
  const RGBColor same = complementaryColor(grey);
  EXPECT_EQ(same.red, grey.red);
  EXPECT_EQ(same.blue, grey.blue);
}

TEST(ImageWindowClipboard, HTMLTagWritesTheChosenAttributesEscaped) {
  struct Case {
    ODHTMLCopyOptions options;
    const char* name;
    const char* tag;
  };
  // The number after the path prefix picks the alignment: 3 and 11 write an align attribute, while
  // 2 and 12, just outside them, write none. A border of 0 is written once its flag is true. The
  // last two values are hspace and vspace, which appear when positive, so 0 and -1 leave them out.
  const Case cases[] = {
      {{"", 2}, "a.png", "<img src=\"a.png\" width=\"40\" height=\"30\" />"},
      {{"", 12}, "a.png", "<img src=\"a.png\" width=\"40\" height=\"30\" />"},
      {{"", 3}, "a.png", "<img src=\"a.png\" width=\"40\" height=\"30\" align=\"top\" />"},
      {{"", 11}, "a.png", "<img src=\"a.png\" width=\"40\" height=\"30\" align=\"absbottom\" />"},
      {{"", 0, true, 0}, "a.png", "<img src=\"a.png\" width=\"40\" height=\"30\" border=\"0\" />"},
      {{"img/", 0, false, 0, 4, 5}, "a.png",
       "<img src=\"img/a.png\" width=\"40\" height=\"30\" hspace=\"4\" vspace=\"5\" />"},
      {{"", 0, false, 0, 0, -1}, "a.png", "<img src=\"a.png\" width=\"40\" height=\"30\" />"},
      // A file name cannot end the attribute or open a tag.
      {{"", 0}, "a\"b<c>&d.png", "<img src=\"a&quot;b&lt;c&gt;&amp;d.png\" width=\"40\" height=\"30\" />"},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlImageTag(c.name, 40, 30, c.options), c.tag);
}

TEST(ImageWindowClipboard, PlacementArithmetic) {
  // The image is centred on the mouse and kept on whole pixels: half of 101 is 50.5, yet the
  // expected x is 150 and not 149.5; likewise y is 75 and not 74.5.
  const CGPoint p = pastePointForMouse(CGPointMake(200, 100), 101, 51);
  EXPECT_EQ(p.x, 150);
  EXPECT_EQ(p.y, 75);
  // Images under two pixels give no negative range for the position dialog.
  EXPECT_EQ(largestPasteOffset(1), 0);
  EXPECT_EQ(largestPasteOffset(2), 0);
  // The range is the size less two pixels, here 10 - 2 = 8, and it stops at 0 for smaller sizes.
  EXPECT_EQ(largestPasteOffset(10), 8);
  // The crop's edges from the top-left become a bottom-up rectangle.
  const CGRect r = unappliedCropRect(10, 20, 110, 70, 100);
  EXPECT_EQ(r.origin.x, 10);
  EXPECT_EQ(r.origin.y, 30);
  EXPECT_EQ(r.size.width, 100);
  EXPECT_EQ(r.size.height, 50);
}

TEST(ImageWindowSizeCommands, CanvasChangeShiftsTheTextsByTheAnchor) {
  struct Case {
    std::int64_t position, dw, dh, x, y;
  };
  // Positions 0 to 8 run row by row through a 3 x 3 grid. The column takes none, half or all of
  // dw, and the row does the same with dh. Position 5 is the last column of the middle row, so -3,
  // -3 gives x = -3 and y = -3 / 2 = -1. Positions 9 and -1 lie outside the grid and shift
  // nothing.
  const Case cases[] = {
      {4, 51, 1, 25, 0}, {8, 51, 1, 51, 1}, {0, 51, 1, 0, 0}, {2, 51, 1, 51, 0}, {6, 51, 1, 0, 1},
      {4, -1, -1, 0, 0},  // -1 / 2 truncates to 0
      {5, -3, -3, -3, -1}, {9, 51, 1, 0, 0}, {-1, 51, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -7, so a shift that was left unwritten, for example at position 9, fails the
    // comparison instead of passing as 0.
    std::int64_t x = -7, y = -7;
    canvasTextShift(c.position, c.dw, c.dh, &x, &y);
    EXPECT_EQ(x, c.x) << c.position;
    EXPECT_EQ(y, c.y) << c.position;
  }
}

TEST(ImageWindowSizeCommands, LastValuesTargetSize) {
  struct Case {
    ODScaleLastValues last;
    double width, height;
  };
  // The picture is 400 x 200. Items 0 and 1 let the width lead, in pixels and in percent; items 2
  // and 3 do the same for the height. With the last flag set, the other side follows the
  // proportions: item 3 at 25 percent gives a height of 50 and so a width of 100. Without it both
  // sides use their own values, so item 1 gives 200 x 50.
  const Case cases[] = {
      {{1, 50, 25, 0, 0, false}, 200, 50},
      {{1, 50, 25, 0, 0, true}, 200, 100},
      {{3, 0, 25, 640, 480, false}, 640, 480},  // no width percentage: the pixels
      {{3, 50, 25, 0, 0, true}, 100, 50},
      {{0, 0, 0, 300, 7, true}, 300, 150},
      {{2, 0, 0, 7, 100, true}, 200, 100},
      // Stored sizes below a pixel give one pixel, as the scale dialog holds them.
      {{0, 0, 0, 0, 0, false}, 1, 1},
      {{1, 0.1, 0.1, 0, 0, false}, 1, 1},
  };
  for (const Case& c : cases) {
    const CGSize size = scaleWithLastValuesDimensions(c.last, 400, 200);
    EXPECT_DOUBLE_EQ(size.width, c.width) << c.last.item;
    EXPECT_DOUBLE_EQ(size.height, c.height) << c.last.item;
  }
}

TEST(ImageWindowSizeCommands, CropPresetsPassTheirRatio) {
  // Starting from -1 shows that the preset without a whole-number ratio really writes 0 and 0,
  // rather than leaving the variables alone.
  std::int32_t a = -1, b = -1;
  ASSERT_TRUE(cropPresetForAction("pictureSizeCrop1xSqrt2:", &a, &b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  ASSERT_TRUE(cropPresetForAction("pictureSizeCrop10x15:", &a, &b));
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 15);
  // An action that merely looks like a preset is refused; the caller must test the result before
  // using the two numbers.
  EXPECT_FALSE(cropPresetForAction("pictureSizeCrop2x2:", &a, &b));
}

// Covers both accepted forms, an executable file and a desktop entry whose Exec line names a
// program that can be found, and then the near misses of each.
TEST(ImageWindowForwards, ExternalEditorMustBeAnExistingProgramOrDesktopEntry) {
  test::TestFolder folder;
  const std::string program = folder.path + "/editor";
  const std::string text = folder.path + "/notes.txt";
  const std::string entry = folder.path + "/editor.desktop";
  const std::string onPath = folder.path + "/sh.desktop";
  const std::string quoted = folder.path + "/quoted.desktop";
  const std::string ghost = folder.path + "/ghost.desktop";
  const std::string noExec = folder.path + "/none.desktop";
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before their mode is set and before they are checked. The text file gets no execute permission
  // and thereby serves as the plain document.
  for (const std::string& p : {program, text}) std::ofstream(p) << "x";
  ::chmod(program.c_str(), 0755);
  std::ofstream(entry) << "[Desktop Entry]\nName=Editor\nExec=" << program << " %f\n";
  // A bare name in an Exec line is looked up on the PATH, so this case relies on sh being there.
  std::ofstream(onPath) << "[Desktop Entry]\nName=Shell\nExec=sh %f\n";
  std::ofstream(quoted) << "[Desktop Entry]\nExec=\"" << program << "\" %f\n";
  // Only the Exec line of the [Desktop Entry] group may count. If the later action group were read
  // too, its sh would make this entry look startable.
  std::ofstream(ghost) << "[Desktop Entry]\nName=Ghost\nExec=/no/such-editor %f\n[Desktop Action a]\nExec=sh\n";
  std::ofstream(noExec) << "[Desktop Entry]\nName=None\n";
  EXPECT_TRUE(isStartableEditor(program));
  EXPECT_TRUE(isStartableEditor(entry));
  EXPECT_TRUE(isStartableEditor(onPath));
  EXPECT_TRUE(isStartableEditor(quoted));
  EXPECT_FALSE(isStartableEditor(ghost));
  // The program is still reported without its %f argument when it does not exist.
  EXPECT_EQ(editorProgram(ghost), "/no/such-editor");
  EXPECT_FALSE(isStartableEditor(noExec));
  EXPECT_FALSE(isStartableEditor(text));
  EXPECT_FALSE(isStartableEditor(folder.path + "/missing"));
  // A folder normally carries execute permission as well, so that permission alone must not be
  // enough.
  EXPECT_FALSE(isStartableEditor(folder.path));
  // Given directly, a bare name is refused, although the same form is accepted inside an Exec
  // line; a whole command line is refused too.
  EXPECT_FALSE(isStartableEditor("editor"));
  EXPECT_FALSE(isStartableEditor("/bin/sh -c 'rm x'"));
}

TEST(ImageWindowForwards, EditorsAreTheDesktopEntriesForTIFF) {
  test::TestFolder user, system;
  // Writes one entry below the folder's applications subfolder, which is where imageEditorEntries
  // looks.
  const auto entry = [](const std::string& folder, const std::string& file, const std::string& body) {
    std::filesystem::create_directories(folder + "/applications");
    std::ofstream(folder + "/applications/" + file) << body;
  };
  // The same file name exists in both folders. The folder listed first wins, so Paint is expected
  // and Old Paint is hidden.
  entry(user.path, "paint.desktop", "[Desktop Entry]\nName=Paint\nMimeType=image/png;image/tiff;\n");
  entry(system.path, "paint.desktop", "[Desktop Entry]\nName=Old Paint\nMimeType=image/tiff;\n");
  // The type list here has no closing semicolon and must still match.
  entry(system.path, "draw.desktop", "[Desktop Entry]\nName=Draw\nMimeType=image/tiff\n");
  // image/tiff-fx begins with the wanted type; whole list items have to be compared, not prefixes.
  entry(system.path, "text.desktop", "[Desktop Entry]\nName=Text\nMimeType=text/plain;image/tiff-fx;\n");
  entry(system.path, "ghost.desktop", "[Desktop Entry]\nName=Ghost\nMimeType=image/tiff;\nNoDisplay=true\n");
  entry(system.path, "action.desktop",
        "[Desktop Entry]\nName=Act\n[Desktop Action x]\nMimeType=image/tiff;\n");
  // The last folder does not exist and has to be passed over without an error.
  const std::vector<ODImageEditorEntry> found = imageEditorEntries({user.path, system.path, user.path + "/none"});
  ASSERT_EQ(found.size(), 2u);
  // Draw comes before Paint although its folder is searched second: the result is ordered by name,
  // not by folder.
  EXPECT_EQ(found[0].name, "Draw");
  EXPECT_EQ(found[1].name, "Paint");
  EXPECT_EQ(found[1].path, user.path + "/applications/paint.desktop");
}

// The stamp's box by its corner on a 1000 x 800 picture, for a text measured 100 x 20
// (the box one pixel wider), and a text of at most one pixel (a 2-pixel box).
TEST(DateStamp, TheBoxSitsAtItsCornersOffsets) {
  struct Case {
    std::int64_t position;
    double measured;
    CGRect box;
  };
  // Positions 2 and 3 measure from the right edge, 1000 - 10 - 101 = 889, and positions 0 and 2
  // from the far end of the height, 800 - 10 - 20 = 770. Position 7 is no corner and puts the box
  // at 0, 0 without the offsets. The narrow text gives 1000 - 10 - 2 = 988.
  const Case cases[] = {
      {0, 100, CGRectMake(10, 770, 101, 20)},  {1, 100, CGRectMake(10, 10, 101, 20)},
      {2, 100, CGRectMake(889, 770, 101, 20)}, {3, 100, CGRectMake(889, 10, 101, 20)},
      {7, 100, CGRectMake(0, 0, 101, 20)},     {3, 1, CGRectMake(988, 10, 2, 20)},
  };
  for (const Case& c : cases) {
    const CGRect r = dateStampRect(c.position, 10, 10, 1000, 800, c.measured, 20);
    // Comparing the four numbers as one vector prints the whole box when a case fails.
    EXPECT_EQ((std::vector<double>{r.origin.x, r.origin.y, r.size.width, r.size.height}),
              (std::vector<double>{c.box.origin.x, c.box.origin.y, c.box.size.width, c.box.size.height}))
        << "position " << c.position;
  }
  // A point is 1/72 inch, so the size in pixels is 12 * 300 / 72 = 50; at 72 dpi the two are
  // equal.
  EXPECT_DOUBLE_EQ(dateStampFontSize(12, 300), 50) << "12 points on a 300 dpi print";
  EXPECT_DOUBLE_EQ(dateStampFontSize(12, 72), 12);
}

}  // namespace
}  // namespace od
