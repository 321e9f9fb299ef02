/*
 * Turns plain-text number files into picture worlds and writes pictures back as channel text. Each
 * reader first tests extension, header or line counts and gives up with false before it starts a
 * world; it then walks the text with a cursor shared by its scan calls, stores one sample per
 * number, and finishes the world with a format name. Integer channel text goes through
 * scanDecimalInteger, MathPad values and grid header values through scanNumberAfter, while grid
 * cells are parsed on the spot so that a bad cell can be reported. Writing runs the other way: the
 * image's rows are brought into a known layout, then streamed as text through a small buffer into
 * one file per channel.
 */
#include "Backend/Formats/Minor/Legacy/NumericText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

// Both ends of each range are allowed, and the limits apply to width and height alike: 8192 passes
// as a channel text side, 8193 does not.
constexpr SInt64 kChannelTextMinSide = 2, kChannelTextMaxSide = 8192;
constexpr SInt64 kMathPadMinSide = 10, kMathPadMaxSide = 5000;
constexpr std::size_t kNumberCharsMax = 49;
// The distance between flush mark and reserve leaves room for what is added between two checks. A
// sample is at most five digits and a separator, so the text reaches 19462 characters at most and
// stays inside the 20480 reserved.
constexpr std::size_t kTextWriteBuffer = 20480, kTextFlushAt = 19456;

