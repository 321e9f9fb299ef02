/*
 * Checks the TIFF writer's building blocks against bytes worked out by hand: comment values,
 * directory entries, strip rows and the marker search. Table-driven cases run each function on
 * small buffers filled with 0xEE, which shows how far it wrote. Cursors and counters often start
 * at values other than 0, so that an offset or an increment cannot be mistaken for a reset. The
 * comment tests need a core context and a document to hold the key.
 */
#include "Backend/Formats/TIFF/TIFFWriterRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

TEST(TIFFWriterRows, CommentKeysBecomeASCIIValuesInlineOrBehindTheCursor) {
  struct Case {
    std::string key, value;
    UInt32 count;
    std::string stored;  // inline bytes, or the bytes written at the cursor
    bool inlineValue;
  };
  // The count includes the NUL but not the pad byte. "Abc" with its NUL fills the four inline
  // bytes exactly; one more character makes 5 and moves the text behind the cursor.
  const std::vector<Case> cases = {
      {"MAKE", "Abc", 4, std::string("Abc\0", 4), true},
      {"MAKE", "Abcd", 5, std::string("Abcd\0\0", 6), false},  // padded to an even length
      {"MODEL", "Camera 12", 10, std::string("Camera 12\0", 10), false},
      {"DATE", "2016:05:04 13:02:11", 20, std::string("2016:05:04 13:02:11\0", 20), false},
      {"DATE", "2016:05:04", 11, std::string("2016:05:04\0\0", 12), false},  // other lengths stay
      {"DATE", "2016:05:04 13:02:11 and more", 20, std::string("2016:05:04 13:02:11\0", 20), false},
      {"SOFTWARE", "", 0, "", true},
  };
  auto context = test::makeCoreContext();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value);
    // A new document for each case keeps a key set by an earlier one, such as MAKE or DATE, from
    // being read again.
    auto document = ODDocumentData::create(context.get());
    setCommentKeyValue(&document->bildPtr()->KommentarPtr, c.key, c.value);
    std::vector<UInt8> buffer(64, 0xEE);
    SInt64 cursor = 10;
    // Both start at 1, so the empty SOFTWARE value passes only if the function itself sets the
    // count to 0.
    UInt32 value = 1, count = 1;
    formatCommentKeyAsTIFFASCII(document.get(), buffer.data(), &cursor, c.key, &value, &count);
    EXPECT_EQ(count, c.count);
    if (c.inlineValue) {
      // Compares the value's memory bytes and not its number, so the check holds on a host of
      // either byte order.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&value), c.stored.size()), c.stored);
      EXPECT_EQ(cursor, 10);
    } else {
      EXPECT_EQ(value, 10u);
      EXPECT_EQ(cursor, 10 + SInt64(c.stored.size()));
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 10), c.stored.size()), c.stored);
    }
  }
}

TEST(TIFFWriterRows, ADateOfNineteenCharactersInAnotherFormIsReplacedByNow) {
  auto context = test::makeCoreContext();
  auto document = ODDocumentData::create(context.get());
  // It has the right length, but its third character is a point where a digit is expected, so the
  // form check fails.
  setCommentKeyValue(&document->bildPtr()->KommentarPtr, "DATE", "04.05.2016 13:02:11");
  std::vector<UInt8> buffer(64, 0);
  SInt64 cursor = 0;
  UInt32 value = 0, count = 0;
  formatCommentKeyAsTIFFASCII(document.get(), buffer.data(), &cursor, "DATE", &value, &count);
  ASSERT_EQ(count, 20u);
  const std::string date(reinterpret_cast<const char*>(buffer.data()), 19);
  // The replacement comes from the clock and differs from run to run, so only the change and some
  // separators can be checked.
  EXPECT_NE(date, "04.05.2016 13:02:11");
  EXPECT_EQ(date[4], ':');
  EXPECT_EQ(date[10], ' ');
  EXPECT_EQ(date[16], ':');
}

