#include "Backend/Shared/ImageOps/CropAndMargins.h"

#include <cstring>

#include <gtest/gtest.h>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::filledContext;
using testsupport::pixelHash;
using testsupport::rowOf;

/// An xRGB context whose every pixel holds (row from the top, column, 7).
ContextPtr numbered(std::size_t w, std::size_t h) {
  ContextPtr c(ODQCreateXRGBBitmapContext(w, h));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = rowOf(c.get(), y) + 4 * x;
      p[1] = std::uint8_t(y), p[2] = std::uint8_t(x), p[3] = 7;
    }
  return c;
}

/// The same with the unused component at its maximum, as pictures hold it.
ContextPtr numberedAsOpened(std::size_t w, std::size_t h) {
  ContextPtr c = numbered(w, h);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) rowOf(c.get(), y)[4 * x] = 255;
  return c;
}

class CropAndMarginsTest : public testsupport::MessageCapturingFixture {};

TEST_F(CropAndMarginsTest, MarginsAddAndCutOnTheirSides) {
  struct Case {
    SInt32 top, bottom, left, right;
    bool accepted;
    SInt64 width, height;
    SInt64 firstOldRow;  // memory row of the new canvas that holds old row 0
    SInt64 oldRowAtTop;  // old row shown in the new canvas's top row, -1 for background
  };
  const Case cases[] = {
      {10, 0, 0, 0, true, 100, 60, 10, -1},   // ten background rows above the picture
      {0, 10, 0, 0, true, 100, 60, 0, 0},     // ten below: the picture moves up
      {-49, 0, 0, 0, true, 100, 1, -49, 49},  // only the bottom row is left
      {-60, 0, 0, 0, false, 100, 50, 0, 0},   // refused with message 62
      // 32-bit sums would wrap round to a canvas of 98 pixels.
      {0, 0, INT32_MAX, INT32_MAX, false, 100, 50, 0, 0},
  };
  for (const Case& c : cases) {
    context->scriptResultStr.clear();
    auto doc = newDocument(numbered(100, 50));
    doc.rec()->HFarbe = RGBColor{0xFFFF, 0, 0};
    const bool ok = changeCanvasMargins(context, doc.get(), c.top, c.bottom, c.left, c.right, true, false, false, 1,
                                        false);
    EXPECT_EQ(ok, c.accepted) << c.top << " " << c.left;
    EXPECT_EQ(doc.rec()->Breite, c.width);
    EXPECT_EQ(doc.rec()->Hoehe, c.height);
    if (!c.accepted) {
      EXPECT_NE(context->scriptResultStr.find("Width or height would be smaller than 1"), std::string::npos);
      continue;
    }
    CGContextRef image = getCurrentImageContext(doc.get());
    const std::uint8_t* top = rowOf(image, 0);
    if (c.oldRowAtTop < 0)
      EXPECT_EQ(top[1], 255);  // the background colour's red
    else
      EXPECT_EQ(top[1], c.oldRowAtTop);
    if (c.firstOldRow >= 0) {
      EXPECT_EQ(rowOf(image, std::size_t(c.firstOldRow))[4 * 5 + 2], 5);
    }
    // Undo brings the pixels and the size back.
    doc.bridge->undo.undo();
    EXPECT_EQ(doc.rec()->Hoehe, 50);
    EXPECT_EQ(pixelHash(getCurrentImageContext(doc.get())), pixelHash(numbered(100, 50).get()));
  }
}

