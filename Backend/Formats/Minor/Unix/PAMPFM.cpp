#include "Backend/Formats/Minor/Unix/PAMPFM.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "Backend/Formats/Codec/PNMCodec.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

/// One header line: the bytes up to the next CR or LF, the line end consumed (CR LF as
/// one). Unlike the text-line readers it never eats a second line end: the samples
/// start right after the header's last line, and a first sample of 10 or 13 is a sample.
/// Longer lines are read whole and kept to their first 255 characters.
std::string headerLine(const UInt8* bytes, SInt64* cursor, SInt64 length) {
  const SInt64 start = *cursor;
  SInt64 end = start;
  while (end < length && bytes[end] != '\n' && bytes[end] != '\r') ++end;
  std::string line(reinterpret_cast<const char*>(bytes + start), std::size_t(std::min<SInt64>(end - start, 255)));
  *cursor = end;
  if (end < length) {
    *cursor = end + 1;
    if (bytes[end] == '\r' && end + 1 < length && bytes[end + 1] == '\n') *cursor = end + 2;
  }
  return line;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// The decimal number at the start of text after blanks, saturating at 2^31 − 1; 0
/// without digits, negative after a minus.
/// The whole text (blanks around it aside) as an integer; -1 when any of it is no digit
/// (a size "6\xCB0" is no size 6).
SInt32 headerInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size()) return -1;
  SInt64 v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = std::min<SInt64>(v * 10 + (text[i] - '0'), 0x7FFFFFFF);
  }
  return SInt32(negative ? -v : v);
}

/// The whole text (blanks around it aside) as a decimal number; NaN when any of it is not
/// part of the number.
double pfmScale(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = std::nan("");
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nan("");
  return value;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class Tuple { kBilevel, kGray, kRGB };

struct TupleKind {
  const char* name;
  Tuple tuple;
  bool alpha;
  SInt32 samples;
};

constexpr TupleKind kTuples[] = {
    {"BLACKANDWHITE", Tuple::kBilevel, false, 1}, {"BLACKANDWHITE_ALPHA", Tuple::kBilevel, true, 2},
    {"GRAYSCALE", Tuple::kGray, false, 1},        {"GRAYSCALE_ALPHA", Tuple::kGray, true, 2},
    {"RGB", Tuple::kRGB, false, 3},               {"RGB_ALPHA", Tuple::kRGB, true, 4},
};

/// A sample of one or two bytes (big-endian) at p.
SInt64 sampleValue(const UInt8* p, SInt64 sampleBytes) { return sampleBytes == 2 ? SInt64(p[0]) << 8 | p[1] : p[0]; }

/// A sample of sampleBytes at p scaled to a byte as the raw row decoders scale it.
UInt8 sampleByte(const UInt8* p, SInt64 sampleBytes, SInt32 maxval) {
  const SInt64 v = std::min<SInt64>(sampleValue(p, sampleBytes), maxval);
  if (maxval == 255) return UInt8(v);
  return UInt8(SInt32(v * 255 / maxval));
}

}  // namespace

UInt8 scalePFMSample(double v, double scale) {
  if (std::isnan(v)) return 0;
  if (std::isinf(v)) return v > 0 ? 255 : 0;
  const double unit = std::fabs(scale) > 0 && std::isfinite(scale) ? std::fabs(scale) : 1.0;
  return UInt8(std::lround(std::clamp(v / unit, 0.0, 1.0) * 255));
}

