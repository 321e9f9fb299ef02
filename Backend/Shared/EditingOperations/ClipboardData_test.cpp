/*
 * Exercises copy, paste and the soft selection edge on small documents whose colours encode the
 * pixel position, so a result that lands shifted or flipped shows up as a wrong number. The copy
 * tests turn a document into pasteboard bytes and decode them again, partly with outside tools.
 * The paste tests go the other way: they build PNG bytes in memory, paste them, and then check the
 * pixels, the floating selection and the undo stack. Rows count from the bottom, so in a
 * 20-pixel-high document y = 19 is the top row.
 */
#include "Backend/Shared/EditingOperations/ClipboardData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/SelectionCommands.h"
#include "Backend/Shared/EditingOperations/EditingOperationsTestSupport.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Platform/ImageIO/CGImageSource.h"
#include "Platform/ImageIO/ImageIO.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace od::testsupport;
using od::test::ScratchFolder;

/// Red 2 x, green 3 y, blue 40.
ContextPtr clipboardPatterned(std::size_t w, std::size_t h) {
  // At the fixture's default 30 x 20 the largest values are 2 * 29 = 58 and 3 * 19 = 57, so the
  // components fit in a byte and a sample can be traced back to its column and row.
  return xrgbPicture(w, h, [](std::size_t x, std::size_t y) { return std::array<std::size_t, 3>{2 * x, 3 * y, 40}; });
}

/// PNG bytes of a w x h grey-valued RGB image whose value is v(x, y).
template <typename Value>
PasteboardBytes pngOf(std::size_t w, std::size_t h, Value v) {
  // The same value goes into red, green and blue, so a conversion to grey or to luminance gives v
  // back and the paste tests can compare exact numbers.
  ContextPtr c = xrgbPicture(w, h, [&](std::size_t x, std::size_t y) {
    const std::size_t g = v(x, y);
    return std::array<std::size_t, 3>{g, g, g};
  });
  CGPtr<CGImage> image(CGBitmapContextCreateImage(c.get()));
  PasteboardBytes bytes;
  // The destination writes into the local vector through its address, so the vector must outlive
  // it; the PNG is complete only once the destination is finalized.
  CGImageDestinationRef d = CGImageDestinationCreateWithData(&bytes, "public.png", 1);
  CGImageDestinationAddImage(d, image.get(), nullptr);
  // An EXPECT rather than an ASSERT, because gtest's fatal assertions return without a value and
  // so need a void function.
  EXPECT_TRUE(CGImageDestinationFinalize(d));
  CGImageDestinationRelease(d);
  return bytes;
}

