/*
 * Checks the command dialogs and their rules against the core as installed: what a dialog shows
 * for a stored setting, how typed values are limited, and what OK and Cancel leave stored. Most
 * tests write the settings first, drive a dialog through its own methods without a modal run, and
 * read the settings back. The compare dialog alone goes through a modal run, played by
 * ScriptedRunner. The profile tests drive the states directly, with FakeProfiles as the image and
 * RecordingUndo as the undo manager.
 */
#include <gtest/gtest.h>

#include <limits>

#include <QImage>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Controllers/Dialogs/DialogTestSupport.h"
#include "Controllers/Dialogs/ODColorProfileDialogStates.h"
#include "Controllers/Dialogs/ODCommandDialogStates.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Effects/Dialogs/States/ODEffectSettingsRules.h"
#include "Effects/Dialogs/Widgets/ODValueDialogs.h"
#include "Effects/TemperatureKernels.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Prepares the application object and then the core before each test.
class CommandDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
  }
  UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }
  std::string standardText(const char* key) {
    const PropertyValue v = defaults().objectForKey(key);
    const std::string* s = v.asString();
    return s ? *s : std::string("<none>");
  }
};

// ---- Sending by e-mail -------------------------------------------------------------------

TEST_F(CommandDialogs, MailProgramsThisSystemLacksShowAsTheDesktopsAndStayStored) {
  struct Case {
    std::int64_t stored, shown, chosen, kept;
  };
  // Each case is the stored number, the entry shown for it, the entry the user leaves chosen, and
  // what OK then stores. A stored 5 shows as 1 and stays 5 when nothing is changed; 11 gives way
  // to 12 once that is chosen; 12 changed to 1 stores 1; 0 and 40 lie outside 2 to 11 and become
  // 1.
  for (const Case& c : {Case{1, 1, 1, 1}, Case{5, 1, 1, 5}, Case{11, 1, 12, 12}, Case{12, 12, 1, 1},
                        Case{0, 1, 1, 1}, Case{40, 1, 1, 1}}) {
    EXPECT_EQ(ODSendMailRules::shownMailApplication(c.stored), c.shown) << c.stored;
    EXPECT_EQ(ODSendMailRules::storedMailApplication(c.chosen, c.stored), c.kept) << c.stored;
  }
  // The same rule through the dialog itself: OK without a change must not overwrite the 7 with the
  // 1 on show.
  defaults().setInteger(7, "browser email software");
  auto dialog = ODSendMailDialog::sendMailDialog();
  EXPECT_EQ(dialog->number("mailApplication"), 1);
  dialog->performOk();
  EXPECT_EQ(defaults().integerForKey("browser email software"), 7);
}

TEST_F(CommandDialogs, MailBatchAndFontOpenAsStoredOnlyWhileTheyExist) {
  const std::vector<std::string> batches{"No Batch", "Shrink", "Frame"};
  const std::vector<std::string> families{"DejaVu Sans", "Serif Face"};
  EXPECT_EQ(ODSendMailRules::batchIndex("Frame", batches), 2);
  EXPECT_EQ(ODSendMailRules::batchIndex("Gone", batches), 0);
  // The title matches the entry at position 0, but the search begins at 1, so the 0 here is the
  // result for a name not found.
  EXPECT_EQ(ODSendMailRules::batchIndex("No Batch", batches), 0);
  EXPECT_EQ(ODSendMailRules::storedBatch(0, batches), "");
  EXPECT_EQ(ODSendMailRules::storedBatch(1, batches), "Shrink");

  // A stored batch that no longer exists opens as none, and OK stores none as "".
  defaults().setObject(PropertyValue(std::string("Gone")), "ODEMailBatch");
  defaults().removeObjectForKey("ODMailFontFamilyName");
  {
    // The dialog is asked without prepareToShow, so the stored batch must be available right after
    // construction. The block ends this dialog before the settings are changed for the next one.
    ODSendMailDialog dialog(batches, families);
    EXPECT_EQ(dialog.selectedBatch(), "");
    dialog.performOk();
  }
  EXPECT_EQ(standardText("ODEMailBatch"), "");
  defaults().setObject(PropertyValue(std::string("Shrink")), "ODEMailBatch");
  defaults().setObject(PropertyValue(std::string("Serif Face")), "ODMailFontFamilyName");
  ODSendMailDialog dialog(batches, families);
  EXPECT_EQ(dialog.selectedBatch(), "Shrink");
  EXPECT_EQ(dialog.filenameFont(), "Serif Face");
  // A family the system does not have gives the user font's family.
  EXPECT_EQ(ODSendMailRules::fontFamily(std::string("Missing"), families, "User Font"), "User Font");
  // No stored family at all takes the same way out as an unknown one.
  EXPECT_EQ(ODSendMailRules::fontFamily(std::nullopt, families, "User Font"), "User Font");
}

