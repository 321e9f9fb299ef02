// The black-and-white formats of phones and pocket computers: the wireless
// bitmap WBMP, the Nokia group and operator graphics NGG, NCG and NOL, the
// Nokia over-the-air bitmap OTA (written only), the hexadecimal LOGO text and
// the Atari Portfolio screens PGC (packed, read and written) and PGF (raw, read
// only).
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Appends value as a WBMP multi-byte integer: seven bits a byte, most
/// significant group first, bit 7 set on every byte but the last.
void writeWBMPMultiByteInteger(std::vector<UInt8>* out, UInt32 value);

/// WBMP of type 0. With probing the file's extension must be "WBM" or "WBMP".
bool readWBMPImage(const CodecReadArgs& args, bool probing);
bool writeWBMPImage(const CodecWriteArgs& args);

/// NGG, NCG and NOL; NOL's network and country codes go into the record's MNC
/// and MCC.
bool readNokiaImage(const CodecReadArgs& args);
/// NGG with variant 49, NOL (with the document's MNC and MCC) with variant 50.
bool writeNokiaImage(const CodecWriteArgs& args, int variant);

/// The OTA bytes of packed one-bit rows (ceil(width / 8) bytes a row, set bit
/// black); empty for sizes the header cannot hold.
std::vector<UInt8> makeOTABytes(const UInt8* rows, SInt64 bytesPerRow, SInt64 width, SInt64 height);
bool writeOTAImage(const CodecWriteArgs& args);

/// LOGO text. With probing the extension must be "PICT" or "LOGO".
bool readLOGOImage(const CodecReadArgs& args, bool probing);
/// Writes the picture's monochrome rows at one bit a pixel; sizes above 255 are
/// refused with a message.
bool writeLOGOImage(const CodecWriteArgs& args);

/// Unpacks PGC packets from data into out (1,920 bytes); answers the bytes
/// produced.
std::size_t unpackPGCBytes(const UInt8* data, std::size_t length, UInt8 out[1920]);
/// The packets of a 1,920-byte screen.
std::vector<UInt8> packPGCBytes(const UInt8 screen[1920]);
/// PGC (extension "PGC", "PG" 0x01) and PGF (extension "PGF", exactly 1,920
/// bytes).
bool readPortfolioImage(const CodecReadArgs& args);
bool writePGCImage(const CodecWriteArgs& args);

}  // namespace od
