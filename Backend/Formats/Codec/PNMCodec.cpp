#include "Backend/Formats/Codec/PNMCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

bool isPNMBlank(SInt32 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// v × 255 / maxval in 32-bit signed arithmetic, truncated; its low byte is stored.
UInt8 scaleSample(SInt64 v, SInt32 maxval) {
  if (maxval == 255) return UInt8(v);
  return UInt8(SInt32(v * 255 / maxval));
}

/// v of a maxval from 256 to 65,535 spread over 16 bits, rounded (v × 65535 / maxval), as
/// netpbm's pamdepth and Pillow widen such samples: 1023 is white, not 1023/65535.
UInt16 widenSample(SInt64 v, SInt32 maxval) {
  return UInt16(std::min<SInt64>((v * 65535 + maxval / 2) / maxval, 65535));
}

/// One 16-bit grey sample, high byte first as 16-bit worlds keep it.
void storeWideGrey(UInt8* row, SInt64 x, UInt16 v) {
  row[2 * x] = UInt8(v >> 8);
  row[2 * x + 1] = UInt8(v);
}

/// One 64-bit pixel: red, green, blue and an unused fourth component, each 16 bits low
/// byte first.
void storeWideRGB(UInt8* row, SInt64 x, const UInt16 (&v)[3]) {
  UInt8* p = row + 8 * x;
  for (int s = 0; s < 3; ++s) p[2 * s] = UInt8(v[s]), p[2 * s + 1] = UInt8(v[s] >> 8);
  p[6] = p[7] = 0;
}

/// A raw row of two-byte samples (samples a pixel: 1 grey, 3 RGB) into a 16-bit or
/// 64-bit row; samples that do not lie wholly before length are 0. False when a sample
/// is above maxval.
bool readRawWideRow(const UInt8* bytes, SInt64* cursor, UInt8* dest, SInt64 width, SInt64 length, SInt32 maxval,
                    int samples) {
  SInt64 largest = 0;
  for (SInt64 x = 0; x < width; ++x) {
    UInt16 v[3] = {0, 0, 0};
    if (*cursor >= 0 && *cursor + 2 * samples <= length) {
      for (int s = 0; s < samples; ++s) {
        const SInt64 raw = SInt64(bytes[*cursor + 2 * s]) << 8 | bytes[*cursor + 2 * s + 1];
        largest = std::max(largest, raw);
        v[s] = widenSample(std::min<SInt64>(raw, maxval), maxval);
      }
      *cursor += 2 * samples;
    }
    if (samples == 1) storeWideGrey(dest, x, v[0]);
    else storeWideRGB(dest, x, v);
  }
  return largest <= maxval;
}

/// Header comment lines right after the magic go into the image comment.
void captureMagicLineComments(const UInt8* bytes, SInt64 length, void** comment) {
  SInt64 at = 2;
  while (at < length && bytes[at] != '\n' && bytes[at] != '\r' && bytes[at] != ' ') ++at;
  if (at >= length) return;
  SInt64 lineEnd = 1;
  if (at + 1 < length && (bytes[at + 1] == '\n' || bytes[at + 1] == '\r')) lineEnd = 2;
  at += lineEnd;
  while (at < length && bytes[at] == '#') {
    const SInt64 start = at + 1;
    SInt64 end = start;
    while (end < length && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    if (end > start) appendBytesToComment(bytes + start, end - start, true, comment, false);
    at = end + lineEnd;
  }
}

/// The two-byte line end of the magic line (CR LF, LF CR, ...), 0 when it was one byte.
UInt16 magicLineEnd(const UInt8* bytes, SInt64 length) {
  SInt64 at = 2;
  while (at < length && bytes[at] != '\n' && bytes[at] != '\r' && bytes[at] != ' ') ++at;
  if (at + 1 < length && (bytes[at + 1] == '\n' || bytes[at + 1] == '\r')) return UInt16(bytes[at] << 8 | bytes[at + 1]);
  return 0;
}

/// One sample of plain text: its digits, ended by a blank, a comment or the data's end.
/// -1 when the data ended before it; -2 when the text there is no number (netpbm's
/// "junk where an unsigned integer should be") or the number is above maxval.
SInt64 readPlainSample(const UInt8* bytes, SInt64* cursor, SInt64 length, SInt32 maxval) {
  SInt32 c = readPNMChar(bytes, cursor, length);
  while (isPNMBlank(c)) c = readPNMChar(bytes, cursor, length);
  if (c < 0) return -1;
  SInt64 value = 0;
  if (c < '0' || c > '9') return -2;
  for (; c >= '0' && c <= '9'; c = readPNMChar(bytes, cursor, length)) {
    value = value * 10 + (c - '0');
    if (value > maxval) return -2;
  }
  if (c >= 0 && !isPNMBlank(c) && c != '#') return -2;
  return value;
}

}  // namespace

SInt16 readPNMChar(const UInt8* bytes, SInt64* cursor, SInt64 length) {
  if (*cursor < 0 || *cursor >= length) return -1;
  UInt8 c = bytes[(*cursor)++];
  if (c == '#') {
    while (*cursor < length) {
      c = bytes[(*cursor)++];
      if (c == '\n' || c == '\r') break;
    }
  }
  return SInt16(c);
}

SInt32 readPNMNumber(const UInt8* bytes, SInt64* cursor, SInt64 length, SInt32 digitLimit) {
  SInt32 c = readPNMChar(bytes, cursor, length);
  while (isPNMBlank(c)) c = readPNMChar(bytes, cursor, length);
  if (c < 0) return -1;
  if (c < '0' || c > '9') return 0;
  SInt64 value = c - '0';
  if (digitLimit < 2) return SInt32(value);
  for (;;) {
    const SInt64 before = *cursor;
    c = readPNMChar(bytes, cursor, length);
    if (c < '0' || c > '9') {
      // The character after the digits is left for the caller; at the end of the data
      // nothing was read and nothing is stepped back.
      if (c >= 0) *cursor = before;
      break;
    }
    value = std::min<SInt64>(value * 10 + (c - '0'), 0x7FFFFFFF);
  }
  return SInt32(value);
}

void readRawBitRow(const UInt8* bytes, const SInt64* cursor, UInt8* dest, SInt64 row, SInt64 width, SInt64 length) {
  const SInt64 rowBytes = (width + 7) / 8;
  const SInt64 start = *cursor + row * rowBytes;
  const SInt64 available = start >= length ? 0 : std::min(rowBytes, length - start);
  if (available > 0) std::memcpy(dest, bytes + start, std::size_t(available));
  if (available < rowBytes) std::memset(dest + available, 0, std::size_t(rowBytes - available));
}

bool readRawGrayRow(const UInt8* bytes, SInt64* cursor, UInt8* dest, SInt64 width, SInt64 length, SInt32 maxval) {
  const bool wide = maxval > 255;
  SInt64 largest = 0;
  for (SInt64 x = 0; x < width; ++x) {
    if (!wide) {
      const SInt64 v = *cursor < length ? bytes[*cursor] : 0;
      largest = std::max(largest, v);
      dest[x] = scaleSample(v, maxval);
      if (*cursor < length || maxval == 255) ++*cursor;
    } else if (*cursor + 2 <= length) {
      const SInt64 v = SInt64(bytes[*cursor]) << 8 | bytes[*cursor + 1];
      largest = std::max(largest, v);
      dest[x] = scaleSample(v, maxval);
      *cursor += 2;
    } else {
      dest[x] = 0;
    }
  }
  return largest <= maxval;
}

bool readRawRGBRow(const UInt8* bytes, SInt64* cursor, UInt8* dest, SInt64 width, SInt64 length, SInt32 maxval,
                   bool alpha) {
  SInt64 largest = 0;
  const SInt64 sampleBytes = maxval > 65535 ? 4 : maxval > 255 ? 2 : 1;
  const int samples = alpha ? 4 : 3;
  const SInt64 pixelBytes = sampleBytes * samples;
  for (SInt64 x = 0; x < width; ++x, dest += 4) {
    if (*cursor < 0 || *cursor + pixelBytes > length) {
      std::memset(dest, 0, 4);
      continue;
    }
    UInt8 v[4] = {0, 0, 0, 0};
    for (int s = 0; s < samples; ++s) {
      const UInt8* p = bytes + *cursor + s * sampleBytes;
      if (sampleBytes < 4) largest = std::max<SInt64>(largest, sampleBytes == 2 ? SInt64(p[0]) << 8 | p[1] : p[0]);
      v[s] = sampleBytes == 4 ? p[0] : sampleBytes == 2 ? scaleSample(SInt64(p[0]) << 8 | p[1], maxval)
                                                         : scaleSample(p[0], maxval);
    }
    *cursor += pixelBytes;
    dest[0] = alpha ? v[3] : 0;
    dest[1] = v[0];
    dest[2] = v[1];
    dest[3] = v[2];
  }
  return largest <= maxval;
}

const char* pnmMaxvalFault(SInt64 maxval) {
  if (maxval <= 0) return "its header's maxval is missing, zero or not a number";
  if (maxval > 65535) return "its header's maxval is above 65,535";
  return nullptr;
}

bool readPNMImage(const CodecReadArgs& args) {
  const UInt8* bytes = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !bytes || length < 2) return false;
  SInt64 cursor = 0;
  if (readPNMChar(bytes, &cursor, length) != 'P') return false;
  const SInt32 kind = readPNMChar(bytes, &cursor, length) - '0';
  if (kind < 1 || kind > 6) return false;
  const SInt32 width = readPNMNumber(bytes, &cursor, length, 10);
  const SInt32 height = readPNMNumber(bytes, &cursor, length, 10);
  SInt32 maxval = 1;
  if (kind != 1 && kind != 4) maxval = readPNMNumber(bytes, &cursor, length, 6);
  if (width <= 0 || height <= 0) return false;
  // A grey or colour map's maxval runs from 1 to 65,535, plain or raw (netpbm refuses any
  // other): a header outside that range is damaged, and says which field is wrong.
  if (const char* fault = pnmMaxvalFault(maxval)) {
    refuseDamagedFile(args.context, args.fileName, fault, args.alertKind);
    return false;
  }
  // The single separator after the last number, two bytes when the magic line ended
  // with a two-byte line end that follows here as well.
  const UInt16 twoByteEnd = magicLineEnd(bytes, length);
  if (twoByteEnd && cursor + 2 <= length && UInt16(bytes[cursor] << 8 | bytes[cursor + 1]) == twoByteEnd)
    cursor += 2;
  else
    cursor += 1;

  T_BildRecS* rec = args.document->bildPtr();
  // Samples of a maxval from 256 to 65,535 keep their precision: grey at 16 bits, colour
  // at 64 (a 10- or 12-bit scan is not cut down to 8 bits).
  const bool wide = kind != 1 && kind != 4 && maxval > 255;
  const SInt32 depth = kind == 1 || kind == 4 ? 1 : kind == 2 || kind == 5 ? (wide ? 16 : 8) : (wide ? 64 : 32);
  // Rows the data cannot reach are not made: the fewest bytes a row takes (a raw row's
  // samples; a character a plain bit, a digit and a separator a plain sample) bound the
  // rows that arrived.
  const SInt64 sampleBytes = maxval > 255 ? 2 : 1;
  const SInt64 rowData = kind == 4   ? (SInt64(width) + 7) / 8
                         : kind == 5 ? SInt64(width) * (maxval > 255 ? 2 : 1)
                         : kind == 6 ? SInt64(width) * 3 * sampleBytes
                         : kind == 1 ? SInt64(width)
                         : kind == 2 ? 2 * SInt64(width)
                                     : 6 * SInt64(width);
  const SInt64 available = std::max<SInt64>(length - cursor, 0);
  const bool raw = kind >= 4;
  SInt64 needed = 0;
  bool dataRanOut = __builtin_mul_overflow(SInt64(height), rowData, &needed) ||
                    (raw ? available < needed : available + 1 < needed);
  const SInt64 rows = std::clamp<SInt64>((available + (raw ? 0 : 1) + rowData - 1) / rowData, 1, height);
  if (!layerFitsDataBudget(width, rows, depth, length)) {
    reportPictureSizeRefused(args.context, args.fileName, width, height, args.alertKind);
    return false;
  }
  if (!codecCreateWorld(args, width, rows, depth)) return false;
  captureMagicLineComments(bytes, length, &rec->KommentarPtr);
  rec->BitsProPixel = depth;
  if (depth == 1) loadSystemPalette(1, rec->Palette);
  if (depth == 8)
    for (int i = 0; i < 256; ++i) assignRGBColor8(&rec->Palette[i], UInt8(i), UInt8(i), UInt8(i));
  setImageDimensions(args.document, width, rows);
  startLoadTiming(args.document);

  ODGWorld* world = rec->BildODGWorldPtr;
  SInt64 rowsRead = rows;
  bool junk = false, aboveMaxval = false;
  // A plain sample; junk stops the rows at the one it is in (the rows before are whole).
  const auto plain = [&](SInt32 limit) {
    const SInt64 v = readPlainSample(bytes, &cursor, length, limit);
    if (v == -2) junk = true;
    if (v == -1) dataRanOut = true;  // the text ended inside the row
    return v < 0 ? 0 : v;
  };
  for (SInt64 y = 0; y < rows && !junk; ++y) {
    // Plain text that ended before this row: the rows read so far are the picture.
    if (!raw && y > 0 && cursor >= length) {
      rowsRead = y;
      dataRanOut = true;
      break;
    }
    UInt8* row = world->pixels + y * world->rowBytes;
    switch (kind) {
      case 1:
        std::memset(row, 0, std::size_t((width + 7) / 8));
        for (SInt64 x = 0; x < width; ++x) {
          SInt32 c = readPNMChar(bytes, &cursor, length);
          while (isPNMBlank(c)) c = readPNMChar(bytes, &cursor, length);
          // A plain bit is one character, 0 or 1, with or without blanks between.
          if (c >= 0 && c != '0' && c != '1') junk = true;
          if (c < 0) dataRanOut = true;
          if (c != '0') row[x >> 3] |= UInt8(0x80 >> (x & 7));
        }
        break;
      case 2:
        if (wide)
          for (SInt64 x = 0; x < width; ++x) storeWideGrey(row, x, widenSample(plain(maxval), maxval));
        else
          for (SInt64 x = 0; x < width; ++x) row[x] = scaleSample(plain(maxval), maxval);
        break;
      case 3:
        if (wide) {
          for (SInt64 x = 0; x < width; ++x) {
            UInt16 v[3];
            for (UInt16& sample : v) sample = widenSample(plain(maxval), maxval);
            storeWideRGB(row, x, v);
          }
          break;
        }
        for (SInt64 x = 0; x < width; ++x) {
          row[4 * x] = 0;
          for (int s = 1; s <= 3; ++s) row[4 * x + s] = scaleSample(plain(maxval), maxval);
        }
        break;
      case 4: readRawBitRow(bytes, &cursor, row, y, width, length); break;
      case 5:
        aboveMaxval = wide ? !readRawWideRow(bytes, &cursor, row, width, length, maxval, 1)
                           : !readRawGrayRow(bytes, &cursor, row, width, length, maxval);
        break;
      case 6:
        aboveMaxval = wide ? !readRawWideRow(bytes, &cursor, row, width, length, maxval, 3)
                           : !readRawRGBRow(bytes, &cursor, row, width, length, maxval, false);
        break;
    }
    if (junk || aboveMaxval) {
      rowsRead = y;
      break;
    }
    if (codecRowCancelled(args, y + 1, rows)) return false;
  }
  // A raw sample above the header's maxval is one the format cannot hold.
  constexpr const char* kAboveMaxval = "a sample is above its maxval";
  if ((junk || aboveMaxval) && rowsRead == 0) {
    // Not one row is whole: there is no picture to show.
    refuseDamagedFile(args.context, args.fileName,
                      junk ? "its plain text holds no sample where one must be" : kAboveMaxval, args.alertKind);
    return false;
  }
  if (rowsRead < height) {
    world->height = rowsRead;
    setImageDimensions(args.document, width, rowsRead);
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  static constexpr struct {
    const char* name;
    OSType type;
  } kFormats[] = {{"PBM", FOUR_CHAR_CODE(".PBM")}, {"PGM", FOUR_CHAR_CODE(".PNM")}, {"PPM", FOUR_CHAR_CODE(".PPM")}};
  const auto& format = kFormats[(kind - 1) % 3];
  codecSetFormat(args.document, format.name, format.type);
  stopLoadTiming(args.document);
  if (junk)
    reportDamagedImageData(args.context, args.fileName, "its plain text holds no sample where one must be",
                           args.alertKind);
  else if (aboveMaxval)
    reportDamagedImageData(args.context, args.fileName, kAboveMaxval, args.alertKind);
  else if (dataRanOut)
    reportIncompleteImageData(args.fileName);
  return true;
}

bool readPNMImageRequest(DetectionRequest& request) { return readPNMImage(codecReadArgsFrom(request)); }

void registerPNMProbeReader() { registerProbeReader(probeRowForReader("readPNMImage"), readPNMImageRequest); }

// ---- Writing ----------------------------------------------------------------------------

namespace {

void appendText(std::vector<UInt8>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

void appendField3(std::vector<UInt8>& out, UInt8 v) {
  char field[4];
  std::snprintf(field, sizeof field, "%3u", unsigned(v));
  appendText(out, std::string_view(field, 3));
}

/// "#" and the comment, every line end turned into LF "#" (none after a final one),
/// then LF unless the comment ended with a line end; "#." without a comment.
void appendCommentBlock(std::vector<UInt8>& out, const void* comment) {
  const std::uint64_t size = comment ? getSizedBlockSize(comment) : 0;
  const UInt8* text = static_cast<const UInt8*>(comment);
  if (size == 0) {
    appendText(out, "#.\n");
    return;
  }
  out.push_back('#');
  for (std::uint64_t i = 0; i < size; ++i) {
    // A stray LF would end the comment line and leave the rest as header text.
    if (text[i] == '\r' || text[i] == '\n') {
      out.push_back('\n');
      if (i + 1 < size) out.push_back('#');
    } else {
      out.push_back(text[i]);
    }
  }
  if (text[size - 1] != '\r' && text[size - 1] != '\n') out.push_back('\n');
}

}  // namespace

std::vector<UInt8> encodePNMImage(const CodecWriteArgs& args, PNMKind kind, bool* cancelled) {
  if (cancelled) *cancelled = false;
  const SInt64 width = args.width, height = args.height;
  if (!args.image || width <= 0 || height <= 0) return {};
  const bool raw = codecOptionInteger(args, "ODSaveOptionPGMType", 1) == 1;
  const bool withComment = codecOptionInteger(args, "ODSaveOptionPGMComment", 1) != 0;

  // The one-bit rows are freed on every way out.
  struct PBMRows {
    UInt8* rows = nullptr;
    SInt64 bytesPerRow = 0;
    ~PBMRows() { disposeMonochromeRows(&rows); }
  } mono;
  CGContextRef source = nullptr;
  if (kind == kPNMKindPBM) {
    createMonochromeRows(args.image, width, height, &mono.rows, &mono.bytesPerRow);
    if (!mono.rows) return {};
  } else {
    source = kind == kPNMKindPGM ? ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8)
                                 : ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
    if (!source) return {};
    const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
    ODQCopyContextRect(args.image, source, nullptr, whole, whole);
  }

  std::vector<UInt8> out;
  out.reserve(std::size_t(1024 + (raw ? 0 : 12 * width)));
  static constexpr const char* kMagic[2][3] = {{"P1", "P2", "P3"}, {"P4", "P5", "P6"}};
  appendText(out, kMagic[raw][kind]);
  out.push_back('\n');
  if (withComment) appendCommentBlock(out, args.document ? args.document->bildPtr()->KommentarPtr : nullptr);
  appendText(out, std::to_string(width) + " " + std::to_string(height) + "\n");
  if (kind != kPNMKindPBM) appendText(out, "255\n");

  const SInt64 monoRowBytes = mono.bytesPerRow;
  const UInt8* pixels = source ? static_cast<const UInt8*>(CGBitmapContextGetData(source)) : nullptr;
  const SInt64 sourceRowBytes = source ? SInt64(CGBitmapContextGetBytesPerRow(source)) : 0;
  bool stop = false;
  for (SInt64 y = 0; y < height && !stop; ++y) {
    if (kind == kPNMKindPBM) {
      const UInt8* bits = mono.rows + y * monoRowBytes;
      if (raw) {
        out.insert(out.end(), bits, bits + monoRowBytes);
      } else {
        for (SInt64 x = 0; x < width; ++x) {
          if (x) out.push_back(' ');
          out.push_back(bits[x >> 3] & (0x80 >> (x & 7)) ? '1' : '0');
        }
        out.push_back('\n');
      }
    } else {
      const UInt8* row = pixels + y * sourceRowBytes;
      if (kind == kPNMKindPGM && raw) {
        out.insert(out.end(), row, row + width);
      } else if (kind == kPNMKindPPM && raw) {
        for (SInt64 x = 0; x < width; ++x) out.insert(out.end(), row + 4 * x + 1, row + 4 * x + 4);
      } else {
        const int perPixel = kind == kPNMKindPGM ? 1 : 3;
        for (SInt64 x = 0; x < width; ++x)
          for (int s = 0; s < perPixel; ++s) {
            if (x || s) out.push_back(' ');
            appendField3(out, kind == kPNMKindPGM ? row[x] : row[4 * x + 1 + s]);
          }
        out.push_back('\n');
      }
    }
    if (args.progress) {
      UInt8 cancel = 0;
      reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * 100 / height), &cancel);
      stop = cancel != 0;
    }
  }
  if (source) CGContextRelease(source);
  if (stop) {
    if (cancelled) *cancelled = true;
    return {};
  }
  return out;
}

bool writePNMImage(const CodecWriteArgs& args, PNMKind kind) {
  const std::vector<UInt8> file = encodePNMImage(args, kind);
  if (file.empty()) return false;
  return codecWriteFile(args, FOUR_CHAR_CODE(".PPM"), file.data(), SInt64(file.size()));
}

}  // namespace od
