// Test support: an EXIF record built entry by entry (values as the parser would store
// them: big-endian numbers in data blocks), freed at the end of the test.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Utils/SizedBlock.h"

namespace od::test {

/// Big-endian bytes of 32-bit numbers (rationals: numerator, denominator in turn).
inline std::vector<UInt8> bigEndianLongs(std::initializer_list<UInt32> numbers) {
  std::vector<UInt8> bytes;
  for (UInt32 n : numbers)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(UInt8(n >> shift));
  return bytes;
}

inline std::vector<UInt8> bigEndianShorts(std::initializer_list<UInt16> numbers) {
  std::vector<UInt8> bytes;
  for (UInt16 n : numbers) {
    bytes.push_back(UInt8(n >> 8));
    bytes.push_back(UInt8(n));
  }
  return bytes;
}

inline std::vector<UInt8> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

/// Up to 4 bytes as an inline value (first byte lowest).
inline UInt64 inlineBytes(const std::string& bytes) {
  UInt64 v = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) v |= UInt64(UInt8(bytes[i])) << (8 * i);
  return v;
}

inline const EXIFRec* findEntry(const EXIFStructRec* r, UInt16 section, UInt16 tag) {
  for (SInt64 i = 0; r && i < r->entryCount; ++i)
    if (r->entries[i].section == section && r->entries[i].tag == tag) return &r->entries[i];
  return nullptr;
}

class Record {
 public:
  explicit Record(bool intel = false) {
    createEXIFStructIfNeeded(&r);
    if (r) r->isIntel = intel ? 1 : 0;
  }
  ~Record() { freeEXIFStruct(&r); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  /// Appends an entry; a non-empty data vector becomes its data block, whatever its size.
  EXIFRec& add(UInt16 section, UInt16 tag, UInt16 type, UInt64 count, UInt64 value = 0,
               const std::vector<UInt8>& data = {}) {
    appendEXIFEntry(r, section, tag, type, value, count);
    EXIFRec& e = r->entries[r->entryCount - 1];
    if (!data.empty()) {
      e.data = static_cast<UInt8*>(allocateSizedBlock(data.size()));
      std::memcpy(e.data, data.data(), data.size());
      e.dataLength = data.size();
    }
    return e;
  }
  EXIFRec& rational(UInt16 section, UInt16 tag, std::initializer_list<UInt32> parts, UInt16 type = kEXIFTypeRational) {
    return add(section, tag, type, parts.size() / 2, 0, bigEndianLongs(parts));
  }
  /// ASCII: the text and its NUL (added when the text does not end with one).
  EXIFRec& text(UInt16 section, UInt16 tag, std::string withNul) {
    if (withNul.empty() || withNul.back() != '\0') withNul += '\0';
    if (withNul.size() <= 4) return add(section, tag, kEXIFTypeASCII, withNul.size(), inlineBytes(withNul));
    return add(section, tag, kEXIFTypeASCII, withNul.size(), 0, textBytes(withNul));
  }
  const EXIFRec* find(UInt16 section, UInt16 tag) const { return findEntry(r, section, tag); }

  EXIFStructRec* r = nullptr;
};

}  // namespace od::test