// Flattened to a vector so that one EXPECT_EQ compares and prints origin and size together. The
// comparison is exact, without a tolerance.
std::vector<double> rectValues(CGRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

// Reads the 32-byte rectangle form: x, y, width and height as four doubles in native byte order.
// Data of another length leaves four zeros, which then fail the comparison with the expected
// rectangle.
std::vector<double> rectValues(const PasteboardBytes& bytes) {
  std::vector<double> v(4);
  if (bytes.size() == 32) std::memcpy(v.data(), bytes.data(), 32);
  return v;
}

class ClipboardDataTest : public CoreFixture {
 protected:
  Doc doc(std::size_t w = 30, std::size_t h = 20) { return newDocument(clipboardPatterned(w, h)); }
  void select(Doc& d, CGRect r) { addRectToSelection(context, d.get(), r); }
};

TEST_F(ClipboardDataTest, CopyWithoutSelectionTakesTheWholeImage) {
  Doc d = doc();
  // Only the position starts with a value: finding it empty afterwards shows that the call cleared
  // it, not merely that it left it alone.
  std::optional<PasteboardBytes> region, rect, icc, tiff, png, position = PasteboardBytes{1};
  EXPECT_EQ(getSelectionPasteboardData(context, d.get(), &region, &rect, &icc, &tiff, &png, false, &position), 1);
  ASSERT_TRUE(rect && region && tiff && png);
  EXPECT_EQ(rectValues(*rect), (std::vector<double>{0, 0, 30, 20}));
  // The region travels as an archived path, so it is unarchived here and judged by its bounding
  // box, which must span the 30 x 20 layer.
  CGPtr<CGPath> outline(createPathFromArchive(*region));
  ASSERT_TRUE(outline);
  const CGRect box = CGPathGetBoundingBox(outline.get());
  EXPECT_EQ(box.size.width, 30);
  EXPECT_EQ(box.size.height, 20);
  EXPECT_FALSE(position);
  EXPECT_FALSE(icc);  // "ODSaveOptionPICTAddColorProfile" off: left as it was
  CGPtr<CGImage> image(ODCreateImageFromPNGData(png->data(), png->size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(CGImageGetWidth(image.get()), 30u);
  EXPECT_EQ(CGImageGetHeight(image.get()), 20u);
}

TEST_F(ClipboardDataTest, SelectionCopiesAreValidAndAgreeWithEachOther) {
  // pngcheck and Pillow read the files independently of the code under test, so an error shared by
  // the project's own encoder and decoder cannot hide.
  OD_REQUIRE_INSTALLED(od::test::haveTool("pngcheck"), "pngcheck");
  OD_REQUIRE_INSTALLED(od::test::havePillow(), "Debian's python3-pil");
  Doc d = doc();
  select(d, CGRectMake(4, 3, 17, 9));
  // A setting is stored beforehand so that the check after the two copies can tell whether it was
  // put back.
  defaults->setInteger(7, kSaveTIFFCompressionKey);
  auto tiff = createSelectionTIFFRepresentation(context, d.get(), false);
  auto png = createSelectionPNGRepresentation(context, d.get());
  ASSERT_TRUE(tiff && png);
  EXPECT_EQ(defaults->integerForKey(kSaveTIFFCompressionKey), 7);  // restored after the uncompressed write
  ScratchFolder folder;
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("copy.tif"), *tiff));
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("copy.png"), *png));
  EXPECT_TRUE(od::test::runCommand("pngcheck " + folder.file("copy.png")));
  // Pillow's (0, 0) is the top left pixel. The selection covers rows 3 to 11 counted from the
  // bottom, so its top left is x = 4, y = 11, which gives red 2 * 4 = 8 and green 3 * 11 = 33. A
  // vertically flipped copy would show green 9 instead.
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB')\n"
      "assert a.size == b.size == (17, 9), (a.size, b.size)\n"
      "assert list(a.getdata()) == list(b.getdata())\n"
      "assert a.getpixel((0, 0)) == (8, 33, 40), a.getpixel((0, 0))\n"
      "assert Image.open(sys.argv[1]).info.get('compression') == 'raw'\n";
  EXPECT_TRUE(od::test::runPython(folder.path(), script, folder.file("copy.tif") + " " + folder.file("copy.png")))
      << od::test::readFileBytes(folder.file("python.log")).size();
}

// The profile a copy carries: the document's own, or the file's when the open's colour
// matching took it over (the document then counts as without one) and no other came since.
TEST_F(ClipboardDataTest, ACopyCarriesTheFilesProfileAlsoAfterTheOpenMatchedIt) {
  ScratchFolder folder;
  const PasteboardBytes bytes{'a', 'c', 's', 'p', 1, 2, 3};
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("own.icc"), bytes));
  const std::string own = folder.file("own.icc");
  // valid sets the document's own flag, kept decides whether a kept record is attached at all, and
  // keptURL is compared with the document's profile path, which stays own.icc throughout. The kept
  // record counts only when it was matched at open and still names that same path.
  struct Case {
    const char* what;
    bool valid, kept, matchedAtOpen;
    std::string keptURL;
    bool carried;
  } cases[] = {
      {"a valid profile", true, false, false, "", true},
      {"matched at open", false, true, true, own, true},
      {"kept but not matched", false, true, false, own, false},
      {"another profile since", false, true, true, folder.file("other.icc"), false},
      {"none", false, false, false, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d = doc();
    // The path is set even for the case "none", which shows that a path to an existing file does
    // not suffice for a copy to carry the profile.
    d.get()->setProfileURL(own);
    d.get()->bildPtr()->ProfileValid = c.valid;
    if (c.kept) {
      auto kept = std::make_shared<ODKeptFileChunks>();
      kept->profileURL = c.keptURL;
      kept->profileValid = true;
      kept->profileMatchedAtOpen = c.matchedAtOpen;
      d.get()->setKeptFileChunks(std::move(kept));
    }
    const std::optional<PasteboardBytes> icc = copyDocumentProfileData(d.get());
    EXPECT_EQ(icc.has_value(), c.carried);
    if (icc) {
      // The seven bytes must come back exactly as they stand in the file.
      EXPECT_EQ(*icc, bytes);
    }
  }
}

