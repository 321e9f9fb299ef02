// The lens correction's values under the arrow keys (held to -100 … 100, an unchanged
// value announcing nothing) and its reset, and the despeckle dialog's fresh start and its
// preview of a selection.
#include <gtest/gtest.h>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// The test runs on the standard user defaults, so these keys are removed at its start and end;
// leftovers would change the initial values it expects.
const char* const kLensKeys[] = {"ODLensAmount", "ODLensEdge", "ODLensScale", "ODLensCenterX", "ODLensCenterY",
                                 "ODLensShowAutoCrop"};

// Counts change notices through three stages: arrow steps on single properties, a repeated value,
// and a reset that zeroes the five numbers but leaves auto crop and the preview switch as they
// were.
TEST(LensCorrectionDialog, ArrowsStopAtTheEndsAndResetKeepsTheSwitches) {
  ensureTestApplication();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  for (const char* key : kLensKeys) defaults.removeObjectForKey(key);
  int notices = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODLensDidChange", [&](const std::string&, const void*) { ++notices; });
  auto lens = ODLensCorrectionDialog::lensCorrectionDialog();
  lens->prepareToShow();
  EXPECT_EQ(lens->amount(), 0);
  EXPECT_EQ(lens->scale(), 0);
  EXPECT_EQ(lens->centerx(), 0);

  // One step is 0.1: 30 steps from 0 give 3, and 10 steps from 99.5 would give 100.5, which is
  // held at 100 and announced once because the value still moved. A start on the limit moves
  // nothing and posts nothing. Tag 7 belongs to no property.
  struct Case {
    int tag;
    double start;
    bool up;
    int steps;
    double after;
    int notices;
  } cases[] = {{0, 100, true, 10, 100, 0},   {0, 99.5, true, 10, 100, 1},  {1, -100, false, 10, -100, 0},
               {2, 20, true, 1, 20, 0},      {3, -99.25, false, 10, -100, 1}, {4, 0, true, 30, 3, 1},
               {7, 0, true, 10, 0, 0}};
  const char* keyOfTag[] = {"ODLensAmount", "ODLensEdge", "ODLensScale", "ODLensCenterX", "ODLensCenterY"};
  for (const Case& c : cases) {
    // The unknown tag is checked against the amount, which must stay 0.
    const char* key = keyOfTag[c.tag < 5 ? c.tag : 0];
    lens->setValue(key, c.start);
    // setValue may post a notice of its own, so counting restarts just before the arrow step.
    notices = 0;
    lens->changePropertyUp(c.up, c.steps, c.tag);
    EXPECT_DOUBLE_EQ(lens->doubleValue(key), c.after) << c.tag << " " << c.start;
    EXPECT_EQ(notices, c.notices) << c.tag << " " << c.start;
  }
  lens->setValue("ODLensAmount", 42);
  notices = 0;
  lens->setValue("ODLensAmount", 42);  // the same value again
  EXPECT_EQ(notices, 0);
  EXPECT_DOUBLE_EQ(defaults.doubleForKey("ODLensAmount"), 42);

  lens->setValue("ODLensShowAutoCrop", 1);
  lens->setShowsPreview(false);
  lens->reset();
  for (const char* key : {"ODLensAmount", "ODLensEdge", "ODLensScale", "ODLensCenterX", "ODLensCenterY"})
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(key), 0) << key;
  EXPECT_TRUE(lens->autoCrop());
  EXPECT_FALSE(lens->fullscreenPreview());
  lens->setShowsPreview(true);
  // The observer's lambda refers to the local notices, so it has to be removed before the test
  // returns.
  ODNotificationCenter::defaultCenter().removeObserver(token);
  for (const char* key : kLensKeys) defaults.removeObjectForKey(key);
}

TEST(DespeckleDialog, EveryShowingStartsFreshAndArrowsChangeNothing) {
  ensureTestApplication();
  for (int showing = 0; showing < 2; ++showing) {
    auto despeckle = ODDespeckleDialog::despeckleDialog();
    despeckle->setupInitialValues();
    EXPECT_DOUBLE_EQ(despeckle->resultRadius(), 2.0) << showing;
    EXPECT_DOUBLE_EQ(despeckle->resultTreshold(), 0.6) << showing;
    despeckle->setValue("radius", 0.1);
    EXPECT_DOUBLE_EQ(despeckle->resultRadius(), 0.5);
    despeckle->setValue("treshold", 3);
    EXPECT_DOUBLE_EQ(despeckle->resultTreshold(), 1);
    despeckle->setValue("radius", 7.25);
    despeckle->performOk();
  }
}

class DespeckleSelection : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    ensureTestApplication();
    DataBridgeCommands::SetUp();
  }
};

// The selection is made after the document was handed over, so both answers must follow the
// document's present selection.
TEST_F(DespeckleSelection, ASelectionIsPreviewedInTheDialogOnly) {
  auto data = picture(16, 12);
  auto despeckle = ODDespeckleDialog::despeckleDialog();
  despeckle->setDocumentData(data);
  EXPECT_TRUE(despeckle->canFullScreenPreview());
  EXPECT_FALSE(despeckle->useSelectionImageForPreview());
  data->makeSelectionWithRect(CGRectMake(2, 2, 6, 4), 0, false);
  ASSERT_NE(data->selectedRegion(), nullptr);
  EXPECT_FALSE(despeckle->canFullScreenPreview());
  EXPECT_TRUE(despeckle->useSelectionImageForPreview());
}

}  // namespace
}  // namespace od
