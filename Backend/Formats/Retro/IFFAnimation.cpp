// IFF ANIM animations (operation-5 byte-vertical deltas into two planar buffers) and
// the film that CRNG colour cycling makes of a palette picture.
#include <algorithm>
#include <cstring>

#include "Backend/Formats/Retro/IFFReader.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

namespace {
constexpr std::size_t kMaxSubForms = 1024;
constexpr SInt32 kFrameDelay = 60;
// In the ANHD bits: delta bytes are XORed into the buffer instead of replacing what is there.
constexpr UInt32 kXORBit = 2;
}  // namespace

// Walks the forms inside an ANIM, at being just past the ANIM tag. Each pair kept runs from the
// first chunk after the "ILBM" tag to the form's end, clipped to formEnd, so buildAnimFrames can
// walk its chunks without passing the data.
bool scanAnimSubForms(const CodecReadArgs& args, SInt64 at, SInt64 formEnd, ILBMReadState& s) {
  s.isAnimation = true;
  while (at + 12 <= formEnd) {
    const SInt64 len = retroBE32(args.bytes + at + 4);
    if (len <= 0) break;
    if (retroTag(args.bytes + at, "FORM") && retroTag(args.bytes + at + 8, "ILBM") && s.frameForms.size() < kMaxSubForms)
      s.frameForms.push_back({at + 12, std::min(formEnd, at + 8 + len)});
    at += 8 + len + (len & 1);
  }
  return !s.frameForms.empty();
}

// The data opens with 4-byte offsets, one per plane, from which each byte column of that plane is
// described from top to bottom: an operation count, then operations that move r down. Byte 0
// repeats a value, a byte with the high bit copies that many literals, any other skips rows
// unchanged. The column 02 05 83 AA BB CC leaves rows 0 to 4 and sets rows 5 to 7. Data that ends
// early stops the whole delta; what was already written stays.
void applyByteVerticalDelta(const UInt8* d, SInt64 size, const ILBMReadState& s, UInt8* planar) {
  const SInt64 rowBytes = ilbmPlaneRowBytes(s.width), stride = s.planeCount * rowBytes;
  const SInt64 total = stride * s.height;
  const bool xorBytes = s.animBits & kXORBit;
  // Sixteen 4-byte offsets have to be there, since the loop reads up to that many.
  if (size < 64) return;
  for (SInt64 p = 0; p < s.planeCount && p < 16; ++p) {
    SInt64 at = retroBE32(d + 4 * p);
    if (at <= 0 || at >= size) continue;
    const auto put = [&](SInt64 c, SInt64 r, UInt8 v) {
      const SInt64 o = p * rowBytes + c + r * stride;
      // Rows past the height are dropped here while r and at still advance, which keeps the
      // following operations in step.
      if (r < s.height && o < total) planar[o] = xorBytes ? UInt8(planar[o] ^ v) : v;
    };
    for (SInt64 c = 0; c < rowBytes; ++c) {
      if (at >= size) return;
      const SInt64 ops = d[at++];
      SInt64 r = 0;
      for (SInt64 k = 0; k < ops; ++k) {
        if (at >= size) return;
        const UInt8 op = d[at++];
        if (op == 0) {
          if (at + 2 > size) return;
          const SInt64 n = d[at];
          const UInt8 v = d[at + 1];
          at += 2;
          for (SInt64 i = 0; i < n; ++i) put(c, r++, v);
        } else if (op & 0x80) {
          const SInt64 n = op & 0x7F;
          if (at + n > size) return;
          for (SInt64 i = 0; i < n; ++i) put(c, r++, d[at++]);
        } else {
          r += op;
        }
      }
    }
  }
}

void unpackBodyPlanes(const CodecReadArgs& args, const ILBMReadState& s, SInt64 bodyAt, UInt8* planar) {
  SInt64 at = bodyAt + 8;
  const SInt64 end = std::min<SInt64>(args.length, at + retroBE32(args.bytes + bodyAt + 4));
  // Plane rows hold the width rounded up to 16 pixels, so the BODY's rows are the buffer's.
  const SInt64 stride = ilbmPlaneRowBytes(s.width) * s.planeCount;
  // A row the data does not fill ends the loop; the rows after it keep the zeros the caller's
  // buffer started with.
  for (SInt64 y = 0; y < s.height; ++y)
    if (!unpackPlanarRow(args.bytes, &at, end, s, planar + y * stride)) break;
}

