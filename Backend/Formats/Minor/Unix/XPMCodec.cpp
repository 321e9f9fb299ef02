/*
 * Reads X pixmaps into the document and writes images out as XPM 3 source. readXPMImage picks the
 * form from the head of the data; decodeXPM then works alike for both, because XPMStrings hands it
 * quoted strings or lines in file order: the values, the colour entries, the rows. Bad values or a
 * broken colour table are refused before a world is made; after that, damage is reported and the
 * load still succeeds unless it is cancelled. writeXPMImage brings the image down to one index
 * byte per pixel and a palette, then builds the whole text in memory before the file is written.
 */
#include "Backend/Formats/Minor/Unix/XPMCodec.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/Unix/X11ColorNames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

constexpr SInt64 kMaxKeyCharacters = 16;
// Also keeps the entry numbers inside int, the type the lookup tables hold.
constexpr SInt64 kMaxColours = SInt64(1) << 20;

/// The strings of a pixmap in order: the quoted strings of a C source, or the lines of
/// an XPM2 file (its "!" comment lines skipped).
struct XPMStrings {
  const UInt8* b;
  // The position only moves forward: each call of next() goes on where the last one stopped.
  SInt64 at, length;
  bool quoted;
  bool next(std::string_view* s) {
    if (quoted) {
      // Text outside the quotes (comments, commas, the declaration) is stepped over.
      while (at < length && b[at] != '"') ++at;
      if (at >= length) return false;
      // Steps over the opening quote. readQuotedString steps over the closing one, so the next
      // search cannot take it for the start of a string.
      ++at;
      return readQuotedString(b, &at, s, length);
    }
    for (;;) {
      if (at >= length) return false;
      const SInt64 start = at;
      while (at < length && b[at] != '\n' && b[at] != '\r') ++at;
      const std::string_view line(reinterpret_cast<const char*>(b + start), std::size_t(at - start));
      while (at < length && (b[at] == '\n' || b[at] == '\r')) ++at;
      // A run of line ends is taken at once, so CR LF counts as one and blank lines never reach
      // decodeXPM. For "! XPM2\n2 1 2 1" read from position 6, the first line is the empty rest of
      // the header and the first string returned is "2 1 2 1".
      if (line.empty() || line.front() == '!') continue;
      *s = line;
      return true;
    }
  }
};

// The views point into the text behind s and are good only as long as that text is.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Takes digits only: a sign, a letter or an empty word gives -1, which the range checks in
// decodeXPM refuse.
SInt64 wordNumber(std::string_view w) {
  SInt64 v = 0;
  if (w.empty()) return -1;
  for (const char c : w) {
    if (c < '0' || c > '9') return -1;
    // Capped at each digit, so v * 10 stays far inside 64 bits however long the number is.
    v = std::min<SInt64>(v * 10 + (c - '0'), 0x7FFFFFFF);
  }
  return v;
}

