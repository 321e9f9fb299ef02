// The image window's File Info and colour profile commands as the user reaches them: the
// real window's Image menu, the dialogs run offscreen with the user's part scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "Bridge/Undo/ODUndoManager.h"
#include "Controllers/App/ImageWindowTestSupport.h"
#include "Metadata/Dialogs/ODEditColorProfileDialog.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"

namespace od {
namespace {

using apptest::menuItem;

class ImageWindowMetadataCommands : public apptest::ScriptedImageWindowFixture {
 protected:
  /// The window each dialog ran for, noted by the user's part before the step.
  void script(std::function<void(ODWindowController&)> step) {
    runner->controllerScript = [this, step](ODWindowController& controller, QDialog&) {
      host = controller.hostWindow();
      step(controller);
    };
  }
  QWidget* host = nullptr;
};

// File Info: Cancel keeps the record and the document as they were; OK stores the typed
// fields in the image and marks the document changed.
TEST_F(ImageWindowMetadataCommands, FileInfoMarksTheDocumentChangedOnOK) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  auto typeCity = [](ODWindowController& c) {
    auto* dialog = dynamic_cast<ODEditFileInfoDialog*>(&c);
    ASSERT_NE(dialog, nullptr);
    dialog->state().setValue(ODFileInfoState::city, "Oslo");
  };
  script(typeCity);
  runner->cancels = true;
  trigger(window, "editFileInfo:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(host, window->window());
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_FALSE(document->documentData()->isLocationDataAvailable());

  runner->cancels = false;
  trigger(window, "editFileInfo:");
  EXPECT_EQ(runner->runs, 2);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->documentData()->isLocationDataAvailable());
}

// The colour profile: a profile chosen applies at once with the document's undo; Cancel
// puts it back and leaves the document unmarked, OK keeps it and marks it. "Change
// Colour Profile…" has no dialog yet and stays off.
TEST_F(ImageWindowMetadataCommands, ColourProfileDialogAppliesWithTheDocumentsUndo) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  std::string during;
  script([&during, this](ODWindowController& c) {
    auto* dialog = dynamic_cast<ODEditColorProfileDialog*>(&c);
    ASSERT_NE(dialog, nullptr);
    const auto& menu = dialog->state().colorProfileMenu();
    for (std::size_t i = 1; i < menu.size(); ++i)
      if (!menu[i].separator) {
        dialog->state().setColorProfile(int(i));
        break;
      }
    std::string name;
    during = document->documentData()->colorProfileURLWithName(&name);
  });
  std::string name;
  runner->cancels = true;
  trigger(window, "editColorProfile:");
  EXPECT_EQ(runner->runs, 1);
  EXPECT_EQ(host, window->window());
  ASSERT_FALSE(during.empty()) << "no colour profile to choose";
  EXPECT_EQ(document->documentData()->colorProfileURLWithName(&name), "");
  EXPECT_FALSE(document->isDocumentEdited());

  runner->cancels = false;
  trigger(window, "editColorProfile:");
  EXPECT_EQ(document->documentData()->colorProfileURLWithName(&name), during);
  EXPECT_TRUE(document->isDocumentEdited());
  ASSERT_TRUE(document->undoManager()->canUndo());
  document->undoManager()->undo();
  EXPECT_EQ(document->documentData()->colorProfileURLWithName(&name), "");
  EXPECT_FALSE(document->isDocumentEdited()) << "the undone choice leaves no change";

  QAction* change = menuItem(window->window()->menuBar(), "changeColorProfile:");
  ASSERT_NE(change, nullptr);
  EXPECT_FALSE(change->isEnabled());
}

// The commands on the picture's file turn grey once the picture is edited, each saying
// what would let it run (saving, a position, a track); saved again, they run.
TEST_F(ImageWindowMetadataCommands, FileCommandsSayWhyAnEditedPictureDisablesThem) {
  ODImageDocumentWindowController* window = launchWithPicture(20, 10);
  ASSERT_NE(window, nullptr);
  const char* const onTheFile[] = {"exifEditor:", "createKMLFile:", "createGPXFile:"};
  const char* const needMore[] = {"reverseGeotag:", "applyGPXData:", "applyGPXDataWithoutInterpolation:"};
  QMenuBar* bar = window->window()->menuBar();
  for (const char* action : onTheFile) {
    QAction* item = menuItem(bar, action);
    ASSERT_NE(item, nullptr) << action;
    EXPECT_TRUE(item->isEnabled()) << action;
    EXPECT_TRUE(item->statusTip().isEmpty()) << action;
  }
  document->updateChangeCount(kODChangeDone);
  for (const char* action : onTheFile) {
    QAction* item = menuItem(bar, action);
    EXPECT_FALSE(item->isEnabled()) << action;
    EXPECT_NE(item->statusTip().indexOf(QStringLiteral("unsaved changes")), -1) << action;
    EXPECT_EQ(item->toolTip(), item->statusTip()) << action;
  }
  // The position and the track each is what keeps the others grey, and they say so.
  for (const char* action : needMore) {
    QAction* item = menuItem(bar, action);
    ASSERT_NE(item, nullptr) << action;
    EXPECT_FALSE(item->isEnabled()) << action;
    EXPECT_FALSE(item->statusTip().isEmpty()) << action;
  }
}

}  // namespace
}  // namespace od
