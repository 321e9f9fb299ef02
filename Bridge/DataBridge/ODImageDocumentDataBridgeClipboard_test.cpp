/*
 * Checks the clipboard members of the model against results that do not come from the code under
 * test. The fixture builds a document whose pixels follow a formula, and Pillow makes the pictures
 * to paste, so both the copied pixels and the landing places can be worked out beforehand. The
 * copied forms are written to a scratch folder and read back by outside programs. The paste tests
 * run tables of cases, each with a new model but with preferences that carry over from case to
 * case. They look at the bounds left selected, the current tool, the preferences and a hash of the
 * document.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Undo/ODUndoManager.h"
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;
using Data = ODImageDocumentDataBridge::PasteboardData;

// Builds rectangle and position data independently of the model's own packing: plain doubles in
// the machine's byte order, four for a rectangle and two for a position.
Bytes pastedDoubles(std::initializer_list<double> values) {
  Bytes bytes(values.size() * sizeof(double));
  std::size_t at = 0;
  // Here at counts doubles, not bytes, so it is multiplied by the size of one.
  for (double v : values) std::memcpy(bytes.data() + (at++) * sizeof v, &v, sizeof v);
  return bytes;
}

// Text for failure messages, so that a wrong landing place shows all four numbers at once.
std::string pastedRectText(CGRect r) {
  return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
         ", " + std::to_string(r.size.height) + ")";
}

class DataBridgeClipboard : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    // Work still waiting on the main queue is dealt with first, so that it does not fall into the
    // middle of the test.
    drainMainQueue();
  }
  /// A model of a w x h picture whose pixel (x, y from the top) is (7x + 1, 11y + 2, 90).
  std::shared_ptr<ODImageDocumentDataBridge> model(std::size_t w, std::size_t h) {
    auto bridge = ODImageDocumentDataBridge::create();
    ODDocumentData* d = bridge->docData().get();
    // The casts wrap at 256, which is why the Python scripts mask with 255: at x = 37 red is 7 *
    // 37 + 1 = 260, stored as 4. Neighbouring pixels differ in both directions, so a shifted or
    // flipped copy does not match.
    auto picture = rgbContext(w, h, [](std::size_t x, std::size_t y) {
      return std::array<std::uint8_t, 3>{std::uint8_t(7 * x + 1), std::uint8_t(11 * y + 2), 90};
    });
    setImageDimensions(d, SInt64(w), SInt64(h));
    d->bildPtr()->BitsProPixel = 32;
    getLayerList(d)->front()->setImageContext(picture.get());
    // Every model gets an undo manager of its own, so the undo test can empty it without meeting
    // steps from an earlier case.
    manager = std::make_shared<ODUndoManager>();
    bridge->setUndoManager(manager);
    return bridge;
  }
  /// A w x h PNG made by Pillow.
  Bytes pillowPNG(int w, int h) {
    // The size is part of the name, so pictures of different sizes do not overwrite each other in
    // the scratch folder.
    const std::string name = scratch.file("p" + std::to_string(w) + "x" + std::to_string(h) + ".png");
    const bool made = test::runPython(scratch.path(),
                                      "import sys\nfrom PIL import Image\n"
                                      "Image.new('RGB', (int(sys.argv[1]), int(sys.argv[2])), (200, 30, 60))"
                                      ".save(sys.argv[3])\n",
                                      std::to_string(w) + " " + std::to_string(h) + " " + name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns bytes.
    EXPECT_TRUE(made);
    return test::readFileBytes(name);
  }
  // Belongs to the model made last; a further call of model replaces it.
  std::shared_ptr<ODUndoManager> manager;
  test::ScratchFolder scratch;
};

// The copied forms, read back by independent tools: Python's struct for the rectangle
// and position, Pillow for the pixels, pngcheck, tiffinfo and plistutil for the files.
TEST_F(DataBridgeClipboard, CopiedFormsReadBackByOutsideTools) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("pngcheck") && test::haveTool("tiffinfo") && test::haveTool("plistutil"),
                       "pngcheck, libtiff-tools and libplist-utils");
  // The first round copies without a selection, so the rectangle has to describe the whole 60 x 80
  // picture and no outline may appear.
  auto bridge = model(60, 80);
  Data tiff, region, rect, icc, position;
  ASSERT_TRUE(bridge->getTIFFDataFromSelection(&tiff, &region, &rect, &icc, false, &position));
  EXPECT_FALSE(region) << "no selection, no outline";
  ASSERT_TRUE(rect);
  ASSERT_TRUE(test::writeFileBytes(scratch.file("whole.rect"), *rect));

  // The second round selects 30 x 40 at (10, 20), counted from the bottom left. Width, height, x
  // and y all differ, so values that change places are noticed.
  bridge->makeSelectionWithRect({{10, 20}, {30, 40}}, 0, false);
  Data selTIFF, selRegion, selRect, selICC, selPosition, png;
  ASSERT_TRUE(bridge->getTIFFDataFromSelection(&selTIFF, &selRegion, &selRect, &selICC, false, &selPosition));
  // The PNG variant has its own set of outputs, so it cannot pass on what the plain call left
  // behind.
  Data pngTIFF, pngRegion, pngRect, pngICC, pngPosition;
  ASSERT_TRUE(bridge->getTIFFDataFromSelectionAndPNG(&pngTIFF, &pngRegion, &pngRect, &pngICC, &png, false,
                                                     &pngPosition));
  // Every form written below is dereferenced, so a missing one must stop the test here. The
  // profiles are not asked for.
  ASSERT_TRUE(selTIFF && selRegion && selRect && selPosition && png);
  for (const auto& [name, data] : {std::pair{"sel.tif", selTIFF}, {"sel.region", selRegion}, {"sel.rect", selRect},
                                   {"sel.pos", selPosition}, {"sel.png", png}})
    ASSERT_TRUE(test::writeFileBytes(scratch.file(name), *data)) << name;

  EXPECT_TRUE(test::runCommand("pngcheck " + scratch.file("sel.png")));
  const std::string tiffInfo = test::captureCommand("tiffinfo " + scratch.file("sel.tif"));
  // The TIFF must be stored uncompressed, which Pillow alone would not show, as it reads
  // compressed files just as well.
  EXPECT_NE(tiffInfo.find("Compression Scheme: None"), std::string::npos) << tiffInfo;
  bool plistRead = false;
  const std::string plist =
      test::captureCommand("plistutil -i " + scratch.file("sel.region") + " -o -", &plistRead);
  EXPECT_TRUE(plistRead);
  // A keyed archive holds its content under $objects, so finding that key shows that the region is
  // such an archive and not just any property list.
  EXPECT_NE(plist.find("$objects"), std::string::npos) << plist;

  // The = in the unpack format means native byte order without padding, which matches how the
  // doubles were copied. Sizes and pixels are compared in full, and on a mismatch the first three
  // differing pixels are printed.
  const std::string script = R"(import struct, sys
from PIL import Image
d = sys.argv[1]
def pastedDoubles(name, n):
    b = open(d + '/' + name, 'rb').read()
    assert len(b) == 8 * n, (name, len(b))
    return struct.unpack('=%dd' % n, b)
assert pastedDoubles('whole.rect', 4) == (0, 0, 60, 80), pastedDoubles('whole.rect', 4)
assert pastedDoubles('sel.rect', 4) == (0, 0, 30, 40), pastedDoubles('sel.rect', 4)
assert pastedDoubles('sel.pos', 2) == (10, 20), pastedDoubles('sel.pos', 2)
# the selection at (10, 20) from the bottom of an 80-high picture: rows 20 to 59 from the top
expected = [((7 * x + 1) & 255, (11 * y + 2) & 255, 90) for y in range(20, 60) for x in range(10, 40)]
for name in ('sel.png', 'sel.tif'):
    im = Image.open(d + '/' + name).convert('RGB')
    assert im.size == (30, 40), (name, im.size)
    got = list(im.getdata())
    assert got == expected, (name, [(i, g, e) for i, (g, e) in enumerate(zip(got, expected)) if g != e][:3])
)";
  EXPECT_TRUE(test::runPython(scratch.path(), script, scratch.path()))
      << test::captureCommand("cat " + scratch.file("python.log"));
}

// The PICT form beside a selection's forms is the whole document, read by ImageMagick
// (behind the 512-byte header a PICT file has); the current frame of a movie equals
// ffmpeg's own first frame.
TEST_F(DataBridgeClipboard, PICTAndMovieFrameFormsHoldThePixels) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  auto bridge = model(60, 80);
  // The selection is there on purpose: the PICT is still expected to have all 60 x 80 pixels,
  // which the script below checks.
  bridge->makeSelectionWithRect({{10, 20}, {30, 40}}, 0, false);
  Data tiff, region, rect, icc, pict, position;
  ASSERT_TRUE(bridge->getTIFFDataFromSelectionAndPICT(&tiff, &region, &rect, &icc, &pict, false, &position));
  ASSERT_TRUE(pict && tiff && rect);
  // The pasteboard form lacks the header that a PICT file starts with, so 512 zero bytes go in
  // front before ImageMagick reads it.
  Bytes file(512, 0);
  file.insert(file.end(), pict->begin(), pict->end());
  ASSERT_TRUE(test::writeFileBytes(scratch.file("sel.pct"), file));
  ASSERT_TRUE(test::runCommand("convert " + scratch.file("sel.pct") + " " + scratch.file("sel-pict.png")));

  Data none;
  // A document without a movie must answer false and leave the output empty.
  EXPECT_FALSE(bridge->getTIFFDataFromMovie(&none));  // no movie: nothing
  EXPECT_FALSE(none);
  // The clip has 0.4 s at 5 frames a second, two frames in all. PNG coding in RGB is lossless, so
  // the model's frame can be compared with ffmpeg's first frame pixel by pixel, without a
  // tolerance.
  ASSERT_TRUE(test::runCommand("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=32x24:rate=5 -t 0.4 "
                               "-c:v png -pix_fmt rgb24 -y " + scratch.file("clip.mov") +
                               " && ffmpeg -nostdin -loglevel error -i " + scratch.file("clip.mov") +
                               " -frames:v 1 -y " + scratch.file("first.png")));
  FSRef folder{};
  ASSERT_EQ(FSRefFromPOSIXPath(scratch.path(), &folder), noErr);
  FSRef clip{};
  // The file reference can be made only now, since ffmpeg has just written the clip.
  ASSERT_EQ(FSRefFromPOSIXPath(scratch.file("clip.mov"), &clip), noErr);
  std::shared_ptr<ODDocumentData> movieData;
  ASSERT_TRUE(openDocumentFromFile(context, 1, &movieData, true, false, clip, 1, nullptr, false, 0, 0, nullptr,
                                   nullptr, 0));
  // This model wraps the opened document instead of the formula picture, so the fixture's undo
  // manager plays no part in it.
  auto movie = ODImageDocumentDataBridge::createWithDocumentData(movieData);
  Data frame;
  ASSERT_TRUE(movie->getTIFFDataFromMovie(&frame));
  ASSERT_TRUE(frame);
  ASSERT_TRUE(test::writeFileBytes(scratch.file("frame.tif"), *frame));

  // One script checks both forms: the PICT against the formula for the whole picture, the movie
  // frame against ffmpeg's output.
  const std::string script = R"(import sys
from PIL import Image
d = sys.argv[1]
expected = [((7 * x + 1) & 255, (11 * y + 2) & 255, 90) for y in range(80) for x in range(60)]
im = Image.open(d + '/sel-pict.png').convert('RGB')
assert im.size == (60, 80), im.size
assert list(im.getdata()) == expected, 'PICT pixels'
ours, theirs = Image.open(d + '/frame.tif').convert('RGB'), Image.open(d + '/first.png').convert('RGB')
assert ours.size == (32, 24), ours.size
assert list(ours.getdata()) == list(theirs.getdata()), 'movie frame pixels'
)";
  EXPECT_TRUE(test::runPython(scratch.path(), script, scratch.path()))
      << test::captureCommand("cat " + scratch.file("python.log"));
}

// Where each paste lands: the bounds of the floating selection it leaves.
TEST_F(DataBridgeClipboard, PastesLandWhereTheirPositionSays) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // W and H are the size of the document, pw and ph the true size of the pasted picture. rect is
  // what the pasteboard claims, and may be missing or malformed. expected is the lower left corner
  // of the resulting selection.
  struct Case {
    const char* name;
    int W, H, pw, ph;
    Data rect;
    // Runs before the model is made and sets what the case needs in the shared preference record.
    std::function<void(T_ParameterRec*)> prefs;
    std::function<bool(ODImageDocumentDataBridge&, const PasteboardDictionary&, const Data&)> paste;
    CGPoint expected;
  };
  const auto none = [](T_ParameterRec*) {};
  const Case cases[] = {
      {"centred by the rectangle", 200, 100, 101, 50, pastedDoubles({0, 0, 101, 50}), none,
       [](auto& b, auto& d, auto& r) { return b.copyImageDataCentered(d, std::nullopt, r); }, {49, 25}},
      {"centred by the codes without a rectangle", 200, 100, 100, 50, std::nullopt, none,
       [](auto& b, auto& d, auto& r) { return b.pasteImageDataCentered(d, std::nullopt, r); }, {50, 25}},
      {"a rectangle not of 32 bytes is absent", 200, 100, 20, 10,
       [] {
         // Makes 33 bytes whose first 32 would be a valid rectangle of 180 x 90. If it were used,
         // the point would be (10, 5); the expected (90, 45) is the centre place of the real 20 x
         // 10 picture.
         Bytes b = pastedDoubles({0, 0, 180, 90});
         b.push_back(0);
         return Data(b);
       }(),
       none, [](auto& b, auto& d, auto& r) { return b.copyImageDataCentered(d, std::nullopt, r); }, {90, 45}},
      {"on the stored position, from the top", 300, 100, 20, 50, pastedDoubles({0, 0, 20, 50}),
       [](T_ParameterRec* p) {
         // With the flag at 0 the plain position pair is read. The sum is 100 - 90 - 50 = -40, and
         // its absolute value is the expected y of 40.
         setParamSuggestCopyPos(p, 0);
         setParamPasteXPosition(p, 0);
         setParamPasteYPosition(p, 90);
       },
       [](auto& b, auto& d, auto& r) { return b.pasteImageDataOnPosition(d, std::nullopt, r); }, {0, 40}},
      {"on a stored position beyond the image", 300, 100, 100, 20, pastedDoubles({0, 0, 100, 20}),
       [](T_ParameterRec* p) {
         // 500 lies beyond the width of 300 and is stored anew as 298; 298 + 100 is still too far
         // right, so x ends at 200. A stored Y of 0 is the top edge: 100 - 0 - 20 = 80.
         setParamSuggestCopyPos(p, 0);
         setParamPasteXPosition(p, 500);
         setParamPasteYPosition(p, 0);
       },
       [](auto& b, auto& d, auto& r) { return b.copyImageDataOnPosition(d, std::nullopt, r); }, {200, 80}},
      {"top right", 200, 100, 20, 10, pastedDoubles({0, 0, 20, 10}), none,
       [](auto& b, auto& d, auto& r) { return b.pasteImageDataTopRight(d, std::nullopt, r); }, {180, 90}},
      {"back into the cut-out", 200, 200, 50, 50, pastedDoubles({0, 0, 50, 50}), none,
       [](auto& b, auto& d, auto& r) {
         // The selection must exist before the paste, which centres on it: 10 + (100 - 50) / 2 =
         // 35 on both axes.
         b.makeSelectionWithRect({{10, 10}, {100, 100}}, 0, false);
         return b.pasteImageDataBackIntoCutOut(d, std::nullopt, r);
       },
       {35, 35}},
      {"at the source location", 200, 100, 20, 10, pastedDoubles({0, 0, 20, 10}), none,
       [](auto& b, auto& d, auto& r) { return b.pasteImageDataAtSourceLocation(d, std::nullopt, r, pastedDoubles({30, 40})); },
       {30, 40}},
      {"a position not of 16 bytes is absent", 200, 100, 20, 10, pastedDoubles({0, 0, 20, 10}), none,
       [](auto& b, auto& d, auto& r) {
         // Three doubles are 24 bytes, so the position is ignored and the origin (0, 0) of the
         // rectangle decides.
         return b.pasteImageDataAtSourceLocation(d, std::nullopt, r, pastedDoubles({30, 40, 1}));
       },
       {0, 0}},
      {"a centred paste ignores the drop corner", 200, 100, 20, 10, pastedDoubles({0, 0, 20, 10}),
       [](T_ParameterRec* p) { setParamDragIntoTopLeft(p, 1); },
       [](auto& b, auto& d, auto& r) { return b.copyImageDataCentered(d, std::nullopt, r); }, {90, 45}},
      {"a drop with the drop corner goes top left", 200, 100, 20, 10, pastedDoubles({0, 0, 20, 10}),
       [](T_ParameterRec* p) { setParamDragIntoTopLeft(p, 1); },
       [](auto& b, auto& d, auto& r) {
         // A real drag with the preference on: the point (50, 50) gives way to the top left
         // corner, y = 100 - 10 = 90. Beside the case before it, this shows that the preference
         // works for drops and is held off for centred pastes.
         return b.copyImageData(d, {50, 50}, true, std::nullopt, r, 0, std::nullopt);
       },
       {0, 90}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The record is shared by all cases, so the value a case has set must not reach the next one.
    setParamDragIntoTopLeft(params, 0);
    k.prefs(params);
    // Noted after the case's own settings, so the check at the end compares with the value the
    // paste actually found, 0 or 1.
    const SInt32 dropCorner = getParamDragIntoTopLeft(params);
    auto bridge = model(std::size_t(k.W), std::size_t(k.H));
    // The picture always comes in as PNG data, so its true size is known to the core even where
    // the rectangle is missing or wrong.
    const PasteboardDictionary data{{"PNGData", pillowPNG(k.pw, k.ph)}};
    ASSERT_TRUE(k.paste(*bridge, data, k.rect));
    // Without a region the bounds below would say nothing about where the paste went.
    ASSERT_NE(bridge->selectedRegion(), nullptr);
    const CGRect bounds = bridge->selectedBounds();
    EXPECT_EQ(bounds.origin.x, k.expected.x) << pastedRectText(bounds);
    EXPECT_EQ(bounds.origin.y, k.expected.y) << pastedRectText(bounds);
    // The width is the picture's own, also in the cases whose rectangle is absent or malformed.
    EXPECT_EQ(bounds.size.width, k.pw) << pastedRectText(bounds);
    EXPECT_EQ(getParamDragIntoTopLeft(params), dropCorner);
  }
  // The stored position beyond the image was moved inside it for good.
  EXPECT_EQ(getParamPasteXPosition(params), 298);
}

// The tool after a paste follows the pasted outline; a local drag keeps the tool; a paste
// that fails says NO, changes no tool and gives the drop corner back.
TEST_F(DataBridgeClipboard, ToolAndFailures) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  const PasteboardDictionary data{{"PNGData", pillowPNG(40, 20)}};
  ODBezierPath ellipse;
  CGPtr<CGPath> ellipsePath(CGPathCreateMutable());
  // An ellipse in the same 40 x 20 box as the rectangle below, so the two regions differ in shape
  // and not in bounds.
  CGPathAddEllipseInRect(ellipsePath.get(), nullptr, CGRectMake(0, 0, 40, 20));
  const Data ellipseRegion = archivePath(ellipsePath.get());
  CGPtr<CGPath> boxPath(CGPathCreateMutable());
  CGPathAddRect(boxPath.get(), nullptr, CGRectMake(0, 0, 40, 20));
  // An archive of a plain box: it is a valid outline and must still lead to the rectangle tool.
  const Data boxRegion = archivePath(boxPath.get());
  const Data rect = pastedDoubles({0, 0, 40, 20});
  // local stands for the isLocal argument, and expectedTool is the tool number after a paste that
  // succeeds.
  struct Case {
    const char* name;
    Data region;
    bool local;
    std::int32_t expectedTool;
  };
  const Case cases[] = {
      {"ellipse", ellipseRegion, false, 2},
      {"rectangle", boxRegion, false, 3},
      {"no region", std::nullopt, false, 3},
      {"not an archive", Data(Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}), false, 3},
      {"local drag", ellipseRegion, true, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto bridge = model(100, 60);
    // Starts from 7, which is neither of the tools a paste selects, so both a change and the lack
    // of one can be seen.
    bridge->setCurrentTool(7);
    // Each case must succeed, even the one whose region is not an archive: an unreadable region
    // costs the outline, not the paste.
    ASSERT_TRUE(bridge->copyImageData(data, {5, 5}, false, k.region, rect, k.local ? 1 : 0, std::nullopt));
    EXPECT_EQ(bridge->currentTool(), k.expectedTool);
  }
  auto bridge = model(100, 60);
  bridge->setCurrentTool(7);
  // Set to 1 because 0 is the value held during the paste; a preference that was not put back
  // would then show.
  setParamDragIntoTopLeft(params, 1);
  // Four bytes that are no PNG, so the core's paste has to fail after the request has been built.
  const PasteboardDictionary garbage{{"PNGData", Bytes{1, 2, 3, 4}}};
  // The two calls cover both forms of pasteAligned, with alignment codes and without.
  EXPECT_FALSE(bridge->copyImageDataCentered(garbage, std::nullopt, rect));
  EXPECT_FALSE(bridge->pasteImageDataTopLeft(garbage, std::nullopt, rect));
  EXPECT_EQ(getParamDragIntoTopLeft(params), 1);
  // Still 7 after two failures, since performPaste returns before it sets the tool.
  EXPECT_EQ(bridge->currentTool(), 7);
}

// Into the selection, the alpha and the green channel: each changes the pixels, and one
// undo gives them back.
TEST_F(DataBridgeClipboard, PastesIntoSelectionAndChannelsUndo) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // Made once and shared: the lambdas in the table capture it by reference, so it has to outlive
  // the table.
  const Bytes png = pillowPNG(10, 10);
  struct Case {
    const char* name;
    std::function<bool(ODImageDocumentDataBridge&)> paste;
  };
  const Case cases[] = {
      {"into the selection", [&](auto& b) { return b.pasteImageDataIntoSelection({{"PNGData", png}}, 1); }},
      {"into the alpha", [&](auto& b) { return b.copyTIFFDataIntoOpacifier(png, nullptr); }},
      {"into green", [&](auto& b) { return b.pasteTIFFDataIntoGreenChannel(png, nullptr); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto bridge = model(30, 30);
    // The picture to paste is 10 x 10, like this selection. It is the target for the first case,
    // while the alpha and green pastes take it off before they begin.
    bridge->makeSelectionWithRect({{5, 5}, {10, 10}}, 0, false);
    // The floating pixels count too: a paste into the selection leaves them there.
    const auto hash = [&] {
      // The hash of the document is extended with the pixels of the selection context, so a change
      // in either one alters the result.
      std::uint64_t h = documentHash(bridge->docData().get());
      hashContext(&h, bridge->docData()->bildPtr()->selectionContext);
      return h;
    };
    // Taken after the selection has been made, so the difference found below is due to the paste.
    const std::uint64_t before = hash();
    ASSERT_TRUE(k.paste(*bridge));
    EXPECT_NE(hash(), before);
    while (manager->canUndo()) ASSERT_TRUE(manager->undo());
    // After the undo steps both the document and the floating pixels must hash as they did before
    // the paste.
    EXPECT_EQ(hash(), before);
  }
}

}  // namespace
}  // namespace od
