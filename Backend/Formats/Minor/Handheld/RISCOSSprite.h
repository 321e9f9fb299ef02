// RISC OS sprite files: a sprite area (a count, the offset of the first sprite and of the
// free space, all 32-bit little-endian, offsets counted from 4 bytes before the file)
// holding sprites, each a 44-byte header, optional palette words, rows of whole words
// with their pixels least significant first, and an optional mask. Old-style sprites name
// a screen mode; new-style ones give their type and resolution in the mode word.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads one sprite of the area (the page chooser picks it when there are several):
/// true when read. Declines data that is not a sprite area; an illegal mode is reported.
bool readRISCOSSprite(const CodecReadArgs& args);

/// Bits per pixel of old screen mode m from the mode table of the resources; 0 for an
/// illegal mode or a table that cannot be read.
SInt32 riscOSModeDepth(SInt32 mode);

}  // namespace od
