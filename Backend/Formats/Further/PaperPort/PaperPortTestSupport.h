// Shared by the tests of PaperPort MAX documents: files built from the format's layout
// (header, image chunks with their part tables and tile grids, page chunks and the page
// directory) and the bi-level row coder that makes their 1-bit tiles, written over the
// T.4 and T.6 code words of the CCITT codec's own writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/TIFF/CCITTCodec.h"

namespace od::test {

using MAXBytes = std::vector<std::uint8_t>;

inline void maxPut16(MAXBytes& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2, 0);
  b[at] = std::uint8_t(v), b[at + 1] = std::uint8_t(v >> 8);
}
inline void maxPut32(MAXBytes& b, std::size_t at, std::uint32_t v) {
  maxPut16(b, at, v & 0xFFFF);
  maxPut16(b, at + 2, v >> 16);
}

/// One stored tile: its number and code as the tile data area holds them, the coded
/// bytes, and the size its tile-table entry gives (-1: the bytes plus the 4-byte header).
struct MAXTile {
  int number = 0;
  int code = 'C';
  MAXBytes coded;
  std::int64_t tableSize = -1;
};

/// One image chunk: sizes as stored (tileWidthField in bytes for 1-bit images), tiles
/// in row-major order.
struct MAXImage {
  int width = 0, height = 0, bits = 1, xResolution = 300;
  int tileWidthField = 0, tileHeight = 0, across = 1, down = 1;
  std::vector<MAXTile> tiles;
  int chunkId = 1;
  int parts = 5;
};

/// What else a test may bend in the file.
struct MAXLayout {
  std::string signature = "ViGC";
  std::int64_t chunkCountOverride = -1;  // else the chunks written
  std::vector<int> pageIds;              // the directory's image chunk ids (else each image's)
  bool roswellPointsElsewhere = false;   // each page's roswell gives a wrong image offset
  std::size_t cutTo = 0;                 // the file cut to this many bytes (0: whole)
};

/// A chunk of the main layout: tag, size, id, in-use flag and flags in its 32-byte head.
inline MAXBytes maxChunk(int id, int flags, MAXBytes body) {
  MAXBytes c(32, 0);
  maxPut16(c, 0, 0x5A56);
  maxPut16(c, 6, std::uint32_t(id));
  maxPut16(c, 8, 1);
  maxPut16(c, 26, std::uint32_t(flags));
  c.insert(c.end(), body.begin(), body.end());
  maxPut32(c, 2, std::uint32_t(c.size()));
  return c;
}

inline MAXBytes maxImageChunk(const MAXImage& image) {
  MAXBytes c(32, 0);
  maxPut16(c, 42, std::uint32_t(image.width));
  maxPut16(c, 44, std::uint32_t(image.height));
  maxPut16(c, 46, std::uint32_t(image.xResolution));
  maxPut16(c, 48, std::uint32_t(image.xResolution));
  maxPut16(c, 52, std::uint32_t(image.bits));
  maxPut16(c, 54, image.bits == 24 ? 3 : 1);
  maxPut16(c, 66, std::uint32_t(image.parts));
  const std::size_t info = 68 + 8 * std::size_t(image.parts);
  c.resize(info, 0);
  maxPut16(c, info + 4, std::uint32_t(image.tileWidthField));
  maxPut16(c, info + 6, std::uint32_t(image.tileHeight));
  maxPut16(c, info + 8, std::uint32_t(image.across));
  maxPut16(c, info + 10, std::uint32_t(image.down));
  maxPut16(c, info + 12, std::uint32_t(image.tiles.size()));
  for (std::size_t i = 0; i < image.tiles.size(); ++i) {
    const MAXTile& t = image.tiles[i];
    maxPut16(c, info + 14 + 10 * i, std::uint32_t(t.code));
    maxPut32(c, info + 16 + 10 * i,
             std::uint32_t(t.tableSize >= 0 ? t.tableSize : std::int64_t(t.coded.size()) + 4));
  }
  const std::size_t data = c.size();
  for (const MAXTile& t : image.tiles) {
    const std::size_t at = c.size();
    maxPut16(c, at, std::uint32_t(t.number));
    maxPut16(c, at + 2, std::uint32_t(t.code));
    c.insert(c.end(), t.coded.begin(), t.coded.end());
  }
  maxPut16(c, 0, 0x5A56);
  maxPut32(c, 2, std::uint32_t(c.size()));
  maxPut16(c, 6, std::uint32_t(image.chunkId));
  maxPut16(c, 8, 1);
  maxPut16(c, 26, 0x1000);
  if (image.parts >= 5) {
    maxPut32(c, 68 + 8 * 3, std::uint32_t(info - 32));
    maxPut32(c, 68 + 8 * 4, std::uint32_t(data - 32));
  }
  return c;
}

