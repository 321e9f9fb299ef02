/*
 * Loads a Palm database into memory, finds the pictures among its records and decodes one of them
 * into a malloc'd RGB buffer. A request runs from loading through scanTealPaintRecords, which
 * picks the head record and derives the tile grid, to assembleTealPaintImage, which decodes
 * records one at a time and pastes them in place. File bytes are reached through a bounds-checked
 * accessor or the run-length reader, and both give 0 past the data, so a short file yields zeros.
 * Sizes taken from the file are checked before memory is allocated for them.
 */
#include "Backend/Formats/Minor/TealPaint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Backend/Utils/Files/PictureBudget.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

constexpr int kTileSide = 160;

// Every decoding works on its own copy of the file: nothing is shared between calls.
struct TealPaintFile {
  std::vector<std::uint8_t> bytes;
  std::int64_t size() const { return std::int64_t(bytes.size()); }
  std::uint32_t byteAt(std::int64_t at) const { return at >= 0 && at < size() ? bytes[std::size_t(at)] : 0; }
  std::uint32_t be16(std::int64_t at) const { return byteAt(at) << 8 | byteAt(at + 1); }
};

std::uint32_t readFileBigEndianLong(const TealPaintFile& f, std::int64_t at) {
  return f.be16(at) << 16 | f.be16(at + 2);
}

