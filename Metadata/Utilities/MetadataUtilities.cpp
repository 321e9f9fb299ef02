/*
 * Changes metadata in memory and in files for callers elsewhere in the program. The keyword
 * functions share one splitter and differ in their separators and in the test each piece must
 * pass. The resolution functions work on the whole file in memory: scan its segments, patch or
 * insert the JFIF fields, then replace the file. The metadata-keeping variant holds an edit lock
 * while it rewrites JFIF, EXIF and XMP in that order, each step starting from the file the
 * previous one left. The remaining functions number a file by its neighbours or pass their
 * arguments on to the backend.
 */
#include "Metadata/Utilities/MetadataUtilities.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCFieldStore.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileEditLock.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Metadata/Utilities/JPEGEXIFRewrite.h"

namespace od {
namespace {

constexpr std::size_t kKeywordBytes = 255;

// Text made only of blanks gives an empty view, which splitInto then leaves out of the list.
std::string_view trimmed(std::string_view piece, std::string_view blanks) {
  const std::size_t first = piece.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = piece.find_last_not_of(blanks);
  return piece.substr(first, last - first + 1);
}

/// At most limit bytes, never ending inside a character.
std::string_view cutBetweenCharacters(std::string_view text, std::size_t limit) {
  return text.substr(0, utf8PrefixLength(text, limit));
}

// Frees the old list first, so even an empty text leaves the caller with a fresh one. Each
// separator character splits on its own, and accept may narrow the piece in place or refuse it.
// For "a,b," the starts are 0, 2 and 4; the last yields an empty piece, and start 5 ends the loop.
// An entry that cannot be appended ends the splitting and keeps what is already stored.
template <typename Accept>
void splitInto(IPTCValue** list, SInt32* count, std::string_view text, std::string_view separators, Accept accept) {
  if (!list || !count) return;
  freeIPTCList(list, count);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
    std::string_view piece = text.substr(start, end - start);
    if (accept(&piece) && !piece.empty() && !appendIPTCListEntry(list, count, piece.data(), piece.size())) return;
    start = end + 1;
  }
}

// ---- JPEG segments -----------------------------------------------------------------

struct JPEGSegments {
  std::size_t jfifDensity = 0;  // offset of the units byte of the JFIF segment, or 0
  bool hasXMP = false;
};

/// The segments before the first table; false when the bytes break the marker syntax.
bool scanJPEGSegments(const std::vector<UInt8>& d, JPEGSegments* out) {
  if (d.size() < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
  std::size_t i = 2;
  // Four bytes are a marker and its length field; a shorter rest ends the scan without being an
  // error.
  while (i + 4 <= d.size()) {
    if (d[i] != 0xFF) return false;
    const UInt8 marker = d[i + 1];
    // A marker may be preceded by extra 0xFF fill bytes, so the scan moves on by one byte only.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // Compressed data follows the start-of-scan marker and has no segment lengths to walk by.
    if (marker == 0xDA || marker == 0xD9) break;
    std::size_t start = 0, end = 0;
    if (!readJPEGSegmentBounds(d.data(), d.size(), i, &start, &end)) return false;
    // The 12 bytes are the 5 of "JFIF" with its zero, 2 of version, 1 of units and 4 of densities.
    // This guarantees that the five bytes written from the units byte on lie inside the segment.
    // Only the first such segment is remembered.
    if (marker == 0xE0 && end - start >= 12 && payloadStartsWith(d.data(), start, end, "JFIF", 5) && !out->jfifDensity)
      out->jfifDensity = start + 7;
    if (marker == 0xE1 && payloadStartsWith(d.data(), start, end, kXMPSegmentSignature, kXMPSignatureLength))
      out->hasXMP = true;
    i = end;
  }
  return true;
}

// JPEG stores the high byte first: 300 is 0x012C and becomes 0x01, 0x2C. Higher bits are cut off,
// so the value must already fit 16 bits.
void putBigEndian16(UInt8* p, long value) {
  p[0] = UInt8((value >> 8) & 0xFF);
  p[1] = UInt8(value & 0xFF);
}

// Any failure gives an empty vector, which scanJPEGSegments refuses because it needs at least four
// bytes.
std::vector<UInt8> readAll(const std::string& path) {
  void* block = nullptr;
  UInt32 length = 0;
  FSRef ref;
  std::vector<UInt8> bytes;
  if (FSRefFromPOSIXPath(path, &ref) != noErr || readWholeDataFork(&ref, &block, &length) != noErr) return bytes;
  bytes.assign(static_cast<UInt8*>(block), static_cast<UInt8*>(block) + length);
  freeSizedBlock(&block);
  return bytes;
}

}  // namespace

void storeXMPValueInIPTCRecord(ODBContextManager* context, T_IPTCRecS** record, int index, const char* text,
                               std::size_t length, bool overwrite, SInt32 /*mode*/) {
  createIPTCRecordIfNeeded(record);
  if (!text || length == 0) return;
  storeXMPTextInIPTCField(context, record, index, text, length, overwrite ? 1 : 0, 0);
}

void setIPTCCropFromXMP(T_IPTCRecS** record, double left, double top, double right, double bottom) {
  setIPTCCameraRawCrop(record, left, top, right, bottom);
}

void addIPTCRegionFromXMP(T_IPTCRecS** record, const char* name, double left, double top, double width,
                          double height) {
  addIPTCFaceRegion(record, name, left, top, width, height);
}

void splitTextIntoKeywords(IPTCValue** list, SInt32* count, const char* text, std::size_t length) {
  splitInto(list, count, std::string_view(text ? text : "", text ? length : 0), ",;", [](std::string_view* piece) {
    // The whole piece is checked before the cut, so a bad byte past the limit still drops it. The
    // cut precedes the trimming, so leading blanks use up some of the 255 bytes. Tabs are kept.
    if (!isValidUTF8(*piece)) return false;
    *piece = trimmed(cutBetweenCharacters(*piece, kKeywordBytes), " ");
    return true;
  });
}

void splitCommaListIntoKeywords(IPTCValue** list, SInt32* count, const std::string& text) {
  splitInto(list, count, text, ",", [](std::string_view* piece) {
    *piece = trimmed(*piece, " \t");
    return true;
  });
}

OSErr setJFIFResolutionInFile(const FSRef* file, long dotsPerInch) {
  const std::string path = file ? POSIXPathOfFSRef(file) : std::string();
  if (path.empty()) return fnfErr;
  std::vector<UInt8> bytes = readAll(path);
  JPEGSegments segments;
  if (!scanJPEGSegments(bytes, &segments)) return -1;
  // The JFIF density is an unsigned 16-bit field: 0 is stored as 1 and 70000 as 65535.
  const long density = std::clamp(dotsPerInch, 1L, 65535L);
  if (segments.jfifDensity) {
    UInt8* p = bytes.data() + segments.jfifDensity;
    p[0] = 1;  // dots per inch
    putBigEndian16(p + 1, density);
    putBigEndian16(p + 3, density);
  } else {
    // The length 16 counts itself but not the two marker bytes, which makes 18 in all. The
    // densities go to offsets 12 and 14, and the last two zeros declare no thumbnail.
    UInt8 app0[18] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    putBigEndian16(app0 + 12, density);
    putBigEndian16(app0 + 14, density);
    // JFIF has to come directly after the two-byte start marker, ahead of the other segments.
    bytes.insert(bytes.begin() + 2, app0, app0 + sizeof app0);
  }
  return replaceFileContents(path, bytes.data(), bytes.size()) ? OSErr(noErr) : OSErr(ioErr);
}

OSErr setJPEGResolutionKeepingMetadata(ODBContextManager* context, const FSRef* file, Fixed resolution) {
  if (!file) return paramErr;
  // Three rewrites of one file: another program's edit of it is never written under.
  const FileEditLock lock(POSIXPathOfFSRef(file));
  if (lock.busy()) return fBsyErr;
  const double dpi = Fix2X(resolution);
  const long whole = std::lround(dpi);
  if (const OSErr err = setJFIFResolutionInFile(file, whole); err != noErr) return err;
  const T_ParameterRec* record = context ? context->paramPtr() : nullptr;
  if (!record || getParamBrowserResModifyKind(record) != 1) return noErr;

  EXIFStructRec* exif = nullptr;
  readEXIFFromFile(file, &exif);
  if (exif) {
    setEXIFEntry(exif, kEXIFSectionMain, 296, kEXIFTypeShort, 2, 1);
    // Hundredths keep the fraction that the JFIF field loses: 300.4 is written as 30040/100 here
    // but as 300 there. Below 0.005 the result is 0 and the two resolution tags stay as they were.
    const SInt64 hundredths = std::llround(dpi * 100.0);
    if (hundredths != 0) {
      setEXIFEntryRational(exif, kEXIFSectionMain, 282, hundredths, 100);
      setEXIFEntryRational(exif, kEXIFSectionMain, 283, hundredths, 100);
    }
    const OSErr err = writeEXIFRecordIntoJPEGFile(context, exif, file);
    // Freed before the error is looked at, so both ways out release the record.
    freeEXIFStruct(&exif);
    if (err != noErr) return err;
  }

  JPEGSegments segments;
  // The file is read again because the earlier steps have replaced it. One without an XMP segment
  // is finished here and gets no new packet.
  if (!scanJPEGSegments(readAll(POSIXPathOfFSRef(file)), &segments) || !segments.hasXMP) return noErr;
  // The toolkit is started at the core start; a later call does nothing.
  if (!xmpInitialize()) return noErr;
  XMPMetaObject* xmp = makeXMPObjectFromFile(file);
  if (!xmp) return noErr;
  Handle packet = nullptr;
  setXMPObjectResolution(xmp, &packet, whole);
  OSErr err = noErr;
  if (packet)
    err = insertMetadataIntoJPEGFile(context, nullptr, false, nullptr, false, nullptr, file, 0, false, nullptr, 0,
                                     packet, true, FOUR_CHAR_CODE("JPEG"));
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return err;
}

void prefixFileNameWithNextNumber(FSRef* file) {
  const std::string path = file ? POSIXPathOfFSRef(file) : std::string();
  if (path.empty()) return;
  const std::filesystem::path item(path);
  std::error_code ec;
  unsigned long long largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(item.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code kindError;
    // The file being renamed is counted as well: "0005 x.jpg" alone in its folder becomes "0006
    // 0005 x.jpg".
    if (name.empty() || name[0] == '.' || entry.is_directory(kindError)) continue;
    unsigned long long number = 0;
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
      // Numbers too long to count are passed over rather than wrapped around.
      if (number > (~0ULL - 9) / 10) {
        digits = 0;
        break;
      }
      number = number * 10 + unsigned(name[digits] - '0');
      ++digits;
    }
    if (digits > 0 && number > largest) largest = number;
  }
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%04llu", largest + 1);
  const std::filesystem::path renamed = item.parent_path() / (std::string(prefix) + " " + item.filename().string());
  // The kernel checks for a taken name and renames in one step, so an item created in the meantime
  // is not overwritten. On failure the caller's reference stays as it was.
  if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, renamed.c_str(), RENAME_NOREPLACE) != 0) return;
  FSRef moved;
  if (FSRefFromPOSIXPath(renamed.string(), &moved) == noErr) *file = moved;
}

void registerOpenDocument(const std::shared_ptr<ODDocumentData>& document) { addOpenDocument(document); }

void unregisterOpenDocument(const ODDocumentData* document) { removeOpenDocument(document); }

}  // namespace od
