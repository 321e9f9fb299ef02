#include "Backend/Shared/Palette/QREncoder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

const UInt8* bytesOf(const std::string& s) { return reinterpret_cast<const UInt8*>(s.data()); }

SInt32 encode(SInt32 level, SInt32 version, const std::string& text, std::vector<UInt8>* out = nullptr) {
  std::vector<UInt8> buffer(kQROutputBytes, 0xAA);
  const SInt32 size = encodeQRCode(level, version, bytesOf(text), SInt32(text.size()), buffer.data());
  if (out)
    *out = buffer;
  return size;
}

TEST(QREncoderState, SegmentsAndVersions) {
  QREncoderState e;
  std::vector<UInt8> out;
  // Five digits at level H: version 1, one numeric segment.
  EXPECT_EQ(e.encode(3, 0, bytesOf("12345"), 5, std::vector<UInt8>(kQROutputBytes).data()), 21);
  ASSERT_EQ(e.segments().size(), 1u);
  EXPECT_EQ(e.segments()[0].mode, 0);

  // Four digits and four capitals: one alphanumeric segment of 57 bits (63 apart).
  ASSERT_TRUE(e.encodeQRSegments(bytesOf("1234ABCD"), 8, 0));
  ASSERT_EQ(e.segments().size(), 1u);
  EXPECT_EQ(e.segments()[0].mode, 1);
  EXPECT_EQ(e.dataBitLength(), 57);
  EXPECT_EQ(qrSegmentBitLength(0, 4, 0) + qrSegmentBitLength(1, 4, 0), 63);
  // Lower-case letters are 8-bit.
  ASSERT_TRUE(e.encodeQRSegments(bytesOf("abcd"), 4, 0));
  EXPECT_EQ(e.segments()[0].mode, 2);

  // 98 bytes are the most version 9 holds at H; one more moves to version 10.
  EXPECT_EQ(encode(3, 0, std::string(98, 'a')), 53);
  EXPECT_EQ(encode(3, 0, std::string(99, 'a')), 57);

  // The data codewords end with the terminator and then 236, 17, 236, ...
  ASSERT_EQ(e.encode(0, 0, bytesOf("1"), 1, std::vector<UInt8>(kQROutputBytes).data()), 21);
  const UInt8* data = e.dataCodewords();
  EXPECT_EQ(data[0], 0x10);  // 0001, count 0000000001, digit 0001, terminator 0000
  EXPECT_EQ(data[1], 0x04);
  EXPECT_EQ(data[2], 0x40);
  for (int k = 3; k < 19; ++k) EXPECT_EQ(data[k], k % 2 ? 236 : 17) << k;

  // A requested version: too small refused, larger kept.
  const std::string needsTwo(20, '7');
  EXPECT_EQ(encode(3, 0, needsTwo), 25);
  EXPECT_EQ(encode(3, 1, needsTwo), -1);
  EXPECT_EQ(encode(3, 5, needsTwo), 37);

  // The largest symbol: 177 modules in 3,917 bytes; the bits past 177 x 177 stay clear.
  ASSERT_EQ(encode(0, 0, std::string(2953, 'x'), &out), 177);
  EXPECT_EQ(out[3916] & 0x7F, 0);
  EXPECT_EQ(encode(0, 0, std::string(2954, 'x')), -1);
  EXPECT_EQ(encode(1, 0, std::string(2953, 'x')), -1);
  // Empty texts; length 0 reads up to the NUL.
  EXPECT_EQ(encode(0, 0, ""), -1);
  EXPECT_EQ(encodeQRCode(3, 0, bytesOf("12345"), 0, out.data()), 21);
}

TEST(QREncoderState, TextsOfMoreRunsThanSegmentsAreRefusedBeforeWriting) {
  // 6,000 alternating characters give 6,000 runs, more than the list holds.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "a1";
  QREncoderState e;
  EXPECT_FALSE(e.encodeQRSegments(bytesOf(text), SInt32(text.size()), 2));
  EXPECT_EQ(e.dataBitLength(), -1);
  EXPECT_EQ(encode(0, 0, text), -1);
}