std::string upper(std::string_view s) {
  std::string u(s);
  // toupper is defined for unsigned char values, while a plain char above 127 may be negative.
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool isContext(std::string_view w) { return w == "c" || w == "m" || w == "s" || w == "g" || w == "g4"; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Entry {
  UInt8 rgb[3] = {0, 0, 0};
  // Set by the colour None or by the symbolic name bg; with the latter the entry keeps its colour
  // values too.
  bool transparent = false;
  std::string unknownColour;  // the colour given, when it names no colour
  bool noColour = false;      // the entry gives no value in any context
};

/// A colour entry's string after its key: its contexts (c, g, g4, m, s) and their values.
/// xpm2 lets a colour stand with no context before it, as XPM2 files may give it; in
/// XPM 3 such a colour is no value.
Entry parseEntry(std::string_view colourText, SInt64 index, bool xpm2) {
  const std::vector<std::string_view> w = words(colourText);
  std::string values[5];  // c, g, g4, m, s
  // The context that the words now belong to, as an index into values; -1 until one is seen.
  int current = -1;
  for (std::string_view word : w) {
    if (isContext(word)) {
      current = word == "c" ? 0 : word == "g" ? 1 : word == "g4" ? 2 : word == "m" ? 3 : 4;
      // A context given twice keeps its last value only.
      values[current].clear();
      continue;
    }
    // XPM2 files may give a colour with no context before it.
    if (xpm2 && current < 0 && word.front() == '#') current = 0;
    // Words before the first context are dropped, so an XPM 3 entry of just "red" leaves all five
    // values empty and ends up with noColour set.
    if (current < 0) continue;
    // Names of several words are joined again with a single space, however many the file has
    // between them.
    if (!values[current].empty()) values[current] += ' ';
    values[current] += word;
  }
  Entry e;
  // An entry without a colour of its own shows the grey of its number; one with no
  // value at all (its line lost its key, or its contexts) is damage.
  e.rgb[0] = e.rgb[1] = e.rgb[2] = UInt8(index);
  // A symbolic name alone counts as a value here, though it is not used as a colour below.
  e.noColour = std::all_of(std::begin(values), std::end(values), [](const std::string& v) { return v.empty(); });
  if (upper(values[4]) == "BG") e.transparent = true;
  // The first filled context in the order c, g, g4, m gives the colour, whatever their order in
  // the file: "m white c #040506" shows 4, 5, 6.
  const std::string* colour = nullptr;
  for (int k = 0; k < 4 && !colour; ++k)
    if (!values[k].empty()) colour = &values[k];
  if (!colour) return e;
  const std::string name = upper(*colour);
  if (name == "NONE") {
    e.transparent = true;
    e.rgb[0] = e.rgb[1] = e.rgb[2] = 0;
    return e;
  }
  if (name.front() == '#') {
    const std::string_view digits = std::string_view(name).substr(1);
    const std::size_t per = digits.size() / 3;
    // Set ahead of the checks so that the early returns below leave the colour marked as unknown;
    // cleared once all three components are read.
    e.unknownColour = *colour;
    if (per == 0 || per > 8 || digits.size() % 3) return e;
    // For "#FFFF80000000" per is 4: the components FFFF, 8000 and 0000 are shifted right by 8 bits
    // and give 255, 128 and 0. For "#fff" per is 1 and each F times 17 gives 255.
    for (int c = 0; c < 3; ++c) {
      UInt64 v = 0;
      for (std::size_t i = 0; i < per; ++i) {
        const int d = hexValue(digits[c * per + i]);
        if (d < 0) return e;
        v = v << 4 | UInt64(d);
      }
      // Components of more than two digits keep their top eight bits; one digit repeats.
      e.rgb[c] = per == 1 ? UInt8(v * 17) : UInt8(v >> (4 * per - 8));
    }
    e.unknownColour.clear();
    return e;
  }
  // A lookup that fails leaves the three bytes alone, so the grey set above stays.
  if (lookupX11ColorName(name, &e.rgb[0], &e.rgb[1], &e.rgb[2])) return e;
  // A name not found with its spaces is tried again as one word, LIGHT BLUE as LIGHTBLUE.
  std::string runTogether = name;
  std::erase(runTogether, ' ');
  if (!lookupX11ColorName(runTogether, &e.rgb[0], &e.rgb[1], &e.rgb[2])) e.unknownColour = *colour;
  return e;
}

}  // namespace

std::string xpmArrayName(std::string_view fileName) {
  std::string name(fileName);
  const std::size_t slash = name.find_last_of('/');
  // The folders go first, so that a dot in a folder's name is not taken for the start of the
  // extension.
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::size_t dot = name.find_last_of('.');
  // A dot in first place is no extension's: ".xpm" keeps its letters and gives "_xpm".
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  // An empty name becomes "_", so the result is never empty.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) name.insert(name.begin(), '_');
  return name;
}

namespace {

/// The values, colours and rows of either form into the document.
bool decodeXPM(const CodecReadArgs& args, XPMStrings strings) {
  const SInt64 length = args.length;
  std::string_view s;
  if (!strings.next(&s)) return false;
  const std::vector<std::string_view> values = words(s);
  // Words after the fourth, such as the coordinates of a hot spot, are not read.
  if (values.size() < 4) return false;
  const SInt64 width = wordNumber(values[0]), height = wordNumber(values[1]);
  const SInt64 colours = wordNumber(values[2]), cpp = wordNumber(values[3]);
  // The -1 of wordNumber fails here as well. From here on cpp is at least 1, so the row length can
  // be divided by it.
  if (width < 1 || height < 1 || colours < 1 || colours > kMaxColours || cpp < 1 || cpp > kMaxKeyCharacters)
    return false;
  // Each colour takes a string of at least its key: more colours than the data could
  // hold are not a pixmap.
  if (colours > length / (cpp + 2)) return false;

  std::vector<Entry> entries(static_cast<std::size_t>(colours));
  // From key to entry number, with -1 for a key not defined: direct tables for keys of one and two
  // bytes, a map for longer ones.
  std::vector<int> byByte(cpp == 1 ? 256 : 0, -1);
  std::vector<int> byPair(cpp == 2 ? 65536 : 0, -1);
  // The keys are views into args.bytes, which must stay in place until the last row is looked up.
  std::unordered_map<std::string_view, int> byKey;
  bool anyTransparent = false;
  std::string unknownColour;  // the first colour that names no colour
  SInt64 entryWithoutColour = -1;
  for (SInt64 i = 0; i < colours; ++i) {
    if (!strings.next(&s) || SInt64(s.size()) < cpp) return false;
    // The key is cut off by length before the rest is split into words, so a space can be a key:
    // in "  c #FFFFFF" the first character is the key.
    const std::string_view key = s.substr(0, std::size_t(cpp));
    entries[std::size_t(i)] = parseEntry(s.substr(std::size_t(cpp)), i, !strings.quoted);
    if (unknownColour.empty()) unknownColour = entries[std::size_t(i)].unknownColour;
    if (entryWithoutColour < 0 && entries[std::size_t(i)].noColour) entryWithoutColour = i;
    anyTransparent = anyTransparent || entries[std::size_t(i)].transparent;
    if (cpp == 1) {
      int& slot = byByte[static_cast<UInt8>(key[0])];
      // The first definition of a key wins; emplace in the map below keeps to the same rule.
      if (slot < 0) slot = int(i);
    } else if (cpp == 2) {
      // The key "ab" is 0x61 and 0x62 and gives slot 24930. The casts keep bytes above 127 from
      // making the index negative.
      int& slot = byPair[static_cast<UInt8>(key[0]) << 8 | static_cast<UInt8>(key[1])];
      if (slot < 0) slot = int(i);
    } else {
      byKey.emplace(key, int(i));
    }
  }

  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  bool whole = true, undefinedKey = false;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    if (!strings.next(&s)) {
      // The rows read so far are kept, and the load is reported as incomplete instead of refused.
      whole = false;
      break;
    }
    // Only whole keys count: with cpp 2, five characters give two pixels. Characters beyond the
    // width are ignored.
    const SInt64 arrived = std::min<SInt64>(width, SInt64(s.size()) / cpp);
    whole = whole && arrived == width;
    for (SInt64 x = 0; x < arrived; ++x) {
      const std::string_view key = s.substr(std::size_t(x * cpp), std::size_t(cpp));
      int found = -1;
      if (cpp == 1) {
        found = byByte[static_cast<UInt8>(key[0])];
      } else if (cpp == 2) {
        found = byPair[static_cast<UInt8>(key[0]) << 8 | static_cast<UInt8>(key[1])];
      } else {
        const auto it = byKey.find(key);
        if (it != byKey.end()) found = it->second;
      }
      // Four bytes a pixel in the order alpha, red, green, blue; alpha 0 is transparent.
      UInt8* p = row + 4 * x;
      // A key no colour defines shows black, and the file is damaged.
      if (found < 0) {
        p[0] = 255, p[1] = p[2] = p[3] = 0;
        undefinedKey = true;
        continue;
      }
      const Entry& e = entries[std::size_t(found)];
      p[0] = e.transparent ? 0 : 255;
      p[1] = e.rgb[0], p[2] = e.rgb[1], p[3] = e.rgb[2];
    }
    // The rest of a short row becomes opaque black, as a pixel with an undefined key does.
    for (SInt64 x = arrived; x < width; ++x) row[4 * x] = 255, row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 0;
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorldWithAlpha(args, "XPM", FOUR_CHAR_CODE("XPM "), anyTransparent);
  // One report at most: missing pixels come before an undefined key, and that before the troubles
  // of the colour table. The picture is kept in each case.
  if (!whole) {
    reportIncompleteImageData(args.fileName);
  } else if (undefinedKey) {
    reportDamagedImageData(args.context, args.fileName, "a pixel names a colour its table does not define",
                           args.alertKind);
  } else if (entryWithoutColour >= 0) {
    reportDamagedImageData(args.context, args.fileName,
                           "its colour entry " + std::to_string(entryWithoutColour + 1) + " gives no colour",
                           args.alertKind);
  } else if (!unknownColour.empty()) {
    // Its pixels would show the grey of the entry's number, not the colour meant.
    reportDamagedImageData(args.context, args.fileName, "its colour \"" + unknownColour + "\" is no colour Ordalith knows",
                           args.alertKind);
  }
  return true;
}

}  // namespace

// Without a closing quote the string runs to the end of the data and the call still succeeds; the
// cursor then stands at length, so the next call gives false. The string is a view into bytes, not
// a copy.
bool readQuotedString(const UInt8* bytes, SInt64* cursor, std::string_view* string, SInt64 length) {
  if (*cursor < 0 || *cursor >= length) return false;
  const SInt64 start = *cursor;
  SInt64 at = start;
  while (at < length && bytes[at] != '"') ++at;
  *string = std::string_view(reinterpret_cast<const char*>(bytes + start), std::size_t(at - start));
  *cursor = at < length ? at + 1 : at;
  return true;
}

bool readXPM2Image(const CodecReadArgs& args, SInt64 cursor) {
  if (!args.document || !args.bytes) return false;
  return decodeXPM(args, XPMStrings{args.bytes, cursor, args.length, false});
}

bool readXPMImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !b || length < 6) return false;
  // The XPM 3 marker has to open the data, unless the extension is XPM: then it may stand anywhere
  // in these first 4096 bytes, after a comment for instance.
  const std::string_view head(reinterpret_cast<const char*>(b), std::size_t(std::min<SInt64>(length, 4096)));
  if (head.substr(0, 6) == "! XPM2") return readXPM2Image(args, 6);
  const bool xpm3 = head.substr(0, 6) == "/* XPM" ||
                    (minorExtension(args) == "XPM" && head.find("/* XPM") != std::string_view::npos);
  if (!xpm3) return false;
  // Starts at 0 rather than at the marker, as next() passes over what stands before the first
  // quote.
  return decodeXPM(args, XPMStrings{b, 0, length, true});
}

