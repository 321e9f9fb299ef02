/*
 * Reduces 32-bit pixels to 8-bit palette indices and provides the histogram, median-cut and
 * nearest-colour steps for separate use. quantizeARGBToIndexed first counts distinct colours; if
 * they fit, it builds an exact palette, otherwise it runs histogram, median cut, inverse map and
 * error diffusion in that order. A transparent entry is added last, once the real entries are
 * fixed. Pixels are four bytes with red, green and blue at offsets 1 to 3, and byte palettes hold
 * three bytes per entry. Working tables come from newTable, whose null result makes the calling
 * step give up.
 */
#include "Backend/Shared/Palette/ColorQuantizer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// Largest size in bytes of one working table, shared by all threads; 0 means no limit. Relaxed
// access is enough because no other data is published through it.
std::atomic<std::size_t> gTableLimit{0};

/// A working table of count zeroed elements; null when it cannot be had.
template <class T>
std::unique_ptr<T[]> newTable(std::size_t count) {
  const std::size_t limit = gTableLimit.load(std::memory_order_relaxed);
  // The division test comes first, so the product in the second test cannot wrap round.
  if (count > SIZE_MAX / sizeof(T) || (limit && count * sizeof(T) > limit))
    return nullptr;
  // The trailing parentheses zero the elements. The colour flags in quantizeARGBToIndexed rely on
  // this, since they are read before anything is written.
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

/// Floyd-Steinberg over the image through the inverse map: rows are copied one ahead
/// into a two-row window of 8-bit channels (the spreading clamps every value to 0..255,
/// so a byte holds the working value exactly).
bool mapThroughInverseMap(SInt64 width, SInt64 height, const UInt8* pixels, SInt64 bytesPerRow, const UInt8* palette,
                          const UInt8* map, UInt8* indices, bool diffusion) {
  const std::size_t w = std::size_t(width);
  // Without diffusion each pixel is a plain lookup. The cell number has six bits per channel, red
  // highest: (255, 0, 4) gives 63 * 4096 + 0 + 1 = 258049.
  if (!diffusion) {
    for (SInt64 y = 0; y < height; ++y) {
      const UInt8* s = pixels + y * bytesPerRow;
      UInt8* out = indices + std::size_t(y) * w;
      for (std::size_t x = 0; x < w; ++x, s += 4)
        out[x] = map[(std::size_t(s[1] >> 2) << 12) | (std::size_t(s[2] >> 2) << 6) | (s[3] >> 2)];
    }
    return true;
  }
  auto window = newTable<UInt8>(6 * w);
  if (!window)
    return false;
  UInt8* cur = window.get();
  UInt8* next = cur + 3 * w;
  const auto load = [&](UInt8* row, SInt64 y) {
    const UInt8* s = pixels + y * bytesPerRow;
    for (std::size_t x = 0; x < w; ++x, s += 4) {
      row[3 * x] = s[1];
      row[3 * x + 1] = s[2];
      row[3 * x + 2] = s[3];
    }
  };
  load(cur, 0);
  for (SInt64 y = 0; y < height; ++y) {
    const bool below = y + 1 < height;
    // The lower row must be loaded before the current one is processed; loading it later would
    // wipe out the errors already spread into it.
    if (below)
      load(next, y + 1);
    UInt8* out = indices + std::size_t(y) * w;
    for (std::size_t x = 0; x < w; ++x) {
      UInt8* p = cur + 3 * x;
      const UInt8 index = map[(std::size_t(p[0] >> 2) << 12) | (std::size_t(p[1] >> 2) << 6) | (p[2] >> 2)];
      out[x] = index;
      const UInt8* c = palette + 3 * std::size_t(index);
      // Writes go only to later pixels, so the three channels of this pixel do not disturb one
      // another. An error of 20 gives 8 to the right, then 3, 6 and 1 below, so 2 is dropped; an
      // error of -20 gives the same shares negated, which a right shift would not.
      for (int k = 0; k < 3; ++k) {
        const int e = int(p[k]) - int(c[k]);
        if (e == 0)
          continue;
        // Shares truncate towards zero, each added and clamped on its own.
        if (x + 1 < w)
          p[3 + k] = UInt8(clamp255(p[3 + k] + e * 7 / 16));
        if (below) {
          UInt8* q = next + 3 * x + k;
          if (x > 0)
            q[-3] = UInt8(clamp255(q[-3] + e * 3 / 16));
          q[0] = UInt8(clamp255(q[0] + e * 5 / 16));
          if (x + 1 < w)
            q[3] = UInt8(clamp255(q[3] + e / 16));
        }
      }
    }
    // The lower row, with its received errors, becomes the current one, and the old buffer is free
    // for the next load.
    std::swap(cur, next);
  }
  return true;
}

// ---- Median cut ----------------------------------------------------------------------

struct MedianCutBox {
  int rmin, rmax, gmin, gmax, bmin, bmax;
  SInt64 volume;
  int cr, cg, cb;
  UInt32 packed;
};

// Borrows the histogram, which must hold 2 to the power 3 * bits cells and stay unchanged while
// boxes are cut.
struct Cutter {
  const UInt32* hist;
  int bits;
  UInt32 at(int r, int g, int b) const { return hist[(std::size_t(r) << (2 * bits)) | (std::size_t(g) << bits) | b]; }

  /// Pixels of the box in the plane v of axis (0 red, 1 green, 2 blue).
  UInt64 planeCount(const MedianCutBox& x, int axis, int v) const {
    UInt64 n = 0;
    if (axis == 0) {
      for (int g = x.gmin; g <= x.gmax; ++g)
        for (int b = x.bmin; b <= x.bmax; ++b) n += at(v, g, b);
    } else if (axis == 1) {
      for (int r = x.rmin; r <= x.rmax; ++r)
        for (int b = x.bmin; b <= x.bmax; ++b) n += at(r, v, b);
    } else {
      for (int r = x.rmin; r <= x.rmax; ++r)
        for (int g = x.gmin; g <= x.gmax; ++g) n += at(r, g, v);
    }
    return n;
  }
  UInt64 count(const MedianCutBox& x) const {
    UInt64 n = 0;
    for (int r = x.rmin; r <= x.rmax; ++r) n += planeCount(x, 0, r);
    return n;
  }
  // An empty box has a side of 0 and so volume 0, which keeps it from being picked while a box
  // with a cell in it remains.
  static void setVolume(MedianCutBox& x) {
    x.volume = SInt64(x.rmax - x.rmin + 1) * (x.gmax - x.gmin + 1) * (x.bmax - x.bmin + 1);
    if (x.volume < 0)
      x.volume = 0;
  }
  // Each side moves in to the first plane that holds pixels, but never past the opposite side.
  // With an empty histogram the lower sides therefore climb to the top, leaving the single
  // brightest cell.
  void shrink(MedianCutBox& x) const {
    while (x.rmin < x.rmax && planeCount(x, 0, x.rmin) == 0) ++x.rmin;
    while (x.rmax > x.rmin && planeCount(x, 0, x.rmax) == 0) --x.rmax;
    while (x.gmin < x.gmax && planeCount(x, 1, x.gmin) == 0) ++x.gmin;
    while (x.gmax > x.gmin && planeCount(x, 1, x.gmax) == 0) --x.gmax;
    while (x.bmin < x.bmax && planeCount(x, 2, x.bmin) == 0) ++x.bmin;
    while (x.bmax > x.bmin && planeCount(x, 2, x.bmax) == 0) --x.bmax;
    setVolume(x);
  }
  // Cuts box along its longest side: box keeps the lower part and copy receives the upper one. The
  // two must be different objects, because copy is overwritten while box is still in use.
  void split(MedianCutBox& box, MedianCutBox& copy) const {
    const UInt64 half = count(box) / 2;
    const int lr = box.rmax - box.rmin, lg = box.gmax - box.gmin, lb = box.bmax - box.bmin;
    // On a tie the later axis wins: blue before green, green before red.
    const int axis = (lr > lg && lr > lb) ? 0 : (lg > lb ? 1 : 2);
    int* lo[3] = {&box.rmin, &box.gmin, &box.bmin};
    int* hi[3] = {&box.rmax, &box.gmax, &box.bmax};
    const int minimum = *lo[axis], maximum = *hi[axis];
    int cut = minimum;
    if (half >= 1) {  // boxes of fewer than 2 pixels are not walked
      UInt64 sum = 0;
      while (cut <= maximum) {
        const UInt64 before = sum;
        sum += planeCount(box, axis, cut);
        // The first plane with pixels is always passed, then the walk stops where the running sum
        // reaches half. Planes of 1, 5 and 2 pixels have half = 4; the sums run 1, 6, so the cut
        // falls on the second plane and the third goes to copy.
        if (before == 0 || sum < half) {
          ++cut;
          continue;
        }
        break;
      }
    }
    // The upper part must keep at least one plane. Planes of 3 and 1 pixels stop at the second,
    // which is pulled back to the first. For a single plane the cut lands below the minimum, so
    // box becomes empty and copy keeps the cell.
    cut = std::min(cut, maximum - 1);
    // The copy is taken before the upper bound is lowered, so that it keeps the original maximum.
    copy = box;
    *hi[axis] = cut;
    int* copyLo[3] = {&copy.rmin, &copy.gmin, &copy.bmin};
    *copyLo[axis] = cut + 1;
    shrink(box);
    shrink(copy);
  }
};

}  // namespace

