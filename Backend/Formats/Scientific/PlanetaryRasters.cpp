#include "Backend/Formats/Scientific/PlanetaryRasters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

SInt64 labelInteger(std::string_view text) {
  // Values may be quoted; the number is what the digits after an optional quote say.
  if (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  SInt64 v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() ? v : 0;
}

constexpr std::size_t kVICARFieldBytes = 255;
constexpr SInt64 kVICARFirstLabelEnd = 2048;

}  // namespace

bool readVICARImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 7 || std::memcmp(args.bytes, "LBLSIZE", 7) != 0) return false;
  const UInt8* b = args.bytes;
  SInt64 labelEnd = std::min(kVICARFirstLabelEnd, args.length);
  SInt64 labelSize = 0, n1 = 0, n2 = 0, ns = 0, nl = 0;
  UInt8 stop = 0;
  std::string lines;
  SInt64 at = 0;
  auto blank = [&](SInt64 p) { return b[p] == ' '; };
  while (at < labelEnd && b[at] != stop) {
    while (at < labelEnd && blank(at)) ++at;
    std::string key, value;
    while (at < labelEnd && b[at] != '=' && b[at] != stop) {
      if (key.size() < kVICARFieldBytes) key.push_back(char(b[at]));
      ++at;
    }
    if (at >= labelEnd || b[at] != '=') break;
    ++at;
    while (at < labelEnd && !blank(at) && b[at] != stop) {
      if (value.size() < kVICARFieldBytes) value.push_back(char(b[at]));
      ++at;
    }
    while (at < labelEnd && blank(at)) ++at;
    lines += key + " = " + value + "\n";
    if (key == "LBLSIZE") {
      labelSize = labelInteger(value);
      // The label's own size bounds the walk; one beyond the data is no label of a
      // picture in this file.
      if (labelSize <= 0) return false;
      if (labelSize > args.length) {
        reportIncompleteImageData(args.fileName);  // cut inside its label: damaged, not of no format
        return false;
      }
      labelEnd = labelSize;
    } else if (key == "N1") {
      n1 = labelInteger(value);
    } else if (key == "N2") {
      n2 = labelInteger(value);
    } else if (key == "NS") {
      ns = labelInteger(value);
    } else if (key == "NL") {
      nl = labelInteger(value);
    } else if (key == "EOL") {
      stop = UInt8(labelInteger(value));
    }
  }
  // Writers that leave N1 and N2 at 0 give the size as samples and lines (NS, NL).
  if (n1 < 1 || n2 < 1) n1 = ns, n2 = nl;
  if (labelSize <= 0 || n1 < 1 || n2 < 1) return false;
  if (!codecCreateWorld(args, n1, n2, 8)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  rec->BitsProPixel = 8;
  fillGrayPalette(rec->Palette, 8, false);
  setImageDimensions(args.document, n1, n2);
  startLoadTiming(args.document);
  ODGWorld* world = rec->BildODGWorldPtr;
  bool incomplete = false;
  for (SInt64 y = 0; y < n2; ++y) {
    const SInt64 from = labelSize + y * n1;
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memset(row, 0, std::size_t(n1));
    if (from < args.length) {
      std::memcpy(row, b + from, std::size_t(std::min(n1, args.length - from)));
      incomplete = incomplete || args.length - from < n1;
    } else {
      incomplete = true;
    }
    if (codecRowCancelled(args, y + 1, n2)) {
      setCurrentImageContext(args.document, nullptr);
      stopLoadTiming(args.document);
      return false;
    }
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  if (incomplete) reportIncompleteImageData(args.fileName);
  appendBytesToComment(lines.data(), SInt64(lines.size()), true, &rec->KommentarPtr, false);
  codecSetFormat(args.document, "NASA IMG", rec->Format);
  stopLoadTiming(args.document);
  return true;
}

bool readSRTMImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 2 || getUpperCaseExtension(args.fileName) != "HGT") return false;
  const SInt64 n = std::llround(std::sqrt(double(args.length / 2)));
  if (n < 1 || n * n * 2 != args.length) return false;
  const UInt8* b = args.bytes;
  auto sample = [&](SInt64 i) {
    const auto s = SInt16(UInt16(b[2 * i] << 8 | b[2 * i + 1]));
    return s == -32768 ? SInt32(0) : SInt32(s);
  };
  SInt32 lo = 32000, hi = -32000;
  for (SInt64 i = 0; i < n * n; ++i) {
    const auto raw = SInt16(UInt16(b[2 * i] << 8 | b[2 * i + 1]));
    if (raw == -32768) continue;
    lo = std::min<SInt32>(lo, raw);
    hi = std::max<SInt32>(hi, raw);
  }
  startLoadTiming(args.document);
  if (!codecCreateWorld(args, n, n, 16)) {
    stopLoadTiming(args.document);
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, n, n);
  rec->BitsProPixel = 16;
  fillGrayPalette(rec->Palette, 8, false);
  ODGWorld* world = rec->BildODGWorldPtr;
  const double span = double(hi) - double(lo);
  for (SInt64 y = 0; y < n; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < n; ++x) {
      // A flat tile (one elevation, or voids only) has no range to stretch: mid-grey.
      const double v = span > 0 ? std::round((sample(y * n + x) - double(lo)) * 65535.0 / span) : 32768.0;
      const auto g = UInt16(std::clamp(v, 0.0, 65535.0));
      row[2 * x] = UInt8(g >> 8), row[2 * x + 1] = UInt8(g);
    }
  }
  commitODGWorldToCurrentLayerWithMode(args.document, false, false, true);
  codecSetFormat(args.document, "HGT", FOUR_CHAR_CODE(".HGT"));
  stopLoadTiming(args.document);
  return true;
}

