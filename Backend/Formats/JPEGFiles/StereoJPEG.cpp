#include "Backend/Formats/JPEGFiles/StereoJPEG.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

/// Draws the columns [sourceX, sourceX + width) of the picture at x.
void drawColumns(CGContextRef target, CGImageRef picture, int sourceX, int width, int x, int height) {
  CGImageRef part = sourceX == 0 && std::size_t(width) == CGImageGetWidth(picture)
                        ? picture
                        : CGImageCreateWithImageInRect(picture, CGRectMake(sourceX, 0, width, height));
  if (!part) return;
  CGContextDrawImage(target, CGRectMake(x, 0, width, height), part);
  if (part != picture) CGImageRelease(part);
}

CGContextRef contextWithColumns(CGImageRef picture, int sourceX, int width, int height) {
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (c) drawColumns(c, picture, sourceX, width, 0, height);
  return c;
}

/// One view as a baseline JPEG file.
bool writeViewJPEG(CGContextRef view, const std::string& path, int quality) {
  const int w = int(CGBitmapContextGetWidth(view));
  const int h = int(CGBitmapContextGetHeight(view));
  std::vector<UInt8> rowBuffer(std::size_t(w) * 3);
  return compressPixelsToJPEGFile(path.c_str(), static_cast<const UInt8*>(CGBitmapContextGetData(view)), 3, 32,
                                  CGBitmapContextGetBytesPerRow(view), w, h, quality, 0, rowBuffer.data(), nullptr,
                                  72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0,
                                  0) == 0;
}

bool readFileBytes(const std::string& path, std::vector<UInt8>* out) {
  FSRef ref{};
  return FSRefFromPOSIXPath(path, &ref) == noErr && readWholeFileData(&ref, out, UINT32_MAX) == noErr &&
         !out->empty();
}

}  // namespace

int stereoGapForWidth(int viewWidth) { return (viewWidth + 7) / 8 * 8 - viewWidth; }

CGContextRef createJPSContext(ODDocumentData* document, int* outWidth, int* outHeight, bool withGap) {
  const T_BildRecS* r = document->bildPtr();
  const int w = int(r->Breite);
  const int h = int(r->Hoehe);
  const bool frames = r->FilmBilderAnz >= 2;
  const bool sideBySide = r->_is3D && !frames;
  const int view = sideBySide ? w / 2 : w;
  const int gap = withGap ? stereoGapForWidth(view) : 0;
  const int width = sideBySide ? w + gap : 2 * w + gap;
  if (w < 1 || h < 1) return nullptr;
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(h));
  if (!c) return nullptr;
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, width, h));
  if (frames && r->_is3D) {
    for (int i = 0; i < 2; ++i) {
      CGContextRef frame = getFilmFrameContext(document, i);
      CGImageRef picture = frame ? CGBitmapContextCreateImage(frame) : nullptr;
      if (!picture) continue;
      drawColumns(c, picture, 0, int(CGImageGetWidth(picture)), i == 1 ? 0 : w + gap, h);
      CGImageRelease(picture);
    }
  } else if (CGImageRef picture = createImageFromCurrentContext(document)) {
    if (sideBySide) {
      drawColumns(c, picture, 0, view, 0, h);
      drawColumns(c, picture, view, view, view + gap, h);
    } else {
      drawColumns(c, picture, 0, w, 0, h);
      drawColumns(c, picture, 0, w, w + gap, h);
    }
    CGImageRelease(picture);
  }
  *outWidth = width;
  *outHeight = h;
  return c;
}

bool createMPOViewContexts(ODDocumentData* document, CGContextRef* first, CGContextRef* second) {
  *first = *second = nullptr;
  const T_BildRecS* r = document->bildPtr();
  if (r->FilmBilderAnz >= 2) {
    CGContextRef a = getFilmFrameContext(document, 0);
    CGContextRef b = getFilmFrameContext(document, 1);
    if (!a || !b) return false;
    *first = CGContextRetain(a);
    *second = CGContextRetain(b);
    return true;
  }
  CGImageRef picture = createImageFromCurrentContext(document);
  if (!picture) return false;
  const int w = int(r->Breite);
  const int h = int(r->Hoehe);
  if (r->_is3D) {
    const int half = w / 2;
    CGContextRef left = contextWithColumns(picture, 0, half, h);
    CGContextRef right = contextWithColumns(picture, half, half, h);
    *first = r->_3DMode ? right : left;
    *second = r->_3DMode ? left : right;
  } else {
    // A plain picture is both views whole, as its JPS save shows it; halving it would
    // repeat its left half.
    *first = contextWithColumns(picture, 0, w, h);
    *second = contextWithColumns(picture, 0, w, h);
  }
  CGImageRelease(picture);
  if (*first && *second) return true;
  if (*first) CGContextRelease(*first);
  if (*second) CGContextRelease(*second);
  *first = *second = nullptr;
  return false;
}

