// The value dialogs' rows: typed values held to the row's range and fraction digits,
// and the values a notice carries typed as the receivers read them.
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <cmath>
#include <optional>

#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODTestApplication.h"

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

// The option dialogs' rows on the same form: a choice whose items carry their own
// values, a text row, and a number whose range the caller narrows. Their stores are
// written only by save, and restoreLoaded puts back what load found.
TEST(ValueForm, NamedChoiceValuesTextRowsAndNarrowedRanges) {
  ensureTestApplication();
  std::optional<double> storedAlign = 8;
  std::optional<std::string> storedPath = "web/";
  ODFieldStore align{[&] { return storedAlign; }, [&](double v) { storedAlign = v; }, {}, {}};
  ODFieldStore path{{}, {}, [&] { return storedPath; }, [&](const std::string& t) { storedPath = t; }};
  ODValueForm form({ODDialogField::choiceRow("align", "Align:", {"None", "top", "middle", "absmiddle"}, 0, align,
                                             {0, 3, 4, 8}),
                    ODDialogField::textRow("path", "Path:", path),
                    ODDialogField::numberRow("x", "x:", 0, 500, 300, 0, {})});
  QDialog window;
  ODDialogLayout layout(&window);
  form.build(&window, layout, {});
  form.load();
  auto* popup = window.findChild<QComboBox*>();
  auto* edit = window.findChild<QLineEdit*>();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->currentIndex(), 3) << "value 8 is the fourth item";
  popup->setCurrentIndex(2);
  EXPECT_EQ(form.value("align"), 4);
  EXPECT_EQ(form.text("path"), "web/");
  form.setText("path", "images/");
  form.setRange("x", 0, 120);
  EXPECT_EQ(form.value("x"), 120);
  EXPECT_EQ(storedAlign, 8) << "nothing stored before save";
  form.save();
  EXPECT_EQ(storedAlign, 4);
  EXPECT_EQ(storedPath, "images/");
  form.restoreLoaded();
  EXPECT_EQ(storedAlign, 8);
  EXPECT_EQ(storedPath, "web/");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), QString("images/")) << "the field shows what was set";
}

// The small settings dialogs hold a typed value to their limits and digits: whole
// pixels, the colour rotation's angle to two places.
TEST(ValueForm, SmallDialogsClampTypedValues) {
  ODGlassBlocksDialog glass;
  ODShadowDialog shadow;
  ODFeatheringDialog feathering;
  ODColorRotationDialog rotation;
  struct Case {
    ODSettingsDialog& dialog;
    const char* key;
    double typed, held;
  } cases[] = {{glass, "width", 4, 5},          {glass, "width", 1001, 1000}, {shadow, "depth", 201, 200},
               {shadow, "depth", 2, 5},         {feathering, "pixels", 300.4, 300}, {rotation, "angle", 12.5, 12.5},
               {rotation, "angle", -200, -180}, {rotation, "angle", 1.234, 1.23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.typed);
    c.dialog.setValue(c.key, c.typed);
    EXPECT_DOUBLE_EQ(c.dialog.doubleValue(c.key), c.held);
  }
}

// The simple brightness dialog's fields show each value less the neutral 100 and take
// typed values back plus 100, clamped to 0..200.
TEST(ValueForm, SimpleBrightnessFieldsShowValuesLessOneHundred) {
  ensureTestApplication();
  ODSimpleBrightnessDialog dialog;
  ASSERT_TRUE(dialog.window());
  dialog.setupInitialValues();
  QLineEdit* brightness = dialog.window()->findChild<QLineEdit*>();
  ASSERT_NE(brightness, nullptr);
  EXPECT_EQ(brightness->text(), "0");
  struct Case {
    const char* typed;
    long long stored;
    const char* shown;
  } cases[] = {{"25", 125, "25"}, {"-150", 0, "-100"}, {"1e9", 200, "100"}, {"nan", 200, "100"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    brightness->setText(c.typed);
    emit brightness->editingFinished();
    EXPECT_EQ(dialog.brightness(), c.stored);
    EXPECT_EQ(brightness->text(), c.shown);
  }
}

}  // namespace
}  // namespace od
