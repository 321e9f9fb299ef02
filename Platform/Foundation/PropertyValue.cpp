/*
 * Compares property values and turns them into text. Equality reads both sides as numbers first
 * and compares kinds and contents only when neither is one; arrays and dictionaries recurse into
 * what they hold. Object identity differs from equality for dictionaries alone, where the pointers
 * decide. The text form recurses the same way, and a dictionary supplies its own.
 */
#include "Platform/Foundation/PropertyValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

// Numbers compare by value whatever their kind, as the program's number objects do.
bool numberOf(const PropertyValue& v, bool* isInteger, std::int64_t* i, double* d) {
  // Only the output that isInteger points to as valid is written, so the caller initializes both
  // and reads the matching one.
  if (const bool* b = v.asBool()) {
    *isInteger = true;
    *i = *b ? 1 : 0;
  } else if (const std::int64_t* n = v.asInteger()) {
    *isInteger = true;
    *i = *n;
  } else if (const double* r = v.asReal()) {
    *isInteger = false;
    *d = *r;
  } else {
    return false;
  }
  return true;
}

// Compares as integers because converting i to double could round: 9007199254740993 would become
// 9007199254740992.0 and wrongly match it. NaN fails the range test, which also keeps the cast
// defined.
bool integerEqualsReal(std::int64_t i, double d) {
  // 2^63 is exact as a double; only integral values inside the int64 range can match.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || std::trunc(d) != d) return false;
  return static_cast<std::int64_t>(d) == i;
}

}  // namespace

bool operator==(const PropertyValue& a, const PropertyValue& b) {
  bool ai = false, bi = false;
  std::int64_t an = 0, bn = 0;
  double ad = 0, bd = 0;
  const bool aNumber = numberOf(a, &ai, &an, &ad);
  const bool bNumber = numberOf(b, &bi, &bn, &bd);
  if (aNumber || bNumber) {
    // A number never equals a value of another kind: 1 and "1" differ.
    if (!aNumber || !bNumber) return false;
    if (ai && bi) return an == bn;
    if (!ai && !bi) return ad == bd;
    return ai ? integerEqualsReal(an, bd) : integerEqualsReal(bn, ad);
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case PropertyValue::Kind::null:
      return true;
    case PropertyValue::Kind::string:
      return *a.asString() == *b.asString();
    case PropertyValue::Kind::data:
      return *a.asData() == *b.asData();
    case PropertyValue::Kind::date:
      return *a.asDate() == *b.asDate();
    case PropertyValue::Kind::array:
      return *a.asArray() == *b.asArray();
    case PropertyValue::Kind::dictionary:
      // The pointer test spares a deep comparison when both sides share one dictionary.
      return a.asDictionary() == b.asDictionary() || *a.asDictionary() == *b.asDictionary();
    default:
      return false;
  }
}

bool isSameObject(const PropertyValue& a, const PropertyValue& b) {
  if (a.kind() == PropertyValue::Kind::dictionary || b.kind() == PropertyValue::Kind::dictionary)
    return a.asDictionary() == b.asDictionary();
  return a == b;
}

std::string PropertyValue::description() const {
  switch (kind()) {
    case Kind::null:
      return "<null>";
    case Kind::boolean:
      return *asBool() ? "1" : "0";
    case Kind::integer:
      return std::to_string(*asInteger());
    case Kind::real: {
      char buf[64];
      // Gives the shortest text that reads back as the same double: 0.1 as "0.1", 1.0 as "1".
      auto r = std::to_chars(buf, buf + sizeof buf, *asReal());
      return std::string(buf, r.ptr);
    }
    case Kind::string:
      return *asString();
    case Kind::data: {
      static const char hex[] = "0123456789abcdef";
      std::string s = "<";
      const Data& d = *asData();
      for (std::size_t i = 0; i < d.size(); ++i) {
        if (i && i % 4 == 0) s += ' ';
        s += hex[d[i] >> 4];
        s += hex[d[i] & 15];
      }
      return s + ">";
    }
    case Kind::date: {
      // 978307200 seconds lie between 1970 and 2001.
      const double t = std::floor(asDate()->secondsSinceReferenceDate) + 978307200.0;
      // Written as a negation so that NaN is refused too; the limits keep the year between about
      // 68 and 3871.
      if (!(t > -6.0e10 && t < 6.0e10)) return "<invalid date>";
      const auto secs = static_cast<std::time_t>(t);
      std::tm tm{};
      gmtime_r(&secs, &tm);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
      return buf;
    }
    case Kind::array: {
      std::string s = "(\n";
      const Array& items = *asArray();
      for (std::size_t i = 0; i < items.size(); ++i) {
        s += "    " + items[i].description();
        s += i + 1 < items.size() ? ",\n" : "\n";
      }
      return s + ")";
    }
    case Kind::dictionary:
      return asDictionary()->description();
  }
  return {};
}

}  // namespace od
