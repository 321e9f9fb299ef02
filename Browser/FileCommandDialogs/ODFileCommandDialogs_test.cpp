#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Browser/FileCommandDialogs/ODFileExistsDialog.h"
#include "Browser/FileCommandDialogs/ODFolderNameDialogs.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

QPushButton* buttonNamed(QDialog& dialog, const QString& title) {
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == title) return b;
  ADD_FAILURE() << "no button " << title.toStdString();
  return nullptr;
}

/// Once the dialog shows: the step on its widgets.
void whenDialogShown(std::function<void(QDialog&)> step) {
  QTimer::singleShot(0, [step] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    step(*dialog);
  });
}

class FileCommandDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    fs::create_directory(dir.file("Trips"));
    fs::create_directory(dir.file("Summer"));
    std::ofstream(dir.file("beach.photo.jpg")) << "x";
  }
  void TearDown() override {
    for (const char* key : {"ODNewFolderAction", "ODNewFolderName", "ODShowNewLocation"})
      commands::storePreference(key, PropertyValue());
  }
  test::ScratchFolder dir;
};

TEST_F(FileCommandDialogs, RenameFolderWaitsForANewUsableName) {
  ODRenameFolderDialog dialog;
  dialog.setBasePath(dir.path());
  dialog.setOldAndNewName("Trips");
  auto* ok = buttonNamed(dialog, "OK");
  auto* field = dialog.findChild<QLineEdit*>();
  ASSERT_TRUE(ok && field);
  struct Case {
    const char* typed;
    bool enabled;
  };
  for (const Case& c : {Case{"Trips", false}, Case{"Summer", false}, Case{"../x", false}, Case{"a/b", false},
                        Case{"..", false}, Case{"", false}, Case{"Trips 2024", true}}) {
    field->setText(c.typed);
    EXPECT_EQ(ok->isEnabled(), c.enabled) << c.typed;
  }
  EXPECT_EQ(dialog.nameOld(), "Trips");
  EXPECT_EQ(dialog.pathNew(), dir.file("Trips 2024"));
}

TEST_F(FileCommandDialogs, NewFolderReadsAndStoresItsSettingsOnOKOnly) {
  ODUserDefaultsStore* defaults = commands::standardDefaults();
  ASSERT_TRUE(defaults);
  defaults->setInteger(2, "ODNewFolderAction");
  defaults->setObject(PropertyValue(std::string("Summer")), "ODNewFolderName");
  defaults->setBool(true, "ODShowNewLocation");
  ODNewFolderWithMoveDialog dialog;
  dialog.setBasePath(dir.path());
  dialog.prepareToShow();
  EXPECT_EQ(dialog.newFolderAction(), 2);
  EXPECT_TRUE(dialog.showNewLocation());
  EXPECT_EQ(dialog.folderName(), "Summer");
  EXPECT_FALSE(dialog.enabledOKButton());  // taken
  dialog.setFolderName("Autumn");
  dialog.setNewFolderAction(7);
  dialog.setShowNewLocation(false);
  EXPECT_TRUE(dialog.enabledOKButton());
  EXPECT_EQ(commands::defaultString("ODNewFolderName"), "Summer");
  dialog.performOk();
  EXPECT_EQ(commands::defaultString("ODNewFolderName"), "Autumn");
  EXPECT_EQ(commands::defaultInteger("ODNewFolderAction"), 0);
  EXPECT_FALSE(commands::defaultFlag("ODShowNewLocation"));
}

TEST_F(FileCommandDialogs, FileExistsSelectsTheStemAndRenamesOnlyToAFreeName) {
  std::string typed;
  whenDialogShown([this](QDialog& d) {
    auto* field = d.findChild<QLineEdit*>(QStringLiteral("newName"));
    auto* rename = buttonNamed(d, "Rename");
    ASSERT_TRUE(field && rename);
    EXPECT_EQ(field->text(), "beach.photo.jpg");
    EXPECT_EQ(field->selectedText(), "beach.photo");
    EXPECT_FALSE(rename->isEnabled());
    field->setText("Summer");
    EXPECT_FALSE(rename->isEnabled());
    field->setText("../beach.jpg");
    EXPECT_FALSE(rename->isEnabled());
    field->setText("beach 2.jpg");
    ASSERT_TRUE(rename->isEnabled());
    // Rename answers 10 whatever the apply-to-all switch says.
    d.findChild<QCheckBox*>(QStringLiteral("applyToAll"))->setChecked(true);
    rename->click();
  });
  EXPECT_EQ(runFileExistsDialog(dir.file("beach.photo.jpg"), &typed), 10);
  EXPECT_EQ(typed, "beach 2.jpg");

  struct Case {
    const char* button;
    bool all;
    int code;
  };
  for (const Case& c : {Case{"Skip", false, 1}, Case{"Skip", true, 5}, Case{"Replace", false, 3},
                        Case{"Replace", true, 4}, Case{"Rename All Automatically", false, 11}, Case{"Stop", true, 2}}) {
    whenDialogShown([c](QDialog& d) {
      d.findChild<QCheckBox*>(QStringLiteral("applyToAll"))->setChecked(c.all);
      buttonNamed(d, c.button)->click();
    });
    EXPECT_EQ(runFileExistsDialog(dir.file("beach.photo.jpg"), nullptr), c.code) << c.button << " " << c.all;
  }
  // Closing the window stops the run.
  whenDialogShown([](QDialog& d) { d.reject(); });
  EXPECT_EQ(runFileExistsDialog(dir.file("beach.photo.jpg"), nullptr), 2);
}

}  // namespace
}  // namespace od
