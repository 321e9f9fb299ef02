/*
 * Drives the file-exists dialog without a user: a modal runner hands each test's lambda the
 * dialog, and the lambda types names and makes choices as the buttons would. What comes back is
 * the result code, and for a rename the typed name, which the tests compare with the literal codes
 * of fileExistsResultCode. The conflict is set up in a scratch folder, so whether a name is free
 * depends on the files created there. One test bypasses ask() and builds the dialog itself,
 * because ask() takes paths and that test needs an information object.
 */
#include "Controllers/Dialogs/SaveOptions/ODFileExistsWithPreviewDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <fstream>
#include <functional>

#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

class FileExistsDialogTest : public ::testing::Test {
 protected:
  // The folder holds two taken names, so a rename can be refused for a name other than the
  // proposed one, and new.txt, whose content gives no picture. The core is started before any
  // dialog is made.
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner->pressOk.reset();  // every choice ends the dialog itself
    ODWindowController::setModalRunner(runner);
    for (const char* name : {"photo.jpg", "photo copy.jpg", "new.txt"}) std::ofstream(folder.file(name)) << "x";
  }
  // The runner is static state of ODWindowController and would outlive the fixture, so it is taken
  // out again for the tests that follow.
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }
  // The action has to be in place before the static ask() starts, since control returns here only
  // after the dialog has ended.
  int ask(std::function<void(ODFileExistsWithPreviewDialog&)> act, bool allowDelete = true,
          std::string* typed = nullptr) {
    runner->action = std::move(act);
    return ODFileExistsWithPreviewDialog::ask(folder.file("photo.jpg"), folder.file("new.txt"), allowDelete, typed);
  }
  // Takes the first check box found in the window, so a second one added to the dialog would need
  // a lookup by name here.
  static void applyToAll(ODFileExistsWithPreviewDialog& d) {
    d.window()->findChild<QCheckBox*>()->setChecked(true);
  }

  test::ScratchFolder folder;
  std::shared_ptr<test::ActingModalRunner<ODFileExistsWithPreviewDialog>> runner =
      std::make_shared<test::ActingModalRunner<ODFileExistsWithPreviewDialog>>();
};

TEST_F(FileExistsDialogTest, RenameWaitsForAFreeNameAndTakesReturnThen) {
  std::string typed;
  EXPECT_EQ(ask(
                [](ODFileExistsWithPreviewDialog& d) {
                  EXPECT_FALSE(d.renameEnabled()) << "the proposed name is the taken one";
                  // fileExistsKeys gives Return to replace for a taken name only when
                  // replaceIsDefault is true, so this expectation depends on that preference being
                  // on after startup.
                  EXPECT_EQ(d.keys().returnKey, ODFileExistsButton::replace);
                  d.setCorrectedFileName("photo copy.jpg");
                  EXPECT_FALSE(d.renameEnabled());
                  d.choose(ODFileExistsChoice::rename);  // refused while the name is taken
                  d.setCorrectedFileName("../elsewhere.jpg");
                  EXPECT_FALSE(d.renameEnabled()) << "a name outside the folder";
                  d.setCorrectedFileName("holiday.jpg");
                  EXPECT_TRUE(d.renameEnabled());
                  EXPECT_EQ(d.keys().returnKey, ODFileExistsButton::rename);
                  // A file without a picture shows "-" for its pixels.
                  EXPECT_EQ(d.pixelsText(false).toStdString(), "-");
                  // Only this rename is accepted. Without "Apply to all" it gives 10, and the name
                  // reaches the caller through the typed pointer.
                  d.choose(ODFileExistsChoice::rename);
                },
                true, &typed),
            10);
  EXPECT_EQ(typed, "holiday.jpg");
}

/// A new file known only by its description (a camera's item): a 40 × 30 picture once
/// it has loaded, none before.
class CameraItemInformation : public ODFileItemInformation {
 public:
  CGPtr<CGImage> copyPreviewImageForSize(CGSize, bool, ODPreviewInformation* information) override {
    if (!loaded) return CGPtr<CGImage>();
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    // Zero bytes per row lets Core Graphics work out the row length. CGPtr holds the created
    // context, while the plain colour space reference is released by hand.
    CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, 40, 30, 8, 0, space, kCGImageAlphaNoneSkipFirst));
    CGColorSpaceRelease(space);
    // The reported dimensions differ from the 40 × 30 bitmap on purpose: the label must show 4000
    // × 3000, which proves that it prefers this entry to the preview's own size.
    if (information) (*information)[kODPreviewImagePropertyExifDimensionsKey] = PropertyValue(std::string("4000x3000"));
    return CGPtr<CGImage>(CGBitmapContextCreateImage(c.get()));
  }
  std::uint64_t fileSize() const override { return loaded ? 2048 : 0; }
  Date fileCreationDate() const override { return std::nullopt; }
  // Date(0) is the start of 2001, the same moment as the 978307200 seconds since 1970 that the
  // test below formats.
  Date fileModificationDate() const override { return loaded ? Date(0) : std::nullopt; }
  bool loaded = false;
};

