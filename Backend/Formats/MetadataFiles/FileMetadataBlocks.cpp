/*
 * Finds the IPTC record, XMP packet and first comment of an image by mapping it and choosing a
 * container reader from its first bytes. The path reader runs its stages in a fixed order:
 * container reader, EXIF text, sidecar, then parsing the packet and merging it into the record, so
 * each stage sees what the earlier ones left. What the container readers keep has to be a copy,
 * because the mapping is gone before the later stages start. The remaining file-level functions
 * wrap this path, adding alias resolution, the resource fork fallback or the freeing of outputs
 * their caller did not ask for.
 */
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"

#include <cstring>
#include <vector>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGSegments.h"
#include "Backend/Formats/JPEGFiles/WebPMuxApi.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFToIPTC.h"
#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/MetadataScanning.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/TIFF/PhotoshopResources.h"
#include "Backend/Utils/Files/FileMapping.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

}  // namespace

bool readTIFFMetadataBlocks(ODBContextManager* context, const UInt8* bytes, std::uint64_t length, T_IPTCRecS** iptc,
                            Handle* packet) {
  // Both IPTC blocks are gathered first and read as one (the fuller of the two), each
  // copied with zeros after it, so that a block at the end of the file is read too.
  std::vector<UInt8> blocks[2];
  // The true lengths are kept apart from the vectors, whose sizes include the zeros added after
  // the data.
  std::uint64_t blockLengths[2] = {0, 0};
  const bool walked = walkFirstTIFFDirectory(bytes, length, [&](const TIFFDirectoryEntryView& e) {
    const std::uint64_t offset = e.value;
    if (e.tag == 33723 || e.tag == 34377) {
      // The count of a LONG entry counts 4-byte units: computed in 64 bits, so that a
      // hostile count cannot wrap into a small block that passes the bounds test.
      const std::uint64_t blockLength = e.tag == 33723 && e.type == 4 ? std::uint64_t(e.count) * 4 : e.count;
      // Subtracting from length, once offset is known to lie inside, keeps the test from
      // overflowing. The return leaves the lambda only: this entry is skipped and the others are
      // still read.
      if (offset > length || blockLength > length - offset) return;
      const int which = e.tag == 33723 ? 0 : 1;
      blocks[which].assign(bytes + offset, bytes + offset + blockLength);
      blocks[which].resize(std::size_t(blockLength) + 256, 0);
      blockLengths[which] = blockLength;
    } else if (e.tag == 700) {
      if (offset + e.count <= length && packet) replacePacketHandle(packet, bytes + offset, e.count);
    }
  });
  // With no IPTC bytes gathered the parser is not called, so the record stays as the caller passed
  // it.
  if (iptc && (blockLengths[0] || blockLengths[1]))
    parseTIFFIPTCBlocks(context, blocks[0].data(), SInt64(blockLengths[0]), blocks[1].data(), SInt64(blockLengths[1]),
                        iptc);
  return walked;
}

