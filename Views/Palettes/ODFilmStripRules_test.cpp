#include "Views/Palettes/ODFilmStripRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace od {
namespace {

TEST(FilmStripRules, DelaySecondsBecomeWholeMillisecondsWithinTheRange) {
  struct Case {
    double seconds;
    std::int32_t milliseconds;
  } cases[] = {
      {0.1234, 123}, {0.1235, 124}, {0.0, 0},     {0.0004, 0},   {1.5, 1500},
      {100, 100000}, {150, 100000}, {-2, 0},      {99.9996, 100000},
      {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 100000},
  };
  for (const Case& c : cases) EXPECT_EQ(filmDelayMillisecondsFromSeconds(c.seconds), c.milliseconds) << c.seconds;
  EXPECT_DOUBLE_EQ(filmDelaySecondsFromMilliseconds(123), 0.123);
  EXPECT_DOUBLE_EQ(filmDelaySecondsFromMilliseconds(-5), 0.0);
  // What the field shows reads back as the same stored value.
  for (std::int32_t ms : {0, 1, 123, 999, 100000})
    EXPECT_EQ(filmDelayMillisecondsFromSeconds(filmDelaySecondsFromMilliseconds(ms)), ms);
}

TEST(FilmStripRules, RemovingNeedsASecondFrameAndThumbnailsFitTheStripHeight) {
  EXPECT_FALSE(canRemoveFilmFrame(0));
  EXPECT_FALSE(canRemoveFilmFrame(1));
  EXPECT_TRUE(canRemoveFilmFrame(2));
  EXPECT_DOUBLE_EQ(filmThumbnailWidth(1920, 1080, 90), 160);
  EXPECT_DOUBLE_EQ(filmThumbnailWidth(1, 5000, 90), 1);          // at least a point
  EXPECT_DOUBLE_EQ(filmThumbnailWidth(1000000, 1, 90), 10000);   // within the request
  EXPECT_DOUBLE_EQ(filmThumbnailWidth(0, 10, 90), 0);
}

// Dragging frame 0 past frames 1 and 2: the thumbnails between shift left, the dragged
// one stands in slot 2, and the drop moves frame 0 to index 2.
TEST(FilmStripRules, ADraggedThumbnailShiftsTheSlotsBetweenAndDropsWhereItStands) {
  ODFilmStripSlots strip({50, 50, 50, 50, 50});
  EXPECT_EQ(strip.slotAtX(0), 0);
  EXPECT_EQ(strip.slotAtX(149.9), 2);
  EXPECT_EQ(strip.slotAtX(250), -1);
  EXPECT_EQ(strip.slotAtX(-1), -1);
  strip.moveSlot(0, 1);
  strip.moveSlot(1, 2);
  EXPECT_EQ(strip.order(), (std::vector<std::int64_t>{1, 2, 0, 3, 4}));
  EXPECT_EQ(strip.slotOfFrame(0), 2);
  EXPECT_DOUBLE_EQ(strip.slotLeft(2), 100);
  EXPECT_EQ(filmFrameDropMove(0, strip.slotOfFrame(0), 5), (ODFilmFrameMove{0, 2}));
  // A refused drop puts the thumbnail back.
  strip.reset();
  EXPECT_EQ(strip.order(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  // Moving back and forth is its own inverse; out of range changes nothing.
  strip.moveSlot(4, 0);
  EXPECT_EQ(strip.order(), (std::vector<std::int64_t>{4, 0, 1, 2, 3}));
  strip.moveSlot(0, 4);
  strip.moveSlot(0, 9);
  EXPECT_EQ(strip.order(), (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

// A frame that gave no picture has its predecessor's width (none for the first), and a
// slot of no width is never hit.
TEST(FilmStripRules, SlotsOfDifferentWidthsAndVisibleRanges) {
  ODFilmStripSlots strip({0, 40, 40, 60});
  EXPECT_EQ(strip.slotAtX(0), 1);
  EXPECT_EQ(strip.slotAtX(79), 2);
  EXPECT_EQ(strip.slotAtX(80), 3);
  EXPECT_DOUBLE_EQ(strip.totalWidth(), 140);
  EXPECT_EQ(strip.slotsBetween(45, 85), (std::pair<std::size_t, std::size_t>{2, 4}));
  EXPECT_EQ(strip.slotsBetween(0, 10), (std::pair<std::size_t, std::size_t>{1, 2}));  // the empty slot 0 shows nothing
  strip.setWidth(3, 10);
  EXPECT_DOUBLE_EQ(strip.totalWidth(), 90);
}

// The index a drop carries is checked against the film: one that names no frame is
// refused, as is a drop that moves nothing.
TEST(FilmStripRules, TheDroppedIndexIsCheckedAgainstTheFrameCount) {
  struct Case {
    std::int64_t carried, target, count;
    std::optional<ODFilmFrameMove> move;
  } cases[] = {
      {1, 39, 40, ODFilmFrameMove{1, 39}}, {39, 0, 40, ODFilmFrameMove{39, 0}}, {3, 3, 40, std::nullopt},
      {40, 2, 40, std::nullopt},           {-1, 2, 40, std::nullopt},           {2, 40, 40, std::nullopt},
      {0, 0, 0, std::nullopt},             {std::numeric_limits<std::int64_t>::max(), 1, 40, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(filmFrameDropMove(c.carried, c.target, c.count), c.move) << c.carried;
}

TEST(FilmStripRules, ADragStartsOnlyForAQuickDragOnAStillGIFLikeFilm) {
  EXPECT_TRUE(filmFrameDragStarts(1000, 1000, true, false));
  EXPECT_TRUE(filmFrameDragStarts(1000, 1250, true, false));
  EXPECT_FALSE(filmFrameDragStarts(1000, 1251, true, false));
  EXPECT_FALSE(filmFrameDragStarts(1000, 1100, false, false));
  EXPECT_FALSE(filmFrameDragStarts(1000, 1100, true, true));
  EXPECT_FALSE(filmFrameDragStarts(1000, 900, true, false));
}

}  // namespace
}  // namespace od
