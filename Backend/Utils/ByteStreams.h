// Byte streams: the small readers and writers with which the format codecs parse and
// build files in memory, one field at a time at a running offset.
//
// A buffer is a plain byte pointer; the cursor is a signed 64-bit offset owned by the
// caller and passed by address. Every operation works at buffer + cursor and advances
// the cursor by the bytes it consumed or produced. The fixed-size readers and writers
// check no bounds: the caller guarantees that the bytes are there (or that there is
// room). Where a buffer's length is known and its contents come from outside, use
// ByteReader (ByteReader.h) instead. The text readers and searches take the buffer
// length and never touch a byte outside [0, length).
//
// Byte-order flags: nonzero means little-endian, zero big-endian, except in
// getShortWithBigEndianFlag and getLongWithBigEndianFlag, where nonzero means
// big-endian.
//
// Text read from a buffer takes each byte as the character with that code (Latin-1),
// returned as UTF-8; writers of "string bytes" do the reverse, one byte per UTF-16 unit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

namespace bytes_detail {
inline const UInt8* at(const void* buf, SInt64 cursor) { return static_cast<const UInt8*>(buf) + cursor; }
inline UInt8* at(void* buf, SInt64 cursor) { return static_cast<UInt8*>(buf) + cursor; }
inline UInt16 be16(const UInt8* p) { return UInt16((UInt16(p[0]) << 8) | p[1]); }
inline UInt16 le16(const UInt8* p) { return UInt16((UInt16(p[1]) << 8) | p[0]); }
inline UInt32 be32(const UInt8* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}
inline UInt32 le32(const UInt8* p) {
  return (UInt32(p[3]) << 24) | (UInt32(p[2]) << 16) | (UInt32(p[1]) << 8) | UInt32(p[0]);
}
inline UInt64 be64(const UInt8* p) { return (UInt64(be32(p)) << 32) | be32(p + 4); }
inline UInt64 le64(const UInt8* p) { return (UInt64(le32(p + 4)) << 32) | le32(p); }
inline void putBe16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}
inline void putLe16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v);
  p[1] = UInt8(v >> 8);
}
inline void putBe32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}
inline void putLe32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v);
  p[1] = UInt8(v >> 8);
  p[2] = UInt8(v >> 16);
  p[3] = UInt8(v >> 24);
}
}  // namespace bytes_detail

// ---------------------------------------------------------------------------------
// Values shared with the metadata engine's TIFF code. The flag comes first; the readers
// answer 0 and leave the cursor alone for a null buffer.

/// Unsigned 16-bit value, little-endian when littleEndian is nonzero; +2.
inline UInt16 readTiffShort(int littleEndian, const void* data, SInt64* cursor) {
  if (data == nullptr) return 0;
  const UInt8* p = bytes_detail::at(data, *cursor);
  *cursor += 2;
  return littleEndian ? bytes_detail::le16(p) : bytes_detail::be16(p);
}
/// Signed 32-bit value in the flagged order; +4.
inline SInt32 readTiffLong(int littleEndian, const void* data, SInt64* cursor) {
  if (data == nullptr) return 0;
  const UInt8* p = bytes_detail::at(data, *cursor);
  *cursor += 4;
  return SInt32(littleEndian ? bytes_detail::le32(p) : bytes_detail::be32(p));
}
/// IEEE single in the flagged order; +4.
inline float readTiffFloat(int littleEndian, const void* data, SInt64* cursor) {
  if (data == nullptr) return 0.0f;
  return std::bit_cast<float>(UInt32(readTiffLong(littleEndian, data, cursor)));
}
inline void writeTiffShort(int littleEndian, void* buf, SInt64* cursor, long value) {
  UInt8* p = bytes_detail::at(buf, *cursor);
  littleEndian ? bytes_detail::putLe16(p, UInt16(value)) : bytes_detail::putBe16(p, UInt16(value));
  *cursor += 2;
}
inline void writeTiffLong(int littleEndian, void* buf, SInt64* cursor, long value) {
  UInt8* p = bytes_detail::at(buf, *cursor);
  littleEndian ? bytes_detail::putLe32(p, UInt32(value)) : bytes_detail::putBe32(p, UInt32(value));
  *cursor += 4;
}
inline void writeTiffByte(void* buf, SInt64* cursor, long value) {
  *bytes_detail::at(buf, *cursor) = UInt8(value);
  *cursor += 1;
}

// ---------------------------------------------------------------------------------
// Main family: readers (buffer, address of the cursor[, flag][, out]).

