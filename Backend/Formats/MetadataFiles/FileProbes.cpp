/*
 * Answers single questions about image files by walking their containers just far enough. For the
 * rating and label, readRatingAndLabelFromPath picks a finder by extension and leading bytes, the
 * finder puts the XMP packet in a handle, a sidecar may take its place, and scanXMPRatingAndLabel
 * searches the bytes without parsing XML. The JPEG readers for EXIF, frame size and density open
 * the fork with openJPEGFork and walk its segments with a callback that returns false to stop.
 * Each of them must close the fork after a successful open.
 */
#include "Backend/Formats/MetadataFiles/FileProbes.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGForkSegments.h"
#include "Backend/Formats/MetadataFiles/MetadataScanning.h"
#include "Backend/Formats/MetadataFiles/SidecarFiles.h"
#include "Backend/Utils/Files/FileMapping.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

/// Opens the file's data fork and checks for the JPEG start (the first 8 bytes read).
bool openJPEGFork(const FSRef* file, FSIORefNum* fork) {
  if (openDataFork(file, 1, fork) != noErr) return false;
  UInt8 start[8];
  if (readForkExactly(*fork, start, 8) && start[0] == 0xFF && start[1] == 0xD8) return true;
  // Callers close the fork only after a true result, so a rejected file has to be closed here.
  closeFork(*fork);
  return false;
}

bool startsWithXMPSignature(const UInt8* data, std::uint64_t n) {
  // The length test comes first so that memcmp stays inside the data; one byte more than the
  // signature is required.
  return n >= kXMPSignatureLength + 1 && std::memcmp(data, kXMPSignature, kXMPSignatureLength) == 0;
}

/// A label name compared by its first letters, as the browser writes them.
SInt32 labelIndexFromText(const UInt8* text) {
  static constexpr struct {
    const char* name;
    SInt32 index;
  } kLabels[] = {{"Blue", 4}, {"Gray", 1}, {"Green", 2}, {"Orange", 7}, {"Purple", 3}, {"Red", 6}, {"Yellow", 5}};
  for (const auto& l : kLabels)
    if (std::memcmp(text, l.name, std::strlen(l.name)) == 0) return l.index;
  return 0;
}

// Reads as many bytes as the text has, with no bound of its own; the caller must make sure they
// exist.
bool matchesAt(const UInt8* p, const char* text) { return std::memcmp(p, text, std::strlen(text)) == 0; }

}  // namespace

std::string getShortUpperCaseExtension(const std::string& path) {
  // Looking for either character keeps a dot in a folder name from starting an extension: in
  // "/a.b/c" the last hit is the slash.
  const std::size_t cut = path.find_last_of("./");
  if (cut == std::string::npos || path[cut] == '/' || cut == 0 || cut + 1 >= path.size()) return {};
  if (path.size() - cut - 1 > 4) return {};
  std::string extension = path.substr(cut + 1);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return extension;
}

void scanXMPRatingAndLabel(const UInt8* packet, std::uint64_t length, SInt32* rating, SInt32* label) {
  if (length <= 100) return;
  std::uint64_t p = 0;
  // The margin of 20 bytes lets the tests below read without further checks: the farthest reach is
  // a six-letter label name at offset 11, ending at offset 16.
  while (p + 20 < length) {
    const UInt8* at = packet + p;
    // The digit is at offset 12 in both forms: xmp:Rating= is 11 characters plus a quote, and
    // <xmp:Rating> is 12 characters. The scan goes on after a hit, so the last match decides.
    if (((matchesAt(at, "xap:Rating=") || matchesAt(at, "xmp:Rating=")) && at[11] == '"') ||
        matchesAt(at, "<xap:Rating>") || matchesAt(at, "<xmp:Rating>")) {
      *rating = SInt32(at[12]) - '0';
      p += 24;
    } else if (matchesAt(at, "<xap:Label>") || matchesAt(at, "<xmp:Label>")) {
      *label = labelIndexFromText(at + 11);
      p += 27;
    } else {
      ++p;
    }
  }
}

