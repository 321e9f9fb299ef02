/*
 * Holds text with runs of attributes and turns it into a keyed archive and back. Small archivable
 * classes wrap fonts, paragraph styles, shadows and whole attribute dictionaries. In memory a
 * run's length counts UTF-8 bytes, while the archived run table counts UTF-16 units, so encoding
 * and decoding convert through the same sequence scanner. Text with one run is stored with a
 * single dictionary; text with more gets an array of distinct dictionaries and a table of length
 * and index pairs. Damaged attribute data costs the attributes, not the text.
 */
#include "Platform/Foundation/AttributedString.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace od {

// Named, not anonymous: the folder's sources are compiled in batches.
namespace attributedstring {

// The largest run table read: more runs than this many bytes of text cannot be.
constexpr std::size_t kMaxAttributeDictionaries = std::size_t(1) << 20;

// Used on archived numbers before they are clamped: std::clamp hands NaN back, since comparisons
// with NaN are false.
double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// The largest line height multiple and stroke width (per cent of the font size) read.
constexpr double kMaxLineHeightMultiple = 10, kMaxStrokeWidth = 100;

// ---- archived attribute values --------------------------------------------------------

class ArchivedFont final : public ArchivableObject {
 public:
  ODFontDescription font;
  std::vector<std::string> archiveClassNames() const override { return {"NSFont", "NSObject"}; }
  // Bold and italic have no keys of their own: they travel as a suffix of the name, such as
  // "Serif-Bold", which decode splits again through fromFontName.
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeValueObject(font.fontName(), "NSName");
    coder.encodeDouble(font.pointSize, "NSSize");
  }
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder) {
    auto f = std::make_shared<ArchivedFont>();
    std::string name;
    if (auto v = coder.decodePropertyListValue("NSName"); v && v->asString()) name = *v->asString();
    const double size = finiteOr(coder.decodeDouble("NSSize"), 0);
    // A size that is zero, negative or not finite becomes 12 points.
    f->font = ODFontDescription::fromFontName(name, size > 0 ? size : 12);
    return f;
  }
};

class ArchivedParagraphStyle final : public ArchivableObject {
 public:
  ODParagraphStyle style;
  std::vector<std::string> archiveClassNames() const override { return {"NSParagraphStyle", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    // The enumerators' own numbers are written, so changing their values changes the archive
    // format and breaks the match with the numbers tested in decode.
    coder.encodeInteger(std::int64_t(style.alignment), "NSAlignment");
    coder.encodeInteger(std::int64_t(style.lineBreakMode), "NSLineBreakMode");
    if (style.lineHeightMultiple != 0) coder.encodeDouble(style.lineHeightMultiple, "NSLineHeightMultiple");
  }
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder) {
    auto p = std::make_shared<ArchivedParagraphStyle>();
    const std::int64_t a = coder.decodeInteger("NSAlignment");
    // Only 0 to 4 are cast to the enumeration; any other number falls back to natural alignment.
    p->style.alignment = a >= 0 && a <= 4 ? ODTextAlignment(a) : ODTextAlignment::natural;
    const std::int64_t b = coder.decodeInteger("NSLineBreakMode");
    // Modes other than 4 and 5 read as word wrapping, so a mode of 2 is not kept when the style is
    // written again.
    p->style.lineBreakMode = b == 4 ? ODLineBreakMode::truncatingTail
                             : b == 5 ? ODLineBreakMode::truncatingMiddle
                                      : ODLineBreakMode::wordWrapping;
    // Absent in older archives: the font's own line height.
    p->style.lineHeightMultiple =
        std::clamp(finiteOr(coder.decodeDouble("NSLineHeightMultiple"), 0), 0.0, kMaxLineHeightMultiple);
    return p;
  }
};

std::shared_ptr<ArchivedColor> archivedColor(const ODRGBAColor& c) {
  return ArchivedColor::colorWithCalibratedRed(c.red, c.green, c.blue, c.alpha);
}

