/*
 * Finds the EXIF data in image and movie files and hands it to the shared EXIF parser, which fills
 * the caller's record. readEXIFFromFile chooses a reader by the file's first bytes,
 * readEXIFFromPath by its extension; both clear the record first and leave it null when nothing is
 * found. JPEG files are read segment by segment through an open fork, other images through a
 * read-only mapping, and a movie from a buffer holding its beginning. The container readers check
 * lengths before they follow them and return silently on damaged data. Only readEXIFFromFile falls
 * back to the capture date from ExifTool.
 */
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/JPEGForkSegments.h"
#include "Backend/Formats/JPEGFiles/WebPMuxApi.h"
#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Shared/ImageRecord/ImageRecordTypes.h"
#include "Backend/Utils/DateConversions.h"
#include "Backend/Utils/Files/FileMapping.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

constexpr UInt8 kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr SInt64 kMovieReadLength = 204800;
constexpr SInt64 kMovieMinimumLength = 102400;
/// Nested atoms entered at most: every level enters one atom, so a file of nested
/// headers must not buy a deep recursion.
constexpr int kMaxAtomDepth = 32;

UInt16 be16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }
// The first byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
UInt32 be32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }

// Only the byte-order mark is compared, not the number 42 behind it, so raw formats that put
// another value there also pass. These tests do not check lengths: the caller must supply 2 bytes
// for TIFF and JPEG, 6 for Photoshop, 8 for PNG and 12 for WebP.
bool isTIFFSignature(const UInt8* p) { return (p[0] == 'I' && p[1] == 'I') || (p[0] == 'M' && p[1] == 'M'); }
bool isJPEGSignature(const UInt8* p) { return p[0] == 0xFF && p[1] == 0xD8; }
bool isPNGSignature(const UInt8* p) { return std::memcmp(p, kPNGSignature, 8) == 0; }
bool isPhotoshopSignature(const UInt8* p) { return std::memcmp(p, "8BPS", 4) == 0 && p[4] == 0 && p[5] == 1; }
bool isWebPSignature(const UInt8* p) { return std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0; }

/// A file mapped read-only for the life of the object.
class Mapping {
 public:
  // A failed mapping leaves address_ null, which is what bytes(), length() and the destructor go
  // by: callers see a null pointer and length 0, and nothing is unmapped.
  explicit Mapping(const std::string& path) {
    if (mapFileReadOnly(path.c_str(), &address_, &length_, &fd_) != 0) address_ = nullptr;
  }
  ~Mapping() {
    if (address_) unmapFile(&address_, length_, fd_);
  }
  // A copy would unmap the same address a second time. Pointers taken from bytes() are valid only
  // while the object lives.
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const UInt8* bytes() const { return static_cast<const UInt8*>(address_); }
  SInt64 length() const { return address_ ? SInt64(length_) : 0; }

 private:
  const void* address_ = nullptr;
  std::size_t length_ = 0;
  int fd_ = -1;
};

/// The XMP packet of a PNG converted into EXIF entries by the metadata engine.
void readEXIFFromPNGData(const UInt8* bytes, SInt64 length, EXIFStructRec** record) {
  Handle packet = nullptr;
  findPNGXMPPacket(bytes, length, &packet);
  if (!packet) return;
  XMPMetaObject* xmp = createXMPMetaFromBuffer(*packet, std::size_t(GetHandleSize(packet)));
  // The packet's handle is released as soon as the XMP object has been built, before the result is
  // checked, so the early return leaks nothing.
  freeHandleAndClearRef(&packet);
  if (!xmp) return;
  const auto& fill = metadataServices().fillEXIFRecordFromXMP;
  if (fill) {
    // The engine converts between the objects an image record holds.
    auto holder = std::make_unique<T_BildRecS>();
    // The record is zeroed so that the engine finds only the XMP object in it. That object stays
    // owned here and is deleted below; the EXIF pointer goes to the caller.
    std::memset(static_cast<void*>(holder.get()), 0, sizeof(T_BildRecS));
    holder->XMPClassPtr = xmp;
    fill(holder.get());
    *record = holder->EXIFDataPtr;
  }
  deleteXMPMeta(&xmp);
}

