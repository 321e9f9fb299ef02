/*
 * Runs the document entries for turning, borders, trimming, redo and the desktop picture, with the
 * geometry and tool-state entries beside them, on small documents built in memory, and checks the
 * pixels, record fields and preferences they leave. A test sets the preferences an entry reads
 * before calling it, since entries such as addDocBorder take no size or kind as arguments. The
 * turns are compared with ImageMagick's result for the same pixels, the other results with numbers
 * written in the tests. Pixels are read with rows counted from the top, while selection rectangles
 * count y from the bottom, so tests using both convert between them.
 */
#include "Backend/Shared/Entries/TurnEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include <cstring>
#include <algorithm>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"
#include "Backend/Utils/HostServices.h"

namespace od {
namespace {

using namespace testsupport;

/// The pixels of a 32-bit context as R, G, B bytes, rows from the top.
std::vector<std::uint8_t> rgbBytes(CGContextRef c) {
  // Three bytes a pixel, without padding or alpha, is also the layout of the raw files from
  // Pillow's tobytes and ImageMagick's "rgb:", so the vectors can be compared directly. A 7 by 5
  // picture gives 105 bytes.
  std::vector<std::uint8_t> out;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
    for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x) {
      const auto p = rgbAt(c, x, y);
      out.insert(out.end(), p.begin(), p.end());
    }
  return out;
}

class TurnEntries : public CoreFixture {};

// The sides 7 and 5 differ so that a quarter turn has to swap them, and the random pixels leave no
// symmetry that could hide a wrong direction.
TEST_F(TurnEntries, TurnsAndMirrorsMatchImageMagick) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder scratch;
  // The script writes the same pixels twice: a PNG for ImageMagick to turn and raw bytes to build
  // the document from. The fixed seed gives the same picture on every run.
  ASSERT_TRUE(test::runPython(scratch.path(),
                              "import random, sys\nfrom PIL import Image\nrandom.seed(7)\n"
                              "im = Image.new('RGB', (7, 5))\n"
                              "im.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(35)])\n"
                              "im.save(sys.argv[1] + '/in.png')\nopen(sys.argv[1] + '/in.rgb', 'wb').write(im.tobytes())\n",
                              scratch.path()));
  const std::vector<std::uint8_t> source = test::readFileBytes(scratch.file("in.rgb"));
  ASSERT_EQ(source.size(), 7u * 5 * 3);
  struct Case {
    const char* magick;
    std::function<void(ODBContextManager*, ODDocumentData*)> entry;
  };
  // ImageMagick counts positive angles clockwise; its -flop swaps left and right, its -flip top
  // and bottom.
  const Case cases[] = {
      {"-rotate 90", [](auto* c, auto* d) { rotateDocClockwise(c, d); }},
      {"-rotate -90", [](auto* c, auto* d) { rotateDocCounterclockwise(c, d); }},
      {"-rotate 180", [](auto* c, auto* d) { rotateDocHalfTurn(c, d); }},
      {"-flop", [](auto* c, auto* d) { mirrorDocHorizontally(c, d); }},
      {"-flip", [](auto* c, auto* d) { mirrorDocVertically(c, d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magick);
    // The entries change the document in place, so each case starts from a new one. The raw offset
    // is (y * 7 + x) * 3: pixel (2, 1) starts at byte 27.
    Doc d = newDocument(rgbContext(7, 5, [&](std::size_t x, std::size_t y) {
      const std::uint8_t* p = &source[(y * 7 + x) * 3];
      return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
    }));
    c.entry(context, d.get());
    ASSERT_TRUE(test::runCommand("convert " + scratch.file("in.png") + " " + c.magick + " -depth 8 rgb:" +
                                 scratch.file("out.rgb")));
    // The turned 5 by 7 picture has 105 bytes like the 7 by 5 source, so the vector's length
    // cannot reveal a missing turn; the order of the bytes does.
    EXPECT_EQ(rgbBytes(getCurrentImageContext(d.get())), test::readFileBytes(scratch.file("out.rgb")));
  }
}

TEST_F(TurnEntries, BordersAroundThePictureGrowItByKind) {
  struct Case {
    SInt32 kind;
    SInt64 width, height;
  };
  // With size 10 on a 100 by 80 picture, kind 2 adds 5 on each side (110 by 90), kind 1 adds 10 on
  // each side (120 by 100) and kind 0 draws inside the unchanged size.
  for (const Case c : {Case{2, 110, 90}, Case{1, 120, 100}, Case{0, 100, 80}}) {
    setParamBorderSize(params, 10);
    setParamBorderKind(params, c.kind);
    Doc d = newDocument(solidContext(100, 80, 255, 255, 255));
    // RGBColor components have 16 bits: 65535 here is read back as 255 in the 8-bit picture.
    d.rec()->VFarbe = RGBColor{65535, 0, 0};
    addDocBorder(context, d.get());
    EXPECT_EQ(d.rec()->Breite, c.width) << c.kind;
    EXPECT_EQ(d.rec()->Hoehe, c.height) << c.kind;
    CGContextRef image = getCurrentImageContext(d.get());
    // This one is an ASSERT because the last check below addresses a pixel by c.width.
    ASSERT_EQ(SInt64(CGBitmapContextGetWidth(image)), c.width);
    // A 10-pixel line along the new edge, nothing inside it.
    EXPECT_EQ(rgbAt(image, 0, 0), (std::array<std::uint8_t, 3>{255, 0, 0})) << c.kind;
    // Row 40 lies well between the top and bottom lines for all three heights, so only the left
    // line, columns 0 to 9, can colour it.
    EXPECT_EQ(rgbAt(image, 9, 40), (std::array<std::uint8_t, 3>{255, 0, 0})) << c.kind;
    EXPECT_EQ(rgbAt(image, 10, 40), (std::array<std::uint8_t, 3>{255, 255, 255})) << c.kind;
    // The right line starts at c.width - 10, column 100 of 110, and meets the bottom line in the
    // last row.
    EXPECT_EQ(rgbAt(image, std::size_t(c.width) - 10, std::size_t(c.height) - 1), (std::array<std::uint8_t, 3>{255, 0, 0}));
  }
}

TEST_F(TurnEntries, BorderOutsideASelectionLiesAroundIt) {
  auto selection = ODSelectionRegion::initEmptyWithSize(CGSize{100, 100});
  selection->addRect(CGRectMake(10, 10, 50, 50));
  // Kind 1 grows the rectangle by half the size, 2 on each side: the origin goes from 10 to 8 and
  // the side from 50 to 54.
  const CGRect outside = computeBorderSelection(*selection, 1, 4)->bounds();
  EXPECT_EQ(outside.origin.x, 8);
  EXPECT_EQ(outside.origin.y, 8);
  EXPECT_EQ(outside.size.width, 54);
  EXPECT_EQ(outside.size.height, 54);

  setParamBorderSize(params, 4);
  setParamBorderKind(params, 1);
  Doc d = newDocument(solidContext(100, 100, 255, 255, 255));
  d.rec()->VFarbe = RGBColor{0, 0, 65535};
  // The selection must exist before addDocBorder runs; without one the border goes around the
  // picture and enlarges it, as in the test above.
  addRectToSelection(context, d.get(), CGRectMake(10, 10, 50, 50));
  addDocBorder(context, d.get());
  CGContextRef image = getCurrentImageContext(d.get());
  // The line of width 4 along (8, 8, 54, 54) covers x 6 to 9 and 60 to 63 (y from the bottom).
  const std::array<std::uint8_t, 3> blue{0, 0, 255}, white{255, 255, 255};
  // 99 - 30 turns y = 30 from the bottom into row 69 from the top. That height is between the
  // horizontal lines, so going along the row crosses only the two vertical ones.
  EXPECT_EQ(rgbAt(image, 5, 99 - 30), white);
  EXPECT_EQ(rgbAt(image, 6, 99 - 30), blue);
  EXPECT_EQ(rgbAt(image, 9, 99 - 30), blue);
  EXPECT_EQ(rgbAt(image, 10, 99 - 30), white);
  EXPECT_EQ(rgbAt(image, 63, 99 - 30), blue);
  EXPECT_EQ(rgbAt(image, 64, 99 - 30), white);
}

TEST_F(TurnEntries, SmartTrimWithoutMarginsAnswersZeroAndLeavesTheDocumentUnedited) {
  // A picture of its own pixels, alone and with an opaque alpha channel (inverted: 0).
  for (const bool withAlpha : {false, true}) {
    // Stays empty in the first pass, which gives newDocument no alpha channel.
    ContextPtr alpha;
    if (withAlpha) {
      alpha = ContextPtr(ODQCreateBitmapContextForColorModel(20, 10, 8, kODQModelGray, false));
      std::memset(CGBitmapContextGetData(alpha.get()), 0, ODQGetBitmapContextDataSize(alpha.get()));
    }
    Doc d = newDocument(filledContext(20, 10, 32, false, 1), alpha);
    d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
    // Cleared after the setup, so that a set flag at the end could only come from smartTrimDoc.
    d.rec()->Geaendert = 0;
    const std::uint64_t before = documentHash(d.get());
    const CGRect trimmed = smartTrimDoc(context, d.get());
    EXPECT_EQ(trimmed.size.width, 0) << withAlpha;
    // A trim that finds nothing to cut must leave no trace: the same document hash, no undo step
    // and no changed flag.
    EXPECT_EQ(documentHash(d.get()), before) << withAlpha;
    EXPECT_FALSE(d.bridge->undo.canUndo()) << withAlpha;
    EXPECT_EQ(d.rec()->Geaendert, 0) << withAlpha;
  }
}

TEST_F(TurnEntries, PictureContentSelection) {
  // The black square covers columns and rows 5 to 14 of 20 and so has 5 white pixels on every
  // side. Its origin is (5, 5) whether y is counted from the top or the bottom.
  Doc d = newDocument(rgbContext(20, 20, [](std::size_t x, std::size_t y) {
    const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
    return inside ? std::array<std::uint8_t, 3>{0, 0, 0} : std::array<std::uint8_t, 3>{255, 255, 255};
  }));
  // White as HFarbe matches the surroundings of the square.
  d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
  bool changed = true;
  selectPictureContentRect(context, d.get(), true, 0, 1, 1, 1, 1, &changed, true);
  EXPECT_TRUE(changed);
  // Selecting the content also switches the record's current tool to 3.
  EXPECT_EQ(d.rec()->Werkzeug, 3);
  CGRect bounds = getSelectionBounds(d.get());
  EXPECT_EQ(bounds.origin.x, 5);
  EXPECT_EQ(bounds.origin.y, 5);
  EXPECT_EQ(bounds.size.width, 10);
  // A selection that already fits the content stays as it is.
  selectPictureContentRect(context, d.get(), true, 0, 1, 1, 1, 1, &changed, true);
  // changed still held true from the first call, so the second call must have written false
  // itself.
  EXPECT_FALSE(changed);
  bounds = getSelectionBounds(d.get());
  EXPECT_EQ(bounds.size.width, 10);
  EXPECT_EQ(bounds.size.height, 10);
}

// The picture is two pixels, red 0 on the left and 100 on the right, so a half turn shows as 100
// in the left pixel.
TEST_F(TurnEntries, HalfTurnOfAnAnimationTurnsFramesOnlyWhenAsked) {
  for (const bool allFrames : {false, true}) {
    // The preference has to be in place before rotateDocHalfTurn, which takes no argument for it.
    defaults->setBool(allFrames, "ODRotateAllFramesOfAnimations");
    Doc d = newDocument(rgbContext(2, 1, [](std::size_t x, std::size_t) {
      return std::array<std::uint8_t, 3>{std::uint8_t(x * 100), 0, 0};
    }));
    // The frame is made before the turn and holds the unturned pixels; without the preference its
    // left pixel therefore stays 0 while the document's own becomes 100.
    ASSERT_TRUE(makeGIFAnimationFromDocument(context, d.get()));
    CGContextRef frame = getFilmFrameContext(d.get(), 0);
    ASSERT_TRUE(frame);
    rotateDocHalfTurn(context, d.get());
    EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 0, 0)[0], 100);
    EXPECT_EQ(rgbAt(getFilmFrameContext(d.get(), 0), 0, 0)[0], allFrames ? 100 : 0) << allFrames;
  }
}

