/*
 * Drives the save option dialogs without a person at the screen and checks what they show and
 * store. A scripted modal runner stands in for the event loop: the dispatcher or a dialog starts a
 * modal run, the runner applies the test's action to the dialog's state or widgets, then presses
 * OK or Cancel. Most tests read the outcome from an in-memory dictionary that the dialogs use as
 * storage; others look at a document, the shared user defaults, the parameter record, a password
 * store or a real preferences file. The modal runner is global, so the fixture installs it before
 * a test and takes it away afterwards.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <map>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QDialog>
#include <QRadioButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Backend/Formats/PDF/PDFWriter.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBMPDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBPGDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialogsHelper.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsExternalDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODJPEGLosslessDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODMovieSettingsDialogs.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGIFDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPDBDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPICTDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsRAWDialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsTGADialog.h"
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsTIFFDialog.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/ODKeychain.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Helper = ODSaveOptionsDialogsHelper;

/// Plays the user: at the dialog's showing runs the action on it, then presses OK or
/// Cancel. Records what the dialog showed.
struct ScriptedRunner : ODModalRunner {
  // May stay empty; the dialog then gets the button press alone. It is kept between runs, so a
  // test that calls the dispatcher twice without setting it again plays the same action twice.
  std::function<void(ODWindowController&)> action;
  // Read after the action has run, so an action can still decide which button ends its own dialog.
  bool pressOk = true;
  int runs = 0;
  // Holds the code given to stopModalWithCode by the latest click. It is not reset at the start of
  // a run, so a click that failed to end the modal run would hand back the previous run's code.
  long code = 0;
  // Replaces the blocking event loop by a plain call: the action, then the click, then the code
  // that the click left through stopModalWithCode. Since nothing here waits, a dialog opened from
  // inside the action simply runs as a nested call of this method on the same runner, sharing its
  // fields.
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    ++runs;
    if (action) action(controller);
    pressOk ? controller.okClick() : controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

// Gives a test an empty option dictionary, the registered defaults beside it as a source of
// values, and a runner that the dialogs reach through the global hook. Keys are absent from the
// options until a test or a dialog puts them in, which lets a test count exactly what OK writes.
class SaveOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because Qt needs its application object before a widget can be created.
    ensureTestApplication();
    test::startCoreAsInstalled();
    runner = std::make_shared<ScriptedRunner>();
    ODWindowController::setModalRunner(runner);
    // The options as a fresh installation registers them, in a store of the test's own.
    registered = ODUserDefaults::defaultsToRegister();
    // Starts empty and is kept apart from the registered defaults, so a dialog opened on it also
    // shows how missing keys are handled.
    options = ODOrderedDictionary::dictionary();
    // The storage works on this same dictionary, so what a dialog writes can be read straight from
    // the options after the run.
    storage = dictionaryOptionsStorage(options);
  }
  // The runner's action often captures a test's local variables by reference; dropping the global
  // runner keeps a later dialog from calling into a finished test.
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }

  /// The registered value of key unless the options hold one.
  void registerIntoStorage(const std::string& key) { options->setObject(*registered->objectForKey(key), key); }

  // Runs a format's dialog through the dispatcher with no parent window, no document and no
  // selection, and returns the dispatcher's answer. It overwrites the runner's button and action
  // but not its run counter. Tests that need a document or a selection call the dispatcher
  // themselves.
  bool run(int format, bool ok, std::function<void(ODSaveOptionsDialog&)> action = {}, bool global = false) {
    runner->pressOk = ok;
    runner->action = [action](ODWindowController& c) {
      // The cast to a reference throws std::bad_cast if the dispatcher opened a controller that is
      // not a save options dialog, so a wrong dialog fails the test.
      if (action) action(dynamic_cast<ODSaveOptionsDialog&>(c));
    };
    return Helper::runOptionDialogIfNeedForWindow(nullptr, nullptr, format, global, false, storage);
  }

  std::shared_ptr<ScriptedRunner> runner;
  std::shared_ptr<ODOrderedDictionary> registered, options;
  ODSaveOptionsStorage storage;
};

TEST(SaveOptionsDispatcher, AnswersTheFormatMenusQuestions) {
  // Unknown indices such as -1 are answered like a format without a dialog, not treated as an
  // error.
  for (int f : {0, 93, -1, 2, 40, 8}) EXPECT_FALSE(Helper::hasOptionDialogForSaveFormat(f)) << f;
  for (int f : {92, 3, 4, 46, 51}) EXPECT_TRUE(Helper::hasOptionDialogForSaveFormat(f)) << f;
  for (int f : {1, 8, 15, 17, 18, 44, 91}) EXPECT_FALSE(Helper::hasSplitForSaveFormat(f)) << f;
  // Being splittable is the default answer: even 500 and -7 get yes, so a format that cannot be
  // split has to be ruled out explicitly. Split and dialog are independent as well: format 2 can
  // be split but has no dialog, and 8 has neither.
  for (int f : {0, 2, 19, 43, 45, 90, 92, 500, -7}) EXPECT_TRUE(Helper::hasSplitForSaveFormat(f)) << f;
  // Format 15 offers its options in convert-and-modify, while the plain question says no. The
  // dispatcher still opens a dialog when run with 15, as the movie test shows, so the plain answer
  // does not tell whether a run would show something.
  EXPECT_TRUE(Helper::hasOptionDialogForSaveFormatInConvertAndModify(15));
  EXPECT_FALSE(Helper::hasOptionDialogForSaveFormat(15));
  EXPECT_FALSE(Helper::hasOptionDialogForSaveFormatInConvertAndModify(17));
}

TEST(SaveOptionsDispatcher, AddsOnlyTheMissingOptionsOfAFormat) {
  ODDictionaryUserDefaults from(ODUserDefaults::defaultsToRegister());
  ODOrderedDictionary preset;
  // One option is already in the preset before the rest are added; it must count towards the nine
  // GIF keys and keep its 0.
  preset.setObject(PropertyValue(0), "ODSaveGIFVersion");
  Helper::addDefaultsToOptions(&preset, 4, from);
  EXPECT_EQ(preset.count(), 9u);
  EXPECT_EQ(*preset.objectForKey("ODSaveGIFVersion"), PropertyValue(0));
  EXPECT_EQ(*preset.objectForKey("ODSaveOptionGIFCenter"), PropertyValue(1));

  ODOrderedDictionary none;
  Helper::addDefaultsToOptions(&none, 2, from);
  // Format 2 has no option keys, so the dictionary stays empty and can serve again for the PNG
  // count below.
  EXPECT_EQ(none.count(), 0u);
  // The PNG key set leaves the lossy switch out; BMP carries only two of its three.
  Helper::addDefaultsToOptions(&none, 26, from);
  EXPECT_EQ(none.count(), 4u);
  EXPECT_FALSE(none.objectForKey("ODSavePNGLossyCompression"));
  EXPECT_EQ(Helper::optionKeysForSaveFormat(9).size(), 2u);
  // A null preset has to be accepted; the check is simply that the call returns.
  Helper::addDefaultsToOptions(nullptr, 4, from);

  ODOrderedDictionary initial;
  Helper::setInitialDefaultsToOptions(initial, 3);
  // The nineteen initial TIFF options match in number the key set that a TIFF preset carries. No
  // store is passed here, because the initial defaults are values of their own rather than copies
  // of current settings.
  EXPECT_EQ(initial.count(), 19u);
  EXPECT_EQ(*initial.objectForKey("ODSaveTIFFCompression"), PropertyValue(1));
  ODOrderedDictionary nothing;
  // Format 10 does have a dialog and an option key, yet a new preset gets no initial value for it,
  // so an empty result is the expected answer.
  Helper::setInitialDefaultsToOptions(nothing, 10);
  EXPECT_EQ(nothing.count(), 0u);
}

// Laying a preset's options over the global ones and undoing it leaves the global
// options as they were: the keys the overlay added go again.
TEST(SaveOptionsDispatcher, OverlayIsUndoneExactly) {
  ODOrderedDictionary preset;
  preset.setObject(PropertyValue(1), "A");
  preset.setObject(PropertyValue(2), "B");
  ODDictionaryUserDefaults target;
  // The target knows A but not B, which covers both kinds of overlaid key: A goes from 5 to 1 and
  // has to be restored, B appears with 2 and has to be removed.
  target.setInteger(5, "A");
  ODOptionsBackup backup;
  Helper::setupGlobalOptions(&preset, target, &backup);
  EXPECT_EQ(target.integerForKey("A"), 1);
  EXPECT_EQ(target.integerForKey("B"), 2);
  // B must not show up among the backed-up values. It had none, and a placeholder there would make
  // the undo leave a key behind that did not exist before.
  EXPECT_EQ(backup.values.count(), 1u);
  EXPECT_EQ(*backup.values.objectForKey("A"), PropertyValue(5));
  EXPECT_EQ(backup.addedKeys, std::set<std::string>{"B"});

  // The backed-up values laid back as plain options restore only what changed ...
  ODDictionaryUserDefaults plain;
  plain.setInteger(1, "A");
  plain.setInteger(2, "B");
  // Without a backup the overlay just writes. A is put back from 1 to 5, while B keeps its 2,
  // because the values alone do not say that B was added.
  Helper::setupGlobalOptions(&backup.values, plain, nullptr);
  EXPECT_EQ(plain.integerForKey("A"), 5);
  EXPECT_EQ(plain.integerForKey("B"), 2);
  // ... undoing the overlay also takes the added key away.
  Helper::undoOptions(backup, target);
  EXPECT_EQ(target.integerForKey("A"), 5);
  // This store answers a missing key with a null value, unlike the ordered dictionary, whose
  // lookup returns a null pointer.
  EXPECT_TRUE(target.objectForKey("B").isNull());
  // Null options are accepted even when a backup is passed, so a preset without options needs no
  // special case at the caller.
  Helper::setupGlobalOptions(nullptr, target, &backup);
}

// These formats store a choice counted from 1, while the dialog works with the entries of a list.
// Each case is opened twice on the same stored value, first cancelled and then confirmed, so the
// second run also depends on Cancel having left the storage alone.
TEST_F(SaveOptionsTest, TwoChoiceDialogsShowAndStoreWithTheirOffsets) {
  struct Case {
    int format;
    const char* key;
    std::optional<int> stored;
    const char* shown;
    const char* choose;  // null: OK without a change
    int afterOk;
  };
  // Values outside the two choices are pulled to the nearest one: 7 shows the second entry, X11,
  // and is written back as 2; -3 shows the first entry and is written as 1. A missing key also
  // shows the first entry and is stored as 1 on OK, even though nothing was chosen.
  const Case cases[] = {
      {10, "ODSaveOptionProcessTGA", 2, "RLE", "None", 1},
      {52, "ODSaveOptionBLDCompression", std::nullopt, "None", nullptr, 1},
      {30, "ODSaveOptionWMFCompression", 1, "RLE4/RLE8", nullptr, 1},
      {32, "ODSaveOptionXBMVersion", 7, "X11", nullptr, 2},
      {65, "ODSaveOptionYUVFormat", 0, "NTSC", "PAL", 2},
      {46, "ODSaveOptionKCFGenerate", -3, "Do not create", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Clears what the previous case wrote, so that a case with no stored value really starts
    // without its key.
    options->removeAllObjects();
    if (c.stored) options->setObject(PropertyValue(*c.stored), c.key);
    QString shown;
    // The choice is changed here too, so an edit that leaked into the storage despite Cancel would
    // be caught.
    EXPECT_FALSE(run(c.format, false, [&](ODSaveOptionsDialog& d) {
      shown = d.shownChoice("options");
      if (c.choose) d.chooseChoice("options", c.choose);
    }));
    EXPECT_EQ(shown.toStdString(), c.shown);
    // The word none stands for an absent key: a cancelled dialog must not create the key with a
    // default either.
    EXPECT_EQ(options->objectForKey(c.key) ? options->objectForKey(c.key)->description() : std::string("none"),
              c.stored ? std::to_string(*c.stored) : std::string("none"));
    EXPECT_TRUE(run(c.format, true, [&](ODSaveOptionsDialog& d) {
      if (c.choose) d.chooseChoice("options", c.choose);
    }));
    EXPECT_EQ(options->objectForKey(c.key)->description(), std::to_string(c.afterOk));
    EXPECT_EQ(Helper::optionKeysForSaveFormat(c.format), std::set<std::string>{c.key});
  }
}

// Here the dialog's own number is compared with the stored one. OK is pressed without an edit, so
// a difference between stored and written comes from the clamping or the offset alone.
TEST_F(SaveOptionsTest, SmallDialogsClampAndOffsetTheirValues) {
  struct Case {
    int format;
    const char* property;
    const char* key;
    int stored;
    int shown;
    int afterOk;
  };
  // The rules differ by format. For DDS 9 is clamped to 3 and stays 3 on OK. SGI shows one less
  // than it stores, so 4 appears as 3 and goes back as 4. PGM has the same offset without a lower
  // bound: 0 appears as -1 and returns as 0. The ElectricImage kind of 17 passes through
  // untouched.
  const Case cases[] = {
      {77, "options", "ODSaveOptionDDSFormat", 9, 3, 3},
      {14, "compression", "ODSaveOptionEPSFProcess", -1, 0, 0},
      {22, "compression", "ODSaveOptionSGICompression", 4, 3, 4},
      {19, "format", "ODSaveOptionPGMType", 0, -1, 0},
      {75, "variant", "ODSaveOptionRSBKind", 12, 3, 3},
      {72, "kind", "ODSaveOptionSVGKind", 2, 2, 2},
      {56, "options", "ODSaveOptionElectricImageKind", 17, 17, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    options->removeAllObjects();
    options->setObject(PropertyValue(c.stored), c.key);
    // No case expects 99, so an action that did not run would show up as a mismatch.
    std::int64_t shown = 99;
    EXPECT_TRUE(run(c.format, true, [&](ODSaveOptionsDialog& d) { shown = d.state().integer(c.property); }));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(*options->objectForKey(c.key), PropertyValue(c.afterOk));
  }
}

TEST_F(SaveOptionsTest, GIFDelayIsShownInSecondsAndStoredInWholeMilliseconds) {
  options->setObject(PropertyValue(1500), "ODSaveOptionGIFDelay");
  double shown = 0;
  struct Entry {
    double seconds;
    int stored;
  };
  // 0.0004 s is 0.4 ms and becomes 0; 2.0005 s is 2000.5 ms and becomes 2001; 0.0015 s is 1.5 ms
  // and becomes 2. Each run starts from the delay written by the one before.
  for (const Entry& e : {Entry{0.0004, 0}, Entry{2.0005, 2001}, Entry{1.5, 1500}, Entry{0.0015, 2}}) {
    EXPECT_TRUE(run(4, true, [&](ODSaveOptionsDialog& d) {
      shown = d.state().seconds("delayGIF");
      d.state().setSeconds("delayGIF", e.seconds);
    }));
    EXPECT_EQ(*options->objectForKey("ODSaveOptionGIFDelay"), PropertyValue(e.stored)) << e.seconds;
  }
  // The last entry above left 2 ms in the storage, so the delay is set anew before checking how it
  // is shown.
  options->setObject(PropertyValue(1500), "ODSaveOptionGIFDelay");
  run(4, false, [&](ODSaveOptionsDialog& d) { shown = d.state().seconds("delayGIF"); });
  // An exact comparison is fine for this value, since 1.5 has an exact binary form.
  EXPECT_EQ(shown, 1.5);
  EXPECT_EQ(millisecondsOfSeconds(2.0005), 2001);
  // Halves are rounded away from zero, so -2.5 ms becomes -3, not -2. Together with 2000.5 going
  // to 2001 this rules out rounding halves to the even neighbour.
  EXPECT_EQ(millisecondsOfSeconds(-0.0025), -3);
}

TEST_F(SaveOptionsTest, GIFEnablesFollowVersionFilmAndTransparency) {
  // The dialog is built directly rather than through the dispatcher, because the test watches its
  // widgets across several state changes instead of one modal run.
  auto gif = ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(storage, true, true);
  ASSERT_TRUE(gif->window());
  // No modal run takes place here, so the dialog has to be prepared by hand before its widgets are
  // examined.
  gif->prepareToShow();
  auto& s = gif->state();
  // Setting a state value has to update the dependent widgets at once. Row order is off for
  // version 2 and on for version 1.
  s.setInteger("version", 2);
  EXPECT_FALSE(gif->rowOrderEnabled());
  EXPECT_FALSE(gif->widgetForProperty("rowOrder")->isEnabled());
  s.setInteger("version", 1);
  EXPECT_TRUE(gif->widgetForProperty("rowOrder")->isEnabled());
  EXPECT_FALSE(gif->widgetForProperty("delayGIF")->isEnabled());
  // The delay belongs to films, so its field opens up with this switch. The transparent index
  // stays closed, as it depends on its own switch.
  s.setInteger("createGIFFilm", 1);
  EXPECT_TRUE(gif->enableDelayStepper());
  EXPECT_TRUE(gif->widgetForProperty("delayGIF")->isEnabled());
  EXPECT_FALSE(gif->widgetForProperty("transparentIndexGIF")->isEnabled());
  s.setInteger("transparentGIF", 1);
  EXPECT_TRUE(gif->widgetForProperty("transparentIndexGIF")->isEnabled());

  auto jif = ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(storage, false, false);
  ASSERT_TRUE(jif->window());
  jif->prepareToShow();
  EXPECT_EQ(jif->window()->windowTitle(), "JIF");
  // The JIF variant has no version to choose, so the field is disabled whatever the state holds.
  EXPECT_FALSE(jif->enableVersionOptimize());
  EXPECT_FALSE(jif->widgetForProperty("version")->isEnabled());
}

// The Palm database's options: the image viewer's compression only for that variant, the
// photo application's creator only for the photo database.
TEST_F(SaveOptionsTest, PDBOptionsFollowTheVariant) {
  auto pdb = ODSaveOptionsPDBDialog::saveOptionsPDBDialogWithStorage(storage);
  ASSERT_TRUE(pdb->window());
  pdb->prepareToShow();
  auto& s = pdb->state();
  // The two fields exclude each other: variant 0 opens the compression and closes the creator,
  // variant 1 does the reverse.
  s.setInteger("variant", 0);
  EXPECT_TRUE(pdb->widgetForProperty("fireViewerCompression")->isEnabled());
  EXPECT_FALSE(pdb->widgetForProperty("usePalmCreator")->isEnabled());
  s.setInteger("variant", 1);
  EXPECT_FALSE(pdb->widgetForProperty("fireViewerCompression")->isEnabled());
  EXPECT_TRUE(pdb->widgetForProperty("usePalmCreator")->isEnabled());
  // A preset carries the three keys together, whichever variant is selected, so switching the
  // variant later finds the other setting present.
  EXPECT_EQ(ODSaveOptionsPDBDialog::saveFormatOptionsKeys(),
            (std::set<std::string>{"ODSaveOptionPalmVariant", "ODSaveOptionFireViewerCompression",
                                   "ODSaveOptionUsePalmCreator"}));
}

// For one document's save the window is 295 points narrower, hiding the film area; for
// the global options the buttons sit 295 points further right.
TEST_F(SaveOptionsTest, GIFFilmAreaShowsOnlyForGlobalOptions) {
  auto global = ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(storage, true, true);
  auto single = ODSaveOptionsGIFDialog::saveOptionsGIFDialogWithStorage(storage, false, true);
  for (auto* d : {global.get(), single.get()}) {
    ASSERT_TRUE(d->window());
    d->prepareToShow();
    // Both windows are really shown, and the pending events processed, because Qt settles sizes
    // and positions of a layout only then.
    d->window()->show();
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(global->filmArea()->isVisibleTo(global->window()));
  EXPECT_FALSE(single->filmArea()->isVisibleTo(single->window()));
  EXPECT_EQ(global->window()->width() - single->window()->width(), ODSaveOptionsGIFDialog::kFilmAreaWidth);
  // The button may sit inside nested widgets, so its position is mapped to the window before the
  // two dialogs are compared.
  const auto okX = [](ODSaveOptionsGIFDialog& d) { return d.okButton()->mapTo(d.window(), QPoint(0, 0)).x(); };
  EXPECT_EQ(okX(*global) - okX(*single), ODSaveOptionsGIFDialog::kFilmAreaWidth);
  global->window()->hide();
  single->window()->hide();
}

TEST_F(SaveOptionsTest, TIFFShowsTheMultipageGroupOnlyForGlobalOptions) {
  for (bool global : {false, true}) {
    auto d = ODSaveOptionsTIFFDialog::saveOptionsTIFFDialogWithStorage(storage, global);
    ASSERT_TRUE(d->window());
    d->prepareToShow();
    EXPECT_EQ(d->hideFileKindGroup(), !global);
    // isVisibleTo tells whether the group would appear if the window were shown, so the check
    // works without showing it.
    EXPECT_EQ(d->fileKindGroup()->isVisibleTo(d->window()), global);
  }
  options->setObject(PropertyValue(2), "ODSaveTIFFCompression");
  EXPECT_TRUE(run(3, true));
  EXPECT_EQ(*options->objectForKey("ODSaveTIFFCompression"), PropertyValue(2));
  // Only the compression was in the storage beforehand; OK writes the complete set of options,
  // including those the user did not touch.
  EXPECT_EQ(options->count(), 19u);
  EXPECT_EQ(ODSaveOptionsTIFFDialog::saveFormatOptionsKeys().size(), 19u);
}

// The writer keeps a TIFF page's own compression under the untouched "None"; a
// compression the user picks (None too) is marked as chosen, and stays so.
TEST_F(SaveOptionsTest, TIFFMarksACompressionTheUserPicksAsChosen) {
  // Starts from a compression other than None, so that picking None below is a real change.
  options->setObject(PropertyValue(3), "ODSaveTIFFCompression");
  // Looks the marker up afresh at each call and yields null while the key is absent. Absence is
  // the state that means not chosen, so the tests check for the key itself and not for a false
  // value.
  const auto chosen = [this] { return options->objectForKey(kTIFFCompressionChosenKey); };
  EXPECT_TRUE(run(3, true));
  EXPECT_FALSE(chosen()) << "OK without touching the compression";
  EXPECT_FALSE(run(3, false, [](ODSaveOptionsDialog& d) { EXPECT_TRUE(d.chooseChoice("compression", "None")); }));
  EXPECT_FALSE(chosen()) << "Cancel";
  EXPECT_TRUE(run(3, true, [](ODSaveOptionsDialog& d) { EXPECT_TRUE(d.chooseChoice("compression", "None")); }));
  // None is the first entry and is stored as 1.
  EXPECT_EQ(*options->objectForKey("ODSaveTIFFCompression"), PropertyValue(1));
  ASSERT_TRUE(chosen());
  EXPECT_EQ(*chosen(), PropertyValue(true));
  // An untouched OK must not clear the marker, or a compression picked earlier would lose its
  // meaning the next time the dialog is confirmed.
  EXPECT_TRUE(run(3, true));
  ASSERT_TRUE(chosen());
  EXPECT_EQ(*chosen(), PropertyValue(true));
}

TEST_F(SaveOptionsTest, MovedValuesReachTheStorageOnlyOnOK) {
  for (const char* key :
       {"ODSavePNGInterlaced", "ODSavePNGFilter", "ODSavePNGXMP", "ODSavePNGICC", "ODSavePNGLossyCompression"})
    registerIntoStorage(key);
  // The whole dictionary is compared as text, so a Cancel that added, dropped or altered an option
  // would be noticed.
  const auto before = options->description();
  EXPECT_FALSE(run(26, false, [](ODSaveOptionsDialog& d) { d.state().setInteger("interlaced", 1); }));
  EXPECT_EQ(options->description(), before);
  // With an empty storage the count below proves that OK writes the five options itself, among
  // them the lossy switch that presets leave out.
  options->removeAllObjects();
  EXPECT_TRUE(run(26, true, [](ODSaveOptionsDialog& d) { d.state().setInteger("interlaced", 1); }));
  EXPECT_EQ(options->count(), 5u);
  EXPECT_EQ(*options->objectForKey("ODSavePNGInterlaced"), PropertyValue(1));
  // The kind matters as well as the value: this switch has to be stored as a boolean, not as the
  // integer 1.
  EXPECT_EQ(options->objectForKey("ODSavePNGXMP")->kind(), PropertyValue::Kind::boolean);

  EXPECT_TRUE(run(12, true, [](ODSaveOptionsDialog& d) { d.state().setBoolean("storeLayers", true); }));
  EXPECT_EQ(*options->objectForKey("ODSavePSDStoreLayers"), PropertyValue(true));
  EXPECT_EQ(options->objectForKey("ODSavePSDCompression")->kind(), PropertyValue::Kind::integer);
  // BMP writes all three of its options, though only two travel with presets.
  options->removeAllObjects();
  EXPECT_TRUE(run(9, true));
  EXPECT_EQ(options->count(), 3u);
  // A format without a dialog runs nothing and lets the save go on.
  runner->runs = 0;
  // Cancel is scripted, so the yes can only come from no dialog having been run.
  EXPECT_TRUE(run(2, false));
  EXPECT_TRUE(run(93, false));
  EXPECT_EQ(runner->runs, 0);
}

TEST_F(SaveOptionsTest, OperatorLogoCodesBelongToTheDocumentUnlessGlobal) {
  auto document = ODImageDocumentDataBridge::create();
  document->setCountryIDMCCDoc(228);
  document->setNetworkIDMNCDoc(3);
  // These values differ from the document's 228 and 3, so what the dialog shows reveals which of
  // the two sources it read.
  options->setObject(PropertyValue(262), "ODSaveOptionNetworkIDMNC");
  options->setObject(PropertyValue(1), "ODSaveOptionCountryIDMCC");
  std::int64_t shownCountry = 0;
  // Set on the runner directly, since the fixture's run passes no document. It serves both runs
  // below: it notes the country shown and changes the network to 44.
  runner->action = [&](ODWindowController& c) {
    auto& d = dynamic_cast<ODSaveOptionsDialog&>(c);
    shownCountry = d.state().integer("countryID");
    d.state().setInteger("networkID", 44);
  };
  runner->pressOk = true;
  // For a single document the codes come from the document and go back to it: 228 is shown, 44
  // lands in the document, and the stored 262 stays.
  EXPECT_TRUE(Helper::runOptionDialogIfNeedForWindow(nullptr, document, 50, false, false, storage));
  EXPECT_EQ(shownCountry, 228);
  EXPECT_EQ(document->networkIDMNCDoc(), 44);
  EXPECT_EQ(*options->objectForKey("ODSaveOptionNetworkIDMNC"), PropertyValue(262));
  // With the global switch the same dialog reads and writes the options even though a document is
  // passed: 1 is shown and 44 replaces 262.
  EXPECT_TRUE(Helper::runOptionDialogIfNeedForWindow(nullptr, document, 50, true, false, storage));
  EXPECT_EQ(shownCountry, 1);
  EXPECT_EQ(*options->objectForKey("ODSaveOptionNetworkIDMNC"), PropertyValue(44));
  EXPECT_EQ(document->networkIDMNCDoc(), 44);
  // The network code was put in first, yet the country code is the key at index 0 once the dialog
  // has written.
  EXPECT_EQ(options->keyAtIndex(0) ? *options->keyAtIndex(0) : std::string(), "ODSaveOptionCountryIDMCC");
}

// This dialog works on the shared user defaults, not on the fixture's storage, and its setters
// write immediately. Cancel therefore does not take its switches back.
TEST_F(SaveOptionsTest, FurtherOptionsWriteAtOnceAndGiveBackTheSelectionModeOnOK) {
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_TRUE(bridge);
  auto dialog = ODSaveOptionsExternalDialog::saveOptionsExternalDialog();
  // A stored split of 1 is invalid without a document that can be split; asking the dialog is
  // enough to bring the stored value back to 0.
  bridge->setValueForKey(PropertyValue(1), "split");
  EXPECT_FALSE(dialog->splitAvailable());
  EXPECT_FALSE(dialog->split());
  EXPECT_EQ(bridge->integerForKey("split"), 0);

  auto film = ODImageDocumentDataBridge::create();
  // Marks the document as a GIF film, for which splitting is not offered either.
  film->docData()->bildPtr()->FilmTyp = FOUR_CHAR_CODE("GIFf");
  dialog->setDocumentData(film);
  bridge->setValueForKey(PropertyValue(1), "split");
  EXPECT_FALSE(dialog->splitAvailable());
  dialog->setSelectionMode(0);
  // Starts as true so that the check after the run proves the action asked the dialog and got no.
  bool splitShown = true;
  runner->pressOk = false;
  runner->action = [&](ODWindowController&) {
    splitShown = dialog->split();
    dialog->setSaveAllPages(!dialog->saveAllPages());
  };
  // Read before the run, because the action flips this setting and the expected result is its
  // opposite, whatever the user defaults held.
  const bool allPages = bridge->integerForKey("saveAllPages") != 0;
  EXPECT_FALSE(dialog->runModalForHostWindow(nullptr));
  EXPECT_FALSE(splitShown);
  EXPECT_EQ(bridge->integerForKey("split"), 0);
  // The flip survives although the dialog was cancelled.
  EXPECT_EQ(bridge->integerForKey("saveAllPages") != 0, !allPages);
  EXPECT_FALSE(dialog->canSaveSelection());

  auto plain = ODImageDocumentDataBridge::create();
  dialog->setDocumentData(plain);
  EXPECT_TRUE(dialog->splitAvailable());
  dialog->setSelectionMode(1);
  EXPECT_TRUE(dialog->canSaveSelection());
  // Going through both values makes the test independent of what the shared defaults held before,
  // and shows that the switches can be turned off again.
  for (bool on : {true, false}) {
    dialog->setFormatFromExtension(on);
    EXPECT_EQ(bridge->integerForKey("setFormatFromExtension") != 0, on);
    dialog->setMakeFileNameReadyForWeb(on);
    dialog->setSaveReadyForWeb(on);
    dialog->setMergeProfileIntoImage(on);
    EXPECT_EQ(dialog->makeFileNameReadyForWeb(), on);
    EXPECT_EQ(dialog->saveReadyForWeb(), on);
    EXPECT_EQ(dialog->mergeProfileIntoImage(), on);
  }
}

// The preferences file as users have it: Cancel leaves it byte for byte; OK writes every
// key of the dialog with the kind the writers read.
TEST_F(SaveOptionsTest, PreferencesFileChangesOnlyOnOK) {
  OD_REQUIRE_INSTALLED(test::haveTool("sha256sum"), "coreutils");
  test::ScratchFolder folder;
  const char* configured = std::getenv("XDG_CONFIG_HOME");
  // The value is copied into a string because the pointer from getenv may become invalid once
  // setenv changes the variable.
  const std::string saved = configured ? configured : "";
  // Set before the store is created, so that the store's file lies in the scratch folder and not
  // among the user's own settings.
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  UserDefaults store("com.example.saveoptions");
  store.registerDefaults(*registered);
  // An explicitly set value gives the file some content of its own before the first digest is
  // taken.
  store.setInteger(1, "seed");
  ASSERT_TRUE(store.synchronize());
  // Replaces the in-memory storage, so that the fixture's run now works on the file-backed store.
  storage = std::make_shared<ODStandardUserDefaults>(&store);
  const std::string file = store.persistentDomainPath();
  const auto digest = [&] { return test::captureCommand("sha256sum '" + file + "'"); };
  const int formats[] = {1,  3,  4,  5,  7,  9,  10, 12, 14, 15, 18, 19, 22, 26, 28, 30, 32, 34,
                         35, 39, 41, 43, 44, 46, 51, 52, 56, 61, 65, 67, 72, 75, 77, 79, 83, 90};
  for (int format : formats) {
    SCOPED_TRACE(format);
    const std::string before = digest();
    run(format, false);
    // Flushes first, so that a value wrongly written on Cancel would be in the file when the
    // digest is taken.
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(digest(), before);
  }
  // The confirmed dialogs write into one file, so a single look at it after the last run is enough
  // to check the kinds.
  for (int format : formats) run(format, true, {}, true);
  ASSERT_TRUE(store.synchronize());
  // Reads the file with Python's own property list parser and prints a key and its type per line,
  // which checks the format independently of the program's code. The temporary stream closes the
  // script at the end of this statement, before Python is started.
  std::ofstream(folder.file("types.py")) << "import plistlib,sys\n"
                                            "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                            "for k in sorted(d): print(k, type(d[k]).__name__)\n";
  bool ok = false;
  const std::string types =
      test::captureCommand("/usr/bin/python3 '" + folder.file("types.py") + "' '" + file + "'", &ok);
  ASSERT_TRUE(ok);
  // A property list keeps booleans and integers apart, so a switch stored as 1 would be listed as
  // int and fail. The newline added to the search makes the type name match up to its end.
  for (const char* line :
       {"ODSaveTIFFCompression int", "ODSaveTIFFEmbedXMP bool", "ODSaveGIFInterlaced bool", "ODSaveOptionGIFDelay int",
        "ODSavePNGXMP bool", "ODSavePNGInterlaced int", "ODSaveOptionBMPReduce bool", "ODSaveOptionProcessTGA int",
        "ODSaveOptionASCIIExtensionGray str", "ODSavePSDStoreLayers bool", "ODSaveOptionPGMComment int",
        "ODSaveVPBPixelRatio int", "ODSaveOptionDDSFormat int", "ODSaveOptionPICTAddColorProfile bool",
        "ODSaveOptionPICTResourceCreatorString str", "ODResourceNameStr str", "ODSaveOptionRAWColorFormat int",
        "ODSaveOptionByteArrayXSize int", "ODByteArrayConvertTo16Bit bool", "ODSlicesImagesStr str",
        "ODSaveOptionSliceDataFormat int", "ODSaveOptionMacOSIconVariants int"})
    EXPECT_NE(types.find(std::string(line) + "\n"), std::string::npos) << line;
  // A variable that was not set at the start is removed again instead of being left behind as an
  // empty one.
  if (configured) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// Clamps, offsets and conversions of the picture, raw, header, slices and icon-set
// options: what is stored, shown, and written back on OK.
TEST_F(SaveOptionsTest, ClampsAndConvertsTheirStoredValues) {
  struct Case {
    int format;
    std::vector<std::pair<std::string, PropertyValue>> stored;
    std::function<void(ODSaveOptionsDialog&)> action;
    // Names just the keys a case is about; the dialog may write further ones without failing the
    // test.
    std::vector<std::pair<std::string, PropertyValue>> written;
  };
  // For the tiles, 40 comes down to 32 and 1 goes up to 2, while the odd entries 9 and 7 drop to
  // the even 8 and 6. Those entries are made after opening, so they prove that OK applies the rule
  // again.
  const std::vector<Case> cases = {
      // Tile sizes are even and in 2..32, at open and at OK.
      {79, {{"ODSaveOptionByteArrayXSize", PropertyValue(40)}, {"ODSaveOptionByteArrayYSize", PropertyValue(1)}},
       {}, {{"ODSaveOptionByteArrayXSize", PropertyValue(32)}, {"ODSaveOptionByteArrayYSize", PropertyValue(2)},
            {"ODByteArrayName", PropertyValue(std::string())}, {"ODByteArrayConvertTo16Bit", PropertyValue(false)}}},
      {79, {}, [](ODSaveOptionsDialog& d) { d.state().setInteger("vSize", 9); d.state().setInteger("hSize", 7); },
       {{"ODSaveOptionByteArrayYSize", PropertyValue(8)}, {"ODSaveOptionByteArrayXSize", PropertyValue(6)}}},
      // The raw options are stored as they are, also outside their meanings.
      {28, {{"ODSaveOptionRAWColorFormat", PropertyValue(17)}, {"ODSaveOptionRAWWidth", PropertyValue(-3)}}, {},
       {{"ODSaveOptionRAWColorFormat", PropertyValue(17)}, {"ODSaveOptionRAWWidth", PropertyValue(-3)},
        {"ODSaveOptionRAWExportInterlace", PropertyValue(0)}}},
      // The slices' format is GIF/JPEG (0) or PNG (1); missing texts are empty.
      {44, {{"ODSaveOptionSliceDataFormat", PropertyValue(3)}}, {},
       {{"ODSaveOptionSliceDataFormat", PropertyValue(1)}, {"ODSlicesImagesPathStr", PropertyValue(std::string())},
        {"ODSlicesBackColorStr", PropertyValue(std::string())}}},
      // The PICT switch is a bool whatever the box held.
      {1, {{"ODSaveOptionPICTAddColorProfile", PropertyValue(5)}}, {},
       {{"ODSaveOptionPICTAddColorProfile", PropertyValue(true)}}},
      // A stored creator in small letters is stored in capitals; no file name stores "".
      {18, {{"ODSaveOptionPICTResourceCreatorString", PropertyValue(std::string("abcdef"))}}, {},
       {{"ODSaveOptionPICTResourceCreatorString", PropertyValue(std::string("ABCD"))},
        {"ODResourceNameStr", PropertyValue(std::string())}}},
      {34, {}, {}, {{"ODSaveOptionPICTResourceCreatorString", PropertyValue(std::string())}}},
      // One icon size of a set leaves the other set's key alone.
      {83, {{"ODSaveOptioniOSIconVariants", PropertyValue(7)}},
       [](ODSaveOptionsDialog& d) { EXPECT_TRUE(d.chooseChoice("iconVariants", "128x128.png")); },
       {{"ODSaveOptionMacOSIconVariants", PropertyValue(5)}, {"ODSaveOptioniOSIconVariants", PropertyValue(7)}}},
      {90, {}, [](ODSaveOptionsDialog& d) { EXPECT_EQ(d.shownChoice("iconVariants"), "All Sizes"); },
       {{"ODSaveOptioniOSIconVariants", PropertyValue(0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    options->removeAllObjects();
    for (const auto& [key, value] : c.stored) options->setObject(value, key);
    EXPECT_TRUE(run(c.format, true, c.action));
    for (const auto& [key, value] : c.written) {
      // The lookup returns null for a missing key, so the test has to stop here before the value
      // is dereferenced.
      ASSERT_TRUE(options->objectForKey(key)) << key;
      EXPECT_EQ(*options->objectForKey(key), value) << key;
    }
  }
}

// The creator field is normalised as it is typed, and the caret stays after what was typed.
TEST_F(SaveOptionsTest, CreatorCodeIsNormalisedWhileTyping) {
  // Short codes are padded with spaces to four characters, long ones cut to four, and small
  // letters raised.
  EXPECT_EQ(normalizedCreatorString("ab"), "AB  ");
  EXPECT_EQ(normalizedCreatorString("abcdef"), "ABCD");
  EXPECT_EQ(normalizedCreatorString("RSED"), "RSED");
  options->setObject(PropertyValue(std::string()), "ODSaveOptionPICTResourceCreatorString");
  EXPECT_TRUE(run(18, true, [](ODSaveOptionsDialog& d) {
    auto& res = dynamic_cast<ODSaveOptionsPICTResDialog&>(d);
    QLineEdit* field = res.creatorField();
    ASSERT_TRUE(field);
    field->clear();
    for (const char* key : {"a", "b"}) {
      // Real key events are sent because setText would replace the content and move the caret by
      // itself. The caret is what this test is about: after a the field holds A and three spaces
      // with the caret at 1, so b lands right behind A, and the surplus space is cut. With the
      // caret at the end, b would fall behind the padding and be lost.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (key[0] - 'a'), Qt::NoModifier, QString::fromLatin1(key));
      QCoreApplication::sendEvent(field, &press);
    }
    EXPECT_EQ(field->text(), "AB  ");
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(res.creatorString(), "AB  ");
  }));
  // The padding is part of the stored code; an empty code, by contrast, is stored as an empty
  // string.
  EXPECT_EQ(*options->objectForKey("ODSaveOptionPICTResourceCreatorString"), PropertyValue(std::string("AB  ")));
}

// The slices' PNG button edits the PNG options of the same storage; they stay written
// when the slices dialog is cancelled afterwards.
TEST_F(SaveOptionsTest, SlicesSubDialogsWriteTheSameStorage) {
  options->setObject(PropertyValue(0), "ODSavePNGInterlaced");
  int depth = 0;
  runner->action = [&](ODWindowController& c) {
    // The same action serves both dialogs. The outer run sees 0 and takes the lower part; the run
    // started by its button click sees 1 and handles the PNG dialog.
    if (depth++ > 0) {
      auto& png = dynamic_cast<ODSaveOptionsDialog&>(c);
      EXPECT_EQ(png.state().integer("interlaced"), 0);
      png.state().setInteger("interlaced", 1);
      // Confirms the inner dialog. The runner reads this after the action returns, so it takes
      // effect for the PNG dialog first.
      runner->pressOk = true;
      return;
    }
    QDialog* w = c.window();
    ASSERT_TRUE(w);
    QPushButton* button = w->findChild<QPushButton*>("PNG Options…");
    ASSERT_TRUE(button);
    // The click runs the PNG dialog to its end before returning, which is why the outer choice of
    // Cancel has to be set after it; set earlier, it would be overwritten by the inner run.
    button->click();
    runner->pressOk = false;
  };
  EXPECT_FALSE(Helper::runOptionDialogIfNeedForWindow(nullptr, nullptr, 44, false, false, storage));
  // Exactly two runs took place: the slices dialog and the PNG dialog.
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(*options->objectForKey("ODSavePNGInterlaced"), PropertyValue(1));
}

// The movie window follows the combine switch with its top edge fixed; the movie-to-movie
// dialog stores the first-frame switch as the dimensions kind.
TEST_F(SaveOptionsTest, MovieSettingsFitTheWindowAndMapTheDimensions) {
  options->setObject(PropertyValue(true), "ODConvertAndModifyCombineAllMediaIntoOneMovie");
  // An index beyond the list, to see that opening and confirming the dialog does not replace it.
  options->setObject(PropertyValue(9), "ODConvertAndModifyMovieCompression");
  EXPECT_TRUE(run(15, true, [](ODSaveOptionsDialog& d) {
    auto& movie = dynamic_cast<ODAdditionalMovieSettingsDialog&>(d);
    QDialog* w = movie.window();
    EXPECT_EQ(w->height(), ODAdditionalMovieSettingsDialog::kCombinedHeight);
    // Moved to a known place first, so that the top edge noted next belongs to the window's final
    // position.
    w->move(100, 200);
    const int top = w->geometry().top();
    // Turning the combination off shrinks the window; the top edge must hold while the height
    // changes.
    movie.setCombineAllMediaIntoOneMovie(false);
    EXPECT_EQ(w->height(), ODAdditionalMovieSettingsDialog::kSingleHeight);
    EXPECT_EQ(w->geometry().top(), top);
    EXPECT_FALSE(movie.widgetForProperty("customWidth")->isEnabled());
    // Dimensions 1 means a custom size; the two size fields matter only then. The stored value
    // checked after OK is this same 1.
    movie.setDimentions(1);
    EXPECT_TRUE(movie.usesCustomDimentions());
  }));
  EXPECT_EQ(*options->objectForKey("ODConvertAndModifyCombineAllMediaIntoOneMovie"), PropertyValue(false));
  EXPECT_EQ(*options->objectForKey("kODConvertAndModifyCompositeMovieDimensions"), PropertyValue(1));
  // An index outside the list is kept as stored (the writer takes it as normal quality).
  EXPECT_EQ(*options->objectForKey("ODConvertAndModifyMovieCompression"), PropertyValue(9));

  // The switch and the stored kind run in opposite directions: 0 shows as first-frame size on, and
  // turning it off is written as 1.
  options->setObject(PropertyValue(0), "kODConvertAndModifyCompositeMovieDimensions");
  auto toMovie = ODMovieToMovieSettingsDialog::movieToMovieSettingsDialogWithStorage(storage);
  runner->pressOk = true;
  runner->action = [](ODWindowController& c) {
    auto& d = dynamic_cast<ODMovieToMovieSettingsDialog&>(c);
    EXPECT_TRUE(d.firstFrameSize());
    d.setFirstFrameSize(false);
  };
  EXPECT_TRUE(toMovie->runModalForHostWindow(nullptr));
  EXPECT_EQ(*options->objectForKey("kODConvertAndModifyCompositeMovieDimensions"), PropertyValue(1));
}

// The lossless crop's metadata switches follow the copy switch and what the document
// holds; a selection of a croppable JPEG gets this dialog.
TEST_F(SaveOptionsTest, LosslessCropSwitchesFollowTheDocument) {
  auto document = ODImageDocumentDataBridge::create();
  // The document holds a comment and a caption but nothing else, so just two of the metadata
  // switches have something to copy.
  document->setComment(std::string("note"));
  document->setIPTCPtrCaptionUTF8("caption");
  document->setLossLessSaveOption(true);
  const auto enabled = [](ODSaveOptionsDialog& d, const char* p) { return d.widgetForProperty(p)->isEnabled(); };
  runner->pressOk = true;
  runner->action = [&](ODWindowController& c) {
    auto& d = dynamic_cast<ODSaveOptionsJPEGLosslessCroppingDialog&>(c);
    // The copy switch is still off, so even the comment and the caption, which the document does
    // have, cannot be chosen.
    for (const char* p : {"iptc", "comments", "exif", "exifPreview", "iccProfile", "xmp"})
      EXPECT_FALSE(enabled(d, p)) << p;
    d.state().setInteger("metadata", 1);
    EXPECT_TRUE(enabled(d, "iptc"));
    EXPECT_TRUE(enabled(d, "comments"));
    // No XMP packet, no EXIF, no profile: those stay off.
    for (const char* p : {"xmp", "exif", "exifPreview", "exifMakeNote", "iccProfile", "sRGBProfile"})
      EXPECT_FALSE(enabled(d, p)) << p;
    // The state can be changed although the field is disabled, and the value is still written on
    // OK: the stored 1 becomes 0.
    d.state().setInteger("xmp", 0);
  };
  options->setObject(PropertyValue(1), "ODSaveOptionJPEGEmbed_XMP");
  // The selection flag is on and the document allows lossless saving; together they lead to the
  // cropping dialog for this format.
  EXPECT_TRUE(Helper::runOptionDialogIfNeedForWindow(nullptr, document, 11, false, true, storage));
  EXPECT_EQ(*options->objectForKey("ODSaveOptionJPEGLossLessCropCopyMetadata"), PropertyValue(1));
  EXPECT_EQ(*options->objectForKey("ODSaveOptionJPEGEmbed_XMP"), PropertyValue(0));
  EXPECT_EQ(options->count(), 10u);
}

// The rotation question answers 1, 3 (apply to all) or 2 (Cancel, kind unchanged).
TEST_F(SaveOptionsTest, RotationQuestionAnswers) {
  T_ParameterRec* p = currentParameterRecord();
  // The rotation kind lives in the shared parameter record, not in the option storage, so the
  // result is read there.
  p->browserJPEGRotationKind = 0;
  struct Case {
    bool ok, all;
    int answer;
    std::int64_t kind;
  };
  // Confirming gives 1, or 3 with the apply-to-all switch. Cancel gives 2 even with that switch
  // on, and the kind set in the dialog is dropped.
  for (const Case& c : {Case{true, false, 1, 1}, Case{true, true, 3, 1}, Case{false, true, 2, 0}}) {
    // The confirmed cases leave 1 behind; without this reset the cancelled case could not show
    // that the kind stays at 0.
    p->browserJPEGRotationKind = 0;
    runner->pressOk = c.ok;
    runner->action = [&](ODWindowController& w) {
      auto& d = dynamic_cast<ODPrepareJPEGRotationDialog&>(w);
      d.setRotateOptions(1);
      d.setIsApplayForAll(c.all);
    };
    EXPECT_EQ(ODPrepareJPEGRotationDialog::askForRotation(), c.answer);
    EXPECT_EQ(p->browserJPEGRotationKind, c.kind);
  }
}

TEST_F(SaveOptionsTest, BPGShowsTheRegisteredEncoderSettings) {
  const std::set<std::string> keys = Helper::optionKeysForSaveFormat(92);
  EXPECT_EQ(keys, (std::set<std::string>{"ODSaveBPGQuantizer", "ODSaveBPGChromaFormat", "ODSaveBPGBitDepth",
                                         "ODSaveBPGCompressionLevel", "ODSaveBPGLosslessMode", "ODSaveBPGXMP",
                                         "ODSaveBPGICC"}));
  // The options start empty, so the registered encoder settings are copied in for the dialog to
  // show.
  for (const std::string& key : keys) registerIntoStorage(key);
  std::vector<std::int64_t> shown;
  EXPECT_TRUE(run(92, true, [&](ODSaveOptionsDialog& d) {
    for (const char* p : {"quantizer", "chromaFormat", "bitDepth", "compressionLevel"}) shown.push_back(d.state().integer(p));
    for (const char* p : {"losslessMode", "xmp", "icc"}) shown.push_back(d.state().boolean(p));
    d.state().setInteger("quantizer", 40);
  }));
  // The four numbers come first, then the three switches as 0 or 1: quantizer 28, chroma format 0,
  // bit depth 8, level 8, lossless off, XMP and profile on.
  EXPECT_EQ(shown, (std::vector<std::int64_t>{28, 0, 8, 8, 0, 1, 1}));
  EXPECT_EQ(*options->objectForKey("ODSaveBPGQuantizer"), PropertyValue(40));
}

TEST_F(SaveOptionsTest, PDFProtectionFollowsTheWriterAndPasswordsLeaveThePreferences) {
  // Keys containing Password are left out unless they also contain Require, so the protection
  // switches get their registered values while no password entry is created here.
  for (const std::string& key : Helper::optionKeysForSaveFormat(73))
    if (key.find("Password") == std::string::npos || key.find("Require") != std::string::npos)
      registerIntoStorage(key);
  // A plain password kept by an older version of the program; the desktop's Secret
  // Service stood in for by a map.
  options->setObject(PropertyValue(std::string("owner secret")), "ODSavePDFOwnerPassword");
  std::map<std::string, std::string> secrets;
  ODSecretServiceCalls service;
  service.store = [&](const std::string& s, const std::string& a, const std::string&, const std::string& secret) {
    secrets[s + " " + a] = secret;
    return std::optional<bool>(true);
  };
  service.lookup = [&](const std::string& s, const std::string& a) {
    // A working service without the entry answers with an empty string, which keeps a missing
    // password apart from a missing service.
    auto it = secrets.find(s + " " + a);
    return std::optional<std::string>(it == secrets.end() ? std::string() : it->second);
  };
  service.clear = [&](const std::string& s, const std::string& a) {
    secrets.erase(s + " " + a);
    return std::optional<bool>(true);
  };
  // The previous calls are kept to be put back at the end, since the hook is global and the
  // lambdas refer to this test's map.
  const ODSecretServiceCalls saved = setSecretServiceCalls(service);
  // Clears passwords remembered for the session, so that the owner password shown below can only
  // come from the preferences.
  ODKeychain::clearSessionPasswords();
  std::string shownOwner, note;
  EXPECT_TRUE(run(73, true, [&](ODSaveOptionsDialog& d) {
    auto& pdf = dynamic_cast<ODSaveOptionsPDFDialog&>(d);
    EXPECT_EQ(pdf.state().integer("compressionFilter"), 1);
    EXPECT_EQ(pdf.state().integer("jpegQuality"), 70);
    struct Case {
      std::int64_t filter;
      bool quality, protection;
    };
    // Filter 0 allows neither JPEG quality nor protection, 1 allows protection alone, and 2 allows
    // both. The dialog's answers and the enabled state of the fields have to agree.
    for (const Case& c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, true}}) {
      pdf.state().setInteger("compressionFilter", c.filter);
      EXPECT_EQ(pdf.jpegActive(), c.quality) << c.filter;
      EXPECT_EQ(pdf.secureAvailable(), c.protection) << c.filter;
      EXPECT_EQ(d.widgetForProperty("jpegQuality")->isEnabled(), c.quality) << c.filter;
      EXPECT_EQ(d.widgetForProperty("protectContent")->isEnabled(), c.protection) << c.filter;
    }
    shownOwner = pdf.ownerPassword();
    // The note is found by its accessible name, so the check does not depend on its wording or
    // place in the window.
    for (QLabel* label : d.window()->findChildren<QLabel*>())
      if (label->accessibleName() == "Password storage") note = label->text().toStdString();
    pdf.setOpenPassword("open secret");
  }));
  EXPECT_EQ(shownOwner, "owner secret");
  EXPECT_NE(note.find("secret store"), std::string::npos) << note;
  EXPECT_EQ(note.find("session only"), std::string::npos) << note;
  // OK moves the owner password from the preferences into the service, although the user did not
  // touch it, along with the newly entered open password.
  EXPECT_EQ(secrets, (std::map<std::string, std::string>{{"org.ordalith ODSavePDFOpenPassword", "open secret"},
                                                          {"org.ordalith ODSavePDFOwnerPassword", "owner secret"}}));
  EXPECT_EQ(pdfSavePassword("ODSavePDFOwnerPassword"), "owner secret");
  EXPECT_EQ(pdfSavePassword("ODSavePDFOpenPassword"), "open secret");
  EXPECT_EQ(options->objectForKey("ODSavePDFOwnerPassword"), nullptr) << "no password stays in the preferences";
  EXPECT_EQ(options->objectForKey("ODSavePDFOpenPassword"), nullptr);
  // Setting an empty password deletes the entry rather than storing an empty secret.
  setPDFSavePassword("ODSavePDFOpenPassword", "");
  setPDFSavePassword("ODSavePDFOwnerPassword", "");
  EXPECT_TRUE(secrets.empty());

  // Without a Secret Service the dialog says the passwords last for the session.
  setSecretServiceCalls(ODSecretServiceCalls{});
  note.clear();
  EXPECT_TRUE(run(73, true, [&](ODSaveOptionsDialog& d) {
    for (QLabel* label : d.window()->findChildren<QLabel*>())
      if (label->accessibleName() == "Password storage") note = label->text().toStdString();
    dynamic_cast<ODSaveOptionsPDFDialog&>(d).setOwnerPassword("session owner");
  }));
  EXPECT_NE(note.find("session only"), std::string::npos) << note;
  // The password is available for the rest of the session, and still nothing of it reaches the
  // preferences.
  EXPECT_EQ(pdfSavePassword("ODSavePDFOwnerPassword"), "session owner");
  EXPECT_EQ(options->objectForKey("ODSavePDFOwnerPassword"), nullptr);
  // Removes the session's password, so that it does not carry over into a later test of the same
  // process.
  setPDFSavePassword("ODSavePDFOwnerPassword", "");
  setSecretServiceCalls(saved);
}

}  // namespace
}  // namespace od