bool loadTealPaintFile(const std::string& path, TealPaintFile* f) {
  UserFileInput in(path, std::ios::binary);
  // An empty file still loads; its record count then reads as 0 and the scan finds no picture.
  if (!in) return false;
  f->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

struct TealPaintRecord {
  std::int64_t offset = 0, dataOffset = 0;
  int width = 0, height = 0, depth = 1;
  bool compressed = false;
  // From the name line "#(x,y) - WxH {n/N} ".
  bool sized = false;
  int tileX = 0, tileY = 0, pictureWidth = 0, pictureHeight = 0, layer = 0, layers = 0;
  // A record without a readable name line keeps tile (0,0) and layer 0, so it counts as a picture
  // of its own. The second layer's first tile also sits at (0,0); its layer number keeps it from
  // being counted again.
  bool isHead() const { return tileX == 0 && tileY == 0 && layer <= 1; }
};

// A Palm database has its record count at byte 76 and its record list from byte 78, 8 bytes an
// entry with the record's file offset first.
std::int64_t recordCount(const TealPaintFile& f) { return f.be16(76); }

TealPaintRecord readTealPaintRecordInfo(const TealPaintFile& f, std::int64_t record) {
  TealPaintRecord r;
  r.offset = readFileBigEndianLong(f, 78 + 8 * record);
  const std::int64_t o = r.offset;
  const std::uint32_t headerSize = readFileBigEndianLong(f, o);
  // Offsets inside the header count from the record's own start, hence the added o.
  r.dataOffset = o + readFileBigEndianLong(f, o + 8);
  const std::int64_t name = o + readFileBigEndianLong(f, o + 16);
  r.compressed = f.byteAt(o + 21) != 0;
  r.width = int(f.be16(o + 22));
  r.height = int(f.be16(o + 24));
  // A header shorter than 28 bytes ends before the depth field is complete, so the record is taken
  // as 1 bit.
  r.depth = headerSize < 28 ? 1 : int(f.be16(o + 26));
  char line[1000] = {};
  // Stopping at 998 leaves zeros at the end of the buffer, so the text stays terminated for
  // strpbrk and sscanf however long the name is.
  for (std::int64_t i = 0; i < 998 && name + i < f.size(); ++i) {
    const char c = char(f.byteAt(name + i));
    line[i] = c;
    if (c == '\n' || c == '\r' || c == 0) break;
  }
  if (char* end = std::strpbrk(line, "\t\n\r")) *end = ' ';
  short v[6] = {};
  const int got = std::sscanf(line, "#(%hd,%hd) - %hdx%hd {%hd/%hd} ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  // Four matches give place and size, and the {n/N} part may be absent: "#(0,0) - 200x100" leaves
  // layer and layers at 0, which still makes a head, later given one layer.
  if (got >= 4) {
    r.sized = true;
    r.tileX = v[0], r.tileY = v[1], r.pictureWidth = v[2], r.pictureHeight = v[3];
    if (got >= 5) r.layer = v[4];
    if (got >= 6) r.layers = v[5];
  }
  return r;
}

// A picture as the records give it: its head, size, tile grid and layers.
struct TealPaintPicture {
  std::int64_t head = -1;
  TealPaintRecord info;
  int width = 0, height = 0, columns = 1, rows = 1, layers = 1;
};

// Walks the records: the count of heads, and picture number index when wanted.
int scanTealPaintRecords(const TealPaintFile& f, int index, TealPaintPicture* picture) {
  const std::int64_t count = recordCount(f);
  int heads = 0;
  // When the count claims more entries than the file holds, the second condition ends the walk at
  // the last complete one.
  for (std::int64_t i = 0; i < count && 78 + 8 * (i + 1) <= f.size(); ++i) {
    const TealPaintRecord r = readTealPaintRecordInfo(f, i);
    if (!r.isHead()) continue;
    if (picture && heads == index) {
      picture->head = i;
      picture->info = r;
      picture->width = r.sized ? r.pictureWidth : r.width;
      picture->height = r.sized ? r.pictureHeight : r.height;
      if (r.sized) {
        // Rounds up so that a partly filled last column counts: 200 wide gives (200 + 159) / 160 =
        // 2.
        picture->columns = (picture->width + kTileSide - 1) / kTileSide;
        picture->rows = (picture->height + kTileSide - 1) / kTileSide;
        picture->layers = r.layers > 0 ? r.layers : 1;
      }
      // A picture that is found returns index + 1; a walk that misses it returns a total no
      // greater than index. readTealPaintImage relies on that difference.
      return heads + 1;
    }
    ++heads;
  }
  return heads;
}

// The three brightest blue levels fill entries 0 to 107, the other three 108 to 215; within each
// half green steps by 1, blue by 6 and red by 18. Level 1 of all three lands on 18 + 1 + 6 = 25,
// which is 0xCCCCCC.
void buildSystemCube(std::uint32_t palette[256]) {
  static constexpr std::uint32_t kLevels[6] = {255, 204, 153, 102, 51, 17};
  static constexpr int kBlueStep[6] = {0, 6, 12, 108, 114, 120};
  std::fill(palette, palette + 256, 0u);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) palette[18 * r + g + kBlueStep[b]] = kLevels[r] << 16 | kLevels[g] << 8 | kLevels[b];
  static constexpr std::uint32_t kGreys[8] = {0x222222, 0x444444, 0x555555, 0x777777,
                                              0x888888, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD};
  std::copy(kGreys, kGreys + 8, palette + 216);
}

// The bytes of a record's rows, through the run-length decoder or as they stand.
struct RowSource {
  // Held by reference, so the file must outlive this reader.
  const TealPaintFile& file;
  bool compressed;
  TealPaintRun run;
  std::int64_t at;
  std::uint8_t next() { return compressed ? readTealPaintByte(&run) : std::uint8_t(file.byteAt(at++)); }
};

void setRGB(std::uint8_t* p, std::uint32_t c) { p[0] = std::uint8_t(c >> 16), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c); }

