/*
 * Turns raw screen dumps held in memory into the document's picture, or into a film for
 * animations. Each reader checks the data's length and header first, then fills the palette, and
 * most regroup plane words into chunky pixels through convertPlanes and pass the rows to
 * retroCommitRows. readGFXImage instead creates the world itself and writes its rows directly.
 * readNeoChromeAnimation runs readNeoChromeImage for its background and then adds frames to that
 * same document, so the still picture must succeed first.
 */
#include "Backend/Formats/Retro/AtariScreens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/PathKinds.h"

namespace od {

namespace {

// All three resolutions fill exactly this much: 160 × 200 or 80 × 400 bytes.
constexpr SInt64 kScreenBytes = 32000;
struct Resolution {
  SInt64 width, height, bits, rowBytes;
};
// Indexed by the file's resolution code, so callers must bound it to 0 to 2. rowBytes holds for
// both the plane layout and the chunky one, since width × bits / 8 is the same in each.
constexpr Resolution kResolutions[3] = {{320, 200, 4, 160}, {640, 200, 2, 160}, {640, 400, 1, 80}};

/// Interleaved plane words: groups of planes words of 16 pixels each.
void convertPlanes(const UInt8* s, UInt8* d, SInt64 count, int planes) {
  // Bytes per group, in and out alike: 16 pixels of 4 bits take the 8 bytes that four plane words
  // took. That is why both buffers use the same offset g.
  const SInt64 group = 2 * planes;
  std::vector<UInt8> px(16);
  // Only whole groups are converted; a shorter tail leaves its destination bytes as they were.
  for (SInt64 g = 0; g + group <= count; g += group) {
    for (int x = 0; x < 16; ++x) {
      UInt8 v = 0;
      for (int p = 0; p < planes; ++p) {
        const UInt32 word = retroBE16(s + g + 2 * p);
        // The top bit is the leftmost pixel, and plane p supplies bit p of the index. With words
        // 0x8000, 0, 0x8000, 0, pixel 0 becomes 1 + 4 = 5.
        if (word & (0x8000 >> x)) v |= UInt8(1 << p);
      }
      px[std::size_t(x)] = v;
    }
    retroPackRow(px.data(), 16, planes == 8 ? 8 : planes, d + g);
  }
}

// Both buffers must hold kScreenBytes. A 1-bit screen has a single plane, which is already chunky,
// so it is copied unchanged.
void convertScreen(const UInt8* screen, UInt8* out, SInt64 bits) {
  if (bits == 4) convertLowResPlanes(screen, out, kScreenBytes);
  else if (bits == 2) convertMediumResPlanes(screen, out, kScreenBytes);
  else std::memcpy(out, screen, kScreenBytes);
}

}  // namespace

// Reads 32 bytes and uses three bits per channel, masking off the others. Multiplying by 0x1111
// repeats the 4-bit level across 16 bits: 0x0444 gives level 9 and so 0x9999 in each channel.
void readSTPalette(RGBColor* palette, const UInt8* words) {
  static const UInt16 kLevels[8] = {0, 2, 4, 6, 9, 11, 13, 15};
  for (int i = 0; i < 16; ++i) {
    const UInt8 hi = words[2 * i], lo = words[2 * i + 1];
    palette[i] = RGBColor{UInt16(kLevels[hi & 7] * 0x1111), UInt16(kLevels[(lo >> 4) & 7] * 0x1111),
                          UInt16(kLevels[lo & 7] * 0x1111)};
  }
}

void convertLowResPlanes(const UInt8* s, UInt8* d, SInt64 count) { convertPlanes(s, d, count, 4); }
void convertMediumResPlanes(const UInt8* s, UInt8* d, SInt64 count) { convertPlanes(s, d, count, 2); }
void convert8Planes(const UInt8* s, UInt8* d, SInt64 count) { convertPlanes(s, d, count, 8); }

bool readDegasImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 34) return false;
  const UInt8* b = args.bytes;
  const bool packed = b[0] == 0x80;
  // Only the unpacked form has a fixed length: a 34-byte head and the screen, optionally followed
  // by 32 bytes that are not read. The bound on b[1] also protects the kResolutions lookup.
  if (b[1] > 2 || (b[0] != 0 && !packed) || (!packed && args.length != 32034 && args.length != 32066)) return false;
  const Resolution r = kResolutions[b[1]];
  T_BildRecS* rec = args.document->bildPtr();
  readSTPalette(rec->Palette, b + 2);
  // Zero-filled, so rows that a truncated packed file never reaches come out as index 0.
  std::vector<UInt8> screen(kScreenBytes), chunky(kScreenBytes);
  startLoadTiming(args.document);
  bool whole = true;
  if (!packed) {
    std::memcpy(screen.data(), b + 34, kScreenBytes);
    if (r.bits == 1) setBlackWhitePalette(true, rec->Palette);
  } else {
    // Each row holds its plane lines one after the other, packed with PackBits.
    const SInt64 lineBytes = r.width / 8, planes = r.bits;
    // Holds one plane of one row: 40 bytes in low resolution, where four such lines make up a
    // 160-byte row.
    std::vector<UInt8> line(static_cast<std::size_t>(lineBytes));
    SInt64 at = 34;
    for (SInt64 y = 0; y < r.height && whole; ++y) {
      for (SInt64 p = 0; p < planes && whole; ++p) {
        SInt64 done = 0;
        while (done < lineBytes) {
          if (at >= args.length) { whole = false; break; }
          const UInt8 n = b[at++];
          // Codes below 128 announce n + 1 literal bytes, the others 257 - n copies of one byte. A
          // line coded as 36 with 37 literals, then 254 with one byte, gives 37 + 3 = 40 bytes.
          if (n < 128) {
            for (SInt64 i = 0; i <= n; ++i) {
              if (at >= args.length) { whole = false; break; }
              // Literals past the end of the line are dropped but still consumed, so that the next
              // code is read from the right place.
              if (done < lineBytes) line[std::size_t(done++)] = b[at];
              ++at;
            }
            if (!whole) break;
          } else {
            if (at >= args.length) { whole = false; break; }
            const UInt8 v = b[at++];
            for (SInt64 i = 0; i < 257 - n && done < lineBytes; ++i) line[std::size_t(done++)] = v;
          }
        }
        // The plane line into the interleaved screen: word k of plane p.
        for (SInt64 k = 0; k < lineBytes / 2; ++k) {
          // In low resolution, word 1 of plane 2 lands 8 + 4 = 12 bytes into the row.
          UInt8* word = screen.data() + y * r.rowBytes + k * 2 * planes + 2 * p;
          word[0] = line[std::size_t(2 * k)], word[1] = line[std::size_t(2 * k + 1)];
        }
      }
      if ((y + 1) % 40 == 0) reportProgressValue(args.progress, SInt32((y + 1) * 100 / r.height));
    }
  }
  // Truncated data is reported but not refused: what was decoded is still converted and committed.
  if (!whole) reportIncompleteImageData(args.fileName);
  convertScreen(screen.data(), chunky.data(), r.bits);
  stopLoadTiming(args.document);
  if (!retroCommitRows(args, chunky.data(), r.rowBytes, r.width, r.height, r.bits)) return false;
  codecSetFormat(args.document, "Degas", FOUR_CHAR_CODE("Dega"));
  return true;
}

