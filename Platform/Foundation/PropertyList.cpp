/*
 * Converts PropertyValues to and from XML or binary list bytes by way of a libplist node tree, and
 * reads old-style text with a parser of its own. Reading bytes runs parse, which bounds size and
 * nesting and checks binary strings and keys before libplist sees the input, and then
 * valueFromNode. Writing runs nodeFromValue and then serialise. Failure travels upward as a null
 * node, an empty optional or empty bytes, so one bad element refuses the whole list and no partial
 * result gets out. Text that begins like XML joins the byte path; other text goes to TextParser.
 */
#include "Platform/Foundation/PropertyList.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/CarbonCore/UTF8.h"
#include "Platform/Foundation/BinaryPlistWriter.h"
#include "Platform/Foundation/NestingScan.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PlistNodes.h"

namespace od {
namespace plistnodes {

// Builds the tree depth first. A null result means the value has no stored form, and each
// container passes it on at once; the Node holding the half-built container frees what was added
// so far.
Node nodeFromValue(const PropertyValue& value) {
  switch (value.kind()) {
    case PropertyValue::Kind::null:
      return nullptr;
    case PropertyValue::Kind::boolean:
      return Node(plist_new_bool(*value.asBool() ? 1 : 0));
    case PropertyValue::Kind::integer:
      // libplist keeps integers as 64-bit patterns; negative values come back intact.
      return Node(plist_new_uint(static_cast<std::uint64_t>(*value.asInteger())));
    case PropertyValue::Kind::real:
      return Node(plist_new_real(*value.asReal()));
    case PropertyValue::Kind::string:
      return Node(plist_new_string(value.asString()->c_str()));
    case PropertyValue::Kind::data: {
      const auto& d = *value.asData();
      return Node(plist_new_data(reinterpret_cast<const char*>(d.data()), d.size()));
    }
    case PropertyValue::Kind::date: {
      const double t = value.asDate()->secondsSinceReferenceDate;
      // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
      // The bounds are those of the signed 32-bit seconds libplist takes.
      if (!(t >= -2147483648.0 && t < 2147483648.0)) return nullptr;
      // Rounding down keeps the microseconds non-negative before the reference date: -0.25 becomes
      // -1 second and 750000 microseconds.
      double whole = std::floor(t);
      auto usec = static_cast<std::int32_t>(std::lround((t - whole) * 1e6));
      // Rounding can fill a whole second: 4.9999999 gives 4 and 1000000, which is carried to 5 and
      // 0. The carry can also push the last representable second out of range, hence the second
      // check.
      if (usec >= 1000000) {
        usec -= 1000000;
        whole += 1;
        if (whole >= 2147483648.0) return nullptr;
      }
      return Node(plist_new_date(static_cast<std::int32_t>(whole), usec));
    }
    case PropertyValue::Kind::array: {
      Node array(plist_new_array());
      for (const auto& item : *value.asArray()) {
        Node child = nodeFromValue(item);
        if (!child) return nullptr;
        // The array takes ownership of the child, so it must be released here; keeping it in the
        // Node as well would free it twice.
        plist_array_append_item(array.get(), child.release());
      }
      return array;
    }
    case PropertyValue::Kind::dictionary: {
      Node dict(plist_new_dict());
      const ODOrderedDictionary& d = *value.asDictionary();
      for (std::size_t i = 0; i < d.count(); ++i) {
        Node child = nodeFromValue(d.allValues()[i]);
        if (!child) return nullptr;
        plist_dict_set_item(dict.get(), d.allKeys()[i].c_str(), child.release());
      }
      return dict;
    }
  }
  return nullptr;
}

// Copies a node tree into values and leaves the nodes with the caller. The depth grows by one at
// each array or dictionary level, and a node beyond kMaximumDepth refuses the whole tree, as does
// any child that cannot be read.
std::optional<PropertyValue> valueFromNode(plist_t node, int depth) {
  if (!node || depth > kMaximumDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return PropertyValue(b != 0);
    }
    case PLIST_UINT: {
      std::uint64_t u = 0;
      plist_get_uint_val(node, &u);
      // Undoes the cast made in nodeFromValue: -5 is held as 18446744073709551611 and becomes -5
      // again. An unsigned number above INT64_MAX therefore reads as negative.
      return PropertyValue(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return PropertyValue(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      std::uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      // The length is passed along with the pointer, so the copy does not depend on a terminator;
      // a null pointer gives an empty string.
      return PropertyValue(std::string(s ? s : "", s ? length : 0));
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      const auto* b = reinterpret_cast<const std::uint8_t*>(p);
      return PropertyValue(PropertyValue::Data(b, b + (p ? length : 0)));
    }
    case PLIST_UID: {
      // A keyed archive's object reference, read as the text form of a list spells it:
      // a dictionary whose one key "CF$UID" holds the object's index.
      std::uint64_t uid = 0;
      plist_get_uid_val(node, &uid);
      auto reference = ODOrderedDictionary::dictionaryWithCapacity(1);
      reference->setObject(PropertyValue(static_cast<std::int64_t>(uid)), "CF$UID");
      return PropertyValue(reference);
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // Seconds and microseconds are added, which also suits dates before the reference date: -1
      // and 750000 give -0.25.
      return PropertyValue(PropertyDate{sec + usec / 1e6});
    }
    case PLIST_ARRAY: {
      PropertyValue::Array items;
      const std::uint32_t n = plist_array_get_size(node);
      items.reserve(n);
      for (std::uint32_t i = 0; i < n; ++i) {
        auto item = valueFromNode(plist_array_get_item(node, i), depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
      }
      return PropertyValue(std::move(items));
    }
    case PLIST_DICT: {
      auto dict = ODOrderedDictionary::dictionaryWithCapacity(plist_dict_get_size(node));
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      bool ok = true;
      for (;;) {
        char* key = nullptr;
        plist_t child = nullptr;
        // The key is not asked for here, because its node has to be checked before libplist reads
        // it as a key.
        plist_dict_next_item(node, it, nullptr, &child);
        if (!child) break;
        // A damaged binary list can hold a dictionary key that is no key node, which
        // libplist would abort on: such a dictionary is refused.
        plist_t keyNode = plist_dict_item_get_key(child);
        if (!keyNode || plist_get_node_type(keyNode) != PLIST_KEY) {
          ok = false;
          break;
        }
        plist_get_key_val(keyNode, &key);
        auto item = valueFromNode(child, depth + 1);
        // A failure only clears ok, so that the key copy, and after the loop the iterator, are
        // freed on every way out.
        if (item && key) dict->setObject(std::move(*item), key);
        else ok = false;
        std::free(key);
        if (!ok) break;
      }
      std::free(it);
      if (!ok) return std::nullopt;
      return PropertyValue(dict);
    }
    default:
      return std::nullopt;
  }
}

namespace {

// The count of an object whose marker is at `at` (small counts in the marker, larger
// ones in an integer object after it); *at moves past them.
bool readObjectCount(const std::uint8_t* b, std::size_t length, std::uint64_t* at, std::uint64_t* count) {
  // The caller must pass an offset inside the buffer, as this byte is read unchecked. A marker
  // 0x53 means a count of 3 and moves *at by one; 0x5F 0x10 0x03 gives the same count and moves it
  // by three.
  const std::uint8_t marker = b[*at];
  if ((marker & 0x0F) != 0x0F) {
    *count = marker & 0x0F;
    *at += 1;
    return true;
  }
  // The long form needs an integer object next. Its low nibble is the power of two of its size, so
  // 0 to 3 stand for 1, 2, 4 or 8 bytes, and anything wider would not fit the 64-bit count.
  if (*at + 1 >= length || (b[*at + 1] & 0xF0) != 0x10 || (b[*at + 1] & 0x0F) > 3) return false;
  const std::size_t n = std::size_t(1) << (b[*at + 1] & 0x0F);
  if (!readBigEndianNumber(b, length, *at + 2, n, count)) return false;
  *at += 2 + n;
  return true;
}

// Expects the marker with its low nibble already masked off, since that nibble holds the count.
bool isStringMarker(std::uint8_t type) { return type == 0x50 || type == 0x60 || type == 0x70; }

}  // namespace

// libplist stops the whole process with an assertion when it reads back a string
// holding a NUL character or a dictionary key that is no string. A binary list is
// therefore checked before libplist parses it: every string is free of NULs and
// every key refers to a string; any structure this check cannot follow refuses the
// list.
bool binaryListIsSafe(const std::uint8_t* b, std::size_t length) {
  // The shortest input considered has the 8-byte header and the 32-byte trailer; without this test
  // the subtraction below would wrap.
  if (length < 8 + 32) return false;
  const std::uint64_t trailer = length - 32;
  const std::size_t offsetSize = b[trailer + 6], refSize = b[trailer + 7];
  std::uint64_t objects = 0, table = 0;
  // The order matters: the sizes are checked before offsetSize divides, and table against trailer
  // before the subtraction. The last test makes sure the offset table has room for every object,
  // which also keeps index * offsetSize in objectOffset from overflowing.
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 ||
      !readBigEndianNumber(b, length, trailer + 8, 8, &objects) || !readBigEndianNumber(b, length, trailer + 24, 8, &table) ||
      objects > length || table > trailer || (trailer - table) / offsetSize < objects)
    return false;
  // Looks up where an object starts. The index must be below objects, and an offset that does not
  // point in front of the offset table is refused.
  auto objectOffset = [&](std::uint64_t index, std::uint64_t* at) {
    return readBigEndianNumber(b, length, table + index * offsetSize, offsetSize, at) && *at < table;
  };
  // Goes through the offset table rather than down from the root, so objects that nothing refers
  // to are checked as well, and a cycle cannot trap the loop.
  for (std::uint64_t i = 0; i < objects; ++i) {
    std::uint64_t at = 0, count = 0;
    if (!objectOffset(i, &at)) return false;
    const std::uint8_t type = b[at] & 0xF0;
    if (isStringMarker(type)) {
      if (!readObjectCount(b, length, &at, &count)) return false;
      const std::uint64_t unit = type == 0x60 ? 2 : 1;
      if (count > table || (table - at) / unit < count) return false;
      // In a UTF-16 string one zero byte is ordinary, as in 0x00 0xE9 for "é"; only a unit with
      // both bytes zero is a NUL.
      for (std::uint64_t c = 0; c < count; ++c)
        if (b[at + c * unit] == 0 && (unit == 1 || b[at + c * unit + 1] == 0)) return false;
    } else if (type == 0xD0) {
      if (!readObjectCount(b, length, &at, &count) || count > table || (table - at) / refSize < count) return false;
      // A dictionary stores all its key references first and its value references after them, so
      // the first count references are exactly the keys.
      for (std::uint64_t k = 0; k < count; ++k) {
        std::uint64_t ref = 0, keyAt = 0;
        if (!readBigEndianNumber(b, length, at + k * refSize, refSize, &ref) || ref >= objects) return false;
        if (!objectOffset(ref, &keyAt) || !isStringMarker(b[keyAt] & 0xF0)) return false;
      }
    }
  }
  return true;
}

NestingVerdict nestingOf(const std::uint8_t* bytes, std::size_t length) {
  if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0)
    return scanBinaryPropertyListNesting(bytes, length, kPropertyListNestingBounds);
  // An XML list's levels sit inside its <plist> element, and its leaves (<string>,
  // <key>, <integer>) are elements too: two more element levels than value levels.
  return scanXMLNesting(bytes, length, {kPropertyListNestingBounds.depth + 2, kPropertyListNestingBounds.objects});
}

// Each step relies on the one before: the size limit lets length fit the 32-bit argument of
// libplist, and the nesting and string checks must pass before plist_from_memory runs. The result
// is null on refusal and when libplist leaves root unset.
Node parse(const std::uint8_t* bytes, std::size_t length) {
  if (!bytes || length == 0 || length > kMaximumPropertyListSize) return nullptr;
  // libplist recurses once a level (and copies a shared object at every place it is
  // used): the nesting is bounded before it reads anything.
  if (nestingOf(bytes, length) != NestingVerdict::fits) return nullptr;
  // Only the binary form needs this check; XML goes straight on to libplist.
  if (length >= 8 && std::memcmp(bytes, "bplist00", 8) == 0 && !binaryListIsSafe(bytes, length)) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<std::uint32_t>(length), &root);
  return Node(root);
}

// Accepts the null node of a failed nodeFromValue, so callers need not test it. A result over the
// size limit comes back empty too, never cut short.
std::vector<std::uint8_t> serialise(plist_t node, bool binary) {
  if (!node) return {};
  if (binary) {
    std::vector<std::uint8_t> bytes = writeBinaryPropertyList(node);
    if (bytes.size() > kMaximumPropertyListSize) return {};
    return bytes;
  }
  char* out = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(node, &out, &length);
  std::vector<std::uint8_t> bytes;
  // The bytes are copied out before libplist's buffer is freed.
  if (out && length <= kMaximumPropertyListSize) bytes.assign(out, out + length);
  plist_to_xml_free(out);
  return bytes;
}

}  // namespace plistnodes

