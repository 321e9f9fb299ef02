#include "Backend/Formats/Minor/Unix/SGICodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

namespace {

constexpr SInt64 kSGIHeaderBytes = 512;
constexpr UInt32 kSGIMagic = 474;

SInt32 sgiSigned16(const UInt8* p) { return SInt16(UInt16(minorBE16(p))); }

void sgiPutBE16(UInt8* p, UInt32 v) { p[0] = UInt8(v >> 8), p[1] = UInt8(v); }
void sgiPutBE32(UInt8* p, UInt32 v) { sgiPutBE16(p, v >> 16), sgiPutBE16(p + 2, v & 0xFFFF); }

struct SGIContextRelease {
  void operator()(CGContextRef c) const { CGContextRelease(c); }
};
using SGIContext = std::unique_ptr<std::remove_pointer_t<CGContextRef>, SGIContextRelease>;

enum class SGIRow { whole, ranOut, crosses, endless, unended };

/// Decodes one run-length row of a channel, each pixel's sample handed to put (its x and
/// the offset of its bpc bytes), the pixels that arrived kept; zero counts are stepped over and the row ends
/// when it holds width pixels. ranOut when the data ended first; crosses when a run
/// crosses the end of the row; endless when the row's elements go past what any row of
/// that width needs (a stream of zero counts); unended when a run follows the full row,
/// within the bytes the length table gives it (rowEnd), where its end code (a count of 0)
/// belongs.
template <typename Put>
SGIRow decodeRunRow(const UInt8* b, SInt64 length, SInt64 at, SInt64 rowEnd, SInt64 bpc, SInt64 width, Put put) {
  // A row needs at most two elements a pixel (literals of one) and its end: beyond that
  // the stream is not a row, however many zero counts it steps over.
  SInt64 elements = 2 * width + 2;
  for (SInt64 x = 0; x < width;) {
    if (--elements < 0) return SGIRow::endless;
    if (at + bpc > length) return SGIRow::ranOut;
    const UInt8 code = b[at + bpc - 1];
    at += bpc;
    const SInt64 count = code & 0x7F;
    if (count == 0) continue;
    const bool crosses = count > width - x;
    if (code & 0x80) {
      if (at + count * bpc > length) {
        for (; at + bpc <= length && x < width; at += bpc) put(x++, at);
        return crosses ? SGIRow::crosses : SGIRow::ranOut;
      }
      for (SInt64 i = 0; i < count && x < width; ++i, at += bpc) put(x++, at);
    } else {
      if (at + bpc > length) return SGIRow::ranOut;
      const SInt64 value = at;
      at += bpc;
      for (const SInt64 end = std::min(width, x + count); x < end;) put(x++, value);
    }
    if (crosses) return SGIRow::crosses;
  }
  if (at + bpc <= std::min(length, rowEnd) && (b[at + bpc - 1] & 0x7F) != 0) return SGIRow::unended;
  return SGIRow::whole;
}

}  // namespace

void encodeSGIRow(const UInt8* row, SInt64 width, std::vector<UInt8>* out) {
  SInt64 p = 0;
  while (p < width) {
    if (p + 1 < width) {
      SInt64 run = 1;
      while (run < 127 && p + run < width && row[p + run] == row[p]) ++run;
      if (run >= 2) {
        out->push_back(UInt8(run));
        out->push_back(row[p]);
        p += run;
        continue;
      }
    }
    // Literals up to the next pair of equal bytes, which starts a run.
    SInt64 count = 1;
    if (p + 2 < width) {
      SInt64 q = p + 1;
      while (q < width - 1 && q - p < 127 && row[q] != row[q + 1]) ++q;
      count = q - p;
    }
    out->push_back(UInt8(0x80 | count));
    out->insert(out->end(), row + p, row + p + count);
    p += count;
  }
  out->push_back(0);
}

