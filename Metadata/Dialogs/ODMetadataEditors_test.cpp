/*
 * Drives the metadata dialogs and their state objects without a user. A scripted modal runner
 * stands in for the real one: it performs an optional step on the controller, then clicks OK or
 * Cancel and returns the code it was given. The fixture installs that runner before a test and
 * removes it afterwards. Some tests work on a state object alone, others go through a dialog or
 * one of the entry functions. Results are checked in the image's record and the preferences, and
 * written files are read back with exiftool as an independent reader.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QTest>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Backend/Formats/Metadata/IPTCReader.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Metadata/Dialogs/ODEXIFEditorDialog.h"
#include "Metadata/Dialogs/ODEditColorProfileDialog.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"
#include "Metadata/Dialogs/ODEditGPSExtendedDialog.h"
#include "Metadata/Dialogs/ODMetadataEditorEntries.h"
#include "Metadata/GPS/PlaceTables.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

/// Ends every modal run with OK or Cancel after an optional step on the controller.
struct ScriptedRunner : ODModalRunner {
  // Chooses the click that ends the run; tests change it between runs on the shared runner.
  bool ok = true;
  std::function<void(ODWindowController&)> act;
  // Filled by stopModalWithCode and returned from the run. No event loop turns here, so the click
  // has to reach stopModalWithCode before it returns.
  long code = 0;
  long runModalForWindow(ODWindowController& controller, QDialog&) override {
    // Runs before the click, so what the step changes in the dialog is what OK collects or Cancel
    // throws away.
    if (act) act(controller);
    if (ok)
      controller.okClick();
    else
      controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

// The runner is shared with ODWindowController, so a test can set ok and act after its dialog has
// been made and the next run still sees them.
class MetadataEditors : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    // Qt needs an application object before the first widget is constructed, so this comes ahead
    // of everything else.
    ensureTestApplication();
    DataBridgeCommands::SetUp();
    runner = std::make_shared<ScriptedRunner>();
    ODWindowController::setModalRunner(runner);
  }
  void TearDown() override {
    // Removes the runner before the base class cleans up. Its step may hold references to locals
    // of the finished test, and a later run must not call it.
    ODWindowController::setModalRunner(nullptr);
    DataBridgeCommands::TearDown();
  }
  /// A JPEG made by ImageMagick and tagged by exiftool with the assignments.
  std::string taggedJPEG(const std::string& name, const std::string& assignments) {
    const std::string path = folder.at(name);
    EXPECT_TRUE(test::runCommand("convert -size 16x12 xc:#336699 '" + path + "'"));
    if (!assignments.empty()) {
      // The assignments reach the shell unquoted so that several can be passed at once; a value
      // with blanks would need its own quotes. An empty string skips exiftool and leaves the plain
      // JPEG.
      EXPECT_TRUE(test::runCommand("exiftool -q -overwrite_original " + assignments + " '" + path + "'"));
    }
    // Returned even when a command failed: the expectations above record the failure without
    // ending the helper.
    return path;
  }
  static std::string output(const std::string& command) { return test::captureCommand(command); }
  // Strips blanks and line ends from the end only, since a tool's output closes with a newline
  // that would spoil an exact comparison. Leading blanks stay.
  static std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
  }

  // As a member it is in place before SetUp runs and lasts until TearDown is over.
  test::OwnUserFolders userFolders;
  std::shared_ptr<ScriptedRunner> runner;
};

// ---- GPS position dialog ----------------------------------------------------------------

TEST_F(MetadataEditors, GPSDialogClampsSplitsAndJoins) {
  // The rules can be tested without a window, since the dialog's fields merely forward to this
  // state.
  ODEditGPSExtendedState s;
  struct Case {
    double typed, latitude;
  };
  // One value above the range, one below it and one inside, which has to pass unchanged.
  for (const Case& c : {Case{95, 90}, Case{-10, 0}, Case{45.5, 45.5}}) {
    s.setLatitude(c.typed);
    EXPECT_DOUBLE_EQ(s.latitude(), c.latitude) << c.typed;
  }
  // Longitude has a limit of its own; with latitude's limit this would give 90.
  s.setLongitude(200);
  EXPECT_DOUBLE_EQ(s.longitude(), 180);

  // Traced by hand: the fraction 0.8584 · 60 is 51.504, so 51 minutes, and the remaining 0.504 ·
  // 60 gives 30.24 seconds.
  s.setLatitude(48.8584);
  EXPECT_EQ(s.latitudeDegree(), 48);
  EXPECT_EQ(s.latitudeMinutes(), 51);
  // Compared with a tolerance because subtracting the degrees and minutes leaves a rounding error
  // in the seconds.
  EXPECT_NEAR(s.latitudeSeconds(), 30.24, 1e-9);
  // Replaces the minutes alone. Degrees and seconds are taken from the current value, so 48° 51′
  // 30.24″ becomes 48° 50′ 30.24″, about 48.841733.
  s.setLatitudeMinutes(50);
  EXPECT_NEAR(s.latitude(), 48 + 50 / 60.0 + 30.24 / 3600.0, 1e-9);
  // Emptying the seconds field counts as 0 seconds and leaves exactly 48° 50′.
  EXPECT_TRUE(s.setNilValueForKey("latitudeSeconds"));
  EXPECT_NEAR(s.latitude(), 48 + 50 / 60.0, 1e-9);
  // The altitude is not among the coordinate keys, so false tells the caller that nothing was
  // done.
  EXPECT_FALSE(s.setNilValueForKey("altitude"));

  // The degree, minute and second setters keep the plain setters' limits.
  s.setLatitudeDegree(100);
  // 100° with the 50 minutes still in place would be about 100.83, which the plain setter holds to
  // 90.
  EXPECT_DOUBLE_EQ(s.latitude(), 90);
  // The longitude stands at 180, so minutes of -30 give 180 − 30/60 = 179.5. The check is on the
  // lower limit alone.
  s.setLongitudeMinutes(-30);
  EXPECT_GE(s.longitude(), 0);

  // The southern latitude is stored as 33.9 with code 2; the eastern longitude has no sign to
  // lose.
  s.presetPosition(-33.9, 151.2);
  EXPECT_EQ(s.direction1, 2);
  EXPECT_DOUBLE_EQ(s.signedLatitude(), -33.9);
  EXPECT_DOUBLE_EQ(s.signedLongitude(), 151.2);
}

TEST_F(MetadataEditors, GPSDialogUnitSwitchAnnouncesTheEightKeys) {
  auto dialog = ODEditGPSExtendedDialog::gpsEditExtendedDialog();
  // One list for all keys, so the order of notices across different keys can be checked, not just
  // their number.
  std::vector<std::string> events;
  for (const std::string& key : ODEditGPSExtendedState::coordinateKeys())
    dialog->state().addObserver(key, [&events](const std::string& k, KeyValueChange c) {
      events.push_back((c == KeyValueChange::willChange ? "will " : "did ") + k);
    });
  // Fixes the starting unit before the window is asked for, so the visibility checks do not depend
  // on what the preferences held.
  dialog->state().setDisplayUnit(0);
  ASSERT_TRUE(dialog->window());
  // isHidden is asked, not isVisible: the window has not been shown, and a child of an unshown
  // window is invisible in either unit.
  EXPECT_FALSE(dialog->decimalView()->isHidden());
  EXPECT_TRUE(dialog->degreeView()->isHidden());
  // Setting unit 0 has already produced notices; clearing leaves those of the next call alone.
  events.clear();
  dialog->state().setDisplayUnit(1);
  // Eight keys with two notices each. The assertion stops the test here because the loop reads up
  // to index 15.
  ASSERT_EQ(events.size(), 16u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(events[i], "will " + ODEditGPSExtendedState::coordinateKeys()[i]);
    // The second half starts at index 8, so the last will-change notice comes before the first
    // did-change one.
    EXPECT_EQ(events[8 + i], "did " + ODEditGPSExtendedState::coordinateKeys()[i]);
  }
  // The unit is kept in the preferences, where a later dialog finds it again.
  EXPECT_EQ(defaults->integerForKey("ODEditGPSUnit"), 1);
  EXPECT_TRUE(dialog->decimalView()->isHidden());
  EXPECT_FALSE(dialog->degreeView()->isHidden());
  const ODGPSFormatterLimits& limits = ODEditGPSExtendedDialog::formatterLimits();
  EXPECT_EQ(limits.altitude.minimum, -11034);
  EXPECT_EQ(limits.seconds.maximum, 59.99);
  EXPECT_EQ(limits.latitude.fractionDigits, 8);
  // A typed degree beyond the range is held at the field's limit and the state's.
  auto* degree = dialog->window()->findChild<QSpinBox*>("latitudeDegree");
  // The field is found by its object name, so renaming it in the window breaks this lookup.
  ASSERT_TRUE(degree);
  // The spin box emits its change signal during setValue, so the state can be read on the next
  // line without running events.
  degree->setValue(89);
  EXPECT_EQ(dialog->state().latitudeDegree(), 89);
  // The runner clicks OK by default, and a null host is accepted.
  EXPECT_TRUE(dialog->runModalForHostWindow(nullptr));
}

TEST_F(MetadataEditors, GPSDialogEntryGivesTheSignedPosition) {
  ODGPSDialogPosition preset;
  preset.latitude = -33.9;
  preset.longitude = 151.2;
  // Altitude and pitch are both given without their flags. The step below sets the altitude's flag
  // but not the extended one, so 12 comes back and 30 does not.
  preset.altitude = 12;
  preset.pitch = 30;
  runner->act = [](ODWindowController& c) {
    // The cast holds because the entry function runs no other kind of controller than the dialog
    // it made.
    auto& s = static_cast<ODEditGPSExtendedDialog&>(c).state();
    // By the time the run starts, the preset is already split into magnitude and hemisphere.
    EXPECT_EQ(s.direction1, 2);
    EXPECT_DOUBLE_EQ(s.latitude(), 33.9);
    s.shouldSetAltitude = true;
    // Changing the hemisphere code alone turns 151.2 into -151.2; the magnitude is not touched.
    s.direction2 = 2;
  };
  const auto result = runEditGPSExtendedDialog(preset, nullptr);
  ASSERT_TRUE(result);
  EXPECT_DOUBLE_EQ(result->latitude, -33.9);
  EXPECT_DOUBLE_EQ(result->longitude, -151.2);
  EXPECT_DOUBLE_EQ(result->altitude, 12);
  EXPECT_DOUBLE_EQ(result->pitch, 0);  // the extended values were not asked for
  runner->ok = false;
  // The step has to go, since it would otherwise run before Cancel as well.
  runner->act = nullptr;
  // Cancel yields no position at all, not the preset handed back.
  EXPECT_FALSE(runEditGPSExtendedDialog(preset, nullptr));
}

// Positions typed into the decimal fields arrive whole: the fields are not refilled
// while the user types in them.
TEST_F(MetadataEditors, GPSDialogTakesTypedDecimalPositions) {
  runner->act = [](ODWindowController& c) {
    for (const auto& [name, text] : {std::pair{"latitude", "53.0751230"}, std::pair{"longitude", "8.8071230"}}) {
      auto* field = c.window()->findChild<QDoubleSpinBox*>(name);
      // A failed ASSERT inside the lambda leaves the lambda only; the runner then still clicks OK.
      ASSERT_NE(field, nullptr) << name;
      field->setFocus();
      // With the old text selected, the first key replaces it. Otherwise the digits would be
      // inserted into the number already shown.
      field->selectAll();
      // Key events go through the field's own validation and text handling, which setValue would
      // bypass.
      QTest::keyClicks(field, text);
      QTest::keyClick(field, Qt::Key_Return);  // the entry ends
    }
  };
  // The preset is zero in both coordinates, so the result can only come from the typing.
  const auto result = runEditGPSExtendedDialog(ODGPSDialogPosition{}, nullptr);
  ASSERT_TRUE(result);
  // The typed seven decimals fit the field's eight, so nothing may be rounded away.
  EXPECT_NEAR(result->latitude, 53.075123, 1e-9);
  EXPECT_NEAR(result->longitude, 8.807123, 1e-9);
}

// ---- IPTC file info editor --------------------------------------------------------------

TEST_F(MetadataEditors, FileInfoOfABareImage) {
  auto image = picture();
  // The precondition: the picture starts without a record, so the one found after the dialog is
  // made must come from making it.
  ASSERT_FALSE(image->iptcPtr());
  EXPECT_EQ(image->getIPTCPtrUrgency(), -1);  // no record: no urgency
  auto dialog = ODEditFileInfoDialog::editFileInfoDialogWithData(image, "");
  ASSERT_TRUE(image->iptcPtr());  // an empty record from the start
  runner->ok = false;
  runner->act = [](ODWindowController& c) {
    auto& d = static_cast<ODEditFileInfoDialog&>(c);
    for (int f = 0; f < ODFileInfoState::kFieldCount; ++f) EXPECT_EQ(d.state().value(f), "") << f;
    // Priority 10 is how the dialog shows an image without urgency, for which the record's getter
    // gives -1.
    EXPECT_EQ(d.state().priority(), 10);
    EXPECT_EQ(d.state().copyrightStatus(), 0);
    // Blanks are not mentioned while ODAllowSpaceForIPTCList is off.
    EXPECT_EQ(d.keywordsTitle()->text().toStdString(), "Keywords (separated by semicolon):");
    // Changes the state alone. The run ends in Cancel, and the caption is checked to be still
    // empty afterwards.
    d.state().setValue(ODFileInfoState::caption, "dropped");
    // Typing reaches the state; the count beside the keywords follows.
    QTest::keyClicks(d.field(ODFileInfoState::keywords), "sea;sky");
    EXPECT_EQ(d.state().value(ODFileInfoState::keywords), "sea;sky");
    EXPECT_EQ(d.window()->findChild<QLabel*>("keywordsCount")->text(), "2");
  };
  EXPECT_FALSE(dialog->runModalForHostWindow(nullptr));
  // Cancel does not take the empty record away again; it just leaves it without values.
  ASSERT_TRUE(image->iptcPtr());
  EXPECT_EQ(image->getIPTCPtrCaptionUTF8().value_or(""), "");
  EXPECT_EQ(image->getIPTCPtrUrgency(), -1);
}

TEST_F(MetadataEditors, FileInfoKeywordsCountAndSplit) {
  struct Case {
    const char* typed;
    // The setting of ODAllowSpaceForIPTCList for the case.
    bool spaces;
    std::int64_t count;
    const char* stored;
  };
  // The count and the stored list treat empty parts differently. In "a;;b" the empty middle part
  // is counted, giving 3, but not stored, giving "a; b". The empty end of "a;" is not counted
  // either. A blank separates only with the preference on, and a comma does not separate, so
  // "Smith, John" is one keyword.
  const Case cases[] = {
      {"a;;b", false, 3, "a; b"},
      {"a b", true, 2, "a; b"},
      {"a b", false, 1, "a b"},
      {"a;", false, 1, "a"},
      {"", false, 0, ""},
      {"Smith, John", false, 1, "Smith, John"},
  };
  for (const Case& c : cases) {
    // Set anew for every case, and before the state is made, so no case inherits the setting of
    // the one before.
    defaults->setBool(c.spaces, "ODAllowSpaceForIPTCList");
    auto image = picture();
    ODFileInfoState state(image);
    int announced = 0;
    state.addObserver("keywordsCount", [&announced](const std::string&, KeyValueChange change) {
      // A change brings two notices, before and after; counting just the second gives one per
      // change.
      if (change == KeyValueChange::didChange) ++announced;
    });
    state.setValue(ODFileInfoState::keywords, c.typed);
    EXPECT_EQ(state.keywordsCount(), c.count) << c.typed;
    // A new state starts at a count of 0, so the empty text changes nothing and stays silent,
    // while the others announce once.
    EXPECT_EQ(announced, c.count == 0 ? 0 : 1) << c.typed;
    state.setValue(ODFileInfoState::keywords, c.typed);  // the same count: no notice
    EXPECT_EQ(announced, c.count == 0 ? 0 : 1) << c.typed;
    state.performOk();
    // value_or treats a missing list and an empty one alike, which the case with no keywords
    // needs.
    EXPECT_EQ(image->getIPTCPtrKeywords().value_or(""), c.stored) << c.typed;
    EXPECT_EQ(ODFileInfoState::keywordsTitle(), c.spaces ? "Keywords (separated by semicolon or space):"
                                                         : "Keywords (separated by semicolon):");
  }
}

// OK writes back only the fields changed since the dialog showed them: keywords holding
// the separator (or a blank, which may part them) stay whole, each as it was, whether
// the caption was edited or nothing was.
TEST_F(MetadataEditors, FileInfoWritesBackOnlyTheFieldsChanged) {
  // Runs with one edited field and with none, because either way the untouched keywords have to
  // survive OK.
  for (const bool editCaption : {true, false}) {
    auto image = picture();
    image->createIPTCPtr();
    T_IPTCRecS* record = image->iptcPtr();
    // Entries are appended straight to the record, since the text field could not produce a
    // keyword that contains the separator.
    for (const std::string keyword : {"k1", "k2;x", "k 3"})
      ASSERT_TRUE(appendIPTCListEntry(&record->keywords, &record->keywordCount, keyword.data(), keyword.size()));
    setIPTCValueFromString(&record->caption, "old");
    // Blanks as separators are the hardest setting: the joined text "k1; k2;x; k 3" would split
    // into five keywords instead of three.
    defaults->setBool(true, "ODAllowSpaceForIPTCList");
    ODFileInfoState state(image);
    // Has to come before the edit. It loads what the dialog shows, and performOk decides by
    // comparison with that which fields to write.
    state.prepareToShow();
    if (editCaption) state.setValue(ODFileInfoState::caption, "new caption");
    state.performOk();
    // Fetched again after OK, so the checks look at the record the image holds now.
    record = image->iptcPtr();
    ASSERT_EQ(record->keywordCount, 3) << editCaption;
    // The length comes from the block itself, so the comparison does not rely on a terminating
    // zero.
    EXPECT_EQ(std::string(record->keywords[1], getSizedBlockSize(record->keywords[1])), "k2;x");
    EXPECT_EQ(std::string(record->keywords[2], getSizedBlockSize(record->keywords[2])), "k 3");
    EXPECT_EQ(image->getIPTCPtrCaptionUTF8().value_or(""), editCaption ? "new caption" : "old");
  }
}

TEST_F(MetadataEditors, FileInfoTabsPriorityAndDates) {
  ODUserDefaultsBridge* parameters = ODUserDefaultsBridge::sharedUserDefaults();
  ASSERT_TRUE(parameters);
  // The preference counts tabs from 1 and the state from 0, so a stored 3 shows tab 2. A stored 0
  // and a 9 beyond the last tab both fall back to the first.
  for (const auto& [stored, shown] : std::vector<std::pair<int, int>>{{0, 0}, {9, 0}, {3, 2}}) {
    parameters->setValueForKey(PropertyValue(std::int64_t(stored)), "iptcTabIndex");
    auto image = picture();
    ODFileInfoState state(image);
    state.prepareToShow();
    EXPECT_EQ(state.tabIndex(), shown) << stored;
    state.setTabIndex(5);
    state.performOk();
    // Tab 5 is written back as 6, the one-based form.
    EXPECT_EQ(parameters->integerForKey("iptcTabIndex"), 6);
  }

  // Priority 10 is no urgency; a stored date with a zero month shows empty and OK
  // clears it.
  auto image = picture();
  image->createIPTCPtr();
  setIPTCValueFromString(&image->iptcPtr()->dateCreated, "20240015");
  // A real urgency to start from, so that priority 10 has something to remove.
  image->iptcPtr()->urgency = 3;
  ODFileInfoState state(image);
  state.prepareToShow();
  EXPECT_EQ(state.value(ODFileInfoState::dateCreated), "");
  EXPECT_EQ(state.priority(), 3);
  state.setPriority(10);
  state.performOk();
  EXPECT_EQ(image->iptcPtr()->dateCreated, nullptr);
  EXPECT_EQ(image->getIPTCPtrUrgency(), -1);

  // Today's date reads back as today's CCYYMMDD; an unparseable date is reported.
  state.today();
  // The same state may be confirmed repeatedly; each OK writes what has changed since.
  state.performOk();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // Local time, not UTC: near midnight the two can name different days.
  localtime_r(&now, &local);
  char digits[64];
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 is held as 124, 2, 5 and printed
  // as 20240305.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  ASSERT_TRUE(image->iptcPtr()->dateCreated);
  // Exactly eight characters are taken, so no terminator is needed behind the date.
  EXPECT_EQ(std::string(image->iptcPtr()->dateCreated, 8), digits);
  // Empties the list so that an alert found below must come from this last OK.
  alerts.clear();
  state.setValue(ODFileInfoState::dateCreated, "not a date");
  state.performOk();
  // The text that could not be read is not stored; the record is left without a date.
  EXPECT_EQ(image->iptcPtr()->dateCreated, nullptr);
  EXPECT_FALSE(alerts.empty());
}

TEST_F(MetadataEditors, FileInfoSavesNamesWithTheirExtensionOnce) {
  struct Case {
    const char* chosen;
    // 0 asks for an .xmp name, 1 for an .iptc name.
    std::int64_t format;
    const char* written;
  };
  // Just the chosen format's own extension counts as present, so "trip.xmp" saved as IPTC becomes
  // "trip.xmp.iptc". The comparison ignores case, and the user's spelling is kept: "TRIP.XMP"
  // stays as it is.
  const Case cases[] = {{"trip", 0, "trip.xmp"},      {"trip.xmp", 0, "trip.xmp"}, {"TRIP.XMP", 0, "TRIP.XMP"},
                        {"trip.xmp", 1, "trip.xmp.iptc"}, {"a.iptc", 1, "a.iptc"},   {"a.Iptc", 1, "a.Iptc"}};
  for (const Case& c : cases)
    EXPECT_EQ(ODFileInfoState::savePathForChosenPath(c.chosen, c.format), c.written) << c.chosen;
}

TEST_F(MetadataEditors, FileInfoOffersTemplatesByTheirTypeOrTheirExtension) {
  // A folder of its own, which hides the fixture's member of the same name within this test.
  test::ScratchFolder folder;
  // The files share the same content, so a difference in the answers must come from name or type.
  for (const char* name : {"t.xmp", "T.XMP", "a.iptc", "plain.txt", "typed", "other"})
    std::ofstream(folder.file(name)) << "x";
  // A directory whose name fits, to show that the extension alone is not enough.
  std::filesystem::create_directory(folder.file("dir.xmp"));
  FSRef ref;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("typed"), &ref), noErr);
  FileInfo info{};
  // "typed" has no extension, so this type is the only thing that can get it offered.
  info.fileType = FOUR_CHAR_CODE("8BFI");
  // Remembers whether the type could be stored, as the last check makes sense only then.
  const bool typesKept = setFSRefFinderInfo(&ref, &info) == noErr;
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("other"), &ref), noErr);
  info.fileType = FOUR_CHAR_CODE("TEXT");
  // The result can be ignored: "other" is to be refused whether or not its type was stored.
  setFSRefFinderInfo(&ref, &info);
  struct Case {
    const char* name;
    bool offered;
  };
  // "missing.xmp" was not created, so a file that does not exist is refused despite its extension.
  for (const Case& c : {Case{"t.xmp", true}, Case{"T.XMP", true}, Case{"a.iptc", true}, Case{"plain.txt", false},
                        Case{"other", false}, Case{"dir.xmp", false}, Case{"missing.xmp", false}})
    EXPECT_EQ(ODFileInfoState::isTemplateFile(folder.file(c.name)), c.offered) << c.name;
  // Where the file system keeps no extended attributes the type cannot be set.
  if (typesKept) {
    EXPECT_TRUE(ODFileInfoState::isTemplateFile(folder.file("typed")));
  }
}

// Both kinds of saved file as exiftool reads them: IIM holds no URL, status, usage
// terms or contact; XMP keeps them.
TEST_F(MetadataEditors, FileInfoSavesIIMAndXMPThatExiftoolReads) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  auto image = picture();
  auto dialog = ODEditFileInfoDialog::editFileInfoDialogWithData(image, "");
  ODFileInfoState& s = dialog->state();
  s.setValue(ODFileInfoState::caption, "Harbour at dawn");
  // Two keywords, the second with a comma inside, which must not become a third.
  s.setValue(ODFileInfoState::keywords, "boats; Smith, John");
  s.setValue(ODFileInfoState::city, "Sydney");
  s.setValue(ODFileInfoState::url, "https://example.org/rights");
  s.setValue(ODFileInfoState::rightsUsageTerms, "No reuse");
  s.setValue(ODFileInfoState::contactCity, "Newtown");
  s.setValue(ODFileInfoState::contactEMail, "me@example.org");
  s.setCopyrightStatus(2);
  s.setPriority(1);
  for (std::int64_t format : {1, 0}) {
    // The format is set before save, which takes the extension from it: the same chosen name
    // "trip" gives trip.iptc in the first pass and trip.xmp in the second.
    ODSaveIPTCAccessoryController::setIptcFormat(format);
    // Stands in for the file panel. The text it receives has to mention IPTC, and the path it
    // returns has no extension.
    dialog->chooseSavePath = [this](const std::string& f) -> std::optional<std::string> {
      EXPECT_NE(f.find("IPTC"), std::string::npos);
      return folder.at("trip");
    };
    dialog->save();
  }
  // exiftool reads IIM inside a file: Pillow's JPEG gets the bytes as they stand in a
  // Photoshop IPTC resource.
  pillow("import struct, io\n"
         "iim = open(d + '/trip.iptc', 'rb').read()\n"
         "res = b'8BIM' + struct.pack('>H', 0x0404) + b'\\0\\0' + struct.pack('>I', len(iim)) + iim"
         " + (b'\\0' if len(iim) % 2 else b'')\n"
         "app13 = b'Photoshop 3.0\\0' + res\n"
         "buf = io.BytesIO(); Image.new('RGB', (4, 4)).save(buf, 'JPEG'); j = buf.getvalue()\n"
         "open(d + '/iim.jpg', 'wb').write(j[:2] + b'\\xff\\xed' + struct.pack('>H', len(app13) + 2) + app13 + j[2:])\n");
  // The script places the resource right after the JPEG's two opening bytes, with a segment length
  // that counts its own two bytes, and pads a block of odd length with one zero byte. Without
  // these exiftool would not find the data where it looks.
  const std::string iim = output("exiftool -s -IPTC:all '" + folder.at("iim.jpg") + "'");
  EXPECT_NE(iim.find("Harbour at dawn"), std::string::npos) << iim;
  EXPECT_NE(iim.find("Sydney"), std::string::npos);
  EXPECT_NE(iim.find("Urgency"), std::string::npos);
  // The separator '|' shows where one keyword ends. With exiftool's usual comma, "Smith, John"
  // would look like two.
  EXPECT_EQ(trimmed(output("exiftool -s3 -sep '|' -IPTC:Keywords '" + folder.at("iim.jpg") + "'")),
            "boats|Smith, John");
  for (const char* absent : {"example.org", "No reuse", "Newtown", "Marked"})
    EXPECT_EQ(iim.find(absent), std::string::npos) << absent;
  const std::string xmp = output("exiftool -s -XMP:all '" + folder.at("trip.xmp") + "'");
  for (const char* present : {"Harbour at dawn", "Sydney", "https://example.org/rights", "No reuse", "Newtown",
                              "me@example.org"})
    EXPECT_NE(xmp.find(present), std::string::npos) << present << "\n" << xmp;
  EXPECT_EQ(trimmed(output("exiftool -s3 -XMP-xmpRights:Marked '" + folder.at("trip.xmp") + "'")), "True");

  // Open… reads a saved file back into the record.
  auto other = picture();
  // The reader works on a fresh image, so its values can come from nowhere but the file.
  ODFileInfoState reader(other);
  ASSERT_TRUE(reader.openFile(folder.at("trip.xmp")));
  EXPECT_EQ(reader.value(ODFileInfoState::caption), "Harbour at dawn");
  EXPECT_EQ(reader.value(ODFileInfoState::contactCity), "Newtown");
  EXPECT_EQ(reader.copyrightStatus(), 2);
}

// An XMP file that declares a document type is never handed to the XMP toolkit: no
// entity (a local file's, or nested ones) is expanded and the record stays as it was.
TEST_F(MetadataEditors, FileInfoRefusesXMPWithADocumentType) {
  // The external entity below points at this file, so its text would turn up in the city if the
  // entity were expanded.
  folder.write("secret.txt", "TOP SECRET");
  // The city is the entity x, which the two documents declare in different ways. Whatever x
  // expanded to would therefore show in a field the test can read.
  const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                             "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                             "<rdf:Description xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' "
                             "photoshop:City='&x;'/></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
  // The packet's first line is cut off and replaced, because an XML declaration has to open the
  // document and the document type must precede the root element.
  const std::string external = "<?xml version='1.0'?>\n<!DOCTYPE x [<!ENTITY x SYSTEM 'file://" +
                               folder.at("secret.txt") + "'>]>\n" + packet.substr(packet.find('\n') + 1);
  // Expanded, x would be 8 · 8 · 10 = 640 letters. The lower-case doctype also checks that the
  // declaration is recognised whatever its case.
  const std::string nested = "<?xml version='1.0'?>\n<!doctype x [<!ENTITY a 'aaaaaaaaaa'>"
                             "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY x '&b;&b;&b;&b;&b;&b;&b;&b;'>]>\n" +
                             packet.substr(packet.find('\n') + 1);
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"external.xmp", external}, {"nested.xmp", nested}}) {
    folder.write(name, text);
    auto image = picture();
    // A known value beforehand makes both a replaced and an emptied record visible.
    image->setIPTCPtrCity("Before");
    ODFileInfoState state(image);
    EXPECT_FALSE(state.openFile(folder.at(name))) << name;
    EXPECT_EQ(image->getIPTCPtrCity().value_or(""), "Before") << name;
    // The core's loader refuses it as well.
    T_IPTCRecS* record = nullptr;
    const FSRef ref = folder.ref(name);
    // Calls the loader directly, without the state in front of it, so its own refusal is tested.
    loadIPTCRecordFromFile(context, &record, &ref);
    EXPECT_EQ(record, nullptr) << name;
    // The loader hands its record to the caller, so one made against expectation is released here.
    freeIPTCRecord(&record);
  }
  // The packet by itself is not reported, so the refusals above rest on the added declaration.
  EXPECT_FALSE(xmpPacketDeclaresDocumentType(reinterpret_cast<const UInt8*>(packet.data()), packet.size()));
}

TEST_F(MetadataEditors, FileInfoReverseGeotaggingFillsThePlace) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  // Tab-separated rows of name, latitude, longitude, kind and country code. The bridge and the
  // city lie close together but differ in kind; Berlin is far away.
  const std::string table = "Harbour Bridge\t-33.852\t151.211\tS\tAU\nSydney\t-33.87\t151.21\tP\tAU\n"
                            "Berlin\t52.52\t13.41\tP\tDE\n";
  const std::string geonames = userFolders.data() + "/Ordalith/geonames";
  std::filesystem::create_directories(geonames);
  test::writeFileBytes(geonames + "/cities1000.txt", {table.begin(), table.end()});
  // Discards tables already read, so the file just written is used. It has to follow the writing.
  resetGeotablesForTesting();
  // The latitude is given as a magnitude with reference S, so the position searched is -33.853,
  // 151.21.
  taggedJPEG("place.jpg", "-GPSLatitude=33.853 -GPSLatitudeRef=S -GPSLongitude=151.21 -GPSLongitudeRef=E");
  auto image = open("place.jpg");
  ASSERT_TRUE(image);
  ODFileInfoState state(image);
  EXPECT_TRUE(state.inverseGeotaggingAvailable());
  // An existing city, to show that the lookup overwrites it.
  state.setValue(ODFileInfoState::city, "old");
  state.inverseGeotagging();
  // Sydney is about 0.017° from the position and the bridge about 0.001°. The nearer row still
  // fills the location and not the city, so the kind of row decides which field it serves.
  EXPECT_EQ(state.value(ODFileInfoState::city), "Sydney");
  EXPECT_EQ(state.value(ODFileInfoState::location), "Harbour Bridge");
  // The expected name comes from the same lookup by code. If that knew no name, the "?" would make
  // the check fail instead of comparing two empty strings.
  EXPECT_EQ(state.value(ODFileInfoState::country), countryNameForCode("AU").value_or("?"));
  // Without a position nothing changes.
  ODFileInfoState bare(picture());
  EXPECT_FALSE(bare.inverseGeotaggingAvailable());
  bare.setValue(ODFileInfoState::city, "kept");
  bare.inverseGeotagging();
  EXPECT_EQ(bare.value(ODFileInfoState::city), "kept");
  // Drops this test's tables so that later tests do not find places by them.
  resetGeotablesForTesting();
}

// ---- EXIF editor ------------------------------------------------------------------------

// The rows of a file tagged by exiftool, loaded as the dialog loads them (both runs on a
// worker, the rows made on the main thread); then edits written with the browser's
// ExifTool path and read back by exiftool.
TEST_F(MetadataEditors, EXIFEditorListsEditsAndWritesTheFilesTags) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  // The # makes exiftool take 6 as the raw number and not as a description.
  const std::string path = taggedJPEG("e.jpg", "-Orientation#=6 -Artist=Ann -GPSLatitude=10 -GPSLatitudeRef=N");
  // Forces the tag database to be loaded anew, so the test covers both runs and not a cached
  // result.
  ODEXIFEditorDialog::resetTagsDBCacheForTesting();
  auto dialog = ODEXIFEditorDialog::exifEditorDialogForFileAtURL(path);
  // A steady clock, so a change of the system time neither shortens nor prolongs the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!dialog->loadCompleted() && std::chrono::steady_clock::now() < deadline) {
    // The rows are made by work queued for the main thread, which is this one. Sleeping without
    // draining the queue would wait until the deadline.
    drainMainQueue();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(dialog->loadCompleted());
  ODEXIFEditorModel& model = dialog->model();

  // The file's rows are the elements of exiftool's own listing, in its order.
  std::istringstream listing(output("exiftool -X -n -D -exif:all '" + path + "'"));
  std::vector<std::string> expected;
  for (std::string line; std::getline(listing, line);) {
    // Property lines start with exactly one blank before the bracket; deeper or outer lines and
    // the rdf wrapper elements are skipped.
    const std::size_t open = line.find(" <");
    if (open != 0 || line.find("rdf:") != std::string::npos) continue;
    // The name lies between the colon of the prefix and the next blank. Searching from position 2
    // passes over the leading blank, so " <IFD0:Orientation " gives "Orientation".
    const std::size_t colon = line.find(':'), end = line.find(' ', 2);
    if (colon != std::string::npos && colon < end) expected.push_back(line.substr(colon + 1, end - colon - 1));
  }
  ASSERT_FALSE(expected.empty());
  // More rows than the file has, because writable tags it lacks follow. This also keeps the index
  // in the next loop within the list.
  ASSERT_GT(model.propertyList().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(model.propertyList()[i]->tagName, expected[i]) << i;
  for (const auto& row : model.propertyList()) EXPECT_FALSE(row->addFlag) << row->tagName;

  // Refers to the model's own row, so choices made through it later appear among the changes.
  const ODImagePropertyRef orientation = model.propertyDict().at("Orientation");
  EXPECT_EQ(orientation->tagGroup, "IFD0");
  EXPECT_TRUE(orientation->hasPossibleValues());
  // Index 0 of the possible values is the empty choice, which later serves to remove the tag.
  EXPECT_EQ(orientation->possibleValues()[0].value, "");
  EXPECT_EQ(orientation->selectedPossibleValueDescription(), "Rotate 90 CW");
  // The window's list: one line per row, a menu of the defined values where a tag has them.
  ASSERT_TRUE(dialog->window());
  // Asks whether the indicator would show if the window did, since the window itself has not been
  // opened.
  EXPECT_FALSE(dialog->loadProgress()->isVisibleTo(dialog->window()));
  ASSERT_EQ(dialog->table()->rowCount(), int(model.propertyList().size()));
  int orientationRow = -1;
  for (int r = 0; r < dialog->table()->rowCount(); ++r)
    if (dialog->table()->item(r, 0)->text() == "Orientation") orientationRow = r;
  ASSERT_GE(orientationRow, 0);
  // Column 2 holds the value. The cast gives null when the cell has no menu, which the next line
  // catches.
  auto* menu = qobject_cast<QComboBox*>(dialog->table()->cellWidget(orientationRow, 2));
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->currentText().toStdString(), "Rotate 90 CW");
  // The added writable tags: after the file's, empty, never the maker note or profiles.
  std::set<std::string> added;
  // The file's own rows come first, so the added ones begin at expected.size().
  for (std::size_t i = expected.size(); i < model.propertyList().size(); ++i) {
    EXPECT_EQ(model.propertyList()[i]->value(), "");
    EXPECT_TRUE(model.propertyList()[i]->writable);
    added.insert(model.propertyList()[i]->tagName);
  }
  EXPECT_TRUE(added.count("Copyright"));
  // Artist is in this list for another reason than the rest: the file already has it, so it must
  // not be offered a second time.
  for (const char* never : {"MakerNote", "PrintIM", "DNGPrivateData", "OriginalRawFileData", "AsShotICCProfile",
                            "CurrentICCProfile", "Artist"})
    EXPECT_FALSE(added.count(never)) << never;

  // A new copyright, a changed artist and orientation; only changed rows leave.
  model.propertyDict().at("Artist")->setValue("Bob");
  for (const auto& row : model.propertyList())
    if (row->tagName == "Copyright") row->setValue("CC0");
  // 0 can mean "not found" here because index 0 is the empty choice, whose value is not "2".
  std::size_t mirror = 0;
  for (std::size_t i = 0; i < orientation->possibleValues().size(); ++i)
    if (orientation->possibleValues()[i].value == "2") mirror = i;
  ASSERT_NE(mirror, 0u);
  orientation->setSelectedPossibleValue(mirror);
  const std::vector<ODExifToolProperty> changes = dialog->propertiesToUpdate();
  // Three rows were edited; the many untouched and empty ones must not be sent to exiftool.
  ASSERT_EQ(changes.size(), 3u);
  ASSERT_TRUE(ODBrowserBridge::browserChangeEXIF(path, changes));
  // -n prints the raw number, so the check does not depend on exiftool's wording.
  EXPECT_EQ(trimmed(output("exiftool -s3 -n -Orientation '" + path + "'")), "2");
  EXPECT_EQ(trimmed(output("exiftool -s3 -Artist '" + path + "'")), "Bob");
  EXPECT_EQ(trimmed(output("exiftool -s3 -Copyright '" + path + "'")), "CC0");

  // The empty choice removes the tag.
  orientation->setSelectedPossibleValue(0);
  std::vector<ODExifToolProperty> removal;
  for (const ODExifToolProperty& p : dialog->propertiesToUpdate())
    if (p.tag == "Orientation") removal.push_back(p);
  ASSERT_EQ(removal.size(), 1u);
  // A property without a value asks for the tag to be deleted, which is different from writing an
  // empty text.
  EXPECT_FALSE(removal[0].value);
  ASSERT_TRUE(ODBrowserBridge::browserChangeEXIF(path, removal));
  EXPECT_EQ(trimmed(output("exiftool -s3 -n -Orientation '" + path + "'")), "");
}

// Values and databases as ExifTool writes them, made by hand: an unknown value selects
// the empty choice, and names that are not plain ExifTool names never become arguments.
TEST_F(MetadataEditors, EXIFEditorTakesNamesFromTheXMLOnlyWhenPlain) {
  // The texts differ by language on purpose: one orientation value has a German name and the other
  // does not, and Artist lists its German description first.
  const std::string db = "<?xml version='1.0'?><taginfo><table name='Exif::Main'>"
                         "<tag id='274' name='Orientation' writable='true' g1='IFD0'><desc lang='en'>Orientation</desc>"
                         "<values><key id='1'><val lang='en'>Horizontal</val></key>"
                         "<key id='6'><val lang='en'>Rotate 90 CW</val><val lang='de'>90 Grad</val></key></values></tag>"
                         "<tag id='37500' name='MakerNote' writable='true'><desc lang='en'>Maker</desc></tag>"
                         "<tag id='315' name='Artist' writable='false'><desc lang='de'>K\xC3\xBCnstler</desc>"
                         "<desc lang='en'>Artist</desc></tag></table></taginfo>";
  // 42 is not among the orientation values defined above. Two elements have a dot in the name or
  // the prefix, and Unknown has no prefix at all.
  const std::string values = "<?xml version='1.0'?><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                             "<rdf:Description xmlns:IFD0='urn:ifd0' xmlns:x.y='urn:x'>"
                             "<IFD0:Orientation>42</IFD0:Orientation><IFD0:Artist>Ann</IFD0:Artist>"
                             "<IFD0:Art.ist>bad</IFD0:Art.ist><x.y:Model>bad</x.y:Model><Unknown>u</Unknown>"
                             "</rdf:Description></rdf:RDF>";
  XMLDocument dbDoc, valuesDoc;
  ASSERT_TRUE(dbDoc.parse(reinterpret_cast<const std::uint8_t*>(db.data()), db.size()));
  ASSERT_TRUE(valuesDoc.parse(reinterpret_cast<const std::uint8_t*>(values.data()), values.size()));
  ODEXIFEditorModel model;
  model.loadAttributeValueListFromXML(&valuesDoc, &dbDoc, "de");
  // Runs second, because it adds only tags that the values loaded before do not contain.
  model.loadWritableTagDescriptionListFrom(&dbDoc, "de");
  ASSERT_EQ(model.propertyList().size(), 5u);  // nothing added: MakerNote is never offered
  const ODImagePropertyRef orientation = model.propertyList()[0];
  // 42 matches neither 1 nor 6, so the selection falls on the empty choice at index 0.
  EXPECT_EQ(orientation->selectedPossibleValue(), 0u);
  // German is preferred and English fills the gap: "90 Grad" has a German text, "Horizontal" has
  // none.
  EXPECT_EQ(orientation->possibleValueDescriptionList(), (std::vector<std::string>{"", "Horizontal", "90 Grad"}));
  EXPECT_EQ(model.propertyList()[1]->tagDescription, "K\xC3\xBCnstler");
  EXPECT_FALSE(model.propertyList()[1]->writable);
  EXPECT_TRUE(model.propertyList()[4]->writable);  // a tag the database lacks
  EXPECT_EQ(model.propertyList()[4]->tagGroup, "");
  // Changes all five rows, so a row absent from the result was held back for its name and not for
  // being unchanged.
  for (const auto& row : model.propertyList()) row->setValue("changed");
  std::vector<std::string> tags;
  for (const ODExifToolProperty& p : model.propertiesToUpdate()) tags.push_back(p.group.value_or("") + ":" + p.tag);
  // The dotted names Art.ist and x.y are left out. Artist leaves although it is not marked
  // writable, and Unknown leaves without a group.
  EXPECT_EQ(tags, (std::vector<std::string>{"IFD0:Orientation", "IFD0:Artist", ":Unknown"}));

  // Output that is not well-formed is repaired by the second parse.
  const std::string broken = "<rdf:RDF><rdf:Description><IFD0:Make>X</IFD0:Make></rdf:Description>";
  EXPECT_TRUE(parseExifToolXML({broken.begin(), broken.end()}));
}

// ---- Colour management settings ----------------------------------------------------------

// The menus hold exactly the installed profiles Pillow's ImageCms finds by class: input,
// display and abstract for the image, output for the printer.
TEST_F(MetadataEditors, ColorDialogMenusListTheInstalledProfilesByClass) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The folders are quoted one by one, so blanks in their paths do not split them for the shell.
  std::string folders;
  for (const std::string& f : ColorSyncProfileFolders()) folders += " '" + f + "'";
  // Writes one line per profile: its class, a tab and its description. Files that cannot be opened
  // as profiles are passed over.
  pillow("from PIL import ImageCms\nimport os\nout = open(d + '/classes.txt', 'w')\n"
         "for top in sys.argv[2:]:\n"
         "  for root, dirs, files in os.walk(top):\n"
         "    for f in files:\n"
         "      if not f.lower().endswith(('.icc', '.icm')): continue\n"
         "      try: p = ImageCms.getOpenProfile(os.path.join(root, f)).profile\n"
         "      except Exception: continue\n"
         "      out.write(p.device_class + '\\t' + (p.profile_description or '').strip() + '\\n')\n");
  // pillow() passes only the folder: run again with the profile folders.
  ASSERT_TRUE(test::runPython(folder.path, folder.read("script.py"), "'" + folder.path + "'" + folders))
      << folder.read("python.log");
  std::set<std::string> image, printer;
  std::istringstream lines(folder.read("classes.txt"));
  for (std::string line; std::getline(lines, line);) {
    // The class has four characters and the tab is at index 4, so the description starts at 5.
    const std::string cls = line.substr(0, 4), description = line.substr(5);
    if (cls == "scnr" || cls == "mntr" || cls == "abst") image.insert(description);
    if (cls == "prtr") printer.insert(description);
  }
  // With no profile found, two empty sets would compare equal and prove nothing.
  ASSERT_FALSE(image.empty());

  auto document = picture();
  ODColorProfileState state(document, manager);
  state.prepareToShow();
  const std::string own = ODColorProfileState::profilesFolder();
  std::set<std::string> listed, listedPrinters;
  const auto& menu = state.colorProfileMenu();
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu[0].title, "None");
  // Starts at 1 to pass "None", which need not have a URL to dereference. rfind(own, 0) is a
  // prefix test that leaves out profiles from the application's own folder.
  for (std::size_t i = 1; i < menu.size(); ++i)
    if (!menu[i].separator && menu[i].url->rfind(own, 0) != 0) listed.insert(menu[i].title);
  // Here "None" is skipped by its missing URL instead of by its position.
  for (const ODProfileMenuItem& item : state.printerProfileMenu())
    if (!item.separator && item.url) listedPrinters.insert(item.title);
  // Comparing sets ignores order and repeated descriptions.
  EXPECT_EQ(listed, image);
  EXPECT_EQ(listedPrinters, printer);
  EXPECT_EQ(state.printerProfileMenu()[0].title, "None");
}

TEST_F(MetadataEditors, ColorDialogAppliesAtOnceAndCancelRestores) {
  auto document = picture();
  ODUserDefaultsBridge* parameters = ODUserDefaultsBridge::sharedUserDefaults();
  // Starts at 1, so the value 0 after OK and the 1 kept after Cancel can be told apart.
  parameters->setValueForKey(PropertyValue(std::int64_t(1)), "useColorSyncMatching");
  // Picks the first real profile: index 0 is "None" and separators cannot be chosen.
  const auto chooseFirstProfile = [](ODEditColorProfileDialog& d) {
    const auto& menu = d.state().colorProfileMenu();
    for (std::size_t i = 1; i < menu.size(); ++i)
      if (!menu[i].separator) return d.state().setColorProfile(int(i));
  };
  const std::string chosen = folder.at("mine.icc");
  {
    // A genuine profile is written, taken from the built-in sRGB one, so the chosen path leads to
    // a usable file.
    const auto bytes = ColorSyncProfileCopyData(ColorSyncProfileCreateWithName(kColorSyncSRGBProfile));
    test::writeFileBytes(chosen, bytes);
  }
  // Cancel goes first. After OK the chosen path is stored as the RGB profile, and the Cancel pass
  // could no longer show that it left the setting alone.
  for (bool ok : {false, true}) {
    auto dialog = ODEditColorProfileDialog::editColorProfileDialogWithDocumentData(document, manager);
    // Stands in for the file panel and returns the prepared profile.
    dialog->chooseProfilePath = [&chosen](const std::string& f) -> std::optional<std::string> {
      EXPECT_NE(f.find("Profiles"), std::string::npos);
      return chosen;
    };
    int marked = 0;
    dialog->markDocumentChanged = [&marked] { ++marked; };
    runner->ok = ok;
    std::string during;
    runner->act = [&](ODWindowController& c) {
      auto& d = static_cast<ODEditColorProfileDialog&>(c);
      EXPECT_TRUE(d.state().hasDocumentData());
      d.state().setUseColorSyncMatching(false);
      chooseFirstProfile(d);
      std::string name;
      // Read while the dialog is still running, to show that the profile reaches the image at the
      // moment it is chosen and not at OK.
      during = document->colorProfileURLWithName(&name);
      d.state().conversionPriority = 4;
      // Asserted before the signal is sent, since index 0 must be the entry that opens the panel.
      ASSERT_EQ(d.RGBProfilePopUp()->itemText(0), QStringLiteral("Choose…"));
      // Qt emits activated for a user's choice only, not when code sets the index, so the test
      // sends it itself.
      emit d.RGBProfilePopUp()->activated(0);
      EXPECT_EQ(d.RGBProfilePopUp()->path(), chosen);
      EXPECT_EQ(d.RGBProfilePopUp()->currentText().toStdString(), "mine.icc");
    };
    EXPECT_EQ(dialog->runModalForHostWindow(nullptr), ok);
    // Without this, a choice that did nothing would also satisfy the comparison after OK.
    EXPECT_FALSE(during.empty());
    std::string name;
    if (ok) {
      // Exactly one mark, although several settings were changed.
      EXPECT_EQ(marked, 1);
      EXPECT_EQ(document->colorProfileURLWithName(&name), during);
      EXPECT_EQ(parameters->integerForKey("conversionPriority"), 4);
      EXPECT_EQ(parameters->integerForKey("useColorSyncMatching"), 0);
      EXPECT_EQ(ODFolderAccessController::sharedFolderAccessController().RGBProfileURL(), chosen);
      // The choice is undoable.
      ASSERT_TRUE(manager->canUndo());
      ASSERT_TRUE(manager->undo());
      // Undo returns the image to having no profile, the state it had before the dialog.
      EXPECT_EQ(document->colorProfileURLWithName(&name), "");
    } else {
      EXPECT_EQ(marked, 0);
      EXPECT_EQ(document->colorProfileURLWithName(&name), "");
      EXPECT_EQ(parameters->integerForKey("useColorSyncMatching"), 1);
      // The 4 entered in the dialog stays in the state after Cancel; the stored preference is
      // still 1.
      EXPECT_EQ(parameters->integerForKey("conversionPriority"), 1);
      EXPECT_NE(ODFolderAccessController::sharedFolderAccessController().RGBProfileURL(), chosen);
    }
  }

  // Without an image: "None" only, OK stores and marks nothing.
  auto global = ODEditColorProfileDialog::editColorProfileDialogWithDocumentData(nullptr, nullptr);
  int marked = 0;
  global->markDocumentChanged = [&marked] { ++marked; };
  // Replaces the previous step, which refers to variables of the loop that no longer exist.
  runner->act = [](ODWindowController& c) {
    auto& d = static_cast<ODEditColorProfileDialog&>(c);
    // Asserted first, because the next line reads entry 0.
    ASSERT_EQ(d.state().colorProfileMenu().size(), 1u);
    EXPECT_EQ(d.state().colorProfileMenu()[0].title, "None");
    EXPECT_EQ(d.colorProfilePopUp()->count(), 1);
    EXPECT_FALSE(d.state().displayProfileName().empty());
    // A change to a global setting, to show that OK stores preferences even when there is no image
    // to mark.
    d.state().ignoreInvalidColorProfiles = true;
  };
  runner->ok = true;
  EXPECT_TRUE(global->runModalForHostWindow(nullptr));
  EXPECT_EQ(marked, 0);
  EXPECT_EQ(parameters->integerForKey("ignoreInvalidColorProfiles"), 1);
}

}  // namespace
}  // namespace od
