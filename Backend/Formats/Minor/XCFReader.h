// The native files of the GIMP image editor in the format's early versions ("gimp xcf "
// with the version tags "file", "v001" and "v002"): 8 bits a channel, 64 × 64 tiles of
// run-length coded channels. One layer becomes a flat picture, several become the
// document's layers with their names, opacities and positions.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads an XCF file; true when read. Files of later versions, of an unknown base type
/// or without a size are declined without a word.
bool readXCFImage(const CodecReadArgs& args);

/// Decodes one run-length coded tile of width × height pixels and `channels` channels
/// (each its own code, one after the other) into tile as four bytes a pixel (alpha,
/// red, green, blue), row by row with a pitch of 4 × width. The layer type places the
/// channels (0 RGB, 1 RGB with alpha, 2 grey, 3 grey with alpha, 4 indexed, 5 indexed
/// with alpha); palette holds 256 colours of three bytes for the indexed types.
/// Reads no byte at or beyond length; pixels the data do not reach keep what tile held.
/// The answer: whole; ended, when the data end before every channel of every pixel is
/// decoded; overrun, when a run goes past its channel's pixels (the code is damaged, as
/// GIMP finds it; decoding stops there).
enum class XCFTileCode { whole, ended, overrun };
XCFTileCode decodeXCFTileRLE(const UInt8* data, SInt64 length, SInt64 width, SInt64 height, SInt64 channels,
                             SInt32 layerType, const UInt8* palette, UInt8* tile);

}  // namespace od
