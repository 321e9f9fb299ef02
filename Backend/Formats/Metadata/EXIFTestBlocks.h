// Test support: TIFF-structured blocks written field by field at chosen positions, in
// either byte order, and a parsed record freed at the end of the test.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Formats/Metadata/EXIFParser.h"

namespace od::test {

/// One directory entry. `raw` (up to 4 bytes) fills the value field in file order;
/// otherwise a SHORT of count 1 is stored as 16 bits and anything else as 32 bits.
struct Entry {
  UInt16 tag;
  UInt16 type;
  UInt32 count;
  UInt32 value;
  std::string raw = {};
};

class Block {
 public:
  /// A block of size zero bytes with a TIFF header ("II" or "MM", 42, first directory 8).
  Block(bool littleEndian, std::size_t size) : le_(littleEndian), bytes(size, 0) {
    bytes[0] = bytes[1] = littleEndian ? 'I' : 'M';
    put16(2, 42);
    put32(4, 8);
  }

  void put16(std::size_t p, UInt16 v) {
    bytes[p + (le_ ? 0 : 1)] = UInt8(v);
    bytes[p + (le_ ? 1 : 0)] = UInt8(v >> 8);
  }
  void put32(std::size_t p, UInt32 v) {
    for (int i = 0; i < 4; ++i) bytes[p + std::size_t(le_ ? i : 3 - i)] = UInt8(v >> (8 * i));
  }
  void text(std::size_t p, std::string_view s) { std::memcpy(bytes.data() + p, s.data(), s.size()); }

  /// A directory at p and its link to the next one.
  void dir(std::size_t p, const std::vector<Entry>& entries, UInt32 next = 0) {
    put16(p, UInt16(entries.size()));
    std::size_t q = p + 2;
    for (const Entry& e : entries) {
      put16(q, e.tag);
      put16(q + 2, e.type);
      put32(q + 4, e.count);
      if (!e.raw.empty()) text(q + 8, e.raw);
      else if (e.type == 3 && e.count == 1) put16(q + 8, UInt16(e.value));
      else put32(q + 8, e.value);
      q += 12;
    }
    put32(q, next);
  }

  bool le_;
  std::vector<UInt8> bytes;
};

/// The record parsed from a block, freed at the end.
struct Parsed {
  EXIFStructRec* r = nullptr;
  Parsed() = default;
  explicit Parsed(const std::vector<UInt8>& bytes, SInt64 section = 0, SInt64 isIntel = 0, SInt64 offset = 0) {
    parseEXIFBlock(bytes.data(), SInt64(bytes.size()), section, isIntel, offset, &r);
  }
  ~Parsed() { freeEXIFStruct(&r); }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  SInt64 count() const { return r ? r->entryCount : 0; }
  const EXIFRec* find(UInt16 section, UInt16 tag) const {
    for (SInt64 i = 0; r && i < r->entryCount; ++i)
      if (r->entries[i].section == section && r->entries[i].tag == tag) return &r->entries[i];
    return nullptr;
  }
  std::string data(UInt16 section, UInt16 tag) const {
    const EXIFRec* e = find(section, tag);
    return e && e->data ? std::string(reinterpret_cast<const char*>(e->data), e->dataLength) : std::string();
  }
  SInt64 sectionCount(UInt16 section) const { return countEXIFEntriesInSection(section, r); }
};

}  // namespace od::test
