/*
 * Reads and writes Softimage PIC pictures and reads RLA pictures. Both readers check the header,
 * start a 32-bit world, and scatter each row's channels into four-byte pixels with alpha in byte 0
 * and red, green and blue in bytes 1 to 3. They then set the format, add header text to the
 * comment and commit the world to the current layer. Data that ends early is reported, but the
 * rows already decoded are kept. The writer turns each source row into the same pixel layout,
 * packs colour and alpha as separate packets in memory, and hands over the finished file in one
 * call.
 */
#include "Backend/Formats/Minor/Softimage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

constexpr UInt32 kPICMagic = 0x5380F634;
// The packet descriptors start here. The writer's fields must add up to the same: magic 4, float
// 4, comment 80, "PICT" 4, sides 4, float 4 and two 16-bit values 4.
constexpr SInt64 kPICHeader = 104;

UInt32 be32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
UInt32 be16(const UInt8* p) { return UInt32(p[0]) << 8 | p[1]; }
// The cast through SInt16 restores the sign, so 0xFFFE is -2. The RLA window edges and channel
// counts are read this way.
SInt32 sbe16(const UInt8* p) { return SInt16(UInt16(be16(p))); }

// Just the first `channels` entries of offsets are valid. Mask 0x90 gives offsets {1, 0} and two
// channels.
struct PICPacket {
  int type = 0;
  int offsets[4] = {};  // pixel byte offsets of the packet's channels in order
  int channels = 0;
};

// A text field of the data: up to max bytes, ending at the first 0 (or 0xFF when asked).
std::string fixedText(const UInt8* p, SInt64 max, bool endAtFF) {
  std::string s;
  // The caller must make sure that max bytes exist at p; both readers check the length of their
  // header first.
  for (SInt64 i = 0; i < max && p[i] != 0 && !(endAtFF && p[i] == 0xFF); ++i) s.push_back(char(p[i]));
  return s;
}

// One packet of one row. False when the data ended first.
bool readPICPacketRow(const UInt8* b, SInt64 length, SInt64* at, const PICPacket& p, UInt8* row, SInt64 width) {
  const SInt64 n = p.channels;
  const auto put = [&](SInt64 x, const UInt8* px) {
    // Writes this packet's channels and leaves the others alone, so a colour packet and an alpha
    // packet can fill the same row one after the other.
    for (SInt64 c = 0; c < n; ++c) row[4 * x + p.offsets[c]] = px[c];
  };
  // Any type but 2 is read as plain pixels, and the row must be there in full before one is
  // written.
  if (p.type != 2) {
    if (length - *at < width * n) return false;
    for (SInt64 x = 0; x < width; ++x) put(x, b + *at + x * n);
    *at += width * n;
    return true;
  }
  for (SInt64 x = 0; x < width;) {
    if (*at >= length) return false;
    const int c = b[(*at)++];
    // Bytes 0 to 127 announce c + 1 separate pixels; 129 to 255 repeat one pixel c - 127 times, so
    // 129 means 2 and 255 means 128. The value 128 puts the count into the next two bytes.
    if (c < 128) {
      const SInt64 take = std::min<SInt64>(c + 1, width - x);
      if (length - *at < take * n) return false;
      for (SInt64 i = 0; i < take; ++i, ++x) put(x, b + *at + i * n);
      *at += take * n;
    } else {
      SInt64 count = c - 127;
      if (c == 128) {
        if (length - *at < 2) return false;
        const UInt32 v = be16(b + *at);
        *at += 2;
        if (v & 0x8000) return true;  // a count with its top bit set ends the row
        count = v;
      }
      if (length - *at < n) return false;
      // The run is cut at the row's end, while its single stored pixel is consumed whatever the
      // count.
      for (SInt64 i = 0, last = std::min(count, width - x); i < last; ++i, ++x) put(x, b + *at);
      *at += n;
    }
  }
  return true;
}

}  // namespace

bool readSoftimagePICImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < kPICHeader + 4) return false;
  if (be32(b) != kPICMagic || std::memcmp(b + 88, "PICT", 4) != 0) return false;
  const SInt64 width = be16(b + 92), height = be16(b + 94);
  if (width < 1 || height < 1) return false;
  PICPacket packets[4];
  int count = 0;
  bool alpha = false;
  SInt64 at = kPICHeader;
  for (bool chained = true; chained && count < 4;) {
    if (args.length - at < 4) return false;
    // A nonzero first byte says that another descriptor follows. The limit of four matches the
    // packets array and ends a chain that does not end itself.
    chained = b[at] != 0;
    PICPacket& p = packets[count++];
    p.type = b[at + 2];
    const int mask = b[at + 3];
    // Mask bits from 0x80 down stand for red, green, blue and alpha, and the offsets place them in
    // bytes 1, 2, 3 and 0 of the world's pixel.
    static constexpr int kBits[4] = {0x80, 0x40, 0x20, 0x10}, kOffsets[4] = {1, 2, 3, 0};
    for (int c = 0; c < 4; ++c)
      if (mask & kBits[c]) p.offsets[p.channels++] = kOffsets[c];
    if (mask & 0x10) alpha = true;
    at += 4;
  }
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    bool whole = true;
    // A row's packets are stored back to back, so at runs on through all of them and the order of
    // the descriptors must be kept.
    for (int i = 0; i < count && whole; ++i) whole = readPICPacketRow(b, args.length, &at, packets[i], row, width);
    if (!whole) {
      // Rows that arrived stay; the rest stay black.
      reportIncompleteImageData(args.fileName);
      break;
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  codecSetFormat(args.document, "SOFTIMAGE", FOUR_CHAR_CODE("SOFT"));
  const std::string comment = fixedText(b + 8, 80, false);
  if (!comment.empty()) appendStringToComment(comment, true, &rec->KommentarPtr, false);
  commitODGWorldToCurrentLayer(args.document, alpha, false);
  stopLoadTiming(args.document);
  return true;
}

