/*
 * Checks the ruler's arithmetic without drawing anything: the step cycles, the counts derived from
 * a zoom, the marks and labels of a strip, and the redraw rectangle of the line. The expected
 * numbers follow from the unit table and the thresholds in countValues (5 points between marks, 60
 * between labels, the special factor 20), so changing any of those means working them out again.
 * Tests that call setDisplayFactor recount afterwards, through setMeasurementUnits or countValues,
 * before they read a result.
 */
#include <gtest/gtest.h>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Views/ImageViews/ODRulerModel.h"
#include "tests/ImageViewTestSupport.h"

namespace od {
namespace {

using testsupport::ImageViewFixture;

class RulerModel : public ImageViewFixture {};

// The exact comparison is fine here, as hashMarks assigns the lengths from whole-number constants.
std::vector<double> positionsOf(const std::vector<ODRulerMark>& marks, double length) {
  std::vector<double> at;
  for (const ODRulerMark& m : marks)
    if (m.length == length) at.push_back(m.position);
  return at;
}

// Centimetres have two downward steps, so -2 wraps to the first again; millimetres have one in
// each direction, so every index on a side gives the same step.
TEST_F(RulerModel, StepsFollowTheUnitsCycles) {
  ODRulerModel ruler(ODRulerModel::Orientation::horizontal);
  ruler.setMeasurementUnits("Centimeters");
  EXPECT_EQ(ruler.stepForIndex(1), 2);
  EXPECT_EQ(ruler.stepForIndex(0), 2);
  EXPECT_EQ(ruler.stepForIndex(-1), 5);
  EXPECT_EQ(ruler.stepForIndex(-2), 2);
  ruler.setMeasurementUnits("Millimeters");
  EXPECT_EQ(ruler.stepForIndex(-7), 10);
  EXPECT_EQ(ruler.stepForIndex(9), 5);
  ruler.setMeasurementUnits("Furlongs");  // unknown: the unit stays
  EXPECT_EQ(ruler.measurementUnits(), "Millimeters");
  EXPECT_EQ(ODRulerModel::unitNameFromODUnit(7), std::nullopt);
  EXPECT_EQ(ODRulerModel::ODUnitFromUnitName("Picas"), 6);
}

TEST_F(RulerModel, CountsMarksAndLabelsFromTheZoom) {
  struct Case {
    const char* unit;
    double factor;
    double markDistance;
    std::uint64_t mid, big, label;
    const char* format;
  };
  // The centimetre factor cancels the unit's size to give 500 points per centimetre: 500, 250, 50,
  // 25, 5 between marks, then 25, 50, 250 between labels, hence 50 marks to a label.
  const Case cases[] = {
      {"Pixels", 1, 5, 5, 25, 25, "%1.f"},
      {"Centimeters", 500 / double(28.35f), 5, 5, 10, 50, "%.1f"},
      {"Inches", 1, 9, 2, 4, 8, "%1.f"},
  };
  ODRulerModel ruler(ODRulerModel::Orientation::horizontal);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.unit);
    ruler.setDisplayFactor(k.factor);
    ruler.setMeasurementUnits(k.unit);
    // A tolerance is needed because the unit sizes are floats, and 28.35 has no exact binary form.
    EXPECT_NEAR(ruler.markDistance(), k.markDistance, 1e-4);
    EXPECT_EQ(ruler.marksToMidMark(), k.mid);
    EXPECT_EQ(ruler.marksToBigMark(), k.big);
    EXPECT_EQ(ruler.marksToLabel(), k.label);
    EXPECT_EQ(ruler.labelFormat(), k.format);
  }

  // Pixels at 1: labels 0, 125, 250; marks every 5, middle marks every 25.
  ruler.setDisplayFactor(1);
  ruler.setMeasurementUnits("Pixels");
  const auto marks = ruler.hashMarks(0, 0, 260);
  // Marks 0, 25 and 50 carry labels; 125 is the first distance of at least 60 reached by steps of
  // 5.
  EXPECT_EQ(positionsOf(marks, 16), (std::vector<double>{0.5, 125.5, 250.5}));
  // Mark 5 is a multiple of 5 but not of 25, so it is a middle mark, at 5 times 5 points plus the
  // half point.
  EXPECT_EQ(positionsOf(marks, 8).front(), 25.5);
  EXPECT_EQ(marks[1].position, 5.5);
  EXPECT_EQ(marks[1].length, 4);
  std::vector<std::string> texts;
  for (const ODRulerLabel& l : ruler.labels(0, 0, 260)) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0", "125", "250"}));
  // Nothing before the zero: a strip left of the image starts at the image's edge.
  EXPECT_EQ(ruler.hashMarks(100, 0, 104).front().position, 100.5);

