#include "Backend/Formats/Document/SWFWriter.h"

#include <algorithm>
#include <new>

#include "Backend/Formats/Document/DocumentWriting.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

/// Bit fields packed from the most significant bit of each byte down, as SWF wants; the
/// last byte is padded with zero bits.
struct Bits {
  std::vector<UInt8> bytes;
  int used = 8;  // bits taken in the last byte
  /// The low count bits of the value, the most significant first.
  void appendBitString(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used == 8) bytes.push_back(0), used = 0;
      if ((value >> i) & 1) bytes.back() = UInt8(bytes.back() | (0x80 >> used));
      ++used;
    }
  }
  /// The bits so far as whole bytes.
  const std::vector<UInt8>& packBitString() const { return bytes; }
};

/// Bits a signed field needs for values up to `largest` (its highest set bit's position
/// plus two: the sign and the bit itself); 1 for 0.
int signedBits(std::uint64_t largest) {
  if (largest == 0) return 1;
  int high = 63;
  while (!((largest >> high) & 1)) --high;
  return high + 2;
}

void put16(std::vector<UInt8>& out, UInt32 v) { out.push_back(UInt8(v)), out.push_back(UInt8(v >> 8)); }
void put32(std::vector<UInt8>& out, UInt32 v) { put16(out, v & 0xFFFF), put16(out, v >> 16); }

/// A RECT of 0, x, 0, y with n bits a value.
std::vector<UInt8> writeSWFRect(std::uint64_t x, std::uint64_t y, int n) {
  Bits b;
  b.appendBitString(std::uint64_t(n), 5);
  b.appendBitString(0, n), b.appendBitString(x, n), b.appendBitString(0, n), b.appendBitString(y, n);
  return b.packBitString();
}

/// The straight edges of one side of the rectangle, each delta in n bits: one edge while
/// n fits an edge record (17 bits at most, its 4-bit field being the bit count less 2),
/// else pieces of at most 65,535 twips in the bits each needs.
void edges(Bits& b, std::int64_t delta, bool vertical, int n) {
  constexpr std::int64_t kLargest = 65535;
  const std::int64_t step = delta < 0 ? -1 : 1;
  std::int64_t left = delta < 0 ? -delta : delta;
  do {
    const std::int64_t piece = std::min(left, kLargest);
    left -= piece;
    const int bits = n <= 17 ? n : signedBits(std::uint64_t(piece));
    b.appendBitString(0b11, 2);  // an edge, straight
    b.appendBitString(std::uint64_t(bits - 2), 4);
    b.appendBitString(vertical ? 0b01 : 0b00, 2);  // no general line; vertical or horizontal
    b.appendBitString(std::uint64_t(piece * step) & ((std::uint64_t(1) << bits) - 1), bits);
  } while (left > 0);
}

}  // namespace

std::vector<UInt8> writeSWFFile(const std::vector<UInt8>& jpeg, SInt64 width, SInt64 height) {
  std::vector<UInt8> out;
  if (width < 0 || height < 0 || width > (SInt64(1) << 31) / 20 || height > (SInt64(1) << 31) / 20 ||
      jpeg.size() > 0xFFFFFFFFu - 6)
    return out;
  const std::uint64_t X = std::uint64_t(width) * 20, Y = std::uint64_t(height) * 20;
  const int n = signedBits(X | Y);
  const std::vector<UInt8> frame = writeSWFRect(X, Y, n);
  out.insert(out.end(), {'F', 'W', 'S', 4, 0, 0, 0, 0});
  out.insert(out.end(), frame.begin(), frame.end());
  put16(out, 0x0100);  // one frame a second
  put16(out, 2);       // frames
  put16(out, 0x0243), out.insert(out.end(), {0, 0, 0});  // SetBackgroundColor: black
  // DefineBitsJPEG2, character 1: the stream after an empty marker pair.
  put16(out, 0x057F), put32(out, UInt32(jpeg.size() + 6)), put16(out, 1);
  out.insert(out.end(), {0xFF, 0xD9, 0xFF, 0xD8});
  out.insert(out.end(), jpeg.begin(), jpeg.end());
  // DefineShape, character 2: the rectangle filled with the bitmap, scaled 20 times.
  Bits shape;
  shape.appendBitString(0b000101, 6);  // style change: fill style 1 and a move
  shape.appendBitString(std::uint64_t(n), 5);
  shape.appendBitString(X, n), shape.appendBitString(Y, n);
  shape.appendBitString(1, 1);  // fill style 1
  edges(shape, -std::int64_t(X), false, n);
  edges(shape, -std::int64_t(Y), true, n);
  edges(shape, std::int64_t(X), false, n);
  edges(shape, std::int64_t(Y), true, n);
  shape.appendBitString(0, 6);  // end of shape
  put16(out, 0x00BF), put32(out, UInt32(frame.size() + shape.packBitString().size() + 15)), put16(out, 2);
  out.insert(out.end(), frame.begin(), frame.end());
  out.insert(out.end(), {1, 0x41, 1, 0, 0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00, 0, 0x10});
  out.insert(out.end(), shape.packBitString().begin(), shape.packBitString().end());
  put16(out, 0x0686), out.insert(out.end(), {0x06, 1, 0, 2, 0, 0});  // PlaceObject2 at depth 1
  put16(out, 0x0040), put16(out, 0x0040), put16(out, 0);  // two ShowFrames, End
  const UInt32 length = UInt32(out.size());
  for (int i = 0; i < 4; ++i) out[std::size_t(4 + i)] = UInt8(length >> (8 * i));
  return out;
}

bool writeSWFImage(ODBContextManager* context, ODDocumentData* /*document*/, CGContextRef image, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                   int reportMode, FSRef* written) {
  try {
    std::vector<UInt8> jpeg;
    const std::vector<UInt8> movie =
        encodeContextAsJPEGHandle(image, width, height,
                                  options ? options->integerForKey("ODSaveOptionSWFQuality") : 3, &jpeg)
            ? writeSWFFile(jpeg, width, height)
            : std::vector<UInt8>();
    if (movie.empty()) {
      reportFileError(context, paramErr, name, reportMode);
      return false;
    }
    OpenSaveFork out;
    FSRef made{};
    if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("TVOD"), FOUR_CHAR_CODE("SWFL"), &out.fork, false,
                               folder, reportMode, &made))
      return false;
    out.open = true;
    if (!writeAndCloseSaveFork(context, out, name, movie.data(), movie.size(), reportMode)) return false;
    if (written) *written = made;
    return true;
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, reportMode);
    return false;
  }
}

}  // namespace od
