// TealPaint pictures in a Palm database file (PDB): each picture one record, or a grid of
// 160 × 160 tiles with further layers over the first, each record of 1, 2, 4, 8 or
// 16 bits, plain or run-length coded, named by a text line that gives its place in the
// grid. Decoded into 8-bit RGB for the Palm database reader, which also takes the
// handheld system palette from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace od {

/// 256 entries 0xRRGGBB: the handheld's six-level colour cube and greys, then 0x880000,
/// 0x880088, 0x008800, 0x008888 from entry 224 and black after.
void buildPalmPalette(std::uint32_t palette[256]);
/// The palette the TealPaint records index: as the system palette, but 0xEEEEEE and
/// 0xCCCCCC at 224 and 225 and the four colours from 226.
void buildTealPaintPalette(std::uint32_t palette[256]);

/// The run-length coding of the records: a control byte c gives (c >> 1) + 1 bytes,
/// the next byte repeated when c is odd, literal bytes when it is even. Bytes past the
/// data read as 0.
struct TealPaintRun {
  const std::uint8_t* bytes = nullptr;
  std::int64_t length = 0, at = 0;
  bool repeat = false;
  int remaining = 0;
  std::uint8_t value = 0;
};
/// Starts decoding at a position (the first byte read is a control byte).
void startTealPaintRun(TealPaintRun* run, const std::uint8_t* bytes, std::int64_t length, std::int64_t at);
std::uint8_t readTealPaintByte(TealPaintRun* run);

/// How many pictures the database at the path holds; 0 when it cannot be read.
int countTealPaintImages(const std::string& path);
/// Picture number index (0 the first) as width × height × 3 bytes, rows top first, in
/// *rgb (from malloc: the caller frees it). Size 0 and no buffer for a file that cannot
/// be read, a picture that is not there, a size or tile the file cannot hold.
void readTealPaintImage(const std::string& path, int index, std::uint16_t* width, std::uint16_t* height,
                        std::uint8_t** rgb);

}  // namespace od