  // Centimetres at 500 points: labels every half centimetre with one decimal.
  ruler.setDisplayFactor(500 / double(28.35f));
  ruler.setMeasurementUnits("Centimeters");
  texts.clear();
  for (const ODRulerLabel& l : ruler.labels(0, 0, 600)) texts.push_back(l.text);
  // Labels are 250 points apart, so 600 leaves room for the ones at 0, 250 and 500.
  EXPECT_EQ(texts, (std::vector<std::string>{"0.0", "0.5", "1.0"}));
}

TEST_F(RulerModel, DisplayFactorTwentyDoublesTheSpacing) {
  ODRulerModel ruler(ODRulerModel::Orientation::horizontal);
  ruler.setMeasurementUnits("Pixels");
  // The neighbours 19 and 21 show that the doubling belongs to 20 alone and is not a threshold.
  for (double factor : {19.0, 20.0, 21.0}) {
    SCOPED_TRACE(factor);
    ruler.setDisplayFactor(factor);
    ruler.countValues();
    EXPECT_EQ(ruler.markDistance(), factor == 20 ? 2 * factor : factor);
  }
}

// With no zoom or no resolution yet the counts would be 0 / 0: no marks at all.
TEST_F(RulerModel, NoMarksWithoutAPositiveDisplayFactor) {
  auto data = picture(50, 40);
  ODRulerModel ruler(ODRulerModel::Orientation::vertical);
  data->silentSetDisplayYFactor(1);
  // A resolution of 0 makes the factor 1 * 0 / 72 = 0 for inches. Pixels ignore the resolution, so
  // the same data gives 1 / 2 = 0.5 below and the marks return.
  data->setImageYDpi(0);
  ruler.updateWithUnitName(std::string("Inches"), data.get(), 1);
  EXPECT_EQ(ruler.displayFactor(), 0);
  EXPECT_TRUE(ruler.hashMarks(0, 0, 500).empty());
  EXPECT_TRUE(ruler.labels(0, 0, 500).empty());
  ruler.updateWithUnitName(std::string("Pixels"), data.get(), 2);
  EXPECT_EQ(ruler.displayFactor(), 0.5);
  EXPECT_FALSE(ruler.hashMarks(0, 0, 500).empty());
}

TEST_F(RulerModel, TheLineRedrawsOnlyItsStrip) {
  ODRulerModel ruler(ODRulerModel::Orientation::horizontal);
  EXPECT_EQ(ruler.rulerline(), -1);
  ruler.moveRulerline(-1, 10.4, 0, 18);
  EXPECT_EQ(ruler.rulerline(), 10.5);
  // Both locations floor to 10, so the union is 10 to 11, and one point more on each side makes 9
  // to 12. That covers the old line at 10.5 and the new one at 11.5.
  const CGRect redraw = ruler.moveRulerline(10.4, 10.6, 0, 18);
  EXPECT_EQ(ruler.rulerline(), 11.5);
  EXPECT_EQ(redraw, CGRectMake(9, 0, 3, 18));
  EXPECT_TRUE(CGRectIsEmpty(ruler.moveRulerline(10.6, 10.6, 0, 18)));
  ruler.moveRulerline(10.6, -1, 0, 18);
  EXPECT_LT(ruler.rulerline(), 0);
  ODRulerModel vertical(ODRulerModel::Orientation::vertical);
  // On a vertical ruler the baseline becomes x and the thickness the width, while 7.9 is floored
  // to y 7.
  EXPECT_EQ(vertical.rectFromLine(7.9, 2, 16), CGRectMake(2, 7, 16, 1));
}

}  // namespace
}  // namespace od
