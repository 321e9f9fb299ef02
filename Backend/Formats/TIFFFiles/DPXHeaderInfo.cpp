/*
 * Turns the fixed-offset fields of a DPX or Cineon header into comment lines on an image record.
 * readDPXHeaderComment picks the field list and byte order from the first four bytes, and a
 * HeaderReader then fetches each field and adds it to the comment. readDPXHeaderInfo does this for
 * a file on disk: it fills a zeroed buffer, lets a temporary document collect the results, and
 * copies them out to the caller.
 */
#include "Backend/Formats/TIFFFiles/DPXHeaderInfo.h"

#include <cstring>
#include <string_view>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

constexpr UInt32 kDPXMagic = 0x53445058;          // "SDPX"
constexpr UInt32 kDPXSwappedMagic = 0x58504453;   // "XPDS": the same header little-endian
constexpr UInt32 kCineonMagic = 0x802A5FD7;

/// The header buffer with the file's byte order: reads past nothing (the buffer is the
/// full 1,928 bytes, zero beyond what the file held).
struct HeaderReader {
  const UInt8* header;
  int littleEndian;
  // Address of the record's comment pointer, not of the text, so the setters can change which
  // block the record holds.
  void** comment;

  // The offset is a by-value copy, so advancing it has no effect on the caller. The buffer holds a
  // length byte and up to 255 characters; the longest field asked for is 200.
  void text(SInt64 at, long length, std::string_view key) const {
    unsigned char value[256];
    int stopped = 0;
    readFixedPascalString(header, &at, length, value, &stopped);
    setCommentKeyValue(comment, key, std::string_view(reinterpret_cast<const char*>(value + 1), value[0]));
  }
  UInt32 u32(SInt64 at) const { return UInt32(readTiffLong(littleEndian, header, &at)); }
  // The cast keeps the sign: a field of 0xFFFFFFFF is passed on as -1.
  void integer(SInt64 at, std::string_view key) const { setCommentKeyInteger(comment, key, int(SInt32(u32(at)))); }
};

// The order of the calls is the order of the lines in the comment.
void readDPXFields(const HeaderReader& h, T_BildRecS* rec) {
  h.text(36, 100, "TITLE");
  h.text(136, 24, "DATE");
  h.text(160, 100, "OWNER");
  h.text(260, 200, "CATEGORY");
  h.text(460, 200, "COPYRIGHT");
  h.text(820, 32, "DESC");  // the first image element's description
  h.integer(1408, "X-Offset");
  h.integer(1412, "Y-Offset");
  // The centre is stored as floating point; its bit pattern is shown as an integer.
  h.integer(1416, "X-Center");
  // A centre of 1.0 has the bits 0x3F800000 and is therefore shown as 1065353216.
  h.integer(1420, "Y-Center");
  h.integer(1424, "X Original Size");
  h.integer(1428, "Y Original Size");
  h.text(1432, 100, "Source Image Filename");
  h.text(1532, 24, "Source Image Date/Time");
  h.text(1556, 32, "Input Device Name");
  h.text(1588, 32, "Input Device Serial Number");
  h.text(1664, 2, "Film manufacturer ID");
  h.text(1666, 2, "Film type ID");
  h.text(1668, 2, "Frame offset");
  h.text(1670, 6, "Prefix");
  h.text(1676, 4, "Count");
  setCommentKeyValue(h.comment, "position in sequence", formatSMPTETimeCode(h.u32(1712)));

  const std::string timeCode = formatSMPTETimeCode(h.u32(1920));
  // These are bytes 1924 to 1927, the last of the buffer; reading a field beyond them needs a
  // larger kDPXHeaderBytesRead.
  const std::string userBits = formatSMPTETimeCode(h.u32(1924));
  getStr255(timeCode, rec->SMPTE_time_code);
  getStr255(userBits, rec->SMPTE_user_bits);
  setCommentKeyValue(h.comment, "SMPTE time code", timeCode);
  setCommentKeyValue(h.comment, "SMPTE user bits", userBits);
}

void readCineonFields(const HeaderReader& h) {
  h.text(32, 100, "TITLE");
  h.text(132, 24, "DATE");
}

}  // namespace

void readDPXHeaderComment(const UInt8* header, T_BildRecS* rec) {
  SInt64 at = 0;
  // Read big-endian for every file, so the constant that matches also tells the byte order of the
  // remaining numbers.
  const UInt32 magic = UInt32(readTiffLong(0, header, &at));
  if (magic == kDPXMagic || magic == kDPXSwappedMagic) {
    // "XPDS" files were written on little-endian machines: their numbers are swapped.
    readDPXFields({header, magic == kDPXSwappedMagic ? 1 : 0, &rec->KommentarPtr}, rec);
  } else if (magic == kCineonMagic) {
    // The byte order passed has no effect, as only text fields are read; the time code and user
    // bits stay untouched.
    readCineonFields({header, 0, &rec->KommentarPtr});
  }
}

std::string formatSMPTETimeCode(UInt32 value) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const UInt32 byte = (value >> shift) & 0xFF;
    if (!text.empty()) text += ':';
    // A nibble above 9 prints as two digits: byte 0x1F gives "115".
    text += std::to_string(byte >> 4);
    text += std::to_string(byte & 15);
  }
  return text;
}

void readDPXHeaderInfo(ODBContextManager* context, Handle* outCommentHandle, std::string* outTimeCode,
                       std::string* outUserBits, FSRef fileRef) {
  if (!outCommentHandle) return;
  ODDocumentData carrier(context);
  T_BildRecS* rec = carrier.bildPtr();

  UInt8 header[kDPXHeaderBytesRead] = {};
  FSIORefNum fork = 0;
  if (openDataFork(&fileRef, fsRdPerm, &fork) != noErr) return;
  UInt32 got = 0;
  // The byte count decides what is used: after a 1,000-byte file, bytes 1000 to 1927 are zeroed.
  // With nothing read the header is all zero, matches no magic and leads to an empty handle.
  FSReadFork(fork, fsFromStart, 0, kDPXHeaderBytesRead, header, &got);
  closeFork(fork);
  if (got < kDPXHeaderBytesRead) std::memset(header + got, 0, kDPXHeaderBytesRead - got);

  readDPXHeaderComment(header, rec);

  std::string text;
  if (rec->KommentarPtr)
    text.assign(static_cast<const char*>(rec->KommentarPtr), std::size_t(getSizedBlockSize(rec->KommentarPtr)));
  // Ends the last line like the others, but leaves an empty text empty, so another kind of file
  // yields a handle of size 0.
  if (!text.empty() && text.back() != '\r') text += '\r';
  Handle h = NewHandle(Size(text.size()));
  if (h) {
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
    // Locked after the copy; the caller gets the handle in this state and has to dispose of it.
    HLock(h);
  }
  *outCommentHandle = h;
  if (outTimeCode) *outTimeCode = stringWithPascalString(rec->SMPTE_time_code);
  if (outUserBits) *outUserBits = stringWithPascalString(rec->SMPTE_user_bits);
}

}  // namespace od
