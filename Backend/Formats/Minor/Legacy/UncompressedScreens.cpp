/*
 * Reads a group of simple picture formats whose pixels are mostly stored uncompressed at fixed
 * places. Each reader recognises its format by extension, signature, exact length or a mix of
 * these, and returns false before making a world when the test fails. It then has startMinorWorld
 * make the world, sets a palette where pixels are indices, copies or rearranges the rows, and
 * commits through finishMinorWorld or, for pixels with alpha, screensCommitAlpha. The one state
 * kept between calls is the Sinclair QL resolution mode.
 */
#include "Backend/Formats/Minor/Legacy/UncompressedScreens.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Formats/Minor/HomeComputer.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// 256 x 192 pixels at one bit take 6144 bytes, and 32 x 24 attribute cells take the other 768.
constexpr SInt64 kSpectrumScreenBytes = 6912;
constexpr SInt64 kBUFWidth = 512, kBUFHeight = 400, kBUFPlane = kBUFWidth * kBUFHeight;
// 512 x 512 pixels of one byte; the QL size below is 256 rows of 128 bytes, and the .D size 200
// rows of 40.
constexpr SInt64 kVoxelBytes = 262144;
constexpr SInt64 kQLBytes = 32768;
constexpr SInt64 kDotDBytes = 8000;
// Four bytes ahead of the bitmap, 52 rows of 11 bytes, and one byte after it.
constexpr SInt64 kSHPShapeBytes = 577;

// Atomic because the mode is shared by the whole process and may be read while another thread sets
// it.
std::atomic<bool> gQLHighResolution{true};

/// A 6-bit palette component as 8 bits.
UInt8 screensSixBit(UInt8 v) { return UInt8((v & 63) * 4 + (v & 63) / 16); }

// Ends a read whose fourth channel counts, in place of finishMinorWorld. The format is set and the
// timing stopped before the pixels are committed.
void screensCommitAlpha(const CodecReadArgs& args, std::string_view name, OSType type) {
  codecSetFormat(args.document, name, type);
  stopLoadTiming(args.document);
  commitODGWorldToCurrentLayer(args.document, true, true);
}

}  // namespace

bool readSpectrumSCRImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 1 || args.length > kSpectrumScreenBytes ||
      minorExtension(args) != "SCR")
    return false;
  // A screen cut short (not a PCX file under the name): what arrived shows, the rest of
  // its bitmap and attributes are zeros, and the load is marked cut.
  const bool cut = args.length < kSpectrumScreenBytes;
  // These first bytes count against a short file only; a screen of full length may begin with
  // either of them.
  if (cut && (args.bytes[0] == 0x0A || args.bytes[0] == 0xCD)) return false;
  ODGWorld* world = startMinorWorld(args, 256, 192, 32);
  if (!world) return false;
  // The decoder works on a full 6912-byte screen, so a short file is copied and filled up with
  // zeros to keep it from reading past the data.
  std::vector<UInt8> screen(args.bytes, args.bytes + args.length);
  screen.resize(std::size_t(kSpectrumScreenBytes), 0);
  decodeSpectrumScreen(screen.data(), world->pixels, world->rowBytes);
  finishMinorWorld(args, "Sinclair (.SCR)", FOUR_CHAR_CODE(".SCR"));
  if (cut) reportIncompleteImageData(args.fileName);
  return true;
}

bool readDuneAAIImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || minorExtension(args) != "AAI") return false;
  const SInt64 width = minorLE32(args.bytes), height = minorLE32(args.bytes + 4);
  if (width < 1 || height < 1) return false;
  // Dividing the length avoids forming width * height * 4, which two large 32-bit sides could push
  // past 64 bits. Width must already be known to be at least 1.
  if ((args.length - 8) / 4 / width < height) {
    reportIncompleteImageData(args.fileName);  // cut short: damaged, not of no format
    return false;
  }
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  const UInt8* p = args.bytes + 8;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    // Each pixel's four bytes are stored in reverse: file bytes 1, 2, 3, 4 become 4, 3, 2, 1, so
    // the last one lands first in the world's pixel.
    for (SInt64 x = 0; x < width; ++x, p += 4) row[4 * x] = p[3], row[4 * x + 1] = p[2], row[4 * x + 2] = p[1], row[4 * x + 3] = p[0];
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  screensCommitAlpha(args, "Dune (.AII)", FOUR_CHAR_CODE(".AII"));
  return true;
}

