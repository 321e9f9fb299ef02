#include "Tools/PhotoCD/PhotoCDDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace od::photocd {

namespace {

constexpr std::size_t kSector = 0x800;
// The pack's information sector carries this signature; its attribute byte holds the
// rotation (bits 0-1) and the highest stored resolution class (bits 2-3: 0 Base,
// 1 4Base, 2 16Base).
constexpr std::size_t kSignatureOffset = kSector;
constexpr char kSignature[] = "PCD_IPI";
constexpr std::size_t kAttributesOffset = 0xE02;
// Where the three base images start (interleaved luma rows and half-size chroma).
constexpr std::size_t kBase16Offset = 4 * kSector;
constexpr std::size_t kBase4Offset = 23 * kSector;
constexpr std::size_t kBaseOffset = 96 * kSector;
constexpr std::size_t kBaseEnd = kBaseOffset + 768 * 512 * 3 / 2;
// The 4Base coding tables' sector; 16Base's tables lie twelve sectors past the sector
// after the one holding 4Base's closing row header.
constexpr std::size_t k4BaseTableSector = 388;
constexpr std::size_t k16BaseTableGap = 12;

struct Planes {
  int width = 0;  // of the luma plane; chroma planes are half as wide and high
  int height = 0;
  std::vector<std::uint8_t> luma, chroma1, chroma2;
};

/// One Huffman table as a 16-bit look-up: the code length in the high byte (0: no code
/// begins with these bits) and the signed delta in the low byte.
using CodeTable = std::vector<std::uint16_t>;

/// Reads bits most significant first; past the end of the data it reads zeros, and
/// exhausted() tells the caller.
class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size, std::size_t startByte)
      : data_(data), size_(size), bit_(std::uint64_t(startByte) * 8) {}
  std::uint32_t peek32() const {
    const std::size_t byte = std::size_t(bit_ >> 3);
    const unsigned shift = unsigned(bit_ & 7);
    std::uint64_t window = 0;
    if (byte + 8 <= size_) {
      for (int i = 0; i < 8; ++i) window = (window << 8) | data_[byte + std::size_t(i)];
    } else {
      for (std::size_t i = 0; i < 8; ++i) window = (window << 8) | (byte + i < size_ ? data_[byte + i] : 0u);
    }
    return std::uint32_t((window << shift) >> 32);
  }
  void skip(unsigned bits) { bit_ += bits; }
  bool exhausted() const { return (bit_ >> 3) >= size_; }
  std::uint64_t position() const { return bit_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t bit_;
};

/// A row header begins with 23 one bits and a zero.
bool atSync(std::uint32_t window) { return (window & 0xFFFFFF00u) == 0xFFFFFE00u; }

/// Moves to the next row header; false when the data ends first.
bool findSync(BitReader& bits) {
  while (!bits.exhausted()) {
    const std::uint32_t window = bits.peek32();
    if (atSync(window)) return true;
    // A header starting within the next eight bits would make the second byte all
    // ones: without that the whole byte is passed at once.
    if (((window >> 16) & 0xFF) != 0xFF) {
      bits.skip(8);
      continue;
    }
    bits.skip(1);
  }
  return false;
}

ImageSize sizeOf(int resolution) {
  resolution = std::clamp(resolution, 0, kHighestResolution);
  return {192 << resolution, 128 << resolution};
}

bool isPack(const std::uint8_t* data, std::size_t size) {
  return data && size >= kBaseEnd && std::memcmp(data + kSignatureOffset, kSignature, 7) == 0;
}

int storedClass(const std::uint8_t* data) { return (data[kAttributesOffset] >> 2) & 3; }

/// Parses `count` tables from the start of a sector; false when they are cut short or
/// malformed. end receives the byte after the last table.
bool readTables(const std::uint8_t* data, std::size_t size, std::size_t offset, int count,
                std::vector<CodeTable>& tables, std::size_t* end) {
  tables.clear();
  std::size_t at = offset;
  for (int t = 0; t < count; ++t) {
    if (at >= size) return false;
    const std::size_t entries = std::size_t(data[at]) + 1;
    ++at;
    if (entries * 4 > size - at) return false;
    CodeTable table(1u << 16, 0);
    for (std::size_t e = 0; e < entries; ++e, at += 4) {
      const unsigned length = unsigned(data[at]) + 1;
      const unsigned code = (unsigned(data[at + 1]) << 8) | data[at + 2];
      const std::uint8_t delta = data[at + 3];
      if (length > 16) return false;
      // Bits below the code's length must be clear, or no input can match it.
      const unsigned span = 1u << (16 - length);
      if (code & (span - 1)) continue;
      // The first entry that matches wins, as in a search of the table in its order.
      for (unsigned i = 0; i < span; ++i)
        if (!table[code + i]) table[code + i] = std::uint16_t((length << 8) | delta);
    }
    tables.push_back(std::move(table));
  }
  *end = at;
  return true;
}