// The caller owns the returned world; null when it could not be created.
ODGWorld* planesToPixels(const ILBMReadState& s, const UInt8* planar, const RGBColor* palette) {
  ODGWorld* world = nullptr;
  if (createODGWorld(&world, s.width, s.height, ilbmWorldBits(s)) != 0) return nullptr;
  std::vector<UInt8> chunky(static_cast<std::size_t>(s.width + 16));
  const SInt64 stride = ilbmPlaneRowBytes(s.width) * s.planeCount;
  for (SInt64 y = 0; y < s.height; ++y) planarRowToWorld(s, planar + y * stride, y, palette, chunky.data(), world);
  return world;
}

// Frame 0 is the picture already committed. Later frames are built in two planar buffers, both
// starting as the first picture, because without XOR a delta applies to the frame two before it:
// odd frames go to bBuf and even ones to a. FilmBilderAnz counts the frames made so far and serves
// as the next index.
void buildAnimFrames(const CodecReadArgs& args, ILBMReadState& s, SInt64 bodyAt) {
  ODDocumentData* document = args.document;
  T_BildRecS* rec = document->bildPtr();
  const SInt64 planarBytes = ilbmPlaneRowBytes(s.width) * s.planeCount * s.height;
  const SInt64 frameBytes = s.width * s.height * 4;
  const SInt64 budget = retroFilmBudget(args.length);
  // Frames stop at the table's size and the film's budget.
  const SInt64 frames = std::min<SInt64>({SInt64(s.frameForms.size()), kMaxFilmFrames,
                                          (budget - 2 * planarBytes) / std::max<SInt64>(frameBytes, 1)});
  // The two planar buffers were taken off the budget first; a remainder too small for one frame
  // leaves the still picture alone and starts no film.
  if (frames < 1 || !retroStartFilm(document)) return;
  std::vector<UInt8> a(static_cast<std::size_t>(planarBytes));
  unpackBodyPlanes(args, s, bodyAt, a.data());
  std::vector<UInt8> bBuf = a;
  RGBColor palette[256];
  // Colour maps carry over from form to form in this copy; rec->Palette keeps the first frame's.
  std::memcpy(palette, rec->Palette, sizeof palette);
  {
    RetroContext first(copyCurrentImageContext(document));
    if (!first) return;
    retroSetFrame(document, 0, first.get(), kFrameDelay, rec->Palette, 0);
  }
  T_FrameRecS& f0 = rec->FilmPtr->BildArr[0];
  f0.FrameTransparentAktiv = rec->TransparentAktiv;
  f0.FrameTransparentIndex = rec->TransparentIndex;
  f0.FrameTransparentRGB = rec->TransparentRGB;
  bool changedEver = false, paletteChanged = false;
  for (SInt64 k = 1; k < frames; ++k) {
    const auto [from, to] = s.frameForms[std::size_t(k)];
    SInt64 p = from;
    SInt64 dltaAt = -1, dltaSize = 0;
    // Reset for each form, so one without an ANHD does not inherit the last form's operation.
    s.animOperation = 0, s.animBits = 0;
    while (p + 8 <= to) {
      const UInt8* id = args.bytes + p;
      const SInt64 len = retroBE32(args.bytes + p + 4);
      const UInt8* d = args.bytes + p + 8;
      const SInt64 size = std::min<SInt64>(len, to - p - 8);
      if (retroTag(id, "DLTA")) {
        dltaAt = p + 8, dltaSize = size;
        break;
      }
      if (retroTag(id, "CMAP")) {
        readColorMapChunk(d, size, s, palette, false, &changedEver);
        paletteChanged = changedEver;
      } else if (retroTag(id, "CAMG")) {
        readDisplayModeChunk(d, size, s);
      } else if (retroTag(id, "SHAM")) {
        readLineColorTable(d, size, s, false);
      } else if (retroTag(id, "CTBL")) {
        readLineColorTable(d, size, s, true);
      } else if (retroTag(id, "ANHD")) {
        readAnimHeaderChunk(d, size, s);
      }
      p += 8 + len + (len & 1);
    }
    // A form without a delta makes no frame and does not advance FilmBilderAnz, so the buffers
    // alternate by frames made, not by forms seen.
    if (dltaAt < 0) continue;
    const bool toB = (s.animBits & kXORBit) || (rec->FilmBilderAnz & 1);
    std::vector<UInt8>& target = toB ? bBuf : a;
    if (s.animOperation == 5)
      applyByteVerticalDelta(args.bytes + dltaAt, dltaSize, s, target.data());
    else
      s.unknownDelta = true;
    ODGWorld* world = planesToPixels(s, target.data(), palette);
    if (!world) break;
    RetroContext frame = retroDrawWorld(document, world, palette);
    disposeODGWorld(&world);
    if (!frame) continue;
    const SInt64 n = rec->FilmBilderAnz;
    retroSetFrame(document, n, frame.get(), kFrameDelay, palette, paletteChanged ? 1 : 0);
    reportProgressValue(args.progress, SInt32((k + 1) * 100 / SInt64(s.frameForms.size())));
  }
  // A frame that shows a changed map tells so from then on, also when later maps
  // change nothing.
  rec->FilmTyp = FOUR_CHAR_CODE("ILBM");
}