inline UInt8 readByte(const void* buf, SInt64* cursor) {
  UInt8 b = *bytes_detail::at(buf, *cursor);
  *cursor += 1;
  return b;
}

// 16-bit signed; 0 and the cursor unmoved for a null buffer.
inline SInt16 readBigEndianShort(const void* buf, SInt64* cursor) { return SInt16(readTiffShort(0, buf, cursor)); }
inline SInt16 readLittleEndianShort(const void* buf, SInt64* cursor) {
  return SInt16(readTiffShort(1, buf, cursor));
}
inline SInt16 readShortWithByteOrder(const void* buf, SInt64* cursor, int littleEndian) {
  return SInt16(readTiffShort(littleEndian, buf, cursor));
}

// 16-bit unsigned; no null check.
inline UInt16 readUnsignedBigEndianShort(const void* buf, SInt64* cursor) {
  UInt16 v = bytes_detail::be16(bytes_detail::at(buf, *cursor));
  *cursor += 2;
  return v;
}
inline UInt16 readUnsignedShortWithByteOrder(const void* buf, SInt64* cursor, int littleEndian) {
  const UInt8* p = bytes_detail::at(buf, *cursor);
  *cursor += 2;
  return littleEndian ? bytes_detail::le16(p) : bytes_detail::be16(p);
}

// 32-bit signed; 0 and the cursor unmoved for a null buffer.
inline SInt32 readBigEndianLong(const void* buf, SInt64* cursor) { return readTiffLong(0, buf, cursor); }
inline SInt32 readLittleEndianLong(const void* buf, SInt64* cursor) { return readTiffLong(1, buf, cursor); }
inline SInt32 readLongWithByteOrder(const void* buf, SInt64* cursor, int littleEndian) {
  return readTiffLong(littleEndian, buf, cursor);
}

// 32-bit unsigned; no null check.
inline UInt32 readUnsignedBigEndianLong(const void* buf, SInt64* cursor) {
  UInt32 v = bytes_detail::be32(bytes_detail::at(buf, *cursor));
  *cursor += 4;
  return v;
}
/// Little-endian, whatever the machine's order.
inline UInt32 readNativeLong(const void* buf, SInt64* cursor) {
  UInt32 v = bytes_detail::le32(bytes_detail::at(buf, *cursor));
  *cursor += 4;
  return v;
}
/// Zero-extended when little-endian, but sign-extended when big-endian (FF FF FF FE
/// gives -2): the callers of the big-endian form expect that.
inline SInt64 readUnsignedLongWithByteOrder(const void* buf, SInt64* cursor, int littleEndian) {
  const UInt8* p = bytes_detail::at(buf, *cursor);
  *cursor += 4;
  return littleEndian ? SInt64(bytes_detail::le32(p)) : SInt64(SInt32(bytes_detail::be32(p)));
}

// IEEE single widened to double, also stored through out (when not null); a null
// buffer gives 0.0 (stored too) with the cursor unmoved.
inline double readFloatWithByteOrder(const void* buf, SInt64* cursor, int littleEndian, float* out) {
  float f = readTiffFloat(littleEndian, buf, cursor);
  if (out != nullptr) *out = f;
  return double(f);
}
inline double readBigEndianFloat(const void* buf, SInt64* cursor, float* out) {
  return readFloatWithByteOrder(buf, cursor, 0, out);
}
inline double readLittleEndianFloat(const void* buf, SInt64* cursor, float* out) {
  return readFloatWithByteOrder(buf, cursor, 1, out);
}

// IEEE double stored through out; a null buffer stores 0.0 and leaves the cursor.
inline void readDoubleWithByteOrder(const void* buf, SInt64* cursor, int littleEndian, double* out) {
  double d = 0.0;
  if (buf != nullptr) {
    const UInt8* p = bytes_detail::at(buf, *cursor);
    d = std::bit_cast<double>(littleEndian ? bytes_detail::le64(p) : bytes_detail::be64(p));
    *cursor += 8;
  }
  if (out != nullptr) *out = d;
}
inline void readBigEndianDouble(const void* buf, SInt64* cursor, double* out) {
  readDoubleWithByteOrder(buf, cursor, 0, out);
}
inline void readLittleEndianDouble(const void* buf, SInt64* cursor, double* out) {
  readDoubleWithByteOrder(buf, cursor, 1, out);
}