TEST_F(CropAndMarginsTest, NewMarginsTakeTheChosenColourAndAlpha) {
  struct Case {
    bool useTransparent, alphaFill;
    std::uint8_t red, alpha;
  };
  for (const Case& c : {Case{true, false, 0x12, 255}, Case{false, true, 0xAB, 255}, Case{false, false, 0xAB, 0}}) {
    defaults->setBool(c.useTransparent, "ODChangeSizeUseTransparent");
    ContextPtr alpha(ODQCreateGrayBitmapContext(4, 4, 8));
    auto doc = newDocument(numbered(4, 4), alpha);
    doc.rec()->HFarbe = RGBColor{0xABAB, 0, 0};
    doc.rec()->TransparentRGB = RGBColor{0x1212, 0, 0};
    doc.rec()->TransparentAktiv = 1;
    ASSERT_TRUE(changeCanvasMargins(context, doc.get(), 0, 0, 2, 0, false, false, true, 1, c.alphaFill));
    EXPECT_EQ(rowOf(getCurrentImageContext(doc.get()), 1)[1], c.red);
    EXPECT_EQ(rowOf(getCurrentAlphaContext(doc.get()), 1)[0], c.alpha);
    EXPECT_EQ(rowOf(getCurrentAlphaContext(doc.get()), 1)[3], 0);  // the old alpha, moved
  }

  // A layered document keeps every layer's pixels; the layers move by (left, bottom).
  auto doc = newDocument(numbered(10, 10));
  const std::uint64_t before = pixelHash(getCurrentImageContext(doc.get()));
  ASSERT_TRUE(changeLayeredCanvasMargins(context, doc.get(), 1, 2, 3, 4, true, false, false, 1));
  EXPECT_EQ(doc.rec()->Breite, 17);
  EXPECT_EQ(doc.rec()->Hoehe, 13);
  EXPECT_EQ(getCurrentLayer(doc.get())->position(), (CGPoint{3, 2}));
  EXPECT_EQ(pixelHash(getCurrentImageContext(doc.get())), before);
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Margin");
}

TEST_F(CropAndMarginsTest, CropsToSelectionAndAspectRatio) {
  auto doc = newDocument(numbered(20, 10));
  addRectToSelection(context, doc.get(), CGRectMake(5, 2, 8, 4));  // rows 4 to 7 from the top
  cropDocumentToSelection(context, doc.get());
  EXPECT_EQ(doc.rec()->Breite, 8);
  EXPECT_EQ(doc.rec()->Hoehe, 4);
  CGContextRef image = getCurrentImageContext(doc.get());
  EXPECT_EQ(rowOf(image, 0)[1], 4);
  EXPECT_EQ(rowOf(image, 0)[2], 5);
  EXPECT_FALSE(hasSelectionRegion(doc.get()));
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Trim");
  doc.bridge->undo.undo();
  EXPECT_EQ(pixelHash(getCurrentImageContext(doc.get())), pixelHash(numbered(20, 10).get()));

  struct Case {
    std::size_t width, height;
    SInt32 size1, size2;
    SInt64 newWidth, newHeight;
  };
  for (const Case& c : {Case{3000, 20, 0, 0, 28, 20}, Case{300, 200, 0, 0, 282, 200}, Case{300, 500, 4, 3, 300, 400},
                        Case{500, 300, 4, 3, 400, 300}}) {
    auto d = newDocument(filledContext(c.width, c.height, 8, true, 1));
    EXPECT_TRUE(cropDocToAspectRatio(context, d.get(), c.size1, c.size2, false));
    EXPECT_EQ(d.rec()->Breite, c.newWidth) << c.width << "x" << c.height;
    EXPECT_EQ(d.rec()->Hoehe, c.newHeight) << c.width << "x" << c.height;
  }
  // A picture already of the ratio, flat or layered, is left unedited with no step.
  for (const bool layered : {false, true}) {
    auto d = newDocument(filledContext(400, 300, 32, false, 1));
    d.rec()->Geaendert = 0;
    EXPECT_FALSE(cropDocToAspectRatio(context, d.get(), 4, 3, layered)) << layered;
    EXPECT_EQ(d.rec()->Breite, 400);
    EXPECT_FALSE(d.bridge->undo.canUndo()) << layered;
    EXPECT_EQ(d.rec()->Geaendert, 0) << layered;
  }
}

TEST_F(CropAndMarginsTest, FloatingSelectionIsRedrawnAtTheNewSize) {
  auto doc = newDocument(numbered(20, 10));
  addRectToSelection(context, doc.get(), CGRectMake(0, 0, 6, 4));
  floatSelection(context, doc.get());
  ASSERT_TRUE(hasSelectionContext(doc.get()));
  resizeFloatingSelection(doc.get(), 12, 2);
  EXPECT_EQ(CGBitmapContextGetWidth(getSelectionContext(doc.get())), 12u);
  EXPECT_EQ(CGBitmapContextGetHeight(getSelectionContext(doc.get())), 2u);
}