namespace testing_hooks {
// Applies to tables requested from now on; a small value forces the out-of-memory paths, and 0
// lifts the limit.
void setQuantizerTableLimit(std::size_t bytes) { gTableLimit.store(bytes, std::memory_order_relaxed); }
}  // namespace testing_hooks

// Gives the smallest depth from 1 to 8 that can number the entries: 3 colours need 2 bits, 17 need
// 5, and counts above 256 stay at 8.
SInt32 paletteDepthForCount(SInt32 count) {
  SInt32 depth = 1;
  while (depth < 8 && count > (SInt32(1) << depth)) ++depth;
  return depth;
}

// Fills all 64 * 64 * 64 cells with the entry nearest to the cell's lowest corner, measured as the
// sum of the channel differences. Entries past 256 are ignored, and a count of 0 or less leaves
// the map untouched.
void buildInverseColorMap(const UInt8* palette, SInt32 count, UInt8* map) {
  if (count <= 0)
    return;
  const std::size_t n = std::size_t(std::min<SInt32>(count, 256));
  // Each candidate is (distance << 8) | index, so the smallest value is the nearest entry
  // and, among equal distances, the lowest index.
  std::vector<UInt32> blue(64 * n), base(n);
  for (std::size_t b = 0; b < 64; ++b)
    for (std::size_t k = 0; k < n; ++k)
      blue[b * n + k] = (UInt32(std::abs(int(b * 4) - int(palette[3 * k + 2]))) << 8) | UInt32(k);
  for (std::size_t r = 0; r < 64; ++r) {
    for (std::size_t g = 0; g < 64; ++g) {
      for (std::size_t k = 0; k < n; ++k)
        base[k] = UInt32(std::abs(int(r * 4) - int(palette[3 * k])) + std::abs(int(g * 4) - int(palette[3 * k + 1])))
                  << 8;
      UInt8* out = map + (r << 12) + (g << 6);
      for (std::size_t b = 0; b < 64; ++b) {
        const UInt32* bl = blue.data() + b * n;
        UInt32 best = UINT32_MAX;
        // Only the blue term carries the index; the low byte of base is 0, so the sum keeps it
        // intact. For cell (1, 1, 1), black at index 0 scores 12 * 256 = 3072 and (10, 10, 10) at
        // index 1 scores 18 * 256 + 1 = 4609, so black wins.
        for (std::size_t k = 0; k < n; ++k) best = std::min(best, base[k] + bl[k]);
        out[b] = UInt8(best & 0xFF);
      }
    }
  }
}