bool readSGIImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !b || length < kSGIHeaderBytes) return false;
  if (minorBE16(b) != kSGIMagic && minorExtension(args) != "RGB") return false;
  const SInt64 storage = b[2], bpc = b[3], dimension = minorBE16(b + 4);
  const SInt64 width = sgiSigned16(b + 6), height = sgiSigned16(b + 8), depth = sgiSigned16(b + 10);
  if (storage > 1 || (bpc != 1 && bpc != 2) || (dimension != 2 && dimension != 3) || width <= 0 || height <= 0)
    return false;
  // A channel count in the thousands is no picture's: the header is damaged (a grey
  // picture's count is read too, though its rows are one channel's).
  if (minorBE16(b + 10) > 4096) {
    refuseDamagedFile(args.context, args.fileName, "its header's channel count is not a picture's", args.alertKind);
    return false;
  }
  const SInt64 channels = dimension == 2 ? 1 : depth;
  if (channels < 1) return false;
  // The samples' range: a smallest above the largest is a damaged header.
  if (minorBE32(b + 12) > minorBE32(b + 16)) {
    refuseDamagedFile(args.context, args.fileName, "its header's smallest sample is above its largest", args.alertKind);
    return false;
  }
  // A largest sample no sample of one or two bytes holds.
  if (minorBE32(b + 16) > 65535) {
    refuseDamagedFile(args.context, args.fileName, "its header's largest sample is above 65,535", args.alertKind);
    return false;
  }
  const bool grey = channels == 1, alpha = channels > 3;
  const SInt64 used = std::min<SInt64>(channels, 4);
  // Two bytes a channel keep their 16 bits: grey in a 16-bit world (high byte first),
  // colour in a 64-bit one (each component low byte first, the alpha as the fourth).
  const bool wide = bpc == 2 && (channels == 1 || channels >= 3);
  const SInt64 bits = wide ? (grey ? 16 : 64) : grey ? 8 : 32;
  // Raw planes hold a sample in bpc bytes; a run of two bytes makes at most 127 samples.
  const SInt64 data = length - kSGIHeaderBytes;
  const SInt64 samples = storage == 1 ? data / 2 * 127 + 127 : data / bpc;
  if (!minorDataCanFill(args, width, height, bits, samples / channels)) return false;
  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  if (grey && !wide) fillGrayPalette(args.document->bildPtr()->Palette, 8, false);

  bool whole = true;
  const char* damage = nullptr;
  const SInt64 step = wide ? (grey ? 2 : 8) : grey ? 1 : 4;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + (height - 1 - y) * world->rowBytes;
    for (SInt64 c = 0; c < used; ++c) {
      UInt8* dest = row + (wide ? 2 * c : grey ? 0 : c == 3 ? 0 : c + 1);
      const auto put = [&](SInt64 x, SInt64 at) {
        UInt8* sample = dest + step * x;
        if (!wide) {
          sample[0] = b[at];
        } else if (grey) {
          sample[0] = b[at], sample[1] = b[at + 1];
        } else {
          sample[0] = b[at + 1], sample[1] = b[at];
        }
      };
      const SInt64 index = c * height + y;
      if (storage == 1) {
        const SInt64 entry = kSGIHeaderBytes + 4 * index;
        const SInt64 start = entry + 4 <= length ? SInt64(minorBE32(b + entry)) : length;
        // A row whose start lies beyond the data ends the decoding: what came before stays.
        if (start >= length) {
          whole = false;
          y = height;
          break;
        }
        const SInt64 lengthEntry = kSGIHeaderBytes + 4 * (channels * height + index);
        const SInt64 rowEnd = lengthEntry + 4 <= length ? start + SInt64(minorBE32(b + lengthEntry)) : length;
        const SGIRow decoded = decodeRunRow(b, length, start, rowEnd, bpc, width, put);
        whole = whole && decoded == SGIRow::whole;
        if (!damage && decoded == SGIRow::crosses) damage = "a run crosses the end of its row";
        if (!damage && decoded == SGIRow::endless) damage = "a row's elements never fill it";
        if (!damage && decoded == SGIRow::unended) damage = "a row's runs go on past its pixels";
      } else {
        const SInt64 first = kSGIHeaderBytes + index * width * bpc;
        const SInt64 arrived = first >= length ? 0 : std::min(width, (length - first) / bpc);
        for (SInt64 x = 0; x < arrived; ++x) put(x, first + x * bpc);
        whole = whole && arrived == width;
      }
    }
    if (codecRowCancelled(args, std::min(y + 1, height), height)) return false;
  }
  if (wide && !alpha)
    finishMinorWorld(args, "SGI", FOUR_CHAR_CODE("SGI "));
  else
    finishMinorWorldWithAlpha(args, "SGI", FOUR_CHAR_CODE("SGI "), alpha);
  if (damage)
    reportDamagedImageData(args.context, args.fileName, damage, args.alertKind);
  else if (!whole)
    reportIncompleteImageData(args.fileName);
  return true;
}

