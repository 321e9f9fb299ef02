/*
 * Reads and writes pictures with the extension "VPB", whose pixels lie in 4:2:2 groups of four
 * bytes. The reader first collects the header's records as places in the file, then decodes the
 * first picture into the document's world and, for a "Cutout", a second picture into byte 0 of the
 * same pixels; the texts follow last. The writer builds the same layout in memory: records, a
 * caption block at byte 1,024, pictures from byte 2,048, then one call that writes the file. Both
 * sides count picture offsets from byte 1,024, so a change to the layout has to be made in both.
 */
#include "Backend/Formats/Minor/Legacy/VPBCodec.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// kVPBRecordsEnd is the last position at which a header record may start; its data may run beyond
// it.
constexpr SInt64 kVPBHeaderBytes = 2048, kVPBDataBase = 1024, kVPBRecordsEnd = 1023;
constexpr SInt32 kVPBWidthNote = 7;

/// A text of the header: where it lies in the file.
struct VPBText {
  // A position of -1 means that the header had no such record. The place refers to the file's
  // bytes, so nothing is copied until the text is used.
  SInt64 at = -1, length = 0;
};

// The offset counts from kVPBDataBase, not from the start of the file.
struct VPBEntry {
  SInt64 width = 0, height = 0, offset = 0;
};

/// What the header says; nothing goes into the document before the whole header passed.
struct VPBHeader {
  VPBText headline, byLine, byLineTitle, caption, captionWriter, kind;
  std::string date;
  std::vector<VPBEntry> entries;
};

/// Walks records from pos on (type, flag, length, data) until type 0, the file's end or
/// a record starting beyond limit; false for a malformed record.
bool walkVPBRecords(const UInt8* b, SInt64 length, SInt64 pos, SInt64 limit, int maxRecords, VPBHeader* h,
                    bool second) {
  // The third condition guarantees the three bytes of type, flag and length. A repeated text
  // record replaces the earlier one, while picture entries add up.
  for (int n = 0; n < maxRecords && pos <= limit && length - pos >= 3; ++n) {
    const UInt8 type = b[pos];
    const SInt64 size = b[pos + 2], data = pos + 3;
    if (type == 0) break;
    if (length - data < size) return false;
    const UInt8* d = b + data;
    const VPBText text{data, size};
    // In the second block the same fields are filled from other type numbers, so its texts replace
    // those of the header.
    if (second) {
      if (type == 0x73) h->caption = text;
      if (type == 0x72) h->byLineTitle = text;
      if (type == 0x71) h->byLine = text;
    } else {
      switch (type) {
        case 2: h->headline = text; break;
        case 3: h->kind = text; break;
        case 4:
          if (size != 4) return false;
          break;
        case 10: case 113: h->byLine = text; break;
        case 11: case 114: h->byLineTitle = text; break;
        // The value counts two-byte units from byte 1,024: 4 means byte 1,032. A 16-bit length
        // stands there, then the text. The length is cut to 1,022 and to what the file holds, so a
        // caption that runs past the end is shortened, not refused.
        case 13: {
          if (size != 4) return false;
          const SInt64 t = SInt32(minorBE32(d));
          if (t < 0 || t >= length / 1024) return false;
          const SInt64 at = kVPBDataBase + 2 * t;
          if (length - at < 2) return false;
          const SInt64 captionLength = std::min<SInt64>(minorBE16(b + at), 1022);
          h->caption = VPBText{at + 2, std::min(captionLength, length - at - 2)};
          break;
        }
        case 16:
          // Entries take 20 bytes each, so a size of 40 gives two pictures. An empty record is
          // refused as malformed.
          if (size < 20 || size % 20 != 0) return false;
          for (SInt64 e = 0; e < size; e += 20)
            h->entries.push_back(VPBEntry{minorBE16(d + e + 4), minorBE16(d + e + 6), minorBE32(d + e + 12)});
          break;
        case 151: h->captionWriter = text; break;
        case 152: {
          if (size != 16) return false;
          char line[64];
          // Day, month and year lie in this order from byte 2 on, the year counted from 1980: 2,
          // 3, 45 becomes 2025-03-02.
          std::snprintf(line, sizeof line, "%04ld-%02ld-%02ld %02ld:%02ld:%02ld", long(minorBE16(d + 6)) + 1980,
                        long(minorBE16(d + 4)), long(minorBE16(d + 2)), long(minorBE16(d + 8)),
                        long(minorBE16(d + 10)), long(minorBE16(d + 12)));
          h->date = line;
          break;
        }
        case 153:
          if (size != 2) return false;
          break;
        default: break;
      }
    }
    pos = data + size;
  }
  // Running out of records, bytes or the allowed count is a normal end, not an error.
  return true;
}