void buildColorHistogram(UInt32* histogram, SInt32 bitsPerPixel, bool mode16, SInt64 width, SInt64 height,
                         const UInt8* pixels, const RGBColor* palette, bool clear, SInt64 bytesPerRow, SInt32 bits) {
  if (!histogram || (bits != 4 && bits != 5))
    return;
  const std::size_t cells = std::size_t(1) << (3 * bits);
  // Clearing comes before the pixel checks, so a call without pixels can simply reset the table.
  // With clear off, counts add to those of earlier calls.
  if (clear)
    std::memset(histogram, 0, cells * sizeof(UInt32));
  if (!pixels || width <= 0 || height <= 0)
    return;
  const auto cell = [bits](unsigned r, unsigned g, unsigned b) {
    return (std::size_t(r) << (2 * bits)) | (std::size_t(g) << bits) | b;
  };
  const auto paletteCell = [&](unsigned i) {
    const RGBColor& c = palette[i];
    return cell(c.red >> (16 - bits), c.green >> (16 - bits), c.blue >> (16 - bits));
  };
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* s = pixels + y * bytesPerRow;
    switch (bitsPerPixel) {
      case 4:
        if (!palette)
          return;
        for (SInt64 x = 0; x < width; ++x) ++histogram[paletteCell((x & 1) ? (s[x / 2] & 15) : (s[x / 2] >> 4))];
        break;
      case 8:
        if (!palette)
          return;
        for (SInt64 x = 0; x < width; ++x) ++histogram[paletteCell(s[x])];
        break;
      case 16:
        for (SInt64 x = 0; x < width; ++x) {
          UInt16 v;
          std::memcpy(&v, s + 2 * x, 2);
          // In mode16 the value itself is the cell number, and one beyond the table is skipped
          // below. Otherwise the top bit is masked off, as it belongs to no channel.
          std::size_t c = mode16 ? v : (v & 0x7FFF);
          // Each field drops its lowest bit: 0x7FFF becomes 15, 15, 15, the last of the 4096
          // cells.
          if (bits == 4 && !mode16)  // 5-5-5 fields reduced to 4 bits each
            c = cell((c >> 11) & 15, (c >> 6) & 15, (c >> 1) & 15);
          if (c < cells)
            ++histogram[c];
        }
        break;
      case 32:
        for (SInt64 x = 0; x < width; ++x, s += 4)
          ++histogram[cell(s[1] >> (8 - bits), s[2] >> (8 - bits), s[3] >> (8 - bits))];
        break;
      case 64:
        for (SInt64 x = 0; x < width; ++x, s += 8) {
          UInt16 c[3];
          std::memcpy(c, s, 6);
          ++histogram[cell(c[0] >> (16 - bits), c[1] >> (16 - bits), c[2] >> (16 - bits))];
        }
        break;
      default: return;
    }
  }
}

