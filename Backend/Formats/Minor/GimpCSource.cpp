/*
 * Converts between pictures and C source text that holds a gimp_image struct. Reading finds the
 * struct's opening line, takes three numbers after it, then feeds the data line by line to one of
 * two scanners, one for string literals and one for hexadecimal values. Both push bytes into a
 * shared sink whose running count decides where each byte lands, so the bytes must arrive in file
 * order. Writing goes the other way, row by row, and emits the hexadecimal form only.
 */
#include "Backend/Formats/Minor/GimpCSource.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// Where the bytes of the pixel data go: byte n of the data lies in row n / (width × p),
// pixel (n mod (width × p)) / p, channel n mod p.
struct CSourceSink {
  ODGWorld* world;
  SInt64 width, height, perPixel;
  // Carries on from one text line to the next, so a line may end in the middle of a pixel or row.
  SInt64 n = 0;
  bool full() const { return n >= width * height * perPixel; }
  void put(UInt8 v) {
    if (full()) return;
    // This rowBytes is the row length in the data; the world's own stride is used only for the
    // address below. With width 2 and perPixel 3, byte 4 gives row 0, x 1, channel 1, the green of
    // the second pixel, at offset 6.
    const SInt64 rowBytes = width * perPixel, row = n / rowBytes, inRow = n % rowBytes;
    const SInt64 x = inRow / perPixel, channel = inRow % perPixel;
    ++n;
    UInt8* at = world->pixels + row * world->rowBytes;
    if (perPixel == 1) {
      at[x] = v;
      return;
    }
    // Red, green and blue into bytes 1 to 3, a fourth byte as the opacity into byte 0.
    if (channel < 3) at[4 * x + 1 + channel] = v;
    // Channels above 3 are counted but stored nowhere, which keeps later pixels in their places.
    if (channel == 3) at[4 * x] = v;
  }
};

int octal(UInt8 c) { return c >= '0' && c <= '7' ? c - '0' : -1; }
int hexDigit(UInt8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of the C string literals of one line: characters between quotes as their
// byte, escapes as C reads them; what lies between two literals is no part of the data.
void takeLiterals(const UInt8* s, SInt64 end, CSourceSink* sink) {
  // Starts afresh for each line, so a literal can't run on into the next one.
  bool inside = false;
  for (SInt64 i = 0; i < end && !sink->full();) {
    const UInt8 c = s[i++];
    if (c == '"') {
      inside = !inside;
      continue;
    }
    if (!inside) continue;
    if (c != '\\' || i >= end) {
      sink->put(c);
      continue;
    }
    const UInt8 e = s[i];
    if (octal(e) >= 0) {
      int v = 0;
      // Starts at the digit already seen in e and takes at most three: \1012 gives 65 and then the
      // character 2.
      for (int k = 0; k < 3 && i < end && octal(s[i]) >= 0; ++k) v = v * 8 + octal(s[i++]);
      sink->put(UInt8(std::min(v, 255)));
      continue;
    }
    static constexpr char kFrom[] = "\"\\?'abfnrtv";
    // Runs parallel to kFrom: the value at an index belongs to the letter at that index, as n at 7
    // gives 10.
    static constexpr UInt8 kTo[] = {34, 92, 63, 39, 7, 8, 12, 10, 13, 9, 11};
    const char* k = std::strchr(kFrom, e);
    // strchr also matches the terminating zero, so without the test of e a zero byte would index
    // past the end of kTo.
    if (e != 0 && k) {
      sink->put(kTo[k - kFrom]);
      ++i;
    } else {
      sink->put(92);  // an unknown escape keeps its backslash; the next byte is read as it is
    }
  }
}

// The values of a line of hexadecimal bytes ("0xFF, 0x00, ...").
void takeHexValues(const UInt8* s, SInt64 end, CSourceSink* sink) {
  for (SInt64 i = 0; i + 2 < end && !sink->full(); ++i) {
    if (s[i] != '0' || (s[i + 1] | 0x20) != 'x' || hexDigit(s[i + 2]) < 0) continue;
    int v = 0;
    // Capping at 0x100 keeps a long run of digits from overflowing while still marking it as too
    // large: 0xFFF ends as 255.
    for (i += 2; i < end && hexDigit(s[i]) >= 0; ++i) v = std::min(v * 16 + hexDigit(s[i]), 0x100);
    sink->put(UInt8(std::min(v, 255)));
  }
}

}  // namespace

