/*
 * Runs the byte-stream functions against small literal buffers and checks both what each call
 * produces and how far it moves the caller's cursor, a byte offset into the buffer. Most tests are
 * tables: a row holds the input and the expected result, and one loop runs them all with a fresh
 * cursor per row. The readers come first, then fixed-length strings, writers, text scanning,
 * searches and in-place helpers. Variants with similar names often differ in signedness, flag
 * sense or stopping rule, and the rows pin those differences down, so an expectation should not be
 * copied from one variant to another.
 */
#include "Backend/Utils/ByteStreams.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each fixed-size reader over its bytes: the value it answers and the cursor move.
TEST(ByteStreams, FixedSizeReadersGiveSignednessAndOrder) {
  // Every result is widened to SInt64 so that signed and unsigned readers fit one table. The
  // widening keeps the sign visible: the same four bytes give -2 through a signed reader and
  // 4294967294 through an unsigned one.
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<SInt64(const void*, SInt64*)> read;
    SInt64 expected;
    SInt64 advance;
  };
  // 0xFFFFFFFE in big-endian order; the next constant is the same value in little-endian order.
  // Both therefore read as -2 when signed, provided the reader takes the bytes in the right order.
  const Bytes ffe = {0xFF, 0xFF, 0xFF, 0xFE};
  const Bytes efff = {0xFE, 0xFF, 0xFF, 0xFF};
  // Big-endian this is 0x8001, which is 32769 unsigned or -32767 signed; little-endian it is
  // 0x0180, or 384. One pair of bytes thus tells order and signedness apart.
  const Bytes s8001 = {0x80, 0x01};
  // Flag senses differ by name: for the WithByteOrder readers and readTiffShort 0 means
  // big-endian, as it does for the LittleEndianFlag readers, while for the BigEndianFlag readers 1
  // does. Signedness differs too: readBigEndianShort gives -32767 for 80 01, getBigEndianShort
  // gives 0x8001. The two native rows list their bytes low byte first, so they hold only on a
  // little-endian host.
  const Case cases[] = {
      {"readByte", {0xC8}, [](auto b, auto c) { return SInt64(readByte(b, c)); }, 200, 1},
      {"readBigEndianShort", s8001, [](auto b, auto c) { return SInt64(readBigEndianShort(b, c)); }, -32767, 2},
      {"readLittleEndianShort", s8001, [](auto b, auto c) { return SInt64(readLittleEndianShort(b, c)); }, 0x0180, 2},
      {"readShortWithByteOrder BE", s8001,
       [](auto b, auto c) { return SInt64(readShortWithByteOrder(b, c, 0)); }, -32767, 2},
      {"readShortWithByteOrder LE", {0x01, 0x80},
       [](auto b, auto c) { return SInt64(readShortWithByteOrder(b, c, 1)); }, -32767, 2},
      {"readUnsignedBigEndianShort", s8001,
       [](auto b, auto c) { return SInt64(readUnsignedBigEndianShort(b, c)); }, 0x8001, 2},
      {"readUnsignedShortWithByteOrder LE", {0x01, 0x80},
       [](auto b, auto c) { return SInt64(readUnsignedShortWithByteOrder(b, c, 1)); }, 0x8001, 2},
      {"readBigEndianLong", ffe, [](auto b, auto c) { return SInt64(readBigEndianLong(b, c)); }, -2, 4},
      {"readLittleEndianLong", efff, [](auto b, auto c) { return SInt64(readLittleEndianLong(b, c)); }, -2, 4},
      {"readLongWithByteOrder LE", efff, [](auto b, auto c) { return SInt64(readLongWithByteOrder(b, c, 1)); }, -2, 4},
      {"readUnsignedBigEndianLong", ffe,
       [](auto b, auto c) { return SInt64(readUnsignedBigEndianLong(b, c)); }, 4294967294, 4},
      {"readNativeLong", efff, [](auto b, auto c) { return SInt64(readNativeLong(b, c)); }, 4294967294, 4},
      // Sign-extended in big-endian order, zero-extended in little-endian order.
      {"readUnsignedLongWithByteOrder BE", ffe,
       [](auto b, auto c) { return readUnsignedLongWithByteOrder(b, c, 0); }, -2, 4},
      {"readUnsignedLongWithByteOrder LE", efff,
       [](auto b, auto c) { return readUnsignedLongWithByteOrder(b, c, 1); }, 4294967294, 4},
      {"getBigEndianShort", s8001, [](auto b, auto c) { return SInt64(getBigEndianShort(b, c)); }, 0x8001, 2},
      {"getLittleEndianShort", s8001, [](auto b, auto c) { return SInt64(getLittleEndianShort(b, c)); }, 0x0180, 2},
      {"getNativeShort", {0x01, 0x80}, [](auto b, auto c) { return SInt64(getNativeShort(b, c)); }, -32767, 2},
      // The second family's big-endian flag runs the other way.
      {"getShortWithBigEndianFlag 1", s8001,
       [](auto b, auto c) { return SInt64(getShortWithBigEndianFlag(1, b, c)); }, 0x8001, 2},
      {"getShortWithBigEndianFlag 0", s8001,
       [](auto b, auto c) { return SInt64(getShortWithBigEndianFlag(0, b, c)); }, 0x0180, 2},
      {"getShortWithLittleEndianFlag 1", s8001,
       [](auto b, auto c) { return SInt64(getShortWithLittleEndianFlag(1, b, c)); }, 0x0180, 2},
      {"readTiffShort BE", s8001, [](auto b, auto c) { return SInt64(readTiffShort(0, b, c)); }, 0x8001, 2},
      {"getBigEndianLong", ffe, [](auto b, auto c) { return SInt64(getBigEndianLong(b, c)); }, -2, 4},
      {"getLittleEndianLong", efff, [](auto b, auto c) { return SInt64(getLittleEndianLong(b, c)); }, -2, 4},
      {"getLongWithBigEndianFlag 1", ffe, [](auto b, auto c) { return SInt64(getLongWithBigEndianFlag(b, c, 1)); }, -2,
       4},
      {"getLongWithBigEndianFlag 0", efff, [](auto b, auto c) { return SInt64(getLongWithBigEndianFlag(b, c, 0)); },
       -2, 4},
      {"getLongWithLittleEndianFlag 0", ffe,
       [](auto b, auto c) { return SInt64(getLongWithLittleEndianFlag(0, b, c)); }, -2, 4},
  };
  // The name goes into the failure message because the rows share these two checks and a line
  // number alone would not identify the reader.
  for (const Case& c : cases) {
    SInt64 cursor = 0;
    EXPECT_EQ(c.read(c.bytes.data(), &cursor), c.expected) << c.name;
    EXPECT_EQ(cursor, c.advance) << c.name;
  }
}