// Returns 1 on success. On 0 the palette has not been touched, because it is written only after
// all boxes exist.
SInt32 buildMedianCutPalette(const void*, const UInt32* histogram, SInt32, SInt32 wanted, RGBColor* palette,
                             SInt32 bits) {
  if (!histogram || !palette || (bits != 4 && bits != 5))
    return 0;
  wanted = std::clamp<SInt32>(wanted, 1, 256);
  auto boxes = newTable<MedianCutBox>(256);
  if (!boxes)
    return 0;
  const Cutter cutter{histogram, bits};
  const int top = (1 << bits) - 1;
  boxes[0] = MedianCutBox{0, top, 0, top, 0, top, 0, 0, 0, 0, 0};
  cutter.shrink(boxes[0]);
  int count = 1;
  // This always ends with exactly wanted boxes. When fewer cells hold pixels, single cells are
  // split into an empty box and the cell, and both have the same centre, so the palette then
  // repeats colours.
  while (count < wanted) {
    int pick = 0;
    for (int i = 1; i < count; ++i)
      if (boxes[i].volume > boxes[pick].volume)
        pick = i;
    cutter.split(boxes[pick], boxes[count]);
    ++count;
  }
  for (int i = 0; i < count; ++i) {
    MedianCutBox& x = boxes[i];
    x.cr = x.rmin + (x.rmax - x.rmin) / 2;
    x.cg = x.gmin + (x.gmax - x.gmin) / 2;
    x.cb = x.bmin + (x.bmax - x.bmin) / 2;
    x.packed = (UInt32(x.cr) << (2 * bits)) | (UInt32(x.cg) << bits) | UInt32(x.cb);
  }
  std::stable_sort(boxes.get(), boxes.get() + count,
                   [](const MedianCutBox& a, const MedianCutBox& b) { return a.packed > b.packed; });
  std::fill(palette, palette + 256, RGBColor{0, 0, 0});
  // Four-bit levels reach 15 * 17 = 255, five-bit levels only 31 * 8 = 248.
  const int widen = bits == 4 ? 17 : 8;
  for (int k = 0; k < count; ++k)
    setRGBColorFrom8Bit(&palette[k], UInt8(clamp255(boxes[k].cr * widen)), UInt8(clamp255(boxes[k].cg * widen)),
                        UInt8(clamp255(boxes[k].cb * widen)));
  return 1;
}

