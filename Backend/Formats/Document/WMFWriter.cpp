/*
 * Builds the fixed 92-byte start of the metafile in memory, then streams the bitmap header, the
 * rows and the end record to a new fork. Sizes known only after the rows are written go out as
 * zeros and are patched in place just before the close. Two small guards clean up on every early
 * return or exception: one abandons an unfinished fork, the other frees the reduced bitmap. The
 * public entry wraps all this and turns a failed allocation into a reported error.
 */
#include "Backend/Formats/Document/WMFWriter.h"

#include <cmath>
#include <new>
#include <vector>

#include "Backend/Formats/Raster/BMPWriter.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// Overwrites four bytes at an absolute offset, lowest byte first whatever the host's byte order.
// Used on fields already written, so the file keeps its length.
bool patch32(FSIORefNum fork, SInt64 offset, UInt32 value) {
  const UInt8 bytes[4] = {UInt8(value), UInt8(value >> 8), UInt8(value >> 16), UInt8(value >> 24)};
  return FSWriteFork(fork, fsFromStart, offset, 4, bytes, nullptr) == noErr;
}

// The flag is set only once the fork exists and cleared just before the close, so the destructor
// acts only on the returns and exceptions between.
struct OpenFork {
  FSIORefNum fork = 0;
  bool open = false;
  ~OpenFork() {
    if (open) FSAbandonFork(fork);  // an unfinished file never replaces the old one
  }
};

struct Reduced {
  ReducedBitmap* bitmap = nullptr;
  ~Reduced() { disposeReducedBitmap(&bitmap); }
};

/// Where the bitmap record starts, and its header's offset.
constexpr SInt64 kBitmapRecordOffset = 68;
// The 24 bytes between the two offsets are the record's size (4), its function number (2) and nine
// 16-bit parameters (18). Adding anything to the head moves both offsets and the patches that use
// them.
constexpr SInt64 kInfoHeaderOffset = 92;