std::optional<PropertyValue> propertyListFromData(const std::uint8_t* bytes, std::size_t length) {
  plistnodes::Node root = plistnodes::parse(bytes, length);
  if (!root) return std::nullopt;
  return plistnodes::valueFromNode(root.get());
}

// Reads first and looks for a reason only after a failure, so a good list costs no second scan and
// *problem is left untouched. The tests follow the order in parse, so the reason named is the
// first that applied.
std::optional<PropertyValue> propertyListFromData(const std::uint8_t* bytes, std::size_t length,
                                                  std::string* problem) {
  std::optional<PropertyValue> value = propertyListFromData(bytes, length);
  if (value || !problem) return value;
  if (!bytes || length == 0) {
    *problem = "is empty";
  } else if (length > kMaximumPropertyListSize) {
    *problem = "is larger than " + std::to_string(kMaximumPropertyListSize >> 20) + " MiB";
  } else {
    // The verdict was not kept by parse, so the nesting is scanned again. A verdict not listed
    // here gets the general wording, as does a list that nests acceptably but failed later.
    const NestingVerdict nesting = plistnodes::nestingOf(bytes, length);
    *problem = nesting == NestingVerdict::tooDeep || nesting == NestingVerdict::tooMany ||
                           nesting == NestingVerdict::cycle || nesting == NestingVerdict::repeats
                   ? std::string(nestingVerdictText(nesting))
                   : std::string("is no property list or is damaged");
  }
  return value;
}