/// A file of the main layout: header, then per page its image chunk and page chunk, then
/// the directory.
inline MAXBytes maxFile(const std::vector<MAXImage>& images, const MAXLayout& layout = {}) {
  MAXBytes f(200, 0);
  std::memcpy(f.data(), layout.signature.data(), 4);
  maxPut32(f, 136, 200);
  std::vector<std::uint32_t> imageAt, roswellAt;
  for (const MAXImage& image : images) {
    imageAt.push_back(std::uint32_t(f.size()));
    const MAXBytes c = maxImageChunk(image);
    f.insert(f.end(), c.begin(), c.end());
    roswellAt.push_back(std::uint32_t(f.size()));
    MAXBytes body(200, 0);
    maxPut32(body, 66 - 32, imageAt.back() + (layout.roswellPointsElsewhere ? 2 : 0));
    const MAXBytes r = maxChunk(0, 0x4000, body);
    f.insert(f.end(), r.begin(), r.end());
  }
  const std::uint32_t dir = std::uint32_t(f.size());
  MAXBytes body(22 + 12 * images.size(), 0);
  maxPut16(body, 0, std::uint32_t(images.size()));
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int id = i < layout.pageIds.size() ? layout.pageIds[i] : images[i].chunkId;
    maxPut16(body, 22 + 12 * i, std::uint32_t(id));
    maxPut32(body, 22 + 12 * i + 4, roswellAt[i]);
  }
  const MAXBytes d = maxChunk(0, 0x8000, body);
  f.insert(f.end(), d.begin(), d.end());
  maxPut32(f, 92, std::uint32_t(images.size()));
  maxPut32(f, 108, std::uint32_t(layout.chunkCountOverride >= 0 ? layout.chunkCountOverride
                                                                 : std::int64_t(2 * images.size() + 1)));
  maxPut32(f, 164, dir);
  if (layout.cutTo) f.resize(layout.cutTo);
  return f;
}

/// A version-A file: the directory is the first chunk, then one image chunk per page
/// (these chunks carry no id: 0), each one tile.
struct MAXVersionAPage {
  int width = 0, height = 0, bits = 1, directoryId = 0;
  MAXBytes coded;
};
inline MAXBytes maxVersionAFile(const std::vector<MAXVersionAPage>& pages) {
  MAXBytes f(128, 0);
  std::memcpy(f.data(), "ViGA", 4);
  maxPut32(f, 36, std::uint32_t(pages.size()));
  maxPut32(f, 50, std::uint32_t(pages.size() + 1));
  maxPut32(f, 88, 128);
  MAXBytes dir(52 + 12 * pages.size(), 0);
  maxPut16(dir, 6, 0x8000);
  maxPut32(dir, 2, std::uint32_t(dir.size()));
  std::uint32_t at = 128 + std::uint32_t(dir.size());
  std::vector<MAXBytes> chunks;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const MAXVersionAPage& p = pages[i];
    MAXBytes c(66, 0);
    maxPut16(c, 6, 0x4000);
    maxPut16(c, 38, std::uint32_t(p.width));
    maxPut16(c, 40, std::uint32_t(p.height));
    maxPut16(c, 42, 200);
    maxPut16(c, 46, std::uint32_t(p.bits));
    maxPut32(c, 32, std::uint32_t(p.coded.size()));
    c.insert(c.end(), p.coded.begin(), p.coded.end());
    maxPut32(c, 2, std::uint32_t(c.size()));
    maxPut16(dir, 52 + 12 * i, std::uint32_t(p.directoryId));
    maxPut32(dir, 52 + 12 * i + 2, at);
    at += std::uint32_t(c.size());
    chunks.push_back(c);
  }
  f.insert(f.end(), dir.begin(), dir.end());
  for (const MAXBytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  return f;
}

