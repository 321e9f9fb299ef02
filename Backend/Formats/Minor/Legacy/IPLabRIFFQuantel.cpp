/*
 * Reads IPLab, Painter RIFF and Quantel QNT pictures. Each reader checks its header before it
 * starts a world, writes samples straight into that world's rows and then finishes it. IPLab
 * splits into a tagged and a Mac form that share the mapping of wide samples onto 16 bits. RIFF
 * decodes one channel at a time into its byte of the pixel, and the result is only differences
 * until the deltas are undone. Tagged IPLab and RIFF files that end early still give a picture,
 * with a message about the missing data.
 */
#include "Backend/Formats/Minor/Legacy/IPLabRIFFQuantel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

// ---- IPLab ----------------------------------------------------------------------------

constexpr SInt64 kIPLabTaggedFieldBytes = 28, kIPLabMacHeaderBytes = 14, kIPLabMacRowsAt = 2120;

/// Sample kinds of both forms.
enum class IPLabSample { unsigned8, signed16, unsigned16, signed32, float32 };

// The default covers signed32 and float32; a new kind of another size needs its own case, since
// this step also limits how many samples are read.
SInt64 iplabSampleBytes(IPLabSample kind) {
  switch (kind) {
    case IPLabSample::unsigned8: return 1;
    case IPLabSample::signed16:
    case IPLabSample::unsigned16: return 2;
    default: return 4;
  }
}

/// The sample at p in the file's byte order.
double iplabSampleAt(const UInt8* p, IPLabSample kind, bool little) {
  // Read before the kind is looked at, so p needs two readable bytes for any kind. The callers
  // here copy 8-bit samples themselves and do not come this way.
  const UInt32 v16 = little ? minorLE16(p) : minorBE16(p);
  switch (kind) {
    case IPLabSample::unsigned8: return p[0];
    // The cast through 16 bits brings the sign back: 0xFFFF becomes -1.
    case IPLabSample::signed16: return SInt16(UInt16(v16));
    case IPLabSample::unsigned16: return v16;
    case IPLabSample::signed32: return SInt32(little ? minorLE32(p) : minorBE32(p));
    case IPLabSample::float32: {
      const float f = std::bit_cast<float>(little ? minorLE32(p) : minorBE32(p));
      // Infinities and NaN count as 0; otherwise one of them would spoil the range that the other
      // samples are scaled by.
      return std::isfinite(f) ? double(f) : 0.0;
    }
  }
  return 0;
}

/// Where one sample goes in the world: the grey byte or sample, or component k of an
/// X, R, G, B or 64-bit RGB pixel.
void storeIPLabSample(ODGWorld* world, SInt64 x, SInt64 y, int component, UInt32 value) {
  // The world's depth chooses the layout. Grey 16-bit samples are stored high byte first, 64-bit
  // components low byte first; 32-bit pixels skip byte 0, and 64-bit pixels keep their last two
  // bytes untouched.
  UInt8* row = world->pixels + y * world->rowBytes;
  switch (world->bitsPerPixel) {
    case 8: row[x] = UInt8(value); break;
    case 16: row[2 * x] = UInt8(value >> 8), row[2 * x + 1] = UInt8(value); break;
    case 32: row[4 * x + 1 + component] = UInt8(value); break;
    default: row[8 * x + 2 * component] = UInt8(value), row[8 * x + 2 * component + 1] = UInt8(value >> 8); break;
  }
}

/// The smallest and largest of count samples from data; false when there are none.
bool iplabSampleRange(const UInt8* data, SInt64 count, IPLabSample kind, bool little, double* smallest,
                      double* largest) {
  // The first sample is read below without a further check, so an empty set has to leave here,
  // with the outputs unchanged.
  if (count <= 0) return false;
  const SInt64 step = iplabSampleBytes(kind);
  double lo = iplabSampleAt(data, kind, little), hi = lo;
  for (SInt64 i = 1; i < count; ++i) {
    const double v = iplabSampleAt(data + i * step, kind, little);
    lo = std::min(lo, v), hi = std::max(hi, v);
  }
  *smallest = lo, *largest = hi;
  return true;
}

