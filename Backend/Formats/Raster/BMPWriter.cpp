/*
 * Writes a bitmap context as a BMP file, bottom row first, with optional reduction to one bit per
 * pixel and optional run-length coding. The entry point rejects unsuitable contexts, then a
 * checked inner function reads the options and opens the file. One BMPLayout is computed up front
 * and passed to both the header and the row step, so the sizes announced and the bytes written
 * come from the same numbers. Headers go out first, then rows. With run-length coding the final
 * sizes are known only after the last row, so two header fields are then overwritten in place.
 */
#include "Backend/Formats/Raster/BMPWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorQuantizer.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

// Low byte first, and bits above the lower 16 are dropped: 0x1234 becomes 34 12.
void appendLittleEndian16(std::vector<UInt8>& out, UInt32 value) {
  out.push_back(UInt8(value));
  out.push_back(UInt8(value >> 8));
}

void appendLittleEndian32(std::vector<UInt8>& out, UInt32 value) {
  appendLittleEndian16(out, value & 0xFFFF);
  appendLittleEndian16(out, value >> 16);
}

namespace {


// The count in written grows only after a successful write and may be null. An empty buffer counts
// as success without touching the file.
bool writeBytes(ODBContextManager* context, FSIORefNum fork, const std::vector<UInt8>& bytes, SInt64* written,
                int alertMode) {
  if (bytes.empty()) return true;
  if (!writeForkBytesReportingError(context, fork, UInt32(bytes.size()), bytes.data(), alertMode)) return false;
  if (written) *written += SInt64(bytes.size());
  return true;
}

/// The contexts a bitmap can be written from: 8-bit grey, 16-bit 5-5-5 RGB and 32-bit
/// RGB. Others (16-bit grey, 64-bit, CMYK) would be written as something they are not.
bool isWritableContext(CGContextRef image) {
  if (!image || !CGBitmapContextGetData(image)) return false;
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(image);
  const CGColorSpaceModel model = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image));
  if (bits == 8) return model == kCGColorSpaceModelMonochrome;
  return (bits == 16 || bits == 32) && model == kCGColorSpaceModelRGB;
}

// Frees the reduced bitmap on each way out of the save, exceptions included.
struct ReducedHolder {
  ReducedBitmap* bitmap = nullptr;
  ~ReducedHolder() { disposeReducedBitmap(&bitmap); }
};

// Abandons a fork that is still open when the save returns early or throws. The success path
// clears open before it closes the fork itself.
struct ForkGuard {
  FSIORefNum fork = 0;
  bool open = false;
  ~ForkGuard() {
    if (open) FSAbandonFork(fork);
  }
};

}  // namespace

// A reduced bitmap takes precedence over the image, and its one-bit rows then set the layout.
BMPLayout computeBMPLayout(CGContextRef image, SInt64 width, const ReducedBitmap* reduced) {
  BMPLayout l;
  if (reduced) {
    l.sourceBits = 1;
    l.sourceRowBytes = getReducedBitmapRowBytes(reduced);
  } else {
    l.sourceBits = image ? SInt32(CGBitmapContextGetBitsPerPixel(image)) : 0;
    l.sourceRowBytes = image ? SInt64(CGBitmapContextGetBytesPerRow(image)) : 0;
  }
  // Two-bit sources are stored as four-bit pixels, two to a byte and rounded up: a width of 5
  // takes 3 bytes.
  l.fileBits = l.sourceBits == 2 ? 4 : l.sourceBits;
  l.fileRowBytes = l.sourceBits == 2 ? (width + 1) / 2 : computeAlignedRowBytes(SInt64(l.sourceBits), width);
  // 54 bytes of headers plus four per palette colour: 62 for 1 bit, 118 for 4 bits and 1078 for 8
  // bits. Deeper images have no table.
  l.headerBytes = l.fileBits > 8 ? 54 : 54 + 4 * (SInt64(1) << l.fileBits);
  return l;
}

// BMP rows end on a four-byte boundary. Five pixels without alpha take 15 bytes, padded to 16;
// with alpha they take 20 and need no padding.
SInt64 bmpPaddedRowBytes(const BMPLayout& layout, SInt64 width, bool withAlpha) {
  SInt64 bytes = layout.fileRowBytes;
  if (layout.sourceBits == 16) bytes = 2 * width;
  else if (layout.sourceBits > 16) bytes = (withAlpha ? 4 : 3) * width;
  return (bytes + 3) / 4 * 4;
}

