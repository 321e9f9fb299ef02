#include "Platform/Foundation/AttributedString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <unistd.h>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

std::shared_ptr<const ODTextAttributes> font(const char* family, double size, std::uint32_t traits = 0) {
  auto a = std::make_shared<ODTextAttributes>();
  a->font = ODFontDescription{family, size, traits};
  return a;
}

std::shared_ptr<AttributedString> roundTrip(const AttributedString& s) {
  AttributedString::registerArchiveClass();
  return KeyedUnarchiver::unarchiveObjectOfClass<AttributedString>(KeyedArchiver::archivedDataWithRootObject(s));
}

// Three runs (one with colour, underline, kerning, paragraph style and shadow, one
// bold-italic, one plain with a character outside the basic plane) come back run for
// run; plistutil, an independent reader, sees the run table and the font keys.
TEST(AttributedString, ThreeRunsRoundTripAndReadElsewhere) {
  AttributedString s;
  auto first = std::make_shared<ODTextAttributes>(*font("DejaVu Sans", 48));
  first->foregroundColor = ODRGBAColor{1, 0, 0, 1};
  first->underlineStyle = 1;
  first->kern = 1.5;
  first->paragraphStyle = ODParagraphStyle{ODTextAlignment::center, ODLineBreakMode::wordWrapping};
  first->shadow = ODTextShadow{1, -1, 2, {0, 0, 0, 0.5}};
  s.appendString("Ord", first);
  s.appendString("al\xC3\xAF", font("DejaVu Serif", 12, kODFontBoldTrait | kODFontItalicTrait));
  s.appendString("th \xF0\x9F\x98\x80", nullptr);
  ASSERT_EQ(s.runs.size(), 3u);
  auto back = roundTrip(s);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);
  EXPECT_EQ(back->attributesAtIndex(4)->font->family, "DejaVu Serif");
  EXPECT_EQ(back->attributesAtIndex(4)->font->traits, kODFontBoldTrait | kODFontItalicTrait);

  OD_REQUIRE_INSTALLED(test::haveTool("plistutil"), "Debian's libplist-utils");
  const std::string folder = std::filesystem::temp_directory_path() / ("od-attributed-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(test::writeFileBytes(folder + "/a.plist", KeyedArchiver::archivedDataWithRootObject(s)));
  bool ok = false;
  const std::string xml = test::captureCommand("plistutil -i " + folder + "/a.plist -f xml", &ok);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(ok);
  for (const char* key : {"NSAttributeInfo", "NSAttributes", "NSString", "NSFont", "NSName", "NSSize",
                          "NSAttributedString", "DejaVu Serif-BoldItalic"})
    EXPECT_NE(xml.find(key), std::string::npos) << key;
}

// One run keeps its dictionary under "NSAttributes" with no run table; an empty string
// has no runs and comes back empty.
TEST(AttributedString, SingleRunAndEmptyString) {
  const AttributedString one("Ordalith", font("DejaVu Sans", 48));
  auto back = roundTrip(one);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, one);
  const auto bytes = KeyedArchiver::archivedDataWithRootObject(one);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("NSAttributeInfo"), std::string::npos);
  auto empty = roundTrip(AttributedString());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->string.empty());
  EXPECT_TRUE(empty->runs.empty());
}

// An archived string whose run table is hostile: bad varints leave the plain string,
// runs reaching past the end are cut there, and a table that ends early leaves the
// rest without attributes.
class ArchivedRunTable : public AttributedString {
 public:
  std::vector<std::uint8_t> table;
  std::vector<std::string> archiveClassNames() const override { return {"NSAttributedString", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    AttributedString::encodeWithCoder(coder);
    coder.encodeValueObject(PropertyValue(table), "NSAttributeInfo");
  }
};

TEST(AttributedString, HostileRunTablesDecodeSafely) {
  struct Case {
    std::vector<std::uint8_t> table;
    std::vector<std::size_t> lengths;  // byte lengths of the runs decoded
    bool plain;                        // no attributes at all
  };
  const Case cases[] = {
      {{2, 0, 3, 1}, {2, 3}, false},                 // as written
      {{2, 0, 0x80}, {5}, true},                     // a varint cut off
      {{2, 7}, {5}, true},                           // a dictionary index past the list
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0}, {5}, true},  // past 64 bits
      {{0xE8, 0x07, 1}, {5}, false},                 // 1,000 units: cut at the end
      {{2, 1}, {2, 3}, false},                       // the rest without attributes
  };
  for (const Case& c : cases) {
    ArchivedRunTable s;
    s.string = "abcde";
    s.runs = {{2, font("A", 10)}, {3, font("B", 20)}};
    s.table = c.table;
    AttributedString::registerArchiveClass();
    auto back = KeyedUnarchiver::unarchiveObjectOfClass<AttributedString>(
        KeyedArchiver::archivedDataWithRootObject(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string, "abcde");
    std::vector<std::size_t> lengths;
    bool plain = true;
    for (const AttributedRun& run : back->runs) {
      lengths.push_back(run.length);
      if (run.attributes) plain = false;
    }
    EXPECT_EQ(lengths, c.lengths) << int(c.table[1]);
    EXPECT_EQ(plain, c.plain) << int(c.table[1]);
  }
}

