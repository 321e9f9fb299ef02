#include "Backend/Formats/MetadataFiles/MetadataWriting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/JPEGFiles/WebPMuxApi.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Utils/Files/FileOperations.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Formats/SaveRoutine/SaveEntryPoints.h"
#include "Backend/Formats/TIFFFiles/TIFFMetadataRewrite.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {
namespace {

constexpr char kXMPKeyword[] = "XML:com.adobe.xmp";  // 17 bytes
constexpr std::size_t kXMPKeywordLength = 17;
constexpr OSErr kSidecarNotCreated = -2;

std::uint32_t readBE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void appendBE32(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(std::uint8_t(v >> shift));
}
void appendBE16(std::vector<std::uint8_t>* out, std::uint16_t v) {
  out->push_back(std::uint8_t(v >> 8));
  out->push_back(std::uint8_t(v));
}

std::vector<std::uint8_t> readWhole(const std::string& path, OSErr* error) {
  FSRef ref{};
  void* block = nullptr;
  UInt32 length = 0;
  *error = FSRefFromPOSIXPath(path, &ref);
  if (*error == noErr) *error = readWholeDataFork(&ref, &block, &length);
  std::vector<std::uint8_t> bytes;
  if (*error == noErr && block) {
    const auto* p = static_cast<const std::uint8_t*>(block);
    bytes.assign(p, p + length);
  }
  freeSizedBlock(&block);
  return bytes;
}

OSErr replaceWith(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return replaceFileContents(path, bytes.data(), bytes.size()) ? OSErr(noErr) : OSErr(ioErr);
}

std::size_t handleLength(Handle h) { return h && *h ? std::size_t(GetHandleSize(h)) : 0; }

// ---- Photoshop image resources -----------------------------------------------------------------

constexpr std::uint16_t kResourceIPTC = 1028;
constexpr std::uint16_t kResourceURL = 1035;
constexpr std::uint16_t kResourceXMP = 1060;

void appendImageResource(std::vector<std::uint8_t>* out, std::uint16_t id, const std::uint8_t* data,
                         std::size_t length) {
  out->insert(out->end(), {'8', 'B', 'I', 'M'});
  appendBE16(out, id);
  out->push_back(0);  // empty name, padded to an even length
  out->push_back(0);
  appendBE32(out, std::uint32_t(length));
  out->insert(out->end(), data, data + length);
  if (length % 2) out->push_back(0);
}

/// What replaces the old metadata resources. Old IPTC and URL resources go only when an
/// IPTC record was given, the old XMP only when a packet was: a caller that writes one
/// kind (the command line's XMP) keeps the other.
struct PSDMetadataResources {
  bool iptcGiven = false;
  std::string_view url;
  const std::uint8_t* iptc = nullptr;
  std::size_t iptcLength = 0;
  const std::uint8_t* xmp = nullptr;
  std::size_t xmpLength = 0;
};

// The image resources section rebuilt: every resource kept in its order and bytes except
// those the new metadata replace, the new ones at the end. Empty when the structure is
// damaged.
std::vector<std::uint8_t> psdWithMetadata(const std::vector<std::uint8_t>& file, const PSDMetadataResources& m) {
  if (file.size() < 34 || std::memcmp(file.data(), "8BPS", 4) != 0) return {};
  const std::size_t colourLength = readBE32(&file[26]);
  if (colourLength > file.size() - 34) return {};
  const std::size_t colourEnd = 30 + colourLength;
  const std::size_t resourcesLength = readBE32(&file[colourEnd]);
  const std::size_t resourcesStart = colourEnd + 4;
  if (resourcesLength > file.size() - resourcesStart) return {};
  const std::size_t resourcesEnd = resourcesStart + resourcesLength;

  std::vector<std::uint8_t> resources;
  std::size_t at = resourcesStart;
  // The walk ends at the first record of another signature (ImageReady's "MeSa", for
  // one) or at bytes that are no record; what follows is kept as it stands, after the new
  // records, which readers that stop there then still find.
  while (at + 12 <= resourcesEnd && std::memcmp(&file[at], "8BIM", 4) == 0) {
    const std::uint16_t id = std::uint16_t(file[at + 4] << 8 | file[at + 5]);
    std::size_t nameLength = 1 + file[at + 6];
    nameLength += nameLength % 2;
    const std::size_t sizeAt = at + 6 + nameLength;
    if (sizeAt + 4 > resourcesEnd) return {};
    std::size_t dataLength = readBE32(&file[sizeAt]);
    if (dataLength > resourcesEnd - sizeAt - 4) return {};
    const std::size_t next = sizeAt + 4 + dataLength + dataLength % 2;
    const bool replaced = ((id == kResourceIPTC || id == kResourceURL) && m.iptcGiven) || (id == kResourceXMP && m.xmp);
    if (!replaced) resources.insert(resources.end(), file.begin() + std::ptrdiff_t(at),
                                    file.begin() + std::ptrdiff_t(std::min(next, resourcesEnd)));
    at = next;
  }
  if (!m.url.empty())
    appendImageResource(&resources, kResourceURL, reinterpret_cast<const std::uint8_t*>(m.url.data()), m.url.size());
  if (m.iptc) appendImageResource(&resources, kResourceIPTC, m.iptc, m.iptcLength);
  if (m.xmp) appendImageResource(&resources, kResourceXMP, m.xmp, m.xmpLength);
  if (at < resourcesEnd)
    resources.insert(resources.end(), file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(resourcesEnd));

  std::vector<std::uint8_t> out(file.begin(), file.begin() + std::ptrdiff_t(colourEnd));
  appendBE32(&out, std::uint32_t(resources.size()));
  out.insert(out.end(), resources.begin(), resources.end());
  out.insert(out.end(), file.begin() + std::ptrdiff_t(resourcesEnd), file.end());
  return out;
}

/// The Photoshop file's bytes up to the end of its image resources (the part new
/// metadata changes), each length checked against the file's; empty when they do not fit.
std::vector<std::uint8_t> psdHead(int fd, std::uint64_t length) {
  const auto readAt = [&](std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>* into) {
    if (offset > length || count > length - offset) return false;
    into->resize(std::size_t(offset) + count);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd, into->data() + offset + done, count - done, off_t(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += std::size_t(got);
    }
    return true;
  };
  std::vector<std::uint8_t> head;
  if (!readAt(0, 30, &head)) return {};
  const std::uint64_t colourEnd = 30 + std::uint64_t(readBE32(&head[26]));
  if (!readAt(30, std::size_t(colourEnd - 30 + 4), &head)) return {};
  const std::uint64_t resourcesEnd = colourEnd + 4 + std::uint64_t(readBE32(&head[std::size_t(colourEnd)]));
  if (resourcesEnd > length || !readAt(head.size(), std::size_t(resourcesEnd - head.size()), &head)) return {};
  return head;
}

OSErr insertMetadataIntoPSDFile(ODBContextManager* context, const T_IPTCRecS* iptc, Handle xmp, const FSRef* file) {
  const std::string path = POSIXPathOfFSRef(file);
  // Only the header and the image resources are read and rebuilt; the layers and the
  // picture after them are copied into the new file as they are, never held.
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return fnfErr;
  struct stat st {};
  const std::vector<std::uint8_t> head =
      ::fstat(fd, &st) == 0 && st.st_size > 0 ? psdHead(fd, std::uint64_t(st.st_size)) : std::vector<std::uint8_t>();
  void* block = iptc ? buildIPTCDataFromRecord(context, iptc) : nullptr;
  PSDMetadataResources m;
  m.iptcGiven = iptc != nullptr;
  if (iptc && iptc->url) m.url = std::string_view(iptc->url, std::size_t(getSizedBlockSize(iptc->url)));
  m.iptc = static_cast<const std::uint8_t*>(block);
  m.iptcLength = block ? getSizedBlockSize(block) : 0;
  m.xmp = xmp && *xmp ? reinterpret_cast<const std::uint8_t*>(*xmp) : nullptr;
  m.xmpLength = handleLength(xmp);
  const std::vector<std::uint8_t> rebuilt = head.empty() ? head : psdWithMetadata(head, m);
  freeSizedBlock(&block);
  if (rebuilt.empty()) {
    ::close(fd);
    return paramErr;
  }
  // The new head, then the rest of the file, into a temporary that takes the file's place
  // only when every byte was written: the file stays as it was on any failure.
  ReplacementFile replacement;
  OSErr err = osErrFromReplacementError(openReplacement(path, &replacement));
  if (err == noErr) {
    const bool failed = writeAllBytes(replacement.fd, rebuilt.data(), rebuilt.size()) != 0 ||
                        !appendFileRange(replacement.fd, fd, off_t(head.size()),
                                         std::size_t(std::uint64_t(st.st_size) - head.size()));
    if (commitReplacement(&replacement, failed) != 0) err = ioErr;
  }
  ::close(fd);
  return err;
}

OSErr writeXMPIntoWebPFile(Handle xmp, const FSRef* file) {
  if (!xmp || !*xmp) return noErr;
  const std::string path = POSIXPathOfFSRef(file);
  OSErr err = noErr;
  const std::vector<std::uint8_t> bytes = readWhole(path, &err);
  if (err != noErr) return err;
  WebPData input{bytes.data(), bytes.size()};
  WebPMux* mux = WebPMuxCreate(&input, 0);
  if (!mux) return paramErr;
  WebPData chunk{reinterpret_cast<const std::uint8_t*>(*xmp), handleLength(xmp)};
  WebPData assembled{nullptr, 0};
  const bool built = WebPMuxSetChunk(mux, "XMP ", &chunk, 1) == WEBP_MUX_OK &&
                     WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
  WebPMuxDelete(mux);
  if (!built) {
    WebPDataClear(&assembled);
    return paramErr;
  }
  err = replaceFileContents(path, assembled.bytes, assembled.size) ? OSErr(noErr) : OSErr(ioErr);
  WebPDataClear(&assembled);
  return err;
}

// The packet into "name.xmp" beside the file, replacing an older sidecar in one rename.
OSErr writeXMPSidecar(Handle xmp, const FSRef* file) {
  if (!xmp || !*xmp) return noErr;
  std::string path = POSIXPathOfFSRef(file);
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) path.resize(dot);
  path += ".xmp";
  return replaceFileContents(path, *xmp, handleLength(xmp)) ? OSErr(noErr) : kSidecarNotCreated;
}

