#include "Backend/Formats/Minor/Unix/XBMCodec.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt32 kXBMConversionNote = 3;
constexpr int kXBMBitReversal = 130;

/// A bounded reader of the source text.
struct XBMText {
  const UInt8* b;
  SInt64 length;
  SInt64 at = 0;
  bool startsWith(const char* s) const {
    const SInt64 n = SInt64(std::strlen(s));
    return at + n <= length && std::memcmp(b + at, s, std::size_t(n)) == 0;
  }
  /// Moves past the next occurrence of c; false (at the end) when there is none.
  bool movePast(UInt8 c) {
    while (at < length && b[at] != c) ++at;
    if (at >= length) return false;
    ++at;
    return true;
  }
  void skipBlanks() {
    while (at < length && b[at] == ' ') ++at;
  }
  /// Whether the bits' closing brace comes next, past blanks, commas and comments.
  bool atClosingBrace() {
    while (at < length) {
      if (startsWith("/*")) {
        at += 2;
        while (at < length && !startsWith("*/")) ++at;
        at += 2;
        continue;
      }
      const UInt8 c = b[at];
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ',') return c == '}';
      ++at;
    }
    return false;
  }
  /// Decimal digits; 0 without any, and numbers beyond 2^31 held there.
  SInt64 number() {
    SInt64 v = 0;
    while (at < length && b[at] >= '0' && b[at] <= '9') {
      v = v * 10 + (b[at++] - '0');
      if (v > 0x7FFFFFFF) v = 0x7FFFFFFF + 1ll;
    }
    return v;
  }
};

int xbmHexValue(UInt8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// The next "0x" value from t, past comments: one byte (one or two digits), or a word's
/// two bytes (three or four, or any value of an array of shorts) with the first pixels in
/// the low byte (the last two digits). Answers the bytes found, 0 at the end, -1 for a
/// "0x" of no digits or of more than four: the values after it cannot be placed.
int nextXBMValue(XBMText& t, bool words, UInt8 out[2]) {
  while (t.at + 2 < t.length) {
    const SInt64 p = t.at;
    if (t.startsWith("/*")) {
      t.at += 2;
      while (t.at < t.length && !t.startsWith("*/")) ++t.at;
      t.at += 2;
      continue;
    }
    if (t.b[p] == '0' && (t.b[p + 1] == 'x' || t.b[p + 1] == 'X')) {
      SInt64 end = p + 2;
      UInt32 v = 0;
      while (end < t.length && end - p - 2 < 5 && xbmHexValue(t.b[end]) >= 0) v = v << 4 | UInt32(xbmHexValue(t.b[end++]));
      const SInt64 digits = end - p - 2;
      t.at = end;
      if (digits == 0 || digits > 4) return -1;
      if (digits <= 2 && !words) {
        out[0] = UInt8(v);
        return 1;
      }
      out[0] = UInt8(v);
      out[1] = UInt8(v >> 8);
      return 2;
    }
    t.at = p + 1;
  }
  t.at = t.length;
  return 0;
}

}  // namespace

void makeHexDigits(UInt32 value, int digits, std::string* out) {
  static const char kDigits[] = "0123456789ABCDEF";
  out->assign("0x");
  for (int i = digits - 1; i >= 0; --i) out->push_back(kDigits[(value >> (4 * i)) & 15]);
}

std::string xbmIdentifier(std::string_view fileName) {
  std::string id;
  if (!fileName.empty() && fileName[0] >= '0' && fileName[0] <= '9') id.push_back('_');
  for (const char c : fileName) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    id.push_back(keep ? c : '_');
  }
  return id;
}

namespace {

/// The header: the text before the bits' opening brace (of the first 4,096 bytes), its
/// comments blanked where they stand so that offsets into it are the file's. *brace is
/// whether the brace came.
std::string xbmHeaderText(const UInt8* bytes, SInt64 length, bool* brace) {
  std::string head(reinterpret_cast<const char*>(bytes), std::size_t(std::min<SInt64>(length, 4096)));
  *brace = false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (head[i] == '{') {
      head.resize(i);
      *brace = true;
      break;
    }
    if (head.compare(i, 2, "/*") != 0) continue;
    const std::size_t close = head.find("*/", i + 2);
    const std::size_t end = close == std::string::npos ? head.size() : close + 2;
    std::fill(head.begin() + std::ptrdiff_t(i), head.begin() + std::ptrdiff_t(end), ' ');
    i = end - 1;
  }
  return head;
}

/// Whether the header from its first "#define" on is the C an XBM file holds: the name's
/// width and height, perhaps a hot spot, and the array of char or short named after
/// them. A header whose words are damaged is no such text.
bool xbmHeaderIsC(const std::string& head, bool brace) {
  const std::size_t start = head.find("#define");
  if (start == std::string::npos || !brace) return false;
  static const std::regex header(
      "(#define[ \\t]+[A-Za-z_][A-Za-z0-9_]*_(width|height|x_hot|y_hot)[ \\t]+[0-9]+[ \\t]*\\r?\\n[ \\t\\r\\n]*)+"
      "(static[ \\t]+)?(const[ \\t]+)?(unsigned[ \\t]+)?(char|short)[ \\t]+[A-Za-z_][A-Za-z0-9_]*_bits"
      "[ \\t]*\\[[ \\t]*\\][ \\t]*=[ \\t\\r\\n]*");
  return std::regex_match(head.begin() + std::ptrdiff_t(start), head.end(), header);
}

}  // namespace

