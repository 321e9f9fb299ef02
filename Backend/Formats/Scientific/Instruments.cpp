/*
 * Decodes instrument pictures held in memory into the document's current layer. A reader first
 * checks magic bytes, header fields, file length or extension, then works out the picture size,
 * and writes pixels only after both hold. Apart from the NIST PCT reader, which receives a
 * finished world and installs it itself, the readers go through Picture: make, then row for each
 * line, then finish. AMBER, ONCOR and headed SBIG samples are scanned once for their range and
 * mapped to bytes by LevelStretch in a second pass. A false result does not tell a foreign file
 * from a refused size or a cancelled load.
 */
#include "Backend/Formats/Scientific/Instruments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "Backend/Formats/Codec/PNMCodec.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Scientific/HeaderWords.h"
#include "Backend/Formats/Scientific/PDSImages.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// The readers' frame: the world of the picture (budgeted by codecCreateWorld), the
// palette, and the commit without alpha at the end.
struct Picture {
  const CodecReadArgs& args;
  ODGWorld* world = nullptr;
  // Must succeed before row or finish is used: world is null until then, and row dereferences it
  // without a test. The world belongs to the document's record; Picture keeps only a pointer to
  // it.
  bool make(SInt64 width, SInt64 height, SInt64 bits) {
    if (!codecCreateWorld(args, width, height, bits)) return false;
    world = args.document->bildPtr()->BildODGWorldPtr;
    setImageDimensions(args.document, width, height);
    args.document->bildPtr()->BitsProPixel = bits;
    startLoadTiming(args.document);
    return true;
  }
  // Steps by rowBytes and not by the width, since a row in memory may be longer than its pixels.
  UInt8* row(SInt64 y) const { return world->pixels + y * world->rowBytes; }
  void grey(bool inverted) { fillGrayPalette(args.document->bildPtr()->Palette, 8, inverted); }
  // The result is always true, so a reader can end with it as its own return value.
  bool finish(std::string_view name, OSType code) {
    codecSetFormat(args.document, name, code);
    commitODGWorldToCurrentLayer(args.document, false, false);
    stopLoadTiming(args.document);
    return true;
  }
};

// A linear stretch of lo..hi onto 0..255, rounded or (integer samples) cut; one value
// throughout shows mid-grey.
struct LevelStretch {
  // With lo 0 and hi 10 the value 5 gives 127.5, which becomes 128 when rounded and 127 when cut.
  double lo, hi;
  bool rounded = true;
  UInt8 operator()(double v) const {
    // Written as a negation so that an empty range (lo above hi, when no sample was counted) also
    // ends here, before the division.
    if (!(hi > lo)) return 128;
    const double x = (v - lo) * 255 / (hi - lo);
    const double level = rounded ? std::round(x) : std::trunc(x);
    // Clamped before the cast, because converting a double outside 0..255 to a byte is undefined.
    // A NaN fails the comparison and becomes 0.
    return level > 0 ? UInt8(std::min(level, 255.0)) : 0;
  }
};

// A line of a 3DF header: up to CR, LF or CR LF, from *at.
std::string find3DFLineCharacter(const UInt8* bytes, SInt64 length, SInt64* at) {
  std::string line;
  while (*at < length && bytes[*at] != '\r' && bytes[*at] != '\n') line.push_back(char(bytes[(*at)++]));
  // Two tests in this order take CR LF as one line end. LF CR would count as two, with an empty
  // line between them.
  if (*at < length && bytes[*at] == '\r') ++*at;
  if (*at < length && bytes[*at] == '\n') ++*at;
  return line;
}

}  // namespace

std::string readAMBERHeaderWord(const UInt8* bytes, SInt64 length, SInt64* at) {
  // CR (13) and LF (10) are not in the set, so they stay part of a word.
  auto separator = [](UInt8 c) { return c == 6 || c == 8 || c == 9 || c == 11 || c == 32; };
  while (*at < length && separator(bytes[*at])) ++*at;
  std::string word;
  // The whole word is consumed even past the 254 characters kept; otherwise its tail would come
  // back as the next word.
  while (*at < length && !separator(bytes[*at])) {
    if (word.size() < 254) word.push_back(char(bytes[*at]));
    ++*at;
  }
  return word;
}