void readRatingAndLabelFromPath(const std::string& path, SInt32* rating, SInt32* label) {
  *rating = 0;
  *label = 0;
  const std::string extension = getShortUpperCaseExtension(path);
  // The raw flag matters twice: it lets the file be searched as a container, and it has the
  // sidecar read even when a packet was found inside.
  const bool raw = isRawCameraExtension(extension);
  Handle packet = nullptr;
  if (extension == "JPG" || extension == "JPEG") {
    FSRef ref{};
    FSIORefNum fork = 0;
    if (FSRefFromPOSIXPath(path, &ref) == noErr && openDataFork(&ref, 1, &fork) == noErr) {
      findJPEGXMPPacketInFork(fork, &packet);
      closeFork(fork);
    }
  } else if (extension == "TIF" || extension == "TIFF" || extension == "PNG" || extension == "PSD" || raw) {
    const void* mapped = nullptr;
    std::size_t length = 0;
    int fd = -1;
    // A file that cannot be mapped ends the call here with both values at 0, before the sidecar is
    // considered.
    if (mapFileReadOnly(path.c_str(), &mapped, &length, &fd) != 0) return;
    const auto* bytes = static_cast<const UInt8*>(mapped);
    if (length >= 128) {
      // From here the leading bytes choose the finder, not the extension, so a raw file built as a
      // TIFF, or a JPEG named .tif, is still searched.
      if ((bytes[0] == 'M' && bytes[1] == 'M') || (bytes[0] == 'I' && bytes[1] == 'I')) {
        walkFirstTIFFDirectory(bytes, length, [&](const TIFFDirectoryEntryView& e) {
          // Tag 700 holds the XMP packet, with value as its file offset and count as its size. The
          // sum is made in 64 bits so that two large 32-bit numbers cannot wrap past the bounds
          // test.
          if (e.tag == 700 && std::uint64_t(e.value) + e.count <= length)
            replacePacketHandle(&packet, bytes + e.value, e.count);
        });
      } else if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
        findJPEGXMPPacketInData(bytes, length, &packet);
      } else if (hasPhotoshopSignature(bytes, length)) {
        findPhotoshopXMPInData(bytes, length, &packet);
      } else if (hasPNGSignature(bytes, length)) {
        findPNGXMPPacketInData(bytes, length, &packet);
      }
    }
    unmapFile(&mapped, length, fd);
  }
  const std::size_t n = path.size();
  // A sidecar is read for three-character extensions that do not start with J or T, so JPG and TIF
  // files without a packet stay at 0. A raw file comes here even with a packet, and its sidecar
  // then takes precedence.
  if ((raw || !packet) && n > 5 && path[n - 4] == '.' && path[n - 3] != 'J' && path[n - 3] != 'T' &&
      path[n - 3] != 'j' && path[n - 3] != 't') {
    FSRef ref{};
    if (FSRefFromPOSIXPath(path, &ref) == noErr) readXMPSidecarFile(&ref, &packet, true);
  }
  if (!packet) return;
  scanXMPRatingAndLabel(reinterpret_cast<const UInt8*>(*packet), std::uint64_t(GetHandleSize(packet)), rating,
                        label);
  DisposeHandle(packet);
}

void findJPEGXMPPacketInFork(FSIORefNum fork, Handle* packet) {
  walkJPEGForkSegments(fork, [&](UInt8 marker, UInt32 length) {
    if (marker != 0xE1) return true;
    // The segment length counts its own two bytes, so the data is two shorter.
    std::vector<UInt8> data(length - 2);
    if (!data.empty() && !readForkExactly(fork, data.data(), UInt32(data.size()))) return false;
    if (length > 100 && startsWithXMPSignature(data.data(), data.size())) {
      // The packet follows a 29-byte signature. Taking off 31 removes that and the two length
      // bytes: a length of 331 leaves a packet of 300.
      replacePacketHandle(packet, data.data() + 29, length - 31);
      return false;
    }
    return true;
  });
}

void findJPEGXMPPacketInData(const UInt8* bytes, std::uint64_t length, Handle* packet) {
  // Segments start after the two-byte start marker.
  std::uint64_t position = 2;
  while (position + 4 < length) {
    if (bytes[position] != 0xFF) return;
    std::size_t dataStart = 0, end = 0;
    if (!readJPEGSegmentBounds(bytes, std::size_t(length), std::size_t(position), &dataStart, &end)) return;
    // Leaves out the two marker bytes but keeps the length field, so it equals the length written
    // in the segment and the same 31 applies below.
    const std::uint64_t segmentLength = end - position - 2;
    if (bytes[position + 1] == 0xE1) {
      // An APP1 is read only when it holds data and ends at least two bytes before the stream.
      if (segmentLength < 3 || end + 2 >= length) return;
      // The data is copied because the next step may change its first bytes, and the caller's
      // bytes are const.
      std::vector<UInt8> data(bytes + dataStart, bytes + end);
      // Data that begins with "XMP" gets the first four signature bytes put in place, so the test
      // below can accept it if the rest agrees.
      if (data.size() >= 4 && std::memcmp(data.data(), "XMP", 3) == 0) std::memcpy(data.data(), kXMPSignature, 4);
      if (segmentLength > 100 && startsWithXMPSignature(data.data(), data.size())) {
        replacePacketHandle(packet, data.data() + 29, segmentLength - 31);
        return;
      }
    }
    position = end;
  }
}