// One record into width × height × 3 bytes (malloc); null when it cannot be had.
std::uint8_t* decodeTealPaintRecord(const TealPaintFile& f, const TealPaintRecord& r) {
  const int w = r.width, h = r.height, depth = r.depth;
  if (w < 1 || h < 1 || (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)) return nullptr;
  // Has to precede the calloc: two 16-bit sides could ask for more than 12 GB.
  if (!layerFitsDataBudget(w, h, 32, f.size())) return nullptr;
  auto* out = static_cast<std::uint8_t*>(std::calloc(std::size_t(w) * std::size_t(h), 3));
  if (!out) return nullptr;
  std::uint32_t palette[256];
  buildTealPaintPalette(palette);
  // Both tables map a pixel value to a grey between white and black: two-bit 1 gives entry 221,
  // 0xAAAAAA, and four-bit 3 gives entry 25, 0xCCCCCC.
  static constexpr int kTwoBit[4] = {0, 221, 218, 255};
  static constexpr int kFourBit[16] = {0, 224, 223, 25, 222, 221, 50, 220, 219, 165, 218, 217, 190, 216, 215, 255};
  RowSource src{f, r.compressed, {}, r.dataOffset};
  // Started once for the record, not for each row, because a run may continue into the next row.
  if (r.compressed) startTealPaintRun(&src.run, f.bytes.data(), f.size(), r.dataOffset);
  // Stored rows are padded: 20 pixels of 1 bit take 32, or 4 bytes, and 5 pixels of 8 bits take 6
  // bytes. The loop reads the padding without storing it, or the next row would start too early.
  const int rowPixels = depth == 1 ? (w + 15) / 16 * 16 : depth == 2 ? (w + 3) / 4 * 4 : (w + 1) / 2 * 2;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = out + std::size_t(y) * std::size_t(w) * 3;
    std::uint8_t byte = 0;
    for (int x = 0; x < rowPixels; ++x) {
      std::uint32_t c = 0;
      switch (depth) {
        case 1:
          if (x % 8 == 0) byte = src.next();
          c = (byte >> (7 - x % 8)) & 1 ? 0x000000 : 0xFFFFFF;
          break;
        case 2:
          if (x % 4 == 0) byte = src.next();
          c = palette[kTwoBit[(byte >> (6 - 2 * (x % 4))) & 3]];
          break;
        case 4:
          if (x % 2 == 0) byte = src.next();
          c = palette[kFourBit[x % 2 ? byte & 15 : byte >> 4]];
          break;
        case 8: c = palette[src.next()]; break;
        default: {
          // Separate initialisers fix which byte is read first; two calls inside one expression
          // would have no set order.
          const std::uint32_t b0 = src.next(), b1 = src.next();
          // Five bits of red, six of green, five of blue, with the low bits left 0: 0xFFFF becomes
          // 248, 252, 248.
          c = (b0 & 0xF8) << 16 | (((b0 << 5) | (b1 >> 3)) & 0xFC) << 8 | ((b1 << 3) & 0xFF);
          break;
        }
      }
      if (x < w) setRGB(row + 3 * x, c);
    }
  }
  return out;
}

// The limit is 248 because that is the highest red and blue a 16-bit pixel decodes to.
bool nearWhite(const std::uint8_t* p) { return p[0] >= 248 && p[1] >= 248 && p[2] >= 248; }

// The picture's tiles and layers into one buffer (malloc); null when it cannot be had.
std::uint8_t* assembleTealPaintImage(const TealPaintFile& f, const TealPaintPicture& p, int* width, int* height) {
  // Must come before the single-record test: a width of -400 gives -1 columns and would otherwise
  // pass as untiled.
  if (p.width < 0 || p.height < 0) return nullptr;
  // A picture of one record takes its size from the record header, not from the name line.
  if (p.columns <= 1 && p.rows <= 1 && p.layers <= 1) {
    *width = p.info.width, *height = p.info.height;
    return decodeTealPaintRecord(f, p.info);
  }
  const int w = p.width, h = p.height;
  // A size the name gives that is not there, or tiles past the records, is refused.
  if (w < 1 || h < 1 || !layerFitsDataBudget(w, h, 32, f.size())) return nullptr;
  // For 400 × 400 in one layer this is head + 8, so nine records must exist.
  const std::int64_t last = p.head + std::int64_t(p.layers) * p.rows * p.columns - 1;
  if (last >= recordCount(f) || 78 + 8 * (last + 1) > f.size()) return nullptr;
  auto* out = static_cast<std::uint8_t*>(std::calloc(std::size_t(w) * std::size_t(h), 3));
  if (!out) return nullptr;
  for (int g = 0; g < p.layers; ++g)
    for (int i = 0; i < p.rows; ++i)
      for (int e = 0; e < p.columns; ++e) {
        // Records are taken in order of layer, row, then column; the place a tile's own name gives
        // is not consulted.
        const TealPaintRecord r = readTealPaintRecordInfo(f, p.head + std::int64_t(g) * p.rows * p.columns + i * p.columns + e);
        std::uint8_t* tile = decodeTealPaintRecord(f, r);
        // A tile that cannot be decoded leaves what was there: black from calloc, or the layers
        // below.
        if (!tile) continue;
        // The last column is clipped to the picture: at 200 wide, column 1 copies 200 - 160 = 40
        // pixels a row.
        const int columns = std::min(w - e * kTileSide, r.width);
        for (int j = 0; j < r.height && i * kTileSide + j < h; ++j) {
          const std::uint8_t* from = tile + std::size_t(j) * std::size_t(r.width) * 3;
          std::uint8_t* to = out + (std::size_t(i * kTileSide + j) * std::size_t(w) + std::size_t(e * kTileSide)) * 3;
          // The first layer is copied whole, white included; later layers let whatever lies
          // beneath show through their near-white pixels.
          if (g == 0) {
            std::memcpy(to, from, std::size_t(columns) * 3);
          } else {
            for (int x = 0; x < columns; ++x)
              if (!nearWhite(from + 3 * x)) std::memcpy(to + 3 * x, from + 3 * x, 3);
          }
        }
        std::free(tile);
      }
  *width = w, *height = h;
  return out;
}

}  // namespace