// Gives nothing for a null object or one of another class, which lets callers leave the colour
// unset or choose a default. Channels are limited to 0 to 1, and a white-space colour is spread
// over all three: white 0.25 becomes red, green and blue 0.25.
std::optional<ODRGBAColor> colorOf(const std::shared_ptr<ArchivableObject>& object) {
  auto c = std::dynamic_pointer_cast<ArchivedColor>(object);
  if (!c) return std::nullopt;
  const auto unit = [](double v) { return std::clamp(finiteOr(v, 0), 0.0, 1.0); };
  if (c->space == ArchivedColor::Space::calibratedWhite || c->space == ArchivedColor::Space::deviceWhite)
    return ODRGBAColor{unit(c->white), unit(c->white), unit(c->white), unit(c->alpha)};
  return ODRGBAColor{unit(c->red), unit(c->green), unit(c->blue), unit(c->alpha)};
}

class ArchivedShadow final : public ArchivableObject {
 public:
  ODTextShadow shadow;
  std::vector<std::string> archiveClassNames() const override { return {"NSShadow", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeDouble(shadow.offsetX, "NSShadowHoriz");
    coder.encodeDouble(shadow.offsetY, "NSShadowVert");
    coder.encodeDouble(shadow.blurRadius, "NSShadowBlurRadius");
    coder.encodeObject(archivedColor(shadow.color), "NSShadowColor");
  }
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder) {
    auto s = std::make_shared<ArchivedShadow>();
    s->shadow.offsetX = finiteOr(coder.decodeDouble("NSShadowHoriz"), 0);
    s->shadow.offsetY = finiteOr(coder.decodeDouble("NSShadowVert"), 0);
    s->shadow.blurRadius = std::max(0.0, finiteOr(coder.decodeDouble("NSShadowBlurRadius"), 0));
    // A shadow without a readable colour gets black at one third opacity.
    s->shadow.color = colorOf(coder.decodeObject("NSShadowColor")).value_or(ODRGBAColor{0, 0, 0, 1.0 / 3.0});
    return s;
  }
};

// One attribute dictionary: "NSDictionary" with its keys (strings) and values (objects
// or numbers).
class ArchivedAttributes final : public ArchivableObject {
 public:
  ODTextAttributes attributes;