/// The interleaved base image at offset: two luma rows, then a half row of each chroma.
void readBaseImage(const std::uint8_t* data, std::size_t offset, int resolution, Planes& planes) {
  const ImageSize s = sizeOf(resolution);
  planes.width = s.width;
  planes.height = s.height;
  const std::size_t w = std::size_t(s.width), h = std::size_t(s.height), cw = w / 2;
  planes.luma.resize(w * h);
  planes.chroma1.resize(cw * (h / 2));
  planes.chroma2.resize(cw * (h / 2));
  const std::uint8_t* p = data + offset;
  for (std::size_t pair = 0; pair < h / 2; ++pair) {
    std::memcpy(&planes.luma[2 * pair * w], p, 2 * w);
    p += 2 * w;
    std::memcpy(&planes.chroma1[pair * cw], p, cw);
    p += cw;
    std::memcpy(&planes.chroma2[pair * cw], p, cw);
    p += cw;
  }
}

/// Doubles a plane in both directions: the stored samples keep their places and the new
/// ones between them are the rounded means of their two or four neighbours (the last
/// row and column repeat).
std::vector<std::uint8_t> upsample(const std::vector<std::uint8_t>& src, std::size_t w, std::size_t h) {
  const std::size_t dw = 2 * w;
  std::vector<std::uint8_t> dst(dw * 2 * h);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* s = &src[y * w];
    const std::uint8_t* t = y + 1 < h ? s + w : s;
    std::uint8_t* d = &dst[2 * y * dw];
    std::uint8_t* e = d + dw;
    for (std::size_t x = 0; x + 1 < w; ++x) {
      d[2 * x] = s[x];
      d[2 * x + 1] = std::uint8_t((unsigned(s[x]) + s[x + 1] + 1) >> 1);
      e[2 * x] = std::uint8_t((unsigned(s[x]) + t[x] + 1) >> 1);
      e[2 * x + 1] = std::uint8_t((unsigned(s[x]) + s[x + 1] + t[x] + t[x + 1] + 2) >> 2);
    }
    d[dw - 2] = d[dw - 1] = s[w - 1];
    e[dw - 2] = e[dw - 1] = std::uint8_t((unsigned(s[w - 1]) + t[w - 1] + 1) >> 1);
  }
  return dst;
}

/// Applies one level's residuals (the rows between the headers) to the upsampled luma
/// and, where the level has their tables, the chroma planes. *end receives the byte
/// just past the closing header (row number = the level's height).
bool applyResiduals(const std::uint8_t* data, std::size_t size, std::size_t tableOffset, int tableCount,
                    Planes& planes, std::size_t* end, std::string* error) {
  std::vector<CodeTable> tables;
  std::size_t dataStart = 0;
  if (!readTables(data, size, tableOffset, tableCount, tables, &dataStart)) {
    if (error) *error = "the residuals' coding tables are missing or damaged";
    return false;
  }
  BitReader bits(data, size, dataStart);
  if (!findSync(bits)) {
    if (error) *error = "the residual data has no row header";
    return false;
  }
  const std::size_t width = std::size_t(planes.width), height = std::size_t(planes.height);
  std::uint8_t* row = nullptr;
  std::size_t remaining = 0;
  const CodeTable* table = nullptr;
  for (;;) {
    if (bits.exhausted()) {
      if (error) *error = "the residual data ends before its last row";
      return false;
    }
    std::uint32_t window = bits.peek32();
    if (atSync(window)) {
      bits.skip(24);
      window = bits.peek32();
      bits.skip(16);
      const unsigned plane = window >> 30;
      const std::size_t number = (window >> 17) & 0x1FFF;
      if (number == height) {
        *end = std::size_t(bits.position() >> 3);
        return true;
      }
      row = nullptr;
      table = nullptr;
      if (plane == 0 && number < height) {
        row = &planes.luma[number * width];
        remaining = width;
        table = &tables[0];
      } else if ((plane == 2 || plane == 3) && number < height && std::size_t(plane - 1) < tables.size()) {
        auto& chroma = plane == 2 ? planes.chroma1 : planes.chroma2;
        row = &chroma[(number >> 1) * (width / 2)];
        remaining = width / 2;
        table = &tables[plane - 1];
      }
      if (!row) findSync(bits);  // an unknown plane or row: on to the next header
      continue;
    }
    const std::uint16_t entry = table ? (*table)[window >> 16] : 0;
    if (!entry) {
      // Bits no code starts with (or a row this level does not refine): resynchronise.
      bits.skip(1);
      findSync(bits);
      continue;
    }
    if (remaining) {
      const int value = int(*row) + int(std::int8_t(entry & 0xFF));
      *row++ = std::uint8_t(std::clamp(value, 0, 255));
      --remaining;
    }
    bits.skip(entry >> 8);
  }
}

