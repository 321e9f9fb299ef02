// The condition functions' views offscreen: typing stores at once through the ranges,
// stored settings reload every control, and a test's fields follow its switch.
#include "Batch/Views/ODConditionBatchViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "Batch/ODScaleBatchControllers.h"
#include "Batch/Views/ODScaleBatchView.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Gives each test a fresh If controller and a visible view on it, so no setting carries over from
// one test to the next.
class ConditionBatchViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    // Must come before the lookup by name, which finds registered classes.
    registerConditionBatchFunctions();
    made_ = ODBatchController::batchControllerNamed("ODIfBatchController");
    // A plain pointer to the same object for access to the concrete type; made_ remains the owner.
    controller_ = static_cast<ODIfBatchController*>(made_.get());
    view_ = std::make_unique<ODIfBatchView>(*controller_);
    view_->show();
  }
  void TearDown() override {
    // The view goes first, because its bindings remove their observers from the controller as they
    // are destroyed.
    view_.reset();
    made_.reset();
  }
  static void type(QLineEdit* field, const char* text) {
    field->setFocus();
    // Selects the old text so that the first key replaces it; otherwise "8" would be added to the
    // number already shown.
    field->selectAll();
    QTest::keyClicks(field, text);
  }
  std::unique_ptr<ODBatchController> made_;
  ODIfBatchController* controller_ = nullptr;
  std::unique_ptr<ODIfBatchView> view_;
};

TEST_F(ConditionBatchViews, TypingStoresAtOnceWithinTheRanges) {
  // The switches come first, since a disabled field ignores key presses. They also put the three
  // tests into the description checked at the end.
  QTest::mouseClick(view_->depthBox(), Qt::LeftButton);
  QTest::mouseClick(view_->widthBox(), Qt::LeftButton);
  QTest::mouseClick(view_->sizeBox(), Qt::LeftButton);
  struct Case {
    QLineEdit* field;
    const char* typed;
    const char* keyPath;
    double stored;
  };
  // One entry lies within its limits and is kept; the other three are too large and stored as the
  // limit: 48 as 32, 40000 as 32000, 200000 as 100000.
  const Case cases[] = {
      {view_->depthMinField(), "8", "properties.depthMin", 8},
      {view_->depthMaxField(), "48", "properties.depthMax", 32},
      {view_->widthMaxField(), "40000", "properties.widthMax", 32000},
      {view_->sizeField(), "200000", "properties.size", 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyPath);
    type(c.field, c.typed);
    const PropertyValue stored = controller_->valueForKeyPath(c.keyPath);
    ASSERT_TRUE(stored.asReal() || stored.asInteger());
    // A number may be stored as a real or an integer, so both are compared as double, which holds
    // these whole numbers exactly.
    EXPECT_EQ(stored.asReal() ? *stored.asReal() : double(*stored.asInteger()), c.stored);
  }
  // Width starts at 16 because only its upper field was typed in; 16 is the default. Height was
  // never switched on and is absent. The ">" stands for the menu's first choice, at least.
  EXPECT_EQ(controller_->batchDescription(), "{depth:8...32}  {\u2194:16...32000}  {size>100000}  ");
}

TEST_F(ConditionBatchViews, StoredSettingsReloadEveryControl) {
  // Starts from a copy of the present settings, so keys not listed below, such as those for width,
  // keep their defaults.
  ODOrderedDictionary stored = *controller_->batchProperties();
  const std::pair<const char*, int> entries[] = {{"depthActive", 1}, {"depthMin", 4},     {"depthMax", 24},
                                                 {"heightActive", 1}, {"heightMin", 100}, {"heightMax", 2000},
                                                 {"formatActive", 1}, {"format", 1},      {"sizeActive", 1},
                                                 {"comparingSizeType", 1}, {"size", 750}};
  for (const auto& [key, value] : entries) stored.setObject(PropertyValue(value), key);
  // Replaces everything in one step. The controls must then follow the "properties" announcement,
  // as no single key path is set.
  controller_->setBatchProperties(stored);
  EXPECT_TRUE(view_->depthBox()->isChecked());
  EXPECT_FALSE(view_->widthBox()->isChecked());
  EXPECT_TRUE(view_->heightBox()->isChecked());
  EXPECT_TRUE(view_->formatBox()->isChecked());
  EXPECT_TRUE(view_->sizeBox()->isChecked());
  EXPECT_EQ(view_->depthMinField()->text(), "4");
  EXPECT_EQ(view_->depthMaxField()->text(), "24");
  // Not among the entries, so it still shows the default, even though its test is off.
  EXPECT_EQ(view_->widthMinField()->text(), "16");
  EXPECT_EQ(view_->heightMinField()->text(), "100");
  EXPECT_EQ(view_->heightMaxField()->text(), "2000");
  EXPECT_EQ(view_->formatMenu()->currentData().toLongLong(), 1);
  EXPECT_EQ(view_->comparisonMenu()->currentData().toLongLong(), 1);
  EXPECT_EQ(view_->sizeField()->text(), "750");
  // Each test's settings are enabled exactly while the test is on.
  EXPECT_TRUE(view_->depthMinField()->isEnabled());
  EXPECT_FALSE(view_->widthMinField()->isEnabled());
  EXPECT_FALSE(view_->widthMaxField()->isEnabled());
  EXPECT_TRUE(view_->formatMenu()->isEnabled());
  EXPECT_TRUE(view_->comparisonMenu()->isEnabled());
}

