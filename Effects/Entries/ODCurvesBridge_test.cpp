#include "Effects/ODCurvesBridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Effects/CurvesStore.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Points = std::vector<CGPoint>;
const Points kIdentity = {{0, 0}, {255, 255}};

Points storedCurve(int curve) {
  Points p;
  for (SInt32 i = 0; i < ODCurvesBridge::pointsCountOfCurve(curve); ++i) p.push_back(ODCurvesBridge::pointWithIndex(i, curve));
  return p;
}

// The file as Python's struct reads it: version, count, then each curve's count and its
// (output, input) pairs, printed as "v n | c: y,x y,x | ...".
std::string readBackWithPython(const test::ScratchFolder& folder, const std::string& path) {
  test::runPython(folder.path(), R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
v, n = struct.unpack('>hh', data[:4]); at = 4; out = [f'{v} {n}']
for _ in range(n):
    (c,) = struct.unpack('>h', data[at:at + 2]); at += 2
    pairs = struct.unpack(f'>{2 * c}h', data[at:at + 4 * c]); at += 4 * c
    out.append(f'{c}:' + ''.join(f' {pairs[i]},{pairs[i + 1]}' for i in range(0, 2 * c, 2)))
assert at == len(data)
open(sys.argv[2], 'w').write(' | '.join(out))
)", path + " " + folder.file("out.txt"));
  const std::vector<std::uint8_t> text = test::readFileBytes(folder.file("out.txt"));
  return std::string(text.begin(), text.end());
}

std::vector<std::uint8_t> be16(const std::vector<int>& values) {
  std::vector<std::uint8_t> out;
  for (int v : values) {
    out.push_back(std::uint8_t(UInt16(v) >> 8));
    out.push_back(std::uint8_t(v));
  }
  return out;
}

TEST(ODCurvesBridge, SavedFilesReadBackByPythonStruct) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("struct"), "Debian's python3");
  ASSERT_TRUE(test::startCoreAsInstalled());
  test::ScratchFolder folder;

  // Kind 2: the brightness curve, fractions cut off.
  ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(2);
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(0, {10.9, 20.2});
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(1, {200.5, 254.99});
  ASSERT_TRUE(ODCurvesBridge::saveCurvesToURL(folder.file("b.curve"), 2));
  EXPECT_EQ(readBackWithPython(folder, folder.file("b.curve")), "1 1 | 2: 20,10 254,200");
  EXPECT_EQ(ODCurvesBridge::brightnessCurvePointsList(), (Points{{10.9, 20.2}, {200.5, 254.99}}));
  EXPECT_EQ(ODCurvesBridge::brightnessCurve()[1].x, 200.5);

  // Kind 0: the four colour curves; an existing file of the name is replaced.
  ODCurvesBridge::resetRGBCurves();
  ODCurvesBridge::setPointsOfCurve(2, {{0, 10}, {128, 100.7}, {255, 240}});
  ASSERT_TRUE(ODCurvesBridge::saveCurvesToURL(folder.file("b.curve"), 0));
  EXPECT_EQ(readBackWithPython(folder, folder.file("b.curve")),
            "1 4 | 2: 0,0 255,255 | 2: 0,0 255,255 | 3: 10,0 100,128 240,255 | 2: 0,0 255,255");

  // Kind 1: the single curve.
  ODCurvesBridge::setSingleCurve({{0, 0}, {255, 50}});
  ASSERT_TRUE(ODCurvesBridge::saveCurvesToURL(folder.file("s.curve"), 1));
  EXPECT_EQ(readBackWithPython(folder, folder.file("s.curve")), "1 1 | 2: 0,0 50,255");

  // Curve lists: four records, missing ones written empty.
  ASSERT_TRUE(ODCurvesBridge::saveAllCurvesToURL({{{0, 5}, {255, 250}}, kIdentity, kIdentity, kIdentity},
                                                 folder.file("l.curve")));
  EXPECT_EQ(readBackWithPython(folder, folder.file("l.curve")),
            "1 4 | 2: 5,0 250,255 | 2: 0,0 255,255 | 2: 0,0 255,255 | 2: 0,0 255,255");
  // A path in no folder, or naming a folder, writes nothing.
  EXPECT_FALSE(ODCurvesBridge::saveCurvesToURL(folder.file("missing/x.curve"), 0));
  EXPECT_FALSE(ODCurvesBridge::saveCurvesToURL(folder.path() + "/", 0));
  ODCurvesBridge::resetRGBCurves();
  resetBrightnessCurveToDefault();
  resetSingleCurveToDefault();
}

