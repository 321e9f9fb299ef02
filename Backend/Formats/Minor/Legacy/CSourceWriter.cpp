/*
 * Turns a bitmap of up to 8 bits a pixel, or of 32, into a text file of C arrays.
 * writeCSourceImage checks the bitmap, reads the options and settles the colour numbering and the
 * tile grid before it creates the file, so a picture refused by those checks creates none. From
 * then on lines and hex elements gather in a TextOut, which passes them to the fork and remembers
 * a failed write. The pixel array comes first and the palette second, and both rely on the same
 * numbering of the colours.
 */
#include "Backend/Formats/Minor/Legacy/CSourceWriter.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/Unix/XBMCodec.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt32 kTileSizeMessage = 251;
constexpr std::size_t kFlushBytes = 20000;

/// The text as it grows, handed to the fork in pieces of about 20,000 bytes;
/// the first failed write stops every later one.
struct TextOut {
  // Held by reference, so the arguments must outlive this object.
  const CodecWriteArgs& args;
  FSIORefNum fork;
  std::string text;
  bool ok = true;
  void flushIfFull() {
    if (text.size() >= kFlushBytes) flush();
  }
  void flush() {
    if (ok && !text.empty())
      ok = writeForkBytesReportingError(args.context, fork, UInt32(text.size()), text.data(), args.alertKind);
    // Emptied after a failed write too, so the text does not keep growing while the loops run out.
    text.clear();
  }
  void line(std::string_view s) {
    text += s;
    text += '\n';
  }
};

// Takes the lowest digits * 4 bits of v, highest digit first, with leading zeros: 0x605 with 4
// digits gives "0x0605".
void appendHex(std::string* s, UInt32 v, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  *s += "0x";
  for (int i = digits - 1; i >= 0; --i) s->push_back(kDigits[(v >> (4 * i)) & 15]);
}

}  // namespace

std::string cSourceBaseName(std::string_view option, std::string_view fileName) {
  if (!option.empty()) return xbmIdentifier(option);
  const std::size_t dot = fileName.rfind('.');
  // A dot in first place does not start an extension: ".h" is passed on whole instead of as an
  // empty name.
  return xbmIdentifier(dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot));
}

