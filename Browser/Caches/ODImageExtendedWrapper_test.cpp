/*
 * Checks declaredResolutionText on headers assembled byte by byte, so that no image files are
 * needed. The helpers build minimal JPEG and PNG starts, and one table pairs each with the text
 * expected or with none.
 */
#include "Browser/Caches/ODImageExtendedWrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace od {
namespace {

// Takes ints and appends them one at a time, so that zero bytes are kept and values above 127 need
// no cast at the call.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(char(v));
  return out;
}

// A JPEG's start with a JFIF segment of the unit and densities, behind an optional
// segment before it.
std::string jfif(int unit, int x, int y, const std::string& before = {}) {
  // Each density is split into high and low byte: 300 becomes 1 and 44.
  return bytes({0xFF, 0xD8}) + before +
         bytes({0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 2, unit, x >> 8, x & 255, y >> 8, y & 255, 0, 0}) +
         bytes({0xFF, 0xDB, 0, 4, 0, 0});
}

std::string png(const std::string& chunkType, int unit, int x, int y) {
  std::string out = bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  // The header's content and the checksums are filler, as the parser only steps over them.
  out += bytes({0, 0, 0, 13}) + "IHDR" + std::string(13, '\1') + std::string(4, '\0');
  out += bytes({0, 0, 0, 9}) + chunkType +
         bytes({0, 0, x >> 8, x & 255, 0, 0, y >> 8, y & 255, unit}) + std::string(4, '\0');
  return out + bytes({0, 0, 0, 0}) + "IDAT" + std::string(4, '\0');
}

TEST(DeclaredResolution, SaysWhatTheHeaderSays) {
  // Length 6 covers itself and four letters, so the segment takes 8 bytes and the JFIF marker
  // behind it lies at offset 10.
  const std::string exif = bytes({0xFF, 0xE1, 0, 6, 'E', 'x', 'i', 'f'});
  const struct {
    const char* what;
    std::string head;
    std::optional<std::string> text;
  } cases[] = {
      {"JFIF aspect ratio", jfif(0, 1, 1), "1 \u00d7 1, no unit"},
      {"JFIF per inch", jfif(1, 300, 240), "300 \u00d7 240 ppi"},
      {"JFIF per cm", jfif(2, 118, 118), "118 \u00d7 118 pixels/cm"},
      {"JFIF after an EXIF segment", jfif(0, 4, 3, exif), "4 \u00d7 3, no unit"},
      {"JFIF of an unknown unit", jfif(7, 1, 1), std::nullopt},
      {"JPEG without JFIF", bytes({0xFF, 0xD8}) + exif + bytes({0xFF, 0xDA, 0, 2}), std::nullopt},
      {"JFIF cut short", jfif(0, 1, 1).substr(0, 12), std::nullopt},
      {"a segment longer than the head", bytes({0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0}), std::nullopt},
      {"PNG without a unit", png("pHYs", 0, 2, 1), "2 \u00d7 1, no unit"},
      {"PNG per metre", png("pHYs", 1, 5906, 5906), std::nullopt},
      {"PNG without pHYs", png("tEXt", 0, 2, 1), std::nullopt},
      {"neither", "GIF89a", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // The row's name is printed with a mismatch, since all rows share this line.
  for (const auto& c : cases) EXPECT_EQ(declaredResolutionText(c.head), c.text) << c.what;
}

}  // namespace
}  // namespace od