TEST_F(TurnEntries, RedoStateOfALayerThatIsGoneIsRefused) {
  Doc d = newDocument(filledContext(4, 4, 32, false, 1));
  ODUndoStateObject saved, redo;
  ASSERT_TRUE(saveUndoState(context, d.get(), &saved, 11, kUndoPixels));
  // With the saved layer still in the document, the redo state can be taken.
  EXPECT_TRUE(saveDocStateForRedo(context, d.get(), &redo, &saved));
  ODUndoStateObject other;
  // The document has a single layer, so a current layer of 5 names none in its list.
  saved.undoData()->undoCurrentLayer = 5;
  EXPECT_FALSE(saveDocStateForRedo(context, d.get(), &other, &saved));
  // A completed save would have copied the action code 11 from saved; the 0 shows that the refused
  // state was left as it was created.
  EXPECT_EQ(other.undoData()->undoActionCode, 0);
}

// The picture is written opaque at the document's size into the Pictures folder's
// "Ordalith Desktop Pictures" and handed to the desktop; the same picture again goes
// under its second name, so the desktop sees a new file, and the next time under the
// plain name again: one copy a picture. A desktop that takes nothing is a failure with
// its reason.
TEST_F(TurnEntries, DesktopPictureIsWrittenThenHandedToTheDesktop) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const test::OwnUserFolders folders;
  std::vector<std::string> set;
  bool accepts = true;
  HostServices host;
  // Stands in for the desktop: it keeps each address it takes, or gives a reason when accepts is
  // false. accepts is captured by reference, so the test can switch to refusal later without
  // installing new services.
  host.setDesktopPicture = [&](const std::string& uri, std::string* reason) {
    if (accepts) set.push_back(uri);
    else *reason = "No desktop took it.";
    return accepts;
  };
  // Answers the last address taken, or an empty string before the first. The choice between the
  // two file names depends on this: while "Beach.png" is shown the next file is "Beach 1.png", and
  // the other way round.
  host.currentDesktopPicture = [&] { return set.empty() ? std::string() : set.back(); };
  installHostServices(host);
  // Starts at a value other than 0, so that the 0 checked after the loop must come from the entry.
  context->stdUserDefaults()->setInteger(3, "ODSavePNGFilter");
  // The second context gives the layer an alpha channel; otherwise the check for an opaque file
  // would prove nothing.
  Doc d = newDocument(filledContext(9, 5, 32, false, 1), filledContext(9, 5, 8, true, 2));
  const std::string folder = folders.home() + "/Pictures/Ordalith Desktop Pictures";
  const std::string names[] = {"Beach.png", "Beach 1.png", "Beach.png", "Beach 1.png"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(setImageAsDesktopPicture(context, d.get(), "Beach.jpg"));
    // One copy of the picture, whatever the number of uses.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::string uri = "file://" + folder + "/" + name;
    // Spaces are written as %20 in a file address. The folder name holds two and "Beach 1.png" one
    // more. The search can go on from the same position because the replacement contains no space.
    for (std::size_t at = uri.find(' '); at != std::string::npos; at = uri.find(' ', at)) uri.replace(at, 1, "%20");
    EXPECT_EQ(set.back(), uri);
    // Pillow reports the mode RGB, not RGBA, for a PNG without alpha; the newline at the end comes
    // from print.
    EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                   "print(im.size, im.mode)\" " + test::shellQuoted(folder + "/" + name)),
              "(9, 5) RGB\n");
  }
  EXPECT_EQ(context->stdUserDefaults()->integerForKey("ODSavePNGFilter"), 0);
  // The layer keeps its transparency.
  EXPECT_TRUE(getCurrentAlphaContext(d.get()));
  // The desktop now shows "Beach 1.png", so the refused attempt is the one that would use
  // "Beach.png".
  accepts = false;
  EXPECT_FALSE(setImageAsDesktopPicture(context, d.get(), "Beach.jpg"));
  EXPECT_EQ(context->scriptResultStr, "The desktop picture could not be set. No desktop took it.");
  // A picture the desktop did not take leaves no copy: only the one it shows stays.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"Beach 1.png"});
  // The installed functions refer to locals of this test, so they are taken out before those
  // locals end.
  resetHostServices();
}