  std::vector<std::string> archiveClassNames() const override { return {"NSDictionary", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    std::vector<PropertyValue> keys;
    std::vector<KeyedArchiver::ListElement> values;
    // Appends to both lists at once, so the key at position i belongs to the value at position i.
    // An attribute fills either the object or the plain value, never both; attributes that are not
    // set are not written.
    const auto add = [&](const char* key, std::shared_ptr<const ArchivableObject> object, PropertyValue value) {
      keys.emplace_back(std::string(key));
      values.push_back({std::move(object), std::move(value)});
    };
    const ODTextAttributes& a = attributes;
    if (a.font) {
      auto f = std::make_shared<ArchivedFont>();
      f->font = *a.font;
      add("NSFont", f, {});
    }
    if (a.foregroundColor) add("NSColor", archivedColor(*a.foregroundColor), {});
    if (a.paragraphStyle) {
      auto p = std::make_shared<ArchivedParagraphStyle>();
      p->style = *a.paragraphStyle;
      add("NSParagraphStyle", p, {});
    }
    if (a.shadow) {
      auto sh = std::make_shared<ArchivedShadow>();
      sh->shadow = *a.shadow;
      add("NSShadow", sh, {});
    }
    if (a.underlineStyle) add("NSUnderline", nullptr, PropertyValue(*a.underlineStyle));
    if (a.kern) add("NSKern", nullptr, PropertyValue(*a.kern));
    if (a.strokeWidth) add("NSStrokeWidth", nullptr, PropertyValue(*a.strokeWidth));
    if (a.strokeColor) add("NSStrokeColor", archivedColor(*a.strokeColor), {});
    coder.encodeValueList(keys, "NS.keys");
    coder.encodeElementList(values, "NS.objects");
  }

  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder) {
    auto out = std::make_shared<ArchivedAttributes>();
    const auto keys = coder.decodeValueList("NS.keys");
    if (!keys) return out;
    // The same list is read twice, as objects and as plain values, because fonts, colours, styles
    // and shadows are objects while underline, kern and stroke width are numbers. The key decides
    // which of the two readings is used.
    const auto objects = coder.decodeObjectList("NS.objects");
    const auto values = coder.decodeValueList("NS.objects");
    if (!objects || !values || objects->size() != keys->size()) return out;
    ODTextAttributes& a = out->attributes;
    for (std::size_t i = 0; i < keys->size(); ++i) {
      const std::string* key = (*keys)[i].asString();
      if (!key) continue;
      const std::shared_ptr<ArchivableObject>& object = (*objects)[i];
      const PropertyValue& value = (*values)[i];
      // A key that matches no branch is dropped, so it does not survive writing the text again.
      if (*key == "NSFont") {
        if (auto f = std::dynamic_pointer_cast<ArchivedFont>(object)) a.font = f->font;
      } else if (*key == "NSColor") {
        a.foregroundColor = colorOf(object);
      } else if (*key == "NSParagraphStyle") {
        if (auto p = std::dynamic_pointer_cast<ArchivedParagraphStyle>(object)) a.paragraphStyle = p->style;
      } else if (*key == "NSShadow") {
        if (auto s = std::dynamic_pointer_cast<ArchivedShadow>(object)) a.shadow = s->shadow;
      } else if (*key == "NSUnderline") {
        if (auto n = value.asInteger()) a.underlineStyle = *n;
      } else if (*key == "NSKern") {
        // A kern may be archived as a real or as an integer; a real that is not finite leaves it
        // unset.
        if (const double* n = value.asReal(); n && std::isfinite(*n)) a.kern = *n;
        else if (const std::int64_t* k = value.asInteger()) a.kern = double(*k);
      } else if (*key == "NSStrokeWidth") {
        double w = 0;
        // A value that is neither a finite real nor an integer skips the entry, so the width stays
        // unset instead of becoming 0.
        if (const double* n = value.asReal(); n && std::isfinite(*n)) w = *n;
        else if (const std::int64_t* k = value.asInteger()) w = double(*k);
        else continue;
        // The sign is kept and only the size is limited: -250 becomes -100.
        a.strokeWidth = std::clamp(w, -kMaxStrokeWidth, kMaxStrokeWidth);
      } else if (*key == "NSStrokeColor") {
        a.strokeColor = colorOf(object);
      }
    }
    return out;
  }

};

std::shared_ptr<ArchivableObject> decodeAttributeArray(KeyedUnarchiver& coder);

// Serves reading only, which is why its encoder writes nothing; AttributedString::encodeWithCoder
// writes the list through ArchivedArray.
struct AttributeArray final : ArchivableObject {
  std::vector<std::shared_ptr<ArchivableObject>> dictionaries;
  std::vector<std::string> archiveClassNames() const override { return {"NSArray", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver&) const override {}
};

std::shared_ptr<ArchivableObject> decodeAttributeArray(KeyedUnarchiver& coder) {
  auto out = std::make_shared<AttributeArray>();
  // Elements are decoded as attribute dictionaries by the function given here. If the list cannot
  // be read the array stays empty, so every index in a run table is then out of range and the text
  // ends up plain.
  if (auto list = coder.decodeObjectListAs("NS.objects", &ArchivedAttributes::decode, kMaxAttributeDictionaries))
    out->dictionaries = std::move(*list);
  return out;
}

// ---- the run table ----------------------------------------------------------------

void appendVarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
  // Seven bits per byte, lowest first, with the high bit set while more follow: 300 gives 0xAC
  // 0x02. Testing at the end makes 0 still write one byte, which the reader needs.
  do {
    std::uint8_t byte = v & 0x7F;
    v >>= 7;
    if (v) byte |= 0x80;
    out.push_back(byte);
  } while (v);
}