/// Fills the world's planes (at most three stored) from count samples of data, the
/// others left as they are: bytes as they stand, other samples mapped from
/// smallest..largest onto the full range, rounded half away from zero.
void fillIPLabPlanes(ODGWorld* world, const UInt8* data, SInt64 count, SInt64 planes, IPLabSample kind, bool little) {
  const SInt64 w = world->width, h = world->height, step = iplabSampleBytes(kind);
  const bool bytes = kind == IPLabSample::unsigned8;
  const double full = bytes ? 255.0 : 65535.0;
  // The factor stays 1 when all samples are equal; each then maps to 0, and there is no division
  // by zero.
  double smallest = 0, largest = 0, factor = 1;
  // With samples from 100 to 355 the factor is 65535 / 255 = 257, so 100 becomes 0, 101 becomes
  // 257 and 355 becomes 65535.
  if (!bytes && iplabSampleRange(data, count, kind, little, &smallest, &largest) && largest != smallest)
    factor = full / (largest - smallest);
  for (SInt64 k = 0; k < std::min<SInt64>(planes, 3); ++k)
    for (SInt64 y = 0; y < h; ++y) {
      // Planes follow one another whole: for 4 x 3 pixels, row 2 of plane 1 starts at sample (3 +
      // 2) x 4 = 20.
      const SInt64 first = (k * h + y) * w;
      // The row the data ends in is filled as far as it goes: with 22 samples, the row starting at
      // 20 gets two.
      const SInt64 n = std::clamp<SInt64>(count - first, 0, w);
      // Later rows and planes start further on still, so nothing is left for them either.
      if (n == 0) return;
      const UInt8* p = data + first * step;
      for (SInt64 x = 0; x < n; ++x, p += step) {
        UInt32 v = p[0];
        if (!bytes) v = UInt32(std::clamp(std::round((iplabSampleAt(p, kind, little) - smallest) * factor), 0.0, full));
        storeIPLabSample(world, x, y, int(k), v);
      }
    }
}

bool finishIPLab(const CodecReadArgs& args) {
  finishMinorWorld(args, "IPLab", FOUR_CHAR_CODE("IPLI"));
  return true;
}

/// A new world of the size, white where no sample arrives (grey palette black first).
ODGWorld* startIPLabWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits) {
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return nullptr;
  // Set before any sample is stored, since the fill routines skip whatever the data does not
  // reach; with two planes the third component therefore stays at full value.
  std::memset(world->pixels, 0xFF, std::size_t(world->rowBytes * world->height));
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  return world;
}

bool readTaggedIPLab(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 n = args.length;
  // One letter is enough here because readIPLabImage has already compared all four.
  const bool little = b[0] == 'i';
  if (n < 8) return false;
  const auto u32 = [&](SInt64 at) { return little ? minorLE32(b + at) : minorBE32(b + at); };
  // The 32-bit length is widened before it is added, so a huge value puts the tag beyond the end
  // and the next test refuses it, instead of wrapping round.
  const SInt64 tagAt = 8 + SInt64(u32(4));
  // The length is tested first, so the comparison and the field reads below stay inside the file.
  if (n - tagAt < 4 + kIPLabTaggedFieldBytes || std::memcmp(b + tagAt, "data", 4) != 0) return false;
  const SInt64 fields = tagAt + 4;
  // Read as signed: a value with the top bit set turns negative and is refused below.
  const SInt64 width = SInt32(u32(fields + 4)), height = SInt32(u32(fields + 8)), planes = SInt32(u32(fields + 12));
  const UInt32 type = u32(fields + 24);
  // type indexes kKinds, so it must be 0 to 3 from here on.
  if (width < 1 || height < 1 || planes < 1 || type > 3) return false;
  static constexpr IPLabSample kKinds[4] = {IPLabSample::unsigned8, IPLabSample::signed16, IPLabSample::unsigned16,
                                            IPLabSample::signed32};
  const IPLabSample kind = kKinds[type];
  // One plane gives a grey world, several a colour one; samples wider than a byte double the
  // depth.
  const SInt64 bits = planes == 1 ? (type == 0 ? 8 : 16) : (type == 0 ? 32 : 64);
  ODGWorld* world = startIPLabWorld(args, width, height, bits);
  if (!world) return false;
  const SInt64 at = fields + kIPLabTaggedFieldBytes;
  // Every plane's samples count for the range, as far as the data holds them; planes
  // are at most 2^31 of a picture the budget allowed, so the product fits.
  const SInt64 wanted = planes * width * height, count = std::min(wanted, (n - at) / iplabSampleBytes(kind));
  fillIPLabPlanes(world, b + at, count, planes, kind, little);
  // Only the planes that are stored count: a file of five planes that ends after the third brings
  // no message.
  if (count < std::min<SInt64>(planes, 3) * width * height) reportIncompleteImageData(args.fileName);
  return finishIPLab(args);
}

