// What the readers and writers of the retro formats share: bounded big- and
// little-endian reads over a file's bytes, the film budget, the hand-over of a decoded
// world (15-bit colour or palette), the frames of an animation, and the grow-and-write
// output of the writers.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct ODGWorld;

inline UInt32 retroBE16(const UInt8* p) { return UInt32(p[0]) << 8 | p[1]; }
inline UInt32 retroBE32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
inline UInt32 retroLE16(const UInt8* p) { return UInt32(p[1]) << 8 | p[0]; }
inline UInt32 retroLE32(const UInt8* p) { return UInt32(p[3]) << 24 | UInt32(p[2]) << 16 | UInt32(p[1]) << 8 | p[0]; }
inline bool retroHas(const CodecReadArgs& a, SInt64 at, SInt64 count) {
  return at >= 0 && count >= 0 && at <= a.length - count;
}
inline bool retroTag(const UInt8* p, std::string_view tag) {
  for (std::size_t i = 0; i < tag.size(); ++i)
    if (p[i] != UInt8(tag[i])) return false;
  return true;
}

/// The extension of the file name, upper-cased ("" without one).
std::string retroExtension(const std::string& fileName);

/// Bytes of frame pixels a film read from dataLength bytes may hold: the decode budget
/// of its data, never above the reader's ceiling or 1 GiB.
SInt64 retroFilmBudget(SInt64 dataLength);

/// Hands the record's world to the current layer: 16-bit worlds as RGB555 colour (the
/// record then says 32 bits), others through the palette; with alpha from byte 0.
void retroCommitWorld(ODDocumentData* document, bool withAlpha = false);

struct ContextRelease {
  void operator()(CGContextRef c) const { CGContextRelease(c); }
};
using RetroContext = std::unique_ptr<std::remove_pointer_t<CGContextRef>, ContextRelease>;

/// Rows of pixels at the depth (rowBytes apart) as the record's world, committed to the
/// layer; false when the world cannot be had (reported).
bool retroCommitRows(const CodecReadArgs& args, const UInt8* rows, SInt64 rowBytes, SInt64 width, SInt64 height,
                     SInt64 bits);

/// A new context like the document holding the world drawn through the palette
/// (16-bit worlds as RGB555 colour); null when it cannot be made.
RetroContext retroDrawWorld(ODDocumentData* document, const ODGWorld* world, const RGBColor* palette);

/// Makes a zero-filled frame table the record's film (any old film is freed); false
/// when it cannot be had.
bool retroStartFilm(ODDocumentData* document);
/// Fills frame index with the context (the table keeps its own reference) and the
/// common fields; a copy of palette when given.
void retroSetFrame(ODDocumentData* document, SInt64 index, CGContextRef context, SInt32 delay,
                   const RGBColor* palette = nullptr, UInt8 customColors = 0);

/// Packs the bits of chunky 8-bit values into a world row of 1, 2, 4 or 8 bits,
/// most significant first.
void retroPackRow(const UInt8* values, SInt64 count, SInt64 bits, UInt8* row);

/// A writer's whole file in memory, written at the end through the frame.
using RetroBytes = std::vector<UInt8>;
inline void putBE16(RetroBytes& b, UInt32 v) {
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}
inline void putBE32(RetroBytes& b, UInt32 v) {
  putBE16(b, v >> 16);
  putBE16(b, v & 0xFFFF);
}
inline void putTag(RetroBytes& b, std::string_view tag) { b.insert(b.end(), tag.begin(), tag.end()); }

}  // namespace od

namespace od {

/// The image a writer reads: its pixels at 1 to 8 bits (indices, with the palette they
/// index: the document's, or a black-first grey ramp for grey pixels), 16 bits (RGB555,
/// high byte first) or 32 bits (0, red, green, blue); other depths through a 32-bit copy.
struct RetroSource {
  RetroContext copy;
  const UInt8* pixels = nullptr;
  SInt64 rowBytes = 0, bits = 0, width = 0, height = 0;
  RGBColor palette[256]{};
  bool gray = false;
  /// A palette document's colour image as the indices of its palette (one byte each),
  /// when every pixel has its colour there; pixels then reads these rows.
  std::vector<UInt8> indices;
  /// The value of pixel x of a row at 1 to 8 bits.
  UInt8 index(const UInt8* row, SInt64 x) const {
    if (bits == 8 || !indices.empty()) return row[x];
    const SInt64 perByte = 8 / bits;
    return UInt8((row[x / perByte] >> (8 - bits * (1 + x % perByte))) & ((1 << bits) - 1));
  }
};
/// False when the image cannot be read.
bool retroOpenSource(const CodecWriteArgs& args, RetroSource* source);
/// Reports row progress; true when the caller asked to stop.
bool retroWriteCancelled(const CodecWriteArgs& args, SInt64 row, SInt64 height);

}  // namespace od