TEST_F(ClipboardDataTest, SoftEdgeRingsRunFromTransparentToTheCentre) {
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{100, 40});
  region->addRect(CGRectMake(0, 0, 100, 40));
  // Ring k has the value 255 * (1 - k / 19). Five pixels in, that is 255 * 14 / 19, about 188;
  // from ring 18 inwards it stays at 255 / 19, about 13. The tolerance of 1 allows for rounding to
  // bytes.
  ContextPtr edge(createSoftSelectionEdge(*region, 100, 40, 8, 30));  // t = min(30, 40 / 2 - 1) = 19
  ASSERT_TRUE(edge);
  EXPECT_EQ(pixelAt(edge.get(), 0, 20)[0], 255);  // ring 0: white, transparent
  EXPECT_NEAR(pixelAt(edge.get(), 50, 20)[0], 255.0 / 19, 1.0);
  EXPECT_NEAR(pixelAt(edge.get(), 5, 20)[0], 255.0 * (1 - 5.0 / 19), 1.0);
  // Amounts 0 and 1 count as 2; a 3 x 3 selection has no room for a ring and stays opaque.
  ContextPtr small(createSoftSelectionEdge(*region, 100, 40, 8, 0));
  ASSERT_TRUE(small);
  // With amount 0, t = min(max(0, 2), 19) = 2, so ring 1 is halfway: 255 * (1 - 1 / 2) = 127.5.
  EXPECT_NEAR(pixelAt(small.get(), 1, 20)[0], 127.5, 1.0);
  // Here t = 3 / 2 - 1 = 0 in whole numbers, so no edge is made. The copy below takes a selection
  // of this size with softening on and must still succeed, without any transparency.
  EXPECT_FALSE(ContextPtr(createSoftSelectionEdge(*region, 3, 3, 8, 30)));
  Doc d = doc();
  select(d, CGRectMake(4, 4, 3, 3));
  defaults->setInteger(30, kClipboardSoftenAmountKey);
  auto tiff = createSelectionTIFFRepresentation(context, d.get(), true);
  ASSERT_TRUE(tiff);
  ScratchFolder folder;
  od::test::writeFileBytes(folder.file("soft.tif"), *tiff);
  CGPtr<CGImage> image(ODCreateImageFromFile(folder.file("soft.tif")));
  ASSERT_TRUE(image);
  // The decoded image is drawn into a context with alpha, where the first byte of a pixel is the
  // alpha value.
  ContextPtr drawn(ODQCreateBitmapContextForColorModel(3, 3, 32, kODQModelRGB, true));
  CGContextDrawImage(drawn.get(), CGRectMake(0, 0, 3, 3), image.get());
  EXPECT_EQ(pixelAt(drawn.get(), 1, 1)[0], 255);  // opaque
}

TEST_F(ClipboardDataTest, PastedOutlinesTakeOnlyTheirExactForms) {
  Doc d = doc();
  const double r[4] = {2, 3, 5, 4};
  PasteboardBytes rect(32);
  std::memcpy(rect.data(), r, 32);
  auto outline = pastedSelectionOutline(nullptr, &rect, d.get());
  ASSERT_TRUE(outline);
  EXPECT_EQ(outline->bounds().size.width, 5);
  // One byte short, one byte long and empty: the length has to be exactly 32, so neither a
  // truncated nor a padded rectangle is read in part.
  for (std::size_t size : {31u, 33u, 0u}) {
    PasteboardBytes other(rect);
    other.resize(size);
    EXPECT_FALSE(pastedSelectionOutline(nullptr, &other, d.get())) << size;
  }
  const double huge[4] = {0, 0, 1e12, 1e12};
  std::memcpy(rect.data(), huge, 32);
  auto capped = pastedSelectionOutline(nullptr, &rect, d.get());
  // Either outcome is accepted, no outline or one cut down to a bounded mask; what must not happen
  // is a mask of the requested 1e12 x 1e12 size.
  if (capped) {
    EXPECT_LT(capped->maskSize().width * capped->maskSize().height, 1e9);
  }
  // An archive of another class is no outline.
  const PasteboardBytes notAPath = KeyedArchiver::archivedDataWithRootValue(PropertyValue(std::string("x")));
  EXPECT_FALSE(pastedSelectionOutline(&notAPath, nullptr, d.get()));
}