/// q / 1000 truncated toward zero, rounded up when the remainder exceeds 499; 0..255.
inline UInt8 vpbChannel(SInt32 v) {
  SInt32 q = v / 1000;
  if (v % 1000 > 499) ++q;
  return UInt8(std::clamp(q, 0, 255));
}
// Integer conversion from luma 16 to 235 and chroma centred on 128. With both chroma bytes at 128,
// luma 16 gives sums just below zero, clamped to 0, and luma 235 gives a red sum of 254,884,
// rounded to 255. Byte 0 of the output is left alone.
inline void vpbPixel(SInt32 y, SInt32 cb, SInt32 cr, UInt8* out) {
  out[1] = vpbChannel(1164 * y + 1603 * cr - 223840);
  out[2] = vpbChannel(1164 * y - 394 * cb - 817 * cr + 136260);
  out[3] = vpbChannel(1164 * y + 2026 * cb - 278000);
}

/// Converts the rows of a picture at start that the file holds; with stencil the grey
/// of each pixel goes into byte 0 instead. False when the user cancelled.
bool decodeVPBRows(const CodecReadArgs& args, const UInt8* b, SInt64 start, ODGWorld* world, bool stencil,
                   SInt64 progressBase, SInt64 progressSpan) {
  const SInt64 width = world->width, height = world->height;
  // Two pixels share four bytes and an odd width takes a whole group for its last pixel: 5 pixels
  // need 12 bytes.
  const SInt64 rowBytes = (width + 1) / 2 * 4;
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 at = start + y * rowBytes;
    // A file that ends early still counts as read; the remaining rows keep what the world held
    // before.
    if (at < 0 || args.length - at < rowBytes) break;
    const UInt8* g = b + at;
    UInt8* out = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < width; x += 2, g += 4) {
      UInt8 p[8] = {};
      vpbPixel(g[1], g[0], g[2], p);
      // The group is Cb, Y0, Cr, Y1, so both pixels use the same chroma.
      vpbPixel(g[3], g[0], g[2], p + 4);
      // The second pixel of the last group is dropped when the width is odd.
      for (int k = 0; k < 2 && x + k < width; ++k) {
        UInt8* d = out + 4 * (x + k);
        const UInt8* s = p + 4 * k;
        if (stencil) {
          d[0] = UInt8((30 * s[1] + 59 * s[2] + 11 * s[3]) / 100);
        } else {
          // This clears byte 0, so the colour pass has to run before the stencil pass, which fills
          // that byte and leaves the colours as they are.
          d[0] = 0, d[1] = s[1], d[2] = s[2], d[3] = s[3];
        }
      }
    }
    UInt8 stop = 0;
    if (args.progress)
      reportProgressStoreCancelByte(args.progress, SInt32(progressBase + (y + 1) * progressSpan / height), &stop);
    if (stop) return false;
  }
  return true;
}

// Big-endian, as the reader expects; bits above the lowest 16 are dropped.
void vpbPut16(std::vector<UInt8>& b, UInt32 v) { b.push_back(UInt8(v >> 8)), b.push_back(UInt8(v)); }
void vpbPut32(std::vector<UInt8>& b, UInt32 v) { vpbPut16(b, v >> 16), vpbPut16(b, v & 0xFFFF); }

/// One 4:2:2 pair from two 32-bit pixels (grey for a stencil).
inline void packVPBPair(const UInt8* p0, const UInt8* p1, bool grey, UInt8* out) {
  SInt32 cb[2], cr[2], y[2];
  const UInt8* p[2] = {p0, p1};
  for (int k = 0; k < 2; ++k) {
    SInt32 r = p[k][1], g = p[k][2], bl = p[k][3];
    if (grey) r = g = bl = (30 * r + 59 * g + 11 * bl) / 100;
    y[k] = (299 * r + 587 * g + 114 * bl) * 219 / 255000 + 16;
    cb[k] = (-299 * r - 587 * g + 886 * bl) * 112 / 225930;
    cr[k] = (701 * r - 587 * g - 114 * bl) * 112 / 178755;
  }
  out[0] = UInt8((cb[0] + cb[1] + 256) >> 1);
  out[1] = UInt8(y[0]);
  out[2] = UInt8((cr[0] + cr[1] + 256) >> 1);
  out[3] = UInt8(y[1]);
}

// Without an IPTC record the text is empty, and writeVPBRecord then leaves the record out.
std::string iptcText(const T_IPTCRecS* iptc, IPTCValue T_IPTCRecS::*field) {
  return iptc ? stringFromIPTCValue(iptc->*field) : std::string();
}

}  // namespace

