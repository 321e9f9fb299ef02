#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEG/XMPSegments.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileMapping.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

constexpr std::size_t kMaxICCChunks = 255;           // the chunk count is one byte
constexpr std::size_t kMaxPathResourceBytes = 15999;
constexpr std::size_t kMaxBlockWithPaths = 31999;
constexpr SInt32 kHighestResourceID = 32000;
/// Pieces of a file at least this long are copied inside the kernel when it is rewritten.
constexpr std::size_t kKernelCopyThreshold = 65536;

void appendMarker(std::vector<UInt8>* out, UInt8 code, std::size_t segmentLength) {
  out->insert(out->end(), {0xFF, code, UInt8(segmentLength >> 8), UInt8(segmentLength)});
}

void appendBytes(std::vector<UInt8>* out, const void* data, std::size_t size) {
  const auto* p = static_cast<const UInt8*>(data);
  if (size) out->insert(out->end(), p, p + size);
}

}  // namespace

void writeDocumentPaths(ODDocumentData* document, std::vector<UInt8>* buffer) {
  const T_BildRecS* record = document ? document->bildPtr() : nullptr;
  if (!record) return;
  const SInt32 count = std::min<SInt32>(record->PathAnz, kMaxPaths);
  for (SInt32 i = 0; i < count; ++i) {
    const T_PSResPathRecS& path = record->PathArr[i];
    if (!path.DataHdl || path.DataLen < 0 || std::size_t(path.DataLen) > kMaxPathResourceBytes) continue;
    if (buffer->size() + std::size_t(path.DataLen) > kMaxBlockWithPaths) continue;
    if (GetHandleSize(path.DataHdl) < path.DataLen) continue;
    Str255 name = {0};
    if (path.NameHdl) {
      const Size n = std::min<Size>(GetHandleSize(path.NameHdl), 256);
      if (n > 0) std::memcpy(name, *path.NameHdl, std::size_t(n));
      if (name[0] >= n) name[0] = UInt8(n > 0 ? n - 1 : 0);
    }
    writePhotoshopResource(buffer, SInt16(path.ResIndex), name, std::size_t(path.DataLen), *path.DataHdl);
  }
}

void writePhotoshopResource(std::vector<UInt8>* buffer, SInt16 id, ConstStr255Param name, std::size_t size,
                            const void* data) {
  const UInt8 nameLength = name ? name[0] : 0;
  buffer->insert(buffer->end(), {'8', 'B', 'I', 'M', UInt8(UInt16(id) >> 8), UInt8(id), nameLength});
  if (nameLength) appendBytes(buffer, name + 1, nameLength);
  if ((1 + nameLength) % 2) buffer->push_back(0);
  buffer->insert(buffer->end(), {UInt8(size >> 24), UInt8(size >> 16), UInt8(size >> 8), UInt8(size)});
  appendBytes(buffer, data, size);
  if (size % 2) buffer->push_back(0);
}

void writeIPTCRecordResources(const T_IPTCRecS* rec, SInt32 lowestID, SInt32 highestID,
                              std::vector<UInt8>* buffer) {
  if (!rec) return;
  const SInt64 count = std::min<SInt64>(rec->resourceCount, kIPTCMaxResources);
  // The URL the record holds replaces the one the file carried; without one, the file's goes back.
  const bool ownURL = rec->url && getSizedBlockSize(rec->url) > 0;
  for (SInt64 i = 0; i < count; ++i) {
    const SInt32 id = rec->resourceIDs[i];
    if (id < lowestID || id > highestID || id < 0 || id > kHighestResourceID || id == 1028 || (id == 1035 && ownURL))
      continue;
    const SInt64 length = rec->resourceLengths[i];
    const void* data = rec->resourceData[i];
    // The carried length never reaches past the data kept for it.
    if (length < 0 || (length > 0 && (!data || getSizedBlockSize(data) < UInt64(length)))) continue;
    writePhotoshopResource(buffer, SInt16(id), rec->resourceNames[i], std::size_t(length), data);
  }
}