// Neither '+' nor a capital 'E' belongs to a number here, so "1E5" ends after the 1 and leaves the
// cursor on the E.
bool isNumberChar(UInt8 c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e'; }

std::string upperText(std::string s) {
  // The cast matters: toupper is undefined for negative values, which a plain char above 127 can
  // be.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

/// The four configured extensions: red, green, blue, grey.
struct ChannelExtensions {
  // Index 0 to 2 is also the channel number used for pixel offsets, and 3 is grey; the order must
  // stay the same as in kKeys and kRegistered.
  std::string ext[4];
};
ChannelExtensions channelExtensionsOf(ODUserDefaultsStore* defaults) {
  static const char* const kKeys[4] = {"ODSaveOptionASCIIExtensionRed", "ODSaveOptionASCIIExtensionGreen",
                                       "ODSaveOptionASCIIExtensionBlue", "ODSaveOptionASCIIExtensionGray"};
  static const char* const kRegistered[4] = {"r", "g", "b", "gray"};
  ChannelExtensions e;
  for (int i = 0; i < 4; ++i) {
    e.ext[i] = defaults ? defaults->stringForKey(kKeys[i]) : std::string();
    // A missing store and an empty setting both fall back to the registered extension, so no entry
    // is left empty.
    if (e.ext[i].empty()) e.ext[i] = kRegistered[i];
  }
  return e;
}

/// The run of number characters at the cursor converted, after skipping what skip
/// accepts; numbers missing at the end read as 0.
template <typename Skip>
double scanNumberAfter(const UInt8* bytes, SInt64 length, SInt64* cursor, Skip skip) {
  // A character that is neither skipped nor part of a number stops the cursor where it is. Further
  // calls then return 0 without moving, so the caller's loops must be bounded by the picture size
  // and not by the cursor.
  SInt64 at = *cursor;
  while (at < length && skip(bytes[at])) ++at;
  char run[kNumberCharsMax + 1];
  std::size_t n = 0;
  while (at < length && n < kNumberCharsMax && isNumberChar(bytes[at])) run[n++] = char(bytes[at++]);
  *cursor = at;
  double value = 0;
  // The whole run is consumed even when only its start converts: "1.5.2" gives 1.5 and "1-2" gives
  // 1. A run longer than 49 characters is split, its rest being left for the next call.
  if (n) {
    // from_chars takes no locale: a decimal point is always the full stop.
    const auto result = std::from_chars(run, run + n, value);
    // A run such as "--5", or one beyond the range of double such as "1e999", counts as 0.
    if (result.ec != std::errc()) value = 0;
  }
  return value;
}

/// Moves the cursor past the end of the line it is in: CR (as the files are written), LF
/// or CR LF (as a file edited or made elsewhere has them).
void skipPastCR(const UInt8* bytes, SInt64 length, SInt64* cursor) {
  SInt64 at = std::max<SInt64>(*cursor, 0);
  while (at < length && bytes[at] != '\r' && bytes[at] != '\n') ++at;
  // Stepping onto the LF makes the final + 1 pass both characters: in "2\r\n5" the cursor ends at
  // 3, on the 5. Without it the LF would count as a line of its own and an empty row would follow.
  if (at < length && bytes[at] == '\r' && at + 1 < length && bytes[at + 1] == '\n') ++at;
  *cursor = std::min(at + 1, length);
}

struct ChannelHeader {
  SInt64 width = 0, height = 0, maximum = 0;
  SInt64 dataStart = 0;
  // The maximum is a number of levels and decides the sample depth: 256 means one byte, 65536 two.
  // The zeros a header without digits yields fail here too.
  bool valid() const {
    return width >= kChannelTextMinSide && width <= kChannelTextMaxSide && height >= kChannelTextMinSide &&
           height <= kChannelTextMaxSide && (maximum == 256 || maximum == 65536);
  }
};
ChannelHeader readChannelHeader(const UInt8* bytes, SInt64 length) {
  ChannelHeader h;
  SInt64 at = 0;
  // scanDecimalInteger can return UINT64_MAX, which a direct cast would turn into -1. Clamping
  // first keeps it a large positive number that valid() refuses.
  const auto clampSide = [](UInt64 v) { return SInt64(std::min<UInt64>(v, 0x7FFFFFFF)); };
  h.width = clampSide(scanDecimalInteger(bytes, &at, length));
  h.height = clampSide(scanDecimalInteger(bytes, &at, length));
  h.maximum = clampSide(scanDecimalInteger(bytes, &at, length));
  // Samples start on the next line, so anything after the maximum on the header line is ignored.
  skipPastCR(bytes, length, &at);
  h.dataStart = at;
  return h;
}

/// A file of the folder by name, when it is there and opens for reading.
bool openableSibling(const FSRef* folder, const std::string& name, FSRef* out) {
  if (makeFSRefForNamedChild(folder, name, out) != noErr) return false;
  // The fork is opened only to learn whether that works and is closed at once; the numbers are
  // read later through the FSRef.
  FSIORefNum fork = 0;
  if (openDataFork(out, 1, &fork) != noErr) return false;
  closeFork(fork);
  return true;
}

/// Stores the numbers of one channel file into byte (32-bit) or component (64-bit)
/// channel of every pixel. Reads at most what the picture's numbers can use: the file
/// beyond that (a gigabyte of digits behind a small header) is never loaded.
bool fillChannelFromFile(const FSRef* file, UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                         SInt64 bits, int channel) {
  // Up to 255 digits and separators a number is what the scanner takes at most; a
  // generous per-pixel allowance keeps ordinary files whole and bounds hostile ones.
  const UInt64 wanted = std::min<UInt64>(UInt64(width) * UInt64(height) * 64 + 4096,
                                         UInt64(std::min<SInt64>(readerMemoryCeiling(), 0xFFFFFFFF)));
  // A 2 by 2 picture asks for 4 * 64 + 4096 = 4352 bytes. At 8192 by 8192 the sum is 4294971392,
  // more than 32 bits hold, so the cap above is what keeps the UInt32 cast below from wrapping to
  // a tiny length.
  void* block = nullptr;
  UInt32 length = 0;
  if (readDataForkPrefix(file, &block, &length, UInt32(wanted)) != noErr || !block) return false;
  const UInt8* bytes = static_cast<const UInt8*>(block);
  SInt64 at = 0;
  // This file's own header line is passed over unread; size and depth come from the caller, who
  // took them from the file being opened.
  skipPastCR(bytes, length, &at);
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = pixels + y * rowBytes;
    if (bits == 64) {
      for (SInt64 x = 0; x < width; ++x) {
        const UInt64 v = scanDecimalInteger(bytes, &at, length);
        // Components are stored low byte first, two bytes each. The 16-bit grey worlds filled
        // further down are high byte first, so the two store orders can't be exchanged.
        row[8 * x + 2 * channel] = UInt8(v);
        row[8 * x + 2 * channel + 1] = UInt8(v >> 8);
      }
    } else {
      // Byte 0 of a 32-bit pixel is not a colour, hence the + 1. Only the low 8 bits are kept: 300
      // becomes 44.
      for (SInt64 x = 0; x < width; ++x) row[4 * x + 1 + channel] = UInt8(scanDecimalInteger(bytes, &at, length));
    }
    // Drops surplus numbers at the end of a row, so that the next row starts on its own line.
    skipPastCR(bytes, length, &at);
  }
  freeSizedBlock(&block);
  return true;
}

/// The image's rows in one of the layouts the channel text is written from.
struct ChannelTextRows {
  // Owns the redrawn picture when one is made. base points either into it or into the caller's
  // image, so both must live as long as the rows are used.
  CGPtr<CGContext> copy;
  const UInt8* base = nullptr;
  SInt64 rowBytes = 0, bits = 0;
  ChannelTextRows(CGContextRef image, SInt64 width, SInt64 height) {
    const SInt64 b = SInt64(CGBitmapContextGetBitsPerPixel(image));
    CGContextRef source = image;
    // Depths channelTextValue can't decode, and images smaller than the size asked for, are
    // redrawn. Otherwise the row loops would misread samples or run past the image's memory.
    if ((b != 8 && b != 16 && b != 32 && b != 64) || SInt64(CGBitmapContextGetWidth(image)) < width ||
        SInt64(CGBitmapContextGetHeight(image)) < height) {
      copy = CGPtr<CGContext>(ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
      // base stays null when the copy can't be made, and the writer tests exactly that.
      if (!copy) return;
      const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
      ODQCopyContextRect(image, copy.get(), nullptr, whole, whole);
      source = copy.get();
    }
    base = static_cast<const UInt8*>(CGBitmapContextGetData(source));
    rowBytes = SInt64(CGBitmapContextGetBytesPerRow(source));
    // Taken from source and not from b, because a redrawn image has the depth of its copy.
    bits = SInt64(CGBitmapContextGetBitsPerPixel(source));
  }
};

/// The value of pixel x of a row for a channel of the written text.
inline UInt32 channelTextValue(const UInt8* row, SInt64 x, SInt64 bits, int channel) {
  switch (bits) {
    case 8: return row[x];
    case 16: return UInt32(row[2 * x]) | UInt32(row[2 * x + 1]) << 8;
    case 32: return row[4 * x + 1 + channel];
    default: return UInt32(row[8 * x + 2 * channel]) | UInt32(row[8 * x + 2 * channel + 1]) << 8;
  }
}

/// Appends one channel's text to buffer, handing it to flush whenever it passes the
/// flush mark; false as soon as a flush fails (nothing more is written then).
template <typename Flush>
bool streamChannelText(std::string& buffer, const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                       SInt64 bits, int channel, Flush flush) {
  // The largest UInt64 has 20 digits, so 24 characters always suffice and the result of to_chars
  // needs no check.
  char number[24];
  const auto put = [&](UInt64 v, char after) {
    const auto r = std::to_chars(number, number + sizeof number, v);
    buffer.append(number, r.ptr);
    buffer.push_back(after);
  };
  put(UInt64(width), '\t');
  put(UInt64(height), '\t');
  put(bits == 8 || bits == 32 ? 256 : 65536, '\r');
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* row = pixels + y * rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      // TAB separates and CR ends a row, with no TAB before the CR. A 2 by 2 grey picture of 0 to
      // 3 becomes "2\t2\t256\r0\t1\r2\t3\r".
      put(channelTextValue(row, x, bits, channel), x + 1 < width ? '\t' : '\r');
      if (buffer.size() > kTextFlushAt) {
        if (!flush(buffer)) return false;
        buffer.clear();
      }
    }
  }
  // Text below the flush mark is still in buffer at this point; the caller has to write it or the
  // end of the channel is lost.
  return true;
}