// Each range is turned through one full cycle, one range after the other, so the film is as long
// as the ranges' colours together: ranges of 4 and 3 colours give 7 frames, 0 to 3 for the first
// and 4 to 6 for the second. Without an index copy, or with an image that is not 32-bit, the
// frames are plain copies.
void buildColorCycleFilm(const CodecReadArgs& args, const ILBMReadState& s, const ODGWorld* indices) {
  ODDocumentData* document = args.document;
  T_BildRecS* rec = document->bildPtr();
  SInt64 total = 0;
  for (const auto& r : s.ranges) total += r.high - r.low + 1;
  CGContextRef image = getCurrentImageContext(document);
  if (!image || total < 1) return;
  // The frames are copies of the picture: held to the table's size and 1 GiB of pixels
  // (a few ranges can otherwise ask for thousands of full copies).
  const SInt64 frameBytes = SInt64(CGBitmapContextGetBytesPerRow(image)) * SInt64(CGBitmapContextGetHeight(image));
  const SInt64 budget = std::min(readerMemoryCeiling(), SInt64(1) << 30);
  total = std::min<SInt64>({total, kMaxFilmFrames, budget / std::max<SInt64>(frameBytes, 1)});
  if (total < 1 || !retroStartFilm(document)) return;
  const bool recolor = indices && CGBitmapContextGetBitsPerPixel(image) == 32;
  {
    RetroContext first(copyCurrentImageContext(document));
    if (!first) return;
    retroSetFrame(document, 0, first.get(), kFrameDelay, rec->Palette, 0);
  }
  // Frame 0 already shows the first range unturned, so that range starts at phase 1; later ranges
  // start at 0.
  SInt64 phase = 1;
  std::size_t range = 0;
  for (SInt64 f = 1; f < total && range < s.ranges.size(); ++f) {
    RetroContext copy(copyCurrentImageContext(document));
    if (!copy) break;
    const auto& r = s.ranges[range];
    const SInt64 n = r.high - r.low + 1;
    if (recolor) {
      UInt8 map[256];
      for (int i = 0; i < 256; ++i) map[i] = UInt8(i);
      // The map starts as the identity, so the other ranges are at rest. For a range of 16 to 19
      // at phase 1, the indices 16, 17, 18, 19 show the colours of 17, 18, 19, 16.
      for (SInt64 j = 0; j < n; ++j) map[r.low + j] = UInt8(r.low + (phase + j) % n);
      UInt8 red[256], green[256], blue[256];
      for (int i = 0; i < 256; ++i) {
        const RGBColor& c = rec->Palette[map[i]];
        red[i] = UInt8(c.red >> 8), green[i] = UInt8(c.green >> 8), blue[i] = UInt8(c.blue >> 8);
      }
      auto* px = static_cast<UInt8*>(CGBitmapContextGetData(copy.get()));
      const std::size_t rb = CGBitmapContextGetBytesPerRow(copy.get());
      const SInt64 w = std::min<SInt64>(indices->width, SInt64(CGBitmapContextGetWidth(copy.get())));
      const SInt64 h = std::min<SInt64>(indices->height, SInt64(CGBitmapContextGetHeight(copy.get())));
      for (SInt64 y = 0; y < h; ++y) {
        const UInt8* in = indices->pixels + y * indices->rowBytes;
        UInt8* o = px + std::size_t(y) * rb;
        for (SInt64 x = 0; x < w; ++x, o += 4) o[1] = red[in[x]], o[2] = green[in[x]], o[3] = blue[in[x]];
      }
    }
    retroSetFrame(document, f, copy.get(), kFrameDelay, rec->Palette, 0);
    if (phase == r.high - r.low) {
      phase = 0;
      ++range;
    } else {
      ++phase;
    }
  }
  // The recoloured frames are 32-bit pixels and no longer indices into the palette.
  if (recolor) rec->BitsProPixel = 32;
  rec->FilmTyp = FOUR_CHAR_CODE("ILBM");
}

}  // namespace od
