#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QSpinBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Browser/FileCommandDialogs/ODBrowserChangeFileTypeCreatorDialog.h"
#include "Browser/FileCommandDialogs/ODBrowserSetFileDateDialog.h"
#include "Browser/FileCommandDialogs/ODFileExistsDialog.h"
#include "Browser/FileCommandDialogs/ODFolderNameDialogs.h"
#include "Browser/FileCommandDialogs/ODEXIFFileDialogs.h"
#include "Browser/FileCommandDialogs/ODShiftDateDialogs.h"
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
    for (const char* key : {"ODNewFolderAction", "ODNewFolderName", "ODShowNewLocation",
                            "ODBrowserSetFileDateSetCreationDate", "ODBrowserSetFileDateSetModificationDate",
                            "ODBrowserSetFileDateSetCreationDateFromModificationDate",
                            "ODBrowserSetFileDateSetModificationDateFromCreationDate", "ODBrowserSetFileDateDateOffset",
                            "browserChangeTypeNSString", "browserChangeCreatorNSString"})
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
    // Disabled, OK says what it waits for; enabled again, the reason goes.
    EXPECT_EQ(ok->accessibleDescription().isEmpty(), c.enabled) << c.typed;
    EXPECT_EQ(ok->toolTip(), ok->accessibleDescription()) << c.typed;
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
  whenDialogShown([](QDialog& d) {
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

QCheckBox* checkBoxNamed(QDialog& dialog, const QString& title) {
  for (QCheckBox* b : dialog.findChildren<QCheckBox*>())
    if (b->text() == title) return b;
  ADD_FAILURE() << "no check box " << title.toStdString();
  return nullptr;
}

TEST_F(FileCommandDialogs, SetFileDateFollowModesEnablesAndStoredSettings) {
  const Date creation = dateFromSecondsSince1970(1.6e9), modification = dateFromSecondsSince1970(1.7e9);
  ODBrowserSetFileDateDialog dialog("Set File Date", true, creation, modification);
  auto* setCreation = checkBoxNamed(dialog, "Set the creation date");
  auto* setModification = checkBoxNamed(dialog, "Set the modification date");
  auto* alwaysMod = checkBoxNamed(dialog, "Creation date from modification date");
  auto* alwaysCreation = checkBoxNamed(dialog, "Modification date from creation date");
  auto* ok = buttonNamed(dialog, "OK");
  auto* offset = dialog.findChild<QSpinBox*>();
  ASSERT_TRUE(setCreation && setModification && alwaysMod && alwaysCreation && ok && offset);
  EXPECT_TRUE(setCreation->isChecked() && setModification->isChecked() && ok->isEnabled());
  EXPECT_TRUE(offset->isEnabled());

  alwaysMod->click();
  EXPECT_FALSE(setCreation->isChecked());
  EXPECT_FALSE(setCreation->isEnabled());
  EXPECT_FALSE(alwaysCreation->isEnabled());
  // Each disabled switch names the one that holds it.
  for (QCheckBox* held : {setCreation, alwaysCreation}) {
    EXPECT_TRUE(held->toolTip().contains(alwaysMod->text())) << held->text().toStdString();
    EXPECT_EQ(held->accessibleDescription(), held->toolTip());
  }
  EXPECT_EQ(dialog.state().fileCreationDate(), dialog.state().fileModDate());
  alwaysMod->click();
  EXPECT_TRUE(setCreation->isEnabled());
  EXPECT_TRUE(setCreation->toolTip().isEmpty());
  EXPECT_FALSE(setCreation->isChecked());
  setModification->click();
  EXPECT_FALSE(ok->isEnabled());  // all four off
  EXPECT_FALSE(ok->accessibleDescription().isEmpty());

  alwaysCreation->click();
  EXPECT_TRUE(ok->isEnabled());
  offset->setValue(5000);
  dialog.performOk();
  EXPECT_TRUE(commands::defaultFlag("ODBrowserSetFileDateSetModificationDateFromCreationDate"));
  EXPECT_FALSE(commands::defaultFlag("ODBrowserSetFileDateSetCreationDate"));
  EXPECT_EQ(commands::defaultInteger("ODBrowserSetFileDateDateOffset"), 3600);

  // Moving the creation picker with the modification date following moves both.
  auto pickers = dialog.findChildren<QDateTimeEdit*>();
  ASSERT_EQ(pickers.size(), 2);
  pickers[0]->setDateTime(QDateTime::fromSecsSinceEpoch(1500000000));
  EXPECT_EQ(pickers[1]->dateTime().toSecsSinceEpoch(), 1500000000);
  EXPECT_EQ(secondsSince1970(*dialog.state().fileModDate()), 1500000000.0);

  ODBrowserSetFileDateDialog folder("Change Folder Date", false, creation, modification);
  EXPECT_FALSE(folder.findChild<QSpinBox*>()->isEnabled());
}

TEST_F(FileCommandDialogs, TypeCreatorSwitchesEnableTheirFieldsAndReferenceCodesAreShownAndUsed) {
  // A reference file of type TEXT without a creator, as the file's Finder information
  // attribute holds it.
  const std::string text = dir.file("notes.txt");
  std::ofstream(text) << "n";
  const std::string info = std::string("TEXT") + std::string(28, '\0');
  ASSERT_EQ(::setxattr(text.c_str(), "user.com.apple.FinderInfo", info.data(), info.size(), 0), 0);
  commands::storePreference("browserChangeType", PropertyValue(std::int64_t(0)));
  commands::storePreference("browserChangeCreator", PropertyValue(std::int64_t(0)));
  commands::storePreference("browserChangeTypeNSString", PropertyValue(std::string("JPEG")));

  ODBrowserChangeFileTypeCreatorDialog unnamed;
  unnamed.prepareToShow();
  EXPECT_EQ(unnamed.choice().typeCreatorStr(), "???? / ????");  // no reference file
  EXPECT_FALSE(unnamed.typeField()->isEnabled());
  EXPECT_FALSE(unnamed.creatorField()->isEnabled());
  unnamed.changeTypeBox()->setChecked(true);
  EXPECT_TRUE(unnamed.typeField()->isEnabled());
  EXPECT_FALSE(unnamed.creatorField()->isEnabled());

  ODBrowserChangeFileTypeCreatorDialog dialog;
  dialog.setFilename(dir.file("beach.photo.jpg"));  // no codes of its own
  dialog.prepareToShow();
  EXPECT_EQ(dialog.typeCreatorLabel()->text(), "");
  EXPECT_EQ(dialog.typeField()->text(), "JPEG");
  dialog.chooseFile = [&](const std::string& folder) {
    EXPECT_EQ(folder, dir.path());
    return std::optional<std::string>(text);
  };
  dialog.setValueFile();
  EXPECT_EQ(dialog.typeCreatorLabel()->text(), "TEXT / ");
  EXPECT_EQ(dialog.typeField()->text(), "JPEG");  // untouched until Use Values
  dialog.useValueFirstFile();
  EXPECT_EQ(dialog.typeField()->text(), "TEXT");
  EXPECT_EQ(dialog.creatorField()->text(), "");
  dialog.changeTypeBox()->setChecked(true);

  // Only OK stores the choices.
  EXPECT_EQ(commands::preferenceString("browserChangeTypeNSString"), "JPEG");
  dialog.performOk();
  EXPECT_EQ(commands::preferenceInteger("browserChangeType"), 1);
  EXPECT_EQ(commands::preferenceInteger("browserChangeCreator"), 0);
  EXPECT_EQ(commands::preferenceString("browserChangeTypeNSString"), "TEXT");
  ODTypeCreatorChoice stored;
  stored.load();
  EXPECT_EQ(stored.changeCreatorStr, "");
}

TEST_F(FileCommandDialogs, ShiftDatesOfferOKOnlyForAMovingDateAndStoreClampedOffsets) {
  commands::storePreference("browserChangeCreationDate", PropertyValue(false));
  commands::storePreference("browserChangeModDate", PropertyValue(false));
  commands::storePreference("browserChangeFileDateElement1", PropertyValue(std::int64_t(13)));
  ODBrowserShiftFileDateDialog file;
  file.prepareToShow();
  EXPECT_EQ(file.offset(1), 13);
  QPushButton* ok = buttonNamed(file, "OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(file.okEnabled());
  EXPECT_FALSE(ok->isEnabled());
  file.setChangeModDate(true);
  EXPECT_TRUE(ok->isEnabled());
  file.setOffset(2, -20000);
  file.performOk();
  EXPECT_EQ(commands::preferenceInteger("browserChangeFileDateElement2"), -10000);
  EXPECT_EQ(commands::preferenceInteger("browserChangeModDate"), 1);

  // The EXIF shift has the wider range and no such rule.
  ODBrowserShiftEXIFDateDialog exif;
  exif.prepareToShow();
  exif.setOffset(3, 40000);
  EXPECT_TRUE(buttonNamed(exif, "OK")->isEnabled());
  exif.setFileDatetoEXIF(false);
  exif.performOk();
  EXPECT_EQ(commands::preferenceInteger("browserChangeEXIFDateElement3"), 32000);
  EXPECT_EQ(commands::preferenceInteger("browserEXIFChangeSetsFileDate"), 0);
  for (int i = 0; i < 6; ++i) {
    commands::storePreference("browserChangeFileDateElement" + std::to_string(i), PropertyValue(std::int64_t(0)));
    commands::storePreference("browserChangeEXIFDateElement" + std::to_string(i), PropertyValue(std::int64_t(0)));
  }
  commands::storePreference("browserEXIFChangeSetsFileDate", PropertyValue(true));
  commands::storePreference("browserChangeModDate", PropertyValue(false));
}

TEST_F(FileCommandDialogs, OrientationValuesStayWithinOneToEightAndAreStoredOnOK) {
  ODBrowserChangeOrientationValueDialog dialog;
  for (const auto& [typed, stored] : {std::pair{9L, 8L}, std::pair{0L, 1L}, std::pair{6L, 6L}}) {
    dialog.setOrientationValue(typed);
    dialog.performOk();
    EXPECT_EQ(commands::preferenceInteger("browserNewOrientationVal"), stored) << typed;
  }
  dialog.prepareToShow();
  EXPECT_EQ(dialog.orientationValue(), 6);
}

}  // namespace
}  // namespace od
