/*
 * Builds small PIC files in memory and reads them through a codec harness, then compares pixels,
 * frame count and comment with what was put in. Each picture has its own byte pattern, so a
 * swapped or shifted picture shows up as a wrong value. The second test covers refusals: size,
 * missing data and file name.
 */
#include "Backend/Formats/Scientific/BioRadReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// A PIC file laid out as the format describes: header, pictures, notes.
Bytes bioRadFile(int nx, int ny, int npic, const std::vector<std::string>& notes = {}) {
  Bytes b(76, 0);
  auto put = [&](int at, int v) { b[std::size_t(at)] = UInt8(v), b[std::size_t(at + 1)] = UInt8(v >> 8); };
  put(0, nx), put(2, ny), put(4, npic), put(54, 12345);
  const std::string name = "cells.pic";
  std::copy(name.begin(), name.end(), b.begin() + 18);
  // At pixel 1 pictures 0, 1 and 2 hold 3, 44 and 85; larger values wrap at 256. The lambda in the
  // first test must keep the same formula.
  for (int k = 0; k < npic; ++k)
    for (int i = 0; i < nx * ny; ++i) b.push_back(UInt8(i * (k + 3) + k * 40));
  for (const std::string& text : notes) {
    // Text starts at byte 8 and the rest stays zero, which ends a short note; 80 characters fill
    // the text area completely.
    Bytes note(96, 0);
    std::copy(text.begin(), text.end(), note.begin() + 8);
    b.insert(b.end(), note.begin(), note.end());
  }
  return b;
}

TEST(BioRadReaderTest, PicturesBecomeGreyColourOrFrames) {
  const int n = 128;
  auto picture = [&](int k, int i) { return UInt8(i * (k + 3) + k * 40); };
  for (int npic : {1, 2, 3, 5}) {
    SCOPED_TRACE(npic);
    test::CodecHarness h;
    ASSERT_TRUE(readBioRadImage(h.args(bioRadFile(n, n, npic, {"a note", std::string(80, 'x')}), "x.pic"), true));
    EXPECT_EQ(h.verfahren(), "BioRad");
    const Bytes rgba = h.rgba();
    // Pixel 777 lies inside row 6, and n * n - 1 is the last one, where a wrong picture offset
    // would show.
    for (int i : {0, 1, 777, n * n - 1}) {
      const UInt8* px = rgba.data() + 4 * i;
      if (npic == 1 || npic == 5) {
        EXPECT_EQ(px[0], picture(0, i));
        EXPECT_EQ(px[1], picture(0, i));
      } else {
        EXPECT_EQ(px[0], picture(0, i));
        EXPECT_EQ(px[1], picture(1, i));
        EXPECT_EQ(px[2], npic == 3 ? picture(2, i) : 0);
      }
    }
    // Two and three pictures count no frames here because the preference is not set.
    EXPECT_EQ(getDocFilmFrameCount(h.document.get()), npic == 5 ? 5 : 0);
    // The name, then each note's text (80 bytes without a terminator: exactly 80).
    EXPECT_EQ(h.comment(), "cells.pic\ra note\r" + std::string(80, 'x'));
  }
  // A fresh harness with the preference set: the two pictures that gave a colour image above now
  // give two frames.
  test::CodecHarness frames;
  frames.context->userDefaults()->setValueForKey(PropertyValue(std::int64_t(1)), "bioradImport");
  ASSERT_TRUE(readBioRadImage(frames.args(bioRadFile(n, n, 2), "x.pic"), true));
  EXPECT_EQ(getDocFilmFrameCount(frames.document.get()), 2);
  EXPECT_EQ(frames.rec()->DelayZeit, 600);
}

// 64 × 64 is refused; a header claiming more pictures than the data holds is refused;
// a file named otherwise is read only when the format was chosen.
TEST(BioRadReaderTest, SizesAndNames) {
  test::CodecHarness small, shortFile, probed, chosen;
  EXPECT_FALSE(readBioRadImage(small.args(bioRadFile(64, 64, 1), "x.pic"), true));
  // The full file has 49228 bytes; one less leaves 49151 for pixels where three pictures need
  // 49152.
  Bytes cut = bioRadFile(128, 128, 3);
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(readBioRadImage(shortFile.args(cut, "x.pic"), true));
  EXPECT_FALSE(readBioRadImage(probed.args(bioRadFile(128, 128, 1), "x.bio"), true));
  EXPECT_TRUE(readBioRadImage(chosen.args(bioRadFile(128, 128, 1), "x.bio"), false));
}

}  // namespace
}  // namespace od
