#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>

#include "Browser/FileCommands/CommandPreferences.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Metadata/Dialogs/ODBrowserMetadataDialogs.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

/// Once the form shows: the step on its widgets, then OK (accept) or Cancel.
void whenShown(std::function<void(QDialog&)> step, bool accept) {
  QTimer::singleShot(0, [step, accept] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    step(*dialog);
    accept ? dialog->accept() : dialog->reject();
  });
}

template <class W>
W* named(QDialog& dialog, const QString& name) {
  for (W* w : dialog.findChildren<W*>())
    if (w->accessibleName() == name) return w;
  ADD_FAILURE() << "no control " << name.toStdString();
  return nullptr;
}

class BrowserMetadataDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void TearDown() override {
    for (const char* key : {"ODIPTCFind", "ODIPTCReplace"}) commands::storePreference(key, PropertyValue());
  }
};

TEST_F(BrowserMetadataDialogs, ChangeEXIFWritesTheFieldsWhoseSwitchIsOn) {
  const EXIFFieldDictionary record = {{"ODCameraModel", std::string("T1")}, {"ODISO", 100L}, {"ODFNumber", 2.8}};
  std::array<bool, 13> switches;
  switches.fill(true);
  switches[2] = false;  // software
  whenShown(
      [](QDialog& d) {
        EXPECT_EQ(named<QLineEdit>(d, "ISO")->text(), "100");
        EXPECT_FALSE(named<QLineEdit>(d, "Software")->isEnabled());
        named<QLineEdit>(d, "Model")->setText("X");
        named<QLineEdit>(d, "Software")->setText("kept out");
        named<QCheckBox>(d, "F-number (use)")->setChecked(false);
      },
      true);
  const auto exif = runChangeEXIFDialog(record, switches, nullptr);
  ASSERT_TRUE(exif);
  // Texts stay texts, whole numbers become numbers; switched-off and empty fields are out.
  EXPECT_EQ(*exif, (EXIFFieldDictionary{{"ODCameraModel", std::string("X")}, {"ODISO", 100L}}));
  EXPECT_FALSE(switches[2]);
  EXPECT_FALSE(switches[8]);
  EXPECT_TRUE(switches[1]);

  // Cancel: nothing, and the switches as they were.
  whenShown([](QDialog& d) { named<QCheckBox>(d, "Model (use)")->setChecked(false); }, false);
  EXPECT_FALSE(runChangeEXIFDialog(record, switches, nullptr));
  EXPECT_TRUE(switches[1]);
}

TEST_F(BrowserMetadataDialogs, SettingsAreStoredOnOKOnly) {
  commands::storePreference("ODIPTCFind", PropertyValue(std::string("old")));
  const auto type = [](const char* find) {
    return [find](QDialog& d) {
      EXPECT_EQ(named<QLineEdit>(d, "Find")->text(), "old");
      named<QLineEdit>(d, "Find")->setText(find);
      named<QLineEdit>(d, "Replace with")->setText("new");
    };
  };
  whenShown(type("cancelled"), false);
  EXPECT_FALSE(runBrowserSettingsDialog("findReplaceIPTC", std::nullopt, nullptr));
  EXPECT_EQ(commands::preferenceString("ODIPTCFind"), "old");
  whenShown(type("sky"), true);
  EXPECT_TRUE(runBrowserSettingsDialog("findReplaceIPTC", std::nullopt, nullptr));
  EXPECT_EQ(commands::preferenceString("ODIPTCFind"), "sky");
  EXPECT_EQ(commands::preferenceString("ODIPTCReplace"), "new");
  EXPECT_FALSE(runBrowserSettingsDialog("no such dialog", std::nullopt, nullptr));
}

}  // namespace
}  // namespace od
