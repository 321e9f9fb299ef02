/*
 * Decodes one brush or one pattern from a Photoshop collection file into the document's image.
 * Both readers work alike: check the header, let nextSubImageIndex choose an entry and clamp it,
 * find that entry among others of varying length, create the world from its rectangle, fill it and
 * commit it to the current layer. The number of entries is stored as the page count and the chosen
 * index as the current page. Truncated sample data can leave a partly filled image rather than a
 * refusal.
 */
#include "Backend/Formats/Photoshop/BrushesAndPatterns.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

/// The chosen brush's rectangle and data.
struct ABRBrush {
  SInt64 width = 0, height = 0;
  bool packBits = false;
  bool computed = false;
  SInt64 data = 0;  // just after the compression field
};

/// Versions 1 and 2: passes `index` brushes by their sizes and reads the chosen one.
bool findABRBrushV1(const BoundedBytes& b, SInt32 index, ABRBrush* brush) {
  SInt64 at = 4;
  for (SInt32 i = 0; i < index; ++i) {
    // An entry is a 2-byte type, a 4-byte length and that many bytes, so a length of 40 moves on
    // by 46.
    at += 6 + SInt64(b.be32(at + 2));
    if (!b.inside(at, 6)) return false;
  }
  const UInt32 type = b.be16(at);
  at += 6;
  if (type == 1) {
    const SInt64 diameter = b.be16(at + 6);
    // The image is a square of twice the stored value: 10 gives 20 x 20. There are no samples to
    // decode for this type.
    brush->width = brush->height = 2 * diameter;
    brush->computed = true;
    return true;
  }
  if (type != 2) return false;
  at += 7;
  const SInt64 top = b.sbe16(at), left = b.sbe16(at + 2), bottom = b.sbe16(at + 4), right = b.sbe16(at + 6);
  at += 8 + 16 + 2;
  brush->packBits = b.be16(at) != 0;
  brush->data = at + 2;
  brush->width = right - left;
  brush->height = bottom - top;
  return true;
}

/// Version 6: the starts of the "samp" items; false when the file is not one.
bool findABRItemsV6(const BoundedBytes& b, std::vector<SInt64>* items) {
  SInt64 at = 4;
  while (b.inside(at, 12)) {
    if (std::memcmp(b.data + at, "8BIM", 4) != 0) return false;
    const SInt64 sectionLength = SInt64(b.be32(at + 8));
    if (std::memcmp(b.data + at + 4, "samp", 4) == 0) {
      const SInt64 end = std::min(b.length, at + 12 + sectionLength);
      SInt64 item = at + 12;
      while (item + 4 <= end) {
        // An item of length 0 moves on by just 4 bytes, so a large section could otherwise fill
        // the list with millions of entries.
        if (SInt64(items->size()) >= kABRMaxItems) return false;
        items->push_back(item);
        // Items are padded to a multiple of 4: a length of 5 takes 8 bytes, 12 with its length
        // field.
        item += 4 + (SInt64(b.be32(item)) + 3) / 4 * 4;
      }
      return true;
    }
    at += 12 + sectionLength;
  }
  return false;
}

/// The brush's samples into the world (one byte per pixel).
void decodeABRSamples(const BoundedBytes& b, const ABRBrush& brush, ODGWorld* world) {
  const SInt64 w = brush.width, h = brush.height;
  if (brush.packBits) {
    // The packed rows follow a table of one 16-bit byte count per row.
    SInt64 source = brush.data + 2 * h;
    for (SInt64 y = 0; y < h; ++y) {
      const SInt64 count = b.be16(brush.data + 2 * y);
      if (source < b.length) {
        SInt64 s = source, d = 0;
        unpackBitsSpan(b.data, world->pixels + y * world->rowBytes, w, &s, &d, b.length);
      }
      // The next row starts where the table says, not where unpacking stopped, so a damaged row
      // does not shift the ones after it.
      source += count;
    }
    return;
  }
  const SInt64 start = brush.data + h;
  for (SInt64 y = 0; y < h; ++y) {
    const SInt64 from = start + y * w;
    if (from >= b.length) break;
    std::memcpy(world->pixels + y * world->rowBytes, b.data + from, std::size_t(std::min(w, b.length - from)));
  }
}

}  // namespace

