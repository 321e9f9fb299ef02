// Shared by the readers of this folder.
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Big- and little-endian words at a position the caller has bounds-checked.
inline UInt32 minorBE16(const UInt8* p) { return UInt32(p[0]) << 8 | p[1]; }
inline UInt32 minorBE32(const UInt8* p) { return minorBE16(p) << 16 | minorBE16(p + 2); }
inline UInt32 minorLE16(const UInt8* p) { return UInt32(p[1]) << 8 | p[0]; }
inline UInt32 minorLE32(const UInt8* p) { return minorLE16(p + 2) << 16 | minorLE16(p); }

struct ODGWorld;

/// Makes the record's world of width × height at bits per pixel (within the data's
/// budget), starts the load timing and sets the record's size and depth. Null (the
/// failure reported by codecCreateWorld) when the world cannot be had.
ODGWorld* startMinorWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits);
/// Whether the data can fill a width × height picture whose format's coding yields at
/// most mostPixels pixels from the data there is (raw rows: the rows it holds; a run
/// coding: its best ratio). A picture whose layer stays within the bytes any file may buy
/// is always made (a cut one opens with what arrived); a larger one the data cannot fill
/// is refused by its size before anything is allocated.
bool minorDataCanFill(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits, SInt64 mostPixels);

/// Ends a reader's picture: the format's name and type, the load timing, the world
/// committed to the current layer without alpha (16-bit worlds as x-5-5-5 RGB with
/// rgb16, else as grey).
void finishMinorWorld(const CodecReadArgs& args, std::string_view name, OSType type, bool rgb16 = false);
/// The same for a 16-bit world of big-endian 5-6-5 words (the handhelds' direct colour):
/// it becomes a 32-bit RGB world, each component widened by repeating its top bits (as
/// netpbm and ImageMagick widen them), then the layer.
void finishMinorWorld565(const CodecReadArgs& args, std::string_view name, OSType type);
/// The same for a world whose 32-bit pixels carry their opacity in byte 0: with hasAlpha
/// the layer gets an alpha from it.
void finishMinorWorldWithAlpha(const CodecReadArgs& args, std::string_view name, OSType type, bool hasAlpha);

/// The alpha a writer is handed (the document's alpha context as the save road hands it
/// over: 8 or 16 bits, inverted, 255 transparent), read as opacity. None when there is no
/// such context, or it has another depth or is smaller than width × height.
struct MinorWriterAlpha {
  const UInt8* data = nullptr;
  SInt64 rowBytes = 0, step = 1;
  explicit operator bool() const { return data != nullptr; }
  /// The opacity of pixel (x, y), 255 opaque (and 255 without an alpha).
  UInt8 opacity(SInt64 x, SInt64 y) const {
    return data ? UInt8(255 - data[y * rowBytes + x * step + step - 1]) : UInt8(255);
  }
};
MinorWriterAlpha minorWriterAlpha(const CodecWriteArgs& args, SInt64 width, SInt64 height);

/// The file's upper-cased extension (empty without one).
std::string minorExtension(const CodecReadArgs& args);

}  // namespace od