bool readPAMImage(const CodecReadArgs& args) {
  const UInt8* bytes = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !bytes || length < 3) return false;
  SInt64 cursor = 0;
  if (headerLine(bytes, &cursor, length) != "P7") return false;
  SInt32 width = 0, height = 0, depth = 0, maxval = 0;
  std::string tupleType;
  bool ended = false;
  while (cursor < length) {
    const std::string line = headerLine(bytes, &cursor, length);
    const std::size_t blank = line.find_first_of(" \t");
    const std::string_view keyword = std::string_view(line).substr(0, blank);
    const std::string_view value = blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank + 1);
    if (keyword == "ENDHDR") {
      ended = true;
      break;
    }
    if (keyword == "WIDTH") width = headerInteger(value);
    else if (keyword == "HEIGHT") height = headerInteger(value);
    else if (keyword == "DEPTH") depth = headerInteger(value);
    else if (keyword == "MAXVAL") maxval = headerInteger(value);
    else if (keyword == "TUPLTYPE") tupleType = std::string(trimmed(value));
  }
  if (!ended || width <= 0 || height <= 0 || depth <= 0 || tupleType.empty()) return false;
  const TupleKind* kind = nullptr;
  for (const TupleKind& t : kTuples)
    if (tupleType == t.name) kind = &t;
  // A tuple type this reader does not know, or samples per tuple that are not the type's,
  // would be read as something the file does not hold.
  if (!kind || depth != kind->samples) return false;
  // The maxval of every netpbm format; black and white tuples are 0 or 1.
  const char* maxvalFault = pnmMaxvalFault(maxval);
  if (!maxvalFault && kind->tuple == Tuple::kBilevel && maxval != 1)
    maxvalFault = "its BLACKANDWHITE tuples have a maxval other than 1";
  if (maxvalFault) {
    refuseDamagedFile(args.context, args.fileName, maxvalFault, args.alertKind);
    return false;
  }

  const SInt64 sampleBytes = maxval > 255 ? 2 : 1;
  const SInt64 available = length - cursor;
  // BLACKANDWHITE is one sample a byte (0 black) as NetPBM writes it; a file that holds
  // exactly the bytes of packed rows (eight pixels a byte, 1 black, as in P4) is read so.
  const SInt64 packedRow = (SInt64(width) + 7) / 8;
  const bool packed = kind->tuple == Tuple::kBilevel && !kind->alpha && width > 1 &&
                      (available == packedRow * height || available == packedRow * height + 1);
  const SInt64 rowData = packed ? packedRow : SInt64(width) * kind->samples * sampleBytes;
  SInt64 needed = 0;
  const bool dataRanOut = __builtin_mul_overflow(SInt64(height), rowData, &needed) || available < needed;
  const SInt64 rows = std::clamp<SInt64>((available + rowData - 1) / rowData, 1, height);
  // Samples of a maxval above 255 keep their precision, as a PGM's or PPM's do: grey at
  // 16 bits (high byte first), colour and tuples with alpha at 64 (each component low
  // byte first, the alpha as the fourth, grey in all three colours).
  const bool wide = maxval > 255 && kind->tuple != Tuple::kBilevel;
  const SInt64 bits = wide ? (kind->tuple == Tuple::kRGB || kind->alpha ? 64 : 16)
                      : kind->alpha || kind->tuple == Tuple::kRGB ? 32
                      : kind->tuple == Tuple::kGray             ? 8
                                                                : 1;
  ODGWorld* world = startMinorWorld(args, width, rows, bits);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (bits == 1) loadSystemPalette(1, rec->Palette);
  if (bits == 8) fillGrayPalette(rec->Palette, 8, false);

  bool aboveMaxval = false;
  for (SInt64 y = 0; y < rows; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    if (packed) {
      readRawBitRow(bytes, &cursor, row, y, width, length);
    } else if (wide) {
      // Spread over 16 bits (v × 65535 / maxval, rounded); what lies past the data is 0.
      const SInt64 samples = kind->samples;
      for (SInt64 x = 0; x < width; ++x)
        for (SInt64 i = 0; i < samples; ++i, cursor += 2) {
          SInt64 v = 0;
          if (cursor + 2 <= length) {
            v = sampleValue(bytes + cursor, 2);
            aboveMaxval |= v > maxval;
            v = (std::min<SInt64>(v, maxval) * 65535 + maxval / 2) / maxval;
          }
          if (samples == 1) {
            row[2 * x] = UInt8(v >> 8), row[2 * x + 1] = UInt8(v);
            continue;
          }
          // The tuple's sample i goes to components first to last; a grey one to all three.
          const bool greySample = kind->tuple == Tuple::kGray && i == 0;
          const SInt64 first = kind->tuple == Tuple::kGray && i == 1 ? 3 : i, last = greySample ? 2 : first;
          for (SInt64 c = first; c <= last; ++c) row[8 * x + 2 * c] = UInt8(v), row[8 * x + 2 * c + 1] = UInt8(v >> 8);
          if (samples == 3 && i == 2) row[8 * x + 6] = row[8 * x + 7] = 0;
        }
    } else if (kind->tuple == Tuple::kRGB) {
      aboveMaxval |= !readRawRGBRow(bytes, &cursor, row, width, length, maxval, kind->alpha);
    } else if (kind->tuple == Tuple::kGray && !kind->alpha) {
      aboveMaxval |= !readRawGrayRow(bytes, &cursor, row, width, length, maxval);
    } else {
      // Grey (or black and white) with or without alpha, a sample at a time; what lies
      // past the data is 0.
      const SInt64 pixelBytes = kind->samples * sampleBytes;
      if (bits == 1) std::memset(row, 0, std::size_t(packedRow));
      for (SInt64 x = 0; x < width; ++x, cursor += pixelBytes) {
        const bool there = cursor + pixelBytes <= length;
        if (there)
          for (SInt64 i = 0; i < kind->samples; ++i)
            aboveMaxval |= sampleValue(bytes + cursor + i * sampleBytes, sampleBytes) > maxval;
        const UInt8 grey = there ? sampleByte(bytes + cursor, sampleBytes, maxval) : 0;
        if (bits == 1) {
          if (there && grey == 0) row[x >> 3] |= UInt8(0x80 >> (x & 7));
          continue;
        }
        const UInt8 alpha = there ? sampleByte(bytes + cursor + sampleBytes, sampleBytes, maxval) : 0;
        UInt8* p = row + 4 * x;
        p[0] = alpha;
        p[1] = p[2] = p[3] = grey;
      }
    }
    if (codecRowCancelled(args, y + 1, rows)) return false;
  }
  if (wide && !kind->alpha)
    finishMinorWorld(args, "PAM", FOUR_CHAR_CODE(".PAM"));
  else
    finishMinorWorldWithAlpha(args, "PAM", FOUR_CHAR_CODE(".PAM"), kind->alpha);
  // A sample above the maxval is one the format cannot hold.
  if (aboveMaxval)
    reportDamagedImageData(args.context, args.fileName, "a sample is above its maxval", args.alertKind);
  else if (dataRanOut)
    reportIncompleteImageData(args.fileName);
  return true;
}