std::vector<std::uint8_t> dataFromPropertyList(const PropertyValue& value, PropertyListFormat format) {
  plistnodes::Node root = plistnodes::nodeFromValue(value);
  return plistnodes::serialise(root.get(), format == PropertyListFormat::binary);
}

namespace {

// The old-style text form: strings, arrays, dictionaries and data; no numbers.
class TextParser {
 public:
  explicit TextParser(std::string_view text) : s_(text) {}

  std::optional<PropertyValue> parseWhole() {
    auto v = value(0);
    if (!v) return std::nullopt;
    skipSpace();
    if (!ok_ || pos_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  // The slash is a bare character, so "a//b" is one string; "//" starts a comment only where
  // skipSpace looks, between tokens.
  static bool isBare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  }

  void skipSpace() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (s_.substr(pos_, 2) == "//") {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.substr(pos_, 2) == "/*") {
        const auto end = s_.find("*/", pos_ + 2);
        // This function returns no result, so the failure is noted in ok_, and moving to the end
        // stops the readers that follow.
        if (end == std::string_view::npos) {
          ok_ = false;
          pos_ = s_.size();
          return;
        }
        pos_ = end + 2;
      } else {
        return;
      }
    }
  }

  std::optional<std::string> string() {
    skipSpace();
    if (pos_ >= s_.size()) return std::nullopt;
    if (s_[pos_] == '"') return quoted();
    const std::size_t start = pos_;
    while (pos_ < s_.size() && isBare(s_[pos_])) ++pos_;
    // A bare string needs at least one character; this refuses a stray ")" or "=". An empty string
    // has to be written as "" in quotes.
    if (pos_ == start) return std::nullopt;
    return std::string(s_.substr(start, pos_ - start));
  }