std::string withoutExtension(const std::string& name) {
  // Only the last extension goes: "a.b.txt" gives "a.b". A name whose only dot comes first, such
  // as ".pic", is kept whole.
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// Signs and points are skipped like other non-digits: "-5" reads as 5, and "1.5" as 1 and then 5.
// The cursor comes before the end here, the reverse of the other scan functions.
UInt64 scanDecimalInteger(const UInt8* bytes, SInt64* cursor, SInt64 end) {
  SInt64 at = *cursor;
  while (at < end && (bytes[at] < '0' || bytes[at] > '9')) ++at;
  // The limit tested is the largest value for which times ten plus 9 still fits. UINT64_MAX is
  // itself above it, so a saturated value stays saturated for all further digits.
  UInt64 value = 0;
  for (int digits = 0; at < end && digits < 255 && bytes[at] >= '0' && bytes[at] <= '9'; ++at, ++digits)
    value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + UInt64(bytes[at] - '0');
  *cursor = at;
  return value;
}

// ---- Channel text ---------------------------------------------------------------------

bool readASCIIChannelsImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 0) return false;
  const std::string ext = minorExtension(args);
  if (ext.empty()) return false;
  ODUserDefaultsStore* defaults = args.context ? args.context->stdUserDefaults() : nullptr;
  const ChannelExtensions configured = channelExtensionsOf(defaults);
  int which = -1;
  // The first match wins, in the order red, green, blue, grey. If two settings name the same
  // extension, the earlier channel decides how the file is read.
  for (int i = 0; i < 4 && which < 0; ++i)
    if (ext == upperText(configured.ext[i])) which = i;
  if (which < 0) return false;
  const ChannelHeader header = readChannelHeader(args.bytes, args.length);
  if (!header.valid()) return false;
  const SInt64 width = header.width, height = header.height;
  T_BildRecS* rec = args.document->bildPtr();

  if (which < 3) {
    // Colour: the three siblings under the base name must all be there.
    if (!args.file) return false;
    // All three files are opened on trial before the world is started, so a missing sibling leaves
    // the document without a new picture. The names use the configured case, whatever case the
    // opened file has.
    FSRef folder{};
    if (getParentFSRef(args.file, &folder) != noErr) return false;
    const std::string base = withoutExtension(getNameStringOfFSRef(args.file));
    FSRef channels[3];
    for (int c = 0; c < 3; ++c)
      if (!openableSibling(&folder, base + "." + configured.ext[c], &channels[c])) return false;
    const SInt64 bits = header.maximum == 256 ? 32 : 64;
    ODGWorld* world = startMinorWorld(args, width, height, bits);
    if (!world) return false;
    // False means that no channel could be read or that the user cancelled; in both cases the
    // world is not finished.
    if (!readASCIIChannelFiles(args, world->pixels, &channels[0], &channels[1], &channels[2], world->rowBytes,
                               width, height, bits))
      return false;
    finishMinorWorld(args, "ASCII", FOUR_CHAR_CODE("TEXT"));
    return true;
  }

  const bool wide = header.maximum == 65536;
  ODGWorld* world = startMinorWorld(args, width, height, wide ? 16 : 8);
  if (!world) return false;
  // One-byte samples are palette indexes, so a grey ramp is needed for value v to show as grey v;
  // 16-bit samples carry their level themselves.
  if (!wide) fillGrayPalette(rec->Palette, 8, false);
  SInt64 at = header.dataStart;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; ++x) {
      const UInt64 v = scanDecimalInteger(args.bytes, &at, args.length);
      if (wide) {
        // High byte first: 4660, which is 0x1234, is stored as 0x12, 0x34. Rows are not tied to
        // lines here: the scanner passes line ends like any other separator, and numbers missing
        // at the end become 0.
        row[2 * x] = UInt8(v >> 8);
        row[2 * x + 1] = UInt8(v);
      } else {
        row[x] = UInt8(v);
      }
    }
  }
  finishMinorWorld(args, "ASCII", FOUR_CHAR_CODE("TEXT"));
  return true;
}

