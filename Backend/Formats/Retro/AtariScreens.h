// Atari ST and Falcon screens: Degas (plain and packed), 32,000-byte monochrome dumps,
// NeoChrome pictures and animations, Tiny pictures and Falcon GFX dumps, over the ST
// palette of 16 colour words and the conversion of interleaved planes to chunky pixels.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

bool readDegasImage(const CodecReadArgs& args);
bool readPIC32KImage(const CodecReadArgs& args);
bool readNeoChromeImage(const CodecReadArgs& args);
/// Needs args.file: the frames are drawn over the ".NEO" picture of the same name.
bool readNeoChromeAnimation(const CodecReadArgs& args);
bool readTinyImage(const CodecReadArgs& args);
bool readGFXImage(const CodecReadArgs& args);

/// Palette entries 0 to 15 from 16 big-endian ST colour words.
void readSTPalette(RGBColor* palette, const UInt8* words);
/// count bytes of interleaved plane words into as many bytes of chunky pixels.
void convertLowResPlanes(const UInt8* source, UInt8* destination, SInt64 count);
void convertMediumResPlanes(const UInt8* source, UInt8* destination, SInt64 count);
void convert8Planes(const UInt8* source, UInt8* destination, SInt64 count);

}  // namespace od