bool readPIC32KImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length != kScreenBytes) return false;
  setBlackWhitePalette(true, args.document->bildPtr()->Palette);
  startLoadTiming(args.document);
  // One plane at 80 bytes a row needs no conversion, so the input is committed directly.
  if (!retroCommitRows(args, args.bytes, 80, 640, 400, 1)) return false;
  stopLoadTiming(args.document);
  codecSetFormat(args.document, "PIC (32KB)", FOUR_CHAR_CODE("PICc"));
  return true;
}

bool readNeoChromeImage(const CodecReadArgs& args) {
  // Palette at 4 and pixels at 128 are the only parts used; the picture is taken as 320 × 200
  // whatever the rest of the header says.
  if (!args.document || !args.bytes || args.length != 32128) return false;
  readSTPalette(args.document->bildPtr()->Palette, args.bytes + 4);
  startLoadTiming(args.document);
  std::vector<UInt8> chunky(kScreenBytes);
  convertLowResPlanes(args.bytes + 128, chunky.data(), kScreenBytes);
  if (!retroCommitRows(args, chunky.data(), 160, 320, 200, 4)) return false;
  codecSetFormat(args.document, "NeoChrome", FOUR_CHAR_CODE("NeoC"));
  stopLoadTiming(args.document);
  return true;
}

