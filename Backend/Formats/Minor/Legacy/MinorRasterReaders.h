// Small legacy raster formats of home computers, DOS paint programs, scanners, video
// and games: TRS-80 screens, Dr. Halo CUT pictures with their PAL palettes, QDV, the
// "DESR" VFF, GRP, ImageLab and Print-Technik grey pictures, MAG (MAKI02) and
// PlayStation TIM.
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// 19,200 raw bytes, a header form or a packed form; every row shown twice.
bool readTRS80Image(const CodecReadArgs& args);
/// Run-coded rows, each checked before anything is decoded; the palette from the PAL
/// file beside a file whose name ends in "CUT", else the 8-bit system palette.
bool readDrHaloImage(const CodecReadArgs& args);
/// The palette of the file beside the CUT file, named as it is with "PAL" for its last
/// three letters; false (the palette as it was) without one. Nothing else is opened.
bool loadDrHaloPalette(ODDocumentData* document, const FSRef* file);
bool readQDVImage(const CodecReadArgs& args);
/// "ncaa" headers whose first statement is "size W H": (2 × W) × H 4-bit greys.
bool readVFFImage(const CodecReadArgs& args);
/// The next word of digits and lower-case letters at or after *cursor (before end) into
/// word; *cursor moves past it. False when no word is left.
bool scanVFFWord(const UInt8* bytes, SInt64 end, SInt64* cursor, std::string* word);
/// Probed files need the extension "GRP".
bool readGRPImage(const CodecReadArgs& args, bool probing);
/// count unpacked bytes of a GRP row from source[*cursor] (before end) into
/// destination[*position …]; what the data lacks stays as it was.
void unpackGRPBytes(const UInt8* source, SInt64 end, SInt64* cursor, UInt8* destination, SInt64* position,
                    SInt64 count);
/// "B&W256" and Print-Technik grey pictures.
bool readImageLabImage(const CodecReadArgs& args);
/// Reads nothing and declines every file.
bool readPlaceholderImage(const CodecReadArgs& args);
bool readMAGImage(const CodecReadArgs& args);
/// 4- and 8-bit pictures with their colour table, 16-bit ones as 15-bit RGB.
bool readTIMImage(const CodecReadArgs& args);

}  // namespace od