namespace {

// Lets a unique_ptr release the converted context on every way out of writeXPMImage.
struct ContextFree {
  void operator()(CGContextRef c) const { CGContextRelease(c); }
};

void appendLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

}  // namespace

std::string makeHexByte(UInt8 v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // The braces make a string of these two characters: 0xA5 gives "A5".
  return {kDigits[v >> 4], kDigits[v & 15]};
}

bool writeXPMImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  if (!args.image || width < 1 || height < 1 || SInt64(CGBitmapContextGetWidth(args.image)) < width ||
      SInt64(CGBitmapContextGetHeight(args.image)) < height)
    return false;
  // One byte a pixel with the rows packed at width, whichever branch below fills it.
  std::vector<UInt8> indices(static_cast<std::size_t>(width * height));
  UInt8 palette[768] = {};
  // -1 equals no index, so no entry is written as None.
  SInt32 transparent = -1;
  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  // A palette's key is its slot; a truecolour picture's is its colour.
  const bool indexedKey = rec && rec->TransparentAktiv && rec->BitsProPixel <= 8 && rec->TransparentIndex >= 0 &&
                          rec->TransparentIndex < 256;
  const bool paletteTransparency = indexedKey || (rec && rec->TransparentAktiv && rec->BitsProPixel > 8);
  // Grey with alpha goes the colour way, whose quantiser makes the None colour.
  if (CGBitmapContextGetBitsPerPixel(args.image) == 8 && ODQIsBitmapContextGray(args.image) && !args.alpha &&
      (!paletteTransparency || indexedKey)) {
    // Grey pictures: the levels are the indices.
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(args.image));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(args.image);
    // Copied row by row, since the context's rows may be longer than width.
    for (SInt64 y = 0; y < height; ++y)
      std::memcpy(indices.data() + y * width, base + std::size_t(y) * rowBytes, std::size_t(width));
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = UInt8(i);
    // The branch condition lets only indexedKey through with a transparency, so the index is
    // within 0 to 255 here.
    if (paletteTransparency) transparent = rec->TransparentIndex;
  } else {
    // Owns the 32-bit copy until the method returns; source points to it or to args.image, which
    // is not released here.
    std::unique_ptr<std::remove_pointer_t<CGContextRef>, ContextFree> converted;
    CGContextRef source = args.image;
    if (CGBitmapContextGetBitsPerPixel(args.image) != 32) {
      converted.reset(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
      if (!converted) return false;
      const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
      ODQCopyContextRect(args.image, converted.get(), nullptr, whole, whole);
      source = converted.get();
    }
    // The document's alpha (inverted: 255 transparent) marks the pixels that go out as
    // None: what the window shows transparent stays so.
    std::vector<UInt8> mask;
    // An alpha smaller than the picture, or of another depth than 8 or 16 bits, leaves mask empty,
    // and the record's transparent colour applies instead.
    if (args.alpha && SInt64(CGBitmapContextGetWidth(args.alpha)) >= width &&
        SInt64(CGBitmapContextGetHeight(args.alpha)) >= height) {
      const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(args.alpha));
      const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(args.alpha));
      const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.alpha));
      if (a && (bits == 8 || bits == 16)) {
        // The last byte of each pixel is taken: for x = 3 that is byte 3 of an 8-bit row and byte
        // 7 of a 16-bit one.
        const SInt64 step = bits / 8;
        mask.resize(static_cast<std::size_t>(width * height));
        for (SInt64 y = 0; y < height; ++y)
          for (SInt64 x = 0; x < width; ++x) mask[std::size_t(y * width + x)] = a[y * rowBytes + x * step + step - 1];
      }
    }
    // A mask goes before the key: when there is one, this colour stays zero and the quantiser is
    // told not to use it.
    RGBColor transparentColor{};
    if (paletteTransparency && mask.empty())
      transparentColor = indexedKey ? rec->Palette[rec->TransparentIndex] : rec->TransparentRGB;
    SInt32 indexBits = 0, depth = 8;
    UInt8* indexBuffer = nullptr;
    SInt64 indexRowBytes = 0;
    if (!quantizeARGBToIndexed(width, height, 32, static_cast<const UInt8*>(CGBitmapContextGetData(source)),
                               SInt64(CGBitmapContextGetBytesPerRow(source)), mask.empty() ? 0 : kQuantizeAlphaMask,
                               mask.empty() ? nullptr : mask.data(), width, &indexBits, &indexBuffer, &indexRowBytes,
                               &transparent, palette, 256, 0, nullptr, paletteTransparency && mask.empty(),
                               transparentColor, &depth))
      return false;
    for (SInt64 y = 0; y < height; ++y)
      std::memcpy(indices.data() + y * width, indexBuffer + y * indexRowBytes, std::size_t(width));
    // The indices have been copied into packed rows by now, and the quantiser's buffer is freed
    // here.
    freeSizedBlock(&indexBuffer);
  }

  // Keys for the colours used, in index order: A, B, ... for up to 26, else two letters.
  bool used[256] = {};
  // Palette slots that no pixel uses get neither a key nor an entry, so the header's count is that
  // of the colours really present.
  for (const UInt8 i : indices) used[i] = true;
  SInt64 count = 0;
  for (const bool u : used) count += u;
  const int keyLength = count < 27 ? 1 : 2;
  std::string keys[256];
  for (int i = 0, n = 0; i < 256; ++i) {
    if (!used[i]) continue;
    // In two-letter keys the first letter runs fastest: n = 0, 1, 16 and 255 give AA, BA, AB and
    // PP. The braces matter, as round brackets would take the first letter for a repeat count.
    keys[i] = keyLength == 1 ? std::string(1, char('A' + n)) : std::string{char('A' + n % 16), char('A' + n / 16)};
    ++n;
  }

  std::string out;
  out.reserve(std::size_t(256 + count * 24 + height * (width * keyLength + 4)));
  appendLine(out, "/* XPM */");
  appendLine(out, "static char *" + xpmArrayName(args.targetName.empty() ? args.fileName : args.targetName) + "[] = {");
  appendLine(out, "/* width height ncolors chars_per_pixel */");
  appendLine(out, "\"" + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(count) + " " +
                      std::to_string(keyLength) + "\",");
  appendLine(out, "/* colors */");
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    // On reading, parseEntry takes either half as transparent, the "s bg" or the None.
    if (i == transparent)
      appendLine(out, "\"" + keys[i] + " s bg c None\",");
    else
      appendLine(out, "\"" + keys[i] + " c #" + makeHexByte(palette[3 * i]) + makeHexByte(palette[3 * i + 1]) +
                          makeHexByte(palette[3 * i + 2]) + "\",");
  }
  appendLine(out, "/* pixels */");
  for (SInt64 y = 0; y < height; ++y) {
    out += '"';
    for (SInt64 x = 0; x < width; ++x) out += keys[indices[std::size_t(y * width + x)]];
    // The last row gets neither comma nor line end, so the "};" appended after the loop follows
    // its closing quote directly.
    out += y + 1 < height ? "\",\r\n" : "\"";
    if (args.progress) {
      UInt8 cancel = 0;
      reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * 100 / height), &cancel);
      // Nothing has gone to codecWriteFile yet, so a cancelled export writes no file.
      if (cancel) return false;
    }
  }
  appendLine(out, "};");
  return codecWriteFile(args, FOUR_CHAR_CODE("TEXT"), out.data(), SInt64(out.size()));
}

}  // namespace od