// The new file's side comes from its information object, and again when the object
// says it has reloaded (other objects' reloads leave it alone).
TEST_F(FileExistsDialogTest, TheNewFilesSideFollowsItsInformation) {
  auto item = std::make_shared<CameraItemInformation>();
  CameraItemInformation other;
  runner->action = [&](ODFileExistsWithPreviewDialog& d) {
    const auto labels = [&] {
      std::vector<std::string> shown;
      for (QLabel* l : d.window()->findChildren<QLabel*>()) shown.push_back(l->text().toStdString());
      return shown;
    };
    // Compares whole label texts across the window, so it shows that a text is present but not on
    // which side.
    const auto has = [&](const std::string& text) {
      const auto shown = labels();
      return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    EXPECT_EQ(d.pixelsText(false).toStdString(), "-");
    item->loaded = true;
    // The item already counts as loaded here, so a dialog that reacted to any sender would show
    // the new pixels. The "-" that remains proves that the sender is compared.
    ODNotificationCenter::defaultCenter().postNotificationName("ODReplaceItemDidReloadNotification", &other);
    // Gives a delivery queued on the event loop its chance; otherwise "-" might only mean that
    // nothing had arrived yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(d.pixelsText(false).toStdString(), "-");
    ODNotificationCenter::defaultCenter().postNotificationName("ODReplaceItemDidReloadNotification", item.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(d.pixelsText(false).toStdString(), "4000 \u00D7 3000");
    EXPECT_TRUE(has(stringFromFileSize(2048, 1)));
    EXPECT_TRUE(has(shortDayString(dateFromSecondsSince1970(978307200))));
    d.choose(ODFileExistsChoice::keep);
  };
  auto dialog = ODFileExistsWithPreviewDialog::fileExistsWithPreviewDialog();
  dialog->setExistingFilePath(folder.file("photo.jpg"));
  dialog->setReplacingFileInfo(item);
  dialog->runModalForHostWindow(nullptr);
  EXPECT_EQ(dialog->resultCode(), 1);
  EXPECT_EQ(dialog->replacingFileInfo(), item);
}

// Each case opens a new dialog, so a box ticked in one case cannot carry over to the next.
// Automatic renaming has a single code, and cancel stays 2 even with the box ticked.
TEST_F(FileExistsDialogTest, ChoicesGiveTheirCodesWithAndWithoutApplyToAll) {
  struct Case {
    ODFileExistsChoice choice;
    bool all;
    int code;
  };
  for (const Case& c : {Case{ODFileExistsChoice::replace, false, 3}, Case{ODFileExistsChoice::replace, true, 4},
                        Case{ODFileExistsChoice::keep, true, 5}, Case{ODFileExistsChoice::deleteNew, true, 12},
                        Case{ODFileExistsChoice::autoRenameAll, false, 7}, Case{ODFileExistsChoice::cancel, true, 2}}) {
    EXPECT_EQ(ask([&](ODFileExistsWithPreviewDialog& d) {
                if (c.all) applyToAll(d);
                d.choose(c.choice);
              }),
              c.code);
  }
  EXPECT_EQ(ask(
                [](ODFileExistsWithPreviewDialog& d) {
                  applyToAll(d);
                  // The proposed name is the taken one, so a free name must be typed before the
                  // rename is accepted.
                  d.setCorrectedFileName("free.jpg");
                  d.choose(ODFileExistsChoice::rename);
                }),
            11);
  // The delete-new button says that it moves the new file, by name and folder, to the
  // Trash (not the existing one), and that Undo brings it back.
  EXPECT_EQ(ask([&](ODFileExistsWithPreviewDialog& d) {
              // Stays empty if no enabled button carries the delete-new text as its tooltip, and
              // the comparison then fails.
              std::string title;
              for (const QPushButton* b : d.window()->findChildren<QPushButton*>())
                if (b->isEnabled() && b->toolTip() == d.deleteNewText()) title = b->text().toStdString();
              EXPECT_EQ(title, "Move New to Trash");
              const std::string note =
                  d.window()->findChild<QLabel*>(QStringLiteral("fileExistsDeleteNewNote"))->text().toStdString();
              EXPECT_NE(note.find("\u201Cnew.txt\u201D from \u201C" + folder.path() + "\u201D to the Trash"),
                        std::string::npos)
                  << note;
              EXPECT_NE(note.find("Undo"), std::string::npos);
              d.choose(ODFileExistsChoice::deleteNew);
            }),
            6);
  // Camera transfers do not allow deleting the new file: the choice is refused.
  EXPECT_EQ(ask(
                [](ODFileExistsWithPreviewDialog& d) {
                  EXPECT_FALSE(d.deleteNewEnabled());
                  // The refused choice leaves resultCode_ at its initial 2, so the caller sees a
                  // cancelled operation and not a deletion.
                  d.choose(ODFileExistsChoice::deleteNew);
                },
                false),
            2);
}

}  // namespace
}  // namespace od