bool readMacIPLab(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 n = args.length;
  if (n < kIPLabMacHeaderBytes) return false;
  // This form is big-endian throughout, with the type at byte 5, width at 6 and height at 10.
  const UInt8 type = b[5];
  const SInt64 width = SInt32(minorBE32(b + 6)), height = SInt32(minorBE32(b + 10));
  if (type > 6 || width < 1 || height < 1) return false;
  ODGWorld* world = startIPLabWorld(args, width, height, type == 0 ? 8 : 16);
  if (!world) return false;
  // Limited to the end of the file so that the pointer stays valid when the file stops before the
  // rows; available is then 0 and no sample is read.
  const UInt8* data = b + std::min(n, kIPLabMacRowsAt);
  const SInt64 available = std::max<SInt64>(0, n - kIPLabMacRowsAt);
  if (type == 0) {
    // Stops at the first row with no data; the last row reached may be copied in part.
    for (SInt64 y = 0; y < height && y * width < available; ++y) {
      std::memcpy(world->pixels + y * world->rowBytes, data + y * width,
                  std::size_t(std::min(width, available - y * width)));
      if (codecRowCancelled(args, y + 1, height)) return false;
    }
  } else if (type == 1 || type == 2 || type == 6) {
    // Signed samples scaled to the largest; negative ones go to black.
    const IPLabSample kind = type == 2 ? IPLabSample::signed32 : IPLabSample::signed16;
    const SInt64 step = iplabSampleBytes(kind), count = std::min(width * height, available / step);
    double largest = 0;
    // Starting from 0 means negative samples never set the scale.
    for (SInt64 i = 0; i < count; ++i) largest = std::max(largest, iplabSampleAt(data + i * step, kind, false));
    if (largest > 0)
      for (SInt64 i = 0; i < count; ++i) {
        const auto v = SInt64(iplabSampleAt(data + i * step, kind, false));
        // The product is taken in 64 bits, since a 32-bit sample times 65535 would not fit in 32.
        // With a largest value of 1000, 500 becomes 32767, and -5 is limited to 0.
        storeIPLabSample(world, i % width, i / width, 0,
                         UInt32(std::clamp<SInt64>(v * 65535 / SInt64(largest), 0, 65535)));
      }
  } else {
    // Types 3, 4 and 5: 16-bit and 32-bit signed and float samples, mapped from their
    // range as the tagged form maps them.
    const IPLabSample kind =
        type == 3 ? IPLabSample::signed16 : type == 4 ? IPLabSample::signed32 : IPLabSample::float32;
    fillIPLabPlanes(world, data, std::min(width * height, available / iplabSampleBytes(kind)), 1, kind, false);
  }
  return finishIPLab(args);
}

// ---- Painter RIFF ---------------------------------------------------------------------

constexpr SInt64 kRIFFHeaderBytes = 28, kRIFFMostSide = 2048, kRIFFRowRecordBytes = 4;
constexpr SInt32 kRIFFColourModeMessage = 2;

/// A reader of single bits, most significant first, over length bytes.
struct RIFFBits {
  const UInt8* data;
  SInt64 length;
  // Points to the caller's bit position, which lets one code start where the last one ended, even
  // within a byte.
  SInt64* cursor;
  bool next(UInt32* bit) {
    if (*cursor >= length * 8) return false;
    *bit = (data[*cursor >> 3] >> (7 - (*cursor & 7))) & 1;
    ++*cursor;
    return true;
  }
};

}  // namespace

bool readIPLabImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 4) return false;
  if (args.fileType != FOUR_CHAR_CODE("IPLI") && minorExtension(args) != "IPL") return false;
  // The comparison needs four bytes, which the length test above guarantees; each form then checks
  // its own longer header.
  const bool tagged = std::memcmp(args.bytes, "iiii", 4) == 0 || std::memcmp(args.bytes, "mmmm", 4) == 0;
  return tagged ? readTaggedIPLab(args) : readMacIPLab(args);
}

