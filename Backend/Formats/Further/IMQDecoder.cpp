#include "Backend/Formats/Further/IMQDecoder.h"

#include <cstring>
#include <vector>

namespace od {

namespace {

constexpr SInt64 kIMQLineBuffer = 836;
constexpr int kIMQCodes = 511;

/// The records of the file, one after the other: a 16-bit little-endian signed length,
/// its bytes, a fill byte after an odd length.
struct IMQRecords {
  const UInt8* bytes;
  SInt64 length;
  SInt64 at = 0;

  bool atEnd() const { return at >= length; }
  /// Reads the next record into out (capacity bytes); its length, or 0 for a failed read
  /// (a length above the capacity consumes only the length bytes; a record running past
  /// the data fails). Negative lengths come back as they are.
  SInt64 read(UInt8* out, SInt64 capacity) {
    if (at > length - 2) {
      at = length;
      return 0;
    }
    const SInt64 n = SInt16(UInt16(bytes[at] | bytes[at + 1] << 8));
    at += 2;
    if (n <= 0) return n;
    if (n > capacity || n > length - at) return 0;
    std::memcpy(out, bytes + at, std::size_t(n));
    at += n + (n & 1);
    return n;
  }
};

struct IMQNode {
  SInt32 zero = -1, one = -1;  // children's indices, -1 for none
  SInt32 value = -1;           // 1 to 511 for a leaf, -1 for an inner node
  UInt64 count = 0;
};

/// Stable insertion sort of node indices by count, ascending.
void sortIMQNodes(std::vector<SInt32>& list, const std::vector<IMQNode>& nodes) {
  for (std::size_t i = 1; i < list.size(); ++i) {
    const SInt32 moving = list[i];
    std::size_t j = i;
    while (j > 0 && nodes[std::size_t(list[j - 1])].count > nodes[std::size_t(moving)].count) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = moving;
  }
}

}  // namespace

int decodeIMQImage(const UInt8* bytes, SInt64 length, UInt8* pixels, SInt64 rowBytes, SInt64* lines) {
  if (lines) *lines = 0;
  if (!bytes || length <= 0 || !pixels || rowBytes < kIMQSide) return 0;
  IMQRecords records{bytes, length};
  std::vector<UInt8> record(2048);

  // The label ends with a record of exactly the three bytes "END".
  for (;;) {
    const SInt64 n = records.read(record.data(), 2048);
    if (n <= 0 || records.atEnd()) break;
    if (n == 3 && std::memcmp(record.data(), "END", 3) == 0) break;
  }
  // Image histogram (unused), encoding histogram, engineering summary (unused).
  std::vector<UInt8> histogram(2048, 0);
  if (records.read(record.data(), 2048) <= 0 || records.read(record.data(), 1212) <= 0) return 0;
  if (records.read(histogram.data(), 2048) <= 0 || records.read(histogram.data() + 836, 1212) <= 0 ||
      records.read(histogram.data() + 1672, 376) <= 0)
    return 0;
  if (records.read(record.data(), 2048) <= 0) return 0;

  // The code tree: one leaf per difference code, joined two by two from the rarest.
  std::vector<IMQNode> nodes;
  nodes.reserve(2 * kIMQCodes);
  std::vector<SInt32> list;
  for (int k = 1; k <= kIMQCodes; ++k) {
    const UInt8* c = histogram.data() + 4 * (k - 1);
    IMQNode leaf;
    leaf.value = k;
    leaf.count = UInt64(c[0]) | UInt64(c[1]) << 8 | UInt64(c[2]) << 16 | UInt64(c[3]) << 24;
    nodes.push_back(leaf);
    list.push_back(SInt32(k - 1));
  }
  sortIMQNodes(list, nodes);
  std::size_t first = 0;
  while (first < list.size() && nodes[std::size_t(list[first])].count == 0) ++first;
  list.erase(list.begin(), list.begin() + std::ptrdiff_t(first));
  if (list.empty()) return 0;
  while (list.size() > 1) {
    IMQNode inner;
    inner.zero = list[0];
    inner.one = list[1];
    inner.count = nodes[std::size_t(list[0])].count + nodes[std::size_t(list[1])].count;
    nodes.push_back(inner);
    list[1] = SInt32(nodes.size() - 1);
    list.erase(list.begin());
    sortIMQNodes(list, nodes);
  }
  const SInt32 root = list.front();
  // A tree of one leaf has no branches: every difference is that one value.
  const bool singleLeaf = nodes[std::size_t(root)].value > 0;

  std::vector<UInt8> line(kIMQLineBuffer, 0);
  SInt64 decoded = 0;
  for (SInt64 i = 0; i < kIMQSide; ++i) {
    const SInt64 n = records.read(record.data(), 2048);
    if (n <= 0) break;
    SInt64 made = 0;
    UInt8 previous = record[0];
    line[std::size_t(made++)] = previous;
    SInt32 node = root;
    for (SInt64 b = 1; b < n && made < kIMQLineBuffer; ++b) {
      for (int bit = 7; bit >= 0 && made < kIMQLineBuffer; --bit) {
        if (singleLeaf) {
          previous = UInt8(previous - nodes[std::size_t(root)].value);
          line[std::size_t(made++)] = previous;
          continue;
        }
        node = (record[std::size_t(b)] >> bit) & 1 ? nodes[std::size_t(node)].one : nodes[std::size_t(node)].zero;
        if (nodes[std::size_t(node)].value > 0) {
          previous = UInt8(previous - nodes[std::size_t(node)].value);
          line[std::size_t(made++)] = previous;
          node = root;
        }
      }
    }
    std::memcpy(pixels + i * rowBytes, line.data(), std::size_t(kIMQSide));
    ++decoded;
  }
  if (lines) *lines = decoded;
  return decoded > 0 ? 1 : 0;
}

}  // namespace od