// When probing, the extension must be VTP, as the file has no signature beyond its width;
// otherwise the length test alone decides.
bool readVitronicImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes || args.length < 2) return false;
  if (probing && minorExtension(args) != "VTP") return false;
  // With width 100, 3002 bytes give 30 rows. 502 bytes would give 5, raised to 10, and the length
  // test then refuses the file because 1002 bytes are needed.
  const SInt64 width = minorBE16(args.bytes);
  // The height follows from the length, held to 10 … 2,000 rows; the length must then
  // match it exactly.
  const SInt64 height = width > 0 ? std::clamp<SInt64>((args.length - 2) / width, 10, 2000) : 10;
  if (width < 1 || args.length != width * height + 2) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 8);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  for (SInt64 y = 0; y < height; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, args.bytes + 2 + y * width, std::size_t(width));
  finishMinorWorld(args, "VITRONIC", FOUR_CHAR_CODE("VITR"));
  return true;
}

bool readVBMImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || minorBE32(args.bytes) != 0x424DCB02) return false;
  const SInt64 width = minorBE16(args.bytes + 4), height = minorBE16(args.bytes + 6);
  if (width < 1 || height < 1) return false;
  // Under the VBM extension the length is free; with another name it must agree with the sides,
  // for example 28 bytes for 16 x 10 pixels.
  if (args.length != width * height / 8 + 8 && minorExtension(args) != "VBM") return false;
  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return false;
  loadSystemPalette(1, args.document->bildPtr()->Palette);
  const SInt64 rowBytes = (width + 7) / 8;
  // Data shorter than the rows: what there is, the rest white.
  for (SInt64 y = 0; y < height; ++y) {
    // Rows follow the 8-byte header and start on whole bytes. The last row present may be partial,
    // so the copy is held to the bytes that are left.
    const SInt64 at = 8 + y * rowBytes;
    if (at >= args.length) break;
    std::memcpy(world->pixels + y * world->rowBytes, args.bytes + at, std::size_t(std::min(rowBytes, args.length - at)));
  }
  finishMinorWorld(args, "VBM", FOUR_CHAR_CODE("VBM "));
  return true;
}

bool readBUFImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes) return false;
  if (probing && minorExtension(args) != "BUF") return false;
  // The three planes must all be there: a shorter file is not a BUF picture.
  if (args.length < 3 * kBUFPlane) return false;
  ODGWorld* world = startMinorWorld(args, kBUFWidth, kBUFHeight, 32);
  if (!world) return false;
  // Hue, saturation and value are whole planes of 204800 bytes, one after the other, so a pixel's
  // three parts share the same index.
  const UInt8* hue = args.bytes;
  const UInt8* saturation = hue + kBUFPlane;
  const UInt8* value = saturation + kBUFPlane;
  for (SInt64 y = 0; y < kBUFHeight; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < kBUFWidth; ++x) {
      const SInt64 i = y * kBUFWidth + x;
      // Multiplying by 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 0x12
      // becomes 0x1212. The results are cut back to their high bytes below.
      const RGBColor c = convertHSVToRGB({UInt16(hue[i] * 257), UInt16(saturation[i] * 257), UInt16(value[i] * 257)});
      // Odd rows run from right to left.
      UInt8* px = row + 4 * (y % 2 ? kBUFWidth - 1 - x : x);
      px[0] = 0, px[1] = UInt8(c.red >> 8), px[2] = UInt8(c.green >> 8), px[3] = UInt8(c.blue >> 8);
    }
    // Passes the row index against the last index, so the final call reports 399 of 399.
    if (codecRowCancelled(args, y, kBUFHeight - 1)) return false;
  }
  finishMinorWorld(args, "BUF", FOUR_CHAR_CODE("BUF "));
  return true;
}

// The exact length is the only test, so a file of 262144 bytes is taken under whatever name it
// has.
bool readVoxelImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length != kVoxelBytes) return false;
  ODGWorld* world = startMinorWorld(args, 512, 512, 8);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  for (SInt64 y = 0; y < 512; ++y) std::memcpy(world->pixels + y * world->rowBytes, args.bytes + 512 * y, 512);
  finishMinorWorld(args, "Voxel", FOUR_CHAR_CODE("VOXE"));
  return true;
}