TEST_F(ConditionBatchViews, ATestsFieldsFollowItsSwitch) {
  EXPECT_FALSE(view_->sizeField()->isEnabled());
  EXPECT_FALSE(view_->comparisonMenu()->isEnabled());
  // Taken while the field is disabled, to be compared with its look after the click.
  const QImage off = view_->sizeField()->grab().toImage();
  QTest::mouseClick(view_->sizeBox(), Qt::LeftButton);
  // The box stores the integer 1, which is what this compares with.
  EXPECT_EQ(controller_->valueForKeyPath("properties.sizeActive"), PropertyValue(1));
  EXPECT_TRUE(view_->sizeField()->isEnabled());
  EXPECT_TRUE(view_->comparisonMenu()->isEnabled());
  // The field must also look different once enabled, not merely report another state.
  EXPECT_NE(view_->sizeField()->grab().toImage(), off);
  view_->comparisonMenu()->setCurrentIndex(1);
  // setCurrentIndex alone doesn't emit activated, the signal that the binding stores on, so the
  // test sends it as a user's choice would.
  emit view_->comparisonMenu()->activated(1);
  // At most is written "<", and 500 is the default size, since nothing was typed.
  EXPECT_EQ(controller_->batchDescription(), "{size<500}  ");
  QTest::mouseClick(view_->sizeBox(), Qt::LeftButton);
  EXPECT_FALSE(view_->sizeField()->isEnabled());
  // A test that is switched off drops out of the description, which is empty when none is on.
  EXPECT_EQ(controller_->batchDescription(), "");
}

TEST(NameTestBatchView, TypingStoresTheTextCutToItsBytes) {
  ensureTestApplication();
  registerConditionBatchFunctions();
  auto made = ODBatchController::batchControllerNamed("ODDoExportIfNameBatchController");
  ODNameTestBatchView view(static_cast<ODNameTestBatchController&>(*made));
  view.show();
  QTest::keyClicks(view.textField(), "IMG");
  EXPECT_EQ(made->valueForKeyPath("properties.text"), PropertyValue("IMG"));
  EXPECT_EQ(made->batchDescription(), "\"IMG\"");
  // 200 two-byte characters after the three: cut at a character boundary at 255 bytes,
  // which the field shows once the editing ends.
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(200, QChar(0xE9)));
  // All 200 characters arrive in one key event, so the text changes once and is stored once, over
  // the limit.
  QApplication::sendEvent(view.textField(), &typed);
  const PropertyValue stored = made->valueForKeyPath("properties.text");
  ASSERT_TRUE(stored.asString());
  // The three letters leave 252 of the 255 bytes, enough for 126 two-byte characters. The sum is
  // exactly 255, so no character is split.
  EXPECT_EQ(stored.asString()->size(), 3u + 2 * 126);
  // Until this signal, the field keeps all 203 characters, because a field being typed in isn't
  // reloaded.
  emit view.textField()->editingFinished();
  EXPECT_EQ(view.textField()->text().toStdString(), *stored.asString());
  // Stored settings reload the field.
  ODOrderedDictionary settings = *made->batchProperties();
  settings.setObject(PropertyValue("DSC"), "text");
  made->setBatchProperties(settings);
  EXPECT_EQ(view.textField()->text(), "DSC");
}

// Checks that a view exists exactly where hasProperties says so, for three functions with settings
// and two flow functions without.
TEST(BatchSettingsViews, EachFunctionWithSettingsHasItsView) {
  ensureTestApplication();
  registerConditionBatchFunctions();
  // The list mixes functions from both groups, so both have to be registered.
  registerScaleBatchFunctions();
  const std::pair<const char*, bool> functions[] = {{"ODScaleBatchController", true},
                                                    {"ODIfBatchController", true},
                                                    {"ODDoNotExportIfNameBatchController", true},
                                                    {"ODElseIfBatchController", false},
                                                    {"ODStopBatchController", false}};
  for (const auto& [name, hasView] : functions) {
    auto controller = ODBatchController::batchControllerNamed(name);
    ASSERT_TRUE(controller) << name;
    // Made without a parent, so the unique_ptr owns the view. Being declared after the controller,
    // it is destroyed before it, as the bindings need.
    std::unique_ptr<QWidget> view(newBatchSettingsView(*controller));
    EXPECT_EQ(view != nullptr, hasView) << name;
    EXPECT_EQ(controller->hasProperties(), hasView) << name;
  }
}

}  // namespace
}  // namespace od