/// Bits written most significant first.
struct MAXBitWriter {
  MAXBytes bytes = MAXBytes(1 << 16, 0);
  SInt64 bit = 0;
  void put(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i, ++bit)
      if ((value >> i) & 1) bytes[std::size_t(bit >> 3)] |= std::uint8_t(0x80 >> (bit & 7));
  }
  void align() { bit = (bit + 7) & ~SInt64(7); }
  void mode(int number) { writeFaxModeCodeWord(SInt16(number), bytes.data(), &bit, 1); }
  void run(SInt64 length, bool black) { writeFaxRunLength(length, black ? 1 : 0, bytes.data(), &bit, 1); }
  MAXBytes done() const { return MAXBytes(bytes.begin(), bytes.begin() + (bit + 7) / 8 + 4); }
};

/// The changes of a row of pixels (1 black): -1, the positions, W three times.
inline std::vector<int> maxChangeList(const std::vector<std::uint8_t>& row) {
  const int W = int(row.size());
  std::vector<int> list{-1};
  std::uint8_t colour = 0;
  for (int x = 0; x < W; ++x)
    if (row[std::size_t(x)] != colour) list.push_back(x), colour = row[std::size_t(x)];
  list.insert(list.end(), {W, W, W});
  return list;
}

/// A coded row (mode 2) against the reference row's change list, as the decoder walks it
/// (a0 starts at -1, so a first horizontal run counts one more pixel).
inline void maxCodeRow(MAXBitWriter& w, const std::vector<std::uint8_t>& row, const std::vector<int>& reference) {
  const int W = int(row.size());
  const auto nextChange = [&](int from, std::uint8_t colour) {
    for (int x = std::max(from, 0); x < W; ++x)
      if (row[std::size_t(x)] != colour) return x;
    return W;
  };
  const auto refAt = [&](int i) { return i >= 0 && i < int(reference.size()) ? reference[std::size_t(i)] : W; };
  int a0 = -1, r = 1;
  bool white = true;
  while (a0 < W) {
    while (refAt(r) <= a0 && r < int(reference.size())) r += 2;
    const int b1 = refAt(r), b2 = refAt(r + 1);
    const int a1 = nextChange(a0 + 1, white ? 0 : 1);
    if (b2 < a1) {
      w.mode(1);
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      static constexpr int kVertical[] = {9, 8, 7, 3, 4, 5, 6};  // VL3 .. VR3
      w.mode(kVertical[a1 - b1 + 3]);
      a0 = a1;
      if (a1 < W) white = !white, r -= 1;
    } else {
      const int a2 = nextChange(a1 + 1, white ? 1 : 0);
      w.mode(2);
      w.run(a1 - a0, !white);
      w.run(a2 - a1, white);
      a0 = a2;
    }
  }
}

/// A bi-level tile of rows (1 black), each row coded by the mode rowModes gives (0 raw,
/// 1 list, 2 coded, 3 blank: a run of all-white rows as one count; missing: 2). versionA
/// writes no mode bits (every row coded).
inline MAXBytes maxBilevelTile(const std::vector<std::vector<std::uint8_t>>& rows, const std::vector<int>& rowModes = {},
                               bool versionA = false) {
  MAXBitWriter w;
  const int W = rows.empty() ? 0 : int(rows[0].size());
  std::vector<int> reference{-1, W, W, W};
  for (std::size_t y = 0; y < rows.size(); ++y) {
    const int mode = y < rowModes.size() ? rowModes[y] : 2;
    if (versionA) {
      maxCodeRow(w, rows[y], reference);
      reference = maxChangeList(rows[y]);
      continue;
    }
    w.put(std::uint32_t(mode), 2);
    if (mode == 0) {
      w.align();
      for (int x = 0; x < W; x += 8) {
        std::uint8_t byte = 0;
        for (int k = 0; k < 8 && x + k < W; ++k) byte |= std::uint8_t(rows[y][std::size_t(x + k)] << (7 - k));
        w.put(byte, 8);
      }
      reference = maxChangeList(rows[y]);
    } else if (mode == 1) {
      w.align();
      const std::vector<int> list = maxChangeList(rows[y]);
      for (std::size_t i = 1; i + 2 < list.size(); ++i) w.put(std::uint32_t(list[i]), 16);
      reference = list;
    } else if (mode == 3) {
      std::size_t n = 1;
      while (y + n < rows.size() && n < 63 && y + n < rowModes.size() && rowModes[y + n] == 3) ++n;
      w.put(std::uint32_t(n), 6);
      y += n - 1;
      reference = {-1, W, W, W};
    } else {
      maxCodeRow(w, rows[y], reference);
      reference = maxChangeList(rows[y]);
    }
  }
  return w.done();
}

}  // namespace od::test