TEST(TIFFWriterRows, EntriesAreTwelveBytesInTheFilesOrder) {
  struct Case {
    bool le;
    UInt16 tag;
    SInt16 type;
    UInt32 count, value;
    std::vector<UInt8> expected;
  };
  UInt32 text = 0;
  // Puts the characters in memory order, as formatCommentKeyAsTIFFASCII does for inline text; the
  // fourth byte stays 0 from the initialiser.
  std::memcpy(&text, "Ab\0", 3);
  // The same SHORT appears in both byte orders and keeps its place at the front of the value
  // field. The three SHORTs with value 200 are written as a 32-bit number instead, and the text
  // bytes are not swapped in a big-endian entry.
  const std::vector<Case> cases = {
      {false, 259, 3, 1, 2, {0x01, 0x03, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0}},
      {true, 259, 3, 1, 2, {0x03, 0x01, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
      {false, 273, 4, 1, 0x01020304, {0x01, 0x11, 0, 4, 0, 0, 0, 1, 1, 2, 3, 4}},
      {true, 258, 3, 3, 200, {0x02, 0x01, 3, 0, 3, 0, 0, 0, 200, 0, 0, 0}},
      {false, 271, 2, 3, text, {0x01, 0x0F, 0, 2, 0, 0, 0, 3, 'A', 'b', 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<UInt8> buffer(16, 0xEE);
    SInt64 cursor = 2;
    SInt32 entries = 5;
    writeTIFFEntry(buffer.data(), &cursor, c.le, c.tag, c.type, c.count, c.value, &entries);
    // Starting at 2, one entry of 12 bytes ends at 14.
    EXPECT_EQ(cursor, 14);
    EXPECT_EQ(entries, 6);
    EXPECT_EQ(std::vector<UInt8>(buffer.begin() + 2, buffer.begin() + 14), c.expected) << c.tag;
  }
}

TEST(TIFFWriterRows, StripRowsTakeTheFilesSampleLayout) {
  struct Case {
    std::string name;
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    CGContextRef (*make)();
    std::vector<UInt8> pixels;  // one row of the context
    SInt64 outBits;
    SInt32 photometric;
    SInt32 predictor;
    bool le;
    std::vector<UInt8> expected;
  };
  const auto argb = [] { return ODQCreateBitmapContextForColorModel(2, 2, 32, kODQModelRGB, true); };
  const auto grey = [] { return ODQCreateGrayBitmapContext(2, 2, 8); };
  const auto grey16 = [] { return ODQCreateGrayBitmapContext(2, 2, 16); };
  // Differencing works on the converted bytes: 4 6 9 less 1 2 3 gives 3 4 6, and 200 less 10 gives
  // 190. Photometric 0 inverts grey, 200 to 55, while photometric 3 leaves the indices alone.
  const std::vector<Case> cases = {
      {"RGBA", argb, {9, 1, 2, 3, 8, 4, 5, 6}, 32, 2, 1, false, {1, 2, 3, 9, 4, 5, 6, 8}},
      {"CMYK copied", argb, {9, 1, 2, 3, 8, 4, 5, 6}, 32, 5, 1, false, {9, 1, 2, 3, 8, 4, 5, 6}},
      {"RGB", argb, {9, 1, 2, 3, 8, 4, 5, 6}, 24, 2, 1, false, {1, 2, 3, 4, 5, 6}},
      {"RGB differenced", argb, {9, 1, 2, 3, 8, 4, 6, 9}, 24, 2, 2, false, {1, 2, 3, 3, 4, 6}},
      {"WhiteIsZero grey", grey, {0, 200}, 8, 0, 1, false, {255, 55}},
      {"palette indices", grey, {0, 200}, 8, 3, 1, false, {0, 200}},
      {"grey differenced", grey, {10, 200}, 8, 1, 2, false, {10, 190}},
      {"16-bit grey big-endian", grey16, {0x34, 0x12, 0x78, 0x56}, 16, 1, 1, false, {0x12, 0x34, 0x56, 0x78}},
      {"16-bit grey inverted", grey16, {0x34, 0x12, 0, 0}, 16, 0, 1, true, {0xCB, 0xED, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGContextRef context = c.make();
    ASSERT_NE(context, nullptr);
    auto* data = static_cast<UInt8*>(CGBitmapContextGetData(context));
    // The context may pad its rows, so the second row is found by its own row bytes and not by the
    // width.
    const size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    std::memcpy(data + rowBytes, c.pixels.data(), c.pixels.size());  // the second row
    const SInt64 outRowBytes = SInt64(c.expected.size());
    // Room for two rows although one is asked for; the second must keep its 0xEE.
    std::vector<UInt8> out(size_t(outRowBytes) * 2, 0xEE);
    // Strip 1 of two strips of one row each: the image's second row.
    packTIFFRowsForWriter(nullptr, 1, context, c.outBits, 2, 2, outRowBytes, 2, 1, out.data(), c.predictor,
                          c.photometric, nullptr, c.le);
    EXPECT_EQ(std::vector<UInt8>(out.begin(), out.begin() + outRowBytes), c.expected);
    EXPECT_EQ(out[size_t(outRowBytes)], 0xEE);  // one row only
    CGContextRelease(context);
  }
}

TEST(TIFFWriterRows, JFIFMarkersAreFoundBeforeTheEnd) {
  const std::string data = "xxJFIFyyJFIF";
  const auto* p = reinterpret_cast<const UInt8*>(data.data());
  EXPECT_EQ(findJFIFMarker(p, 0, SInt64(data.size())), 2);
  EXPECT_EQ(findJFIFMarker(p, 3, SInt64(data.size())), -1);  // the second one ends at the end
  EXPECT_EQ(findJFIFMarker(p, 3, 7), -1);
  // The marker at 2 ends at 6, so 7 is the smallest end that still finds it.
  EXPECT_EQ(findJFIFMarker(p, 0, 7), 2);
}

}  // namespace
}  // namespace od