void setTagAttribute(const std::string& path, const std::string& name, std::string_view value) {
  // A file system without extended attributes keeps no tags; that is no error here.
  (void)setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
}

bool isValidUTF8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> pngWithXMPChunk(const std::uint8_t* bytes, std::size_t length, const void* packet,
                                          std::size_t packetLength) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (length < 8 || std::memcmp(bytes, kSignature, 8) != 0) return {};
  std::size_t insertAt = 0, replaceFrom = 0, replaceTo = 0;
  std::size_t at = 8;
  while (at + 12 <= length) {
    const std::size_t dataLength = readBE32(bytes + at);
    if (dataLength > length - at - 12) break;  // a chunk that would lead past the end
    const std::uint8_t* type = bytes + at + 4;
    const std::size_t next = at + 12 + dataLength;
    if (std::memcmp(type, "IHDR", 4) == 0) insertAt = next;
    if (std::memcmp(type, "iTXt", 4) == 0 && dataLength >= kXMPKeywordLength &&
        std::memcmp(bytes + at + 8, kXMPKeyword, kXMPKeywordLength) == 0) {
      replaceFrom = at;
      replaceTo = next;
      break;
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at = next;
  }
  if (replaceTo == 0 && insertAt == 0) return {};  // no IHDR: no place for the chunk

  std::vector<std::uint8_t> chunk;
  appendBE32(&chunk, std::uint32_t(packetLength + 22));
  chunk.insert(chunk.end(), {'i', 'T', 'X', 't'});
  chunk.insert(chunk.end(), kXMPKeyword, kXMPKeyword + kXMPKeywordLength);
  chunk.insert(chunk.end(), {0, 0, 0, 0, 0});  // terminator, compression flag and method, language, translation
  const auto* p = static_cast<const std::uint8_t*>(packet);
  chunk.insert(chunk.end(), p, p + packetLength);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk.data() + 4, uInt(chunk.size() - 4));
  appendBE32(&chunk, std::uint32_t(crc));

  const std::size_t headEnd = replaceTo ? replaceFrom : insertAt;
  const std::size_t tailStart = replaceTo ? replaceTo : insertAt;
  std::vector<std::uint8_t> out(bytes, bytes + headEnd);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), bytes + tailStart, bytes + length);
  return out;
}