// The read functions checked here store through a pointer, and the float ones also return the
// value; the get functions only return it. Exact comparison is sound because 1.0 and -2.5 have
// exact binary representations.
TEST(ByteStreams, FloatingPointReaders) {
  // The double 1.0 has a zero sign and fraction and a biased exponent of 1023, or 0x3FF, which
  // gives the leading bytes 3F F0.
  const Bytes oneBE = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  const Bytes oneLE = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
  SInt64 cursor = 0;
  // Starting from -1 means the first check passes only if the reader really stores its result.
  double d = -1;
  readBigEndianDouble(oneBE.data(), &cursor, &d);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(cursor, 8);
  cursor = 0;
  readDoubleWithByteOrder(oneLE.data(), &cursor, 1, &d);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(cursor, 8);
  cursor = 0;
  EXPECT_EQ(getLittleEndianDouble(oneLE.data(), &cursor), 1.0);
  cursor = 0;
  EXPECT_EQ(getDoubleWithLittleEndianFlag(0, oneBE.data(), &cursor), 1.0);

  // 0xC0200000 has the sign bit set, exponent 128 - 127 = 1 and fraction 0.25, so the value is
  // -(1.25 * 2).
  const Bytes halfBE = {0xC0, 0x20, 0x00, 0x00};  // -2.5f
  const Bytes halfLE = {0x00, 0x00, 0x20, 0xC0};
  float f = 0;
  cursor = 0;
  EXPECT_EQ(readBigEndianFloat(halfBE.data(), &cursor, &f), -2.5);
  EXPECT_EQ(f, -2.5f);
  EXPECT_EQ(cursor, 4);
  cursor = 0;
  EXPECT_EQ(readLittleEndianFloat(halfLE.data(), &cursor, &f), -2.5);
  cursor = 0;
  // The destination may be null; the value is then available only as the return value.
  EXPECT_EQ(readFloatWithByteOrder(halfLE.data(), &cursor, 1, nullptr), -2.5);
  cursor = 0;
  EXPECT_EQ(getFloatWithLittleEndianFlag(0, halfBE.data(), &cursor), -2.5f);
}

TEST(ByteStreams, NullBufferGivesZeroAndLeavesCursor) {
  // All results are turned into double so that integer and floating-point readers share one table
  // and one comparison with zero.
  struct Case {
    const char* name;
    std::function<double(SInt64*)> read;
  };
  // The rows with an output variable preset it to 9, so a reader that returned early without
  // storing zero would fail. The readBigEndianFloat row adds the returned and the stored value to
  // check both at once.
  const Case cases[] = {
      {"readBigEndianShort", [](SInt64* c) { return double(readBigEndianShort(nullptr, c)); }},
      {"readLittleEndianShort", [](SInt64* c) { return double(readLittleEndianShort(nullptr, c)); }},
      {"readShortWithByteOrder", [](SInt64* c) { return double(readShortWithByteOrder(nullptr, c, 1)); }},
      {"readBigEndianLong", [](SInt64* c) { return double(readBigEndianLong(nullptr, c)); }},
      {"readLittleEndianLong", [](SInt64* c) { return double(readLittleEndianLong(nullptr, c)); }},
      {"readLongWithByteOrder", [](SInt64* c) { return double(readLongWithByteOrder(nullptr, c, 0)); }},
      {"readBigEndianFloat", [](SInt64* c) { float f = 9; double r = readBigEndianFloat(nullptr, c, &f); return r + f; }},
      {"readFloatWithByteOrder", [](SInt64* c) { return readFloatWithByteOrder(nullptr, c, 1, nullptr); }},
      {"readLittleEndianDouble", [](SInt64* c) { double d = 9; readLittleEndianDouble(nullptr, c, &d); return d; }},
      {"getShortWithLittleEndianFlag", [](SInt64* c) { return double(getShortWithLittleEndianFlag(1, nullptr, c)); }},
      {"getLongWithLittleEndianFlag", [](SInt64* c) { return double(getLongWithLittleEndianFlag(0, nullptr, c)); }},
      {"getFloatWithLittleEndianFlag", [](SInt64* c) { return double(getFloatWithLittleEndianFlag(1, nullptr, c)); }},
      {"getDoubleWithLittleEndianFlag", [](SInt64* c) { return getDoubleWithLittleEndianFlag(1, nullptr, c); }},
  };
  for (const Case& c : cases) {
    // A nonzero start shows up a reader that resets the cursor as well as one that advances it.
    SInt64 cursor = 12;
    EXPECT_EQ(c.read(&cursor), 0.0) << c.name;
    EXPECT_EQ(cursor, 12) << c.name;
  }
}