// The pasted picture floats over its region (centred without one) and is thrown away,
// which records "Cut"; undoing that gives back the alpha as it was, with the picture
// floating, and redoing it writes the paste again.
TEST_F(ClipboardDataTest, PasteIntoAlphaFillsTheTopLeftAndUndoesAsACut) {
  // Without a region the 50 x 50 picture floats in the middle of the 200 x 100 layer: (200 - 50) /
  // 2 = 75 and (100 - 50) / 2 = 25.
  struct Case {
    const char* name;
    bool givenRegion;
    CGRect floating;  // the floating selection's bounds after the undo
  } cases[] = {{"centred", false, CGRectMake(75, 25, 50, 50)}, {"region", true, CGRectMake(10, 20, 50, 50)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContextPtr transparent(ODQCreateGrayBitmapContext(200, 100, 8));
    // Alpha is stored inverted, so 255 is fully transparent. The pasted values run from 100 to
    // 149, which keeps them distinct from untouched pixels.
    std::memset(CGBitmapContextGetData(transparent.get()), 255, ODQGetBitmapContextDataSize(transparent.get()));
    Doc d = newDocument(clipboardPatterned(200, 100), std::move(transparent));
    select(d, CGRectMake(1, 1, 3, 3));  // an older selection ends first
    const PasteboardBytes png = pngOf(50, 50, [](std::size_t x, std::size_t) { return std::uint8_t(100 + x); });
    auto region = ODSelectionRegion::initEmptyWithSize(CGSize{200, 100});
    region->addRect(c.floating);
    const std::size_t before = d.bridge->undo.undoCount();
    // The region affects only where the picture floats. The grey values go to the top left corner
    // of the alpha in both cases, so the pixel checks below are the same for both.
    EXPECT_EQ(pasteImageDataIntoAlpha(context, d.get(), png, c.givenRegion ? region.get() : nullptr), 1);
    CGContextRef alpha = getCurrentAlphaContext(d.get());
    ASSERT_TRUE(alpha);
    EXPECT_EQ(pixelAt(alpha, 0, 99)[0], 100);  // top left
    // The pasted block covers columns 0 to 49 and rows 50 to 99, so this is its bottom right
    // corner with 100 + 49 = 149. The next two checks sit just outside it, one column to the right
    // and one row below.
    EXPECT_EQ(pixelAt(alpha, 49, 50)[0], 149);
    EXPECT_EQ(pixelAt(alpha, 50, 99)[0], 255);  // beyond the pasted block: still transparent
    EXPECT_EQ(pixelAt(alpha, 0, 49)[0], 255);
    EXPECT_FALSE(hasSelectionRegion(d.get()));
    EXPECT_FALSE(hasSelectionContext(d.get()));
    // The layer already has an alpha, so no step for adding one comes before the "Cut".
    EXPECT_EQ(d.bridge->undo.undoCount(), before + 1);
    EXPECT_EQ(d.bridge->undo.undoActionName(), "Cut");

    ASSERT_TRUE(d.bridge->undo.undo());
    // The alpha is fetched again after the undo and the redo, so the checks do not depend on the
    // earlier context still being the current one.
    EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 0, 99)[0], 255);  // the paste is taken back
    ASSERT_TRUE(hasSelectionContext(d.get()));
    EXPECT_EQ(CGBitmapContextGetWidth(getSelectionContext(d.get())), 50u);
    auto floating = copySelectionRegion(d.get());
    ASSERT_TRUE(floating);
    EXPECT_EQ(rectValues(floating->bounds()), rectValues(c.floating));

    ASSERT_TRUE(d.bridge->undo.redo());
    EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 0, 99)[0], 100);
    EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 49, 50)[0], 149);
    EXPECT_FALSE(hasSelectionContext(d.get()));
    EXPECT_FALSE(hasSelectionRegion(d.get()));
  }
}

// A layer without alpha gets one first ("Add Alpha"); undoing both steps leaves the
// layer as it was.
TEST_F(ClipboardDataTest, PasteIntoAlphaAddsTheAlphaChannelAsAStepOfItsOwn) {
  Doc d = doc(40, 20);
  const PasteboardBytes png = pngOf(10, 10, [](std::size_t, std::size_t) { return std::uint8_t(7); });
  EXPECT_EQ(pasteImageDataIntoAlpha(context, d.get(), png, nullptr), 1);
  ASSERT_TRUE(getCurrentAlphaContext(d.get()));
  EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 0, 19)[0], 7);
  EXPECT_EQ(d.bridge->undo.undoCount(), 2u);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Cut");
  ASSERT_TRUE(d.bridge->undo.undo());
  // The first undo takes back the "Cut" and leaves the picture floating; the second removes the
  // added alpha and must clear the floating picture as well.
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_FALSE(getCurrentAlphaContext(d.get()));
  EXPECT_FALSE(hasSelectionContext(d.get()));
}