// Reads one value of a variable-length code. A 0 bit is the value 0; one to seven 1 bits closed by
// a 0 give that magnitude, followed by a sign bit; eight 1 bits announce a plain byte. False when
// the data ends inside a code, with value unchanged though the cursor may have moved.
bool readRIFFCode(const UInt8* data, SInt64 length, SInt64* bitCursor, UInt8* value) {
  RIFFBits bits{data, length, bitCursor};
  UInt32 bit = 0;
  int ones = 0;
  while (ones < 8) {
    if (!bits.next(&bit)) return false;
    if (bit == 0) break;
    ++ones;
  }
  if (ones == 0) {
    *value = 0;
    return true;
  }
  // No closing 0 follows eight ones: the next eight bits are the value, highest bit first.
  if (ones == 8) {
    UInt32 v = 0;
    for (int i = 0; i < 8; ++i) {
      if (!bits.next(&bit)) return false;
      v = v << 1 | bit;
    }
    *value = UInt8(v);
    return true;
  }
  if (!bits.next(&bit)) return false;
  *value = UInt8(bit ? 256 - ones : ones);
  return true;
}

// Returns how many values were stored. Fewer than count means the data ended, and the remaining
// places of out are not touched.
SInt64 decodeRIFFCodes(const UInt8* data, SInt64 length, UInt8* out, SInt64 count, SInt64 step) {
  SInt64 cursor = 0, i = 0;
  for (UInt8 v = 0; i < count && readRIFFCode(data, length, &cursor, &v); ++i) out[i * step] = v;
  return i;
}

// Packets of a kind byte and a count m: kind 0 copies m bytes, any other kind repeats the next
// byte m times. So 0, 2, 5, 6, 1, 3, 9 gives 5, 6, 9, 9, 9. Returns the values stored, at most
// count.
SInt64 decodeRIFFRuns(const UInt8* data, SInt64 length, UInt8* out, SInt64 count, SInt64 step) {
  SInt64 at = 0, i = 0;
  while (length - at >= 2 && i < count) {
    const UInt8 kind = data[at], m = data[at + 1];
    at += 2;
    if (kind == 0) {
      // Limited by the packet, by the bytes left and by the room in out.
      const SInt64 k = std::min({SInt64(m), length - at, count - i});
      for (SInt64 j = 0; j < k; ++j) out[(i + j) * step] = data[at + j];
      // Moves by the full m even when fewer bytes were there; at then lies beyond length and the
      // loop ends.
      at += m, i += k;
    } else {
      // A repeat packet whose value byte is missing ends the data.
      if (at >= length) break;
      const SInt64 k = std::min(SInt64(m), count - i);
      for (SInt64 j = 0; j < k; ++j) out[(i + j) * step] = data[at];
      at += 1, i += k;
    }
  }
  return i;
}

// Turns stored differences into pixels in place, first down the columns, then along the rows, with
// sums wrapping at 256. Stored rows 10, 1 and 2, 3 become 10, 1 and 12, 4, then 10, 11 and 12, 16.
// pixelStep keeps the other channels out of it.
void undoRIFFDeltas(UInt8* destination, SInt64 rowBytes, SInt64 width, SInt64 height, SInt64 pixelStep) {
  // Goes from the top down because the row above must already hold its sum.
  for (SInt64 y = 1; y < height; ++y) {
    UInt8* row = destination + y * rowBytes;
    const UInt8* above = row - rowBytes;
    for (SInt64 x = 0; x < width; ++x) row[x * pixelStep] = UInt8(row[x * pixelStep] + above[x * pixelStep]);
  }
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = destination + y * rowBytes;
    // Goes from left to right for the same reason: each pixel adds its finished neighbour.
    for (SInt64 x = 1; x < width; ++x) row[x * pixelStep] = UInt8(row[x * pixelStep] + row[(x - 1) * pixelStep]);
  }
}

bool checkRIFFColourMode(ODBContextManager* context, UInt32 mode, const std::string& fileName, int alertKind) {
  // Mode 0 is read as grey and 2 as three channels; any other is refused, with a message if there
  // is a context to report to.
  if (mode == 0 || mode == 2) return true;
  if (context) reportNumberedMessage(*context, kRIFFColourModeMessage, fileName, "", SInt16(alertKind));
  return false;
}