TEST(ByteStreams, FixedStrings) {
  // 300 bytes is more than the 255-character limit of the fixed-string readers, so the first call
  // exercises the cap.
  Bytes field(300, 'x');
  field[0] = 'A';
  field[1] = 0xE9;  // Latin-1 e acute
  std::string s;
  SInt64 cursor = 0;
  // The count is cut to 255 and the cursor moves by the cut count, not by the 300 asked for. A
  // caller stepping over a longer field has to skip the remaining 45 bytes itself.
  readFixedString(field.data(), &cursor, &s, 300);
  EXPECT_EQ(cursor, 255);
  EXPECT_EQ(s.substr(0, 4), "A\xC3\xA9x");
  EXPECT_EQ(s.size(), 256u);  // 255 characters, one of them two UTF-8 bytes
  cursor = 0;
  // A negative count reads nothing, but the string is still cleared: it held 256 bytes from the
  // call before.
  readFixedString(field.data(), &cursor, &s, -3);
  EXPECT_EQ(s, "");
  EXPECT_EQ(cursor, 0);

  // The text is expected as UTF-8 while the advance counts source bytes, so the two lengths can
  // differ.
  struct Case {
    Bytes bytes;
    long n;
    std::string text;
    int stopped;
    SInt64 advance;
  };
  // A 0 or 0xFF byte ends the text and sets the stop flag, yet the cursor still moves over the
  // whole field: the first row keeps 2 characters and advances 4. 0xC4 is an ordinary letter that
  // becomes two bytes, and the last row shows that reaching the count is not reported as a stop.
  const Case cases[] = {
      {{'a', 'b', 0, 'c'}, 4, "ab", 1, 4},
      {{'a', 0xFF, 'c'}, 3, "a", 1, 3},
      {{'a', 0xC4, 'c'}, 3, "a\xC3\x84" "c", 0, 3},
      {{'a', 'b', 'c'}, 2, "ab", 0, 2},
  };
  for (const Case& c : cases) {
    unsigned char pstr[256];
    // The filler makes a length byte that was never written read as 170, and the -1 below is
    // neither of the two expected flag values.
    std::memset(pstr, 0xAA, sizeof pstr);
    int stopped = -1;
    cursor = 0;
    readFixedPascalString(c.bytes.data(), &cursor, c.n, pstr, &stopped);
    // Byte 0 holds the length in UTF-8 bytes, not characters: for the 0xC4 row it is 4, for a, C3,
    // 84 and c.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pstr + 1), pstr[0]), c.text);
    EXPECT_EQ(stopped, c.stopped);
    EXPECT_EQ(cursor, c.advance);
  }
  // 255 Latin-1 letters need 510 UTF-8 bytes: the field is emptied, not left stale.
  Bytes high(255, 0xE9);
  unsigned char pstr[256];
  std::memset(pstr, 0xAA, sizeof pstr);
  int stopped = -1;
  cursor = 0;
  readFixedPascalString(high.data(), &cursor, 255, pstr, &stopped);
  EXPECT_EQ(pstr[0], 0);
  // The cursor passes the field even though its text was dropped, so the reads that follow stay
  // aligned.
  EXPECT_EQ(cursor, 255);

  // The array is left uninitialised, so the string comparison depends on the call adding the
  // terminator. The destination needs room for the count plus one byte, here 3 of the 8.
  char cstr[8];
  Bytes abc = {'a', 'b', 'c', 'd'};
  cursor = 1;
  getFixedCString(abc.data(), &cursor, cstr, 2);
  EXPECT_STREQ(cstr, "bc");
  EXPECT_EQ(cursor, 3);
}

