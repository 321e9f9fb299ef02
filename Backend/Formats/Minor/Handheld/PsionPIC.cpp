/*
 * Reads pictures of one or two bit planes into a 1-bit or 2-bit palette world, and writes
 * black-and-white pictures as a single plane. Reading takes the size from the first plane header,
 * and picPlaneRow supplies each row with its bits turned round and missing bytes zeroed. Writing
 * goes the other way: it gathers monochrome rows, turns their bits, and fills in the checksum once
 * all rows have passed.
 */
#include "Backend/Formats/Minor/Handheld/PsionPIC.h"

#include <algorithm>
#include <cstring>
#include <string>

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

constexpr SInt64 kPICPlaneHeaderBytes = 12;
constexpr SInt64 kPICPlanesAt = 8;

/// Row y of a plane with the bits turned most significant leftmost; zeros past the data.
void picPlaneRow(const CodecReadArgs& args, SInt64 start, SInt64 rowBytes, SInt64 y, UInt8* out, bool* shortData) {
  const UInt8* flip = getPixelReversalTable(130);
  const SInt64 at = start + y * rowBytes;
  const SInt64 have = std::clamp<SInt64>(args.length - at, 0, rowBytes);
  for (SInt64 i = 0; i < have; ++i) out[i] = flip[args.bytes[at + i]];
  if (have < rowBytes) {
    std::memset(out + have, 0, std::size_t(rowBytes - have));
    *shortData = true;
  }
}

}  // namespace

bool readPsionPIC(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < kPICPlanesAt + kPICPlaneHeaderBytes) return false;
  if (std::memcmp(b, "PIC", 3) != 0 || b[3] != 0xDC) return false;
  const SInt64 planes = minorLE16(b + 6);
  if (planes < 1) return false;
  const SInt64 width = minorLE16(b + 10), height = minorLE16(b + 12), size = minorLE16(b + 14);
  // The second plane counts as the grey one only if its header is present and gives the same size
  // as the first; otherwise just the first plane is shown, as black and white.
  const bool gray = planes >= 2 && args.length >= kPICPlanesAt + 2 * kPICPlaneHeaderBytes && minorLE16(b + 26) == size;
  if (width < 1 || height < 1) return false;
  // Rows are padded to 16 bits: a width of 17 takes 4 bytes.
  const SInt64 rowBytes = (width + 15) / 16 * 2;
  // Pixels are taken to follow directly after all the plane headers, plane after plane: with two
  // planes the first starts at 8 + 24 = 32.
  const SInt64 first = kPICPlanesAt + kPICPlaneHeaderBytes * planes, second = first + size;

  ODGWorld* world = startMinorWorld(args, width, height, gray ? 2 : 1);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  assignRGBColor8(&palette[0], 255, 255, 255);
  if (gray) {
    // Indexes 1 and 2 share one grey, though the loop below produces only 0, 1 and 3.
    assignRGBColor8(&palette[1], 127, 127, 127);
    assignRGBColor8(&palette[2], 127, 127, 127);
    assignRGBColor8(&palette[3], 0, 0, 0);
  } else {
    assignRGBColor8(&palette[1], 0, 0, 0);
  }
  bool shortData = false;
  std::vector<UInt8> dark(static_cast<std::size_t>(rowBytes)), mid(gray ? static_cast<std::size_t>(rowBytes) : 0);
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memset(row, 0, std::size_t(world->rowBytes));
    picPlaneRow(args, first, rowBytes, y, dark.data(), &shortData);
    if (!gray) {
      std::memcpy(row, dark.data(), std::size_t(std::min<SInt64>(rowBytes, world->rowBytes)));
      continue;
    }
    picPlaneRow(args, second, rowBytes, y, mid.data(), &shortData);
    for (SInt64 x = 0; x < width; ++x) {
      const int bit = 7 - int(x & 7);
      // Black wins where both planes have the bit set; the second plane matters only where the
      // first is clear.
      const UInt8 v = (dark[std::size_t(x >> 3)] >> bit) & 1 ? 3 : (mid[std::size_t(x >> 3)] >> bit) & 1 ? 1 : 0;
      // Four pixels share a byte, leftmost highest: pixel 5 goes into byte 1, shifted by 4.
      row[x >> 2] = UInt8(row[x >> 2] | v << (6 - 2 * (x & 3)));
    }
  }
  finishMinorWorld(args, "PSION", FOUR_CHAR_CODE("PSIO"));
  if (shortData) reportIncompleteImageData(args.fileName);
  return true;
}

bool writePsionPIC(const CodecWriteArgs& args) {
  if (!args.image || args.width < 1 || args.height < 1) return false;
  const SInt64 width = args.width, height = args.height;
  const SInt64 rowBytes = (width + 15) / 16 * 2;
  // The product is formed last, when both factors are known to be small. At 8,192 across a row
  // takes 1,024 bytes, so 63 rows fit and 64 do not.
  if (width > kPsionPICMaxWidth || height > 0xFFFF || rowBytes * height > 0xFFFF) {
    // The plane's size is a 16-bit field: a larger plane cannot be described.
    if (args.context)
      reportMessageByMode(*args.context,
                          "The file \"" + (args.targetName.empty() ? args.fileName : args.targetName) +
                              "\" cannot be saved as PSION PIC: the format holds pictures of up to 8,192 pixels "
                              "across and 64 KB of pixels.",
                          SInt16(args.alertKind));
    return false;
  }
  UInt8* rows = nullptr;
  SInt64 sourceRow = 0;
  createMonochromeRows(args.image, width, height, &rows, &sourceRow);
  if (!rows) return false;
  // The last two bytes hold the place of the checksum, which is known only after the rows.
  RetroBytes file = {'P', 'I', 'C', 0xDC, 0x30, 0x30, 1, 0, 0, 0};
  for (SInt64 v : {width, height, rowBytes * height}) file.push_back(UInt8(v)), file.push_back(UInt8(v >> 8));
  file.insert(file.end(), {12, 0, 0, 0});
  const UInt8* flip = getPixelReversalTable(130);
  UInt16 crc = 0;
  bool cancelled = false;
  // Cancelling ends the loop instead of returning at once, so that the monochrome rows are still
  // released below.
  for (SInt64 y = 0; y < height && !cancelled; ++y) {
    for (SInt64 i = 0; i < rowBytes; ++i) {
      // The source rows may be shorter than the padded file rows; the rest is filled with light
      // pixels.
      const UInt8 v = i < sourceRow ? rows[y * sourceRow + i] : 0;
      updateCRC16(&crc, v);  // least significant first: the bits as they are stored
      file.push_back(flip[v]);
    }
    cancelled = retroWriteCancelled(args, y, height);
  }
  disposeMonochromeRows(&rows);
  if (cancelled) return false;
  // The checksum goes in high byte first, unlike the low-byte-first size fields.
  file[8] = UInt8(crc >> 8), file[9] = UInt8(crc);
  return codecWriteFile(args, FOUR_CHAR_CODE("PSIO"), file.data(), SInt64(file.size()));
}

}  // namespace od
