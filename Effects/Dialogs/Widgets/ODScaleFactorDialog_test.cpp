// The scale factor: 100 on a fresh start, the field refusing what lies outside 10..500,
// the factor kept after OK only.
#include "Effects/Dialogs/Widgets/ODScaleFactorDialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QValidator>

#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Goes through a fresh start, the field's validation, a cancelled change and a confirmed one. The
// stored key is removed at both ends so that no value leaks in from or out to other tests.
TEST(ODScaleFactorDialog, ProposesTheStoredFactorAndRefusesOutOfRange) {
  ensureTestApplication();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.removeObjectForKey("ODScaleFactor");
  const PropertyValue untouched = defaults.objectForKey("ODScaleFactor");  // none, or the registered 100
  auto dialog = ODScaleFactorDialog::scaleFactorDialog();
  ASSERT_TRUE(dialog->window());
  dialog->prepareToShow();
  EXPECT_DOUBLE_EQ(dialog->factor(), 100);
  QDoubleSpinBox* field = dialog->formatter();
  ASSERT_TRUE(field);
  for (const char* typed : {"5", "600"}) {
    // The validator takes the text as displayed, suffix included. Only "not acceptable" is
    // expected, since a 5 may still be an intermediate state on the way to 50.
    QString text = QString::fromLatin1(typed) + field->suffix();
    int at = 0;
    EXPECT_NE(field->validate(text, at), QValidator::Acceptable) << typed;
  }
  QString fine = QStringLiteral("37.25 %");
  int at = 0;
  EXPECT_EQ(field->validate(fine, at), QValidator::Acceptable);

  field->setValue(37.25);
  dialog->performCancel();
  EXPECT_EQ(defaults.objectForKey("ODScaleFactor"), untouched);
  // Reloads the default, so the cancelled 37.25 leaves the field and setting it again is a real
  // change.
  dialog->prepareToShow();
  field->setValue(37.25);
  dialog->performOk();
  EXPECT_DOUBLE_EQ(defaults.doubleForKey("ODScaleFactor"), 37.25);
  defaults.removeObjectForKey("ODScaleFactor");
}

}  // namespace
}  // namespace od
