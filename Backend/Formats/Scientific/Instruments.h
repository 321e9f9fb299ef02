// Pictures of measuring instruments, telescope and microscope cameras, satellites and
// texture tools: 3DF, AMBER, ONCOR, VG HB600, SBIG ST-X, Meteosat 5, NIF and NIST PCT.
// Each recognises its file by a magic text, a header rule or an exact size and gives
// an 8- or 32-bit picture.
#pragma once

#include <string>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

bool read3DFImage(const CodecReadArgs& args);
bool readAMBERImage(const CodecReadArgs& args);
bool readONCORImage(const CodecReadArgs& args);
bool readVGHB600Image(const CodecReadArgs& args);
bool readSBIGImage(const CodecReadArgs& args);
bool readMeteosat5Image(const CodecReadArgs& args);
bool readNIFImage(const CodecReadArgs& args);
bool readNISTPCTImage(const CodecReadArgs& args);

/// The next AMBER header word from *at: separators (bytes 6, 8, 9, 11 and 32) before it
/// skipped, at most 254 characters kept. Empty at the end of the data.
std::string readAMBERHeaderWord(const UInt8* bytes, SInt64 length, SInt64* at);
/// The next SBIG header line from *at: up to LF, at most 255 characters; the LF and the
/// byte after it are passed over.
std::string readSBIGHeaderLine(const UInt8* bytes, SInt64 length, SInt64* at);
/// The first run of digits in the text as a number; 0 when there is none.
SInt64 parseFirstNumber(const std::string& text);

}  // namespace od
