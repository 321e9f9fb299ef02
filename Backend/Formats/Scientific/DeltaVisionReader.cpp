/*
 * Loads one focal plane of a DeltaVision file, with one to three wavelengths, as a gray or colour
 * picture. readDeltaVisionImage settles the byte order, validates the header, lets a plane be
 * chosen and asks deltaVisionChannels which colour each wavelength gets. For 16-bit samples it
 * first scans the chosen sections of all wavelengths for a common range, then makes a second pass
 * that scales and stores them. The checks on sizes come before any sample is read, and later
 * pointer arithmetic relies on them.
 */
#include "Backend/Formats/Scientific/DeltaVisionReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Scientific/HeaderWords.h"
#include "Backend/Formats/TIFFFiles/TIFFReader.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kDVHeader = 1024;

using DVHeader = HeaderWords;

}  // namespace

// Assigns channels 1 to 3 so that longer wavelengths get lower numbers; a count other than 1 or 2
// is treated as 3. For two waves the limits 500 and 600 choose the pair: 528 and 617 give channels
// 2 and 1, 457 and 528 give 3 and 2, 457 and 617 give 3 and 1.
void deltaVisionChannels(const SInt32* w, SInt32 count, SInt32* channels) {
  if (count == 1) {
    channels[0] = 1;
  } else if (count == 2) {
    const int longer = w[1] > w[0] ? 1 : 0, shorter = 1 - longer;
    if (w[shorter] >= 500) {
      channels[longer] = 1, channels[shorter] = 2;
    } else if (w[longer] <= 600) {
      channels[longer] = 2, channels[shorter] = 3;
    } else {
      channels[longer] = 1, channels[shorter] = 3;
    }
  } else {
    int longest = 0, shortest = 0;
    for (int k = 1; k < 3; ++k) {
      if (w[k] > w[longest]) longest = k;
      if (w[k] < w[shortest]) shortest = k;
    }
    if (longest == shortest) shortest = longest == 0 ? 1 : 0;  // all equal: still three channels
    for (int k = 0; k < 3; ++k) channels[k] = k == longest ? 1 : k == shortest ? 3 : 2;
  }
}