bool readASCIIChannelFiles(const CodecReadArgs& args, UInt8* pixels, const FSRef* red, const FSRef* green,
                           const FSRef* blue, SInt64 rowBytes, SInt64 width, SInt64 height, SInt64 bitsPerPixel) {
  const FSRef* files[3] = {red, green, blue};
  bool any = false;
  for (int c = 0; c < 3; ++c) {
    // One readable file is enough for success; a null reference is simply passed over.
    if (files[c] && fillChannelFromFile(files[c], pixels, rowBytes, width, height, bitsPerPixel, c)) any = true;
    if (codecRowCancelled(args, c + 1, 3)) return false;
  }
  return any;
}

void writeASCIIChannelText(std::string* out, const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height,
                           SInt64 bitsPerPixel, int channel) {
  std::string buffer;
  // This flush can't fail, so the result needs no check. It only moves full pieces to out; the
  // remainder follows after the call.
  streamChannelText(buffer, pixels, rowBytes, width, height, bitsPerPixel, channel, [&](const std::string& b) {
    out->append(b);
    return true;
  });
  out->append(buffer);
}

bool writeASCIIChannelsImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  if (!args.image || width < 1 || height < 1) return false;
  ChannelTextRows rows(args.image, width, height);
  if (!rows.base) return false;
  ODUserDefaultsStore* defaults = args.context ? args.context->stdUserDefaults() : nullptr;
  const ChannelExtensions configured = channelExtensionsOf(defaults);
  const std::string& chosen = args.targetName.empty() ? args.fileName : args.targetName;
  const std::string base = withoutExtension(chosen);
  // A redrawn image counts as colour, since its copy has more than 16 bits a pixel; it is saved as
  // three files.
  const bool colour = rows.bits > 16;
  std::string buffer;
  buffer.reserve(kTextWriteBuffer);
  for (int c = 0; c < (colour ? 3 : 1); ++c) {
    const std::string name = base + "." + configured.ext[colour ? c : 3];
    FSIORefNum fork = 0;
    // Only the first file is reported back to the caller, also for a colour save.
    FSRef* written = c == 0 ? args.written : nullptr;
    if (!createAndOpenSaveFile(args.context, name, kApplicationCreator, FOUR_CHAR_CODE("TEXT"), &fork, false,
                               &args.folder, args.alertKind, written))
      return false;
    const auto flush = [&](const std::string& b) {
      return writeForkBytesReportingError(args.context, fork, UInt32(b.size()), b.data(), args.alertKind);
    };
    // The last remainder of the previous channel is still in buffer and would otherwise open this
    // file.
    buffer.clear();
    bool ok = streamChannelText(buffer, rows.base, rows.rowBytes, width, height, rows.bits, c, flush);
    ok = ok && (buffer.empty() || flush(buffer));
    // The finishing step gets a copy of the arguments with this channel's file name in place of
    // the one chosen. It is called after a failed write too, with ok false, and a failure ends the
    // save before the next channel is begun.
    CodecWriteArgs named = args;
    named.fileName = name;
    if (!codecFinishFile(named, fork, ok)) return false;
  }
  return true;
}