TEST(ByteStreams, WritersProduceBytesAndMoveCursor) {
  struct Case {
    const char* name;
    std::function<void(void*, SInt64*)> write;
    Bytes expected;
  };
  // Palette writers keep the high byte of each 16-bit channel and do not round: 0x1234 becomes
  // 0x12 and 0x00FF becomes 0x00.
  const RGBColor colours[2] = {{0x1234, 0x5678, 0x9ABC}, {0xFF00, 0x00FF, 0x8000}};
  // Values wider than the field keep their low bits, so 0x1C8 is written as C8. A null C string
  // and a negative palette count write nothing, which is why those rows can make a second call
  // without changing the expected bytes. The LONG_MIN row covers the one value whose negation
  // overflows; its digits assume a 64-bit long.
  const Case cases[] = {
      {"writeByte", [](auto b, auto c) { writeByte(b, c, 0x1C8); }, {0xC8}},
      {"writeBigEndianShort", [](auto b, auto c) { writeBigEndianShort(b, c, 0x1234); }, {0x12, 0x34}},
      {"storeLittleEndianShort", [](auto b, auto c) { storeLittleEndianShort(b, c, 0x1234); }, {0x34, 0x12}},
      {"writeShortWithByteOrder LE", [](auto b, auto c) { writeShortWithByteOrder(b, c, 0xFFFE, 1); }, {0xFE, 0xFF}},
      {"storeShortWithByteOrder BE", [](auto b, auto c) { storeShortWithByteOrder(b, c, 0xFFFE, 0); }, {0xFF, 0xFE}},
      {"writeBigEndianLong", [](auto b, auto c) { writeBigEndianLong(b, c, -2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"writeLittleEndianLong", [](auto b, auto c) { writeLittleEndianLong(b, c, 0x01020304); }, {4, 3, 2, 1}},
      {"writeLongWithByteOrder BE", [](auto b, auto c) { writeLongWithByteOrder(b, c, 0x01020304, 0); }, {1, 2, 3, 4}},
      {"putLongWithLittleEndianFlag", [](auto b, auto c) { putLongWithLittleEndianFlag(1, b, c, 0x0A0B0C0D); },
       {0x0D, 0x0C, 0x0B, 0x0A}},
      {"putShortWithLittleEndianFlag", [](auto b, auto c) { putShortWithLittleEndianFlag(0, b, c, 0x0A0B); },
       {0x0A, 0x0B}},
      {"writeCRLF", [](auto b, auto c) { writeCRLF(b, c); }, {13, 10}},
      {"writeCR writeLF", [](auto b, auto c) { writeCR(b, c); writeLF(b, c); }, {13, 10}},
      {"writeThreeZeroBytes", [](auto b, auto c) { writeThreeZeroBytes(b, c); }, {0, 0, 0}},
      {"writeStringBytes Latin-1", [](auto b, auto c) { writeStringBytes(b, c, "a\xC3\xA9"); }, {'a', 0xE9}},
      // U+20AC is one UTF-16 unit (0x20AC), so one byte 0xAC.
      {"writeStringBytes euro", [](auto b, auto c) { writeStringBytes(b, c, "\xE2\x82\xAC!"); }, {0xAC, '!'}},
      {"writeStringUTF8", [](auto b, auto c) { writeStringUTF8(b, c, "\xC3\xA9"); }, {0xC3, 0xA9}},
      {"writeCStringBytes", [](auto b, auto c) { writeCStringBytes(b, c, "hi"); writeCStringBytes(b, c, nullptr); },
       {'h', 'i'}},
      {"putCStringBytes", [](auto b, auto c) { EXPECT_EQ(putCStringBytes(b, c, "ok"), 0); }, {'o', 'k'}},
      {"writeDecimalText -15 blank", [](auto b, auto c) { writeDecimalText(b, c, -15, 1); }, {'-', '1', '5', ' '}},
      {"writeDecimalText 0", [](auto b, auto c) { writeDecimalText(b, c, 0, 0); }, {'0'}},
      {"writeDecimalText LONG_MIN", [](auto b, auto c) { writeDecimalText(b, c, LONG_MIN, 0); },
       {'-', '9', '2', '2', '3', '3', '7', '2', '0', '3', '6', '8', '5', '4', '7', '7', '5', '8', '0', '8'}},
      {"writePaletteRGB", [&](auto b, auto c) { writePaletteRGB(b, c, colours, 2); writePaletteRGB(b, c, colours, -1); },
       {0x12, 0x56, 0x9A, 0xFF, 0x00, 0x80}},
      {"writePaletteEntryRGB", [&](auto b, auto c) { writePaletteEntryRGB(b, c, colours[0]); }, {0x12, 0x56, 0x9A}},
      {"writePaletteEntryBGR", [&](auto b, auto c) { writePaletteEntryBGR(b, c, colours[0]); }, {0x9A, 0x56, 0x12}},
  };
  for (const Case& c : cases) {
    // Starting at offset 1 in a filled buffer leaves a guard byte on each side of the output, so a
    // write too early or too long is caught. The longest row is 20 bytes, so 32 leaves room for
    // both guards; longer rows would need a larger buffer.
    Bytes out(32, 0xEE);
    SInt64 cursor = 1;
    c.write(out.data(), &cursor);
    EXPECT_EQ(cursor, 1 + SInt64(c.expected.size())) << c.name;
    EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + 1 + c.expected.size()), c.expected) << c.name;
    EXPECT_EQ(out[0], 0xEE) << c.name;
    EXPECT_EQ(out[1 + c.expected.size()], 0xEE) << c.name;
  }
}