bool writeBMPHeaders(ODBContextManager* context, ODDocumentData* document, FSIORefNum fork, SInt64 width,
                     SInt64 height, const BMPLayout& layout, SInt64* bytesWritten, int version, bool withFileHeader,
                     int compression, int alertMode) {
  // writeBMPPixelRows makes the same alpha test. Both must agree, or the rows would not match the
  // bit count and sizes given here.
  const bool alpha = layout.sourceBits > 16 && document && hasDocAlphaContext(document);
  const SInt64 padded = bmpPaddedRowBytes(layout, width, alpha);
  const SInt64 imageBytes = withFileHeader || layout.fileBits <= 8 ? padded * height : layout.fileRowBytes * height;
  std::vector<UInt8> b;
  b.reserve(std::size_t(layout.headerBytes + 14));
  // Version 1 puts a 14-byte block in front of the file header, which moves each later offset in
  // the file by 14.
  if (version == 1) {
    b.insert(b.end(), {'B', 'A'});
    appendLittleEndian32(b, 40);
    appendLittleEndian32(b, 0);
    appendLittleEndian16(b, 72);
    appendLittleEndian16(b, 72);
  }
  if (withFileHeader) {
    b.insert(b.end(), {'B', 'M'});
    appendLittleEndian32(b, UInt32(layout.headerBytes + padded * height));
    appendLittleEndian32(b, 0);
    appendLittleEndian32(b, UInt32(layout.headerBytes + (version == 1 ? 14 : 0)));
  }
  const T_BildRecS* rec = document ? document->bildPtr() : nullptr;
  appendLittleEndian32(b, 40);
  appendLittleEndian32(b, UInt32(width));
  appendLittleEndian32(b, UInt32(height));
  appendLittleEndian16(b, 1);
  appendLittleEndian16(b, UInt32(layout.fileBits <= 8 ? layout.fileBits : layout.sourceBits == 16 ? 16 : alpha ? 32 : 24));
  // 2 marks four-bit run-length coding, 1 eight-bit, and 0 plain rows. Other depths stay 0 even
  // when compression is asked for.
  appendLittleEndian32(b, compression != 0 ? (layout.fileBits == 4 ? 2 : layout.fileBits == 8 ? 1 : 0) : 0);
  appendLittleEndian32(b, UInt32(imageBytes));
  const double xdpi = rec ? rec->Xdpi : 72, ydpi = rec ? rec->Ydpi : 72;
  // Dots per inch become pixels per metre: 72 * 39.37 is 2834.64, written as 2835. Without a
  // document 72 is used.
  appendLittleEndian32(b, UInt32(std::lround(std::round(xdpi) * 39.37)));
  appendLittleEndian32(b, UInt32(std::lround(std::round(ydpi) * 39.37)));
  const UInt32 colours = layout.fileBits <= 8 ? UInt32(1) << layout.fileBits : 0;
  appendLittleEndian32(b, colours);
  appendLittleEndian32(b, colours);
  if (layout.fileBits <= 8) {
    const SInt64 sourceColours = SInt64(1) << layout.sourceBits;
    // Table entries are blue, green, red and a zero byte. For a two-bit source only the first 4 of
    // the 16 entries come from the palette; the rest stay black.
    for (SInt64 i = 0; i < SInt64(colours); ++i) {
      UInt8 entry[4] = {0, 0, 0, 0};
      if (layout.sourceBits == 1) {
        std::memset(entry, i ? 255 : 0, 3);
      } else if (layout.sourceBits == 8) {
        // An 8-bit context holds grey levels, whatever the record's palette says.
        std::memset(entry, int(i), 3);
      } else if (i < sourceColours && rec) {
        // Palette components have 16 bits, and the file keeps the high byte.
        entry[0] = UInt8(rec->Palette[i].blue >> 8);
        entry[1] = UInt8(rec->Palette[i].green >> 8);
        entry[2] = UInt8(rec->Palette[i].red >> 8);
      }
      b.insert(b.end(), entry, entry + 4);
    }
  }
  return writeBytes(context, fork, b, bytesWritten, alertMode);
}