// The position moves on by two even when the data ran out before an LF, so it can end up beyond
// length. Callers must compare it with length before reading there; after a normal line, the byte
// at *at - 1 is the one that followed the LF.
std::string readSBIGHeaderLine(const UInt8* bytes, SInt64 length, SInt64* at) {
  std::string line;
  while (*at < length && bytes[*at] != '\n' && line.size() < 255) line.push_back(char(bytes[(*at)++]));
  while (*at < length && bytes[*at] != '\n') ++*at;  // the rest of a longer line
  *at += 2;
  return line;
}

SInt64 parseFirstNumber(const std::string& text) {
  const std::size_t first = text.find_first_of("0123456789");
  if (first == std::string::npos) return 0;
  SInt64 v = 0;
  // Capped at 2^40 after each digit, so a digit run of any length cannot overflow. "ab12x34" gives
  // 12, as the run stops at the first other character.
  for (std::size_t i = first; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    v = std::min<SInt64>(v * 10 + (text[i] - '0'), SInt64(1) << 40);
  return v;
}

bool read3DFImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 3 || std::memcmp(args.bytes, "3df", 3) != 0) return false;
  SInt64 at = 3;
  find3DFLineCharacter(args.bytes, args.length, &at);
  std::string format;
  // Lines starting with '#' are comments and are skipped. The length test makes a file of nothing
  // but comments end in a refusal.
  do {
    if (at >= args.length) return false;
    format = find3DFLineCharacter(args.bytes, args.length, &at);
  } while (!format.empty() && format[0] == '#');
  if (format.empty()) return false;
  const std::size_t colon = format.find(':');
  // Keeps what follows the colon and one optional blank. A colon at the very end is harmless: the
  // character read there is the string's terminating null, and the remaining text is empty.
  if (colon != std::string::npos) format = format.substr(format[colon + 1] == ' ' ? colon + 2 : colon + 1);
  int width[4] = {0, 0, 0, 0};  // alpha, red, green, blue
  // The first half of the text names the channels and the second half gives their bit counts in
  // the same order. "argb1555" gives alpha 1 and red, green and blue 5 each, 16 bits a pixel.
  // Other letters are ignored, and a repeated letter keeps its last count.
  const std::size_t half = format.size() / 2;
  for (std::size_t k = 0; k < half; ++k) {
    const char d = format[half + k];
    const int bits = d >= '0' && d <= '9' ? d - '0' : 0;
    switch (format[k]) {
      case 'a': width[0] = bits; break;
      case 'r': width[1] = bits; break;
      case 'g': width[2] = bits; break;
      case 'b': width[3] = bits; break;
      default: break;
    }
  }
  const int total = width[0] + width[1] + width[2] + width[3];
  find3DFLineCharacter(args.bytes, args.length, &at);  // the level-of-detail line
  const SInt64 aspectLine = at;
  const std::string aspect = find3DFLineCharacter(args.bytes, args.length, &at);
  // The two numbers are looked for from 14 bytes into the line and no further than its end. On a
  // shorter line both stay 0 and the file is refused below.
  SInt64 cursor = aspectLine + 14;
  const SInt64 lineEnd = aspectLine + SInt64(aspect.size());
  const SInt64 ax = cursor < lineEnd ? readPNMNumber(args.bytes, &cursor, lineEnd, 0) : 0;
  const SInt64 ay = cursor < lineEnd ? readPNMNumber(args.bytes, &cursor, lineEnd, 0) : 0;
  if (total == 0 || ax <= 0 || ay <= 0 || at >= args.length) return false;
  // The size is derived from the amount of data and the aspect. 65536 bytes at 16 bits are 32768
  // pixels; with an aspect of 2 to 1 the width is sqrt(32768 * 2) = 256 and the height 32768 / 256
  // = 128. Since h is rounded down, w * h never exceeds pixels, which keeps the bit reader below
  // inside the file.
  const SInt64 pixels = (args.length - at) * 8 / total;
  const SInt64 w = std::llround(std::sqrt(double(pixels) * double(ax) / double(ay)));
  const SInt64 h = w > 0 ? pixels / w : 0;
  if (w < 1 || h < 1) return false;
  Picture pic{args};
  if (!pic.make(w, h, 32)) return false;
  // Bits from the most significant of each byte on; each channel at the top of its byte.
  SInt64 bit = at * 8;
  auto take = [&](int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i, ++bit) v = v << 1 | ((args.bytes[bit >> 3] >> (7 - (bit & 7))) & 1);
    // A narrow value moves to the top of the byte: 31 in 5 bits becomes 248. A 9-bit value, the
    // widest one digit can ask for, loses its lowest bit.
    return n > 8 ? v >> (n - 8) : v << (8 - n);
  };
  for (SInt64 y = 0; y < h; ++y) {
    UInt8* row = pic.row(y);
    // A channel of width 0 takes no bits from the stream and is written as 0.
    for (SInt64 x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) row[4 * x + c] = UInt8(width[c] ? take(width[c]) : 0);
    if (codecRowCancelled(args, y + 1, h)) return false;
  }
  return pic.finish("3DF", FOUR_CHAR_CODE("3df "));
}

