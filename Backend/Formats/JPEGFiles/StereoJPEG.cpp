/*
 * Turns a document's two stereo views into one bitmap with the views side by side (JPS), or into
 * an MPO file: two complete JPEG streams, one after the other, with an MPF index in the first. For
 * an MPO, createMPOViewContexts yields the views, writeMPOImage encodes them through temporary
 * files, and buildStereoMPO joins the streams in memory before the destination is opened, so a
 * failure up to then touches no output file. combineStereoPairToMPO joins two JPEG files from disk
 * in the same way without decoding them. Contexts and joined blocks handed out belong to the
 * caller, who releases the contexts and frees the blocks with freeSizedBlock.
 */
#include "Backend/Formats/JPEGFiles/StereoJPEG.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Formats/JPEG/JPEGSegmentBounds.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/JPEGFiles/FileRewriting.h"
#include "Backend/Formats/JPEGFiles/JPEGWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/Files/TemporaryFiles.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/ReportedFileNames.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

/// Draws the columns [sourceX, sourceX + width) of the picture at x.
void drawColumns(CGContextRef target, CGImageRef picture, int sourceX, int width, int x, int height) {
  // The full width needs no cut, so the picture itself is drawn; otherwise part is a new image.
  // That is why the release below is skipped when part is the picture, which stays the caller's.
  CGImageRef part = sourceX == 0 && std::size_t(width) == CGImageGetWidth(picture)
                        ? picture
                        : CGImageCreateWithImageInRect(picture, CGRectMake(sourceX, 0, width, height));
  if (!part) return;
  CGContextDrawImage(target, CGRectMake(x, 0, width, height), part);
  if (part != picture) CGImageRelease(part);
}

// The caller owns the context returned, which is null when it could not be created.
CGContextRef contextWithColumns(CGImageRef picture, int sourceX, int width, int height) {
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height));
  if (c) drawColumns(c, picture, sourceX, width, 0, height);
  return c;
}

/// One view as a baseline JPEG file.
bool writeViewJPEG(CGContextRef view, const std::string& path, int quality) {
  const int w = int(CGBitmapContextGetWidth(view));
  const int h = int(CGBitmapContextGetHeight(view));
  // Room for one row at three bytes a pixel; the context's own rows are 32 bits a pixel and may be
  // padded, hence the separate row length passed below.
  std::vector<UInt8> rowBuffer(std::size_t(w) * 3);
  return compressPixelsToJPEGFile(path.c_str(), static_cast<const UInt8*>(CGBitmapContextGetData(view)), 3, 32,
                                  CGBitmapContextGetBytesPerRow(view), w, h, quality, 0, rowBuffer.data(), nullptr,
                                  72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0,
                                  0) == 0;
}

/// The first view as the JPEG writer makes it, with the document's metadata segments
/// (EXIF, IPTC and Photoshop resources, XMP, comment, profile, JFIF) as the save
/// settings ask; a baseline file at the quality given.
bool writeFirstViewJPEG(ODBContextManager* context, ODDocumentData* document, CGContextRef view,
                        const std::string& path, int quality, const T_SavePrefsRecS& savePrefs,
                        ODUserDefaultsStore* defaults, int messageMode) {
  // The writer takes a folder and a name, so the path is split at its last slash.
  const std::size_t slash = path.rfind('/');
  FSRef folder{};
  if (slash == std::string::npos || FSRefFromPOSIXPath(path.substr(0, slash), &folder) != noErr) return false;
  // A copy, so that forcing baseline and the quality does not alter the caller's settings.
  T_SavePrefsRecS prefs = savePrefs;
  prefs.JPEGCodec = 0;  // baseline
  prefs.JPEGQualitaet = quality;
  return writeJPEGFromContext(context, document, view, SInt64(CGBitmapContextGetWidth(view)),
                              SInt64(CGBitmapContextGetHeight(view)), path.substr(slash + 1), folder,
                              FOUR_CHAR_CODE("JPEG"), false, messageMode, nullptr, &prefs, nullptr, defaults);
}