TEST(ByteStreams, Str255FieldsAndHandles) {
  // Room for two 256-byte fields, with filler after them to expose an overrun.
  Bytes out(600, 0xEE);
  SInt64 cursor = 0;
  // The UTF-8 bytes are stored unconverted, so the four letters give a length byte of 5. The rest
  // of the field is zeroed, and the cursor moves by the full 256 whatever the text length.
  writeStr255OfString(out.data(), &cursor, "caf\xC3\xA9");
  EXPECT_EQ(cursor, 256);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(std::memcmp(out.data() + 1, "caf\xC3\xA9", 5), 0);
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(out[256], 0xEE);
  // Too long for a Str255: an empty field, not stale bytes.
  writeStr255OfString(out.data(), &cursor, std::string(300, 'z'));
  EXPECT_EQ(cursor, 512);
  EXPECT_EQ(out[256], 0);
  // Offset 300 lies 44 bytes into the second field, so this checks that its body was cleared along
  // with its length byte.
  EXPECT_EQ(out[300], 0);

  unsigned char block[256];
  cursor = 0;
  // Block reads and writes move all 256 bytes as they are, including the unused tail, so the round
  // trip must match exactly and not just up to the length byte.
  readStr255Block(out.data(), &cursor, block);
  EXPECT_EQ(cursor, 256);
  EXPECT_EQ(std::memcmp(block, out.data(), 256), 0);
  Bytes copy(300, 0);
  cursor = 10;
  writeStr255Block(copy.data(), &cursor, block);
  EXPECT_EQ(cursor, 266);
  EXPECT_EQ(std::memcmp(copy.data() + 10, block, 256), 0);

  Handle h = NewHandle(3);
  std::memcpy(*h, "xyz", 3);
  cursor = 1;
  // The number of bytes comes from the handle's own size, here 3. A null handle adds nothing, so
  // the cursor ends at 1 + 3 = 4.
  appendHandleBytes(copy.data(), &cursor, h);
  appendHandleBytes(copy.data(), &cursor, nullptr);
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(std::memcmp(copy.data() + 1, "xyz", 3), 0);
  // The append must not leave the handle locked. The test still owns the handle afterwards and
  // disposes of it.
  EXPECT_FALSE(HIsLocked(h));
  DisposeHandle(h);
}

// The token readers take a whole run of digits and minus signs and then convert it, while the
// digits reader skips to the first digit and looks back one byte for a sign. Both clamp to the
// range of long instead of wrapping.
TEST(ByteStreams, DecimalTextReaders) {
  struct Case {
    std::string text;
    SInt64 start;
    long token;        // readDecimalToken and getDecimalNumber
    SInt64 tokenEnd;
    long digits;       // readDecimalDigits
    SInt64 digitsEnd;
  };
  // In "12-3" the token is all 4 bytes and converts to 12, while the digits reader stops at the
  // minus, at 2. "--5" is no valid number as a token, hence 0, but gives -5 as digits. The digits
  // reader takes at most 20 digits per call, counted from where it starts: from offset 2 it ends
  // at 22. With no number in the text, the result is 0 and the cursor ends at the length.
  const Case cases[] = {
      {"  42 x", 0, 42, 4, 42, 4},
      {"w=-17;", 0, -17, 5, -17, 5},
      {"12-3", 0, 12, 4, 12, 2},
      {"--5", 0, 0, 3, -5, 3},
      {"abc", 0, 0, 3, 0, 3},
      {"-", 0, 0, 1, 0, 1},
      {"-7", 1, 7, 2, -7, 2},  // the sign before the cursor still counts for the digits reader
      {"7", 0, 7, 1, 7, 1},    // a number at offset 0 has no byte before it
      {"123456789012345678901234", 0, LONG_MAX, 24, LONG_MAX, 20},
      {"x-99999999999999999999", 0, LONG_MIN, 22, LONG_MIN, 22},
      {"1234567890123456789012", 0, LONG_MAX, 22, LONG_MAX, 20},
      {"12345678901234567890123", 2, LONG_MAX, 23, LONG_MAX, 22},
      {"9223372036854775807", 0, LONG_MAX, 19, LONG_MAX, 19},
      {"-9223372036854775808", 0, LONG_MIN, 20, LONG_MIN, 20},
  };
  for (const Case& c : cases) {
    const SInt64 len = SInt64(c.text.size());
    SInt64 cursor = c.start;
    EXPECT_EQ(readDecimalToken(c.text.data(), &cursor, len), c.token) << c.text;
    EXPECT_EQ(cursor, c.tokenEnd) << c.text;
    cursor = c.start;
    EXPECT_EQ(getDecimalNumber(c.text.data(), &cursor, len), c.token) << c.text;
    cursor = c.start;
    EXPECT_EQ(readDecimalDigits(c.text.data(), &cursor, len), c.digits) << c.text;
    EXPECT_EQ(cursor, c.digitsEnd) << c.text;
  }
  // The length bounds the scan even when more digits follow in memory.
  SInt64 cursor = 0;
  // The third digit is there in memory but lies outside the given length of 2, so the result is 12
  // and not 123.
  EXPECT_EQ(readDecimalToken("123", &cursor, 2), 12);
  EXPECT_EQ(cursor, 2);
}