bool readNeoChromeAnimation(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 22 || retroBE32(args.bytes) != 0xBABEEBEA || !args.file)
    return false;
  const UInt8* b = args.bytes;
  const SInt64 widthBytes = retroBE16(b + 4), height = retroBE16(b + 6), record = retroBE16(b + 8);
  const SInt64 y0 = retroBE16(b + 12), frames = retroBE16(b + 14), speed = retroBE16(b + 16);
  // Each frame record holds the frame's pixels; the frames must be what the data holds.
  if (record < 10 || (record - 10) * frames + 22 != args.length || frames < 1) return false;
  // Pixel bytes per frame. The check below keeps m within the stride of record - 10, so no frame
  // reads past the data, and demands row widths of whole 8-byte groups for the low-resolution
  // conversion.
  const SInt64 m = widthBytes * height;
  if (m < 8 || m > record - 10 || frames > kMaxFilmFrames || widthBytes % 8 != 0) return false;
  // The NeoChrome background of the same name.
  std::string path = POSIXPathOfFSRef(args.file);
  const std::size_t dot = path.rfind('.'), slash = path.rfind('/');
  // Only a dot after the last slash starts an extension, so a dot in a folder's name does not cut
  // the path.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  // Always the full length that readNeoChromeImage demands: a shorter background file is padded
  // with zeros, and a longer one is read only this far.
  std::vector<UInt8> neo(32128, 0);
  {
    FILE* f = openUserFileStream((path + ".NEO").c_str(), "rb");
    if (!f) f = openUserFileStream((path + ".neo").c_str(), "rb");
    if (!f) return false;
    const std::size_t n = std::fread(neo.data(), 1, neo.size(), f);
    std::fclose(f);
    if (n == 0) return false;
  }
  CodecReadArgs pictureArgs = args;
  pictureArgs.bytes = neo.data();
  pictureArgs.length = SInt64(neo.size());
  if (!readNeoChromeImage(pictureArgs)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  // m bytes are 2m pixels, so m × 8 counts four bytes per pixel. A film over the budget, or one
  // that cannot be started, still returns true and leaves the background as a plain NeoChrome
  // picture.
  if (frames * m * 8 > retroFilmBudget(args.length) || !retroStartFilm(args.document)) return true;
  rec->FilmPtr->Tempo = SInt16(speed);
  const SInt64 frameWidth = 2 * widthBytes;
  for (SInt64 i = 0; i < frames; ++i) {
    ODGWorld* w = nullptr;
    if (createODGWorld(&w, frameWidth, height, 4) != 0) break;
    std::vector<UInt8> chunky(static_cast<std::size_t>(m));
    convertLowResPlanes(b + 22 + i * (record - 10), chunky.data(), m);
    for (SInt64 y = 0; y < height; ++y)
      std::memcpy(w->pixels + y * w->rowBytes, chunky.data() + y * widthBytes, std::size_t(widthBytes));
    T_FrameRecS& f = rec->FilmPtr->BildArr[i];
    // The rectangle is 1-based, and only the vertical offset comes from the file. With y0 = 5 and
    // a height of 2, top is 6 and bottom is 8.
    f.FrameRect = LongRectangleS{};
    f.FrameRect.left = 1, f.FrameRect.top = SInt32(y0 + 1), f.FrameRect.right = SInt32(frameWidth + 1),
    f.FrameRect.bottom = SInt32(y0 + height + 1);
    f.FrameBitsProPixel = 4;
    setFilmFrameFromODGWorld(args.document, i, w);
    disposeODGWorld(&w);
    // Raised after each finished frame, so a break on a failed world leaves the count matching the
    // frames stored.
    rec->FilmBilderAnz = SInt32(i + 1);
    reportProgressValue(args.progress, SInt32((i + 1) * 100 / frames));
  }
  rec->FilmTyp = FOUR_CHAR_CODE("ANIi");
  // Replaces the format name that readNeoChromeImage set for the background.
  codecSetFormat(args.document, "Animated NeoChrome", FOUR_CHAR_CODE("ANIi"));
  return true;
}