/// The upper-case extension's container read from a mapping, as readEXIFFromPath
/// takes it: files of fewer than 128 bytes are not read.
void readMappedContainer(const std::string& path, const std::string& extension, EXIFStructRec** record) {
  Mapping map(path);
  const UInt8* p = map.bytes();
  const SInt64 n = map.length();
  // This also covers the signature tests, which look at 12 bytes at most.
  if (!p || n < 128) return;
  if (extension == "TIF" || extension == "TIFF" || isRawCameraExtension(extension)) {
    // Raw files get the TIFF parser or the JPEG reader according to their first bytes, because the
    // extension alone does not tell how a camera wraps its data.
    if (isTIFFSignature(p)) parseEXIFBlock(p, n, 0, 0, 0, record);
    else if (isJPEGSignature(p)) readEXIFFromJPEGStream(p, n, record);
  } else if (extension == "PSD") {
    if (isPhotoshopSignature(p)) readEXIFFromPhotoshopData(p, n, record);
  } else if (extension == "WEBP") {
    if (isWebPSignature(p)) readEXIFFromWebPData(p, n, record);
  } else if (extension == "PNG") {
    if (isPNGSignature(p)) readEXIFFromPNGData(p, n, record);
  }
}

/// "TimeDate=<seconds since 1970>" of a camera's APP12 text as the EXIF dates.
void storeAPP12CaptureTime(const UInt8* data, SInt64 n, EXIFStructRec** record) {
  static constexpr std::string_view kKey = "TimeDate=";
  // The sixth byte compared is the literal's NUL. An APP12 segment that starts this way carries no
  // camera text.
  if (n >= 6 && std::memcmp(data, "Ducky", 6) == 0) return;
  const std::string_view text(reinterpret_cast<const char*>(data), std::size_t(n));
  // A key without a digit behind it, or with the value 0, is passed over and the search goes on.
  // Once a record exists, later matches change nothing.
  for (std::size_t at = text.find(kKey); at != std::string_view::npos; at = text.find(kKey, at + 1)) {
    std::size_t i = at + kKey.size();
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) continue;
    SInt64 seconds = 0;
    // Digits after the fifteenth are consumed but not added, which keeps the sum far below the
    // limit of SInt64.
    for (int digits = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
      if (digits < 15) seconds = seconds * 10 + (text[i] - '0');
    if (seconds == 0 || *record) continue;
    createEXIFStructIfNeeded(record);
    if (!*record) return;
    // The start of 1970 is converted first, so the camera's seconds can be added in whatever
    // origin the long-second calls use. TimeDate=86400 gives "1970:01:02 00:00:00".
    LongDateRec epoch{};
    epoch.year = 1970;
    epoch.month = 1;
    epoch.day = 1;
    SInt64 base = 0;
    ODQConvertLongDateRecToLongSeconds(&epoch, &base);
    const SInt64 total = base + seconds;
    LongDateRec date{};
    ODQConvertLongSecondsToLongDateRec(&total, &date);
    char value[64] = {};
    std::snprintf(value, sizeof value, "%04d:%02d:%02d %02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    // The 20 bytes are the 19 characters of the date and its NUL.
    for (UInt16 tag : {UInt16(36867), UInt16(36868), UInt16(306)}) setEXIFEntryDataForTag(*record, tag, value, 20, 1);
  }
}

/// Reads count bytes from the fork's position into a new buffer; false on a short read.
bool readForkBytes(FSIORefNum fork, SInt64 count, std::vector<UInt8>* out) {
  out->resize(std::size_t(count));
  UInt32 got = 0;
  if (count == 0) return true;
  return FSReadFork(fork, fsAtMark, 0, UInt32(count), out->data(), &got) == noErr && got == UInt32(count);
}

// Walks the atoms of one level and goes down into the first container it knows, without returning
// to that container's siblings. The first CNDA atom met is read as a JPEG stream and ends the
// walk.
void readQuickTimeLevel(const UInt8* bytes, SInt64 length, EXIFStructRec** record, int depth) {
  SInt64 offset = 0;
  while (offset + 8 < length) {
    const UInt32 size = be32(bytes + offset);
    // A size of 0 would never advance the loop, and 1 announces a 64-bit size, which is not
    // followed.
    if (size < 2 || size >= 0x80000000u) return;
    const std::string_view type(reinterpret_cast<const char*>(bytes + offset + 4), 4);
    const SInt64 content = offset + 8;
    // Only the beginning of a movie may be in memory, so an atom can claim more than is there.
    // With 204,800 bytes loaded, an atom of 300,000 at offset 0 gets 204,792 bytes of content.
    // Sizes below 8 give empty content.
    const SInt64 contentLength = std::clamp<SInt64>(SInt64(size) - 8, 0, length - content);
    if (type == "moov" || type == "udta" || type == "CNTH") {
      if (depth < kMaxAtomDepth) readQuickTimeLevel(bytes + content, contentLength, record, depth + 1);
      return;
    }
    if (type == "CNDA") {
      readEXIFFromJPEGStream(bytes + content, contentLength, record);
      return;
    }
    offset += size;
  }
}

// The count in the type must match the names given: an unfilled slot would be a null pointer,
// which listed() would compare with a string.
constexpr std::array<const char*, 24> kRawCameraExtensions = {
    "RAF", "CRW", "MRW", "X3F", "DCS", "ORF", "RDC", "NEF", "NRW", "SRF", "RAW", "DCR",
    "PEF", "CR2", "DNG", "KDC", "FFF", "SR2", "ARW", "MOS", "RW2", "RWL", "MDC", "SRW"};
constexpr std::array<const char*, 9> kMetadataContainerExtensions = {"JPG", "JPEG", "TIF",  "TIFF", "PSD",
                                                                     "PNG", "PNS",  "JPS", "WEBP"};
/// Movies whose metadata ExifTool reads.
constexpr std::array<const char*, 8> kMovieExtensions = {"MOV", "MP4", "M4V", "AVI", "MTS", "M2TS", "3GP", "MPG"};

// The comparison is exact and the lists are upper case, so callers pass the result of
// getUpperCaseExtension.
template <std::size_t N>
bool listed(const std::array<const char*, N>& list, const std::string& extension) {
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return extension == e; });
}

}  // namespace

