/*
 * Checks thumbnail sizes, thumbnail pixels and edited EXIF entries with plain white bitmaps and
 * records built by hand. Thumbnails are read back through the JPEG decoder, so the stream itself
 * is tested and not just the reported size. For the record tests, a document borrows the record
 * for a call, gives it back, and the record is then searched for what was changed or removed.
 */
#include "Backend/Formats/JPEGFiles/EXIFThumbnails.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::ContextPtr;

/// An opaque white RGB picture.
ContextPtr whitePicture(std::size_t w, std::size_t h) {
  return ContextPtr(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
}

// Collects the outputs of one call and frees the block on leaving the test, also after a failed
// ASSERT. A second call on the same object overwrites the pointer, so a block still held has to be
// freed before it.
struct Thumbnail {
  void* data = nullptr;
  // Starting at -1, which is no valid result, lets a later 0 prove that the call cleared the
  // output.
  SInt64 length = -1, width = -1, height = -1;
  ~Thumbnail() { freeSizedBlock(&data); }
  const UInt8* bytes() const { return static_cast<const UInt8*>(data); }
};

class EXIFThumbnailTest : public testsupport::CoreFixture {};

TEST_F(EXIFThumbnailTest, ThumbnailFitsItsBoxWithoutEnlarging) {
  struct Case {
    std::size_t w, h;
    bool dcf;
    SInt64 thumbWidth, thumbHeight;
  } const cases[] = {
      {4000, 3000, false, 200, 150}, {4000, 3000, true, 160, 120}, {3000, 4000, false, 150, 200},
      {3000, 4000, true, 160, 120},  {100, 50, false, 100, 50},    {100, 50, true, 160, 120},
  };
  // The longer side decides the scale: 4000 x 3000 shrinks by 200/4000 to 200 x 150. A 100 x 50
  // picture already fits and keeps its size, while the DCF variant still fills the whole 160 x 120
  // frame.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.dcf ? " DCF" : ""));
    ContextPtr picture = whitePicture(c.w, c.h);
    Thumbnail t;
    // With updateFields false a null document is enough; with it true, a missing record stops the
    // thumbnail as well.
    makeEXIFThumbnail(picture.get(), &t.data, &t.length, &t.width, &t.height, nullptr, false, c.dcf, true);
    ASSERT_NE(t.data, nullptr);
    EXPECT_EQ(t.width, c.thumbWidth);
    EXPECT_EQ(t.height, c.thumbHeight);
    EXPECT_EQ(std::uint64_t(t.length), getSizedBlockSize(t.data));
    int w = 0, h = 0, components = 0;
    // Reads the size from the stream's own header, so outputs that disagree with the encoded
    // picture are caught.
    ASSERT_EQ(readJPEGStreamHeader(t.bytes(), std::size_t(t.length), &w, &h, &components, nullptr), 1);
    EXPECT_EQ(w, c.thumbWidth);
    EXPECT_EQ(h, c.thumbHeight);
    EXPECT_EQ(components, 3);
  }
}

TEST_F(EXIFThumbnailTest, UprightPictureInTheDCFFrameSitsBetweenBlackBars) {
  // 3000 x 4000 in proportion: 90 x 120 in the middle of 160 x 120, bars of 35 columns.
  ContextPtr picture = whitePicture(300, 400);
  Thumbnail t;
  makeEXIFThumbnail(picture.get(), &t.data, &t.length, &t.width, &t.height, nullptr, false, true, true);
  ASSERT_NE(t.data, nullptr);
  std::vector<UInt8> rows(160 * 4 * 120);
  ASSERT_EQ(decodeJPEGStreamToRows(t.bytes(), std::size_t(t.length), rows.data(), 160 * 4, 120, 1, 3, nullptr,
                                   nullptr, 0, 0, nullptr),
            1);
  // Rows are 640 bytes long (160 pixels of 4 bytes); the sample is the byte at offset 2 of a
  // pixel.
  const auto green = [&](int x, int y) { return rows[std::size_t(y) * 640 + std::size_t(x) * 4 + 2]; };
  // White covers columns 35 to 124. The probes stay at least four columns away from those edges
  // and the limits 24 and 230 leave some slack, because scaling and JPEG coding blur the border.
  for (int y : {0, 60, 119}) {
    SCOPED_TRACE(y);
    for (int x : {0, 20, 30, 129, 140, 159}) EXPECT_LT(green(x, y), 24) << x;
    for (int x : {40, 80, 119}) EXPECT_GT(green(x, y), 230) << x;
  }
}