// Appends one coded row to out. With one pixel per byte, 5 5 5 7 8 9 becomes the run 03 05, then
// the literal 00 03 07 08 09 and a 00 pad, then the row's end mark.
void encodeBMPRunLengthRow(const UInt8* row, SInt64 rowBytes, int pixelsPerByte, bool lastRow,
                           std::vector<UInt8>& out) {
  // Counts in the file are pixels and must fit in one byte. At two pixels per byte, 127 bytes give
  // 254.
  const SInt64 limit = pixelsPerByte == 2 ? 127 : 255;
  const UInt8 u = UInt8(pixelsPerByte);
  SInt64 i = 0;
  while (i < rowBytes) {
    if (i + 1 < rowBytes && row[i] == row[i + 1]) {
      SInt64 n = 2;
      while (i + n < rowBytes && n < limit && row[i + n] == row[i]) ++n;
      out.push_back(UInt8(n * u));
      out.push_back(row[i]);
      i += n;
      continue;
    }
    // A literal ends in front of the first pair of equal neighbours.
    SInt64 n = 1;
    while (i + n < rowBytes && n < limit && !(i + n + 1 < rowBytes && row[i + n] == row[i + n + 1])) ++n;
    // After a zero byte the values 0, 1 and 2 are escape codes, not literal lengths, so one or two
    // odd bytes are written as runs of a single byte instead.
    if (n >= 3) {
      out.push_back(0);
      out.push_back(UInt8(n * u));
      out.insert(out.end(), row + i, row + i + n);
      // Literal data must end on a 16-bit boundary.
      if (n & 1) out.push_back(0);
    } else {
      for (SInt64 k = 0; k < n; ++k) {
        out.push_back(u);
        out.push_back(row[i + k]);
      }
    }
    i += n;
  }
  // 00 00 ends a line, 00 01 ends the bitmap.
  out.push_back(0);
  out.push_back(lastRow ? 1 : 0);
}

bool writeBMPPixelRows(ODBContextManager* context, ODDocumentData* document, FSIORefNum fork, SInt64 width,
                       SInt64 height, const BMPLayout& layout, CGContextRef image, SInt64* bytesWritten,
                       int compression, int alertMode, ProgressReporter* progress, const ReducedBitmap* reduced) {
  const bool alpha = layout.sourceBits > 16 && document && hasDocAlphaContext(document);
  const SInt64 padded = bmpPaddedRowBytes(layout, width, alpha);
  const bool runLength = compression != 0 && (layout.fileBits == 4 || layout.fileBits == 8);
  const UInt8* base = reduced ? getReducedBitmapData(reduced)
                              : image ? static_cast<const UInt8*>(CGBitmapContextGetData(image)) : nullptr;
  if (!base) return false;
  // Sized for the larger of the two row lengths, because the plain copy goes by fileRowBytes while
  // the output goes by padded.
  std::vector<UInt8> row(std::size_t(std::max(padded, layout.fileRowBytes) + 1024), 0);
  std::vector<UInt8> coded;
  coded.reserve(std::size_t(width * 4 + 10240));
  UInt8 cancel = 0;
  // The header's height is positive, which means bottom-up rows, so the last source row is written
  // first.
  for (SInt64 y = height - 1; y >= 0; --y) {
    const UInt8* s = base + y * layout.sourceRowBytes;
    // Clearing the buffer keeps padding bytes zero and stops the previous row from showing
    // through.
    std::fill(row.begin(), row.end(), 0);
    switch (layout.sourceBits) {
      case 32:
        // Source pixels are alpha, red, green, blue in memory; the file wants them reversed, with
        // alpha last or left out.
        for (SInt64 x = 0, o = 0; x < width; ++x, s += 4) {
          row[std::size_t(o++)] = s[3];
          row[std::size_t(o++)] = s[2];
          row[std::size_t(o++)] = s[1];
          if (alpha) row[std::size_t(o++)] = s[0];
        }
        break;
      case 16:
        // Swaps the two bytes of each 16-bit pixel to put the low byte first.
        for (SInt64 x = 0; x < width; ++x) {
          row[std::size_t(2 * x)] = s[2 * x + 1];
          row[std::size_t(2 * x + 1)] = s[2 * x];
        }
        break;
      case 2: expand2BitTo4BitPixels(s, row.data(), (width + 3) / 4); break;
      default: std::memcpy(row.data(), s, std::size_t(std::min(layout.fileRowBytes, layout.sourceRowBytes)));
    }
    coded.clear();
    if (runLength) {
      // Only pixel bytes are coded, not the row padding: an eight-bit row 5 pixels wide passes 5
      // bytes, not 8.
      const SInt64 n = layout.fileBits == 8 ? width : (width + 1) / 2;
      encodeBMPRunLengthRow(row.data(), n, layout.fileBits == 8 ? 1 : 2, y == 0, coded);
    } else {
      coded.assign(row.begin(), row.begin() + padded);
    }
    if (!writeBytes(context, fork, coded, bytesWritten, alertMode)) return false;
    // Percentages start at 0 and stay below 100: with 200 rows the last one reports 99. A cancel
    // request ends the save as a failure, without an error report from here.
    reportProgressStoreCancelByte(progress, SInt32((height - y - 1) * 100 / height), &cancel);
    if (cancel) return false;
  }
  return true;
}