bool writeMPOImage(ODBContextManager* context, ODDocumentData* document, SInt64, SInt64, SInt64,
                   const std::string& fileName, const FSRef* folder, ODUserDefaultsStore*, int messageMode,
                   ProgressReporter*, T_SavePrefsRecS* savePrefs, FSRef* outFile) {
  CGContextRef views[2] = {nullptr, nullptr};
  if (!createMPOViewContexts(document, &views[0], &views[1])) return false;
  const int quality = savePrefs && savePrefs->JPEGQualitaet > 0 ? int(savePrefs->JPEGQualitaet) : 80;
  std::vector<UInt8> streams[2];
  bool written = true;
  for (int i = 0; i < 2 && written; ++i) {
    const std::optional<std::string> path = makeUniqueAppTempURL(false, "stereo", ".jpg");
    written = path && writeViewJPEG(views[i], *path, quality) && readFileBytes(*path, &streams[i]);
    if (path) std::remove(path->c_str());
  }
  CGContextRelease(views[0]);
  CGContextRelease(views[1]);
  std::vector<UInt8> joined;
  if (!written || !buildMPOFromJPEGs(streams[0], streams[1], &joined)) return false;
  FSIORefNum fork = 0;
  FSRef target{};
  if (!createAndOpenSaveFile(context, fileName, kApplicationCreator, FOUR_CHAR_CODE(".MPO"), &fork, false, folder,
                             messageMode, &target))
    return false;
  const bool ok = writeForkBytesReportingError(context, fork, UInt32(joined.size()), joined.data(), messageMode);
  if (!ok) {
    FSAbandonFork(fork);
    return false;
  }
  closeFork(fork);
  if (outFile) *outFile = target;
  return true;
}

// ---- Multi-picture files ------------------------------------------------------------------------

namespace {

constexpr std::size_t kMPOAlignment = 1024;

void putBE16(std::vector<UInt8>* out, unsigned v) {
  out->push_back(UInt8(v >> 8));
  out->push_back(UInt8(v));
}
void putBE32(std::vector<UInt8>* out, std::uint64_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(UInt8(v >> shift));
}
/// One 12-byte directory entry, its value (up to four bytes) left-justified.
void putEntry(std::vector<UInt8>* out, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value,
              bool shortValue = false) {
  putBE16(out, tag);
  putBE16(out, type);
  putBE32(out, count);
  if (shortValue) {
    putBE16(out, value);
    putBE16(out, 0);
  } else {
    putBE32(out, value);
  }
}

/// Where the index segment goes in a JPEG stream: after the start of image and the
/// APP0 and APP1 segments that follow it. None for a stream without a start of image,
/// with a segment running past its end, or with no marker after them.
std::optional<std::size_t> mpfInsertionPoint(const std::vector<UInt8>& jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && (jpeg[at + 1] == 0xE0 || jpeg[at + 1] == 0xE1)) {
    std::size_t payload = 0, end = 0;
    if (!readJPEGSegmentBounds(jpeg.data(), jpeg.size(), at, &payload, &end)) return std::nullopt;
    at = end;
  }
  if (at + 2 > jpeg.size() || jpeg[at] != 0xFF) return std::nullopt;
  return at;
}

/// The APP2 "MPF" segment: a big-endian TIFF header and the directory.
std::vector<UInt8> mpfSegment(const std::vector<UInt8>& directory) {
  std::vector<UInt8> segment = {0xFF, 0xE2};
  putBE16(&segment, unsigned(2 + 4 + 8 + directory.size()));
  segment.insert(segment.end(), {'M', 'P', 'F', 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8});
  segment.insert(segment.end(), directory.begin(), directory.end());
  return segment;
}

constexpr UInt32 kMPFVersion = 0x30313030;  // "0100"
constexpr UInt32 kRepresentativeDisparityImage = 0x20020002;
constexpr UInt32 kDisparityImage = 0x00020002;

}  // namespace