OSErr writeXMPIntoPNGFile(Handle xmp, const FSRef* file) {
  if (!xmp || !*xmp) return noErr;
  FSRef target{};
  SInt64 folder = 0;
  if (resolveAliasOrSymlink(file, &target, &folder, 1) != noErr) target = *file;
  const std::string path = POSIXPathOfFSRef(&target);
  OSErr err = noErr;
  const std::vector<std::uint8_t> bytes = readWhole(path, &err);
  if (err != noErr) return err;
  const std::vector<std::uint8_t> rewritten = pngWithXMPChunk(bytes.data(), bytes.size(), *xmp, handleLength(xmp));
  if (rewritten.empty()) return paramErr;
  // The new file takes the old one's place in one rename: a failure on the way leaves
  // the picture as it was instead of half rewritten.
  return replaceWith(path, rewritten);
}

void writeDesktopRatingAttribute(const std::string& path, SInt32 stars) {
  if (path.empty() || stars < 0 || stars > 5) return;
  setTagAttribute(path, "user.baloo.rating", std::to_string(stars * 2));
}

void copyIPTCToTagStore(ODBContextManager* context, const FSRef* file, const T_IPTCRecS* iptc) {
  if (!iptc || !file) return;
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (defaults && !defaults->objectForKey(kCopyMetadataToTagStoreKey).isNull() &&
      !defaults->boolForKey(kCopyMetadataToTagStoreKey))
    return;
  const std::string path = POSIXPathOfFSRef(file);
  if (path.empty()) return;
  // The desktop's rating runs from 0 to 10; ours from 0 to 5 stars.
  writeDesktopRatingAttribute(path, std::clamp<SInt32>(iptc->rating, 0, 5));
  const struct {
    IPTCValue value;
    const char* name;
  } texts[] = {
      {iptc->caption, "kMDItemDescription"}, {iptc->headline, "kMDItemHeadline"},
      {iptc->specialInstructions, "kMDItemInstruction"}, {iptc->city, "kMDItemCity"},
      {iptc->country, "kMDItemCountry"}, {iptc->location, "kMDItemNamedLocation"},
      {iptc->copyright, "kMDItemCopyright"},
  };
  for (const auto& t : texts) {
    if (!t.value) continue;
    const std::string_view text(t.value, std::size_t(getSizedBlockSize(t.value)));
    if (!text.empty() && isValidUTF8(text)) setTagAttribute(path, std::string("user.xdg.") + t.name, text);
  }
  setTagAttribute(path, "user.xdg.kMDItemCreator", "Ordalith");
}