bool readABRImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 4) return false;
  // The file opens with a bare version number and no signature, so the name has to vouch for the
  // type.
  const std::string ext = upperCaseExtension(args.fileName);
  if (ext != "ABR" && ext != "8BBR") return false;
  const BoundedBytes b{args.bytes, args.length};
  const UInt32 version = b.be16(0);
  if (version != 1 && version != 2 && version != 6) return false;
  std::vector<SInt64> items;
  SInt64 count = 0;
  UInt32 subversion = 0;
  if (version == 6) {
    // Version 6 keeps a subversion where versions 1 and 2 keep the brush count; its count comes
    // from the items found.
    subversion = b.be16(2);
    if ((subversion != 1 && subversion != 2) || !findABRItemsV6(b, &items)) return false;
    count = SInt64(items.size());
  } else {
    count = b.sbe16(2);
  }
  if (count < 1 || count > 255) return false;
  const SInt32 index = std::clamp(nextSubImageIndex(SInt32(count), args.alertKind, args.subImageState), 0,
                                  SInt32(count - 1));
  ABRBrush brush;
  if (version == 6) {
    // The bounds lie 51 bytes into the item for subversion 1 and 305 for 2, the 4-byte length
    // included.
    SInt64 at = items[std::size_t(index)] + 4 + (subversion == 1 ? 47 : 301);
    const SInt64 top = b.sbe32(at), left = b.sbe32(at + 4), bottom = b.sbe32(at + 8), right = b.sbe32(at + 12);
    at += 16 + 2;
    brush.packBits = b.u8(at) != 0;
    brush.data = at + 1;
    brush.width = right - left;
    brush.height = bottom - top;
  } else if (!findABRBrushV1(b, index, &brush)) {
    return false;
  }
  if (brush.width <= 0 || brush.height <= 0) return false;
  if (brush.packBits && brush.height > kABRMaxPackedRows) return false;

  ODDocumentData* document = args.document;
  T_BildRecS* rec = document->bildPtr();
  startLoadTiming(document);
  CodecReadArgs quiet = args;
  quiet.fileName.clear();  // a failed buffer is reported without a name
  if (!codecCreateWorld(quiet, brush.width, brush.height, 8)) {
    stopLoadTiming(document);
    return false;
  }
  setImageDimensions(document, brush.width, brush.height);
  rec->BitsProPixel = 8;
  fillGrayPalette(rec->Palette, 8, false);
  ODGWorld* world = rec->BildODGWorldPtr;
  if (!brush.computed) decodeABRSamples(b, brush, world);
  // Only version 6 samples are inverted: 0 becomes 255, 200 becomes 55. The loop covers the whole
  // world, so pixels the data never reached change too.
  if (version == 6)
    for (SInt64 y = 0; y < world->height; ++y) {
      UInt8* row = world->pixels + y * world->rowBytes;
      for (SInt64 x = 0; x < world->width; ++x) row[x] = UInt8(255 - row[x]);
    }
  commitODGWorldToCurrentLayer(document, false, false);
  setFormatNameText(rec->Verfahren, version == 6 ? "ABR - Brush (version 6)" : "ABR - Brush");
  rec->AktSeite = index;
  rec->Seiten = SInt32(count);
  stopLoadTiming(document);
  return true;
}

// Expands rows of packed bytes; the cursor enters at the table of row counts and leaves after the
// last packed byte read. Output runs on from row to row without realigning, so each row is
// expected to expand to exactly rowBytes.
void unpackPATChannelRows(const UInt8* bytes, SInt64 length, UInt8* destination, SInt64 rows, SInt64 rowBytes,
                          SInt64* cursor) {
  const BoundedBytes b{bytes, length};
  const SInt64 counts = *cursor;
  SInt64 at = counts + 2 * rows;
  UInt8* out = destination;
  UInt8* const end = destination + rows * rowBytes;
  for (SInt64 y = 0; y < rows; ++y) {
    const SInt64 expected = b.be16(counts + 2 * y);
    const SInt64 start = at;
    while (at - start < expected && at < length) {
      // A value n from 0 up copies the next n + 1 bytes, -1 to -127 repeats one byte 1 - n times
      // (-3 gives four), and -128 does nothing. Output past the end is dropped while input is
      // still consumed, which keeps the cursor in step.
      const SInt8 n = SInt8(bytes[at++]);
      if (n >= 0) {
        for (int i = 0; i <= n && at < length; ++i, ++at)
          if (out < end) *out++ = bytes[at];
      } else if (n != -128) {
        if (at >= length) break;
        const UInt8 v = bytes[at++];
        for (int i = 0; i < 1 - n; ++i)
          if (out < end) *out++ = v;
      }
    }
    if (at - start != expected)
      std::fprintf(stderr, "[OD] Error decoding line %ld: got %ld from %ld\n", long(y), long(at - start),
                   long(expected));
  }
  *cursor = at;
}

