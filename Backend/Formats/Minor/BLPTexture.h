// The texture files of the BLP family: "BLP1" with JPEG data split into a shared header
// and the mipmaps, or with palette indices and an alpha plane or palette alpha; "BLP2"
// with DXT1, DXT3 or DXT5 blocks, or with palette indices. Only the largest mipmap (the
// first) is read. All numbers are little-endian.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a BLP texture; true when read. Data that is no BLP, a BLP1 without size or of
/// another compression, and a first mipmap outside the file are declined without a
/// word; a coding that is not decoded is declined with a message.
bool readBLPTexture(const CodecReadArgs& args);

}  // namespace od