/// Sets *s to n bytes (n taken as at most 255; none when n <= 0), each byte the
/// character with that code; the cursor moves by the bytes taken.
void readFixedString(const void* buf, SInt64* cursor, std::string* s, long n);
/// Appends the character with code b (Latin-1) as UTF-8.
void appendLatin1(std::string* s, UInt8 b);
/// Reads n bytes like readFixedString and stores the characters before the first 0x00
/// or 0xFF byte as a UTF-8 Pascal string in out256; *stopped becomes 1 when such a
/// byte was met, else 0. Text whose UTF-8 form exceeds 255 bytes gives an empty string.
void readFixedPascalString(const void* buf, SInt64* cursor, long n, unsigned char* out256, int* stopped);
/// Copies a 256-byte Str255 field; +256.
void readStr255Block(const void* buf, SInt64* cursor, unsigned char* dest256);

// ---------------------------------------------------------------------------------
// Main family: writers (buffer, address of the cursor, value[, flag]). Each stores the
// low 8, 16 or 32 bits of the value.

inline void writeByte(void* buf, SInt64* cursor, long value) { writeTiffByte(buf, cursor, value); }
inline void writeBigEndianShort(void* buf, SInt64* cursor, long value) { writeTiffShort(0, buf, cursor, value); }
inline void storeBigEndianShort(void* buf, SInt64* cursor, long value) { writeTiffShort(0, buf, cursor, value); }
inline void writeLittleEndianShort(void* buf, SInt64* cursor, long value) {
  writeTiffShort(1, buf, cursor, value);
}
inline void storeLittleEndianShort(void* buf, SInt64* cursor, long value) {
  writeTiffShort(1, buf, cursor, value);
}
inline void writeShortWithByteOrder(void* buf, SInt64* cursor, long value, int littleEndian) {
  writeTiffShort(littleEndian, buf, cursor, value);
}
inline void storeShortWithByteOrder(void* buf, SInt64* cursor, long value, int littleEndian) {
  writeTiffShort(littleEndian, buf, cursor, value);
}
inline void writeBigEndianLong(void* buf, SInt64* cursor, long value) { writeTiffLong(0, buf, cursor, value); }
inline void storeBigEndianLong(void* buf, SInt64* cursor, long value) { writeTiffLong(0, buf, cursor, value); }
inline void writeLittleEndianLong(void* buf, SInt64* cursor, long value) { writeTiffLong(1, buf, cursor, value); }
inline void storeLittleEndianLong(void* buf, SInt64* cursor, long value) { writeTiffLong(1, buf, cursor, value); }
inline void writeLongWithByteOrder(void* buf, SInt64* cursor, long value, int littleEndian) {
  writeTiffLong(littleEndian, buf, cursor, value);
}

inline void writeCR(void* buf, SInt64* cursor) { writeTiffByte(buf, cursor, 13); }
inline void writeLF(void* buf, SInt64* cursor) { writeTiffByte(buf, cursor, 10); }
inline void writeCRLF(void* buf, SInt64* cursor) {
  writeTiffByte(buf, cursor, 13);
  writeTiffByte(buf, cursor, 10);
}
inline void writeThreeZeroBytes(void* buf, SInt64* cursor) {
  std::memset(bytes_detail::at(buf, *cursor), 0, 3);
  *cursor += 3;
}

/// The low byte of each UTF-16 unit of s (so Latin-1 text comes out byte for byte), no
/// terminator; the cursor moves by the number of units.
void writeStringBytes(void* buf, SInt64* cursor, std::string_view s);
/// The UTF-8 bytes of s, no terminator.
void writeStringUTF8(void* buf, SInt64* cursor, std::string_view s);
/// The bytes of a NUL-terminated string without the NUL; nothing for null.
void writeCStringBytes(void* buf, SInt64* cursor, const char* s);
/// The decimal digits of value ("%ld"), then one blank when addBlank is nonzero.
void writeDecimalText(void* buf, SInt64* cursor, long value, int addBlank);
/// s as a 256-byte Str255 field holding UTF-8; unused bytes are zero, and a string
/// whose UTF-8 form exceeds 255 bytes gives an empty field. +256.
void writeStr255OfString(void* buf, SInt64* cursor, std::string_view s);
/// Copies 256 bytes from src; +256.
void writeStr255Block(void* buf, SInt64* cursor, const unsigned char* src256);
/// The bytes of a handle, copied with the handle locked; nothing for a null handle.
void appendHandleBytes(void* buf, SInt64* cursor, Handle h);
/// High bytes of red, green, blue of each of count colours; nothing when count <= 0.
void writePaletteRGB(void* buf, SInt64* cursor, const RGBColor* colors, long count);
void writePaletteEntryRGB(void* buf, SInt64* cursor, const RGBColor& color);
void writePaletteEntryBGR(void* buf, SInt64* cursor, const RGBColor& color);