// Writes width * height indices without row padding. If the inverse map cannot be allocated, the
// indices are left unchanged.
void mapARGBToPalette(SInt64 width, SInt64 height, const UInt8* pixels, SInt64 bytesPerRow, const UInt8* palette,
                      SInt32 count, UInt8* indices, bool diffusion) {
  if (width <= 0 || height <= 0 || !pixels || !palette || !indices || count <= 0)
    return;
  auto map = newTable<UInt8>(kInverseMapCells);
  if (!map)
    return;
  buildInverseColorMap(palette, count, map.get());
  mapThroughInverseMap(width, height, pixels, bytesPerRow, palette, map.get(), indices, diffusion);
}

bool quantizeARGBToIndexed(SInt64 width, SInt64 height, SInt32, const UInt8* pixels, SInt64 bytesPerRow,
                           SInt32 alphaMode, const UInt8* mask, SInt64 maskBytesPerRow, SInt32* indexBits,
                           UInt8** indexBuffer, SInt64* indexRowBytes, SInt32* transparentIndex, UInt8* palette,
                           SInt32 maximumColors, SInt32, ProgressReporter*, bool transparentSwitch,
                           RGBColor transparentColor, SInt32* paletteDepth) {
  // Cleared before any check, so that a caller finds null after every failure.
  if (indexBuffer)
    *indexBuffer = nullptr;
  if (width <= 0 || height <= 0 || !pixels || !palette || !indexBuffer)
    return false;
  const bool masked = alphaMode == kQuantizeAlphaMask && mask;
  const bool transparency = masked || transparentSwitch;
  maximumColors = std::clamp<SInt32>(maximumColors, 2, 256);
  // One place is held back for the transparent entry. As the maximum is at least 2, room is at
  // least 1.
  const SInt32 room = maximumColors - (transparency ? 1 : 0);
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  if (w > SIZE_MAX / h)
    return false;

  auto* indices = static_cast<UInt8*>(allocateSizedBlock(UInt64(w) * h));
  if (!indices)
    return false;
  // Until the end the index block belongs to this function, so failures after its allocation leave
  // through here.
  const auto fail = [&] {
    freeSizedBlock(&indices);
    return false;
  };
  SInt32 entries = 0;
  UInt8 triples[256 * 3] = {};
  {
    // Distinct colours, counted until they exceed the room.
    auto seen = newTable<UInt8>(std::size_t(1) << 24);
    if (!seen)
      return fail();
    SInt32 distinct = 0;
    for (std::size_t y = 0; y < h && distinct <= room; ++y) {
      const UInt8* s = pixels + SInt64(y) * bytesPerRow;
      for (std::size_t x = 0; x < w; ++x, s += 4) {
        UInt8& flag = seen[(std::size_t(s[1]) << 16) | (std::size_t(s[2]) << 8) | s[3]];
        if (!flag) {
          flag = 1;
          if (++distinct > room)
            break;
        }
      }
    }
    if (distinct <= room) {
      // Exact: the colours in increasing value; the flag table then holds each colour's index.
      for (std::size_t v = 0; v < (std::size_t(1) << 24); ++v) {
        if (!seen[v])
          continue;
        // Each flag is read before its index replaces it, and the scan never returns to it, so
        // index 0 cannot be mistaken for an unseen colour.
        seen[v] = UInt8(entries);
        triples[3 * entries] = UInt8(v >> 16);
        triples[3 * entries + 1] = UInt8(v >> 8);
        triples[3 * entries + 2] = UInt8(v);
        ++entries;
      }
      for (std::size_t y = 0; y < h; ++y) {
        const UInt8* s = pixels + SInt64(y) * bytesPerRow;
        UInt8* out = indices + y * w;
        for (std::size_t x = 0; x < w; ++x, s += 4)
          out[x] = seen[(std::size_t(s[1]) << 16) | (std::size_t(s[2]) << 8) | s[3]];
      }
    }
  }
  // The image has at least one pixel, so an exact palette is never empty and 0 can only mean that
  // there were too many colours.
  if (entries == 0) {
    // Reduction: median cut at 5 bits, then diffusion through the inverse map.
    auto histogram = newTable<UInt32>(std::size_t(1) << 15);
    auto map = newTable<UInt8>(kInverseMapCells);
    if (!histogram || !map)
      return fail();
    buildColorHistogram(histogram.get(), 32, false, width, height, pixels, nullptr, true, bytesPerRow, 5);
    RGBColor colors[256];
    if (!buildMedianCutPalette(nullptr, histogram.get(), 0, room, colors, 5))
      return fail();
    for (SInt32 k = 0; k < room; ++k) {
      triples[3 * k] = UInt8(colors[k].red >> 8);
      triples[3 * k + 1] = UInt8(colors[k].green >> 8);
      triples[3 * k + 2] = UInt8(colors[k].blue >> 8);
    }
    entries = room;
    buildInverseColorMap(triples, entries, map.get());
    if (!mapThroughInverseMap(width, height, pixels, bytesPerRow, triples, map.get(), indices, true))
      return fail();
  }

  SInt32 transparent = -1;
  if (transparency) {
    // The transparent entry's colour is one the palette does not hold, the same on every
    // run: a random colour could repeat a real entry, and a reader that matches pixels
    // to colours would then make that entry's pixels transparent too.
    UInt32 candidate = 0;
    // At most 255 entries are in use here, so the search ends by 255 at the latest. A palette
    // holding 0x000000 and 0x000001 gets 0x000002.
    for (;; ++candidate) {
      bool taken = false;
      for (SInt32 k = 0; k < entries && !taken; ++k)
        taken = ((UInt32(triples[3 * k]) << 16) | (UInt32(triples[3 * k + 1]) << 8) | triples[3 * k + 2]) ==
                candidate;
      if (!taken)
        break;
    }
    transparent = entries;
    triples[3 * entries] = UInt8(candidate >> 16);
    triples[3 * entries + 1] = UInt8(candidate >> 8);
    triples[3 * entries + 2] = UInt8(candidate);
    ++entries;
    const UInt8 r = UInt8(transparentColor.red >> 8), g = UInt8(transparentColor.green >> 8),
                b = UInt8(transparentColor.blue >> 8);
    // A usable mask takes precedence over the colour test, and a mask value of 128 still counts as
    // opaque. The colour test reads the source pixels, since after diffusion an index no longer
    // tells the original colour.
    for (std::size_t y = 0; y < h; ++y) {
      UInt8* out = indices + y * w;
      if (masked) {
        const UInt8* m = mask + SInt64(y) * maskBytesPerRow;
        for (std::size_t x = 0; x < w; ++x)
          if (m[x] > 128)
            out[x] = UInt8(transparent);
      } else {
        const UInt8* s = pixels + SInt64(y) * bytesPerRow;
        for (std::size_t x = 0; x < w; ++x, s += 4)
          if (s[1] == r && s[2] == g && s[3] == b)
            out[x] = UInt8(transparent);
      }
    }
  }

  // The caller's palette is written only on success and needs room for three bytes per entry, up
  // to maximumColors entries. Ownership of the index block passes to the caller at this point.
  std::memcpy(palette, triples, std::size_t(entries) * 3);
  *indexBuffer = indices;
  if (indexBits)
    *indexBits = 8;
  if (indexRowBytes)
    *indexRowBytes = width;
  if (transparentIndex)
    *transparentIndex = transparent;
  // This can be less than the 8 bits each index occupies: 5 entries report depth 3.
  if (paletteDepth)
    *paletteDepth = paletteDepthForCount(entries);
  return true;
}

