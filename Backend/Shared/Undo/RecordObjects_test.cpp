/*
 * Exercises the slice, path and frame objects along the way they are used: a record becomes an
 * object, the object goes through a keyed archive, and the decoded object fills a record again.
 * The helpers build and read the Pascal string Handles that the records carry, and compare
 * rectangles by exact value. The tests own the Handles and palette blocks they create as well as
 * those fillSpec hands back, so each test frees both.
 */
#include "Backend/Shared/Undo/RecordObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

// The first byte holds the length, so a text may have at most 255 bytes here. The caller owns the
// Handle.
Handle pascalHandle(const std::string& text) {
  Handle h = NewHandle(Size(text.size() + 1));
  (*h)[0] = char(text.size());
  std::memcpy(*h + 1, text.data(), text.size());
  return h;
}

// The length byte is read as unsigned: a length of 255 held in a signed char would be -1 and turn
// into a huge size.
std::string textOf(Handle h) { return h ? std::string(*h + 1, std::size_t(static_cast<unsigned char>((*h)[0]))) : "<null>"; }

bool CGRectEqualToRect(CGRect a, CGRect b) {
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

template <class T>
std::shared_ptr<T> roundTrip(const T& object) {
  // The unarchiver can only build classes it knows by name, so registration comes before decoding;
  // repeating it for each call is allowed.
  registerRecordObjectClasses();
  return KeyedUnarchiver::unarchiveObjectOfClass<T>(KeyedArchiver::archivedDataWithRootObject(object));
}

TEST(RecordObjects, SliceRoundTripsThroughRecordAndArchive) {
  struct Case {
    Rect rect;
    std::string name, url;
    CGRect frame;  // as the object sees the rectangle
  };
  // Rect lists top, left, bottom, right: {10, 20, 30, 60} gives x 20, y 10, width 60 - 20 = 40 and
  // height 30 - 10 = 20. The second case swaps left and right and must yield the same frame.
  const Case cases[] = {
      {{10, 20, 30, 60}, "header", "https://example.org/a", CGRectMake(20, 10, 40, 20)},
      {{10, 60, 30, 20}, "", "", CGRectMake(20, 10, 40, 20)},  // negative width comes back positive
  };
  for (const Case& c : cases) {
    T_SliceRecS slice{c.rect, c.url.empty() ? nullptr : pascalHandle(c.url),
                      c.name.empty() ? nullptr : pascalHandle(c.name)};
    auto object = ODSliceObject::sliceFromSpec(slice);
    EXPECT_TRUE(CGRectEqualToRect(object->frame(), c.frame));
    auto back = roundTrip(*object);
    ASSERT_TRUE(back);
    EXPECT_TRUE(CGRectEqualToRect(back->frame(), c.frame));
    EXPECT_EQ(back->name(), c.name);
    EXPECT_EQ(back->url(), c.url);
    // The record still carries the Handles built above. fillSpec disposes of them and puts its own
    // in their place, so only the new ones are freed at the end of the loop.
    back->fillSpec(&slice);
    EXPECT_EQ(slice.FrameRect.left, 20);
    EXPECT_EQ(slice.FrameRect.right, 60);
    EXPECT_EQ(slice.NameStr == nullptr, c.name.empty());
    EXPECT_EQ(slice.URLStr == nullptr, c.url.empty());
    if (!c.name.empty()) {
      EXPECT_EQ(textOf(slice.NameStr), c.name);
    }
    freeHandleAndClearRef(&slice.NameStr);
    freeHandleAndClearRef(&slice.URLStr);
  }
}

TEST(RecordObjects, LongTextsAreCutAtAWholeCharacter) {
  // 254 ASCII bytes then a two-byte character: the character does not fit and goes.
  const std::string long1 = std::string(254, 'a') + "\xC3\xA9" + "tail";
  const std::string long2(300, 'b');
  ODSliceObject slice;
  slice.setName(long1);
  slice.setUrl(long2);
  T_SliceRecS record{};
  slice.fillSpec(&record);
  EXPECT_EQ(textOf(record.NameStr), std::string(254, 'a'));
  // One length byte plus 254 characters: the Handle is sized to the shortened text, not to the
  // limit.
  EXPECT_EQ(GetHandleSize(record.NameStr), 255);
  EXPECT_EQ(textOf(record.URLStr), std::string(255, 'b'));
  freeHandleAndClearRef(&record.NameStr);
  freeHandleAndClearRef(&record.URLStr);
  // A rectangle beyond 16 bits is limited, not wrapped.
  slice.setFrame(CGRectMake(-1e9, 5.7, 1e12, 2));
  slice.fillSpec(&record);
  // The left edge -1e9 stops at -32768, the right edge -1e9 + 1e12 stops at 32767, and the top 5.7
  // loses its fraction.
  EXPECT_EQ(record.FrameRect.left, -32768);
  EXPECT_EQ(record.FrameRect.right, 32767);
  EXPECT_EQ(record.FrameRect.top, 5);
  freeHandleAndClearRef(&record.NameStr);
  freeHandleAndClearRef(&record.URLStr);
}

TEST(RecordObjects, PathKeepsNameDataAndIndex) {
  T_PSResPathRecS path{pascalHandle("Path 1"), NewHandle(6), 6, 2001};
  // The data starts with a zero byte, so it survives only if its length is taken from a count and
  // not from a terminator.
  std::memcpy(*path.DataHdl, "\x00\x06\x01\x02\x03\x04", 6);
  auto back = roundTrip(*ODPhotoShopPathObject::pathFromSpec(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name(), "Path 1");
  EXPECT_EQ(back->data().size(), 6u);
  EXPECT_EQ(back->resIndex(), 2001);
  T_PSResPathRecS filled{};
  // A wrong starting value, so that the 6 expected below proves that fillSpec wrote the field.
  filled.DataLen = 99;
  back->fillSpec(&filled);
  EXPECT_EQ(filled.DataLen, 6);
  EXPECT_EQ(std::memcmp(*filled.DataHdl, *path.DataHdl, 6), 0);
  EXPECT_EQ(filled.ResIndex, 2001);
  // Empty data leaves the Handle null and DataLen as it was.
  ODPhotoShopPathObject empty;
  // The record still holds the Handles of the first fill; an empty object must dispose of them and
  // leave null behind.
  empty.fillSpec(&filled);
  EXPECT_EQ(filled.DataHdl, nullptr);
  EXPECT_EQ(filled.NameHdl, nullptr);
  EXPECT_EQ(filled.DataLen, 6);
  freeHandleAndClearRef(&path.NameHdl);
  freeHandleAndClearRef(&path.DataHdl);
}

TEST(RecordObjects, FrameCopiesExactlyAndArchivesItsFields) {
  T_FrameRecS frame;
  // Clearing the whole struct also sets its padding bytes, which the memcmp of complete records
  // below depends on.
  std::memset(static_cast<void*>(&frame), 0, sizeof frame);
  frame.FrameRect = LongRectangleS{1, 2, 30, 40};
  frame.FrameBitsProPixel = 8;
  frame.FrameODGWorldPtr = reinterpret_cast<ODGWorld*>(0x1234);  // carried, never touched
  frame.Gueltig = 1;
  frame.DelayZeit = 120;
  frame.FrameTransparentAktiv = 1;
  frame.FrameTransparentIndex = 7;
  frame.FrameTransparentRGB = RGBColor{0x1234, 0xFFFF, 0};
  frame.DisposalMethod = 2;
  frame.OrgFrameRect = LongRectangleS{0, 0, 64, 48};

  T_FrameRecS copy;
  ODFrameObject::frameFromSpec(frame)->fillSpec(&copy);
  EXPECT_EQ(std::memcmp(&copy, &frame, sizeof frame), 0);

  for (bool withPalette : {false, true}) {
    if (withPalette) {
      // This block stays the test's own: the decoded frame gets a separate one, so the two are
      // freed separately.
      frame.FramePalettePtr = static_cast<RGBColor*>(allocateSizedBlock(sizeof(RGBColor) * kPaletteEntries));
      for (int i = 0; i < kPaletteEntries; ++i)
        frame.FramePalettePtr[i] = RGBColor{UInt16(i * 257), UInt16(65535 - i), UInt16(i * 13)};
    }
    frame.FrameODGWorldPtr = nullptr;
    auto back = roundTrip(*ODFrameObject::frameFromSpec(frame));
    ASSERT_TRUE(back);
    T_FrameRecS f;
    back->fillSpec(&f);
    EXPECT_EQ(f.FrameRect, frame.FrameRect);
    EXPECT_EQ(f.OrgFrameRect, frame.OrgFrameRect);
    EXPECT_EQ(f.DelayZeit, 120);
    EXPECT_EQ(f.FrameTransparentIndex, 7);
    EXPECT_EQ(f.FrameTransparentRGB.red, 0x1234);
    EXPECT_EQ(f.DisposalMethod, 2);
    EXPECT_EQ(f.frameContext, nullptr);
    ASSERT_EQ(f.FramePalettePtr != nullptr, withPalette);
    if (withPalette) {
      EXPECT_EQ(std::memcmp(f.FramePalettePtr, frame.FramePalettePtr, sizeof(RGBColor) * kPaletteEntries), 0);
      freeSizedBlock(&f.FramePalettePtr);  // the frame table would own it now
    }
  }
  freeSizedBlock(&frame.FramePalettePtr);
}

TEST(RecordObjects, MissingKeysDecodeAsZero) {
  registerRecordObjectClasses();
  // An archive of an unrelated object of the slice class name holds none of the keys.
  struct Bare : ArchivableObject {
    std::vector<std::string> archiveClassNames() const override { return {"ODSliceObject", "NSObject"}; }
    void encodeWithCoder(KeyedArchiver&) const override {}
  };
  auto slice = KeyedUnarchiver::unarchiveObjectOfClass<ODSliceObject>(KeyedArchiver::archivedDataWithRootObject(Bare{}));
  ASSERT_TRUE(slice);
  EXPECT_TRUE(CGRectEqualToRect(slice->frame(), CGRectMake(0, 0, 0, 0)));
  EXPECT_EQ(slice->name(), "");
}

}  // namespace
}  // namespace od