TEST(QREncoderState, EncodersRunSideBySide) {
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i) texts.push_back("TEXT " + std::to_string(i) + std::string(size_t(40 * i), 'q'));
  std::vector<std::vector<UInt8>> serial(texts.size()), parallel(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) encode(SInt32(i % 4), 0, texts[i], &serial[i]);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < texts.size(); ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < 3; ++k) encode(SInt32(i % 4), 0, texts[i], &parallel[i]);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(serial, parallel);
}

/// The symbol as a PGM picture with a quiet zone, 4 pixels a module.
void writeSymbol(const std::string& path, const std::vector<UInt8>& bits, SInt32 size) {
  const int scale = 4, quiet = 4, side = (size + 2 * quiet) * scale;
  std::ofstream f(path, std::ios::binary);
  f << "P5\n" << side << " " << side << "\n255\n";
  for (int py = 0; py < side; ++py)
    for (int px = 0; px < side; ++px) {
      const int x = px / scale - quiet, y = py / scale - quiet;
      bool dark = false;
      if (x >= 0 && y >= 0 && x < size && y < size) {
        const int i = y * size + x;
        dark = (bits[std::size_t(i >> 3)] >> (7 - (i & 7))) & 1;
      }
      f.put(dark ? 0 : char(255));
    }
}

TEST(QREncoderState, SymbolsDecodeWithZbar) {
  OD_REQUIRE_INSTALLED(test::haveTool("zbarimg"), "zbar-tools");
  test::ScratchFolder dir;
  struct Kind { const char* name; std::string unit; };
  const Kind kinds[] = {{"digits", "0123456789"},
                        {"upper", "HELLO WORLD $%*+-./: "},
                        {"bytes", "lower case, punctuation & more; "},
                        {"utf8", "Grüße aus Köln, 東京 "}};
  // Every level, version and kind, with the longest text the version holds; all symbols
  // go to zbar in one run.
  std::vector<std::string> texts, labels;
  std::string files;
  for (SInt32 level = 0; level < 4; ++level)
    for (SInt32 version : {1, 9, 10, 26, 27, 40})
      for (const Kind& kind : kinds) {
        const auto textOf = [&](std::size_t n) {
          std::string s;
          while (s.size() < n) s += kind.unit;
          s.resize(n);
          // Never end inside a UTF-8 character.
          while (!s.empty() && (UInt8(s.back()) & 0xC0) == 0x80) s.pop_back();
          if (!s.empty() && (UInt8(s.back()) & 0xC0) == 0xC0) s.pop_back();
          return s;
        };
        const SInt32 group = version <= 9 ? 0 : (version <= 26 ? 1 : 2);
        const auto fits = [&](const std::string& t) {
          QREncoderState probe;
          return probe.encodeQRSegments(bytesOf(t), SInt32(t.size()), group) &&
                 probe.dataBitLength() <= 8 * qrDataCodewordCount(version, level);
        };
        std::size_t lo = 1, hi = 7090;
        while (lo < hi) {
          const std::size_t mid = (lo + hi + 1) / 2;
          if (fits(textOf(mid)))
            lo = mid;
          else
            hi = mid - 1;
        }
        const std::string text = textOf(lo);
        std::vector<UInt8> bits;
        const SInt32 size = encode(level, version, text, &bits);
        ASSERT_EQ(size, 4 * version + 17) << kind.name;
        const std::string path = dir.file("qr" + std::to_string(texts.size()) + ".pgm");
        writeSymbol(path, bits, size);
        files += " " + path;
        texts.push_back(text);
        labels.push_back("level " + std::to_string(level) + " version " + std::to_string(version) + " " + kind.name);
      }
  bool ok = false;
  const std::string out = test::captureCommand("zbarimg --raw -q -Sbinary -Sdisable -Sqrcode.enable" + files, &ok);
  EXPECT_TRUE(ok);
  // With binary output zbar writes the data bytes as they are, one symbol after another.
  std::size_t at = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string got = out.substr(std::min(at, out.size()), texts[i].size());
    EXPECT_TRUE(got == texts[i]) << labels[i] << " decodes differently";
    if (got != texts[i])
      break;  // the rest would be misaligned
    at += texts[i].size();
  }
  EXPECT_LE(out.size() - std::min(at, out.size()), 1u);
}

}  // namespace
}  // namespace od
