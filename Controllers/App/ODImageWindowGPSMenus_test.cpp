// The image window's EXIF and GPS menus as the user reaches them: the position dialog
// and its removal change the open image; the commands on the file need it saved, and a
// file changed by them is read again into its window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "Controllers/App/ImageWindowTestSupport.h"
#include "Controllers/App/ODMetadataFileCommands.h"
#include "Controllers/App/ODAlertDialog.h"
#include "Metadata/Dialogs/ODEditGPSExtendedDialog.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using apptest::menuItem;

class ImageWindowGPSMenus : public apptest::ScriptedImageWindowFixture {
 protected:
  QAction* item(ODImageDocumentWindowController* window, const char* action) {
    QAction* found = menuItem(window->window()->menuBar(), action);
    EXPECT_NE(found, nullptr) << action;
    return found;
  }
  void trigger(ODImageDocumentWindowController* window, const char* action) {
    QAction* found = item(window, action);
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(found->isEnabled()) << action;
    found->trigger();
    QApplication::processEvents();
  }
  /// The position dialog's script: notes what it showed, then sets the position.
  void answer(double latitude, double longitude, std::optional<double> altitude) {
    runner->controllerScript = [this, latitude, longitude, altitude](ODWindowController& c, QDialog&) {
      auto* dialog = dynamic_cast<ODEditGPSExtendedDialog*>(&c);
      if (auto* question = dynamic_cast<ODAlertDialog*>(&c)) {
        questions.push_back(question->request().message);
        question->clickButtonWithReturnCode(kODAlertDefaultReturn);  // "Overwrite"
        return;
      }
      ASSERT_NE(dialog, nullptr);
      shown = {dialog->state().signedLatitude(), dialog->state().signedLongitude()};
      shownDirections = {dialog->state().direction1, dialog->state().direction2};
      dialog->state().presetPosition(latitude, longitude);
      dialog->state().shouldSetAltitude = altitude.has_value();
      dialog->state().altitude = altitude.value_or(0);
    };
  }
  std::pair<double, double> position() {
    double lat = 0, lon = 0;
    EXPECT_TRUE(document->documentData()->getGPSLatitude(&lat, &lon));
    return {lat, lon};
  }
  std::pair<double, double> shown;
  std::vector<std::string> questions;
  std::pair<std::int64_t, std::int64_t> shownDirections;
};