void* buildPhotoshopResourceBlock(ODBContextManager* context, const T_IPTCRecS* rec, ODDocumentData* document,
                                  bool withIIM) {
  if (!rec) return nullptr;
  // A record of no datasets still carries the file's other resources back: the block
  // then holds those alone.
  void* iim = withIIM ? buildIPTCDataFromRecord(context, rec) : nullptr;
  if (withIIM && !iim && rec->resourceCount <= 0) return nullptr;
  std::vector<UInt8> block;
  try {
    static constexpr char kSignature[] = "Photoshop 3.0";
    block.assign(kSignature, kSignature + sizeof kSignature);  // with its NUL
    writeIPTCRecordResources(rec, 0, 1027, &block);
    if (iim) writePhotoshopResource(&block, 1028, nullptr, std::size_t(getSizedBlockSize(iim)), iim);
    writeIPTCRecordResources(rec, 1029, 1034, &block);
    if (rec->url && getSizedBlockSize(rec->url) > 0)
      writePhotoshopResource(&block, 1035, nullptr, std::size_t(getSizedBlockSize(rec->url)), rec->url);
    else
      writeIPTCRecordResources(rec, 1035, 1035, &block);
    writeIPTCRecordResources(rec, 1036, 1999, &block);
    if (document)
      writeDocumentPaths(document, &block);
    else
      writeIPTCRecordResources(rec, 2000, 2099, &block);
    writeIPTCRecordResources(rec, 2100, kHighestResourceID, &block);
  } catch (const std::bad_alloc&) {
    freeSizedBlock(&iim);
    return nullptr;
  }
  freeSizedBlock(&iim);
  if (block.size() == sizeof "Photoshop 3.0") return nullptr;  // nothing but the signature
  void* out = allocateSizedBlock(block.size());
  if (out) std::memcpy(out, block.data(), block.size());
  return out;
}

OSErr writeJPEGMetadataSegments(ODBContextManager* context, std::vector<UInt8>* buffer, const void* commentBlock,
                                const T_IPTCRecS* iptcRecord, const UInt8* iccData, std::size_t iccLength,
                                const UInt8* exifData, std::size_t exifLength, Handle xmpHandle) {
  if (!buffer) return paramErr;
  // Every payload must fit the 16-bit segment length: a longer one would wrap it and
  // corrupt the file, so nothing is written instead.
  const std::size_t commentLength = commentBlock ? std::size_t(getSizedBlockSize(commentBlock)) : 0;
  if (exifData && exifLength > kJPEGMaxSegmentPayload) return paramErr;
  const std::size_t chunkCount = iccData ? (iccLength + kICCChunkBytes - 1) / kICCChunkBytes : 0;
  if (chunkCount > kMaxICCChunks) return paramErr;
  // A packet too large for one segment goes as extended XMP; one too large for that is
  // refused like any other payload that does not fit.
  std::vector<std::vector<UInt8>> xmpPayloads;
  const std::size_t packetLength = xmpHandle && *xmpHandle ? std::size_t(GetHandleSize(xmpHandle)) : 0;
  if (packetLength > 0 &&
      !buildXMPSegmentPayloads(reinterpret_cast<const UInt8*>(*xmpHandle), packetLength, &xmpPayloads))
    return paramErr;
  void* photoshop = iptcRecord ? buildPhotoshopResourceBlock(context, iptcRecord, nullptr) : nullptr;
  const std::size_t photoshopLength = std::size_t(getSizedBlockSize(photoshop));

  std::vector<UInt8>& out = *buffer;
  if (exifData && exifLength > 0) {
    appendMarker(&out, 0xE1, exifLength + 2);
    appendBytes(&out, exifData, exifLength);
  }
  for (std::size_t chunk = 0; chunk < chunkCount; ++chunk) {
    const std::size_t start = chunk * kICCChunkBytes;
    const std::size_t size = std::min(kICCChunkBytes, iccLength - start);
    const std::size_t padded = size + (size & 1);
    appendMarker(&out, 0xE2, padded + 16);
    static constexpr char kICCSignature[] = "ICC_PROFILE";
    appendBytes(&out, kICCSignature, sizeof kICCSignature);  // with its NUL
    out.insert(out.end(), {UInt8(chunk + 1), UInt8(chunkCount)});
    appendBytes(&out, iccData + start, size);
    if (size & 1) out.push_back(0);
  }
  if (photoshop) {
    // A block longer than one segment holds goes on in the next APP13 segments, each
    // starting with the signature again; the reader joins them.
    const UInt8* resources = static_cast<const UInt8*>(photoshop) + kPhotoshopSegmentSignatureBytes;
    const std::size_t resourceLength = photoshopLength - kPhotoshopSegmentSignatureBytes;
    for (std::size_t at = 0; at < resourceLength; at += kPhotoshopSegmentResourceBytes) {
      const std::size_t size = std::min(kPhotoshopSegmentResourceBytes, resourceLength - at);
      appendMarker(&out, 0xED, kPhotoshopSegmentSignatureBytes + size + 2);
      appendBytes(&out, kPhotoshopSegmentSignature, kPhotoshopSegmentSignatureBytes);
      appendBytes(&out, resources + at, size);
    }
    freeSizedBlock(&photoshop);
  }
  for (const std::vector<UInt8>& payload : xmpPayloads) {
    appendMarker(&out, 0xE1, payload.size() + 2);
    appendBytes(&out, payload.data(), payload.size());
  }
  // A comment longer than a segment holds goes on in full segments (each ended where a
  // character ends), the last one shorter; the reader joins such a segment to the next.
  for (std::size_t at = 0, size = 0; at < commentLength; at += size) {
    size = jpegCommentSegmentLength(static_cast<const UInt8*>(commentBlock) + at, commentLength - at);
    appendMarker(&out, 0xFE, size + 2);
    appendBytes(&out, static_cast<const UInt8*>(commentBlock) + at, size);
  }
  return noErr;
}