inline std::uint8_t clampByte(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

/// PhotoYCC (luma scaled by 1.3584, chroma centred on 156 and 137) to 8-bit RGB, in
/// 16.16 fixed point.
void toRGB(const Planes& planes, const std::vector<std::uint8_t>& c1, const std::vector<std::uint8_t>& c2,
           std::uint8_t* out) {
  constexpr int kRC2 = int(1.340762 * 65536 + 0.5);
  constexpr int kGC1 = int(0.317038 * 65536 + 0.5);
  constexpr int kGC2 = int(0.682243 * 65536 + 0.5);
  constexpr int kBC1 = int(1.632639 * 65536 + 0.5);
  constexpr int kHalf = 1 << 15;
  const std::size_t count = std::size_t(planes.width) * std::size_t(planes.height);
  for (std::size_t i = 0; i < count; ++i) {
    const int y = int(planes.luma[i]) << 16;
    const int u = int(c1[i]) - 156, v = int(c2[i]) - 137;
    out[3 * i] = clampByte((y + kRC2 * v + kHalf) >> 16);
    out[3 * i + 1] = clampByte((y - kGC1 * u - kGC2 * v + kHalf) >> 16);
    out[3 * i + 2] = clampByte((y + kBC1 * u + kHalf) >> 16);
  }
}

}  // namespace

ImageSize resolutionSize(int resolution) { return sizeOf(resolution); }

std::uint32_t availableResolutions(const std::uint8_t* data, std::size_t size) {
  if (!isPack(data, size)) return 0;
  std::uint32_t mask = (1u << kBase16) | (1u << kBase4) | (1u << kBase);
  const int stored = storedClass(data);
  std::vector<CodeTable> tables;
  std::size_t end = 0;
  if (stored >= 1 && readTables(data, size, k4BaseTableSector * kSector, 1, tables, &end)) {
    mask |= 1u << k4Base;
    // 16Base's place is known only once 4Base's rows were walked.
    if (stored >= 2) mask |= 1u << k16Base;
  }
  return mask;
}

bool decodePhotoCD(const std::uint8_t* data, std::size_t size, int resolution, std::vector<std::uint8_t>& rgb,
                   ImageSize* outSize, std::string* error) {
  rgb.clear();
  if (outSize) *outSize = {};
  const std::uint32_t mask = availableResolutions(data, size);
  if (!mask) {
    if (error) *error = "not a Photo CD image pack";
    return false;
  }
  if (resolution < 0 || resolution > kHighestResolution || !(mask & (1u << resolution))) {
    if (error) *error = "the pack does not hold that resolution";
    return false;
  }
  Planes planes;
  const std::size_t baseOffset = resolution == kBase16 ? kBase16Offset : resolution == kBase4 ? kBase4Offset : kBaseOffset;
  readBaseImage(data, baseOffset, std::min(resolution, int(kBase)), planes);
  std::size_t end = 0;
  for (int level = k4Base; level <= resolution; ++level) {
    const std::size_t w = std::size_t(planes.width), h = std::size_t(planes.height);
    planes.luma = upsample(planes.luma, w, h);
    planes.chroma1 = upsample(planes.chroma1, w / 2, h / 2);
    planes.chroma2 = upsample(planes.chroma2, w / 2, h / 2);
    planes.width *= 2;
    planes.height *= 2;
    const std::size_t tableSector = level == k4Base ? k4BaseTableSector : (end - 1) / kSector + 1 + k16BaseTableGap;
    if (tableSector > size / kSector) {
      if (error) *error = "the pack ends before its 16Base residuals";
      return false;
    }
    if (!applyResiduals(data, size, tableSector * kSector, level == k4Base ? 1 : 3, planes, &end, error)) return false;
  }
  const std::size_t w = std::size_t(planes.width), h = std::size_t(planes.height);
  const std::vector<std::uint8_t> c1 = upsample(planes.chroma1, w / 2, h / 2);
  const std::vector<std::uint8_t> c2 = upsample(planes.chroma2, w / 2, h / 2);
  rgb.resize(w * h * 3);
  toRGB(planes, c1, c2, rgb.data());
  if (outSize) *outSize = {planes.width, planes.height};
  return true;
}

}  // namespace od::photocd