// ---- MathPad ---------------------------------------------------------------------------

SInt64 countTextLines(const UInt8* bytes, SInt64 length) {
  // Line ends are counted, not lines: "a\nb" gives 1, so a last row without a line end adds no
  // picture row. Empty lines do count.
  SInt64 lines = 0;
  for (SInt64 i = 0; i < length; ++i) {
    const UInt8 c = bytes[i];
    if (c != '\r' && c != '\n') continue;
    ++lines;
    // CR LF and LF CR are one line end each.
    if (i + 1 < length && (bytes[i + 1] == '\r' || bytes[i + 1] == '\n') && bytes[i + 1] != c) ++i;
  }
  return lines;
}

SInt64 countFirstLineValues(const UInt8* bytes, SInt64 length) {
  SInt64 count = 0;
  // Each branch either advances i or leaves the function, which is why the loop has no step of its
  // own.
  for (SInt64 i = 0; i < length;) {
    const UInt8 c = bytes[i];
    if (c == '\r' || c == '\n') break;
    if (c == '\t' || c == ',' || c == ';') {
      ++i;
    } else if (isNumberChar(c)) {
      while (i < length && isNumberChar(bytes[i])) ++i;
      ++count;
    } else {
      // Any other character, a blank included, rules the table out. This also turns away ESRI
      // grids with the extension TXT, whose first line starts with a letter.
      return 0;
    }
  }
  return count;
}