// False at the end of the data, on a number longer than 64 bits or cut off.
bool readVarint(const std::vector<std::uint8_t>& data, std::size_t& pos, std::uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= data.size()) return false;
    const std::uint8_t byte = data[pos++];
    // The tenth byte starts at bit 63, so just its lowest bit fits; larger values are refused
    // instead of losing bits.
    if (shift == 63 && (byte & 0x7E)) return false;
    v |= std::uint64_t(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// The byte length of a UTF-8 sequence starting with the lead byte (1 for a bad one).
std::size_t sequenceLength(unsigned char lead) {
  // Covers ASCII and also stray continuation bytes, 0x80 to 0xBF, which count as one byte each.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 1;
}

// Whether the sequence at i is well formed (its continuation bytes are present).
std::size_t wellFormedLength(const char* s, std::size_t n, std::size_t i) {
  const std::size_t len = sequenceLength(static_cast<unsigned char>(s[i]));
  if (len == 1 || i + len > n) return 1;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return len;
}

// The byte offset reached after count UTF-16 units from byte offset start; a count
// that ends inside a surrogate pair takes the whole character.
std::size_t advanceUTF16(const std::string& s, std::size_t start, std::uint64_t count) {
  std::size_t i = start;
  while (count > 0 && i < s.size()) {
    const std::size_t len = wellFormedLength(s.data(), s.size(), i);
    const std::uint64_t units = len == 4 ? 2 : 1;
    i += len;
    // A count of 1 before a four-byte character, which takes 2 units, must stop at 0; plain
    // subtraction would wrap the unsigned count and run on to the end of the text.
    count = count > units ? count - units : 0;
  }
  return i;
}

bool sameAttributes(const std::shared_ptr<const ODTextAttributes>& a, const std::shared_ptr<const ODTextAttributes>& b) {
  if (a == b) return true;
  // A null pointer and a set with nothing in it mean the same, plain text, so they compare equal
  // here. Merging, equality and the archive's list of distinct dictionaries all rely on this.
  const bool emptyA = !a || *a == ODTextAttributes{}, emptyB = !b || *b == ODTextAttributes{};
  if (emptyA || emptyB) return emptyA && emptyB;
  return *a == *b;
}

}  // namespace attributedstring

using namespace attributedstring;

// Counts 2 for a four-byte sequence and 1 for anything else: a letter, a two-byte accented letter
// and an emoji take 7 bytes and give 4 units.
std::size_t utf16LengthOfUTF8(const char* bytes, std::size_t length) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < length;) {
    const std::size_t len = wellFormedLength(bytes, length, i);
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

// ---- fonts ------------------------------------------------------------------------

std::string ODFontDescription::fontName() const {
  const bool bold = traits & kODFontBoldTrait, italic = traits & kODFontItalicTrait;
  if (!bold && !italic) return family;
  return family + (bold && italic ? "-BoldItalic" : bold ? "-Bold" : "-Italic");
}

ODFontDescription ODFontDescription::fromFontName(const std::string& name, double pointSize) {
  ODFontDescription d;
  d.family = name;
  d.pointSize = pointSize;
  struct Suffix {
    const char* text;
    std::uint32_t traits;
  };
  // Each suffix starts with its hyphen, so none is the ending of another and the order does not
  // affect the match. The oblique spellings set the italic trait, so "Serif-Oblique" is named
  // "Serif-Italic" by fontName.
  for (const Suffix s : {Suffix{"-BoldItalic", kODFontBoldTrait | kODFontItalicTrait},
                         Suffix{"-BoldOblique", kODFontBoldTrait | kODFontItalicTrait},
                         Suffix{"-Bold", kODFontBoldTrait}, Suffix{"-Italic", kODFontItalicTrait},
                         Suffix{"-Oblique", kODFontItalicTrait}}) {
    const std::string suffix = s.text;
    // The name must be longer than the suffix, so a font called just "-Bold" keeps that as its
    // family instead of an empty one.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      d.family = name.substr(0, name.size() - suffix.size());
      d.traits = s.traits;
      break;
    }
  }
  return d;
}