void buildPalmPalette(std::uint32_t palette[256]) {
  buildSystemCube(palette);
  palette[224] = 0x880000, palette[225] = 0x880088, palette[226] = 0x008800, palette[227] = 0x008888;
}

void buildTealPaintPalette(std::uint32_t palette[256]) {
  buildSystemCube(palette);
  palette[224] = 0xEEEEEE, palette[225] = 0xCCCCCC;
  palette[226] = 0x880000, palette[227] = 0x880088, palette[228] = 0x008800, palette[229] = 0x008888;
}

// The run borrows the bytes without copying them, so they must stay alive while it is read.
void startTealPaintRun(TealPaintRun* run, const std::uint8_t* bytes, std::int64_t length, std::int64_t at) {
  *run = TealPaintRun{};
  run->bytes = bytes, run->length = length, run->at = at;
}

std::uint8_t readTealPaintByte(TealPaintRun* run) {
  // The position advances even past the end, where a control byte of 0 means one literal 0, so
  // reading on gives endless zeros.
  const auto take = [run] { return run->at >= 0 && run->at < run->length ? run->bytes[run->at++] : (++run->at, 0); };
  if (run->remaining == 0) {
    const std::uint8_t c = std::uint8_t(take());
    // 0x0F gives 7 + 1 = 8 bytes, repeated because its low bit is set; the longest run is 128.
    run->remaining = (c >> 1) + 1;
    run->repeat = c & 1;
    if (run->repeat) run->value = std::uint8_t(take());
  }
  --run->remaining;
  return run->repeat ? run->value : std::uint8_t(take());
}

// Index -1 matches no head, so the scan walks the whole list and returns the total.
int countTealPaintImages(const std::string& path) {
  TealPaintFile f;
  return loadTealPaintFile(path, &f) ? scanTealPaintRecords(f, -1, nullptr) : 0;
}

void readTealPaintImage(const std::string& path, int index, std::uint16_t* width, std::uint16_t* height,
                        std::uint8_t** rgb) {
  *width = 0, *height = 0, *rgb = nullptr;
  TealPaintFile f;
  TealPaintPicture picture;
  // The order matters: the file must be loaded before the scan, and the scan must fill picture
  // before head is looked at.
  if (index < 0 || !loadTealPaintFile(path, &f) || scanTealPaintRecords(f, index, &picture) <= index ||
      picture.head < 0)
    return;
  int w = 0, h = 0;
  std::uint8_t* out = assembleTealPaintImage(f, picture, &w, &h);
  if (!out) return;
  if (w < 1 || h < 1 || w > 0xFFFF || h > 0xFFFF) {
    std::free(out);
    return;
  }
  *width = std::uint16_t(w), *height = std::uint16_t(h), *rgb = out;
}

}  // namespace od