bool readDeltaVisionImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kDVHeader) return false;
  DVHeader h{args.bytes, false};
  // The width may not exceed 8192, so a larger first word means the bytes are in the other order:
  // a little-endian 512 reads as 131072. The unsigned read matters, since a little-endian 128
  // would be negative as a signed word.
  if (getUpperCaseExtension(args.fileName) == "DV" && h.u32(0) >= 8193) h.little = true;
  const SInt64 nx = h.s32(0), ny = h.s32(4), nz = h.s32(8), mode = h.s32(12), next = h.s32(92);
  const SInt64 sequence = h.s16(182), waves = h.s16(196);
  static constexpr SInt64 kBytes[] = {1, 2, 4, 4, 8, 2, 2};
  // These limits also keep mode inside kBytes and waves inside the three-element arrays below.
  if (nx < 1 || nx > 8192 || ny < 1 || ny > 8192 || nz < 1 || nz > 1000 || mode < 0 || mode > 6 || waves < 1 ||
      waves > 3 || next < 0 || next > args.length)
    return false;
  const SInt64 bytes = kBytes[mode], section = nx * ny * bytes, start = kDVHeader + next;
  // Testing start first keeps the subtraction from going negative; together the tests ensure that
  // all nz sections lie within the file.
  if (start > args.length || section * nz > args.length - start) return false;
  const SInt64 zPerWave = nz / waves;
  SInt32 planes = SInt32(zPerWave), plane = 0;
  if (zPerWave >= 2 && args.subImageState && !args.firstOnly)
    choosePageToOpen(args.context, &planes, &plane, SInt16(args.alertKind), args.subImageState);
  // With fewer sections than waves zPerWave is 0, and the upper limit must still be 0 for the
  // clamp to be valid.
  plane = std::clamp<SInt32>(plane, 0, SInt32(std::max<SInt64>(zPerWave - 1, 0)));
  SInt32 wavelengths[3] = {0, 0, 0}, channels[3] = {1, 2, 3};
  for (SInt64 k = 0; k < waves; ++k) wavelengths[k] = SInt32(h.s16(198 + 2 * k));
  deltaVisionChannels(wavelengths, SInt32(waves), channels);
  auto sectionOf = [&](SInt64 wave) -> SInt64 {
    // Sequence 1 stores the waves of a plane side by side, otherwise all planes of one wave follow
    // each other. For 3 waves of 10 planes, plane 4 of wave 1 is section 13 or 14.
    const SInt64 index = sequence == 1 ? plane * waves + wave : wave * zPerWave + plane;
    return start + std::clamp<SInt64>(index, 0, nz - 1) * section;
  };
  auto sample = [&](const UInt8* at) -> double {
    if (mode == 0) return at[0];
    const HeaderWords word{at, h.little};
    return mode == 1 ? double(word.s16(0)) : double(word.u16(0));
  };
  const bool readable = mode == 0 || mode == 1 || mode == 6;
  // One range for every channel.
  double lo = 32000, hi = -32000;
  if (readable)
    for (SInt64 wave = 0; wave < waves; ++wave)
      for (SInt64 i = 0; i < nx * ny; ++i) {
        const double v = sample(args.bytes + sectionOf(wave) + i * bytes);
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
  // A picture without contrast gets scale 0, which avoids dividing by zero and stores 0
  // throughout. With a range of 100 to 1100 the scale is 65.535, so 300 becomes 13107.
  const double scale = hi > lo ? 65535.0 / (hi - lo) : 0;
  const SInt64 depth = waves == 1 ? (mode == 0 ? 8 : 16) : (mode == 0 ? 32 : 64);
  T_BildRecS* rec = args.document->bildPtr();
  if (!codecCreateWorld(args, nx, ny, depth)) {
    codecSetFormat(args.document, "DeltaVision", FOUR_CHAR_CODE("r3d "));
    return false;
  }
  setImageDimensions(args.document, nx, ny);
  rec->BitsProPixel = SInt16(depth);
  if (depth <= 8) fillGrayPalette(rec->Palette, 8, true);
  startLoadTiming(args.document);
  ODGWorld* world = rec->BildODGWorldPtr;
  // Clearing is needed because two waves leave one colour channel unwritten, and modes that are
  // not decoded write nothing at all.
  for (SInt64 y = 0; y < ny; ++y) std::memset(world->pixels + y * world->rowBytes, 0, std::size_t(world->rowBytes));
  for (SInt64 wave = 0; readable && wave < waves; ++wave) {
    const UInt8* src = args.bytes + sectionOf(wave);
    const int c = channels[wave];
    for (SInt64 y = 0; y < ny; ++y) {
      // Rows are stored from the bottom up, so the first row of a section becomes the last row of
      // the world.
      UInt8* row = world->pixels + (ny - 1 - y) * world->rowBytes;
      const UInt8* in = src + y * nx * bytes;
      for (SInt64 x = 0; x < nx; ++x) {
        if (mode == 0) {
          // A single wave is stored inverted as a palette index, 0 becoming 255, while colour
          // channels take the sample unchanged.
          if (waves == 1) row[x] = UInt8(255 - in[x]);
          else row[4 * x + c] = in[x];
          continue;
        }
        const double s = std::clamp(sample(in + x * bytes), lo, std::max(lo, hi));
        const UInt16 v = UInt16(std::lround((s - lo) * scale));
        if (waves == 1) {
          row[2 * x] = UInt8(v >> 8), row[2 * x + 1] = UInt8(v);
        } else {
          // Here the low byte comes first, unlike the 16-bit gray case above. Channel 1 starts at
          // byte 0 of the 8-byte pixel, and the last two bytes stay 0.
          UInt8* word = row + 8 * x + 2 * (c - 1);
          word[0] = UInt8(v), word[1] = UInt8(v >> 8);
        }
      }
    }
    // Cancelling is tested once per wave and leaves before the world is committed to the layer.
    if (codecRowCancelled(args, wave + 1, waves)) return false;
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  if (zPerWave >= 2) {
    rec->Seiten = SInt32(zPerWave);
    rec->AktSeite = plane;
  }
  codecSetFormat(args.document, "DeltaVision", FOUR_CHAR_CODE("r3d "));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