bool buildMPOFromJPEGs(const std::vector<UInt8>& first, const std::vector<UInt8>& second, std::vector<UInt8>* out) {
  if (!out) return false;
  const std::optional<std::size_t> firstAt = mpfInsertionPoint(first);
  const std::optional<std::size_t> secondAt = mpfInsertionPoint(second);
  if (!firstAt || !secondAt) return false;
  // The second image's segment: version and its number in the file.
  std::vector<UInt8> attributes;
  putBE16(&attributes, 2);
  putEntry(&attributes, 0xB000, 7, 4, kMPFVersion);
  putEntry(&attributes, 0xB101, 4, 1, 2);
  putBE32(&attributes, 0);
  const std::vector<UInt8> secondSegment = mpfSegment(attributes);
  // The first image's segment: version, number of images and the index of both. Its
  // size is known before its contents: three entries, the next-directory offset and two
  // 16-byte index entries.
  constexpr std::size_t kIndexDirectoryBytes = 2 + 3 * 12 + 4;
  constexpr std::size_t kFirstSegmentBytes = 2 + 2 + 4 + 8 + kIndexDirectoryBytes + 2 * 16;
  const std::uint64_t firstSize = first.size() + kFirstSegmentBytes;
  const std::uint64_t secondSize = second.size() + secondSegment.size();
  const std::uint64_t secondStart = (firstSize + kMPOAlignment - 1) / kMPOAlignment * kMPOAlignment;
  const std::uint64_t header = *firstAt + 8;  // the TIFF header, which offsets count from
  if (secondStart + secondSize > UINT32_MAX) return false;
  std::vector<UInt8> index;
  putBE16(&index, 3);
  putEntry(&index, 0xB000, 7, 4, kMPFVersion);
  putEntry(&index, 0xB001, 4, 1, 2);
  putEntry(&index, 0xB002, 7, 32, UInt32(8 + kIndexDirectoryBytes));
  putBE32(&index, 0);
  putBE32(&index, kRepresentativeDisparityImage);
  putBE32(&index, firstSize);
  putBE32(&index, 0);
  putBE32(&index, 0);
  putBE32(&index, kDisparityImage);
  putBE32(&index, secondSize);
  putBE32(&index, secondStart - header);
  putBE32(&index, 0);
  const std::vector<UInt8> firstSegment = mpfSegment(index);
  if (firstSegment.size() != kFirstSegmentBytes) return false;

  std::vector<UInt8> joined;
  joined.reserve(std::size_t(secondStart + secondSize));
  joined.insert(joined.end(), first.begin(), first.begin() + std::ptrdiff_t(*firstAt));
  joined.insert(joined.end(), firstSegment.begin(), firstSegment.end());
  joined.insert(joined.end(), first.begin() + std::ptrdiff_t(*firstAt), first.end());
  joined.resize(std::size_t(secondStart), 0);
  joined.insert(joined.end(), second.begin(), second.begin() + std::ptrdiff_t(*secondAt));
  joined.insert(joined.end(), secondSegment.begin(), secondSegment.end());
  joined.insert(joined.end(), second.begin() + std::ptrdiff_t(*secondAt), second.end());
  *out = std::move(joined);
  return true;
}

std::string rightStereoPathFor(const std::string& leftPath) {
  const std::size_t n = leftPath.size();
  if (n < 5 || getUpperCaseExtension(leftPath) != "JPG" || leftPath[n - 5] != 'L') return {};
  std::string right = leftPath;
  right[n - 5] = 'R';
  return right;
}

OSErr combineStereoPairToMPO(ODBContextManager* context, FSRef file, FSRef destinationFolder) {
  const std::string left = POSIXPathOfFSRef(&file);
  const std::string right = rightStereoPathFor(left);
  std::vector<UInt8> leftBytes, rightBytes, joined;
  if (right.empty() || !readFileBytes(right, &rightBytes) || !readFileBytes(left, &leftBytes) ||
      !buildMPOFromJPEGs(leftBytes, rightBytes, &joined))
    return noErr;
  const std::string name = getNameStringOfFSRef(&file);
  const std::string mpoName = name.substr(0, name.size() - 5) + ".mpo";
  FSIORefNum fork = 0;
  if (createAndOpenSaveFile(context, mpoName, kApplicationCreator, FOUR_CHAR_CODE(".MPO"), &fork, false,
                            &destinationFolder, 1)) {
    if (writeForkBytesReportingError(context, fork, UInt32(joined.size()), joined.data(), 1))
      closeFork(fork);
    else
      FSAbandonFork(fork);
  }
  return noErr;
}

}  // namespace od