// An empty file counts as a failure, so after true the buffer holds at least one byte.
bool readFileBytes(const std::string& path, std::vector<UInt8>* out) {
  FSRef ref{};
  return FSRefFromPOSIXPath(path, &ref) == noErr && readWholeFileData(&ref, out, UINT32_MAX) == noErr &&
         !out->empty();
}

}  // namespace

// The columns missing to the next multiple of 8, from 0 to 7: a view 100 wide gives 104 - 100 = 4,
// one 96 wide gives 0.
int stereoGapForWidth(int viewWidth) { return (viewWidth + 7) / 8 * 8 - viewWidth; }

// Returns a new context the caller must release, or null for an empty picture or a failed
// allocation; the two sizes are set only with a context.
CGContextRef createJPSContext(ODDocumentData* document, int* outWidth, int* outHeight, bool withGap) {
  const T_BildRecS* r = document->bildPtr();
  const int w = int(r->Breite);
  const int h = int(r->Hoehe);
  const bool frames = r->FilmBilderAnz >= 2;
  const bool sideBySide = r->_is3D && !frames;
  // A 3D picture without film frames already holds both views, so each is half its width. At 200
  // wide with the gap, view is 100, gap 4 and width 204; a plain picture 100 wide is shown twice
  // and also gives 204.
  const int view = sideBySide ? w / 2 : w;
  const int gap = withGap ? stereoGapForWidth(view) : 0;
  const int width = sideBySide ? w + gap : 2 * w + gap;
  if (w < 1 || h < 1) return nullptr;
  CGContextRef c = ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(h));
  if (!c) return nullptr;
  // White fills the gap, and the half of a frame that cannot be had.
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, width, h));
  // Film frames that are not marked 3D go to the branch below, where the current picture is drawn
  // twice.
  if (frames && r->_is3D) {
    for (int i = 0; i < 2; ++i) {
      CGContextRef frame = getFilmFrameContext(document, i);
      CGImageRef picture = frame ? CGBitmapContextCreateImage(frame) : nullptr;
      if (!picture) continue;
      // The frames are placed crosswise: frame 1 at the left edge, frame 0 to the right of the
      // gap.
      drawColumns(c, picture, 0, int(CGImageGetWidth(picture)), i == 1 ? 0 : w + gap, h);
      CGImageRelease(picture);
    }
  } else if (CGImageRef picture = createImageFromCurrentContext(document)) {
    if (sideBySide) {
      drawColumns(c, picture, 0, view, 0, h);
      // For an odd width the halves round down: of 201 columns, 0 to 99 and 100 to 199 are drawn
      // and the last is left out.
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

// On true both contexts are the caller's to release; on false both are null.
bool createMPOViewContexts(ODDocumentData* document, CGContextRef* first, CGContextRef* second) {
  *first = *second = nullptr;
  const T_BildRecS* r = document->bildPtr();
  // Two film frames are taken as the views whether or not the document is marked 3D, unlike in
  // createJPSContext. The frame contexts are borrowed, so they are retained to give the caller the
  // same ownership as for the contexts made below.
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
    // _3DMode decides which half comes first: the right one when it is set, else the left. An odd
    // last column belongs to neither.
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
  // One view alone is of no use, so the one that was made is released before both are reported as
  // null.
  if (*first) CGContextRelease(*first);
  if (*second) CGContextRelease(*second);
  *first = *second = nullptr;
  return false;
}

// False on failure, with outFile, which may be null, left unset.
bool writeMPOImage(ODBContextManager* context, ODDocumentData* document, SInt64, SInt64, SInt64,
                   const std::string& fileName, const FSRef* folder, ODUserDefaultsStore* defaults, int messageMode,
                   ProgressReporter*, T_SavePrefsRecS* savePrefs, FSRef* outFile) {
  CGContextRef views[2] = {nullptr, nullptr};
  if (!createMPOViewContexts(document, &views[0], &views[1])) return false;
  // Without settings, or with a quality of 0 or less, 80 is used. Without settings the first view
  // is also written plain, with no metadata from the document.
  const int quality = savePrefs && savePrefs->JPEGQualitaet > 0 ? int(savePrefs->JPEGQualitaet) : 80;
  std::vector<UInt8> streams[2];
  bool written = true;
  // Stops at the first view that fails; the contexts are released after the loop in either case.
  for (int i = 0; i < 2 && written; ++i) {
    const std::optional<std::string> path = makeUniqueAppTempURL(false, "stereo", ".jpg");
    // A view's writer that refuses names the file the views go into.
    const ReportedFileName shown(path ? path->substr(path->rfind('/') + 1) : std::string(), fileName);
    // The first picture is the one readers show and read the metadata of.
    const bool made = path && (i == 0 && savePrefs
                                   ? writeFirstViewJPEG(context, document, views[i], *path, quality, *savePrefs,
                                                        defaults, messageMode)
                                   : writeViewJPEG(views[i], *path, quality));
    written = made && readFileBytes(*path, &streams[i]);
    // The temporary is removed whether or not its view was written and read back.
    if (path) std::remove(path->c_str());
  }
  CGContextRelease(views[0]);
  CGContextRelease(views[1]);
  void* joined = nullptr;
  SInt64 joinedLength = 0;
  if (!written || !buildStereoMPO(streams[0].data(), SInt64(streams[0].size()), streams[1].data(),
                                  SInt64(streams[1].size()), &joined, &joinedLength))
    return false;
  FSIORefNum fork = 0;
  FSRef target{};
  if (!createAndOpenSaveFile(context, fileName, kApplicationCreator, FOUR_CHAR_CODE(".MPO"), &fork, false, folder,
                             messageMode, &target)) {
    freeSizedBlock(&joined);
    return false;
  }
  // The length fits UInt32, because buildStereoMPO refuses totals above UINT32_MAX.
  const bool ok = writeForkBytesReportingError(context, fork, UInt32(joinedLength), joined, messageMode);
  freeSizedBlock(&joined);
  if (!ok) {
    // A fork with a failed write is abandoned, not closed, as closeFork is for a completed file.
    FSAbandonFork(fork);
    return false;
  }
  closeFork(fork);
  if (outFile) *outFile = target;
  return true;
}

// ---- Multi-picture files ------------------------------------------------------------------------

namespace {

// Each image with its segment is padded to a multiple of this, so the second one starts on such a
// boundary.
constexpr std::size_t kMPOAlignment = 1024;
/// The APP2 segment each image gets: marker, length 192 and its body.
constexpr std::size_t kMPFSegmentBytes = 194;
/// Where the segment's TIFF structure starts (marker, length, "MPF" and its NUL).
constexpr std::size_t kMPFHeaderOffset = 8;

/// Little-endian stores into a segment's TIFF structure (offsets from its start).
struct MPFSegmentWriter {
  // Points into the caller's buffer and is not owned. Offsets must stay within the 186 bytes of
  // the segment after the header (194 - 8); the furthest used here end at 136 + 16 = 152.
  UInt8* tiff;
  void put16(std::size_t at, unsigned v) const {
    tiff[at] = UInt8(v);
    tiff[at + 1] = UInt8(v >> 8);
  }
  void put32(std::size_t at, std::uint32_t v) const {
    for (int i = 0; i < 4; ++i) tiff[at + std::size_t(i)] = UInt8(v >> (8 * i));
  }
  // A 12-byte TIFF directory entry. Its last field holds the value itself when that fits in four
  // bytes, else its offset from the TIFF header.
  void entry(std::size_t at, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) const {
    put16(at, tag);
    put16(at + 2, type);
    put32(at + 4, count);
    put32(at + 8, value);
  }
  /// Tag 0xB000, the MP format version "0100".
  void version(std::size_t at) const {
    // The four characters fit into the value field, so they replace the 0 stored there.
    entry(at, 0xB000, 7, 4, 0);
    std::memcpy(tiff + at + 8, "0100", 4);
  }
  /// The individual image number, base viewpoint 1, convergence angle 0 / 1 and
  /// baseline length 77 / 1000 (the rationals at rationals and rationals + 8).
  void stereoAttributes(std::size_t at, std::uint32_t imageNumber, std::uint32_t rationals) const {
    // Takes 48 bytes for four entries, 4 for the zero that ends the directory list and 16 at
    // rationals. The caller writes the entry count before at and keeps rationals clear of the
    // entries.
    entry(at, 0xB101, 4, 1, imageNumber);
    entry(at + 12, 0xB204, 4, 1, 1);
    entry(at + 24, 0xB205, 10, 1, rationals);
    entry(at + 36, 0xB206, 5, 1, rationals + 8);
    put32(at + 48, 0);
    put32(rationals, 0);
    put32(rationals + 4, 1);
    put32(rationals + 8, 77);
    put32(rationals + 12, 1000);
  }
};

/// Writes the 194-byte segment head (marker, length, "MPF", TIFF header pointing at 8)
/// at out; the rest of the segment stays as it is (zero).
MPFSegmentWriter startMPFSegment(UInt8* out) {
  // The segment length 0x00C0 = 192 is big-endian as in any JPEG segment, while II declares the
  // TIFF part little-endian, which the writer's stores rely on.
  static constexpr UInt8 kHead[] = {0xFF, 0xE2, 0x00, 0xC0, 'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0x00, 8, 0, 0, 0};
  std::memcpy(out, kHead, sizeof kHead);
  return MPFSegmentWriter{out + kMPFHeaderOffset};
}

// For 3194 bytes the remainder is 122 and the padding 902, which makes 4096; a multiple of 1024
// needs none.
std::size_t paddingToAlignment(std::size_t bytes) {
  const std::size_t remainder = bytes % kMPOAlignment;
  return remainder == 0 ? 0 : kMPOAlignment - remainder;
}

}  // namespace

// Finds where an APP2 segment can go: behind leading segments such as JFIF (APP0) and EXIF (APP1),
// before the first marker above 0xE1 or a baseline frame header. 0 means no place was found, which
// cannot be mistaken for an offset, since the walk starts at 2 behind SOI.
SInt64 findMPFInsertionPoint(const UInt8* jpeg, SInt64 length) {
  if (!jpeg || length <= 6) return 0;
  const std::size_t size = std::size_t(length);
  std::size_t at = 2;
  // Marker and length take four bytes, which must be there to be read.
  while (at + 4 < size) {
    if (jpeg[at] != 0xFF) return 0;
    const UInt8 marker = jpeg[at + 1];
    if (marker == 0xC0 || marker > 0xE1) return SInt64(at);
    std::size_t payload = 0, end = 0;
    if (!readJPEGSegmentBounds(jpeg, size, at, &payload, &end)) return 0;
    // With a JFIF segment of length 16 at offset 2, the walk goes on at 20.
    at = end;
  }
  return 0;
}

// Joins two complete JPEG streams into one new block, each with its own MPF segment inserted. The
// sources are not changed. On false *out is null and there is nothing to free.
bool buildStereoMPO(const UInt8* first, SInt64 firstLength, const UInt8* second, SInt64 secondLength,
                    void** out, SInt64* outLength) {
  *out = nullptr;
  *outLength = 0;
  const SInt64 firstAt = findMPFInsertionPoint(first, firstLength);
  const SInt64 secondAt = findMPFInsertionPoint(second, secondLength);
  if (firstAt == 0 || secondAt == 0) return false;
  const std::size_t firstSize = std::size_t(firstLength) + kMPFSegmentBytes;
  const std::size_t secondSize = std::size_t(secondLength) + kMPFSegmentBytes;
  // With lengths 3000 and 2000, firstSize is 3194 and secondStart 4096; secondSize is 2194, padded
  // by 878, so total is 7168. The sizes in the index leave the padding out.
  const std::size_t secondStart = firstSize + paddingToAlignment(firstSize);
  const std::size_t total = secondStart + secondSize + paddingToAlignment(secondSize);
  // The index holds 32-bit sizes and offsets.
  if (total > UINT32_MAX) return false;
  auto* joined = static_cast<UInt8*>(newSizedBlock(total));
  if (!joined) return false;

  // The first image with the index of both.
  std::memcpy(joined, first, std::size_t(firstAt));
  const MPFSegmentWriter index = startMPFSegment(joined + firstAt);
  // The index directory: three entries from 10 to 46, the offset of the next directory at 46, and
  // two 16-byte image records from 50 to 82. Moving one part means changing the offsets that point
  // to it.
  index.put16(8, 3);
  index.version(10);
  index.entry(22, 0xB001, 4, 1, 2);
  index.entry(34, 0xB002, 7, 32, 50);
  index.put32(46, 82);
  index.put32(50, 0x20020002);
  index.put32(54, std::uint32_t(firstSize));
  index.put32(66, 0x00020002);
  index.put32(70, std::uint32_t(secondSize));
  // Counted from the first segment's TIFF header, not from the start of the file: with firstAt 20
  // and secondStart 4096 it is 4096 - 28 = 4068.
  index.put32(74, std::uint32_t(secondStart - (std::size_t(firstAt) + kMPFHeaderOffset)));
  // The first image's attribute directory, at the offset stored at 46: its entries start at 84,
  // the list ends at 132 and the rationals follow at 136.
  index.put16(82, 4);
  index.stereoAttributes(84, 1, 136);
  std::memcpy(joined + firstAt + kMPFSegmentBytes, first + firstAt, std::size_t(firstLength - firstAt));

  // The second image with its own number, from the 1,024-byte boundary.
  UInt8* at = joined + secondStart;
  std::memcpy(at, second, std::size_t(secondAt));
  const MPFSegmentWriter own = startMPFSegment(at + secondAt);
  // The second image has a single directory with no index: the version and four attributes make
  // five entries, from 10 to 70, with the closing zero at 70 and the rationals at 74.
  own.put16(8, 5);
  own.version(10);
  own.stereoAttributes(22, 2, 74);
  std::memcpy(at + secondAt + kMPFSegmentBytes, second + secondAt, std::size_t(secondLength - secondAt));
  *out = joined;
  *outLength = SInt64(total);
  return true;
}

// Gives the partner of a left picture, /a/img1L.jpg becoming /a/img1R.jpg, or an empty string when
// the path names none. The extension may be in either case and is kept as written, but the L must
// be a capital.
std::string rightStereoPathFor(const std::string& leftPath) {
  const std::size_t n = leftPath.size();
  // The L stands five characters from the end, before the dot and three letters. The length is
  // tested first, so that n - 5 cannot wrap around.
  if (n < 5 || getUpperCaseExtension(leftPath) != "JPG" || leftPath[n - 5] != 'L') return {};
  std::string right = leftPath;
  right[n - 5] = 'R';
  return right;
}

// A file that is no left picture, or whose partner cannot be read, is passed over without a
// message here. The result is noErr on each path, so it does not tell whether an MPO was written.
OSErr combineStereoPairToMPO(ODBContextManager* context, FSRef file, FSRef destinationFolder) {
  const std::string left = POSIXPathOfFSRef(&file);
  const std::string right = rightStereoPathFor(left);
  std::vector<UInt8> leftBytes, rightBytes;
  void* joined = nullptr;
  SInt64 joinedLength = 0;
  // The right file is read first, so a left one without a partner is not loaded at all.
  if (right.empty() || !readFileBytes(right, &rightBytes) || !readFileBytes(left, &leftBytes) ||
      !buildStereoMPO(leftBytes.data(), SInt64(leftBytes.size()), rightBytes.data(), SInt64(rightBytes.size()),
                      &joined, &joinedLength))
    return noErr;
  const std::string name = getNameStringOfFSRef(&file);
  // Cuts the L and the extension: IMG_12L.jpg becomes IMG_12.mpo. The name has these five
  // characters, because rightStereoPathFor accepted the path.
  const std::string mpoName = name.substr(0, name.size() - 5) + ".mpo";
  FSIORefNum fork = 0;
  if (createAndOpenSaveFile(context, mpoName, kApplicationCreator, FOUR_CHAR_CODE(".MPO"), &fork, false,
                            &destinationFolder, 1)) {
    if (writeForkBytesReportingError(context, fork, UInt32(joinedLength), joined, 1))
      closeFork(fork);
    else
      FSAbandonFork(fork);
  }
  // Reached also when the destination could not be opened, so the block is freed in either case.
  freeSizedBlock(&joined);
  return noErr;
}

}  // namespace od