TEST_F(EXIFThumbnailTest, FieldsDescribeTheSavedPictureWhereTheRecordHasThem) {
  ContextPtr picture = whitePicture(64, 48);
  testsupport::Doc doc = newDocument(testsupport::filledContext(64, 48, 32, false, 1));
  doc.rec()->Xdpi = 300;
  doc.rec()->Ydpi = 150;
  test::Record full;
  full.add(kEXIFSectionMain, 256, kEXIFTypeShort, 1, 4000);
  full.add(kEXIFSectionMain, 257, kEXIFTypeShort, 1, 3000);
  full.add(kEXIFSectionMain, 274, kEXIFTypeShort, 1, 6);
  full.add(kEXIFSectionMain, 296, kEXIFTypeShort, 1, 3);
  for (UInt16 section : {kEXIFSectionMain, kEXIFSectionExif}) {
    full.rational(section, 282, {72, 1});
    full.rational(section, 283, {72, 1});
  }
  // The document only borrows the record. It is taken back before the first ASSERT, since an early
  // return would otherwise leave the document pointing at a record object destroyed before it.
  doc.rec()->EXIFDataPtr = full.r;
  Thumbnail t;
  makeEXIFThumbnail(picture.get(), &t.data, &t.length, &t.width, &t.height, doc.get(), true, false, false);
  doc.rec()->EXIFDataPtr = nullptr;
  EXPECT_EQ(t.data, nullptr) << "no thumbnail without embedPreview";
  EXPECT_EQ(t.length, 0);

  const EXIFRec* width = full.find(kEXIFSectionMain, 256);
  ASSERT_TRUE(width);
  // The entry was added as a short holding 4000, so the update replaces its type together with its
  // value.
  EXPECT_EQ(width->type, kEXIFTypeLong);
  EXPECT_EQ(width->value, 64u);
  EXPECT_EQ(full.find(kEXIFSectionMain, 257)->value, 48u);
  EXPECT_EQ(full.find(kEXIFSectionMain, 274)->value, 1u);
  EXPECT_EQ(full.find(kEXIFSectionMain, 296)->value, 2u);
  for (UInt16 section : {kEXIFSectionMain, kEXIFSectionExif}) {
    SCOPED_TRACE(section);
    SInt64 n = 0, d = 0;
    ASSERT_EQ(getEXIFEntryRational(full.r, section, 282, &n, &d), 1);
    // Resolutions are stored in hundredths: 300 dpi becomes 30000/100 and 150 dpi becomes
    // 15000/100, in both sections that had the entries.
    EXPECT_EQ(n, 30000);
    EXPECT_EQ(d, 100);
    ASSERT_EQ(getEXIFEntryRational(full.r, section, 283, &n, &d), 1);
    EXPECT_EQ(n, 15000);
    EXPECT_EQ(d, 100);
  }

  // A record without those entries gets none of them.
  test::Record bare;
  bare.text(kEXIFSectionMain, 271, "Maker");
  doc.rec()->EXIFDataPtr = bare.r;
  makeEXIFThumbnail(picture.get(), &t.data, &t.length, &t.width, &t.height, doc.get(), true, false, true);
  doc.rec()->EXIFDataPtr = nullptr;
  EXPECT_NE(t.data, nullptr);
  EXPECT_EQ(bare.r->entryCount, 1);
  // Frees the block now because the next call clears the pointer.
  freeSizedBlock(&t.data);

  // Without a record nothing is done, not even the thumbnail.
  makeEXIFThumbnail(picture.get(), &t.data, &t.length, &t.width, &t.height, doc.get(), true, false, true);
  EXPECT_EQ(t.data, nullptr);
  EXPECT_EQ(t.width, 0);
}

TEST_F(EXIFThumbnailTest, BlockForSavingDropsTheTIFFLayoutAndSetsThePixelSize) {
  testsupport::Doc doc = newDocument(testsupport::filledContext(40, 30, 32, false, 3));
  test::Record r;
  r.text(kEXIFSectionMain, 271, "Maker");
  r.add(kEXIFSectionMain, 273, kEXIFTypeLong, 1, 8);
  r.add(kEXIFSectionMain, 258, kEXIFTypeShort, 1, 8);
  r.add(kEXIFSectionMain, 259, kEXIFTypeShort, 1, 1);
  r.add(kEXIFSectionThumbnail, 273, kEXIFTypeLong, 1, 500);
  r.add(kEXIFSectionExif, 40962, kEXIFTypeLong, 1, 4000);
  r.add(kEXIFSectionExif, 40963, kEXIFTypeLong, 1, 3000);
  doc.rec()->EXIFDataPtr = r.r;
  defaults->setInteger(1, "ODSaveOptionJPEGEmbed_EXIF_Preview");
  SInt64 length = 0;
  UInt8* block = buildEXIFBlockForSaving(doc.get(), getCurrentImageContext(doc.get()), 40, 30, true, false, false,
                                         false, &length, "photo.jpg", defaults.get());
  doc.rec()->EXIFDataPtr = nullptr;
  ASSERT_NE(block, nullptr);
  // The heading takes six bytes, so a longer block is needed for any TIFF data to follow it.
  EXPECT_GT(length, 6);
  EXPECT_EQ(std::memcmp(block, "Exif\0\0", 6), 0);
  freeSizedBlock(&block);

  EXPECT_FALSE(r.find(kEXIFSectionMain, 273)) << "the first StripOffsets goes";
  EXPECT_TRUE(r.find(kEXIFSectionThumbnail, 273)) << "only the first";
  EXPECT_FALSE(r.find(kEXIFSectionMain, 258));
  EXPECT_FALSE(r.find(kEXIFSectionMain, 259));
  EXPECT_EQ(r.find(kEXIFSectionExif, 40962)->value, 40u);
  EXPECT_EQ(r.find(kEXIFSectionExif, 40963)->value, 30u);
  EXPECT_TRUE(r.find(kEXIFSectionMain, 271));

  // The record was taken off the document above, so the same document now stands for one without
  // EXIF; this path gets by with a null context and null defaults.
  SInt64 none = -1;
  EXPECT_EQ(buildEXIFBlockForSaving(doc.get(), nullptr, 40, 30, true, false, false, false, &none, "", nullptr), nullptr)
      << "no record, no block";
  EXPECT_EQ(none, 0);
}

}  // namespace
}  // namespace od