// The three line functions agree on CR LF but differ on other pairs of break characters.
// readTextLine joins only CR LF, readTextLineSkipBreak takes any second break character, and
// skipTextLine takes a second one only if it is LF.
TEST(ByteStreams, TextLines) {
  struct Case {
    std::string text;
    SInt64 start;
    std::string line;          // readTextLine
    SInt64 lineEnd;
    std::string lineSkip;      // readTextLineSkipBreak
    SInt64 lineSkipEnd;
    SInt64 skipEnd;            // skipTextLine
  };
  const std::string long300 = std::string(300, 'q') + "\r" + "z";
  const std::string exact255 = std::string(255, 'q') + "\rz";
  // "\n\nx" shows the difference: readTextLine stops at 1 and leaves an empty line to read, while
  // the other two reach 2. Line text is capped at 255 characters. With exactly 255 before the
  // break, readTextLine stops in front of the break and readTextLineSkipBreak passes it. In the
  // 300-character line both readers stop at 255 with the rest unread, and only the skip functions
  // reach 301.
  const Case cases[] = {
      {"ab\r\ncd", 0, "ab", 4, "ab", 4, 4},
      {"\n\nx", 0, "", 1, "", 2, 2},
      {"ab\n\rc", 0, "ab", 3, "ab", 4, 3},
      {"ab\r\rc", 0, "ab", 3, "ab", 4, 3},
      {"abc", 0, "abc", 3, "abc", 3, 3},
      {"a\xE9\rb", 0, "a\xC3\xA9", 3, "a\xC3\xA9", 3, 3},
      {"x\r", 0, "x", 2, "x", 2, 2},
      {long300, 0, std::string(255, 'q'), 255, std::string(255, 'q'), 255, 301},
      {exact255, 0, std::string(255, 'q'), 255, std::string(255, 'q'), 256, 256},
  };
  for (const Case& c : cases) {
    const SInt64 len = SInt64(c.text.size());
    // The old content shows that an empty line replaces the string and does not leave it as it
    // was.
    std::string line = "old";
    SInt64 cursor = c.start;
    readTextLine(c.text.data(), &cursor, len, &line);
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(cursor, c.lineEnd) << c.text;
    cursor = c.start;
    readTextLineSkipBreak(c.text.data(), &cursor, len, &line);
    EXPECT_EQ(line, c.lineSkip) << c.text;
    EXPECT_EQ(cursor, c.lineSkipEnd) << c.text;
    cursor = c.start;
    skipTextLine(c.text.data(), &cursor, len);
    EXPECT_EQ(cursor, c.skipEnd) << c.text;
    cursor = c.start;
    // skipLine has no column of its own: it must land where skipTextLine does on every row.
    skipLine(c.text.data(), &cursor, len);
    EXPECT_EQ(cursor, c.skipEnd) << c.text;
  }
}

TEST(ByteStreams, TextReadersStayInsideTheBuffer) {
  // Cursors before the buffer, at or past its end, a null buffer and negative lengths
  // find nothing and leave the cursor alone.
  const char text[] = "1\r2\n3";
  struct Case {
    const void* buf;
    SInt64 cursor;
    SInt64 length;
  };
  // Length 5 leaves out the terminating zero, so cursor 5 is the first position outside. LLONG_MIN
  // is there for bounds arithmetic: subtracting from it would overflow, so the cursor has to be
  // rejected before it is used in a calculation.
  const Case cases[] = {{text, -1, 5}, {text, 5, 5}, {text, 9, 5}, {nullptr, 0, 5}, {text, 0, -4}, {text, LLONG_MIN, 5}};
  for (const Case& c : cases) {
    // One cursor goes through all the calls up to the check below, so a move by any of them is
    // noticed there.
    SInt64 cursor = c.cursor;
    std::string line = "old";
    EXPECT_EQ(readDecimalToken(c.buf, &cursor, c.length), 0);
    EXPECT_EQ(readDecimalDigits(c.buf, &cursor, c.length), 0);
    skipTextLine(c.buf, &cursor, c.length);
    readTextLine(c.buf, &cursor, c.length, &line);
    EXPECT_EQ(line, "");
    readTextLineSkipBreak(c.buf, &cursor, c.length, &line);
    // The text does contain a "2", so a search that ignored the bad cursor or length could find it
    // and fail here.
    EXPECT_EQ(findStringInWindow(c.buf, &cursor, "2", c.length, 100), 0);
    EXPECT_FALSE(findStringFromCursor(c.buf, &cursor, c.length, "2"));
    EXPECT_EQ(cursor, c.cursor) << c.cursor << " " << c.length;
    SInt64 pos = c.cursor;
    EXPECT_EQ(findStringInBuffer(c.buf, "2", c.length, &pos, 100, 0), 0);
    EXPECT_EQ(pos, c.cursor);
  }
}