TEST(ODCurvesBridge, LoadingFilesOfEachKind) {
  ASSERT_TRUE(test::startCoreAsInstalled());
  test::ScratchFolder folder;
  const std::string one = folder.file("one.curve"), six = folder.file("six.curve"), v4 = folder.file("v4.curve"),
                    v3 = folder.file("v3.curve");
  ASSERT_TRUE(test::writeFileBytes(one, be16({1, 1, 3, 0, 0, 90, 128, 255, 255})));
  ASSERT_TRUE(test::writeFileBytes(v4, be16({4, 1, 2, 7, 0, 250, 255})));
  ASSERT_TRUE(test::writeFileBytes(v3, be16({3, 1, 2, 7, 0, 250, 255})));
  std::vector<int> sixCurves = {1, 6};
  for (int c = 0; c < 6; ++c) sixCurves.insert(sixCurves.end(), {2, c, 0, 255 - c, 255});
  ASSERT_TRUE(test::writeFileBytes(six, be16(sixCurves)));

  // One curve as kind 0: curve 0 from the file, 1 to 3 identity lines.
  for (int c = 0; c < 4; ++c) ODCurvesBridge::setPointsOfCurve(c, {{0, 30}, {255, 30}});
  ODCurvesBridge::loadCurvesFromURL(one, 0);
  EXPECT_EQ(storedCurve(0), (Points{{0, 0}, {128, 90}, {255, 255}}));
  for (int c = 1; c < 4; ++c) EXPECT_EQ(storedCurve(c), kIdentity) << c;

  // Six curves: the first four fill 0 to 3.
  ODCurvesBridge::loadCurvesFromURL(six, 0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(storedCurve(c), (Points{{0, double(c)}, {255, double(255 - c)}})) << c;

  // Version 4 loads like version 1; version 3 changes nothing.
  ODCurvesBridge::loadCurvesFromURL(v4, 1);
  EXPECT_EQ(ODCurvesBridge::pointsCountOfSingleCurve(), 2);
  EXPECT_EQ(ODCurvesBridge::pointOfSingleCurveWithIndex(1), (CGPoint{255, 250}));
  ODCurvesBridge::loadCurvesFromURL(v3, 1);
  ODCurvesBridge::loadCurvesFromURL(folder.file("none.curve"), 1);
  EXPECT_EQ(ODCurvesBridge::pointOfSingleCurveWithIndex(0), (CGPoint{0, 7}));
  // A four-curve file as kind 2 gives its first record to the brightness curve.
  ODCurvesBridge::loadCurvesFromURL(six, 2);
  EXPECT_EQ(ODCurvesBridge::brightnessCurvePointsList(), (Points{{0, 0}, {255, 255}}));

  // Curve lists of a one-curve file: it and three identity lines; the store stays.
  ODCurvesBridge::setPointsOfCurve(3, {{0, 1}, {255, 2}});
  const auto lists = ODCurvesBridge::allCurvesFromURL(one);
  ASSERT_TRUE(lists);
  EXPECT_EQ(*lists, (std::vector<Points>{{{0, 0}, {128, 90}, {255, 255}}, kIdentity, kIdentity, kIdentity}));
  EXPECT_EQ(storedCurve(3), (Points{{0, 1}, {255, 2}}));
  EXPECT_FALSE(ODCurvesBridge::allCurvesFromURL(v3));
  EXPECT_FALSE(ODCurvesBridge::allCurvesFromURL(folder.file("none.curve")));
  ODCurvesBridge::resetRGBCurves();
  resetBrightnessCurveToDefault();
  resetSingleCurveToDefault();
}

// An editor replacing curves while a worker reads them: every read is one whole curve
// as written, never a count of one with the points of another.
TEST(ODCurvesBridge, WholeCurvesUnderEditsFromAnotherThread) {
  const Points a = {{0, 0}, {255, 255}}, b = {{0, 9}, {60, 70}, {128, 100}, {255, 200}};
  std::atomic<bool> stop = false;
  std::atomic<int> torn = 0;
  std::thread reader([&] {
    while (!stop) {
      const Points p = ODCurvesBridge::pointsOfCurve(1);
      if (p != a && p != b) ++torn;
    }
  });
  for (int i = 0; i < 20000; ++i) ODCurvesBridge::setPointsOfCurve(1, i % 2 ? a : b);
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  ODCurvesBridge::resetRGBCurves();
}

}  // namespace
}  // namespace od