// ---- the string -----------------------------------------------------------------------

AttributedString::AttributedString(std::string text, std::shared_ptr<const ODTextAttributes> attributes)
    : string(std::move(text)) {
  // Empty text has no runs. Elsewhere too, runs are not empty and their lengths add up to the byte
  // length of the string; code that changes one must change the other.
  if (!string.empty()) runs.push_back({string.size(), std::move(attributes)});
}

// Walks the runs from the start, adding up byte lengths: with runs of 3 and 5 bytes, index 3
// reports start 3 and length 5. An index at or past the end reports the string's size and length
// 0. A null result alone does not mean the end, since a plain run can be null too.
std::shared_ptr<const ODTextAttributes> AttributedString::attributesAtIndex(std::size_t index, std::size_t* runStart,
                                                                            std::size_t* runLength) const {
  std::size_t start = 0;
  for (const AttributedRun& run : runs) {
    if (index < start + run.length) {
      if (runStart) *runStart = start;
      if (runLength) *runLength = run.length;
      return run.attributes;
    }
    start += run.length;
  }
  if (runStart) *runStart = string.size();
  if (runLength) *runLength = 0;
  return nullptr;
}

void AttributedString::appendString(const std::string& text, std::shared_ptr<const ODTextAttributes> attributes) {
  if (text.empty()) return;
  string += text;
  // Extends the last run when the attributes are equal in value, so text added piece by piece in
  // one style stays a single run.
  if (!runs.empty() && sameAttributes(runs.back().attributes, attributes))
    runs.back().length += text.size();
  else
    runs.push_back({text.size(), std::move(attributes)});
}

// Compares the division into runs as well: the same text and style split in two does not equal the
// unsplit one, which can happen because decode does not merge neighbouring runs.
bool operator==(const AttributedString& a, const AttributedString& b) {
  if (a.string != b.string || a.runs.size() != b.runs.size()) return false;
  for (std::size_t i = 0; i < a.runs.size(); ++i)
    if (a.runs[i].length != b.runs[i].length || !sameAttributes(a.runs[i].attributes, b.runs[i].attributes))
      return false;
  return true;
}

void AttributedString::encodeWithCoder(KeyedArchiver& coder) const {
  coder.encodeValueObject(string, "NSString");
  // One dictionary per distinct set of attributes, in the order of first use.
  std::vector<std::shared_ptr<const ArchivableObject>> dictionaries;
  // Runs in step with the dictionaries: a position here is the index written to the table.
  std::vector<std::shared_ptr<const ODTextAttributes>> seen;
  std::vector<std::uint8_t> table;
  std::size_t offset = 0;
  // Bold "ab", plain "cde" and the same bold "f" give two dictionaries and the table 2, 0, 3, 1,
  // 1, 0. Runs must end between characters, because the units are counted run by run and the bytes
  // of a split character would count separately.
  for (const AttributedRun& run : runs) {
    std::size_t index = 0;
    while (index < seen.size() && !sameAttributes(seen[index], run.attributes)) ++index;
    if (index == seen.size()) {
      seen.push_back(run.attributes);
      auto d = std::make_shared<ArchivedAttributes>();
      if (run.attributes) d->attributes = *run.attributes;
      dictionaries.push_back(d);
    }
    // Keeps the range inside the string if the run lengths add up to more than its size.
    const std::size_t end = std::min(offset + run.length, string.size());
    appendVarint(table, utf16LengthOfUTF8(string.data() + offset, end - offset));
    appendVarint(table, index);
    offset = end;
  }
  // Empty text still stores one dictionary, so front() below has an element.
  if (dictionaries.empty()) dictionaries.push_back(std::make_shared<ArchivedAttributes>());
  // Leaving out the run table is what tells decode that the attributes are one dictionary and not
  // an array.
  if (runs.size() <= 1) {
    coder.encodeObject(dictionaries.front(), "NSAttributes");
    return;
  }
  auto array = std::make_shared<ArchivedArray>();
  array->objects = dictionaries;
  coder.encodeObject(array, "NSAttributes");
  coder.encodeValueObject(PropertyValue(std::move(table)), "NSAttributeInfo");
}

