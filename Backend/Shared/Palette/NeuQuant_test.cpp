#include "Backend/Shared/Palette/NeuQuant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace od {
namespace {

/// The whole run with sample factor f; the colour map.
std::vector<UInt8> runQuantiser(NeuQuantState& q, const std::vector<UInt8>& picture, SInt32 factor) {
  q.initNeuQuantNetwork(picture.data(), SInt32(picture.size()), factor);
  q.learnNeuQuantNetwork();
  q.unbiasNeuQuantNetwork();
  std::vector<UInt8> map(768);
  q.writeNeuQuantColorMap(map.data());
  q.buildNeuQuantIndex();
  return map;
}

/// Pixels of four colours in turn.
std::vector<UInt8> fourColours(std::size_t pixels) {
  static const UInt8 colours[4][3] = {{250, 10, 10}, {10, 240, 20}, {30, 30, 220}, {128, 128, 128}};
  std::vector<UInt8> p(3 * pixels);
  for (std::size_t i = 0; i < pixels; ++i)
    for (int k = 0; k < 3; ++k) p[3 * i + std::size_t(k)] = colours[(i * 7) % 4][k];
  return p;
}

TEST(NeuQuant, InitAndUnbiasGiveTheGreyRamp) {
  NeuQuantState q;
  const std::vector<UInt8> picture(300, 0);
  q.initNeuQuantNetwork(picture.data(), 300, 10);
  q.unbiasNeuQuantNetwork();
  std::vector<UInt8> map(768);
  q.writeNeuQuantColorMap(map.data());
  for (int plane = 0; plane < 3; ++plane)
    for (int k = 0; k < 256; ++k) ASSERT_EQ(map[std::size_t(plane * 256 + k)], k) << plane;
}

TEST(NeuQuant, SamplingStepAndCount) {
  struct Case { std::size_t length; SInt32 factor; SInt32 step, samples; };
  const Case cases[] = {
      {3 * 499 * 20, 10, 1473, 3 * 499 * 20 / 30},  // a multiple of 499, not of 491
      {3 * 1000, 1, 1497, 1000},                    // sample factor 1: length / 3
      {3 * 1000, 10, 1497, 100},                    // sample factor 10: length / 30
      // Fewer than 100 samples (delta would be 0) and pictures shorter than the step.
      {3 * 499, 10, 1473, 49},
      {90, 1, 1497, 30},
  };
  for (const Case& c : cases) {
    NeuQuantState q;
    runQuantiser(q, fourColours(c.length / 3), c.factor);
    EXPECT_EQ(q.samplingStep(), c.step) << c.length;
    EXPECT_EQ(q.samplePixels(), c.samples) << c.length;
  }
}

TEST(NeuQuant, LearntPaletteFindsThePicturesColours) {
  const std::vector<UInt8> picture = fourColours(20000);
  NeuQuantState q;
  const std::vector<UInt8> map = runQuantiser(q, picture, 10);
  for (std::size_t i = 0; i < 4; ++i) {
    const UInt8* p = &picture[3 * i];
    const SInt32 index = q.searchNeuQuantIndex(p[0], p[1], p[2]);
    ASSERT_GE(index, 0);
    // The map holds c2, c1, c0 planes.
    const int distance = std::abs(map[std::size_t(512 + index)] - p[0]) +
                         std::abs(map[std::size_t(256 + index)] - p[1]) + std::abs(map[std::size_t(index)] - p[2]);
    EXPECT_LE(distance, 6) << i;
  }

  // Two states learn side by side exactly as one alone.
  std::vector<UInt8> a, b;
  std::thread t1([&] {
    NeuQuantState s;
    a = runQuantiser(s, picture, 10);
  });
  std::thread t2([&] {
    NeuQuantState s;
    b = runQuantiser(s, picture, 10);
  });
  t1.join();
  t2.join();
  EXPECT_EQ(a, map);
  EXPECT_EQ(b, map);
}

}  // namespace
}  // namespace od