// The outline (stroke width with its sign, stroke colour) and the line height multiple
// come back; a string archived without them reads as fill only with the font's line
// height.
TEST(AttributedString, StrokeAndLineHeightRoundTrip) {
  for (const double width : {0.0, 3.0, -5.0, 100.0}) {
    auto a = std::make_shared<ODTextAttributes>(*font("DejaVu Sans", 48));
    a->strokeWidth = width;
    a->strokeColor = ODRGBAColor{0, 0.5, 1, 0.25};
    a->paragraphStyle = ODParagraphStyle{ODTextAlignment::right, ODLineBreakMode::wordWrapping, 1.5};
    const AttributedString s("Ord", a);
    auto back = roundTrip(s);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s) << width;
  }
  auto old = std::make_shared<ODTextAttributes>(*font("DejaVu Sans", 48));
  old->paragraphStyle = ODParagraphStyle{ODTextAlignment::center, ODLineBreakMode::wordWrapping};
  auto back = roundTrip(AttributedString("Ord", old));
  ASSERT_TRUE(back);
  const auto a = back->attributesAtIndex(0);
  ASSERT_TRUE(a);
  EXPECT_FALSE(a->strokeWidth);
  EXPECT_FALSE(a->strokeColor);
  EXPECT_EQ(a->paragraphStyle->lineHeightMultiple, 0);
}

// An attribute dictionary and a paragraph style written by another program, with the
// stroke width and the line height multiple as it put them.
class ForeignParagraphStyle : public ArchivableObject {
 public:
  PropertyValue multiple;
  std::vector<std::string> archiveClassNames() const override { return {"NSParagraphStyle", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeInteger(0, "NSAlignment");
    if (const double* d = multiple.asReal()) coder.encodeDouble(*d, "NSLineHeightMultiple");
    else if (const std::int64_t* i = multiple.asInteger()) coder.encodeInteger(*i, "NSLineHeightMultiple");
    else coder.encodeValueObject(multiple, "NSLineHeightMultiple");
  }
};
class ForeignAttributes : public ArchivableObject {
 public:
  PropertyValue stroke, multiple;
  std::vector<std::string> archiveClassNames() const override { return {"NSDictionary", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    auto style = std::make_shared<ForeignParagraphStyle>();
    style->multiple = multiple;
    coder.encodeValueList({PropertyValue(std::string("NSStrokeWidth")), PropertyValue(std::string("NSParagraphStyle"))},
                          "NS.keys");
    coder.encodeElementList({{nullptr, stroke}, {style, {}}}, "NS.objects");
  }
};
class ForeignString : public ArchivableObject {
 public:
  std::shared_ptr<ForeignAttributes> attributes = std::make_shared<ForeignAttributes>();
  std::vector<std::string> archiveClassNames() const override { return {"NSAttributedString", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeValueObject(PropertyValue(std::string("Ord")), "NSString");
    coder.encodeObject(attributes, "NSAttributes");
  }
};

// Hostile values are held to the bounds a text can be drawn with (stroke width −100 to
// 100, line height 0 to 10) or left out.
TEST(AttributedString, HostileStrokeAndLineHeightAreBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    PropertyValue stroke, multiple;
    std::optional<double> width;
    double lineHeight;
  };
  const Case cases[] = {
      {PropertyValue(5.0), PropertyValue(2.5), 5.0, 2.5},
      {PropertyValue(std::int64_t(-3)), PropertyValue(std::int64_t(2)), -3.0, 2},
      {PropertyValue(-1e9), PropertyValue(50.0), -100.0, 10},
      {PropertyValue(nan), PropertyValue(-1.0), std::nullopt, 0},
      {PropertyValue(std::string("wide")), PropertyValue(nan), std::nullopt, 0},
      {PropertyValue(std::string("wide")), PropertyValue(std::string("tall")), std::nullopt, 0},
  };
  AttributedString::registerArchiveClass();
  for (const Case& c : cases) {
    ForeignString s;
    s.attributes->stroke = c.stroke;
    s.attributes->multiple = c.multiple;
    auto back = KeyedUnarchiver::unarchiveObjectOfClass<AttributedString>(KeyedArchiver::archivedDataWithRootObject(s));
    ASSERT_TRUE(back);
    const auto a = back->attributesAtIndex(0);
    ASSERT_TRUE(a && a->paragraphStyle);
    EXPECT_EQ(a->strokeWidth, c.width);
    EXPECT_EQ(a->paragraphStyle->lineHeightMultiple, c.lineHeight);
  }
}

TEST(AttributedString, UTF16LengthsAndFontNames) {
  EXPECT_EQ(utf16LengthOfUTF8("a\xC3\xAF\xE2\x82\xAC\xF0\x9F\x98\x80", 10), 5u);
  EXPECT_EQ(utf16LengthOfUTF8("\xF0\x9F", 2), 2u);  // a cut sequence: one unit per byte
  const ODFontDescription bold = ODFontDescription::fromFontName("Helvetica-BoldOblique", 9);
  EXPECT_EQ(bold.family, "Helvetica");
  EXPECT_EQ(bold.traits, kODFontBoldTrait | kODFontItalicTrait);
  EXPECT_EQ(ODFontDescription::fromFontName("-Bold", 9).family, "-Bold");
}

}  // namespace
}  // namespace od