// Decodes one channel and returns whether its data was complete. A cancel also returns false, so
// the caller must look at *cancelled to tell the two apart.
bool decodeRIFFChannel(const CodecReadArgs& args, int channel, UInt8* destination, SInt64 rowBytes,
                       SInt32 progressStart, SInt32 progressEnd, const RIFFHeader& header, bool compressed,
                       SInt64 pixelStep, bool* cancelled) {
  const UInt8* b = args.bytes;
  const SInt64 n = args.length, w = header.width, h = header.height;
  SInt64 at = header.channelOffset[channel];
  bool whole = true;
  const auto cancelledAt = [&](SInt64 y) {
    // Progress start + (end - start) x (y + 1) / h, with the cancel byte.
    return codecRowCancelled(args, SInt64(progressStart) * h + SInt64(progressEnd - progressStart) * (y + 1), 100 * h);
  };
  for (SInt64 y = 0; y < h; ++y) {
    UInt8* row = destination + y * rowBytes;
    if (!compressed) {
      // Uncompressed channels: width bytes a row from the channel's offset.
      const SInt64 k = std::clamp<SInt64>(n - at, 0, w);
      for (SInt64 x = 0; x < k; ++x) row[x * pixelStep] = b[at + x];
      at += w;
      // A short row ends the channel but not the function: the deltas below are still undone for
      // what was read.
      if (k < w) {
        whole = false;
        break;
      }
    } else {
      // Each compressed row starts with four bytes: type, first pixel and a big-endian data
      // length.
      if (n - at < kRIFFRowRecordBytes) {
        whole = false;
        break;
      }
      const UInt8 type = b[at];
      const SInt64 length = minorBE16(b + at + 2);
      // The first pixel comes from the record itself, so the data only supplies the w - 1 pixels
      // after it.
      row[0] = b[at + 1];
      const UInt8* data = b + at + kRIFFRowRecordBytes;
      // held is what the file really has of this row, and the decoders never get more than that.
      const SInt64 held = std::min(length, n - at - kRIFFRowRecordBytes), rest = w - 1;
      SInt64 decoded = 0;
      if (type == 0) decoded = decodeRIFFCodes(data, held, row + pixelStep, rest, pixelStep);
      else if (type == 1) {
        decoded = std::min(rest, held);
        for (SInt64 x = 0; x < decoded; ++x) row[(x + 1) * pixelStep] = data[x];
      } else if (type == 2) decoded = decodeRIFFRuns(data, held, row + pixelStep, rest, pixelStep);
      else {
        // An unknown type ends the channel, and the rows after it are not looked for.
        whole = false;
        break;
      }
      // Too few pixels count as missing data only when the file cuts the record short, not when a
      // complete record simply holds less.
      if (decoded < rest && held < length) whole = false;
      // Rows of odd length are padded to an even one: 5 data bytes move on by 4 + 5 + 1 = 10.
      at += kRIFFRowRecordBytes + length + (length & 1);
    }
    if (cancelledAt(y)) {
      *cancelled = true;
      // Leaves before the deltas are undone, so the channel still holds differences and must not
      // be shown.
      return false;
    }
  }
  // Runs once after the last row, since the pass down the columns needs the rows above it in
  // place.
  undoRIFFDeltas(destination, rowBytes, w, h, pixelStep);
  return whole;
}