bool getQLHighResolutionMode() { return gQLHighResolution.load(); }
void setQLHighResolutionMode(bool on) { gQLHighResolution.store(on); }

bool readSinclairQLImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length != kQLBytes) return false;
  // Only an interactive open (mode 0, or 5, the window's own open) reads these bare
  // screens; a batch, a preview or a slide show refuses them with the caller's flag
  // set, so that no later reader takes them for something else.
  if (args.alertKind != 0 && args.alertKind != 5) {
    if (args.cancelOut) *args.cancelOut = 1;
    return false;
  }
  const bool high = getQLHighResolutionMode();
  setQLHighResolutionMode(high);
  // Both modes use 128 bytes a row, 512 pixels of 2 bits or 256 of 4, which is why the file alone
  // cannot tell them apart and the mode decides.
  const SInt64 width = high ? 512 : 256, bits = high ? 2 : 4;
  ODGWorld* world = startMinorWorld(args, width, 256, bits);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  clearPalette(palette);
  if (high) {
    // The order matches the index built below, twice the red bit plus the green bit: 1 is green, 2
    // red, 3 white.
    const UInt8 colours[4][3] = {{0, 0, 0}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i) assignRGBColor8(&palette[i], colours[i][0], colours[i][1], colours[i][2]);
  } else {
    // The index here is 4 for green, 2 for red and 1 for blue. Four bits allow 16 entries, but
    // only 0 to 7 can occur; the others are made black.
    const UInt8 colours[8][3] = {{0, 0, 0},     {0, 0, 255},   {255, 0, 0},   {255, 0, 255},
                                 {0, 255, 0},   {0, 255, 255}, {255, 255, 0}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i)
      assignRGBColor8(&palette[i], i < 8 ? colours[i][0] : 0, i < 8 ? colours[i][1] : 0, i < 8 ? colours[i][2] : 0);
  }
  for (SInt64 y = 0; y < 256; ++y) {
    const UInt8* src = args.bytes + 128 * y;
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 pair = 0; pair < 64; ++pair) {
      const UInt8 even = src[2 * pair], odd = src[2 * pair + 1];
      if (high) {
        // Eight pixels: green bits in the even byte, red in the odd one.
        UInt16 packed = 0;
        // Takes one bit from each byte per pixel, leftmost first. Even and odd byte both 0x80 give
        // index 3 in the top two bits, so the pair is written as 0xC0, 0x00.
        for (int p = 0; p < 8; ++p) {
          const int v = 2 * ((odd >> (7 - p)) & 1) + ((even >> (7 - p)) & 1);
          packed = UInt16(packed | v << (14 - 2 * p));
        }
        row[2 * pair] = UInt8(packed >> 8), row[2 * pair + 1] = UInt8(packed);
      } else {
        // Four pixels a pair, two bits of each byte for one pixel. Green is the upper bit of the
        // even byte's two, whose lower bit is left unused; red and blue are the two bits of the
        // odd byte.
        for (int p = 0; p < 4; ++p) {
          const int v = 4 * ((even >> (7 - 2 * p)) & 1) + 2 * ((odd >> (7 - 2 * p)) & 1) + ((odd >> (6 - 2 * p)) & 1);
          // Two pixels share a byte, the left one in the high half. They are merged by OR, so the
          // world's bytes must start as zero.
          UInt8& o = row[2 * pair + p / 2];
          o = UInt8(o | (p % 2 ? v : v << 4));
        }
      }
    }
  }
  finishMinorWorld(args, "Sinclair QL", FOUR_CHAR_CODE("Qfil"));
  return true;
}

bool readDotDImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length != kDotDBytes) return false;
  const std::string ext = minorExtension(args);
  if (ext != "D") return false;
  ODGWorld* world = startMinorWorld(args, 320, 200, 1);
  if (!world) return false;
  loadSystemPalette(1, args.document->bildPtr()->Palette);
  // Without a table the bytes are stored unchanged. The exchanges that follow move odd places
  // only: bytes 1, 3, 5 holding a, b, c would end as b, c, a in a row that short.
  const std::uint8_t* reversal = getPixelReversalTable(130);
  for (SInt64 y = 0; y < 200; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 i = 0; i < 40; ++i) row[i] = reversal ? reversal[args.bytes[40 * y + i]] : args.bytes[40 * y + i];
    // One exchange after the other: each odd byte takes the one two places right of it,
    // and the last odd place the former byte 1.
    for (SInt64 i = 3; i < 40; i += 2) std::swap(row[i], row[i - 2]);
  }
  finishMinorWorld(args, ".D", FOUR_CHAR_CODE(".D  "));
  return true;
}