// The three searches leave the cursor on the first byte of a match, but differ in which starts
// they try and where they stop after a miss.
TEST(ByteStreams, Searches) {
  struct WindowCase {
    std::string buf;
    SInt64 start;
    std::string s;
    SInt64 window;
    int found;
    SInt64 cursor;
  };
  // The window counts start positions from the cursor, so a match may run beyond it: with window 3
  // the start at 2 is tried and the match ends at 4. After a miss the cursor is at the window's
  // end or the buffer's end, whichever comes first. LLONG_MAX checks that adding the window to a
  // start of 1 does not overflow.
  const WindowCase windowCases[] = {
      {"xxabyy", 0, "ab", 10, 1, 2},
      {"xxabyy", 0, "ab", 2, 0, 2},    // the match starts at the limit: not a candidate
      {"xxabyy", 0, "ab", 3, 1, 2},
      {"xxabyy", 3, "ab", 10, 0, 6},
      {"xxab", 0, "abc", 100, 0, 4},  // would run past the buffer
      {"xxab", 1, "", 2, 1, 1},
      {"x\xE9y", 0, "\xC3\xA9", 3, 1, 1},  // U+00E9 against the byte E9
      {"xxabyy", 1, "ab", 0, 0, 1},
      {"xxabyy", 1, "ab", LLONG_MAX, 1, 2},
  };
  for (const WindowCase& c : windowCases) {
    SInt64 cursor = c.start;
    EXPECT_EQ(findStringInWindow(c.buf.data(), &cursor, c.s, SInt64(c.buf.size()), c.window), c.found) << c.buf;
    EXPECT_EQ(cursor, c.cursor) << c.buf << " " << c.s << " " << c.window;
  }

  struct FromCase {
    std::string buf;
    SInt64 start;
    std::string s;
    bool found;
    SInt64 cursor;
  };
  // A start is tried only while start plus pattern length is less than the buffer length. In
  // "abcd" a two-byte pattern can start at 0 or 1, and a miss leaves the cursor at 2, the first
  // start that is refused.
  const FromCase fromCases[] = {
      {"abc", 0, "bc", false, 1},  // a match never ends on the last byte
      {"abcd", 0, "bc", true, 1},
      {"abc", 2, "bc", false, 2},  // the first candidate does not fit
      {"abcd", 0, "zz", false, 2},
      {"abcd", 0, "", true, 0},
      {"ab", 0, "abc", false, 0},
  };
  for (const FromCase& c : fromCases) {
    SInt64 cursor = c.start;
    EXPECT_EQ(findStringFromCursor(c.buf.data(), &cursor, SInt64(c.buf.size()), c.s), c.found) << c.buf << c.s;
    EXPECT_EQ(cursor, c.cursor) << c.buf << " " << c.s;
  }

  struct BufferCase {
    std::string buf;
    SInt64 start;
    std::string s;
    SInt64 lastStart;
    int textOnly;
    int found;
    SInt64 position;
  };
  // Here lastStart is an absolute offset and is itself tried, unlike the window above: with 1,
  // offsets 0 and 1 are compared and the position ends at 2. In a text-only search a tab is
  // accepted, but a zero byte or 0x80 ends the search and puts the position at the buffer length.
  // The explicit size 4 keeps the embedded zero in the string, and the split literal keeps "ab"
  // from being read as more hex digits.
  const BufferCase bufferCases[] = {
      {"xxabyy", 0, "ab", 10, 0, 1, 2},
      {"xxabyy", 0, "ab", 1, 0, 0, 2},      // stops after the last start
      {"xxabyy", 0, "yy", 10, 1, 1, 4},     // may end on the last byte
      {std::string("a\0ab", 4), 0, "ab", 10, 1, 0, 4},  // a control byte ends a text search
      {std::string("a\0ab", 4), 0, "ab", 10, 0, 1, 2},
      {"a\x80" "ab", 0, "ab", 10, 1, 0, 4},
      {"\tab", 0, "ab", 10, 1, 1, 1},
      {"xxabyy", 3, "", 0, 0, 1, 3},
      {"xxabyy", 0, "zz", 10, 0, 0, 5},
      {"ab", 0, "abc", 10, 0, 0, 0},        // the first candidate does not fit
      {"xxab", 2, "ab", 1, 0, 1, 2},        // the first candidate is compared even above lastStart
  };
  for (const BufferCase& c : bufferCases) {
    SInt64 pos = c.start;
    const SInt64 len = SInt64(c.buf.size());
    EXPECT_EQ(findStringInBuffer(c.buf.data(), c.s, len, &pos, c.lastStart, c.textOnly), c.found) << c.buf << c.s;
    EXPECT_EQ(pos, c.position) << c.buf << " " << c.s;
  }
}

