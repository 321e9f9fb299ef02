// The caliper's measurements reach the real image window's picture: each goes on a line
// of its own in the comment, and a calibration leaves the caliper measuring lengths.
#include <gtest/gtest.h>

#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"
#include "Controllers/ImageWindow/ODMeasurementComments.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Views/Palettes/ODInfoPalette.h"

namespace od {
namespace {

using MeasurementCommentsWindowTest = apptest::ScriptedImageWindowFixture;

TEST_F(MeasurementCommentsWindowTest, MeasurementsGoOnLinesOfTheirOwn) {
  ODImageDocumentWindowController* window = launchWithPicture(40, 30);
  ASSERT_NE(window, nullptr);
  auto data = document->documentData();
  data->setComment(std::string("taken at noon"));
  data->setCaliperRuleMode(1);
  data->setCaliperRuleUnit(3);
  data->setCaliperRuleUserUnitScale(0.1);
  addMeasurementComment(*window, CGRectMake(2, 3, 12.5, 0));
  EXPECT_EQ(data->comment().value_or(""), "taken at noon\nCalibrate:\t12.50 pixel = 1.25 cm\n");
  EXPECT_EQ(data->caliperRuleMode(), 2) << "the calibration did not turn to line lengths";
  ODInfoPalette* info = ODInfoPalette::sharedInstanceIfExists();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isVisible()) << "the information palette does not show the measurement";

  addMeasurementComment(*window, CGRectMake(0, 0, 30, 40));
  addAngleComment(*window, 45.5);
  EXPECT_EQ(data->comment().value_or(""),
            "taken at noon\nCalibrate:\t12.50 pixel = 1.25 cm\nLine length:\t5.00 cm\n45.50\u00b0\n");
  info->hidePalette();
}

}  // namespace
}  // namespace od
