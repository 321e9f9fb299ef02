/*
 * Passes typed reads and writes of XMP properties on to the Exempi toolkit. Calls that need the
 * toolkit first ask whether it is available and otherwise answer as for a failure. Results come
 * back through a toolkit string that frees itself, and numbers are read as text and then parsed
 * here, independent of the locale's decimal separator. The wrapped object is freed with the
 * wrapper only when the wrapper owns it.
 */
#include "Backend/Formats/Metadata/ODXMPMetaData.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

#include "Backend/Formats/Metadata/ExempiApi.h"

namespace od {
namespace {

// The object is the toolkit's own under the XMP layer's type name; the cast neither copies it nor
// changes who owns it.
XmpPtr wrapperObject(XMPMetaObject* xmp) { return reinterpret_cast<XmpPtr>(xmp); }

// The toolkit's strings, freed on every path.
class WrapperString {
 public:
  // The constructor already calls the toolkit, so methods check availability before they declare
  // one. The string may be null, which callers test through get().
  WrapperString() : s_(xmp_string_new()) {}
  ~WrapperString() {
    if (s_) xmp_string_free(s_);
  }
  // A copy would free the same toolkit string a second time.
  WrapperString(const WrapperString&) = delete;
  WrapperString& operator=(const WrapperString&) = delete;
  XmpStringPtr get() const { return s_; }
  std::string text() const {
    const char* c = s_ ? xmp_string_cstr(s_) : nullptr;
    // Copied by length, so a zero byte inside the value does not cut it short.
    return c ? std::string(c, xmp_string_len(s_)) : std::string();
  }

 private:
  XmpStringPtr s_;
};

std::string_view skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return text.substr(i);
}

}  // namespace

// The od:: is needed: the bare name would find this member and call itself without end.
bool ODXMPMetaData::xmpInitialize() { return od::xmpInitialize(); }

void ODXMPMetaData::xmpTerminate() {
  if (!exempiapi::available()) return;
  xmp_terminate();
}

std::string ODXMPMetaData::cameraRawNamespace() { return NS_CAMERA_RAW_SETTINGS; }

std::unique_ptr<ODXMPMetaData> ODXMPMetaData::initWithXMPData(std::string_view packet) {
  XMPMetaObject* object = createXMPMetaFromBuffer(packet.data(), packet.size());
  // The wrapper takes over the new object and frees it; a packet that does not parse gives a null
  // object and so no wrapper.
  return initWithXMPMetaObject(object, true);
}

ODXMPMetaData::~ODXMPMetaData() {
  // A borrowed object is left alone, since its owner still uses it.
  if (owner_) deleteXMPMeta(&object_);
}

std::optional<std::string> ODXMPMetaData::xmpData() const {
  if (!exempiapi::available()) return std::nullopt;
  WrapperString out;
  if (!out.get() || !xmp_serialize_and_format(wrapperObject(object_), out.get(), 0, 0, "", "", 0)) return std::nullopt;
  return out.text();
}

// On false the caller's value is untouched, so a default put there beforehand survives.
bool ODXMPMetaData::getString(std::string* value, const std::string& key, const std::string& ns) const {
  if (!exempiapi::available()) return false;
  WrapperString out;
  uint32_t options = 0;
  // A failure of the toolkit and an absent property both answer NO.
  if (!out.get() || !xmp_get_property(wrapperObject(object_), ns.c_str(), key.c_str(), out.get(), &options))
    return false;
  if (value) *value = out.text();
  return true;
}

// Reads "  -42px" as -42, "12.9" as 12 and "abc" as 0.
std::int64_t ODXMPMetaData::integerValueOfText(std::string_view text) {
  text = skipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Digits only, accumulated with saturation: stored values near the limits stay there.
  std::int64_t v = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const int d = c - '0';
    // The limit is tested before multiplying, because signed overflow is undefined. Once v is
    // kMax, further digits land here again and keep it there.
    if (v > (kMax - d) / 10) {
      v = kMax;
      continue;
    }
    v = v * 10 + d;
  }
  // v is at most kMax, so negating it cannot overflow; the lowest result is -9223372036854775807.
  return negative ? -v : v;
}

double ODXMPMetaData::doubleValueOfText(std::string_view text) {
  text = skipBlanks(text);
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no plus. The check below then wants a
  // digit or a point, so "+-5" gives 0 and is not read as -5.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Plain decimal numbers with an exponent; "nan" and "inf" words are not numbers here.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return 0;
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  // from_chars leaves v unchanged when the number does not fit, so the result has to be chosen
  // here: "1e999" gives the largest double, "1e-999" gives 0.
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range: the largest finite value for a large exponent, zero for a small.
    const std::string_view number(text.data(), std::size_t(r.ptr - text.data()));
    const std::size_t e = number.find_first_of("eE");
    const bool small = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    v = small ? 0.0 : std::numeric_limits<double>::max();
  } else if (r.ec != std::errc()) {
    // A lone "." passes the check above but holds no number, and ends here.
    v = 0;
  }
  return negative ? -v : v;
}

// True says that the property exists, not that it is a number: the text "abc" gives true and 0.
bool ODXMPMetaData::getInteger(std::int64_t* value, const std::string& key, const std::string& ns) const {
  std::string text;
  if (!getString(&text, key, ns)) return false;
  if (value) *value = integerValueOfText(text);
  return true;
}

bool ODXMPMetaData::getDouble(double* value, const std::string& key, const std::string& ns) const {
  std::string text;
  if (!getString(&text, key, ns)) return false;
  if (value) *value = doubleValueOfText(text);
  return true;
}

bool ODXMPMetaData::getArrayItem(std::string* value, const std::string& key, std::int64_t index,
                                 const std::string& ns) const {
  // The toolkit takes a 32-bit index. Without the upper limit, 4294967297 would be cut to 1 and
  // return the wrong item.
  if (index < 1 || index > std::numeric_limits<int32_t>::max() || !exempiapi::available()) return false;
  WrapperString out;
  uint32_t options = 0;
  if (!out.get() ||
      !xmp_get_array_item(wrapperObject(object_), ns.c_str(), key.c_str(), int32_t(index), out.get(), &options))
    return false;
  if (value) *value = out.text();
  return true;
}

// The value is passed as a C string, so it ends at its first zero byte.
void ODXMPMetaData::setProperty(const std::string& value, const std::string& key, const std::string& ns) {
  if (!exempiapi::available()) return;
  // A failed write leaves the object as it was.
  xmp_set_property(wrapperObject(object_), ns.c_str(), key.c_str(), value.c_str(), 0);
}

void ODXMPMetaData::appendArrayItem(const std::string& value, const std::string& key, const std::string& ns,
                                    bool isOrdered) {
  if (!exempiapi::available()) return;
  // The form matters only when the append has to create the array.
  const uint32_t form = isOrdered ? XMP_PROP_ARRAY_IS_ORDERED : XMP_PROP_VALUE_IS_ARRAY;
  xmp_append_array_item(wrapperObject(object_), ns.c_str(), key.c_str(), form, value.c_str(), 0);
}

void ODXMPMetaData::deletePropertyForKey(const std::string& key, const std::string& ns) {
  if (!exempiapi::available()) return;
  xmp_delete_property(wrapperObject(object_), ns.c_str(), key.c_str());
}

void ODXMPMetaData::deleteNamespace(const std::string&) {}

}  // namespace od