namespace {

// The 0 tells the mux to refer to the given bytes instead of copying them, so they must stay
// mapped until WebPMuxDelete. The chunk found belongs to the mux as well, which is why the packet
// is taken before the mux is deleted.
void readWebPPacket(const UInt8* bytes, std::uint64_t length, Handle* packet) {
  WebPData data{bytes, std::size_t(length)};
  WebPMux* mux = WebPMuxCreate(&data, 0);
  if (!mux) return;
  WebPData chunk{};
  if (WebPMuxGetChunk(mux, "XMP ", &chunk) == WEBP_MUX_OK && chunk.bytes)
    replacePacketHandle(packet, chunk.bytes, chunk.size);
  WebPMuxDelete(mux);
}

/// The sidecar rule of a path: at least 6 characters, a '.' fourth from the end and an
/// extension that does not start with J or T (JPEG and TIFF files carry their own XMP).
bool pathMayHaveSidecar(const std::string& path) {
  // For "photo.NEF" n is 9, so path[5] is the dot and path[6], the 'N', decides. A four-letter
  // extension such as ".TIFF" has a letter where the dot is expected and is refused.
  const std::size_t n = path.size();
  if (n < 6 || path[n - 4] != '.') return false;
  const char c = path[n - 3];
  return c != 'J' && c != 'T' && c != 'j' && c != 't';
}

// The walk of scanJPEGMetadataSegments; extension chunks of XMP are collected.
void scanSegments(ODBContextManager* context, const UInt8* bytes, std::uint64_t length, T_IPTCRecS** iptc,
                  Handle* packet, void** comment, std::vector<ExtendedXMPChunk>* extended) {
  // The resources of the Photoshop segments read so far in a row, read as one block
  // once the row ends.
  std::vector<UInt8> photoshop;
  // Clearing after the parse makes a second call harmless: each row of segments enters the record
  // once.
  auto takePhotoshop = [&] {
    if (!photoshop.empty()) parsePhotoshopIRBIntoIPTC(context, photoshop.data(), photoshop.size(), iptc);
    photoshop.clear();
  };
  // The walk starts behind the two bytes of the start-of-image marker. Its condition keeps a
  // marker and its length field inside the stream before they are read.
  std::uint64_t position = 2;
  while (position + 4 < length) {
    if (bytes[position] != 0xFF) break;
    const UInt8 marker = bytes[position + 1];
    std::size_t dataStart = 0, end = 0;
    if (!readJPEGSegmentBounds(bytes, std::size_t(length), std::size_t(position), &dataStart, &end)) break;
    // Counts the two bytes of the length field along with the data, so it is n + 2 when the data
    // starts four bytes after the marker does.
    const std::uint64_t segmentLength = end - position - 2;
    // Any other marker ends a row of APP13 segments, so resources on either side of it are never
    // joined into one block.
    if (marker != 0xED) takePhotoshop();
    const bool copied = (marker == 0xFE && !*comment) || marker == 0xED || marker == 0xE1;
    if (copied) {
      // A copied segment must end at least two bytes before the stream does.
      if (end + 2 >= length) break;
      const std::uint64_t n = end - dataStart;
      std::vector<UInt8> data(bytes + dataStart, bytes + dataStart + n);
      if (marker == 0xFE) {
        void* block = allocateSizedBlock(n);
        if (!block) break;
        if (n) std::memcpy(block, data.data(), n);
        *comment = block;
      } else if (marker == 0xED) {
        // A block longer than one segment goes on in the next APP13 segments.
        appendPhotoshopSegmentResources(data.data(), std::size_t(n), &photoshop);
      } else {
        // A damaged identifier that begins with "XMP" gets its first four bytes restored, so that
        // the comparison below accepts it. This writes to the copy in data, since the stream
        // itself may be a read-only mapping.
        if (n >= 4 && std::memcmp(data.data(), "XMP", 3) == 0) std::memcpy(data.data(), kXMPSignature, 4);
        // The packet follows the 28 characters of the identifier and their closing zero, hence
        // offset 29. Its size is segmentLength - 31 because segmentLength also counts the length
        // field: 500 data bytes give 502 - 31 = 471, the same as 500 - 29. The lower bound of 100
        // keeps the subtraction from wrapping.
        if (segmentLength > 100 && n >= kXMPSignatureLength + 1 &&
            std::memcmp(data.data(), kXMPSignature, kXMPSignatureLength) == 0)
          replacePacketHandle(packet, data.data() + 29, segmentLength - 31);
        // Read from the stream rather than from data, which is destroyed at the end of this pass
        // while the chunks are merged after the walk.
        ExtendedXMPChunk chunk;
        if (readExtendedXMPChunk(bytes + dataStart, std::size_t(n), &chunk)) extended->push_back(chunk);
      }
    }
    position = end;
  }
  // Reads the last row when the walk ends right after it, including when one of the breaks above
  // ended the walk.
  takePhotoshop();
}

}  // namespace

void scanJPEGMetadataSegments(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                              T_IPTCRecS** iptc, Handle* packet, void** comment) {
  // Extended XMP joins the packet once the segments are read.
  std::vector<ExtendedXMPChunk> extended;
  scanSegments(context, bytes, length, iptc, packet, comment, &extended);
  if (packet) mergeExtendedXMPIntoPacket(packet, extended);
}

