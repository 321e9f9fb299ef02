#include "Backend/Formats/Minor/Unix/UtahRLEReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kRLEHeaderBytes = 15;
enum : UInt8 { kRLEClearFirst = 1, kRLENoBackground = 2, kRLEComments = 8 };
enum : UInt8 { kRLESkipLines = 1, kRLESetColour = 2, kRLESkipPixels = 3, kRLEByteData = 5, kRLERunData = 6, kRLEEnd = 7 };

}  // namespace

bool readUtahRLEImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !b || length < kRLEHeaderBytes || b[0] != 0x52 || b[1] != 0xCC) return false;
  const SInt64 width = minorLE16(b + 6), height = minorLE16(b + 8);
  const UInt8 flags = b[10], colours = b[11], bits = b[12], mapCount = b[13], mapPower = b[14];
  // One or three channels are shown; a fourth (alpha or more) is not part of the picture.
  if (colours == 0 || colours == 2 || bits != 8 || width <= 0 || height <= 0) return false;
  const SInt64 channels = std::min<SInt64>(colours, 3);
  if (mapCount > 1 && (mapCount != 3 || mapPower < 2)) return false;
  // Maps longer than 256 entries are read for their first 256: indices are bytes.
  if (mapPower > 16) return false;
  const SInt64 mapLength = SInt64(1) << mapPower;

  SInt64 at = kRLEHeaderBytes;
  std::array<UInt8, 3> background{};
  if (flags & kRLENoBackground) {
    at += 1;
  } else {
    for (SInt64 c = 0; c < colours; ++c, ++at)
      if (c < 3 && at < length) background[std::size_t(c)] = b[at];
    if ((colours & 1) == 0) at += 1;
  }
  std::array<std::array<UInt8, 256>, 3> maps;
  for (auto& m : maps)
    for (int i = 0; i < 256; ++i) m[std::size_t(i)] = UInt8(i);
  for (SInt64 m = 0; m < mapCount; ++m)
    for (SInt64 i = 0; i < mapLength; ++i, at += 2)
      if (m < 3 && i < 256 && at + 1 < length) maps[std::size_t(m)][std::size_t(i)] = b[at + 1];
  if ((flags & kRLEComments) && at + 1 < length) {
    const SInt64 n = minorLE16(b + at);
    at += 2 + n + (n & 1);
  }

  const SInt64 depth = channels == 1 ? 8 : 32;
  ODGWorld* world = startMinorWorld(args, width, height, depth);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  const SInt64 rowBytes = world->rowBytes;
  if ((flags & kRLEClearFirst) && !(flags & kRLENoBackground)) {
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* row = world->pixels + y * rowBytes;
      if (channels == 1) {
        std::memset(row, background[0], std::size_t(width));
      } else {
        for (SInt64 x = 0; x < width; ++x)
          row[4 * x] = 0, row[4 * x + 1] = background[0], row[4 * x + 2] = background[1],
                  row[4 * x + 3] = background[2];
      }
    }
  }

  // Stores v at the column of the line and channel, when all three are in the picture.
  SInt64 line = 0, column = 0, channel = 0;
  auto store = [&](UInt8 v) {
    if (channel < channels && line < height && column >= 0 && column < width) {
      UInt8* row = world->pixels + (height - 1 - line) * rowBytes;
      if (channels == 1)
        row[column] = v;
      else
        row[4 * column + 1 + channel] = v;
    }
    ++column;
  };
  SInt64 reported = at * 100 / length;
  // The end opcode, or the last line reached with every operand whole: anything else is
  // a stream cut short.
  bool ended = false, cut = false;
  SInt32 unknownOpcode = -1;
  while (at < length) {
    const UInt8 op = b[at];
    // Bit 6 marks the long form; bit 7 belongs to no opcode, so a byte with it set is
    // damage rather than the opcode of its low bits.
    if (op & 0x80) {
      unknownOpcode = op;
      break;
    }
    const UInt8 code = op & 0x3F;
    const bool longForm = (op & 0x40) != 0;
    SInt64 operand = 0;
    SInt64 next = at + 2;
    if (code == kRLESkipLines || code == kRLESetColour || code == kRLESkipPixels || code == kRLEByteData || code == kRLERunData) {
      if (longForm && code != kRLESetColour) {
        if (at + 3 >= length) {
          cut = true;
          break;
        }
        operand = minorLE16(b + at + 2);
        next = at + 4;
      } else {
        if (at + 1 >= length) {
          cut = true;
          break;
        }
        operand = b[at + 1];
      }
    }
    if (code == kRLEEnd) {
      ended = true;
      break;
    }
    switch (code) {
      case kRLESkipLines:
        line = std::min(line + operand, height);
        column = 0;
        break;
      case kRLESetColour:
        channel = operand;
        column = 0;
        break;
      case kRLESkipPixels: column = std::min(column + operand, width); break;
      case kRLEByteData: {
        const SInt64 n = operand + 1;
        for (SInt64 i = 0; i < n && next + i < length; ++i) store(b[next + i]);
        if (next + n > length) cut = true;
        next += n + (n & 1);
        break;
      }
      case kRLERunData: {
        if (next >= length) {
          next = length;
          cut = true;
          break;
        }
        const UInt8 v = b[next];
        for (SInt64 i = 0; i <= operand && column < width; ++i) store(v);
        next += 2;
        break;
      }
      default:
        // An opcode the format does not have: the stream is damaged, and what follows
        // it cannot be told apart from operands.
        unknownOpcode = code;
        break;
    }
    if (unknownOpcode >= 0) break;
    at = next;
    const SInt64 percent = std::min(at, length) * 100 / length;
    if (percent > reported) {
      reported = percent;
      if (codecRowCancelled(args, percent, 100)) return false;
    }
  }

  if (mapCount > 0) {
    const UInt8 mask = UInt8(std::min<SInt64>(mapLength, 256) - 1);
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* row = world->pixels + y * rowBytes;
      if (channels == 1) {
        // A grey picture goes through the first map, however many the file has.
        for (SInt64 x = 0; x < width; ++x) row[x] = maps[0][row[x] & mask];
      } else {
        // Three channels through their own maps, or all through a single one.
        for (SInt64 x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c) {
            UInt8& v = row[4 * x + 1 + c];
            v = maps[mapCount == 1 ? 0 : std::size_t(c)][v & mask];
          }
      }
    }
  }
  finishMinorWorld(args, "RLE", FOUR_CHAR_CODE("RLE "));
  if (unknownOpcode >= 0)
    reportDamagedImageData(args.context, args.fileName,
                           "its run-length stream holds opcode " + std::to_string(unknownOpcode) +
                               ", which the format does not have",
                           args.alertKind);
  else if (cut || (!ended && line < height - 1))
    reportIncompleteImageData(args.fileName);
  return true;
}

}  // namespace od
