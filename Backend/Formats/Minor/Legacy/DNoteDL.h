// Two readers that draw rather than copy rows: D-Note pen drawings (the pen records of
// a digital notepad replayed as lines) and DL animations (palette screens cut into
// frames, the first shown and every listed frame in the film).
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// "UEDY" and "HARD": the pen records drawn in black, blue or red on white. "D-Note",
/// '.DNT'.
bool readDNoteImage(const CodecReadArgs& args);
/// Version 1 or 2 under a name ending in ".DL" exactly (upper case). "DL", 'DLdl'.
bool readDLAnimation(const CodecReadArgs& args);
/// A DL title or author (every bit of each character inverted) as plain text: up to
/// the first zero byte, stored bytes of 224 or more as blanks.
std::string decodeDLText(const UInt8* stored, std::size_t count);
/// Frame n of the screens (width × height, rows 320 bytes apart) into rows 0 … height −
/// 1 of a 32-bit X, R, G, B context, each index through the three tables.
void drawDLFrame(const UInt8* screens, SInt64 width, SInt64 height, SInt64 frame, CGContextRef context,
                 const UInt8* red, const UInt8* green, const UInt8* blue);

}  // namespace od