bool readAMBERImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 2) return false;
  const SInt64 offset = loadLE16(args.bytes);
  SInt64 at = 2;
  if (readAMBERHeaderWord(args.bytes, args.length, &at) != "HEADERV=1") return false;
  // Accepts a word with or without a leading '='. Anything but one to nine digits gives 0, which
  // the size test refuses; the limits also keep stoll from throwing on empty or huge text.
  auto number = [&] {
    std::string word = readAMBERHeaderWord(args.bytes, args.length, &at);
    if (!word.empty() && word[0] == '=') word.erase(0, 1);
    return word.find_first_not_of("0123456789") == std::string::npos && !word.empty() && word.size() < 10
               ? SInt64(std::stoll(word))
               : 0;
  };
  // The height comes first in the header. The two calls advance the same position, so their order
  // matters.
  const SInt64 h = number(), w = number();
  // Dividing instead of multiplying w * h * 4 avoids overflow. An offset beyond the file gives a
  // quotient of zero or less and is refused as well.
  if (w < 1 || h < 1 || w > (args.length - offset) / 4 / h) return false;
  auto sample = [&](SInt64 i) {
    float f;
    // The bits are assembled as little-endian and then copied into the float, which works at any
    // alignment and on any byte order.
    const UInt32 bits = loadLE32(args.bytes + offset + 4 * i);
    std::memcpy(&f, &bits, 4);
    return double(f);
  };
  // The start values lie outside the range of finite floats, so the first ordinary sample replaces
  // both. NaN samples fail both comparisons and do not affect the range.
  double lo = 1e300, hi = -1e300;
  for (SInt64 i = 0; i < w * h; ++i) {
    const double v = sample(i);
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  Picture pic{args};
  if (!pic.make(w, h, 8)) return false;
  // The inverted palette belongs with the 255 - level stored below; changing one without the other
  // would turn the picture negative.
  pic.grey(true);
  // The whole range of the samples spans the levels.
  const LevelStretch s{lo, hi};
  for (SInt64 y = 0; y < h; ++y) {
    UInt8* row = pic.row(y);
    for (SInt64 x = 0; x < w; ++x) row[x] = UInt8(255 - s(sample(y * w + x)));
    // The rows report the second half of the progress, from just above 50 up to 100.
    if (codecRowCancelled(args, 50 + (y + 1) * 50 / h, 100)) return false;
  }
  return pic.finish("AMBER", FOUR_CHAR_CODE("ARR "));
}

