// PropertyValue: the one value type of the program's dictionaries, property lists and
// keyed archives: null, boolean, integer, real, string, data, date, array or dictionary.
// Everything is held by value except dictionaries, which are shared objects (the
// ordered dictionary), so that "the same dictionary" keeps its meaning.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace od {

class ODOrderedDictionary;

/// A point in time as property lists keep it: seconds since 1 January 2001, 00:00 UTC.
struct PropertyDate {
  double secondsSinceReferenceDate = 0;
  friend bool operator==(const PropertyDate&, const PropertyDate&) = default;
};

class PropertyValue {
 public:
  /// In the order of the stored alternatives.
  enum class Kind { null, boolean, integer, real, string, data, date, array, dictionary };
  using Data = std::vector<std::uint8_t>;
  using Array = std::vector<PropertyValue>;
  using Dictionary = std::shared_ptr<ODOrderedDictionary>;

  PropertyValue() = default;
  PropertyValue(std::nullptr_t) {}
  PropertyValue(bool v) : v_(v) {}
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  PropertyValue(T v) : v_(static_cast<std::int64_t>(v)) {}
  PropertyValue(double v) : v_(v) {}
  PropertyValue(std::string v) : v_(std::move(v)) {}
  PropertyValue(const char* v) : v_(std::string(v ? v : "")) {}
  PropertyValue(Data v) : v_(std::move(v)) {}
  PropertyValue(PropertyDate v) : v_(v) {}
  PropertyValue(Array v) : v_(std::move(v)) {}
  /// A null pointer makes the null value.
  PropertyValue(Dictionary v) {
    if (v) v_ = std::move(v);
  }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::null; }

  // Each answers null when the value is of another kind.
  const bool* asBool() const { return std::get_if<bool>(&v_); }
  const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&v_); }
  const double* asReal() const { return std::get_if<double>(&v_); }
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const Data* asData() const { return std::get_if<Data>(&v_); }
  const PropertyDate* asDate() const { return std::get_if<PropertyDate>(&v_); }
  const Array* asArray() const { return std::get_if<Array>(&v_); }
  Array* asArray() { return std::get_if<Array>(&v_); }
  ODOrderedDictionary* asDictionary() const {
    const auto* d = std::get_if<Dictionary>(&v_);
    return d ? d->get() : nullptr;
  }
  /// The shared dictionary object itself; empty when the value is no dictionary.
  Dictionary dictionaryObject() const {
    const auto* d = std::get_if<Dictionary>(&v_);
    return d ? *d : nullptr;
  }

  /// Equality of the values: numbers compare by value across boolean, integer and
  /// real (1, 1.0 and true are equal); strings and data byte for byte; arrays element
  /// by element; dictionaries when they hold the same keys with equal values, in
  /// any order.
  friend bool operator==(const PropertyValue& a, const PropertyValue& b);

  /// The text a value shows in descriptions and logs: numbers in decimal (true as 1),
  /// data as "<0a0b0c0d 0e>", dates as "2001-01-01 00:00:00 +0000", arrays in
  /// parentheses one item a line, null as "<null>".
  std::string description() const;

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Data, PropertyDate, Array, Dictionary>
      v_;
};

/// Whether a and b are the same object: the same dictionary object, or equal values of
/// any other kind (values have no identity of their own).
bool isSameObject(const PropertyValue& a, const PropertyValue& b);

}  // namespace od