std::shared_ptr<ArchivableObject> AttributedString::decode(KeyedUnarchiver& coder) {
  auto out = std::make_shared<AttributedString>();
  if (auto v = coder.decodePropertyListValue("NSString"); v && v->asString()) out->string = *v->asString();
  const std::string& s = out->string;
  // An empty dictionary, or an object that is not one, becomes null, the form used for plain text.
  const auto attributesOf = [](const std::shared_ptr<ArchivableObject>& o) -> std::shared_ptr<const ODTextAttributes> {
    auto d = std::dynamic_pointer_cast<ArchivedAttributes>(o);
    if (!d || d->attributes == ODTextAttributes{}) return nullptr;
    return std::make_shared<const ODTextAttributes>(d->attributes);
  };
  const std::optional<PropertyValue> info = coder.decodeValueObject("NSAttributeInfo");
  // Without a run table the one dictionary covers the whole text; empty text gets no run.
  if (!info || !info->asData()) {
    if (!s.empty()) out->runs.push_back({s.size(), attributesOf(coder.decodeObjectAs("NSAttributes",
                                                                                   &ArchivedAttributes::decode))});
    return out;
  }
  // The decoder is named explicitly because registerArchiveClass registers none for arrays or
  // dictionaries.
  auto array = std::dynamic_pointer_cast<AttributeArray>(coder.decodeObjectAs("NSAttributes", &decodeAttributeArray));
  if (!array) {
    if (!s.empty()) out->runs.push_back({s.size(), nullptr});
    return out;
  }
  std::vector<std::shared_ptr<const ODTextAttributes>> dictionaries;
  dictionaries.reserve(array->dictionaries.size());
  for (const auto& d : array->dictionaries) dictionaries.push_back(attributesOf(d));
  const std::vector<std::uint8_t>& table = *info->asData();
  std::vector<AttributedRun> runs;
  std::size_t pos = 0, offset = 0;
  bool good = true;
  while (pos < table.size() && offset < s.size()) {
    std::uint64_t units = 0, index = 0;
    // The length comes before the index in each pair, and both reads move pos, so their order
    // matters. The index is checked here, before it is used below.
    if (!readVarint(table, pos, units) || !readVarint(table, pos, index) || index >= dictionaries.size()) {
      good = false;
      break;
    }
    const std::size_t end = advanceUTF16(s, offset, units);
    // An entry of length 0 adds no run, which keeps runs from being empty.
    if (end > offset) runs.push_back({end - offset, dictionaries[std::size_t(index)]});
    offset = end;
  }
  // One bad entry discards the whole table. Setting offset back to 0 lets the next step cover all
  // the text with one plain run; otherwise the runs would fall short of the string.
  if (!good) runs.clear(), offset = 0;
  // Characters the table does not reach keep no attributes.
  if (offset < s.size()) runs.push_back({s.size() - offset, nullptr});
  out->runs = std::move(runs);
  return out;
}

// Repeated calls, also from several threads, register once. The mutable class names share the
// decoders of the plain ones, so both read into the same types.
void AttributedString::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    KeyedUnarchiver::registerClass("NSAttributedString", &AttributedString::decode);
    KeyedUnarchiver::registerClass("NSMutableAttributedString", &AttributedString::decode);
    KeyedUnarchiver::registerClass("NSFont", &ArchivedFont::decode);
    KeyedUnarchiver::registerClass("NSParagraphStyle", &ArchivedParagraphStyle::decode);
    KeyedUnarchiver::registerClass("NSMutableParagraphStyle", &ArchivedParagraphStyle::decode);
    KeyedUnarchiver::registerClass("NSShadow", &ArchivedShadow::decode);
  });
}

}  // namespace od