// A conversion's own document is cut to a view of its pixels instead of a copy; the
// picture is the copy's pixel for pixel, before and after later steps write into it.
TEST_F(CropAndMarginsTest, OwnDocumentCutIsAViewWithTheCopysPixels) {
  struct Case {
    SInt32 top, bottom, left, right;
    bool withAlpha;
    bool view;  // the picture is a view of the old pixels
  };
  const Case cases[] = {
      {-3, -4, -5, -6, false, true},  // an inner rectangle
      {0, -1, 0, -19, false, true},   // the top-left column
      {-2, 0, -7, 0, false, false},   // bottom right: rows x height from the view would run past the old rows
      {2, 0, 0, -3, false, false},    // a margin that adds canvas
      {-3, -4, -5, -6, true, false},  // a picture with alpha
  };
  const auto visibleRowsEqual = [](CGContextRef a, CGContextRef b) {
    const std::size_t w = CGBitmapContextGetWidth(a), h = CGBitmapContextGetHeight(a);
    if (w != CGBitmapContextGetWidth(b) || h != CGBitmapContextGetHeight(b)) return false;
    for (std::size_t y = 0; y < h; ++y)
      if (std::memcmp(rowOf(a, y), rowOf(b, y), 4 * w) != 0) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.left << " " << c.right);
    ContextPtr alpha(c.withAlpha ? ODQCreateGrayBitmapContext(20, 16, 8) : nullptr);
    auto copied = newDocument(numberedAsOpened(20, 16), c.withAlpha ? ContextPtr(ODQCreateGrayBitmapContext(20, 16, 8))
                                                            : ContextPtr());
    auto viewed = newDocument(numberedAsOpened(20, 16), std::move(alpha));
    const auto* oldPixels = rowOf(getCurrentImageContext(viewed.get()));
    const std::size_t oldBytes = ODQGetBitmapContextDataSize(getCurrentImageContext(viewed.get()));
    ASSERT_TRUE(changeCanvasMargins(context, copied.get(), c.top, c.bottom, c.left, c.right, false, true, false, 1,
                                    false));
    ASSERT_TRUE(cropCanvasOfOwnDocument(context, viewed.get(), c.top, c.bottom, c.left, c.right, 1));
    EXPECT_EQ(viewed.rec()->Breite, copied.rec()->Breite);
    EXPECT_EQ(viewed.rec()->Hoehe, copied.rec()->Hoehe);
    CGContextRef view = getCurrentImageContext(viewed.get());
    const auto* pixels = rowOf(view);
    EXPECT_EQ(pixels >= oldPixels && pixels < oldPixels + oldBytes, c.view);
    EXPECT_TRUE(visibleRowsEqual(view, getCurrentImageContext(copied.get())));
    // Later steps read the view's rows and write their own: scaling, then a fill.
    for (auto* doc : {copied.get(), viewed.get()}) {
      ASSERT_TRUE(scaleDocument(context, doc, 9, 7, true, 1, 0, 0));
      CGContextRef image = getCurrentImageContext(doc);
      CGContextSetRGBFillColor(image, 0, 1, 0, 1);
      CGContextFillRect(image, CGRectMake(1, 1, 2, 2));
    }
    EXPECT_TRUE(visibleRowsEqual(getCurrentImageContext(viewed.get()), getCurrentImageContext(copied.get())));
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(getCurrentImageContext(viewed.get())), 4u * 9);
  }
}

// A view writes through to the memory it shows and outlives the document's old picture.
TEST_F(CropAndMarginsTest, OwnDocumentViewKeepsItsPixelsAlive) {
  auto doc = newDocument(numbered(30, 20));
  ASSERT_TRUE(cropCanvasOfOwnDocument(context, doc.get(), -5, -5, -5, -5, 1));
  ContextPtr view = ContextPtr::retained(getCurrentImageContext(doc.get()));
  doc = newDocument(numbered(1, 1));  // the first document and its layer go
  CGContextSetRGBFillColor(view.get(), 1, 1, 1, 1);
  CGContextFillRect(view.get(), CGRectMake(0, 0, 1, 1));
  const std::uint8_t* bottomLeft = rowOf(view.get(), 9);
  EXPECT_EQ(bottomLeft[1], 255);
  EXPECT_EQ(rowOf(view.get(), 0)[1], 5);  // old row 5, column 5
  EXPECT_EQ(rowOf(view.get(), 0)[2], 5);
}

}  // namespace
}  // namespace od
