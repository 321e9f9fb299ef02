// The movie export question as the core asks it: the stored choice shown, the user's
// choice stored when confirmed and kept out when cancelled, the interval field usable
// only for frames at an interval.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "Backend/Formats/Save/SaveDialogs.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODMovieExportDialog.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

QRadioButton* choice(QDialog& w, const QString& title) {
  for (QRadioButton* b : w.findChildren<QRadioButton*>())
    if (b->text() == title) return b;
  return nullptr;
}

class MovieExportDialog : public apptest::AppFixture {
 protected:
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  std::shared_ptr<apptest::ScriptedDialogRunner> runner = std::make_shared<apptest::ScriptedDialogRunner>();
  void SetUp() override {
    AppFixture::SetUp();
    installQtInterface();
    ODWindowController::setModalRunner(runner);
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    defaults.removeObjectForKey("ODQuickTimeExportKind");
    defaults.removeObjectForKey("ODQuickTimeExportInterval");
    AppFixture::TearDown();
  }
};

TEST_F(MovieExportDialog, ConfirmedChoiceIsStoredCancelledOneIsNot) {
  defaults.setInteger(2, "ODQuickTimeExportKind");
  defaults.setInteger(500, "ODQuickTimeExportInterval");
  bool shownEvery = false, intervalShown = false;
  runner->script = [&](QDialog& w) {
    QRadioButton* every = choice(w, "Every frame of the movie");
    ASSERT_NE(every, nullptr);
    shownEvery = every->isChecked();
    auto* field = w.findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    intervalShown = field->text() == "500" && !field->isEnabled();
    choice(w, "Frames at an interval")->click();
    EXPECT_TRUE(field->isEnabled());
    field->setText("40");  // typed, not yet ended: OK takes it
  };
  EXPECT_TRUE(showMovieExportDialog(12, true));
  EXPECT_TRUE(shownEvery);
  EXPECT_TRUE(intervalShown);
  EXPECT_EQ(defaults.integerForKey("ODQuickTimeExportKind"), 1);
  EXPECT_EQ(defaults.integerForKey("ODQuickTimeExportInterval"), 40);

  runner->cancels = true;
  runner->script = [&](QDialog& w) {
    choice(w, "Every frame of the movie")->click();
    w.findChild<QLineEdit*>()->setText("7");
  };
  EXPECT_FALSE(showMovieExportDialog(12, true));
  EXPECT_EQ(defaults.integerForKey("ODQuickTimeExportKind"), 1);
  EXPECT_EQ(defaults.integerForKey("ODQuickTimeExportInterval"), 40);
}

TEST_F(MovieExportDialog, StillFrameOnlyWhereOfferedAndIntervalOnlyForIntervalMode) {
  defaults.setInteger(0, "ODQuickTimeExportKind");
  runner->script = [&](QDialog& w) {
    QRadioButton* still = choice(w, "One still frame");
    ASSERT_NE(still, nullptr);
    EXPECT_FALSE(still->isEnabled());
    EXPECT_TRUE(choice(w, "Every frame of the movie")->isChecked());
    bool framesShown = false;
    for (QLabel* l : w.findChildren<QLabel*>()) framesShown |= l->text().contains("37");
    EXPECT_TRUE(framesShown);
  };
  EXPECT_TRUE(showMovieExportDialog(37, false));
  EXPECT_EQ(defaults.integerForKey("ODQuickTimeExportKind"), 2);

  ODMovieExportDialog dialog;
  int changes = 0;
  QObject::connect(&dialog, &ODMovieExportDialog::canEditSpeedRatioChanged, [&](bool) { ++changes; });
  for (auto [mode, editable] : {std::pair{1L, true}, {0L, false}, {2L, false}, {1L, true}}) {
    dialog.setSaveMode(mode);
    EXPECT_EQ(dialog.canEditSpeedRatio(), editable) << mode;
  }
  EXPECT_EQ(changes, 3);
  dialog.setSpeedRatio(0);
  EXPECT_EQ(dialog.speedRatio(), 1);
  dialog.setSpeedRatio(1000000);
  EXPECT_EQ(dialog.speedRatio(), 100000);
}

}  // namespace
}  // namespace od