// The desktop picture's name is the document's without its extension; no name is Untitled.
TEST_F(TurnEntries, DesktopPictureFileNames) {
  // Only the last extension is replaced, so "a.b.tiff" keeps "a.b". Folder parts are dropped,
  // which keeps the file inside the pictures folder, and the leading dot of ".profile" does not
  // count as the start of an extension.
  const std::pair<const char*, const char*> cases[] = {
      {"Holiday.jpg", "Holiday.png"}, {"Scan", "Scan.png"}, {"", "Untitled.png"}, {"a.b.tiff", "a.b.png"},
      {"../../.profile", ".profile.png"}};
  for (const auto& [name, file] : cases) EXPECT_EQ(desktopPictureFileName(name), file) << name;
}

// ---- Geometry -------------------------------------------------------------------------

TEST_F(TurnEntries, AspectCropAndRotationAngle) {
  Doc d = newDocument(filledContext(3000, 2000, 8, true, 1));
  d.rec()->BitsProPixel = 8;
  // The height stays 2000 and the width is cut from 3000 to 2828, about 1.414 times the height.
  cropDocToAspectRatio(context, d.get(), 0, 0, false);
  EXPECT_EQ(d.rec()->Breite, 2828);
  EXPECT_EQ(d.rec()->Hoehe, 2000);
  // The fixed-point form has 16 fraction bits: 0.5 * 65536 = 32768 = 0x8000.
  EXPECT_EQ(rotationAngleToFixed(0.5), 0x8000);
  Doc turned = newDocument(filledContext(10, 10, 32, false, 1));
  rotateDocByAngle(context, turned.get(), 0.5);
  EXPECT_EQ(getParamRotationAngle(params), 0.5);
}