// ---- Effect settings ---------------------------------------------------------------------

TEST_F(CommandDialogs, FishEyeAndTemperatureStepResetAndClamp) {
  // With the keys removed, the dialogs open at the values that apply when nothing is stored.
  for (const char* key : {"ODFishEyeAmount", "ODFishEyeZoom", "ODFishEyeCenterX", "ODFishEyeMethod",
                          "ODTemperatureAmount", "ODTemperatureStrength"})
    defaults().removeObjectForKey(key);
  auto fish = ODFishEyeDialog::fishEyeDialog();
  fish->prepareToShow();
  // The opening zoom of 6 is not the value reset gives, which is 7 below; the two are separate and
  // must not be merged.
  EXPECT_EQ(fish->zoom(), 6);
  EXPECT_EQ(fish->amount(), 16);
  fish->changePropertyUp(true, 5, 0);  // 5 x 0.1 truncates to no step
  EXPECT_EQ(fish->amount(), 16);
  // 10 x 0.1 is one whole step, so 16 becomes 17, and the new amount is in the defaults without
  // any OK.
  fish->changePropertyUp(true, 10, 0);
  EXPECT_EQ(fish->amount(), 17);
  EXPECT_EQ(defaults().doubleForKey("ODFishEyeAmount"), 17);
  // False steps down and the last argument picks the property, here the horizontal centre: 30 x
  // 0.1 is three steps, from 0 to -3.
  fish->changePropertyUp(false, 30, 3);
  EXPECT_EQ(fish->centerx(), -3);
  fish->reset();
  EXPECT_EQ(fish->zoom(), 7);
  EXPECT_EQ(fish->amount(), 16);
  EXPECT_EQ(fish->centerx(), 0);
  // Reset writes to the defaults too, not just to the dialog.
  EXPECT_EQ(defaults().doubleForKey("ODFishEyeZoom"), 7);

  auto warm = ODTemperatureDialog::temperatureDialog();
  warm->prepareToShow();
  EXPECT_EQ(warm->temperature(), 6400);
  // Decreasing from 1050 is expected to stop at the lower limit of 1000, and raising the strength
  // by 60 to stop at 100.
  warm->setValue("ODTemperatureAmount", 1050);
  warm->sliderAskDecreaseValue(0, 1);
  EXPECT_EQ(warm->temperature(), 1000);
  warm->sliderAskEncreaseValue(1, 60);
  EXPECT_EQ(warm->strength(), 100);
  warm->reset();
  EXPECT_EQ(warm->temperature(), 6400);
  EXPECT_EQ(warm->strength(), 50);

  // The swatch: 151 x 10, column i the colour of 1,000 + 100 i kelvin.
  const QImage& swatch = warm->temperatureImage();
  ASSERT_EQ(swatch.width(), 151);
  ASSERT_EQ(swatch.height(), 10);
  // The first column, the one for the reset temperature (1000 + 100 x 54 = 6400) and the last
  // (16000). Row 9 is the bottom row, so the colour must reach the full height.
  for (int i : {0, 54, 150}) {
    std::int64_t r = 0, g = 0, b = 0;
    kelvinToRGB(1000 + 100 * i, &r, &g, &b);
    EXPECT_EQ(swatch.pixel(i, 9), qRgba(int(r), int(g), int(b), 255)) << i;
  }
}