  std::optional<std::string> quoted() {
    ++pos_;  // opening quote
    std::string out;
    while (pos_ < s_.size()) {
      char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character has nothing to escape and counts as a missing closing
      // quote.
      if (pos_ >= s_.size()) break;
      c = s_[pos_++];
      switch (c) {
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'U':
        case 'u': {
          std::uint32_t code = 0;
          int digits = 0;
          while (digits < 4 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
            const char h = s_[pos_++];
            code = code * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            ++digits;
          }
          if (digits == 0) return std::nullopt;
          appendUTF8(out, code);
          break;
        }
        default:
          if (c >= '0' && c <= '7') {
            // Up to three octal digits make one byte: \101 gives 1 * 64 + 0 * 8 + 1 = 65, an "A".
            // \777 would be 511 and is cut to 255.
            unsigned code = static_cast<unsigned>(c - '0');
            for (int i = 0; i < 2 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7'; ++i)
              code = code * 8 + static_cast<unsigned>(s_[pos_++] - '0');
            out += static_cast<char>(code & 0xFF);
          } else {
            // Any other escaped character stands for itself, which covers \" and \\.
            out += c;
          }
      }
    }
    return std::nullopt;  // no closing quote
  }

  std::optional<PropertyValue> data() {
    ++pos_;  // '<'
    PropertyValue::Data bytes;
    // Holds the first digit of a byte until the second arrives, with -1 for none. In "<0a1>" the 1
    // is still waiting at the ">", so the odd digit refuses the data.
    int high = -1;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '>') {
        if (high >= 0) return std::nullopt;
        return PropertyValue(std::move(bytes));
      }
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      const int nibble = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      if (high < 0) {
        high = nibble;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
        high = -1;
      }
    }
    return std::nullopt;
  }

  // Picks the form from the first character after any space and comments. The depth test comes
  // before anything is read, so a long run of "(" ends in a refusal, not in a stack overflow.
  std::optional<PropertyValue> value(int depth) {
    if (depth > plistnodes::kMaximumDepth) return std::nullopt;
    skipSpace();
    if (!ok_ || pos_ >= s_.size()) return std::nullopt;
    const char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      PropertyValue::Array items;
      skipSpace();
      if (pos_ < s_.size() && s_[pos_] == ')') {
        ++pos_;
        return PropertyValue(std::move(items));
      }
      // A value must come first on each round, so "(,)" is refused, while the check after the
      // comma lets "(a,)" end normally.
      for (;;) {
        auto item = value(depth + 1);
        if (!item) return std::nullopt;
        items.push_back(std::move(*item));
        skipSpace();
        if (pos_ >= s_.size()) return std::nullopt;
        if (s_[pos_] == ')') {
          ++pos_;
          return PropertyValue(std::move(items));
        }
        if (s_[pos_] != ',') return std::nullopt;
        ++pos_;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == ')') {  // a trailing comma is allowed
          ++pos_;
          return PropertyValue(std::move(items));
        }
      }
    }
    if (c == '{') {
      ++pos_;
      auto dict = ODOrderedDictionary::dictionary();
      for (;;) {
        skipSpace();
        if (pos_ >= s_.size()) return std::nullopt;
        // Tested before each key, so "{}" is an empty dictionary and the brace may follow any
        // completed pair.
        if (s_[pos_] == '}') {
          ++pos_;
          return PropertyValue(dict);
        }
        auto key = string();
        if (!key) return std::nullopt;
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '=') return std::nullopt;
        ++pos_;
        auto item = value(depth + 1);
        if (!item) return std::nullopt;
        skipSpace();
        // The semicolon is required after the last pair too: "{a = 1}" is refused.
        if (pos_ >= s_.size() || s_[pos_] != ';') return std::nullopt;
        ++pos_;
        dict->setObject(std::move(*item), *key);
      }
    }
    // Text starting like XML was sent elsewhere by propertyListFromText, so "<" opens data here.
    if (c == '<') return data();
    auto s = string();
    if (!s) return std::nullopt;
    return PropertyValue(std::move(*s));
  }

  // Only a view: the text must outlive the parser, while the values returned hold their own
  // copies.
  std::string_view s_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

std::optional<PropertyValue> propertyListFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const std::string_view rest = text.substr(i);
  // These openings cannot be mistaken for old-style data, as none of "?", "!" and "p" is a hex
  // digit.
  if (rest.starts_with("<?xml") || rest.starts_with("<!DOCTYPE") || rest.starts_with("<plist")) {
    return propertyListFromData(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
  return TextParser(text).parseWhole();
}

}  // namespace od