// Writes four bytes a pixel, so out must hold 4 * width bytes. Indexed sources go through the
// palette, 16-bit ones are split into 5-5-5, and the rest are copied as they are, including byte
// 0.
void expandRowToRGB32(const RetroSource& s, SInt64 y, UInt8* out) {
  const UInt8* row = s.pixels + y * s.rowBytes;
  for (SInt64 x = 0; x < s.width; ++x, out += 4) {
    out[0] = 0;
    if (s.bits <= 8 || !s.indices.empty()) {
      const RGBColor& c = s.palette[s.index(row, x)];
      out[1] = UInt8(c.red >> 8), out[2] = UInt8(c.green >> 8), out[3] = UInt8(c.blue >> 8);
    } else if (s.bits == 16) {
      const UInt32 v = UInt32(row[2 * x]) << 8 | row[2 * x + 1];
      // Repeating the top bits in the low ones stretches 5 bits over the full range: 31 becomes
      // 255 and 16 becomes 132, where a plain shift would stop at 248.
      const auto eight = [](UInt32 c) { return UInt8(c << 3 | c >> 2); };
      out[1] = eight((v >> 10) & 31), out[2] = eight((v >> 5) & 31), out[3] = eight(v & 31);
    } else {
      std::memcpy(out, row + 4 * x, 4);
    }
  }
}

// Appends one packet of a row in the type 2 coding that readPICPacketRow describes. Pixels are
// compared on this packet's channels alone, so a change in alpha does not break a run of equal
// colour.
void encodePICPacketRow(const UInt8* px, SInt64 n, SInt64 stride, SInt64 first, SInt64 channels,
                        std::vector<UInt8>* out) {
  const auto same = [&](SInt64 a, SInt64 b) {
    return std::memcmp(px + a * stride + first, px + b * stride + first, std::size_t(channels)) == 0;
  };
  const auto pixel = [&](SInt64 x) {
    out->insert(out->end(), px + x * stride + first, px + x * stride + first + channels);
  };
  for (SInt64 x = 0; x < n;) {
    SInt64 run = 1;
    while (x + run < n && run < 65535 && same(x, x + run)) ++run;
    if (run >= 2) {
      // Runs of 2 to 127 take one count byte, 129 to 254. A run of 300 is written as 128, 1, 44,
      // since 1 * 256 + 44 is 300.
      if (run <= 127) {
        out->push_back(UInt8(run + 127));
      } else {
        out->push_back(128);
        out->push_back(UInt8(run >> 8));
        out->push_back(UInt8(run));
      }
      pixel(x);
      x += run;
      continue;
    }
    // A literal up to the first pixel that equals its successor, at most 128 pixels.
    SInt64 len = 1;
    while (x + len < n && len < 128 && !(x + len + 1 < n && same(x + len, x + len + 1))) ++len;
    // For the pixels A B C C the literal stops after B and is written as 1, A, B; the next round
    // writes C C as a run with count byte 129.
    out->push_back(UInt8(len - 1));
    for (SInt64 i = 0; i < len; ++i) pixel(x + i);
    x += len;
  }
}