bool readONCORImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 512) return false;
  const SInt64 type = loadBE16(args.bytes), w = loadBE16(args.bytes + 2), h = loadBE16(args.bytes + 4);
  if (w < 128 || h < 128) return false;
  // Type 1 has one byte a sample, type 0 two bytes, signed and big-endian. The length must match
  // exactly: 256 x 256 of type 0 needs 131072 + 512 = 131584 bytes. This also guarantees that each
  // sample read below exists.
  if (!(type == 1 && args.length == w * h + 512) && !(type == 0 && args.length == w * h * 2 + 512)) return false;
  const UInt8* data = args.bytes + 512;
  auto sample = [&](SInt64 i) { return type == 1 ? double(data[i]) : double(SInt16(loadBE16(data + 2 * i))); };
  // The range of the samples themselves, the first one included.
  double lo = sample(0), hi = lo;
  for (SInt64 i = 1; i < w * h; ++i) {
    lo = std::min(lo, sample(i));
    hi = std::max(hi, sample(i));
  }
  Picture pic{args};
  if (!pic.make(w, h, 8)) return false;
  pic.grey(false);
  // Integer samples are cut, not rounded, so only the highest sample reaches 255.
  const LevelStretch s{lo, hi, false};
  for (SInt64 y = 0; y < h; ++y)
    for (SInt64 x = 0; x < w; ++x) pic.row(y)[x] = s(sample(y * w + x));
  return pic.finish("ONCOR", FOUR_CHAR_CODE("IMAG"));
}