// Returns false without starting a world if the extension, the header or the first entry's size
// does not fit.
bool readVPBImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 3 || minorExtension(args) != "VPB") return false;
  const UInt8* b = args.bytes;
  VPBHeader h;
  // Records take at least three bytes, so at most 342 can start up to byte 1,023; the position
  // ends this walk, never the count.
  if (!walkVPBRecords(b, args.length, 0, kVPBRecordsEnd, 1 << 20, &h, false) || h.entries.empty()) return false;
  const VPBEntry picture = h.entries[0];
  // An offset of 1,024 or more leaves room for a second block of texts before the pixels. Its
  // result is ignored on purpose of the call: texts found before a malformed record stay in use.
  if (picture.offset >= kVPBDataBase && args.length > kVPBDataBase + 1 && b[kVPBDataBase] == 0 &&
      b[kVPBDataBase + 1] == 0x73)
    walkVPBRecords(b, args.length, kVPBDataBase + 1, args.length, 3, &h, true);
  if (picture.width < 1 || picture.height < 1) return false;
  const bool cutout = h.kind.at >= 0 && h.kind.length == 6 && std::memcmp(b + h.kind.at, "Cutout", 6) == 0;

  ODGWorld* world = startMinorWorld(args, picture.width, picture.height, 32);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  // A "Cutout" with a single entry is read as a plain picture.
  const bool stencil = cutout && h.entries.size() >= 2;
  // With a stencil, each pass takes half of the progress range. The second pass uses the first
  // entry's width and height, as it writes into the same world.
  bool going = decodeVPBRows(args, b, kVPBDataBase + picture.offset, world, false, 0, stencil ? 50 : 100);
  if (going && stencil)
    going = decodeVPBRows(args, b, kVPBDataBase + h.entries[1].offset, world, true, 50, 50);
  // A cancelled read gives the world back and sets the caller's flag, which tells it apart from a
  // file that was not recognised.
  if (!going) {
    disposeODGWorld(&rec->BildODGWorldPtr);
    stopLoadTiming(args.document);
    if (args.cancelOut) *args.cancelOut = 1;
    return false;
  }
  // The texts go in once the picture is there.
  createIPTCRecordIfNeeded(&rec->IPTCPtr);
  T_IPTCRecS* iptc = rec->IPTCPtr;
  if (iptc) {
    const auto copy = [&](const VPBText& t, IPTCValue* field) {
      if (t.at >= 0 && t.length > 0) copyIPTCDatasetValue(args.context, b, &t.at, t.length, field, false);
    };
    copy(h.headline, &iptc->headline);
    copy(h.byLine, &iptc->byLine);
    copy(h.byLineTitle, &iptc->byLineTitle);
    copy(h.caption, &iptc->caption);
    copy(h.captionWriter, &iptc->captionWriter);
    if (!h.date.empty()) setIPTCValueFromString(&iptc->specialInstructions, h.date);
  }
  if (h.kind.at >= 0 && h.kind.length > 0)
    appendStringToComment("TYPE: " + std::string(reinterpret_cast<const char*>(b + h.kind.at), std::size_t(h.kind.length)),
                          true, &rec->KommentarPtr, false);
  finishMinorWorldWithAlpha(args, "VPB", FOUR_CHAR_CODE("VPB "), stencil);
  return true;
}

// The length is a single byte, so callers have to cut their data to 255 bytes. An empty value
// writes no record at all.
void writeVPBRecord(std::vector<UInt8>* buffer, UInt8 type, UInt8 flag, UInt8 length, const void* data) {
  if (length == 0) return;
  buffer->insert(buffer->end(), {type, flag, length});
  const auto* d = static_cast<const UInt8*>(data);
  buffer->insert(buffer->end(), d, d + length);
}

// Always appends four bytes, which the 20-byte picture entry relies on. A missing context or a
// choice outside 1 to 4 gives 1:1.
void writeVPBPixelRatio(ODBContextManager* context, std::vector<UInt8>* buffer) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const SInt64 choice = defaults ? defaults->integerForKey("ODSaveVPBPixelRatio") : 0;
  static constexpr UInt32 kRatios[5][2] = {{1, 1}, {2133, 1940}, {6399, 7760}, {2103, 2300}, {6309, 9200}};
  const auto& r = kRatios[choice >= 1 && choice <= 4 ? choice : 0];
  vpbPut16(*buffer, r[0]);
  vpbPut16(*buffer, r[1]);
}

