/*
 * Turns JSON text into a PropertyValue tree in one forward pass. readJSON makes a Reader for a
 * single call, and document checks the length, parses the outermost value and insists that nothing
 * but white space follows it. parseValue picks a parser by the next character, and the object and
 * array parsers call it back for their members. The parsers share one cursor, pos_, which moves
 * forward and is not rewound, and one count of values. A failure travels up as an empty optional,
 * while its reason waits in reason_ for document to hand out.
 */
#include "Platform/Foundation/JSONReader.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/CarbonCore/UTF8.h"

namespace od {

namespace {

// A recursive descent bounded by depth (checked before each descent) and by the count of
// values, so that neither the stack nor the memory grows with a hostile text beyond the
// bounds.
class Reader {
 public:
  Reader(std::string_view text, const JSONBounds& bounds) : text_(text), bounds_(bounds) {}

  // Runs once per Reader, as the cursor, the count and the reason are not reset. For "[1] x" the
  // array ends at position 3, the blank moves the cursor to 4, and 4 is not the size 5, so the
  // parsed value is dropped.
  std::optional<PropertyValue> document(std::string* error) {
    if (text_.size() > bounds_.bytes) return fail(error, "the text is too long");
    skipSpace();
    std::optional<PropertyValue> value = parseValue(1);
    if (value) {
      skipSpace();
      if (pos_ != text_.size()) value.reset(), reason_ = "text after the value";
    }
    if (!value) return fail(error, reason_.empty() ? "not valid JSON" : reason_);
    return value;
  }

 private:
  static std::optional<PropertyValue> fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return std::nullopt;
  }

  // Keeps the first reason, which comes from the innermost parser and is the most exact; a later
  // call cannot replace it. The empty result lets a parser fail with a single return.
  std::optional<PropertyValue> bad(const char* why) {
    if (reason_.empty()) reason_ = why;
    return std::nullopt;
  }

  // These four characters are JSON's whole white space; std::isspace would also take vertical tabs
  // and form feeds.
  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  // Consumes the word only on a full match, so parseValue can try one word after another at the
  // same place. What follows the word is not looked at here: "truex" yields true, and the caller
  // then refuses the x.
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // Expects the cursor on the value's first character, with white space already skipped.
  // Containers and scalars count as values, keys do not: {"a":[1,2]} counts four.
  std::optional<PropertyValue> parseValue(int depth) {
    if (++values_ > bounds_.nesting.objects) return bad("too many values");
    if (pos_ >= text_.size()) return bad("the text ends early");
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      // Checked for containers alone, because they are what recurses; a scalar inside the deepest
      // allowed array still passes. With a limit of 64, the 65th nested '[' is refused.
      if (depth > bounds_.nesting.depth) return bad("nested too deeply");
      return c == '{' ? parseObject(depth) : parseArray(depth);
    }
    if (c == '"') {
      std::optional<std::string> s = parseString();
      if (!s) return std::nullopt;
      return PropertyValue(std::move(*s));
    }
    if (literal("true")) return PropertyValue(true);
    if (literal("false")) return PropertyValue(false);
    if (literal("null")) return PropertyValue();
    // Any other character ends up here too, so a stray ']' or a misspelt word is reported by
    // parseNumber as "not a value".
    return parseNumber();
  }