bool spliceJPEGMetadataSegmentPieces(const UInt8* data, std::size_t size, const std::vector<UInt8>& segments,
                                     const JPEGSegmentReplacement& replace, std::vector<JPEGBytePiece>* pieces) {
  static constexpr UInt8 kStartOfImage[2] = {0xFF, 0xD8};
  pieces->clear();
  for (std::size_t pos = 0; pos + 2 <= size && data[pos] == 0xFF;) {
    const UInt8 code = data[pos + 1];
    if (code == 0xD8) {
      pieces->emplace_back(kStartOfImage, 2);
      pos += 2;
      continue;
    }
    if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE) {
      std::size_t payload = 0, end = 0;
      if (!readJPEGSegmentBounds(data, size, pos, &payload, &end)) return false;
      const bool drop =
          (code == 0xE1 && ((replace.exif && payloadStartsWith(data, payload, end, "Exif", 4)) ||
                            (replace.xmp && payloadStartsWith(data, payload, end, kXMPSegmentSignature, 4)))) ||
          (code == 0xFE && replace.comment) || (code == 0xED && replace.iptc) || (code == 0xE2 && replace.icc);
      if (!drop) {
        // Neighbouring kept segments make one piece.
        if (!pieces->empty() && pieces->back().first + pieces->back().second == data + pos)
          pieces->back().second += end - pos;
        else
          pieces->emplace_back(data + pos, end - pos);
      }
      pos = end;
      continue;
    }
    // The first table or frame: the new segments go here, the rest follows unchanged.
    if (!segments.empty()) pieces->emplace_back(segments.data(), segments.size());
    pieces->emplace_back(data + pos, size - pos);
    return true;
  }
  return false;
}

bool spliceJPEGMetadataSegments(const UInt8* data, std::size_t size, const std::vector<UInt8>& segments,
                                const JPEGSegmentReplacement& replace, std::vector<UInt8>* out) {
  out->clear();
  std::vector<JPEGBytePiece> pieces;
  const bool whole = spliceJPEGMetadataSegmentPieces(data, size, segments, replace, &pieces);
  out->reserve(size + segments.size());
  for (const JPEGBytePiece& piece : pieces) out->insert(out->end(), piece.first, piece.first + piece.second);
  return whole;
}