TEST_F(CommandDialogs, RepeatCountsAndTheVignettingReference) {
  // Zero lies below the smallest count, so both fields are expected to open at 2.
  defaults().setInteger(0, "ODEffectsRepeatX");
  defaults().setInteger(0, "ODEffectsRepeatY");
  auto repeat = ODEffectsRepeatDialog::effectsRepeatDialog();
  repeat->prepareToShow();
  EXPECT_EQ(repeat->repeatX(), 2);
  EXPECT_EQ(repeat->repeatY(), 2);
  repeat->setRepeatX(25);
  // OK stores the 25 as 20, the upper limit. The untouched vertical count is stored as the 2 on
  // show, not as the 0 it was read from.
  repeat->performOk();
  EXPECT_EQ(defaults().integerForKey("ODEffectsRepeatX"), 20);
  EXPECT_EQ(defaults().integerForKey("ODEffectsRepeatY"), 2);

  test::ScratchFolder scratch;
  const std::string picture = scratch.file("flat.png"), text = scratch.file("notes.png"),
                    cut = scratch.file("cut.png");
  // An even grey picture is enough, since the test only asks whether the file loads.
  QImage grey(32, 24, QImage::Format_Grayscale8);
  grey.fill(200);
  ASSERT_TRUE(grey.save(QString::fromStdString(picture)));
  // The name ends in .png but the content is text, so a check of the suffix alone would not pass.
  // The temporary stream closes at the end of the statement, which puts the text on disk before
  // the dialog reads it.
  std::ofstream(text) << "not a picture";
  {
    std::ifstream whole(picture, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    // Half of a valid file still begins like a picture, so recognising its first bytes is not
    // enough; the picture has to be read whole.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  defaults().setObject(PropertyValue(std::string()), "ODVignettingCorrectionPath");
  auto vignetting = ODVignettingDialog::vignettingDialog();
  vignetting->prepareToShow();
  // An empty path leaves nothing to load, so OK starts disabled.
  EXPECT_FALSE(vignetting->okEnabled());
  // The three paths that must fail come first and the good picture last, so OK has to turn on
  // after it was refused.
  for (const auto& [path, loads] : std::vector<std::pair<std::string, bool>>{
           {scratch.file("missing.png"), false}, {text, false}, {cut, false}, {picture, true}}) {
    vignetting->setImagePath(path);
    EXPECT_EQ(vignetting->okEnabled(), loads) << path;
    // The path is stored as soon as it is chosen.
    EXPECT_EQ(standardText("ODVignettingCorrectionPath"), path);
  }
}

// ---- Small dialogs ----------------------------------------------------------------------

TEST_F(CommandDialogs, UnskewSizesFallBackAndFollowTheKind) {
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ASSERT_NE(record, nullptr);
  // Sizes of 0 are below 1 and open as the fallbacks, 400 and 600.
  record->setValueForKey(PropertyValue(std::int64_t(0)), "unskewWidth");
  record->setValueForKey(PropertyValue(std::int64_t(0)), "unskewHeight");
  record->setValueForKey(PropertyValue(std::int64_t(0)), "unskewKind");
  auto unskew = ODUnskewDialog::unskewDialog();
  unskew->prepareToShow();
  EXPECT_EQ(unskew->width(), 400);
  EXPECT_EQ(unskew->height(), 600);
  // Kind 0 takes its size from the marked corners, so the width field is disabled until kind 1 is
  // set.
  EXPECT_FALSE(unskew->enabledWidth());
  unskew->setKind(1);
  EXPECT_TRUE(unskew->enabledWidth());
  // OK stores the fallback sizes as if they had been typed, replacing the zeros.
  unskew->performOk();
  EXPECT_EQ(record->integerForKey("unskewWidth"), 400);
  EXPECT_EQ(record->integerForKey("unskewHeight"), 600);
  EXPECT_EQ(record->integerForKey("unskewKind"), 1);
  unskew = ODUnskewDialog::unskewDialog();
  // A typed 5 is raised to 10 at once. The fallback applies to stored sizes below 1, not to typed
  // ones.
  unskew->setNumber("unskewWidth", 5);
  EXPECT_EQ(unskew->width(), 10);
}

// "As Marked" shows the size the marked corners give (a 600 x 400 marking reads 600 and
// 400, not the stored 400 x 600); the given size comes back with the other kind and is
// what OK keeps stored.
TEST_F(CommandDialogs, UnskewAsMarkedShowsTheMarkedSize) {
  struct Case {
    std::vector<std::pair<double, double>> corners;
    std::optional<std::pair<std::int64_t, std::int64_t>> size;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // An upright rectangle, a skewed one whose opposite sides differ, too few corners, and a corner
  // at infinity. The last two must give no size, not a wrong one.
  const Case cases[] = {{{{0, 0}, {600, 0}, {600, 400}, {0, 400}}, std::pair<std::int64_t, std::int64_t>{600, 400}},
                        {{{10, 10}, {590, 30}, {610, 420}, {0, 380}}, std::pair<std::int64_t, std::int64_t>{611, 391}},
                        {{{0, 0}, {600, 0}, {600, 400}}, std::nullopt},
                        {{{0, 0}, {inf, 0}, {600, 400}, {0, 400}}, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(unskewMarkedSize(c.corners), c.size) << c.corners.size();

  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ASSERT_NE(record, nullptr);
  record->setValueForKey(PropertyValue(std::int64_t(400)), "unskewWidth");
  record->setValueForKey(PropertyValue(std::int64_t(600)), "unskewHeight");
  record->setValueForKey(PropertyValue(std::int64_t(0)), "unskewKind");
  auto unskew = ODUnskewDialog::unskewDialog();
  // Set before prepareToShow, so that the dialog opens with the marked 600 x 400 while the record
  // holds 400 x 600.
  unskew->setMarkedSize(std::pair<std::int64_t, std::int64_t>{600, 400});
  unskew->prepareToShow();
  EXPECT_EQ(unskew->width(), 600);
  EXPECT_EQ(unskew->height(), 400);
  // Kind 1 brings the stored size back, and returning to kind 0 shows the marked one again, so the
  // dialog has to keep both apart.
  unskew->setKind(1);
  EXPECT_EQ(unskew->width(), 400);
  EXPECT_EQ(unskew->height(), 600);
  unskew->setKind(0);
  EXPECT_EQ(unskew->width(), 600);
  // OK is pressed while 600 x 400 is on show, yet the record must still hold the given 400 x 600.
  unskew->performOk();
  EXPECT_EQ(record->integerForKey("unskewWidth"), 400);
  EXPECT_EQ(record->integerForKey("unskewHeight"), 600);
  EXPECT_EQ(record->integerForKey("unskewKind"), 0);
}

// The ten trim settings: Cancel keeps them all, OK stores them (a tolerance of 300 as
// 255, the colours as 16-bit values), and the next dialog shows what was stored.
TEST_F(CommandDialogs, TrimOptionsStoreTheirTenSettingsOnlyOnOk) {
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ASSERT_NE(record, nullptr);
  const std::vector<const char*> flags = {"isTrimTop", "isTrimBottom", "isTrimLeft", "isTrimRight",
                                          "useTrimFirstColor", "useTrimSecondColor", "isTrimAllTransparentParts"};
  record->setValueForKey(PropertyValue(std::int64_t(7)), "trimTolerance");
  // All seven flags start as true, so that flipping them below changes every one.
  for (const char* key : flags) record->setValueForKey(PropertyValue(true), key);
  // Reads the record at the moment of the call, not once: the tolerance, the seven flags and the
  // six colour channels, 14 numbers in all. It is called before and after the cancelled dialog,
  // and the two lists are compared.
  const auto before = [&] {
    std::vector<std::int64_t> v{record->integerForKey("trimTolerance")};
    for (const char* key : flags) v.push_back(record->integerForKey(key));
    const RGBColor a = record->colorForKey("trimFirstColor"), b = record->colorForKey("trimSecondColor");
    for (UInt16 c : {a.red, a.green, a.blue, b.red, b.green, b.blue}) v.push_back(c);
    return v;
  };
  const std::vector<std::int64_t> stored = before();
  auto cancelled = ODTrimOptionDialog::trimOptionDialog();
  cancelled->prepareToShow();
  cancelled->setNumber("trimTolerance", 300);
  // Turns 1 into 0 and 0 into 1, so each flag in the dialog differs from the stored one.
  for (const char* key : flags) cancelled->setNumber(key, 1 - cancelled->number(key));
  // Multiplying by 257 spreads an 8-bit channel over 16 bits: 200 x 257 = 51400, and 255 would
  // give 65535.
  cancelled->setColor("trimFirstColor", RGBColor{200 * 257, 10 * 257, 0});
  cancelled->performCancel();
  EXPECT_EQ(before(), stored);

  auto dialog = ODTrimOptionDialog::trimOptionDialog();
  dialog->prepareToShow();
  // The 7 also shows that the cancelled dialog's 300 did not reach a new dialog.
  EXPECT_EQ(dialog->number("trimTolerance"), 7);
  dialog->setNumber("trimTolerance", 300);
  dialog->setNumber("useTrimFirstColor", 1);
  dialog->setNumber("useTrimSecondColor", 0);
  dialog->setNumber("isTrimLeft", 0);
  dialog->setColor("trimFirstColor", RGBColor{200 * 257, 10 * 257, 0});
  dialog->setColor("trimSecondColor", RGBColor{1 * 257, 2 * 257, 3 * 257});
  // The limit applies as soon as the value is set, before any OK.
  EXPECT_EQ(dialog->tolerance(), 255);
  // These four flags were not touched in this dialog and still show the stored true.
  EXPECT_TRUE(dialog->isTop() && dialog->isBottom() && dialog->isRight() && dialog->isAllTransparentParts());
  EXPECT_FALSE(dialog->isLeft());
  EXPECT_TRUE(dialog->useFirstColor());
  EXPECT_FALSE(dialog->useSecondColor());
  EXPECT_EQ(dialog->firstColor().green, 10 * 257);
  EXPECT_EQ(dialog->secondColor().blue, 3 * 257);
  dialog->performOk();
  EXPECT_EQ(record->integerForKey("trimTolerance"), 255);
  EXPECT_EQ(record->integerForKey("useTrimFirstColor"), 1);
  EXPECT_EQ(record->integerForKey("useTrimSecondColor"), 0);
  EXPECT_EQ(record->integerForKey("isTrimLeft"), 0);
  const RGBColor first = record->colorForKey("trimFirstColor"), second = record->colorForKey("trimSecondColor");
  // 200 x 257 = 51400, 10 x 257 = 2570 and 3 x 257 = 771: the channels come back in full 16-bit
  // precision.
  EXPECT_EQ(first.red, 51400);
  EXPECT_EQ(first.green, 2570);
  EXPECT_EQ(second.blue, 771);
  auto again = ODTrimOptionDialog::trimOptionDialog();
  again->prepareToShow();
  EXPECT_EQ(again->number("trimTolerance"), 255);
  EXPECT_EQ(again->color("trimFirstColor").red, 51400);
}

// The grid's settings as a new record has them, spacing held to 2...256, and only OK
// storing.
TEST_F(CommandDialogs, GridOptionsShowTheRecordAndStoreOnOk) {
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ASSERT_NE(record, nullptr);
  // Nothing is written first, so the dialog shows the values the core starts with.
  auto fresh = ODGridOptionsDialog::gridOptionsDialog();
  fresh->prepareToShow();
  EXPECT_FALSE(fresh->isDisplay());
  EXPECT_EQ(fresh->displayColor().red, 51400);
  EXPECT_EQ(fresh->displayColor().blue, 51400);
  EXPECT_EQ(fresh->displayMode(), 0);
  EXPECT_EQ(fresh->distanceX(), 20);
  EXPECT_EQ(fresh->distanceY(), 20);
  // One value below the range and one above it: 1 becomes 2 and 300 becomes 256.
  fresh->setNumber("gridDistanceX", 1);
  fresh->setNumber("gridDistanceY", 300);
  EXPECT_EQ(fresh->distanceX(), 2);
  EXPECT_EQ(fresh->distanceY(), 256);
  fresh->setNumber("gridDisplayMode", 2);
  // The limited distances and the mode were only in the dialog, so the record still has 20 and 0.
  fresh->performCancel();
  EXPECT_EQ(record->integerForKey("gridDistanceX"), 20);
  EXPECT_EQ(record->integerForKey("gridDisplayMode"), 0);
  auto dialog = ODGridOptionsDialog::gridOptionsDialog();
  dialog->prepareToShow();
  dialog->setNumber("isGridDisplay", 1);
  dialog->setNumber("gridDisplayMode", 1);
  dialog->setNumber("gridDistanceY", 300);
  dialog->performOk();
  EXPECT_EQ(record->integerForKey("isGridDisplay"), 1);
  EXPECT_EQ(record->integerForKey("gridDisplayMode"), 1);
  EXPECT_EQ(record->integerForKey("gridDistanceY"), 256);
  // Returns the three settings that OK changed to the values found at the start: 0, 0 and 20.
  for (const char* key : {"isGridDisplay", "gridDisplayMode"}) record->setValueForKey(PropertyValue(std::int64_t(0)), key);
  record->setValueForKey(PropertyValue(std::int64_t(20)), "gridDistanceY");
}

// Typed sizes are held to 1...100; OK stores kind and size, Cancel neither.
TEST_F(CommandDialogs, AddBorderHoldsTheSizeAndStoresOnlyOnOk) {
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ASSERT_NE(record, nullptr);
  struct Case {
    double typed;
    std::int64_t kept;
  };
  // Zero and a negative size are raised to 1, 250 is cut to 100, and 37 lies in the range and
  // stays.
  for (const Case c : {Case{0, 1}, Case{250, 100}, Case{37, 37}, Case{-4, 1}}) {
    // Each round starts again from size 3 and kind 0. None of the kept sizes is 3, so a write by
    // Cancel would show.
    record->setValueForKey(PropertyValue(std::int64_t(3)), "borderSize");
    record->setValueForKey(PropertyValue(std::int64_t(0)), "borderKind");
    auto cancelled = ODAddBorderDialog::addBorderDialog();
    cancelled->prepareToShow();
    cancelled->setNumber("borderSize", c.typed);
    cancelled->setNumber("borderKind", 2);
    cancelled->performCancel();
    EXPECT_EQ(record->integerForKey("borderSize"), 3) << c.typed;
    EXPECT_EQ(record->integerForKey("borderKind"), 0);
    // A new dialog for the OK half, so nothing typed into the cancelled one can carry over.
    auto dialog = ODAddBorderDialog::addBorderDialog();
    dialog->prepareToShow();
    dialog->setNumber("borderSize", c.typed);
    dialog->setNumber("borderKind", 1);
    dialog->performOk();
    EXPECT_EQ(record->integerForKey("borderSize"), c.kept) << c.typed;
    EXPECT_EQ(record->integerForKey("borderKind"), 1);
  }
}

TEST_F(CommandDialogs, DefineUnitStoresUserLengthPerPixel) {
  // 10 units over 250 pixels is 0.04 per pixel; a length of 0 pixels cannot be divided by and
  // gives 1.
  EXPECT_DOUBLE_EQ(caliperScale(10, 250), 0.04);
  EXPECT_DOUBLE_EQ(caliperScale(10, 0), 1.0);
  // The measured length is passed in directly, so the dialog works here without any document data.
  auto unit = ODDefineUnitDialog::defineUnitDialogWithDocumentData(nullptr, 250);
  EXPECT_EQ(unit->pixelLengthString(), "250 pixel");
  unit->setNumber("userLength", 10);
  unit->performOk();
  EXPECT_DOUBLE_EQ(defaults().doubleForKey("ODCaliperRulerFactor"), 0.04);
}

using ComparePicturesDialog = ScriptedDialogTest;

// The factor is limited at two points: when the dialog opens, which only raises it, and when the
// dialog ends, by OK or Cancel alike.
TEST_F(ComparePicturesDialog, FactorIsHeldBetweenATenthAndTenAndStoredOnOkAndCancel) {
  struct Case {
    const char* what;
    std::optional<double> stored, typed;
    bool ok;
    double shown, kept;
  };
  // Each case gives the stored factor, the typed one, the button pressed, the factor shown on
  // opening and the one stored at the end. An empty optional means that nothing is stored or
  // typed.
  const Case cases[] = {
      {"nothing stored opens at the registered factor", std::nullopt, std::nullopt, false, 1.0, 1.0},
      {"too small a factor is raised when the dialog opens", 0.05, std::nullopt, false, 0.1, 0.1},
      {"a negative one too", -3, std::nullopt, true, 0.1, 0.1},
      {"too large a factor typed is cut on Cancel", 1.0, 12, false, 1.0, 10},
      {"two decimals kept on OK", 1.0, 3.456, true, 1.0, 3.46},
      {"too small a factor typed", 4.0, 0.01, true, 4.0, 0.1},
  };
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stored)
      defaults.setDouble(*c.stored, "ODPictureCompareFactor");
    else
      defaults.removeObjectForKey("ODPictureCompareFactor");
    // Both start at -1, which no case expects, so a script that never ran would fail the checks.
    double shown = -1, storedAtOpen = -1;
    runner_->pressOk = c.ok;
    // Runs inside runModalForHostWindow, before the runner presses the button, and captures this
    // round's variables by reference. It is therefore set anew in each round.
    runner_->script = [&](ODWindowController& controller, QDialog&) {
      // The cast holds because the compare dialog is the only controller run modally in this test.
      auto& dialog = static_cast<ODEditComparePicturesDialog&>(controller);
      shown = dialog.intensityDiff();
      storedAtOpen = defaults.doubleForKey("ODPictureCompareFactor");
      if (c.typed) dialog.setIntensityDiff(*c.typed);
    };
    auto dialog = ODEditComparePicturesDialog::editComparePicturesDialog({{"a.png", nullptr}, {"b.png", nullptr}});
    EXPECT_EQ(dialog->runModalForHostWindow(nullptr), c.ok);
    EXPECT_DOUBLE_EQ(shown, c.shown);
    // A raised factor is already stored when the dialog opens: 0.05 and -3 read back as 0.1, while
    // 1.0 and 4.0 stay. With the key removed the default of 1.0 is read.
    EXPECT_DOUBLE_EQ(storedAtOpen, c.stored ? std::max(*c.stored, 0.1) : 1.0);
    // Cancel stores as well: the typed 12 ends as 10. On OK 3.456 is rounded to 3.46, and 0.01 is
    // raised to 0.1.
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("ODPictureCompareFactor"), c.kept);
  }
}

// The dialog has two stored positions, and suggestCopyPos says which pair it shows and stores. The
// four numbers are all different, so a mixed-up pair or axis would show.
TEST_F(CommandDialogs, PasteAtPositionFollowsItsSourceAndTheImage) {
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ASSERT_NE(record, nullptr);
  const auto set = [record](const char* key, std::int64_t v) { record->setValueForKey(PropertyValue(v), key); };
  set("suggestCopyPos", 0);
  set("pasteXOrgPosition", 12);
  set("pasteYOrgPosition", 7);
  set("pasteXPosition", 30);
  set("pasteYPosition", 40);
  auto paste = ODPastePICTAtPositionDialog::pastePICTAtPositionDialog();
  // The window's limits for a 100 x 80 picture.
  paste->setImageWidth(98);
  paste->setImageHeight(78);
  EXPECT_EQ(paste->xPosition(), 30);
  EXPECT_EQ(paste->yPosition(), 40);
  // Switches from the pair 30, 40 to the pair 12, 7 while the dialog is open.
  paste->setCopyOffset(true);
  EXPECT_EQ(paste->xPosition(), 12);
  EXPECT_EQ(paste->yPosition(), 7);
  // 500 is beyond both limits, so each field stops at its own: 98 across and 78 down.
  paste->setNumber("xPosition", 500);
  paste->setNumber("yPosition", 500);
  EXPECT_EQ(paste->xPosition(), 98);
  EXPECT_EQ(paste->yPosition(), 78);
  paste->performOk();
  // The switch itself is stored with OK, along with the pair in use.
  EXPECT_EQ(record->integerForKey("suggestCopyPos"), 1);
  EXPECT_EQ(record->integerForKey("pasteXOrgPosition"), 98);
  // The other pair is left alone.
  EXPECT_EQ(record->integerForKey("pasteXPosition"), 30);
}

// ---- Colour profiles --------------------------------------------------------------------

// A picture's profile without a picture: its path, the name of each path, whether it may
// take another, and the conversions asked for.
struct FakeProfiles {
  std::string url;
  bool changeable = true;
  std::vector<std::string> converted;
  std::map<std::string, std::string> names{{"/p/srgb.icc", "sRGB"}, {"/p/wide.icc", "Wide"}};
  // The functions capture this, so the fake must outlive every state built from its document and
  // must not be moved meanwhile.
  ODProfileDocument document() {
    ODProfileDocument d;
    d.profileURLWithName = [this](std::string* name) {
      // Looks the path up with count first, because operator[] would add an empty entry for an
      // unknown path. Such a path, including the empty one, has an empty name.
      if (name) *name = names.count(url) ? names[url] : std::string();
      return url;
    };
    d.setProfileURL = [this](const std::string& u) { url = u; };
    d.canChangeProfile = [this] { return changeable; };
    // Only records the request; url stays as it was, so the test can see that converting and
    // assigning go separate ways.
    d.convertToProfile = [this](const std::string& u) { converted.push_back(u); };
    return d;
  }
};

// The titles equal the names in FakeProfiles, which matters because the change state finds the
// image's item by title.
const std::vector<ODProfileChoice> kInstalled{{"sRGB", "/p/srgb.icc"}, {"Wide", "/p/wide.icc"}};

// Keeps the registered steps in order and runs none of them; a test calls a step itself to undo. A
// step that was called stays in the list.
struct RecordingUndo : ODUndoManaging {
  std::vector<std::function<void()>> steps;
  bool isUndoing() const override { return false; }
  bool isRedoing() const override { return false; }
  int groupingLevel() const override { return 0; }
  void endUndoGrouping() override {}
  void removeAllActions() override { steps.clear(); }
  void registerUndo(std::function<void()> action) override { steps.push_back(std::move(action)); }
};

TEST_F(CommandDialogs, ChangeProfileOkOnlyForAnotherProfile) {
  FakeProfiles image;
  image.url = "/p/srgb.icc";
  ODChangeColorProfileState change(image.document(), kInstalled);
  change.prepareToShow();
  EXPECT_EQ(change.sourceProfileName(), "sRGB");
  // The image's own profile is the first installed one, so it is selected and OK stays off until
  // item 1 is chosen.
  EXPECT_EQ(change.selection(), 0);
  EXPECT_FALSE(change.okEnabled());
  change.setColorProfile(1);
  EXPECT_TRUE(change.okEnabled());
  change.setConversionPriority(3);
  change.performOk();
  // Exactly one conversion, to the path of the chosen item and not to its title.
  EXPECT_EQ(image.converted, std::vector<std::string>{"/p/wide.icc"});
  EXPECT_EQ(ODDialogState::recordInteger("conversionPriority"), 3);

  FakeProfiles bare;
  ODChangeColorProfileState none(bare.document(), kInstalled);
  none.prepareToShow();
  EXPECT_EQ(none.sourceProfileName(), "None");
  // "None" matches no installed title, so nothing is selected. Any installed profile then differs
  // from the source, and choosing item 0 is enough for OK.
  EXPECT_EQ(none.selection(), -1);
  EXPECT_FALSE(none.okEnabled());
  none.setColorProfile(0);
  EXPECT_TRUE(none.okEnabled());
}

TEST_F(CommandDialogs, AssignProfileAtOnceUndoableAndCancelledBack) {
  FakeProfiles bare;
  auto undo = std::make_shared<RecordingUndo>();
  ODAssignColorProfileState assign(bare.document(), kInstalled, undo);
  assign.prepareToShow();
  // The image's own "None" item and the two installed profiles, so installed item 0 is at index 1
  // here.
  ASSERT_EQ(assign.items().size(), 3u);
  EXPECT_EQ(assign.items()[0], (ODProfileChoice{"None", ""}));
  assign.setColorProfile(1);
  EXPECT_EQ(bare.url, "/p/srgb.icc");
  assign.setColorProfile(2);
  EXPECT_EQ(bare.url, "/p/wide.icc");
  // The image now has the wide profile and opened with none, so the document counts as changed.
  EXPECT_TRUE(assign.performOk());
  // The steps stay undoable: the last one goes back to the first choice.
  ASSERT_EQ(undo->steps.size(), 2u);
  // The second step was registered while the image had the sRGB profile, so it returns there and
  // not to the empty opening path.
  undo->steps.back()();
  EXPECT_EQ(bare.url, "/p/srgb.icc");
  // Cancel goes back to the opening path, which was empty. Nothing then differs from the start, so
  // performOk gives false.
  assign.performCancel();
  EXPECT_EQ(bare.url, "");
  EXPECT_FALSE(assign.performOk());

  // A picture of 16 bits or fewer lists only its own item.
  FakeProfiles grey;
  grey.url = "/p/srgb.icc";
  grey.changeable = false;
  // A null undo manager is accepted; choices would then be made without undo steps.
  ODAssignColorProfileState only(grey.document(), kInstalled, nullptr);
  only.prepareToShow();
  EXPECT_EQ(only.items(), (std::vector<ODProfileChoice>{{"sRGB", "/p/srgb.icc"}}));

  // Both directions are set in turn, so at least one call has to write, whatever mode was stored
  // before.
  ODAssignColorProfileState::setShouldDoNothing(false);
  EXPECT_EQ(ODDialogState::recordInteger("defaultProfileMode"), 1);
  EXPECT_FALSE(ODAssignColorProfileState::shouldDoNothing());
  ODAssignColorProfileState::setShouldDoNothing(true);
  EXPECT_EQ(ODDialogState::recordInteger("defaultProfileMode"), 0);
}

}  // namespace
}  // namespace od