// The buffer steps build on one another, so each expected array is the input of the next call and
// changing one step changes all that follow.
TEST(ByteStreams, BufferAndValueHelpers) {
  Bytes b = {1, 2, 3, 4, 5, 6, 7};
  // Only whole groups are swapped: 7 bytes hold one group of four, and 5, 6, 7 stay put. The short
  // swap below handles three pairs and leaves the final 7 alone.
  swapLongsInBuffer(b.data(), SInt64(b.size()));
  EXPECT_EQ(b, (Bytes{4, 3, 2, 1, 5, 6, 7}));
  swapShortsInBuffer(b.data(), SInt64(b.size()));
  EXPECT_EQ(b, (Bytes{3, 4, 1, 2, 6, 5, 7}));
  // The second argument is a byte count, not a number of elements: 4 reverses a single long, and 1
  // is too short for a short, so nothing changes.
  swapLongBytesInBuffer(b.data(), 4);
  swapShortBytesInBuffer(b.data(), 1);
  EXPECT_EQ(b, (Bytes{2, 1, 4, 3, 6, 5, 7}));
  // Works from an odd offset, so the four bytes need no alignment: 1, 4, 3, 6 become 6, 3, 4, 1.
  reverseLongBytesInPlace(b.data() + 1);
  EXPECT_EQ(b, (Bytes{2, 6, 3, 4, 1, 5, 7}));

  struct WordCase {
    UInt16 in;
    UInt16 repeated;
  };
  // The low byte is added to the high byte and any carry is lost, so a clean repeat needs a high
  // byte of zero. 0x0102 gives 0x0102 + 0x0200 = 0x0302, and 0xFFFF gives 0xFEFF.
  for (WordCase c : {WordCase{0x00AB, 0xABAB}, WordCase{0x0000, 0x0000}, WordCase{0x0102, 0x0302},
                     WordCase{0xFFFF, 0xFEFF}}) {
    UInt16 v = c.in;
    repeatByteInWord(&v);
    EXPECT_EQ(v, c.repeated) << c.in;
  }
  EXPECT_EQ(getHighByteOfWord(0xABCD), 0xAB);

  struct RowCase {
    SInt64 depth, width, rowBytes;
  };
  // For depths 1, 2, 4, 8, 16, 24 and 32 rows are padded to a multiple of 4 bytes, and 24-bit
  // pixels take 4 bytes each: width 5 gives 20. The other depths are not padded and drop a partial
  // byte: 12 * 5 = 60 bits gives 7. A negative width or zero depth gives 0.
  const RowCase rows[] = {{1, 1, 4},   {1, 33, 8},  {2, 16, 4},  {4, 9, 8},   {8, 5, 8},  {8, 8, 8},
                          {16, 3, 8},  {16, 4, 8},  {16, 6, 12}, {24, 5, 20}, {32, 5, 20}, {12, 5, 7},
                          {48, 3, 18}, {64, 2, 16}, {8, -1, 0},  {0, 9, 0}};
  for (const RowCase& r : rows) EXPECT_EQ(getRowBytesForDepth(r.depth, r.width), r.rowBytes) << r.depth << "x" << r.width;

  struct RoundCase {
    SInt64 value, step, result, stored;
  };
  // The stored value is the rounded one, but the return value differs when the input is already a
  // multiple: 12 with step 4 returns the quotient 3 and stores 12. Step 0 leaves the value alone,
  // and negative values round towards zero, so -5 becomes -4.
  const RoundCase rounds[] = {{10, 4, 12, 12}, {12, 4, 3, 12}, {0, 8, 0, 0}, {1, 1, 1, 1}, {5, 0, 5, 5}, {-5, 4, -4, -4}};
  for (const RoundCase& r : rounds) {
    SInt64 v = r.value;
    EXPECT_EQ(roundUpToMultiple(&v, r.step), r.result) << r.value << "/" << r.step;
    EXPECT_EQ(v, r.stored) << r.value << "/" << r.step;
  }

  struct ClampCase {
    SInt64 value, low, high, result, stored;
  };
  // The return value reflects only the lower bound, while the stored one has both applied: 20 in
  // 0..10 returns 20 and stores 10. The upper bound is applied last, so with the crossed bounds 8
  // and 6 the stored value is 6.
  const ClampCase clamps[] = {{5, 0, 10, 5, 5}, {-3, 0, 10, 0, 0}, {20, 0, 10, 20, 10}, {5, 8, 6, 8, 6}};
  for (const ClampCase& c : clamps) {
    SInt64 v = c.value;
    EXPECT_EQ(clampValue(&v, c.low, c.high), c.result);
    EXPECT_EQ(v, c.stored);
  }

  int x = 1, y = 2;
  int* px = &x;
  int* py = &y;
  // Exchanges the pointers themselves; x and y keep their values.
  swapPointers(&px, &py);
  EXPECT_EQ(px, &y);
  EXPECT_EQ(py, &x);

  Bytes samples = {1, 2, 3, 4};
  // With these flags neither call may change the data. Four distinct bytes make a swap visible: by
  // shorts it would give 2, 1, 4, 3 and by longs 4, 3, 2, 1.
  adjustShortSampleOrder(samples.data(), 4, 1);
  adjustLongSampleOrder(samples.data(), 4, 0);
  EXPECT_EQ(samples, (Bytes{1, 2, 3, 4}));
}

}  // namespace
}  // namespace od