bool readCSourceImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < 1) return false;
  SInt64 at = 0;
  if (!findStringInWindow(b, &at, "gimp_image = {", args.length, 1024)) return false;
  skipTextLine(b, &at, args.length);
  const SInt64 width = readDecimalDigits(b, &at, args.length);
  const SInt64 height = readDecimalDigits(b, &at, args.length);
  const SInt64 perPixel = readDecimalDigits(b, &at, args.length);
  if (width < 1 || height < 1 || perPixel < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || perPixel > 0xFFFF)
    return false;
  skipTextLine(b, &at, args.length);
  const SInt64 bits = perPixel == 1 ? 8 : 32;
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (bits == 8) fillGrayPalette(rec->Palette, 8, false);
  // The sink writes only the bytes that arrive, so the clearing must come before it.
  for (SInt64 y = 0; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0, std::size_t(world->rowBytes));
  CSourceSink sink{world, width, height, perPixel};
  SInt64 rowsDone = 0;
  // Lines are taken whole, however long; the data ends at the struct's closing brace.
  while (at < args.length && !sink.full()) {
    const UInt8* line = b + at;
    const auto* stop = static_cast<const UInt8*>(std::memchr(line, '\n', std::size_t(args.length - at)));
    const SInt64 end = stop ? stop - line : args.length - at;
    // May step one past the length when the last line has no newline; the loop condition then ends
    // the reading.
    at += end + 1;
    // The form is chosen anew for each line. A line such as "};" has neither a quote nor 0x and
    // adds nothing.
    if (std::memchr(line, '"', std::size_t(end)))
      takeLiterals(line, end, &sink);
    else
      takeHexValues(line, end, &sink);
    const SInt64 rows = sink.n / (width * perPixel);
    // One long text line can complete several rows and a short one none, so progress is reported
    // only when the count of whole rows has grown.
    if (rows > rowsDone) {
      rowsDone = rows;
      if (codecRowCancelled(args, rows, height)) return false;
    }
  }
  const bool alpha = perPixel >= 4;
  if (bits == 8) {
    finishMinorWorld(args, "csource", FOUR_CHAR_CODE("TEXT"));
  } else {
    finishMinorWorldWithAlpha(args, "csource", FOUR_CHAR_CODE("TEXT"), alpha);
  }
  // The pixels the text does not hold stay black; the load says so.
  if (!sink.full()) reportIncompleteImageData(args.fileName);
  return true;
}

bool writeGimpCSourceImage(const CodecWriteArgs& args) {
  RetroSource src;
  if (!retroOpenSource(args, &src)) return false;
  const SInt64 width = src.width, height = src.height;
  const MinorWriterAlpha alpha = minorWriterAlpha(args, width, height);
  const int perPixel = alpha ? 4 : src.gray ? 1 : 3;
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("TEXT"), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  const std::string w = std::to_string(width), h = std::to_string(height), p = std::to_string(perPixel);
  // The sizes stand on the line after the opening brace because readCSourceImage skips the rest of
  // the brace's line before it reads them.
  std::string text = "/* GIMP C-Source image dump */\r\n\r\nstatic const struct {\r\n  unsigned int \t width;\r\n"
                     "  unsigned int \t height;\r\n"
                     "  unsigned int \t bytes_per_pixel; /* 1:Grayscale, 3:RGB, 4:RGBA */\r\n"
                     "  unsigned char\t pixel_data[" + w + " * " + h + " * " + p + "];\r\n} gimp_image = {\r\n  " +
                     w + ", " + h + ", " + p + ", \r\n";
  bool ok = true;
  // After a failure or a cancel it only empties the buffer, so the final call writes nothing more.
  const auto flush = [&] {
    if (ok && !text.empty())
      ok = writeForkBytesReportingError(args.context, fork, UInt32(text.size()), text.data(), args.alertKind);
    text.clear();
  };
  static const char kDigits[] = "0123456789ABCDEF";
  std::string line = "  ";
  std::vector<UInt8> row(std::size_t(4 * width));
  for (SInt64 y = 0; y < height && ok; ++y) {
    expandRowToRGB32(src, y, row.data());
    for (SInt64 x = 0; x < width; ++x) {
      // Byte 0 of each expanded pixel is passed over. The fourth value reaches the file only when
      // perPixel is 4.
      UInt8 bytes[4] = {row[std::size_t(4 * x + 1)], row[std::size_t(4 * x + 2)], row[std::size_t(4 * x + 3)], 255};
      bytes[3] = alpha.opacity(x, y);
      for (int k = 0; k < perPixel; ++k) {
        line += "0x";
        line += kDigits[bytes[k] >> 4];
        line += kDigits[bytes[k] & 15];
        if (y + 1 < height || x + 1 < width || k + 1 < perPixel) line += ", ";
        // Lines wrap by length, not at picture rows: twelve values of six characters after the
        // indent make 74.
        if (line.size() >= 72) {
          text += line + "\r\n";
          line = "  ";
        }
      }
    }
    // Checked once per row, so the buffer can outgrow this limit by a row's text.
    if (text.size() > 10240) flush();
    if (retroWriteCancelled(args, y + 1, height)) ok = false;
  }
  // A length of 2 is the bare indent, left when the last value has just filled a line.
  if (line.size() > 2) text += line + "\r\n";
  text += "};\r\n";
  flush();
  return codecFinishFile(args, fork, ok);
}

}  // namespace od
