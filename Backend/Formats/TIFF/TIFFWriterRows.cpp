/*
 * Converts bitmap rows to the sample layout of a TIFF strip and writes directory entries and
 * comment text into a caller's buffer. A strip number becomes a row range; the range picks its
 * source (reduced bitmap, deferred RGB rows or the context's memory), and each row is converted
 * first and differenced afterwards. The comment formatter yields the value and count that
 * writeTIFFEntry expects, with short text kept as raw memory bytes. No state is kept between calls
 * except the caller's cursor and entry counter.
 */
#include "Backend/Formats/TIFF/TIFFWriterRows.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

void convertRow(const UInt8* src, SInt64 srcRowBytes, SInt64 srcBits, UInt8* out, SInt64 outRowBytes, SInt64 outBits,
                SInt64 width, SInt32 photometric, bool le) {
  const SInt64 copyable = std::min(srcRowBytes, outRowBytes);
  if (outBits == 1) {
    std::memcpy(out, src, size_t(copyable));
  } else if (srcBits == 32) {
    // The pixel count is held to what both rows can carry, so a short source row leaves the end of
    // the output row untouched.
    const SInt64 n = std::min({width, srcRowBytes / 4, outBits == 32 ? outRowBytes / 4 : outRowBytes / 3});
    for (SInt64 x = 0; x < n; ++x) {
      const UInt8* p = src + 4 * x;
      // With photometric 5 the four bytes are already in file order. Otherwise the first byte is
      // alpha and moves last: 9 1 2 3 becomes 1 2 3 9, or 1 2 3 when the output has no room for
      // it.
      if (outBits == 32 && photometric == 5) std::memcpy(out + 4 * x, p, 4);
      else if (outBits == 32) out[4 * x] = p[1], out[4 * x + 1] = p[2], out[4 * x + 2] = p[3], out[4 * x + 3] = p[0];
      else out[3 * x] = p[1], out[3 * x + 1] = p[2], out[3 * x + 2] = p[3];
    }
  } else if (srcBits == 64 && (outBits == 48 || outBits == 64)) {
    // The source always advances 8 bytes a pixel; at 48 bits only 6 are written, which drops the
    // fourth sample.
    const SInt64 bytesOut = outBits / 8;
    const SInt64 n = std::min({width, srcRowBytes / 8, outRowBytes / bytesOut});
    for (SInt64 x = 0; x < n; ++x)
      for (SInt64 k = 0; k < bytesOut; k += 2) {
        const UInt8* p = src + 8 * x + k;
        UInt8* q = out + bytesOut * x + k;
        q[0] = le ? p[0] : p[1];
        q[1] = le ? p[1] : p[0];
      }
  } else if (srcBits == 16) {
    // The grey 16 context keeps its values little-endian.
    const SInt64 n = std::min({width, srcRowBytes / 2, outRowBytes / 2});
    for (SInt64 x = 0; x < n; ++x) {
      UInt16 v = UInt16(src[2 * x] | src[2 * x + 1] << 8);
      // Every photometric but 1 inverts: 0x1234 becomes 0xEDCB, stored as CB ED in a little-endian
      // file.
      if (photometric != 1) v = UInt16(~v);
      out[2 * x] = le ? UInt8(v) : UInt8(v >> 8);
      out[2 * x + 1] = le ? UInt8(v >> 8) : UInt8(v);
    }
  } else if (srcBits == 8 && photometric == 0) {
    for (SInt64 x = 0; x < copyable; ++x) out[x] = UInt8(~src[x]);
  } else {
    // A negative count would turn into a huge size_t, hence the floor of 0.
    std::memcpy(out, src, size_t(std::max<SInt64>(copyable, 0)));
  }
}

// Runs from the end backwards because each byte needs its left neighbour's original value;
// forwards, that neighbour would already be a difference. With 24 bits, 1 2 3 4 6 9 becomes 1 2 3
// 3 4 6, and the first pixel stays as it is.
void differenceRow(UInt8* row, SInt64 bytes, SInt64 outBits) {
  const SInt64 stride = outBits == 8 ? 1 : outBits == 24 ? 3 : 4;
  for (SInt64 i = bytes - 1; i >= stride; --i) row[i] = UInt8(row[i] - row[i - stride]);
}