bool readRIFFImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kRIFFHeaderBytes) return false;
  const std::string ext = minorExtension(args);
  if (ext != "RIF" && ext != "RIFF" && args.fileType != FOUR_CHAR_CODE("RIFF")) return false;
  const UInt8* b = args.bytes;
  RIFFHeader header;
  header.version = minorBE32(b);
  header.height = minorBE16(b + 4), header.width = minorBE16(b + 6);
  header.flags = minorBE16(b + 8), header.colourMode = minorBE16(b + 10), header.greyLevels = minorBE16(b + 12);
  // Three offsets from byte 16 end at byte 28, the header length tested above.
  for (int k = 0; k < 3; ++k) header.channelOffset[k] = minorBE32(b + 16 + 4 * k);
  if (header.version != 0x00010000 && header.version != 0x00011000 && header.version != 0x00020000) return false;
  if (header.flags > 3 || header.width < 1 || header.width > kRIFFMostSide || header.height < 1 ||
      header.height > kRIFFMostSide)
    return false;
  // Asked last, so the message about the colour mode appears only for files whose other header
  // fields were accepted.
  if (!checkRIFFColourMode(args.context, header.colourMode, args.fileName, args.alertKind)) return false;

  const bool grey = header.colourMode == 0;
  ODGWorld* world = startMinorWorld(args, header.width, header.height, grey ? 8 : 32);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (grey) {
    // Entry 0 the lightest grey, down to black at n - 1; black beyond.
    const UInt32 levels = header.greyLevels;
    for (UInt32 i = 0; i < 256; ++i) {
      // With 4 levels the entries are 191, 127, 63 and 0. With 0 levels the condition is never
      // true, so nothing is divided by zero.
      const auto v = UInt8(i < levels ? (levels - 1 - i) * 255 / levels : 0);
      assignRGBColor8(&rec->Palette[i], v, v, v);
    }
  }
  // Bit 0 of the flags set means uncompressed channels.
  const bool compressed = (header.flags & 1) == 0;
  const int channels = grey ? 1 : 3;
  bool whole = true, cancelled = false;
  for (int k = 0; k < channels && !cancelled; ++k) {
    // Colour channels go to bytes 1, 2 and 3 of each pixel, which is why they are decoded with a
    // step of 4.
    UInt8* destination = world->pixels + (grey ? 0 : k + 1);
    // One incomplete channel does not stop the others; whole just remembers it for the message.
    whole &= decodeRIFFChannel(args, k, destination, world->rowBytes, SInt32(100 * k / channels),
                               SInt32(100 * (k + 1) / channels), header, compressed, grey ? 1 : 4, &cancelled);
  }
  // Tested before whole, because a cancelled channel also reports false and would otherwise bring
  // the message.
  if (cancelled) return false;
  if (!whole) reportIncompleteImageData(args.fileName);
  finishMinorWorld(args, "RIFF", FOUR_CHAR_CODE("RIFF"));
  return true;
}

// ---- Quantel QNT ----------------------------------------------------------------------

namespace {

// Two bytes per pixel: 720 x 2 = 1,440 a row and 1,440 x 576 = 829,440 in all.
constexpr SInt64 kQNTBytes = 829440, kQNTWidth = 720, kQNTHeight = 576, kQNTRowBytes = 1440;

/// One pixel of the frame's integer matrix, each component truncated and limited.
void qntPixel(UInt8* out, SInt32 y, SInt32 cb, SInt32 cr) {
  // The factors are in thousandths, so the sums stay in integers. y = 100, cb = 128, cr = 138
  // gives 113, 93 and 100.
  const SInt32 u = cb - 128, v = cr - 128;
  // The division comes before the clamp; sums below zero or above 255,000 end at 0 or 255.
  const auto limit = [](SInt32 x) { return UInt8(std::clamp(x / 1000, 0, 255)); };
  out[0] = 0;
  out[1] = limit(1000 * y + 1371 * v);
  out[2] = limit(1000 * y - 698 * v - 336 * u);
  out[3] = limit(1000 * y + 1732 * u);
}

}  // namespace

bool readQNTImage(const CodecReadArgs& args) {
  // The length must match exactly, so the loops below need no bounds checks.
  if (!args.document || !args.bytes || args.length != kQNTBytes || minorExtension(args) != "QNT") return false;
  ODGWorld* world = startMinorWorld(args, kQNTWidth, kQNTHeight, 32);
  if (!world) return false;
  for (SInt64 row = 0; row < kQNTHeight; ++row) {
    const UInt8* g = args.bytes + row * kQNTRowBytes;
    UInt8* out = world->pixels + row * world->rowBytes;
    // Six bytes make three pixels: bytes 0, 2 and 4 are their own y values, 1 and 5 are cb, and 3
    // is the cr they share. A row has 240 such groups.
    for (SInt64 i = 0; i < kQNTWidth / 3; ++i, g += 6, out += 12) {
      qntPixel(out, g[0], g[1], g[3]);
      // The middle pixel has no cb of its own and takes the mean of its two neighbours, rounded
      // down.
      qntPixel(out + 4, g[2], (g[1] + g[5]) / 2, g[3]);
      qntPixel(out + 8, g[4], g[5], g[3]);
    }
    if (codecRowCancelled(args, row, kQNTHeight)) {
      // The half-filled image is taken out of the document before the failure is returned.
      setCurrentImageContext(args.document, nullptr);
      return false;
    }
  }
  finishMinorWorld(args, "QNT", FOUR_CHAR_CODE("QNT "));
  return true;
}

}  // namespace od
