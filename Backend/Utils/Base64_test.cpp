/*
 * Checks the Base64 encoder and decoder against known texts, malformed input and exact line
 * lengths. The encoder tests also compare the predicted size with the count really written, since
 * callers allocate by that prediction. The image URL test goes through the block allocation as
 * well and frees the result itself.
 */
#include "Backend/Utils/Base64.h"

#include <gtest/gtest.h>

#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // RFC 4648, section 10.
  struct Case {
    const char* plain;
    const char* encoded;
  };
  const Case cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
                        {"a", "YQ=="}};
  for (const Case& c : cases) {
    std::string plain = c.plain;
    EXPECT_EQ(base64EncodedString(plain.data(), plain.size()), c.encoded);
    auto decoded = base64DecodedData(c.encoded);
    ASSERT_TRUE(decoded) << c.encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
  }
  // Covers each byte value once. 256 is 85 groups of three and one byte over, so the padded ending
  // is decoded too.
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(base64DecodedData(base64EncodedString(all)), all);
}

TEST(Base64, DecoderRejectsMalformedText) {
  struct Case {
    const char* text;
    bool ignoreUnknown;
    std::optional<std::string> expected;
  };
  // Missing padding is accepted ("Zm8"), but a lone character, data after padding and more than
  // two "=" are not.
  const Case cases[] = {
      {"Zm9v\r\nYmFy", false, std::nullopt}, {"Zm9v\r\nYmFy", true, "foobar"}, {"Zm8", false, "fo"},
      {"Z", false, std::nullopt},            {"Zg==Zg==", false, std::nullopt}, {"Zg===", false, std::nullopt},
      {"====", false, std::nullopt},         {"Zm9v!", false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = base64DecodedData(c.text, c.ignoreUnknown);
    // Stops the test if only one side has a value, so *c.expected below is dereferenced only when
    // it is set.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << c.text;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.expected) << c.text;
    }
  }
}

TEST(Base64, LinesBreakAfterWholeLines) {
  struct Case {
    std::size_t length;
    long lineLength;
    std::size_t expectedLength;
    std::vector<std::size_t> breaksAt;  // offsets of CR
  };
  // For 120 bytes: 40 groups are 160 characters, plus two breaks of 2 make 164. The second CR is
  // at 80 + 2 + 80 = 162.
  const Case cases[] = {
      {60, 80, 82, {80}},          // exactly one line: the break follows it
      {61, 80, 86, {80}},          // one more group on the next line, no break after it
      {120, 80, 164, {80, 162}},   // two whole lines
      {10, 3, 16, {}},             // line length below 4: no breaks
  };
  for (const Case& c : cases) {
    std::vector<UInt8> data(c.length, 0xFF);
    std::string out(base64LinesLength(c.length, c.lineLength), '?');
    std::size_t written = 0;
    encodeBase64Lines(data.data(), data.size(), out.data(), &written, c.lineLength);
    EXPECT_EQ(written, c.expectedLength);
    EXPECT_EQ(out.size(), c.expectedLength);
    std::vector<std::size_t> breaks;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] == '\r') {
        breaks.push_back(i);
        EXPECT_EQ(out[i + 1], '\n');
      }
    EXPECT_EQ(breaks, c.breaksAt) << c.length;
  }
}

TEST(Base64, ImageDataURL) {
  std::vector<UInt8> data(60, 'A');
  // A Pascal string: the first byte is the length, 3. The hex escape ends at "p" because that is
  // no hex digit; a type starting with a to f would need the literal split after \x03.
  const unsigned char type[] = "\x03png";
  void* text = nullptr;
  std::size_t length = 0;
  ASSERT_EQ(createBase64ImageDataURL(data.data(), data.size(), &text, &length, type), noErr);
  std::string url(static_cast<char*>(text), length);
  // The block has exactly the reported size, without room for a terminator, hence the string built
  // from pointer and length.
  EXPECT_EQ(getSizedBlockSize(text), length);
  std::string body;
  // Three "A" bytes encode to "QUFB", so 60 bytes fill one line of 80 characters and the URL ends
  // with a line break.
  for (int i = 0; i < 20; ++i) body += "QUFB";
  EXPECT_EQ(url, "data:image/png;base64," + body + "\r\n");
  freeSizedBlock(&text);
}

}  // namespace
}  // namespace od