double scanMathPadNumber(const UInt8* bytes, SInt64 length, SInt64* cursor) {
  return scanNumberAfter(bytes, length, cursor,
                         [](UInt8 c) { return c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';'; });
}

bool readMathPadImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 0 || minorExtension(args) != "TXT") return false;
  const SInt64 rows = countTextLines(args.bytes, args.length);
  const SInt64 columns = countFirstLineValues(args.bytes, args.length);
  if (rows < kMathPadMinSide || rows > kMathPadMaxSide || columns < kMathPadMinSide || columns > kMathPadMaxSide)
    return false;
  ODGWorld* world = startMinorWorld(args, columns, rows, 16);
  if (!world) return false;
  SInt64 at = 0;
  // Lines only set the size. The values are then read as one stream, so a short line is filled
  // from the one after it and zeros appear only at the very end.
  for (SInt64 y = 0; y < rows; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < columns; ++x) {
      const double v = std::clamp(scanMathPadNumber(args.bytes, args.length, &at), 0.0, 1.0);
      // Truncated, not rounded: 0.5 * 65535 = 32767.5 gives 32767, stored as 0x7F, 0xFF. The clamp
      // before it keeps the conversion in range.
      const UInt32 sample = UInt32(v * 65535.0);
      row[2 * x] = UInt8(sample >> 8);
      row[2 * x + 1] = UInt8(sample);
    }
  }
  finishMinorWorld(args, "MathPad", FOUR_CHAR_CODE("TEXT"));
  return true;
}

// ---- ESRI ASCII grid -------------------------------------------------------------------

double scanGridNumber(const UInt8* bytes, SInt64 length, SInt64* cursor) {
  return scanNumberAfter(bytes, length, cursor, [](UInt8 c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; });
}

bool readGridHeaderValue(const char* key, double* value, const UInt8* bytes, SInt64 length, SInt64* cursor) {
  const SInt64 n = SInt64(std::strlen(key));
  // The comparison is exact in case, and on a mismatch the cursor does not move. That lets the
  // caller try an optional key and carry on from the same place.
  if (*cursor < 0 || length - *cursor < n || std::memcmp(bytes + *cursor, key, std::size_t(n)) != 0) return false;
  *cursor += n;
  *value = scanGridNumber(bytes, length, cursor);
  // This order covers LF, CR, CR LF and LF CR. The next key is compared right at the cursor, so a
  // line end left standing would make it fail.
  for (const UInt8 end : {UInt8('\n'), UInt8('\r'), UInt8('\n')})
    if (*cursor < length && bytes[*cursor] == end) ++*cursor;
  return true;
}

