/*
 * Draws every transition in the table over two synthetic slides and checks the frames against the
 * slides' own bytes. TwoSlides owns the three buffers and frames() lends pointers into them, so
 * each render overwrites the previous frame in out. The first test holds the end points and the
 * value range for each index; the second pins the fade's arithmetic, a few names and what happens
 * outside the table.
 */
#include "SlideShow/ODSlideTransitions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace od {
namespace {

struct TwoSlides {
  std::size_t width = 203, height = 97;
  std::vector<std::uint8_t> source, destination, out;
  TwoSlides() : source(width * height * 4), destination(width * height * 4), out(width * height * 4) {
    // A gradient against a flat colour with a pattern, so that moved pixels show.
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) {
        std::uint8_t* s = &source[(y * width + x) * 4];
        std::uint8_t* d = &destination[(y * width + x) * 4];
        // The widest x is 202 and y * 2 reaches at most 192, so neither gradient wraps within a
        // byte.
        s[0] = std::uint8_t(x), s[1] = std::uint8_t(y * 2), s[2] = 40, s[3] = 255;
        d[0] = 250, d[1] = std::uint8_t((x * 7 + y) & 0x7f), d[2] = 200, d[3] = 255;
      }
  }
  ODSlideFrames frames() { return {source.data(), destination.data(), out.data(), width, height, width * 4}; }
};

TEST(SlideTransitions, EveryTransitionStartsAtTheSourceEndsAtTheDestinationAndStaysBetween) {
  TwoSlides slides;
  for (std::size_t index = 0; index < kODSlideTransitionCount; ++index) {
    SCOPED_TRACE(*slideTransitionName(index));
    renderSlideTransition(index, slides.frames(), 0);
    EXPECT_EQ(slides.out, slides.source);
    renderSlideTransition(index, slides.frames(), 1);
    EXPECT_EQ(slides.out, slides.destination);
    for (double t : {0.1, 0.5, 0.9}) {
      renderSlideTransition(index, slides.frames(), t);
      bool within = true, changed = false;
      for (std::size_t c = 0; c < 4; ++c) {
        // The range is taken per channel over both whole slides, so a moved pixel passes while an
        // invented value fails: blue must stay in 40...200 and alpha must be exactly 255.
        std::uint8_t lo = 255, hi = 0;
        for (std::size_t i = c; i < slides.out.size(); i += 4)
          lo = std::min({lo, slides.source[i], slides.destination[i]}), hi = std::max({hi, slides.source[i], slides.destination[i]});
        for (std::size_t i = c; i < slides.out.size(); i += 4) within = within && slides.out[i] >= lo && slides.out[i] <= hi;
      }
      changed = slides.out != slides.source && slides.out != slides.destination;
      EXPECT_TRUE(within) << "t = " << t;
      if (t == 0.5) {
        EXPECT_TRUE(changed);
      }
    }
  }
}

TEST(SlideTransitions, FadeHalfWayIsTheMeanAndNamesFollowTheTable) {
  TwoSlides slides;
  renderSlideTransition(0, slides.frames(), 0.5);
  int worst = 0;
  for (std::size_t i = 0; i < slides.out.size(); ++i)
    worst = std::max(worst, std::abs(2 * int(slides.out[i]) - int(slides.source[i]) - int(slides.destination[i])));
  // The difference is doubled to avoid halves: for 41 and 250 the mean is 145.5, and both 145 and
  // 146 give 1.
  EXPECT_LE(worst, 2);  // within one level of the mean
  EXPECT_EQ(slideTransitionName(2), "Disintegrate");
  EXPECT_EQ(slideTransitionResourceName(2), "DisintegrateWithMask");
  EXPECT_EQ(slideTransitionName(21), "Ken Burns");
  EXPECT_FALSE(slideTransitionName(22));
  EXPECT_EQ(slideTransitionResourceName(99), "Fade");
  // Outside the table the first transition draws.
  std::vector<std::uint8_t> fade = slides.out;
  renderSlideTransition(40, slides.frames(), 0.5);
  EXPECT_EQ(slides.out, fade);
}

}  // namespace
}  // namespace od