bool metadataContainerHoldsXMP(OSType fileType, const std::string& upperCaseExtension) {
  return isRawOrMediaExtension(upperCaseExtension) || fileType == FOUR_CHAR_CODE("JPEG") ||
         fileType == FOUR_CHAR_CODE("TIFF") || fileType == FOUR_CHAR_CODE("PNGf") ||
         fileType == FOUR_CHAR_CODE("8BPS") || fileType == FOUR_CHAR_CODE("webp");
}

std::string metadataRefusalReason(const std::string& path, const std::string& upperCaseExtension) {
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 && !error)
    return "it is empty";
  for (const char* kind : {"TIF", "TIFF", "JPG", "JPEG", "PNG", "PSD", "WEBP"})
    if (upperCaseExtension == kind) return "its " + upperCaseExtension + " structure cannot be read";
  return "its format has no place for them";
}

namespace {

/// Whether every strip and tile of every directory of a TIFF (classic or BigTIFF) lies
/// inside the file; a directory that lies outside it is no whole file either.
bool tiffDataInside(const std::string& b) {
  if (b.size() < 8 || b[0] != b[1] || (b[0] != 'I' && b[0] != 'M')) return false;
  const bool big = b[0] == 'M';
  const std::uint64_t size = b.size();
  const auto number = [&](std::uint64_t at, std::uint64_t bytes, std::uint64_t* value) {
    if (at > size || bytes > size - at || bytes > 8) return false;
    std::uint64_t v = 0;
    for (std::uint64_t i = 0; i < bytes; ++i)
      v |= std::uint64_t(std::uint8_t(b[std::size_t(at + (big ? bytes - 1 - i : i))])) << (8 * i);
    *value = v;
    return true;
  };
  std::uint64_t version = 0;
  if (!number(2, 2, &version) || (version != 42 && version != 43)) return false;
  const bool wide = version == 43;
  const std::uint64_t fieldBytes = wide ? 8 : 4, countBytes = wide ? 8 : 2, entryBytes = wide ? 20 : 12;
  std::uint64_t directory = 0;
  if (!number(wide ? 8 : 4, fieldBytes, &directory)) return false;
  for (int pages = 0; directory != 0; ++pages) {
    std::uint64_t entries = 0;
    if (pages > 65536 || !number(directory, countBytes, &entries) || entries > size / entryBytes) return false;
    const std::uint64_t first = directory + countBytes;
    // The places and lengths of the strips (273, 279) or tiles (324, 325), as given.
    std::uint64_t places[2] = {}, lengths[2] = {}, kinds[2] = {}, counts[2] = {};
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint64_t at = first + entryBytes * i;
      std::uint64_t tag = 0, type = 0, count = 0;
      if (!number(at, 2, &tag) || !number(at + 2, 2, &type) || !number(at + 4, fieldBytes, &count)) return false;
      const int slot = tag == 273 || tag == 279 ? 0 : tag == 324 || tag == 325 ? 1 : -1;
      if (slot < 0) continue;
      const std::uint64_t element = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
      if (element == 0 || count > size / element) return false;
      std::uint64_t where = at + 4 + fieldBytes;
      if (count * element > fieldBytes && !number(where, fieldBytes, &where)) return false;
      if (where > size || count * element > size - where) return false;
      (tag == 273 || tag == 324 ? places : lengths)[slot] = where;
      kinds[slot] = element;
      counts[slot] = count;
    }
    for (int slot = 0; slot < 2; ++slot)
      for (std::uint64_t i = 0; lengths[slot] && places[slot] && i < counts[slot]; ++i) {
        std::uint64_t place = 0, length = 0;
        if (!number(places[slot] + i * kinds[slot], kinds[slot], &place) ||
            !number(lengths[slot] + i * kinds[slot], kinds[slot], &length) || place > size || length > size - place)
          return false;
      }
    if (!number(first + entryBytes * entries, fieldBytes, &directory)) return false;
  }
  return true;
}