bool writeSGIImage(const CodecWriteArgs& args) {
  const SInt64 width = args.width, height = args.height;
  // The header's sizes are signed 16-bit numbers.
  if (!args.image || width < 1 || height < 1 || width > 32767 || height > 32767) return false;
  SInt64 option = codecOptionInteger(args, "ODSaveOptionSGICompression", 4);
  if (option < 1 || option > 4) option = 4;
  const bool runs = option % 2 == 0;

  // The alpha the save road hands over is inverted (255 transparent), 8 or 16 bits.
  const MinorWriterAlpha alpha = option <= 2 ? MinorWriterAlpha{} : minorWriterAlpha(args, width, height);
  // A grey picture without alpha is written grey whatever the option (three equal
  // channels would be three times the file for nothing).
  const bool greyImage = ODQIsBitmapContextGray(args.image);
  const bool grey = option <= 2 || (greyImage && !alpha);
  const SInt64 channels = grey ? 1 : alpha ? 4 : 3;

  // The samples: the image's own rows (8-bit grey, or 32-bit unused byte, red, green,
  // blue), or a grey or 32-bit copy of an image of another kind.
  SGIContext copy;
  CGContextRef source = args.image;
  const bool wholeImage = SInt64(CGBitmapContextGetWidth(args.image)) >= width &&
                          SInt64(CGBitmapContextGetHeight(args.image)) >= height;
  const bool ownRows = wholeImage && (grey ? greyImage && CGBitmapContextGetBitsPerPixel(args.image) == 8
                                           : CGBitmapContextGetBitsPerPixel(args.image) == 32);
  if (!ownRows) {
    copy.reset(grey ? ODQCreateGrayBitmapContext(std::size_t(width), std::size_t(height), 8)
                    : ODQCreateXRGBBitmapContext(std::size_t(width), std::size_t(height)));
    if (!copy) return false;
    const CGRect whole = CGRectMake(0, 0, CGFloat(width), CGFloat(height));
    ODQCopyContextRect(args.image, copy.get(), nullptr, whole, whole);
    source = copy.get();
  }
  const UInt8* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(source));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(source));
  if (!pixels) return false;

  std::vector<UInt8> file(std::size_t(kSGIHeaderBytes), 0);
  sgiPutBE16(&file[0], kSGIMagic);
  file[2] = runs ? 1 : 0;
  file[3] = 1;
  // One channel is a two-dimensional picture: readers that take only the canonical
  // layouts (Pillow) refuse a grey file that says three dimensions.
  sgiPutBE16(&file[4], channels == 1 ? 2 : 3);
  sgiPutBE16(&file[6], UInt32(width));
  sgiPutBE16(&file[8], UInt32(height));
  sgiPutBE16(&file[10], UInt32(channels));
  sgiPutBE32(&file[16], 255);
  const std::string& name = args.targetName.empty() ? args.fileName : args.targetName;
  std::memcpy(&file[24], name.data(), std::min<std::size_t>(name.size(), 79));
  const SInt64 rowsInFile = channels * height;
  const std::size_t tables = file.size();
  if (runs) file.resize(tables + std::size_t(8 * rowsInFile), 0);
  // Room for the longest rows runs can make (a lone literal before each pair: 4 bytes
  // for 3 samples, and the row's end), so the file never grows by a copy of itself:
  // pages reserved and not written cost nothing.
  file.reserve(file.size() + std::size_t(rowsInFile * (runs ? width + width / 3 + 3 : width)));

  std::vector<UInt8> samples(static_cast<std::size_t>(width));
  for (SInt64 c = 0; c < channels; ++c)
    for (SInt64 k = 0; k < height; ++k) {
      const SInt64 y = height - 1 - k;  // the file's rows go from the bottom up
      const UInt8* row = pixels + y * rowBytes;
      if (grey) {
        std::memcpy(samples.data(), row, std::size_t(width));
      } else if (c < 3) {
        for (SInt64 x = 0; x < width; ++x) samples[std::size_t(x)] = row[4 * x + 1 + c];
      } else {
        for (SInt64 x = 0; x < width; ++x) samples[std::size_t(x)] = alpha.opacity(x, y);
      }
      if (runs) {
        const std::size_t start = file.size();
        encodeSGIRow(samples.data(), width, &file);
        const std::size_t entry = tables + std::size_t(4 * (c * height + k));
        sgiPutBE32(&file[entry], UInt32(start));
        sgiPutBE32(&file[entry + std::size_t(4 * rowsInFile)], UInt32(file.size() - start));
      } else {
        file.insert(file.end(), samples.begin(), samples.end());
      }
      if (args.progress) {
        UInt8 cancel = 0;
        reportProgressStoreCancelByte(args.progress, SInt32((c * height + k + 1) * 100 / rowsInFile), &cancel);
        if (cancel) return false;
      }
    }
  // Offsets are 32-bit: a file that would not fit them is not written.
  if (file.size() > 0xFFFFFFFFu) return false;
  return codecWriteFile(args, FOUR_CHAR_CODE("SGI "), file.data(), SInt64(file.size()));
}

}  // namespace od