// ---- extension rules -----------------------------------------------------------------

std::string getUpperCaseExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot that starts the name does not begin an extension: "/a.b/.profile" gives an empty string,
  // "/a.b/shot.cr2" gives "CR2".
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return extension;
}

bool isRawCameraExtension(const std::string& extension) { return listed(kRawCameraExtensions, extension); }
bool isMetadataContainerExtension(const std::string& extension) { return listed(kMetadataContainerExtensions, extension); }

// ---- containers ----------------------------------------------------------------------

OSErr readBigEndianShortFromFork(FSIORefNum fork, UInt16* value) {
  // Two single-byte reads build the value high byte first, so 0x12 then 0x34 gives 0x1234 on any
  // host. The mark moves on by two.
  UInt8 high = 0, low = 0;
  UInt32 got = 0;
  FSReadFork(fork, fsAtMark, 0, 1, &high, &got);
  const OSErr err = FSReadFork(fork, fsAtMark, 0, 1, &low, &got);
  if (value) *value = UInt16((high << 8) | low);
  return err;
}

void readEXIFFromJPEGFork(FSIORefNum fork, EXIFStructRec** record) {
  if (!record) return;
  std::vector<UInt8> data;
  // The callback returns false to end the walk and true to go on. It reads from the fork's mark,
  // which it expects at the payload; length includes the two length bytes, hence length - 2.
  walkJPEGForkSegments(fork, [&](UInt8 marker, UInt32 length) {
    if (marker == 0xC0) return false;
    // The APP12 date is only a substitute: the walk continues after it, so an EXIF segment further
    // on is still parsed into the record.
    if (marker == 0xEC && !*record) {
      if (!readForkBytes(fork, length - 2, &data)) return false;
      storeAPP12CaptureTime(data.data(), SInt64(data.size()), record);
    } else if (marker == 0xE1) {
      if (!readForkBytes(fork, length - 2, &data)) return false;
      // "Exif", two zero bytes and at least the TIFF header's first bytes.
      if (length >= 8 && std::memcmp(data.data(), "Exif", 4) == 0) {
        // The six identifier bytes are skipped. A segment length of 1000 means 998 payload bytes,
        // of which 992 go to the parser.
        parseEXIFBlock(data.data() + 6, SInt64(length) - 8, 0, 0, 0, record);
        return false;
      }
    }
    return true;
  });
}

