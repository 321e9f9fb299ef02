// The value dialogs' rows: typed values held to the row's range and fraction digits,
// and the values a notice carries typed as the receivers read them.
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace od {
namespace {

TEST(ValueForm, ValuesAreClampedAndRounded) {
  ODDialogField radius;
  radius.key = "radius";
  radius.minimum = 0.1;
  radius.maximum = 100;
  radius.decimals = 2;
  ODDialogField level = radius;
  level.key = "level";
  level.minimum = -43;
  level.maximum = 43;
  level.decimals = 0;
  struct Case {
    const ODDialogField& field;
    double typed, held;
  };
  for (const Case& c : {Case{radius, 2.345, 2.35}, Case{radius, 0, 0.1}, Case{radius, 1e9, 100},
                        Case{radius, std::nan(""), 0.1}, Case{radius, -INFINITY, 0.1}, Case{level, 12.5, 13},
                        Case{level, -60, -43}, Case{level, INFINITY, 43}}) {
    SCOPED_TRACE(testing::Message() << c.field.key << " " << c.typed);
    EXPECT_DOUBLE_EQ(ODValueForm::normalised(c.field, c.typed), c.held);
  }
}

TEST(ValueForm, NoticesCarryIntegersDoublesAndFlags) {
  ODUnsharpMaskDialog dialog;
  dialog.setValue("threshold", 255);
  dialog.setValue("radius", 3.5);
  const auto info = dialog.form().userInfo();
  ASSERT_NE(userInfoValue<long long>(info, "threshold"), nullptr);
  EXPECT_EQ(*userInfoValue<long long>(info, "threshold"), 255);
  EXPECT_EQ(dialog.threshold(), 255);
  ASSERT_NE(userInfoValue<double>(info, "radius"), nullptr);
  EXPECT_DOUBLE_EQ(*userInfoValue<double>(info, "radius"), 3.5);
  ODSharpenEdgesDialog sharpen;
  sharpen.setValue("isNormalMethod", 0);
  const auto flags = sharpen.form().userInfo();
  ASSERT_NE(userInfoValue<bool>(flags, "isNormalMethod"), nullptr);
  EXPECT_FALSE(*userInfoValue<bool>(flags, "isNormalMethod"));
  EXPECT_FALSE(sharpen.isNormalMethod());
}

}  // namespace
}  // namespace od