namespace {

constexpr SInt64 kRMBlock = 512;

using RMPalette = std::array<RGBColor, 256>;

/// Decodes one image's opcode stream from `at` into the world; nothing is read at or
/// beyond `end` and nothing written outside the world. False when a cancel was asked.
bool decodeRasterMetafileStream(const CodecReadArgs& args, const UInt8* b, SInt64 at, SInt64 end, ODGWorld* world,
                                RMPalette* palette, SInt64 image, SInt64 images) {
  const SInt64 width = world->width, height = world->height;
  SInt64 row = 0, x = 0;
  auto put = [&](UInt8 value, SInt64 count) {
    // A run past the row's end is cut there.
    const SInt64 n = std::min(count, width - x);
    if (n > 0 && row < height) std::memset(world->pixels + row * world->rowBytes + x, value, std::size_t(n));
    x += std::max<SInt64>(n, 0);
  };
  auto endRow = [&](SInt64 advance) {
    row += advance;
    x = 0;
    if (args.progress && images > 0) {
      UInt8 stop = 0;
      reportProgressStoreCancelByte(args.progress, SInt32((image * 100 + 100) / images), &stop);
      if (stop && args.cancelOut) *args.cancelOut = 1;
    }
  };
  while (row < height && at + 2 <= end) {
    const UInt32 word = UInt32(b[at]) | UInt32(b[at + 1]) << 8;
    const UInt32 op = word >> 12, count = word & 0x0FFF;
    bool ended = false;
    switch (op) {
      case 0:
        if (at + 4 > end) return true;
        put(b[at + 2], count);
        at += 4;
        break;
      case 1:
        put(UInt8(word & 0xFF), 1);
        at += 2;
        break;
      case 5:
        endRow(count);
        ended = true;
        at += 2;
        break;
      case 6:
        endRow(1);
        ended = true;
        at += 2;
        break;
      case 7: return true;
      case 11: {
        if (at + 1536 > end) return true;
        for (int e = 0; e < 256; ++e) {
          (*palette)[e].red = UInt16(b[at + 2 * e] * 257);
          (*palette)[e].green = UInt16(b[at + 512 + 2 * e] * 257);
          (*palette)[e].blue = UInt16(b[at + 1024 + 2 * e] * 257);
        }
        at += 1536;
        break;
      }
      case 13:
        x += std::min<SInt64>(count, width - x);
        at += 2;
        break;
      default: at += 2; break;
    }
    // A row filled without an end-of-line opcode is written again from its start.
    if (!ended && x >= width) x = 0;
    if (args.cancelOut && *args.cancelOut) return false;
  }
  return true;
}

bool rmHeaderValid(const UInt8* h) {
  const SInt64 w = SInt32(UInt32(h[4]) | UInt32(h[5]) << 8 | UInt32(h[6]) << 16 | UInt32(h[7]) << 24);
  const SInt64 hh = SInt32(UInt32(h[8]) | UInt32(h[9]) << 8 | UInt32(h[10]) << 16 | UInt32(h[11]) << 24);
  const UInt32 bits = UInt32(h[28]) | UInt32(h[29]) << 8 | UInt32(h[30]) << 16 | UInt32(h[31]) << 24;
  return w >= 1 && w <= 15999 && hh >= 1 && hh <= 15999 && (bits == 8 || bits == 16 || bits == 32);
}

SInt64 rmLE32(const UInt8* p) { return SInt32(UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24); }

}  // namespace

