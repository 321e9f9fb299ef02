// Game textures. DirectDraw Surface files (.dds, .tex): DXT1, DXT3 and DXT5 blocks
// through the DXT block decoder, the common uncompressed layouts decoded here; a cube
// map opens as its faces side by side. ACE textures (.ace): colour planes per row or
// DXT1 blocks bottom-up, optionally zlib-compressed as a whole.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODGWorld;

/// Layouts a DDS header can name.
enum DDSLayout : int {
  kDDSNone = 0,
  kDDSDXT1 = 1,
  kDDSDXT3 = 3,
  kDDSDXT5 = 5,
  kDDSBGRA = 128,
  kDDSBGR = 129,
  kDDSGrey = 130,
  kDDSRGBA = 131,
  kDDS16 = 132,
  kDDSPalette8 = 133,
};

/// The layout a header names (kDDSNone for a file not taken), and the number of faces.
int ddsLayoutOf(const UInt8* bytes, SInt64 length, int* faces);

/// Decodes every face of the file into *world (made here, 32 bits, width × faces by
/// height): each face's first level, the faces one whole mip chain apart. 1 on success,
/// 0 for a file not taken or whose faces the data cannot fill, or the world's creation
/// error.
int decodeDDSSurface(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height, ODGWorld** world,
                     int* layout);

/// Reads a DDS file named *.dds or *.tex; true when read.
bool readDDSImage(const CodecReadArgs& args);

/// An ACE texture decoded: width × height pixels of R, G, B, the first row at the top.
struct ACEPicture {
  SInt64 width = 0, height = 0;
  std::vector<UInt8> rgb;
};

/// Inflates the zlib stream of a compressed ACE file in memory into the plain form (the
/// plain signature, then the inflated bytes). At most the stated size + 1,024 bytes, 64
/// times the file and 256 MB are made; a stream that would make more, or that ends
/// damaged, gives false.
bool inflateACEData(const UInt8* bytes, SInt64 length, std::vector<UInt8>* plain);

/// Decodes a plain ACE texture (24-bit planes with or without mask, 32-bit planes, DXT1
/// with or without alpha). False when a size, offset or row lies outside the data.
bool decodeACETexture(const UInt8* bytes, SInt64 length, SInt64 budget, ACEPicture* picture);

/// Reads an ACE texture named *.ace, plain or compressed; true when read.
bool readACEImage(const CodecReadArgs& args);

}  // namespace od