OSErr insertMetadataIntoJPEGFile(ODBContextManager* context, const void* commentBlock, bool replaceComment,
                                 const T_IPTCRecS* iptcRecord, bool replaceIPTC, const UInt8* iccData,
                                 const FSRef* fileRef, std::size_t iccLength, bool replaceICC, const UInt8* exifData,
                                 std::size_t exifLength, Handle xmpHandle, bool replaceXMP, OSType fileType) {
  if (!fileRef) return paramErr;
  FSRef target = *fileRef;
  SInt64 folderFlag = 0;
  resolveAliasOrSymlink(fileRef, &target, &folderFlag, 0);
  const std::string ext = upperCaseExtensionOfFile(&target);
  if (fileType != FOUR_CHAR_CODE("JPEG") && ext != "JPE" && ext != "JPG" && ext != "JPEG") return paramErr;
  const bool hasEXIF = exifData && exifLength > 0;
  const bool hasICC = iccData && iccLength > 0;
  if (!replaceXMP && !commentBlock && !iptcRecord && !hasICC && !hasEXIF) return noErr;
  // The file is read and written back with its segments changed: under its edit lock, so
  // that another program's change made in between is not lost (a caller's own lock of the
  // file is taken again at once).
  const FileEditLock lock(POSIXPathOfFSRef(&target));
  if (lock.busy()) return fBsyErr;

  const bool keepDate = keepsFileDateAfterMetadataChange(context);
  UInt32 created = 0, modified = 0;
  if (keepDate) getFSRefDatesInSeconds(&target, &created, &modified);

  try {
    std::vector<UInt8> segments;
    OSErr e = writeJPEGMetadataSegments(context, &segments, commentBlock, iptcRecord, hasICC ? iccData : nullptr,
                                        iccLength, hasEXIF ? exifData : nullptr, exifLength, xmpHandle);
    if (e != noErr) return e;

    // The file is mapped, not copied: its pieces and the new segments go straight into
    // the replacement. A file the mapping refuses (on a file system that cannot map it)
    // is read instead.
    const std::string path = POSIXPathOfFSRef(&target);
    struct Mapping {
      const void* address = nullptr;
      std::size_t size = 0;
      int fd = -1;
      ~Mapping() { unmapFile(&address, size, fd); }
    } mapping;
    const int mapped = mapFileReadOnly(path.c_str(), &mapping.address, &mapping.size, &mapping.fd);
    if (mapped > 0) return mapped == ENOENT ? OSErr(fnfErr) : OSErr(ioErr);
    std::vector<UInt8> copy;
    if (mapped != 0 && !readJPEGFileBytes(path.c_str(), &copy)) return ioErr;
    const UInt8* bytes = mapped == 0 ? static_cast<const UInt8*>(mapping.address) : copy.data();
    const std::size_t size = mapped == 0 ? mapping.size : copy.size();
    std::vector<JPEGBytePiece> pieces;
    const JPEGSegmentReplacement replace{hasEXIF, replaceICC, replaceIPTC, replaceXMP, replaceComment};
    // A byte other than FF where a marker starts, a length past the end, no image data
    // or an empty file: the file breaks the syntax and stays as it was.
    if (!spliceJPEGMetadataSegmentPieces(bytes, size, segments, replace, &pieces)) return -1;

    FileInfo finderInfo{};
    const bool hadFinderInfo = getFSRefFinderInfo(&target, &finderInfo) == noErr;
    // The new file replaces the old one whole, so a crash never leaves half a file.
    ReplacingFile replacement;
    bool written = replacement.open(path);
    const UInt8* mappedStart = mapped == 0 ? bytes : nullptr;
    for (const JPEGBytePiece& piece : pieces) {
      // Long runs of the mapped file (the picture's data) are copied by the kernel.
      const bool fromFile = mappedStart && piece.first >= mappedStart && piece.first < mappedStart + size &&
                            piece.second >= kKernelCopyThreshold;
      written = written && (fromFile ? replacement.copyFrom(mapping.fd, off_t(piece.first - mappedStart), piece.second)
                                     : replacement.write(piece.first, piece.second));
    }
    // The failing step's own reason (a full disk, a read-only volume), not a general one.
    if (!written || !replacement.commit())
      return replacement.error() ? osErrFromReplacementError(replacement.error()) : OSErr(ioErr);
    if (hadFinderInfo && (finderInfo.fileType || finderInfo.fileCreator || finderInfo.finderFlags))
      setFSRefFinderInfo(&target, &finderInfo);
    if (keepDate) setFSRefDatesFromSeconds(&target, created, modified, true);
    return noErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

}  // namespace od