// Checks the shape only, digits and separators by position; month 99 would pass.
bool isExifDateForm(const std::string& s) {
  if (s.size() != 19) return false;
  for (size_t i = 0; i < 19; ++i) {
    const char c = s[i];
    if (i == 4 || i == 7 || i == 13 || i == 16) {
      if (c != ':') return false;
    } else if (i == 10) {
      if (c != ' ') return false;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

std::string currentExifDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Seconds since 1904 on the local clock, as the date record takes them.
  const SInt64 seconds = SInt64(now) + local.tm_gmtoff + 2082844800LL;
  DateTimeRec d{};
  // Counted from 1904 the seconds need the unsigned type: a signed 32-bit count ends in 1972.
  ODQConvertSecondsToDateRec(UInt32(seconds), &d);
  char text[96];
  std::snprintf(text, sizeof text, "%d:%02d:%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return text;
}

}  // namespace

// A reduced bitmap takes precedence over the context. Rows past the image or the source are not
// written, so the caller's buffer keeps its contents there.
void packTIFFRowRangeForWriter(CGContextRef bitmap, SInt64 outBits, SInt64 width, SInt64 imageHeight,
                               SInt64 outRowBytes, SInt64 firstRow, SInt64 rowCount, UInt8* outBuffer,
                               SInt32 predictor, SInt32 photometric, const ReducedBitmap* reduced, bool littleEndian) {
  if (!outBuffer || rowCount <= 0 || firstRow < 0 || outRowBytes <= 0) return;
  const UInt8* pixels;
  SInt64 srcRowBytes, srcBits, srcHeight;
  if (reduced) {
    pixels = reduced->data, srcRowBytes = reduced->rowBytes, srcBits = reduced->bitsPerPixel;
    srcHeight = reduced->height;
  } else if (const ODGWorld* rgb = bitmap && outBits == 24 ? deferredRGBRowsOfContext(bitmap) : nullptr) {
    // A layer that still holds its rows as the file had them: the rows are the strip's,
    // and the layer's own pixels are never made.
    const SInt64 rows = std::min({rowCount, imageHeight - firstRow, rgb->height - firstRow});
    const SInt64 bytes = std::min({outRowBytes, 3 * std::min(width, rgb->width), rgb->rowBytes});
    for (SInt64 r = 0; r < rows && bytes > 0; ++r) {
      UInt8* out = outBuffer + r * outRowBytes;
      // Copied byte for byte: photometric and byte order play no part on this path.
      std::memcpy(out, rgb->pixels + (firstRow + r) * rgb->rowBytes, std::size_t(bytes));
      if (predictor == 2) differenceRow(out, outRowBytes, outBits);
    }
    return;
  } else {
    if (!bitmap) return;
    pixels = static_cast<const UInt8*>(CGBitmapContextGetData(bitmap));
    srcRowBytes = SInt64(CGBitmapContextGetBytesPerRow(bitmap));
    srcBits = SInt64(CGBitmapContextGetBitsPerPixel(bitmap));
    srcHeight = SInt64(CGBitmapContextGetHeight(bitmap));
  }
  if (!pixels) return;
  // For an image of 10 rows in strips of 4, strip 2 starts at row 8 and gets 2 rows. A start
  // beyond the end gives a count of 0 or less and the loop does not run.
  const SInt64 rows = std::min({rowCount, imageHeight - firstRow, srcHeight - firstRow});
  for (SInt64 r = 0; r < rows; ++r) {
    UInt8* out = outBuffer + r * outRowBytes;
    convertRow(pixels + (firstRow + r) * srcRowBytes, srcRowBytes, srcBits, out, outRowBytes, outBits, width,
               photometric, littleEndian);
    if (predictor == 2) differenceRow(out, outRowBytes, outBits);
  }
}

void packTIFFRowsForWriter(ODBContextManager* /*context*/, SInt64 stripIndex, CGContextRef bitmap, SInt64 outBits,
                           SInt64 width, SInt64 imageHeight, SInt64 outRowBytes, SInt64 /*stripCount*/,
                           SInt64 rowsPerStrip, UInt8* outBuffer, SInt32 predictor, SInt32 photometric,
                           const ReducedBitmap* reduced, bool littleEndian) {
  if (rowsPerStrip <= 0 || stripIndex < 0) return;
  packTIFFRowRangeForWriter(bitmap, outBits, width, imageHeight, outRowBytes, stripIndex * rowsPerStrip,
                            rowsPerStrip, outBuffer, predictor, photometric, reduced, littleEndian);
}

void writeTIFFEntry(UInt8* buffer, SInt64* cursor, bool littleEndian, UInt16 tag, SInt16 type, UInt32 count,
                    UInt32 value, SInt32* entryCounter) {
  const int le = littleEndian ? 1 : 0;
  writeShortWithByteOrder(buffer, cursor, tag, le);
  writeShortWithByteOrder(buffer, cursor, type, le);
  writeLongWithByteOrder(buffer, cursor, long(count), le);
  // A single SHORT sits at the front of the four-byte field. Written as a 32-bit number, a
  // big-endian 2 would be 00 00 00 02 and not 00 02 00 00.
  if (type == 3 && count == 1) {
    writeShortWithByteOrder(buffer, cursor, long(value & 0xFFFF), le);
    writeShortWithByteOrder(buffer, cursor, 0, le);
  } else if ((type != 1 && type != 2) || count > 4) {
    writeLongWithByteOrder(buffer, cursor, long(value), le);
  } else {
    // These are characters or bytes, not a number, so they are copied without regard to the file's
    // byte order.
    std::memcpy(buffer + *cursor, &value, 4);
    *cursor += 4;
  }
  if (entryCounter) ++*entryCounter;
}

void formatCommentKeyAsTIFFASCII(ODDocumentData* document, UInt8* buffer, SInt64* cursor, std::string_view key,
                                 UInt32* outValue, UInt32* outCount) {
  *outValue = 0;
  *outCount = 0;
  if (!document) return;
  // A Pascal string: the length comes first, then at most 255 characters.
  unsigned char value255[256] = {};
  getCommentKeyValue(document->bildPtr()->KommentarPtr, key, value255);
  std::string text(reinterpret_cast<const char*>(value255 + 1), value255[0]);
  if (text.empty()) return;
  if (key == "DATE") {
    // The cut comes before the form check, so a valid date with trailing text keeps its first 19
    // characters. Shorter dates skip the check and stay as they are.
    if (text.size() > 19) text.resize(19);
    if (text.size() == 19 && !isExifDateForm(text)) text = currentExifDate();
  }
  // One byte per character, as writeStringBytes stores them, then the NUL.
  UInt8 bytes[300] = {};
  SInt64 n = 0;
  writeStringBytes(bytes, &n, text);
  // The array starts zeroed, so the NUL is already there and only has to be counted.
  const SInt64 count = n + 1;
  *outCount = UInt32(count);
  if (count <= 4) {
    std::memcpy(outValue, bytes, 4);
    return;
  }
  *outValue = UInt32(*cursor);
  // The offset was taken from the cursor before it moves. The buffer needs room for count bytes
  // and a possible pad byte.
  std::memcpy(buffer + *cursor, bytes, size_t(count));
  *cursor += count;
  // The pad byte is left out of the count: "Abcd" counts 5 but moves the cursor by 6.
  if (count % 2 != 0) buffer[(*cursor)++] = 0;
}

SInt64 findJFIFMarker(const UInt8* data, SInt64 start, SInt64 end) {
  if (!data) return -1;
  // The comparison is strict, so a marker whose last character is the final byte before end is not
  // found.
  for (SInt64 at = std::max<SInt64>(start, 0); at + 4 < end; ++at)
    if (std::memcmp(data + at, "JFIF", 4) == 0) return at;
  return -1;
}

}  // namespace od