bool writeWMFChecked(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                     SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                     int reportMode, ProgressReporter* progress, FSRef* written) {
  if (width > kWMFMaxSide || height > kWMFMaxSide) {
    reportPictureSizeRefused(context, name, width, height, reportMode);
    return false;
  }
  // The rows are read from the context's memory, so it must have pixel data and be at least as
  // large as the size asked for. A larger context is accepted.
  if (width <= 0 || height <= 0 || !image || !CGBitmapContextGetData(image) ||
      SInt64(CGBitmapContextGetWidth(image)) < width || SInt64(CGBitmapContextGetHeight(image)) < height) {
    reportFileError(context, paramErr, name, reportMode);
    return false;
  }
  const T_BildRecS* rec = document ? document->bildPtr() : nullptr;
  // A bilevel document keeps its two colours: its pixels go as 1 bit, black and white.
  Reduced reduced;
  if (rec && rec->BitsProPixel == 1) {
    const BitmapPixels pixels{static_cast<const UInt8*>(CGBitmapContextGetData(image)), width, height,
                              SInt64(CGBitmapContextGetBytesPerRow(image)), SInt64(CGBitmapContextGetBitsPerPixel(image))};
    reduced.bitmap = createBilevelReducedBitmap(pixels);
  }
  // Computed after the reduction, because the file's bit depth depends on whether there is a
  // reduced bitmap.
  const BMPLayout layout = computeBMPLayout(image, width, reduced.bitmap);
  const int compression = options && options->integerForKey("ODSaveOptionWMFCompression") == 1 ? 1 : 0;
  // Stored as the number of picture units in an inch, one unit being one pixel: 100 pixels at 72
  // print 100/72 inch wide. Without a document or a positive resolution 72 is used.
  const double resolution = rec && rec->Xdpi > 0 ? rec->Xdpi : 72;

  std::vector<UInt8> head;
  head.reserve(std::size_t(kInfoHeaderOffset));
  appendLittleEndian32(head, 0x9AC6CDD7);
  appendLittleEndian16(head, 0);
  appendLittleEndian16(head, 0), appendLittleEndian16(head, 0), appendLittleEndian16(head, UInt32(width)), appendLittleEndian16(head, UInt32(height));
  appendLittleEndian16(head, UInt32(std::lround(std::clamp(resolution, 1.0, 65535.0))));
  appendLittleEndian32(head, 0);
  UInt32 checksum = 0;
  // XOR of the ten 16-bit words before the checksum, bytes 0 to 19. For 100 x 50 at 72 these give
  // 0x570F. It must follow the last change to those bytes.
  for (int i = 0; i < 10; ++i) checksum ^= UInt32(head[std::size_t(2 * i)] | head[std::size_t(2 * i + 1)] << 8);
  appendLittleEndian16(head, checksum);
  // WMF header: type, header words, version, file size (patched), objects, largest
  // record (patched), parameters.
  appendLittleEndian16(head, 1), appendLittleEndian16(head, 9), appendLittleEndian16(head, 0x0300), appendLittleEndian32(head, 0), appendLittleEndian16(head, 1), appendLittleEndian32(head, 0), appendLittleEndian16(head, 0);
  appendLittleEndian32(head, 4), appendLittleEndian16(head, 0x0103), appendLittleEndian16(head, 2);                                      // map mode 2
  appendLittleEndian32(head, 5), appendLittleEndian16(head, 0x020B), appendLittleEndian16(head, 0), appendLittleEndian16(head, 0);                      // window origin
  // Metafile parameters run in reverse order of the drawing call's, so height comes before width
  // here and in the bitmap record.
  appendLittleEndian32(head, 5), appendLittleEndian16(head, 0x020C), appendLittleEndian16(head, UInt32(height)), appendLittleEndian16(head, UInt32(width));  // window extent
  appendLittleEndian32(head, 0), appendLittleEndian16(head, 0x0D33);
  // Usage 0, the number of rows, first row 0, source y and x, height, width, then destination y
  // and x.
  for (UInt32 v : {0u, UInt32(height), 0u, 0u, 0u, UInt32(height), UInt32(width), 0u, 0u}) appendLittleEndian16(head, v);

  OpenFork out;
  if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("ODLT"), FOUR_CHAR_CODE("WMF "), &out.fork, false, folder,
                             reportMode, written))
    return false;
  out.open = true;
  if (!writeForkBytesReportingError(context, out.fork, UInt32(head.size()), head.data(), reportMode)) return false;
  // Starts at the 24 bytes of the record already in the head; the BMP routines add what they
  // write.
  SInt64 recordBytes = 24;
  if (!writeBMPHeaders(context, document, out.fork, width, height, layout, &recordBytes, 0, false, compression,
                       reportMode))
    return false;
  // Marks where the pixel rows begin, so that their coded length can be told from the headers and
  // colour table.
  const SInt64 headerEnd = recordBytes;
  if (!writeBMPPixelRows(context, document, out.fork, width, height, layout, image, &recordBytes, compression,
                         reportMode, progress, reduced.bitmap))
    return false;
  // The option alone is not enough: rows of other depths stay uncoded, and their info header is
  // already right.
  const bool coded = compression != 0 && (layout.fileBits == 4 || layout.fileBits == 8);
  const SInt64 codedBytes = recordBytes - headerEnd;
  std::vector<UInt8> tail;
  // Record sizes count 16-bit words, so an odd record gets one zero byte. The coded length above
  // was taken first and leaves this padding out.
  if (recordBytes & 1) {
    tail.push_back(0);
    ++recordBytes;
  }
  appendLittleEndian32(tail, 3), appendLittleEndian16(tail, 0);
  if (!writeForkBytesReportingError(context, out.fork, UInt32(tail.size()), tail.data(), reportMode)) return false;
  // The 6 is the end record. A 100 x 50 picture at 24 bits has 15,000 bytes of rows and a
  // 15,064-byte record, 7,532 words; the file is 15,138 bytes, and 7,558 words are stored, as the
  // 22-byte placeable header is not counted.
  const SInt64 fileLength = kBitmapRecordOffset + recordBytes + 6;
  const UInt32 recordWords = UInt32(recordBytes / 2);
  // The largest-record field takes the bitmap record's own size, since the other records have at
  // most 5 words.
  bool patched = patch32(out.fork, 34, recordWords) && patch32(out.fork, kBitmapRecordOffset, recordWords) &&
                 patch32(out.fork, 28, UInt32((fileLength - 22) / 2));
  // Run-length rows are shorter than the uncoded size the info header was given.
  if (coded) patched = patched && patch32(out.fork, kInfoHeaderOffset + 20, UInt32(codedBytes));
  if (!patched) {
    reportFileError(context, ioErr, name, reportMode);
    return false;
  }
  // Cleared before the close, so the destructor leaves the fork alone even when closing fails.
  out.open = false;
  const OSErr closed = FSCloseFork(out.fork);
  if (closed != noErr) {
    reportFileError(context, closed, name, reportMode);
    return false;
  }
  return true;
}

}  // namespace

bool writeWMFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                   int reportMode, ProgressReporter* progress, FSRef* written) {
  // When the handler runs, unwinding has already abandoned a half-written fork and freed the
  // reduced bitmap, so only the report remains.
  try {
    return writeWMFChecked(context, document, image, width, height, name, folder, options, reportMode, progress,
                           written);
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, reportMode);
    return false;
  }
}

}  // namespace od