bool readNasaRasterMetafile(const CodecReadArgs& args, bool probing, UInt8* suppressNote) {
  if (!args.document || !args.bytes || args.length <= 0) return false;
  const bool rmExtension = getUpperCaseExtension(args.fileName) == "RM";
  if (probing && !rmExtension) return false;
  const UInt8* b = args.bytes;
  std::vector<SInt64> headers;
  if (args.length % kRMBlock == 0) {
    for (SInt64 at = 0; at + kRMBlock <= args.length && SInt64(headers.size()) < kRasterMetafileMaxImages;
         at += kRMBlock)
      if (b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 0 && b[at + 3] == 0xE0) headers.push_back(at);
  }
  if (headers.empty()) {
    const bool streaming = args.length >= 4 && (std::memcmp(b, "rtsp", 4) == 0 || std::memcmp(b, ".RMF", 4) == 0);
    if (rmExtension && streaming) {
      if (!(suppressNote && *suppressNote) && args.context)
        showNumberedNote(*args.context, kRealMediaNote, args.fileName, SInt16(args.alertKind));
      if (suppressNote) *suppressNote = 1;
      if (args.cancelOut) *args.cancelOut = 1;
    }
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  startLoadTiming(args.document);
  rec->DelayZeit = 30;
  const SInt64 images = SInt64(headers.size());
  RMPalette table{};
  for (RGBColor& c : table) c = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  std::vector<RMPalette> framePalettes;
  SInt64 read = 0, filmBytes = 0;
  bool cancelled = false;
  for (SInt64 k = 0; k < images && !cancelled; ++k) {
    const UInt8* h = b + headers[std::size_t(k)];
    if (!rmHeaderValid(h)) break;
    const SInt64 width = rmLE32(h + 4), height = rmLE32(h + 8);
    ODGWorld* world = nullptr;
    if (k == 0) {
      if (!codecCreateWorld(args, width, height, 8)) {
        cancelled = true;
        break;
      }
      world = rec->BildODGWorldPtr;
    } else {
      // The frames together (each drawn as 32-bit pixels) within what the data buys.
      filmBytes += width * height * 4;
      if (filmBytes > decodeBudgetForData(args.length) || createODGWorld(&world, width, height, 8) != 0) break;
    }
    for (SInt64 y = 0; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0xFF, std::size_t(width));
    if (!decodeRasterMetafileStream(args, b, headers[std::size_t(k)] + kRMBlock, args.length, world, &table, k,
                                    images)) {
      cancelled = true;
      if (k > 0) disposeODGWorld(&world);
      break;
    }
    if (k == 0) {
      rec->BitsProPixel = 8;
      setImageDimensions(args.document, width, height);
      std::copy(table.begin(), table.end(), rec->Palette);
      commitODGWorldToCurrentLayer(args.document, false, false);
      framePalettes.push_back(table);
      read = 1;
      continue;
    }
    if (k == 1 && !makeGIFAnimationFromDocument(args.context, args.document)) {
      disposeODGWorld(&world);
      break;
    }
    if (k == 1) {
      T_FrameRecS& first = rec->FilmPtr->BildArr[0];
      first.DelayZeit = 30;
      freeSizedBlock(&first.FramePalettePtr);
      first.FramePalettePtr = copyFramePalette(rec->Palette);
    }
    rec->FilmTyp = FOUR_CHAR_CODE(".RM ");
    const SInt64 index = rec->FilmBilderAnz;
    if (index >= kMaxFilmFrames) {
      disposeODGWorld(&world);
      break;
    }
    T_FrameRecS& f = rec->FilmPtr->BildArr[index];
    f = T_FrameRecS{};
    setLongRectangle(&f.FrameRect, 0, 0, SInt32(width), SInt32(height));
    f.OrgFrameRect = f.FrameRect;
    f.FrameBitsProPixel = 8;
    f.Gueltig = 1;
    f.DelayZeit = 30;
    f.FramePalettePtr = copyFramePalette(table.data());
    setFilmFrameFromODGWorld(args.document, index, world);
    disposeODGWorld(&world);
    rec->FilmBilderAnz = SInt32(index + 1);
    framePalettes.push_back(table);
    ++read;
  }
  if (read >= 2) {
    // Frames whose colour tables all equal the first's draw with the document's palette.
    bool same = true;
    for (std::size_t k = 1; k < framePalettes.size() && same; ++k)
      for (int e = 0; e < 256 && same; ++e)
        same = std::memcmp(&framePalettes[k][std::size_t(e)], &framePalettes[0][std::size_t(e)], sizeof(RGBColor)) == 0;
    if (same)
      for (SInt64 k = 0; k < rec->FilmBilderAnz; ++k) freeSizedBlock(&rec->FilmPtr->BildArr[k].FramePalettePtr);
    rec->FilmAktBild = 0;
  }
  stopLoadTiming(args.document);
  if (read == 0 || cancelled || (args.cancelOut && *args.cancelOut)) {
    setCurrentImageContext(args.document, nullptr);
    disposeFilmFrames(&rec->FilmPtr, &rec->FilmBilderAnz, &rec->FilmTyp);
    return false;
  }
  codecSetFormat(args.document, "Nasa Raster Metafile", FOUR_CHAR_CODE(".RM "));
  return true;
}

}  // namespace od