void readEXIFFromJPEGStream(const UInt8* bytes, SInt64 length, EXIFStructRec** record) {
  if (!bytes || !record) return;
  // The scan starts behind the two-byte start marker, which is not checked here. It ends at marker
  // 0xC0 or at a byte that is not 0xFF where a marker is due.
  SInt64 position = 2;
  while (position + 4 < length) {
    if (bytes[position] != 0xFF || bytes[position + 1] == 0xC0) return;
    std::size_t payload = 0, end = 0;
    if (!readJPEGSegmentBounds(bytes, std::size_t(length), std::size_t(position), &payload, &end)) return;
    if (bytes[position + 1] == 0xE1) {
      // An APP1 is read only when the stream goes on behind it.
      if (end >= std::size_t(length)) return;
      // An APP1 without the EXIF identifier, such as one holding XMP, is stepped over.
      if (end - payload >= 6 && std::memcmp(bytes + payload, "Exif", 4) == 0) {
        parseEXIFBlock(bytes + payload + 6, SInt64(end - payload) - 6, 0, 0, 0, record);
        return;
      }
    }
    position = SInt64(end);
  }
}

void readEXIFFromPhotoshopData(const UInt8* bytes, SInt64 length, EXIFStructRec** record) {
  if (!bytes || !record || length < 30) return;
  // Two variable sections precede the resources: the colour mode length stands at 26, its data
  // from 30, then the length of the resource section. The first resource therefore starts at 34
  // plus the colour mode length, and the check below must pass before that second length is read.
  const SInt64 colourModeLength = be32(bytes + 26);
  const SInt64 sectionStart = 34 + colourModeLength;
  if (length < sectionStart) return;
  SInt64 remaining = be32(bytes + 30 + colourModeLength);
  SInt64 position = sectionStart;
  if (remaining == 0 || position + 10 >= length) return;
  for (;;) {
    // signature (4), id (2), name (length byte and characters, even), size (4)
    if (position + 7 > length) return;
    const int id = be16(bytes + position + 4);
    const SInt64 nameLength = bytes[position + 6];
    // The length byte and the name together take an even number of bytes. An empty name has one
    // padding byte, a name of 3 characters has none.
    const SInt64 paddedName = nameLength + (nameLength % 2 == 0 ? 1 : 0);
    const SInt64 sizeField = position + 7 + paddedName;
    if (sizeField + 4 > length) return;
    const SInt64 dataLength = be32(bytes + sizeField);
    const SInt64 dataStart = sizeField + 4;
    if (dataStart + dataLength > length) return;
    // A resource 1058 that is too small is skipped like the others, and the search goes on.
    if (id == 1058 && dataLength >= kSmallestPhotoshopEXIFResource) {
      parseEXIFBlock(bytes + dataStart, dataLength, 0, 0, 0, record);
      return;
    }
    // The fixed fields take 4 + 2 + 1 + 4 = 11 bytes and odd data is padded by one. An empty name
    // with 5 data bytes gives 11 + 1 + 5 + 1 = 18. A size that reaches what remains of the section
    // marks the last resource.
    const SInt64 size = 11 + paddedName + dataLength + (dataLength % 2);
    if (size >= remaining) return;
    remaining -= size;
    position += size;
    if (position + 10 >= length) return;
  }
}