bool readXBMImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 0) return false;
  // The header is read with its comments blanked, so they may stand anywhere in it.
  bool brace = false;
  const std::string head = xbmHeaderText(args.bytes, args.length, &brace);
  XBMText t{reinterpret_cast<const UInt8*>(head.data()), SInt64(head.size())};
  while (t.at < t.length && (t.b[t.at] == ' ' || t.b[t.at] == '\t' || t.b[t.at] == '\r' || t.b[t.at] == '\n')) ++t.at;
  if (!t.startsWith("#define")) return false;
  t.at += 7;
  // "#define", blanks, a name, one blank, the width.
  t.skipBlanks();
  if (!t.movePast(' ')) return false;
  const SInt64 width = t.number();
  // The next "#", up to a blank, blanks, a name, one blank, the height.
  if (!t.movePast('#') || !t.movePast(' ')) return false;
  t.skipBlanks();
  if (!t.movePast(' ')) return false;
  const SInt64 height = t.number();
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  if (!xbmHeaderIsC(head, brace)) {
    refuseDamagedFile(args.context, args.fileName, "its header is not the C text of a bitmap", args.alertKind);
    return false;
  }

  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  assignRGBColor8(&palette[0], 255, 255, 255);
  assignRGBColor8(&palette[1], 0, 0, 0);
  const UInt8* reverse = getPixelReversalTable(kXBMBitReversal);
  const SInt64 rowBytes = (width + 7) / 8;
  // An array of shorts (X10's) holds words, however few digits each is written with.
  static const std::regex shorts("(^|[ \t\r\n])short[ \t]");
  const bool words = std::regex_search(head, shorts);
  t = XBMText{args.bytes, args.length, SInt64(head.size()) + 1};
  bool whole = brace, malformed = false;
  for (SInt64 y = 0; y < height && whole; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    SInt64 x = 0;
    while (x < rowBytes) {
      UInt8 v[2];
      const int n = nextXBMValue(t, words, v);
      if (n <= 0) {
        whole = false;
        malformed = n < 0;
        break;
      }
      // A word's second byte beyond the row is its padding: the next row starts afresh.
      for (int i = 0; i < n && x < rowBytes; ++i) row[x++] = reverse[v[i]];
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  // The values end with the picture: more of them (a slice written twice) or none of
  // the array's end is damage.
  const bool runsOn = whole && !t.atClosingBrace();
  finishMinorWorld(args, "XBM", FOUR_CHAR_CODE("XBM "));
  if (malformed)
    reportDamagedImageData(args.context, args.fileName, "a value of its bits is no hexadecimal number",
                           args.alertKind);
  else if (!whole)
    reportIncompleteImageData(args.fileName);
  else if (runsOn)
    reportDamagedImageData(args.context, args.fileName, "its bits do not end where its picture does",
                           args.alertKind);
  return true;
}

bool writeXBMImage(const CodecWriteArgs& args) {
  if (!args.image || args.width <= 0 || args.height <= 0) return false;
  const std::string& name = args.targetName.empty() ? args.fileName : args.targetName;
  if (args.context) showNumberedNote(*args.context, kXBMConversionNote, name, SInt16(args.alertKind));

  struct Rows {
    UInt8* rows = nullptr;
    SInt64 bytesPerRow = 0;
    ~Rows() { disposeMonochromeRows(&rows); }
  } mono;
  createMonochromeRows(args.image, args.width, args.height, &mono.rows, &mono.bytesPerRow);
  if (!mono.rows) return false;

  const bool x10 = codecOptionInteger(args, "ODSaveOptionXBMVersion", 1) != 2;
  const SInt64 width = args.width, height = args.height;
  const SInt64 rowBytes = (width + 7) / 8;
  const SInt64 perRow = x10 ? (rowBytes + 1) / 2 : rowBytes;
  const int perLine = x10 ? 6 : 12;
  const std::string id = xbmIdentifier(name);
  std::string text;
  text += "#define " + id + "_width " + std::to_string(width) + "\r\n";
  text += "#define " + id + "_height " + std::to_string(height) + "\r\n";
  text += std::string("static ") + (x10 ? "short " : "char ") + id + "_bits[] = {\r\n";
  const UInt8* reverse = getPixelReversalTable(kXBMBitReversal);
  std::string digits;
  SInt64 onLine = 0, left = perRow * height;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* row = mono.rows + y * mono.bytesPerRow;
    for (SInt64 i = 0; i < perRow; ++i) {
      if (onLine == 0) text += "   ";
      if (x10) {
        // The first pixels go in the word's low byte; a row's missing byte is 0.
        const UInt32 low = reverse[row[2 * i]];
        const UInt32 high = 2 * i + 1 < rowBytes ? reverse[row[2 * i + 1]] : 0;
        makeHexDigits(high << 8 | low, 4, &digits);
      } else {
        makeHexDigits(reverse[row[i]], 2, &digits);
      }
      text += digits;
      if (--left > 0) text += ',';
      if (++onLine == perLine) {
        text += "\r\n";
        onLine = 0;
      } else {
        text += ' ';
      }
    }
    if (retroWriteCancelled(args, y, height)) return false;
  }
  text += "};\r\n";
  return codecWriteFile(args, FOUR_CHAR_CODE("XBM "), text.data(), SInt64(text.size()));
}

}  // namespace od
