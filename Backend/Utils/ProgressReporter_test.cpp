/*
 * Tests the progress reporter with a listener that records what its callback receives and returns
 * a cancel answer chosen by the test. The cases cover the order and truncation of codes, the three
 * ways of getting the cancel answer, and calls without a reporter. The listener is the callback's
 * context, so it must outlive the record.
 */
#include "Backend/Utils/ProgressReporter.h"

#include <gtest/gtest.h>

#include <vector>

namespace od {
namespace {

// What the interface side sees: every code with its text, and a cancel answer set by
// the test.
struct Listener {
  std::vector<SInt16> codes;
  std::vector<std::string> texts;
  UInt8 answer = 0;
  // Starts true and can only fall to false, so one check at the end covers all calls made before
  // it.
  bool cancelWasCleared = true;
  static void callback(SInt16 code, void* context, const std::string* text, UInt8* cancel) {
    auto* l = static_cast<Listener*>(context);
    l->codes.push_back(code);
    if (text) l->texts.push_back(*text);
    // Must be read before the answer is written over it, or the test would see its own value.
    if (*cancel != 0) l->cancelWasCleared = false;
    *cancel = l->answer;
  }
};

TEST(ProgressReporter, ReportsCodesTextsAndEnd) {
  Listener l;
  ProgressReporter* r = createProgressReporter(Listener::callback, &l);
  ASSERT_NE(r, nullptr);
  reportProgressValue(r, 10);
  const std::string status = "Reading layers";
  reportProgressText(r, &status);
  reportProgressText(r, nullptr);  // no text, no call
  // 65578 - 65536 = 42.
  reportProgressValue(r, 65536 + 42);  // arrives as its 16-bit truncation
  reportProgressValue(r, 40000);
  finishProgressReporter(&r);
  EXPECT_EQ(r, nullptr);
  // 40000 is above the signed 16-bit maximum of 32767 and arrives as -25536. The single -1 shows
  // that the null text made no call.
  EXPECT_EQ(l.codes, (std::vector<SInt16>{10, -1, 42, SInt16(40000 - 65536), 255}));
  EXPECT_EQ(l.texts, std::vector<std::string>{status});
  finishProgressReporter(&r);  // a cleared pointer: nothing more is called
  EXPECT_EQ(l.codes.size(), 5u);
}

TEST(ProgressReporter, CancelIsClearedBeforeEveryCallAndAnsweredInEveryForm) {
  Listener l;
  ProgressReporter* r = createProgressReporter(Listener::callback, &l);
  l.answer = 1;
  EXPECT_EQ(reportProgressAndCheckCancel(r, 1), 1);
  UInt8 byte = 0;
  SInt16 shortCancel = 0;
  reportProgressStoreCancelByte(r, 2, &byte);
  reportProgressStoreCancelShort(r, 3, &shortCancel);
  EXPECT_EQ(byte, 1);
  EXPECT_EQ(shortCancel, 1);
  l.answer = 0;
  EXPECT_EQ(reportProgressAndCheckCancel(r, 4), 0);
  // The byte still holds 1 from the earlier report, so a 0 afterwards proves that it was written.
  reportProgressStoreCancelByte(r, 5, &byte);
  EXPECT_EQ(byte, 0);
  EXPECT_TRUE(l.cancelWasCleared);
  finishProgressReporter(&r);
}

TEST(ProgressReporter, NullReporterMeansNoDisplayAndNoCancel) {
  Listener l;
  EXPECT_EQ(createProgressReporter(Listener::callback, nullptr), nullptr);
  EXPECT_EQ(createProgressReporter(nullptr, &l), nullptr);
  ProgressReporter* none = nullptr;
  // Starting from 7 shows that a null reporter stores 0 and does not just leave the variables
  // alone.
  UInt8 byte = 7;
  SInt16 shortCancel = 7;
  EXPECT_EQ(reportProgressAndCheckCancel(none, 50), 0);
  reportProgressStoreCancelByte(none, 50, &byte);
  reportProgressStoreCancelShort(none, 50, &shortCancel);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(shortCancel, 0);
  finishProgressReporter(&none);
  finishProgressReporter(nullptr);
  EXPECT_TRUE(l.codes.empty());
}

}  // namespace
}  // namespace od