void parsePhotoshopIRBIntoIPTC(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                               T_IPTCRecS** iptc) {
  std::uint64_t position = 0;
  while (position < length) {
    // Seven bytes are the signature (4), the id (2) and the length byte of the name (1).
    if (position + 7 > length) return;
    const UInt8* r = bytes + position;
    if (std::memcmp(r, "8BIM", 4) != 0) return;
    const int id = int(readUInt16At(r + 4, true));
    const std::uint64_t nameLength = r[6];
    // The length byte and the name together take an even number of bytes. An empty name gives 1,
    // putting the size field at offset 8; a name of 3 gives 3 and offset 10; a name of 4 gives 5
    // and offset 12.
    const std::uint64_t paddedName = nameLength + (nameLength % 2 == 0 ? 1 : 0);
    const std::uint64_t sizeField = position + 7 + paddedName;
    if (sizeField + 4 > length) return;
    const std::uint64_t dataLength = readUInt32At(bytes + sizeField, true);
    if (dataLength >= 0x80000000u) return;
    const std::uint64_t dataStart = sizeField + 4;
    if (dataStart + dataLength > length) return;
    if (id == 1028) {
      // The parser may look as far as the end of the block, but the walk still moves on by
      // dataLength, so the resources after this one are visited too.
      parseIPTCData(context, bytes + dataStart, SInt64(length - dataStart), iptc);
    } else {
      // A Pascal string: the length byte, then the characters. A name length comes from one byte,
      // so at most 255 characters are copied, which Str255 holds.
      Str255 name{};
      name[0] = UInt8(nameLength);
      if (nameLength) std::memcpy(name + 1, r + 7, std::size_t(nameLength));
      createIPTCRecordIfNeeded(iptc);
      if (*iptc) addCarriedImageResource(SInt16(id), name, bytes + dataStart, SInt64(dataLength), iptc);
    }
    // Data of odd length is followed by a pad byte: 9 bytes of data move the position by 10.
    position = dataStart + dataLength + (dataLength % 2);
  }
}

void scanPhotoshopResourcesForIPTCAndXMP(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                                         T_IPTCRecS** iptc, Handle* packet) {
  walkPhotoshopDocumentResources(bytes, length, [&](int id, const UInt8* data, std::uint64_t size) {
    if (id == 1060) replacePacketHandle(packet, data, size);
    if (id == 1028) parseIPTCData(context, data, SInt64(size), iptc);
    // The URL belongs to the record, as a JPEG's and a TIFF's does: a rewrite of the
    // IPTC writes it back.
    if (id == 1035 && size > 0 && iptc) {
      createIPTCRecordIfNeeded(iptc);
      if (*iptc) setIPTCValueFromBytes(&(*iptc)->url, data, std::size_t(size));
    }
    return true;
  });
}

void parsePhotoshopResourcesIntoIPTC(ODBContextManager* context, const UInt8* bytes, std::uint64_t length,
                                     T_IPTCRecS** iptc) {
  parsePhotoshopIPTCResources(context, bytes, SInt64(length), iptc);
}