// Brings a row to four bytes per pixel: 0, red, green, blue. Samples of 16 bits are reduced to
// their second byte. Pixels of 64 bits start with red, while those of 32 bits have one byte before
// it.
void expandRowToXRGB(CGContextRef image, SInt64 y, SInt64 width, const RGBColor* palette, UInt8* out) {
  const auto* row = static_cast<const UInt8*>(CGBitmapContextGetData(image)) + y * SInt64(CGBitmapContextGetBytesPerRow(image));
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(image));
  const bool indexed = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(image)) == kCGColorSpaceModelIndexed;
  for (SInt64 x = 0; x < width; ++x, out += 4) {
    out[0] = 0;
    switch (bits) {
      case 8:
        if (indexed && palette) {
          // Palette components have 16 bits; the upper byte is kept.
          const RGBColor& c = palette[row[x]];
          out[1] = UInt8(c.red >> 8), out[2] = UInt8(c.green >> 8), out[3] = UInt8(c.blue >> 8);
        } else {
          out[1] = out[2] = out[3] = row[x];
        }
        break;
      case 16: out[1] = out[2] = out[3] = row[2 * x + 1]; break;
      case 64: out[1] = row[8 * x + 1], out[2] = row[8 * x + 3], out[3] = row[8 * x + 5]; break;
      default: std::memcpy(out + 1, row + 4 * x + 1, 3); break;
    }
  }
}