// The points are stored in the record and the preferences, and the picture is unskewed
// from the quadrilateral they mark; fewer than four points leave the pixels unchanged.
TEST_F(TurnEntries, UnskewStoresItsPointsAndUnskewsThePicture) {
  Doc d = newDocument(filledContext(40, 30, 32, false, 1));
  const std::uint64_t before = documentHash(d.get());
  const CGPoint quad[4] = {{4, 3}, {34, 6}, {37, 27}, {2, 25}};
  // Eleven elements, those after the fourth being zero, so that the call with a count of 11 stays
  // within the array.
  const CGPoint line[11] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  std::vector<int> reported;
  const UnskewCallback callback = [&](int percent, void*) { reported.push_back(percent); };
  // Three points mark no quadrilateral.
  EXPECT_FALSE(unskewDocWithPoints(context, d.get(), line, 3, callback, nullptr));
  // The callback gets 255 last even when nothing is unskewed, so a caller can take it as the end
  // in either case.
  EXPECT_EQ(reported.back(), 255);
  EXPECT_EQ(d.rec()->SonderPktAnz, 3);
  // The third point, (5, 6), is kept with x in h and y in v.
  EXPECT_EQ(d.rec()->SonderArr[2].h, 5);
  EXPECT_EQ(d.rec()->SonderArr[2].v, 6);
  double stored[8] = {};
  getParamLastUnskewPoints(params, stored);
  // The preferences hold x and y in turn, point i at 2 * i and 2 * i + 1, so the third point is at
  // 4 and 5.
  EXPECT_EQ(stored[4], 5);
  EXPECT_EQ(stored[5], 6);
  EXPECT_EQ(documentHash(d.get()), before);
  // Eleven points would be written past the record's ten.
  EXPECT_FALSE(unskewDocWithPoints(context, d.get(), line, 11, callback, nullptr));
  // The count is still 3 from the call before: the refusal comes before anything is stored.
  EXPECT_EQ(d.rec()->SonderPktAnz, 3);

  // Emptied so that the count of 255 below covers this run alone; it must be reported exactly
  // once.
  reported.clear();
  ASSERT_TRUE(unskewDocWithPoints(context, d.get(), quad, 4, callback, nullptr));
  EXPECT_NE(documentHash(d.get()), before);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 255);
  EXPECT_EQ(std::count(reported.begin(), reported.end(), 255), 1);
  EXPECT_EQ(d.rec()->SonderArr[2].h, 37);
  EXPECT_EQ(d.rec()->SonderArr[2].v, 27);
}

