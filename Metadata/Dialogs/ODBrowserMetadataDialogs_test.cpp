/*
 * Drives the metadata dialogs as a user would and checks what they return and what they store. A
 * dialog call blocks until it is closed, so a test first queues a step with whenShown, then calls
 * the dialog, and checks the result once the call returns. The queued step finds the widgets by
 * accessible name, object name or type, changes them and ends the dialog with OK or Cancel.
 * Preferences and user defaults are shared between the tests, so values are set up beforehand or
 * put back afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QDateTimeEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QValidator>

#include <functional>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Browser/FileCommands/CommandPreferences.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Metadata/Dialogs/ODBrowserMetadataDialogs.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

/// Once the form shows: the step on its widgets, then OK (accept) or Cancel.
void whenShown(std::function<void(QDialog&)> step, bool accept) {
  // A zero timer fires only when an event loop runs, which here is the dialog's own modal loop.
  // This is why whenShown must be called before the dialog is run, and once for each run.
  QTimer::singleShot(0, [step, accept] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    step(*dialog);
    // Closing the dialog ends its modal loop and lets the blocked call in the test return.
    accept ? dialog->accept() : dialog->reject();
  });
}

// The type is part of the search: a field and its switch are separate widgets, such as the line
// edit "Model" and the check box "Model (use)". The first match among all nested children is
// returned.
template <class W>
W* named(QDialog& dialog, const QString& name) {
  for (W* w : dialog.findChildren<W*>())
    if (w->accessibleName() == name) return w;
  ADD_FAILURE() << "no control " << name.toStdString();
  return nullptr;
}

class BrowserMetadataDialogs : public ::testing::Test {
 protected:
  // Widgets need an application object, so it is ensured before any test builds a dialog.
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  void TearDown() override {
    // The find and replace texts go back to a null value, the exclude list to an empty text, so
    // that no later test starts from what was typed here.
    for (const char* key : {"ODIPTCFind", "ODIPTCReplace"}) commands::storePreference(key, PropertyValue());
    commands::storePreference("browserDeleteEXIFExcludeListStr", PropertyValue(std::string()));
  }
};

TEST_F(BrowserMetadataDialogs, ChangeEXIFWritesTheFieldsWhoseSwitchIsOn) {
  const EXIFFieldDictionary record = {{"ODCameraModel", std::string("T1")}, {"ODISO", 100L}, {"ODFNumber", 2.8}};
  std::array<bool, 13> switches;
  switches.fill(true);
  // The switches follow the dialog's field order: 1 is the model, 2 the software, 8 the f-number
  // and 9 the ISO.
  switches[2] = false;  // software
  whenShown(
      [](QDialog& d) {
        EXPECT_EQ(named<QLineEdit>(d, "ISO")->text(), "100");
        EXPECT_FALSE(named<QLineEdit>(d, "Software")->isEnabled());
        named<QLineEdit>(d, "Model")->setText("X");
        // The text is set although the field is disabled, to show that the switch alone keeps it
        // out of the result.
        named<QLineEdit>(d, "Software")->setText("kept out");
        named<QCheckBox>(d, "F-number (use)")->setChecked(false);
      },
      true);
  const auto exif = runChangeEXIFDialog(record, switches, nullptr);
  ASSERT_TRUE(exif);
  // Texts stay texts, whole numbers become numbers; switched-off and empty fields are out.
  EXPECT_EQ(*exif, (EXIFFieldDictionary{{"ODCameraModel", std::string("X")}, {"ODISO", 100L}}));
  EXPECT_FALSE(switches[2]);
  // Switched off inside the dialog, so the change must come back through the caller's array; the
  // 2.8 of the record is dropped with it.
  EXPECT_FALSE(switches[8]);
  EXPECT_TRUE(switches[1]);

  // Cancel: nothing, and the switches as they were.
  whenShown([](QDialog& d) { named<QCheckBox>(d, "Model (use)")->setChecked(false); }, false);
  EXPECT_FALSE(runChangeEXIFDialog(record, switches, nullptr));
  // The model was unchecked in the dialog, but Cancel must not write that into the caller's array.
  EXPECT_TRUE(switches[1]);
}

TEST_F(BrowserMetadataDialogs, ChangeEXIFForSeveralFilesWritesOnlyTheEditedFields) {
  // The first file's values are shown; with every switch off each field still takes
  // input, and the user's edit switches on that field alone.
  const EXIFFieldDictionary record = {{"ODCameraMaker", std::string("Acme")},
                                      {"ODCameraModel", std::string("T1")},
                                      {"ODISO", 100L},
                                      {"ODFNumber", 2.8}};
  std::array<bool, 13> switches{};
  whenShown(
      [](QDialog& d) {
        QLineEdit* model = named<QLineEdit>(d, "Model");
        EXPECT_TRUE(model->isEnabled());
        EXPECT_FALSE(named<QCheckBox>(d, "Model (use)")->isChecked());
        // Without the selection the typed text would be added to the shown "T1" instead of
        // replacing it.
        model->selectAll();
        // Real key events count as a user's edit; setText would not send the line edit's
        // textEdited signal.
        QTest::keyClicks(model, "X2");
        EXPECT_TRUE(named<QCheckBox>(d, "Model (use)")->isChecked());
        EXPECT_FALSE(named<QCheckBox>(d, "Maker (use)")->isChecked());
      },
      true);
  const auto exif = runChangeEXIFDialog(record, switches, nullptr, true);
  ASSERT_TRUE(exif);
  EXPECT_EQ(*exif, (EXIFFieldDictionary{{"ODCameraModel", std::string("X2")}}));
  for (std::size_t i = 0; i < switches.size(); ++i) EXPECT_EQ(switches[i], i == 1) << i;

  // OK without an edit writes nothing.
  switches.fill(false);
  whenShown([](QDialog&) {}, true);
  const auto untouched = runChangeEXIFDialog(record, switches, nullptr, true);
  ASSERT_TRUE(untouched);
  EXPECT_TRUE(untouched->empty());
}

TEST_F(BrowserMetadataDialogs, ChangeEXIFRowsLeaveOutValuesThatFailTheirTest) {
  std::array<bool, 13> on;
  on.fill(true);
  // maker, model, software, date, focal, shutter, exposure, aperture, f-number, ISO, flash, program, metering
  std::array<std::string, 13> texts = {"Acme", "", "", "", "0", "1/250", "", "0", "2.8", "0.5", "0", "2", "5"};
  // The focal length and aperture of 0 fail the above-0 test, and the ISO "0.5" fails because its
  // whole part is 0. The flash "0" stays, since that row only has to be non-empty.
  EXPECT_EQ(changeEXIFDictionaryFromTexts(texts, on),
            (EXIFFieldDictionary{{"ODCameraMaker", std::string("Acme")},
                                 {"ODShutterSpeed", std::string("1/250")},
                                 {"ODFNumber", 2.8},
                                 {"ODFlash", 0L},
                                 {"ODExposureProgram", 2L},
                                 {"ODMeteringMode", 5L}}));
  // A cleared or zero f-number leaves the files' f-number alone; the aperture is apart.
  texts = {"", "", "", "", "35", "", "", "4", "", "400", "", "", ""};
  EXPECT_EQ(changeEXIFDictionaryFromTexts(texts, on),
            (EXIFFieldDictionary{{"ODFocalLength", 35L}, {"ODAperture", 4L}, {"ODISO", 400L}}));
  // The ISO text "400" would pass its test, so only the switch can leave it out.
  on[9] = false;
  EXPECT_EQ(changeEXIFDictionaryFromTexts(texts, on).count("ODISO"), 0u);

  struct Case {
    const char* text;
    bool valid;
  } fractions[] = {{"1/250", true}, {"0.5", true}, {"", true}, {"1/2/3", false}, {"1s", false}, {"-1", false}};
  for (const Case& c : fractions) EXPECT_EQ(isFractionTextValid(c.text, '.'), c.valid) << c.text;
  EXPECT_TRUE(isFractionTextValid("0,5", ','));
  EXPECT_FALSE(isFractionTextValid("0,5", '.'));

  // The dialog's shutter speed field refuses what the rule refuses.
  whenShown(
      [](QDialog& d) {
        QLineEdit* shutter = named<QLineEdit>(d, "Shutter speed");
        shutter->setText("1/60");
        QString typed = "1/2/3";
        int at = 0;
        // setText does not consult the validator, so the validator is asked directly about the
        // refused text.
        EXPECT_EQ(shutter->validator()->validate(typed, at), QValidator::Invalid);
      },
      true);
  // The ISO switch was turned off above. With all switches on and no record, only the shutter
  // speed set in the dialog has a value to return.
  on.fill(true);
  const auto exif = runChangeEXIFDialog(std::nullopt, on, nullptr);
  ASSERT_TRUE(exif);
  EXPECT_EQ(*exif, (EXIFFieldDictionary{{"ODShutterSpeed", std::string("1/60")}}));
}

TEST_F(BrowserMetadataDialogs, RemoveEXIFTagsAppendsTheDateAndTimeTags) {
  // An empty list must not gain a leading space, while an existing entry is kept in front and
  // parted by one space.
  for (const auto& [before, after] : {std::pair{"", "0132 9003 9004 9290 9291 9292"},
                                      std::pair{"A002", "A002 0132 9003 9004 9290 9291 9292"}}) {
    commands::storePreference("browserDeleteEXIFExcludeListStr", PropertyValue(std::string(before)));
    whenShown(
        [](QDialog& d) {
          for (QPushButton* b : d.findChildren<QPushButton*>())
            if (b->text() == "Add Date and Time Tags") b->click();
        },
        true);
    ASSERT_TRUE(runBrowserSettingsDialog("deleteEXIFTags", std::nullopt, nullptr));
    EXPECT_EQ(commands::preferenceString("browserDeleteEXIFExcludeListStr"), after) << before;
  }
}

TEST_F(BrowserMetadataDialogs, JPEGResolutionShowsThePrintSizeAndStoresTheKind) {
  commands::storePreference("browserResModifyKind", PropertyValue(std::int64_t(0)));
  whenShown(
      [](QDialog& d) {
        auto* resolution = d.findChild<QDoubleSpinBox*>();
        ASSERT_NE(resolution, nullptr);
        resolution->setValue(300);
        // At 300 pixels per inch, 3000 x 2000 pixels give 10.00 x 6.67 inches, and times 2.54 that
        // is 25.40 x 16.93 cm. Halving the resolution to 150 doubles the print size.
        EXPECT_EQ(d.findChild<QLabel*>("sizeInPix")->text(), "3000 x 2000");
        EXPECT_EQ(d.findChild<QLabel*>("sizeInInch")->text(), "10.00 x 6.67");
        EXPECT_EQ(d.findChild<QLabel*>("sizeInCm")->text(), "25.40 x 16.93");
        resolution->setValue(150);
        EXPECT_EQ(d.findChild<QLabel*>("sizeInInch")->text(), "20.00 x 13.33");
        resolution->setValue(9000);  // brought to the highest
        d.findChild<QCheckBox*>()->setChecked(true);
      },
      true);
  EXPECT_EQ(runJPEGResolutionDialog(3000, 2000, nullptr), std::optional<double>(4800));
  EXPECT_EQ(commands::preferenceInteger("browserResModifyKind"), 1);
  // With a width of 0 the size is not known, so the label stays empty.
  whenShown([](QDialog& d) { EXPECT_EQ(d.findChild<QLabel*>("sizeInPix")->text(), ""); }, false);
  EXPECT_EQ(runJPEGResolutionDialog(0, 0, nullptr), std::nullopt);
  // TearDown does not reset this key, so the test does it itself.
  commands::storePreference("browserResModifyKind", PropertyValue(std::int64_t(0)));
}

TEST_F(BrowserMetadataDialogs, EditEXIFWithoutADateRemovesTheStoredDate) {
  ODUserDefaultsStore* defaults = commands::standardDefaults();
  ASSERT_TRUE(defaults);
  defaults->setObject(PropertyValue(std::string("2020:01:01 00:00:00")), "ODEXIFFileDate");
  whenShown([](QDialog& d) { named<QLineEdit>(d, "Maker")->setText("Nova"); }, true);
  // The list holds maker, model, software and date in that order. The maker is overwritten in the
  // dialog, the model passes through, and the empty date must clear the stored one.
  ASSERT_TRUE(runEditAddEXIFDataDialog({"Old", "M1", "", ""}, nullptr));
  EXPECT_TRUE(defaults->objectForKey("ODEXIFFileDate").isNull());
  EXPECT_EQ(commands::defaultString("ODEXIFMake"), "Nova");
  EXPECT_EQ(commands::defaultString("ODEXIFModel"), "M1");
}

TEST_F(BrowserMetadataDialogs, SettingsAreStoredOnOKOnly) {
  commands::storePreference("ODIPTCFind", PropertyValue(std::string("old")));
  const auto type = [](const char* find) {
    return [find](QDialog& d) {
      // Checked in both runs: in the second it also shows that the cancelled text was not kept.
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
  // No step is queued here, because an unknown name returns without showing a dialog.
  EXPECT_FALSE(runBrowserSettingsDialog("no such dialog", std::nullopt, nullptr));
}

TEST_F(BrowserMetadataDialogs, SetEXIFDateElementsReplaceTheirOwnComponent) {
  // 2004-02-24 12:00:00 local; the month field set to a day in May.
  const QDateTime start(QDate(2004, 2, 24), QTime(12, 0, 0));
  const Date preset = dateFromSecondsSince1970(double(start.toSecsSinceEpoch()));
  whenShown([](QDialog& d) {
    // Only the month is taken from this value; its year, day and time must be ignored.
    named<QDateTimeEdit>(d, "Month")->setDateTime(QDateTime(QDate(1999, 5, 3), QTime(8, 30, 5)));
    // Read from another field, which shows that the date fields follow one common date: 2004-02-24
    // with month 5 becomes 2004-05-24, still at 12:00:00.
    EXPECT_EQ(named<QDateTimeEdit>(d, "Day")->dateTime(), QDateTime(QDate(2004, 5, 24), QTime(12, 0, 0)));
    named<QSpinBox>(d, "Seconds between files")->setValue(60);
  }, true);
  ASSERT_TRUE(runBrowserSettingsDialog("setEXIFDate", preset, nullptr));
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_NE(bridge, nullptr);
  // The date is stored as seconds since 1970 and turned back into local time, matching how the
  // preset was made.
  EXPECT_EQ(QDateTime::fromSecsSinceEpoch(bridge->browserSetEXIFDate()), QDateTime(QDate(2004, 5, 24), QTime(12, 0, 0)));
  EXPECT_EQ(commands::preferenceInteger("browserEXIFIncrementSecs"), 60);
}

}  // namespace
}  // namespace od
