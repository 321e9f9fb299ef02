/*
 * Finds metadata in file bytes already in memory and hands each find to a callback as it goes. The
 * TIFF walk checks that the whole directory fits before its first visit, while the Photoshop walk
 * checks one resource at a time, so visits may already have happened when a bad length ends it.
 * Resource data are passed as pointers into the caller's buffer, which must outlive their use.
 */
#include "Backend/Formats/MetadataFiles/MetadataScanning.h"

#include <cstring>

#include "Platform/CarbonCore/MacMemory.h"

namespace od {

// An entry's value is not checked against the length: a visitor that takes it as an offset must do
// so itself.
bool walkFirstTIFFDirectory(const UInt8* bytes, std::uint64_t length,
                            const std::function<void(const TIFFDirectoryEntryView&)>& visit) {
  if (!bytes || length < 8) return false;
  const bool big = bytes[0] == 'M' && bytes[1] == 'M';
  // A BigTIFF (version 43, offsets of 8 bytes) counts its entries in 8 bytes and its
  // 20-byte entries hold 8-byte counts and values; a number past 32 bits lies past any
  // file held in memory, and is given as the largest so that no bounds test passes it.
  const bool wide = readUInt16At(bytes + 2, big) == 43;
  // The longer header holds the offset size (8) at byte 4, a zero at 6 and the directory offset at
  // 8, hence the 16 bytes.
  if (wide && (length < 16 || readUInt16At(bytes + 4, big) != 8 || readUInt16At(bytes + 6, big) != 0)) return false;
  auto field = [&](const UInt8* p) -> std::uint64_t {
    if (!wide) return readUInt32At(p, big);
    const std::uint64_t high = readUInt32At(p + (big ? 0 : 4), big), low = readUInt32At(p + (big ? 4 : 0), big);
    return high ? std::uint64_t(UINT32_MAX) : low;
  };
  const std::uint64_t countBytes = wide ? 8 : 2, entryBytes = wide ? 20 : 12, fieldBytes = wide ? 8 : 4;
  const std::uint64_t offset = field(bytes + (wide ? 8 : 4));
  if (offset + countBytes >= length) return false;
  const std::uint64_t count = wide ? field(bytes + offset) : readUInt16At(bytes + offset, big);
  // Three classic entries at offset 8 need 8 + 2 + 36 = 46 bytes; the link to the next directory
  // is not required.
  if (count < 1 || count > 200 || offset + countBytes + entryBytes * count > length) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    const UInt8* e = bytes + offset + countBytes + entryBytes * i;
    TIFFDirectoryEntryView entry{};
    entry.tag = UInt16(readUInt16At(e, big));
    entry.type = UInt16(readUInt16At(e + 2, big));
    entry.count = UInt32(field(e + 4));
    const UInt8* value = e + 4 + fieldBytes;
    // A SHORT fills the first two bytes of its field, so a big-endian 5 read as 32 bits would come
    // out as 0x00050000.
    entry.value = entry.type == 3 ? readUInt16At(value, big) : UInt32(field(value));
    visit(entry);
  }
  return true;
}

void walkPhotoshopDocumentResources(const UInt8* bytes, std::uint64_t length,
                                    const std::function<bool(int, const UInt8*, std::uint64_t)>& visit) {
  if (!bytes || length < 34) return;
  const std::uint64_t colourModeLength = readUInt32At(bytes + 26, true);
  if (30 + colourModeLength + 4 > length) return;
  std::uint64_t remaining = readUInt32At(bytes + 30 + colourModeLength, true);
  std::uint64_t position = 34 + colourModeLength;
  if (remaining == 0 || position + 10 >= length) return;
  for (;;) {
    if (position + 7 > length) return;
    const int id = int(readUInt16At(bytes + position + 4, true));
    const std::uint64_t nameLength = bytes[position + 6];
    // The length byte and the name together take an even number of bytes: an empty name is padded
    // by 1, a name of 3 by none.
    const std::uint64_t paddedName = nameLength + (nameLength % 2 == 0 ? 1 : 0);
    const std::uint64_t sizeField = position + 7 + paddedName;
    if (sizeField + 4 > length) return;
    const std::uint64_t dataLength = readUInt32At(bytes + sizeField, true);
    const std::uint64_t dataStart = sizeField + 4;
    if (dataStart + dataLength > length) return;
    if (!visit(id, bytes + dataStart, dataLength)) return;
    // 11 is signature 4, id 2, name length 1 and data length 4; an empty name with 5 data bytes
    // gives 11 + 1 + 5 + 1 = 18.
    const std::uint64_t size = 11 + paddedName + dataLength + (dataLength % 2);
    // Ends at the section's last resource and also keeps the unsigned subtraction below from
    // wrapping.
    if (size >= remaining) return;
    remaining -= size;
    position += size;
    if (position + 10 >= length) return;
  }
}

bool replacePacketHandle(Handle* packet, const UInt8* bytes, std::uint64_t length) {
  if (!packet || length > std::uint64_t(INT32_MAX)) return false;
  // The copy is complete before the old handle is disposed, so the bytes may come from that
  // handle's own block. A length of 0 gives an empty handle, not a null one.
  Handle h = NewHandle(Size(length));
  if (!h) return false;
  if (length) std::memcpy(*h, bytes, std::size_t(length));
  if (*packet) DisposeHandle(*packet);
  *packet = h;
  return true;
}

bool hasPNGSignature(const UInt8* bytes, std::uint64_t length) {
  static constexpr UInt8 kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return bytes && length >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}
bool hasPhotoshopSignature(const UInt8* bytes, std::uint64_t length) {
  // Bytes 4 and 5 are the big-endian version; a large document (version 2) is refused.
  return bytes && length >= 6 && std::memcmp(bytes, "8BPS", 4) == 0 && bytes[4] == 0 && bytes[5] == 1;
}
bool hasWebPSignature(const UInt8* bytes, std::uint64_t length) {
  // Bytes 4 to 7 hold the RIFF size, which is not compared.
  return bytes && length >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

}  // namespace od
