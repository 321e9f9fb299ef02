/*
 * Drives the format panes through the preferences dialog and checks both what they show and what
 * they store. A test plants values in the defaults store or the shared bridge, then runs a script
 * that visits panes and ends with OK or Cancel. Afterwards it reads the live store, the bridge or
 * the file on disk, depending on which of them the rule concerns. Several scripts move on to
 * another pane before they end, so that the pane under test is also left the way a user leaves it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/UserDefaults/GEMFontTable.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Controllers/Preferences/ODPreferencesContainer.h"
#include "Controllers/Preferences/ODPreferencesDialog.h"
#include "Controllers/Preferences/ODPreferencesFormatPanes.h"
#include "Controllers/Preferences/ODPreferencesTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace format_panes {
namespace {

// Reads the property list on disk and not the store in memory, so a default that is merely
// registered comes back as null. A file that does not parse to a dictionary gives null as well.
PropertyValue fileValue(const std::string& key) {
  std::ifstream in(UserDefaults::standardUserDefaults().persistentDomainPath(), std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto plist = propertyListFromData(bytes);
  if (!plist || !plist->asDictionary()) return PropertyValue();
  const PropertyValue* v = plist->asDictionary()->objectForKey(key);
  return v ? *v : PropertyValue();
}

// The expectations report a failure but do not stop the script, so the caller has to test the
// pointer before using it. It is null when the current container is no table pane.
ODTablePreferencesContainer* showPane(ODPreferencesDialog& d, const char* className) {
  EXPECT_TRUE(d.selectItemForContainerName(className)) << className;
  auto* pane = dynamic_cast<ODTablePreferencesContainer*>(d.currentContainer());
  EXPECT_NE(pane, nullptr) << className;
  return pane;
}

// Types into the pane's field as a user would, then leaves it.
void typeInto(ODTablePreferencesContainer* pane, const char* title, const QString& text) {
  QLineEdit* field = nullptr;
  for (QLineEdit* f : pane->view()->findChildren<QLineEdit*>())
    if (f->accessibleName() == title) field = f;
  // ASSERT_NE leaves this helper alone; the calling script goes on with its next line.
  ASSERT_NE(field, nullptr) << title;
  field->setText(text);
  // setText clears the modified flag that real typing would set, so it is set by hand before the
  // signal that ends the editing.
  field->setModified(true);
  emit field->editingFinished();
}

// The text returned for a missing field matches none of the expected readings, so the comparison
// fails and names the reason.
QString fieldText(ODTablePreferencesContainer* pane, const char* title) {
  for (QLineEdit* f : pane->view()->findChildren<QLineEdit*>())
    if (f->accessibleName() == title) return f->text();
  return "<no field>";
}

// Takes integers and reals alike, for values whose stored type does not matter to the test. NaN
// equals nothing, not even itself, so a missing value fails the comparison.
double realValue(const PropertyValue& v) {
  if (const double* d = v.asReal()) return *d;
  if (const std::int64_t* i = v.asInteger()) return double(*i);
  return NAN;
}

class FormatPanes : public test::PreferencesWindowTest {
 protected:
  // ok chooses how the script's dialog ends: true for OK, false for Cancel.
  bool run(bool ok, std::function<void(ODPreferencesDialog&)> script) { return runDialog(dialog_, ok, std::move(script)); }
  static UserDefaults& store() { return UserDefaults::standardUserDefaults(); }
  static ODUserDefaultsBridge* shared() { return ODUserDefaultsBridge::sharedUserDefaults(); }

  // One dialog serves the successive runs of a test, so a second run also shows that the panes
  // pick up what was stored in between.
  ODPreferencesDialog dialog_;
};

TEST_F(FormatPanes, EveryFormatPaneOfTheOpenPageIsBuiltFromItsSettings) {
  const char* const classes[] = {
      "ODPreferencesOpenFormatBMPContainer",  "ODPreferencesOpenFormatDICOMContainer",
      "ODPreferencesOpenFormatFITSContainer", "ODPreferencesOpenFormatGIFContainer",
      "ODPreferencesOpenFormatJPEGContainer", "ODPreferencesOpenFormatPSDContainer",
      "ODPreferencesOpenFormatTIFFContainer", "ODPreferencesOpenFormatYUVContainer",
      "ODPreferencesOpenFormatBLPContainer",  "ODPreferencesOpenFormatEPSFContainer",
      "ODPreferencesOpenFormatPDFContainer",  "ODPreferencesOpenFormatWMFContainer",
      "ODPreferencesOpenFormatWPGContainer",  "ODPreferencesOpenMovieContainer",
      "ODPreferencesOpenFormatMultipageContainer", "ODPreferencesOpenFormatHPGLContainer",
      "ODPreferencesOpenFormatPhotoRawContainer", "ODPreferencesOpenFormatLotusPicContainer",
      "ODPreferencesOpenFormatGEMMetafileContainer"};
  run(false, [&](ODPreferencesDialog& d) {
    for (const char* name : classes) {
      ODTablePreferencesContainer* pane = showPane(d, name);
      ASSERT_NE(pane, nullptr);
      // A pane can be created and still be empty; at least one child widget proves that its
      // settings were turned into controls.
      EXPECT_FALSE(pane->view()->findChildren<QWidget*>().isEmpty()) << name << " shows nothing";
    }
  });
}

// Values from an older or hand-edited file: what each pane shows, and what OK writes.
TEST_F(FormatPanes, StoredValuesAreShownAsReadAndWrittenBackWithinTheirRanges) {
  // The seeds are at odds with the panes in different ways: 150.9 has a fraction, 10000 lies above
  // the 4800 that OK writes, and the bridge values 5, 0 and 7 are all written back as 1. The 2000
  // is the counterexample, a value that has to survive as it is.
  store().setDouble(150.9, "ODEPSImportResolution");
  store().setDouble(10000.0, "ODPDFImportResolution");
  store().setObject(PropertyValue(std::int64_t(2000)), "ODWPGImportResolution");
  // With nothing stored, the pane has to fall back on the registered default.
  store().removeObjectForKey("ODJPEGAskBeforeSavingStandard");
  shared()->setValueForKey(PropertyValue(std::int64_t(5)), "bioradImport");
  shared()->setValueForKey(PropertyValue(std::int64_t(0)), "multipageOpenPage");
  shared()->setValueForKey(PropertyValue(std::int64_t(7)), "conversionYUV");
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) {
    const struct {
      const char* pane;
      const char* property;
      PropertyValue shown;
    } cases[] = {
        {"ODPreferencesOpenFormatEPSFContainer", "resolution", PropertyValue(std::int64_t(150))},
        {"ODPreferencesOpenFormatPDFContainer", "resolution", PropertyValue(10000.0)},
        {"ODPreferencesOpenFormatWPGContainer", "resolution", PropertyValue(std::int64_t(2000))},
        // None stored: the registered default the JPEG save asks by.
        {"ODPreferencesOpenFormatJPEGContainer", "askBeforeSave", PropertyValue(true)},
        {"ODPreferencesOpenMovieContainer", "bioradConversion", PropertyValue(std::int64_t(1))},
        {"ODPreferencesOpenFormatMultipageContainer", "multipageOpenPage", PropertyValue(std::int64_t(0))},
        {"ODPreferencesOpenFormatYUVContainer", "conversion", PropertyValue(std::int64_t(1))},
    };
    for (const auto& c : cases) {
      ODTablePreferencesContainer* pane = showPane(d, c.pane);
      ASSERT_NE(pane, nullptr);
      // Compares what is shown before OK, when the limits have not been applied to the values
      // read: the PDF pane still shows 10000 and the multipage pane still shows 0.
      EXPECT_EQ(pane->values().at(c.property), c.shown) << c.pane << " " << c.property;
    }
  }));
  // The fraction is cut and not rounded, 150.9 to 150, and the number goes back as a real.
  EXPECT_EQ(fileValue("ODEPSImportResolution"), PropertyValue(150.0));
  EXPECT_EQ(fileValue("ODPDFImportResolution"), PropertyValue(4800.0));
  // An integer within the range keeps its integer type.
  EXPECT_EQ(fileValue("ODWPGImportResolution"), PropertyValue(std::int64_t(2000)));
  EXPECT_TRUE(fileValue("ODJPEGAskBeforeSavingStandard").isNull());  // still the registered YES
  EXPECT_EQ(shared()->integerForKey("bioradImport"), 1);
  EXPECT_EQ(shared()->integerForKey("multipageOpenPage"), 1);
  EXPECT_EQ(shared()->integerForKey("conversionYUV"), 1);  // BT.709 as it was

  // The lower end: visiting the pane and pressing OK is enough to raise a stored 10 to 21.
  store().setDouble(10.0, "ODEPSImportResolution");
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) { showPane(d, "ODPreferencesOpenFormatEPSFContainer"); }));
  EXPECT_EQ(fileValue("ODEPSImportResolution"), PropertyValue(21.0));
}

TEST_F(FormatPanes, TypedValuesAreClampedAndFixedPointFactorsReadBackRounded) {
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) {
    ODTablePreferencesContainer* fits = showPane(d, "ODPreferencesOpenFormatFITSContainer");
    ASSERT_NE(fits, nullptr);
    // A step of 0 is raised to 1, which is checked through fITSPoints after OK.
    typeInto(fits, "Statistics from every n-th value:", "0");
    typeInto(fits, "Deviations below the mean:", "1.333333");
    typeInto(fits, "Deviations above the mean:", "40000");
    // The limit applies as soon as the field is left, before OK: 40000 is already 32000 here.
    EXPECT_EQ(fits->values().at("maximal"), PropertyValue(32000.0));
    ODTablePreferencesContainer* hpgl = showPane(d, "ODPreferencesOpenFormatHPGLContainer");
    ASSERT_NE(hpgl, nullptr);
    typeInto(hpgl, "Pen 1 width:", "0.256");
    // Leaving the field also rewrites its text, rounded to two decimals and with the unit.
    EXPECT_EQ(fieldText(hpgl, "Pen 1 width:"), "0.26 mm");
    typeInto(hpgl, "Pen 2 width:", "70000");
    // The stepper goes on from the value typed into its field.
    QLineEdit* pen3 = nullptr;
    for (QLineEdit* f : hpgl->view()->findChildren<QLineEdit*>())
      if (f->accessibleName() == "Pen 3 width:") pen3 = f;
    ASSERT_NE(pen3, nullptr);
    pen3->setText("0.8");
    // No editingFinished is sent here, so the button itself has to pick up the pending 0.8. One
    // step adds 0.05, which gives 0.85.
    pen3->setModified(true);
    for (QToolButton* b : hpgl->view()->findChildren<QToolButton*>())
      if (b->accessibleName() == "Increase Pen 3 width") b->click();
    EXPECT_EQ(hpgl->values().at("pen3Size"), PropertyValue(0.85));
    EXPECT_EQ(pen3->text(), "0.85 mm");
    typeInto(hpgl, "P1 x (plotter units):", "-70000");
    ODTablePreferencesContainer* raw = showPane(d, "ODPreferencesOpenFormatPhotoRawContainer");
    ASSERT_NE(raw, nullptr);
    typeInto(raw, "Development brightness:", "70000");
    ODTablePreferencesContainer* wmf = showPane(d, "ODPreferencesOpenFormatWMFContainer");
    ASSERT_NE(wmf, nullptr);
    // Set through the property and not typed; 5000 is stored as 1200.
    wmf->setValue("resolution", PropertyValue(5000.0));
  }));
  EXPECT_EQ(shared()->integerForKey("fITSPoints"), 1);
  // The typed 1.333333 becomes 1.33 first. In 16.16 fixed point that is 1.33 * 65536 = 87162.88,
  // rounded to 87163, so the value read back is 87163 / 65536, about 1.330002, and not 1.33
  // itself.
  EXPECT_EQ(realValue(shared()->valueForKey("fITSMin")), std::round(1.33 * 65536) / 65536);
  EXPECT_EQ(realValue(shared()->valueForKey("fITSMax")), 32000.0);
  // The keys count pens from 0, so the field of pen 1 is stored under index 0.
  EXPECT_EQ(realValue(fileValue(ODUserDefaults::keyForHPGLPenWidth(0))), 0.26);
  EXPECT_EQ(realValue(fileValue(ODUserDefaults::keyForHPGLPenWidth(1))), 65535.0);
  EXPECT_EQ(fileValue("ODOpenFormatsHPGLP1x"), PropertyValue(std::int64_t(-65535)));
  EXPECT_EQ(fileValue("ODImportPhotoRawBrightness"), PropertyValue(65536.0));
  EXPECT_EQ(fileValue("ODWMFResolution"), PropertyValue(1200.0));

  // The 16.16 factor shows again with two decimals; a changed resolution and Cancel
  // leave the stored one.
  run(false, [](ODPreferencesDialog& d) {
    ODTablePreferencesContainer* fits = showPane(d, "ODPreferencesOpenFormatFITSContainer");
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fieldText(fits, "Deviations below the mean:"), "1.33");
    ODTablePreferencesContainer* wmf = showPane(d, "ODPreferencesOpenFormatWMFContainer");
    ASSERT_NE(wmf, nullptr);
    wmf->setValue("resolution", PropertyValue(300.0));
    // Leaves the WMF pane while it holds 300, so the Cancel that follows has a change to drop.
    showPane(d, "ODPreferencesOpenFormatWPGContainer");
  });
  // File and live store are both checked, because a cancelled value could linger in either.
  EXPECT_EQ(fileValue("ODWMFResolution"), PropertyValue(1200.0));
  EXPECT_EQ(store().doubleForKey("ODWMFResolution"), 1200.0);
}

TEST_F(FormatPanes, FactoryValuesOfThePenAndRawPanesAreStoredByOk) {
  // The seeds differ from the factory values, so the restore has something to change: 0 becomes 1,
  // 3.5 becomes 1.0 and the pen at index 3 goes from 2.0 to 0.7.
  store().setInteger(0, "ODImportPhotoRawIgnoreVuescanDNGs");
  store().setDouble(3.5, "ODImportPhotoRawBrightness");
  store().setDouble(2.0, ODUserDefaults::keyForHPGLPenWidth(3));
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) {
    showPane(d, "ODPreferencesOpenFormatHPGLContainer");
    d.restoreToDefaults();
    showPane(d, "ODPreferencesOpenFormatPhotoRawContainer");
    d.restoreToDefaults();
    showPane(d, "ODPreferencesOpenFormatBMPContainer");
  }));
  const double widths[8] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.2, 1.2, 1.2};
  for (int pen = 0; pen < 8; ++pen) {
    EXPECT_EQ(realValue(store().objectForKey(ODUserDefaults::keyForHPGLPenWidth(pen))), widths[pen]) << pen;
    const PropertyValue colour = store().objectForKey(ODUserDefaults::keyForHPGLPenColor(pen));
    ASSERT_NE(colour.asData(), nullptr) << pen;
    auto c = KeyedUnarchiver::unarchiveObjectOfClass<ArchivedColor>(*colour.asData());
    ASSERT_TRUE(c) << pen;
    // A sum of 0 over red, green, blue and white stands for black.
    EXPECT_EQ(c->red + c->green + c->blue + c->white, 0.0) << pen;
  }
  EXPECT_EQ(fileValue("ODImportPhotoRawIgnoreVuescanDNGs"), PropertyValue(std::int64_t(1)));
  EXPECT_EQ(fileValue("ODImportPhotoRawBrightness"), PropertyValue(1.0));
  EXPECT_EQ(fileValue("ODImportPhotoRawColorProfile"), PropertyValue(std::int64_t(1)));

  // Colours go through the pane and back unchanged.
  store().setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(
                        *ArchivedColor::colorWithCalibratedRed(0.2, 0.4, 0.6, 1))),
                    ODUserDefaults::keyForHPGLPenColor(2));
  const PropertyValue before = store().objectForKey(ODUserDefaults::keyForHPGLPenColor(2));
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) {
    showPane(d, "ODPreferencesOpenFormatHPGLContainer");
    showPane(d, "ODPreferencesOpenFormatBMPContainer");
  }));
  // Compares the whole stored archive and not the decoded colour, so the way it is encoded has to
  // survive too.
  EXPECT_EQ(store().objectForKey(ODUserDefaults::keyForHPGLPenColor(2)), before);
}

TEST_F(FormatPanes, LotusColoursAreTheChartProgramsLevelsAndOutliveTheColourSwitch) {
  // An odd colour is planted at index 8 so that the restore has something to replace there.
  RGBColor odd{1, 2, 3};
  setParamLotusColorValue(shared()->paramPtr(), odd, 8);
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) {
    ODTablePreferencesContainer* lotus = showPane(d, "ODPreferencesOpenFormatLotusPicContainer");
    ASSERT_NE(lotus, nullptr);
    d.restoreToDefaults();
    showPane(d, "ODPreferencesOpenFormatBMPContainer");
  }));
  const RGBColor grey = getParamLotusColorValue(shared()->paramPtr(), 8);
  const RGBColor brown = getParamLotusColorValue(shared()->paramPtr(), 6);
  // The components have 16 bits. 30583 is 0x7777, or 119 * 257, and 17476 is 0x4444, or 68 * 257.
  EXPECT_EQ(std::vector<int>({grey.red, grey.green, grey.blue}), std::vector<int>({30583, 30583, 30583}));
  EXPECT_EQ(std::vector<int>({brown.red, brown.green, brown.blue}), std::vector<int>({17476, 0, 0}));
  EXPECT_EQ(shared()->integerForKey("lotusColor"), 1);

  // In hexadecimal the components are 0x1234, 0x5678 and 0x9ABC. Their high and low bytes differ,
  // so a trip through 8 bits a component would show up in the comparison below.
  setParamLotusColorValue(shared()->paramPtr(), RGBColor{4660, 22136, 39612}, 3);
  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) {
    ODTablePreferencesContainer* lotus = showPane(d, "ODPreferencesOpenFormatLotusPicContainer");
    ASSERT_NE(lotus, nullptr);
    // Switching off, on and off again must leave the stored colours alone. The last state is off,
    // hence the 0 expected for lotusColor.
    lotus->setValue("useColors", PropertyValue(false));
    lotus->setValue("useColors", PropertyValue(true));
    lotus->setValue("useColors", PropertyValue(false));
    showPane(d, "ODPreferencesOpenFormatBMPContainer");
  }));
  const RGBColor kept = getParamLotusColorValue(shared()->paramPtr(), 3);
  EXPECT_EQ(std::vector<int>({kept.red, kept.green, kept.blue}), std::vector<int>({4660, 22136, 39612}));
  EXPECT_EQ(shared()->integerForKey("lotusColor"), 0);
}

// Like showPane, but typed as the GEM pane, which the tests need for its choosers and loadTable.
ODGEMMetafilePane* showGEMPane(ODPreferencesDialog& d) {
  EXPECT_TRUE(d.selectItemForContainerName("ODPreferencesOpenFormatGEMMetafileContainer"));
  auto* pane = dynamic_cast<ODGEMMetafilePane*>(d.currentContainer());
  EXPECT_NE(pane, nullptr);
  return pane;
}

// Returns a copy, so a result kept from earlier can be compared with the table as it is later.
std::vector<SInt16> gemTable() {
  const T_ParameterRec* p = ODUserDefaultsBridge::sharedUserDefaults()->paramPtr();
  return {p->fontTransferGEM, p->fontTransferGEM + kGEMFontTableEntries};
}

TEST_F(FormatPanes, GEMFontNumbersShowTheirEntryAndOnlyAChoiceWritesIt) {
  T_ParameterRec* p = shared()->paramPtr();
  for (std::size_t i = 0; i < kGEMFontTableEntries; ++i) p->fontTransferGEM[i] = 0;
  p->fontTransferGEM[7] = 22;  // a classic family number
  const std::vector<SInt16> fresh = gemTable();
  ASSERT_TRUE(run(true, [&](ODPreferencesDialog& d) {
    ODGEMMetafilePane* gem = showGEMPane(d);
    ASSERT_NE(gem, nullptr);
    // Entry 0 names no family: the system font shows, and the table stays.
    EXPECT_FALSE(gem->values().at("fontName").asString()->empty());
    EXPECT_EQ(gemTable(), fresh);
    typeInto(gem, "GEM font number:", "300");
    EXPECT_EQ(gem->values().at("fontNumber"), PropertyValue(std::int64_t(255)));
    // These two sizes are replaced by the restore further down; their limits are checked in the
    // second run.
    typeInto(gem, "Largest width (pixels):", "100");
    typeInto(gem, "Largest height (pixels):", "40000");
    typeInto(gem, "GEM font number:", "7");
    EXPECT_FALSE(gem->values().at("fontName").asString()->empty());
    // Entry 7 holds a reference, 22, and entry 0 holds none. Showing either must leave the table
    // as it was.
    EXPECT_EQ(gemTable(), fresh);
    typeInto(gem, "GEM font number:", "5");
    gem->setValue("fontName", PropertyValue(std::string("DejaVu Serif")));
    // Going to 6 and back to 5 makes the pane look the family up from the entry again, which
    // proves that the choice was written and not just displayed.
    typeInto(gem, "GEM font number:", "6");
    typeInto(gem, "GEM font number:", "5");
    EXPECT_EQ(gem->values().at("fontName"), PropertyValue(std::string("DejaVu Serif")));
    // The factory values go back to number 0 and leave the table.
    const std::vector<SInt16> chosen = gemTable();
    d.restoreToDefaults();
    EXPECT_EQ(gem->values().at("fontNumber"), PropertyValue(std::int64_t(0)));
    EXPECT_EQ(gemTable(), chosen);
  }));
  EXPECT_EQ(shared()->integerForKey("maxXMetafileGEM"), 1024);  // the factory values after the reset
  const SInt16 reference = gemTable()[5];
  // A chosen family is stored as a base number plus an index into the list of family names, so
  // subtracting the base gives the position in the stored array.
  EXPECT_GE(reference, kGEMFamilyTableReferenceBase);
  EXPECT_EQ(gemTable()[7], 22);
  // OK kept the name behind the reference with the preferences.
  const PropertyValue names = fileValue(kGEMFontFamiliesKey);
  ASSERT_NE(names.asArray(), nullptr);
  const std::size_t index = std::size_t(reference - kGEMFamilyTableReferenceBase);
  ASSERT_LT(index, names.asArray()->size());
  EXPECT_EQ((*names.asArray())[index], PropertyValue(std::string("DejaVu Serif")));

  ASSERT_TRUE(run(true, [](ODPreferencesDialog& d) {
    ODGEMMetafilePane* gem = showGEMPane(d);
    ASSERT_NE(gem, nullptr);
    typeInto(gem, "Largest width (pixels):", "100");
    typeInto(gem, "Largest height (pixels):", "40000");
  }));
  // 100 is raised to 512 and 40000 lowered to 32767.
  EXPECT_EQ(shared()->integerForKey("maxXMetafileGEM"), 512);
  EXPECT_EQ(shared()->integerForKey("maxYMetafileGEM"), 32767);
}

TEST_F(FormatPanes, GEMTableFileSavedLoadedAndDroppedByCancel) {
  T_ParameterRec* p = shared()->paramPtr();
  // Entry i holds 0x0100 + i, for example 0x01C8 at 200. No two entries are alike, so a shifted or
  // swapped entry would be noticed.
  for (std::size_t i = 0; i < kGEMFontTableEntries; ++i) p->fontTransferGEM[i] = SInt16(0x0100 + i);
  const std::vector<SInt16> before = gemTable();
  const std::string file = (std::filesystem::path(folders_->home()) / "Conversion table").string();
  const std::string other = (std::filesystem::path(folders_->home()) / "other table").string();
  {
    std::ofstream out(other, std::ios::binary);
    // The low byte comes first: 0x34 followed by 0x12 is read as 0x1234. 256 pairs make up the
    // table.
    for (int i = 0; i < 256; ++i) out.put(char(0x34)).put(char(0x12));
  }
  run(false, [&](ODPreferencesDialog& d) {
    ODGEMMetafilePane* gem = showGEMPane(d);
    ASSERT_NE(gem, nullptr);
    gem->saveChooser = [&] { return std::optional<std::string>(file); };
    gem->openChooser = [&] { return std::optional<std::string>(other); };
    // Saving comes before loading, so the file receives the table as it was planted and not the
    // loaded one.
    for (QPushButton* b : gem->view()->findChildren<QPushButton*>())
      if (b->text() == "Save Table…") b->click();
    for (QPushButton* b : gem->view()->findChildren<QPushButton*>())
      if (b->text() == "Load Table…") b->click();
    EXPECT_EQ(gemTable()[200], SInt16(0x1234));
  });
  EXPECT_EQ(gemTable(), before);  // Cancel dropped the loaded table
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size(), kGEMFontTableBytes);
  // Encoding the copy taken at the start gives the bytes the file must contain.
  EXPECT_EQ(bytes, encodeGEMFontTable(before.data()));

  ASSERT_TRUE(run(true, [&](ODPreferencesDialog& d) {
    ODGEMMetafilePane* gem = showGEMPane(d);
    ASSERT_NE(gem, nullptr);
    // The same load followed by OK stays, in contrast to the cancelled run above.
    EXPECT_TRUE(gem->loadTable(other));
  }));
  EXPECT_EQ(gemTable(), std::vector<SInt16>(kGEMFontTableEntries, SInt16(0x1234)));
}

}  // namespace
}  // namespace format_panes
}  // namespace od
