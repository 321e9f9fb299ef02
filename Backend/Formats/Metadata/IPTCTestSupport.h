// Test support of the metadata folder: IPTC values and lists as plain strings.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Utils/SizedBlock.h"

namespace od::test {

/// The value's bytes; "<null>" for the absent value.
inline std::string bytesOf(const char* value) {
  return value ? std::string(value, std::size_t(getSizedBlockSize(value))) : std::string("<null>");
}

/// The entries of a list.
inline std::vector<std::string> entries(const IPTCValue* list, SInt32 count) {
  std::vector<std::string> out;
  for (SInt32 i = 0; i < count; ++i) out.push_back(bytesOf(list[i]));
  return out;
}

/// A record freed at the end of the test; made at once unless asked not to.
struct ScopedIPTCRecord {
  T_IPTCRecS* r = nullptr;
  explicit ScopedIPTCRecord(bool create = true) {
    if (create) createIPTCRecordIfNeeded(&r);
  }
  ~ScopedIPTCRecord() { freeIPTCRecord(&r); }
  ScopedIPTCRecord(const ScopedIPTCRecord&) = delete;
  ScopedIPTCRecord& operator=(const ScopedIPTCRecord&) = delete;
  T_IPTCRecS* operator->() const { return r; }
};

/// The same for records that the code under test makes.
struct LazyIPTCRecord : ScopedIPTCRecord {
  LazyIPTCRecord() : ScopedIPTCRecord(false) {}
};

inline void setText(IPTCValue* field, const std::string& text) {
  setIPTCValueFromBytes(field, text.data(), text.size());
}

}  // namespace od::test