bool readPFMImage(const CodecReadArgs& args) {
  const UInt8* bytes = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !bytes || length < 3) return false;
  SInt64 cursor = 0;
  const std::string magic = headerLine(bytes, &cursor, length);
  if (magic != "PF" && magic != "Pf") return false;
  const bool colour = magic == "PF";
  const std::string size = headerLine(bytes, &cursor, length);
  const std::size_t blank = size.find_first_of(" \t");
  if (blank == std::string::npos) return false;
  const SInt32 width = headerInteger(std::string_view(size).substr(0, blank));
  const SInt32 height = headerInteger(std::string_view(size).substr(blank + 1));
  if (width < 1 || height < 1 || cursor >= length) {
    // A PFM header whose size line holds no two sizes is damaged, not another format.
    refuseDamagedFile(args.context, args.fileName, "its header's size is not two numbers", args.alertKind);
    return false;
  }
  // The scale's sign gives the byte order: a scale that is no nonzero finite number
  // leaves the order unknown, and the file damaged.
  const std::string scale = headerLine(bytes, &cursor, length);
  const double scaleValue = pfmScale(scale);
  if (!std::isfinite(scaleValue) || scaleValue == 0) {
    refuseDamagedFile(args.context, args.fileName, "its header's scale is not a nonzero number", args.alertKind);
    return false;
  }
  const int littleEndian = scaleValue < 0;

  const SInt64 channels = colour ? 3 : 1;
  const SInt64 rowData = SInt64(width) * channels * 4;
  const SInt64 available = length - cursor;
  SInt64 needed = 0;
  const bool dataRanOut = __builtin_mul_overflow(SInt64(height), rowData, &needed) || available < needed;
  // The rows the data holds; a cut file keeps its bottom rows, which come first.
  const SInt64 rows = std::clamp<SInt64>(available / rowData, 1, height);
  const SInt64 bits = colour ? 32 : 8;
  ODGWorld* world = startMinorWorld(args, width, rows, bits);
  if (!world) return false;
  if (!colour) fillGrayPalette(args.document->bildPtr()->Palette, 8, false);

  const SInt64 first = cursor;
  const auto sampleAt = [&](SInt64 i) {
    SInt64 at = first + 4 * i;
    return at + 4 <= length ? double(readTiffFloat(littleEndian, bytes, &at)) : 0.0;
  };
  // The format stores its rows from the bottom of the picture up.
  for (SInt64 r = 0; r < rows; ++r) {
    UInt8* row = world->pixels + (rows - 1 - r) * world->rowBytes;
    const SInt64 base = r * SInt64(width) * channels;
    for (SInt64 x = 0; x < width; ++x) {
      if (!colour) {
        row[x] = scalePFMSample(sampleAt(base + x), scaleValue);
        continue;
      }
      UInt8* p = row + 4 * x;
      p[0] = 0;
      for (int c = 0; c < 3; ++c) p[1 + c] = scalePFMSample(sampleAt(base + 3 * x + c), scaleValue);
    }
    if (codecRowCancelled(args, r + 1, rows)) return false;
  }
  finishMinorWorld(args, "PFM", FOUR_CHAR_CODE(".PFM"));
  if (dataRanOut) reportIncompleteImageData(args.fileName);
  return true;
}

}  // namespace od
