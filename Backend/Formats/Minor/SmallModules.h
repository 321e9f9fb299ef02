// Small readers for scientific, camera, chart and face-image files, each with its own
// recognition test: Gatan and TCL raw data, X-Face text, CVP planes, Magic Lantern
// .422 YUV tiles, FaceSaver hex text, BSB/KAP nautical charts, Fuji BAS image plates
// (a text header with an .IMG companion, or a 'fff1' resource), and the Mavica 411
// pictures whose JPEG stream lacks its quantisation tables. A file that fails a
// recognition test is left silently to the next reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"
#include "Backend/Formats/Codec/RawPixelImport.h"

namespace od {

/// Bytes FF FF at 0 (or at 10 after 00 "="), a big-endian header of total size, width,
/// height, bytes per pixel and data type (1 signed 16-bit, 2 float, 3 double, 6 8-bit)
/// whose size is width × height × bytes per pixel + 8: grey samples through the raw
/// import, "GATAN", 'GSHN'.
bool readGatanImage(const CodecReadArgs& args);
/// Version 1 at 0, "TCL" at 256: 8-bit grey from 512, 0 white; "TCL", 'TCLl'.
bool readTCLImage(const CodecReadArgs& args);
/// "X-Face:" in the first 4,096 bytes (text only): the 48 × 48 face compface decodes,
/// 1 bit; "X-Face", 'TEXT'.
bool readXFaceImage(const CodecReadArgs& args);
/// The 48 × 48 face (one byte a pixel, rows from the top, non-zero black) as compface's
/// compressed X-Face text (a blank first, lines of at most 78 characters, each further
/// line starting with a blank, a line feed at the end), ready to follow "X-Face:". None
/// when compface cannot be loaded or refuses the face.
std::optional<std::string> encodeXFaceText(const UInt8* face);
/// Files named *.cvp: 512 × 512 from three planes of red, green and blue; "CVP".
bool readCVPImage(const CodecReadArgs& args);

/// The tile grid of a Magic Lantern .422 file of the length: the first pair of grid and
/// tile size of the camera table whose 2 bytes per pixel make the length, else one tile
/// of 4/3, then of 16/9. All 0 when none fits.
struct MagicLanternGeometry {
  SInt64 across = 0, down = 0, tileWidth = 0, tileHeight = 0;
};
MagicLanternGeometry findMagicLantern422Geometry(SInt64 length);
/// Files named *.422 of a known geometry: U Y0 V Y1 tiles into 32-bit pixels.
bool readMagicLantern422Image(const CodecReadArgs& args);

/// The next two hexadecimal digits from *at as a byte; every other byte is skipped.
/// -1 when the text ends first.
int readFaceSaverHexByte(const UInt8* text, SInt64 length, SInt64* at);
/// "FirstName" at 0 and a "PicData" line: 8-bit grey from hexadecimal digits, bottom
/// row first; the header text becomes the comment. "FaceSaver", 'FaSa'.
bool readFaceSaverImage(const CodecReadArgs& args);

/// One header line of a BSB chart from *at: up to 1,024 characters, carriage returns
/// dropped; false when no line feed ends a line before the end.
bool readBSBHeaderLine(const UInt8* bytes, SInt64 end, SInt64* at, std::string* line);
/// What the header before the first 0x1A byte gives.
struct BSBHeader {
  SInt64 width = 0, height = 0;
  int depth = 0;
  RGBColor palette[256] = {};
  SInt64 textLength = 0;  // the header text, before the 0x1A byte
};
/// False for a header without its end, without data after it, with an "RA=" line of
/// neither form, or without a size.
bool parseBSBHeader(const UInt8* bytes, SInt64 length, BSBHeader* header);
/// Row row's runs into width palette indices (untouched where the row holds none);
/// false when the row's offset lies outside the file.
bool decodeBSBRow(const UInt8* bytes, SInt64 length, const BSBHeader& header, SInt64 row, UInt8* out);
/// Files named *.bsb or *.kap: the chart in 8-bit palette colours. "BSB/KAP", '.BSB'.
bool readBSBImage(const CodecReadArgs& args);

/// A first line "BAS_IMAGE_FILE": 8-bit grey from the companion file of the same name
/// with ".IMG" (none: not handled, silently). "FUJI", 'TEXT'.
bool readFujiBASImage(const CodecReadArgs& args);
/// A 'fff1' resource 128 in the file's resource fork: 8-bit grey from the data fork.
/// "FUJI", 'FujA'.
bool readFujiBASResourceImage(const CodecReadArgs& args);

/// Quantisation tables 0 and 1 (the example tables of ITU-T T.81 Annex K) scaled to
/// the quality, as two DQT segments appended to *out.
void writeStandardQuantTables(std::vector<UInt8>* out, int quality);
/// The JPEG stream of a Mavica 411 file rebuilt with its quantisation tables (quality
/// 64) in front of the frame: 0 with *out, -43 when the file cannot be read, -1 for a
/// wrong header, -108 when memory runs out.
OSErr rebuildMavica411JPEG(const FSRef* file, std::vector<UInt8>* out);
/// "BM" at 0 and "JPEG" at 30: the rebuilt stream decoded. "PIC/411", '.411'.
bool readMavica411Image(const CodecReadArgs& args);

/// The raw import's preview under the names its readers use: the record's bytes
/// imported into a document of its own; on success *outContext holds the image
/// (retained: the caller releases it) and *outBounds its bounds.
SInt64 getByteBlockLength(const RawImportRecord& block);
bool decodeRawDataToContext(ODBContextManager* context, const RawImportRecord& block,
                            const RawImportParameters& parameters, CGContextRef* outContext, CGRect* outBounds);

/// Copies at most width characters of text from *at up to a NUL into buffer (ended
/// with NUL; buffer holds width + 1) and advances *at by width. Nothing past length is read.
void readZeroTerminatedField(const char* text, SInt64 length, SInt64* at, char* buffer, SInt64 width);

}  // namespace od
