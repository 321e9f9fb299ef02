/*
 * Checks the eight-byte TIFF header by hand, then lets parseTIFFDirectory walk the directories
 * into a local record and the document. Orientation and thumbnail range are copied out of that
 * record before it is disposed; the two value positions are written through the caller's pointers.
 */
#include "Backend/Formats/TIFF/EXIFOrientation.h"

#include <string>

#include "Backend/Formats/TIFF/TIFFDirectory.h"

namespace od {

void readEXIFOrientationAndThumbnail(ODBContextManager* context, ODDocumentData* document, const UInt8* data,
                                     SInt64 length, SInt16 reportMode, SInt32* thumbnailOffset,
                                     SInt32* thumbnailLength, SInt64* offsetValuePosition,
                                     SInt64* lengthValuePosition, SInt32* orientation, bool captionFromDescription) {
  T_TIFFDirRecS dir;
  initTIFFDirRecord(&dir);
  dir.jpegInterchangeFormat = 0;
  dir.jpegInterchangeFormatLength = 0;
  // Set ahead of the header checks, so both read -1 also when the header is rejected and no parse
  // runs.
  if (offsetValuePosition) *offsetValuePosition = -1;
  if (lengthValuePosition) *lengthValuePosition = -1;

  const bool big = data && length >= 8 && data[0] == 'M' && data[1] == 'M';
  const bool little = data && length >= 8 && data[0] == 'I' && data[1] == 'I';
  bool parsed = false;
  if (big || little) {
    auto u16 = [&](SInt64 at) { return little ? UInt32(data[at] | data[at + 1] << 8) : UInt32(data[at] << 8 | data[at + 1]); };
    const UInt32 version = u16(2);
    // Joined from two 16-bit halves: little-endian bytes 08 00 00 00 give 8 | 0 << 16 = 8. The
    // length test above keeps byte 7 in range.
    const UInt32 first = little ? (u16(4) | u16(6) << 16) : (u16(4) << 16 | u16(6));
    if (version >= 42 && first >= 8 && SInt64(first) < length) {
      TIFFParseFlags flags;
      flags.initialise = flags.followSubDirectories = flags.followChain = true;
      flags.captionFromDescription = captionFromDescription;
      // The EXIF description of a JPEG is a field of its own, kept as it is: the file's
      // comment is what its comment segments hold, and a save writes back only that.
      flags.descriptionIsComment = false;
      SInt64 cursor = first;
      // The length position goes before the offset position here, the reverse of this function's
      // own parameters; both are SInt64 pointers, so a swap would compile unnoticed.
      parseTIFFDirectory(context, data, length, &cursor, little, &dir, document, flags, nullptr, reportMode,
                         std::string(), lengthValuePosition, offsetValuePosition);
      parsed = true;
    }
    if (orientation) *orientation = parsed ? dir.orientation : 0;
  } else if (orientation) {
    *orientation = 0;
  }
  if (thumbnailOffset) *thumbnailOffset = parsed ? dir.jpegInterchangeFormat : 0;
  if (thumbnailLength) *thumbnailLength = parsed ? dir.jpegInterchangeFormatLength : 0;
  disposeTIFFDirRecord(&dir);
}

}  // namespace od