TEST_F(TurnEntries, CaliperModeIsKeptForNewDocuments) {
  Doc d = newDocument(filledContext(4, 4, 32, false, 1));
  // The mode goes into the document and into the defaults.
  setCaliperRuleMode(context, d.get(), 3);
  EXPECT_EQ(getCaliperRuleMode(d.get()), 3);
  EXPECT_EQ(defaults->integerForKey(kCaliperRulerModeKey), 3);
}

// ---- Tool state -------------------------------------------------------------------------

TEST_F(TurnEntries, ToolStateAndPalette) {
  Doc d = newDocument(filledContext(4, 4, 32, false, 1));
  // Sonderfunktion is an on/off flag: kind 7 gives 1, not 7, and kind 0 clears it.
  setDocSpecialToolKind(d.get(), 7);
  EXPECT_EQ(d.rec()->Sonderfunktion, 1);
  setDocSpecialToolKind(d.get(), 0);
  EXPECT_EQ(d.rec()->Sonderfunktion, 0);
  setDocCurrentTool(context, d.get(), 12);
  EXPECT_EQ(getParamLastTool(params), 12);

  // An all-black palette counts as not valid; a single white entry is enough to change that.
  RGBColor black[256] = {};
  setDocColorPalette(d.get(), black);
  EXPECT_FALSE(isDocColorPaletteValid(d.get()));
  // The getter hands out the document's own table, so writing through it changes the document.
  getDocColorPalette(d.get())[255] = RGBColor{65535, 65535, 65535};
  EXPECT_TRUE(isDocColorPaletteValid(d.get()));

  defaults->setBool(true, "ODWindowKeepColors");
  Doc other = newDocument(filledContext(4, 4, 32, false, 1));
  // Set after other was created, so other can only receive this colour through the call below,
  // which passes on both colours although it sets just the foreground.
  d.rec()->HFarbe = RGBColor{1, 2, 3};
  setDocForegroundColor(context, d.get(), RGBColor{9, 8, 7});
  EXPECT_EQ(other.rec()->VFarbe.red, 9);
  EXPECT_EQ(other.rec()->HFarbe.blue, 3);
  EXPECT_EQ(getParamLastVColor(params).green, 8);
}