  // Entered with the cursor on '{'. The empty object is handled before the loop because the loop
  // demands a key on every round, which is also why {"a":1,} is refused after its comma.
  std::optional<PropertyValue> parseObject(int depth) {
    ++pos_;  // {
    auto dictionary = std::make_shared<ODOrderedDictionary>();
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return PropertyValue(dictionary);
    }
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return bad("an object key is not a string");
      std::optional<std::string> key = parseString();
      if (!key) return std::nullopt;
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return bad("a ':' is missing");
      ++pos_;
      skipSpace();
      std::optional<PropertyValue> value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      dictionary->setObject(std::move(*value), *key);
      skipSpace();
      if (pos_ >= text_.size()) return bad("the text ends early");
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        return PropertyValue(dictionary);
      }
      return bad("a ',' or '}' is missing");
    }
  }

  // Follows the same pattern as parseObject: "[]" is accepted up front, while in "[1,]" the comma
  // leads back to parseValue, which finds ']' and fails.
  std::optional<PropertyValue> parseArray(int depth) {
    ++pos_;  // [
    PropertyValue::Array array;
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return PropertyValue(std::move(array));
    }
    for (;;) {
      skipSpace();
      std::optional<PropertyValue> value = parseValue(depth + 1);
      if (!value) return std::nullopt;
      array.push_back(std::move(*value));
      skipSpace();
      if (pos_ >= text_.size()) return bad("the text ends early");
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == ']') {
        ++pos_;
        return PropertyValue(std::move(array));
      }
      return bad("a ',' or ']' is missing");
    }
  }

  // The subtraction cannot wrap, as pos_ never passes the end of the text. A bad digit leaves the
  // cursor in the middle of the escape, which is harmless because parseString gives up then.
  std::optional<std::uint32_t> hex4() {
    if (text_.size() - pos_ < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= std::uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') v |= std::uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= std::uint32_t(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }

  // Entered on the opening quote and left just past the closing one. The result is the decoded
  // text; bytes from 0x80 up are copied as they stand.
  std::optional<std::string> parseString() {
    ++pos_;  // "
    std::string out;
    while (pos_ < text_.size()) {
      // Without the unsigned type, bytes from 0x80 up would be negative where char is signed, and
      // the control character test below would refuse them.
      const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return out;
      if (c < 0x20) {
        bad("a control character inside a string");
        return std::nullopt;
      }
      if (c != '\\') {
        out += char(c);
        continue;
      }
      // A backslash as the last character leaves the loop, not a switch, and so ends as an
      // unclosed string.
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::optional<std::uint32_t> code = hex4();
          if (!code) {
            bad("a bad \\u escape");
            return std::nullopt;
          }
          if (*code >= 0xD800 && *code < 0xDC00) {
            // A high surrogate needs its low half; alone it stands for nothing.
            std::optional<std::uint32_t> low;
            if (literal("\\u")) low = hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) {
              bad("a lone surrogate");
              return std::nullopt;
            }
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
          } else if (*code >= 0xDC00 && *code < 0xE000) {
            bad("a lone surrogate");
            return std::nullopt;
          }
          appendUTF8(out, *code);
          break;
        }
        default:
          bad("a bad escape");
          return std::nullopt;
      }
    }
    bad("a string is not closed");
    return std::nullopt;
  }

  // Checks the grammar by hand first, since the library conversions accept forms JSON forbids,
  // such as "01" or "1.". A point or an exponent makes the number a double even if its value is
  // whole, so 1e2 is not an integer.
  std::optional<PropertyValue> parseNumber() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    const std::size_t intStart = pos_;
    if (digits() == 0) return bad("not a value");
    if (text_[intStart] == '0' && pos_ - intStart > 1) return bad("a number with a leading zero");
    bool whole = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      whole = false;
      if (digits() == 0) return bad("a number without digits after its point");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      whole = false;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return bad("a number without exponent digits");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // A whole number outside the signed 64-bit range is not an error: 9223372036854775808 fails
    // here and goes on to become a double.
    if (whole) {
      std::int64_t i = 0;
      const auto [end, ec] = std::from_chars(first, last, i);
      if (ec == std::errc() && end == last) return PropertyValue(i);
    }
    // strtod tells overflow (HUGE_VAL) from underflow (a tiny value), which from_chars
    // does not; the digits are copied so that it stops at the number's end.
    const std::string digitsText(first, last);
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // be mistaken for one.
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(digitsText.c_str(), &end);
    if (end != digitsText.c_str() + digitsText.size()) return bad("a bad number");
    // ERANGE is reported at both ends of the range. 1e999 gives HUGE_VAL and is refused; 1e-999
    // gives zero or a tiny number and is kept.
    if (errno == ERANGE && std::fabs(d) > 1) return bad("a number out of range");
    return PropertyValue(d);
  }

  std::string_view text_;
  JSONBounds bounds_;
  std::size_t pos_ = 0;
  std::size_t values_ = 0;
  std::string reason_;
};

}  // namespace

// The error string is written on failure and left untouched on success.
std::optional<PropertyValue> readJSON(std::string_view text, const JSONBounds& bounds, std::string* error) {
  return Reader(text, bounds).document(error);
}

}  // namespace od