void readEXIFFromWebPData(const UInt8* bytes, SInt64 length, EXIFStructRec** record) {
  if (!bytes || !record || length <= 0) return;
  const WebPData data{bytes, std::size_t(length)};
  // With 0 as the second argument the mux refers to the given bytes instead of copying them, so
  // they must outlive it. The chunk is likewise only borrowed and has to be parsed before
  // WebPMuxDelete.
  WebPMux* mux = WebPMuxCreate(&data, 0);
  if (!mux) return;
  WebPData chunk{};
  if (WebPMuxGetChunk(mux, "EXIF", &chunk) == WEBP_MUX_OK && chunk.bytes)
    parseContainerEXIFBlock(chunk.bytes, SInt64(chunk.size), record);
  WebPMuxDelete(mux);
}

void readEXIFFromQuickTimeAtoms(const UInt8* bytes, SInt64 length, EXIFStructRec** record) {
  if (bytes && record) readQuickTimeLevel(bytes, length, record, 0);
}

void findPNGXMPPacket(const UInt8* bytes, SInt64 length, Handle* packet) {
  if (!bytes || !packet) return;
  static constexpr char kKeyword[] = "XML:com.adobe.xmp";
  // Chunks start behind the 8-byte signature. Each takes 12 bytes besides its data: length, type
  // and checksum, the last of which is not verified.
  SInt64 position = 8;
  while (position < length) {
    if (position + 8 > length) return;
    const SInt64 L = be32(bytes + position);
    if (position + 12 + L > length) return;
    const std::string_view type(reinterpret_cast<const char*>(bytes + position + 4), 4);
    if (type == "IEND") return;
    const UInt8* data = bytes + position + 8;
    if (type == "iTXt" && L >= 23 && std::memcmp(data, kKeyword, 17) == 0) {
      // The 22 bytes are the 17 of the keyword, its NUL, two compression bytes and the NULs of an
      // empty language tag and an empty translated keyword. Text of 100 bytes or less is not
      // returned, and the search ends at this chunk either way. The caller owns the handle.
      const SInt64 n = L - 22;
      if (n > 100) {
        Handle h = NewHandle(Size(n));
        if (h) {
          std::memcpy(*h, data + 22, std::size_t(n));
          *packet = h;
        }
      }
      return;
    }
    position += 12 + L;
  }
}

// ---- entry points --------------------------------------------------------------------

void fillEXIFWithCaptureDate(const FSRef* file, EXIFStructRec** record) {
  if (!file || !record) return;
  const std::string extension = getUpperCaseExtension(getNameStringOfFSRef(file));
  if (!isRawCameraExtension(extension) && !listed(kMovieExtensions, extension)) return;
  Str255 date{};
  readDateTimeOriginalWithExifTool(file, date);
  // The first byte of a Str255 is its length, and it starts as 0, so a missing answer ends here. A
  // full "YYYY:MM:DD HH:MM:SS" has 19 characters; anything behind them is dropped, and value's
  // zeroed last byte supplies the NUL.
  if (date[0] < 19) return;
  char value[20] = {};
  std::memcpy(value, date + 1, 19);
  createEXIFStructIfNeeded(record);
  if (!*record) return;
  setEXIFEntryBytes(*record, kEXIFSectionMain, 306, kEXIFTypeASCII, value, 20);
  // Both dates go into both sections, so a lookup in either one finds them.
  for (UInt16 section : {kEXIFSectionMain, kEXIFSectionExif})
    for (UInt16 tag : {UInt16(36867), UInt16(36868)}) setEXIFEntryBytes(*record, section, tag, kEXIFTypeASCII, value, 20);
  setEXIFEntryBytes(*record, kEXIFSectionExif, 36864, kEXIFTypeUndefined, "0220", 4);
}

