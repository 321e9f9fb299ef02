/*
 * Reads a binary property list in place: objects stay in the caller's bytes and are decoded only
 * when asked for. An object is named by its index, which the offset table at the end turns into a
 * byte position; a marker byte there gives its type and size. Opening fills the layout fields that
 * the accessors share, and the accessors check type and bounds before they read content. Whole
 * trees can also be copied out as property values, within a depth limit and an object budget.
 */
#include "Platform/Foundation/BinaryPlistReader.h"

#include <cstring>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PlistNodes.h"

namespace od::plistnodes {
namespace {

// Takes the most significant byte first: 01 2C gives 1 << 8 | 0x2C = 300. The result holds eight
// bytes; with a larger n the leading ones would be shifted out.
std::uint64_t bigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

// Keeps the pointer and copies nothing, so the bytes must outlive the view. The pointer is cleared
// first and set again only after the last check; after a failed open the accessors therefore find
// no objects instead of the previous list.
bool BinaryPlistView::open(const std::uint8_t* bytes, std::size_t length) {
  b_ = nullptr;
  // The least length is the 8-byte signature plus the 32-byte trailer; testing it first keeps the
  // comparison and the trailer reads inside the buffer.
  if (!bytes || length < 8 + 32 || std::memcmp(bytes, "bplist00", 8) != 0 || !binaryListIsSafe(bytes, length))
    return false;
  const std::uint8_t* trailer = bytes + length - 32;
  offsetSize_ = trailer[6];
  refSize_ = trailer[7];
  count_ = bigEndian(trailer + 8, 8);
  top_ = bigEndian(trailer + 16, 8);
  table_ = bigEndian(trailer + 24, 8);
  // The structural check has bounded the table and every offset in it.
  if (top_ >= count_) return false;
  b_ = bytes;
  length_ = length;
  return true;
}

// Checks nothing itself: callers must have an open view and a ref below count_. With two-byte
// offsets and the table at 100, ref 3 is read from bytes 106 and 107.
std::uint64_t BinaryPlistView::offsetOf(Ref ref) const {
  return bigEndian(b_ + table_ + ref * offsetSize_, offsetSize_);
}

// References must lie wholly before the offset table. The first comparison keeps the subtraction
// from wrapping around, and an index not below count_ becomes kNone, so damaged references end
// here.
BinaryPlistView::Ref BinaryPlistView::refAt(std::uint64_t at) const {
  if (at > table_ || table_ - at < refSize_) return kNone;
  const Ref r = bigEndian(b_ + at, refSize_);
  return r < count_ ? r : kNone;
}

// Finds where an object's content begins and how many elements it has. On success the position is
// at most table_, so callers can subtract it from table_ without wrapping; whether the content
// fits is left for them to check.
bool BinaryPlistView::header(Ref ref, std::uint64_t* at, std::uint64_t* count) const {
  if (!b_ || ref >= count_) return false;
  std::uint64_t p = offsetOf(ref);
  if (p >= table_) return false;
  const std::uint8_t marker = b_[p];
  // Counts up to 14 sit in the marker's low four bits: 0x53 is a string of three bytes starting at
  // p + 1.
  if ((marker & 0x0F) != 0x0F) {
    *count = marker & 0x0F;
    *at = p + 1;
    return true;
  }
  // Low bits of 15 mean that an integer object with the count follows, one to eight bytes wide.
  // For 5F 10 14 the count is 20 and the content starts at p + 3.
  if (p + 2 > table_ || (b_[p + 1] & 0xF0) != 0x10 || (b_[p + 1] & 0x0F) > 3) return false;
  const std::size_t n = std::size_t(1) << (b_[p + 1] & 0x0F);
  if (table_ - (p + 2) < n) return false;
  *count = bigEndian(b_ + p + 2, n);
  *at = p + 2 + n;
  return true;
}

// Looks at the marker only; a known kind does not promise that the content fits or has a size that
// can be read.
BinaryPlistView::Kind BinaryPlistView::kind(Ref ref) const {
  if (!b_ || ref >= count_) return Kind::none;
  const std::uint64_t p = offsetOf(ref);
  if (p >= table_) return Kind::none;
  const std::uint8_t marker = b_[p];
  switch (marker & 0xF0) {
    case 0x00: return marker == 0x08 || marker == 0x09 ? Kind::boolean : Kind::other;
    case 0x10: return Kind::integer;
    case 0x20: return Kind::real;
    case 0x30: return marker == 0x33 ? Kind::date : Kind::other;
    case 0x40: return Kind::data;
    case 0x50:
    case 0x60:
    case 0x70: return Kind::string;
    case 0x80: return Kind::uid;
    case 0xA0: return Kind::array;
    case 0xD0: return Kind::dictionary;
    default: return Kind::other;
  }
}

std::uint64_t BinaryPlistView::count(Ref ref) const {
  const Kind k = kind(ref);
  if (k != Kind::array && k != Kind::dictionary) return 0;
  std::uint64_t at = 0, n = 0;
  if (!header(ref, &at, &n)) return 0;
  // Counts that the bytes cannot hold are no counts.
  const std::uint64_t refs = k == Kind::dictionary ? 2 : 1;
  // Dividing the room left avoids the overflow that multiplying a huge count could cause. With 10
  // bytes left and two-byte references, a dictionary can hold 10 / 2 / 2 = 2 entries.
  if (n > (table_ - at) / refSize_ / refs) return 0;
  return n;
}

// The count is not compared with the room here; refAt bounds the read instead.
BinaryPlistView::Ref BinaryPlistView::item(Ref array, std::uint64_t i) const {
  if (kind(array) != Kind::array) return kNone;
  std::uint64_t at = 0, n = 0;
  if (!header(array, &at, &n) || i >= n) return kNone;
  return refAt(at + i * refSize_);
}

BinaryPlistView::Ref BinaryPlistView::keyAt(Ref dictionary, std::uint64_t i) const {
  if (kind(dictionary) != Kind::dictionary) return kNone;
  std::uint64_t at = 0, n = 0;
  if (!header(dictionary, &at, &n) || i >= n) return kNone;
  return refAt(at + i * refSize_);
}

// The values follow all the keys, so their place depends on the count, which must fit first. With
// three entries, one-byte references and content at 50, the keys are at 50 to 52 and value 1 is at
// 54.
BinaryPlistView::Ref BinaryPlistView::valueAt(Ref dictionary, std::uint64_t i) const {
  if (kind(dictionary) != Kind::dictionary) return kNone;
  std::uint64_t at = 0, n = 0;
  if (!header(dictionary, &at, &n) || i >= n || n > (table_ - at) / refSize_ / 2) return kNone;
  return refAt(at + (n + i) * refSize_);
}

// A linear search; of duplicate keys the first wins.
BinaryPlistView::Ref BinaryPlistView::value(Ref dictionary, std::string_view key) const {
  if (kind(dictionary) != Kind::dictionary) return kNone;
  std::uint64_t at = 0, n = 0;
  if (!header(dictionary, &at, &n) || n > (table_ - at) / refSize_ / 2) return kNone;
  for (std::uint64_t i = 0; i < n; ++i)
    if (stringEquals(refAt(at + i * refSize_), key)) return refAt(at + (n + i) * refSize_);
  return kNone;
}

std::optional<std::uint64_t> BinaryPlistView::uid(Ref ref) const {
  if (kind(ref) != Kind::uid) return std::nullopt;
  const std::uint64_t p = offsetOf(ref);
  // The low bits hold the byte count less one: 0x80 is followed by one byte, 0x81 by two.
  const std::size_t n = std::size_t(b_[p] & 0x0F) + 1;
  if (n > 8 || table_ - (p + 1) < n) return std::nullopt;
  return bigEndian(b_ + p + 1, n);
}

// Strings of type 0x50 are compared in place without allocating, which keeps key lookups cheap;
// the other string types are decoded first.
bool BinaryPlistView::stringEquals(Ref ref, std::string_view text) const {
  if (ref >= count_ || !b_) return false;
  const std::uint64_t p = offsetOf(ref);
  if (p >= table_ || (b_[p] & 0xF0) != 0x50) {
    if (kind(ref) != Kind::string) return false;
    const auto s = string(ref);
    return s && *s == text;
  }
  std::uint64_t at = 0, n = 0;
  if (!header(ref, &at, &n) || n != text.size() || table_ - at < n) return false;
  return std::memcmp(b_ + at, text.data(), text.size()) == 0;
}

std::optional<std::string> BinaryPlistView::string(Ref ref) const {
  if (kind(ref) != Kind::string) return std::nullopt;
  std::uint64_t at = 0, n = 0;
  if (!header(ref, &at, &n)) return std::nullopt;
  const std::uint8_t type = b_[offsetOf(ref)] & 0xF0;
  if (type != 0x60) {
    if (table_ - at < n) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(b_ + at), std::size_t(n));
  }
  // Here the count is in UTF-16 units of two bytes, so 0x62 needs four bytes. Checking before the
  // vector is made keeps a false count from asking for a huge allocation.
  if ((table_ - at) / 2 < n) return std::nullopt;
  std::vector<UniChar> units(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = UniChar(bigEndian(b_ + at + 2 * i, 2));
  return UTF8FromUniChars(units.data(), units.size());
}

// The result is a view into the opened bytes, not a copy, and is valid only as long as they are.
std::optional<std::string_view> BinaryPlistView::data(Ref ref) const {
  if (kind(ref) != Kind::data) return std::nullopt;
  std::uint64_t at = 0, n = 0;
  if (!header(ref, &at, &n) || table_ - at < n) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(b_ + at), std::size_t(n));
}

// Booleans are accepted too, as 1 and 0. Integers shorter than eight bytes are zero-extended: 10
// FF reads as 255, not −1. On failure the output is left untouched.
bool BinaryPlistView::integer(Ref ref, std::int64_t* out) const {
  const Kind k = kind(ref);
  const std::uint64_t p = k == Kind::none ? 0 : offsetOf(ref);
  if (k == Kind::boolean) {
    *out = b_[p] == 0x09 ? 1 : 0;
    return true;
  }
  if (k != Kind::integer) return false;
  const unsigned power = b_[p] & 0x0F;
  if (power > 4) return false;
  const std::size_t n = std::size_t(1) << power;
  if (table_ - (p + 1) < n) return false;
  // Sixteen-byte integers keep their low eight bytes.
  *out = static_cast<std::int64_t>(bigEndian(b_ + p + 1 + (n > 8 ? n - 8 : 0), n > 8 ? 8 : n));
  return true;
}

bool BinaryPlistView::real(Ref ref, double* out) const {
  const Kind k = kind(ref);
  if (k != Kind::real && k != Kind::date) return false;
  const std::uint64_t p = offsetOf(ref);
  // The low bits are a power of two: 0x22 is a four-byte float, 0x23 an eight-byte double; other
  // widths are refused below.
  const std::size_t n = k == Kind::date ? 8 : std::size_t(1) << (b_[p] & 0x0F);
  if ((n != 4 && n != 8) || table_ - (p + 1) < n) return false;
  if (n == 4) {
    const std::uint32_t bits = std::uint32_t(bigEndian(b_ + p + 1, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    *out = f;
  } else {
    const std::uint64_t bits = bigEndian(b_ + p + 1, 8);
    std::memcpy(out, &bits, 8);
  }
  return true;
}

std::optional<PropertyValue> BinaryPlistView::propertyValue(Ref ref, int depth) const {
  // Shared references could otherwise expand without end.
  std::size_t budget = 1000000;
  return propertyValue(ref, depth, &budget);
}

// The budget is shared by the whole recursion, while depth grows by one per container, which also
// stops containers that hold themselves. Any child that fails makes the whole result fail, so no
// partial tree is returned.
std::optional<PropertyValue> BinaryPlistView::propertyValue(Ref ref, int depth, std::size_t* budget) const {
  if (depth > kMaximumDepth || *budget == 0) return std::nullopt;
  --*budget;
  switch (kind(ref)) {
    case Kind::boolean: {
      std::int64_t v = 0;
      integer(ref, &v);
      return PropertyValue(v != 0);
    }
    case Kind::integer: {
      std::int64_t v = 0;
      if (!integer(ref, &v)) return std::nullopt;
      return PropertyValue(v);
    }
    case Kind::real: {
      double v = 0;
      if (!real(ref, &v)) return std::nullopt;
      return PropertyValue(v);
    }
    case Kind::date: {
      double v = 0;
      if (!real(ref, &v)) return std::nullopt;
      return PropertyValue(PropertyDate{v});
    }
    case Kind::string: {
      auto s = string(ref);
      if (!s) return std::nullopt;
      return PropertyValue(std::move(*s));
    }
    case Kind::data: {
      const auto d = data(ref);
      if (!d) return std::nullopt;
      const auto* p = reinterpret_cast<const std::uint8_t*>(d->data());
      return PropertyValue(PropertyValue::Data(p, p + d->size()));
    }
    case Kind::array: {
      // The count is already limited by the bytes present, which bounds the reservation. A count
      // that cannot fit reads as 0 and gives an empty array, not a failure.
      const std::uint64_t n = count(ref);
      PropertyValue::Array items;
      items.reserve(std::size_t(n));
      for (std::uint64_t i = 0; i < n; ++i) {
        auto v = propertyValue(item(ref, i), depth + 1, budget);
        if (!v) return std::nullopt;
        items.push_back(std::move(*v));
      }
      return PropertyValue(std::move(items));
    }
    case Kind::dictionary: {
      const std::uint64_t n = count(ref);
      auto dict = ODOrderedDictionary::dictionaryWithCapacity(std::size_t(n));
      for (std::uint64_t i = 0; i < n; ++i) {
        // A key that is not a string fails the dictionary. Keys are read directly and do not draw
        // on the budget.
        auto key = string(keyAt(ref, i));
        auto v = propertyValue(valueAt(ref, i), depth + 1, budget);
        if (!key || !v) return std::nullopt;
        dict->setObject(std::move(*v), *key);
      }
      return PropertyValue(dict);
    }
    // Nulls and UIDs end here, so a container holding one cannot be converted.
    default:
      return std::nullopt;
  }
}

}  // namespace od::plistnodes