// ---- Small colour operations ----------------------------------------------------------

void setRGBColorComponents(RGBColor* color, UInt16 red, UInt16 green, UInt16 blue) { *color = {red, green, blue}; }

// Compares high bytes only, so (0x1234, 0x12FF, 0x1200) passes here, while isGrayRGBColor compares
// all 16 bits and rejects it.
SInt32 isGrayPalette(const RGBColor* palette, SInt32 bits) {
  if (!palette || bits < 0 || bits > 8)
    return 0;
  for (SInt32 i = 0; i < (SInt32(1) << bits); ++i) {
    const int r = palette[i].red >> 8;
    if ((palette[i].green >> 8) != r || (palette[i].blue >> 8) != r)
      return 0;
  }
  return 1;
}

SInt32 isEqualRGBColor(const RGBColor* a, const RGBColor* b) { return *a == *b ? 1 : 0; }

SInt32 isRGBColorEqualTo(const RGBColor* color, UInt16 red, UInt16 green, UInt16 blue) {
  return (color->red == red && color->green == green && color->blue == blue) ? 1 : 0;
}

SInt32 isSameRGBColor8(const RGBColor* a, const RGBColor* b) {
  return ((a->red >> 8) == (b->red >> 8) && (a->green >> 8) == (b->green >> 8) && (a->blue >> 8) == (b->blue >> 8))
             ? 1
             : 0;
}

SInt32 isGrayRGBColor(const RGBColor* color) {
  return (color->red == color->green && color->green == color->blue) ? 1 : 0;
}

// A NaN fails both comparisons and stays as it is.
void clampDoubleToRange(double* value, double minimum, double maximum) {
  if (*value < minimum)
    *value = minimum;
  else if (*value > maximum)
    *value = maximum;
}

// Values are moved, not rescaled: 0xD8 holds 3, 1, 2, 0 and becomes 0x31, 0x20. The destination
// needs twice the source size and must not start at the same address, or the second write would
// replace a source byte not yet read.
void expand2BitTo4BitPixels(const UInt8* source, UInt8* destination, SInt64 sourceBytes) {
  for (SInt64 i = 0; i < sourceBytes; ++i) {
    const UInt8 v = source[i];
    destination[2 * i] = UInt8(((v >> 6) & 3) << 4 | ((v >> 4) & 3));
    destination[2 * i + 1] = UInt8(((v >> 2) & 3) << 4 | (v & 3));
  }
}

}  // namespace od