// The whole file is built in memory, so a cancel during the conversion returns before anything is
// written.
bool writeVPBImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  // 65,528 is the largest multiple of 8 that fits in 16 bits, so the padded width still fits its
  // field.
  if (!args.image || width < 1 || height < 1 || width > 65528 || height > 65535) return false;
  if (SInt64(CGBitmapContextGetWidth(args.image)) < width || SInt64(CGBitmapContextGetHeight(args.image)) < height)
    return false;
  const SInt64 padded = (width + 7) / 8 * 8;
  const SInt64 bits = SInt64(CGBitmapContextGetBitsPerPixel(args.image));
  const bool stencil = bits <= 8 && ODQIsBitmapContextGray(args.image);
  // A grey image of up to 8 bits is a stencil and its alpha is ignored; otherwise an alpha makes
  // the file a cutout with two pictures.
  const bool cutout = !stencil && args.alpha != nullptr;
  const char* kind = stencil ? "Stencil" : cutout ? "Cutout" : "Picture";
  // This is only a note; the save goes on with padded rows and converted pixels.
  if (args.context && (width % 8 != 0 || bits != (stencil ? 8 : 32)))
    showNumberedNote(*args.context, kVPBWidthNote, args.document ? args.document->displayName() : args.fileName,
                     SInt16(args.alertKind));
  // Two bytes per pixel, rounded up to whole blocks of 1,024: 720 × 486 needs 699,840 bytes and
  // takes 700,416.
  const SInt64 dataSize = (2 * padded * height + 1023) / 1024 * 1024;
  if (dataSize > SInt64(0x7FFFFFFF) / 2) return false;

  const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
  const T_IPTCRecS* iptc = rec ? rec->IPTCPtr : nullptr;
  std::vector<UInt8> file;
  file.reserve(std::size_t(kVPBHeaderBytes + dataSize * (cutout ? 2 : 1)));
  const auto text = [&](UInt8 type, const std::string& s) {
    // Cut before the cast, since a length of 300 would otherwise wrap to 44 and lose most of the
    // text.
    writeVPBRecord(&file, type, 0, UInt8(std::min<std::size_t>(s.size(), 255)), s.data());
  };
  text(3, kind);
  text(2, iptcText(iptc, &T_IPTCRecS::headline));
  UInt8 total[4] = {UInt8((dataSize + 1024) >> 24), UInt8((dataSize + 1024) >> 16), UInt8((dataSize + 1024) >> 8),
                    UInt8(dataSize + 1024)};
  writeVPBRecord(&file, 4, 0, 4, total);
  std::vector<UInt8> entries;
  for (int e = 0; e < (cutout ? 2 : 1); ++e) {
    vpbPut16(entries, e == 0 ? 16 : 17);
    vpbPut16(entries, 0);
    vpbPut16(entries, UInt32(padded));
    vpbPut16(entries, UInt32(height));
    writeVPBPixelRatio(args.context, &entries);
    // Counted from byte 1,024, an offset of 1,024 puts the first picture at byte 2,048, and the
    // second follows dataSize bytes later.
    vpbPut32(entries, UInt32(e == 0 ? kVPBDataBase : dataSize + kVPBDataBase));
    vpbPut32(entries, UInt32(dataSize));
  }
  writeVPBRecord(&file, 16, 0, UInt8(entries.size()), entries.data());
  text(151, iptcText(iptc, &T_IPTCRecS::captionWriter));
  const UInt8 hundred[2] = {0, 100};
  writeVPBRecord(&file, 153, 0, 2, hundred);
  text(10, iptcText(iptc, &T_IPTCRecS::byLine));
  text(11, iptcText(iptc, &T_IPTCRecS::byLineTitle));
  const UInt8 zero[4] = {0, 0, 0, 0};
  // Zero points at byte 1,024, where the caption's length and text are stored below.
  writeVPBRecord(&file, 13, 0, 4, zero);
  // The reader takes the filling for records of type 255 with 255 bytes of data and skips them 258
  // bytes at a time until it is past byte 1,023.
  file.resize(std::size_t(kVPBHeaderBytes), 255);
  std::string caption = iptcText(iptc, &T_IPTCRecS::caption);
  // With its two length bytes, a caption of 1,022 bytes ends exactly at byte 2,048, where the
  // pixels begin.
  caption.resize(std::min<std::size_t>(caption.size(), 1022));
  file[1024] = UInt8(caption.size() >> 8), file[1025] = UInt8(caption.size());
  std::memcpy(file.data() + 1026, caption.data(), caption.size());

  // A converted row holds the padded width whatever the width is (wider than 5,120
  // pixels too); its padding repeats the row's last pixel.
  std::vector<UInt8> row(std::size_t(4 * padded));
  const RGBColor* palette = rec ? rec->Palette : nullptr;
  for (SInt64 y = 0; y < height; ++y) {
    expandRowToXRGB(args.image, y, width, palette, row.data());
    // Repeating the last pixel also keeps a foreign colour out of the chroma it shares with its
    // neighbour when the width is odd.
    for (SInt64 x = width; x < padded; ++x) std::memcpy(row.data() + 4 * x, row.data() + 4 * (width - 1), 4);
    for (SInt64 x = 0; x < padded; x += 2) {
      UInt8 g[4];
      packVPBPair(row.data() + 4 * x, row.data() + 4 * x + 4, stencil, g);
      file.insert(file.end(), g, g + 4);
    }
    UInt8 stop = 0;
    if (args.progress) reportProgressStoreCancelByte(args.progress, SInt32((y + 1) * (cutout ? 50 : 100) / height), &stop);
    if (stop) return false;
  }
  if (cutout) {
    // Fills the first picture up to its full block size, because the second entry's offset counts
    // on it.
    file.resize(std::size_t(kVPBHeaderBytes + dataSize), 16);
    const SInt64 alphaBits = SInt64(CGBitmapContextGetBitsPerPixel(args.alpha));
    const auto* alpha = static_cast<const UInt8*>(CGBitmapContextGetData(args.alpha));
    const SInt64 alphaRowBytes = SInt64(CGBitmapContextGetBytesPerRow(args.alpha));
    const SInt64 step = alphaBits == 16 ? 2 : 1;
    // An alpha of another depth, or one smaller than the picture, does not stop the save: the mask
    // becomes fully opaque.
    const bool usable = alpha && (alphaBits == 8 || alphaBits == 16) &&
                        SInt64(CGBitmapContextGetWidth(args.alpha)) >= width &&
                        SInt64(CGBitmapContextGetHeight(args.alpha)) >= height;
    for (SInt64 y = 0; y < height; ++y)
      for (SInt64 x = 0; x < padded; x += 2) {
        // Neutral chroma makes the mask a grey picture, which the reader's stencil pass turns back
        // into one value per pixel.
        UInt8 g[4] = {128, 0, 128, 0};
        for (int k = 0; k < 2; ++k) {
          // The padding columns repeat the row's last alpha value, as the colours do.
          const SInt64 cx = std::min(x + k, width - 1);
          // The save road's alpha is inverted (255 transparent).
          const UInt32 a = usable ? 255u - alpha[y * alphaRowBytes + cx * step + step - 1] : 255u;
          // Opaque (stored 0) becomes 235 and transparent (stored 255) becomes 16; a stored 128
          // gives 16 + 127 * 219 / 255 = 125.
          g[1 + 2 * k] = UInt8(16 + a * 219 / 255);
        }
        file.insert(file.end(), g, g + 4);
      }
  }
  // Brings the last picture to its full block size too, matching the sizes given in the entries.
  file.resize(std::size_t(kVPBHeaderBytes + dataSize * (cutout ? 2 : 1)), 16);
  return codecWriteFile(args, FOUR_CHAR_CODE("VPB "), file.data(), SInt64(file.size()));
}

}  // namespace od