void findPNGXMPPacketInData(const UInt8* bytes, std::uint64_t length, Handle* packet) {
  if (length <= 16) return;
  // Chunks begin after the eight-byte PNG signature.
  std::uint64_t position = 8;
  for (;;) {
    if (position + 8 > length) return;
    const std::uint64_t chunkLength = readUInt32At(bytes + position, true);
    const UInt8* type = bytes + position + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return;
    if (std::memcmp(type, "iTXt", 4) == 0) {
      const std::uint64_t data = position + 8;
      // 22 bytes cover the 17-character keyword, its NUL, the two compression bytes and the NULs
      // of an empty language tag and an empty translated keyword. The packet starts right after
      // them.
      if (data + 22 > length) return;
      if (std::memcmp(bytes + data, "XML:com.adobe.xmp", 17) == 0) {
        // The order matters: chunkLength is unsigned, so it must be known to exceed 22 before 22
        // is subtracted.
        if (chunkLength > 22 && data + chunkLength <= length && chunkLength - 22 > 100)
          replacePacketHandle(packet, bytes + data + 22, chunkLength - 22);
        return;
      }
    }
    // Twelve bytes surround the chunk data: length, type and checksum. The 64-bit position cannot
    // wrap when a 32-bit chunk length is added.
    position += 12 + chunkLength;
    if (position + 8 > length) return;
  }
}

void findPhotoshopXMPInData(const UInt8* bytes, std::uint64_t length, Handle* packet) {
  walkPhotoshopDocumentResources(bytes, length, [&](int id, const UInt8* data, std::uint64_t size) {
    if (id != 1060) return true;
    replacePacketHandle(packet, data, size);
    return false;
  });
}

void readJPEGEXIFSegment(const FSRef* file, Handle* segment) {
  *segment = nullptr;
  FSIORefNum fork = 0;
  if (!openJPEGFork(file, &fork)) return;
  walkJPEGForkSegments(fork, [&](UInt8 marker, UInt32 length) {
    // The search ends at the baseline frame, so an APP1 after it is not looked at.
    if (marker == 0xC0) return false;
    if (marker != 0xE1) return true;
    std::vector<UInt8> data(length - 2);
    if (!data.empty() && !readForkExactly(fork, data.data(), UInt32(data.size()))) return false;
    if (data.size() >= 4 && std::memcmp(data.data(), "Exif", 4) == 0) {
      replacePacketHandle(segment, data.data(), data.size());
      return false;
    }
    return true;
  });
  closeFork(fork);
}

void readJPEGFrameSize(const FSRef* file, SInt32* width, SInt32* height) {
  *width = 0;
  *height = 0;
  FSIORefNum fork = 0;
  if (!openJPEGFork(file, &fork)) return;
  walkJPEGForkSegments(fork, [&](UInt8 marker, UInt32) {
    if (marker != 0xC0) return true;
    // One precision byte comes first, then height and width, each high byte first: 00 18 00 28
    // gives a height of 24 and a width of 40.
    UInt8 frame[5];
    if (readForkExactly(fork, frame, 5)) {
      *height = SInt32(frame[1]) << 8 | frame[2];
      *width = SInt32(frame[3]) << 8 | frame[4];
    }
    return false;
  });
  closeFork(fork);
}

void readJPEGJFIFDensity(const FSRef* file, SInt32* density) {
  *density = 0;
  FSIORefNum fork = 0;
  if (!openJPEGFork(file, &fork)) return;
  walkJPEGForkSegments(fork, [&](UInt8 marker, UInt32) {
    if (marker != 0xE0) return true;
    UInt8 app0[12];
    // The X density is at offsets 8 and 9, after the identifier, version and units. The bytes 01
    // 2C give 1 * 256 + 44 = 300.
    if (readForkExactly(fork, app0, 12)) *density = SInt32(app0[8]) << 8 | app0[9];
    return false;
  });
  closeFork(fork);
}

}  // namespace od