bool readTinyImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 37) return false;
  const UInt8* b = args.bytes;
  const SInt64 res = b[0];
  if (res > 5) return false;
  // Codes 3 to 5 are the same resolutions as 0 to 2 with four more bytes ahead of the palette;
  // those bytes are skipped.
  const SInt64 paletteAt = res > 2 ? 5 : 1, countsAt = paletteAt + 32, dataAt = countsAt + 4;
  if (args.length < dataAt) return false;
  const SInt64 controls = retroBE16(b + countsAt), words = retroBE16(b + countsAt + 2);
  // Control bytes and data words must fill the file exactly, which keeps both streams inside the
  // input.
  if (args.length != dataAt + controls + 2 * words) return false;
  const Resolution r = kResolutions[res % 3];
  T_BildRecS* rec = args.document->bildPtr();
  if (r.bits == 1) setBlackWhitePalette(true, rec->Palette);
  else readSTPalette(rec->Palette, b + paletteAt);
  std::vector<UInt8> decoded(kScreenBytes), screen(kScreenBytes), chunky(kScreenBytes);
  const UInt8* control = b + dataAt;
  const UInt8* data = control + controls;
  SInt64 c = 0, wIdx = 0, out = 0;
  const auto putWord = [&](SInt64 word) {
    if (out + 2 <= kScreenBytes) decoded[std::size_t(out)] = data[2 * word], decoded[std::size_t(out + 1)] = data[2 * word + 1];
    out += 2;
  };
  while (out < kScreenBytes && c < controls) {
    // Negative k copies -k words, and 2 or more repeats one word k times. 0 and 1 take a 16-bit
    // count from the next two control bytes, for a repeat and a copy respectively. So FE 00 3E7E
    // copies 2 words and repeats one 15998 times: 16000 words, a full screen.
    const SInt8 k = SInt8(control[c++]);
    SInt64 n = 0;
    bool copy = false;
    if (k < 0) n = -k, copy = true;
    else if (k == 0 || k == 1) {
      if (c + 2 > controls) break;
      n = retroBE16(control + c);
      c += 2;
      copy = k == 1;
    } else n = k;
    if (copy) {
      for (SInt64 i = 0; i < n && wIdx < words && out < kScreenBytes; ++i) putWord(wIdx++);
    } else {
      if (wIdx >= words) break;
      for (SInt64 i = 0; i < n && out < kScreenBytes; ++i) putWord(wIdx);
      // A repeat uses up one data word whatever its count, even 0.
      ++wIdx;
    }
  }
  if (out < kScreenBytes) reportIncompleteImageData(args.fileName);
  // The words come column by column: phases of word columns k, k + 4, ..., 200 lines each.
  SInt64 i = 0;
  // Four phases of 20 columns and 200 lines cover all 16000 words. Word 200 starts column 4 and
  // goes to byte 8, the first plane of the second low-resolution group. The 160-byte stride also
  // serves high resolution, where one line here spans two 80-byte rows.
  for (SInt64 k = 0; k < 4; ++k)
    for (SInt64 col = k; col < 80; col += 4)
      for (SInt64 line = 0; line < 200; ++line, ++i) {
        const SInt64 to = 2 * (line * 80 + col);
        screen[std::size_t(to)] = decoded[std::size_t(2 * i)], screen[std::size_t(to + 1)] = decoded[std::size_t(2 * i + 1)];
      }
  convertScreen(screen.data(), chunky.data(), r.bits);
  if (!retroCommitRows(args, chunky.data(), r.rowBytes, r.width, r.height, r.bits)) return false;
  codecSetFormat(args.document, "TINY", FOUR_CHAR_CODE("TINY"));
  return true;
}