// A picture without a position: the dialog starts at the preferences' map position
// (south and west as direction 2); Cancel changes nothing; OK writes the position into the
// image and marks the document; the next run starts there and asks before it overwrites
// the position; Remove takes it out again.
TEST_F(ImageWindowGPSMenus, PositionDialogAndRemovalChangeTheImage) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setDouble(12.5, "ODMapLatitude");
  d.setInteger(1, "ODMapLatitudeDirection");
  d.setDouble(33.25, "ODMapLongitude");
  d.setInteger(0, "ODMapLongitudeDirection");
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(item(window, "removeGPSPosition:")->isEnabled());
  EXPECT_FALSE(item(window, "showInGoogleMaps:")->isEnabled());
  EXPECT_FALSE(item(window, "showInGoogleEarth:")->isEnabled());

  answer(53.075123, -8.807123, 12.0);
  runner->cancels = true;
  trigger(window, "addOrEditGPSPosition:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_DOUBLE_EQ(shown.first, -12.5);
  EXPECT_DOUBLE_EQ(shown.second, 33.25);
  EXPECT_EQ(shownDirections, (std::pair<std::int64_t, std::int64_t>{2, 1}));
  EXPECT_FALSE(document->documentData()->isGPSAvailable());
  EXPECT_FALSE(document->isDocumentEdited());

  runner->cancels = false;
  trigger(window, "addOrEditGPSPosition:");
  ASSERT_TRUE(document->documentData()->isGPSAvailable());
  EXPECT_TRUE(document->isDocumentEdited());
  const auto [lat, lon] = position();
  EXPECT_NEAR(lat, 53.075123, 1e-6);
  EXPECT_NEAR(lon, -8.807123, 1e-6);
  bool altitudeValid = false;
  double altitude = 0;
  document->documentData()->getGPSExtended(nullptr, nullptr, &altitudeValid, &altitude, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
  EXPECT_TRUE(altitudeValid);
  EXPECT_NEAR(altitude, 12.0, 1e-3);

  answer(1.5, 2.5, std::nullopt);
  trigger(window, "addOrEditGPSPosition:");
  EXPECT_NEAR(shown.first, 53.075123, 1e-6) << "the image's own position is offered";
  EXPECT_NEAR(shown.second, -8.807123, 1e-6);
  EXPECT_EQ(shownDirections, (std::pair<std::int64_t, std::int64_t>{1, 2}));
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("already contains GPS coordinates"), std::string::npos) << questions[0];
  EXPECT_NEAR(position().first, 1.5, 1e-6);
  EXPECT_NEAR(position().second, 2.5, 1e-6);
  // Google Earth cannot be driven here: with a position too its item stays disabled,
  // saying why in its tooltip and the status line.
  QAction* earth = item(window, "showInGoogleEarth:");
  QApplication::processEvents();
  EXPECT_TRUE(item(window, "showInGoogleMaps:")->isEnabled());
  EXPECT_FALSE(earth->isEnabled());
  EXPECT_NE(earth->toolTip().indexOf("Google Earth cannot be driven"), -1) << earth->toolTip().toStdString();
  EXPECT_EQ(earth->statusTip(), earth->toolTip());

  trigger(window, "removeGPSPosition:");
  EXPECT_FALSE(document->documentData()->isGPSAvailable());
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_FALSE(item(window, "removeGPSPosition:")->isEnabled());
}

// The commands on the file run only while the image is saved without unsaved changes;
// opening a track needs no image, showing and applying it need one loaded.
TEST_F(ImageWindowGPSMenus, FileCommandsNeedTheSavedFile) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* action;
    bool saved, edited;
  };
  const Case cases[] = {
      {"exifEditor:", true, false},       {"createKMLFile:", true, false},
      {"createGPXFile:", true, false},    {"reverseGeotag:", false, false},  // no position
      {"applyGPXData:", false, false},    {"applyGPXDataWithoutInterpolation:", false, false},  // no track
      {"showGPXData:", false, false},     {"openGPXFile:", true, true},
      {"addOrEditGPSPosition:", true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(item(window, c.action)->isEnabled(), c.saved) << c.action;
  document->updateChangeCount(kODChangeDone);
  for (const Case& c : cases) EXPECT_EQ(item(window, c.action)->isEnabled(), c.edited) << c.action << " (edited)";
  // With no track open and unsaved changes the track's commands name both: a save alone
  // would leave them off.
  for (const char* action : {"applyGPXData:", "applyGPXDataWithoutInterpolation:"}) {
    const QString why = item(window, action)->statusTip();
    EXPECT_NE(why.indexOf(QStringLiteral("No GPS track is open")), -1) << action << " " << why.toStdString();
    EXPECT_NE(why.indexOf(QStringLiteral("save or revert")), -1) << action << " " << why.toStdString();
  }
}

// A file that a command changed is read again into its unchanged window; a window with
// unsaved changes keeps them.
TEST_F(ImageWindowGPSMenus, ChangedFileIsReadAgainUnlessTheImageHasChanges) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  const std::string file = document->fileURL();
  apptest::makePicture(file, 30, 12);
  noteMetadataFilesChanged({file});
  QApplication::processEvents();
  EXPECT_EQ(document->documentData()->imageWidth(), 30);
  EXPECT_FALSE(document->isDocumentEdited());

  document->updateChangeCount(kODChangeDone);
  apptest::makePicture(file, 40, 12);
  noteMetadataFilesChanged({file});
  QApplication::processEvents();
  EXPECT_EQ(document->documentData()->imageWidth(), 30);
  EXPECT_TRUE(document->isDocumentEdited());
}

}  // namespace
}  // namespace od
