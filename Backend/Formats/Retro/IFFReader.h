// The interleaved-bitmap family of the Interchange File Format: ILBM pictures (bit
// planes, with the Amiga display modes HAM6, HAM8, Extra Half-Brite and per-line
// palettes from SHAM and CTBL), PBM pictures (chunky bytes), CD-I "IMAG" pictures, and
// ANIM animations and CRNG colour cycling, which become film frames.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODGWorld;

/// True when the file was read.
bool readIFFImage(const CodecReadArgs& args);

/// The state of one read, shared by the picture, animation and CD-I decoders.
struct ILBMReadState {
  bool interlaced = false, ham = false, extraHalfBrite = false, hiRes = false;
  bool hasLinePalettes = false, paletteEveryTwoLines = false, isCTBL = false;
  bool compressed = false, hasDisplayMode = false, sawPalette = false, sawHeader = false;
  bool cdiPaletteCleared = false, isAnimation = false, unknownDelta = false, unknownCompression = false;
  std::vector<UInt16> lineColors;  // RGB555, 16 per line palette
  SInt64 bodyWidth = 0, width = 0, height = 0, planeCount = 0, pixelBits = 0;
  SInt64 dpiX = 0, dpiY = 0;
  UInt8 aspectX = 0, aspectY = 0;
  SInt64 masking = 0, colorCount = 0;
  // CD-I "IHDR" fields.
  SInt64 cdiLineSize = 0, cdiModel = 0, cdiDepth = 0;
  // ANIM sub-forms: the position after each "ILBM" type and the sub-form's end.
  std::vector<std::pair<SInt64, SInt64>> frameForms;
  struct Range {
    SInt64 low, high, rate;
  };
  std::vector<Range> ranges;  // at most 10
  // ANHD values of the sub-form being read.
  SInt64 animOperation = 0;
  UInt32 animBits = 0;
};

// Row unpackers and renderers, shared by the picture and its animation frames.

/// Bytes of one plane row: the width rounded up to 16 pixels.
inline SInt64 ilbmPlaneRowBytes(SInt64 width) { return (width + 15) / 16 * 2; }
/// Decodes one image row of planes (the mask plane row skipped with masking 1) into
/// planar (planeCount × plane row bytes), raw or ByteRun1, from *at up to end; false
/// when the data ended first (the rest of the row stays as it was cleared).
bool unpackPlanarRow(const UInt8* bytes, SInt64* at, SInt64 end, const ILBMReadState& s, UInt8* planar,
                     bool* crossed = nullptr);
/// The BODY from at to end into the record's world, row by row: bit planes, or chunky
/// PBM rows. 1 when every row was there, 0 when the data ended first, 2 when a run
/// crossed the end of its row or the body holds more than its rows (the coding does
/// neither: the data is damaged), 3 when a pixel indexes past the colour map, -1 when
/// cancelled.
int unpackPlanarBody(const CodecReadArgs& args, const ILBMReadState& s, SInt64 at, SInt64 end, ODGWorld* world);
int unpackPBMBody(const CodecReadArgs& args, const ILBMReadState& s, SInt64 at, SInt64 end, ODGWorld* world);
/// The first sub-form's BODY as planar rows (plane rows of each image row one after
/// the other, no mask plane): buffer A of an animation.
void unpackBodyPlanes(const CodecReadArgs& args, const ILBMReadState& s, SInt64 bodyAt, UInt8* planar);
/// A planar buffer as the pixels of a new world at the display mode's depth; null when
/// it cannot be had.
ODGWorld* planesToPixels(const ILBMReadState& s, const UInt8* planar, const RGBColor* palette);
/// One ByteRun1 (or raw) run of count bytes into out; false when the data ended first.
/// A run reaching past count bytes is cut there and sets *crossed when given.
bool unpackByteRun1(const UInt8* bytes, SInt64* at, SInt64 end, bool compressed, UInt8* out, SInt64 count,
                    bool* crossed = nullptr);
/// A planar row as row y of the world: palette indices packed at the world's depth,
/// 24 planes as 0, red, green, blue, or rendered by the display mode (HAM6, SHAM and line
/// palettes to RGB555, HAM8 to 32 bits). chunky holds the width's bytes.
void planarRowToWorld(const ILBMReadState& s, const UInt8* planar, SInt64 y, const RGBColor* palette, UInt8* chunky,
                      ODGWorld* world);
/// Chunky 8-bit values of a row as row y of the world (packing or display mode).
void chunkyRowToWorld(const ILBMReadState& s, const UInt8* chunky, SInt64 y, const RGBColor* palette, ODGWorld* world);
/// The depth of the world the display mode renders into.
SInt64 ilbmWorldBits(const ILBMReadState& s);

void renderHAM6(const UInt16* table, const UInt8* chunky, SInt64 width, UInt8* out);
void renderHAM6FromPalette(const RGBColor* palette, const UInt8* chunky, SInt64 width, UInt8* out);
void renderHAM8(const RGBColor* palette, const UInt8* chunky, SInt64 width, UInt8* out);
void renderSHAM(const ILBMReadState& s, const UInt8* chunky, SInt64 y, UInt8* out);
void renderLinePalettes(const ILBMReadState& s, const UInt8* chunky, SInt64 y, UInt8* out);

/// Chunk readers: data and size are the chunk's data (bounded by the file).
void readBitmapHeaderChunk(const UInt8* data, SInt64 size, ILBMReadState& s);
/// Colours into palette; with fill the rest become black and a two-colour map becomes
/// black and white. *changed is set when an entry's colour differed.
void readColorMapChunk(const UInt8* data, SInt64 size, ILBMReadState& s, RGBColor* palette, bool fill, bool* changed);
void readDisplayModeChunk(const UInt8* data, SInt64 size, ILBMReadState& s);
void readColorRangeChunk(const UInt8* data, SInt64 size, ILBMReadState& s);
void readLineColorTable(const UInt8* data, SInt64 size, ILBMReadState& s, bool isCTBL);
void readResolutionChunk(const UInt8* data, SInt64 size, ILBMReadState& s);
void readAnimHeaderChunk(const UInt8* data, SInt64 size, ILBMReadState& s);

// The animation and colour cycling (IFFAnimation.cpp) and CD-I pictures.

/// The sub-forms of an ANIM from the position after its type; true when any was found.
bool scanAnimSubForms(const CodecReadArgs& args, SInt64 at, SInt64 formEnd, ILBMReadState& s);
/// The frames after the committed first picture; bodyAt is the first BODY's length field.
void buildAnimFrames(const CodecReadArgs& args, ILBMReadState& s, SInt64 bodyAt);
/// The cycling frames from the committed picture and its 8-bit index copy (may be null).
void buildColorCycleFilm(const CodecReadArgs& args, const ILBMReadState& s, const ODGWorld* indices);
/// Applies one operation-5 DLTA (data after the length field) to a planar buffer.
void applyByteVerticalDelta(const UInt8* data, SInt64 size, const ILBMReadState& s, UInt8* planar);
/// CD-I pixel data from the IDAT chunk's data into the record's world.
bool readCDIImageData(const CodecReadArgs& args, ILBMReadState& s, SInt64 dataAt, SInt64 dataSize);

}  // namespace od