// ---------------------------------------------------------------------------------
// Second family (resource maps, EXIF, raw sample files, scientific readers).

inline UInt8 getByte(const void* buf, SInt64* cursor) { return readByte(buf, cursor); }
inline void putByte(void* buf, SInt64* cursor, long value) { writeTiffByte(buf, cursor, value); }
inline UInt16 getBigEndianShort(const void* buf, SInt64* cursor) { return readUnsignedBigEndianShort(buf, cursor); }
inline void putBigEndianShort(void* buf, SInt64* cursor, long value) { writeTiffShort(0, buf, cursor, value); }
inline UInt16 getLittleEndianShort(const void* buf, SInt64* cursor) {
  return readUnsignedShortWithByteOrder(buf, cursor, 1);
}
inline void putLittleEndianShort(void* buf, SInt64* cursor, long value) { writeTiffShort(1, buf, cursor, value); }
/// Little-endian, signed.
inline SInt16 getNativeShort(const void* buf, SInt64* cursor) {
  return SInt16(readUnsignedShortWithByteOrder(buf, cursor, 1));
}
/// Nonzero flag means BIG-endian here.
inline UInt16 getShortWithBigEndianFlag(int bigEndian, const void* buf, SInt64* cursor) {
  return readUnsignedShortWithByteOrder(buf, cursor, !bigEndian);
}
/// 0 for a null buffer.
inline UInt16 getShortWithLittleEndianFlag(int littleEndian, const void* buf, SInt64* cursor) {
  return readTiffShort(littleEndian, buf, cursor);
}
inline void putShortWithLittleEndianFlag(int littleEndian, void* buf, SInt64* cursor, long value) {
  writeTiffShort(littleEndian, buf, cursor, value);
}
inline SInt32 getBigEndianLong(const void* buf, SInt64* cursor) {
  return SInt32(readUnsignedBigEndianLong(buf, cursor));
}
inline void putBigEndianLong(void* buf, SInt64* cursor, long value) { writeTiffLong(0, buf, cursor, value); }
inline SInt32 getLittleEndianLong(const void* buf, SInt64* cursor) { return SInt32(readNativeLong(buf, cursor)); }
inline void putLittleEndianLong(void* buf, SInt64* cursor, long value) { writeTiffLong(1, buf, cursor, value); }
/// Nonzero flag means BIG-endian here, and the flag comes last.
inline SInt32 getLongWithBigEndianFlag(const void* buf, SInt64* cursor, int bigEndian) {
  return bigEndian ? getBigEndianLong(buf, cursor) : getLittleEndianLong(buf, cursor);
}
/// 0 for a null buffer.
inline SInt32 getLongWithLittleEndianFlag(int littleEndian, const void* buf, SInt64* cursor) {
  return readTiffLong(littleEndian, buf, cursor);
}
inline void putLongWithLittleEndianFlag(int littleEndian, void* buf, SInt64* cursor, long value) {
  writeTiffLong(littleEndian, buf, cursor, value);
}
/// 0 for a null buffer.
inline float getFloatWithLittleEndianFlag(int littleEndian, const void* buf, SInt64* cursor) {
  return readTiffFloat(littleEndian, buf, cursor);
}
/// 0 for a null buffer.
inline double getDoubleWithLittleEndianFlag(int littleEndian, const void* buf, SInt64* cursor) {
  double d = 0.0;
  readDoubleWithByteOrder(buf, cursor, littleEndian, &d);
  return d;
}
inline double getLittleEndianDouble(const void* buf, SInt64* cursor) {
  return getDoubleWithLittleEndianFlag(1, buf, cursor);
}
/// Copies n bytes (none when n <= 0) to dest and puts a NUL after them (dest needs
/// n + 1 bytes); +n.
void getFixedCString(const void* buf, SInt64* cursor, char* dest, long n);
/// The bytes of a NUL-terminated string without the NUL; returns 0.
int putCStringBytes(void* buf, SInt64* cursor, const char* s);
/// Samples are kept in the order they have in the buffer: these change nothing.
inline void adjustShortSampleOrder(void* /*buf*/, SInt64 /*byteCount*/, int /*littleEndian*/) {}
inline void adjustLongSampleOrder(void* /*buf*/, SInt64 /*byteCount*/, int /*littleEndian*/) {}

// ---------------------------------------------------------------------------------
// Text readers and searches. They read only bytes in [0, length): a null buffer, a
// negative cursor or a cursor at or past the length finds nothing and leaves the
// cursor where it was. Strings are compared one UTF-16 unit against one byte.