bool readESRIGridImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 5) return false;
  const std::string ext = minorExtension(args);
  if ((ext != "TXT" && ext != "ASC" && ext != "GRD") || std::memcmp(args.bytes, "ncols", 5) != 0) return false;
  static const char* const kKeys[5] = {"ncols", "nrows", "xllcorner", "yllcorner", "cellsize"};
  double header[5] = {};
  SInt64 at = 0;
  for (int i = 0; i < 5; ++i)
    if (!readGridHeaderValue(kKeys[i], &header[i], args.bytes, args.length, &at)) return false;
  double noData = 0;
  // The line may be absent, so the result is ignored. When present it must be stepped over, or its
  // key would be taken for the first cell.
  readGridHeaderValue("NODATA_value", &noData, args.bytes, args.length, &at);
  // The whole parts of the sizes; anything outside a picture's range is no grid we read.
  if (!(header[0] >= 1 && header[0] <= double(kODGWorldMaxDimension)) ||
      !(header[1] >= 1 && header[1] <= double(kODGWorldMaxDimension)))
    return false;
  // Converted only after the range test, because casting a double that doesn't fit an integer is
  // undefined. A size of 4.9 gives 4.
  const SInt64 columns = SInt64(header[0]), rows = SInt64(header[1]);
  ODGWorld* world = startMinorWorld(args, columns, rows, 8);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  fillGrayPalette(rec->Palette, 8, false);
  const auto blank = [](UInt8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  bool cut = false, junk = false;
  // Line ends are blanks like others, so a grid row may wrap over several lines. Either flag stops
  // both loops and leaves the remaining cells as the world was started.
  for (SInt64 y = 0; y < rows && !cut && !junk; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < columns; ++x) {
      // The blanks before the cell's number: none left is a cell the text ends before.
      while (at < args.length && blank(args.bytes[at])) ++at;
      if (at >= args.length) {
        cut = true;
        break;
      }
      // The cell is the text up to the next blank, and all of it is one number.
      const SInt64 start = at;
      while (at < args.length && !blank(args.bytes[at])) ++at;
      const char* first = reinterpret_cast<const char*>(args.bytes + start);
      const char* last = reinterpret_cast<const char*>(args.bytes + at);
      // from_chars accepts a minus but no leading plus. A lone "+" is left empty by this step and
      // counts as junk below.
      if (first < last && *first == '+') ++first;
      double v = 0;
      const auto result = std::from_chars(first, last, v);
      // Unlike the header scan, the whole cell must convert: "12abc" stops short of last and is
      // refused.
      if (first == last || result.ec != std::errc() || result.ptr != last) {
        junk = true;
        break;
      }
      // The limits are tested before the cast, so it sees only values a byte can hold: -0.5 gives
      // 0, 3.7 gives 3, 255.9 gives 255.
      row[x] = v < 0 ? 0 : v > 255 ? 255 : UInt8(v);
    }
  }
  // Cells the text ends before, or a cell that is no number: the part read is shown and the
  // load marked cut or damaged.
  if (junk)
    reportDamagedImageData(args.context, args.fileName, "a cell of the grid holds no number", args.alertKind);
  else if (cut)
    reportIncompleteImageData(args.fileName);
  finishMinorWorld(args, "Landsat", FOUR_CHAR_CODE("TEXT"));
  char line[64];
  std::snprintf(line, sizeof line, "ncols:%lld", static_cast<long long>(columns));
  appendStringToComment(line, true, &rec->KommentarPtr, false);
  std::snprintf(line, sizeof line, "nrows:%lld", static_cast<long long>(rows));
  appendStringToComment(line, true, &rec->KommentarPtr, false);
  // The order must match kKeys from index 2 on, since header[2 + i] supplies the value. Very large
  // numbers are cut to the 63 characters line can hold.
  static const char* const kCorner[3] = {"xllcorner:%.5lf", "yllcorner:%.5lf", "cellsize:%.5lf"};
  for (int i = 0; i < 3; ++i) {
    std::snprintf(line, sizeof line, kCorner[i], header[2 + i]);
    appendStringToComment(line, true, &rec->KommentarPtr, false);
  }
  return true;
}

}  // namespace od