bool readGFXImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 1094) return false;
  const UInt8* b = args.bytes;
  const auto w = [&](int i) { return SInt64(retroBE16(b + 2 * i)); };
  SInt64 bits;
  // A non-zero word 0 selects an ST mode by its low two bits; otherwise word 1 gives the depth,
  // with 0x100 taking precedence over 0x10.
  if (w(0) != 0) {
    const SInt64 mode = w(0) & 3;
    if (mode == 3) return false;
    bits = mode == 0 ? 4 : mode == 1 ? 2 : 1;
  } else {
    bits = (w(1) & 0x100) ? 16 : (w(1) & 0x10) ? 8 : 4;
  }
  const SInt64 height = (w(12) - w(11)) / ((w(15) & 4) ? 4 : 2);
  // Words per line times 16 bits, divided by the depth: 4 words at 2 bits make 32 pixels. A
  // negative height from the words above fails the range check below.
  const SInt64 width = (w(16) + w(17)) * 16 / bits;
  if (width < 5 || width > 1999 || height < 5 || height > 1999) return false;
  // The exact length lets the row loop step through the pixels without further bounds checks.
  if (args.length != 1094 + bits * width * height / 8) return false;
  T_BildRecS* rec = args.document->bildPtr();
  // Entries are four bytes long and the third byte is skipped. The table ends at 38 + 1024 = 1062,
  // where the 16 ST colour words begin; in ST modes these overwrite the first 16 entries.
  for (int i = 0; i < 256; ++i) assignRGBColor8(&rec->Palette[i], b[38 + 4 * i], b[39 + 4 * i], b[41 + 4 * i]);
  if (w(0) != 0) readSTPalette(rec->Palette, b + 1062);
  if (!codecCreateWorld(args, width, height, bits)) return false;
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = bits;
  startLoadTiming(args.document);
  ODGWorld* world = rec->BildODGWorldPtr;
  const UInt8* px = b + 1094;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    if (bits == 16) {
      for (SInt64 x = 0; x < width; ++x) {
        const UInt32 v = retroBE16(px + 2 * (y * width + x));
        // Shifts red and green down one bit, drops green's lowest bit and keeps blue: 0xF800
        // becomes 0x7C00 and 0x07E0 becomes 0x03E0. The result is stored high byte first.
        const UInt32 c = ((v >> 1) & 0x7FE0) | (v & 0x1F);
        row[2 * x] = UInt8(c >> 8), row[2 * x + 1] = UInt8(c);
      }
    } else if (bits == 4) {
      convertLowResPlanes(px + y * width / 2, row, width / 2);
    } else if (bits == 8) {
      convert8Planes(px + y * width, row, width);
    }
    // The 1- and 2-bit ST modes are sized and given their palette; their pixels stay 0.
  }
  codecSetFormat(args.document, "GFX", FOUR_CHAR_CODE("GFX "));
  stopLoadTiming(args.document);
  retroCommitWorld(args.document);
  return true;
}

}  // namespace od