bool readVGHB600Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 26 || std::memcmp(args.bytes, "VGS8", 4) != 0 ||
      loadLE32(args.bytes + 8) != UInt64(args.length))
    return false;
  const SInt64 tags = loadLE16(args.bytes + 24);
  // Offsets are loaded as unsigned 32-bit values, so -1 cannot come from the file and marks a tag
  // not found.
  SInt64 pixels = -1, sizeAt = -1, parameters = -1;
  // The directory has 12-byte entries from byte 26 on, with the tag at 0 and the offset at 8
  // within each. Entries that do not fit in the file are not read, and a repeated tag keeps its
  // last offset.
  for (SInt64 k = 0; k < tags && 26 + 12 * (k + 1) <= args.length; ++k) {
    const UInt8* e = args.bytes + 26 + 12 * k;
    const UInt16 tag = loadLE16(e);
    const SInt64 offset = loadLE32(e + 8);
    if (tag == 1) pixels = offset;
    if (tag == 2) sizeAt = offset;
    if (tag == 0x2000) parameters = offset;
  }
  // The size block is read up to its byte 15, so 16 bytes must fit. For the pixels only the start
  // is checked here; the loop tests each sample.
  if (pixels < 0 || sizeAt < 0 || pixels >= args.length || sizeAt > args.length - 16) return false;
  const SInt64 w = loadLE32(args.bytes + sizeAt + 8), h = loadLE32(args.bytes + sizeAt + 12);
  if (w < 1 || h < 1) return false;
  Picture pic{args};
  if (!pic.make(w, h, 8)) return false;
  pic.grey(true);
  for (SInt64 y = 0; y < h; ++y) {
    UInt8* row = pic.row(y);
    for (SInt64 x = 0; x < w; ++x) {
      const SInt64 at = pixels + 2 * (y * w + x);
      // Keeps bits 4 to 11 of the sample, so 0x0ABC gives 0xAB. A sample past the end of the file
      // counts as level 0, so a short file still gives a whole picture.
      const unsigned level = at <= args.length - 2 ? (loadLE16(args.bytes + at) >> 4) & 0xFF : 0;
      row[x] = UInt8(255 - level);
    }
    if (codecRowCancelled(args, y + 1, h)) return false;
  }
  // The microscope's parameters into the comment, when the block lies inside the file.
  constexpr SInt64 kParameterBytes = 818;
  if (parameters >= 0 && parameters <= args.length - kParameterBytes) {
    const UInt8* p = args.bytes + parameters;
    void** comment = &args.document->bildPtr()->KommentarPtr;
    auto text = [&](SInt64 at, std::size_t limit) {
      const char* s = reinterpret_cast<const char*>(p + at);
      // Stops at a null or at the field's limit, so a field filled to its last byte does not run
      // into the next one.
      return std::string(s, strnlen(s, limit));
    };
    auto value16 = [&](SInt64 at) { return std::to_string(SInt16(loadLE16(p + at))); };
    auto line = [&](const std::string& s) { appendStringToComment(s, true, comment, false); };
    line("InstrumentType: " + text(4, 10));
    line("Operator: " + text(17, 10));
    line("OpMode (0=STEM or 1=TEM): " + value16(37));
    line("Mode Name: " + text(39, 8));
    line("Illumination: " + text(48, 8));
    line("Camera Str255Length name: " + text(56, 8));
    line("Magnication factor: " + std::to_string(SInt32(loadLE32(p + 64))));
    static const char* const kScanLines[17] = {
        "Number pixels in scale: ", "Str255Length of scale marker: ", "Microns, nm, degrees, mrads, pm: ",
        "Rotation (tenths of degrees): ", "Zoom factor 0 to 100 = 1.0 to 3.0: ",
        "ScanSource: 0=off, 1=scan generator, 2=ext 1, 3=ext 2: ", "Post specimem scan coarse DAC 0 to 7: ",
        "Post specimem scan fine DAC 0 to 4095: ", "Post specimem scan rotation tenth of a degree: ",
        "PsScanSource: 0=off, 1=scan generator, 2=ext 1, 3=ext 2: ",
        "EelsScanSource: 0=off, 1=scan generator, 2=ext 1, 3=ext 2: ", "Scan Speed 0=TV, 1=NRTV, 2=FAST, 3=SLOW: ",
        "Scan Format: 0=FULL, 1=REDUCED, 2=LINE, 3=SPOT, 4=USER: ", "Time per pixel: ", "NRTV time constants: ",
        "Pixels per line: ", "Number of lines: "};
    // The labels are matched to consecutive 16-bit values by position: 17 of them from 68 end at
    // 102, where the 32 texts of 21 bytes begin, and those end at 774. Adding or moving a label
    // shifts the values after it.
    for (int k = 0; k < 17; ++k) line(kScanLines[k] + value16(68 + 2 * k));
    for (int k = 0; k < 32; ++k) line(text(102 + 21 * k, 21));
    line("Detector name: " + text(774, 16));
    static const char* const kDetectorLines[10] = {"PM gain: ",  "PM offset: ", "PM count: ",
                                                   "Secondary electron detector: ", "X shift: ", "Y shift: ",
                                                   "Z shift: ", "X tilt: ", "T tilt: ", "Screen: "};
    for (int k = 0; k < 10; ++k) line(kDetectorLines[k] + value16(790 + 2 * k));
    line("X beam tilt: " + value16(814));
    line("Y beam tilt: " + value16(816));
  }
  return pic.finish("VG HB600", FOUR_CHAR_CODE("VGS8"));
}

