// Reading a binary property list ("bplist00") in place: objects are found through the
// offset table when asked for, nothing is copied or allocated per object, so a keyed
// archive of millions of objects opens in time linear in the objects it decodes.
// Nothing outside Platform/Foundation includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/PropertyValue.h"

namespace od::plistnodes {

class BinaryPlistView {
 public:
  /// An object's number in the list.
  using Ref = std::uint64_t;
  static constexpr Ref kNone = ~Ref{0};
  enum class Kind { none, boolean, integer, real, date, data, string, uid, array, dictionary, other };

  /// Opens bytes the caller keeps alive; false for bytes that are no sound binary list
  /// (the same structural check as the property-list reader makes).
  bool open(const std::uint8_t* bytes, std::size_t length);

  Ref top() const { return top_; }
  std::uint64_t objectCount() const { return count_; }
  Kind kind(Ref ref) const;
  /// The number of items of an array, or of pairs of a dictionary; 0 for other kinds.
  std::uint64_t count(Ref ref) const;
  /// Item i of an array; kNone past the end or for another kind.
  Ref item(Ref array, std::uint64_t i) const;
  /// The value of a dictionary under an ASCII key; kNone when absent.
  Ref value(Ref dictionary, std::string_view key) const;
  /// Key and value of pair i of a dictionary.
  Ref keyAt(Ref dictionary, std::uint64_t i) const;
  Ref valueAt(Ref dictionary, std::uint64_t i) const;

  std::optional<std::uint64_t> uid(Ref ref) const;
  /// The text of a string object as UTF-8.
  std::optional<std::string> string(Ref ref) const;
  /// Whether a string object holds exactly this ASCII text.
  bool stringEquals(Ref ref, std::string_view text) const;
  std::optional<std::string_view> data(Ref ref) const;
  /// Booleans, integers and reals as a number (false for other kinds).
  bool integer(Ref ref, std::int64_t* out) const;
  bool real(Ref ref, double* out) const;
  /// The plain value of an object: scalars, data, dates and nested arrays and
  /// dictionaries of them; none for UIDs, other kinds, nesting beyond the limit or more
  /// than a million values.
  std::optional<PropertyValue> propertyValue(Ref ref, int depth = 0) const;
  /// The same, charging each value to a budget shared with the caller's other values.
  std::optional<PropertyValue> propertyValue(Ref ref, int depth, std::size_t* budget) const;

 private:
  /// Where the object's contents start (past its marker and count) and its count.
  bool header(Ref ref, std::uint64_t* at, std::uint64_t* count) const;
  std::uint64_t offsetOf(Ref ref) const;
  Ref refAt(std::uint64_t at) const;

  const std::uint8_t* b_ = nullptr;
  std::size_t length_ = 0;
  std::uint64_t count_ = 0, table_ = 0, top_ = 0;
  std::size_t offsetSize_ = 0, refSize_ = 0;
};

}  // namespace od::plistnodes