// The outputs are overwritten without being freed, so a caller must not pass pointers that still
// own something. Clearing them first means that each early return below leaves null outputs and
// code 0.
void readPathMetadataBlocks(ODBContextManager* context, const std::string& path, T_IPTCRecS** iptc, Handle* packet,
                            XMPMetaObject** xmp, void** comment, OSType* container, bool exifText, bool mirrorXMP) {
  *container = 0;
  *iptc = nullptr;
  *packet = nullptr;
  *xmp = nullptr;
  *comment = nullptr;
  bool raw = false;
  // With the check switched off, raw stays false whatever the extension is, and a sidecar is then
  // looked for only when the file gave no packet.
  if (shouldCheckExtensionForMetadata(context)) {
    const std::string extension = getUpperCaseExtension(path);
    if (extension.empty()) return;
    raw = isRawCameraExtension(extension);
    if (!raw && !isMetadataContainerExtension(extension)) return;
  }
  const void* mapped = nullptr;
  std::size_t length = 0;
  int fd = -1;
  if (mapFileReadOnly(path.c_str(), &mapped, &length, &fd) != 0) return;
  const auto* bytes = static_cast<const UInt8*>(mapped);
  // This minimum also lets the signature tests below read the first two bytes without a check of
  // their own. The mapping must be released on this path too.
  if (length < 128) {
    unmapFile(&mapped, length, fd);
    return;
  }
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
    scanJPEGMetadataSegments(context, bytes, length, iptc, packet, comment);
    *container = kMetadataContainerJPEG;
  } else if ((bytes[0] == 'M' && bytes[1] == 'M') || (bytes[0] == 'I' && bytes[1] == 'I')) {
    // A directory that fails its checks leaves the code at 0, although the first two bytes looked
    // like a TIFF.
    if (readTIFFMetadataBlocks(context, bytes, length, iptc, packet)) *container = kMetadataContainerTIFF;
  } else if (hasWebPSignature(bytes, length)) {
    readWebPPacket(bytes, length, packet);
    *container = kMetadataContainerWebP;
  } else if (hasPhotoshopSignature(bytes, length)) {
    scanPhotoshopResourcesForIPTCAndXMP(context, bytes, length, iptc, packet);
    *container = kMetadataContainerPhotoshop;
  } else if (hasPNGSignature(bytes, length)) {
    findPNGXMPPacket(bytes, SInt64(length), packet);
    *container = kMetadataContainerPNG;
  }
  // Nothing below may use bytes: the EXIF reader and the sidecar reader go by path and file
  // reference instead.
  unmapFile(&mapped, length, fd);

  if (exifText) {
    EXIFStructRec* exif = nullptr;
    readEXIFFromPath(path, &exif);
    if (exif) {
      copyEXIFTextToIPTCRecord(context, exif, iptc, false, false);
      freeEXIFStruct(&exif);
    }
  }
  // For a raw file the sidecar is tried even when a packet was found, and it replaces that packet.
  // For other files it only fills a gap, and the container code then names the sidecar, not the
  // image.
  if ((raw || !*packet) && pathMayHaveSidecar(path)) {
    FSRef ref{};
    if (FSRefFromPOSIXPath(path, &ref) == noErr && readXMPSidecarFile(&ref, packet, true) == noErr)
      *container = kMetadataContainerRawSidecar;
  }
  // Without XMP the record is finished here, and its text is converted because no merge follows.
  if (!*packet) {
    convertIPTCRecordToUTF8(iptc);
    return;
  }
  const std::size_t packetLength = std::size_t(GetHandleSize(*packet));
  if (packetLength < 100) {
    DisposeHandle(*packet);
    *packet = nullptr;
    return;
  }
  *xmp = createXMPMetaFromBuffer(**packet, packetLength);
  // A packet that cannot be parsed leaves *xmp null; the packet itself is still handed to the
  // caller and the record gets nothing from it.
  if (*xmp && mirrorXMP) fillIPTCRecordFromXMP(context, *xmp, iptc, 2, 0, **packet, packetLength);
}

void readFileMetadataBlocks(ODBContextManager* context, const FSRef* file, T_IPTCRecS** iptc, Handle* packet,
                            XMPMetaObject** xmp, void** comment, OSType* container, bool exifText, bool mirrorXMP) {
  FSRef resolved = *file;
  SInt64 folder = 0;
  resolveAliasOrSymlink(file, &resolved, &folder, 1);
  const std::string path = POSIXPathOfFSRef(&resolved);
  // Returns before any output is touched, so callers have to initialise theirs.
  if (path.empty() || path.size() >= 2048) return;
  readPathMetadataBlocks(context, path, iptc, packet, xmp, comment, container, exifText, mirrorXMP);
}

void readFileIPTCAndXMP(ODBContextManager* context, const FSRef* file, T_IPTCRecS** iptc, Handle* packet,
                        XMPMetaObject** xmp, OSType* container, bool resourceFork, bool exifText, bool mirrorXMP) {
  // Must start as null: the call below can return without setting it, and it is freed right after.
  void* comment = nullptr;
  readFileMetadataBlocks(context, file, iptc, packet, xmp, &comment, container, exifText, mirrorXMP);
  freeSizedBlock(&comment);
  // A record made from EXIF text or XMP counts as found, so the resource is read only when no
  // earlier source produced a record. Reading *iptc here relies on the caller having set it to
  // null beforehand.
  if (resourceFork && !*iptc) readIPTCFromANPAResource(context, iptc, file);
}

void readFileIPTCRecord(ODBContextManager* context, const std::string& path, T_IPTCRecS** iptc, bool exifText) {
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  void* comment = nullptr;
  OSType container = 0;
  // Leaves mirrorXMP at its default of true, so the record holds the XMP's values as well,
  // although the packet and its object are freed below.
  readPathMetadataBlocks(context, path, iptc, &packet, &xmp, &comment, &container, exifText);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  freeSizedBlock(&comment);
}

}  // namespace od