// Cursor and samples change only on success, so after a refusal the caller still stands at the
// start of the channel.
bool readPATChannel(const UInt8* bytes, SInt64 length, SInt64* cursor, std::vector<UInt8>* samples) {
  const BoundedBytes b{bytes, length};
  SInt64 at = *cursor + 12;
  const SInt64 top = b.sbe32(at), left = b.sbe32(at + 4), bottom = b.sbe32(at + 8), right = b.sbe32(at + 12);
  const UInt32 depth = b.be16(at + 16);
  const bool packBits = b.u8(at + 18) != 0;
  at += 19;
  const SInt64 w = right - left, h = bottom - top;
  if ((depth != 8 && depth != 16) || w < 0 || h < 0 || h > kPATMaxRows) return false;
  const SInt64 bytesPerSample = depth / 8;
  // Checked before the buffer is allocated, because the sizes come straight from the file.
  if (pictureBytesWithinBudget(w * bytesPerSample, h, 8, std::min(readerMemoryCeiling(), decodeBudgetForData(length))) < 0)
    return false;
  std::vector<UInt8> raw(std::size_t(w * h * bytesPerSample), 0);
  if (packBits) {
    unpackPATChannelRows(bytes, length, raw.data(), h, w * bytesPerSample, &at);
  } else {
    if (at < length) std::memcpy(raw.data(), bytes + at, std::size_t(std::min<SInt64>(SInt64(raw.size()), length - at)));
    // Advances by the full size even when the file ended early, so a following channel is not read
    // from the middle of this one.
    at += SInt64(raw.size());
  }
  // 16-bit samples keep their high byte.
  if (bytesPerSample == 2)
    for (std::size_t i = 0; i < raw.size() / 2; ++i) raw[i] = raw[2 * i];
  // The loop above compacts in place: it reads at 2 * i, never behind the write at i, so no sample
  // is overwritten before it is read.
  raw.resize(std::size_t(w * h));
  *samples = std::move(raw);
  *cursor = at;
  return true;
}

bool readPATImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 10) return false;
  const BoundedBytes b{args.bytes, args.length};
  if (std::memcmp(args.bytes, "8BPT", 4) != 0 || b.be16(4) != 1) return false;
  const SInt64 count = SInt64(b.be32(6));
  if (count < 1 || count > 0x7FFFFFFF) return false;
  const SInt32 index =
      std::clamp(nextSubImageIndex(SInt32(count), args.alertKind, args.subImageState), 0, SInt32(count - 1));
  SInt64 at = 10;
  UInt32 mode = 0;
  const UInt8* table = nullptr;
  for (SInt32 i = 0;; ++i) {
    if (i >= count || !b.inside(at, 16)) return false;
    mode = b.be32(at + 4);
    at += 12;
    // The length counts 2-byte units, so 5 takes 4 + 10 bytes.
    at += 4 + 2 * SInt64(b.be32(at));
    at += 1 + b.u8(at);
    if (mode != 1 && mode != 2 && mode != 3) return false;
    if (mode == 2) {
      if (!b.inside(at, 768)) return false;
      table = args.bytes + at;
      at += 768 + 4;
    }
    if (b.be32(at) != 3) return false;
    // Lets the walk pass an unwanted pattern without decoding its channels.
    const SInt64 listEnd = at + 8 + SInt64(b.be32(at + 4));
    at += 8;
    if (i == index) break;
    at = listEnd;
  }
  const SInt64 top = b.sbe32(at), left = b.sbe32(at + 4), bottom = b.sbe32(at + 8), right = b.sbe32(at + 12);
  at += 16 + 4;
  const SInt64 width = right - left, height = bottom - top;
  if (width <= 0 || height <= 0 || height > kPATMaxRows) return false;

  ODDocumentData* document = args.document;
  T_BildRecS* rec = document->bildPtr();
  startLoadTiming(document);
  CodecReadArgs quiet = args;
  quiet.context = nullptr;  // refused without a message
  if (!codecCreateWorld(quiet, width, height, 32)) {
    stopLoadTiming(document);
    return false;
  }
  setImageDimensions(document, width, height);
  rec->BitsProPixel = 32;
  ODGWorld* world = rec->BildODGWorldPtr;
  const int planes = mode == 3 ? 3 : 1;
  std::vector<UInt8> samples;
  for (int p = 0; p < planes; ++p) {
    if (!readPATChannel(args.bytes, args.length, &at, &samples)) continue;
    const SInt64 n = SInt64(samples.size());
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* row = world->pixels + y * world->rowBytes;
      for (SInt64 x = 0; x < width; ++x) {
        const SInt64 i = y * width + x;
        // A channel smaller than the pattern gives fewer samples; the rest become 0.
        const UInt8 v = i < n ? samples[std::size_t(i)] : 0;
        if (mode == 3) {
          row[4 * x + 1 + p] = v;
        } else if (mode == 1) {
          row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = v;
        } else {
          // The table holds three runs of 256, one per component: sample 5 takes entries 5, 261
          // and 517.
          row[4 * x + 1] = table[v];
          row[4 * x + 2] = table[256 + v];
          row[4 * x + 3] = table[512 + v];
        }
      }
    }
  }
  commitODGWorldToCurrentLayer(document, false, false);
  codecSetFormat(document, "Photoshop Pattern", FOUR_CHAR_CODE(".PAT"));
  stopLoadTiming(document);
  rec->Seiten = SInt32(count);
  rec->AktSeite = index;
  return true;
}

bool readABRImageRequest(DetectionRequest& request) { return readABRImage(codecReadArgsFrom(request)); }
bool readPATImageRequest(DetectionRequest& request) { return readPATImage(codecReadArgsFrom(request)); }

}  // namespace od