bool readARTImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 8 || minorExtension(args) != "ART") return false;
  const SInt64 width = minorLE16(args.bytes + 2), height = minorLE16(args.bytes + 6);
  // Rows are padded to an even byte count: width 9 takes 2 bytes, 17 takes 4. Width 0 makes this
  // 0, so the side check has to come before the division by it.
  const SInt64 rowBytes = ((width + 7) / 8 + 1) / 2 * 2;
  if (width < 1 || height < 1) return false;
  // Rows that end before the header's height: the file was cut; the rows that arrived
  // are the picture's top, the rest blank.
  const SInt64 wholeRows = std::min<SInt64>(height, (args.length - 8) / rowBytes);
  if (!minorDataCanFill(args, width, height, 1, (args.length - 8) * 8)) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return false;
  loadSystemPalette(1, args.document->bildPtr()->Palette);
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    // Only the bytes that hold pixels are copied, not the padding. Missing rows are set to ones
    // because the inversion below turns them into 0, the blank index.
    if (y < wholeRows) std::memcpy(row, args.bytes + 8 + y * rowBytes, std::size_t((width + 7) / 8));
    else std::memset(row, 0xFF, std::size_t((width + 7) / 8));
    // A set bit is white in the file.
    for (SInt64 i = 0; i < (width + 7) / 8; ++i) row[i] = UInt8(~row[i]);
  }
  finishMinorWorld(args, "ART", FOUR_CHAR_CODE("ART "));
  if (wholeRows < height) reportIncompleteImageData(args.fileName);
  return true;
}

bool readColoRIXImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 778 || std::memcmp(args.bytes, "RIX3", 4) != 0) return false;
  const SInt64 width = minorLE16(args.bytes + 4), height = minorLE16(args.bytes + 6);
  // 778 is a 10-byte header plus 256 palette entries of 3 bytes; one byte a pixel must account for
  // exactly the rest.
  if (width < 1 || height < 1 || args.length != width * height + 778) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 8);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  for (int i = 0; i < 256; ++i) {
    // Components run from 0 to 63 and are widened to the full range: 63 becomes 255 and 32 becomes
    // 130.
    const UInt8* e = args.bytes + 10 + 3 * i;
    assignRGBColor8(&palette[i], screensSixBit(e[0]), screensSixBit(e[1]), screensSixBit(e[2]));
  }
  for (SInt64 y = 0; y < height; ++y)
    std::memcpy(world->pixels + y * world->rowBytes, args.bytes + 778 + y * width, std::size_t(width));
  finishMinorWorld(args, "SCX (ColoRIX)", FOUR_CHAR_CODE("RIX3"));
  return true;
}

bool readSHPImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 576) return false;
  if (args.bytes[0] != 0x0B || args.bytes[1] != 0x34 || args.bytes[2] != 0x58) return false;
  // Whole records only: 1200 bytes hold 2 shapes, and the 46 bytes left over are ignored.
  const SInt64 shapes = args.length / kSHPShapeBytes;
  if (shapes < 1) return false;
  // Lays the shapes out in a nearly square grid. Ten shapes give 3 rows, and rounding up gives 4
  // columns, so two cells stay as the world was made.
  const SInt64 gridRows = std::max<SInt64>(1, std::llround(std::sqrt(double(shapes))));
  const SInt64 gridColumns = (shapes + gridRows - 1) / gridRows;
  ODGWorld* world = startMinorWorld(args, gridColumns * 88, gridRows * 52, 1);
  if (!world) return false;
  loadSystemPalette(1, args.document->bildPtr()->Palette);
  for (SInt64 k = 0; k < shapes; ++k) {
    const UInt8* bitmap = args.bytes + kSHPShapeBytes * k + 4;
    for (SInt64 i = 0; i < 52; ++i)
      std::memcpy(world->pixels + (52 * (k / gridColumns) + i) * world->rowBytes + 11 * (k % gridColumns),
                  bitmap + 11 * i, 11);
  }
  finishMinorWorld(args, "SHP", FOUR_CHAR_CODE("SHPp"));
  return true;
}

}  // namespace od
