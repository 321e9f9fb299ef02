// The lexical layer of the plot reader: commands with their parameter ranges, comments,
// PCL escapes (cursor and raster rows), numbers, PE numbers and label text. Every scan
// stops at the state's data length.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <cstring>

#include "Backend/Formats/Document/HPGLReader.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {

namespace {

bool isLetter(UInt8 c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNumberChar(UInt8 c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }
bool isBlank(UInt8 c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Gives the first match at or after the start index, or -1. A negative start counts as 0, and a
// buffer shorter than the text never enters the loop.
SInt64 findText(const UInt8* b, SInt64 n, SInt64 from, const char* text) {
  const SInt64 k = SInt64(std::strlen(text));
  for (SInt64 i = std::max<SInt64>(from, 0); i + k <= n; ++i)
    if (std::memcmp(b + i, text, std::size_t(k)) == 0) return i;
  return -1;
}

/// One raster row of count bytes at the position, unpacked into the row store.
void storeRasterRow(HPGLPlotState& s, const UInt8* b, SInt64 at, SInt64 count) {
  // Counted before any check, so the measuring pass and rows that are dropped below still add to
  // the row total.
  ++s.rasterRows;
  if (s.measuring) return;
  // Without configure-image data a pixel is one bit; otherwise cid[3] gives the depth, and a depth
  // outside the listed ones drops the row.
  const UInt16 red = s.cidGiven ? s.cid[3] : 1;
  if (red != 1 && red != 2 && red != 4 && red != 8 && red != 32) return;
  // Full-colour data (8 bits for each primary) is stored as 24-bit rows.
  const bool rgb = s.cidGiven && red == 8 && s.cid[4] == 8 && s.cid[5] == 8;
  const SInt64 depth = rgb ? 24 : red;
  if (s.rasterWidth <= 0 || s.rasterWidth > 65535) return;
  const SInt64 rowBytes = computePackedRowBytes(depth, s.rasterWidth);
  // The first stored row fixes the row length. A later row of another length is dropped, so the
  // store stays a plain array of equal rows.
  if (s.rasterRowBytes != 0 && s.rasterRowBytes != rowBytes) return;
  if (SInt64(s.rasterData.size()) + rowBytes > kHPGLMaxRasterBytes) return;  // dropped
  s.rasterRowBytes = rowBytes;
  const std::size_t start = s.rasterData.size();
  // The zero fill matters: a row whose data runs short keeps zero bytes up to its full length.
  s.rasterData.resize(start + std::size_t(rowBytes), 0);
  UInt8* row = s.rasterData.data() + start;
  // PackBits runs: a control byte of 128 or more repeats the next byte 257 - c times (254 gives 3
  // copies), and a smaller one copies c + 1 literal bytes (2 gives 3). Both input and output are
  // bounded, so a damaged run cannot leave the row or the data.
  if (s.compression == 2) {
    SInt64 out = 0, in = at;
    const SInt64 end = at + count;
    while (in < end && out < rowBytes) {
      const UInt8 c = b[in++];
      if (c >= 128) {
        if (in >= end) break;
        const UInt8 v = b[in++];
        for (int k = 0; k < 257 - c && out < rowBytes; ++k) row[out++] = v;
      } else {
        for (int k = 0; k <= c && in < end; ++k, ++in)
          if (out < rowBytes) row[out++] = b[in];
      }
    }
  } else if (s.compression == 0) {
    std::memcpy(row, b + at, std::size_t(std::min(count, rowBytes)));
  }
  // Other compressions keep the row blank.
}

/// A PCL escape whose ESC stands at the position; returns where it ends.
SInt64 readPCLEscape(HPGLPlotState& s, ODDocumentData* document, const UInt8* b, SInt64 at) {
  const SInt64 n = s.dataLength;
  ++at;  // ESC
  if (at >= n) return n;
  const UInt8 p = b[at++];
  if (p == '.') {  // device control, up to ":" or the text "IN"
    for (; at < n; ++at) {
      if (b[at] == ':') return at + 1;
      if (b[at] == 'I' && at + 1 < n && b[at + 1] == 'N') return at;
    }
    return n;
  }
  if (p < '!' || p > '/') {
    // The test against 0 is needed because strchr also finds the string's closing NUL.
    if (std::strchr("HIMNPST", p) && p != 0) {
      for (; at < n; ++at)
        if (b[at] == ':') return at + 1;
      return n;
    }
    return at;
  }
  UInt8 group = 0;
  // The group letter is optional; without it the number follows the parameter byte directly and
  // group stays 0.
  if (at < n && !isNumberChar(b[at]) && b[at] >= '`' && b[at] <= '~') group = b[at++];
  // Each round takes one number and its terminator. A lower-case terminator keeps the sequence
  // open with the same prefix, an upper-case one ends it: "*b2m5W" sets compression 2 and then
  // stores a row from the next 5 bytes.
  while (at < n) {
    const SInt64 valueStart = at;
    while (at < n && isNumberChar(b[at])) ++at;
    const std::string text(reinterpret_cast<const char*>(b + valueStart), std::size_t(at - valueStart));
    const double value = text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined.
    const SInt64 integer = std::isfinite(value) ? SInt64(std::clamp(value, -1e12, 1e12)) : 0;
    if (at >= n) return n;
    const UInt8 t = b[at++];
    const UInt8 upper = (t >= '`' && t <= '~') ? UInt8(t - 32) : t;
    const bool more = t >= '`' && t <= '~';
    // The byte is handed back, since it may already belong to the next command or escape.
    if (!(t >= '@' && t <= '^') && !more) return at - 1;  // not a terminator
    // Bytes that follow a data-carrying terminator, bounded by the data.
    const SInt64 count = std::clamp<SInt64>(integer, 0, n - at);
    if (p == '&' && group == 'a' && upper == 'H') {
      // The value counts 1/720 inch: 360 at a resolution of 300 becomes 150.
      s.pclX = SInt64(std::llround(s.options.resolution * value / 720.0));
    } else if (p == '*' && group == 'b') {
      if (upper == 'M') s.compression = SInt32(std::clamp<SInt64>(integer, -1, 1000));
      else if (upper == 'V') at += count;
      else if (upper == 'W') {
        storeRasterRow(s, b, at, count);
        // The row's bytes are binary and must be stepped over whether or not the row was stored,
        // or they would be read as commands.
        at += count;
      } else if (upper == 'Y' && s.rasterResolution > 0) {
        // Raster rows become output units: 36 rows at 72 per inch with a resolution of 300 give
        // 150. A raster resolution of 0 leaves the position alone.
        s.pclY = SInt64(std::llround(std::clamp(value * s.options.resolution / s.rasterResolution, -1e9, 1e9)));
      }
    } else if (p == '*' && group == 'r') {
      if (upper == 'S') s.rasterWidth = std::clamp<SInt64>(integer, 0, 1 << 20);
      else if (upper == 'T') s.rasterHeight = std::clamp<SInt64>(integer, 0, 1 << 20);
      else if (upper == 'C') finishHPGLRaster(s, document);
    } else if (p == '*' && group == 't') {
      if (upper == 'R') s.rasterResolution = std::clamp(value, 0.0, 1e6);
      else if (upper == 'H') s.destinationWidth = integer;
      else if (upper == 'V') s.destinationHeight = integer;
    } else if (p == '*' && group == 'v' && upper == 'W') {
      for (SInt64 i = 0; i < 6 && i < count; ++i) s.cid[i] = b[at + i];
      // Only a complete set of six bytes counts; with fewer, rows fall back to one bit per pixel.
      s.cidGiven = count >= 6;
      at += count;
    }
    if (!more) return at;
  }
  return n;
}

/// Passes over separators, comments, job-control lines and escapes in front of a command.
SInt64 skipToCommand(HPGLPlotState& s, ODDocumentData* document, const UInt8* b, SInt64 at) {
  const SInt64 n = s.dataLength;
  while (at < n) {
    const UInt8 c = b[at];
    // Stops on the line feed itself, which the next round passes over as a separator.
    if (c == '@') {  // a comment (and @PJL lines) through the line feed
      while (at < n && b[at] != '\n') ++at;
      continue;
    }
    if (c == 27) {
      at = readPCLEscape(s, document, b, at);
      continue;
    }
    if (isLetter(c)) {
      // These words count as job control only right after a zero byte; elsewhere their letters
      // start an ordinary command. The test for a position above 0 guards the look back.
      if (at + 3 <= n && (std::memcmp(b + at, "SET", 3) == 0 || std::memcmp(b + at, "PJL", 3) == 0) && at > 0 &&
          b[at - 1] == 0) {
        while (at < n && b[at] != '\r' && b[at] != '\n') ++at;
        continue;
      }
      return at;
    }
    ++at;  // blanks, CR, LF, quotes, "-", semicolons and anything else that is no command
  }
  return n;
}

}  // namespace

void readNextHPGLCommand(HPGLPlotState& s, ODDocumentData* document, const UInt8* b, SInt64* position) {
  const SInt64 n = s.dataLength;
  // Stays 0 when the data runs out, which is how the caller can tell that no command was found.
  s.mnemonic = 0;
  SInt64 at = std::clamp<SInt64>(*position, 0, n);
  s.parameterStart = s.parameterEnd = at;
  // Only the very start of the data gets this treatment: one leading byte is dropped, or a whole
  // BEGMF block through its ENDMF. Without an ENDMF nothing is left to read.
  if (at == 0 && n > 0) {
    if (b[0] == 3 || b[0] == ' ' || b[0] == '-') {
      at = 1;
    } else if (n >= 5 && std::memcmp(b, "BEGMF", 5) == 0) {
      const SInt64 end = findText(b, n, 5, "ENDMF");
      at = end < 0 ? n : end + 5;
    }
  }
  UInt8 first = 0;
  for (;;) {
    at = skipToCommand(s, document, b, at);
    if (at + 2 > n) {
      *position = n;
      s.parameterStart = s.parameterEnd = n;
      return;
    }
    // The second letter may follow line ends or blanks; a lone letter is passed over.
    first = b[at++];
    while (at < n && (b[at] == '\r' || b[at] == '\n' || b[at] == ' ')) ++at;
    // Anything but a letter here discards the first one and resumes the search, so in "S;PA" the S
    // is dropped and PA is found.
    if (at < n && isLetter(b[at])) break;
  }
  const UInt8 second = b[at++];
  // Folding to upper case lets "pa" and "PA" share one mnemonic.
  s.mnemonic = hpglMnemonic(char(std::toupper(first)), char(std::toupper(second)));
  s.parameterStart = at;
  SInt64 end = at;
  switch (s.mnemonic) {
    case hpglMnemonic('P', 'E'):
      // The parameter range is left empty and the position stays on the first encoded byte.
      // Encoded digits may be letters, so the general scan below would cut them off;
      // readHPGLEncodedNumber works with a position of its own instead.
      s.parameterEnd = at;
      *position = at;
      return;
    case hpglMnemonic('D', 'T'):
      // Exactly one byte is the parameter, whatever its value, so it is taken without looking for
      // separators.
      end = std::min(at + 1, n);
      s.parameterEnd = end;
      if (end < n && b[end] == ';') ++end;
      *position = end;
      return;
    case hpglMnemonic('L', 'B'):
      while (end < n && b[end] != s.terminator) ++end;
      // Letters, semicolons and line ends are label text here; only the state's terminator, 3
      // after resetHPGLPenState, closes it. The range excludes that terminator.
      s.parameterEnd = end;
      if (end < n) ++end;  // the terminator
      if (end < n && b[end] == ';') ++end;
      *position = end;
      return;
    case hpglMnemonic('B', 'P'):
    case hpglMnemonic('M', 'G'): {
      bool quoted = false;
      // A semicolon inside double quotes belongs to the text; an unclosed quote runs to the end of
      // the data.
      while (end < n && (quoted || b[end] != ';')) {
        if (b[end] == '"') quoted = !quoted;
        ++end;
      }
      s.parameterEnd = end;
      *position = end < n ? end + 1 : n;
      return;
    }
    case hpglMnemonic('P', 'A'):
      while (end < n && b[end] != ';' && !isLetter(b[end]) && b[end] != 27) ++end;
      // Line ends do not stop this scan, unlike the default one, so a coordinate list may be
      // wrapped over several lines.
      break;
    default:
      while (end < n && b[end] != ';' && !isLetter(b[end]) && b[end] != '\r' && b[end] != '\n' && b[end] != 27) ++end;
      break;
  }
  s.parameterEnd = end;
  // One separator is consumed, with CR LF counting as one. If a letter or ESC stopped the scan,
  // the position stays on it: after "PU10,20PD" the next call starts at PD.
  if (end < n && b[end] == ';') ++end;
  else if (end < n && b[end] == '\r') end += (end + 1 < n && b[end + 1] == '\n') ? 2 : 1;
  else if (end < n && b[end] == '\n') ++end;
  *position = end;
}

void skipHPGLParameterSeparators(HPGLPlotState& s, const UInt8* b) {
  // At most one comma is passed, so a second one, marking an empty parameter, remains.
  if (s.parameterStart < s.parameterEnd && b[s.parameterStart] == ',') ++s.parameterStart;
  while (s.parameterStart < s.parameterEnd && (isBlank(b[s.parameterStart]) || b[s.parameterStart] == ';'))
    ++s.parameterStart;
}

// Each call moves parameterStart to the next number, so repeated calls walk the list: "12.5, -3"
// gives 12.5, then -3, then 0 with gotNumber false. The flag tells that end from a real 0.
double readHPGLNumber(HPGLPlotState& s, const UInt8* b, bool* gotNumber) {
  SInt64 at = s.parameterStart;
  const SInt64 end = std::min(s.parameterEnd, s.dataLength);
  while (at < end && (isBlank(b[at]) || b[at] == ',')) ++at;
  if (at >= end) {
    s.parameterStart = end;
    if (gotNumber) *gotNumber = false;
    return 0;
  }
  if (gotNumber) *gotNumber = true;
  std::string text;
  bool point = false;
  while (at < end && isNumberChar(b[at]) && text.size() < 64) {
    if (b[at] == '.') point = true;
    if (b[at] != '+') text += char(b[at]);
    ++at;
  }
  while (at < end && !isNumberChar(b[at])) ++at;
  s.parameterStart = at;
  // Leftover text without digits reads as 0 but still counts as a number, because gotNumber was
  // set above.
  if (text.empty() || text == "-" || text == ".") return 0;
  double value = point ? std::strtod(text.c_str(), nullptr) : double(std::strtoll(text.c_str(), nullptr, 10));
  if (!std::isfinite(value)) value = 0;
  return std::clamp(value, -1e15, 1e15);
}

// Digits come lowest first, and the last one is marked by its higher byte range. Bit 0 of the sum
// is the sign, the rest the magnitude. With 6 bits, bytes 71 and 194 are digits 8 and 3: 8 + 3 *
// 64 = 200, giving 100; a sum of 201 would give -100. Bytes outside both ranges are skipped.
SInt64 readHPGLEncodedNumber(const UInt8* b, SInt64 length, SInt64* position, bool sevenBit) {
  UInt64 value = 0;
  int shift = 0;
  const int bits = sevenBit ? 5 : 6;
  SInt64 at = *position;
  for (; at < length; ++at) {
    const UInt8 c = b[at];
    UInt64 digit;
    bool last;
    if (sevenBit) {
      if (c >= 63 && c <= 94) digit = c - 63, last = false;
      else if (c >= 95 && c <= 126) digit = c - 95, last = true;
      else continue;
    } else {
      if (c >= 63 && c <= 126) digit = c - 63, last = false;
      else if (c >= 191 && c <= 254) digit = c - 191, last = true;
      else continue;
    }
    // Higher digits are consumed but ignored, as a shift of 64 or more would be undefined.
    if (shift < 60) value |= digit << shift;
    shift += bits;
    if (last) {
      ++at;
      break;
    }
  }
  *position = at;
  const SInt64 half = SInt64(value >> 1);
  return (value & 1) ? -half : half;
}

std::string decodeHPGLLabelText(const HPGLPlotState& s, const UInt8* b) {
  std::string text;
  const SInt64 end = std::min(s.parameterEnd, s.dataLength);
  for (SInt64 i = std::max<SInt64>(s.parameterStart, 0); i < end; ++i) {
    UInt8 c = b[i];
    switch (c) {  // the HP Roman-8 letters that differ from Latin-1
      case 204: c = 228; break;
      case 207: c = 252; break;
      case 216: c = 196; break;
      case 218: c = 214; break;
      case 219: c = 220; break;
      case 222: c = 223; break;
      default: break;
    }
    if (c < 0x80) {
      text += char(c);
    } else {
      // Codes from 128 up become two UTF-8 bytes: 204 maps to 228, written as C3 A4.
      text += char(0xC0 | c >> 6);
      text += char(0x80 | (c & 0x3F));
    }
  }
  return text;
}

void addHPGLPaletteColour(HPGLPlotState& s, ODDocumentData* document, UInt8 red, UInt8 green, UInt8 blue) {
  // Colours keep the order of first appearance, duplicates are ignored, and a full palette of 256
  // takes no more.
  if (!document || s.colourCount >= 256) return;
  T_BildRecS* rec = document->bildPtr();
  for (SInt32 i = 0; i < s.colourCount; ++i)
    if (rgbColorMatches8(rec->Palette[i], red, green, blue)) return;
  assignRGBColor8(&rec->Palette[s.colourCount++], red, green, blue);
}

void resetHPGLPenState(HPGLPlotState& s) {
  s.selectedPen = 1;
  s.lineType = 1;
  s.absolute = true;
  s.terminator = 3;
  s.charWidth = 2.5;
  s.charHeight = 3.5;
  s.labelOrigin = 1;
  s.direction = 0;
  s.font = 277;
}

void resetHPGLPCLState(HPGLPlotState& s) {
  s.cidGiven = false;
  std::fill(std::begin(s.cid), std::end(s.cid), UInt16(0));
  // Neither 0 nor 2, so rows stay blank until an escape selects a compression.
  s.compression = -1;
  s.rasterResolution = 72;
  s.pclX = s.pclY = 0;
  s.rasterRows = 0;
  // Zero lets the next raster's first row set a new row length.
  s.rasterRowBytes = 0;
  s.rasterData.clear();
}

void transformHPGLPair(const HPGLPlotState& s, double* x, double* y) {
  // Scaling comes before the quarter turns, and both products are taken first because x and y are
  // overwritten. At scale 1, one turn takes (10, 5) to (-5, 10).
  const double a = *x * s.scaleX, b = *y * s.scaleY;
  switch (s.options.rotation & 3) {
    case 1: *x = -b, *y = a; break;
    case 2: *x = -a, *y = -b; break;
    case 3: *x = b, *y = -a; break;
    default: *x = a, *y = b; break;
  }
}

}  // namespace od