/// Whether a Photoshop file (PSD or PSB) holds its whole merged picture: every section
/// behind its length inside the file, then the image data of its compression, raw rows
/// or run-length rows of the lengths their table gives, all inside the file.
/// Reads `count` bytes at `offset` of an open file of `size` bytes, each read checked
/// against the size: false past the end.
bool readFileRange(int fd, std::uint64_t size, std::uint64_t offset, std::uint64_t count, std::uint8_t* into) {
  if (offset > size || count > size - offset) return false;
  std::uint64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, into + done, std::size_t(count - done), off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += std::uint64_t(got);
  }
  return true;
}

/// Whether a Photoshop file's image data lies inside it, read from the open file by its
/// header, its section lengths and its row table alone (never the picture itself).
bool psdDataInside(int fd, std::uint64_t size) {
  const auto number = [&](std::uint64_t at, std::uint64_t bytes, std::uint64_t* value) {
    std::uint8_t b[8] = {};
    if (bytes > 8 || !readFileRange(fd, size, at, bytes, b)) return false;
    std::uint64_t v = 0;
    for (std::uint64_t i = 0; i < bytes; ++i) v = v << 8 | b[i];
    *value = v;
    return true;
  };
  std::uint8_t signature[4] = {};
  std::uint64_t version = 0, channels = 0, height = 0, width = 0, depth = 0;
  if (!readFileRange(fd, size, 0, 4, signature) || std::memcmp(signature, "8BPS", 4) != 0 ||
      !number(4, 2, &version) || (version != 1 && version != 2) || !number(12, 2, &channels) ||
      !number(14, 4, &height) || !number(18, 4, &width) || !number(22, 2, &depth))
    return false;
  const std::uint64_t wide = version == 2 ? 8 : 4;
  std::uint64_t at = 26;
  for (const std::uint64_t lengthBytes : {std::uint64_t(4), std::uint64_t(4), wide}) {
    std::uint64_t length = 0;
    if (!number(at, lengthBytes, &length) || length > size - at - lengthBytes) return false;
    at += lengthBytes + length;
  }
  std::uint64_t compression = 0;
  if (!number(at, 2, &compression)) return false;
  at += 2;
  const std::uint64_t rows = channels * height, left = size - at;
  if (compression == 0) {
    const std::uint64_t rowBytes = (width * depth + 7) / 8;
    return rows == 0 || (rowBytes <= left / rows);
  }
  if (compression != 1) return left > 0;
  // Run-length rows: a table of each row's length (2 bytes, 4 in a PSB), then the rows.
  // The table is read in pieces: its length was checked against the bytes left.
  const std::uint64_t entry = version == 2 ? 4 : 2;
  if (rows > left / entry) return false;
  std::uint64_t total = 0;
  std::vector<std::uint8_t> piece(std::size_t(std::min<std::uint64_t>(rows * entry, 1 << 20)));
  for (std::uint64_t r = 0; r < rows;) {
    const std::uint64_t count = std::min<std::uint64_t>(rows - r, piece.size() / entry);
    if (!readFileRange(fd, size, at + r * entry, count * entry, piece.data())) return false;
    for (std::uint64_t k = 0; k < count; ++k) {
      std::uint64_t length = 0;
      for (std::uint64_t i = 0; i < entry; ++i) length = length << 8 | piece[std::size_t(k * entry + i)];
      total += length;
    }
    r += count;
  }
  return total <= left - rows * entry;
}

