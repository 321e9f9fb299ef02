/*
 * Drives the browser and slide show panes of the preferences window through their real controls,
 * then checks what ends up on screen, in the preferences file and in the shared objects behind
 * them. A typical test hands a script to run, which opens the dialog, picks a pane by its
 * container name, works its widgets and closes the dialog with OK or Cancel. Stored values are
 * checked after run returns, because an OK has to happen before they can be expected in the file.
 * An ASSERT inside a script leaves just that script, so the dialog still closes and the checks
 * after it still run.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Preferences/ODPreferencesBrowserPanes.h"
#include "Controllers/Preferences/ODPreferencesContainer.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/ODPreferencesTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/Drawn/ODPathPopUp.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace browser_panes {
namespace {

// Gives the first match among the widgets under the container view, or null, so the pane that owns
// the control must be selected first. Fields and pop-ups carry their title as accessible name,
// while check boxes and push buttons are matched by their own text.
template <typename W>
W* widgetCalled(ODPreferencesDialog& d, const QString& name) {
  for (W* w : d.containerView()->findChildren<W*>()) {
    if (w->accessibleName() == name) return w;
    // The text comparison is compiled for button types alone: QComboBox has no text(), and the
    // text of a QLineEdit is what was typed in it, not its title.
    if constexpr (std::is_base_of_v<QAbstractButton, W>)
      if (w->text() == name) return w;
  }
  return nullptr;
}

// Imitates a user who types a value and leaves the field. setText clears the modified flag and
// does not send editingFinished, so both are done by hand; without the signal the pane would never
// take the text over. A missing field fails the test and ends this helper, not its caller.
void enter(ODPreferencesDialog& d, const char* title, const QString& text) {
  QLineEdit* field = widgetCalled<QLineEdit>(d, title);
  ASSERT_NE(field, nullptr) << title;
  field->setText(text);
  field->setModified(true);
  emit field->editingFinished();
}

// A file that cannot be opened gives an empty vector, which storedValue then treats like any other
// data without a usable property list.
std::vector<std::uint8_t> bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the preferences file holds, read back from the disk.
PropertyValue storedValue(const std::string& key) {
  // Going through the file instead of the defaults object proves that a value was really written.
  // An unreadable file, a root that is no dictionary and an absent key all give an empty
  // PropertyValue, so a comparison with a real value fails instead of crashing.
  const auto plist = propertyListFromData(bytesOf(UserDefaults::standardUserDefaults().persistentDomainPath()));
  if (!plist || !plist->asDictionary()) return PropertyValue();
  const PropertyValue* v = plist->asDictionary()->objectForKey(key);
  return v ? *v : PropertyValue();
}

class BrowserPanesWindow : public test::PreferencesWindowTest {
 protected:
  // With ok true the dialog ends with OK and the result is true; with ok false it is cancelled and
  // the result is false. Tests check the result to be sure the dialog closed the way they meant.
  bool run(ODPreferencesDialog& dialog, bool ok, std::function<void(ODPreferencesDialog&)> script) {
    return runDialog(dialog, ok, std::move(script));
  }
};

// These names serve both to select a pane and to compare with its className(), so they must match
// the registered names letter for letter. A pane that is not listed here is not covered by the
// test below.
const char* const kPanes[] = {
    "ODPreferencesBrowserCacheContainer",         "ODPreferencesBrowserExtensionsContainer",
    "ODPreferencesBrowserThumbnailsContainer",    "ODPreferencesBrowserGeneralContainer",
    "ODPreferencesBrowserDisplayContainer",       "ODPreferencesBrowserMiscContainer",
    "ODPreferencesBrowserEditContainer",          "ODPreferencesBrowserPreviewContainer",
    "ODPreferencesBrowserMoveFoldersContainer",   "ODPreferencesBrowserLibrariesContainer",
    "ODPreferencesBrowserVerifyContainer",        "ODPreferencesSlideShowGeneralContainer",
    "ODPreferencesSlideShowGeneralMoreContainer", "ODPreferencesSlideShowTransitionsContainer",
    "ODPreferencesSlideShowMetadataContainer",    "ODPreferencesSlideShowMiscContainer",
    "ODPreferencesSlideShowExportToMovieContainer",
};

// Every pane is in the page tree, shows controls and is found by the window's search.
TEST_F(BrowserPanesWindow, EveryPaneOpensFromTheTreeAndTheSearch) {
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, false, [](ODPreferencesDialog& d) {
    for (const char* name : kPanes) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(d.selectItemForContainerName(name));
      ASSERT_NE(d.currentContainer(), nullptr);
      // Selecting by name is not enough: a tree entry wired to another container would still open
      // something, and this comparison catches it.
      EXPECT_EQ(d.currentContainer()->className(), name);
      EXPECT_FALSE(d.currentContainer()->view()->findChildren<QWidget*>().isEmpty());
    }
  }) == false);
  // The search is asked on the dialog after its run has ended. This title must lead to exactly one
  // pane, while a common one such as "Width:" may have several matches and needs just one.
  const std::vector<std::string> found = dialog.completionsForText("Only these extensions");
  ASSERT_EQ(found.size(), 1u);
  const std::vector<std::string> width = dialog.completionsForText("Width:");
  EXPECT_FALSE(width.empty());
  // The hidden library rows are not offered.
  EXPECT_TRUE(dialog.completionsForText("iPhoto").empty());
}

TEST_F(BrowserPanesWindow, TypedValuesAreClampedShownAndStoredOnOk) {
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, [](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesSlideShowExportToMovieContainer"));
    // 5000 is above the largest width, so the field must show 2000 as soon as it is left, and the
    // same 2000 must be in the file after OK.
    enter(d, "Width:", "5000");
    EXPECT_EQ(widgetCalled<QLineEdit>(d, "Width:")->text(), "2000");
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserGeneralContainer"));
    QComboBox* mode = widgetCalled<QComboBox>(d, "Thumbnails:");
    ASSERT_NE(mode, nullptr);
    // The first mode has no use for the threshold, so the field beside it goes grey; the second
    // mode brings it back. Both states are checked because the field could start out in either.
    mode->setCurrentIndex(0);
    EXPECT_FALSE(widgetCalled<QLineEdit>(d, "Fast thumbnails above:")->isEnabled());
    mode->setCurrentIndex(1);
    EXPECT_TRUE(widgetCalled<QLineEdit>(d, "Fast thumbnails above:")->isEnabled());
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserVerifyContainer"));
    // The typed text has a unit and more digits than the setting keeps: 2.34567 is rounded to
    // three decimals, which gives the 2.346 expected in the file.
    enter(d, "Shortest pause:", "2.34567s");
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesSlideShowGeneralMoreContainer"));
    // Turning full screen off must leave the dependent box unticked as well, not merely disabled.
    widgetCalled<QCheckBox>(d, "Full screen")->setChecked(false);
    EXPECT_FALSE(widgetCalled<QCheckBox>(d, "Darken the other screens")->isChecked());
  }));
  EXPECT_EQ(storedValue("ODSlideShowExportMovieSizeWidth"), PropertyValue(std::int64_t(2000)));
  ASSERT_TRUE(storedValue("ODBrowserVerifyMinDelay").asReal());
  EXPECT_NEAR(*storedValue("ODBrowserVerifyMinDelay").asReal(), 2.346, 1e-9);
  EXPECT_EQ(storedValue("ODSlideShowShowsInFullScreen"), PropertyValue(false));
}

// Choosing a custom-scale mode in the slide pop-up enables the custom scale and puts the
// caret there with its text selected; a scale typed below 0.1 is taken as 0.1, a large one
// as it is, and another mode disables the field again.
TEST_F(BrowserPanesWindow, ACustomScaleModeGoesOnToTheScaleField) {
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, [](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesSlideShowMiscContainer"));
    ASSERT_NE(dynamic_cast<ODSlideShowMiscPane*>(d.currentContainer()), nullptr);
    QComboBox* modes = widgetCalled<QComboBox>(d, "Slides:");
    QLineEdit* scale = widgetCalled<QLineEdit>(d, "Custom scale:");
    ASSERT_TRUE(modes && scale);
    // Modes 3 and 7 use a custom scale and 0 does not, so the field is switched on, off and on
    // again. The loop has to end on 7: the entries below need an enabled field, and 7 is the mode
    // expected in the file.
    for (int mode : {3, 0, 7}) {
      SCOPED_TRACE(mode);
      modes->setCurrentIndex(mode);
      // setCurrentIndex sends no activated signal, which Qt keeps for a choice made by the user,
      // so it is sent by hand to set off the move to the scale field.
      emit modes->activated(mode);
      const bool custom = mode != 0;
      EXPECT_EQ(scale->isEnabled(), custom);
      // The focus widget of the window is compared instead of hasFocus(), because it is also known
      // while the window is not the active one, as can happen in a test run.
      EXPECT_EQ(scale->window()->focusWidget() == scale, custom);
      if (custom) {
        EXPECT_EQ(scale->selectedText(), scale->text());
      }
    }
    enter(d, "Custom scale:", "0.05");
    EXPECT_EQ(scale->text(), "0.1 %");
    enter(d, "Custom scale:", "250");
  }));
  EXPECT_EQ(storedValue("ODSlideShowScreenMode"), PropertyValue(std::int64_t(7)));
  const PropertyValue stored = storedValue("ODSlideShowCustomScaleFactor");
  // A whole number such as 250 may come back from the file as a real or as an integer, so either
  // is accepted before the values are compared.
  ASSERT_TRUE(stored.asReal() || stored.asInteger()) << stored.description();
  EXPECT_DOUBLE_EQ(stored.asReal() ? *stored.asReal() : double(*stored.asInteger()), 250.0);
}

// "Clear" empties the thumbnail database at once: Cancel does not bring it back.
TEST_F(BrowserPanesWindow, ClearingTheCacheTakesEffectAtOnce) {
  ODDatabaseManager* database = ODDatabaseManager::sharedManager();
  if (!database) GTEST_SKIP() << "no thumbnail database here";
  QImage picture(32, 32, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(QColor(200, 40, 40));
  CGPtr<CGImage> cg(newCGImageFromQImage(picture));
  const ODDatabaseItem item{folders_->home() + "/cleared.jpg", 100, 7};
  database->addCachedImage(cg.get(), item, {32, 32}, 8, 0);
  database->saveChanges();
  // The lookup receives the address of this variable and may write to it, so it is set to 8 again
  // before the second lookup to make both ask for the same thing.
  std::uint32_t type = 8;
  // Makes sure the picture can be found before the clearing; otherwise the last check would pass
  // without proving anything. CGPtr takes over the copy and releases it.
  ASSERT_TRUE(CGPtr<CGImage>(database->copyCachedImageForItem(item, {32, 32}, &type, 0)));
  QString shownBefore, shownAfter;
  ODPreferencesDialog dialog;
  EXPECT_FALSE(run(dialog, false, [&](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserCacheContainer"));
    auto* pane = dynamic_cast<ODBrowserCachePane*>(d.currentContainer());
    ASSERT_NE(pane, nullptr);
    // The label is read within the script, while the pane is on show, and the texts are kept in
    // outer variables for the checks after the dialog has closed.
    shownBefore = pane->usedCacheSizeLabel()->text();
    QPushButton* clear = widgetCalled<QPushButton>(d, "Clear");
    ASSERT_NE(clear, nullptr);
    clear->click();
    shownAfter = pane->usedCacheSizeLabel()->text();
  }));
  EXPECT_FALSE(shownBefore.isEmpty());
  EXPECT_NE(shownBefore, shownAfter);  // the size read again
  type = 8;
  EXPECT_FALSE(CGPtr<CGImage>(database->copyCachedImageForItem(item, {32, 32}, &type, 0)));
}

TEST_F(BrowserPanesWindow, AnUnknownStoredChoiceShowsNoItemAndIsKept) {
  // 7 matches no item of the "Dates:" pop-up, so the pane has to show an empty choice, index -1,
  // and leave the number alone.
  UserDefaults::standardUserDefaults().setInteger(7, "ODBrowserDateFormat");
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, [](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserThumbnailsContainer"));
    QComboBox* dates = widgetCalled<QComboBox>(d, "Dates:");
    ASSERT_NE(dates, nullptr);
    EXPECT_EQ(dates->currentIndex(), -1);
    // Going to another pane takes the first one out of the window, the moment at which a settings
    // table pane writes its values. A pop-up that had quietly fallen back to an item would replace
    // the 7 here.
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserVerifyContainer"));
  }));
  EXPECT_EQ(storedValue("ODBrowserDateFormat"), PropertyValue(std::int64_t(7)));
  // The key is removed again so that the odd value does not reach tests that run later.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserDateFormat");
}

TEST_F(BrowserPanesWindow, PreviewTabsMoveSwitchOffAndAreStoredOnOk) {
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, [](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserPreviewContainer"));
    auto* pane = dynamic_cast<ODBrowserPreviewPane*>(d.currentContainer());
    ASSERT_NE(pane, nullptr);
    // Starting from the defaults fixes the tab order, which the row numbers below rely on.
    pane->restoreToDefaults();
    // Rows and tab IDs are different numbers: the tab dragged from row 4 to row 0 is "Map", whose
    // ID is 5, as the calls below and the stored order show.
    pane->dropTabs({4}, 0);
    EXPECT_EQ(pane->tabList()->item(0)->text(), "Map");
    EXPECT_TRUE(pane->tabList()->item(0)->isSelected());
    pane->setDefaultTabId(5);
    EXPECT_EQ(pane->defaultTabPopUp()->currentText(), "Map");
    // Unticking the first tab's "Use" makes the image the first tab again.
    pane->tabList()->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(pane->defaultTabId(), 0);
    EXPECT_EQ(pane->defaultTabPopUp()->currentText(), "Image");
    // Unticking "Map" has just moved the default to ID 0, so choosing 3 now shows that a later
    // choice holds and is the one stored.
    pane->setDefaultTabId(3);
  }));
  const PropertyValue order = storedValue("ODBrowserPreviewTabOrder");
  ASSERT_TRUE(order.asArray());
  // All seven tabs stay in the stored order. The one switched off keeps its first place with "Use"
  // set to false, so it can return to the same position.
  ASSERT_EQ(order.asArray()->size(), 7u);
  EXPECT_EQ(*order.asArray()->front().asDictionary()->objectForKey("ID"), PropertyValue(std::int64_t(5)));
  EXPECT_EQ(*order.asArray()->front().asDictionary()->objectForKey("Use"), PropertyValue(false));
  EXPECT_EQ(storedValue("ODBrowserPreviewDefaultTabId"), PropertyValue(std::int64_t(3)));
}

TEST_F(BrowserPanesWindow, MoveFolderSlotsAreThirtyRowsAndNoneRemovesOne) {
  const std::string home = folders_->home();
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, [&](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserMoveFoldersContainer"));
    auto* pane = dynamic_cast<ODBrowserMoveFoldersPane*>(d.currentContainer());
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->table()->rowCount(), 30);
    EXPECT_EQ(pane->table()->item(12, 0)->text(), "Meta+Ctrl+3");
    pane->setPath(12, home);
    // Row 12 gets a folder that exists and row 13 one that does not, so the warning icon is
    // checked both ways.
    pane->setPath(13, home + "/missing");
    EXPECT_FALSE(pane->table()->item(13, 0)->icon().isNull());  // marked: the folder is gone
    EXPECT_TRUE(pane->table()->item(12, 0)->icon().isNull());
    // Choose… opens in the Pictures folder for a slot without a folder, in the slot's
    // own folder otherwise.
    std::filesystem::create_directories(home + "/Pictures");
    for (const auto& [slot, expected] : {std::pair<int, std::string>{14, home + "/Pictures"}, {12, home}}) {
      auto* popUp = qobject_cast<ODPathPopUp*>(pane->table()->cellWidget(slot, 1));
      ASSERT_NE(popUp, nullptr);
      std::string startedIn;
      // Takes the place of showing the file panel: it notes the folder the panel would open in and
      // returns nothing, like a cancelled panel, so the slot keeps its path.
      popUp->popupCell()->runChooser = [&startedIn](QFileDialog* panel) -> std::optional<std::string> {
        startedIn = QFile::encodeName(panel->directory().absolutePath()).toStdString();
        return std::nullopt;
      };
      popUp->popupCell()->showChooseFolderDialog(nullptr);
      EXPECT_EQ(startedIn, expected) << slot;
    }
  }));
  EXPECT_EQ(ODFolderAccessController::sharedFolderAccessController().moveFolderPathAtIndex(12), home);
  // The same dialog is run a second time, so the pane must show the path stored by the first OK
  // before the slot is emptied.
  ASSERT_TRUE(run(dialog, true, [&](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesBrowserMoveFoldersContainer"));
    auto* pane = dynamic_cast<ODBrowserMoveFoldersPane*>(d.currentContainer());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->paths()[12], home);
    pane->setPath(12, std::string());  // "<None>"
  }));
  EXPECT_FALSE(ODFolderAccessController::sharedFolderAccessController().moveFolderPathAtIndex(12));
}

TEST_F(BrowserPanesWindow, TransitionsPreviewAndAnEmptySet) {
  ODPreferencesDialog dialog;
  ASSERT_TRUE(run(dialog, true, [](ODPreferencesDialog& d) {
    ASSERT_TRUE(d.selectItemForContainerName("ODPreferencesSlideShowTransitionsContainer"));
    auto* pane = dynamic_cast<ODSlideShowTransitionsPane*>(d.currentContainer());
    ASSERT_NE(pane, nullptr);
    pane->restoreToDefaults();
    EXPECT_EQ(pane->selectedIDs().size(), 22u);
    EXPECT_EQ(pane->table()->count(), 22);
    pane->table()->setCurrentRow(3);
    EXPECT_TRUE(pane->preview()->isPlaying());
    EXPECT_EQ(pane->preview()->transitionIndex(), 3);
    EXPECT_FALSE(pane->preview()->sourceSlide().isNull());
    // Index -1 stands for no transition and must stop the preview that selecting row 3 started.
    pane->refreshPreviewWithTransitionIndex(-1);
    EXPECT_FALSE(pane->preview()->isPlaying());
    pane->selectNone();
  }));
  // The selection is stored as a keyed archive of an index set. Choosing none must still store an
  // archive, one without ranges, so that it differs from a key that was never set.
  const PropertyValue stored = storedValue("ODSlideShowSelectedTransitions");
  ASSERT_TRUE(stored.asData());
  auto set = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedIndexSet>(*stored.asData());
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->ranges.empty());
  EXPECT_DOUBLE_EQ(UserDefaults::standardUserDefaults().doubleForKey("ODSlideShowTransitionSpeed"), 3.5);
}

TEST_F(BrowserPanesWindow, SlidesAreFittedNeverEnlargedOnBlack) {
  QImage small(40, 20, QImage::Format_RGBA8888);
  small.fill(Qt::white);
  const QImage slide = ODTransitionPreview::slideImage(small, QSize(100, 80));
  ASSERT_EQ(slide.size(), QSize(100, 80));
  // The 40 by 20 image keeps its size and is centred in 100 by 80, so it covers columns 30 to 69
  // and rows 30 to 49. Column 20 and row 20 therefore lie on the black border.
  EXPECT_EQ(slide.pixelColor(50, 40), QColor(Qt::white));  // the centre: the image at its size
  EXPECT_EQ(slide.pixelColor(20, 40), QColor(Qt::black));  // left of the 40 pixels: black
  EXPECT_EQ(slide.pixelColor(50, 20), QColor(Qt::black));
  QImage wide(400, 100, QImage::Format_RGBA8888);
  wide.fill(Qt::white);
  // 400 by 100 is scaled by 0.25 to 100 by 25, the largest size that fits. It fills the width, so
  // column 2 is white, and leaves about 27 black rows above it, so row 5 is black.
  const QImage fitted = ODTransitionPreview::slideImage(wide, QSize(100, 80));
  EXPECT_EQ(fitted.pixelColor(2, 40), QColor(Qt::white));     // full width
  EXPECT_EQ(fitted.pixelColor(50, 5), QColor(Qt::black));     // 25 rows high, centred
  // A target without width cannot hold a slide, so the result is a null image instead of a failed
  // scaling.
  EXPECT_TRUE(ODTransitionPreview::slideImage(wide, QSize(0, 80)).isNull());
}

}  // namespace
}  // namespace browser_panes
}  // namespace od