/// Skips to the first digit or '-', takes the run of digits and '-' that follows and
/// converts it as strtol does (so "12-3" gives 12, saturating at the long range); the
/// cursor ends after the run.
long readDecimalToken(const void* buf, SInt64* cursor, SInt64 length);
/// The same scan and value ("%ld").
long getDecimalNumber(const void* buf, SInt64* cursor, SInt64 length);
/// Skips non-digits, takes at most 20 digits (0 when none) and negates the value when
/// the byte just before the first digit is '-'. Saturates at the long range.
long readDecimalDigits(const void* buf, SInt64* cursor, SInt64 length);
/// Moves past the next CR or LF (to the length when there is none); an LF right after
/// that line end is skipped too (CR LF and LF LF count as one).
void skipTextLine(const void* buf, SInt64* cursor, SInt64 length);
void skipLine(const void* buf, SInt64* cursor, SInt64 length);
/// *line = the bytes up to the next CR or LF (at most 255 characters); consumes CR, LF
/// or CR LF. When 255 characters come first the cursor stays after the 255th.
void readTextLine(const void* buf, SInt64* cursor, SInt64 length, std::string* line);
/// *line = the bytes up to the next CR or LF (at most 255 characters); consumes that
/// byte and, when the next byte is also a CR or LF, that one too.
void readTextLineSkipBreak(const void* buf, SInt64* cursor, SInt64 length, std::string* line);
/// Looks for s at the positions from the cursor up to (not including)
/// min(cursor + window, length); a match must lie inside the buffer. An empty string
/// matches at once. 1 with the cursor on the match, else 0 with the cursor at the limit.
int findStringInWindow(const void* buf, SInt64* cursor, std::string_view s, SInt64 length, SInt64 window);
/// Tries positions from the cursor while position + string length < length (so a match
/// never ends on the last byte). true with the cursor on the match; false with the
/// cursor after the last candidate tried, or unmoved when the first does not fit.
bool findStringFromCursor(const void* buf, SInt64* cursor, SInt64 length, std::string_view s);
/// Tries s at *position and then at the following positions while the position is not
/// above lastStart and the string fits in the length. 1 with *position on the match
/// (at once for an empty string), else 0. With textOnly, a byte below 9 or above 127 at
/// a candidate ends the search: *position = length, 0.
int findStringInBuffer(const void* buf, std::string_view s, SInt64 length, SInt64* position, SInt64 lastStart,
                       int textOnly);

// ---------------------------------------------------------------------------------
// Buffer and value helpers.

/// Reverses the bytes of each complete 4-byte (2-byte) group in place; trailing bytes
/// that fill no group stay.
void swapLongsInBuffer(void* buf, SInt64 byteLength);
void swapShortsInBuffer(void* buf, SInt64 byteLength);
inline void swapLongBytesInBuffer(void* buf, SInt64 byteLength) { swapLongsInBuffer(buf, byteLength); }
inline void swapShortBytesInBuffer(void* buf, SInt64 byteLength) { swapShortsInBuffer(buf, byteLength); }
inline void reverseLongBytesInPlace(void* p) {
  UInt8* b = static_cast<UInt8*>(p);
  UInt8 t = b[0];
  b[0] = b[3];
  b[3] = t;
  t = b[1];
  b[1] = b[2];
  b[2] = t;
}
/// *v = *v + 256 * (*v & 255) (modulo 2^16): a byte widened to a 16-bit component.
inline void repeatByteInWord(UInt16* v) { *v = UInt16(*v + 256u * (*v & 255u)); }
inline UInt16 getHighByteOfWord(UInt16 v) { return UInt16(v >> 8); }
/// Bytes per pixel row: depths 1, 2, 4, 8 and 16 round the row up to whole 32-bit words
/// (for 16 that is 2 x width when the width is even), 24 and 32 give 4 x width, any
/// other depth width x depth / 8. 0 for a negative depth or width.
SInt64 getRowBytesForDepth(SInt64 depth, SInt64 width);
/// When *value is not a multiple of step, stores and returns the next multiple above;
/// when it is, leaves it and returns *value / step (callers rely on that). A step of 0
/// or less leaves the value and returns it.
SInt64 roundUpToMultiple(SInt64* value, SInt64 step);
/// Raises *value to low, then lowers it to high; returns the value after the first step.
SInt64 clampValue(SInt64* value, SInt64 low, SInt64 high);
template <class T>
inline void swapPointers(T** a, T** b) {
  T* t = *a;
  *a = *b;
  *b = t;
}

}  // namespace od