/// Whether a JPEG, a PNG, a TIFF or a Photoshop file ends as its format says: a JPEG's
/// end-of-image marker behind its first scan, a PNG's IEND chunk behind chunks that all
/// fit, a TIFF's strips and tiles inside the file, a Photoshop file's image data inside
/// it. A file cut short would be written back with new metadata as if its picture were
/// whole. Other types pass.
bool pictureEndsWhole(OSType fileType, const std::string& path) {
  if (fileType != FOUR_CHAR_CODE("JPEG") && fileType != FOUR_CHAR_CODE("PNGf") && fileType != FOUR_CHAR_CODE("TIFF") &&
      fileType != FOUR_CHAR_CODE("8BPS"))
    return true;
  if (fileType == FOUR_CHAR_CODE("8BPS")) {
    // Judged from its head and row table, whatever its size: the picture is not read.
    const int fd = openUserFile(path, O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    const bool inside = ::fstat(fd, &st) == 0 && st.st_size > 0 && psdDataInside(fd, std::uint64_t(st.st_size));
    ::close(fd);
    return inside;
  }
  const std::string b = readUserFileHead(path, std::size_t(1) << 31);
  // A TIFF larger than the part read is not judged here (its rewrite reads it whole).
  if (fileType == FOUR_CHAR_CODE("TIFF")) return b.size() >= std::size_t(1) << 31 || tiffDataInside(b);
  const auto byte = [&b](std::size_t at) { return std::uint8_t(b[at]); };
  if (fileType == FOUR_CHAR_CODE("PNGf")) {
    if (b.size() < 8 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
    for (std::size_t at = 8; at + 12 <= b.size();) {
      const std::size_t length = std::size_t(byte(at)) << 24 | std::size_t(byte(at + 1)) << 16 |
                                 std::size_t(byte(at + 2)) << 8 | byte(at + 3);
      if (length > b.size() - at - 12) return false;
      if (b.compare(at + 4, 4, "IEND") == 0) return true;
      at += 12 + length;
    }
    return false;
  }
  if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return false;
  for (std::size_t at = 2; at + 4 <= b.size();) {
    if (byte(at) != 0xFF) return false;
    const std::uint8_t marker = byte(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD9) return false;  // ends before any scan
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const std::size_t length = std::size_t(byte(at + 2)) << 8 | byte(at + 3);
    if (length < 2 || length > b.size() - at - 2) return false;
    // Behind the first scan, entropy-coded data (no marker but restarts) and the later
    // scans of a progressive file, then the end.
    if (marker == 0xDA) return b.find(std::string_view("\xFF\xD9", 2), at + 2 + length) != std::string::npos;
    at += 2 + length;
  }
  return false;
}

}  // namespace

OSErr writeMetadataToFile(ODBContextManager* context, OSType fileType, const char* extension, const T_IPTCRecS* iptc,
                          Handle xmpPacket, SInt32 iptcResourceOption, const FSRef* file) {
  if (!file) return paramErr;
  // The record keeps only the first entries of a list that was longer: written back (or
  // mirrored in the packet made from it), the rest would be gone without a word.
  if (iptc && iptc->listOverCapacity) return kListOverCapacityErr;
  FSRef target{};
  SInt64 folder = 0;
  if (resolveAliasOrSymlink(file, &target, &folder, 1) != noErr) target = *file;
  const std::string upper = extension ? std::string(extension) : upperCaseExtensionOfFile(file);
  // A picture rewritten in place must be one that reads whole: a cut one is left as it is.
  if (!pictureEndsWhole(fileType, POSIXPathOfFSRef(&target))) {
    if (context)
      context->setScriptResultStr("The file \"" + POSIXPathOfFSRef(&target) + "\" " + kPictureNotWholeReason + ".");
    return kPictureNotWholeErr;
  }
  // A TIFF's later pages too: a strip that does not decode is as much damage as one cut off.
  if (std::string notWhole;
      fileType == FOUR_CHAR_CODE("TIFF") && !everyDocumentPageReadsWhole(context, target, &notWhole)) {
    if (context)
      context->setScriptResultStr("The file \"" + POSIXPathOfFSRef(&target) + "\" " + kPictureNotWholeReason + " (" +
                                  notWhole + ").");
    return kPictureNotWholeErr;
  }
  // Every container's writer keeps the file's modification date when the preference
  // asks (the JPEG writer did, the others replaced the file with a new date).
  UInt32 created = 0, modified = 0;
  const bool keepDate = keepsFileDateAfterMetadataChange(context) &&
                        getFSRefDatesInSeconds(&target, &created, &modified) == noErr && modified != 0;

  OSErr result = noErr;
  if (isRawOrMediaExtension(upper)) {
    result = writeXMPSidecar(xmpPacket, &target);
    if (result == noErr && xmpPacket && (upper == "DNG" || upper == "NEF"))
      updateRawFileXMPInPlace(context, xmpPacket, &target);
  } else if (fileType == FOUR_CHAR_CODE("JPEG")) {
    result = insertMetadataIntoJPEGFile(context, nullptr, false, iptc, iptc != nullptr, nullptr, &target, 0, false,
                                        nullptr, 0,
                                        xmpPacket, xmpPacket != nullptr, fileType);
  } else if (fileType == FOUR_CHAR_CODE("TIFF")) {
    result = writeTIFFMetadataTags(context, iptc, xmpPacket, false, &target);
  } else if (fileType == FOUR_CHAR_CODE("PNGf")) {
    result = writeXMPIntoPNGFile(xmpPacket, &target);
  } else if (fileType == FOUR_CHAR_CODE("8BPS")) {
    result = insertMetadataIntoPSDFile(context, iptc, xmpPacket, &target);
  } else if (fileType == FOUR_CHAR_CODE("webp")) {
    result = writeXMPIntoWebPFile(xmpPacket, &target);
  } else {
    // The resource writer's own result: a fork that could not be written is no success.
    result = writeIPTCResourcesToFile(context, iptc, true, iptcResourceOption != 0, &target);
  }
  if (result != noErr) return result;  // a write that failed touches nothing more of the file
  if (keepDate) setFSRefDatesFromSeconds(&target, created, modified, true);
  copyIPTCToTagStore(context, file, iptc);
  return result;
}

}  // namespace od