bool writeSoftimagePICImage(const CodecWriteArgs& args) {
  RetroSource src;
  // The header stores each side in 16 bits, hence the limit.
  if (!retroOpenSource(args, &src) || args.width > 65535 || args.height > 65535) return false;
  // The alpha is the document's alpha context as the save road hands it over: 8 or 16
  // bits, inverted (255 transparent). The image context's first byte is no alpha.
  const MinorWriterAlpha alpha = minorWriterAlpha(args, args.width, args.height);
  std::vector<UInt8> f;
  putBE32(f, kPICMagic);
  putBE32(f, std::bit_cast<UInt32>(2.65f));
  std::string comment;
  if (args.document) {
    const void* c = args.document->bildPtr()->KommentarPtr;
    if (c) comment.assign(static_cast<const char*>(c), std::size_t(getSizedBlockSize(c)));
  }
  if (comment.empty()) comment = "Created with Ordalith on MacOS (TM)";
  // Pads a short comment with zeros and cuts a long one, which keeps "PICT" at byte 88, where the
  // reader looks for it.
  comment.resize(80, '\0');
  f.insert(f.end(), comment.begin(), comment.end());
  f.insert(f.end(), {'P', 'I', 'C', 'T'});
  putBE16(f, UInt32(args.width));
  putBE16(f, UInt32(args.height));
  putBE32(f, std::bit_cast<UInt32>(1.0f));
  putBE16(f, 3);
  putBE16(f, 0);
  // The first byte is 1 when the alpha descriptor follows. The masks match the two packets encoded
  // for each row below, colour first.
  f.insert(f.end(), {UInt8(alpha ? 1 : 0), 8, 2, 0xE0});
  if (alpha) f.insert(f.end(), {0, 8, 2, 0x10});
  std::vector<UInt8> row(std::size_t(args.width) * 4);
  for (SInt64 y = 0; y < args.height; ++y) {
    expandRowToRGB32(src, y, row.data());
    encodePICPacketRow(row.data(), args.width, 4, 1, 3, &f);
    if (alpha) {
      // Overwrites byte 0, which the colour packet above has skipped by starting at byte 1.
      for (SInt64 x = 0; x < args.width; ++x) row[std::size_t(4 * x)] = alpha.opacity(x, y);
      encodePICPacketRow(row.data(), args.width, 4, 0, 1, &f);
    }
    // The output is still in memory here, so a stopped save returns before codecWriteFile is
    // called.
    if (retroWriteCancelled(args, y, args.height)) return false;
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("SOFT"), f.data(), SInt64(f.size()));
}

namespace {

// The table of scanline offsets, four bytes a row, follows the header directly.
constexpr SInt64 kRLAHeader = 740;

// One channel of a scanline into byte `offset` of every pixel; false when the data
// does not hold it.
bool readRLAChannel(const UInt8* b, SInt64 length, SInt64* at, UInt8* row, SInt64 width, int offset) {
  if (length - *at < 2) return false;
  const SInt64 count = be16(b + *at);
  *at += 2;
  // The stored byte count bounds the decoding. at moves by the full count even if the row fills
  // earlier, so the next channel starts at its own length field.
  if (length - *at < count) return false;
  const UInt8* p = b + *at;
  const UInt8* end = p + count;
  *at += count;
  for (SInt64 x = 0; x < width && p < end;) {
    // Read as signed: 0xFD is -3 and copies three bytes, while 4 repeats the next byte five times.
    // This is the reverse of the PIC coding above, where small values announce separate pixels.
    const int c = SInt8(*p++);
    if (c < 0) {
      for (int i = 0; i < -c && p < end && x < width; ++i) row[4 * x++ + offset] = *p++;
    } else {
      if (p >= end) break;
      const UInt8 v = *p++;
      for (int i = 0; i <= c && x < width; ++i) row[4 * x++ + offset] = v;
    }
  }
  return true;
}

}  // namespace

bool readRLAImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < kRLAHeader || getUpperCaseExtension(args.fileName) != "RLA") return false;
  // No signature is tested, so the extension, the "rgb" text and a colour channel count of 3
  // together identify the file.
  if (fixedText(b + 580, 32, true) != "rgb" || sbe16(b + 20) != 3) return false;
  const SInt64 mattes = std::max(0, sbe16(b + 22));
  const SInt64 width = std::abs(sbe16(b + 10) - sbe16(b + 8));
  const SInt64 height = std::abs(sbe16(b + 12) - sbe16(b + 14));
  if (width < 1 || height < 1) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  const SInt64 channels = 3 + mattes;
  bool whole = true;
  for (SInt64 i = 0; i < height && whole; ++i) {
    const SInt64 entry = kRLAHeader + 4 * i;
    if (args.length - entry < 4) {
      whole = false;
      break;
    }
    SInt64 at = be32(b + entry);
    // Scanline 0 is the bottom row: with a height of 10 it goes to world row 9.
    UInt8* row = world->pixels + (height - 1 - i) * world->rowBytes;
    for (SInt64 c = 0; c < channels && whole; ++c)
      whole = at >= kRLAHeader && readRLAChannel(b, args.length, &at, row, width, c < 3 ? int(c + 1) : 0);
    if (codecRowCancelled(args, i + 1, height)) return false;
  }
  if (!whole) reportIncompleteImageData(args.fileName);
  static constexpr struct {
    const char* key;
    SInt64 at, size;
  } kTexts[] = {{"TITLE", 144, 128}, {"DESCRIPTION", 272, 128}, {"SOFTWARE", 400, 64},
                {"OWNER", 496, 32},  {"DATE", 528, 20},         {"TIME", 614, 12}};
  for (const auto& t : kTexts) {
    // The fixed positions lie inside the header whose length was checked on entry, and empty
    // fields add no key.
    const std::string text = fixedText(b + t.at, t.size, true);
    if (!text.empty()) setCommentKeyValue(&rec->KommentarPtr, t.key, text);
  }
  codecSetFormat(args.document, "RLA", FOUR_CHAR_CODE("RLA "));
  // Byte 0 is committed as alpha when the file has at least one matte.
  commitODGWorldToCurrentLayer(args.document, mattes > 0, false);
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
