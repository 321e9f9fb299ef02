#include "Backend/Formats/TIFFFiles/DPXWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Backend/Formats/TIFF/TIFFDirectory.h"
#include "Backend/Utils/ByteStreams.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

constexpr int kLittleEndian = 1;
constexpr int kBatchAlertMode = 1;
constexpr SInt64 kBytesPerSourcePixel = 6;  // three 16-bit samples
constexpr SInt64 kBytesPerDPXPixel = 4;
/// The largest frame whose size fits the header's 32-bit file-size field.
constexpr SInt64 kDPXMaxDataBytes = 0xFFFFFFFFLL - kDPXHeaderSize;
/// Written in portions so that no single write is larger than this.
constexpr SInt64 kWritePortion = SInt64(1) << 24;

UInt8 bcd(SInt32 value) { return UInt8((value / 10) << 4 | value % 10); }

struct SizedBlockOwner {
  void* block = nullptr;
  ~SizedBlockOwner() { freeSizedBlock(&block); }
};

/// The first directory of a classic TIFF; false for anything else.
bool parseFirstDirectory(ODBContextManager* context, ODDocumentData* document, const UInt8* data, SInt64 length,
                         bool* littleEndian, T_TIFFDirRecS* dir) {
  if (length < 8) return false;
  if (data[0] == 'M' && data[1] == 'M') {
    *littleEndian = false;
  } else if (data[0] == 'I' && data[1] == 'I') {
    *littleEndian = true;
  } else {
    return false;
  }
  SInt64 cursor = 2;
  const UInt16 version = readTiffShort(*littleEndian, data, &cursor);
  const SInt64 first = SInt64(UInt32(readTiffLong(*littleEndian, data, &cursor)));
  if (version < 42 || first < 8 || first >= length) return false;
  TIFFParseFlags flags;
  flags.initialise = flags.followSubDirectories = flags.followChain = true;
  cursor = first;
  parseTIFFDirectory(context, data, length, &cursor, *littleEndian, dir, document, flags, nullptr, kBatchAlertMode,
                     std::string(), nullptr, nullptr);
  return true;
}

/// Whether the directory is the one kind of source the writer takes: uncompressed RGB,
/// three chunky 16-bit samples, one row per strip, every sample within the data.
bool isScannerTIFF(const T_TIFFDirRecS& dir, SInt64 length) {
  const SInt64 width = dir.imageWidth, height = dir.imageLength;
  if (width < 1 || height < 1 || !dir.stripOffsetsPresent || dir.tiled) return false;
  if (dir.compression != 1 || dir.samplesPerPixel != 3 || !dir.chunky) return false;
  for (SInt32 i = 0; i < 3; ++i)
    if (dir.bitsPerSample[i] != 16) return false;
  if (dir.stripCount != height || (dir.rowsPerStripPresent && dir.rowsPerStrip != 1)) return false;
  // Distinct rows of samples must all lie in the file: the frame can be no larger than
  // its source, whatever the header says.
  if (width > length / kBytesPerSourcePixel / height) return false;
  return width * height * kBytesPerDPXPixel <= kDPXMaxDataBytes;
}

void putHeaderFields(UInt8* header, SInt64 width, SInt64 height, const UInt8 timeCode[4]) {
  const auto u32 = [&](SInt64 at, long value) { writeTiffLong(kLittleEndian, header, &at, value); };
  const auto u16 = [&](SInt64 at, long value) { writeTiffShort(kLittleEndian, header, &at, value); };
  const auto u8 = [&](SInt64 at, long value) { writeTiffByte(header, &at, value); };
  u32(0, 0x53445058);  // "SDPX" written little-endian reads "XPDS"
  u32(4, kDPXHeaderSize);
  std::memcpy(header + 8, "v1.0\0\0\0\0", 8);
  u32(16, long(width * height * kBytesPerDPXPixel + kDPXHeaderSize));
  u32(20, 0);     // ditto key: a new frame
  u32(24, 1664);  // generic section header
  u32(28, 384);   // industry-specific header
  u32(32, 6144);  // user-defined data
  u32(660, long(0xFFFFFFFFL));  // not encrypted
  u16(768, 0);    // left to right, top to bottom
  u16(770, 1);    // one image element
  u32(772, long(width));
  u32(776, long(height));
  u32(780, 0);    // unsigned
  u32(784, 0);    // reference low data code
  u32(788, 0);    // reference low quantity 0.0
  u32(792, 1023);  // reference high data code
  u32(796, 0x4003126F);  // reference high quantity 2.048
  u8(800, 50);    // RGB
  u8(801, 2);     // linear
  u8(802, 0);     // user-defined colorimetry
  u8(803, 10);    // bits
  u16(804, 1);    // filled to 32-bit words, method A
  u16(806, 0);    // no encoding
  u32(808, kDPXHeaderSize);
  u32(812, 0);
  u32(816, 0);
  u32(1424, long(width));
  u32(1428, long(height));
  std::memcpy(header + 1920, timeCode, 4);
}

template <bool LittleEndian>
UInt32 sourceSample(const UInt8* p) {
  return LittleEndian ? UInt32(p[0] | p[1] << 8) : UInt32(p[0] << 8 | p[1]);
}