OSErr readEXIFFromFile(const FSRef* file, EXIFStructRec** record) {
  if (!record) return paramErr;
  *record = nullptr;
  if (!file) return paramErr;
  FSRef target = *file;
  SInt64 folder = 0;
  // If the alias or link cannot be resolved, the file is opened as it was given.
  if (resolveAliasOrSymlink(file, &target, &folder, 1) != noErr) target = *file;
  FSIORefNum fork = 0;
  const OSErr openError = openDataFork(&target, fsRdPerm, &fork);
  if (openError != noErr) return openError;
  // Twelve bytes are the most that the signature tests need, for WebP. A shorter file skips the
  // containers and goes straight to the date fallback.
  UInt8 head[12] = {};
  UInt32 got = 0;
  if (FSReadFork(fork, fsFromStart, 0, sizeof head, head, &got) == noErr && got == sizeof head) {
    std::vector<UInt8> pathBuffer(2048, 0);
    const bool havePath = FSRefMakePath(&target, pathBuffer.data(), UInt32(pathBuffer.size())) == noErr;
    const std::string path(reinterpret_cast<const char*>(pathBuffer.data()));
    if (isJPEGSignature(head)) {
      readEXIFFromJPEGFork(fork, record);
    } else if (havePath) {
      Mapping map(path);
      const UInt8* p = map.bytes();
      const SInt64 n = map.length();
      if (p && n >= 12) {
        if (isTIFFSignature(head)) parseEXIFBlock(p, n, 0, 0, 0, record);
        else if (isPNGSignature(head)) readEXIFFromPNGData(p, n, record);
        else if (isPhotoshopSignature(head)) readEXIFFromPhotoshopData(p, n, record);
        else if (isWebPSignature(head)) readEXIFFromWebPData(p, n, record);
      }
    }
  }
  if (!*record) fillEXIFWithCaptureDate(&target, record);
  // A file without EXIF data is not an error: the result is that of closing the fork, and the null
  // record tells the caller that nothing was found.
  return FSCloseFork(fork);
}

void readEXIFFromPath(const std::string& path, EXIFStructRec** record) {
  if (!record) return;
  *record = nullptr;
  const std::string extension = getUpperCaseExtension(path);
  if (extension.empty()) return;
  if (extension == "JPG" || extension == "JPEG") {
    FSRef ref;
    FSIORefNum fork = 0;
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr ||
        openDataFork(&ref, fsRdPerm, &fork) != noErr)
      return;
    readEXIFFromJPEGFork(fork, record);
    FSCloseFork(fork);
  } else if (extension == "MOV") {
    const int fd = openUserFile(path, O_RDONLY);
    if (fd < 0) return;
    std::vector<UInt8> head(static_cast<std::size_t>(kMovieReadLength));
    SInt64 n = 0;
    // pread may deliver less than asked for, so it is repeated until the buffer is full, the file
    // ends or an error occurs. What was read before an error is still used.
    while (n < kMovieReadLength) {
      const ssize_t got = ::pread(fd, head.data() + n, std::size_t(kMovieReadLength - n), off_t(n));
      if (got <= 0) break;
      n += got;
    }
    ::close(fd);
    // A movie of exactly 102,400 bytes or fewer is not searched.
    if (n > kMovieMinimumLength) readEXIFFromQuickTimeAtoms(head.data(), n, record);
  } else {
    readMappedContainer(path, extension, record);
  }
}

}  // namespace od