namespace {

bool writeBMPImageChecked(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                          SInt64 height, const FSRef* parentFolder, const std::string& name, FSRef* savedFile,
                          const ODUserDefaultsStore* options, int alertMode, ProgressReporter* progress) {
  // The context may be larger than the area saved but not smaller, since rows are read straight
  // from its memory. The upper bound keeps both sizes within the header's signed 32-bit fields.
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
      SInt64(CGBitmapContextGetWidth(image)) < width || SInt64(CGBitmapContextGetHeight(image)) < height) {
    reportFileError(context, paramErr, name, alertMode);
    return false;
  }
  // Null options mean no reduction, version 0 and no compression. Version values other than 1
  // count as 0.
  const bool reduce = options && options->boolForKey("ODSaveOptionBMPReduce");
  const int version = options && options->integerForKey("ODSaveOptionBMPVersion") == 1 ? 1 : 0;
  const int compression = options && options->integerForKey("ODSaveOptionBMPCompression") != 0 ? 1 : 0;

  ReducedHolder reduced;
  if (reduce) {
    const BitmapPixels pixels{static_cast<const UInt8*>(CGBitmapContextGetData(image)), width, height,
                              SInt64(CGBitmapContextGetBytesPerRow(image)),
                              SInt64(CGBitmapContextGetBitsPerPixel(image))};
    reduced.bitmap = createBilevelReducedBitmap(pixels);
  }
  const BMPLayout layout = computeBMPLayout(image, width, reduced.bitmap);

  FSIORefNum fork = 0;
  if (!createAndOpenSaveFile(context, name, kApplicationCreator, FOUR_CHAR_CODE("BMP "), &fork, false, parentFolder,
                             alertMode, savedFile))
    return false;
  ForkGuard guard{fork, true};
  SInt64 written = 0;
  if (!writeBMPHeaders(context, document, fork, width, height, layout, &written, version, true, compression,
                       alertMode))
    return false;
  // Remembered so that the coded pixel size can be found by subtraction after the rows are
  // written.
  const SInt64 headerWritten = written;
  if (!writeBMPPixelRows(context, document, fork, width, height, layout, image, &written, compression, alertMode,
                         progress, reduced.bitmap))
    return false;
  if (compression != 0 && (layout.fileBits == 4 || layout.fileBits == 8)) {
    // Run-length rows are shorter than the uncoded sizes the header was written with;
    // readers check the file size against the file, so the coded sizes go in.
    const SInt64 start = version == 1 ? 14 : 0, coded = written - headerWritten;
    UInt8 size[4], imageSize[4];
    for (int i = 0; i < 4; ++i) {
      // The file size sits at offset 2 and the image size at 34, which is 14 + 20. Both shift by
      // start when the version 1 block comes first.
      size[i] = UInt8((layout.headerBytes + coded) >> (8 * i));
      imageSize[i] = UInt8(coded >> (8 * i));
    }
    if (FSWriteFork(fork, fsFromStart, start + 2, 4, size, nullptr) != noErr ||
        FSWriteFork(fork, fsFromStart, start + 34, 4, imageSize, nullptr) != noErr) {
      reportFileError(context, ioErr, name, alertMode);
      return false;
    }
  }
  // Cleared before closing, so the guard cannot abandon a fork that has already been closed. A
  // failed close still fails the save.
  guard.open = false;
  const OSErr closed = FSCloseFork(fork);
  if (closed != noErr) {
    reportFileError(context, closed, name, alertMode);
    return false;
  }
  return true;
}

}  // namespace

// Checks the context before anything reads its size or pixels. If memory runs out, unwinding first
// abandons the open fork and frees the reduced bitmap, then the handler reports the error and
// returns false.
bool writeBMPImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                   SInt64 height, const FSRef* parentFolder, const std::string& name, FSRef* savedFile,
                   const ODUserDefaultsStore* options, int alertMode, ProgressReporter* progress) {
  if (!isWritableContext(image)) {
    reportFileError(context, paramErr, name, alertMode);
    return false;
  }
  try {
    return writeBMPImageChecked(context, document, image, width, height, parentFolder, name, savedFile, options,
                                alertMode, progress);
  } catch (const std::bad_alloc&) {
    reportFileError(context, memFullErr, name, alertMode);
    return false;
  }
}

}  // namespace od