TEST_F(TurnEntries, TransparentColourOfAGIFFrameAndOfTheRecord) {
  Doc gif = newDocument(filledContext(4, 4, 8, true, 1));
  ASSERT_TRUE(makeGIFAnimationFromDocument(context, gif.get()));
  // The record is told that it has four frames, with the last one current, to reach the case of a
  // frame other than the first.
  gif.rec()->FilmBilderAnz = 4;
  gif.rec()->FilmAktBild = 3;
  const RGBColor c{1, 2, 3};
  setDocTransparentColor(context, gif.get(), true, c, 5, false, false);
  EXPECT_EQ(gif.rec()->FilmPtr->BildArr[3].FrameTransparentIndex, 5);
  // The index of a later frame stays with that frame. Frame 0 below also sets the record's own
  // index, and a document without an animation sets the record's alone.
  EXPECT_EQ(gif.rec()->TransparentIndex, 0);
  gif.rec()->FilmAktBild = 0;
  setDocTransparentColor(context, gif.get(), true, c, 6, false, false);
  EXPECT_EQ(gif.rec()->FilmPtr->BildArr[0].FrameTransparentIndex, 6);
  EXPECT_EQ(gif.rec()->TransparentIndex, 6);

  Doc png = newDocument(filledContext(4, 4, 32, false, 1));
  setDocTransparentColor(context, png.get(), true, c, 7, false, false);
  EXPECT_EQ(png.rec()->TransparentIndex, 7);
}

TEST_F(TurnEntries, StampSourceBelongsToOneDocument) {
  Doc a = newDocument(filledContext(100, 50, 32, false, 1));
  Doc b = newDocument(filledContext(10, 10, 32, false, 1));
  // No source point has been set yet.
  EXPECT_FALSE(canDocStamp(a.get()));
  setDocStampSourcePoint(b.get(), CGPointMake(5, 5));
  setDocStampSourcePoint(a.get(), CGPointMake(25, 10));
  // b can still stamp after a has set its own point, but the point now belongs to a: asking for
  // b's gives x = -1.
  EXPECT_TRUE(canDocStamp(b.get()));
  EXPECT_EQ(computeStampSourcePoint(a.get()).x, 25);
  EXPECT_EQ(computeStampSourcePoint(a.get()).y, 10);
  EXPECT_EQ(computeStampSourcePoint(b.get()).x, -1);
}

TEST_F(TurnEntries, EmbeddedPathNames) {
  Doc d = newDocument(filledContext(4, 4, 32, false, 1));
  T_BildRecS* r = d.rec();
  // A Pascal string: the first byte is the length, 4, and no zero byte ends it.
  const unsigned char name[] = {4, 'C', 'l', 'i', 'p'};
  r->PathArr[0].NameHdl = NewHandle(sizeof name);
  std::memcpy(*r->PathArr[0].NameHdl, name, sizeof name);
  // One byte holding the length 0: a name that exists but is empty, which is answered like a
  // missing one.
  r->PathArr[1].NameHdl = NewHandle(1);
  **r->PathArr[1].NameHdl = 0;
  r->PathAnz = 2;
  const std::string unnamed = "path with no name";
  EXPECT_EQ(getDocEmbeddedPathName(d.get(), 0), "Clip");
  EXPECT_EQ(getDocEmbeddedPathName(d.get(), 1), unnamed);
  EXPECT_EQ(getDocEmbeddedPathName(d.get(), 2), unnamed);  // beyond PathAnz
  // Indexes far past the count and negative ones get the same fallback text.
  EXPECT_EQ(getDocEmbeddedPathName(d.get(), 500), unnamed);
  EXPECT_EQ(getDocEmbeddedPathName(d.get(), -1), unnamed);
}

}  // namespace
}  // namespace od