/// One row: each pixel's R, G, B (their low 10 bits) packed into a little-endian word.
template <bool LittleEndian>
void packRow(const UInt8* p, SInt64 width, UInt8* out) {
  for (SInt64 x = 0; x < width; ++x, p += kBytesPerSourcePixel, out += kBytesPerDPXPixel) {
    const UInt32 word = (sourceSample<LittleEndian>(p) & 1023) << 22 |
                        (sourceSample<LittleEndian>(p + 2) & 1023) << 12 |
                        (sourceSample<LittleEndian>(p + 4) & 1023) << 2;
    out[0] = UInt8(word);
    out[1] = UInt8(word >> 8);
    out[2] = UInt8(word >> 16);
    out[3] = UInt8(word >> 24);
  }
}

/// Packs every row from its strip. False when a strip lies outside the data.
bool packRows(const UInt8* data, SInt64 length, bool littleEndian, const T_TIFFDirRecS& dir, UInt8* out) {
  const SInt64 width = dir.imageWidth, rowBytes = width * kBytesPerSourcePixel;
  for (SInt64 y = 0; y < dir.imageLength; ++y, out += width * kBytesPerDPXPixel) {
    // A single strip's offset is the entry's value itself; several lie in an array.
    const SInt64 offset = dir.stripCount == 1 ? SInt64(UInt32(dir.stripOffsetsValue))
                                              : readTIFFArrayElement(data, littleEndian, dir.stripOffsetsType,
                                                                     SInt64(UInt32(dir.stripOffsetsValue)), y + 1,
                                                                     length);
    if (offset < 8 || offset > length - rowBytes) return false;
    littleEndian ? packRow<true>(data + offset, width, out) : packRow<false>(data + offset, width, out);
  }
  return true;
}

std::string dpxNameFor(const std::string& sourceName) {
  const std::size_t dot = sourceName.rfind('.');
  return (dot == std::string::npos || dot == 0 ? sourceName : sourceName.substr(0, dot)) + ".dpx";
}

}  // namespace

void formatDPXTimeCodeBytes(SInt32 frameNumber, UInt8 out[4]) {
  const SInt64 n = std::max<SInt64>(frameNumber, 0);
  out[0] = bcd(SInt32(n % 25));
  out[1] = bcd(SInt32(n / 25 % 60));
  out[2] = bcd(SInt32(n / 1500 % 60));
  out[3] = 1;
}

bool writeDPXFromTIFFFile(ODBContextManager* context, SInt32* frameNumber, ODDocumentData* document,
                          const FSRef* source, const FSRef* destinationFolder) {
  if (!source || !destinationFolder) return false;
  SizedBlockOwner sourceBlock;
  UInt32 length = 0;
  if (readWholeDataForkResolvingLinks(source, &sourceBlock.block, &length) != noErr || !sourceBlock.block)
    return false;
  const UInt8* data = static_cast<const UInt8*>(sourceBlock.block);
  bool littleEndian = false;
  struct Directory {
    T_TIFFDirRecS record;
    Directory() { initTIFFDirRecord(&record); }
    ~Directory() { disposeTIFFDirRecord(&record); }
  } directory;
  const T_TIFFDirRecS& dir = directory.record;
  if (!parseFirstDirectory(context, document, data, length, &littleEndian, &directory.record) ||
      !isScannerTIFF(dir, length))
    return false;

  const SInt64 width = dir.imageWidth, height = dir.imageLength;
  std::vector<UInt8> frame;
  try {
    frame.resize(std::size_t(kDPXHeaderSize + width * height * kBytesPerDPXPixel));
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, std::string(), kBatchAlertMode);
    return false;
  }
  {
    SizedBlockOwner templateBlock;
    UInt32 templateLength = 0;
    if (readResourcesFileIntoBlock(kDPXTemplateResourceName, &templateBlock.block, &templateLength) != noErr ||
        templateLength != kDPXHeaderSize) {
      reportFileError(context, fnfErr, kDPXTemplateResourceName, kBatchAlertMode);
      return false;
    }
    std::memcpy(frame.data(), templateBlock.block, std::size_t(kDPXHeaderSize));
  }
  UInt8 timeCode[4];
  formatDPXTimeCodeBytes(frameNumber ? *frameNumber : 0, timeCode);
  putHeaderFields(frame.data(), width, height, timeCode);
  if (!packRows(data, length, littleEndian, dir, frame.data() + kDPXHeaderSize)) return false;

  const std::string name = dpxNameFor(getNameStringOfFSRef(source));
  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE("    "), &fork, false,
                             destinationFolder, kBatchAlertMode))
    return false;
  for (SInt64 done = 0; done < SInt64(frame.size());) {
    const UInt32 portion = UInt32(std::min<SInt64>(kWritePortion, SInt64(frame.size()) - done));
    if (!writeForkBytesReportingError(context, fork, portion, frame.data() + done, kBatchAlertMode)) {
      FSAbandonFork(fork);  // the old file of that name stays as it was
      return false;
    }
    done += portion;
  }
  if (const OSErr closed = FSCloseFork(fork); closed != noErr) {
    reportFileError(context, closed, name, kBatchAlertMode);
    return false;
  }
  // The running time code counts frames written, not frames tried.
  if (frameNumber) ++*frameNumber;
  return true;
}

}  // namespace od