TEST_F(ClipboardDataTest, PasteIntoGreenWritesLuminanceAndUndoesInTwoSteps) {
  Doc d = doc(40, 20);
  const PasteboardBytes png = pngOf(10, 10, [](std::size_t, std::size_t) { return std::uint8_t(90); });
  EXPECT_EQ(pasteImageDataIntoGreen(context, d.get(), png, nullptr), 1);
  const std::uint8_t* p = pixelAt(getCurrentImageContext(d.get()), 0, 19);
  // The grey 90 has luminance 90. Green is byte 2 of the pixel and red byte 1, which is 2 * 0 = 0
  // in this column.
  EXPECT_EQ(p[2], 90);
  EXPECT_EQ(p[1], 0);  // red untouched
  // Column 12 lies beyond the 10-pixel-wide block, so green keeps its pattern value 3 * 19 = 57.
  EXPECT_EQ(pixelAt(getCurrentImageContext(d.get()), 12, 19)[2], 57);
  EXPECT_FALSE(hasSelectionContext(d.get()));
  EXPECT_FALSE(hasSelectionRegion(d.get()));
  // "Paste into Green" before the pixels change, "Cut" when the floating picture is
  // thrown away.
  EXPECT_EQ(d.bridge->undo.undoCount(), 2u);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Cut");
  ASSERT_TRUE(d.bridge->undo.undo());
  ASSERT_TRUE(hasSelectionContext(d.get()));
  auto floating = copySelectionRegion(d.get());
  ASSERT_TRUE(floating);
  // Centred in the 40 x 20 layer: (40 - 10) / 2 = 15 and (20 - 10) / 2 = 5.
  EXPECT_EQ(rectValues(floating->bounds()), (std::vector<double>{15, 5, 10, 10}));
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Paste into Green");
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(pixelAt(getCurrentImageContext(d.get()), 0, 19)[2], 57);  // green back to 3 y
  EXPECT_FALSE(hasSelectionContext(d.get()));
  ASSERT_TRUE(d.bridge->undo.redo());
  ASSERT_TRUE(d.bridge->undo.redo());
  EXPECT_EQ(pixelAt(getCurrentImageContext(d.get()), 0, 19)[2], 90);
  EXPECT_FALSE(hasSelectionContext(d.get()));
}

TEST_F(ClipboardDataTest, UndecodableDataChangesNothingAndRecordsNothing) {
  // The data begins like a PNG but breaks off within the signature, so looking at the first four
  // bytes alone would not be enough to reject it.
  const PasteboardBytes junk = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Doc d = doc();
  select(d, CGRectMake(2, 2, 4, 4));
  EXPECT_EQ(pasteImageDataIntoAlpha(context, d.get(), junk, nullptr), 0);
  EXPECT_EQ(pasteImageDataIntoGreen(context, d.get(), junk, nullptr), 0);
  PasteboardDictionary dictionary{{"PNGData", junk}};
  EXPECT_FALSE(pasteImageDataIntoDocument(context, d.get(), dictionary, false, nullptr, nullptr, 0, 0, CGRectZero, 0, 0));
  EXPECT_FALSE(pasteImageDataIntoSelection(context, d.get(), dictionary, 1));
  // The four attempts share one document, so a step recorded by one of them would show here. The
  // missing alpha and the surviving selection show that decoding comes before the alpha is added
  // and before the old selection ends.
  EXPECT_EQ(d.bridge->undo.undoCount(), 0u);
  EXPECT_FALSE(getCurrentAlphaContext(d.get()));
  EXPECT_TRUE(hasSelectionRegion(d.get()));
}

TEST_F(ClipboardDataTest, PasteAndDropPlaceAFloatingSelection) {
  for (bool drag : {false, true}) {
    Doc d = doc();
    // The same key as in the test with undecodable data, so the failure there comes from the bytes
    // and not from an unknown entry.
    PasteboardDictionary dictionary{{"PNGData", pngOf(6, 4, [](std::size_t, std::size_t) { return std::uint8_t(9); })}};
    EXPECT_TRUE(pasteImageDataIntoDocument(context, d.get(), dictionary, drag, nullptr, nullptr, 3, 2, CGRectZero, 0, 0));
    // Paste and drop take the same path with the same arguments; the flag shows in the name of the
    // recorded step, and both leave the 6-pixel-wide picture floating.
    EXPECT_EQ(d.bridge->undo.undoActionName(), drag ? "Drag" : "Paste");
    ASSERT_TRUE(hasSelectionContext(d.get()));
    EXPECT_EQ(getSelectionBounds(d.get()).size.width, 6);
  }
}

}  // namespace
}  // namespace od