bool readSBIGImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  void** comment = &args.document->bildPtr()->KommentarPtr;
  const bool headed = args.length >= 3 && std::memcmp(args.bytes, "ST-", 3) == 0;
  if (!headed) {
    // Without a header the exact length is the only test: 165 rows of 192 bytes are 31680, and
    // another 192 bytes follow.
    if (args.length != 31872) return false;
    Picture pic{args};
    if (!pic.make(192, 165, 8)) return false;
    pic.grey(false);
    for (SInt64 y = 0; y < 165; ++y) std::memcpy(pic.row(y), args.bytes + y * 192, 192);
    // The byte after the pixels is the length of the text behind it. It can say up to 255 while
    // only 191 bytes remain, hence the limit.
    const SInt64 n = std::min<SInt64>(args.bytes[31680], args.length - 31681);
    appendBytesToComment(args.bytes + 31681, n, false, comment, false);
    return pic.finish("ST-X", FOUR_CHAR_CODE("ST-X"));
  }
  SInt64 at = 3;
  auto upper = [](std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  // Each header line ends in LF CR: a line ended otherwise is no header the camera wrote.
  bool headerWhole = true;
  const auto nextLine = [&] {
    std::string line = readSBIGHeaderLine(args.bytes, args.length, &at);
    // The line reader has already stepped over the LF and its neighbour, so the neighbour is at at
    // - 1. The failure is only noted here and acted on once END has been found.
    if (at - 1 < args.length && args.bytes[at - 1] != '\r') headerWhole = false;
    return line;
  };
  // A size line is its keyword, "=" and digits (blanks around them): any other byte in it
  // leaves the size unknown (-1).
  const auto sizeOf = [](const std::string& line, std::size_t keyword) -> SInt64 {
    std::size_t i = line.find_first_not_of(' ', keyword);
    if (i == std::string::npos || line[i] != '=') return -1;
    // In "Height = 165" this finds the 1, and the trailing blanks and CR are left out by end. With
    // nothing after the '=' there is no size.
    i = line.find_first_not_of(' ', i + 1);
    const std::size_t end = line.find_last_not_of(" \r");
    if (i == std::string::npos || end < i) return -1;
    for (std::size_t k = i; k <= end; ++k)
      if (!std::isdigit(static_cast<unsigned char>(line[k]))) return -1;
    return parseFirstNumber(line.substr(i));
  };
  // This first call also consumes the rest of the line that began with "ST-"; that line is not
  // among those kept for the comment.
  const bool compressed = upper(nextLine()).find("COMPRESSED") != std::string::npos;
  SInt64 w = 0, h = 0;
  std::vector<std::string> lines;
  for (;;) {
    if (at >= args.length) return false;
    const std::string line = nextLine();
    const std::string u = upper(line);
    if (u.rfind("END", 0) == 0) break;
    lines.push_back(line);
    if (u.rfind("HEIGHT", 0) == 0) h = sizeOf(line, 6);
    if (u.rfind("WIDTH", 0) == 0) w = sizeOf(line, 5);
  }
  if (!headerWhole) return false;
  constexpr SInt64 kData = 2048;
  // Checked before the sample buffer is allocated, since Picture::make runs only after decoding. A
  // missing size (0) or an unreadable one (-1) is refused without a report.
  if (w < 1 || h < 1 || !layerFitsDataBudget(w, h, 8, args.length)) {
    if (w > 0 && h > 0) reportPictureSizeRefused(args.context, args.fileName, w, h, args.alertKind);
    return false;
  }
  // The samples, row by row; what the data does not hold stays 0.
  std::vector<SInt16> samples(std::size_t(w * h), 0);
  // The data begin at a fixed offset, wherever the header text ended.
  SInt64 p = kData;
  auto sample16 = [&](SInt64 q) { return q <= args.length - 2 ? SInt16(loadLE16(args.bytes + q)) : SInt16(0); };
  SInt64 rowsRead = 0;
  for (; rowsRead < h && p < args.length; ++rowsRead) {
    SInt16* row = samples.data() + rowsRead * w;
    if (!compressed) {
      for (SInt64 x = 0; x < w; ++x) row[x] = sample16(p + 2 * x);
      p += 2 * w;
      continue;
    }
    if (p > args.length - 2) break;
    const SInt64 length = loadLE16(args.bytes + p), start = p + 2;
    // The next row's position is set from the stored length before decoding, so a badly coded row
    // cannot shift the rows after it.
    p = start + length;
    // A row whose length equals its raw size is stored as plain 16-bit samples.
    if (length == 2 * w) {
      for (SInt64 x = 0; x < w; ++x) row[x] = sample16(start + 2 * x);
      continue;
    }
    SInt64 q = start;
    const SInt64 end = std::min(p, args.length);
    if (q + 2 > end) continue;
    // Otherwise the row starts with a full sample and goes on with signed byte differences; 0x80
    // announces another full sample. 1000 followed by the bytes 05, FE, 80, D0, 07 gives 1000,
    // 1005, 1003, 2000. If the bytes run out early, the rest of the row stays 0.
    SInt16 v = sample16(q);
    q += 2;
    row[0] = v;
    for (SInt64 x = 1; x < w && q < end; ++x) {
      const UInt8 b = args.bytes[q++];
      if (b == 0x80) {
        if (q + 2 > end) break;
        v = sample16(q);
        q += 2;
      } else {
        v = SInt16(v + (b < 128 ? b : int(b) - 256));
      }
      row[x] = v;
    }
  }
  // Rows the data end before, or a last row that goes past them: the file is cut short.
  // The part that arrived is shown and the load marked damaged.
  if (rowsRead < h || p > args.length) reportIncompleteImageData(args.fileName);
  double lo = 32000, hi = -32000;
  for (SInt16 v : samples) {
    lo = std::min<double>(lo, v);
    hi = std::max<double>(hi, v);
  }
  Picture pic{args};
  if (!pic.make(w, h, 8)) return false;
  pic.grey(false);
  // Added only after make has succeeded, so a refused picture leaves the comment untouched.
  for (const std::string& line : lines) appendStringToComment(line, true, comment, false);
  const LevelStretch s{lo, hi, false};
  for (SInt64 y = 0; y < h; ++y) {
    for (SInt64 x = 0; x < w; ++x) pic.row(y)[x] = s(samples[std::size_t(y * w + x)]);
    if (codecRowCancelled(args, y + 1, h)) return false;
  }
  return pic.finish("ST-X", FOUR_CHAR_CODE("ST-X"));
}

