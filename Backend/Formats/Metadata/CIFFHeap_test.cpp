#include "Backend/Formats/Metadata/CIFFHeap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFTestBlocks.h"

namespace od {
namespace {

struct HeapRecord {
  UInt16 tag;
  UInt32 size, offset;
};

/// A little-endian heap block: record data written at absolute positions, directories
/// of 10-byte records.
struct Heap {
  test::Block b{true, 512};
  void dir(std::size_t at, const std::vector<HeapRecord>& records) {
    b.put16(at, UInt16(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
      b.put16(at + 2 + 10 * i, records[i].tag);
      b.put32(at + 4 + 10 * i, records[i].size);
      b.put32(at + 8 + 10 * i, records[i].offset);
    }
  }
};

struct Result {
  EXIFStructRec* r = nullptr;
  ~Result() { freeEXIFStruct(&r); }
  UInt64 value(UInt16 tag) const {
    UInt64 v = 0;
    EXPECT_EQ(getEXIFEntryValue(r, 0, tag, &v), 1) << tag;
    return v;
  }
  std::string text(UInt16 tag) const {
    char buffer[80];
    return getEXIFEntryBytes(r, 0, tag, buffer, sizeof buffer) ? std::string(buffer) : std::string("(none)");
  }
};

TEST(CIFFHeap, CameraDataFromTheHeapAndItsSubHeaps) {
  Heap h;
  const std::size_t base = 32;
  h.b.text(base + 0, std::string("Canon\0Canon EOS D60\0", 20));
  h.b.put16(base + 32 + 2, 3072);
  h.b.put16(base + 32 + 4, 2048);
  h.b.put32(base + 48 + 12, 90);
  // The sub-heap at base + 64: a record's data at its start, its directory 16 bytes in,
  // the directory's offset in its last 4 bytes.
  h.b.put16(base + 64 + 4, 160);
  h.dir(base + 64 + 16, {{0x120A, 8, 0}, {0x0001, 0, 0}});
  h.b.put32(base + 64 + 60, 16);
  h.dir(200, {{0x080A, 20, 0}, {0x1031, 8, 32}, {0x1810, 16, 48}, {0x300A, 64, 64}, {0x5029, 4, 0}});
  Result res;
  parseCIFFHeap(h.b.bytes.data(), 512, 0, 1, 200, base, &res.r);
  ASSERT_NE(res.r, nullptr);
  EXPECT_EQ(res.r->entryCount, 6);
  EXPECT_EQ(res.r->isIntel, 1);
  EXPECT_EQ(res.text(271), "Canon");
  EXPECT_EQ(res.text(272), "Canon EOS D60");
  EXPECT_EQ(res.r->entries[1].count, 14u);
  EXPECT_EQ(res.value(256), 3072u);
  EXPECT_EQ(res.value(257), 2048u);
  EXPECT_EQ(res.value(274), 90u);
  EXPECT_EQ(res.value(34855), 100u);
}

// Sub-heaps that contain themselves recursed without end, and a sub-heap of fewer than
// 4 bytes read its directory offset from before its data; both now end quietly.
TEST(CIFFHeap, HostileHeapsEndQuietly) {
  struct Case {
    const char* name;
    std::vector<HeapRecord> records;
    SInt64 directory, base;
    SInt64 minEntries, maxEntries;
  } cases[] = {
      // the data from 0 to 100 ends with the offset 100: the directory itself again
      {"self-containing sub-heap", {{0x080A, 8, 0}, {0x300A, 100, 0}}, 100, 0, 2, 18},
      {"41 self-containing sub-heaps", std::vector<HeapRecord>(41, {0x2804, 100, 0}), 100, 0, 0, 0},
      {"sub-heap of 0 bytes", {{0x300A, 0, 0}, {0x300B, 3, 0}}, 100, 0, 0, 0},
      {"sub-heap past the block", {{0x300A, 400, 200}, {0x300B, 0xFFFFFFFF, 0xFFFFFFF0}}, 100, 0, 0, 0},
      {"data past the block", {{0x1810, 16, 500}, {0x1031, 8, 0xFFFFFFFE}, {0x080A, 8, 512}}, 100, 0, 0, 0},
      {"directory start too small", {{0x1810, 16, 0}, {0x1031, 8, 0}}, 4, 0, 0, 0},
      {"records cut by the end", {{0x1810, 16, 0}, {0x1031, 8, 0}, {0x1031, 8, 0}}, 490, 0, 3, 3},
  };
  for (const Case& c : cases) {
    Heap h;
    h.b.bytes.resize(1024);
    h.b.text(0, std::string("Canon\0D60\0", 10));
    h.b.put32(96, 100);
    h.dir(std::size_t(c.directory), c.records);
    h.b.bytes.resize(512);
    Result res;
    parseCIFFHeap(h.b.bytes.data(), 512, 0, 1, c.directory, c.base, &res.r);
    const SInt64 n = res.r ? res.r->entryCount : 0;
    EXPECT_GE(n, c.minEntries) << c.name;
    EXPECT_LE(n, c.maxEntries) << c.name;
  }
  // A make without its NUL within 64 bytes is no make.
  Heap h;
  h.b.text(0, std::string(80, 'C'));
  h.dir(200, {{0x080A, 80, 0}, {0x1810, 16, 100}});
  Result res;
  parseCIFFHeap(h.b.bytes.data(), 512, 0, 1, 200, 0, &res.r);
  EXPECT_EQ(res.text(271), "(none)");
  EXPECT_EQ(res.r->entryCount, 1);
}

}  // namespace
}  // namespace od