bool writeCSourceImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  // The bitmap may be larger than the picture but not smaller, or the pixel loops would read
  // outside it.
  if (!args.image || width <= 0 || height <= 0 || SInt64(CGBitmapContextGetWidth(args.image)) < width ||
      SInt64(CGBitmapContextGetHeight(args.image)) < height)
    return false;
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(args.image));
  const bool indexed = bits <= 8;
  if (!indexed && bits != 32) return false;
  const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(args.image));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.image));
  if (!pixels) return false;

  const std::string& shown = args.targetName.empty() ? args.fileName : args.targetName;
  const std::string name = cSourceBaseName(codecOptionString(args, "ODByteArrayName", ""), shown);
  const bool to16 = codecOptionInteger(args, "ODByteArrayConvertTo16Bit", 0) != 0;
  const bool onlyUsed = indexed && codecOptionInteger(args, "ODSaveOptionByteArrayWriteOnlyUsedColors", 0) != 0;
  const bool littleEndian = codecOptionInteger(args, "ODSaveOptionByteArrayByteOrder", 0) == 1;
  const bool bgr = codecOptionInteger(args, "ODSaveOptionByteArrayBGROrder", 0) != 0;

  // The palette index of a pixel: one byte each at 8 bits, packed high bit
  // first below.
  const auto indexAt = [&](SInt64 x, SInt64 y) -> UInt8 {
    const UInt8* row = pixels + y * rowBytes;
    if (bits == 8) return row[x];
    // At 4 bits, x = 3 gives bit 12: byte 1, shifted right by 8 - 4 - 4 = 0, so its low half.
    const SInt64 bit = x * bits;
    return UInt8((row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1 << bits) - 1));
  };
  // The alpha the save road hands over (inverted, 8 or 16 bits); opaque without
  // one.
  const MinorWriterAlpha alpha = indexed ? MinorWriterAlpha{} : minorWriterAlpha(args, width, height);
  const auto alphaAt = [&](SInt64 x, SInt64 y) { return alpha.opacity(x, y); };

  // Used colours renumbered 0, 1, 2, ... in index order.
  std::array<UInt16, 256> number{};
  std::array<bool, 256> used{};
  int usedCount = 0;
  for (int i = 0; i < 256; ++i) number[std::size_t(i)] = UInt16(i);
  if (onlyUsed) {
    for (SInt64 y = 0; y < height; ++y)
      for (SInt64 x = 0; x < width; ++x) used[indexAt(x, y)] = true;
    // Indices 5, 6 and 7 become 0, 1 and 2. The palette loop below skips the same unused entries
    // in the same order, which keeps pixels and palette in step.
    for (int i = 0; i < 256; ++i)
      if (used[std::size_t(i)]) number[std::size_t(i)] = UInt16(usedCount++);
  }

  // The width the array holds: an odd width of an indexed image gets one pixel
  // more.
  const SInt64 writtenWidth = indexed && width % 2 ? width + 1 : width;
  // With a height of 1 the tile loops visit the pixels in plain row order, whatever the tile
  // width.
  SInt64 tileWidth = indexed || width % 2 == 0 ? 2 : 1, tileHeight = 1;
  if (codecOptionInteger(args, "ODSaveOptionByteArrayTile", 0) != 0) {
    const SInt64 tw = codecOptionInteger(args, "ODSaveOptionByteArrayXSize", 8);
    const SInt64 th = codecOptionInteger(args, "ODSaveOptionByteArrayYSize", 8);
    // A tile must hold whole elements (two indexed pixels each) and divide the
    // picture.
    if (tw < 1 || th < 1 || (indexed && tw % 2) || width % tw || height % th) {
      // The picture is still written, with the default grid.
      if (args.context) reportNumberedMessage(*args.context, kTileSizeMessage, "", "", SInt16(args.alertKind));
    } else {
      tileWidth = tw;
      tileHeight = th;
    }
  }

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(args.context, args.fileName, kApplicationCreator, FOUR_CHAR_CODE("TEXT"), &fork, false,
                             &args.folder, args.alertKind, args.written))
    return false;
  TextOut out{args, fork, {}};

  if (indexed) out.line(littleEndian ? "//byte order: little endian" : "//byte order: big endian");
  if (onlyUsed) out.line("//only used colors written (" + std::to_string(usedCount) + ")");
  // The default 2x1 grid gets no line, but a 32-bit picture of odd width is announced as 1x1 even
  // when no tiles were asked for.
  if (tileWidth != 2 || tileHeight != 1)
    out.line("//tiling grid: " + std::to_string(tileWidth) + "x" + std::to_string(tileHeight));
  if (!indexed)
    out.text += to16           ? "// 15 bit color + alpha ABBBBBGGGGGRRRRR"
                : littleEndian ? "// 24 bit color + alpha BBBBBBBBGGGGGGGGRRRRRRRRAAAAAAAA"
                               : "// 24 bit color + alpha AAAAAAAARRRRRRRRGGGGGGGGBBBBBBBB";
  // Ends the colour line of a 32-bit picture, which was added without a newline; for an indexed
  // picture it is a blank line.
  out.line("");
  out.line("//dimension data");
  out.line("#define " + name + "_WIDTH\t" + std::to_string(writtenWidth));
  out.line("#define " + name + "_HEIGHT\t" + std::to_string(height));
  out.line("");
  out.line("//byte array representing the picture");
  // An indexed picture's elements are 16-bit words (two pixels each): in an
  // array of bytes they would be cut to their low byte, so that array is of u16
  // as well.
  out.line((to16 || indexed ? "const u16 " : "const unsigned char ") + name + "Data[] = {");

  const SInt64 step = indexed ? 2 : 1;
  SInt64 elements = 0;
  const auto separate = [&] {
    // The old count is tested, so nothing precedes the first element. The count also drives the
    // line breaks of the four-byte form.
    if (elements++) out.text += ", ";
  };
  // A failed write is noticed here, once per row of tiles.
  for (SInt64 y0 = 0; y0 < height && out.ok; y0 += tileHeight)
    for (SInt64 x0 = 0; x0 < writtenWidth; x0 += tileWidth)
      for (SInt64 y = y0; y < std::min(height, y0 + tileHeight); ++y)
        for (SInt64 x = x0; x < std::min(writtenWidth, x0 + tileWidth); x += step) {
          if (indexed) {
            const UInt32 p0 = number[indexAt(x, y)];
            // The extra pixel of an odd width does not exist in the bitmap and is written as 0.
            const UInt32 p1 = x + 1 < width ? number[indexAt(x + 1, y)] : 0;
            separate();
            // Pixels 5, 6, 7 give 0x0506, 0x0700 with byte order 1, and 0x0605, 0x0007 without it.
            appendHex(&out.text, littleEndian ? p0 << 8 | p1 : p1 << 8 | p0, 4);
          } else {
            const UInt8* p = pixels + y * rowBytes + 4 * x;
            const UInt8 a = alphaAt(x, y), r = p[1], g = p[2], b = p[3];
            if (to16) {
              separate();
              // Each channel keeps its top 5 bits, and any opacity above 0 sets the top bit:
              // opaque red is 0x801F.
              appendHex(&out.text, UInt32(r >> 3) | UInt32(g >> 3) << 5 | UInt32(b >> 3) << 10 | (a ? 0x8000u : 0u), 4);
            } else {
              const std::array<UInt8, 4> bytes =
                  littleEndian ? std::array<UInt8, 4>{b, g, r, a} : std::array<UInt8, 4>{a, r, g, b};
              for (UInt8 v : bytes) {
                separate();
                appendHex(&out.text, v, 2);
                // Breaks after 16 elements, which is four pixels, wherever the picture's rows end.
                if (elements % 16 == 0) out.text += '\n';
              }
            }
          }
          out.flushIfFull();
        }
  // Right after a flush the last character is no longer known, so a newline is added then as well;
  // at worst this leaves a blank line before the brace.
  if (out.text.empty() || out.text.back() != '\n') out.text += '\n';
  out.line("};");
  out.line("");

  if (indexed) {
    out.line("//palette information (all the colors used in the picture)");
    out.line(bgr ? "// BGR (xBBBBBGGGGGRRRRR)" : "// BGR (xRRRRRGGGGGBBBBB)");
    out.line("const u16 " + name + "Palette[] = {");
    const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
    // The clamp keeps the loop within the 256 entries of used, even if the record names a greater
    // depth.
    const SInt64 depth = std::clamp<SInt64>(rec ? rec->BitsProPixel : bits, 1, 8);
    bool first = true;
    for (SInt64 i = 0; i < (SInt64(1) << depth); ++i) {
      if (onlyUsed && !used[std::size_t(i)]) continue;
      // Without a record the entries are greys; the factor 257 widens 8 bits to 16, so 255 becomes
      // 65535.
      const RGBColor c = rec ? rec->Palette[i] : RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(i * 257)};
      const UInt32 r = c.red >> 11, g = c.green >> 11, b = c.blue >> 11;
      if (!first) out.text += ", ";
      first = false;
      // A pure red entry, r = 31, gives 0x001F with the BGR option and 0x7C00 without it.
      appendHex(&out.text, bgr ? r | g << 5 | b << 10 : b | g << 5 | r << 10, 4);
      out.flushIfFull();
    }
    out.text += '\n';
    out.line("};");
  }
  out.flush();
  return codecFinishFile(args, fork, out.ok);
}

}  // namespace od