bool readMeteosat5Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 13) return false;
  const SInt64 lines = loadLE16(args.bytes + 1), h = loadLE32(args.bytes + 3), w = loadLE32(args.bytes + 7);
  if (args.bytes[0] > 3 || lines < 1 || lines > 1024 || h < 17 || h > 4096 || w < 17 || w > 4096) return false;
  // The pixels start at byte 256 in both cases; with the longer length the last 256 bytes are not
  // read.
  if (args.length != w * h + 256 && args.length != w * h + 512) return false;
  Picture pic{args};
  if (!pic.make(w, h, 8)) return false;
  pic.grey(false);
  for (SInt64 y = 0; y < h; ++y) std::memcpy(pic.row(y), args.bytes + 256 + y * w, std::size_t(w));
  return pic.finish("Meteosat5", FOUR_CHAR_CODE("METO"));
}

bool readNIFImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 1) return false;
  SInt64 w = 0, h = 0;
  // The picture uses 1 + 484 * 466 = 225545 of the 239581 bytes, and in the other case 1 + 476 *
  // 546 = 259897 of 276081. The copies therefore stay inside the file, and the remainder is left
  // unread.
  if (args.length == 239581 && args.bytes[0] == '<') w = 484, h = 466;
  if (args.length == 276081 && args.bytes[0] == '2') w = 476, h = 546;
  if (w == 0) return false;
  Picture pic{args};
  if (!pic.make(w, h, 8)) return false;
  pic.grey(false);
  for (SInt64 y = 0; y < h; ++y) std::memcpy(pic.row(y), args.bytes + 1 + y * w, std::size_t(w));
  return pic.finish("NIF", FOUR_CHAR_CODE("NIF "));
}

bool readNISTPCTImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || getUpperCaseExtension(args.fileName) != "PCT") return false;
  T_BildRecS* rec = args.document->bildPtr();
  ODGWorld* world = nullptr;
  SInt64 density = 0;
  // The raster reader hands over a complete world, so Picture::make is not used.
  if (readNISTIHeadRaster(args.bytes, args.length, &world, rec->Palette, &density, args.length) != 0 || !world)
    return false;
  startLoadTiming(args.document);
  // The old world is released only now that the new one exists, so a file that fails to decode
  // leaves it in place. From the next line on the record holds the new world.
  disposeODGWorld(&rec->BildODGWorldPtr);
  rec->BildODGWorldPtr = world;
  rec->BitsProPixel = 8;
  setImageDimensions(args.document, world->width, world->height);
  rec->Xdpi = rec->Ydpi = double(density);
  codecSetFormat(args.document, "NIST PCT", FOUR_CHAR_CODE(".PCT"));
  commitODGWorldToCurrentLayer(args.document, false, false);
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
